// The process-wide number of worker threads that optimisation work may occupy at once: each running task holds
// one slot, parallel algorithms take further slots for their extra threads. Lock-free; any thread may call.
#pragma once

#include <cstdint>

class TKvThreadBudget {
 public:
  TKvThreadBudget() = delete;

  static constexpr std::int32_t MaxBudget = 16;

  // The physical processor cores the process may use (within its affinity mask); when the system shows no core,
  // its logical processors. An override set for tests takes their place.
  static std::int32_t CountProcessorCores();
  // Replaces the system's core count with aCores (tests of the budget); 0 or less returns to the system's count.
  static void OverrideProcessorCores(std::int32_t aCores);

  // The cap is the core count, at most MaxBudget, at least 1; aRequested 0 gives the cap, else the smaller of
  // aRequested and the cap. A negative aRequested is a programming error (EAssertionFailed).
  static void SetBudget(std::int32_t aRequested);
  // SetBudget, then no slot in use.
  static void InitializeBudget(std::int32_t aRequested);
  static std::int32_t GetBudget();
  static std::int32_t GetWorkersInUse();
  // Budget minus the slots in use, 0 when that is negative.
  static std::int32_t GetAvailableWorkers();
  // Grants up to aRequested free slots at once, between 0 and aRequested (0 for a request of 0 or less, or when
  // the budget is used up). The caller releases exactly what it was granted, also on failure and cancellation.
  static std::int32_t AcquireThreadBudgetWorkers(std::int32_t aRequested);
  // Gives aGranted slots back and returns the slots then in use; 0 or less changes nothing.
  static std::int32_t ReleaseThreadBudgetWorkers(std::int32_t aGranted);
};
