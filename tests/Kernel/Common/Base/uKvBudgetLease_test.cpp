/*
 * Checks that a lease takes worker slots out of the shared count in TKvThreadBudget when it is
 * built and gives them back exactly once, however it ends. The fixture sets that static budget to
 * eight slots around each test, and the tests compare Granted() of a lease with GetWorkersInUse()
 * of the budget. They cover scope exit, exceptions, early release, moves, requests larger than the
 * rest, and use from several threads.
 */
#include "Base/uKvBudgetLease.h"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Base/uKvThreadBudget.h"

namespace {

// Every test runs on an eight-slot budget with no slot in use; afterwards the budget is automatic again.
class BudgetLeaseThreadTest : public testing::Test {
 protected:
  void SetUp() override {
    TKvThreadBudget::OverrideProcessorCores(8);
    TKvThreadBudget::InitializeBudget(8);
  }
  // The budget is static state that outlives the fixture, so an override left in place would reach
  // the tests that run afterwards.
  void TearDown() override {
    TKvThreadBudget::OverrideProcessorCores(0);
    TKvThreadBudget::InitializeBudget(0);
  }
};

TEST_F(BudgetLeaseThreadTest, EveryWayOutOfTheScopeGivesTheSlotsBack) {
  {
    const TKvBudgetLease lLease(3);
    EXPECT_EQ(lLease.Granted(), 3);
    EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 3);
  }
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0) << "normal end";

  EXPECT_THROW(
      {
        const TKvBudgetLease lLease(5);
        EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 5);
        throw std::runtime_error("search failed");
      },
      std::runtime_error);
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0) << "exception";

  {
    TKvBudgetLease lLease(4);
    lLease.Release();
    EXPECT_EQ(lLease.Granted(), 0);
    EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0) << "early release";
    lLease.Release();
  }
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0) << "early release is not given back twice";
}

TEST_F(BudgetLeaseThreadTest, MovedSlotsAreGivenBackOnceByTheirLastOwner) {
  TKvBudgetLease lOuter;
  {
    TKvBudgetLease lFirst(2);
    TKvBudgetLease lSecond(std::move(lFirst));
    EXPECT_EQ(lFirst.Granted(), 0);  // NOLINT(bugprone-use-after-move): a moved-from lease holds nothing
    EXPECT_EQ(lSecond.Granted(), 2);
    lOuter = std::move(lSecond);
  }
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 2) << "the moved-from leases gave nothing back";
  // The temporary takes its 3 slots while lOuter still holds 2, so 5 are in use until the
  // assignment returns the old 2.
  lOuter = TKvBudgetLease(3);
  EXPECT_EQ(lOuter.Granted(), 3);
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 3) << "assigning over a lease gives its old slots back";
  auto& lSelf = lOuter;
  lOuter = std::move(lSelf);
  EXPECT_EQ(lOuter.Granted(), 3) << "self-assignment keeps the slots";
  lOuter.Release();
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
}

TEST_F(BudgetLeaseThreadTest, GrantIsWhatTheBudgetHasLeft) {
  struct TCase {
    std::int32_t theHeld;
    std::int32_t theRequested;
    std::int32_t theGranted;
  };
  // The grant is the request cut to what is left: with 6 of 8 held, a request for 5 gets 2. Zero
  // and negative requests get 0.
  for (const TCase& c : std::vector<TCase>{{0, 8, 8}, {0, 20, 8}, {6, 5, 2}, {8, 1, 0}, {0, 0, 0}, {0, -2, 0}}) {
    const TKvBudgetLease lHeld(c.theHeld);
    const TKvBudgetLease lLease(c.theRequested);
    EXPECT_EQ(lLease.Granted(), c.theGranted) << c.theHeld << " held, " << c.theRequested << " requested";
  }
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
}

TEST_F(BudgetLeaseThreadTest, ConcurrentLeasesNeverExceedTheBudgetAndAllComeBack) {
  std::atomic<bool> lOverBudget{false};
  std::vector<std::thread> lThreads;
  for (std::int32_t t = 0; t < 6; ++t)
    lThreads.emplace_back([&lOverBudget, t] {
      for (std::int32_t i = 0; i < 2000; ++i) {
        // Requests run from 1 to 3 slots, so six threads can ask for up to 18 of the 8 and some
        // grants have to be cut.
        TKvBudgetLease lLease(1 + (i + t) % 3);
        if (TKvThreadBudget::GetWorkersInUse() > 8) lOverBudget = true;
        // Even rounds release by hand and odd ones leave it to the destructor, so both ways of
        // returning slots compete.
        if (i % 2 == 0) lLease.Release();
      }
    });
  for (std::thread& t : lThreads) t.join();
  EXPECT_FALSE(lOverBudget.load());
  EXPECT_EQ(TKvThreadBudget::GetWorkersInUse(), 0);
}

}  // namespace
