/*
 * Checks the outline texts, edges, parameters, change events and JSON form of the rectangular and
 * the angled linear shape. The table tests compare each path text with a literal, then parse the
 * text back into polygons and compare area and bounds with corners computed here, so a wrong
 * literal shows up as well. Net outlines leave edge bands out and gross ones add them. Angles are
 * set in tenths of a degree, while the linear shape gives them out in radians. The event counter
 * is emptied between steps, so a check covers the calls since the previous one.
 */
#include "Shapes/uKvRectangleShape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <locale>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "Model/Objects/uBand.h"
#include "support/KvModelTestSupport.h"
#include "support/KvShapeTestSupport.h"

using KvModelTest::Outcome;
using KvModelTest::TChangeCounter;
using namespace KvShapeTest;

namespace {

std::shared_ptr<IBand> MakeBand(uint32_t aThickness) {
  auto lBand = std::make_shared<TBand>();
  lBand->SetThickness(aThickness);
  return lBand;
}

// A rectangle of nominal size, surplus, margin and band thicknesses (0 for no band; left, top, right, bottom),
// with its outline texts and the corners of both outlines.
struct TRectangleCase {
  const char* theName;
  int32_t theLength, theWidth, theSurplus, theMargin;
  std::array<uint32_t, 4> theBands;
  const char* theNet;
  const char* theGross;
};

// Corners run clockwise on screen from the top left, with y growing downwards, in the order in
// which the path text draws them.
TPolygonD RectangleCorners(double aLeft, double aTop, double aA, double aB) {
  return {{aLeft, aTop}, {aLeft + aA, aTop}, {aLeft + aA, aTop + aB}, {aLeft, aTop + aB}};
}

// Surplus and margin act on each side, so the size changes by twice their difference: surplus 200
// moves the origin to -200 and turns 60000 into 60400. Bands add to the gross size but do not move
// its origin: in the last row 60200 + 50 + 50 gives 60300 and 40200 + 200 + 200 gives 40600, both
// starting at -100.
const std::vector<TRectangleCase> RectangleCases{
    {"plain",
     60000,
     40000,
     0,
     0,
     {0, 0, 0, 0},
     "M0.00,0.00 h60000.00 v40000.00 h-60000.00 Z",
     "M0.00,0.00 h60000.00 v40000.00 h-60000.00 Z"},
    {"surplus grows on every side",
     60000,
     40000,
     200,
     0,
     {0, 0, 0, 0},
     "M-200.00,-200.00 h60400.00 v40400.00 h-60400.00 Z",
     "M-200.00,-200.00 h60400.00 v40400.00 h-60400.00 Z"},
    {"margin shrinks on every side",
     60000,
     40000,
     0,
     50,
     {0, 0, 0, 0},
     "M50.00,50.00 h59900.00 v39900.00 h-59900.00 Z",
     "M50.00,50.00 h59900.00 v39900.00 h-59900.00 Z"},
    {"surplus and margin cancel",
     1001,
     333,
     75,
     75,
     {0, 0, 0, 0},
     "M0.00,0.00 h1001.00 v333.00 h-1001.00 Z",
     "M0.00,0.00 h1001.00 v333.00 h-1001.00 Z"},
    {"left band widens to the right",
     60000,
     40000,
     0,
     0,
     {200, 0, 0, 0},
     "M0.00,0.00 h60000.00 v40000.00 h-60000.00 Z",
     "M0.00,0.00 h60200.00 v40000.00 h-60200.00 Z"},
    {"every band, with surplus",
     60000,
     40000,
     100,
     0,
     {50, 200, 50, 200},
     "M-100.00,-100.00 h60200.00 v40200.00 h-60200.00 Z",
     "M-100.00,-100.00 h60300.00 v40600.00 h-60300.00 Z"},
};

TEST(RectangleShapeTest, OutlinesAreTheTemplateTextsAndTheirCorners) {
  for (const TRectangleCase& lCase : RectangleCases) {
    SCOPED_TRACE(lCase.theName);
    TKvRectangleShape lShape;
    // A thickness of 0 leaves the edge with no band at all, rather than with a band of zero
    // thickness.
    for (int32_t i = 0; i < 4; ++i)
      if (lCase.theBands[i] > 0) lShape.SetEdgeBandByIndex(i, MakeBand(lCase.theBands[i]));
    const std::string lNet = lShape.GetNetPath(lCase.theLength, lCase.theWidth, lCase.theSurplus, lCase.theMargin);
    const std::string lGross = lShape.GetGrossPath(lCase.theLength, lCase.theWidth, lCase.theSurplus, lCase.theMargin);
    EXPECT_EQ(lNet, lCase.theNet);
    EXPECT_EQ(lGross, lCase.theGross);

    const double lInset = lCase.theMargin - lCase.theSurplus;
    const double lA = lCase.theLength - 2 * lInset, lB = lCase.theWidth - 2 * lInset;
    const TPolygonD lNetCorners = RectangleCorners(lInset, lInset, lA, lB);
    const TPolygonD lGrossCorners = RectangleCorners(lInset, lInset, lA + lCase.theBands[0] + lCase.theBands[2],
                                                     lB + lCase.theBands[1] + lCase.theBands[3]);
    for (const auto& [lText, lCorners] : {std::pair{lNet, lNetCorners}, std::pair{lGross, lGrossCorners}}) {
      EXPECT_TRUE(EveryContourClosed(lText)) << lText;
      const auto lContours = Contours(lText);
      // Has to end the test on failure, because the first contour is read right after it.
      ASSERT_EQ(lContours.size(), 1u) << lText;
      // All sizes in the table are whole numbers, so the two decimals of the text lose nothing and
      // the comparison can be this tight.
      EXPECT_DOUBLE_EQ(Area(lContours[0]), Area(lCorners)) << lText;
      const TBoundsD lBounds = Bounds(lContours[0]), lExpected = Bounds(lCorners);
      EXPECT_DOUBLE_EQ(lBounds.Left, lExpected.Left);
      EXPECT_DOUBLE_EQ(lBounds.Top, lExpected.Top);
      EXPECT_DOUBLE_EQ(lBounds.Right, lExpected.Right);
      EXPECT_DOUBLE_EQ(lBounds.Bottom, lExpected.Bottom);
    }
    // In the rows without bands both outlines are equal, so the containment test has to accept
    // shared edges.
    EXPECT_TRUE(Contains(Contours(lGross)[0], Contours(lNet)[0]));
  }
}

// Angles in tenths of a degree; the texts as the outline template writes them.
struct TLinearCase {
  const char* theName;
  int32_t theLeft, theRight;
  int32_t theLength, theWidth, theSurplus, theMargin;
  // Serves for the gross outline too, since the linear shape has no edges that could carry a band.
  const char* theNet;
};

// The path starts at the top left corner, which stays at 0,0 whatever the surplus or margin. A
// left angle of 45 over a width of 5000 gives a slant of 5000: the top edge is 95000, the bottom
// edge 100000, and the bottom left corner lies at x = -5000. At -45 the two edge lengths change
// places.
const std::vector<TLinearCase> LinearCases{
    {"left 45", 450, 0, 100000, 5000, 0, 0, "M0,0 h95000.00 l0.00,5000.00 h-100000.00 z"},
    {"left -45", -450, 0, 100000, 5000, 0, 0, "M0,0 h100000.00 l0.00,5000.00 h-95000.00 z"},
    {"square ends cancel surplus and margin", 0, 0, 100000, 5000, 100, 30,
     "M0,0 h100000.00 l0.00,5000.00 h-100000.00 z"},
    {"left 45 with surplus: L + 142 + 100", 450, 0, 100000, 5000, 100, 0, "M0,0 h95242.00 l0.00,5000.00 h-100242.00 z"},
    {"left -45 with surplus: L - 142 + 100", -450, 0, 100000, 5000, 100, 0,
     "M0,0 h99958.00 l0.00,5000.00 h-94958.00 z"},
    {"right 30", 0, 300, 100000, 5000, 0, 0, "M0,0 h97113.25 l2886.75,5000.00 h-100000.00 z"},
    {"right -30", 0, -300, 100000, 5000, 0, 0, "M0,0 h100000.00 l-2886.75,5000.00 h-97113.25 z"},
    {"both 45 with margin: L - 142 - 142", 450, 450, 100000, 5000, 0, 100,
     "M0,0 h89716.00 l5000.00,5000.00 h-99716.00 z"},
};

TEST(AngledLinearShapeTest, OutlinesAreTheTemplateTextsAndTheirCorners) {
  for (const TLinearCase& lCase : LinearCases) {
    SCOPED_TRACE(lCase.theName);
    TKvAngledLinearShape lShape;
    lShape.SetParamByName("leftAngle", lCase.theLeft);
    lShape.SetParamByName("rightAngle", lCase.theRight);
    const std::string lNet = lShape.GetNetPath(lCase.theLength, lCase.theWidth, lCase.theSurplus, lCase.theMargin);
    EXPECT_EQ(lNet, lCase.theNet);
    EXPECT_EQ(lShape.GetGrossPath(lCase.theLength, lCase.theWidth, lCase.theSurplus, lCase.theMargin), lNet);

    // The corners the outline runs through: top edge, right end, bottom edge back, left end.
    const double lE = std::tan(lShape.GetLeftAngle()) * lCase.theWidth;
    const double lF = std::tan(lShape.GetRightAngle()) * lCase.theWidth;
    const double lLeft = lShape.GetLeftAngle(), lRight = lShape.GetRightAngle();
    // The length that a border of width aX takes up along the piece at an end cut at aPhi, rounded
    // away from zero to a whole unit: 100 at 45 degrees is 141.42 and becomes 142, at 0 degrees it
    // stays 100.
    auto lAlong = [](double aX, double aPhi) {
      const double v = aX / std::cos(aPhi);
      return v > 0 ? std::ceil(v) : std::floor(v);
    };
    // Zero counts as negative on the left but as positive on the right. With two square ends the
    // surplus terms are then -100 + 100 and the margin terms +30 - 30, so that row keeps its
    // 100000. Making both comparisons alike would break it.
    const double lSignLeft = lLeft <= 0 ? -1 : 1, lSignRight = lRight < 0 ? -1 : 1;
    const double lN = lCase.theLength + lSignLeft * lAlong(lCase.theSurplus, lLeft) +
                      lSignRight * lAlong(lCase.theSurplus, lRight) - lSignLeft * lAlong(lCase.theMargin, lLeft) -
                      lSignRight * lAlong(lCase.theMargin, lRight);
    // lP is the top edge and lQ the bottom edge: a positive slant shortens the top, a negative one
    // the bottom. With both ends at 45 and margin 100, lN is 100000 - 142 - 142 = 99716, lP is
    // 99716 - 5000 - 5000 = 89716 and lQ stays 99716.
    const double lP = lN - std::max(lE, 0.0) - std::max(lF, 0.0);
    const double lQ = lN + std::min(lE, 0.0) + std::min(lF, 0.0);
    const TPolygonD lCorners{
        {0, 0}, {lP, 0}, {lP + lF, double(lCase.theWidth)}, {lP + lF - lQ, double(lCase.theWidth)}};

    EXPECT_TRUE(EveryContourClosed(lNet));
    const auto lContours = Contours(lNet);
    ASSERT_EQ(lContours.size(), 1u);
    EXPECT_NEAR(Area(lContours[0]), Area(lCorners), 0.01 * lCase.theWidth);  // text rounded to 0.01
    const TBoundsD lBounds = Bounds(lContours[0]), lExpected = Bounds(lCorners);
    EXPECT_NEAR(lBounds.Left, lExpected.Left, 0.01);
    EXPECT_NEAR(lBounds.Right, lExpected.Right, 0.01);
    EXPECT_DOUBLE_EQ(lBounds.Top, 0.0);
    EXPECT_DOUBLE_EQ(lBounds.Bottom, lCase.theWidth);
  }
}

// A locale with "," as decimal point must not reach the outline texts.
struct TCommaDecimals : std::numpunct<char> {
  // With this facet 60400 to two decimals would read "60.400,00", so both the decimal point and
  // the digit grouping would show up in the expected texts.
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(RectangleShapeTest, OutlineNumbersDoNotFollowTheLocale) {
  // The locale takes ownership of the facet and deletes it with its last user, so the bare new
  // needs no delete.
  const std::locale lPrevious = std::locale::global(std::locale(std::locale::classic(), new TCommaDecimals));
  TKvRectangleShape lRectangle;
  TKvAngledLinearShape lLinear;
  // Index 1 is the right angle. 30 degrees give a slant of 2886.75, so this text has decimals
  // other than zero.
  lLinear.SetParamByIndex(1, 300);
  const std::string lRectangleText = lRectangle.GetNetPath(60000, 40000, 200, 0);
  const std::string lLinearText = lLinear.GetNetPath(100000, 5000, 0, 0);
  // Put back before the comparisons, so that neither their failure messages nor later tests run
  // under the comma locale.
  std::locale::global(lPrevious);
  EXPECT_EQ(lRectangleText, "M-200.00,-200.00 h60400.00 v40400.00 h-60400.00 Z");
  EXPECT_EQ(lLinearText, "M0,0 h97113.25 l2886.75,5000.00 h-100000.00 z");
}

TEST(RectangleShapeTest, HasFourNamedEdgesAndNoParameters) {
  TKvRectangleShape lShape;
  EXPECT_EQ(lShape.GetShapeType(), stRectangle);
  EXPECT_EQ(lShape.GetEdgeCount(), 4);
  EXPECT_EQ(lShape.GetParamCount(), 0);
  // Left, top, right, bottom is also the index order in which the outline table lists its band
  // thicknesses.
  const std::array<std::pair<const char*, const char*>, 4> lEdges{
      {{"leftVeneerId", "L"}, {"topVeneerId", "T"}, {"rightVeneerId", "R"}, {"bottomVeneerId", "B"}}};
  for (int32_t i = 0; i < 4; ++i) {
    std::string lName, lCaption;
    bool lEnabled = false;
    lShape.GetEdgeInfo(i, lName, lCaption, lEnabled);
    EXPECT_EQ(lName, lEdges[i].first);
    EXPECT_EQ(lCaption, lEdges[i].second);
    EXPECT_TRUE(lEnabled);
    const auto lBand = MakeBand(10);
    lShape.SetEdgeBandByName(lName, lBand);
    // Compares pointers: the edge must hand back the very band set by name, which also ties each
    // name to its index.
    EXPECT_EQ(lShape.GetEdgeBandByIndex(i), lBand);
  }
  std::string lName, lCaption;
  TShapeParamKind lKind = spkLength;
  bool lEnabled = false;
  const std::string lNoParameters = "Exception: Rectangle has no additional parameters!";
  EXPECT_EQ(Outcome([&] { lShape.GetParamByIndex(0); }), lNoParameters);
  EXPECT_EQ(Outcome([&] { lShape.SetParamByIndex(0, 1); }), lNoParameters);
  EXPECT_EQ(Outcome([&] { lShape.GetParamInfo(0, lName, lCaption, lKind, lEnabled); }), lNoParameters);
}

TEST(AngledLinearShapeTest, AnglesAreRadiansReadAndSetInTenthsOfADegree) {
  auto lShape = std::make_shared<TKvAngledLinearShape>();
  TChangeCounter lChanges(lShape->GetOnChange());
  EXPECT_EQ(lShape->GetShapeType(), stLinear);
  EXPECT_EQ(lShape->GetParamCount(), 2);
  EXPECT_EQ(lShape->GetEdgeCount(), 0);

  lShape->SetParamByIndex(0, 450);
  EXPECT_DOUBLE_EQ(lShape->GetLeftAngle(), std::numbers::pi / 4);
  EXPECT_EQ(lShape->GetParamByIndex(0), 450);
  EXPECT_EQ(lChanges.Take(), 1);
  // Neither of these two calls changes anything: the first sets the radians already held, the
  // second the same 450 tenths.
  lShape->SetLeftAngle(lShape->GetLeftAngle());
  lShape->SetParamByName("leftAngle", 450);
  EXPECT_EQ(lChanges.Take(), 0);
  lShape->SetRightAngle(-0.1);
  EXPECT_EQ(lShape->GetParamByName("rightAngle"), -57);  // -5.73 degrees
  EXPECT_EQ(lChanges.Take(), 1);
  // A change below a tenth of a degree is a change of the radians, not of the parameter.
  lShape->SetRightAngle(-0.1000001);
  EXPECT_EQ(lChanges.Take(), 1);
  // -0.1000001 rad is -57.3 tenths, so the parameter already reads -57 and setting that value
  // again fires nothing.
  lShape->SetParamByIndex(1, -57);
  EXPECT_EQ(lChanges.Take(), 0);

  std::string lName, lCaption;
  TShapeParamKind lKind = spkLength;
  bool lEnabled = false;
  lShape->GetParamInfo(1, lName, lCaption, lKind, lEnabled);
  EXPECT_EQ(lName, "rightAngle");
  EXPECT_EQ(lCaption, "R");
  EXPECT_EQ(lKind, spkAngle);
  EXPECT_TRUE(lEnabled);

  const std::string lNoVeneers = "Exception: Linear shape does not support veneers!";
  EXPECT_EQ(Outcome([&] { lShape->GetEdgeBandByIndex(0); }), lNoVeneers);
  EXPECT_EQ(Outcome([&] { lShape->SetEdgeBandByIndex(0, nullptr); }), lNoVeneers);
  EXPECT_EQ(Outcome([&] { lShape->GetEdgeInfo(0, lName, lCaption, lEnabled); }), lNoVeneers);
  // No name is known as an edge here, so the lookup by name fails first and its message differs
  // from that of access by index.
  EXPECT_EQ(Outcome([&] { lShape->GetEdgeBandByName("leftVeneerId"); }), "Exception: Unknown shape edge!");
  EXPECT_EQ(Outcome([&] { lShape->GetParamByIndex(2); }), "Exception: Unknown parameter index!");
  EXPECT_EQ(Outcome([&] { lShape->SetParamByIndex(-1, 5); }), "Exception: Unknown parameter index!");
  EXPECT_EQ(Outcome([&] { lShape->GetParamInfo(2, lName, lCaption, lKind, lEnabled); }),
            "Exception: Unknown parameter index!");
  EXPECT_EQ(lChanges.Count(), 0);
}

TEST(AngledLinearShapeTest, LoadTakesCapitalisedRadiansAsTheyAreOrTheParameterForm) {
  TKvAngledLinearShape lShape(0.5, 0.25);
  TChangeCounter lChanges(lShape.GetOnChange());

  // With both capitalised keys present the numbers count as radians although auDegrees is passed,
  // and they do not go through tenths: 0.3 comes back exactly, where 172 tenths would give about
  // 0.3002. This form fires no event even though both angles change.
  ASSERT_TRUE(lShape.LoadFromString(R"({"LeftAngle":0.3,"RightAngle":-0.2})", luDefault, auDegrees));
  EXPECT_EQ(lShape.GetLeftAngle(), 0.3);
  EXPECT_EQ(lShape.GetRightAngle(), -0.2);
  EXPECT_EQ(lChanges.Take(), 0);

  // A plain number takes the unit passed in, a text with a suffix its own: 45 becomes 450 tenths,
  // and -0.5 rad is -28.65 degrees, which reads as -286.
  ASSERT_TRUE(lShape.LoadFromString(R"({"leftAngle":45,"rightAngle":"-0.5rad"})", luDefault, auDegrees));
  EXPECT_EQ(lShape.GetParamByIndex(0), 450);
  EXPECT_EQ(lShape.GetParamByIndex(1), -286);
  EXPECT_EQ(lChanges.Take(), 2);

  // Only one capitalised angle: the parameter form decides, absent parameters are square ends.
  ASSERT_TRUE(lShape.LoadFromString(R"({"LeftAngle":0.3})", luDefault, auDefault));
  EXPECT_EQ(lShape.GetLeftAngle(), 0.0);
  EXPECT_EQ(lShape.GetRightAngle(), 0.0);

  EXPECT_FALSE(lShape.LoadFromString(R"({"leftAngle":"steep"})", luDefault, auDegrees));
  EXPECT_FALSE(lShape.LoadFromString("[0.3, 0.2]", luDefault, auDegrees));
  // LoadFromString reports bad text by returning false; a constructor has no result to return, so
  // it raises.
  EXPECT_EQ(Outcome([] { TKvAngledLinearShape lFromText("{", KvDefaultUnits); }),
            "Exception: Failed to load shape from string!");
  const TKvAngledLinearShape lFromText(R"({"leftAngle":"30deg"})", KvDefaultUnits);
  EXPECT_EQ(lFromText.GetParamByIndex(0), 300);

  lShape.SetParamByIndex(0, 450);
  // The right angle is still 0 from the earlier load, and with no edges "veneers" is written as an
  // empty object.
  EXPECT_EQ(lShape.SaveToString(luDefault, auDegrees),
            R"({"leftAngle":"45.000000deg","rightAngle":"0.000000deg","veneers":{}})");
}

}  // namespace
