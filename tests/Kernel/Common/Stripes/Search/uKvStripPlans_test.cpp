#include "Stripes/Search/uKvStripPlans.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Stripes/Search/uKvStripOptimizer.h"

using namespace strip;

namespace {

class KvStripPlansTest : public testing::Test {
 protected:
  void SetUp() override { Sheet(1000, 4); }
  void Sheet(std::int32_t aLength, std::int32_t aKerf) {
    o.Reset();
    o.SetupSheet(aLength, 500, aKerf, 0, 0, 0, 0, ecOptimal, oecDefault);
    o.MaxGuillotineDepth = std::numeric_limits<std::int32_t>::max();
    o.SetTickSource([] { return std::int64_t{1000}; });
  }
  void Ready() {
    o.BeginSearch();
    theUsed.assign(o.Pieces().size(), 0);
  }
  // A stripe of one piece of the first kind filling the width across the sheet.
  static TStripeCandidate Stripe(std::int32_t aWidth, std::int32_t aUsage, std::int32_t aPieceCount = 1) {
    TStripeCandidate c;
    c.CandidateWidth = c.FinalWidth = aWidth;
    c.Items = {{1, 0, 0, aWidth, 500, 1}};
    c.UsedArea = static_cast<std::int64_t>(aWidth) * 500;
    c.PieceUsage.assign(static_cast<std::size_t>(aPieceCount), 0);
    c.PieceUsage[0] = aUsage;
    return c;
  }

  TKvStripOptimizer o;
  std::vector<std::int32_t> theUsed;
};

TEST_F(KvStripPlansTest, PlainSheetNeedsTimeAndADepthLimitOffOrAboveThree) {
  o.MaxTimeMs = 10000;
  Ready();
  struct TCase {
    std::int32_t theDepth;
    bool thePlain;
  };
  for (const TCase& c : std::vector<TCase>{{3, false}, {4, true}, {2147483647, true}, {0, true}, {1, false}}) {
    o.MaxGuillotineDepth = c.theDepth;
    EXPECT_EQ(o.IsPlainSheetCase(), c.thePlain) << c.theDepth;
  }
  o.MaxGuillotineDepth = 4;
  o.MaxTimeMs = 9999;
  EXPECT_FALSE(o.IsPlainSheetCase());
  o.MaxTimeMs = 10000;
  o.AddDefect(1, 1, 1, 1);
  EXPECT_FALSE(o.IsPlainSheetCase());
}

TEST_F(KvStripPlansTest, PlanOverADefectOrAgainstACutRuleIsRefused) {
  // A heavy stripe lies at the far end of the sheet: over the defect at X 700.
  o.MaxPassThroughLength = 350;
  o.AddDefect(700, 100, 50, 50);
  o.AddPiece(1, 400, 500, 2, false, 0, 0, 1.0, 0);
  Ready();
  EXPECT_FALSE(o.PathAvoidsDefects({Stripe(400, 1)}, 1));
  EXPECT_TRUE(o.PathAvoidsDefects({Stripe(300, 1)}, 1));
  EXPECT_FALSE(o.PathAvoidsDefects({Stripe(400, 1), Stripe(360, 1)}, 2)) << "two heavy stripes";
  EXPECT_TRUE(o.PathAvoidsDefects({Stripe(400, 1), Stripe(360, 1)}, 0));
  // A remnant of 5 after the last stripe is one more than the kerf, below the minimum cut size of 10.
  Sheet(1000, 4);
  o.SetMinCutSize(10);
  o.AddPiece(1, 995, 500, 1, false, 0, 0, 1.0, 0);
  Ready();
  EXPECT_FALSE(o.PathRespectsCutRules({Stripe(995, 1)}, 1));
  EXPECT_TRUE(o.PathRespectsCutRules({Stripe(300, 1)}, 1));
  EXPECT_TRUE(o.PathRespectsCutRules({Stripe(996, 1)}, 1)) << "exactly one kerf left";
  EXPECT_TRUE(o.PathRespectsCutRules({Stripe(300, 1), Stripe(400, 1)}, 2));
  EXPECT_FALSE(o.PathRespectsCutRules({Stripe(300, 1), Stripe(691, 1)}, 2));
}

TEST_F(KvStripPlansTest, OneStripePlanSkipsRefusedCandidatesAndRecordsTheFirstGoodOne) {
  o.SetMinCutSize(10);
  o.AddPiece(1, 300, 500, 2, false, 0, 0, 1.0, 0);
  Ready();
  const TStripeCandidate lOverQuantity = Stripe(300, 3);
  const TStripeCandidate lBadRemnant = Stripe(995, 1);
  const TStripeCandidate lGood = Stripe(300, 1);
  ASSERT_TRUE(o.SeedOneStripePlan({lOverQuantity, lBadRemnant, lGood}));
  ASSERT_EQ(o.BestPlan().size(), 1u);
  EXPECT_EQ(o.BestPlan()[0], lGood);
  EXPECT_EQ(o.BestPlanUsedArea(), 300 * 500);
  EXPECT_EQ(o.SearchBestWaste(), 700 * 500);
  EXPECT_EQ(o.SearchBestRemnantLength(), 696);
  EXPECT_FALSE(o.LastSheetModeActive());
  // Both pieces in one stripe complete the sheet: last-sheet mode, with the stripe's own waste.
  EXPECT_TRUE(o.SeedOneStripePlan({Stripe(300, 2)}));
  EXPECT_TRUE(o.LastSheetModeActive());
  EXPECT_EQ(o.BestStripeWaste(), 0);
  EXPECT_FALSE(o.SeedOneStripePlan({lOverQuantity}));
  o.RecordBestPlan({lGood}, 0, 5);
  EXPECT_TRUE(o.BestPlan().empty());
  EXPECT_EQ(o.BestPlanUsedArea(), 0);
}

TEST_F(KvStripPlansTest, GreedyPlanFillsTheSheetAndEntersLastSheetMode) {
  o.AddPiece(1, 300, 500, 2, false, 0, 0, 1.0, 0);
  o.AddPiece(2, 200, 248, 2, false, 0, 0, 1.0, 0);
  Ready();
  ASSERT_TRUE(o.SeedGreedyPlan(theUsed));
  std::vector<std::int32_t> lUsed(2, 0);
  std::int64_t lArea = 0;
  for (const TStripeCandidate& c : o.BestPlan()) {
    for (std::size_t i = 0; i < 2; ++i) lUsed[i] += c.PieceUsage[i];
    lArea += c.UsedArea;
  }
  EXPECT_EQ(lUsed, (std::vector<std::int32_t>{2, 2}));
  EXPECT_EQ(lArea, 2 * 300 * 500 + 2 * 200 * 248);
  EXPECT_EQ(o.BestPlanUsedArea(), lArea);
  EXPECT_TRUE(o.LastSheetModeActive());
}

TEST_F(KvStripPlansTest, RolloutThatPlacesEverythingScoresTheSheetLengthMore) {
  // After the first stripe, greedy stripes of 300 follow until the sheet is full.
  for (const std::int32_t lQuantity : {2, 4}) {
    SCOPED_TRACE(lQuantity);
    Sheet(1000, 0);
    o.AddPiece(1, 300, 500, lQuantity, false, 0, 0, 1.0, 0);
    Ready();
    TStripeCandidate c;
    ASSERT_TRUE(o.BuildStripeCandidate(theUsed, 300, 0, 0, c));
    TBuildScratch lScratch;
    lScratch.InRollout = true;
    const std::int64_t lScore = o.RolloutScore(theUsed, 1000, lScratch, c, 0, 0);
    // 2 pieces: 400 left and all placed; 4 pieces: three fit, 100 left.
    EXPECT_EQ(lScore, lQuantity == 2 ? 400 + 1000 + 1 : 100);
  }
}

TEST_F(KvStripPlansTest, RolloutStopsAfter256Stripes) {
  Sheet(3000, 0);
  o.MaxStripeWidth = 10;
  o.AddPiece(1, 10, 500, 1000, false, 0, 0, 1.0, 0);
  Ready();
  TStripeCandidate c;
  ASSERT_TRUE(o.BuildStripeCandidate(theUsed, 10, 0, 0, c));
  TBuildScratch lScratch;
  lScratch.InRollout = true;
  // 10 + 256 x 10 of 3000 used: 430 left, far from everything placed.
  EXPECT_EQ(o.RolloutScore(theUsed, 3000, lScratch, c, 0, 0), 430);
}

TEST_F(KvStripPlansTest, RolloutRemnantBelowTheMinimumCountsAsNone) {
  Sheet(1000, 0);
  o.SetMinCutSize(150);
  o.AddPiece(1, 300, 500, 4, false, 0, 0, 1.0, 0);
  Ready();
  TStripeCandidate c;
  ASSERT_TRUE(o.BuildStripeCandidate(theUsed, 300, 0, 0, c));
  TBuildScratch lScratch;
  lScratch.InRollout = true;
  // 100 of the 400 offered stay after the stripe: no piece fits, and less than the minimum is no remnant.
  EXPECT_EQ(o.RolloutScore(theUsed, 400, lScratch, c, 0, 0), 0);
  o.SetMinCutSize(100);
  EXPECT_EQ(o.RolloutScore(theUsed, 400, lScratch, c, 0, 0), 100);
}

}  // namespace
