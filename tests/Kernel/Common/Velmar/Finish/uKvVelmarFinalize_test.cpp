#include "Velmar/Finish/uKvVelmarFinalize.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "support/VelmarCandidateChecker.h"
#include "uZrExceptions.h"

namespace {

using TSteps = std::vector<std::vector<TVelmarRect>>;

TSteps StepsOf(const std::vector<TVelmarStairWaste>& aList) {
  TSteps lList;
  for (const TVelmarStairWaste& lStair : aList) lList.push_back(lStair.Steps);
  return lList;
}

bool HasStage(const TVelmarFinalizeProbe& aProbe, const std::string& aPrefix) {
  return std::any_of(aProbe.Stages.begin(), aProbe.Stages.end(),
                     [&](const std::string& aS) { return aS.rfind(aPrefix, 0) == 0; });
}

//  y=0    SSSSSSSSSSSSSSSS....     strips ending at 8000, 6000 and 9000
//         SSSSSSSSSSSS........
//  y=3000 SSSSSSSSSSSSSSSSSS..
TKvVelmarCandidate ThreeStrips() {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  AddStrips(lC, {{0, 0, 8000, 1000}, {0, 1000, 6000, 1000}, {0, 2000, 9000, 1000}});
  ComputeCutsAndWaste(lC);
  return lC;
}

}  // namespace

TEST(VelmarFinalize, TheThreeStripLayoutKeepsNoCutBetweenTheStepsOfARemnant) {
  TKvVelmarCandidate lC = ThreeStrips();
  TVelmarFinalizeProbe lProbe;
  FinalizeReusableStairs(lC, &lProbe);
  EXPECT_EQ(CheckVelmarStepJoints(lC), std::vector<std::string>{}) << DumpVelmarCandidate(lC);
  EXPECT_EQ(VelmarCandidateFaults(lC), "");
  EXPECT_FALSE(lC.ReusableWaste.empty());
  EXPECT_FALSE(lC.ReuseSliverGateArmed);
  EXPECT_GE(lProbe.FindMergePasses, 1);
  EXPECT_LE(lProbe.FindMergePasses, 8);
}

TEST(VelmarFinalize, WithReuseOffOnlyTheCutsAndTheClosingRun) {
  TKvVelmarCandidate lC = ThreeStrips();
  lC.Material.Reusable.Enabled = false;
  lC.ReusableWaste.clear();
  TVelmarFinalizeProbe lProbe;
  FinalizeReusableStairs(lC, &lProbe);
  EXPECT_EQ(lProbe.FindMergePasses, 0);
  EXPECT_EQ(lProbe.TerminalPasses, 0);
  EXPECT_TRUE(lProbe.Stages.empty());
  EXPECT_TRUE(lC.SuggestedReusable.empty());
  EXPECT_TRUE(lC.ReusableWaste.empty());
  EXPECT_EQ(VelmarCandidateFaults(lC), "");
}

// Random strip stacks, with and without holes and stairs: every finished layout passes the checker, and the
// find/merge passes stop at the first one that changes nothing, never past 8.
TEST(VelmarFinalize, RandomLayoutsFinishWithinThePassLimitAndPassTheChecker) {
  int lStairs = 0;
  for (unsigned lSeed = 1; lSeed <= 200; ++lSeed) {
    std::mt19937 lRng(lSeed);
    std::uniform_int_distribution<int> lPick(0, 5);
    TKvVelmarCandidate lC = VelmarRoll(1000 * (5 + lPick(lRng)), 500 * (3 + lPick(lRng)), lPick(lRng) > 1);
    if (lPick(lRng) == 0) lC.Material.Reusable.MaxLongerLength = 4000;
    if (lPick(lRng) == 0) lC.Material.Reusable.MinShorterLength = 300;
    if (lPick(lRng) == 0) lC.Material.Reusable.MaxRemnantsPerSheet = 1;
    lC.Device.CutCostPerMeter = lPick(lRng);
    lC.Material.PricePerSqM = 10.0 * lPick(lRng);
    lC.Material.Reusable.ValueFactor = 0.5;
    std::int64_t lStartX = 0;
    if (lSeed % 3 == 0) {
      lC.Roll.Holes.push_back({0, lC.Roll.RollWidth / 4, 300, lC.Roll.RollWidth / 4});
      lStartX = 300;
    }
    AddRandomStrips(lC, lRng, lStartX);
    ComputeCutsAndWaste(lC);
    TVelmarFinalizeProbe lProbe;
    FinalizeReusableStairs(lC, &lProbe);
    ASSERT_EQ(VelmarCandidateFaults(lC), "") << "seed " << lSeed;
    EXPECT_LE(lProbe.FindMergePasses, 8) << "seed " << lSeed;
    if (lC.Material.Reusable.MaxRemnantsPerSheet == 1) {
      EXPECT_LE(lC.ReusableWaste.size(), 1u) << "seed " << lSeed;
    }
    for (const TVelmarStairWaste& lS : lC.ReusableWaste) lStairs += lS.Steps.size() > 1 ? 1 : 0;
  }
  EXPECT_GT(lStairs, 0);
}

TEST(VelmarFinalize, FindMergePassesStopAtTheFirstUnchangedPass) {
  // One strip and one remnant beside it: nothing to find, merge or fill.
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  AddStrips(lC, {{0, 0, 6000, 3000}});
  ComputeCutsAndWaste(lC);
  ASSERT_EQ(lC.ReusableWaste.size(), 1u);
  TVelmarFinalizeProbe lProbe;
  FinalizeReusableStairs(lC, &lProbe);
  EXPECT_EQ(lProbe.FindMergePasses, 1);
  EXPECT_EQ(StepsOf(lC.ReusableWaste), (TSteps{{{6000, 0, 4000, 3000}}}));
  EXPECT_EQ(VelmarCandidateFaults(lC), "");
}

// A stage that moves a waste rectangle by (+19, -17) leaves the fingerprint as it was; the exact comparison still
// sees the change and derives the cuts again, so the finished layout is whole.
TEST(VelmarFinalize, AChangeTheFingerprintMissesStillGetsItsCutsDerived) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  lC.Material.Reusable.MinShorterLength = 1500;  // the free ends of the strips stay waste
  AddStrips(lC, {{0, 0, 8000, 1000}, {0, 1000, 6000, 1000}, {0, 2000, 9000, 1000}});
  ComputeCutsAndWaste(lC);
  TVelmarFinalizeProbe lProbe;
  bool lMoved = false;
  lProbe.OnStage = [&](TKvVelmarCandidate& aC, const std::string& aStage) {
    if (aStage != "finalize-shape-ops" || aC.Waste.empty() || lMoved) return;
    aC.Waste[0].X += 19;
    aC.Waste[0].Y -= 17;
    lMoved = true;
  };
  FinalizeReusableStairs(lC, &lProbe);
  ASSERT_TRUE(lMoved);
  EXPECT_EQ(CheckVelmarCutCrossings(lC), std::vector<std::string>{});
  EXPECT_EQ(VelmarCandidateFaults(lC), "");
}

// One stair under a strip ending at 9000, a strip of waste 1000 long at the right end (too short for a remnant of
// its own): the right filler lengthens the stair over it, which shortens the cuts.
TEST(VelmarFinalize, TheRightFillerStaysOnlyWhenItPays) {
  struct TCase {
    std::string Name;
    double CutCost;
    bool NoSuggestedScore;
    bool Kept;
  };
  const std::vector<TCase> lCases = {
      {"shorter cuts pay", 1.0, false, true},
      {"free cuts: the area alone does not count", 0.0, false, false},
      {"free cuts, the area counted", 0.0, true, true},
  };
  for (const TCase& lCase : lCases) {
    TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
    AddStrips(lC, {{0, 0, 9000, 1000}});
    lC.ReusableWaste = {{soRightAligned, {{0, 1000, 9000, 2000}}}};
    lC.Waste = {{9000, 0, 1000, 3000}};
    lC.Material.Reusable.MinLongerLength = 2000;
    lC.Material.PricePerSqM = 100.0;
    lC.Material.Reusable.ValueFactor = 1.0;
    lC.Device.CutCostPerMeter = lCase.CutCost;
    lC.Switches.NoSuggestedScore = lCase.NoSuggestedScore;
    TVelmarFinalizeProbe lProbe;
    FinalizeReusableStairs(lC, &lProbe);
    EXPECT_EQ(lProbe.FillerUndone, !lCase.Kept) << lCase.Name;
    ASSERT_EQ(lC.ReusableWaste.size(), 1u) << lCase.Name;
    EXPECT_EQ(lC.ReusableWaste[0].Steps[0].RectLength, lCase.Kept ? 10000 : 9000) << lCase.Name;
    EXPECT_EQ(VelmarCandidateFaults(lC), "") << lCase.Name;
  }
}

// Two remnants that pay for their handling, one remnant a sheet: the finished layout keeps one.
TEST(VelmarFinalize, TheSheetsRemnantCapHolds) {
  for (const bool lStairs : {false, true}) {
    TKvVelmarCandidate lC = VelmarRoll(10000, 3000, false);
    AddStrips(lC, {{0, 0, 8000, 1000}, {0, 1000, 6000, 2000}});
    ComputeCutsAndWaste(lC);
    ASSERT_EQ(lC.ReusableWaste.size(), 2u);
    lC.Material.Reusable.AllowStairs = lStairs;
    lC.Material.PricePerSqM = 1e8;
    lC.Material.Reusable.ValueFactor = 1.0;
    lC.Device.ReuseCost = 1.0;
    lC.Material.Reusable.MaxRemnantsPerSheet = 1;
    FinalizeReusableStairs(lC);
    EXPECT_EQ(lC.ReusableWaste.size(), 1u) << lStairs;
    EXPECT_EQ(VelmarCandidateFaults(lC), "") << lStairs;
  }
}

//  y=0       SSSSSSSSSSBBBBBBBBBB    a strip, remnant A under it and remnant B right of both on a 2 x 2 m roll; as one
//  y=100000  AAAAAAAAAABBBBBBBBBB    stair they break the centre-of-gravity offset, so the centre-of-gravity stage
//  y=200000                          joins them as a stair that gives up the left half of A
TEST(VelmarFinalize, TheCentreOfGravityStageTracesTheFewerRemnantsItAccepts) {
  TVelmarCogTrace lTrace;
  TKvVelmarCandidate lC = VelmarRoll(200000, 200000, true, TVelmarSwitches{}, &lTrace);
  AddStrips(lC, {{0, 0, 100000, 100000}});
  lC.ReusableWaste = {{soRightAligned, {{0, 100000, 100000, 100000}}}, {soRightAligned, {{100000, 0, 100000, 200000}}}};
  TVelmarReusableConfig& lR = lC.Material.Reusable;
  lR.MaxCogOffset = 10000;
  lR.CogAlternatives = true;
  lR.MinLongerLength = 60000;
  lC.Material.PricePerSqM = 100;
  lR.ValueFactor = 1.0;
  lC.Device.ReuseCost = 100;
  lC.ValueConfig.CogTrace = true;
  TVelmarFinalizeProbe lProbe;
  FinalizeReusableStairs(lC, &lProbe);
  EXPECT_TRUE(HasStage(lProbe, "finalize-cog-alternatives"));
  EXPECT_FALSE(lC.CogAlternativesActive);
  EXPECT_EQ(lTrace.AlternativeLines(), std::vector<std::string>{"COGALT giveup=0.5000 m2 remn=2->1 gain=50.00"});
  EXPECT_EQ(StepsOf(lC.ReusableWaste), (TSteps{{{50000, 100000, 150000, 100000}, {100000, 0, 100000, 100000}}}));
  EXPECT_EQ(VelmarCandidateFaults(lC), "");
}

// A narrow-blank strip under a band at the roll edge that is too narrow to cut off: within the production width the
// finishing folds the band into the strip; past it the layout is refused.
TEST(VelmarFinalize, ANarrowBlankStripTakesItsEdgeBandOnlyWithinTheProductionWidth) {
  struct TCase {
    std::int64_t Width;
    std::int64_t Band;
    std::int64_t MinEdge;
    std::int64_t Cap;
    const char* Refusal;  // null: folded
  };
  const TCase lCases[] = {
      {40, 5, 10, 45, nullptr},
      {42, 3, 5, 44, "final narrow-blank edge waste exceeds production-width cap: group 3, 45 > 44"},
  };
  for (const TCase& lCase : lCases) {
    TKvVelmarCandidate lC = VelmarRoll(10000, 3000, false);
    lC.NarrowBlankMaxWidth = lCase.Cap;
    lC.Roll.MinEdgeDistance.Top = lCase.MinEdge;
    lC.Roll.MinEdgeDistanceSet.Top = true;
    lC.Material.Reusable.MinShorterLength = 100;  // the band is no remnant
    AddStrips(lC, {{0, lCase.Band, 5000, lCase.Width}});
    lC.Strips[0].GroupId = 3;
    lC.Strips[0].Blocks[0].Kind = bkNarrowBlank;
    lC.Strips[0].Blocks[0].Members.push_back({nullptr, 0, 0, 5000, lCase.Width, false});
    ComputeCutsAndWaste(lC);
    if (lCase.Refusal == nullptr) {
      FinalizeReusableStairs(lC);
      EXPECT_EQ(lC.Strips[0].Y, 0);
      EXPECT_EQ(lC.Strips[0].StripWidth, lCase.Width + lCase.Band);
      EXPECT_TRUE(lC.AbsorbedWaste.empty());
      EXPECT_EQ(VelmarCandidateFaults(lC), "");
      continue;
    }
    try {
      FinalizeReusableStairs(lC);
      FAIL() << "no exception";
    } catch (const Exception& lE) {
      EXPECT_STREQ(lE.what(), lCase.Refusal);
    }
  }
}
