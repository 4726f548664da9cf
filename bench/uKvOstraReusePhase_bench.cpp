// The reuse-template phase of "ostra" on 1, 2, 4 and 8 threads: a 60-piece job of 12 seeded sizes on a 2800 x
// 2070 mm sheet, kerf 4 mm, remnants kept (at least 200 x 300 mm), cut excess 10 mm, shift limits 2/1/1, the money
// criterion, a hard limit of 5 or 30 s. The templates are those the root preparation of a run makes. The counters
// give the templates run per second of the phase (the figure to compare: 8 threads should reach 4 times the rate of
// one on an idle machine with 8 cores or more), the variants expanded per second, the templates run and the best
// score the phase leaves. A template whose share of the time is below the 50 ms margin of a template run is handed
// to the main search untouched, so a short hard limit with many templates runs them all at once without a search.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "uFormat.h"
#include "uKvAlgorithmPieces.h"
#include "uKvOstraCandidate.h"
#include "uKvOstraOptimizer.h"
#include "uKvOstraPieces.h"
#include "uKvThreadBudget.h"

namespace {

struct TJob {
  TJob() {
    TKvConfiguration& c = theConfig;
    c.SheetLength = 280000;
    c.SheetWidth = 207000;
    c.SheetField = std::int64_t{280000} * 207000;
    c.Kerf = 400;
    c.CutExcess = 1000;
    c.CutShiftTotalLimit = 2;
    c.CutShiftHorzLimit = 1;
    c.CutShiftVertLimit = 1;
    c.ReuseWaste = true;
    c.MinRecycleShorterDim = 20000;
    c.MinRecycleLongerDim = 30000;
    c.CutCostPerMeter = 1.0;
    c.PricePerSqM = 10;
    c.HardTimeLimitSeconds = 5;
    c.Tuning = DefaultTuning();
    std::mt19937 lRandom(20270101);
    std::uniform_int_distribution<std::int32_t> lSide(15000, 90000);
    const auto lTurn = TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate);
    for (int k = 0; k < 12; ++k) {
      auto lFormat = std::make_shared<TFormat>();
      lFormat->SetLength(static_cast<std::uint32_t>(lSide(lRandom)));
      lFormat->SetWidth(static_cast<std::uint32_t>(lSide(lRandom)));
      lFormat->SetSellingPrice(50.0);
      for (int i = 0; i < 5; ++i) {
        theAlgorithmPieces.Add(std::make_unique<TKvAlgorithmPiece>(lFormat, false, 0, lTurn, 900, 1, 0, 0));
        thePieces.Add(std::make_unique<TKvOstraPiece>(theAlgorithmPieces[theAlgorithmPieces.GetCount() - 1]));
      }
    }
    theTry.FirstStepTries = DefaultTuning().DefaultFirstStepTries;
    theTry.NextStepTries = DefaultTuning().DefaultNextStepTries;
    theTry.BestSolutionCriterion = bscCost;
  }

  TKvConfiguration theConfig;
  TOptimizerConfig theTry;
  TKvAlgorithmPieces theAlgorithmPieces{true};
  TKvOstraPieces thePieces;
};

void BM_OstraReusePhase(benchmark::State& aState) {
  static TJob lJob;
  const auto lThreads = static_cast<std::int32_t>(aState.range(0));
  TKvThreadBudget::SetBudget(lThreads);
  TKvConfiguration lConfig = lJob.theConfig;
  lConfig.HardTimeLimitSeconds = static_cast<double>(aState.range(1));
  double lRun = 0, lSeconds = 0, lBest = 0, lExpanded = 0;
  std::size_t lTemplateCount = 0;
  for (auto _ : aState) {
    TKvOstraOptimizer o;
    o.Configure(lJob.theTry, lConfig, std::make_unique<TKvOstraPieces>(lJob.thePieces), 1, 0);
    o.theMaxThreads = lThreads;
    o.StartRunClock();
    o.PrepareReuseTemplates();
    TKvOstraVariants lTemplates = std::move(o.ReuseTemplates()), lSeeds;
    lTemplateCount = lTemplates.size();
    const auto lStart = std::chrono::steady_clock::now();
    o.RunReuseTemplatePhase(lTemplates, lSeeds);
    lSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - lStart).count();
    lRun += o.GetReuseTemplatesRun();
    lExpanded += static_cast<double>(o.GetVariantsExpanded());
    lBest = o.GetBestScore();
  }
  aState.counters["templates/s"] = lRun / lSeconds;
  aState.counters["variants/s"] = lExpanded / lSeconds;
  aState.counters["run"] = lRun / static_cast<double>(aState.iterations());
  aState.counters["templates"] = static_cast<double>(lTemplateCount);
  aState.counters["best"] = lBest;
}

}  // namespace

BENCHMARK(BM_OstraReusePhase)
    ->ArgsProduct({{1, 2, 4, 8}, {5, 30}})
    ->ArgNames({"threads", "s"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_MAIN();
