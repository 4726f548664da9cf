/*
 * Checks which strip layouts can be split by cuts running from edge to edge of the region being
 * divided, and which cuts and waste follow. Each test builds a roll with strips, then either asks
 * a yes-or-no question about the layout or derives the cuts, which fills Cuts and Waste of the
 * candidate itself. Strips that block every line make the derivation throw; a remnant in the way
 * does not.
 */
#include "Velmar/Stairs/uKvVelmarGuillotine.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "uZrExceptions.h"

//  +------+---+
//  |  1   | 2 |      four strips about a central gap: no line runs from edge to edge
//  +--+---+   |
//  |  |   +---+
//  |4 | 3     |
//  +--+-------+
TEST(VelmarGuillotine, PinwheelIsRefusedWithTheRegionAndItsStripCount) {
  TKvVelmarCandidate lC = VelmarRoll(3000, 3000, true);
  // Each inner edge line runs into a strip: x 1000 into the first, x 2000 into the third, y 1000
  // into the second and y 2000 into the fourth.
  AddStrips(lC, {{0, 0, 2000, 1000}, {2000, 0, 1000, 2000}, {1000, 2000, 2000, 1000}, {0, 1000, 1000, 2000}});
  EXPECT_FALSE(IsGuillotineDecomposable(lC));
  try {
    DeriveGuillotineCuts(lC);
    FAIL() << "no exception";
  } catch (const Exception& lE) {
    EXPECT_STREQ(lE.what(), "DeriveGuillotineCuts: non-guillotine solid segment x[0,3000] y[0,3000] solidCells=4");
  }
  // Closing the gap with strip 1 reaching down to strip 3 gives a first cut at x 2000.
  TKvVelmarCandidate lClosed = VelmarRoll(3000, 3000, true);
  // After x 2000 the left part splits at y 1000, and what lies beyond that at x 1000.
  AddStrips(lClosed, {{0, 0, 2000, 1000}, {2000, 0, 1000, 3000}, {1000, 1000, 1000, 2000}, {0, 1000, 1000, 2000}});
  EXPECT_TRUE(IsGuillotineDecomposable(lClosed));
}

TEST(VelmarGuillotine, AddedStripIsCheckedForBoundsOverlapsAndHoles) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  lC.Roll.Holes.push_back({8000, 2000, 2000, 1000});
  AddStrips(lC, {{0, 0, 5000, 1000}});
  struct TCase {
    const char* Name;
    TVelmarStrip Strip;
    bool Passes;
  };
  // The strip itself ends at 9900, inside the roll; only its allowance of 200 takes it to 10100,
  // past 10000.
  TVelmarStrip lSplice = VelmarStrip(5000, 0, 4900, 1000);
  lSplice.RightSpliceAllowance = 200;
  const std::vector<TCase> lCases = {
      {"shares an edge", VelmarStrip(0, 1000, 5000, 1000), true},
      {"overlaps by one unit", VelmarStrip(0, 999, 5000, 1000), false},
      {"touches the hole", VelmarStrip(6000, 2000, 2000, 1000), true},
      {"overlaps the hole", VelmarStrip(6000, 2000, 2001, 1000), false},
      {"splice allowance past the roll end", lSplice, false},
      {"zero width", VelmarStrip(0, 1000, 5000, 0), false},
  };
  for (const TCase& lCase : lCases) EXPECT_EQ(CanAddGuillotineStrip(lC, &lCase.Strip), lCase.Passes) << lCase.Name;
  EXPECT_FALSE(CanAddGuillotineStrip(lC, nullptr));
  const TVelmarStrip lOther = VelmarStrip(0, 1000, 5000, 1000);
  EXPECT_FALSE(CanReplaceGuillotineStrip(lC, -1, &lOther));
  EXPECT_FALSE(CanReplaceGuillotineStrip(lC, 1, &lOther));
  // The replaced strip is left out of the overlap check, so the strip refused above for reaching
  // one unit into strip 0 now fits. The case is picked by index, so keep its place in the table.
  EXPECT_TRUE(CanReplaceGuillotineStrip(lC, 0, &lCases[1].Strip));
  // An index of -1 here replaces nothing, which leaves a plain add; -2 is refused.
  EXPECT_EQ(CanReplaceGuillotineStrips(lC, -1, -1, &lCases[1].Strip), CanAddGuillotineStrip(lC, &lCases[1].Strip));
  EXPECT_FALSE(CanReplaceGuillotineStrips(lC, -2, -1, &lOther));
}

TEST(VelmarGuillotine, DerivedCutsAndWasteOfSimpleLayouts) {
  TKvVelmarCandidate lEmpty = VelmarRoll(5000, 2000, true);
  DeriveGuillotineCuts(lEmpty);
  EXPECT_TRUE(lEmpty.Cuts.empty());
  EXPECT_EQ(lEmpty.Waste, (std::vector<TVelmarRect>{{0, 0, 5000, 2000}}));

  // One strip over the full length with a narrower second block, and its splice zone kept in front.
  TKvVelmarCandidate lC = VelmarRoll(5000, 2000, true);
  AddStrips(lC, {{0, 0, 4500, 1000}});
  lC.Strips[0].RightSpliceAllowance = 500;
  lC.Strips[0].Blocks[0].BlockLength = 2000;
  TVelmarBlock lNarrow;
  lNarrow.OffsetX = 2000;
  lNarrow.BlockLength = 2500;
  lNarrow.BlockWidth = 600;
  lC.Strips[0].Blocks.push_back(lNarrow);
  lC.Waste = {{4500, 0, 500, 1000}, {1, 1, 1, 1}};
  DeriveGuillotineCuts(lC);
  const std::vector<TVelmarCut> lCuts = {
      {vcdHorizontal, 0, 1000, 5000, 1000}, {vcdVertical, 2000, 0, 2000, 1000}, {vcdHorizontal, 2000, 600, 5000, 600}};
  EXPECT_EQ(lC.Cuts, lCuts);
  // The splice zone stays first and the stray 1 x 1 rectangle is dropped. The last rectangle is
  // the narrow block's leftover: 2500 plus the 500 allowance long, 1000 - 600 wide.
  EXPECT_EQ(lC.Waste, (std::vector<TVelmarRect>{{4500, 0, 500, 1000}, {0, 1000, 5000, 1000}, {2000, 600, 3000, 400}}));
}

// A remnant step that every line would cross is cut through in the second pass, never raised on.
TEST(VelmarGuillotine, RemnantStepsMayBeCutThroughButStripsNever) {
  TKvVelmarCandidate lC = VelmarRoll(3000, 3000, true);
  AddStrips(lC, {{0, 0, 2000, 1000}, {2000, 0, 1000, 2000}, {1000, 2000, 2000, 1000}});
  // The remnant fills the fourth strip's place in the pinwheel, so y 2000 now crosses no strip,
  // only this step.
  lC.ReusableWaste.push_back({soRightAligned, {{0, 1000, 1000, 2000}}});
  EXPECT_NO_THROW(DeriveGuillotineCuts(lC));
  EXPECT_FALSE(lC.Cuts.empty());
}
