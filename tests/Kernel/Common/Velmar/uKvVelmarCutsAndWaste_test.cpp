/*
 * Checks the cuts, waste and reusable remnants that ComputeCutsAndWaste derives from the strips of
 * a roll. Small hand-made layouts are compared with exact lists, with stairs off and on, and
 * seeded random layouts go through the general layout checker. Each test sets up the roll and its
 * strips first, then computes, and only then reads Cuts, Waste and ReusableWaste. The helpers turn
 * cuts into text and remnants into step lists without sorting them, so the expected lists fix the
 * order too.
 */
#include "uKvVelmarCutsAndWaste.h"

#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "support/VelmarCandidateChecker.h"

namespace {

std::vector<std::string> CutTexts(const TKvVelmarCandidate& aC) {
  std::vector<std::string> lTexts;
  for (const TVelmarCut& lCut : aC.Cuts) {
    lTexts.push_back(lCut.Direction == cdHorizontal
                         ? "H y=" + std::to_string(lCut.Y1) + " x " + std::to_string(lCut.X1) + ".." +
                               std::to_string(lCut.X2)
                         : "V x=" + std::to_string(lCut.X1) + " y " + std::to_string(lCut.Y1) + ".." +
                               std::to_string(lCut.Y2));
  }
  return lTexts;
}

std::vector<std::vector<TVelmarRect>> Remnants(const TKvVelmarCandidate& aC) {
  std::vector<std::vector<TVelmarRect>> lList;
  for (const TVelmarStairWaste& lStair : aC.ReusableWaste) lList.push_back(lStair.Steps);
  return lList;
}

using TSteps = std::vector<std::vector<TVelmarRect>>;

}  // namespace

//  y=0    SSSSSSSSSSSSSSSS....     strip 1 ends at 8000
//         SSSSSSSSSSSS........     strip 2, the lone short last strip, ends at 6000
//  y=3000 ....................
TEST(VelmarCutsAndWaste, TwoStripsWithoutStairsGiveThreeRectangularRemnants) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, false);
  AddStrips(lC, {{0, 0, 8000, 1000}, {0, 1000, 6000, 1000}});
  ComputeCutsAndWaste(lC);
  EXPECT_EQ(CutTexts(lC), (std::vector<std::string>{"H y=1000 x 0..8000", "H y=2000 x 0..6000",
                                                     "V x=6000 y 1000..3000", "V x=8000 y 0..3000"}));
  EXPECT_TRUE(lC.Waste.empty());
  // The three remnants cover all that the strips leave: 30 million in the roll less 14 million in
  // strips is 4 + 6 + 6 million. The one beside strip 2 stops at 8000, where the full-width right
  // remnant begins.
  EXPECT_EQ(Remnants(lC), (TSteps{{{6000, 1000, 2000, 2000}}, {{0, 2000, 6000, 1000}}, {{8000, 0, 2000, 3000}}}));
  EXPECT_EQ(VelmarCandidateFaults(lC), "");
}

TEST(VelmarCutsAndWaste, TwoStripsWithStairsGiveOneRightAlignedStair) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  AddStrips(lC, {{0, 0, 8000, 1000}, {0, 1000, 6000, 1000}});
  ComputeCutsAndWaste(lC);
  // The steps run from the bottom up and all end at 10000, the roll's end: 0 + 10000, 6000 + 4000
  // and 8000 + 2000. They cover the same 16 million as the three rectangles without stairs.
  EXPECT_EQ(Remnants(lC), (TSteps{{{0, 2000, 10000, 1000}, {6000, 1000, 4000, 1000}, {8000, 0, 2000, 1000}}}));
  // Unlike the case without stairs, each vertical cut ends at the lower edge of its own strip;
  // carried on to 3000 it would cut through the steps below.
  EXPECT_EQ(CutTexts(lC), (std::vector<std::string>{"H y=1000 x 0..8000", "H y=2000 x 0..6000",
                                                     "V x=6000 y 1000..2000", "V x=8000 y 0..1000"}));
  EXPECT_TRUE(lC.Waste.empty());
  EXPECT_EQ(VelmarCandidateFaults(lC), "");
}

// The right remnants of strips 1 and 2 chain into one stair; the cut under strip 1 must not run on between its two
// steps.
TEST(VelmarCutsAndWaste, ChainedRightRemnantsKeepNoCutBetweenTheirSteps) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  AddStrips(lC, {{0, 0, 8000, 1000}, {0, 1000, 6000, 1000}, {0, 2000, 9000, 1000}});
  ComputeCutsAndWaste(lC);
  // Both steps end at 9000, where strip 3 ends: 6000 + 3000 and 8000 + 1000. They join at y=1000
  // between 8000 and 9000, so the cut under strip 1 has to stop at 8000.
  EXPECT_EQ(Remnants(lC)[0], (std::vector<TVelmarRect>{{6000, 1000, 3000, 1000}, {8000, 0, 1000, 1000}}));
  EXPECT_EQ(CheckVelmarStepJoints(lC), std::vector<std::string>{}) << DumpVelmarCandidate(lC);
  EXPECT_EQ(VelmarCandidateFaults(lC), "");
}

namespace {

// A random roll: size, edging, edging-cut order, reuse limits and stairs drawn per seed; with aHoles one or two
// holes at the roll start, the strips beside them.
TKvVelmarCandidate RandomLayout(unsigned aSeed, bool aHoles, TVelmarCogTrace* aTrace = nullptr) {
  // One generator feeds all draws, those of the strips included, so adding, removing or moving a
  // draw changes the layouts that the seeds stand for.
  std::mt19937 lRng(aSeed);
  std::uniform_int_distribution<int> lPick(0, 5);
  // Lengths run from 5000 to 10000 and widths from 1500 to 4000; four of the six picks turn stairs
  // on.
  TKvVelmarCandidate lC = VelmarRoll(1000 * (5 + lPick(lRng)), 500 * (3 + lPick(lRng)), lPick(lRng) > 1,
                                     TVelmarSwitches{}, aTrace);
  lC.Device.EdgingCuts = static_cast<TVelmarEdgingCuts>(lPick(lRng) % 3);
  lC.Device.OriginEdgingCuts = static_cast<TVelmarOriginEdgingCuts>(lPick(lRng) % 2);
  if (lPick(lRng) < 2) lC.Roll.Edging = {50, 50, 50, 50};
  if (lPick(lRng) == 0) lC.Material.Reusable.MinShorterLength = 300;
  if (lPick(lRng) == 0) lC.Material.Reusable.MaxLongerLength = 4000;
  if (lPick(lRng) == 0) lC.Material.Reusable.MaxCogOffset = 100;
  if (lPick(lRng) == 0) lC.Material.Reusable.LiftSafety = {true, 0, 400, 0};
  lC.ValueConfig.CogTrace = aTrace != nullptr;
  std::int64_t lStartX = lC.Roll.Edging.Left;
  if (aHoles) {
    const std::int64_t lHoleLength = 200 + 100 * lPick(lRng);
    // The width is a multiple of 500 and divides evenly by 4, so the second hole starts exactly
    // where the first ends: on a width of 2000 they span 500 to 1000 and 1000 to 1500.
    const std::int64_t lY = lC.Roll.RollWidth / 4;
    lC.Roll.Holes.push_back({lStartX, lY, lHoleLength, lC.Roll.RollWidth / 4});
    if (lPick(lRng) < 3) lC.Roll.Holes.push_back({lStartX, 2 * lY, lHoleLength / 2, lY});
    // The first hole is the longer one, so starting at its right edge keeps the strips clear of
    // both.
    lStartX += lHoleLength;
  }
  // The strips come last because their room depends on the final roll size, edging and start
  // position.
  AddRandomStrips(lC, lRng, lStartX);
  return lC;
}

}  // namespace

TEST(VelmarCutsAndWaste, RandomStripLayoutsPassTheChecker) {
  // The hole draws follow those of the roll settings, so a seed gives the same roll with and
  // without holes.
  for (const bool lHoles : {false, true}) {
    for (unsigned lSeed = 1; lSeed <= 250; ++lSeed) {
      TKvVelmarCandidate lC = RandomLayout(lSeed, lHoles);
      ComputeCutsAndWaste(lC);
      // The first faulty layout ends the test; its seed and hole setting are enough to build it
      // again with RandomLayout.
      ASSERT_EQ(VelmarCandidateFaults(lC), "") << "seed " << lSeed << (lHoles ? " with holes" : "");
    }
  }
}
