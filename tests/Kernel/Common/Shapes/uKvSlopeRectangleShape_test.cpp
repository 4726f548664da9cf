#include "Shapes/uKvSlopeRectangleShape.h"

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

// A low side of no height leaves a right triangle: its sides and bands are those of the triangle with the right
// angle at the bottom of the high side, the sloped top its hypotenuse. The side of no length drops out of every
// outline.
TEST(SlopeRectangleShapeTest, ALowSideOfNoHeightIsARightTriangle) {
  struct TCase {
    TSlopeDirection Direction;
    TRightAnglePos RightAngle;
  };
  for (const TCase& lCase : {TCase{sdDownToRight, rapBottomLeft}, TCase{sdDownToLeft, rapBottomRight}}) {
    SCOPED_TRACE(fmt::format("direction {}", static_cast<int>(lCase.Direction)));
    TKvSlopeRectangleShape lSlope;
    lSlope.SetParamByName("slopeDirection", lCase.Direction);
    EXPECT_EQ(lSlope.GetNetPath(1000, 500, 0, 0), lCase.Direction == sdDownToRight
                                                      ? "M0.00,0.00 L1000.00,500.00 L1000.00,500.00 L0.00,500.00 Z"
                                                      : "M0.00,500.00 L1000.00,0.00 L1000.00,500.00 L0.00,500.00 Z");
    TKvRightTriangleShape lTriangle;
    lTriangle.SetParamByName("rightAnglePos", lCase.RightAngle);
    const auto lHigh = Band(2), lBottom = Band(3), lTop = Band(4);
    lSlope.SetEdgeBandByName(lCase.Direction == sdDownToRight ? "leftVeneerId" : "rightVeneerId", lHigh);
    lSlope.SetEdgeBandByName("bottomVeneerId", lBottom);
    lSlope.SetEdgeBandByName("topVeneerId", lTop);
    lTriangle.SetEdgeBandByName("vertVeneerId", lHigh);
    lTriangle.SetEdgeBandByName("horzVeneerId", lBottom);
    lTriangle.SetEdgeBandByName("hypoVeneerId", lTop);
    for (const auto& [lSurplus, lMargin] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {10, 0}, {0, 10}}) {
      SCOPED_TRACE(fmt::format("surplus {} margin {}", lSurplus, lMargin));
      // Without growth the net outline is the corner list as it is, the repeated corner included.
      if (lSurplus != lMargin) {
        EXPECT_EQ(SortedCorners(lSlope.GetNetPath(1000, 500, lSurplus, lMargin)),
                  SortedCorners(lTriangle.GetNetPath(1000, 500, lSurplus, lMargin)));
      }
      EXPECT_EQ(SortedCorners(lSlope.GetGrossPath(1000, 500, lSurplus, lMargin)),
                SortedCorners(lTriangle.GetGrossPath(1000, 500, lSurplus, lMargin)));
    }
  }
}

// A low side as high as the high one leaves the rectangle; a band on the top moves the top alone.
TEST(SlopeRectangleShapeTest, ALowSideOfFullHeightIsTheRectangle) {
  for (const TSlopeDirection lDirection : {sdDownToRight, sdDownToLeft}) {
    SCOPED_TRACE(fmt::format("direction {}", static_cast<int>(lDirection)));
    TKvSlopeRectangleShape lShape;
    lShape.SetParamByName("slopeDirection", lDirection);
    lShape.SetParamByName("toWidth", 500);
    EXPECT_EQ(SortedCorners(lShape.GetNetPath(1000, 500, 10, 0)),
              Sorted({{-10, -10}, {1010, -10}, {1010, 510}, {-10, 510}}));
    lShape.SetEdgeBandByName("topVeneerId", Band(5));
    EXPECT_EQ(SortedCorners(lShape.GetGrossPath(1000, 500, 0, 0)),
              Sorted({{0, -5}, {1000, -5}, {1000, 500}, {0, 500}}));
    EXPECT_EQ(SortedCorners(lShape.GetGrossPath(1000, 500, 0, 2)), Sorted({{2, -3}, {998, -3}, {998, 498}, {2, 498}}));
  }
}

// A piece sloping down to the left, L = 1000, W = 500, T = 300: the mirror image of the one sloping
// down to the right, with the same area.
TEST(SlopeRectangleShapeTest, TheTwoDirectionsAreMirrorImages) {
  TKvSlopeRectangleShape lShape;
  lShape.SetParamByName("toWidth", 300);
  const std::string lRight = lShape.GetNetPath(1000, 500, 0, 0);
  lShape.SetParamByName("slopeDirection", sdDownToLeft);
  const std::string lLeft = lShape.GetNetPath(1000, 500, 0, 0);
  EXPECT_EQ(lLeft, "M0.00,200.00 L1000.00,0.00 L1000.00,500.00 L0.00,500.00 Z");
  EXPECT_DOUBLE_EQ(KvShapeTest::Area(KvShapeTest::Contours(lLeft).front()),
                   KvShapeTest::Area(KvShapeTest::Contours(lRight).front()));
  EXPECT_DOUBLE_EQ(KvShapeTest::Area(KvShapeTest::Contours(lLeft).front()), 1000.0 * 500.0 - 1000.0 * 200.0 / 2.0);
  TCorners lMirrored;
  for (const auto& [lX, lY] : SortedCorners(lShape.GetNetPath(1000, 500, 10, 0))) lMirrored.emplace_back(1000 - lX, lY);
  lShape.SetParamByName("slopeDirection", sdDownToRight);
  EXPECT_EQ(Sorted(lMirrored), SortedCorners(lShape.GetNetPath(1000, 500, 10, 0)));
}

}  // namespace
