/*
 * Checks the outlines a circle shape writes for full, quarter, half and three-quarter discs, net
 * and gross, and then its parameters, edges and JSON text. The smaller side is the diameter;
 * surplus minus margin moves arc and straight sides alike, and in the gross outline the outer band
 * widens the arc and the inner band the straight sides. Exact strings pin the SVG text of chosen
 * cases, while Expected works out area and bounds independently and ExpectOutline compares them
 * with the flattened outline over a grid of inputs. A shrinking the figure cannot take must raise
 * instead of giving text.
 */
#include "Shapes/uKvCircleShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <locale>
#include <memory>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "Driver/uDmNxCommon.h"
#include "Interfaces/Lists/uIBands.h"
#include "Model/Objects/uBand.h"
#include "support/KvModelTestSupport.h"
#include "support/KvModuleTestSupport.h"
#include "support/KvShapeTestSupport.h"

using KvModelTest::Outcome;
using KvModelTest::TChangeCounter;

namespace {

using KvShapeTest::TCommaLocale;

constexpr double thePi = std::numbers::pi;
// The chord tolerance of the kernel's flattening: what the measured outline may be off by.
constexpr double theFlatness = 2.5;

using KvShapeTest::MakeBand;

// A thickness of 0 leaves the edge without a band instead of giving it one of zero thickness. Edge
// 0 is the arc and edge 1 the straight sides; their bands get the distinct identifiers 1 and 2.
std::shared_ptr<TKvCircleShape> Circle(TCircleVariant aVariant, uint32_t aOuter = 0, uint32_t aInner = 0) {
  auto lShape = std::make_shared<TKvCircleShape>();
  lShape->SetParamByIndex(0, aVariant);
  if (aOuter > 0) lShape->SetEdgeBandByIndex(0, MakeBand(1, aOuter));
  if (aInner > 0) lShape->SetEdgeBandByIndex(1, MakeBand(2, aInner));
  return lShape;
}

// ---- Outline texts ---------------------------------------------------------------------------------------------

struct TTextCase {
  const char* theWhat;
  TCircleVariant theVariant;
  int32_t theSurplus, theMargin;
  uint32_t theOuter, theInner;  // band thicknesses; a case with a band compares the gross outline
  const char* theOutline;
};

// The full circle takes two arcs because SVG does not draw an arc whose end points coincide. Sides
// moved outward need extra line segments between the end of the arc and the corner, while sides
// moved inward cut the arc and shift its end points.
TEST(TKvCircleShapeTest, OutlinesFollowTheArcTemplatesOfEveryVariant) {
  // 1000 x 600: radius 300 about (300, 300).
  const std::vector<TTextCase> lCases{
      {"full", cvFull, 0, 0, 0, 0,
       "M 300.00,0.00 A 300.00,300.00 0 1,1 300.00,600.00 A 300.00,300.00 0 1,1 300.00,0.00 Z"},
      {"quarter", cvQuarter, 0, 0, 0, 0, "M 300.00,0.00 A 300.00,300.00 0 0,1 600.00,300.00 L 300.00,300.00 Z"},
      {"quarter grown", cvQuarter, 10, 0, 0, 0,
       "M 300.00,-10.00 A 310.00,310.00 0 0,1 610.00,300.00 L 610.00,310.00 L 290.00,310.00 L 290.00,-10.00 Z"},
      {"quarter shrunk", cvQuarter, 0, 20, 0, 0,
       "M 320.00,20.72 A 280.00,280.00 0 0,1 579.28,280.00 L 320.00,280.00 Z"},
      {"half", cvHalf, 0, 0, 0, 0, "M 0.00,300.00 A 300.00,300.00 0 0,1 600.00,300.00 Z"},
      {"half grown", cvHalf, 10, 0, 0, 0,
       "M -10.00,300.00 A 310.00,310.00 0 0,1 610.00,300.00 L 610.00,310.00 L -10.00,310.00 Z"},
      {"half shrunk", cvHalf, 0, 20, 0, 0, "M 20.72,280.00 A 280.00,280.00 0 0,1 579.28,280.00 Z"},
      {"three quarters", cvThreeQuarters, 0, 0, 0, 0,
       "M 300.00,0.00 L 300.00,300.00 L 600.00,300.00 A 300.00,300.00 0 1,1 300.00,0.00 Z"},
      {"three quarters grown", cvThreeQuarters, 10, 0, 0, 0,
       "M 310.00,-10.00 L 310.00,290.00 L 610.00,290.00 L 610.00,300.00 A 310.00,310.00 0 1,1 300.00,-10.00 Z"},
      {"three quarters shrunk", cvThreeQuarters, 0, 20, 0, 0,
       "M 280.00,20.72 L 280.00,320.00 L 579.28,320.00 A 280.00,280.00 0 1,1 280.00,20.72 Z"},
      {"gross full", cvFull, 0, 0, 5, 3,
       "M 300.00,-5.00 A 305.00,305.00 0 1,1 300.00,605.00 A 305.00,305.00 0 1,1 300.00,-5.00 Z"},
      {"gross quarter shrunk", cvQuarter, 0, 20, 5, 3,
       "M 317.00,15.51 A 285.00,285.00 0 0,1 584.49,283.00 L 317.00,283.00 Z"},
      {"gross quarter, inner band only", cvQuarter, 0, 0, 0, 3,
       "M 300.00,0.00 A 300.00,300.00 0 0,1 600.00,300.00 L 600.00,303.00 L 297.00,303.00 L 297.00,0.00 Z"},
      {"gross half shrunk", cvHalf, 0, 20, 5, 3,
       "M 15.70,280.00 A 285.00,285.00 0 0,1 584.30,280.00 L 584.30,283.00 L 15.70,283.00 Z"},
      {"gross half, outer band only", cvHalf, 0, 0, 5, 0, "M -5.00,300.00 A 305.00,305.00 0 0,1 605.00,300.00 Z"},
      {"gross half grown", cvHalf, 10, 0, 5, 3,
       "M -15.00,300.00 A 315.00,315.00 0 0,1 615.00,300.00 L 615.00,313.00 L -15.00,313.00 Z"},
      {"gross three quarters grown", cvThreeQuarters, 10, 0, 5, 3,
       "M 313.00,-15.00 L 313.00,287.00 L 615.00,287.00 L 615.00,300.00 A 315.00,315.00 0 1,1 300.00,-15.00 Z"},
      {"gross three quarters shrunk", cvThreeQuarters, 0, 20, 5, 3,
       "M 283.00,15.70 L 283.00,317.00 L 584.30,317.00 L 584.30,320.00 A 285.00,285.00 0 1,1 280.00,15.70 Z"},
      {"gross three quarters, inner band only", cvThreeQuarters, 0, 0, 0, 3,
       "M 303.00,0.00 L 303.00,297.00 L 600.00,297.00 L 600.00,300.00 A 300.00,300.00 0 1,1 300.00,0.00 Z"},
  };
  // The shrunk quarter, traced: the radius becomes 300 - 20 = 280 and the corner moves to (320,
  // 280). At x = 320 the arc stands sqrt(280^2 - 20^2) = 279.28 above the centre, so it starts at
  // y = 300 - 279.28 = 20.72.
  for (const TTextCase& lCase : lCases) {
    const auto lShape = Circle(lCase.theVariant, lCase.theOuter, lCase.theInner);
    const bool lGross = lCase.theOuter > 0 || lCase.theInner > 0;
    EXPECT_EQ(lGross ? lShape->GetGrossPath(1000, 600, lCase.theSurplus, lCase.theMargin)
                     : lShape->GetNetPath(1000, 600, lCase.theSurplus, lCase.theMargin),
              lCase.theOutline)
        << lCase.theWhat;
  }
  // The smaller side decides, and half lengths keep their decimals.
  EXPECT_EQ(Circle(cvFull)->GetNetPath(601, 900, 0, 0),
            "M 300.50,0.00 A 300.50,300.50 0 1,1 300.50,601.00 A 300.50,300.50 0 1,1 300.50,0.00 Z");
  // Without bands the gross outline is the net one.
  EXPECT_EQ(Circle(cvHalf)->GetGrossPath(1000, 600, 0, 20), Circle(cvHalf)->GetNetPath(1000, 600, 0, 20));
}

TEST(TKvCircleShapeTest, NumbersIgnoreTheLocale) {
  const TCommaLocale lLocale;
  // The radius is 2001 / 2 - 20 = 980.5 and the chord ends lie sqrt(980.5^2 - 20^2) = 980.30 to
  // either side of 1000.5. A decimal comma in these fractions would be mistaken for the comma
  // between coordinates.
  EXPECT_EQ(Circle(cvHalf)->GetNetPath(3000, 2001, 0, 20), "M 20.20,980.50 A 980.50,980.50 0 0,1 1980.80,980.50 Z");
}

// ---- Geometry --------------------------------------------------------------------------------------------------

struct TExpected {
  double theArea;
  KvShapeTest::TBoundsD theBounds;
};

// The region the outline should enclose, worked out from the figure: a disc sector of radius R about (c, c)
// with its straight sides moved out by the side offset (a moved-in side cuts the disc along a chord).
TExpected Expected(TCircleVariant aVariant, double c, double d, double aOuter, double aInner) {
  // Here c is half the smaller side and d is surplus minus margin, negative when shrinking; net
  // outlines pass 0 for both bands.
  const double R = c + d + aOuter;
  // The area under the arc y = sqrt(R^2 - t^2) for t from 0 to x.
  const auto F = [R](double x) { return (x * std::sqrt(R * R - x * x) + R * R * std::asin(x / R)) / 2.0; };
  switch (aVariant) {
    case cvFull: return {thePi * R * R, {c - R, c - R, c + R, c + R}};
    case cvQuarter: {
      // Inner band and margin merge into one offset, so the band makes up for part of the margin:
      // margin 20 with a band of 3 leaves the sides 17 inside.
      const double e = d + aInner;
      // Grown, the figure is a quarter disc, two strips of R by e along the straight sides and an
      // e by e square at the corner.
      if (e >= 0.0) return {thePi * R * R / 4.0 + 2.0 * R * e + e * e, {c - e, c - R, c + R, c + e}};
      // Shrunk, both sides lie m inside the centre lines and meet the arc at distance s. The area
      // is that under the arc from m to s, less the part of height m that the moved side cuts off.
      const double m = -e, s = std::sqrt(R * R - m * m);
      return {F(s) - F(m) - m * (s - m), {c + m, c - s, c + s, c - m}};
    }
    case cvHalf: {
      if (d >= 0.0) {
        const double v = d + aInner;
        return {thePi * R * R / 2.0 + 2.0 * R * v, {c - R, c - R, c + R, c + v}};
      }
      // Unlike in the quarter, band and margin are kept apart: the chord first moves up by m,
      // which cuts its half width to s, and the band then adds a strip of 2s by v under it. Radius
      // 285 and m = 20 give s = 284.30, so for c = 300 the strip runs from 15.70 to 584.30.
      const double m = -d, s = std::sqrt(R * R - m * m), v = aInner;
      return {R * R * std::acos(m / R) - m * s + 2.0 * s * v, {c - s, c - R, c + s, c - m + v}};
    }
    case cvThreeQuarters: {
      if (d >= 0.0) {
        // The two strips grow into the open quarter and both cover the v by v square at the inner
        // corner, so that square is subtracted once.
        const double v = d + aInner;
        return {0.75 * thePi * R * R + 2.0 * R * v - v * v, {c - R, c - R, c + R, c + R}};
      }
      // Shrinking widens the open quarter by m, taking F(m) off each end and an m by m square at
      // the corner. The bands then run m + s along each side and again share a v by v square. Top
      // and right bounds use s because the topmost and rightmost points of the disc are cut away.
      const double m = -d, s = std::sqrt(R * R - m * m), v = aInner;
      return {0.75 * thePi * R * R - 2.0 * F(m) - m * m + 2.0 * v * (m + s) - v * v, {c - R, c - s, c + s, c + R}};
    }
  }
  return {};
}

void ExpectOutline(const std::string& aOutline, const TExpected& aExpected, double aRadius, const std::string& aWhat) {
  using namespace KvShapeTest;
  ASSERT_TRUE(EveryContourClosed(aOutline)) << aWhat << ": " << aOutline;
  const std::vector<TPolygonD> lContours = Contours(aOutline);
  ASSERT_EQ(lContours.size(), 1u) << aWhat;
  EXPECT_GT(SignedArea(lContours[0]), 0.0) << aWhat << ": clockwise on screen";
  // An outline off by theFlatness changes the area by roughly its length times that amount, the
  // length being taken as a full circumference plus four radii. For radius 300 this allows 2.5 *
  // 10.28 * 300, about 7712, against a full disc of about 282743.
  EXPECT_NEAR(Area(lContours[0]), aExpected.theArea, theFlatness * (2.0 * thePi + 4.0) * aRadius) << aWhat;
  const TBoundsD lBounds = Bounds(lContours[0]);
  EXPECT_NEAR(lBounds.Left, aExpected.theBounds.Left, theFlatness) << aWhat;
  EXPECT_NEAR(lBounds.Top, aExpected.theBounds.Top, theFlatness) << aWhat;
  EXPECT_NEAR(lBounds.Right, aExpected.theBounds.Right, theFlatness) << aWhat;
  EXPECT_NEAR(lBounds.Bottom, aExpected.theBounds.Bottom, theFlatness) << aWhat;
}

TEST(TKvCircleShapeTest, OutlinesEncloseTheGrownSectorAndGrossContainsNet) {
  struct TSize {
    int32_t theLength, theWidth;
  };
  struct TGrow {
    int32_t theSurplus, theMargin;
  };
  struct TBands {
    uint32_t theOuter, theInner;
  };
  // The width is the smaller side in one size and the length in the other, giving c = 300 and c =
  // 200. Margin 80 comes close to the limit: with c = 200 the net radius is 120, and the corner of
  // the quarter lies 80 * sqrt(2) = 113.1 from the centre.
  for (const TSize lSize : {TSize{1000, 600}, TSize{400, 701}})
    for (const TCircleVariant lVariant : {cvFull, cvQuarter, cvHalf, cvThreeQuarters})
      for (const TGrow lGrow : {TGrow{0, 0}, TGrow{10, 0}, TGrow{0, 20}, TGrow{15, 5}, TGrow{0, 80}})
        for (const TBands lBands : {TBands{5, 3}, TBands{0, 4}, TBands{6, 0}}) {
          const std::string lWhat = "variant " + std::to_string(lVariant) + ", " + std::to_string(lSize.theLength) +
                                    " x " + std::to_string(lSize.theWidth) + ", surplus " +
                                    std::to_string(lGrow.theSurplus) + ", margin " + std::to_string(lGrow.theMargin) +
                                    ", bands " + std::to_string(lBands.theOuter) + "/" +
                                    std::to_string(lBands.theInner);
          const auto lShape = Circle(lVariant, lBands.theOuter, lBands.theInner);
          const double c = std::min(lSize.theLength, lSize.theWidth) / 2.0;
          const double d = lGrow.theSurplus - lGrow.theMargin;
          const std::string lNet =
              lShape->GetNetPath(lSize.theLength, lSize.theWidth, lGrow.theSurplus, lGrow.theMargin);
          const std::string lGross =
              lShape->GetGrossPath(lSize.theLength, lSize.theWidth, lGrow.theSurplus, lGrow.theMargin);
          ExpectOutline(lNet, Expected(lVariant, c, d, 0, 0), c, "net " + lWhat);
          ExpectOutline(lGross, Expected(lVariant, c, d, lBands.theOuter, lBands.theInner), c, "gross " + lWhat);

          // A failed ASSERT in ExpectOutline ends only that function and not this loop, so an
          // empty contour list can still arrive here; at(0) then throws instead of reading past
          // the end.
          const auto lNetContour = KvShapeTest::Contours(lNet).at(0);
          const auto lGrossContour = KvShapeTest::Contours(lGross).at(0);
          EXPECT_GE(KvShapeTest::Area(lGrossContour), KvShapeTest::Area(lNetContour)) << lWhat;
          // Without an outer or inner band, net and gross share the arc or the straight sides, so
          // points may lie right on the boundary; the slack of 0.3 allows for flattening and
          // rounding.
          for (const KvShapeTest::TPointD& lPoint : lNetContour)
            ASSERT_TRUE(KvShapeTest::InsideOrOn(lPoint, lGrossContour, 0.3))
                << lWhat << ": net point " << lPoint.X << "," << lPoint.Y << " outside the gross outline";
        }
}

// ---- Faults: a shrinking the figure cannot take ----------------------------------------------------------------

TEST(TKvCircleShapeTest, ShrinkingPastTheArcRaisesInsteadOfWritingNan) {
  struct TCase {
    const char* theWhat;
    TCircleVariant theVariant;
    bool theGross;
    int32_t theMargin;
    std::string theOutcome;
  };
  const std::string lRadius = "radius plus surplus minus margin";
  // In the gross quarter the inner band reduces the corner offset, 130 - 3 = 127, while the
  // three-quarter corner is tested with the margin alone: 127 * sqrt(2) = 179.6 lies outside the
  // radius 300 - 127 + 5 = 178.
  const std::string lGrossRadius = "radius plus surplus minus margin plus outer band";
  // The margins sit at the limits. For the net quarter, 125 leaves radius 175 with the corner at
  // 176.8, outside; 124 leaves 176 with the corner at 175.4, inside. For the net half, 151 exceeds
  // the remaining 149, while 150 equals it and is accepted. A radius of exactly 0 is accepted too.
  const std::vector<TCase> lCases{
      {"net radius", cvFull, false, 301, "EArgumentOutOfRangeException: circle: " + lRadius + " is negative"},
      {"gross radius", cvHalf, true, 306, "EArgumentOutOfRangeException: circle: " + lGrossRadius + " is negative"},
      {"gross radius made up by the band", cvFull, true, 305, "ok"},
      {"net quarter corner", cvQuarter, false, 125,
       "EArgumentOutOfRangeException: circle: corner shrunk by margin minus surplus lies outside " + lRadius},
      {"net quarter corner just inside", cvQuarter, false, 124, "ok"},
      {"gross quarter corner", cvQuarter, true, 130,
       "EArgumentOutOfRangeException: circle: corner shrunk by margin minus surplus minus inner band lies "
       "outside " +
           lGrossRadius},
      {"net half chord", cvHalf, false, 151,
       "EArgumentOutOfRangeException: circle: margin minus surplus exceeds " + lRadius},
      {"net half chord shrunk to a point", cvHalf, false, 150, "ok"},
      {"gross half chord", cvHalf, true, 153,
       "EArgumentOutOfRangeException: circle: margin minus surplus exceeds " + lGrossRadius},
      {"net three-quarter corner", cvThreeQuarters, false, 125,
       "EArgumentOutOfRangeException: circle: corner shrunk by margin minus surplus lies outside " + lRadius},
      {"gross three-quarter corner", cvThreeQuarters, true, 127,
       "EArgumentOutOfRangeException: circle: corner shrunk by margin minus surplus lies outside " + lGrossRadius},
      {"gross three-quarter corner just inside", cvThreeQuarters, true, 126, "ok"},
  };
  for (const TCase& lCase : lCases) {
    // Radius 300; bands 5 outside, 3 on the straight sides.
    const auto lShape = Circle(lCase.theVariant, 5, 3);
    EXPECT_EQ(Outcome([&] {
                lCase.theGross ? lShape->GetGrossPath(1000, 600, 0, lCase.theMargin)
                               : lShape->GetNetPath(1000, 600, 0, lCase.theMargin);
              }),
              lCase.theOutcome)
        << lCase.theWhat;
  }
}

TEST(TKvCircleShapeTest, NoOutlineEverHoldsNanInfOrANegativeRadius) {
  // The sign is optional so that a negative radius is matched and then fails the check instead of
  // being passed over. Words such as nan do not match the digits, hence the separate searches
  // below.
  const std::regex lArcRadii(R"(A (-?[0-9.]+),(-?[0-9.]+))");
  // Negative margins grow the figure. With size 600 and a band of 400 the gross radius is 300 +
  // 400 - margin, which reaches 0 at the last margin, 700.
  for (const TCircleVariant lVariant : {cvFull, cvQuarter, cvHalf, cvThreeQuarters})
    for (const int32_t lSize : {0, 1, 7, 600})
      for (int32_t lMargin = -50; lMargin <= 700; lMargin += 3)
        for (const uint32_t lBand : {0u, 4u, 400u}) {
          const auto lShape = Circle(lVariant, lBand, lBand);
          for (const bool lGross : {false, true}) {
            std::string lOutline;
            try {
              lOutline =
                  lGross ? lShape->GetGrossPath(1000, lSize, 0, lMargin) : lShape->GetNetPath(1000, lSize, 0, lMargin);
            } catch (const EArgumentOutOfRangeException&) {
              // Refusing is a valid result; only text that was returned is examined.
              continue;
            }
            ASSERT_EQ(lOutline.find("nan"), std::string::npos) << lOutline;
            ASSERT_EQ(lOutline.find("inf"), std::string::npos) << lOutline;
            for (std::sregex_iterator lArc(lOutline.begin(), lOutline.end(), lArcRadii), lEnd; lArc != lEnd; ++lArc)
              ASSERT_GE(std::stod((*lArc)[1]), 0.0) << lOutline;
          }
        }
}

// ---- Parameters, edges and text form ---------------------------------------------------------------------------

TEST(TKvCircleShapeTest, VariantAcceptsTheFourValuesOnly) {
  // The cases share this shape and run in order: the first write is accepted, and the refused
  // calls after it must leave both variant 3 and the event count of 1 alone.
  TKvCircleShape lShape;
  TChangeCounter lChanges(lShape.GetOnChange());
  struct TCase {
    const char* theWhat;
    std::function<void()> theCall;
    std::string theOutcome;
  };
  const std::vector<TCase> lCases{
      {"three quarters", [&] { lShape.SetParamByName("variant", 3); }, "ok"},
      {"above", [&] { lShape.SetParamByName("variant", 4); },
       "EArgumentOutOfRangeException: Circle variant value out of range!"},
      {"below", [&] { lShape.SetParamByIndex(0, -1); },
       "EArgumentOutOfRangeException: Circle variant value out of range!"},
      {"second parameter", [&] { lShape.SetParamByIndex(1, 0); },
       "EArgumentOutOfRangeException: Unknown parameter index!"},
      {"read second parameter", [&] { lShape.GetParamByIndex(1); },
       "EArgumentOutOfRangeException: Unknown parameter index!"},
      {"info of second parameter",
       [&] {
         std::string lName, lCaption;
         TShapeParamKind lKind;
         bool lEnabled;
         lShape.GetParamInfo(1, lName, lCaption, lKind, lEnabled);
       },
       "EArgumentOutOfRangeException: Unknown parameter index!"},
      {"name is exact", [&] { lShape.SetParamByName("Variant", 1); }, "Exception: Unknown shape parameter!"},
  };
  for (const TCase& lCase : lCases) EXPECT_EQ(Outcome(lCase.theCall), lCase.theOutcome) << lCase.theWhat;
  EXPECT_EQ(lShape.GetParamByName("variant"), cvThreeQuarters);
  EXPECT_EQ(lChanges.Count(), 1) << "only the accepted change fires";

  std::string lName, lCaption;
  TShapeParamKind lKind = spkLength;
  bool lEnabled = false;
  lShape.GetParamInfo(0, lName, lCaption, lKind, lEnabled);
  EXPECT_EQ(lName, "variant");
  EXPECT_EQ(lCaption, "");
  EXPECT_EQ(lKind, spkEnum);
  EXPECT_TRUE(lEnabled);
  lShape.GetEdgeInfo(1, lName, lCaption, lEnabled);
  EXPECT_EQ(lName + " " + lCaption, "innerVeneerId I");
  lShape.GetEdgeInfo(0, lName, lCaption, lEnabled);
  EXPECT_EQ(lName + " " + lCaption, "outerVeneerId O");
}

// A kernel data module holding band 7 for the test's duration.
class TKvCircleShapeTextTest : public KvModuleTest::TModuleTest {
 protected:
  void SetUp() override {
    TModuleTest::SetUp();
    // The text form refers to a band by its identifier, so loading needs the band in the module's
    // list to find it again. The base set-up comes first because theModule is used here.
    theModule.Bands()->Add(theBand);
  }

  std::shared_ptr<IBand> theBand = MakeBand(7, 50);
};

TEST_F(TKvCircleShapeTextTest, LoadsBackWhatItSaved) {
  for (const TCircleVariant lVariant : {cvFull, cvQuarter, cvHalf, cvThreeQuarters}) {
    const auto lShape = Circle(lVariant);
    lShape->SetEdgeBandByName("innerVeneerId", theBand);
    const std::string lText = lShape->SaveToString(luMillimeters, auDegrees);
    TKvCircleShape lLoaded;
    lLoaded.SetEdgeBandByIndex(0, theBand);  // the saved null clears it
    ASSERT_TRUE(lLoaded.LoadFromString(lText, luMillimeters, auDegrees)) << lText;
    EXPECT_TRUE(lLoaded.IsSame(lShape)) << lText;
    EXPECT_TRUE(TKvCircleShape(lText, KvDefaultUnits).IsSame(lShape)) << lText;
    EXPECT_TRUE(CopyShape(lShape)->IsSame(lShape));
  }
  // The slash in a variant name is escaped on writing, while the reader also takes it plain, as
  // the cases of the next test show.
  EXPECT_EQ(Circle(cvQuarter)->SaveToString(luMillimeters, auDegrees),
            R"({"variant":"1\/4","veneers":{"outerVeneerId":null,"innerVeneerId":null}})");
}

TEST_F(TKvCircleShapeTextTest, ReadsVariantNamesOnly) {
  struct TCase {
    const char* theText;
    bool theLoads;
    int32_t theVariant;
  };
  // A missing variant gives the full circle instead of keeping the current value, whereas a
  // refused text leaves the quarter set beforehand. A number is refused although SetParamByIndex
  // takes one, and a name must match exactly, without a trailing space.
  const std::vector<TCase> lCases{
      {R"({"variant":"1/2"})", true, cvHalf},
      {R"({"variant":"3/4","veneers":{"outerVeneerId":7}})", true, cvThreeQuarters},
      {R"({})", true, cvFull},
      {R"({"variant":"half"})", false, cvQuarter},
      {R"({"variant":2})", false, cvQuarter},
      {R"({"variant":"1/4 "})", false, cvQuarter},
  };
  for (const TCase& lCase : lCases) {
    TKvCircleShape lShape;
    lShape.SetParamByIndex(0, cvQuarter);
    EXPECT_EQ(lShape.LoadFromString(lCase.theText, luDefault, auDefault), lCase.theLoads) << lCase.theText;
    EXPECT_EQ(lShape.GetParamByIndex(0), lCase.theVariant) << lCase.theText;
  }
  // The constructor raises for a text that LoadFromString would answer with false.
  EXPECT_EQ(Outcome([] { TKvCircleShape(R"({"variant":"2/3"})", KvDefaultUnits); }),
            "Exception: Failed to load shape from string!");
}

}  // namespace
