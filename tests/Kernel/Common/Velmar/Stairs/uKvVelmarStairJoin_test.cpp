/*
 * Runs two joining operations and the commit that replaces remnants on small hand-built layouts,
 * and compares the resulting steps. The two table tests pass their cases and one operation to
 * RunJoinCases, which builds a new candidate for each case, so no state carries over from one case
 * to the next. The last test calls CommitStairReplacement directly, because it also has to look at
 * the waste and the cuts, which the table runner does not compare.
 */
#include "Velmar/Stairs/uKvVelmarStairJoin.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "support/VelmarCandidateChecker.h"

namespace {

using TSteps = std::vector<std::vector<TVelmarRect>>;

// Keeps the order of remnants and of steps, so comparing two TSteps checks order as well as
// position. The orientation is not carried over.
TSteps StepsOf(const std::vector<TVelmarStairWaste>& aList) {
  TSteps lList;
  for (const TVelmarStairWaste& lStair : aList) lList.push_back(lStair.Steps);
  return lList;
}

// One joining case on a 10000 x 3000 roll without strips, where each remnant costs its rank's handling, so one
// stair is worth more than two remnants of the same area.
struct TJoinCase {
  std::string Name;
  TSteps Remnants;
  // Runs after the defaults and remnants are in place, so it can override prices and limits;
  // nullptr skips it.
  std::function<void(TKvVelmarCandidate&)> Setup;
  TSteps Expect;  // empty: unchanged
};

// An empty Expect means two things at once: the operation must return false and the remnants must
// equal the input. A case therefore cannot describe an outcome in which no remnant is left.
void RunJoinCases(const std::vector<TJoinCase>& aCases, bool (*aOperation)(TKvVelmarCandidate&)) {
  for (const TJoinCase& lCase : aCases) {
    TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
    lC.Material.PricePerSqM = 1e8;
    lC.Material.Reusable.ValueFactor = 1.0;
    // Handling must cost something here, because the gain of a join is the handling it saves. The
    // case that sets this to 0 has nothing to gain and stays unchanged.
    lC.Device.ReuseCost = 10;
    for (const auto& lSteps : lCase.Remnants) lC.ReusableWaste.push_back({soRightAligned, lSteps});
    if (lCase.Setup) lCase.Setup(lC);
    const bool lChanged = !lCase.Expect.empty();
    EXPECT_EQ(aOperation(lC), lChanged) << lCase.Name;
    EXPECT_EQ(StepsOf(lC.ReusableWaste), lChanged ? lCase.Expect : lCase.Remnants) << lCase.Name;
  }
}

// Lets a two-step stair grow longer but not gain a third step.
void Cap2(TKvVelmarCandidate& aC) { aC.Material.Reusable.MaxStepCount = 2; }

}  // namespace

// Step (4000..10000 x 1000..3000) with a one-step remnant (0..4000 x 2000..3000) left of it.
TEST(VelmarStairJoin, ARemnantLeftOfAStepLengthensItsLowerPart) {
  // The step is 2000 wide and the remnant 1000, so the step is split at the remnant's top, y 2000.
  // The part below takes over the remnant's 4000 and becomes 10000 long; the part above keeps x
  // 4000..10000. One step turns into two, which is why a cap of 1 refuses the join.
  const std::vector<TVelmarRect> lStep = {{4000, 1000, 6000, 2000}};
  const std::vector<TVelmarRect> lLeft = {{0, 2000, 4000, 1000}};
  // Two refusals come from the shape alone. A remnant 0..4000 under the upper step would make that
  // step's lower part 10000 long, equal to the step below it. A remnant as high as the step leaves
  // no upper part to split off.
  const std::vector<TJoinCase> lCases = {
      {"joined", {lStep, lLeft}, nullptr, {{{0, 2000, 10000, 1000}, {4000, 1000, 6000, 1000}}}},
      {"joined onto a higher step",
       {{{0, 2000, 10000, 1000}, {6000, 0, 4000, 2000}}, {{2000, 1000, 4000, 1000}}},
       nullptr,
       {{{0, 2000, 10000, 1000}, {2000, 1000, 8000, 1000}, {6000, 0, 4000, 1000}}}},
      {"the lower part as long as the step below",
       {{{0, 2000, 10000, 1000}, {4000, 0, 6000, 2000}}, {{0, 1000, 4000, 1000}}},
       nullptr,
       {}},
      {"the remnant as high as the step", {lStep, {{0, 1000, 4000, 2000}}}, nullptr, {}},
      {"the stair at the step cap",
       {lStep, lLeft},
       [](TKvVelmarCandidate& aC) { aC.Material.Reusable.MaxStepCount = 1; },
       {}},
      {"one stair not worth more than two remnants",
       {lStep, lLeft},
       [](TKvVelmarCandidate& aC) { aC.Device.ReuseCost = 0; },
       {}},
      {"stairs not allowed",
       {lStep, lLeft},
       [](TKvVelmarCandidate& aC) { aC.Material.Reusable.AllowStairs = false; },
       {}},
  };
  RunJoinCases(lCases, JoinSingleStepRemnantsIntoStairs);
}

// Stair (0..6000 x 2000..3000, 3000..6000 x 1000..2000) with a one-step remnant right of it, its top at y.
TEST(VelmarStairJoin, AFillerRightOfAStairLengthensEveryStep) {
  const std::vector<TVelmarRect> lStair = {{0, 2000, 6000, 1000}, {3000, 1000, 3000, 1000}};
  // Both steps gain the remnant's 4000: 6000 becomes 10000 and 3000 becomes 7000. No step is
  // added, so the result is the same at a cap of two.
  const TSteps lLevel = {{{0, 2000, 10000, 1000}, {3000, 1000, 7000, 1000}}};
  // A remnant from y 0 rises 1000 above the stair's top at y 1000, and that excess needs a third
  // step, which Cap2 refuses. One starting at y 1500 does not cover the upper step's rows
  // 1000..1500, so it cannot lengthen that step.
  const std::vector<TJoinCase> lCases = {
      {"as high as the stair", {lStair, {{6000, 1000, 4000, 2000}}}, nullptr, lLevel},
      {"as high as the stair at the step cap", {lStair, {{6000, 1000, 4000, 2000}}}, Cap2, lLevel},
      {"higher: its excess becomes the top step",
       {lStair, {{6000, 0, 4000, 3000}}},
       nullptr,
       {{{0, 2000, 10000, 1000}, {3000, 1000, 7000, 1000}, {6000, 0, 4000, 1000}}}},
      {"higher at the step cap", {lStair, {{6000, 0, 4000, 3000}}}, Cap2, {}},
      {"its top below the stair's", {lStair, {{6000, 1500, 4000, 1500}}}, nullptr, {}},
      {"a step too long for the longer-side maximum",
       {lStair, {{6000, 1000, 4000, 2000}}},
       [](TKvVelmarCandidate& aC) { aC.Material.Reusable.MaxLongerLength = 9000; },
       {}},
      {"switched off",
       {lStair, {{6000, 1000, 4000, 2000}}},
       [](TKvVelmarCandidate& aC) { aC.Switches.NoFillerStep = true; },
       {}},
  };
  RunJoinCases(lCases, AbsorbRightFillerRemnants);
}

// The replacement keeps the other remnants, moves the extra stairs behind them and drops the cuts that ran inside
// the joined stair or along its joint.
TEST(VelmarStairJoin, TheCommitReplacesTheSourcesAndTheirCuts) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  lC.ReusableWaste = {{soRightAligned, {{0, 0, 1000, 500}}},
                      {soRightAligned, {{4000, 1000, 6000, 2000}}},
                      {soRightAligned, {{0, 2000, 4000, 1000}}}};
  // The vertical cut is the old joint between the two sources; the horizontal one runs along the
  // remnant's top and on through the step.
  lC.Cuts = {{vcdVertical, 4000, 1000, 4000, 3000}, {vcdHorizontal, 0, 2000, 10000, 2000}};
  std::vector<TVelmarStairWaste> lTarget = {{soRightAligned, {{0, 2000, 10000, 1000}, {4000, 1000, 6000, 1000}}},
                                            {soRightAligned, {{2000, 0, 1000, 1000}}}};
  // 1 and 2 are the indices of the two sources in ReusableWaste; the rectangle list is added to
  // the plain waste.
  CommitStairReplacement(lC, 1, 2, {{1000, 0, 1000, 1000}}, lTarget);
  EXPECT_EQ(StepsOf(lC.ReusableWaste),
            (TSteps{{{0, 0, 1000, 500}}, {{0, 2000, 10000, 1000}, {4000, 1000, 6000, 1000}}, {{2000, 0, 1000, 1000}}}));
  EXPECT_EQ(lC.Waste, (std::vector<TVelmarRect>{{1000, 0, 1000, 1000}}));
  // Below y 2000 the vertical cut would cross the new bottom step, so 1000..2000 is left as the
  // upper step's left edge. The horizontal cut loses 4000..10000, where the two steps meet, and
  // keeps 0..4000 as the bottom step's open top edge.
  EXPECT_EQ(lC.Cuts,
            (std::vector<TVelmarCut>{{vcdVertical, 4000, 1000, 4000, 2000}, {vcdHorizontal, 0, 2000, 4000, 2000}}));
}
