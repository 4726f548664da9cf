#include <gtest/gtest.h>

#include <cmath>

#include "uKvPathGeometry.h"

namespace {

const KvPath theUnitSquare{{0, 0}, {1, 0}, {1, 1}, {0, 1}};

void ExpectNear(const KvPath& aActual, const KvPath& aExpected) {
  ASSERT_EQ(aActual.size(), aExpected.size());
  for (size_t lIndex = 0; lIndex < aActual.size(); ++lIndex) {
    EXPECT_NEAR(aActual[lIndex].X, aExpected[lIndex].X, 1e-9) << "point " << lIndex;
    EXPECT_NEAR(aActual[lIndex].Y, aExpected[lIndex].Y, 1e-9) << "point " << lIndex;
  }
}

TEST(KvPathGeometry, RotationHasNoSpecialAngles) {
  const KvPoint lQuarter = KvRotate({1, 0}, 90.0);
  EXPECT_NE(lQuarter.X, 0.0);
  EXPECT_NEAR(lQuarter.X, 6.1e-17, 1e-18);
  EXPECT_EQ(lQuarter.Y, 1.0);
  const KvPoint lHalf = KvRotate({1, 0}, 180.0);
  EXPECT_EQ(lHalf.X, -1.0);
  EXPECT_NEAR(lHalf.Y, 1.2e-16, 1e-17);
  ExpectNear(KvRotate(KvPaths{{{2, 1}}}, 90.0)[0], {{-1, 2}});
}

TEST(KvPathGeometry, MirroredOrientationKeepsTheSenseOfRotation) {
  const KvPaths lMirrored = KvOrient({theUnitSquare}, {0.0, true});
  ExpectNear(lMirrored[0], {{0, -1}, {1, -1}, {1, 0}, {0, 0}});
  EXPECT_GT(KvSignedArea(lMirrored[0]), 0.0);
  const KvPaths lTurned = KvOrient({theUnitSquare}, {90.0, false});
  EXPECT_NEAR(KvSignedArea(lTurned[0]), 1.0, 1e-12);
  EXPECT_NEAR(lTurned[0][1].Y, 1.0, 1e-12);
}

TEST(KvPathGeometry, BoundsRectanglesAndCorners) {
  const KvBounds lEmpty = KvBoundsOf(KvPaths{});
  EXPECT_EQ(lEmpty, KvBounds{});
  EXPECT_LT(lEmpty.MaxX, lEmpty.MinX);
  const KvRect lRect = KvRectOf(KvBoundsOf(KvPath{{1, 2}, {4, 7}, {3, -1}}));
  EXPECT_EQ(lRect, (KvRect{7, 4, -1, 1, 24}));
  EXPECT_EQ(KvRectCentre(lRect), (KvPoint{2.5, 3}));
  EXPECT_EQ(KvRectPath(lRect), (KvPath{{1, -1}, {4, -1}, {4, 7}, {1, 7}}));
  EXPECT_TRUE(KvIsRectCorner(lRect, {4 + 1e-7, -1}));
  EXPECT_FALSE(KvIsRectCorner(lRect, {4, 0}));
}

TEST(KvPathGeometry, DropClosePoints) {
  const KvPath lSquare{{0, 0}, {10, 0}, {10, 0.5}, {10, 10}, {0, 10}};
  EXPECT_EQ(KvDropClosePoints({lSquare}, 1.0), (KvPaths{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}));
  // A last point close to the first goes as well.
  EXPECT_EQ(KvDropClosePoints({{{0, 0}, {10, 0}, {10, 10}, {0, 0.5}}}, 1.0), (KvPaths{{{0, 0}, {10, 0}, {10, 10}}}));
  // A triangle within the distance of its first point collapses and is removed; the others keep their order.
  const KvPath lTiny{{0, 0}, {0.5, 0}, {0, 0.5}};
  EXPECT_EQ(KvDropClosePoints({lTiny, lSquare, lTiny}, 1.0).size(), 1u);
}

TEST(KvPathGeometry, SegmentIntersection) {
  // Crossing, touching at an end point, parallel and collinear overlapping segments.
  const std::optional<KvPoint> lCross = KvSegmentIntersection({0, 0}, {2, 2}, {0, 2}, {2, 0}, 1e-6);
  ASSERT_TRUE(lCross);
  EXPECT_NEAR(lCross->X, 1.0, 1e-12);
  EXPECT_NEAR(lCross->Y, 1.0, 1e-12);
  const std::optional<KvPoint> lTouch = KvSegmentIntersection({0, 0}, {1, 1}, {1, 1}, {2, 0}, 1e-6);
  ASSERT_TRUE(lTouch);
  EXPECT_EQ(*lTouch, (KvPoint{1, 1}));
  EXPECT_FALSE(KvSegmentIntersection({0, 0}, {2, 0}, {1, 0}, {3, 0}, 1e-6));
  EXPECT_FALSE(KvSegmentIntersection({0, 0}, {2, 0}, {0, 1}, {2, 1}, 1e-6));
  // The lines meet, but beyond the end of one segment.
  EXPECT_FALSE(KvSegmentIntersection({0, 0}, {1, 1}, {3, 0}, {3, 5}, 1e-6));
  // Collinear but for a rounding: the lines meet anywhere along them, which is no meeting point.
  EXPECT_FALSE(KvSegmentIntersection({21, 61}, {-41, 61}, {21, 61.00000000000001}, {-1, 61}, 1e-6));
  // A shallow crossing that parts by more than the tolerance is still found.
  const std::optional<KvPoint> lShallow = KvSegmentIntersection({0, 0}, {10, 0.001}, {5, -1}, {5, 1}, 1e-6);
  ASSERT_TRUE(lShallow);
  EXPECT_NEAR(lShallow->Y, 0.0005, 1e-12);
}

TEST(KvPathGeometry, SignedAreaInsideARectangle) {
  const KvPath lL{{0, 0}, {60, 0}, {60, 20}, {20, 20}, {20, 60}, {0, 60}};
  // A frame of 10 x 10 round a hole of 6 x 6, the hole clockwise.
  const KvPaths lFrame{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{2, 2}, {2, 8}, {8, 8}, {8, 2}}};
  const struct {
    KvPaths thePaths;
    KvRect theRect;
    double theArea;
  } lCases[] = {
      {{lL}, {100, 100, -5, -5, 0}, 2000},             // wholly inside
      {{lL}, {200, 200, 100, 100, 0}, 0},              // wholly outside
      {{lL}, {30, 30, 10, 10, 0}, 10 * 20 + 10 * 10},  // the window meets both legs across the inner corner
      {{lL}, {70, 10, -10, -10, 0}, 600},              // a strip along the left side
      {lFrame, {10, 5, 0, 0, 0}, 50 - 18},             // the left half of the frame, half the hole taken off
      {lFrame, {7, 7, 3, 3, 0}, 0},                    // inside the hole
      {{KvReverse(lL)}, {30, 30, 10, 10, 0}, -300},    // a clockwise ring keeps its sign
  };
  for (const auto& lCase : lCases)
    EXPECT_NEAR(KvSignedAreaInside(lCase.thePaths, lCase.theRect), lCase.theArea, 1e-9)
        << lCase.theRect.Left << " " << lCase.theRect.Bottom;
}

TEST(KvPathGeometry, CollinearFilter) {
  // Between two vertical edges both slopes are infinite: the difference is no number and the vertex stays.
  const KvPath lVertical{{0, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}};
  EXPECT_EQ(KvCollinearFilter(lVertical), lVertical);
  const KvPath lHorizontal{{0, 0}, {10, 0}, {10, 10}, {5, 10}, {0, 10}};
  EXPECT_EQ(KvCollinearFilter(lHorizontal), (KvPath{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  // The first two points stay even when the second lies on a straight run.
  const KvPath lStraightStart{{0, 0}, {5, 0}, {10, 0}, {10, 10}};
  EXPECT_EQ(KvCollinearFilter(lStraightStart), lStraightStart);
  EXPECT_EQ(KvCollinearFilter({{0, 0}, {1, 0}}), (KvPath{{0, 0}, {1, 0}}));
}

TEST(KvPathGeometry, CornerRestorationKeepsAChamferAndMergesSlightBends) {
  // A 45-degree chamfer: the detour through the lost corner is sqrt(2) times the chamfer, too long.
  const KvPath lChamfered{{0, 0}, {100, 0}, {100, 90}, {90, 100}, {0, 100}};
  EXPECT_EQ(KvSimplifyOutline({lChamfered}, 1), KvPaths{lChamfered});
  // Two slight bends: the edges around them meet at (83.33, 0), a short detour, so that point replaces both.
  const KvPath lBends{{0, 0}, {50, 0}, {100, 5}, {150, 20}, {150, 100}, {0, 100}};
  const KvPath lMerged = KvRestoreCorners(lBends);
  ExpectNear(lMerged, {{0, 0}, {250.0 / 3.0, 0}, {150, 20}, {150, 100}, {0, 100}});
  // A clockwise ring is worked on as its counter-clockwise reverse and comes back clockwise.
  const KvPaths lClockwise = KvSimplifyOutline({KvReverse(lBends)}, 1);
  ExpectNear(lClockwise[0], KvReverse(KvSimplifyOutline({lBends}, 1)[0]));
  EXPECT_LT(KvSignedArea(lClockwise[0]), 0.0);
}

TEST(KvPathGeometry, ShallowNotchIsRemoved) {
  const KvPath lNotched{{0, 0}, {40, 0}, {50, 1}, {60, 0}, {100, 0}, {100, 100}, {0, 100}};
  EXPECT_EQ(KvRemoveShallowNotches(lNotched), (KvPath{{0, 0}, {40, 0}, {100, 0}, {100, 100}, {0, 100}}));
  // A deep notch stays.
  const KvPath lDeep{{0, 0}, {40, 0}, {50, 30}, {60, 0}, {100, 0}, {100, 100}, {0, 100}};
  EXPECT_EQ(KvRemoveShallowNotches(lDeep), lDeep);
}

TEST(KvPathGeometry, NormaliseStartsAtTheTopRightVertexAndPutsTheOuterContourFirst) {
  const KvPath lHole{{2, 2}, {2, 3}, {3, 3}, {3, 2}};
  const KvPath lOuter{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const KvPaths lNormalised = KvNormaliseOutline({lHole, lOuter});
  EXPECT_EQ(lNormalised[0], (KvPath{{10, 10}, {0, 10}, {0, 0}, {10, 0}}));
  EXPECT_EQ(lNormalised[1], (KvPath{{3, 3}, {3, 2}, {2, 2}, {2, 3}}));
}

TEST(KvPathGeometry, OrderPerimeterAndSmallTransforms) {
  const KvPath lOrdered = KvAngularOrder({{0, 1}, {1, 0}, {-1, 0}, {0, -1}}, false);
  EXPECT_EQ(lOrdered, (KvPath{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}));
  EXPECT_EQ(KvAngularOrder({{0, 1}, {1, 0}, {-1, 0}, {0, -1}}, true), KvReverse(lOrdered));
  EXPECT_EQ(KvMatchOrientation(theUnitSquare, false), theUnitSquare);
  EXPECT_EQ(KvMatchOrientation(theUnitSquare, true), KvReverse(theUnitSquare));
  const KvPaths lTwo{theUnitSquare, {{0, 0}, {3, 4}, {0, 4}}};
  EXPECT_DOUBLE_EQ(KvRectilinearPerimeter(lTwo), 4.0 + 14.0);
  EXPECT_DOUBLE_EQ(KvSearchMargin(lTwo), 0.18);
  EXPECT_EQ(KvRoundToWholeUnits({{0.5, -0.5}, {1.49, -2.5}}), (KvPath{{1, -1}, {1, -3}}));
  EXPECT_EQ(KvTranslate(theUnitSquare, {2, 3})[2], (KvPoint{3, 4}));
  EXPECT_EQ(KvFlattenPaths(lTwo).size(), 7u);
  EXPECT_EQ(KvNegate({1, -2}), (KvPoint{-1, 2}));
}

}  // namespace
