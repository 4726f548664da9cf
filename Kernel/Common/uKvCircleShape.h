// A disc, or a quarter, half or three quarters of one, of radius min(L, W) / 2 centred at (R, R). Edge
// "outerVeneerId" is the arc, "innerVeneerId" the straight sides of a partial disc. Outlines use SVG arcs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "uKvShape.h"

// The quarter is the quadrant above and to the right of the centre, the half the half above it, the three
// quarters the disc without that quadrant. JSON names "full", "1/4", "1/2", "3/4".
enum TCircleVariant : std::uint8_t { cvFull, cvQuarter, cvHalf, cvThreeQuarters };

class TKvCircleShape final : public TKvShape {
public:
  TKvCircleShape() = default;
  explicit TKvCircleShape(const IShape& aOther);
  TKvCircleShape(const std::string& aString, const TDefaultUnits& aDefUnits);

  TShapeType GetShapeType() const override { return stCircle; }
  int32_t GetEdgeCount() const override { return 2; }
  int32_t GetParamCount() const override { return 1; }

  // The radius grows by surplus - margin (gross: plus the outer band), the straight sides move out by the
  // same amount (gross: plus the inner band). A radius below 0, a straight side moved in so far that it misses
  // the arc, or two sides whose corner the moving in takes outside the arc raise EArgumentOutOfRangeException
  // naming the lengths.
  std::string GetNetPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) override;
  std::string GetGrossPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) override;

  // An index outside 0 .. 1 raises EArgumentOutOfRangeException "Unknown edge index!".
  void GetEdgeInfo(int32_t aIndex, std::string& aName, std::string& aCaption, bool& aEnabled) const override;
  // An index other than 0 raises "Unknown parameter index!".
  void GetParamInfo(int32_t aIndex, std::string& aName, std::string& aCaption, TShapeParamKind& aKind,
                    bool& aEnabled) const override;

protected:
  int32_t IndexOfEdge(const std::string& aName) const override;
  int32_t IndexOfParam(const std::string& aName) const override;
  std::shared_ptr<IBand> GetEdgeBand(int32_t aIndex) const override;
  void SetEdgeBand(int32_t aIndex, const std::shared_ptr<IBand>& aBand) override;
  // An index other than 0 raises "Unknown parameter index!"; a variant outside 0 .. 3 "Circle variant value
  // out of range!".
  int32_t GetParam(int32_t aIndex) const override;
  void SetParam(int32_t aIndex, int32_t aValue) override;

  // The variant by its JSON name. On load an absent key gives cvFull, any other value than one of the names
  // raises "Unknown circle variant!".
  void SaveEnumToJson(TKvJson& aJson, int32_t aIndex, int32_t aValue, const std::string& aKey) const override;
  void LoadEnumFromJson(const TKvJson& aJson, int32_t aIndex, int32_t& aValue, const std::string& aKey) override;

private:
  // The band thickness of the edge, 0 without band.
  double Thickness(int32_t aEdge) const;

  TCircleVariant theCircleVariant = cvFull;
  std::array<std::shared_ptr<IBand>, 2> theEdgeBands;
};
