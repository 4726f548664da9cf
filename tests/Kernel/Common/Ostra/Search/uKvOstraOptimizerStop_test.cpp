// The optimiser's stop tests (cancellation, lane deadline, hard limit, the deadline for a first best and the gate of
// a first reported result) and its progress steps shared between a root and its worker clones.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "Ostra/Search/uKvOstraOptimizer.h"

namespace {

constexpr std::int64_t kDue = 1000;           // long passed: the run clock started an hour ago
constexpr std::int64_t kFar = 1000000000000;  // never reached in a test
constexpr double kNoScore = -std::numeric_limits<double>::infinity();

// About 3,600,000 ms have then elapsed, so a deadline of 1000 ms has passed however fast the
// machine is, and no test has to sleep.
void StartAnHourAgo(TKvOstraOptimizer& aOptimizer) {
  aOptimizer.StartRunClock(TKvOstraOptimizer::TClock::now() - std::chrono::hours(1));
}

// Lane, Hard and NoBest are milliseconds on the run clock, and zero or a negative value sets no
// deadline. Stopped is what IsSearchStopped must return and Due what IsSearchStopDue must return
// for the same state.
struct TStopCase {
  const char* Name;
  bool Cancelled;
  std::int64_t Lane;
  std::int64_t Hard;
  std::int64_t NoBest;
  bool HasBest;
  bool Reported;  // a result has been reported
  bool Stopped;   // the full test
  bool Due;       // the test before each child
};

// The lane deadline stops both tests whether or not a result was reported. Cancellation, the hard
// limit and the deadline for a first best stop the full test at once but the gated one only after
// a report: a hard limit of kDue without a report gives Stopped true and Due false.
const TStopCase kStopCases[] = {
    {"nothing set", false, 0, 0, 0, false, false, false, false},
    {"negative deadlines are none", false, -5, -5, -5, false, true, false, false},
    {"deadlines not reached", false, kFar, kFar, kFar, false, true, false, false},
    {"cancelled before a report", true, 0, 0, 0, false, false, true, false},
    {"cancelled after a report", true, 0, 0, 0, false, true, true, true},
    {"lane deadline before a report", false, kDue, 0, 0, false, false, true, true},
    {"lane deadline after a report", false, kDue, 0, 0, true, true, true, true},
    {"hard limit before a report", false, 0, kDue, 0, false, false, true, false},
    {"hard limit after a report", false, 0, kDue, 0, true, true, true, true},
    {"no best by its deadline", false, 0, 0, kDue, false, false, true, false},
    {"no best by its deadline, reported", false, 0, 0, kDue, false, true, true, true},
    {"a best disarms its deadline", false, 0, 0, kDue, true, true, false, false},
};

// HasBest and Reported are set independently, because a best score disarms the NoBest deadline
// while the gate alone does not: with NoBest at kDue, a report without a best still stops both
// tests.
void Arrange(TKvOstraOptimizer& aOptimizer, const TStopCase& aCase) {
  StartAnHourAgo(aOptimizer);
  if (aCase.Cancelled) aOptimizer.Cancel();
  aOptimizer.SetSearchLaneDeadlineMs(aCase.Lane);
  aOptimizer.SetHardLimitMs(aCase.Hard);
  aOptimizer.SetNoBestDeadlineMs(aCase.NoBest);
  if (aCase.HasBest) aOptimizer.SetBestScore(10.0);
  if (aCase.Reported) aOptimizer.SetOnFoundBetterGate(10.0);
}

TEST(OstraStopTest, TheFullAndTheGatedTestByCase) {
  for (const TStopCase& c : kStopCases) {
    SCOPED_TRACE(c.Name);
    TKvOstraOptimizer lFull;
    Arrange(lFull, c);
    // This call has to come before the cancel check below, since it is the stop test itself that
    // turns a passed hard limit into a cancel.
    EXPECT_EQ(lFull.IsSearchStopped(), c.Stopped);
    // The hard limit cancels the optimiser, so that the next test stops at once.
    EXPECT_EQ(lFull.IsCancelled(), c.Cancelled || c.Hard == kDue);
    // The full test can change the optimiser it runs on, so the gated test gets a freshly arranged
    // one.
    TKvOstraOptimizer lGated;
    Arrange(lGated, c);
    EXPECT_EQ(lGated.IsSearchStopDue(), c.Due);
  }
}

// Once the stop test has run with a best present, the deadline reads 0 instead of kDue. Taking the
// best away afterwards must therefore not bring the stop back.
TEST(OstraStopTest, ABestDisarmsTheFirstBestDeadlineForGood) {
  TKvOstraOptimizer lOptimizer;
  StartAnHourAgo(lOptimizer);
  lOptimizer.SetNoBestDeadlineMs(kDue);
  lOptimizer.SetBestScore(5.0);
  EXPECT_FALSE(lOptimizer.IsSearchStopped());
  EXPECT_EQ(lOptimizer.GetNoBestDeadlineMs(), 0);
  EXPECT_TRUE(lOptimizer.GetAnyBestCommitted());
  // Without a best again (a new lane), the expired deadline stays dropped.
  lOptimizer.SetBestScore(kNoScore);
  EXPECT_FALSE(lOptimizer.IsSearchStopped());
}

// The limit is set on one worker after both clones exist, so the sibling has none of its own. It
// can stop only because the worker's limit cancels the root, whose flag the sibling sees.
TEST(OstraStopTest, TheHardLimitOfAWorkerCancelsTheRootAndItsOtherWorkers) {
  TKvOstraOptimizer lRoot;
  StartAnHourAgo(lRoot);
  const std::unique_ptr<TKvOstraOptimizer> lWorker = lRoot.CloneForParallelWorker();
  const std::unique_ptr<TKvOstraOptimizer> lSibling = lRoot.CloneForParallelWorker();
  EXPECT_FALSE(lSibling->IsSearchStopped());
  lWorker->SetHardLimitMs(kDue);
  EXPECT_TRUE(lWorker->IsSearchStopped());
  EXPECT_TRUE(lRoot.IsCancelled());
  EXPECT_TRUE(lSibling->IsSearchStopped());
}

TEST(OstraStopTest, AWorkerOfACancelledRootGoesOnUntilItsLaneDeadlineWhileNothingIsReported) {
  TKvOstraOptimizer lRoot;
  StartAnHourAgo(lRoot);
  const std::unique_ptr<TKvOstraOptimizer> lWorker = lRoot.CloneForParallelWorker();
  lRoot.Cancel();
  lWorker->SetSearchLaneDeadlineMs(kFar);
  EXPECT_TRUE(lWorker->IsSearchStopped());
  EXPECT_FALSE(lWorker->IsSearchStopDue());
  lWorker->SetSearchLaneDeadlineMs(kDue);
  EXPECT_TRUE(lWorker->IsSearchStopDue());
  // With the lane deadline far away again, the stop expected below can come only from the root's
  // cancel together with the worker's gate.
  lWorker->SetSearchLaneDeadlineMs(kFar);
  lWorker->SetOnFoundBetterGate(1.0);
  EXPECT_TRUE(lWorker->IsSearchStopDue());
}

// ---- Progress ----

struct TProgressCase {
  const char* Name;
  std::int32_t Steps;  // 0: never set
  std::int32_t Advances;
  bool Complete;
  std::int32_t WantCurrent;
  std::int32_t WantSteps;
};

// In each row the total is at least 1 and the current step does not exceed it. Five advances on a
// total of 3 give 5 of 5, and completing after 2 of 7 jumps to 7 of 7.
const TProgressCase kProgressCases[] = {
    {"nothing set", 0, 0, false, 0, 1},
    {"a negative total is one", -4, 0, false, 0, 1},
    {"within the total", 5, 3, false, 3, 5},
    {"advancing past the total raises it", 3, 5, false, 5, 5},
    {"advancing without a total", 0, 2, false, 2, 2},
    {"complete", 7, 2, true, 7, 7},
    {"complete without a total", 0, 0, true, 1, 1},
};

TEST(OstraProgressTest, SnapshotsByCase) {
  for (const TProgressCase& c : kProgressCases) {
    SCOPED_TRACE(c.Name);
    TKvOstraOptimizer lOptimizer;
    std::int32_t lEvents = 0;
    lOptimizer.OnProgress = [&] { ++lEvents; };
    if (c.Steps != 0) lOptimizer.SetProgressSteps(c.Steps);
    for (std::int32_t i = 0; i < c.Advances; ++i) lOptimizer.AdvanceProgressStep();
    if (c.Complete) lOptimizer.CompleteProgressSteps();
    // Neither -1 is a valid result, so a snapshot that leaves an output unwritten fails the
    // checks.
    std::int32_t lCurrent = -1;
    std::int32_t lSteps = -1;
    lOptimizer.GetProgressSnapshot(lCurrent, lSteps);
    EXPECT_EQ(lCurrent, c.WantCurrent);
    EXPECT_EQ(lSteps, c.WantSteps);
    EXPECT_EQ(lOptimizer.GetCurrentStep(), c.WantCurrent);
    EXPECT_EQ(lOptimizer.GetSteps(), c.WantSteps);
    // Each advance and the completion raise one event, while setting the total raises none: 2
    // advances and a completion give 3.
    EXPECT_EQ(lEvents, c.Advances + (c.Complete ? 1 : 0));
  }
}

// The counters live in the root, so both sides read the same values, but a step made by a worker
// calls neither handler.
TEST(OstraProgressTest, WorkersMoveTheRootsProgressAndOnlyTheRootReportsIt) {
  TKvOstraOptimizer lRoot;
  std::int32_t lRootEvents = 0;
  lRoot.OnProgress = [&] { ++lRootEvents; };
  lRoot.SetProgressSteps(4);
  const std::unique_ptr<TKvOstraOptimizer> lWorker = lRoot.CloneForParallelWorker();
  std::int32_t lWorkerEvents = 0;
  lWorker->OnProgress = [&] { ++lWorkerEvents; };
  lWorker->AdvanceProgressStep();
  lWorker->AdvanceProgressStep();
  EXPECT_EQ(lRoot.GetCurrentStep(), 2);
  EXPECT_EQ(lWorker->GetCurrentStep(), 2);
  EXPECT_EQ(lWorker->GetSteps(), 4);
  lWorker->CompleteProgressSteps();
  EXPECT_EQ(lRoot.GetCurrentStep(), 4);
  EXPECT_EQ(lWorkerEvents, 0);
  EXPECT_EQ(lRootEvents, 0);
  // This is the fifth step on a total of 4, so it raises the total to 5, and being the root's own
  // it calls the handler.
  lRoot.AdvanceProgressStep();
  EXPECT_EQ(lRootEvents, 1);
  EXPECT_EQ(lRoot.GetSteps(), 5);
}

// No total is set, so each step past the first must raise the total along with the count. A lost
// update to either would leave it below 4 x 2000 = 8000.
TEST(OstraProgressTest, StepsFromManyWorkersAtOnceAreNotLost) {
  TKvOstraOptimizer lRoot;
  constexpr std::int32_t kWorkers = 4;
  constexpr std::int32_t kAdvances = 2000;
  std::vector<std::unique_ptr<TKvOstraOptimizer>> lWorkers;
  for (std::int32_t i = 0; i < kWorkers; ++i) lWorkers.push_back(lRoot.CloneForParallelWorker());
  std::vector<std::thread> lThreads;
  for (auto& w : lWorkers)
    lThreads.emplace_back([&, lOwn = w.get()] {
      for (std::int32_t i = 0; i < kAdvances; ++i) lOwn->AdvanceProgressStep();
    });
  // Joining comes before the reads so that the counts are final, and before the workers and
  // threads are destroyed, as destroying a joinable std::thread terminates the program.
  for (auto& t : lThreads) t.join();
  EXPECT_EQ(lRoot.GetCurrentStep(), kWorkers * kAdvances);
  EXPECT_EQ(lRoot.GetSteps(), kWorkers * kAdvances);
}

}  // namespace
