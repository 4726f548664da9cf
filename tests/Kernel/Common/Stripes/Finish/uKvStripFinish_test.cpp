/*
 * Lays out hand-made stripes on a 1000 x 500 sheet with kerf 4 and checks the pieces, cuts and
 * waste that come back. The fixture owns one optimiser, and gtest builds a new fixture for each
 * test, so settings changed in one test do not reach the next. A test that wants another sheet
 * sets it up before making stripes, because a stripe takes its height from the current usable
 * width. BuildSolutionFromPath reports through its bool whether a heavy stripe was placed, and
 * FinalizeSolutionWithEdging then takes the same flag together with the solution.
 */
#include "Stripes/Finish/uKvStripFinish.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Stripes/Search/uKvStripOptimizer.h"
#include "uZrExceptions.h"

using namespace strip;

namespace {

class KvStripFinishTest : public testing::Test {
 protected:
  void SetUp() override { Sheet(1000, 500, 4, 0, ecOptimal); }
  void Sheet(std::int32_t aLength, std::int32_t aWidth, std::int32_t aKerf, std::int32_t aEdging, TEdgingCuts aCuts) {
    o.Reset();
    o.SetupSheet(aLength, aWidth, aKerf, aEdging, aEdging, aEdging, aEdging, aCuts, oecDefault);
    o.MaxGuillotineDepth = std::numeric_limits<std::int32_t>::max();
  }
  // A stripe filled by one piece over its whole width.
  TStripeCandidate Stripe(std::int32_t aWidth) const {
    TStripeCandidate c;
    c.CandidateWidth = c.FinalWidth = aWidth;
    // The values are id, X, Y, width, height and depth, so the piece covers the stripe completely
    // and leaves no waste inside it.
    c.Items = {{1, 0, 0, aWidth, o.UsableWidth(), 1}};
    c.UsedArea = static_cast<std::int64_t>(aWidth) * o.UsableWidth();
    return c;
  }
  // Both end points must match: a longer cut through the same place, or one split in two, does not
  // count.
  static bool HasCut(const TSolution& s, const TCut& c) {
    for (const TCut& t : s.Cuts)
      if (t == c) return true;
    return false;
  }

  TKvStripOptimizer o;
};

//  0        300 304         704 708             1000
//  | stripe |k| stripe       |k| remnant 292     |
TEST_F(KvStripFinishTest, StripesLieOneKerfApartWithTheRemnantBehindTheLast) {
  TSolution s;
  // Starts as the opposite of the expected answer, so the check passes only if the call writes the
  // flag.
  bool lHeavy = true;
  o.BuildSolutionFromPath({Stripe(300), Stripe(400)}, 2, lHeavy, s, 0);
  EXPECT_FALSE(lHeavy);
  EXPECT_TRUE(HasCut(s, {300, 0, 300, 500}));
  EXPECT_TRUE(HasCut(s, {704, 0, 704, 500}));
  ASSERT_EQ(s.Items.size(), 2U);
  EXPECT_EQ(s.Items[1].X, 304);
  ASSERT_EQ(s.Waste.size(), 1U);
  EXPECT_EQ(s.Waste[0].X, 708);
  EXPECT_EQ(s.Waste[0].W, 292);
  EXPECT_EQ(s.Waste[0].H, 500);
  EXPECT_EQ(s.RemnantLength, 292);
}

//  0        300 304        596 600          1000
//  | stripe |k| remnant 292 |k| heavy 400   |
TEST_F(KvStripFinishTest, AHeavyStripeGoesToTheFarEndWithTheRemnantBeforeIt) {
  // A stripe is heavy from this width upwards: 400 is, 300 is not.
  o.MaxPassThroughLength = 350;
  TSolution s;
  bool lHeavy = false;
  o.BuildSolutionFromPath({Stripe(400), Stripe(300)}, 2, lHeavy, s, 0);
  EXPECT_TRUE(lHeavy);
  EXPECT_TRUE(HasCut(s, {300, 0, 300, 500}));
  EXPECT_TRUE(HasCut(s, {596, 0, 596, 500}));
  // The path names the heavy stripe first, yet its piece comes second and ends at the sheet's end:
  // 1000 - 400 = 600.
  EXPECT_EQ(s.Items[1].X, 600);
  ASSERT_EQ(s.Waste.size(), 1U);
  EXPECT_EQ(s.Waste[0].X, 304);
  EXPECT_EQ(s.Waste[0].W, 292);
  EXPECT_EQ(s.RemnantLength, 292);

  const TStripeCandidate lHeavyStripe = Stripe(400);
  try {
    o.BuildSolutionFromPath({lHeavyStripe, lHeavyStripe}, 2, lHeavy, s, 0);
    // FAIL records the failure and returns from the test, so the handler below runs only for a
    // real exception.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(),
                 "BuildSolutionFromPath: 2 stripes have FinalWidth >= MaxPassThroughLength=350; only one is allowed.");
  }
}

TEST_F(KvStripFinishTest, WasteOneKerfApartMergesWhereNoCutHoldsTheGap) {
  TStripeCandidate c = Stripe(300);
  c.Items = {{1, 0, 0, 300, 200, 1}};
  // The two rectangles span Y 200 to 300 and 304 to 500. Joined across the kerf they are 100 + 4 +
  // 196 = 300 high.
  c.Waste = {{0, 200, 300, 100, false, wcPureWaste, false}, {0, 304, 300, 196, false, wcPureWaste, false}};
  TSolution s;
  bool lHeavy = false;
  o.BuildSolutionFromPath({c}, 1, lHeavy, s, 0);
  EXPECT_EQ(s.Waste.size(), 2U);  // the one merged below the piece and the remnant
  EXPECT_EQ(s.Waste[0].H, 300);
}

TEST_F(KvStripFinishTest, HorizontalFirstTrimsTheTopAcrossAndTheLeftBetweenTopAndBottom) {
  Sheet(1000, 500, 4, 10, ecHorizontalFirst);
  TSolution s;
  bool lHeavy = false;
  o.BuildSolutionFromPath({Stripe(300)}, 1, lHeavy, s, 0);
  o.FinalizeSolutionWithEdging(s, lHeavy);
  // Edging 10 plus one kerf of 4 puts the first piece at 14 on both axes.
  EXPECT_EQ(s.Items[0].X, 14);
  EXPECT_EQ(s.Items[0].Y, 14);
  bool lTop = false;
  bool lLeft = false;
  for (const TWasteRect& w : s.Waste) {
    lTop = lTop || (w.X == 0 && w.Y == 0 && w.W == 1000 && w.H == 10);
    // The left trim gives up an edging and a kerf at both ends: 500 - 2 x (10 + 4) = 472.
    lLeft = lLeft || (w.X == 0 && w.Y == 14 && w.W == 10 && w.H == 500 - 28);
  }
  EXPECT_TRUE(lTop);
  EXPECT_TRUE(lLeft);
}

TEST_F(KvStripFinishTest, AnEdgingTrimBelowTheMinimumCutSizeIsRefused) {
  Sheet(1000, 500, 4, 0, ecVerticalFirst);
  // Only the first of the four edgings is set, which gives a single trim of 10 x 500.
  o.SetupSheet(1000, 500, 4, 10, 0, 0, 0, ecVerticalFirst, oecDefault);
  o.SetMinCutSize(20);
  TSolution s;
  bool lHeavy = false;
  // Stays outside the try block: the refusal is expected from finalizing, not from building.
  o.BuildSolutionFromPath({Stripe(300)}, 1, lHeavy, s, 0);
  try {
    o.FinalizeSolutionWithEdging(s, lHeavy);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "FinalizeSolutionWithEdging: waste (10 x 500) violates MinCutSize=20.");
  }
}

TEST_F(KvStripFinishTest, PublishingSwapsIntoTheBestButNeverTheBestItself) {
  TSolution s;
  s.Items = {{1, 0, 0, 10, 10, 1}};
  o.PublishSolution(&s, 7, true, 99);
  EXPECT_EQ(o.BestSolution().Items.size(), 1U);
  EXPECT_EQ(o.BestRemnantLength(), 7);
  EXPECT_EQ(o.BestWaste(), 99);
  EXPECT_EQ(o.PublishedSolutionGeneration(), 1);
  EXPECT_THROW(o.PublishSolution(nullptr, 0, true, 0), EArgumentNilException);
  try {
    // The best solution is the target of the swap, so it cannot also be the source.
    o.PublishSolution(&o.BestSolution(), 0, true, 0);
    FAIL();
  } catch (const EArgumentException& e) {
    EXPECT_STREQ(e.what(), "PublishSolution requires a private transaction solution.");
  }
  o.ClearBestSolution();
  EXPECT_TRUE(o.BestSolution().Items.empty());
  // Still 1: neither the two refused calls nor the clearing counts as a publication.
  EXPECT_EQ(o.PublishedSolutionGeneration(), 1);
}

}  // namespace
