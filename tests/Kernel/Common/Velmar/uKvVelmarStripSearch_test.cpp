#include "uKvVelmarStripSearch.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VelmarStripSearchFixture.h"
#include "support/VelmarCandidateChecker.h"

namespace {

struct TBeltSpec {
  std::int64_t Length;
  std::int64_t Width;
  int Quantity;
  bool CanRotate;
};

TVelmarStripSearchResult RunSearch(TVelmarStripSearchFixture& aRun) {
  TKvVelmarOptimizer& lOptimizer = aRun.Start();
  TVelmarStripSearchResult lResult;
  const TVelmarStripSearchSetup lSetup = aRun.Setup();
  const std::vector<TPendingPiece> lPending = aRun.Pending();
  SearchStripStacks(lOptimizer, lSetup, lPending, static_cast<int>(lPending.size()), lResult);
  return lResult;
}

}  // namespace

// Four belts of half the roll's length and half its width fill it exactly: nothing is left over.
TEST(VelmarStripSearch, PerfectFitPlacesEveryBeltWithoutWaste) {
  TVelmarStripSearchFixture lRun;
  lRun.Roll.RollLength = 5000000;
  lRun.Roll.RollWidth = 160000;
  lRun.Belt(2500000, 80000, 4);
  const TVelmarStripSearchResult lResult = RunSearch(lRun);
  ASSERT_NE(lResult.Incumbent, nullptr);
  EXPECT_EQ(lResult.Incumbent->PlacedCount(), 4);
  EXPECT_TRUE(lResult.Incumbent->Waste.empty());
  EXPECT_TRUE(lResult.Incumbent->ReusableWaste.empty());
  EXPECT_EQ(VelmarCandidateFaults(*lResult.Incumbent), "");
}

// The best stack found for small rolls: how many belts it holds, and that the layout is sound and the same on a
// second run.
TEST(VelmarStripSearch, FindsTheFullestStackAndIsRepeatable) {
  struct TCase {
    const char* Name;
    std::vector<TBeltSpec> Belts;
    int Placed;
  };
  const std::vector<TCase> lCases = {
      {"two short belts in series, one long below", {{5000, 1000, 2, false}, {10000, 1000, 1, false}}, 3},
      {"one belt per strip, two strips across", {{6000, 800, 4, false}}, 2},
      {"only turned does it fit across", {{1500, 8000, 1, true}}, 1},
      {"too wide either way", {{3000, 2500, 1, false}}, 0},
      {"three widths, the widest pair wins", {{9000, 1200, 1, false}, {9000, 800, 1, false}, {9000, 900, 1, false}}, 2},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    std::string lFirstDump;
    for (int lRound = 0; lRound < 2; ++lRound) {
      TVelmarStripSearchFixture lRun;
      for (const TBeltSpec& lBelt : lCase.Belts) lRun.Belt(lBelt.Length, lBelt.Width, lBelt.Quantity, lBelt.CanRotate);
      const TVelmarStripSearchResult lResult = RunSearch(lRun);
      ASSERT_NE(lResult.Incumbent, nullptr);
      EXPECT_EQ(lResult.Incumbent->PlacedCount(), lCase.Placed);
      // An empty stack is handed back as it is; only a layout that holds strips is a finished one.
      if (lCase.Placed > 0) {
        EXPECT_EQ(VelmarCandidateFaults(*lResult.Incumbent), "");
      }
      const std::string lDump = DumpVelmarCandidate(*lResult.Incumbent);
      if (lRound == 0) lFirstDump = lDump;
      EXPECT_EQ(lDump, lFirstDump);
    }
  }
}

// A roll with a hole at its start, and narrow belts cut as narrow blanks: the layouts stay sound, a row too short
// for every belt is jumped to the hole's band edge, and narrow belts share blanks of at most 300 (three belts), two
// blanks along one strip, which leaves room for the wide belt below.
TEST(VelmarStripSearch, HoledRollsAndNarrowBlanks) {
  struct TCase {
    const char* Name;
    std::function<void(TVelmarStripSearchFixture&)> Prepare;
    std::vector<TBeltSpec> Belts;
    int Placed;
    std::int64_t TopY;
  };
  const auto lHole = [](TVelmarStripSearchFixture& aRun) { aRun.Roll.Holes.push_back({0, 0, 3000, 600}); };
  const auto lNarrow = [](TVelmarStripSearchFixture& aRun) {
    aRun.Device.MinCutDistance = 300;
    aRun.Config.NarrowBlank.Enabled = true;
    aRun.Config.NarrowBlank.AllowSeries = true;
    aRun.Config.NarrowBlank.MaxWidth = 300;
  };
  const std::vector<TCase> lCases = {
      {"a belt fits beside the hole", lHole, {{7000, 600, 1, false}, {10000, 1400, 1, false}}, 2, 0},
      {"the row beside the hole is too short: jump to its band edge", lHole, {{10000, 600, 2, false}}, 2, 600},
      {"narrow belts in narrow blanks", lNarrow, {{4000, 100, 6, false}, {10000, 1500, 1, false}}, 7, 0},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TVelmarStripSearchFixture lRun;
    lCase.Prepare(lRun);
    for (const TBeltSpec& lBelt : lCase.Belts) lRun.Belt(lBelt.Length, lBelt.Width, lBelt.Quantity, lBelt.CanRotate);
    const TVelmarStripSearchResult lResult = RunSearch(lRun);
    ASSERT_NE(lResult.Incumbent, nullptr);
    EXPECT_EQ(lResult.Incumbent->PlacedCount(), lCase.Placed) << DumpVelmarCandidate(*lResult.Incumbent);
    EXPECT_EQ(VelmarCandidateFaults(*lResult.Incumbent), "");
    std::int64_t lTop = lRun.Roll.RollWidth;
    for (const TVelmarStrip& lStrip : lResult.Incumbent->Strips) lTop = std::min(lTop, lStrip.Y);
    EXPECT_EQ(lTop, lCase.TopY);
  }
}

// Nothing to place, or a run cancelled before the search: the empty stack is committed once and becomes the
// incumbent, an empty layout of the roll.
TEST(VelmarStripSearch, EmptyListOrCancelCommitsOneEmptyLeaf) {
  for (const bool lCancelled : {false, true}) {
    SCOPED_TRACE(lCancelled ? "cancelled" : "nothing pending");
    TVelmarStripSearchFixture lRun;
    if (lCancelled) lRun.Belt(5000, 1000, 2);
    lRun.Cancel = lCancelled;
    const TVelmarStripSearchResult lResult = RunSearch(lRun);
    EXPECT_EQ(lResult.Commits, 1);
    ASSERT_NE(lResult.Incumbent, nullptr);
    EXPECT_EQ(lResult.Incumbent->PlacedCount(), 0);
    EXPECT_TRUE(lResult.Incumbent->Strips.empty());
  }
}

// The ordinary mode books its scans, evaluations, blocks and copies on the meter; a third of the work the free
// search takes ends it after fewer leaves, and the best layout found until then is still handed back.
TEST(VelmarStripSearch, WorkBudgetBoundsTheSearch) {
  // The layouts refer to the belts of their run, so both runs live to the end of the test.
  TVelmarStripSearchFixture lFreeRun;
  TVelmarStripSearchFixture lBoundedRun;
  const auto lRunWith = [](TVelmarStripSearchFixture& aRun, std::int64_t aBudget, std::int64_t& aWork) {
    aRun.Config.WorkBudget = aBudget;
    aRun.Belt(3000, 400, 3);
    aRun.Belt(2000, 500, 3);
    aRun.Belt(4000, 300, 2);
    TVelmarStripSearchResult lResult = RunSearch(aRun);
    const TKvVelmarOptimizer& lOptimizer = *aRun.Optimizer;
    EXPECT_GT(lOptimizer.WorkScanElems(), 0);
    EXPECT_GT(lOptimizer.WorkEvalCalls(), 0);
    EXPECT_GT(lOptimizer.WorkBlocks(), 0);
    EXPECT_GT(lOptimizer.WorkCloneCost(), 0);
    aWork = lOptimizer.CurrentWorkConsumed();
    return lResult;
  };
  std::int64_t lFreeWork = 0;
  const TVelmarStripSearchResult lFree = lRunWith(lFreeRun, 0, lFreeWork);
  std::int64_t lBoundedWork = 0;
  const TVelmarStripSearchResult lBounded = lRunWith(lBoundedRun, lFreeWork / 3, lBoundedWork);
  EXPECT_LT(lBoundedWork, lFreeWork);
  EXPECT_LT(lBounded.Commits, lFree.Commits);
  ASSERT_NE(lBounded.Incumbent, nullptr);
  EXPECT_GT(lBounded.Incumbent->PlacedCount(), 0);
  EXPECT_EQ(VelmarCandidateFaults(*lBounded.Incumbent), "");
  ASSERT_NE(lFree.Incumbent, nullptr);
  EXPECT_GE(lFree.Incumbent->PlacedCount(), lBounded.Incumbent->PlacedCount());
  EXPECT_EQ(VelmarCandidateFaults(*lFree.Incumbent), "");
}

// Planning with optional belts: both mandatory belts are placed although the optional ones are worth far more; the
// dead ends give up the least urgent entries first, so the optional belts are left to the phases after the search.
TEST(VelmarStripSearch, PriorityPlanningPlacesMandatoryBeltsFirst) {
  TVelmarStripSearchFixture lRun;
  lRun.Config.OptionalPriorityBelow = 3;
  const TKvVelmarPiece& lMandatory = lRun.Belt(6000, 900, 2, false, 1.0, 5);
  lRun.Belt(6000, 900, 3, false, 90.0, 1);
  lRun.Belt(3000, 200, 1, false, 5.0, 1);
  const TVelmarStripSearchResult lResult = RunSearch(lRun);
  ASSERT_NE(lResult.Incumbent, nullptr);
  int lMandatoryPlaced = 0;
  for (const TVelmarStrip& lStrip : lResult.Incumbent->Strips)
    for (const TVelmarBlock& lBlock : lStrip.Blocks)
      for (const TVelmarStripMember& lMember : lBlock.Members) lMandatoryPlaced += lMember.SourcePiece == &lMandatory;
  EXPECT_EQ(lMandatoryPlaced, 2);
  EXPECT_EQ(lResult.Incumbent->PlacedCount(), 2);
  EXPECT_EQ(VelmarCandidateFaults(*lResult.Incumbent), "");
  EXPECT_FALSE(lResult.HardExhausted);
}

// Priority planning on a long pending list: the options of every position cost a charge per entry looked at, so a
// search that only went deeper after building all options of a node would spend the budget before its first whole
// stack and keep a single belt (so it does with this budget). An option of two or more mandatory belts is tried one
// level deeper as soon as it is built, so the first stack is whole: the roll is filled with the mandatory belts.
TEST(VelmarStripSearch, PriorityPlanningReachesAWholeStackBeforeTheBudgetIsSpent) {
  TVelmarStripSearchFixture lRun;
  lRun.Roll.RollLength = 50000;
  lRun.Roll.RollWidth = 8000;
  lRun.Config.OptionalPriorityBelow = 3;
  lRun.Config.WorkBudget = 1000000;
  const TKvVelmarPiece& lMandatory = lRun.Belt(10000, 1000, 40, false, 1.0, 5);
  lRun.Belt(10000, 1000, 60, false, 9.0, 1);
  const TVelmarStripSearchResult lResult = RunSearch(lRun);
  ASSERT_NE(lResult.Incumbent, nullptr);
  int lMandatoryPlaced = 0;
  for (const TVelmarStrip& lStrip : lResult.Incumbent->Strips)
    for (const TVelmarBlock& lBlock : lStrip.Blocks)
      for (const TVelmarStripMember& lMember : lBlock.Members) lMandatoryPlaced += lMember.SourcePiece == &lMandatory;
  EXPECT_EQ(lMandatoryPlaced, 40);
  EXPECT_TRUE(lRun.Optimizer->RunState().OptionCommitted);
  EXPECT_EQ(VelmarCandidateFaults(*lResult.Incumbent), "");
}
