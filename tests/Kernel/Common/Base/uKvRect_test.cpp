#include "Base/uKvRect.h"

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The random rectangles start within 0 .. cGrid and reach at most cReach further, so the cells from -cReach to
// cGrid + cReach hold all of them.
constexpr std::int64_t cGrid = 8;
constexpr std::int64_t cReach = 5;
constexpr std::int64_t cSpan = cGrid + 2 * cReach;

// The cells aRect covers, one flag per cell, counted directly from the cell rule.
std::vector<bool> CellsOf(const TKvRect& aRect) {
  std::vector<bool> lCells(cSpan * cSpan, false);
  for (std::int64_t y = -cReach; y < cGrid + cReach; ++y)
    for (std::int64_t x = -cReach; x < cGrid + cReach; ++x)
      lCells[static_cast<std::size_t>((y + cReach) * cSpan + x + cReach)] =
          x >= aRect.Left && x < aRect.Right && y >= aRect.Top && y < aRect.Bottom;
  return lCells;
}

std::int64_t Count(const std::vector<bool>& aCells) {
  std::int64_t n = 0;
  for (const bool c : aCells) n += c ? 1 : 0;
  return n;
}

// Random rectangles on the grid, empty and inverted ones included (a right edge left of the left one).
TKvRect RandomRect(std::mt19937& aRandom) {
  std::uniform_int_distribution<std::int64_t> lEdge(0, cGrid);
  std::uniform_int_distribution<std::int64_t> lSize(-1, cReach);
  const std::int64_t x = lEdge(aRandom), y = lEdge(aRandom);
  return KvRectOf(x, y, lSize(aRandom), lSize(aRandom));
}

TEST(KvRectTest, PredicatesAgreeWithCellCountsOfRandomRectangles) {
  std::mt19937 lRandom(20270102);
  for (int i = 0; i < 20000; ++i) {
    const TKvRect a = RandomRect(lRandom), b = RandomRect(lRandom);
    const std::vector<bool> lA = CellsOf(a), lB = CellsOf(b);
    std::int64_t lCommon = 0;
    bool lInside = true;
    for (std::size_t c = 0; c < lA.size(); ++c) {
      lCommon += lA[c] && lB[c] ? 1 : 0;
      if (lB[c] && !lA[c]) lInside = false;
    }
    SCOPED_TRACE(testing::Message() << "a (" << a.Left << "," << a.Top << ")-(" << a.Right << "," << a.Bottom
                                    << "), b (" << b.Left << "," << b.Top << ")-(" << b.Right << "," << b.Bottom
                                    << ")");
    ASSERT_EQ(a.Field(), Count(lA));
    ASSERT_EQ(a.Empty(), Count(lA) == 0);
    ASSERT_EQ(KvRectOverlapArea(a, b), lCommon);
    ASSERT_EQ(KvRectsOverlap(a, b), lCommon > 0);
    ASSERT_EQ(KvRectsOverlap(a, b), KvRectsOverlap(b, a));
    ASSERT_EQ(KvRectIntersection(a, b).Field(), lCommon);
    // Containment is about edges: a non-empty inner rectangle is contained exactly when its cells are.
    if (!b.Empty()) {
      ASSERT_EQ(KvRectContains(a, b), lInside);
    }
  }
}

TEST(KvRectTest, TouchingEdgesAndCornersAreNoOverlap) {
  const TKvRect lBase = KvRectOf(10, 10, 5, 5);
  struct TCase {
    const char* theName;
    TKvRect theOther;
    bool theOverlaps;
    std::int64_t theArea;
  };
  for (const TCase& c : std::vector<TCase>{{"right edge", KvRectOf(15, 10, 5, 5), false, 0},
                                           {"left edge", KvRectOf(5, 12, 5, 2), false, 0},
                                           {"bottom edge", KvRectOf(10, 15, 5, 5), false, 0},
                                           {"corner", KvRectOf(15, 15, 1, 1), false, 0},
                                           {"one cell in", KvRectOf(14, 14, 5, 5), true, 1},
                                           {"same", lBase, true, 25},
                                           {"zero length inside", KvRectOf(12, 10, 0, 5), false, 0}}) {
    EXPECT_EQ(KvRectsOverlap(lBase, c.theOther), c.theOverlaps) << c.theName;
    EXPECT_EQ(KvRectOverlapArea(lBase, c.theOther), c.theArea) << c.theName;
  }
  EXPECT_TRUE(KvRectContains(lBase, lBase));
  EXPECT_TRUE(KvRectContains(lBase, KvRectOf(10, 10, 5, 1)));
  EXPECT_FALSE(KvRectContains(lBase, KvRectOf(10, 10, 6, 1)));
}

}  // namespace
