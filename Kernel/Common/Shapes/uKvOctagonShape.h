// A rectangle with each corner cut by a straight side, given by its vertical leg (on the left or right side)
// and its horizontal leg (on the top or bottom side). A corner is cut only when both legs are non-zero; the
// outline treats a corner with one zero leg as square without changing the stored legs. Edges left, top,
// right, bottom and the four corner cuts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Shapes/uKvPolygonShape.h"

class TKvOctagonShape : public TKvPolygonShape {
 public:
  TKvOctagonShape();
  explicit TKvOctagonShape(const IShape& aOther);
  TKvOctagonShape(const TKvOctagonShape& aOther) : TKvOctagonShape(static_cast<const IShape&>(aOther)) {}
  TKvOctagonShape(const std::string& aString, const TDefaultUnits& aDefUnits);

  TShapeType GetShapeType() const override { return stOctagon; }
  TZrPolygonF GetPoints(int32_t aLength, int32_t aWidth) const override;
  std::vector<int32_t> GetEdgeOrder() const override;

 protected:
  // An index outside the parameter table raises "Unknown parameter index!".
  int32_t GetParam(int32_t aIndex) const override;
  void SetParam(int32_t aIndex, int32_t aValue) override;

 private:
  // In parameter order: tlV, tlH, trV, trH, brV, brH, blV, blH.
  int32_t theTLVLength = 0;
  int32_t theTLHLength = 0;
  int32_t theTRVLength = 0;
  int32_t theTRHLength = 0;
  int32_t theBRVLength = 0;
  int32_t theBRHLength = 0;
  int32_t theBLVLength = 0;
  int32_t theBLHLength = 0;
};
