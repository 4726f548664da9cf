/*
 * Checks the area arithmetic that divides a cutting sheet into kerf, holes, edging, used and
 * wasted parts. Cuts become bands that are clipped to the sheet and merged, so that shared area
 * counts once; curved cuts are first broken into chords. The later tests apply the same union idea
 * to holes lying under pieces, waste regions and the edging frame, then check the choice between
 * gross and net totals. Expected areas are mostly written as sums of rectangles so that each term
 * can be matched to a shape. Refused input is compared as text through Outcome, with the exception
 * class in front of the message.
 */
#include "Layout/uKerfFootprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Layout/uCuts.h"
#include "support/KvModelTestSupport.h"

namespace {

using KvModelTest::Outcome;

using TSegments = std::vector<TKerfCutSegment>;

// The guillotine layout of a 2800 x 2070 sheet: a full cut at y 1000, above it cuts at x 600 and 1200, left of 600
// a cut at y 400, below 1000 a cut at x 2000.
const TSegments cGuillotine = {
    {0, 1000, 2800, 1000}, {600, 0, 600, 1000}, {1200, 0, 1200, 1000}, {0, 400, 600, 400}, {2000, 1000, 2000, 2070}};

// A band extends from its cut towards larger coordinates: with kerf 4 the cut at y 1000 takes y
// 1000 to 1004. The cut at x 2000 starts at y 1000 and so shares 4 x 4 with it, whereas the cuts
// ending at y 1000 only touch the band and lose nothing.
TEST(KerfFootprint, KerfSweepOfAGuillotineLayout) {
  // 2800 x 4, 1000 x 4 twice, 600 x 4, and 1070 x 4 less the 4 x 4 where it meets the full cut's kerf.
  EXPECT_EQ(11200 + 4000 + 4000 + 2400 + 4280 - 16, CalcKerfSweepField(cGuillotine, 4, 2800, 2070, mk2D));
  EXPECT_EQ(25864, CalcSlantedKerfWasteField(cGuillotine, 4, 2800, 2070)) << "the polygon sweep agrees";

  struct TCase {
    const char* Name;
    TSegments Segments;
    std::int32_t Kerf;
    std::int64_t Field;
  };
  // The second segment of the first case runs backwards from x 150 to 50; joined with 0 to 100 it
  // gives 150 x 4 = 600. A cut on the far border has its whole band off the sheet, and the one at
  // x 2798 keeps 2 of its 4, hence 2 x 100 = 200. Bands at y 10 to 14 and 14 to 18 share an edge
  // but no area, so both count in full.
  const std::vector<TCase> lCases = {
      {"overlaps count once", {{0, 10, 100, 10}, {150, 10, 50, 10}}, 4, 600},
      {"a cut on the right border", {{2800, 0, 2800, 2070}}, 4, 0},
      {"a cut on the bottom border", {{0, 2070, 2800, 2070}}, 4, 0},
      {"kerf clipped at the sheet's end", {{2798, 0, 2798, 100}}, 4, 200},
      {"no kerf", cGuillotine, 0, 0},
      {"a single point", {{5, 5, 5, 5}}, 4, 0},
      {"touching bands", {{0, 10, 100, 10}, {0, 14, 100, 14}}, 4, 800},
  };
  for (const TCase& lCase : lCases) {
    EXPECT_EQ(lCase.Field, CalcKerfSweepField(lCase.Segments, lCase.Kerf, 2800, 2070, mk2D)) << lCase.Name;
    // The case without kerf is checked through the rectangle sweep only.
    if (lCase.Kerf > 0) {
      EXPECT_EQ(lCase.Field, CalcSlantedKerfWasteField(lCase.Segments, lCase.Kerf, 2800, 2070)) << lCase.Name;
    }
  }
}

TEST(KerfFootprint, SlantedCutsNeedLinearMaterial) {
  // Length 500, rising 400: the band is shifted by 4 x 500 / 400 = 5 along x, so its area is 5 x 400 = 4 x 500.
  const TSegments lSlanted = {{100, 100, 400, 500}};
  EXPECT_EQ("EInvalidOpException: Kerf waste must be provided by the algorithm for a non-axis-aligned cut",
            Outcome([&] { CalcKerfSweepField(lSlanted, 4, 2800, 2070, mk2D); }));
  EXPECT_EQ(2000, CalcKerfSweepField(lSlanted, 4, 2800, 2070, mk1D));
  // Crossing a full horizontal cut: 2800 x 4 + 2000 less the overlap of the two bands.
  const TSegments lCrossing = {{100, 100, 400, 500}, {0, 300, 2800, 300}};
  // The slanted band is 5 wide along x and the horizontal one 4 high, so they share 5 x 4 = 20 and
  // about 13180 remains. The bounds 13170 and 13200 prove that the overlap is removed without
  // fixing the rounding.
  const std::int64_t lField = CalcKerfSweepField(lCrossing, 4, 2800, 2070, mk1D);
  EXPECT_GT(lField, 11200 + 2000 - 30);
  EXPECT_LT(lField, 11200 + 2000);
  // A band leaving the sheet is clipped: the part right of x = 0 is 5 x 200 and a sliver of 12.5 / 0.75.
  EXPECT_EQ(1017, CalcSlantedKerfWasteField({{-150, 100, 150, 500}}, 4, 2800, 2070));

  std::vector<TFpRect> lRects;
  // One slanted cut makes the whole call return false, and the list stays empty even though the
  // other cut could be a rectangle. A kerf of 0 is refused in the same way.
  EXPECT_FALSE(BuildKerfRects(lCrossing, 4, 2800, 2070, lRects));
  EXPECT_TRUE(lRects.empty());
  EXPECT_FALSE(BuildKerfRects(cGuillotine, 0, 2800, 2070, lRects));
  // The cut on the right border yields no rectangle instead of an empty one. The last cut runs
  // upwards from y 60 to 0, yet comes out with ordered edges and its right side clipped from 2802
  // to 2800.
  EXPECT_TRUE(BuildKerfRects({{0, 10, 100, 10}, {2800, 0, 2800, 50}, {2798, 60, 2798, 0}}, 4, 2800, 2070, lRects));
  EXPECT_EQ((std::vector<TFpRect>{{0, 10, 100, 14}, {2798, 0, 2800, 60}}), lRects);
}

// Takes eight numbers: the start, two control points and the end, as x and y pairs. SetLine
// receives the outer pairs (indices 0, 1, 6, 7) and the inner pairs go to the control setters. The
// size is not checked, so a shorter vector would be read past its end.
TCut* AddCurve(TCuts& aCuts, std::vector<std::int32_t> aPoints) {
  TCut* lCut = aCuts.Add(-1);
  lCut->SetKind(ckCurve);
  lCut->SetLine(aPoints[0], aPoints[1], aPoints[6], aPoints[7]);
  lCut->SetPosXp(aPoints[2]);
  lCut->SetPosYp(aPoints[3]);
  lCut->SetTarXp(aPoints[4]);
  lCut->SetTarYp(aPoints[5]);
  return lCut;
}

TEST(KerfFootprint, CurvedCutsAreMeasuredAlongTheirChords) {
  // A sheet of 2800 x 2070 mm in hundredths, kerf 4 mm.
  const std::int32_t lL = 280000, lW = 207000, lKerf = 400;
  struct TCase {
    const char* Name;
    std::vector<std::int32_t> Points;
  };
  // In the quarter circle the control points lie 55228 from the ends, about 0.5523 of the radius
  // of 100000, which is the usual cubic approximation of a circular arc. The small arc uses the
  // same ratio on a radius of 5000, so a chord step that suits only large curves would show up
  // there.
  const std::vector<TCase> lCases = {
      {"quarter circle of 1 m", {40000, 200000, 40000, 144772, 84772, 100000, 140000, 100000}},
      {"arch with a top", {40000, 150000, 90000, 20000, 190000, 20000, 240000, 150000}},
      {"s-bend", {20000, 20000, 200000, 20000, 60000, 180000, 260000, 180000}},
      {"small arc of 5 cm", {100000, 100000, 100000, 97239, 102761, 95000, 105000, 95000}},
  };
  for (const TCase& lCase : lCases) {
    TCuts lCuts;
    const double lLength = AddCurve(lCuts, lCase.Points)->CalcLength();
    const double lExpected = lKerf * lLength;
    // The chords are slanted, yet both materials must accept them; the refusal for mk2D concerns
    // straight slanted cuts only.
    for (TMaterialKind lKind : {mk2D, mk1D}) {
      const auto lField = static_cast<double>(CalcCutsKerfField(lCuts, lKerf, lL, lW, lKind));
      // Kerf times length is only an estimate, because chords are slightly shorter than the arc
      // and neighbouring bands overlap or gap at the bends. Hence the tolerance of one percent.
      EXPECT_NEAR(lExpected, lField, lExpected * 0.01) << lCase.Name;
    }
  }

  TCuts lCuts;
  AddCurve(lCuts, {40000, 200000, 40000, 144772, 84772, 100000, 140000, 100000});
  std::vector<TKerfCutSegment> lSegments;
  EXPECT_TRUE(BuildCutKerfSegments(lCuts, lSegments));
  ASSERT_GT(lSegments.size(), 10u);
  EXPECT_EQ(40000, lSegments.front().PosX);
  EXPECT_EQ(200000, lSegments.front().PosY);
  EXPECT_EQ(140000, lSegments.back().TarX);
  EXPECT_EQ(100000, lSegments.back().TarY);
  // Each chord must start exactly where the previous one ended; integer rounding must not open a
  // gap in the band.
  for (std::size_t i = 1; i < lSegments.size(); ++i) {
    EXPECT_EQ(lSegments[i - 1].TarX, lSegments[i].PosX);
    EXPECT_EQ(lSegments[i - 1].TarY, lSegments[i].PosY);
  }

  // A full straight cut beside the curve adds its own band; the lines alone go through the rectangle sweep.
  TCut* lLine = lCuts.Add(-1);
  // The line at y 50000 stays clear of the curve, which spans y 100000 to 200000, so the two bands
  // simply add up.
  lLine->SetLine(0, 50000, lL, 50000);
  const double lBoth = static_cast<double>(CalcCutsKerfField(lCuts, lKerf, lL, lW, mk2D));
  EXPECT_NEAR(lKerf * (lCuts[0]->CalcLength() + lL), lBoth, lBoth * 0.01);
  TCuts lLinesOnly;
  lLinesOnly.Add(-1)->SetLine(0, 50000, lL, 50000);
  EXPECT_EQ(static_cast<std::int64_t>(lKerf) * lL, CalcCutsKerfField(lLinesOnly, lKerf, lL, lW, mk2D));
  // False means that there was no curve to break up, not that the cuts are invalid: the same list
  // has just given an exact field.
  EXPECT_FALSE(BuildCutKerfSegments(lLinesOnly, lSegments));
  EXPECT_EQ(0, CalcCutsKerfField(lCuts, 0, lL, lW, mk2D));

  // A slanted straight cut still needs linear material, curves or not.
  lCuts.Add(-1)->SetLine(1000, 1000, 5000, 9000);
  EXPECT_EQ("EInvalidOpException: Kerf waste must be provided by the algorithm for a non-axis-aligned cut",
            Outcome([&] { CalcCutsKerfField(lCuts, lKerf, lL, lW, mk2D); }));
  // The new cut ends at y 9000, well away from the other bands, so its own area must raise the
  // total.
  EXPECT_GT(CalcCutsKerfField(lCuts, lKerf, lL, lW, mk1D), lBoth);
}

TEST(KerfFootprint, CoveredUnionFields) {
  const std::int32_t lL = 1000, lW = 1000;
  EXPECT_EQ(0, CalcUnionField({}, lL, lW));
  // A sheet with no length has no area, whatever rectangles are given.
  EXPECT_EQ(0, CalcUnionField({{0, 0, 10, 10}}, 0, lW));
  // Two overlapping rectangles and one partly off the sheet.
  EXPECT_EQ(100 * 100 + 100 * 100 - 50 * 50 + 50 * 100,
            CalcUnionField({{0, 0, 100, 100}, {50, 50, 150, 150}, {950, 0, 1100, 100}}, lL, lW));
  // Only x 50 to 100 and y 0 to 50 lie in both the rectangle and the window.
  EXPECT_EQ(50 * 50, CalcUnionFieldInRect({{0, 0, 100, 100}}, {50, 0, 200, 50}, lL, lW));

  // A hole inside a reusable waste region that has the same rectangle as its own hole (a void) stays uncovered.
  const std::vector<TFpRect> lHoles = {{100, 100, 200, 200}};
  TStockWasteDesc lWaste{{0, 0, 500, 500}, true, false, {{100, 100, 200, 200}}};
  // The waste region covers the sheet hole except where it has a hole itself. Here the two
  // coincide, so all 100 x 100 stays uncovered; once the region's own hole is cleared, the result
  // drops to 0.
  EXPECT_EQ(10000, CalcUncoveredUnionField(lHoles, BuildStockCovers({}, {lWaste}), lL, lW));
  lWaste.Holes.clear();
  EXPECT_EQ(0, CalcUncoveredUnionField(lHoles, BuildStockCovers({}, {lWaste}), lL, lW));
  lWaste.Shaped = true;
  EXPECT_TRUE(BuildStockCovers({}, {lWaste}).empty()) << "shaped waste does not cover";

  // Every required set must cover the cell; a required set that misses the holes entirely gives 0.
  const TStockCoverSet lLeft{{{0, 0, 150, 1000}, {}}};
  const TStockCoverSet lTop{{{0, 0, 1000, 150}, {}}};
  // The left set reaches x 150 and the top set y 150, so both cover only the corner from 100 to
  // 150 of the hole.
  EXPECT_EQ(50 * 50, CalcCoveredUnionField(lHoles, {}, {lLeft, lTop}, lL, lW));
  EXPECT_EQ(0, CalcCoveredUnionField(lHoles, {}, {lLeft, TStockCoverSet{{{600, 600, 700, 700}, {}}}}, lL, lW));

  EXPECT_EQ(0, CalcPieceHoleOverlap(lHoles, {}, lL, lW));
  // The second piece lies inside the first. Counting per piece would add another 40 x 100, but the
  // union gives x 150 to 200 over the hole's height of 100.
  EXPECT_EQ(50 * 100, CalcPieceHoleOverlap(lHoles, {{150, 0, 300, 300}, {160, 0, 300, 300}}, lL, lW));

  std::vector<std::int64_t> lParts;
  // One result per region, in input order. The first contains the whole hole of 10000 but loses 50
  // x 100 to its own hole; the shaped one gives 0 but keeps its place in the list; the third
  // reaches only the quarter from 150 to 200.
  CalcWasteHoleParts(lHoles,
                     {{{0, 0, 500, 500}, false, false, {{100, 100, 150, 200}}},
                      {{0, 0, 500, 500}, false, true, {}},
                      {{150, 150, 500, 500}, true, false, {}}},
                     lL, lW, lParts);
  EXPECT_EQ((std::vector<std::int64_t>{5000, 0, 2500}), lParts);
}

TEST(KerfFootprint, StockHolePartsSplitTheHolesByWhatLiesOverThem) {
  TStockLayoutGeometry g;
  g.SheetLength = 2800;
  g.SheetWidth = 2070;
  g.InnerRect = {10, 10, 2790, 2060};
  g.Holes = {{0, 0, 50, 50}, {200, 200, 300, 300}, {1000, 1000, 1100, 1100}};
  g.Pieces = {{100, 100, 500, 500}};
  g.Wastes = {{{0, 0, 600, 100}, false, false, {}}, {{600, 0, 2800, 2070}, true, false, {}}};
  g.KerfRects = {{0, 40, 2800, 44}};
  TStockHoleParts lParts;
  // The hole at 200 lies under the piece and the one at 1000 under the reusable region. In the
  // corner hole the inner rectangle starts at 10, which leaves 50 x 50 - 40 x 40 = 900 for the
  // frame, all of it in the first waste region.
  CalcStockHoleParts(g, lParts);
  // Only the corner hole lies under neither the piece nor the reusable region: 2500, of which 900 in the frame.
  EXPECT_EQ(2500, lParts.Hole);
  EXPECT_EQ((std::vector<std::int64_t>{900, 0}), lParts.EdgingPerWaste);
  EXPECT_EQ(900, lParts.Edging);
  EXPECT_EQ(50 * 4, lParts.Kerf);

  g.Holes = {{200, 200, 300, 300}};
  CalcStockHoleParts(g, lParts);
  EXPECT_EQ(0, lParts.Hole);
  // With no uncovered hole the list is empty rather than filled with zeros, so a caller must not
  // index it by waste region without checking.
  EXPECT_TRUE(lParts.EdgingPerWaste.empty());
  g.Holes.clear();
  CalcStockHoleParts(g, lParts);
  // lParts is reused across the calls, so figures left over from the first layout, such as the
  // kerf of 200, would be noticed here.
  EXPECT_EQ(0, lParts.Kerf);
}

TEST(KerfFootprint, ChooseStockFields) {
  struct TCase {
    const char* Name;
    std::int64_t Gross, Net, Used, GrossRec, NetRec, Overlap;
    bool Net_;
    std::int64_t Total, Wasted, Recyclable;
  };
  // Wasted is total less used less recyclable. Net figures give 900 - 600 - 80 = 220. With 850
  // used they would give -30, so the gross ones are taken: 1000 - 850 - 100 = 50. When gross and
  // net agree there is nothing to fall back to and -200 is kept. Any overlap of pieces and holes
  // also selects gross, as the last case shows with 5.
  const std::vector<TCase> lCases = {
      {"no holes", 1000, 1000, 600, 100, 100, 0, true, 1000, 300, 100},
      {"net figures", 1000, 900, 600, 100, 80, 0, true, 900, 220, 80},
      {"net waste negative", 1000, 900, 850, 100, 80, 0, false, 1000, 50, 100},
      {"same figures, negative waste", 1000, 1000, 1200, 0, 0, 0, true, 1000, -200, 0},
      {"piece over a hole", 1000, 900, 600, 100, 80, 5, false, 1000, 300, 100},
  };
  for (const TCase& c : lCases) {
    // Starting at -1, which no case expects, reveals an output that was never written.
    std::int64_t lTotal = -1, lWasted = -1, lRecyclable = -1;
    EXPECT_EQ(c.Net_,
              ChooseStockFields(lTotal, lWasted, lRecyclable, c.Gross, c.Net, c.Used, c.GrossRec, c.NetRec, c.Overlap))
        << c.Name;
    EXPECT_EQ(c.Total, lTotal) << c.Name;
    EXPECT_EQ(c.Wasted, lWasted) << c.Name;
    EXPECT_EQ(c.Recyclable, lRecyclable) << c.Name;
  }
}

TEST(KerfFootprint, AngledLinearEdging) {
  const std::vector<TFpRect> lNoHoles;
  EXPECT_EQ(
      "EInvalidOpException: Edging waste must be provided by the algorithm for a shaped waste region crossing the "
      "edging boundary",
      Outcome([&] {
        // Linear material alone is not enough, nor is the flag: this call has the flag without
        // mk1D, the next one mk1D without the flag, and both are refused.
        CalcAngledLinearEdgingField(mk2D, true, {0, 0, 10, 10}, 0, 0, {}, {}, lNoHoles);
      }));
  EXPECT_EQ(
      "EInvalidOpException: Edging waste must be provided by the algorithm for a shaped waste region "
      "crossing the edging boundary",
      Outcome([&] {
        CalcAngledLinearEdgingField(mk1D, false, {0, 0, 10, 10}, 0, 0, {}, {}, lNoHoles);
      }));

  // An offcut [100, 1000) x [0, 100) whose left end slants by 45 degrees to (0, 100), with 50 of edging on the
  // left: the triangle (0,100), (50,50), (50,100) of 1250 lies in the edging.
  const TFpRect lRect{100, 0, 1000, 100};
  const TFpRect lOuter{0, 0, 2000, 100}, lInner{50, 0, 1950, 100};
  const double lAngle = std::atan(1.0);
  EXPECT_EQ(1250, CalcAngledLinearEdgingField(mk1D, true, lRect, lAngle, 0.0, lOuter, lInner, lNoHoles));
  // The hole spans the bounding box of the triangle and therefore removes all of it.
  EXPECT_EQ(0, CalcAngledLinearEdgingField(mk1D, true, lRect, lAngle, 0.0, lOuter, lInner, {{0, 50, 50, 100}}));
  // Above y 80 the slant leaves a smaller triangle with legs of 30, so 30 x 30 / 2 = 450 remains.
  EXPECT_EQ(450, CalcAngledLinearEdgingField(mk1D, true, lRect, lAngle, 0.0, lOuter, lInner, {{0, 80, 50, 100}}));
  EXPECT_EQ(85000, CalcAngledLinearEdgingField(mk1D, true, lRect, lAngle, 0.0, lOuter, {}, lNoHoles))
      << "without an inner rectangle the whole outline inside the outer one counts";

  TFpRect lWide;
  // The left edge moves out by height times tangent, 100 x 1, from 100 to 0. A negative angle
  // leaves the rectangle unchanged, which the second call checks on the same output.
  WidenByLeftSlant(lRect, lWide, lAngle);
  EXPECT_EQ((TFpRect{0, 0, 1000, 100}), lWide);
  WidenByLeftSlant(lRect, lWide, -lAngle);
  EXPECT_EQ(lRect, lWide);
}

TEST(KerfFootprint, SmallHelpers) {
  // The lower limit is 0, not the smallest 32-bit value, so negative coordinates end at the
  // sheet's origin.
  EXPECT_EQ(0, ClampToInt32(-5));
  EXPECT_EQ(2147483647, ClampToInt32(3000000000LL));
  // The third and fourth arguments are sizes. The bottom edge comes from the unclamped top, -20 +
  // 50 = 30, and the right edge would exceed 32 bits and is held at the maximum.
  EXPECT_EQ((TFpRect{10, 0, 2147483647, 30}), MakeClampedRect(5, -20, 2147483647, 50, 5, 0));
  EXPECT_EQ(0, RectField({5, 5, 5, 10}));
  // The square of the largest 32-bit value needs a 64-bit product.
  EXPECT_EQ(4611686014132420609LL, RectField({0, 0, 2147483647, 2147483647}));

  // A 100 x 100 rectangle with 10 of it in the frame between outer and inner; a hole takes 5 of that.
  const TFpRect lOuter{0, 0, 100, 100}, lInner{10, 0, 100, 100};
  EXPECT_EQ(1000, FrameFieldLessHoles({0, 0, 100, 100}, lOuter, lInner, {}));
  EXPECT_EQ(500, FrameFieldLessHoles({0, 0, 100, 100}, lOuter, lInner, {{0, 0, 5, 100}}));
  // The same hole given twice is subtracted once; otherwise the result would be -1000.
  EXPECT_EQ(0, FrameFieldLessHoles({0, 0, 100, 100}, lOuter, lInner, {{0, 0, 10, 100}, {0, 0, 10, 100}}));

  bool lOk = false;
  EXPECT_EQ(3, TrySubtractField(5, 2, lOk));
  EXPECT_TRUE(lOk);
  // A difference below zero is reported through the flag and returned as 0.
  EXPECT_EQ(0, TrySubtractField(2, 5, lOk));
  EXPECT_FALSE(lOk);

  std::int64_t lUnflagged = -1, lFlagged = -1;
  // The three lists may differ in length: a missing reduction counts as 0 and a missing flag as
  // false. So 10 - 1 and 30 are flagged, while 20 - 2 and 40 are not.
  EXPECT_EQ(2, SumPartsByFlag({10, 20, 30, 40}, {true, false, true}, {1, 2}, lUnflagged, lFlagged));
  EXPECT_EQ(18 + 40, lUnflagged);
  EXPECT_EQ(9 + 30, lFlagged);

  EXPECT_EQ(0.0L, CalcPercentOf(5, 0));
  EXPECT_EQ(25.0L, CalcPercentOf(1, 4));
  // A zero divisor returns the fallback, whereas the percentage above returns 0.
  EXPECT_EQ(0.75L, CalcRatioOr(5, 0, 0.75));
  EXPECT_EQ(2.5L, CalcRatioOr(5, 2, 0.75));

  std::int64_t lUsed = 0, lRecyclable = 0;
  // Fields are divided by the width and rounded down: 2000 / 60 gives 33 and 1000 / 60 gives 16.
  // The waste is what remains of the length, so the three still add up to 1000 despite the
  // rounding.
  EXPECT_EQ(1000 - 33 - 16, Calc1DLengths(60, lUsed, lRecyclable, 1000, 2000, 1000));
  EXPECT_EQ(33, lUsed);
  EXPECT_EQ(16, lRecyclable);
  EXPECT_EQ("EInvalidOpException: A 1D material must have a positive width",
            Outcome([&] { Calc1DLengths(0, lUsed, lRecyclable, 1000, 2000, 1000); }));

  TStockStatLine lSum;
  // Each part's fields are multiplied by its quantity, the last number: 100 x 2 + 50 x 3 = 350.
  // Used, wasted and recyclable again add up to that total.
  SumPartFields({{100, 60, 30, 10, 2}, {50, 20, 20, 10, 3}}, lSum);
  EXPECT_EQ(350, lSum.Total);
  EXPECT_EQ(180, lSum.Used);
  EXPECT_EQ(120, lSum.Wasted);
  EXPECT_EQ(50, lSum.Recyclable);
  EXPECT_EQ(5, lSum.Quantity);
}

}  // namespace
