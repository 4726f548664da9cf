#include "Shapes/uKvSlantRectangleShape.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Model/Objects/uBand.h"
#include "support/KvModelTestSupport.h"
#include "support/KvShapeTestSupport.h"

using KvModelTest::Outcome;

namespace {

using KvShapeTest::Band;
using KvShapeTest::Sorted;
using KvShapeTest::SortedCorners;
using KvShapeTest::TCorners;

// A slant of full length or full width lies along a side of the 1000 x 500 piece, on one line with the side it
// meets. Such a piece is the full rectangle and grows like one; a band on the slant stands out by its thickness
// along the slant only, with a square step where the slant ends.
TEST(SlantRectangleShapeTest, ASlantAlongASideGrowsWithoutError) {
  struct TCase {
    TSlantCorner Corner;
    int32_t V, H;
    TCorners SlantBanded;  // the gross outline with a band of 5 on the slant only
  };
  const std::vector<TCase> lCases = {
      {scTopLeft, 300, 1000, {{-5, 0}, {1000, 0}, {1000, 500}, {0, 500}, {0, 200}, {-5, 200}}},
      {scTopLeft, 500, 200, {{0, -5}, {800, -5}, {800, 0}, {1000, 0}, {1000, 500}, {0, 500}}},
      {scTopRight, 300, 1000, {{0, 0}, {1005, 0}, {1005, 200}, {1000, 200}, {1000, 500}, {0, 500}}},
      {scTopRight, 500, 200, {{0, 0}, {200, 0}, {200, -5}, {1000, -5}, {1000, 500}, {0, 500}}},
      {scBottomRight, 300, 1000, {{0, 0}, {1000, 0}, {1000, 300}, {1005, 300}, {1005, 500}, {0, 500}}},
      {scBottomRight, 500, 200, {{0, 0}, {1000, 0}, {1000, 505}, {200, 505}, {200, 500}, {0, 500}}},
      {scBottomLeft, 300, 1000, {{0, 0}, {1000, 0}, {1000, 500}, {-5, 500}, {-5, 300}, {0, 300}}},
      {scBottomLeft, 500, 200, {{0, 0}, {1000, 0}, {1000, 500}, {800, 500}, {800, 505}, {0, 505}}},
  };
  const TCorners lGrown = Sorted({{-10, -10}, {1010, -10}, {1010, 510}, {-10, 510}});
  const TCorners lShrunk = Sorted({{10, 10}, {990, 10}, {990, 490}, {10, 490}});
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(fmt::format("corner {} V {} H {}", static_cast<int>(lCase.Corner), lCase.V, lCase.H));
    TKvSlantRectangleShape lShape;
    lShape.SetParamByName("slantCorner", lCase.Corner);
    lShape.SetParamByName("vertLength", lCase.V);
    lShape.SetParamByName("horzLength", lCase.H);
    EXPECT_EQ(SortedCorners(lShape.GetNetPath(1000, 500, 10, 0)), lGrown);
    EXPECT_EQ(SortedCorners(lShape.GetNetPath(1000, 500, 0, 10)), lShrunk);
    lShape.SetEdgeBandByName("slantVeneerId", Band(5));
    EXPECT_EQ(SortedCorners(lShape.GetGrossPath(1000, 500, 0, 0)), Sorted(lCase.SlantBanded));
    // The same band on every edge is one uniform growth; a margin beyond the thinnest band shrinks the result.
    for (int32_t lEdge = 0; lEdge < 4; ++lEdge) lShape.SetEdgeBandByIndex(lEdge, lShape.GetEdgeBandByIndex(4));
    EXPECT_EQ(SortedCorners(lShape.GetGrossPath(1000, 500, 5, 0)), lGrown);
    lShape.SetEdgeBandByName("leftVeneerId", Band(3));
    EXPECT_EQ(Outcome([&] { lShape.GetGrossPath(1000, 500, 0, 8); }), "ok");
    EXPECT_EQ(Outcome([&] { lShape.GetGrossPath(1000, 500, 20, 0); }), "ok");
  }
}

// A piece of L = 1000, W = 500, V = 300, H = 200 with the top-left corner cut: a band on the slant alone
// moves the slant out by its thickness and leaves the other four sides where they are.
TEST(SlantRectangleShapeTest, ABandOnTheSlantMovesOnlyTheSlant) {
  TKvSlantRectangleShape lShape;
  lShape.SetParamByName("vertLength", 300);
  lShape.SetParamByName("horzLength", 200);
  lShape.SetEdgeBandByName("slantVeneerId", Band(5));
  const std::string lGross = lShape.GetGrossPath(1000, 500, 0, 0);
  const auto lContours = KvShapeTest::Contours(lGross);
  ASSERT_EQ(lContours.size(), 1u) << lGross;
  const KvShapeTest::TBoundsD lBounds = KvShapeTest::Bounds(lContours.front());
  EXPECT_NEAR(lBounds.Right, 1000.0, 0.01);
  EXPECT_NEAR(lBounds.Bottom, 500.0, 0.01);
  // The slant (0, 200) - (800, 0) moves by 5 along its outward normal; its strip keeps the slant's full length,
  // so its outer corners stand out a little beyond the left side and the top.
  const double lSlant = std::hypot(800.0, 200.0);
  const double lNx = -200.0 / lSlant, lNy = -800.0 / lSlant;
  EXPECT_NEAR(lBounds.Left, 5.0 * lNx, 0.06);
  EXPECT_NEAR(lBounds.Top, 5.0 * lNy, 0.06);
  const double lArea = KvShapeTest::Area(lContours.front());
  const double lNominal = 1000.0 * 500.0 - 800.0 * 200.0 / 2.0;
  EXPECT_GT(lArea, lNominal + 5.0 * lSlant - 1.0);
  EXPECT_LT(lArea, lNominal + 5.0 * lSlant + 5.0 * 5.0 * 4.0);
  // The middle of the moved slant lies on the outline.
  EXPECT_TRUE(KvShapeTest::InsideOrOn({400.0 + 5.0 * lNx, 100.0 + 5.0 * lNy}, lContours.front(), 0.06));
  EXPECT_TRUE(KvShapeTest::Contains(lContours.front(), KvShapeTest::Contours(lShape.GetNetPath(1000, 500, 0, 0))[0]));
}

}  // namespace
