/*
 * Checks how a layout candidate keeps its cuts, waste and reusable remnants consistent when spans
 * are removed or remnants are added. Removing a span and emitting a remnant both edit the same cut
 * list, so the first test runs them in sequence on one candidate and each expectation builds on
 * the previous state.
 */
#include "Velmar/Model/uKvVelmarCandidate.h"

#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"

TEST(VelmarCandidate, CutSpanRemovalTrimsSplitsAndDeletes) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  lC.Cuts = {{vcdVertical, 500, 0, 500, 1000}, {vcdVertical, 600, 0, 600, 1000}, {vcdHorizontal, 0, 200, 900, 200}};
  // The arguments are the cut's X and the span's start and end in Y. A span inside a cut leaves
  // two cuts, 0..200 and 500..1000, at the old place in the list.
  lC.RemoveVerticalCutSpan(500, 200, 500);
  EXPECT_EQ(lC.Cuts, (std::vector<TVelmarCut>{{vcdVertical, 500, 0, 500, 200},
                                              {vcdVertical, 500, 500, 500, 1000},
                                              {vcdVertical, 600, 0, 600, 1000},
                                              {vcdHorizontal, 0, 200, 900, 200}}));
  // A span may reach past the cut's end: this one covers 0..1000 whole and deletes it, while the
  // next trims 900 back to 700.
  lC.RemoveVerticalCutSpan(600, 0, 2000);
  lC.RemoveHorizontalCutSpan(200, 700, 2000);
  EXPECT_EQ(lC.Cuts, (std::vector<TVelmarCut>{{vcdVertical, 500, 0, 500, 200},
                                              {vcdVertical, 500, 500, 500, 1000},
                                              {vcdHorizontal, 0, 200, 700, 200}}));
  // A remnant over the cuts takes the parts inside it away.
  EXPECT_TRUE(lC.TryEmitReusableRect({400, 100, 200, 200}));
  EXPECT_EQ(lC.Cuts, (std::vector<TVelmarCut>{{vcdVertical, 500, 0, 500, 100},
                                              {vcdVertical, 500, 500, 500, 1000},
                                              {vcdHorizontal, 0, 200, 400, 200},
                                              {vcdHorizontal, 600, 200, 700, 200}}));
}

TEST(VelmarCandidate, EmittingRemnantsFollowsTheRules) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  lC.Device.MinCutSize = 300;
  lC.Cuts = {{vcdVertical, 500, 0, 500, 1000}};
  EXPECT_FALSE(lC.TryEmitReusableRect({0, 0, 1000, 299}));
  lC.Roll.Holes = {{900, 0, 100, 100}};
  // The width of 300 now meets the minimum, but the hole at 900..1000 x 0..100 overlaps the
  // rectangle. A refused rectangle stores no remnant and leaves the cut through it whole.
  EXPECT_FALSE(lC.TryEmitReusableRect({0, 0, 1000, 300}));
  EXPECT_TRUE(lC.ReusableWaste.empty());
  EXPECT_EQ(lC.Cuts.size(), 1u);

  TKvVelmarCandidate lOff = VelmarRoll(10000, 3000, true);
  lOff.Material.Reusable.Enabled = false;
  lOff.Waste = {{0, 0, 1000, 1000}};
  lOff.PromoteWasteToReusable();
  EXPECT_EQ(lOff.Waste.size(), 1u);
  lOff.Material.Reusable.Enabled = true;
  AddStrips(lOff, {{0, 0, 500, 500}});
  lOff.Strips[0].Blocks[0].Members.push_back({nullptr, 0, 0, 500, 500, false});
  lOff.Waste.push_back({2000, 0, 1000, 1000});
  // The first waste overlaps the 500 x 500 strip and stays waste, while the free one at X 2000
  // becomes a remnant.
  lOff.PromoteWasteToReusable();
  EXPECT_EQ(lOff.Waste, (std::vector<TVelmarRect>{{0, 0, 1000, 1000}}));
  EXPECT_EQ(lOff.ReusableWaste.size(), 1u);
  EXPECT_EQ(lOff.Score(), 0.0);
  EXPECT_EQ(lOff.PlacedCount(), 1);
}
