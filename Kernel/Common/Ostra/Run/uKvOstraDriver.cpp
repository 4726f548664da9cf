// The run of a configured optimiser on its calling thread: the roots, two bootstrap phases that look for a first
// layout quickly, and the main depth-first search that works the roots to the end; better layouts, progress and
// the end leave through the optimiser's callbacks.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Base/uKvScopeGuard.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Reuse/uKvOstraReuseRuns.h"
#include "Ostra/Run/uKvOstraWorkerThreads.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
#include "uZrExceptions.h"

namespace {

constexpr std::int32_t cMaxSteps = 2147483647;
constexpr std::int64_t cStepDeadlineMs = 150;

std::int64_t RoundShare(std::int64_t aMs, double aFraction) {
  return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(aMs) * aFraction));
}

// The first bootstrap phase's time: its fraction of the hard limit after the schedule offset, capped.
std::int64_t Phase1ShareMs(const TKvTuning& aTuning, std::int64_t aHardLimitMs, std::int64_t aOffsetMs) {
  return std::min<std::int64_t>(RoundShare(aHardLimitMs - aOffsetMs, aTuning.BootstrapPhase1TimeFraction),
                                aTuning.BootstrapPhase1MaxMs);
}

}  // namespace

bool TKvOstraOptimizer::IsStopDueHook(void* aOptimizer) {
  return static_cast<TKvOstraOptimizer*>(aOptimizer)->IsSearchStopDue();
}

bool TKvOstraOptimizer::RunDirection() const {
  switch (theTryConfig.FirstTryDirection) {
    case tdByLength: return true;
    case tdByWidth: return false;
    case tdAuto: return theConfiguration.SheetLength < theConfiguration.SheetWidth;
    default: throw Exception("Unknown first try direction!");
  }
}

// Pops and continues variants of the stack, one step each, until it is empty, the iteration cap is reached, the
// post-boot cap ran out after a first best, the search stops, the budget ends or the deadline (0: none) passes;
// true when it ended on the deadline. With BestBefore a best that exists at the start counts from the first
// iteration on. Popped candidates leave aUntouched (when given).
bool TKvOstraOptimizer::RunBootstrapLoop(const TBootstrapLimits& aLimits, std::unordered_set<const void*>* aUntouched) {
  std::int32_t lIterations = 0, lPostBoot = 0;
  bool lBooted = aLimits.BestBefore && HasBestScore();
  while (!IsSearchStopped() && !theVariants.empty() && lIterations < aLimits.MaxIterations) {
    std::unique_ptr<TKvOstraCandidate> v = std::move(theVariants.back());
    theVariants.pop_back();
    if (aUntouched != nullptr) aUntouched->erase(v.get());
    ++lIterations;
    theVariantsExpanded.fetch_add(1, std::memory_order_relaxed);
    v->SetFirstLevel(false);
    if (!ContinueVariant(*v, 1, false, false, aLimits.DeadlineMs)) theVariants.push_back(std::move(v));
    if (lBooted) {
      if (++lPostBoot >= aLimits.MaxPostBootIterations) break;
    } else {
      lBooted = HasBestScore();
    }
    if (aLimits.BudgetEndMs > 0 && ElapsedMs() >= aLimits.BudgetEndMs) break;
    if (theHardLimitMs > 0) {
      if (IsSearchStopped()) break;
      if (aLimits.DeadlineMs > 0 && ElapsedMs() >= aLimits.DeadlineMs) return true;
    }
  }
  return false;
}

// Every root continued one step at a time, at the fast speed, until a first layout or the phase's deadline.
void TKvOstraOptimizer::RunBootstrapPhase1(const std::vector<const TKvOstraCandidate*>& aRoots) {
  const TKvTuning& t = theConfiguration.Tuning;
  TKvOstraVariants lRootStack = std::move(theVariants);
  theVariants.clear();
  std::unordered_set<const void*> lUntouched;
  for (const auto& r : aRoots) {
    theVariants.push_back(std::make_unique<TKvOstraCandidate>(*r));
    lUntouched.insert(theVariants.back().get());
  }
  TBootstrapLimits lLimits;
  if (theHardLimitMs > 0)
    lLimits.DeadlineMs = Phase1ShareMs(t, theHardLimitMs, theSearchScheduleOffsetMs) + theSearchScheduleOffsetMs;
  lLimits.MaxIterations = t.BootstrapPhase1MaxIterations;
  lLimits.MaxPostBootIterations = t.BootstrapPhase1MaxPostBootIterations;
  const bool lTimedOut = RunBootstrapLoop(lLimits, &lUntouched);
  TKvOstraVariants lPhaseStack = std::move(theVariants);
  theVariants = std::move(lRootStack);
  if (!lTimedOut || HasBestScore()) return;
  // Without a layout yet, what the phase opened is worth keeping: it goes beneath the roots.
  TKvOstraVariants lOpened;
  for (auto& v : lPhaseStack)
    if (lUntouched.count(v.get()) == 0) lOpened.push_back(std::move(v));
  theVariants.insert(theVariants.begin(), std::make_move_iterator(lOpened.begin()),
                     std::make_move_iterator(lOpened.end()));
}

// Each root gets a slice of its own, from a copy.
void TKvOstraOptimizer::RunBootstrapPhase2(const std::vector<const TKvOstraCandidate*>& aRoots) {
  const TKvTuning& t = theConfiguration.Tuning;
  const std::int64_t lStart = ElapsedMs();
  std::int64_t lBudget = RoundShare(theHardLimitMs - theSearchScheduleOffsetMs, t.BootstrapPhase2TimeFraction);
  if (t.BootstrapPhase2MaxMs > 0) lBudget = std::min<std::int64_t>(lBudget, t.BootstrapPhase2MaxMs);
  lBudget = std::min<std::int64_t>(lBudget, (theHardLimitMs - lStart) * t.BootstrapPhase2RemainingTimePctCap / 100);
  if (lBudget <= 0 || aRoots.empty()) return;
  const std::int64_t lSlice =
      std::max<std::int64_t>(lBudget / static_cast<std::int64_t>(aRoots.size()), t.MinRootSliceMs);
  TKvOstraVariants lRootStack = std::move(theVariants);
  for (const auto& r : aRoots) {
    if (IsSearchStopped() || ElapsedMs() - lStart >= lBudget) break;
    theVariants.clear();
    theVariants.push_back(std::make_unique<TKvOstraCandidate>(*r));
    TBootstrapLimits lLimits;
    lLimits.DeadlineMs = ElapsedMs() + lSlice;
    lLimits.MaxIterations = t.BootstrapPhase2MaxRootIterations;
    lLimits.MaxPostBootIterations = t.BootstrapPhase2MaxRootPostBootIterations;
    lLimits.BestBefore = true;
    lLimits.BudgetEndMs = lStart + lBudget;
    RunBootstrapLoop(lLimits, nullptr);
  }
  theVariants = std::move(lRootStack);
}

TKvOstraOptimizer::TFirstPieceDescentPlan TKvOstraOptimizer::PlanFirstPieceDescent(
    const TKvTuning& aTuning, std::int64_t aHardLimitMs, std::int64_t aOffsetMs, std::size_t aRoots,
    std::size_t aStripRootsBegin, std::size_t aStripRootsEnd) {
  TFirstPieceDescentPlan lPlan;
  if (aHardLimitMs <= 0 || aStripRootsEnd <= aStripRootsBegin || aStripRootsEnd >= aRoots) return lPlan;
  const std::int64_t lShare = Phase1ShareMs(aTuning, aHardLimitMs, aOffsetMs);
  if (lShare / 2 <= 0) return lPlan;
  lPlan.Roots = aRoots - aStripRootsEnd;
  lPlan.BudgetMs = lShare / 2;
  return lPlan;
}

// The remnant-strip roots lie beneath the roots that begin with a piece, so the first phase spends its iterations
// on them and, under a hard limit, seldom reaches the first pieces chosen. Those roots get a descent of their own:
// the first phase's loop over copies, the lowest of them first, for half the first phase's time.
void TKvOstraOptimizer::RunFirstPieceDescent(const std::vector<const TKvOstraCandidate*>& aRoots) {
  const TKvTuning& t = theConfiguration.Tuning;
  const TFirstPieceDescentPlan lPlan = PlanFirstPieceDescent(t, theHardLimitMs, theSearchScheduleOffsetMs,
                                                             aRoots.size(), theStripRootsBegin, theStripRootsEnd);
  if (lPlan.Roots == 0) return;
  TKvOstraVariants lRootStack = std::move(theVariants);
  theVariants.clear();
  for (std::size_t i = 0; i < lPlan.Roots; ++i) theVariants.push_back(std::make_unique<TKvOstraCandidate>(*aRoots[i]));
  TBootstrapLimits lLimits;
  lLimits.DeadlineMs = ElapsedMs() + lPlan.BudgetMs;
  lLimits.MaxIterations = t.BootstrapPhase1MaxIterations;
  lLimits.MaxPostBootIterations = t.BootstrapPhase1MaxPostBootIterations;
  const std::int64_t lBefore = theVariantsExpanded.load(std::memory_order_relaxed);
  RunBootstrapLoop(lLimits, nullptr);
  theFirstPieceDescentIterations = static_cast<std::int32_t>(
      std::min<std::int64_t>(theVariantsExpanded.load(std::memory_order_relaxed) - lBefore, cMaxSteps));
  theVariants = std::move(lRootStack);
}

void TKvOstraOptimizer::RunBootstrapPhases() {
  std::vector<const TKvOstraCandidate*> lRoots;  // top first; the root stack keeps owning them
  for (auto it = theVariants.rbegin(); it != theVariants.rend(); ++it) lRoots.push_back(it->get());
  const bool lTimeshare =
      static_cast<std::int32_t>(lRoots.size()) >= theConfiguration.Tuning.BootstrapTimeshareMinRoots;
  theFastMethod = true;
  theVeryFastMethod = true;
  theFirstPieceDescentIterations = 0;
  RunBootstrapPhase1(lRoots);
  if (lTimeshare && theHardLimitMs > 0 && !IsSearchStopped()) RunBootstrapPhase2(lRoots);
  if (!IsSearchStopped()) RunFirstPieceDescent(lRoots);
  theFastMethod = false;
  theVeryFastMethod = false;
}

TKvOstraVariants TKvOstraOptimizer::CollectMainRoots(TKvOstraVariants& aReuseSeeds,
                                                     std::unique_ptr<TKvOstraCandidate>& aTallAnchorSeed) {
  TKvOstraVariants lRoots;
  lRoots.reserve(theVariants.size() + aReuseSeeds.size() + 1);
  if (aTallAnchorSeed) lRoots.push_back(std::move(aTallAnchorSeed));
  for (auto it = theVariants.rbegin(); it != theVariants.rend(); ++it) lRoots.push_back(std::move(*it));
  theVariants.clear();
  for (auto& s : aReuseSeeds) lRoots.push_back(std::move(s));
  aReuseSeeds.clear();
  return lRoots;
}

bool TKvOstraOptimizer::IsUnitBudgetSpent() const {
  if (theHardLimitMs > 0 || theUnitBase == cNoUnit || !HasBestScore()) return false;
  const auto lReached = [](std::int32_t aCount, std::int32_t aBound) { return aBound >= 1 && aCount >= aBound; };
  return lReached(theUnitExpansions, theUnitBounds.Expansions) ||
         lReached(theExpansionsSinceBetter, theUnitBounds.SinceBetter);
}

void TKvOstraOptimizer::CountUnitExpansion(const TKvOstraCandidate& aVariant) {
  if (theUnitBase == cNoUnit || theVariants.size() < theUnitBase || aVariant.GetFirstLevel()) {
    theUnitBase = theVariants.size();
    theUnitExpansions = 0;
    theExpansionsSinceBetter = 0;
  }
  ++theUnitExpansions;
  if (HasBestScore()) ++theExpansionsSinceBetter;
}

void TKvOstraOptimizer::ContinueReuseSeedInUnit(std::unique_ptr<TKvReuseSeedCandidate> aSeed,
                                                std::int64_t aDeadlineMs) {
  // The seed's search keeps a best of its own; only a layout better than the run's restarts the count.
  const double lBestBefore = theBestScore;
  const std::int64_t lExpandedBefore = theVariantsExpanded.load(std::memory_order_relaxed);
  const std::int32_t lUnitBefore = theUnitExpansions;
  const std::int32_t lSinceBefore = theExpansionsSinceBetter;
  const auto lLeft = [](std::int32_t aBound, std::int32_t aCount) {
    return aBound >= 1 ? std::max(aBound - aCount, 0) : cMaxSteps;
  };
  if (HasBestScore())
    theTemplateIterationCap =
        std::min(lLeft(theUnitBounds.Expansions, lUnitBefore), lLeft(theUnitBounds.SinceBetter, lSinceBefore));
  struct TClearCap {
    std::int32_t& Cap;
    ~TClearCap() { Cap = -1; }
  } lClear{theTemplateIterationCap};
  ContinueReuseSeed(std::move(aSeed), aDeadlineMs);
  const std::int64_t lStep = theVariantsExpanded.load(std::memory_order_relaxed) - lExpandedBefore;
  const auto lAdd = [lStep](std::int32_t aCount) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(aCount + lStep, cMaxSteps));
  };
  theUnitExpansions = lAdd(lUnitBefore);
  if (theBestScore > lBestBefore)
    theExpansionsSinceBetter = 0;
  else if (HasBestScore())
    theExpansionsSinceBetter = lAdd(lSinceBefore);
}

void TKvOstraOptimizer::GiveUpUnit() {
  if (theUnitBase < theVariants.size()) theVariants.resize(theUnitBase);
  theUnitBase = cNoUnit;
}

void TKvOstraOptimizer::DrainVariants(std::int32_t aQuantum) {
  const TKvTuning& t = theConfiguration.Tuning;
  std::int32_t lSteps = 0;
  theUnitBase = cNoUnit;
  while (!IsCancelled() && !theVariants.empty() && lSteps < aQuantum) {
    if (IsRootPaused()) WaitWhileRootPaused();
    std::unique_ptr<TKvOstraCandidate> v = std::move(theVariants.back());
    theVariants.pop_back();
    CountUnitExpansion(*v);
    theVariantsExpanded.fetch_add(1, std::memory_order_relaxed);
    ++lSteps;
    if (theDrainSyncFn && t.ParallelSyncInterval > 0 && lSteps % t.ParallelSyncInterval == 0) theDrainSyncFn(*this);
    if (IsSearchStopped()) break;
    if (auto* lSeed = dynamic_cast<TKvReuseSeedCandidate*>(v.get())) {
      std::unique_ptr<TKvReuseSeedCandidate> lOwned(lSeed);
      v.release();
      std::int64_t lDeadline = ElapsedMs() + cStepDeadlineMs;
      if (theHardLimitMs > 0) lDeadline = std::min(lDeadline, theHardLimitMs);
      if (theHardLimitMs > 0) {
        ContinueReuseSeed(std::move(lOwned), lDeadline);
      } else {
        ContinueReuseSeedInUnit(std::move(lOwned), lDeadline);
        if (IsUnitBudgetSpent()) GiveUpUnit();
      }
      if (theParentForCancel == nullptr && IsSuspendRequested()) AnswerSuspendRequest();
      continue;
    }
    // A new root: the method switch starts over and the progress moves on.
    if (v->GetFirstLevel()) {
      theFastMethodSwitchMs = ElapsedMs();
      theFastMethod = false;
      theVeryFastMethod = false;
      AdvanceProgressStep();
      v->SetFirstLevel(false);
    }
    const std::int64_t lNow = ElapsedMs();
    UpdateMethodSpeed(lNow);
    const std::int64_t lDeadline = theHardLimitMs > 0 ? std::min(lNow + cStepDeadlineMs, theHardLimitMs) : 0;
    if (!(theDrainDeferFn && theDrainDeferFn(*this, v))) {
      const std::int32_t lTries = theVeryFastMethod ? 1 : (theFastMethod ? 2 : std::max(1, theTryConfig.NextStepTries));
      if (!ContinueVariant(*v, lTries, false, false, lDeadline)) theVariants.push_back(std::move(v));
    }
    if (IsUnitBudgetSpent()) GiveUpUnit();
    if (theParentForCancel == nullptr && IsSuspendRequested()) AnswerSuspendRequest();
  }
}

void TKvOstraOptimizer::AnswerSuspendRequest() {
  // The clones wait while this optimiser is held in the callback, not only while the request stands.
  theInSuspend.store(true, std::memory_order_release);
  const auto lEnd = MakeScopeGuard([this] { theInSuspend.store(false, std::memory_order_release); });
  ClearSuspendRequest();
  if (OnReadyForSuspend) OnReadyForSuspend();
}

bool TKvOstraOptimizer::IsRootPaused() const {
  const TKvOstraOptimizer* lRoot = theParentForCancel;
  if (lRoot == nullptr) return false;
  while (lRoot->theParentForCancel != nullptr) lRoot = lRoot->theParentForCancel;
  return lRoot->theSuspendRequested.load(std::memory_order_acquire) ||
         lRoot->theInSuspend.load(std::memory_order_acquire);
}

void TKvOstraOptimizer::WaitWhileRootPaused() {
  while (IsRootPaused() && !IsSearchStopped()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void TKvOstraOptimizer::RunMainSearch(TKvOstraVariants& aRoots) {
  if (aRoots.empty()) return;
  if (aRoots.size() > 1) {
    std::int32_t lWanted = static_cast<std::int32_t>(aRoots.size()) - 1;
    if (theMaxThreads > 0) lWanted = std::min(lWanted, theMaxThreads - 1);
    TKvBudgetLease lWorkers(lWanted);
    if (lWorkers.Granted() > 0) {
      RunMainDfsParallel(aRoots, std::move(lWorkers));
      return;
    }
  }
  for (auto it = aRoots.rbegin(); it != aRoots.rend(); ++it) theVariants.push_back(std::move(*it));
  aRoots.clear();
  DrainVariants(cMaxSteps);
}

// ---- Reuse-template phase ----

struct TKvOstraOptimizer::TReusePhase {
  ostra::TReusePhasePlan Plan;
  // The threads granted beside the calling one, held until the parallel run ends.
  TKvBudgetLease Lease;
  std::int32_t Workers = 0;
  std::vector<TKvReuseTemplateResult> Results;
  // One byte per template (each written by the one thread that took the template).
  std::vector<std::uint8_t> HasResult;
};

void TKvOstraOptimizer::PlanReusePhase(TReusePhase& aPhase, std::size_t aTemplates) {
  const std::int32_t n = static_cast<std::int32_t>(aTemplates);
  aPhase.Plan = ostra::PlanReusePhase(theHardLimitMs, theSearchScheduleOffsetMs, ElapsedMs(),
                                      theConfiguration.Tuning.ReuseBootstrapTimeFraction, n, theHasSameStockGroups);
  const std::int32_t lLimit = aPhase.Plan.TemplateLimit;
  if (lLimit >= theConfiguration.Tuning.ReuseParallelMinTemplates) {
    std::int32_t lWanted = lLimit - 1;
    if (theMaxThreads > 0) lWanted = std::min(lWanted, theMaxThreads - 1);
    if (lWanted > 0) {
      aPhase.Lease = TKvBudgetLease(lWanted);
      aPhase.Workers = aPhase.Lease.Granted();
    }
  }
  if (aPhase.Workers > 0 && aPhase.Plan.BudgetMs > 0 && lLimit > 0 && IsBoundedSearch())
    aPhase.Plan.TimePerTemplateMs = ostra::ParallelTimePerTemplateMs(aPhase.Plan.BudgetMs, aPhase.Workers, n);
  aPhase.Results.resize(aTemplates);
  aPhase.HasResult.assign(aTemplates, 0);
}

// The templates taken one at a time by the calling thread and a clone on each granted thread; results and
// publication as on one thread, the first fault raised once every thread ended.
void TKvOstraOptimizer::RunReuseTemplatesParallel(TReusePhase& aPhase, const TKvOstraVariants& aTemplates) {
  struct TBack {
    TKvOstraOptimizer& Self;
    std::function<void(const TKvOstraCandidate&)> Original;
    TKvBudgetLease Lease;
    ~TBack() {
      Self.OnFoundBetter = Original;
      Self.thePauseAtTemplateSteps = false;
    }
  } lBack{*this, OnFoundBetter, std::move(aPhase.Lease)};
  ostra::TSerialPublication lPublication(*this, lBack.Original, theOnFoundBetterGate);
  const auto lReport = [&lPublication](const TKvOstraCandidate& c) { lPublication.Report(c); };
  std::vector<std::unique_ptr<TKvOstraOptimizer>> lClones;
  for (std::int32_t i = 0; i < aPhase.Workers; ++i) {
    lClones.push_back(CloneForParallelWorker());
    TKvOstraOptimizer& c = *lClones.back();
    c.OnFoundBetter = lReport;
    c.theOnFoundBetterGate = theOnFoundBetterGate;
    c.SetBestFigures(GetBestFigures());
    c.thePauseAtTemplateSteps = true;
  }
  OnFoundBetter = lReport;
  thePauseAtTemplateSteps = true;
  std::atomic<std::int32_t> lNext{-1};
  const auto lWork = [&](TKvOstraOptimizer& aOpt, std::int32_t) {
    const ostra::TReusePhasePlan& p = aPhase.Plan;
    while (!aOpt.IsCancelled() && !aOpt.IsSearchStopped() &&
           !(p.WarmupDeadlineMs > 0 && aOpt.ElapsedMs() >= p.WarmupDeadlineMs)) {
      const std::int32_t lIdx = lNext.fetch_add(1, std::memory_order_relaxed) + 1;
      if (lIdx >= p.TemplateLimit) break;
      const auto i = static_cast<std::size_t>(lIdx);
      if (aTemplates[i]->GetSegment() == nullptr) continue;
      aOpt.RunReuseTemplate(*aTemplates[i], aPhase.Results[i], p.TimePerTemplateMs, p.WarmupDeadlineMs);
      aPhase.HasResult[i] = 1;
    }
  };
  const std::vector<ostra::TWorkerFault> lFaults =
      ostra::RunOnWorkerThreads(*this, lClones, OnReuseTemplateThreadStart, lWork);
  OnFoundBetter = lBack.Original;
  theOnFoundBetterGate = std::max(theOnFoundBetterGate, lPublication.Gate());
  for (const ostra::TWorkerFault& f : lFaults)
    if (f.Failed) throw Exception("Reuse-template worker: " + f.Text);
  for (const auto& c : lClones) AddWorkerCounters(*c);
}

void TKvOstraOptimizer::RunReuseTemplatesSerial(TReusePhase& aPhase, const TKvOstraVariants& aTemplates) {
  const ostra::TReusePhasePlan& p = aPhase.Plan;
  for (std::int32_t lIdx = 0; lIdx < p.TemplateLimit; ++lIdx) {
    if (IsSearchStopped() || (p.WarmupDeadlineMs > 0 && ElapsedMs() >= p.WarmupDeadlineMs)) break;
    const auto i = static_cast<std::size_t>(lIdx);
    if (aTemplates[i]->GetSegment() == nullptr) continue;
    RunReuseTemplate(*aTemplates[i], aPhase.Results[i], p.TimePerTemplateMs, p.WarmupDeadlineMs);
    aPhase.HasResult[i] = 1;
  }
}

// The best template result becomes the best figures (the earlier one of equal scores); without same-stock groups
// the templates not run become reuse seeds, and the work the runs left open joins them.
void TKvOstraOptimizer::MergeReuseTemplateResults(TReusePhase& aPhase, const TKvOstraVariants& aTemplates,
                                                  TKvOstraVariants& aReuseSeeds) {
  std::size_t lBest = aTemplates.size();
  for (std::size_t i = 0; i < aTemplates.size(); ++i)
    if (aPhase.HasResult[i] != 0 &&
        (lBest == aTemplates.size() || IsBetterScore(aPhase.Results[lBest].Best.Score, aPhase.Results[i].Best.Score)))
      lBest = i;
  if (lBest < aTemplates.size()) SetBestFigures(aPhase.Results[lBest].Best);
  theReuseTemplatesRun =
      static_cast<std::int32_t>(std::count(aPhase.HasResult.begin(), aPhase.HasResult.end(), std::uint8_t{1}));
  if (theHasSameStockGroups || IsSearchStopped()) return;
  for (std::size_t i = 0; i < aTemplates.size(); ++i) {
    if (aPhase.HasResult[i] == 0) {
      if (aTemplates[i]->GetSegment() == nullptr) continue;
      auto lSeed = std::make_unique<TKvReuseSeedCandidate>(*aTemplates[i]);
      lSeed->SetConfiguration(RootConfigurationPointer());
      aReuseSeeds.push_back(std::move(lSeed));
      continue;
    }
    TKvOstraVariants& lPending = aPhase.Results[i].Pending;
    for (auto it = lPending.rbegin(); it != lPending.rend(); ++it) aReuseSeeds.push_back(std::move(*it));
    lPending.clear();
  }
}

void TKvOstraOptimizer::RunReuseTemplatePhase(TKvOstraVariants& aTemplates, TKvOstraVariants& aReuseSeeds) {
  // The variant stack, the levels and (when they were better, or the phase failed) the best figures as they were
  // before; the templates are freed.
  struct TRestore {
    TKvOstraOptimizer& Self;
    TKvOstraVariants& Templates;
    TKvOstraVariants Variants;
    TOptimizationLevels Levels;
    TKvOstraBestFigures Best;
    bool Merged = false;
    ~TRestore() {
      Self.theVariants = std::move(Variants);
      Self.theTryConfig.OptimizationLevels = Levels;
      if (!Merged || Best.Score > Self.theBestScore) Self.SetBestFigures(Best);
      Templates.clear();
    }
  } lRestore{*this, aTemplates, std::move(theVariants), theTryConfig.OptimizationLevels, GetBestFigures()};
  theVariants.clear();
  theReuseTemplatesRun = 0;
  if (aTemplates.empty() || IsSearchStopped()) return;
  theTryConfig.OptimizationLevels.Include(olOnlyFastMethod);
  TReusePhase lPhase;
  PlanReusePhase(lPhase, aTemplates.size());
  if (lPhase.Workers > 0)
    RunReuseTemplatesParallel(lPhase, aTemplates);
  else
    RunReuseTemplatesSerial(lPhase, aTemplates);
  MergeReuseTemplateResults(lPhase, aTemplates, aReuseSeeds);
  lRestore.Merged = true;
}

// The phases after the roots, in their order; each is skipped once the search stops.
void TKvOstraOptimizer::RunPhases(bool aDirection) {
  theTallAnchorSeed.reset();
  theTopRowSideSeeds.clear();
  theReuseTemplates.clear();
  ProveSameStockExactTargets();
  SeedSameStockBatches();
  SearchIndependentPriorityLane();
  PrepareRoots(aDirection);
  // One step per root, the tall-anchor seed (searched first) included.
  SetProgressSteps(
      std::max<std::int32_t>(1, static_cast<std::int32_t>(theVariants.size()) + (theTallAnchorSeed ? 1 : 0)));
  if (!IsSearchStopped()) RunBootstrapPhases();
  if (!IsSearchStopped()) PushCutExcessSeeds();
  TKvOstraVariants lReuseSeeds;
  if (!IsSearchStopped()) RunReuseTemplatePhase(theReuseTemplates, lReuseSeeds);
  theReuseTemplates.clear();
  if (!IsSearchStopped()) RunTopRowSidePilot(theTopRowSideSeeds);
  theTopRowSideSeeds.clear();
  theFastMethodSwitchMs = ElapsedMs();
  if (IsSearchStopped()) return;
  TKvOstraVariants lRoots = CollectMainRoots(lReuseSeeds, theTallAnchorSeed);
  RunMainSearch(lRoots);
}

void TKvOstraOptimizer::Run() {
  ResetNearEndReflection();
  theSearchScheduleOffsetMs = 0;
  struct TRunScope {
    TKvOstraOptimizer& Self;
    std::int32_t SavedMaxThreads;
    TKvBudgetLease CallingSlot{};
    bool Failed = false;
    ~TRunScope() {
      Self.WriteRunProfile(Failed);
      Self.theSearchTrace.reset();
      Self.theMaxThreads = SavedMaxThreads;
      Self.theVariants.clear();
      Self.EndGroupingAlternatives();
      Self.theSameStockExactSeeds.clear();
      Self.theTallAnchorSeed.reset();
      Self.theTopRowSideSeeds.clear();
      Self.theReuseTemplates.clear();
      ClearCandidateThreadScratch();
    }
  } lScope{*this, theMaxThreads};
  if (theHasSameStockGroups) {
    theMaxThreads = 1;
    BeginGroupingAlternatives();
  }
  if (!theCallingThreadBudgeted) lScope.CallingSlot = TKvBudgetLease(1);
  StartRunClock();
  const std::int32_t lTraceLimit =
      theSearchTraceLimit >= 0 ? theSearchTraceLimit : theConfiguration.Tuning.SearchTraceDefaultLimit;
  theSearchTrace = TKvOstraSearchTrace::Open(theSearchTraceFileName, lTraceLimit);
  const TKvCandidateThreadHookScope lHook(&TKvOstraOptimizer::IsStopDueHook, this);
  theAnyBestCommitted = HasBestScore();
  theNoBestDeadlineMs = 0;
  const bool lDirection = RunDirection();
  try {
    RunPhases(lDirection);
  } catch (...) {
    lScope.Failed = true;
    // The best complete grouping found so far still goes out; the failure itself passes on.
    try {
      PublishBestGroupingAlternative();
    } catch (...) {
    }
    throw;
  }
  PublishBestGroupingAlternative();
  CompleteProgressSteps();
  if (OnFinished) OnFinished();
}
