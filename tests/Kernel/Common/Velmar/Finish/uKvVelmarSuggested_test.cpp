#include "Velmar/Finish/uKvVelmarSuggested.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"

namespace {

using TRects = std::vector<TVelmarRect>;

TVelmarStairWaste One(const TVelmarRect& aR) { return {soRightAligned, {aR}}; }

}  // namespace

TEST(VelmarSuggested, AStairNextToFittingWasteIsSuggestedLarger) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  lC.ReusableWaste = {One({0, 500, 2000, 500})};
  EXPECT_EQ(BuildSuggestedReusables(lC), 0);
  ASSERT_EQ(lC.SuggestedReusable.size(), 1u);
  EXPECT_EQ(lC.SuggestedReusable[0].Steps, (TRects{{0, 500, 2000, 500}}));
  // Waste to its right over all its rows: the suggestion reaches over it; the layout itself stays.
  lC.Waste = {{2000, 0, 4000, 1000}};
  BuildSuggestedReusables(lC);
  EXPECT_EQ(lC.SuggestedReusable[0].Steps, (TRects{{0, 500, 6000, 500}}));
  EXPECT_EQ(lC.ReusableWaste[0].Steps, (TRects{{0, 500, 2000, 500}}));
  EXPECT_EQ(lC.Waste, (TRects{{2000, 0, 4000, 1000}}));
  // Held to the maximum length of a single remnant.
  lC.Material.Reusable.MaxLongerLength = 5000;
  BuildSuggestedReusables(lC);
  EXPECT_EQ(lC.SuggestedReusable[0].Steps, (TRects{{0, 500, 5000, 500}}));
  lC.Material.Reusable.Enabled = false;
  BuildSuggestedReusables(lC);
  EXPECT_TRUE(lC.SuggestedReusable.empty());
}

// A two-step stair grows in all four ways: right, under its bottom step, over its top step and left of a step.
TEST(VelmarSuggested, GrowthTakesTheWasteAroundAStairAndLeavesTheRest) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  TVelmarStairWaste lStair{soRightAligned, {{2000, 1500, 4000, 1000}, {4000, 1000, 2000, 500}}};
  TRects lWorking = {{8000, 0, 1000, 1000},
                     {6000, 1000, 1000, 1500},
                     {2000, 2500, 5000, 500},
                     {4000, 0, 3000, 1000},
                     {3000, 0, 1000, 1500}};
  GrowSuggestedStair(lC, lStair, lWorking);
  EXPECT_EQ(lStair.Steps, (TRects{{2000, 1500, 5000, 1500}, {3000, 0, 4000, 1500}}));
  EXPECT_EQ(lWorking, (TRects{{8000, 0, 1000, 1000}}));
}

TEST(VelmarSuggested, OrdersTriedGrowWithTheNumberOfStairs) {
  const int lExpected[] = {0, 0, 1, 5, 23, 3};
  for (int lN = 0; lN <= 5; ++lN) {
    TKvVelmarCandidate lC = VelmarRoll(100000, 3000, true);
    for (int lI = 0; lI < lN; ++lI) lC.ReusableWaste.push_back(One({lI * 10000, 0, 5000, 1000}));
    EXPECT_EQ(BuildSuggestedReusables(lC), lExpected[lN]) << lN << " stairs";
    EXPECT_EQ(lC.SuggestedReusable.size(), static_cast<std::size_t>(lN));
    lC.Switches.NoSugSearch = true;
    EXPECT_EQ(BuildSuggestedReusables(lC), 0);
  }
}

// Stair A (0..2000 x 500..1000) and stair B (2000..6000 x 1000..3000) compete for waste W (2000..6000 x 0..1000).
TEST(VelmarSuggested, TheOrderThatSuggestsMoreAreaWinsAndTiesKeepTheListOrder) {
  struct TCase {
    std::string Name;
    TVelmarRect A;
    TRects ExpectA;
    TRects ExpectB;
    std::vector<std::string> Trace;
  };
  const TVelmarRect lB{2000, 1000, 4000, 2000};
  const std::vector<TCase> lCases = {
      // A would take only W's lower half; B first takes all of it.
      {"B first wins",
       {0, 500, 2000, 500},
       {{0, 500, 2000, 500}},
       {{2000, 0, 4000, 3000}},
       {"SUG-ORDER win: n=2 best=13000000 gain-vs-identity=2000000"}},
      // A over W's rows takes all of W, as B would: equal areas keep A first.
      {"a tie keeps A first", {0, 0, 2000, 1000}, {{0, 0, 6000, 1000}}, {lB}, {}},
  };
  for (const TCase& lCase : lCases) {
    TVelmarCogTrace lTrace;
    TVelmarSwitches lSwitches;
    lSwitches.SugTrace = true;
    TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true, lSwitches, &lTrace);
    lC.ReusableWaste = {One(lCase.A), One(lB)};
    lC.Waste = {{2000, 0, 4000, 1000}};
    BuildSuggestedReusables(lC);
    // B first suggests 1e6 + 12e6 against 3e6 + 8e6 the other way round.
    EXPECT_EQ(lTrace.AlternativeLines(), lCase.Trace) << lCase.Name;
    ASSERT_EQ(lC.SuggestedReusable.size(), 2u) << lCase.Name;
    EXPECT_EQ(lC.SuggestedReusable[0].Steps, lCase.ExpectA) << lCase.Name;
    EXPECT_EQ(lC.SuggestedReusable[1].Steps, lCase.ExpectB) << lCase.Name;
  }
}

TEST(VelmarSuggested, SpliceAllowanceAndTheRemnantCapBoundTheGrowth) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  TVelmarStrip lStrip = VelmarStrip(0, 0, 2000, 1000);
  lStrip.RightSpliceAllowance = 500;
  lC.Strips.push_back(lStrip);
  lC.ReusableWaste = {One({2500, 0, 3000, 1000})};
  lC.Waste = {{2000, 0, 500, 1000}};
  BuildSuggestedReusables(lC);
  EXPECT_EQ(lC.SuggestedReusable[0].Steps, (TRects{{2500, 0, 3000, 1000}}));
  // With one remnant a sheet, only the first stair of an order is grown.
  lC.Strips.clear();
  lC.ReusableWaste = {One({0, 0, 2000, 1000}), One({0, 2000, 2000, 1000})};
  lC.Waste = {{2000, 0, 1000, 1000}, {2000, 2000, 3000, 1000}};
  lC.Material.Reusable.MaxRemnantsPerSheet = 1;
  BuildSuggestedReusables(lC);
  EXPECT_EQ(lC.SuggestedReusable[0].Steps, (TRects{{0, 0, 2000, 1000}}));
  EXPECT_EQ(lC.SuggestedReusable[1].Steps, (TRects{{0, 2000, 5000, 1000}}));
}
