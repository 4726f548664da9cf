// A clock for THighResTimer that moves only when the test moves it, installed while it lives: the time limits of
// the optimisation, its jobs and tasks then fall due when the test says, whatever the machine's speed.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

#include "uHighResTimer.h"

class TManualClock {
 public:
  // Starts at the monotonic clock's reading, so that stamps taken before stay in the past.
  TManualClock() {
    theTicks = THighResTimer::GetTimeStamp();
    THighResTimer::SetTimeSource(&Ticks);
  }
  ~TManualClock() { THighResTimer::SetTimeSource(nullptr); }
  TManualClock(const TManualClock&) = delete;
  TManualClock& operator=(const TManualClock&) = delete;

  void AdvanceS(long double aSeconds) {
    theTicks += static_cast<std::int64_t>(std::llround(aSeconds / THighResTimer::SecondsPerTick()));
  }

 private:
  static std::int64_t Ticks() { return theTicks.load(); }
  static inline std::atomic<std::int64_t> theTicks{1};
};
