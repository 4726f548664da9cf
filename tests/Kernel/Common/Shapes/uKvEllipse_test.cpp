#include "Shapes/uKvEllipse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "support/KvModelTestSupport.h"
#include "support/KvShapeTestSupport.h"

using KvModelTest::Outcome;

namespace {

using KvShapeTest::TCommaLocale;

constexpr double thePi = std::numbers::pi;
constexpr double theFlatness = 2.5;

std::string Offset(double aA, double aB, double aOffset, bool aUseRDP = true) {
  return TKvEllipse::GenerateOffsetEllipsePath(aA, aB, aOffset, 10.0, 0.4, aUseRDP, 0.5);
}

double Perimeter(double aA, double aB) {
  constexpr int lSteps = 100000;
  double lLength = 0.0;
  for (int i = 0; i < lSteps; ++i) {
    const double t0 = 2.0 * thePi * i / lSteps, t1 = 2.0 * thePi * (i + 1) / lSteps;
    lLength += std::hypot(aA * (std::cos(t1) - std::cos(t0)), aB * (std::sin(t1) - std::sin(t0)));
  }
  return lLength;
}

// The distance of aPoint from the ellipse x^2/A^2 + y^2/B^2 = 1, measured against a dense sampling of it.
double DistanceFromEllipse(const KvShapeTest::TPointD& aPoint, double aA, double aB) {
  constexpr int lSteps = 6000;
  double lBest = std::numeric_limits<double>::max();
  for (int i = 0; i < lSteps; ++i) {
    const double t = 2.0 * thePi * i / lSteps;
    lBest = std::min(lBest, std::hypot(aPoint.X - aA * std::cos(t), aPoint.Y - aB * std::sin(t)));
  }
  return lBest;
}

TEST(TKvEllipseTest, PlainEllipseIsTwoHalfArcs) {
  EXPECT_EQ(TKvEllipse::GenerateEllipsePath(500, 300),
            "M 0,-300.00 A 500.00,300.00 0 0,1 0,300.00 A 500.00,300.00 0 0,1 0,-300.00 Z");
  EXPECT_EQ(TKvEllipse::GenerateEllipsePath(0.5, 0), "M 0,0.00 A 0.50,0.00 0 0,1 0,0.00 A 0.50,0.00 0 0,1 0,0.00 Z");
}

TEST(TKvEllipseTest, OffsetEllipseIsOneClosedCurveOfCubics) {
  const std::string lText = Offset(500, 300, 10);
  EXPECT_EQ(lText.rfind("M 510.000 0.000 C ", 0), 0u) << lText;
  const std::string lNumber = R"(-?[0-9]+\.[0-9]{3})";
  const std::string lPair = lNumber + " " + lNumber;
  EXPECT_TRUE(std::regex_match(lText, std::regex("M " + lPair + "( C " + lPair + ", " + lPair + ", " + lPair + ")+ Z")))
      << lText;
  EXPECT_EQ(lText.find("-0.000"), std::string::npos) << "zero written without sign: " << lText;
  // Thinning drops most of the samples of a chord of 10 but none of the shape.
  const std::string lDense = Offset(500, 300, 10, false);
  const auto lSegments = [](const std::string& aText) { return std::count(aText.begin(), aText.end(), 'C'); };
  EXPECT_GT(lSegments(lDense), 2 * lSegments(lText));
  EXPECT_NEAR(KvShapeTest::Area(KvShapeTest::Contours(lDense).at(0)),
              KvShapeTest::Area(KvShapeTest::Contours(lText).at(0)), 500.0);
}

TEST(TKvEllipseTest, NumbersIgnoreTheLocale) {
  const std::string lPlain = TKvEllipse::GenerateEllipsePath(2500, 1000.5);
  const std::string lGrown = Offset(2500, 1000.5, 10);
  const TCommaLocale lLocale;
  EXPECT_EQ(TKvEllipse::GenerateEllipsePath(2500, 1000.5),
            "M 0,-1000.50 A 2500.00,1000.50 0 0,1 0,1000.50 A 2500.00,1000.50 0 0,1 0,-1000.50 Z");
  EXPECT_EQ(TKvEllipse::GenerateEllipsePath(2500, 1000.5), lPlain);
  EXPECT_EQ(Offset(2500, 1000.5, 10), lGrown);
  EXPECT_EQ(lGrown.rfind("M 2510.000 0.000 C ", 0), 0u) << lGrown;
}

TEST(TKvEllipseTest, OffsetCurveStaysAtTheOffsetFromTheEllipse) {
  using namespace KvShapeTest;
  struct TCase {
    double theA, theB, theOffset;
  };
  // Inward offsets up to the smallest radius of curvature (B^2 / A = 180 for 500 x 300) keep a smooth curve.
  for (const TCase lCase : {TCase{500, 300, 10}, TCase{500, 300, 120}, TCase{500, 300, -10}, TCase{500, 300, -170},
                            TCase{300, 500, 25}, TCase{250, 250, -100}, TCase{2.5, 400, 3}}) {
    const std::string lWhat =
        std::to_string(lCase.theA) + " x " + std::to_string(lCase.theB) + " by " + std::to_string(lCase.theOffset);
    const std::string lText = Offset(lCase.theA, lCase.theB, lCase.theOffset);
    ASSERT_TRUE(EveryContourClosed(lText)) << lWhat;
    const std::vector<TPolygonD> lContours = Contours(lText);
    ASSERT_EQ(lContours.size(), 1u) << lWhat;
    const TPolygonD& lCurve = lContours[0];
    EXPECT_GT(SignedArea(lCurve), 0.0) << lWhat << ": clockwise on screen";

    // Steiner: the parallel body of a convex figure has area A + o P + pi o^2.
    const double lPerimeter = Perimeter(lCase.theA, lCase.theB);
    const double o = lCase.theOffset;
    EXPECT_NEAR(Area(lCurve), thePi * lCase.theA * lCase.theB + o * lPerimeter + thePi * o * o,
                theFlatness * lPerimeter)
        << lWhat;
    const TBoundsD lBounds = Bounds(lCurve);
    EXPECT_NEAR(lBounds.Left, -(lCase.theA + o), theFlatness) << lWhat;
    EXPECT_NEAR(lBounds.Right, lCase.theA + o, theFlatness) << lWhat;
    EXPECT_NEAR(lBounds.Top, -(lCase.theB + o), theFlatness) << lWhat;
    EXPECT_NEAR(lBounds.Bottom, lCase.theB + o, theFlatness) << lWhat;
    for (std::size_t i = 0; i < lCurve.size(); i += 7)
      ASSERT_NEAR(DistanceFromEllipse(lCurve[i], lCase.theA, lCase.theB), std::abs(o), 1.0)
          << lWhat << " at " << lCurve[i].X << "," << lCurve[i].Y;
  }
}

TEST(TKvEllipseTest, DeepInwardOffsetLosesTheLoopsAtTheEndsOfTheLongAxis) {
  using namespace KvShapeTest;
  // Beyond the radius of curvature at the ends of the long axis (180) the offset curve loops over itself.
  const std::string lText = Offset(500, 300, -250);
  ASSERT_TRUE(EveryContourClosed(lText)) << lText;
  const std::vector<TPolygonD> lContours = Contours(lText);
  ASSERT_EQ(lContours.size(), 1u);
  const TPolygonD& lCurve = lContours[0];
  EXPECT_TRUE(InsideOrOn({0.0, 0.0}, lCurve));
  const TBoundsD lBounds = Bounds(lCurve);
  EXPECT_NEAR(lBounds.Top, -50.0, theFlatness);
  EXPECT_NEAR(lBounds.Bottom, 50.0, theFlatness);
  EXPECT_LT(lBounds.Right, 250.0) << "the loops reach out to 500 - 250";
  // Every point of what is left keeps the full distance from the ellipse, up to the rounding of the two
  // corners where the loops were cut off; points of a loop would come up to 180 closer.
  for (const TPointD& lPoint : lCurve)
    ASSERT_GT(DistanceFromEllipse(lPoint, 500, 300), 250.0 - theFlatness) << lPoint.X << "," << lPoint.Y;
}

TEST(TKvEllipseTest, DegenerateEllipsesEndAndStayFinite) {
  using namespace KvShapeTest;
  // A point grown by 10 is a disc of radius 10: the normal of a zero-size ellipse is the direction itself.
  const std::string lDisc = Offset(0, 0, 10);
  ASSERT_TRUE(EveryContourClosed(lDisc)) << lDisc;
  EXPECT_NEAR(Area(Contours(lDisc).at(0)), thePi * 100.0, 2.5 * 2.0 * thePi * 10.0);
  // A segment grown by 20: the normal turns round at its ends, where the halving stops at its depth limit
  // (the smooth curve swings out a little across the turn).
  for (const bool lThin : {true, false}) {
    const std::string lSegment = Offset(0, 300, 20, lThin);
    ASSERT_TRUE(EveryContourClosed(lSegment)) << lSegment;
    EXPECT_LT(lSegment.size(), 2'000'000u);
    const TBoundsD lBounds = Bounds(Contours(lSegment).at(0));
    EXPECT_NEAR(lBounds.Left, -20.0, 10.0);
    EXPECT_NEAR(lBounds.Right, 20.0, 10.0);
    EXPECT_NEAR(lBounds.Top, -320.0, 10.0);
    EXPECT_NEAR(lBounds.Bottom, 320.0, 10.0);
  }
  for (const std::string& lText : {lDisc, Offset(0, 300, -20), Offset(300, 0, -20), Offset(0, 0, -5)}) {
    EXPECT_EQ(lText.find("nan"), std::string::npos) << lText;
    EXPECT_EQ(lText.find("inf"), std::string::npos) << lText;
  }
  // Shrunk onto its centre, a circle leaves nothing.
  EXPECT_EQ(Offset(300, 300, -300), "");
}

TEST(TKvEllipseTest, RejectsValuesItCannotSample) {
  const double lNan = std::numeric_limits<double>::quiet_NaN();
  const double lInf = std::numeric_limits<double>::infinity();
  const std::string lFinite = "EArgumentOutOfRangeException: Ellipse values must be finite.";
  const std::string lSteps = "EArgumentOutOfRangeException: Ellipse sampling steps must be positive.";
  EXPECT_EQ(Outcome([&] { TKvEllipse::GenerateOffsetEllipsePath(lNan, 1, 1, 10, 0.4, true, 0.5); }), lFinite);
  EXPECT_EQ(Outcome([&] { TKvEllipse::GenerateOffsetEllipsePath(1, 1, lInf, 10, 0.4, true, 0.5); }), lFinite);
  EXPECT_EQ(Outcome([&] { TKvEllipse::GenerateOffsetEllipsePath(1, 1, 1, 0, 0.4, true, 0.5); }), lSteps);
  EXPECT_EQ(Outcome([&] { TKvEllipse::GenerateOffsetEllipsePath(1, 1, 1, 10, lNan, true, 0.5); }), lSteps);
  EXPECT_EQ(Outcome([&] { TKvEllipse::GenerateOffsetEllipsePath(1, 1, 1, 10, -0.4, true, 0.5); }), lSteps);
}

}  // namespace
