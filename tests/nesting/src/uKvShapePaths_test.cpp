/*
 * Checks how path points and vertex points become the contours used for nesting, by comparing
 * exact points, signed areas and point counts. Circle supplies curved input in either direction,
 * while the other cases spell out their points by hand. The sign of KvSignedArea shows the
 * direction: positive is counter-clockwise, negative clockwise. The last argument of the contour
 * functions is true for a hole and false for an outer contour.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "uKvNestingError.h"
#include "uKvPathGeometry.h"
#include "uKvShapePaths.h"

namespace {

constexpr int32_t theMove = 0, theLine = 1, theCurve = 2, theClose = 3;

// A circle of four cubic quarters, counter-clockwise unless aClockwise.
std::vector<KvPathPoint> Circle(double aRadius, bool aClockwise) {
  // With this factor each quarter passes through the circle at its middle: (4 * lR + 3 * lK) / 8
  // is about 0.7071 * lR in both X and Y, a distance of lR from the centre.
  const double lK = 0.5522847498307936 * aRadius;
  const double lR = aRadius;
  // A curve takes three entries: theCurve holds the first control point, and the next two, marked
  // theLine, hold the second control point and the end point.
  std::vector<KvPathPoint> lPoints{
      {theMove, {lR, 0}},    {theCurve, {lR, lK}}, {theLine, {lK, lR}},    {theLine, {0, lR}},    {theCurve, {-lK, lR}},
      {theLine, {-lR, lK}},  {theLine, {-lR, 0}},  {theCurve, {-lR, -lK}}, {theLine, {-lK, -lR}}, {theLine, {0, -lR}},
      {theCurve, {lK, -lR}}, {theLine, {lR, -lK}}, {theLine, {lR, 0}},     {theClose, {0, 0}}};
  // Negating Y reverses the direction but leaves the start (lR, 0) in place.
  if (aClockwise)
    for (KvPathPoint& lPoint : lPoints) lPoint.Point.Y = -lPoint.Point.Y;
  return lPoints;
}

TEST(KvShapePaths, ClockwiseSquareIsStoredCounterClockwiseAsOuterAndClockwiseAsHole) {
  const std::vector<KvPathPoint> lClockwise{
      {theMove, {0, 0}}, {theLine, {0, 10}}, {theLine, {10, 10}}, {theLine, {10, 0}}, {theClose, {0, 0}}};
  const std::vector<KvPathPoint> lCounter{
      {theMove, {0, 0}}, {theLine, {10, 0}}, {theLine, {10, 10}}, {theLine, {0, 10}}, {theClose, {0, 0}}};
  const KvPath lOuter = KvContourFromPathPoints(lClockwise, false);
  // The points come back in reverse, so the first one read, (0, 0), ends up last.
  EXPECT_EQ(lOuter, (KvPath{{10, 0}, {10, 10}, {0, 10}, {0, 0}}));
  EXPECT_DOUBLE_EQ(KvSignedArea(lOuter), 100.0);
  EXPECT_EQ(KvContourFromPathPoints(lCounter, false), (KvPath{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  EXPECT_DOUBLE_EQ(KvSignedArea(KvContourFromPathPoints(lClockwise, true)), -100.0);
  EXPECT_DOUBLE_EQ(KvSignedArea(KvContourFromPathPoints(lCounter, true)), -100.0);
  // Vertex points follow the same rule.
  EXPECT_DOUBLE_EQ(KvSignedArea(KvContourFromVertexPoints({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, false)), 100.0);
  EXPECT_DOUBLE_EQ(KvSignedArea(KvContourFromVertexPoints({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true)), -100.0);
}

TEST(KvShapePaths, CurveWithControlsOnItsChordGivesItsEndPoints) {
  EXPECT_EQ(KvFlattenCubic({0, 0}, {100, 0}, {200, 0}, {300, 0}, KvContourTolerance), (std::vector<KvPoint>{{300, 0}}));
  const std::vector<KvPathPoint> lPoints{
      {theMove, {0, 0}}, {theCurve, {10, 10}}, {theLine, {20, 20}}, {theLine, {30, 30}}};
  // A contour without area has no direction, yet the expected order is reversed: as an outer
  // contour it is turned round unless its area is positive.
  EXPECT_EQ(KvContourFromPathPoints(lPoints, false), (KvPath{{30, 30}, {0, 0}}));
}

TEST(KvShapePaths, CircleIsFlattenedWithinTheContourTolerance) {
  constexpr double lRadius = 10000.0;
  for (bool lClockwise : {false, true}) {
    const KvPath lPath = KvContourFromPathPoints(Circle(lRadius, lClockwise), false);
    EXPECT_GE(lPath.size(), 100u);
    EXPECT_LE(lPath.size(), 1000u);
    const double lArea = std::numbers::pi * lRadius * lRadius;
    // Chords cut inside the circle and lose area: a regular polygon of 100 corners lacks about
    // 0.07 %, which passes, and one of 80 about 0.103 %, which does not.
    EXPECT_NEAR(KvSignedArea(lPath), lArea, lArea * 1e-3) << (lClockwise ? "clockwise" : "counter-clockwise");
    for (const KvPoint& lPoint : lPath) EXPECT_NEAR(std::hypot(lPoint.X, lPoint.Y), lRadius, 20.0);
  }
}

TEST(KvShapePaths, ClockwiseBendsOfAHoleBecomeChords) {
  // A hole keeps its curves clockwise, and a clockwise bend contributes no points of its own.
  const KvPath lHole = KvContourFromPathPoints(Circle(10000.0, false), true);
  EXPECT_LT(KvSignedArea(lHole), 0.0);
  EXPECT_LT(lHole.size(), KvContourFromPathPoints(Circle(10000.0, false), false).size());
}

TEST(KvShapePaths, ReadingRules) {
  // The first point's kind is not looked at, MOVE_TO and unknown kinds further on are skipped, CLOSE ends it.
  const std::vector<KvPathPoint> lPoints{{theCurve, {0, 0}},  {theLine, {10, 0}}, {theMove, {99, 99}}, {7, {98, 98}},
                                         {theLine, {10, 10}}, {theClose, {0, 0}}, {theLine, {50, 50}}};
  // Were the first kind obeyed, (0, 0), (10, 0) and (99, 99) would be taken as one curve.
  EXPECT_EQ(KvContourFromPathPoints(lPoints, false), (KvPath{{0, 0}, {10, 0}, {10, 10}}));
  EXPECT_TRUE(KvContourFromPathPoints({}, false).empty());
  EXPECT_EQ(KvContourFromPathPoints({{theLine, {3, 4}}}, false), (KvPath{{3, 4}}));
}

TEST(KvShapePaths, BadPathPointsAreRefused) {
  // Messages count points from 0, and the number given includes the curve entry itself: a curve at
  // index 1 of three points has 2.
  const struct {
    const char* theName;
    std::vector<KvPathPoint> thePoints;
    const char* theText;
  } lCases[] = {
      {"curve at the end",
       {{theMove, {0, 0}}, {theLine, {1, 0}}, {theCurve, {2, 0}}},
       "Path point 2: curve needs 3 points, 1 given"},
      {"curve one short",
       {{theMove, {0, 0}}, {theCurve, {1, 0}}, {theLine, {2, 0}}},
       "Path point 1: curve needs 3 points, 2 given"},
      {"not finite",
       {{theMove, {0, 0}}, {theLine, {1, NAN}}},
       "Path point 1: coordinate must be a finite number, got nan"},
      {"out of range", {{theMove, {0, 0}}, {theLine, {5e10, 0}}}, "Coordinate 5e+10 is out of range"},
  };
  for (const auto& lCase : lCases) {
    // Caught by hand because the message is compared too; a failure is recorded without stopping
    // the remaining cases.
    try {
      KvContourFromPathPoints(lCase.thePoints, false);
      ADD_FAILURE() << lCase.theName << ": accepted";
    } catch (const KvNestingError& lError) {
      EXPECT_STREQ(lError.what(), lCase.theText) << lCase.theName;
    }
  }
  EXPECT_THROW(KvContourFromVertexPoints({{0, 0}, {INFINITY, 0}}, false), KvNestingError);
}

}  // namespace
