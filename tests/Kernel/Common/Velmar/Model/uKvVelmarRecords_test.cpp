/*
 * Hand-built roll, material and device settings go through the functions that judge leftover
 * rectangles, split cuts at stock holes, compute usable area and merge edge distances. In the cut
 * test the same roll serves all the checks, and its hole list is changed halfway, so the order of
 * the statements matters.
 */
#include "Velmar/Model/uKvVelmarRecords.h"

#include <vector>

#include <gtest/gtest.h>

TEST(VelmarRecords, ReusableSizeRuleTakesMinimaAsGivenAndMaximaSorted) {
  struct TCase {
    const char* Name;
    TVelmarReusableConfig Rules;
    std::int64_t Length;
    std::int64_t Width;
    bool Usable;
  };
  TVelmarReusableConfig lOn;
  lOn.Enabled = true;
  // Each variant copies the enabled rules and sets a single limit, so a refusal can only come from
  // that limit.
  TVelmarReusableConfig lMinLonger = lOn;
  lMinLonger.MinLongerLength = 1000;
  TVelmarReusableConfig lMinShorter = lOn;
  lMinShorter.MinShorterLength = 300;
  TVelmarReusableConfig lMaxLonger = lOn;
  lMaxLonger.MaxLongerLength = 2500;
  // The longer minimum is held against the length as passed: 500 fails 1000 even though the width
  // is 2000. The maximum is held against the larger side, so 800 x 3000 fails 2500 just as 3000 x
  // 800 does.
  const std::vector<TCase> lCases = {
      {"short length against the longer minimum", lMinLonger, 500, 2000, false},
      {"long length, width over the shorter minimum", lMinShorter, 2000, 500, true},
      {"longer side over the maximum", lMaxLonger, 3000, 800, false},
      {"longer side over the maximum, turned", lMaxLonger, 800, 3000, false},
      {"reuse off", TVelmarReusableConfig{}, 100, 100, false},
      {"no side", lOn, 0, 100, false},
  };
  for (const TCase& lCase : lCases) {
    EXPECT_EQ(IsUsableReusableRect(lCase.Rules, lCase.Length, lCase.Width), lCase.Usable) << lCase.Name;
  }
}

TEST(VelmarRecords, CutsSplitAroundHoles) {
  TVelmarRollConfig lRoll;
  lRoll.RollLength = 10000;
  lRoll.RollWidth = 3000;
  // A hole is X, Y, length, width: the first spans X 1000 to 2000 and Y 500 to 1000, the second X
  // 1500 to 2500 and Y 800 to 1300.
  lRoll.Holes = {{1000, 500, 1000, 500}, {1500, 800, 1000, 500}, {6000, 0, 0, 3000}};
  std::vector<TVelmarCut> lPieces;
  // Along the bottom edge of the first hole and through the second: the overlapping holes give one gap.
  EXPECT_TRUE(SplitCutAroundStockHoles(lRoll, {vcdHorizontal, 0, 1000, 10000, 1000}, lPieces));
  EXPECT_EQ(lPieces,
            (std::vector<TVelmarCut>{{vcdHorizontal, 0, 1000, 1000, 1000}, {vcdHorizontal, 2500, 1000, 10000, 1000}}));
  // The shared stretch from 1500 to 2000 counts once, so the result is 1500 and not 2000.
  EXPECT_EQ(CutLengthInsideStockHoles(lRoll, {vcdHorizontal, 0, 1000, 10000, 1000}), 1500);
  // The hole of zero length leaves a cut through it whole.
  EXPECT_FALSE(SplitCutAroundStockHoles(lRoll, {vcdHorizontal, 5000, 2000, 7000, 2000}, lPieces));
  // The output list is replaced, not appended to: the two pieces of the earlier call are gone and
  // the whole cut stands alone.
  EXPECT_EQ(lPieces.size(), 1u);
  EXPECT_TRUE(IsRollBorderOrHoleLine(lRoll, true, 3000, 0, 10));
  EXPECT_TRUE(IsRollBorderOrHoleLine(lRoll, true, 700, 1100, 1900));
  // The stretch starts at 900, before the hole's left edge at 1000, so it is not wholly inside the
  // hole.
  EXPECT_FALSE(IsRollBorderOrHoleLine(lRoll, true, 700, 900, 1900));
  // The zero-length hole at x 6000 spans every Y.
  EXPECT_EQ(RollHoleRightEdgeAtY(lRoll, 900), 6000);
  // Dropping the zero-length hole lets the two real ones answer; otherwise 6000 would win again.
  lRoll.Holes.pop_back();
  EXPECT_EQ(RollHoleRightEdgeAtY(lRoll, 900), 2500);
  // Y 1300 is where the second hole ends, and that end is exclusive, so no hole is found and the
  // result is 0.
  EXPECT_EQ(RollHoleRightEdgeAtY(lRoll, 1300), 0);
  EXPECT_EQ(NextRollHoleEdgeY(lRoll, 500, 3000), 800);
}

TEST(VelmarRecords, UsableAreaAndEdgeDistances) {
  TVelmarRollConfig lRoll;
  lRoll.RollLength = 1000;
  lRoll.RollWidth = 1000;
  // The two edges take 1200 from a side of 1000, and the area stops at 0 instead of going
  // negative.
  lRoll.Edging = {600, 600, 0, 0};
  EXPECT_EQ(CalcRollUsableArea(lRoll), 0);
  lRoll.Edging = {};
  lRoll.Holes = {{0, 0, 600, 1000}, {400, 0, 600, 1000}};
  EXPECT_EQ(CalcRollUsableArea(lRoll), 0);
  // Each hole is subtracted in full, 250000 twice, although they overlap; cut splitting, by
  // contrast, merges overlapping holes.
  lRoll.Holes = {{0, 0, 500, 500}, {250, 0, 500, 500}};
  EXPECT_EQ(CalcRollUsableArea(lRoll), 1000000 - 500000);

  TVelmarRollConfig lEdgeRoll;
  TVelmarMaterialConfig lMaterial;
  TVelmarDeviceConfig lDevice;
  // A distance counts only when its Set flag is on, so of these four just Left reaches the result.
  // For Right, the roll's 5 prevails over the material's 7, and a side that nobody set stays 0.
  lDevice.MinEdgeDistance = {10, 20, 30, 40};
  lDevice.MinEdgeDistanceSet.Left = true;
  lEdgeRoll.MinEdgeDistance.Right = 5;
  lEdgeRoll.MinEdgeDistanceSet.Right = true;
  lMaterial.MinEdgeDistance.Right = 7;
  lMaterial.MinEdgeDistanceSet.Right = true;
  const TVelmarEdging lE = CombineMinEdgeDistances(lEdgeRoll, lMaterial, lDevice);
  EXPECT_EQ(lE.Left, 10);
  EXPECT_EQ(lE.Right, 5);
  EXPECT_EQ(lE.Top, 0);
  EXPECT_EQ(lE.Bottom, 0);
}
