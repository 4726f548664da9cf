/*
 * Tests how widths are proposed, and how the stripes built from them are ranked, at one node of
 * the stripe search. Each test adds its pieces to the optimiser o and calls Ready. It then either
 * drives a TKvStripeNodeBuilder by hand and reads the raw proposals from theScratch.Widths, or
 * calls BuildStripeCandidatesForNode and reads the finished, ordered candidates. A builder driven
 * by hand gets PrepareScratch before its first proposal. Ranking settings live in o, but the tree
 * table is installed through a free function and has to be taken out again.
 */
#include "Stripes/Search/uKvStripeNodeCandidates.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Stripes/Model/uKvStripModels.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;
using namespace strip;

namespace {

class KvStripeNodeCandidatesTest : public testing::Test {
 protected:
  void SetUp() override {
    o.SetupSheet(400000, 2000, 4, 0, 0, 0, 0, ecOptimal, oecDefault);
    o.MaxGuillotineDepth = std::numeric_limits<std::int32_t>::max();
    // A clock that stands still: no deadline or tier change depends on the machine's speed.
    o.SetTickSource([] { return std::int64_t{1000}; });
  }
  // Has to follow the last AddPiece: theUsed gets one count per piece, so a piece added later
  // would have none. The counts start at 0, which means that nothing has been placed yet.
  void Ready() {
    o.BeginSearch();
    theUsed.assign(o.Pieces().size(), 0);
  }

  TKvStripOptimizer o;
  TBuildScratch theScratch;
  std::vector<std::int32_t> theUsed;
};

TEST_F(KvStripeNodeCandidatesTest, StepWidthsHalveTheStepAndProposeEachWidthOnce) {
  o.AddPiece(1, 300, 400, 1, false, 0, 0, 1.0, 0);
  Ready();
  TKvStripeNodeBuilder b(o, theUsed, 25000, 0, theScratch, 0);
  b.PrepareScratch();
  // With 25000 left, step 10000 gives 10000 and 20000, step 5000 adds 5000, 15000 and 25000, and
  // step 2500 adds its odd multiples up to 22500. A multiple that a coarser step has already
  // proposed is skipped, and the order of proposal is kept.
  for (const std::int32_t lStep : {10000, 5000, 2500}) b.ProposeStepWidths(lStep, 300);
  EXPECT_EQ(theScratch.Widths,
            (std::vector<std::int32_t>{10000, 20000, 5000, 15000, 25000, 2500, 7500, 12500, 17500, 22500}));
}

TEST_F(KvStripeNodeCandidatesTest, StepWidthsAreCappedAtEightyPerStep) {
  o.AddPiece(1, 100, 400, 1, false, 0, 0, 1.0, 0);
  o.MaxStripeWidth = 200000;
  Ready();
  TKvStripeNodeBuilder b(o, theUsed, 300000, 0, theScratch, 0);
  b.PrepareScratch();
  // A step of 100 would need 2000 widths to reach the maximum stripe width of 200000. The step
  // grows to 200000 / 80 = 2500 instead, so the 80 widths still reach the end of the range.
  b.ProposeStepWidths(100, 100);
  ASSERT_EQ(theScratch.Widths.size(), 80u);
  for (std::size_t i = 0; i < 80; ++i) EXPECT_EQ(theScratch.Widths[i], static_cast<std::int32_t>(2500 * (i + 1)));
}

TEST_F(KvStripeNodeCandidatesTest, PiecesOfOneHeightSideBySideMakeACombinationWidth) {
  o.AddPiece(1, 300, 400, 1, false, 0, 0, 1.0, 0);
  o.AddPiece(2, 500, 400, 1, false, 0, 0, 1.0, 0);
  Ready();
  TKvStripeNodeBuilder b(o, theUsed, 25000, 0, theScratch, 0);
  b.PrepareScratch();
  EXPECT_EQ(b.MinWidth(), 300);
  // The lengths 300 and 500 with one kerf of 4 between them make 804. Both pieces are 400 high,
  // which is what lets them share a row.
  b.AddComboWidthsSameVertical(300, 25000);
  EXPECT_EQ(theScratch.Widths, (std::vector<std::int32_t>{804}));
  // Piece widths add each length and the length plus the gap between parallel cuts (the kerf here).
  theScratch.Widths.clear();
  b.ProposePieceWidths();
  EXPECT_EQ(theScratch.Widths, (std::vector<std::int32_t>{300, 304, 500, 504}));
}

TEST_F(KvStripeNodeCandidatesTest, DefectWidthsEndOneKerfBeforeAndAfterTheDefect) {
  o.AddPiece(1, 300, 400, 1, false, 0, 0, 1.0, 0);
  o.AddDefect(1000, 100, 50, 50);
  Ready();
  TKvStripeNodeBuilder b(o, theUsed, 25000, 200, theScratch, 1);
  b.PrepareScratch();
  // The node starts at 200 on the sheet, and widths count from there. The defect spans 1000 to
  // 1050, so the stripe before it is 1000 - 200 - 4 = 796 wide and the one past it 1050 - 200 + 4
  // = 854.
  b.ProposeDefectWidths();
  EXPECT_EQ(theScratch.Widths, (std::vector<std::int32_t>{796, 854}));
}

TEST_F(KvStripeNodeCandidatesTest, NodeGivesOneCandidatePerFinalWidthBestFirst) {
  o.AddPiece(1, 300, 1000, 4, false, 0, 0, 1.0, 0);
  // Heights 1000 and 996 with a kerf of 4 between them fill the sheet width of 2000 exactly,
  // whereas two pieces 1000 high would need 2004.
  o.AddPiece(2, 500, 996, 2, true, 0, 0, 1.0, 0);
  o.MaxStripesPerNode = 20;
  o.RolloutRank = false;
  Ready();
  std::vector<TStripeCandidate> lCands;
  o.BuildStripeCandidatesForNode(theUsed, 30000, lCands, 0, theScratch, 0);
  ASSERT_FALSE(lCands.empty());
  for (std::size_t i = 0; i < lCands.size(); ++i) {
    for (std::size_t j = i + 1; j < lCands.size(); ++j) {
      EXPECT_NE(lCands[i].FinalWidth, lCands[j].FinalWidth);
      // Each candidate is compared with all later ones and not just its neighbour, so a comparison
      // that is not transitive would show up too.
      EXPECT_LE(TKvStripOptimizer::CompareStripes(lCands[i], lCands[j]), 0) << i << " before " << j;
    }
  }
}

TEST_F(KvStripeNodeCandidatesTest, TreeWidthModelOrdersTheWidthsByItsTrees) {
  o.AddPiece(1, 300, 1000, 4, false, 0, 0, 1.0, 0);
  o.AddPiece(2, 500, 996, 2, true, 0, 0, 1.0, 0);
  o.AddPiece(3, 420, 640, 3, true, 0, 0, 1.0, 0);
  o.MaxStripesPerNode = 20;
  o.RolloutRank = false;
  o.MlAlways = true;
  o.SetMlRankWindow(1000);
  Ready();
  // One tree that scores by the final width alone, the narrower the higher: 1000 less the index of its band.
  TWidthTreeTable lTable{};
  TWidthTree& t = lTable[0];
  const std::int64_t lBands[15] = {8, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15};
  // Bands of 2000 along the final width, as a search tree in breadth-first order.
  for (std::size_t i = 0; i < cWidthTreeInnerNodes; ++i) {
    t.Feature[i] = 3;
    t.Threshold[i] = 2000 * lBands[i];
  }
  for (std::size_t j = 0; j < cWidthTreeLeaves; ++j) t.Leaf[j] = 1000.0 - static_cast<double>(j);
  // Each call brings its own scratch, so the runs share nothing but the state of o, namely its
  // settings and the stripe cache.
  const auto lNode = [this](TKvWidthPickModel aModel) {
    o.WidthPickModel = aModel;
    std::vector<TStripeCandidate> lCands;
    TBuildScratch lScratch;
    o.BuildStripeCandidatesForNode(theUsed, 30000, lCands, 0, lScratch, 0);
    return lCands;
  };
  SetWidthTreesOverride(&lTable);
  // The first node fills the stripe cache; the later ones read the same stripes from it.
  lNode(wpmGbt);
  const std::vector<TStripeCandidate> lByTrees = lNode(wpmGbt);
  const std::vector<TStripeCandidate> lAuto = lNode(wpmAuto);
  const std::vector<TStripeCandidate> lLinear = lNode(wpmLinear);
  // Taken out before the first ASSERT: a failing ASSERT leaves the test at once, and the override
  // would then point at a local table that no longer exists.
  SetWidthTreesOverride(nullptr);
  ASSERT_GE(lByTrees.size(), 4u);
  for (std::size_t i = 0; i < lByTrees.size(); ++i) {
    const TWidthFeatures f = WidthFeatures(lByTrees[i], 0, 30000, o.LengthScale);
    EXPECT_EQ(lByTrees[i].MlScore, EvaluateWidthTrees(lTable, f)) << i;
    if (i > 0) {
      EXPECT_GE(lByTrees[i - 1].MlScore, lByTrees[i].MlScore) << i;
    }
  }
  // With a tree table installed the automatic choice takes the trees, so both the order and the
  // scores have to match.
  EXPECT_EQ(lAuto, lByTrees);
  for (const TStripeCandidate& c : lLinear)
    EXPECT_EQ(c.MlScore, LinearWidthScore(WidthFeatures(c, 0, 30000, o.LengthScale)));
}

TEST_F(KvStripeNodeCandidatesTest, LearnedWidthScoreReordersBehindTheProtectedTop) {
  o.AddPiece(1, 300, 1000, 4, false, 0, 0, 1.0, 0);
  o.AddPiece(2, 500, 996, 2, true, 0, 0, 1.0, 0);
  o.AddPiece(3, 420, 640, 3, true, 0, 0, 1.0, 0);
  o.MaxStripesPerNode = 20;
  o.RolloutRank = false;
  Ready();
  const auto lNode = [this] {
    std::vector<TStripeCandidate> lCands;
    TBuildScratch lScratch;
    o.BuildStripeCandidatesForNode(theUsed, 30000, lCands, 0, lScratch, 0);
    return lCands;
  };
  // The first node fills the stripe cache; the later ones read the same stripes from it.
  lNode();
  const std::vector<TStripeCandidate> lByPreference = lNode();
  ASSERT_GE(lByPreference.size(), 4u);
  o.MlAlways = true;
  // A window wider than the list: behind the two protected widths only the score counts.
  o.SetMlRankWindow(1000);
  o.SetMlWidthProtectTop(2);
  const std::vector<TStripeCandidate> lLearned = lNode();
  ASSERT_EQ(lLearned.size(), lByPreference.size());
  EXPECT_EQ(lLearned[0].FinalWidth, lByPreference[0].FinalWidth);
  EXPECT_EQ(lLearned[1].FinalWidth, lByPreference[1].FinalWidth);
  // Starts with the pair 2 and 3, because positions 0 and 1 are protected and may hold lower
  // scores than what follows them.
  for (std::size_t i = 3; i < lLearned.size(); ++i) EXPECT_GE(lLearned[i - 1].MlScore, lLearned[i].MlScore) << i;
  // Every score below the threshold: the protected top stays, filled up to one more in preference order.
  o.SetMlWidthProtectTop(0);
  o.SetMlWidthRejectBelowMilli(100000);
  const std::vector<TStripeCandidate> lRejected = lNode();
  ASSERT_EQ(lRejected.size(), 2u);
  EXPECT_EQ(lRejected[0].FinalWidth, lByPreference[0].FinalWidth);
  EXPECT_EQ(lRejected[1].FinalWidth, lByPreference[1].FinalWidth);
  // Without rejection, a tail of one keeps one candidate.
  o.SetMlWidthRejectBelowMilli(-100000);
  o.SetMlWidthTailKeep(1);
  EXPECT_EQ(lNode().size(), 1u);
}

TEST_F(KvStripeNodeCandidatesTest, RolloutRankingKeepsItsOwnCount) {
  o.SetupSheet(3000, 1000, 4, 0, 0, 0, 0, ecOptimal, oecDefault);
  o.MaxTimeMs = 10000;
  o.AddPiece(1, 300, 1000, 3, false, 0, 0, 1.0, 0);
  o.AddPiece(2, 450, 498, 4, false, 0, 0, 1.0, 0);
  o.AddPiece(3, 200, 330, 6, true, 0, 0, 1.0, 0);
  o.MaxStripesPerNode = 6;
  o.RolloutKeep = 3;
  Ready();
  ASSERT_TRUE(o.IsPlainSheetCase());
  std::vector<TStripeCandidate> lCands;
  o.BuildStripeCandidatesForNode(theUsed, 3000, lCands, 0, theScratch, 0);
  // The count follows RolloutKeep, 3, and not MaxStripesPerNode, 6.
  EXPECT_EQ(lCands.size(), 3u);
  ASSERT_NE(theScratch.RolloutScratch(), nullptr);
  EXPECT_TRUE(theScratch.RolloutScratch()->InRollout);
}

TEST_F(KvStripeNodeCandidatesTest, NothingAvailableOrCancelledBuildsNothing) {
  o.AddPiece(1, 300, 400, 1, false, 0, 0, 1.0, 0);
  Ready();
  std::vector<std::int32_t> lBuilt;
  o.SetStripeBuildHook([&](std::int32_t aWidth) { lBuilt.push_back(aWidth); });
  // Starts with two entries, so the empty result below shows that the list is cleared even when
  // the node has nothing to build.
  std::vector<TStripeCandidate> lCands(2);
  o.BuildStripeCandidatesForNode(theUsed, 0, lCands, 0, theScratch, 0);
  EXPECT_TRUE(lCands.empty());
  o.BuildStripeCandidatesForNode(theUsed, 200, lCands, 0, theScratch, 0);
  EXPECT_TRUE(lCands.empty()) << "no piece fits 200";
  o.RequestCancel();
  o.BuildStripeCandidatesForNode(theUsed, 30000, lCands, 0, theScratch, 0);
  EXPECT_TRUE(lCands.empty());
  EXPECT_TRUE(lBuilt.empty());
  // The range check comes from PrepareScratch itself: it throws for the largest 32-bit width
  // although the optimiser is already cancelled.
  TKvStripeNodeBuilder b(o, theUsed, 2147483647, 0, theScratch, 0);
  EXPECT_EQ(Outcome([&] { b.PrepareScratch(); }),
            "EArgumentOutOfRangeException: Remaining sheet width is too large for the Stripes width-index scratch "
            "arrays.");
}

}  // namespace
