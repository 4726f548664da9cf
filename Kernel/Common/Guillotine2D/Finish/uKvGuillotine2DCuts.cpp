/*
 * Turns the placements of a stock sheet into a finished cutting plan. Placements enter through
 * checks that throw away stale cuts and waste. BuildWasteAndCuts then lets TCutBuilder emit the
 * edging cuts and divide the rest recursively into segments, with a column or row scheme as
 * fallback. The finished cut list is replayed on the whole sheet to find the leftover rectangles,
 * so a cut must come after the one that made its segment. The order groups are checked and the
 * metrics computed last; ApplyScore is a separate step that needs those metrics. The steps share
 * one TGuillotineSolution, whose ConstructionFailed flag stops the steps that follow.
 */
#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numeric>

#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "uZrExceptions.h"

namespace {

constexpr std::int64_t cInt32Max = std::numeric_limits<std::int32_t>::max();

}  // namespace

namespace g2d {

// ---- Criteria and score ------------------------------------------------------------------------------------------

TGuillotineScoreCriteria DefaultCriteria(TGuillotineBestSolutionCriterion aCriterion) {
  // The weights are positional, so they depend on the member order of TGuillotineScoreCriteria; a
  // change there must be carried into each row here.
  switch (aCriterion) {
    // DefaultScore does not ask for this row: for gbscCustom it takes the weights from the
    // configuration instead.
    case gbscCustom: return {};
    case gbscSmallestSheetArea: return {0.0, 0.0, 2.0, 0.5, 1.0, 0.3, 0.04, 0.15};
    case gbscSmallestWasteArea: return {0.5, 0.5, 2.0, 0.5, 0.05, 0.05, 0.01, 0.25};
    case gbscProductionTime: return {0.0, 0.0, 0.6, 0.5, 0.15, 0.5, 2.0, 0.1};
    case gbscMaximizeReuse: return {1.0, 0.5, 2.0, 1.0, 0.05, 0.15, 0.01, 0.25};
    case gbscNoReuse: return {1.0, 0.0, 2.0, 1.0, 0.1, 0.3, 0.01, 0.0};
    // Shares its row with default, so a criterion value without its own case is scored like
    // gbscOptimal.
    case gbscOptimal:
    default: return {0.0, 0.0, 2.0, 0.8, 0.8, 0.15, 0.09, 0.15};
  }
}

// Each term is a share clamped to 0..1 times its weight, and Note is their sum. For example,
// 200000 wasted on a sheet of 1000000 gives a waste share of 0.2, so WasteTerm is 0.8 times
// WasteWeight. Score is the same number as Note here, while a custom scorer may set them apart.
void DefaultScore(const TGuillotineConfig& aConfig, const TGuillotineScoreMetrics& aMetrics,
                  TGuillotineScoreBreakdown& aBreakdown) {
  const TGuillotineScoreCriteria lWeights = aConfig.BestSolutionCriterion == gbscCustom
                                                ? aConfig.CustomCriteria
                                                : DefaultCriteria(aConfig.BestSolutionCriterion);
  const double lPlaced = SafeRatio(aMetrics.TotalWeightedPieceField, aMetrics.PlacedWeightedPieceField);
  const double lUnplaced = SafeRatio(aMetrics.TotalWeightedPieceField, aMetrics.UnplacedWeightedPieceField);
  aBreakdown = {};
  std::int64_t lWaste = aMetrics.WastedField;
  // Without reuse a kept rest is worth nothing, so it counts as waste. With 100 wasted and 300
  // recycled on a sheet of 1000 the waste share is 0.4 instead of 0.1.
  if (aConfig.BestSolutionCriterion == gbscNoReuse) lWaste += aMetrics.RecycledField;
  // A sheet without area gives a share of 0 instead of a division by zero.
  const auto lOfSheet = [&](double aArea) {
    return aMetrics.SheetField > 0 ? aArea / static_cast<double>(aMetrics.SheetField) : 0.0;
  };
  aBreakdown.WasteTerm = (1.0 - Clamp01(lOfSheet(static_cast<double>(lWaste)))) * lWeights.WasteWeight;
  aBreakdown.RecycledTerm = Clamp01(lOfSheet(aMetrics.EffectiveRecycledField)) * lWeights.RecycledWeight;
  aBreakdown.UsedFieldTerm = Clamp01(lPlaced) * lWeights.UsedFieldWeight;
  aBreakdown.NotUsedTerm = (1.0 - Clamp01(lUnplaced)) * lWeights.NotUsedWeight;
  aBreakdown.FieldTerm = Clamp01(lOfSheet(static_cast<double>(aMetrics.UsedField))) * lWeights.FieldWeight;
  aBreakdown.LayoutQualityTerm = Clamp01(aMetrics.LayoutQuality) * lWeights.LayoutQualityWeight;
  aBreakdown.LayoutScoreTerm = Clamp01(aMetrics.LayoutScore) * lWeights.LayoutScoreWeight;
  aBreakdown.WasteQualityTerm = Clamp01(aMetrics.WasteQuality) * lWeights.WasteQualityWeight;
  // ComputeMetrics sets the bonus to 15 or 0, so this term is either 0.1 or nothing. Its weight is
  // fixed and does not depend on the criterion.
  aBreakdown.PriorityTerm = Clamp01(aMetrics.AllUsedPriorityBonus / 15.0) * 0.1;
  aBreakdown.Note = aBreakdown.WasteTerm + aBreakdown.RecycledTerm + aBreakdown.UsedFieldTerm + aBreakdown.NotUsedTerm +
                    aBreakdown.FieldTerm + aBreakdown.LayoutQualityTerm + aBreakdown.LayoutScoreTerm +
                    aBreakdown.WasteQualityTerm + aBreakdown.PriorityTerm;
  aBreakdown.Score = aBreakdown.Note;
}

// ---- Plan checks -------------------------------------------------------------------------------------------------

namespace {

// Returns false so that a check can refuse and leave in one statement. It replaces the message and
// touches nothing else of the solution.
bool Refuse(TGuillotineSolution& aSolution, const char* aMessage) {
  aSolution.MessageText = aMessage;
  return false;
}

// Two placements whose facing edges lie closer than one kerf but do not touch cannot both be cut.
bool KerfSpacingConflict(std::int32_t aKerf, const TGuillotinePlacement& aA, const TGuillotinePlacement& aB) {
  // A cut without width needs no room between the pieces, so no distance is too small.
  if (aKerf <= 0) return false;
  // With a kerf of 4 a gap of 3 is a conflict, while 0 (touching) and 4 (room for exactly one cut)
  // are not. A negative gap means the edges do not face each other in this order.
  const auto lGapInside = [&](std::int64_t aLowEnd, std::int64_t aHighStart) {
    const std::int64_t lGap = aHighStart - aLowEnd;
    return lGap > 0 && lGap < aKerf;
  };
  const std::int64_t lRightA = std::int64_t{aA.X} + aA.Length;
  const std::int64_t lRightB = std::int64_t{aB.X} + aB.Length;
  const std::int64_t lBottomA = std::int64_t{aA.Y} + aA.Width;
  const std::int64_t lBottomB = std::int64_t{aB.Y} + aB.Width;
  // A gap counts when the two pieces also share a stretch along the other axis. Pieces that lie
  // diagonally to each other have no facing edges and pass.
  if (aA.Y < lBottomB && aB.Y < lBottomA && (lGapInside(lRightA, aB.X) || lGapInside(lRightB, aA.X))) return true;
  return aA.X < lRightB && aB.X < lRightA && (lGapInside(lBottomA, aB.Y) || lGapInside(lBottomB, aA.Y));
}

}  // namespace

// Compares ids without regard to case, byte by byte. The cast to unsigned char is needed because
// std::tolower is undefined for negative char values.
bool SameId(const std::string& aA, const std::string& aB) {
  return aA.size() == aB.size() && std::equal(aA.begin(), aA.end(), aB.begin(), [](char aX, char aY) {
           return std::tolower(static_cast<unsigned char>(aX)) == std::tolower(static_cast<unsigned char>(aY));
         });
}

// The result points into the caller's vector and is valid as long as that vector is not changed.
// With ids that differ only in case the first entry wins.
const TGuillotinePiece* FindPiece(const std::vector<TGuillotinePiece>& aPieces, const std::string& aId) {
  for (const TGuillotinePiece& lPiece : aPieces) {
    if (SameId(lPiece.Id, aId)) return &lPiece;
  }
  return nullptr;
}

// The checks run in a fixed order and the first one that fails decides the message. A refused
// placement leaves the placements, cuts and waste as they were; an accepted one discards the cuts
// and waste, as they belong to the old layout.
bool TryAddPlacement(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                     const std::vector<TGuillotineDefect>& aDefects, const TGuillotinePlacement& aPlacement,
                     TGuillotineSolution& aSolution) {
  const TGuillotinePlacement& p = aPlacement;
  if (!FitsMinCutSize(aConfig, p.Length, p.Width))
    return Refuse(aSolution, "planned placement is smaller than MinCutSize");
  // Pieces must stay inside the edging, so the bounds are those of the inner area and not of the
  // sheet. TryAddWaste uses the full sheet, as the edging strips themselves become waste.
  const TInnerArea lInner = InnerArea(aConfig);
  if (p.Length < 1 || p.Width < 1 || p.X < lInner.Left || p.Y < lInner.Top ||
      std::int64_t{p.X} + p.Length > lInner.Right || std::int64_t{p.Y} + p.Width > lInner.Bottom)
    return Refuse(aSolution, "planned placement outside inner sheet bounds");
  const TGuillotinePiece* lPiece = FindPiece(aPieces, p.PieceId);
  if (!lPiece) return Refuse(aSolution, "planned placement references unknown piece");
  // A placement carries its sizes as they lie on the sheet. A piece of 300 x 200 must come as 200
  // x 300 when Rotated is set and as 300 x 200 when it is not.
  const bool lSize = p.Rotated ? p.Length == lPiece->Width && p.Width == lPiece->Length
                               : p.Length == lPiece->Length && p.Width == lPiece->Width;
  if (!lSize) return Refuse(aSolution, "planned placement dimensions do not match piece definition");
  if (!StructureAllowed(aConfig, lPiece->Structures, p.Rotated))
    return Refuse(aSolution, "planned placement structure orientation violation");
  const auto lPlaced =
      std::count_if(aSolution.Placements.begin(), aSolution.Placements.end(),
                    [&](const TGuillotinePlacement& aOther) { return SameId(aOther.PieceId, p.PieceId); });
  // The new placement is not yet in the count. With a quantity of 2 and two copies placed, the
  // third is refused here.
  if (lPlaced >= lPiece->Quantity) return Refuse(aSolution, "planned placement exceeds available quantity");
  if (AnyDefectOverlaps(aDefects, p.X, p.Y, p.Length, p.Width))
    return Refuse(aSolution, "planned placement overlaps defect");
  for (const TGuillotinePlacement& lOther : aSolution.Placements) {
    if (RectsOverlap(p.X, p.Y, p.Length, p.Width, lOther.X, lOther.Y, lOther.Length, lOther.Width))
      return Refuse(aSolution, "planned placement overlaps existing placement");
    if (KerfSpacingConflict(aConfig.Kerf, p, lOther))
      return Refuse(aSolution, "planned placement violates kerf spacing");
  }
  // Comes after the last check, because a refusal must not cost the solution its existing cuts and
  // waste.
  InvalidatePlan(aSolution);
  aSolution.Placements.push_back(p);
  return true;
}

// Tries the new placement on a copy from which the old one has been taken out, so the old one
// blocks it neither by overlap nor by quantity. On failure aSolution stays untouched, its message
// included.
bool ReplacePlacement(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                      const std::vector<TGuillotineDefect>& aDefects, const TGuillotinePlacement& aPlacement,
                      std::size_t aIndex, TGuillotineSolution& aSolution) {
  if (aIndex >= aSolution.Placements.size()) return false;
  TGuillotineSolution lCopy = aSolution;
  InvalidatePlan(lCopy);
  lCopy.Placements.erase(lCopy.Placements.begin() + static_cast<std::ptrdiff_t>(aIndex));
  if (!TryAddPlacement(aConfig, aPieces, aDefects, aPlacement, lCopy)) return false;
  InvalidatePlan(aSolution);
  // Written into the same slot, so the indices of the other placements stay valid. In the copy the
  // new placement went to the end of the list.
  aSolution.Placements[aIndex] = aPlacement;
  return true;
}

// Places a block of pieces as a whole or not at all. A block without children succeeds and adds
// nothing, but still invalidates the plan.
bool PlaceWorkPiece(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                    const std::vector<TGuillotineDefect>& aDefects, std::int32_t aX, std::int32_t aY, bool aTurned,
                    const TWorkPiece& aWorkPiece, TGuillotineSolution& aSolution) {
  std::vector<TGuillotinePlacement> lPlacements;
  for (const TWorkChild& lChild : aWorkPiece.Children) {
    TGuillotinePlacement lPlacement;
    lPlacement.PieceId = lChild.PieceId;
    lPlacement.Group = lChild.Group;
    lPlacement.Order = lChild.Order;
    lPlacement.Priority = lChild.Priority;
    // Turning swaps the axes of the block, so its corner stays at (aX, aY). In a turned block at
    // (10,20) a child at (100,0) of 50 x 30 lands at (10,120) with 30 x 50.
    lPlacement.X = aX + (aTurned ? lChild.Y : lChild.X);
    lPlacement.Y = aY + (aTurned ? lChild.X : lChild.Y);
    lPlacement.Length = aTurned ? lChild.Width : lChild.Length;
    lPlacement.Width = aTurned ? lChild.Length : lChild.Width;
    // A child that was already turned inside the block and is turned again with it lies in its
    // original direction, hence the comparison instead of an or.
    lPlacement.Rotated = lChild.Rotated != aTurned;
    lPlacements.push_back(std::move(lPlacement));
  }
  // A single piece needs no rollback, because TryAddPlacement changes nothing but the message when
  // it refuses. This spares the copy of the solution.
  if (lPlacements.size() == 1) return TryAddPlacement(aConfig, aPieces, aDefects, lPlacements.front(), aSolution);
  // The children are added to a copy one after another, so that each is also checked against its
  // predecessors. A refusal halfway would otherwise leave part of the block on the sheet.
  TGuillotineSolution lCopy = aSolution;
  for (const TGuillotinePlacement& lPlacement : lPlacements) {
    if (!TryAddPlacement(aConfig, aPieces, aDefects, lPlacement, lCopy)) {
      // The reason was written into the copy and would be lost with it.
      aSolution.MessageText = lCopy.MessageText;
      return false;
    }
  }
  InvalidatePlan(aSolution);
  aSolution.Placements.insert(aSolution.Placements.end(), lPlacements.begin(), lPlacements.end());
  return true;
}

// Accepts a leftover rectangle for one of the two waste lists. HasDefect must be set before the
// call, as the check for reusable rests relies on that flag and does not look at the defects
// itself.
bool TryAddWaste(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                 TGuillotineSolution& aSolution, bool aReusable, const TGuillotineWaste& aWaste) {
  (void)aDefects;
  const TGuillotineWaste& w = aWaste;
  if (!FitsMinCutSize(aConfig, w.Length, w.Width))
    return Refuse(aSolution, "planned waste rectangle is smaller than MinCutSize");
  if (w.Length <= 0 || w.Width <= 0 || w.X < 0 || w.Y < 0 || std::int64_t{w.X} + w.Length > aConfig.SheetLength ||
      std::int64_t{w.Y} + w.Width > aConfig.SheetWidth)
    return Refuse(aSolution, "planned waste outside sheet bounds");
  if (aReusable && w.HasDefect && !aConfig.AllowDefectsInReusables)
    return Refuse(aSolution, "planned reusable waste overlaps defect");
  // Generic over the list type, because placements and waste rectangles carry the same four
  // members for position and size.
  const auto lOverlaps = [&](const auto& aList) {
    return std::any_of(aList.begin(), aList.end(), [&](const auto& aOther) {
      return RectsOverlap(w.X, w.Y, w.Length, w.Width, aOther.X, aOther.Y, aOther.Length, aOther.Width);
    });
  };
  if (lOverlaps(aSolution.Placements)) return Refuse(aSolution, "planned waste overlaps placement");
  if (lOverlaps(aSolution.Waste)) return Refuse(aSolution, "planned waste overlaps plain waste");
  if (lOverlaps(aSolution.ReusableWaste)) return Refuse(aSolution, "planned waste overlaps reusable waste");
  (aReusable ? aSolution.ReusableWaste : aSolution.Waste).push_back(w);
  return true;
}

// Drops what was derived from the placements and keeps the placements themselves, along with
// Counters, MessageText and UnplacedPieceIds. Those ids are therefore out of date until
// RecordUnplacedIds runs again.
void InvalidatePlan(TGuillotineSolution& aSolution) {
  aSolution.Status = "planning";
  aSolution.Cuts.clear();
  aSolution.Waste.clear();
  aSolution.ReusableWaste.clear();
  aSolution.Score = 0.0;
  aSolution.Note = 0.0;
  aSolution.ConstructionFailed = false;
  aSolution.ConstructionFailedPieceId.clear();
  aSolution.CutsBuiltSignature = 0;
  aSolution.Metrics = {};
  aSolution.Breakdown = {};
}

// Adds a cut given by its position and its span along the cut line. The depth is part of the
// comparison and the edge flag is not: the same line at depths 1 and 2 is kept twice, while a
// repeat that differs only in aIsEdgeCut is dropped.
void AddCutUnique(TGuillotineSolution& aSolution, TGuillotineCutOrientation aOrientation, std::int32_t aPosition,
                  std::int32_t aStart, std::int32_t aEnd, std::int32_t aDepth, bool aIsEdgeCut) {
  // The ends are brought into ascending order first, since the comparison below would not
  // recognise the same line drawn the other way round.
  if (aStart > aEnd) std::swap(aStart, aEnd);
  TGuillotineCut lCut = aOrientation == gcoVertical
                            ? TGuillotineCut{aOrientation, aPosition, aStart, aPosition, aEnd, aDepth, aIsEdgeCut}
                            : TGuillotineCut{aOrientation, aStart, aPosition, aEnd, aPosition, aDepth, aIsEdgeCut};
  const bool lKnown = std::any_of(aSolution.Cuts.begin(), aSolution.Cuts.end(), [&](const TGuillotineCut& aOther) {
    return aOther.Orientation == lCut.Orientation && aOther.X1 == lCut.X1 && aOther.Y1 == lCut.Y1 &&
           aOther.X2 == lCut.X2 && aOther.Y2 == lCut.Y2 && aOther.Depth == lCut.Depth;
  });
  if (!lKnown) aSolution.Cuts.push_back(lCut);
}

// Lists one id per missing copy. A piece with quantity 5 and 3 placed copies appears twice, and
// one that is fully placed does not appear.
void RecordUnplacedIds(const std::vector<TGuillotinePiece>& aPieces, TGuillotineSolution& aSolution) {
  aSolution.UnplacedPieceIds.clear();
  for (const TGuillotinePiece& lPiece : aPieces) {
    const auto lPlaced =
        std::count_if(aSolution.Placements.begin(), aSolution.Placements.end(),
                      [&](const TGuillotinePlacement& aPlacement) { return SameId(aPlacement.PieceId, lPiece.Id); });
    for (std::int64_t i = lPlaced; i < lPiece.Quantity; ++i) aSolution.UnplacedPieceIds.push_back(lPiece.Id);
  }
}

// The rectangle may be turned to reach the minimum: 500 x 200 satisfies 200 x 400. If either
// minimum is unset the answer is no, so an unset size switches its class off.
bool AtLeastSize(std::int32_t aLength, std::int32_t aWidth, std::int32_t aMinLength, std::int32_t aMinWidth) {
  if (aMinLength == cGuillotineNoSize || aMinWidth == cGuillotineNoSize) return false;
  return (aLength >= aMinLength && aWidth >= aMinWidth) || (aWidth >= aMinLength && aLength >= aMinWidth);
}

// The counterpart for maximum sizes, where unset means no limit: if one of the two is unset, the
// other is ignored as well.
bool WithinSize(std::int32_t aLength, std::int32_t aWidth, std::int32_t aMaxLength, std::int32_t aMaxWidth) {
  const auto lUnset = [](std::int32_t aValue) { return aValue < 1 || aValue == cGuillotineNoSize; };
  if (lUnset(aMaxLength) || lUnset(aMaxWidth)) return true;
  return (aLength <= aMaxLength && aWidth <= aMaxWidth) || (aWidth <= aMaxLength && aLength <= aMaxWidth);
}

// The maximum comes first, so a rest that is too large is pure waste even if it reaches the
// preferred size. Preferred is asked before the minimum, because a rest that reaches both must get
// the better class.
TGuillotineWasteClass ReusableClass(const TGuillotineConfig& aConfig, std::int32_t aLength, std::int32_t aWidth) {
  if (!WithinSize(aLength, aWidth, aConfig.MaxReusableLength, aConfig.MaxReusableWidth)) return gwcPureWaste;
  if (AtLeastSize(aLength, aWidth, aConfig.PreferredReusableLength, aConfig.PreferredReusableWidth))
    return gwcReusablePreferred;
  if (AtLeastSize(aLength, aWidth, aConfig.MinReusableLength, aConfig.MinReusableWidth)) return gwcReusableMin;
  return gwcPureWaste;
}

// ---- Evaluation --------------------------------------------------------------------------------------------------

namespace {

// The share of the bounding box that is covered by pieces. Two pieces of 100 x 100 with 100
// between them fill 20000 of 30000, which gives 0.67. Kerf gaps count as uncovered, so even a
// tight layout of several pieces separated by cuts stays below 1.
double LayoutQualityOf(const TGuillotineSolution& aSolution) {
  if (aSolution.Placements.empty()) return 0.0;
  std::int64_t lMinX = cInt32Max, lMinY = cInt32Max, lMaxX = 0, lMaxY = 0, lArea = 0;
  for (const TGuillotinePlacement& p : aSolution.Placements) {
    lMinX = std::min<std::int64_t>(lMinX, p.X);
    lMinY = std::min<std::int64_t>(lMinY, p.Y);
    lMaxX = std::max(lMaxX, std::int64_t{p.X} + p.Length);
    lMaxY = std::max(lMaxY, std::int64_t{p.Y} + p.Width);
    lArea += RectArea(p.Length, p.Width);
  }
  const std::int64_t lBox = lMaxX > lMinX && lMaxY > lMinY ? (lMaxX - lMinX) * (lMaxY - lMinY) : 0;
  return lBox > 0 ? Clamp01(static_cast<double>(lArea) / static_cast<double>(lBox)) : 0.0;
}

// Rewards layouts that repeat the same piece. The placements A, A, B, A contain two repeats of an
// earlier id, so the grouping is 2 / 4 = 0.5; a single placement gets 1 and a layout of different
// ids gets 0.
double LayoutScoreOf(const TGuillotineConfig& aConfig, const TGuillotineSolution& aSolution, std::int64_t aCutLength) {
  const std::vector<TGuillotinePlacement>& lPlacements = aSolution.Placements;
  double lGrouping = 1.0;
  if (lPlacements.size() > 1) {
    std::int64_t lRepeated = 0;
    for (std::size_t i = 0; i < lPlacements.size(); ++i) {
      const bool lSeen =
          std::any_of(lPlacements.begin(), lPlacements.begin() + static_cast<std::ptrdiff_t>(i),
                      [&](const TGuillotinePlacement& aOther) { return aOther.PieceId == lPlacements[i].PieceId; });
      if (lSeen) ++lRepeated;
    }
    lGrouping = Clamp01(static_cast<double>(lRepeated) / static_cast<double>(lPlacements.size()));
  }
  // The cut length influences the result for the smallest sheet area alone; the other criteria
  // stop at the grouping.
  if (aConfig.BestSolutionCriterion != gbscSmallestSheetArea) return lGrouping;
  double lCutEconomy = 1.0;
  if (!aSolution.Cuts.empty()) {
    double lD = std::max(aConfig.SheetLength, aConfig.SheetWidth);
    if (lD < 2.0) lD = 1.0;
    // The cut length is measured in long sheet sides. On a sheet of 3000 x 2000 a total of 6000 is
    // two sides, so the economy is 1 / (2 + 1) = 0.33. With a grouping of 0.5 the result is 0.75 *
    // 0.5 + 0.25 * 0.33 = 0.46.
    lCutEconomy = Clamp01(1.0 / (static_cast<double>(aCutLength) / lD + 1.0));
  }
  return Clamp01(0.75 * lGrouping + 0.25 * lCutEconomy);
}

// Rates the rests by area and by how their sides compare with the reusable sizes. The short and
// the long side are compared separately, so it does not matter which way a rest lies. A plan
// without rests gets the full 1.
double WasteQualityOf(const TGuillotineConfig& aConfig, const TGuillotineSolution& aSolution) {
  const std::size_t lCount = aSolution.Waste.size() + aSolution.ReusableWaste.size();
  if (lCount == 0) return 1.0;
  const std::int32_t lMinShort = std::min(aConfig.MinReusableLength, aConfig.MinReusableWidth);
  const std::int32_t lMinLong = std::max(aConfig.MinReusableLength, aConfig.MinReusableWidth);
  const std::int32_t lPrefShort = std::min(aConfig.PreferredReusableLength, aConfig.PreferredReusableWidth);
  const std::int32_t lPrefLong = std::max(aConfig.PreferredReusableLength, aConfig.PreferredReusableWidth);
  const std::int32_t lSheetShort = std::min(aConfig.SheetLength, aConfig.SheetWidth);
  const std::int32_t lSheetLong = std::max(aConfig.SheetLength, aConfig.SheetWidth);
  double lSum = 0.0;
  for (const auto* lList : {&aSolution.Waste, &aSolution.ReusableWaste}) {
    for (const TGuillotineWaste& w : *lList) {
      const double lShort = WasteSizeQuality(std::min(w.Length, w.Width), lMinShort, lPrefShort, lSheetShort);
      const double lLong = WasteSizeQuality(std::max(w.Length, w.Width), lMinLong, lPrefLong, lSheetLong);
      lSum += static_cast<double>(RectArea(w.Length, w.Width)) * lShort * lLong;
    }
  }
  const double lSheet = std::max<double>(static_cast<double>(RectArea(aConfig.SheetLength, aConfig.SheetWidth)), 1.0);
  // Dividing by the number of rests favours few large ones. At a size quality of 1, one rest of 20
  // % of the sheet gives 0.2, but two rests of 10 % give (0.1 + 0.1) / 2 = 0.1.
  return Clamp01(lSum / static_cast<double>(lCount) / lSheet);
}

}  // namespace

// Reads the placements, cuts, both waste lists and UnplacedPieceIds, so these must be final before
// the call. The metrics are built in a local object and replace the old ones as a whole.
void ComputeMetrics(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                    const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution& aSolution) {
  TGuillotineScoreMetrics m;
  m.SheetField = RectArea(aConfig.SheetLength, aConfig.SheetWidth);
  m.PlacementCount = static_cast<std::int32_t>(aSolution.Placements.size());
  for (const TGuillotinePiece& lPiece : aPieces) {
    const std::int64_t lArea = RectArea(lPiece.Length, lPiece.Width) * lPiece.Quantity;
    m.PieceCount += lPiece.Quantity;
    m.TotalPieceField += lArea;
    m.TotalWeightedPieceField += PriorityFactor(lPiece.Priority) * static_cast<double>(lArea);
  }
  for (const TGuillotinePlacement& p : aSolution.Placements) {
    const std::int64_t lArea = RectArea(p.Length, p.Width);
    m.UsedField += lArea;
    // The weight comes from the priority stored in the placement, whereas the total above uses the
    // priority of the piece. The two must agree for the placed and unplaced shares to add up.
    m.PlacedWeightedPieceField += PriorityFactor(p.Priority) * static_cast<double>(lArea);
  }
  for (const TGuillotineWaste& w : aSolution.Waste) {
    m.WastedField += RectArea(w.Length, w.Width);
    if (w.HasDefect) m.WasteOverDefectField += DefectOverlapSum(aDefects, w.X, w.Y, w.Length, w.Width);
  }
  for (const TGuillotineWaste& w : aSolution.ReusableWaste) {
    const std::int64_t lArea = RectArea(w.Length, w.Width);
    m.RecycledField += lArea;
    double lEffective = static_cast<double>(lArea);
    if (w.HasDefect) {
      m.ReusableOverDefectField += DefectOverlapSum(aDefects, w.X, w.Y, w.Length, w.Width);
      std::int32_t lClusters = 0;
      const std::int64_t lOverhead = DefectClusterOverhead(aConfig, aDefects, w, lClusters);
      m.ReusableDefectClusterOverheadField += lOverhead;
      m.ReusableDefectClusterCount += lClusters;
      // A reusable rest is worth less the more defects it holds. An area of 100000 with an
      // overhead of 10000 and 3 clusters counts as 90000 / 1.8 = 50000. The first cluster costs
      // its overhead alone, and the result does not fall below 0.
      lEffective = static_cast<double>(std::max<std::int64_t>(lArea - lOverhead, 0));
      if (lClusters > 1) lEffective /= 1.0 + 0.4 * (lClusters - 1);
    }
    m.EffectiveRecycledField += lEffective;
  }
  for (const TGuillotineCut& lCut : aSolution.Cuts) m.CutLength += CutLength(lCut);
  // Defects are clipped to the sheet, so a part that reaches beyond its edge does not count.
  // Defects that overlap each other are counted separately.
  for (const TGuillotineDefect& d : aDefects)
    m.DefectField += OverlapArea(d.X, d.Y, d.Length, d.Width, 0, 0, aConfig.SheetLength, aConfig.SheetWidth);
  m.NotUsedField = std::max<std::int64_t>(m.TotalPieceField - m.UsedField, 0);
  // Cannot go below 0, even if the placements carry more weight than the piece list.
  m.UnplacedWeightedPieceField = std::max(m.TotalWeightedPieceField - m.PlacedWeightedPieceField, 0.0);
  m.UnplacedCount = static_cast<std::int32_t>(aSolution.UnplacedPieceIds.size());
  m.WasteCount = static_cast<std::int32_t>(aSolution.Waste.size());
  m.ReusableWasteCount = static_cast<std::int32_t>(aSolution.ReusableWaste.size());
  m.LayoutQuality = LayoutQualityOf(aSolution);
  m.LayoutScore = LayoutScoreOf(aConfig, aSolution, m.CutLength);
  m.WasteQuality = WasteQualityOf(aConfig, aSolution);
  // Depends on UnplacedPieceIds, so RecordUnplacedIds has to run before this function. With a
  // stale list the bonus would be given or withheld wrongly.
  m.AllUsedPriorityBonus = m.UnplacedCount == 0 ? 15.0 : 0.0;
  aSolution.Metrics = m;
}

// Needs current metrics. DefaultScore resets the breakdown itself, but nothing is reset here
// before a custom scorer runs, so such a scorer has to set Score and Note in the breakdown itself.
void ApplyScore(const TGuillotineConfig& aConfig, const TGuillotineScorer& aScorer, TGuillotineSolution& aSolution) {
  if (aScorer)
    aScorer(aConfig, aSolution.Metrics, aSolution.Breakdown);
  else
    DefaultScore(aConfig, aSolution.Metrics, aSolution.Breakdown);
  aSolution.Score = aSolution.Breakdown.Score;
  aSolution.Note = aSolution.Breakdown.Note;
}

}  // namespace g2d

// ---- Cuts and waste ----------------------------------------------------------------------------------------------

namespace g2d {

namespace {

// Marks a segment that cannot be cut within the limits. SearchCost leaves before it adds a cost
// this high, so its sums stay far from the 64-bit limit.
constexpr std::int64_t cInfiniteCost = 2000000000000000000;

// The cut level a segment inherits from the cut that made it.
struct TLevel {
  // Without a direction a cut along either axis opens the level Depth + 1, which is 1 on an
  // untouched sheet.
  bool HasDirection = false;
  TGuillotineCutOrientation Direction = gcoVertical;
  std::int32_t Depth = 0;
};

TGuillotineCutOrientation OrientationOf(bool aVertical) { return aVertical ? gcoVertical : gcoHorizontal; }

// A rectangle with edges on every side, [X, Right) x [Y, Bottom); Lo and Hi along one axis.
struct TRect {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  // The flag names the direction of the cut, not the axis. A vertical cut moves along X, so
  // Lo(true) and Hi(true) are X and Right; the span that the same cut runs through is Lo(false) to
  // Hi(false), that is Y to Bottom.
  std::int32_t Lo(bool aVertical) const { return aVertical ? X : Y; }
  std::int32_t Hi(bool aVertical) const { return aVertical ? Right : Bottom; }
  bool Empty() const { return X >= Right || Y >= Bottom; }
};

// The sums stay in range for placements that TryAddPlacement has accepted, because these end
// inside the sheet.
TRect RectOf(const TGuillotinePlacement& aPlacement) {
  return {aPlacement.X, aPlacement.Y, aPlacement.X + aPlacement.Length, aPlacement.Y + aPlacement.Width};
}

std::string RectText(std::int32_t aX, std::int32_t aY, std::int32_t aRight, std::int32_t aBottom) {
  return fmt::format("({},{})-({},{})", aX, aY, aRight, aBottom);
}

// A segment's placements and what the decisions of the segment solver ask of them.
struct TSegmentFacts {
  // The smallest rectangle around the pieces of the segment. The right and bottom trims run along
  // its far edges.
  TRect Box;
  std::int32_t Count = 0;
  // A vertical cut along the right side of Box is possible: there is material beyond it, no piece
  // is in its way and its length is allowed. TrimBottom is the same for the lower side.
  bool TrimRight = false;
  bool TrimBottom = false;
  // What remains to the right of the trim is no more than the right edging of the sheet, so the
  // trim does the work of the edging cut as well.
  bool RightRestIsEdging = false;
  bool BottomRestIsEdging = false;
  // The strip that a bottom trim would leave, at the full width of the segment, is large enough to
  // be kept.
  bool BottomStripReusable = false;
  bool RightStripReusable = false;
  // The edging is not cut in advance; the segment solver produces it through its trims.
  bool EdgingOptimal = false;
};

// The action the segment solver takes: a cut along one axis at Pos (a trim is a cut with one empty side).
struct TAction {
  // A default action is invalid and means that a decision found nothing, so the caller goes on to
  // its next rule.
  bool Valid = false;
  bool Vertical = true;
  std::int32_t Pos = 0;
};

// Stands for trims as well; the action itself does not record whether one side is empty.
TAction Split(bool aVertical, std::int32_t aPos) { return {true, aVertical, aPos}; }

// One BuildWasteAndCuts call: the state its steps share.
class TCutBuilder {
 public:
  TCutBuilder(const TGuillotineConfig& aConfig, TGuillotineSolution& aSolution, bool aSearch, bool aExact)
      : theConfig(aConfig), theSolution(aSolution), theCw(aConfig.Kerf), theSearch(aSearch), theExact(aExact) {
    // A prescribed first direction acts as if a cut of depth 1 had already been made that way.
    // With vertical first, vertical cuts get depth 1 and horizontal ones start at 2.
    if (aConfig.FirstCutDirection != gfdAny)
      theLevel = {true, aConfig.FirstCutDirection == gfdVertical ? gcoVertical : gcoHorizontal, 1};
  }

  bool Failed() const { return theSolution.ConstructionFailed; }
  void EmitEdgingCuts(bool aLeftAndTopOnly);
  void BuildCuts();
  void DeriveWaste(const std::vector<TGuillotineDefect>& aDefects);
  void CheckEmptiness();

 private:
  bool Fail(const std::string& aMessage);
  // Cuts that follow each other in the same direction share a level, and a change of direction
  // opens the next one. Below a vertical cut of depth 1, a further vertical cut has depth 1, a
  // horizontal one 2, and a vertical one below that 3.
  std::int32_t DepthOf(const TLevel& aLevel, TGuillotineCutOrientation aOrientation) const {
    return aLevel.HasDirection && aLevel.Direction == aOrientation ? aLevel.Depth : aLevel.Depth + 1;
  }
  // A limit of 0 or less means that the depth is not limited.
  bool DepthAllowed(std::int32_t aDepth) const { return theConfig.MaxCutDepth <= 0 || aDepth <= theConfig.MaxCutDepth; }
  bool LengthAllowed(bool aVertical, std::int32_t aFrom, std::int32_t aTo) const;
  const TGuillotinePlacement& P(std::int32_t aIndex) const { return theSolution.Placements[aIndex]; }

  bool TryAddPlannedCut(TGuillotineCutOrientation aOrientation, std::int32_t aX1, std::int32_t aY1, std::int32_t aX2,
                        std::int32_t aY2, std::int32_t aDepth, bool aIsEdgeCut);
  bool CheckCutAgainstPlan(const TGuillotineCut& aCut);
  bool CheckCutAgainstCuts(const TGuillotineCut& aCut, bool& aDuplicate);
  bool CheckCutEdgeMargins(const TGuillotineCut& aCut);
  std::string SmallestPlacement(const std::function<bool(const TGuillotinePlacement&)>& aWhere) const;
  bool EmitEdgingSide(char aSide, TRect& aArea);

  // The segment solver and its decisions.
  void SolveSegment(const TRect& aSegment, const std::vector<std::int32_t>& aPieces, const TLevel& aLevel);
  TSegmentFacts FactsOf(const TRect& aSegment, const std::vector<std::int32_t>& aPieces) const;
  TAction Decide(const TRect& aSegment, const std::vector<std::int32_t>& aPieces, const TLevel& aLevel,
                 const TSegmentFacts& aFacts);
  TAction DecideEdgingOptimal(const TRect& aSegment, const std::vector<std::int32_t>& aPieces, const TLevel& aLevel,
                              const TSegmentFacts& aFacts);
  TAction DecideTrimsAndSplits(const TRect& aSegment, const std::vector<std::int32_t>& aPieces, const TLevel& aLevel,
                               const TSegmentFacts& aFacts);
  TAction SearchedAction(const TRect& aSegment, const std::vector<std::int32_t>& aPieces, const TLevel& aLevel,
                         const TSegmentFacts& aFacts);
  TAction BothTrimsRule(const TRect& aSegment, const std::vector<std::int32_t>& aPieces, const TSegmentFacts& aFacts);
  TAction TrimOrBestSplit(const TRect& aSegment, const std::vector<std::int32_t>& aPieces, const TSegmentFacts& aFacts,
                          bool aRight);
  bool HorizontalPreferred(const TRect& aSegment, const TSegmentFacts& aFacts) const;
  bool Separable(bool aVertical, std::int32_t aPos, const std::vector<std::int32_t>& aPieces, bool aBothSides) const;
  TAction FindSplit(const TRect& aSegment, const std::vector<std::int32_t>& aPieces, bool aVertical) const;
  TAction FindCornerSplit(const TRect& aSegment, const std::vector<std::int32_t>& aPieces) const;
  TAction BestSplitForTrim(const TRect& aSegment, const std::vector<std::int32_t>& aPieces, const TSegmentFacts& aFacts,
                           bool aVertical) const;
  std::int64_t TrimSplitScore(const TRect& aSegment, const std::vector<std::int32_t>& aPieces,
                              const TSegmentFacts& aFacts, bool aVertical, std::int32_t aPos) const;
  void Perform(const TRect& aSegment, const std::vector<std::int32_t>& aPieces, const TLevel& aLevel,
               const TAction& aAction);
  std::int64_t SearchCost(const TRect& aSegment, const std::vector<std::int32_t>& aPieces, const TLevel& aLevel,
                          TAction* aFirst);
  void BuildFallbackCuts(bool aColumns, const TRect& aArea);
  bool RunFallback(bool aColumns, const TRect& aArea, std::size_t aCutCount);
  bool CutTooDeep(std::size_t aFrom) const;

  const TGuillotineConfig& theConfig;
  TGuillotineSolution& theSolution;
  const std::int32_t theCw;
  const bool theSearch;
  const bool theExact;
  // The level the first segment starts from. Edging cuts move it when they count towards the
  // depth; the segment solver passes its levels by value and leaves it alone, so the fallbacks
  // start from the same level.
  TLevel theLevel;
  // Reset by SearchedAction, so each searched segment gets the full number of calls.
  std::int32_t theSearchCalls = 0;
  bool theSearchCapped = false;
};

// The first failure wins, since later ones are usually its consequences and would hide the cause.
// Returns false so that a caller can fail and leave in one statement.
bool TCutBuilder::Fail(const std::string& aMessage) {
  if (!theSolution.ConstructionFailed) {
    theSolution.ConstructionFailed = true;
    theSolution.MessageText = aMessage;
  }
  return false;
}

// Limits of 0 or less are off. The difference is taken in 64 bits, and its sign does not matter,
// so the ends may come in either order.
bool TCutBuilder::LengthAllowed(bool aVertical, std::int32_t aFrom, std::int32_t aTo) const {
  const std::int32_t lLimit = aVertical ? theConfig.MaxVerticalCutLength : theConfig.MaxHorizontalCutLength;
  return lLimit <= 0 || std::abs(std::int64_t{aTo} - aFrom) <= lLimit;
}

// Finds the piece to blame for a failure. Among the placements that match, the one with the least
// area is taken, the earliest on a tie; without a match the id is empty.
std::string TCutBuilder::SmallestPlacement(const std::function<bool(const TGuillotinePlacement&)>& aWhere) const {
  const TGuillotinePlacement* lBest = nullptr;
  for (const TGuillotinePlacement& lPlacement : theSolution.Placements) {
    if (aWhere(lPlacement) &&
        (!lBest || RectArea(lPlacement.Length, lPlacement.Width) < RectArea(lBest->Length, lBest->Width)))
      lBest = &lPlacement;
  }
  return lBest ? lBest->PieceId : std::string();
}

// ---- Planned cuts ------------------------------------------------------------------------------------------------

bool TCutBuilder::TryAddPlannedCut(TGuillotineCutOrientation aOrientation, std::int32_t aX1, std::int32_t aY1,
                                   std::int32_t aX2, std::int32_t aY2, std::int32_t aDepth, bool aIsEdgeCut) {
  // After a failure no further cut is accepted, so the recursion and the loops that call this run
  // out without adding to a broken plan.
  if (Failed()) return false;
  TGuillotineCut lCut{aOrientation, aX1, aY1, aX2, aY2, aDepth, aIsEdgeCut};
  const bool lVertical = aOrientation == gcoVertical;
  // Makes the cut a straight line with ascending ends. The comparisons and overlap tests below
  // rely on that order.
  if (lVertical) {
    lCut.X2 = lCut.X1;
    if (lCut.Y1 > lCut.Y2) std::swap(lCut.Y1, lCut.Y2);
  } else {
    lCut.Y2 = lCut.Y1;
    if (lCut.X1 > lCut.X2) std::swap(lCut.X1, lCut.X2);
  }
  const bool lShape = lVertical ? lCut.Y1 != lCut.Y2 : lCut.X1 != lCut.X2;
  const auto lIn = [](std::int32_t aValue, std::int32_t aExtent) { return aValue >= 0 && aValue <= aExtent; };
  if (!lShape || !lIn(lCut.X1, theConfig.SheetLength) || !lIn(lCut.X2, theConfig.SheetLength) ||
      !lIn(lCut.Y1, theConfig.SheetWidth) || !lIn(lCut.Y2, theConfig.SheetWidth))
    return Fail("planned cut outside sheet bounds");
  const std::int32_t lPos = lVertical ? lCut.X1 : lCut.Y1;
  const std::int32_t lFrom = lVertical ? lCut.Y1 : lCut.X1;
  const std::int32_t lTo = lVertical ? lCut.Y2 : lCut.X2;
  const std::int64_t lExtent = lVertical ? theConfig.SheetLength : theConfig.SheetWidth;
  // The kerf lies behind the cut position, so near the far edge it can reach over the sheet. On a
  // length of 3000 with a kerf of 4 a cut at 2996 just fits, while one at 2998 would end at 3002
  // and needs AllowEdgeCuts.
  if (!theConfig.AllowEdgeCuts && theCw > 0 && std::int64_t{lPos} + theCw > lExtent) {
    // Blames the smallest piece whose far edge lies on the cut, because that piece forced the cut
    // to this position.
    theSolution.ConstructionFailedPieceId =
        SmallestPlacement([&, lFrom = lFrom, lTo = lTo](const TGuillotinePlacement& p) {
          const TRect r = RectOf(p);
          return r.Hi(lVertical) == lPos && std::max(r.Lo(!lVertical), lFrom) < std::min(r.Hi(!lVertical), lTo);
        });
    return Fail("planned cut kerf overflows sheet edge without edge-cut overflow");
  }
  if (!LengthAllowed(lVertical, lFrom, lTo)) {
    ++theSolution.Counters.RejectedByCutLength;
    return Fail("planned cut violates cut length limit");
  }
  if (!CheckCutAgainstPlan(lCut)) return false;
  bool lDuplicate = false;
  if (!CheckCutAgainstCuts(lCut, lDuplicate)) return false;
  // A line that exists already is a success without a second entry. The fallbacks depend on this:
  // the cut behind one column is often the cut in front of the next.
  if (lDuplicate) return true;
  if (!CheckCutEdgeMargins(lCut)) return false;
  theSolution.Cuts.push_back(lCut);
  return true;
}

// The kerf footprint of a cut; the cut line itself (zero width) without a kerf.
TRect FootprintOf(const TGuillotineCut& aCut, std::int32_t aKerf) {
  // The kerf extends from the position to the right, or downwards for a horizontal cut. The
  // position is therefore the far edge of the material before it, and the material behind starts
  // one kerf later.
  if (aCut.Orientation == gcoVertical) return {aCut.X1, aCut.Y1, aCut.X1 + aKerf, aCut.Y2};
  return {aCut.X1, aCut.Y1, aCut.X2, aCut.Y1 + aKerf};
}

bool CutEnters(const TGuillotineCut& aCut, std::int32_t aKerf, const TRect& aRect) {
  const bool lVertical = aCut.Orientation == gcoVertical;
  // Touching does not count as entering. With a kerf of 4 a cut at 100 takes 100 to 104: a piece
  // that ends at 100 or starts at 104 is left whole, one that starts at 103 is hit.
  if (aKerf > 0) {
    const TRect f = FootprintOf(aCut, aKerf);
    return f.X < aRect.Right && aRect.X < f.Right && f.Y < aRect.Bottom && aRect.Y < f.Bottom;
  }
  const std::int32_t lPos = lVertical ? aCut.X1 : aCut.Y1;
  const std::int32_t lFrom = lVertical ? aCut.Y1 : aCut.X1;
  const std::int32_t lTo = lVertical ? aCut.Y2 : aCut.X2;
  // Without a kerf the cut has no area to overlap with, so the line has to run strictly inside the
  // rectangle along part of its length.
  return aRect.Lo(lVertical) < lPos && lPos < aRect.Hi(lVertical) &&
         std::max(lFrom, aRect.Lo(!lVertical)) < std::min(lTo, aRect.Hi(!lVertical));
}

bool TCutBuilder::CheckCutAgainstPlan(const TGuillotineCut& aCut) {
  for (const TGuillotinePlacement& p : theSolution.Placements) {
    if (CutEnters(aCut, theCw, RectOf(p))) {
      // The piece the cut would run through is the one the driver sets aside before it plans again.
      if (theSolution.ConstructionFailedPieceId.empty()) theSolution.ConstructionFailedPieceId = p.PieceId;
      return Fail("planned cut overlaps placement");
    }
  }
  // BuildWasteAndCuts empties both waste lists before it cuts and fills them afterwards, so during
  // its run these two loops find nothing.
  for (const TGuillotineWaste& w : theSolution.Waste) {
    if (CutEnters(aCut, theCw, {w.X, w.Y, w.X + w.Length, w.Y + w.Width})) return Fail("planned cut overlaps waste");
  }
  for (const TGuillotineWaste& w : theSolution.ReusableWaste) {
    if (CutEnters(aCut, theCw, {w.X, w.Y, w.X + w.Length, w.Y + w.Width}))
      return Fail("planned cut overlaps reusable waste");
  }
  return true;
}

bool TCutBuilder::CheckCutAgainstCuts(const TGuillotineCut& aCut, bool& aDuplicate) {
  aDuplicate = false;
  // Parallel cuts further apart than this cannot disturb each other. With a kerf of 4 and a
  // minimum gap of 10, cuts more than 14 apart are skipped.
  const std::int64_t lThreshold =
      theConfig.MinParallelGap > 0 ? std::int64_t{theCw} + theConfig.MinParallelGap : std::int64_t{theCw};
  const bool lVertical = aCut.Orientation == gcoVertical;
  const std::int32_t lPos = lVertical ? aCut.X1 : aCut.Y1;
  for (const TGuillotineCut& lOld : theSolution.Cuts) {
    // Cuts at right angles may meet but not cross. One that starts where the kerf of the other
    // ends does not overlap it, because the footprints exclude their far edges.
    if (lOld.Orientation != aCut.Orientation) {
      if (theCw <= 0 || CutLength(aCut) <= 0 || CutLength(lOld) <= 0) continue;
      const TRect a = FootprintOf(aCut, theCw);
      const TRect b = FootprintOf(lOld, theCw);
      if (a.X < b.Right && b.X < a.Right && a.Y < b.Bottom && b.Y < a.Bottom) return Fail("planned cuts overlap");
      continue;
    }
    const std::int32_t lOldPos = lVertical ? lOld.X1 : lOld.Y1;
    if (std::abs(std::int64_t{lPos} - lOldPos) > lThreshold) continue;
    if (SameCutLine(aCut, lOld)) {
      aDuplicate = true;
      return true;
    }
    std::int64_t lGap = 0;
    const TParallelCutGap lCode =
        CheckParallelCutGap(aCut, lOld, theCw, lGap, theConfig.AllowEdgeCuts, theConfig.MinParallelGap);
    if (lCode == pcgCollinear || lCode == pcgInsideKerf) return Fail("planned cuts overlap");
    if (lCode != pcgBelowMinGap) continue;
    if (theSolution.ConstructionFailedPieceId.empty()) {
      // Two cuts too close together usually enclose a narrow piece. Blamed is the smallest
      // placement that lies between the kerf of the lower cut and the upper cut, within the
      // stretch both cuts share.
      const std::int32_t lLow = std::min(lPos, lOldPos);
      const std::int32_t lHigh = std::max(lPos, lOldPos);
      const std::int32_t lFrom = std::max(lVertical ? aCut.Y1 : aCut.X1, lVertical ? lOld.Y1 : lOld.X1);
      const std::int32_t lTo = std::min(lVertical ? aCut.Y2 : aCut.X2, lVertical ? lOld.Y2 : lOld.X2);
      theSolution.ConstructionFailedPieceId =
          SmallestPlacement([&, lFrom = lFrom, lTo = lTo](const TGuillotinePlacement& p) {
            const TRect r = RectOf(p);
            return r.Lo(lVertical) >= std::int64_t{lLow} + theCw && r.Hi(lVertical) <= lHigh &&
                   std::max(r.Lo(!lVertical), lFrom) < std::min(r.Hi(!lVertical), lTo);
          });
    }
    return Fail(fmt::format(
        "planned cut violates minimum parallel gap: new {} ({},{})-({},{}), existing {} ({},{})-({},{}), gap {}",
        static_cast<int>(aCut.Orientation), aCut.X1, aCut.Y1, aCut.X2, aCut.Y2, static_cast<int>(lOld.Orientation),
        lOld.X1, lOld.Y1, lOld.X2, lOld.Y2, lGap));
  }
  return true;
}

// Checks the strips between the cut and the two sheet edges parallel to it. A strip must be absent
// or wide enough, since a very narrow one cannot be cut off.
bool TCutBuilder::CheckCutEdgeMargins(const TGuillotineCut& aCut) {
  const TGuillotineConfig& c = theConfig;
  if (c.MinCutSize <= 0 && c.EdgeCutMarginLeft <= 0 && c.EdgeCutMarginTop <= 0 && c.EdgeCutMarginRight <= 0 &&
      c.EdgeCutMarginBottom <= 0)
    return true;
  if (CutLength(aCut) <= 0) return true;
  const bool lVertical = aCut.Orientation == gcoVertical;
  const std::int32_t p = lVertical ? aCut.X1 : aCut.Y1;
  const std::int64_t lExtent = lVertical ? c.SheetLength : c.SheetWidth;
  const std::int32_t lNearEdging = lVertical ? c.EdgingLeft : c.EdgingTop;
  const std::int32_t lNearMargin = lVertical ? c.EdgeCutMarginLeft : c.EdgeCutMarginTop;
  const std::int32_t lFarEdging = lVertical ? c.EdgingRight : c.EdgingBottom;
  const std::int32_t lFarMargin = lVertical ? c.EdgeCutMarginRight : c.EdgeCutMarginBottom;
  // On a side with edging the margin is left out and MinCutSize alone counts. Otherwise the larger
  // of the two applies.
  const std::int32_t lNearMin = lNearEdging != 0 ? c.MinCutSize : std::max(lNearMargin, c.MinCutSize);
  const std::int32_t lFarMin = lFarEdging != 0 ? c.MinCutSize : std::max(lFarMargin, c.MinCutSize);
  // The strip that remains behind the kerf. On a length of 3000 with a kerf of 4, a cut at 2990
  // leaves 6 and fails a minimum of 10, while a cut at 2996 leaves 0 and is allowed.
  const std::int64_t lFar = lExtent - p - theCw;
  const bool lNearFault = p > 0 && p < lNearMin;
  if (!lNearFault && !(lFar > 0 && lFar < lFarMin)) return true;
  const std::int32_t lFrom = lVertical ? aCut.Y1 : aCut.X1;
  const std::int32_t lTo = lVertical ? aCut.Y2 : aCut.X2;
  if (theSolution.ConstructionFailedPieceId.empty()) {
    const auto lOnSpan = [&](const TRect& r) {
      return std::max(r.Lo(!lVertical), lFrom) < std::min(r.Hi(!lVertical), lTo);
    };
    // Looks first for a piece inside the narrow strip. If the strip holds none, the piece on the
    // other side that touches the cut is blamed, as its edge put the cut there.
    const std::int64_t lStripLo = lNearFault ? 0 : std::int64_t{p} + theCw;
    const std::int64_t lStripHi = lNearFault ? p : lExtent;
    std::string lId = SmallestPlacement([&](const TGuillotinePlacement& pl) {
      const TRect r = RectOf(pl);
      return r.Lo(lVertical) >= lStripLo && r.Hi(lVertical) <= lStripHi && lOnSpan(r);
    });
    if (lId.empty()) {
      lId = SmallestPlacement([&](const TGuillotinePlacement& pl) {
        const TRect r = RectOf(pl);
        return (lNearFault ? r.Lo(lVertical) == std::int64_t{p} + theCw : r.Hi(lVertical) == p) && lOnSpan(r);
      });
    }
    theSolution.ConstructionFailedPieceId = lId;
  }
  const char* const lCutName = lVertical ? "vertical" : "horizontal";
  const char* const lAxis = lVertical ? "X" : "Y";
  if (lNearFault)
    return Fail(fmt::format("planned cut violates {} edge size/margin: {} cut at {}={}, distance {}, minimum {}",
                            lVertical ? "left" : "top", lCutName, lAxis, p, p, lNearMin));
  return Fail(fmt::format("planned cut violates {} edge size/margin: {} cut at {}={}, distance {}, minimum {}",
                          lVertical ? "right" : "bottom", lCutName, lAxis, p, lFar, lFarMin));
}

// ---- Edging cuts -------------------------------------------------------------------------------------------------

bool TCutBuilder::EmitEdgingSide(char aSide, TRect& aArea) {
  const TGuillotineConfig& c = theConfig;
  const bool lVertical = aSide == 'l' || aSide == 'r';
  const TGuillotineCutOrientation lOrientation = OrientationOf(lVertical);
  std::int32_t lPos = 0;
  switch (aSide) {
    case 'l': lPos = c.EdgingLeft; break;
    // The kerf lies inside the usable area, so the strip keeps its full width. With a length of
    // 3000, an edging of 20 and a kerf of 4, the cut is at 2976 and the edging runs from 2980 to
    // 3000.
    case 'r': lPos = c.SheetLength - c.EdgingRight - theCw; break;
    case 't': lPos = c.EdgingTop; break;
    default: lPos = c.SheetWidth - c.EdgingBottom - theCw;
  }
  const char* const lWord = aSide == 'l' ? "left" : aSide == 'r' ? "right" : aSide == 't' ? "top" : "bottom";
  const bool lInside =
      aArea.Lo(lVertical) < lPos && lPos < aArea.Hi(lVertical) && aArea.Lo(!lVertical) < aArea.Hi(!lVertical);
  if (!lInside) return Fail(fmt::format("{} edging cut cannot be emitted", lWord));
  // Edging cuts that do not count get depth 0 and leave the level alone, so they use up nothing of
  // the depth allowed for the pieces.
  const std::int32_t lDepth = c.CountEdgingInCutDepth ? DepthOf(theLevel, lOrientation) : 0;
  const bool lAdded = lVertical ? TryAddPlannedCut(lOrientation, lPos, aArea.Y, lPos, aArea.Bottom, lDepth, true)
                                : TryAddPlannedCut(lOrientation, aArea.X, lPos, aArea.Right, lPos, lDepth, true);
  // TryAddPlannedCut has already recorded its more exact reason, which Fail keeps; this message is
  // the fallback.
  if (!lAdded) return Fail(fmt::format("{} edging cut cannot be emitted", lWord));
  if (c.CountEdgingInCutDepth) theLevel = {true, lOrientation, lDepth};
  switch (aSide) {
    // The area shrinks with each edging cut, so the next one stops at the cuts made before it.
    // That keeps the edging a guillotine sequence; full-length cuts on all sides would cross in
    // the corners.
    case 'l': aArea.X = std::min(aArea.Right, AddKerfChecked(lPos, theCw, "left edging cut")); break;
    case 'r': aArea.Right = lPos; break;
    case 't': aArea.Y = std::min(aArea.Bottom, AddKerfChecked(lPos, theCw, "top edging cut")); break;
    default: aArea.Bottom = lPos;
  }
  return true;
}

// Cuts the configured edging sides in one of two orders. With aLeftAndTopOnly it stops after those
// two sides, and the segment solver takes care of the others.
void TCutBuilder::EmitEdgingCuts(bool aLeftAndTopOnly) {
  const TGuillotineConfig& c = theConfig;
  if (!HasEdging(c)) return;
  const TInnerArea lInner = InnerArea(c);
  const std::int64_t lTopBottom = (c.EdgingTop > 0) + (c.EdgingBottom > 0);
  const std::int64_t lLeftRight = (c.EdgingLeft > 0) + (c.EdgingRight > 0);
  // The pair that is cut first runs over the full sheet, the second pair just between the inner
  // bounds. Comparing both totals shows which order needs less cutting; on a tie the horizontal
  // pair goes first.
  const std::int64_t lHorizontalFirstLength =
      c.SheetLength * lTopBottom + std::max(0, lInner.Bottom - lInner.Top) * lLeftRight;
  const std::int64_t lVerticalFirstLength =
      c.SheetWidth * lLeftRight + std::max(0, lInner.Right - lInner.Left) * lTopBottom;
  const bool lHorizontalFirst = c.EdgeCutMode == gemAlongLengthFirst ||
                                (c.EdgeCutMode == gemOptimal && lHorizontalFirstLength <= lVerticalFirstLength);
  std::string lOrder = lHorizontalFirst ? "tblr" : "lrtb";
  // Puts the left and top side in front and leaves the usual order behind them. "tl" and "tblr"
  // make "tltblr", and since finished sides are skipped, the sequence is t, l, b, r.
  if (c.CutLeftAndTopEdgesFirst || aLeftAndTopOnly) lOrder = (lHorizontalFirst ? "tl" : "lt") + lOrder;
  if (aLeftAndTopOnly) lOrder.resize(2);
  const auto lConfigured = [&](char aSide) {
    return (aSide == 'l'   ? c.EdgingLeft
            : aSide == 'r' ? c.EdgingRight
            : aSide == 't' ? c.EdgingTop
                           : c.EdgingBottom) > 0;
  };
  TRect lArea{0, 0, c.SheetLength, c.SheetWidth};
  std::string lDone;
  for (char lSide : lOrder) {
    if (lDone.find(lSide) != std::string::npos || !lConfigured(lSide)) continue;
    lDone += lSide;
    if (!EmitEdgingSide(lSide, lArea)) return;
  }
}

// ---- The segment solver ------------------------------------------------------------------------------------------

bool TCutBuilder::Separable(bool aVertical, std::int32_t aPos, const std::vector<std::int32_t>& aPieces,
                            bool aBothSides) const {
  // A piece must end at or before the cut, or start at or after the end of its kerf; one that does
  // neither is hit. With aBothSides both sides must also hold a piece, which distinguishes a split
  // from a trim.
  bool lLow = false;
  bool lHigh = false;
  for (std::int32_t i : aPieces) {
    const TRect r = RectOf(P(i));
    if (r.Hi(aVertical) <= aPos) {
      lLow = true;
    } else if (r.Lo(aVertical) >= std::int64_t{aPos} + theCw) {
      lHigh = true;
    } else {
      return false;
    }
  }
  return !aBothSides || (lLow && lHigh);
}

// Collects what the decisions ask about the segment. There must be at least one piece, since the
// box starts from the first; SolveSegment does not get here with an empty list.
TSegmentFacts TCutBuilder::FactsOf(const TRect& aSegment, const std::vector<std::int32_t>& aPieces) const {
  const TGuillotineConfig& c = theConfig;
  const TRect& s = aSegment;
  TSegmentFacts f;
  f.Count = static_cast<std::int32_t>(aPieces.size());
  f.Box = RectOf(P(aPieces.front()));
  for (std::int32_t i : aPieces) {
    const TRect r = RectOf(P(i));
    f.Box = {std::min(f.Box.X, r.X), std::min(f.Box.Y, r.Y), std::max(f.Box.Right, r.Right),
             std::max(f.Box.Bottom, r.Bottom)};
  }
  const TRect& b = f.Box;
  // A trim closer than one kerf past a piece's far edge leaves no room for the cut that frees that piece later.
  const auto lNearMiss = [&](bool aVertical, std::int32_t aEdge) {
    // With a kerf of 4 and a trim at 100, a piece that ends at 98 would need its own cut from 98
    // to 102, right across the trim. Such a trim is not offered.
    return std::any_of(aPieces.begin(), aPieces.end(), [&](std::int32_t i) {
      const std::int64_t lRest = std::int64_t{aEdge} - RectOf(P(i)).Hi(aVertical);
      return lRest > 0 && lRest < theCw;
    });
  };
  f.TrimRight = b.Right < s.Right && s.X < b.Right && Separable(true, b.Right, aPieces, false) &&
                LengthAllowed(true, s.Y, s.Bottom) && !lNearMiss(true, b.Right);
  f.TrimBottom = b.Bottom < s.Bottom && s.Y < b.Bottom && Separable(false, b.Bottom, aPieces, false) &&
                 LengthAllowed(false, s.X, s.Right) && !lNearMiss(false, b.Bottom);
  const std::int64_t lRightRest = std::int64_t{s.Right} - b.Right - theCw;
  const std::int64_t lRightEdgingPos = std::int64_t{c.SheetLength} - c.EdgingRight - theCw;
  // Applies to a segment that reaches the sheet edge, with one unit of tolerance. With a length of
  // 3000, an edging of 20, a kerf of 4 and a box that ends at 2976, the rest is 20 and counts as
  // edging.
  f.RightRestIsEdging = lRightRest > 0 && c.EdgingRight > 0 && s.Right == c.SheetLength &&
                        lRightRest <= std::int64_t{c.EdgingRight} + 1 && lRightEdgingPos + 1 >= b.Right;
  const std::int64_t lBottomRest = std::int64_t{s.Bottom} - b.Bottom - theCw;
  const std::int64_t lBottomEdgingPos = std::int64_t{c.SheetWidth} - c.EdgingBottom - theCw;
  f.BottomRestIsEdging = lBottomRest > 0 && c.EdgingBottom > 0 && s.Bottom == c.SheetWidth &&
                         lBottomRest <= std::int64_t{c.EdgingBottom} + 1 && lBottomEdgingPos + 1 >= b.Bottom;
  // The size is taken behind the kerf and clamped at 0, because a box close to the segment edge
  // would give a negative height.
  f.BottomStripReusable = ReusableClass(c, s.Right - s.X, std::max(0, s.Bottom - b.Bottom - theCw)) != gwcPureWaste;
  f.RightStripReusable = ReusableClass(c, std::max(0, s.Right - b.Right - theCw), s.Bottom - s.Y) != gwcPureWaste;
  f.EdgingOptimal = HasEdging(c) && c.EdgeCutMode == gemOptimal;
  return f;
}

// Finds a cut with pieces on both sides along the far edge of one of them. The first candidate
// that hits no piece is taken, so the split lies as far to the left or top as possible.
TAction TCutBuilder::FindSplit(const TRect& aSegment, const std::vector<std::int32_t>& aPieces, bool aVertical) const {
  std::vector<std::int32_t> lCandidates;
  for (std::int32_t i : aPieces) {
    const std::int32_t lEdge = RectOf(P(i)).Hi(aVertical);
    if (aSegment.Lo(aVertical) < lEdge && lEdge < aSegment.Hi(aVertical)) lCandidates.push_back(lEdge);
  }
  SortUniqueInts(lCandidates);
  // The cut runs through the whole segment whatever its position, so one test of the length covers
  // the candidates together.
  if (!LengthAllowed(aVertical, aSegment.Lo(!aVertical), aSegment.Hi(!aVertical))) return {};
  for (std::int32_t lPos : lCandidates) {
    if (Separable(aVertical, lPos, aPieces, true)) return Split(aVertical, lPos);
  }
  return {};
}

// Looks for a horizontal cut just above the lowest piece, so that the area to the right of it
// becomes one reusable rest instead of being divided by other cuts.
TAction TCutBuilder::FindCornerSplit(const TRect& aSegment, const std::vector<std::int32_t>& aPieces) const {
  const TRect& s = aSegment;
  const TGuillotinePlacement* lLowest = nullptr;
  for (std::int32_t i : aPieces) {
    if (!lLowest || RectOf(P(i)).Bottom > RectOf(*lLowest).Bottom) lLowest = &P(i);
  }
  const std::int32_t t = lLowest->Y;
  const std::int32_t r = RectOf(*lLowest).Right;
  // There must be material above the piece, and the rectangle to its right, from its top down to
  // the segment edge, must be worth keeping.
  if (!(s.Y < t) || ReusableClass(theConfig, std::max(0, s.Right - theCw - r), s.Bottom - t) == gwcPureWaste) return {};
  std::int32_t m = s.Y;
  // Finds how far down the pieces reach that lie above and extend beyond the right side of the
  // lowest piece. They are what bounds the corner from above.
  for (std::int32_t i : aPieces) {
    const TRect lRect = RectOf(P(i));
    if (lRect.Bottom <= t && lRect.Right > r) m = std::max(m, lRect.Bottom);
  }
  // With more than a kerf of free height between those pieces and the lowest one, the rest could
  // reach higher and this cut would shorten it. With a kerf of 4 and a top at 504, pieces that end
  // at 500 let the cut at 500 through, while pieces that end at 480 do not.
  if (std::int64_t{theCw} + m < t) return {};
  const std::int32_t lPos = t - theCw;
  if (s.Y < lPos && lPos < s.Bottom && Separable(false, lPos, aPieces, true) && LengthAllowed(false, s.X, s.Right))
    return Split(false, lPos);
  return {};
}

// A split across the axis of a trim (a vertical split instead of a bottom trim, aVertical true) that saves more
// cut length than it costs: the sides' own trims against the one trim over the whole segment.
TAction TCutBuilder::BestSplitForTrim(const TRect& aSegment, const std::vector<std::int32_t>& aPieces,
                                      const TSegmentFacts& aFacts, bool aVertical) const {
  // This split stands in for a trim, so without that trim there is nothing to replace.
  if (aVertical ? !aFacts.TrimBottom : !aFacts.TrimRight) return {};
  std::vector<std::int32_t> lCandidates;
  for (std::int32_t i : aPieces) {
    const TRect r = RectOf(P(i));
    // Both edges of a piece are candidates: along its far side, or one kerf before its near side
    // so that the kerf ends where the piece starts.
    for (std::int64_t lEdge : {std::int64_t{r.Hi(aVertical)}, std::int64_t{r.Lo(aVertical)} - theCw}) {
      if (aSegment.Lo(aVertical) < lEdge && lEdge < aSegment.Hi(aVertical))
        lCandidates.push_back(static_cast<std::int32_t>(lEdge));
    }
  }
  SortUniqueInts(lCandidates);
  TAction lBest;
  std::int64_t lBestScore = 0;
  for (std::int32_t lPos : lCandidates) {
    const std::int64_t lScore = TrimSplitScore(aSegment, aPieces, aFacts, aVertical, lPos);
    // Starts from 0 and must be exceeded, so a split that saves nothing is not taken and the
    // earlier position wins a tie.
    if (lScore > lBestScore) {
      lBestScore = lScore;
      lBest = Split(aVertical, lPos);
    }
  }
  return lBest;
}

// For BestSplitForTrim: the cut length the split at aPos saves, or 0 when it does not qualify.
std::int64_t TCutBuilder::TrimSplitScore(const TRect& aSegment, const std::vector<std::int32_t>& aPieces,
                                         const TSegmentFacts& aFacts, bool aVertical, std::int32_t aPos) const {
  if (!Separable(aVertical, aPos, aPieces, true) ||
      !LengthAllowed(aVertical, aSegment.Lo(!aVertical), aSegment.Hi(!aVertical)))
    return 0;
  // Both values are replaced in the loop, since Separable has confirmed that there are pieces on
  // both sides of the split.
  std::int32_t lLowFar = std::numeric_limits<std::int32_t>::min();
  std::int32_t lHighFar = lLowFar;
  for (std::int32_t i : aPieces) {
    const TRect r = RectOf(P(i));
    std::int32_t& lFar = r.Hi(aVertical) <= aPos ? lLowFar : lHighFar;
    lFar = std::max(lFar, r.Hi(!aVertical));
  }
  const std::int32_t lSegmentFar = aFacts.Box.Hi(!aVertical);
  // A split made before the trim also runs through the strip that the trim would have removed.
  // That extra length is the first part of its cost.
  std::int64_t lCost = std::int64_t{aSegment.Hi(!aVertical)} - lSegmentFar;
  const std::pair<std::int32_t, std::int32_t> lSides[] = {{aSegment.Lo(aVertical), aPos},
                                                          {aPos + theCw, aSegment.Hi(aVertical)}};
  const std::int32_t lFars[] = {lLowFar, lHighFar};
  for (std::size_t k = 0; k < 2; ++k) {
    if (lFars[k] >= lSegmentFar) continue;
    if (!LengthAllowed(!aVertical, lSides[k].first, lSides[k].second)) return 0;
    lCost += std::int64_t{lSides[k].second} - lSides[k].first;
  }
  return std::max<std::int64_t>(0, std::int64_t{aSegment.Hi(aVertical)} - aSegment.Lo(aVertical) - lCost);
}

// Chooses between the bottom trim (true) and the right trim when both are possible. The trim made
// first leaves a strip over the full segment, the second just a shortened one.
bool TCutBuilder::HorizontalPreferred(const TRect& aSegment, const TSegmentFacts& aFacts) const {
  const TRect& s = aSegment;
  // If the right rest is mere edging and the bottom strip can be kept, the bottom goes first so
  // that the strip keeps its full width. The next line is the mirror case.
  if (aFacts.EdgingOptimal && aFacts.RightRestIsEdging && aFacts.BottomStripReusable) return true;
  if (aFacts.EdgingOptimal && aFacts.BottomRestIsEdging && aFacts.RightStripReusable) return false;
  switch (theConfig.CutOrderStrategy) {
    case gcosVerticalFirst: return false;
    case gcosHorizontalFirst: return true;
    // A horizontal cut is as long as the segment is wide, so it is the shorter one in a segment
    // that is higher than wide. A square gives false for both strategies, which means vertical.
    case gcosShorterFirst: return s.Right - s.X < s.Bottom - s.Y;
    case gcosLongerFirst: return s.Bottom - s.Y < s.Right - s.X;
    default: {
      const auto lScore = [&](std::int32_t aL, std::int32_t aW) -> std::int64_t {
        if (aL <= 0 || aW <= 0) return -1;
        const TGuillotineWasteClass lClass = ReusableClass(theConfig, aL, aW);
        // The class outweighs the area while areas stay below 10^12. A bottom strip of 1000 x 300
        // in the minimum class scores 10^12 + 300000 and beats a right strip of 400 x 900 that is
        // pure waste and scores 360000.
        return RectArea(aL, aW) + (lClass == gwcReusableMin         ? 1000000000000
                                   : lClass == gwcReusablePreferred ? 2000000000000
                                                                    : 0);
      };
      return lScore(s.Right - s.X, s.Bottom - aFacts.Box.Bottom - theCw) >
             lScore(s.Right - aFacts.Box.Right - theCw, s.Bottom - s.Y);
    }
  }
}

TAction TCutBuilder::TrimOrBestSplit(const TRect& aSegment, const std::vector<std::int32_t>& aPieces,
                                     const TSegmentFacts& aFacts, bool aRight) {
  // The trim is replaced in the exact search alone, and by a split across it: a right trim by a
  // horizontal split, a bottom trim by a vertical one.
  if (theSearch && theExact) {
    const TAction lSplit = BestSplitForTrim(aSegment, aPieces, aFacts, !aRight);
    if (lSplit.Valid) return lSplit;
  }
  return aRight ? Split(true, aFacts.Box.Right) : Split(false, aFacts.Box.Bottom);
}

// Requires that both trims are possible, because the last line takes one of them without a further
// test.
TAction TCutBuilder::BothTrimsRule(const TRect& aSegment, const std::vector<std::int32_t>& aPieces,
                                   const TSegmentFacts& aFacts) {
  if (theSearch && theExact) {
    for (bool lVertical : {true, false}) {
      const TAction lSplit = BestSplitForTrim(aSegment, aPieces, aFacts, lVertical);
      if (lSplit.Valid) return lSplit;
    }
  }
  return HorizontalPreferred(aSegment, aFacts) ? Split(false, aFacts.Box.Bottom) : Split(true, aFacts.Box.Right);
}

TAction TCutBuilder::SearchedAction(const TRect& aSegment, const std::vector<std::int32_t>& aPieces,
                                    const TLevel& aLevel, const TSegmentFacts& aFacts) {
  // The search pays off where a trim competes with splits. Without an open trim the plain rules
  // decide.
  if (!theSearch || !theExact || !(aFacts.TrimRight || aFacts.TrimBottom)) return {};
  TGuillotineThreadState& lState = ThreadState();
  ++lState.CutPlanSearches;
  theSearchCalls = 0;
  theSearchCapped = false;
  TAction lFirst;
  const std::int64_t lCost = SearchCost(aSegment, aPieces, aLevel, &lFirst);
  if (theSearchCapped) ++lState.CutPlanSearchesCapped;
  // A search that reached its call limit may still have found a complete tree earlier, and that
  // one is used. An invalid action sends the caller back to its rules.
  return lCost < cInfiniteCost ? lFirst : TAction{};
}

// The least total cut length of a guillotine tree for the segment within the depth and length limits, and the first
// cut of the best tree in aFirst (the top-level call only). Every call counts against the search's limit; beyond it
// the cost is infinite.
std::int64_t TCutBuilder::SearchCost(const TRect& aSegment, const std::vector<std::int32_t>& aPieces,
                                     const TLevel& aLevel, TAction* aFirst) {
  // The recursion tries the trims and splits of each segment again in its parts, so the number of
  // calls can grow steeply with the pieces. The limit keeps the running time bounded.
  if (++theSearchCalls > cCutPlanSearchCallLimit) {
    theSearchCapped = true;
    return cInfiniteCost;
  }
  // A part without pieces is left over as a whole and needs no further cut.
  if (aPieces.empty()) return 0;
  TRect lBox = RectOf(P(aPieces.front()));
  for (std::int32_t i : aPieces) {
    const TRect r = RectOf(P(i));
    lBox = {std::min(lBox.X, r.X), std::min(lBox.Y, r.Y), std::max(lBox.Right, r.Right),
            std::max(lBox.Bottom, r.Bottom)};
  }
  std::int64_t lBest = cInfiniteCost;
  TAction lAction;
  std::vector<std::int32_t> lLow, lHigh;
  // Costs one cut and, through the recursion, the best continuation on both of its sides. It
  // leaves lBest alone if the cut breaks a limit, hits a piece or leaves a side that cannot be
  // finished.
  const auto lTry = [&](bool aVertical, std::int32_t aPos, bool aTrim) {
    if (theSearchCalls > cCutPlanSearchCallLimit) return;
    const TGuillotineCutOrientation lOrientation = OrientationOf(aVertical);
    const std::int32_t lDepth = DepthOf(aLevel, lOrientation);
    if (!DepthAllowed(lDepth) || !LengthAllowed(aVertical, aSegment.Lo(!aVertical), aSegment.Hi(!aVertical))) return;
    lLow.clear();
    lHigh.clear();
    for (std::int32_t i : aPieces) {
      const TRect r = RectOf(P(i));
      if (r.Hi(aVertical) <= aPos)
        lLow.push_back(i);
      else if (r.Lo(aVertical) >= std::int64_t{aPos} + theCw)
        lHigh.push_back(i);
      else
        return;
    }
    // A trim may have an empty side and a split may not. An empty side here would repeat a trim or
    // cut waste for no gain.
    if (!aTrim && (lLow.empty() || lHigh.empty())) return;
    const std::vector<std::int32_t> lHighPieces = lHigh;
    const TLevel lNext{true, lOrientation, lDepth};
    TRect lLowSide = aSegment;
    TRect lHighSide = aSegment;
    (aVertical ? lLowSide.Right : lLowSide.Bottom) = aPos;
    (aVertical ? lHighSide.X : lHighSide.Y) = aPos + theCw;
    const std::int64_t lLowCost = SearchCost(lLowSide, lLow, lNext, nullptr);
    if (lLowCost >= cInfiniteCost) return;
    const std::int64_t lHighCost = lHighPieces.empty() ? 0 : SearchCost(lHighSide, lHighPieces, lNext, nullptr);
    if (lHighCost >= cInfiniteCost) return;
    // The cut runs through the whole segment across its own axis. In a segment of 1000 x 500 a
    // vertical cut costs 500, plus what the two sides need.
    const std::int64_t lCost = std::int64_t{aSegment.Hi(!aVertical)} - aSegment.Lo(!aVertical) + lLowCost + lHighCost;
    // On equal cost the first option found stays: the right trim, then the bottom trim, then
    // vertical splits before horizontal ones.
    if (lCost < lBest) {
      lBest = lCost;
      lAction = Split(aVertical, aPos);
    }
  };
  // A trim whose kerf does not fit into the segment would run into the cut that made it (TryAddPlannedCut refuses it).
  const auto lKerfFits = [&](bool aVertical, std::int32_t aPos) {
    const std::int32_t lEnd = aSegment.Hi(aVertical);
    // The kerf may reach beyond the segment where that is the sheet edge itself and edge cuts are
    // allowed.
    return std::int64_t{aPos} + theCw <= lEnd ||
           (theConfig.AllowEdgeCuts && lEnd == (aVertical ? theConfig.SheetLength : theConfig.SheetWidth));
  };
  if (lBox.Right < aSegment.Right && lKerfFits(true, lBox.Right)) lTry(true, lBox.Right, true);
  if (lBox.Bottom < aSegment.Bottom && lKerfFits(false, lBox.Bottom)) lTry(false, lBox.Bottom, true);
  for (bool lVertical : {true, false}) {
    std::vector<std::int32_t> lCandidates;
    for (std::int32_t i : aPieces) {
      const TRect r = RectOf(P(i));
      for (std::int64_t lEdge : {std::int64_t{r.Hi(lVertical)}, std::int64_t{r.Lo(lVertical)} - theCw}) {
        if (aSegment.Lo(lVertical) < lEdge && lEdge < aSegment.Hi(lVertical))
          lCandidates.push_back(static_cast<std::int32_t>(lEdge));
      }
    }
    SortUniqueInts(lCandidates);
    for (std::int32_t lPos : lCandidates) lTry(lVertical, lPos, false);
  }
  // Without a finite option only a lone placement that fills the segment, or needs no more than the builder's own
  // trims of the left and top side, costs nothing; anything else cannot be cut within the limits (a cost of 0 would
  // make it look cheapest).
  if (lBest >= cInfiniteCost) {
    // True when the piece touches the near side of the segment, or when more than one kerf lies
    // before it. In the second case Decide will make the left or top trim; a smaller gap leaves no
    // room for one.
    const auto lNear = [&](bool aVertical) {
      return lBox.Lo(aVertical) == aSegment.Lo(aVertical) ||
             std::int64_t{lBox.Lo(aVertical)} - theCw > aSegment.Lo(aVertical);
    };
    const bool lLone = aPieces.size() == 1 && lBox.Right == aSegment.Right && lBox.Bottom == aSegment.Bottom &&
                       lNear(true) && lNear(false);
    return lLone && !theSearchCapped ? 0 : cInfiniteCost;
  }
  if (aFirst) *aFirst = lAction;
  return lBest;
}

// The decisions that apply only when the edging is left to the segment solver (steps a to i).
TAction TCutBuilder::DecideEdgingOptimal(const TRect& aSegment, const std::vector<std::int32_t>& aPieces,
                                         const TLevel& aLevel, const TSegmentFacts& f) {
  // Takes its rules in order and returns an invalid action if none applies. Decide then goes on
  // with the trims of the left and top side.
  const bool lVerticalDepth = DepthAllowed(DepthOf(aLevel, gcoVertical));
  const bool lHorizontalDepth = DepthAllowed(DepthOf(aLevel, gcoHorizontal));
  const bool lVerticalLevel = !aLevel.HasDirection || aLevel.Direction == gcoVertical;
  const bool lHorizontalLevel = !aLevel.HasDirection || aLevel.Direction == gcoHorizontal;
  TAction lAction;
  // The right rest is mere edging and the strip below is not worth keeping, so the columns are
  // separated first and the edging falls to the last one. The level must not already run the other
  // way, as the vertical split would then open a new one.
  if (f.TrimRight && f.RightRestIsEdging && !f.BottomStripReusable && lVerticalLevel && lVerticalDepth)
    lAction = FindSplit(aSegment, aPieces, true);
  if (!lAction.Valid && f.TrimBottom && f.BottomRestIsEdging && !f.RightStripReusable && lHorizontalLevel &&
      lHorizontalDepth)
    lAction = FindSplit(aSegment, aPieces, false);
  if (!lAction.Valid) lAction = SearchedAction(aSegment, aPieces, aLevel, f);
  if (lAction.Valid) return lAction;
  if (f.TrimRight && f.TrimBottom) return BothTrimsRule(aSegment, aPieces, f);
  // A right strip that is neither edging nor reusable has no value as a whole, so the rows may be
  // split through it. A strip worth keeping is left to the trim below, which takes it off in one
  // piece.
  if (f.TrimRight && !f.TrimBottom && !f.RightRestIsEdging && !f.RightStripReusable && lHorizontalDepth)
    lAction = FindSplit(aSegment, aPieces, false);
  const bool lBottomOnly = f.TrimBottom && !f.TrimRight && !f.BottomRestIsEdging && !f.BottomStripReusable;
  if (!lAction.Valid && lBottomOnly && lVerticalDepth) lAction = FindSplit(aSegment, aPieces, true);
  if (!lAction.Valid && lBottomOnly && lHorizontalDepth) lAction = FindCornerSplit(aSegment, aPieces);
  if (lAction.Valid) return lAction;
  if (f.TrimRight) return TrimOrBestSplit(aSegment, aPieces, f, true);
  if (f.TrimBottom) return TrimOrBestSplit(aSegment, aPieces, f, false);
  return {};
}

// The decisions after the trims of the left and top side (steps 3 to 10).
TAction TCutBuilder::DecideTrimsAndSplits(const TRect& aSegment, const std::vector<std::int32_t>& aPieces,
                                          const TLevel& aLevel, const TSegmentFacts& f) {
  const TRect& s = aSegment;
  const bool lVerticalDepth = DepthAllowed(DepthOf(aLevel, gcoVertical));
  const bool lHorizontalDepth = DepthAllowed(DepthOf(aLevel, gcoHorizontal));
  // The searched cut goes before the rules, as it compares whole cutting trees while the rules
  // look at one cut.
  TAction lAction = SearchedAction(aSegment, aPieces, aLevel, f);
  if (lAction.Valid) return lAction;
  if (f.TrimRight && f.TrimBottom) return BothTrimsRule(aSegment, aPieces, f);
  if (theSearch && f.TrimRight) {
    const TAction lSplit = FindSplit(aSegment, aPieces, true);
    if (lSplit.Valid) {
      // Looks at the pieces behind the split: how far they reach to the right and down. The split
      // is worthwhile if they are the ones that set the right edge of the box and there is free
      // height below them.
      std::int32_t lReach = std::numeric_limits<std::int32_t>::min();
      std::int32_t lBottom = std::numeric_limits<std::int32_t>::min();
      for (std::int32_t i : aPieces) {
        const TRect r = RectOf(P(i));
        if (r.X < std::int64_t{lSplit.Pos} + theCw) continue;
        lReach = std::max(lReach, r.Right);
        lBottom = std::max(lBottom, r.Bottom);
      }
      // Behind the split, a horizontal cut below the pieces can run through to the right edge, and
      // the right trim then has to be no longer than the pieces are high. Both lengths are checked
      // here. The height left below must exceed the width left at the right, so that the larger
      // rest stays undivided.
      if (lReach == f.Box.Right && lBottom < s.Bottom && LengthAllowed(false, lSplit.Pos + theCw, s.Right) &&
          LengthAllowed(true, s.Y, lBottom) && s.Right - f.Box.Right < s.Bottom - lBottom)
        return lSplit;
    }
  }
  if (f.TrimRight && !f.TrimBottom && !(f.EdgingOptimal && f.RightRestIsEdging) && !f.RightStripReusable &&
      lHorizontalDepth)
    lAction = FindSplit(aSegment, aPieces, false);
  const bool lBottomOnly =
      f.TrimBottom && !f.TrimRight && !(f.EdgingOptimal && f.BottomRestIsEdging) && !f.BottomStripReusable;
  if (!lAction.Valid && lBottomOnly && lVerticalDepth) lAction = FindSplit(aSegment, aPieces, true);
  if (!lAction.Valid && lBottomOnly && lHorizontalDepth) lAction = FindCornerSplit(aSegment, aPieces);
  if (lAction.Valid) return lAction;
  if (f.TrimRight) return TrimOrBestSplit(aSegment, aPieces, f, true);
  if (f.TrimBottom) return TrimOrBestSplit(aSegment, aPieces, f, false);
  const TGuillotineCutOrderStrategy lOrder = theConfig.CutOrderStrategy;
  const bool lHorizontalFirst = lOrder == gcosHorizontalFirst ||
                                (lOrder == gcosShorterFirst && s.Right - s.X < s.Bottom - s.Y) ||
                                (lOrder == gcosLongerFirst && s.Bottom - s.Y < s.Right - s.X);
  // No trim is left here, so the pieces fill the segment to the right and bottom. The preferred
  // direction is tried first and the other one afterwards; if neither has a split the action is
  // invalid.
  lAction = FindSplit(aSegment, aPieces, !lHorizontalFirst);
  if (!lAction.Valid) lAction = FindSplit(aSegment, aPieces, lHorizontalFirst);
  return lAction;
}

TAction TCutBuilder::Decide(const TRect& aSegment, const std::vector<std::int32_t>& aPieces, const TLevel& aLevel,
                            const TSegmentFacts& aFacts) {
  // Goes before the trims of the left and top side, because here the edging at the right and
  // bottom is still part of the segment and influences which cut should come first.
  if (aFacts.EdgingOptimal) {
    const TAction lAction = DecideEdgingOptimal(aSegment, aPieces, aLevel, aFacts);
    if (lAction.Valid) return lAction;
  }
  const TRect& s = aSegment;
  const TRect& b = aFacts.Box;
  // The trim ends its kerf where the first piece starts: with a piece at 24 and a kerf of 4 the
  // cut is at 20. A gap of exactly one kerf gives no trim, since the cut would lie on the edge of
  // the segment.
  if (s.X < std::int64_t{b.X} - theCw && LengthAllowed(true, s.Y, s.Bottom)) return Split(true, b.X - theCw);
  if (s.Y < std::int64_t{b.Y} - theCw && LengthAllowed(false, s.X, s.Right)) return Split(false, b.Y - theCw);
  return DecideTrimsAndSplits(aSegment, aPieces, aLevel, aFacts);
}

// Emits the cut before it descends into the two sides, so a parent stands before its children in
// the cut list. DeriveWaste and CheckOrderSequence replay the list and depend on that order.
void TCutBuilder::Perform(const TRect& aSegment, const std::vector<std::int32_t>& aPieces, const TLevel& aLevel,
                          const TAction& aAction) {
  const bool v = aAction.Vertical;
  const TGuillotineCutOrientation lOrientation = OrientationOf(v);
  const std::int32_t lDepth = DepthOf(aLevel, lOrientation);
  const bool lAdded =
      v ? TryAddPlannedCut(lOrientation, aAction.Pos, aSegment.Y, aAction.Pos, aSegment.Bottom, lDepth, false)
        : TryAddPlannedCut(lOrientation, aSegment.X, aAction.Pos, aSegment.Right, aAction.Pos, lDepth, false);
  if (!lAdded) return;
  const TLevel lNext{true, lOrientation, lDepth};
  std::vector<std::int32_t> lLow, lHigh;
  for (std::int32_t i : aPieces) {
    const TRect r = RectOf(P(i));
    // A piece that the cut hits would land in neither list and drop out unnoticed;
    // TryAddPlannedCut has refused such a cut before.
    if (r.Hi(v) <= aAction.Pos) lLow.push_back(i);
    if (r.Lo(v) >= std::int64_t{aAction.Pos} + theCw) lHigh.push_back(i);
  }
  TRect lLowSide = aSegment;
  (v ? lLowSide.Right : lLowSide.Bottom) = aAction.Pos;
  SolveSegment(lLowSide, lLow, lNext);
  // There is no far side when the kerf uses up the rest of the segment. In a segment that ends at
  // 3000 a cut at 2998 with a kerf of 4 leaves nothing behind it.
  if (std::int64_t{aAction.Pos} + theCw < aSegment.Hi(v)) {
    TRect lHighSide = aSegment;
    (v ? lHighSide.X : lHighSide.Y) = aAction.Pos + theCw;
    SolveSegment(lHighSide, lHigh, lNext);
  }
}

void TCutBuilder::SolveSegment(const TRect& aSegment, const std::vector<std::int32_t>& aPieces, const TLevel& aLevel) {
  // A segment without pieces stays whole and later turns up as one leftover rectangle.
  if (Failed() || aSegment.Empty() || aPieces.empty()) return;
  const TSegmentFacts lFacts = FactsOf(aSegment, aPieces);
  const TAction lAction = Decide(aSegment, aPieces, aLevel, lFacts);
  // Two or more pieces without an action mean that the layout cannot be cut this way. A single
  // piece without one is accepted here, and DeriveWaste checks later whether it fills its segment
  // exactly.
  if (lAction.Valid)
    Perform(aSegment, aPieces, aLevel, lAction);
  else if (aPieces.size() >= 2)
    Fail("no valid guillotine action for multi-piece segment");
}

// ---- Fallbacks and the main builder ------------------------------------------------------------------------------

// Columns (aColumns) or rows of the placements that share their left (top) side: full cuts between them, cross cuts
// between the pieces of one column, and a third level beside the pieces narrower than their column.
void TCutBuilder::BuildFallbackCuts(bool aColumns, const TRect& aArea) {
  const bool v = aColumns;
  const TGuillotineCutOrientation lMain = OrientationOf(v);
  // The scheme has at most three levels: between the columns, across one column, and beside a
  // narrow piece. The first continues the level that the edging left behind.
  const std::int32_t d1 = DepthOf(theLevel, lMain);
  const std::int32_t d2 = d1 + 1;
  const std::int32_t d3 = d2 + 1;
  const auto lCut = [&](bool aVertical, std::int32_t aPos, std::int32_t aFrom, std::int32_t aTo, std::int32_t aDepth) {
    return aVertical ? TryAddPlannedCut(gcoVertical, aPos, aFrom, aPos, aTo, aDepth, false)
                     : TryAddPlannedCut(gcoHorizontal, aFrom, aPos, aTo, aPos, aDepth, false);
  };
  std::vector<TRect> lInside;
  for (const TGuillotinePlacement& p : theSolution.Placements) {
    const TRect r = RectOf(p);
    // Placements that reach out of the area get no cuts here; BuildCuts leaves them out of its
    // count of columns and rows as well.
    if (r.X >= aArea.X && r.Y >= aArea.Y && r.Right <= aArea.Right && r.Bottom <= aArea.Bottom) lInside.push_back(r);
  }
  std::vector<std::int32_t> lStarts;
  for (const TRect& r : lInside) lStarts.push_back(r.Lo(v));
  SortUniqueInts(lStarts);
  const std::int32_t lLo = aArea.Lo(v), lHi = aArea.Hi(v), lCrossLo = aArea.Lo(!v), lCrossHi = aArea.Hi(!v);
  for (std::int32_t lStart : lStarts) {
    std::vector<TRect> lMembers;
    for (const TRect& r : lInside) {
      if (r.Lo(v) == lStart) lMembers.push_back(r);
    }
    std::int32_t lEnd = lStart;
    std::int32_t lTop = lCrossHi;
    std::vector<std::int32_t> lPositions;
    for (const TRect& r : lMembers) {
      // A column is as wide as its widest member, so one cut at lEnd clears all its members. A
      // piece of another column that reaches across this line makes TryAddPlannedCut fail, and
      // with it the scheme.
      lEnd = std::max(lEnd, r.Hi(v));
      lTop = std::min(lTop, r.Lo(!v));
      // A member asks for a cut behind it and one in front of it. With members exactly one kerf
      // apart both requests give the same position, which is why the list is made unique.
      if (r.Hi(!v) < lCrossHi) lPositions.push_back(r.Hi(!v));
      if (std::int64_t{r.Lo(!v)} - theCw > lCrossLo) lPositions.push_back(r.Lo(!v) - theCw);
    }
    SortUniqueInts(lPositions);
    const std::int64_t lBefore = std::int64_t{lStart} - theCw;
    // The column is freed at its front and its back before the cross cuts, because these run from
    // lStart to lEnd and need a separate column to divide.
    if (lLo < lBefore && lBefore < lHi && !lCut(v, lStart - theCw, lCrossLo, lCrossHi, d1)) return;
    if (lEnd < lHi && !lCut(v, lEnd, lCrossLo, lCrossHi, d1)) return;
    const std::int64_t lAbove = std::int64_t{lTop} - theCw;
    if (lCrossLo < lAbove && lAbove < lCrossHi && !lCut(!v, lTop - theCw, lStart, lEnd, d2)) return;
    for (std::int32_t lPos : lPositions) {
      if (lCrossLo < lPos && lPos < lCrossHi && !lCut(!v, lPos, lStart, lEnd, d2)) return;
    }
    // If the depth limit rules out the third level, a piece narrower than its column is left
    // uncut. DeriveWaste then fails, as the leaf is larger than the piece.
    if (theConfig.MaxCutDepth > 0 && theConfig.MaxCutDepth < d3) continue;
    for (const TRect& r : lMembers) {
      // In a column from 0 to 500 a piece that ends at 300 gets its own cut at 300, just as long
      // as the piece is high.
      if (r.Hi(v) < lEnd && !lCut(v, r.Hi(v), r.Lo(!v), r.Hi(!v), d3)) return;
    }
  }
}

// Looks at the cuts from aFrom on, so edging cuts that were made before the solver started are not
// judged.
bool TCutBuilder::CutTooDeep(std::size_t aFrom) const {
  if (theConfig.MaxCutDepth <= 0) return false;
  return std::any_of(theSolution.Cuts.begin() + static_cast<std::ptrdiff_t>(aFrom), theSolution.Cuts.end(),
                     [&](const TGuillotineCut& aCut) { return aCut.Depth > theConfig.MaxCutDepth; });
}

// Tests the depth after the cuts are made, because TryAddPlannedCut does not look at it. A cut
// that is too deep becomes a failure like the others, so the caller has one result to check.
bool TCutBuilder::RunFallback(bool aColumns, const TRect& aArea, std::size_t aCutCount) {
  BuildFallbackCuts(aColumns, aArea);
  if (!Failed() && CutTooDeep(aCutCount)) Fail("fallback cuts exceed max cut depth");
  return !Failed();
}

// Lets the segment solver try first, then both fallbacks. An attempt starts again from the cuts
// that were there before, and the failure of the last one is what remains.
void TCutBuilder::BuildCuts() {
  const TGuillotineConfig& c = theConfig;
  std::vector<std::int32_t> lAll(theSolution.Placements.size());
  // The solver refers to placements by index, so their order must not change until the cuts are
  // complete.
  std::iota(lAll.begin(), lAll.end(), 0);
  TRect lArea{0, 0, c.SheetLength, c.SheetWidth};
  // With optimal edging the area includes the edging strips, except for a left or top side already
  // cut, so that the trims of the solver can remove them. In the other modes the edging is done
  // and the inner area remains.
  if (HasEdging(c) && c.EdgeCutMode == gemOptimal) {
    if (c.CutLeftAndTopEdgesFirst && c.EdgingLeft > 0) lArea.X = AddKerfChecked(c.EdgingLeft, theCw, "left edging cut");
    if (c.CutLeftAndTopEdgesFirst && c.EdgingTop > 0) lArea.Y = AddKerfChecked(c.EdgingTop, theCw, "top edging cut");
  } else {
    const TInnerArea lInner = InnerArea(c);
    lArea = {lInner.Left, lInner.Top, lInner.Right, lInner.Bottom};
  }
  const std::size_t lCutCount = theSolution.Cuts.size();
  const std::string lMessage = theSolution.MessageText;
  SolveSegment(lArea, lAll, theLevel);
  if (!Failed() && !CutTooDeep(lCutCount)) return;
  std::string lBlamed;
  // Takes back an attempt: its cuts, the failure and the message. The edging cuts before lCutCount
  // stay. The blamed piece is remembered, as the next attempt may fail without naming one.
  const auto lUndo = [&] {
    if (!theSolution.ConstructionFailedPieceId.empty()) lBlamed = theSolution.ConstructionFailedPieceId;
    theSolution.Cuts.resize(lCutCount);
    theSolution.ConstructionFailed = false;
    theSolution.ConstructionFailedPieceId.clear();
    theSolution.MessageText = lMessage;
  };
  lUndo();
  bool lColumnsFirst = c.FirstCutDirection == gfdVertical;
  if (c.FirstCutDirection == gfdAny) {
    std::vector<std::int32_t> lXs, lYs;
    for (const TGuillotinePlacement& p : theSolution.Placements) {
      const TRect r = RectOf(p);
      if (r.X < lArea.X || r.Y < lArea.Y || r.Right > lArea.Right || r.Bottom > lArea.Bottom) continue;
      lXs.push_back(r.X);
      lYs.push_back(r.Y);
    }
    SortUniqueInts(lXs);
    SortUniqueInts(lYs);
    // The direction with fewer distinct starting edges needs fewer full cuts and goes first. Three
    // different X and five different Y give columns; on a tie rows are tried first.
    lColumnsFirst = lXs.size() < lYs.size();
  }
  if (RunFallback(lColumnsFirst, lArea, lCutCount)) return;
  lUndo();
  if (RunFallback(!lColumnsFirst, lArea, lCutCount)) return;
  // A piece named by the last attempt is kept. Otherwise the one remembered from an earlier
  // attempt is reported.
  if (theSolution.ConstructionFailedPieceId.empty()) theSolution.ConstructionFailedPieceId = lBlamed;
}

// ---- Waste -------------------------------------------------------------------------------------------------------

void TCutBuilder::DeriveWaste(const std::vector<TGuillotineDefect>& aDefects) {
  const TGuillotineConfig& c = theConfig;
  std::vector<TRect> lLeaves;
  // A rectangle without extent is a success and is dropped, which happens when a kerf ends at the
  // edge of its parent. One below MinCutSize on either side is a failure.
  const auto lAddChild = [&](const TRect& r) {
    if (r.Empty()) return true;
    if (c.MinCutSize >= 1 && (r.Right - r.X < c.MinCutSize || r.Bottom - r.Y < c.MinCutSize))
      return Fail("planned cut creates a child rectangle smaller than MinCutSize: " +
                  RectText(r.X, r.Y, r.Right, r.Bottom));
    lLeaves.push_back(r);
    return true;
  };
  if (!lAddChild({0, 0, c.SheetLength, c.SheetWidth})) return;
  for (const TGuillotineCut& lCut : theSolution.Cuts) {
    const bool lVertical = lCut.Orientation == gcoVertical;
    // A cut must go through a leaf from edge to edge, which is the guillotine condition. A cut
    // that stops short, runs too far or comes before its parent finds no leaf and fails.
    const auto lAt = std::find_if(lLeaves.begin(), lLeaves.end(), [&](const TRect& r) {
      return lVertical ? r.X < lCut.X1 && lCut.X1 < r.Right && lCut.Y1 == r.Y && lCut.Y2 == r.Bottom
                       : r.Y < lCut.Y1 && lCut.Y1 < r.Bottom && lCut.X1 == r.X && lCut.X2 == r.Right;
    });
    if (lAt == lLeaves.end()) {
      Fail("planned cut does not split an active guillotine leaf: " + RectText(lCut.X1, lCut.Y1, lCut.X2, lCut.Y2));
      return;
    }
    // Copied before the erase, which invalidates the iterator and would leave a reference
    // dangling.
    const TRect r = *lAt;
    lLeaves.erase(lAt);
    const bool lAdded =
        lVertical
            ? lAddChild({r.X, r.Y, lCut.X1, r.Bottom}) &&
                  lAddChild({AddKerfChecked(lCut.X1, theCw, "waste derivation vertical split"), r.Y, r.Right, r.Bottom})
            : lAddChild({r.X, r.Y, r.Right, lCut.Y1}) &&
                  lAddChild(
                      {r.X, AddKerfChecked(lCut.Y1, theCw, "waste derivation horizontal split"), r.Right, r.Bottom});
    if (!lAdded) return;
  }
  for (const TRect& r : lLeaves) {
    std::int32_t lCount = 0;
    bool lExact = false;
    for (const TGuillotinePlacement& p : theSolution.Placements) {
      if (!RectsOverlap(r.X, r.Y, r.Right - r.X, r.Bottom - r.Y, p.X, p.Y, p.Length, p.Width)) continue;
      ++lCount;
      const TRect q = RectOf(p);
      // Holds the answer for the last overlapping piece, which is enough because it is used just
      // for a count of 1.
      lExact = q.X == r.X && q.Y == r.Y && q.Right == r.Right && q.Bottom == r.Bottom;
    }
    if (lCount == 1 && lExact) continue;
    // A leaf with several pieces, or with one that does not fill it, means that a cut is missing.
    if (lCount > 0)
      return (void)Fail("active guillotine leaf is not exactly one placement: " +
                        RectText(r.X, r.Y, r.Right, r.Bottom));
    TGuillotineWaste w{r.X, r.Y, r.Right - r.X, r.Bottom - r.Y};
    w.HasDefect = AnyDefectOverlaps(aDefects, w.X, w.Y, w.Length, w.Width);
    w.WasteClass = ReusableClass(c, w.Length, w.Width);
    // A rest of reusable size with a defect becomes pure waste unless such rests are allowed.
    // Without this change TryAddWaste would refuse it and the whole build would fail; the counter
    // records the loss.
    if (w.HasDefect && w.WasteClass != gwcPureWaste && !c.AllowDefectsInReusables) {
      w.WasteClass = gwcPureWaste;
      ++theSolution.Counters.ReusableDowngradedByDefect;
    }
    if (!TryAddWaste(c, aDefects, theSolution, w.WasteClass != gwcPureWaste, w))
      return (void)Fail(theSolution.MessageText);
  }
}

// A layout without cuts and waste is possible in one case: a single piece that covers the whole
// sheet. Otherwise the builder has skipped something.
void TCutBuilder::CheckEmptiness() {
  const TGuillotineSolution& s = theSolution;
  if (Failed() || s.Placements.empty() || !s.Cuts.empty() || !s.Waste.empty() || !s.ReusableWaste.empty()) return;
  const TGuillotinePlacement& p = s.Placements.front();
  if (s.Placements.size() == 1 && p.X == 0 && p.Y == 0 && p.Length == theConfig.SheetLength &&
      p.Width == theConfig.SheetWidth)
    return;
  Fail("BuildWasteAndCuts produced no cuts or waste for a non-empty layout");
}

std::int64_t TotalArea(const std::vector<TGuillotineWaste>& aList) {
  std::int64_t lSum = 0;
  for (const TGuillotineWaste& w : aList) lSum += std::int64_t{w.Length} * w.Width;
  return lSum;
}

std::int64_t TotalCutLength(const std::vector<TGuillotineCut>& aCuts) {
  std::int64_t lSum = 0;
  for (const TGuillotineCut& lCut : aCuts) lSum += CutLength(lCut);
  return lSum;
}

// A build with another cut order is better when it wastes no more, keeps no less and cuts less (or, cutting the
// same, keeps more or wastes less).
bool VariantBetter(const TGuillotineSolution& aCandidate, const TGuillotineSolution& aBest) {
  if (aCandidate.ConstructionFailed) return false;
  const std::int64_t lWaste = TotalArea(aCandidate.Waste), lBestWaste = TotalArea(aBest.Waste);
  const std::int64_t lReuse = TotalArea(aCandidate.ReusableWaste), lBestReuse = TotalArea(aBest.ReusableWaste);
  const std::int64_t lCut = TotalCutLength(aCandidate.Cuts), lBestCut = TotalCutLength(aBest.Cuts);
  // Both conditions must hold before the cut length counts. A build that saves 1000 of cutting but
  // wastes a little more is refused.
  if (lWaste > lBestWaste || lReuse < lBestReuse) return false;
  return lCut < lBestCut || (lCut == lBestCut && lReuse > lBestReuse) ||
         (lCut == lBestCut && lReuse == lBestReuse && lWaste < lBestWaste);
}

}  // namespace

// ---- Order groups ------------------------------------------------------------------------------------------------

bool CheckOrderSequence(const TGuillotineConfig& aConfig, const TGuillotineSolution& aSolution, std::string& aMessage) {
  aMessage.clear();
  const std::vector<TGuillotinePlacement>& lPlacements = aSolution.Placements;
  // Group 0 means ungrouped. Without a grouped piece there is nothing to check, and the replay is
  // spared.
  if (std::none_of(lPlacements.begin(), lPlacements.end(), [](const auto& p) { return p.Group != 0; })) return true;
  struct TLeaf {
    TRect Rect;
    // The number of the cut that produced the leaf, counted from 1; 0 stands for the uncut sheet.
    // A leaf that is cut again is replaced by its parts, so a piece carries the number of the last
    // cut that freed it.
    std::int32_t ExitOrder = 0;
  };
  struct TMatch {
    std::int32_t GroupId = 0;
    std::int32_t OrderValue = 0;
    std::int32_t ExitOrder = 0;
  };
  std::vector<TLeaf> lLeaves;
  const auto lAdd = [&](const TRect& r, std::int32_t aExit) {
    if (r.X < r.Right && r.Y < r.Bottom) lLeaves.push_back({r, aExit});
  };
  lAdd({0, 0, aConfig.SheetLength, aConfig.SheetWidth}, 0);
  std::int32_t lEvent = 0;
  for (const TGuillotineCut& lCut : aSolution.Cuts) {
    ++lEvent;
    const bool lVertical = lCut.Orientation == gcoVertical;
    const auto lAt = std::find_if(lLeaves.begin(), lLeaves.end(), [&](const TLeaf& aLeaf) {
      const TRect& r = aLeaf.Rect;
      return lVertical ? lCut.X1 == lCut.X2 && r.X < lCut.X1 && lCut.X1 < r.Right &&
                             std::min(lCut.Y1, lCut.Y2) == r.Y && std::max(lCut.Y1, lCut.Y2) == r.Bottom
                       : lCut.Y1 == lCut.Y2 && r.Y < lCut.Y1 && lCut.Y1 < r.Bottom &&
                             std::min(lCut.X1, lCut.X2) == r.X && std::max(lCut.X1, lCut.X2) == r.Right;
    });
    if (lAt == lLeaves.end()) {
      aMessage = "order-sequence construction replay could not match a cut to a guillotine leaf";
      return false;
    }
    const TRect r = lAt->Rect;
    lLeaves.erase(lAt);
    if (lVertical) {
      lAdd({r.X, r.Y, lCut.X1, r.Bottom}, lEvent);
      lAdd({AddKerfChecked(lCut.X1, aConfig.Kerf, "order-sequence vertical replay"), r.Y, r.Right, r.Bottom}, lEvent);
    } else {
      lAdd({r.X, r.Y, r.Right, lCut.Y1}, lEvent);
      lAdd({r.X, AddKerfChecked(lCut.Y1, aConfig.Kerf, "order-sequence horizontal replay"), r.Right, r.Bottom}, lEvent);
    }
  }
  std::vector<TMatch> lMatches;
  for (const TGuillotinePlacement& p : lPlacements) {
    const TRect q = RectOf(p);
    const auto lAt = std::find_if(lLeaves.begin(), lLeaves.end(), [&](const TLeaf& aLeaf) {
      return aLeaf.Rect.X == q.X && aLeaf.Rect.Y == q.Y && aLeaf.Rect.Right == q.Right && aLeaf.Rect.Bottom == q.Bottom;
    });
    if (lAt == lLeaves.end()) {
      aMessage = "order-sequence construction replay could not match a placement to a guillotine leaf";
      return false;
    }
    lMatches.push_back({p.Group, p.Order, lAt->ExitOrder});
    // A used leaf is removed, so two placements at the same spot cannot both match it.
    lLeaves.erase(lAt);
  }
  std::stable_sort(lMatches.begin(), lMatches.end(),
                   [](const TMatch& a, const TMatch& b) { return a.ExitOrder < b.ExitOrder; });
  // lBefore holds the highest order per group from earlier cuts, lCurrent that of the cut being
  // looked at. They are kept apart because two pieces freed by the same cut have no sequence
  // between them.
  std::map<std::int32_t, std::int32_t> lBefore, lCurrent;
  for (std::size_t i = 0; i < lMatches.size();) {
    const std::int32_t lExit = lMatches[i].ExitOrder;
    for (; i < lMatches.size() && lMatches[i].ExitOrder == lExit; ++i) {
      const TMatch& m = lMatches[i];
      if (m.GroupId == 0) continue;
      const auto lSeen = lBefore.find(m.GroupId);
      // If order 2 of group 7 comes free at cut 3 and order 1 at cut 5, the sequence is broken.
      // Equal orders are allowed.
      if (lSeen != lBefore.end() && m.OrderValue < lSeen->second) {
        aMessage = fmt::format("order group sequence violation: group {} order {} exits at event {} after order {}",
                               m.GroupId, m.OrderValue, lExit, lSeen->second);
        return false;
      }
      auto [lAt, lNew] = lCurrent.emplace(m.GroupId, m.OrderValue);
      if (!lNew) lAt->second = std::max(lAt->second, m.OrderValue);
    }
    // Overwriting is enough: the orders of this cut were not below the earlier ones, so the new
    // value is at least as high.
    for (const auto& [lGroup, lOrder] : lCurrent) lBefore[lGroup] = lOrder;
    lCurrent.clear();
  }
  return true;
}

// ---- The cut builder ---------------------------------------------------------------------------------------------

void BuildWasteAndCuts(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                       const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution& aSolution, bool aSearch,
                       bool aVariants, bool aExact) {
  // Starts from the placements alone and discards earlier cuts and waste. On failure the function
  // returns with ConstructionFailed set and Status still "planning", and the metrics are not
  // recomputed, so a caller has to check the flag before using them.
  aSolution.Status = "planning";
  aSolution.ConstructionFailed = false;
  aSolution.ConstructionFailedPieceId.clear();
  aSolution.Waste.clear();
  aSolution.ReusableWaste.clear();
  aSolution.Cuts.clear();
  // The builder holds references to the configuration and the solution and writes its results
  // straight into the latter.
  TCutBuilder lBuilder(aConfig, aSolution, aSearch, aExact);
  // Optimal edging is left to the segment solver, apart from the left and top side when these must
  // come first. Without edging the call does nothing.
  if (!HasEdging(aConfig) || aConfig.EdgeCutMode != gemOptimal)
    lBuilder.EmitEdgingCuts(false);
  else if (aConfig.CutLeftAndTopEdgesFirst)
    lBuilder.EmitEdgingCuts(true);
  if (lBuilder.Failed()) return;
  lBuilder.BuildCuts();
  if (lBuilder.Failed()) return;
  // Needs the complete cut list, as a missing cut would leave a leaf with several pieces in it.
  lBuilder.DeriveWaste(aDefects);
  lBuilder.CheckEmptiness();
  if (lBuilder.Failed()) return;
  std::string lMessage;
  if (!CheckOrderSequence(aConfig, aSolution, lMessage)) {
    aSolution.ConstructionFailed = true;
    aSolution.MessageText = lMessage;
    return;
  }
  const std::vector<TGuillotinePiece>& lPieces = MetricsPieceList(aPieces);
  // Must come before ComputeMetrics, which takes the number of missing pieces and the bonus for a
  // complete plan from this list.
  RecordUnplacedIds(lPieces, aSolution);
  ComputeMetrics(aConfig, lPieces, aDefects, aSolution);
  aSolution.Status = "ok";
  // The plan is complete here. The variants just look for a better cut sequence for the same
  // placements.
  if (!aSearch || !aVariants) return;
  TGuillotineSolution lBest = aSolution;
  for (TGuillotineCutOrderStrategy lOrder :
       {gcosShorterFirst, gcosAuto, gcosVerticalFirst, gcosHorizontalFirst, gcosLongerFirst}) {
    if (lOrder == aConfig.CutOrderStrategy) continue;
    TGuillotineSolution lCandidate = lBest;
    TGuillotineConfig lConfig = aConfig;
    lConfig.CutOrderStrategy = lOrder;
    // The recursive call has the variants switched off, so it ends after one build. It clears the
    // copied cuts and waste itself.
    BuildWasteAndCuts(lConfig, aPieces, aDefects, lCandidate, true, false, aExact);
    // Compared with the best build so far and not with the first one. On equal results the earlier
    // build stays, so the configured order is kept unless another is really better.
    if (VariantBetter(lCandidate, lBest)) lBest = std::move(lCandidate);
  }
  aSolution = std::move(lBest);
}

}  // namespace g2d
