/*
 * Checks the outlines, the single edge and the saved text of TKvEllipseShape. Shapes come from one
 * helper that attaches a band when asked, and their path text is compared literally or parsed back
 * into polygons whose area and bounds are measured. The expected offset is surplus minus margin,
 * plus the band thickness for gross outlines. The load test points the global dmNxCommon at a
 * module of its own, because the saved text refers to a band by id.
 */
#include "Shapes/uKvEllipseShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "Driver/uDmNxCommon.h"
#include "Interfaces/Lists/uIBands.h"
#include "Model/Objects/uBand.h"
#include "Shapes/uKvEllipse.h"
#include "support/KvModelTestSupport.h"
#include "support/KvShapeTestSupport.h"

using KvModelTest::Outcome;

namespace {

constexpr double thePi = std::numbers::pi;
// Serves as a plain length when comparing bounds, and multiplied by the perimeter when comparing
// areas, since an outline off by this much all round changes the area by about that product.
constexpr double theFlatness = 2.5;

using KvShapeTest::MakeBand;

// A thickness of 0 means that no band is set at all, not a band without thickness.
std::shared_ptr<TKvEllipseShape> Ellipse(uint32_t aBand = 0) {
  auto lShape = std::make_shared<TKvEllipseShape>();
  if (aBand > 0) lShape->SetEdgeBandByName("veneerId", MakeBand(1, aBand));
  return lShape;
}

// Sums 100000 chords, as the perimeter of an ellipse has no elementary formula. The chords make
// the result a hair too short, which the area tolerance swallows.
double Perimeter(double aA, double aB) {
  constexpr int lSteps = 100000;
  double lLength = 0.0;
  for (int i = 0; i < lSteps; ++i) {
    const double t0 = 2.0 * thePi * i / lSteps, t1 = 2.0 * thePi * (i + 1) / lSteps;
    lLength += std::hypot(aA * (std::cos(t1) - std::cos(t0)), aB * (std::sin(t1) - std::sin(t0)));
  }
  return lLength;
}

TEST(TKvEllipseShapeTest, OutlineTexts) {
  const std::string lPlain = "M 0,-300.00 A 500.00,300.00 0 0,1 0,300.00 A 500.00,300.00 0 0,1 0,-300.00 Z";
  EXPECT_EQ(Ellipse()->GetNetPath(1000, 600, 0, 0), lPlain);
  EXPECT_EQ(Ellipse()->GetNetPath(1000, 600, 15, 15), lPlain) << "surplus and margin cancel";
  EXPECT_EQ(Ellipse()->GetGrossPath(1000, 600, 0, 0), lPlain) << "no band";
  // 0 - 5 + 5 = 0, so the gross outline falls back to the two plain arcs.
  EXPECT_EQ(Ellipse(5)->GetGrossPath(1000, 600, 0, 5), lPlain) << "the band makes up for the margin";

  // With an offset other than 0 the text changes from arcs to cubics, starting at the right end of
  // the long axis: 500 + 10 = 510.
  const std::string lGrown = Ellipse()->GetNetPath(1000, 600, 10, 0);
  EXPECT_EQ(lGrown.rfind("M 510.000 0.000 C ", 0), 0u) << lGrown;
  EXPECT_EQ(lGrown, TKvEllipse::GenerateOffsetEllipsePath(500, 300, 10, 10, 0.4, true, 0.5));
  // 6 - 0 + 4 gives the same offset of 10, so net and gross must agree to the last character.
  EXPECT_EQ(Ellipse(4)->GetGrossPath(1000, 600, 6, 0), lGrown);
}

TEST(TKvEllipseShapeTest, OutlinesEncloseTheGrownEllipseAndGrossContainsNet) {
  using namespace KvShapeTest;
  struct TCase {
    int32_t theLength, theWidth, theSurplus, theMargin;
    uint32_t theBand;
  };
  const std::vector<TCase> lCases{
      {1000, 600, 0, 0, 5}, {1000, 600, 10, 0, 5}, {1000, 600, 0, 20, 5},  {1000, 600, 0, 50, 8},
      {600, 1000, 0, 0, 3}, {600, 1000, 5, 25, 4}, {301, 301, 0, 100, 10}, {1000, 600, 0, 0, 0},
  };
  for (const TCase& lCase : lCases) {
    const std::string lWhat = std::to_string(lCase.theLength) + " x " + std::to_string(lCase.theWidth) + ", surplus " +
                              std::to_string(lCase.theSurplus) + ", margin " + std::to_string(lCase.theMargin) +
                              ", band " + std::to_string(lCase.theBand);
    const auto lShape = Ellipse(lCase.theBand);
    const double lA = lCase.theLength / 2.0, lB = lCase.theWidth / 2.0;
    const double lPerimeter = Perimeter(lA, lB);
    const double lDelta = lCase.theSurplus - lCase.theMargin;
    std::vector<TPolygonD> lOutlines;
    // Net comes first, so lOutlines[0] is the net and lOutlines[1] the gross outline in the checks
    // after the loop.
    for (const bool lGross : {false, true}) {
      const std::string lText =
          lGross ? lShape->GetGrossPath(lCase.theLength, lCase.theWidth, lCase.theSurplus, lCase.theMargin)
                 : lShape->GetNetPath(lCase.theLength, lCase.theWidth, lCase.theSurplus, lCase.theMargin);
      ASSERT_TRUE(EveryContourClosed(lText)) << lWhat << ": " << lText;
      const std::vector<TPolygonD> lContours = Contours(lText);
      ASSERT_EQ(lContours.size(), 1u) << lWhat;
      lOutlines.push_back(lContours[0]);
      // For 600 x 1000 with surplus 5, margin 25 and band 4, this is -20 for net and -16 for
      // gross.
      const double o = lDelta + (lGross ? lCase.theBand : 0.0);
      // The area of a convex figure moved outwards by o is its area + o * perimeter + pi * o^2.
      // For the 301 x 301 circle with o = -100 this comes to pi * 50.5^2, the circle of radius
      // 150.5 - 100.
      EXPECT_NEAR(Area(lContours[0]), thePi * lA * lB + o * lPerimeter + thePi * o * o, theFlatness * lPerimeter)
          << lWhat;
      const TBoundsD lBounds = Bounds(lContours[0]);
      EXPECT_NEAR(lBounds.Left, -(lA + o), theFlatness) << lWhat << " centred at (0, 0)";
      EXPECT_NEAR(lBounds.Right, lA + o, theFlatness) << lWhat;
      EXPECT_NEAR(lBounds.Top, -(lB + o), theFlatness) << lWhat;
      EXPECT_NEAR(lBounds.Bottom, lB + o, theFlatness) << lWhat;
    }
    // Equality has to pass, because the case with band 0 gives the same outline twice.
    EXPECT_GE(Area(lOutlines[1]), Area(lOutlines[0])) << lWhat;
    for (const TPointD& lPoint : lOutlines[0])
      ASSERT_TRUE(InsideOrOn(lPoint, lOutlines[1], 0.75)) << lWhat << ": " << lPoint.X << "," << lPoint.Y;
  }
}

TEST(TKvEllipseShapeTest, ShrunkPastItsSmallerHalfAxisItRaises) {
  // The smaller half axis decides: 300 + 0 - 301 = -1.
  EXPECT_EQ(Outcome([] { Ellipse()->GetNetPath(1000, 600, 0, 301); }),
            "EArgumentOutOfRangeException: ellipse: smaller half axis plus surplus minus margin is negative");
  // Here the width is the long side, so the half length counts: 300 - 306 + 5 = -1. The gross
  // message names the band as well.
  EXPECT_EQ(Outcome([] { Ellipse(5)->GetGrossPath(600, 1000, 0, 306); }),
            "EArgumentOutOfRangeException: ellipse: smaller half axis plus surplus minus margin plus band is negative");
  // 300 - 305 + 5 = 0 is still accepted, as only a negative rest raises; the outline is then
  // empty.
  EXPECT_EQ(Outcome([] { Ellipse(5)->GetGrossPath(600, 1000, 0, 305); }), "ok");
  // Shrunk onto its long axis nothing is left to cut; half a length less leaves a sliver.
  EXPECT_EQ(Ellipse()->GetNetPath(1000, 600, 0, 300), "");
  EXPECT_EQ(Ellipse(5)->GetGrossPath(600, 1000, 0, 305), "");
  // Half the width is 300.5, so a margin of 300 leaves 0.5 above and below the long axis.
  const std::string lSliver = Ellipse()->GetNetPath(1000, 601, 0, 300);
  ASSERT_TRUE(KvShapeTest::EveryContourClosed(lSliver)) << lSliver;
  const KvShapeTest::TBoundsD lBounds = KvShapeTest::Bounds(KvShapeTest::Contours(lSliver).at(0));
  EXPECT_NEAR(lBounds.Top, -0.5, 0.01);
  EXPECT_NEAR(lBounds.Bottom, 0.5, 0.01);
  // The sliver ends far short of 500 - 300 = 200, because the loops of the offset curve at the
  // ends of the long axis are cut off.
  EXPECT_LT(lBounds.Right, 20.0);
}

TEST(TKvEllipseShapeTest, HasOneEdgeAndNoParameters) {
  TKvEllipseShape lShape;
  EXPECT_EQ(lShape.GetParamCount(), 0);
  EXPECT_EQ(lShape.GetEdgeCount(), 1);
  // The start values differ from the expected ones, so the checks show that GetEdgeInfo writes all
  // three outputs, the empty caption included.
  std::string lName = "x", lCaption = "x";
  TShapeParamKind lKind = spkLength;
  bool lEnabled = false;
  lShape.GetEdgeInfo(0, lName, lCaption, lEnabled);
  EXPECT_EQ(lName, "veneerId");
  EXPECT_EQ(lCaption, "");
  EXPECT_TRUE(lEnabled);
  // The calls by index share this message; a lookup by name fails with a different one.
  const std::string lNoParameters = "Exception: Ellipsis has no additional parameters!";
  EXPECT_EQ(Outcome([&] { lShape.GetParamByIndex(0); }), lNoParameters);
  EXPECT_EQ(Outcome([&] { lShape.SetParamByIndex(0, 1); }), lNoParameters);
  EXPECT_EQ(Outcome([&] { lShape.GetParamInfo(0, lName, lCaption, lKind, lEnabled); }), lNoParameters);
  EXPECT_EQ(Outcome([&] { lShape.GetParamByName("veneerId"); }), "Exception: Unknown shape parameter!");
  EXPECT_EQ(Outcome([&] { lShape.GetEdgeBandByName("outerVeneerId"); }), "Exception: Unknown shape edge!");
}

TEST(TKvEllipseShapeTest, LoadsBackWhatItSaved) {
  TdmNxCommon lModule;
  TdmNxCommon* const lPrevious = dmNxCommon;
  dmNxCommon = &lModule;
  const auto lBand = MakeBand(9, 20);
  // The saved text holds id 9 but not the thickness of 20, so the band has to be in this list
  // before the text is loaded.
  lModule.Bands()->Add(lBand);

  const auto lPlain = Ellipse();
  const std::string lPlainText = lPlain->SaveToString(luDefault, auDefault);
  EXPECT_EQ(lPlainText, R"({"veneers":{"veneerId":null}})");
  const auto lBanded = Ellipse();
  lBanded->SetEdgeBandByIndex(0, lBand);
  const std::string lBandedText = lBanded->SaveToString(luDefault, auDefault);
  EXPECT_EQ(lBandedText, R"({"veneers":{"veneerId":9}})");

  TKvEllipseShape lLoaded;
  ASSERT_TRUE(lLoaded.LoadFromString(lBandedText, luDefault, auDefault));
  EXPECT_TRUE(lLoaded.IsSame(lBanded));
  // Loads into the shape that still has a band; a fresh shape could not show that null removes it.
  ASSERT_TRUE(lLoaded.LoadFromString(lPlainText, luDefault, auDefault));
  EXPECT_TRUE(lLoaded.IsSame(lPlain)) << "null clears the band";
  EXPECT_TRUE(TKvEllipseShape(lBandedText, KvDefaultUnits).IsSame(lBanded));
  EXPECT_TRUE(CopyShape(lBanded)->IsSame(lBanded));
  dmNxCommon = lPrevious;
}

}  // namespace
