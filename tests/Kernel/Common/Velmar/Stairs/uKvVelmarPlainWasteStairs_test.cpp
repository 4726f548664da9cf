#include "Velmar/Stairs/uKvVelmarPlainWasteStairs.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "support/VelmarCandidateChecker.h"

namespace {

using TSteps = std::vector<std::vector<TVelmarRect>>;

TSteps Remnants(const TKvVelmarCandidate& aC) {
  TSteps lList;
  for (const TVelmarStairWaste& lStair : aC.ReusableWaste) lList.push_back(lStair.Steps);
  return lList;
}

void HandRemnantsToWaste(TKvVelmarCandidate& aC) {
  for (const TVelmarStairWaste& lStair : aC.ReusableWaste) {
    aC.Waste.insert(aC.Waste.end(), lStair.Steps.begin(), lStair.Steps.end());
  }
  aC.ReusableWaste.clear();
}

// The finished layout of the strips with every remnant handed back to plain waste, as the finishing does before it
// looks for stairs again.
TKvVelmarCandidate WasteLayout(bool aStairs, const std::vector<TVelmarRect>& aStrips) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, aStairs);
  AddStrips(lC, aStrips);
  ComputeCutsAndWaste(lC);
  HandRemnantsToWaste(lC);
  return lC;
}

// y=0    SSSSSSSSSSSSSSSSSS..     strips ending at 9000, 8000 and 6000: the free area falls step by step
//        SSSSSSSSSSSSSSSS....
// y=3000 SSSSSSSSSSSS........
const std::vector<TVelmarRect> cFallingStrips = {{0, 0, 9000, 1000}, {0, 1000, 8000, 1000}, {0, 2000, 6000, 1000}};

}  // namespace

TEST(VelmarPlainWasteStairs, NothingChangesWithoutReuseOrWaste) {
  TKvVelmarCandidate lC = WasteLayout(true, cFallingStrips);
  lC.Material.Reusable.Enabled = false;
  const TKvVelmarCandidate lBefore = lC;
  FindStairsInPlainWaste(lC);
  EXPECT_EQ(lC.Waste, lBefore.Waste);
  EXPECT_TRUE(lC.ReusableWaste.empty());
  EXPECT_EQ(lC.Cuts, lBefore.Cuts);
  lC.Material.Reusable.Enabled = true;
  lC.Waste.clear();
  FindStairsInPlainWaste(lC);
  EXPECT_TRUE(lC.ReusableWaste.empty());
}

TEST(VelmarPlainWasteStairs, LoneWasteRectangleBecomesAWholeRemnant) {
  TKvVelmarCandidate lC = WasteLayout(true, {{0, 0, 6000, 3000}});
  ASSERT_EQ(lC.Waste, (std::vector<TVelmarRect>{{6000, 0, 4000, 3000}}));
  FindStairsInPlainWaste(lC);
  EXPECT_EQ(Remnants(lC), (TSteps{{{6000, 0, 4000, 3000}}}));
  EXPECT_TRUE(lC.Waste.empty());
  EXPECT_EQ(VelmarCandidateFaults(lC), "");
}

// The largest step is the lower two bands right of x 8000; the band above adds a shorter step; the bottom band's
// rest is a remnant of its own, cut free of the stair.
TEST(VelmarPlainWasteStairs, FallingFreeAreaGivesAStairWithStairsAndRectanglesWithout) {
  TKvVelmarCandidate lC = WasteLayout(true, cFallingStrips);
  FindStairsInPlainWaste(lC);
  EXPECT_EQ(Remnants(lC), (TSteps{{{8000, 1000, 2000, 2000}, {9000, 0, 1000, 1000}}, {{6000, 2000, 2000, 1000}}}));
  EXPECT_TRUE(lC.Waste.empty());
  EXPECT_EQ(VelmarCandidateFaults(lC), "");

  TKvVelmarCandidate lFlat = WasteLayout(false, cFallingStrips);
  FindStairsInPlainWaste(lFlat);
  EXPECT_EQ(Remnants(lFlat), (TSteps{{{8000, 1000, 2000, 2000}}, {{9000, 0, 1000, 1000}}, {{6000, 2000, 2000, 1000}}}));
  EXPECT_EQ(VelmarCandidateFaults(lFlat), "");
}

TEST(VelmarPlainWasteStairs, WasteTouchesAlongAnEdgeNotAtACorner) {
  struct TCase {
    TVelmarRect B;
    bool Touch;
  };
  const TVelmarRect lA{1000, 1000, 1000, 1000};
  const TCase lCases[] = {
      {{1500, 1500, 1000, 1000}, true},   // overlap
      {{2000, 1200, 500, 300}, true},     // beside, sharing part of the right edge
      {{1200, 0, 300, 1000}, true},       // on top, sharing part of the upper edge
      {{2000, 2000, 1000, 1000}, false},  // corner only
      {{0, 0, 1000, 1000}, false},        // corner only, the other way
      {{2001, 1000, 1000, 1000}, false},  // a gap
  };
  for (const TCase& lCase : lCases) {
    EXPECT_EQ(WasteRectsTouch(lA, lCase.B), lCase.Touch) << lCase.B.X << "," << lCase.B.Y;
    EXPECT_EQ(WasteRectsTouch(lCase.B, lA), lCase.Touch) << lCase.B.X << "," << lCase.B.Y;
  }
}

TEST(VelmarPlainWasteStairs, SubtractingARectangleLeavesTheWasteAroundIt) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  lC.Waste = {{0, 0, 1000, 1000}, {2000, 0, 4000, 3000}};
  SubtractRectFromWaste(lC, {3000, 1000, 1000, 1000});
  EXPECT_EQ(lC.Waste, (std::vector<TVelmarRect>{{0, 0, 1000, 1000},
                                                {2000, 2000, 4000, 1000},
                                                {2000, 0, 4000, 1000},
                                                {2000, 1000, 1000, 1000},
                                                {4000, 1000, 2000, 1000}}));
}

// y=0    TTTTTTTTTTTTTTTTTTTT     a strip across the top
// y=400  SSSSSSSSSSSSW.SSSSSS     W: a waste column from y 400; a thin strip right of it
// y=500  SSSSSSSSSSSSW.......
//        SSSSSSSSSSSSW.......
// y=3000 SSSSSSSSSSSSW.......
// A step from y 500 that takes in W would leave a 100-unit sliver of W above it: with a cut distance of 200 the
// step gives W up and W becomes a remnant of its own.
TEST(VelmarPlainWasteStairs, CutDistanceKeepsTheStepOffAWasteRectangleItWouldLeaveASliverOf) {
  for (const std::int64_t lDistance : {0, 200}) {
    TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
    lC.Material.Reusable.MinShorterLength = 200;
    lC.Device.MinCutDistance = lDistance;
    AddStrips(lC, {{0, 0, 10000, 400}, {0, 400, 6000, 2600}, {7000, 400, 3000, 100}});
    lC.Waste = {{6000, 400, 1000, 2600}, {7000, 500, 3000, 2500}};
    lC.Cuts = {{vcdHorizontal, 0, 400, 10000, 400},
               {vcdVertical, 6000, 400, 6000, 3000},
               {vcdVertical, 7000, 400, 7000, 3000},
               {vcdHorizontal, 7000, 500, 10000, 500}};
    ASSERT_EQ(VelmarCandidateFaults(lC), "");
    FindStairsInPlainWaste(lC);
    if (lDistance == 0) {
      EXPECT_EQ(Remnants(lC), (TSteps{{{6000, 500, 4000, 2500}}}));
      EXPECT_EQ(lC.Waste, (std::vector<TVelmarRect>{{6000, 400, 1000, 100}}));
    } else {
      EXPECT_EQ(Remnants(lC), (TSteps{{{7000, 500, 3000, 2500}}, {{6000, 400, 1000, 2600}}}));
      EXPECT_TRUE(lC.Waste.empty());
    }
    EXPECT_EQ(VelmarCandidateFaults(lC), "") << lDistance;
  }
}

// The long bottom band and the box above it break the centre-of-gravity offset as one stair. Without alternatives
// they part; with them the shape families win a stair whose bottom step is shortened until the offset holds.
TEST(VelmarPlainWasteStairs, CentreOfGravityAlternativesReshapeAStairThatFailsTheOffset) {
  for (const bool lAlternatives : {false, true}) {
    TKvVelmarCandidate lC = WasteLayout(true, {{0, 0, 7000, 2000}, {0, 2000, 500, 1000}});
    lC.Material.Reusable.MaxCogOffset = 300;
    lC.Material.Reusable.CogAlternatives = lAlternatives;
    FindStairsInPlainWaste(lC);
    if (lAlternatives) {
      EXPECT_EQ(Remnants(lC), (TSteps{{{3750, 2000, 6250, 1000}, {7000, 0, 3000, 2000}}, {{500, 2000, 3250, 1000}}}));
    } else {
      EXPECT_EQ(Remnants(lC), (TSteps{{{500, 2000, 9500, 1000}}, {{7000, 0, 3000, 2000}}}));
    }
    EXPECT_TRUE(lC.Waste.empty());
    EXPECT_EQ(VelmarCandidateFaults(lC), "") << lAlternatives;
  }
}

namespace {

// A random strip layout on a roll with or without holes, its reuse rules, cut distance and centre-of-gravity rules
// drawn per seed.
TKvVelmarCandidate RandomWasteLayout(unsigned aSeed, bool aHoles) {
  std::mt19937 lRng(aSeed);
  std::uniform_int_distribution<int> lPick(0, 5);
  TKvVelmarCandidate lC = VelmarRoll(1000 * (5 + lPick(lRng)), 500 * (3 + lPick(lRng)), lPick(lRng) > 0);
  lC.Device.EdgingCuts = static_cast<TVelmarEdgingCuts>(lPick(lRng) % 3);
  if (lPick(lRng) < 2) lC.Roll.Edging = {50, 50, 50, 50};
  if (lPick(lRng) == 0) lC.Material.Reusable.MinShorterLength = 300;
  if (lPick(lRng) == 0) lC.Material.Reusable.MaxLongerLength = 4000;
  if (lPick(lRng) < 2) lC.Material.Reusable.MaxCogOffset = 100;
  if (lPick(lRng) == 0) lC.Material.Reusable.LiftSafety = {true, 0, 400, 0};
  lC.Material.Reusable.CogAlternatives = lPick(lRng) < 3;
  if (lPick(lRng) < 2) lC.Device.MinCutDistance = 150;
  std::int64_t lStartX = lC.Roll.Edging.Left;
  if (aHoles) {
    const std::int64_t lHoleLength = 200 + 100 * lPick(lRng);
    const std::int64_t lY = lC.Roll.RollWidth / 4;
    lC.Roll.Holes.push_back({lStartX, lY, lHoleLength, lC.Roll.RollWidth / 4});
    lStartX += lHoleLength;
  }
  AddRandomStrips(lC, lRng, lStartX);
  ComputeCutsAndWaste(lC);
  HandRemnantsToWaste(lC);
  return lC;
}

}  // namespace

TEST(VelmarPlainWasteStairs, RandomLayoutsPassTheCheckerAfterTheSearch) {
  int lStairs = 0;
  int lRemnants = 0;
  for (const bool lHoles : {false, true}) {
    for (unsigned lSeed = 1; lSeed <= 250; ++lSeed) {
      TKvVelmarCandidate lC = RandomWasteLayout(lSeed, lHoles);
      FindStairsInPlainWaste(lC);
      ASSERT_EQ(VelmarCandidateFaults(lC), "") << "seed " << lSeed << (lHoles ? " with holes" : "");
      for (const TVelmarStairWaste& lStair : lC.ReusableWaste) lStairs += lStair.Steps.size() > 1 ? 1 : 0;
      lRemnants += static_cast<int>(lC.ReusableWaste.size());
    }
  }
  EXPECT_GT(lStairs, 50);
  EXPECT_GT(lRemnants, 1000);
}
