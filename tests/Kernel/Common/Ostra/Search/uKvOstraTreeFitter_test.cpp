// The fitter of the correction trees: it finds a known step function, keeps to the layout and the split features,
// and keeps the roots it is given.
#include "Ostra/Search/uKvOstraTreeFitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace ostra;

// A table whose 30 trees are all zero leaves.
TMlTable AllZero() {
  TMlTable lTable{};
  for (std::int32_t t = 0; t < cMlTreeCount; ++t) {
    std::vector<TMlSample> lNone;
    std::vector<double> lNoResiduals;
    FitTree(lTable, t, lNone, lNoResiduals, {});
  }
  return lTable;
}

// Scores spread over the scale of the first tree; "count" copies the step exactly but may not be split on.
std::vector<TMlSample> StepSamples(std::uint32_t aSeed, double aStepAt) {
  std::mt19937 lRandom(aSeed);
  std::uniform_real_distribution<double> lScore(1e5, 2e7);
  std::vector<TMlSample> lSamples(400);
  for (TMlSample& s : lSamples) {
    s.Features[mfScore] = lScore(lRandom);
    const bool lHigh = s.Features[mfScore] > aStepAt;
    s.Features[mfCount] = lHigh ? 1 : 0;
    s.Target = lHigh ? 250000.0 : -40000.0;
  }
  return lSamples;
}

void ExpectCompleteTree(const TMlTable& aTable, std::int32_t aTree) {
  const std::int32_t lBase = aTree * cMlNodesPerTree;
  std::int32_t lLeaves = 0;
  for (std::int32_t i = lBase; i < lBase + cMlNodesPerTree; ++i) {
    const TMlNode& n = aTable[static_cast<std::size_t>(i)];
    if (n.Leaf) {
      ++lLeaves;
      continue;
    }
    EXPECT_GT(n.Left, i);
    EXPECT_GT(n.Right, n.Left);
    EXPECT_LT(n.Right, lBase + cMlNodesPerTree);
    EXPECT_NE(std::find(cMlSplitFeatures.begin(), cMlSplitFeatures.end(), n.Feature), cMlSplitFeatures.end())
        << "node " << i << " tests feature " << n.Feature;
  }
  EXPECT_EQ(lLeaves, 16) << "tree " << aTree;
}

}  // namespace

// One tree at full rate puts its first split on the step and gives each side its value.
TEST(KvOstraTreeFitter, OneTreeFindsTheStep) {
  const double lStep = 6.5e6;
  const std::vector<TMlSample> lSamples = StepSamples(7, lStep);
  std::vector<double> lResiduals;
  for (const TMlSample& s : lSamples) lResiduals.push_back(s.Target);
  TMlTable lTable = AllZero();
  TMlFitOptions lOptions;
  lOptions.LearningRate = 1.0;
  lOptions.MinLeafSamples = 4;
  FitTree(lTable, 3, lSamples, lResiduals, lOptions);
  const TMlNode& lRoot = lTable[3 * cMlNodesPerTree];
  ASSERT_FALSE(lRoot.Leaf);
  EXPECT_EQ(lRoot.Feature, mfScore);
  // The threshold lies between the highest low score and the lowest high score.
  double lBelow = 0, lAbove = 1e300;
  for (const TMlSample& s : lSamples) {
    const double v = s.Features[mfScore];
    if (v <= lStep)
      lBelow = std::max(lBelow, v);
    else
      lAbove = std::min(lAbove, v);
  }
  EXPECT_GE(lRoot.Threshold, lBelow);
  EXPECT_LT(lRoot.Threshold, lAbove);
  for (const double lScore : {1e5, lBelow, lAbove, 2e7}) {
    TMlFeatures x{};
    x[mfScore] = lScore;
    EXPECT_DOUBLE_EQ(ScoreTrees(lTable, x), lScore <= lStep ? -40000.0 : 250000.0) << lScore;
  }
  ExpectCompleteTree(lTable, 3);
  // The other trees stay as they were.
  const TMlTable lZero = AllZero();
  for (std::int32_t i = 0; i < cMlNodeCount; ++i) {
    if (i / cMlNodesPerTree == 3) continue;
    EXPECT_EQ(lTable[static_cast<std::size_t>(i)].Value, lZero[static_cast<std::size_t>(i)].Value);
  }
}

// Boosting at a small rate with the roots of trees 1 and 2 held elsewhere still converges on the step from a first
// tree that knows nothing, and every tree keeps the layout.
TEST(KvOstraTreeFitter, BoostingRecoversTheStepWithFixedRoots) {
  const double lStep = 4.4e6;
  const std::vector<TMlSample> lSamples = StepSamples(11, lStep);
  TMlFitOptions lOptions;
  lOptions.LearningRate = 0.3;
  lOptions.MinLeafSamples = 1;
  lOptions.RootSplits = {{1, mfScore, 4363661.858}, {2, mfScore, 4574216.104}};
  const TMlTable lStart = AllZero();
  const TMlTable lFitted = FitCorrectionTrees(lStart, lSamples, lOptions);
  EXPECT_EQ(lFitted[31].Feature, mfScore);
  EXPECT_EQ(lFitted[31].Threshold, 4363661.858);
  EXPECT_EQ(lFitted[62].Threshold, 4574216.104);
  for (std::int32_t t = 0; t < cMlTreeCount; ++t) ExpectCompleteTree(lFitted, t);
  // Tree 0 is kept as it came.
  for (std::int32_t i = 0; i < cMlNodesPerTree; ++i) EXPECT_EQ(lFitted[i].Value, lStart[i].Value);
  EXPECT_LT(MeanSquaredError(lFitted, lSamples), 1e-4 * MeanSquaredError(lStart, lSamples));
  const std::vector<TMlSample> lFresh = StepSamples(12, lStep);
  std::int32_t lClose = 0;
  for (const TMlSample& s : lFresh) lClose += std::abs(ScoreTrees(lFitted, s.Features) - s.Target) < 1000.0 ? 1 : 0;
  // Only fresh scores that fall between two training scores around the step may miss.
  EXPECT_GE(lClose, 396);
}

// Too few samples to split: every finite value goes left and the leaf takes the mean residual.
TEST(KvOstraTreeFitter, ANodeWithoutASplitSendsEverythingLeft) {
  std::vector<TMlSample> lSamples(3);
  std::vector<double> lResiduals = {3.0, 6.0, 9.0};
  for (std::size_t i = 0; i < lSamples.size(); ++i) lSamples[i].Features[mfScore] = static_cast<double>(i);
  TMlTable lTable = AllZero();
  TMlFitOptions lOptions;
  lOptions.LearningRate = 0.5;
  FitTree(lTable, 5, lSamples, lResiduals, lOptions);
  ExpectCompleteTree(lTable, 5);
  TMlFeatures x{};
  x[mfScore] = 1e12;
  EXPECT_DOUBLE_EQ(ScoreTrees(lTable, x, 5, 6), 3.0);
}
