// What a reusable remnant is worth (two price models, size provision, large-machine costs, the handling cost of the
// n-th remnant) and the shape rules of a stair: step limits by position, the centre of gravity across the roll and
// the fork-lift safety of the stair.
#pragma once

#include <cstdint>
#include <vector>

#include "Velmar/Model/uKvVelmarCandidate.h"

double RollValuePricePerSqM(const TVelmarRollConfig& aRoll, const TVelmarMaterialConfig& aMaterial, double aFloorPct);
double EffectiveRollPricePerSqM(const TVelmarRollConfig& aRoll, const TVelmarMaterialConfig& aMaterial,
                                const TVelmarValueConfig& aValueConfig);
double ClampedRemnantValueFactor(const TVelmarMaterialConfig& aMaterial);
double SizeBandRate(const std::vector<TVelmarSizeBand>& aBands, std::int64_t aLength, std::int64_t aWidth);
double ApplySizeProvision(const TVelmarMaterialConfig& aMaterial, std::int64_t aLength, std::int64_t aWidth,
                          double aValue);
double StairRemnantValue(const TVelmarStairWaste& aStair, const TVelmarMaterialConfig& aMaterial, double aPrice);
double RemnantLargeMachineSetupCost(const TVelmarReusableConfig& aReusable, std::int64_t aWidth);
double StairLargeMachineSetupCost(const TVelmarStairWaste& aStair, const TVelmarReusableConfig& aReusable);
std::int64_t RemnantLargeMachineEndLoss(const TVelmarReusableConfig& aReusable, std::int64_t aLength,
                                        std::int64_t aWidth, std::int64_t aArea);
double StairLargeMachineEndLossValue(const TVelmarStairWaste& aStair, const TVelmarMaterialConfig& aMaterial,
                                     bool aUseValueModel, double aPrice);
double SumStairRemnantValue(const std::vector<TVelmarStairWaste>& aList, const TVelmarMaterialConfig& aMaterial,
                            double aPrice);
double SumStairLargeMachineSetupCost(const std::vector<TVelmarStairWaste>& aList,
                                     const TVelmarReusableConfig& aReusable);
double SumStairLargeMachineEndLossValue(const std::vector<TVelmarStairWaste>& aList,
                                        const TVelmarMaterialConfig& aMaterial, bool aUseValueModel, double aPrice);
double CandidateStairValue(const TKvVelmarCandidate& aCandidate, const TVelmarStairWaste& aStair);
double CandidateStairEndLossValue(const TKvVelmarCandidate& aCandidate, const TVelmarStairWaste& aStair);
double StairNetValue(const TKvVelmarCandidate& aCandidate, const TVelmarStairWaste& aStair);
double CandidateStairListValue(const TKvVelmarCandidate& aCandidate, const std::vector<TVelmarStairWaste>& aList);
// The cost of handling the remnant with ordinal aOrdinal (1 = first); aNoBudget gives the plain base.
double RemnantHandlingCost(int aOrdinal, const TVelmarReusableConfig& aReusable, double aBase, bool aNoBudget);
double TotalRemnantHandlingCost(int aCount, const TVelmarReusableConfig& aReusable, double aBase, bool aNoBudget);
double RemnantSetNetValue(const TKvVelmarCandidate& aCandidate, const std::vector<TVelmarStairWaste>& aList, int aBase);
// The worth of the remnants with the surplus of the suggested ones (unless the snapshot switches that off).
double CandidateRemnantValue(const TKvVelmarCandidate& aCandidate);
// max(0, value of the suggested remnants - value of the reusable remnants).
double SuggestedValueGap(const TKvVelmarCandidate& aCandidate);

// The X and Y extent of all steps; false (both 0) without steps.
bool StairBoundingSize(const TVelmarStairWaste& aStair, std::int64_t& aLength, std::int64_t& aWidth);
// 0 first, 1 inner, 2 last, 3 single.
int StairStepPosition(int aIndex, int aCount);
struct TVelmarStepLimits {
  std::int64_t MinLength = 0;
  std::int64_t MaxLength = 0;
  std::int64_t MinWidth = 0;
  std::int64_t MaxWidth = 0;
};
TVelmarStepLimits StairStepLimits(const TVelmarReusableConfig& aReusable, int aPosition);
bool StairStepFits(const TVelmarReusableConfig& aReusable, int aPosition, std::int64_t aLength, std::int64_t aWidth);
int EffectiveMaxStepCount(const TVelmarReusableConfig& aReusable);

// Area A, doubled moment M about the middle of the Y extent, lowest Y and highest bottom.
struct TVelmarCogStats {
  std::int64_t Area = 0;
  std::int64_t Moment = 0;
  std::int64_t MinY = 0;
  std::int64_t MaxY = 0;
};
TVelmarCogStats StairCogStats(const std::vector<TVelmarRect>& aRects);
bool RectsCogWithinOffset(const std::vector<TVelmarRect>& aRects, std::int64_t aMaxOffset);
bool StairCogWithinOffset(const TVelmarStairWaste* aStair, std::int64_t aMaxOffset);
TVelmarLiftEval EvaluateLiftSafety(const std::vector<TVelmarRect>& aRects, const TVelmarReusableConfig& aReusable);
bool RectsLiftSafe(const std::vector<TVelmarRect>& aRects, const TVelmarReusableConfig& aReusable);
bool StairLiftSafe(const TVelmarStairWaste* aStair, const TVelmarReusableConfig& aReusable);
