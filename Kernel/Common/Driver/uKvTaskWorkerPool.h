// The pools of task workers: idle workers wait for the next task, busy ones belong to a running task. The
// process has one (Process(), the class-level pools of the task); tests build their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "Driver/uKvTaskWorker.h"

// Used from the thread that drives the optimisation only; no lock.
class TKvTaskWorkerPool {
 public:
  using TDuration = std::chrono::steady_clock::duration;
  // What becomes of the retired workers' memory (their algorithms hold the last task's model): freed, or kept to
  // the end of the process when the process ends right after the finalization (freeing a large model object by
  // object takes seconds the process does not need to spend).
  enum class TRetiredMemory { rmFree, rmKeepToProcessEnd };

  // Empty pools, ready to allocate.
  TKvTaskWorkerPool();
  // Finalizes with the configured time-out when that has not been done.
  ~TKvTaskWorkerPool();
  TKvTaskWorkerPool(const TKvTaskWorkerPool&) = delete;
  TKvTaskWorkerPool& operator=(const TKvTaskWorkerPool&) = delete;

  // The pools of the process, created on first use.
  static TKvTaskWorkerPool& Process();

  // Not finalizing (any more): after a finalization the pools can be used again.
  void InitializeWorkerManager();
  // Stops every busy worker (resumes a paused one, cancels it) and retires all workers. A busy worker is taken
  // back once its run is over; one whose algorithm is still running when the time-out (the configuration's
  // internals WorkerShutdownTimeout, 10 s by default) has passed is logged as an error naming it and its
  // algorithm and left alone: not retired, not freed, its thread running on by itself. Never hangs.
  void FinalizeWorkerManager();
  void FinalizeWorkerManager(TDuration aTimeout, TRetiredMemory aMemory = TRetiredMemory::rmFree);
  // With the configured time-out.
  void FinalizeWorkerManager(TRetiredMemory aMemory);
  // An idle worker (or a new one) at the configured worker priority, now busy; the pool keeps ownership.
  // Exception "Task worker manager is finalizing" during and after a finalization.
  TKvTaskWorker* AllocateWorker();
  // Gives a busy worker back to the idle pool (the caller has made it idle). Exception "Task worker is not in
  // the busy pool" for any other.
  void ReleaseWorker(TKvTaskWorker* aWorker);

  std::int32_t IdleCount() const { return static_cast<std::int32_t>(theIdle.size()); }
  std::int32_t BusyCount() const { return static_cast<std::int32_t>(theBusy.size()); }
  bool IsFinalizing() const { return theFinalizing; }
  // The time-out of FinalizeWorkerManager() from the global configuration (10 s without one).
  static TDuration ConfiguredShutdownTimeout();

 private:
  // Cancels the busy workers still running and moves those that have stopped to the idle pool.
  void SweepBusyWorkers();
  void RetireIdleWorkers(TRetiredMemory aMemory);

  std::vector<std::unique_ptr<TKvTaskWorker>> theIdle;
  std::vector<std::unique_ptr<TKvTaskWorker>> theBusy;
  bool theFinalizing = false;
};
