/*
 * Checks that KvRunHelpers runs a body once per index on threads of their own, lets the calling
 * thread do a share or periodic slices meanwhile, and returns only when the helpers have ended. A
 * failure on either side requests a stop through the token, and the first one is raised to the
 * caller after the others have finished. TAliveCount shows helpers that outlive the call, and
 * WaitForStop keeps a helper busy until the stop arrives.
 */
#include "Base/uKvHelperThreads.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Counts the helpers whose body is still running; a helper that outlives the call leaves it above zero.
struct TAliveCount {
  std::atomic<std::int32_t> Alive{0};
  struct TScope {
    TAliveCount& Count;
    explicit TScope(TAliveCount& aCount) : Count(aCount) { ++Count.Alive; }
    ~TScope() {
      // The pause keeps the count raised a little after the body has ended, so a call that returns
      // without waiting for its helpers is likely to be caught.
      std::this_thread::sleep_for(5ms);
      --Count.Alive;
    }
  };
};

// Waits for the stop, at most ten seconds, so that a stop never requested fails the test instead of hanging it.
bool WaitForStop(const std::stop_token& aStop) {
  const auto lGiveUp = std::chrono::steady_clock::now() + 10s;
  while (!aStop.stop_requested()) {
    if (std::chrono::steady_clock::now() > lGiveUp) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

std::string RaisedText(const std::function<void()>& aCall) {
  try {
    aCall();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(HelperThreadsTest, EveryIndexRunsOnceOnAThreadOfItsOwnAndHasEndedOnReturn) {
  for (const std::int32_t lCount : {0, 1, 5}) {
    TAliveCount lAlive;
    std::mutex lLock;
    // A multiset keeps repeated indices, so an index run twice would make the comparison fail.
    std::multiset<std::int32_t> lIndices;
    std::set<std::thread::id> lThreads;
    bool lCallerRan = false;
    TKvHelperOptions lOptions;
    lOptions.OnCaller = [&](std::stop_token) { lCallerRan = true; };
    KvRunHelpers(
        lCount,
        [&](std::int32_t aIndex, std::stop_token aStop) {
          const TAliveCount::TScope lScope(lAlive);
          EXPECT_FALSE(aStop.stop_requested());
          std::lock_guard lGuard(lLock);
          lIndices.insert(aIndex);
          lThreads.insert(std::this_thread::get_id());
        },
        lOptions);
    EXPECT_EQ(lAlive.Alive.load(), 0) << lCount << " helpers";
    // The caller's share has to run even with a count of zero, when no helper is started at all.
    EXPECT_TRUE(lCallerRan);
    std::multiset<std::int32_t> lExpected;
    for (std::int32_t i = 0; i < lCount; ++i) lExpected.insert(i);
    EXPECT_EQ(lIndices, lExpected);
    EXPECT_EQ(lThreads.size(), static_cast<std::size_t>(lCount));
    EXPECT_EQ(lThreads.count(std::this_thread::get_id()), 0U);
  }
}

// Helper 2 fails at once; every other helper waits for the stop and then fails too, later.
TEST(HelperThreadsTest, FirstFailureWinsStopsTheOthersAndIsRaisedAfterAllEnded) {
  TAliveCount lAlive;
  std::atomic<std::int32_t> lStopped{0};
  std::atomic<std::int32_t> lFirstFailureCalls{0};
  TKvHelperOptions lOptions;
  lOptions.OnFirstFailure = [&] { ++lFirstFailureCalls; };
  const std::string lText = RaisedText([&] {
    KvRunHelpers(
        6,
        [&](std::int32_t aIndex, std::stop_token aStop) {
          const TAliveCount::TScope lScope(lAlive);
          if (aIndex == 2) throw std::runtime_error("helper 2 failed");
          if (WaitForStop(aStop)) ++lStopped;
          throw std::runtime_error("stopped helper");
        },
        lOptions);
  });
  EXPECT_EQ(lText, "helper 2 failed");
  // The five helpers other than number 2 must each see the stop. Their own exceptions come later
  // and are dropped, so neither the raised text nor the single OnFirstFailure call changes.
  EXPECT_EQ(lStopped.load(), 5);
  EXPECT_EQ(lFirstFailureCalls.load(), 1);
  EXPECT_EQ(lAlive.Alive.load(), 0);
}

// The calling thread's own share failing, or its waiting slice, stops the helpers like a helper's failure.
TEST(HelperThreadsTest, CallersFailureStopsTheHelpersAndIsRaisedAfterAllEnded) {
  struct TCase {
    const char* theName;
    bool theCallerFails;
  };
  for (const TCase& c : {TCase{"caller share", true}, TCase{"waiting slice", false}}) {
    TAliveCount lAlive;
    std::atomic<std::int32_t> lStopped{0};
    std::atomic<std::int32_t> lSlices{0};
    TKvHelperOptions lOptions;
    if (c.theCallerFails) {
      lOptions.OnCaller = [](std::stop_token) { throw std::runtime_error("caller failed"); };
    } else {
      lOptions.SliceMs = 1;
      lOptions.OnSlice = [&] {
        // Two slices pass normally and the third throws, so the failure comes from the waiting
        // caller and not from its share of the work.
        if (++lSlices == 3) throw std::runtime_error("caller failed");
      };
    }
    const std::string lText = RaisedText([&] {
      KvRunHelpers(
          3,
          [&](std::int32_t, std::stop_token aStop) {
            const TAliveCount::TScope lScope(lAlive);
            if (WaitForStop(aStop)) ++lStopped;
          },
          lOptions);
    });
    EXPECT_EQ(lText, "caller failed") << c.theName;
    // These helpers never fail by themselves and count only a stop that really arrived, so 3 means
    // that the caller's failure reached each of them.
    EXPECT_EQ(lStopped.load(), 3) << c.theName;
    EXPECT_EQ(lAlive.Alive.load(), 0) << c.theName;
  }
}

TEST(HelperThreadsTest, SlicesRunOnTheCallerWhileHelpersRun) {
  std::atomic<bool> lRelease{false};
  std::atomic<std::int32_t> lSlicesWhileRunning{0};
  // Starts at the full number instead of being counted up by the helpers, so a slice that runs
  // before a helper thread has begun still counts as one during the work.
  std::atomic<std::int32_t> lRunning{2};
  const std::thread::id lCaller = std::this_thread::get_id();
  TKvHelperOptions lOptions;
  lOptions.SliceMs = 1;
  lOptions.OnSlice = [&] {
    EXPECT_EQ(std::this_thread::get_id(), lCaller);
    if (lRunning.load() > 0) ++lSlicesWhileRunning;
    // The helpers loop until this flag is set, so they can end only after three slices have run
    // beside them.
    if (lSlicesWhileRunning.load() >= 3) lRelease = true;
  };
  KvRunHelpers(
      2,
      [&](std::int32_t, std::stop_token) {
        while (!lRelease.load()) std::this_thread::sleep_for(1ms);
        --lRunning;
      },
      lOptions);
  EXPECT_GE(lSlicesWhileRunning.load(), 3);
  EXPECT_EQ(lRunning.load(), 0);
}

}  // namespace
