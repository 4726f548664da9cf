#include "Velmar/Fill/uKvVelmarFillScore.h"

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarStripSearchFixture.h"
#include "Kernel/Common/Velmar/VelmarTestLayouts.h"

namespace {

// A 10000 x 2000 roll with the fill rules of its run.
struct TFillScoreRun : TVelmarStripSearchFixture {
  TVelmarFillRules FillRules() {
    Start();
    return {&Rules, &Switches, &Judge, Config.OptionalPriorityBelow};
  }
};

}  // namespace

TEST(VelmarFillScore, CutRuleDecidesWhichLeftoverTakesTheCorner) {
  struct TCase {
    const char* Name;
    int Rule;
    std::int64_t StripWidth;
    std::int64_t Length;
    bool Want;
  };
  // The area is 1000 long and 400 wide.
  const TCase lCases[] = {
      {"no rule: length first", 0, 100, 800, false},
      {"full-width band", 1, 100, 800, true},
      {"bottom first", 2, 100, 800, true},
      // band first cuts 100 + 1000, length first 400 + 800.
      {"shorter cut, band first shorter", 3, 100, 800, true},
      // band first cuts 300 + 1000, length first 400 + 200.
      {"shorter cut, length first shorter", 3, 300, 200, false},
      {"shorter cut, a tie keeps length first", 3, 400, 800, false},
      // band first: |1000*300 - 200*100| = 280000; length first: |200*400 - 800*300| = 160000.
      {"smaller difference, length first", 4, 100, 800, false},
      // band first: |1000*100 - 800*300| = 140000; length first: |800*400 - 200*100| = 300000.
      {"smaller difference, band first", 4, 300, 200, true},
  };
  const TVelmarRect lArea{0, 0, 1000, 400};
  for (const TCase& lCase : lCases)
    EXPECT_EQ(WidthBandFirst(lCase.Rule, lArea, lCase.StripWidth, lCase.Length), lCase.Want) << lCase.Name;
}

TEST(VelmarFillScore, LeftoversFollowTheCutOrder) {
  const TVelmarRect lArea{100, 50, 1000, 400};
  EXPECT_EQ(StripLeftoverRects(lArea, 150, 600, true),
            (std::vector<TVelmarRect>{{100, 200, 1000, 250}, {700, 50, 400, 150}}));
  EXPECT_EQ(StripLeftoverRects(lArea, 150, 600, false),
            (std::vector<TVelmarRect>{{700, 50, 400, 400}, {100, 200, 600, 250}}));
  // A strip across the whole width leaves only the part beside it; one along the whole length only the band.
  EXPECT_EQ(StripLeftoverRects(lArea, 400, 600, true), (std::vector<TVelmarRect>{{700, 50, 400, 400}}));
  EXPECT_EQ(StripLeftoverRects(lArea, 150, 1000, false), (std::vector<TVelmarRect>{{100, 200, 1000, 250}}));
  EXPECT_TRUE(StripLeftoverRects(lArea, 400, 1000, true).empty());
}

TEST(VelmarFillScore, LocationAndPieceOrderTerms) {
  TFillScoreRun lRun;
  TKvVelmarPiece& lA = lRun.Belt(600, 200);
  TKvVelmarPiece& lB = lRun.Belt(600, 200);
  lA.Priority = 2;
  lB.Priority = 3;
  TVelmarStrip lStrip = BeltStrip(lA, 1, 0);
  BuildSoloBlock(lStrip, MakePendingPiece(lB, 1, false), 600);
  lStrip.StripLength = 1200;
  const TVelmarRect lArea{0, 0, 2000, 800};
  struct TCase {
    int Rule;
    std::int64_t UsableWidth;
    double Want;
  };
  const TCase lCases[] = {
      {1, 2000, 0.25},                  // the area is narrower than the usable width
      {1, 800, 0.0},                    // the area spans the usable width
      {2, 2000, 0.6},                   // length share
      {3, 2000, 1200.0 * 200 / 1.6e6},  // area share of the strip
      {4, 2000, 240000.0 / 1.6e6},      // area share of the belts
      {5, 2000, 0.6},                   // longer than wide: length share
      {9, 2000, 0.0},
  };
  for (const TCase& lCase : lCases)
    EXPECT_DOUBLE_EQ(LocationFillRatio(lCase.Rule, lCase.UsableWidth, lArea, lStrip, 1200), lCase.Want) << lCase.Rule;
  EXPECT_DOUBLE_EQ(LocationFillRatio(5, 2000, {0, 0, 100, 800}, lStrip, 50), 0.25);
  EXPECT_DOUBLE_EQ(LocationFillRatio(2, 2000, lArea, lStrip, 4000), 1.0);
  EXPECT_DOUBLE_EQ(PieceOrderBonus(1, lStrip), 5e9);
  EXPECT_DOUBLE_EQ(PieceOrderBonus(2, lStrip), -1e5);
  EXPECT_DOUBLE_EQ(PieceOrderBonus(3, lStrip), 600 * 1e5);
  EXPECT_DOUBLE_EQ(PieceOrderBonus(1, TVelmarStrip{}), 0.0);
}

TEST(VelmarFillScore, ScoreCountsWasteCutsAndStrandedLeftovers) {
  TFillScoreRun lRun;
  lRun.Material.PricePerSqM = 10.0;
  lRun.Material.CutCostPerMeter = 1.0;
  lRun.Device.CutCostPerMeter = 2.0;
  lRun.Switches.PlacedCountWeight = 0.5;
  TKvVelmarPiece& lBelt = lRun.Belt(1000, 400, 1, false, 7.0);
  lBelt.SpliceSeriesAllowance = 200;
  const TVelmarFillRules lRules = lRun.FillRules();
  TVelmarStrip lStrip = BeltStrip(lBelt, 1, 0);
  lStrip.StripWidth = 500;  // 100 of it stays empty
  lStrip.RightSpliceAllowance = 200;
  const TVelmarRect lArea{0, 0, 3000, 1000};
  const double lBase = 0.5 + StripWeight(lStrip) + 7.0 + StripSearchBonus(lStrip, lRun.Judge);
  // Own allowance: 1200 x 500 with 400000 of belt leaves 200000 of waste; the cuts run 1000 across and 1200 along.
  const double lOwn = lBase - AreaToSqM(200000) * 10.0 - LengthToM(2200) * 3.0;
  EXPECT_NEAR(RecursiveFillOptionScore(lRules, lArea, lStrip, nullptr, false, 7.0), lOwn, 1e-9);
  // Joined, the allowance belongs to the neighbour: 100000 of waste, cuts 1000 + 1000.
  EXPECT_NEAR(RecursiveFillOptionScore(lRules, lArea, lStrip, nullptr, true, 7.0),
              lBase - AreaToSqM(100000) * 10.0 - LengthToM(2000) * 3.0, 1e-9);

  // Stranded leftovers: the part right of the strip (1800 x 1000) is a usable remnant no belt fits, the band below
  // (1200 x 500) too small to keep.
  lRun.Switches.StrandedRemnants = true;
  lRun.Switches.RemnantWeight = 2.0;
  lRun.Material.Reusable.Enabled = true;
  lRun.Material.Reusable.MinLongerLength = 1500;
  lRun.Material.Reusable.MinShorterLength = 800;
  lRun.Material.Reusable.ValueFactor = 0.5;
  lRun.Material.ReuseCost = 1.0;
  const TVelmarFillRules lStranded = lRun.FillRules();
  const std::vector<TPendingPiece> lTooLong{MakePendingPiece(lRun.Belt(5000, 100), 1, false)};
  const double lRight = AreaToSqM(1800 * 1000) * 10.0 * 0.5 - 1.0;
  const double lBelow = -AreaToSqM(1200 * 500) * 10.0;
  EXPECT_NEAR(LeftoverRemnantValue(lStranded, lArea, lStrip, &lTooLong, 1200), lRight + lBelow, 1e-9);
  EXPECT_NEAR(RecursiveFillOptionScore(lStranded, lArea, lStrip, &lTooLong, false, 7.0), lOwn + 2.0 * (lRight + lBelow),
              1e-9);
  // A belt that fits the part on the right keeps it out of the sum.
  const std::vector<TPendingPiece> lFitsRight{MakePendingPiece(lRun.Belt(1500, 300), 1, false)};
  EXPECT_NEAR(LeftoverRemnantValue(lStranded, lArea, lStrip, &lFitsRight, 1200), lBelow, 1e-9);
  EXPECT_DOUBLE_EQ(LeftoverRemnantValue(lStranded, lArea, lStrip, nullptr, 1200), 0.0);
}
