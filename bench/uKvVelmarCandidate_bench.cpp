// The velmar layout operations the strip search repeats, on seeded rolls of 50 m x 1.6 m and 200 m x 2.5 m with
// 5, 20 and 60 belt types: a rescored deep copy of a layout (time per strip in the counter "per_strip"), the
// edge-to-edge test of one more strip on layouts of 10, 50 and 200 strips (which should stay under 1 ms on 200
// strips), and a finished copy with its tests.
#include <benchmark/benchmark.h>

#include <memory>

#include "Velmar/Finish/uKvVelmarFinalizeCopy.h"
#include "Velmar/Finish/uKvVelmarJudge.h"
#include "Velmar/Stairs/uKvVelmarGuillotine.h"
#include "VelmarBenchRolls.h"

namespace {

std::unique_ptr<TVelmarBenchRoll> RollFor(const benchmark::State& aState) {
  const TVelmarBenchRollShape& lShape = cVelmarBenchRolls[aState.range(0)];
  return MakeVelmarBenchRoll(7, lShape.Length, lShape.Width, static_cast<int>(aState.range(1)),
                             static_cast<int>(aState.range(2)));
}

void Label(benchmark::State& aState, const TKvVelmarCandidate& aLayout) {
  aState.counters["strips"] = static_cast<double>(aLayout.Strips.size());
  aState.SetLabel(aState.range(0) == 0 ? "50m x 1.6m" : "200m x 2.5m");
}

void BM_VelmarCloneCandidate(benchmark::State& aState) {
  const auto lRoll = RollFor(aState);
  TVelmarOptimizerCandidate lSource;
  static_cast<TKvVelmarCandidate&>(lSource) = lRoll->Layout;
  const TVelmarJudgeSettings lSettings;
  for (auto _ : aState) benchmark::DoNotOptimize(CloneCandidate(lSource, lSettings));
  Label(aState, lRoll->Layout);
  aState.counters["per_strip"] =
      benchmark::Counter(static_cast<double>(aState.iterations()) * static_cast<double>(lRoll->Layout.Strips.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One more strip after the last column, the width of the roll.
void BM_VelmarCanAddGuillotineStrip(benchmark::State& aState) {
  const auto lRoll = RollFor(aState);
  TVelmarStrip lNew;
  for (const TVelmarStrip& lS : lRoll->Layout.Strips) lNew.X = std::max(lNew.X, lS.End());
  lNew.StripLength = 10000;
  lNew.StripWidth = lRoll->Layout.Roll.RollWidth / 2;
  for (auto _ : aState) benchmark::DoNotOptimize(CanAddGuillotineStrip(lRoll->Layout, &lNew));
  Label(aState, lRoll->Layout);
  aState.counters["tests_per_s"] =
      benchmark::Counter(static_cast<double>(aState.iterations()), benchmark::Counter::kIsRate);
}

void BM_VelmarFinalizeCandidateCopy(benchmark::State& aState) {
  const auto lRoll = RollFor(aState);
  TVelmarOptimizerCandidate lSource;
  static_cast<TKvVelmarCandidate&>(lSource) = lRoll->Layout;
  DeriveGuillotineCuts(lSource);
  const TVelmarJudgeSettings lSettings;
  TVelmarCandidateFinisher lFinisher(lSettings, nullptr, [](const std::string&) {});
  for (auto _ : aState) {
    std::unique_ptr<TVelmarOptimizerCandidate> lResult;
    benchmark::DoNotOptimize(lFinisher.FinalizeCandidateCopy(&lSource, lResult, "emit"));
  }
  Label(aState, lRoll->Layout);
}

void Shapes(benchmark::internal::Benchmark* aBench) {
  for (int lRoll : {0, 1}) {
    for (int lTypes : {5, 20, 60}) {
      for (int lStrips : {10, 50, 200}) aBench->Args({lRoll, lTypes, lStrips});
    }
  }
}

}  // namespace

BENCHMARK(BM_VelmarCloneCandidate)->Apply(Shapes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VelmarCanAddGuillotineStrip)->Apply(Shapes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VelmarFinalizeCandidateCopy)
    ->Args({0, 20, 10})
    ->Args({0, 20, 50})
    ->Args({1, 60, 200})
    ->Unit(benchmark::kMillisecond);
