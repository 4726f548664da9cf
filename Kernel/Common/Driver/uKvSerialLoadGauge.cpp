/*
 * Sums the thread's busy seconds and the running-task seconds over a window. Their ratio becomes
 * the share per task that ServableTasks divides into cServedShare.
 */
#include "Driver/uKvSerialLoadGauge.h"

#include <algorithm>
#include <cmath>
#include <limits>

void TKvSerialLoadGauge::Observe(double aNow, std::int32_t aRunning) {
  if (theWindowStart < 0) {
    theWindowStart = theLastObserved = aNow;
    return;
  }
  if (aNow > theLastObserved) {
    theWindowTaskS += double(std::max(aRunning, 0)) * (aNow - theLastObserved);
    theLastObserved = aNow;
  }
  if (aNow - theWindowStart >= cWindowS) CloseWindow(aNow);
}

void TKvSerialLoadGauge::AddService(double aFrom, double aTo) {
  if (aTo > aFrom) theWindowBusyS += aTo - aFrom;
}

void TKvSerialLoadGauge::CloseWindow(double aNow) {
  // A window without running tasks says nothing of what a task takes.
  if (theWindowTaskS > 0) {
    const double lShare = theWindowBusyS / theWindowTaskS;
    // The first window counts as measured, later ones are averaged in: 0.2 followed by 0.4 gives
    // 0.3.
    theTaskShare = theTaskShare < 0 ? lShare : 0.5 * (theTaskShare + lShare);
  }
  theWindowStart = aNow;
  theWindowBusyS = 0;
  theWindowTaskS = 0;
}

std::int32_t TKvSerialLoadGauge::ServableTasks() const {
  if (theTaskShare < 0) return -1;
  if (theTaskShare <= 0) return std::numeric_limits<std::int32_t>::max();
  // With a share of 0.25, 0.9 / 0.25 = 3.6 gives 3 tasks, so a third may start beside two, but no
  // fourth.
  const double lTasks = std::floor(cServedShare / theTaskShare);
  if (lTasks >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return std::max(1, static_cast<std::int32_t>(lTasks));
}

bool TKvSerialLoadGauge::AllowsAnother(double aNow, std::int32_t aRunning) {
  // Observing first may close a due window, so the answer uses the newest share.
  Observe(aNow, aRunning);
  if (aRunning <= 0) return true;
  const std::int32_t lServable = ServableTasks();
  return lServable >= 0 && aRunning < lServable;
}

void TKvSerialLoadGauge::Reset() { *this = TKvSerialLoadGauge(); }
