/*
 * Adds roots that begin with two equal side columns, and roots that add a third piece right of
 * such a pair. AddModerateSideSeeds walks the leading one-piece roots, ExpandSideColumnRoot tries
 * a second column on a copy of each suitable one, and AddSideSeedTopRow then tries one more piece
 * on each accepted pair. A TSideSeedRun passes through these steps with the finished roots, the
 * keys already taken and the counters. The new roots join the caller's list after the walk, behind
 * the existing ones.
 */
#include "Ostra/Search/uKvOstraSideSeeds.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace ostra {

// The sum is taken in 64 bits so that large coordinates cannot overflow. With a piece at x 0,
// length 500 and kerf 4, the segment must start at 504 or beyond. A candidate without an open
// segment fails.
bool IsOpenRightOf(const TKvOstraCandidate& aCandidate, const TKvOstraCandidatePiece& aPiece, std::int32_t aKerf) {
  const TKvSegment* s = aCandidate.GetSegment();
  return s != nullptr && s->GetPosY() == aPiece.GetPosY() &&
         std::int64_t{s->GetPosX()} >= std::int64_t{aPiece.GetPosX()} + aPiece.GetLength() + aKerf;
}

// The colon keeps different pairs apart: 1 and 112 give "1:112", while 11 and 12 give "11:12".
std::string SearchGroupPairKey(std::int32_t aFirst, std::int32_t aSecond) {
  return std::to_string(std::min(aFirst, aSecond)) + ":" + std::to_string(std::max(aFirst, aSecond));
}

}  // namespace ostra

namespace {

// This is the format's own priority, whereas FindSideSeedTopRow ranks by EffectivePiecePriority.
std::int32_t FormatPriority(const TKvOstraCandidatePiece& aPiece) {
  return aPiece.GetPiece()->GetPiece()->GetFormat()->GetPriority();
}

}  // namespace

// What one call of the side-column family carries from root to root.
struct TKvOstraOptimizer::TSideSeedRun {
  TKvOstraVariants Output;
  // Pair keys such as "3:7" and third-piece keys such as "3:7:T:9" share this set; the ":T:" part
  // keeps them distinct.
  std::set<std::string> Keys;
  // Counts pairs and three-piece roots of this call together, for the limit
  // ModerateSideSeedMaxSideSeeds.
  std::int32_t Produced = 0;
  // Added and Dropped refer to the caller's counters, which must outlive the run.
  std::int32_t& Added;
  std::int32_t& Dropped;
};

// The width must pass both an absolute minimum and a share of the sheet: with a ratio of 0.8 and a
// sheet width of 3000, at least 2400.
bool TKvOstraOptimizer::IsSideColumnPlacement(std::int32_t aLength, std::int32_t aWidth) const {
  const TKvTuning& t = theConfiguration.Tuning;
  return aLength <= t.ModerateSideColumnMaxLength && aWidth >= t.ModerateSideColumnMinWidth &&
         aWidth >= theConfiguration.SheetWidth * t.ModerateSideColumnMinSheetWidthRatio;
}

bool TKvOstraOptimizer::IsSideColumn(const TKvOstraCandidatePiece& aPiece) const {
  return FormatPriority(aPiece) > 0 && IsSideColumnPlacement(aPiece.GetLength(), aPiece.GetWidth());
}

// Both columns need equal extents and the same row, but may come from different search groups. The
// open segment must already lie right of the second one, so an unfilled rest under it makes the
// test fail.
bool TKvOstraOptimizer::IsColumnPair(const TKvOstraCandidate& aCandidate) const {
  if (aCandidate.Count() != 2) return false;
  const TKvOstraCandidatePiece &a = aCandidate.GetPiece(0), &b = aCandidate.GetPiece(1);
  return IsSideColumn(a) && IsSideColumn(b) && a.GetLength() == b.GetLength() && a.GetWidth() == b.GetWidth() &&
         a.GetPosY() == b.GetPosY() && ostra::IsOpenRightOf(aCandidate, b, theConfiguration.Kerf);
}

// Turns the open segment into waste when it is just the small rest under the given column. For a
// column at (0, 0) of 400 by 1900 and kerf 4, the segment must start at x 0, at y 1904 or more,
// and be at most 404 long. On false the caller's candidate is unchanged.
bool TKvOstraOptimizer::FillUnderColumn(std::unique_ptr<TKvOstraCandidate>& aCandidate,
                                        std::int32_t aPieceIndex) const {
  const TKvSegment* s = aCandidate->GetSegment();
  if (s == nullptr) return false;
  const TKvOstraCandidatePiece& p = aCandidate->GetPiece(aPieceIndex);
  const std::int32_t k = theConfiguration.Kerf;
  if (s->GetPosX() != p.GetPosX() || std::int64_t{s->GetPosY()} < std::int64_t{p.GetPosY()} + p.GetWidth() + k ||
      std::int64_t{p.GetLength()} + k < s->GetLength() ||
      s->GetWidth() > theConfiguration.Tuning.ModerateSideUnderColumnWasteMax)
    return false;
  // A failed waste step leaves its candidate half-way: it works on a copy.
  auto lFilled = std::make_unique<TKvOstraCandidate>(*aCandidate);
  if (!lFilled->AddWaste(s->GetLength(), s->GetWidth(), cdHorizontal, false)) return false;
  // This frees the old candidate, from which s and p were taken, so neither may be read after it.
  aCandidate = std::move(lFilled);
  return true;
}

void TKvOstraOptimizer::AddModerateSideSeeds(TKvOstraVariants& aRoots, std::int32_t& aAdded, std::int32_t& aDropped) {
  const TKvTuning& t = theConfiguration.Tuning;
  // A positive lane count takes the place of the piece count when judging whether the job is of
  // moderate size.
  const std::int32_t n = theIndependentPriorityLaneCount > 0 ? theIndependentPriorityLaneCount : theMyPieces->Count();
  if (!theUsePriorityPrimary || n < t.ModerateSideMinPieces || n > t.ModerateSideMaxPieces || aRoots.empty()) return;
  TSideSeedRun lRun{{}, {}, 0, aAdded, aDropped};
  // The inner maximum turns a negative setting into 0; cast directly, it would become a huge
  // unsigned count.
  const std::size_t m =
      std::min(aRoots.size(), static_cast<std::size_t>(std::max(0, t.ModerateSideSeedMaxSourceRoots)));
  for (std::size_t i = 0; i < m; ++i) {
    if (IsSearchStopped() || lRun.Produced >= t.ModerateSideSeedMaxSideSeeds) break;
    const TKvOstraCandidate& r = *aRoots[i];
    if (r.Count() != 1 || !IsSideColumn(r.GetPiece(0))) continue;
    // The work is done on a copy, so the source root stays in the list as it was.
    auto lCopy = std::make_unique<TKvOstraCandidate>(r);
    lCopy->SetFirstLevel(false);
    // The order matters: the fill is tried when the segment is not yet right of the column, and
    // the position is then tested again because the fill may leave the segment elsewhere.
    if (!ostra::IsOpenRightOf(*lCopy, lCopy->GetPiece(0), theConfiguration.Kerf) &&
        !(FillUnderColumn(lCopy, 0) && ostra::IsOpenRightOf(*lCopy, lCopy->GetPiece(0), theConfiguration.Kerf)))
      continue;
    ExpandSideColumnRoot(*lCopy, lRun);
  }
  for (auto& s : lRun.Output) aRoots.push_back(std::move(s));
}

void TKvOstraOptimizer::ExpandSideColumnRoot(const TKvOstraCandidate& aCopy, TSideSeedRun& aRun) {
  const TKvTuning& t = theConfiguration.Tuning;
  const std::vector<std::int32_t> lRepresentatives = aCopy.GetAvailableGroupPieces();
  for (const std::int32_t lIndex : lRepresentatives) {
    TKvOstraPiece& lPiece = *theMyPieces->GetItem(lIndex);
    for (const bool lRotated : {false, true}) {
      // Tested again for each orientation because one accepted pair can raise Produced by two.
      // Roots already in Output are kept on return.
      if (IsSearchStopped() || aRun.Produced >= t.ModerateSideSeedMaxSideSeeds) return;
      TPlacement lPlacement;
      if (!TryPlaceAtSegmentOrigin(aCopy, lPiece, lRotated, lPlacement) ||
          !IsSideColumnPlacement(lPlacement.UsedLength, lPlacement.UsedWidth))
        continue;
      std::vector<std::int32_t> lDefects;
      if (theConfiguration.HasDefects && CollectPlacementDefects(lPiece, lPlacement, lDefects)) continue;
      TKvOstraVariants lChildren;
      std::int32_t lFound = 0, lRejected = 0;
      // The builder's own counts stay in these locals; the run counts its accepted and refused
      // children itself.
      AddPlacementVariants(lChildren, aCopy, lPiece, lIndex, lPlacement, lFound, lRejected, false);
      for (auto& lChild : lChildren) {
        // The result can be ignored, since IsColumnPair tests the position next either way.
        if (lChild->Count() == 2 && lChild->GetSegment() != nullptr &&
            !ostra::IsOpenRightOf(*lChild, lChild->GetPiece(1), theConfiguration.Kerf))
          FillUnderColumn(lChild, 1);
        if (!IsColumnPair(*lChild)) {
          ++aRun.Dropped;
          continue;
        }
        const std::string lKey = ostra::SearchGroupPairKey(lChild->GetPiece(0).GetPiece()->SearchGroupId,
                                                           lChild->GetPiece(1).GetPiece()->SearchGroupId);
        // The first child for a pair of groups wins. A later one with the same groups, also in
        // reverse order, is dropped.
        if (!aRun.Keys.insert(lKey).second) {
          ++aRun.Dropped;
          continue;
        }
        lChild->SetFirstLevel(true);
        aRun.Output.push_back(std::move(lChild));
        ++aRun.Produced;
        ++aRun.Added;
        // The child has been moved, hence the access through Output. The call may grow Output, but
        // that moves the owning pointers and not the candidates, so the reference to the seed
        // stays valid.
        AddSideSeedTopRow(*aRun.Output.back(), lKey, aRun);
      }
    }
  }
}

// Picks the piece and orientation with the highest priority, then length, then width: (2, 900,
// 300) beats (1, 1500, 350). The seed must have an open segment. When nothing qualifies, the
// result is false and both output arguments keep their values.
bool TKvOstraOptimizer::FindSideSeedTopRow(const TKvOstraCandidate& aSeed, std::int32_t& aPieceIndex,
                                           TPlacement& aPlacement) const {
  const TKvTuning& t = theConfiguration.Tuning;
  const TKvSegment& s = *aSeed.GetSegment();
  std::int32_t lBestPriority = -1, lBestLength = -1, lBestWidth = -1;
  for (const std::int32_t lIndex : aSeed.GetAvailableGroupPieces()) {
    const TKvOstraPiece& lPiece = *theMyPieces->GetItem(lIndex);
    for (const bool lRotated : {false, true}) {
      TPlacement p;
      if (!TryPlaceAtSegmentOrigin(aSeed, lPiece, lRotated, p) || p.UsedWidth > t.ModerateSideTopRowMaxWidth ||
          p.UsedLength < t.ModerateSideTopRowMinLength ||
          p.UsedLength < s.GetLength() * t.ModerateSideTopRowMinSegmentRatio)
        continue;
      std::vector<std::int32_t> lDefects;
      if (theConfiguration.HasDefects && CollectPlacementDefects(lPiece, p, lDefects)) continue;
      // Raising negative priorities to 0 keeps them above the starting value of -1, on which the
      // returned test relies.
      const std::int32_t lPriority = std::max(0, EffectivePiecePriority(&lPiece));
      // Equality also skips, so the first of equal choices stays.
      if (std::tie(lPriority, p.UsedLength, p.UsedWidth) <= std::tie(lBestPriority, lBestLength, lBestWidth)) continue;
      lBestPriority = lPriority;
      lBestLength = p.UsedLength;
      lBestWidth = p.UsedWidth;
      aPieceIndex = lIndex;
      aPlacement = p;
    }
  }
  return lBestPriority >= 0;
}

// Adds at most one three-piece root per pair; a pair without a suitable third piece remains a root
// by itself.
void TKvOstraOptimizer::AddSideSeedTopRow(const TKvOstraCandidate& aSeed, const std::string& aKey, TSideSeedRun& aRun) {
  const TKvTuning& t = theConfiguration.Tuning;
  if (aSeed.Count() != 2 || aSeed.GetSegment() == nullptr || aRun.Produced >= t.ModerateSideSeedMaxSideSeeds) return;
  std::int32_t lIndex = -1;
  TPlacement lPlacement;
  if (!FindSideSeedTopRow(aSeed, lIndex, lPlacement)) return;
  TKvOstraVariants lChildren;
  std::int32_t lFound = 0, lRejected = 0;
  AddPlacementVariants(lChildren, aSeed, *theMyPieces->GetItem(lIndex), lIndex, lPlacement, lFound, lRejected, false);
  const std::int32_t lSegmentX = aSeed.GetSegment()->GetPosX(), lTopY = aSeed.GetPiece(0).GetPosY();
  for (auto& lChild : lChildren) {
    if (lChild->Count() == 3) {
      const TKvOstraCandidatePiece& p = lChild->GetPiece(2);
      const std::string lKey = aKey + ":T:" + std::to_string(p.GetPiece()->SearchGroupId);
      // The built child is checked again: the third piece must stand on the first column's row,
      // exactly where the pair's open segment began. The key is inserted last, so a misplaced
      // child does not use it up.
      if (p.GetPosY() == lTopY && p.GetPosX() == lSegmentX && p.GetWidth() <= t.ModerateSideTopRowMaxWidth &&
          aRun.Keys.insert(lKey).second) {
        lChild->SetFirstLevel(true);
        aRun.Output.push_back(std::move(lChild));
        ++aRun.Produced;
        ++aRun.Added;
        return;
      }
    }
    // Children refused before the accepted one count as dropped; those after it are not looked at.
    ++aRun.Dropped;
  }
}
