#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "uKvFixedPolygons.h"
#include "uKvPathGeometry.h"
#include "uKvUsableWaste.h"

namespace {

// The search's view of a sheet whose usable rectangle (before the gap) is aLength x aWidth at the origin.
KvWasteInput Input(double aLength, double aWidth, double aGap, double aShorter, double aLonger,
                   std::vector<KvRect> aDefects = {}) {
  KvWasteInput lInput;
  lInput.Gap = aGap;
  lInput.MinShorterSide = aShorter;
  lInput.MinLongerSide = aLonger;
  lInput.Usable = {aWidth + aGap, aLength + aGap, -aGap, -aGap, aLength * aWidth};
  for (KvRect& lDefect : aDefects) {
    lDefect.Top -= aGap;
    lDefect.Right -= aGap;
    lDefect.Bottom += aGap;
    lDefect.Left += aGap;
  }
  lInput.Defects = std::move(aDefects);
  lInput.MinShorterCell = std::llround(100.0 * (2.0 * aGap + aShorter));
  lInput.MinLongerCell = std::llround(100.0 * (2.0 * aGap + aLonger));
  return lInput;
}

TEST(KvUsableWaste, TooLargeMinimumsCallNothing) {
  std::mt19937 lRandom(0);
  int lCalls = 0;
  const auto lScore = [&](double, double) { return ++lCalls, 1.0; };
  EXPECT_TRUE(KvUsableWasteRectangles(Input(1000, 500, 0, 2147483647, 2147483647), {}, lRandom, lScore).empty());
  EXPECT_EQ(lCalls, 0);
}

TEST(KvUsableWaste, EmptySheetIsOneRectangle) {
  std::mt19937 lRandom(0);
  int lCalls = 0;
  const auto lScore = [&](double aSide1, double aSide2) { return ++lCalls, aSide1 * aSide2; };
  const std::vector<KvRect> lRects = KvUsableWasteRectangles(Input(1000, 500, 0, 100, 200), {}, lRandom, lScore);
  EXPECT_EQ(lRects, (std::vector<KvRect>{{500, 1000, 0, 0, 500000}}));
  EXPECT_EQ(lCalls, 1);
  // With a gap the rectangle is the usable sheet again, shrunk back from its widening.
  const std::vector<KvRect> lGapped = KvUsableWasteRectangles(Input(1000, 500, 2, 100, 200), {}, lRandom, lScore);
  ASSERT_EQ(lGapped.size(), 1u);
  EXPECT_NEAR(lGapped[0].Top, 500, 1e-9);
  EXPECT_NEAR(lGapped[0].Left, 0, 1e-9);
}

TEST(KvUsableWaste, RectanglesKeepClearOfADefect) {
  std::mt19937 lRandom(0);
  const KvRect lDefect{1085, 1450, 985, 1350, 10000};
  const std::vector<KvRect> lRects =
      KvUsableWasteRectangles(Input(2800, 2070, 3, 100, 200, {lDefect}), {}, lRandom, nullptr);
  ASSERT_FALSE(lRects.empty());
  double lArea = 0;
  for (const KvRect& lRect : lRects) {
    lArea += (lRect.Right - lRect.Left) * (lRect.Top - lRect.Bottom);
    const bool lClear = lRect.Right <= lDefect.Left + 1e-6 || lRect.Left >= lDefect.Right - 1e-6 ||
                        lRect.Top <= lDefect.Bottom + 1e-6 || lRect.Bottom >= lDefect.Top - 1e-6;
    EXPECT_TRUE(lClear) << lRect.Left << " " << lRect.Bottom << " " << lRect.Right << " " << lRect.Top;
    EXPECT_GE(lRect.Left, -1e-9);
    EXPECT_LE(lRect.Top, 2070 + 1e-9);
  }
  EXPECT_GT(lArea, 0.8 * 2800 * 2070);
}

TEST(KvUsableWaste, ScoresThatAreNoNumberNeverReplaceTheFirstTry) {
  const KvWasteInput lInput = Input(600, 400, 0, 50, 100, {{250, 350, 150, 250, 10000}});
  std::mt19937 lFirst(0);
  const std::vector<KvRect> lZero = KvUsableWasteRectangles(lInput, {}, lFirst, [](double, double) { return 0.0; });
  for (double lBad : {std::nan(""), std::numeric_limits<double>::infinity(), -5.0}) {
    std::mt19937 lRandom(0);
    EXPECT_EQ(KvUsableWasteRectangles(lInput, {}, lRandom, [&](double, double) { return lBad; }), lZero) << lBad;
  }
}

TEST(KvUsableWaste, NarrowGapBetweenObstaclesGivesNothing) {
  // Two blocks 30 apart on a 300 x 100 sheet: the gap between them is narrower than the minimum side of 50.
  std::mt19937 lRandom(0);
  const std::vector<KvPaths> lObstacles{{{{0, 0}, {135, 0}, {135, 100}, {0, 100}}},
                                        {{{165, 0}, {300, 0}, {300, 100}, {165, 100}}}};
  EXPECT_TRUE(KvUsableWasteRectangles(Input(300, 100, 0, 50, 60), lObstacles, lRandom, nullptr).empty());
}

TEST(KvFreeRegions, HolesAreCutOpen) {
  // A defect in the middle of the sheet leaves a region with a hole: it comes back as hole-free pieces.
  const KvPaths lRegions = KvFreeRegions(Input(1000, 500, 0, 10, 10, {{300, 600, 200, 400, 20000}}), {});
  ASSERT_GE(lRegions.size(), 2u);
  double lArea = 0;
  for (const KvPath& lRegion : lRegions) {
    EXPECT_GT(KvSignedArea(lRegion), 0.0);
    lArea += KvSignedArea(lRegion);
  }
  // Less a strip of half a hundredth along every edge.
  EXPECT_NEAR(lArea, 500000 - 20000, 25.0);
}

}  // namespace
