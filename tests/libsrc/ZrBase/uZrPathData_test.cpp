/*
 * Feeds path text to TZrPathData and checks what comes out: the path written back in one normal
 * form, its stored points, the error messages, or the polygons made by flattening. Text goes in
 * through the constructor or SetData and becomes a list of move, line, curve and close points,
 * which the writing, transforming, bounding and flattening methods then work on. Expected texts
 * are compared character by character, so they also fix the number format and the trailing space.
 * The geometric helpers serve the cases where a flattened curve can be checked only within a
 * tolerance. The tests share no state; each builds its own paths.
 */
#include "uZrPathData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "uZrExceptions.h"

namespace {

// Parses and writes back in one step, so a comparison covers reader and writer together. A parse
// error leaves here as an exception.
std::string Written(const std::string& aText) { return TZrPathData(aText).GetData(); }

double Distance(TZrPointF aA, double aX, double aY) { return std::hypot(aA.X - aX, aA.Y - aY); }

// Projects the point onto the line through aA and aB and clamps the position to the segment. For
// (12,0) and the segment (0,0)-(10,0) the position 1.2 becomes 1, which gives the distance 2 to
// the end point. A segment of length zero takes position 0, which avoids a division by zero and
// measures the distance to aA.
double SegmentDistance(double aX, double aY, TZrPointF aA, TZrPointF aB) {
  const double lDx = aB.X - aA.X, lDy = aB.Y - aA.Y;
  const double lLength2 = lDx * lDx + lDy * lDy;
  const double lT = lLength2 > 0 ? std::clamp(((aX - aA.X) * lDx + (aY - aA.Y) * lDy) / lLength2, 0.0, 1.0) : 0.0;
  return std::hypot(aX - (aA.X + lT * lDx), aY - (aA.Y + lT * lDy));
}

// Shoelace formula. The loop does not wrap round from the last point to the first, so the polygon
// must repeat its first point at the end, as the flattened ones do. For (0,0) (10,0) (10,10) (0,0)
// the terms are 0, 100 and 0, so the area is 50. The absolute value makes the direction of the
// outline irrelevant.
double Area(const TZrPolygonF& aPolygon) {
  double lSum = 0;
  // Writing the bound as index + 1 keeps it right for an empty polygon, where size() - 1 would
  // wrap round to a huge unsigned value.
  for (std::size_t lIndex = 0; lIndex + 1 < aPolygon.size(); ++lIndex)
    lSum += double(aPolygon[lIndex].X) * aPolygon[lIndex + 1].Y - double(aPolygon[lIndex + 1].X) * aPolygon[lIndex].Y;
  return std::fabs(lSum) / 2;
}

// The normal form has absolute coordinates, upper-case commands and a space after each item.
// Shorthands such as H, S, T, Q and A never appear in it, because they are turned into lines or
// cubic curves while reading.
TEST(TZrPathDataTest, ReadsEveryCommandFormAndWritesMoveLineCurveClose) {
  struct TCase {
    const char* theText;
    const char* theWritten;
  };
  // In the Q case the control (3,3) gives the cubic controls (2,2) and (4,2). T then mirrors (3,3)
  // about (6,0) to (9,-3), and two thirds of the way there from (6,0) and (12,0) lie (8,-2) and
  // (10,-2).
  const TCase lCases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"M10,20 L30.5,40 Z", "M10,20 L30.5,40 Z "},
      {"m10,20 l5,5 l-5,0 z", "M10,20 L15,25 L10,25 Z "},
      // implicit repeats: pairs after a move are lines, relative after "m"
      {"M0,0 10,0 10,10", "M0,0 L10,0 L10,10 "},
      {"m1,1 2,2 3,3", "M1,1 L3,3 L6,6 "},
      {"M0 0 L 1 2 3 4", "M0,0 L1,2 L3,4 "},
      {"M0,0 H10 V5 h-3 v-2 H1 2", "M0,0 L10,0 L10,5 L7,5 L7,3 L1,3 L2,3 "},
      {"M0 0 C 1 2 3 4 5 6 7 8 9 10 11 12", "M0,0 C1,2 3,4 5,6 C7,8 9,10 11,12 "},
      {"M1,1 c1,1 2,2 3,0", "M1,1 C2,2 3,3 4,1 "},
      // S reflects the previous second control point about the current point; without a curve before it,
      // the first control point is the current point
      {"M0 0 C 1 2 3 4 5 6 S 9 10 11 12", "M0,0 C1,2 3,4 5,6 C7,8 9,10 11,12 "},
      {"M0 0 C 1 2 3 4 5 6 s 4 4 6 6", "M0,0 C1,2 3,4 5,6 C7,8 9,10 11,12 "},
      {"M0,0 S 3,4 5,6", "M0,0 C0,0 3,4 5,6 "},
      {"M0,0 L1,1 S 3,4 5,6", "M0,0 L1,1 C1,1 3,4 5,6 "},
      // quadratics as cubics (controls two thirds of the way to the quadratic control); T reflects
      {"M0,0 Q 3,3 6,0 T 12,0", "M0,0 C2,2 4,2 6,0 C8,-2 10,-2 12,0 "},
      {"M0,0 q 3,3 6,0 t 6,0", "M0,0 C2,2 4,2 6,0 C8,-2 10,-2 12,0 "},
      {"M0,0 T 6,0", "M0,0 C0,0 2,0 6,0 "},
      {"M0,0 C1,1 2,2 3,3 T 6,6", "M0,0 C1,1 2,2 3,3 C3,3 4,4 6,6 "},
      // numbers: exponents, signs and points as separators
      {"M0,0 L1e2,2E1 l-1.5e1-.5e1", "M0,0 L100,20 L85,15 "},
      {"M1-2L.5.5", "M1,-2 L0.5,0.5 "},
      {"M+1,+2 L1.,2.e1", "M1,2 L1,20 "},
      {"M-0,-5", "M0,-5 "},
      // several contours; "ZM" glued; a segment after a close starts from the contour's start
      {"M0,0L10,0L10,10ZM20,20L30,20L30,30Z", "M0,0 L10,0 L10,10 Z M20,20 L30,20 L30,30 Z "},
      {"M1,1 L5,1 z l2,2", "M1,1 L5,1 Z M1,1 L3,3 "},
      {"M1,1 L5,1 Z m5,5 l1,0 z", "M1,1 L5,1 Z M6,6 L7,6 Z "},
      {"M0,0 L1,0 Z Z", "M0,0 L1,0 Z "},
      // arcs: zero radius is a line, equal end points draw nothing
      {"M0,0 A0,5 0 0 1 10,0", "M0,0 L10,0 "},
      {"M5,5 A3,3 0 1 1 5,5 Z", "M5,5 Z "},
      // what the shapes write
      {"M0.00,0.00 h1000.00 v500.00 h-1000.00 Z", "M0,0 L1000,0 L1000,500 L0,500 Z "},
      {"M0,0 h95000.00 l0.00,5000.00 h-100000.00 z", "M0,0 L95000,0 L95000,5000 L-5000,5000 Z "},
      // single-precision coordinates in general form
      {"M0.1,30.5", "M0.100000001490116,30.5 "},
      {"M1e-5,2e20", "M9.99999974737875E-6,2.00000004008175E20 "},
      {"M123456789,1e14", "M123456792,100000000376832 "},
      {"M1e15,0.00025", "M999999986991104,0.000250000011874363 "},
      {"M-2.5e-7,3.4e38", "M-2.49999999368811E-7,3.39999995214436E38 "},
  };
  for (const TCase& lCase : lCases) EXPECT_EQ(Written(lCase.theText), lCase.theWritten) << lCase.theText;
}

// An arc is cut into pieces of at most a quarter turn, one cubic each. A half turn therefore takes
// two curves, and the large arc from (10,0) to (0,10) covers 270 degrees and takes three.
TEST(TZrPathDataTest, ArcsBecomeQuarterTurnCubicsOnTheEllipseWithExactEndPoints) {
  struct TCase {
    const char* theText;
    std::size_t theCurves;
    double theCx, theCy, theRx, theRy;  // the ellipse (axis-aligned) every end point lies on
  };
  const TCase lCases[] = {
      {"M0,0 A10,10 0 0,1 20,0", 2, 10, 0, 10, 10},
      {"M0,0 a10 10 0 0120 0", 2, 10, 0, 10, 10},  // flags without separators
      {"M0,0 A10,10 0 0,0 20,0", 2, 10, 0, 10, 10},
      {"M10,0 A10,10 0 0,1 0,10", 1, 0, 0, 10, 10},
      {"M10,0 A10,10 0 1,0 0,10", 3, 0, 0, 10, 10},
      {"M0,0 A1,1 0 0,1 20,0", 2, 10, 0, 10, 10},  // radius too small for the chord: scaled up
      {"M0,0 A20,10 0 0,1 40,0", 2, 20, 0, 20, 10},
  };
  for (const TCase& lCase : lCases) {
    const TZrPathData lPath(lCase.theText);
    // One move point plus three points per curve, so two curves make 7 points. The check is fatal
    // because the loop below indexes by this layout.
    ASSERT_EQ(lPath.Count(), 1 + 3 * lCase.theCurves) << lCase.theText;
    // Indices 3, 6, 9 are the curves' end points. The control points between them lie off the
    // ellipse and are skipped.
    for (std::size_t lIndex = 3; lIndex < lPath.Count(); lIndex += 3) {
      const TZrPointF lPoint = lPath[lIndex].Point;
      const double lX = (lPoint.X - lCase.theCx) / lCase.theRx, lY = (lPoint.Y - lCase.theCy) / lCase.theRy;
      EXPECT_NEAR(lX * lX + lY * lY, 1.0, 1e-5) << lCase.theText << " point " << lIndex;
    }
  }
  // The end point is the one given, not a computed one.
  EXPECT_EQ(TZrPathData("M0.1,0.2 A7,7 0 0,1 13.7,0.3").LastPoint(), (TZrPointF{13.7f, 0.3f}));
  // The relative end point is added to the start: 1 + 7.3 = 8.3 and 1 + 2.9 = 3.9. Exact equality
  // would fail if the end were recomputed from centre and angle.
  EXPECT_EQ(TZrPathData("M1,1 a5,3 30 1,1 7.3,2.9").LastPoint(), (TZrPointF{8.3f, 3.9f}));

  // Sweep 1 runs with increasing angle: in the y-down frame the semicircle from (0,0) to (20,0) bulges up.
  const TZrPathData lUp("M0,0 A10,10 0 0,1 20,0");
  // Point 3 ends the first of the two quarter turns, so it is the apex of the semicircle.
  EXPECT_NEAR(lUp[3].Point.X, 10, 1e-4);
  EXPECT_NEAR(lUp[3].Point.Y, -10, 1e-4);
  EXPECT_NEAR(TZrPathData("M0,0 A10,10 0 0,0 20,0")[3].Point.Y, 10, 1e-4);
  // A rotated ellipse: the apex of a half turn along the major axis rotated by 90 degrees.
  const TZrPathData lRotated("M0,0 A20,10 90 0,1 0,40");
  // The chord from (0,0) to (0,40) is the whole major axis, so the centre is (0,20) and the apex
  // lies one minor radius of 10 to the side.
  EXPECT_NEAR(lRotated[3].Point.X, 10, 1e-4);
  EXPECT_NEAR(lRotated[3].Point.Y, 20, 1e-4);
}

// Writing must give enough digits for each single-precision coordinate to be read back as the same
// value, across very small and very large magnitudes. Points are compared for equality, and the
// second text must equal the first.
TEST(TZrPathDataTest, TheWrittenTextReadsBackToTheSamePoints) {
  const TZrPathData lPath(
      "M0.1,0.2 C1e-7,3.3333 123456.789,-0.0001 1e20,7 Q1.1,2.2 3.3,4.4 A5,3 17 1 0 -9.9,8.8 Z "
      "m1e-30,3 h.7");
  const std::string lText = lPath.GetData();
  const TZrPathData lBack(lText);
  EXPECT_EQ(lBack, lPath);
  EXPECT_EQ(lBack.GetData(), lText);
}

TEST(TZrPathDataTest, BadTextRaisesConvertErrorNamingThePositionAndKeepsTheContent) {
  struct TCase {
    const char* theText;
    const char* theMessage;
  };
  // Positions count bytes from 1, and input that ends too early is reported one past its end: "
  // M10" has five bytes and fails at 6. In the last case both numbers fit, but their sum 6e38
  // exceeds the largest float, about 3.4e38, so the relative coordinate itself is reported.
  const TCase lCases[] = {
      {"L10,10", "Invalid path data at position 1: path must start with a move command."},
      {"5,5", "Invalid path data at position 1: path must start with a move command."},
      {"  M10", "Invalid path data at position 6: number expected."},
      {"M10,20 X5", "Invalid path data at position 8: unexpected character 'X'."},
      {"M10,20 L", "Invalid path data at position 9: number expected."},
      {"M1 2 3", "Invalid path data at position 7: number expected."},
      {"M0,0,", "Invalid path data at position 6: number expected."},
      {"M0,0 L1,1,Z", "Invalid path data at position 11: number expected."},
      {"M0,0 L1,,2", "Invalid path data at position 9: number expected."},
      {"M,1,1", "Invalid path data at position 2: number expected."},
      {"M.,1", "Invalid path data at position 2: number expected."},
      {"M 1 -", "Invalid path data at position 5: number expected."},
      {"M0,0 L1,1e", "Invalid path data at position 10: unexpected character 'e'."},
      {"M0,0 Z 5,5", "Invalid path data at position 8: unexpected character '5'."},
      {"M0,0 Z,M1,1", "Invalid path data at position 7: unexpected character ','."},
      {"M0,0 \xC3\xA9", "Invalid path data at position 6: unexpected character 0xC3."},
      {"M0,0 L\xC3\xA9", "Invalid path data at position 7: number expected."},
      {"M0,0 A10,10 0 2,1 5,5", "Invalid path data at position 15: arc flag expected."},
      {"M0,0 A10,10 0 1", "Invalid path data at position 16: arc flag expected."},
      {"M1e999,0", "Invalid path data at position 2: number out of range."},
      {"M0,1e39", "Invalid path data at position 4: number out of range."},
      {"M3e38,0 l3e38,0", "Invalid path data at position 10: coordinate out of range."},
  };
  for (const TCase& lCase : lCases) {
    // The path starts with known content, so that a failing SetData which had already cleared or
    // partly filled it would show up below.
    TZrPathData lPath("M1,1 L2,2");
    try {
      lPath.SetData(lCase.theText);
      // Reached only when SetData accepts the text. This failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << "no error for " << lCase.theText;
    } catch (const EConvertError& lError) {
      EXPECT_EQ(lError.Message(), lCase.theMessage) << lCase.theText;
    }
    EXPECT_EQ(lPath.GetData(), "M1,1 L2,2 ") << lCase.theText;
  }
}

// Random texts from the path alphabet: each one reads or raises EConvertError, never anything else, and what
// reads writes, reads back and flattens.
TEST(TZrPathDataTest, RandomTextsReadOrFailCleanly) {
  // The doubled space and the second 0 and 1 make separators and arc flags more frequent.
  const std::string lAlphabet = "MmLlHhVvCcSsQqTtAaZz0123456789.,+-eE  \t01";
  // The fixed seed makes the generator produce the same texts in each run, so a failure can be
  // repeated.
  std::mt19937 lRandom(20240611);
  int lRead = 0;
  for (int lRound = 0; lRound < 20000; ++lRound) {
    // A text must open with a move command to be read, so half the rounds start with one;
    // otherwise few texts would get past their first character.
    std::string lText = lRound % 2 ? "M" : "";
    const std::size_t lLength = lRandom() % 40;
    for (std::size_t lIndex = 0; lIndex < lLength; ++lIndex) lText += lAlphabet[lRandom() % lAlphabet.size()];
    TZrPathData lPath;
    try {
      lPath.SetData(lText);
    } catch (const EConvertError&) {
      // A rejected text is a good outcome. An exception of another type is not caught here and
      // fails the test.
      continue;
    }
    ++lRead;
    ASSERT_EQ(TZrPathData(lPath.GetData()), lPath) << lText;
    for (const TZrPolygonF& lPolygon : lPath.FlattenToPolygons()) ASSERT_EQ(lPolygon.back(), lPolygon.front());
  }
  // Without a lower limit the test would also pass if the reader rejected everything.
  EXPECT_GT(lRead, 100);
}

TEST(TZrPathDataTest, BuildersStartEveryContourWithAMoveAndIgnoreAnEmptyClose) {
  TZrPathData lPath;
  lPath.ClosePath();
  EXPECT_TRUE(lPath.IsEmpty());
  // With no contour open, LineTo first adds a move to the origin, which is the leading M0,0 in the
  // text below.
  lPath.LineTo({5, 5});
  lPath.CurveTo({6, 6}, {7, 7}, {8, 5});
  lPath.ClosePath();
  lPath.ClosePath();
  // A line after a close begins a new contour at the start of the closed one, hence the second
  // M0,0.
  lPath.LineTo({1, 2});
  EXPECT_EQ(lPath.GetData(), "M0,0 L5,5 C6,6 7,7 8,5 Z M0,0 L1,2 ");
  EXPECT_EQ(lPath[5].Kind, TZrPathPointKind::Close);
  EXPECT_EQ(lPath[5].Point, (TZrPointF{0, 0}));

  lPath.AddPath(TZrPathData("M9,9 L10,10"));
  EXPECT_EQ(lPath.GetData(), "M0,0 L5,5 C6,6 7,7 8,5 Z M0,0 L1,2 M9,9 L10,10 ");
  lPath.Clear();
  EXPECT_EQ(lPath.GetData(), "");
  EXPECT_EQ(lPath.LastPoint(), (TZrPointF{0, 0}));
  EXPECT_THROW(lPath.MoveTo({NAN, 0}), ERangeError);
  // On an empty path LineTo would normally add a move first. The path must stay empty here, so not
  // even that move may remain after the error.
  EXPECT_THROW(lPath.LineTo({0, INFINITY}), ERangeError);
  EXPECT_TRUE(lPath.IsEmpty());
}

TEST(TZrPathDataTest, TransformsMoveEveryPointControlPointsIncluded) {
  const std::string lText = "M1,1 L2,1 C3,1 3,2 2,2 Z";
  struct TCase {
    const char* theName;
    TZrMatrix theMatrix;
    const char* theWritten;
  };
  // In the shear matrix the third number adds half of y to x, so the control point (3,2) goes to
  // (4,2).
  const TCase lCases[] = {
      {"scale", TZrMatrix::Scaling(2, 3), "M2,3 L4,3 C6,3 6,6 4,6 Z "},
      {"translate", TZrMatrix::Translation(-1, 0.5), "M0,1.5 L1,1.5 C2,1.5 2,2.5 1,2.5 Z "},
      {"mirror", TZrMatrix::Scaling(-1, 1), "M-1,1 L-2,1 C-3,1 -3,2 -2,2 Z "},
      {"shear", TZrMatrix{1, 0, 0.5, 1, 0, 0}, "M1.5,1 L2.5,1 C3.5,1 4,2 3,2 Z "},
  };
  for (const TCase& lCase : lCases) {
    TZrPathData lPath(lText);
    lPath.ApplyMatrix(lCase.theMatrix);
    EXPECT_EQ(lPath.GetData(), lCase.theWritten) << lCase.theName;
  }

  // The calls take effect in order: (1,1) is scaled to (2,3) and then moved to (3,2). The other
  // order would give (4,0).
  TZrPathData lPath(lText);
  lPath.Scale(2, 3);
  lPath.Translate(1, -1);
  EXPECT_EQ(lPath.GetData(), "M3,2 L5,2 C7,2 7,5 5,5 Z ");
  TZrPathData lMirror("M0,0 L10,0 L10,5 Z");
  lMirror.Scale(-1, 1);
  EXPECT_EQ(lMirror.GetData(), "M0,0 L-10,0 L-10,5 Z ");

  // A quarter turn takes x towards y: (10, 0) to (0, 10) and (0, 5) to (-5, 0).
  TZrPathData lTurned("M10,0 L0,5");
  // The cosine of pi / 2 in double precision is about 6E-17, not 0, so the exact text further down
  // holds only when such remainders are removed.
  lTurned.Rotate(std::numbers::pi / 2);
  EXPECT_NEAR(lTurned[0].Point.X, 0, 1e-5);
  EXPECT_NEAR(lTurned[0].Point.Y, 10, 1e-5);
  EXPECT_NEAR(lTurned[1].Point.X, -5, 1e-5);
  EXPECT_NEAR(lTurned[1].Point.Y, 0, 1e-5);
  // Quarter and half turns are exact: no 3.6E-12 left where the turned outline has 0.
  EXPECT_EQ(lTurned.GetData(), "M0,10 L-5,0 ");
  lTurned.Rotate(-std::numbers::pi);
  EXPECT_EQ(lTurned.GetData(), "M0,-10 L5,0 ");

  // Leaving single precision fails and changes nothing.
  TZrPathData lHuge("M10,0 L1e30,1");
  // The first point would still fit after scaling, while 1e30 times 1e9 would not. The unchanged
  // text shows that no point is altered before the whole result is known to fit.
  EXPECT_THROW(lHuge.Scale(1e9, 1), ERangeError);
  EXPECT_EQ(lHuge.GetData(), "M10,0 L1.00000001504747E30,1 ");
}

// The box can be larger than the drawn curve: the cubic with controls at y = -10 itself reaches
// only -7.5, but the top is -10.
TEST(TZrPathDataTest, BoundsCoverAllPointsControlPointsIncluded) {
  EXPECT_EQ(TZrPathData().GetBounds(), (TZrRectF{0, 0, 0, 0}));
  EXPECT_EQ(TZrPathData("M5,7").GetBounds(), (TZrRectF{5, 7, 5, 7}));
  EXPECT_EQ(TZrPathData("M0,0 C0,-10 10,-10 10,0").GetBounds(), (TZrRectF{0, -10, 10, 0}));
  const TZrRectF lRect = TZrPathData("M10,20 L30,5 Z M-4,8 L3,40").GetBounds();
  EXPECT_EQ(lRect, (TZrRectF{-4, 5, 30, 40}));
  EXPECT_EQ(lRect.Width(), 34);
  EXPECT_EQ(lRect.Height(), 35);
}

TEST(TZrPathDataTest, FlattenedCircleLikeCubicStaysWithinTheFlatnessOfTheCurve) {
  // A quarter circle of radius 1000 around the origin.
  const double lK = 1000 * 4.0 / 3.0 * (std::numbers::sqrt2 - 1);
  TZrPathData lPath;
  lPath.MoveTo({1000, 0});
  // The control arm lK is about 552.3, the usual value for a cubic that follows a quarter circle
  // of radius 1000.
  lPath.CurveTo({1000, float(lK)}, {float(lK), 1000}, {0, 1000});
  const std::vector<TZrPolygonF> lPolygons = lPath.FlattenToPolygons(TZrPathData::DefaultFlatness);
  ASSERT_EQ(lPolygons.size(), 1u);
  const TZrPolygonF& lPolygon = lPolygons[0];
  EXPECT_EQ(lPolygon.front(), (TZrPointF{1000, 0}));
  // The last point repeats the start, so the end of the curve is the one before it.
  EXPECT_EQ(lPolygon[lPolygon.size() - 2], (TZrPointF{0, 1000}));
  EXPECT_EQ(lPolygon.back(), lPolygon.front());  // closed
  EXPECT_LT(lPolygon.size(), 40u);
  // Every curve point lies within 2.5 of the chain of chords.
  double lWorst = 0;
  for (int lStep = 0; lStep <= 4000; ++lStep) {
    const double lT = lStep / 4000.0, lS = 1 - lT;
    // The cubic in Bernstein form. The end point's x and the start point's y are 0, so each sum
    // has three terms instead of four.
    const double lX = lS * lS * lS * 1000 + 3 * lS * lS * lT * 1000 + 3 * lS * lT * lT * lK;
    const double lY = 3 * lS * lS * lT * lK + 3 * lS * lT * lT * 1000 + lT * lT * lT * 1000;
    double lNearest = 1e9;
    // Stopping two short of the size leaves out the closing chord from (0,1000) to (1000,0), which
    // is not part of the curve.
    for (std::size_t lIndex = 0; lIndex + 2 < lPolygon.size(); ++lIndex)
      lNearest = std::min(lNearest, SegmentDistance(lX, lY, lPolygon[lIndex], lPolygon[lIndex + 1]));
    lWorst = std::max(lWorst, lNearest);
  }
  EXPECT_LE(lWorst, 2.5);
  // A finer tolerance gives more chords.
  EXPECT_GT(lPath.FlattenToPolygons(0.1f)[0].size(), lPolygon.size());
}

TEST(TZrPathDataTest, FlattensEveryContourToAClosedPolygon) {
  // The full circle the circle shape writes: two half-turn arcs.
  const TZrPathData lCircle("M 300.00,0.00 A 300.00,300.00 0 1,1 300.00,600.00 A 300.00,300.00 0 1,1 300.00,0.00 Z");
  const std::vector<TZrPolygonF> lRound = lCircle.FlattenToPolygons();
  ASSERT_EQ(lRound.size(), 1u);
  // The cubics stray from a true circle by about 0.03 percent of the radius, some 0.08 here, so
  // 0.1 is enough.
  for (const TZrPointF& lPoint : lRound[0]) EXPECT_NEAR(Distance(lPoint, 300, 300), 300, 0.1);
  const double lDisc = std::numbers::pi * 300 * 300;
  EXPECT_LT(Area(lRound[0]), lDisc);
  // The lower limit takes off a strip 2.5 wide along the circumference, about 4712 of 282743.
  EXPECT_GT(Area(lRound[0]), lDisc - 2.5 * 2 * std::numbers::pi * 300);

  struct TCase {
    const char* theText;
    std::vector<TZrPolygonF> thePolygons;
  };
  // An outline that already returns to its start gets no second closing point, and a line after a
  // close yields a separate polygon.
  const TCase lCases[] = {
      {"M0,0 L10,0 L10,10 Z", {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}},
      {"M0,0 L10,0 L10,10", {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}},  // open contours are closed too
      {"M0,0 L10,0 L10,10 L0,0 Z", {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}},
      {"M0,0 L4,0 L4,4 Z M1,1 L2,1 L2,2 Z", {{{0, 0}, {4, 0}, {4, 4}, {0, 0}}, {{1, 1}, {2, 1}, {2, 2}, {1, 1}}}},
      {"M0,0 L4,0 L4,4 Z L0,4", {{{0, 0}, {4, 0}, {4, 4}, {0, 0}}, {{0, 0}, {0, 4}, {0, 0}}}},
      {"M5,5 M0,0 L1,1", {{{0, 0}, {1, 1}, {0, 0}}}},  // a lone move is no polygon
      {"M5,5 Z", {}},
      {"", {}},
  };
  for (const TCase& lCase : lCases)
    EXPECT_EQ(TZrPathData(lCase.theText).FlattenToPolygons(), lCase.thePolygons) << lCase.theText;

  // The tolerance must be positive. NaN needs care because it compares false with everything, so a
  // plain test for "not above zero" written as <= 0 would let it pass.
  EXPECT_THROW(lCircle.FlattenToPolygons(0), EArgumentOutOfRangeException);
  EXPECT_THROW(lCircle.FlattenToPolygons(-1), EArgumentOutOfRangeException);
  EXPECT_THROW(lCircle.FlattenToPolygons(NAN), EArgumentOutOfRangeException);
}

TEST(TZrPathDataTest, FlatteningOfHugeCurvesIsBounded) {
  // Differences between these coordinates reach 6e38, beyond single precision, while the tiny
  // tolerance asks for far more chords than could be stored.
  const TZrPathData lPath("M0,0 C0,3e38 3e38,3e38 3e38,0 C3e38,-3e38 0,-3e38 0,0");
  const std::vector<TZrPolygonF> lPolygons = lPath.FlattenToPolygons(1e-30f);
  ASSERT_EQ(lPolygons.size(), 1u);
  // At most 1024 chords for each of the two curves, plus the start and the closing point.
  EXPECT_LE(lPolygons[0].size(), 2u * 1024 + 2);
}

TEST(TZrPathDataTest, IntegerPolygonsAreScaledRoundedHalfToEvenWithoutTheClosingPoint) {
  // Scaled by 100, 0.125 becomes 12.5 and rounds to 12, while 0.375 becomes 37.5 and rounds to 38.
  // The contour with just two points encloses nothing and is left out of the result.
  const TZrPathData lPath("M0,0 L0.125,0 L0.375,0.125 Z M0,0 L10,0 M1,1 L2,2 L3,1");
  const std::vector<TZrPolygon64> lPolygons = lPath.FlattenToIntPolygons(2.5f, 100);
  const std::vector<TZrPolygon64> lExpected = {{{0, 0}, {12, 0}, {38, 12}}, {{100, 100}, {200, 200}, {300, 100}}};
  EXPECT_EQ(lPolygons, lExpected);
  // Coordinates scaled by 1e20 no longer fit a 64-bit integer, which must raise an error rather
  // than overflow.
  EXPECT_THROW(lPath.FlattenToIntPolygons(2.5f, 1e20), ERangeError);
}

}  // namespace
