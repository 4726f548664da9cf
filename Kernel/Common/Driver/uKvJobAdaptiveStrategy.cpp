/*
 * Decides, each time a task ends, whether the job gets one more task that takes the sheets in
 * another order. The wrapped strategy hears of the end first; the checks after it let through a
 * complete result with used sheets and too much waste, as long as the budget of tries times cycles
 * lasts. theRespawnCount both spends that budget and picks the next order, and the end of a
 * spawned task passes the same checks.
 */
#include "Driver/uKvJobAdaptiveStrategy.h"

#include <array>

#include "Driver/uKvJobSimpleStrategy.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Layout/uUsedSheets.h"
#include "uZrExceptions.h"

TKvAdaptiveJobStrategy::TKvAdaptiveJobStrategy(TKvJobStrategyHost& aHost, std::unique_ptr<TKvJobStrategy> aInner)
    : TKvJobStrategy(aHost), theInner(std::move(aInner)) {
  if (!theInner) throw EArgumentNilException("aInner");
}

std::unique_ptr<TKvAdaptiveJobStrategy> TKvAdaptiveJobStrategy::CreateWrap(TKvJobStrategyHost& aHost,
                                                                           std::unique_ptr<TKvJobStrategy> aInner) {
  return std::make_unique<TKvAdaptiveJobStrategy>(aHost, std::move(aInner));
}

bool TKvAdaptiveJobStrategy::Applies(const TTryConfig& aTryConfig) {
  return aTryConfig.theOptimizationLevels.Contains(olAdaptive) && !aTryConfig.theOptimizationLevels.Contains(olAI) &&
         aTryConfig.theAdaptiveSheetOrderChangeOn && aTryConfig.theAdaptiveSheetOrderChangeMaxTries > 0 &&
         aTryConfig.theAdaptiveSheetOrderChangeMaxCycles > 0;
}

std::unique_ptr<TKvJobStrategy> TKvAdaptiveJobStrategy::Decorate(std::unique_ptr<TKvJobStrategy>& aStrategy,
                                                                 TKvJobStrategyHost& aHost,
                                                                 const TTryConfig& aTryConfig) {
  // On null the caller still owns aStrategy; it is moved from only when the wrapper is really
  // made.
  if (!aStrategy || !Applies(aTryConfig)) return nullptr;
  return CreateWrap(aHost, std::move(aStrategy));
}

double TKvAdaptiveJobStrategy::WastePercent(TTask& aTask) {
  std::int64_t lTotal = 0, lUsed = 0, lWasted = 0, lRecyclable = 0;
  const TKvMaterialKinds lKinds = static_cast<TKvMaterialKinds>((1u << mk1D) | (1u << mk2D));
  aTask.CalcFields(lTotal, lUsed, lWasted, lRecyclable, lKinds);
  if (lTotal <= 0) return 0.0;
  // 300000 wasted of 2000000 gives 15.0; the test in OnTaskFinished is strict, so a threshold of
  // 15 then spawns nothing.
  return double(lWasted) * 100.0 / double(lTotal);
}

void TKvAdaptiveJobStrategy::OnTaskFinished(TTask* aTask, TTaskState aState) {
  theInner->OnTaskFinished(aTask, aState);
  if (!aTask || aTask->GetFailed()) return;
  if (FHost->GetBreakSignaled() || FHost->GetOptimizationBreakSignaled()) return;
  const TTryConfig& lTry = FHost->GetTryConfig();
  if (!Applies(lTry)) return;
  // A task stopped from outside or by its own limit ran short; only a complete result says the order was poor.
  if (aTask->GetTaskLimitReached()) return;
  if (aTask->GetUsedSheets().Count() == 0) return;
  const std::int64_t lBudget =
      std::int64_t(lTry.theAdaptiveSheetOrderChangeMaxTries) * lTry.theAdaptiveSheetOrderChangeMaxCycles;
  if (theRespawnCount >= lBudget) return;
  if (WastePercent(*aTask) <= double(lTry.theAdaptiveSheetOrderChangeThreshold)) return;

  // The orders of one cycle: the alternatives to the try's own order, tried in turn; a cycle has MaxTries tries.
  std::array<TSheetOrder, 3> lAll{soFromSmall, soRandom, soFromLarge};
  std::vector<TSheetOrder> lCycle;
  for (const TSheetOrder lOrder : lAll)
    if (lOrder != lTry.theSheetOrder) lCycle.push_back(lOrder);
  // With soFromLarge as the try's own order the cycle is soFromSmall, soRandom. For 3 tries per
  // cycle, counts 0, 1, 2 take soFromSmall, soRandom, soFromSmall, and count 3 starts over with
  // soFromSmall.
  const std::int32_t lTryInCycle = theRespawnCount % lTry.theAdaptiveSheetOrderChangeMaxTries;
  const TSheetOrder lOrder = lCycle[static_cast<std::size_t>(lTryInCycle) % lCycle.size()];

  TTryConfig lChanged(lTry);
  lChanged.theSheetOrder = lOrder;
  std::vector<std::int64_t> lSheets = FHost->GetStartSheets();
  PrepareStartSheets(FHost->GetSheetsRepository(), lSheets, lOrder, lChanged.theSmallSheetTriesOn);
  // Counted before the spawn, so that an end reported from within the calls below already sees the
  // smaller budget.
  ++theRespawnCount;
  FHost->SpawnTask(lChanged, lSheets, FHost->GetStartFormats(), aTask->GetDepth() + 1);
  FHost->RunMoreTasks();
}
