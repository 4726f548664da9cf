/*
 * Checks that a scope guard runs its action once when its scope ends, normally or by an exception,
 * and not after Dismiss. Moving a guard hands the action, or its dismissed state, to the new
 * owner.
 */
#include "Base/uKvScopeGuard.h"

#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

namespace {

TEST(ScopeGuardTest, UndoRunsOnReturnAndOnExceptionUnlessDismissed) {
  int lUndone = 0;
  {
    const auto lGuard = MakeScopeGuard([&] { ++lUndone; });
  }
  EXPECT_EQ(lUndone, 1) << "normal end";

  EXPECT_THROW(
      {
        const auto lGuard = MakeScopeGuard([&] { ++lUndone; });
        throw std::runtime_error("step failed");
      },
      std::runtime_error);
  EXPECT_EQ(lUndone, 2) << "exception";

  {
    auto lGuard = MakeScopeGuard([&] { ++lUndone; });
    lGuard.Dismiss();
  }
  EXPECT_EQ(lUndone, 2) << "dismissed";
}

TEST(ScopeGuardTest, MovedGuardRunsItsActionOnce) {
  int lUndone = 0;
  {
    auto lFirst = MakeScopeGuard([&] { ++lUndone; });
    {
      auto lSecond = std::move(lFirst);
      EXPECT_EQ(lUndone, 0);
    }
    EXPECT_EQ(lUndone, 1) << "the new owner runs it";
  }
  EXPECT_EQ(lUndone, 1) << "the moved-from guard does not";

  {
    auto lFirst = MakeScopeGuard([&] { ++lUndone; });
    lFirst.Dismiss();
    // Both guards end here without running the action, so the count stays at the 1 left by the
    // first block.
    auto lSecond = std::move(lFirst);
  }
  EXPECT_EQ(lUndone, 1) << "a dismissed guard stays dismissed when moved";
}

}  // namespace
