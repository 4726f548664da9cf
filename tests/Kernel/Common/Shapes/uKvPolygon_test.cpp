#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <locale>
#include <optional>
#include <string>
#include <vector>

#include "Shapes/uKvClipper.h"
#include "Shapes/uKvPolygon.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;

namespace {

double Area(const TZrPolygonF& aPolygon) {
  double lSum = 0.0;
  for (std::size_t lIndex = 0; lIndex < aPolygon.size(); ++lIndex) {
    const TZrPointF lA = aPolygon[lIndex], lB = aPolygon[(lIndex + 1) % aPolygon.size()];
    lSum += static_cast<double>(lA.X) * lB.Y - static_cast<double>(lB.X) * lA.Y;
  }
  return lSum / 2.0;
}

double Perimeter(const TZrPolygonF& aPolygon) {
  double lSum = 0.0;
  for (std::size_t lIndex = 0; lIndex < aPolygon.size(); ++lIndex) {
    const TZrPointF lA = aPolygon[lIndex], lB = aPolygon[(lIndex + 1) % aPolygon.size()];
    lSum += std::hypot(static_cast<double>(lB.X) - lA.X, static_cast<double>(lB.Y) - lA.Y);
  }
  return lSum;
}

TZrRectF Bounds(const TZrPolygonF& aPolygon) {
  TZrRectF lRect{aPolygon.front().X, aPolygon.front().Y, aPolygon.front().X, aPolygon.front().Y};
  for (const TZrPointF& lPoint : aPolygon) {
    lRect.Left = std::min(lRect.Left, lPoint.X);
    lRect.Top = std::min(lRect.Top, lPoint.Y);
    lRect.Right = std::max(lRect.Right, lPoint.X);
    lRect.Bottom = std::max(lRect.Bottom, lPoint.Y);
  }
  return lRect;
}

bool Contains(const TZrPolygonF& aPolygon, TZrPointF aPoint) {
  return KvPointInPolygon(KvScalePoint(aPoint, 10.0), KvScalePath(aPolygon, 10.0)) == TKvPointInPolygonResult::Inside;
}

// Corner points as the polygon shapes list them (the outside to the left of each side, y down).
const TZrPolygonF theRectangle{{0, 0}, {100, 0}, {100, 50}, {0, 50}};
// L-shape 1000 x 500 with its top right corner recessed 600 x 200.
const TZrPolygonF theLShape{{0, 0}, {400, 0}, {400, 200}, {1000, 200}, {1000, 500}, {0, 500}};
const TZrPolygonF theTrapezoid{{100, 0}, {800, 0}, {1000, 500}, {0, 500}};
// The rectangle with an extra corner in the middle of its top side.
const TZrPolygonF theSplitTop{{0, 0}, {50, 0}, {100, 0}, {100, 50}, {0, 50}};
// Slant rectangle whose slant takes the whole top: the slant side runs on along the left side.
const TZrPolygonF theFullSlant{{0, 200}, {0, 0}, {1000, 0}, {1000, 500}, {0, 500}};
// Octagon without cut corners: every corner twice.
const TZrPolygonF theUncutOctagon{{0, 0}, {1000, 0}, {1000, 0}, {1000, 500}, {1000, 500}, {0, 500}, {0, 500}, {0, 0}};

struct TGrowCase {
  const char* theName;
  TZrPolygonF thePoints;
  std::optional<double> theOffset;  // else theOffsets, one per side
  std::vector<double> theOffsets;
  TZrRectF theBounds;
  double theArea;
  std::vector<TZrPointF> theInside, theOutside;
};

TEST(TKvPolygonTest, GrowsEachSideOutwardByItsOffset) {
  const TGrowCase lCases[] = {
      {"rectangle by 10",
       theRectangle,
       10.0,
       {},
       {-10, -10, 110, 60},
       120.0 * 70.0,
       {{-9, -9}, {109, 59}},
       {{-11, 25}, {50, 61}}},
      {"rectangle, right side only",
       theRectangle,
       {},
       {0, 20, 0, 0},
       {0, 0, 120, 50},
       120.0 * 50.0,
       {{119, 25}},
       {{50, -1}, {-1, 25}, {50, 51}}},
      {"rectangle, every side its own",
       theRectangle,
       {},
       {5, 10, 15, 20},
       {-20, -5, 110, 65},
       130.0 * 70.0,
       {{-19, -4}, {109, 64}},
       {{111, 25}, {50, 66}}},
      // The recess corner moves in: the sides next to it stay at their distance.
      {"L-shape by 10",
       theLShape,
       10.0,
       {},
       {-10, -10, 1010, 510},
       1020.0 * 520.0 - 600.0 * 200.0,
       {{405, 100}, {700, 195}, {-5, 505}},
       {{415, 185}, {700, 100}}},
      {"L-shape, recess sides only",
       theLShape,
       {},
       {0, 30, 30, 0, 0, 0},
       {0, 0, 1000, 500},
       1000.0 * 500.0 - 570.0 * 170.0,
       {{429, 169}},
       {{431, 100}, {700, 169}}},
      {"trapezoid by 10",
       theTrapezoid,
       10.0,
       {},
       {-12.198f, -10, 1014.770f, 510},
       452903.55,
       {{-11, 509}, {1013, 509}, {500, -9}},
       {{0, -5}, {1000, -5}}},
      // The band strip of the slanted side keeps its square end, which stands out above the top side.
      {"trapezoid, left side only",
       theTrapezoid,
       {},
       {0, 0, 0, 25},
       {-25.495f, -4.903f, 1000, 500},
       437810.0,
       {{-24, 499}, {80, -1}},
       {{-27, 499}, {98, -1}, {60, -1}}},
      {"trapezoid, bottom only",
       theTrapezoid,
       {},
       {0, 0, 25, 0},
       {-5, 0, 1010, 525},
       450187.5,
       {{-4, 524}, {1009, 524}},
       {{-6, 524}, {500, 526}}},
      {"split top by 10", theSplitTop, 10.0, {}, {-10, -10, 110, 60}, 120.0 * 70.0, {{50, -9}}, {{50, -11}}},
      {"split top, same offset on both halves",
       theSplitTop,
       {},
       {10, 10, 0, 0, 0},
       {0, -10, 100, 50},
       100.0 * 60.0,
       {{1, -9}, {99, -9}},
       {{50, -11}}},
      {"split top, one half moved",
       theSplitTop,
       {},
       {10, 0, 0, 0, 0},
       {0, -10, 100, 50},
       100.0 * 50.0 + 50.0 * 10,
       {{25, -5}, {49, -9}},
       {{75, -5}, {51, -1}}},
      {"split top, halves moved apart",
       theSplitTop,
       {},
       {10, 20, 0, 0, 0},
       {0, -20, 100, 50},
       100.0 * 50.0 + 50.0 * 10 + 50.0 * 20,
       {{25, -9}, {75, -19}},
       {{25, -11}, {49, -15}}},
      {"slant along the left side by 10",
       theFullSlant,
       10.0,
       {},
       {-10, -10, 1010, 510},
       1020.0 * 520.0,
       {{-9, 200}},
       {{-11, 200}}},
      {"slant along the left side, slant banded",
       theFullSlant,
       {},
       {5, 0, 0, 0, 0},
       {-5, 0, 1000, 500},
       1000.0 * 500.0 + 200.0 * 5,
       {{-4, 100}},
       {{-4, 300}, {-6, 100}}},
      {"octagon without cuts by 10", theUncutOctagon, 10.0, {}, {-10, -10, 1010, 510}, 1020.0 * 520.0, {}, {}},
      {"octagon without cuts, per side",
       theUncutOctagon,
       {},
       {10, 0, 0, 0, 0, 0, 0, 0},
       {0, -10, 1000, 500},
       1000.0 * 510.0,
       {},
       {}},
      // A corner bent by far less than the point tolerance must not shoot a miter off to infinity.
      {"almost straight top, one half moved",
       {{0, 0}, {50, 0.00001f}, {100, 0}, {100, 50}, {0, 50}},
       {},
       {10, 0, 0, 0, 0},
       {0, -10, 100, 50},
       5500.0,
       {{25, -5}},
       {{75, -5}}},
  };
  for (const TGrowCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    TZrPolygonF lGrown;
    EXPECT_EQ(Outcome([&] {
                if (lCase.theOffset)
                  TKvPolygon::GrowPolygon(lCase.thePoints, *lCase.theOffset, lGrown);
                else
                  TKvPolygon::GrowPolygon(lCase.thePoints, lCase.theOffsets, lGrown);
              }),
              "ok");
    if (lGrown.size() < 3) {
      ADD_FAILURE() << "no polygon";
      continue;
    }
    const TZrRectF lBounds = Bounds(lGrown);
    EXPECT_NEAR(lBounds.Left, lCase.theBounds.Left, 0.051);
    EXPECT_NEAR(lBounds.Top, lCase.theBounds.Top, 0.051);
    EXPECT_NEAR(lBounds.Right, lCase.theBounds.Right, 0.051);
    EXPECT_NEAR(lBounds.Bottom, lCase.theBounds.Bottom, 0.051);
    // Positive like the input, so the result can be grown again. Each corner is rounded to 0.1.
    EXPECT_NEAR(Area(lGrown), lCase.theArea, 0.05 * Perimeter(lGrown));
    for (const TZrPointF& lPoint : lCase.theInside)
      EXPECT_TRUE(Contains(lGrown, lPoint)) << lPoint.X << "," << lPoint.Y;
    for (const TZrPointF& lPoint : lCase.theOutside)
      EXPECT_FALSE(Contains(lGrown, lPoint)) << lPoint.X << "," << lPoint.Y;
  }
}

TEST(TKvPolygonTest, GrowingResultLiesOnTheDecimeterGridOfTheScale) {
  TZrPolygonF lGrown;
  TKvPolygon::GrowPolygon(theRectangle, 0.333, lGrown);
  for (const TZrPointF& lPoint : lGrown) {
    EXPECT_FLOAT_EQ(lPoint.X * 10.0f, std::nearbyint(lPoint.X * 10.0f));
    EXPECT_FLOAT_EQ(lPoint.Y * 10.0f, std::nearbyint(lPoint.Y * 10.0f));
  }
  EXPECT_EQ(Bounds(lGrown), (TZrRectF{-0.3f, -0.3f, 100.3f, 50.3f}));
}

TEST(TKvPolygonTest, DegeneratePolygonsAndOffsetCountsAreRefused) {
  struct TCase {
    const char* theName;
    TZrPolygonF thePoints;
    std::vector<double> theOffsets;  // empty: one offset of 10
    const char* theOutcome;
  };
  const TCase lCases[] = {
      {"two points", {{0, 0}, {10, 0}}, {}, "EArgumentException: Polygon must have at least three points"},
      {"two points, per side",
       {{0, 0}, {10, 0}},
       {1, 1},
       "EArgumentException: Polygon must have at least three points"},
      {"offset missing",
       theRectangle,
       {1, 1, 1},
       "EArgumentException: Offset count must be the same as number of points"},
      {"offset too many",
       theRectangle,
       {1, 1, 1, 1, 1},
       "EArgumentException: Offset count must be the same as number of points"},
      {"points within the tolerance",
       {{0, 0}, {0.00005f, 0}, {10, 0}, {10, 0.00005f}},
       {},
       "EArgumentException: Polygon must have at least three distinct points/lines"},
      {"side turning back",
       {{0, 0}, {100, 0}, {50, 0}, {50, 50}},
       {},
       "EArgumentException: Failed intersection at edges 0 & 1"},
      // Numbered among the kept sides: the zero-length side 1 is not counted.
      {"side turning back after a repeated point",
       {{0, 0}, {100, 0}, {100, 0}, {50, 0}, {0, 50}},
       {},
       "EArgumentException: Failed intersection at edges 0 & 1"},
      {"L-shape with a recess of full width",
       {{0, 0}, {400, 0}, {400, 500}, {1000, 500}, {1000, 500}, {0, 500}},
       {0, 0, 5, 0, 0, 0},
       "EArgumentException: Failed intersection at edges 2 & 3"},
      {"all on one line", {{0, 0}, {50, 0}, {100, 0}}, {}, "EArgumentException: Failed intersection at edges 1 & 2"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    TZrPolygonF lResult{{1, 2}};
    EXPECT_EQ(Outcome([&] {
                if (lCase.theOffsets.empty())
                  TKvPolygon::GrowPolygon(lCase.thePoints, 10.0, lResult);
                else
                  TKvPolygon::GrowPolygon(lCase.thePoints, lCase.theOffsets, lResult);
              }),
              lCase.theOutcome);
    EXPECT_EQ(lResult, (TZrPolygonF{{1, 2}}));
  }
}

struct TCommaNumbers : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(TKvPolygonTest, BuildSvgPathWritesTwoDecimalsWhateverTheLocale) {
  const std::locale lPrevious = std::locale::global(std::locale(std::locale::classic(), new TCommaNumbers));
  EXPECT_EQ(TKvPolygon::BuildSvgPath({}), "");
  EXPECT_EQ(TKvPolygon::BuildSvgPath({{1.5f, -2.25f}}), "M1.50,-2.25 Z");
  EXPECT_EQ(TKvPolygon::BuildSvgPath({{-0.001f, -0.0f}}), "M0.00,0.00 Z");
  EXPECT_EQ(TKvPolygon::BuildSvgPath({{0, 0}, {100, 0}, {100, 50}}), "M0.00,0.00 L100.00,0.00 L100.00,50.00 Z");
  EXPECT_EQ(TKvPolygon::BuildSvgPath({{12345.678f, 0.1f}, {1e7f, 0.004f}, {-3.006f, 99.996f}}),
            "M12345.68,0.10 L10000000.00,0.00 L-3.01,100.00 Z");
  // The repeated points of an octagon without cuts are written as they are.
  EXPECT_EQ(TKvPolygon::BuildSvgPath(theUncutOctagon),
            "M0.00,0.00 L1000.00,0.00 L1000.00,0.00 L1000.00,500.00 L1000.00,500.00 L0.00,500.00 L0.00,500.00 "
            "L0.00,0.00 Z");
  std::locale::global(lPrevious);
}

TEST(TKvPolygonTest, GrownOutlineWrittenAsPathText) {
  TZrPolygonF lGrown;
  TKvPolygon::GrowPolygon(theRectangle, 10.0, lGrown);
  const std::string lText = TKvPolygon::BuildSvgPath(lGrown);
  // Start point and direction are the clipping library's; the corners are the grown rectangle's.
  for (const char* lCorner : {"-10.00,-10.00 ", "110.00,-10.00 ", "110.00,60.00 ", "-10.00,60.00 "})
    EXPECT_NE(lText.find(lCorner), std::string::npos) << lText;
  EXPECT_EQ(lText.front(), 'M');
  EXPECT_EQ(lText.substr(lText.size() - 2), " Z");
}

}  // namespace
