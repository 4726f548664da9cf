/*
 * Puts money figures on a layout and ranks layouts by them. RescoreCandidate rebuilds the figures
 * from the strips, cuts and remnants, and both clone functions end with it, so a clone's scores
 * follow from the lists it carries. Ranking goes in layers: the required test, then the ordered
 * criteria of CompareCandidates, then the scores in CandidateTieBreak. A comparison on scores is
 * therefore only meaningful after both layouts have been rescored since their last change.
 */
#include "Velmar/Finish/uKvVelmarJudge.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Velmar/Finish/uKvVelmarFinalizeMeasures.h"
#include "Velmar/Stairs/uKvVelmarRemnantValue.h"
#include "Velmar/Stairs/uKvVelmarStairRules.h"
#include "uZrExceptions.h"

namespace {

std::int64_t ListArea(const std::vector<TVelmarStairWaste>& aList) {
  std::int64_t lSum = 0;
  for (const TVelmarStairWaste& lStair : aList) lSum += lStair.TotalArea();
  return lSum;
}

// What the suggested remnants are worth beyond the remnants, never below 0.
double SuggestedSurplus(const TKvVelmarCandidate& aC, double aPrice) {
  const TVelmarMaterialConfig& lM = aC.Material;
  if (aC.ValueConfig.Enabled) {
    const double lGap =
        SumStairRemnantValue(aC.SuggestedReusable, lM, aPrice) - SumStairRemnantValue(aC.ReusableWaste, lM, aPrice);
    // With a value configuration the gap is taken in money; otherwise it is taken in area and
    // priced below.
    return ClampedRemnantValueFactor(lM) * std::max(lGap, 0.0);
  }
  // For suggestions of 2 square metres against remnants of 1.5, a price of 4 and a factor of 0.5,
  // the surplus is 0.5 * 4 * 0.5 = 1. Suggestions smaller than the remnants give 0 rather than a
  // penalty.
  const std::int64_t lGap = std::max<std::int64_t>(ListArea(aC.SuggestedReusable) - ListArea(aC.ReusableWaste), 0);
  return AreaToSqM(lGap) * lM.PricePerSqM * lM.Reusable.ValueFactor;
}

void RescoreRemnants(TKvVelmarCandidate& aC, const TVelmarJudgeSettings& aSettings, double aPrice) {
  const TVelmarMaterialConfig& lM = aC.Material;
  const TVelmarReusableConfig& lR = lM.Reusable;
  const double lRate = aC.Device.ReuseCost + lM.ReuseCost;
  // During the search the count and area are projected ones and need not match the ReusableWaste
  // list; the other branch prices the actual list. Scores made under different settings of this
  // switch should not be compared with each other.
  if (aSettings.SearchRemnantValue) {
    int lCount = 0;
    std::int64_t lArea = 0;
    ProjectedReusableCountAndArea(aC, lCount, lArea);
    aC.ReuseHandlingCost = TotalRemnantHandlingCost(lCount, lR, lRate, aC.Switches.NoRemnBudget);
    const double lPerSqM =
        aC.ValueConfig.Enabled ? aPrice * ClampedRemnantValueFactor(lM) : lM.PricePerSqM * lR.ValueFactor;
    aC.IncomeBoost = AreaToSqM(lArea) * lPerSqM;
    if (!aC.Switches.NoSuggestedScore) aC.IncomeBoost += SuggestedSurplus(aC, aPrice);
    return;
  }
  aC.ReuseHandlingCost =
      TotalRemnantHandlingCost(static_cast<int>(aC.ReusableWaste.size()), lR, lRate, aC.Switches.NoRemnBudget);
  // The large-machine setup enters only on this branch; the search branch has already returned.
  if (lR.LargeMachineExtraSetupCost > 0) aC.ReuseHandlingCost += SumStairLargeMachineSetupCost(aC.ReusableWaste, lR);
  // The remnants' worth less their expected end loss, with the suggested surplus unless that is switched off.
  aC.IncomeBoost = CandidateRemnantValue(aC);
}

// SuggestedReusable and the money figures are not carried over; the callers rescore afterwards. A
// layout field added to the candidate must be added here too if clones are to keep it.
void CopyLayout(const TKvVelmarCandidate& aSource, TKvVelmarCandidate& aCopy) {
  aCopy.Roll = aSource.Roll;
  aCopy.Material = aSource.Material;
  aCopy.NarrowBlankMaxWidth = aSource.NarrowBlankMaxWidth;
  aCopy.ValueConfig = aSource.ValueConfig;
  aCopy.Device = aSource.Device;
  aCopy.IsSegmentLayout = aSource.IsSegmentLayout;
  aCopy.IsRecursiveLayout = aSource.IsRecursiveLayout;
  aCopy.SetPieceCount(aSource.PieceCount());
  aCopy.Strips = aSource.Strips;
  aCopy.Cuts = aSource.Cuts;
  aCopy.Waste = aSource.Waste;
  aCopy.AbsorbedWaste = aSource.AbsorbedWaste;
  aCopy.ReusableWaste = aSource.ReusableWaste;
}

}  // namespace

void RescoreCandidate(TKvVelmarCandidate& aCandidate, const TVelmarJudgeSettings& aSettings) {
  TKvVelmarCandidate& lC = aCandidate;
  // Income and SearchBonus are summed up below, so they must start from zero or a second rescoring
  // would double them.
  lC.Income = 0.0;
  lC.SearchBonus = 0.0;
  std::int64_t lMembersArea = 0;
  for (const TVelmarStrip& lStrip : lC.Strips) {
    lMembersArea += lStrip.MembersArea();
    lC.SearchBonus += StripSearchBonus(lStrip, aSettings);
    for (const TVelmarBlock& lBlock : lStrip.Blocks) {
      for (const TVelmarStripMember& lMember : lBlock.Members) {
        // Members without a source piece bring no income, yet their area still counts as used.
        if (lMember.SourcePiece != nullptr) lC.Income += lMember.SourcePiece->EffectiveSellingPrice();
      }
    }
  }
  const double lPrice = EffectiveRollPricePerSqM(lC.Roll, lC.Material, lC.ValueConfig);
  // Everything not covered by strip members is charged, remnants included; what a remnant is worth
  // comes back through IncomeBoost. A usable area of 10 square metres with 8 covered, at a price
  // of 5, costs 10. The lower bound keeps the cost from turning negative.
  const std::int64_t lWasteArea = std::max<std::int64_t>(CalcRollUsableArea(lC.Roll) - lMembersArea, 0);
  lC.WasteCost = AreaToSqM(lWasteArea) * lPrice;
  lC.CuttingCost = LengthToM(TotalCutLength(lC.Cuts)) * (lC.Device.CutCostPerMeter + lC.Material.CutCostPerMeter);
  RescoreRemnants(lC, aSettings, lPrice);
}

std::unique_ptr<TVelmarOptimizerCandidate> CloneCandidate(const TVelmarOptimizerCandidate& aSource,
                                                          const TVelmarJudgeSettings& aSettings) {
  // The two preservation flags are copied as they stand, so cloning from a source that never set
  // them would pass on an answer nobody computed.
  if (aSettings.RequiredPreservationActive && !aSource.RequiredPreservationKnown) {
    throw EInvalidOpException("Required preservation clone source cache is not initialized");
  }
  // Switches go in through the constructor because the rescoring below already reads them.
  auto lCopy = std::make_unique<TVelmarOptimizerCandidate>(aSource.Switches, aSource.CogTrace);
  lCopy->RequiredPreservationKnown = aSource.RequiredPreservationKnown;
  lCopy->RequiredPreservationMet = aSource.RequiredPreservationMet;
  CopyLayout(aSource, *lCopy);
  RescoreCandidate(*lCopy, aSettings);
  return lCopy;
}

// The static type of the argument selects this overload, so an optimizer candidate passed as its
// base class also lands here and is refused while preservation is active.
std::unique_ptr<TVelmarOptimizerCandidate> CloneCandidate(const TKvVelmarCandidate& aSource,
                                                          const TVelmarJudgeSettings& aSettings) {
  if (aSettings.RequiredPreservationActive) {
    throw EInvalidOpException("Required preservation clone source has no optimizer cache");
  }
  auto lCopy = std::make_unique<TVelmarOptimizerCandidate>(aSource.Switches, aSource.CogTrace);
  CopyLayout(aSource, *lCopy);
  RescoreCandidate(*lCopy, aSettings);
  return lCopy;
}

namespace {

// Compares instead of subtracting, so large values cannot overflow.
int Sign(std::int64_t aA, std::int64_t aB) { return aA > aB ? 1 : (aA < aB ? -1 : 0); }

// The placed planning units whose priority is 1.
std::int64_t PlacedFirstTierUnits(const TKvVelmarCandidate& aCandidate) {
  std::int64_t lMandatory = 0;
  std::int64_t lOptional = 0;
  std::map<int, std::int64_t> lTiers;
  for (const TVelmarStrip& lStrip : aCandidate.Strips) {
    for (const TVelmarBlock& lBlock : lStrip.Blocks) {
      for (const TVelmarStripMember& lMember : lBlock.Members) {
        // The mandatory and optional totals are required by the call but not used here; only tier
        // 1 of the map is read.
        if (lMember.SourcePiece != nullptr) AddPlanningUnits(*lMember.SourcePiece, 0, lMandatory, lOptional, &lTiers);
      }
    }
  }
  const auto lIt = lTiers.find(1);
  return lIt == lTiers.end() ? 0 : lIt->second;
}

bool SameText(const std::string& aA, const char* aB) {
  const std::string lB = aB;
  return aA.size() == lB.size() && std::equal(aA.begin(), aA.end(), lB.begin(), [](char aX, char aY) {
           // The casts are required: std::tolower is undefined for a negative char other than EOF.
           return std::tolower(static_cast<unsigned char>(aX)) == std::tolower(static_cast<unsigned char>(aY));
         });
}

}  // namespace

// Without RollCountFirst only the presence of first-tier units counts: 5 against 1 is a draw, 1
// against 0 wins for aA.
int PriorityTierOrder(const TKvVelmarCandidate& aA, const TKvVelmarCandidate& aB,
                      const TVelmarJudgeSettings& aSettings) {
  if (aSettings.OptionalPriorityBelow <= 0) return 0;
  if (aSettings.RollCountFirst) return CompareCandidatePlanning(aA, aB, aSettings.OptionalPriorityBelow);
  const bool lA = PlacedFirstTierUnits(aA) > 0;
  const bool lB = PlacedFirstTierUnits(aB) > 0;
  return lA == lB ? 0 : (lA ? 1 : -1);
}

// A positive result favours aA, a negative one aB, and 0 leaves the decision to the caller's
// tie-break. Each criterion is reached only when the ones before it are level.
int CompareCandidates(const TKvVelmarCandidate& aA, const TKvVelmarCandidate& aB,
                      const TVelmarJudgeSettings& aSettings) {
  const int lTier = PriorityTierOrder(aA, aB, aSettings);
  if (lTier != 0) return lTier;
  if (SameText(aSettings.PieceSelectionMode, "byWeight")) {
    const double lD = CandidateWeight(aA) - CandidateWeight(aB);
    if (std::fabs(lD) > 1e-7) return lD > 0 ? 1 : -1;
  }
  if (aSettings.PreferAreaFirst) {
    const int lArea = Sign(PlacedArea(&aA), PlacedArea(&aB));
    if (lArea != 0) return lArea;
  }
  const int lPlaced = Sign(aA.PlacedCount(), aB.PlacedCount());
  // With optional priorities in use and RollCountFirst off, a different number of pieces returns 0
  // at once: the scores then decide, and the remnant count below is not consulted.
  if (lPlaced != 0) return aSettings.OptionalPriorityBelow <= 0 || aSettings.RollCountFirst ? lPlaced : 0;
  if (!aSettings.PreferAreaFirst && !aSettings.PreferFewerRemnants) return 0;
  // The arguments are swapped because fewer remnants are better: 1 in aA against 3 in aB gives
  // Sign(3, 1) = 1, in favour of aA.
  return Sign(static_cast<std::int64_t>(aB.ReusableWaste.size()), static_cast<std::int64_t>(aA.ReusableWaste.size()));
}

bool CandidateTieBreak(const TKvVelmarCandidate& aA, const TKvVelmarCandidate& aB) {
  const double lSa = SearchScore(aA);
  const double lSb = SearchScore(aB);
  if (std::fabs(lSa - lSb) > 1e-7) return lSa > lSb;
  // The comparison is strict, so a full draw returns false and the current best stays.
  return aA.WasteCost + aA.CuttingCost + aA.ReuseHandlingCost < aB.WasteCost + aB.CuttingCost + aB.ReuseHandlingCost;
}

bool IsBetterCandidateUnanchored(const TKvVelmarCandidate* aCandidate, const TKvVelmarCandidate* aBest,
                                 const TVelmarJudgeSettings& aSettings) {
  if (aCandidate == nullptr) return false;
  if (aBest == nullptr) return true;
  const int lOrder = CompareCandidates(*aCandidate, *aBest, aSettings);
  return lOrder != 0 ? lOrder > 0 : CandidateTieBreak(*aCandidate, *aBest);
}

bool IsBetterCandidate(const TKvVelmarCandidate* aCandidate, const TKvVelmarCandidate* aBest,
                       const TVelmarJudgeSettings& aSettings) {
  if (aCandidate == nullptr) return false;
  if (aSettings.RequiredTest) {
    // Meeting the requirement outranks every score: a candidate that fails loses even when there
    // is no best yet, and one that passes beats a best that fails.
    if (!aSettings.RequiredTest(*aCandidate)) return false;
    if (aBest != nullptr && !aSettings.RequiredTest(*aBest)) return true;
  }
  return IsBetterCandidateUnanchored(aCandidate, aBest, aSettings);
}

// Compares the pieces as a multiset by address, whatever strip or order they are placed in. Two
// distinct pieces of equal size count as different.
bool SamePlacedPieces(const TKvVelmarCandidate* aA, const TKvVelmarCandidate* aB) {
  if (aA == nullptr || aB == nullptr || aA->PlacedCount() != aB->PlacedCount()) return false;
  std::map<const TKvVelmarPiece*, int> lCounts;
  for (const TVelmarStrip& lStrip : aA->Strips) {
    for (const TVelmarBlock& lBlock : lStrip.Blocks) {
      for (const TVelmarStripMember& lMember : lBlock.Members) ++lCounts[lMember.SourcePiece];
    }
  }
  for (const TVelmarStrip& lStrip : aB->Strips) {
    for (const TVelmarBlock& lBlock : lStrip.Blocks) {
      for (const TVelmarStripMember& lMember : lBlock.Members) {
        const auto lIt = lCounts.find(lMember.SourcePiece);
        if (lIt == lCounts.end()) return false;
        // Entries used up are removed so that a surplus copy is noticed: for P, P, Q against P, Q,
        // Q the second Q finds no entry and the result is false.
        if (--lIt->second == 0) lCounts.erase(lIt);
      }
    }
  }
  return lCounts.empty();
}

int MaxStripGroupId(const TKvVelmarCandidate& aCandidate) {
  // Starting at 0 makes 0 the answer for a layout without strips.
  int lMax = 0;
  for (const TVelmarStrip& lStrip : aCandidate.Strips) lMax = std::max(lMax, lStrip.GroupId);
  return lMax;
}

void AddCut(TKvVelmarCandidate& aCandidate, TVelmarCutDir aDirection, std::int64_t aX1, std::int64_t aY1,
            std::int64_t aX2, std::int64_t aY2) {
  const TVelmarCut lCut{aDirection, aX1, aY1, aX2, aY2};
  // A cut without length is dropped silently, so callers need not test for degenerate ends.
  if (VelmarCutLength(lCut) > 0) aCandidate.Cuts.push_back(lCut);
}

void EmitRectAsReusableOrWaste(TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect) {
  if (aRect.RectLength <= 0 || aRect.RectWidth <= 0) return;
  // The rectangle becomes plain waste only when it was not taken as a remnant; adding it in both
  // cases would count its area twice.
  if (!aCandidate.TryEmitReusableRect(aRect)) aCandidate.Waste.push_back(aRect);
}
