#include "Shapes/uKvTrapezoidShape.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Model/Objects/uBand.h"
#include "Shapes/uKvRightTriangleShape.h"
#include "support/KvShapeTestSupport.h"

namespace {

using KvShapeTest::Band;
using KvShapeTest::Sorted;
using KvShapeTest::SortedCorners;
using KvShapeTest::TCorners;

// One slope over the full length leaves a top of no length: the right triangle whose hypotenuse is that slope.
// Its outlines are those of the triangle, band for band, whatever the surplus or margin (the top of no length
// carries no band and drops out).
TEST(TrapezoidShapeTest, ASlopeOverTheFullLengthIsARightTriangle) {
  struct TCase {
    int32_t LeftSlope, RightSlope;
    TRightAnglePos RightAngle;
    std::string Slope, Vertical;  // the trapezoid edges on the triangle's hypotenuse and vertical leg
  };
  const std::vector<TCase> lCases = {
      {0, 1000, rapBottomLeft, "rightVeneerId", "leftVeneerId"},
      {1000, 0, rapBottomRight, "leftVeneerId", "rightVeneerId"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(fmt::format("slopes {} {}", lCase.LeftSlope, lCase.RightSlope));
    TKvTrapezoidShape lTrapezoid;
    lTrapezoid.SetParamByName("leftSlopeLength", lCase.LeftSlope);
    lTrapezoid.SetParamByName("rightSlopeLength", lCase.RightSlope);
    EXPECT_EQ(lTrapezoid.GetNetPath(1000, 500, 0, 0),
              fmt::format("M{0:.2f},0.00 L{0:.2f},0.00 L1000.00,500.00 L0.00,500.00 Z", lCase.LeftSlope * 1.0));
    TKvRightTriangleShape lTriangle;
    lTriangle.SetParamByName("rightAnglePos", lCase.RightAngle);
    const auto lVertical = Band(2), lBottom = Band(3), lSlope = Band(4);
    lTrapezoid.SetEdgeBandByName(lCase.Vertical, lVertical);
    lTrapezoid.SetEdgeBandByName("bottomVeneerId", lBottom);
    lTrapezoid.SetEdgeBandByName(lCase.Slope, lSlope);
    lTriangle.SetEdgeBandByName("vertVeneerId", lVertical);
    lTriangle.SetEdgeBandByName("horzVeneerId", lBottom);
    lTriangle.SetEdgeBandByName("hypoVeneerId", lSlope);
    for (const auto& [lSurplus, lMargin] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {10, 0}, {0, 10}}) {
      SCOPED_TRACE(fmt::format("surplus {} margin {}", lSurplus, lMargin));
      // Without growth the net outline is the corner list as it is, the repeated corner included.
      if (lSurplus != lMargin) {
        EXPECT_EQ(SortedCorners(lTrapezoid.GetNetPath(1000, 500, lSurplus, lMargin)),
                  SortedCorners(lTriangle.GetNetPath(1000, 500, lSurplus, lMargin)));
      }
      EXPECT_EQ(SortedCorners(lTrapezoid.GetGrossPath(1000, 500, lSurplus, lMargin)),
                SortedCorners(lTriangle.GetGrossPath(1000, 500, lSurplus, lMargin)));
    }
  }
}

// Slopes of no length leave the rectangle; a band on one slope moves that side alone.
TEST(TrapezoidShapeTest, SlopesOfNoLengthLeaveTheRectangle) {
  TKvTrapezoidShape lShape;
  EXPECT_EQ(lShape.GetNetPath(1000, 500, 0, 0), "M0.00,0.00 L1000.00,0.00 L1000.00,500.00 L0.00,500.00 Z");
  EXPECT_EQ(SortedCorners(lShape.GetNetPath(1000, 500, 0, 10)), Sorted({{10, 10}, {990, 10}, {990, 490}, {10, 490}}));
  lShape.SetEdgeBandByName("leftVeneerId", Band(5));
  EXPECT_EQ(SortedCorners(lShape.GetGrossPath(1000, 500, 0, 0)), Sorted({{-5, 0}, {1000, 0}, {1000, 500}, {-5, 500}}));
  EXPECT_EQ(SortedCorners(lShape.GetGrossPath(1000, 500, 10, 0)),
            Sorted({{-15, -10}, {1010, -10}, {1010, 510}, {-15, 510}}));
}

// A piece of L = 1000, W = 500, a = 100, b = 200: a top of 700, the area (700 + 1000) / 2 * 500; grown
// by 10 every side lies 10 further out, so the area grows by 10 times the perimeter and a little at the corners.
TEST(TrapezoidShapeTest, TheTopIsShortenedAtBothEnds) {
  TKvTrapezoidShape lShape;
  lShape.SetParamByName("leftSlopeLength", 100);
  lShape.SetParamByName("rightSlopeLength", 200);
  const auto lNet = KvShapeTest::Contours(lShape.GetNetPath(1000, 500, 0, 0));
  ASSERT_EQ(lNet.size(), 1u);
  EXPECT_DOUBLE_EQ(KvShapeTest::Area(lNet.front()), 425000.0);
  const auto lGrown = KvShapeTest::Contours(lShape.GetNetPath(1000, 500, 10, 0));
  ASSERT_EQ(lGrown.size(), 1u);
  const double lPerimeter = 700.0 + 1000.0 + std::hypot(100.0, 500.0) + std::hypot(200.0, 500.0);
  EXPECT_GT(KvShapeTest::Area(lGrown.front()), 425000.0 + 10.0 * lPerimeter);
  EXPECT_LT(KvShapeTest::Area(lGrown.front()), 425000.0 + 10.0 * lPerimeter + 4 * 10.0 * 10.0 * 2.0);
  EXPECT_TRUE(KvShapeTest::Contains(lGrown.front(), lNet.front()));
  const KvShapeTest::TBoundsD lBounds = KvShapeTest::Bounds(lGrown.front());
  EXPECT_NEAR(lBounds.Top, -10.0, 0.05);
  EXPECT_NEAR(lBounds.Bottom, 510.0, 0.05);
}

}  // namespace
