// The threads of a parallel phase of the ostra search: the calling thread works with the optimiser itself and one
// thread with each clone, a fault ending only its own thread and kept as that thread's text; and the publication
// the threads share, which lets only rising scores out, one at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TKvOstraCandidate;
class TKvOstraOptimizer;

namespace ostra {

// "<class>: <message>" of the exception in flight, or the text of a raised object that is no exception. Called
// inside a catch block only.
std::string DescribeWorkerFault();

// How one thread of a parallel phase ended.
struct TWorkerFault {
  bool Failed = false;
  std::string Text;
};

// Runs aWork(aRoot, 0) on the calling thread and aWork(clone i, i + 1) on a thread of its own for each clone, that
// thread's candidate hook being the clone's stop test and its candidate scratch cleared at its end; aOnStart(slot)
// runs first on each thread. Returns once every thread ended; while it waits, the calling thread answers the pause
// requests of aRoot (when aRoot is no clone). A fault raised on a thread ends that thread only: the result holds
// it at the thread's slot.
std::vector<TWorkerFault> RunOnWorkerThreads(TKvOstraOptimizer& aRoot,
                                             const std::vector<std::unique_ptr<TKvOstraOptimizer>>& aClones,
                                             const std::function<void(std::int32_t aSlot)>& aOnStart,
                                             const std::function<void(TKvOstraOptimizer&, std::int32_t)>& aWork);

// The found-better event shared by the threads of a phase: a candidate reaches the original event only when its
// score (by the root optimiser) beats every score reported before, and one candidate at a time.
class TSerialPublication {
 public:
  TSerialPublication(const TKvOstraOptimizer& aScorer, std::function<void(const TKvOstraCandidate&)> aOriginal,
                     double aGate);
  // Whether aCandidate was reported.
  bool Report(const TKvOstraCandidate& aCandidate);
  // The score of the last candidate reported (the gate it was created with before the first).
  double Gate();
  const std::function<void(const TKvOstraCandidate&)>& Original() const { return theOriginal; }

 private:
  const TKvOstraOptimizer& theScorer;
  std::function<void(const TKvOstraCandidate&)> theOriginal;
  std::mutex theLock;
  double theGate;
};

}  // namespace ostra
