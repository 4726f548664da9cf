// A rectangle with one corner cut off by a straight slant. Parameters "vertLength" and "horzLength" (the
// straight sides left next to the cut corner) and "slantCorner"; edges left, top, right, bottom and slant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Shapes/uKvPolygonShape.h"

// The corner cut off by the slant.
enum TSlantCorner : std::uint8_t { scTopLeft, scTopRight, scBottomRight, scBottomLeft };

class TKvSlantRectangleShape : public TKvPolygonShape {
 public:
  TKvSlantRectangleShape();
  explicit TKvSlantRectangleShape(const IShape& aOther);
  TKvSlantRectangleShape(const TKvSlantRectangleShape& aOther)
      : TKvSlantRectangleShape(static_cast<const IShape&>(aOther)) {}
  TKvSlantRectangleShape(const std::string& aString, const TDefaultUnits& aDefUnits);

  TShapeType GetShapeType() const override { return stSlantRectangle; }
  TZrPolygonF GetPoints(int32_t aLength, int32_t aWidth) const override;
  std::vector<int32_t> GetEdgeOrder() const override;

 protected:
  // An index outside the parameter table raises "Unknown parameter index!".
  int32_t GetParam(int32_t aIndex) const override;
  void SetParam(int32_t aIndex, int32_t aValue) override;

 private:
  int32_t theVertLength = 0;
  int32_t theHorzLength = 0;
  // "Slant corner value out of range!" outside the four corners.
  TSlantCorner theSlantCorner = scTopLeft;
};
