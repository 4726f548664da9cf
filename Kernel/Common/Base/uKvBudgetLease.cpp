/*
 * Moves worker slots between TKvThreadBudget and a lease; theGranted is what the lease still owes,
 * and exchanging it for 0 keeps slots from being returned twice.
 */
#include "Base/uKvBudgetLease.h"

#include <utility>

#include "Base/uKvThreadBudget.h"

TKvBudgetLease::TKvBudgetLease(std::int32_t aRequested)
    : theGranted(TKvThreadBudget::AcquireThreadBudgetWorkers(aRequested)) {}

TKvBudgetLease::TKvBudgetLease(TKvBudgetLease&& aOther) noexcept : theGranted(std::exchange(aOther.theGranted, 0)) {}

TKvBudgetLease& TKvBudgetLease::operator=(TKvBudgetLease&& aOther) noexcept {
  if (this != &aOther) {
    // Slots already held go back first, or overwriting theGranted would lose them.
    Release();
    theGranted = std::exchange(aOther.theGranted, 0);
  }
  return *this;
}

void TKvBudgetLease::Release() noexcept { TKvThreadBudget::ReleaseThreadBudgetWorkers(std::exchange(theGranted, 0)); }
