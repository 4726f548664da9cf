/*
 * Checks the ring shape: its path texts, the radii that give no outline, its one parameter and two
 * edges, and the way back from saved JSON. The outline is an outer circle and a hole about one
 * centre. It is pinned first as literal text and then as polygons, whose bounds, area, direction
 * and nesting are compared with computed circles. Surplus less margin widens the outer circle and
 * narrows the hole by the same amount; in the gross outline each band does so for its own circle.
 * The JSON test swaps the global pointer dmNxCommon, because band ids are looked up there.
 */
#include "Shapes/uKvRingShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <locale>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "Driver/uDmNxCommon.h"
#include "Interfaces/Lists/uIBands.h"
#include "Model/Objects/uBand.h"
#include "support/KvModelTestSupport.h"
#include "support/KvShapeTestSupport.h"

using KvModelTest::Outcome;
using KvModelTest::TChangeCounter;

namespace {

using KvShapeTest::TCommaLocale;

constexpr double thePi = std::numbers::pi;
// The allowed gap, in path units, between a polygon made from the arcs and the true circle.
constexpr double theFlatness = 2.5;

using KvShapeTest::MakeBand;

// A thickness of 0 leaves that edge without a band. The inner radius is passed on unchecked, so
// the tests can hand in negative values.
std::shared_ptr<TKvRingShape> Ring(int32_t aInnerRadius, uint32_t aOuter = 0, uint32_t aInner = 0) {
  auto lShape = std::make_shared<TKvRingShape>();
  lShape->SetParamByName("innerRadius", aInnerRadius);
  if (aOuter > 0) lShape->SetEdgeBandByName("outerVeneerId", MakeBand(1, aOuter));
  if (aInner > 0) lShape->SetEdgeBandByName("innerVeneerId", MakeBand(2, aInner));
  return lShape;
}

TEST(TKvRingShapeTest, OutlineIsTheOuterCircleAndTheHoleAboutAQuarterOfTheSmallerSide) {
  struct TCase {
    const char* theWhat;
    int32_t theLength, theWidth, theInnerRadius, theSurplus, theMargin;
    uint32_t theOuter, theInner;  // a case with a band compares the gross outline
    const char* theOutline;
  };
  // The outer radius is half the smaller side, and the centre lies at a quarter of it on both
  // axes. In the last row 600 gives centre 150 and radius 300 + 5 surplus + 5 band = 310, so the
  // circle runs from -160 to 460; the hole has radius 100 - 5 - 3 = 92. The hole's arcs carry the
  // opposite sweep flag to the outer ones.
  const std::vector<TCase> lCases{
      {"plain", 1000, 1000, 200, 0, 0, 0, 0,
       "M 250.00,-250.00 A 500.00,500.00 0 1,1 250.00,750.00 A 500.00,500.00 0 1,1 250.00,-250.00 "
       "ZM 250.00,50.00 A 200.00,200.00 0 1,0 250.00,450.00 A 200.00,200.00 0 1,0 250.00,50.00 Z"},
      {"margin widens the hole", 1000, 1000, 200, 0, 10, 0, 0,
       "M 250.00,-240.00 A 490.00,490.00 0 1,1 250.00,740.00 A 490.00,490.00 0 1,1 250.00,-240.00 "
       "ZM 250.00,40.00 A 210.00,210.00 0 1,0 250.00,460.00 A 210.00,210.00 0 1,0 250.00,40.00 Z"},
      {"gross", 1000, 600, 100, 5, 0, 5, 3,
       "M 150.00,-160.00 A 310.00,310.00 0 1,1 150.00,460.00 A 310.00,310.00 0 1,1 150.00,-160.00 "
       "ZM 150.00,58.00 A 92.00,92.00 0 1,0 150.00,242.00 A 92.00,92.00 0 1,0 150.00,58.00 Z"},
  };
  for (const TCase& lCase : lCases) {
    const auto lShape = Ring(lCase.theInnerRadius, lCase.theOuter, lCase.theInner);
    const bool lGross = lCase.theOuter > 0 || lCase.theInner > 0;
    EXPECT_EQ(lGross ? lShape->GetGrossPath(lCase.theLength, lCase.theWidth, lCase.theSurplus, lCase.theMargin)
                     : lShape->GetNetPath(lCase.theLength, lCase.theWidth, lCase.theSurplus, lCase.theMargin),
              lCase.theOutline)
        << lCase.theWhat;
  }
}

TEST(TKvRingShapeTest, NumbersIgnoreTheLocale) {
  // Has to be a named object, as a temporary would be destroyed at the end of its own statement.
  // The side 5001 gives a centre of 1250.25 and a radius of 2500.50, so the text has decimals
  // other than zero.
  const TCommaLocale lLocale;
  EXPECT_EQ(Ring(1000)->GetNetPath(5001, 9000, 0, 0),
            "M 1250.25,-1250.25 A 2500.50,2500.50 0 1,1 1250.25,3750.75 A 2500.50,2500.50 0 1,1 1250.25,-1250.25 "
            "ZM 1250.25,250.25 A 1000.00,1000.00 0 1,0 1250.25,2250.25 A 1000.00,1000.00 0 1,0 1250.25,250.25 Z");
}

// The area tolerance is a strip of width theFlatness along the whole circumference, for radius 500
// about 7854 out of 785398. Bounds alone would not tell a circle from a square of the same extent.
void ExpectCircle(const KvShapeTest::TPolygonD& aContour, double c, double aRadius, const std::string& aWhat) {
  const KvShapeTest::TBoundsD lBounds = KvShapeTest::Bounds(aContour);
  EXPECT_NEAR(lBounds.Left, c - aRadius, theFlatness) << aWhat;
  EXPECT_NEAR(lBounds.Top, c - aRadius, theFlatness) << aWhat;
  EXPECT_NEAR(lBounds.Right, c + aRadius, theFlatness) << aWhat;
  EXPECT_NEAR(lBounds.Bottom, c + aRadius, theFlatness) << aWhat;
  EXPECT_NEAR(KvShapeTest::Area(aContour), thePi * aRadius * aRadius, theFlatness * 2.0 * thePi * aRadius) << aWhat;
}

TEST(TKvRingShapeTest, OutlinesEncloseTheAnnulusAndGrossContainsNet) {
  using namespace KvShapeTest;
  struct TCase {
    int32_t theLength, theWidth, theInnerRadius, theSurplus, theMargin;
    uint32_t theOuter, theInner;
  };
  // Each row needs a band on at least one edge, because the gross area is expected to be strictly
  // larger than the net area.
  const std::vector<TCase> lCases{
      {1000, 1000, 200, 0, 0, 5, 3}, {1000, 1000, 200, 10, 0, 0, 4}, {1000, 1000, 200, 0, 20, 6, 0},
      {1000, 600, 100, 0, 0, 5, 3},  {400, 701, 50, 15, 5, 5, 3},    {1000, 600, 0, 0, 30, 5, 0},
  };
  for (const TCase& lCase : lCases) {
    const std::string lWhat = std::to_string(lCase.theLength) + " x " + std::to_string(lCase.theWidth) + ", hole " +
                              std::to_string(lCase.theInnerRadius) + ", surplus " + std::to_string(lCase.theSurplus) +
                              ", margin " + std::to_string(lCase.theMargin);
    const auto lShape = Ring(lCase.theInnerRadius, lCase.theOuter, lCase.theInner);
    const double c = std::min(lCase.theLength, lCase.theWidth) / 4.0;
    const double d = lCase.theSurplus - lCase.theMargin;
    // For 400 x 701 with hole 50, surplus 15 and margin 5, c is 100 and d is 10, so lOuter is 210
    // and lInner 40. The bands of 5 and 3 then make 215 and 37 for the gross outline.
    const double lOuter = 2.0 * c + d, lInner = lCase.theInnerRadius - d;
    const std::string lNet = lShape->GetNetPath(lCase.theLength, lCase.theWidth, lCase.theSurplus, lCase.theMargin);
    const std::string lGross = lShape->GetGrossPath(lCase.theLength, lCase.theWidth, lCase.theSurplus, lCase.theMargin);

    std::vector<std::vector<TPolygonD>> lOutlines;
    // Net goes first, so lOutlines[0] is net and lOutlines[1] gross; within each, contour 0 is the
    // outer circle and contour 1 the hole. The assertions end the test before a contour that is
    // not there could be indexed.
    for (const std::string* lText : {&lNet, &lGross}) {
      ASSERT_TRUE(EveryContourClosed(*lText)) << lWhat << ": " << *lText;
      lOutlines.push_back(Contours(*lText));
      ASSERT_EQ(lOutlines.back().size(), 2u) << lWhat;
      const std::vector<TPolygonD>& lContours = lOutlines.back();
      EXPECT_GT(SignedArea(lContours[0]), 0.0) << lWhat << ": outer circle clockwise on screen";
      // A hole of radius zero would have no area and therefore no direction to test.
      if (lInner > 0.0) {
        EXPECT_LT(SignedArea(lContours[1]), 0.0) << lWhat << ": hole the other way round";
      }
    }
    ExpectCircle(lOutlines[0][0], c, lOuter, "net outer, " + lWhat);
    ExpectCircle(lOutlines[0][1], c, lInner, "net hole, " + lWhat);
    ExpectCircle(lOutlines[1][0], c, lOuter + lCase.theOuter, "gross outer, " + lWhat);
    ExpectCircle(lOutlines[1][1], c, lInner - lCase.theInner, "gross hole, " + lWhat);

    // The hole runs the other way round, so its signed area is negative and the sum is the area of
    // the ring itself.
    const double lNetArea = SignedArea(lOutlines[0][0]) + SignedArea(lOutlines[0][1]);
    const double lGrossArea = SignedArea(lOutlines[1][0]) + SignedArea(lOutlines[1][1]);
    EXPECT_GT(lGrossArea, lNetArea) << lWhat;
    // The net ring inside the gross one: its outer circle inside the gross outer circle, and the gross hole
    // inside the net hole.
    for (const TPointD& lPoint : lOutlines[0][0])
      ASSERT_TRUE(InsideOrOn(lPoint, lOutlines[1][0], 0.3)) << lWhat << ": " << lPoint.X << "," << lPoint.Y;
    // In a row without an inner band the two holes coincide, so points lying on the outline have
    // to pass.
    for (const TPointD& lPoint : lOutlines[1][1])
      ASSERT_TRUE(InsideOrOn(lPoint, lOutlines[0][1], 0.3)) << lWhat << ": " << lPoint.X << "," << lPoint.Y;
  }
}

TEST(TKvRingShapeTest, RadiusBelowZeroRaisesNamingIt) {
  struct TCase {
    const char* theWhat;
    int32_t theInnerRadius, theSurplus, theMargin;
    bool theGross;
    std::string theOutcome;
  };
  // 1000 x 600: outer radius 300; bands 5 outside, 15 in the hole.
  const std::vector<TCase> lCases{
      {"outer shrunk away", 100, 0, 301, false,
       "EArgumentOutOfRangeException: ring: outer radius plus surplus minus margin is negative"},
      {"outer shrunk away, gross", 100, 0, 306, true,
       "EArgumentOutOfRangeException: ring: outer radius plus surplus minus margin plus outer band is negative"},
      {"negative inner radius", -1, 0, 0, false,
       "EArgumentOutOfRangeException: ring: inner radius minus surplus plus margin is negative"},
      {"hole filled by the surplus", 10, 11, 0, false,
       "EArgumentOutOfRangeException: ring: inner radius minus surplus plus margin is negative"},
      {"hole filled by the band", 10, 0, 0, true,
       "EArgumentOutOfRangeException: ring: inner radius minus surplus plus margin minus inner band is negative"},
      {"hole closed to a point", 15, 0, 0, true, "ok"},
      {"margin reopens it", -5, 0, 5, false, "ok"},
  };
  for (const TCase& lCase : lCases) {
    // Net rows carry both bands too, where they do not count. With margin 306 the gross outer
    // radius is 300 - 306 + 5 = -1 and raises. A hole of 15 less its band of 15 is 0, which is
    // still accepted, as is -5 + 5 in the last row.
    const auto lShape = Ring(lCase.theInnerRadius, 5, 15);
    std::string lOutline;
    EXPECT_EQ(Outcome([&] {
                lOutline = lCase.theGross ? lShape->GetGrossPath(1000, 600, lCase.theSurplus, lCase.theMargin)
                                          : lShape->GetNetPath(1000, 600, lCase.theSurplus, lCase.theMargin);
              }),
              lCase.theOutcome)
        << lCase.theWhat;
    // After a raise lOutline is still empty, so this check matters for the rows that end in "ok",
    // where a radius of zero must not put "nan" into the text.
    EXPECT_EQ(lOutline.find("nan"), std::string::npos) << lOutline;
  }
}

TEST(TKvRingShapeTest, InnerRadiusTakesAnyValue) {
  TKvRingShape lShape;
  TChangeCounter lChanges(lShape.GetOnChange());
  lShape.SetParamByName("innerRadius", -20);
  // Sets the value already held and fires nothing, so the count below is 1. The negative radius is
  // stored as it is; its sign matters once an outline is built.
  lShape.SetParamByName("innerRadius", -20);
  EXPECT_EQ(lShape.GetParamByIndex(0), -20);
  EXPECT_EQ(lChanges.Count(), 1);
  EXPECT_EQ(Outcome([&] { lShape.SetParamByIndex(1, 0); }), "EArgumentOutOfRangeException: Unknown parameter index!");
  EXPECT_EQ(Outcome([&] { lShape.GetParamByIndex(-1); }), "EArgumentOutOfRangeException: Unknown parameter index!");

  std::string lName, lCaption;
  // Starts with a kind other than the expected one, so the call has to write it.
  TShapeParamKind lKind = spkEnum;
  bool lEnabled = false;
  lShape.GetParamInfo(0, lName, lCaption, lKind, lEnabled);
  EXPECT_EQ(lName + " " + lCaption, "innerRadius IR");
  EXPECT_EQ(lKind, spkLength);
  lShape.GetEdgeInfo(0, lName, lCaption, lEnabled);
  EXPECT_EQ(lName + " " + lCaption, "outerVeneerId O");
  lShape.GetEdgeInfo(1, lName, lCaption, lEnabled);
  EXPECT_EQ(lName + " " + lCaption, "innerVeneerId I");
}

TEST(TKvRingShapeTest, LoadsBackWhatItSaved) {
  TdmNxCommon lModule;
  TdmNxCommon* const lPrevious = dmNxCommon;
  // Loading finds bands by their id in the module behind this pointer, so the band has to be in
  // its list before the first load.
  dmNxCommon = &lModule;
  const auto lBand = MakeBand(8, 20);
  lModule.Bands()->Add(lBand);
  // 12345 is not a whole number of millimetres or inches, so the text must keep enough digits to
  // give back the same integer.
  for (const int32_t lInnerRadius : {0, 12345, -70}) {
    const auto lShape = Ring(lInnerRadius);
    lShape->SetEdgeBandByIndex(0, lBand);
    for (const TLengthUnits lUnits : {luDefault, luMillimeters, luInches}) {
      const std::string lText = lShape->SaveToString(lUnits, auDefault);
      TKvRingShape lLoaded;
      // A band placed on the other edge beforehand shows that loading a null id clears it.
      lLoaded.SetEdgeBandByIndex(1, lBand);
      // An ASSERT here would return from the test on failure and skip putting dmNxCommon back,
      // leaving it on a module that is destroyed with this scope.
      EXPECT_TRUE(lLoaded.LoadFromString(lText, lUnits, auDefault)) << lText;
      EXPECT_TRUE(lLoaded.IsSame(lShape)) << lText;
    }
    EXPECT_TRUE(CopyShape(lShape)->IsSame(lShape));
  }
  // Lengths are held in hundredths of a millimetre, so 20000 is written as 200.0.
  EXPECT_EQ(Ring(20000)->SaveToString(luMillimeters, auDefault),
            R"({"innerRadius":200.0,"veneers":{"outerVeneerId":null,"innerVeneerId":null}})");
  dmNxCommon = lPrevious;
}

}  // namespace
