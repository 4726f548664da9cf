/*
 * Prepares the settings, geometry and scores that a guillotine cutting plan is built and judged
 * with. NormalizeConfig has to run first: the later routines take lengths as non-negative and rely
 * on sheet size plus kerf fitting 32 bits. Sums that could leave 32 bits are widened to 64 before
 * they are compared. The transposing routines mirror settings, pieces, defects and finished
 * solutions across the diagonal, so a search in one direction can serve the other and its result
 * be turned back. Apart from the per-thread record at the end, nothing here keeps state between
 * calls.
 */
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

#include "Base/uKvRect.h"
#include "uZrExceptions.h"

namespace {

// Held as 64-bit so that comparing it with a widened sum involves no narrowing.
constexpr std::int64_t cInt32Max = std::numeric_limits<std::int32_t>::max();

}  // namespace

namespace g2d {

// ---- Input -------------------------------------------------------------------------------------------------------

void NormalizeConfig(TGuillotineConfig& aConfig) {
  // The settings are changed in place as the checks proceed, so a call that throws can leave some
  // values already clamped.
  TGuillotineConfig& c = aConfig;
  c.SheetLength = NonNegative(c.SheetLength);
  c.SheetWidth = NonNegative(c.SheetWidth);
  c.Kerf = NonNegative(c.Kerf);
  // Sheet size plus kerf is the largest coordinate a cut can reach. Accepting it here is what lets
  // InnerArea add the kerf to an edging without leaving 32 bits.
  if (std::int64_t{c.SheetLength} + c.Kerf > cInt32Max || std::int64_t{c.SheetWidth} + c.Kerf > cInt32Max)
    throw ERangeError("sheet coordinate plus kerf exceeds the signed 32-bit range");
  if (c.MinParallelGap < 0) throw EArgumentException("MinCutDistance must be greater than or equal to zero");
  if (c.MinCutSize < 0) throw EArgumentException("MinCutSize must be greater than or equal to zero");
  for (std::int32_t* lValue : {&c.EdgeCutMarginLeft, &c.EdgeCutMarginTop, &c.EdgeCutMarginRight, &c.EdgeCutMarginBottom,
                               &c.EdgingLeft, &c.EdgingTop, &c.EdgingRight, &c.EdgingBottom})
    *lValue = NonNegative(*lValue);
  // These pairs are copies, so they have to be taken after the clamping above. Their order left,
  // top, right, bottom matches lNames below.
  const std::pair<std::int32_t, std::int32_t> lSides[] = {{c.EdgingLeft, c.EdgeCutMarginLeft},
                                                          {c.EdgingTop, c.EdgeCutMarginTop},
                                                          {c.EdgingRight, c.EdgeCutMarginRight},
                                                          {c.EdgingBottom, c.EdgeCutMarginBottom}};
  // A side is either trimmed by an edging strip or kept free by a margin. CutRespectsEdgeMargins
  // counts on this when it ignores the margin of a side with edging.
  for (const auto& [lEdging, lMargin] : lSides) {
    if (lEdging > 0 && lMargin > 0)
      throw EArgumentException("positive edging and EdgeCutMargin cannot be configured on the same side");
  }
  // The trim strip is itself a part that is cut out, so it must reach the minimum size: with
  // MinCutSize 15 an edging of 10 is refused, while 0 (no edging) passes.
  if (c.MinCutSize > 0) {
    const char* const lNames[] = {"left", "top", "right", "bottom"};
    for (std::size_t i = 0; i < 4; ++i) {
      if (lSides[i].first > 0 && lSides[i].first < c.MinCutSize)
        throw EArgumentException(fmt::format("{} edging is smaller than MinCutSize and cannot be cut out", lNames[i]));
    }
  }
  for (std::int32_t* lValue :
       {&c.MaxCutDepth, &c.MaxVerticalCutLength, &c.MaxHorizontalCutLength, &c.MaxReusableLength, &c.MaxReusableWidth,
        &c.MinReusableLength, &c.MinReusableWidth, &c.PreferredReusableLength, &c.PreferredReusableWidth})
    *lValue = NonNegative(*lValue);
  // Without both minimum reusable sizes no offcut can be told from waste, so the waste criterion
  // falls back to sheet area. A negative size was clamped to 0 above and counts as configured.
  if (c.BestSolutionCriterion == gbscSmallestWasteArea &&
      (c.MinReusableLength == cGuillotineNoSize || c.MinReusableWidth == cGuillotineNoSize))
    c.BestSolutionCriterion = gbscSmallestSheetArea;
  if (!c.MaterialCanHaveStructure) c.StockStructure = gsNone;
  // Tested before the flag is cleared for a zero kerf, so the combination is refused even when the
  // kerf is 0.
  if (c.AllowEdgeCuts && (c.MinParallelGap > 0 || c.MinCutSize > 0))
    throw EArgumentException("AllowEdgeCuts is incompatible with a positive MinCutDistance or MinCutSize");
  // With no kerf there is nothing that could run over the sheet edge.
  if (c.Kerf <= 0) c.AllowEdgeCuts = false;
  if (c.TimeoutMS == 0) c.TimeoutMS = 30000;
}

// The low sides move in by edging plus kerf, the high sides by the same amount from the far edge.
// For a length of 1000, edgings of 10 and a kerf of 3, Left is 13 and Right is 987.
TInnerArea InnerArea(const TGuillotineConfig& aConfig) {
  TInnerArea lArea;
  // The edging is capped at the sheet before the kerf is added, so after NormalizeConfig the
  // checked sum cannot throw. The outer minimum keeps Left on the sheet.
  lArea.Left = aConfig.EdgingLeft > 0
                   ? std::min(aConfig.SheetLength, AddKerfChecked(std::min(aConfig.EdgingLeft, aConfig.SheetLength),
                                                                  aConfig.Kerf, "left edging"))
                   : aConfig.EdgingLeft;
  lArea.Top = aConfig.EdgingTop > 0
                  ? std::min(aConfig.SheetWidth, AddKerfChecked(std::min(aConfig.EdgingTop, aConfig.SheetWidth),
                                                                aConfig.Kerf, "top edging"))
                  : aConfig.EdgingTop;
  lArea.Right =
      aConfig.EdgingRight > 0 ? aConfig.SheetLength - aConfig.EdgingRight - aConfig.Kerf : aConfig.SheetLength;
  lArea.Bottom =
      aConfig.EdgingBottom > 0 ? aConfig.SheetWidth - aConfig.EdgingBottom - aConfig.Kerf : aConfig.SheetWidth;
  // Wide edgings can cross over. For a length of 20, edgings of 10 and a kerf of 3, Left is 13 and
  // Right is 7; Right is then raised to 13, which gives an empty area instead of a negative
  // extent.
  lArea.Right = std::max(lArea.Right, lArea.Left);
  lArea.Bottom = std::max(lArea.Bottom, lArea.Top);
  return lArea;
}

std::int32_t ToGuillotineLength(std::uint32_t aValue, const std::string& aName) {
  // Compared as unsigned, before the cast, because a larger value would turn negative in a signed
  // 32-bit length.
  if (aValue > static_cast<std::uint32_t>(cInt32Max))
    throw ERangeError(fmt::format("{} value {} exceeds the Guillotine signed 32-bit length range.", aName, aValue));
  return static_cast<std::int32_t>(aValue);
}

std::int32_t AddKerfChecked(std::int32_t aCoordinate, std::int32_t aKerf, const std::string& aName) {
  if (aCoordinate < 0 || aKerf < 0)
    throw EArgumentException(fmt::format("{} coordinate and kerf must be greater than or equal to zero.", aName));
  const std::int64_t lSum = std::int64_t{aCoordinate} + aKerf;
  if (lSum > cInt32Max)
    throw ERangeError(fmt::format("{} coordinate after kerf exceeds the signed 32-bit range.", aName));
  return static_cast<std::int32_t>(lSum);
}

// ---- Geometry and arithmetic -------------------------------------------------------------------------------------

bool RectsOverlap(std::int32_t aX1, std::int32_t aY1, std::int32_t aL1, std::int32_t aW1, std::int32_t aX2,
                  std::int32_t aY2, std::int32_t aL2, std::int32_t aW2) {
  // The far edges are computed in 64 bits, since position plus extent may exceed 32 bits even when
  // both fit.
  return std::int64_t{aX1} < std::int64_t{aX2} + aL2 && std::int64_t{aX2} < std::int64_t{aX1} + aL1 &&
         std::int64_t{aY1} < std::int64_t{aY2} + aW2 && std::int64_t{aY2} < std::int64_t{aY1} + aW1;
}

std::int64_t OverlapArea(std::int32_t aX1, std::int32_t aY1, std::int32_t aL1, std::int32_t aW1, std::int32_t aX2,
                         std::int32_t aY2, std::int32_t aL2, std::int32_t aW2) {
  return KvRectOverlapArea(KvRectOf(aX1, aY1, aL1, aW1), KvRectOf(aX2, aY2, aL2, aW2));
}

// A MinCutSize of 0 switches the test off; otherwise both dimensions must reach it.
bool FitsMinCutSize(const TGuillotineConfig& aConfig, std::int32_t aA, std::int32_t aB) {
  return aConfig.MinCutSize < 1 || (aA >= aConfig.MinCutSize && aB >= aConfig.MinCutSize);
}

std::int64_t TotalDemandArea(const std::vector<TGuillotinePiece>& aPieces) {
  std::int64_t lSum = 0;
  for (const TGuillotinePiece& lPiece : aPieces) lSum += RectArea(lPiece.Length, lPiece.Width) * lPiece.Quantity;
  return lSum;
}

bool HasOrderGroups(const std::vector<TGuillotinePiece>& aPieces) {
  return std::any_of(aPieces.begin(), aPieces.end(), [](const TGuillotinePiece& aPiece) { return aPiece.Group != 0; });
}

std::int64_t PlacedArea(const TGuillotineSolution& aSolution) {
  std::int64_t lSum = 0;
  for (const TGuillotinePlacement& lPlacement : aSolution.Placements)
    lSum += RectArea(lPlacement.Length, lPlacement.Width);
  return lSum;
}

// The divisor comes first: SafeRatio(4, 1) is 0.25.
double SafeRatio(double aA, double aB) { return aA <= 0.0 ? 0.0 : aB / aA; }

// Rises steeply at first and then levels off below 12: priority 100 gives 1 + 1100 / 200 = 6.5.
// Zero and negative priorities weigh the same as none.
double PriorityFactor(std::int32_t aPriority) {
  return aPriority > 0 ? 1.0 + 11.0 * aPriority / (aPriority + 100.0) : 1.0;
}

// The factor as whole thousandths, so weighted areas add up and compare exactly as integers:
// priority 100 gives 6500, priority 0 gives 1000.
std::int64_t PriorityWeightMilli(std::int32_t aPriority) {
  return static_cast<std::int64_t>(std::nearbyint(PriorityFactor(aPriority) * 1000.0));
}

// The result is in thousandths, so an unprioritised area is already multiplied by 1000. Compare it
// only with other weighted areas, not with plain ones.
std::int64_t WeightedArea(std::int32_t aPriority, std::int64_t aArea) { return PriorityWeightMilli(aPriority) * aArea; }

double Clamp01(double aValue) { return std::clamp(aValue, 0.0, 1.0); }

bool HasEdging(const TGuillotineConfig& aConfig) {
  return aConfig.EdgingLeft > 0 || aConfig.EdgingTop > 0 || aConfig.EdgingRight > 0 || aConfig.EdgingBottom > 0;
}

// In the two fixed edging modes any edging uses up a level. In gemOptimal only a left or top
// edging does, and only when those are cut first; a right edging alone then leaves the depth
// untouched.
bool EdgingTakesCutLevel(const TGuillotineConfig& aConfig) {
  return aConfig.CountEdgingInCutDepth && HasEdging(aConfig) &&
         (aConfig.EdgeCutMode != gemOptimal ||
          (aConfig.CutLeftAndTopEdgesFirst && (aConfig.EdgingLeft > 0 || aConfig.EdgingTop > 0)));
}

std::int32_t CutLength(const TGuillotineCut& aCut) {
  return aCut.Orientation == gcoHorizontal ? std::abs(aCut.X2 - aCut.X1) : std::abs(aCut.Y2 - aCut.Y1);
}

namespace {

// Cuts are parallel to an axis, so one end is enough to give the fixed coordinate.
std::int32_t CutPosition(const TGuillotineCut& aCut) { return aCut.Orientation == gcoVertical ? aCut.X1 : aCut.Y1; }

// Returns the ends in ascending order, so a cut drawn backwards compares equal to one drawn
// forwards. std::minmax yields references into aCut; the by-value return type copies them out.
std::pair<std::int32_t, std::int32_t> CutSpan(const TGuillotineCut& aCut) {
  return aCut.Orientation == gcoVertical ? std::minmax(aCut.Y1, aCut.Y2) : std::minmax(aCut.X1, aCut.X2);
}

}  // namespace

// Compares geometry only; depth and the edge-cut flag play no part.
bool SameCutLine(const TGuillotineCut& aA, const TGuillotineCut& aB) {
  return aA.Orientation == aB.Orientation && CutPosition(aA) == CutPosition(aB) && CutSpan(aA) == CutSpan(aB);
}

// Classifies by the distance between the cut lines. With a kerf of 4 and a minimum gap of 10, cuts
// at 100 and 102 are inside the kerf, 100 and 104 are fine with gap 0, 100 and 110 leave a gap of
// 6 and are too close, and 100 and 114 leave 10 and pass.
TParallelCutGap CheckParallelCutGap(const TGuillotineCut& aA, const TGuillotineCut& aB, std::int32_t aKerf,
                                    std::int64_t& aGap, bool aAllowKerfOverlap, std::int32_t aMinGap) {
  if (aKerf < 0 || aMinGap < 0)
    throw EArgumentException("Kerf and MinCutDistance must be greater than or equal to zero.");
  // Set before the early returns so the caller gets 0 from them. A positive gap is reported even
  // when the result is pcgNone.
  aGap = 0;
  if (aA.Orientation != aB.Orientation) return pcgNone;
  const auto [lFromA, lToA] = CutSpan(aA);
  const auto [lFromB, lToB] = CutSpan(aB);
  // Cuts conflict only where they run side by side; spans that merely meet end to end do not
  // count.
  if (std::min(lToA, lToB) <= std::max(lFromA, lFromB)) return pcgNone;
  const std::int64_t lDistance = std::abs(std::int64_t{CutPosition(aA)} - CutPosition(aB));
  // On one line the spans overlap here, so anything but the identical segment would be cut partly
  // twice.
  if (lDistance == 0) return SameCutLine(aA, aB) ? pcgNone : pcgCollinear;
  if (lDistance < aKerf) return aAllowKerfOverlap ? pcgNone : pcgInsideKerf;
  // Exactly one kerf apart the two saw tracks touch and no strip is left between them, so the
  // minimum gap does not apply.
  if (lDistance == aKerf) return pcgNone;
  aGap = lDistance - aKerf;
  return aMinGap > 0 && aGap < aMinGap ? pcgBelowMinGap : pcgNone;
}

bool CutRespectsEdgeMargins(const TGuillotineConfig& aConfig, bool aHorizontal, std::int32_t aPosition,
                            std::int32_t aSpanStart, std::int32_t aSpanEnd) {
  const std::int64_t lExtent = aHorizontal ? aConfig.SheetWidth : aConfig.SheetLength;
  // The kerf extends from the position towards the high edge. With an extent of 1000 and a kerf of
  // 4, position 996 is accepted and 997 refused, unless edge cuts are allowed.
  if (!aConfig.AllowEdgeCuts && aConfig.Kerf > 0 && std::int64_t{aPosition} + aConfig.Kerf > lExtent) return false;
  if (aSpanStart >= aSpanEnd) return false;
  const std::int32_t lLowEdging = aHorizontal ? aConfig.EdgingTop : aConfig.EdgingLeft;
  const std::int32_t lLowMargin = aHorizontal ? aConfig.EdgeCutMarginTop : aConfig.EdgeCutMarginLeft;
  const std::int32_t lHighEdging = aHorizontal ? aConfig.EdgingBottom : aConfig.EdgingRight;
  const std::int32_t lHighMargin = aHorizontal ? aConfig.EdgeCutMarginBottom : aConfig.EdgeCutMarginRight;
  // A side with edging needs only MinCutSize; otherwise the larger of that and the side's margin
  // counts.
  const std::int32_t lLowMin = lLowEdging > 0 ? aConfig.MinCutSize : std::max(aConfig.MinCutSize, lLowMargin);
  const std::int32_t lHighMin = lHighEdging > 0 ? aConfig.MinCutSize : std::max(aConfig.MinCutSize, lHighMargin);
  // Position 0 passes because no strip is left in front of the cut.
  if (aPosition > 0 && aPosition < lLowMin) return false;
  // What remains behind the kerf must be nothing or large enough. With an extent of 1000, position
  // 990 and a kerf of 4 the rest is 6, which a margin of 10 refuses.
  const std::int64_t lRest = lExtent - aPosition - aConfig.Kerf;
  return !(lRest > 0 && lRest < lHighMin);
}

// ---- Grain -------------------------------------------------------------------------------------------------------

TGuillotineStructure SwapStructure(TGuillotineStructure aStructure) {
  switch (aStructure) {
    case gsByLength: return gsByWidth;
    case gsByWidth: return gsByLength;
    default: return gsNone;
  }
}

// Swaps the two directional bits and keeps the gsNone bit: the set of gsNone and gsByLength
// (binary 011) becomes gsNone and gsByWidth (101).
TGuillotineStructures RotateStructures(TGuillotineStructures aStructures) {
  TGuillotineStructures lResult = aStructures & GuillotineStructureBit(gsNone);
  if (aStructures & GuillotineStructureBit(gsByLength)) lResult |= GuillotineStructureBit(gsByWidth);
  if (aStructures & GuillotineStructureBit(gsByWidth)) lResult |= GuillotineStructureBit(gsByLength);
  return lResult;
}

// aTransposed is meant for settings in their original orientation. On a result of TransposeConfig,
// whose grain is already swapped, it would swap the grain back.
TGuillotineStructure EffectiveStockStructure(const TGuillotineConfig& aConfig, bool aTransposed) {
  return aTransposed ? SwapStructure(aConfig.StockStructure) : aConfig.StockStructure;
}

// The piece must list the sheet's grain explicitly, gsNone included. Once the material can have a
// structure, a piece with an empty set fits no sheet.
bool StructureAllowed(const TGuillotineConfig& aConfig, TGuillotineStructures aPieceStructures, bool aTransposed) {
  if (!aConfig.MaterialCanHaveStructure) return true;
  return (aPieceStructures & GuillotineStructureBit(EffectiveStockStructure(aConfig, aTransposed))) != 0;
}

// ---- Work pieces and small lists ---------------------------------------------------------------------------------

TWorkPiece MakeWorkPiece(const TGuillotinePiece& aPiece, std::int32_t aInputIndex) {
  TWorkPiece lWork;
  lWork.PieceId = aPiece.Id;
  lWork.Length = aPiece.Length;
  lWork.Width = aPiece.Width;
  lWork.Priority = aPiece.Priority;
  lWork.CanRotate = aPiece.CanRotate;
  lWork.Structures = aPiece.Structures;
  lWork.Group = aPiece.Group;
  lWork.Order = aPiece.Order;
  lWork.InputIndex = aInputIndex;
  // A single piece is listed as its own only child at offset 0, 0, so code that walks Children
  // handles it like a packed group. The values are positional and must follow the member order of
  // TWorkChild.
  lWork.Children.push_back(
      {aPiece.Id, aPiece.Group, aPiece.Order, 0, 0, aPiece.Length, aPiece.Width, false, aPiece.Priority});
  return lWork;
}

// Keeps the order of first insertion and returns false for a duplicate. The search is linear, so
// it suits short lists.
bool AddUniqueInt(std::vector<std::int32_t>& aList, std::int32_t aValue) {
  if (std::find(aList.begin(), aList.end(), aValue) != aList.end()) return false;
  aList.push_back(aValue);
  return true;
}

void SortUniqueInts(std::vector<std::int32_t>& aList) {
  // std::unique removes only neighbouring duplicates, hence the sort first.
  std::sort(aList.begin(), aList.end());
  aList.erase(std::unique(aList.begin(), aList.end()), aList.end());
}

// ---- Scoring -----------------------------------------------------------------------------------------------------

namespace {

// Falls from 1 at 0 towards 0: an argument of 1 gives about 0.54. From 45 on the value is
// negligible and taken as 0.
double SmallValueQuality(double aX) { return aX >= 45.0 ? 0.0 : 2.0 / (std::exp(aX) + 1.0); }

}  // namespace

double WasteSizeQuality(std::int32_t aValue, std::int32_t aMinimum, std::int32_t aPreferred, std::int32_t aScale) {
  const double x = aValue / 100.0;
  const double mn = aMinimum / 100.0;
  const double pf = aPreferred / 100.0;
  // At least 1, because the scale is used as a divisor.
  const double s = std::max(aScale, 1) / 100.0;
  double lQuality = 0.0;
  // With no reusable size configured an offcut cannot be reused, so the smaller it is the better
  // it scores.
  if (aMinimum == cGuillotineNoSize) {
    lQuality = SmallValueQuality(x);
  } else if (x >= pf) {
    // The preferred band runs from 0.65 at the preferred size towards 1. With preferred 500, scale
    // 1000 and value 600 the exponent is -1 and the quality about 0.81. A preferred size of 0 uses
    // a straight line instead.
    lQuality = pf > 0.0 ? (1.0 / (std::exp((pf - x) * 10.0 / s) + 1.0) - 0.5) * 0.7 + 0.65
                        : std::min(x / s, 1.0) * 0.35 + 0.65;
  } else if (mn <= x) {
    // Between minimum and preferred the quality climbs from 0.3 to 0.65. The fifth power keeps it
    // low until close to the preferred size: halfway it is only about 0.31.
    lQuality = pf > mn ? std::pow((x - mn) / (pf - mn), 5.0) * 0.35 + 0.3 : std::min(x / s, 1.0) * 0.35 + 0.3;
  } else if (mn > 0.0) {
    // From 0 up to the minimum this stays below 0.0004, so an offcut just short of the minimum
    // scores almost nothing while one that reaches it starts at 0.3.
    lQuality = std::abs(std::pow(x / mn - 0.5, 20.0) * 400.0) * (x >= mn / 2.0 ? 0.3 : 1.0);
  } else {
    lQuality = SmallValueQuality(x);
  }
  return Clamp01(lQuality);
}

namespace {

struct TBox64 {
  std::int64_t X = 0;
  std::int64_t Y = 0;
  std::int64_t Right = 0;
  std::int64_t Bottom = 0;
};

// Squared distance between the nearest points, 0 when the boxes touch or overlap. Gaps of 3 and 4
// along the axes give 25; staying squared avoids a root.
std::int64_t RectGapSq(const TBox64& aA, const TBox64& aB) {
  const std::int64_t lDx = std::max({std::int64_t{0}, aB.X - aA.Right, aA.X - aB.Right});
  const std::int64_t lDy = std::max({std::int64_t{0}, aB.Y - aA.Bottom, aA.Y - aB.Bottom});
  return lDx * lDx + lDy * lDy;
}

// Finds the representative of a cluster, then points each entry on the way straight at it to
// shorten later lookups. It ends only because a root is its own parent, which the caller sets up
// with std::iota.
std::size_t FindRoot(std::vector<std::size_t>& aParent, std::size_t aItem) {
  std::size_t lRoot = aItem;
  while (aParent[lRoot] != lRoot) lRoot = aParent[lRoot];
  while (aParent[aItem] != lRoot) aItem = std::exchange(aParent[aItem], lRoot);
  return lRoot;
}

}  // namespace

// Clips the defects to the rectangle, joins near ones into clusters and sums the clusters'
// bounding boxes. Two 10 x 10 defects with a gap of 10 between them form one 30 x 10 box, area
// 300, when the threshold is at least 10; otherwise they count as two boxes, area 200.
std::int64_t DefectClusterOverhead(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                                   const TGuillotineWaste& aRect, std::int32_t& aClusters) {
  std::vector<TBox64> lClips;
  const std::int64_t lRight = std::int64_t{aRect.X} + aRect.Length;
  const std::int64_t lBottom = std::int64_t{aRect.Y} + aRect.Width;
  for (const TGuillotineDefect& lDefect : aDefects) {
    TBox64 lClip{std::max<std::int64_t>(lDefect.X, aRect.X), std::max<std::int64_t>(lDefect.Y, aRect.Y),
                 std::min(std::int64_t{lDefect.X} + lDefect.Length, lRight),
                 std::min(std::int64_t{lDefect.Y} + lDefect.Width, lBottom)};
    // Defects outside the rectangle or only touching it give an empty clip and are dropped.
    if (lClip.X < lClip.Right && lClip.Y < lClip.Bottom) lClips.push_back(lClip);
  }
  // If either limit is 0 the threshold is 0 and only clips that touch or overlap join.
  const std::int64_t lThreshold =
      std::max<std::int64_t>(0, std::min(aConfig.MaxVerticalCutLength, aConfig.MaxHorizontalCutLength));
  std::vector<std::size_t> lParent(lClips.size());
  std::iota(lParent.begin(), lParent.end(), std::size_t{0});
  for (std::size_t i = 0; i < lClips.size(); ++i) {
    for (std::size_t j = i + 1; j < lClips.size(); ++j) {
      // Joining is transitive: when A is near B and B near C, all three share a cluster however
      // far A is from C.
      if (RectGapSq(lClips[i], lClips[j]) <= lThreshold * lThreshold)
        lParent[FindRoot(lParent, j)] = FindRoot(lParent, i);
    }
  }
  // lRoots and lBoxes run in parallel: the box at an index belongs to the root at that index.
  std::vector<TBox64> lBoxes;
  std::vector<std::size_t> lRoots;
  for (std::size_t i = 0; i < lClips.size(); ++i) {
    const std::size_t lRoot = FindRoot(lParent, i);
    const auto lAt = std::find(lRoots.begin(), lRoots.end(), lRoot);
    if (lAt == lRoots.end()) {
      lRoots.push_back(lRoot);
      lBoxes.push_back(lClips[i]);
      continue;
    }
    TBox64& lBox = lBoxes[static_cast<std::size_t>(lAt - lRoots.begin())];
    lBox = {std::min(lBox.X, lClips[i].X), std::min(lBox.Y, lClips[i].Y), std::max(lBox.Right, lClips[i].Right),
            std::max(lBox.Bottom, lClips[i].Bottom)};
  }
  aClusters = static_cast<std::int32_t>(lBoxes.size());
  std::int64_t lArea = 0;
  // Boxes of different clusters may overlap; the shared area is then counted for each of them.
  for (const TBox64& lBox : lBoxes) lArea += (lBox.Right - lBox.X) * (lBox.Bottom - lBox.Y);
  return lArea;
}

// ---- The transposed sheet ----------------------------------------------------------------------------------------

TGuillotineConfig TransposeConfig(const TGuillotineConfig& aConfig) {
  // Applying this twice restores the settings. The reusable sizes stay as they are because they
  // mean the longer and shorter side, not an axis.
  TGuillotineConfig c = aConfig;
  std::swap(c.SheetLength, c.SheetWidth);
  std::swap(c.EdgingLeft, c.EdgingTop);
  std::swap(c.EdgingRight, c.EdgingBottom);
  std::swap(c.EdgeCutMarginLeft, c.EdgeCutMarginTop);
  std::swap(c.EdgeCutMarginRight, c.EdgeCutMarginBottom);
  // A vertical cut becomes a horizontal one, so each limit has to follow its cuts.
  std::swap(c.MaxHorizontalCutLength, c.MaxVerticalCutLength);
  c.StockStructure = SwapStructure(c.StockStructure);
  if (c.FirstCutDirection == gfdHorizontal)
    c.FirstCutDirection = gfdVertical;
  else if (c.FirstCutDirection == gfdVertical)
    c.FirstCutDirection = gfdHorizontal;
  if (c.EdgeCutMode == gemAlongLengthFirst)
    c.EdgeCutMode = gemAlongWidthFirst;
  else if (c.EdgeCutMode == gemAlongWidthFirst)
    c.EdgeCutMode = gemAlongLengthFirst;
  return c;
}

// The accepted grains turn with the sides, so StructureAllowed gives the same answer against the
// transposed settings as before.
void AddTransposedPiece(std::vector<TGuillotinePiece>& aPieces, const TGuillotinePiece& aPiece) {
  TGuillotinePiece lPiece = aPiece;
  std::swap(lPiece.Length, lPiece.Width);
  lPiece.Structures = RotateStructures(lPiece.Structures);
  aPieces.push_back(std::move(lPiece));
}

TGuillotineDefect TransposeDefect(const TGuillotineDefect& aDefect) {
  return {aDefect.Y, aDefect.X, aDefect.Width, aDefect.Length};
}

// Rotated is kept: AddTransposedPiece swaps the piece's own sides too, so the flag still relates
// placement and piece correctly.
TGuillotinePlacement TransposePlacement(const TGuillotinePlacement& aPlacement) {
  TGuillotinePlacement lPlacement = aPlacement;
  std::swap(lPlacement.X, lPlacement.Y);
  std::swap(lPlacement.Length, lPlacement.Width);
  return lPlacement;
}

TGuillotineWaste TransposeWaste(const TGuillotineWaste& aWaste) {
  return {aWaste.Y, aWaste.X, aWaste.Width, aWaste.Length, aWaste.WasteClass, aWaste.HasDefect};
}

// Start and end keep their roles and only their coordinates swap. Depth and the edge-cut flag do
// not depend on the axes.
TGuillotineCut TransposeCut(const TGuillotineCut& aCut) {
  return {aCut.Orientation == gcoVertical ? gcoHorizontal : gcoVertical,
          aCut.Y1,
          aCut.X1,
          aCut.Y2,
          aCut.X2,
          aCut.Depth,
          aCut.IsEdgeCut};
}

// Works in place and keeps the order of each list, so the cuts remain in cutting order. Scores,
// metrics and the cut signature are not touched.
void TransposeSolution(TGuillotineSolution& aSolution) {
  for (TGuillotinePlacement& lPlacement : aSolution.Placements) lPlacement = TransposePlacement(lPlacement);
  for (TGuillotineCut& lCut : aSolution.Cuts) lCut = TransposeCut(lCut);
  for (TGuillotineWaste& lWaste : aSolution.Waste) lWaste = TransposeWaste(lWaste);
  for (TGuillotineWaste& lWaste : aSolution.ReusableWaste) lWaste = TransposeWaste(lWaste);
}

bool AnyDefectOverlaps(const std::vector<TGuillotineDefect>& aDefects, std::int32_t aX, std::int32_t aY,
                       std::int32_t aLength, std::int32_t aWidth) {
  return std::any_of(aDefects.begin(), aDefects.end(), [&](const TGuillotineDefect& aDefect) {
    return RectsOverlap(aX, aY, aLength, aWidth, aDefect.X, aDefect.Y, aDefect.Length, aDefect.Width);
  });
}

// Defects are summed one by one, so an area covered by two of them counts twice.
std::int64_t DefectOverlapSum(const std::vector<TGuillotineDefect>& aDefects, std::int32_t aX, std::int32_t aY,
                              std::int32_t aLength, std::int32_t aWidth) {
  std::int64_t lSum = 0;
  for (const TGuillotineDefect& lDefect : aDefects)
    lSum += OverlapArea(aX, aY, aLength, aWidth, lDefect.X, lDefect.Y, lDefect.Length, lDefect.Width);
  return lSum;
}

// ---- Per-thread state --------------------------------------------------------------------------------------------

TGuillotineThreadState& ThreadState() {
  // Created on a thread's first call and kept until that thread ends. The reference belongs to the
  // calling thread, so a worker has to fetch its own.
  thread_local TGuillotineThreadState tState;
  return tState;
}

// Returns a reference to one of the two lists without copying, so the chosen list must outlive its
// use. TScopedMetricsPieceList registers the list and takes it back.
const std::vector<TGuillotinePiece>& MetricsPieceList(const std::vector<TGuillotinePiece>& aPieces) {
  const std::vector<TGuillotinePiece>* lRegistered = ThreadState().MetricsPieces;
  return lRegistered ? *lRegistered : aPieces;
}

}  // namespace g2d
