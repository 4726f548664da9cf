/*
 * Builds at most one extra root from an existing one-piece root: a tall anchor, two pieces side by
 * side on the shelf under it, and tall columns right of the anchor. BuildTallAnchorBottomShelfSeed
 * collects one shelf plan per suitable root, ranks the plans and takes the first that
 * BuildShelfSeed can really lay out. ExtendSeedWithTallColumns then chooses a set of columns and
 * places them one by one, keeping what succeeded. Work is done on copies, so the source roots stay
 * unchanged, and a stopped search ends the loops early with what has been found.
 */
#include "Ostra/Search/uKvOstraTallSeeds.h"

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace {

// PlacePieceWithCarryOver compares this count before and after a step to see that the wanted group
// gained a piece.
std::int32_t CountOfGroup(const TKvOstraCandidate& aCandidate, std::int32_t aGroup) {
  return static_cast<std::int32_t>(
      std::count_if(aCandidate.GetPieces().begin(), aCandidate.GetPieces().end(),
                    [&](const TKvOstraCandidatePiece& p) { return p.GetPiece()->SearchGroupId == aGroup; }));
}

// The last placed piece of a search group, or none.
const TKvOstraCandidatePiece* LastOfGroup(const TKvOstraCandidate& aCandidate, std::int32_t aGroup) {
  // Searches from the end, because earlier pieces, even the anchor, may belong to the same group.
  // The pointer refers into the candidate.
  for (std::int32_t i = aCandidate.Count() - 1; i >= 0; --i)
    if (aCandidate.GetPiece(i).GetPiece()->SearchGroupId == aGroup) return &aCandidate.GetPiece(i);
  return nullptr;
}

// The open segment, the waste, the cuts or the shifts changed.
bool OpenStateDiffers(const TKvOstraCandidate& a, const TKvOstraCandidate& b) {
  const TKvSegment *s = a.GetSegment(), *t = b.GetSegment();
  // One open segment against none is a difference; with none on both sides, the comparison goes on
  // to the waste, cuts and shifts.
  if ((s == nullptr) != (t == nullptr)) return true;
  if (s != nullptr &&
      (s->GetPosX() != t->GetPosX() || s->GetPosY() != t->GetPosY() || s->GetLength() != t->GetLength() ||
       s->GetWidth() != t->GetWidth() || s->GetAddExcessWaste() != t->GetAddExcessWaste()))
    return true;
  return a.GetWasteField() != b.GetWasteField() || a.GetRecyclableWasteField() != b.GetRecyclableWasteField() ||
         a.GetCuts().size() != b.GetCuts().size() || a.GetTotalShiftCount() != b.GetTotalShiftCount();
}

}  // namespace

// One column considered for the region right of the anchor.
struct TKvOstraOptimizer::TTallColumn {
  std::int32_t PieceIdx = 0;
  bool Rotated = false;
  // Height is the extent along the sheet's width and Length the one along its length, both in the
  // chosen orientation.
  std::int32_t Height = 0;
  std::int32_t Length = 0;
  double Credit = 0.0;
  // The step down to this column is planned as a cut shift; without the mark, PlaceTallColumn
  // tries a waste strip instead.
  bool UseShiftDrop = false;
};

// The two shelf pieces a root of the family starts with.
struct TKvOstraOptimizer::TShelfPlan {
  // Points at a candidate owned by the caller's root list, which must stay alive while the plans
  // are used.
  const TKvOstraCandidate* Root = nullptr;
  std::int32_t FirstPieceIdx = 0;
  std::int32_t SecondPieceIdx = 0;
  bool FirstRotated = false;
  bool SecondRotated = false;
  std::int32_t AnchorHeight = 0;
  // Covers both shelf pieces and the clearance between them.
  std::int32_t PairSpan = 0;
  double TotalCredit = 0.0;
  double FirstCredit = 0.0;
};

// The gap between two neighbours that are cut at different heights: it must hold the cut excess,
// and also a strip of minimum width with a kerf on each side. With an excess of 20, a minimum of
// 10 and kerf 4 it is max(20, 18) = 20.
std::int32_t TKvOstraOptimizer::ShelfClearance() const {
  const TKvConfiguration& c = theConfiguration;
  return std::max(c.CutExcess, c.MinCutWidth + 2 * c.Kerf);
}

// A vertical shift counts against both limits, so the tighter one decides.
std::int32_t TKvOstraOptimizer::AvailableShifts(const TKvOstraCandidate& aCandidate) const {
  const TKvConfiguration& c = theConfiguration;
  return std::min(ostra::RemainingShifts(c.CutShiftVertLimit, aCandidate.GetVertShiftCount()),
                  ostra::RemainingShifts(c.CutShiftTotalLimit, aCandidate.GetTotalShiftCount()));
}

bool TKvOstraOptimizer::PlacementHitsAnyDefect(const TKvOstraPiece& aPiece, const TPlacement& aPlacement) const {
  std::vector<std::int32_t> lDefects;
  return theConfiguration.HasDefects && CollectPlacementDefects(aPiece, aPlacement, lDefects);
}

// Appends to aResults the children of aCandidate in which the piece was really placed. The builder
// can also return children that merely changed the open segment; these are tried again from their
// new corner. aCandidate itself is not changed.
void TKvOstraOptimizer::PlacePieceWithCarryOver(const TKvOstraCandidate& aCandidate, std::int32_t aPieceIndex,
                                                bool aRotated, TKvOstraVariants& aResults, std::int32_t& aDropped) {
  TKvOstraPiece& lPiece = *theMyPieces->GetItem(aPieceIndex);
  const std::int32_t n = aCandidate.Count(), lGroup = lPiece.SearchGroupId;
  const std::int32_t g = CountOfGroup(aCandidate, lGroup);
  TKvOstraVariants lWorking;
  lWorking.push_back(std::make_unique<TKvOstraCandidate>(aCandidate));
  // A child that only cut a strip carries over to the next pass, at most twice.
  for (std::int32_t lPass = 0; lPass < 3 && !lWorking.empty(); ++lPass) {
    if (IsSearchStopped()) return;
    TKvOstraVariants lNext;
    for (auto& m : lWorking) {
      if (IsSearchStopped()) return;
      TPlacement p;
      if (m->GetSegment() == nullptr || !TryPlaceAtSegmentOrigin(*m, lPiece, aRotated, p) ||
          PlacementHitsAnyDefect(lPiece, p))
        continue;
      TKvOstraVariants lChildren;
      std::int32_t lFound = 0, lRejected = 0;
      AddPlacementVariants(lChildren, *m, lPiece, aPieceIndex, p, lFound, lRejected, false);
      aDropped += lRejected;
      for (auto& lChild : lChildren) {
        // A result needs both a higher piece count and one more piece of the wanted group. A child
        // with no new piece goes on if its open state changed, as an unchanged one would repeat
        // the same step; after the third pass nothing is carried over.
        if (lChild->Count() > n && CountOfGroup(*lChild, lGroup) > g)
          aResults.push_back(std::move(lChild));
        else if (lPass < 2 && lChild->Count() == n && lChild->GetSegment() != nullptr && OpenStateDiffers(*lChild, *m))
          lNext.push_back(std::move(lChild));
      }
    }
    lWorking = std::move(lNext);
  }
}

// Closes open segments until the open one lies on row aY at or right of aMinX. The position is
// tested four times, so at most three closings can lead to success. On false the candidate may
// already have lost segments.
bool TKvOstraOptimizer::AdvanceToPosition(TKvOstraCandidate& aCandidate, std::int32_t aY, std::int64_t aMinX,
                                          std::int32_t& aDropped) {
  for (std::int32_t lClosed = 0; lClosed < 4; ++lClosed) {
    const TKvSegment* s = aCandidate.GetSegment();
    if (s != nullptr && s->GetPosY() == aY && s->GetPosX() >= aMinX) return true;
    // A segment that can still take a piece is not given up, since closing it would lose usable
    // area.
    if (s == nullptr || AnyPieceFitsOpenSegment(aCandidate)) return false;
    if (!aCandidate.CloseSegment()) {
      ++aDropped;
      return false;
    }
  }
  return false;
}

// Gathers pieces that can stand as columns in the region, one entry per piece in its better
// orientation, ordered from tall to short.
std::vector<TKvOstraOptimizer::TTallColumn> TKvOstraOptimizer::CollectTallColumns(const TKvOstraCandidate& aSeed,
                                                                                  std::int32_t aRegionHeight) const {
  std::vector<TTallColumn> lItems;
  for (const std::int32_t i : aSeed.GetAvailablePieces()) {
    const TKvOstraPiece& lPiece = *theMyPieces->GetItem(i);
    if (lPiece.GetPiece()->GetIsVirtual() ||
        lPiece.GetPiece()->GetFormat()->GetPriority() < theConfiguration.Tuning.SuperPrioMaxPriority)
      continue;
    TTallColumn lBest;
    bool lAny = false;
    for (const bool lRotated : {false, true}) {
      TPlacement p;
      // A column must be higher than long and fill at least 70 percent of the region: for a height
      // of 2000, at least 1400.
      if (!TryPlaceAtSegmentOrigin(aSeed, lPiece, lRotated, p) || PlacementHitsAnyDefect(lPiece, p) ||
          p.UsedLength >= p.UsedWidth || std::int64_t{p.UsedWidth} * 100 < std::int64_t{aRegionHeight} * 70)
        continue;
      // Prefers the higher orientation and, at equal height, the shorter one.
      if (lAny && (p.UsedWidth < lBest.Height || (p.UsedWidth == lBest.Height && p.UsedLength >= lBest.Length)))
        continue;
      lBest = {i, lRotated, p.UsedWidth, p.UsedLength, SeedPieceCredit(lPiece), false};
      lAny = true;
    }
    if (lAny) lItems.push_back(lBest);
  }
  // The first sort puts the most valuable pieces ahead so that the cut to 20 keeps them. Negated
  // keys sort downwards, and the index as last key makes the order unambiguous.
  std::sort(lItems.begin(), lItems.end(), [](const TTallColumn& a, const TTallColumn& b) {
    return std::make_tuple(-a.Credit, -a.Height, -a.Length, a.PieceIdx) <
           std::make_tuple(-b.Credit, -b.Height, -b.Length, b.PieceIdx);
  });
  // ChooseTallColumns tries every subset, so 20 entries bound it to 2^20, about a million.
  if (lItems.size() > 20) lItems.resize(20);
  // Placed in falling height, the columns step down from left to right, which is the order the fit
  // test and the shift marks work on.
  std::sort(lItems.begin(), lItems.end(), [](const TTallColumn& a, const TTallColumn& b) {
    return std::make_tuple(-a.Height, -a.Credit, a.Length, a.PieceIdx) <
           std::make_tuple(-b.Height, -b.Credit, b.Length, b.PieceIdx);
  });
  return lItems;
}

// Tells whether the columns from aFrom on fit the open segment's length, including kerfs and the
// strips for steps down that no shift can cover. Lengths 300, 250 and 200 with kerf 4 take 758;
// one uncovered step at clearance 20 adds 16, giving 774. A segment of 774 fits exactly, while 780
// fails if the minimum cut is 10, because the rest of 6 is below 14.
bool TKvOstraOptimizer::TallColumnsFit(const std::vector<TTallColumn>& aItems, std::size_t aFrom,
                                       std::int32_t aPreviousHeight, const TKvOstraCandidate& aCandidate) const {
  // Comes before the segment test: with no columns left, a missing segment does not matter.
  if (aFrom >= aItems.size()) return true;
  const TKvSegment* s = aCandidate.GetSegment();
  if (s == nullptr) return false;
  const TKvConfiguration& c = theConfiguration;
  std::int64_t lSpan = 0, lDrops = 0;
  std::int32_t lPrevious = aPreviousHeight;
  for (std::size_t i = aFrom; i < aItems.size(); ++i) {
    lSpan += aItems[i].Length;
    if (aItems[i].Height < lPrevious) ++lDrops;
    lPrevious = aItems[i].Height;
  }
  lSpan += static_cast<std::int64_t>(aItems.size() - aFrom - 1) * c.Kerf;
  // One kerf is already in the span, so the clearance counts without it. The amount equals the
  // strip of PlaceTallColumn plus its kerf; the two formulas must change together.
  lSpan += std::max<std::int64_t>(0, lDrops - AvailableShifts(aCandidate)) * (ShelfClearance() - c.Kerf);
  const std::int64_t lRest = s->GetLength() - lSpan;
  // A rest must vanish or be wide enough to be cut off.
  return lRest == 0 || (lRest > 0 && lRest >= std::int64_t{c.MinCutWidth} + c.Kerf);
}

// Tries each non-empty subset as a bit mask and returns the fitting one with the highest credit,
// then the longest span. The result keeps the order of aItems and is empty when nothing fits.
std::vector<TKvOstraOptimizer::TTallColumn> TKvOstraOptimizer::ChooseTallColumns(const std::vector<TTallColumn>& aItems,
                                                                                 const TKvOstraCandidate& aSeed,
                                                                                 std::int32_t aRegionHeight) {
  double lBestCredit = -1e300;
  std::int64_t lBestSpan = 0;
  std::uint32_t lBestMask = 0;
  // The shift needs fewer than 32 items; CollectTallColumns delivers at most 20.
  const std::uint32_t lEnd = std::uint32_t{1} << aItems.size();
  std::vector<TTallColumn> lSubset;
  for (std::uint32_t lMask = 1; lMask < lEnd; ++lMask) {
    // Asks once every 4096 masks; on a stop, the best subset so far is used.
    if ((lMask & 0xFFFu) == 0 && IsSearchStopped()) break;
    lSubset.clear();
    double lCredit = 0.0;
    std::int64_t lSpan = 0;
    for (std::size_t i = 0; i < aItems.size(); ++i) {
      if ((lMask >> i & 1u) == 0) continue;
      lSubset.push_back(aItems[i]);
      lCredit += aItems[i].Credit;
      lSpan += aItems[i].Length + (lSubset.size() > 1 ? theConfiguration.Kerf : 0);
    }
    if (!TallColumnsFit(lSubset, 0, aRegionHeight, aSeed)) continue;
    if (lCredit > lBestCredit || (lCredit == lBestCredit && lSpan > lBestSpan)) {
      lBestCredit = lCredit;
      lBestSpan = lSpan;
      lBestMask = lMask;
    }
  }
  lSubset.clear();
  for (std::size_t i = 0; i < aItems.size(); ++i)
    if ((lBestMask >> i & 1u) != 0) lSubset.push_back(aItems[i]);
  return lSubset;
}

// Spends the available shifts on steps down: the leftmost steps get all but one, and the last goes
// to the largest step still unmarked. With region height 2000, columns of 1900, 1850 and 1500 and
// two shifts, 1900 is marked first, then 1500 for its step of 350; 1850 is left to a waste strip.
void TKvOstraOptimizer::MarkTallColumnShiftDrops(std::vector<TTallColumn>& aChosen, const TKvOstraCandidate& aSeed,
                                                 std::int32_t aRegionHeight) const {
  const std::int64_t d = std::min<std::int64_t>(AvailableShifts(aSeed), static_cast<std::int64_t>(aChosen.size()));
  if (d <= 0) return;
  std::int64_t lMarked = 0;
  std::int32_t lPrevious = aRegionHeight;
  for (TTallColumn& lItem : aChosen) {
    if (lItem.Height < lPrevious && lMarked < d - 1) {
      lItem.UseShiftDrop = true;
      ++lMarked;
    }
    lPrevious = lItem.Height;
  }
  if (lMarked >= d) return;
  std::int64_t lBestStep = 0;
  TTallColumn* lBest = nullptr;
  lPrevious = aRegionHeight;
  for (TTallColumn& lItem : aChosen) {
    const std::int64_t lStep = std::int64_t{lPrevious} - lItem.Height;
    if (!lItem.UseShiftDrop && lStep > lBestStep) {
      lBestStep = lStep;
      lBest = &lItem;
    }
    lPrevious = lItem.Height;
  }
  if (lBest != nullptr) lBest->UseShiftDrop = true;
}

// Places column k at the open segment and returns the best resulting candidate, or null. aSeed
// must have an open segment and is not changed.
std::unique_ptr<TKvOstraCandidate> TKvOstraOptimizer::PlaceTallColumn(const TKvOstraCandidate& aSeed,
                                                                      const std::vector<TTallColumn>& aChosen,
                                                                      std::size_t k, std::int32_t aPreviousHeight,
                                                                      std::int32_t aTopY, std::int32_t& aDropped) {
  const TKvConfiguration& c = theConfiguration;
  const TTallColumn& lColumn = aChosen[k];
  const bool lStepsDown = lColumn.Height < aPreviousHeight;
  const TKvOstraCandidate* lBase = &aSeed;
  std::unique_ptr<TKvOstraCandidate> lStrip;
  // A step down made without a shift needs a waste strip before the lower column.
  const TKvSegment& s = *aSeed.GetSegment();
  // Together with the kerfs on both sides, the strip makes up the clearance of ShelfClearance.
  const std::int32_t w = std::max(c.MinCutWidth, c.CutExcess - 2 * c.Kerf);
  if (lStepsDown && !lColumn.UseShiftDrop && w > 0 && w < s.GetLength()) {
    lStrip = std::make_unique<TKvOstraCandidate>(aSeed);
    const TKvSegment* t = lStrip->AddWaste(w, s.GetWidth(), cdVertical, false) ? lStrip->GetSegment() : nullptr;
    // The strip is used when the rest of the segment lies directly behind it, on the same row and
    // at full width; otherwise the column is placed without it.
    if (t != nullptr && std::int64_t{t->GetPosX()} == std::int64_t{s.GetPosX()} + w + c.Kerf && t->GetPosY() == aTopY &&
        t->GetLength() == s.GetLength() - w - c.Kerf && t->GetWidth() == s.GetWidth())
      lBase = lStrip.get();
  }
  TKvOstraVariants lChildren;
  PlacePieceWithCarryOver(*lBase, lColumn.PieceIdx, lColumn.Rotated, lChildren, aDropped);
  const std::int32_t lGroup = theMyPieces->GetItem(lColumn.PieceIdx)->SearchGroupId;
  std::unique_ptr<TKvOstraCandidate> lWinner;
  bool lWinnerConsistent = false;
  for (auto& lChild : lChildren) {
    const TKvOstraCandidatePiece* p = LastOfGroup(*lChild, lGroup);
    // A column that did not land on the anchor's row breaks the side-by-side layout.
    if (p == nullptr || p->GetPosY() != aTopY) {
      ++aDropped;
      continue;
    }
    const std::int64_t lRight = std::int64_t{p->GetPosX()} + p->GetLength() + c.Kerf;
    const bool lAdvanced = AdvanceToPosition(*lChild, aTopY, lRight, aDropped);
    // For the last column the failed advance is accepted, as nothing has to follow it. Before
    // that, the remaining columns are checked again, because this child may have used more length
    // or shifts than planned.
    if (k + 1 < aChosen.size() && !(lAdvanced && TallColumnsFit(aChosen, k + 1, lColumn.Height, *lChild))) {
      ++aDropped;
      continue;
    }
    // On a step down, the vertical shift count should have risen exactly when a shift was planned.
    // A mismatch does not exclude the child but ranks it behind each one that matches.
    const bool lConsistent =
        !lStepsDown || (lChild->GetVertShiftCount() > aSeed.GetVertShiftCount()) == lColumn.UseShiftDrop;
    if (lWinner) {
      // Among children alike in that respect, the higher net value wins, then the fewer shifts.
      const double a = SeedNetValue(*lChild), b = SeedNetValue(*lWinner);
      const bool lBetter = lConsistent != lWinnerConsistent ? lConsistent
                           : a != b                         ? a > b
                                    : lChild->GetTotalShiftCount() < lWinner->GetTotalShiftCount();
      if (!lBetter) continue;
    }
    lWinner = std::move(lChild);
    lWinnerConsistent = lConsistent;
  }
  return lWinner;
}

// Needs the open segment right of the anchor on its row, where BuildShelfSeed leaves it. The seed
// is replaced after each placed column, so an early return leaves a valid candidate with the
// columns placed so far.
void TKvOstraOptimizer::ExtendSeedWithTallColumns(std::unique_ptr<TKvOstraCandidate>& aSeed, std::int32_t& aDropped) {
  if (aSeed->GetSegment() == nullptr || aSeed->Count() == 0) return;
  const std::int32_t lTopY = aSeed->GetPiece(0).GetPosY(), lRegionHeight = aSeed->GetSegment()->GetWidth();
  std::vector<TTallColumn> lChosen =
      ChooseTallColumns(CollectTallColumns(*aSeed, lRegionHeight), *aSeed, lRegionHeight);
  MarkTallColumnShiftDrops(lChosen, *aSeed, lRegionHeight);
  // The segment's full height stands in as the height before the first column, so a first column
  // below it already counts as a step down.
  std::int32_t lPrevious = lRegionHeight;
  for (std::size_t k = 0; k < lChosen.size(); ++k) {
    if (IsSearchStopped() || aSeed->GetSegment() == nullptr) return;
    auto lWinner = PlaceTallColumn(*aSeed, lChosen, k, lPrevious, lTopY, aDropped);
    if (!lWinner) return;
    aSeed = std::move(lWinner);
    lPrevious = lChosen[k].Height;
  }
}

// Accepts a short, tall single piece with the open segment directly under it. On a sheet of 6000
// by 3000 the piece may be at most 1200 long and must be at least 1800 high, with a segment at
// least 4200 long and at most 1050 high. The piece must also fill 80 percent of the height it
// shares with the segment: 2500 over 400 with kerf 4 passes, as 250000 is at least 232320.
bool TKvOstraOptimizer::IsTallAnchorRoot(const TKvOstraCandidate& aRoot) const {
  const TKvConfiguration& c = theConfiguration;
  const TKvSegment* s = aRoot.GetSegment();
  if (aRoot.Count() != 1 || s == nullptr) return false;
  const TKvOstraCandidatePiece& p = aRoot.GetPiece(0);
  const std::int64_t L = c.SheetLength, W = c.SheetWidth, pl = p.GetLength(), pw = p.GetWidth();
  return p.GetPiece()->GetPiece()->GetFormat()->GetPriority() >= c.Tuning.SuperPrioMaxPriority && pl * 100 <= L * 20 &&
         pw * 100 >= W * 60 && pw * 100 >= (pw + c.Kerf + s->GetWidth()) * 80 && s->GetPosX() == p.GetPosX() &&
         std::int64_t{s->GetPosY()} == p.GetPosY() + pw + c.Kerf && std::int64_t{s->GetLength()} * 100 >= L * 70 &&
         std::int64_t{s->GetWidth()} * 100 <= W * 35;
}

// Uses the effective priority, while the anchor and the tall columns are judged by their format's
// priority.
bool TKvOstraOptimizer::IsTopPriorityPiece(std::int32_t aIndex) const {
  const TKvOstraPiece& p = *theMyPieces->GetItem(aIndex);
  return !p.GetPiece()->GetIsVirtual() && EffectivePiecePriority(&p) >= theConfiguration.Tuning.SuperPrioMaxPriority;
}

// Searches all ordered pairs of top-priority pieces in both orientations for the best filling of
// the shelf under the anchor. aPlan is written on each improvement, so a stopped search still
// returns the best pair so far.
bool TKvOstraOptimizer::FindShelfPlan(const TKvOstraCandidate& aRoot, TShelfPlan& aPlan) {
  if (!IsTallAnchorRoot(aRoot)) return false;
  const TKvConfiguration& c = theConfiguration;
  const std::int64_t L = aRoot.GetSegment()->GetLength(), lMinRest = std::int64_t{c.MinCutWidth} + c.Kerf;
  const std::int32_t lClearance = ShelfClearance();
  const double lAnchorCredit = SeedPieceCredit(*aRoot.GetPiece(0).GetPiece());
  double lBestFirst = -1e300, lBestPair = -1e300;
  bool lFound = false;
  const std::vector<std::int32_t>& v = aRoot.GetAvailablePieces();
  for (const std::int32_t a : v) {
    if (IsSearchStopped()) return lFound;
    if (!IsTopPriorityPiece(a)) continue;
    const TKvOstraPiece& A = *theMyPieces->GetItem(a);
    const double ca = SeedPieceCredit(A);
    for (const bool ra : {false, true}) {
      TPlacement pa;
      if (!TryPlaceAtSegmentOrigin(aRoot, A, ra, pa) || PlacementHitsAnyDefect(A, pa)) continue;
      for (std::size_t j = 0; j < v.size(); ++j) {
        if (j % 16 == 0 && IsSearchStopped()) return lFound;
        const std::int32_t b = v[j];
        if (b == a || !IsTopPriorityPiece(b)) continue;
        const TKvOstraPiece& B = *theMyPieces->GetItem(b);
        const double cb = SeedPieceCredit(B);
        for (const bool rb : {false, true}) {
          TPlacement pb;
          // The second piece is measured at the shelf's start, since its real corner exists only
          // once the first is placed. Just its extents count here; defects are tested later, at
          // the real corner.
          if (!TryPlaceAtSegmentOrigin(aRoot, B, rb, pb)) continue;
          const std::int64_t lSpan = std::int64_t{pa.UsedLength} + lClearance + pb.UsedLength, lRest = L - lSpan;
          // The pair with its gap must cover 90 percent of the shelf and leave nothing or a rest
          // that can be cut. On a shelf of 5000, 2500 + 20 + 2400 = 4920 passes with a rest of 80.
          if (lRest < 0 || (lRest != 0 && lRest < lMinRest) || lSpan * 100 < L * 90) continue;
          // The first piece's credit ranks above the pair's sum, and the span decides between
          // equals.
          const bool lBetter =
              ca > lBestFirst ||
              (ca == lBestFirst && (ca + cb > lBestPair || (ca + cb == lBestPair && lSpan > aPlan.PairSpan)));
          if (!lBetter) continue;
          lBestFirst = ca;
          lBestPair = ca + cb;
          aPlan = {&aRoot,
                   a,
                   b,
                   ra,
                   rb,
                   aRoot.GetPiece(0).GetWidth(),
                   static_cast<std::int32_t>(lSpan),
                   lAnchorCredit + ca + cb,
                   ca};
          lFound = true;
        }
      }
    }
  }
  return lFound;
}

// Lays the plan out: first piece, advance on the shelf, second piece, then advance to the anchor's
// row right of the anchor. Returns null when no variant reaches that position.
std::unique_ptr<TKvOstraCandidate> TKvOstraOptimizer::BuildShelfSeed(const TShelfPlan& aPlan, std::int32_t& aDropped) {
  if (IsSearchStopped()) return nullptr;
  const TKvConfiguration& c = theConfiguration;
  const TKvOstraCandidatePiece& lAnchor = aPlan.Root->GetPiece(0);
  const std::int32_t lAnchorY = lAnchor.GetPosY();
  const std::int64_t lAnchorRight = std::int64_t{lAnchor.GetPosX()} + lAnchor.GetLength() + c.Kerf;
  const std::int32_t lClearance = ShelfClearance();
  const std::int32_t gA = theMyPieces->GetItem(aPlan.FirstPieceIdx)->SearchGroupId;
  const std::int32_t gB = theMyPieces->GetItem(aPlan.SecondPieceIdx)->SearchGroupId;
  auto lCopy = std::make_unique<TKvOstraCandidate>(*aPlan.Root);
  lCopy->SetFirstLevel(false);
  TKvOstraVariants lChildren;
  PlacePieceWithCarryOver(*lCopy, aPlan.FirstPieceIdx, aPlan.FirstRotated, lChildren, aDropped);
  std::unique_ptr<TKvOstraCandidate> lWinner;
  for (auto& lChild : lChildren) {
    if (IsSearchStopped()) break;
    // The count test guards against taking the anchor for the first piece when both share a group.
    const TKvOstraCandidatePiece* a = lChild->Count() > lCopy->Count() ? LastOfGroup(*lChild, gA) : nullptr;
    if (a == nullptr) {
      ++aDropped;
      continue;
    }
    // Copied out before the child is advanced, as the pointer refers into it.
    const std::int32_t aY = a->GetPosY();
    const std::int64_t aEnd = std::int64_t{a->GetPosX()} + a->GetLength();
    if (!AdvanceToPosition(*lChild, aY, aEnd + c.Kerf, aDropped)) {
      ++aDropped;
      continue;
    }
    TKvOstraVariants lGrand;
    PlacePieceWithCarryOver(*lChild, aPlan.SecondPieceIdx, aPlan.SecondRotated, lGrand, aDropped);
    for (auto& g : lGrand) {
      const TKvOstraCandidatePiece* b = LastOfGroup(*g, gB);
      // The second piece must stand exactly at the planned clearance: if the first ends at 2500
      // and the clearance is 20, it starts at 2520.
      if (b == nullptr || b->GetPosY() != aY || b->GetPosX() - aEnd != lClearance ||
          !AdvanceToPosition(*g, lAnchorY, lAnchorRight, aDropped)) {
        ++aDropped;
        continue;
      }
      // Fewer shifts win, then a strictly higher net value, so equals keep the earlier candidate.
      if (lWinner &&
          (g->GetTotalShiftCount() > lWinner->GetTotalShiftCount() ||
           (g->GetTotalShiftCount() == lWinner->GetTotalShiftCount() && !(SeedNetValue(*g) > SeedNetValue(*lWinner)))))
        continue;
      lWinner = std::move(g);
    }
  }
  return lWinner;
}

std::unique_ptr<TKvOstraCandidate> TKvOstraOptimizer::BuildTallAnchorBottomShelfSeed(const TKvOstraVariants& aRoots,
                                                                                     std::int32_t& aAdded,
                                                                                     std::int32_t& aDropped) {
  const TKvConfiguration& c = theConfiguration;
  const TKvTuning& t = c.Tuning;
  // Among the conditions, the cut excess must exceed two kerfs and shifts must be allowed at all.
  if (c.PreserveInputOrder || !theUsePriorityPrimary || !theUltraTierSubsetProfile ||
      theSuperPieceCount <= t.DominantPriorityMaxPieces || std::int64_t{2} * c.Kerf >= c.CutExcess ||
      c.CutShiftTotalLimit <= 0 || aRoots.empty())
    return nullptr;
  std::vector<TShelfPlan> lPlans;
  const std::size_t m =
      std::min(aRoots.size(), static_cast<std::size_t>(std::max(0, t.ModerateSideSeedMaxSourceRoots)));
  for (std::size_t i = 0; i < m; ++i) {
    if (IsSearchStopped()) break;
    TShelfPlan lPlan;
    if (FindShelfPlan(*aRoots[i], lPlan)) lPlans.push_back(lPlan);
  }
  // Ranks by the first piece's credit, then total credit, fewer shifts, a higher anchor and a
  // longer pair. The sort is stable, so full ties keep the order of the roots.
  std::stable_sort(lPlans.begin(), lPlans.end(), [](const TShelfPlan& a, const TShelfPlan& b) {
    return std::make_tuple(-a.FirstCredit, -a.TotalCredit, a.Root->GetTotalShiftCount(), -a.AnchorHeight, -a.PairSpan,
                           a.FirstPieceIdx, a.SecondPieceIdx) <
           std::make_tuple(-b.FirstCredit, -b.TotalCredit, b.Root->GetTotalShiftCount(), -b.AnchorHeight, -b.PairSpan,
                           b.FirstPieceIdx, b.SecondPieceIdx);
  });
  // A plan rests on extents alone and may fail when built; the next one is then tried.
  for (const TShelfPlan& lPlan : lPlans) {
    if (IsSearchStopped()) break;
    auto lSeed = BuildShelfSeed(lPlan, aDropped);
    if (!lSeed) continue;
    // The columns are optional: if none can be placed, the shelf seed is still returned.
    ExtendSeedWithTallColumns(lSeed, aDropped);
    lSeed->SetFirstLevel(true);
    lSeed->SetUltraTierStrictRoot(true);
    ++aAdded;
    return lSeed;
  }
  return nullptr;
}
