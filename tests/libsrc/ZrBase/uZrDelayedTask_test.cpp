#include "uZrDelayedTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Time stands still unless the test moves it; Pass moves it, lets the timer thread handle what is due, and
// pumps this thread's loop, so every step is deterministic.
class TZrDelayedTaskTest : public ::testing::Test {
 protected:
  void TearDown() override { TZrRunLoop::Current().ProcessMessages(); }

  std::size_t Pass(std::chrono::milliseconds aTime) {
    theClock->Advance(aTime);
    theTimers->Sync();
    return TZrRunLoop::Current().ProcessMessages();
  }
  TZrDelayedTask::TEvent Counter() {
    return [this](TZrDelayedTask* aSender) {
      ++theFired;
      theSender = aSender;
    };
  }

  std::shared_ptr<TZrManualClock> theClock = std::make_shared<TZrManualClock>();
  std::shared_ptr<TZrTimerThread> theTimers = std::make_shared<TZrTimerThread>(theClock);
  int theFired = 0;
  TZrDelayedTask* theSender = nullptr;
};

TEST_F(TZrDelayedTaskTest, FiresOnceAfterItsPeriod) {
  TZrDelayedTask lTask(Counter(), theTimers);
  EXPECT_FALSE(lTask.Pending());
  lTask.Delay(100);
  EXPECT_TRUE(lTask.Pending());
  EXPECT_NE(lTask.TimerId(), 0u);
  Pass(99ms);
  EXPECT_EQ(theFired, 0);
  Pass(1ms);
  EXPECT_EQ(theFired, 1);
  EXPECT_EQ(theSender, &lTask);
  EXPECT_FALSE(lTask.Pending());
  EXPECT_EQ(lTask.TimerId(), 0u);
  Pass(1000ms);
  EXPECT_EQ(theFired, 1);

  // Abort after the callback does nothing; the task can be delayed again.
  lTask.Abort();
  lTask.Delay(0);
  Pass(0ms);
  EXPECT_EQ(theFired, 2);
}

TEST_F(TZrDelayedTaskTest, ASecondDelayReplacesTheFirst) {
  TZrDelayedTask lTask(Counter(), theTimers);
  lTask.Delay(100);
  const std::uint64_t lFirstId = lTask.TimerId();
  Pass(50ms);
  lTask.Delay(100);
  EXPECT_NE(lTask.TimerId(), lFirstId);
  EXPECT_NE(lTask.TimerId(), 0u);
  Pass(60ms);  // the first period is over
  EXPECT_EQ(theFired, 0);
  Pass(40ms);
  EXPECT_EQ(theFired, 1);
  Pass(500ms);
  EXPECT_EQ(theFired, 1);
}

TEST_F(TZrDelayedTaskTest, AbortStopsAPendingDelay) {
  TZrDelayedTask lTask(Counter(), theTimers);
  lTask.Abort();  // nothing pending: nothing happens
  lTask.Delay(10);
  lTask.Abort();
  lTask.Abort();
  EXPECT_FALSE(lTask.Pending());
  Pass(100ms);
  EXPECT_EQ(theFired, 0);
}

TEST_F(TZrDelayedTaskTest, AnExpiryAlreadyPostedDoesNotFireAfterAbortOrDelay) {
  TZrDelayedTask lTask(Counter(), theTimers);
  lTask.Delay(10);
  theClock->Advance(10ms);
  theTimers->Sync();
  ASSERT_EQ(TZrRunLoop::Current().PendingCount(), 1u);  // the expiry waits in this thread's loop
  lTask.Abort();
  EXPECT_EQ(TZrRunLoop::Current().ProcessMessages(), 1u);
  EXPECT_EQ(theFired, 0);

  lTask.Delay(10);
  theClock->Advance(10ms);
  theTimers->Sync();
  lTask.Delay(10);
  TZrRunLoop::Current().ProcessMessages();
  EXPECT_EQ(theFired, 0);
  EXPECT_TRUE(lTask.Pending());
  Pass(10ms);
  EXPECT_EQ(theFired, 1);
}

TEST_F(TZrDelayedTaskTest, DestroyingATaskWithAPendingDelayMeansNoCallback) {
  auto lTask = std::make_unique<TZrDelayedTask>(Counter(), theTimers);
  lTask->Delay(10);
  lTask.reset();
  Pass(100ms);
  EXPECT_EQ(theFired, 0);

  // Also when its expiry has already been posted.
  lTask = std::make_unique<TZrDelayedTask>(Counter(), theTimers);
  lTask->Delay(10);
  theClock->Advance(10ms);
  theTimers->Sync();
  lTask.reset();
  TZrRunLoop::Current().ProcessMessages();
  EXPECT_EQ(theFired, 0);
}

TEST_F(TZrDelayedTaskTest, TasksFireInTheOrderOfTheirDeadlines) {
  std::vector<std::string> lOrder;
  auto lRecord = [&](const char* aName) { return [&lOrder, aName](TZrDelayedTask*) { lOrder.push_back(aName); }; };
  TZrDelayedTask lSlow(lRecord("slow"), theTimers);
  TZrDelayedTask lFast(lRecord("fast"), theTimers);
  TZrDelayedTask lMiddle(lRecord("middle"), theTimers);
  lSlow.Delay(30);
  lFast.Delay(10);
  lMiddle.Delay(20);
  Pass(30ms);
  EXPECT_EQ(lOrder, (std::vector<std::string>{"fast", "middle", "slow"}));
}

TEST_F(TZrDelayedTaskTest, TheCallbackMayDelayItsTaskAgain) {
  TZrDelayedTask lTask(
      [&](TZrDelayedTask* aSender) {
        if (++theFired < 3) aSender->Delay(10);
      },
      theTimers);
  lTask.Delay(10);
  for (int i = 0; i < 5; ++i) Pass(10ms);
  EXPECT_EQ(theFired, 3);
  EXPECT_FALSE(lTask.Pending());
}

TEST_F(TZrDelayedTaskTest, TheCallbackRunsOnTheThreadThatCalledDelay) {
  std::promise<void> lDelayed;
  std::thread::id lCallbackThread;
  std::thread::id lOwnerThread;
  std::thread lOwner([&] {
    lOwnerThread = std::this_thread::get_id();
    TZrDelayedTask lTask([&](TZrDelayedTask*) { lCallbackThread = std::this_thread::get_id(); }, theTimers);
    lTask.Delay(50);
    lDelayed.set_value();
    // Pumps its own loop until the callback has run (the timeout only guards against a hang).
    const auto lGiveUp = std::chrono::steady_clock::now() + 10s;
    while (lTask.Pending() && std::chrono::steady_clock::now() < lGiveUp) TZrRunLoop::Current().WaitAndProcess(1s);
  });
  lDelayed.get_future().wait();
  Pass(50ms);  // this thread's loop gets nothing
  lOwner.join();
  EXPECT_EQ(lCallbackThread, lOwnerThread);
  EXPECT_NE(lCallbackThread, std::this_thread::get_id());
  EXPECT_EQ(TZrRunLoop::Current().PendingCount(), 0u);
}

TEST_F(TZrDelayedTaskTest, AnExpiryForAThreadThatHasEndedIsDropped) {
  std::unique_ptr<TZrDelayedTask> lTask;
  std::thread([&] {
    lTask = std::make_unique<TZrDelayedTask>(Counter(), theTimers);
    lTask->Delay(10);
  }).join();
  Pass(10ms);
  EXPECT_EQ(theFired, 0);
  lTask.reset();
}

TEST(TZrDelayedTaskSystemClock, FiresOnTheProcessTimerThread) {
  int lFired = 0;
  TZrDelayedTask lTask([&](TZrDelayedTask*) { ++lFired; });
  lTask.Delay(1);
  const auto lGiveUp = std::chrono::steady_clock::now() + 10s;
  while (lFired == 0 && std::chrono::steady_clock::now() < lGiveUp) TZrRunLoop::Current().WaitAndProcess(100ms);
  EXPECT_EQ(lFired, 1);
}

TEST(TZrRunLoopTest, RunsWhatWasPostedInOrder) {
  TZrRunLoop lLoop;
  std::vector<int> lRun;
  lLoop.Post([&] {
    lRun.push_back(1);
    lLoop.Post([&] { lRun.push_back(3); });  // waits for the next call
  });
  lLoop.Post([&] { lRun.push_back(2); });
  EXPECT_EQ(lLoop.ProcessMessages(), 2u);
  EXPECT_EQ(lRun, (std::vector<int>{1, 2}));
  EXPECT_EQ(lLoop.ProcessMessages(), 1u);
  EXPECT_EQ(lRun, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(lLoop.WaitAndProcess(1ms), 0u);
}

TEST(TZrRunLoopTest, AThrowingActionLeavesTheRestQueued) {
  TZrRunLoop lLoop;
  std::vector<int> lRun;
  lLoop.Post([&] { lRun.push_back(1); });
  lLoop.Post([] { throw std::runtime_error("failed"); });
  lLoop.Post([&] { lRun.push_back(3); });
  EXPECT_THROW(lLoop.ProcessMessages(), std::runtime_error);
  EXPECT_EQ(lRun, std::vector<int>{1});
  EXPECT_EQ(lLoop.PendingCount(), 1u);
  lLoop.ProcessMessages();
  EXPECT_EQ(lRun, (std::vector<int>{1, 3}));
}

TEST(TZrRunLoopTest, WaitAndProcessWakesWhenAnotherThreadPosts) {
  TZrRunLoop lLoop;
  bool lRun = false;
  std::thread lPoster([&] { lLoop.Post([&] { lRun = true; }); });
  std::size_t lCount = 0;
  const auto lGiveUp = std::chrono::steady_clock::now() + 10s;
  while (lCount == 0 && std::chrono::steady_clock::now() < lGiveUp) lCount = lLoop.WaitAndProcess(1s);
  lPoster.join();
  EXPECT_EQ(lCount, 1u);
  EXPECT_TRUE(lRun);
}

TEST(TZrTimerThreadTest, CancelAndShutDown) {
  auto lClock = std::make_shared<TZrManualClock>();
  bool lRun = false;
  {
    TZrTimerThread lTimers(lClock);
    EXPECT_FALSE(lTimers.Cancel(42));
    lTimers.Schedule(1, lClock->Now() + 10ms, [&] { lRun = true; });
    lTimers.Schedule(2, lClock->Now() + 1h, [&] { lRun = true; });
    EXPECT_TRUE(lTimers.Cancel(1));
    EXPECT_FALSE(lTimers.Cancel(1));
    lClock->Advance(20ms);
    lTimers.Sync();
    EXPECT_FALSE(lRun);
    // Timer 2 is still pending: destruction drops it and stops the thread without waiting for it.
  }
  EXPECT_FALSE(lRun);
}

}  // namespace
