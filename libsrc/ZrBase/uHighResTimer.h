// A time stamp of the monotonic high-resolution clock, with differences in micro-, milli- and seconds and
// sleeps to a duration or up to a stamp. Elapsed times measured with it never jump with the wall clock.
#pragma once

#include <atomic>
#include <cstdint>

class THighResTimer {
 public:
  // With aUpdate the current time, else empty (0).
  explicit THighResTimer(bool aUpdate = false);
  THighResTimer(const THighResTimer& aOther);
  THighResTimer& operator=(const THighResTimer& aOther);

  void Assign(const THighResTimer& aOther);
  // -1 when this stamp is earlier than aOther, 1 when later, 0 when equal.
  int Compare(const THighResTimer& aOther) const;
  bool IsEmpty() const { return GetValue() == 0; }
  // Takes the current time in one atomic store: a reader on another thread never sees half a value.
  void Update();
  // Moves the stamp by aSeconds (back for a negative value).
  void AddSeconds(long double aSeconds);

  // This stamp minus aOther, rounded half to even.
  std::int64_t GetDiffFromUs(const THighResTimer& aOther) const;
  std::int64_t GetDiffFromMs(const THighResTimer& aOther) const;
  long double GetDiffFromS(const THighResTimer& aOther) const;
  // The time elapsed since this stamp.
  std::int64_t GetDiffFromNowUs() const;
  std::int64_t GetDiffFromNowMs() const;
  long double GetDiffFromNowS() const;

  // Clock ticks of the stamp.
  std::int64_t GetValue() const { return theTimeStamp.load(std::memory_order_relaxed); }
  void SetValue(std::int64_t aValue) { theTimeStamp.store(aValue, std::memory_order_relaxed); }

  // The current clock value in ticks; never 0.
  static std::int64_t GetTimeStamp();
  // Where GetTimeStamp reads the time: the monotonic clock unless a source is installed, such as a test's clock
  // that moves only when told (the time limits of the optimisation, jobs and tasks read their stamps this way).
  // The source gives ticks of the monotonic clock's resolution; nullptr puts the monotonic clock back.
  using TTimeSource = std::int64_t (*)();
  static void SetTimeSource(TTimeSource aSource);
  // Sleeps aSeconds rounded half to even to whole milliseconds; nothing for 0 or less.
  static void SleepS(long double aSeconds);
  static void SleepMs(long double aMilliseconds);
  static void SleepUs(long double aMicroseconds);
  // Sleeps until aStamp when it lies ahead; returns at once otherwise.
  static void SleepTo(const THighResTimer& aStamp);

  // Conversion factors of one tick, fixed by the clock's resolution.
  static long double MicrosecondsPerTick();
  static long double MillisecondsPerTick();
  static long double SecondsPerTick();

 private:
  std::atomic<std::int64_t> theTimeStamp;
};
