// An optimisation of a 20-piece input on two stock sizes through the kernel data module with the engine's
// default tries: every piece placed, a sound layout, and the same result on a second run with the same seed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Algorithms/uKvBuiltinAlgorithms.h"
#include "Base/uKvThreadBudget.h"
#include "Driver/uDmNxCommon.h"
#include "Driver/uKvAlgorithm.h"
#include "Driver/uKvSheetOrderStrategy.h"
#include "Driver/uOptimization.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uLayoutChecker.h"
#include "Layout/uUsedFormats.h"
#include "Layout/uUsedSheets.h"
#include "Settings/uTryConfigs.h"
#include "support/LayoutFixture.h"
#include "uNxGlobalConfig.h"

namespace {

std::string Input() {
  std::string lPieces;
  const std::int32_t lSizes[][2] = {{600, 400}, {800, 300}, {450, 450}, {1200, 500}, {300, 200}};
  for (std::int32_t i = 0; i < 5; ++i)
    lPieces += fmt::format(R"({}{{"id": {}, "materialId": 10, "length": {}, "width": {}, "quantity": 4}})",
                           i == 0 ? "" : ",", i + 1, lSizes[i][0], lSizes[i][1]);
  return fmt::format(R"({{
    "defaultUnits": {{"length": "mm"}},
    "devices": [{{"id": 1, "title": "Saw", "materialKind": "2d", "fullCutsOnly": true, "firstCutDirection": "any"}}],
    "materials": [{{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                    "canRotate": true}}],
    "stock": [{{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 2}},
              {{"id": 200, "materialId": 10, "length": 1800, "width": 1200, "quantity": 3}}],
    "pieces": [{}]
  }})",
                     lPieces);
}

// What a result is made of: per used sheet its stock id, quantity and placements.
std::string Signature(const TUsedSheets& aList) {
  std::string lText;
  for (std::int32_t i = 0; i < aList.Count(); ++i) {
    const TUsedSheet& lUsed = *aList.GetItem(i);
    lText += fmt::format("[{} x{}:", lUsed.GetSheet() ? lUsed.GetSheet()->GetId() : -1, lUsed.GetQuantity());
    for (std::int32_t f = 0; f < lUsed.GetUsedFormats().Count(); ++f) {
      const TUsedFormat& lF = *lUsed.GetUsedFormats().GetItem(f);
      lText += fmt::format(" {}@{},{}/{}", lF.theFormat ? lF.theFormat->GetId() : -1, lF.thePosX, lF.thePosY,
                           lF.theRotation);
    }
    lText += "]";
  }
  return lText;
}

struct TRun {
  std::string Signature;
  std::int32_t Placed = 0;
  std::string Faults;
};

TRun RunOnce() {
  TLayoutFixture lFixture(Input());
  TNxGlobalConfig lConfig("");
  lConfig.SetDefaults();
  lConfig.AddDefaultTryConfigs(*lConfig.GetTryConfigs());
  for (std::int32_t i = 0; i < lConfig.GetTryConfigs()->Count(); ++i)
    lConfig.GetTryConfigs()->GetItem(i).theDynMethodSwitchOn = false;
  TKvGlobalConfig* const lPrevious = KvGlobalConfig();
  SetKvGlobalConfig(&lConfig);
  SetSheetOrderRandomSeed(20240601);
  TRun lRun;
  {
    TOptimization lOptimization(lFixture.Module());
    lOptimization.ConfigureInput(false, 0);
    // The genetic search of the "ai" try breeds many populations: the run is bounded by a combination count, so
    // that both runs do the same work however fast the machine is; the time limit only guards against a hang.
    lOptimization.SetMaxCombs(std::getenv("KV_OPT_TEST_COMBS") ? std::atoll(std::getenv("KV_OPT_TEST_COMBS")) : 200000);
    lOptimization.SetMaxTimeS(60);
    lOptimization.Start();
    const auto lUntil = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (lOptimization.GetInProgress() && std::chrono::steady_clock::now() < lUntil) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      lOptimization.Update();
      lOptimization.CheckLimits();
    }
    EXPECT_FALSE(lOptimization.GetInProgress());
    lOptimization.MarkTasks();
    EXPECT_TRUE(lOptimization.SelectBestTask());
    lOptimization.DeleteNotActiveTasks();
    lOptimization.RemoveEmptyJobs();
    TTask* lBest = lOptimization.GetJobs().GetActiveTask();
    if (lBest != nullptr) {
      TUsedSheets& lList = lBest->GetUsedSheets();
      for (std::int32_t i = 0; i < lList.Count(); ++i)
        lRun.Placed += lList.GetItem(i)->GetQuantity() * lList.GetItem(i)->GetUsedFormats().Count();
      lRun.Signature = Signature(lList);
      lRun.Faults = LayoutFaultsText(TLayoutChecker(lFixture.Module()).Check(lList));
    }
  }
  SetKvGlobalConfig(lPrevious);
  return lRun;
}

TEST(OptimizationDefaultTriesTest, ThreadTwentyPiecesOnTwoStockSizesArePlacedSoundlyAndRepeatably) {
  RegisterBuiltinAlgorithms();
  TKvThreadBudget::InitializeBudget(0);
  const TRun lFirst = RunOnce();
  EXPECT_EQ(lFirst.Placed, 20);
  EXPECT_EQ(lFirst.Faults, "no faults");
  const TRun lSecond = RunOnce();
  EXPECT_EQ(lSecond.Signature, lFirst.Signature);
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
}

}  // namespace
