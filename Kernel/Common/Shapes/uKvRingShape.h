// A disc of radius min(L, W) / 2 with a concentric round hole of radius "innerRadius", centred at a quarter
// of the smaller side on both axes. Edge "outerVeneerId" is the outer circle, "innerVeneerId" the hole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Shapes/uKvShape.h"

class TKvRingShape final : public TKvRoundShape {
 public:
  TKvRingShape() : TKvRoundShape("innerRadius", "IR", spkLength) {}
  explicit TKvRingShape(const IShape& aOther);
  TKvRingShape(const std::string& aString, const TDefaultUnits& aDefUnits);

  TShapeType GetShapeType() const override { return stHoop; }

  // The outer circle clockwise, the hole counter-clockwise. Surplus - margin grows the outer radius and
  // shrinks the hole; the gross outline adds the outer band outside and the inner band inside the hole. A
  // radius below 0 raises EArgumentOutOfRangeException naming it.
  std::string GetNetPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) override;
  std::string GetGrossPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) override;

 protected:
  // An index other than 0 raises "Unknown parameter index!"; every inner radius is accepted.
  int32_t GetParam(int32_t aIndex) const override;
  void SetParam(int32_t aIndex, int32_t aValue) override;

 private:
  int32_t theInnerRadius = 0;
};
