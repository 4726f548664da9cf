/*
 * Shares out a limited number of worker slots through atomics, without a lock. The budget is
 * bounded by the core count, and callers take slots with AcquireThreadBudgetWorkers and return
 * them with ReleaseThreadBudgetWorkers. The slots in use are counted apart from the budget, so a
 * budget lowered during work takes nothing back and only holds up new grants.
 */
#include "Base/uKvThreadBudget.h"

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "uZrExceptions.h"
#include "uZrSystem.h"

namespace {

// 0 until the budget is first set or read; the automatic budget then takes its place.
std::atomic<std::int32_t> gBudget{0};
std::atomic<std::int32_t> gInUse{0};
std::atomic<std::int32_t> gCoreOverride{0};

// Keeps the cap within 1 .. 16: 32 cores give 16, and a count of 0 gives 1.
std::int32_t Cap() { return std::clamp(TKvThreadBudget::CountProcessorCores(), 1, TKvThreadBudget::MaxBudget); }

}  // namespace

std::int32_t TKvThreadBudget::CountProcessorCores() {
  const std::int32_t lOverride = gCoreOverride.load(std::memory_order_relaxed);
  if (lOverride > 0) return lOverride;
  return ZrCountAvailableCores();
}

void TKvThreadBudget::OverrideProcessorCores(std::int32_t aCores) {
  gCoreOverride.store(std::max(aCores, 0), std::memory_order_relaxed);
}

void TKvThreadBudget::SetBudget(std::int32_t aRequested) {
  if (aRequested < 0)
    throw EAssertionFailed(fmt::format("TKvThreadBudget.Budget must be >= 0 (0 = automatic capped budget) ({})",
                                       "Kernel/Common/uKvThreadBudget"));
  const std::int32_t lCap = Cap();
  gBudget.store(aRequested == 0 ? lCap : std::min(aRequested, lCap));
}

void TKvThreadBudget::InitializeBudget(std::int32_t aRequested) {
  SetBudget(aRequested);
  gInUse.store(0);
}

std::int32_t TKvThreadBudget::GetBudget() {
  std::int32_t lBudget = gBudget.load();
  if (lBudget == 0) {
    // The automatic budget, as at start-up; a budget set meanwhile by another thread wins.
    std::int32_t lExpected = 0;
    const std::int32_t lCap = Cap();
    // When the exchange fails, lExpected holds the budget that the other thread stored.
    lBudget = gBudget.compare_exchange_strong(lExpected, lCap) ? lCap : lExpected;
  }
  return lBudget;
}

std::int32_t TKvThreadBudget::GetWorkersInUse() { return gInUse.load(); }

std::int32_t TKvThreadBudget::GetAvailableWorkers() { return std::max(GetBudget() - gInUse.load(), 0); }

std::int32_t TKvThreadBudget::AcquireThreadBudgetWorkers(std::int32_t aRequested) {
  if (aRequested <= 0) return 0;
  std::int32_t lInUse = gInUse.load();
  for (;;) {
    const std::int32_t lBudget = GetBudget();
    if (lInUse >= lBudget) return 0;
    // A request may be met in part: with a budget of 8 and 6 slots in use, a request for 5 gets 2.
    const std::int32_t lGranted = std::min(aRequested, lBudget - lInUse);
    // On failure lInUse receives the current count and the grant is worked out again.
    if (gInUse.compare_exchange_weak(lInUse, lInUse + lGranted)) return lGranted;
  }
}

std::int32_t TKvThreadBudget::ReleaseThreadBudgetWorkers(std::int32_t aGranted) {
  if (aGranted <= 0) return gInUse.load();
  // fetch_sub returns the count before the subtraction, hence the second one.
  return gInUse.fetch_sub(aGranted) - aGranted;
}
