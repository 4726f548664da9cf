// The main search on several threads: the calling thread and each granted worker thread, with a clone of the
// optimiser each, take roots and handed-back variants from one shared pool, work them for a bounded number of
// steps, share their best figures and publish through one serialised callback.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Run/uKvOstraWorkerThreads.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
#include "uZrExceptions.h"

namespace {

constexpr auto cWorkWait = std::chrono::milliseconds(20);

// What the threads of one main search share.
class TMainDfsParallelContext {
 public:
  TMainDfsParallelContext(TKvOstraOptimizer& aParent, TKvOstraVariants& aRoots,
                          std::function<void(const TKvOstraCandidate&)> aOriginalOnFoundBetter, double aParentGate)
      : Parent(aParent),
        Roots(aRoots),
        Publication(aParent, std::move(aOriginalOnFoundBetter), aParentGate),
        SharedBest(aParent.GetBestFigures()) {}

  // Ends the search for every thread; the parent's cancellation reaches the clones.
  void RequestStop() {
    {
      std::lock_guard lLock(WorkLock);
      SharedDone = true;
    }
    WorkEvent.notify_all();
    Parent.Cancel();
  }
  void SyncOptimizerFromShared(TKvOstraOptimizer& aOpt) {
    {
      std::lock_guard lLock(SharedBestLock);
      if (SharedBest.Score > aOpt.GetBestScore()) aOpt.SetBestFigures(SharedBest);
    }
    const double lGate = Publication.Gate();
    if (aOpt.GetOnFoundBetterGate() < lGate) aOpt.SetOnFoundBetterGate(lGate);
  }
  void PublishSharedBestFrom(const TKvOstraOptimizer& aOpt) {
    std::lock_guard lLock(SharedBestLock);
    if (aOpt.GetBestScore() > SharedBest.Score) SharedBest = aOpt.GetBestFigures();
  }
  // A variant to work on, or false when the search is over. The calling thread (aOpt without a parent) answers a
  // pause request while it waits.
  std::unique_ptr<TKvOstraCandidate> TryTakeWork(TKvOstraOptimizer& aOpt) {
    std::unique_lock lLock(WorkLock);
    for (;;) {
      if (Parent.IsCancelled() || SharedDone) return nullptr;
      // A paused search hands out nothing.
      if (aOpt.IsRootPaused()) {
        lLock.unlock();
        aOpt.WaitWhileRootPaused();
        lLock.lock();
        continue;
      }
      if (NextRoot >= Roots.size() && !DeferredFinancialWork.empty()) {
        std::unique_ptr<TKvOstraCandidate> v = std::move(DeferredFinancialWork.back());
        DeferredFinancialWork.pop_back();
        ++ActiveWorkers;
        return v;
      }
      if (!SharedWork.empty()) {
        std::unique_ptr<TKvOstraCandidate> v = std::move(SharedWork.back());
        SharedWork.pop_back();
        ++ActiveWorkers;
        return v;
      }
      while (NextRoot < Roots.size()) {
        std::unique_ptr<TKvOstraCandidate> v = std::move(Roots[NextRoot++]);
        if (v) {
          ++ActiveWorkers;
          return v;
        }
      }
      if (!DeferredFinancialWork.empty()) continue;
      if (ActiveWorkers == 0) {
        SharedDone = true;
        WorkEvent.notify_all();
        return nullptr;
      }
      WorkEvent.wait_for(lLock, cWorkWait);
      if (aOpt.GetParentForCancel() == nullptr && aOpt.IsSuspendRequested()) {
        lLock.unlock();
        aOpt.AnswerSuspendRequest();
        lLock.lock();
      }
    }
  }
  // Postpones a variant that only the money bound keeps alive until every root has been taken.
  bool TryDeferFinancialWork(TKvOstraOptimizer& aOpt, std::unique_ptr<TKvOstraCandidate>& aCandidate) {
    if (!aOpt.IsDeferrableFinancialWork(aCandidate.get())) return false;
    {
      std::lock_guard lLock(WorkLock);
      if (SharedDone || Parent.IsCancelled() || NextRoot >= Roots.size()) return false;
      DeferredFinancialWork.push_back(std::move(aCandidate));
    }
    WorkEvent.notify_all();
    return true;
  }
  // Hands the rest of aOpt's stack to the other threads, its top staying on top.
  void RequeueLocalWork(TKvOstraOptimizer& aOpt) {
    TKvOstraVariants& lLocal = aOpt.Variants();
    if (lLocal.empty()) return;
    {
      std::lock_guard lLock(WorkLock);
      for (auto& v : lLocal) SharedWork.push_back(std::move(v));
    }
    lLocal.clear();
    WorkEvent.notify_all();
  }
  void FinishWorkUnit() {
    std::lock_guard lLock(WorkLock);
    if (--ActiveWorkers == 0 && SharedWork.empty() && DeferredFinancialWork.empty() && NextRoot >= Roots.size())
      SharedDone = true;
    WorkEvent.notify_all();
  }
  // The serialised publication: only a score above every earlier one reaches the original callback.
  void ReportCandidate(const TKvOstraCandidate& aCandidate) {
    if (!Publication.Report(aCandidate)) return;
    if (Parent.GetTryConfig().OptimizationLevels.Contains(olFirstFullFit) &&
        aCandidate.Count() >= Parent.GetMyPieces()->Count())
      RequestStop();
  }
  // One thread's loop: a work unit is a variant and what grows from it in aQuantum steps.
  void RunWorker(TKvOstraOptimizer& aOpt, std::int32_t aQuantum) {
    while (std::unique_ptr<TKvOstraCandidate> v = TryTakeWork(aOpt)) {
      struct TUnitEnd {
        TMainDfsParallelContext& Context;
        ~TUnitEnd() { Context.FinishWorkUnit(); }
      } lEnd{*this};
      SyncOptimizerFromShared(aOpt);
      aOpt.Variants().push_back(std::move(v));
      aOpt.DrainVariants(aQuantum);
      if (aOpt.IsSearchStopped()) {
        aOpt.Variants().clear();
        RequestStop();
      } else {
        RequeueLocalWork(aOpt);
      }
      PublishSharedBestFrom(aOpt);
    }
  }

 private:
  TKvOstraOptimizer& Parent;
  TKvOstraVariants& Roots;
  std::size_t NextRoot = 0;
  ostra::TSerialPublication Publication;
  std::mutex SharedBestLock;
  std::mutex WorkLock;
  std::condition_variable WorkEvent;
  TKvOstraVariants SharedWork;
  TKvOstraVariants DeferredFinancialWork;
  std::int32_t ActiveWorkers = 0;
  bool SharedDone = false;
  TKvOstraBestFigures SharedBest;
};

}  // namespace

void TKvOstraOptimizer::AddWorkerCounters(const TKvOstraOptimizer& aWorker) {
  theVariantsExpanded.fetch_add(aWorker.theVariantsExpanded.load(), std::memory_order_relaxed);
  theCombinationCount.fetch_add(aWorker.theCombinationCount.load(), std::memory_order_relaxed);
  theValidationRejectCount.fetch_add(aWorker.theValidationRejectCount.load(), std::memory_order_relaxed);
  theFvSafetyNetRejectCount.fetch_add(aWorker.theFvSafetyNetRejectCount.load(), std::memory_order_relaxed);
}

void TKvOstraOptimizer::RunMainDfsParallel(TKvOstraVariants& aRoots, TKvBudgetLease aLease) {
  const std::int32_t lQuantum =
      theConfiguration.Tuning.ParallelDrainQuantum > 0 ? theConfiguration.Tuning.ParallelDrainQuantum : 1;
  const std::int32_t lWorkers = aLease.Granted();
  std::function<void(const TKvOstraCandidate&)> lOriginal = OnFoundBetter;
  struct TCallbacksBack {
    TKvOstraOptimizer& Self;
    std::function<void(const TKvOstraCandidate&)>& Original;
    ~TCallbacksBack() {
      Self.OnFoundBetter = Original;
      Self.theDrainSyncFn = nullptr;
      Self.theDrainDeferFn = nullptr;
    }
  } lCallbacksBack{*this, lOriginal};
  TMainDfsParallelContext lContext(*this, aRoots, lOriginal, theOnFoundBetterGate);
  const auto lReport = [&lContext](const TKvOstraCandidate& c) { lContext.ReportCandidate(c); };
  const auto lSync = [&lContext](TKvOstraOptimizer& o) {
    lContext.SyncOptimizerFromShared(o);
    lContext.PublishSharedBestFrom(o);
  };
  const auto lDefer = [&lContext](TKvOstraOptimizer& o, std::unique_ptr<TKvOstraCandidate>& v) {
    return lContext.TryDeferFinancialWork(o, v);
  };
  // The clones are made before any thread starts, so that none reads this optimiser while it searches.
  std::vector<std::unique_ptr<TKvOstraOptimizer>> lClones;
  for (std::int32_t i = 0; i < lWorkers; ++i) {
    lClones.push_back(CloneForParallelWorker());
    TKvOstraOptimizer& c = *lClones.back();
    c.OnFoundBetter = lReport;
    c.theOnFoundBetterGate = theOnFoundBetterGate;
    c.SetBestFigures(GetBestFigures());
    c.theFastMethodSwitchMs = theFastMethodSwitchMs;
    c.theDrainSyncFn = lSync;
    c.theDrainDeferFn = lDefer;
  }
  OnFoundBetter = lReport;
  theDrainSyncFn = lSync;
  theDrainDeferFn = lDefer;
  const std::vector<ostra::TWorkerFault> lFaults =
      ostra::RunOnWorkerThreads(*this, lClones, OnMainSearchThreadStart,
                                [&](TKvOstraOptimizer& aOpt, std::int32_t) { lContext.RunWorker(aOpt, lQuantum); });
  for (const auto& c : lClones) AddWorkerCounters(*c);
  lContext.SyncOptimizerFromShared(*this);
  for (const auto& c : lClones)
    if (c->GetBestScore() > theBestScore) SetBestFigures(c->GetBestFigures());
  lClones.clear();
  aRoots.clear();
  for (std::size_t s = 0; s < lFaults.size(); ++s)
    if (lFaults[s].Failed) throw Exception(fmt::format("Main-DFS worker[{}]: {}", s, lFaults[s].Text));
}
