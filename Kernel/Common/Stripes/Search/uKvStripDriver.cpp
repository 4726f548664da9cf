/*
 * Runs one optimisation from start to end on an optimiser held by reference: it orders the pieces,
 * saves the settings, may swap in fixed ones, builds and sorts the root stripes, estimates the
 * work and searches the paths. The search stays on the calling thread when no helper is granted,
 * else SearchInParallel gives each helper its own scratch. The driver itself keeps only the first
 * helper failure, which RunGlobalOptimization throws again after the search. Scope guards put back
 * settings, flags and the thread id, also when an exception ends the run.
 */
#include "Stripes/Search/uKvStripDriver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include <fmt/format.h>

#include "Base/uKvBudgetLease.h"
#include "Base/uKvHelperThreads.h"
#include "Base/uKvScopeGuard.h"
#include "Stripes/Search/uKvStripOptimizer.h"
#include "uZrExceptions.h"

using namespace strip;

namespace {

// Stands for "no waste known yet"; being the largest value, it loses to the first real waste
// compared with it.
constexpr std::int64_t cNone = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t cWaitSliceMs = 250;

// Holds the product of two 64-bit areas, which can overflow 64 bits.
__extension__ typedef unsigned __int128 TUInt128;

// The settings a deterministic run on a plain sheet overrides, written back when the run ends.
struct TSavedSettings {
  // A setting that Optimize or ApplyDeterministic changes must be listed here, in Of and in
  // WriteBack, or the changed value stays in the optimiser after the run.
  bool ForceTierActive;
  TComplexityTier ForceTier;
  std::int32_t FrontLoadBreadth, FrontLoadDepth, MaxStripesPerNode, StripeMaxBranchesPerFR, StripeMaxNodes;
  std::int32_t StripeBranchMinTimeMs, StripeBranchMaxTimeMs, CustomWidthsMaxTotal, CustomWidthsMaxPerHeight;
  std::int32_t PrescanMaxImprovements, MaxTimeMs, ThreadCount;
  bool UseMlWidthPick, UseMlPiecePick;

  // The values are matched to the fields by position, so this list must keep the order of the
  // declarations; two swapped integers would still compile.
  static TSavedSettings Of(const TKvStripOptimizer& o) {
    return {o.ForceTierActive,
            o.ForceTier,
            o.FrontLoadBreadth,
            o.FrontLoadDepth,
            o.MaxStripesPerNode,
            o.StripeMaxBranchesPerFR,
            o.StripeMaxNodes,
            o.StripeBranchMinTimeMs,
            o.StripeBranchMaxTimeMs,
            o.CustomWidthsMaxTotal,
            o.CustomWidthsMaxPerHeight,
            o.PrescanMaxImprovements,
            o.MaxTimeMs,
            o.ThreadCount,
            o.UseMlWidthPick,
            o.UseMlPiecePick};
  }
  void WriteBack(TKvStripOptimizer& o) const {
    o.ForceTierActive = ForceTierActive;
    o.ForceTier = ForceTier;
    o.FrontLoadBreadth = FrontLoadBreadth;
    o.FrontLoadDepth = FrontLoadDepth;
    o.MaxStripesPerNode = MaxStripesPerNode;
    o.StripeMaxBranchesPerFR = StripeMaxBranchesPerFR;
    o.StripeMaxNodes = StripeMaxNodes;
    o.StripeBranchMinTimeMs = StripeBranchMinTimeMs;
    o.StripeBranchMaxTimeMs = StripeBranchMaxTimeMs;
    o.CustomWidthsMaxTotal = CustomWidthsMaxTotal;
    o.CustomWidthsMaxPerHeight = CustomWidthsMaxPerHeight;
    o.PrescanMaxImprovements = PrescanMaxImprovements;
    o.MaxTimeMs = MaxTimeMs;
    o.ThreadCount = ThreadCount;
    o.UseMlWidthPick = UseMlWidthPick;
    o.UseMlPiecePick = UseMlPiecePick;
  }
};

// The deterministic settings. The sheet's time limit stays as it is: the run keeps to the user's limit.
void ApplyDeterministic(TKvStripOptimizer& o) {
  // The fast variant cuts the node and width limits, for example 10000 nodes instead of 400000.
  const bool f = o.DeterministicFast;
  o.ForceTierActive = true;
  o.ForceTier = ctDefault;
  o.FrontLoadBreadth = f ? 0 : 40;
  o.FrontLoadDepth = f ? 1 : 2;
  o.MaxStripesPerNode = 6;
  o.StripeMaxBranchesPerFR = 8;
  o.StripeMaxNodes = f ? 10000 : 400000;
  o.CustomWidthsMaxTotal = f ? 1500 : 8000;
  o.CustomWidthsMaxPerHeight = f ? 300 : 3000;
  if (f) {
    o.PrescanMaxImprovements = 15;
    // One thread means that no helper is requested; the slower variant leaves the user's thread
    // count alone.
    o.ThreadCount = 1;
  }
  // With equal minimum and maximum, BranchDeadline grants the same 100000 ms at every depth, so a
  // branch is bounded by the counts above long before its own deadline matters.
  o.StripeBranchMinTimeMs = 100000;
  o.StripeBranchMaxTimeMs = 100000;
}

}  // namespace

// Orders by waste share, lowest first, without dividing: Wa/Sa < Wb/Sb is tested as Wa*Sb < Wb*Sa.
// With 2 wasted of 10 against 3 of 20, 40 > 30, so the second comes first.
int TKvStripDriver::CompareRootCandidates(const TStripeCandidate& aA, const TStripeCandidate& aB) {
  const std::int64_t Sa = aA.UsedArea + aA.WasteArea;
  const std::int64_t Sb = aB.UsedArea + aB.WasteArea;
  // A candidate without area sorts behind every real one, and two such candidates are equal, which
  // keeps the order consistent for std::sort.
  if (Sa <= 0) return Sb > 0 ? 1 : 0;
  if (Sb <= 0) return -1;
  const std::int64_t Wa = std::clamp<std::int64_t>(aA.WasteArea, 0, Sa);
  const std::int64_t Wb = std::clamp<std::int64_t>(aB.WasteArea, 0, Sb);
  const TUInt128 lLeft = static_cast<TUInt128>(Wa) * static_cast<TUInt128>(Sb);
  const TUInt128 lRight = static_cast<TUInt128>(Wb) * static_cast<TUInt128>(Sa);
  if (lLeft != lRight) return lLeft < lRight ? -1 : 1;
  // At equal shares the narrower stripe comes first, the reverse of the width rule in
  // CompareStripes.
  if (aA.FinalWidth != aB.FinalWidth) return aA.FinalWidth < aB.FinalWidth ? -1 : 1;
  if (aA.WasteArea != aB.WasteArea) return aA.WasteArea < aB.WasteArea ? -1 : 1;
  if (aA.UsedArea != aB.UsedArea) return aA.UsedArea > aB.UsedArea ? -1 : 1;
  return 0;
}

// Other pick modes keep the order of input. Ties go to the lower Id because std::sort does not
// preserve the order of equal elements. This must run before BeginSearch, which records the index
// of each piece.
void TKvStripDriver::OrderPieces() {
  std::vector<TPiece>& p = o.thePieces;
  if (o.PiecePickMode == spmByWeight) {
    std::sort(p.begin(), p.end(), [](const TPiece& a, const TPiece& b) {
      return a.Weight != b.Weight ? a.Weight > b.Weight : a.Id < b.Id;
    });
  } else if (o.PiecePickMode == spmByOrder) {
    const auto lOrder = [](const TPiece& a) {
      // Zero or negative means no order given and goes last: orders 0, 2, 1 are taken as 1, 2, 0.
      return a.PieceOrder <= 0 ? std::numeric_limits<std::int32_t>::max() : a.PieceOrder;
    };
    std::sort(p.begin(), p.end(), [&lOrder](const TPiece& a, const TPiece& b) {
      return lOrder(a) != lOrder(b) ? lOrder(a) < lOrder(b) : a.Id < b.Id;
    });
  }
}

void TKvStripDriver::Optimize() {
  o.theOptimizeThreadId.store(std::this_thread::get_id());
  // A default thread id matches no running thread, so IsOptimizingThread is false again after any
  // exit.
  const auto lClearThread = MakeScopeGuard([this] { o.theOptimizeThreadId.store(std::thread::id()); });
  o.theProgressState.store(0);
  o.theTotalJobs = 0;
  o.theDoneJobs.store(0);
  // Thrown before ClearBestSolution, so a rejected setup leaves the previous best solution in
  // place.
  if (o.MaxPassThroughLength > 0 && o.theEdgRight > 0 && o.theEdgingCuts != ecOptimal)
    throw Exception(
        "MaxPassThroughLength is incompatible with non-optimal right edging: a right-edging cut would sit behind the "
        "heavy stripe.");
  o.theGlobalStartTick = o.Now();
  o.theTotalOptTimeMs.store(0);
  o.ResetDebugStats();
  o.ClearBestSolution();
  o.UpdateInfo(true);
  // A cancel requested earlier ends the run here, with the old solution already cleared. Optimize
  // does not withdraw the request; Reset does.
  if (o.theCancelRequested.load() != 0) return;
  OrderPieces();
  o.ClearCache();
  o.theCachePatterns.store(0);
  if (std::none_of(o.thePieces.begin(), o.thePieces.end(), [](const TPiece& p) { return p.Qty > 0; })) {
    o.SetProgress(100, stgDone);
    return;
  }
  // Must come before IsPlainSheetCase, which reads the group and order flag that BeginSearch
  // derives from the pieces.
  o.BeginSearch();
  const bool lPlain = o.IsPlainSheetCase();
  const TSavedSettings lSaved = TSavedSettings::Of(o);
  // Declared after lSaved so that it runs while lSaved still exists; it also covers the exceptions
  // of the search.
  const auto lRestore = MakeScopeGuard([this, &lSaved] { lSaved.WriteBack(o); });
  if (o.DeterministicSearch && lPlain) ApplyDeterministic(o);
  if (o.RolloutRank && lPlain) o.UseMlWidthPick = o.UseMlPiecePick = false;
  RunGlobalOptimization();
  if (o.theBestSolution->UsedArea > 0) o.UpdateInfo(false);
}

namespace {

// The prescan's high-quality settings around one candidate build, written back afterwards.
class THighQuality {
 public:
  // Two active objects must not overlap: the destructor sets the prescan limit to 0 rather than to
  // its former value, which would end the limit of the outer one.
  explicit THighQuality(TKvStripOptimizer& aOpt, bool aOn)
      : o(aOpt),
        theOn(aOn),
        theBranches(aOpt.StripeMaxBranchesPerFR),
        theMax(aOpt.StripeBranchMaxTimeMs),
        theMin(aOpt.StripeBranchMinTimeMs),
        theStart(aOpt.SearchStartTick()) {
    if (!theOn) return;
    o.StripeMaxBranchesPerFR = 27;
    // Raises the maximum to at least 20 ms and never lowers it: 10 becomes 20, 50 stays 50.
    o.StripeBranchMaxTimeMs = theMax <= 20 ? 20 : theMax;
    o.StripeBranchMinTimeMs = 0;
    o.SetSearchStartTick(o.Now());
    o.SetActivePrescanLimit(o.PrescanMaxImprovements);
  }
  THighQuality(const THighQuality&) = delete;
  THighQuality& operator=(const THighQuality&) = delete;
  ~THighQuality() {
    if (!theOn) return;
    o.SetActivePrescanLimit(0);
    o.StripeMaxBranchesPerFR = theBranches;
    o.StripeBranchMaxTimeMs = theMax;
    o.StripeBranchMinTimeMs = theMin;
    o.SetSearchStartTick(theStart);
  }

 private:
  TKvStripOptimizer& o;
  bool theOn;
  std::int32_t theBranches, theMax, theMin;
  std::int64_t theStart;
};

}  // namespace

// Besides counting, the builds for the first two levels leave stripes in the cache for the search.
// The result is an estimate for the progress, and it is lower when a cancel or the time limit
// breaks the loop.
std::int64_t TKvStripDriver::CountJobs(const std::vector<TStripeCandidate>& aRoots) {
  const auto lRoots = static_cast<std::int64_t>(aRoots.size());
  if (!o.HighQualityPrescan) {
    o.SetProgress(20, stgPreScan);
    // Without the prescan, each root counts once plus once per stripe kept: 10 roots with 6
    // stripes per node give 70 jobs.
    return lRoots * (std::max(o.MaxStripesPerNode, 1) + 1);
  }
  const std::int64_t k = o.theKerf;
  std::int64_t lJobs = 0;
  std::vector<TStripeCandidate> lSecond;
  std::vector<TStripeCandidate> lThird;
  for (std::size_t i = 0; i < aRoots.size(); ++i) {
    if (o.theCancelRequested.load() != 0) break;
    if (o.MaxTimeMs > 0 && o.theGlobalStartTick != 0 && o.Now() - o.theGlobalStartTick >= o.MaxTimeMs) break;
    ++lJobs;
    const TStripeCandidate& c = aRoots[i];
    std::vector<std::int32_t> lUsed = c.PieceUsage;
    lUsed.resize(o.thePieces.size(), 0);
    // The length left beside the root, less one kerf: 3000 with a stripe of 600 and a kerf of 4
    // leaves 2396.
    std::int64_t lFree = std::max<std::int64_t>(o.theSheetLength - c.FinalWidth, 0);
    if (k > 0) lFree = std::max<std::int64_t>(lFree - k, 0);
    o.theLastImproveTick.store(o.Now());
    o.SetSheetTier(o.ForceTierActive ? o.ForceTier : ctDefault);
    {
      // Only the first root, the best after sorting, gets the costlier settings.
      THighQuality lHigh(o, i == 0);
      o.BuildStripeCandidatesForNode(lUsed, static_cast<std::int32_t>(lFree), lSecond, 0, *o.theScratch, 1);
    }
    lJobs += static_cast<std::int64_t>(lSecond.size());
    // For the best root the prescan goes one level deeper, behind its first second-level stripe,
    // if pieces and length remain. These third-level stripes are not counted as jobs.
    if (i == 0 && !lSecond.empty()) {
      const TStripeCandidate& d = lSecond.front();
      for (std::size_t p = 0; p < d.PieceUsage.size() && p < lUsed.size(); ++p) lUsed[p] += d.PieceUsage[p];
      bool lLeft = false;
      for (std::size_t p = 0; p < lUsed.size(); ++p) lLeft = lLeft || lUsed[p] < o.theTotalQty[p];
      if (lLeft) {
        lFree = std::max<std::int64_t>(lFree - d.FinalWidth - (k >= 1 ? k : 0), 0);
        if (lFree > 0) {
          THighQuality lHigh(o, true);
          o.BuildStripeCandidatesForNode(lUsed, static_cast<std::int32_t>(lFree), lThird, 0, *o.theScratch, 2);
        }
      }
    }
    // The prescan fills the first 20 percent of the progress: after 5 of 10 roots it shows 10.
    const double lShare =
        20.0 * static_cast<double>(i + 1) / static_cast<double>(std::max<std::size_t>(aRoots.size(), 1));
    o.SetProgress(std::clamp(static_cast<std::int32_t>(std::nearbyint(lShare)), 0, 20), stgPreScan);
  }
  return lJobs;
}

void TKvStripDriver::RunGlobalOptimization() {
  o.SetProgress(0, stgInitialization);
  o.RecordBestPlan({}, 0, 0);
  o.theSearchBestWaste.store(cNone);
  o.theSearchBestRemnantLength.store(0);
  o.theLastSheetModeActive.store(false);
  o.SetSheetTier(ctDefault);
  o.theLastImproveTick.store(o.Now());
  o.theBestStripeWaste.store(cNone);
  o.theDoneJobs.store(0);
  o.theTotalJobs = 0;
  const std::int64_t lPrescanStart = o.Now();
  o.SetActivePrescanLimit(0);
  std::vector<TStripeCandidate> lRoots;
  {
    THighQuality lHigh(o, o.HighQualityPrescan);
    o.BuildStripeCandidatesForNode(std::vector<std::int32_t>(o.thePieces.size(), 0), o.theSheetLength, lRoots, 0,
                                   *o.theScratch, 0);
  }
  // The search takes the roots by a shared index, so this order decides which are tried first.
  std::sort(lRoots.begin(), lRoots.end(),
            [](const TStripeCandidate& a, const TStripeCandidate& b) { return CompareRootCandidates(a, b) < 0; });
  if (o.theCancelRequested.load() == 0) o.SeedOneStripePlan(lRoots);
  // At least 1, so that the total is never zero even without a root.
  o.theTotalJobs = std::max<std::int64_t>(CountJobs(lRoots), 1);
  o.thePreScanTimeMs += o.Now() - lPrescanStart;
  const std::int64_t lSearchStart = o.Now();
  // Under a time limit the clock runs from the start of Optimize, so the prescan is charged to the
  // user's time.
  o.theStartTime = o.MaxTimeMs > 0 && o.theGlobalStartTick != 0 ? o.theGlobalStartTick : o.Now();
  o.theLastImproveTick.store(o.Now());
  o.SetSheetTier(o.ForceTierActive ? o.ForceTier : ctDefault);
  if (o.RolloutSeed && o.RolloutRank && o.IsPlainSheetCase()) {
    o.theScratch->SheetTier = ctDefault;
    o.SeedGreedyPlan(std::vector<std::int32_t>(o.thePieces.size(), 0));
  }
  const std::int32_t n = o.ThreadCount > 0 ? o.ThreadCount : o.ProcessorCount();
  // The calling thread is counted in n, so at most n - 1 helpers are asked for; the budget decides
  // how many are granted.
  const TKvBudgetLease lHelpers(n < 2 ? 0 : n - 1);
  const std::int32_t h = lHelpers.Granted();
  o.theLastHelperCount = h;
  const auto lRelease = MakeScopeGuard([this] { o.theParallelDfsActive.store(false); });
  while (static_cast<std::int32_t>(o.theScratchPool.size()) < h)
    o.theScratchPool.push_back(std::make_unique<TBuildScratch>());
  // Scratches are reused between runs, so the tier state of an earlier search has to be reset,
  // also in those beyond h.
  for (const std::unique_ptr<TBuildScratch>& s : o.theScratchPool) {
    s->SheetTier = ctDefault;
    s->LastSheetImproveTick = o.Now();
    s->MinSheetTier = ctSuperSimple;
  }
  o.theParallelDfsActive.store(h > 0);
  if (h > 0) {
    SearchInParallel(lRoots, h);
  } else {
    o.theNextRootCandIdx.store(0);
    o.SearchStripePaths(lRoots, *o.theScratch);
  }
  // Thrown before PublishBestPlan, so a run with a failed helper publishes no plan here.
  if (!theFailureClass.empty())
    throw Exception(fmt::format("Parallel DFS helper failed ({}): {}", theFailureClass, theFailureMessage));
  o.theSearchTimeMs += o.Now() - lSearchStart;
  o.PublishBestPlan();
  o.SetProgress(100, stgDone);
}

// Keeps the first failure only; a non-empty class name marks that one is recorded.
void TKvStripDriver::RecordFailure(const std::string& aClass, const std::string& aMessage) {
  std::lock_guard lLock(theFailureCS);
  if (!theFailureClass.empty()) return;
  theFailureClass = aClass;
  theFailureMessage = aMessage;
}

void TKvStripDriver::RunHelper(const std::vector<TStripeCandidate>& aRoots) {
  try {
    // The counter starts at -1, so the first helper gets index 0 and no two share a scratch.
    const std::int32_t lIndex = o.theWorkerIdx.fetch_add(1) + 1;
    if (lIndex < 0 || static_cast<std::size_t>(lIndex) >= o.theScratchPool.size())
      throw EListError(fmt::format("List index out of bounds ({}).", lIndex));
    if (o.theHelperHook) o.theHelperHook(lIndex);
    o.SearchStripePaths(aRoots, *o.theScratchPool[static_cast<std::size_t>(lIndex)]);
  } catch (const Exception& e) {
    RecordFailure(e.ClassName(), e.Message());
    o.RequestCancel();
  } catch (const std::exception& e) {
    RecordFailure("std::exception", e.what());
    o.RequestCancel();
  } catch (...) {
    RecordFailure("non-Exception object", "Parallel DFS helper raised a non-Exception object");
    o.RequestCancel();
  }
}

void TKvStripDriver::SearchInParallel(const std::vector<TStripeCandidate>& aRoots, std::int32_t aHelpers) {
  o.theNextRootCandIdx.store(0);
  o.theInParallelCnt.store(aHelpers);
  o.theWorkerIdx.store(-1);
  const auto lEnd = MakeScopeGuard([this] {
    o.theInParallelCnt.store(0);
    o.theParallelDfsActive.store(false);
  });
  TKvHelperOptions lOptions;
  lOptions.SliceMs = cWaitSliceMs;
  // UpdateInfo makes no callback while theInParallelCnt is above zero, so this slice is what keeps
  // the user's display informed.
  lOptions.OnSlice = [this] {
    if (o.theGlobalStartTick != 0) o.theTotalOptTimeMs.store(o.Now() - o.theGlobalStartTick);
    std::lock_guard lLock(o.theUpdateInfoCS);
    o.theLastInfoUpdateTick.store(o.Now());
    if (o.OnInfoUpdate) o.OnInfoUpdate(o);
  };
  // A helper records its own failure and cancels the search; a failure of the calling thread cancels it here.
  lOptions.OnFirstFailure = [this] { o.RequestCancel(); };
  KvRunHelpers(
      aHelpers, [this, &aRoots](std::int32_t, std::stop_token) { RunHelper(aRoots); }, lOptions);
}

// ---- The optimiser's entry points that this unit runs ----

void TKvStripOptimizer::Optimize() { TKvStripDriver(*this).Optimize(); }

int TKvStripOptimizer::CompareRootCandidates(const TStripeCandidate& aA, const TStripeCandidate& aB) {
  return TKvStripDriver::CompareRootCandidates(aA, aB);
}
