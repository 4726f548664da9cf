/*
 * Joins touching leftovers of a roll layout: plain waste with plain waste, plain waste into
 * reusable remnants, and remnants with one another. The work happens on the candidate's Waste,
 * ReusableWaste and cut lines, so growing or merging a remnant also removes the cuts that parted
 * the joined areas. The growing and pair-merging loops make one join at a time: a sweep applies
 * the first join that fits and returns true, and the caller sweeps again because indices and
 * rectangles have changed. Proposed stairs are built as copies and reach the candidate once the
 * rules accept them. Y grows downwards and steps are listed from the bottom up; a right-aligned
 * stair shares one right edge and gets shorter towards the top.
 */
#include "Velmar/Stairs/uKvVelmarRemnantMerge.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "Velmar/Stairs/uKvVelmarShapeFamilies.h"
#include "Velmar/Stairs/uKvVelmarStairAltSet.h"
#include "Velmar/Stairs/uKvVelmarStairRules.h"

// The match is exact in position and size: the waste has to start where the strip's StripLength
// ends and fill its allowance over the full strip width. Once such a rectangle is merged or split
// it is no longer recognised, which is why the merging and rightward growth code asks before
// touching it.
bool IsSpliceAllowanceWaste(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect) {
  return std::any_of(aCandidate.Strips.begin(), aCandidate.Strips.end(), [&](const TVelmarStrip& aS) {
    return aS.RightSpliceAllowance > 0 && aRect.X == aS.X + aS.StripLength && aRect.Y == aS.Y &&
           aRect.RectLength == aS.RightSpliceAllowance && aRect.RectWidth == aS.StripWidth;
  });
}

// Besides the cuts within the steps, the joint between two neighbouring steps has to go. It is
// removed just over the X range both steps share, because the rest of the lower step's top edge is
// the stair's outline and still has to be cut.
void RemoveStairInnerCuts(TKvVelmarCandidate& aCandidate, const TVelmarStairWaste& aStair) {
  for (std::size_t lI = 0; lI < aStair.Steps.size(); ++lI) {
    const TVelmarRect& lStep = aStair.Steps[lI];
    aCandidate.RemoveCutSpansInRect(lStep);
    if (lI == 0) continue;
    const TVelmarRect& lBelow = aStair.Steps[lI - 1];
    const std::int64_t lFrom = std::max(lStep.X, lBelow.X);
    const std::int64_t lTo = std::min(lStep.End(), lBelow.End());
    // Steps that do not meet exactly, or share no stretch of X, have no joint. Example: a lower
    // step from X 100 to 500 under an upper one from 300 to 500 loses the cut from 300 to 500 and
    // keeps 100 to 300.
    if (lBelow.Y == lStep.Bottom() && lFrom < lTo) aCandidate.RemoveHorizontalCutSpan(lBelow.Y, lFrom, lTo);
  }
}

namespace {

// Compares with the physical edges of the roll, not with the usable area inside the edging.
bool OnRollBorder(const TKvVelmarCandidate& aC, const TVelmarRect& aR) {
  return aR.Y == 0 || aR.Bottom() == aC.Roll.RollWidth || aR.X == 0 || aR.End() == aC.Roll.RollLength;
}

// Joins two rectangles only along a complete common edge, so the result is again a rectangle
// covering exactly both areas. Example: {0, 0, 100, 50} and {100, 0, 40, 50} give {0, 0, 140, 50}.
// On false, aA is unchanged.
bool MergeWastePair(TVelmarRect& aA, const TVelmarRect& aB) {
  if (aA.Y == aB.Y && aA.RectWidth == aB.RectWidth) {
    if (aA.End() == aB.X) {
      aA.RectLength += aB.RectLength;
      return true;
    }
    if (aB.End() == aA.X) {
      aA.X = aB.X;
      aA.RectLength += aB.RectLength;
      return true;
    }
  } else if (aA.X == aB.X && aA.RectLength == aB.RectLength) {
    if (aA.Bottom() == aB.Y) {
      aA.RectWidth += aB.RectWidth;
      return true;
    }
    if (aB.Bottom() == aA.Y) {
      aA.Y = aB.Y;
      aA.RectWidth += aB.RectWidth;
      return true;
    }
  }
  return false;
}

// Makes at most one merge per call. The merged rectangle takes the place of the earlier one and
// may now line up with entries already passed over, so the search has to start again from the
// front.
bool MergePlainWastePass(TKvVelmarCandidate& aC) {
  // Both partners need to lie on the roll border; waste enclosed in the layout keeps its division,
  // as does waste reserved as splice allowance.
  auto lTakesPart = [&](const TVelmarRect& aR) { return !IsSpliceAllowanceWaste(aC, aR) && OnRollBorder(aC, aR); };
  const std::size_t lCount = aC.Waste.size();
  for (std::size_t lI = 0; lI < lCount && lI < aC.Waste.size(); ++lI) {
    if (!lTakesPart(aC.Waste[lI])) continue;
    for (std::size_t lK = lI + 1; lK < aC.Waste.size(); ++lK) {
      if (!lTakesPart(aC.Waste[lK])) continue;
      TVelmarRect lGrown = aC.Waste[lI];
      if (!MergeWastePair(lGrown, aC.Waste[lK])) continue;
      aC.Waste[lI] = lGrown;
      aC.Waste.erase(aC.Waste.begin() + static_cast<std::ptrdiff_t>(lK));
      return true;
    }
  }
  return false;
}

}  // namespace

void MergePlainWasteRects(TKvVelmarCandidate& aCandidate) {
  // Ends by itself, since each successful pass leaves one rectangle fewer in the list.
  while (MergePlainWastePass(aCandidate)) {
  }
}

namespace {

// The limits that growth may not cross on the left, right and bottom. The top limit is not held
// here; OneStepGrowth tests it directly against the edging.
struct TGrowBounds {
  std::int64_t LeftBound = 0;
  std::int64_t UsableRight = 0;
  std::int64_t UsableBottom = 0;
};

// A growth of step 0 of one stair over waste rectangle W: the grown step, the leftovers of W and the cut span that
// used to separate the two.
struct TGrowth {
  TVelmarRect Grown;
  std::vector<TVelmarRect> Leftovers;
  bool CutVertical = false;
  std::int64_t CutAt = 0;
  std::int64_t CutFrom = 0;
  std::int64_t CutTo = 0;
};

// Tries the new step on a copy, so that a refusal leaves the remnant as it was. The whole stair is
// judged, because changing one step can break a rule that concerns its neighbours.
bool StairAcceptsStep(const TKvVelmarCandidate& aC, const TVelmarStairWaste& aStair, std::size_t aK,
                      const TVelmarRect& aR) {
  TVelmarStairWaste lCopy = aStair;
  lCopy.Steps[aK] = aR;
  return IsValidReusableStair(aC, lCopy, TVelmarStairSite::Growth);
}

// The parts of aW beside the step, for growth up or down. They keep the full height of aW, and a
// side where aW ends flush with the step gives no part, so no empty rectangle enters the waste.
void HorizontalLeftovers(const TVelmarRect& aW, const TVelmarRect& aS, std::vector<TVelmarRect>& aOut) {
  if (aW.X < aS.X) aOut.push_back({aW.X, aW.Y, aS.X - aW.X, aW.RectWidth});
  if (aW.End() > aS.End()) aOut.push_back({aS.End(), aW.Y, aW.End() - aS.End(), aW.RectWidth});
}

// The counterpart for growth to the left or right: the parts of aW above and below the step, in
// the full length of aW.
void VerticalLeftovers(const TVelmarRect& aW, const TVelmarRect& aS, std::vector<TVelmarRect>& aOut) {
  if (aW.Y < aS.Y) aOut.push_back({aW.X, aW.Y, aW.RectLength, aS.Y - aW.Y});
  if (aW.Bottom() > aS.Bottom()) aOut.push_back({aW.X, aS.Bottom(), aW.RectLength, aW.Bottom() - aS.Bottom()});
}

// Carries out a growth that has already been accepted. The used waste is replaced by its
// leftovers, so the area is neither lost nor counted twice. Appending the leftovers shifts
// indices, so the caller must not go on using its waste index afterwards.
void ApplyGrowth(TKvVelmarCandidate& aC, std::size_t aStair, std::size_t aWaste, const TGrowth& aG) {
  aC.RemoveCutSpansInRect(aG.Grown);
  aC.ReusableWaste[aStair].Steps[0] = aG.Grown;
  aC.Waste.erase(aC.Waste.begin() + static_cast<std::ptrdiff_t>(aWaste));
  aC.Waste.insert(aC.Waste.end(), aG.Leftovers.begin(), aG.Leftovers.end());
  if (aG.CutVertical) {
    aC.RemoveVerticalCutSpan(aG.CutAt, aG.CutFrom, aG.CutTo);
  } else {
    aC.RemoveHorizontalCutSpan(aG.CutAt, aG.CutFrom, aG.CutTo);
  }
  // Runs last because it reads the steps from the candidate and has to see the grown step 0.
  RemoveStairInnerCuts(aC, aC.ReusableWaste[aStair]);
}

// The geometry cases of a one-step remnant, in order; empty when W matches none. aMatched tells a case matched.
std::optional<TGrowth> OneStepGrowth(const TKvVelmarCandidate& aC, const TVelmarRect& aS, const TVelmarRect& aW,
                                     const TGrowBounds& aB) {
  const TVelmarReusableConfig& lR = aC.Material.Reusable;
  const bool lOptimal = aC.Device.EdgingCuts == vecOptimal;
  TGrowth lG;
  // Waste above: it must span the whole length of the step and end at its top. Example: step {500,
  // 300, 200, 100} and waste {400, 200, 400, 100} grow to {500, 200, 200, 200}, leaving {400, 200,
  // 100, 100} and {700, 200, 100, 100}, and the cut at Y 300 goes from X 500 to 700. Without
  // optimal edging cuts the waste may not reach into the top edging.
  if (aW.X <= aS.X && aW.End() >= aS.End() && aW.Bottom() == aS.Y && (lOptimal || aW.Y >= aC.Roll.Edging.Top)) {
    lG.Grown = {aS.X, aS.Y - aW.RectWidth, aS.RectLength, aS.RectWidth + aW.RectWidth};
    // An empty growth, unlike nullopt, says that the position matched but the size did not; the
    // cases below are then not tried for this waste.
    if (!IsUsableReusableRect(lR, aS.RectLength, lG.Grown.RectWidth)) return TGrowth{};
    HorizontalLeftovers(aW, aS, lG.Leftovers);
    lG.CutAt = aS.Y;
  } else if (aW.Y == aS.Bottom() && aW.X <= aS.X && aW.End() >= aS.End() && aW.Bottom() <= aB.UsableBottom) {
    lG.Grown = {aS.X, aS.Y, aS.RectLength, aS.RectWidth + aW.RectWidth};
    if (!IsUsableReusableRect(lR, aS.RectLength, lG.Grown.RectWidth)) return TGrowth{};
    HorizontalLeftovers(aW, aS, lG.Leftovers);
    lG.CutAt = aW.Y;
  } else if (aW.X == 0 && aW.End() == aS.X && aW.Y <= aS.Y && aW.Bottom() >= aS.Bottom() && aW.X >= aB.LeftBound) {
    lG.Grown = {0, aS.Y, aS.RectLength + aW.RectLength, aS.RectWidth};
    if (!IsUsableReusableRect(lR, lG.Grown.RectLength, aS.RectWidth)) return TGrowth{};
    VerticalLeftovers(aW, aS, lG.Leftovers);
    lG.CutVertical = true;
    lG.CutAt = aS.X;
  } else if (!IsSpliceAllowanceWaste(aC, aW) && aW.X == aS.End() && aW.Y <= aS.Y && aW.Bottom() >= aS.Bottom() &&
             aW.End() <= aB.UsableRight) {
    lG.Grown = {aS.X, aS.Y, aS.RectLength + aW.RectLength, aS.RectWidth};
    if (!IsUsableReusableRect(lR, lG.Grown.RectLength, aS.RectWidth)) return TGrowth{};
    VerticalLeftovers(aW, aS, lG.Leftovers);
    lG.CutVertical = true;
    lG.CutAt = aW.X;
  } else {
    return std::nullopt;
  }
  // The removed cut covers just the edge of the old step. Beyond it the same line still parts the
  // leftovers from whatever lies next to them.
  lG.CutFrom = lG.CutVertical ? aS.Y : aS.X;
  lG.CutTo = lG.CutVertical ? aS.Bottom() : aS.End();
  return lG;
}

bool GrowOneStep(TKvVelmarCandidate& aC, std::size_t aStair, const TGrowBounds& aB) {
  const TVelmarRect lS0 = aC.ReusableWaste[aStair].Steps[0];
  // Goes from the newest waste to the oldest and stops at the first growth, since ApplyGrowth
  // changes the list being walked and makes lS0 outdated.
  for (std::size_t lW = aC.Waste.size(); lW-- > 0;) {
    const std::optional<TGrowth> lG = OneStepGrowth(aC, lS0, aC.Waste[lW], aB);
    // A matched case refused by its size rule comes back with an empty grown step: W is given up.
    if (!lG || lG->Grown.RectLength <= 0) continue;
    if (!StairAcceptsStep(aC, aC.ReusableWaste[aStair], 0, lG->Grown)) continue;
    ApplyGrowth(aC, aStair, lW, *lG);
    return true;
  }
  return false;
}

// For stairs of two or more steps: lengthening the bottom step downwards leaves its length and the
// steps above untouched, so the stair keeps its shape. The waste must lie directly below and span
// the full length of step 0.
bool GrowStairBottom(TKvVelmarCandidate& aC, std::size_t aStair, const TGrowBounds& aB) {
  const TVelmarRect lS0 = aC.ReusableWaste[aStair].Steps[0];
  for (std::size_t lW = aC.Waste.size(); lW-- > 0;) {
    const TVelmarRect lWr = aC.Waste[lW];
    if (!(lWr.Y == lS0.Bottom() && lWr.X <= lS0.X && lWr.End() >= lS0.End() && lWr.Bottom() <= aB.UsableBottom)) {
      continue;
    }
    TGrowth lG;
    lG.Grown = {lS0.X, lS0.Y, lS0.RectLength, lS0.RectWidth + lWr.RectWidth};
    if (!RectFitsReusableSizes(aC.Material.Reusable, lG.Grown.RectLength, lG.Grown.RectWidth)) continue;
    if (!StairAcceptsStep(aC, aC.ReusableWaste[aStair], 0, lG.Grown)) continue;
    HorizontalLeftovers(lWr, lS0, lG.Leftovers);
    lG.CutAt = lWr.Y;
    lG.CutFrom = lS0.X;
    lG.CutTo = lS0.End();
    ApplyGrowth(aC, aStair, lW, lG);
    return true;
  }
  return false;
}

// Widens the whole stair to the right. Every step gains the same length, which keeps the right
// edges aligned and the differences between steps intact: lengths 300 and 200 with waste 50 long
// become 350 and 250. The waste therefore has to cover the stair's full height, from lTopY to
// lBottomY.
bool GrowStairRight(TKvVelmarCandidate& aC, std::size_t aStair, const TGrowBounds& aB) {
  TVelmarStairWaste& lStair = aC.ReusableWaste[aStair];
  if (lStair.Orientation != soRightAligned) return false;
  const std::int64_t lRightX = lStair.Steps[0].End();
  std::int64_t lTopY = lStair.Steps[0].Y;
  std::int64_t lBottomY = lStair.Steps[0].Bottom();
  for (const TVelmarRect& lStep : lStair.Steps) {
    if (lStep.End() != lRightX) return false;
    lTopY = std::min(lTopY, lStep.Y);
    lBottomY = std::max(lBottomY, lStep.Bottom());
  }
  for (std::size_t lW = aC.Waste.size(); lW-- > 0;) {
    const TVelmarRect lWr = aC.Waste[lW];
    if (IsSpliceAllowanceWaste(aC, lWr) || lWr.X != lRightX || lWr.Y > lTopY || lWr.Bottom() < lBottomY ||
        lWr.End() > aB.UsableRight) {
      continue;
    }
    TVelmarStairWaste lCopy = lStair;
    bool lFits = true;
    for (TVelmarRect& lStep : lCopy.Steps) {
      lStep.RectLength += lWr.RectLength;
      // Each lengthened step has to fit the sizes by itself; one misfit gives up this waste for
      // the whole stair.
      lFits = lFits && RectFitsReusableSizes(aC.Material.Reusable, lStep.RectLength, lStep.RectWidth);
    }
    if (!lFits || !IsValidReusableStair(aC, lCopy, TVelmarStairSite::Growth)) continue;
    for (std::size_t lI = 0; lI < lCopy.Steps.size(); ++lI) {
      aC.RemoveCutSpansInRect(lCopy.Steps[lI]);
      aC.ReusableWaste[aStair].Steps[lI] = lCopy.Steps[lI];
    }
    aC.Waste.erase(aC.Waste.begin() + static_cast<std::ptrdiff_t>(lW));
    // Waste that stands out above or below the stair stays plain waste. These parts use lWr, a
    // copy, because the list entry has just been erased.
    if (lWr.Y < lTopY) aC.Waste.push_back({lWr.X, lWr.Y, lWr.RectLength, lTopY - lWr.Y});
    if (lWr.Bottom() > lBottomY) aC.Waste.push_back({lWr.X, lBottomY, lWr.RectLength, lWr.Bottom() - lBottomY});
    aC.RemoveVerticalCutSpan(lRightX, lTopY, lBottomY);
    RemoveStairInnerCuts(aC, aC.ReusableWaste[aStair]);
    return true;
  }
  return false;
}

// Lengthens only the bottom step to the left. It is already the longest step of a right-aligned
// stair, so the order of lengths holds; an upper step could not grow this way without changing
// that outline. The waste must cover the full height of step 0.
bool GrowStairLeft(TKvVelmarCandidate& aC, std::size_t aStair, const TGrowBounds& aB) {
  if (aC.ReusableWaste[aStair].Orientation != soRightAligned) return false;
  const TVelmarRect lS0 = aC.ReusableWaste[aStair].Steps[0];
  for (std::size_t lW = aC.Waste.size(); lW-- > 0;) {
    const TVelmarRect lWr = aC.Waste[lW];
    if (IsSpliceAllowanceWaste(aC, lWr) || lWr.End() != lS0.X || lWr.Y > lS0.Y || lWr.Bottom() < lS0.Bottom() ||
        lWr.X < aB.LeftBound) {
      continue;
    }
    TGrowth lG;
    lG.Grown = {lWr.X, lS0.Y, lS0.RectLength + lWr.RectLength, lS0.RectWidth};
    if (!IsUsableReusableRect(aC.Material.Reusable, lG.Grown.RectLength, lS0.RectWidth)) continue;
    if (!StairAcceptsStep(aC, aC.ReusableWaste[aStair], 0, lG.Grown)) continue;
    VerticalLeftovers(lWr, lS0, lG.Leftovers);
    lG.CutVertical = true;
    lG.CutAt = lS0.X;
    lG.CutFrom = lS0.Y;
    lG.CutTo = lS0.Bottom();
    ApplyGrowth(aC, aStair, lW, lG);
    return true;
  }
  return false;
}

bool GrowSweep(TKvVelmarCandidate& aC, const TGrowBounds& aB) {
  // Merging comes first because waste has to span a complete side of a step to be used: two border
  // pieces that each cover half a side become usable once they are one rectangle. Leftovers of the
  // previous growth get the same chance.
  MergePlainWasteRects(aC);
  const std::size_t lCount = aC.ReusableWaste.size();
  for (std::size_t lI = 0; lI < lCount && lI < aC.ReusableWaste.size(); ++lI) {
    const std::size_t lSteps = aC.ReusableWaste[lI].Steps.size();
    if (lSteps == 0) continue;
    if (lSteps == 1) {
      if (GrowOneStep(aC, lI, aB)) return true;
      continue;
    }
    // The order sets the preference: downwards, then right, then left. The first growth that
    // succeeds ends the sweep.
    if (GrowStairBottom(aC, lI, aB) || GrowStairRight(aC, lI, aB) || GrowStairLeft(aC, lI, aB)) return true;
  }
  return false;
}

}  // namespace

void GrowReusablesIntoWaste(TKvVelmarCandidate& aCandidate) {
  if (!aCandidate.Material.Reusable.Enabled) return;
  TGrowBounds lB;
  // With edging cuts other than optimal the margins are out of reach: a roll 10000 long with a
  // right edging of 20 gives UsableRight 9980. With optimal edging cuts growth may go up to the
  // roll's own edges.
  if (aCandidate.Device.EdgingCuts != vecOptimal) {
    lB = {aCandidate.Roll.Edging.Left, aCandidate.Roll.RollLength - aCandidate.Roll.Edging.Right,
          aCandidate.Roll.RollWidth - aCandidate.Roll.Edging.Bottom};
  } else {
    lB = {0, aCandidate.Roll.RollLength, aCandidate.Roll.RollWidth};
  }
  // Each growth moves area from the plain waste into a remnant, so the sweeps run out of waste to
  // use.
  while (GrowSweep(aCandidate, lB)) {
  }
}

namespace {

struct TExtent {
  std::int64_t RightX = 0;
  std::int64_t TopY = 0;
  std::int64_t BottomY = 0;
};

// Finds the common right edge and the height range of a remnant. A single rectangle counts as
// right-aligned whatever its Orientation says. aE is to be read only after true, as it may be
// partly filled on false.
bool RightAlignedExtent(const TVelmarStairWaste& aStair, TExtent& aE) {
  if (aStair.Steps.empty()) return false;
  if (aStair.Steps.size() >= 2 && aStair.Orientation != soRightAligned) return false;
  aE = {aStair.Steps[0].End(), aStair.Steps[0].Y, aStair.Steps[0].Bottom()};
  for (const TVelmarRect& lStep : aStair.Steps) {
    if (lStep.End() != aE.RightX) return false;
    aE.TopY = std::min(aE.TopY, lStep.Y);
    aE.BottomY = std::max(aE.BottomY, lStep.Bottom());
  }
  return true;
}

// Compares the longer side with the longer limit and the shorter with the shorter, so the result
// does not depend on how the rectangle lies. A limit of 0 or less means no limit, but an empty
// side never fits.
bool FitsBothSides(const TVelmarReusableConfig& aR, std::int64_t aA, std::int64_t aB) {
  if (aA <= 0 || aB <= 0) return false;
  const std::int64_t lLonger = std::max(aA, aB);
  const std::int64_t lShorter = std::min(aA, aB);
  if (aR.MaxLongerLength > 0 && lLonger > aR.MaxLongerLength) return false;
  return aR.MaxShorterLength <= 0 || lShorter <= aR.MaxShorterLength;
}

bool CoversSpan(const TVelmarRect& aR, std::int64_t aY0, std::int64_t aY1) { return aR.Y <= aY0 && aR.Bottom() >= aY1; }

// Expects bands from the bottom up. A band with the same left edge as the step beneath it extends
// that step instead of opening a new one, because equal lengths would break the rule that steps
// get shorter. Example: a band from Y 300 to 400 on a step {100, 400, 300, 100} makes it {100,
// 300, 300, 200}.
void AddMergeStep(std::vector<TVelmarRect>& aSteps, std::int64_t aTop, std::int64_t aBottom, std::int64_t aLeft,
                  std::int64_t aRightEdge) {
  if (aBottom <= aTop || aLeft >= aRightEdge) return;
  if (!aSteps.empty() && aSteps.back().X == aLeft && aSteps.back().Y == aBottom) {
    aSteps.back().Y = aTop;
    aSteps.back().RectWidth += aBottom - aTop;
    return;
  }
  aSteps.push_back({aLeft, aTop, aRightEdge - aLeft, aBottom - aTop});
}

// Merges two remnants into one right-aligned stair. Each of Extension, Side and Stacked recognises
// one position of the pair, builds the merged steps, has them checked by CheckSteps and hands them
// to Commit, which swaps the remnants. The cuts are removed only after Commit has succeeded.
class TPairMerger {
 public:
  TPairMerger(TKvVelmarCandidate& aC, bool aAllowStairGrowth)
      : theC(aC), theGrowth(aAllowStairGrowth), theMaxSteps(MaxStairSteps(aC.Roll, aC.Material.Reusable)) {}

  // Tries extensions over all pairs first, then side joins, then stacking, and returns after the
  // first merge. Both orders of a pair are visited because aI and aJ play different parts.
  bool Sweep() {
    const std::size_t lN = theC.ReusableWaste.size();
    for (std::size_t lI = 0; lI < lN; ++lI) {
      if (lI >= theC.ReusableWaste.size() || theC.ReusableWaste[lI].Steps.size() <= 1) continue;
      for (std::size_t lJ = 0; lJ < lN; ++lJ) {
        if (Valid(lI, lJ) && Extension(lI, lJ)) return true;
      }
    }
    for (std::size_t lI = 0; lI < lN; ++lI) {
      for (std::size_t lJ = 0; lJ < lN; ++lJ) {
        if (Valid(lI, lJ) && Side(lI, lJ)) return true;
      }
    }
    for (std::size_t lI = 0; lI < lN; ++lI) {
      for (std::size_t lJ = 0; lJ < lN; ++lJ) {
        if (Valid(lI, lJ) && Stacked(lI, lJ)) return true;
      }
    }
    return false;
  }

 private:
  bool Valid(std::size_t aI, std::size_t aJ) const {
    return aI != aJ && aI < theC.ReusableWaste.size() && aJ < theC.ReusableWaste.size();
  }

  // The merged shape from horizontal bands between the edges, bottom band first; aSideLeft picks the left edge of
  // a band (false: no merge).
  template <class TPick>
  bool BuildBands(const std::vector<std::int64_t>& aEdges, std::int64_t aRightEdge, TPick aPick,
                  std::vector<TVelmarRect>& aSteps) const {
    std::vector<std::int64_t> lBreaks;
    for (const std::int64_t lEdge : aEdges) {
      if (std::find(lBreaks.begin(), lBreaks.end(), lEdge) == lBreaks.end()) lBreaks.push_back(lEdge);
    }
    // Sorted, distinct edges bound the bands, and walking them backwards gives the lowest band
    // first. Edges 0, 100 and 300 give the bands 100 to 300 and then 0 to 100.
    std::sort(lBreaks.begin(), lBreaks.end());
    if (lBreaks.size() < 2) return false;
    for (std::size_t lK = lBreaks.size() - 1; lK-- > 0;) {
      std::int64_t lLeft = 0;
      if (!aPick(lBreaks[lK], lBreaks[lK + 1], lLeft)) return false;
      AddMergeStep(aSteps, lBreaks[lK], lBreaks[lK + 1], lLeft, aRightEdge);
    }
    return true;
  }

  // Checks the merged steps before the full stair rules: sizes, stock holes, no gap between steps,
  // and lengths that strictly fall towards the top. The minimums apply to the bottom step's width
  // and the top step's length.
  bool CheckSteps(const std::vector<TVelmarRect>& aSteps, std::size_t aMin, std::int64_t aArea) const {
    const TVelmarReusableConfig& lR = theC.Material.Reusable;
    if (aSteps.size() < aMin) return false;
    if (theGrowth && static_cast<int>(aSteps.size()) > theMaxSteps) return false;
    std::int64_t lArea = 0;
    for (std::size_t lI = 0; lI < aSteps.size(); ++lI) {
      const TVelmarRect& lS = aSteps[lI];
      if (!FitsBothSides(lR, lS.RectWidth, lS.RectLength) || theC.RectOverlapsStockHole(lS)) return false;
      if (lI > 0 && (lS.Bottom() != aSteps[lI - 1].Y || lS.RectLength >= aSteps[lI - 1].RectLength)) return false;
      lArea += VelmarRectArea(lS);
    }
    if (aSteps.size() > 1) {
      if (lR.MinShorterLength > 0 && aSteps.front().RectWidth < lR.MinShorterLength) return false;
      if (lR.MinLongerLength > 0 && aSteps.back().RectLength < lR.MinLongerLength) return false;
    }
    // The merged shape must cover exactly the area of the pair. A larger area means that a gap
    // between the two, which is not free material, was taken in.
    return lArea == aArea;
  }

  // Replaces remnants aI and aJ by the merged stair when it passes, else by the centre-of-gravity alternative; the
  // new stairs are the ones from theFirstNew on.
  bool Commit(const std::vector<TVelmarRect>& aSteps, std::size_t aI, std::size_t aJ) {
    if (aSteps.empty() || static_cast<int>(aSteps.size()) > theMaxSteps) return false;
    TVelmarStairWaste lStair{soRightAligned, aSteps};
    if (!IsValidReusableStair(theC, lStair, TVelmarStairSite::PairMerge)) return TryCogMergeReplacement(lStair, aI, aJ);
    DeletePair(aI, aJ);
    theC.ReusableWaste.push_back(std::move(lStair));
    return true;
  }

  // A merged stair that only the lift or centre-of-gravity rule refuses may still give way to fewer remnants of its
  // region, the rest of it becoming plain waste (only while the centre-of-gravity alternatives are active).
  bool TryCogMergeReplacement(const TVelmarStairWaste& aStair, std::size_t aI, std::size_t aJ) {
    if (!FailsOnlyByLiftOrCog(theC, aStair)) return false;
    std::vector<TVelmarRect> lWaste;
    std::vector<TVelmarStairWaste> lTarget;
    const std::vector<int> lSources = {static_cast<int>(aI), static_cast<int>(aJ)};
    // The alternative is worked out while the pair is still in the list, because lSources refers
    // to it by index.
    if (!FewerRemnantsAlternative(theC, aStair, lSources, lWaste, lTarget)) return false;
    DeletePair(aI, aJ);
    for (TVelmarStairWaste& lNew : lTarget) theC.ReusableWaste.push_back(std::move(lNew));
    theC.Waste.insert(theC.Waste.end(), lWaste.begin(), lWaste.end());
    return true;
  }

  // Deletes remnants aI and aJ (the higher index first) and marks where the stairs appended next begin.
  void DeletePair(std::size_t aI, std::size_t aJ) {
    theC.ReusableWaste.erase(theC.ReusableWaste.begin() + static_cast<std::ptrdiff_t>(std::max(aI, aJ)));
    theC.ReusableWaste.erase(theC.ReusableWaste.begin() + static_cast<std::ptrdiff_t>(std::min(aI, aJ)));
    theFirstNew = theC.ReusableWaste.size();
  }

  // Drops the cuts that run inside the stairs the last commit appended.
  void RemoveNewStairCuts() {
    for (std::size_t lI = theFirstNew; lI < theC.ReusableWaste.size(); ++lI) {
      RemoveStairInnerCuts(theC, theC.ReusableWaste[lI]);
    }
  }

  std::int64_t PairArea(std::size_t aI, std::size_t aJ) const {
    return theC.ReusableWaste[aI].TotalArea() + theC.ReusableWaste[aJ].TotalArea();
  }

  // Adds a rectangle on the left of a stair's bottom step, flush with the stair's bottom. A lower
  // rectangle splits that step: with steps {200, 200, 300, 100} and {300, 100, 200, 100}, adding
  // {100, 250, 100, 50} gives {100, 250, 400, 50}, {200, 200, 300, 50} and {300, 100, 200, 100}.
  // One taller than the bottom step would leave a gap beside the step above and fails the area
  // check.
  bool Extension(std::size_t aI, std::size_t aJ) {
    const TVelmarStairWaste& lA = theC.ReusableWaste[aI];
    const TVelmarStairWaste& lJ = theC.ReusableWaste[aJ];
    TExtent lE;
    if (lA.Steps.size() <= 1 || lJ.Steps.size() != 1 || !RightAlignedExtent(lA, lE)) return false;
    // Copies, since both are needed after Commit has erased the remnants that lA and lJ refer to.
    const TVelmarRect lB = lJ.Steps[0];
    const TVelmarRect lS0 = lA.Steps[0];
    if (lB.End() != lS0.X || lB.Bottom() != lE.BottomY || lB.Y < lE.TopY || lB.Y >= lE.BottomY) return false;
    std::vector<std::int64_t> lEdges{lE.TopY, lE.BottomY, lB.Y, lB.Bottom()};
    for (const TVelmarRect& lS : lA.Steps) lEdges.insert(lEdges.end(), {lS.Y, lS.Bottom()});
    std::vector<TVelmarRect> lSteps;
    auto lPick = [&](std::int64_t aY0, std::int64_t aY1, std::int64_t& aLeft) {
      auto lIt = std::find_if(lA.Steps.begin(), lA.Steps.end(),
                              [&](const TVelmarRect& aS) { return CoversSpan(aS, aY0, aY1); });
      if (lIt == lA.Steps.end()) return false;
      aLeft = CoversSpan(lB, aY0, aY1) ? lB.X : lIt->X;
      return true;
    };
    if (!BuildBands(lEdges, lE.RightX, lPick, lSteps) || !CheckSteps(lSteps, 2, PairArea(aI, aJ))) return false;
    if (!Commit(lSteps, aI, aJ)) return false;
    theC.RemoveVerticalCutSpan(lS0.X, lB.Y, lB.Bottom());
    RemoveNewStairCuts();
    return true;
  }

  // Adds a rectangle along the whole right side of a remnant. Where it stands out above, it forms
  // the top step: {100, 200, 300, 100} with {400, 100, 50, 200} gives {100, 200, 350, 100} and
  // {400, 100, 50, 100}. Standing out below would put a shorter step at the bottom, which
  // CheckSteps refuses.
  bool Side(std::size_t aI, std::size_t aJ) {
    const TVelmarStairWaste& lA = theC.ReusableWaste[aI];
    const TVelmarStairWaste& lJ = theC.ReusableWaste[aJ];
    TExtent lE;
    if (!RightAlignedExtent(lA, lE) || lJ.Steps.size() != 1) return false;
    const TVelmarRect lB = lJ.Steps[0];
    if (lB.RectLength <= 0 || lB.X != lE.RightX || lB.Y > lE.TopY || lB.Bottom() < lE.BottomY) return false;
    std::vector<std::int64_t> lEdges{std::min(lE.TopY, lB.Y), std::max(lE.BottomY, lB.Bottom()), lB.Y, lB.Bottom()};
    for (const TVelmarRect& lS : lA.Steps) lEdges.insert(lEdges.end(), {lS.Y, lS.Bottom()});
    std::vector<TVelmarRect> lSteps;
    auto lPick = [&](std::int64_t aY0, std::int64_t aY1, std::int64_t& aLeft) {
      auto lIt = std::find_if(lA.Steps.begin(), lA.Steps.end(),
                              [&](const TVelmarRect& aS) { return CoversSpan(aS, aY0, aY1); });
      if (lIt != lA.Steps.end()) {
        aLeft = lIt->X;
        return true;
      }
      aLeft = lB.X;
      return CoversSpan(lB, aY0, aY1);
    };
    // At least two steps are required, so two rectangles of equal height are not joined here;
    // MergeSideBySideRemnantRects handles that position.
    if (!BuildBands(lEdges, lB.End(), lPick, lSteps) || !CheckSteps(lSteps, 2, PairArea(aI, aJ))) return false;
    if (!Commit(lSteps, aI, aJ)) return false;
    theC.RemoveVerticalCutSpan(lE.RightX, lE.TopY, lE.BottomY);
    RemoveNewStairCuts();
    return true;
  }

  // Puts remnant aI on top of aJ when their right edges agree and the bottom of aI is the top of
  // aJ.
  bool Stacked(std::size_t aI, std::size_t aJ) {
    const TVelmarStairWaste& lI = theC.ReusableWaste[aI];
    const TVelmarStairWaste& lJ = theC.ReusableWaste[aJ];
    TExtent lEi;
    TExtent lEj;
    if (!RightAlignedExtent(lI, lEi) || !RightAlignedExtent(lJ, lEj)) return false;
    if (lEi.RightX != lEj.RightX || lEi.BottomY != lEj.TopY) return false;
    std::vector<TVelmarRect> lSteps = lJ.Steps;
    lSteps.insert(lSteps.end(), lI.Steps.begin(), lI.Steps.end());
    std::stable_sort(lSteps.begin(), lSteps.end(),
                     [](const TVelmarRect& aL, const TVelmarRect& aR) { return aL.Y > aR.Y; });
    for (std::size_t lK = 1; lK < lSteps.size();) {
      const TVelmarRect& lBelow = lSteps[lK - 1];
      const TVelmarRect& lUp = lSteps[lK];
      if (lUp.Bottom() != lBelow.Y) return false;
      // Equal lengths melt into one step, and lK stays in place so that the enlarged step is
      // compared with the next one. A longer step above a shorter one ends the attempt.
      if (lUp.RectLength == lBelow.RectLength) {
        lSteps[lK - 1].Y = lUp.Y;
        lSteps[lK - 1].RectWidth += lUp.RectWidth;
        lSteps.erase(lSteps.begin() + static_cast<std::ptrdiff_t>(lK));
      } else if (lUp.RectLength < lBelow.RectLength) {
        ++lK;
      } else {
        return false;
      }
    }
    // The joint runs from the larger left edge of the two meeting steps to the common right edge.
    // It is worked out before Commit, which invalidates lI and lJ.
    const std::int64_t lJointX = std::max(lI.Steps[0].X, lJ.Steps.back().X);
    const std::int64_t lJointY = lEi.BottomY;
    // One step is enough here, as two rectangles of equal length stack into a single rectangle.
    if (!CheckSteps(lSteps, 1, PairArea(aI, aJ)) || !Commit(lSteps, aI, aJ)) return false;
    theC.RemoveHorizontalCutSpan(lJointY, lJointX, lEi.RightX);
    RemoveNewStairCuts();
    return true;
  }

  TKvVelmarCandidate& theC;
  bool theGrowth;
  int theMaxSteps;
  std::size_t theFirstNew = 0;
};

}  // namespace

void MergeAdjacentRightAlignedReusables(TKvVelmarCandidate& aCandidate, bool aAllowStairGrowth) {
  const TVelmarReusableConfig& lR = aCandidate.Material.Reusable;
  if (!lR.Enabled || !lR.AllowStairs || aCandidate.ReusableWaste.size() < 2) return;
  TPairMerger lMerger(aCandidate, aAllowStairGrowth);
  while (aCandidate.ReusableWaste.size() >= 2 && lMerger.Sweep()) {
  }
}

namespace {

// Joins two one-step remnants that lie in the same rows and touch, whichever of them is on the
// left. The joined rectangle stays at index lI and entry lJ is erased; as lJ is greater, lI
// remains valid.
bool SideBySideSweep(TKvVelmarCandidate& aC) {
  auto& lList = aC.ReusableWaste;
  for (std::size_t lI = 0; lI < lList.size(); ++lI) {
    if (lList[lI].Steps.size() != 1) continue;
    for (std::size_t lJ = lI + 1; lJ < lList.size(); ++lJ) {
      if (lList[lJ].Steps.size() != 1) continue;
      const TVelmarRect lA = lList[lI].Steps[0];
      const TVelmarRect lB = lList[lJ].Steps[0];
      if (lA.Y != lB.Y || lA.RectWidth != lB.RectWidth) continue;
      TVelmarRect lJoined = lA;
      std::int64_t lJointX = 0;
      if (lA.End() == lB.X) {
        lJoined.RectLength += lB.RectLength;
        lJointX = lB.X;
      } else if (lB.End() == lA.X) {
        lJoined = {lB.X, lA.Y, lA.RectLength + lB.RectLength, lA.RectWidth};
        lJointX = lA.X;
      } else {
        continue;
      }
      TVelmarStairWaste lCopy = lList[lI];
      lCopy.Steps[0] = lJoined;
      if (!IsValidReusableStair(aC, lCopy, TVelmarStairSite::SideBySideMerge)) continue;
      lList[lI].Steps[0] = lJoined;
      lList.erase(lList.begin() + static_cast<std::ptrdiff_t>(lJ));
      aC.RemoveVerticalCutSpan(lJointX, lA.Y, lA.Bottom());
      return true;
    }
  }
  return false;
}

}  // namespace

void MergeSideBySideRemnantRects(TKvVelmarCandidate& aCandidate) {
  while (aCandidate.ReusableWaste.size() >= 2 && SideBySideSweep(aCandidate)) {
  }
}

namespace {

struct TBottomReusableRef {
  std::size_t Item = 0;
  TVelmarRect Rect;
};

// The edge between two neighbouring remnants, noted while stairs are planned and cut away once
// they have replaced their sources.
struct TInternalCutSpan {
  std::int64_t X = 0;
  std::int64_t TopY = 0;
  std::int64_t BottomY = 0;
};

// Recuts upright neighbours aA to aB, which stand on aBottomY and get taller to the right, into
// lying steps. Each step starts at its own rectangle's left edge, runs to the right end of the
// last one and reaches down to the top of the previous one. Example: {0, 300, 100, 100} and {100,
// 200, 100, 200} on bottom 400 become {0, 300, 200, 100} and {100, 200, 100, 100}, the same area
// of 30000.
bool BuildBottomStair(const TKvVelmarCandidate& aC, const std::vector<TBottomReusableRef>& aRefs, std::size_t aA,
                      std::size_t aB, std::int64_t aBottomY, TVelmarStairWaste& aStair) {
  const TVelmarReusableConfig& lR = aC.Material.Reusable;
  if (static_cast<int>(aB - aA + 1) > MaxStairSteps(aC.Roll, lR)) return false;
  aStair = TVelmarStairWaste{};
  const std::int64_t lRight = aRefs[aB].Rect.End();
  for (std::size_t lI = aA; lI <= aB; ++lI) {
    const TVelmarRect& lRef = aRefs[lI].Rect;
    const std::int64_t lBottom = lI == aA ? aBottomY : aRefs[lI - 1].Rect.Y;
    const TVelmarRect lStep{lRef.X, lRef.Y, lRight - lRef.X, lBottom - lRef.Y};
    if (lStep.RectLength <= 0 || lStep.RectWidth <= 0) return false;
    const std::int64_t lLonger = std::max(lStep.RectLength, lStep.RectWidth);
    const std::int64_t lShorter = std::min(lStep.RectLength, lStep.RectWidth);
    if (lR.MaxLongerLength > 0 && lLonger > lR.MaxLongerLength) return false;
    if (lR.MaxShorterLength > 0 && lShorter > lR.MaxShorterLength) return false;
    if (!aStair.Steps.empty() && lStep.RectLength >= aStair.Steps.back().RectLength) return false;
    aStair.Steps.push_back(lStep);
  }
  if (aStair.Steps.size() < 2) return false;
  if (lR.MinShorterLength > 0 && aStair.Steps.front().RectWidth < lR.MinShorterLength) return false;
  if (lR.MinLongerLength > 0 && aStair.Steps.back().RectLength < lR.MinLongerLength) return false;
  return IsValidReusableStair(aC, aStair, TVelmarStairSite::BottomStair);
}

}  // namespace

void ClearCutsInsideFreeRect(TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect) {
  aCandidate.RemoveCutSpansInRect(aRect);
}

// Plans all stairs first and changes the candidate only afterwards, because lRefs holds indices
// into ReusableWaste that an early erase would shift.
void ConvertSegmentBottomReusablesToStairs(TKvVelmarCandidate& aCandidate, std::int64_t aBottomY) {
  const TVelmarReusableConfig& lR = aCandidate.Material.Reusable;
  if (!lR.Enabled || !lR.AllowStairs || aCandidate.ReusableWaste.size() < 2) return;
  std::vector<TBottomReusableRef> lRefs;
  for (std::size_t lI = 0; lI < aCandidate.ReusableWaste.size(); ++lI) {
    const TVelmarStairWaste& lStair = aCandidate.ReusableWaste[lI];
    if (lStair.Steps.size() == 1 && lStair.Steps[0].Bottom() == aBottomY) lRefs.push_back({lI, lStair.Steps[0]});
  }
  if (lRefs.size() < 2) return;
  std::stable_sort(lRefs.begin(), lRefs.end(), [](const TBottomReusableRef& aL, const TBottomReusableRef& aR) {
    return aL.Rect.X != aR.Rect.X ? aL.Rect.X < aR.Rect.X : aL.Rect.Y < aR.Rect.Y;
  });
  std::vector<TVelmarStairWaste> lNew;
  std::vector<std::size_t> lSources;
  std::vector<TInternalCutSpan> lSpans;
  for (std::size_t lJ = 0; lJ < lRefs.size();) {
    std::size_t lE = lJ;
    // A run goes on while the next rectangle touches and its top is strictly higher. With tops at
    // 300, 200 and 200 it ends after the second, since an equal top would give a step without
    // height.
    while (lE + 1 < lRefs.size() && lRefs[lE].Rect.End() == lRefs[lE + 1].Rect.X &&
           lRefs[lE + 1].Rect.Y < lRefs[lE].Rect.Y) {
      ++lE;
    }
    if (lE == lJ) {
      ++lJ;
      continue;
    }
    bool lBuilt = false;
    // Tries the longest run first and drops rectangles from its right end until a stair is
    // accepted. If none is, the search resumes one rectangle further on; otherwise after the last
    // one used, so no remnant goes into two stairs.
    for (std::size_t lB = lE; lB > lJ && !lBuilt; --lB) {
      TVelmarStairWaste lStair;
      if (!BuildBottomStair(aCandidate, lRefs, lJ, lB, aBottomY, lStair)) continue;
      lNew.push_back(std::move(lStair));
      for (std::size_t lK = lJ; lK <= lB; ++lK) {
        if (std::find(lSources.begin(), lSources.end(), lRefs[lK].Item) == lSources.end())
          lSources.push_back(lRefs[lK].Item);
        // Two neighbours share an edge only from the lower of their tops down to the common
        // bottom.
        if (lK > lJ) lSpans.push_back({lRefs[lK].Rect.X, std::max(lRefs[lK - 1].Rect.Y, lRefs[lK].Rect.Y), aBottomY});
      }
      lJ = lB + 1;
      lBuilt = true;
    }
    if (!lBuilt) ++lJ;
  }
  if (lNew.empty()) return;
  for (const TVelmarStairWaste& lStair : lNew) {
    for (const TVelmarRect& lStep : lStair.Steps) ClearCutsInsideFreeRect(aCandidate, lStep);
  }
  std::sort(lSources.begin(), lSources.end());
  // Erases from the highest index down, so that the indices still to come stay valid.
  for (std::size_t lK = lSources.size(); lK-- > 0;) {
    aCandidate.ReusableWaste.erase(aCandidate.ReusableWaste.begin() + static_cast<std::ptrdiff_t>(lSources[lK]));
  }
  for (TVelmarStairWaste& lStair : lNew) aCandidate.ReusableWaste.push_back(std::move(lStair));
  for (const TInternalCutSpan& lSpan : lSpans) aCandidate.RemoveVerticalCutSpan(lSpan.X, lSpan.TopY, lSpan.BottomY);
}

void NormalizeSegmentReusableStairs(TKvVelmarCandidate& aCandidate) {
  if (!aCandidate.IsSegmentLayout) return;
  // The conversion uses one-step remnants that end exactly at the usable bottom, so a roll width
  // of 1250 with a bottom edging of 10 looks for 1240. Promotion follows, and merging comes last
  // so that promoted remnants can take part in it too.
  ConvertSegmentBottomReusablesToStairs(aCandidate, aCandidate.Roll.RollWidth - aCandidate.Roll.Edging.Bottom);
  aCandidate.CheckpointStage("segment-bottom-stair-convert");
  aCandidate.PromoteWasteToReusable();
  aCandidate.CheckpointStage("segment-reusable-promote");
  MergeAdjacentRightAlignedReusables(aCandidate, true);
  aCandidate.CheckpointStage("segment-reusable-merge");
  aCandidate.CheckpointStage("segment-reusable-normalize");
  aCandidate.CheckpointStage("segment-reusable");
}
