#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "uKvFixedPolygons.h"
#include "uKvNestingError.h"
#include "uKvPathGeometry.h"

namespace {

KvPath Square(double aLeft, double aBottom, double aSide) {
  return {{aLeft, aBottom}, {aLeft + aSide, aBottom}, {aLeft + aSide, aBottom + aSide}, {aLeft, aBottom + aSide}};
}

TEST(KvFixedPolygons, HalvesRoundAwayFromZero) {
  EXPECT_EQ(KvToFixed(0.5e-8), 1);
  EXPECT_EQ(KvToFixed(-0.5e-8), -1);
  EXPECT_EQ(KvToFixed(0.4e-8), 0);
  EXPECT_EQ(KvToFixed(1.25), 125000000);
  EXPECT_EQ(KvScaledRound(0.125, 100.0), 13);
  EXPECT_EQ(KvScaledRound(-0.125, 100.0), -13);
  EXPECT_EQ(KvToDouble(KvFixedPoint{150000000, -50000000}), (KvPoint{1.5, -0.5}));
}

TEST(KvFixedPolygons, CoordinatesBeyondTheClippingRangeAreRefused) {
  EXPECT_EQ(KvCheckCoordinate(4.6e10), 4.6e10);
  for (double lValue : {4.7e10, -4.7e10, static_cast<double>(NAN), static_cast<double>(INFINITY)}) {
    try {
      KvToFixed(lValue);
      ADD_FAILURE() << lValue << " was accepted";
    } catch (const KvNestingError& lError) {
      EXPECT_EQ(std::string(lError.what()), KvFormat("Coordinate %g is out of range", lValue));
    }
  }
  EXPECT_THROW(KvScaledRound(1e300, 100.0), KvNestingError);
}

TEST(KvFixedPolygons, RectangleRecordToFixedRectangle) {
  // Top 4, right 3, bottom 2, left 1: the clipping library's top is the smaller y.
  const KvFixedRect lRect = KvToFixedRect({4.0, 3.0, 2.0, 1.0, 4.0});
  EXPECT_EQ(lRect, (KvFixedRect{100000000, 200000000, 300000000, 400000000}));
  EXPECT_FALSE(lRect.IsEmpty());
  EXPECT_TRUE(KvToFixedRect({4.0, 1.0, 2.0, 1.0, 0.0}).IsEmpty());
}

TEST(KvFixedPolygons, BooleanOperationsOfTwoSquares) {
  const KvPaths lA{Square(0, 0, 10)};
  const KvPaths lB{Square(5, 5, 10)};
  EXPECT_NEAR(KvSignedArea(KvUnion({lA[0], lB[0]})), 175.0, 1e-9);
  EXPECT_NEAR(KvSignedArea(KvIntersection(lA, lB)), 25.0, 1e-9);
  EXPECT_NEAR(KvSignedArea(KvDifference(lA, lB)), 75.0, 1e-9);
  // A clockwise ring fills under NonZero as well; the union comes out counter-clockwise.
  const KvPaths lUnion = KvUnion({KvReverse(lA[0])});
  ASSERT_EQ(lUnion.size(), 1u);
  EXPECT_NEAR(KvSignedArea(lUnion[0]), 100.0, 1e-9);
  EXPECT_TRUE(KvDifference({}, lB).empty());
  EXPECT_NEAR(KvSignedArea(KvDifference(lA, {})), 100.0, 1e-9);
}

TEST(KvFixedPolygons, UnionWithOneSideEmptyIsThatSideUnchanged) {
  // Two overlapping squares: a clipping pass would merge them into one ring.
  const KvPaths lOverlapping{Square(0, 0, 10), Square(5, 5, 10)};
  EXPECT_EQ(KvUnionOfTwo(lOverlapping, {}), lOverlapping);
  EXPECT_EQ(KvUnionOfTwo({}, lOverlapping), lOverlapping);
  EXPECT_EQ(KvUnionOfTwo(lOverlapping, {Square(100, 100, 1)}).size(), 2u);
}

TEST(KvFixedPolygons, RectangleClip) {
  const KvPaths lSquares{Square(0, 0, 10)};
  // A zero-width rectangle clips everything away, as does an empty input.
  EXPECT_TRUE(KvRectClip(lSquares, {10.0, 5.0, 0.0, 5.0, 0.0}).empty());
  EXPECT_TRUE(KvRectClip({}, {10.0, 10.0, 0.0, 0.0, 100.0}).empty());
  const KvPaths lClipped = KvRectClip(lSquares, {20.0, 20.0, 4.0, 6.0, 0.0});
  ASSERT_EQ(lClipped.size(), 1u);
  EXPECT_NEAR(KvSignedArea(lClipped), 24.0, 1e-9);
  const KvBounds lBounds = KvBoundsOf(lClipped);
  EXPECT_EQ(lBounds, (KvBounds{10.0, 6.0, 10.0, 4.0}));
}

TEST(KvFixedPolygons, Offsets) {
  const KvFixedPaths lSquare = KvToFixed(KvPaths{Square(0, 0, 10)});
  const KvFixedPaths lOpen{{{0, 0}, {1000000000, 0}}};
  // Delta 0 gives the input back as it is, closed or open.
  EXPECT_EQ(KvOffsetClosed(lSquare, 0), lSquare);
  EXPECT_EQ(KvOffsetOpen(lOpen, 0), lOpen);
  EXPECT_TRUE(KvOffsetClosed({}, 100).empty());
  // Mitred corners: a 12 x 12 square.
  const KvPaths lGrown = KvToDouble(KvOffsetClosed(lSquare, KvToFixed(1.0)));
  ASSERT_EQ(lGrown.size(), 1u);
  EXPECT_EQ(lGrown[0].size(), 4u);
  EXPECT_NEAR(KvSignedArea(lGrown), 144.0, 1e-6);
  EXPECT_NEAR(KvSignedArea(KvToDouble(KvOffsetClosed(lSquare, KvToFixed(-1.0)))), 64.0, 1e-6);
  // The outline of the square read as a joined line: a band 1 wide on each side, 12 x 12 outside and 8 x 8 inside.
  const KvPaths lBand = KvToDouble(KvOffsetOpen(lSquare, KvToFixed(1.0)));
  EXPECT_EQ(lBand.size(), 2u);
  EXPECT_NEAR(KvSignedArea(lBand), 144.0 - 64.0, 1e-6);
}

TEST(KvFixedPolygons, AccumulatorAgreesWithOnePassUnion) {
  std::mt19937 lRandom(7);
  std::uniform_real_distribution<double> lPosition(0.0, 100.0);
  std::uniform_real_distribution<double> lSide(0.5, 4.0);
  KvUnionAccumulator lAccumulator(4);
  KvPaths lAll;
  for (int lIndex = 0; lIndex < 1000; ++lIndex) {
    const KvPath lSquare = Square(lPosition(lRandom), lPosition(lRandom), lSide(lRandom));
    lAccumulator.Add(lSquare);
    lAll.push_back(lSquare);
  }
  const double lExpected = KvSignedArea(KvUnion(lAll));
  EXPECT_GT(lExpected, 1000.0);
  EXPECT_NEAR(KvSignedArea(lAccumulator.Result()), lExpected, 1e-4);
  // Depth 0 is one pass; nothing added is nothing; one outline comes back as it is.
  KvUnionAccumulator lFlat(0);
  for (const KvPath& lSquare : lAll) lFlat.Add(lSquare);
  EXPECT_NEAR(KvSignedArea(lFlat.Result()), lExpected, 1e-4);
  EXPECT_TRUE(KvUnionAccumulator(3).Result().empty());
  KvUnionAccumulator lSingle(3);
  lSingle.Add(KvReverse(lAll[0]));
  EXPECT_EQ(lSingle.Result(), KvPaths{KvReverse(lAll[0])});
}

TEST(KvFixedPolygons, DecimalTextAndSpanTest) {
  EXPECT_EQ(KvDecimalText(2.0), "2.0");
  EXPECT_EQ(KvDecimalText(3.14159), "3.1");
  EXPECT_EQ(KvDecimalText(2.99), "2.9");
  EXPECT_EQ(KvDecimalText(-0.75), "-0.7");
  EXPECT_TRUE(KvSpanTest(1e-6, 5.0, 1.0, 0.0, 4.0));
  EXPECT_FALSE(KvSpanTest(1e-6, 3.0, 1.0, 0.0, 4.0));
  EXPECT_TRUE(KvSpanTest(1e-6, 4.0 - 1e-7, 1.0, 0.0, 4.0));
}

}  // namespace
