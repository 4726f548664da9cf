/*
 * Checks the scoring formulas of the stripe search against values worked out by hand. The linear
 * models are recomputed here from literal coefficients and scaled integer inputs, so a changed
 * coefficient, a changed rounding or a swapped input shows up as a difference. The regression
 * trees are tested on small ensembles built in the tests, and the last test covers the choice
 * between the linear and the tree model.
 */
#include "uKvStripModels.h"

#include <gtest/gtest.h>

#include "support/KvModelTestSupport.h"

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
  // The tolerance leaves room for sums added up in another order; a wrong integer division would
  // change the result by far more.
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
  // Lengths are divided by the scale of 100 and areas by 100 squared. The remaining length is
  // (80000 - 29000) / 100 = 510 and the width ratio 29000 x 1000 / 30000 = 966, rounded down. Used
  // and waste area add up to 29000 x 20000, which makes the fill 787 per mille and the used area
  // per item 6522.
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
  // The length scale passed above is 0 as well, so the same call covers that divisor.
  EXPECT_EQ(lEmpty[8], 0);
  EXPECT_EQ(lEmpty[9], 0);
  EXPECT_EQ(lEmpty[10], 0);
}

TEST(KvStripModelsTest, TreeEnsembleSumsTheLeavesOfEveryTree) {
  // Tree 1: root tests input 1 (available length) against 388, then input 5 (waste area) against 86775 on the
  // left and input 6 (items) against 3 on the right. Tree 2 tests the stripe index, then the 64-bit used area.
  const TRegressionTree lFirst{{1, 5, 6}, {388, 86775, 3}, {-0.2, 0.05, 0.13, -0.07}};
  // The threshold of 5000000000 and the input tested against it lie beyond 32 bits, so both have
  // to be kept as 64-bit values.
  const TRegressionTree lSecond{{0, 4, 4}, {0, 5000000000LL, 10}, {0.01, 0.02, 0.03, 0.04}};
  const TTreeEnsemble lTrees(2, {lFirst, lSecond});
  TWidthFeatures f{};
  f[1] = 388;  // equal goes left
  f[5] = 86776;
  f[0] = 0;
  f[4] = 5000000001LL;
  // Leaves count from left to right. The first tree goes left on the equal 388, then right as
  // 86776 > 86775, to leaf 1 with 0.05; the second goes left, then right, to its leaf 1 with 0.02.
  EXPECT_NEAR(lTrees.Evaluate(f), 0.05 + 0.02, 1e-15);
  f[1] = 389;
  f[6] = 4;
  f[0] = 1;
  f[4] = 10;
  EXPECT_NEAR(lTrees.Evaluate(f), -0.07 + 0.03, 1e-15);
  f[6] = 3;
  f[4] = 11;
  EXPECT_NEAR(lTrees.Evaluate(f), 0.13 + 0.04, 1e-15);
  EXPECT_EQ(TTreeEnsemble().Evaluate(f), 0.0);
}

TEST(KvStripModelsTest, MalformedTreesAreRefused) {
  EXPECT_EQ(Outcome([] {
              // Four leaves mean depth 2, which needs three inner nodes, but only two are given.
              TTreeEnsemble(2, {TRegressionTree{{1, 2}, {0, 0}, {0, 0, 0, 0}}});
            }),
            "EArgumentException: A regression tree needs 2^depth - 1 inner nodes and 2^depth leaves.");
  EXPECT_EQ(Outcome([] {
              // The shape is right for depth 1, but the width features have the indices 0 to 10,
              // so input 11 does not exist.
              TTreeEnsemble(1, {TRegressionTree{{11}, {0}, {0, 0}}});
            }),
            "EArgumentException: A regression tree tests an input outside the width features.");
}

TEST(KvStripModelsTest, WidthModelFallsBackToLinearWithoutATreeTable) {
  // The expectations below hold only while the built-in table is empty. Even an explicit wpmGbt
  // then scores with the linear model.
  ASSERT_TRUE(BuiltinWidthTrees().Empty());
  TWidthFeatures f{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  for (const TKvWidthPickModel lModel : {wpmAuto, wpmLinear, wpmGbt}) {
    EXPECT_FALSE(UsesTreeWidthModel(lModel));
    EXPECT_EQ(WidthScore(lModel, f), LinearWidthScore(f));
  }
}

}  // namespace
