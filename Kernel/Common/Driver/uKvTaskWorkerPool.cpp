#include "Driver/uKvTaskWorkerPool.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "Settings/uKvGlobalConfig.h"
#include "uZrApplication.h"
#include "uZrExceptions.h"

namespace {

constexpr auto PollInterval = std::chrono::milliseconds(50);

// Workers left running by a shutdown that timed out, and retired workers kept to the end of the process. Never
// freed (the threads of the first may still use them); kept reachable so that they do not count as leaks.
std::vector<TKvTaskWorker*>& AbandonedWorkers() {
  static auto* lWorkers = new std::vector<TKvTaskWorker*>();
  return *lWorkers;
}

TThreadPriority ConfiguredWorkerPriority() {
  const TKvGlobalConfig* lConfig = KvGlobalConfig();
  return lConfig != nullptr ? lConfig->GetInternals()->WorkerPriority : TInternals().WorkerPriority;
}

}  // namespace

TKvTaskWorkerPool::TKvTaskWorkerPool() = default;

TKvTaskWorkerPool::~TKvTaskWorkerPool() {
  try {
    if (!theIdle.empty() || !theBusy.empty()) FinalizeWorkerManager();
  } catch (...) {
  }
}

TKvTaskWorkerPool& TKvTaskWorkerPool::Process() {
  // Not destroyed at exit: the program finalizes it while the log and the configuration still exist.
  static auto* lPool = new TKvTaskWorkerPool();
  return *lPool;
}

void TKvTaskWorkerPool::InitializeWorkerManager() { theFinalizing = false; }

TKvTaskWorkerPool::TDuration TKvTaskWorkerPool::ConfiguredShutdownTimeout() {
  const TKvGlobalConfig* lConfig = KvGlobalConfig();
  double lSeconds =
      lConfig != nullptr ? lConfig->GetInternals()->WorkerShutdownTimeout : TInternals().WorkerShutdownTimeout;
  if (!(lSeconds > 0)) lSeconds = 0;
  lSeconds = std::min(lSeconds, 1e9);  // no overflow of the clock's duration
  return std::chrono::duration_cast<TDuration>(std::chrono::duration<double>(lSeconds));
}

void TKvTaskWorkerPool::FinalizeWorkerManager() { FinalizeWorkerManager(ConfiguredShutdownTimeout()); }

void TKvTaskWorkerPool::FinalizeWorkerManager(TRetiredMemory aMemory) {
  FinalizeWorkerManager(ConfiguredShutdownTimeout(), aMemory);
}

void TKvTaskWorkerPool::FinalizeWorkerManager(TDuration aTimeout, TRetiredMemory aMemory) {
  theFinalizing = true;
  const auto lDeadline = std::chrono::steady_clock::now() + aTimeout;
  SweepBusyWorkers();
  while (!theBusy.empty()) {
    const auto lNow = std::chrono::steady_clock::now();
    if (lNow >= lDeadline) break;
    std::this_thread::sleep_for(std::min<TDuration>(PollInterval, lDeadline - lNow));
    SweepBusyWorkers();
  }
  const double lSeconds = std::chrono::duration<double>(aTimeout).count();
  for (std::unique_ptr<TKvTaskWorker>& lWorker : theBusy) {
    try {
      ZrApplication().Log().Error(
          "Task worker {} did not stop within {:g} s of the shutdown; its algorithm \"{}\" is still running and "
          "the worker is left alone.",
          lWorker->GetWorkerNo(), lSeconds, lWorker->GetAlgorithmName());
    } catch (...) {
    }
    lWorker->DetachThread();
    AbandonedWorkers().push_back(lWorker.release());
  }
  theBusy.clear();
  RetireIdleWorkers(aMemory);
}

void TKvTaskWorkerPool::SweepBusyWorkers() {
  for (auto lIt = theBusy.begin(); lIt != theBusy.end();) {
    TKvTaskWorker& lWorker = **lIt;
    try {
      TKvTaskWorker::TState lState = lWorker.GetWorkerState();
      if (lState == TKvTaskWorker::sWorking) {
        if (lWorker.IsSuspended()) lWorker.Resume();
        lWorker.Cancel();
        lState = lWorker.GetWorkerState();
      }
      if (lState == TKvTaskWorker::sFinished) {
        lWorker.Done();
        lState = TKvTaskWorker::sIdle;
      }
      if (lState != TKvTaskWorker::sWorking) {
        theIdle.push_back(std::move(*lIt));
        lIt = theBusy.erase(lIt);
        continue;
      }
    } catch (...) {
      // Tried again on the next sweep; a worker that never stops is left alone at the time-out.
    }
    ++lIt;
  }
}

void TKvTaskWorkerPool::RetireIdleWorkers(TRetiredMemory aMemory) {
  for (std::unique_ptr<TKvTaskWorker>& lWorker : theIdle) {
    try {
      lWorker->Die();
      // Its thread has ended: nothing uses the worker any more.
      if (aMemory == TRetiredMemory::rmKeepToProcessEnd) {
        AbandonedWorkers().push_back(lWorker.get());
        static_cast<void>(lWorker.release());
      }
    } catch (...) {
      // An idle worker always dies; should one not, its destructor retires it.
    }
  }
  theIdle.clear();
}

TKvTaskWorker* TKvTaskWorkerPool::AllocateWorker() {
  if (theFinalizing) throw Exception("Task worker manager is finalizing");
  theBusy.reserve(theBusy.size() + 1);
  const TThreadPriority lPriority = ConfiguredWorkerPriority();
  if (!theIdle.empty()) {
    std::unique_ptr<TKvTaskWorker> lWorker = std::move(theIdle.front());
    theIdle.erase(theIdle.begin());
    lWorker->SetPriority(lPriority);
    theBusy.push_back(std::move(lWorker));
  } else {
    theIdle.reserve(theIdle.size() + theBusy.size() + 1);
    theBusy.push_back(std::make_unique<TKvTaskWorker>(lPriority));
  }
  return theBusy.back().get();
}

void TKvTaskWorkerPool::ReleaseWorker(TKvTaskWorker* aWorker) {
  const auto lFound =
      std::find_if(theBusy.begin(), theBusy.end(), [aWorker](const auto& aItem) { return aItem.get() == aWorker; });
  if (aWorker == nullptr || lFound == theBusy.end()) throw Exception("Task worker is not in the busy pool");
  theIdle.reserve(theIdle.size() + 1);
  theIdle.push_back(std::move(*lFound));
  theBusy.erase(lFound);
}
