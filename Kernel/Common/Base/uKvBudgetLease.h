// Slots of the thread budget held by one owner and given back when it ends, on every path out of its scope.
#pragma once

#include <cstdint>

class TKvBudgetLease {
 public:
  TKvBudgetLease() = default;
  // Takes up to aRequested free slots (0 for a request of 0 or less, or when the budget is used up).
  explicit TKvBudgetLease(std::int32_t aRequested);
  TKvBudgetLease(const TKvBudgetLease&) = delete;
  TKvBudgetLease& operator=(const TKvBudgetLease&) = delete;
  // The slots pass to the new owner; the old one holds none.
  TKvBudgetLease(TKvBudgetLease&& aOther) noexcept;
  TKvBudgetLease& operator=(TKvBudgetLease&& aOther) noexcept;
  ~TKvBudgetLease() { Release(); }

  std::int32_t Granted() const { return theGranted; }
  // Gives the slots back now; the lease then holds none.
  void Release() noexcept;

 private:
  std::int32_t theGranted = 0;
};
