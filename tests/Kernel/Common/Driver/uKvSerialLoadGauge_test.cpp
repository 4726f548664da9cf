// The serial-load gauge: the share of the optimisation thread that one running task takes, learned per window from
// the service spans and the running tasks seen over time, and the running tasks it lets the thread serve.
#include "Driver/uKvSerialLoadGauge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr double cWindow = TKvSerialLoadGauge::cWindowS;

// One window of aLength windows' time from aStart with aRunning tasks running and aBusy seconds of service.
void Window(TKvSerialLoadGauge& aGauge, double aStart, double aLength, std::int32_t aRunning, double aBusy) {
  aGauge.Observe(aStart, aRunning);
  aGauge.AddService(aStart, aStart + aBusy);
  aGauge.Observe(aStart + aLength * cWindow, aRunning);
}

TEST(SerialLoadGauge, TheServableTasksFollowTheShareOneTaskTakes) {
  struct TCase {
    const char* theName;
    std::int32_t theRunning;
    double theBusyPerWindow;  // in windows
    std::int32_t theServable;
  } lCases[] = {
      // One task that keeps the thread a fifth of the time busy: four of them fit into nine tenths of it.
      {"one task, a fifth", 1, 0.2, 4},
      // Eight tasks that keep the thread busy all the time take an eighth each: seven fit, the eighth is too many.
      {"saturated by eight", 8, 1.0, 7},
      // A task that takes more than the thread can give still runs alone.
      {"more than the thread", 1, 1.0, 1},
      // Service that never happened: every task fits.
      {"no service", 3, 0.0, std::numeric_limits<std::int32_t>::max()},
  };
  for (const TCase& lCase : lCases) {
    TKvSerialLoadGauge lGauge;
    EXPECT_EQ(lGauge.ServableTasks(), -1) << lCase.theName;
    Window(lGauge, 10.0, 1.0, lCase.theRunning, lCase.theBusyPerWindow * cWindow);
    EXPECT_EQ(lGauge.ServableTasks(), lCase.theServable) << lCase.theName;
    EXPECT_EQ(lGauge.AllowsAnother(10.0 + cWindow, lCase.theRunning), lCase.theRunning < lCase.theServable)
        << lCase.theName;
  }
}

TEST(SerialLoadGauge, NoneRunningAlwaysAllowsOneAndAnUnmeasuredThreadOnlyOne) {
  TKvSerialLoadGauge lGauge;
  EXPECT_TRUE(lGauge.AllowsAnother(1.0, 0));
  EXPECT_FALSE(lGauge.AllowsAnother(1.0 + cWindow / 2, 1)) << "nothing measured before the window ends";
  // A window without any service (one long attempt) lets the others start.
  EXPECT_TRUE(lGauge.AllowsAnother(1.0 + cWindow, 1));
  // Then saturated by eight, window after window: no ninth once the mean has caught up, but none running always
  // allows one.
  double lAt = 1.0 + cWindow;
  for (std::int32_t i = 0; i < 5; ++i, lAt += cWindow) Window(lGauge, lAt, 1.0, 8, cWindow);
  EXPECT_EQ(lGauge.ServableTasks(), 7);
  EXPECT_FALSE(lGauge.AllowsAnother(lAt, 7));
  EXPECT_TRUE(lGauge.AllowsAnother(lAt, 0));
}

TEST(SerialLoadGauge, TheShareIsSmoothedOverWindowsAndTheRunningTasksWeightedByTime) {
  TKvSerialLoadGauge lGauge;
  // Two tasks for the first half of the window, none for the second, and a tenth of it in service: one task took
  // a tenth of the time it ran (two tasks over half the window).
  lGauge.Observe(0.0, 2);
  lGauge.AddService(0.0, cWindow / 10);
  lGauge.Observe(cWindow / 2, 2);
  lGauge.Observe(cWindow, 0);
  EXPECT_NEAR(lGauge.TaskShare(), 0.1, 1e-9);
  // The next window says 0.3: the gauge holds their mean.
  Window(lGauge, cWindow, 1.0, 1, 0.3 * cWindow);
  EXPECT_NEAR(lGauge.TaskShare(), 0.2, 1e-9);
  EXPECT_EQ(lGauge.ServableTasks(), 4);
  lGauge.Reset();
  EXPECT_EQ(lGauge.ServableTasks(), -1);
}

}  // namespace
