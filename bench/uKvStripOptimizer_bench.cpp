// The strip optimiser called directly: one stripe built, and a batch of stripe widths built on 1, 2, 4 and 8 lanes,
// on sheets with 50, 200 and 1000 kinds of piece. An edge-cut margin of 1 keeps every build out of the stripe cache,
// so each iteration searches every stripe again. "builds/s" is the rate of stripe builds. A whole optimisation of
// 200 kinds with a sheet time of 10 s and 30 s on 1, 2, 4 and 8 threads: how far Optimize runs past the sheet time
// (percent), the search nodes and stripe variants per second, the best waste (square millimetres), and how long a
// suspension request made after 1 s waits for its safe point (-1: none came).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "Base/uKvThreadBudget.h"
#include "Stripes/Search/uKvStripOptimizer.h"

namespace {

// Widths of one batch: more than the largest lane count, as a search node proposes them.
constexpr std::int32_t cBatchWidths = 16;

void SetUpSheet(TKvStripOptimizer& aOpt, std::int32_t aPieceKinds) {
  aOpt.Reset();
  aOpt.SetupSheet(28000, 20700, 40, 0, 0, 0, 0, ecOptimal, oecDefault);
  aOpt.MaxGuillotineDepth = std::numeric_limits<std::int32_t>::max();
  aOpt.LengthScale = 10;
  aOpt.SetEdgeCutMargin(1);
  std::mt19937 lRandom(12345);
  std::uniform_int_distribution<std::int32_t> lLength(1500, 9000);
  std::uniform_int_distribution<std::int32_t> lWidth(1000, 6000);
  std::uniform_int_distribution<std::int32_t> lQuantity(1, 4);
  for (std::int32_t i = 0; i < aPieceKinds; ++i)
    aOpt.AddPiece(i + 1, lLength(lRandom), lWidth(lRandom), lQuantity(lRandom), i % 3 != 0, 0, 0, 1.0, 0);
  aOpt.BeginSearch();
}

void BM_OneStripe(benchmark::State& aState) {
  TKvStripOptimizer lOpt;
  SetUpSheet(lOpt, static_cast<std::int32_t>(aState.range(0)));
  const std::vector<std::int32_t> lUsed(lOpt.Pieces().size(), 0);
  std::int64_t lBuilds = 0;
  for (auto _ : aState) {
    strip::TStripeCandidate lCand;
    benchmark::DoNotOptimize(lOpt.BuildStripeCandidate(lUsed, 6000, 0, 0, lCand));
    ++lBuilds;
  }
  aState.counters["builds/s"] = benchmark::Counter(static_cast<double>(lBuilds), benchmark::Counter::kIsRate);
}

void BM_WidthBatch(benchmark::State& aState) {
  const auto lLanes = static_cast<std::int32_t>(aState.range(1));
  TKvThreadBudget::OverrideProcessorCores(16);
  TKvThreadBudget::InitializeBudget(lLanes);
  TKvStripOptimizer lOpt;
  SetUpSheet(lOpt, static_cast<std::int32_t>(aState.range(0)));
  lOpt.ThreadCount = lLanes + 1;
  lOpt.OverrideProcessorCount(16);
  const std::vector<std::int32_t> lUsed(lOpt.Pieces().size(), 0);
  strip::TBuildScratch lScratch;
  for (std::int32_t i = 0; i < cBatchWidths; ++i) lScratch.Widths.push_back(2000 + 1000 * i);
  std::int64_t lBuilds = 0;
  for (auto _ : aState) {
    lScratch.List.clear();
    lOpt.RunParallelWidthBatch(lUsed, 0, 0, lScratch);
    benchmark::DoNotOptimize(lScratch.List.data());
    lBuilds += cBatchWidths;
  }
  aState.counters["builds/s"] = benchmark::Counter(static_cast<double>(lBuilds), benchmark::Counter::kIsRate);
  aState.counters["lanes"] = lLanes;
  TKvThreadBudget::OverrideProcessorCores(0);
  TKvThreadBudget::InitializeBudget(0);
}

void BM_Optimize(benchmark::State& aState) {
  using TClock = std::chrono::steady_clock;
  const auto lTimeMs = static_cast<std::int32_t>(aState.range(0));
  const auto lThreads = static_cast<std::int32_t>(aState.range(1));
  TKvThreadBudget::OverrideProcessorCores(16);
  TKvThreadBudget::InitializeBudget(0);
  double lOverrun = 0, lNodes = 0, lVariants = 0, lWaste = 0, lLatency = -1;
  for (auto _ : aState) {
    TKvStripOptimizer lOpt;
    SetUpSheet(lOpt, 200);
    lOpt.SetEdgeCutMargin(0);
    lOpt.MaxTimeMs = lTimeMs;
    lOpt.ThreadCount = lThreads;
    std::atomic<std::int64_t> lAnswered{0};
    lOpt.OnReadyForSuspend = [&](TKvStripOptimizer&) {
      std::int64_t lZero = 0;
      lAnswered.compare_exchange_strong(lZero, TClock::now().time_since_epoch().count());
    };
    std::atomic<bool> lDone{false};
    std::int64_t lAsked = 0;
    std::thread lSuspender([&] {
      for (int i = 0; i < 100 && !lDone.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      lAsked = TClock::now().time_since_epoch().count();
      lOpt.RequestSuspend();
    });
    const TClock::time_point lStart = TClock::now();
    lOpt.Optimize();
    const double lSeconds = std::chrono::duration<double>(TClock::now() - lStart).count();
    lDone.store(true);
    lSuspender.join();
    lOverrun = 100.0 * (lSeconds * 1000.0 - lTimeMs) / lTimeMs;
    lNodes = static_cast<double>(lOpt.TreeNodes()) / lSeconds;
    lVariants = static_cast<double>(lOpt.StripeVariants()) / lSeconds;
    lWaste = static_cast<double>(lOpt.BestWaste()) / 100.0;
    lLatency = lAnswered.load() == 0
                   ? -1.0
                   : std::chrono::duration<double, std::milli>(TClock::duration(lAnswered.load() - lAsked)).count();
  }
  aState.counters["overrun%"] = lOverrun;
  aState.counters["nodes/s"] = lNodes;
  aState.counters["variants/s"] = lVariants;
  aState.counters["waste"] = lWaste;
  aState.counters["suspend_ms"] = lLatency;
  TKvThreadBudget::OverrideProcessorCores(0);
  TKvThreadBudget::InitializeBudget(0);
}

}  // namespace

BENCHMARK(BM_OneStripe)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WidthBatch)->ArgsProduct({{50, 200, 1000}, {1, 2, 4, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Optimize)
    ->ArgsProduct({{10000, 30000}, {1, 2, 4, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
