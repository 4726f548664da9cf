#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "uKvFeasibleRegion.h"
#include "uKvFixedPolygons.h"
#include "uKvPathGeometry.h"
#include "uKvShapePreparation.h"

namespace {

KvPath Square(double aX, double aY, double aSide) {
  return {{aX, aY}, {aX + aSide, aY}, {aX + aSide, aY + aSide}, {aX, aY + aSide}};
}

const KvClock theClock = [] { return int64_t{5000}; };

// True when the point lies inside the region, away from its boundary.
bool Inside(const KvPaths& aRegion, KvPoint aPoint) {
  return std::fabs(KvSignedArea(KvIntersection(aRegion, {Square(aPoint.X - 1e-3, aPoint.Y - 1e-3, 2e-3)}))) > 3.9e-6;
}

TEST(KvInnerFitRectangle, ExactFitIsOnePositionAndAnyLargerNone) {
  const KvRect lRect{200, 1000, 0, 0, 0};
  const struct {
    double theWidth, theHeight;
    bool theFits;
  } lCases[] = {{1000, 200, true},
                {1000 + 0.9e-6, 200, true},
                {1000 + 2e-6, 200, false},
                {10, 200 + 2e-6, false},
                {999, 199, true}};
  for (const auto& lCase : lCases) {
    const KvPaths lPiece{{{0, 0}, {lCase.theWidth, 0}, {lCase.theWidth, lCase.theHeight}, {0, lCase.theHeight}}};
    const std::optional<KvInnerFit> lFit = KvInnerFitRectangle(lRect, lPiece);
    ASSERT_EQ(lFit.has_value(), lCase.theFits) << lCase.theWidth << " x " << lCase.theHeight;
    if (!lFit) continue;
    // The clipping keeps the region of a single position.
    EXPECT_FALSE(KvUnion({lFit->Path()}).empty());
  }
  const KvPaths lFull{{{0, 0}, {1000, 0}, {1000, 200}, {0, 200}}};
  const KvInnerFit lFit = *KvInnerFitRectangle(lRect, lFull);
  const KvPoint lClamped = lFit.Clamp({500.0 + 1e-6, 100.0 - 1e-6});
  EXPECT_DOUBLE_EQ(lClamped.X, 500.0);
  EXPECT_DOUBLE_EQ(lClamped.Y, 100.0);
}

TEST(KvFeasibleRegion, WithoutObstaclesItIsTheInnerFitRectangle) {
  const KvPaths lPiece{Square(0, 0, 10)};
  const KvPaths lRegion = KvFeasibleRegion({100, 200, 0, 0, 0}, {}, lPiece, 250, theClock);
  EXPECT_EQ(lRegion, (KvPaths{{{5, 5}, {195, 5}, {195, 95}, {5, 95}}}));
  // Obstacles out of reach leave it whole.
  const KvPaths lFar = KvFeasibleRegion({100, 200, 0, 0, 0}, {{400, 400, 300, 300, 0}}, lPiece, 250, theClock);
  EXPECT_NEAR(KvSignedArea(lFar), 190.0 * 90.0, 1e-6);
}

TEST(KvFeasibleRegion, TouchingAnObstacleStaysFeasible) {
  // Obstacle 20 x 10 at (100, 50) on a 200 x 100 sheet, piece 6 x 4.
  const KvPaths lPiece{{{0, 0}, {6, 0}, {6, 4}, {0, 4}}};
  const KvPaths lRegion = KvFeasibleRegion({100, 200, 0, 0, 0}, {{60, 120, 50, 100, 200}}, lPiece, 250, theClock);
  EXPECT_NEAR(KvSignedArea(lRegion), 194.0 * 96.0 - 26.0 * 14.0, 1e-4);
  EXPECT_FALSE(Inside(lRegion, {110, 55}));
  // Left of the obstacle, its right edge on the obstacle's left edge.
  EXPECT_TRUE(Inside(lRegion, {97.0 - 2e-3, 55}));
  const KvBounds lHole = KvBoundsOf(KvDifference({{{3, 2}, {197, 2}, {197, 98}, {3, 98}}}, lRegion));
  EXPECT_NEAR(lHole.MinX, 100.0 - 3.0, 1e-5);
}

TEST(KvFeasibleRegion, ObstacleInsideTheHoleOfAPiece) {
  // A frame of 60 with a hole of 40 around an obstacle of 20: the frame may sit with the obstacle in its hole.
  const KvPaths lFrame{Square(0, 0, 60), KvReverse(Square(10, 10, 40))};
  const KvPaths lRegion = KvFeasibleRegion({200, 200, 0, 0, 0}, {{110, 110, 90, 90, 400}}, lFrame, 250, theClock);
  // The frame's centre at the obstacle's centre (100, 100), and up to 10 off it.
  EXPECT_TRUE(Inside(lRegion, {100, 100}));
  EXPECT_TRUE(Inside(lRegion, {109, 91}));
  EXPECT_FALSE(Inside(lRegion, {112, 100}));
  EXPECT_TRUE(Inside(lRegion, {100, 151}));
}

TEST(KvPairNfp, ConcavePairOrbitsNearTheWrapOfThirtyTwoBitMilliseconds) {
  // The clock stands 100 ms before 2^32: a deadline 250 ms on must still lie ahead of it.
  int64_t lNow = (int64_t{1} << 32) - 100;
  const KvClock lClock = [&] { return lNow++; };
  const KvPaths lL{{{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 30}, {0, 30}}};
  KvNfpKind lKind = KvNfpKind::Convex;
  const KvPaths lNfp = KvNfpWithHoles(lL, Square(0, 0, 8), 250, lClock, &lKind);
  EXPECT_EQ(lKind, KvNfpKind::Orbit);
  EXPECT_NEAR(KvSignedArea(lNfp), 38.0 * 38.0 - 20.0 * 20.0, 0.1);
  // The frame's hole is searched as well.
  const KvPaths lFrame{Square(0, 0, 60), KvReverse(Square(10, 10, 40))};
  const KvPaths lFrameNfp = KvNfpWithHoles(lFrame, Square(0, 0, 8), 250, lClock);
  EXPECT_NEAR(KvSignedArea(lFrameNfp), 68.0 * 68.0 - 32.0 * 32.0, 0.1);
}

TEST(KvNfpWithHoles, ExactFitInANotchIsNoFailure) {
  // A U whose notch is exactly as wide as the rectangle: the orbit finds a loop of a single position in the notch
  // and a spike of no width on the outer loop; neither breaks the band along the loops.
  const KvPaths lU{{{0, 0}, {500, 0}, {500, 200}, {200, 200}, {200, 600}, {500, 600}, {500, 800}, {0, 800}}};
  const KvPaths lNfp = KvNfpWithHoles(lU, {{0, 0}, {300, 0}, {300, 400}, {0, 400}}, 250, theClock);
  EXPECT_NEAR(KvSignedArea(lNfp), 800.0 * 1200.0, 0.01);
}

TEST(KvNfpWithHoles, NoOverlappingPositionIsLeftOpen) {
  // A garment panel turned by 180 degrees and a strip, both grown by 100: every position on a grid around the panel
  // at which the strip overlaps it lies inside the no-fit polygon.
  const KvPath lPanel{{0, 0},       {-100, 1200}, {-300, 1400}, {0, 2400},  {100, 3300}, {200, 5900},
                      {1300, 5900}, {1300, 400},  {800, 400},   {500, 200}, {500, 0}};
  const KvPaths lA = KvNormaliseOutline(KvOrient(KvPlacingOutline({KvReverse(lPanel)}, 0.0, 100.0, 0), {180.0, false}));
  const KvPaths lB = KvPlacingOutline({{{0, 0}, {500, 0}, {500, 4400}, {0, 4400}}}, 0.0, 100.0, 0);
  const KvPaths lNfp = KvNfpWithHoles(lA, lB.front(), 250, theClock);
  const KvPoint lReference = KvReferencePoint(lB.front());
  int lOverlapping = 0;
  for (double lX = -2200; lX <= 1000; lX += 50) {
    for (double lY = -9000; lY <= 4000; lY += 100) {
      const KvPaths lPlaced = KvTranslate(lB, {lX - lReference.X, lY - lReference.Y});
      if (std::fabs(KvSignedArea(KvIntersection(lA, lPlaced))) < 1.0) continue;
      ++lOverlapping;
      ASSERT_TRUE(Inside(lNfp, {lX, lY})) << lX << ", " << lY;
    }
  }
  EXPECT_GT(lOverlapping, 100);
}

TEST(KvPairNfp, FailedOrbitFallsBackToTheHulls) {
  const KvNfpPolygon lL = KvMakeNfpPolygon({{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 30}, {0, 30}});
  const KvNfpPolygon lSquare = KvMakeNfpPolygon(Square(0, 0, 8));
  KvNfpKind lKind = KvNfpKind::Convex;
  // Convex pairs never orbit.
  KvPairNfp(lSquare, lSquare, 0, theClock, &lKind);
  EXPECT_EQ(lKind, KvNfpKind::Convex);
  // A polygon the orbit cannot walk round (a spike of no width) takes the hulls' polygon.
  const KvNfpPolygon lSpike = KvMakeNfpPolygon({{0, 0}, {30, 0}, {30, 10}, {15, 10}, {15, 40}, {15, 10}, {0, 10}});
  const std::vector<KvPath> lLoops = KvPairNfp(lSpike, lSquare, 0, theClock, &lKind);
  EXPECT_EQ(lKind, KvNfpKind::Hull);
  ASSERT_EQ(lLoops.size(), 1u);
  EXPECT_NEAR(KvSignedArea(lLoops[0]), KvSignedArea(KvHullNfp(lSpike, lSquare)), 1e-9);
  KvPairNfp(lL, lSquare, 0, theClock, &lKind);
  EXPECT_EQ(lKind, KvNfpKind::Orbit);
}

}  // namespace
