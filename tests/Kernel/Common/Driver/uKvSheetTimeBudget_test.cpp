#include "Driver/uKvSheetTimeBudget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr double cNoLimit = std::numeric_limits<double>::infinity();

struct TBudgetCase {
  std::string theName;
  TKvSheetBudgetRequest theRequest;
  double theWindowS;
  double theSwitchS;
  bool theFastMethod;
};

class SheetTimeBudgetCases : public testing::TestWithParam<TBudgetCase> {};

TEST_P(SheetTimeBudgetCases, GiveTheWindowSwitchAndMethodOfTheSheet) {
  const TBudgetCase& lCase = GetParam();
  const TKvSheetBudget lBudget = TKvSheetTimeBudget::SheetBudget(lCase.theRequest);
  EXPECT_NEAR(lBudget.WindowS, lCase.theWindowS, 1e-9);
  EXPECT_NEAR(lBudget.DynMethodSwitchS, lCase.theSwitchS, 1e-9);
  EXPECT_EQ(lBudget.FastMethod, lCase.theFastMethod);
}

// Requests: task elapsed, remaining, sheet area, piece area, the try's switch. The reserve is a tenth of elapsed +
// remaining; a sheet counts as 0.8 of its area.
INSTANTIATE_TEST_SUITE_P(
    SheetTimeBudget, SheetTimeBudgetCases,
    testing::Values(
        // Without a time limit nothing changes.
        TBudgetCase{"NoLimit", {0, cNoLimit, 10, 1000, 0.3}, 0, 0.3, false},
        // 100 s left: 90 before the reserve, a share of 8 / 100 (12.5 sheets): 7.2 s, above three times the switch.
        TBudgetCase{"AmpleTime", {0, 100, 10, 100, 0.3}, 7.2, 0.3, false},
        // The time already spent counts into the reserve: a tenth of 10 + 90 s, 80 s before it, the same share.
        TBudgetCase{"ReserveOfTheWholeSpan", {10, 90, 10, 100, 0.3}, 6.4, 0.3, false},
        // Pieces for less than one sheet: the sheet takes all the time before the reserve.
        TBudgetCase{"LastSheetTakesTheRest", {0, 10, 10, 5, 0.3}, 9, 0.3, false},
        TBudgetCase{"NoPieceAreaCountsAsTheLastSheet", {0, 10, 10, 0, 0.3}, 9, 0.3, false},
        // 0.9 s x 0.08 = 72 ms: the search switches within a third of that.
        TBudgetCase{"ShortWindowLowersTheSwitch", {0, 1, 10, 100, 0.3}, 0.072, 0.024, false},
        // 0.9 s x 0.008 = 7.2 ms, under a tenth of the switch: the fast method from the start.
        TBudgetCase{"VeryShortWindowStartsInTheFastMethod", {0, 1, 10, 1000, 0.3}, 0.0072, 0.0024, true},
        // Past the finish line (the reserve reached) and past the limit: the shortest window, the fast method.
        TBudgetCase{"PastTheFinishLine",
                    {9, 0.5, 10, 100, 0.3},
                    TKvSheetTimeBudget::MinWindowS,
                    TKvSheetTimeBudget::MinWindowS / 3,
                    true},
        TBudgetCase{"PastTheLimit",
                    {12, -2, 10, 100, 0.3},
                    TKvSheetTimeBudget::MinWindowS,
                    TKvSheetTimeBudget::MinWindowS / 3,
                    true},
        // A try without the switch keeps it off; only the finish line brings the fast method.
        TBudgetCase{"SwitchOffStaysOff", {0, 1, 10, 1000, 0}, 0.0072, 0, false},
        TBudgetCase{"SwitchOffPastTheFinishLine", {9, 0.5, 10, 100, 0}, TKvSheetTimeBudget::MinWindowS, 0, true}),
    [](const testing::TestParamInfo<TBudgetCase>& aInfo) { return aInfo.param.theName; });

TEST(SheetTimeBudget, SheetsThatEachTakeTheirWholeWindowEndBeforeTheLimit) {
  // 40 sheets of pieces on sheets taken to hold 0.8 of their area, each attempt running its whole window: the
  // last one ends before the limit, the time kept back being what is left.
  const double lLimitS = 5;
  double lElapsed = 0;
  for (std::int32_t lSheetsLeft = 40; lSheetsLeft > 0; --lSheetsLeft) {
    const TKvSheetBudget lBudget =
        TKvSheetTimeBudget::SheetBudget({lElapsed, lLimitS - lElapsed, 1, lSheetsLeft * 0.8, 0.3});
    ASSERT_GT(lBudget.WindowS, 0);
    lElapsed += lBudget.WindowS;
  }
  EXPECT_LT(lElapsed, lLimitS);
  EXPECT_GE(lElapsed, lLimitS * (1 - TKvSheetTimeBudget::ReserveShare) - 1e-9);
}

}  // namespace
