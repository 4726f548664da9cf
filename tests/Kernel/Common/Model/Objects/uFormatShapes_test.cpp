// Formats carrying every kind of piece shape: the outline texts the format builds from its shape, their cache,
// the cutting size and area of a shaped piece, the bounds an "any" shape gives its piece, and the data module's
// outline helpers on shaped pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "Driver/uDmCommonBase.h"
#include "Interfaces/Objects/uIAnyShape.h"
#include "Model/Objects/uBand.h"
#include "Model/Objects/uDevice.h"
#include "Model/Objects/uFormat.h"
#include "Model/Objects/uMaterial.h"
#include "Shapes/uKvAnyShape.h"
#include "Shapes/uKvShape.h"
#include "support/KvShapeTestSupport.h"
#include "uZrPathData.h"

using namespace KvShapeTest;

namespace {

constexpr int32_t cLength = 1000;
constexpr int32_t cWidth = 600;
constexpr int32_t cSurplus = 5;
constexpr int32_t cMargin = 2;

std::shared_ptr<TMaterial> SheetMaterial(TCuttingDimensions aDimensions) {
  auto lDevice = std::make_shared<TDevice>();
  lDevice->SetCanCutAnyShapes(true);
  auto lMaterial = std::make_shared<TMaterial>();
  lMaterial->SetKind(mk2D);
  lMaterial->SetDevice(lDevice);
  lMaterial->SetCuttingDimensions(aDimensions);
  lMaterial->SetBandable(true);
  return lMaterial;
}

std::shared_ptr<TFormat> Piece(const std::shared_ptr<IMaterial>& aMaterial, const std::shared_ptr<IShape>& aShape,
                               int32_t aSurplus = cSurplus, int32_t aMargin = cMargin) {
  auto lFormat = std::make_shared<TFormat>();
  lFormat->SetMaterial(aMaterial);
  lFormat->SetLength(cLength);
  lFormat->SetWidth(cWidth);
  lFormat->SetSurplus(aSurplus);
  lFormat->SetMargin(aMargin);
  lFormat->SetShape(aShape);
  return lFormat;
}

// An outline of a free shape with an arc whose middle, not its control points, is the rightmost point: a 90
// degree arc of radius 100 sqrt(2) about (200, 200) from (300, 100) to (300, 300), reaching x = 341.42. Written
// by hand: relative commands, H and V, and an implicit repeat of "l".
constexpr const char* cFreeOutline = "M0,0 h300 v100 a141.4213562,141.4213562 0 0 1 0,200 H150 l-50,-50 -100,0 Z";
// Its area: the 300 x 300 square less the corner trapezoid of 6250, plus the circular segment of the arc.
const double cFreeArea = 90000.0 - 6250.0 + 20000.0 / 2.0 * (std::numbers::pi / 2.0 - 1.0);
const double cFreeRight = 200.0 + 100.0 * std::numbers::sqrt2;

struct TShapeCase {
  TShapeType theKind;
  // The parameters by name, in this order.
  std::vector<std::pair<const char*, int32_t>> theParams;
  bool theCurved;
};

const std::vector<TShapeCase>& ShapeCases() {
  static const std::vector<TShapeCase> lCases{
      {stRectangle, {}, false},
      {stLinear, {{"leftAngle", 450}, {"rightAngle", -300}}, false},
      {stAny, {}, true},
      {stSlantRectangle, {{"vertLength", 400}, {"horzLength", 700}, {"slantCorner", 1}}, false},
      {stL, {{"vertLength", 300}, {"horzLength", 400}, {"recessedCorner", 2}}, false},
      {stRightTriangle, {{"rightAnglePos", 3}}, false},
      {stSlopeRectangle, {{"toWidth", 300}, {"slopeDirection", 1}}, false},
      {stTrapezoid, {{"leftSlopeLength", 100}, {"rightSlopeLength", 200}}, false},
      {stOctagon,
       {{"tlV", 100}, {"tlH", 150}, {"trV", 50}, {"trH", 50}, {"brV", 0}, {"brH", 80}, {"blV", 120}, {"blH", 60}},
       false},
      {stEllipse, {}, true},
      {stCircle, {{"variant", 2}}, true},
      {stHoop, {{"innerRadius", 100}}, true},
  };
  return lCases;
}

std::shared_ptr<IShape> MakeShape(const TShapeCase& aCase) {
  std::shared_ptr<IShape> lShape = ShapeClasses[aCase.theKind]->Create();
  for (const auto& [lName, lValue] : aCase.theParams) lShape->SetParamByName(lName, lValue);
  if (aCase.theKind == stAny) std::dynamic_pointer_cast<IAnyShape>(lShape)->SetPath(cFreeOutline);
  return lShape;
}

// The bounds of the points at 4001 equal parameter steps of every segment, in double precision: independent of
// the bounds the format takes.
TBoundsD SampledBounds(const std::string& aPath) {
  const TZrPathData lPath(aPath);
  TBoundsD lBounds{1e300, 1e300, -1e300, -1e300};
  const auto lTake = [&](double x, double y) {
    lBounds.Left = std::min(lBounds.Left, x), lBounds.Top = std::min(lBounds.Top, y);
    lBounds.Right = std::max(lBounds.Right, x), lBounds.Bottom = std::max(lBounds.Bottom, y);
  };
  TZrPointF lCurrent;
  for (std::size_t i = 0; i < lPath.Count(); ++i) {
    const TZrPathPoint& p = lPath[i];
    if (p.Kind == TZrPathPointKind::CurveTo) {
      const TZrPointF a = lCurrent, b = p.Point, c = lPath[i + 1].Point, d = lPath[i + 2].Point;
      for (int k = 0; k <= 4000; ++k) {
        const double t = k / 4000.0, u = 1 - t;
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
  return lBounds;
}

double Perimeter(const std::string& aPath) {
  double lSum = 0;
  for (const TPolygonD& lContour : Contours(aPath))
    for (std::size_t i = 0; i < lContour.size(); ++i) {
      const TPointD &a = lContour[i], &b = lContour[(i + 1) % lContour.size()];
      lSum += std::hypot(b.X - a.X, b.Y - a.Y);
    }
  return lSum;
}

// The area enclosed: the first contour less the following ones (the holes), each measured at a fine flatness.
double EnclosedArea(const std::string& aPath) {
  const auto lContours = Contours(aPath);
  double lArea = 0;
  for (std::size_t i = 0; i < lContours.size(); ++i) lArea += (i == 0 ? 1 : -1) * Area(lContours[i]);
  return lArea;
}

void GiveEveryEdgeABand(IShape& aShape) {
  for (int32_t i = 0; i < aShape.GetEdgeCount(); ++i) {
    auto lBand = std::make_shared<TBand>();
    lBand->SetThickness(static_cast<uint32_t>(4 + 3 * i));
    aShape.SetEdgeBandByIndex(i, lBand);
  }
}

// Every shape kind on a sheet material, net and gross: the format's outline is the shape's own outline for the
// format's length and width (with surplus and margin when asked for), turned and mirrored as the data module
// does; the cutting size is the outline's bounds widened to whole lengths, the area the outline's.
TEST(FormatShapesTest, EveryShapeKindGivesTheFormatItsOutlineSizeAndArea) {
  for (const TCuttingDimensions lDimensions : {cdNet, cdGross}) {
    for (const TShapeCase& lCase : ShapeCases()) {
      SCOPED_TRACE(std::string(EnumIdentifier(lCase.theKind)) + (lDimensions == cdNet ? " net" : " gross"));
      const std::shared_ptr<IShape> lShape = MakeShape(lCase);
      if (lCase.theKind != stAny) GiveEveryEdgeABand(*lShape);
      const auto lFormat = Piece(SheetMaterial(lDimensions), lShape);
      ASSERT_EQ(lFormat->GetShape(), lShape);
      // An "any" shape gives the piece its size.
      const int32_t lLength = lCase.theKind == stAny ? 342 : cLength;
      const int32_t lWidth = lCase.theKind == stAny ? 300 : cWidth;
      EXPECT_EQ(lFormat->GetLength(), static_cast<uint32_t>(lLength));
      EXPECT_EQ(lFormat->GetWidth(), static_cast<uint32_t>(lWidth));

      const auto lOutline = [&](int32_t aSurplus, int32_t aMargin) {
        return lDimensions == cdNet ? lShape->GetNetPath(lLength, lWidth, aSurplus, aMargin)
                                    : lShape->GetGrossPath(lLength, lWidth, aSurplus, aMargin);
      };
      const std::string lNominal = TZrPathData(lOutline(0, 0)).GetData();
      const std::string lWithTotals = TZrPathData(lOutline(cSurplus, cMargin)).GetData();
      ASSERT_FALSE(lNominal.empty());
      EXPECT_EQ(lFormat->GetShapePath(0, false, false, false), lNominal);
      EXPECT_EQ(lFormat->GetShapePath(0, false, true, false), lWithTotals);
      for (const double lRotation : {0.0, std::numbers::pi / 2, 0.3, std::numbers::pi})
        for (const bool lMirror : {false, true}) {
          EXPECT_EQ(lFormat->GetShapePath(lRotation, lMirror, true, false),
                    TdmCommonBase::Build2DShape(lWithTotals, lMirror, lRotation))
              << lRotation << " " << lMirror;
          const TBoundsD lNormalized = SampledBounds(lFormat->GetShapePath(lRotation, lMirror, true, true));
          EXPECT_NEAR(lNormalized.Left, 0, 0.01) << lRotation << " " << lMirror;
          EXPECT_NEAR(lNormalized.Top, 0, 0.01) << lRotation << " " << lMirror;
        }

      const TBoundsD lBounds = SampledBounds(lWithTotals);
      const double lExpectedLength = std::ceil(lBounds.Right) - std::floor(lBounds.Left);
      const double lExpectedWidth = std::ceil(lBounds.Bottom) - std::floor(lBounds.Top);
      EXPECT_NEAR(lFormat->GetTotalLength(), lExpectedLength, 1);
      EXPECT_NEAR(lFormat->GetTotalWidth(), lExpectedWidth, 1);

      const double lArea = EnclosedArea(lWithTotals);
      EXPECT_EQ(lFormat->GetTotalField(), std::llabs(TdmCommonBase::CalcPathField(lWithTotals)));
      EXPECT_NEAR(static_cast<double>(lFormat->GetTotalField()), lArea,
                  lCase.theCurved ? TZrPathData::DefaultFlatness * Perimeter(lWithTotals) : 1.0);

      // Turned by a quarter: length and width change places, the area stays.
      lFormat->SetRotation(900);
      EXPECT_NEAR(lFormat->GetTotalLength(), lExpectedWidth, 1);
      EXPECT_NEAR(lFormat->GetTotalWidth(), lExpectedLength, 1);
      EXPECT_NEAR(static_cast<double>(lFormat->GetTotalField()), lArea,
                  lCase.theCurved ? TZrPathData::DefaultFlatness * Perimeter(lWithTotals) : 1.0);
      TZrPathData lTurned(lWithTotals);
      lTurned.Rotate(std::numbers::pi / 2);
      EXPECT_EQ(lFormat->GetShapePath(0, false, true, false), lTurned.GetData());
      // Mirrored after the turn.
      lFormat->SetMirror(true);
      lTurned.Scale(-1, 1);
      EXPECT_EQ(lFormat->GetShapePath(0, false, true, false), lTurned.GetData());
    }
  }
}

// Sizes and areas worked out by hand for the shapes whose outline has a closed form.
TEST(FormatShapesTest, CuttingSizeAndAreaOfShapesWithAClosedForm) {
  struct TCase {
    TShapeCase theShape;
    double theLength, theWidth, theArea, theTolerance;
  };
  const double d = cSurplus - cMargin;
  const double R = cWidth / 2.0 + d;  // radius of the discs
  const std::vector<TCase> lCases{
      {{stRectangle, {}, false}, cLength + 2 * d, cWidth + 2 * d, (cLength + 2 * d) * (cWidth + 2 * d), 0.5},
      // The recess of 600 x 300 (L - H by W - V) in a corner: growing moves its two inner sides into it by as
      // much as the outer sides move out.
      {{stL, {{"vertLength", 300}, {"horzLength", 400}}, false},
       cLength + 2 * d,
       cWidth + 2 * d,
       (cLength + 2 * d) * (cWidth + 2 * d) - 600.0 * 300.0,
       0.5},
      {{stCircle, {}, true}, 2 * R, 2 * R, std::numbers::pi * R * R, 2.5 * 2 * std::numbers::pi * R},
      {{stCircle, {{"variant", 2}}, true},
       2 * R,
       R + d,
       std::numbers::pi * R * R / 2 + 2 * R * d,
       2.5 * std::numbers::pi * R},
      {{stHoop, {{"innerRadius", 100}}, true},
       2 * R,
       2 * R,
       std::numbers::pi * (R * R - (100 - d) * (100 - d)),
       2.5 * 2 * std::numbers::pi * (R + 100)},
      {{stEllipse, {}, true}, cLength + 2 * d, cWidth + 2 * d, 0, 0},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(std::string(EnumIdentifier(lCase.theShape.theKind)));
    const auto lFormat = Piece(SheetMaterial(cdNet), MakeShape(lCase.theShape));
    EXPECT_NEAR(lFormat->GetTotalLength(), lCase.theLength, 1);
    EXPECT_NEAR(lFormat->GetTotalWidth(), lCase.theWidth, 1);
    if (lCase.theTolerance > 0) {
      EXPECT_NEAR(static_cast<double>(lFormat->GetTotalField()), lCase.theArea, lCase.theTolerance);
    }
  }
  // The ellipse grown by d is no ellipse; the area of a convex figure grown by d is its own plus its perimeter
  // times d plus pi d^2.
  const auto lEllipse = Piece(SheetMaterial(cdNet), MakeShape({stEllipse, {}, true}));
  const double a = cLength / 2.0, b = cWidth / 2.0;
  const double lPerimeter = std::numbers::pi * (3 * (a + b) - std::sqrt((3 * a + b) * (a + 3 * b)));
  EXPECT_NEAR(static_cast<double>(lEllipse->GetTotalField()),
              std::numbers::pi * a * b + lPerimeter * d + std::numbers::pi * d * d, 2.5 * lPerimeter);
}

// The outline texts are kept per request until the shape, its size or its placement changes.
TEST(FormatShapesTest, OutlineCacheFollowsChangesOfTheShapeAndTheSize) {
  const auto lShape = MakeShape({stSlantRectangle, {{"vertLength", 400}, {"horzLength", 700}}, false});
  const auto lFormat = Piece(SheetMaterial(cdNet), lShape);
  const auto lCurrent = [&] {
    return TZrPathData(lShape->GetNetPath(cLength, static_cast<int32_t>(lFormat->GetWidth()), cSurplus, cMargin))
        .GetData();
  };
  const std::string lFirst = lFormat->GetShapePath(0, false, true, false);
  ASSERT_EQ(lFirst, lCurrent());
  const int64_t lFirstField = lFormat->GetTotalField();

  lShape->SetParamByName("slantCorner", 2);
  EXPECT_NE(lFormat->GetShapePath(0, false, true, false), lFirst);
  EXPECT_EQ(lFormat->GetShapePath(0, false, true, false), lCurrent());
  EXPECT_EQ(lFormat->GetTotalField(), lFirstField) << "the same slant in another corner";

  lShape->SetParamByName("horzLength", 400);
  EXPECT_EQ(lFormat->GetShapePath(0, false, true, false), lCurrent());
  EXPECT_EQ(lFormat->GetTotalField(), std::llabs(TdmCommonBase::CalcPathField(lCurrent())));
  EXPECT_LT(lFormat->GetTotalField(), lFirstField);

  lFormat->SetWidth(500);
  EXPECT_EQ(lFormat->GetShapePath(0, false, true, false), lCurrent());
  EXPECT_EQ(lFormat->GetTotalWidth(), 506);

  // A band on an edge counts once the material cuts gross.
  const auto lMaterial = std::dynamic_pointer_cast<TMaterial>(lFormat->GetMaterial());
  auto lBand = std::make_shared<TBand>();
  lBand->SetThickness(20);
  lShape->SetEdgeBandByName("rightVeneerId", lBand);
  EXPECT_EQ(lFormat->GetTotalLength(), 1006);
  lMaterial->SetCuttingDimensions(cdGross);
  EXPECT_EQ(lFormat->GetShapePath(0, false, true, false),
            TZrPathData(lShape->GetGrossPath(cLength, 500, cSurplus, cMargin)).GetData());
  EXPECT_EQ(lFormat->GetTotalLength(), 1026);

  // Another shape altogether.
  const auto lOther = MakeShape({stTrapezoid, {{"leftSlopeLength", 100}}, false});
  lFormat->SetShape(lOther);
  EXPECT_EQ(lFormat->GetShapePath(0, false, true, false),
            TZrPathData(lOther->GetGrossPath(cLength, 500, cSurplus, cMargin)).GetData());
  lShape->SetParamByName("horzLength", 100);  // no longer the format's shape
  EXPECT_EQ(lFormat->GetShapePath(0, false, true, false),
            TZrPathData(lOther->GetGrossPath(cLength, 500, cSurplus, cMargin)).GetData());
}

// An "any" shape decides the size of its piece: the bounds of its outline, whole lengths up, follow its path.
TEST(FormatShapesTest, AnyShapeGivesItsPieceTheBoundsOfItsOutline) {
  const auto lShape = std::make_shared<TKvAnyShape>();
  lShape->SetPath("M-20.5,10 L100,10 L40,70.2 Z");
  const auto lFormat = Piece(SheetMaterial(cdNet), lShape, 0, 0);
  EXPECT_EQ(lFormat->GetLength(), 121u);
  EXPECT_EQ(lFormat->GetWidth(), 61u);
  EXPECT_EQ(lFormat->GetTotalLength(), 121);  // from -21 to 100
  EXPECT_EQ(lFormat->GetTotalWidth(), 61);    // from 10 to 71

  lShape->SetPath("M0,0 C0,100 100,100 100,0 Z");  // the curve reaches y = 75, its control points 100
  EXPECT_EQ(lFormat->GetLength(), 100u);
  EXPECT_EQ(lFormat->GetWidth(), 75u);
  EXPECT_EQ(lFormat->GetTotalWidth(), 75);
  const TBoundsD lNormalized = SampledBounds(lFormat->GetShapePath(std::numbers::pi / 4, false, false, true));
  EXPECT_NEAR(lNormalized.Left, 0, 0.01);
  EXPECT_NEAR(lNormalized.Top, 0, 0.01);

  // On bar material only the length comes from the shape.
  auto lBar = std::make_shared<TMaterial>();
  lBar->SetKind(mk1D);
  lBar->SetWidth(70);
  auto lOnBar = std::make_shared<TFormat>();
  lOnBar->SetMaterial(lBar);
  lOnBar->SetWidth(10);
  lOnBar->SetShape(lShape);
  EXPECT_EQ(lOnBar->GetLength(), 100u);
  EXPECT_EQ(lOnBar->GetWidth(), 70u);
}

// A free outline written by hand with an arc, relative commands, H and V and an implicit repeat: the piece
// writes it in the path-data text form, that text reads back to the same points, and its area and bounds are
// those of the figure within the flatness of 2.5.
TEST(FormatShapesTest, HandWrittenFreeOutlineKeepsItsPointsAreaAndExtremes) {
  const std::shared_ptr<IShape> lShape = ShapeClasses[stAny]->CreateFromString(
      std::string(R"({"format":"svg-path","path":")") + cFreeOutline + R"("})", KvDefaultUnits);
  const auto lFormat = Piece(SheetMaterial(cdNet), lShape, 4, 4);
  const std::string lText = lFormat->GetShapePath(0, false, true, false);
  EXPECT_EQ(lText.find_first_not_of("MLCZ0123456789.,- "), std::string::npos) << lText;
  EXPECT_EQ(lText.substr(0, 22), "M0,0 L300,0 L300,100 C");
  const TZrPathData lReread(lText);
  EXPECT_EQ(lReread.Points(), TZrPathData(cFreeOutline).Points());
  EXPECT_EQ(lReread.GetData(), lText);

  const double lFlatness = TZrPathData::DefaultFlatness;
  const double lArcLength = 100.0 * std::numbers::sqrt2 * std::numbers::pi / 2;
  EXPECT_NEAR(static_cast<double>(TdmCommonBase::CalcPathField(lText)), cFreeArea, lFlatness * lArcLength);
  EXPECT_NEAR(static_cast<double>(lFormat->GetTotalField()), cFreeArea, lFlatness * lArcLength);
  EXPECT_NEAR(lFormat->GetLength(), cFreeRight, lFlatness);
  EXPECT_EQ(lFormat->GetWidth(), 300u);
  EXPECT_NEAR(lFormat->GetTotalLength(), cFreeRight, lFlatness);
  EXPECT_EQ(lFormat->GetTotalWidth(), 300);

  // Grown by 10 all round: the extremes move out by 10, within the flatness the growing works at.
  lFormat->SetSurplus(14);
  EXPECT_NEAR(lFormat->GetTotalLength(), cFreeRight + 20, lFlatness + 1);
  EXPECT_EQ(lFormat->GetTotalWidth(), 320);
  const TBoundsD lGrown = SampledBounds(lFormat->GetShapePath(0, false, true, false));
  EXPECT_NEAR(lGrown.Left, -10, 0.01);
  EXPECT_NEAR(lGrown.Top, -10, 0.01);
  EXPECT_NEAR(lGrown.Right, cFreeRight + 10, lFlatness);
  EXPECT_NEAR(lGrown.Bottom, 310, 0.01);
}

// The bar outline of the data module is the linear shape's nominal outline; on bar material the piece puts a
// corner of it on the origin for every turn and mirror, and its area is that of the bar.
TEST(FormatShapesTest, LinearShapeOutlinesAreTheBarOutlinesOfTheDataModule) {
  struct TAngles {
    int32_t theLeft, theRight;
  };
  for (const TAngles& lAngles :
       {TAngles{0, 0}, TAngles{450, 0}, TAngles{0, 300}, TAngles{450, -300}, TAngles{-200, 600}, TAngles{-450, -450}}) {
    SCOPED_TRACE(std::to_string(lAngles.theLeft) + " " + std::to_string(lAngles.theRight));
    const auto lShape =
        MakeShape({stLinear, {{"leftAngle", lAngles.theLeft}, {"rightAngle", lAngles.theRight}}, false});
    const double lLeft = lAngles.theLeft * 0.1 * std::numbers::pi / 180;
    const double lRight = lAngles.theRight * 0.1 * std::numbers::pi / 180;
    EXPECT_EQ(lShape->GetNetPath(2000, 80, 0, 0), TdmCommonBase::Build1DShape(2000, 80, lLeft, lRight, 0, false));

    auto lBar = std::make_shared<TMaterial>();
    lBar->SetKind(mk1D);
    lBar->SetWidth(80);
    auto lFormat = std::make_shared<TFormat>();
    lFormat->SetMaterial(lBar);
    lFormat->SetLength(2000);
    lFormat->SetShape(lShape);
    const double lArea = 2000.0 * 80 - 80.0 * 80 *
                                           (std::max(std::tan(lLeft), 0.0) + std::max(std::tan(lRight), 0.0) -
                                            std::min(std::tan(lLeft), 0.0) - std::min(std::tan(lRight), 0.0)) /
                                           2;
    EXPECT_NEAR(static_cast<double>(lFormat->GetTotalField()), lArea, 1.0);
    for (const double lRotation : {0.0, std::numbers::pi})
      for (const bool lMirror : {false, true}) {
        const TZrPathData lPath(lFormat->GetShapePath(lRotation, lMirror, false, false));
        SCOPED_TRACE(lPath.GetData());
        const bool lCornerOnOrigin = std::any_of(
            lPath.Points().begin(), lPath.Points().end(),
            [](const TZrPathPoint& p) { return std::fabs(p.Point.X) < 0.01f && std::fabs(p.Point.Y) < 0.01f; });
        EXPECT_TRUE(lCornerOnOrigin) << lRotation << " " << lMirror;
        EXPECT_NEAR(static_cast<double>(std::llabs(TdmCommonBase::CalcPathField(lPath.GetData()))), lArea, 1.0);
        const TBoundsD lBounds = SampledBounds(lPath.GetData());
        EXPECT_NEAR(lBounds.Bottom - lBounds.Top, 80, 0.01);
      }
  }
}

}  // namespace
