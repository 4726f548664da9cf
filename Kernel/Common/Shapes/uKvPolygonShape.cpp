/*
 * Turns a concrete shape's corner points into SVG path text and serves the table lookups that such
 * shapes share. The net path moves every side by surplus minus margin; the gross path adds the
 * band thickness of each side, taken from the band slots in the order GetEdgeOrder gives. Outward
 * moves go through TKvPolygon, inward ones through InflatePath, and the sign of the offset picks
 * the route. Parameter and edge data come from the two tables handed to the constructor, whose row
 * numbers are the indices used throughout.
 */
#include "Shapes/uKvPolygonShape.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "Interfaces/Objects/uIBand.h"
#include "Shapes/uKvPathDataHelper.h"
#include "Shapes/uKvPolygon.h"
#include "uZrExceptions.h"

namespace {

// Shrinking goes through the clipping library at this many integer steps per kernel length.
constexpr double theInflateScale = 100.0;
// Side thicknesses closer than this count as one uniform thickness.
constexpr double theUniformTolerance = 1e-6;
// A uniform offset at most this large leaves the polygon as it is.
constexpr double theZeroOffset = 1e-16;

// Corners are rounded to 0.1 on this route, while InflatedText works in steps of 0.01.
std::string GrownText(const TZrPolygonF& aPoints, double aOffset) {
  TZrPolygonF lGrown;
  TKvPolygon::GrowPolygon(aPoints, aOffset, lGrown);
  return TKvPolygon::BuildSvgPath(lGrown);
}

// The polygon shrunk (or grown) by aDelta through the path-data object, in that object's text form.
std::string InflatedText(const TZrPolygonF& aPoints, double aDelta) {
  TZrPathData lPathData;
  if (!aPoints.empty()) {
    lPathData.MoveTo(aPoints.front());
    for (std::size_t lIndex = 1; lIndex < aPoints.size(); ++lIndex) lPathData.LineTo(aPoints[lIndex]);
    lPathData.ClosePath();
  }
  // An empty polygon arrives as a path without contours, which InflatePath leaves unchanged.
  InflatePath(lPathData, theInflateScale, static_cast<float>(aDelta));
  return lPathData.GetData();
}

// The outline of aPoints moved by one distance on every side.
std::string UniformText(const TZrPolygonF& aPoints, double aOffset) {
  // Covers offsets that cancel out, such as a margin of 2 against bands of 2 all round; the
  // corners are then written without the rounding of the growing step.
  if (std::fabs(aOffset) <= theZeroOffset) return TKvPolygon::BuildSvgPath(aPoints);
  if (aOffset > 0.0) return GrownText(aPoints, aOffset);
  return InflatedText(aPoints, aOffset);
}

[[noreturn]] void RaiseUnknownParamIndex() { throw EArgumentOutOfRangeException("Unknown parameter index!"); }

}  // namespace

// The spans only refer to the tables. Each edge row gets one band slot, empty at first, and the
// number of slots does not change afterwards.
TKvPolygonShape::TKvPolygonShape(std::span<const TKvShapeParamDef> aParams, std::span<const TKvShapeEdgeDef> aEdges)
    : theParams(aParams), theEdges(aEdges), theEdgeBands(aEdges.size()) {}

std::string TKvPolygonShape::GetNetPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) {
  // Both values are widened before subtracting, so extreme 32-bit inputs cannot overflow. Whole
  // numbers of this size are exact in double, which makes the comparison with 0.0 reliable.
  const double lDelta = static_cast<double>(aSurplus) - static_cast<double>(aMargin);
  const TZrPolygonF lPoints = GetPoints(aLength, aWidth);
  if (lDelta == 0.0) return TKvPolygon::BuildSvgPath(lPoints);
  if (lDelta > 0.0) return GrownText(lPoints, lDelta);
  return InflatedText(lPoints, lDelta);
}

std::string TKvPolygonShape::GetGrossPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) {
  const double lDelta = static_cast<double>(aSurplus) - static_cast<double>(aMargin);
  const TZrPolygonF lPoints = GetPoints(aLength, aWidth);
  std::vector<double> lThicknesses = SideThicknesses();
  // GetEdgeOrder must list at least one side, because an empty list has no minimum to dereference.
  const auto [lMin, lMax] = std::minmax_element(lThicknesses.begin(), lThicknesses.end());
  const double lThinnest = *lMin;
  // A shape without bands ends here with thickness 0 and so gets the same outline as its net path.
  if (*lMax - lThinnest <= theUniformTolerance) return UniformText(lPoints, lDelta + lThinnest);

  // Growing side by side is meant for offsets of zero or more, and the thinnest side decides
  // whether all of them qualify. A delta of -2 with thicknesses 2 and 5 gives offsets 0 and 3;
  // with 1 and 5 the thinnest would be -1, so the shrinking has to be a separate step.
  if (lDelta + lThinnest >= 0.0) {
    for (double& lThickness : lThicknesses) lThickness += lDelta;
    TZrPolygonF lGrown;
    TKvPolygon::GrowPolygon(lPoints, lThicknesses, lGrown);
    return TKvPolygon::BuildSvgPath(lGrown);
  }
  // The bands first, then the shrinking that the thinnest band does not make up for.
  TZrPolygonF lBanded;
  // Here the thicknesses are still without the delta, which InflatedText applies afterwards to all
  // sides at once.
  TKvPolygon::GrowPolygon(lPoints, lThicknesses, lBanded);
  return InflatedText(lBanded, lDelta);
}

std::vector<double> TKvPolygonShape::SideThicknesses() const {
  const std::vector<int32_t> lOrder = GetEdgeOrder();
  std::vector<double> lThicknesses;
  lThicknesses.reserve(lOrder.size());
  for (int32_t lEdge : lOrder) {
    // The slot is chosen by edge number, not by side number: an order starting with 1 puts the
    // band of edge 1 first. An edge number without a slot raises std::out_of_range.
    const std::shared_ptr<IBand>& lBand = theEdgeBands.at(static_cast<std::size_t>(lEdge));
    lThicknesses.push_back(lBand ? static_cast<double>(lBand->GetThickness()) : 0.0);
  }
  return lThicknesses;
}

void TKvPolygonShape::GetEdgeInfo(int32_t aIndex, std::string& aName, std::string& aCaption, bool& aEnabled) const {
  CheckEdgeIndex(aIndex);
  const TKvShapeEdgeDef& lEdge = theEdges[static_cast<std::size_t>(aIndex)];
  aName = lEdge.Name;
  aCaption = lEdge.Caption;
  aEnabled = true;
}

void TKvPolygonShape::GetParamInfo(int32_t aIndex, std::string& aName, std::string& aCaption, TShapeParamKind& aKind,
                                   bool& aEnabled) const {
  CheckParamIndex(aIndex);
  const TKvShapeParamDef& lParam = theParams[static_cast<std::size_t>(aIndex)];
  aName = lParam.Name;
  aCaption = lParam.Caption;
  aKind = lParam.Kind;
  aEnabled = true;
}

// The comparison is exact, including case, and the first match wins. An unknown name gives -1,
// which CheckEdgeIndex refuses.
int32_t TKvPolygonShape::IndexOfEdge(const std::string& aName) const {
  for (std::size_t lIndex = 0; lIndex < theEdges.size(); ++lIndex)
    if (theEdges[lIndex].Name == aName) return static_cast<int32_t>(lIndex);
  return -1;
}

int32_t TKvPolygonShape::IndexOfParam(const std::string& aName) const {
  for (std::size_t lIndex = 0; lIndex < theParams.size(); ++lIndex)
    if (theParams[lIndex].Name == aName) return static_cast<int32_t>(lIndex);
  return -1;
}

std::shared_ptr<IBand> TKvPolygonShape::GetEdgeBand(int32_t aIndex) const {
  CheckEdgeIndex(aIndex);
  return theEdgeBands[static_cast<std::size_t>(aIndex)];
}

// A null pointer removes the band, as SideThicknesses reads an empty slot as 0. The band is shared
// and its thickness is read anew for each gross path, so a later change to the band shows in the
// next outline.
void TKvPolygonShape::SetEdgeBand(int32_t aIndex, const std::shared_ptr<IBand>& aBand) {
  CheckEdgeIndex(aIndex);
  theEdgeBands[static_cast<std::size_t>(aIndex)] = aBand;
}

void TKvPolygonShape::CheckEdgeIndex(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= GetEdgeCount())
    throw EArgumentOutOfRangeException(fmt::format("Edge index out of bounds ({})", aIndex));
}

void TKvPolygonShape::CheckParamIndex(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= GetParamCount()) RaiseUnknownParamIndex();
}

void TKvPolygonShape::SaveEnumToJson(TKvJson& aJson, int32_t aIndex, int32_t aValue, const std::string& aKey) const {
  CheckParamIndex(aIndex);
  const TKvShapeParamDef& lParam = theParams[static_cast<std::size_t>(aIndex)];
  // A valid index of another kind raises the same error as an index outside the table.
  if (lParam.Kind != spkEnum) RaiseUnknownParamIndex();
  // The setters keep the value inside the name table.
  ZrAssert(aValue >= 0 && static_cast<std::size_t>(aValue) < lParam.EnumNames.size(), "Kernel/Common/uKvPolygonShape");
  aJson[aKey] = std::string(lParam.EnumNames[static_cast<std::size_t>(aValue)]);
}

void TKvPolygonShape::LoadEnumFromJson(const TKvJson& aJson, int32_t aIndex, int32_t& aValue, const std::string& aKey) {
  CheckParamIndex(aIndex);
  const TKvShapeParamDef& lParam = theParams[static_cast<std::size_t>(aIndex)];
  if (lParam.Kind != spkEnum) RaiseUnknownParamIndex();
  // Only an absent key selects the default 0; a key that holds null is not a string and raises
  // EConvertError.
  const auto lMember = aJson.find(aKey);
  if (lMember == aJson.end()) {
    aValue = 0;
    return;
  }
  if (!lMember->is_string()) throw EConvertError(fmt::format("{}: expected TJSONString.", aKey));
  const std::string& lName = lMember->get_ref<const std::string&>();
  const auto lFound = std::find(lParam.EnumNames.begin(), lParam.EnumNames.end(), lName);
  if (lFound == lParam.EnumNames.end()) throw EConvertError(std::string(lParam.UnknownEnumMessage));
  // The value is the position in the name table, so the third name loads as 2 and SaveEnumToJson
  // writes it back by the same position. Reordering EnumNames changes the number behind each name.
  // When an error is raised, aValue keeps what it held before.
  aValue = static_cast<int32_t>(lFound - lParam.EnumNames.begin());
}
