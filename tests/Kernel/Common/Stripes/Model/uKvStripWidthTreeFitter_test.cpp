#include "Stripes/Model/uKvStripWidthTreeFitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <string>
#include <vector>

using namespace strip;

namespace {

// Targets that step from 0 to 1 where the 64-bit waste area passes 5000000000, over inputs that vary at random.
std::vector<TWidthSample> StepSamples(std::int32_t aCount) {
  std::mt19937 lRandom(7);
  std::uniform_int_distribution<std::int64_t> lWaste(4000000000LL, 6000000000LL);
  std::uniform_int_distribution<std::int64_t> lOther(0, 1000);
  std::vector<TWidthSample> lSamples;
  for (std::int32_t i = 0; i < aCount; ++i) {
    TWidthSample s;
    for (std::int64_t& f : s.Features) f = lOther(lRandom);
    s.Features[5] = lWaste(lRandom);
    s.Target = s.Features[5] > 5000000000LL ? 1.0 : 0.0;
    lSamples.push_back(s);
  }
  return lSamples;
}

TEST(KvStripWidthTreeFitterTest, BoostedTreesFindTheStepOfA64BitInput) {
  const std::vector<TWidthSample> lSamples = StepSamples(400);
  TWidthFitOptions lOptions;
  lOptions.LearningRate = 0.2;
  lOptions.MinLeafSamples = 5;
  const TWidthTreeTable lTrees = FitWidthTrees(lSamples, lOptions);
  // The first root splits at the largest waste at or below the step: an integer threshold beyond 32 bits.
  std::int64_t lBelow = 0;
  for (const TWidthSample& s : lSamples)
    if (s.Target == 0.0) lBelow = std::max(lBelow, s.Features[5]);
  EXPECT_EQ(lTrees[0].Feature[0], 5);
  EXPECT_EQ(lTrees[0].Threshold[0], lBelow);
  EXPECT_NO_THROW(CheckWidthTrees(lTrees));
  // Every sample above the step scores higher than every one below it, and the fit beats the zero table.
  double lHighestBelow = -1e9, lLowestAbove = 1e9;
  for (const TWidthSample& s : lSamples) {
    const double v = EvaluateWidthTrees(lTrees, s.Features);
    if (s.Target > 0)
      lLowestAbove = std::min(lLowestAbove, v);
    else
      lHighestBelow = std::max(lHighestBelow, v);
  }
  EXPECT_GT(lLowestAbove, lHighestBelow);
  EXPECT_LT(MeanSquaredError(lTrees, lSamples), 0.01);
  EXPECT_NEAR(MeanSquaredError(TWidthTreeTable{}, lSamples), 0.5, 0.1);
}

TEST(KvStripWidthTreeFitterTest, TooFewSamplesForASplitMakeOneLeafOfTheMean) {
  // Three samples, at least two a side: no split anywhere; everything reaches leaf 0.
  std::vector<TWidthSample> lSamples(3);
  lSamples[0].Target = 1.0;
  lSamples[1].Target = 2.0;
  lSamples[2].Target = 6.0;
  for (std::size_t i = 0; i < lSamples.size(); ++i) lSamples[i].Features[1] = static_cast<std::int64_t>(i);
  TWidthFitOptions lOptions;
  lOptions.LearningRate = 0.5;
  lOptions.MinLeafSamples = 2;
  TWidthTree t;
  FitWidthTree(t, lSamples, {1.0, 2.0, 6.0}, lOptions);
  for (std::size_t i = 0; i < cWidthTreeInnerNodes; ++i) {
    EXPECT_EQ(t.Feature[i], 0) << i;
    EXPECT_EQ(t.Threshold[i], 2147483647) << i;
  }
  EXPECT_DOUBLE_EQ(t.Leaf[0], 0.5 * 3.0);
  for (std::size_t j = 1; j < cWidthTreeLeaves; ++j) EXPECT_EQ(t.Leaf[j], 0.0) << j;
}

TEST(KvStripWidthTreeFitterTest, WrittenSourceHoldsEveryValueExactly) {
  TWidthFitOptions lOptions;
  lOptions.MinLeafSamples = 5;
  TWidthTreeTable lTrees = FitWidthTrees(StepSamples(300), lOptions);
  lTrees[26].Feature[14] = 10;
  lTrees[26].Threshold[14] = (1LL << 40) + 1;
  lTrees[26].Leaf[15] = -1.0 / 3.0;
  const std::string s = WriteWidthTreeSource(&lTrees, "first line\n\nthird line");
  EXPECT_EQ(s.substr(0, s.find("#include")), "// first line\n//\n// third line\n");
  EXPECT_NE(s.find("cBuiltinWidthTreesInUse = true;"), std::string::npos);
  // The numbers of the table, tree by tree: its inputs, its thresholds, its leaves.
  const std::size_t lFrom = s.find("cBuiltinWidthTrees = ");
  ASSERT_NE(lFrom, std::string::npos);
  const std::string lBody = s.substr(lFrom);
  const std::regex lNumber(R"(-?\d+(\.\d+)?(e[-+]?\d+)?)");
  std::vector<std::string> lValues;
  for (auto i = std::sregex_iterator(lBody.begin(), lBody.end(), lNumber); i != std::sregex_iterator(); ++i)
    lValues.push_back(i->str());
  ASSERT_EQ(lValues.size(), cWidthTreeCount * (2 * cWidthTreeInnerNodes + cWidthTreeLeaves));
  std::size_t v = 0;
  for (const TWidthTree& t : lTrees) {
    for (std::size_t i = 0; i < cWidthTreeInnerNodes; ++i) EXPECT_EQ(std::stoll(lValues[v++]), t.Feature[i]);
    for (std::size_t i = 0; i < cWidthTreeInnerNodes; ++i) EXPECT_EQ(std::stoll(lValues[v++]), t.Threshold[i]);
    for (std::size_t i = 0; i < cWidthTreeLeaves; ++i) EXPECT_EQ(std::stod(lValues[v++]), t.Leaf[i]);
  }
  // Without trees: an empty table, switched off.
  const std::string lOff = WriteWidthTreeSource(nullptr, "none");
  EXPECT_NE(lOff.find("cBuiltinWidthTreesInUse = false;"), std::string::npos);
  EXPECT_NE(lOff.find("cBuiltinWidthTrees{};"), std::string::npos);
}

}  // namespace
