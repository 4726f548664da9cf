// Twelve "rectangles" tasks over one input of 200 pieces, run side by side on a thread budget of 1, 4 and 8
// workers: the wall time of the whole batch and its speed-up against one worker. The dynamic method switch is off
// and only the per-sheet combination limit stops a search, so every task does the same work whatever the budget.
// The driver is the optimisation's own side: it starts a waiting task whenever a budget slot is free and polls
// Update and CheckLimits on the running ones every millisecond, all on the bench's thread.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Algorithms/uKvBuiltinAlgorithms.h"
#include "Base/uKvThreadBudget.h"
#include "Driver/uDmNxCommon.h"
#include "Driver/uKvAlgorithm.h"
#include "Driver/uKvTaskWorkerPool.h"
#include "Driver/uTask.h"
#include "Input/uKvInputJson.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Lists/uISheets.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uISheet.h"
#include "KvBoardBenchInput.h"
#include "Layout/uUsedSheets.h"
#include "Settings/uTryConfigs.h"
#include "uZrExceptions.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::int32_t cTaskCount = 12;
constexpr std::int32_t cPieceKinds = 50;
constexpr std::int32_t cPiecesPerKind = 4;  // 200 pieces
constexpr std::int32_t cSheetQuantity = 40;
// Combinations each sheet attempt may take; with four tries a step this limit ends the search of most of the twelve
// sheets a task fills, and one task runs about half a second on one worker. KV_TASK_BENCH_SHEET_COMBS replaces it
// (for tuning on another machine).
constexpr std::int64_t cSheetCombs = 120000;
// A batch that has not finished by then is reported as an error instead of hanging the bench.
constexpr auto cBatchDeadline = std::chrono::seconds(180);

std::int64_t SheetCombs() {
  if (const char* lText = std::getenv("KV_TASK_BENCH_SHEET_COMBS")) {
    const long long lValue = std::atoll(lText);
    if (lValue > 0) return lValue;
  }
  return cSheetCombs;
}

// Alternatives the search tries at each step; wider than the default so that the sheet limit is what ends it.
std::int32_t NextStepTries() {
  if (const char* lText = std::getenv("KV_TASK_BENCH_STEP_TRIES")) {
    const int lValue = std::atoi(lText);
    if (lValue > 0) return lValue;
  }
  return 4;
}

// A 2800 x 2070 mm sheet in stock and 50 piece sizes, four of each, cut by the "rectangles" algorithm.
std::string InputText() {
  return BoardBenchInput(
      cPieceKinds, cPiecesPerKind, R"(, "algorithm": "rectangles")",
      fmt::format(R"([{{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": {}}}])",
                  cSheetQuantity));
}

// The loaded input, made once per process and kept as the process's kernel data module.
struct TBenchInput {
  std::unique_ptr<TdmNxCommon> theModule;
  std::vector<std::int64_t> theStartSheets;
  TKvPieceConfigList theStartFormats;
};

TBenchInput& Input() {
  static TBenchInput lInput;
  static std::once_flag lOnce;
  std::call_once(lOnce, [] {
    RegisterBuiltinAlgorithms();
    lInput.theModule = std::make_unique<TdmNxCommon>();
    dmNxCommon = lInput.theModule.get();
    const TKvInputLimits lLimits = TKvInputJson::Limits();
    TKvInputJson::LoadInput(*lInput.theModule,
                            TKvInputJson::ParseInputText(InputText(), "input", lLimits.MaxInputDepth));
    // One start entry per unit of stock quantity, every piece with its count.
    const std::shared_ptr<ISheets>& lSheets = lInput.theModule->Sheets();
    for (std::int32_t i = 0; i < lSheets->GetCount(); ++i)
      for (std::int32_t q = 0; q < lSheets->GetItems(i)->GetQuantity(); ++q)
        lInput.theStartSheets.push_back(lSheets->GetItems(i)->GetId());
    const std::shared_ptr<IFormats>& lFormats = lInput.theModule->Formats();
    for (std::int32_t i = 0; i < lFormats->GetCount(); ++i)
      lInput.theStartFormats.Add(lFormats->GetItems(i)->GetId(),
                                 static_cast<std::int32_t>(lFormats->GetItems(i)->GetQuantity()));
  });
  return lInput;
}

// The try of every task: combination limit per sheet only, no time limits, no dynamic method switch, the sheet
// order fixed.
TTryConfig BenchTry() {
  TTryConfig lTry("task-bench");
  lTry.theDynMethodSwitchOn = false;
  lTry.theMaxSheetCombsOn = true;
  lTry.theMaxSheetCombs = SheetCombs();
  lTry.theMaxSheetTimeOn = false;
  lTry.theMaxTaskCombsOn = false;
  lTry.theMaxTaskTimeOn = false;
  lTry.theMaxJobCombsOn = false;
  lTry.theMaxJobTimeOn = false;
  lTry.theSheetOrder = soFromLarge;
  lTry.theAdaptiveSheetOrderChangeOn = false;
  lTry.theNextStepTries = NextStepTries();
  return lTry;
}

class TBenchOptimization : public IKvTaskOptimization {
 public:
  std::int32_t GetMaxResultsPerMaterial() const override { return INT32_MAX; }
  void CalcPieceSizes(const std::shared_ptr<IFormats>& aFormats, const TKvPieceConfigList& aFreeFormats,
                      TKvPieceSizesPerMaterial& aSizes) const override {
    CalcFreePieceSizes(aFormats, aFreeFormats, aSizes);
  }
};

std::int32_t PlacedPieces(const TUsedSheets& aList) {
  std::int32_t lCount = 0;
  for (std::int32_t i = 0; i < aList.Count(); ++i)
    lCount += aList.GetItem(i)->GetQuantity() * aList.GetItem(i)->GetUsedFormats().Count();
  return lCount;
}

std::int32_t UsedSheetCount(const TUsedSheets& aList) {
  std::int32_t lCount = 0;
  for (std::int32_t i = 0; i < aList.Count(); ++i) lCount += aList.GetItem(i)->GetQuantity();
  return lCount;
}

double ProcessCpuSeconds() {
  rusage lUsage{};
  getrusage(RUSAGE_SELF, &lUsage);
  return static_cast<double>(lUsage.ru_utime.tv_sec + lUsage.ru_stime.tv_sec) +
         static_cast<double>(lUsage.ru_utime.tv_usec + lUsage.ru_stime.tv_usec) / 1e6;
}

// What one batch did: its figures for the counters, or the fault that ended it.
struct TBatchResult {
  std::string theError;
  double theWallS = 0;
  double theCpuS = 0;
  std::uint64_t theCombinations = 0;
  std::uint64_t theMinTaskCombinations = 0;
  std::uint64_t theMaxTaskCombinations = 0;
  std::int32_t theWorkerRuns = 0;
  std::int32_t thePlaced = 0;
  std::int32_t theSheets = 0;
  std::int32_t thePeakRunning = 0;
  // Time the driving thread spent inside Start, Update and CheckLimits: the serial part of the batch.
  double theDriverS = 0;
};

// The twelve tasks from creation to their end, at most aBudget of them running at once.
TBatchResult RunBatch(TKvTaskWorkerPool& aPool) {
  TBenchInput& lInput = Input();
  const TTryConfig lTry = BenchTry();
  TBenchOptimization lOptimization;
  std::vector<std::unique_ptr<TTask>> lTasks;
  for (std::int32_t i = 0; i < cTaskCount; ++i) {
    auto lTask =
        std::make_unique<TTask>(0, nullptr, &lTry, &lInput.theStartSheets, &lInput.theStartFormats, nullptr, nullptr);
    lTask->SetSheets(lInput.theModule->Sheets());
    lTask->SetFormats(lInput.theModule->Formats());
    lTask->SetOptimization(&lOptimization);
    lTask->SetWorkerPool(&aPool);
    lTask->SetNumber(i + 1);
    lTasks.push_back(std::move(lTask));
  }

  TBatchResult lResult;
  const double lCpuStart = ProcessCpuSeconds();
  const TClock::time_point lStart = TClock::now();
  std::size_t lNextToStart = 0;
  for (;;) {
    const TClock::time_point lRoundStart = TClock::now();
    // Start the next waiting tasks while the budget has free slots.
    while (lNextToStart < lTasks.size() && TKvThreadBudget::GetAvailableWorkers() > 0) {
      lTasks[lNextToStart]->Start();
      ++lNextToStart;
    }
    std::int32_t lRunning = 0;
    bool lAllFinished = lNextToStart == lTasks.size();
    for (const std::unique_ptr<TTask>& lTask : lTasks) {
      if (lTask->GetState() != tsWorking) continue;
      lTask->Update();
      lTask->CheckLimits();
      if (lTask->GetState() == tsWorking) {
        ++lRunning;
        lAllFinished = false;
      }
    }
    lResult.theDriverS += std::chrono::duration<double>(TClock::now() - lRoundStart).count();
    lResult.thePeakRunning = std::max(lResult.thePeakRunning, lRunning);
    if (lAllFinished) break;
    if (TClock::now() - lStart > cBatchDeadline) {
      lResult.theError = fmt::format("batch not finished after {} s: {} of {} tasks started, {} running",
                                     cBatchDeadline.count(), lNextToStart, lTasks.size(), lRunning);
      for (const std::unique_ptr<TTask>& lTask : lTasks)
        if (lTask->GetState() == tsWorking) lTask->Stop();
      return lResult;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  lResult.theWallS = std::chrono::duration<double>(TClock::now() - lStart).count();
  lResult.theCpuS = ProcessCpuSeconds() - lCpuStart;

  lResult.theMinTaskCombinations = UINT64_MAX;
  for (const std::unique_ptr<TTask>& lTask : lTasks) {
    if (lTask->GetFailed() && lResult.theError.empty())
      lResult.theError = fmt::format("task {} failed: {}", lTask->GetNumber(), lTask->GetFailureMessage());
    const std::uint64_t lCombs = lTask->GetTotalCombinationCount();
    lResult.theCombinations += lCombs;
    lResult.theMinTaskCombinations = std::min(lResult.theMinTaskCombinations, lCombs);
    lResult.theMaxTaskCombinations = std::max(lResult.theMaxTaskCombinations, lCombs);
    lResult.theWorkerRuns += lTask->GetWorkerRunCount();
    lResult.thePlaced += PlacedPieces(lTask->GetUsedSheets());
    lResult.theSheets += UsedSheetCount(lTask->GetUsedSheets());
  }
  if (lResult.theError.empty() && TKvThreadBudget::GetWorkersInUse() != 0)
    lResult.theError = fmt::format("{} budget slots still in use after the batch", TKvThreadBudget::GetWorkersInUse());
  return lResult;
}

// Every batch wall time on one worker so far (all repetitions), for the speed-up of the larger budgets, which run
// after it in registration order. Medians keep a batch that a busy machine slowed down from deciding the figure.
std::vector<double>& SingleWorkerWalls() {
  static std::vector<double> lValue;
  return lValue;
}

double Median(std::vector<double> aValues) {
  if (aValues.empty()) return 0;
  std::sort(aValues.begin(), aValues.end());
  const std::size_t lMid = aValues.size() / 2;
  return aValues.size() % 2 != 0 ? aValues[lMid] : (aValues[lMid - 1] + aValues[lMid]) / 2;
}

void BM_TwelveTasks(benchmark::State& aState) {
  const std::int32_t lRequested = static_cast<std::int32_t>(aState.range(0));
  try {
    Input();
  } catch (const Exception& lE) {
    aState.SkipWithError(("input: " + lE.Message()).c_str());
    return;
  }
  // The cores the budget sees are the machine's physical cores within the affinity mask; the budget is capped
  // by them, so on a smaller machine an 8-worker budget is what the machine has.
  const std::int32_t lCores = TKvThreadBudget::CountProcessorCores();
  TKvThreadBudget::InitializeBudget(lRequested);
  const std::int32_t lBudget = TKvThreadBudget::GetBudget();

  TKvTaskWorkerPool lPool;
  TBatchResult lLast;
  std::vector<double> lWalls;
  double lCpuTotal = 0, lDriverTotal = 0;
  std::int64_t lBatches = 0;
  for (auto _ : aState) {
    TBatchResult lResult;
    try {
      lResult = RunBatch(lPool);
    } catch (const Exception& lE) {
      lResult.theError = "exception: " + lE.Message();
    }
    if (!lResult.theError.empty()) {
      aState.SkipWithError(lResult.theError.c_str());
      break;
    }
    aState.SetIterationTime(lResult.theWallS);
    lWalls.push_back(lResult.theWallS);
    lCpuTotal += lResult.theCpuS;
    lDriverTotal += lResult.theDriverS;
    ++lBatches;
    lLast = lResult;
  }
  lPool.FinalizeWorkerManager();
  TKvThreadBudget::InitializeBudget(0);
  if (lBatches == 0) return;

  const double lWall = Median(lWalls);
  if (lBudget == 1) SingleWorkerWalls().insert(SingleWorkerWalls().end(), lWalls.begin(), lWalls.end());
  aState.counters["cores_seen"] = lCores;
  aState.counters["budget"] = lBudget;
  aState.counters["peak_running"] = lLast.thePeakRunning;
  aState.counters["median_wall_s"] = lWall;
  aState.counters["cpu_s"] = lCpuTotal / static_cast<double>(lBatches);
  aState.counters["driver_s"] = lDriverTotal / static_cast<double>(lBatches);
  aState.counters["cpu_per_task_s"] = lCpuTotal / static_cast<double>(lBatches) / cTaskCount;
  // Twelve equal tasks on n workers take ceil(12 / n) rounds at best.
  aState.counters["speedup_ceiling"] =
      static_cast<double>(cTaskCount) / static_cast<double>((cTaskCount + lBudget - 1) / lBudget);
  aState.counters["combs"] = static_cast<double>(lLast.theCombinations);
  aState.counters["task_combs_min"] = static_cast<double>(lLast.theMinTaskCombinations);
  aState.counters["task_combs_max"] = static_cast<double>(lLast.theMaxTaskCombinations);
  aState.counters["worker_runs"] = lLast.theWorkerRuns;
  aState.counters["placed"] = lLast.thePlaced;
  aState.counters["sheets"] = lLast.theSheets;
  if (!SingleWorkerWalls().empty() && lWall > 0) aState.counters["speedup"] = Median(SingleWorkerWalls()) / lWall;
}

BENCHMARK(BM_TwelveTasks)
    ->ArgName("budget")
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
