// The reuse-template phase of "ostra" on 1, 2, 4 and 8 threads: a 60-piece job of 12 seeded sizes on a 2800 x
// 2070 mm sheet, kerf 4 mm, remnants kept (at least 200 x 300 mm), cut excess 10 mm, shift limits 2/1/1, the money
// criterion, a hard limit of 5 or 30 s. The templates are those the root preparation of a run makes. The counters
// give the templates the phase ran per second, those whose search did some work (searched, searched/s), the
// variants expanded per second, and the best score the phase leaves.
//
// How the phase spends its time: a budget B of 0.4 of the hard limit; each template's search ends at its share of
// it, B div (templates + 1), or earlier at the warm-up end, at most 2 s after the phase began, after which no
// template is taken. (Only a bounded search, one whose pieces the step tries can all cover, gets the larger share
// B x (workers + 1) div (templates + workers + 1) on workers; this job has too many pieces for that.) A template
// whose search does not end by itself uses its whole share, 131 ms at 30 s: one thread searches 15 of the 90 in the
// 2 s, 8 threads all of them. The templates taken in the last 50 ms before the warm-up end (the margin of a template
// run) are handed to the main search untouched, yet counted as run; one thread takes all 75 left there, so the
// templates run per second hardly move with the threads while the templates searched per second do. At 5 s every
// share is 21 ms, below that margin, and the phase searches nothing.
//
// BM_OstraReusePhaseCapped runs the same job with each template's search ending by itself after a fixed number of
// expansions (the phase's iteration cap), well before its share, so that the figures show the throughput of the
// threads: 8 threads should reach 4 times the templates searched per second of one on an idle machine with 8 cores
// or more.
#include <benchmark/benchmark.h>

#include <algorithm>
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
#include "Ostra/Reuse/uKvOstraReuseRuns.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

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

// Whether the phase gave aVariant back as it was made: a template not taken, or taken when no time was left.
bool IsUntouchedSeed(const TKvOstraCandidate& aVariant) {
  const auto* s = dynamic_cast<const TKvReuseSeedCandidate*>(&aVariant);
  return s != nullptr && (!s->SeedInitialized || (s->SeedPieceTries == 0 && s->SeedNextRotation == 0));
}

// The phase once per iteration on the job; aIterationCap > 0 ends each template's search after that many
// expansions.
void RunPhase(benchmark::State& aState, std::int32_t aIterationCap) {
  static TJob lJob;
  const auto lThreads = static_cast<std::int32_t>(aState.range(0));
  TKvThreadBudget::SetBudget(lThreads);
  TKvConfiguration lConfig = lJob.theConfig;
  lConfig.HardTimeLimitSeconds = static_cast<double>(aState.range(1));
  if (aIterationCap > 0) lConfig.Tuning.ReuseBootstrapMaxIterations = aIterationCap;
  double lRun = 0, lSearched = 0, lSeconds = 0, lBest = 0, lExpanded = 0;
  std::size_t lTemplateCount = 0;
  for (auto _ : aState) {
    TKvOstraOptimizer o;
    o.Configure(lJob.theTry, lConfig, std::make_unique<TKvOstraPieces>(lJob.thePieces), 1, 0);
    o.theMaxThreads = lThreads;
    o.StartRunClock();
    o.PrepareReuseTemplates();
    TKvOstraVariants lTemplates = std::move(o.ReuseTemplates()), lSeeds;
    lTemplateCount = lTemplates.size();
    const auto lOpen = static_cast<double>(
        std::count_if(lTemplates.begin(), lTemplates.end(), [](const auto& t) { return t->GetSegment() != nullptr; }));
    const auto lStart = std::chrono::steady_clock::now();
    o.RunReuseTemplatePhase(lTemplates, lSeeds);
    lSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - lStart).count();
    lRun += o.GetReuseTemplatesRun();
    lSearched += lOpen - static_cast<double>(std::count_if(lSeeds.begin(), lSeeds.end(),
                                                           [](const auto& v) { return IsUntouchedSeed(*v); }));
    lExpanded += static_cast<double>(o.GetVariantsExpanded());
    lBest = o.GetBestScore();
  }
  aState.counters["templates/s"] = lRun / lSeconds;
  aState.counters["searched/s"] = lSearched / lSeconds;
  aState.counters["variants/s"] = lExpanded / lSeconds;
  aState.counters["run"] = lRun / static_cast<double>(aState.iterations());
  aState.counters["searched"] = lSearched / static_cast<double>(aState.iterations());
  aState.counters["templates"] = static_cast<double>(lTemplateCount);
  aState.counters["best"] = lBest;
}

void BM_OstraReusePhase(benchmark::State& aState) { RunPhase(aState, 0); }

// 40 expansions take a thread about 15 ms on this job (more on a loaded machine), against a share of 131 ms at 30 s.
void BM_OstraReusePhaseCapped(benchmark::State& aState) { RunPhase(aState, 40); }

}  // namespace

BENCHMARK(BM_OstraReusePhase)
    ->ArgsProduct({{1, 2, 4, 8}, {5, 30}})
    ->ArgNames({"threads", "s"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_OstraReusePhaseCapped)
    ->ArgsProduct({{1, 2, 4, 8}, {5, 30}})
    ->ArgNames({"threads", "s"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_MAIN();
