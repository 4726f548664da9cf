/*
 * Exercises the thread pool's parallel loops, submitted tasks and shutdown, together with the
 * countdown latch. The tests force the interleavings they need with latches instead of sleeps, so
 * a correct pool passes on a slow machine too. Lambdas capture locals by reference, which works
 * because the loop, the handle's wait or the pool's destructor finishes the work before those
 * locals go away.
 */
#include "uZrThreadPool.h"

#include <atomic>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Waits that only guard against a hang; no test asserts on how long anything takes.
constexpr std::int64_t cHangGuardMs = 30000;

TEST(ZrThreadPoolThreadTest, LanesOfOneLoopRunAtTheSameTime) {
  TZrThreadPool lPool(4);
  // Each lane signals and then waits for the other three. Run one after another, the first three
  // would time out and lMet would end at 1.
  TZrCountdownLatch lBarrier(4);
  std::atomic<int> lMet{0};
  lPool.ParallelForLanes(4, [&](std::int32_t) {
    lBarrier.Signal();
    if (lBarrier.WaitFor(cHangGuardMs)) ++lMet;
  });
  EXPECT_EQ(lMet.load(), 4);
}

TEST(ZrThreadPoolThreadTest, LoopWaitsForEveryLaneThenRaisesTheFailure) {
  TZrThreadPool lPool(3);
  std::atomic<int> lEnded{0};
  TZrCountdownLatch lFailed(1);
  const auto lLoop = [&] {
    lPool.ParallelForLanes(3, [&](std::int32_t aLane) {
      if (aLane == 1) {
        lFailed.Signal();
        throw std::runtime_error("lane 1");
      }
      // The other lanes end only after the failure, and the loop still waits for them.
      lFailed.WaitFor(cHangGuardMs);
      ++lEnded;
    });
  };
  try {
    lLoop();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& lError) {
    EXPECT_STREQ(lError.what(), "lane 1");
  }
  EXPECT_EQ(lEnded.load(), 2);
  // The pool still works afterwards.
  std::atomic<int> lRuns{0};
  // Five lanes on a pool made with 3: the lane count may exceed the pool's size.
  lPool.ParallelForLanes(5, [&](std::int32_t) { ++lRuns; });
  EXPECT_EQ(lRuns.load(), 5);
}

TEST(ZrThreadPoolThreadTest, TaskHandleWaitsAndRaisesTheTasksException) {
  TZrThreadPool lPool(2);
  // Holds the task back until the handle has been checked, so its exception cannot come earlier.
  TZrCountdownLatch lGo(1);
  TZrTaskHandle lTask = lPool.Submit([&] {
    lGo.WaitFor(cHangGuardMs);
    throw std::logic_error("task failed");
  });
  EXPECT_TRUE(lTask.IsValid());
  lGo.Signal();
  EXPECT_TRUE(lTask.WaitFor(cHangGuardMs));
  EXPECT_TRUE(lTask.IsDone());
  EXPECT_THROW(lTask.Wait(), std::logic_error);
  EXPECT_TRUE(TZrTaskHandle().IsDone());
}

TEST(ZrThreadPoolThreadTest, CountdownLatchOpensAtZeroAndTimesOutBefore) {
  TZrCountdownLatch lLatch(2);
  EXPECT_FALSE(lLatch.WaitFor(1));
  lLatch.Signal();
  EXPECT_EQ(lLatch.Count(), 1);
  std::thread lOther([&] { lLatch.Signal(); });
  EXPECT_TRUE(lLatch.WaitFor(cHangGuardMs));
  lOther.join();
  // One signal more than the count of 2; the count has to stay at 0 and not go negative.
  lLatch.Signal();
  EXPECT_EQ(lLatch.Count(), 0);
  TZrCountdownLatch(0).Wait();
}

TEST(ZrThreadPoolThreadTest, DestroyingThePoolRunsTheQueuedTasks) {
  std::atomic<int> lRuns{0};
  {
    // The inner scope destroys the pool before the count is read; the task handles are dropped at
    // once, which must not cancel anything.
    TZrThreadPool lPool(1);
    for (int i = 0; i < 20; ++i) lPool.Submit([&] { ++lRuns; });
  }
  EXPECT_EQ(lRuns.load(), 20);
}

}  // namespace
