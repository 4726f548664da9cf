/*
 * Decides whether a strip option can stand in a free rectangle of a layout, and puts it there. The
 * admission checks leave the candidate unchanged and run from the free rectangle itself through
 * overlap, cut distance and roll edges to the guillotine test; options that name a series
 * neighbour branch off to their own check and commit. Placement changes the candidate in place
 * along two paths: a rectangle bounded by cuts is carved directly, otherwise the strip is appended
 * and the cuts and waste are rebuilt. Placement itself does not repeat the overlap and edge
 * checks, so admission has to come first.
 */
#include "Velmar/Fill/uKvVelmarLeafOptions.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Velmar/Fill/uKvVelmarFillSpace.h"
#include "Velmar/Fill/uKvVelmarSeriesExtension.h"
#include "Velmar/Finish/uKvVelmarJudge.h"
#include "Velmar/Model/uKvVelmarRecords.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "Velmar/Stairs/uKvVelmarGuillotine.h"
#include "Velmar/Stairs/uKvVelmarRemnantMerge.h"

namespace {

bool PositiveSize(const TVelmarRect& aRect) { return aRect.RectLength > 0 && aRect.RectWidth > 0; }

// Comparing this sum with the area of aRect shows full coverage as long as the free pieces do not
// overlap one another; a patch shared by two pieces would be counted twice.
std::int64_t FreeAreaIn(const TKvVelmarCandidate& aC, const TVelmarRect& aRect) {
  std::int64_t lArea = 0;
  for (const TVelmarRect& lWaste : aC.Waste) lArea += RectOverlapArea(aRect, lWaste);
  for (const TVelmarStairWaste& lRemnant : aC.ReusableWaste)
    for (const TVelmarRect& lStep : lRemnant.Steps) lArea += RectOverlapArea(aRect, lStep);
  return lArea;
}

bool ValidIndex(int aIndex, std::size_t aSize) { return aIndex >= 0 && static_cast<std::size_t>(aIndex) < aSize; }

// aRect meets a strip, a hole, or a waste rectangle or remnant step other than the free rectangle's own.
bool MeetsAnythingElse(const TKvVelmarCandidate& aC, const TFreeRectRef& aFreeRect, const TVelmarRect& aRect) {
  if (aC.RectOverlapsStrip(aRect) || aC.RectOverlapsStockHole(aRect)) return true;
  // A composite is made up of several free pieces, so meeting waste or remnant steps is expected;
  // strips and stock holes are the only obstacles for it.
  if (aFreeRect.Kind == frComposite) return false;
  for (std::size_t i = 0; i < aC.Waste.size(); ++i) {
    if (aFreeRect.Kind == frWaste && static_cast<int>(i) == aFreeRect.Index) continue;
    if (RectsOverlap(aRect, aC.Waste[i])) return true;
  }
  for (std::size_t r = 0; r < aC.ReusableWaste.size(); ++r) {
    const std::vector<TVelmarRect>& lSteps = aC.ReusableWaste[r].Steps;
    for (std::size_t s = 0; s < lSteps.size(); ++s) {
      // A free rectangle of this kind is a one-step remnant, so its step 0 is the rectangle itself
      // and must not count as an obstacle.
      if (aFreeRect.Kind == frReusable && static_cast<int>(r) == aFreeRect.Index && s == 0) continue;
      if (RectsOverlap(aRect, lSteps[s])) return true;
    }
  }
  return false;
}

// The horizontal cut at aCutY below a strip in aFree: not closer to the top or bottom edge than the edge distance,
// except that a rectangle on the roll's bottom edge may keep a sliver there.
bool WidthEdgesOK(const TKvVelmarCandidate& aC, const TVelmarEdging& aMin, const TFreeRectRef& aFree,
                  const TVelmarStrip& aStrip, bool aBottomSliverNeedsNarrowWidth) {
  const std::int64_t lCutY = aStrip.Y + aStrip.StripWidth;
  const std::int64_t lBelow = aC.Roll.RollWidth - lCutY;
  const bool lOnBottom = aFree.Rect.Bottom() == aC.Roll.RollWidth;
  // A cut exactly on the roll edge is no cut and passes. With a top distance of 100, a cut at 60
  // is refused, while 0 and 100 are accepted.
  if (aMin.Top > 0 && lCutY > 0 && lCutY < aMin.Top) return false;
  if (aMin.Bottom > 0 && lBelow > 0 && lBelow < aMin.Bottom) {
    if (!lOnBottom) return false;
    // The caller chooses whether the sliver on the roll's bottom edge also depends on the
    // narrow-blank width: a new strip asks for it, a series extension does not.
    if (aBottomSliverNeedsNarrowWidth && !NarrowBlankRectWidthOK(&aC, &aStrip, aFree)) return false;
  }
  return true;
}

// Counterpart of WidthEdgesOK along the roll, without an exception for slivers. A cut at 0 or at
// the roll's full length leaves nothing on its outer side and passes.
bool LengthEdgeOK(const TKvVelmarCandidate& aC, const TVelmarEdging& aMin, std::int64_t aCutX) {
  if (aMin.Left > 0 && aCutX > 0 && aCutX < aMin.Left) return false;
  const std::int64_t lAfter = aC.Roll.RollLength - aCutX;
  return !(aMin.Right > 0 && lAfter > 0 && lAfter < aMin.Right);
}

}  // namespace

bool FreeRectStillPresent(const TKvVelmarCandidate* aCandidate, const TFreeRectRef& aFreeRect) {
  if (aCandidate == nullptr) return false;
  const TKvVelmarCandidate& lC = *aCandidate;
  switch (aFreeRect.Kind) {
    case frWaste: return ValidIndex(aFreeRect.Index, lC.Waste.size()) && lC.Waste[aFreeRect.Index] == aFreeRect.Rect;
    case frReusable:
      return ValidIndex(aFreeRect.Index, lC.ReusableWaste.size()) &&
             lC.ReusableWaste[aFreeRect.Index].Steps.size() == 1 &&
             lC.ReusableWaste[aFreeRect.Index].Steps.front() == aFreeRect.Rect;
    case frComposite:
      // A negative index means the composite belongs to no single remnant, so it is checked by
      // area: a 100 by 50 rectangle needs free overlaps adding up to exactly 5000.
      if (aFreeRect.Index < 0)
        return PositiveSize(aFreeRect.Rect) && FreeAreaIn(lC, aFreeRect.Rect) == VelmarRectArea(aFreeRect.Rect);
      // With an index, the composite lies within one remnant of several steps; a remnant reduced
      // to one step no longer matches.
      return ValidIndex(aFreeRect.Index, lC.ReusableWaste.size()) &&
             lC.ReusableWaste[aFreeRect.Index].Steps.size() > 1 &&
             RemnantStepsCoverRect(lC.ReusableWaste[aFreeRect.Index], aFreeRect.Rect);
  }
  return false;
}

bool NarrowBlankRectWidthOK(const TKvVelmarCandidate* aCandidate, const TVelmarStrip* aStrip,
                            const TFreeRectRef& aFreeRect) {
  // Without a limit or without blocks there is nothing to restrict. The empty test matters because
  // all_of is true for an empty range and would treat a strip without blocks as purely narrow.
  if (aCandidate == nullptr || aStrip == nullptr || aCandidate->NarrowBlankMaxWidth <= 0 || aStrip->Blocks.empty())
    return true;
  const bool lOnlyNarrow = std::all_of(aStrip->Blocks.begin(), aStrip->Blocks.end(),
                                       [](const TVelmarBlock& aB) { return aB.Kind == bkNarrowBlank; });
  return !lOnlyNarrow || aFreeRect.Rect.RectWidth <= aCandidate->NarrowBlankMaxWidth;
}

bool StripHasNarrowContent(const TVelmarStrip& aStrip) {
  return std::any_of(aStrip.Blocks.begin(), aStrip.Blocks.end(),
                     [](const TVelmarBlock& aB) { return aB.Kind == bkNarrowBlank || aB.ContainsNarrowPieces; });
}

bool LeafOptionAdmissible(const TKvVelmarCandidate& aCandidate, const TFreeRectRef& aFreeRect,
                          const TStripOption& aOption) {
  if (!FreeRectStillPresent(&aCandidate, aFreeRect)) return false;
  // Extension options leave before the geometry tests below, since their strip is judged as an
  // addition to a neighbour and not as a strip of its own.
  if (aOption.ExtendLeftIdx >= 0 || aOption.ExtendRightIdx >= 0)
    return SeriesExtensionAdmissible(aCandidate, aFreeRect, aOption);
  const TVelmarRect& lF = aFreeRect.Rect;
  const TVelmarStrip& lS = aOption.Strip;
  // The splice allowance takes up roll length behind the strip, so fit, overlap and the cut
  // position all use the length including it.
  const std::int64_t lE = lS.StripLength + lS.RightSpliceAllowance;
  const std::int64_t lW = lS.StripWidth;
  if (lE <= 0 || lW <= 0 || lS.X != lF.X || lS.Y != lF.Y || lE > lF.RectLength || lW > lF.RectWidth) return false;
  // A certified boundary skips the overlap scan; for other rectangles the strip's full footprint
  // is tested.
  if (!aFreeRect.BoundaryCertified && MeetsAnythingElse(aCandidate, aFreeRect, {lS.X, lS.Y, lE, lW})) return false;
  const std::int64_t lD = aCandidate.Device.MinCutDistance;
  const TVelmarInnerBounds lB = RollInnerBounds(aCandidate.Roll);
  // A strip narrower than the minimum cut distance is refused when both its long sides lie inside
  // the roll bounds. With a distance of 50, bounds 0 to 1000 and width 40, a strip at Y 200 fails,
  // but one at Y 960 ends at 1000 and passes. Narrow content is exempt.
  if (lD > 0 && lW < lD && lS.Y > lB.MinY && lS.Y + lW < lB.MaxY && !StripHasNarrowContent(lS)) return false;
  const TVelmarEdging lMin = CombineMinEdgeDistances(aCandidate.Roll, aCandidate.Material, aCandidate.Device);
  // The edge distances matter only where the strip leaves a remainder; a strip filling the
  // rectangle's width or length adds no new cut on that side.
  if (lW < lF.RectWidth && !WidthEdgesOK(aCandidate, lMin, aFreeRect, lS, true)) return false;
  if (lE < lF.RectLength && !LengthEdgeOK(aCandidate, lMin, lF.X + lE)) return false;
  return CanAddGuillotineStrip(aCandidate, &lS);
}

bool SeriesExtensionAdmissible(const TKvVelmarCandidate& aCandidate, const TFreeRectRef& aFreeRect,
                               const TStripOption& aOption) {
  TVelmarSeriesJoin lJoin;
  // Fills lJoin, which the rest of the method relies on: the neighbours' indexes, the added part
  // and the merged outline.
  if (!ValidateSeriesExtension(aCandidate, aFreeRect, aOption, lJoin)) return false;
  const TVelmarRect& lF = aFreeRect.Rect;
  const TVelmarStrip& lS = aOption.Strip;
  // Just the added part is tested for overlap, because the neighbour it joins is already a strip
  // in the layout and would be reported as an obstacle.
  const TVelmarRect lAdded{lJoin.AddedX, lS.Y, lJoin.AddedLength, lS.StripWidth};
  if (!aFreeRect.BoundaryCertified && MeetsAnythingElse(aCandidate, aFreeRect, lAdded)) return false;
  const TVelmarEdging lMin = CombineMinEdgeDistances(aCandidate.Roll, aCandidate.Material, aCandidate.Device);
  if (lS.StripWidth < lF.RectWidth && !WidthEdgesOK(aCandidate, lMin, aFreeRect, lS, false)) return false;
  if (lJoin.AddedLength < lF.RectLength) {
    // The open side of the added part: its start before a right neighbour, else its end.
    const std::int64_t lOpen = lJoin.RightIdx >= 0 ? lAdded.X : lAdded.End();
    if (!LengthEdgeOK(aCandidate, lMin, lOpen)) return false;
  }
  TVelmarStrip lMerged;
  lMerged.X = lJoin.MergedX;
  lMerged.Y = lJoin.MergedY;
  lMerged.StripWidth = lJoin.MergedWidth;
  lMerged.RightSpliceAllowance = lS.RightSpliceAllowance;
  // The allowance is taken off so that StripLength plus RightSpliceAllowance gives the merged
  // total again: 1000 in total with an allowance of 20 stores 980.
  lMerged.StripLength = lJoin.MergedTotalLength - lS.RightSpliceAllowance;
  // lMerged carries geometry but no blocks; it stands in for the joined neighbours in the
  // separability test.
  return CanReplaceGuillotineStrips(aCandidate, lJoin.LeftIdx, lJoin.RightIdx, &lMerged);
}

void EmitRectOutsideParts(TKvVelmarCandidate& aCandidate, const TVelmarRect& aPiece, const TVelmarRect& aRect) {
  const std::int64_t lX0 = std::max(aPiece.X, aRect.X);
  const std::int64_t lY0 = std::max(aPiece.Y, aRect.Y);
  const std::int64_t lX1 = std::min(aPiece.End(), aRect.End());
  const std::int64_t lY1 = std::min(aPiece.Bottom(), aRect.Bottom());
  if (lX1 <= lX0 || lY1 <= lY0) {
    EmitRectAsReusableOrWaste(aCandidate, aPiece);
    return;
  }
  // The bands above and below take the piece's full length, those at the sides just the height of
  // the overlap, so the parts never overlap. Piece {0,0,100,50} with overlap {30,10,40,20} gives
  // areas 1000, 2000, 600 and 600, which is 5000 less 800.
  const TVelmarRect lParts[] = {{aPiece.X, aPiece.Y, aPiece.RectLength, lY0 - aPiece.Y},
                                {aPiece.X, lY1, aPiece.RectLength, aPiece.Bottom() - lY1},
                                {aPiece.X, lY0, lX0 - aPiece.X, lY1 - lY0},
                                {lX1, lY0, aPiece.End() - lX1, lY1 - lY0}};
  for (const TVelmarRect& lPart : lParts)
    if (PositiveSize(lPart)) EmitRectAsReusableOrWaste(aCandidate, lPart);
}

void CarveFreeRect(TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect) {
  // Counting down keeps the unvisited indexes valid after an erase, and parts appended while
  // emitting are not visited. The piece is copied first because the erase would invalidate a
  // reference to it.
  for (std::size_t i = aCandidate.Waste.size(); i-- > 0;) {
    if (!RectsOverlap(aCandidate.Waste[i], aRect)) continue;
    const TVelmarRect lPiece = aCandidate.Waste[i];
    aCandidate.Waste.erase(aCandidate.Waste.begin() + static_cast<std::ptrdiff_t>(i));
    EmitRectOutsideParts(aCandidate, lPiece, aRect);
  }
  // Emitting may append one-step remnants; those lie outside aRect and are never looked at again.
  for (std::size_t r = aCandidate.ReusableWaste.size(); r-- > 0;) {
    for (std::size_t s = aCandidate.ReusableWaste[r].Steps.size(); s-- > 0;) {
      // Fetched again on each pass, since emitting can append to ReusableWaste and move its
      // elements, leaving an earlier reference dangling.
      std::vector<TVelmarRect>& lSteps = aCandidate.ReusableWaste[r].Steps;
      if (!RectsOverlap(lSteps[s], aRect)) continue;
      const TVelmarRect lPiece = lSteps[s];
      lSteps.erase(lSteps.begin() + static_cast<std::ptrdiff_t>(s));
      EmitRectOutsideParts(aCandidate, lPiece, aRect);
    }
    if (aCandidate.ReusableWaste[r].Steps.empty())
      aCandidate.ReusableWaste.erase(aCandidate.ReusableWaste.begin() + static_cast<std::ptrdiff_t>(r));
  }
}

namespace {

// The strip fills the top left of a rectangle whose sides are cuts: a cut below it across the rectangle and one
// after it down to that cut; what is left right of it and below it is remnant or waste, and a band on the roll's
// bottom edge narrower than the edge distance there is absorbed.
void PlaceInCertifiedRect(TKvVelmarCandidate& aC, const TVelmarRect& aF, const TVelmarStrip& aStrip) {
  const std::int64_t lE = aStrip.StripLength + aStrip.RightSpliceAllowance;
  const std::int64_t lW = aStrip.StripWidth;
  if (lW < aF.RectWidth) AddCut(aC, vcdHorizontal, aF.X, aF.Y + lW, aF.End(), aF.Y + lW);
  if (lE < aF.RectLength) AddCut(aC, vcdVertical, aF.X + lE, aF.Y, aF.X + lE, aF.Y + lW);
  EmitRectAsReusableOrWaste(aC, {aF.X + lE, aF.Y, aF.RectLength - lE, lW});
  const TVelmarRect lBelow{aF.X, aF.Y + lW, aF.RectLength, aF.RectWidth - lW};
  if (!PositiveSize(lBelow)) return;
  const TVelmarEdging lMin = CombineMinEdgeDistances(aC.Roll, aC.Material, aC.Device);
  // This is the sliver that WidthEdgesOK lets through on the bottom edge. With a distance of 30, a
  // band 20 wide is booked as absorbed and not offered as free space again.
  if (lBelow.Bottom() == aC.Roll.RollWidth && lBelow.RectWidth < lMin.Bottom)
    aC.AbsorbedWaste.push_back(lBelow);
  else
    EmitRectAsReusableOrWaste(aC, lBelow);
}

// A strip whose blocks are narrower than it has cuts inside it that only the derivation finds.
bool HasNarrowerBlocks(const TVelmarStrip& aStrip) {
  return std::any_of(aStrip.Blocks.begin(), aStrip.Blocks.end(),
                     [&](const TVelmarBlock& aB) { return aB.BlockWidth < aStrip.StripWidth; });
}

}  // namespace

// Returns false also after the candidate has been changed, for example when the rebuild fails with
// the strip already added, so the caller must then discard it.
bool ApplyLeafOption(TKvVelmarCandidate& aCandidate, const TFreeRectRef& aFreeRect, const TStripOption& aOption,
                     const TKvVelmarOptimizer& aOptimizer) {
  if (aOption.Strip.Blocks.empty()) return false;
  if (aOption.ExtendLeftIdx >= 0 || aOption.ExtendRightIdx >= 0)
    return CommitSeriesExtension(aCandidate, aFreeRect, aOption, aOptimizer);
  if (!FreeRectStillPresent(&aCandidate, aFreeRect)) return false;
  const TVelmarRect& lF = aFreeRect.Rect;
  const bool lDirect = aFreeRect.BoundaryCertified && !HasNarrowerBlocks(aOption.Strip);
  if (aFreeRect.Kind != frWaste && aFreeRect.Index >= 0) {
    // The remnant the strip goes into is taken apart: its steps are free pieces again.
    std::vector<TVelmarRect>& lSteps = aCandidate.ReusableWaste[aFreeRect.Index].Steps;
    // The steps are copied out before the erase, as lSteps refers into the remnant being removed.
    // The rebuild path skips this because it derives the waste anew.
    if (lDirect) aCandidate.Waste.insert(aCandidate.Waste.end(), lSteps.begin(), lSteps.end());
    aCandidate.ReusableWaste.erase(aCandidate.ReusableWaste.begin() + aFreeRect.Index);
  }
  if (lDirect) {
    ClearCutsInsideFreeRect(aCandidate, lF);
    CarveFreeRect(aCandidate, lF);
  }
  TVelmarStrip lStrip = aOption.Strip;
  // One above the highest id in use, so the new strip joins no existing group.
  lStrip.GroupId = MaxStripGroupId(aCandidate) + 1;
  aCandidate.Strips.push_back(lStrip);
  // Added after carving, which would otherwise cut this waste out again as it lies inside the free
  // rectangle. A strip at X 100 of length 980 with allowance 20 gets waste from 1080 to 1100.
  if (lStrip.RightSpliceAllowance > 0)
    aCandidate.Waste.push_back(
        {lStrip.X + lStrip.StripLength, lStrip.Y, lStrip.RightSpliceAllowance, lStrip.StripWidth});
  if (!lDirect) return RebuildRecursiveCutsAndWaste(aCandidate, true);
  PlaceInCertifiedRect(aCandidate, lF, lStrip);
  return true;
}
