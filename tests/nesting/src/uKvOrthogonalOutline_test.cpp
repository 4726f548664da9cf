/*
 * Checks the integer outline code on small rings whose corners, pieces and areas can be worked out
 * by hand. Outlines in doubles go through KvStaircaseOutline and KvIntegerOutline; the later tests
 * build integer rings with Ring, turn them into a KvOrthogonalPolygon and cut that into pieces and
 * cells. Those areas are whole numbers, so they are compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "uKvDissection.h"
#include "uKvOrthogonalOutline.h"
#include "uKvPathGeometry.h"

namespace {

// The third member runs 2, 4, 6, ... round the ring, since the size is read before the vertex is
// added.
std::vector<KvIntVertex> Ring(const std::vector<std::pair<int64_t, int64_t>>& aPoints) {
  std::vector<KvIntVertex> lRing;
  for (const auto& [lX, lY] : aPoints) lRing.push_back({lX, lY, static_cast<int32_t>(2 * (lRing.size() + 1))});
  return lRing;
}

// Twice the signed area, from the cross products of neighbouring vertices: positive for a
// counter-clockwise ring, negative for a clockwise one. Left doubled, it needs no division.
int64_t Area2(const std::vector<KvIntVertex>& aRing) {
  int64_t lSum = 0;
  for (size_t lIndex = 0; lIndex < aRing.size(); ++lIndex) {
    const KvIntVertex& lP = aRing[lIndex];
    const KvIntVertex& lQ = aRing[(lIndex + 1) % aRing.size()];
    lSum += lP.X * lQ.Y - lQ.X * lP.Y;
  }
  return lSum;
}

int64_t CellArea(const std::vector<KvIntBox>& aCells) {
  int64_t lArea = 0;
  for (const KvIntBox& lCell : aCells) lArea += lCell.Area;
  return lArea;
}

TEST(KvStaircaseOutline, SlantedEdgesBecomeStepsOutsideAClockwiseRing) {
  // A clockwise triangle with one slanted edge from (0, 10) to (10, 0); steps of at most 2.5.
  const KvPath lTriangle{{0, 0}, {0, 10}, {10, 0}};
  const KvPath lStairs = KvStaircaseOutline(lTriangle, 5.0);
  // Four steps of two points on the slanted edge, one point for each of the other two edges.
  EXPECT_EQ(lStairs.size(), 10u);
  // The triangle itself has an area of 50, so steps on its outer side must give more; the ring is
  // clockwise, hence the absolute value.
  EXPECT_GT(std::fabs(KvSignedArea(lStairs)), 50.0);
  for (const KvPoint& lPoint : lStairs) EXPECT_GE(lPoint.X + lPoint.Y, -1e-9);
  // An edge shorter than half a step is one step.
  EXPECT_EQ(KvStaircaseOutline({{0, 0}, {0, 1}, {1, 0}}, 5.0).size(), 4u);
}

TEST(KvIntegerOutline, HundredthsHalvesAwayFromZeroAndCollinearDropped) {
  const std::vector<KvIntVertex> lOutline =
      KvIntegerOutline({{0.125, -0.125}, {5, -0.125}, {10, -0.125}, {10, 10}, {0.125, 10}});
  ASSERT_EQ(lOutline.size(), 4u);
  // The first input point comes out last: 0.125 is 12.5 hundredths and becomes 13, -0.125 becomes
  // -13.
  EXPECT_EQ(lOutline.back().X, 13);
  EXPECT_EQ(lOutline.back().Y, -13);
  // A slant of one hundredth left by rounding gets a corner.
  const std::vector<KvIntVertex> lSlanted = KvIntegerOutline({{0, 0}, {10, 0}, {10.01, 10}, {0, 10}});
  // The corner at 10.01 becomes 1001 against 1000 below it. The modulo takes in the closing edge
  // too.
  for (size_t lIndex = 0; lIndex < lSlanted.size(); ++lIndex) {
    const KvIntVertex& lP = lSlanted[lIndex];
    const KvIntVertex& lQ = lSlanted[(lIndex + 1) % lSlanted.size()];
    EXPECT_TRUE(lP.X == lQ.X || lP.Y == lQ.Y);
  }
}

TEST(KvOrthogonalPolygon, CornersOfBothSensesOfASquare) {
  const KvOrthogonalPolygon lClockwise = KvMakeOrthogonalPolygon(Ring({{0, 0}, {0, 10}, {10, 10}, {10, 0}}));
  EXPECT_EQ(lClockwise.ConvexCorners.size(), 4u);
  const KvOrthogonalPolygon lCounter = KvMakeOrthogonalPolygon(Ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  EXPECT_EQ(lCounter.ConvexCorners.size(), 0u);
  EXPECT_EQ(lCounter.VerticalSegments.size(), 2u);
  EXPECT_EQ(lCounter.HorizontalSegments.size(), 0u);
}

TEST(KvDissect, RegionsIntoRectangles) {
  const struct {
    const char* theName;
    std::vector<std::pair<int64_t, int64_t>> thePoints;
    size_t thePieces;
  } lCases[] = {
      {"rectangle", {{0, 0}, {100, 0}, {100, 50}, {0, 50}}, 1},
      {"L", {{0, 0}, {100, 0}, {100, 30}, {30, 30}, {30, 100}, {0, 100}}, 2},
      {"U", {{0, 0}, {100, 0}, {100, 100}, {70, 100}, {70, 30}, {30, 30}, {30, 100}, {0, 100}}, 3},
  };
  for (const auto& lCase : lCases) {
    const KvOrthogonalPolygon lRegion = KvMakeOrthogonalPolygon(Ring(lCase.thePoints));
    const std::vector<std::vector<KvIntVertex>> lPieces = KvDissect(lRegion);
    EXPECT_EQ(lPieces.size(), lCase.thePieces) << lCase.theName;
    // Every piece is a rectangle (a hit point may stay on one of its edges).
    for (const std::vector<KvIntVertex>& lPiece : lPieces)
      EXPECT_EQ(2 * KvIntBoxOf(lPiece).Area, std::llabs(Area2(lPiece))) << lCase.theName;
    // The cells cover the region exactly.
    EXPECT_EQ(2 * CellArea(KvRegionCells(lRegion)), Area2(lRegion.Vertices)) << lCase.theName;
  }
}

TEST(KvPieceCells, BandsAtTheRegionsHorizontalSegments) {
  const std::vector<KvIntVertex> lPiece = Ring({{0, 0}, {100, 0}, {100, 60}, {0, 60}});
  const KvOrthogonalPolygon lRegion =
      KvMakeOrthogonalPolygon(Ring({{0, 0}, {100, 0}, {100, 30}, {200, 30}, {200, 60}, {0, 60}}));
  // The region's step at Y 30 runs from X 100 to 200, beside the piece and not across it, and
  // still splits the piece into bands 0 to 30 and 30 to 60, 3000 each.
  const std::vector<KvIntBox> lCells = KvPieceCells(lPiece, lRegion.HorizontalSegments, {0, 100});
  ASSERT_EQ(lCells.size(), 2u);
  EXPECT_EQ(lCells[0].MaxY, 30);
  EXPECT_EQ(lCells[1].MinY, 30);
  EXPECT_EQ(CellArea(lCells), 6000);
}

}  // namespace
