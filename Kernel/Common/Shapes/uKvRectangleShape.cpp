#include "Shapes/uKvRectangleShape.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "Interfaces/Objects/uIBand.h"
#include "Json/uKvJsonText.h"
#include "uZrExceptions.h"

namespace {

struct TEdgeRow {
  const char* theName;
  const char* theCaption;
};

constexpr std::array<TEdgeRow, 4> RectangleEdges{{
    {"leftVeneerId", "L"},
    {"topVeneerId", "T"},
    {"rightVeneerId", "R"},
    {"bottomVeneerId", "B"},
}};

enum : int32_t { EdgeLeft, EdgeTop, EdgeRight, EdgeBottom };

constexpr std::array<TEdgeRow, 2> LinearParams{{
    {"leftAngle", "L"},
    {"rightAngle", "R"},
}};

// Two decimals, "." as decimal point whatever the locale; a negative zero is written as zero.
std::string F2(double aValue) { return fmt::format("{:.2f}", aValue + 0.0); }

double Thickness(const std::shared_ptr<IBand>& aBand) { return aBand ? aBand->GetThickness() : 0.0; }

// aDistance measured along a cut at aAngle, taken to an integer away from zero.
double AlongCut(double aDistance, double aAngle) {
  const double lValue = aDistance / std::cos(aAngle);
  return lValue > 0 ? std::ceil(lValue) : std::floor(lValue);
}

}  // namespace

// ---- Rectangle -------------------------------------------------------------------------------------------------

TKvRectangleShape::TKvRectangleShape(const IShape& aOther) { Assign(aOther); }

TKvRectangleShape::TKvRectangleShape(const std::string& aString, const TDefaultUnits& aDefUnits) {
  LoadOrFail(aString, aDefUnits);
}

void TKvRectangleShape::GetEdgeInfo(int32_t aIndex, std::string& aName, std::string& aCaption, bool& aEnabled) const {
  const TEdgeRow& lRow = RectangleEdges.at(aIndex);
  aName = lRow.theName;
  aCaption = lRow.theCaption;
  aEnabled = true;
}

void TKvRectangleShape::GetParamInfo(int32_t, std::string&, std::string&, TShapeParamKind&, bool&) const {
  throw Exception("Rectangle has no additional parameters!");
}

int32_t TKvRectangleShape::GetParam(int32_t) const { throw Exception("Rectangle has no additional parameters!"); }

void TKvRectangleShape::SetParam(int32_t, int32_t) { throw Exception("Rectangle has no additional parameters!"); }

int32_t TKvRectangleShape::IndexOfEdge(const std::string& aName) const {
  for (std::size_t i = 0; i < RectangleEdges.size(); ++i)
    if (aName == RectangleEdges[i].theName) return static_cast<int32_t>(i);
  return -1;
}

std::string TKvRectangleShape::Outline(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin,
                                       bool aGross) const {
  const double lInset = static_cast<double>(aMargin) - aSurplus;
  double lA = aLength - 2 * lInset;
  double lB = aWidth - 2 * lInset;
  if (aGross) {
    lA += Thickness(theEdgeBands[EdgeLeft]) + Thickness(theEdgeBands[EdgeRight]);
    lB += Thickness(theEdgeBands[EdgeTop]) + Thickness(theEdgeBands[EdgeBottom]);
  }
  return "M" + F2(lInset) + "," + F2(lInset) + " h" + F2(lA) + " v" + F2(lB) + " h" + F2(-lA) + " Z";
}

std::string TKvRectangleShape::GetNetPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) {
  return Outline(aLength, aWidth, aSurplus, aMargin, false);
}

std::string TKvRectangleShape::GetGrossPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) {
  return Outline(aLength, aWidth, aSurplus, aMargin, true);
}

// ---- Angled linear ---------------------------------------------------------------------------------------------

TKvAngledLinearShape::TKvAngledLinearShape(double aLeftAngle, double aRightAngle)
    : theLeftAngle(aLeftAngle), theRightAngle(aRightAngle) {}

TKvAngledLinearShape::TKvAngledLinearShape(const IShape& aOther) { Assign(aOther); }

TKvAngledLinearShape::TKvAngledLinearShape(const std::string& aString, const TDefaultUnits& aDefUnits) {
  LoadOrFail(aString, aDefUnits);
}

void TKvAngledLinearShape::GetEdgeInfo(int32_t, std::string&, std::string&, bool&) const {
  throw Exception("Linear shape does not support veneers!");
}

std::shared_ptr<IBand> TKvAngledLinearShape::GetEdgeBand(int32_t) const {
  throw Exception("Linear shape does not support veneers!");
}

void TKvAngledLinearShape::SetEdgeBand(int32_t, const std::shared_ptr<IBand>&) {
  throw Exception("Linear shape does not support veneers!");
}

void TKvAngledLinearShape::GetParamInfo(int32_t aIndex, std::string& aName, std::string& aCaption,
                                        TShapeParamKind& aKind, bool& aEnabled) const {
  if (aIndex < 0 || aIndex >= 2) throw Exception("Unknown parameter index!");
  aName = LinearParams[aIndex].theName;
  aCaption = LinearParams[aIndex].theCaption;
  aKind = spkAngle;
  aEnabled = true;
}

int32_t TKvAngledLinearShape::IndexOfParam(const std::string& aName) const {
  for (std::size_t i = 0; i < LinearParams.size(); ++i)
    if (aName == LinearParams[i].theName) return static_cast<int32_t>(i);
  return -1;
}

int32_t TKvAngledLinearShape::GetParam(int32_t aIndex) const {
  double lRadians = 0.0;
  if (aIndex == 0)
    lRadians = theLeftAngle;
  else if (aIndex == 1)
    lRadians = theRightAngle;
  else
    throw Exception("Unknown parameter index!");
  const double lTenths = std::nearbyint(lRadians * 180.0 / std::numbers::pi / 0.1);
  if (!(lTenths >= std::numeric_limits<int32_t>::min() && lTenths <= std::numeric_limits<int32_t>::max()))
    throw ERangeError("Angle out of range!");
  return static_cast<int32_t>(lTenths);
}

void TKvAngledLinearShape::SetParam(int32_t aIndex, int32_t aValue) {
  const double lRadians = aValue * std::numbers::pi * 0.1 / 180.0;
  if (aIndex == 0)
    theLeftAngle = lRadians;
  else if (aIndex == 1)
    theRightAngle = lRadians;
  else
    throw Exception("Unknown parameter index!");
}

void TKvAngledLinearShape::SetLeftAngle(double aValue) {
  if (aValue == theLeftAngle) return;
  theLeftAngle = aValue;
  DoChange();
}

void TKvAngledLinearShape::SetRightAngle(double aValue) {
  if (aValue == theRightAngle) return;
  theRightAngle = aValue;
  DoChange();
}

bool TKvAngledLinearShape::LoadFromString(const std::string& aString, TLengthUnits aDefLengthUnits,
                                          TAngleUnits aDefAngleUnits) {
  TKvJson lJson;
  try {
    lJson = TKvJsonText::Parse(aString);
  } catch (const Exception&) {
    return false;
  }
  if (!lJson.is_object()) return false;
  const auto lLeft = lJson.find("LeftAngle");
  const auto lRight = lJson.find("RightAngle");
  const bool lHasLeft = lLeft != lJson.end();
  const bool lHasRight = lRight != lJson.end();
  if (lHasLeft && lHasRight && lLeft->is_number() && lRight->is_number()) {
    theLeftAngle = lLeft->get<double>();
    theRightAngle = lRight->get<double>();
    return true;
  }
  if (!lHasLeft) theLeftAngle = 0.0;
  if (!lHasRight) theRightAngle = 0.0;
  return TKvShape::LoadFromString(aString, aDefLengthUnits, aDefAngleUnits);
}

std::string TKvAngledLinearShape::GetNetPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) {
  const double lAlpha = theLeftAngle;
  const double lBeta = theRightAngle;
  // A square left end counts as negative and a square right end as positive, so that surplus and margin cancel
  // on a bar with two square ends.
  const double lSignLeft = lAlpha <= 0 ? -1.0 : 1.0;
  const double lSignRight = lBeta < 0 ? -1.0 : 1.0;
  const double lNet = aLength + lSignLeft * AlongCut(aSurplus, lAlpha) + lSignRight * AlongCut(aSurplus, lBeta) -
                      lSignLeft * AlongCut(aMargin, lAlpha) - lSignRight * AlongCut(aMargin, lBeta);
  const double lE = std::tan(lAlpha) * aWidth;
  const double lF = std::tan(lBeta) * aWidth;
  double lP = lNet;
  double lQ = lNet;
  if (lE > 0)
    lP -= lE;
  else
    lQ += lE;
  if (lF > 0)
    lP -= lF;
  else
    lQ += lF;
  return "M0,0 h" + F2(lP) + " l" + F2(lF) + "," + F2(aWidth) + " h" + F2(-lQ) + " z";
}

std::string TKvAngledLinearShape::GetGrossPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) {
  return GetNetPath(aLength, aWidth, aSurplus, aMargin);
}
