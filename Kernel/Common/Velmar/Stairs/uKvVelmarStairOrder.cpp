/*
 * Sorts strips or segments and gives them new positions. SortStripsForStair stacks the whole roll,
 * using TopStackCount to decide how many strips hang from the top and how many sit on the bottom
 * edge. SortHoledStripsForStair cuts the strips into bands and lets RestackHoledBand do the same
 * for one band. SortSegmentsByWidthForStair works along the roll on a copy, which replaces the
 * strips only after its check has passed.
 */
#include "Velmar/Stairs/uKvVelmarStairOrder.h"

#include <algorithm>
#include <vector>

namespace {

// The splice allowance takes up roll length as well, so ordering and placing by bare strip length
// would be wrong.
std::int64_t Occupied(const TVelmarStrip& aS) { return aS.StripLength + aS.RightSpliceAllowance; }

void StableSortForStair(std::vector<TVelmarStrip>& aStrips, bool aAscending) {
  // Strips of equal occupied length keep their present order.
  std::stable_sort(aStrips.begin(), aStrips.end(), [&](const TVelmarStrip& aL, const TVelmarStrip& aR) {
    return CompareStairStripLengths(Occupied(aL), Occupied(aR), aAscending) < 0;
  });
}

std::int64_t SummedWidth(const std::vector<TVelmarStrip>& aStrips) {
  std::int64_t lSum = 0;
  for (const TVelmarStrip& lS : aStrips) lSum += lS.StripWidth;
  return lSum;
}

// Bottom alignment applies only under optional edging, unless switched off.
bool BottomAlignOn(const TKvVelmarCandidate& aC) {
  return aC.Device.OptionalEdging && !aC.Switches.NoBottomAlign && !aC.Switches.NoEdgeGate;
}

bool FreeBandFits(const TKvVelmarCandidate& aC, std::int64_t aFree) {
  return aC.Device.MinCutDistance <= 0 || aFree >= aC.Device.MinCutDistance;
}

// How many strips are stacked from the top; the rest go to the bottom edge.
std::size_t TopStackCount(const TKvVelmarCandidate& aC, const std::vector<TVelmarStrip>& aStrips) {
  const std::size_t lN = aStrips.size();
  if (!BottomAlignOn(aC)) return lN;
  const std::int64_t lFree = aC.Roll.RollWidth - SummedWidth(aStrips);
  const TVelmarEdging lE = CombineMinEdgeDistances(aC.Roll, aC.Material, aC.Device);
  // Strips of 600 and 380 on a roll 1000 wide leave 20. With a bottom distance of 30 that band is
  // too narrow and gets closed; with 30 or more left, all strips stay stacked from the top.
  if (lE.Bottom <= 0 || lFree <= 0 || lFree >= lE.Bottom) return lN;
  const TVelmarStrip& lLast = aStrips.back();
  const bool lNarrow = aC.NarrowBlankMaxWidth > 0 && !lLast.Blocks.empty() &&
                       std::all_of(lLast.Blocks.begin(), lLast.Blocks.end(),
                                   [](const TVelmarBlock& aB) { return aB.Kind == bkNarrowBlank; });
  // With a limit of 100, a last strip 90 wide and a band of 20 make 110, so a strip of narrow
  // blanks alone would grow too wide.
  const bool lWideNarrow = lNarrow && lLast.StripWidth + lFree > aC.NarrowBlankMaxWidth;
  if (!lWideNarrow || (lE.Top > 0 && lFree < lE.Top)) {
    // Moving the last strip down turns the band into a gap between two strips, so it needs a
    // second strip and a gap the device can cut.
    return lN >= 2 && FreeBandFits(aC, lFree) ? lN - 1 : lN;
  }
  // A narrow-blank strip may not take the band in: the band goes to the top instead.
  return 0;
}

}  // namespace

void SortStripsForStair(TKvVelmarCandidate& aCandidate) {
  if (aCandidate.IsSegmentLayout || aCandidate.Strips.empty()) return;
  std::vector<TVelmarStrip>& lStrips = aCandidate.Strips;
  StableSortForStair(lStrips, aCandidate.Switches.StairOrderAsc);
  const std::size_t lK = TopStackCount(aCandidate, lStrips);
  std::int64_t lY = aCandidate.Roll.Edging.Top;
  for (std::size_t lI = 0; lI < lK; ++lI) {
    lStrips[lI].Y = lY;
    lY += lStrips[lI].StripWidth;
  }
  lY = aCandidate.Roll.RollWidth;
  // Counts down from the last strip to lK, so the last one ends flush with the roll width and the
  // order from top to bottom is kept. When lK equals the number of strips the loop does not run.
  for (std::size_t lI = lStrips.size(); lI-- > lK;) {
    lY -= lStrips[lI].StripWidth;
    lStrips[lI].Y = lY;
  }
}

namespace {

// Re-stacks one band [aTop, aBottom) of a holed roll and appends its strips.
void RestackHoledBand(TKvVelmarCandidate& aC, std::vector<TVelmarStrip> aGroup, std::int64_t aTop, std::int64_t aBottom,
                      const TVelmarInnerBounds& aB) {
  StableSortForStair(aGroup, aC.Switches.StairOrderAsc);
  std::size_t lK = aGroup.size();
  // Only the band that ends at the inner bottom touches the roll's edge; the others end at a hole,
  // where the bottom distance plays no part.
  if (BottomAlignOn(aC) && aBottom == aB.MaxY && aGroup.size() >= 2) {
    const std::int64_t lFree = aBottom - (aTop + SummedWidth(aGroup));
    const TVelmarEdging lE = CombineMinEdgeDistances(aC.Roll, aC.Material, aC.Device);
    if (lE.Bottom > 0 && lFree > 0 && lFree < lE.Bottom && FreeBandFits(aC, lFree)) lK = aGroup.size() - 1;
  }
  auto lPlace = [&](TVelmarStrip& aS, std::int64_t aY) {
    aS.Y = aY;
    // The start is read at the strip's new Y, because re-stacking can bring it level with another
    // hole, and is then held within the inner bounds.
    aS.X = std::min(std::max(RollHoleRightEdgeAtY(aC.Roll, aY), aB.MinX), aB.MaxX);
    aC.Strips.push_back(aS);
  };
  std::int64_t lY = aTop;
  for (std::size_t lI = 0; lI < lK; ++lI) {
    lPlace(aGroup[lI], lY);
    lY += aGroup[lI].StripWidth;
  }
  lY = aBottom;
  for (std::size_t lI = aGroup.size(); lI-- > lK;) {
    lY -= aGroup[lI].StripWidth;
    lPlace(aGroup[lI], lY);
  }
}

}  // namespace

void SortHoledStripsForStair(TKvVelmarCandidate& aCandidate) {
  if (aCandidate.IsSegmentLayout || !VelmarRollHasHoles(aCandidate.Roll) || aCandidate.Strips.size() < 2) return;
  const TVelmarInnerBounds lB = RollInnerBounds(aCandidate.Roll);
  // This test must come before the strips are moved out, so that an empty inner area leaves the
  // layout untouched.
  if (lB.MaxX <= lB.MinX || lB.MaxY <= lB.MinY) return;
  std::vector<TVelmarStrip> lSorted = std::move(aCandidate.Strips);
  aCandidate.Strips.clear();
  // Grouping below needs the strips from top to bottom, since a band takes consecutive ones.
  std::stable_sort(lSorted.begin(), lSorted.end(),
                   [](const TVelmarStrip& aL, const TVelmarStrip& aR) { return aL.Y < aR.Y; });
  for (std::size_t lStart = 0; lStart < lSorted.size();) {
    const std::int64_t lTop = lSorted[lStart].Y;
    std::int64_t lBottom = NextRollHoleEdgeY(aCandidate.Roll, lTop, lB.MaxY);
    if (lBottom <= lTop) lBottom = lB.MaxY;
    // The first strip belongs to its band unconditionally, so each round advances.
    std::size_t lEnd = lStart + 1;
    while (lEnd < lSorted.size() && lSorted[lEnd].Y < lBottom) ++lEnd;
    std::vector<TVelmarStrip> lGroup(std::make_move_iterator(lSorted.begin() + static_cast<std::ptrdiff_t>(lStart)),
                                     std::make_move_iterator(lSorted.begin() + static_cast<std::ptrdiff_t>(lEnd)));
    // A band from 100 to 500 cannot take widths of 250 and 200, since they would end at 550; its
    // strips go back with their old positions.
    if (lTop + SummedWidth(lGroup) > lBottom) {
      for (TVelmarStrip& lS : lGroup) aCandidate.Strips.push_back(std::move(lS));
    } else {
      RestackHoledBand(aCandidate, std::move(lGroup), lTop, lBottom, lB);
    }
    lStart = lEnd;
  }
}

bool SortSegmentsByWidthForStair(TKvVelmarCandidate& aCandidate) {
  if (!aCandidate.IsSegmentLayout || aCandidate.Strips.size() < 2) return false;
  std::vector<TVelmarStrip> lSorted = aCandidate.Strips;
  std::stable_sort(lSorted.begin(), lSorted.end(), [](const TVelmarStrip& aL, const TVelmarStrip& aR) {
    if (aL.StripWidth != aR.StripWidth) return aL.StripWidth > aR.StripWidth;
    return Occupied(aL) > Occupied(aR);
  });
  // All neighbours are checked before the candidate changes, as two that can join as a series
  // would no longer count as separate segments.
  for (std::size_t lI = 0; lI + 1 < lSorted.size(); ++lI) {
    if (StripsAreSeriesCompatible(&lSorted[lI], &lSorted[lI + 1])) return false;
  }
  std::int64_t lX = aCandidate.Roll.Edging.Left;
  for (std::size_t lI = 0; lI < lSorted.size(); ++lI) {
    TVelmarStrip& lS = lSorted[lI];
    lS.GroupId = static_cast<int>(lI) + 1;
    lS.X = lX;
    lS.Y = aCandidate.Roll.Edging.Top;
    lX += Occupied(lS);
  }
  aCandidate.Strips = std::move(lSorted);
  return true;
}
