// A rectangle with a rectangular recess taken out of one corner. "horzLength" and "vertLength" are the outer
// sides that meet the recess, which is therefore (L - H) long and (W - V) wide. Edges left, top, right,
// bottom and the horizontal and vertical sides of the recess.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Shapes/uKvPolygonShape.h"

// The corner the rectangular recess is taken out of.
enum TRecessedCorner : std::uint8_t { rcTopLeft, rcTopRight, rcBottomRight, rcBottomLeft };

class TKvLShape : public TKvPolygonShape {
 public:
  TKvLShape();
  explicit TKvLShape(const IShape& aOther);
  TKvLShape(const TKvLShape& aOther) : TKvLShape(static_cast<const IShape&>(aOther)) {}
  TKvLShape(const std::string& aString, const TDefaultUnits& aDefUnits);

  TShapeType GetShapeType() const override { return stL; }
  TZrPolygonF GetPoints(int32_t aLength, int32_t aWidth) const override;
  std::vector<int32_t> GetEdgeOrder() const override;

 protected:
  // An index outside the parameter table raises "Unknown parameter index!".
  int32_t GetParam(int32_t aIndex) const override;
  void SetParam(int32_t aIndex, int32_t aValue) override;

 private:
  int32_t theVertLength = 0;
  int32_t theHorzLength = 0;
  // "Recessed corner value out of range!" outside the four corners.
  TRecessedCorner theRecessedCorner = rcTopLeft;
};
