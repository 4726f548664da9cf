/*
 * Plans the time for the reuse templates and searches each one briefly on a private variant stack.
 * A run swaps theVariants out, resets the best figures, makes a first step and then expands from
 * the back of the stack until time, iterations or variants run out. Same-stock work takes
 * RunOneReuseTemplate, which reports only the best figures; other work takes
 * RunCooperativeReuseWork, which also hands back unexpanded variants and the unfinished seed.
 * ContinueReuseSeed resumes such a seed and restores the optimiser's settings afterwards.
 * Throughout, a deadline of 0 means there is none.
 */
#include "Ostra/Reuse/uKvOstraReuseRuns.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "Driver/uKvAlgorithmPieces.h"
#include "uZrExceptions.h"

namespace ostra {

// The warm-up lasts at most two seconds and a negative budget counts as none: a start at 300 with
// a budget of 5000 gives 2300, with a budget of -50 it gives 300.
std::int64_t ComputeReuseWarmupDeadline(bool aSameStockGroups, std::int64_t aStartMs, std::int64_t aBudgetMs) {
  return aSameStockGroups ? 0 : aStartMs + std::clamp<std::int64_t>(aBudgetMs, 0, 2000);
}

// A hard limit of 60000 from offset 0, a start at 1000, a fraction of 0.1 and 11 templates give a
// budget of 6000, 500 for each template and a warm-up until 3000.
TReusePhasePlan PlanReusePhase(std::int64_t aHardLimitMs, std::int64_t aScheduleOffsetMs, std::int64_t aStartMs,
                               double aFraction, std::int32_t aTemplates, bool aSameStockGroups) {
  TReusePhasePlan p;
  p.TemplateLimit = aTemplates;
  // One share more than there are templates, which also keeps the divisor above zero when there
  // are none.
  const std::int64_t lShares = std::int64_t{aTemplates} + 1;
  if (aHardLimitMs > 0) {
    const auto lShare =
        static_cast<std::int64_t>(std::nearbyint(static_cast<double>(aHardLimitMs - aScheduleOffsetMs) * aFraction));
    // The share is cut to the time left before the hard limit. If the start is already past it the
    // budget is negative, and no template runs.
    p.BudgetMs = std::min(lShare, aHardLimitMs - aStartMs);
    p.WarmupDeadlineMs = ComputeReuseWarmupDeadline(aSameStockGroups, aStartMs, p.BudgetMs);
    if (p.BudgetMs > 0) {
      p.TimePerTemplateMs = p.BudgetMs / lShares;
    } else {
      p.TemplateLimit = 0;
    }
  } else if (!aSameStockGroups) {
    // Without a hard limit ungrouped work gets a fixed two seconds; same-stock work keeps all
    // times at 0 and its full number of templates.
    p.BudgetMs = 2000;
    p.WarmupDeadlineMs = ComputeReuseWarmupDeadline(false, aStartMs, 2000);
    p.TimePerTemplateMs = 2000 / lShares;
  }
  // Whole-number division can leave a share of 0, as with 2000 templates in 2000 ms.
  // RunCooperativeReuseWork would read that as no limit per template, so none are run instead.
  if (!aSameStockGroups && p.TimePerTemplateMs < 1) p.TemplateLimit = 0;
  return p;
}

// The workers and the calling thread share the budget, so each template gets more than in a serial
// run: 6000 ms, 3 workers and 8 templates give 6000 * 4 / 12 = 2000.
std::int64_t ParallelTimePerTemplateMs(std::int64_t aBudgetMs, std::int32_t aWorkers, std::int32_t aTemplates) {
  return aBudgetMs * (std::int64_t{aWorkers} + 1) / (std::int64_t{aTemplates} + aWorkers + 1);
}

}  // namespace ostra

namespace {

constexpr const char* cUnassignedTemplate = "RunOneReuseTemplate: caller must filter unassigned-segment templates";
constexpr std::int64_t cTemplateMarginMs = 50;

}  // namespace

// The state of one template run: the private variant stack in place of the optimiser's (given back, with the
// speed flags cleared, on every path), the per-piece stacks of a bounded first step and the counters.
struct TKvOstraOptimizer::TTemplateRun {
  // Saved starts empty, so the swap leaves theVariants empty for the run. The destructor swaps
  // back, and whatever the run left on its stack is destroyed with Saved; variants to be kept must
  // be moved out before that.
  explicit TTemplateRun(TKvOstraOptimizer& aOptimizer) : Optimizer(aOptimizer) { Saved.swap(Optimizer.theVariants); }
  ~TTemplateRun() {
    Optimizer.theFastMethod = false;
    Optimizer.theVeryFastMethod = false;
    Optimizer.theVariants.swap(Saved);
  }
  TTemplateRun(const TTemplateRun&) = delete;
  TTemplateRun& operator=(const TTemplateRun&) = delete;

  TKvOstraOptimizer& Optimizer;
  TKvOstraVariants Saved;
  bool Direction = false;
  std::int64_t DeadlineMs = 0;
  // One stack for each first piece, filled only in a bounded search and merged into theVariants by
  // RunTemplateSearch.
  std::vector<TKvOstraVariants> PerPiece;
  std::vector<std::int32_t> Defects;
  std::int32_t Found = 0;
  std::int32_t Rejected = 0;
  std::int32_t Tries = 0;
  std::int32_t Iterations = 0;
  bool Completed = false;
};

bool TKvOstraOptimizer::ShouldStopTemplate(std::int64_t aDeadlineMs) {
  return IsSearchStopped() || (aDeadlineMs > 0 && ElapsedMs() >= aDeadlineMs);
}

// Turns true 50 ms before ShouldStopTemplate would, so a step that may take a while is not begun
// just before the end: with a deadline of 1000 it holds from 950 on. Unlike that test it also
// watches the hard limit.
bool TKvOstraOptimizer::IsNearTemplateDeadline(std::int64_t aDeadlineMs) {
  if (IsSearchStopped()) return true;
  const std::int64_t e = ElapsedMs() + cTemplateMarginMs;
  return (aDeadlineMs > 0 && e >= aDeadlineMs) || (theHardLimitMs > 0 && e >= theHardLimitMs);
}

void TKvOstraOptimizer::PauseAtTemplateStep() {
  if (!thePauseAtTemplateSteps) return;
  // An optimiser with a parent waits on the root's pause state; one without a parent answers the
  // suspend request itself.
  if (theParentForCancel != nullptr) {
    if (IsRootPaused()) WaitWhileRootPaused();
  } else if (IsSuspendRequested()) {
    AnswerSuspendRequest();
  }
}

void TKvOstraOptimizer::BeginTemplateSearch(TTemplateRun& aRun) {
  constexpr double cNoCost = 1e308;
  // The figures start at the worst values so that the template is judged by its own results. The
  // best known before is lost here unless the caller has kept it, as ContinueReuseSeed does.
  SetBestFigures({-std::numeric_limits<double>::infinity(), cNoCost, cNoCost, cNoCost, 0.0, 0.0, 0});
  for (std::int32_t i = 0; i < theMyPieces->Count() && !ShouldStopTemplate(aRun.DeadlineMs); ++i)
    theSearchState[static_cast<std::size_t>((*theMyPieces)[i]->SearchGroupId)] = 0;
}

// The first step: through the depth-first step itself for same-stock work, both orientations of the one piece
// left, or the first pieces of the try's chooser.
void TKvOstraOptimizer::TemplateFirstStep(const TKvOstraCandidate& aTemplate, TTemplateRun& aRun,
                                          TKvReuseSeedCandidate* aSeed) {
  // The three routes differ in what they leave behind: the same-stock route and the single-group
  // route fill theVariants, while the piece route may fill PerPiece instead. The same-stock route
  // does not touch the seed.
  const std::int32_t lTries = theTryConfig.FirstStepTries;
  const bool lOneGroup = aTemplate.GetAvailableGroups().size() == 1;
  if (theHasSameStockGroups && (aTemplate.HasOpenSameStockGroup() || !IsBoundedSearch()) && !lOneGroup && lTries >= 1 &&
      !IsNearTemplateDeadline(aRun.DeadlineMs)) {
    auto lCopy = std::make_unique<TKvOstraCandidate>(aTemplate);
    lCopy->SetFirstLevel(true);
    // When the step reports the copy as unfinished it goes back on the stack, and
    // RunTemplateSearch carries on with it.
    if (!ContinueVariant(*lCopy, lTries, aRun.Direction, true, aRun.DeadlineMs))
      theVariants.push_back(std::move(lCopy));
    return;
  }
  if (lOneGroup) {
    // Without a seed the orientation starts at 0 and is forgotten; with one the seed's own counter
    // is passed by reference, so a later call begins where this one stopped.
    std::int32_t lNext = 0;
    TemplateSingleGroupStep(aTemplate, aRun, aSeed != nullptr ? aSeed->SeedNextRotation : lNext, aSeed != nullptr);
    if (aSeed != nullptr) aSeed->SeedCompleted = aSeed->SeedNextRotation > 1;
    return;
  }
  // Tries may start above 0 for a resumed seed, so the limit applies to all its calls together.
  // Leaving the loop because time is short sets nothing, and the seed stays incomplete.
  while (aRun.Tries < lTries && !IsNearTemplateDeadline(aRun.DeadlineMs)) {
    if (!TemplatePieceStep(aTemplate, aRun)) {
      aRun.Completed = true;
      break;
    }
  }
  if (aRun.Tries >= lTries) aRun.Completed = true;
  if (aSeed != nullptr) aSeed->SeedCompleted = aRun.Completed;
}

// The one piece left at the segment's corner from orientation aNextRotation on (0 unturned, 1 turned, 2 done).
// Children made when the deadline comes near are dropped, unless aKeepNearDeadline, which instead leaves the
// orientations not reached for a later call.
void TKvOstraOptimizer::TemplateSingleGroupStep(const TKvOstraCandidate& aTemplate, TTemplateRun& aRun,
                                                std::int32_t& aNextRotation, bool aKeepNearDeadline) {
  if (ShouldStopTemplate(aRun.DeadlineMs) || aTemplate.GetAvailableGroupPieces().empty()) return;
  const std::int32_t i = aTemplate.GetAvailableGroupPieces().front();
  TKvOstraPiece& lPiece = *(*theMyPieces)[i];
  TKvOstraVariants lChildren;
  for (; aNextRotation <= 1; ++aNextRotation) {
    if (aKeepNearDeadline && IsNearTemplateDeadline(aRun.DeadlineMs)) break;
    TPlacement p;
    if (!TryPlaceAtSegmentOrigin(aTemplate, lPiece, aNextRotation == 1, p) || IsNearTemplateDeadline(aRun.DeadlineMs))
      continue;
    if (theConfiguration.HasDefects && CollectPlacementDefects(lPiece, p, aRun.Defects)) continue;
    AddPlacementVariants(lChildren, aTemplate, lPiece, i, p, aRun.Found, aRun.Rejected, false);
  }
  if (!aKeepNearDeadline && IsNearTemplateDeadline(aRun.DeadlineMs)) return;
  // Moved over in reverse, so that the first child made lies at the back and is expanded first.
  for (auto it = lChildren.rbegin(); it != lChildren.rend(); ++it) theVariants.push_back(std::move(*it));
}

// One first piece by the try's chooser; false when none is left. A piece chosen as the deadline comes near is
// not counted and its group not marked, so that a resumed seed tries it again.
bool TKvOstraOptimizer::TemplatePieceStep(const TKvOstraCandidate& aTemplate, TTemplateRun& aRun) {
  TKvOstraCandidate lCopy(aTemplate);
  // The whole state is kept, not just the mark of one group, so the undo below also covers
  // anything the chooser changed.
  const std::vector<std::uint8_t> lStateBefore = theSearchState;
  TPlacement p;
  const std::int32_t i = ChooseFirstPiece(lCopy, p, aRun.Direction);
  if (i < 0) return false;
  MarkGroupTried(i);
  ++aRun.Tries;
  if (IsNearTemplateDeadline(aRun.DeadlineMs)) {
    theSearchState = lStateBefore;
    --aRun.Tries;
    return true;
  }
  // The skipped piece has used up a try all the same; returning true lets the caller go on to the
  // next choice.
  if (SkipsTriedGroupPiece(lCopy, i, p.Rotated)) return true;
  TKvOstraPiece& lPiece = *(*theMyPieces)[i];
  // In a bounded search each first piece keeps its children apart, so that the pieces pushed last
  // cannot take all the time.
  if (IsBoundedSearch()) {
    TKvOstraVariants lOwn;
    PushPieceVariants(lOwn, lCopy, lPiece, i, p.Rotated, aRun.Defects, aRun.Found, aRun.Rejected);
    if (!lOwn.empty()) aRun.PerPiece.push_back(std::move(lOwn));
  } else {
    PushPieceVariants(theVariants, lCopy, lPiece, i, p.Rotated, aRun.Defects, aRun.Found, aRun.Rejected);
  }
  return true;
}

// An earlier available piece of the same search group stands for the group in this orientation already.
bool TKvOstraOptimizer::SkipsTriedGroupPiece(const TKvOstraCandidate& aCandidate, std::int32_t aPieceIndex,
                                             bool aRotated) const {
  const std::int32_t lGroup = (*theMyPieces)[aPieceIndex]->SearchGroupId;
  if ((theSearchState[static_cast<std::size_t>(lGroup)] & (aRotated ? sfRotated : sfOriginal)) == 0) return false;
  // The scan follows the order of the available pieces and stops at whichever comes first. If 2, 5
  // and 7 share a group already tried this way round, 5 meets 2 and is skipped, while 2 meets
  // itself and is not.
  for (const std::int32_t lIdx : aCandidate.GetAvailablePieces()) {
    if (lIdx == aPieceIndex) return false;
    if ((*theMyPieces)[lIdx]->SearchGroupId == lGroup) return true;
  }
  return false;
}

void TKvOstraOptimizer::ContinueTemplateVariant(TTemplateRun& aRun) {
  PauseAtTemplateStep();
  // Taken off the stack before the step, because children are pushed on the same stack and could
  // move its storage. An unfinished variant goes back on top of them.
  std::unique_ptr<TKvOstraCandidate> v = std::move(theVariants.back());
  theVariants.pop_back();
  ++aRun.Iterations;
  theVariantsExpanded.fetch_add(1, std::memory_order_relaxed);
  v->SetFirstLevel(false);
  if (!ContinueVariant(*v, 2, false, false, aRun.DeadlineMs)) theVariants.push_back(std::move(v));
}

// At the very fast speed: the per-piece stacks of a bounded first step in time shares of their own (the last
// first), then everything on the private stack until the deadline, the iteration cap or an empty stack.
void TKvOstraOptimizer::RunTemplateSearch(TTemplateRun& aRun) {
  std::int32_t lCap = theConfiguration.Tuning.ReuseBootstrapMaxIterations;
  // A negative cap means the optimiser has none of its own; it can only lower the configured one.
  if (theTemplateIterationCap >= 0) lCap = std::min(lCap, theTemplateIterationCap);
  theFastMethod = true;
  theVeryFastMethod = true;
  if (aRun.DeadlineMs > 0) {
    for (std::size_t k = aRun.PerPiece.size(); k-- > 0;) {
      const std::int64_t lNow = ElapsedMs(), lLeft = aRun.DeadlineMs - lNow;
      if (lLeft <= 0) break;
      // Time left is divided among the stacks still to run, so what one does not use passes to the
      // others. With 900 ms and three stacks the first gets 300; if it is done after 100, the next
      // gets 800 / 2 = 400.
      const std::int64_t lSliceEnd = lNow + lLeft / static_cast<std::int64_t>(k + 1);
      // ContinueTemplateVariant works on theVariants alone, so the piece's stack is swapped in for
      // its slice and back out with its leftovers.
      theVariants.swap(aRun.PerPiece[k]);
      while (!theVariants.empty() && ElapsedMs() < lSliceEnd && aRun.Iterations < lCap &&
             !ShouldStopTemplate(aRun.DeadlineMs))
        ContinueTemplateVariant(aRun);
      theVariants.swap(aRun.PerPiece[k]);
    }
  }
  // Without a deadline the stacks come here untouched. The last one ends on top, so its variants
  // are expanded first.
  for (TKvOstraVariants& s : aRun.PerPiece)
    for (auto& v : s) theVariants.push_back(std::move(v));
  aRun.PerPiece.clear();
  while (!ShouldStopTemplate(aRun.DeadlineMs) && !theVariants.empty() && aRun.Iterations < lCap)
    ContinueTemplateVariant(aRun);
  theFastMethod = false;
  theVeryFastMethod = false;
}

void TKvOstraOptimizer::RunOneReuseTemplate(const TKvOstraCandidate& aTemplate, TKvReuseTemplateResult& aResult,
                                            std::int64_t aBudgetMs) {
  if (aTemplate.GetSegment() == nullptr) ZrAssertionFailure(cUnassignedTemplate, cOstraOptimizerUnit);
  aResult = {};
  aResult.Best = GetBestFigures();
  if (IsSearchStopped()) return;
  TTemplateRun lRun(*this);
  lRun.Direction = RunDirection();
  // The budget counts only under a hard limit; otherwise the iteration cap or an empty stack ends
  // the run.
  lRun.DeadlineMs = theHardLimitMs > 0 && aBudgetMs > 0 ? ElapsedMs() + aBudgetMs : 0;
  BeginTemplateSearch(lRun);
  TemplateFirstStep(aTemplate, lRun, nullptr);
  RunTemplateSearch(lRun);
  aResult.Best = GetBestFigures();
}

void TKvOstraOptimizer::RunCooperativeReuseWork(std::unique_ptr<TKvReuseSeedCandidate> aSeed, bool aCooperative,
                                                TKvReuseTemplateResult& aResult, std::int64_t aTimePerTemplateMs,
                                                std::int64_t aDeadlineMs) {
  if (theHasSameStockGroups) throw Exception("Cooperative reuse work requires an ungrouped pool");
  if (aSeed->GetSegment() == nullptr) ZrAssertionFailure(cUnassignedTemplate, cOstraOptimizerUnit);
  aResult = {};
  aResult.Best = GetBestFigures();
  if (IsSearchStopped()) return;
  TTemplateRun lRun(*this);
  lRun.Direction = RunDirection();
  lRun.DeadlineMs = aTimePerTemplateMs > 0 ? ElapsedMs() + aTimePerTemplateMs : 0;
  // The earlier of the two wins: at 1000 with 300 ms per template and a deadline of 1200 the run
  // ends at 1200.
  if (aDeadlineMs > 0) lRun.DeadlineMs = lRun.DeadlineMs > 0 ? std::min(lRun.DeadlineMs, aDeadlineMs) : aDeadlineMs;
  // A cooperative call that has no deadline or is already past it does not search; the seed goes
  // back as pending with its progress unchanged.
  const bool lSearch = !aCooperative || (lRun.DeadlineMs > 0 && ElapsedMs() < lRun.DeadlineMs);
  if (lSearch) {
    BeginTemplateSearch(lRun);
    TKvReuseSeedCandidate& s = *aSeed;
    if (!s.SeedInitialized) {
      s.SeedSearchState.assign(static_cast<std::size_t>(theSearchGroupCount), 0);
      s.SeedInitialized = true;
    }
    // Has to follow BeginTemplateSearch, which clears the marks; in the other order a resumed seed
    // would try its first pieces again.
    theSearchState = s.SeedSearchState;
    lRun.Found = s.SeedFound;
    lRun.Rejected = s.SeedRejected;
    lRun.Tries = s.SeedPieceTries;
    TemplateFirstStep(s, lRun, &s);
    s.SeedFound = lRun.Found;
    s.SeedRejected = lRun.Rejected;
    s.SeedPieceTries = lRun.Tries;
    // Saved before the deeper search starts, so the seed records the marks of its first step
    // alone.
    s.SeedSearchState = theSearchState;
    RunTemplateSearch(lRun);
    aResult.Best = GetBestFigures();
  }
  // A caller that does not cooperate gets only the figures; variants still on the private stack go
  // when lRun ends.
  if (!aCooperative || IsSearchStopped()) return;
  const TKvConfiguration* lRoot = RootConfigurationPointer();
  if (!lSearch) {
    aSeed->SetConfiguration(lRoot);
    aResult.Pending.push_back(std::move(aSeed));
    return;
  }
  // An unfinished seed joins the pending variants, so that its remaining first pieces can be tried
  // later.
  if (!aSeed->SeedCompleted) theVariants.push_back(std::move(aSeed));
  for (auto& v : theVariants) {
    // The variants leave this optimiser, so they are pointed at the root's configuration. Seeds
    // keep their first-level flag; the others lose it.
    v->SetConfiguration(lRoot);
    if (dynamic_cast<const TKvReuseSeedCandidate*>(v.get()) == nullptr) v->SetFirstLevel(false);
  }
  // Must happen before lRun is destroyed, since its destructor swaps the stack away and the
  // variants would be lost with it.
  aResult.Pending = std::move(theVariants);
  theVariants.clear();
}

void TKvOstraOptimizer::RunReuseTemplate(const TKvOstraCandidate& aTemplate, TKvReuseTemplateResult& aResult,
                                         std::int64_t aTimePerTemplateMs, std::int64_t aWarmupDeadlineMs) {
  if (theHasSameStockGroups) {
    RunOneReuseTemplate(aTemplate, aResult, aTimePerTemplateMs);
    return;
  }
  // The template is copied into a new seed, so aTemplate stays as it is and the seed can be handed
  // on.
  RunCooperativeReuseWork(std::make_unique<TKvReuseSeedCandidate>(aTemplate), true, aResult, aTimePerTemplateMs,
                          aWarmupDeadlineMs);
}

void TKvOstraOptimizer::ContinueReuseSeed(std::unique_ptr<TKvReuseSeedCandidate> aSeed, std::int64_t aDeadlineMs) {
  // Restores on every way out, also when the run throws. The old best figures return only if their
  // score is higher, so an improvement found by the seed stays.
  struct TRestore {
    TKvOstraOptimizer& Self;
    TKvOstraBestFigures Best;
    TOptimizationLevels Levels;
    bool Fast, VeryFast;
    std::int64_t FastSwitchMs, VeryFastSwitchMs;
    ~TRestore() {
      Self.theTryConfig.OptimizationLevels = Levels;
      Self.theFastMethod = Fast;
      Self.theVeryFastMethod = VeryFast;
      Self.theFastMethodSwitchMs = FastSwitchMs;
      Self.theVeryFastMethodSwitchMs = VeryFastSwitchMs;
      if (Best.Score > Self.theBestScore) Self.SetBestFigures(Best);
    }
  } lRestore{*this,
             GetBestFigures(),
             theTryConfig.OptimizationLevels,
             theFastMethod,
             theVeryFastMethod,
             theFastMethodSwitchMs,
             theVeryFastMethodSwitchMs};
  theTryConfig.OptimizationLevels.Include(olOnlyFastMethod);
  // The seed's search publishes nothing that is not better than the best known.
  if (theBestScore > theOnFoundBetterGate) theOnFoundBetterGate = theBestScore;
  std::int64_t lSlice = aDeadlineMs - ElapsedMs();
  // A slice of 0 would mean no limit per template; with 1 and a positive deadline already past,
  // the seed comes back unsearched.
  if (lSlice <= 0) lSlice = 1;
  TKvReuseTemplateResult lResult;
  RunCooperativeReuseWork(std::move(aSeed), true, lResult, lSlice, aDeadlineMs);
  // By now the run has put the optimiser's own stack back, and the pending variants go on top of
  // it.
  for (auto& v : lResult.Pending) theVariants.push_back(std::move(v));
}
