/*
 * Adds roots that begin with two pieces side by side along the sheet's length. AddModerateRowSeeds
 * first asks IsModerateProfile whether the job suits them, then has ExpandRowSeedRoot run one
 * search step from some of the one-piece roots and keep the children that IsRowPair accepts. The
 * step works on the optimiser's own stack, search state and speed flags, so these are set aside
 * and restored around it. A key set shared by the sources keeps the same pair of groups from being
 * seeded twice.
 */
#include "Ostra/Search/uKvOstraRowSeeds.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Model/uKvOstraCandidatePiece.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
#include "Ostra/Search/uKvOstraSideSeeds.h"

namespace ostra {

// Measures from the leftmost edge to the rightmost, gaps included: pieces from 100 to 900 and from
// 904 to 1500 span 1400. Without pieces the result is 0.
std::int64_t RowSpan(const TKvOstraCandidate& aCandidate) {
  std::int64_t lMin = std::numeric_limits<std::int64_t>::max(), lMax = std::numeric_limits<std::int64_t>::min();
  for (const TKvOstraCandidatePiece& p : aCandidate.GetPieces()) {
    lMin = std::min<std::int64_t>(lMin, p.GetPosX());
    lMax = std::max<std::int64_t>(lMax, std::int64_t{p.GetPosX()} + p.GetLength());
  }
  return aCandidate.GetPieces().empty() || lMax <= lMin ? 0 : lMax - lMin;
}

}  // namespace ostra

bool TKvOstraOptimizer::IsModerateProfile() const {
  const TKvTuning& t = theConfiguration.Tuning;
  const std::int32_t lCount = theMyPieces != nullptr ? theMyPieces->Count() : 0;
  // The size limits apply to the independent lane's count when there is one, whereas the shares
  // below are taken over all pieces of the job.
  const std::int32_t n = theIndependentPriorityLaneCount > 0 ? theIndependentPriorityLaneCount : lCount;
  if (n < t.ModerateProfileMinPieces || n > t.ModerateProfileMaxPieces || theSearchGroupCount < 2) return false;
  std::int64_t lPositive = 0, lStripLike = 0;
  std::int32_t lHighest = std::numeric_limits<std::int32_t>::min();
  for (std::int32_t i = 0; i < lCount; ++i) {
    const TKvAlgorithmPiece* lPiece = (*theMyPieces)[i]->GetPiece();
    const IFormat& f = *lPiece->GetFormat();
    // Under same-stock groups the priority comes from the search's own lookup, not straight from
    // the format.
    const std::int32_t lPriority = theHasSameStockGroups ? GetPiecePriorityForSearch(lPiece) : f.GetPriority();
    if (lPriority > 0) ++lPositive;
    lHighest = std::max(lHighest, lPriority);
    const std::int32_t L = f.GetTotalLength(), W = f.GetTotalWidth();
    const std::int32_t lShort = std::min(L, W), lLong = std::max(L, W);
    if (lShort <= t.ModerateProfileStripShortDimMax && lLong >= t.ModerateProfileStripLongDimMin) ++lStripLike;
  }
  // The shares are compared as whole numbers, without division: for 40 pieces and a minimum of 60
  // percent, 24 pieces pass because 2400 >= 2400, and 23 fail.
  return lHighest > 0 && lHighest <= t.ModerateProfileMaxPriority &&
         lPositive * 100 >= std::int64_t{lCount} * t.ModerateProfileMinPositivePct &&
         lStripLike * 100 >= std::int64_t{lCount} * t.ModerateProfileMinStripLikePct;
}

// Both pieces must start at the same y, be narrow enough and together span enough of the sheet:
// with a length of 6000 and a ratio of 0.8, at least 4800. The open segment is required so that
// the search can go on from the pair.
bool TKvOstraOptimizer::IsRowPair(const TKvOstraCandidate& aCandidate) const {
  const TKvTuning& t = theConfiguration.Tuning;
  if (aCandidate.GetSegment() == nullptr || aCandidate.Count() != 2) return false;
  const TKvOstraCandidatePiece &a = aCandidate.GetPiece(0), &b = aCandidate.GetPiece(1);
  return a.GetPosY() == b.GetPosY() && a.GetWidth() <= t.ModerateRowPieceMaxWidth &&
         b.GetWidth() <= t.ModerateRowPieceMaxWidth &&
         static_cast<double>(ostra::RowSpan(aCandidate)) >=
             static_cast<double>(theConfiguration.SheetLength) * t.ModerateRowSeedMinTopSpanRatio;
}

void TKvOstraOptimizer::AddModerateRowSeeds(TKvOstraVariants& aRoots, std::int32_t& aAdded, std::int32_t& aDropped) {
  const TKvTuning& t = theConfiguration.Tuning;
  if (aRoots.empty() || !IsModerateProfile()) return;
  TKvOstraVariants lSeeds;
  std::set<std::string> lKeys;
  // Sources come from the front of the list, and a negative setting counts as 0. Roots that fail
  // the test below still use up a place among these m.
  const std::size_t m = std::min(aRoots.size(), static_cast<std::size_t>(std::max(0, t.ModerateRowSeedMaxSourceRoots)));
  for (std::size_t i = 0; i < m; ++i) {
    if (IsSearchStopped() || static_cast<std::int32_t>(lSeeds.size()) >= t.ModerateRowSeedMaxPairSeeds) break;
    const TKvOstraCandidate& r = *aRoots[i];
    if (r.Count() != 1 || r.GetSegment() == nullptr || r.GetPiece(0).GetWidth() > t.ModerateRowPieceMaxWidth) continue;
    ExpandRowSeedRoot(r, lSeeds, lKeys, aAdded, aDropped);
  }
  // An exchange sort, ascending by span and then by net value.
  const auto lGreater = [](const TKvOstraCandidate& a, const TKvOstraCandidate& b) {
    // The widest pair ends up last, and among equal spans the one with the higher net value.
    const std::int64_t lSpanA = ostra::RowSpan(a), lSpanB = ostra::RowSpan(b);
    return lSpanA > lSpanB || (lSpanA == lSpanB && SeedNetValue(a) > SeedNetValue(b));
  };
  for (std::size_t i = 0; i + 1 < lSeeds.size(); ++i)
    for (std::size_t j = i + 1; j < lSeeds.size(); ++j)
      if (lGreater(*lSeeds[i], *lSeeds[j])) std::swap(lSeeds[i], lSeeds[j]);
  // The seeds join the list after the loop, so they do not become sources themselves.
  for (auto& s : lSeeds) aRoots.push_back(std::move(s));
}

// One step of the search from a copy of aRoot on a stack of its own, at the normal speed: the row pairs among its
// children become seeds, one per pair of search groups.
void TKvOstraOptimizer::ExpandRowSeedRoot(const TKvOstraCandidate& aRoot, TKvOstraVariants& aSeeds,
                                          std::set<std::string>& aKeys, std::int32_t& aAdded, std::int32_t& aDropped) {
  struct TRestore {
    TKvOstraOptimizer& Self;
    TKvOstraVariants Variants;
    bool Fast, VeryFast;
    ~TRestore() {
      // Runs on every way out. The swap puts the caller's stack back, and children left over from
      // this step are destroyed together with Variants.
      std::swap(Self.theVariants, Variants);
      Self.ResetSearchState();
      Self.theFastMethod = Fast;
      Self.theVeryFastMethod = VeryFast;
    }
  } lRestore{*this, std::move(theVariants), theFastMethod, theVeryFastMethod};
  theVariants.clear();
  theFastMethod = false;
  theVeryFastMethod = false;
  const std::int32_t lMaxSeeds = theConfiguration.Tuning.ModerateRowSeedMaxPairSeeds;
  {
    // The step changes the candidate it works on, so it gets a copy and aRoot stays a root in its
    // own right.
    auto lCopy = std::make_unique<TKvOstraCandidate>(aRoot);
    lCopy->SetFirstLevel(false);
    ResetSearchState();
    // The result is ignored on purpose: one try is enough here, and the copy is not put back for a
    // second.
    ContinueVariant(*lCopy, 1, false, false, 0);
  }
  // Children are taken from the top of the stack; those left when the seed limit is reached are
  // not counted as dropped.
  while (!theVariants.empty() && static_cast<std::int32_t>(aSeeds.size()) < lMaxSeeds) {
    std::unique_ptr<TKvOstraCandidate> lChild = std::move(theVariants.back());
    theVariants.pop_back();
    // The key is inserted after the pair test has passed, so a child that is no row pair does not
    // block its groups for a later one. A repeated pair of groups counts as dropped.
    if (IsRowPair(*lChild) && aKeys
                                  .insert(ostra::SearchGroupPairKey(lChild->GetPiece(0).GetPiece()->SearchGroupId,
                                                                    lChild->GetPiece(1).GetPiece()->SearchGroupId))
                                  .second) {
      lChild->SetFirstLevel(true);
      aSeeds.push_back(std::move(lChild));
      ++aAdded;
    } else {
      ++aDropped;
    }
  }
}
