#include "Stripes/Search/uKvStripeSearch.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace strip;

namespace {

// A sheet of 1000 x 500 without edging, unlimited guillotine depth; the pieces are added by the test, then
// Ready() derives the demand.
class KvStripeSearchTest : public testing::Test {
 protected:
  void SetUp() override { Sheet(4); }
  void Sheet(std::int32_t aKerf) {
    o.Reset();
    o.SetupSheet(1000, 500, aKerf, 0, 0, 0, 0, ecOptimal, oecDefault);
    o.MaxGuillotineDepth = std::numeric_limits<std::int32_t>::max();
  }
  void Ready() {
    o.BeginSearch();
    theUsed.assign(o.Pieces().size(), 0);
  }
  bool Build(std::int32_t aWidth, TStripeCandidate& aCand, std::int32_t aXOffset = 0) {
    return o.BuildStripeCandidate(theUsed, aWidth, 0, aXOffset, aCand);
  }

  TKvStripOptimizer o;
  std::vector<std::int32_t> theUsed;
};

TEST_F(KvStripeSearchTest, ExactFitAddsNoCut) {
  o.AddPiece(1, 300, 500, 1, false, 0, 0, 1.0, 0);
  Ready();
  TStripeCandidate c;
  ASSERT_TRUE(Build(300, c));
  ASSERT_EQ(c.Items.size(), 1u);
  EXPECT_EQ(c.Items[0], (TPlacedItem{1, 0, 0, 300, 500, 1}));
  EXPECT_TRUE(c.Cuts.empty());
  EXPECT_TRUE(c.Waste.empty());
  EXPECT_EQ(c.CandidateWidth, 300);
  EXPECT_EQ(c.FinalWidth, 300);
  EXPECT_EQ(c.UsedArea, 300 * 500);
  EXPECT_EQ(c.WasteArea, 0);
  EXPECT_EQ(c.PieceUsage, std::vector<std::int32_t>{1});
}

TEST_F(KvStripeSearchTest, SlackAcrossTheStripeIsOneKerfOrAtLeastTheMinimumBeyondIt) {
  struct TCase {
    std::int32_t theHeight;
    std::int32_t theMinCutSize;
    bool thePlaced;
  };
  // Kerf 4 on a stripe 500 wide: 496 leaves exactly one kerf, 495 one more than a kerf, 491 the minimum beyond it.
  for (const TCase& lCase :
       std::vector<TCase>{{496, 0, true}, {496, 5, true}, {495, 0, true}, {495, 5, false}, {491, 5, true}}) {
    Sheet(4);
    o.SetMinCutSize(lCase.theMinCutSize);
    o.AddPiece(1, 300, lCase.theHeight, 1, false, 0, 0, 1.0, 0);
    Ready();
    TStripeCandidate c;
    EXPECT_EQ(Build(300, c), lCase.thePlaced) << lCase.theHeight << " with minimum " << lCase.theMinCutSize;
    if (!lCase.thePlaced) continue;
    ASSERT_EQ(c.Items.size(), 1u);
    EXPECT_EQ(c.Cuts, (std::vector<TCut>{{0, lCase.theHeight, 300, lCase.theHeight}}));
    const bool lFreeBelow = 500 - lCase.theHeight - 4 > 0;
    EXPECT_EQ(c.Waste.size(), lFreeBelow ? 1u : 0u);
  }
}

TEST_F(KvStripeSearchTest, WidthOutsideTheSheetGivesNothingAndLeavesTheCacheAlone) {
  o.AddPiece(1, 300, 200, 1, false, 0, 0, 1.0, 0);
  Ready();
  TStripeCandidate c;
  c.FinalWidth = 77;
  EXPECT_FALSE(Build(0, c));
  EXPECT_EQ(c, TStripeCandidate());
  EXPECT_FALSE(Build(1001, c));
  EXPECT_EQ(o.CacheSize(), 0);
  EXPECT_EQ(o.CachePatterns(), 0);
  EXPECT_EQ(o.StripeVariants(), 0);
}

TEST_F(KvStripeSearchTest, SecondBuildOfOneWidthIsACacheHit) {
  o.AddPiece(1, 300, 200, 2, false, 0, 0, 1.0, 0);
  o.AddPiece(2, 250, 100, 1, true, 0, 0, 1.0, 0);
  Ready();
  TStripeCandidate lFirst;
  ASSERT_TRUE(Build(400, lFirst));
  EXPECT_EQ(o.CacheHits(), 0);
  EXPECT_GE(o.CachePatterns(), 1);
  const std::int64_t lVariants = o.StripeVariants();
  TStripeCandidate lSecond;
  ASSERT_TRUE(Build(400, lSecond));
  EXPECT_EQ(o.CacheHits(), 1);
  EXPECT_EQ(o.StripeVariants(), lVariants) << "a hit runs no search";
  EXPECT_EQ(lSecond, lFirst);
  // A cached stripe that needs more than is left is not used: with one of each piece taken, the search runs again.
  theUsed = {1, 1};
  TStripeCandidate lThird;
  ASSERT_TRUE(Build(400, lThird));
  EXPECT_EQ(o.CacheHits(), 1);
  EXPECT_EQ(lThird.PieceUsage, (std::vector<std::int32_t>{1, 0}));
}

TEST_F(KvStripeSearchTest, FreeRectangleWithADefectIsCutUnderIt) {
  // The only piece cannot lie over the defect, so the stripe is cut under it: the defect's corner becomes waste,
  // the part right of it and the part below stay free, and the piece goes below.
  //   0    150 154      300
  //   +-----+---+-------+ 0
  //   | ### |   |       |
  //   | ### |   |       |
  //   +-----+---+-------+ 150
  //   | piece 300 x 200 | 154
  o.AddPiece(1, 300, 200, 1, false, 0, 0, 1.0, 0);
  o.AddDefect(50, 50, 100, 100);
  Ready();
  TStripeCandidate c;
  ASSERT_TRUE(Build(300, c));
  ASSERT_EQ(c.Items.size(), 1u);
  EXPECT_EQ(c.Items[0], (TPlacedItem{1, 0, 154, 300, 200, 2}));
  EXPECT_NE(std::find(c.Cuts.begin(), c.Cuts.end(), TCut{0, 150, 300, 150}), c.Cuts.end());
  EXPECT_NE(std::find(c.Cuts.begin(), c.Cuts.end(), TCut{150, 0, 150, 150}), c.Cuts.end());
  const auto lHasWaste = [&c](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    return std::any_of(c.Waste.begin(), c.Waste.end(),
                       [&](const TWasteRect& r) { return r.X == x && r.Y == y && r.W == w && r.H == h; });
  };
  EXPECT_TRUE(lHasWaste(0, 0, 150, 150));
  EXPECT_TRUE(lHasWaste(154, 0, 146, 150));
  EXPECT_TRUE(lHasWaste(0, 358, 300, 142));
  EXPECT_EQ(o.CacheSize(), 0) << "a stripe over a defect is not cached";
}

TEST_F(KvStripeSearchTest, BothSlacksCutHorizontalFirstUnlessOnlyVerticalFirstFitsTheDepth) {
  o.AddPiece(1, 200, 300, 1, false, 0, 0, 1.0, 0);
  Ready();
  TStripeCandidate c;
  ASSERT_TRUE(Build(300, c));
  // The root rectangle was made by a vertical cut at depth 1: horizontal first is depth 2, then vertical 3.
  // The stripe ends at the piece: the vertical cut is its boundary, the horizontal one is clipped to it.
  EXPECT_EQ(c.Items[0].Depth, 3);
  EXPECT_EQ(c.FinalWidth, 200);
  EXPECT_EQ(c.Cuts, (std::vector<TCut>{{0, 300, 200, 300}}));
  EXPECT_EQ(c.VFirstCount, 0);
  // With depth 2 only the vertical cut first stays within it (vertical depth 1, horizontal 2).
  Sheet(4);
  o.MaxGuillotineDepth = 2;
  o.AddPiece(1, 200, 300, 1, false, 0, 0, 1.0, 0);
  Ready();
  ASSERT_TRUE(Build(300, c));
  EXPECT_EQ(c.Items[0].Depth, 2);
  EXPECT_EQ(c.Cuts, (std::vector<TCut>{{0, 300, 200, 300}}));
  EXPECT_EQ(c.VFirstCount, 1);
  EXPECT_GE(o.VFirstActivations(), 1);
}

TEST_F(KvStripeSearchTest, PickModeDecidesBetweenPiecesThatFillTheStripeEqually) {
  struct TCase {
    TKvStripPiecePickMode theMode;
    bool theMlAlways;
    std::int64_t thePiece;
  };
  // Two pieces of one size, one of which fits: the first one tried stays, as the other fills no more.
  for (const TCase& lCase : std::vector<TCase>{{spmMatchDimensions, false, 1},
                                               {spmByOrder, false, 2},
                                               {spmByOrder, true, 2},
                                               {spmByWeight, false, 2},
                                               {spmByWeight, true, 2}}) {
    Sheet(4);
    o.PiecePickMode = lCase.theMode;
    o.MlAlways = lCase.theMlAlways;
    // Piece 1 has no piece order (it comes after every positive one) and the smaller weight.
    o.AddPiece(1, 300, 500, 1, false, 0, 0, 1.0, 0);
    o.AddPiece(2, 300, 500, 1, false, 0, 0, 2.0, 2);
    Ready();
    TStripeCandidate c;
    ASSERT_TRUE(Build(300, c));
    ASSERT_EQ(c.Items.size(), 1u);
    EXPECT_EQ(c.Items[0].PieceId, lCase.thePiece) << lCase.theMode << " " << lCase.theMlAlways;
  }
}

TEST_F(KvStripeSearchTest, GroupOrderHoldsLaterPiecesBackAndKeepsTheCacheInStep) {
  o.AddPiece(1, 300, 500, 1, false, 1, 2, 1.0, 0);
  o.AddPiece(2, 300, 500, 1, false, 1, 1, 1.0, 0);
  o.AddPiece(3, 200, 500, 1, false, 1, 0, 1.0, 0);
  Ready();
  ASSERT_TRUE(o.HasGroupOrderConstraints());
  // The stripe leaves room for the piece without order beside the first one.
  TStripeCandidate c;
  ASSERT_TRUE(Build(504, c));
  ASSERT_EQ(c.Items.size(), 1u);
  EXPECT_EQ(c.Items[0].PieceId, 2) << "order 1 before order 2; a grouped piece without order never";
  EXPECT_EQ(c.GroupOrders, (std::vector<TStripeGroupOrderInfo>{{1, 1, 1}}));
  // Once order 1 is placed the cached stripe of order 1 no longer fits the group's turn.
  theUsed = {0, 1, 0};
  ASSERT_TRUE(Build(504, c));
  EXPECT_EQ(o.CacheHits(), 0);
  ASSERT_EQ(c.Items.size(), 1u);
  EXPECT_EQ(c.Items[0].PieceId, 1);
}

TEST_F(KvStripeSearchTest, CancelledOptimiserBuildsNothing) {
  o.AddPiece(1, 300, 200, 1, false, 0, 0, 1.0, 0);
  Ready();
  o.RequestCancel();
  TStripeCandidate c;
  EXPECT_FALSE(Build(300, c));
}

}  // namespace
