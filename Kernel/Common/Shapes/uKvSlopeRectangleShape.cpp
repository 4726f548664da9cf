/*
 * Builds the four-point outline of a rectangle with a sloping top edge. The row numbers of the
 * tables handed to the polygon base are the indices in GetParam, SetParam and GetEdgeOrder, so
 * they must stay in step.
 */
#include "Shapes/uKvSlopeRectangleShape.h"

#include <array>

#include "uZrExceptions.h"

namespace {

// In the order of TSlopeDirection, so a name's position is the enumerator's value.
constexpr std::array<std::string_view, 2> theDirectionNames{"downToRight", "downToLeft"};

constexpr std::array<TKvShapeParamDef, 2> theParamTable{{
    {"toWidth", "W2", spkLength},
    {"slopeDirection", "", spkEnum, theDirectionNames, "Unknown slope direction!"},
}};

constexpr std::array<TKvShapeEdgeDef, 4> theEdgeTable{{
    {"leftVeneerId", "L"},
    {"topVeneerId", "T"},
    {"rightVeneerId", "R"},
    {"bottomVeneerId", "B"},
}};

}  // namespace

TKvSlopeRectangleShape::TKvSlopeRectangleShape() : TKvPolygonShape(theParamTable, theEdgeTable) {}

TKvSlopeRectangleShape::TKvSlopeRectangleShape(const IShape& aOther) : TKvSlopeRectangleShape() { Assign(aOther); }

TKvSlopeRectangleShape::TKvSlopeRectangleShape(const std::string& aString, const TDefaultUnits& aDefUnits)
    : TKvSlopeRectangleShape() {
  LoadOrFail(aString, aDefUnits);
}

TZrPolygonF TKvSlopeRectangleShape::GetPoints(int32_t aLength, int32_t aWidth) const {
  const int64_t lL = aLength, lW = aWidth, lT = theToWidth;
  // y grows downwards, so the low side starts at width minus toWidth. With length 1000, width 600
  // and toWidth 200 the top edge falls from (0, 0) to (1000, 400).
  if (theSlopeDirection == sdDownToRight) return {Corner(0, 0), Corner(lL, lW - lT), Corner(lL, lW), Corner(0, lW)};
  return {Corner(0, lW - lT), Corner(lL, 0), Corner(lL, lW), Corner(0, lW)};
}

// Top, right, bottom, left: both directions start at the upper left point and go round the same
// way, so one order serves both.
std::vector<int32_t> TKvSlopeRectangleShape::GetEdgeOrder() const { return {1, 2, 3, 0}; }

int32_t TKvSlopeRectangleShape::GetParam(int32_t aIndex) const {
  switch (aIndex) {
    case 0: return theToWidth;
    case 1: return theSlopeDirection;
  }
  throw EArgumentOutOfRangeException("Unknown parameter index!");
}

void TKvSlopeRectangleShape::SetParam(int32_t aIndex, int32_t aValue) {
  switch (aIndex) {
    case 0: theToWidth = aValue; return;
    case 1:
      // Checked before the cast, which would cut the value down to one byte.
      if (aValue < sdDownToRight || aValue > sdDownToLeft)
        throw EArgumentOutOfRangeException("Slope direction value out of range!");
      theSlopeDirection = static_cast<TSlopeDirection>(aValue);
      return;
  }
  throw EArgumentOutOfRangeException("Unknown parameter index!");
}
