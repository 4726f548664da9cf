/*
 * Keeps a stamp as clock ticks in one atomic integer and turns tick differences into time units
 * only when asked. The current time comes through GetTimeStamp, which reads the steady clock or an
 * installed source; Update, the elapsed-time methods and SleepTo all go through it. Conversions
 * run in long double and come back to integers through RoundToInt64, which clamps instead of
 * overflowing. The value 0 is reserved for an empty stamp.
 */
#include "uHighResTimer.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

std::atomic<THighResTimer::TTimeSource> theTimeSource{nullptr};

// Picoseconds per tick, rounded half to even, then the factors in extended precision.
constexpr long double TicksPerSecond =
    static_cast<long double>(TClock::period::den) / static_cast<long double>(TClock::period::num);

long double PicosecondsPerTick() {
  // Computed once, on first use. A nanosecond clock has 1.0e9 ticks per second, which gives 1000
  // picoseconds per tick.
  static const long double lPicoseconds = std::nearbyint(1.0e12L / TicksPerSecond);
  return lPicoseconds;
}

// aValue rounded half to even and held within the 64-bit range.
std::int64_t RoundToInt64(long double aValue) {
  const long double lRounded = std::nearbyint(aValue);
  constexpr long double lMax = static_cast<long double>(std::numeric_limits<std::int64_t>::max());
  constexpr long double lMin = static_cast<long double>(std::numeric_limits<std::int64_t>::min());
  // The limits are tested before the cast, because casting a value outside the range is undefined.
  // The negated test also catches NaN, which comes back as the maximum.
  if (!(lRounded < lMax)) return std::numeric_limits<std::int64_t>::max();
  if (!(lRounded > lMin)) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(lRounded);
}

// The difference of two stamps; the ticks of any two readings of the clock fit.
long double TickDiff(std::int64_t aLater, std::int64_t aEarlier) {
  // Both values are widened before the subtraction, so stamps far apart cannot overflow an
  // integer.
  return static_cast<long double>(aLater) - static_cast<long double>(aEarlier);
}

}  // namespace

long double THighResTimer::MicrosecondsPerTick() { return PicosecondsPerTick() / 1.0e6L; }

long double THighResTimer::MillisecondsPerTick() { return PicosecondsPerTick() / 1.0e9L; }

long double THighResTimer::SecondsPerTick() { return PicosecondsPerTick() / 1.0e12L; }

THighResTimer::THighResTimer(bool aUpdate) : theTimeStamp(aUpdate ? GetTimeStamp() : 0) {}

// An atomic cannot be copied, so copying goes through a load of the other stamp's value.
THighResTimer::THighResTimer(const THighResTimer& aOther) : theTimeStamp(aOther.GetValue()) {}

THighResTimer& THighResTimer::operator=(const THighResTimer& aOther) {
  Assign(aOther);
  return *this;
}

void THighResTimer::Assign(const THighResTimer& aOther) { SetValue(aOther.GetValue()); }

int THighResTimer::Compare(const THighResTimer& aOther) const {
  // Each stamp is loaded once, so both comparisons below judge the same pair even if another
  // thread updates one meanwhile.
  const std::int64_t lThis = GetValue();
  const std::int64_t lOther = aOther.GetValue();
  return lThis < lOther ? -1 : (lThis > lOther ? 1 : 0);
}

void THighResTimer::Update() { theTimeStamp.exchange(GetTimeStamp()); }

void THighResTimer::AddSeconds(long double aSeconds) {
  // The shift is rounded to whole ticks first: 0.5 seconds on a nanosecond clock adds 500000000.
  // The sum is formed in long double, so it stops at the 64-bit limits instead of wrapping.
  const std::int64_t lTicks = RoundToInt64(aSeconds / SecondsPerTick());
  SetValue(RoundToInt64(static_cast<long double>(GetValue()) + static_cast<long double>(lTicks)));
}

std::int64_t THighResTimer::GetDiffFromUs(const THighResTimer& aOther) const {
  // With nanosecond ticks a difference of 1600 is 1.6 microseconds and gives 2.
  return RoundToInt64(TickDiff(GetValue(), aOther.GetValue()) * MicrosecondsPerTick());
}

std::int64_t THighResTimer::GetDiffFromMs(const THighResTimer& aOther) const {
  return RoundToInt64(TickDiff(GetValue(), aOther.GetValue()) * MillisecondsPerTick());
}

long double THighResTimer::GetDiffFromS(const THighResTimer& aOther) const {
  return TickDiff(GetValue(), aOther.GetValue()) * SecondsPerTick();
}

// A fresh stamp is the minuend, so the result is positive for a past stamp and negative for one
// still ahead.
std::int64_t THighResTimer::GetDiffFromNowUs() const { return THighResTimer(true).GetDiffFromUs(*this); }

std::int64_t THighResTimer::GetDiffFromNowMs() const { return THighResTimer(true).GetDiffFromMs(*this); }

long double THighResTimer::GetDiffFromNowS() const { return THighResTimer(true).GetDiffFromS(*this); }

std::int64_t THighResTimer::GetTimeStamp() {
  // Loaded once, so the null test and the call use the same pointer. The acquire pairs with the
  // release in SetTimeSource, making what the installing thread prepared visible here.
  const TTimeSource lSource = theTimeSource.load(std::memory_order_acquire);
  const std::int64_t lTicks = lSource ? lSource() : static_cast<std::int64_t>(TClock::now().time_since_epoch().count());
  // 0 marks an empty stamp; a reading of exactly 0 counts as the next tick.
  return lTicks == 0 ? 1 : lTicks;
}

void THighResTimer::SetTimeSource(TTimeSource aSource) { theTimeSource.store(aSource, std::memory_order_release); }

void THighResTimer::SleepS(long double aSeconds) {
  const std::int64_t lMilliseconds = RoundToInt64(aSeconds * 1000.0L);
  // Durations that round to zero do not sleep at all: 0.0004 seconds is 0.4 milliseconds and
  // returns at once.
  if (lMilliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(lMilliseconds));
}

void THighResTimer::SleepMs(long double aMilliseconds) { SleepS(aMilliseconds * 0.001L); }

void THighResTimer::SleepUs(long double aMicroseconds) { SleepS(aMicroseconds * 0.000001L); }

void THighResTimer::SleepTo(const THighResTimer& aStamp) {
  const std::int64_t lNow = GetTimeStamp();
  // The remaining time is worked out once and slept in real time, even when the stamps come from
  // an installed source.
  if (lNow < aStamp.GetValue()) SleepS(TickDiff(aStamp.GetValue(), lNow) * SecondsPerTick());
}
