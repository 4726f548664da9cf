#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "uKvFixedPolygons.h"
#include "uKvNestingError.h"
#include "uKvNoFitPolygon.h"
#include "uKvPathGeometry.h"

namespace {

KvPath Square(double aX, double aY, double aSide) {
  return {{aX, aY}, {aX + aSide, aY}, {aX + aSide, aY + aSide}, {aX, aY + aSide}};
}

const KvClock theFrozenClock = [] { return int64_t{1000}; };

TEST(KvOrbitingNfp, TwoSquaresGiveOneClosedLoopOfTheSummedSize) {
  for (const auto& [lA, lB] : std::vector<std::pair<double, double>>{{10, 10}, {10, 4}, {3, 7}}) {
    const std::vector<KvPath> lLoops =
        KvOrbitingNfp(KvMakeNfpPolygon(Square(0, 0, lA)), KvMakeNfpPolygon(Square(50, 50, lB)), 0, theFrozenClock);
    ASSERT_EQ(lLoops.size(), 1u) << lA << " / " << lB;
    ASSERT_GE(lLoops[0].size(), 4u);
    const KvBounds lBounds = KvBoundsOf(lLoops[0]);
    EXPECT_NEAR(lBounds.MaxX - lBounds.MinX, lA + lB, 1e-9);
    EXPECT_NEAR(lBounds.MaxY - lBounds.MinY, lA + lB, 1e-9);
    // The reference point of B (its centre) slides around A at half B's side.
    EXPECT_NEAR(lBounds.MinX, -lB / 2.0, 1e-9);
    EXPECT_NEAR(std::fabs(KvSignedArea(lLoops[0])), (lA + lB) * (lA + lB), 1e-6);
  }
}

TEST(KvOrbitingNfp, ConcavePairMatchesTheMinkowskiRegion) {
  // An L of legs 30 x 10 around a square of 8: the square may sit in the L's inner corner.
  const KvPath lL{{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 30}, {0, 30}};
  const KvNfpPolygon lA = KvMakeNfpPolygon(lL);
  EXPECT_TRUE(lA.NotConvex);
  const std::vector<KvPath> lLoops = KvOrbitingNfp(lA, KvMakeNfpPolygon(Square(0, 0, 8)), 0, theFrozenClock);
  ASSERT_FALSE(lLoops.empty());
  // The square's centre keeps 4 from the L: the loop bounds 38 x 38 less the 20 x 20 of the inner corner where the
  // square lies clear of the L.
  EXPECT_NEAR(std::fabs(KvSignedArea(lLoops[0])), 38.0 * 38.0 - 20.0 * 20.0, 1e-6);
}

TEST(KvOrbitingNfp, TurnedCopyOfAConcaveRingSlidesAlongTheSharedEdges) {
  // An L of legs 62 x 22 and its copy turned by 90 degrees, whose edges the turn leaves a rounding off the axes:
  // sliding along each other, the edges are parallel and must not cut the move short, at any unit of length.
  for (double lScale : {1.0, 10.0, 100.0}) {
    KvPath lL{{21, 61}, {-1, 61}, {-1, -1}, {61, -1}, {61, 21}, {21, 21}};
    for (KvPoint& lPoint : lL) lPoint = {lPoint.X * lScale, lPoint.Y * lScale};
    const KvPath lTurned = KvRotate(KvPaths{lL}, 90.0).front();
    const std::vector<KvPath> lLoops =
        KvOrbitingNfp(KvMakeNfpPolygon(lL), KvMakeNfpPolygon(lTurned), 0, theFrozenClock);
    ASSERT_EQ(lLoops.size(), 1u) << lScale;
    const KvBounds lBounds = KvBoundsOf(lLoops[0]);
    EXPECT_NEAR(lBounds.MaxX - lBounds.MinX, 124.0 * lScale, 1e-6 * lScale) << lScale;
    EXPECT_NEAR(lBounds.MaxY - lBounds.MinY, 124.0 * lScale, 1e-6 * lScale) << lScale;
    // The bounds less two corners of 40 x 40 where the turned L lies clear of the L's legs.
    EXPECT_NEAR(std::fabs(KvSignedArea(lLoops[0])), (124.0 * 124.0 - 2 * 40.0 * 40.0) * lScale * lScale,
                1e-6 * lScale * lScale)
        << lScale;
  }
}

TEST(KvOrbitingNfp, HoleThatAdmitsThePieceGivesAnInnerLoop) {
  // A frame's hole of 20 around a square of 8: the square's centre may go anywhere in 12 x 12 inside.
  const KvNfpPolygon lHole = KvMakeNfpPolygon(KvReverse(Square(10, 10, 20)));
  EXPECT_TRUE(lHole.NotPositive);
  int64_t lNow = 0;
  const KvClock lClock = [&] { return lNow; };
  const std::vector<KvPath> lLoops = KvOrbitingNfp(lHole, KvMakeNfpPolygon(Square(0, 0, 8)), 250, lClock);
  ASSERT_EQ(lLoops.size(), 1u);
  EXPECT_LE(KvSignedArea(lLoops[0]), 0.0);
  EXPECT_NEAR(std::fabs(KvSignedArea(lLoops[0])), 12.0 * 12.0, 1e-6);
  const KvBounds lBounds = KvBoundsOf(lLoops[0]);
  EXPECT_NEAR(lBounds.MinX, 14.0, 1e-9);
  EXPECT_NEAR(lBounds.MaxX, 26.0, 1e-9);
  // Once the deadline has passed no further loop is searched.
  lNow = 251;
  EXPECT_TRUE(KvOrbitingNfp(lHole, KvMakeNfpPolygon(Square(0, 0, 8)), 250, lClock).empty());
}

TEST(KvOrbitingNfp, RandomPolygonsNeverMeetAnUnknownTouch) {
  // Star-shaped random polygons: every run ends by a closed loop or a step limit, never by an error.
  std::mt19937 lRandom(7);
  std::uniform_real_distribution<double> lRadius(2.0, 10.0);
  const auto lStar = [&](int aCount) {
    KvPath lPath;
    for (int lIndex = 0; lIndex < aCount; ++lIndex) {
      const double lAngle = 2.0 * M_PI * lIndex / aCount;
      const double lR = std::round(lRadius(lRandom));
      lPath.push_back({std::round(lR * std::cos(lAngle)), std::round(lR * std::sin(lAngle))});
    }
    return KvPath(lPath);
  };
  for (int lRun = 0; lRun < 300; ++lRun) {
    const KvPath lA = lStar(5 + lRun % 6);
    const KvPath lB = lStar(4 + lRun % 5);
    if (KvSignedArea(lA) <= 1.0 || KvSignedArea(lB) <= 1.0) continue;
    EXPECT_NO_THROW(KvOrbitingNfp(KvMakeNfpPolygon(lA), KvMakeNfpPolygon(lB), 1, theFrozenClock)) << lRun;
  }
}

TEST(KvConvexNfp, RectanglesAnchoredAtTheObstacle) {
  // Obstacle 20 x 10 at (100, 50); piece 6 x 4 whose reference point is its centre.
  const KvPath lObstacle{{100, 50}, {120, 50}, {120, 60}, {100, 60}};
  const KvPath lPiece{{0, 0}, {6, 0}, {6, 4}, {0, 4}};
  const KvPath lNfp = KvConvexNfp(KvMakeNfpPolygon(lObstacle), KvMakeNfpPolygon(lPiece));
  const KvBounds lBounds = KvBoundsOf(lNfp);
  EXPECT_NEAR(lBounds.MinX, 100.0 - (6.0 - 3.0), 1e-9);
  EXPECT_NEAR(lBounds.MaxX, 123.0, 1e-9);
  EXPECT_NEAR(lBounds.MinY, 48.0, 1e-9);
  EXPECT_NEAR(lBounds.MaxY, 62.0, 1e-9);
  EXPECT_NEAR(KvSignedArea(lNfp), 26.0 * 14.0, 1e-9);
}

TEST(KvConvexHull, OfAConcaveRingInItsSense) {
  const KvPath lL{{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 30}, {0, 30}};
  const KvPath lHull = KvConvexHull(KvMakeNfpPolygon(lL));
  EXPECT_EQ(lHull.size(), 5u);
  EXPECT_NEAR(KvSignedArea(lHull), 900.0 - 200.0, 1e-9);
  EXPECT_LT(KvSignedArea(KvConvexHull(KvMakeNfpPolygon(KvReverse(lL)))), 0.0);
}

}  // namespace
