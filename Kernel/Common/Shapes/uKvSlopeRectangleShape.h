// A quadrilateral with vertical left and right sides whose top edge slopes: the high side is the full width,
// the low side "toWidth" high. Parameters "toWidth" and "slopeDirection"; edges left, top, right, bottom.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Shapes/uKvPolygonShape.h"

// Which way the top edge falls: from the full width on the left to "toWidth" on the right, or the reverse.
enum TSlopeDirection : std::uint8_t { sdDownToRight, sdDownToLeft };

class TKvSlopeRectangleShape : public TKvPolygonShape {
 public:
  TKvSlopeRectangleShape();
  explicit TKvSlopeRectangleShape(const IShape& aOther);
  TKvSlopeRectangleShape(const TKvSlopeRectangleShape& aOther)
      : TKvSlopeRectangleShape(static_cast<const IShape&>(aOther)) {}
  TKvSlopeRectangleShape(const std::string& aString, const TDefaultUnits& aDefUnits);

  TShapeType GetShapeType() const override { return stSlopeRectangle; }
  TZrPolygonF GetPoints(int32_t aLength, int32_t aWidth) const override;
  std::vector<int32_t> GetEdgeOrder() const override;

 protected:
  // An index outside the parameter table raises "Unknown parameter index!".
  int32_t GetParam(int32_t aIndex) const override;
  void SetParam(int32_t aIndex, int32_t aValue) override;

 private:
  int32_t theToWidth = 0;
  // "Slope direction value out of range!" outside the two directions.
  TSlopeDirection theSlopeDirection = sdDownToRight;
};
