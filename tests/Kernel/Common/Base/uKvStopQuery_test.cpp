// The stop poll of the long loops: the query is put on the first pass and then every so many, its first yes is
// kept, and a loop without a query never stops.
#include "Base/uKvStopQuery.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(KvStopPollTest, TheQueryIsPutOnTheFirstPassThenEveryNthAndItsYesIsKept) {
  struct TCase {
    std::uint32_t theEvery;
    std::int32_t theYesFrom;               // the query says yes from its n-th question on
    std::vector<std::int32_t> theAskedAt;  // the passes that put it (0-based), up to pass 9
    std::int32_t theDueFrom;               // the first pass that is due
  };
  for (const TCase& c :
       {TCase{1, 3, {0, 1, 2}, 2}, TCase{4, 2, {0, 4}, 4}, TCase{4, 1, {0}, 0}, TCase{0, 2, {0, 1}, 1},  // every pass
        TCase{5, 99, {0, 5}, 99}}) {
    SCOPED_TRACE(testing::Message() << "every " << c.theEvery << ", yes from " << c.theYesFrom);
    std::int32_t lQuestions = 0;
    std::int32_t lPass = 0;
    std::vector<std::int32_t> lAskedAt;
    const TKvStopQuery lQuery = [&] {
      lAskedAt.push_back(lPass);
      return ++lQuestions >= c.theYesFrom;
    };
    TKvStopPoll lPoll(&lQuery, c.theEvery);
    for (; lPass < 10; ++lPass) EXPECT_EQ(lPoll.Due(), lPass >= c.theDueFrom) << "pass " << lPass;
    EXPECT_EQ(lAskedAt, c.theAskedAt);
  }
}

TEST(KvStopPollTest, WithoutAQueryALoopNeverStops) {
  const TKvStopQuery lEmpty;
  for (const TKvStopQuery* lQuery : {static_cast<const TKvStopQuery*>(nullptr), &lEmpty}) {
    TKvStopPoll lPoll(lQuery, 1);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(lPoll.Due());
  }
}

}  // namespace
