/*
 * Adds further children to a layout in the depth-first search, each action working on the current
 * segment. Most of them test a fit with TryPlaceAtSegmentOrigin and the defects, then let
 * AddPlacementVariants build the children; the corridor relief cuts and places on its own copy
 * instead. Children go to the caller's list, with aFound and aRejected keeping the tally, while
 * the second orientations of ExpandNextPieces go to theVariants. Cuts are made on copies, so a
 * failed attempt leaves the caller's layout as it was.
 */
#include "Ostra/Search/uKvOstraExtensionActions.h"

#include <algorithm>
#include <tuple>

#include "Driver/uKvAlgorithmPieces.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
#include "Ostra/Search/uKvOstraPieceChoice.h"

namespace ostra {

// A piece of 300 x 800 gives 800 x 300 with Turned set if it may turn, else no size at all;
// callers must skip such a piece.
std::optional<TNormalizedSize> NormalizedSize(const TKvOstraPiece& aPiece) {
  if (aPiece.GetLength() >= aPiece.GetWidth()) return TNormalizedSize{aPiece.GetLength(), aPiece.GetWidth(), false};
  if (aPiece.GetPiece()->MayTurnQuarter()) return TNormalizedSize{aPiece.GetWidth(), aPiece.GetLength(), true};
  return std::nullopt;
}

}  // namespace ostra

namespace {

bool CanTurn(const TKvOstraPiece& aPiece) { return aPiece.GetPiece()->MayTurnQuarter(); }

}  // namespace

// ---- The next pieces ----

void TKvOstraOptimizer::ExpandNextPieces(TKvOstraVariants& aList, TKvOstraCandidate& aCandidate, bool aPreferX,
                                         std::vector<std::int32_t>& aDefects, std::int32_t& aFound,
                                         std::int32_t& aRejected, std::int64_t aDeadlineMs, bool aBudgetMode) {
  // The other orientation's children wait on the variant stack instead of competing in this step's list.
  TKvOstraVariants lSide;
  std::int32_t lSideFound = 0, lSideRejected = 0;
  // The loop runs until the preferred orientation of some piece has given a child, no piece is
  // left to choose, or time is up. A continue in it jumps to the test of aFound, not past it.
  try {
    do {
      UpdateMethodSpeed(ElapsedMs());
      if (IsSearchStopped() || IsDeadlineDue(aDeadlineMs)) break;
      TPlacement lChoice;
      const std::int32_t i = ChooseNextPiece(aCandidate, lChoice, aPreferX);
      if (i < 0) break;
      TKvOstraPiece& lPiece = *theMyPieces->GetItem(i);
      // Both orientations are marked before any fit is tested, so a group that fails below is
      // marked as well.
      theSearchState[static_cast<std::size_t>(lPiece.SearchGroupId)] = sfOriginal | sfRotated;
      if (aBudgetMode) {
        AddPieceVariants(aList, aCandidate, lPiece, i, lChoice.Rotated, aDefects, aFound, aRejected, true);
        continue;
      }
      // The chooser gives the orientation; the extents come with the fit.
      TPlacement p;
      // No fit in the chosen orientation drops the piece without trying the other one; a defect
      // hit, by contrast, still lets the other be tried below.
      if (!TryPlaceAtSegmentOrigin(aCandidate, lPiece, lChoice.Rotated, p)) continue;
      if (!(theConfiguration.HasDefects && CollectPlacementDefects(lPiece, p, aDefects)))
        AddPlacementVariants(aList, aCandidate, lPiece, i, p, aFound, aRejected, false);
      // A square has no second orientation worth a child of its own.
      if (lPiece.GetLength() == lPiece.GetWidth()) continue;
      // These finds are counted in lSideFound and not in aFound, so a side child alone does not
      // end the loop.
      if (TryPlaceAtSegmentOrigin(aCandidate, lPiece, !lChoice.Rotated, p) && !PlacementHitsDefect(lPiece, p))
        AddPlacementVariants(lSide, aCandidate, lPiece, i, p, lSideFound, lSideRejected, false);
    } while (aFound < 1);
  } catch (...) {
    // After an exception the caller gets no half-filled list, and the side children are dropped
    // with lSide.
    aList.clear();
    throw;
  }
  // Pushed from last to first, so that the first side child ends up on top of the stack.
  for (auto it = lSide.rbegin(); it != lSide.rend(); ++it) theVariants.push_back(std::move(*it));
  aRejected += lSideRejected;
}

// ---- A piece continuing the span above ----

void TKvOstraOptimizer::AddSameSpanVariants(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate,
                                            std::int32_t& aFound, std::int32_t& aRejected) {
  const TKvConfiguration& c = theConfiguration;
  // Shifts matter when they cost something or are limited; a limit of 0 or of the largest 32-bit
  // value counts as none.
  const bool lShiftsCount = c.SegmentShiftCost > 0 || (c.CutShiftTotalLimit > 0 && c.CutShiftTotalLimit < 2147483647);
  const TKvSegment* s = aCandidate.GetSegment();
  const std::vector<std::int32_t>& lReps = aCandidate.GetAvailableGroupPieces();
  if (c.CutExcess <= 0 || !lShiftsCount || s == nullptr || aCandidate.Count() < 1 || lReps.empty()) return;
  // The anchor: the longest piece right above the segment, starting where it starts and not longer than it.
  const TKvOstraCandidatePiece* lAnchor = nullptr;
  // Directly above means one kerf apart: a piece at y = 0 that is 200 wide, with a kerf of 4,
  // touches a segment at y = 204.
  for (const TKvOstraCandidatePiece& p : aCandidate.GetPieces())
    if (p.GetPosX() == s->GetPosX() && std::int64_t{p.GetPosY()} + p.GetWidth() + c.Kerf == s->GetPosY() &&
        p.GetLength() <= s->GetLength() && (lAnchor == nullptr || p.GetLength() > lAnchor->GetLength()))
      lAnchor = &p;
  // An anchor covering too little of the segment is not worth continuing: with a ratio of 0.5 and
  // a segment of 1000 it must be at least 500 long.
  if (lAnchor == nullptr || lAnchor->GetLength() < s->GetLength() * c.Tuning.SameSpanMinAnchorRatio) return;
  const std::int32_t lSpan = lAnchor->GetLength();
  const auto lFits = [&](const TKvOstraPiece& aPiece, bool aRotated, TPlacement& p) {
    return TryPlaceAtSegmentOrigin(aCandidate, aPiece, aRotated, p) && !PlacementHitsDefect(aPiece, p);
  };
  // The first pass only compares priorities: lBest over all fitting pieces, lSpanBest over those
  // whose used length equals the anchor's. Both stay -1 when nothing fits.
  std::int32_t lBest = -1, lSpanBest = -1;
  for (const std::int32_t i : lReps) {
    const TKvOstraPiece& lPiece = *theMyPieces->GetItem(i);
    for (const bool lRotated : {false, true}) {
      TPlacement p;
      if (!lFits(lPiece, lRotated, p)) continue;
      lBest = std::max(lBest, ChoicePriority(lPiece));
      if (p.UsedLength == lSpan) lSpanBest = std::max(lSpanBest, ChoicePriority(lPiece));
    }
  }
  // Only when a piece of a higher priority would break the span.
  if (lSpanBest < 0 || lSpanBest >= lBest) return;
  std::int32_t lSucceeded = 0;
  for (const std::int32_t i : lReps) {
    if (lSucceeded >= c.Tuning.SameSpanMaxGroups) break;
    TKvOstraPiece& lPiece = *theMyPieces->GetItem(i);
    if (ChoicePriority(lPiece) != lSpanBest) continue;
    const std::int32_t lBefore = aFound;
    // The anchor's own orientation goes first; the other is tried only when the first added no
    // child, so a group counts once towards SameSpanMaxGroups.
    for (const bool lRotated : {lAnchor->GetRotated(), !lAnchor->GetRotated()}) {
      TPlacement p;
      if (aFound > lBefore || !lFits(lPiece, lRotated, p) || p.UsedLength != lSpan) continue;
      AddPlacementVariants(aList, aCandidate, lPiece, i, p, aFound, aRejected, false);
    }
    if (aFound > lBefore) ++lSucceeded;
  }
}

// ---- Corridor relief ----

// A narrow piece A lowered by an excess strip of length E at the corner of a part S long.
struct TKvOstraOptimizer::TCorridorPlan {
  // Index into theMyPieces, not into the list of available pieces.
  std::int32_t A = -1;
  ostra::TNormalizedSize SizeA;
  // Length of the part cut off the segment; equal to the segment's length when no cut is needed.
  std::int32_t S = 0;
  // Length of the waste strip before A, so that S = E + kerf + A's length.
  std::int32_t E = 0;
};

// Limits the costly search for piece combinations to layouts within the tuned piece counts whose
// open segment still has at least half the sheet's length and half its width.
bool TKvOstraOptimizer::CorridorReliefApplies(const TKvOstraCandidate& aCandidate) const {
  const TKvConfiguration& c = theConfiguration;
  const TKvTuning& t = c.Tuning;
  const TKvSegment* s = aCandidate.GetSegment();
  const std::int32_t lLane = LaneSize();
  return lLane >= t.CorridorReliefMinPieces && lLane <= t.CorridorReliefMaxPieces &&
         aCandidate.Count() >= t.CorridorReliefMinPlacedPieces &&
         static_cast<std::int64_t>(aCandidate.GetAvailablePieces().size()) >= t.CorridorReliefMinRemainingPieces &&
         c.CutExcess >= 1 && s != nullptr && s->GetLength() >= c.SheetLength / 2 && s->GetWidth() >= c.SheetWidth / 2;
}

// Looks for pieces A, B and C, where B needs a twin of its format, such that B lying beside C
// standing is slightly longer than A. The difference becomes the excess strip that goes before A.
// The first plan that can be carried out ends the search; only a search through all combinations
// without success counts as one rejection.
void TKvOstraOptimizer::AddCorridorReliefVariant(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate,
                                                 std::int32_t& aFound, std::int32_t& aRejected) {
  if (!CorridorReliefApplies(aCandidate)) return;
  const TKvConfiguration& c = theConfiguration;
  const std::vector<std::int32_t>& lAvailable = aCandidate.GetAvailablePieces();
  const std::size_t n = lAvailable.size();
  const auto lPiece = [&](std::size_t j) -> const TKvOstraPiece& { return *theMyPieces->GetItem(lAvailable[j]); };
  std::vector<std::optional<ostra::TNormalizedSize>> lSizes(n);
  // Pieces that are wider than long and may not turn have no size here and are passed over in each
  // role.
  for (std::size_t j = 0; j < n; ++j) lSizes[j] = ostra::NormalizedSize(lPiece(j));
  const auto lSameFormat = [&](std::size_t i, std::size_t j) {
    return lPiece(i).GetLength() == lPiece(j).GetLength() && lPiece(i).GetWidth() == lPiece(j).GetWidth();
  };
  // The first piece after aFrom of aLike's format that is not aSkip1 or aSkip2; n when none.
  const auto lTwin = [&](std::size_t aFrom, std::size_t aLike, std::size_t aSkip1, std::size_t aSkip2) {
    // Searching only behind aFrom means the last piece of a format finds no twin, and a pair is
    // not met again in reverse.
    for (std::size_t j = aFrom + 1; j < n; ++j)
      if (j != aSkip1 && j != aSkip2 && lSameFormat(j, aLike)) return j;
    return n;
  };
  const std::int64_t L = aCandidate.GetSegment()->GetLength(), W = aCandidate.GetSegment()->GetWidth();
  const std::int64_t k = c.Kerf;
  // Some piece other than the three fits the gap of aGap beside the corridor.
  const auto lGapFits = [&](std::int64_t aGap, std::size_t a, std::size_t b, std::size_t cc) {
    for (std::size_t j = 0; j < n; ++j) {
      if (j == a || j == b || j == cc || !lSizes[j]) continue;
      const ostra::TNormalizedSize& z = *lSizes[j];
      // The piece may lie along the gap or, if it can turn, stand in it.
      if ((z.Length <= aGap && z.Width <= W) || (CanTurn(lPiece(j)) && z.Width <= aGap && z.Length <= W)) return true;
    }
    return false;
  };
  bool lStop = false;
  for (std::size_t a = 0; a < n; ++a) {
    // Only narrow pieces qualify as A: with a cut excess of 60 the width may be 240 at most.
    if (!lSizes[a] || lSizes[a]->Width > 4 * std::int64_t{c.CutExcess}) continue;
    const ostra::TNormalizedSize& A = *lSizes[a];
    const std::size_t lTwinA = lTwin(a, a, n, n);
    for (std::size_t b = 0; b < n; ++b) {
      // B must be shorter than A, and neither A nor its twin can serve as B.
      if (b == a || b == lTwinA || !lSizes[b] || lSizes[b]->Length >= A.Length) continue;
      const ostra::TNormalizedSize& B = *lSizes[b];
      const std::size_t lTwinB = lTwin(b, b, a, lTwinA);
      if (lTwinB == n) continue;
      for (std::size_t cc = 0; cc < n; ++cc) {
        if (cc == a || cc == lTwinA || cc == b || cc == lTwinB || !lSizes[cc]) continue;
        const ostra::TNormalizedSize& C = *lSizes[cc];
        // C stands with its width along the length, against its normalised position. A size that
        // was already turned stands so unturned; others need the quarter turn.
        if (!C.Turned && !CanTurn(lPiece(cc))) continue;
        // With a kerf of 4, B 500 x 200, C 450 x 300 and A 760 x 50, s is 4 + 500 + 300 = 804 and
        // e is 804 - 760 - 4 = 40.
        const std::int64_t s = k + B.Length + C.Width, e = s - A.Length - k;
        // The width left below two rows of A and their kerfs must hold C standing and two B
        // stacked. In a segment 600 wide with the sizes above it is 600 - 100 - 8 = 492, enough
        // for 450 and for 2 * 200 + 4 = 404.
        const std::int64_t lUnder = W - 2 * std::int64_t{A.Width} - 2 * k;
        if (e < c.MinCutWidth || e > c.CutExcess || lUnder < C.Length || lUnder < 2 * std::int64_t{B.Width} + k)
          continue;
        // A part as long as the segment needs no more. A shorter one needs a twin of A and a
        // usable gap beside it: L = 1200 and s = 804 leave 392, into which another piece must fit.
        if (s != L && (s > L || lTwinA == n || L - s - k < c.MinCutWidth || !lGapFits(L - s - k, a, b, cc))) continue;
        const TCorridorPlan lPlan{lAvailable[a], A, static_cast<std::int32_t>(s), static_cast<std::int32_t>(e)};
        if (TryCorridorRelief(aList, aCandidate, lPlan, aFound, lStop) || lStop) return;
      }
    }
  }
  ++aRejected;
}

bool TKvOstraOptimizer::TryCorridorRelief(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate,
                                          const TCorridorPlan& aPlan, std::int32_t& aFound, bool& aStop) {
  // aStop tells the caller to end its loops, whereas a plain false only means that this plan
  // failed.
  if (IsSearchStopDue()) {
    aStop = true;
    return false;
  }
  auto lCopy = std::make_unique<TKvOstraCandidate>(aCandidate);
  // The vertical cut is needed only for a part shorter than the segment, and it must leave a
  // current segment of exactly S.
  if (aPlan.S < lCopy->GetSegment()->GetLength() &&
      (!lCopy->SplitCurrentSegment(aPlan.S, cdVertical) || lCopy->GetSegment() == nullptr ||
       lCopy->GetSegment()->GetLength() != aPlan.S))
    return false;
  if (!lCopy->AddWaste(aPlan.E, aPlan.SizeA.Width, cdHorizontal, false)) return false;
  // After the waste the open segment must match A exactly: 804 - 40 - 4 leaves 760. Anything else
  // means the cut came out differently from the plan, and the copy is dropped.
  const TKvSegment* s = lCopy->GetSegment();
  if (s == nullptr || s->GetLength() != aPlan.SizeA.Length || s->GetWidth() != aPlan.SizeA.Width) return false;
  TKvOstraPiece& lPiece = *theMyPieces->GetItem(aPlan.A);
  const TPlacement p{aPlan.SizeA.Turned, aPlan.SizeA.Length, aPlan.SizeA.Width, s->GetPosX(), s->GetPosY()};
  if (PlacementHitsDefect(lPiece, p) || !lCopy->AddPiece(&lPiece, p.PosX, p.PosY, p.Rotated, cdHorizontal, false, 0))
    return false;
  RecordPlacedPiece(*lCopy, aPlan.A);
  lCopy->SetFirstLevel(false);
  aList.push_back(std::move(lCopy));
  ++aFound;
  return true;
}

// ---- Edge-aligned placement and remnant stripe ----

bool TKvOstraOptimizer::FindEdgeAlignedPlacement(TKvOstraCandidate& aCandidate, TPlacement& aPlacement,
                                                 std::int32_t& aPieceIndex, std::vector<std::int32_t>& aDefects,
                                                 bool aPreferLength) {
  const TKvSegment* s = aCandidate.GetSegment();
  if (s == nullptr) return false;
  // The border ends depend on the segment alone, so they are taken once for all pieces.
  const ostra::TSegmentBorderEnds lEnds = ostra::SegmentBorderEnds(aCandidate, false);
  using TKey = std::tuple<std::int32_t, std::int32_t, std::int64_t, std::int32_t, std::int32_t>;
  bool lFound = false;
  TKey lBest;
  for (const std::int32_t i : aCandidate.GetAvailableGroupPieces()) {
    const TKvOstraPiece& lPiece = *theMyPieces->GetItem(i);
    for (const bool lRotated : {false, true}) {
      // A stop keeps the best placement found so far; the outputs are set only if the result is
      // true.
      if (IsSearchStopped()) return lFound;
      TPlacement p;
      if (!TryPlaceAtSegmentOrigin(aCandidate, lPiece, lRotated, p) ||
          (theConfiguration.HasDefects && CollectPlacementDefects(lPiece, p, aDefects)))
        continue;
      const std::int32_t l = p.UsedLength, w = p.UsedWidth;
      // Compared from left to right: border matches, filling a side of the segment, area, then the
      // preferred extent. At equal area 600 x 200 beats 400 x 300 when length is preferred, and
      // loses otherwise.
      const TKey lKey{ostra::BorderMatches(lEnds, p.PosX, p.PosY, l, w),
                      l == s->GetLength() || w == s->GetWidth() ? 1 : 0, std::int64_t{l} * w, aPreferLength ? l : w,
                      aPreferLength ? w : l};
      // Only a strictly greater key replaces the best, so on a tie the earlier piece and
      // orientation stay.
      if (lFound && !(lKey > lBest)) continue;
      lFound = true;
      lBest = lKey;
      aPlacement = p;
      aPieceIndex = i;
    }
  }
  return lFound;
}

// Cuts a waste stripe off the segment, once horizontally and once vertically, finds the best
// edge-aligned piece for each, and expands only the better of the two. True means that at least
// one child was added.
bool TKvOstraOptimizer::AddRemnantStripeVariant(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate,
                                                std::int32_t& aFound, std::int32_t& aRejected, bool aPreferLength) {
  const TKvConfiguration& c = theConfiguration;
  const TKvSegment* s = aCandidate.GetSegment();
  const std::size_t lGroups = aCandidate.GetAvailableGroupPieces().size();
  if (s == nullptr || lGroups > static_cast<std::size_t>(std::max(0, c.Tuning.RemnantStripeMaxAvailableGroups)))
    return false;
  // With a single group left the stripe is tried only if the layout already has enough reusable
  // remnants.
  if (lGroups == 1 && static_cast<std::int64_t>(aCandidate.GetRecyclableWaste().size()) <
                          c.Tuning.RemnantStripeMinReusableCountForSingleGroup)
    return false;
  if (c.CutExcess - 2 * c.Kerf <= 0) return false;
  // The stripe and a kerf on either side make up the cut excess: 60 with a kerf of 4 gives 52.
  // With an excess of 12 the 4 left over is raised to a minimum cut of 10.
  const std::int32_t lStripe = std::max(c.CutExcess - 2 * c.Kerf, c.MinCutWidth);
  const std::int32_t L = s->GetLength(), W = s->GetWidth();
  using TKey = std::tuple<double, std::int64_t, std::int32_t, std::int32_t>;
  TKey lBestKey{-1e308, 0, 0, 0};
  std::unique_ptr<TKvOstraCandidate> lBest;
  TPlacement lBestPlacement;
  std::int32_t lBestPiece = -1;
  for (const bool lHorizontal : {true, false}) {
    if (IsSearchStopped()) return false;
    // The stripe must leave some of the segment open in the direction it is cut from.
    if (lHorizontal ? lStripe >= W : lStripe >= L) continue;
    auto lCopy = std::make_unique<TKvOstraCandidate>(aCandidate);
    const bool lCut =
        lHorizontal ? lCopy->AddWaste(L, lStripe, cdHorizontal, false) : lCopy->AddWaste(lStripe, W, cdVertical, false);
    TPlacement p;
    std::int32_t lPiece = -1;
    std::vector<std::int32_t> lDefects;
    if (!lCut || lCopy->GetSegment() == nullptr ||
        !FindEdgeAlignedPlacement(*lCopy, p, lPiece, lDefects, aPreferLength))
      continue;
    const std::int32_t l = p.UsedLength, w = p.UsedWidth;
    // The bound is taken with the stripe cut but the piece not yet placed; area and extents only
    // settle equal bounds.
    const TKey lKey{CalcCostBound(*lCopy), std::int64_t{l} * w, aPreferLength ? l : w, aPreferLength ? w : l};
    if (!(lKey > lBestKey)) continue;
    lBestKey = lKey;
    lBest = std::move(lCopy);
    lBestPlacement = p;
    lBestPiece = lPiece;
  }
  if (lBest == nullptr || IsSearchStopped()) return false;
  const std::int32_t lBefore = aFound;
  // The children are built from the copy with the stripe, not from aCandidate.
  AddPlacementVariants(aList, *lBest, *theMyPieces->GetItem(lBestPiece), lBestPiece, lBestPlacement, aFound, aRejected,
                       false);
  return aFound > lBefore;
}
