// Fits the width trees of the strip optimiser and checks them against the linear width model on held-out jobs.
//
// Each training job (seeded piece kinds and quantities on a 2800 x 2070 mm sheet, lengths in hundredths of a
// millimetre) is walked sheet by sheet. At every search node of the walk the stripe candidates are built in the
// simpler tier, where the learned width order is used, with the learned order off; each candidate is completed to
// a whole sheet by always taking the first candidate after it, and the completed sheet is valued by its used area,
// plus the length left over times the sheet's width when it places every piece. A candidate's target is that
// value over the best value among the node's candidates (1 for the best). The walk goes on with the best
// candidate. The 27 trees are fitted by gradient boosting on squared error.
//
// Each held-out job is then laid out sheet by sheet by the whole optimiser on one thread, once with the linear
// width model and once with the fitted trees, in three settings: the quick ones (the tree model asked for by name),
// the ordinary ones (the automatic choice, the learned order once the search falls back to simpler tiers) and the
// ordinary ones with "mlAlways" (the learned order at every node). Time is a count of clock readings (a fixed
// number of them a millisecond), so a run does the same work on every machine. The trees are kept when, in every
// setting, no held-out job and not their total needs more sheets or, at equal sheets, more waste. The table is
// written as the source of the built-in trees with the command, the seed, the held-out table and the verdict; a
// table that is not kept is written empty, its trees switched off.
//
// Jobs are recorded, and laid out with each model, on --threads threads at once, one a thread; the results do not
// depend on it.
//
// Usage: stripes_width_train [--seed N] [--train-jobs N] [--heldout-jobs N] [--heldout-base N] [--rate R]
//                            [--min-leaf N] [--ticks MS] [--threads N] [--out FILE]
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Base/uKvThreadBudget.h"
#include "Stripes/Model/uKvStripModels.h"
#include "Stripes/Model/uKvStripWidthTreeFitter.h"
#include "Stripes/Search/uKvStripOptimizer.h"
#include "uZrThreadPool.h"

using strip::TStripeCandidate;

namespace {

constexpr std::int32_t cSheetLength = 280000;
constexpr std::int32_t cSheetWidth = 207000;
constexpr std::int32_t cKerf = 420;
constexpr std::int32_t cMaxSheets = 60;

struct TOptions {
  std::uint32_t Seed = 20270102;
  int TrainJobs = 24;
  int HeldOutJobs = 16;
  // Held-out job j has seed Seed + HeldOutBase + j.
  std::uint32_t HeldOutBase = 100000;
  double Rate = 0.1;
  int MinLeaf = 20;
  // The time limit of one sheet in milliseconds of the counted clock.
  int Ticks = 1000;
  int Threads = 4;
  std::string Out = "uKvStripWidthTrees.cpp";
};

struct TPieceKind {
  std::int32_t Length = 0;
  std::int32_t Width = 0;
  std::int32_t Quantity = 0;
  bool CanRotate = true;
};

// One seeded job: 3 to 24 kinds of piece of 80 to 1400 mm sides (small, mixed or large by the seed), 1 to 12 of
// each, most of them rotatable.
std::vector<TPieceKind> MakeJob(std::uint32_t aSeed) {
  std::mt19937 lRandom(aSeed);
  const int lKinds = std::uniform_int_distribution<int>(3, 24)(lRandom);
  const int lShape = std::uniform_int_distribution<int>(0, 2)(lRandom);
  const std::int32_t lLow = lShape == 2 ? 40000 : 8000;
  const std::int32_t lHigh = lShape == 0 ? 60000 : 140000;
  std::uniform_int_distribution<std::int32_t> lSide(lLow, lHigh);
  std::uniform_int_distribution<std::int32_t> lQuantity(1, lShape == 2 ? 4 : 12);
  std::uniform_int_distribution<int> lTurn(0, 4);
  std::vector<TPieceKind> lJob;
  for (int k = 0; k < lKinds; ++k)
    lJob.push_back({lSide(lRandom), lSide(lRandom), lQuantity(lRandom), lTurn(lRandom) != 0});
  return lJob;
}

enum class TSettings { Quick, Ordinary, OrdinaryMlAlways };

const char* NameOf(TSettings aSettings) {
  return aSettings == TSettings::Quick ? "quick" : aSettings == TSettings::Ordinary ? "ordinary" : "ordinary, mlAlways";
}

// Clock readings a millisecond, as one thread of the machine the tool was written on makes them: the quick settings
// read the clock at every node of a stripe search, the ordinary ones far more often in their longer searches.
std::int64_t CallsPerMs(TSettings aSettings) { return aSettings == TSettings::Quick ? 2000 : 15000; }

// The adapter's settings of "stripes" with their defaults, on a sheet without edging, for one thread.
void ApplySettings(TKvStripOptimizer& o, TSettings aSettings, std::int32_t aTicks) {
  o.LengthScale = 100;
  o.MaxGuillotineDepth = std::numeric_limits<std::int32_t>::max();
  o.SetMinCutSize(0);
  o.SetMinCutDistance(0);
  o.StripeWidthStep = 5000;
  o.MinStripeWidthStep = 2500;
  o.StripeWidthsTimeLimitMs = 200;
  o.VFirstPerPathCap = 4;
  o.CustomWidthsMaxTotal = 3000;
  o.CustomWidthsMaxPerHeight = 1000;
  o.TierBudgetProtectionFrac = 0.9;
  o.FrontLoadBreadth = 20;
  o.FrontLoadDepth = 2;
  o.DeterministicSearch = true;
  o.DeterministicFast = false;
  o.MaxTimeMs = aTicks;
  o.ComplexityStepMs = 130;
  o.SheetComplexityStepMs = 450;
  o.UseMlPiecePick = o.UseMlWidthPick = true;
  o.MlAlways = false;
  o.ThreadCount = 1;
  o.OverrideProcessorCount(1);
  if (aSettings == TSettings::Quick) {
    o.PiecePickMode = spmByOrder;
    o.DeterministicSearch = o.RolloutRank = o.HighQualityPrescan = false;
    o.FrontLoadBreadth = 0;
    o.TierBudgetProtectionFrac = 0.0;
    o.ComplexityStepMs = 43;
    o.SheetComplexityStepMs = 150;
    o.MaxStripesPerNode = 5;
    o.StripeMaxDepth = 33;
    o.StripeMaxBranchesPerFR = 6;
    o.StripeMaxNodes = 1000;
    o.StripeMaxCandidates = 3;
    o.StripeBranchMaxTimeMs = 5;
    o.StripeBranchMinTimeMs = 2;
    o.StripeWidthsTimeLimitMs = 33;
    o.WidthPickModel = wpmGbt;
    return;
  }
  o.MlAlways = aSettings == TSettings::OrdinaryMlAlways;
  o.PiecePickMode = spmMatchDimensions;
  o.MaxStripesPerNode = 10;
  o.StripeMaxDepth = 100;
  o.StripeMaxBranchesPerFR = 20;
  o.StripeMaxNodes = 100000;
  o.StripeMaxCandidates = 0;
  o.StripeBranchMinTimeMs = 8;
  o.StripeBranchMaxTimeMs = 16;
  o.WidthPickModel = wpmAuto;
}

// The pieces still to place, by kind.
void SetUpSheet(TKvStripOptimizer& o, const std::vector<TPieceKind>& aKinds, const std::vector<std::int32_t>& aLeft) {
  o.SetupSheet(cSheetLength, cSheetWidth, cKerf, 0, 0, 0, 0, ecOptimal, oecDefault);
  for (std::size_t k = 0; k < aKinds.size(); ++k)
    if (aLeft[k] > 0)
      o.AddPiece(static_cast<std::int64_t>(k) + 1, aKinds[k].Length, aKinds[k].Width, aLeft[k], aKinds[k].CanRotate, 0,
                 0, 1.0, 0);
}

// Subtracts the pieces of aItems from aLeft (piece ids are kind + 1).
template <class TItems>
void TakePlaced(const TItems& aItems, std::vector<std::int32_t>& aLeft) {
  for (const strip::TPlacedItem& i : aItems) --aLeft[static_cast<std::size_t>(i.PieceId - 1)];
}

bool AnyLeft(const std::vector<std::int32_t>& aLeft) {
  return std::any_of(aLeft.begin(), aLeft.end(), [](std::int32_t q) { return q > 0; });
}

// Calls aJob(0) .. aJob(aCount - 1), each once, on aThreads threads.
void ForEachJob(int aCount, int aThreads, const std::function<void(int)>& aJob) {
  const int lLanes = std::max(1, std::min(aThreads, aCount));
  TZrThreadPool lPool(lLanes);
  std::atomic<int> lNext{0};
  lPool.ParallelForLanes(lLanes, [&](std::int32_t) {
    for (int j = lNext++; j < aCount; j = lNext++) aJob(j);
  });
}

// ---- Recording ----

// The walk of one sheet of a training job: the optimiser set up for node builds on a clock that stands still.
class TRecorder {
 public:
  TRecorder(const std::vector<TPieceKind>& aKinds, const std::vector<std::int32_t>& aLeft) {
    ApplySettings(o, TSettings::Quick, 0);
    o.MaxTimeMs = 0;
    o.MaxStripesPerNode = 30;
    o.UseMlWidthPick = false;
    o.SetTickSource([] { return std::int64_t{1000}; });
    SetUpSheet(o, aKinds, aLeft);
    o.BeginSearch();
    theNode.SheetTier = ctSimple;
    theGreedy.SheetTier = ctSimple;
  }

  // Records the nodes of the walk into aSamples; returns the pieces the walk placed on the sheet.
  std::vector<strip::TPlacedItem> Walk(std::vector<strip::TWidthSample>& aSamples) {
    std::vector<std::int32_t> lUsed(o.Pieces().size(), 0);
    std::vector<strip::TPlacedItem> lPlaced;
    std::int64_t S = 0;
    for (std::int32_t i = 0;; ++i) {
      const std::int64_t lAvail = cSheetLength - S - static_cast<std::int64_t>(i) * cKerf;
      if (lAvail < 1) break;
      const auto lOffset = static_cast<std::int32_t>(S + static_cast<std::int64_t>(i) * cKerf);
      std::vector<TStripeCandidate> lCands;
      o.BuildStripeCandidatesForNode(lUsed, static_cast<std::int32_t>(lAvail), lCands, lOffset, theNode, i);
      if (lCands.empty()) break;
      std::vector<double> lValues;
      for (const TStripeCandidate& c : lCands) lValues.push_back(Complete(lUsed, c, S, i));
      const double lBest = *std::max_element(lValues.begin(), lValues.end());
      for (std::size_t c = 0; c < lCands.size(); ++c)
        aSamples.push_back({strip::WidthFeatures(lCands[c], i, static_cast<std::int32_t>(lAvail), o.LengthScale),
                            lBest > 0 ? lValues[c] / lBest : 0.0});
      const TStripeCandidate& lTaken =
          lCands[static_cast<std::size_t>(std::max_element(lValues.begin(), lValues.end()) - lValues.begin())];
      Add(lUsed, lTaken);
      lPlaced.insert(lPlaced.end(), lTaken.Items.begin(), lTaken.Items.end());
      S += lTaken.FinalWidth;
    }
    return lPlaced;
  }

 private:
  static void Add(std::vector<std::int32_t>& aUsed, const TStripeCandidate& c) {
    for (std::size_t p = 0; p < c.PieceUsage.size() && p < aUsed.size(); ++p) aUsed[p] += c.PieceUsage[p];
  }

  // The value of the sheet completed greedily after aCand as stripe aIndex at S.
  double Complete(std::vector<std::int32_t> aUsed, const TStripeCandidate& aCand, std::int64_t S, std::int32_t aIndex) {
    Add(aUsed, aCand);
    std::int64_t lArea = aCand.UsedArea;
    std::int64_t lStripes = aIndex + 1;
    S += aCand.FinalWidth;
    std::vector<TStripeCandidate> lCands;
    for (std::int32_t i = aIndex + 1;; ++i) {
      const std::int64_t lAvail = cSheetLength - S - static_cast<std::int64_t>(i) * cKerf;
      if (lAvail < 1) break;
      o.BuildStripeCandidatesForNode(aUsed, static_cast<std::int32_t>(lAvail), lCands,
                                     static_cast<std::int32_t>(S + static_cast<std::int64_t>(i) * cKerf), theGreedy, i);
      if (lCands.empty()) break;
      Add(aUsed, lCands.front());
      lArea += lCands.front().UsedArea;
      S += lCands.front().FinalWidth;
      ++lStripes;
    }
    bool lAll = true;
    for (std::size_t p = 0; p < aUsed.size(); ++p) lAll = lAll && aUsed[p] >= o.TotalQty()[p];
    const std::int64_t lLeft = std::max<std::int64_t>(cSheetLength - S - lStripes * cKerf, 0);
    return static_cast<double>(lArea) + (lAll ? static_cast<double>(lLeft) * cSheetWidth : 0.0);
  }

  TKvStripOptimizer o;
  strip::TBuildScratch theNode;
  strip::TBuildScratch theGreedy;
};

void RecordJob(std::uint32_t aSeed, std::vector<strip::TWidthSample>& aSamples) {
  const std::vector<TPieceKind> lKinds = MakeJob(aSeed);
  std::vector<std::int32_t> lLeft;
  for (const TPieceKind& k : lKinds) lLeft.push_back(k.Quantity);
  for (int s = 0; s < cMaxSheets && AnyLeft(lLeft); ++s) {
    TRecorder r(lKinds, lLeft);
    const std::vector<strip::TPlacedItem> lPlaced = r.Walk(aSamples);
    if (lPlaced.empty()) break;
    TakePlaced(lPlaced, lLeft);
  }
}

// ---- Held-out jobs ----

struct TOutcome {
  std::int32_t Sheets = 0;
  // Square millimetres: the sheets' area less the pieces and the remnant kept of the last sheet.
  double Waste = 0.0;
  bool Complete = true;
};

TOutcome LayOut(const std::vector<TPieceKind>& aKinds, TSettings aSettings, TKvWidthPickModel aModel,
                std::int32_t aTicks) {
  std::vector<std::int32_t> lLeft;
  for (const TPieceKind& k : aKinds) lLeft.push_back(k.Quantity);
  TOutcome r;
  double lLastRemnant = 0.0;
  while (AnyLeft(lLeft)) {
    if (r.Sheets == cMaxSheets) {
      r.Complete = false;
      break;
    }
    TKvStripOptimizer o;
    std::int64_t lReadings = 0;
    const std::int64_t lPerMs = CallsPerMs(aSettings);
    o.SetTickSource([&lReadings, lPerMs] { return ++lReadings / lPerMs; });
    ApplySettings(o, aSettings, aTicks);
    if (aModel == wpmLinear) o.WidthPickModel = wpmLinear;
    SetUpSheet(o, aKinds, lLeft);
    o.Optimize();
    o.BeginReadBestSolution();
    const strip::TSolution& s = o.BestSolution();
    const bool lEmpty = s.Items.empty();
    TakePlaced(s.Items, lLeft);
    lLastRemnant = static_cast<double>(s.RemnantLength) * cSheetWidth / 1e4;
    r.Waste += (static_cast<double>(cSheetLength) * cSheetWidth - static_cast<double>(s.UsedArea)) / 1e4;
    o.EndReadBestSolution();
    if (lEmpty) {
      r.Complete = false;
      break;
    }
    ++r.Sheets;
  }
  if (r.Complete) r.Waste -= lLastRemnant;
  return r;
}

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
      {"--rate", [&o](const char* v) { o.Rate = std::atof(v); }},
      {"--min-leaf", lInt(o.MinLeaf)},
      {"--ticks", lInt(o.Ticks)},
      {"--threads", lInt(o.Threads)},
      {"--out", [&o](const char* v) { o.Out = v; }},
  };
  for (int i = 1; i < argc; i += 2) {
    const auto lKey = std::find_if(std::begin(lKeys), std::end(lKeys),
                                   [&](const auto& k) { return std::string_view(argv[i]) == k.first; });
    if (lKey == std::end(lKeys) || i + 1 >= argc) return false;
    lKey->second(argv[i + 1]);
  }
  return o.TrainJobs > 0 && o.HeldOutJobs > 0 && o.Rate > 0 && o.Ticks > 0 && o.Threads > 0;
}

std::string CommandLine(int argc, char** argv) {
  std::string s = "stripes_width_train";
  for (int i = 1; i < argc; ++i) s += fmt::format(" {}", argv[i]);
  return s;
}

// Whether layout aTrees is no worse than aLinear: both complete, fewer sheets or as many and no more waste.
bool NoWorse(const TOutcome& aTrees, const TOutcome& aLinear) {
  return aTrees.Complete && aLinear.Complete &&
         (aTrees.Sheets < aLinear.Sheets || (aTrees.Sheets == aLinear.Sheets && aTrees.Waste <= aLinear.Waste));
}

// The held-out table of one setting; true when the trees do no worse on every job and in total. The linear runs never
// read the trees, so both models run while the fitted table is in force.
bool CompareOnHeldOut(const TOptions& aOptions, TSettings aSettings, const strip::TWidthTreeTable& aTrees,
                      std::string& aTable) {
  const int n = aOptions.HeldOutJobs;
  std::vector<std::pair<TOutcome, TOutcome>> lOutcomes(static_cast<std::size_t>(n));
  std::mutex lPrint;
  strip::SetWidthTreesOverride(&aTrees);
  // Task 2j lays out job j with the linear model, task 2j + 1 with the trees.
  ForEachJob(2 * n, aOptions.Threads, [&](int t) {
    const int j = t / 2;
    const bool lTrees = t % 2 == 1;
    const std::vector<TPieceKind> lKinds =
        MakeJob(aOptions.Seed + aOptions.HeldOutBase + static_cast<std::uint32_t>(j));
    const TKvWidthPickModel lModel = !lTrees ? wpmLinear : aSettings == TSettings::Quick ? wpmGbt : wpmAuto;
    const TOutcome r = LayOut(lKinds, aSettings, lModel, aOptions.Ticks);
    (lTrees ? lOutcomes[static_cast<std::size_t>(j)].second : lOutcomes[static_cast<std::size_t>(j)].first) = r;
    const std::lock_guard lLock(lPrint);
    fmt::print("{} job {}, {}: {} sheets\n", NameOf(aSettings), j, lTrees ? "trees" : "linear", r.Sheets);
  });
  strip::SetWidthTreesOverride(nullptr);
  aTable +=
      fmt::format("{} settings: held-out job | linear sheets, waste m2 | trees sheets, waste m2\n", NameOf(aSettings));
  TOutcome lLinear, lTrees;
  bool lEveryJob = true;
  for (int j = 0; j < n; ++j) {
    const auto& [a, b] = lOutcomes[static_cast<std::size_t>(j)];
    const bool lNoWorse = NoWorse(b, a);
    lEveryJob = lEveryJob && lNoWorse;
    lLinear = {lLinear.Sheets + a.Sheets, lLinear.Waste + a.Waste, lLinear.Complete && a.Complete};
    lTrees = {lTrees.Sheets + b.Sheets, lTrees.Waste + b.Waste, lTrees.Complete && b.Complete};
    const char* lMark = !lNoWorse ? " worse" : a.Sheets != b.Sheets || a.Waste != b.Waste ? " better" : "";
    aTable += fmt::format("  {:2} | {:3}, {:10.3f} | {:3}, {:10.3f}{}\n", j, a.Sheets, a.Waste / 1e6, b.Sheets,
                          b.Waste / 1e6, lMark);
  }
  aTable += fmt::format("  total | {:3}, {:10.3f} | {:3}, {:10.3f}\n", lLinear.Sheets, lLinear.Waste / 1e6,
                        lTrees.Sheets, lTrees.Waste / 1e6);
  return lEveryJob && NoWorse(lTrees, lLinear);
}

}  // namespace

int main(int argc, char** argv) {
  TOptions lOptions;
  if (!ParseOptions(argc, argv, lOptions)) {
    std::cerr << "usage: stripes_width_train [--seed N] [--train-jobs N] [--heldout-jobs N] [--heldout-base N] "
                 "[--rate R] [--min-leaf N] [--ticks MS] [--threads N] [--out FILE]\n";
    return 2;
  }
  TKvThreadBudget::SetBudget(1);
  const auto lStart = std::chrono::steady_clock::now();
  const auto lSeconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - lStart).count();
  };
  std::vector<std::vector<strip::TWidthSample>> lRecorded(static_cast<std::size_t>(lOptions.TrainJobs));
  ForEachJob(lOptions.TrainJobs, lOptions.Threads, [&](int j) {
    RecordJob(lOptions.Seed + static_cast<std::uint32_t>(j), lRecorded[static_cast<std::size_t>(j)]);
  });
  std::vector<strip::TWidthSample> lTrain, lCheck;
  for (int j = 0; j < lOptions.TrainJobs; ++j) {
    const std::vector<strip::TWidthSample>& s = lRecorded[static_cast<std::size_t>(j)];
    fmt::print("train job {}: {} samples\n", j, s.size());
    // Every fifth job's samples check the fit instead of training it.
    std::vector<strip::TWidthSample>& lTo = j % 5 == 4 ? lCheck : lTrain;
    lTo.insert(lTo.end(), s.begin(), s.end());
  }
  strip::TWidthFitOptions lFit;
  lFit.LearningRate = lOptions.Rate;
  lFit.MinLeafSamples = lOptions.MinLeaf;
  const strip::TWidthTreeTable lTrees = strip::FitWidthTrees(lTrain, lFit);
  const strip::TWidthTreeTable lZero{};
  const std::string lFitLine = fmt::format(
      "root mean squared error, zero / trees: training {:.4f} / {:.4f}, check {:.4f} / {:.4f}",
      std::sqrt(strip::MeanSquaredError(lZero, lTrain)), std::sqrt(strip::MeanSquaredError(lTrees, lTrain)),
      std::sqrt(strip::MeanSquaredError(lZero, lCheck)), std::sqrt(strip::MeanSquaredError(lTrees, lCheck)));
  fmt::print("{} training samples, {} check samples; {} ({:.1f} s)\n", lTrain.size(), lCheck.size(), lFitLine,
             lSeconds());

  std::string lTable;
  const bool lQuick = CompareOnHeldOut(lOptions, TSettings::Quick, lTrees, lTable);
  const bool lOrdinary = CompareOnHeldOut(lOptions, TSettings::Ordinary, lTrees, lTable);
  const bool lAlways = CompareOnHeldOut(lOptions, TSettings::OrdinaryMlAlways, lTrees, lTable);
  const bool lKeep = lQuick && lOrdinary && lAlways;
  const std::string lVerdict =
      lKeep ? "no worse than the linear model on any held-out job or in total: the trees rank the widths"
            : "worse than the linear model on some held-out job or in total: the linear model ranks the widths";
  fmt::print("{}verdict: {} ({:.1f} s)\n", lTable, lVerdict, lSeconds());
  const std::string lComment = fmt::format(
      "The width trees of the strip optimiser. Written by: {}\n"
      "Seed {}; {} samples of {} training jobs.\n"
      "Gradient boosting on squared error, learning rate {}, at least {} samples a leaf.\n"
      "Fit: {}.\n\n"
      "Held-out jobs laid out sheet by sheet on one thread, {} ms of the counted clock a sheet:\n{}\nVerdict: {}.",
      CommandLine(argc, argv), lOptions.Seed, lTrain.size(), lOptions.TrainJobs, lOptions.Rate, lOptions.MinLeaf,
      lFitLine, lOptions.Ticks, lTable, lVerdict);
  std::ofstream(lOptions.Out) << strip::WriteWidthTreeSource(lKeep ? &lTrees : nullptr, lComment);
  fmt::print("table written to {}\n", lOptions.Out);
  return 0;
}
