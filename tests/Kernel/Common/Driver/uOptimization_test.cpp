// The optimisation driven as the engine drives it (Start, then Update and CheckLimits every few milliseconds):
// jobs per active try, the time limit, the stars of MarkTasks and the selection of the best task.
#include "Driver/uOptimization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Algorithms/uKvBuiltinAlgorithms.h"
#include "Base/uKvThreadBudget.h"
#include "Driver/uDmCommonBase.h"
#include "Driver/uDmNxCommon.h"
#include "Driver/uJob.h"
#include "Driver/uKvAlgorithm.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uLayoutChecker.h"
#include "Layout/uLayoutCutRules.h"
#include "Layout/uUsedSheets.h"
#include "Settings/uKvGlobalConfig.h"
#include "Settings/uTryConfigs.h"
#include "support/KvBoardInput.h"
#include "support/KvConfigTestSupport.h"
#include "support/LayoutFixture.h"
#include "support/LinearBarJob.h"
#include "support/ManualClock.h"
#include "uZrExceptions.h"

namespace {

constexpr const char* cHolding = "optimization-test-holding";
constexpr std::int32_t operator""_mm(unsigned long long aValue) { return static_cast<std::int32_t>(aValue * 100); }

// Places nothing and runs until cancelled (at most 30 s): an input that runs far longer than any limit.
class THoldingAlgorithm : public TKvAlgorithm {
 public:
  explicit THoldingAlgorithm(TKvWorkerThread* aThread) : TKvAlgorithm(aThread) {}
  void Configure(const std::shared_ptr<ISheet>&, const TTryConfig&, const TKvAlgorithmPieces&, std::int32_t) override {}
  void Run() override {
    theCancelled = false;
    const auto lUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!theCancelled && std::chrono::steady_clock::now() < lUntil) {
      AddCombinations(1);
      DoProgress();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    DoFinished();
  }
  void Cancel() override { theCancelled = true; }
  void CalculateCuts(TUsedSheet&, TCuts&, TCutDirection) override {}

 private:
  std::atomic<bool> theCancelled{false};
};

constexpr const char* cPreparing = "optimization-test-preparing";

// Holds as THoldingAlgorithm does, counting its configurations and runs; a configuration also does what the test
// asks of it (moving the clock, asking for a stop), as a long preparation would meanwhile.
class TPreparingAlgorithm : public THoldingAlgorithm {
 public:
  using THoldingAlgorithm::THoldingAlgorithm;
  void Configure(const std::shared_ptr<ISheet>& aSheet, const TTryConfig& aTry, const TKvAlgorithmPieces& aPieces,
                 std::int32_t aCutShift) override {
    ++theConfigures;
    THoldingAlgorithm::Configure(aSheet, aTry, aPieces, aCutShift);
    if (theOnConfigure) theOnConfigure();
  }
  void Run() override {
    ++theRuns;
    THoldingAlgorithm::Run();
  }

  static inline std::atomic<std::int32_t> theConfigures{0};
  static inline std::atomic<std::int32_t> theRuns{0};
  static inline std::function<void()> theOnConfigure;
};

// A configuration with the given tries, installed as the process's while it lives.
class TTestConfig : public KvConfigTest::TInstalledConfig {
 public:
  TTryConfig& AddTry(const std::string& aName, bool aActive) {
    TTryConfig& lTry = GetTryConfigs()->GetItem(GetTryConfigs()->Add(aName));
    lTry.theActive = aActive;
    lTry.theSheetOrder = soFromLarge;
    lTry.theOptimizationLevels = {olPredict, olFirstFullFit};
    lTry.theDynMethodSwitchOn = false;
    lTry.theFirstStepTries = 3;
    return lTry;
  }
};

std::string Input(const std::string& aAlgorithm) {
  return KvBoardInput::BoardInputFor(aAlgorithm, 0,
                                     R"([{"id": 100, "materialId": 10, "length": 2000, "width": 1000, "quantity": 3}])",
                                     R"([{"id": 1, "materialId": 10, "length": 1000, "width": 500, "quantity": 6},
               {"id": 2, "materialId": 10, "length": 500, "width": 500, "quantity": 2}])");
}

class OptimizationTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterBuiltinAlgorithms();
    if (!TdmCommonBase::IsAlgorithmRegistered(cHolding))
      TdmCommonBase::RegisterAlgorithm(cHolding, TdmCommonBase::AlgorithmClass<THoldingAlgorithm>());
    if (!TdmCommonBase::IsAlgorithmRegistered(cPreparing))
      TdmCommonBase::RegisterAlgorithm(cPreparing, TdmCommonBase::AlgorithmClass<TPreparingAlgorithm>());
  }
  void SetUp() override { TKvThreadBudget::InitializeBudget(0); }

  // Update and CheckLimits every two milliseconds while in progress (at most aSeconds).
  // Runs the fixture's job whole, selects the best task and expects every sheet of it on aAlgorithm, aPieces pieces
  // placed and a layout the checker accepts under aOptions.
  static void RunWholeAndExpect(TLayoutFixture& aFixture, const std::string& aAlgorithm, std::int32_t aPieces,
                                const TLayoutCheckOptions& aOptions) {
    TOptimization lOptimization(aFixture.Module());
    lOptimization.ConfigureInput(false, 0);
    lOptimization.Start();
    Drive(lOptimization);
    ASSERT_FALSE(lOptimization.GetInProgress());
    lOptimization.MarkTasks();
    ASSERT_TRUE(lOptimization.SelectBestTask());
    TTask* lBest = lOptimization.GetJobs().GetActiveTask();
    ASSERT_NE(lBest, nullptr);
    TUsedSheets& lSheets = lBest->GetUsedSheets();
    std::int32_t lPlaced = 0;
    for (std::int32_t i = 0; i < lSheets.Count(); ++i) {
      EXPECT_EQ(lSheets.GetItem(i)->GetAlgorithmName(), aAlgorithm);
      lPlaced += lSheets.GetItem(i)->GetQuantity() * lSheets.GetItem(i)->GetUsedFormats().Count();
    }
    EXPECT_EQ(lPlaced, aPieces);
    EXPECT_EQ(LayoutFaultsText(TLayoutChecker(aFixture.Module(), aOptions).Check(lSheets)), "no faults");
  }
  static void Drive(TOptimization& aOptimization, double aSeconds = 20) {
    const auto lUntil = std::chrono::steady_clock::now() + std::chrono::duration<double>(aSeconds);
    while (aOptimization.GetInProgress() && std::chrono::steady_clock::now() < lUntil) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      aOptimization.Update();
      aOptimization.CheckLimits();
    }
  }

  TTestConfig theConfig;
};

TEST_F(OptimizationTest, ThreadTwoActiveTriesGiveTwoJobsAndTheBestTaskIsSelected) {
  TLayoutFixture lFixture(Input("rectangles"));
  theConfig.AddTry("a", true);
  theConfig.AddTry("off", false);
  theConfig.AddTry("b", true).theSheetOrder = soFromSmall;
  TOptimization lOptimization(lFixture.Module());
  std::int32_t lStarts = 0, lFinishes = 0;
  lOptimization.SetOnStart([&](TOptimization*) { ++lStarts; });
  lOptimization.SetOnFinish([&](TOptimization*) { ++lFinishes; });
  lOptimization.ConfigureInput(false, 0);
  lOptimization.Start();
  ASSERT_EQ(lOptimization.GetJobs().Count(), 2);
  EXPECT_EQ(lOptimization.GetJobs().GetItem(0)->GetTryConfig().theName, "a");
  EXPECT_EQ(lOptimization.GetJobs().GetItem(1)->GetTryConfig().theName, "b");
  EXPECT_EQ(lOptimization.GetJobs().TaskCount(), 2);
  Drive(lOptimization);
  ASSERT_FALSE(lOptimization.GetInProgress());
  EXPECT_EQ(lStarts, 1);
  EXPECT_EQ(lFinishes, 1);
  EXPECT_EQ(lOptimization.GetBestSolutionsStore().GetCount(), 2);
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);

  lOptimization.MarkTasks();
  ASSERT_TRUE(lOptimization.SelectBestTask());
  TTask* lBest = lOptimization.GetJobs().GetActiveTask();
  ASSERT_NE(lBest, nullptr);
  EXPECT_EQ(lBest->GetStars(), 3);
  lOptimization.DeleteNotActiveTasks();
  lOptimization.RemoveEmptyJobs();
  EXPECT_EQ(lOptimization.GetJobs().TaskCount(), 1);
  EXPECT_EQ(lOptimization.GetJobs().GetActiveTask(), lBest);
  EXPECT_TRUE(lBest->GetFreeFormats().TotalCount() == 0);
  EXPECT_EQ(LayoutFaultsText(TLayoutChecker(lFixture.Module()).Check(lBest->GetUsedSheets())), "no faults");
}

// Bar jobs through the whole driver: a material that names "linear", and a 1D material on "default" whose saw cuts
// slants. Every layout of the best task is the linear algorithm's, holds its pieces and passes the layout checker.
TEST_F(OptimizationTest, ThreadBarJobsRunOnTheLinearAlgorithm) {
  theConfig.AddTry("a", true);
  LinearBarJob::TBar lNamed;
  lNamed.Slants = false;
  lNamed.Quantity = 5;
  LinearBarJob::TBar lSlanted;
  lSlanted.Algorithm = "default";
  lSlanted.Quantity = 5;
  const std::string lSquare = R"([{"id": 1, "materialId": 10, "length": 480, "quantity": 4},
                                  {"id": 2, "materialId": 10, "length": 310, "quantity": 3}])";
  const std::string lMitred = R"([{"id": 1, "materialId": 10, "length": 480, "quantity": 4, "shapeType": "linear",
                                   "shape": {"LeftAngle": 0.7853981633974483, "RightAngle": 0.7853981633974483}},
                                  {"id": 2, "materialId": 10, "length": 310, "quantity": 3}])";
  for (const std::string& lInput : {LinearBarJob::Input(lNamed, lSquare), LinearBarJob::Input(lSlanted, lMitred)}) {
    TLayoutFixture lFixture(lInput);
    RunWholeAndExpect(lFixture, "linear", 7, {});
  }
}

// Sheets whose material leaves the choice to the kernel go to the guillotine algorithm when they have defects, when
// the saw keeps a distance between parallel cuts, or when a side keeps a minimum edge distance; every piece is
// placed and the layouts keep the saw's cut rules.
TEST_F(OptimizationTest, ThreadSheetsWithDefectsOrCutClearancesRunOnTheGuillotineAlgorithm) {
  theConfig.AddTry("a", true);
  const auto lInput = [](const char* aDevice, const char* aStock) {
    return fmt::format(R"({{"defaultUnits": {{"length": "mm"}},
      "devices": [{{"id": 1, "title": "Saw", "materialKind": "2d", "minCutSize": 5{}}}],
      "materials": [{{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                     "canRotate": true, "algorithm": "default"}}],
      "stock": [{{"id": 100, "materialId": 10, "length": 2000, "width": 1000, "quantity": 3{}}}],
      "pieces": [{{"id": 1, "materialId": 10, "length": 700, "width": 450, "quantity": 5}},
                 {{"id": 2, "materialId": 10, "length": 400, "width": 300, "quantity": 6}}]}})",
                       aDevice, aStock);
  };
  const std::string lInputs[] = {
      lInput("", R"(, "defects": [{"x": 650, "y": 420, "length": 60, "width": 40}, {"x": 1500, "y": 0, "length": 8,
                                   "width": 1000}])"),
      lInput(R"(, "minCutDistance": 12)", ""),
      lInput("", R"(, "minEdgeDistance": {"left": 15, "bottom": 25})"),
  };
  for (const std::string& lText : lInputs) {
    TLayoutFixture lFixture(lText);
    ASSERT_EQ(TdmCommonBase::GetSheetAlgorithmName(lFixture.Sheet(100)), "guillotine2D");
    TLayoutCheckOptions lOptions;
    lOptions.CutRules = LayoutCutRulesOf(*lFixture.Sheet(100));
    RunWholeAndExpect(lFixture, "guillotine2D", 11, lOptions);
  }
}

// A board job on a saw that cuts strips, the material on "default": every layout of the best task is the stripes
// algorithm's, all pieces are placed and the layouts pass the layout checker.
TEST_F(OptimizationTest, StripCuttingJobsRunOnTheStripesAlgorithm) {
  theConfig.AddTry("a", true);
  for (const char* lStrips : {"byWidth", "byLength"}) {
    SCOPED_TRACE(lStrips);
    TLayoutFixture lFixture(std::string(R"({"defaultUnits": {"length": "mm"},
      "devices": [{"id": 1, "title": "Panel saw", "materialKind": "2d", "stripCutting": ")") +
                            lStrips + R"("}],
      "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                     "canRotate": true}],
      "stock": [{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 3}],
      "pieces": [{"id": 1, "materialId": 10, "length": 720, "width": 560, "quantity": 6},
                 {"id": 2, "materialId": 10, "length": 560, "width": 300, "quantity": 5}]})");
    RunWholeAndExpect(lFixture, "stripes", 11, {});
  }
}

TEST_F(OptimizationTest, AllTriesInactiveFailTheAssertionWithoutAJob) {
  TLayoutFixture lFixture(Input("rectangles"));
  theConfig.AddTry("off", false);
  TOptimization lOptimization(lFixture.Module());
  lOptimization.ConfigureInput(false, 0);
  EXPECT_THROW(lOptimization.Start(), EAssertionFailed);
  EXPECT_EQ(lOptimization.GetJobs().Count(), 0);
}

TEST_F(OptimizationTest, JobsWithoutTasksFinishTheOptimizationDuringStartAndFinalizeTheAlgorithms) {
  TLayoutFixture lFixture(Input("rectangles"));
  TTryConfig& lTry = theConfig.AddTry("a", true);
  lTry.theSheetOrder = soRandom;
  lTry.theRandomTries = 0;
  TOptimization lOptimization(lFixture.Module());
  bool lFinished = false;
  std::int32_t lInitialized = 0, lFinalized = 0;
  TOptimization::RegisterAlgorithmLifecycle(
      "rectangles", [&](const TKvPieceConfigList& aFormats) { lInitialized += aFormats.Count(); },
      [&] { ++lFinalized; });
  lOptimization.SetOnFinish([&](TOptimization*) { lFinished = true; });
  lOptimization.ConfigureInput(false, 0);
  lOptimization.Start();
  TOptimization::UnregisterAlgorithmLifecycle("rectangles");
  EXPECT_TRUE(lFinished);
  EXPECT_FALSE(lOptimization.GetInProgress());
  EXPECT_EQ(lOptimization.GetJobs().Count(), 1);
  EXPECT_EQ(lOptimization.GetJobs().TaskCount(), 0);
  EXPECT_EQ(lInitialized, 2) << "Initialize saw both start formats";
  EXPECT_EQ(lFinalized, 1);
  EXPECT_TRUE(lOptimization.GetAlgorithmMap().empty());
}

// Every Initialize of an algorithm class is followed by one Finalize before the next: after a start whose job
// fails, and where a run is started again without being cleared.
TEST_F(OptimizationTest, ThreadEveryInitializeOfAnAlgorithmClassGetsItsFinalize) {
  TLayoutFixture lFixture(Input("rectangles"));
  TTryConfig& lTry = theConfig.AddTry("a", true);
  std::int32_t lInitialized = 0, lFinalized = 0, lOpen = 0;
  TOptimization::RegisterAlgorithmLifecycle(
      "rectangles",
      [&](const TKvPieceConfigList&) {
        ++lInitialized;
        // Initialize must never find the state of an earlier one.
        EXPECT_EQ(lOpen, 0) << "Initialize " << lInitialized << " before the Finalize of the one before";
        ++lOpen;
      },
      [&] {
        ++lFinalized;
        --lOpen;
      });
  {
    TOptimization lOptimization(lFixture.Module());
    lOptimization.ConfigureInput(false, 0);
    // The job's start fails after the classes were initialised.
    lTry.theSheetOrder = soCustom;
    EXPECT_THROW(lOptimization.Start(), Exception);
    EXPECT_EQ(lInitialized, 1);
    EXPECT_EQ(lFinalized, 1) << "the failed start finalised its classes";
    EXPECT_TRUE(lOptimization.GetAlgorithmMap().empty());
    // A run that starts, then a second start without Clear between.
    lTry.theSheetOrder = soRandom;
    lTry.theRandomTries = 1;
    lOptimization.Start();
    lOptimization.Stop();
    lOptimization.Start();
    EXPECT_EQ(lInitialized, 3);
    EXPECT_EQ(lFinalized, 2) << "the second start finalised the first run's classes";
    lOptimization.Stop();
    Drive(lOptimization);
  }
  TOptimization::UnregisterAlgorithmLifecycle("rectangles");
  EXPECT_EQ(lInitialized, 3);
  EXPECT_EQ(lFinalized, 3);
  EXPECT_EQ(lOpen, 0);
}

TEST_F(OptimizationTest, ThreadTimeLimitStopsAtTheFirstCheckAtOrAfterItAndTheRunEndsThen) {
  TManualClock lClock;
  TLayoutFixture lFixture(Input(cHolding));
  theConfig.AddTry("a", true);
  TOptimization lOptimization(lFixture.Module());
  lOptimization.ConfigureInput(false, 0);
  lOptimization.SetMaxTimeS(2);
  lOptimization.Start();
  double lAt = 0;
  for (const double lNext : {0.0, 1.0, 1.999}) {
    lClock.AdvanceS(lNext - lAt);
    lAt = lNext;
    lOptimization.Update();
    EXPECT_NEAR(lOptimization.GetElapsedS(), lAt, 1e-6);
    lOptimization.CheckLimits();
    EXPECT_FALSE(lOptimization.GetBreakSignaled()) << "stopped at " << lAt << " s";
  }
  lClock.AdvanceS(2.0 - lAt);
  lOptimization.Update();
  lOptimization.CheckLimits();
  EXPECT_TRUE(lOptimization.GetBreakSignaled()) << "not stopped at the limit";
  Drive(lOptimization);
  EXPECT_FALSE(lOptimization.GetInProgress()) << "the run did not end after the stop";
}

TEST_F(OptimizationTest, ThreadTheRunsAndTheJobsTimeLimitsReachEveryTaskAsTheTimeItHasLeft) {
  // A run limit of 8 s and a job limit of 5 s: a second after the start the run has 7 s left, the job 4 s, and
  // its tasks the job's 4 s; the other job's tasks the run's 7 s. Without a run limit the run has no end.
  TManualClock lClock;
  TLayoutFixture lFixture(Input(cHolding));
  TTryConfig& lLimited = theConfig.AddTry("limited", true);
  lLimited.theMaxJobTimeOn = true;
  lLimited.theMaxJobTimeS = 5;
  theConfig.AddTry("free", true);
  TOptimization lOptimization(lFixture.Module());
  lOptimization.ConfigureInput(false, 0);
  EXPECT_EQ(lOptimization.GetRemainingTimeS(), std::numeric_limits<double>::infinity()) << "before the start";
  lOptimization.SetMaxTimeS(8);
  lOptimization.Start();
  lClock.AdvanceS(1);
  EXPECT_NEAR(lOptimization.GetRemainingTimeS(), 7, 1e-6);
  ASSERT_EQ(lOptimization.GetJobs().Count(), 2);
  const double lExpected[] = {4, 7};
  for (std::int32_t j = 0; j < 2; ++j) {
    TJob& lJob = *lOptimization.GetJobs().GetItem(j);
    SCOPED_TRACE(lJob.GetTryConfig().theName);
    ASSERT_GT(lJob.TaskCount(), 0);
    for (std::int32_t t = 0; t < lJob.TaskCount(); ++t)
      EXPECT_NEAR(lJob.GetTask(t)->GetRemainingTimeS(), lExpected[j], 1e-6);
  }
  lOptimization.Stop();
  Drive(lOptimization);
  lOptimization.SetMaxTimeS(0);
  EXPECT_EQ(lOptimization.GetRemainingTimeS(), std::numeric_limits<double>::infinity());
}

TEST_F(OptimizationTest, ThreadLimitsOfZeroNeverStop) {
  TManualClock lClock;
  TLayoutFixture lFixture(Input(cHolding));
  theConfig.AddTry("a", true);
  TOptimization lOptimization(lFixture.Module());
  lOptimization.ConfigureInput(false, 0);
  lOptimization.Start();
  // A day later, with combinations counted, neither limit has stopped it.
  lClock.AdvanceS(86400);
  const auto lGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (lOptimization.GetJobs().GetCombinationCount() < 2 && std::chrono::steady_clock::now() < lGiveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lOptimization.Update();
    lOptimization.CheckLimits();
  }
  ASSERT_GE(lOptimization.GetJobs().GetCombinationCount(), 2u);
  EXPECT_FALSE(lOptimization.GetBreakSignaled());
  EXPECT_TRUE(lOptimization.GetInProgress());
  lOptimization.SetMaxCombs(1);
  lOptimization.CheckLimits();
  EXPECT_TRUE(lOptimization.GetBreakSignaled()) << "the combinations passed 1";
  Drive(lOptimization, 5);
  EXPECT_FALSE(lOptimization.GetInProgress());
}

// A limit or a stop that falls due while the run prepares (here while the first sheet's algorithm is configured,
// the time moved on as a long preparation would move it) ends the run there: no further task or sheet is
// prepared, the configured algorithm never runs, and the run ends at the next check, with nothing held.
TEST_F(OptimizationTest, AStopDueWhileTheRunPreparesEndsItBeforeItsNextStep) {
  enum TStop { sTimeLimit, sStopQuery, sTaskTimeLimit };
  struct TCase {
    const char* theName;
    bool theGenetic;
    TStop theStop;
  };
  for (const TCase& c : {TCase{"time limit", false, sTimeLimit}, TCase{"time limit, genetic", true, sTimeLimit},
                         TCase{"stop query", false, sStopQuery}, TCase{"stop query, genetic", true, sStopQuery},
                         TCase{"task time limit", false, sTaskTimeLimit}}) {
    SCOPED_TRACE(c.theName);
    TManualClock lClock;
    TLayoutFixture lFixture(Input(cPreparing));
    TTestConfig lConfig;
    TTryConfig& lTry = lConfig.AddTry("a", true);
    if (c.theGenetic) lTry.theOptimizationLevels = {olAI};
    if (c.theStop == sTaskTimeLimit) {
      lTry.theMaxTaskTimeOn = true;
      lTry.theMaxTaskTimeS = 2;
    }
    TOptimization lOptimization(lFixture.Module());
    lOptimization.ConfigureInput(false, 0);
    bool lAsked = false;
    if (c.theStop == sTimeLimit) lOptimization.SetMaxTimeS(2);
    lOptimization.SetStopQuery([&] { return lAsked; });
    TPreparingAlgorithm::theConfigures = 0;
    TPreparingAlgorithm::theRuns = 0;
    TPreparingAlgorithm::theOnConfigure = [&] {
      if (c.theStop == sStopQuery)
        lAsked = true;
      else
        lClock.AdvanceS(3);
    };
    lOptimization.Start();
    EXPECT_EQ(TPreparingAlgorithm::theConfigures, 1);
    EXPECT_EQ(TPreparingAlgorithm::theRuns, 0);
    Drive(lOptimization, 5);
    TPreparingAlgorithm::theOnConfigure = nullptr;
    EXPECT_FALSE(lOptimization.GetInProgress()) << "the run did not end after the stop";
    EXPECT_EQ(lOptimization.GetBreakSignaled(), c.theStop != sTaskTimeLimit);
    EXPECT_EQ(TPreparingAlgorithm::theConfigures, 1);
    EXPECT_EQ(TPreparingAlgorithm::theRuns, 0);
    EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
    // The tasks that were to start after the stop never started: they went as skipped.
    EXPECT_EQ(lOptimization.GetJobs().TaskCount(), 1);
    lOptimization.GetJobs().EnumJobs([](TJob& aJob) {
      aJob.EnumTasks([](TTask& aTask) {
        EXPECT_EQ(aTask.GetState(), tsFinished);
        EXPECT_EQ(aTask.GetUsedSheets().Count(), 0);
        EXPECT_FALSE(aTask.GetFailed()) << aTask.GetFailureMessage();
      });
    });
  }
}

TEST_F(OptimizationTest, MarkTasksGivesEqualScoresEqualStarsAndOneLessForEachWorseScore) {
  TLayoutFixture lFixture(Input("rectangles"));
  TOptimization lOptimization(lFixture.Module());
  lOptimization.ConfigureInput(false, 0);
  TTryConfig lTry("a");
  TJob* lJob = lOptimization.GetJobs().CreateJob(lTry);
  std::vector<std::int64_t> lSheets{100, 100, 100};
  TKvPieceConfigList lFormats;
  lFormats.Add(1, 6);
  lFormats.Add(2, 2);
  // Pieces per task: 4, 4, 2, 1 and 1 of the 1000 x 500 pieces on one sheet.
  const std::int32_t lCounts[] = {4, 4, 2, 1, 1};
  std::vector<TTask*> lTasks;
  for (const std::int32_t lCount : lCounts) {
    TUsedSheets lList;
    TUsedSheetBuilder lBuilder = lFixture.Add(lList, 100);
    for (std::int32_t i = 0; i < lCount; ++i) lBuilder.Piece(1, (i % 2) * 1000_mm, (i / 2) * 500_mm);
    lTasks.push_back(lJob->RegisterTask(
        std::make_unique<TTask>(0, lJob, &lTry, lList, &lSheets, &lFormats, nullptr, nullptr, true), true));
  }
  lOptimization.MarkTasks();
  EXPECT_EQ(lTasks[0]->GetStars(), 3);
  EXPECT_EQ(lTasks[1]->GetStars(), 3);
  EXPECT_EQ(lTasks[2]->GetStars(), 2);
  EXPECT_EQ(lTasks[3]->GetStars(), 1);
  EXPECT_EQ(lTasks[4]->GetStars(), 1);
  // The last task with 3 stars of the last job is the one selected.
  ASSERT_TRUE(lOptimization.SelectBestTask());
  EXPECT_EQ(lOptimization.GetJobs().GetActiveTask(), lTasks[1]);
}

TEST_F(OptimizationTest, SelectedPiecesTakePartAloneWithTheStockOfTheirMaterial) {
  TLayoutFixture lFixture(Input("rectangles"));
  TOptimization lOptimization(lFixture.Module());
  lOptimization.ConfigureInput({lFixture.Piece(2), nullptr}, 5, true, usAll);
  EXPECT_TRUE(lOptimization.IsPieceUsed(lFixture.Piece(2)));
  EXPECT_FALSE(lOptimization.IsPieceUsed(lFixture.Piece(1)));
  EXPECT_TRUE(lOptimization.IsSheetUsed(lFixture.Sheet(100)));
  EXPECT_EQ(lOptimization.GetUsePieces(), upSelectedPieces);
  EXPECT_EQ(lOptimization.GetMaxResultsPerMaterial(), 5);
  TKvPieceConfigList lFormats;
  lOptimization.CreateStartFormats(lFormats);
  ASSERT_EQ(lFormats.Count(), 1);
  EXPECT_EQ(lFormats[0].Id, 2);
  EXPECT_EQ(lFormats[0].Count, 2);
  // No piece: nothing takes part, not even the stock.
  lOptimization.ConfigureInput(std::vector<std::shared_ptr<IFormat>>{}, 0, false, usAll);
  EXPECT_FALSE(lOptimization.IsSheetUsed(lFixture.Sheet(100)));
}

// Every stock item a run takes carries a piece: the run's list names an item at most as often as there are pieces
// to place (6 + 2 here), however large its quantity, and the item keeps its quantity.
TEST_F(OptimizationTest, TheStartListNamesAStockItemNoMoreOftenThanThereArePiecesToPlace) {
  struct TCase {
    std::int32_t Quantity;
    bool MoreThanAvailable;
    std::int64_t Listed;
  };
  const TCase lCases[] = {{1'000'000, false, 8},
                          {std::numeric_limits<std::int32_t>::max(), false, 8},
                          {8, false, 8},
                          {5, false, 5},
                          // 2 more for the pieces' area and 1 for the waste: 7 + 3, of which 8 are listed.
                          {7, true, 8},
                          {2, true, 5}};
  const std::string lPieces = R"([{"id": 1, "materialId": 10, "length": 1000, "width": 500, "quantity": 6},
                                  {"id": 2, "materialId": 10, "length": 500, "width": 500, "quantity": 2}])";
  for (const TCase& c : lCases) {
    TLayoutFixture lFixture(KvBoardInput::BoardInputFor(
        "rectangles", 0,
        fmt::format(R"([{{"id": 100, "materialId": 10, "length": 2000, "width": 1000, "quantity": {}}},
                        {{"id": 101, "materialId": 10, "length": 2000, "width": 1000, "quantity": 3}}])",
                    c.Quantity),
        lPieces));
    TOptimization lOptimization(lFixture.Module());
    lOptimization.ConfigureInput(c.MoreThanAvailable, 0);
    const std::vector<std::int64_t> lSheets = lOptimization.CreateStartSheets();
    EXPECT_EQ(std::count(lSheets.begin(), lSheets.end(), 100), c.Listed) << c.Quantity;
    EXPECT_EQ(std::count(lSheets.begin(), lSheets.end(), 101), c.MoreThanAvailable ? 6 : 3) << c.Quantity;
    EXPECT_EQ(lFixture.Sheet(100)->GetQuantity(), c.Quantity);
    // Only the pieces that take part count.
    lOptimization.ConfigureInput({lFixture.Piece(2)}, 0, false, usAll);
    const std::vector<std::int64_t> lSelected = lOptimization.CreateStartSheets();
    EXPECT_EQ(std::count(lSelected.begin(), lSelected.end(), 100), std::min<std::int64_t>(c.Quantity, 2));
    EXPECT_EQ(std::count(lSelected.begin(), lSelected.end(), 101), 2);
  }
}

}  // namespace
