// The strip optimiser called directly: one stripe built, and a batch of stripe widths built on 1, 2, 4 and 8 lanes,
// on sheets with 50, 200 and 1000 kinds of piece. An edge-cut margin of 1 keeps every build out of the stripe cache,
// so each iteration searches every stripe again. "builds/s" is the rate of stripe builds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "uKvStripOptimizer.h"
#include "uKvThreadBudget.h"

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

}  // namespace

BENCHMARK(BM_OneStripe)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WidthBatch)->ArgsProduct({{50, 200, 1000}, {1, 2, 4, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();
