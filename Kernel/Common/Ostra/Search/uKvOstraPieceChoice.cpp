/*
 * Picks which piece, in which orientation, goes at the origin of a candidate's open segment.
 * ChooseFirstPiece and ChooseNextPiece map the optimization levels to a chooser, and each chooser
 * supplies only a comparison to ChoosePiece. ChoosePiece tries both orientations of the available
 * representatives, keeps the best that fits and marks it in theSearchState. Repeated calls
 * therefore walk down the ranking until -1 reports that nothing is left, and ResetSearchState
 * makes the orientations available again.
 */
#include "Ostra/Search/uKvOstraPieceChoice.h"

#include <algorithm>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
#include "uZrExceptions.h"

namespace ostra {

namespace {

// The end of the border at aStart..aEnd where the first cut meets aCut; aEnd without a meeting cut.
std::int32_t BorderEnd(const TKvCut* aCut, TCutDirection aDirection, std::int32_t aStart, std::int32_t aEnd,
                       bool aAfterStart) {
  if (aCut == nullptr) return aEnd;
  if (aCut->GetDirection() != aDirection)
    ZrAssertionFailure(aDirection == cdHorizontal ? "A top or bottom border cut must be horizontal"
                                                  : "A left or right border cut must be vertical",
                       cOstraCandidateUnit);
  // With aAfterStart the search begins one unit past the corner, so a cut meeting at aStart itself
  // is passed over. Otherwise it would yield a border of length zero.
  const std::int32_t i = aCut->FindPointIndex(aAfterStart ? aStart + 1 : aStart);
  // An index equal to PointCount() means no point was found. For a border from 100 to 900, a
  // meeting point at 400 gives 400, while one at 950 lies beyond the segment and gives 900.
  if (i < aCut->PointCount() && aCut->Point(i).Position < aEnd) return aCut->Point(i).Position;
  return aEnd;
}

}  // namespace

// Left and Right are y positions, Top and Bottom are x positions, all absolute rather than
// relative to the segment. The candidate must have an open segment, which ChoosePiece checks
// before calling.
TSegmentBorderEnds SegmentBorderEnds(TKvOstraCandidate& aCandidate, bool aAfterStart) {
  TKvCut* lLeft = nullptr;
  TKvCut* lTop = nullptr;
  TKvCut* lRight = nullptr;
  TKvCut* lBottom = nullptr;
  aCandidate.GetSegmentBorderCuts(lLeft, lTop, lRight, lBottom);
  const TKvSegment& s = *aCandidate.GetSegment();
  const std::int32_t x = s.GetPosX(), y = s.GetPosY(), lEndX = x + s.GetLength(), lEndY = y + s.GetWidth();
  return {BorderEnd(lLeft, cdVertical, y, lEndY, aAfterStart), BorderEnd(lTop, cdHorizontal, x, lEndX, aAfterStart),
          BorderEnd(lRight, cdVertical, y, lEndY, aAfterStart),
          BorderEnd(lBottom, cdHorizontal, x, lEndX, aAfterStart)};
}

// Counts from 0 to 4 how many borders end exactly where the piece does. With aPosY 100 and Left
// 400, a piece of width 300 matches on the left, and one of width 299 does not.
std::int32_t BorderMatches(const TSegmentBorderEnds& aEnds, std::int32_t aPosX, std::int32_t aPosY,
                           std::int32_t aLength, std::int32_t aWidth) {
  return (aEnds.Left - aPosY == aWidth ? 1 : 0) + (aEnds.Top - aPosX == aLength ? 1 : 0) +
         (aEnds.Right - aPosY == aWidth ? 1 : 0) + (aEnds.Bottom - aPosX == aLength ? 1 : 0);
}

}  // namespace ostra

// One orientation of a representative as a chooser sees it; the best so far starts with no piece.
struct TKvOstraOptimizer::TChoice {
  // Negative while nothing has been chosen; ChoosePiece returns -1 if it stays so.
  std::int32_t Index = -1;
  bool Rotated = false;
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t FormatLength = 0;
  std::int32_t FormatWidth = 0;
  // ChoicePriority never returns less than 0, so starting at -1 lets the first real orientation
  // beat the empty best in choosers that compare priority.
  std::int32_t Priority = -1;
  std::int64_t Weight = 0;
  double Value = 0.0;
  // Stays -1 for every orientation in a first step, so it cannot separate them there. In later
  // steps real counts start at 0 and beat the empty best.
  std::int32_t Matches = -1;
  std::int64_t Grid = 0;
};

namespace {

// What every chooser compares besides the two orientations.
struct TChoiceRules {
  bool PreferX = false;
  bool Lookahead = false;
  bool UniformEnds = false;
};

// The comparison is strict, so an exact tie keeps the earlier orientation. With PreferX, 300 x 200
// beats 200 x 300; without it the order is reversed.
template <typename TChoice>
bool DirectionBetter(const TChoice& o, const TChoice& b, const TChoiceRules& r) {
  if (r.PreferX) return o.X > b.X || (o.X == b.X && o.Y > b.Y);
  return o.Y > b.Y || (o.Y == b.Y && o.X > b.X);
}

// With both ends of the representative list of one size and the best of the same size, the larger grid count
// first; otherwise the direction alone.
template <typename TChoice>
bool GridOrDirectionBetter(const TChoice& o, const TChoice& b, const TChoiceRules& r) {
  // The format sizes are those of the unrotated piece, so the two orientations of one piece count
  // as the same size and can be separated by grid count.
  const bool lSameSize = b.Index >= 0 && b.FormatLength == o.FormatLength && b.FormatWidth == o.FormatWidth;
  if (r.UniformEnds && lSameSize) return o.Grid > b.Grid || (o.Grid == b.Grid && DirectionBetter(o, b, r));
  return DirectionBetter(o, b, r);
}

// Weight decides before grid count and direction, which matter only between equal weights.
template <typename TChoice>
bool WeightBetter(const TChoice& o, const TChoice& b, const TChoiceRules& r) {
  return o.Weight > b.Weight || (o.Weight == b.Weight && GridOrDirectionBetter(o, b, r));
}

// Higher priority, then a larger value, then more matches, then aTie.
template <typename TChoice, typename TTie>
bool LookaheadBetter(const TChoice& o, const TChoice& b, TTie aTie) {
  if (o.Priority != b.Priority) return o.Priority > b.Priority;
  if (o.Value != b.Value) return o.Value > b.Value;
  if (o.Matches != b.Matches) return o.Matches > b.Matches;
  // The tie rule is a callable so that it runs only when priority, value and matches are all
  // equal.
  return aTie();
}

}  // namespace

// Clears the tried orientations of all search groups. Without this, orientations returned earlier
// stay excluded from later choices.
void TKvOstraOptimizer::ResetSearchState(const TKvOstraCandidate*) {
  std::fill(theSearchState.begin(), theSearchState.end(), std::uint8_t{0});
}

bool TKvOstraOptimizer::IsLookaheadMode(const TKvOstraCandidate& aCandidate) const {
  const TKvConfiguration& c = theConfiguration;
  if (c.PreserveInputOrder || !theUsePriorityPrimary) return false;
  if (theBroadUltraTierProfile) return true;
  // The strict root flag waives the minimum piece count but not the maximum. With limits of 3 and
  // 10, two pieces qualify only with the flag, and eleven never do.
  return theUltraTierSubsetProfile &&
         (theSuperPieceCount >= c.Tuning.SuperPrioMinPieces || aCandidate.GetUltraTierStrictRoot()) &&
         theSuperPieceCount <= c.Tuning.DominantPriorityMaxPieces && c.CutShiftTotalLimit > 0;
}

// Negative priorities are raised to 0. When priority is not primary every piece gets 0, so
// priority comparisons tie and the next criterion decides.
std::int32_t TKvOstraOptimizer::ChoicePriority(const TKvOstraPiece& aPiece) const {
  return theUsePriorityPrimary ? std::max(0, EffectivePiecePriority(&aPiece)) : 0;
}

// Returns the index of the chosen piece, or -1 with aPlacement untouched when no untried
// orientation fits. On success only Rotated, PosX and PosY are set. aBetter must accept any real
// orientation over the empty best, whose Index is -1.
template <typename TBetter>
std::int32_t TKvOstraOptimizer::ChoosePiece(TKvOstraCandidate& aCandidate, TPlacement& aPlacement, bool aPreferX,
                                            bool aFirstStep, TBetter aBetter) {
  const TKvSegment* lSegment = aCandidate.GetSegment();
  if (lSegment == nullptr) ZrAssertionFailure("A piece is chosen for an open segment", cOstraOptimizerUnit);
  const std::vector<std::int32_t>& lReps = aCandidate.GetAvailableGroupPieces();
  TChoiceRules lRules{aPreferX, IsLookaheadMode(aCandidate), false};
  if (!lReps.empty()) {
    const IFormat& lFirst = *theMyPieces->GetItem(lReps.front())->GetPiece()->GetFormat();
    const IFormat& lLast = *theMyPieces->GetItem(lReps.back())->GetPiece()->GetFormat();
    // Only the two ends of the list are compared, not the pieces between them.
    // GridOrDirectionBetter therefore also checks the sizes of the two orientations it compares.
    lRules.UniformEnds =
        lFirst.GetTotalLength() == lLast.GetTotalLength() && lFirst.GetTotalWidth() == lLast.GetTotalWidth();
  }
  // Border matches rank only the later steps.
  const bool lMatches = !aFirstStep;
  ostra::TSegmentBorderEnds lEnds;
  if (lMatches) lEnds = ostra::SegmentBorderEnds(aCandidate, true);
  const std::int64_t L = lSegment->GetLength(), W = lSegment->GetWidth(), k = theConfiguration.Kerf;
  TChoice lBest;
  for (const std::int32_t i : lReps) {
    const TKvOstraPiece& lPiece = *theMyPieces->GetItem(i);
    // Tried orientations are recorded per search group, not per piece, so pieces sharing a
    // SearchGroupId share the marks.
    const std::uint8_t lTried = theSearchState[static_cast<std::size_t>(lPiece.SearchGroupId)];
    for (const bool lRotated : {false, true}) {
      TPlacement lPlace;
      if ((lTried & (lRotated ? sfRotated : sfOriginal)) != 0 ||
          !TryPlaceAtSegmentOrigin(aCandidate, lPiece, lRotated, lPlace))
        continue;
      TChoice o;
      o.Index = i;
      o.Rotated = lRotated;
      o.X = lPlace.UsedLength;
      o.Y = lPlace.UsedWidth;
      o.FormatLength = lPiece.GetLength();
      o.FormatWidth = lPiece.GetWidth();
      o.Priority = ChoicePriority(lPiece);
      o.Weight = lPiece.GetPiece()->GetWeight();
      // Computed only in lookahead mode; otherwise Value stays 0.0 for all and cannot decide.
      if (lRules.Lookahead) o.Value = FirstPieceLookaheadValue(&aCandidate, i, lRotated);
      if (lMatches) o.Matches = ostra::BorderMatches(lEnds, lPlace.PosX, lPlace.PosY, o.X, o.Y);
      // Counts whole pieces along each side, with a kerf added to each. For a 1000 x 600 segment
      // and kerf 4, 300 x 200 gives 3 * 2 = 6 and its rotation gives 4 * 1 = 4. The operands are
      // 64-bit, so the product is too, and a used size plus kerf must not be zero.
      o.Grid = (L / (k + o.X)) * (W / (k + o.Y));
      if (aBetter(o, lBest, lRules)) lBest = o;
    }
  }
  if (lBest.Index < 0) return -1;
  aPlacement.Rotated = lBest.Rotated;
  aPlacement.PosX = lSegment->GetPosX();
  aPlacement.PosY = lSegment->GetPosY();
  const TKvOstraPiece& lChosen = *theMyPieces->GetItem(lBest.Index);
  // Marking the choice makes the next call return the next best orientation instead of the same
  // one.
  theSearchState[static_cast<std::size_t>(lChosen.SearchGroupId)] |= lBest.Rotated ? sfRotated : sfOriginal;
  return lBest.Index;
}

std::int32_t TKvOstraOptimizer::ChooseFirstPieceAi(TKvOstraCandidate& aCandidate, TPlacement& aPlacement,
                                                   bool aPreferX) {
  // The first representative with an orientation left wins; of its two orientations the direction decides.
  return ChoosePiece(aCandidate, aPlacement, aPreferX, true, [](const TChoice& o, const TChoice& b, auto& r) {
    // A later representative never displaces an earlier one. Once one orientation is marked, the
    // next call can return the other one of the same piece before moving on.
    if (b.Index >= 0 && b.Index != o.Index) return false;
    return b.Index < 0 || DirectionBetter(o, b, r);
  });
}

std::int32_t TKvOstraOptimizer::ChooseFirstPieceEqual(TKvOstraCandidate& aCandidate, TPlacement& aPlacement,
                                                      bool aPreferX) {
  return ChoosePiece(aCandidate, aPlacement, aPreferX, true, [](const TChoice& o, const TChoice& b, auto& r) {
    if (o.Priority != b.Priority) return o.Priority > b.Priority;
    return WeightBetter(o, b, r);
  });
}

std::int32_t TKvOstraOptimizer::ChooseFirstPieceDefault(TKvOstraCandidate& aCandidate, TPlacement& aPlacement,
                                                        bool aPreferX) {
  return ChoosePiece(aCandidate, aPlacement, aPreferX, true, [](const TChoice& o, const TChoice& b, auto& r) {
    if (o.Priority != b.Priority) return o.Priority > b.Priority;
    // Outside lookahead mode equal priorities go straight to direction.
    if (r.Lookahead && o.Value != b.Value) return o.Value > b.Value;
    return DirectionBetter(o, b, r);
  });
}

std::int32_t TKvOstraOptimizer::SelectNextPieceAi(TKvOstraCandidate& aCandidate, TPlacement& aPlacement,
                                                  bool aPreferX) {
  return ChoosePiece(aCandidate, aPlacement, aPreferX, false, [](const TChoice& o, const TChoice& b, auto& r) {
    // The other orientation of the best piece replaces it on a tie.
    const auto lSameOrDirection = [&] { return b.Index < 0 || b.Index == o.Index || DirectionBetter(o, b, r); };
    // Priority counts here only in lookahead mode; otherwise border matches come first and
    // priority is ignored.
    if (r.Lookahead) return LookaheadBetter(o, b, lSameOrDirection);
    return o.Matches > b.Matches || (o.Matches == b.Matches && lSameOrDirection());
  });
}

std::int32_t TKvOstraOptimizer::SelectNextPieceAdaptive(TKvOstraCandidate& aCandidate, TPlacement& aPlacement,
                                                        bool aPreferX) {
  return ChoosePiece(aCandidate, aPlacement, aPreferX, false, [](const TChoice& o, const TChoice& b, auto& r) {
    // Lookahead puts priority ahead of matches, while the normal order below puts matches ahead of
    // priority. A piece with 2 matches and priority 0 thus beats one with 1 match and priority 5
    // only outside lookahead.
    if (r.Lookahead) return LookaheadBetter(o, b, [&] { return WeightBetter(o, b, r); });
    if (o.Matches != b.Matches) return o.Matches > b.Matches;
    if (o.Priority != b.Priority) return o.Priority > b.Priority;
    return WeightBetter(o, b, r);
  });
}

std::int32_t TKvOstraOptimizer::SelectNextPiece(TKvOstraCandidate& aCandidate, TPlacement& aPlacement, bool aPreferX) {
  return ChoosePiece(aCandidate, aPlacement, aPreferX, false, [](const TChoice& o, const TChoice& b, auto& r) {
    // Same ranking as SelectNextPieceAdaptive, except that weight and grid count are not consulted
    // before direction.
    if (r.Lookahead) return LookaheadBetter(o, b, [&] { return DirectionBetter(o, b, r); });
    if (o.Matches != b.Matches) return o.Matches > b.Matches;
    if (o.Priority != b.Priority) return o.Priority > b.Priority;
    return DirectionBetter(o, b, r);
  });
}

std::int32_t TKvOstraOptimizer::ChooseFirstPiece(TKvOstraCandidate& aCandidate, TPlacement& aPlacement, bool aPreferX) {
  const TOptimizationLevels l = theTryConfig.OptimizationLevels;
  // Levels can be combined, so the order of the tests matters: olAI wins over the other two.
  if (l.Contains(olAI)) return ChooseFirstPieceAi(aCandidate, aPlacement, aPreferX);
  if (l.Contains(olEqualAndMoreEqual) || l.Contains(olAdaptive))
    return ChooseFirstPieceEqual(aCandidate, aPlacement, aPreferX);
  return ChooseFirstPieceDefault(aCandidate, aPlacement, aPreferX);
}

std::int32_t TKvOstraOptimizer::ChooseNextPiece(TKvOstraCandidate& aCandidate, TPlacement& aPlacement, bool aPreferX) {
  const TOptimizationLevels l = theTryConfig.OptimizationLevels;
  // The tests follow the same order as in ChooseFirstPiece, so one set of levels selects matching
  // choosers for the first and later steps.
  if (l.Contains(olAI)) return SelectNextPieceAi(aCandidate, aPlacement, aPreferX);
  if (l.Contains(olEqualAndMoreEqual) || l.Contains(olAdaptive))
    return SelectNextPieceAdaptive(aCandidate, aPlacement, aPreferX);
  return SelectNextPiece(aCandidate, aPlacement, aPreferX);
}
