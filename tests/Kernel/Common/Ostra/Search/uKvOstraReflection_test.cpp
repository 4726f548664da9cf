// Near-end reflection: its time budgets, the area a strip frees, and which strips a finished layout tries.
#include "Ostra/Search/uKvOstraReflection.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Kernel/Common/Ostra/OstraSearchFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace {

using namespace ostra_test;

// Eight 1000 x 50 mm rows under the money criterion with remnants from 40 mm: placed, they leave a free strip of
// 60.4 mm at the bottom of the sheet.
struct TReflectionWorld : TSearchWorld {
  explicit TReflectionWorld(const std::function<void(TKvConfiguration&, TOptimizerConfig&)>& aChange = {}) {
    theConfig.ReuseWaste = true;
    theConfig.ReusableWasteExpectedUsage = 1.0;
    theConfig.MinRecycleShorterDim = 4000;
    theConfig.MinRecycleLongerDim = 4000;
    if (aChange) aChange(theConfig, theTry);
    for (std::int64_t i = 1; i <= 8; ++i) Add(i, {100000, 5000, false, 0, 100.0});
    Configure();
  }
  std::unique_ptr<TKvOstraCandidate> Placed(std::int32_t aCount) {
    auto c = Root();
    for (std::int32_t i = 0; i < aCount; ++i) {
      EXPECT_TRUE(c->AddPiece(&Piece(i), c->GetSegment()->GetPosX(), c->GetSegment()->GetPosY(), false, cdHorizontal,
                              false, 0));
      theOptimizer.RecordPlacedPiece(*c, i);
    }
    return c;
  }
};

}  // namespace

TEST(OstraReflectionBudgetTest, Table) {
  struct TCase {
    std::int64_t HardLimitMs, TotalMs, SearchMs;
  };
  const std::vector<TCase> lCases = {
      {0, 16000, 2000}, {1000, 2000, 50}, {10000, 2000, 100}, {100000, 5000, 1000}, {1000000, 50000, 2000}};
  for (const TCase& t : lCases) {
    SCOPED_TRACE(t.HardLimitMs);
    EXPECT_EQ(ostra::ReflectionTotalBudgetMs(t.HardLimitMs), t.TotalMs);
    EXPECT_EQ(ostra::ReflectionSearchBudgetMs(t.HardLimitMs), t.SearchMs);
  }
}

TEST(OstraReflectionStripAreaTest, EdgingTrimsBesideTheStripCountWhereTheyAreCutToSuit) {
  struct TCase {
    const char* Name;
    TEdgingCuts Edging;
    bool FullLeftTop;
    bool Vertical;
    double Area;
  };
  // Usable 980 x 480 mm at (10, 10) mm of the 1000 x 500 mm sheet, 10 mm trims all round; a 100 mm strip.
  const std::vector<TCase> lCases = {
      {"across the length, trims cut to suit", ecOptimal, false, true, 11000.0 * 50000},
      {"across the width, trims cut to suit", ecOptimal, false, false, 100000.0 * 11000},
      {"full left and top trims stay", ecOptimal, true, true, 10000.0 * 49000},
      {"trims cut first", ecHorizontalFirst, false, true, 10000.0 * 48000},
  };
  for (const TCase& t : lCases) {
    SCOPED_TRACE(t.Name);
    TKvConfiguration c = SearchConfiguration();
    c.EdgingCuts = t.Edging;
    c.EdgingFullLeftTopCuts = t.FullLeftTop;
    c.EdgingLeft = c.EdgingTop = c.EdgingRight = c.EdgingBottom = 1000;
    EXPECT_DOUBLE_EQ(ostra::ReflectionStripArea(c, {1000, 1000, 98000, 48000}, t.Vertical, 10000), t.Area);
  }
}

// A finished layout that starts at the top-left corner tries the free strip below it once; the same strip is not
// searched again, and nothing is tried to its right, where it leaves no room.
TEST(OstraReflectionTest, TheFreeStripIsSearchedOncePerRun) {
  TReflectionWorld w;
  // The nested search publishes the rows laid below a remnant at the sheet's top.
  bool lRemnantFirst = false;
  w.theOptimizer.OnFoundBetter = [&](const TKvOstraCandidate& f) {
    for (const TKvWaste& r : f.GetRecyclableWaste())
      lRemnantFirst = lRemnantFirst || (f.Count() == 8 && r.PosX == 0 && r.PosY == 0 && r.Length == 100000);
  };
  auto c = w.Placed(8);
  w.theOptimizer.TryNearEndReflection(*c, w.theOptimizer.GetCandidateScore(*c));
  EXPECT_EQ(w.theOptimizer.GetNearEndReflectionAttempts(), 1);
  EXPECT_TRUE(lRemnantFirst);
  w.theOptimizer.TryNearEndReflection(*c, w.theOptimizer.GetCandidateScore(*c));
  EXPECT_EQ(w.theOptimizer.GetNearEndReflectionAttempts(), 1);
  EXPECT_EQ(w.theOptimizer.GetNearEndReflectionDepth(), 0);
  EXPECT_TRUE(w.theOptimizer.Variants().empty());
  EXPECT_FALSE(w.theOptimizer.GetFastMethod());
}

TEST(OstraReflectionTest, NoSearchUnlessEveryGateHolds) {
  struct TCase {
    const char* Name;
    std::function<void(TKvConfiguration&, TOptimizerConfig&)> Change;
    std::int32_t Placed;
    std::int32_t Attempts;
  };
  const std::vector<TCase> lCases = {
      {"every gate holds", {}, 8, 1},
      {"another criterion", [](TKvConfiguration&, TOptimizerConfig& t) { t.BestSolutionCriterion = bscOptimal; }, 8, 0},
      {"no remnants", [](TKvConfiguration& c, TOptimizerConfig&) { c.ReuseWaste = false; }, 8, 0},
      {"a piece left", {}, 7, 0},
      {"the free strip below the least remnant",
       [](TKvConfiguration& c, TOptimizerConfig&) { c.MinRecycleShorterDim = 7000; }, 8, 0},
      {"remnants worth nothing", [](TKvConfiguration& c, TOptimizerConfig&) { c.PricePerSqM = 0; }, 8, 0},
  };
  for (const TCase& t : lCases) {
    SCOPED_TRACE(t.Name);
    TReflectionWorld w(t.Change);
    auto c = w.Placed(t.Placed);
    w.theOptimizer.TryNearEndReflection(*c, w.theOptimizer.GetCandidateScore(*c));
    EXPECT_EQ(w.theOptimizer.GetNearEndReflectionAttempts(), t.Attempts);
  }
}
