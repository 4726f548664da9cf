/*
 * Works through the rules that value a remnant or refuse its shape, using numbers small enough to
 * check by hand. The lift safety and centre-of-gravity tests share one two-step stair, so changing
 * it moves the expected values of both. The pricing and limit tests build one config or candidate
 * and alter it between checks, so each expectation depends on the assignments before it.
 */
#include "Velmar/Stairs/uKvVelmarRemnantValue.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"

namespace {

// A step across the roll from 0 to 100 and one half as long from 100 to 300: centre of gravity 125, middle 150.
const std::vector<TVelmarRect> cSteps = {{0, 0, 2000, 100}, {1000, 100, 1000, 200}};

}  // namespace

TEST(VelmarRemnantValue, LiftSafetyReasons) {
  struct TCase {
    const char* Name;
    TVelmarLiftSafetyConfig Lift;
    std::vector<TVelmarRect> Rects;
    std::string Reason;
    bool Safe;
  };
  // Forks 150 apart fit only on the step from 100 to 300, where their middle can lie between 175
  // and 225. The centre of gravity at 125 misses that range by 50, so a tolerance of exactly 50 is
  // just enough.
  const std::vector<TCase> lCases = {
      {"fork range misses the centre", {true, 0, 150, 0}, cSteps, "cog-off-midpoint", false},
      {"tolerance reaches the centre", {true, 0, 150, 50}, cSteps, "band-ok", true},
      {"no step as wide as the forks", {true, 0, 250, 0}, cSteps, "no-band-wide-enough", false},
      {"one rectangle", {true, 0, 150, 0}, {cSteps[0]}, "single-rect", true},
      {"switched off", {false, 0, 150, 0}, cSteps, "disabled", true},
      {"no fork spacing", {true, 0, 0, 0}, cSteps, "no-fork-geometry", true},
  };
  for (const TCase& lCase : lCases) {
    TVelmarReusableConfig lReusable;
    lReusable.LiftSafety = lCase.Lift;
    const TVelmarLiftEval lEval = EvaluateLiftSafety(lCase.Rects, lReusable);
    EXPECT_EQ(lEval.Reason, lCase.Reason) << lCase.Name;
    EXPECT_EQ(lEval.Safe, lCase.Safe) << lCase.Name;
  }
  TVelmarReusableConfig lReusable;
  lReusable.LiftSafety = {true, 0, 150, 0};
  const TVelmarLiftEval lEval = EvaluateLiftSafety(cSteps, lReusable);
  EXPECT_DOUBLE_EQ(lEval.Cog, 125.0);
  EXPECT_EQ(lEval.Band, 1);
  EXPECT_DOUBLE_EQ(lEval.MidpointGap, 50.0);
}

TEST(VelmarRemnantValue, CentreOfGravityOffsetIsAnExactTest) {
  EXPECT_TRUE(RectsCogWithinOffset(cSteps, 25));
  EXPECT_FALSE(RectsCogWithinOffset(cSteps, 24));
  EXPECT_TRUE(RectsCogWithinOffset(cSteps, 150));
  EXPECT_TRUE(RectsCogWithinOffset({cSteps[0]}, 1));
  const TVelmarCogStats lStats = StairCogStats(cSteps);
  EXPECT_EQ(lStats.Area, 400000);
  // The moment is doubled to stay in whole numbers: 200000 * (100 - 300) + 200000 * (400 - 300) =
  // -20000000. An offset of 25 allows 2 * 25 * 400000 = 20000000 and just passes, while 24 does
  // not.
  EXPECT_EQ(lStats.Moment, -20000000);
}

TEST(VelmarRemnantValue, StepLimitsByPosition) {
  TVelmarReusableConfig lR;
  lR.MinStepLength = 6000;
  lR.MinLongerLength = 4000;
  // A length of 5000 lies between the two minima, so the first of two steps fails on 6000 while
  // the last one is not held to it.
  EXPECT_FALSE(StairStepFits(lR, StairStepPosition(0, 2), 5000, 100));
  EXPECT_TRUE(StairStepFits(lR, StairStepPosition(1, 2), 5000, 100));
  EXPECT_EQ(StairStepPosition(0, 1), 3);
  EXPECT_EQ(StairStepPosition(1, 3), 1);
  // A count of 0 means no limit of its own, and no setting raises the cap above three steps.
  for (const auto& [lCount, lCap] : std::vector<std::pair<int, int>>{{0, 3}, {7, 3}, {2, 2}, {1, 1}}) {
    lR.MaxStepCount = lCount;
    EXPECT_EQ(EffectiveMaxStepCount(lR), lCap) << lCount;
  }
}

TEST(VelmarRemnantValue, PriceModelsAndLargeMachineCosts) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  lC.Material.PricePerSqM = 10.0;
  lC.Material.Reusable.ValueFactor = 1.5;
  const TVelmarStairWaste lStair{soRightAligned, {{0, 0, 100000, 100000}}};  // 1 m2
  EXPECT_DOUBLE_EQ(CandidateStairValue(lC, lStair), 15.0);
  lC.ValueConfig.Enabled = true;
  lC.Roll.PricePerSqM = 10.0;
  EXPECT_DOUBLE_EQ(CandidateStairValue(lC, lStair), 9.9);
  lC.Material.SizeProvisionBands = {{0, 0, 0, 0, 150.0}};
  // The provision takes more than the remnant is worth, and the value stops at 0 instead of
  // turning negative.
  EXPECT_DOUBLE_EQ(CandidateStairValue(lC, lStair), 0.0);

  TVelmarReusableConfig lR;
  lR.SmallMachineMaxWidth = 100000;
  lR.LargeMachineExtraSetupCost = 7.0;
  lR.LargeMachineExpectedEndLoss = 50000;
  EXPECT_DOUBLE_EQ(RemnantLargeMachineSetupCost(lR, 100000), 0.0);
  EXPECT_DOUBLE_EQ(RemnantLargeMachineSetupCost(lR, 100001), 7.0);
  EXPECT_EQ(RemnantLargeMachineEndLoss(lR, 30000, 100000, 3000000000), 0);
  // An end loss of 50000 over a width of 200000 would be 10000000000, more than the remnant's
  // whole area, so the loss is capped at that area.
  EXPECT_EQ(RemnantLargeMachineEndLoss(lR, 30000, 200000, 6000000000), 6000000000);
}

TEST(VelmarRemnantValue, SuggestedRemnantsAddOnlyTheirSurplus) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  lC.Material.PricePerSqM = 10.0;
  lC.Material.Reusable.ValueFactor = 1.0;
  lC.ReusableWaste = {{soRightAligned, {{0, 0, 100000, 100000}}}};
  lC.SuggestedReusable = {{soRightAligned, {{0, 0, 100000, 200000}}}};
  // The actual remnant is worth 10 and the suggested one 20, so the surplus of 10 is added. The
  // smaller suggestion below is worth 5 and must not pull the total under 10.
  EXPECT_DOUBLE_EQ(CandidateRemnantValue(lC), 20.0);
  lC.Switches.NoSuggestedScore = true;
  EXPECT_DOUBLE_EQ(CandidateRemnantValue(lC), 10.0);
  lC.Switches.NoSuggestedScore = false;
  lC.SuggestedReusable = {{soRightAligned, {{0, 0, 100000, 50000}}}};
  EXPECT_DOUBLE_EQ(CandidateRemnantValue(lC), 10.0);
}
