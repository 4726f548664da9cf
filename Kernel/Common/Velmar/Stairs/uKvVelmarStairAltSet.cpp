/*
 * Turns raw step lists into sets of stairs, prices each valid set and holds the winner. Consider
 * and ConsiderFullCoverage clip the steps to the limits, ConsiderSplits runs through the ways to
 * break the clipped stairs apart, and each combination ends in Offer, the one place where a new
 * set is taken over. AltSetValue gives the price, either on top of theBase or, after
 * UseSheetPostBudgetExcluding, together with the remnants that stay on the roll. Choose the
 * pricing before offering, since choosing it drops the held set.
 */
#include "Velmar/Stairs/uKvVelmarStairAltSet.h"

#include <algorithm>

#include "Velmar/Stairs/uKvVelmarRemnantValue.h"
#include "Velmar/Stairs/uKvVelmarStairRules.h"
#include "Velmar/Stairs/uKvVelmarStairTrim.h"

namespace {

// Scores closer than this count as equal, so rounding noise cannot outweigh the tie rules in
// Offer.
constexpr double cEps = 1e-9;

double BaseReuseCost(const TKvVelmarCandidate& aC) { return aC.Device.ReuseCost + aC.Material.ReuseCost; }

// Needs a positive shared area, so stairs that merely touch along an edge may stand in one set.
bool StepsOverlap(const TVelmarStairWaste& aA, const TVelmarStairWaste& aB) {
  for (const TVelmarRect& lA : aA.Steps) {
    for (const TVelmarRect& lB : aB.Steps) {
      if (RectOverlapArea(lA, lB) > 0) return true;
    }
  }
  return false;
}

TVelmarStairWaste RightAligned(const std::vector<TVelmarRect>& aSteps) { return {soRightAligned, aSteps}; }

}  // namespace

double PostBudgetRemnantValue(const TKvVelmarCandidate& aCandidate, std::vector<double> aValues) {
  // Dearest first makes the pass below keep a prefix: a refused value leaves lKept unchanged, so
  // the smaller values after it are refused too.
  std::stable_sort(aValues.begin(), aValues.end(), [](double aL, double aR) { return aL > aR; });
  const TVelmarReusableConfig& lR = aCandidate.Material.Reusable;
  const double lB = BaseReuseCost(aCandidate);
  const bool lNoBudget = aCandidate.Switches.NoRemnBudget;
  double lSum = 0.0;
  // With the budget switched off, or with neither a cost nor a limit set, all values count and the
  // handling cost is taken for the full list.
  if (lNoBudget || (lB <= 0 && lR.MaxRemnantsPerSheet <= 0 && lR.LargeMachineExtraSetupCost <= 0 &&
                    lR.LargeMachineExpectedEndLoss <= 0)) {
    for (const double lValue : aValues) lSum += lValue;
    return lSum - TotalRemnantHandlingCost(static_cast<int>(aValues.size()), lR, lB, lNoBudget);
  }
  int lKept = 0;
  for (const double lValue : aValues) {
    const bool lRoom = lR.MaxRemnantsPerSheet <= 0 || lKept < lR.MaxRemnantsPerSheet;
    // A remnant must be worth strictly more than the cost of being the next one kept. At a cost of
    // 20 for each, the values 50, 30 and 10 keep two: lSum is 80, and the handling cost of two
    // remnants comes off at the end.
    if (lRoom && RemnantHandlingCost(lKept + 1, lR, lB, false) < lValue) {
      ++lKept;
      lSum += lValue;
    }
  }
  return lSum - TotalRemnantHandlingCost(lKept, lR, lB, false);
}

// The candidate is held by reference and must outlive this object, while theCap and theBase are
// read once here and do not follow its later changes. A cap of 3 allows 8 stairs in a set until
// SetMaxStairs changes it.
TVelmarStairAltSet::TVelmarStairAltSet(const TKvVelmarCandidate& aCandidate)
    : theCand(aCandidate),
      theCap(MaxStairSteps(aCandidate.Roll, aCandidate.Material.Reusable)),
      theBase(static_cast<int>(aCandidate.ReusableWaste.size())),
      theMaxStairs(2 * theCap + 2) {}

// Clears the held set and its figures only. The pricing mode, theSheetBaseValues, theBase and the
// limits survive, so offers after a Detach are priced as before.
void TVelmarStairAltSet::Reset() {
  theStairs.clear();
  theWaste.clear();
  theScore = 0.0;
  theArea = 0;
  theCount = 0;
  theHave = false;
}

void TVelmarStairAltSet::UseSheetPostBudgetExcluding(const std::vector<int>& aSourceIdx) {
  // A score from the other pricing, or from other sources, is not comparable with the coming ones,
  // so the held set has to go.
  Reset();
  const std::vector<TVelmarStairWaste>& lList = theCand.ReusableWaste;
  std::vector<bool> lMarked(lList.size(), false);
  for (const int lI : aSourceIdx) {
    if (lI >= 0 && lI < static_cast<int>(lList.size())) lMarked[static_cast<std::size_t>(lI)] = true;
  }
  theSheetBaseValues.clear();
  // The staying remnants are valued once and reused for each later set; a change of the
  // candidate's remnants needs a new call.
  for (std::size_t lI = 0; lI < lList.size(); ++lI) {
    if (!lMarked[lI]) theSheetBaseValues.push_back(StairNetValue(theCand, lList[lI]));
  }
  theUseSheetValue = true;
}

double TVelmarStairAltSet::AltSetValue(const std::vector<TVelmarStairWaste>& aStairs) const {
  if (!theUseSheetValue) return RemnantSetNetValue(theCand, aStairs, theBase);
  std::vector<double> lValues = theSheetBaseValues;
  for (const TVelmarStairWaste& lStair : aStairs) lValues.push_back(StairNetValue(theCand, lStair));
  return PostBudgetRemnantValue(theCand, std::move(lValues));
}

bool TVelmarStairAltSet::Offer(std::vector<TVelmarStairWaste>& aStairs, std::vector<TVelmarRect>& aWaste) {
  if (aStairs.empty() || static_cast<int>(aStairs.size()) > theMaxStairs) return false;
  for (const TVelmarStairWaste& lStair : aStairs) {
    if (!IsValidReusableStair(theCand, lStair)) return false;
  }
  for (std::size_t lI = 0; lI < aStairs.size(); ++lI) {
    for (std::size_t lJ = lI + 1; lJ < aStairs.size(); ++lJ) {
      if (StepsOverlap(aStairs[lI], aStairs[lJ])) return false;
    }
  }
  const double lValue = AltSetValue(aStairs);
  std::int64_t lArea = 0;
  for (const TVelmarStairWaste& lStair : aStairs) lArea += lStair.TotalArea();
  const int lCount = static_cast<int>(aStairs.size());
  // A clear gain in value wins. Within cEps the set with fewer stairs wins, and at equal count the
  // one with more area: against a held set of 3 stairs and area 500, an equally priced pair wins
  // whatever its area, while another three need an area above 500. A full tie keeps the earlier
  // set.
  bool lBetter = !theHave || lValue > theScore + cEps;
  if (!lBetter && lValue >= theScore - cEps) {
    lBetter = lCount == theCount ? lArea > theArea : lCount < theCount;
  }
  if (lBetter) {
    // Reset has to come before the moves, as it would otherwise wipe the set just taken.
    Reset();
    theStairs = std::move(aStairs);
    theWaste = std::move(aWaste);
    aStairs.clear();
    aWaste.clear();
    theScore = lValue;
    theArea = lArea;
    theCount = lCount;
    theHave = true;
  }
  return true;
}

// For three steps, mask 1 gives the stairs {0} and {1, 2}, mask 2 gives {0, 1} and {2}, and mask 0
// keeps the stair whole. The last step closes its run whatever the mask says.
void TVelmarStairAltSet::SplitStairByMask(const TVelmarStairWaste& aStair, unsigned aMask,
                                          std::vector<TVelmarStairWaste>& aList) {
  TVelmarStairWaste lRun{soRightAligned, {}};
  for (std::size_t lI = 0; lI < aStair.Steps.size(); ++lI) {
    lRun.Steps.push_back(aStair.Steps[lI]);
    if (lI + 1 == aStair.Steps.size() || (lI < 32 && (aMask >> lI & 1U) != 0)) {
      aList.push_back(std::move(lRun));
      lRun = TVelmarStairWaste{soRightAligned, {}};
    }
  }
}

bool TVelmarStairAltSet::ConsiderSplits(const TVelmarStairWaste& aA, const TVelmarStairWaste* aB,
                                        const std::vector<TVelmarStairWaste>& aOthers,
                                        const std::vector<TVelmarRect>& aWaste, bool aSplit) {
  auto lMasks = [&](const TVelmarStairWaste* aStair) -> unsigned {
    if (aStair == nullptr) return 1;
    const std::size_t lN = aStair->Steps.size();
    // There are n - 1 places to break n steps, hence 1 << (n - 1) masks, for example 4 for three
    // steps. Beyond 16 steps only the whole stair is offered, which bounds the work; a missing
    // stair B yields 1 so that the inner loop still runs once.
    return aSplit && lN > 1 && lN <= 16 ? 1U << (lN - 1) : 1U;
  };
  bool lAny = false;
  for (unsigned lMaskA = 0; lMaskA < lMasks(&aA); ++lMaskA) {
    for (unsigned lMaskB = 0; lMaskB < lMasks(aB); ++lMaskB) {
      // Offer empties its arguments when it takes a set over, so each combination works on fresh
      // copies.
      std::vector<TVelmarStairWaste> lSet = aOthers;
      SplitStairByMask(aA, lMaskA, lSet);
      if (aB != nullptr) SplitStairByMask(*aB, lMaskB, lSet);
      std::vector<TVelmarRect> lWaste = aWaste;
      if (Offer(lSet, lWaste)) lAny = true;
    }
  }
  return lAny;
}

bool TVelmarStairAltSet::ConsiderClipped(TVelmarStairWaste& aA, TVelmarStairWaste* aB,
                                         std::vector<TVelmarStairWaste>& aExtra, std::vector<TVelmarRect>& aWaste,
                                         bool aCheckMinima, bool aSplit) {
  const TVelmarReusableConfig& lR = theCand.Material.Reusable;
  std::vector<TVelmarRect> lCut;
  TrimStairToStepLimits(lR, aA, &lCut, aCheckMinima);
  if (aB != nullptr) TrimStairToStepLimits(lR, *aB, &lCut, aCheckMinima);
  for (const TVelmarRect& lPiece : lCut) {
    TVelmarStairWaste lOne{soRightAligned, {lPiece}};
    if (IsValidReusableStair(theCand, lOne)) {
      aExtra.push_back(std::move(lOne));
    } else {
      aWaste.push_back(lPiece);
    }
  }
  return ConsiderSplits(aA, aB, aExtra, aWaste, aSplit);
}

void TVelmarStairAltSet::Consider(const std::vector<TVelmarRect>& aA, const std::vector<TVelmarRect>& aB) {
  if (OnConsider) OnConsider(aA, aB);
  const int lNA = static_cast<int>(aA.size());
  const int lNB = static_cast<int>(aB.size());
  // A second stair is pointless when a set may hold only one, and both stairs together must stay
  // within the step cap.
  if (lNA < 1 || lNA + lNB > theCap || (lNB > 0 && theMaxStairs < 2)) return;
  const TVelmarReusableConfig& lR = theCand.Material.Reusable;
  const bool lSplit = lR.MinStepLength > 0 || lR.MinStepWidth > 0;
  TVelmarStairWaste lA = RightAligned(aA);
  TVelmarStairWaste lB = RightAligned(aB);
  TVelmarStairWaste* lBPtr = lNB > 0 ? &lB : nullptr;
  std::vector<TVelmarStairWaste> lExtra;
  std::vector<TVelmarRect> lWaste;
  // The arguments are changed in place, so a second call starts from the stairs, extra pieces and
  // waste this one leaves behind.
  if (ConsiderClipped(lA, lBPtr, lExtra, lWaste, false, lSplit)) return;
  // Nothing valid: once more with the minima, on top of what the first clipping cut off.
  ConsiderClipped(lA, lBPtr, lExtra, lWaste, true, lSplit);
}

void TVelmarStairAltSet::ConsiderFullCoverage(const std::vector<TVelmarRect>& aRaw) {
  const int lN = static_cast<int>(aRaw.size());
  if (lN <= 0 || lN > theCap) return;
  const TVelmarReusableConfig& lR = theCand.Material.Reusable;
  TVelmarStairWaste lStair = RightAligned(aRaw);
  std::vector<TVelmarRect> lCut;
  TrimStairToStepLimits(lR, lStair, &lCut, false);
  std::vector<TVelmarStairWaste> lExtra;
  for (const TVelmarRect& lPiece : lCut) {
    TVelmarStairWaste lOne{soRightAligned, {lPiece}};
    // One unusable piece rules out the whole shape before anything is offered; the held set stays
    // as it was.
    if (!IsValidReusableStair(theCand, lOne)) return;
    lExtra.push_back(std::move(lOne));
  }
  ConsiderSplits(lStair, nullptr, lExtra, {}, lR.MinStepLength > 0 || lR.MinStepWidth > 0);
}

void TVelmarStairAltSet::Detach(std::vector<TVelmarStairWaste>& aTarget) {
  for (TVelmarStairWaste& lStair : theStairs) aTarget.push_back(std::move(lStair));
  Reset();
}
