// The strip search of a belt-roll run on seeded rolls of 50 m x 1.6 m and 200 m x 2.5 m with 5, 20 and 60 belt
// types (50 of each), bounded by a work budget of 5,000,000 or 500,000,000 units: the work units it gets through per
// wall-second (counter "work_per_s"), how many stacks it commits and how many belts the best one holds.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Velmar/Search/uKvVelmarStripSearch.h"
#include "VelmarBenchRolls.h"

namespace {

void BM_VelmarStripSearch(benchmark::State& aState) {
  const TVelmarBenchRollShape& lShape = cVelmarBenchRolls[aState.range(0)];
  const auto lRoll = MakeVelmarBenchRoll(7, lShape.Length, lShape.Width, static_cast<int>(aState.range(1)), 0);
  const TKvVelmarCandidate& lLayout = lRoll->Layout;
  TVelmarOptimizerConfig lConfig;
  lConfig.WorkBudget = aState.range(2);
  lConfig.FirstStepTries = 3;
  lConfig.NextStepTries = 2;
  TVelmarStripRules lRules;
  lRules.Roll = lLayout.Roll;
  lRules.Material = lLayout.Material;
  lRules.Device = lLayout.Device;
  const TVelmarJudgeSettings lJudge;
  const TVelmarRunSwitches lSwitches;
  const TVelmarStripSearchSetup lSetup{&lRules, &lJudge, &lSwitches, lRoll->Pieces.TotalQuantity(), false};
  std::vector<TPendingPiece> lPending;
  for (int i = 0; i < lRoll->Pieces.Count(); ++i)
    for (int lQ = 1; lQ <= lRoll->Pieces[i].Quantity; ++lQ)
      lPending.push_back(MakePendingPiece(lRoll->Pieces[i], lQ, false));
  std::int64_t lWork = 0;
  std::int64_t lCommits = 0;
  int lPlaced = 0;
  for (auto _ : aState) {
    TKvVelmarOptimizer lOptimizer(lRoll->Pieces, lConfig, lLayout.Device, lLayout.Material, lLayout.Roll,
                                  TVelmarOptimizerSwitches{}, TVelmarSwitches{});
    lOptimizer.ResetRunState();
    TVelmarStripSearchResult lResult;
    SearchStripStacks(lOptimizer, lSetup, lPending, static_cast<int>(lPending.size()), lResult);
    lWork += lOptimizer.CurrentWorkConsumed();
    lCommits = lResult.Commits;
    lPlaced = lResult.Incumbent ? lResult.Incumbent->PlacedCount() : 0;
  }
  aState.counters["work_per_s"] = benchmark::Counter(static_cast<double>(lWork), benchmark::Counter::kIsRate);
  aState.counters["commits"] = static_cast<double>(lCommits);
  aState.counters["placed"] = lPlaced;
  aState.SetLabel(aState.range(0) == 0 ? "50m x 1.6m" : "200m x 2.5m");
}

}  // namespace

BENCHMARK(BM_VelmarStripSearch)
    ->ArgsProduct({{0, 1}, {5, 20, 60}, {5000000, 500000000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
