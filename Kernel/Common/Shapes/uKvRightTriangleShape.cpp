#include "Shapes/uKvRightTriangleShape.h"

#include <array>

#include "uZrExceptions.h"

namespace {

constexpr std::array<std::string_view, 4> theCornerNames{"topLeft", "topRight", "bottomRight", "bottomLeft"};

constexpr std::array<TKvShapeParamDef, 1> theParamTable{{
    {"rightAnglePos", "", spkEnum, theCornerNames, "Unknown right angle position!"},
}};

constexpr std::array<TKvShapeEdgeDef, 3> theEdgeTable{{
    {"vertVeneerId", "A"},
    {"horzVeneerId", "B"},
    {"hypoVeneerId", "C"},
}};

}  // namespace

TKvRightTriangleShape::TKvRightTriangleShape() : TKvPolygonShape(theParamTable, theEdgeTable) {
  theRightAnglePos = rapBottomLeft;
}

// The copy and the shape from text start from the top-left corner and take the value copied or read.
TKvRightTriangleShape::TKvRightTriangleShape(const IShape& aOther) : TKvPolygonShape(theParamTable, theEdgeTable) {
  Assign(aOther);
}

TKvRightTriangleShape::TKvRightTriangleShape(const std::string& aString, const TDefaultUnits& aDefUnits)
    : TKvPolygonShape(theParamTable, theEdgeTable) {
  LoadOrFail(aString, aDefUnits);
}

TZrPolygonF TKvRightTriangleShape::GetPoints(int32_t aLength, int32_t aWidth) const {
  const int64_t lL = aLength, lW = aWidth;
  switch (theRightAnglePos) {
    case rapTopLeft: return {Corner(0, 0), Corner(lL, 0), Corner(0, lW)};
    case rapTopRight: return {Corner(0, 0), Corner(lL, 0), Corner(lL, lW)};
    case rapBottomRight: return {Corner(lL, 0), Corner(lL, lW), Corner(0, lW)};
    case rapBottomLeft: return {Corner(0, 0), Corner(lL, lW), Corner(0, lW)};
  }
  return {};
}

std::vector<int32_t> TKvRightTriangleShape::GetEdgeOrder() const {
  switch (theRightAnglePos) {
    case rapTopLeft: return {1, 2, 0};
    case rapTopRight: return {1, 0, 2};
    case rapBottomRight: return {0, 1, 2};
    case rapBottomLeft: return {2, 1, 0};
  }
  return {};
}

int32_t TKvRightTriangleShape::GetParam(int32_t aIndex) const {
  if (aIndex != 0) throw EArgumentOutOfRangeException("Unknown parameter index!");
  return theRightAnglePos;
}

void TKvRightTriangleShape::SetParam(int32_t aIndex, int32_t aValue) {
  if (aIndex != 0) throw EArgumentOutOfRangeException("Unknown parameter index!");
  if (aValue < rapTopLeft || aValue > rapBottomLeft)
    throw EArgumentOutOfRangeException("Right angle position value out of range!");
  theRightAnglePos = static_cast<TRightAnglePos>(aValue);
}
