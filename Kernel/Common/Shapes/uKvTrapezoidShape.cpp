/*
 * Builds the four-point outline of a trapezoid and maps its sides to the edge table. The table
 * rows passed to the polygon base are the indices that GetParam, SetParam and GetEdgeOrder work
 * with.
 */
#include "Shapes/uKvTrapezoidShape.h"

#include <array>

#include "uZrExceptions.h"

namespace {

constexpr std::array<TKvShapeParamDef, 2> theParamTable{{
    {"leftSlopeLength", "LS", spkLength},
    {"rightSlopeLength", "RS", spkLength},
}};

constexpr std::array<TKvShapeEdgeDef, 4> theEdgeTable{{
    {"leftVeneerId", "L"},
    {"topVeneerId", "T"},
    {"rightVeneerId", "R"},
    {"bottomVeneerId", "B"},
}};

}  // namespace

TKvTrapezoidShape::TKvTrapezoidShape() : TKvPolygonShape(theParamTable, theEdgeTable) {}

TKvTrapezoidShape::TKvTrapezoidShape(const IShape& aOther) : TKvTrapezoidShape() { Assign(aOther); }

TKvTrapezoidShape::TKvTrapezoidShape(const std::string& aString, const TDefaultUnits& aDefUnits) : TKvTrapezoidShape() {
  LoadOrFail(aString, aDefUnits);
}

TZrPolygonF TKvTrapezoidShape::GetPoints(int32_t aLength, int32_t aWidth) const {
  const int64_t lL = aLength, lW = aWidth, lA = theLeftSlopeLength, lB = theRightSlopeLength;
  // Both parameters are measured along the length, not along the slanted sides. With length 1000,
  // width 600, left 100 and right 250 the top edge runs from x = 100 to x = 750 and is 650 long.
  return {Corner(lA, 0), Corner(lL - lB, 0), Corner(lL, lW), Corner(0, lW)};
}

// The outline starts at the left end of the top edge, so the slanted left side closes it and comes
// last.
std::vector<int32_t> TKvTrapezoidShape::GetEdgeOrder() const { return {1, 2, 3, 0}; }

int32_t TKvTrapezoidShape::GetParam(int32_t aIndex) const {
  switch (aIndex) {
    case 0: return theLeftSlopeLength;
    case 1: return theRightSlopeLength;
  }
  throw EArgumentOutOfRangeException("Unknown parameter index!");
}

void TKvTrapezoidShape::SetParam(int32_t aIndex, int32_t aValue) {
  switch (aIndex) {
    case 0: theLeftSlopeLength = aValue; return;
    case 1: theRightSlopeLength = aValue; return;
  }
  throw EArgumentOutOfRangeException("Unknown parameter index!");
}
