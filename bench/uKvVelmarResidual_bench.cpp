// One whole belt-roll run in priority planning (threshold 5; every third belt type optional at priority 3, the
// others mandatory at 7), with the recursive-fill limits 5 / 6 / 10 / 14 and the time limits off, on the seeded
// rolls of 50 m x 1.6 m and 200 m x 2.5 m with 5, 20 and 60 belt types (50 of each), at work budgets of 5 and 50
// million. Counters: the milliseconds from the start to the end of the strip search and of the residual phase after
// it (from the base trace), the mandatory belts the strip search and the residual phase placed, the belts handed
// over, the work consumed and the peak resident size in MB.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "VelmarBenchRolls.h"

namespace {

// The number after aKey in aLine (0 when absent).
std::int64_t FieldOf(const std::string& aLine, const std::string& aKey) {
  const std::size_t lAt = aLine.find(aKey);
  return lAt == std::string::npos ? 0 : std::strtoll(aLine.c_str() + lAt + aKey.size(), nullptr, 10);
}

void BM_VelmarResidualRun(benchmark::State& aState) {
  const TVelmarBenchRollShape& lShape = cVelmarBenchRolls[aState.range(0)];
  auto lRoll = MakeVelmarBenchRoll(7, lShape.Length, lShape.Width, static_cast<int>(aState.range(1)), 0);
  for (int i = 0; i < lRoll->Pieces.Count(); ++i) lRoll->Pieces[i].PlanningPriority = i % 3 == 1 ? 3 : 7;
  const TKvVelmarCandidate& lModel = lRoll->Layout;
  TVelmarOptimizerConfig lConfig;
  lConfig.WorkBudget = aState.range(2) * 1000000;
  lConfig.FirstStepTries = 3;
  lConfig.NextStepTries = 2;
  lConfig.OptionalPriorityBelow = 5;
  lConfig.RecursiveFillMaxDepth = 5;
  lConfig.RecursiveFillMaxRects = 6;
  lConfig.RecursiveFillMaxAnchors = 10;
  lConfig.RecursiveFillMaxOptions = 14;
  const TVelmarGetEnv lEnv = [](const char* aName) -> const char* {
    return std::string(aName) == "KV_VELMAR_BASE_TRACE" ? "1" : nullptr;
  };
  std::int64_t lWork = 0;
  std::int64_t lDfsMs = 0;
  std::int64_t lResidualMs = 0;
  std::int64_t lDfsPlaced = 0;
  std::int64_t lResidualPlaced = 0;
  int lPlaced = 0;
  for (auto _ : aState) {
    TKvVelmarOptimizer lOptimizer(lRoll->Pieces, lConfig, lModel.Device, lModel.Material, lModel.Roll,
                                  ReadVelmarOptimizerSwitches(lEnv), ReadVelmarSwitches(lEnv));
    lOptimizer.SetRunEnvironment(lEnv);
    lOptimizer.SetTraceSink([&](const std::string& aLine) {
      if (aLine.find(" dfs_done ") != std::string::npos) {
        lDfsMs = FieldOf(aLine, "t=");
        lDfsPlaced = FieldOf(aLine, "placed=");
      } else if (aLine.find(" incumbent_residual ") != std::string::npos) {
        lResidualMs = FieldOf(aLine, "t=") - lDfsMs;
        lResidualPlaced = FieldOf(aLine, "-> ");
      }
    });
    lOptimizer.SetOnFoundBetter(
        [&lPlaced](const TKvVelmarCandidate& aCandidate) { lPlaced = aCandidate.PlacedCount(); });
    lOptimizer.Run();
    lWork = lOptimizer.WorkConsumed();
  }
  aState.SetLabel(aState.range(0) == 0 ? "50m x 1.6m" : "200m x 2.5m");
  aState.counters["dfs_ms"] = static_cast<double>(lDfsMs);
  aState.counters["residual_ms"] = static_cast<double>(lResidualMs);
  aState.counters["dfs_placed"] = static_cast<double>(lDfsPlaced);
  aState.counters["residual_placed"] = static_cast<double>(lResidualPlaced);
  aState.counters["placed"] = lPlaced;
  aState.counters["work"] = static_cast<double>(lWork);
  aState.counters["peak_rss_mb"] = VelmarBenchPeakRssMb();
}

BENCHMARK(BM_VelmarResidualRun)
    ->ArgsProduct({{0, 1}, {5, 20, 60}, {5, 50}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
