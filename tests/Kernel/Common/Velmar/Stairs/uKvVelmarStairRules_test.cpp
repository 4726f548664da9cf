/*
 * Checks the rules that price remnants and decide which of them may be kept: handling cost by
 * rank, the limit per sheet, stair shape, lift safety and the sliver gate. IsValidReusableStair is
 * where shape, lift safety and the armed sliver gate meet, so several tests break one condition
 * while the others hold. Each test builds its own configuration or candidate and changes it step
 * by step, so the order of the statements within a test matters.
 */
#include "Velmar/Stairs/uKvVelmarStairRules.h"

#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "Velmar/Stairs/uKvVelmarRemnantValue.h"

TEST(VelmarStairRules, HandlingCostFollowsTheDefaultScheduleOrTheGivenOne) {
  TVelmarReusableConfig lR;
  // Ranks 1 to 5 cost 1, 2, 6, 15 and 30 times the base of 10; rank 6 repeats the last factor.
  const std::vector<double> lDefault = {10, 20, 60, 150, 300, 300};
  for (int lOrdinal = 1; lOrdinal <= 6; ++lOrdinal) {
    EXPECT_DOUBLE_EQ(RemnantHandlingCost(lOrdinal, lR, 10.0, false), lDefault[lOrdinal - 1]) << lOrdinal;
  }
  // With the last argument true the rank no longer matters: the fourth remnant costs the base 10
  // instead of 150.
  EXPECT_DOUBLE_EQ(RemnantHandlingCost(4, lR, 10.0, true), 10.0);
  lR.RemnantPenaltySchedule = {1, 3};
  EXPECT_DOUBLE_EQ(RemnantHandlingCost(1, lR, 10.0, false), 10.0);
  // Ranks past the end of a given schedule use its last factor, so rank 5 costs 3 * 10. The total
  // for three remnants is then 10 + 30 + 30 = 70.
  EXPECT_DOUBLE_EQ(RemnantHandlingCost(5, lR, 10.0, false), 30.0);
  EXPECT_DOUBLE_EQ(TotalRemnantHandlingCost(3, lR, 10.0, false), 70.0);
}

// Three remnants of 1, 3 and 2 m2 worth 1000 each m2: the budget keeps two, the least valuable goes to plain waste.
TEST(VelmarStairRules, RemnantBudgetDropsTheLeastValuable) {
  TKvVelmarCandidate lC = VelmarRoll(1000000, 300000, true);
  lC.Material.PricePerSqM = 1000.0;
  lC.Material.Reusable.ValueFactor = 1.0;
  lC.Material.Reusable.MaxRemnantsPerSheet = 2;
  // Handling is tiny beside values of 1000, 3000 and 2000, so the limit of two decides here and
  // not the cost.
  lC.Device.ReuseCost = 1.0;
  // 100000 x 100000 is the 1 m2 remnant, so one length unit is 0.01 mm.
  const TVelmarRect lSmall{0, 0, 100000, 100000};
  lC.ReusableWaste = {{soRightAligned, {lSmall}},
                      {soRightAligned, {{200000, 0, 300000, 100000}}},
                      {soRightAligned, {{600000, 0, 200000, 100000}}}};
  EXPECT_TRUE(ApplyRemnantBudget(lC));
  ASSERT_EQ(lC.ReusableWaste.size(), 2u);
  // The dropped remnant comes back as plain waste with the same rectangle, so no area gets lost.
  EXPECT_EQ(lC.Waste, std::vector<TVelmarRect>{lSmall});
  lC.Switches.NoRemnBudget = true;
  // Two remnants are left against a limit of one, so without the switch there would be something
  // to drop.
  lC.Material.Reusable.MaxRemnantsPerSheet = 1;
  EXPECT_FALSE(ApplyRemnantBudget(lC));
}

TEST(VelmarStairRules, StairShapeRules) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  struct TCase {
    const char* Name;
    TVelmarStairWaste Stair;
    bool Valid;
  };
  // Steps are listed from the bottom up. A valid upper step is shorter, ends at the same x as the
  // lower one and stands directly on it. The near misses fail by little: 2000 + 1999 ends at 3999
  // instead of 4000, and 0 + 900 leaves a gap of 100 above y 1000. The single step at 9000 ends at
  // 11000 on a roll of 10000.
  const std::vector<TCase> lCases = {
      {"right-aligned two steps", {soRightAligned, {{0, 1000, 4000, 1000}, {2000, 0, 2000, 1000}}}, true},
      {"left-aligned", {soLeftAligned, {{0, 1000, 4000, 1000}, {0, 0, 2000, 1000}}}, false},
      {"upper step as long", {soRightAligned, {{0, 1000, 4000, 1000}, {0, 0, 4000, 1000}}}, false},
      {"upper step one short of the edge", {soRightAligned, {{0, 1000, 4000, 1000}, {2000, 0, 1999, 1000}}}, false},
      {"upper step not on the lower", {soRightAligned, {{0, 1000, 4000, 1000}, {2000, 0, 2000, 900}}}, false},
      {"four steps",
       {soRightAligned,
        {{0, 2000, 4000, 500}, {1000, 1500, 3000, 500}, {2000, 1000, 2000, 500}, {3000, 0, 1000, 1000}}},
       false},
      {"outside the roll", {soRightAligned, {{9000, 0, 2000, 1000}}}, false},
  };
  for (const TCase& lCase : lCases) EXPECT_EQ(IsValidReusableStair(lC, lCase.Stair), lCase.Valid) << lCase.Name;
  // Lift safety judges stairs, never a single rectangle.
  lC.Material.Reusable.LiftSafety = {true, 0, 5000, 0};
  // The same stair was valid a moment ago, so lift safety alone refuses it now, and
  // FailsOnlyByLiftOrCog has to say so.
  EXPECT_FALSE(IsValidReusableStair(lC, lCases[0].Stair));
  EXPECT_TRUE(FailsOnlyByLiftOrCog(lC, lCases[0].Stair));
  EXPECT_TRUE(IsValidReusableStair(lC, {soRightAligned, {{0, 0, 4000, 1000}}}));
  // The roll is exactly 3000 wide, so a width equal to the limit already allows no more than one
  // step.
  lC.Material.Reusable.NoStairRollMaxWidth = 3000;
  EXPECT_EQ(MaxStairSteps(lC.Roll, lC.Material.Reusable), 1);
}

TEST(VelmarStairRules, CogRefusalsAreCountedBySiteWhileTheTraceIsOn) {
  // Handed to the candidate by address, so it must outlive it.
  TVelmarCogTrace lTrace;
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true, TVelmarSwitches{}, &lTrace);
  lC.Material.Reusable.LiftSafety = {true, 0, 5000, 0};
  const TVelmarStairWaste lStair{soRightAligned, {{0, 1000, 4000, 1000}, {2000, 0, 2000, 1000}}};
  // Refused like the calls below, but CogTrace is still off, so nothing may be recorded.
  IsValidReusableStair(lC, lStair, TVelmarStairSite::PairMerge);
  EXPECT_TRUE(lTrace.Entries().empty());
  lC.ValueConfig.CogTrace = true;
  IsValidReusableStair(lC, lStair, TVelmarStairSite::PairMerge);
  IsValidReusableStair(lC, lStair, TVelmarStairSite::Growth);
  IsValidReusableStair(lC, lStair, TVelmarStairSite::PairMerge);
  // A left-aligned stair is refused for its shape, so it must not add to the count for Growth.
  IsValidReusableStair(lC, {soLeftAligned, lStair.Steps}, TVelmarStairSite::Growth);
  // The last number of a line is the count: two refusals for PairMerge, one for Growth.
  EXPECT_EQ(lTrace.Lines(), (std::vector<std::string>{"COGTRACE 10 2", "COGTRACE 8 1"}));
}

// MinCutDistance 10 and kerf 2: a waste band 11 high left above a step is a sliver, one of 12 is not, and one on
// the roll border never is.
TEST(VelmarStairRules, SliverGateMeasuresTheBandsAStepLeaves) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  lC.Device.MinCutDistance = 10;
  lC.Material.Kerf = 2;
  const TVelmarRect lStep{0, 1000, 4000, 1000};
  for (const auto& [lGap, lSliver] : std::vector<std::pair<std::int64_t, bool>>{{11, true}, {12, false}}) {
    // The waste reaches from lGap above the step down to the step's bottom at y 2000, so the band
    // left above the step is exactly lGap high. The limit is 10 + 2 = 12: 11 falls short of it and
    // 12 is enough.
    lC.Waste = {{0, 1000 - lGap, 4000, 1000 + lGap}};
    EXPECT_EQ(StepLeavesSliver(lC, lStep), lSliver) << lGap;
  }
  lC.Waste = {{0, 0, 4000, 2000}};
  // The band is only 5 high, but it lies between y 0 and the step, on the roll border.
  EXPECT_FALSE(StepLeavesSliver(lC, {0, 5, 4000, 1995}));
  lC.ReuseSliverGateArmed = true;
  // The band of 11 from above once more. With the gate armed it makes the whole stair invalid, not
  // just the step check.
  lC.Waste = {{0, 989, 4000, 1011}};
  EXPECT_FALSE(IsValidReusableStair(lC, {soRightAligned, {lStep}}));
}
