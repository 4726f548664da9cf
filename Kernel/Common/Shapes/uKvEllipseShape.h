// The ellipse that fills the L x W rectangle of a piece, centred at (0, 0). One edge, "veneerId", runs all
// round; no parameters. Its grown or shrunk outline is sampled by TKvEllipse.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Shapes/uKvShape.h"

class TKvEllipseShape final : public TKvShape {
 public:
  TKvEllipseShape() = default;
  explicit TKvEllipseShape(const IShape& aOther);
  TKvEllipseShape(const std::string& aString, const TDefaultUnits& aDefUnits);

  TShapeType GetShapeType() const override { return stEllipse; }
  int32_t GetEdgeCount() const override { return 1; }
  int32_t GetParamCount() const override { return 0; }

  // The ellipse with half axes L / 2 and W / 2 moved outward by surplus - margin (gross: plus the band's
  // thickness). Shrunk by exactly its smaller half axis it leaves the empty text; shrunk farther it raises
  // EArgumentOutOfRangeException.
  std::string GetNetPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) override;
  std::string GetGrossPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) override;

  // An index other than 0 raises EArgumentOutOfRangeException "Unknown edge index!".
  void GetEdgeInfo(int32_t aIndex, std::string& aName, std::string& aCaption, bool& aEnabled) const override;
  // Raises "Ellipsis has no additional parameters!".
  void GetParamInfo(int32_t aIndex, std::string& aName, std::string& aCaption, TShapeParamKind& aKind,
                    bool& aEnabled) const override;

 protected:
  int32_t IndexOfEdge(const std::string& aName) const override;
  int32_t IndexOfParam(const std::string&) const override { return -1; }
  std::shared_ptr<IBand> GetEdgeBand(int32_t aIndex) const override;
  void SetEdgeBand(int32_t aIndex, const std::shared_ptr<IBand>& aBand) override;
  // Both raise "Ellipsis has no additional parameters!".
  int32_t GetParam(int32_t aIndex) const override;
  void SetParam(int32_t aIndex, int32_t aValue) override;

 private:
  std::string Outline(int32_t aLength, int32_t aWidth, double aOffset, const char* aWhat) const;

  std::array<std::shared_ptr<IBand>, 1> theEdgeBands;
};
