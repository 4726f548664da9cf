// The learned variant score: the ensemble's table and values, and the features of a candidate.
#include "Ostra/Search/uKvOstraLearnedScore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "Kernel/Common/Ostra/OstraTestFixture.h"

namespace {

using namespace ostra;
using namespace ostra_test;

TMlFeatures With(std::initializer_list<std::pair<TMlFeature, double>> aValues) {
  TMlFeatures x{};
  for (const auto& [f, v] : aValues) x[f] = v;
  return x;
}

}  // namespace

// The first tree as it is known; the trees after it add nothing yet, so these are the ensemble's values.
TEST(KvOstraLearnedScore, TheEnsembleGivesTheFirstTreesLeaves) {
  const double lNaN = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    const char* theName;
    TMlFeatures theFeatures;
    double theValue;
  };
  const TCase lCases[] = {
      {"score 0", With({}), 1312999.064},
      {"a score on a threshold goes left", With({{mfScore, 177981.7546}}), 1312999.064},
      {"just above it goes right", With({{mfScore, 177981.7547}}), 1332473.887},
      {"middle", With({{mfScore, 2500000}}), 1444453.726},
      {"narrow open segment", With({{mfScore, 15e6}, {mfSegWidthMm, 2000}}), 2041468.476},
      {"wide open segment", With({{mfScore, 15e6}, {mfSegWidthMm, 2100}}), 2238819.191},
      {"high score, bound 1e8", With({{mfScore, 2e7}, {mfOptimisticUpperBound, 1e8}}), 2386954.535},
      {"high score, bound 2e8", With({{mfScore, 2e7}, {mfOptimisticUpperBound, 2e8}}), 2724468.373},
      // NaN goes right at every test: the top score branch, then right at the bound test.
      {"NaN score and bound", With({{mfScore, lNaN}, {mfOptimisticUpperBound, lNaN}}), 2724468.373},
      {"NaN score, bound 0", With({{mfScore, lNaN}}), 2386954.535},
      // Features no node tests change nothing.
      {"untested features", With({{mfCost, 1e9}, {mfActionKind, 3}, {mfDeltaScore, -5}}), 1312999.064},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    EXPECT_DOUBLE_EQ(ScoreEmbeddedEnsemble(c.theFeatures), c.theValue);
  }
}

// Thirty complete trees of depth 4, each inside its own 31 nodes with its root first; the correction trees have
// zero leaves and the two known root splits.
TEST(KvOstraLearnedScore, TheTableHoldsThirtyCompleteTrees) {
  const auto& lTable = MlNodeTable();
  ASSERT_EQ(lTable.size(), 930u);
  for (int t = 0; t < cMlTreeCount; ++t) {
    SCOPED_TRACE(t);
    const int lBase = t * cMlNodesPerTree;
    std::set<int> lReached;
    int lLeaves = 0;
    // Walk from the root; every leaf must sit at depth 4.
    std::vector<std::pair<int, int>> lStack{{lBase, 0}};
    while (!lStack.empty()) {
      const auto [i, lDepth] = lStack.back();
      lStack.pop_back();
      ASSERT_GE(i, lBase);
      ASSERT_LT(i, lBase + cMlNodesPerTree);
      EXPECT_TRUE(lReached.insert(i).second) << "node " << i << " reached twice";
      const TMlNode& n = lTable[i];
      if (n.Leaf) {
        EXPECT_EQ(lDepth, 4);
        ++lLeaves;
        if (t > 0) {
          EXPECT_EQ(n.Value, 0.0);
        }
        continue;
      }
      EXPECT_GE(n.Feature, 0);
      EXPECT_LT(n.Feature, cMlFeatureCount);
      lStack.push_back({n.Left, lDepth + 1});
      lStack.push_back({n.Right, lDepth + 1});
    }
    EXPECT_EQ(lLeaves, 16);
    EXPECT_EQ(lReached.size(), 31u);
  }
  EXPECT_EQ(lTable[31].Feature, mfScore);
  EXPECT_DOUBLE_EQ(lTable[31].Threshold, 4363661.858);
  EXPECT_DOUBLE_EQ(lTable[62].Threshold, 4574216.104);
  EXPECT_STREQ(MlFeatureName(mfSegWidthMm), "seg_width_mm");
  EXPECT_STREQ(MlFeatureName(mfActionAddExcessWaste), "action_add_excess_waste");
  EXPECT_STREQ(MlFeatureName(cMlFeatureCount), "");
}

// The features of a candidate with one piece and an open segment, against its own figures and the context.
TEST(KvOstraLearnedScore, FeaturesFollowTheCandidateAndTheContext) {
  TOstraWorld lWorld;
  TKvConfiguration lConfig = PlainConfiguration();
  TKvOstraPiece* lPiece = lWorld.Add(1);
  lWorld.Add(3);
  TKvOstraCandidate c(lWorld.thePieces, &lConfig);
  ASSERT_TRUE(c.AddPiece(lPiece, 0, 0, false, cdVertical, false, 0));
  c.MlParentScore = 2.0;
  c.MlParentCount = 0;
  c.MlLastPieceLength = 60000;
  c.MlLastRotated = true;
  TMlFeatureContext lContext;
  lContext.SheetField = static_cast<double>(lConfig.SheetField);
  lContext.SheetLength = lConfig.SheetLength;
  lContext.SheetWidth = lConfig.SheetWidth;
  lContext.ShiftNorm = 0;
  lContext.OptimisticUpperBound = 123.0;
  lContext.LaneCount = 2;
  lContext.IsFastMethod = true;
  const TMlFeatures x = BuildMlFeatures(c, lContext);
  const TKvSegment& s = *c.GetSegment();
  EXPECT_DOUBLE_EQ(x[mfScore], c.GetScore());
  EXPECT_DOUBLE_EQ(x[mfLayoutCost], c.GetLayoutCost());
  EXPECT_DOUBLE_EQ(x[mfCount], 1);
  EXPECT_DOUBLE_EQ(x[mfSegLengthMm], s.GetLength() / 100.0);
  EXPECT_DOUBLE_EQ(x[mfSegWidthMm], s.GetWidth() / 100.0);
  EXPECT_DOUBLE_EQ(x[mfSegAreaRatio], static_cast<double>(s.GetLength()) * s.GetWidth() / lContext.SheetField);
  EXPECT_DOUBLE_EQ(x[mfSegPosYRatio], s.GetPosY() / 50000.0);
  EXPECT_DOUBLE_EQ(x[mfTotalShiftNorm], 0.0);
  EXPECT_DOUBLE_EQ(x[mfOptimisticUpperBound], 123.0);
  EXPECT_DOUBLE_EQ(x[mfIsFastMethod], 1.0);
  EXPECT_DOUBLE_EQ(x[mfPiecesRemainingRatio], 0.5);
  EXPECT_DOUBLE_EQ(x[mfDeltaScore], c.GetScore() - 2.0);
  EXPECT_DOUBLE_EQ(x[mfDeltaCount], 1);
  EXPECT_DOUBLE_EQ(x[mfActionPieceLengthNorm], 0.6);
  EXPECT_DOUBLE_EQ(x[mfActionRotated], 1.0);

  // Without an open segment, a sheet field or a lane the ratios are 0 rather than a division by zero.
  ASSERT_TRUE(c.CloseSegment());
  ASSERT_TRUE(c.CloseSegment());
  const TMlFeatures y = BuildMlFeatures(c, TMlFeatureContext{});
  for (const TMlFeature f : {mfSegLengthMm, mfSegWidthMm, mfSegAreaRatio, mfSegPosXRatio, mfSegPosYRatio,
                             mfPiecesRemainingRatio, mfActionPieceLengthNorm, mfTotalShiftNorm})
    EXPECT_EQ(y[f], 0.0) << MlFeatureName(f);
  EXPECT_DOUBLE_EQ(y[mfWasteFieldNorm], static_cast<double>(c.GetWasteField()));
}

TEST(KvOstraLearnedScore, TheSwitchIsProcessWide) {
  const bool lBefore = IsMlEmbedded();
  SetMlEmbedded(false);
  EXPECT_FALSE(IsMlEmbedded());
  SetMlEmbedded(true);
  EXPECT_TRUE(IsMlEmbedded());
  SetMlEmbedded(lBefore);
}
