#include "Base/uKvTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;

namespace {

constexpr const char* cAssertion = "EAssertionFailed: Assertion failure (Kernel/Common/uKvTools)";

TEST(KvToolsTest, BuffersGrowInStepsOfFourUpTo256MiBThenByTheCount) {
  struct TCase {
    int32_t theCount, theSize, theCapacity;
  };
  for (const TCase& lCase :
       {TCase{1, 16, 256}, TCase{0, 16, 256}, TCase{256, 16, 256}, TCase{257, 16, 1024}, TCase{102, 40, 102},
        TCase{103, 40, 409}, TCase{410, 40, 1638}, TCase{16777216, 16, 16777216}, TCase{16777217, 16, 16777217},
        TCase{20000000, 40, 20000000},
        // 4 GB of records: the byte count does not fit 32 bits, the capacity still holds
        // every record.
        TCase{100000000, 40, 100000000},
        TCase{std::numeric_limits<int32_t>::max(), 8, std::numeric_limits<int32_t>::max()}}) {
    EXPECT_EQ(CalcGrowCapacity(lCase.theCount, lCase.theSize), lCase.theCapacity)
        << lCase.theCount << " x " << lCase.theSize;
  }
  EXPECT_EQ(Outcome([] { CalcGrowCapacity(10, 0); }), cAssertion);
}

// Up to the last step of the growth rule an append grows as the rule says; beyond it by at least a quarter, so
// that a buffer filled one record at a time is copied a few dozen times, not once for each record.
TEST(KvToolsTest, AppendsGrowByTheRuleThenByAQuarterAtLeast) {
  struct TCase {
    int32_t theCapacity, theNeeded, theSize, theResult;
  };
  constexpr int32_t cMax = std::numeric_limits<int32_t>::max();
  for (const TCase& lCase : {TCase{0, 1, 16, 256}, TCase{256, 257, 16, 1024}, TCase{102, 103, 40, 409},
                             TCase{16777216, 16777217, 16, 20971520}, TCase{20000000, 20000001, 40, 25000000},
                             TCase{20000000, 30000000, 40, 30000000},  // room for what is needed comes first
                             TCase{100, 20000000, 40, 20000000}, TCase{2000000000, 2000000001, 8, cMax}}) {
    EXPECT_EQ(CalcAppendCapacity(lCase.theCapacity, lCase.theNeeded, lCase.theSize), lCase.theResult)
        << lCase.theCapacity << " -> " << lCase.theNeeded << " x " << lCase.theSize;
  }
  // Appending 50 million records of 40 bytes one at a time: the buffer grows a few dozen times.
  int32_t lGrowths = 0;
  for (int32_t lCapacity = 0, lCount = 0; lCount < 50000000; lCount = lCapacity) {
    lCapacity = CalcAppendCapacity(lCapacity, lCount + 1, 40);
    ++lGrowths;
  }
  EXPECT_LT(lGrowths, 40);
}

TEST(KvToolsTest, RemnantSideQualityRunsThroughItsAnchorPoints) {
  // Minimum 100, preferred 300, sheet 2800 (in lengths of 1/100).
  const auto Q = [](uint32_t aSize) { return CalcWasteSizeQuality(aSize, 10000, 30000, 280000); };
  EXPECT_DOUBLE_EQ(Q(30000), 0.65);
  EXPECT_DOUBLE_EQ(Q(10000), 0.3);
  EXPECT_DOUBLE_EQ(Q(5000), 0.0);
  EXPECT_DOUBLE_EQ(Q(0), 1.0);
  EXPECT_NEAR(Q(9999), 0.3, 0.002);
  EXPECT_LT(Q(9999), 0.3);
  EXPECT_NEAR(Q(280000), (1.0 / (std::exp(-2500.0 * 10 / 2800) + 1) - 0.5) * 0.7 + 0.65, 1e-12);
  // Falling up to half the minimum, rising from there on (strictly up to twice the sheet, where it reaches 1).
  for (uint32_t s = 100; s <= 5000; s += 100) EXPECT_LT(Q(s), Q(s - 100)) << s;
  for (uint32_t s = 5100; s <= 560000; s += 100) EXPECT_GT(Q(s), Q(s - 100)) << s;
  EXPECT_LT(Q(560000), 1.0);
  EXPECT_DOUBLE_EQ(Q(4000000000u), 1.0);

  // Without a preferred size: 0.65 up to 1 by the share of the sheet.
  EXPECT_DOUBLE_EQ(CalcWasteSizeQuality(140000, 10000, 0, 280000), 0.65 + 0.5 * 0.35);
  EXPECT_DOUBLE_EQ(CalcWasteSizeQuality(560000, 10000, 0, 280000), 1.0);
  // A material that keeps no remnants: 1 for nothing, 0 from a side of 10000 on.
  const uint32_t lNoReuse = 2147483647;
  EXPECT_DOUBLE_EQ(CalcWasteSizeQuality(0, lNoReuse, 30000, 280000), 1.0);
  EXPECT_DOUBLE_EQ(CalcWasteSizeQuality(100, lNoReuse, 30000, 280000), 2.0 / (std::exp(1.0) + 1.0));
  EXPECT_DOUBLE_EQ(CalcWasteSizeQuality(1000000, lNoReuse, 30000, 280000), 0.0);
  EXPECT_DOUBLE_EQ(CalcWasteSizeQuality(4000000000u, 4000000000u, 30000, 280000), 0.0);

  struct TSizes {
    uint32_t theMin, thePref, theSheet;
  };
  for (const TSizes& lSizes : {TSizes{10000, 30000, 280000}, TSizes{10000, 0, 280000}, TSizes{30000, 10000, 280000},
                               TSizes{0, 0, 280000}, TSizes{0, 20000, 100000}, TSizes{lNoReuse, 30000, 280000}}) {
    for (uint32_t s = 0; s <= 600000; s += 700) {
      const double lQuality = CalcWasteSizeQuality(s, lSizes.theMin, lSizes.thePref, lSizes.theSheet);
      EXPECT_TRUE(lQuality >= 0.0 && lQuality <= 1.0)
          << s << " " << lSizes.theMin << " " << lSizes.thePref << ": " << lQuality;
    }
  }
}

TZrRectF BoundsOf(const std::string& aPath) {
  TZrRectF lRect{1, 2, 3, 4};
  CalcPathBounds(TZrPathData(aPath), lRect);
  return lRect;
}

// The bounds of the points at 20001 equal parameter steps of every segment, in double precision.
TZrRectF SampledBounds(const std::string& aPath) {
  const TZrPathData lPath(aPath);
  double lLeft = lPath[0].Point.X, lTop = lPath[0].Point.Y, lRight = lLeft, lBottom = lTop;
  const auto lTake = [&](double x, double y) {
    lLeft = std::min(lLeft, x), lTop = std::min(lTop, y), lRight = std::max(lRight, x), lBottom = std::max(lBottom, y);
  };
  TZrPointF lCurrent = lPath[0].Point;
  for (std::size_t i = 1; i < lPath.Count(); ++i) {
    const TZrPathPoint& p = lPath[i];
    if (p.Kind == TZrPathPointKind::CurveTo) {
      const TZrPointF a = lCurrent, b = p.Point, c = lPath[i + 1].Point, d = lPath[i + 2].Point;
      for (int k = 0; k <= 20000; ++k) {
        const double t = k / 20000.0, u = 1 - t;
        lTake(u * u * u * a.X + 3 * u * u * t * b.X + 3 * u * t * t * c.X + t * t * t * d.X,
              u * u * u * a.Y + 3 * u * u * t * b.Y + 3 * u * t * t * c.Y + t * t * t * d.Y);
      }
      lCurrent = d;
      i += 2;
    } else if (p.Kind != TZrPathPointKind::Close) {
      lTake(p.Point.X, p.Point.Y);
      lCurrent = p.Point;
    }
  }
  return {static_cast<float>(lLeft), static_cast<float>(lTop), static_cast<float>(lRight), static_cast<float>(lBottom)};
}

TEST(KvToolsTest, PathBoundsFollowTheCurvesNotTheirControlPoints) {
  EXPECT_EQ(BoundsOf(""), (TZrRectF{0, 0, 0, 0}));
  EXPECT_EQ(BoundsOf("M10,20 L-5,40 L30,7 Z M100,-3 Z"), (TZrRectF{-5, -3, 100, 40}));
  // A single curve bulging beyond its end points: the bulge is in, the control points are not.
  EXPECT_EQ(BoundsOf("M0,0 C0,100 100,100 100,0"), (TZrRectF{0, 0, 100, 75}));
  EXPECT_EQ(TZrPathData("M0,0 C0,100 100,100 100,0").GetBounds(), (TZrRectF{0, 0, 100, 100}));

  const std::vector<std::string> lPaths{
      "M0,0 C0,100 100,100 100,0",
      // x' has no linear term (b = 0): its zeros are +-sqrt(-c / a), one of them the bulge at x = 8.165.
      "M0,0 C10,5 20,10 -30,15",
      "M0,0 C30,0 -30,0 0,0",       // a loop back onto itself
      "M5,5 C5,5 5,5 5,5",          // a curve that is a point
      "M0,0 C100,0 100,0 100,100",  // a corner-like curve, a = 0 on x
      "M-20,7 C-60,-50 80,90 33,-12 S0,0 -7,3 Z M200,200 Q260,100 300,230",
      "M0,50 A50,50 0 1 1 100,50 A50,50 0 1 1 0,50 Z",
      "M1000,1000 C123456,-8000 -54321,9000 7000,777",
  };
  for (const std::string& lPath : lPaths) {
    SCOPED_TRACE(lPath);
    const TZrRectF lExact = BoundsOf(lPath);
    const TZrRectF lSampled = SampledBounds(lPath);
    const float lTolerance = 1e-3f * std::max({1.0f, lSampled.Width(), lSampled.Height()});
    EXPECT_NEAR(lExact.Left, lSampled.Left, lTolerance);
    EXPECT_NEAR(lExact.Top, lSampled.Top, lTolerance);
    EXPECT_NEAR(lExact.Right, lSampled.Right, lTolerance);
    EXPECT_NEAR(lExact.Bottom, lSampled.Bottom, lTolerance);
  }
  EXPECT_NEAR(BoundsOf("M0,0 C10,5 20,10 -30,15").Right, 8.1650, 1e-3);
  const TZrRectF lCircle = BoundsOf("M0,50 A50,50 0 1 1 100,50 A50,50 0 1 1 0,50 Z");
  EXPECT_NEAR(lCircle.Left, 0, 0.05);
  EXPECT_NEAR(lCircle.Top, 0, 0.05);
  EXPECT_NEAR(lCircle.Right, 100, 0.05);
  EXPECT_NEAR(lCircle.Bottom, 100, 0.05);
}

TEST(KvToolsTest, PathBoundsNeedAMoveFirstAndStopAtACutOffCurve) {
  const std::vector<TZrPathPoint> lNoMove{{TZrPathPointKind::LineTo, {1, 1}}, {TZrPathPointKind::LineTo, {5, 5}}};
  TZrRectF lRect;
  EXPECT_EQ(Outcome([&] { CalcPathBounds(lNoMove, lRect); }), cAssertion);

  const std::vector<TZrPathPoint> lCutOff{{TZrPathPointKind::MoveTo, {1, 2}},
                                          {TZrPathPointKind::LineTo, {3, 4}},
                                          {TZrPathPointKind::CurveTo, {50, 50}},
                                          {TZrPathPointKind::CurveTo, {60, 60}}};
  CalcPathBounds(lCutOff, lRect);
  EXPECT_EQ(lRect, (TZrRectF{1, 2, 3, 4}));
}

TEST(KvToolsTest, RotatePointTurnsRoundsAndMirrors) {
  struct TCase {
    int32_t theX, theY, theCenterX, theCenterY;
    uint16_t theAngle;
    bool theMirror;
    int32_t theResultX, theResultY;
  };
  for (const TCase& lCase :
       {TCase{10, 0, 0, 0, 900, false, 0, 10}, TCase{10, 0, 0, 0, 900, true, 0, -10},
        TCase{110, 200, 100, 200, 1800, false, 90, 200}, TCase{110, 200, 100, 200, 2700, false, 100, 190},
        TCase{10, 0, 0, 0, 450, false, 7, 7}, TCase{5, 3, 1, 1, 0, true, 5, -1}, TCase{5, 3, 1, 1, 3600, false, 5, 3},
        TCase{-7, 4, 0, 0, 900, false, -4, -7}, TCase{1000000, 0, 0, 0, 1, false, 999998, 1745}}) {
    int32_t x = lCase.theX, y = lCase.theY;
    RotatePoint(x, y, lCase.theCenterX, lCase.theCenterY, lCase.theAngle, lCase.theMirror);
    EXPECT_EQ(x, lCase.theResultX) << lCase.theX << "," << lCase.theY << " by " << lCase.theAngle;
    EXPECT_EQ(y, lCase.theResultY) << lCase.theX << "," << lCase.theY << " by " << lCase.theAngle;
  }
}

}  // namespace
