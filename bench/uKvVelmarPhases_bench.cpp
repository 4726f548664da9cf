// Whole belt-roll runs by phase, on the seeded rolls of 50 m x 1.6 m and 200 m x 2.5 m with 5, 20 and 60 belt types
// (50 of each), at work budgets of 10^6, 10^7 and 10^8 units with the time limits off: without a threshold, with the
// beam fill on, and with a threshold (every other belt type optional), where the seeds are built.
// Counters: the score and the placed area over the roll area of the layout handed over, the work per wall-second
// of each phase (rate_<phase>; phases that took no measurable time are left out), the work in all, and the
// process's peak resident size in MB (a maximum over everything the process ran so far: filter one case to read
// its own). Target: a peak resident size under 400 MB at 10^8.
// Also the width-fill knapsack at its largest table (512 belts by 8193 capacity steps), whose memory is one
// value per step and one bit per cell, and the tables' summed limit of 24,000,000 cells; and the widest level of
// the beam fill, which the beam width cuts only once the level is complete.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Velmar/Fill/uKvVelmarBeam.h"
#include "Velmar/Fill/uKvVelmarFillSteps.h"
#include "Velmar/Fill/uKvVelmarRecursiveFill.h"
#include "Velmar/Finish/uKvVelmarJudge.h"
#include "Velmar/Finish/uKvVelmarMeasures.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Search/uKvVelmarRunSetup.h"
#include "Velmar/Search/uKvVelmarSeeds.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "VelmarBenchRolls.h"

namespace {

// The work and the wall time of each phase, from the phase marks of one run.
class TPhaseClock {
 public:
  void Mark(const char* aPhase, std::int64_t aWork) {
    const auto lNow = std::chrono::steady_clock::now();
    if (!thePhase.empty()) {
      TSpan& lSpan = theSpans[thePhase];
      lSpan.Work += aWork - theWork;
      lSpan.Seconds += std::chrono::duration<double>(lNow - theSince).count();
    }
    thePhase = aPhase;
    theWork = aWork;
    theSince = lNow;
  }
  void Report(benchmark::State& aState) const {
    for (const auto& [lPhase, lSpan] : theSpans) {
      if (lSpan.Seconds > 1e-6 && lSpan.Work > 0) aState.counters["rate_" + lPhase] = lSpan.Work / lSpan.Seconds;
    }
  }

 private:
  struct TSpan {
    double Work = 0.0;
    double Seconds = 0.0;
  };
  std::map<std::string, TSpan> theSpans;
  std::string thePhase;
  std::int64_t theWork = 0;
  std::chrono::steady_clock::time_point theSince;
};

void BM_VelmarPhases(benchmark::State& aState) {
  const TVelmarBenchRollShape& lShape = cVelmarBenchRolls[aState.range(0)];
  const auto lRoll = MakeVelmarBenchRoll(7, lShape.Length, lShape.Width, static_cast<int>(aState.range(1)), 0);
  const TKvVelmarCandidate& lModel = lRoll->Layout;
  TVelmarOptimizerConfig lConfig;
  lConfig.WorkBudget = aState.range(2);
  lConfig.FirstStepTries = 3;
  lConfig.NextStepTries = 2;
  lConfig.RecursiveFillMaxDepth = 5;
  lConfig.RecursiveFillMaxRects = 6;
  lConfig.RecursiveFillMaxAnchors = 10;
  lConfig.RecursiveFillMaxOptions = 14;
  const bool lBeam = aState.range(3) == 1;
  const bool lThreshold = aState.range(3) == 2;
  if (lThreshold) {
    lConfig.OptionalPriorityBelow = 5;
    for (int i = 0; i < lRoll->Pieces.Count(); ++i) lRoll->Pieces[i].PlanningPriority = i % 2 == 0 ? 7 : 3;
  }
  const TVelmarGetEnv lEnv = [lBeam](const char* aName) -> const char* {
    return lBeam && std::string(aName) == "KV_VELMAR_BEAM" ? "1" : nullptr;
  };
  double lScore = 0.0;
  std::int64_t lPlacedArea = 0;
  std::int64_t lWork = 0;
  TPhaseClock lPhases;
  for (auto _ : aState) {
    TKvVelmarOptimizer lOptimizer(lRoll->Pieces, lConfig, lModel.Device, lModel.Material, lModel.Roll,
                                  ReadVelmarOptimizerSwitches(lEnv), ReadVelmarSwitches(lEnv));
    lOptimizer.SetRunEnvironment(lEnv);
    lOptimizer.SetOnFoundBetter([&](const TKvVelmarCandidate& aCandidate) {
      lScore = aCandidate.Score();
      lPlacedArea = PlacedArea(&aCandidate);
    });
    lOptimizer.SetPhaseObserver(
        [&lPhases, &lOptimizer](const char* aPhase) { lPhases.Mark(aPhase, lOptimizer.CurrentWorkConsumed()); });
    lOptimizer.Run();
    lWork = lOptimizer.WorkConsumed();
  }
  aState.SetLabel(std::string(aState.range(0) == 0 ? "50m x 1.6m" : "200m x 2.5m") + (lBeam        ? " beam"
                                                                                      : lThreshold ? " threshold"
                                                                                                   : ""));
  aState.counters["score"] = lScore;
  aState.counters["placed_area_ratio"] =
      static_cast<double>(lPlacedArea) / (static_cast<double>(lShape.Length) * static_cast<double>(lShape.Width));
  aState.counters["work"] = static_cast<double>(lWork);
  lPhases.Report(aState);
  aState.counters["peak_rss_mb"] = VelmarBenchPeakRssMb();
}

BENCHMARK(BM_VelmarPhases)
    ->ArgsProduct({{0, 1}, {5, 20, 60}, {1000000, 10000000, 100000000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The largest table one width group can make, and what the summed limit would take at that rate.
void BM_WidthFillKnapsackLargestTable(benchmark::State& aState) {
  const std::vector<TVelmarKnapsackItem> lItems(cWidthFillGroupLimit, TVelmarKnapsackItem{1000, 1.0});
  const std::int64_t lCapacity = cWidthFillCapacitySteps * cWidthFillMinStep;
  TVelmarKnapsackResult lResult;
  for (auto _ : aState) {
    std::int64_t lCellsLeft = cWidthFillCellLimit;
    WidthFillKnapsack(lItems, lCapacity, lCellsLeft, lResult);
    benchmark::DoNotOptimize(lResult.Value);
  }
  const auto lSteps = static_cast<double>(lResult.Cells) / static_cast<double>(cWidthFillGroupLimit);
  aState.counters["cells"] = static_cast<double>(lResult.Cells);
  aState.counters["table_mb"] = (static_cast<double>(lResult.Cells) / 8.0 + lSteps * 8.0) / 1e6;
  aState.counters["limit_bits_mb"] = static_cast<double>(cWidthFillCellLimit) / 8.0 / 1e6;
  aState.counters["peak_rss_mb"] = VelmarBenchPeakRssMb();
}

BENCHMARK(BM_WidthFillKnapsackLargestTable)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The deep size of a layout and its pending list, for the size of a beam level.
std::size_t StateBytes(const TKvVelmarCandidate& aCandidate, std::size_t aPending) {
  std::size_t lBytes = sizeof(TVelmarOptimizerCandidate) + aPending * sizeof(TPendingPiece);
  for (const TVelmarStrip& lStrip : aCandidate.Strips) {
    lBytes += sizeof(TVelmarStrip);
    for (const TVelmarBlock& lBlock : lStrip.Blocks)
      lBytes += sizeof(TVelmarBlock) + lBlock.Members.size() * sizeof(TVelmarStripMember);
  }
  lBytes += aCandidate.Cuts.size() * sizeof(TVelmarCut) + aCandidate.Waste.size() * sizeof(TVelmarRect);
  for (const TVelmarStairWaste& lStair : aCandidate.ReusableWaste)
    lBytes += sizeof(TVelmarStairWaste) + lStair.Steps.size() * sizeof(TVelmarRect);
  return lBytes;
}

// The beam fill (width 8, depth 5, no budget) of a seeded layout of eight strips at the start of a 50 m x 1.6 m roll:
// the most states one level held before the cut, the states made, and that level's size estimated from the deep
// size of the layout and its pending belts.
void BM_VelmarBeamLevel(benchmark::State& aState) {
  const auto lRoll = MakeVelmarBenchRoll(7, 5000000, 160000, static_cast<int>(aState.range(0)), 8);
  TVelmarOptimizerConfig lConfig;
  lConfig.RecursiveFillMaxDepth = 5;
  lConfig.RecursiveFillMaxRects = 6;
  lConfig.RecursiveFillMaxAnchors = 10;
  lConfig.RecursiveFillMaxOptions = 14;
  const TKvVelmarCandidate& lModel = lRoll->Layout;
  const TVelmarGetEnv lNoEnv = [](const char*) -> const char* { return nullptr; };
  const TVelmarRunSwitches lSwitches = ReadVelmarRunSwitches(lNoEnv, vopNormal);
  std::size_t lPeak = 0;
  std::int64_t lStates = 0;
  std::size_t lStateBytes = 0;
  for (auto _ : aState) {
    TKvVelmarOptimizer lOptimizer(lRoll->Pieces, lConfig, lModel.Device, lModel.Material, lModel.Roll,
                                  ReadVelmarOptimizerSwitches(lNoEnv), ReadVelmarSwitches(lNoEnv));
    lOptimizer.ResetRunState();
    const TVelmarJudgeSettings lJudge = VelmarJudgeSettingsOf(lOptimizer, lSwitches);
    const TVelmarStripRules lRules = VelmarStripRulesOf(lOptimizer);
    TVelmarCandidateFinisher lFinisher(lJudge);
    TVelmarRunFill lFill(lOptimizer, lRules, lSwitches, lJudge, lFinisher, nullptr, lRoll->Pieces.TotalQuantity());
    const TVelmarFillSteps lSteps = VelmarRunFillSteps(lOptimizer, lRules, lFill.Setup());
    TVelmarFillSearchSetup lSearch{&lJudge, &lFinisher, &lSteps, lRoll->Pieces.TotalQuantity(), 8};
    std::unique_ptr<TVelmarOptimizerCandidate> lBase = CloneCandidate(lModel, lJudge);
    lBase->SetPieceCount(lRoll->Pieces.TotalQuantity());
    RebuildRecursiveCutsAndWaste(*lBase, false);
    RescoreCandidate(*lBase, lJudge);
    TVelmarBeamSearch lBeam(lOptimizer, lSearch);
    const std::unique_ptr<TVelmarOptimizerCandidate> lResult = lBeam.RunReuseAwareBeam(lBase.get());
    lPeak = lBeam.PeakLevelStates();
    lStates = lBeam.StatesMade();
    lStateBytes = StateBytes(*lBase, lSteps.RemainingPending(*lBase).size());
  }
  aState.counters["peak_level_states"] = static_cast<double>(lPeak);
  aState.counters["states"] = static_cast<double>(lStates);
  aState.counters["state_kb"] = static_cast<double>(lStateBytes) / 1024.0;
  aState.counters["peak_level_mb"] = static_cast<double>(lPeak * lStateBytes) / 1e6;
  aState.counters["peak_rss_mb"] = VelmarBenchPeakRssMb();
}

BENCHMARK(BM_VelmarBeamLevel)->Arg(5)->Arg(20)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
