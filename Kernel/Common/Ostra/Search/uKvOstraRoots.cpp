// The roots of a run: the reuse templates and the roots that begin with reusable strips, the first-level variants
// that begin with a first piece (one group, several groups, or the search bounded for same-stock jobs), the seed
// families, their ultra-tier copies and order, copies of the templates for a uniform job, the exhaustive roots of
// a tiny job and the waste options around the defects of the sheet.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Model/uKvOstraCandidatePiece.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace {

bool CanRotate(const TKvOstraPiece& aPiece) { return aPiece.GetPiece()->MayTurnQuarter(); }

// The format priority of a root's first placed piece; -1 for a root without pieces.
std::int32_t FirstPiecePriority(const TKvOstraCandidate& aRoot) {
  if (aRoot.GetPieces().empty()) return -1;
  return aRoot.GetPieces().front().GetPiece()->GetPiece()->GetFormat()->GetPriority();
}

}  // namespace

std::unique_ptr<TKvOstraCandidate> TKvOstraOptimizer::NewRoot() const {
  return std::make_unique<TKvOstraCandidate>(*theMyPieces, &theConfiguration);
}

// What is left beside a piece must be nothing or enough for a kerf and the narrowest cut. With a
// minimum of 20 and a kerf of 4, rests of 0 and 24 pass, while 3 and negative rests fail.
bool TKvOstraOptimizer::RestFits(std::int32_t aRest) const {
  return aRest == 0 || aRest >= theConfiguration.MinCutWidth + theConfiguration.Kerf;
}

// Fills theVariants from the bottom up, so what is added later is explored earlier. The strip
// roots are remembered as the index range from theStripRootsBegin up to, not including,
// theStripRootsEnd; inserting or removing anything below them would make these indices wrong. The
// seeding record passes from the group step to SeedDefectRoots, which therefore comes last.
void TKvOstraOptimizer::PrepareRoots(bool aDirection) {
  PrepareReuseTemplates();
  theStripRootsBegin = theVariants.size();
  if (!IsSearchStopped()) AddRecyclableWidthLadder();
  if (!IsSearchStopped()) AddNearEndExactStrips();
  theStripRootsEnd = theVariants.size();
  TRootSeeding lSeeding;
  if (theSearchGroupCount == 1)
    SeedSingleGroupRoots(lSeeding);
  else
    SeedGroupRoots(lSeeding, aDirection);
  PushUniformPriorityTemplateRoots();
  SeedTinyCaseRoots();
  SeedDefectRoots(lSeeding);
}

// One search group: its first piece at the sheet's corner in every orientation that fits and misses the defects.
void TKvOstraOptimizer::SeedSingleGroupRoots(TRootSeeding& aSeeding) {
  const TKvConfiguration& c = theConfiguration;
  auto lRoot = NewRoot();
  const TKvSegment* s = lRoot->GetSegment();
  if (s == nullptr || lRoot->GetAvailableGroupPieces().empty()) return;
  const std::int32_t lIdx = lRoot->GetAvailableGroupPieces().front();
  TKvOstraPiece* lPiece = (*theMyPieces)[lIdx];
  TKvOstraVariants lList;
  for (const bool lRotated : {false, true}) {
    if (lRotated && !CanRotate(*lPiece)) continue;
    const std::int32_t L = lRotated ? lPiece->GetWidth() : lPiece->GetLength();
    const std::int32_t W = lRotated ? lPiece->GetLength() : lPiece->GetWidth();
    // The piece must fit, and in both directions the rest beside it must be nothing or still
    // cuttable.
    if (L > s->GetLength() || W > s->GetWidth() || !RestFits(s->GetLength() - L) || !RestFits(s->GetWidth() - W))
      continue;
    const TPlacement p{lRotated, L, W, s->GetPosX(), s->GetPosY()};
    // The placement check is given the seeding's own defect list, which SeedDefectRoots later
    // works from.
    if (c.HasDefects && CollectPlacementDefects(*lPiece, p, aSeeding.Defects)) continue;
    AddPlacementVariants(lList, *lRoot, *lPiece, lIdx, p, aSeeding.Found, aSeeding.Rejected, false);
  }
  // Pushed backwards, so the first variant of the list ends on top of the stack.
  for (auto it = lList.rbegin(); it != lList.rend(); ++it) theVariants.push_back(std::move(*it));
}

// Spreads a budget counted in pieces over whole roots: a budget of 100000 with 300 pieces allows
// 333 roots. At least one root is allowed even when the job exceeds the budget, and the upper
// bound keeps the cast to 32 bits in range.
std::int32_t TKvOstraOptimizer::RootsWithinBudget() const {
  const std::int64_t lPieces = std::max<std::int64_t>(1, theMyPieces != nullptr ? theMyPieces->Count() : 0);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(theRootPieceBudget / lPieces, 1, INT32_MAX));
}

std::int32_t TKvOstraOptimizer::RootTries() const { return std::min(theTryConfig.FirstStepTries, RootsWithinBudget()); }

// Gathers roots in a list of its own, so that they can be extended and reordered before they reach
// the stack. Normally one first piece is chosen per turn; a same-stock job whose search limit is
// below the lane size lets a single ContinueVariant step produce the roots instead.
void TKvOstraOptimizer::SeedGroupRoots(TRootSeeding& aSeeding, bool aDirection) {
  TKvOstraVariants lRoots;
  const bool lBounded = theHasSameStockGroups && BoundedSearchLimit() < LaneSize();
  const std::int32_t lTries = RootTries();
  if (!lBounded || lTries < 1 || IsSearchStopped()) {
    for (std::int32_t i = 0; i < lTries && !IsSearchStopped(); ++i) {
      auto lRoot = NewRoot();
      TPlacement p;
      const std::int32_t lIdx = ChooseFirstPiece(*lRoot, p, aDirection);
      if (lIdx < 0) break;
      const std::int32_t lGroup = (*theMyPieces)[lIdx]->SearchGroupId;
      // The group is marked in both orientations at once, before the next turn chooses a piece.
      theSearchState[static_cast<std::size_t>(lGroup)] = sfOriginal | sfRotated;
      // A group whose earlier piece was already tried as first piece adds nothing new.
      const std::vector<std::int32_t>& lAvailable = lRoot->GetAvailablePieces();
      const auto lAt = std::find(lAvailable.begin(), lAvailable.end(), lIdx);
      // In a list with groups 5, 5, 7 the second piece is skipped because its left neighbour has
      // the same group. A skipped piece still uses up one of the tries.
      if (lAt != lAvailable.begin() && lAt != lAvailable.end() && (*theMyPieces)[*(lAt - 1)]->SearchGroupId == lGroup)
        continue;
      AddPieceVariants(lRoots, *lRoot, *(*theMyPieces)[lIdx], lIdx, p.Rotated, aSeeding.Defects, aSeeding.Found,
                       aSeeding.Rejected, false);
    }
  } else {
    // ContinueVariant works on theVariants, so the stack built so far is set aside and put back
    // once the new roots are taken out.
    TKvOstraVariants lSaved = std::move(theVariants);
    theVariants.clear();
    auto lRoot = NewRoot();
    if (!ContinueVariant(*lRoot, lTries, aDirection, true, 0)) theVariants.push_back(std::move(lRoot));
    while (!theVariants.empty()) {
      // Inserting at the front undoes the reversal of popping: a stack A, B, C is popped as C, B,
      // A and ends in the list as A, B, C.
      lRoots.insert(lRoots.begin(), std::move(theVariants.back()));
      theVariants.pop_back();
    }
    theVariants = std::move(lSaved);
  }
  std::int32_t lSeedsAdded = 0, lSeedsDropped = 0;
  // The order matters: the row seeds take their sources from the front of the list, and the tier
  // copies come after the seeds so that these are copied too. Deferring then moves whatever stands
  // at the end by now, and pushing empties the list.
  AddModerateRowSeeds(lRoots, lSeedsAdded, lSeedsDropped);
  AddModerateSideSeeds(lRoots, lSeedsAdded, lSeedsDropped);
  AddTopRowSideSeeds(lRoots, lSeedsAdded, lSeedsDropped, theTopRowSideSeeds);
  theTallAnchorSeed = BuildTallAnchorBottomShelfSeed(lRoots, lSeedsAdded, lSeedsDropped);
  AddUltraTierCopies(lRoots);
  DeferTailRoots(lRoots);
  PushRootsByPriority(lRoots);
}

void TKvOstraOptimizer::AddUltraTierCopies(TKvOstraVariants& aRoots) const {
  if (!theUltraTierSubsetProfile && !theAllPositiveDominantTierLaneProfile) return;
  const TKvTuning& t = theConfiguration.Tuning;
  // The count is taken before the loop appends, so the copies are not copied in turn.
  const std::size_t lCount = aRoots.size();
  for (std::size_t i = 0; i < lCount; ++i) {
    const auto& lPieces = aRoots[i]->GetPieces();
    if (std::none_of(lPieces.begin(), lPieces.end(), [&](const TKvOstraCandidatePiece& p) {
          return p.GetPiece()->GetPiece()->GetFormat()->GetPriority() >= t.SuperPrioMaxPriority;
        }))
      continue;
    // The original stays in the list; the copy differs from it by the strict flag, and a root with
    // no piece at the top priority gets none.
    auto lCopy = std::make_unique<TKvOstraCandidate>(*aRoots[i]);
    lCopy->SetUltraTierStrictRoot(true);
    aRoots.push_back(std::move(lCopy));
  }
  // Reverses the copies alone: A, B, a, b becomes A, B, b, a. As the last root is explored first,
  // the copy of the first root then leads.
  if (theUltraTierSubsetProfile && theSuperPieceCount < t.SuperPrioMinPieces)
    std::reverse(aRoots.begin() + static_cast<std::ptrdiff_t>(lCount), aRoots.end());
}

// The result is -1 for an empty list or when no root holds a piece, which is below the priority of
// an ordinary piece.
std::int32_t TKvOstraOptimizer::HighestFirstPiecePriority(const TKvOstraVariants& aRoots) {
  std::int32_t lHighest = -1;
  for (const auto& r : aRoots) lHighest = std::max(lHighest, FirstPiecePriority(*r));
  return lHighest;
}

void TKvOstraOptimizer::DeferTailRoots(TKvOstraVariants& aRoots) const {
  const TKvTuning& t = theConfiguration.Tuning;
  if (!theConfiguration.ReuseWaste || !theUsePriorityPrimary || LaneSize() < t.TailDeferMinPieces) return;
  const std::int32_t lCount = static_cast<std::int32_t>(aRoots.size());
  if (lCount < t.TailDeferMinRoots || HighestFirstPiecePriority(aRoots) >= t.SuperPrioMaxPriority) return;
  // With 20 roots, a divisor of 4 and a maximum of 3, n is min(5, 3) = 3. Dividing by at least 1
  // keeps n within the list, as the rotation requires.
  const std::int32_t n = std::min(lCount / std::max(1, t.TailDeferDivisor), t.TailDeferMaxRoots);
  // The last n roots move to the front, so they are pushed first and explored after the other
  // roots of this list.
  if (n > 0) std::rotate(aRoots.begin(), aRoots.end() - n, aRoots.end());
}

// Pushed in list order (the last explored first); under a priority-first job the roots that start with a piece of
// super priority go on top.
void TKvOstraOptimizer::PushRootsByPriority(TKvOstraVariants& aRoots) {
  const TKvTuning& t = theConfiguration.Tuning;
  const bool lAnySuper = std::any_of(aRoots.begin(), aRoots.end(),
                                     [&](const auto& r) { return FirstPiecePriority(*r) >= t.SuperPrioThreshold; });
  if (theUsePriorityPrimary && lAnySuper && LaneSize() >= t.SuperPrioMinPieces &&
      HighestFirstPiecePriority(aRoots) < t.SuperPrioMaxPriority) {
    // Two passes keep the list order within both kinds: with a threshold of 5, first priorities 0,
    // 9, 1, 8 are pushed as 0, 1, 9, 8. Roots moved out in the first pass are null in the second,
    // hence the test of r.
    for (const bool lSuper : {false, true})
      for (auto& r : aRoots)
        if (r && (FirstPiecePriority(*r) >= t.SuperPrioThreshold) == lSuper) theVariants.push_back(std::move(r));
  } else {
    for (auto& r : aRoots) theVariants.push_back(std::move(r));
  }
  aRoots.clear();
}

// Every piece of a tiny job in list order, each way turned, in both cut directions: the roots that hold them all.
void TKvOstraOptimizer::SeedTinyCaseRoots() {
  const TKvConfiguration& c = theConfiguration;
  const std::int32_t n = theMyPieces->Count();
  // The cost doubles with every piece, and the limit on n also keeps the shift below within 32
  // bits.
  if (!c.ReuseWaste || n == 0 || LaneSize() > c.Tuning.TinyCaseSeedMaxPieces || n >= 31) return;
  // Bit i of the mask turns piece i. Three pieces make 8 masks and, with two cut directions, at
  // most 16 roots.
  for (std::uint32_t lMask = 0; lMask < (1u << n); ++lMask)
    for (const bool lVertical : {false, true})
      if (auto lRoot = BuildTinyCaseRoot(lMask, lVertical)) theVariants.push_back(std::move(lRoot));
}

// Places the pieces strictly in list order and gives up with null at the first one that cannot go
// in the open segment's corner, so a root that is returned holds the whole job.
std::unique_ptr<TKvOstraCandidate> TKvOstraOptimizer::BuildTinyCaseRoot(std::uint32_t aMask, bool aVertical) {
  const TKvConfiguration& c = theConfiguration;
  auto lRoot = NewRoot();
  std::vector<std::int32_t> lDefects;
  for (std::int32_t i = 0; i < theMyPieces->Count(); ++i) {
    TKvOstraPiece* lPiece = (*theMyPieces)[i];
    const bool lRotated = (aMask >> i) & 1u;
    // Read again for every piece, because placing one changes the open segment.
    const TKvSegment* s = lRoot->GetSegment();
    if (s == nullptr || (lRotated && !CanRotate(*lPiece))) return nullptr;
    const std::int32_t L = lRotated ? lPiece->GetWidth() : lPiece->GetLength();
    const std::int32_t W = lRotated ? lPiece->GetLength() : lPiece->GetWidth();
    const TPlacement p{lRotated, L, W, s->GetPosX(), s->GetPosY()};
    // Defects met here go to a local list and so do not influence which ones SeedDefectRoots
    // picks.
    if (c.HasDefects && CollectPlacementDefects(*lPiece, p, lDefects)) return nullptr;
    if (L > s->GetLength() || W > s->GetWidth() || !RestFits(s->GetLength() - L) || !RestFits(s->GetWidth() - W))
      return nullptr;
    if (!lRoot->AddPiece(lPiece, p.PosX, p.PosY, lRotated, aVertical ? cdVertical : cdHorizontal, false, 0))
      return nullptr;
    RecordPlacedPiece(*lRoot, i);
  }
  // The segments still open are closed one by one, which leaves a finished layout.
  while (lRoot->GetSegment() != nullptr)
    if (!lRoot->CloseSegment()) return nullptr;
  if (lRoot->Count() != theMyPieces->Count()) return nullptr;
  lRoot->SetFirstLevel(true);
  return lRoot;
}

// Waste options around the defects nearest the sheet's origin, as many as the speed allows.
void TKvOstraOptimizer::SeedDefectRoots(TRootSeeding& aSeeding) {
  const TKvConfiguration& c = theConfiguration;
  if (!c.HasDefects) return;
  // With no variant on the stack and no defect collected so far, the defects are gathered directly
  // from the sheet, so that there is still something to start from.
  if (theVariants.empty() && aSeeding.Defects.empty()) {
    auto lProbe = NewRoot();
    if (const TKvSegment* s = lProbe->GetSegment())
      for (std::size_t i = 0; i < c.Defects.size(); ++i) {
        const TKvDefect& d = c.Defects[i];
        // The comparisons are strict, so a defect that merely touches the segment's border is left
        // out.
        if (d.MinX < s->GetPosX() + s->GetLength() && d.MaxX > s->GetPosX() && d.MinY < s->GetPosY() + s->GetWidth() &&
            d.MaxY > s->GetPosY())
          aSeeding.Defects.push_back(static_cast<std::int32_t>(i));
      }
  }
  // At the faster speeds the defect options are skipped once the seeding has found a placement.
  if (theFastMethod && aSeeding.Found != 0) return;
  const TKvTuning& t = c.Tuning;
  std::int32_t lCap = t.MaxDefectsVeryFastMethod;
  if (aSeeding.Defects.size() >= 2) {
    std::stable_sort(aSeeding.Defects.begin(), aSeeding.Defects.end(), [&](std::int32_t a, std::int32_t b) {
      const auto lD = [&](std::int32_t i) {
        const TKvDefect& d = c.Defects[static_cast<std::size_t>(i)];
        // Squared distance of the defect's near corner from the origin, in 64 bits against
        // overflow: (300, 400) gives 250000 and comes before (0, 600) with 360000. The stable sort
        // keeps ties in the order they were collected.
        return std::int64_t{d.MinX} * d.MinX + std::int64_t{d.MinY} * d.MinY;
      };
      return lD(a) < lD(b);
    });
    lCap = theVeryFastMethod ? t.MaxDefectsVeryFastMethod
                             : (theFastMethod ? t.MaxDefectsFastMethod : t.MaxDefectsNormalMethod);
  }
  // A negative limit counts as 0, so the conversion to an unsigned size cannot turn it into a huge
  // number.
  const std::size_t lCount =
      std::min<std::size_t>(aSeeding.Defects.size(), static_cast<std::size_t>(std::max(lCap, 0)));
  for (std::size_t i = 0; i < lCount && !IsSearchStopped(); ++i) {
    auto lRoot = NewRoot();
    PushDefectWasteOptions(theVariants, *lRoot, aSeeding.Defects[i]);
  }
}
