#include "uHighResTimer.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/ManualClock.h"

namespace {

THighResTimer StampAt(std::int64_t aTicks) {
  THighResTimer lStamp;
  lStamp.SetValue(aTicks);
  return lStamp;
}

std::int64_t TicksPerSecond() { return std::llround(1.0L / THighResTimer::SecondsPerTick()); }

TEST(HighResTimerTest, EmptyOrCurrentOnCreationAndCopiedByValue) {
  const THighResTimer lEmpty(false);
  EXPECT_TRUE(lEmpty.IsEmpty());
  const THighResTimer lNow(true);
  EXPECT_FALSE(lNow.IsEmpty());
  const THighResTimer lCopy(lNow);
  EXPECT_EQ(lCopy.Compare(lNow), 0);
  THighResTimer lLater(false);
  lLater.Update();
  EXPECT_GE(lLater.Compare(lNow), 0);
  lLater.Assign(lEmpty);
  EXPECT_TRUE(lLater.IsEmpty());
  EXPECT_NE(THighResTimer::GetTimeStamp(), 0);
}

TEST(HighResTimerTest, ComparesAsSigned64BitValues) {
  // Equal low halves: the high half decides; a negative stamp is earlier than any positive one.
  const std::int64_t lLow = 0x00000000FFFFFFFFLL;
  struct TCase {
    std::int64_t theThis;
    std::int64_t theOther;
    int theResult;
  };
  for (const TCase& lCase : std::vector<TCase>{{(std::int64_t{1} << 32) | lLow, (std::int64_t{2} << 32) | lLow, -1},
                                               {(std::int64_t{2} << 32) | lLow, (std::int64_t{1} << 32) | lLow, 1},
                                               {-(std::int64_t{1} << 32), std::int64_t{1} << 32, -1},
                                               {std::numeric_limits<std::int64_t>::min(), 1, -1},
                                               {lLow, lLow, 0}})
    EXPECT_EQ(StampAt(lCase.theThis).Compare(StampAt(lCase.theOther)), lCase.theResult)
        << lCase.theThis << " vs " << lCase.theOther;
}

TEST(HighResTimerTest, DifferencesConvertTicksAndRoundHalfToEven) {
  const std::int64_t lPerSecond = TicksPerSecond();
  ASSERT_GE(lPerSecond, 1000000);  // a microsecond is at least one tick
  const std::int64_t lPerMs = lPerSecond / 1000;
  const std::int64_t lPerUs = lPerSecond / 1000000;
  const THighResTimer lBase = StampAt(1000);

  EXPECT_EQ(StampAt(1000 + 3 * lPerSecond).GetDiffFromMs(lBase), 3000);
  EXPECT_EQ(StampAt(1000 + 3 * lPerSecond).GetDiffFromUs(lBase), 3000000);
  EXPECT_DOUBLE_EQ(static_cast<double>(StampAt(1000 + 3 * lPerSecond).GetDiffFromS(lBase)), 3.0);
  EXPECT_EQ(lBase.GetDiffFromMs(StampAt(1000 + 3 * lPerSecond)), -3000);
  if (lPerMs % 2 == 0) {
    EXPECT_EQ(StampAt(1000 + lPerMs / 2).GetDiffFromMs(lBase), 0);      // 0.5 ms
    EXPECT_EQ(StampAt(1000 + 3 * lPerMs / 2).GetDiffFromMs(lBase), 2);  // 1.5 ms
    EXPECT_EQ(StampAt(1000 + 5 * lPerMs / 2).GetDiffFromMs(lBase), 2);  // 2.5 ms
  }
  EXPECT_EQ(StampAt(1000 + 7 * lPerUs).GetDiffFromUs(lBase), 7);

  // Three hours in microseconds and sixty days in milliseconds are beyond 32 bits.
  const std::int64_t lThreeHours = 3 * 3600 * lPerSecond;
  EXPECT_EQ(StampAt(lThreeHours).GetDiffFromUs(StampAt(0)), std::int64_t{3} * 3600 * 1000000);
  const std::int64_t lSixtyDays = std::int64_t{60} * 86400 * lPerSecond;
  EXPECT_EQ(StampAt(lSixtyDays).GetDiffFromMs(StampAt(0)), std::int64_t{60} * 86400 * 1000);
}

TEST(HighResTimerTest, AddSecondsMovesTheStampBothWays) {
  const std::int64_t lPerSecond = TicksPerSecond();
  THighResTimer lStamp = StampAt(10 * lPerSecond);
  lStamp.AddSeconds(2.5L);
  EXPECT_EQ(lStamp.GetValue(), 10 * lPerSecond + 5 * lPerSecond / 2);
  lStamp.AddSeconds(-12.5L);
  EXPECT_EQ(lStamp.GetValue(), 0);
  lStamp.AddSeconds(1.0e30L);  // held at the largest stamp, not wrapped
  EXPECT_EQ(lStamp.GetValue(), std::numeric_limits<std::int64_t>::max());
}

TEST(HighResTimerTest, ElapsedTimeSinceAStampGrows) {
  THighResTimer lStart(true);
  THighResTimer::SleepMs(20);
  EXPECT_GE(lStart.GetDiffFromNowMs(), 20);
  EXPECT_GE(lStart.GetDiffFromNowUs(), 20000);
  EXPECT_GE(lStart.GetDiffFromNowS(), 0.02L);
}

TEST(HighResTimerTest, SleepsAtLeastTheRoundedTimeAndNeverForNegativeTimes) {
  THighResTimer lStart(true);
  THighResTimer::SleepS(0.03L);
  EXPECT_GE(lStart.GetDiffFromNowMs(), 30);

  // A stamp ahead is waited for (to the nearest millisecond).
  THighResTimer lTarget(true);
  lTarget.AddSeconds(0.04L);
  THighResTimer::SleepTo(lTarget);
  EXPECT_GE(THighResTimer(true).GetDiffFromUs(lTarget), -500);

  // Negative times and stamps in the past return at once rather than sleeping for a wrapped duration.
  const auto lBefore = std::chrono::steady_clock::now();
  THighResTimer::SleepS(-1.0L);
  THighResTimer::SleepMs(-250);
  THighResTimer::SleepUs(400);  // 0.4 ms rounds to no sleep
  THighResTimer lPast(true);
  lPast.AddSeconds(-5.0L);
  THighResTimer::SleepTo(lPast);
  THighResTimer::SleepTo(THighResTimer(false));
  EXPECT_LT(std::chrono::steady_clock::now() - lBefore, std::chrono::seconds(1));
}

// An installed source stands for the clock in every stamp and difference until it is removed.
TEST(HighResTimerTest, AnInstalledSourceStandsForTheClockUntilRemoved) {
  {
    TManualClock lClock;
    const THighResTimer lStart(true);
    THighResTimer::SleepMs(2);
    EXPECT_EQ(lStart.GetDiffFromNowUs(), 0) << "the real clock was read";
    lClock.AdvanceS(2.5L);
    EXPECT_EQ(lStart.GetDiffFromNowMs(), 2500);
    EXPECT_EQ(THighResTimer(true).GetDiffFromUs(lStart), 2500000);
  }
  const THighResTimer lStart(true);
  THighResTimer::SleepMs(2);
  EXPECT_GE(lStart.GetDiffFromNowUs(), 1500) << "the real clock is not back";
}

TEST(HighResTimerThreadTest, UpdateIsSeenWhole) {
  // A reader on another thread sees either the old or a new value, never a torn one (checked under TSan).
  THighResTimer lShared(true);
  const std::int64_t lFirst = lShared.GetValue();
  std::atomic<bool> lStop{false};
  std::thread lWriter([&] {
    while (!lStop.load()) lShared.Update();
  });
  for (int lRead = 0; lRead < 10000; ++lRead) EXPECT_GE(lShared.GetValue(), lFirst);
  lStop = true;
  lWriter.join();
}

}  // namespace
