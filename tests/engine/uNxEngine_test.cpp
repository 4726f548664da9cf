// The engine object's job record: the input figures after a load, the outcome and error code of a job by how
// it ended, the record handed to the session statistics once per job; the record ids. A run stopped while it
// prepares: its time as it was, and an output that says every piece is left.
#include "uNxEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <regex>
#include <set>
#include <string>

#include "Algorithms/uKvBuiltinAlgorithms.h"
#include "AnyShapes/uKvAnyShapeAlgorithm.h"
#include "AnyShapes/uKvNestingLibrary.h"
#include "Base/uKvThreadBudget.h"
#include "Driver/uDmNxCommon.h"
#include "Driver/uKvAlgorithm.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Json/uKvJsonCommon.h"
#include "Settings/uTryConfigs.h"
#include "support/KvBoardInput.h"
#include "support/KvConfigTestSupport.h"
#include "support/LayoutFixture.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "uZrExceptions.h"

namespace {

const char* const cInput = R"({
  "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
  "materials": [
    {"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1,
     "standardStockItems": [{"id": 1, "length": 2800, "width": 2070}, {"id": 2, "length": 4100, "width": 2070}]},
    {"id": 11, "title": "Thin board", "kind": "2d", "thickness": 8, "deviceId": 1,
     "standardStockItems": [{"id": 3, "length": 2800, "width": 2070}]}
  ],
  "stock": [
    {"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 2},
    {"id": 101, "materialId": 10, "length": 1200, "width": 800, "quantity": 1}
  ],
  "pieces": [
    {"id": 1, "materialId": 10, "length": 720, "width": 560, "quantity": 6},
    {"id": 2, "materialId": 10, "length": 560, "width": 520, "quantity": 3},
    {"id": 3, "materialId": 11, "length": 400, "width": 300, "quantity": 1}
  ]
})";

class NxEngineTest : public testing::Test {
 protected:
  NxEngineTest() : theFixture("{}") {
    theInputPath = theDir.File("input.json");
    std::ofstream(theInputPath) << cInput;
  }

  TTempDir theDir;
  std::string theInputPath;
  TLayoutFixture theFixture;  // the process's kernel data module while the test runs
  TNxEngine theEngine{0, mCmdLine, "", "", ""};
};

}  // namespace

TEST_F(NxEngineTest, LoadFillsTheInputFiguresOfTheActiveJob) {
  theEngine.BeginJob();
  const TNxJobStats& s = theEngine.GetJobStats();
  EXPECT_TRUE(std::regex_match(
      s.RecordId, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})")))
      << s.RecordId;
  EXPECT_TRUE(std::regex_match(s.ApplicationVersion, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << s.ApplicationVersion;
  EXPECT_GT(s.StartedAt, 40000.0);  // a day count of this century
  theEngine.ResetInput();
  EXPECT_TRUE(theEngine.LoadInput(theInputPath));
  EXPECT_TRUE(s.InputKnown);
  EXPECT_EQ(s.PiecePositions, 3);
  EXPECT_EQ(s.PieceQuantity, 10);
  EXPECT_EQ(s.StockPositions, 2);
  EXPECT_EQ(s.StockQuantity, 3);
  EXPECT_EQ(s.StandardStockPositions, 3);

  // A second load after ResetInput replaces the input instead of adding to it.
  theEngine.ResetInput();
  EXPECT_EQ(theFixture.Module().Formats()->GetCount(), 0);
  EXPECT_TRUE(theEngine.LoadInput(theInputPath));
  EXPECT_EQ(theEngine.GetJobStats().PiecePositions, 3);
}

TEST_F(NxEngineTest, AFailedLoadPassesTheLoadersMessageOnAndLeavesTheInputUnknown) {
  theEngine.BeginJob();
  try {
    theEngine.LoadInput(theDir.File("missing.json"));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Input file \"" + theDir.File("missing.json") + "\" does not exist!");
  }
  EXPECT_FALSE(theEngine.GetJobStats().InputKnown);
  theEngine.EndJob(ecInputParsingFailed, false);
  EXPECT_EQ(theEngine.GetJobStats().Outcome, "failure");
  EXPECT_EQ(theEngine.GetJobStats().ErrorCode, "ecInputParsingFailed");
}

TEST_F(NxEngineTest, TheOutcomeFollowsTheErrorCodeTheResultAndTheCancel) {
  struct TCase {
    TNxJobErrorCode theCode;
    bool theCanceled;
    bool theTerminated;
    const char* theOutcome;
    const char* theName;
  };
  for (const TCase& c : {TCase{ecOK, false, false, "no_result", "ecOK"},  // no result figures: no result
                         TCase{ecNoResultsFound, false, false, "no_result", "ecNoResultsFound"},
                         TCase{ecUnexpectedException, false, false, "failure", "ecUnexpectedException"},
                         TCase{ecConfigParsingFailed, false, false, "failure", "ecConfigParsingFailed"},
                         TCase{ecNoActiveProfilesFound, false, false, "failure", "ecNoActiveProfilesFound"},
                         TCase{ecUnexpectedException, true, false, "canceled", "ecUnexpectedException"},
                         TCase{ecOK, false, true, "canceled", "ecOK"}}) {
    SCOPED_TRACE(c.theName);
    TNxEngine lEngine{0, mServer, "", "", ""};
    lEngine.BeginJob();
    EXPECT_TRUE(lEngine.GetJobActive());
    if (c.theTerminated) lEngine.Terminate();
    lEngine.EndJob(c.theCode, c.theCanceled);
    EXPECT_FALSE(lEngine.GetJobActive());
    const TNxJobStats& s = lEngine.GetJobStats();
    EXPECT_EQ(s.Outcome, c.theOutcome);
    EXPECT_EQ(s.ErrorCode, c.theName);
    EXPECT_EQ(s.Mode, 1);
    EXPECT_GE(s.EndedAt, s.StartedAt);
    EXPECT_GE(s.ProcessingTimeMs, 0);
    ASSERT_NE(lEngine.GetStats(), nullptr);
    EXPECT_EQ(lEngine.GetStats()->EnqueuedCount(), 1);
  }
}

TEST_F(NxEngineTest, EachJobIsRecordedOnceAndOnlyWhileActive) {
  theEngine.EndJob(ecOK, false);  // no job yet
  EXPECT_EQ(theEngine.GetStats()->EnqueuedCount(), 0);
  theEngine.BeginJob();
  const std::string lFirstId = theEngine.GetJobStats().RecordId;
  theEngine.EndJob(ecNoResultsFound, false);
  theEngine.EndJob(ecOK, false);  // already ended: nothing changes
  EXPECT_EQ(theEngine.GetStats()->EnqueuedCount(), 1);
  EXPECT_EQ(theEngine.GetJobStats().ErrorCode, "ecNoResultsFound");
  theEngine.BeginJob();
  EXPECT_NE(theEngine.GetJobStats().RecordId, lFirstId);
  EXPECT_EQ(theEngine.GetJobStats().ErrorCode, "");  // a fresh record
  theEngine.EndJob(ecOK, false);
  EXPECT_EQ(theEngine.GetStats()->EnqueuedCount(), 2);
}

TEST(NxSessionStats, RecordIdsAreDistinctGuids) {
  std::set<std::string> lIds;
  for (int i = 0; i < 1000; ++i) lIds.insert(TNxSessionStats::NewId());
  EXPECT_EQ(lIds.size(), 1000u);
  EXPECT_EQ(lIds.begin()->size(), 38u);
  EXPECT_EQ(NxJobErrorCodeName(static_cast<TNxJobErrorCode>(1)), "");
}

namespace {

constexpr const char* cPreparing = "engine-test-preparing";

// Places nothing; counts its configurations and runs, and does in a configuration what the test asks of it.
class TPreparingAlgorithm : public TKvAlgorithm {
 public:
  explicit TPreparingAlgorithm(TKvWorkerThread* aThread) : TKvAlgorithm(aThread) {}
  void Configure(const std::shared_ptr<ISheet>&, const TTryConfig&, const TKvAlgorithmPieces&, std::int32_t) override {
    ++theConfigures;
    if (theOnConfigure) theOnConfigure();
  }
  void Run() override {
    ++theRuns;
    DoFinished();
  }
  void Cancel() override {}
  void CalculateCuts(TUsedSheet&, TCuts&, TCutDirection) override {}

  static inline std::atomic<std::int32_t> theConfigures{0};
  static inline std::atomic<std::int32_t> theRuns{0};
  static inline std::function<void()> theOnConfigure;

 protected:
  void SetDefaults() override {}
};

// An interrupt (Ctrl+C) or the time limit falling due while the first sheet is prepared: the run ends there
// without a plan, its optimisation time is the time it took, and its output counts every piece as left.
TEST(NxEnginePreparation, ARunStoppedWhileItPreparesEndsThereAndSaysEveryPieceIsLeft) {
  if (!TdmCommonBase::IsAlgorithmRegistered(cPreparing))
    TdmCommonBase::RegisterAlgorithm(cPreparing, TdmCommonBase::AlgorithmClass<TPreparingAlgorithm>());
  struct TCase {
    const char* theName;
    bool theInterrupt;  // else the time limit of 2 s, with 3 s spent in the configuration
    std::int64_t theTimeMs;
  };
  for (const TCase& c : {TCase{"interrupt", true, 0}, TCase{"time limit", false, 3000}}) {
    SCOPED_TRACE(c.theName);
    TManualClock lClock;
    const TLayoutFixture lFixture(KvBoardInput::BoardInputFor(
        cPreparing, 0, R"([{"id": 100, "materialId": 10, "length": 2000, "width": 1000, "quantity": 3}])",
        R"([{"id": 1, "materialId": 10, "length": 1000, "width": 500, "quantity": 6},
            {"id": 2, "materialId": 10, "length": 500, "width": 500, "quantity": 2}])"));
    KvConfigTest::TInstalledConfig lConfig;
    TTryConfig& lTry = lConfig.GetTryConfigs()->GetItem(lConfig.GetTryConfigs()->Add("a"));
    lTry.theActive = true;
    lTry.theDynMethodSwitchOn = false;
    TKvThreadBudget::InitializeBudget(0);
    TNxEngine lEngine{0, mCmdLine, "", "", ""};
    TPreparingAlgorithm::theConfigures = 0;
    TPreparingAlgorithm::theRuns = 0;
    TPreparingAlgorithm::theOnConfigure = [&] {
      if (c.theInterrupt)
        lEngine.Terminate();
      else
        lClock.AdvanceS(3);
    };
    lEngine.RunOptimization(false, 0, c.theInterrupt ? 0 : 2, 0, bscOptimal);
    TPreparingAlgorithm::theOnConfigure = nullptr;
    EXPECT_EQ(TPreparingAlgorithm::theConfigures, 1);
    EXPECT_EQ(TPreparingAlgorithm::theRuns, 0);
    EXPECT_EQ(lEngine.GetActiveTask(), nullptr);
    EXPECT_EQ(lEngine.GetOptimizationTimeMs(), c.theTimeMs);
    EXPECT_EQ(lEngine.GetOptimizationFailure(), "") << "a stop is no failure";

    TKvJson lOutput = TKvJson::object();
    lEngine.SaveOutput(lEngine.GetActiveTask(), lOutput, TDefaultUnits{});
    EXPECT_FALSE(lOutput.contains("cuttings"));
    EXPECT_EQ(lOutput["statistics"], TKvJson::parse(R"({"usedPieceCount": 0, "leftPieceCount": 8, "leftPieces":
        [{"pieceId": 1, "quantity": 6}, {"pieceId": 2, "quantity": 2}]})"));
    EXPECT_EQ(lOutput["optimizationTimeMs"], c.theTimeMs);
  }
}

}  // namespace

namespace {

// Two nesting jobs in one engine, as a job server runs them: the first stopped once it has a layout, the second
// run to its end. The nesting groups of the first are given back before the second makes its own.
TEST(NxEngineNesting, ASecondNestingJobRunsAfterOneStoppedHalfway) {
  RegisterBuiltinAlgorithms();
  TKvNestingLibrary::LoadFrom(ORLENT_NESTING_LIBRARY);
  std::ifstream lFile(std::string(ORLENT_EXAMPLES_DIR) + "/any-shapes.json");
  const std::string lText{std::istreambuf_iterator<char>(lFile), std::istreambuf_iterator<char>()};
  const TLayoutFixture lFixture("{}");
  KvConfigTest::TInstalledConfig lConfig;
  TTryConfig& lTry = lConfig.GetTryConfigs()->GetItem(lConfig.GetTryConfigs()->Add("a"));
  lTry.theActive = true;
  TKvThreadBudget::InitializeBudget(0);
  TNxEngine lEngine{0, mCmdLine, "", "", ""};
  for (const bool lStopHalfway : {true, false}) {
    SCOPED_TRACE(lStopHalfway ? "stopped" : "whole");
    lEngine.ResetInput();
    ASSERT_TRUE(lEngine.LoadInput(TKvJson::parse(lText)));
    lEngine.OnProgress = [&](TNxEngine& aSender, bool& aTerminated, std::int64_t, float) {
      if (lStopHalfway && aSender.GetActiveTask() != nullptr) aTerminated = true;
    };
    lEngine.RunOptimization(false, 0, 60, 0, bscOptimal);
    EXPECT_EQ(lEngine.GetOptimizationFailure(), "");
    TKvJson lOutput = TKvJson::object();
    lEngine.SaveOutput(lEngine.GetActiveTask(), lOutput, TDefaultUnits{});
    if (!lStopHalfway) {
      EXPECT_EQ(lOutput["statistics"]["leftPieceCount"], 0) << lOutput["statistics"].dump();
    }
  }
  lEngine.OnProgress = nullptr;
  EXPECT_EQ(TKvAnyShapeAlgorithm::GroupCount(), 0) << "the last job's groups were not given back";
  TKvNestingLibrary::ResetFunctions();
}

}  // namespace

namespace {

constexpr const char* cFailing = "engine-test-failing";

// Fails after 20 s of the test's clock, longer than the jobs wait before they clear finished tasks away: runs out
// of memory or raises an Exception in runs theFirstFailingRun to theFailingRuns; the others end normally without a
// layout.
class TFailingAlgorithm : public TKvAlgorithm {
 public:
  explicit TFailingAlgorithm(TKvWorkerThread* aThread) : TKvAlgorithm(aThread) {}
  void Configure(const std::shared_ptr<ISheet>&, const TTryConfig&, const TKvAlgorithmPieces&, std::int32_t) override {}
  void Run() override {
    theClock->AdvanceS(20);
    const std::int32_t lRun = ++theRuns;
    if (lRun >= theFirstFailingRun && lRun <= theFailingRuns) {
      if (theOutOfMemory) throw std::bad_alloc();
      throw Exception("Broken");
    }
    DoFinished();
  }
  void Cancel() override {}
  void CalculateCuts(TUsedSheet&, TCuts&, TCutDirection) override {}

  static inline TManualClock* theClock = nullptr;
  static inline std::atomic<std::int32_t> theRuns{0};
  static inline std::int32_t theFirstFailingRun = 1;
  static inline std::int32_t theFailingRuns = 0;
  static inline bool theOutOfMemory = false;

 protected:
  void SetDefaults() override {}
};

// A run whose every task failed is a failed run with the first cause, also when its jobs cleared the failed tasks
// away while it went on; a run in which one task ended normally did not fail. A task that runs out of memory
// stops the run there: the tasks after it would fail the same way one after another; a run so stopped without any
// result failed with that cause although a task before it ended normally.
TEST(NxEngineFailure, EveryTaskFailingFailsTheRunAlsoOnceTheTasksAreClearedAway) {
  if (!TdmCommonBase::IsAlgorithmRegistered(cFailing))
    TdmCommonBase::RegisterAlgorithm(cFailing, TdmCommonBase::AlgorithmClass<TFailingAlgorithm>());
  struct TCase {
    const char* theName;
    bool theOutOfMemory;
    std::int32_t theFirstFailingRun;
    std::int32_t theFailingRuns;
    std::int32_t theRuns;
    const char* theFailure;
  };
  for (const TCase& c :
       {TCase{"every run raises", false, 1, 1000, 4, "Exception: Broken"},
        TCase{"the first run raises", false, 1, 1, 4, ""},
        TCase{"every run runs out of memory", true, 1, 1000, 1, "bad_alloc: std::bad_alloc"},
        TCase{"a run without a layout, then one out of memory", true, 2, 1000, 2, "bad_alloc: std::bad_alloc"}}) {
    SCOPED_TRACE(c.theName);
    TManualClock lClock;
    const TLayoutFixture lFixture(KvBoardInput::BoardInputFor(
        cFailing, 0, R"([{"id": 100, "materialId": 10, "length": 2000, "width": 1000, "quantity": 3}])",
        R"([{"id": 1, "materialId": 10, "length": 1000, "width": 500, "quantity": 6},
            {"id": 2, "materialId": 10, "length": 500, "width": 500, "quantity": 2}])"));
    KvConfigTest::TInstalledConfig lConfig;
    TTryConfig& lTry = lConfig.GetTryConfigs()->GetItem(lConfig.GetTryConfigs()->Add("a"));
    lTry.theActive = true;
    lTry.theDynMethodSwitchOn = false;
    // Four tasks of one job, one at a time: each one has ended and been cleared away before the next starts.
    lTry.theSheetOrder = soRandom;
    lTry.theRandomTries = 4;
    TKvThreadBudget::OverrideProcessorCores(1);
    TNxEngine lEngine{0, mCmdLine, "", "", ""};
    TFailingAlgorithm::theClock = &lClock;
    TFailingAlgorithm::theRuns = 0;
    TFailingAlgorithm::theFirstFailingRun = c.theFirstFailingRun;
    TFailingAlgorithm::theFailingRuns = c.theFailingRuns;
    TFailingAlgorithm::theOutOfMemory = c.theOutOfMemory;
    lEngine.RunOptimization(false, 0, 0, 0, bscOptimal);
    TFailingAlgorithm::theClock = nullptr;
    EXPECT_EQ(TFailingAlgorithm::theRuns, c.theRuns);
    EXPECT_EQ(lEngine.GetActiveTask(), nullptr);
    EXPECT_EQ(lEngine.GetOptimizationFailure(), c.theFailure);
  }
  TKvThreadBudget::OverrideProcessorCores(0);
}

}  // namespace
