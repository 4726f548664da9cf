// The thinning of ranked children: how many go, and that a child placing a piece survives.
#include "Ostra/Search/uKvOstraLearnedPruning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace ostra;

TEST(KvOstraLearnedPruning, TheDropCountFollowsTheRatioAndTheMinimumKept) {
  struct TCase {
    std::int32_t theCount;
    TKvOstraMlPrune theRatio;
    std::int32_t theDrop;
  };
  const TCase lCases[] = {
      {10, {1, 3, 3}, 3},                      // keeps 7
      {10, {1, 3, 9}, 1},                      // keeps 9
      {10, {1, 3, 11}, 0}, {3, {1, 3, 3}, 0},  // below the minimum of ranked children
      {4, {1, 3, 3}, 1},   {10, {0, 3, 3}, 0},
      {10, {1, 0, 3}, 0},  {10, {5, 3, 1}, 9},  // never more than all but the minimum kept
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(testing::Message() << c.theCount << " at " << c.theRatio.Numerator << "/" << c.theRatio.Denominator
                                    << " keep " << c.theRatio.MinKeep);
    EXPECT_EQ(MlPruneDropCount(c.theCount, 4, c.theRatio), c.theDrop);
  }
}

// Children are numbers here; "places more" is a flag per child.
TEST(KvOstraLearnedPruning, ThinningNeverDropsEveryChildThatPlacesAPiece) {
  struct TCase {
    const char* theName;
    std::vector<bool> thePlacesMore;
    std::size_t theDrop;
    std::vector<int> theKept;
  };
  const TCase lCases[] = {
      {"kept part places a piece", {false, true, false, false, true}, 2, {0, 1, 2}},
      {"the first dropped placer comes first", {false, false, false, false, true, true}, 3, {4, 0, 1}},
      {"no placer anywhere", {false, false, false, false}, 1, {0, 1, 2}},
      {"nothing dropped", {false, true}, 0, {0, 1}},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    std::vector<int> lChildren(c.thePlacesMore.size());
    std::iota(lChildren.begin(), lChildren.end(), 0);
    const std::size_t lKept =
        ThinRankedChildren(lChildren, c.theDrop, [&](int aChild) { return c.thePlacesMore[aChild]; });
    ASSERT_EQ(lKept, c.theKept.size());
    EXPECT_EQ(std::vector<int>(lChildren.begin(), lChildren.begin() + static_cast<std::ptrdiff_t>(lKept)), c.theKept);
    // Nothing is lost: the dropped part holds the others, for the caller to free.
    std::vector<int> lAll = lChildren;
    std::sort(lAll.begin(), lAll.end());
    for (int i = 0; i < static_cast<int>(lAll.size()); ++i) EXPECT_EQ(lAll[i], i);
  }
}
