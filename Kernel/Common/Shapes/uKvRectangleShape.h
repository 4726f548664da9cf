// The two simple shapes: the plain rectangle with its four edge bands, and the linear bar whose ends are cut at
// an angle (no edges).
#pragma once

#include <array>
#include <memory>
#include <string>

#include "Interfaces/Objects/uILinearShape.h"
#include "Shapes/uKvShape.h"

// A rectangle; edges "leftVeneerId", "topVeneerId", "rightVeneerId", "bottomVeneerId", no parameters.
class TKvRectangleShape final : public TKvShape {
 public:
  TKvRectangleShape() = default;
  explicit TKvRectangleShape(const IShape& aOther);
  TKvRectangleShape(const std::string& aString, const TDefaultUnits& aDefUnits);

  TShapeType GetShapeType() const override { return stRectangle; }
  int32_t GetEdgeCount() const override { return 4; }
  int32_t GetParamCount() const override { return 0; }
  void GetEdgeInfo(int32_t aIndex, std::string& aName, std::string& aCaption, bool& aEnabled) const override;
  // Parameter operations raise "Rectangle has no additional parameters!".
  void GetParamInfo(int32_t aIndex, std::string& aName, std::string& aCaption, TShapeParamKind& aKind,
                    bool& aEnabled) const override;

  // "M%f,%f h%f v%f h%f Z" with the inset i = margin - surplus: i, i, L - 2i, W - 2i, -(L - 2i).
  std::string GetNetPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) override;
  // The net rectangle from the same start point, wider by the left and right band thicknesses and higher by
  // the top and bottom ones.
  std::string GetGrossPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) override;

 protected:
  int32_t IndexOfEdge(const std::string& aName) const override;
  int32_t IndexOfParam(const std::string&) const override { return -1; }
  std::shared_ptr<IBand> GetEdgeBand(int32_t aIndex) const override { return theEdgeBands.at(aIndex); }
  void SetEdgeBand(int32_t aIndex, const std::shared_ptr<IBand>& aBand) override { theEdgeBands.at(aIndex) = aBand; }
  int32_t GetParam(int32_t aIndex) const override;
  void SetParam(int32_t aIndex, int32_t aValue) override;

 private:
  std::string Outline(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin, bool aGross) const;

  std::array<std::shared_ptr<IBand>, 4> theEdgeBands;
};

// A linear bar: parameters "leftAngle" and "rightAngle" (tenths of a degree, held as radians), no edges.
class TKvAngledLinearShape final : public TKvShape, public ILinearShape {
 public:
  TKvAngledLinearShape() = default;
  TKvAngledLinearShape(double aLeftAngle, double aRightAngle);
  explicit TKvAngledLinearShape(const IShape& aOther);
  TKvAngledLinearShape(const std::string& aString, const TDefaultUnits& aDefUnits);

  TShapeType GetShapeType() const override { return stLinear; }
  int32_t GetEdgeCount() const override { return 0; }
  int32_t GetParamCount() const override { return 2; }
  // Edge operations raise "Linear shape does not support veneers!".
  void GetEdgeInfo(int32_t aIndex, std::string& aName, std::string& aCaption, bool& aEnabled) const override;
  void GetParamInfo(int32_t aIndex, std::string& aName, std::string& aCaption, TShapeParamKind& aKind,
                    bool& aEnabled) const override;

  double GetLeftAngle() const override { return theLeftAngle; }
  void SetLeftAngle(double aValue) override;
  double GetRightAngle() const override { return theRightAngle; }
  void SetRightAngle(double aValue) override;

  // Numbers under "LeftAngle" and "RightAngle" (radians) are taken as they are, without event; otherwise the
  // text is read as every shape's text, a missing "LeftAngle" / "RightAngle" clearing that angle first.
  bool LoadFromString(const std::string& aString, TLengthUnits aDefLengthUnits, TAngleUnits aDefAngleUnits) override;

  // "M0,0 h%f l%f,%f h%f z": the top edge, the right end, the bottom edge back, the left end. The length is
  // grown by the surplus and shrunk by the margin as measured along each end cut (x / cos, away from zero).
  std::string GetNetPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) override;
  // The net outline: a bar has no edge bands.
  std::string GetGrossPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) override;

 protected:
  int32_t IndexOfEdge(const std::string&) const override { return -1; }
  int32_t IndexOfParam(const std::string& aName) const override;
  std::shared_ptr<IBand> GetEdgeBand(int32_t aIndex) const override;
  void SetEdgeBand(int32_t aIndex, const std::shared_ptr<IBand>& aBand) override;
  // The angle in tenths of a degree, to the nearest (ties to even); "Unknown parameter index!" for another
  // index.
  int32_t GetParam(int32_t aIndex) const override;
  void SetParam(int32_t aIndex, int32_t aValue) override;

 private:
  double theLeftAngle = 0.0;
  double theRightAngle = 0.0;
};
