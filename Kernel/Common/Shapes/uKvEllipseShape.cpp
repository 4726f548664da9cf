#include "Shapes/uKvEllipseShape.h"

#include <algorithm>

#include "Interfaces/Objects/uIBand.h"
#include "Shapes/uKvEllipse.h"
#include "uZrExceptions.h"

namespace {

constexpr const char* theEdgeName = "veneerId";

// The sampling of the grown outline: chords of at most 0.1 mm and 0.4 radians, thinned to 5 micrometres.
constexpr double theMaxChord = 10.0;
constexpr double theMaxAngle = 0.4;
constexpr double theThinning = 0.5;

[[noreturn]] void NoParameters() { throw Exception("Ellipsis has no additional parameters!"); }

void CheckEdgeIndex(int32_t aIndex) {
  if (aIndex != 0) throw EArgumentOutOfRangeException("Unknown edge index!");
}

}  // namespace

TKvEllipseShape::TKvEllipseShape(const IShape& aOther) { Assign(aOther); }

TKvEllipseShape::TKvEllipseShape(const std::string& aString, const TDefaultUnits& aDefUnits) {
  LoadOrFail(aString, aDefUnits);
}

std::string TKvEllipseShape::Outline(int32_t aLength, int32_t aWidth, double aOffset, const char* aWhat) const {
  const double lA = aLength / 2.0, lB = aWidth / 2.0;
  if (aOffset == 0.0) return TKvEllipse::GenerateEllipsePath(lA, lB);
  // Shrunk by its smaller half axis the ellipse is gone: exactly that far it leaves a point, nothing to cut;
  // farther is an error. The sampled curve would turn inside out and still enclose an area.
  const double lLeft = std::min(lA, lB) + aOffset;
  if (lLeft < 0.0) throw EArgumentOutOfRangeException(aWhat);
  if (lLeft == 0.0) return {};
  return TKvEllipse::GenerateOffsetEllipsePath(lA, lB, aOffset, theMaxChord, theMaxAngle, true, theThinning);
}

std::string TKvEllipseShape::GetNetPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) {
  return Outline(aLength, aWidth, static_cast<double>(aSurplus) - aMargin,
                 "ellipse: smaller half axis plus surplus minus margin is negative");
}

std::string TKvEllipseShape::GetGrossPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) {
  const double lThickness = theEdgeBands[0] ? theEdgeBands[0]->GetThickness() : 0.0;
  return Outline(aLength, aWidth, static_cast<double>(aSurplus) - aMargin + lThickness,
                 "ellipse: smaller half axis plus surplus minus margin plus band is negative");
}

void TKvEllipseShape::GetEdgeInfo(int32_t aIndex, std::string& aName, std::string& aCaption, bool& aEnabled) const {
  CheckEdgeIndex(aIndex);
  aName = theEdgeName;
  aCaption.clear();
  aEnabled = true;
}

void TKvEllipseShape::GetParamInfo(int32_t, std::string&, std::string&, TShapeParamKind&, bool&) const {
  NoParameters();
}

int32_t TKvEllipseShape::IndexOfEdge(const std::string& aName) const { return aName == theEdgeName ? 0 : -1; }

std::shared_ptr<IBand> TKvEllipseShape::GetEdgeBand(int32_t aIndex) const {
  CheckEdgeIndex(aIndex);
  return theEdgeBands[0];
}

void TKvEllipseShape::SetEdgeBand(int32_t aIndex, const std::shared_ptr<IBand>& aBand) {
  CheckEdgeIndex(aIndex);
  theEdgeBands[0] = aBand;
}

int32_t TKvEllipseShape::GetParam(int32_t) const { NoParameters(); }
void TKvEllipseShape::SetParam(int32_t, int32_t) { NoParameters(); }
