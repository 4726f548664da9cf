#include "uKvOstraWorkerThreads.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

#include "uKvOstraCandidate.h"
#include "uKvOstraOptimizer.h"
#include "uKvTaskWorker.h"

namespace ostra {

std::string DescribeWorkerFault() {
  try {
    throw;
  } catch (const std::exception&) {
    return DescribeCurrentException("", "Search worker raised an exception", "");
  } catch (...) {
    return FormatNonExceptionObject();
  }
}

std::vector<TWorkerFault> RunOnWorkerThreads(TKvOstraOptimizer& aRoot,
                                             const std::vector<std::unique_ptr<TKvOstraOptimizer>>& aClones,
                                             const std::function<void(std::int32_t aSlot)>& aOnStart,
                                             const std::function<void(TKvOstraOptimizer&, std::int32_t)>& aWork) {
  std::vector<TWorkerFault> lFaults(aClones.size() + 1);
  std::atomic<std::size_t> lRunning{aClones.size()};
  const auto lRun = [&](TKvOstraOptimizer& aOpt, std::int32_t aSlot) {
    try {
      if (aOnStart) aOnStart(aSlot);
      aWork(aOpt, aSlot);
    } catch (...) {
      lFaults[static_cast<std::size_t>(aSlot)] = {true, DescribeWorkerFault()};
    }
  };
  std::vector<std::thread> lThreads;
  lThreads.reserve(aClones.size());
  for (std::size_t i = 0; i < aClones.size(); ++i)
    lThreads.emplace_back([&, i] {
      TKvOstraOptimizer& c = *aClones[i];
      {
        const TKvCandidateThreadHookScope lHook(&TKvOstraOptimizer::IsStopDueHook, &c);
        lRun(c, static_cast<std::int32_t>(i) + 1);
        ClearCandidateThreadScratch();
      }
      lRunning.fetch_sub(1, std::memory_order_acq_rel);
    });
  lRun(aRoot, 0);
  // A thread may be waiting for a pause of the root to be answered.
  while (lRunning.load(std::memory_order_acquire) > 0) {
    if (aRoot.GetParentForCancel() == nullptr && aRoot.IsSuspendRequested()) {
      try {
        aRoot.AnswerSuspendRequest();
      } catch (...) {
        if (!lFaults[0].Failed) lFaults[0] = {true, DescribeWorkerFault()};
        aRoot.Cancel();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (std::thread& t : lThreads) t.join();
  return lFaults;
}

TSerialPublication::TSerialPublication(const TKvOstraOptimizer& aScorer,
                                       std::function<void(const TKvOstraCandidate&)> aOriginal, double aGate)
    : theScorer(aScorer), theOriginal(std::move(aOriginal)), theGate(aGate) {}

bool TSerialPublication::Report(const TKvOstraCandidate& aCandidate) {
  std::lock_guard lLock(theLock);
  const double lScore = theScorer.GetCandidateScore(aCandidate);
  if (lScore <= theGate) return false;
  theGate = lScore;
  if (theOriginal) theOriginal(aCandidate);
  return true;
}

double TSerialPublication::Gate() {
  std::lock_guard lLock(theLock);
  return theGate;
}

}  // namespace ostra
