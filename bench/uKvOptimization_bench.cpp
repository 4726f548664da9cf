// A whole optimisation through the kernel data module with the engine's default tries: 200 pieces of one 2D
// board on three stock sizes, bounded by a 120 s time limit. Reported: the wall time and whether the limit ended
// the run, the sheets the best task used against the area bound ceil(piece area / largest sheet area), and the
// used stock area over the piece area. The driver is the engine's own loop: Update and CheckLimits every 2 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "Algorithms/uKvBuiltinAlgorithms.h"
#include "Base/uKvThreadBudget.h"
#include "Driver/uDmNxCommon.h"
#include "Driver/uKvAlgorithm.h"
#include "Driver/uOptimization.h"
#include "Driver/uTask.h"
#include "Input/uKvInputJson.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Lists/uISheets.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uISheet.h"
#include "KvBoardBenchInput.h"
#include "Layout/uUsedFormats.h"
#include "Layout/uUsedSheets.h"
#include "Settings/uTryConfigs.h"
#include "uNxGlobalConfig.h"
#include "uZrExceptions.h"

namespace {

using TClock = std::chrono::steady_clock;

// The kinds times the pieces per kind give the 200 pieces; a change to either also changes the
// area bound.
constexpr std::int32_t cPieceKinds = 50;
constexpr std::int32_t cPiecesPerKind = 4;  // 200 pieces
constexpr std::int64_t cTimeLimitS = 120;
// A run the limit has not ended by then is reported as an error instead of hanging the bench.
constexpr auto cDeadline = std::chrono::seconds(cTimeLimitS + 60);

// Three stock sizes, enough of each to hold every piece alone, and 50 piece sizes, four of each.
std::string InputText() {
  return BoardBenchInput(cPieceKinds, cPiecesPerKind, "", R"([
      {"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 40},
      {"id": 200, "materialId": 10, "length": 2440, "width": 1220, "quantity": 60},
      {"id": 300, "materialId": 10, "length": 2070, "width": 1830, "quantity": 50}])");
}

// The outcome of one run. A non-empty theError means that the remaining fields must not be
// reported; they keep their zeros where the run did not get far enough to fill them.
struct TRunResult {
  std::string theError;
  double theWallS = 0;
  bool theLimitReached = false;
  std::int32_t thePlaced = 0;
  std::int32_t theSheets = 0;
  std::int32_t theAreaBound = 0;
  double theStockOverPieceArea = 0;
  std::uint64_t theCombinations = 0;
  std::int32_t theJobs = 0;
  std::int32_t theTasks = 0;
};

// Loads the input into a local module, works out the area bound, runs the optimisation to its end
// or the deadline and reads the best task. Module and configuration are reached through global
// pointers, so both are redirected to locals first and restored at the end.
TRunResult RunOnce() {
  TRunResult lResult;
  TdmNxCommon lModule;
  TdmNxCommon* const lPreviousModule = dmNxCommon;
  dmNxCommon = &lModule;
  const TKvInputLimits lLimits = TKvInputJson::Limits();
  TKvInputJson::LoadInput(lModule, TKvInputJson::ParseInputText(InputText(), "input", lLimits.MaxInputDepth));

  // The products are formed in double, so large areas cannot overflow an integer. Only ratios of
  // these areas are used, so the unit of length cancels out.
  double lPieceArea = 0, lLargestSheetArea = 0;
  const std::shared_ptr<IFormats>& lFormats = lModule.Formats();
  for (std::int32_t i = 0; i < lFormats->GetCount(); ++i) {
    const std::shared_ptr<IFormat> lFormat = lFormats->GetItems(i);
    lPieceArea += double(lFormat->GetLength()) * double(lFormat->GetWidth()) * double(lFormat->GetQuantity());
  }
  const std::shared_ptr<ISheets>& lSheets = lModule.Sheets();
  for (std::int32_t i = 0; i < lSheets->GetCount(); ++i) {
    const std::shared_ptr<ISheet> lSheet = lSheets->GetItems(i);
    lLargestSheetArea = std::max(lLargestSheetArea, double(lSheet->GetLength()) * double(lSheet->GetWidth()));
  }
  // A lower bound, as it ignores kerf and shape: pieces of 30 square metres on a largest sheet of
  // 2.8 x 2.07 m (5.796) give 5.18, rounded up to 6 sheets.
  lResult.theAreaBound = static_cast<std::int32_t>(std::ceil(lPieceArea / lLargestSheetArea));

  TNxGlobalConfig lConfig("");
  lConfig.SetDefaults();
  lConfig.AddDefaultTryConfigs(*lConfig.GetTryConfigs());
  TKvGlobalConfig* const lPreviousConfig = KvGlobalConfig();
  SetKvGlobalConfig(&lConfig);
  {
    // The inner block destroys the optimisation while its module and configuration are still alive
    // and installed.
    TOptimization lOptimization(lModule);
    lOptimization.ConfigureInput(false, 0);
    lOptimization.SetMaxTimeS(cTimeLimitS);
    // Taken before Start, so the work done inside that call counts towards the wall time.
    const TClock::time_point lStart = TClock::now();
    lOptimization.Start();
    // The run is driven from this thread. Because of the sleep, its end can be noticed about 2 ms
    // late, which is negligible against a limit of 120 s.
    while (lOptimization.GetInProgress()) {
      // Leaving here keeps the optimisation in progress; the block after the evaluation stops it.
      if (TClock::now() - lStart > cDeadline) {
        lResult.theError = fmt::format("optimisation not finished after {} s", cDeadline.count());
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      lOptimization.Update();
      lOptimization.CheckLimits();
    }
    // Measured before the best task is chosen, so marking and selecting are not part of the time.
    lResult.theWallS = std::chrono::duration<double>(TClock::now() - lStart).count();
    lResult.theLimitReached = lOptimization.GetBreakSignaled();
    lResult.theCombinations = lOptimization.GetJobs().GetCombinationCount();
    lResult.theJobs = lOptimization.GetJobs().Count();
    lResult.theTasks = lOptimization.GetJobs().TaskCount();
    // The tasks are marked before the best one is selected, and the active task is read after
    // that. A run that hit the deadline skips all of it.
    if (lResult.theError.empty()) {
      lOptimization.MarkTasks();
      if (!lOptimization.SelectBestTask()) lResult.theError = "no best task";
    }
    if (TTask* lBest = lResult.theError.empty() ? lOptimization.GetJobs().GetActiveTask() : nullptr) {
      const TUsedSheets& lList = lBest->GetUsedSheets();
      double lStockArea = 0;
      for (std::int32_t i = 0; i < lList.Count(); ++i) {
        const TUsedSheet& lUsed = *lList.GetItem(i);
        // An entry stands for a layout repeated by its quantity: 12 pieces used 3 times add 3
        // sheets and 36 placed pieces.
        lResult.theSheets += lUsed.GetQuantity();
        lResult.thePlaced += lUsed.GetQuantity() * lUsed.GetUsedFormats().Count();
        // An entry without a stock sheet still counts as used but adds no area.
        if (lUsed.GetSheet())
          lStockArea += double(lUsed.GetQuantity()) * double(lUsed.GetSheet()->GetLength()) *
                        double(lUsed.GetSheet()->GetWidth());
      }
      // A value of 1.25 means a quarter more stock than piece area. The divisor covers all pieces
      // of the input, not just the placed ones.
      lResult.theStockOverPieceArea = lPieceArea > 0 ? lStockArea / lPieceArea : 0;
    }
    // Reached with work in progress only after the deadline. Updates continue after Stop until the
    // run reports its end, so the optimisation is not destroyed halfway.
    if (lOptimization.GetInProgress()) {
      lOptimization.Stop();
      while (lOptimization.GetInProgress()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        lOptimization.Update();
      }
    }
  }
  SetKvGlobalConfig(lPreviousConfig);
  dmNxCommon = lPreviousModule;
  return lResult;
}

// Runs the optimisation once and publishes its figures as counters. An exception or a reported
// error ends the benchmark before any counter is set.
void BM_WholeOptimization(benchmark::State& aState) {
  RegisterBuiltinAlgorithms();
  TKvThreadBudget::InitializeBudget(0);
  TRunResult lLast;
  for (auto _ : aState) {
    try {
      lLast = RunOnce();
    } catch (const Exception& lE) {
      lLast.theError = "exception: " + lE.Message();
    }
    if (!lLast.theError.empty()) {
      aState.SkipWithError(lLast.theError.c_str());
      return;
    }
    // With manual timing this is the only time the library sees, so loading the input and tearing
    // down are left out.
    aState.SetIterationTime(lLast.theWallS);
  }
  aState.counters["wall_s"] = lLast.theWallS;
  aState.counters["limit_reached"] = lLast.theLimitReached ? 1 : 0;
  aState.counters["placed"] = lLast.thePlaced;
  aState.counters["sheets"] = lLast.theSheets;
  aState.counters["area_bound"] = lLast.theAreaBound;
  aState.counters["stock_over_piece_area"] = lLast.theStockOverPieceArea;
  aState.counters["combs"] = static_cast<double>(lLast.theCombinations);
  aState.counters["jobs"] = lLast.theJobs;
  aState.counters["tasks"] = lLast.theTasks;
}

// The fixed single iteration keeps the library from repeating a run that may last minutes.
BENCHMARK(BM_WholeOptimization)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
