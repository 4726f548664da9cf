/*
 * Builds the five-point outline of a rectangle with one cut corner and tells which edge each
 * outline side belongs to. The two tables go to the polygon base, and their row numbers are the
 * indices used by GetParam, SetParam and GetEdgeOrder, so tables and switches must change
 * together. GetPoints and GetEdgeOrder switch over the same corner and have to agree side by side.
 */
#include "Shapes/uKvSlantRectangleShape.h"

#include <array>

#include "uZrExceptions.h"

namespace {

// Same order as TSlantCorner, so the position of a name equals the enumerator's value:
// "bottomRight" is 2, as scBottomRight is.
constexpr std::array<std::string_view, 4> theCornerNames{"topLeft", "topRight", "bottomRight", "bottomLeft"};

constexpr std::array<TKvShapeParamDef, 3> theParamTable{{
    {"vertLength", "V", spkLength},
    {"horzLength", "H", spkLength},
    {"slantCorner", "", spkEnum, theCornerNames, "Unknown slant corner!"},
}};

constexpr std::array<TKvShapeEdgeDef, 5> theEdgeTable{{
    {"leftVeneerId", "L"},
    {"topVeneerId", "T"},
    {"rightVeneerId", "R"},
    {"bottomVeneerId", "B"},
    {"slantVeneerId", "S"},
}};

}  // namespace

TKvSlantRectangleShape::TKvSlantRectangleShape() : TKvPolygonShape(theParamTable, theEdgeTable) {}

TKvSlantRectangleShape::TKvSlantRectangleShape(const IShape& aOther) : TKvSlantRectangleShape() { Assign(aOther); }

TKvSlantRectangleShape::TKvSlantRectangleShape(const std::string& aString, const TDefaultUnits& aDefUnits)
    : TKvSlantRectangleShape() {
  LoadOrFail(aString, aDefUnits);
}

TZrPolygonF TKvSlantRectangleShape::GetPoints(int32_t aLength, int32_t aWidth) const {
  const int64_t lL = aLength, lW = aWidth, lV = theVertLength, lH = theHorzLength;
  switch (theSlantCorner) {
    // y grows downwards from the top edge. With length 1000, width 600, vertLength 200 and
    // horzLength 700 the slant runs from (0, 400) to (300, 0), which leaves 200 of the left side
    // and 700 of the top.
    case scTopLeft: return {Corner(0, lW - lV), Corner(lL - lH, 0), Corner(lL, 0), Corner(lL, lW), Corner(0, lW)};
    case scTopRight: return {Corner(0, 0), Corner(lH, 0), Corner(lL, lW - lV), Corner(lL, lW), Corner(0, lW)};
    case scBottomRight: return {Corner(0, 0), Corner(lL, 0), Corner(lL, lV), Corner(lH, lW), Corner(0, lW)};
    case scBottomLeft: return {Corner(0, 0), Corner(lL, 0), Corner(lL, lW), Corner(lL - lH, lW), Corner(0, lV)};
  }
  return {};
}

// Entry i is the edge table row of the side from point i to point i + 1, the last side closing the
// outline. For scTopLeft the first side is the slant, hence 4 in front.
std::vector<int32_t> TKvSlantRectangleShape::GetEdgeOrder() const {
  switch (theSlantCorner) {
    case scTopLeft: return {4, 1, 2, 3, 0};
    case scTopRight: return {1, 4, 2, 3, 0};
    case scBottomRight: return {1, 2, 4, 3, 0};
    case scBottomLeft: return {1, 2, 3, 4, 0};
  }
  return {};
}

int32_t TKvSlantRectangleShape::GetParam(int32_t aIndex) const {
  switch (aIndex) {
    case 0: return theVertLength;
    case 1: return theHorzLength;
    case 2: return theSlantCorner;
  }
  throw EArgumentOutOfRangeException("Unknown parameter index!");
}

void TKvSlantRectangleShape::SetParam(int32_t aIndex, int32_t aValue) {
  switch (aIndex) {
    case 0: theVertLength = aValue; return;
    case 1: theHorzLength = aValue; return;
    case 2:
      // Checked before the cast: the enumeration is one byte wide, so 256 would otherwise be
      // stored as scTopLeft.
      if (aValue < scTopLeft || aValue > scBottomLeft)
        throw EArgumentOutOfRangeException("Slant corner value out of range!");
      theSlantCorner = static_cast<TSlantCorner>(aValue);
      return;
  }
  throw EArgumentOutOfRangeException("Unknown parameter index!");
}
