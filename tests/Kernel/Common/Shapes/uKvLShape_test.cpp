#include "Shapes/uKvLShape.h"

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

// H = L or V = W leaves a recess without length or without width: the piece is the full 1000 x 500 rectangle,
// one recess side has no length and the other runs on along an outer side. It grows like the rectangle; a band
// on the remaining recess side stands out along that side only, with a square step where it ends.
TEST(LShapeTest, ARecessOfNoLengthOrWidthGrowsWithoutError) {
  struct TCase {
    TRecessedCorner Corner;
    int32_t V, H;
    std::string BandedEdge;
    TCorners Banded;  // the gross outline with a band of 5 on BandedEdge only
  };
  const std::vector<TCase> lCases = {
      {rcTopLeft, 300, 1000, "recessVertVeneerId", {{-5, 0}, {1000, 0}, {1000, 500}, {0, 500}, {0, 200}, {-5, 200}}},
      {rcTopLeft, 500, 400, "recessHorzVeneerId", {{0, -5}, {600, -5}, {600, 0}, {1000, 0}, {1000, 500}, {0, 500}}},
      {rcTopRight,
       300,
       1000,
       "recessVertVeneerId",
       {{0, 0}, {1005, 0}, {1005, 200}, {1000, 200}, {1000, 500}, {0, 500}}},
      {rcTopRight, 500, 400, "recessHorzVeneerId", {{0, 0}, {400, 0}, {400, -5}, {1000, -5}, {1000, 500}, {0, 500}}},
      {rcBottomRight,
       300,
       1000,
       "recessVertVeneerId",
       {{0, 0}, {1000, 0}, {1000, 300}, {1005, 300}, {1005, 500}, {0, 500}}},
      {rcBottomRight,
       500,
       400,
       "recessHorzVeneerId",
       {{0, 0}, {1000, 0}, {1000, 505}, {400, 505}, {400, 500}, {0, 500}}},
      {rcBottomLeft, 300, 1000, "recessVertVeneerId", {{0, 0}, {1000, 0}, {1000, 500}, {-5, 500}, {-5, 300}, {0, 300}}},
      {rcBottomLeft,
       500,
       400,
       "recessHorzVeneerId",
       {{0, 0}, {1000, 0}, {1000, 500}, {600, 500}, {600, 505}, {0, 505}}},
  };
  const TCorners lGrown = Sorted({{-10, -10}, {1010, -10}, {1010, 510}, {-10, 510}});
  const TCorners lShrunk = Sorted({{10, 10}, {990, 10}, {990, 490}, {10, 490}});
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(fmt::format("corner {} V {} H {}", static_cast<int>(lCase.Corner), lCase.V, lCase.H));
    TKvLShape lShape;
    lShape.SetParamByName("recessedCorner", lCase.Corner);
    lShape.SetParamByName("vertLength", lCase.V);
    lShape.SetParamByName("horzLength", lCase.H);
    EXPECT_EQ(SortedCorners(lShape.GetNetPath(1000, 500, 10, 0)), lGrown);
    EXPECT_EQ(SortedCorners(lShape.GetNetPath(1000, 500, 0, 10)), lShrunk);
    const auto lBand = Band(5);
    lShape.SetEdgeBandByName(lCase.BandedEdge, lBand);
    EXPECT_EQ(SortedCorners(lShape.GetGrossPath(1000, 500, 0, 0)), Sorted(lCase.Banded));
    // The thinnest band's shortfall against the margin shrinks the banded outline.
    EXPECT_EQ(Outcome([&] { lShape.GetGrossPath(1000, 500, 0, 3); }), "ok");
    for (int32_t lEdge = 0; lEdge < lShape.GetEdgeCount(); ++lEdge) lShape.SetEdgeBandByIndex(lEdge, lBand);
    EXPECT_EQ(SortedCorners(lShape.GetGrossPath(1000, 500, 5, 0)), lGrown);
  }
}

// V = 0 or H = 0 leaves a recess across the full width or length: what remains is a rectangle with a side of no
// width that runs out and back again. That outline is still written as it is, but it cannot be grown.
TEST(LShapeTest, ARecessAcrossThePieceLeavesASideThatTurnsBack) {
  struct TCase {
    TRecessedCorner Corner;
    int32_t V, H;
    std::string Net;
    std::string Error;
  };
  const std::vector<TCase> lCases = {
      {rcTopLeft, 0, 400, "M600.00,0.00 L1000.00,0.00 L1000.00,500.00 L0.00,500.00 L0.00,500.00 L600.00,500.00 Z",
       "Failed intersection at edges 2 & 3"},
      {rcTopRight, 0, 400, "M0.00,0.00 L400.00,0.00 L400.00,500.00 L1000.00,500.00 L1000.00,500.00 L0.00,500.00 Z",
       "Failed intersection at edges 2 & 3"},
      {rcBottomRight, 300, 0, "M0.00,0.00 L1000.00,0.00 L1000.00,300.00 L0.00,300.00 L0.00,500.00 L0.00,500.00 Z",
       "Failed intersection at edges 3 & 4"},
      {rcBottomLeft, 300, 0, "M0.00,0.00 L1000.00,0.00 L1000.00,500.00 L1000.00,500.00 L1000.00,300.00 L0.00,300.00 Z",
       "Failed intersection at edges 1 & 2"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(fmt::format("corner {} V {} H {}", static_cast<int>(lCase.Corner), lCase.V, lCase.H));
    TKvLShape lShape;
    lShape.SetParamByName("recessedCorner", lCase.Corner);
    lShape.SetParamByName("vertLength", lCase.V);
    lShape.SetParamByName("horzLength", lCase.H);
    EXPECT_EQ(lShape.GetNetPath(1000, 500, 0, 0), lCase.Net);
    EXPECT_EQ(Outcome([&] { lShape.GetNetPath(1000, 500, 10, 0); }), "EArgumentException: " + lCase.Error);
    lShape.SetEdgeBandByName("topVeneerId", Band(5));
    EXPECT_EQ(Outcome([&] { lShape.GetGrossPath(1000, 500, 0, 0); }), "EArgumentException: " + lCase.Error);
  }
}

// A piece of L = 1000, W = 500, V = 300, H = 400 with the top-right corner recessed: the recess is
// 600 long and 200 wide, the piece's area 500000 - 120000; a margin shrinks it on every side, the inner corner
// included.
TEST(LShapeTest, TheRecessIsTheRestOfTheOuterSides) {
  TKvLShape lShape;
  lShape.SetParamByName("vertLength", 300);
  lShape.SetParamByName("horzLength", 400);
  lShape.SetParamByName("recessedCorner", rcTopRight);
  const auto lNet = KvShapeTest::Contours(lShape.GetNetPath(1000, 500, 0, 0));
  ASSERT_EQ(lNet.size(), 1u);
  EXPECT_DOUBLE_EQ(KvShapeTest::Area(lNet.front()), 380000.0);
  EXPECT_EQ(SortedCorners(lShape.GetNetPath(1000, 500, 0, 10)),
            Sorted({{10, 10}, {390, 10}, {390, 210}, {990, 210}, {990, 490}, {10, 490}}));
  EXPECT_EQ(SortedCorners(lShape.GetNetPath(1000, 500, 10, 0)),
            Sorted({{-10, -10}, {410, -10}, {410, 190}, {1010, 190}, {1010, 510}, {-10, 510}}));
}

}  // namespace
