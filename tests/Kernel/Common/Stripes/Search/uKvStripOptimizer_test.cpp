/*
 * Checks the optimizer's inputs, settings and derived limits directly, without running a search.
 * Sheet, piece and defect setup is tested through a table that pairs a call with its expected
 * outcome text and the state afterwards. Further tests cover what Reset keeps, how progress and
 * stage move, and how tier, stripe length, used area and depth shrink the node, branch and time
 * limits. The last test writes the input state to a temporary file and compares its text byte for
 * byte where the layout matters.
 */
#include "Stripes/Search/uKvStripOptimizer.h"

#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/KvModelTestSupport.h"
#include "support/TempDir.h"

using KvModelTest::Outcome;

namespace {

TEST(KvStripOptimizerSetupTest, SetUpEdgeCases) {
  struct TCase {
    const char* theName;
    std::function<void(TKvStripOptimizer&)> theSetUp;
    std::string theOutcome;
    std::function<void(const TKvStripOptimizer&)> theCheck;
  };
  const std::vector<TCase> lCases{
      {"one id added twice merges the quantities",
       [](TKvStripOptimizer& o) {
         o.AddPiece(7, 100, 50, 2, true, 0, 0, 2.5, 3);
         // Only the quantity of the second call counts: 2 + 3 = 5. Its different size, rotation,
         // weight and order are dropped, and the values of the first call stay.
         o.AddPiece(7, 999, 999, 3, false, 4, 5, 0.0, 0);
       },
       "ok",
       [](const TKvStripOptimizer& o) {
         ASSERT_EQ(o.Pieces().size(), 1u);
         const strip::TPiece& p = o.Pieces()[0];
         EXPECT_EQ(p.Qty, 5);
         EXPECT_EQ(p.Length, 100);
         EXPECT_TRUE(p.CanRotate);
         EXPECT_EQ(p.Weight, 2.5);
         EXPECT_EQ(p.PieceOrder, 3);
       }},
      {"a merged quantity beyond 32 bits",
       [](TKvStripOptimizer& o) {
         // The first call already holds the largest 32-bit value, so one more piece makes
         // 2147483648. The call must throw before it stores the sum, which is why the old quantity
         // is checked afterwards.
         o.AddPiece(7, 100, 50, 2147483647, false, 0, 0, 1.0, 0);
         o.AddPiece(7, 100, 50, 1, false, 0, 0, 1.0, 0);
       },
       "ERangeError: merged piece quantity=2147483648 exceeds the supported signed 32-bit range (maximum 2147483647).",
       [](const TKvStripOptimizer& o) { EXPECT_EQ(o.Pieces()[0].Qty, 2147483647); }},
      {"a piece without size", [](TKvStripOptimizer& o) { o.AddPiece(1, 0, 50, 1, false, 0, 0, 1.0, 0); },
       "EArgumentOutOfRangeException: Piece dimensions and quantity must be positive.",
       [](const TKvStripOptimizer& o) { EXPECT_TRUE(o.Pieces().empty()); }},
      {"edging 5 and kerf 4 give an offset of 9, no edging none",
       [](TKvStripOptimizer& o) { o.SetupSheet(1000, 500, 4, 5, 0, 0, 5, ecOptimal, oecDefault); }, "ok",
       [](const TKvStripOptimizer& o) {
         // An edging of 5 costs 5 + 4 = 9 because the cut that removes it takes a kerf as well. A
         // side with edging 0 needs no cut and so loses no kerf, which leaves 1000 - 9 = 991 and
         // 500 - 9 = 491.
         EXPECT_EQ(o.OffLeft(), 9);
         EXPECT_EQ(o.OffTop(), 0);
         EXPECT_EQ(o.OffRight(), 0);
         EXPECT_EQ(o.OffBottom(), 9);
         EXPECT_EQ(o.UsableLength(), 991);
         EXPECT_EQ(o.UsableWidth(), 491);
         EXPECT_EQ(o.InnerOffsetX(), 9);
         EXPECT_EQ(o.TotalArea(), 991 * 491);
       }},
      {"edgings larger than the sheet leave nothing usable",
       [](TKvStripOptimizer& o) { o.SetupSheet(100, 50, 2, 60, 30, 60, 30, ecOptimal, oecDefault); }, "ok",
       [](const TKvStripOptimizer& o) {
         // Left and right take 62 each, 124 of a length of 100, and top and bottom take 32 each,
         // 64 of a width of 50. Both results stop at 0; two negative sides would otherwise
         // multiply to a positive area.
         EXPECT_EQ(o.UsableLength(), 0);
         EXPECT_EQ(o.UsableWidth(), 0);
         EXPECT_EQ(o.TotalArea(), 0);
       }},
      {"a negative kerf", [](TKvStripOptimizer& o) { o.SetupSheet(1000, 500, -1, 0, 0, 0, 0, ecOptimal, oecDefault); },
       "EArgumentOutOfRangeException: Sheet dimensions, kerf, and edging dimensions must be non-negative.",
       [](const TKvStripOptimizer& o) { EXPECT_EQ(o.SheetLength(), 0); }},
      {"an edging whose kerf runs past 32 bits changes nothing",
       [](TKvStripOptimizer& o) { o.SetupSheet(1000, 500, 10, 0, 0, 2147483640, 0, ecOptimal, oecDefault); },
       "ERangeError: right edging plus kerf=2147483650 exceeds the supported signed 32-bit range (maximum "
       "2147483647).",
       [](const TKvStripOptimizer& o) { EXPECT_EQ(o.SheetLength(), 0); }},
      {"a defect without size", [](TKvStripOptimizer& o) { o.AddDefect(0, 0, 0, 5); },
       "EArgumentOutOfRangeException: Defect coordinates must be non-negative and dimensions must be positive.",
       [](const TKvStripOptimizer& o) { EXPECT_TRUE(o.Defects().empty()); }},
      {"a defect edge beyond 32 bits", [](TKvStripOptimizer& o) { o.AddDefect(2147483000, 0, 1000, 5); },
       "ERangeError: defect right edge=2147484000 exceeds the supported signed 32-bit range (maximum 2147483647).",
       [](const TKvStripOptimizer& o) { EXPECT_TRUE(o.Defects().empty()); }},
      {"ranking settings are held to their ranges",
       [](TKvStripOptimizer& o) {
         // Out-of-range values are moved to the nearest bound instead of throwing: 5000 becomes
         // 1000, -3 becomes 0 and -200000 becomes -100000.
         o.SetMlRankWindow(5000);
         o.SetMlWidthProtectTop(-3);
         o.SetMlWidthRejectBelowMilli(-200000);
       },
       "ok",
       [](const TKvStripOptimizer& o) {
         EXPECT_EQ(o.MlRankWindow(), 1000);
         EXPECT_EQ(o.MlWidthProtectTop(), 0);
         EXPECT_EQ(o.MlWidthRejectBelowMilli(), -100000);
       }},
      {"a negative window stores 0", [](TKvStripOptimizer& o) { o.SetMlRankWindow(-3); }, "ok",
       [](const TKvStripOptimizer& o) { EXPECT_EQ(o.MlRankWindow(), 0); }},
      {"the minimum parallel cut gap is the minimum cut size", [](TKvStripOptimizer& o) { o.SetMinParallelCutGap(7); },
       "ok", [](const TKvStripOptimizer& o) { EXPECT_EQ(o.MinCutSize(), 7); }},
      {"a negative minimum cut size", [](TKvStripOptimizer& o) { o.SetMinCutSize(-1); },
       "EArgumentOutOfRangeException: MinCutSize must be non-negative.",
       [](const TKvStripOptimizer& o) { EXPECT_EQ(o.MinCutSize(), 0); }},
      {"a negative minimum cut distance", [](TKvStripOptimizer& o) { o.SetMinCutDistance(-1); },
       "EArgumentOutOfRangeException: MinCutDistance must be non-negative.",
       [](const TKvStripOptimizer& o) { EXPECT_EQ(o.MinCutDistance(), 0); }},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    // A new optimizer for each case, so a setter that throws is compared with untouched defaults.
    TKvStripOptimizer o;
    EXPECT_EQ(Outcome([&] { lCase.theSetUp(o); }), lCase.theOutcome);
    // Runs after failures too: a refused call must leave the state as it was before.
    lCase.theCheck(o);
  }
}

TEST(KvStripOptimizerSetupTest, RangeCheckPrintsNegativeValuesSigned) {
  // A negative value is refused with the same message as one that is too large, and has to appear
  // as -5 rather than as a huge unsigned number.
  EXPECT_EQ(Outcome([] { strip::RangeChecked(-5, "left edging plus kerf"); }),
            "ERangeError: left edging plus kerf=-5 exceeds the supported signed 32-bit range (maximum 2147483647).");
  // The maximum itself is still accepted; the limit is inclusive.
  EXPECT_EQ(strip::RangeChecked(2147483647, "x"), 2147483647);
}

TEST(KvStripOptimizerSetupTest, ResetKeepsRankingAndThreadsButDropsInput) {
  TKvStripOptimizer o;
  o.SetupSheet(1000, 500, 4, 0, 0, 0, 0, ecOptimal, oecDefault);
  o.AddPiece(1, 10, 10, 1, false, 0, 0, 1.0, 0);
  o.AddDefect(1, 1, 1, 1);
  o.ThreadCount = 3;
  o.SetMlRankWindow(9);
  // Unlike ThreadCount and the rank window, this setting does not survive Reset: it returns to its
  // default of 14.
  o.StripeMaxDepth = 2;
  o.Reset();
  EXPECT_EQ(o.SheetLength(), 0);
  EXPECT_TRUE(o.Pieces().empty());
  EXPECT_TRUE(o.Defects().empty());
  EXPECT_EQ(o.ThreadCount, 3);
  EXPECT_EQ(o.MlRankWindow(), 9);
  EXPECT_EQ(o.StripeMaxDepth, 14);
  EXPECT_EQ(o.MaxStripeWidth, 200000);
  // The largest 64-bit value stands for no result yet, so any real waste is smaller.
  EXPECT_EQ(o.BestWaste(), std::numeric_limits<std::int64_t>::max());
}

TEST(KvStripOptimizerSetupTest, ProgressNeverFallsAndStagesOnlyAdvance) {
  TKvStripOptimizer o;
  int lUpdates = 0;
  o.OnInfoUpdate = [&](TKvStripOptimizer&) { ++lUpdates; };
  o.SetProgress(60, stgPreScan);
  // A later stage with a lower percentage: the stage moves on while progress stays at 60.
  o.SetProgress(40, stgOptimization);
  EXPECT_EQ(o.Progress(), 60);
  EXPECT_EQ(o.Stage(), stgOptimization);
  // A call for an earlier stage is ignored as a whole, so its higher value of 80 does not raise
  // progress either.
  o.SetProgress(80, stgPreScan);
  EXPECT_EQ(o.Progress(), 60);
  EXPECT_EQ(o.Stage(), stgOptimization);
  // Values above 100 are cut to 100.
  o.SetProgress(250, stgOptimization);
  EXPECT_EQ(o.Progress(), 100);
  // Progress already stands at 100 here, so the one extra update can only come from the change to
  // stgDone.
  const int lBefore = lUpdates;
  o.SetProgress(100, stgDone);
  EXPECT_EQ(o.Stage(), stgDone);
  EXPECT_EQ(lUpdates, lBefore + 1) << "the done stage forces an information update";
}

TEST(KvStripOptimizerSetupTest, TiersNarrowTheSearchAndUnknownTiersAreRefused) {
  TKvStripOptimizer o;
  o.MaxStripesPerNode = 6;
  o.StripeWidthsTimeLimitMs = 250;
  o.UseMlPiecePick = false;
  EXPECT_EQ(o.StripesKeptPerNode(ctSuperSimple), 2);
  EXPECT_EQ(o.StripesKeptPerNode(ctSimple), 4);
  EXPECT_EQ(o.StripesKeptPerNode(ctDefault), 6);
  o.UseMlPiecePick = true;
  // UseMlPiecePick lowers the simplest tier from 2 stripes to 1.
  EXPECT_EQ(o.StripesKeptPerNode(ctSuperSimple), 1);
  EXPECT_EQ(o.StripeWidthsTimeMs(ctSuperSimple), 0);
  // The simple tier gets half the configured time, 250 / 2 = 125, and the simplest tier none.
  EXPECT_EQ(o.StripeWidthsTimeMs(ctSimple), 125);
  EXPECT_EQ(o.StripeWidthsTimeMs(ctDefault), 250);
  // An enum class or plain enum can carry a value that no branch handles; both functions must
  // throw for it instead of returning some default limit. The two messages differ, so the caller
  // can tell which lookup failed.
  const auto lUnknown = static_cast<TComplexityTier>(7);
  EXPECT_EQ(Outcome([&] { o.StripesKeptPerNode(lUnknown); }), "Exception: Unknown sheet tier!");
  EXPECT_EQ(Outcome([&] { o.StripeWidthsTimeMs(lUnknown); }), "Exception: Unknown stripe tier!");
}

TEST(KvStripOptimizerSetupTest, SearchLimitsShrinkWithLengthAndUseAndKeepTheirFloors) {
  TKvStripOptimizer o;
  o.SetupSheet(1000, 500, 0, 0, 0, 0, 0, ecOptimal, oecDefault);
  o.StripeMaxDepth = 14;
  o.StripeMaxNodes = 200000;
  o.StripeMaxBranchesPerFR = 20;
  o.UseMlPiecePick = false;
  // A short stripe with nothing used yet searches with the full settings.
  TKvStripOptimizer::TStripeLimits l = o.StripeSearchLimits(ctDefault, 1, 0, 100);
  EXPECT_EQ(l.Depth, 14);
  EXPECT_EQ(l.Branches, 20);
  // Half the length and half the area used: f = 0.75 x 0.75 = 0.5625; 14 x f = 7.875 -> 8.
  l = o.StripeSearchLimits(ctDefault, 500, 50, 100);
  EXPECT_EQ(l.Depth, 8);
  // The same factor without rounding: 200000 x 0.5625 = 112500.
  EXPECT_EQ(l.Nodes, 112500);
  // The whole length and everything used at the simplest tier: f = 0.5 x 0.5 x 0.4 = 0.1.
  l = o.StripeSearchLimits(ctSuperSimple, 1000, 100, 100);
  // 14 x 0.1 = 1.4 would leave almost no depth, so the floor of 4 applies. Nodes and branches
  // follow the factor: 200000 x 0.1 = 20000 and 20 x 0.1 = 2.
  EXPECT_EQ(l.Depth, 4);
  EXPECT_EQ(l.Nodes, 20000);
  EXPECT_EQ(l.Branches, 2);
  o.StripeMaxNodes = 5000;
  // 5000 x 0.1 = 500 is raised to the node floor of 1000.
  EXPECT_EQ(o.StripeSearchLimits(ctSuperSimple, 1000, 100, 100).Nodes, 1000);
  o.StripeMaxNodes = 300;
  // The node floor never exceeds the setting itself: with 300 configured the result is 300, not
  // 1000. The depth floor below behaves differently and overrides a smaller setting.
  EXPECT_EQ(o.StripeSearchLimits(ctSuperSimple, 1000, 100, 100).Nodes, 300);
  o.StripeMaxDepth = 2;
  EXPECT_EQ(o.StripeSearchLimits(ctDefault, 1, 0, 100).Depth, 4) << "the floor stands above a smaller setting";
  o.UseMlPiecePick = true;
  // One branch even for a short stripe with nothing used, where the tier factor of 0.4 alone would
  // still leave about 8 of 20.
  EXPECT_EQ(o.StripeSearchLimits(ctSuperSimple, 1, 0, 100).Branches, 1);
}

TEST(KvStripOptimizerSetupTest, BranchDeadlineLeavesOnlyTheMinimumBeyondTheMaximumDepth) {
  TKvStripOptimizer o;
  // A clock that stands at 5000 makes the deadlines exact numbers.
  o.SetTickSource([] { return std::int64_t{5000}; });
  o.StripeBranchMinTimeMs = 10;
  o.StripeBranchMaxTimeMs = 20;
  o.StripeMaxDepth = 2;
  // The depth limit's floor of 4 lets the search reach depths beyond a setting of 2.
  EXPECT_EQ(o.BranchDeadline(o.Now(), 4), 5010);
  EXPECT_EQ(o.BranchDeadline(o.Now(), 2), 5010);
  // Halfway to the maximum depth leaves half the span above the minimum: 10 + (20 - 10) / 2 = 15.
  EXPECT_EQ(o.BranchDeadline(o.Now(), 1), 5015);
  EXPECT_EQ(o.BranchDeadline(o.Now(), 0), 5020);
  o.StripeMaxDepth = 14;
  // Depth counts relative to the setting, so 7 of 14 gives the same 15 ms as 1 of 2.
  EXPECT_EQ(o.BranchDeadline(o.Now(), 7), 5015);
}

TEST(KvStripOptimizerSetupTest, StartDepthCountsTheEdgeTrimsBeforeTheFirstStripe) {
  struct TCase {
    TEdgingCuts theCuts;
    TOriginEdgingCuts theOrigin;
    std::int32_t theLeft, theTop, theRight, theBottom;
    std::int32_t theDepth;
  };
  // The same left and top edgings start at depth 3 under ecOptimal but at 2 under
  // ecHorizontalFirst, and a left edging alone adds nothing under ecOptimal. With four edgings and
  // oecTwoFullCuts, horizontal first gives 4 and vertical first 5.
  for (const TCase& c : std::vector<TCase>{
           {ecOptimal, oecDefault, 0, 0, 0, 0, 1},
           {ecOptimal, oecDefault, 5, 0, 0, 0, 1},
           {ecOptimal, oecDefault, 5, 5, 0, 0, 3},
           {ecHorizontalFirst, oecDefault, 5, 5, 0, 0, 2},
           {ecHorizontalFirst, oecTwoFullCuts, 5, 5, 5, 5, 4},
           {ecVerticalFirst, oecTwoFullCuts, 5, 5, 5, 5, 5},
           {ecVerticalFirst, oecTwoFullCuts, 0, 5, 0, 0, 2},
       }) {
    TKvStripOptimizer o;
    o.SetupSheet(1000, 500, 4, c.theLeft, c.theTop, c.theRight, c.theBottom, c.theCuts, c.theOrigin);
    // While edging cuts are not counted, the first stripe starts at depth 1 whatever the edgings
    // are.
    EXPECT_EQ(o.StripeStartDepth(), 1);
    o.MaxGuillotineDepthIncludeSheetEdging = true;
    EXPECT_EQ(o.StripeStartDepth(), c.theDepth)
        << c.theCuts << "/" << c.theOrigin << " " << c.theLeft << c.theTop << c.theRight << c.theBottom;
  }
}

TEST(KvStripOptimizerSetupTest, DumpInputStateWritesTheSettingsWithCrLf) {
  TTempDir lDir;
  TKvStripOptimizer o;
  o.SetupSheet(1000, 500, 4, 0, 0, 0, 0, ecOptimal, oecDefault);
  o.AddPiece(12, 300, 200, 2, true, 1, 2, 1.5, 3);
  o.DumpInputState(lDir.File("state.txt"));
  // Binary mode keeps the line ends as written; text mode on Windows would turn CR LF into LF and
  // hide what is tested.
  std::ifstream lFile(lDir.File("state.txt"), std::ios::binary);
  std::stringstream lText;
  lText << lFile.rdbuf();
  const std::string t = lText.str();
  // A reverse search from position 0 can match only at the very start, so this is a prefix check.
  EXPECT_EQ(t.rfind("=== TKvStripOptimizer input state ===\r\n\r\n[sheet]\r\nSheetLength = 1000\r\n", 0), 0u);
  EXPECT_NE(t.find("\r\n[defects] count=0\r\n\r\n[pieces] count=1"), std::string::npos);
  EXPECT_NE(t.find("TierBudgetProtectionFrac = 0.8500\r\n"), std::string::npos);
  // One piece row with its exact column widths: index 0, then id 12, 300 x 200, quantity 2 and the
  // remaining values passed to AddPiece, with true written as 1.
  EXPECT_NE(t.find("    0        12     300     200     2  1   1   2               1.5       3\r\n"), std::string::npos)
      << t;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i] == '\n') {
      ASSERT_TRUE(i > 0 && t[i - 1] == '\r') << "a line without CR at " << i;
    }
  EXPECT_EQ(t.substr(t.size() - 2), "\r\n");
}

}  // namespace
