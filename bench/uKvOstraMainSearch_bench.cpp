// The main search of "ostra" on 1, 2, 4 and 8 threads: a 60-piece job of 12 seeded sizes on a 2800 x 2070 mm
// sheet, a try of 12 first pieces (so that the main search has more than 8 roots), 5 s per run. The counters give
// the variants expanded per second over all threads (the figure to compare: 8 threads should reach 5 times the
// rate of one on an idle machine with 8 cores or more) and the best score reached, which more threads should not
// lower.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Base/uKvThreadBudget.h"
#include "Driver/uKvAlgorithmPieces.h"
#include "Model/Objects/uFormat.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Model/uKvOstraPieces.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace {

struct TJob {
  TJob() {
    theConfig.SheetLength = 280000;
    theConfig.SheetWidth = 207000;
    theConfig.SheetField = std::int64_t{280000} * 207000;
    theConfig.Kerf = 420;
    theConfig.CutShiftTotalLimit = theConfig.CutShiftHorzLimit = theConfig.CutShiftVertLimit = 2147483647;
    theConfig.CutCostPerMeter = 1.0;
    theConfig.PricePerSqM = 10;
    theConfig.HardTimeLimitSeconds = 5;
    theConfig.Tuning = DefaultTuning();
    std::mt19937 lRandom(20270101);
    std::uniform_int_distribution<std::int32_t> lSide(15000, 90000);
    const auto lTurn = TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate);
    for (int k = 0; k < 12; ++k) {
      auto lFormat = std::make_shared<TFormat>();
      lFormat->SetLength(static_cast<std::uint32_t>(lSide(lRandom)));
      lFormat->SetWidth(static_cast<std::uint32_t>(lSide(lRandom)));
      lFormat->SetSellingPrice(1.0);
      for (int i = 0; i < 5; ++i) {
        theAlgorithmPieces.Add(std::make_unique<TKvAlgorithmPiece>(lFormat, false, 0, lTurn, 900, 1, 0, 0));
        thePieces.Add(std::make_unique<TKvOstraPiece>(theAlgorithmPieces[theAlgorithmPieces.GetCount() - 1]));
      }
    }
    theTry.FirstStepTries = 12;
    theTry.NextStepTries = DefaultTuning().DefaultNextStepTries;
    theTry.BestSolutionCriteria = {0.8, 2.0};
  }

  TKvConfiguration theConfig;
  TOptimizerConfig theTry;
  TKvAlgorithmPieces theAlgorithmPieces{true};
  TKvOstraPieces thePieces;
};

void BM_OstraMainSearch(benchmark::State& aState) {
  static TJob lJob;
  const auto lThreads = static_cast<std::int32_t>(aState.range(0));
  TKvThreadBudget::SetBudget(lThreads);
  double lExpanded = 0, lSeconds = 0, lBest = 0;
  for (auto _ : aState) {
    TKvOstraOptimizer o;
    o.Configure(lJob.theTry, lJob.theConfig, std::make_unique<TKvOstraPieces>(lJob.thePieces), 1, 0);
    o.theMaxThreads = lThreads;
    o.theCallingThreadBudgeted = true;
    const auto lStart = std::chrono::steady_clock::now();
    o.Run();
    lSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - lStart).count();
    lExpanded += static_cast<double>(o.GetVariantsExpanded());
    lBest = o.GetBestScore();
  }
  aState.counters["variants/s"] = lExpanded / lSeconds;
  aState.counters["best"] = lBest;
}

}  // namespace

BENCHMARK(BM_OstraMainSearch)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
