#include "Shapes/uKvRingShape.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "uZrExceptions.h"

namespace {

// Outer radius aOuter and hole radius aInner around (c, c), c a quarter of the smaller side.
std::string Outline(int32_t aLength, int32_t aWidth, double aOuter, double aInner) {
  const double c = std::min(aLength, aWidth) / 4.0;
  const double R = aOuter, r = aInner;
  return KvFillPath(
      "M %f,%f A %f,%f 0 1,1 %f,%f A %f,%f 0 1,1 %f,%f ZM %f,%f A %f,%f 0 1,0 %f,%f A %f,%f 0 1,0 %f,%f Z",
      {c, c - R, R, R, c, c + R, R, R, c, c - R, c, c - r, r, r, c, c + r, r, r, c, c - r});
}

void CheckRadius(double aRadius, const char* aWhat) {
  if (aRadius < 0.0) throw EArgumentOutOfRangeException(fmt::format("ring: {} is negative", aWhat));
}

}  // namespace

TKvRingShape::TKvRingShape(const IShape& aOther) : TKvRingShape() { Assign(aOther); }

TKvRingShape::TKvRingShape(const std::string& aString, const TDefaultUnits& aDefUnits) : TKvRingShape() {
  LoadOrFail(aString, aDefUnits);
}

std::string TKvRingShape::GetNetPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) {
  const double lDelta = static_cast<double>(aSurplus) - aMargin;
  const double lOuter = std::min(aLength, aWidth) / 2.0 + lDelta, lInner = theInnerRadius - lDelta;
  CheckRadius(lOuter, "outer radius plus surplus minus margin");
  CheckRadius(lInner, "inner radius minus surplus plus margin");
  return Outline(aLength, aWidth, lOuter, lInner);
}

std::string TKvRingShape::GetGrossPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) {
  const double lDelta = static_cast<double>(aSurplus) - aMargin;
  const double lOuter = std::min(aLength, aWidth) / 2.0 + lDelta + Thickness(0);
  const double lInner = theInnerRadius - lDelta - Thickness(1);
  CheckRadius(lOuter, "outer radius plus surplus minus margin plus outer band");
  CheckRadius(lInner, "inner radius minus surplus plus margin minus inner band");
  return Outline(aLength, aWidth, lOuter, lInner);
}

int32_t TKvRingShape::GetParam(int32_t aIndex) const {
  CheckParamIndex(aIndex);
  return theInnerRadius;
}

void TKvRingShape::SetParam(int32_t aIndex, int32_t aValue) {
  CheckParamIndex(aIndex);
  theInnerRadius = aValue;
}
