// A trapezoid over the full length at the bottom whose top edge is shortened by "leftSlopeLength" on the
// left and "rightSlopeLength" on the right. Edges left, top, right, bottom.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Shapes/uKvPolygonShape.h"

class TKvTrapezoidShape : public TKvPolygonShape {
 public:
  TKvTrapezoidShape();
  explicit TKvTrapezoidShape(const IShape& aOther);
  TKvTrapezoidShape(const TKvTrapezoidShape& aOther) : TKvTrapezoidShape(static_cast<const IShape&>(aOther)) {}
  TKvTrapezoidShape(const std::string& aString, const TDefaultUnits& aDefUnits);

  TShapeType GetShapeType() const override { return stTrapezoid; }
  TZrPolygonF GetPoints(int32_t aLength, int32_t aWidth) const override;
  std::vector<int32_t> GetEdgeOrder() const override;

 protected:
  // An index outside the parameter table raises "Unknown parameter index!".
  int32_t GetParam(int32_t aIndex) const override;
  void SetParam(int32_t aIndex, int32_t aValue) override;

 private:
  int32_t theLeftSlopeLength = 0;
  int32_t theRightSlopeLength = 0;
};
