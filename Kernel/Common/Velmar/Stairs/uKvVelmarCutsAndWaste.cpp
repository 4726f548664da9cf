/*
 * Derives from the placed strips of a candidate where the roll is cut and what becomes of the
 * rest: plain waste, remnants made of steps, or edge bands absorbed by a neighbour.
 * ComputeCutsAndWaste empties the four lists and picks a path by layout kind and holes; the
 * hole-free strip path hands its working values from stage to stage in one TStripPath. X runs
 * along the roll's length and Y across its width, growing from the top edging to the bottom
 * edging. Right-aligned stairs keep their lowest, longest step first. Clean-up can remove cut
 * spans, so missing separations are put back and open cut ends closed at the very end.
 */
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>

#include "Velmar/Model/uKvVelmarErrors.h"
#include "Velmar/Stairs/uKvVelmarGuillotine.h"
#include "Velmar/Stairs/uKvVelmarRemnantMerge.h"
#include "Velmar/Stairs/uKvVelmarRemnantValue.h"
#include "Velmar/Stairs/uKvVelmarStairRules.h"

namespace {

// The ends are stored in the order given, and DropCrossedRemnants reads Y1 as the smaller one, so
// pass the smaller Y first.
void AddV(TKvVelmarCandidate& aC, std::int64_t aX, std::int64_t aY1, std::int64_t aY2) {
  aC.Cuts.push_back({vcdVertical, aX, aY1, aX, aY2});
}

void AddH(TKvVelmarCandidate& aC, std::int64_t aY, std::int64_t aX1, std::int64_t aX2) {
  aC.Cuts.push_back({vcdHorizontal, aX1, aY, aX2, aY});
}

// A rectangle with both sides positive becomes a one-step remnant when accepted, else plain waste.
void Offer(TKvVelmarCandidate& aC, const TVelmarRect& aRect) {
  // Callers may pass plain differences such as UsableRight - MaxX without checking them; a zero or
  // negative side simply yields nothing.
  if (aRect.RectLength <= 0 || aRect.RectWidth <= 0) return;
  if (!aC.TryEmitReusableRect(aRect)) aC.Waste.push_back(aRect);
}

// The step rule of the right-remnant chain: the minimum sides as given, the maximum sides sorted.
bool QualifiesAsStep(const TVelmarReusableConfig& aR, const TVelmarRect& aRect) {
  // The minimums are tied to directions: with minimums 1000 and 300 a piece 400 long and 1200 wide
  // fails here, although its longer side is 1200. A limit of 0 is switched off.
  if (aR.MinLongerLength > 0 && aRect.RectLength < aR.MinLongerLength) return false;
  if (aR.MinShorterLength > 0 && aRect.RectWidth < aR.MinShorterLength) return false;
  const std::int64_t lLonger = std::max(aRect.RectLength, aRect.RectWidth);
  const std::int64_t lShorter = std::min(aRect.RectLength, aRect.RectWidth);
  if (aR.MaxLongerLength > 0 && lLonger > aR.MaxLongerLength) return false;
  return !(aR.MaxShorterLength > 0 && lShorter > aR.MaxShorterLength);
}

bool FitsReusable(const TKvVelmarCandidate& aC, const TVelmarRect& aRect) {
  // Judged by size alone; position, strips and cuts play no part.
  return IsUsableReusableRect(aC.Material.Reusable, aRect.RectLength, aRect.RectWidth);
}

void EraseFirstFromEnd(std::vector<TVelmarRect>& aList, const TVelmarRect& aRect) {
  // At most one match goes, and a rectangle that is not in the list is no error.
  for (std::size_t lI = aList.size(); lI-- > 0;) {
    if (aList[lI] == aRect) {
      aList.erase(aList.begin() + static_cast<std::ptrdiff_t>(lI));
      return;
    }
  }
}

// The working values of one run of the strip path.
struct TStripPath {
  // Furthest strip end, or the left edging when there is no strip.
  std::int64_t MaxX = 0;
  std::int64_t MaxY = 0;
  // Right limit of the area that can be used; with vecOptimal it is moved out to the roll's end
  // once the edging is done.
  std::int64_t UsableRight = 0;
  std::int64_t UsableBottom = 0;
  // Bottom of the strip handled last; after StripPass it is the top of the free area under the
  // stack.
  std::int64_t CurY = 0;
  // Where the remnant under the stack ends on the right: MaxX, or the end of the last strip when
  // LoneShort is set.
  std::int64_t RemnantRightX = 0;
  // Top of the free column beyond MaxX: 0 with vecOptimal, where no right edging is cut, else the
  // top edging.
  std::int64_t StackTop = 0;
  std::int64_t OriginX = 0;
  // Just the last strip ends before MaxX and there is room under it; its end cut then runs on to
  // the usable bottom.
  bool LoneShort = false;
  // The free parts beside the short strips, in strip order, so the stair chain can be built from
  // top to bottom.
  std::vector<TVelmarRect> RightRemnants;
  // While true, the last entry of ReusableWaste is the stair that the next lower remnant may join;
  // EndRegionExtend still reads it after the loop.
  bool ChainOpen = false;
  std::int64_t ChainLength = -1;
};

// The bands must not overlap, so the cutting order decides who owns the corners. On a 10000 by
// 2000 roll with 50 on each side, vertical first gives the left band 0 to 2000 in Y and the top
// band 50 to 9950 in X; horizontal first without two full cuts gives the top band 0 to 10000 and
// the left band 50 to 1950.
void EdgingWaste(TKvVelmarCandidate& aC, const TStripPath& aP) {
  const TVelmarEdging& lE = aC.Roll.Edging;
  const TVelmarEdgingCuts lEc = aC.Device.EdgingCuts;
  const bool lTwo = aC.Device.OriginEdgingCuts == voeTwoFullCuts;
  auto lAdd = [&](const TVelmarRect& aR) {
    // Empty bands do occur: with vecOptimal, two full cuts and no strips, MaxX equals the left
    // edging and the top band has length 0.
    if (aR.RectLength > 0 && aR.RectWidth > 0) aC.Waste.push_back(aR);
  };
  // With two full cuts the corner is a piece of its own, and both bands start beyond it.
  if (lTwo && lE.Left > 0 && lE.Top > 0) lAdd({0, 0, lE.Left, lE.Top});
  if (lE.Top > 0) {
    const std::int64_t lX = lTwo || lEc == vecVerticalFirst ? lE.Left : 0;
    const std::int64_t lTo =
        lEc == vecOptimal ? aP.MaxX : (lEc == vecHorizontalFirst ? aC.Roll.RollLength : aP.UsableRight);
    lAdd({lX, 0, lTo - lX, lE.Top});
  }
  if (lE.Left > 0) {
    const std::int64_t lY = !lTwo && lEc == vecVerticalFirst ? 0 : lE.Top;
    std::int64_t lTo = aP.MaxY;
    if (lEc == vecVerticalFirst || (lEc == vecHorizontalFirst && lTwo)) lTo = aC.Roll.RollWidth;
    if (lEc == vecHorizontalFirst && !lTwo) lTo = aP.UsableBottom;
    lAdd({0, lY, lE.Left, lTo - lY});
  }
  // With vecOptimal neither the right nor the bottom edging is taken off; that space goes to the
  // end region instead.
  if (lE.Right > 0 && lEc != vecOptimal) {
    if (lEc == vecHorizontalFirst) {
      lAdd({aP.UsableRight, lE.Top, lE.Right, aP.UsableBottom - lE.Top});
    } else {
      lAdd({aP.UsableRight, 0, lE.Right, aC.Roll.RollWidth});
    }
  }
  if (lE.Bottom > 0 && lEc != vecOptimal) {
    if (lEc == vecHorizontalFirst) {
      const std::int64_t lX = lTwo ? lE.Left : 0;
      lAdd({lX, aP.UsableBottom, aC.Roll.RollLength - lX, lE.Bottom});
    } else {
      lAdd({lE.Left, aP.UsableBottom, aP.UsableRight - lE.Left, lE.Bottom});
    }
  }
}

// Mirrors the case split of EdgingWaste: a change to the extent of a band there needs the same
// change to its cut here, or band and cut no longer meet.
void EdgingCuts(TKvVelmarCandidate& aC, const TStripPath& aP) {
  const TVelmarEdging& lE = aC.Roll.Edging;
  const TVelmarEdgingCuts lEc = aC.Device.EdgingCuts;
  const bool lTwo = aC.Device.OriginEdgingCuts == voeTwoFullCuts;
  const std::int64_t lW = aC.Roll.RollWidth;
  const std::int64_t lL = aC.Roll.RollLength;
  if (lE.Left > 0) {
    std::int64_t lY1 = 0;
    std::int64_t lY2 = lW;
    // The horizontal cuts have already taken the top and bottom bands off, so the left cut runs
    // just between them.
    if (lEc == vecHorizontalFirst && !lTwo) {
      lY1 = lE.Top;
      lY2 = aP.UsableBottom;
    } else if (lEc == vecOptimal) {
      lY1 = lTwo ? 0 : lE.Top;
      lY2 = aP.MaxY;
    }
    if (lY2 > lY1) AddV(aC, lE.Left, lY1, lY2);
  }
  if (lE.Right > 0 && lEc != vecOptimal) {
    if (lEc == vecVerticalFirst) {
      AddV(aC, aP.UsableRight, 0, lW);
    } else {
      AddV(aC, aP.UsableRight, lE.Top, aP.UsableBottom);
    }
  }
  if (lE.Top > 0) {
    std::int64_t lX1 = lTwo ? lE.Left : 0;
    std::int64_t lX2 = lEc == vecHorizontalFirst ? lL : aP.MaxX;
    if (lEc == vecVerticalFirst) {
      lX1 = lE.Left;
      lX2 = aP.UsableRight;
    }
    if (lX2 > lX1) AddH(aC, lE.Top, lX1, lX2);
  }
  if (lE.Bottom > 0 && lEc != vecOptimal) {
    if (lEc == vecHorizontalFirst) {
      AddH(aC, aP.UsableBottom, lTwo ? lE.Left : 0, lL);
    } else {
      AddH(aC, aP.UsableBottom, lE.Left, aP.UsableRight);
    }
  }
}

void StripPass(TKvVelmarCandidate& aC, TStripPath& aP) {
  const std::int64_t lLeft = aC.Roll.Edging.Left;
  // The walk finds gaps by comparing a strip's Y with the bottom of the one before, so it relies
  // on strips stored from top to bottom.
  aP.CurY = aC.Roll.Edging.Top;
  for (std::size_t lI = 0; lI < aC.Strips.size(); ++lI) {
    const TVelmarStrip& lS = aC.Strips[lI];
    const bool lLone = aP.LoneShort && lI + 1 == aC.Strips.size();
    if (lS.Y > aP.CurY) {
      // A gap above a strip is offered over the whole stack length up to MaxX; the cut at the
      // strip's top closes it from below.
      Offer(aC, {lLeft, aP.CurY, aP.MaxX - lLeft, lS.Y - aP.CurY});
      if (aP.MaxX > lLeft) AddH(aC, lS.Y, lLeft, aP.MaxX);
    }
    if (lLone) {
      // The end cut of the lone short strip goes down to the usable bottom, so its bottom cut
      // stops there and the area to the right stays in one piece.
      if (lS.End() > lLeft) AddH(aC, lS.Bottom(), lLeft, lS.End());
    } else if (lS.Bottom() < aP.UsableBottom && aP.MaxX > lLeft) {
      AddH(aC, lS.Bottom(), lLeft, aP.MaxX);
    }
    for (std::size_t lB = 0; lB + 1 < lS.Blocks.size(); ++lB) {
      const std::int64_t lEnd = lS.Blocks[lB].OffsetX + lS.Blocks[lB].BlockLength;
      // Gaps between blocks go straight to plain waste and are not tried as remnants. Blocks at
      // offset 0 with length 500 and at offset 520 leave a gap of 20, starting at the strip's X +
      // 500.
      if (lS.Blocks[lB + 1].OffsetX > lEnd) {
        aC.Waste.push_back({lS.X + lEnd, lS.Y, lS.Blocks[lB + 1].OffsetX - lEnd, lS.StripWidth});
      }
    }
    if (lS.RightSpliceAllowance > 0) {
      aC.Waste.push_back({lS.X + lS.StripLength, lS.Y, lS.RightSpliceAllowance, lS.StripWidth});
    }
    if (lS.End() < aP.MaxX) {
      AddV(aC, lS.End(), lS.Y, lLone ? aP.UsableBottom : lS.Bottom());
      const TVelmarRect lR{lS.End(), lS.Y, aP.MaxX - lS.End(), lLone ? aP.UsableBottom - lS.Y : lS.StripWidth};
      // Entered as waste and noted in RightRemnants as well; RightRemnantStairs takes the entry
      // out of Waste if it becomes a step.
      aC.Waste.push_back(lR);
      aP.RightRemnants.push_back(lR);
    }
    aP.CurY = lS.Bottom();
  }
  aP.StackTop = aC.Device.EdgingCuts == vecOptimal ? 0 : aC.Roll.Edging.Top;
}

// Builds stairs from the remnants beside the short strips, from top to bottom. Lengths 300, 500
// and 400 in touching strips give a stair of 300 and 500; the 400 is not longer than 500, so it
// has to start a stair of its own.
void RightRemnantStairs(TKvVelmarCandidate& aC, TStripPath& aP) {
  const TVelmarReusableConfig& lR = aC.Material.Reusable;
  if (!lR.Enabled || aP.RightRemnants.empty()) return;
  std::int64_t lExpectedY = -1;
  auto lReset = [&] {
    aP.ChainOpen = false;
    aP.ChainLength = -1;
    lExpectedY = -1;
  };
  for (const TVelmarRect& lRem : aP.RightRemnants) {
    // The remnant does not start where the last accepted one ended, for instance because a
    // full-length strip lies between, so the chain is broken.
    if (lExpectedY >= 0 && lRem.Y != lExpectedY) lReset();
    if (!QualifiesAsStep(lR, lRem)) {
      lReset();
      continue;
    }
    bool lAccepted = false;
    // Equal lengths do not continue a stair; the lower step has to be strictly longer.
    if (aP.ChainOpen && lRem.RectLength > aP.ChainLength && lR.AllowStairs) {
      // Tried on a copy so that a rejected stair leaves the stored one as it was. The back entry
      // is the chain's own, since nothing else appends to the list during this loop.
      TVelmarStairWaste lCopy = aC.ReusableWaste.back();
      // The new step lies lowest, so it goes to the front.
      lCopy.Steps.insert(lCopy.Steps.begin(), lRem);
      if (IsValidReusableStair(aC, lCopy, TVelmarStairSite::RightRemnantChain)) {
        aC.ReusableWaste.back() = std::move(lCopy);
        RemoveStairInnerCuts(aC, aC.ReusableWaste.back());
        lAccepted = true;
      }
    }
    // A remnant that could not join may still stand alone, and then opens a new chain.
    if (!lAccepted) {
      TVelmarStairWaste lOne;
      lOne.Steps.push_back(lRem);
      if (IsValidReusableStair(aC, lOne, TVelmarStairSite::RightRemnantChain)) {
        aC.ReusableWaste.push_back(std::move(lOne));
        lAccepted = true;
      }
    }
    if (lAccepted) {
      aP.ChainOpen = true;
      aP.ChainLength = lRem.RectLength;
      lExpectedY = lRem.Bottom();
    } else {
      lReset();
    }
  }
  // StripPass also left the steps in Waste; without this their area would be listed twice.
  for (std::size_t lS = aC.ReusableWaste.size(); lS-- > 0;) {
    for (const TVelmarRect& lStep : aC.ReusableWaste[lS].Steps) EraseFirstFromEnd(aC.Waste, lStep);
  }
}

// Tries to make the area under the stack the lowest step of the open chain. A true return means
// the whole end region is dealt with; on false nothing has been changed.
bool EndRegionExtend(TKvVelmarCandidate& aC, const TStripPath& aP, bool aStrips) {
  const TVelmarReusableConfig& lR = aC.Material.Reusable;
  const TVelmarRect lBottom{aP.OriginX, aP.CurY, aP.RemnantRightX - aP.OriginX, aP.UsableBottom - aP.CurY};
  if (lBottom.RectLength <= 0 || !lR.Enabled || !lR.AllowStairs || aC.ReusableWaste.empty() || !aP.ChainOpen) {
    return false;
  }
  // The new step must be longer than the one above and share its right edge at MaxX, which rules
  // out the lone short strip, whose bottom remnant ends earlier.
  if (lBottom.RectLength <= aP.ChainLength || aP.RemnantRightX != aP.MaxX || !QualifiesAsStep(lR, lBottom))
    return false;
  TVelmarStairWaste lCopy = aC.ReusableWaste.back();
  lCopy.Steps.insert(lCopy.Steps.begin(), lBottom);
  if (!IsValidReusableStair(aC, lCopy, TVelmarStairSite::EndRegionExtend)) return false;
  aC.ReusableWaste.back() = std::move(lCopy);
  RemoveStairInnerCuts(aC, aC.ReusableWaste.back());
  // The stair ends at MaxX, so the column beyond it is cut off over its full height and offered
  // separately.
  if (aStrips && aP.MaxX < aP.UsableRight) {
    AddV(aC, aP.MaxX, aP.StackTop, aP.UsableBottom);
    Offer(aC, {aP.MaxX, aP.StackTop, aP.UsableRight - aP.MaxX, aP.UsableBottom - aP.StackTop});
  }
  return true;
}

// Joins the column right of the stack and the band under it into one L. With StackTop 0, MaxX
// 9000, CurY 1500 and a usable area of 10000 by 2000 starting at 0, the column is 1000 by 1500 and
// the band 10000 by 500.
bool EndRegionL(TKvVelmarCandidate& aC, const TStripPath& aP, bool aStrips) {
  const TVelmarReusableConfig& lR = aC.Material.Reusable;
  const bool lHasRight = aStrips && aP.MaxX < aP.UsableRight && aP.CurY > aP.StackTop;
  const bool lHasBottom = aP.CurY < aP.UsableBottom && aP.RemnantRightX == aP.MaxX;
  if (!lHasRight || !lHasBottom || !lR.Enabled || !lR.AllowStairs) return false;
  const TVelmarRect lRight{aP.MaxX, aP.StackTop, aP.UsableRight - aP.MaxX, aP.CurY - aP.StackTop};
  const TVelmarRect lBottom{aP.OriginX, aP.CurY, aP.UsableRight - aP.OriginX, aP.UsableBottom - aP.CurY};
  if (lRight.RectLength <= 0 || lBottom.RectLength <= 0 || lRight.RectLength >= lBottom.RectLength) return false;
  if (!QualifiesAsStep(lR, lRight) || !QualifiesAsStep(lR, lBottom)) return false;
  TVelmarStairWaste lStair;
  lStair.Steps = {lBottom, lRight};
  if (!IsValidReusableStair(aC, lStair, TVelmarStairSite::EndRegionL)) return false;
  // The cut stops at CurY: going on to the usable bottom it would sever the band from the column.
  AddV(aC, aP.MaxX, aP.StackTop, aP.CurY);
  RemoveStairInnerCuts(aC, lStair);
  aC.ReusableWaste.push_back(std::move(lStair));
  return true;
}

// Goes from the best use to the plainest: extend the chain, form the L, keep column and bottom as
// two remnants, keep one bottom band over the full usable length, and last offer both parts as
// they are. The first that applies ends the choice.
void EndRegion(TKvVelmarCandidate& aC, const TStripPath& aP) {
  const bool lStrips = !aC.Strips.empty();
  if (EndRegionExtend(aC, aP, lStrips) || EndRegionL(aC, aP, lStrips)) return;
  const bool lReuse = aC.Material.Reusable.Enabled;
  const TVelmarRect lFullRight{aP.MaxX, aP.StackTop, aP.UsableRight - aP.MaxX, aP.UsableBottom - aP.StackTop};
  const TVelmarRect lBottom{aP.OriginX, aP.CurY, aP.RemnantRightX - aP.OriginX, aP.UsableBottom - aP.CurY};
  const TVelmarRect lFullBottom{aP.OriginX, aP.CurY, aP.UsableRight - aP.OriginX, aP.UsableBottom - aP.CurY};
  const bool lOpen = lReuse && aP.CurY < aP.UsableBottom && aP.MaxX < aP.UsableRight;
  // Both parts are large enough by themselves, so one cut at MaxX over the full height gives two
  // remnants.
  if (lOpen && lStrips && FitsReusable(aC, lFullRight) && FitsReusable(aC, lBottom)) {
    AddV(aC, aP.MaxX, aP.StackTop, aP.UsableBottom);
    Offer(aC, lBottom);
    Offer(aC, lFullRight);
    return;
  }
  // Here the corner under the column goes to the bottom band, which makes the band long enough to
  // keep; the column then ends at CurY.
  if (lOpen && aP.RemnantRightX == aP.MaxX && FitsReusable(aC, lFullBottom)) {
    if (lStrips) {
      AddV(aC, aP.MaxX, aP.StackTop, aP.CurY);
      AddH(aC, aP.CurY, aP.MaxX, aP.UsableRight);
    }
    Offer(aC, lFullBottom);
    Offer(aC, {aP.MaxX, aP.StackTop, aP.UsableRight - aP.MaxX, aP.CurY - aP.StackTop});
    return;
  }
  if (lStrips && aP.MaxX < aP.UsableRight) AddV(aC, aP.MaxX, aP.StackTop, aP.UsableBottom);
  if (aP.CurY < aP.UsableBottom) Offer(aC, lBottom);
  if (lStrips) Offer(aC, lFullRight);
}

// B's remnant among the stair steps (last stair, last step first); false when it is not there.
bool FindStep(const TKvVelmarCandidate& aC, const TVelmarRect& aRect, std::size_t& aStair, std::size_t& aStep) {
  // Matches by exact equality; aStair and aStep are written just when the step is found.
  for (std::size_t lS = aC.ReusableWaste.size(); lS-- > 0;) {
    const auto& lSteps = aC.ReusableWaste[lS].Steps;
    for (std::size_t lK = lSteps.size(); lK-- > 0;) {
      if (lSteps[lK] == aRect) {
        aStair = lS;
        aStep = lK;
        return true;
      }
    }
  }
  return false;
}

// Strip A lies directly above the shorter strip B, and A's remnant is too small to keep. With MaxX
// 5000, A ending at 4000 and 100 wide, B ending at 3000 and 200 wide, the remnants 1000 by 100 and
// 2000 by 200 become a joined piece of 1000 by 300 and a rest of 1000 by 200. Each return before
// the first erase leaves the candidate untouched.
void JoinUndersizedPair(TKvVelmarCandidate& aC, const TStripPath& aP, const TVelmarStrip& aA, const TVelmarStrip& aB) {
  const TVelmarRect lARem{aA.End(), aA.Y, aP.MaxX - aA.End(), aA.StripWidth};
  if (FitsReusable(aC, lARem)) return;
  const TVelmarRect lJ{aA.End(), aA.Y, aP.MaxX - aA.End(), aA.StripWidth + aB.StripWidth};
  if (!FitsReusable(aC, lJ)) return;
  const TVelmarRect lBRem{aB.End(), aB.Y, aP.MaxX - aB.End(), aB.StripWidth};
  const auto lAIt = std::find(aC.Waste.begin(), aC.Waste.end(), lARem);
  // When A's remnant is no longer plain waste, an earlier stage has used it, and the pair is left
  // alone.
  if (lAIt == aC.Waste.end()) return;
  std::size_t lStair = 0;
  std::size_t lStep = 0;
  const bool lInStair = FindStep(aC, lBRem, lStair, lStep);
  if (!lInStair && std::find(aC.Waste.begin(), aC.Waste.end(), lBRem) == aC.Waste.end()) return;
  if (lInStair) {
    // B's remnant may be a step of a stair. Its removal is tried on a copy first, because the
    // steps that stay must still form an allowed stair.
    TVelmarStairWaste lCopy = aC.ReusableWaste[lStair];
    lCopy.Steps.erase(lCopy.Steps.begin() + static_cast<std::ptrdiff_t>(lStep));
    const bool lShapeOk = lCopy.Steps.empty() || CheckReusableStair(aC, lCopy, true);
    if (!lShapeOk || !StairCogWithinOffset(&lCopy, aC.Material.Reusable.MaxCogOffset)) return;
  }
  aC.Waste.erase(std::find(aC.Waste.begin(), aC.Waste.end(), lARem));
  if (lInStair) {
    auto& lSteps = aC.ReusableWaste[lStair].Steps;
    lSteps.erase(lSteps.begin() + static_cast<std::ptrdiff_t>(lStep));
    // A stair that has lost its last step is removed, so no remnant without steps remains.
    if (lSteps.empty()) aC.ReusableWaste.erase(aC.ReusableWaste.begin() + static_cast<std::ptrdiff_t>(lStair));
  } else {
    aC.Waste.erase(std::find(aC.Waste.begin(), aC.Waste.end(), lBRem));
  }
  // The part of B's remnant left of A's end, which the joined piece does not cover.
  Offer(aC, {aB.End(), aB.Y, aA.End() - aB.End(), aB.StripWidth});
  bool lJoined = false;
  if (aC.Material.Reusable.AllowStairs && !aC.ReusableWaste.empty()) {
    TVelmarStairWaste& lLast = aC.ReusableWaste.back();
    // Steps are stored from the bottom up, so the joined piece can be added at the back when it
    // sits right on top of the last stair's highest step and is shorter than it.
    if (!lLast.Steps.empty() && lLast.Steps[0].End() == aP.MaxX && lLast.Steps.back().RectLength > lJ.RectLength &&
        lLast.Steps.back().Y == lJ.Bottom()) {
      TVelmarStairWaste lCopy = lLast;
      lCopy.Steps.push_back(lJ);
      if (IsValidReusableStair(aC, lCopy, TVelmarStairSite::UndersizedJoin)) {
        lLast = std::move(lCopy);
        RemoveStairInnerCuts(aC, lLast);
        lJoined = true;
      }
    }
  }
  if (!lJoined) Offer(aC, lJ);
  // The cut under A ran on to MaxX and would now split the joined piece, so it is shortened to A's
  // end.
  for (TVelmarCut& lCut : aC.Cuts) {
    if (lCut.Direction == vcdHorizontal && lCut.Y1 == aA.Bottom() && lCut.X2 == aP.MaxX) {
      lCut.X2 = aA.End();
      break;
    }
  }
  // The cut at A's end stopped at A's bottom; carried on to B's bottom it parts the joined piece
  // from the rest beside B.
  for (TVelmarCut& lCut : aC.Cuts) {
    if (lCut.Direction == vcdVertical && lCut.X1 == aA.End() && lCut.Y2 == aA.Bottom()) {
      lCut.Y2 = aB.Bottom();
      break;
    }
  }
}

void JoinUndersizedRemnants(TKvVelmarCandidate& aC, const TStripPath& aP) {
  if (aC.IsSegmentLayout || !aC.Material.Reusable.Enabled || aC.Strips.size() < 2) return;
  for (std::size_t lI = 0; lI + 1 < aC.Strips.size(); ++lI) {
    const TVelmarStrip& lA = aC.Strips[lI];
    const TVelmarStrip& lB = aC.Strips[lI + 1];
    // Just pairs where the strips touch and both end short of MaxX, the lower one first to end,
    // have the shape the join expects.
    if (lA.End() < aP.MaxX && lB.End() < lA.End() && lB.Y == lA.Bottom()) JoinUndersizedPair(aC, aP, lA, lB);
  }
}

// Joins the right-aligned stairs ending at MaxX into a single one, all or none: one gap or one
// step that does not grow leaves them as they are.
void StackStairs(TKvVelmarCandidate& aC, const TStripPath& aP) {
  const TVelmarReusableConfig& lR = aC.Material.Reusable;
  if (aC.IsSegmentLayout || !lR.Enabled || !lR.AllowStairs || aC.ReusableWaste.size() < 2) return;
  std::vector<std::size_t> lPicked;
  std::vector<TVelmarRect> lSteps;
  for (std::size_t lI = 0; lI < aC.ReusableWaste.size(); ++lI) {
    const TVelmarStairWaste& lStair = aC.ReusableWaste[lI];
    if (lStair.Orientation != soRightAligned || lStair.Steps.empty() || lStair.Steps[0].End() != aP.MaxX) continue;
    lPicked.push_back(lI);
    lSteps.insert(lSteps.end(), lStair.Steps.begin(), lStair.Steps.end());
  }
  if (lPicked.size() < 2) return;
  std::stable_sort(lSteps.begin(), lSteps.end(),
                   [](const TVelmarRect& aL, const TVelmarRect& aR) { return aL.Y < aR.Y; });
  for (std::size_t lK = 1; lK < lSteps.size(); ++lK) {
    // Read from the top down, each step must be longer than the one above and start exactly at its
    // bottom.
    if (lSteps[lK].RectLength <= lSteps[lK - 1].RectLength || lSteps[lK].Y != lSteps[lK - 1].Bottom()) return;
  }
  TVelmarStairWaste lNew;
  // The steps were sorted from top to bottom; reversing them restores the stored order, lowest
  // first.
  lNew.Steps.assign(lSteps.rbegin(), lSteps.rend());
  if (!IsValidReusableStair(aC, lNew, TVelmarStairSite::StackedStairs)) return;
  // Erasing from the highest index down keeps the smaller picked indices valid.
  for (std::size_t lK = lPicked.size(); lK-- > 0;) {
    aC.ReusableWaste.erase(aC.ReusableWaste.begin() + static_cast<std::ptrdiff_t>(lPicked[lK]));
  }
  RemoveStairInnerCuts(aC, lNew);
  aC.ReusableWaste.push_back(std::move(lNew));
}

// Cuts off the part by which a lower step sticks out to the left when that part is too small to
// keep. A step at X 3000, Y 500, 2000 by 100 under one at X 4000, Y 300, 1000 by 200 becomes one
// step at X 4000, Y 300, 1000 by 300, and 1000 by 100 goes to waste.
bool MergeOneProtrudingStep(TKvVelmarCandidate& aC, std::size_t aStair) {
  const TVelmarStairWaste& lStair = aC.ReusableWaste[aStair];
  for (std::size_t lK = 0; lK + 1 < lStair.Steps.size(); ++lK) {
    // Taken as copies, because the stair they come from is replaced below while they are still
    // needed.
    const TVelmarRect lS = lStair.Steps[lK];
    const TVelmarRect lU = lStair.Steps[lK + 1];
    if (lU.RectLength >= lS.RectLength) continue;
    const TVelmarRect lPart{lS.X, lS.Y, lU.X - lS.X, lS.RectWidth};
    if (FitsReusable(aC, lPart)) continue;
    TVelmarStairWaste lCopy = lStair;
    lCopy.Steps[lK] = {lU.X, std::min(lS.Y, lU.Y), lU.RectLength, lS.RectWidth + lU.RectWidth};
    lCopy.Steps.erase(lCopy.Steps.begin() + static_cast<std::ptrdiff_t>(lK) + 1);
    if (!IsValidReusableStair(aC, lCopy, TVelmarStairSite::ProtrudingStep)) continue;
    aC.ReusableWaste[aStair] = std::move(lCopy);
    // The two steps are one rectangle now, so a cut along their former joint must go.
    aC.RemoveHorizontalCutSpan(lS.Y, lU.X, lU.End());
    // The protruding part leaves the remnant: a cut along the new step's left edge keeps the two apart.
    AddV(aC, lU.X, lS.Y, lS.Bottom());
    aC.Waste.push_back(lPart);
    return true;
  }
  return false;
}

void MergeProtrudingSteps(TKvVelmarCandidate& aC) {
  if (!aC.Material.Reusable.Enabled) return;
  for (std::size_t lI = 0; lI < aC.ReusableWaste.size(); ++lI) {
    if (aC.ReusableWaste[lI].Orientation != soRightAligned) continue;
    // Each success removes one step, so the loop ends at a single step at the latest.
    while (aC.ReusableWaste[lI].Steps.size() > 1 && MergeOneProtrudingStep(aC, lI)) {
    }
  }
}

// The second round works on the waste the first one left behind. Edge bands are absorbed after the
// last waste merge, so that they are judged in their final shape.
void StripCleanUp(TKvVelmarCandidate& aC) {
  for (int lRound = 0; lRound < 2; ++lRound) {
    MergePlainWasteRects(aC);
    GrowReusablesIntoWaste(aC);
    aC.PromoteWasteToReusable();
  }
  MergePlainWasteRects(aC);
  MergeAdjacentRightAlignedReusables(aC, true);
  AbsorbEdgeInfeasibleBands(aC, false);
  aC.CheckpointStage("strip-reusable-normalize");
  aC.CheckpointStage("strip-reusable");
}

// The stages depend on each other: StripPass fills CurY, StackTop and RightRemnants, the stairs
// leave the state of the open chain, and EndRegion reads all of it. The joins come later, since
// they rework remnants that already exist.
void StripPath(TKvVelmarCandidate& aC) {
  TStripPath lP;
  const TVelmarEdging& lE = aC.Roll.Edging;
  lP.MaxX = lE.Left;
  lP.MaxY = lE.Top;
  for (const TVelmarStrip& lS : aC.Strips) {
    lP.MaxX = std::max(lP.MaxX, lS.End());
    lP.MaxY = std::max(lP.MaxY, lS.Bottom());
  }
  lP.UsableRight = aC.Roll.RollLength - lE.Right;
  lP.UsableBottom = aC.Roll.RollWidth - lE.Bottom;
  EdgingWaste(aC, lP);
  EdgingCuts(aC, lP);
  // No right or bottom edging was cut, so the room up to the roll's edges counts as usable from
  // here on.
  if (aC.Device.EdgingCuts == vecOptimal) {
    lP.UsableRight = aC.Roll.RollLength;
    lP.UsableBottom = aC.Roll.RollWidth;
  }
  lP.OriginX = aC.Device.EdgingCuts == vecOptimal ? 0 : lE.Left;
  lP.RemnantRightX = lP.MaxX;
  const auto lShort =
      std::count_if(aC.Strips.begin(), aC.Strips.end(), [&](const TVelmarStrip& aS) { return aS.End() < lP.MaxX; });
  // Strip ends 5000, 5000, 3500 make the last strip a lone short one; with 5000, 4000, 3500 two
  // are short and the usual treatment applies.
  if (lShort == 1 && aC.Strips.back().End() < lP.MaxX && aC.Strips.back().Bottom() < lP.UsableBottom) {
    lP.LoneShort = true;
    lP.RemnantRightX = aC.Strips.back().End();
  }
  StripPass(aC, lP);
  RightRemnantStairs(aC, lP);
  EndRegion(aC, lP);
  JoinUndersizedRemnants(aC, lP);
  StackStairs(aC, lP);
  MergeProtrudingSteps(aC);
  StripCleanUp(aC);
}

}  // namespace

namespace {

bool SegmentCrosses(bool aVertical, std::int64_t aAt, std::int64_t aLo, std::int64_t aHi, const TVelmarRect& aR) {
  // All comparisons are strict: for a rectangle from X 100 to 200 a vertical line at 150 crosses,
  // while one at 100 or 200 runs along its edge and does not.
  if (aVertical) return aR.X < aAt && aAt < aR.End() && aLo < aR.Bottom() && aR.Y < aHi;
  return aR.Y < aAt && aAt < aR.Bottom() && aLo < aR.End() && aR.X < aHi;
}

// Whether a cut segment may run there: through no strip, remnant step or hole, and not along the joint of two
// steps of one remnant.
bool SegmentIsFree(const TKvVelmarCandidate& aC, bool aVertical, std::int64_t aAt, std::int64_t aLo, std::int64_t aHi) {
  for (const TVelmarStrip& lS : aC.Strips) {
    if (SegmentCrosses(aVertical, aAt, aLo, aHi, lS.Rect())) return false;
  }
  for (const TVelmarRect& lHole : aC.Roll.Holes) {
    if (SegmentCrosses(aVertical, aAt, aLo, aHi, lHole)) return false;
  }
  for (const TVelmarStairWaste& lStair : aC.ReusableWaste) {
    for (const TVelmarRect& lA : lStair.Steps) {
      if (SegmentCrosses(aVertical, aAt, aLo, aHi, lA)) return false;
      for (const TVelmarRect& lB : lStair.Steps) {
        // A joint is where one step ends and the other begins on the line, with both reaching into
        // the segment's stretch. The two loops visit each pair both ways round, so one orientation
        // is enough.
        const bool lJoint = aVertical ? lA.End() == aAt && lB.X == aAt &&
                                            std::max({lA.Y, lB.Y, aLo}) < std::min({lA.Bottom(), lB.Bottom(), aHi})
                                      : lA.Bottom() == aAt && lB.Y == aAt &&
                                            std::max({lA.X, lB.X, aLo}) < std::min({lA.End(), lB.End(), aHi});
        if (lJoint) return false;
      }
    }
  }
  return true;
}

// The nearest place beyond aFrom (in direction aStep) on the line where a cut may end: the roll edge, a crossing
// cut or a hole's edge.
std::int64_t NextStopper(const TKvVelmarCandidate& aC, std::size_t aSelf, bool aVertical, std::int64_t aAt,
                         std::int64_t aFrom, int aStep) {
  // Without a nearer stop the roll edge in that direction is the answer; just the sign of aStep
  // counts.
  const std::int64_t lEdge = aStep > 0 ? (aVertical ? aC.Roll.RollWidth : aC.Roll.RollLength) : 0;
  std::int64_t lBest = lEdge;
  auto lConsider = [&](std::int64_t aT) {
    if ((aStep > 0 && aT > aFrom && aT < lBest) || (aStep < 0 && aT < aFrom && aT > lBest)) lBest = aT;
  };
  for (std::size_t lI = 0; lI < aC.Cuts.size(); ++lI) {
    const TVelmarCut& lCut = aC.Cuts[lI];
    // The cut itself and the cuts parallel to it cannot stop it.
    if (lI == aSelf || (lCut.Direction == vcdVertical) == aVertical) continue;
    const std::int64_t lT = aVertical ? lCut.Y1 : lCut.X1;
    const std::int64_t lLo = aVertical ? std::min(lCut.X1, lCut.X2) : std::min(lCut.Y1, lCut.Y2);
    const std::int64_t lHi = aVertical ? std::max(lCut.X1, lCut.X2) : std::max(lCut.Y1, lCut.Y2);
    // A crossing cut that merely touches the line with its end counts as a stop too.
    if (lLo <= aAt && aAt <= lHi) lConsider(lT);
  }
  for (const TVelmarRect& lHole : aC.Roll.Holes) {
    const bool lSpans = aVertical ? lHole.X <= aAt && aAt <= lHole.End() : lHole.Y <= aAt && aAt <= lHole.Bottom();
    if (!lSpans) continue;
    lConsider(aVertical ? lHole.Y : lHole.X);
    lConsider(aVertical ? lHole.Bottom() : lHole.End());
  }
  return lBest;
}

bool EndIsHeld(const TKvVelmarCandidate& aC, std::size_t aSelf, bool aVertical, std::int64_t aAt, std::int64_t aEnd) {
  // NextStopper looks strictly beyond its start, so the search begins one unit past the end and
  // comes back. For an end at 500 it starts at 501 going down and at 499 going up; between them
  // the two directions also see both roll edges.
  return NextStopper(aC, aSelf, aVertical, aAt, aEnd + 1, -1) == aEnd ||
         NextStopper(aC, aSelf, aVertical, aAt, aEnd - 1, 1) == aEnd;
}

}  // namespace

namespace {

struct TPiece {
  TVelmarRect Rect;
  int Group = 0;  // pieces of one group need no cut between them
  // Set for plain waste; two such pieces need no cut between them, even in different groups.
  bool Waste = false;
};

std::vector<TPiece> SeparatedPieces(const TKvVelmarCandidate& aC) {
  std::vector<TPiece> lPieces;
  int lGroup = 0;
  for (const TVelmarStrip& lS : aC.Strips) {
    ++lGroup;
    lPieces.push_back({lS.Rect(), lGroup, false});
    // An absorbed band shares the group of the strip it touches. With a group of its own, the cut
    // that OpenBandEdge took away would be put straight back.
    for (const TVelmarRect& lA : aC.AbsorbedWaste) {
      if (lA.X == lS.X && (lA.Bottom() == lS.Y || lS.Bottom() == lA.Y)) lPieces.push_back({lA, lGroup, false});
    }
  }
  for (const TVelmarStairWaste& lStair : aC.ReusableWaste) {
    ++lGroup;
    for (const TVelmarRect& lStep : lStair.Steps) lPieces.push_back({lStep, lGroup, false});
  }
  for (const TVelmarRect& lW : aC.Waste) {
    // Waste inside a strip, such as gaps between blocks, is left out, as the strip's own rectangle
    // already covers that area.
    const bool lInStrip = std::any_of(aC.Strips.begin(), aC.Strips.end(), [&](const TVelmarStrip& aS) {
      const TVelmarRect lR = aS.Rect();
      return lW.X >= lR.X && lW.End() <= lR.End() && lW.Y >= lR.Y && lW.Bottom() <= lR.Bottom();
    });
    if (!lInStrip) lPieces.push_back({lW, ++lGroup, true});
  }
  return lPieces;
}

// Adds cuts over the parts of [aLo, aHi] on the line that no cut of that direction covers yet.
void CoverLine(TKvVelmarCandidate& aC, bool aVertical, std::int64_t aAt, std::int64_t aLo, std::int64_t aHi) {
  // The covered spans are collected first, so the cut list may grow while the gaps are filled. For
  // 0 to 100 with cuts 20 to 40 and 60 to 120 this adds 0 to 20 and 40 to 60.
  std::vector<std::pair<std::int64_t, std::int64_t>> lCovered;
  for (const TVelmarCut& lCut : aC.Cuts) {
    if ((lCut.Direction == vcdVertical) != aVertical || (aVertical ? lCut.X1 : lCut.Y1) != aAt) continue;
    const std::int64_t lA = aVertical ? lCut.Y1 : lCut.X1;
    const std::int64_t lB = aVertical ? lCut.Y2 : lCut.X2;
    lCovered.emplace_back(std::min(lA, lB), std::max(lA, lB));
  }
  std::sort(lCovered.begin(), lCovered.end());
  std::int64_t lPos = aLo;
  auto lAdd = [&](std::int64_t aFrom, std::int64_t aTo) {
    if (aFrom >= aTo) return;
    if (aVertical) {
      AddV(aC, aAt, aFrom, aTo);
    } else {
      AddH(aC, aAt, aFrom, aTo);
    }
  };
  for (const auto& [lFrom, lTo] : lCovered) {
    // A span that ends at or before the cursor adds nothing; this also takes care of overlapping
    // and repeated cuts.
    if (lTo <= lPos) continue;
    if (lFrom >= aHi) break;
    lAdd(lPos, std::min(lFrom, aHi));
    lPos = std::max(lPos, lTo);
  }
  lAdd(lPos, aHi);
}

}  // namespace

// Two pieces that must come apart (strips, remnants, plain waste; not two waste rectangles, not the steps of one
// remnant) need a cut along every edge they share; clean-up steps that remove a cut span can take away a part of
// such a cut, which is put back here.
void AddMissingSeparations(TKvVelmarCandidate& aCandidate) {
  // Taking the pieces once is enough, since the loops below add cuts and move no piece.
  const std::vector<TPiece> lPieces = SeparatedPieces(aCandidate);
  for (std::size_t lI = 0; lI < lPieces.size(); ++lI) {
    for (std::size_t lJ = 0; lJ < lPieces.size(); ++lJ) {
      const TPiece& lA = lPieces[lI];
      const TPiece& lB = lPieces[lJ];
      if (lA.Group == lB.Group || (lA.Waste && lB.Waste)) continue;
      // Each pair comes up in both orders, so testing "A left of B" and "A above B" finds every
      // shared edge. The cut covers just the common stretch: Y 0 to 300 beside Y 200 to 500 gives
      // 200 to 300.
      if (lA.Rect.End() == lB.Rect.X) {
        const std::int64_t lLo = std::max(lA.Rect.Y, lB.Rect.Y);
        const std::int64_t lHi = std::min(lA.Rect.Bottom(), lB.Rect.Bottom());
        if (lLo < lHi) CoverLine(aCandidate, true, lB.Rect.X, lLo, lHi);
      }
      if (lA.Rect.Bottom() == lB.Rect.Y) {
        const std::int64_t lLo = std::max(lA.Rect.X, lB.Rect.X);
        const std::int64_t lHi = std::min(lA.Rect.End(), lB.Rect.End());
        if (lLo < lHi) CoverLine(aCandidate, false, lB.Rect.Y, lLo, lHi);
      }
    }
  }
}

// A clean-up step that removed a separating cut can leave a crossing cut ending in the open; such an end is carried
// on along its line to the next cut, hole edge or roll edge when the way there is free.
void CloseDanglingCutEnds(TKvVelmarCandidate& aCandidate) {
  for (std::size_t lI = 0; lI < aCandidate.Cuts.size(); ++lI) {
    TVelmarCut& lCut = aCandidate.Cuts[lI];
    const bool lVertical = lCut.Direction == vcdVertical;
    const std::int64_t lAt = lVertical ? lCut.X1 : lCut.Y1;
    // References into the cut itself, to its smaller and its larger end whichever way it is
    // stored; assigning to them moves the end.
    std::int64_t& lLo = lVertical ? (lCut.Y1 <= lCut.Y2 ? lCut.Y1 : lCut.Y2) : (lCut.X1 <= lCut.X2 ? lCut.X1 : lCut.X2);
    std::int64_t& lHi = lVertical ? (lCut.Y1 <= lCut.Y2 ? lCut.Y2 : lCut.Y1) : (lCut.X1 <= lCut.X2 ? lCut.X2 : lCut.X1);
    if (!EndIsHeld(aCandidate, lI, lVertical, lAt, lHi)) {
      const std::int64_t lTo = NextStopper(aCandidate, lI, lVertical, lAt, lHi, 1);
      // When a strip, hole or remnant is in the way, the end stays where it is.
      if (SegmentIsFree(aCandidate, lVertical, lAt, lHi, lTo)) lHi = lTo;
    }
    if (!EndIsHeld(aCandidate, lI, lVertical, lAt, lLo)) {
      const std::int64_t lTo = NextStopper(aCandidate, lI, lVertical, lAt, lLo, -1);
      if (SegmentIsFree(aCandidate, lVertical, lAt, lTo, lLo)) lLo = lTo;
    }
  }
}

namespace {

// Plain waste covers no hole: a waste rectangle over a hole is replaced by its parts around the hole.
void SubtractHolesFromWaste(TKvVelmarCandidate& aC) {
  // Holes are taken one after another on what the previous one left, so a rectangle over two holes
  // is split twice.
  for (const TVelmarRect& lH : aC.Roll.Holes) {
    std::vector<TVelmarRect> lKept;
    for (const TVelmarRect& lW : aC.Waste) {
      if (!RectsOverlap(lW, lH)) {
        lKept.push_back(lW);
        continue;
      }
      const std::int64_t lY0 = std::max(lW.Y, lH.Y);
      const std::int64_t lY1 = std::min(lW.Bottom(), lH.Bottom());
      // The parts above and below keep the full length, those beside the hole just its height, so
      // none overlap. Waste of 1000 by 400 at the origin with a hole at X 300, Y 100, 200 by 100
      // leaves 1000 by 100, 1000 by 200, 300 by 100 and 500 by 100.
      if (lW.Y < lH.Y) lKept.push_back({lW.X, lW.Y, lW.RectLength, lH.Y - lW.Y});
      if (lW.Bottom() > lH.Bottom()) lKept.push_back({lW.X, lH.Bottom(), lW.RectLength, lW.Bottom() - lH.Bottom()});
      if (lW.X < lH.X) lKept.push_back({lW.X, lY0, lH.X - lW.X, lY1 - lY0});
      if (lW.End() > lH.End()) lKept.push_back({lH.End(), lY0, lW.End() - lH.End(), lY1 - lY0});
    }
    aC.Waste = std::move(lKept);
  }
}

}  // namespace

// Adds to the existing cuts and waste without clearing them. The four values set here are all that
// the two edging functions read from the working values.
void AppendStripEdging(TKvVelmarCandidate& aCandidate, std::int64_t aMaxX, std::int64_t aMaxY) {
  TStripPath lP;
  lP.MaxX = aMaxX;
  lP.MaxY = aMaxY;
  lP.UsableRight = aCandidate.Roll.RollLength - aCandidate.Roll.Edging.Right;
  lP.UsableBottom = aCandidate.Roll.RollWidth - aCandidate.Roll.Edging.Bottom;
  EdgingWaste(aCandidate, lP);
  EdgingCuts(aCandidate, lP);
}

void ComputeCutsAndWaste(TKvVelmarCandidate& aCandidate) {
  aCandidate.Cuts.clear();
  aCandidate.Waste.clear();
  aCandidate.ReusableWaste.clear();
  aCandidate.AbsorbedWaste.clear();
  const bool lHoles = VelmarRollHasHoles(aCandidate.Roll);
  if (aCandidate.IsSegmentLayout) {
    // With BaselineHoles set, a holed segment layout is built as if the roll had no holes, and the
    // common steps below then split its cuts and waste around them.
    if (lHoles && !aCandidate.Switches.BaselineHoles) {
      BuildSegmentHoledReusables(aCandidate);
    } else {
      BuildSegmentCutsAndWaste(aCandidate);
    }
  } else if (lHoles) {
    BuildHoledCutsAndWaste(aCandidate);
  } else {
    StripPath(aCandidate);
    AddMissingSeparations(aCandidate);
    CloseDanglingCutEnds(aCandidate);
    // The strip path has already absorbed its edge bands in StripCleanUp, and there are no holes
    // to work around.
    return;
  }
  // The order matters: waste takes its final shape around the holes before bands are absorbed,
  // separations need the absorbed bands to know which pieces belong together, and cut ends come
  // last because the added cuts can hold them.
  aCandidate.SplitCandidateCutsAroundHoles();
  SubtractHolesFromWaste(aCandidate);
  AbsorbEdgeInfeasibleBands(aCandidate, false);
  AddMissingSeparations(aCandidate);
  CloseDanglingCutEnds(aCandidate);
}

namespace {

// Edging of the segment and holed paths, always cut vertical-first.
void VerticalFirstEdging(TKvVelmarCandidate& aC) {
  // The side bands take the full roll width and the top and bottom bands lie between them, so no
  // corner is counted twice.
  const TVelmarEdging& lE = aC.Roll.Edging;
  const std::int64_t lL = aC.Roll.RollLength;
  const std::int64_t lW = aC.Roll.RollWidth;
  if (lE.Left > 0) {
    aC.Waste.push_back({0, 0, lE.Left, lW});
    AddV(aC, lE.Left, 0, lW);
  }
  if (lE.Right > 0) {
    aC.Waste.push_back({lL - lE.Right, 0, lE.Right, lW});
    AddV(aC, lL - lE.Right, 0, lW);
  }
  if (lE.Top > 0) {
    aC.Waste.push_back({lE.Left, 0, lL - lE.Left - lE.Right, lE.Top});
    AddH(aC, lE.Top, lE.Left, lL - lE.Right);
  }
  if (lE.Bottom > 0) {
    aC.Waste.push_back({lE.Left, lW - lE.Bottom, lL - lE.Left - lE.Right, lE.Bottom});
    AddH(aC, lW - lE.Bottom, lE.Left, lL - lE.Right);
  }
}

// One segment: a cut at each block end, the part beside a block narrower than the segment, the free part behind the
// last block, the splice allowance, and the free part under the segment down to the bottom line.
void SegmentCuts(TKvVelmarCandidate& aC, const TVelmarStrip& aS, std::int64_t aTop, std::int64_t aBottomLine) {
  // Runs along the segment as the end of what is already dealt with; a block that starts beyond it
  // leaves a gap, which is offered.
  std::int64_t lPos = aS.X;
  for (const TVelmarBlock& lB : aS.Blocks) {
    const std::int64_t lX = aS.X + lB.OffsetX;
    if (lX > lPos) Offer(aC, {lPos, aS.Y, lX - lPos, aS.StripWidth});
    if (lB.BlockWidth < aS.StripWidth && lB.BlockLength > 0) {
      // A block 800 wide at Y 50 in a segment 1000 wide gets a cut at 850, and the 200 under it
      // becomes plain waste.
      AddH(aC, aS.Y + lB.BlockWidth, lX, lX + lB.BlockLength);
      aC.Waste.push_back({lX, aS.Y + lB.BlockWidth, lB.BlockLength, aS.StripWidth - lB.BlockWidth});
    }
    lPos = std::max(lPos, lX + lB.BlockLength);
    // No cut at the very end of the segment's length; the caller cuts there over the full usable
    // width where needed.
    if (lPos < aS.X + aS.StripLength) AddV(aC, lPos, aS.Y, aS.Bottom());
  }
  Offer(aC, {lPos, aS.Y, aS.X + aS.StripLength - lPos, aS.StripWidth});
  if (aS.RightSpliceAllowance > 0) {
    aC.Waste.push_back({aS.X + aS.StripLength, aS.Y, aS.RightSpliceAllowance, aS.StripWidth});
  }
  if (aS.Bottom() < aBottomLine) {
    AddH(aC, aS.Bottom(), aS.X, aS.End());
    Offer(aC, {aS.X, aS.Bottom(), aS.End() - aS.X, aBottomLine - aS.Bottom()});
  }
  // A segment that does not start at the top line leaves a free part above it, which needs its own
  // cut and offer.
  if (aS.Y > aTop) {
    AddH(aC, aS.Y, aS.X, aS.End());
    Offer(aC, {aS.X, aTop, aS.End() - aS.X, aS.Y - aTop});
  }
}

}  // namespace

void BuildSegmentCutsAndWaste(TKvVelmarCandidate& aCandidate) {
  VerticalFirstEdging(aCandidate);
  const TVelmarEdging& lE = aCandidate.Roll.Edging;
  const std::int64_t lTop = lE.Top;
  const std::int64_t lBottomLine = aCandidate.Roll.RollWidth - lE.Bottom;
  const std::int64_t lRight = aCandidate.Roll.RollLength - lE.Right;
  std::int64_t lEnd = lE.Left;
  for (const TVelmarStrip& lS : aCandidate.Strips) {
    // A segment without blocks makes no cuts and does not move lEnd; when it is the last one, its
    // room is part of the final offer.
    if (lS.Blocks.empty()) continue;
    SegmentCuts(aCandidate, lS, lTop, lBottomLine);
    if (lS.End() < lRight) AddV(aCandidate, lS.End(), lTop, lBottomLine);
    lEnd = std::max(lEnd, lS.End());
  }
  // Everything beyond the furthest segment end; with no segments this is the whole usable area.
  Offer(aCandidate, {lEnd, lTop, lRight - lEnd, lBottomLine - lTop});
  MergeSideBySideRemnantRects(aCandidate);
  MergePlainWasteRects(aCandidate);
  GrowReusablesIntoWaste(aCandidate);
  NormalizeSegmentReusableStairs(aCandidate);
}

// A remnant whose step a derived cut runs through cannot stay whole: its steps go back to plain waste.
void DropCrossedRemnants(TKvVelmarCandidate& aC) {
  auto lCrossed = [&](const TVelmarRect& aStep) {
    return std::any_of(aC.Cuts.begin(), aC.Cuts.end(), [&](const TVelmarCut& aCut) {
      if (aCut.Direction == vcdVertical) {
        // Strict comparisons again: a cut along a step's edge leaves the remnant whole.
        return aStep.X < aCut.X1 && aCut.X1 < aStep.End() && aCut.Y1 < aStep.Bottom() && aStep.Y < aCut.Y2;
      }
      return aStep.Y < aCut.Y1 && aCut.Y1 < aStep.Bottom() && aCut.X1 < aStep.End() && aStep.X < aCut.X2;
    });
  };
  // Backwards, so that erasing an entry does not shift those still to be looked at. One crossed
  // step is enough to give up the whole stair.
  for (std::size_t lI = aC.ReusableWaste.size(); lI-- > 0;) {
    const auto& lSteps = aC.ReusableWaste[lI].Steps;
    if (std::none_of(lSteps.begin(), lSteps.end(), lCrossed)) continue;
    aC.Waste.insert(aC.Waste.end(), lSteps.begin(), lSteps.end());
    aC.ReusableWaste.erase(aC.ReusableWaste.begin() + static_cast<std::ptrdiff_t>(lI));
  }
}

namespace {

// Remnants emitted before the derivation may lie where a derived cut now runs, so the check has to
// follow it.
void DeriveAroundHoles(TKvVelmarCandidate& aC) {
  DeriveGuillotineCuts(aC);
  DropCrossedRemnants(aC);
}

}  // namespace

void BuildSegmentHoledReusables(TKvVelmarCandidate& aCandidate) {
  // The allowance zones lie behind the strips' own length and are entered as waste before the cuts
  // are derived.
  for (const TVelmarStrip& lS : aCandidate.Strips) {
    if (lS.RightSpliceAllowance > 0) {
      aCandidate.Waste.push_back({lS.X + lS.StripLength, lS.Y, lS.RightSpliceAllowance, lS.StripWidth});
    }
  }
  DeriveAroundHoles(aCandidate);
  MergePlainWasteRects(aCandidate);
  aCandidate.PromoteWasteToReusable();
  MergePlainWasteRects(aCandidate);
  GrowReusablesIntoWaste(aCandidate);
  aCandidate.PromoteWasteToReusable();
  MergePlainWasteRects(aCandidate);
  MergeAdjacentRightAlignedReusables(aCandidate, true);
  aCandidate.CheckpointStage("segment-holed-reusable-normalize");
  aCandidate.CheckpointStage("segment-holed-reusable");
}

namespace {

// The free slices of a band between two Y values: one per stretch of equal hole profile, from the holes' right
// edge at its top to the right limit.
void FillBand(TKvVelmarCandidate& aC, std::int64_t aFrom, std::int64_t aTo, std::int64_t aX0, std::int64_t aRight) {
  // The step is at least one unit, so the loop ends even if the next hole edge were reported at lY
  // itself. A band 0 to 500 with hole edges at 200 and 350 gives the slices 0 to 200, 200 to 350
  // and 350 to 500.
  for (std::int64_t lY = aFrom; lY < aTo;) {
    const std::int64_t lNext = std::max(NextRollHoleEdgeY(aC.Roll, lY, aTo), lY + 1);
    const std::int64_t lLeft = std::max(aX0, RollHoleRightEdgeAtY(aC.Roll, lY));
    if (lLeft < aRight) aC.TryEmitReusableRect({lLeft, lY, aRight - lLeft, lNext - lY});
    lY = lNext;
  }
}

}  // namespace

// The remnants of a strip layout on a holed roll are laid out band by band beside the holes; the cuts and the
// plain waste around them then come from the recursive derivation, which keeps every cut clear of the holes.
void BuildHoledCutsAndWaste(TKvVelmarCandidate& aCandidate) {
  TKvVelmarCandidate& lC = aCandidate;
  lC.Cuts.clear();
  lC.Waste.clear();
  lC.ReusableWaste.clear();
  const TVelmarInnerBounds lB = RollInnerBounds(lC.Roll);
  // Without a usable area inside the edging no remnant is laid out, but the cuts are still derived
  // below.
  if (lB.MaxX > lB.MinX && lB.MaxY > lB.MinY) {
    std::int64_t lStripEndX = lB.MinX;
    for (const TVelmarStrip& lS : lC.Strips) lStripEndX = std::max(lStripEndX, lS.End());
    const std::int64_t lH = RollHoleRightEdgeAtY(lC.Roll, lB.MinY);
    const bool lAllBefore = std::all_of(lC.Roll.Holes.begin(), lC.Roll.Holes.end(),
                                        [&](const TVelmarRect& aHole) { return aHole.End() <= lH; });
    std::int64_t lRight = lB.MaxX;
    // When no hole or strip reaches beyond lH, the space behind it is one tall remnant. With holes
    // ending at 6000, strips at 5500 and a right limit of 10000 it is 4000 long, and the bands
    // then stop at 6000 so as not to overlap it.
    if (lB.MinX < lH && lH < lB.MaxX && lH >= lStripEndX && lAllBefore && !lC.Switches.BaselineHoles) {
      lC.TryEmitReusableRect({lH, lB.MinY, lB.MaxX - lH, lB.MaxY - lB.MinY});
      lRight = lH;
    }
    std::int64_t lCurY = lB.MinY;
    for (const TVelmarStrip& lS : lC.Strips) {
      // The room between two strips is filled slice by slice, as the holes beside it may change
      // along the way; next to a strip a single rectangle does.
      if (lS.Y > lCurY) FillBand(lC, lCurY, lS.Y, lB.MinX, lRight);
      if (lS.End() < lRight) lC.TryEmitReusableRect({lS.End(), lS.Y, lRight - lS.End(), lS.StripWidth});
      lCurY = std::max(lCurY, lS.Bottom());
    }
    if (lCurY < lB.MaxY) FillBand(lC, lCurY, lB.MaxY, lB.MinX, lRight);
    for (const TVelmarStrip& lS : lC.Strips) {
      if (lS.RightSpliceAllowance > 0)
        lC.Waste.push_back({lS.X + lS.StripLength, lS.Y, lS.RightSpliceAllowance, lS.StripWidth});
    }
  }
  DeriveAroundHoles(lC);
  MergeAdjacentRightAlignedReusables(lC, true);
  for (int lRound = 0; lRound < 2; ++lRound) {
    MergePlainWasteRects(lC);
    GrowReusablesIntoWaste(lC);
    lC.PromoteWasteToReusable();
  }
  MergePlainWasteRects(lC);
  MergeAdjacentRightAlignedReusables(lC, true);
  lC.CheckpointStage("holed-reusable-normalize");
  lC.CheckpointStage("holed-reusable");
}

// aBelow is true when the band lies on the smaller-Y side, its bottom on the strip's Y. The band
// may be longer than the strip but must span it completely, and each block of the strip has to be
// a narrow blank.
bool IsNarrowBlankEdgeBand(const TVelmarRect& aRect, const TVelmarStrip& aStrip, bool& aBelow) {
  aBelow = false;
  if (aStrip.Blocks.empty()) return false;
  if (!std::all_of(aStrip.Blocks.begin(), aStrip.Blocks.end(),
                   [](const TVelmarBlock& aB) { return aB.Kind == bkNarrowBlank; })) {
    return false;
  }
  if (aRect.X > aStrip.X || aRect.End() < aStrip.End()) return false;
  if (aRect.Bottom() == aStrip.Y) {
    aBelow = true;
    return true;
  }
  return aStrip.Bottom() == aRect.Y;
}

// Looks for the one strip a band can be folded into, of exactly the band's length including the
// splice allowance. Two touching strips give -1, also when one of them is no narrow-blank strip,
// because the kind is checked after counting.
int FindNarrowBlankHost(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect, bool& aBelow) {
  int lHost = -1;
  bool lHostBelow = false;
  int lCount = 0;
  for (int lI = 0; lI < static_cast<int>(aCandidate.Strips.size()); ++lI) {
    const TVelmarStrip& lS = aCandidate.Strips[static_cast<std::size_t>(lI)];
    if (aRect.X != lS.X || aRect.RectLength != lS.StripLength + lS.RightSpliceAllowance) continue;
    const bool lBelow = aRect.Bottom() == lS.Y;
    if (!lBelow && lS.Bottom() != aRect.Y) continue;
    ++lCount;
    lHost = lI;
    lHostBelow = lBelow;
  }
  // Written even when the answer is -1, so read it just after a valid index.
  aBelow = lHostBelow;
  if (lCount != 1) return -1;
  const TVelmarStrip& lS = aCandidate.Strips[static_cast<std::size_t>(lHost)];
  const bool lNarrow =
      !lS.Blocks.empty() &&
      std::all_of(lS.Blocks.begin(), lS.Blocks.end(), [](const TVelmarBlock& aB) { return aB.Kind == bkNarrowBlank; });
  return lNarrow ? lHost : -1;
}

bool FoldNarrowBlankEdgeBands(TKvVelmarCandidate& aCandidate) {
  bool lChanged = false;
  // The index moves on when the band stays; after a fold the next band has taken its place.
  for (std::size_t lI = 0; lI < aCandidate.AbsorbedWaste.size();) {
    const TVelmarRect lBand = aCandidate.AbsorbedWaste[lI];
    bool lBelow = false;
    const int lHost = FindNarrowBlankHost(aCandidate, lBand, lBelow);
    if (lHost < 0) {
      ++lI;
      continue;
    }
    TVelmarStrip& lS = aCandidate.Strips[static_cast<std::size_t>(lHost)];
    const std::int64_t lW = lBand.RectWidth;
    // A strip 980 wide with a band of 30 and a limit of 1000 throws, as 1010 is more than 1000.
    // Bands folded earlier in the loop remain folded.
    if (aCandidate.NarrowBlankMaxWidth > 0 && lS.StripWidth + lW > aCandidate.NarrowBlankMaxWidth) {
      throw EVelmarCapExceeded(fmt::format("final narrow-blank edge fold exceeds production-width cap: {} + {} > {}",
                                           lS.StripWidth, lW, aCandidate.NarrowBlankMaxWidth));
    }
    if (lBelow) {
      const std::int64_t lD = lS.Y - lBand.Y;
      // The strip's origin moves up over the band, so each member's offset grows by the same
      // amount and the belts stay where they are: strip Y 20 with offset 0 becomes Y 0 with offset
      // 20.
      lS.Y = lBand.Y;
      lS.StripWidth += lD;
      for (TVelmarBlock& lBlock : lS.Blocks) {
        lBlock.BlockWidth += lD;
        for (TVelmarStripMember& lMember : lBlock.Members) lMember.OffsetY += lD;
      }
    } else {
      // On the other side the origin stays put, so widths grow and no offset changes.
      lS.StripWidth += lW;
      for (TVelmarBlock& lBlock : lS.Blocks) lBlock.BlockWidth += lW;
    }
    if (lS.RightSpliceAllowance > 0) {
      const std::int64_t lZoneX = lS.X + lS.StripLength;
      // The allowance zone has to be as wide as the grown strip, so its old waste entries give way
      // to one that spans the new width.
      std::erase_if(aCandidate.Waste, [&](const TVelmarRect& aR) {
        return aR.X == lZoneX && aR.RectLength == lS.RightSpliceAllowance && aR.Y >= lS.Y && aR.Bottom() <= lS.Bottom();
      });
      aCandidate.Waste.push_back({lZoneX, lS.Y, lS.RightSpliceAllowance, lS.StripWidth});
    }
    aCandidate.AbsorbedWaste.erase(aCandidate.AbsorbedWaste.begin() + static_cast<std::ptrdiff_t>(lI));
    lChanged = true;
  }
  return lChanged;
}

// Changes nothing and throws when a narrow-blank strip plus the edge bands it must carry is wider
// than the limit. A limit of 0 or no minimum edge distance ends the check early.
void CheckNarrowBlankEdgeWaste(const TKvVelmarCandidate& aCandidate) {
  const TVelmarEdging lE = CombineMinEdgeDistances(aCandidate.Roll, aCandidate.Material, aCandidate.Device);
  if (aCandidate.Switches.NoEdgeGate || aCandidate.NarrowBlankMaxWidth <= 0 || (lE.Top < 1 && lE.Bottom < 1)) return;
  const std::int64_t lRollWidth = aCandidate.Roll.RollWidth;
  for (int lI = 0; lI < static_cast<int>(aCandidate.Strips.size()); ++lI) {
    const TVelmarStrip& lS = aCandidate.Strips[static_cast<std::size_t>(lI)];
    std::vector<TVelmarRect> lBands;
    std::int64_t lTotal = lS.StripWidth;
    auto lAdd = [&](const TVelmarRect& aR) {
      // A band may be listed both as absorbed and as waste; its width counts once.
      if (std::find(lBands.begin(), lBands.end(), aR) != lBands.end()) return;
      lBands.push_back(aR);
      lTotal += aR.RectWidth;
    };
    bool lBelow = false;
    for (const TVelmarRect& lR : aCandidate.AbsorbedWaste) {
      if (IsNarrowBlankEdgeBand(lR, lS, lBelow)) lAdd(lR);
    }
    bool lMarked = false;
    for (const TVelmarRect& lR : aCandidate.Waste) {
      if (FindNarrowBlankHost(aCandidate, lR, lBelow) != lI) continue;
      // lUpper stands for the edge at the largest Y and is held against the bottom minimum, lLower
      // for the edge at Y 0 and the top minimum. One unit of tolerance is allowed at the edges.
      const bool lUpper = std::llabs(lR.Bottom() - lRollWidth) <= 1 && lR.Y >= 2;
      const bool lLower = lR.Y <= 1 && lR.Bottom() < lRollWidth - 1;
      const std::int64_t lMin = lUpper ? lE.Bottom : (lLower ? lE.Top : 0);
      if ((lUpper || lLower) && lR.RectWidth > 0 && lMin > 0 && lR.RectWidth < lMin) {
        lAdd(lR);
        lMarked = true;
      }
    }
    // Absorbed bands add to the total, but without at least one too narrow waste band the strip
    // does not throw here.
    if (lMarked && lTotal > aCandidate.NarrowBlankMaxWidth) {
      throw EVelmarCapExceeded(
          fmt::format("final narrow-blank edge waste exceeds production-width cap: group {}, {} > {}", lS.GroupId,
                      lTotal, aCandidate.NarrowBlankMaxWidth));
    }
  }
}

namespace {

// Joins a band to a remnant step of the same X and length that it touches. The maximums are tested
// because the step grows in width, and the candidate stays unchanged unless the grown stair
// passes.
bool TryWeldBand(TKvVelmarCandidate& aC, const TVelmarRect& aR, bool aBottomBand) {
  const TVelmarReusableConfig& lRe = aC.Material.Reusable;
  for (TVelmarStairWaste& lStair : aC.ReusableWaste) {
    for (std::size_t lK = 0; lK < lStair.Steps.size(); ++lK) {
      const TVelmarRect& lS = lStair.Steps[lK];
      if (lS.X != aR.X || lS.RectLength != aR.RectLength) continue;
      if (aBottomBand ? lS.Bottom() != aR.Y : aR.Bottom() != lS.Y) continue;
      const TVelmarRect lWeld{lS.X, std::min(lS.Y, aR.Y), lS.RectLength, lS.RectWidth + aR.RectWidth};
      const std::int64_t lLonger = std::max(lWeld.RectLength, lWeld.RectWidth);
      const std::int64_t lShorter = std::min(lWeld.RectLength, lWeld.RectWidth);
      if (lRe.MaxLongerLength > 0 && lLonger > lRe.MaxLongerLength) continue;
      if (lRe.MaxShorterLength > 0 && lShorter > lRe.MaxShorterLength) continue;
      TVelmarStairWaste lCopy = lStair;
      lCopy.Steps[lK] = lWeld;
      if (!IsValidReusableStair(aC, lCopy, TVelmarStairSite::EdgeWeld)) continue;
      // Cuts inside the welded rectangle go, above all the one between step and band.
      aC.RemoveCutSpansInRect(lWeld);
      lStair = std::move(lCopy);
      return true;
    }
  }
  return false;
}

// The summed width of the absorbed bands that fold onto aStrip, aR included once, with the strip's own width.
bool ExceedsNarrowCap(const TKvVelmarCandidate& aC, const TVelmarRect& aR) {
  if (aC.NarrowBlankMaxWidth <= 0) return false;
  // A band already in the list is summed by the loop below, so its width is not added up front.
  // Strip 900, absorbed 60 and a new band of 50 make 1010, over a limit of 1000.
  const bool lAbsorbed = std::find(aC.AbsorbedWaste.begin(), aC.AbsorbedWaste.end(), aR) != aC.AbsorbedWaste.end();
  bool lBelow = false;
  for (const TVelmarStrip& lS : aC.Strips) {
    if (!IsNarrowBlankEdgeBand(aR, lS, lBelow)) continue;
    std::int64_t lSum = lS.StripWidth + (lAbsorbed ? 0 : aR.RectWidth);
    for (const TVelmarRect& lA : aC.AbsorbedWaste) {
      if (IsNarrowBlankEdgeBand(lA, lS, lBelow)) lSum += lA.RectWidth;
    }
    if (lSum > aC.NarrowBlankMaxWidth) return true;
  }
  return false;
}

// Removes the cut between a band and the piece that takes it, but just along the band. For a band
// from X 1000 to 3000 a cut 0 to 5000 leaves 0 to 1000 and 3000 to 5000.
void OpenBandEdge(TKvVelmarCandidate& aC, const TVelmarRect& aR, bool aBottomBand) {
  const std::int64_t lLine = aBottomBand ? aR.Y : aR.Bottom();
  // Going backwards, the parts put in at lI are not visited again.
  for (std::size_t lI = aC.Cuts.size(); lI-- > 0;) {
    const TVelmarCut lCut = aC.Cuts[lI];
    if (lCut.Direction != vcdHorizontal || std::llabs(lCut.Y1 - lLine) > 1) continue;
    const std::int64_t lFrom = std::min(lCut.X1, lCut.X2);
    const std::int64_t lTo = std::max(lCut.X1, lCut.X2);
    if (!(lFrom < aR.End() - 1 && aR.X + 1 < lTo)) continue;
    aC.Cuts.erase(aC.Cuts.begin() + static_cast<std::ptrdiff_t>(lI));
    std::vector<TVelmarCut> lParts;
    if (aR.X - lFrom > 1) lParts.push_back({vcdHorizontal, lFrom, lCut.Y1, aR.X, lCut.Y1});
    if (lTo - aR.End() > 1) lParts.push_back({vcdHorizontal, aR.End(), lCut.Y1, lTo, lCut.Y1});
    aC.Cuts.insert(aC.Cuts.begin() + static_cast<std::ptrdiff_t>(lI), lParts.begin(), lParts.end());
  }
}

bool AbsorbOneBand(TKvVelmarCandidate& aC, const TVelmarRect& aR, const TVelmarEdging& aMin) {
  const std::int64_t lW = aC.Roll.RollWidth;
  // A band touches one roll edge and stays clear of the other; waste over the full width matches
  // neither test.
  const bool lBottomBand = aR.Bottom() == lW && aR.Y > 1;
  const bool lTopBand = aR.Y <= 1 && aR.Bottom() < lW - 1;
  if (!lBottomBand && !lTopBand) return false;
  const std::int64_t lRequired = lBottomBand ? aMin.Bottom : aMin.Top;
  // A band at least as wide as the minimum edge distance can be cut off in the ordinary way and
  // stays waste.
  if (lRequired <= 0 || aR.RectWidth <= 0 || aR.RectWidth >= lRequired) return false;
  // Splice allowance keeps its own role, and a band that would take a narrow-blank strip over its
  // limit is not absorbed.
  if (IsSpliceAllowanceWaste(aC, aR) || ExceedsNarrowCap(aC, aR)) return false;
  // Welding to a remnant is tried first, as it leaves the strips alone; a strip takes the band
  // when no weld works.
  bool lAbsorbed = !aC.Switches.NoEdgeWeld && aC.Material.Reusable.Enabled && TryWeldBand(aC, aR, lBottomBand);
  if (!lAbsorbed) {
    const auto lTouching = std::count_if(aC.Strips.begin(), aC.Strips.end(), [&](const TVelmarStrip& aS) {
      return aS.X == aR.X && aS.StripLength + aS.RightSpliceAllowance == aR.RectLength &&
             (aR.Bottom() == aS.Y || aS.Bottom() == aR.Y);
    });
    // With two strips touching, or none, there is no single piece to carry the band, so it stays
    // plain waste.
    if (lTouching != 1) return false;
    if (std::find(aC.AbsorbedWaste.begin(), aC.AbsorbedWaste.end(), aR) == aC.AbsorbedWaste.end()) {
      aC.AbsorbedWaste.push_back(aR);
    }
  }
  OpenBandEdge(aC, aR, lBottomBand);
  return true;
}

}  // namespace

void AbsorbEdgeInfeasibleBands(TKvVelmarCandidate& aCandidate, bool aKeepExisting) {
  if (aCandidate.Switches.NoEdgeGate) return;
  const TVelmarEdging lMin = CombineMinEdgeDistances(aCandidate.Roll, aCandidate.Material, aCandidate.Device);
  // With no minimum on either edge the function leaves before clearing, so bands absorbed earlier
  // are kept whatever aKeepExisting says.
  if (lMin.Top <= 0 && lMin.Bottom <= 0) return;
  if (!aKeepExisting) aCandidate.AbsorbedWaste.clear();
  // The index advances when the band stays; after an erase the next entry moves into its place.
  for (std::size_t lI = 0; lI < aCandidate.Waste.size();) {
    const TVelmarRect lR = aCandidate.Waste[lI];
    if (AbsorbOneBand(aCandidate, lR, lMin)) {
      aCandidate.Waste.erase(aCandidate.Waste.begin() + static_cast<std::ptrdiff_t>(lI));
    } else {
      ++lI;
    }
  }
  aCandidate.CheckpointStage("edge-band-absorb");
}

bool RebuildRecursiveCutsAndWaste(TKvVelmarCandidate& aCandidate, bool aGuillotineAlreadyCertified) {
  // Leaves the candidate untouched when the layout cannot be divided by through cuts; a caller
  // that has already proved it can skip the test.
  if (!aGuillotineAlreadyCertified && !IsGuillotineDecomposable(aCandidate)) return false;
  // Old remnants go first, since they belong to the previous set of cuts.
  aCandidate.ReusableWaste.clear();
  DeriveGuillotineCuts(aCandidate);
  NormalizeSegmentReusableStairs(aCandidate);
  AbsorbEdgeInfeasibleBands(aCandidate, false);
  aCandidate.CheckpointStage("recursive-composite-rebuild");
  return true;
}
