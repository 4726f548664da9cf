// A disc, or a quarter, half or three quarters of one, of radius min(L, W) / 2 centred at (R, R). Edge
// "outerVeneerId" is the arc, "innerVeneerId" the straight sides of a partial disc. Outlines use SVG arcs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Shapes/uKvShape.h"

// The quarter is the quadrant above and to the right of the centre, the half the half above it, the three
// quarters the disc without that quadrant. JSON names "full", "1/4", "1/2", "3/4".
enum TCircleVariant : std::uint8_t { cvFull, cvQuarter, cvHalf, cvThreeQuarters };

class TKvCircleShape final : public TKvRoundShape {
 public:
  TKvCircleShape() : TKvRoundShape("variant", "", spkEnum) {}
  explicit TKvCircleShape(const IShape& aOther);
  TKvCircleShape(const std::string& aString, const TDefaultUnits& aDefUnits);

  TShapeType GetShapeType() const override { return stCircle; }

  // The radius grows by surplus - margin (gross: plus the outer band), the straight sides move out by the
  // same amount (gross: plus the inner band). A radius below 0, a straight side moved in so far that it misses
  // the arc, or two sides whose corner the moving in takes outside the arc raise EArgumentOutOfRangeException
  // naming the lengths.
  std::string GetNetPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) override;
  std::string GetGrossPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) override;

 protected:
  // An index other than 0 raises "Unknown parameter index!"; a variant outside 0 .. 3 "Circle variant value
  // out of range!".
  int32_t GetParam(int32_t aIndex) const override;
  void SetParam(int32_t aIndex, int32_t aValue) override;

  // The variant by its JSON name. On load an absent key gives cvFull, any other value than one of the names
  // raises "Unknown circle variant!".
  void SaveEnumToJson(TKvJson& aJson, int32_t aIndex, int32_t aValue, const std::string& aKey) const override;
  void LoadEnumFromJson(const TKvJson& aJson, int32_t aIndex, int32_t& aValue, const std::string& aKey) override;

 private:
  TCircleVariant theCircleVariant = cvFull;
};
