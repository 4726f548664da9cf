/*
 * Checks the polygon functions reached through Shapes/uKvClipper.h: signed area, union,
 * intersection, offsetting, point location, trimming of straight points, centroids and the scaling
 * between float and 64-bit integer coordinates. Box and Reversed supply outlines of either
 * orientation, and TotalArea and Bounds condense a result to figures that do not depend on its
 * starting point or on the order of its pieces. The trimming and centroid tests run through tables
 * instead and name the failing row by SCOPED_TRACE. The tests share no state, so they may run in
 * any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Shapes/uKvClipper.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;

namespace {

// The corners run clockwise on a screen whose Y points down, which gives a positive KvArea when
// left < right and top < bottom. The first corner is left-top; the trimming table compares point
// by point and relies on that start.
TKvPath64 Box(int64_t aLeft, int64_t aTop, int64_t aRight, int64_t aBottom) {
  return {{aLeft, aTop}, {aRight, aTop}, {aRight, aBottom}, {aLeft, aBottom}};
}

// Works on its own copy, so the caller's path keeps its order. The same corners backwards flip the
// sign of the area, which is how the tests make a hole.
TKvPath64 Reversed(TKvPath64 aPath) {
  std::reverse(aPath.begin(), aPath.end());
  return aPath;
}

// The sum is signed, so a hole takes its area away from the outer around it.
double TotalArea(const TKvPaths64& aPaths) {
  double lArea = 0.0;
  for (const TKvPath64& lPath : aPaths) lArea += KvArea(lPath);
  return lArea;
}

struct TBounds {
  int64_t theLeft, theTop, theRight, theBottom;
  friend bool operator==(const TBounds&, const TBounds&) = default;
};

TBounds Bounds(const TKvPaths64& aPaths) {
  // The limits start inverted so that the first point replaces all four. A set without points
  // returns them inverted, which equals no real box.
  TBounds lBounds{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (const TKvPath64& lPath : aPaths)
    for (const TKvPoint64& lPoint : lPath) {
      lBounds.theLeft = std::min(lBounds.theLeft, lPoint.X);
      lBounds.theTop = std::min(lBounds.theTop, lPoint.Y);
      lBounds.theRight = std::max(lBounds.theRight, lPoint.X);
      lBounds.theBottom = std::max(lBounds.theBottom, lPoint.Y);
    }
  return lBounds;
}

TEST(KvClipperTest, AreaIsPositiveForClockwiseOnScreen) {
  EXPECT_DOUBLE_EQ(KvArea(Box(0, 0, 10, 20)), 200.0);
  EXPECT_DOUBLE_EQ(KvArea(Reversed(Box(0, 0, 10, 20))), -200.0);
  // Two points enclose nothing, so the area is 0 and no error is raised.
  EXPECT_DOUBLE_EQ(KvArea({{0, 0}, {10, 0}}), 0.0);
}

TEST(KvClipperTest, UnionFillRulesDecideWhatOverlapsCount) {
  const TKvPaths64 lSquares{Box(0, 0, 10, 10), Box(5, 5, 15, 15)};
  // Even-odd: the doubly covered square drops out, leaving two L-shaped pieces.
  const TKvPaths64 lEvenOdd = KvUnion(lSquares, TKvFillRule::EvenOdd);
  // Each square keeps 100 - 25 = 75, together 150. Only the total is checked, not how the pieces
  // are cut.
  EXPECT_DOUBLE_EQ(TotalArea(lEvenOdd), 150.0);
  // Non-zero: one outline, whatever the orientation of the inputs, and it comes out positive.
  for (const TKvPaths64& lInput : {lSquares, TKvPaths64{Reversed(lSquares[0]), Reversed(lSquares[1])}}) {
    const TKvPaths64 lNonZero = KvUnion(lInput, TKvFillRule::NonZero);
    ASSERT_EQ(lNonZero.size(), 1u);
    // 100 + 100 - 25 = 175: the shared 5 by 5 square counts once.
    EXPECT_DOUBLE_EQ(KvArea(lNonZero[0]), 175.0);
    EXPECT_EQ(Bounds(lNonZero), (TBounds{0, 0, 15, 15}));
  }
  // A square whose sides cross one another (a bow tie) splits into its two triangles.
  const TKvPaths64 lBowTie = KvUnion({{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, TKvFillRule::EvenOdd);
  ASSERT_EQ(lBowTie.size(), 2u);
  // The sides cross at (5, 5), leaving two triangles of base 10 and height 5, 25 each. Absolute
  // values keep the check independent of the orientation of each piece.
  EXPECT_DOUBLE_EQ(std::fabs(KvArea(lBowTie[0])) + std::fabs(KvArea(lBowTie[1])), 50.0);
  EXPECT_TRUE(KvUnion({}, TKvFillRule::NonZero).empty());
}

TEST(KvClipperTest, IntersectionOfOverlappingAndOfTouchingOutlines) {
  const TKvPaths64 lOverlap = KvIntersect({Box(0, 0, 10, 10)}, {Box(5, 5, 15, 15)}, TKvFillRule::NonZero);
  EXPECT_DOUBLE_EQ(TotalArea(lOverlap), 25.0);
  EXPECT_EQ(Bounds(lOverlap), (TBounds{5, 5, 10, 10}));
  // The boxes share only the side at X = 10. A common edge has no area and must not come back as a
  // flat outline.
  EXPECT_TRUE(KvIntersect({Box(0, 0, 10, 10)}, {Box(10, 0, 20, 10)}, TKvFillRule::NonZero).empty());
  EXPECT_TRUE(KvIntersect({Box(0, 0, 10, 10)}, {}, TKvFillRule::NonZero).empty());
}

TEST(KvClipperTest, OffsetGrowsOutersShrinksHolesAndSquaresSharpMiters) {
  const TKvPaths64 lGrown = KvOffsetPolygons({Box(0, 0, 100, 100)}, 10.0);
  ASSERT_EQ(lGrown.size(), 1u);
  EXPECT_DOUBLE_EQ(KvArea(lGrown[0]), 120.0 * 120.0);  // right angles keep their miter
  EXPECT_EQ(Bounds(lGrown), (TBounds{-10, -10, 110, 110}));

  const TKvPaths64 lShrunk = KvOffsetPolygons({Box(0, 0, 100, 100)}, -10.0);
  EXPECT_DOUBLE_EQ(TotalArea(lShrunk), 80.0 * 80.0);
  // Moving each side in by 60 would leave 100 - 120 = -20, so nothing remains, rather than an
  // inverted box.
  EXPECT_TRUE(KvOffsetPolygons({Box(0, 0, 100, 100)}, -60.0).empty());

  // A hole (negative) narrows while its outer grows.
  const TKvPaths64 lRing = KvOffsetPolygons({Box(0, 0, 100, 100), Reversed(Box(30, 30, 70, 70))}, 5.0);
  // The outer grows to 100 + 2 * 5 = 110 and the hole narrows to 40 - 2 * 5 = 30; the hole's
  // negative area makes the sum 12100 - 900 = 11200.
  EXPECT_DOUBLE_EQ(TotalArea(lRing), 110.0 * 110.0 - 30.0 * 30.0);

  // The tip of a 1:20 spike would reach about 400 beyond its point with a full miter; the limit of 2 keeps it
  // within twice the distance.
  const TKvPaths64 lSpike = KvOffsetPolygons({{{0, 0}, {2000, 50}, {0, 100}}}, 10.0, 2.0);
  ASSERT_EQ(lSpike.size(), 1u);
  // The tip must still move outward, yet by no more than 2 * 10 = 20.
  EXPECT_GT(Bounds(lSpike).theRight, 2000);
  EXPECT_LE(Bounds(lSpike).theRight, 2020);
}

TEST(KvClipperTest, PointInPolygonTellsInsideOutsideAndOnTheOutline) {
  const TKvPath64 lBox = Box(0, 0, 10, 10);
  EXPECT_EQ(KvPointInPolygon({5, 5}, lBox), TKvPointInPolygonResult::Inside);
  EXPECT_EQ(KvPointInPolygon({5, 5}, Reversed(lBox)), TKvPointInPolygonResult::Inside);
  EXPECT_EQ(KvPointInPolygon({11, 5}, lBox), TKvPointInPolygonResult::Outside);
  EXPECT_EQ(KvPointInPolygon({10, 5}, lBox), TKvPointInPolygonResult::OnEdge);
  // A corner counts as the outline too, not as inside.
  EXPECT_EQ(KvPointInPolygon({0, 0}, lBox), TKvPointInPolygonResult::OnEdge);
}

TEST(KvClipperTest, TrimCollinearDropsExactlyStraightPointsRepeatsAndSpikes) {
  struct TCase {
    const char* theName;
    TKvPath64 thePath, theTrimmed;
  };
  // In the last row the two products differ by 4e18 at a size of 4e36, where neighbouring doubles
  // are about 5.9e20 apart, so neither 64-bit nor double arithmetic would notice the bend.
  const TCase lCases[] = {
      {"nothing to trim", Box(0, 0, 100, 50), Box(0, 0, 100, 50)},
      {"midpoint of a side", {{0, 0}, {50, 0}, {100, 0}, {100, 50}, {0, 50}}, Box(0, 0, 100, 50)},
      {"start in the middle of a side",
       {{50, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}},
       {{100, 0}, {100, 50}, {0, 50}, {0, 0}}},
      {"last point in the middle of the closing side",
       {{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 25}},
       Box(0, 0, 100, 50)},
      {"repeated points", {{0, 0}, {0, 0}, {100, 0}, {100, 50}, {100, 50}, {0, 50}, {0, 0}}, Box(0, 0, 100, 50)},
      {"spike turning back", {{0, 0}, {100, 0}, {150, 0}, {100, 0}, {100, 50}, {0, 50}}, Box(0, 0, 100, 50)},
      {"slightly bent point stays",
       {{0, 0}, {50, 1}, {100, 0}, {100, 50}, {0, 50}},
       {{0, 0}, {50, 1}, {100, 0}, {100, 50}, {0, 50}}},
      {"all on one line", {{0, 0}, {50, 0}, {100, 0}}, {}},
      {"two points", {{0, 0}, {10, 0}}, {}},
      // Cross products beyond 64 bits.
      {"far coordinates on one line",
       {{-2000000000000000000, -2000000000000000000},
        {0, 0},
        {2000000000000000000, 2000000000000000000},
        {0, 2000000000000000000}},
       {{-2000000000000000000, -2000000000000000000},
        {2000000000000000000, 2000000000000000000},
        {0, 2000000000000000000}}},
      {"far coordinates off the line by one",
       {{-2000000000000000000, -2000000000000000000},
        {0, 1},
        {2000000000000000000, 2000000000000000000},
        {0, 2000000000000000000}},
       {{-2000000000000000000, -2000000000000000000},
        {0, 1},
        {2000000000000000000, 2000000000000000000},
        {0, 2000000000000000000}}},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    // Whole paths are compared, so the order and the first remaining point count: when the start
    // is trimmed, the result begins at the next corner.
    EXPECT_EQ(KvTrimCollinear(lCase.thePath), lCase.theTrimmed);
  }
}

TEST(KvClipperTest, CentroidOfAreaForBothOrientationsAndNoneForDegeneratePaths) {
  struct TCase {
    const char* theName;
    TKvPath64 thePath;
    TKvPointD theCentroid;
  };
  // The mean of the five points of the rectangle row would have X = 80 / 5 = 16, where the
  // centroid has 20. Paths without area give (0, 0), which looks the same as a true centroid at
  // the origin.
  const TCase lCases[] = {
      {"square", Box(0, 0, 10, 10), {5, 5}},
      {"reversed square", Reversed(Box(0, 0, 10, 10)), {5, 5}},
      {"right triangle", {{0, 0}, {30, 0}, {0, 30}}, {10, 10}},
      // The area centroid, not the mean of the points: the extra point on the left side weighs nothing.
      {"rectangle with a point on a side", {{0, 0}, {40, 0}, {40, 10}, {0, 10}, {0, 5}}, {20, 5}},
      {"two points", {{0, 0}, {10, 10}}, {0, 0}},
      {"no area", {{0, 0}, {10, 0}, {20, 0}}, {0, 0}},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    const TKvPointD lCentroid = KvCentroid(lCase.thePath);
    EXPECT_NEAR(lCentroid.X, lCase.theCentroid.X, 1e-12);
    EXPECT_NEAR(lCentroid.Y, lCase.theCentroid.Y, 1e-12);
  }
  // The float overload, on the triangle shifted by 0.5: (0.5 + 30.5 + 0.5) / 3 = 10.5.
  const TKvPointD lFloat = KvCentroid(TZrPolygonF{{0.5f, 0.0f}, {30.5f, 0.0f}, {0.5f, 30.0f}});
  EXPECT_NEAR(lFloat.X, 10.5, 1e-9);
  EXPECT_NEAR(lFloat.Y, 10.0, 1e-9);
}

TEST(KvClipperTest, ScalingRoundsTiesToEvenAndRefusesWhatTheLibraryCannotHold) {
  // Ties go to the even neighbour: 0.5 to 0, 1.5 to 2, 2.5 to 2 and -2.5 to -2.
  EXPECT_EQ(KvScalePath({{0.5f, 1.5f}, {2.5f, -2.5f}, {0.126f, -0.124f}}, 1.0), (TKvPath64{{0, 2}, {2, -2}, {0, 0}}));
  EXPECT_EQ(KvScalePoint({0.125f, 0.375f}, 4.0), (TKvPoint64{0, 2}));
  EXPECT_EQ(KvScalePoint({12.34f, -0.05f}, 100.0), (TKvPoint64{1234, -5}));
  EXPECT_EQ(KvUnscalePath({{15, -25}, {1234, 0}}, 10.0), (TZrPolygonF{{1.5f, -2.5f}, {123.4f, 0.0f}}));

  EXPECT_EQ(Outcome([] { KvScalePoint({1e30f, 0.0f}, 1.0); }), "ERangeError: Path coordinate out of range.");
  EXPECT_EQ(Outcome([] { KvScalePoint({0.0f, NAN}, 1.0); }), "ERangeError: Path coordinate out of range.");
  // The input is moderate, but 1e13 * 1e6 = 1e19 exceeds the 64-bit maximum of about 9.2e18, so
  // the product has to be checked.
  EXPECT_EQ(Outcome([] { KvScalePoint({1e13f, 0.0f}, 1e6); }), "ERangeError: Path coordinate out of range.");
  // Coordinates handed in directly are checked by the library; its refusal arrives as a range error.
  const int64_t lTooFar = 0x4000000000000000;
  // The search may match only at position 0, so this tests the prefix and leaves the library's own
  // wording open.
  EXPECT_EQ(Outcome([&] { KvUnion({Box(0, 0, lTooFar, 10)}, TKvFillRule::NonZero); }).rfind("ERangeError: ", 0), 0u);
}

}  // namespace
