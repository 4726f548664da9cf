#include "Velmar/Search/uKvVelmarSeriesRules.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TKvVelmarPiece> Belt(std::int64_t aLength, std::int64_t aWidth, bool aCanRotate) {
  return std::make_unique<TKvVelmarPiece>(1, aLength, aWidth, 1, 5, 2.0, aCanRotate, 10.0, 0.0);
}

TPendingPiece Entry(const TKvVelmarPiece& aPiece) { return MakePendingPiece(aPiece, 1, false); }

}  // namespace

// A staircase of holes in the top-left corner: rows start right of the hole they cross, and a band ends at the
// next hole edge below the position.
TEST(VelmarSeriesRules, RowGeometryBesideHoles) {
  TVelmarRollConfig lRoll;
  lRoll.RollLength = 10000;
  lRoll.RollWidth = 2000;
  lRoll.Edging = {100, 200, 0, 50};
  lRoll.Holes = {{0, 0, 1000, 500}, {0, 500, 400, 300}};
  struct TCase {
    std::int64_t Y, StartX, BandEndY, UsableLength;
  };
  const std::vector<TCase> lCases = {
      {0, 1000, 500, 8800}, {500, 400, 800, 9400}, {900, 100, 1950, 9700}, {1990, 100, 1990, 9700}};
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Y);
    const TVelmarPositionRow lRow = PositionRow(lRoll, lCase.Y);
    EXPECT_EQ(lRow.StartX, lCase.StartX);
    EXPECT_EQ(lRow.BandEndY, lCase.BandEndY);
    EXPECT_EQ(lRow.UsableLength, lCase.UsableLength);
  }
  lRoll.Holes.clear();
  EXPECT_EQ(RowBandEndY(lRoll, 0), 1950);
  lRoll.Holes = {{0, 0, 9900, 500}};  // a hole reaching into the end edging leaves no length
  EXPECT_EQ(PositionRow(lRoll, 0).UsableLength, 0);
}

TEST(VelmarSeriesRules, BlockFitsAlongTheRow) {
  EXPECT_TRUE(BlockFitsAlongRow(1000, 0, 900, 100));
  EXPECT_FALSE(BlockFitsAlongRow(1000, 0, 900, 101));
  EXPECT_TRUE(BlockFitsAlongRow(1000, 400, 600, 0));
  EXPECT_FALSE(BlockFitsAlongRow(1000, 400, 601, 0));
  EXPECT_FALSE(BlockFitsAlongRow(1000, 0, 0, 0));
  EXPECT_FALSE(BlockFitsAlongRow(1000, -1, 10, 0));
  EXPECT_FALSE(BlockFitsAlongRow(1000, 0, 10, -1));
}

// A 4 m x 0.5 m strip holding one 2 m belt on a row of 10 m: weight 2 and values 3, 1 m² uncovered at 4 per m²,
// 10.5 m of cut at 0.5 per metre.
TEST(VelmarSeriesRules, OptionScore) {
  auto lBelt = Belt(200000, 50000, false);
  TVelmarStrip lS;
  lS.StripLength = 400000;
  lS.StripWidth = 50000;
  BuildSoloBlock(lS, Entry(*lBelt), 0);
  TVelmarStripRules lR;
  lR.Material.PricePerSqM = 4.0;
  lR.Material.CutCostPerMeter = 0.25;
  lR.Device.CutCostPerMeter = 0.25;
  EXPECT_DOUBLE_EQ(StripWasteCost(lR, lS, 3.0, 1000000), 2.0 + 3.0 - 4.0 - 10.5 * 0.5);
  lS.StripLength = 1000000;  // as long as the row: no cut across its end; 4 m² uncovered
  EXPECT_DOUBLE_EQ(StripWasteCost(lR, lS, 3.0, 1000000), 2.0 + 3.0 - 16.0 - 10.0 * 0.5);
}

TEST(VelmarSeriesRules, SeriesMatching) {
  auto lRef = Belt(5000, 1000, true);
  auto lSame = Belt(5000, 1000, false);
  auto lTurnable = Belt(1000, 5000, true);
  auto lFixed = Belt(1000, 5000, false);
  const TPendingPiece lR = Entry(*lRef);
  TPendingPiece lO;
  EXPECT_TRUE(SetSeriesMatch(Entry(*lSame), lR, lO, 5000));
  EXPECT_FALSE(lO.Rotated);
  EXPECT_FALSE(SetSeriesMatch(Entry(*lSame), lR, lO, 4999));
  EXPECT_TRUE(SetSeriesMatch(Entry(*lTurnable), lR, lO, 5000));
  EXPECT_TRUE(lO.Rotated);
  EXPECT_EQ(lO.EffLength, 5000);
  EXPECT_FALSE(SetSeriesMatch(Entry(*lFixed), lR, lO, 5000));
  EXPECT_TRUE(SplicedSeriesMatch(Entry(*lTurnable), lR, lO, 5000));
  EXPECT_FALSE(SplicedSeriesMatch(Entry(*lFixed), lR, lO, 5000));

  EXPECT_TRUE(SeriesWidthMatch(Entry(*lTurnable), true, lO, 1000));
  EXPECT_FALSE(SeriesWidthMatch(Entry(*lTurnable), false, lO, 1000));
  // Lengthening a strip turns a belt only when it cannot lie as stored.
  EXPECT_FALSE(LengthWidthMatch(Entry(*lTurnable), lO, 1000, 5000));
  EXPECT_TRUE(LengthWidthMatch(Entry(*lTurnable), lO, 5000, 1000));
  lTurnable->SpliceBeltReduction = 1000;  // stored, it has no production length left
  EXPECT_TRUE(LengthWidthMatch(Entry(*lTurnable), lO, 1000, 4000));
  EXPECT_TRUE(lO.Rotated);
}

TEST(VelmarSeriesRules, NarrowSeriesMatching) {
  TVelmarStripRules lRules;
  lRules.NarrowBlank.Enabled = true;
  lRules.Device.MinCutDistance = 1000;
  auto lRef = Belt(5000, 300, false);
  auto lWider = Belt(5000, 400, false);
  auto lOtherSplice = Belt(5000, 300, false);
  lOtherSplice->SpliceCode = "glued";
  auto lTurned = Belt(300, 5000, true);
  auto lTooWide = Belt(5000, 1000, false);
  const TPendingPiece lR = Entry(*lRef);
  EXPECT_TRUE(NarrowSeriesEntryMatches(lRules, lR, Entry(*lRef)));
  EXPECT_FALSE(NarrowSeriesEntryMatches(lRules, lR, Entry(*lWider)));
  EXPECT_FALSE(NarrowSeriesEntryMatches(lRules, lR, Entry(*lOtherSplice)));
  EXPECT_FALSE(NarrowSeriesEntryMatches(lRules, lR, Entry(*lTooWide)));
  TPendingPiece lO;
  EXPECT_FALSE(NarrowSeriesEntryMatches(lRules, lR, Entry(*lTurned)));
  EXPECT_TRUE(NarrowSeriesEntryMatchesEitherWay(lRules, lR, Entry(*lTurned), lO));
  EXPECT_TRUE(lO.Rotated);
  lRules.NarrowBlank.AllowDifferentWidths = true;
  lRules.NarrowBlank.AllowDifferentSpliceAllowances = true;
  EXPECT_TRUE(NarrowSeriesEntryMatches(lRules, lR, Entry(*lWider)));
  EXPECT_TRUE(NarrowSeriesEntryMatches(lRules, lR, Entry(*lOtherSplice)));
  EXPECT_FALSE(NarrowSeriesEntryMatches(lRules, lR, Entry(*lTooWide)));
}

// Strip ends closer than the minimum cut distance would need two cuts too close to each other; ends one kerf
// apart, the same end, or an end at the roll's end never do.
TEST(VelmarSeriesRules, StripEndGate) {
  TVelmarStripRules lR;
  lR.Roll.RollLength = 100000;
  lR.Material.Kerf = 10;
  lR.Device.MinCutDistance = 500;
  std::vector<TVelmarStrip> lStack(2);
  lStack[0].StripLength = 5000;
  lStack[1].Y = 1000;
  lStack[1].StripLength = 7000;
  lStack[1].RightSpliceAllowance = 100;
  EXPECT_TRUE(StripEndGateActive(lR, &lStack, false));
  EXPECT_FALSE(StripEndGateActive(lR, &lStack, true));
  EXPECT_FALSE(StripEndGateActive(lR, nullptr, false));
  EXPECT_TRUE(StripEndsSpaced(lR, lStack));

  TVelmarStrip lNew;
  lNew.StripLength = 5300;
  struct TCase {
    std::int64_t X;
    bool TooClose;
  };
  // Ends: 5000 and 7100 in the stack.
  for (const TCase& lCase : std::vector<TCase>{{0, true},
                                               {-300, false},
                                               {-290, false},
                                               {-289, true},
                                               {1290, false},
                                               {1291, true},
                                               {1800, false},
                                               {94700, false}}) {
    SCOPED_TRACE(lCase.X);
    EXPECT_EQ(StripEndTooClose(lR, lStack, lNew, lCase.X), lCase.TooClose);
  }
  // A strip of the stack moved along is compared with the others only.
  EXPECT_FALSE(StripEndTooClose(lR, lStack, lStack[0], 100));
  EXPECT_TRUE(StripEndTooClose(lR, lStack, lStack[0], 1900));
  lStack.push_back(lNew);
  EXPECT_FALSE(StripEndsSpaced(lR, lStack));
}
