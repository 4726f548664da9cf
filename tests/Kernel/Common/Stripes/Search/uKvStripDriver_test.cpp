/*
 * Runs TKvStripOptimizer::Optimize on a 1000 x 500 sheet and checks what the run leaves behind:
 * placed items, progress, stage, solution generation and the thread budget. The fixture pins the
 * core count to 8 and prepares a reset optimizer with one thread; tests then add pieces, change
 * settings or install hooks before the run. The hooks are called from inside the search, so they
 * can record settings in mid-run or throw there. The last test runs no search and checks only the
 * order of root candidates.
 */
#include "Stripes/Search/uKvStripDriver.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Base/uKvThreadBudget.h"
#include "Stripes/Search/uKvStripOptimizer.h"
#include "uZrExceptions.h"

using namespace strip;

namespace {

class KvStripDriverTest : public testing::Test {
 protected:
  void SetUp() override {
    // The budget is static state shared by the whole process, so TearDown has to undo this
    // override for later tests.
    TKvThreadBudget::OverrideProcessorCores(8);
    TKvThreadBudget::InitializeBudget(0);
    o.Reset();
    o.SetupSheet(1000, 500, 4, 0, 0, 0, 0, ecOptimal, oecDefault);
    o.MaxGuillotineDepth = std::numeric_limits<std::int32_t>::max();
    o.ThreadCount = 1;
  }
  void TearDown() override {
    TKvThreadBudget::OverrideProcessorCores(0);
    TKvThreadBudget::InitializeBudget(0);
  }
  // A mix of pieces that fits the sheet several ways.
  void AddMix() {
    o.AddPiece(1, 300, 200, 2, true, 0, 0, 0.0, 1);
    o.AddPiece(2, 250, 150, 3, true, 0, 0, 0.0, 2);
    o.AddPiece(3, 120, 100, 4, false, 0, 0, 0.0, 3);
  }
  std::int32_t Demand() const {
    std::int32_t n = 0;
    for (const TPiece& p : o.Pieces()) n += p.Qty;
    return n;
  }
  // Every item inside the sheet, none over another.
  static void ExpectDisjointInside(const TSolution& s, std::int32_t aLength, std::int32_t aWidth) {
    for (std::size_t i = 0; i < s.Items.size(); ++i) {
      const TPlacedItem& a = s.Items[i];
      EXPECT_TRUE(a.X >= 0 && a.Y >= 0 && a.X + a.W <= aLength && a.Y + a.H <= aWidth) << i;
      for (std::size_t j = i + 1; j < s.Items.size(); ++j) {
        const TPlacedItem& b = s.Items[j];
        // Strict comparisons let neighbours share an edge: items at X 0 and X 300, both 300 wide,
        // give 300 < 300, which is false, so they do not overlap.
        const bool lOverlap = a.X < b.X + b.W && b.X < a.X + a.W && a.Y < b.Y + b.H && b.Y < a.Y + a.H;
        EXPECT_FALSE(lOverlap) << i << " " << j;
      }
    }
  }

  TKvStripOptimizer o;
};

TEST_F(KvStripDriverTest, PlacesEveryPieceOfAMixOnOneThreadAndOnHelpers) {
  for (const std::int32_t lThreads : {1, 4}) {
    // The framework calls SetUp once per test, so the second round needs this call to drop the
    // pieces and result of the first.
    SetUp();
    o.ThreadCount = lThreads;
    AddMix();
    const std::int32_t lGeneration = o.PublishedSolutionGeneration();
    o.Optimize();
    EXPECT_EQ(o.PublishedSolutionGeneration(), lGeneration + 1);
    const TSolution& s = o.BestSolution();
    EXPECT_EQ(static_cast<std::int32_t>(s.Items.size()), Demand()) << lThreads;
    ExpectDisjointInside(s, 1000, 500);
    EXPECT_EQ(o.Progress(), 100);
    EXPECT_EQ(o.Stage(), stgDone);
    EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
    // The calling thread counts as one of the threads, so 4 threads mean 3 helpers and 1 means
    // none.
    EXPECT_EQ(o.LastHelperCount(), lThreads - 1);
  }
}

TEST_F(KvStripDriverTest, NoDemandOrAnEarlyCancelEndsWithoutSearching) {
  o.Optimize();
  EXPECT_EQ(o.Progress(), 100);
  EXPECT_EQ(o.Stage(), stgDone);
  EXPECT_TRUE(o.BestSolution().Items.empty());

  SetUp();
  AddMix();
  // The request is made before the run starts and must still hold inside it. Progress then stays
  // at 0, unlike the run without demand, which ends at 100.
  o.RequestCancel();
  o.Optimize();
  EXPECT_EQ(o.Progress(), 0);
  EXPECT_TRUE(o.BestSolution().Items.empty());
  EXPECT_EQ(o.PublishedSolutionGeneration(), 0);
}

TEST_F(KvStripDriverTest, PassThroughLengthWithRightEdgingNeedsOptimalEdgingCuts) {
  o.SetupSheet(1000, 500, 4, 0, 0, 5, 0, ecHorizontalFirst, oecDefault);
  o.MaxPassThroughLength = 1;
  AddMix();
  try {
    o.Optimize();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(),
                 "MaxPassThroughLength is incompatible with non-optimal right edging: a right-edging cut would sit "
                 "behind the heavy stripe.");
  }
}

TEST_F(KvStripDriverTest, AFailingHelperThreadEndsTheRunAfterTheOthersStopAndReturnsTheBudget) {
  o.ThreadCount = 4;
  AddMix();
  // Atomic because the hook runs on several helper threads at once.
  std::atomic<std::int32_t> lStarted{0};
  o.SetHelperHook([&](std::int32_t aHelper) {
    lStarted.fetch_add(1);
    if (aHelper == 0) throw EInvalidOpException("M");
  });
  try {
    o.Optimize();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Parallel DFS helper failed (EInvalidOpException): M");
  }
  // All three helpers started although helper 0 threw, and the checks below show that nothing
  // stays counted as running or borrowed.
  EXPECT_EQ(lStarted.load(), 3);
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
  EXPECT_FALSE(o.ParallelDfsActive());
  EXPECT_EQ(o.InParallelCount(), 0);
  EXPECT_EQ(o.PublishedSolutionGeneration(), 0);
}

TEST_F(KvStripDriverTest, DeterministicRunOnAPlainSheetKeepsTheTimeLimitAndRestoresItsOverrides) {
  o.DeterministicSearch = true;
  o.MaxTimeMs = 60000;
  o.StripeMaxNodes = 1234;
  AddMix();
  std::int32_t lTimeDuring = 0;
  std::int32_t lNodesDuring = 0;
  // Reads the settings while a stripe is being built, the only moment the temporary values can be
  // seen: the node limit is 400000 here and 1234 again after the run.
  o.SetStripeBuildHook([&](std::int32_t) {
    lTimeDuring = o.MaxTimeMs;
    lNodesDuring = o.StripeMaxNodes;
  });
  o.Optimize();
  EXPECT_EQ(lTimeDuring, 60000);
  EXPECT_EQ(lNodesDuring, 400000);
  EXPECT_EQ(o.MaxTimeMs, 60000);
  EXPECT_EQ(o.StripeMaxNodes, 1234);
  EXPECT_FALSE(o.ForceTierActive);
  EXPECT_EQ(static_cast<std::int32_t>(o.BestSolution().Items.size()), Demand());
}

TEST_F(KvStripDriverTest, RootCandidatesByWasteShareThenNarrowerAndAreaLessLast) {
  TStripeCandidate a;
  a.FinalWidth = 300;
  a.UsedArea = 900;
  a.WasteArea = 100;
  // Same areas as a, so both waste 100 of 1000; the tie goes to the smaller width, 200 before 300.
  TStripeCandidate b = a;
  b.FinalWidth = 200;
  TStripeCandidate lEmpty;
  TStripeCandidate lWorse = a;
  // Waste rises to 200 of 1000, a share of 20 % against 10 % for a, so this one sorts behind a at
  // equal width.
  lWorse.UsedArea = 800;
  lWorse.WasteArea = 200;
  EXPECT_EQ(TKvStripOptimizer::CompareRootCandidates(b, a), -1);
  EXPECT_EQ(TKvStripOptimizer::CompareRootCandidates(a, lWorse), -1);
  EXPECT_EQ(TKvStripOptimizer::CompareRootCandidates(lEmpty, lWorse), 1);
  EXPECT_EQ(TKvStripOptimizer::CompareRootCandidates(lWorse, lEmpty), -1);
  EXPECT_EQ(TKvStripOptimizer::CompareRootCandidates(lEmpty, lEmpty), 0);
}

}  // namespace
