// Copying an ostra candidate and placing a piece with the commit gate after it, on layouts of 10, 50 and 200
// cuts without cut excess. A copy shares its cuts, so its allocations do not grow with them: the counter
// "allocs/copy" shows it. Then the shift plan under cut excess: the commit gate and the minimal-plan reduction on
// layouts of 20 and 60 pieces with 1, 5 and 10 shift cuts (the gate on 60 pieces with 5 shift cuts should stay
// under 1 ms), each starting with the thread's solved plans empty, the solver itself on the same layouts, and the
// overlimit cache: a layout known to fail its limits against the same layout on a thread whose cache is empty (a
// hit should be at least 10 times faster than a miss).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "Driver/uKvAlgorithmPieces.h"
#include "Model/Objects/uFormat.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Model/uKvOstraPieces.h"

namespace {

std::atomic<std::int64_t> gAllocations{0};

}  // namespace

// Counts every allocation of the program; GCC's check of matching new and free sees only half of the pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t aSize) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(aSize ? aSize : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* aPointer) noexcept { std::free(aPointer); }
void operator delete(void* aPointer, std::size_t) noexcept { std::free(aPointer); }

namespace {

struct TWorld {
  TWorld() {
    theConfig.SheetLength = 280000;
    theConfig.SheetWidth = 207000;
    theConfig.SheetField = std::int64_t{280000} * 207000;
    theConfig.Kerf = 400;
    theConfig.CutShiftTotalLimit = theConfig.CutShiftHorzLimit = theConfig.CutShiftVertLimit = 2147483647;
    theConfig.CutCostPerMeter = 1.0;
    theConfig.PricePerSqM = 10;
    theConfig.Tuning = DefaultTuning();
    theExcessConfig = theConfig;
    theExcessConfig.CutExcess = 1000;
    theExcessConfig.SegmentShiftCost = 1.0;
    theOverLimitConfig = theExcessConfig;
    theOverLimitConfig.CutShiftTotalLimit = 4;
    auto lFormat = std::make_shared<TFormat>();
    lFormat->SetLength(9000);
    lFormat->SetWidth(6000);
    lFormat->SetSellingPrice(1.0);
    for (int i = 0; i < 120; ++i) {
      theAlgorithmPieces.Add(std::make_unique<TKvAlgorithmPiece>(lFormat, false, 0, 0, 900, 1, 0, 0));
      thePieces.Add(std::make_unique<TKvOstraPiece>(theAlgorithmPieces[i]));
    }
  }

  // A layout grown piece by piece (columns and rows in turn) until it has aCuts cuts.
  std::unique_ptr<TKvOstraCandidate> Layout(std::size_t aCuts) {
    auto c = std::make_unique<TKvOstraCandidate>(thePieces, &theConfig);
    for (int i = 0; c->GetCuts().size() < aCuts && c->GetSegment(); ++i) {
      TKvOstraCandidate lTrial(*c);
      if (lTrial.AddPiece(thePieces[i % thePieces.Count()], 0, 0, false, i % 2 ? cdVertical : cdHorizontal, false, 0))
        c->SwapStateWith(lTrial);
      else
        c->CloseSegment();
    }
    return c;
  }

  // A finished layout under cut excess whose aShifts shift cuts are all needed: aShifts + 1 columns cut by
  // full-height vertical cuts first, then each column split into rows by horizontal cuts that end on the vertical
  // cut to their right, so that their overruns reach the next column unless that cut shifts. The rows stand for
  // the pieces (loaded as reusable rectangles, which the solver protects alike); about aPieces of them.
  std::unique_ptr<TKvOstraCandidate> ShiftLayout(std::int32_t aPieces, std::int32_t aShifts,
                                                 const TKvConfiguration* aConfig) {
    const std::int32_t lColumns = aShifts + 1, lRows = (aPieces + lColumns - 1) / lColumns, k = aConfig->Kerf;
    const std::int32_t lColumn = (aConfig->SheetLength - aShifts * k) / lColumns;
    const std::int32_t lRow = (aConfig->SheetWidth - (lRows - 1) * k) / lRows;
    std::vector<TKvWaste> lRects;
    std::vector<TKvSolverLayoutCut> lCuts;
    for (std::int32_t i = 1; i < lColumns; ++i)
      lCuts.push_back({i * (lColumn + k) - k, 0, aConfig->SheetWidth, false, true});
    for (std::int32_t i = 0; i < lColumns; ++i) {
      const std::int32_t x = i * (lColumn + k);
      const std::int32_t l = i + 1 < lColumns ? lColumn : aConfig->SheetLength - x;
      // The rows of every other column are offset by half a row, so that an overrun meets a row, not a kerf.
      const std::int32_t lOffset = i % 2 ? lRow / 2 : 0;
      for (std::int32_t r = 0, y = 0; r < lRows; ++r) {
        const std::int32_t lBottom = r + 1 < lRows ? (r + 1) * (lRow + k) - k + lOffset : aConfig->SheetWidth;
        lRects.push_back({x, y, l, lBottom - y, 0, 0});
        if (r + 1 < lRows) lCuts.push_back({x, lBottom, l, true, false});
        y = lBottom + k;
      }
    }
    auto c = std::make_unique<TKvOstraCandidate>(theNoPieces, aConfig);
    c->LoadLayoutForSolver(lRects, {}, lCuts);
    c->PrepareLoadedLayoutAsComplete();
    return c;
  }

  TKvConfiguration theConfig;
  TKvConfiguration theExcessConfig;
  TKvConfiguration theOverLimitConfig;
  TKvAlgorithmPieces theAlgorithmPieces{true};
  TKvOstraPieces thePieces;
  TKvOstraPieces theNoPieces;
};

TWorld& World() {
  static TWorld lWorld;
  return lWorld;
}

void BM_OstraCopy(benchmark::State& aState) {
  const auto lLayout = World().Layout(static_cast<std::size_t>(aState.range(0)));
  const std::int64_t lBefore = gAllocations.load();
  for (auto _ : aState) {
    TKvOstraCandidate lCopy(*lLayout);
    benchmark::DoNotOptimize(lCopy.GetScore());
  }
  aState.counters["cuts"] = static_cast<double>(lLayout->GetCuts().size());
  aState.counters["pieces"] = static_cast<double>(lLayout->Count());
  aState.counters["open segments"] = static_cast<double>(lLayout->GetSegments().size());
  aState.counters["allocs/copy"] =
      static_cast<double>(gAllocations.load() - lBefore) / static_cast<double>(aState.iterations());
  aState.SetItemsProcessed(aState.iterations());
}
BENCHMARK(BM_OstraCopy)->Arg(10)->Arg(50)->Arg(200);

// A piece on a copy of the layout, with the commit gate that every action ends in (the copy is made outside the
// timing; the piece's cuts unshare the copy's).
void BM_OstraAddPieceNormalized(benchmark::State& aState) {
  TWorld& w = World();
  const auto lLayout = w.Layout(static_cast<std::size_t>(aState.range(0)));
  TKvOstraPiece* lPiece = w.thePieces[0];
  std::int64_t lPlaced = 0;
  for (auto _ : aState) {
    aState.PauseTiming();
    auto lCopy = std::make_unique<TKvOstraCandidate>(*lLayout);
    aState.ResumeTiming();
    lPlaced += lCopy->AddPiece(lPiece, 0, 0, false, cdVertical, false, 0) ? 1 : 0;
    aState.PauseTiming();
    lCopy.reset();
    aState.ResumeTiming();
  }
  aState.counters["cuts"] = static_cast<double>(lLayout->GetCuts().size());
  aState.counters["placed"] = static_cast<double>(lPlaced) / static_cast<double>(aState.iterations());
  aState.SetItemsProcessed(aState.iterations());
}
BENCHMARK(BM_OstraAddPieceNormalized)->Arg(10)->Arg(50)->Arg(200);

// The shift solver itself: the physical positions of a layout with shift cuts solved and stamped, with the
// thread's solved plans emptied before each solve (answered:0) or holding this layout's plan (answered:1, where
// the key of the layout is all that is built).
void BM_OstraSolveShiftPlan(benchmark::State& aState) {
  TWorld& w = World();
  const auto lLayout = w.ShiftLayout(static_cast<std::int32_t>(aState.range(0)),
                                     static_cast<std::int32_t>(aState.range(1)), &w.theExcessConfig);
  const bool lAnswered = aState.range(2) != 0;
  TKvOstraCandidate lCopy(*lLayout);
  ClearCandidateThreadScratch();
  std::int64_t lClean = 0;
  for (auto _ : aState) {
    if (!lAnswered) {
      aState.PauseTiming();
      ClearCandidateThreadScratch();
      aState.ResumeTiming();
    }
    lClean += lCopy.ApplySolvedPhysicalPositions() ? 1 : 0;
  }
  aState.counters["clean"] = static_cast<double>(lClean) / static_cast<double>(aState.iterations());
  aState.counters["cuts"] = static_cast<double>(lLayout->GetCuts().size());
  aState.SetItemsProcessed(aState.iterations());
  ClearCandidateThreadScratch();
}
BENCHMARK(BM_OstraSolveShiftPlan)
    ->ArgsProduct({{20, 60}, {1, 5, 10}, {0, 1}})
    ->ArgNames({"pieces", "shifts", "answered"})
    ->Unit(benchmark::kMicrosecond);

// The commit gate after an action on a copy of a layout with shift cuts (the copy is made outside the timing).
void BM_OstraNormalizeLayoutAfterAction(benchmark::State& aState) {
  TWorld& w = World();
  const auto lLayout = w.ShiftLayout(static_cast<std::int32_t>(aState.range(0)),
                                     static_cast<std::int32_t>(aState.range(1)), &w.theExcessConfig);
  std::int64_t lPassed = 0, lShifts = 0;
  for (auto _ : aState) {
    aState.PauseTiming();
    auto lCopy = std::make_unique<TKvOstraCandidate>(*lLayout);
    ClearCandidateThreadScratch();
    aState.ResumeTiming();
    lPassed += lCopy->NormalizeLayoutAfterAction(true, 0) ? 1 : 0;
    aState.PauseTiming();
    lShifts += lCopy->GetTotalShiftCount();
    lCopy.reset();
    aState.ResumeTiming();
  }
  const auto n = static_cast<double>(aState.iterations());
  aState.counters["pieces"] = static_cast<double>(lLayout->GetRecyclableWaste().size());
  aState.counters["shifts in"] = lLayout->GetTotalShiftCount();
  aState.counters["shifts out"] = static_cast<double>(lShifts) / n;
  aState.counters["passed"] = static_cast<double>(lPassed) / n;
  aState.SetItemsProcessed(aState.iterations());
}
BENCHMARK(BM_OstraNormalizeLayoutAfterAction)
    ->ArgsProduct({{20, 60}, {1, 5, 10}})
    ->ArgNames({"pieces", "shifts"})
    ->Unit(benchmark::kMicrosecond);

void BM_OstraNormalizeMinimalShiftPlan(benchmark::State& aState) {
  TWorld& w = World();
  const auto lLayout = w.ShiftLayout(static_cast<std::int32_t>(aState.range(0)),
                                     static_cast<std::int32_t>(aState.range(1)), &w.theExcessConfig);
  std::int64_t lShifts = 0;
  for (auto _ : aState) {
    aState.PauseTiming();
    auto lCopy = std::make_unique<TKvOstraCandidate>(*lLayout);
    ClearCandidateThreadScratch();
    aState.ResumeTiming();
    benchmark::DoNotOptimize(lCopy->NormalizeMinimalShiftPlan());
    aState.PauseTiming();
    lShifts += lCopy->GetTotalShiftCount();
    lCopy.reset();
    aState.ResumeTiming();
  }
  aState.counters["shifts in"] = lLayout->GetTotalShiftCount();
  aState.counters["shifts out"] = static_cast<double>(lShifts) / static_cast<double>(aState.iterations());
  aState.SetItemsProcessed(aState.iterations());
}
BENCHMARK(BM_OstraNormalizeMinimalShiftPlan)
    ->ArgsProduct({{20, 60}, {1, 5, 10}})
    ->ArgNames({"pieces", "shifts"})
    ->Unit(benchmark::kMicrosecond);

// The gate on a layout over the shift limits, with the thread's cache holding it (hit:1) or emptied before each
// attempt (hit:0). A failing gate leaves the layout as it was, so the same candidate is tried again.
void BM_OstraOverlimitGate(benchmark::State& aState) {
  TWorld& w = World();
  const auto lLayout = w.ShiftLayout(60, 5, &w.theOverLimitConfig);
  const bool lHit = aState.range(0) != 0;
  ClearCandidateThreadScratch();
  const std::int64_t lHitsBefore = CandidateThreadState().OverlimitCacheHits;
  std::int64_t lFailed = 0;
  for (auto _ : aState) {
    if (!lHit) ClearCandidateThreadScratch();
    lFailed += lLayout->NormalizeLayoutAfterAction(true, 0) ? 0 : 1;
  }
  const auto n = static_cast<double>(aState.iterations());
  aState.counters["failed"] = static_cast<double>(lFailed) / n;
  aState.counters["cache hits"] = static_cast<double>(CandidateThreadState().OverlimitCacheHits - lHitsBefore) / n;
  aState.counters["shifts"] = lLayout->GetTotalShiftCount();
  ClearCandidateThreadScratch();
}
BENCHMARK(BM_OstraOverlimitGate)->Arg(0)->Arg(1)->ArgName("hit")->Unit(benchmark::kMicrosecond);

}  // namespace
