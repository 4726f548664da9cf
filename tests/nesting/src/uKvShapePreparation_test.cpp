#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "uKvFixedPolygons.h"
#include "uKvNestingGroup.h"
#include "uKvPathGeometry.h"
#include "uKvShapePreparation.h"

namespace {

std::vector<std::string> Keys(const std::vector<KvShapeOrientation>& aList) {
  std::vector<std::string> lKeys;
  for (const KvShapeOrientation& lOrientation : aList) lKeys.push_back(lOrientation.Key);
  return lKeys;
}

KvShape ShapeOf(std::set<int32_t> aVariants, double aStep, bool aMirror) {
  KvShape lShape;
  lShape.AllowedVariants = std::move(aVariants);
  lShape.RotationStep = aStep;
  lShape.MirroringAllowed = aMirror;
  return lShape;
}

TEST(KvRotationAngleCount, CountsTheMultiplesBelowAFullTurnWithoutListingThem) {
  // The angles the rotation step lists, one by one, for steps whose last multiple sits close to 360 degrees.
  const auto lListed = [](double aStep) {
    int64_t lCount = 1;
    while (static_cast<double>(lCount) * aStep < 360.0 - KvTolerance) ++lCount;
    return lCount;
  };
  for (double lStep : {0.1, 0.3, 0.7, 7.0, 90.0, 120.0, 359.9, 360.0 - 2e-6, 1e-3})
    EXPECT_EQ(KvRotationAngleCount(lStep), lListed(lStep)) << lStep;
  EXPECT_EQ(KvRotationAngleCount(0.1), 3600);
  EXPECT_EQ(KvRotationAngleCount(1e-4), 3600000);
  // No free rotation, and steps of a full turn or more, give the angle 0 alone.
  for (double lStep : {0.0, 1e-7, 360.0, 1e300, double{INFINITY}}) EXPECT_EQ(KvRotationAngleCount(lStep), 1) << lStep;
}

TEST(KvShapeOrientations, VariantsFilteredByTheGrainKind) {
  const std::string l0 = "0.000000:0", l90 = "90.000000:0", l180 = "180.000000:0", l270 = "270.000000:0";
  const struct {
    std::set<int32_t> theVariants;
    double theStep;
    int32_t theGrain;
    std::vector<std::string> theKeys;
  } lCases[] = {
      {{0}, 0.0, 0, {l0, l180}},                // along the grain of a sheet grained along its length
      {{1}, 0.0, 0, {l90, l270}},               // across it
      {{0, 1}, 0.0, 0, {l0, l90, l180, l270}},  // either way
      {{0}, 0.0, 1, {l90, l270}},               // grain along the width: the other way round
      {{1}, 0.0, 1, {l0, l180}},
      {{2}, 0.0, 0, {}},      // a free shape on a grained sheet has no variant of its grain
      {{0, 1}, 90.0, 2, {}},  // a sheet without grain needs variant 2
      {{2}, 0.0, 2, {l0}},    // step 0: no rotation
      {{2}, 90.0, 2, {l0, l90, l180, l270}},
      {{2}, 7.5, 2, {}},  // filled below: 48 angles
      {{}, 90.0, 2, {}},
  };
  for (const auto& lCase : lCases) {
    const std::vector<std::string> lKeys =
        Keys(KvShapeOrientations(ShapeOf(lCase.theVariants, lCase.theStep, false), lCase.theGrain));
    if (lCase.theStep == 7.5) {
      ASSERT_EQ(lKeys.size(), 48u);
      EXPECT_EQ(lKeys[1], "7.500000:0");
      EXPECT_EQ(lKeys.back(), "352.500000:0");
      continue;
    }
    EXPECT_EQ(lKeys, lCase.theKeys) << lCase.theGrain << " / " << lCase.theStep;
  }
}

TEST(KvShapeOrientations, MirroredTwinFollowsEveryAngle) {
  EXPECT_EQ(Keys(KvShapeOrientations(ShapeOf({1}, 0.0, true), 0)),
            (std::vector<std::string>{"90.000000:0", "90.000000:1", "270.000000:0", "270.000000:1"}));
  const std::vector<KvShapeOrientation> lList = KvShapeOrientations(ShapeOf({2}, 180.0, true), 2);
  ASSERT_EQ(lList.size(), 4u);
  EXPECT_TRUE(lList[1].Orientation.Mirrored);
  EXPECT_EQ(lList[2].Orientation.Angle, 180.0);
}

TEST(KvPlacingOutline, GrownByOffsetAndGapWithItsHoles) {
  const KvPaths lContours{{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{40, 40}, {40, 60}, {60, 60}, {60, 40}}};
  const KvPaths lOutline = KvPlacingOutline(lContours, 1.5, 2.0, 0);
  ASSERT_EQ(lOutline.size(), 2u);
  EXPECT_EQ(KvBoundsOf(lOutline), (KvBounds{103.5, -3.5, 103.5, -3.5}));
  EXPECT_NEAR(KvSignedArea(lOutline[0]), 107.0 * 107.0, 1e-6);
  EXPECT_NEAR(KvSignedArea(lOutline[1]), -13.0 * 13.0, 1e-6);
  // A negative offset may close a hole; contours without area give nothing.
  EXPECT_EQ(KvPlacingOutline(lContours, 10.0, 0.0, 0).size(), 1u);
  EXPECT_TRUE(KvPlacingOutline({}, 0.0, 0.0, 0).empty());
  EXPECT_TRUE(KvPlacingOutline({{{0, 0}, {10, 0}, {20, 0}}}, 0.0, 0.0, 0).empty());
}

TEST(KvPlacingOutline, QualityLevelSimplifiesTheOuterContourOutwardsOnly) {
  // A square with a chamfer of 1 at one corner and a shallow notch in its bottom edge.
  const KvPath lShape{{0, 0}, {40, 0}, {50, -0.5}, {60, 0}, {100, 0}, {100, 99}, {99, 100}, {0, 100}};
  const KvPaths lExact = KvPlacingOutline({lShape}, 0.0, 0.0, 0);
  for (int32_t lLevel : {1, 2}) {
    const KvPaths lSimple = KvPlacingOutline({lShape}, 0.0, 0.0, lLevel);
    ASSERT_EQ(lSimple.size(), 1u);
    EXPECT_LE(lSimple[0].size(), lExact[0].size());
    // Nothing of the exact outline is lost.
    EXPECT_LT(std::fabs(KvSignedArea(KvDifference(lExact, lSimple))), 1e-6) << lLevel;
  }
}

TEST(KvNestingGroup, InitialiseFillsTheOutlineCaches) {
  KvNestingGroup lGroup({0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0});
  lGroup.AddShape({3, 0.0, 0b011, 0.0, true});
  lGroup.AddContour(3, std::vector<KvPoint>{{0, 0}, {30, 0}, {30, 10}, {0, 10}}, false);
  lGroup.AddShape({4, 0.0, 0b100, 0.0, false});
  lGroup.Initialize();
  const KvShape& lShape = lGroup.Shape(3);
  EXPECT_EQ(lShape.Orientations[0].size(), 8u);
  EXPECT_EQ(lShape.Orientations[2].size(), 0u);
  // Every orientation of grain kinds 0 and 1 (the same eight) in both caches; the shape without contours none.
  EXPECT_EQ(lGroup.Cache(0).Size(), 8u);
  EXPECT_EQ(lGroup.Cache(1).Size(), 8u);
  const KvPaths& lTurned = *lGroup.Cache(0).Get("3|90.000000:1");
  const KvBounds lBounds = KvBoundsOf(lTurned);
  EXPECT_NEAR(lBounds.MaxX - lBounds.MinX, 10.0, 1e-9);
  EXPECT_NEAR(lBounds.MaxY - lBounds.MinY, 30.0, 1e-9);
  EXPECT_GT(KvSignedArea(lTurned), 0.0);
  EXPECT_TRUE(lGroup.Shape(4).Outline.empty());
}

}  // namespace
