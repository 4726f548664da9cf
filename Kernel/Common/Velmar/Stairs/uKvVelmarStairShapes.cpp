/*
 * Reshapes the right-aligned stairs of a layout in three passes built alike: a public function
 * checks its switch and the remnant rules, then hands a try for one stair to SweepStairs. A try
 * builds changed copies, and the candidate is written only after IsValidReusableStair accepts
 * them, so a refused try leaves no trace. Step 0 is the bottom step, Y grows downwards and the
 * steps share their right end, so going up a stair the steps get shorter and their X grows. A
 * successful try returns at once, since it may have changed the lists being walked.
 */
#include "Velmar/Stairs/uKvVelmarStairShapes.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "Velmar/Stairs/uKvVelmarRemnantMerge.h"
#include "Velmar/Stairs/uKvVelmarRemnantValue.h"
#include "Velmar/Stairs/uKvVelmarStairRules.h"

// A maximum of zero or less sets no limit. With maxima 3000 and 1000, 2500 x 1200 is refused in
// either argument order because its shorter side, 1200, is over 1000.
bool FitsMaxSides(const TVelmarReusableConfig& aReusable, std::int64_t aA, std::int64_t aB) {
  const std::int64_t lLonger = std::max(aA, aB);
  const std::int64_t lShorter = std::min(aA, aB);
  if (aReusable.MaxLongerLength > 0 && lLonger > aReusable.MaxLongerLength) return false;
  return aReusable.MaxShorterLength <= 0 || lShorter <= aReusable.MaxShorterLength;
}

namespace {

// Guards the reads of Steps[0] in the balance and lip code, which would be out of bounds for a
// stair without steps.
bool HasSteps(const TVelmarStairWaste& aStair) { return aStair.Orientation == soRightAligned && !aStair.Steps.empty(); }

bool Positive(const TVelmarRect& aR) { return aR.RectLength > 0 && aR.RectWidth > 0; }

// The partner B of stair aA: its bottom step sits on A's and ends inside it, the one ending first.
int BalancePartner(const TKvVelmarCandidate& aC, std::size_t aA) {
  const TVelmarRect& lA0 = aC.ReusableWaste[aA].Steps[0];
  int lBest = -1;
  for (std::size_t lB = 0; lB < aC.ReusableWaste.size(); ++lB) {
    const TVelmarStairWaste& lStair = aC.ReusableWaste[lB];
    if (lB == aA || !HasSteps(lStair)) continue;
    const TVelmarRect& lB0 = lStair.Steps[0];
    // Y is the top edge, so B rests on A when its bottom equals A's Y. With A's bottom step
    // spanning 0 to 100, a B spanning 20 to 60 qualifies; one ending at 100 does not, as nothing
    // would be left for A.
    if (lB0.Bottom() != lA0.Y || lB0.X < lA0.X || lB0.End() <= lA0.X || lB0.End() >= lA0.End()) continue;
    if (lBest < 0 || lB0.End() < aC.ReusableWaste[static_cast<std::size_t>(lBest)].Steps[0].End()) {
      lBest = static_cast<int>(lB);
    }
  }
  return lBest;
}

// The costs are compared as sums over both stairs, so one may get dearer if the other makes up for
// it. Equal cost passes.
bool BalanceCostsHold(const TKvVelmarCandidate& aC, const TVelmarStairWaste& aOldA, const TVelmarStairWaste& aOldB,
                      const TVelmarStairWaste& aNewA, const TVelmarStairWaste& aNewB) {
  const TVelmarReusableConfig& lR = aC.Material.Reusable;
  if (lR.LargeMachineExtraSetupCost > 0 &&
      StairLargeMachineSetupCost(aNewB, lR) + StairLargeMachineSetupCost(aNewA, lR) >
          StairLargeMachineSetupCost(aOldB, lR) + StairLargeMachineSetupCost(aOldA, lR)) {
    return false;
  }
  // The 1e-9 keeps rounding in the sums from refusing a change that costs the same.
  return lR.LargeMachineExpectedEndLoss <= 0 ||
         CandidateStairEndLossValue(aC, aNewB) + CandidateStairEndLossValue(aC, aNewA) <=
             CandidateStairEndLossValue(aC, aOldB) + CandidateStairEndLossValue(aC, aOldA) + 1e-9;
}

// Splits A's bottom step at B's right end. If A's spans 0 to 100 and B's 20 to 60, B gets a new
// bottom step of length 60 and A keeps 40 on the right. The joint between the two stairs thereby
// becomes one straight vertical line at 60.
bool TryBalance(TKvVelmarCandidate& aC, std::size_t aA, int aMaxSteps) {
  const TVelmarReusableConfig& lR = aC.Material.Reusable;
  const TVelmarStairWaste& lOldA = aC.ReusableWaste[aA];
  if (!HasSteps(lOldA) || !Positive(lOldA.Steps[0])) return false;
  const int lPartner = BalancePartner(aC, aA);
  if (lPartner < 0) return false;
  const std::size_t lBIdx = static_cast<std::size_t>(lPartner);
  const TVelmarStairWaste& lOldB = aC.ReusableWaste[lBIdx];
  const TVelmarRect& lA0 = lOldA.Steps[0];
  const TVelmarRect& lB0 = lOldB.Steps[0];
  const std::int64_t lE = lB0.End();
  const TVelmarRect lLeft{lA0.X, lA0.Y, lE - lA0.X, lA0.RectWidth};
  const TVelmarRect lRight{lE, lA0.Y, lA0.End() - lE, lA0.RectWidth};
  if (lLeft.RectLength < lB0.RectLength) return false;
  // A left part longer than B's bottom step becomes a step of its own, so B needs room for one
  // more; at equal length the two merge and the count stays.
  if (lLeft.RectLength > lB0.RectLength && static_cast<int>(lOldB.Steps.size()) + 1 > aMaxSteps) return false;
  if (!IsUsableReusableRect(lR, lLeft.RectLength, lA0.RectWidth)) return false;
  const bool lOneStep = lOldA.Steps.size() == 1;
  const std::int64_t lA1Length = lOneStep ? 0 : lOldA.Steps[1].RectLength;
  // The right part needs its own size check only when it stays a separate step. Shorter than A's
  // next step it would leave the stair wider above than below, so that is refused.
  if (lOneStep || lRight.RectLength != lA1Length) {
    if (!lOneStep && lRight.RectLength < lA1Length) return false;
    if (!IsUsableReusableRect(lR, lRight.RectLength, lRight.RectWidth)) return false;
  }
  TVelmarStairWaste lNewB = lOldB;
  if (lLeft.RectLength == lB0.RectLength) {
    // Y is the top edge, so adding width alone stretches the step down over A's old band.
    lNewB.Steps[0].RectWidth += lA0.RectWidth;
  } else {
    lNewB.Steps.insert(lNewB.Steps.begin(), lLeft);
  }
  TVelmarStairWaste lNewA = lOldA;
  if (!lOneStep && lA1Length == lRight.RectLength) {
    lNewA.Steps[1].RectWidth += lRight.RectWidth;
    lNewA.Steps.erase(lNewA.Steps.begin());
  } else {
    lNewA.Steps[0] = lRight;
  }
  if (!IsValidReusableStair(aC, lNewB) || !IsValidReusableStair(aC, lNewA)) return false;
  // Must run before the write-back: lOldA and lOldB refer to the live stairs, and lA0 and lB0
  // point into step lists that the moves replace.
  if (!BalanceCostsHold(aC, lOldA, lOldB, lNewA, lNewB)) return false;
  aC.ReusableWaste[lBIdx].Steps = std::move(lNewB.Steps);
  aC.ReusableWaste[aA].Steps = std::move(lNewA.Steps);
  RemoveStairInnerCuts(aC, aC.ReusableWaste[lBIdx]);
  RemoveStairInnerCuts(aC, aC.ReusableWaste[aA]);
  return true;
}

bool FreeOfStripsAndHoles(const TKvVelmarCandidate& aC, const TVelmarRect& aR) {
  return !aC.RectOverlapsStrip(aR) && !aC.RectOverlapsStockHole(aR);
}

// Absorbs waste rectangle aW into the notch left of step aJ of stair aI; false (nothing changed) when refused.
bool TryNotch(TKvVelmarCandidate& aC, std::size_t aI, std::size_t aJ, std::size_t aW) {
  const TVelmarStairWaste& lStair = aC.ReusableWaste[aI];
  const TVelmarRect lU = lStair.Steps[aJ];
  const TVelmarRect lL = lStair.Steps[aJ - 1];
  const TVelmarRect lW = aC.Waste[aW];
  // The waste must touch the upper step's left side and cover the whole notch, since a partly
  // filled one would not give a rectangle. It may reach beyond it; the rest is handed back as
  // waste below.
  if (!Positive(lW) || lW.End() != lU.X || lW.X > lL.X || lW.Y > lU.Y || lW.Bottom() < lU.Bottom()) return false;
  const TVelmarRect lN{lL.X, lU.Y, lU.X - lL.X, lU.RectWidth};
  if (!FreeOfStripsAndHoles(aC, lN)) return false;
  const TVelmarRect lM{lL.X, lU.Y, lL.RectLength, lL.RectWidth + lU.RectWidth};
  if (!FitsMaxSides(aC.Material.Reusable, lM.RectLength, lM.RectWidth)) return false;
  TVelmarStairWaste lCopy = lStair;
  lCopy.Steps[aJ - 1] = lM;
  lCopy.Steps.erase(lCopy.Steps.begin() + static_cast<std::ptrdiff_t>(aJ));
  if (!IsValidReusableStair(aC, lCopy)) return false;
  aC.ReusableWaste[aI].Steps = std::move(lCopy.Steps);
  aC.Waste.erase(aC.Waste.begin() + static_cast<std::ptrdiff_t>(aW));
  if (lW.Y < lU.Y) aC.Waste.push_back({lW.X, lW.Y, lW.RectLength, lU.Y - lW.Y});
  if (lW.Bottom() > lN.Bottom()) aC.Waste.push_back({lW.X, lN.Bottom(), lW.RectLength, lW.Bottom() - lN.Bottom()});
  if (lW.X < lL.X) aC.Waste.push_back({lW.X, lU.Y, lL.X - lW.X, lU.RectWidth});
  RemoveStairInnerCuts(aC, aC.ReusableWaste[aI]);
  return true;
}

bool TryNotches(TKvVelmarCandidate& aC, std::size_t aI) {
  const TVelmarStairWaste& lStair = aC.ReusableWaste[aI];
  if (lStair.Orientation != soRightAligned || lStair.Steps.size() < 2) return false;
  for (std::size_t lJ = 1; lJ < aC.ReusableWaste[aI].Steps.size(); ++lJ) {
    // Without an offset between the two steps there is no notch to fill.
    if (aC.ReusableWaste[aI].Steps[lJ - 1].X >= aC.ReusableWaste[aI].Steps[lJ].X) continue;
    for (std::size_t lW = aC.Waste.size(); lW-- > 0;) {
      if (TryNotch(aC, aI, lJ, lW)) return true;
    }
  }
  return false;
}

// Takes waste rectangle aW as the lip of step aJ of stair aI; false (nothing changed) when refused.
bool TryLip(TKvVelmarCandidate& aC, std::size_t aI, std::size_t aJ, std::size_t aW) {
  const TVelmarReusableConfig& lR = aC.Material.Reusable;
  const TVelmarStairWaste& lStair = aC.ReusableWaste[aI];
  const TVelmarRect lS = lStair.Steps[aJ];
  const TVelmarRect lW = aC.Waste[aW];
  if (!Positive(lW) || lW.End() != lS.X || lW.Bottom() != lS.Bottom() || lS.Y >= lW.Y) return false;
  if (!FreeOfStripsAndHoles(aC, lW)) return false;
  const TVelmarRect lLower{lW.X, lW.Y, lS.RectLength + lW.RectLength, lW.RectWidth};
  const TVelmarRect lUpper{lS.X, lS.Y, lS.RectLength, lW.Y - lS.Y};
  // The lengthened part must stay shorter than the step below it, or the stair would lose its
  // form.
  if (aJ > 0 && lLower.RectLength >= lStair.Steps[aJ - 1].RectLength) return false;
  // For the bottom step the lip's width becomes the width of the stair's base, hence the minimum.
  if (aJ == 0 && lR.MinShorterLength > 0 && lLower.RectWidth < lR.MinShorterLength) return false;
  if (!FitsMaxSides(lR, lLower.RectLength, lLower.RectWidth)) return false;
  TVelmarStairWaste lCopy = lStair;
  lCopy.Steps[aJ] = lLower;
  lCopy.Steps.insert(lCopy.Steps.begin() + static_cast<std::ptrdiff_t>(aJ) + 1, lUpper);
  if (!IsValidReusableStair(aC, lCopy)) return false;
  aC.ReusableWaste[aI].Steps = std::move(lCopy.Steps);
  aC.Waste.erase(aC.Waste.begin() + static_cast<std::ptrdiff_t>(aW));
  RemoveStairInnerCuts(aC, aC.ReusableWaste[aI]);
  return true;
}

bool TryLips(TKvVelmarCandidate& aC, std::size_t aI, int aMaxSteps) {
  const TVelmarStairWaste& lStair = aC.ReusableWaste[aI];
  // A lip turns one step into two, so a stair at the cap is left out. As every success adds a
  // step, the cap also ends the sweep.
  if (!HasSteps(lStair) || static_cast<int>(lStair.Steps.size()) >= aMaxSteps) return false;
  for (std::size_t lJ = 0; lJ < lStair.Steps.size(); ++lJ) {
    for (std::size_t lW = aC.Waste.size(); lW-- > 0;) {
      if (TryLip(aC, aI, lJ, lW)) return true;
    }
  }
  return false;
}

}  // namespace

bool BalanceStairBottoms(TKvVelmarCandidate& aCandidate) {
  const TVelmarReusableConfig& lR = aCandidate.Material.Reusable;
  if (aCandidate.Switches.NoStairBalance || !lR.Enabled || !lR.AllowStairs) return false;
  if (aCandidate.ReusableWaste.size() <= 1) return false;
  const int lMaxSteps = MaxStairSteps(aCandidate.Roll, lR);
  return SweepStairs(aCandidate, [&](std::size_t aI) { return TryBalance(aCandidate, aI, lMaxSteps); });
}

bool AbsorbStairNotches(TKvVelmarCandidate& aCandidate) {
  const TVelmarReusableConfig& lR = aCandidate.Material.Reusable;
  if (aCandidate.Switches.NoNotchAbsorb || !lR.Enabled || !lR.AllowStairs) return false;
  // Every success joins two steps into one, so the sweep runs out of work.
  return SweepStairs(aCandidate, [&](std::size_t aI) { return TryNotches(aCandidate, aI); });
}

bool ExtendStepsOverLipWaste(TKvVelmarCandidate& aCandidate) {
  const TVelmarReusableConfig& lR = aCandidate.Material.Reusable;
  if (aCandidate.Switches.NoLipWaste || !lR.Enabled || !lR.AllowStairs || aCandidate.ReusableWaste.empty()) {
    return false;
  }
  const int lMaxSteps = MaxStairSteps(aCandidate.Roll, lR);
  return SweepStairs(aCandidate, [&](std::size_t aI) { return TryLips(aCandidate, aI, lMaxSteps); });
}
