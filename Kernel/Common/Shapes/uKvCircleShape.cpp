#include "Shapes/uKvCircleShape.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "uZrExceptions.h"

namespace {

constexpr std::string_view theVariantNames[] = {"full", "1/4", "1/2", "3/4"};

// The names of the computed lengths in the messages of a net or a gross outline.
struct TTerms {
  const char* Radius;
  const char* QuarterShrink;
  const char* Shrink;
};

constexpr TTerms theNetTerms{"radius plus surplus minus margin", "margin minus surplus", "margin minus surplus"};
constexpr TTerms theGrossTerms{"radius plus surplus minus margin plus outer band",
                               "margin minus surplus minus inner band", "margin minus surplus"};

// The half chord where a straight side aShrink inside the centre meets the arc of radius aRadius.
double HalfChord(double aRadius, double aShrink, const char* aShrinkTerm, const char* aRadiusTerm) {
  const double lSquare = aRadius * aRadius - aShrink * aShrink;
  if (lSquare < 0.0) throw EArgumentOutOfRangeException(fmt::format("circle: {} exceeds {}", aShrinkTerm, aRadiusTerm));
  return std::sqrt(lSquare);
}

// The same for two straight sides that meet at a corner aShrink inside the centre on both axes: that corner
// must lie within the arc, else nothing of the disc is left between the sides and the outline would only
// enclose a sliver outside the arc.
double CornerHalfChord(double aRadius, double aShrink, const char* aShrinkTerm, const char* aRadiusTerm) {
  if (2.0 * aShrink * aShrink > aRadius * aRadius)
    throw EArgumentOutOfRangeException(
        fmt::format("circle: corner shrunk by {} lies outside {}", aShrinkTerm, aRadiusTerm));
  return HalfChord(aRadius, aShrink, aShrinkTerm, aRadiusTerm);
}

// The outline of aVariant with centre (c, c). aDelta is surplus - margin; the arc's radius grows by aDelta
// and aOuter, the straight sides move out by aDelta and aInner (a shrinking moves the end points of the arc
// along it, so the sides of a half or three-quarter disc then only carry the band). The net outline has no
// band thicknesses.
std::string Outline(TCircleVariant aVariant, int32_t aLength, int32_t aWidth, double aDelta, double aOuter,
                    double aInner, const TTerms& aTerms) {
  const double c = std::min(aLength, aWidth) / 2.0;
  const double d = aDelta;
  const double R = c + d + aOuter;
  if (R < 0.0) throw EArgumentOutOfRangeException(fmt::format("circle: {} is negative", aTerms.Radius));

  switch (aVariant) {
    case cvFull:
      return KvFillPath("M %f,%f A %f,%f 0 1,1 %f,%f A %f,%f 0 1,1 %f,%f Z",
                        {c, c - R, R, R, c, c + R, R, R, c, c - R});

    case cvQuarter: {
      const double e = d + aInner;
      if (e == 0.0) return KvFillPath("M %f,%f A %f,%f 0 0,1 %f,%f L %f,%f Z", {c, c - R, R, R, c + R, c, c, c});
      if (e > 0.0)
        return KvFillPath("M %f,%f A %f,%f 0 0,1 %f,%f L %f,%f L %f,%f L %f,%f Z",
                          {c, c - R, R, R, c + R, c, c + R, c + e, c - e, c + e, c - e, c - R});
      const double s = CornerHalfChord(R, e, aTerms.QuarterShrink, aTerms.Radius);
      return KvFillPath("M %f,%f A %f,%f 0 0,1 %f,%f L %f,%f Z", {c - e, c - s, R, R, c + s, c + e, c - e, c + e});
    }

    case cvHalf: {
      double x1 = c - R, x2 = c + R, y = c, v = d + aInner;
      if (d < 0.0) {
        const double s = HalfChord(R, d, aTerms.Shrink, aTerms.Radius);
        x1 = c - s;
        x2 = c + s;
        y = c + d;
        v = aInner;
      }
      if (v == 0.0) return KvFillPath("M %f,%f A %f,%f 0 0,1 %f,%f Z", {x1, y, R, R, x2, y});
      return KvFillPath("M %f,%f A %f,%f 0 0,1 %f,%f L %f,%f L %f,%f Z", {x1, y, R, R, x2, y, x2, y + v, x1, y + v});
    }

    case cvThreeQuarters: {
      double a = c, b = c - R, e2 = c + R, f = c, v = d + aInner;
      if (d < 0.0) {
        const double s = CornerHalfChord(R, d, aTerms.Shrink, aTerms.Radius);
        a = c + d;
        b = c - s;
        e2 = c + s;
        f = c - d;
        v = aInner;
      }
      if (v == 0.0) return KvFillPath("M %f,%f L %f,%f L %f,%f A %f,%f 0 1,1 %f,%f Z", {a, b, a, f, e2, f, R, R, a, b});
      return KvFillPath("M %f,%f L %f,%f L %f,%f L %f,%f A %f,%f 0 1,1 %f,%f Z",
                        {a + v, b, a + v, f - v, e2, f - v, e2, f, R, R, a, b});
    }
  }
  throw EArgumentOutOfRangeException("Circle variant value out of range!");
}

}  // namespace

TKvCircleShape::TKvCircleShape(const IShape& aOther) : TKvCircleShape() { Assign(aOther); }

TKvCircleShape::TKvCircleShape(const std::string& aString, const TDefaultUnits& aDefUnits) : TKvCircleShape() {
  LoadOrFail(aString, aDefUnits);
}

std::string TKvCircleShape::GetNetPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) {
  return Outline(theCircleVariant, aLength, aWidth, static_cast<double>(aSurplus) - aMargin, 0.0, 0.0, theNetTerms);
}

std::string TKvCircleShape::GetGrossPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) {
  return Outline(theCircleVariant, aLength, aWidth, static_cast<double>(aSurplus) - aMargin, Thickness(0), Thickness(1),
                 theGrossTerms);
}

int32_t TKvCircleShape::GetParam(int32_t aIndex) const {
  CheckParamIndex(aIndex);
  return theCircleVariant;
}

void TKvCircleShape::SetParam(int32_t aIndex, int32_t aValue) {
  CheckParamIndex(aIndex);
  if (aValue < cvFull || aValue > cvThreeQuarters)
    throw EArgumentOutOfRangeException("Circle variant value out of range!");
  theCircleVariant = static_cast<TCircleVariant>(aValue);
}

void TKvCircleShape::SaveEnumToJson(TKvJson& aJson, int32_t aIndex, int32_t aValue, const std::string& aKey) const {
  CheckParamIndex(aIndex);
  if (aValue < cvFull || aValue > cvThreeQuarters)
    throw EArgumentOutOfRangeException("Circle variant value out of range!");
  aJson[aKey] = std::string(theVariantNames[aValue]);
}

void TKvCircleShape::LoadEnumFromJson(const TKvJson& aJson, int32_t aIndex, int32_t& aValue, const std::string& aKey) {
  CheckParamIndex(aIndex);
  const auto lMember = aJson.find(aKey);
  if (lMember == aJson.end()) {
    aValue = cvFull;
    return;
  }
  if (lMember->is_string()) {
    const std::string& lName = lMember->get_ref<const std::string&>();
    for (int32_t lValue = cvFull; lValue <= cvThreeQuarters; ++lValue)
      if (lName == theVariantNames[lValue]) {
        aValue = lValue;
        return;
      }
  }
  throw Exception("Unknown circle variant!");
}
