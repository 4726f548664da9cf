#include "Shapes/uKvLShape.h"

#include <array>

#include "uZrExceptions.h"

namespace {

constexpr std::array<std::string_view, 4> theCornerNames{"topLeft", "topRight", "bottomRight", "bottomLeft"};

constexpr std::array<TKvShapeParamDef, 3> theParamTable{{
    {"vertLength", "V", spkLength},
    {"horzLength", "H", spkLength},
    {"recessedCorner", "", spkEnum, theCornerNames, "Unknown recess corner!"},
}};

constexpr std::array<TKvShapeEdgeDef, 6> theEdgeTable{{
    {"leftVeneerId", "L"},
    {"topVeneerId", "T"},
    {"rightVeneerId", "R"},
    {"bottomVeneerId", "B"},
    {"recessHorzVeneerId", "H"},
    {"recessVertVeneerId", "V"},
}};

}  // namespace

TKvLShape::TKvLShape() : TKvPolygonShape(theParamTable, theEdgeTable) {}

TKvLShape::TKvLShape(const IShape& aOther) : TKvLShape() { Assign(aOther); }

TKvLShape::TKvLShape(const std::string& aString, const TDefaultUnits& aDefUnits) : TKvLShape() {
  LoadOrFail(aString, aDefUnits);
}

TZrPolygonF TKvLShape::GetPoints(int32_t aLength, int32_t aWidth) const {
  const int64_t lL = aLength, lW = aWidth, lV = theVertLength, lH = theHorzLength;
  switch (theRecessedCorner) {
    case rcTopLeft:
      return {Corner(lL - lH, 0), Corner(lL, 0),      Corner(lL, lW),
              Corner(0, lW),      Corner(0, lW - lV), Corner(lL - lH, lW - lV)};
    case rcTopRight:
      return {Corner(0, 0), Corner(lH, 0), Corner(lH, lW - lV), Corner(lL, lW - lV), Corner(lL, lW), Corner(0, lW)};
    case rcBottomRight:
      return {Corner(0, 0), Corner(lL, 0), Corner(lL, lV), Corner(lH, lV), Corner(lH, lW), Corner(0, lW)};
    case rcBottomLeft:
      return {Corner(0, 0), Corner(lL, 0), Corner(lL, lW), Corner(lL - lH, lW), Corner(lL - lH, lV), Corner(0, lV)};
  }
  return {};
}

std::vector<int32_t> TKvLShape::GetEdgeOrder() const {
  switch (theRecessedCorner) {
    case rcTopLeft: return {1, 2, 3, 0, 4, 5};
    case rcTopRight: return {1, 5, 4, 2, 3, 0};
    case rcBottomRight: return {1, 2, 4, 5, 3, 0};
    case rcBottomLeft: return {1, 2, 3, 5, 4, 0};
  }
  return {};
}

int32_t TKvLShape::GetParam(int32_t aIndex) const {
  switch (aIndex) {
    case 0: return theVertLength;
    case 1: return theHorzLength;
    case 2: return theRecessedCorner;
  }
  throw EArgumentOutOfRangeException("Unknown parameter index!");
}

void TKvLShape::SetParam(int32_t aIndex, int32_t aValue) {
  switch (aIndex) {
    case 0: theVertLength = aValue; return;
    case 1: theHorzLength = aValue; return;
    case 2:
      if (aValue < rcTopLeft || aValue > rcBottomLeft)
        throw EArgumentOutOfRangeException("Recessed corner value out of range!");
      theRecessedCorner = static_cast<TRecessedCorner>(aValue);
      return;
  }
  throw EArgumentOutOfRangeException("Unknown parameter index!");
}
