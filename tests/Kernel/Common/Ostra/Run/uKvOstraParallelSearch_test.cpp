// The main search on several threads: a full run gives back every budget slot it took, a fault on a worker thread
// fails the run with the worker's text once all threads ended, a first full fit stops every thread, and a pause
// holds every thread until it is cancelled.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Base/uKvThreadBudget.h"
#include "Kernel/Common/Ostra/OstraTestFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
#include "uZrExceptions.h"

namespace {

using namespace ostra_test;

class OstraParallelThreadTest : public testing::Test {
 public:
  void SetUp() override {
    theSavedBudget = TKvThreadBudget::GetBudget();
    TKvThreadBudget::SetBudget(4);
  }
  void TearDown() override { TKvThreadBudget::SetBudget(theSavedBudget); }

  // Piece 1 and six small pieces: several roots for the main search, which may take 3 s at most.
  void Configure(TOptimizationLevels aLevels = {}) {
    theConfig.HardTimeLimitSeconds = 3;
    theWorld.Add(1);
    for (int i = 0; i < 6; ++i) theWorld.Add(2);
    theTry.FirstStepTries = DefaultTuning().DefaultFirstStepTries;
    theTry.NextStepTries = DefaultTuning().DefaultNextStepTries;
    theTry.OptimizationLevels = aLevels;
    theTry.BestSolutionCriteria = {0.8, 2.0};
    theOptimizer.Configure(theTry, theConfig, std::make_unique<TKvOstraPieces>(theWorld.thePieces), 1, 0);
    theOptimizer.theMaxThreads = 4;
    theOptimizer.theCallingThreadBudgeted = true;
    theOptimizer.OnFoundBetter = [this](const TKvOstraCandidate& c) {
      EXPECT_GE(c.Count(), theLastPublished.load());
      theLastPublished = c.Count();
      ++thePublications;
    };
    theOptimizer.OnFinished = [this] { ++theFinished; };
    theOptimizer.OnMainSearchThreadStart = [this](std::int32_t aSlot) {
      ++theThreads;
      if (aSlot == theFailingSlot) throw Exception("worker fault");
    };
  }

  TOstraWorld theWorld;
  TKvConfiguration theConfig = PlainConfiguration();
  TOptimizerConfig theTry;
  TKvOstraOptimizer theOptimizer;
  std::atomic<std::int32_t> theLastPublished{0};
  std::atomic<int> thePublications{0};
  std::atomic<int> theThreads{0};
  int theFinished = 0;
  std::int32_t theFailingSlot = -1;
  std::int32_t theSavedBudget = 0;
};

}  // namespace

TEST_F(OstraParallelThreadTest, ARunOnFourThreadsPlacesEveryPieceAndGivesTheBudgetBack) {
  Configure();
  const std::int32_t lAvailable = TKvThreadBudget::GetAvailableWorkers();
  theOptimizer.Run();
  EXPECT_EQ(theThreads, 4);
  EXPECT_EQ(theLastPublished, theOptimizer.GetMyPieces()->Count());
  EXPECT_EQ(theFinished, 1);
  EXPECT_EQ(TKvThreadBudget::GetAvailableWorkers(), lAvailable);
  EXPECT_GT(theOptimizer.GetVariantsExpanded(), 0);
}

TEST_F(OstraParallelThreadTest, AFaultOnAWorkerThreadFailsTheRunWithItsText) {
  theFailingSlot = 1;
  Configure();
  const std::int32_t lAvailable = TKvThreadBudget::GetAvailableWorkers();
  try {
    theOptimizer.Run();
    FAIL() << "the run went on";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Main-DFS worker[1]: Exception: worker fault");
  }
  EXPECT_EQ(theThreads, 4);
  EXPECT_EQ(theFinished, 0);
  EXPECT_EQ(TKvThreadBudget::GetAvailableWorkers(), lAvailable);
}

TEST_F(OstraParallelThreadTest, AFirstFullFitStopsEveryThread) {
  // No bootstrap: the first layout comes from the main search.
  theConfig.Tuning.BootstrapPhase1MaxIterations = 0;
  theConfig.Tuning.BootstrapTimeshareMinRoots = 1000;
  Configure({olFirstFullFit});
  theOptimizer.Run();
  EXPECT_EQ(theLastPublished, theOptimizer.GetMyPieces()->Count());
  EXPECT_TRUE(theOptimizer.IsCancelled());
  EXPECT_EQ(theFinished, 1);
}

// While the run is held in its pause nothing is published; a cancel in the pause ends the run soon.
TEST_F(OstraParallelThreadTest, APauseHoldsEveryThreadUntilTheRunIsCancelled) {
  Configure();
  int lPublishedInPause = -1;
  theOptimizer.OnReadyForSuspend = [&] {
    const int lBefore = thePublications;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lPublishedInPause = thePublications - lBefore;
    theOptimizer.Cancel();
  };
  theOptimizer.RequestSuspend();
  const auto lStart = std::chrono::steady_clock::now();
  theOptimizer.Run();
  EXPECT_EQ(lPublishedInPause, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - lStart, std::chrono::seconds(2));
  EXPECT_EQ(theFinished, 1);
}
