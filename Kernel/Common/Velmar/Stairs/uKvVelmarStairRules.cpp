/*
 * Decides which remnants may exist and which are worth keeping. CheckReusableStair is the common
 * test: StepPasses looks at the steps one by one, then lift and centre of gravity are judged for
 * the stair as a whole. IsValidReusableStair, FailsOnlyByLiftOrCog and TryEmitReusableRect build
 * on it. ApplyRemnantBudget and DissolveRemnantsForStepLimits work the other way and turn remnants
 * back into plain waste, step by step, so that no area is lost.
 */
#include "Velmar/Stairs/uKvVelmarStairRules.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "Velmar/Stairs/uKvVelmarRemnantValue.h"

// Either limit is enough, and 0 switches a limit off. With a width limit of 600, a roll of exactly
// 600 gets no stairs.
bool IsNoStairRoll(const TVelmarRollConfig& aRoll, const TVelmarReusableConfig& aReusable) {
  return (aReusable.NoStairRollMaxWidth > 0 && aRoll.RollWidth <= aReusable.NoStairRollMaxWidth) ||
         (aReusable.NoStairRollMaxLength > 0 && aRoll.RollLength <= aReusable.NoStairRollMaxLength);
}

int MaxStairSteps(const TVelmarRollConfig& aRoll, const TVelmarReusableConfig& aReusable) {
  return IsNoStairRoll(aRoll, aReusable) ? 1 : EffectiveMaxStepCount(aReusable);
}

namespace {

bool StepPasses(const TKvVelmarCandidate& aC, const TVelmarStairWaste& aStair, std::size_t aI, std::int64_t aRight) {
  const TVelmarRect& lS = aStair.Steps[aI];
  if (lS.RectLength <= 0 || lS.RectWidth <= 0 || lS.X < 0 || lS.Y < 0) return false;
  if (lS.End() > aC.Roll.RollLength || lS.Bottom() > aC.Roll.RollWidth) return false;
  const std::int64_t lMinCut = aC.Device.MinCutSize;
  if (lMinCut > 0 && (lS.RectLength < lMinCut || lS.RectWidth < lMinCut)) return false;
  // All steps must end at the right edge of the bottom step; this is what right-aligned means
  // here.
  if (lS.End() != aRight) return false;
  if (aC.RectOverlapsStockHole(lS) || aC.RectOverlapsStrip(lS)) return false;
  const int lPosition = StairStepPosition(static_cast<int>(aI), static_cast<int>(aStair.Steps.size()));
  if (!StairStepFits(aC.Material.Reusable, lPosition, lS.RectLength, lS.RectWidth)) return false;
  if (aC.ReuseSliverGateArmed && StepLeavesSliver(aC, lS)) return false;
  if (aI > 0) {
    const TVelmarRect& lBelow = aStair.Steps[aI - 1];
    // Each step rests directly on the one below, without gap or overlap, and is strictly shorter;
    // equal lengths are refused.
    if (lBelow.Y != lS.Bottom() || lS.RectLength >= lBelow.RectLength) return false;
  }
  return true;
}

}  // namespace

bool CheckReusableStair(const TKvVelmarCandidate& aCandidate, const TVelmarStairWaste& aStair, bool aRelaxed) {
  const TVelmarReusableConfig& lReusable = aCandidate.Material.Reusable;
  if (!lReusable.Enabled) return false;
  const std::size_t lN = aStair.Steps.size();
  if (lN < 1 || static_cast<int>(lN) > MaxStairSteps(aCandidate.Roll, lReusable)) return false;
  // A single step is a plain rectangle, so neither the stair switch nor the orientation matters
  // for it.
  if (lN >= 2 && (!lReusable.AllowStairs || aStair.Orientation != soRightAligned)) return false;
  const std::int64_t lRight = aStair.Steps[0].End();
  for (std::size_t lI = 0; lI < lN; ++lI) {
    if (!StepPasses(aCandidate, aStair, lI, lRight)) return false;
  }
  // The relaxed form stops here, which lets callers tell a bad shape from one that only lifts or
  // balances badly.
  if (aRelaxed || lN < 2) return true;
  return StairLiftSafe(&aStair, lReusable) && StairCogWithinOffset(&aStair, lReusable.MaxCogOffset);
}

bool IsValidReusableStair(const TKvVelmarCandidate& aCandidate, const TVelmarStairWaste& aStair,
                          TVelmarStairSite aSite) {
  const bool lStrict = CheckReusableStair(aCandidate, aStair, false);
  // The second, relaxed check runs only while tracing, and counts the stairs that lift or centre
  // of gravity alone refused at this site.
  if (!lStrict && aCandidate.ValueConfig.CogTrace && aCandidate.CogTrace != nullptr &&
      CheckReusableStair(aCandidate, aStair, true)) {
    aCandidate.CogTrace->Count(static_cast<int>(aSite));
  }
  return lStrict;
}

bool FailsOnlyByLiftOrCog(const TKvVelmarCandidate& aCandidate, const TVelmarStairWaste& aStair) {
  return !CheckReusableStair(aCandidate, aStair, false) && CheckReusableStair(aCandidate, aStair, true);
}

bool StepLeavesSliver(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aStep) {
  const TVelmarDeviceConfig& lDevice = aCandidate.Device;
  if (lDevice.MinCutDistance <= 0) return false;
  // A cut beside the step needs the minimum distance plus the kerf: 20 and 5 make 25, so a
  // leftover of 10 is a sliver and one of 25 is not.
  const std::int64_t lG = lDevice.MinCutDistance + aCandidate.Material.Kerf;
  const TVelmarRollConfig& lRoll = aCandidate.Roll;
  for (const TVelmarRect& lW : aCandidate.Waste) {
    if (!RectsOverlap(lW, aStep)) continue;
    // The step may reach beyond this waste piece, so the gaps are measured from the shared part.
    const std::int64_t lOx1 = std::max(lW.X, aStep.X);
    const std::int64_t lOy1 = std::max(lW.Y, aStep.Y);
    const std::int64_t lOx2 = std::min(lW.End(), aStep.End());
    const std::int64_t lOy2 = std::min(lW.Bottom(), aStep.Bottom());
    struct TBand {
      std::int64_t Gap;
      bool Horizontal;
      std::int64_t At;
      std::int64_t From;
      std::int64_t To;
    };
    // One band for each side of the waste piece: its gap, then the line of the waste edge with its
    // extent. A gap of 0 leaves nothing over, and a narrow band is accepted where that edge lies
    // on the roll border or a hole line.
    const TBand lBands[] = {{lOy1 - lW.Y, true, lW.Y, lW.X, lW.End()},
                            {lW.Bottom() - lOy2, true, lW.Bottom(), lW.X, lW.End()},
                            {lOx1 - lW.X, false, lW.X, lW.Y, lW.Bottom()},
                            {lW.End() - lOx2, false, lW.End(), lW.Y, lW.Bottom()}};
    for (const TBand& lBand : lBands) {
      if (lBand.Gap > 0 && lBand.Gap < lG &&
          !IsRollBorderOrHoleLine(lRoll, lBand.Horizontal, lBand.At, lBand.From, lBand.To)) {
        return true;
      }
    }
  }
  return false;
}

bool ApplyRemnantBudget(TKvVelmarCandidate& aCandidate) {
  const TVelmarReusableConfig& lReusable = aCandidate.Material.Reusable;
  const double lB = aCandidate.Device.ReuseCost + aCandidate.Material.ReuseCost;
  auto& lList = aCandidate.ReusableWaste;
  if (aCandidate.Switches.NoRemnBudget || lList.empty()) return false;
  if (lB <= 0 && lReusable.MaxRemnantsPerSheet <= 0 && lReusable.LargeMachineExtraSetupCost <= 0 &&
      lReusable.LargeMachineExpectedEndLoss <= 0) {
    return false;
  }
  // Suggested stairs are matched by index, so they count only while both lists have the same
  // length.
  const bool lUseSuggested = aCandidate.ValueConfig.Enabled && !aCandidate.Switches.NoSuggestedScore &&
                             aCandidate.SuggestedReusable.size() == lList.size();
  std::vector<double> lValue(lList.size());
  for (std::size_t lI = 0; lI < lList.size(); ++lI) {
    lValue[lI] = CandidateStairValue(aCandidate, lList[lI]);
    if (lUseSuggested) {
      // The better of the two values stands for the remnant; the setup and end-loss deductions
      // below still follow the actual stair.
      lValue[lI] = std::max(lValue[lI], CandidateStairValue(aCandidate, aCandidate.SuggestedReusable[lI]));
    }
    if (lReusable.LargeMachineExtraSetupCost > 0) lValue[lI] -= StairLargeMachineSetupCost(lList[lI], lReusable);
    if (lReusable.LargeMachineExpectedEndLoss > 0) lValue[lI] -= CandidateStairEndLossValue(aCandidate, lList[lI]);
  }
  std::vector<std::size_t> lOrder(lList.size());
  std::iota(lOrder.begin(), lOrder.end(), 0);
  // Indices are sorted instead of the remnants, so the kept ones stay in their old order and
  // lDropped can use the same index.
  std::stable_sort(lOrder.begin(), lOrder.end(),
                   [&](std::size_t aL, std::size_t aR) { return lValue[aL] > lValue[aR]; });
  std::vector<bool> lDropped(lList.size(), false);
  int lKept = 0;
  bool lAny = false;
  for (const std::size_t lI : lOrder) {
    const bool lRoom = lReusable.MaxRemnantsPerSheet <= 0 || lKept < lReusable.MaxRemnantsPerSheet;
    // With room for 2, a cost of 20 for each and values of 50, 30 and 25, the third is dropped for
    // want of room although it would pay. A value equal to the cost is dropped too.
    if (lRoom && RemnantHandlingCost(lKept + 1, lReusable, lB, false) < lValue[lI]) {
      ++lKept;
    } else {
      lDropped[lI] = true;
      lAny = true;
    }
  }
  if (!lAny) return false;
  // Erasing from the back keeps the smaller indices in lDropped matched to the list.
  for (std::size_t lI = lList.size(); lI-- > 0;) {
    if (!lDropped[lI]) continue;
    for (const TVelmarRect& lStep : lList[lI].Steps) aCandidate.Waste.push_back(lStep);
    lList.erase(lList.begin() + static_cast<std::ptrdiff_t>(lI));
  }
  return true;
}

void DissolveRemnantsForStepLimits(TKvVelmarCandidate& aCandidate) {
  const TVelmarReusableConfig& lR = aCandidate.Material.Reusable;
  if (!lR.Enabled || aCandidate.ReusableWaste.empty()) return;
  // With no step limit set the remnants stay; with one set, all of them are dissolved, not just
  // those that break it.
  if (lR.MinStepLength <= 0 && lR.MinStepWidth <= 0 && lR.MaxStepLength <= 0 && lR.MaxStepWidth <= 0) return;
  for (const TVelmarStairWaste& lStair : aCandidate.ReusableWaste) {
    for (const TVelmarRect& lStep : lStair.Steps) aCandidate.Waste.push_back(lStep);
  }
  aCandidate.ReusableWaste.clear();
}

// The candidate's one-step remnant lives with the stair check it applies.
bool TKvVelmarCandidate::TryEmitReusableRect(const TVelmarRect& aRect, TVelmarStairSite aSite) {
  // All checks come before the first change, so a refused rectangle leaves cuts and remnants as
  // they were.
  if (!IsUsableReusableRect(Material.Reusable, aRect.RectLength, aRect.RectWidth)) return false;
  if (Device.MinCutSize > 0 && (aRect.RectLength < Device.MinCutSize || aRect.RectWidth < Device.MinCutSize)) {
    return false;
  }
  if (RectOverlapsStockHole(aRect)) return false;
  TVelmarStairWaste lStair;
  lStair.Steps.push_back(aRect);
  if (!IsValidReusableStair(*this, lStair, aSite)) return false;
  // Cuts inside the rectangle have to go, since the remnant is kept in one piece.
  RemoveCutSpansInRect(aRect);
  ReusableWaste.push_back(std::move(lStair));
  return true;
}
