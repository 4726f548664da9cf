// A task driven to its end as the optimisation drives it (Start, then Update and CheckLimits every few
// milliseconds): with a scripted algorithm for the bookkeeping of sheets, pieces, identical copies, limits and the
// thread budget, and with "rectangles" for real layouts under the layout checker.
#include "Driver/uTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Base/uKvThreadBudget.h"
#include "Driver/uDmCommonBase.h"
#include "Driver/uDmNxCommon.h"
#include "Driver/uJob.h"
#include "Driver/uKvTaskWorkerPool.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Lists/uISheets.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uLayoutChecker.h"
#include "Layout/uUsedFormats.h"
#include "Layout/uUsedSheets.h"
#include "Settings/uKvGlobalConfig.h"
#include "support/KvBoardInput.h"
#include "support/KvConfigTestSupport.h"
#include "support/LayoutFixture.h"
#include "support/ManualClock.h"

namespace {

constexpr const char* cScripted = "task-test-scripted";

// How the scripted algorithm behaves in its next runs.
struct TScript {
  std::atomic<std::uint64_t> theCombinations{3};
  // Keep running after the layout is published until cancelled (at most thirty seconds).
  std::atomic<bool> theHoldUntilCancelled{false};
  // Publish a layout without pieces.
  std::atomic<bool> thePublishEmpty{false};
  std::atomic<std::int32_t> theRuns{0};
  // Ignore Cancel: keep running after the layout is published until released (at most thirty seconds).
  std::atomic<bool> theIgnoreCancel{false};
  std::atomic<bool> theReleased{false};
  // Publish only once released (at most thirty seconds); cancelled before that, finish without a layout.
  std::atomic<bool> theHoldBeforePublish{false};
  // What the last run was configured with: the dynamic method switch and whether the fast method was asked for.
  std::atomic<double> theDynMethodSwitch{0};
  std::atomic<bool> theFastMethod{false};
};
TScript& Script() {
  static TScript lScript;
  return lScript;
}

// Places the pieces it is handed in rows from the sheet's corner, as many as fit, in the order given.
class TScriptedAlgorithm : public TKvAlgorithm {
 public:
  explicit TScriptedAlgorithm(TKvWorkerThread* aThread) : TKvAlgorithm(aThread) {}

  void Configure(const std::shared_ptr<ISheet>& aSheet, const TTryConfig& aTryConfig, const TKvAlgorithmPieces& aPieces,
                 std::int32_t) override {
    Script().theDynMethodSwitch = aTryConfig.theDynMethodSwitchOn ? aTryConfig.theDynMethodSwitch : 0.0;
    Script().theFastMethod = aTryConfig.theOptimizationLevels.Contains(olOnlyFastMethod);
    theSheet = aSheet;
    thePieces.clear();
    for (std::int32_t i = 0; i < aPieces.GetCount(); ++i) thePieces.push_back(aPieces[i]->GetFormat());
  }
  void Run() override {
    ++Script().theRuns;
    theCancelled = false;
    const auto lPublishBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Script().theHoldBeforePublish && !Script().theReleased && !theCancelled &&
           std::chrono::steady_clock::now() < lPublishBy)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // An algorithm that ignores the cancel ignores one that comes before its layout too.
    if (theCancelled && !Script().theIgnoreCancel) {
      DoFinished();
      return;
    }
    TUsedSheet& lUsed = GetUsedSheet();
    lUsed.Clear();
    lUsed.SetSheet(theSheet);
    if (!Script().thePublishEmpty) {
      std::int32_t lX = 0, lY = 0, lRow = 0;
      for (const std::shared_ptr<IFormat>& lF : thePieces) {
        const std::int32_t lL = lF->GetTotalLength(), lW = lF->GetTotalWidth();
        if (lX + lL > static_cast<std::int32_t>(theSheet->GetLength())) {
          lX = 0;
          lY += lRow;
          lRow = 0;
        }
        if (lY + lW > static_cast<std::int32_t>(theSheet->GetWidth())) break;
        lUsed.GetUsedFormats().Add(lF, lX, lY, 0, false);
        lX += lL;
        lRow = std::max(lRow, lW);
      }
    }
    AddCombinations(Script().theCombinations);
    DoFoundBetter();
    const auto lUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Script().theHoldUntilCancelled && !theCancelled && std::chrono::steady_clock::now() < lUntil)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto lReleaseBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Script().theIgnoreCancel && !Script().theReleased && std::chrono::steady_clock::now() < lReleaseBy)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    DoFinished();
  }
  void Cancel() override { theCancelled = true; }
  void CalculateCuts(TUsedSheet&, TCuts&, TCutDirection) override {}

 private:
  std::shared_ptr<ISheet> theSheet;
  std::vector<std::shared_ptr<IFormat>> thePieces;
  std::atomic<bool> theCancelled{false};
};

// One 2D material on a device, sheets 100 (aSheetLength x 1000 mm) and pieces 1 (aPieceLength x 1000 mm).
std::string Input(const std::string& aAlgorithm, std::int32_t aSheetLength, std::int32_t aSheetQuantity,
                  std::int32_t aPieceLength, std::int32_t aPieceQuantity) {
  return KvBoardInput::BoardInputFor(
      aAlgorithm, 0,
      fmt::format(R"([{{"id": 100, "materialId": 10, "length": {}, "width": 1000, "quantity": {}}}])", aSheetLength,
                  aSheetQuantity),
      fmt::format(R"([{{"id": 1, "materialId": 10, "length": {}, "width": 1000, "quantity": {}}}])", aPieceLength,
                  aPieceQuantity));
}

// What the optimisation hands the task: no results limit, the common piece sizes, no time limit unless a test sets
// one (its end on the timers' clock).
class TTestOptimization : public IKvTaskOptimization {
 public:
  std::int32_t GetMaxResultsPerMaterial() const override { return INT32_MAX; }
  double GetRemainingTimeS() const override {
    return theLimitEnd.IsEmpty() ? IKvTaskOptimization::GetRemainingTimeS()
                                 : -static_cast<double>(theLimitEnd.GetDiffFromNowS());
  }
  // The run's limit ends aSeconds from now.
  void SetLimitIn(double aSeconds) {
    theLimitEnd.Update();
    theLimitEnd.AddSeconds(aSeconds);
  }
  THighResTimer theLimitEnd;
  void CalcPieceSizes(const std::shared_ptr<IFormats>& aFormats, const TKvPieceConfigList& aFreeFormats,
                      TKvPieceSizesPerMaterial& aSizes) const override {
    CalcFreePieceSizes(aFormats, aFreeFormats, aSizes);
  }
};

// The optimisation's side of a task run: Update and CheckLimits every two milliseconds until aDone holds (or ten
// seconds have passed).
bool DriveUntil(TTask& aTask, const std::function<bool()>& aDone) {
  const auto lUntil = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!aDone() && std::chrono::steady_clock::now() < lUntil) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    aTask.Update();
    aTask.CheckLimits();
  }
  return aDone();
}

// Start, then driven until the task is finished.
bool DriveTask(TTask& aTask) {
  aTask.Start();
  return DriveUntil(aTask, [&] { return aTask.GetState() == tsFinished; });
}

std::int32_t PlacedPieces(const TUsedSheets& aList) {
  std::int32_t lCount = 0;
  for (std::int32_t i = 0; i < aList.Count(); ++i)
    lCount += aList.GetItem(i)->GetQuantity() * aList.GetItem(i)->GetUsedFormats().Count();
  return lCount;
}

class TaskTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!TdmCommonBase::IsAlgorithmRegistered(cScripted))
      TdmCommonBase::RegisterAlgorithm(cScripted, TdmCommonBase::AlgorithmClass<TScriptedAlgorithm>());
  }
  void SetUp() override {
    TKvThreadBudget::InitializeBudget(0);
    Script().theCombinations = 3;
    Script().theHoldUntilCancelled = false;
    Script().thePublishEmpty = false;
    Script().theRuns = 0;
    Script().theIgnoreCancel = false;
    Script().theReleased = false;
    Script().theHoldBeforePublish = false;
    theOptimization.theLimitEnd.SetValue(0);
    theTry.theSheetOrder = soFromLarge;
    theTry.theOptimizationLevels.Exclude(olGrouping);
  }
  void TearDown() override { thePool.FinalizeWorkerManager(); }

  // A task over every stock item (one start entry per unit of quantity) and every piece of the fixture.
  std::unique_ptr<TTask> MakeTask(const TLayoutFixture& aFixture) {
    std::vector<std::int64_t> lSheets;
    const std::shared_ptr<ISheets>& lRepo = aFixture.Module().Sheets();
    for (std::int32_t i = 0; i < lRepo->GetCount(); ++i)
      for (std::int32_t q = 0; q < lRepo->GetItems(i)->GetQuantity(); ++q)
        lSheets.push_back(lRepo->GetItems(i)->GetId());
    TKvPieceConfigList lFormats;
    const std::shared_ptr<IFormats>& lPieces = aFixture.Module().Formats();
    for (std::int32_t i = 0; i < lPieces->GetCount(); ++i)
      lFormats.Add(lPieces->GetItems(i)->GetId(), static_cast<std::int32_t>(lPieces->GetItems(i)->GetQuantity()));
    auto lTask = std::make_unique<TTask>(0, nullptr, &theTry, &lSheets, &lFormats, nullptr, nullptr);
    lTask->SetSheets(lRepo);
    lTask->SetFormats(lPieces);
    lTask->SetOptimization(&theOptimization);
    lTask->SetWorkerPool(&thePool);
    lTask->SetNumber(1);
    return lTask;
  }

  TTryConfig theTry{"task-test"};
  TTestOptimization theOptimization;
  TKvTaskWorkerPool thePool;
};

TEST_F(TaskTest, ThreadTaskOverThreeSheetsPlacesEveryPieceAndGivesItsBudgetSlotBack) {
  // Sheets of 2000 mm hold four pieces of 500 mm: ten pieces need all three sheets.
  TLayoutFixture lFixture(Input(cScripted, 2000, 3, 500, 10));
  std::unique_ptr<TTask> lTask = MakeTask(lFixture);
  std::vector<TTaskState> lStates;
  std::int32_t lFinishes = 0;
  lTask->OnStateChange().Add(this, [&](TTask*, TTaskState aNew, TTaskState) { lStates.push_back(aNew); });
  lTask->OnFinish().Add(this, [&](TTask*, TTaskState) { ++lFinishes; });

  ASSERT_TRUE(DriveTask(*lTask));
  EXPECT_FALSE(lTask->GetFailed()) << lTask->GetFailureMessage();
  EXPECT_EQ(PlacedPieces(lTask->GetUsedSheets()), 10);
  EXPECT_EQ(lTask->GetFreeFormats().TotalCount(), 0);
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
  EXPECT_FALSE(lTask->GetThreadBudgetSlotHeld());
  EXPECT_EQ(thePool.BusyCount(), 0);
  EXPECT_EQ(lFinishes, 1);
  EXPECT_EQ(lStates, (std::vector<TTaskState>{tsWorking, tsFinished}));
  EXPECT_FLOAT_EQ(lTask->GetProgress(), 100.0f);
  // The recorded times are dates (days since 1899), the end not before the start.
  EXPECT_GT(lTask->GetStartTime(), 45000.0);
  EXPECT_GE(lTask->GetEndTime(), lTask->GetStartTime());
  EXPECT_LT(lTask->GetEndTime() - lTask->GetStartTime(), 1.0);
}

TEST_F(TaskTest, ThreadTheJobListStartsNoMoreTasksThanItsThreadCanServe) {
  // Four waiting tasks of one job, with slots for all of them, and held runs. The job list's clock stands still, so
  // the gauge keeps what it was taught: a task taking 0.4 of the thread leaves room for two of them (nine tenths of
  // the thread); tasks that took none of it, for all four; before anything was measured, one runs.
  if (TKvThreadBudget::GetBudget() < 4) GTEST_SKIP() << "four thread-budget slots are needed";
  TLayoutFixture lFixture(Input(cScripted, 2000, 3, 500, 10));
  std::unique_ptr<TTask> lTemplate = MakeTask(lFixture);
  Script().theHoldUntilCancelled = true;
  theTry.theSheetOrder = soRandom;
  theTry.theRandomTries = 4;
  const struct {
    const char* theName;
    double theShare;  // below 0: nothing taught
    std::int32_t theStarted;
  } lCases[] = {{"unmeasured", -1, 1}, {"a share of 0.4", 0.4, 2}, {"no service", 0.0, 4}};
  for (const auto& lCase : lCases) {
    TJobs lJobs;
    const double lNow = 100.0;
    lJobs.SetClock([lNow] { return lNow; });
    if (lCase.theShare >= 0) {
      // One task running for a second (a window and more), in service for the share of it.
      lJobs.GetSerialLoad().Observe(lNow - 1.0, 1);
      lJobs.GetSerialLoad().AddService(lNow - 1.0, lNow - 1.0 + lCase.theShare);
      lJobs.GetSerialLoad().Observe(lNow, 1);
    }
    TJob* lJob = lJobs.CreateJob(theTry);
    lJob->SetRepositories(lFixture.Module().Sheets(), lFixture.Module().Formats());
    lJob->SetStartLists(lTemplate->GetStartSheets(), lTemplate->GetStartFormats());
    lJob->SetTaskOptimization(&theOptimization);
    lJob->SetWorkerPool(&thePool);
    lJob->Start();
    EXPECT_EQ(lJob->TaskCount(), 4) << lCase.theName;
    EXPECT_EQ(lJobs.WorkingTaskCount(), lCase.theStarted) << lCase.theName;
    EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), lCase.theStarted) << lCase.theName;
    lJob->Stop();
    const auto lUntil = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lJob->NeedsUpdate() && std::chrono::steady_clock::now() < lUntil) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      lJobs.Update();
    }
    EXPECT_FALSE(lJob->NeedsUpdate()) << lCase.theName;
    EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0) << lCase.theName;
  }
}

TEST_F(TaskTest, ThreadEqualSheetIsCopiedInsteadOfRunAgain) {
  // Eight pieces, four to a sheet, on a stock item of quantity 3: one layout of quantity 2 from one worker run.
  TLayoutFixture lFixture(Input(cScripted, 2000, 3, 500, 8));
  std::unique_ptr<TTask> lTask = MakeTask(lFixture);
  ASSERT_TRUE(DriveTask(*lTask));
  EXPECT_FALSE(lTask->GetFailed()) << lTask->GetFailureMessage();
  ASSERT_EQ(lTask->GetUsedSheets().Count(), 1);
  EXPECT_EQ(lTask->GetUsedSheets().GetItem(0)->GetQuantity(), 2);
  EXPECT_EQ(lTask->GetUsedSheets().GetItem(0)->GetUsedFormats().Count(), 4);
  EXPECT_EQ(lTask->GetWorkerRunCount(), 1);
  EXPECT_EQ(Script().theRuns, 1);
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
}

TEST_F(TaskTest, ThreadCombinationLimitStopsTheTaskWithWhatItHas) {
  TLayoutFixture lFixture(Input(cScripted, 2000, 3, 500, 10));
  theTry.theMaxTaskCombsOn = true;
  theTry.theMaxTaskCombs = 1;
  Script().theHoldUntilCancelled = true;
  std::unique_ptr<TTask> lTask = MakeTask(lFixture);
  ASSERT_TRUE(DriveTask(*lTask));
  EXPECT_TRUE(lTask->GetTaskLimitReached());
  EXPECT_FALSE(lTask->GetFailed()) << lTask->GetFailureMessage();
  EXPECT_EQ(Script().theRuns, 1);
  EXPECT_EQ(PlacedPieces(lTask->GetUsedSheets()), 4);
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
}

TEST_F(TaskTest, ThreadSwitchedOffOrZeroLimitNeverStopsTheTask) {
  for (const auto& [lOn, lCombs] : {std::pair{false, std::int64_t{1}}, std::pair{true, std::int64_t{0}}}) {
    SCOPED_TRACE(fmt::format("on {}, limit {}", lOn, lCombs));
    TLayoutFixture lFixture(Input(cScripted, 2000, 3, 500, 10));
    theTry.theMaxTaskCombsOn = lOn;
    theTry.theMaxTaskCombs = lCombs;
    std::unique_ptr<TTask> lTask = MakeTask(lFixture);
    ASSERT_TRUE(DriveTask(*lTask));
    EXPECT_FALSE(lTask->GetTaskLimitReached());
    EXPECT_EQ(PlacedPieces(lTask->GetUsedSheets()), 10);
  }
}

// The worker drops an empty publication with a warning; the run succeeds without a layout and the task goes on.
TEST_F(TaskTest, ThreadEmptyPublishedLayoutIsDiscardedNotAFailure) {
  TLayoutFixture lFixture(Input(cScripted, 2000, 2, 500, 4));
  Script().thePublishEmpty = true;
  std::unique_ptr<TTask> lTask = MakeTask(lFixture);
  ASSERT_TRUE(DriveTask(*lTask));
  EXPECT_FALSE(lTask->GetFailed()) << lTask->GetFailureMessage();
  EXPECT_EQ(lTask->GetUsedSheets().Count(), 0);
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
}

// An algorithm that cannot be created fails in the worker's preparation: the task ends failed with that message,
// gives its worker and budget slot back, and never waits for a run that was not started.
TEST_F(TaskTest, ThreadAnAlgorithmThatCannotBeCreatedFailsTheTaskInsteadOfHangingIt) {
  TLayoutFixture lFixture(Input("no-such-algorithm", 2000, 2, 500, 4));
  std::unique_ptr<TTask> lTask = MakeTask(lFixture);
  ASSERT_TRUE(DriveTask(*lTask));
  EXPECT_TRUE(lTask->GetFailed());
  EXPECT_NE(lTask->GetFailureMessage().find("Unknown algorithm type!"), std::string::npos)
      << lTask->GetFailureMessage();
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
}

TEST_F(TaskTest, StartWithoutBudgetSlotRaisesAndLeavesTheTaskWaiting) {
  TLayoutFixture lFixture(Input(cScripted, 2000, 1, 500, 2));
  std::unique_ptr<TTask> lTask = MakeTask(lFixture);
  const std::int32_t lGranted = TKvThreadBudget::AcquireThreadBudgetWorkers(TKvThreadBudget::GetBudget());
  try {
    lTask->Start();
    ADD_FAILURE() << "Start did not raise";
  } catch (const Exception& lE) {
    EXPECT_EQ(lE.Message(), "No optimizer thread-budget slot is available");
  }
  TKvThreadBudget::ReleaseThreadBudgetWorkers(lGranted);
  EXPECT_EQ(lTask->GetState(), tsWaiting);
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
}

TEST_F(TaskTest, ThreadTaskTimeLimitFallsDueAtTheFirstCheckASecondAfterTheStart) {
  // A held run and a one-second task limit, on the timers' clock (not the wall clock): the task runs on at
  // 0.999 s and stops with what it has at 1 s.
  TManualClock lClock;
  TLayoutFixture lFixture(Input(cScripted, 2000, 3, 500, 10));
  theTry.theMaxTaskTimeOn = true;
  theTry.theMaxTaskTimeS = 1;
  Script().theHoldUntilCancelled = true;
  std::unique_ptr<TTask> lTask = MakeTask(lFixture);
  lTask->Start();
  ASSERT_TRUE(DriveUntil(*lTask, [] { return Script().theRuns == 1; }));
  lClock.AdvanceS(0.999);
  lTask->Update();
  lTask->CheckLimits();
  EXPECT_FALSE(lTask->GetTaskLimitReached());
  EXPECT_EQ(lTask->GetState(), tsWorking);
  lClock.AdvanceS(0.001);
  ASSERT_TRUE(DriveUntil(*lTask, [&] { return lTask->GetState() == tsFinished; }));
  EXPECT_TRUE(lTask->GetTaskLimitReached());
  EXPECT_FALSE(lTask->GetFailed()) << lTask->GetFailureMessage();
  EXPECT_EQ(Script().theRuns, 1);
  EXPECT_EQ(PlacedPieces(lTask->GetUsedSheets()), 4);
}

TEST_F(TaskTest, ThreadSheetTimeLimitEndsEachSheetAttemptAndTheTaskGoesOn) {
  // Held runs and a one-second limit per sheet: each second on the timers' clock ends the attempt on one sheet with
  // its published layout, and the next sheet is tried, until every piece has a place (the first layout also
  // serves the second sheet, so two runs place the ten pieces).
  TManualClock lClock;
  TLayoutFixture lFixture(Input(cScripted, 2000, 3, 500, 10));
  theTry.theMaxSheetTimeOn = true;
  theTry.theMaxSheetTimeS = 1;
  Script().theHoldUntilCancelled = true;
  std::unique_ptr<TTask> lTask = MakeTask(lFixture);
  lTask->Start();
  for (std::int32_t lRun = 1; lRun <= 2; ++lRun) {
    SCOPED_TRACE(fmt::format("run {}", lRun));
    ASSERT_TRUE(DriveUntil(*lTask, [&] { return Script().theRuns == lRun; }));
    lClock.AdvanceS(0.999);
    lTask->Update();
    lTask->CheckLimits();
    EXPECT_EQ(Script().theRuns, lRun) << "the attempt ended before its limit";
    lClock.AdvanceS(0.001);
  }
  ASSERT_TRUE(DriveUntil(*lTask, [&] { return lTask->GetState() == tsFinished; }));
  EXPECT_EQ(Script().theRuns, 2);
  EXPECT_FALSE(lTask->GetTaskLimitReached());
  EXPECT_FALSE(lTask->GetFailed()) << lTask->GetFailureMessage();
  EXPECT_EQ(PlacedPieces(lTask->GetUsedSheets()), 10);
}

TEST_F(TaskTest, ThreadRunTimeLimitGivesEachSheetItsShareAndThePlanComesOutWhole) {
  // Held runs that never end by themselves, and a run that ends 10 s after the start: 9 s before the reserve of a
  // tenth. Ten pieces of 500 x 1000 on sheets of 2000 x 1000 (2.5 sheets of area, 3.125 at 0.8 of a sheet) give the
  // first sheet 9 / 3.125 = 2.88 s. The second sheet is its identical copy; the third, started when the first
  // attempt ended at 2.89 s, holds the last two pieces and takes all that is left before the reserve: 6.11 s.
  TManualClock lClock;
  TLayoutFixture lFixture(Input(cScripted, 2000, 3, 500, 10));
  theTry.theDynMethodSwitchOn = true;
  theTry.theDynMethodSwitch = 1.5;
  Script().theHoldUntilCancelled = true;
  theOptimization.SetLimitIn(10);
  std::unique_ptr<TTask> lTask = MakeTask(lFixture);
  lTask->Start();
  EXPECT_NEAR(lTask->GetRemainingTimeS(), 10, 1e-6);
  struct TSheetShare {
    std::int32_t theRun;
    double theWindowS;
    double theSwitchS;
  };
  for (const TSheetShare& lShare : {TSheetShare{1, 2.88, 0.96}, TSheetShare{2, 6.11, 1.5}}) {
    const std::int32_t lRun = lShare.theRun;
    SCOPED_TRACE(fmt::format("run {}", lRun));
    ASSERT_TRUE(DriveUntil(*lTask, [&] { return Script().theRuns == lRun; }));
    EXPECT_NEAR(lTask->GetSheetBudget().WindowS, lShare.theWindowS, 1e-6);
    EXPECT_NEAR(Script().theDynMethodSwitch, lShare.theSwitchS, 1e-6) << "the switch within a third of the window";
    EXPECT_FALSE(Script().theFastMethod);
    lClock.AdvanceS(lShare.theWindowS - 0.01);
    for (std::int32_t i = 0; i < 3; ++i) {
      lTask->Update();
      lTask->CheckLimits();
    }
    EXPECT_EQ(Script().theRuns, lRun) << "the attempt ended before its window";
    lClock.AdvanceS(0.02);
  }
  ASSERT_TRUE(DriveUntil(*lTask, [&] { return lTask->GetState() == tsFinished; }));
  EXPECT_EQ(Script().theRuns, 2);
  EXPECT_FALSE(lTask->GetFailed()) << lTask->GetFailureMessage();
  EXPECT_EQ(PlacedPieces(lTask->GetUsedSheets()), 10);
}

TEST_F(TaskTest, ThreadShortTimeLimitStartsTheFastMethodAndEndsAnAttemptOnlyWithALayout) {
  // A run that ends in 1 s: the first sheet's 0.288 s is under a tenth of the 3 s switch, so the attempt starts
  // in the fast method with the switch at 0.096 s. Its run publishes only when released; until then the window
  // that has passed does not end it (an attempt ended without a layout would lose its stock).
  TManualClock lClock;
  TLayoutFixture lFixture(Input(cScripted, 2000, 3, 500, 10));
  theTry.theDynMethodSwitchOn = true;
  theTry.theDynMethodSwitch = 3;
  Script().theHoldUntilCancelled = true;
  Script().theHoldBeforePublish = true;
  theOptimization.SetLimitIn(1);
  std::unique_ptr<TTask> lTask = MakeTask(lFixture);
  lTask->Start();
  ASSERT_TRUE(DriveUntil(*lTask, [] { return Script().theRuns == 1; }));
  EXPECT_NEAR(lTask->GetSheetBudget().WindowS, 0.288, 1e-6);
  EXPECT_NEAR(Script().theDynMethodSwitch, 0.096, 1e-6);
  EXPECT_TRUE(Script().theFastMethod);
  lClock.AdvanceS(0.5);
  for (std::int32_t i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    lTask->Update();
    lTask->CheckLimits();
  }
  EXPECT_EQ(lTask->GetUsedSheets().Count(), 0);
  Script().theReleased = true;
  ASSERT_TRUE(DriveUntil(*lTask, [&] { return Script().theRuns == 2; }));
  EXPECT_EQ(lTask->GetUsedSheets().GetItem(0)->GetUsedFormats().Count(), 4) << "the first layout was kept";
  // The last two pieces take what is left before the reserve: 1 - 0.5 - 0.1 s.
  EXPECT_NEAR(lTask->GetSheetBudget().WindowS, 0.4, 1e-6);
  lClock.AdvanceS(0.41);
  ASSERT_TRUE(DriveUntil(*lTask, [&] { return lTask->GetState() == tsFinished; }));
  EXPECT_FALSE(lTask->GetFailed()) << lTask->GetFailureMessage();
  EXPECT_EQ(PlacedPieces(lTask->GetUsedSheets()), 10);
}

TEST_F(TaskTest, ThreadEarliestTimeLimitHoldsTheTaskAndWithoutOneNoAttemptHasAWindow) {
  // The task's own limit of 4 s comes before the run's 6 s; without either there is no window.
  TManualClock lClock;
  TLayoutFixture lFixture(Input(cScripted, 2000, 3, 500, 10));
  std::unique_ptr<TTask> lFree = MakeTask(lFixture);
  ASSERT_TRUE(DriveTask(*lFree));
  EXPECT_EQ(lFree->GetRemainingTimeS(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(lFree->GetSheetBudget().WindowS, 0);

  theTry.theMaxTaskTimeOn = true;
  theTry.theMaxTaskTimeS = 4;
  theOptimization.SetLimitIn(6);
  std::unique_ptr<TTask> lHeld = MakeTask(lFixture);
  lHeld->Start();
  lClock.AdvanceS(1);
  EXPECT_NEAR(lHeld->GetRemainingTimeS(), 3, 1e-6);
  ASSERT_TRUE(DriveUntil(*lHeld, [&] { return lHeld->GetState() == tsFinished; }));
  EXPECT_EQ(PlacedPieces(lHeld->GetUsedSheets()), 10);
}

TEST_F(TaskTest, AssignRefusesATaskWithLiveWork) {
  TLayoutFixture lFixture(Input(cScripted, 2000, 1, 500, 2));
  std::unique_ptr<TTask> lTask = MakeTask(lFixture);
  std::unique_ptr<TTask> lOther = MakeTask(lFixture);
  lTask->SetIndex(0);
  try {
    lTask->Assign(*lOther);
    ADD_FAILURE() << "Assign did not raise";
  } catch (const Exception& lE) {
    EXPECT_EQ(lE.Message(), "Cannot assign a task while it owns live controller work");
  }
}

TEST_F(TaskTest, ThreadRectanglesTaskGivesLayoutsThatPassTheChecker) {
  if (!TdmCommonBase::IsAlgorithmRegistered("rectangles")) GTEST_SKIP() << "rectangles is not registered";
  for (const auto& [lPieces, lSheets] : {std::pair{10, 3}, std::pair{8, 3}}) {
    SCOPED_TRACE(fmt::format("{} pieces on {} sheets", lPieces, lSheets));
    TLayoutFixture lFixture(Input("rectangles", 2000, lSheets, 500, lPieces));
    std::unique_ptr<TTask> lTask = MakeTask(lFixture);
    ASSERT_TRUE(DriveTask(*lTask));
    EXPECT_FALSE(lTask->GetFailed()) << lTask->GetFailureMessage();
    EXPECT_EQ(PlacedPieces(lTask->GetUsedSheets()), lPieces);
    EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
    TLayoutChecker lChecker(lFixture.Module());
    const std::vector<TLayoutFault> lFaults = lChecker.Check(lTask->GetUsedSheets());
    EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults);
    if (lPieces == 8) {
      ASSERT_EQ(lTask->GetUsedSheets().Count(), 1);
      EXPECT_EQ(lTask->GetUsedSheets().GetItem(0)->GetQuantity(), 2);
      EXPECT_EQ(lTask->GetWorkerRunCount(), 1);
    }
  }
}

TEST_F(TaskTest, ThreadRectanglesTaskStopsAtItsCombinationLimit) {
  if (!TdmCommonBase::IsAlgorithmRegistered("rectangles")) GTEST_SKIP() << "rectangles is not registered";
  TLayoutFixture lFixture(Input("rectangles", 2000, 3, 500, 10));
  theTry.theMaxTaskCombsOn = true;
  theTry.theMaxTaskCombs = 1;
  std::unique_ptr<TTask> lTask = MakeTask(lFixture);
  ASSERT_TRUE(DriveTask(*lTask));
  EXPECT_TRUE(lTask->GetTaskLimitReached());
  EXPECT_FALSE(lTask->GetFailed()) << lTask->GetFailureMessage();
  EXPECT_LT(PlacedPieces(lTask->GetUsedSheets()), 10);
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
  TLayoutChecker lChecker(lFixture.Module());
  const std::vector<TLayoutFault> lFaults = lChecker.Check(lTask->GetUsedSheets());
  EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults);
}

using KvConfigTest::TInstalledConfig;

TEST_F(TaskTest, ThreadShutdownDoesNotHangOnAnAlgorithmThatIgnoresCancel) {
  TInstalledConfig lConfig;
  lConfig.GetInternals()->WorkerShutdownTimeout = 0.2;
  TLayoutFixture lFixture(Input(cScripted, 2000, 3, 500, 10));
  Script().theIgnoreCancel = true;
  std::unique_ptr<TTask> lTask = MakeTask(lFixture);
  lTask->Start();
  const auto lUntil = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Script().theRuns == 0 && std::chrono::steady_clock::now() < lUntil)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(Script().theRuns, 1);
  // Stop cancels the worker, which does not stop; destroying the task must not wait for it beyond the time-out.
  lTask->Stop();
  const auto lStart = std::chrono::steady_clock::now();
  lTask.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - lStart, std::chrono::seconds(5));
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
  // The worker is left busy in its pool, whose shutdown takes it back once the algorithm has ended.
  EXPECT_EQ(thePool.BusyCount(), 1);
  EXPECT_EQ(thePool.IdleCount(), 0);
  Script().theReleased = true;
  thePool.FinalizeWorkerManager(std::chrono::seconds(10));
  EXPECT_EQ(thePool.BusyCount(), 0);
  EXPECT_EQ(thePool.IdleCount(), 0);
}

// Three stock sizes (1000, 1500 and 2000 mm long, 1000 mm wide) and two piece sizes: many orders of the stock
// share their first attempts.
std::string SearchInput() {
  return KvBoardInput::BoardInputFor("task-test-scripted", 0,
                                     R"([{"id": 100, "materialId": 10, "length": 1000, "width": 1000, "quantity": 2},
              {"id": 101, "materialId": 10, "length": 1500, "width": 1000, "quantity": 1},
              {"id": 102, "materialId": 10, "length": 2000, "width": 1000, "quantity": 1}])",
                                     R"([{"id": 1, "materialId": 10, "length": 500, "width": 1000, "quantity": 5},
               {"id": 2, "materialId": 10, "length": 250, "width": 1000, "quantity": 4}])");
}

// Every layout of a result: stock, quantity and placements.
std::string ResultText(const TUsedSheets& aList) {
  std::string lText;
  for (std::int32_t i = 0; i < aList.Count(); ++i) {
    const TUsedSheet* lU = aList.GetItem(i);
    lText += fmt::format("sheet {} x{}:", lU->GetSheet() ? lU->GetSheet()->GetId() : -1, lU->GetQuantity());
    for (std::int32_t j = 0; j < lU->GetUsedFormats().Count(); ++j) {
      const TUsedFormat* lF = lU->GetUsedFormats().GetItem(j);
      lText += fmt::format(" {}@{},{}/{}", lF->theFormat ? lF->theFormat->GetId() : -1, lF->thePosX, lF->thePosY,
                           lF->theRotation);
    }
    lText += "\n";
  }
  return lText;
}

TEST_F(TaskTest, ThreadAttemptCacheAnswersRepeatedAttemptsWithTheLayoutOfAFreshRun) {
  theTry.theSheetOrder = soAllPermutations;
  {
    SCOPED_TRACE("with the depth-first stock search");
    TLayoutFixture lFixture(SearchInput());
    std::unique_ptr<TTask> lTask = MakeTask(lFixture);
    ASSERT_TRUE(DriveTask(*lTask));
    EXPECT_FALSE(lTask->GetFailed()) << lTask->GetFailureMessage();
    EXPECT_GT(lTask->GetAttemptCacheHits(), 0u);
    EXPECT_EQ(lTask->GetAttemptCacheMisses(), static_cast<std::uint64_t>(lTask->GetWorkerRunCount()));
    EXPECT_EQ(PlacedPieces(lTask->GetUsedSheets()), 9) << ResultText(lTask->GetUsedSheets());
    EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
  }
  // Without the depth-first search the cache can be switched off: the search then runs every attempt afresh. It
  // is deterministic, so when every hit gives the layout a fresh run gives, both runs take the same path: equal
  // results, and the runs saved are the hits.
  TInstalledConfig lConfig;
  lConfig.GetInternals()->SheetOrderSearch.EnableStockDfs = false;
  struct TRun {
    std::string theResult;
    std::uint64_t theHits = 0;
    std::int32_t theWorkerRuns = 0;
  };
  const auto lRun = [&](bool aCache) {
    TLayoutFixture lFixture(SearchInput());
    std::unique_ptr<TTask> lTask = MakeTask(lFixture);
    lTask->SetAttemptCacheEnabled(aCache);
    Script().theRuns = 0;
    EXPECT_TRUE(DriveTask(*lTask));
    EXPECT_FALSE(lTask->GetFailed()) << lTask->GetFailureMessage();
    EXPECT_EQ(Script().theRuns, lTask->GetWorkerRunCount());
    return TRun{ResultText(lTask->GetUsedSheets()), lTask->GetAttemptCacheHits(), lTask->GetWorkerRunCount()};
  };
  const TRun lCached = lRun(true);
  const TRun lFresh = lRun(false);
  EXPECT_GT(lCached.theHits, 0u);
  EXPECT_EQ(lFresh.theHits, 0u);
  EXPECT_EQ(lCached.theWorkerRuns + static_cast<std::int32_t>(lCached.theHits), lFresh.theWorkerRuns);
  EXPECT_EQ(lCached.theResult, lFresh.theResult);
  EXPECT_FALSE(lCached.theResult.empty());
}

TEST_F(TaskTest, ThreadRectanglesGroupsManySmallPiecesAndPlacesTheSamePieces) {
  if (!TdmCommonBase::IsAlgorithmRegistered("rectangles")) GTEST_SKIP() << "rectangles is not registered";
  // 100 pieces of 100 x 100 mm on sheets of 2000 x 1000 mm: each below 1 % of the sheet, so grouping is needed.
  const auto lRun = [&](bool aGrouping) {
    SCOPED_TRACE(aGrouping ? "grouping on" : "grouping off");
    if (aGrouping)
      theTry.theOptimizationLevels.Include(olGrouping);
    else
      theTry.theOptimizationLevels.Exclude(olGrouping);
    TLayoutFixture lFixture(KvBoardInput::BoardInputFor(
        "rectangles", 4, R"([{"id": 100, "materialId": 10, "length": 2000, "width": 1000, "quantity": 2}])",
        R"([{"id": 1, "materialId": 10, "length": 100, "width": 100, "quantity": 100}])"));
    std::unique_ptr<TTask> lTask = MakeTask(lFixture);
    EXPECT_TRUE(DriveTask(*lTask));
    EXPECT_FALSE(lTask->GetFailed()) << lTask->GetFailureMessage();
    TLayoutChecker lChecker(lFixture.Module());
    const std::vector<TLayoutFault> lFaults = lChecker.Check(lTask->GetUsedSheets());
    EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults);
    std::map<std::int64_t, std::int32_t> lPlaced;
    for (std::int32_t i = 0; i < lTask->GetUsedSheets().Count(); ++i) {
      const TUsedSheet* lU = lTask->GetUsedSheets().GetItem(i);
      for (std::int32_t j = 0; j < lU->GetUsedFormats().Count(); ++j)
        lPlaced[lU->GetUsedFormats().GetItem(j)->theFormat->GetId()] += lU->GetQuantity();
    }
    return lPlaced;
  };
  const std::map<std::int64_t, std::int32_t> lWith = lRun(true);
  const std::map<std::int64_t, std::int32_t> lWithout = lRun(false);
  EXPECT_EQ(lWith, lWithout);
  EXPECT_EQ(lWith, (std::map<std::int64_t, std::int32_t>{{1, 100}}));
}

TEST_F(TaskTest, SheetListsAreSplitAndSortedThroughTheStock) {
  TLayoutFixture lFixture(SearchInput());
  const std::shared_ptr<ISheets>& lSheets = lFixture.Module().Sheets();
  // Quantities: 100 twice, 101 and 102 once; the extra entries follow the normal ones.
  std::vector<std::int64_t> lNormal, lExtra;
  TTask::SplitSheetList(lSheets, {100, 101, 100, 101, 100, 102, 999}, lNormal, lExtra);
  EXPECT_EQ(lNormal, (std::vector<std::int64_t>{100, 101, 100, 102}));
  EXPECT_EQ(lExtra, (std::vector<std::int64_t>{101, 100}));
  TTryConfig lTry("sorts");
  std::vector<std::int64_t> lList{100, 102, 101, 100};
  TTask::SortSheetsFromLarge(lSheets, lList, lTry);
  EXPECT_EQ(lList, (std::vector<std::int64_t>{102, 101, 100, 100}));
  TTask::SortSheetsFromSmall(lSheets, lList, lTry);
  EXPECT_EQ(lList, (std::vector<std::int64_t>{100, 100, 101, 102}));
  lTry.theSheetOrder = soFromLarge;
  TTask::SortSheets(lSheets, lList, lTry);
  EXPECT_EQ(lList, (std::vector<std::int64_t>{102, 101, 100, 100}));
  TTask::SortSheetsRandom(lSheets, lList, lTry);
  std::sort(lList.begin(), lList.end());
  EXPECT_EQ(lList, (std::vector<std::int64_t>{100, 100, 101, 102}));
}

TEST_F(TaskTest, ThreadFinishedTaskGivesItsFiguresAndKeepsThemWhenDetached) {
  TLayoutFixture lFixture(Input(cScripted, 2000, 3, 500, 10));
  std::unique_ptr<TTask> lTask = MakeTask(lFixture);
  ASSERT_TRUE(DriveTask(*lTask));
  ASSERT_FALSE(lTask->GetFailed()) << lTask->GetFailureMessage();
  // Two-dimensional stock has no lengths; no piece is banded.
  std::int64_t lTotal = -1, lUsed = -1, lWasted = -1, lRecyclable = -1;
  lTask->CalcLengths(lTotal, lUsed, lWasted, lRecyclable);
  EXPECT_EQ(std::vector<std::int64_t>({lTotal, lUsed, lWasted, lRecyclable}), std::vector<std::int64_t>(4, 0));
  std::int32_t lBands = -1;
  double lBandLength = -1;
  lTask->GetBandInfo(nullptr, lBands, lBandLength);
  EXPECT_EQ(lBands, 0);
  const std::string lBefore = ResultText(lTask->GetUsedSheets());
  std::int64_t lFields[4] = {};
  lTask->CalcFields(lFields[0], lFields[1], lFields[2], lFields[3], 1u << mk2D);
  EXPECT_GT(lFields[0], 0);
  lTask->DetachFormatsAndSheets();
  for (std::int32_t i = 0; i < lTask->GetUsedSheets().Count(); ++i) {
    const TUsedSheet* lU = lTask->GetUsedSheets().GetItem(i);
    EXPECT_NE(lU->GetSheet(), lFixture.Module().Sheets()->GetById(lU->GetSheet()->GetId()));
  }
  EXPECT_EQ(ResultText(lTask->GetUsedSheets()), lBefore);
  std::int64_t lDetached[4] = {};
  lTask->CalcFields(lDetached[0], lDetached[1], lDetached[2], lDetached[3], 1u << mk2D);
  EXPECT_EQ(std::vector<std::int64_t>(lDetached, lDetached + 4), std::vector<std::int64_t>(lFields, lFields + 4));
  // Mapping back onto the project's objects.
  std::map<std::int64_t, std::shared_ptr<IFormat>> lFormatMap;
  std::map<std::int64_t, std::shared_ptr<ISheet>> lSheetMap;
  for (std::int32_t i = 0; i < lFixture.Module().Formats()->GetCount(); ++i)
    lFormatMap[lFixture.Module().Formats()->GetItems(i)->GetId()] = lFixture.Module().Formats()->GetItems(i);
  for (std::int32_t i = 0; i < lFixture.Module().Sheets()->GetCount(); ++i)
    lSheetMap[lFixture.Module().Sheets()->GetItems(i)->GetId()] = lFixture.Module().Sheets()->GetItems(i);
  lTask->RemapFormatsAndSheets(lFormatMap, lSheetMap);
  for (std::int32_t i = 0; i < lTask->GetUsedSheets().Count(); ++i) {
    const TUsedSheet* lU = lTask->GetUsedSheets().GetItem(i);
    EXPECT_EQ(lU->GetSheet(), lSheetMap[lU->GetSheet()->GetId()]);
  }
  EXPECT_EQ(ResultText(lTask->GetUsedSheets()), lBefore);
  lTask->ResetCuts();
  for (std::int32_t i = 0; i < lTask->GetUsedSheets().Count(); ++i)
    EXPECT_EQ(lTask->GetUsedSheets().GetItem(i)->GetStoredCutCount(), 0);
}

}  // namespace
