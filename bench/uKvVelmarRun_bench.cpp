// One whole belt-roll run at a work budget of 5,000,000 with the time limits off, on seeded rolls of 50 m x 1.6 m
// and 200 m x 2.5 m with 5, 20 and 60 belt types (50 of each): the run should end within 10 s on one core with a
// peak resident size under 200 MB. Counters: the work the run consumed and its rate per wall-second, the belts of
// the layout handed over, and the process's peak resident size in MB.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "VelmarBenchRolls.h"

namespace {

void BM_VelmarRun(benchmark::State& aState) {
  const TVelmarBenchRollShape& lShape = cVelmarBenchRolls[aState.range(0)];
  const auto lRoll = MakeVelmarBenchRoll(7, lShape.Length, lShape.Width, static_cast<int>(aState.range(1)), 0);
  const TKvVelmarCandidate& lModel = lRoll->Layout;
  TVelmarOptimizerConfig lConfig;
  lConfig.WorkBudget = 5000000;
  lConfig.FirstStepTries = 3;
  lConfig.NextStepTries = 2;
  const TVelmarGetEnv lNoEnv = [](const char*) -> const char* { return nullptr; };
  std::int64_t lWork = 0;
  int lPlaced = 0;
  double lSeconds = 0.0;
  for (auto _ : aState) {
    TKvVelmarOptimizer lOptimizer(lRoll->Pieces, lConfig, lModel.Device, lModel.Material, lModel.Roll,
                                  ReadVelmarOptimizerSwitches(lNoEnv), ReadVelmarSwitches(lNoEnv));
    lOptimizer.SetRunEnvironment(lNoEnv);
    lOptimizer.SetOnFoundBetter(
        [&lPlaced](const TKvVelmarCandidate& aCandidate) { lPlaced = aCandidate.PlacedCount(); });
    const auto lStart = std::chrono::steady_clock::now();
    lOptimizer.Run();
    lSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - lStart).count();
    lWork = lOptimizer.WorkConsumed();
  }
  aState.SetLabel(aState.range(0) == 0 ? "50m x 1.6m" : "200m x 2.5m");
  aState.counters["work"] = static_cast<double>(lWork);
  aState.counters["work_per_s"] =
      lSeconds > 0 ? static_cast<double>(lWork) * static_cast<double>(aState.iterations()) / lSeconds : 0.0;
  aState.counters["placed"] = lPlaced;
  aState.counters["peak_rss_mb"] = VelmarBenchPeakRssMb();
}

BENCHMARK(BM_VelmarRun)
    ->ArgsProduct({{0, 1}, {5, 20, 60}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
