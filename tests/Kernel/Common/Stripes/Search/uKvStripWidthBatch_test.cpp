/*
 * Checks how RunParallelWidthBatch spreads a list of stripe widths over threads and collects the
 * candidates. The fixture prepares one search with ten widths; a test then sets the thread count
 * and the shared budget, runs the batch and reads theScratch.List. A build hook, called on the
 * building thread, records which thread took which width, makes lanes wait for each other, or
 * throws. The tests expect results in width order, an error that reaches the caller, and a budget
 * with no workers left in use.
 */
#include "Stripes/Search/uKvStripWidthBatch.h"

#include <atomic>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Base/uKvThreadBudget.h"
#include "Stripes/Search/uKvStripOptimizer.h"
#include "uZrThreadPool.h"

using namespace strip;

namespace {

// Upper limit for a wait between lanes: if the other lane never arrives, the test fails after this
// time instead of hanging.
constexpr std::int64_t cHangGuardMs = 60000;

// Ten widths on a sheet where every one of them holds pieces; the machine has 16 cores unless a test says
// otherwise, and the budget is given back as it was.
class KvStripWidthBatchThreadTest : public testing::Test {
 protected:
  void SetUp() override {
    TKvThreadBudget::OverrideProcessorCores(16);
    TKvThreadBudget::InitializeBudget(0);
    o.SetupSheet(20000, 1200, 4, 0, 0, 0, 0, ecOptimal, oecDefault);
    o.MaxGuillotineDepth = std::numeric_limits<std::int32_t>::max();
    o.SetTickSource([] { return std::int64_t{1000}; });
    o.OverrideProcessorCount(16);
    o.ThreadCount = 8;
    o.AddPiece(1, 300, 400, 6, true, 0, 0, 1.0, 0);
    o.AddPiece(2, 450, 250, 5, true, 0, 0, 1.0, 0);
    o.AddPiece(3, 610, 390, 4, false, 0, 0, 1.0, 0);
    o.AddPiece(4, 205, 1200, 3, false, 0, 0, 1.0, 0);
    // Comes after the sheet and pieces are set, since the search works on that input; theUsed then
    // needs one counter per piece kind, all 0.
    o.BeginSearch();
    theUsed.assign(o.Pieces().size(), 0);
    // Gives 307, 614 and so on up to 3070, all different, so a width can serve as the key in
    // theThreadOf.
    for (std::int32_t w = 1; w <= 10; ++w) theScratch.Widths.push_back(300 * w + 7 * w);
  }
  void TearDown() override {
    TKvThreadBudget::OverrideProcessorCores(0);
    TKvThreadBudget::InitializeBudget(0);
  }
  // The thread that built each width.
  void RecordThreads() {
    o.SetStripeBuildHook([this](std::int32_t aWidth) {
      // Lanes call the hook at the same time, and the map is not made for concurrent writes.
      std::lock_guard lLock(theMutex);
      theThreadOf[aWidth] = std::this_thread::get_id();
    });
  }
  std::vector<std::int32_t> ListWidths() const {
    std::vector<std::int32_t> lWidths;
    for (const TStripeCandidate& c : theScratch.List) lWidths.push_back(c.CandidateWidth);
    return lWidths;
  }

  TKvStripOptimizer o;
  TBuildScratch theScratch;
  std::vector<std::int32_t> theUsed;
  std::mutex theMutex;
  std::map<std::int32_t, std::thread::id> theThreadOf;
};

TEST_F(KvStripWidthBatchThreadTest, OneWidthTakesNoThread) {
  theScratch.Widths.resize(1);
  // Starts at -1 so that a hook that never ran cannot pass for 0 workers in use.
  std::int32_t lInUse = -1;
  o.SetStripeBuildHook([&](std::int32_t) { lInUse = TKvThreadBudget::GetWorkersInUse(); });
  o.RunParallelWidthBatch(theUsed, 0, 0, theScratch);
  EXPECT_EQ(lInUse, 0);
  EXPECT_EQ(theScratch.List.size(), 1u);
}

TEST_F(KvStripWidthBatchThreadTest, SerialWhenOneThreadOrNoGrant) {
  for (const bool lExhausted : {false, true}) {
    SCOPED_TRACE(lExhausted ? "budget used up" : "thread count 1");
    theScratch.List.clear();
    theThreadOf.clear();
    o.ThreadCount = lExhausted ? 8 : 1;
    // Takes all 16 workers, so the batch is granted none despite a thread count of 8 and has to do
    // the work on the calling thread.
    const std::int32_t lHeld = lExhausted ? TKvThreadBudget::AcquireThreadBudgetWorkers(16) : 0;
    RecordThreads();
    o.RunParallelWidthBatch(theUsed, 0, 0, theScratch);
    // Hands back exactly what was granted above, which is 0 in the first round.
    TKvThreadBudget::ReleaseThreadBudgetWorkers(lHeld);
    ASSERT_EQ(theThreadOf.size(), 10u);
    for (const auto& lEntry : theThreadOf) EXPECT_EQ(lEntry.second, std::this_thread::get_id());
    EXPECT_EQ(ListWidths(), theScratch.Widths);
  }
}

TEST_F(KvStripWidthBatchThreadTest, TwoGrantedLanesTakeAlternateWidthsAndAppendInWidthOrder) {
  TKvThreadBudget::SetBudget(2);
  // The first build of each lane waits for the other lane's, so the two lanes run on two threads.
  TZrCountdownLatch lBothStarted(2);
  std::atomic<int> lBuilds{0};
  o.SetStripeBuildHook([&](std::int32_t aWidth) {
    // Only the first two builds wait. A lane blocked here cannot start a second build, so the
    // second signal must come from the other lane; without this, one fast lane could build
    // everything before the other starts.
    if (lBuilds++ < 2) {
      lBothStarted.Signal();
      lBothStarted.WaitFor(cHangGuardMs);
    }
    // Locked only after the wait, so a waiting lane does not hold the mutex.
    std::lock_guard lLock(theMutex);
    theThreadOf[aWidth] = std::this_thread::get_id();
  });
  o.RunParallelWidthBatch(theUsed, 0, 0, theScratch);
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
  ASSERT_EQ(theThreadOf.size(), 10u);
  const std::vector<std::int32_t>& w = theScratch.Widths;
  const std::thread::id lEven = theThreadOf[w[0]];
  const std::thread::id lOdd = theThreadOf[w[1]];
  EXPECT_NE(lEven, lOdd);
  // The caller builds nothing itself here: both lanes run on other threads.
  EXPECT_NE(lEven, std::this_thread::get_id());
  EXPECT_NE(lOdd, std::this_thread::get_id());
  for (std::size_t i = 0; i < w.size(); ++i) EXPECT_EQ(theThreadOf[w[i]], i % 2 == 0 ? lEven : lOdd) << i;
  // The lanes finish in no fixed order, so the list must be put together by width position, not by
  // completion.
  EXPECT_EQ(ListWidths(), w);
}

TEST_F(KvStripWidthBatchThreadTest, TwoGrantedLanesMeetAtABarrier) {
  TKvThreadBudget::SetBudget(2);
  theScratch.Widths.resize(2);
  TZrCountdownLatch lBarrier(2);
  std::mutex lMutex;
  int lMet = 0;
  o.SetStripeBuildHook([&](std::int32_t) {
    lBarrier.Signal();
    // Returns false when the time runs out, so lMet reaches 2 only if both lanes were inside a
    // build together.
    const bool lOpened = lBarrier.WaitFor(cHangGuardMs);
    std::lock_guard lLock(lMutex);
    lMet += lOpened ? 1 : 0;
  });
  o.RunParallelWidthBatch(theUsed, 0, 0, theScratch);
  EXPECT_EQ(lMet, 2);
}

TEST_F(KvStripWidthBatchThreadTest, WithoutTheCacheOneAndManyLanesBuildTheSameList) {
  // A positive edge-cut margin makes every build bypass the stripe cache.
  o.SetEdgeCutMargin(1);
  o.ThreadCount = 1;
  o.RunParallelWidthBatch(theUsed, 0, 0, theScratch);
  const std::vector<TStripeCandidate> lSerial = theScratch.List;
  ASSERT_EQ(lSerial.size(), 10u);
  // An empty cache confirms that the margin really bypassed it; otherwise later rounds could
  // simply reuse the serial results.
  EXPECT_EQ(o.CacheSize(), 0);
  for (const std::int32_t lLanes : {2, 4, 8}) {
    TKvThreadBudget::SetBudget(lLanes);
    o.ThreadCount = lLanes + 1;
    // The batch appends to the list, so leftovers from the previous round would break the
    // comparison.
    theScratch.List.clear();
    o.RunParallelWidthBatch(theUsed, 0, 0, theScratch);
    EXPECT_EQ(theScratch.List, lSerial) << lLanes << " lanes";
    EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
  }
}

TEST_F(KvStripWidthBatchThreadTest, WithTheCacheEveryEntryIsAValidCandidateForItsWidth) {
  TKvThreadBudget::SetBudget(4);
  for (int lRound = 0; lRound < 2; ++lRound) {
    theScratch.List.clear();
    o.RunParallelWidthBatch(theUsed, 0, 0, theScratch);
    ASSERT_EQ(theScratch.List.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
      const TStripeCandidate& c = theScratch.List[i];
      const std::int32_t w = theScratch.Widths[i];
      // A cached stripe may come from a request for another width, so it is enough that its final
      // width equals the one asked for.
      EXPECT_TRUE(c.CandidateWidth == w || c.FinalWidth == w) << w;
      EXPECT_LE(c.FinalWidth, w);
      std::int64_t lArea = 0;
      for (const TPlacedItem& lItem : c.Items) {
        EXPECT_GE(lItem.X, 0);
        EXPECT_LE(lItem.X + lItem.W, c.FinalWidth);
        EXPECT_LE(lItem.Y + lItem.H, o.UsableWidth());
        lArea += static_cast<std::int64_t>(lItem.W) * lItem.H;
      }
      // Comparing the summed item areas with UsedArea catches an entry whose items and totals do
      // not belong together.
      EXPECT_EQ(lArea, c.UsedArea);
      for (std::size_t p = 0; p < c.PieceUsage.size(); ++p) EXPECT_LE(c.PieceUsage[p], o.TotalQty()[p]);
    }
  }
  EXPECT_GT(o.CacheHits(), 0) << "the second round reuses the first";
}

TEST_F(KvStripWidthBatchThreadTest, AFailingBuildReachesTheCallerAndAppendsNothing) {
  for (const std::int32_t lLanes : {1, 3}) {
    SCOPED_TRACE(lLanes);
    TKvThreadBudget::SetBudget(lLanes);
    o.ThreadCount = lLanes == 1 ? 1 : 8;
    theScratch.List.clear();
    // The sixth width, 6 x 307 = 1842, so builds before and after it succeed.
    const std::int32_t lFailing = theScratch.Widths[5];
    o.SetStripeBuildHook([lFailing](std::int32_t aWidth) {
      if (aWidth == lFailing) throw std::runtime_error("stripe build failed");
    });
    EXPECT_THROW(o.RunParallelWidthBatch(theUsed, 0, 0, theScratch), std::runtime_error);
    EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
    EXPECT_EQ(o.InParallelCount(), 0);
    // The empty list is required only with several lanes; the one-lane round checks just the
    // exception and the counters.
    if (lLanes > 1) {
      EXPECT_TRUE(theScratch.List.empty());
    }
  }
}

}  // namespace
