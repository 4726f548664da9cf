/*
 * Prices stairs in layers and tests their shape, using only the arguments it is given and changing
 * none of them. The stair-level functions take a material and a price. The candidate-level ones
 * further down choose between two models by ValueConfig.Enabled: a plain area price, or a roll
 * price reduced by size bands and a clamped factor. Deductions for the large machine and for
 * handling are separate terms, so each total states by its calls which of them it includes. The
 * shape tests at the end all start from StairCogStats and decide in integers.
 */
#include "Velmar/Stairs/uKvVelmarRemnantValue.h"

#include <algorithm>
#include <cstdlib>

#include "Base/uKvUnitScales.h"

namespace {

// Turns an integer area into square metres, the unit all prices here refer to.
constexpr double cSqM = KvUnitsPerSquareMeter;

}  // namespace

// The material price times aFloorPct acts as a lower bound for the roll price, and aFloorPct is a
// fraction here, not a percentage. With a roll price of 2, a material price of 10 and a floor of
// 0.3 the result is 3. A negative roll price counts as 0, and the floor is ignored when either of
// its parts is not positive.
double RollValuePricePerSqM(const TVelmarRollConfig& aRoll, const TVelmarMaterialConfig& aMaterial, double aFloorPct) {
  double lPrice = std::max(aRoll.PricePerSqM, 0.0);
  if (aMaterial.PricePerSqM > 0 && aFloorPct > 0) lPrice = std::max(lPrice, aMaterial.PricePerSqM * aFloorPct);
  return lPrice;
}

double EffectiveRollPricePerSqM(const TVelmarRollConfig& aRoll, const TVelmarMaterialConfig& aMaterial,
                                const TVelmarValueConfig& aValueConfig) {
  return aValueConfig.Enabled ? RollValuePricePerSqM(aRoll, aMaterial, aValueConfig.FloorPct) : aMaterial.PricePerSqM;
}

// The cap of 0.99 keeps a remnant worth less than new material of the same area. Only the value
// model uses this clamped factor; the plain model multiplies by ValueFactor as configured.
double ClampedRemnantValueFactor(const TVelmarMaterialConfig& aMaterial) {
  return std::clamp(aMaterial.Reusable.ValueFactor, 0.0, 0.99);
}

// The first band that matches decides, so the order of the bands matters when they overlap. Limits
// are inclusive and a limit of 0 or less is open. Rate is a percentage: 25 returns 0.25. A size
// outside every band returns 0, meaning no reduction.
double SizeBandRate(const std::vector<TVelmarSizeBand>& aBands, std::int64_t aLength, std::int64_t aWidth) {
  for (const TVelmarSizeBand& lBand : aBands) {
    if (lBand.LengthFrom > 0 && aLength < lBand.LengthFrom) continue;
    if (lBand.LengthTill > 0 && aLength > lBand.LengthTill) continue;
    if (lBand.WidthFrom > 0 && aWidth < lBand.WidthFrom) continue;
    if (lBand.WidthTill > 0 && aWidth > lBand.WidthTill) continue;
    return std::clamp(lBand.Rate / 100.0, 0.0, 1.0);
  }
  return 0.0;
}

double ApplySizeProvision(const TVelmarMaterialConfig& aMaterial, std::int64_t aLength, std::int64_t aWidth,
                          double aValue) {
  const double lValue = (1.0 - SizeBandRate(aMaterial.SizeProvisionBands, aLength, aWidth)) * aValue;
  // A negative aValue ends up as 0 here, so the provision can lower a price but never makes it
  // negative.
  return std::max(std::min(lValue, aValue), 0.0);
}

bool StairBoundingSize(const TVelmarStairWaste& aStair, std::int64_t& aLength, std::int64_t& aWidth) {
  aLength = 0;
  aWidth = 0;
  if (aStair.Steps.empty()) return false;
  // The extent starts from the first step rather than from 0, because a stair far from the origin
  // would otherwise get a box reaching back to 0.
  std::int64_t lMinX = aStair.Steps[0].X;
  std::int64_t lMaxX = aStair.Steps[0].End();
  std::int64_t lMinY = aStair.Steps[0].Y;
  std::int64_t lMaxY = aStair.Steps[0].Bottom();
  for (const TVelmarRect& lStep : aStair.Steps) {
    lMinX = std::min(lMinX, lStep.X);
    lMaxX = std::max(lMaxX, lStep.End());
    lMinY = std::min(lMinY, lStep.Y);
    lMaxY = std::max(lMaxY, lStep.Bottom());
  }
  aLength = lMaxX - lMinX;
  aWidth = lMaxY - lMinY;
  return true;
}

// The bounding box only selects the size band; the price is paid for the real step area. With 2
// square metres, a price of 10 and a band rate of 25 the value is 2 * 7.5 = 15. The value factor
// is not included, so callers multiply by it themselves.
double StairRemnantValue(const TVelmarStairWaste& aStair, const TVelmarMaterialConfig& aMaterial, double aPrice) {
  std::int64_t lLength = 0;
  std::int64_t lWidth = 0;
  if (!StairBoundingSize(aStair, lLength, lWidth)) return 0.0;
  return static_cast<double>(aStair.TotalArea()) / cSqM * ApplySizeProvision(aMaterial, lLength, lWidth, aPrice);
}

// A flat amount for each remnant wider than the small machine takes; a width equal to
// SmallMachineMaxWidth still costs nothing.
double RemnantLargeMachineSetupCost(const TVelmarReusableConfig& aReusable, std::int64_t aWidth) {
  if (aReusable.LargeMachineExtraSetupCost <= 0) return 0.0;
  return aWidth > aReusable.SmallMachineMaxWidth ? aReusable.LargeMachineExtraSetupCost : 0.0;
}

double StairLargeMachineSetupCost(const TVelmarStairWaste& aStair, const TVelmarReusableConfig& aReusable) {
  std::int64_t lLength = 0;
  std::int64_t lWidth = 0;
  if (aReusable.LargeMachineExtraSetupCost <= 0 || !StairBoundingSize(aStair, lLength, lWidth)) return 0.0;
  return RemnantLargeMachineSetupCost(aReusable, lWidth);
}

// The loss is a piece across the full width, no longer than the remnant itself. A length of 3000,
// a width of 2000 and an expected loss of 500 give 500 * 2000 = 1000000.
std::int64_t RemnantLargeMachineEndLoss(const TVelmarReusableConfig& aReusable, std::int64_t aLength,
                                        std::int64_t aWidth, std::int64_t aArea) {
  if (aReusable.LargeMachineExpectedEndLoss <= 0 || aLength <= 0 || aWidth <= 0 || aArea <= 0) return 0;
  if (aWidth <= aReusable.SmallMachineMaxWidth) return 0;
  // The cap at aArea matters for stairs: their bounding width is passed in, so the product can
  // exceed the material that is really there.
  return std::min(aArea, std::min(aLength, aReusable.LargeMachineExpectedEndLoss) * aWidth);
}

double StairLargeMachineEndLossValue(const TVelmarStairWaste& aStair, const TVelmarMaterialConfig& aMaterial,
                                     bool aUseValueModel, double aPrice) {
  std::int64_t lLength = 0;
  std::int64_t lWidth = 0;
  if (aMaterial.Reusable.LargeMachineExpectedEndLoss <= 0 || !StairBoundingSize(aStair, lLength, lWidth)) return 0.0;
  const std::int64_t lLoss = RemnantLargeMachineEndLoss(aMaterial.Reusable, lLength, lWidth, aStair.TotalArea());
  if (lLoss <= 0) return 0.0;
  const double lSqM = static_cast<double>(lLoss) / cSqM;
  // Each branch prices the lost area as the matching branch of CandidateStairValue prices the
  // whole stair: raw factor and material price here, clamped factor and size provision below.
  // Changing one side alone would make the loss and the value disagree.
  if (!aUseValueModel) return lSqM * aMaterial.PricePerSqM * aMaterial.Reusable.ValueFactor;
  return ApplySizeProvision(aMaterial, lLength, lWidth, aPrice) * lSqM * ClampedRemnantValueFactor(aMaterial);
}

double SumStairRemnantValue(const std::vector<TVelmarStairWaste>& aList, const TVelmarMaterialConfig& aMaterial,
                            double aPrice) {
  double lSum = 0.0;
  for (const TVelmarStairWaste& lStair : aList) lSum += StairRemnantValue(lStair, aMaterial, aPrice);
  return lSum;
}

double SumStairLargeMachineSetupCost(const std::vector<TVelmarStairWaste>& aList,
                                     const TVelmarReusableConfig& aReusable) {
  if (aReusable.LargeMachineExtraSetupCost <= 0) return 0.0;
  double lSum = 0.0;
  for (const TVelmarStairWaste& lStair : aList) lSum += StairLargeMachineSetupCost(lStair, aReusable);
  return lSum;
}

double SumStairLargeMachineEndLossValue(const std::vector<TVelmarStairWaste>& aList,
                                        const TVelmarMaterialConfig& aMaterial, bool aUseValueModel, double aPrice) {
  if (aMaterial.Reusable.LargeMachineExpectedEndLoss <= 0) return 0.0;
  double lSum = 0.0;
  for (const TVelmarStairWaste& lStair : aList) {
    lSum += StairLargeMachineEndLossValue(lStair, aMaterial, aUseValueModel, aPrice);
  }
  return lSum;
}

// The schedule holds multipliers of aBase by ordinal, and its last entry is repeated for all later
// remnants. With the default schedule and a base of 5, the third remnant costs 6 * 5 = 30 and the
// seventh 30 * 5 = 150. Ordinals below 1 are treated as the first.
double RemnantHandlingCost(int aOrdinal, const TVelmarReusableConfig& aReusable, double aBase, bool aNoBudget) {
  if (aNoBudget) return aBase;
  static constexpr double cDefault[] = {1.0, 2.0, 6.0, 15.0, 30.0};
  const int lI = std::max(aOrdinal - 1, 0);
  const auto& lSchedule = aReusable.RemnantPenaltySchedule;
  if (lSchedule.empty()) return aBase * cDefault[std::min(lI, 4)];
  return aBase * lSchedule[static_cast<std::size_t>(std::min<int>(lI, static_cast<int>(lSchedule.size()) - 1))];
}

// Sums the ordinals from 1 to aCount: three remnants at a base of 5 cost 5 + 10 + 30 = 45 with the
// default schedule. A count of 0 or less costs nothing.
double TotalRemnantHandlingCost(int aCount, const TVelmarReusableConfig& aReusable, double aBase, bool aNoBudget) {
  double lSum = 0.0;
  for (int lOrdinal = 1; lOrdinal <= aCount; ++lOrdinal) {
    lSum += RemnantHandlingCost(lOrdinal, aReusable, aBase, aNoBudget);
  }
  return lSum;
}

namespace {

// This value is linear in the area, without size bands, which is why lists can be added up by area
// first and priced once.
double PlainValueOfArea(const TKvVelmarCandidate& aCandidate, std::int64_t aArea) {
  return static_cast<double>(aArea) / cSqM * aCandidate.Material.PricePerSqM * aCandidate.Material.Reusable.ValueFactor;
}

double CandidatePrice(const TKvVelmarCandidate& aCandidate) {
  return EffectiveRollPricePerSqM(aCandidate.Roll, aCandidate.Material, aCandidate.ValueConfig);
}

std::int64_t ListArea(const std::vector<TVelmarStairWaste>& aList) {
  std::int64_t lSum = 0;
  for (const TVelmarStairWaste& lStair : aList) lSum += lStair.TotalArea();
  return lSum;
}

}  // namespace

// The gross worth of one stair, before any machine or handling cost.
double CandidateStairValue(const TKvVelmarCandidate& aCandidate, const TVelmarStairWaste& aStair) {
  if (!aCandidate.ValueConfig.Enabled) return PlainValueOfArea(aCandidate, aStair.TotalArea());
  return ClampedRemnantValueFactor(aCandidate.Material) *
         StairRemnantValue(aStair, aCandidate.Material, CandidatePrice(aCandidate));
}

double CandidateStairEndLossValue(const TKvVelmarCandidate& aCandidate, const TVelmarStairWaste& aStair) {
  if (aCandidate.Material.Reusable.LargeMachineExpectedEndLoss <= 0) return 0.0;
  const bool lValueModel = aCandidate.ValueConfig.Enabled;
  // The plain branch of the called function does not read the price, so 0 is passed there.
  return StairLargeMachineEndLossValue(aStair, aCandidate.Material, lValueModel,
                                       lValueModel ? CandidatePrice(aCandidate) : 0.0);
}

// Handling cost is left out because it depends on how many remnants come before this one;
// RemnantSetNetValue adds that part. The result can be negative when the machine costs exceed the
// stair's worth.
double StairNetValue(const TKvVelmarCandidate& aCandidate, const TVelmarStairWaste& aStair) {
  double lValue = CandidateStairValue(aCandidate, aStair);
  const TVelmarReusableConfig& lReusable = aCandidate.Material.Reusable;
  if (lReusable.LargeMachineExtraSetupCost > 0) lValue -= StairLargeMachineSetupCost(aStair, lReusable);
  if (lReusable.LargeMachineExpectedEndLoss > 0) lValue -= CandidateStairEndLossValue(aCandidate, aStair);
  return lValue;
}

double CandidateStairListValue(const TKvVelmarCandidate& aCandidate, const std::vector<TVelmarStairWaste>& aList) {
  if (!aCandidate.ValueConfig.Enabled) return PlainValueOfArea(aCandidate, ListArea(aList));
  return ClampedRemnantValueFactor(aCandidate.Material) *
         SumStairRemnantValue(aList, aCandidate.Material, CandidatePrice(aCandidate));
}

// aBase is the number of remnants counted before this list, so the list continues the handling
// schedule instead of restarting it. With aBase 2 and two stairs, the ordinals are 3 and 4, which
// cost 6 and 15 times the base cost in the default schedule.
double RemnantSetNetValue(const TKvVelmarCandidate& aCandidate, const std::vector<TVelmarStairWaste>& aList,
                          int aBase) {
  double lValue = CandidateStairListValue(aCandidate, aList);
  const TVelmarReusableConfig& lReusable = aCandidate.Material.Reusable;
  const double lBaseCost = aCandidate.Device.ReuseCost + aCandidate.Material.ReuseCost;
  for (int lC = 1; lC <= static_cast<int>(aList.size()); ++lC) {
    lValue -= RemnantHandlingCost(aBase + lC, lReusable, lBaseCost, aCandidate.Switches.NoRemnBudget);
  }
  if (lReusable.LargeMachineExtraSetupCost > 0) lValue -= SumStairLargeMachineSetupCost(aList, lReusable);
  if (lReusable.LargeMachineExpectedEndLoss > 0) {
    for (const TVelmarStairWaste& lStair : aList) lValue -= CandidateStairEndLossValue(aCandidate, lStair);
  }
  return lValue;
}

// Setup and handling costs are not deducted here, only the end loss, and that only for
// ReusableWaste. The suggested stairs count solely by what they are worth beyond the reusable
// ones.
double CandidateRemnantValue(const TKvVelmarCandidate& aCandidate) {
  const TVelmarMaterialConfig& lMaterial = aCandidate.Material;
  const bool lEndLoss = lMaterial.Reusable.LargeMachineExpectedEndLoss > 0;
  const bool lSuggested = !aCandidate.Switches.NoSuggestedScore;
  if (aCandidate.ValueConfig.Enabled) {
    const double lPrice = CandidatePrice(aCandidate);
    const double lFactor = ClampedRemnantValueFactor(lMaterial);
    const double lE = SumStairRemnantValue(aCandidate.ReusableWaste, lMaterial, lPrice);
    double lResult = lE * lFactor;
    if (lEndLoss) lResult -= SumStairLargeMachineEndLossValue(aCandidate.ReusableWaste, lMaterial, true, lPrice);
    if (lSuggested) {
      const double lD = SumStairRemnantValue(aCandidate.SuggestedReusable, lMaterial, lPrice) - lE;
      // A negative surplus is dropped, so poorer suggestions never lower the score. With a factor
      // of 0.5, reusable stairs of 40 and suggested ones of 60, the result is 20 + 10 = 30 before
      // the end loss.
      if (lD > 0) lResult += lFactor * lD;
    }
    return lResult;
  }
  const std::int64_t lA = ListArea(aCandidate.ReusableWaste);
  double lResult = PlainValueOfArea(aCandidate, lA);
  if (lEndLoss) lResult -= SumStairLargeMachineEndLossValue(aCandidate.ReusableWaste, lMaterial, false, 0.0);
  if (lSuggested) {
    const std::int64_t lS = ListArea(aCandidate.SuggestedReusable);
    // The plain model compares areas instead of values, which is equivalent in the sense that one
    // price applies to all of it.
    if (lS > lA) lResult += PlainValueOfArea(aCandidate, lS - lA);
  }
  return lResult;
}

double SuggestedValueGap(const TKvVelmarCandidate& aCandidate) {
  const double lGap = CandidateStairListValue(aCandidate, aCandidate.SuggestedReusable) -
                      CandidateStairListValue(aCandidate, aCandidate.ReusableWaste);
  return std::max(0.0, lGap);
}

int StairStepPosition(int aIndex, int aCount) {
  // The single case must be tested first, since index 0 of a one-step stair would otherwise be
  // taken for the first of several.
  if (aCount <= 1) return 3;
  if (aIndex < 1) return 0;
  return aIndex < aCount - 1 ? 1 : 2;
}

// The two directions are grouped differently. The last and the single step take the longer-length
// limits, while the first and the single step take the shorter-length limits for their width; the
// remaining cases use the step limits. A single step is therefore held to the overall limits in
// both directions.
TVelmarStepLimits StairStepLimits(const TVelmarReusableConfig& aReusable, int aPosition) {
  TVelmarStepLimits lL;
  const bool lStepLength = aPosition == 0 || aPosition == 1;
  lL.MinLength = lStepLength ? aReusable.MinStepLength : aReusable.MinLongerLength;
  lL.MaxLength = lStepLength ? aReusable.MaxStepLength : aReusable.MaxLongerLength;
  const bool lStepWidth = aPosition == 1 || aPosition == 2;
  lL.MinWidth = lStepWidth ? aReusable.MinStepWidth : aReusable.MinShorterLength;
  lL.MaxWidth = lStepWidth ? aReusable.MaxStepWidth : aReusable.MaxShorterLength;
  return lL;
}

// Limits are inclusive, and a limit of 0 or less is not checked.
bool StairStepFits(const TVelmarReusableConfig& aReusable, int aPosition, std::int64_t aLength, std::int64_t aWidth) {
  const TVelmarStepLimits lL = StairStepLimits(aReusable, aPosition);
  if (lL.MinLength > 0 && aLength < lL.MinLength) return false;
  if (lL.MaxLength > 0 && aLength > lL.MaxLength) return false;
  if (lL.MinWidth > 0 && aWidth < lL.MinWidth) return false;
  return !(lL.MaxWidth > 0 && aWidth > lL.MaxWidth);
}

// Any setting other than 1 or 2, including 0 and negative numbers, means three steps.
int EffectiveMaxStepCount(const TVelmarReusableConfig& aReusable) {
  return aReusable.MaxStepCount == 1 || aReusable.MaxStepCount == 2 ? aReusable.MaxStepCount : 3;
}

// Moment equals 2 * Area * (centre of gravity - middle), doubled so that half-unit centres stay
// whole numbers. Take a 100 by 10 rectangle at Y 0 and a 50 by 10 one at Y 10: the areas are 1000
// and 500, the extent is 20 and the moment is -10000 + 5000 = -5000. The centre thus lies 5000 /
// 3000 = 1.67 below 10, at 8.33.
TVelmarCogStats StairCogStats(const std::vector<TVelmarRect>& aRects) {
  TVelmarCogStats lS;
  if (aRects.empty()) return lS;
  lS.MinY = aRects[0].Y;
  lS.MaxY = aRects[0].Bottom();
  for (const TVelmarRect& lRect : aRects) {
    lS.Area += VelmarRectArea(lRect);
    lS.MinY = std::min(lS.MinY, lRect.Y);
    lS.MaxY = std::max(lS.MaxY, lRect.Bottom());
  }
  if (lS.Area > 0) {
    for (const TVelmarRect& lRect : aRects) {
      lS.Moment += VelmarRectArea(lRect) * (2 * (lRect.Y - lS.MinY) + lRect.RectWidth - (lS.MaxY - lS.MinY));
    }
  }
  return lS;
}

bool RectsCogWithinOffset(const std::vector<TVelmarRect>& aRects, std::int64_t aMaxOffset) {
  if (aMaxOffset <= 0 || aRects.size() <= 1) return true;
  const TVelmarCogStats lS = StairCogStats(aRects);
  if (lS.Area <= 0) return true;
  // The centre cannot lie further from the middle than half the extent, so a larger allowance
  // needs no calculation.
  if (aMaxOffset >= (lS.MaxY - lS.MinY + 1) / 2) return true;
  // Compares without dividing, so nothing is rounded. For an area of 1500 and a moment of -5000,
  // an offset of 2 passes (6000 >= 5000) and an offset of 1 fails (3000).
  return 2 * aMaxOffset * lS.Area >= std::llabs(lS.Moment);
}

bool StairCogWithinOffset(const TVelmarStairWaste* aStair, std::int64_t aMaxOffset) {
  if (aMaxOffset <= 0 || aStair == nullptr || aStair->Steps.size() < 2) return true;
  return RectsCogWithinOffset(aStair->Steps, aMaxOffset);
}

namespace {

// Whether the band of aRect carries the stair: the centre of gravity within the fork range widened by aT.
bool BandCarries(const TVelmarRect& aRect, const TVelmarCogStats& aS, std::int64_t aF, std::int64_t aT) {
  const std::int64_t lExtent = aS.MaxY - aS.MinY;
  if (aT >= lExtent) return true;
  // 2 * A * (Cog - mid) is the doubled moment M.
  const std::int64_t lLo = std::max(-lExtent, aF + 2 * (aRect.Y - aS.MinY) - 2 * aT - lExtent);
  const std::int64_t lHi = std::min(lExtent, 2 * (aRect.Y - aS.MinY + aRect.RectWidth) + 2 * aT - aF - lExtent);
  // Both sides are scaled by twice the area. For the stair with moment -5000 and area 1500, the
  // band at Y 0 with width 10 and a fork spacing of 8 allows centres from 4 to 6, so 8.33 fails. A
  // tolerance of 3 widens that to 1 to 9: the limits become -18 and -2, and -27000 <= -5000 <=
  // -3000 holds.
  return aS.Area * lLo <= aS.Moment && aS.Moment <= aS.Area * lHi;
}

}  // namespace

// The early exits set only Reason and leave every other field at its default, so Evaluated tells
// whether the numbers mean anything. The order of these checks decides which reason is reported.
TVelmarLiftEval EvaluateLiftSafety(const std::vector<TVelmarRect>& aRects, const TVelmarReusableConfig& aReusable) {
  TVelmarLiftEval lE;
  const TVelmarLiftSafetyConfig& lLift = aReusable.LiftSafety;
  const std::int64_t lF = lLift.ForkSpacing;
  const std::int64_t lWmin = std::max<std::int64_t>(lLift.MinStairWidth, 0);
  const std::int64_t lT = std::max<std::int64_t>(lLift.CogMidpointTolerance, 0);
  if (!lLift.Enabled) {
    lE.Reason = "disabled";
    return lE;
  }
  if (aRects.size() <= 1) {
    lE.Reason = "single-rect";
    return lE;
  }
  if (lF <= 0) {
    lE.Reason = "no-fork-geometry";
    return lE;
  }
  const TVelmarCogStats lS = StairCogStats(aRects);
  if (lS.Area <= 0) {
    lE.Reason = "degenerate";
    return lE;
  }
  lE.Evaluated = true;
  lE.BboxLo = lS.MinY;
  lE.BboxHi = lS.MaxY;
  // This floating-point centre serves the report and the choice of the nearest band; the verdict
  // itself comes from the integer test in BandCarries.
  lE.Cog = (static_cast<double>(lS.MinY) + static_cast<double>(lS.MaxY)) / 2.0 +
           static_cast<double>(lS.Moment) / (2.0 * static_cast<double>(lS.Area));
  for (int lN = 0; lN < static_cast<int>(aRects.size()); ++lN) {
    const TVelmarRect& lRect = aRects[static_cast<std::size_t>(lN)];
    // A band narrower than the fork spacing has no valid midpoint, as its lower bound would lie
    // above its upper one.
    if (lRect.RectWidth < lWmin || lRect.RectWidth < lF) continue;
    ++lE.WideBands;
    const double lLo = static_cast<double>(lRect.Y) + static_cast<double>(lF) / 2.0;
    const double lHi = static_cast<double>(lRect.Bottom()) - static_cast<double>(lF) / 2.0;
    const double lGap = lLo > lE.Cog ? lLo - lE.Cog : (lE.Cog <= lHi ? 0.0 : lE.Cog - lHi);
    // Keeps the wide band nearest to the centre of gravity, the earlier one on a tie, so a
    // negative verdict still reports the best attempt.
    if (lE.Band < 0 || lGap < lE.MidpointGap) {
      lE.Band = lN;
      lE.BandY = lRect.Y;
      lE.BandWidth = lRect.RectWidth;
      lE.MidpointLo = lLo;
      lE.MidpointHi = lHi;
      // std::clamp requires its lower bound not to exceed the upper one, hence the max.
      lE.Midpoint = std::clamp(lE.Cog, lLo, std::max(lLo, lHi));
      lE.MidpointGap = lGap;
    }
    // An earlier band that failed has a gap above the tolerance, so a band that passes here is
    // nearer and has just been recorded above.
    if (BandCarries(lRect, lS, lF, lT)) {
      lE.Safe = true;
      lE.Reason = "band-ok";
      return lE;
    }
  }
  lE.Safe = false;
  lE.Reason = lE.WideBands > 0 ? "cog-off-midpoint" : "no-band-wide-enough";
  return lE;
}

bool RectsLiftSafe(const std::vector<TVelmarRect>& aRects, const TVelmarReusableConfig& aReusable) {
  return EvaluateLiftSafety(aRects, aReusable).Safe;
}

// Settles the disabled, null and single-step cases as true before the evaluation, which does not
// set Safe for them.
bool StairLiftSafe(const TVelmarStairWaste* aStair, const TVelmarReusableConfig& aReusable) {
  if (!aReusable.LiftSafety.Enabled || aStair == nullptr || aStair->Steps.size() < 2) return true;
  return RectsLiftSafe(aStair->Steps, aReusable);
}
