/*
 * Checks the flattening of path text into scaled integer polygons, the growing and shrinking of
 * outlines, and the measuring of path lengths. Grown outlines are judged by contour count, signed
 * area and bounds, so the tests depend neither on the start point nor on the order of the
 * contours. Expected values follow from the side lengths, or from a polygon or curve worked out
 * separately.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "Shapes/uKvPathDataHelper.h"

namespace {

struct TOutline {
  double theArea = 0.0;  // summed signed areas: holes count negative
  TZrRectF theBounds;
  std::size_t theContours = 0;
};

// Adds up the shoelace terms of each flattened polygon. The sum does not wrap from the last point
// to the first, so it relies on polygons that repeat their start point at the end.
TOutline Measure(const TZrPathData& aPath) {
  TOutline lOutline;
  for (const TZrPolygonF& lPolygon : aPath.FlattenToPolygons()) {
    ++lOutline.theContours;
    // Writing the test as lIndex + 1 < size keeps an empty polygon out of the loop, where size - 1
    // would wrap to a huge number.
    for (std::size_t lIndex = 0; lIndex + 1 < lPolygon.size(); ++lIndex)
      lOutline.theArea += (static_cast<double>(lPolygon[lIndex].X) * lPolygon[lIndex + 1].Y -
                           static_cast<double>(lPolygon[lIndex + 1].X) * lPolygon[lIndex].Y) /
                          2.0;
  }
  lOutline.theBounds = aPath.GetBounds();
  return lOutline;
}

void ExpectBounds(const TZrRectF& aBounds, const TZrRectF& aExpected, float aTolerance) {
  EXPECT_NEAR(aBounds.Left, aExpected.Left, aTolerance);
  EXPECT_NEAR(aBounds.Top, aExpected.Top, aTolerance);
  EXPECT_NEAR(aBounds.Right, aExpected.Right, aTolerance);
  EXPECT_NEAR(aBounds.Bottom, aExpected.Bottom, aTolerance);
}

const char* const theRectangle = "M0,0 L100,0 L100,50 L0,50 Z";
// Two half arcs of radius 50 around (50, 50).
const char* const theCircle = "M0,50 A50,50 0 1,1 100,50 A50,50 0 1,1 0,50 Z";

TEST(FlattenToPathsTest, ScalesRoundsAndDropsTheClosingRepeat) {
  // Coordinates are multiplied by the last argument: 100 * 100 = 10000 and 50 * 100 = 5000.
  EXPECT_EQ(FlattenToPaths(TZrPathData(theRectangle), 2.5f, 100.0),
            (TKvPaths64{{{0, 0}, {10000, 0}, {10000, 5000}, {0, 5000}}}));
  // Ties go to the even integer: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2.
  EXPECT_EQ(FlattenToPaths(TZrPathData("M0.125,0 L0.375,0 L0.625,1 Z"), 2.5f, 4.0),
            (TKvPaths64{{{0, 0}, {2, 0}, {2, 4}}}));
  // A contour that ends on its start point explicitly, another one left open, a lone move.
  EXPECT_EQ(FlattenToPaths(TZrPathData("M0,0 L10,0 L10,10 L0,0 Z M20,20 L30,20 L30,30 M50,50"), 2.5f, 1.0),
            (TKvPaths64{{{0, 0}, {10, 0}, {10, 10}}, {{20, 20}, {30, 20}, {30, 30}}}));
  EXPECT_TRUE(FlattenToPaths(TZrPathData(""), 2.5f, 1.0).empty());
}

TEST(FlattenToPathsTest, CurvesBecomeChordsWithinTheFlatness) {
  for (const float lFlatness : {2.5f, 0.25f}) {
    SCOPED_TRACE(lFlatness);
    const TKvPaths64 lPaths = FlattenToPaths(TZrPathData(theCircle), lFlatness, 1000.0);
    ASSERT_EQ(lPaths.size(), 1u);
    EXPECT_GT(lPaths[0].size(), 8u);
    for (const TKvPoint64& lPoint : lPaths[0]) {
      // Dividing by the scale of 1000 brings the point back to path units before its distance from
      // the centre is taken.
      const double lRadius = std::hypot(lPoint.X / 1000.0 - 50.0, lPoint.Y / 1000.0 - 50.0);
      EXPECT_NEAR(lRadius, 50.0, 0.05);  // every point on the circle (up to the cubic's own error)
    }
    // Chords cut inside the circle by at most the flatness.
    const double lRatio = KvArea(lPaths[0]) / 1e6 / (std::numbers::pi * 50.0 * 50.0);
    // The sign of the area depends on the direction of the contour, hence the absolute value; the
    // 1e6 above is the scale squared.
    EXPECT_LT(std::fabs(lRatio), 1.0);
    // A circle smaller by the flatness f has (1 - f / 50)^2 of the area, which is more than 1 - 2f
    // / 50. For f = 2.5 that is 0.9025 against a limit of 0.9.
    EXPECT_GT(std::fabs(lRatio), 1.0 - 2.0 * lFlatness / 50.0);
  }
}

TEST(InflatePathTest, NoDistanceOrNoAreaLeavesTheOutlineAlone) {
  for (const char* lText : {theRectangle, theCircle, "M0,0 L50,0 L100,0 Z", "M0,0 L10,0", ""}) {
    SCOPED_TRACE(lText);
    TZrPathData lPath(lText);
    // Compared with the path's own text, not with lText, because GetData writes its own spacing,
    // such as a space after Z.
    const std::string lBefore = lPath.GetData();
    InflatePath(lPath, 100.0, 0.0f);
    EXPECT_EQ(lPath.GetData(), lBefore);
    // A distance this small counts as none, so the path is not even rewritten as lines.
    InflatePath(lPath, 100.0, 1e-13f);
    EXPECT_EQ(lPath.GetData(), lBefore);
  }
  // The outer contour has no area: every point lies on one line.
  TZrPathData lFlat("M0,0 L50,0 L100,0 Z");
  InflatePath(lFlat, 100.0, 5.0f);
  EXPECT_EQ(lFlat.GetData(), "M0,0 L50,0 L100,0 Z ");
}

TEST(InflatePathTest, GrowsAndShrinksTheOutline) {
  struct TCase {
    const char* theName;
    const char* theText;
    float theDelta;
    double theArea;
    TZrRectF theBounds;
    std::size_t theContours;
  };
  // Growing by d adds 2d to each outer side and takes 2d from each side of a hole: with d = 5 the
  // 100 square becomes 110 and its hole of 40 becomes 30. Shrinking by 30 needs 60 of the
  // rectangle's 50, so nothing is left. The reversed rectangle and the reversed hole expect the
  // same results as their counterparts.
  const TCase lCases[] = {
      {"rectangle grown", theRectangle, 10.0f, 120.0 * 70.0, {-10, -10, 110, 60}, 1},
      {"rectangle shrunk", theRectangle, -10.0f, 80.0 * 30.0, {10, 10, 90, 40}, 1},
      {"counter-clockwise rectangle grown", "M0,0 L0,50 L100,50 L100,0 Z", 10.0f, 120.0 * 70.0, {-10, -10, 110, 60}, 1},
      {"extra point on a side", "M0,0 L50,0 L100,0 L100,50 L0,50 Z", 10.0f, 120.0 * 70.0, {-10, -10, 110, 60}, 1},
      {"hole narrows",
       "M0,0 L100,0 L100,100 L0,100 Z M30,30 L70,30 L70,70 L30,70 Z",
       5.0f,
       110.0 * 110.0 - 30.0 * 30.0,
       {-5, -5, 105, 105},
       2},
      {"hole given the other way round",
       "M0,0 L100,0 L100,100 L0,100 Z M30,30 L30,70 L70,70 L70,30 Z",
       5.0f,
       110.0 * 110.0 - 30.0 * 30.0,
       {-5, -5, 105, 105},
       2},
      {"hole widens when shrinking",
       "M0,0 L100,0 L100,100 L0,100 Z M30,30 L70,30 L70,70 L30,70 Z",
       -5.0f,
       90.0 * 90.0 - 50.0 * 50.0,
       {5, 5, 95, 95},
       2},
      {"separate pieces each grow",
       "M0,0 L10,0 L10,10 L0,10 Z M100,0 L120,0 L120,20 L100,20 Z",
       2.0f,
       14.0 * 14.0 + 24.0 * 24.0,
       {-2, -2, 122, 22},
       2},
      {"shrunk beyond half the piece", theRectangle, -30.0f, 0.0, {0, 0, 0, 0}, 0},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    TZrPathData lPath(lCase.theText);
    InflatePath(lPath, 100.0, lCase.theDelta);
    const TOutline lOutline = Measure(lPath);
    EXPECT_EQ(lOutline.theContours, lCase.theContours) << lPath.GetData();
    // The area is signed, so this also requires outer contours to come out positive and holes
    // negative, whichever way the input ran. The added 1e-9 keeps a tolerance for the case whose
    // area is 0.
    EXPECT_NEAR(lOutline.theArea, lCase.theArea, 1e-6 * lCase.theArea + 1e-9);
    ExpectBounds(lOutline.theBounds, lCase.theBounds, 1e-4f);
  }
  TZrPathData lGone(theRectangle);
  InflatePath(lGone, 100.0, -30.0f);
  EXPECT_EQ(lGone.GetData(), "");
}

TEST(InflatePathTest, ResultIsLinesAndClosesOnTheGridOfTheScale) {
  TZrPathData lPath(theCircle);
  InflatePath(lPath, 100.0, 10.0f);
  // Stops here on an empty path, since the next checks index its first and last points.
  ASSERT_FALSE(lPath.IsEmpty());
  EXPECT_EQ(lPath[0].Kind, TZrPathPointKind::MoveTo);
  EXPECT_EQ(lPath[lPath.Count() - 1].Kind, TZrPathPointKind::Close);
  for (const TZrPathPoint& lPoint : lPath.Points()) {
    EXPECT_NE(lPoint.Kind, TZrPathPointKind::CurveTo);
    // At scale 100 the coordinates are multiples of 0.01, so multiplying back must give whole
    // numbers. The tolerance covers single precision: near 110 the rounding error is about 4e-6,
    // or 4e-4 after scaling.
    const double lX = static_cast<double>(lPoint.Point.X) * 100.0, lY = static_cast<double>(lPoint.Point.Y) * 100.0;
    EXPECT_NEAR(lX, std::nearbyint(lX), 1e-3);
    EXPECT_NEAR(lY, std::nearbyint(lY), 1e-3);
  }
  // The flattened circle (twelve chords at flatness 2.5) grown with miter joins: its corners reach a little
  // beyond radius 60, its sides stay a little inside.
  const TOutline lOutline = Measure(lPath);
  // The sides of a twelve-sided polygon with corners at radius 50 lie 50 * cos 15° = 48.30 from
  // the centre. Moved out by 10 they lie at 58.30, and their mitered corners at 58.30 / cos 15° =
  // 60.35, which is 10.35 beyond the original box.
  ExpectBounds(lOutline.theBounds, {-10.35f, -10.35f, 110.35f, 110.35f}, 0.5f);
  EXPECT_LT(lOutline.theArea, std::numbers::pi * 60.0 * 60.0);
  // That polygon has about 0.966 of the area of the circle of radius 60.
  EXPECT_GT(lOutline.theArea, 0.95 * std::numbers::pi * 60.0 * 60.0);
  // The text is the path-data class's: moves and lines with plain numbers, each followed by a space.
  const std::string lText = lPath.GetData();
  EXPECT_EQ(lText.substr(lText.size() - 2), "Z ");
  EXPECT_EQ(lText.find('C'), std::string::npos);
}

TEST(PathLengthTest, LinesCurvesAndClosingSegments) {
  struct TCase {
    const char* theName;
    const char* theText;
    int32_t theSegments;
    double theLength;
  };
  // The cubic that approximates a quarter circle of radius 100 (arc length 157.08).
  const char* const lQuarter = "M100,0 C100,55.228475 55.228475,100 0,100";
  // Evaluates the cubic at t = 0.1, 0.2 up to 1 and adds the chords, giving an expected length
  // that does not come from PathLength. Terms whose control coordinate is 0 are left out.
  const double lTenChords = [] {
    const double lK = 55.228475;
    double lLength = 0.0, lX = 100.0, lY = 0.0;
    for (int lStep = 1; lStep <= 10; ++lStep) {
      const double lT = lStep / 10.0, lU = 1.0 - lT;
      const double lNextX = lU * lU * lU * 100 + 3 * lU * lU * lT * 100 + 3 * lU * lT * lT * lK;
      const double lNextY = 3 * lU * lU * lT * lK + 3 * lU * lT * lT * 100 + lT * lT * lT * 100;
      lLength += std::hypot(lNextX - lX, lNextY - lY);
      lX = lNextX;
      lY = lNextY;
    }
    return lLength;
  }();
  // The number is the count of chords per curve; straight lines ignore it, and 0 or a negative
  // count acts like 10. A close adds the way back to the contour start, 30 + 40 + 50 = 120 for the
  // triangle, while the jump to the next contour adds nothing: 120 + 5 = 125.
  const TCase lCases[] = {
      {"empty", "", 10, 0.0},
      {"closed triangle", "M0,0 L30,0 L30,40 Z", 10, 120.0},
      {"open triangle", "M0,0 L30,0 L30,40", 10, 70.0},
      {"closed and open contour", "M0,0 L30,0 L30,40 Z M100,100 L103,104", 10, 125.0},
      {"line after a close starts at the contour start", "M0,0 L30,0 L30,40 Z L0,10", 10, 130.0},
      {"straight curve", "M0,0 C10,0 20,0 30,0", 3, 30.0},
      {"quarter circle, one chord", lQuarter, 1, 100.0 * std::numbers::sqrt2},
      {"quarter circle, ten chords", lQuarter, 10, lTenChords},
      {"quarter circle, no count given", lQuarter, 0, lTenChords},
      {"quarter circle, negative count", lQuarter, -5, lTenChords},
      {"closed curve", "M100,0 C100,55.228475 55.228475,100 0,100 Z", 1, 100.0 * std::numbers::sqrt2 * 2.0},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    EXPECT_NEAR(PathLength(TZrPathData(lCase.theText), lCase.theSegments), lCase.theLength, 1e-4);
  }
  const double lFine = PathLength(TZrPathData(lQuarter), 1000);
  EXPECT_NEAR(lFine, 50.0 * std::numbers::pi, 0.05);
  // The 1000 steps include the points of the ten chords, so the finer line can only be longer.
  EXPECT_GT(lFine, lTenChords);
}

}  // namespace
