#include "Driver/uKvTaskWorkerPool.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/KvConfigTestSupport.h"
#include "support/KvModelTestSupport.h"
#include "support/KvTaskWorkerTestSupport.h"
#include "support/ZrCodecTestSupport.h"

using KvModelTest::Outcome;
using namespace KvTaskWorkerTest;

namespace {

using namespace std::chrono_literals;

class TaskWorkerPoolThreadTest : public TScriptedAlgorithmTest {
 protected:
  void SetUp() override {
    TScriptedAlgorithmTest::SetUp();
    ZrCodecTest::TZrLogCapture::Instance().Clear();
  }
  static std::vector<std::string> LoggedErrors() {
    std::vector<std::string> lErrors;
    for (const auto& lLine : ZrCodecTest::TZrLogCapture::Instance().Lines())
      if (lLine.theLevel == TZrLogLevel::llError) lErrors.push_back(lLine.theMessage);
    return lErrors;
  }
};

TEST_F(TaskWorkerPoolThreadTest, WorkersGoFromIdleToBusyAndBack) {
  TKvTaskWorkerPool lPool;
  TKvTaskWorker* lFirst = lPool.AllocateWorker();
  TKvTaskWorker* lSecond = lPool.AllocateWorker();
  ASSERT_NE(lFirst, nullptr);
  EXPECT_NE(lFirst, lSecond);
  EXPECT_EQ(lPool.BusyCount(), 2);
  EXPECT_EQ(lPool.IdleCount(), 0);
  EXPECT_TRUE(lFirst->IsIdle());
  lPool.ReleaseWorker(lFirst);
  EXPECT_EQ(lPool.BusyCount(), 1);
  EXPECT_EQ(lPool.IdleCount(), 1);
  EXPECT_EQ(Outcome([&] { lPool.ReleaseWorker(lFirst); }), "Exception: Task worker is not in the busy pool");
  EXPECT_EQ(Outcome([&] { lPool.ReleaseWorker(nullptr); }), "Exception: Task worker is not in the busy pool");
  TKvTaskWorker lStranger(tpNormal);
  EXPECT_EQ(Outcome([&] { lPool.ReleaseWorker(&lStranger); }), "Exception: Task worker is not in the busy pool");
  // An idle worker is reused before a new one is made, at the configured priority.
  lFirst->SetPriority(tpIdle);
  EXPECT_EQ(lPool.AllocateWorker(), lFirst);
  EXPECT_EQ(lFirst->GetPriority(),
            KvGlobalConfig() ? KvGlobalConfig()->GetInternals()->WorkerPriority : TInternals().WorkerPriority);

  // One worker ran a sheet and is handed back; finalizing retires every worker of both pools.
  theScript->theRun = [](TScriptedAlgorithm& aAlgorithm) { aAlgorithm.Finish(); };
  Prepare(*lFirst);
  lFirst->Start();
  WaitFinished(*lFirst);
  lFirst->Done();
  lPool.ReleaseWorker(lFirst);
  lPool.FinalizeWorkerManager(HangGuard);
  EXPECT_EQ(lPool.BusyCount(), 0);
  EXPECT_EQ(lPool.IdleCount(), 0);
  EXPECT_TRUE(lPool.IsFinalizing());
  EXPECT_EQ(Outcome([&] { lPool.AllocateWorker(); }), "Exception: Task worker manager is finalizing");
  EXPECT_TRUE(LoggedErrors().empty());
  // A new initialisation makes the pools usable again.
  lPool.InitializeWorkerManager();
  EXPECT_NE(lPool.AllocateWorker(), nullptr);
}

// A process that ends right after the finalization keeps the retired workers' memory (the algorithm holds the
// last task's model) instead of freeing it object by object; their threads end all the same.
TEST_F(TaskWorkerPoolThreadTest, RetiredWorkersAreFreedOrKeptToTheProcessEnd) {
  theScript->theRun = [](TScriptedAlgorithm& aAlgorithm) { aAlgorithm.Finish(); };
  for (const auto lMemory :
       {TKvTaskWorkerPool::TRetiredMemory::rmFree, TKvTaskWorkerPool::TRetiredMemory::rmKeepToProcessEnd}) {
    const bool lKept = lMemory == TKvTaskWorkerPool::TRetiredMemory::rmKeepToProcessEnd;
    SCOPED_TRACE(lKept ? "kept" : "freed");
    const long lHoldersBefore = theScript.use_count();
    TKvTaskWorkerPool lPool;
    TKvTaskWorker* lWorker = lPool.AllocateWorker();
    Prepare(*lWorker);
    lWorker->Start();
    WaitFinished(*lWorker);
    lWorker->Done();
    lPool.ReleaseWorker(lWorker);
    ASSERT_EQ(theScript.use_count(), lHoldersBefore + 1);  // the worker's cached algorithm
    lPool.FinalizeWorkerManager(HangGuard, lMemory);
    EXPECT_EQ(lPool.BusyCount(), 0);
    EXPECT_EQ(lPool.IdleCount(), 0);
    EXPECT_EQ(theScript.use_count(), lHoldersBefore + (lKept ? 1 : 0));
    if (lKept) {
      EXPECT_EQ(lWorker->GetWorkerState(), TKvTaskWorker::sDead);
    }
    EXPECT_TRUE(LoggedErrors().empty());
  }
}

TEST_F(TaskWorkerPoolThreadTest, FinalizingStopsRunningAndPausedWorkers) {
  // Both algorithms honour the cancel, one of them while held at its safe point.
  TGate lRunning, lPaused;
  theScript->theRun = [&](TScriptedAlgorithm& aAlgorithm) {
    if (!lRunning.IsOpen()) {
      lRunning.Open();
    } else {
      lPaused.Wait();
      aAlgorithm.SafePoint();
    }
    while (!aAlgorithm.IsCancelled()) std::this_thread::sleep_for(1ms);
    aAlgorithm.Finish();
  };
  TKvTaskWorkerPool lPool;
  TKvTaskWorker* lBusy = lPool.AllocateWorker();
  Prepare(*lBusy);
  lBusy->Start();
  ASSERT_TRUE(lRunning.Wait());
  TKvTaskWorker* lHeld = lPool.AllocateWorker();
  Prepare(*lHeld);
  lHeld->Start();
  lHeld->Pause();
  lPaused.Open();
  // A busy worker that was never started goes as it is.
  lPool.AllocateWorker();
  lPool.FinalizeWorkerManager(HangGuard);
  EXPECT_EQ(lPool.BusyCount(), 0);
  EXPECT_EQ(lPool.IdleCount(), 0);
  EXPECT_TRUE(LoggedErrors().empty());
}

TEST_F(TaskWorkerPoolThreadTest, ShutdownLeavesAWorkerWhoseAlgorithmIgnoresCancelAfterTheTimeOut) {
  // The algorithm ends only when the test lets it; the gate lives as long as the script.
  auto lRelease = std::make_shared<TGate>();
  TGate lRunning;
  theScript->theRun = [lRelease, &lRunning](TScriptedAlgorithm& aAlgorithm) {
    lRunning.Open();
    lRelease->Wait();
    aAlgorithm.Finish();
  };
  TKvTaskWorkerPool lPool;
  TKvTaskWorker* lStuck = lPool.AllocateWorker();
  Prepare(*lStuck);
  lStuck->Start();
  ASSERT_TRUE(lRunning.Wait());
  TKvTaskWorker* lIdle = lPool.AllocateWorker();
  lPool.ReleaseWorker(lIdle);

  lPool.FinalizeWorkerManager(100ms);
  EXPECT_EQ(lPool.BusyCount(), 0);
  EXPECT_EQ(lPool.IdleCount(), 0);
  const std::vector<std::string> lErrors = LoggedErrors();
  ASSERT_EQ(lErrors.size(), 1u);
  EXPECT_EQ(lErrors[0], "Task worker " + std::to_string(lStuck->GetWorkerNo()) +
                            " did not stop within 0.1 s of the shutdown; its algorithm \"" + ScriptedName +
                            "\" is still running and the worker is left alone.");
  // Left alone: still working, not retired, not freed.
  EXPECT_EQ(lStuck->GetWorkerState(), TKvTaskWorker::sWorking);
  EXPECT_FALSE(lStuck->HasEnded());

  // Once the algorithm returns, the worker finishes its run as usual and can still be retired.
  lRelease->Open();
  EXPECT_EQ(WaitFinished(*lStuck).first, twoSucceeded);
  lStuck->Done();
  lStuck->Die();
  EXPECT_TRUE(lStuck->HasEnded());
}

using TPoolConfig = KvConfigTest::TInstalledConfig;

TEST(TaskWorkerPoolTest, TheShutdownTimeOutAndThePriorityComeFromTheConfiguration) {
  TKvGlobalConfig* const lPrevious = KvGlobalConfig();
  {
    TPoolConfig lConfig;
    EXPECT_EQ(TKvTaskWorkerPool::ConfiguredShutdownTimeout(), std::chrono::seconds(10));
    const struct {
      double theSeconds;
      std::chrono::milliseconds theTimeout;
    } lCases[] = {{2.5, 2500ms}, {0, 0ms}, {-3, 0ms}, {std::nan(""), 0ms}};
    for (const auto& lCase : lCases) {
      lConfig.GetInternals()->WorkerShutdownTimeout = lCase.theSeconds;
      EXPECT_EQ(TKvTaskWorkerPool::ConfiguredShutdownTimeout(), lCase.theTimeout) << lCase.theSeconds;
    }
    lConfig.GetInternals()->WorkerShutdownTimeout = 1e300;
    EXPECT_GT(TKvTaskWorkerPool::ConfiguredShutdownTimeout(), std::chrono::hours(24 * 365));

    lConfig.GetInternals()->WorkerPriority = tpLowest;
    TKvTaskWorkerPool lPool;
    EXPECT_EQ(lPool.AllocateWorker()->GetPriority(), tpLowest);
    lPool.FinalizeWorkerManager();
    EXPECT_EQ(lPool.BusyCount(), 0);
  }
  SetKvGlobalConfig(lPrevious);
}

}  // namespace
