#include "Stripes/Model/uKvStripModels.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "support/KvModelTestSupport.h"
#include "uZrExceptions.h"

using KvModelTest::Outcome;
using namespace strip;

namespace {

TEST(KvStripModelsTest, PiecePickScoreIsTheLinearModelOverScaledInputs) {
  TPiecePickInput in;
  in.Rect = {1234, 567, 2500, 1800, 3, cDirVertical, false};
  in.P = 2000;
  in.Q = 1700;
  in.A = 4000;
  in.B = 2;
  in.C = false;
  in.Area = 2000LL * 1700;
  const std::int32_t ls = 100;
  // Integer divisions by the scale: X 12, Y 5, W 25, H 18, p 20, q 17, a 40, W - p 5, H - q 1; fill per mille
  // 3400000 x 1000 / 4500000 = 755; remaining depth 10 - 3 = 7.
  const double lExpected = 0.7921545127868441 + -0.0010055235012302018 * 0.01 * 40 + -0.6932213439099622 * 2 +
                           0.00042620294998451427 * 0.01 * 12 + 0.0000610976581767146 * 0.01 * 5 +
                           0.00033491907445567815 * 0.01 * 25 + 0.00013681931388798382 * 0.01 * 18 +
                           0.0008874298493743672 * 0.01 * 20 + 0.0004270824888471311 * 0.01 * 17 +
                           -0.001333844400520076 * 0.01 * 5 + -0.00015751149897376806 * 0.01 * 1 +
                           0.9823640341553718 * 0 + -0.0010567867456573485 * 755 + 0.04574277077344537 * 7;
  EXPECT_NEAR(PiecePickScore(in, ls, 10), lExpected, 1e-12);
  // Unlimited depth counts no remaining depth; an exact fit adds its coefficient.
  EXPECT_NEAR(PiecePickScore(in, ls, 2147483647), lExpected - 0.04574277077344537 * 7, 1e-12);
  in.C = true;
  EXPECT_NEAR(PiecePickScore(in, ls, 10) - lExpected, 0.9823640341553718, 1e-12);
}

TEST(KvStripModelsTest, LinearWidthScoreOverTheFeatureVector) {
  TStripeCandidate c;
  c.CandidateWidth = 30000;
  c.FinalWidth = 29000;
  c.UsedArea = 29000LL * 20000 - 123456789;
  c.WasteArea = 123456789;
  c.Items.resize(7);
  const TWidthFeatures f = WidthFeatures(c, 2, 80000, 100);
  const TWidthFeatures lExpected{2,
                                 800,
                                 300,
                                 290,
                                 (29000LL * 20000 - 123456789) / 10000,
                                 12345,
                                 7,
                                 510,
                                 966,
                                 (29000LL * 20000 - 123456789) * 1000 / (29000LL * 20000),
                                 (29000LL * 20000 - 123456789) / 7 / 10000};
  EXPECT_EQ(f, lExpected);
  const double lScore = 0.8739056706929849 + -0.03743190793183805 * f[0] + 0.0005865580996382593 * 0.01 * f[1] +
                        -0.0020192143518904 * 0.01 * f[2] + 0.0026394286074480273 * 0.01 * f[3] +
                        -3.887275883006161e-7 * 0.0001 * static_cast<double>(f[4]) +
                        4.243158399276574e-7 * 0.0001 * static_cast<double>(f[5]) + 0.028735499285088655 * f[6] +
                        -0.00007376132273391373 * 0.01 * f[7] + -0.005176550768220709 * f[8] +
                        0.0035809676783011193 * f[9] + 8.318518188820234e-8 * 0.0001 * static_cast<double>(f[10]);
  EXPECT_NEAR(LinearWidthScore(f), lScore, 1e-12);
  // Without items, width or area the ratios are 0.
  const TWidthFeatures lEmpty = WidthFeatures(TStripeCandidate(), 0, 100, 0);
  EXPECT_EQ(lEmpty[8], 0);
  EXPECT_EQ(lEmpty[9], 0);
  EXPECT_EQ(lEmpty[10], 0);
}

// A tree of depth 4 whose inner nodes all send every input left (the stripe index against the largest 32-bit
// value), with leaf j worth aLeafBase + j.
TWidthTree AllLeftTree(double aLeafBase) {
  TWidthTree t;
  t.Feature.fill(0);
  t.Threshold.fill(2147483647);
  for (std::size_t j = 0; j < cWidthTreeLeaves; ++j) t.Leaf[j] = aLeafBase + static_cast<double>(j);
  return t;
}

// Root: available length against 388. Left child: the waste area (64-bit) against 5; right child: the item count
// against 3. Grandchild 3 (left, left): the used area (64-bit) against 3000000000, beyond 2^31.
TWidthTree ProbeTree() {
  TWidthTree t = AllLeftTree(0.0);
  t.Feature[0] = 1;
  t.Threshold[0] = 388;
  t.Feature[1] = 5;
  t.Threshold[1] = 5;
  t.Feature[2] = 6;
  t.Threshold[2] = 3;
  t.Feature[3] = 4;
  t.Threshold[3] = 3000000000LL;
  for (std::size_t j = 0; j < cWidthTreeLeaves; ++j) t.Leaf[j] = -0.2 + 0.01 * static_cast<double>(j);
  return t;
}

TEST(KvStripModelsTest, WidthTreeGoesRightOnlyWhenTheInputIsGreater) {
  // Paths: left at the root, then node 1; left there to node 3, right there to node 4, all left below. Node 3 goes
  // to node 7 or 8, node 4 to node 9; node 2 to node 5 or 6. Leaves of nodes 15.. in breadth-first order.
  struct TCase {
    const char* Name;
    std::int64_t Avail, Used, Waste, Items;
    std::size_t Leaf;
  };
  const TCase lCases[] = {
      {"equal at the root and below goes left", 388, 3000000000LL, 5, 3, 0},
      {"64-bit threshold beyond 2^31, one above", 388, 3000000001LL, 5, 0, 2},
      {"64-bit input beyond 2^32 is not cut to 32 bits", 388, 0, (1LL << 32) + 3, 0, 4},
      {"64-bit input at 2^31 is greater than 5", 388, 0, 1LL << 31, 0, 4},
      {"64-bit input below the threshold", 0, 0, 4, 0, 0},
      {"greater at the root, equal below", 389, 0, 0, 3, 8},
      {"greater at the root and below", 389, 0, 0, 4, 12},
  };
  const TWidthTree t = ProbeTree();
  for (const TCase& c : lCases) {
    TWidthFeatures f{};
    f[1] = c.Avail;
    f[4] = c.Used;
    f[5] = c.Waste;
    f[6] = c.Items;
    EXPECT_EQ(WidthTreeLeaf(t, f), c.Leaf) << c.Name;
  }
}

TEST(KvStripModelsTest, WidthTreesSumTheirLeavesFromZero) {
  const std::vector<TWidthTree> lTrees{ProbeTree(), AllLeftTree(0.5)};
  TWidthFeatures f{};
  f[1] = 389;
  f[6] = 4;
  // One tree gives its leaf exactly, no base value or transformation on top.
  const double lLeaf = lTrees[0].Leaf[12];
  EXPECT_EQ(EvaluateWidthTrees(std::span(lTrees).first(1), f), lLeaf);
  EXPECT_EQ(EvaluateWidthTrees(lTrees, f), lLeaf + 0.5);
  EXPECT_EQ(EvaluateWidthTrees({}, f), 0.0);
}

TEST(KvStripModelsTest, MalformedTreesAreRefused) {
  TWidthTree lOutside = AllLeftTree(0);
  lOutside.Feature[7] = 11;
  TWidthTree lNarrow = AllLeftTree(0);
  lNarrow.Feature[2] = 3;
  lNarrow.Threshold[2] = 2147483648LL;
  TWidthTree lWide = AllLeftTree(0);
  lWide.Feature[2] = 10;
  lWide.Threshold[2] = 1LL << 40;
  EXPECT_EQ(Outcome([&] { CheckWidthTrees(std::span(&lOutside, 1)); }),
            "EArgumentException: A regression tree tests an input outside the width features.");
  EXPECT_EQ(Outcome([&] { CheckWidthTrees(std::span(&lNarrow, 1)); }),
            "EArgumentException: A regression tree tests a 32-bit input against a threshold outside its range.");
  EXPECT_NO_THROW(CheckWidthTrees(std::span(&lWide, 1)));
  // The built-in table keeps to the same structure.
  EXPECT_NO_THROW(CheckWidthTrees(BuiltinWidthTrees()));
  // A refused table is not put in use.
  TWidthTreeTable lBad{};
  lBad[26] = lOutside;
  EXPECT_THROW(SetWidthTreesOverride(&lBad), EArgumentException);
  EXPECT_EQ(UsesTreeWidthModel(wpmGbt), BuiltinWidthTreesInUse());
}

TEST(KvStripModelsTest, WidthModelRunsTheTreesInUseOrTheLinearModel) {
  const TWidthFeatures f{1, 389, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  for (const TKvWidthPickModel lModel : {wpmAuto, wpmLinear, wpmGbt}) {
    const bool lTrees = lModel != wpmLinear && BuiltinWidthTreesInUse();
    EXPECT_EQ(UsesTreeWidthModel(lModel), lTrees);
    EXPECT_EQ(WidthScore(lModel, f), lTrees ? EvaluateWidthTrees(BuiltinWidthTrees(), f) : LinearWidthScore(f));
  }
  TWidthTreeTable lTable{};
  lTable[0] = ProbeTree();
  SetWidthTreesOverride(&lTable);
  EXPECT_TRUE(UsesTreeWidthModel(wpmAuto));
  EXPECT_TRUE(UsesTreeWidthModel(wpmGbt));
  EXPECT_FALSE(UsesTreeWidthModel(wpmLinear));
  // Greater than 388 at the root, more than 3 items below: leaf 12.
  EXPECT_EQ(WidthScore(wpmGbt, f), lTable[0].Leaf[12]);
  EXPECT_EQ(WidthScore(wpmAuto, f), lTable[0].Leaf[12]);
  EXPECT_EQ(WidthScore(wpmLinear, f), LinearWidthScore(f));
  SetWidthTreesOverride(nullptr);
  EXPECT_EQ(UsesTreeWidthModel(wpmGbt), BuiltinWidthTreesInUse());
}

}  // namespace
