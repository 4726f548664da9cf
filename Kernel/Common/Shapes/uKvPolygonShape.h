// The common base of the shapes whose outline is a polygon of corner points (slant and slope rectangles,
// trapezoid, L-shape, right triangle, octagon): their parameter and edge tables, band storage, enumeration
// names in JSON, and the one pipeline that turns the corner points into net and gross outlines.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Shapes/uKvShape.h"
#include "uZrPathData.h"

// One row of a shape's parameter table. An enumeration parameter lists its JSON names in ordinal order and the
// message raised when a text names none of them.
struct TKvShapeParamDef {
  std::string_view Name;
  std::string_view Caption;
  TShapeParamKind Kind = spkLength;
  std::span<const std::string_view> EnumNames = {};
  std::string_view UnknownEnumMessage = {};
};

// One row of a shape's edge table.
struct TKvShapeEdgeDef {
  std::string_view Name;
  std::string_view Caption;
};

class TKvPolygonShape : public TKvShape {
 public:
  // Net outline: the corner points grown by aSurplus - aMargin (shrunk when negative). Gross outline: the net
  // outline grown further by the band thickness of each side's edge. Both leave the shape untouched, so
  // outlines of one shape may be asked for on several threads while nobody changes it.
  std::string GetNetPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) override;
  std::string GetGrossPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) override;

  int32_t GetEdgeCount() const override { return static_cast<int32_t>(theEdges.size()); }
  // An index outside the edge table raises EArgumentOutOfRangeException "Edge index out of bounds (<index>)".
  void GetEdgeInfo(int32_t aIndex, std::string& aName, std::string& aCaption, bool& aEnabled) const override;
  int32_t GetParamCount() const override { return static_cast<int32_t>(theParams.size()); }
  // An index outside the parameter table raises "Unknown parameter index!".
  void GetParamInfo(int32_t aIndex, std::string& aName, std::string& aCaption, TShapeParamKind& aKind,
                    bool& aEnabled) const override;

  // The corner points of the nominal polygon for aLength x aWidth, listed so that the outside lies to the left
  // of every side in the y-down frame (the order of a rectangle (0, 0), (L, 0), (L, W), (0, W)).
  virtual TZrPolygonF GetPoints(int32_t aLength, int32_t aWidth) const = 0;
  // For side k of GetPoints (from point k to point k + 1, the last back to point 0) the edge whose band lies
  // on it.
  virtual std::vector<int32_t> GetEdgeOrder() const = 0;

 protected:
  // The tables must outlive the shape (static tables of the concrete class).
  TKvPolygonShape(std::span<const TKvShapeParamDef> aParams, std::span<const TKvShapeEdgeDef> aEdges);

  int32_t IndexOfEdge(const std::string& aName) const override;
  int32_t IndexOfParam(const std::string& aName) const override;
  // An index outside the edge table raises EArgumentOutOfRangeException "Edge index out of bounds (<index>)".
  std::shared_ptr<IBand> GetEdgeBand(int32_t aIndex) const override;
  void SetEdgeBand(int32_t aIndex, const std::shared_ptr<IBand>& aBand) override;

  // By the names of the parameter's table row; an index that is not an enumeration parameter raises
  // "Unknown parameter index!". On load an absent key gives 0 and a name outside the table (or a value that
  // is not a text) raises the row's message.
  void SaveEnumToJson(TKvJson& aJson, int32_t aIndex, int32_t aValue, const std::string& aKey) const override;
  void LoadEnumFromJson(const TKvJson& aJson, int32_t aIndex, int32_t& aValue, const std::string& aKey) override;

  // Raises "Unknown parameter index!" unless aIndex lies in the parameter table.
  void CheckParamIndex(int32_t aIndex) const;

  // A corner point from whole kernel lengths (computed in 64 bits, so sums and differences of 32-bit values
  // do not overflow), in the single precision of outline points.
  static TZrPointF Corner(int64_t aX, int64_t aY) { return {static_cast<float>(aX), static_cast<float>(aY)}; }

 private:
  void CheckEdgeIndex(int32_t aIndex) const;
  // The band thickness of every side, in side order; 0 for an edge without band.
  std::vector<double> SideThicknesses() const;

  std::span<const TKvShapeParamDef> theParams;
  std::span<const TKvShapeEdgeDef> theEdges;
  std::vector<std::shared_ptr<IBand>> theEdgeBands;
};
