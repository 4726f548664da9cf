/*
 * Finds the rectangles of a layout that can still take a pending belt, and settles how a new strip
 * joins a series strip beside it. CollectFreeRects takes the waste and remnant areas that fit some
 * pending belt, also by way of a neighbour's splice allowance, ranks and cuts them, and may add
 * one union of two areas. SeriesExtensionOK repeats the neighbour search for a finished option and
 * moves its strip into the join. Neighbour and rectangle indexes point into the candidate's own
 * lists, so they hold only while those lists stay unchanged.
 */
#include "Velmar/Fill/uKvVelmarFillSpace.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "Velmar/Model/uKvVelmarRecords.h"
#include "Velmar/Search/uKvVelmarFreeRects.h"
#include "Velmar/Search/uKvVelmarPlanning.h"

// Gives the values two strips must share to be joined. It fails for strips other than solo and
// series, for those with a narrow blank block, and for those without a common splice code; aKey
// then stays as it was.
bool SeriesNeighbourKeyOf(const TVelmarStrip& aStrip, TSeriesNeighbourKey& aKey) {
  if (aStrip.Kind != skSolo && aStrip.Kind != skSeries) return false;
  if (aStrip.Blocks.empty() || aStrip.StripLength <= 0 || aStrip.StripWidth <= 0 || aStrip.RightSpliceAllowance < 0)
    return false;
  for (const TVelmarBlock& lBlock : aStrip.Blocks)
    if (lBlock.Kind == bkNarrowBlank) return false;
  std::string lCode;
  if (!GetStripCommonSpliceCode(aStrip, lCode)) return false;
  aKey = {aStrip.StripWidth, aStrip.RightSpliceAllowance, std::move(lCode)};
  return true;
}

bool SameSeriesKey(const TSeriesNeighbourKey& aA, const TSeriesNeighbourKey& aB) {
  return aA.Width == aB.Width && aA.Allowance == aB.Allowance && aA.SpliceCode == aB.SpliceCode;
}

// A neighbour must start at the rectangle's top edge and touch its end exactly. For a rectangle at
// X 400 with length 200, the left strip has to end at 400 and the right one to start at 600. The
// first match in strip order wins on either side, and an index of -1 means there is none.
TSeriesRowContext FindSeriesNeighbours(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect) {
  TSeriesRowContext lContext;
  if (aRect.RectLength <= 0 || aRect.RectWidth <= 0) return lContext;
  for (std::size_t i = 0; i < aCandidate.Strips.size(); ++i) {
    const TVelmarStrip& lStrip = aCandidate.Strips[i];
    // A join needs equal widths, so a strip wider than the rectangle could not be continued inside
    // it.
    if (lStrip.Y != aRect.Y || lStrip.StripWidth > aRect.RectWidth) continue;
    TSeriesNeighbourKey lKey;
    if (lContext.LeftIdx < 0 && lStrip.End() == aRect.X && SeriesNeighbourKeyOf(lStrip, lKey)) {
      lContext.LeftIdx = static_cast<int>(i);
      lContext.LeftKey = std::move(lKey);
    } else if (lContext.RightIdx < 0 && lStrip.X == aRect.End() && SeriesNeighbourKeyOf(lStrip, lKey)) {
      lContext.RightIdx = static_cast<int>(i);
      lContext.RightKey = std::move(lKey);
    }
  }
  return lContext;
}

namespace {

// A cursor walks the side from aFrom to aTo, each step to the farthest end of a span on the line that starts at or
// before it; aReach gives that end (or the cursor when none reaches further).
template <typename TReach>
bool SideCoveredBySpans(std::int64_t aFrom, std::int64_t aTo, TReach aReach) {
  // With spans 0 to 40 and 30 to 100, the cursor goes from 0 to 40 to 100 and the side is covered.
  // An empty side counts as covered.
  std::int64_t lPos = aFrom;
  while (lPos < aTo) {
    const std::int64_t lNext = aReach(lPos);
    // No progress means a gap at the cursor; leaving here also keeps the loop from running
    // forever.
    if (lNext <= lPos) return false;
    lPos = lNext;
  }
  return true;
}

// The roll's own edges need no cut, and the edges of holes count like cuts. A cut's end points may
// come in either order, hence the min and max.
bool HorizontalCovered(const TKvVelmarCandidate& aC, std::int64_t aY, std::int64_t aX0, std::int64_t aX1) {
  if (aY == 0 || aY == aC.Roll.RollWidth) return true;
  return SideCoveredBySpans(aX0, aX1, [&](std::int64_t aPos) {
    std::int64_t lReach = aPos;
    for (const TVelmarCut& lCut : aC.Cuts)
      if (lCut.Direction == vcdHorizontal && lCut.Y1 == aY && std::min(lCut.X1, lCut.X2) <= aPos)
        lReach = std::max(lReach, std::max(lCut.X1, lCut.X2));
    for (const TVelmarRect& lHole : aC.Roll.Holes)
      if ((lHole.Y == aY || lHole.Bottom() == aY) && lHole.X <= aPos) lReach = std::max(lReach, lHole.End());
    return lReach;
  });
}

// The same walk as HorizontalCovered with the axes swapped; here the roll's two ends are the lines
// that need no cut.
bool VerticalCovered(const TKvVelmarCandidate& aC, std::int64_t aX, std::int64_t aY0, std::int64_t aY1) {
  if (aX == 0 || aX == aC.Roll.RollLength) return true;
  return SideCoveredBySpans(aY0, aY1, [&](std::int64_t aPos) {
    std::int64_t lReach = aPos;
    for (const TVelmarCut& lCut : aC.Cuts)
      if (lCut.Direction == vcdVertical && lCut.X1 == aX && std::min(lCut.Y1, lCut.Y2) <= aPos)
        lReach = std::max(lReach, std::max(lCut.Y1, lCut.Y2));
    for (const TVelmarRect& lHole : aC.Roll.Holes)
      if ((lHole.X == aX || lHole.End() == aX) && lHole.Y <= aPos) lReach = std::max(lReach, lHole.Bottom());
    return lReach;
  });
}

bool PositiveSize(const TVelmarRect& aRect) { return aRect.RectLength > 0 && aRect.RectWidth > 0; }

// The plain waste and the remnant steps together cover every point of aRect.
bool CoveredByFreePieces(const TKvVelmarCandidate& aC, const TVelmarRect& aRect) {
  // Comparing areas proves full cover only if the waste rectangles and remnant steps do not
  // overlap one another, since a shared part would be counted twice.
  std::int64_t lArea = 0;
  for (const TVelmarRect& lWaste : aC.Waste) lArea += RectOverlapArea(aRect, lWaste);
  for (const TVelmarStairWaste& lRemnant : aC.ReusableWaste)
    for (const TVelmarRect& lStep : lRemnant.Steps) lArea += RectOverlapArea(aRect, lStep);
  return lArea == VelmarRectArea(aRect);
}

// One pending entry per belt and orientation, with the number of entries it stands for.
std::vector<std::pair<const TPendingPiece*, std::int64_t>> DistinctEntries(const std::vector<TPendingPiece>& aPending) {
  // The pointers refer to elements of aPending, so that vector must outlive the result and not be
  // changed meanwhile. Entries keep the order of their first appearance.
  std::vector<std::pair<const TPendingPiece*, std::int64_t>> lDistinct;
  // One map per orientation, because a turned belt can fit where the unturned one does not.
  std::unordered_map<const TKvVelmarPiece*, std::size_t> lAt[2];
  for (const TPendingPiece& lEntry : aPending) {
    auto& lMap = lAt[lEntry.Rotated ? 1 : 0];
    const auto lIt = lMap.find(lEntry.Source);
    if (lIt != lMap.end()) {
      ++lDistinct[lIt->second].second;
      continue;
    }
    lMap.emplace(lEntry.Source, lDistinct.size());
    lDistinct.emplace_back(&lEntry, 1);
  }
  return lDistinct;
}

}  // namespace

// Adds up the heights of the steps that cross the rectangle. For rows 0 to 30, steps at 0 to 10
// and 10 to 30 give 10 + 20 = 30, which is full cover, provided the steps do not share rows.
bool RemnantStepsCoverRect(const TVelmarStairWaste& aRemnant, const TVelmarRect& aRect) {
  std::int64_t lCovered = 0;
  for (const TVelmarRect& lStep : aRemnant.Steps) {
    const std::int64_t lTop = std::max(lStep.Y, aRect.Y);
    const std::int64_t lBottom = std::min(lStep.Bottom(), aRect.Bottom());
    if (lBottom <= lTop) continue;
    // A step that crosses the rectangle's rows has to span its whole length; one short step
    // refuses the rectangle.
    if (lStep.X > aRect.X || lStep.End() < aRect.End()) return false;
    lCovered += lBottom - lTop;
  }
  return lCovered == aRect.RectWidth;
}

// True when all four sides run along existing cuts, hole edges or the edges of the roll. Despite
// its name it is applied to plain waste rectangles too.
bool CompositeBoundaryCertified(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect) {
  return HorizontalCovered(aCandidate, aRect.Y, aRect.X, aRect.End()) &&
         HorizontalCovered(aCandidate, aRect.Bottom(), aRect.X, aRect.End()) &&
         VerticalCovered(aCandidate, aRect.X, aRect.Y, aRect.Bottom()) &&
         VerticalCovered(aCandidate, aRect.End(), aRect.Y, aRect.Bottom());
}

// The best union found so far. Piece points into the pending list of the running CollectFreeRects
// call.
struct TVelmarFillSpace::TComposite {
  bool Found = false;
  TVelmarRect Rect;
  const TPendingPiece* Piece = nullptr;
};

// Placed members are counted by the address of their piece, so SourcePiece must point into the
// optimizer's own piece list for a belt to count as placed.
std::vector<TPendingPiece> TVelmarFillSpace::BuildRemainingPending(const TKvVelmarCandidate& aCandidate) const {
  std::unordered_map<const TKvVelmarPiece*, int> lPlaced;
  for (const TVelmarStrip& lStrip : aCandidate.Strips)
    for (const TVelmarBlock& lBlock : lStrip.Blocks)
      for (const TVelmarStripMember& lMember : lBlock.Members)
        if (lMember.SourcePiece != nullptr) ++lPlaced[lMember.SourcePiece];
  std::vector<TPendingPiece> lPending;
  const TKvVelmarPieces& lPieces = theOpt.Pieces();
  for (int i = 0; i < lPieces.Count(); ++i) {
    const TKvVelmarPiece& lPiece = lPieces[i];
    if (!PieceFilterAccepts(theOpt, &lPiece)) continue;
    const auto lIt = lPlaced.find(&lPiece);
    // Numbering goes on after the placed ones: with a quantity of 5 and 2 placed, entries 3, 4 and
    // 5 remain. A belt placed as often as ordered, or more often, adds nothing.
    for (int lSeq = (lIt == lPlaced.end() ? 0 : lIt->second) + 1; lSeq <= lPiece.Quantity; ++lSeq)
      lPending.push_back(MakePendingPiece(lPiece, lSeq, false));
  }
  const int lBelow = OptionalBelow();
  // Planning tier first, then the larger area. The stable sort keeps list order among equals, so
  // the result is repeatable.
  std::stable_sort(lPending.begin(), lPending.end(), [lBelow](const TPendingPiece& aA, const TPendingPiece& aB) {
    const int lTier = ComparePiecePlanning(aA.Source, aB.Source, lBelow);
    if (lTier != 0) return lTier > 0;
    return aA.EffLength * aA.EffWidth > aB.EffLength * aB.EffWidth;
  });
  return lPending;
}

bool TVelmarFillSpace::PendingFitsFreeRect(const TPendingPiece& aPending, const TVelmarRect& aRect) const {
  // The leading :: picks the free function; without it the name would resolve to this method.
  return ::PendingFitsFreeRect(theRules, OptionalBelow(), aPending, aRect);
}

// Accepts a belt too long for the rectangle alone if it can share the splice allowance of a strip
// beside it. For a rectangle 900 long and a left neighbour with allowance 100, a belt of length
// 850 and allowance 100 has 1000 to use; 150 remain, which covers its allowance, while the bare
// 900 would leave just 50.
bool TVelmarFillSpace::PendingFitsRectWithSeries(const TPendingPiece& aPending, const TVelmarRect& aRect,
                                                 const TSeriesRowContext& aContext) const {
  if (PendingFitsFreeRect(aPending, aRect)) return true;
  if (aContext.LeftIdx < 0 && aContext.RightIdx < 0) return false;
  for (const bool lTurn : {false, true}) {
    TPendingPiece lEntry;
    if (!OrientPendingPiece(aPending, lTurn, lEntry)) continue;
    const bool lNarrow = IsNarrowBlankEntry(theRules, lEntry);
    // Neighbours are matched by strip width, so a belt whose strip would come out at another width
    // in this rectangle cannot join.
    const bool lPlainWidth = EffectiveStripWidth(theRules, aRect, lEntry.EffWidth, &lEntry) == lEntry.EffWidth;
    const auto lJoins = [&](int aIdx, const TSeriesNeighbourKey& aKey) {
      return aIdx >= 0 && !lNarrow && lPlainWidth && lEntry.EffWidth == aKey.Width &&
             lEntry.Source->SpliceCode == aKey.SpliceCode && lEntry.Source->SpliceSeriesAllowance == aKey.Allowance;
    };
    const bool lLeft = lJoins(aContext.LeftIdx, aContext.LeftKey);
    const bool lRight = lJoins(aContext.RightIdx, aContext.RightKey);
    if (!lLeft && !lRight) continue;
    const std::int64_t lGrown =
        aRect.RectLength + (lLeft ? aContext.LeftKey.Allowance : 0) + (lRight ? aContext.RightKey.Allowance : 0);
    const std::int64_t lLength = EntryProductionLength(lEntry);
    const std::int64_t lAllowance = lEntry.Source->SpliceSeriesAllowance;
    if (WidthFitsRect(theRules, aRect, lEntry.EffWidth) && lLength > 0 && lAllowance >= 0 && lGrown >= lLength &&
        lGrown - lLength >= lAllowance)
      return true;
  }
  return false;
}

// The neighbours depend on the rectangle alone, so they are looked up once for the whole list.
bool TVelmarFillSpace::AnyPendingFits(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect,
                                      const std::vector<TPendingPiece>& aPending) const {
  const TSeriesRowContext lContext = FindSeriesNeighbours(aCandidate, aRect);
  return std::any_of(aPending.begin(), aPending.end(),
                     [&](const TPendingPiece& aEntry) { return PendingFitsRectWithSeries(aEntry, aRect, lContext); });
}

// Whether a gap of aLeftover can be left beside a strip, with aPosition the end of the rectangle
// where the gap lies. No gap is fine; a negative one means the strip is too long.
bool TVelmarFillSpace::LeftoverLengthOK(std::int64_t aPosition, std::int64_t aLeftover) const {
  if (aLeftover == 0) return true;
  if (aLeftover < 0) return false;
  const TVelmarInnerBounds lB = RollInnerBounds(theRules.Roll);
  const TVelmarEdging lMin = CombineMinEdgeDistances(theRules.Roll, theRules.Material, theRules.Device);
  // At the very start of the roll the gap is bounded by the roll's edge, so the minimum edge
  // distance applies instead of the cut distance.
  if (aPosition <= lB.MinX && lB.MinX == 0) return aLeftover >= lMin.Left;
  if (aPosition >= lB.MaxX) {
    if (lB.MaxX == theRules.Roll.RollLength) return aLeftover >= lMin.Right;
    // Where the usable area stops short of the roll's end, this edging mode accepts a gap of
    // whatever size; other modes go on to the cut rule.
    if (theRules.Device.EdgingCuts == vecOptimal) return true;
  }
  const std::int64_t lKerf = theRules.Material.Kerf;
  // The gap must be used up by exactly one cut or leave room for a second. With a kerf of 5 and a
  // minimum distance of 50, 5 passes, 6 to 54 fail, and 55 or more passes.
  return aLeftover >= lKerf + theRules.Device.MinCutDistance || aLeftover == lKerf;
}

// Tries to join the option's strip to its neighbours and, on success, sets its X and the extend
// indexes. True with both indexes at -1 means there is nothing to join; false means a join is due
// but the gap left over cannot be cut.
bool TVelmarFillSpace::SeriesExtensionOK(TStripOption& aOption, const TVelmarRect& aRect,
                                         const TKvVelmarCandidate& aCandidate) const {
  aOption.ExtendLeftIdx = -1;
  aOption.ExtendRightIdx = -1;
  TVelmarStrip& lStrip = aOption.Strip;
  TSeriesNeighbourKey lKey;
  if (!SeriesNeighbourKeyOf(lStrip, lKey)) return true;
  const TSeriesRowContext lContext = FindSeriesNeighbours(aCandidate, aRect);
  const bool lLeft = lContext.LeftIdx >= 0 && SameSeriesKey(lContext.LeftKey, lKey);
  const bool lRight = lContext.RightIdx >= 0 && SameSeriesKey(lContext.RightKey, lKey);
  const std::int64_t lS = lStrip.StripLength;
  // Joined on the left, the strip starts one allowance early but keeps its own allowance at the
  // right end. The two are equal and cancel, so the gap is simply the difference of the lengths.
  const std::int64_t lLeftover = aRect.RectLength - lS;
  // Exact bridge between both neighbours: with a rectangle 900 long and an allowance of 100, a
  // strip of 1000 starts 100 before the rectangle and reaches the right neighbour's start.
  if (lLeft && lRight && lKey.Allowance + aRect.RectLength == lS) {
    lStrip.X = aRect.X - lContext.LeftKey.Allowance;
    aOption.ExtendLeftIdx = lContext.LeftIdx;
    aOption.ExtendRightIdx = lContext.RightIdx;
    return true;
  }
  if (lLeft) {
    // With both neighbours and no exact bridge, the strip joins the left one and leaves a gap before the right.
    if (lRight ? lLeftover <= 0 : lLeftover < 0) return false;
    if (!LeftoverLengthOK(aRect.End(), lLeftover)) return false;
    lStrip.X = aRect.X - lContext.LeftKey.Allowance;
    aOption.ExtendLeftIdx = lContext.LeftIdx;
    return true;
  }
  if (lRight) {
    if (lLeftover < 0 || !LeftoverLengthOK(aRect.X, lLeftover)) return false;
    // Pushed against the right neighbour, where the strip's own allowance runs into that strip;
    // the gap therefore lies at the rectangle's left end.
    lStrip.X = aRect.End() - lS;
    aOption.ExtendRightIdx = lContext.RightIdx;
  }
  return true;
}

// A positive result puts aA ahead, a negative one aB. A belt that fits both rectangles counts for
// both, and without an optional threshold they rank equal.
int TVelmarFillSpace::CompareRectsByFitTiers(const TVelmarRect& aA, const TVelmarRect& aB,
                                             const std::vector<TPendingPiece>& aPending) const {
  const int lBelow = OptionalBelow();
  if (lBelow <= 0) return 0;
  TVelmarPlanningTiers lTiers[2];
  std::int64_t lMandatory[2] = {0, 0};
  std::int64_t lOptional = 0;
  for (const TPendingPiece& lEntry : aPending) {
    if (PendingFitsFreeRect(lEntry, aA))
      ClassifyPlanningPiece(lEntry.Source, lBelow, &lTiers[0], lOptional, lMandatory[0], 1);
    if (PendingFitsFreeRect(lEntry, aB))
      ClassifyPlanningPiece(lEntry.Source, lBelow, &lTiers[1], lOptional, lMandatory[1], 1);
  }
  return ComparePlanningVectors(lTiers[0], lTiers[1], lMandatory[0], lMandatory[1]);
}

// Goes further than its name: the rectangle must also lie inside the usable area of the roll.
bool TVelmarFillSpace::ClearOfStrips(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect) const {
  return RectInsideUsableArea(theRules.Roll, aRect) && !aCandidate.RectOverlapsStrip(aRect);
}

// Strict order by planning tier, then selling price. Null loses to every entry, and equals return
// false, so loops that keep the best stay with the earlier one.
bool TVelmarFillSpace::BetterPiece(const TPendingPiece* aA, const TPendingPiece* aB) const {
  if (aA == nullptr) return false;
  if (aB == nullptr) return true;
  const int lTier = ComparePiecePlanning(aA->Source, aB->Source, OptionalBelow());
  if (lTier != 0) return lTier > 0;
  return aA->SellingPrice > aB->SellingPrice;
}

// Entries that already fit aNotA or aNotB are skipped, so a union is judged by belts that neither
// of its parts could take alone. Returns null when no entry qualifies.
const TPendingPiece* TVelmarFillSpace::BestFitting(const TVelmarRect& aRect,
                                                   const std::vector<const TPendingPiece*>& aSources,
                                                   const TVelmarRect* aNotA, const TVelmarRect* aNotB) const {
  const TPendingPiece* lBest = nullptr;
  for (const TPendingPiece* lEntry : aSources) {
    if (!PendingFitsFreeRect(*lEntry, aRect)) continue;
    if (aNotA != nullptr && PendingFitsFreeRect(*lEntry, *aNotA)) continue;
    if (aNotB != nullptr && PendingFitsFreeRect(*lEntry, *aNotB)) continue;
    if (BetterPiece(lEntry, lBest)) lBest = lEntry;
  }
  return lBest;
}

void TVelmarFillSpace::OfferUnion(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aUnion,
                                  const TVelmarRect& aA, const TVelmarRect& aB,
                                  const std::vector<const TPendingPiece*>& aSources,
                                  const std::vector<TFreeRectRef>& aListed, std::vector<TVelmarRect>& aTried,
                                  TComposite& aBest) const {
  if (!PositiveSize(aUnion) || aUnion == aA || aUnion == aB) return;
  if (std::find(aTried.begin(), aTried.end(), aUnion) != aTried.end()) return;
  // Noted before the costlier tests, so a union that fails them is not tested again when another
  // pair forms it.
  aTried.push_back(aUnion);
  if (std::any_of(aListed.begin(), aListed.end(), [&](const TFreeRectRef& aRef) { return aRef.Rect == aUnion; }))
    return;
  if (!ClearOfStrips(aCandidate, aUnion) || aCandidate.RectOverlapsStockHole(aUnion)) return;
  if (!CoveredByFreePieces(aCandidate, aUnion)) return;
  const TPendingPiece* lPiece = BestFitting(aUnion, aSources, &aA, &aB);
  if (lPiece == nullptr) return;
  // A better belt wins; between belts of equal rank the larger union does.
  const bool lBetter = !aBest.Found || BetterPiece(lPiece, aBest.Piece) ||
                       (!BetterPiece(aBest.Piece, lPiece) && VelmarRectArea(aUnion) > VelmarRectArea(aBest.Rect));
  if (lBetter) aBest = {true, aUnion, lPiece};
}

void TVelmarFillSpace::OrderAndCut(std::vector<TFreeRectRef>& aRects,
                                   const std::vector<TPendingPiece>& aPending) const {
  const int lBelow = OptionalBelow();
  struct TRanked {
    TFreeRectRef Ref;
    TVelmarPlanningTiers Tiers;
    std::int64_t Mandatory = 0;
  };
  std::vector<TRanked> lRanked;
  lRanked.reserve(aRects.size());
  // Testing one entry per belt and orientation and weighting it by its count gives the same tiers
  // with far fewer fit tests when quantities are large.
  const auto lDistinct = DistinctEntries(aPending);
  for (const TFreeRectRef& lRef : aRects) {
    TRanked lR{lRef, {}, 0};
    std::int64_t lOptional = 0;
    // Without an optional threshold there are no tiers, so the fit tests are skipped and area
    // alone decides.
    if (lBelow > 0)
      for (const auto& [lEntry, lCount] : lDistinct)
        if (PendingFitsFreeRect(*lEntry, lRef.Rect))
          ClassifyPlanningPiece(lEntry->Source, lBelow, &lR.Tiers, lOptional, lR.Mandatory, lCount);
    lRanked.push_back(std::move(lR));
  }
  const auto lAhead = [&](const TRanked& aA, const TRanked& aB) {
    const int lTier = lBelow > 0 ? ComparePlanningVectors(aA.Tiers, aB.Tiers, aA.Mandatory, aB.Mandatory) : 0;
    if (lTier != 0) return lTier > 0;
    return VelmarRectArea(aA.Ref.Rect) > VelmarRectArea(aB.Ref.Rect);
  };
  // Insertion sort that swaps only when the later one is strictly ahead, so equal rectangles keep
  // the order in which they were collected.
  for (std::size_t i = 1; i < lRanked.size(); ++i)
    for (std::size_t j = i; j > 0 && lAhead(lRanked[j], lRanked[j - 1]); --j) std::swap(lRanked[j], lRanked[j - 1]);
  const int lMax = theOpt.Config().RecursiveFillMaxRects;
  // A limit of 0 or less means no cut.
  if (lMax > 0 && lRanked.size() > static_cast<std::size_t>(lMax)) lRanked.resize(static_cast<std::size_t>(lMax));
  aRects.clear();
  for (TRanked& lR : lRanked) aRects.push_back(lR.Ref);
}

// The index of a result refers to Waste or ReusableWaste by its kind, and is -1 for a union of two
// areas. aCollectComposites governs just that union; remnant steps extended downwards are offered
// either way, though they carry the composite kind too.
std::vector<TFreeRectRef> TVelmarFillSpace::CollectFreeRects(const TKvVelmarCandidate& aCandidate,
                                                             const std::vector<TPendingPiece>& aPending,
                                                             bool aCollectComposites) const {
  std::vector<TFreeRectRef> lRects;
  std::vector<TVelmarRect> lKept;
  const auto lAppend = [&](TFreeRectKind aKind, int aIndex, const TVelmarRect& aRect) {
    if (PositiveSize(aRect) && !aCandidate.RectOverlapsStockHole(aRect))
      lRects.push_back({aKind, aIndex, aRect, false});
  };
  for (std::size_t i = 0; i < aCandidate.Waste.size(); ++i) {
    const TVelmarRect& lWaste = aCandidate.Waste[i];
    if (!ClearOfStrips(aCandidate, lWaste)) continue;
    // Kept even when no belt fits it, because joined with another area it may take one.
    if (aCollectComposites) lKept.push_back(lWaste);
    if (AnyPendingFits(aCandidate, lWaste, aPending)) lAppend(frWaste, static_cast<int>(i), lWaste);
  }
  for (std::size_t r = 0; r < aCandidate.ReusableWaste.size(); ++r) {
    const TVelmarStairWaste& lRemnant = aCandidate.ReusableWaste[r];
    if (aCollectComposites)
      for (const TVelmarRect& lStep : lRemnant.Steps)
        if (ClearOfStrips(aCandidate, lStep)) lKept.push_back(lStep);
    if (lRemnant.Steps.size() == 1) {
      const TVelmarRect& lStep = lRemnant.Steps.front();
      if (ClearOfStrips(aCandidate, lStep) && AnyPendingFits(aCandidate, lStep, aPending))
        lAppend(frReusable, static_cast<int>(r), lStep);
      continue;
    }
    std::int64_t lLowest = 0;
    for (const TVelmarRect& lStep : lRemnant.Steps) lLowest = std::max(lLowest, lStep.Bottom());
    for (const TVelmarRect& lStep : lRemnant.Steps) {
      // Extends the step down to the remnant's lowest edge. With steps at rows 0 to 10 and 10 to
      // 30, the first grows from 10 to 30 in width; the lowest gains nothing and is skipped by the
      // next test.
      const TVelmarRect lDown{lStep.X, lStep.Y, lStep.RectLength, lLowest - lStep.Y};
      if (lDown.RectWidth <= lStep.RectWidth || !ClearOfStrips(aCandidate, lDown)) continue;
      if (RemnantStepsCoverRect(lRemnant, lDown) && AnyPendingFits(aCandidate, lDown, aPending))
        lAppend(frComposite, static_cast<int>(r), lDown);
    }
  }
  TComposite lBest;
  const TPendingPiece* lBestSingle = nullptr;
  if (aCollectComposites) {
    std::vector<const TPendingPiece*> lSources;
    for (const auto& lEntry : DistinctEntries(aPending)) lSources.push_back(lEntry.first);
    // The best belt that a single area can take sets the mark the union has to beat.
    for (const TVelmarRect& lRect : lKept) {
      const TPendingPiece* lPiece = BestFitting(lRect, lSources, nullptr, nullptr);
      if (BetterPiece(lPiece, lBestSingle)) lBestSingle = lPiece;
    }
    std::vector<TVelmarRect> lTried;
    for (std::size_t i = 0; i < lKept.size(); ++i) {
      for (std::size_t j = i + 1; j < lKept.size(); ++j) {
        const TVelmarRect& lA = lKept[i];
        const TVelmarRect& lB = lKept[j];
        const std::int64_t lY0 = std::max(lA.Y, lB.Y);
        const std::int64_t lY1 = std::min(lA.Bottom(), lB.Bottom());
        const std::int64_t lX0 = std::max(lA.X, lB.X);
        const std::int64_t lX1 = std::min(lA.End(), lB.End());
        // Side by side: the areas share rows and touch or overlap along the length. With one at X
        // 0 to 100, Y 0 to 50 and the other at X 100 to 160, Y 20 to 80, the union is X 0 to 160
        // on the shared rows 20 to 50.
        if (lY1 > lY0 && lX1 >= lX0) {
          const std::int64_t lStart = std::min(lA.X, lB.X);
          OfferUnion(aCandidate, {lStart, lY0, std::max(lA.End(), lB.End()) - lStart, lY1 - lY0}, lA, lB, lSources,
                     lRects, lTried, lBest);
        }
        // One above the other, with the axes swapped. Overlapping areas pass both tests and offer
        // two unions.
        if (lX1 > lX0 && lY1 >= lY0) {
          const std::int64_t lTop = std::min(lA.Y, lB.Y);
          OfferUnion(aCandidate, {lX0, lTop, lX1 - lX0, std::max(lA.Bottom(), lB.Bottom()) - lTop}, lA, lB, lSources,
                     lRects, lTried, lBest);
        }
      }
    }
  }
  // Must come before the union is added, so the limit cannot drop it; the list can thus be one
  // longer than the limit.
  OrderAndCut(lRects, aPending);
  // The union is listed only for a strictly better belt; on a tie the single area is enough.
  if (lBest.Found && BetterPiece(lBest.Piece, lBestSingle)) lRects.push_back({frComposite, -1, lBest.Rect, false});
  // Done last, so the walk along cuts and holes is spent just on rectangles that survived the
  // limit.
  for (TFreeRectRef& lRef : lRects) lRef.BoundaryCertified = CompositeBoundaryCertified(aCandidate, lRef.Rect);
  return lRects;
}
