// A disc of radius min(L, W) / 2 with a concentric round hole of radius "innerRadius", centred at a quarter
// of the smaller side on both axes. Edge "outerVeneerId" is the outer circle, "innerVeneerId" the hole.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "uKvShape.h"

class TKvRingShape final : public TKvShape {
public:
  TKvRingShape() = default;
  explicit TKvRingShape(const IShape& aOther);
  TKvRingShape(const std::string& aString, const TDefaultUnits& aDefUnits);

  TShapeType GetShapeType() const override { return stHoop; }
  int32_t GetEdgeCount() const override { return 2; }
  int32_t GetParamCount() const override { return 1; }

  // The outer circle clockwise, the hole counter-clockwise. Surplus - margin grows the outer radius and
  // shrinks the hole; the gross outline adds the outer band outside and the inner band inside the hole. A
  // radius below 0 raises EArgumentOutOfRangeException naming it.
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
  // An index other than 0 raises "Unknown parameter index!"; every inner radius is accepted.
  int32_t GetParam(int32_t aIndex) const override;
  void SetParam(int32_t aIndex, int32_t aValue) override;

private:
  // The band thickness of the edge, 0 without band.
  double Thickness(int32_t aEdge) const;

  std::array<std::shared_ptr<IBand>, 2> theEdgeBands;
  int32_t theInnerRadius = 0;
};
