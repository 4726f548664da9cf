/*
 * Checks how a process-wide thread budget is derived from core count and request, and how worker
 * slots are handed out and taken back. The budget is static state shared by the tests, so the
 * fixture sets the core count first, then initializes the budget, and puts both back afterwards.
 * The single-threaded cases follow exact counts through acquire and release. The last case runs
 * both calls from eight threads and compares the grants with a tally of its own.
 */
#include "Base/uKvThreadBudget.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/KvModelTestSupport.h"
#include "uZrSystem.h"

using KvModelTest::Outcome;

namespace {

// Each test sets the machine it runs on; afterwards the process budget is automatic again with no slot in use.
class ThreadBudgetTest : public testing::Test {
 protected:
  void TearDown() override {
    // The override goes first, so that the automatic budget set next is based on the real core
    // count. InitializeBudget also clears the slots in use, which SetBudget does not.
    TKvThreadBudget::OverrideProcessorCores(0);
    TKvThreadBudget::InitializeBudget(0);
  }
  static void OnMachineWith(std::int32_t aCores, std::int32_t aRequested = 0) {
    TKvThreadBudget::OverrideProcessorCores(aCores);
    TKvThreadBudget::InitializeBudget(aRequested);
  }
};

TEST_F(ThreadBudgetTest, BudgetIsTheCoreCountCappedAtSixteen) {
  struct TCase {
    std::int32_t theCores;
    std::int32_t theRequested;
    std::int32_t theBudget;
  };
  // A positive request can lower the budget but not lift it above the cores or sixteen: 12 on 8
  // cores gives 8, 20 on 32 cores gives 16, and 3 on 32 cores stays 3.
  for (const TCase& lCase : std::vector<TCase>{
           {32, 0, 16}, {16, 0, 16}, {1, 0, 1}, {8, 4, 4}, {8, 12, 8}, {32, 20, 16}, {32, 3, 3}, {1, 5, 1}}) {
    OnMachineWith(lCase.theCores, lCase.theRequested);
    EXPECT_EQ(TKvThreadBudget::GetBudget(), lCase.theBudget) << lCase.theCores << " cores, " << lCase.theRequested;
    EXPECT_EQ(TKvThreadBudget::GetAvailableWorkers(), lCase.theBudget);
  }
}

TEST_F(ThreadBudgetTest, CoreCountIsTheMachinesPhysicalCoresUnlessOverridden) {
  TKvThreadBudget::OverrideProcessorCores(0);
  EXPECT_EQ(TKvThreadBudget::CountProcessorCores(), ZrCountAvailableCores());
  EXPECT_GE(TKvThreadBudget::CountProcessorCores(), 1);
  TKvThreadBudget::OverrideProcessorCores(7);
  EXPECT_EQ(TKvThreadBudget::CountProcessorCores(), 7);
  // A negative override counts as no override, just like 0.
  TKvThreadBudget::OverrideProcessorCores(-3);
  EXPECT_EQ(TKvThreadBudget::CountProcessorCores(), ZrCountAvailableCores());
}

TEST_F(ThreadBudgetTest, NegativeBudgetIsAProgrammingError) {
  OnMachineWith(8, 4);
  EXPECT_EQ(Outcome([] { TKvThreadBudget::SetBudget(-1); }),
            "EAssertionFailed: TKvThreadBudget.Budget must be >= 0 (0 = automatic capped budget) "
            "(Kernel/Common/uKvThreadBudget)");
  // The refused value changes nothing: the budget of 4 set before is still in force.
  EXPECT_EQ(TKvThreadBudget::GetBudget(), 4);
}

TEST_F(ThreadBudgetTest, GrantsOnlyWhatIsFreeAndTakesBackOnlyPositiveCounts) {
  OnMachineWith(8, 4);
  EXPECT_EQ(TKvThreadBudget::AcquireThreadBudgetWorkers(2), 2);
  EXPECT_EQ(TKvThreadBudget::AcquireThreadBudgetWorkers(3), 2);  // only 2 free
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 4);
  EXPECT_EQ(TKvThreadBudget::GetAvailableWorkers(), 0);
  EXPECT_EQ(TKvThreadBudget::AcquireThreadBudgetWorkers(1), 0);  // none free: nothing changes
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 4);
  // A request of nothing or less takes nothing, not negative slots.
  EXPECT_EQ(TKvThreadBudget::ReleaseThreadBudgetWorkers(3), 1);
  EXPECT_EQ(TKvThreadBudget::AcquireThreadBudgetWorkers(0), 0);
  EXPECT_EQ(TKvThreadBudget::AcquireThreadBudgetWorkers(-2), 0);
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 1);
  // Release answers with the count still in use, so handing back nothing or less gives the
  // unchanged 1.
  EXPECT_EQ(TKvThreadBudget::ReleaseThreadBudgetWorkers(0), 1);
  EXPECT_EQ(TKvThreadBudget::ReleaseThreadBudgetWorkers(-5), 1);
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 1);

  // A lower budget with slots still out: none free until they come back; in use is not reset by SetBudget.
  EXPECT_EQ(TKvThreadBudget::AcquireThreadBudgetWorkers(3), 3);
  // Four slots are out against a budget of 2. What is available stops at 0 and does not become -2.
  TKvThreadBudget::SetBudget(2);
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 4);
  EXPECT_EQ(TKvThreadBudget::GetAvailableWorkers(), 0);
  EXPECT_EQ(TKvThreadBudget::AcquireThreadBudgetWorkers(1), 0);
  EXPECT_EQ(TKvThreadBudget::ReleaseThreadBudgetWorkers(4), 0);
  EXPECT_EQ(TKvThreadBudget::GetAvailableWorkers(), 2);
  // Leaves one slot out, so that the reset by InitializeBudget has something to clear.
  TKvThreadBudget::AcquireThreadBudgetWorkers(1);
  TKvThreadBudget::InitializeBudget(0);
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
  EXPECT_EQ(TKvThreadBudget::GetBudget(), 8);
}

TEST_F(ThreadBudgetTest, ConcurrentAcquirersNeverExceedTheBudget) {
  constexpr std::int32_t lBudget = 5;
  constexpr int lThreads = 8;
  constexpr int lRounds = 20000;
  OnMachineWith(lBudget);
  // Every thread adds what it was granted to lHeld before it releases it: lHeld is the truth in use.
  std::atomic<std::int32_t> lHeld{0};
  std::atomic<std::int32_t> lMaxHeld{0};
  std::atomic<std::int64_t> lGrantedTotal{0};
  std::atomic<bool> lOverGranted{false};
  std::vector<std::thread> lWorkers;
  for (int lThread = 0; lThread < lThreads; ++lThread) {
    lWorkers.emplace_back([&, lThread] {
      for (int lRound = 0; lRound < lRounds; ++lRound) {
        // The wish cycles through 1, 2 and 3, shifted by thread: thread 2 asks for 3 in round 0
        // and for 1 in round 1.
        const std::int32_t lWanted = 1 + (lThread + lRound) % 3;
        const std::int32_t lGranted = TKvThreadBudget::AcquireThreadBudgetWorkers(lWanted);
        if (lGranted < 0 || lGranted > lWanted) lOverGranted = true;
        if (lGranted == 0) continue;
        // fetch_add returns the value before the addition, so this thread's grant is added once
        // more to get the total.
        const std::int32_t lNow = lHeld.fetch_add(lGranted) + lGranted;
        std::int32_t lSeen = lMaxHeld.load();
        // A failed exchange reloads lSeen, so the loop ends once this total is stored or another
        // thread has stored one at least as high.
        while (lNow > lSeen && !lMaxHeld.compare_exchange_weak(lSeen, lNow)) {
        }
        lGrantedTotal += lGranted;
        // The tally drops before the slots go back. The other way round, another thread could
        // acquire them and add its grant while this one is still counted, and lMaxHeld could pass
        // 5 without any fault in the budget.
        lHeld.fetch_sub(lGranted);
        TKvThreadBudget::ReleaseThreadBudgetWorkers(lGranted);
      }
    });
  }
  for (std::thread& lWorker : lWorkers) lWorker.join();
  EXPECT_FALSE(lOverGranted);
  EXPECT_LE(lMaxHeld.load(), lBudget);
  EXPECT_GT(lGrantedTotal.load(), 0);
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
  EXPECT_EQ(TKvThreadBudget::GetAvailableWorkers(), lBudget);
}

}  // namespace
