// A right triangle whose legs lie on two sides of the L x W rectangle. One parameter, "rightAnglePos"; edges
// the vertical leg, the horizontal leg and the hypotenuse. A new triangle has its right angle bottom left;
// one read from text or copied starts from top left and takes the value read or copied.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Shapes/uKvPolygonShape.h"

// The corner of the L x W rectangle that holds the right angle.
enum TRightAnglePos : std::uint8_t { rapTopLeft, rapTopRight, rapBottomRight, rapBottomLeft };

class TKvRightTriangleShape : public TKvPolygonShape {
 public:
  TKvRightTriangleShape();
  explicit TKvRightTriangleShape(const IShape& aOther);
  TKvRightTriangleShape(const TKvRightTriangleShape& aOther)
      : TKvRightTriangleShape(static_cast<const IShape&>(aOther)) {}
  TKvRightTriangleShape(const std::string& aString, const TDefaultUnits& aDefUnits);

  TShapeType GetShapeType() const override { return stRightTriangle; }
  TZrPolygonF GetPoints(int32_t aLength, int32_t aWidth) const override;
  std::vector<int32_t> GetEdgeOrder() const override;

 protected:
  // An index outside the parameter table raises "Unknown parameter index!".
  int32_t GetParam(int32_t aIndex) const override;
  void SetParam(int32_t aIndex, int32_t aValue) override;

 private:
  // "Right angle position value out of range!" outside the four corners.
  TRightAnglePos theRightAnglePos = rapTopLeft;
};
