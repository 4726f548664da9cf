// The strip options of one free rectangle for the recursive fill: one call on the empty part right of a seeded
// layout of a 50 m x 1.6 m roll with 5, 20 and 60 belt types (50 of each pending), with the default limits (10
// anchors, 14 options), in the ordinary mode and with an optional-priority threshold. Reports the work units one
// call books ("work") and the options it keeps.
#include <benchmark/benchmark.h>

#include <vector>

#include "Velmar/Fill/uKvVelmarFillOptions.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "VelmarBenchRolls.h"

namespace {

void BM_VelmarFillOptions(benchmark::State& aState) {
  const auto lRoll = MakeVelmarBenchRoll(7, 5000000, 160000, static_cast<int>(aState.range(0)), 8);
  // Planning priorities 3 to 5: with the threshold 4 a third of the belt types is optional.
  for (int i = 0; i < lRoll->Pieces.Count(); ++i) lRoll->Pieces[i].PlanningPriority = 3 + i % 3;
  TKvVelmarCandidate lLayout = lRoll->Layout;
  RebuildRecursiveCutsAndWaste(lLayout, false);
  TVelmarOptimizerConfig lConfig;
  lConfig.RecursiveFillMaxAnchors = 10;
  lConfig.RecursiveFillMaxOptions = 14;
  lConfig.OptionalPriorityBelow = static_cast<int>(aState.range(1));
  TVelmarStripRules lRules;
  lRules.Roll = lLayout.Roll;
  lRules.Material = lLayout.Material;
  lRules.Device = lLayout.Device;
  TVelmarJudgeSettings lJudge;
  lJudge.OptionalPriorityBelow = lConfig.OptionalPriorityBelow;
  const TVelmarRunSwitches lSwitches;
  const TVelmarFillRules lFill{&lRules, &lSwitches, &lJudge, lConfig.OptionalPriorityBelow};
  std::int64_t lEnd = 0;
  for (const TVelmarStrip& lStrip : lLayout.Strips) lEnd = std::max(lEnd, lStrip.End());
  const TVelmarRect lRect{lEnd, 0, lLayout.Roll.RollLength - lEnd, lLayout.Roll.RollWidth};
  std::vector<TPendingPiece> lPending;
  for (int i = 0; i < lRoll->Pieces.Count(); ++i)
    for (int lQ = 1; lQ <= lRoll->Pieces[i].Quantity; ++lQ)
      lPending.push_back(MakePendingPiece(lRoll->Pieces[i], lQ, false));
  std::int64_t lWork = 0;
  std::size_t lKept = 0;
  for (auto _ : aState) {
    TKvVelmarOptimizer lOptimizer(lRoll->Pieces, lConfig, lLayout.Device, lLayout.Material, lLayout.Roll,
                                  TVelmarOptimizerSwitches{}, TVelmarSwitches{});
    lOptimizer.ResetRunState();
    TVelmarFillOptionGenerator lGenerator(lOptimizer, lFill, nullptr);
    std::vector<TStripOption> lOptions;
    lGenerator.GenerateRecursiveFillOptions(lLayout, lRect, lPending, false, lOptions);
    lWork = lOptimizer.CurrentWorkConsumed();
    lKept = lOptions.size();
    benchmark::DoNotOptimize(lOptions.data());
  }
  aState.counters["work"] = static_cast<double>(lWork);
  aState.counters["options"] = static_cast<double>(lKept);
  aState.counters["pending"] = static_cast<double>(lPending.size());
  aState.SetLabel(aState.range(1) > 0 ? "optional-priority" : "ordinary");
}

}  // namespace

BENCHMARK(BM_VelmarFillOptions)->ArgsProduct({{5, 20, 60}, {0, 4}})->Unit(benchmark::kMicrosecond);
