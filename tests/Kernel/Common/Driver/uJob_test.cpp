// Jobs and their strategies: the strategy registry (priority order, decorators), the simple strategy's spawning
// by sheet order, the adaptive decorator's re-spawn rule on finished fixture tasks, and the start failures.
#include "Driver/uJob.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Base/uKvThreadBudget.h"
#include "Base/uZrUiProcess.h"
#include "Driver/uDmNxCommon.h"
#include "Driver/uKvJobAdaptiveStrategy.h"
#include "Driver/uKvJobSimpleStrategy.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Lists/uISheets.h"
#include "Layout/uUsedSheets.h"
#include "Settings/uKvGlobalConfig.h"
#include "support/KvBoardInput.h"
#include "support/KvModelTestSupport.h"
#include "support/KvTaskWorkerTestSupport.h"
#include "support/LayoutFixture.h"
#include "uZrExceptions.h"

namespace {

// Scales whole millimetres to hundredths, the unit in which the tests place pieces on a sheet, so
// 500_mm is 50000. The input text below gives its sizes in plain millimetres.
constexpr std::int32_t operator""_mm(unsigned long long aValue) { return static_cast<std::int32_t>(aValue * 100); }

// Three stock sizes (ids 100, 200, 300) of one material and two pieces (ids 1: 1000 x 500 mm, 2: 400 x 400 mm).
std::string Input() {
  // The quantities 2, 2 and 1 of the stock and 4 and 4 of the pieces match the start lists that
  // the JobTest constructor fills, so a change here has to be made there too.
  return KvBoardInput::BoardInput(0, R"([{"id": 100, "materialId": 10, "length": 2000, "width": 1000, "quantity": 2},
              {"id": 200, "materialId": 10, "length": 1200, "width": 800, "quantity": 2},
              {"id": 300, "materialId": 10, "length": 3000, "width": 1500, "quantity": 1}])",
                                  R"([{"id": 1, "materialId": 10, "length": 1000, "width": 500, "quantity": 4},
               {"id": 2, "materialId": 10, "length": 400, "width": 400, "quantity": 4}])");
}

using KvTaskWorkerTest::TBudgetBlock;

class JobTest : public testing::Test {
 protected:
  JobTest() : theFixture(Input()) {
    theTry.theOptimizationLevels.Exclude(olGrouping);
    // An id stands once for each available sheet, so a quantity of 2 becomes two entries. The five
    // entries hold three different ids, which is the 3 that GetSheetCount is checked against. The
    // list stays ascending because a test compares it with a sorted copy.
    theSheets = {100, 100, 200, 200, 300};
    theFormats.Add(1, 4);
    theFormats.Add(2, 4);
  }

  // Uses theTry, theSheets and theFormats as they stand at the call, so a test changes them first
  // and builds a new job after each change.
  std::unique_ptr<TJob> MakeJob(const TKvJobStrategyRegistry* aRegistry = nullptr) {
    auto lJob = std::make_unique<TJob>(nullptr, nullptr, theTry, aRegistry);
    lJob->SetRepositories(theFixture.Module().Sheets(), theFixture.Module().Formats());
    lJob->SetStartLists(theSheets, theFormats);
    return lJob;
  }

  // A finished task of aJob whose result is one sheet aSheetId holding the pieces given as (id, x, y).
  std::unique_ptr<TTask> FinishedTask(TJob& aJob, std::int64_t aSheetId,
                                      const std::vector<std::array<std::int32_t, 3>>& aPieces) {
    TUsedSheets lList;
    TUsedSheetBuilder lBuilder = theFixture.Add(lList, aSheetId);
    for (const auto& lPiece : aPieces) lBuilder.Piece(lPiece[0], lPiece[1], lPiece[2]);
    // The caller owns the task until it moves it into RegisterTask; from then on the tests use the
    // plain pointer which that call returns.
    return std::make_unique<TTask>(0, &aJob, &aJob.GetTryConfig(), lList, &theSheets, &theFormats, nullptr, nullptr,
                                   true);
  }

  TLayoutFixture theFixture;
  TTryConfig theTry{"job-test"};
  std::vector<std::int64_t> theSheets;
  TKvPieceConfigList theFormats;
  // The tests count on spawned tasks staying in tsWaiting after Start. The one test that needs a
  // free slot releases a worker itself and takes it back.
  TBudgetBlock theBudget;
};

// ---- Registry ----

struct TFirstStrategy : TKvSimpleJobStrategy {
  using TKvSimpleJobStrategy::TKvSimpleJobStrategy;
  // Static functions hide those of the base instead of overriding them, so the registry entry
  // depends on the exact type given to JobStrategyClassOf.
  static std::string ClassName() { return "first"; }
  static std::int32_t Priority() { return 500; }
};
// Changes the name only and inherits priority 500, which makes the tie with TFirstStrategy that
// the order check needs.
struct TSecondStrategy : TFirstStrategy {
  using TFirstStrategy::TFirstStrategy;
  static std::string ClassName() { return "second"; }
};
// The larger number sorts behind the others, although this class is registered first.
struct TLateStrategy : TFirstStrategy {
  using TFirstStrategy::TFirstStrategy;
  static std::string ClassName() { return "late"; }
  static std::int32_t Priority() { return 900; }
};
// Sorts to the front with priority 10 but accepts only a try with olAI, so selection has to pass
// over the head of the list for any other try.
struct TEarlyPickyStrategy : TFirstStrategy {
  using TFirstStrategy::TFirstStrategy;
  static std::string ClassName() { return "early"; }
  static std::int32_t Priority() { return 10; }
  static bool Handles(const TTryConfig& aTry) { return aTry.theOptimizationLevels.Contains(olAI); }
};

TEST_F(JobTest, RegistryOrdersByPriorityKeepsRegistrationOrderAtEqualPriorityAndAppliesDecorators) {
  TKvJobStrategyRegistry lRegistry;
  // EXPECT_THROW looks at the type alone. The inner catch therefore checks the text and throws
  // again, so that the outer check still sees the exception.
  EXPECT_THROW(
      {
        try {
          lRegistry.SelectClass(theTry);
        } catch (const Exception& e) {
          EXPECT_STREQ(e.what(), "No job strategy handles the given try config!");
          throw;
        }
      },
      Exception);
  // The order of registration is late, first, second, early. It differs from the expected order,
  // so a registry that merely appended would fail; only the pair at 500 has to keep its sequence.
  lRegistry.RegisterStrategy(JobStrategyClassOf<TLateStrategy>());
  lRegistry.RegisterStrategy(JobStrategyClassOf<TFirstStrategy>());
  lRegistry.RegisterStrategy(JobStrategyClassOf<TSecondStrategy>());
  lRegistry.RegisterStrategy(JobStrategyClassOf<TEarlyPickyStrategy>());
  std::vector<std::string> lNames;
  for (const TKvJobStrategyClass& lClass : lRegistry.Classes()) lNames.push_back(lClass.Name);
  EXPECT_EQ(lNames, (std::vector<std::string>{"early", "first", "second", "late"}));
  // "early" comes first in the list but refuses a try without olAI, so the search goes on to
  // "first", which wins over "second" by its earlier registration.
  EXPECT_EQ(lRegistry.SelectClass(theTry).Name, "first");
  TTryConfig lAi(theTry);
  lAi.theOptimizationLevels = {olAI};
  EXPECT_EQ(lRegistry.SelectClass(lAi).Name, "early");
  // An inactive try needs no preparation steps, even though a strategy would handle it.
  lAi.theActive = false;
  EXPECT_EQ(lRegistry.PreparationStepsFor(lAi), 0);

  // A decorator that returns nothing keeps the strategy; one that raises lets the exception pass.
  std::unique_ptr<TJob> lJob = MakeJob(&lRegistry);
  std::int32_t lCalls = 0;
  lRegistry.RegisterDecorator([&](std::unique_ptr<TKvJobStrategy>&, TKvJobStrategyHost&, const TTryConfig&) {
    ++lCalls;
    return std::unique_ptr<TKvJobStrategy>();
  });
  // Runs after the decorator that returned nothing, so finding TFirstStrategy inside the wrapper
  // proves that the empty result did not lose the strategy.
  lRegistry.RegisterDecorator(&TKvAdaptiveJobStrategy::Decorate);
  std::unique_ptr<TKvJobStrategy> lStrategy = lRegistry.CreateStrategy(*lJob, theTry);
  EXPECT_EQ(lCalls, 1);
  auto* lAdaptive = dynamic_cast<TKvAdaptiveJobStrategy*>(lStrategy.get());
  ASSERT_NE(lAdaptive, nullptr);
  EXPECT_NE(dynamic_cast<TFirstStrategy*>(&lAdaptive->GetInner()), nullptr);
  // Added only after the good result has been checked, because from here on CreateStrategy on this
  // registry ends in the exception.
  lRegistry.RegisterDecorator(
      [](std::unique_ptr<TKvJobStrategy>&, TKvJobStrategyHost&, const TTryConfig&) -> std::unique_ptr<TKvJobStrategy> {
        throw Exception("decorator failed");
      });
  EXPECT_THROW(lRegistry.CreateStrategy(*lJob, theTry), Exception);
}

TEST_F(JobTest, TheProcessRegistryPutsTheGeneticStrategyAheadOfTheSimpleOneWhenItIsBuilt) {
  const TKvJobStrategyRegistry& lRegistry = TKvJobStrategyRegistry::Default();
  EXPECT_EQ(lRegistry.SelectClass(theTry).Name, "TKvSimpleJobStrategy");
  TTryConfig lAi(theTry);
  lAi.theOptimizationLevels = {olAI};
  const std::string lName = lRegistry.SelectClass(lAi).Name;
  // Which strategy answers for olAI depends on what the build registers, so both names pass, and a
  // failure prints the name found.
  EXPECT_TRUE(lName == "TKvSimpleJobStrategy" || lName == "TKvGaJobStrategy") << lName;
}

// ---- Simple strategy ----

TEST_F(JobTest, SimpleStrategySpawnsOneTaskPerSheetOrderRuleAndRestoresTheOrder) {
  // theSteps is the progress the preparation must report, theTasks the number of tasks it leaves.
  // They differ only in the last row: 4 tries take 4 steps but leave one task, since the shortest
  // sheet, 1200, is above 3000 / 3 = 1000.
  struct TCase {
    TSheetOrder theOrder;
    bool theSmallTriesOn;
    std::int32_t theTries;
    std::int32_t theTasks;
    std::int32_t theSteps;
  } lCases[] = {
      {soFromLarge, false, 0, 1, 1},
      {soCustom, false, 0, 1, 1},
      {soAllPermutations, false, 0, 1, 1},
      {soRandom, false, 3, 3, 3},
      {soFromSmall, false, 0, 1, 1},
      // Every stock size is more than a third of the longest, so no shuffle can give a new order.
      {soFromSmall, true, 4, 1, 4},
  };
  for (const TCase& lCase : lCases) {
    theTry.theSheetOrder = lCase.theOrder;
    theTry.theSmallSheetTriesOn = lCase.theSmallTriesOn;
    theTry.theSmallSheetTries = lCase.theTries;
    // The same number goes into both try counters; the sheet order and the flag decide which one
    // counts. With soRandom and the flag off, 3 gives three tasks.
    theTry.theRandomTries = lCase.theTries;
    std::unique_ptr<TJob> lJob = MakeJob();
    EXPECT_EQ(TKvSimpleJobStrategy::PreparationStepsFor(theTry), lCase.theSteps) << lCase.theOrder;
    // The process has to be open before Start, which reports its steps to it, and Progress has to
    // be read before EndProcess closes it.
    TZrUiProcess::BeginProcess("test", "test", lCase.theSteps);
    lJob->Start();
    EXPECT_EQ(TZrUiProcess::Progress(), lCase.theSteps) << lCase.theOrder;
    TZrUiProcess::EndProcess();
    EXPECT_EQ(lJob->TaskCount(), lCase.theTasks) << lCase.theOrder;
    EXPECT_EQ(lJob->GetTryConfig().theSheetOrder, lCase.theOrder);
    EXPECT_EQ(lJob->GetSheetCount(), 3);
    for (std::int32_t i = 0; i < lJob->TaskCount(); ++i) {
      EXPECT_EQ(lJob->GetTask(i)->GetState(), tsWaiting);
      std::vector<std::int64_t> lIds = lJob->GetTask(i)->GetStartSheets();
      // Each task may hold its sheets in another order, so both lists are compared sorted.
      // Duplicates count too: 100 and 200 must each appear twice.
      std::sort(lIds.begin(), lIds.end());
      EXPECT_EQ(lIds, theSheets) << "a spawned task keeps every start sheet";
    }
    if (lCase.theOrder == soFromLarge) {
      EXPECT_EQ(lJob->GetTask(0)->GetStartSheets(), (std::vector<std::int64_t>{300, 100, 100, 200, 200}));
    }
  }
}

TEST_F(JobTest, SimpleScaleProgressDividesByAllTasksAndGivesZeroWithoutAny) {
  std::unique_ptr<TJob> lJob = MakeJob();
  TKvSimpleJobStrategy lStrategy(*lJob);
  // Without tasks the divisor would be zero, so the result is fixed at 0 instead of being a
  // division by zero.
  EXPECT_EQ(lStrategy.ScaleProgress(0.5f), 0.0f);
  lJob->SpawnTask(theSheets, theFormats);
  lJob->SpawnTask(theSheets, theFormats);
  lJob->IncSkippedTasks();
  // Two spawned tasks and one skipped make three, so 1.5 / 3 gives 50 percent. Leaving out the
  // skipped task would give 75.
  EXPECT_FLOAT_EQ(lStrategy.ScaleProgress(1.5f), 50.0f);
}

TEST_F(JobTest, StartFailsForACustomOrderWithoutSheetsAndWhenStoppedRunsNothing) {
  theTry.theSheetOrder = soCustom;
  theSheets.clear();
  std::unique_ptr<TJob> lJob = MakeJob();
  try {
    lJob->Start();
    // FAIL records the failure and returns from the test; it does not throw, so the catch below
    // never takes it for the expected exception.
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Custom sheet order selected, but no list of sheets available!");
  }
  // A stopped job starts nothing, even with free slots; its waiting tasks are dropped as skipped.
  theTry.theSheetOrder = soFromLarge;
  theSheets = {100, 200};
  std::unique_ptr<TJob> lOther = MakeJob();
  lOther->SpawnTask(theSheets, theFormats);
  lOther->Stop();
  // With a slot free, a false from RunMoreTasks can only come from the stop and not from a full
  // budget.
  TKvThreadBudget::ReleaseThreadBudgetWorkers(1);
  EXPECT_FALSE(lOther->RunMoreTasks());
  TKvThreadBudget::AcquireThreadBudgetWorkers(1);
  EXPECT_EQ(lOther->TaskCount(), 0);
  EXPECT_EQ(lOther->GetSkippedTasks(), 1);
}

TEST_F(JobTest, TasksAndJobsOutsideTheirListsAreRefusedByIndex) {
  std::unique_ptr<TJob> lJob = MakeJob();
  lJob->SpawnTask(theSheets, theFormats);
  EXPECT_EQ(lJob->GetTask(0)->GetIndex(), 0);
  // One task makes 0 the only valid index, so -1 and 1 are the nearest ones outside. For the empty
  // job list further down, 0 itself is already outside.
  for (const std::int32_t lIndex : {-1, 1})
    EXPECT_EQ(KvModelTest::Outcome([&] { lJob->GetTask(lIndex); }),
              fmt::format("EArgumentOutOfRangeException: Task index {} out of range", lIndex));
  TJobs lJobs;
  for (const std::int32_t lIndex : {-1, 0})
    EXPECT_EQ(KvModelTest::Outcome([&] { lJobs.GetItem(lIndex); }),
              fmt::format("EArgumentOutOfRangeException: Job index {} out of range", lIndex));
}

// ---- Adaptive decorator ----

TEST_F(JobTest, AdaptiveDecoratorRespawnsWithAChangedOrderWhileTheWasteIsAboveTheThresholdWithinItsTries) {
  theTry.theSheetOrder = soFromLarge;
  theTry.theOptimizationLevels.Include(olAdaptive);
  theTry.theAdaptiveSheetOrderChangeOn = true;
  theTry.theAdaptiveSheetOrderChangeThreshold = 15;
  // The limit is tries times cycles, here 2 x 1 = 2 re-spawns.
  theTry.theAdaptiveSheetOrderChangeMaxTries = 2;
  theTry.theAdaptiveSheetOrderChangeMaxCycles = 1;
  std::unique_ptr<TJob> lJob = MakeJob();
  TKvAdaptiveJobStrategy lAdaptive(*lJob, std::make_unique<TKvSimpleJobStrategy>(*lJob));

  // Sheet 100 (2000 x 1000) full with four 1000 x 500 pieces: no waste, no re-spawn.
  TTask* lFull = lJob->RegisterTask(
      FinishedTask(*lJob, 100, {{1, 0, 0}, {1, 1000_mm, 0}, {1, 0, 500_mm}, {1, 1000_mm, 500_mm}}), true);
  // Four pieces of 1000 x 500 cover 2,000,000, exactly the area of the 2000 x 1000 sheet.
  EXPECT_DOUBLE_EQ(TKvAdaptiveJobStrategy::WastePercent(*lFull), 0.0);
  lAdaptive.OnTaskFinished(lFull, tsWorking);
  EXPECT_EQ(lJob->TaskCount(), 1);

  // One piece on sheet 100: 75 % waste -> a new task from small, then one at random, then none (2 tries x 1).
  TTask* lPoor = lJob->RegisterTask(FinishedTask(*lJob, 100, {{1, 0, 0}}), true);
  // One piece covers 500,000 of 2,000,000, so 75 percent is waste, well above the threshold of 15.
  EXPECT_DOUBLE_EQ(TKvAdaptiveJobStrategy::WastePercent(*lPoor), 75.0);
  const TSheetOrder lExpected[] = {soFromSmall, soRandom};
  for (const TSheetOrder lOrder : lExpected) {
    const std::int32_t lBefore = lJob->TaskCount();
    // The same finished task is reported again in each round, so the next order comes from the
    // decorator's own count of re-spawns.
    lAdaptive.OnTaskFinished(lPoor, tsWorking);
    ASSERT_EQ(lJob->TaskCount(), lBefore + 1);
    TTask* lSpawned = lJob->GetTask(lBefore);
    EXPECT_EQ(lSpawned->GetState(), tsWaiting);
    EXPECT_EQ(lSpawned->GetTryConfig().theSheetOrder, lOrder);
    // Both new tasks come from lPoor, so each is one level deep; the second does not count as a
    // child of the first.
    EXPECT_EQ(lSpawned->GetDepth(), 1);
  }
  EXPECT_EQ(lJob->GetTryConfig().theSheetOrder, soFromLarge) << "the job's try keeps its order";
  lAdaptive.OnTaskFinished(lPoor, tsWorking);
  // Four tasks are the two registered ones and the two re-spawned; the third report added none.
  EXPECT_EQ(lJob->TaskCount(), 4);
  EXPECT_EQ(lAdaptive.GetRespawnCount(), 2);

  // A stopped job, or a try without the adaptive level, spawns nothing.
  std::unique_ptr<TJob> lStopped = MakeJob();
  TKvAdaptiveJobStrategy lOther(*lStopped, std::make_unique<TKvSimpleJobStrategy>(*lStopped));
  TTask* lPoorToo = lStopped->RegisterTask(FinishedTask(*lStopped, 100, {{1, 0, 0}}), true);
  // Waste and settings would still ask for a re-spawn here, so the unchanged count is due to the
  // stop alone.
  lStopped->Stop();
  lOther.OnTaskFinished(lPoorToo, tsWorking);
  EXPECT_EQ(lStopped->TaskCount(), 1);
  TTryConfig lPlain(theTry);
  lPlain.theOptimizationLevels.Exclude(olAdaptive);
  EXPECT_FALSE(TKvAdaptiveJobStrategy::Applies(lPlain));
  lPlain.theOptimizationLevels = {olAdaptive, olAI};
  EXPECT_FALSE(TKvAdaptiveJobStrategy::Applies(lPlain)) << "the genetic strategy is never wrapped";
}

}  // namespace
