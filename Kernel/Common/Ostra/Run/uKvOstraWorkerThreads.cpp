/*
 * Runs one phase of work on the calling thread and on a helper thread per clone, and turns
 * whatever a thread raises into text in its slot: 0 for the root, i + 1 for clone i. The
 * publication object keeps one gate under one lock, so threads that share it let candidates out in
 * rising order of score.
 */
#include "Ostra/Run/uKvOstraWorkerThreads.h"

#include <exception>
#include <stop_token>

#include "Base/uKvHelperThreads.h"
#include "Driver/uKvTaskWorker.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace ostra {

// The bare rethrow needs an exception in flight; without one it ends the process through
// std::terminate.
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
  // Sized before any helper starts and never resized, so each helper writes its own slot without a
  // lock.
  std::vector<TWorkerFault> lFaults(aClones.size() + 1);
  const auto lRun = [&](TKvOstraOptimizer& aOpt, std::int32_t aSlot) {
    try {
      if (aOnStart) aOnStart(aSlot);
      aWork(aOpt, aSlot);
    } catch (...) {
      lFaults[static_cast<std::size_t>(aSlot)] = {true, DescribeWorkerFault()};
    }
  };
  TKvHelperOptions lOptions;
  lOptions.OnCaller = [&](std::stop_token) { lRun(aRoot, 0); };
  // A thread may be waiting for a pause of the root to be answered.
  lOptions.SliceMs = 2;
  lOptions.OnSlice = [&] {
    if (aRoot.GetParentForCancel() == nullptr && aRoot.IsSuspendRequested()) {
      try {
        aRoot.AnswerSuspendRequest();
      } catch (...) {
        // An earlier fault in slot 0 is kept; the root is cancelled either way.
        if (!lFaults[0].Failed) lFaults[0] = {true, DescribeWorkerFault()};
        aRoot.Cancel();
      }
    }
  };
  KvRunHelpers(
      static_cast<std::int32_t>(aClones.size()),
      [&](std::int32_t aIndex, std::stop_token) {
        TKvOstraOptimizer& c = *aClones[static_cast<std::size_t>(aIndex)];
        const TKvCandidateThreadHookScope lHook(&TKvOstraOptimizer::IsStopDueHook, &c);
        lRun(c, aIndex + 1);
        ClearCandidateThreadScratch();
      },
      lOptions);
  return lFaults;
}

TSerialPublication::TSerialPublication(const TKvOstraOptimizer& aScorer,
                                       std::function<void(const TKvOstraCandidate&)> aOriginal, double aGate)
    : theScorer(aScorer), theOriginal(std::move(aOriginal)), theGate(aGate) {}

// The lock is held while the original callback runs, so that callback must not call Report or Gate
// on this object: the mutex is not recursive. Equal scores are refused: from a gate of 10, the
// scores 12, 12, 11, 15 let out 12 and 15.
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
