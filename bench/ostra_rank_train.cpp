// Trains the correction trees of the learned ranking of "ostra" and checks them on held-out jobs.
//
// For each training job (seeded sizes and prices on a 2800 x 2070 mm sheet, priced so that sheet scores run from
// about 1e5 to 2e7, the scale of the first tree) the search runs with the learned score off for a fixed number of
// steps; every stride-th child it ranks is recorded with its 33 features, and a short search of a fixed number of
// steps from that child alone gives the best score reachable from it. Trees 1 to 29 are then fitted by gradient
// boosting on squared error to the residual of the first tree (the roots of trees 1 and 2 kept where the table has
// them). The table is written as C++ source with the command and the seed. Finally each held-out job is searched
// with the learned score on, once with the first tree alone and once with the trained table, for the same number
// of steps; the best sheet score of each is printed, and the verdict says whether the trained table did no worse
// on every held-out job.
//
// Usage: ostra_rank_train [--seed N] [--train-jobs N] [--heldout-jobs N] [--heldout-base N] [--pieces N]
// [--record-steps N]
//                         [--stride N] [--max-records N] [--child-steps N] [--eval-steps N] [--rate R]
//                         [--min-leaf N] [--out FILE]
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Base/uKvThreadBudget.h"
#include "Driver/uKvAlgorithmPieces.h"
#include "Model/Objects/uFormat.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Model/uKvOstraPieces.h"
#include "Ostra/Search/uKvOstraLearnedScore.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
#include "Ostra/Search/uKvOstraRankRecorder.h"
#include "Ostra/Search/uKvOstraTableSource.h"
#include "Ostra/Search/uKvOstraTreeFitter.h"

namespace {

struct TOptions {
  std::uint32_t Seed = 20270101;
  int TrainJobs = 40;
  int HeldOutJobs = 20;
  // Held-out job j has seed Seed + HeldOutBase + j; another base gives a validation set to choose options on.
  std::uint32_t HeldOutBase = 100000;
  int Pieces = 40;
  int RecordSteps = 2000;
  int Stride = 4;
  int MaxRecords = 1000;
  int ChildSteps = 200;
  int EvalSteps = 20000;
  double Rate = 0.1;
  int MinLeaf = 20;
  std::string Out = "ostra_rank_table.inc";
};

// One seeded job: 4 to 12 kinds of pieces, rotatable, of 150 to 1200 mm sides; the price of a piece is its area
// times a per-job price per square metre drawn so that a full sheet is worth 1.5e5 to 3e7 (the best sheet scores
// reached run from about 1e5 to 3e7).
struct TJob {
  explicit TJob(std::uint32_t aSeed, int aPieces) {
    theConfig.SheetLength = 280000;
    theConfig.SheetWidth = 207000;
    theConfig.SheetField = std::int64_t{280000} * 207000;
    theConfig.Kerf = 420;
    theConfig.CutShiftTotalLimit = theConfig.CutShiftHorzLimit = theConfig.CutShiftVertLimit = 2147483647;
    theConfig.CutCostPerMeter = 1.0;
    theConfig.PricePerSqM = 10;
    theConfig.Tuning = DefaultTuning();
    std::mt19937 lRandom(aSeed);
    const double lSheetM2 = 2.8 * 2.07;
    const double lPerM2 =
        std::exp(std::uniform_real_distribution<double>(std::log(1.5e5), std::log(3e7))(lRandom)) / lSheetM2;
    const int lKinds = std::uniform_int_distribution<int>(4, 12)(lRandom);
    std::uniform_int_distribution<std::int32_t> lSide(15000, 120000);
    std::uniform_real_distribution<double> lJitter(0.7, 1.3);
    const auto lTurn = TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate);
    for (int k = 0; k < lKinds; ++k) {
      auto lFormat = std::make_shared<TFormat>();
      const std::int32_t l = lSide(lRandom), w = lSide(lRandom);
      lFormat->SetLength(static_cast<std::uint32_t>(l));
      lFormat->SetWidth(static_cast<std::uint32_t>(w));
      lFormat->SetSellingPrice(static_cast<double>(l) * w / 1e10 * lPerM2 * lJitter(lRandom));
      const int lCount = aPieces / lKinds + (k < aPieces % lKinds ? 1 : 0);
      for (int i = 0; i < lCount; ++i) {
        theAlgorithmPieces.Add(std::make_unique<TKvAlgorithmPiece>(lFormat, false, 0, lTurn, 900, 1, 0, 0));
        thePieces.Add(std::make_unique<TKvOstraPiece>(theAlgorithmPieces[theAlgorithmPieces.GetCount() - 1]));
      }
    }
    theTry.FirstStepTries = 6;
    theTry.NextStepTries = DefaultTuning().DefaultNextStepTries;
    // Layouts are rated by money: their score is the sheet score the first tree is scaled to.
    theTry.BestSolutionCriterion = bscCost;
  }

  std::unique_ptr<TKvOstraOptimizer> NewOptimizer() const {
    auto o = std::make_unique<TKvOstraOptimizer>();
    o->Configure(theTry, theConfig, std::make_unique<TKvOstraPieces>(thePieces), 1, 0);
    o->theMaxThreads = 1;
    o->StartRunClock();
    o->SetHardLimitMs(0);
    return o;
  }

  // The best sheet score of a search of aSteps steps from the job's own roots.
  double SearchBest(int aSteps) const {
    auto o = NewOptimizer();
    o->PrepareRoots(true);
    o->DrainVariants(aSteps);
    return o->GetBestScore();
  }

  // The best sheet score of a search of aSteps steps from aChild alone; -infinity when it finishes no layout.
  double SearchBestFrom(const TKvOstraCandidate& aChild, int aSteps) const {
    auto o = NewOptimizer();
    o->Variants().push_back(std::make_unique<TKvOstraCandidate>(aChild));
    o->DrainVariants(aSteps);
    return o->GetBestScore();
  }

  TKvConfiguration theConfig;
  TOptimizerConfig theTry;
  TKvAlgorithmPieces theAlgorithmPieces{true};
  TKvOstraPieces thePieces;
};

bool ParseOptions(int argc, char** argv, TOptions& o) {
  const auto lInt = [](int& aTo) { return [&aTo](const char* v) { aTo = std::atoi(v); }; };
  const auto lSeed = [](std::uint32_t& aTo) {
    return [&aTo](const char* v) { aTo = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10)); };
  };
  const std::pair<const char*, std::function<void(const char*)>> lKeys[] = {
      {"--seed", lSeed(o.Seed)},
      {"--train-jobs", lInt(o.TrainJobs)},
      {"--heldout-jobs", lInt(o.HeldOutJobs)},
      {"--heldout-base", lSeed(o.HeldOutBase)},
      {"--pieces", lInt(o.Pieces)},
      {"--record-steps", lInt(o.RecordSteps)},
      {"--stride", lInt(o.Stride)},
      {"--max-records", lInt(o.MaxRecords)},
      {"--child-steps", lInt(o.ChildSteps)},
      {"--eval-steps", lInt(o.EvalSteps)},
      {"--rate", [&o](const char* v) { o.Rate = std::atof(v); }},
      {"--min-leaf", lInt(o.MinLeaf)},
      {"--out", [&o](const char* v) { o.Out = v; }},
  };
  for (int i = 1; i < argc; i += 2) {
    const auto lKey = std::find_if(std::begin(lKeys), std::end(lKeys),
                                   [&](const auto& k) { return std::string_view(argv[i]) == k.first; });
    if (lKey == std::end(lKeys) || i + 1 >= argc) return false;
    lKey->second(argv[i + 1]);
  }
  return o.Pieces > 0 && o.TrainJobs > 0 && o.Rate > 0;
}

std::vector<ostra::TMlSample> RecordJob(const TJob& aJob, const TOptions& aOptions, std::int64_t& aSkipped) {
  ostra::SetMlEmbedded(false);
  auto o = aJob.NewOptimizer();
  ostra::TKvOstraRankRecorder lRecorder(*o, aOptions.Stride, aOptions.MaxRecords);
  o->PrepareRoots(true);
  o->DrainVariants(aOptions.RecordSteps);
  std::vector<ostra::TMlSample> lSamples;
  for (const ostra::TMlRecordedChild& r : lRecorder.Records()) {
    const double lBest = aJob.SearchBestFrom(*r.Child, aOptions.ChildSteps);
    if (!std::isfinite(lBest)) {
      ++aSkipped;
      continue;
    }
    lSamples.push_back({r.Features, lBest});
  }
  return lSamples;
}

std::string CommandLine(int argc, char** argv) {
  std::string s = "ostra_rank_train";
  for (int i = 1; i < argc; ++i) s += fmt::format(" {}", argv[i]);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions lOptions;
  if (!ParseOptions(argc, argv, lOptions)) {
    std::cerr
        << "usage: ostra_rank_train [--seed N] [--train-jobs N] [--heldout-jobs N] [--heldout-base N] [--pieces N] "
           "[--record-steps N] [--stride N] [--max-records N] [--child-steps N] [--eval-steps N] [--rate R] "
           "[--min-leaf N] [--out FILE]\n";
    return 2;
  }
  TKvThreadBudget::SetBudget(1);
  const auto lStart = std::chrono::steady_clock::now();
  const auto lSeconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - lStart).count();
  };
  std::vector<ostra::TMlSample> lTrain, lCheck;
  std::int64_t lSkipped = 0;
  for (int j = 0; j < lOptions.TrainJobs; ++j) {
    const TJob lJob(lOptions.Seed + static_cast<std::uint32_t>(j), lOptions.Pieces);
    std::vector<ostra::TMlSample> s = RecordJob(lJob, lOptions, lSkipped);
    double lMin = std::numeric_limits<double>::infinity(), lMax = -lMin;
    for (const auto& x : s) lMin = std::min(lMin, x.Target), lMax = std::max(lMax, x.Target);
    fmt::print("train job {}: {} samples, targets {:.0f} .. {:.0f} ({:.1f} s)\n", j, s.size(), lMin, lMax, lSeconds());
    // Every fifth job's samples check the fit instead of training it.
    (j % 5 == 4 ? lCheck : lTrain).insert((j % 5 == 4 ? lCheck : lTrain).end(), s.begin(), s.end());
  }
  fmt::print("{} training samples, {} check samples, {} children without a finished layout\n", lTrain.size(),
             lCheck.size(), lSkipped);
  ostra::TMlFitOptions lFit;
  lFit.LearningRate = lOptions.Rate;
  lFit.MinLeafSamples = lOptions.MinLeaf;
  const ostra::TMlTable& lShipped = ostra::MlNodeTable();
  for (std::int32_t t = 1; t <= 2; ++t) {
    const ostra::TMlNode& r = lShipped[static_cast<std::size_t>(t * ostra::cMlNodesPerTree)];
    lFit.RootSplits.push_back({t, static_cast<ostra::TMlFeature>(r.Feature), r.Threshold});
  }
  const ostra::TMlTable lTrained = ostra::FitCorrectionTrees(lShipped, lTrain, lFit);
  fmt::print("root mean squared error, first tree alone / trained: training {:.0f} / {:.0f}, check {:.0f} / {:.0f}\n",
             std::sqrt(ostra::MeanSquaredError(lShipped, lTrain)), std::sqrt(ostra::MeanSquaredError(lTrained, lTrain)),
             std::sqrt(ostra::MeanSquaredError(lShipped, lCheck)),
             std::sqrt(ostra::MeanSquaredError(lTrained, lCheck)));
  const std::string lComment = fmt::format(
      "Trained by: {}\nSeed {}; gradient boosting on squared error, learning rate {}, at least {} samples "
      "a leaf; {} samples.",
      CommandLine(argc, argv), lOptions.Seed, lOptions.Rate, lOptions.MinLeaf, lTrain.size());
  std::ofstream(lOptions.Out) << ostra::WriteMlTableSource(lTrained, lComment);
  fmt::print("table written to {}\n", lOptions.Out);

  ostra::SetMlEmbedded(true);
  bool lNoWorse = true;
  double lSumFirst = 0, lSumTrained = 0;
  fmt::print("held-out job | first tree alone | trained table\n");
  for (int j = 0; j < lOptions.HeldOutJobs; ++j) {
    const TJob lJob(lOptions.Seed + lOptions.HeldOutBase + static_cast<std::uint32_t>(j), lOptions.Pieces);
    ostra::SetMlTableOverride(nullptr);
    const double lFirst = lJob.SearchBest(lOptions.EvalSteps);
    ostra::SetMlTableOverride(&lTrained);
    const double lWith = lJob.SearchBest(lOptions.EvalSteps);
    ostra::SetMlTableOverride(nullptr);
    lSumFirst += lFirst;
    lSumTrained += lWith;
    lNoWorse = lNoWorse && lWith >= lFirst;
    fmt::print("{} | {:.3f} | {:.3f}{}\n", j, lFirst, lWith, lWith < lFirst ? "  (worse)" : "");
  }
  fmt::print("sum | {:.3f} | {:.3f}\n", lSumFirst, lSumTrained);
  fmt::print("verdict: {} ({:.1f} s)\n", lNoWorse ? "no worse on every held-out job: keep" : "worse on some: reject",
             lSeconds());
  return 0;
}
