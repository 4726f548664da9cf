/*
 * Branches a candidate by cutting reusable strips off its current segment, either at sizes drawn
 * from the recycling limits and the next pieces, or at depths that end short of a defect. A trial
 * cuts a copy, so the given candidate stays as it was, and the copy is kept only if its list of
 * recyclable waste has grown. The size-driven path also asks IsChildAdmitted, counts rejections
 * and fills the caller's list under a branch limit; the defect path appends to theVariants and
 * returns how many it added.
 */
#include "Ostra/Reuse/uKvOstraRemnantVariants.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "Driver/uKvAlgorithmPieces.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace ostra {

// Gives at most two depths, the smaller first. With aClear 900, aAlong 2000, aOther 500, a
// shorter-side maximum of 600, no longer-side maximum and minimums of 300 and 400, the first depth
// is capped to 600 and the second stays 900. With aOther 700 the second is refused, since 700
// exceeds the shorter-side maximum, and only 600 is left.
std::vector<std::int32_t> DefectRemnantDepths(const TKvConfiguration& aConfiguration, std::int32_t aClear,
                                              std::int32_t aAlong, std::int32_t aOther, std::int32_t aMinShorter) {
  const TKvConfiguration& c = aConfiguration;
  std::vector<std::int32_t> lDepths;
  if (aClear <= 0 || aClear >= aAlong) return lDepths;
  const std::int32_t f =
      c.MaxRecycleShorterDim > 0 && aClear > c.MaxRecycleShorterDim ? c.MaxRecycleShorterDim : aClear;
  if (f >= aMinShorter && f < aAlong) lDepths.push_back(f);
  const std::int32_t g = c.MaxRecycleLongerDim > 0 && aClear > c.MaxRecycleLongerDim ? c.MaxRecycleLongerDim : aClear;
  // The second depth is the strip's longer side, so the extent across is its shorter one.
  const bool lRefused = aOther >= g || g >= aAlong || g < c.MinRecycleLongerDim || g < aMinShorter ||
                        aOther < aMinShorter || (c.MaxRecycleShorterDim > 0 && c.MaxRecycleShorterDim < aOther) ||
                        g == f;
  if (!lRefused) lDepths.push_back(g);
  return lDepths;
}

}  // namespace ostra

namespace {

// Each size once per direction, largest first.
struct TRemnantSizes {
  std::set<std::int32_t, std::greater<>> Vertical, Horizontal;
  void Add(TCutDirection aDirection, std::int32_t aSize) {
    // Callers may pass sizes that came out zero or negative, such as an unset minimum or a segment
    // too small for the strip; they are dropped here.
    if (aSize <= 0) return;
    (aDirection == cdVertical ? Vertical : Horizontal).insert(aSize);
  }
};

}  // namespace

// ---- Remnant strips from sizes ----

void TKvOstraOptimizer::AddReusableRemnantVariants(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate,
                                                   std::int32_t& aRejected) {
  const TKvConfiguration& c = theConfiguration;
  // A positive lane count takes the place of the piece list's length in the minimum check.
  const std::int32_t lPieces =
      theIndependentPriorityLaneCount > 0 ? theIndependentPriorityLaneCount : (theMyPieces ? theMyPieces->Count() : 0);
  if (!c.ReuseWaste || theVeryFastMethod || !theDominantPriorityReuseProfile ||
      lPieces < c.Tuning.ReuseRemnantMinPieces)
    return;
  const TKvSegment* s = aCandidate.GetSegment();
  if (s == nullptr || aCandidate.Count() < c.Tuning.ReuseRemnantMinPlacedPieces ||
      aCandidate.GetAvailableGroupPieces().empty() ||
      static_cast<std::int64_t>(aCandidate.GetRecyclableWaste().size()) >= c.Tuning.ReuseRemnantMaxReusableCount)
    return;
  if (CalcReusableLift(aCandidate) < c.Tuning.MinReusableLiftThreshold) return;

  const std::int32_t L = s->GetLength(), W = s->GetWidth(), k = c.Kerf, m = c.MinCutWidth;
  TRemnantSizes lSizes;
  const std::int32_t lCap = c.MaxRecycleShorterDim > 0 ? c.MaxRecycleShorterDim : std::min(L, W);
  // The strip must leave a kerf and a minimum cut width beside it: L 3000, k 4 and m 20 allow
  // 2976, which a cap of 600 lowers to 600.
  lSizes.Add(cdVertical, std::min(lCap, L - k - m));
  lSizes.Add(cdHorizontal, std::min(lCap, W - k - m));
  lSizes.Add(cdVertical, c.MinRecycleShorterDim);
  lSizes.Add(cdHorizontal, c.MinRecycleShorterDim);
  // What is left of the segment beside each of the next pieces.
  const std::vector<std::int32_t>& lGroups = aCandidate.GetAvailableGroupPieces();
  // A negative setting counts as 0, so no sizes are taken from pieces and the limit-based ones
  // above remain.
  const std::size_t lSources =
      std::min(static_cast<std::size_t>(std::max(0, c.Tuning.MaxReuseSizeSourcePieces)), lGroups.size());
  bool lStopped = false;
  for (std::size_t i = 0; i < lSources && !lStopped; ++i) {
    if ((lStopped = IsSearchStopped())) break;
    const TKvOstraPiece& lPiece = *theMyPieces->GetItem(lGroups[i]);
    for (const bool lRotated : {false, true}) {
      if ((lStopped = IsSearchStopped())) break;
      if (lRotated && !lPiece.GetPiece()->MayTurnQuarter()) continue;
      const std::int32_t p = lRotated ? lPiece.GetWidth() : lPiece.GetLength();
      const std::int32_t q = lRotated ? lPiece.GetLength() : lPiece.GetWidth();
      // The strip is what remains after the piece and one kerf, and must be larger than m: with L
      // 3000, p 1200, k 4 and m 20, 1224 is below 3000 and the size is 1796. Starting the sum in
      // 64 bits keeps it from overflowing.
      if (std::int64_t{k} + p + m < L) lSizes.Add(cdVertical, L - p - k);
      if (std::int64_t{k} + q + m < W) lSizes.Add(cdHorizontal, W - q - k);
    }
  }

  std::int32_t lBranches = 0;
  for (const TCutDirection lDirection : {cdVertical, cdHorizontal}) {
    // Vertical sizes come first and each set runs downwards, so when the branch limit ends the
    // loop it is the smaller horizontal sizes that go untried.
    for (const std::int32_t lSize : lDirection == cdVertical ? lSizes.Vertical : lSizes.Horizontal) {
      if (IsSearchStopped() || lBranches >= c.Tuning.MaxReuseRemnantBranches) return;
      for (const bool lFar : {true, false})
        TryRemnantBranch(aList, aCandidate, lDirection, lFar, lSize, lBranches, aRejected);
    }
  }
}

void TKvOstraOptimizer::TryRemnantBranch(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate,
                                         TCutDirection aDirection, bool aFarEnd, std::int32_t aSize,
                                         std::int32_t& aBranches, std::int32_t& aRejected) {
  const TKvConfiguration& c = theConfiguration;
  const TKvSegment* s = aCandidate.GetSegment();
  // The limit is tested again here because the far-end try of the same size may have used up the
  // last branch.
  if (IsSearchStopped() || aBranches >= c.Tuning.MaxReuseRemnantBranches || aSize <= 0 || s == nullptr) return;
  const std::int32_t X = s->GetPosX(), Y = s->GetPosY(), L = s->GetLength(), W = s->GetWidth();
  const std::int32_t k = c.Kerf, m = c.MinCutWidth;
  const bool lVertical = aDirection == cdVertical;
  const std::int32_t lAxis = lVertical ? L : W;
  if (aSize >= lAxis) return;
  // A near strip that would leave less than a cut's worth beside it takes the whole side.
  const std::int32_t lNear = m > 0 && std::int64_t{lAxis} - aSize < std::int64_t{k} + m ? lAxis : aSize;
  // With a side of 1000, size 985, k 4 and m 20, the 15 left over are less than 24, so the near
  // strip is classified as 1000 long. This extent serves the classification test only; the cut
  // itself is still given aSize.
  const std::int32_t lStart = aFarEnd ? lAxis - aSize : 0, lExtent = aFarEnd ? aSize : lNear;
  const bool lClassified = lVertical ? aCandidate.CanClassifyWasteWithEdging(X + lStart, Y, lExtent, W)
                                     : aCandidate.CanClassifyWasteWithEdging(X, Y + lStart, L, lExtent);
  // Leaving here makes no copy and does not count as a rejection.
  if (!lClassified) return;
  auto lCopy = std::make_unique<TKvOstraCandidate>(aCandidate);
  const std::size_t lBefore = lCopy->GetRecyclableWaste().size();
  bool lDone = false;
  if (aFarEnd) {
    lDone = lCopy->AllocateReuseStrip(aDirection, aSize);
  } else if (const TKvSegment* t = lCopy->GetSegment(); t != nullptr) {
    lDone = lVertical ? aSize < t->GetLength() && lCopy->AddWaste(aSize, t->GetWidth(), cdVertical, false)
                      : aSize < t->GetWidth() && lCopy->AddWaste(t->GetLength(), aSize, cdHorizontal, false);
  }
  // A cut that succeeds is not enough: if the strip did not land in the recyclable list, the copy
  // is dropped and counted as rejected. The admission test runs last, on copies that passed both
  // checks.
  if (lDone && lCopy->GetRecyclableWaste().size() > lBefore && IsChildAdmitted(*lCopy)) {
    aList.push_back(std::move(lCopy));
    ++aBranches;
  } else {
    ++aRejected;
  }
}

// ---- Remnant strips before a defect ----

std::int32_t TKvOstraOptimizer::AddDefectRemnantVariants(const TKvOstraCandidate& aCandidate) {
  const TKvConfiguration& c = theConfiguration;
  const TKvSegment* s = aCandidate.GetSegment();
  if (!c.ReuseWaste || !c.HasDefects || s == nullptr) return 0;
  const std::int32_t X = s->GetPosX(), Y = s->GetPosY(), L = s->GetLength(), W = s->GetWidth(), k = c.Kerf;
  // Without a configured minimum the tuning's default applies, both to the segment test below and
  // to the depths.
  const std::int32_t ms =
      c.MinRecycleShorterDim < 1 ? c.Tuning.DefaultReuseTemplateMinStripSize : c.MinRecycleShorterDim;
  if (std::min(L, W) < ms || (c.MinRecycleLongerDim >= 1 && std::max(L, W) < c.MinRecycleLongerDim)) return 0;
  bool lOverlap = false;
  std::int64_t lDown = W, lRight = L;
  for (const TKvDefect& d : c.Defects) {
    // The comparisons are strict, so a defect that merely touches the segment's border does not
    // count as overlapping.
    if (!(X < d.MaxX && d.MinX < std::int64_t{X} + L && Y < d.MaxY && d.MinY < std::int64_t{Y} + W)) continue;
    lOverlap = true;
    // The nearest defect decides, and room for the kerf is taken off: Y 100, MinY 900 and k 4
    // leave 796. A defect that starts at or before the segment's edge gives a negative value,
    // which is raised to 0 below and yields no depths.
    lDown = std::min<std::int64_t>(lDown, std::int64_t{d.MinY} - Y - k);
    lRight = std::min<std::int64_t>(lRight, std::int64_t{d.MinX} - X - k);
  }
  if (!lOverlap) return 0;
  std::int32_t lPushed = 0;
  // Each depth gets its own copy, so the strips are alternatives to one another and are never
  // combined in one variant.
  const auto lTry = [&](std::int32_t v, bool aDownwards) {
    if (v <= 0 || v > (aDownwards ? W : L)) return;
    auto lCopy = std::make_unique<TKvOstraCandidate>(aCandidate);
    const std::size_t lBefore = lCopy->GetRecyclableWaste().size();
    const bool lDone =
        aDownwards ? lCopy->AddWaste(L, v, cdHorizontal, false) : lCopy->AddWaste(v, W, cdVertical, false);
    if (!lDone || lCopy->GetRecyclableWaste().size() <= lBefore) return;
    theVariants.push_back(std::move(lCopy));
    ++lPushed;
  };
  // A horizontal strip spans the full length L, so its depth runs along W and L is the extent
  // across; the vertical call below swaps the two.
  for (const std::int32_t v :
       ostra::DefectRemnantDepths(c, static_cast<std::int32_t>(std::max<std::int64_t>(0, lDown)), W, L, ms))
    lTry(v, true);
  for (const std::int32_t v :
       ostra::DefectRemnantDepths(c, static_cast<std::int32_t>(std::max<std::int64_t>(0, lRight)), L, W, ms))
    lTry(v, false);
  return lPushed;
}
