#include <gtest/gtest.h>

#include <vector>

#include "uKvCellGrowth.h"

namespace {

KvIntBox Box(int64_t aLeft, int64_t aBottom, int64_t aRight, int64_t aTop) {
  return {aRight, aLeft, aTop, aBottom, (aRight - aLeft) * (aTop - aBottom)};
}

void ExpectAllFree(const KvCellSet& aSet) {
  for (const KvCellPtr& lCell : aSet.Cells) EXPECT_FALSE(lCell->Used);
}

TEST(KvCellSet, NeighboursShareTheirFullEdge) {
  // Two side by side of equal height, a taller one beside them, and one on top of the first.
  const KvCellSet lSet =
      KvBuildCellSet({Box(0, 0, 10, 10), Box(10, 0, 20, 10), Box(20, 0, 30, 15), Box(0, 10, 10, 20)}, 0, 0);
  ASSERT_EQ(lSet.Cells.size(), 4u);
  EXPECT_EQ(lSet.Order, (std::vector<int32_t>{0, 1, 2, 3}));
  const auto lFind = [&](int64_t aLeft, int64_t aBottom) {
    for (const KvCellPtr& lCell : lSet.Cells)
      if (lCell->Box.MinX == aLeft && lCell->Box.MinY == aBottom) return lCell;
    return KvCellPtr();
  };
  EXPECT_EQ(lFind(0, 0)->Links[1].lock(), lFind(10, 0));
  EXPECT_EQ(lFind(10, 0)->Links[3].lock(), lFind(0, 0));
  EXPECT_EQ(lFind(10, 0)->Links[1].lock(), nullptr);
  EXPECT_EQ(lFind(0, 0)->Links[0].lock(), lFind(0, 10));
  EXPECT_EQ(lFind(0, 10)->Links[2].lock(), lFind(0, 0));
  EXPECT_EQ(lFind(0, 10)->Links[0].lock(), nullptr);
}

TEST(KvGrowTry, OneCellIsAcceptedWhenItsSizesPass) {
  std::mt19937 lRandom(0);
  for (const auto& [lOne, lTwo, lAccepted] :
       std::vector<std::tuple<int64_t, int64_t, size_t>>{{9, 5, 1}, {5, 9, 1}, {6, 6, 0}, {5, 10, 0}}) {
    KvCellSet lSet = KvBuildCellSet({Box(0, 0, 5, 9)}, lOne, lTwo);
    for (int lFlag : {0, 1}) {
      EXPECT_EQ(KvGrowTry(lSet, lFlag, lRandom).size(), lAccepted) << lOne << " / " << lTwo;
      ExpectAllFree(lSet);
    }
  }
  KvCellSet lSet = KvBuildCellSet({Box(0, 0, 500, 900)}, 0, 0);
  EXPECT_EQ(KvGrowTry(lSet, 0, lRandom), (std::vector<KvRect>{{9, 5, 0, 0, 45}}));
}

TEST(KvGrowTry, GreedyGrowthTakesNorthOnEqualTotals) {
  // The corner cell has a cell of equal area north and east of it. Seeded first, it grows north; then east is
  // closed, since the cell east of the new north-east corner is missing.
  std::mt19937 lRandom(0);
  KvCellSet lSet = KvBuildCellSet({Box(0, 0, 10, 10), Box(0, 10, 10, 20), Box(10, 0, 20, 10)}, 0, 0);
  int lCornerFirst = 0;
  for (int lTry = 0; lTry < 12; ++lTry) {
    const std::vector<KvRect> lRects = KvGrowTry(lSet, 0, lRandom);
    ExpectAllFree(lSet);
    ASSERT_EQ(lRects.size(), 2u);
    const KvIntBox& lFirstSeed = lSet.Cells[static_cast<size_t>(lSet.Order[0])]->Box;
    if (lFirstSeed.MinX != 0 || lFirstSeed.MinY != 0) continue;
    ++lCornerFirst;
    EXPECT_EQ(lRects[0], (KvRect{0.2, 0.1, 0, 0, 0.1 * 0.2}));
  }
  EXPECT_GT(lCornerFirst, 0);
}

TEST(KvBoundedDraw, EvenOverItsRange) {
  std::mt19937 lRandom(0);
  std::vector<int> lCounts(3);
  for (int lDraw = 0; lDraw < 3000; ++lDraw) ++lCounts[KvBoundedDraw(lRandom, 3)];
  for (int lCount : lCounts) EXPECT_NEAR(lCount, 1000, 100);
  EXPECT_EQ(KvBoundedDraw(lRandom, 1), 0u);
}

}  // namespace
