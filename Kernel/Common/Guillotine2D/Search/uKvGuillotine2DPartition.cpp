/*
 * Fills a rectangle by placing one work piece in its top left corner, splitting the rest into a
 * right and a bottom rectangle and filling those the same way. While the deadline and the depth
 * budget allow, it tries several pieces and both split directions and keeps the better outcome;
 * otherwise it takes the best scored piece at once. One work list and one solution pass through
 * the whole recursion, so a piece placed in one rest is gone for the other. A separate pass fits
 * leftover pieces beside the shorter placements of a column in an existing layout.
 */
#include "Guillotine2D/Search/uKvGuillotine2DPartition.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Finish/uKvGuillotine2DEvaluation.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "Guillotine2D/Search/uKvGuillotine2DWorkPieces.h"

namespace g2d {

namespace {

// Priority is multiplied by this slot and the area is capped just below it, so one step of
// priority outweighs any area. The highest priority, 1048576 (2^20), gives 2^61, which still fits
// in 64 bits.
constexpr std::int64_t cScoreSlot = std::int64_t{1} << 41;

__extension__ typedef __int128 TWide;

// Limits the upper side only; the callers' products are expected not to fall below the 64-bit
// range.
std::int64_t Saturated(TWide aValue) {
  constexpr std::int64_t cMax = std::numeric_limits<std::int64_t>::max();
  return aValue > cMax ? cMax : static_cast<std::int64_t>(aValue);
}

// Ranks a piece already turned to aL by aW for a rectangle of aRw by aRh. Scores are comparable
// only within one mode and one rectangle, because the fit bonuses depend on the rectangle.
std::int64_t CandidateScore(const TGuillotineConfig& aConfig, const TWorkPiece& aPiece, std::int32_t aL,
                            std::int32_t aW, std::int64_t aArea, std::int32_t aRw, std::int32_t aRh) {
  switch (aConfig.PieceSelectionMode) {
    case gpsmByWeight: {
      // Only the shorter side of the rectangle is compared. In a rectangle of 20000 by 30000 a
      // piece with aL 16000 is 4000 off and its area counts double; with aL 14000 it is 6000 off
      // and counts once.
      const bool lFitsShorter =
          aRw <= aRh ? std::llabs(std::int64_t{aL} - aRw) <= 5000 : std::llabs(std::int64_t{aW} - aRh) <= 5000;
      const std::int64_t lBase = lFitsShorter ? aArea * 2 : aArea;
      const std::int64_t p = std::clamp<std::int64_t>(aPiece.Priority, 0, 1048576);
      return p * cScoreSlot + std::min(lBase, cScoreSlot - 1);
    }
    case gpsmByOrder: {
      // Index 0 gets 1000000, index 1 gets 999999. From index 1000000 on the value is 0, and area
      // alone decides between such pieces.
      const std::int64_t p = std::max<std::int64_t>(0, 1000000 - std::int64_t{aPiece.InputIndex});
      return p * cScoreSlot + std::min(aArea, cScoreSlot - 1);
    }
    default: {
      std::int64_t lScore = Saturated(TWide{PriorityWeightMilli(aPiece.Priority)} * aArea);
      // The two bonuses compound when both sides fit exactly: a score of 1000 becomes 1250, then
      // 1562 after integer division.
      if (aL == aRw) lScore += lScore / 4;
      if (aW == aRh) lScore += lScore / 4;
      return lScore;
    }
  }
}

// One recursive partition run: its fixed inputs, the deadline and the widths of the look-ahead.
class TPartition {
 public:
  TPartition(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
             const std::vector<TGuillotineDefect>& aDefects, const TGuillotineClock& aClock, std::int64_t aDeadline,
             std::int32_t aWidthNext, std::int32_t aWidthFirst)
      : theConfig(aConfig),
        thePieces(aPieces),
        theDefects(aDefects),
        theClock(aClock),
        theDeadline(aDeadline),
        theWidthNext(aWidthNext),
        theWidthFirst(aWidthFirst) {}

  using TCall = TPartitionCall;

  void Partition(const TCall& aCall, const TSegmentRect& aRect, std::vector<TWorkPiece>& aWork,
                 TGuillotineSolution& aSolution);

 private:
  // Places the candidate and fills the two rests with aNext; false when the placement is refused.
  bool PlaceAndRecurse(const TPieceCandidate& aCandidate, const TCall& aNext, const TSegmentRect& aRect,
                       std::vector<TWorkPiece>& aWork, TGuillotineSolution& aSolution);
  void Greedy(const TCall& aCall, const TSegmentRect& aRect, std::vector<TWorkPiece>& aWork,
              TGuillotineSolution& aSolution);
  std::vector<TPieceCandidate> SearchCandidates(const TCall& aCall, const TSegmentRect& aRect,
                                                const std::vector<TWorkPiece>& aWork) const;

  // The inputs are held by reference, so they must outlive the run.
  const TGuillotineConfig& theConfig;
  const std::vector<TGuillotinePiece>& thePieces;
  const std::vector<TGuillotineDefect>& theDefects;
  const TGuillotineClock& theClock;
  // A reading of theClock, not a duration; 0 means no deadline.
  std::int64_t theDeadline;
  std::int32_t theWidthNext;
  std::int32_t theWidthFirst;
};

// The right rest is filled before the bottom one, so it has first choice of the remaining pieces.
// The placed piece gets aNext.Level as its depth, and aNext.VerticalFirst decides how this
// rectangle is split, not just the ones below it.
bool TPartition::PlaceAndRecurse(const TPieceCandidate& aCandidate, const TCall& aNext, const TSegmentRect& aRect,
                                 std::vector<TWorkPiece>& aWork, TGuillotineSolution& aSolution) {
  // A copy, because the entry is erased from aWork further down. On refusal the list has not been
  // touched yet.
  const TWorkPiece lPiece = aWork[static_cast<std::size_t>(aCandidate.Index)];
  if (!PlaceWorkPieceAtDepth(theConfig, thePieces, theDefects, aRect.X, aRect.Y, aCandidate.Orient == 1, aNext.Level,
                             lPiece, aSolution))
    return false;
  aWork.erase(aWork.begin() + aCandidate.Index);
  TSegmentRect lRight, lBottom;
  SplitRemainder(aCandidate.L, aCandidate.W, aNext.VerticalFirst, aRect, theConfig.Kerf, lRight, lBottom);
  Partition(aNext, lRight, aWork, aSolution);
  Partition(aNext, lBottom, aWork, aSolution);
  return true;
}

// Takes the top candidate with no comparison of outcomes and keeps the caller's split direction
// all the way down. A forced piece is not honoured here, as the choice comes from the ranking
// alone. The recursion ends because each placement removes a work piece.
void TPartition::Greedy(const TCall& aCall, const TSegmentRect& aRect, std::vector<TWorkPiece>& aWork,
                        TGuillotineSolution& aSolution) {
  TPieceCandidate lBest;
  if (!PickBestCandidateForRect(theConfig, theDefects, aWork, aRect, lBest)) return;
  TCall lNext = aCall;
  // The index refers to a position in aWork, which shifts once the placed piece is erased, so it
  // must not reach the rests.
  lNext.ForcedIndex = -1;
  lNext.Level = aCall.Level + 1;
  PlaceAndRecurse(lBest, lNext, aRect, aWork, aSolution);
}

std::vector<TPieceCandidate> TPartition::SearchCandidates(const TCall& aCall, const TSegmentRect& aRect,
                                                          const std::vector<TWorkPiece>& aWork) const {
  std::vector<TPieceCandidate> lAll;
  if (aCall.ForcedIndex >= 0) {
    const TWorkPiece& lPiece = aWork[static_cast<std::size_t>(aCall.ForcedIndex)];
    std::int32_t lOrient = aCall.ForcedOrient == 1 ? 1 : 0;
    // The requested orientation is a wish: if the grain forbids it, the other one is tried, and if
    // both are forbidden the list stays empty and nothing is placed.
    if (!StructureAllowed(theConfig, lPiece.Structures, lOrient == 1)) lOrient = 1 - lOrient;
    if (!StructureAllowed(theConfig, lPiece.Structures, lOrient == 1)) return lAll;
    const std::int32_t l = lOrient == 1 ? lPiece.Width : lPiece.Length;
    const std::int32_t w = lOrient == 1 ? lPiece.Length : lPiece.Width;
    if (AnyDefectOverlaps(theDefects, aRect.X, aRect.Y, l, w)) return lAll;
    const std::int64_t lArea = RectArea(l, w);
    lAll.push_back({aCall.ForcedIndex, lOrient, l, w, lArea, lArea});
    return lAll;
  }
  if (CollectPieceCandidatesForRect(theConfig, theDefects, aWork, aRect, lAll) == 0) return lAll;
  // The width of the look-ahead counts different pieces, not candidates. It is at least 1 and at
  // most the number of candidates, which is above zero here.
  const std::int32_t lWidth = std::clamp<std::int32_t>(aCall.Level != 0 ? theWidthNext : theWidthFirst, 1,
                                                       static_cast<std::int32_t>(lAll.size()));
  std::vector<std::int32_t> lPieces;
  std::vector<TPieceCandidate> lKept;
  for (const TPieceCandidate& c : lAll) {
    const bool lKnown = std::find(lPieces.begin(), lPieces.end(), c.Index) != lPieces.end();
    // A second orientation of a kept piece costs no extra width. With width 2 and the ranking A,
    // B, A turned, C, the first three stay and C is dropped, so the loop must run to the end.
    if (!lKnown && static_cast<std::int32_t>(lPieces.size()) >= lWidth) continue;
    if (!lKnown) lPieces.push_back(c.Index);
    lKept.push_back(c);
  }
  return lKept;
}

// Tries each candidate with both split directions, filling the rests completely every time, then
// places the winner. Empty or inverted rectangles return at once, which lets SplitRemainder hand
// over rests of no size. The caller's VerticalFirst matters only on the greedy path, since the
// search tries both.
void TPartition::Partition(const TCall& aCall, const TSegmentRect& aRect, std::vector<TWorkPiece>& aWork,
                           TGuillotineSolution& aSolution) {
  if (aWork.empty() || aRect.Right <= aRect.X || aRect.Bottom <= aRect.Y) return;
  ++ThreadState().ExaminedCandidates;
  TCall lCall = aCall;
  // The clock is read again for every rectangle, so a search under way turns greedy from here down
  // and still fills the remaining area instead of stopping.
  if (theDeadline != 0 && theClock() >= theDeadline) lCall.SearchOn = false;
  if (!lCall.SearchOn || lCall.DepthBudget <= 0) {
    Greedy(lCall, aRect, aWork, aSolution);
    return;
  }
  const std::vector<TPieceCandidate> lCandidates = SearchCandidates(lCall, aRect, aWork);
  if (lCandidates.empty()) return;
  const std::size_t lCount = aSolution.Placements.size();
  // Every trial changes both the work list and the solution, so both are saved here and put back
  // after each one. The memory and time for these copies grow with the depth of the search.
  const std::vector<TWorkPiece> lWorkCopy = aWork;
  const TGuillotineSolution lStart = aSolution;
  bool lHaveBest = false;
  TPieceCandidate lBest;
  bool lBestVertical = true;
  std::size_t lBestAdded = 0;
  std::int64_t lBestArea = 0;
  for (const TPieceCandidate& c : lCandidates) {
    for (const bool lVertical : {true, false}) {
      TCall lNext{0, -1, lCall.DepthBudget - 1, true, lVertical, lCall.Level + 1};
      const bool lPlaced = PlaceAndRecurse(c, lNext, aRect, aWork, aSolution);
      if (lPlaced) {
        const std::size_t lAdded = aSolution.Placements.size() - lCount;
        std::int64_t lArea = 0;
        for (std::size_t i = lCount; i < aSolution.Placements.size(); ++i)
          lArea += RectArea(aSolution.Placements[i].Length, aSolution.Placements[i].Width);
        // The number of placements comes first and area only breaks ties: three placements with
        // area 500 beat two with area 900. On a full tie the earlier trial stays, so the better
        // scored candidate and the vertical split are preferred.
        if (!lHaveBest || lAdded > lBestAdded || (lAdded == lBestAdded && lArea > lBestArea)) {
          lHaveBest = true;
          lBest = c;
          lBestVertical = lVertical;
          lBestAdded = lAdded;
          lBestArea = lArea;
        }
      }
      aSolution = lStart;
      aWork = lWorkCopy;
      // The split direction plays no part in the placement itself, so a refused piece would be
      // refused again with the other one.
      if (!lPlaced) break;
    }
  }
  if (!lHaveBest) return;
  // The loop has restored the starting state, so the winner is placed anew and its rests are
  // searched again rather than taken from the trial.
  PlaceAndRecurse(lBest, {0, -1, lCall.DepthBudget - 1, true, lBestVertical, lCall.Level + 1}, aRect, aWork, aSolution);
}

bool CanPlaceAt(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                const TGuillotineSolution& aSolution, std::int32_t aX, std::int32_t aY, std::int32_t aL,
                std::int32_t aW);

// Two rectangles whose facing sides lie closer than one kerf without touching.
bool TooNarrowGap(std::int32_t aKerf, std::int32_t aX, std::int32_t aY, std::int32_t aL, std::int32_t aW,
                  const TGuillotinePlacement& p) {
  if (aKerf <= 0) return false;
  const auto lNarrow = [aKerf](std::int64_t aLo1, std::int64_t aHi1, std::int64_t aLo2, std::int64_t aHi2) {
    // A negative result means the ranges overlap and 0 that they touch; neither counts as narrow.
    // With kerf 4, sides at 100 and 102 are too close, while 100 and 104 are not.
    const std::int64_t lGap = std::max(aLo1, aLo2) - std::min(aHi1, aHi2);
    return lGap > 0 && lGap < aKerf;
  };
  const std::int64_t lRight = std::int64_t{aX} + aL, lBottom = std::int64_t{aY} + aW;
  const std::int64_t pRight = std::int64_t{p.X} + p.Length, pBottom = std::int64_t{p.Y} + p.Width;
  // Sides face each other only if the rectangles share a stretch of the other axis, so diagonal
  // neighbours pass whatever their distance.
  if (aY < pBottom && p.Y < lBottom && lNarrow(aX, lRight, p.X, pRight)) return true;
  return aX < pRight && p.X < lRight && lNarrow(aY, lBottom, p.Y, pBottom);
}

// Tests a spot against the inner area, the defects and every existing placement. The sums are
// formed in 64 bits so that a far right or bottom edge cannot wrap around.
bool CanPlaceAt(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                const TGuillotineSolution& aSolution, std::int32_t aX, std::int32_t aY, std::int32_t aL,
                std::int32_t aW) {
  const TInnerArea lInner = InnerArea(aConfig);
  if (aL < 1 || aW < 1 || aX < lInner.Left || aY < lInner.Top || std::int64_t{aX} + aL > lInner.Right ||
      std::int64_t{aY} + aW > lInner.Bottom)
    return false;
  if (AnyDefectOverlaps(aDefects, aX, aY, aL, aW)) return false;
  return std::none_of(aSolution.Placements.begin(), aSolution.Placements.end(), [&](const TGuillotinePlacement& p) {
    return RectsOverlap(aX, aY, aL, aW, p.X, p.Y, p.Length, p.Width) || TooNarrowGap(aConfig.Kerf, aX, aY, aL, aW, p);
  });
}

}  // namespace

// Lists every allowed piece and orientation that fits the top left corner of the rectangle, best
// score first. Index is a position in aWork and holds only until that list changes.
std::size_t CollectPieceCandidatesForRect(const TGuillotineConfig& aConfig,
                                          const std::vector<TGuillotineDefect>& aDefects,
                                          const std::vector<TWorkPiece>& aWork, const TSegmentRect& aRect,
                                          std::vector<TPieceCandidate>& aCandidates) {
  aCandidates.clear();
  const std::int32_t lRw = aRect.Right - aRect.X;
  const std::int32_t lRh = aRect.Bottom - aRect.Y;
  if (lRw <= 0 || lRh <= 0) return 0;
  for (std::size_t i = 0; i < aWork.size(); ++i) {
    const TWorkPiece& lPiece = aWork[i];
    for (std::int32_t lOrient = 0; lOrient < 2; ++lOrient) {
      if (!StructureAllowed(aConfig, lPiece.Structures, lOrient == 1)) continue;
      const std::int32_t l = lOrient == 1 ? lPiece.Width : lPiece.Length;
      const std::int32_t w = lOrient == 1 ? lPiece.Length : lPiece.Width;
      if (l > lRw || w > lRh || AnyDefectOverlaps(aDefects, aRect.X, aRect.Y, l, w)) continue;
      // A rest that no cut can take off would make the cut builder refuse the whole layout.
      if (UncuttableRest(aConfig, lRw - l) || UncuttableRest(aConfig, lRh - w)) continue;
      ++ThreadState().ExaminedCandidates;
      const std::int64_t lArea = RectArea(l, w);
      aCandidates.push_back(
          {static_cast<std::int32_t>(i), lOrient, l, w, lArea, CandidateScore(aConfig, lPiece, l, w, lArea, lRw, lRh)});
    }
  }
  // The stable sort keeps equal scores in work list order, unturned before turned, which makes the
  // choice repeatable.
  std::stable_sort(aCandidates.begin(), aCandidates.end(),
                   [](const TPieceCandidate& a, const TPieceCandidate& b) { return a.Score > b.Score; });
  return aCandidates.size();
}

// On false aCandidate keeps its former value, so callers must test the result first.
bool PickBestCandidateForRect(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                              const std::vector<TWorkPiece>& aWork, const TSegmentRect& aRect,
                              TPieceCandidate& aCandidate) {
  std::vector<TPieceCandidate> lCandidates;
  if (CollectPieceCandidatesForRect(aConfig, aDefects, aWork, aRect, lCandidates) == 0) return false;
  aCandidate = lCandidates.front();
  return true;
}

// Takes one kerf off beside and below the piece. For a rectangle of 1000 by 600 at 0,0, a piece of
// 300 by 200 and kerf 4, vertical first gives a right rest from 304,0 to 1000,600 and a bottom
// rest from 0,204 to 300,600. Otherwise the right rest ends at 1000,200 and the bottom one reaches
// 1000,600. A piece filling the full length gives a right rest starting at 1004, which Partition
// ignores.
void SplitRemainder(std::int32_t aL, std::int32_t aW, bool aVerticalFirst, const TSegmentRect& aRect,
                    std::int32_t aKerf, TSegmentRect& aRight, TSegmentRect& aBottom) {
  const std::int32_t lRightX = aRect.X + aL + aKerf;
  const std::int32_t lBottomY = aRect.Y + aW + aKerf;
  if (aVerticalFirst) {
    aRight = {lRightX, aRect.Y, aRect.Right, aRect.Bottom};
    aBottom = {aRect.X, lBottomY, aRect.X + aL, aRect.Bottom};
  } else {
    aRight = {lRightX, aRect.Y, aRect.Right, aRect.Y + aW};
    aBottom = {aRect.X, lBottomY, aRect.Right, aRect.Bottom};
  }
}

bool PlaceWorkPieceAtDepth(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                           const std::vector<TGuillotineDefect>& aDefects, std::int32_t aX, std::int32_t aY,
                           bool aTurned, std::int32_t aDepth, const TWorkPiece& aWorkPiece,
                           TGuillotineSolution& aSolution) {
  // One work piece may add several placements, so all entries behind the old count get the depth.
  const std::size_t lBefore = aSolution.Placements.size();
  if (!PlaceWorkPiece(aConfig, aPieces, aDefects, aX, aY, aTurned, aWorkPiece, aSolution)) return false;
  for (std::size_t i = lBefore; i < aSolution.Placements.size(); ++i) aSolution.Placements[i].Depth = aDepth;
  return true;
}

void PartitionRect(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                   const std::vector<TGuillotineDefect>& aDefects, const TGuillotineClock& aClock,
                   std::int64_t aDeadline, std::int32_t aWidthNext, std::int32_t aWidthFirst,
                   const TPartitionCall& aCall, const TSegmentRect& aRect, std::vector<TWorkPiece>& aWork,
                   TGuillotineSolution& aSolution) {
  TPartition lRun(aConfig, aPieces, aDefects, aClock, aDeadline, aWidthNext, aWidthFirst);
  lRun.Partition(aCall, aRect, aWork, aSolution);
}

// Builds the work list, runs the search over the whole inner area and evaluates the result. It
// returns false for a sheet without positive size, a forced piece that is not in the work list, or
// a failed evaluation.
bool TryRecursivePartitionCandidate(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                                    const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
                                    TGuillotineSolution& aSolution, bool aVerticalFirst, std::int32_t aForcedInputIndex,
                                    std::int32_t aForcedOrient, std::int32_t aWidth, std::int32_t aTimeMs,
                                    const TGuillotineClock& aClock, std::int64_t aOuterDeadline) {
  aSolution.Clear();
  aSolution.Status = "planning";
  if (aConfig.SheetLength < 1 || aConfig.SheetWidth < 1) {
    aSolution.Status = "error";
    aSolution.MessageText = "sheet dimensions are not positive";
    return false;
  }
  std::vector<TWorkPiece> lWork;
  BuildWorkPieces(aConfig, aPieces, lWork, aSolution.Counters);
  aSolution.Counters.CandidateCount = static_cast<std::int32_t>(lWork.size());
  const TInnerArea lInner = InnerArea(aConfig);
  // If edging uses up a cut level the run starts at level 1, so the width for the next levels
  // applies from the first rectangle on.
  const std::int32_t lLevel = EdgingTakesCutLevel(aConfig) ? 1 : 0;
  const std::int64_t lTimeMs = aTimeMs < 1 ? std::int64_t{aConfig.DynamicMethodSwitchThresholdMS} : aTimeMs;
  std::int64_t lDeadline = aConfig.DynamicMethodSwitchEnabled && lTimeMs >= 1 ? aClock() + lTimeMs : 0;
  // The earlier limit wins, with 0 standing for none. At clock 10000 with 500 ms allowed and an
  // outer deadline of 10300, the search turns greedy at 10300, not 10500.
  if (aOuterDeadline != 0) lDeadline = lDeadline == 0 ? aOuterDeadline : std::min(lDeadline, aOuterDeadline);
  const std::int32_t lWidth = aWidth < 1 ? aConfig.SearchPrecisionNextLevels : aWidth;
  std::int32_t lForced = -1;
  if (aForcedInputIndex >= 0) {
    // The caller names an input piece while the search needs a position in the work list, so the
    // first work piece with that input index is taken.
    const auto lAt = std::find_if(lWork.begin(), lWork.end(),
                                  [&](const TWorkPiece& w) { return w.InputIndex == aForcedInputIndex; });
    if (lAt == lWork.end()) return false;
    lForced = static_cast<std::int32_t>(lAt - lWork.begin());
  }
  // The depth budget is the number of entries in aPieces and drops by one per nested placement;
  // when it is used up, the rests are filled greedily.
  const TPartitionCall lCall{aForcedOrient, lForced,        static_cast<std::int32_t>(aPieces.size()),
                             true,          aVerticalFirst, lLevel};
  PartitionRect(aConfig, aPieces, aDefects, aClock, lDeadline, lWidth, aConfig.SearchPrecisionFirstLevel, lCall,
                {lInner.Left, lInner.Top, lInner.Right, lInner.Bottom}, lWork, aSolution);
  // What is left in the work list was not placed. The ids come from the children, so one work
  // piece can report several.
  for (const TWorkPiece& w : lWork) {
    for (const TWorkChild& c : w.Children) aSolution.UnplacedPieceIds.push_back(c.PieceId);
  }
  aSolution.Counters.PlacedCount = static_cast<std::int32_t>(aSolution.Placements.size());
  aSolution.Counters.UnplacedCount = static_cast<std::int32_t>(aSolution.UnplacedPieceIds.size());
  if (!EvaluateSolution(aConfig, aPieces, aDefects, false, false, &aSolution, aScorer)) return false;
  aSolution.MessageText = "recursive partition candidate";
  return true;
}

namespace {

// A spot beside a placement can need a cut below the cut depth limit (the piece is lower than its row), free a
// piece of an ordered group ahead of a lower order, or leave a rest too small to cut. The cuts are built on a copy
// to know.
bool PlanStaysCuttable(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                       const std::vector<TGuillotineDefect>& aDefects, const TGuillotineSolution& aSolution) {
  TGuillotineSolution lTrial = aSolution;
  BuildWasteAndCuts(aConfig, aPieces, aDefects, lTrial, false, false, false);
  return !lTrial.ConstructionFailed && lTrial.Status == "ok";
}

}  // namespace

// Uses the free strip to the right of a placement that is shorter than the longest one starting at
// the same X. Placed pieces leave aWork; whatever fits nowhere stays in it.
void FillBesidePlacements(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                          const std::vector<TGuillotineDefect>& aDefects, std::int32_t aGap,
                          std::vector<TWorkPiece>& aWork, TGuillotineSolution& aSolution) {
  const std::int32_t lMinGap =
      ThreadState().StrictGap ? aConfig.MinParallelGap : std::min(aConfig.MinParallelGap, aConfig.MinCutSize);
  // Maps each starting X to the furthest right edge among the placements there. It is not updated
  // later, so added pieces do not widen a column.
  std::vector<std::pair<std::int32_t, std::int64_t>> lColumnRight;
  for (const TGuillotinePlacement& p : aSolution.Placements) {
    const auto lAt =
        std::find_if(lColumnRight.begin(), lColumnRight.end(), [&](const auto& c) { return c.first == p.X; });
    const std::int64_t lRight = std::int64_t{p.X} + p.Length;
    if (lAt == lColumnRight.end())
      lColumnRight.emplace_back(p.X, lRight);
    else
      lAt->second = std::max(lAt->second, lRight);
  }
  // The count is fixed before anything is added, so new pieces do not become hosts themselves.
  const std::size_t lCount = aSolution.Placements.size();
  for (std::size_t i = 0; i < lCount && !aWork.empty(); ++i) {
    // A copy, because placing a piece grows the vector and a rollback replaces the whole solution.
    const TGuillotinePlacement lHost = aSolution.Placements[i];
    const std::int64_t x = std::int64_t{lHost.X} + lHost.Length + aGap;
    const auto lColumn =
        std::find_if(lColumnRight.begin(), lColumnRight.end(), [&](const auto& c) { return c.first == lHost.X; });
    // With placements of length 500 and 800 at X 0 and a gap of 4, the shorter one has 800 - 504 =
    // 296 free. The longest gets -4 and is skipped.
    const std::int64_t lFree = lColumn->second - x;
    if (lFree < 1 || lHost.Width < 1 || x > std::numeric_limits<std::int32_t>::max()) continue;
    for (std::size_t k = 0; k < aWork.size(); ++k) {
      if (BlockedByOrder(aWork, k)) continue;
      const TWorkPiece& lPiece = aWork[k];
      bool lPlaced = false;
      for (const bool lTurned : {false, true}) {
        if (!StructureAllowed(aConfig, lPiece.Structures, lTurned)) continue;
        const std::int32_t l = lTurned ? lPiece.Width : lPiece.Length;
        const std::int32_t w = lTurned ? lPiece.Length : lPiece.Width;
        if (l > lFree || w > lHost.Width) continue;
        if (!CanPlaceAt(aConfig, aDefects, aSolution, static_cast<std::int32_t>(x), lHost.Y, l, w)) continue;
        // The strip must be filled exactly or leave room for the minimum gap plus a kerf. With 296
        // free, a minimum of 20 and kerf 4, a length of 280 leaves 16 and is refused, while 272
        // leaves 24 and passes.
        if (lMinGap >= 1 && l < lFree && lFree - l < std::int64_t{lMinGap} + aConfig.Kerf) continue;
        TGuillotineSolution lBefore = aSolution;
        lPlaced = PlaceWorkPieceAtDepth(aConfig, aPieces, aDefects, static_cast<std::int32_t>(x), lHost.Y, lTurned,
                                        lHost.Depth + 1, lPiece, aSolution);
        // This test builds all cuts for the layout, so it comes last, after the cheap checks have
        // passed.
        if (lPlaced && !PlanStaysCuttable(aConfig, aPieces, aDefects, aSolution)) {
          aSolution = std::move(lBefore);
          lPlaced = false;
        }
        if (lPlaced) break;
      }
      if (lPlaced) {
        // lPiece refers into aWork, so the erase has to wait until the piece is no longer needed.
        // The loop then ends, giving each host at most one work piece.
        aWork.erase(aWork.begin() + static_cast<std::ptrdiff_t>(k));
        break;
      }
    }
  }
}

}  // namespace g2d
