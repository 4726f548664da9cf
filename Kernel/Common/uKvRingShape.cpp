/*
 * Builds the SVG outline of a ring and serves its two edges and single parameter by index. Both
 * path methods work out an outer and a hole radius, have negative ones refused by CheckRadius and
 * hand the rest to Outline, which lets Fill write the numbers into a path template. The name
 * table, the caption table, the band array and the calls of Thickness must agree that edge 0 is
 * the outer circle and edge 1 the hole.
 */
#include "uKvRingShape.h"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "uIBand.h"
#include "uZrExceptions.h"

namespace {

constexpr std::string_view theEdgeNames[] = {"outerVeneerId", "innerVeneerId"};
constexpr std::string_view theEdgeCaptions[] = {"O", "I"};

void CheckParamIndex(int32_t aIndex) {
  if (aIndex != 0) throw EArgumentOutOfRangeException("Unknown parameter index!");
}

void CheckEdgeIndex(int32_t aIndex) {
  if (aIndex < 0 || aIndex > 1) throw EArgumentOutOfRangeException("Unknown edge index!");
}

// aTemplate with every "%f" replaced by the next value with two decimals, independent of the locale; a value
// that rounds to 0 is written without sign.
std::string Fill(std::string_view aTemplate, std::initializer_list<double> aValues) {
  std::string lText;
  const double* lValue = aValues.begin();
  // The template must not hold more placeholders than aValues has entries, as the pointer simply
  // moves on at each one.
  for (std::size_t lPos = 0; lPos < aTemplate.size();) {
    if (aTemplate.compare(lPos, 2, "%f") == 0) {
      const std::size_t lStart = lText.size();
      fmt::format_to(std::back_inserter(lText), "{:.2f}", *lValue++);
      // For example -0.004 becomes "-0.00" and loses its sign, while "-0.50" is kept because the
      // search stops at the 5.
      if (lText[lStart] == '-' && lText.find_first_not_of("0.", lStart + 1) == std::string::npos)
        lText.erase(lStart, 1);
      lPos += 2;
    } else {
      lText += aTemplate[lPos++];
    }
  }
  return lText;
}

// Outer radius aOuter and hole radius aInner around (c, c), c a quarter of the smaller side.
std::string Outline(int32_t aLength, int32_t aWidth, double aOuter, double aInner) {
  const double c = std::min(aLength, aWidth) / 4.0;
  const double R = aOuter, r = aInner;
  // Each circle consists of two half arcs, since SVG draws nothing for an arc that ends where it
  // starts. The sweep flags differ, 1 outside and 0 for the hole, so that the hole also stays open
  // under the nonzero fill rule.
  return Fill("M %f,%f A %f,%f 0 1,1 %f,%f A %f,%f 0 1,1 %f,%f ZM %f,%f A %f,%f 0 1,0 %f,%f A %f,%f 0 1,0 %f,%f Z",
              {c, c - R, R, R, c, c + R, R, R, c, c - R, c, c - r, r, r, c, c + r, r, r, c, c - r});
}

// A radius of exactly 0 passes.
void CheckRadius(double aRadius, const char* aWhat) {
  if (aRadius < 0.0) throw EArgumentOutOfRangeException(fmt::format("ring: {} is negative", aWhat));
}

}  // namespace

TKvRingShape::TKvRingShape(const IShape& aOther) { Assign(aOther); }

TKvRingShape::TKvRingShape(const std::string& aString, const TDefaultUnits& aDefUnits) {
  LoadOrFail(aString, aDefUnits);
}

double TKvRingShape::Thickness(int32_t aEdge) const {
  return theEdgeBands[aEdge] ? static_cast<double>(theEdgeBands[aEdge]->GetThickness()) : 0.0;
}

std::string TKvRingShape::GetNetPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) {
  const double lDelta = static_cast<double>(aSurplus) - aMargin;
  // With sides 100 and 60, surplus 5, margin 2 and inner radius 10 the delta is 3, which gives
  // radii 33 and 7.
  const double lOuter = std::min(aLength, aWidth) / 2.0 + lDelta, lInner = theInnerRadius - lDelta;
  CheckRadius(lOuter, "outer radius plus surplus minus margin");
  CheckRadius(lInner, "inner radius minus surplus plus margin");
  return Outline(aLength, aWidth, lOuter, lInner);
}

std::string TKvRingShape::GetGrossPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) {
  const double lDelta = static_cast<double>(aSurplus) - aMargin;
  const double lOuter = std::min(aLength, aWidth) / 2.0 + lDelta + Thickness(0);
  // The inner band narrows the hole: inner radius 10, delta 3 and a band of 1 leave 6.
  const double lInner = theInnerRadius - lDelta - Thickness(1);
  CheckRadius(lOuter, "outer radius plus surplus minus margin plus outer band");
  CheckRadius(lInner, "inner radius minus surplus plus margin minus inner band");
  return Outline(aLength, aWidth, lOuter, lInner);
}

void TKvRingShape::GetEdgeInfo(int32_t aIndex, std::string& aName, std::string& aCaption, bool& aEnabled) const {
  CheckEdgeIndex(aIndex);
  aName = theEdgeNames[aIndex];
  aCaption = theEdgeCaptions[aIndex];
  aEnabled = true;
}

void TKvRingShape::GetParamInfo(int32_t aIndex, std::string& aName, std::string& aCaption,
                                TShapeParamKind& aKind, bool& aEnabled) const {
  CheckParamIndex(aIndex);
  aName = "innerRadius";
  aCaption = "IR";
  aKind = spkLength;
  aEnabled = true;
}

int32_t TKvRingShape::IndexOfEdge(const std::string& aName) const {
  for (int32_t lIndex = 0; lIndex < 2; ++lIndex)
    if (aName == theEdgeNames[lIndex]) return lIndex;
  // The comparison is exact, including case; -1 stands for an unknown name.
  return -1;
}

int32_t TKvRingShape::IndexOfParam(const std::string& aName) const { return aName == "innerRadius" ? 0 : -1; }

std::shared_ptr<IBand> TKvRingShape::GetEdgeBand(int32_t aIndex) const {
  CheckEdgeIndex(aIndex);
  return theEdgeBands[aIndex];
}

void TKvRingShape::SetEdgeBand(int32_t aIndex, const std::shared_ptr<IBand>& aBand) {
  CheckEdgeIndex(aIndex);
  // The band is shared with the caller; a null pointer removes it, and Thickness then yields 0.
  theEdgeBands[aIndex] = aBand;
}

int32_t TKvRingShape::GetParam(int32_t aIndex) const {
  CheckParamIndex(aIndex);
  return theInnerRadius;
}

void TKvRingShape::SetParam(int32_t aIndex, int32_t aValue) {
  CheckParamIndex(aIndex);
  theInnerRadius = aValue;
}
