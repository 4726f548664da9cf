// The guillotine optimiser's fixed layout strategies, each called on its own on 2800 x 2070 mm sheets (kerf 4.4 mm)
// with random pieces, timed per call against its budget: the tall anchor frame (250 ms), the defect-aligned bottom
// offcut (the rest of the run's time, here the 2 s a sheet gets under the example configuration), the dense split
// stack (no budget of its own) and the reuse strip pass (stopped at the run's 2 s). Counters: elapsed_ms (mean per
// call), budget_ms, max_overrun_ms (the longest call beyond its budget), found_share (calls that gave a layout) and
// placed (pieces in the last layout).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "Guillotine2D/Search/uKvGuillotine2DAnchorFrame.h"
#include "Guillotine2D/Search/uKvGuillotine2DDenseStack.h"
#include "Guillotine2D/Search/uKvGuillotine2DOptimizer.h"
#include "Guillotine2D/Search/uKvGuillotine2DReuseStrip.h"

namespace {

using namespace g2d;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct TBenchJob {
  TGuillotineConfig Config;
  std::vector<TGuillotinePiece> Pieces;
  std::vector<TGuillotineDefect> Defects;
};

// aCount entries of random sizes (one copy each when aSingles, else 1 to 3), offcuts from 400 x 200 mm, and
// aDefects small defects; with aTall the first piece is a tall board for an anchor.
TBenchJob RandomJob(std::int32_t aCount, bool aSingles, std::int32_t aDefects, bool aTall, unsigned aSeed) {
  std::mt19937 lRandom(aSeed);
  const auto lSide = [&](std::int32_t aLow, std::int32_t aHigh) {
    return std::uniform_int_distribution<std::int32_t>(aLow, aHigh)(lRandom);
  };
  TBenchJob j;
  j.Config.SheetLength = 280000;
  j.Config.SheetWidth = 207000;
  j.Config.Kerf = 440;
  j.Config.MinReusableLength = 40000;
  j.Config.MinReusableWidth = 20000;
  for (std::int32_t i = 0; i < aCount; ++i) {
    const bool lTallOne = aTall && i == 0;
    j.Pieces.push_back({std::to_string(i + 1), lTallOne ? 110000 : lSide(15000, 110000),
                        lTallOne ? 170000 : lSide(10000, 70000), aSingles ? 1 : lSide(1, 3), 0, true,
                        cAllGuillotineStructures, 0, 0});
  }
  for (std::int32_t d = 0; d < aDefects; ++d)
    j.Defects.push_back({lSide(20000, 250000), lSide(5000, 190000), lSide(1000, 6000), lSide(1000, 6000)});
  return j;
}

// Runs one call per iteration and reports its time against aBudgetMs.
void TimeCalls(benchmark::State& aState, std::int64_t aBudgetMs,
               const std::function<bool(TGuillotineSolution&)>& aCall) {
  double lElapsed = 0.0, lFound = 0.0, lOverrun = 0.0;
  std::int64_t lCalls = 0;
  TGuillotineSolution s;
  for (auto _ : aState) {
    const auto lStart = std::chrono::steady_clock::now();
    const bool lOk = aCall(s);
    const double lMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - lStart).count();
    lElapsed += lMs;
    lFound += lOk ? 1.0 : 0.0;
    if (aBudgetMs > 0) lOverrun = std::max(lOverrun, lMs - static_cast<double>(aBudgetMs));
    ++lCalls;
  }
  aState.counters["elapsed_ms"] = lElapsed / static_cast<double>(std::max<std::int64_t>(1, lCalls));
  aState.counters["budget_ms"] = static_cast<double>(aBudgetMs);
  aState.counters["max_overrun_ms"] = std::max(0.0, lOverrun);
  aState.counters["found_share"] = lFound / static_cast<double>(std::max<std::int64_t>(1, lCalls));
  aState.counters["placed"] = static_cast<double>(s.Placements.size());
}

const TGuillotineClock cClock = NowMs;

void BM_TallAnchorFrame(benchmark::State& aState) {
  const TBenchJob j = RandomJob(static_cast<std::int32_t>(aState.range(0)), false, 0, true, 17);
  TimeCalls(aState, cTallAnchorBudgetMs, [&](TGuillotineSolution& s) {
    return TryTallAnchorFrameCandidate(j.Config, j.Pieces, j.Defects, nullptr, cClock, s);
  });
}
BENCHMARK(BM_TallAnchorFrame)->Arg(6)->Arg(20)->Arg(60)->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_DefectAligned(benchmark::State& aState) {
  const TBenchJob j = RandomJob(static_cast<std::int32_t>(aState.range(0)), true, 3, false, 29);
  constexpr std::int64_t cBudget = 2000;
  TimeCalls(aState, cBudget, [&](TGuillotineSolution& s) {
    return TryDefectAlignedBottomReusableCandidate(j.Config, j.Pieces, j.Defects, NowMs() + cBudget, cClock, s,
                                                   nullptr);
  });
}
BENCHMARK(BM_DefectAligned)->Arg(6)->Arg(10)->Arg(16)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_DenseSplitStack(benchmark::State& aState) {
  TBenchJob j;
  j.Config.Kerf = 400;
  j.Config.MinReusableLength = 40000;
  j.Config.MinReusableWidth = 25000;
  if (aState.range(0) == 0) {
    // The stored layouts' usable area, with the pieces of the second one.
    j.Config.SheetLength = 255000;
    j.Config.SheetWidth = 321000;
    j.Config.Kerf = 0;
    const std::int32_t lSizes[][3] = {
        {53500, 126500, 4}, {51500, 126500, 4}, {69000, 64500, 3}, {44500, 86500, 3}, {44500, 60500, 1}};
    for (const auto& s : lSizes)
      j.Pieces.push_back({std::to_string(j.Pieces.size() + 1), s[0], s[1], s[2], 0, true, cAllGuillotineStructures});
  } else {
    // A grid of one size.
    j.Config.SheetLength = 280000;
    j.Config.SheetWidth = 207000;
    j.Pieces.push_back({"1", 30000, 20000, 60, 0, true, cAllGuillotineStructures});
  }
  TimeCalls(aState, 0,
            [&](TGuillotineSolution& s) { return SolveDenseSplitStack(j.Config, j.Pieces, j.Defects, nullptr, s); });
}
BENCHMARK(BM_DenseSplitStack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReuseStripPass(benchmark::State& aState) {
  const TBenchJob j = RandomJob(static_cast<std::int32_t>(aState.range(0)), false, 2, false, 41);
  constexpr std::int64_t cBudget = 2000;
  std::int64_t lLayouts = 0;
  TimeCalls(aState, cBudget, [&](TGuillotineSolution& s) {
    const std::int64_t lDeadline = NowMs() + cBudget;
    bool lHasBest = false;
    TReuseStripAcceptance lAcceptance;
    const TReuseStripPassHooks lHooks{[&] { return NowMs() >= lDeadline; }, [](bool aResult) { return aResult; },
                                      [&](const TGuillotineSolution& c) {
                                        ++lLayouts;
                                        lAcceptance.Consider(j.Config, j.Pieces, j.Defects, nullptr, lHasBest, s, c);
                                      }};
    s.Clear();
    RunReuseStripPass(j.Config, j.Pieces, j.Defects, nullptr, nullptr, lHooks);
    return lHasBest;
  });
  aState.counters["layouts_per_call"] = static_cast<double>(lLayouts) / static_cast<double>(aState.iterations());
}
BENCHMARK(BM_ReuseStripPass)->Arg(4)->Arg(12)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
