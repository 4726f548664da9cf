/*
 * Tests whether strips on a roll can be parted by straight lines running right across a region,
 * and derives the cuts and plain waste from the same search. Both work on rectangles with
 * half-open edges: a region is split at a free line and each half is treated the same way until it
 * is empty or covered by one rectangle. The test sees strips only and changes nothing. The
 * derivation also sees remnant steps and holes, writes into the candidate as it descends, and then
 * works inside strips with narrower blocks. It needs ReusableWaste, Holes and the old Waste in
 * place before it starts.
 */
#include "Velmar/Stairs/uKvVelmarGuillotine.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "uZrExceptions.h"

namespace {

// Indices are compared with the loop counter, so -1 skips nothing. Strips without area are left
// out, as they could neither block a line nor fill a region.
void CollectStripRects(const TKvVelmarCandidate& aC, std::vector<TVelmarRect>& aList, int aSkipA, int aSkipB) {
  for (int lI = 0; lI < static_cast<int>(aC.Strips.size()); ++lI) {
    if (lI == aSkipA || lI == aSkipB) continue;
    const TVelmarRect lRect = aC.Strips[static_cast<std::size_t>(lI)].Rect();
    if (lRect.RectLength > 0 && lRect.RectWidth > 0) aList.push_back(lRect);
  }
}

// Strict comparisons: a rectangle ending at 100 does not meet a region starting at 100, so after a
// split at 100 it belongs to one side only.
bool Meets(const TVelmarRect& aR, std::int64_t aX1, std::int64_t aY1, std::int64_t aX2, std::int64_t aY2) {
  return aR.X < aX2 && aR.End() > aX1 && aR.Y < aY2 && aR.Bottom() > aY1;
}

bool Covers(const TVelmarRect& aR, std::int64_t aX1, std::int64_t aY1, std::int64_t aX2, std::int64_t aY2) {
  return aR.X <= aX1 && aR.End() >= aX2 && aR.Y <= aY1 && aR.Bottom() >= aY2;
}

// Running along an edge is not crossing. For a rectangle from X 100 to 300, a vertical line at 100
// or 300 is free and one at 101 is blocked, provided its span aLo to aHi overlaps the rectangle in
// Y.
bool LineCrosses(const TVelmarRect& aR, bool aVertical, std::int64_t aCoord, std::int64_t aLo, std::int64_t aHi) {
  if (aVertical) return aR.X < aCoord && aCoord < aR.End() && aR.Y < aHi && aLo < aR.Bottom();
  return aR.Y < aCoord && aCoord < aR.Bottom() && aR.X < aHi && aLo < aR.End();
}

// Only the leading aCount entries block a line; a count below the list size lets it run through
// the rest.
bool CrossesAny(const std::vector<TVelmarRect>& aList, std::size_t aCount, bool aVertical, std::int64_t aCoord,
                std::int64_t aLo, std::int64_t aHi) {
  for (std::size_t lI = 0; lI < aCount && lI < aList.size(); ++lI) {
    if (LineCrosses(aList[lI], aVertical, aCoord, aLo, aHi)) return true;
  }
  return false;
}

struct TRegion {
  std::int64_t X1, Y1, X2, Y2;
};

// The first line of the search order that crosses none of the first aCount rectangles: vertical candidates of
// every rectangle meeting the region first, then horizontal ones.
bool FindCut(const std::vector<TVelmarRect>& aList, std::size_t aCount, const TRegion& aR, bool& aVertical,
             std::int64_t& aAt) {
  for (const bool lVertical : {true, false}) {
    for (const TVelmarRect& lRect : aList) {
      if (!Meets(lRect, aR.X1, aR.Y1, aR.X2, aR.Y2)) continue;
      const std::int64_t lCands[2] = {lVertical ? lRect.X : lRect.Y, lVertical ? lRect.End() : lRect.Bottom()};
      for (const std::int64_t lAt : lCands) {
        // The line must lie strictly inside the region. Both halves are then smaller and not
        // empty, which is what ends the recursion of the callers.
        const bool lInside = lVertical ? aR.X1 < lAt && lAt < aR.X2 : aR.Y1 < lAt && lAt < aR.Y2;
        if (!lInside) continue;
        const bool lCross = lVertical ? CrossesAny(aList, aCount, true, lAt, aR.Y1, aR.Y2)
                                      : CrossesAny(aList, aCount, false, lAt, aR.X1, aR.X2);
        if (!lCross) {
          aVertical = lVertical;
          aAt = lAt;
          return true;
        }
      }
    }
  }
  return false;
}

// Takes the first free line and never tries another. That is enough, because a line that crosses
// no rectangle leaves every rectangle whole on one side and spoils no later separation.
bool IsRegionSeparable(const std::vector<TVelmarRect>& aList, const TRegion& aR) {
  if (aR.X2 <= aR.X1 || aR.Y2 <= aR.Y1) return true;
  bool lAny = false;
  for (const TVelmarRect& lRect : aList) {
    if (!Meets(lRect, aR.X1, aR.Y1, aR.X2, aR.Y2)) continue;
    // One covering rectangle settles the region, which is only right because the caller has
    // already ruled out overlaps; a second strip below it would go unnoticed.
    if (Covers(lRect, aR.X1, aR.Y1, aR.X2, aR.Y2)) return true;
    lAny = true;
  }
  if (!lAny) return true;
  bool lVertical = false;
  std::int64_t lAt = 0;
  // Fails on a pinwheel: on a 3 by 3 roll with strips at (0,0) 2x1, (2,0) 1x2, (1,2) 2x1 and (0,1)
  // 1x2, the lines at 1 and 2 each cross a strip in both directions.
  if (!FindCut(aList, aList.size(), aR, lVertical, lAt)) return false;
  if (lVertical)
    return IsRegionSeparable(aList, {aR.X1, aR.Y1, lAt, aR.Y2}) && IsRegionSeparable(aList, {lAt, aR.Y1, aR.X2, aR.Y2});
  return IsRegionSeparable(aList, {aR.X1, aR.Y1, aR.X2, lAt}) && IsRegionSeparable(aList, {aR.X1, lAt, aR.X2, aR.Y2});
}

bool CheckGuillotineLayout(const TKvVelmarCandidate& aC, const TVelmarStrip* aExtra, int aSkipA, int aSkipB) {
  std::vector<TVelmarRect> lList;
  CollectStripRects(aC, lList, aSkipA, aSkipB);
  if (aExtra != nullptr) {
    const TVelmarRect lRect = aExtra->Rect();
    // An added strip without area is refused, whereas such strips already in the candidate are
    // ignored.
    if (lRect.RectLength < 1 || lRect.RectWidth < 1) return false;
    lList.push_back(lRect);
  }
  for (std::size_t lI = 0; lI < lList.size(); ++lI) {
    const TVelmarRect& lR = lList[lI];
    // Bounds, holes and overlaps are checked before the search, which relies on disjoint
    // rectangles within the roll.
    if (lR.X < 0 || lR.Y < 0 || lR.End() > aC.Roll.RollLength || lR.Bottom() > aC.Roll.RollWidth) return false;
    if (aC.RectOverlapsStockHole(lR)) return false;
    for (std::size_t lJ = lI + 1; lJ < lList.size(); ++lJ) {
      if (RectsOverlap(lR, lList[lJ])) return false;
    }
  }
  return IsRegionSeparable(lList, {0, 0, aC.Roll.RollLength, aC.Roll.RollWidth});
}

}  // namespace

bool IsGuillotineDecomposable(const TKvVelmarCandidate& aCandidate) {
  return CheckGuillotineLayout(aCandidate, nullptr, -1, -1);
}

bool CanAddGuillotineStrip(const TKvVelmarCandidate& aCandidate, const TVelmarStrip* aStrip) {
  return aStrip != nullptr && CheckGuillotineLayout(aCandidate, aStrip, -1, -1);
}

bool CanReplaceGuillotineStrip(const TKvVelmarCandidate& aCandidate, int aIndex, const TVelmarStrip* aReplacement) {
  if (aReplacement == nullptr || aIndex < 0 || aIndex >= static_cast<int>(aCandidate.Strips.size())) return false;
  return CheckGuillotineLayout(aCandidate, aReplacement, aIndex, -1);
}

// With -1 in both places this is the same test as adding a strip; the same index twice replaces
// just that strip.
bool CanReplaceGuillotineStrips(const TKvVelmarCandidate& aCandidate, int aIndexA, int aIndexB,
                                const TVelmarStrip* aReplacement) {
  const int lCount = static_cast<int>(aCandidate.Strips.size());
  auto lInRange = [&](int aIndex) { return aIndex >= -1 && aIndex < lCount; };
  if (aReplacement == nullptr || !lInRange(aIndexA) || !lInRange(aIndexB)) return false;
  return CheckGuillotineLayout(aCandidate, aReplacement, aIndexA, aIndexB);
}

namespace {

class TCutDeriver {
 public:
  explicit TCutDeriver(TKvVelmarCandidate& aC) : theC(aC) {}

  // The first aSolid entries of aList must be the pieces that may not be cut through. Results are
  // appended to the candidate, so several runs add up.
  void Run(std::vector<TVelmarRect> aList, std::size_t aSolid, const TRegion& aRegion) {
    theList = std::move(aList);
    theSolid = aSolid;
    Split(aRegion);
  }

 private:
  void Split(const TRegion& aR) {
    if (aR.X2 <= aR.X1 || aR.Y2 <= aR.Y1) return;
    bool lAny = false;
    for (const TVelmarRect& lRect : theList) {
      if (!Meets(lRect, aR.X1, aR.Y1, aR.X2, aR.Y2)) continue;
      // A covered region stays whole and yields neither a cut nor waste, whether a strip, a
      // remnant step or a hole covers it.
      if (Covers(lRect, aR.X1, aR.Y1, aR.X2, aR.Y2)) return;
      lAny = true;
    }
    if (!lAny) {
      theC.Waste.push_back({aR.X1, aR.Y1, aR.X2 - aR.X1, aR.Y2 - aR.Y1});
      return;
    }
    bool lVertical = false;
    std::int64_t lAt = 0;
    // A line that spares everything is preferred. Failing that, remnants and holes may be crossed,
    // but the leading solid entries never are.
    if (!FindCut(theList, theList.size(), aR, lVertical, lAt) && !FindCut(theList, theSolid, aR, lVertical, lAt)) {
      Refuse(aR);
      return;
    }
    if (lVertical) {
      theC.Cuts.push_back({vcdVertical, lAt, aR.Y1, lAt, aR.Y2});
      Split({aR.X1, aR.Y1, lAt, aR.Y2});
      Split({lAt, aR.Y1, aR.X2, aR.Y2});
    } else {
      theC.Cuts.push_back({vcdHorizontal, aR.X1, lAt, aR.X2, lAt});
      Split({aR.X1, aR.Y1, aR.X2, lAt});
      Split({aR.X1, lAt, aR.X2, aR.Y2});
    }
  }

  void Refuse(const TRegion& aR) {
    std::int64_t lCount = 0;
    for (std::size_t lI = 0; lI < theSolid && lI < theList.size(); ++lI) {
      if (Meets(theList[lI], aR.X1, aR.Y1, aR.X2, aR.Y2)) ++lCount;
    }
    if (lCount > 0) {
      throw Exception(fmt::format("DeriveGuillotineCuts: non-guillotine solid segment x[{},{}] y[{},{}] solidCells={}",
                                  aR.X1, aR.X2, aR.Y1, aR.Y2, lCount));
    }
    theC.Waste.push_back({aR.X1, aR.Y1, aR.X2 - aR.X1, aR.Y2 - aR.Y1});
  }

  TKvVelmarCandidate& theC;
  std::vector<TVelmarRect> theList;
  std::size_t theSolid = 0;
};

// Within the allowance containment test of the cut derivation.
bool InSpliceAllowanceZone(const TKvVelmarCandidate& aC, const TVelmarRect& aRect) {
  for (const TVelmarStrip& lS : aC.Strips) {
    if (lS.RightSpliceAllowance > 0 && aRect.X == lS.X + lS.StripLength &&
        aRect.RectLength == lS.RightSpliceAllowance && aRect.Y >= lS.Y && aRect.Bottom() <= lS.Bottom()) {
      return true;
    }
  }
  return false;
}

// Joins neighbouring blocks of equal width, so no cut is derived between them. Blocks must be in
// OffsetX order. Offsets 0, 500 and 1000, lengths 500 and widths 800, 800 and 600 with an
// allowance of 20 give 1000x800 and 520x600.
std::vector<TVelmarRect> BlockGroupRects(const TVelmarStrip& aS) {
  std::vector<TVelmarRect> lRects;
  for (std::size_t lI = 0; lI < aS.Blocks.size();) {
    std::size_t lJ = lI;
    while (lJ + 1 < aS.Blocks.size() && aS.Blocks[lJ + 1].BlockWidth == aS.Blocks[lI].BlockWidth) ++lJ;
    const TVelmarBlock& lFirst = aS.Blocks[lI];
    const TVelmarBlock& lLast = aS.Blocks[lJ];
    std::int64_t lLength = lLast.OffsetX + lLast.BlockLength - lFirst.OffsetX;
    // The last group takes in the allowance, so no line parts it from the last block.
    if (lJ + 1 == aS.Blocks.size() && aS.RightSpliceAllowance > 0) lLength += aS.RightSpliceAllowance;
    if (lLength > 0 && lFirst.BlockWidth > 0)
      lRects.push_back({aS.X + lFirst.OffsetX, aS.Y, lLength, lFirst.BlockWidth});
    lI = lJ + 1;
  }
  return lRects;
}

}  // namespace

void DeriveGuillotineCuts(TKvVelmarCandidate& aCandidate) {
  std::vector<TVelmarRect> lList;
  CollectStripRects(aCandidate, lList, -1, -1);
  // Counted before remnant steps and holes are appended, since the deriver protects strips by
  // their place at the front.
  const std::size_t lSolid = lList.size();
  for (const TVelmarStairWaste& lStair : aCandidate.ReusableWaste) {
    for (const TVelmarRect& lStep : lStair.Steps) {
      if (lStep.RectLength > 0 && lStep.RectWidth > 0) lList.push_back(lStep);
    }
  }
  lList.insert(lList.end(), aCandidate.Roll.Holes.begin(), aCandidate.Roll.Holes.end());
  // Allowance waste is picked out before Waste is replaced; the splitting would not bring it back
  // where a rectangle covers it.
  std::vector<TVelmarRect> lKept;
  for (const TVelmarRect& lRect : aCandidate.Waste) {
    if (InSpliceAllowanceZone(aCandidate, lRect)) lKept.push_back(lRect);
  }
  aCandidate.Cuts.clear();
  aCandidate.Waste = std::move(lKept);
  aCandidate.AbsorbedWaste.clear();
  TCutDeriver lDeriver(aCandidate);
  lDeriver.Run(std::move(lList), lSolid, {0, 0, aCandidate.Roll.RollLength, aCandidate.Roll.RollWidth});
  for (const TVelmarStrip& lStrip : aCandidate.Strips) {
    const bool lNarrower = std::any_of(lStrip.Blocks.begin(), lStrip.Blocks.end(),
                                       [&](const TVelmarBlock& aB) { return aB.BlockWidth < lStrip.StripWidth; });
    if (!lNarrower) continue;
    std::vector<TVelmarRect> lGroups = BlockGroupRects(lStrip);
    const std::size_t lCount = lGroups.size();
    // All groups are solid here. For the groups 1000x800 and 520x600 in a strip 1520 long and 800
    // wide, this adds a vertical cut at 1000, a horizontal one at 600 and waste of 520x200,
    // relative to the strip's corner.
    lDeriver.Run(std::move(lGroups), lCount, {lStrip.X, lStrip.Y, lStrip.End(), lStrip.Bottom()});
  }
  // Runs last so that it also takes in the cuts made inside strips.
  aCandidate.SplitCandidateCutsAroundHoles();
}
