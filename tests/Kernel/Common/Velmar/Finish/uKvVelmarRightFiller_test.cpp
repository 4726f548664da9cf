/*
 * Checks the steps that hand leftover waste to reusable remnants: growing a stair to the right,
 * cutting a rectangle out of the waste list and moving a band of waste into a neighbouring step.
 * The tests build a candidate, set its remnants and waste by hand, call the function and compare
 * the lists it changed. Rectangles read X, Y, length, width. Whole lists are compared in order, so
 * the expected values also fix where leftover pieces are put.
 */
#include "Velmar/Finish/uKvVelmarRightFiller.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"

namespace {

using TRects = std::vector<TVelmarRect>;

// Two steps over 0..6000 x 2000..3000 and 3000..6000 x 1000..2000, waste to their right.
TKvVelmarCandidate StairBeforeWaste(const TRects& aWaste) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  lC.ReusableWaste = {{soRightAligned, {{0, 2000, 6000, 1000}, {3000, 1000, 3000, 1000}}}};
  lC.Waste = aWaste;
  return lC;
}

}  // namespace

TEST(VelmarRightFiller, StairGrowsOverTheFullHeightWasteChainToItsRight) {
  struct TCase {
    std::string Name;
    TRects Waste;
    std::function<void(TKvVelmarCandidate&)> Setup;
    // Both steps gain the same length, which keeps their right ends flush. The whole chain gives
    // 2000 + 2000 = 4000.
    std::int64_t Ext;  // 0: unchanged
    TRects ExpectWaste;
  };
  // The stair spans Y 1000..3000. The first waste has exactly that height and the second is
  // taller, so a full take leaves the second one's Y 0..1000.
  const TRects lChain = {{6000, 1000, 2000, 2000}, {8000, 0, 2000, 3000}};
  // With a maximum of 7000 the step of length 6000 has room for 1000: the first waste is cut at X
  // 7000 and its rest goes behind the untouched second one. Waste covering 1500 of the stair's
  // 2000 height gives no growth at all.
  const std::vector<TCase> lCases = {
      {"two side by side, both taken", lChain, nullptr, 4000, {{8000, 0, 2000, 1000}}},
      {"held to the bottom step's maximum length",
       lChain,
       [](TKvVelmarCandidate& aC) { aC.Material.Reusable.MaxStepLength = 7000; },
       1000,
       {{8000, 0, 2000, 3000}, {7000, 1000, 1000, 2000}}},
      {"a step at its maximum stops the stair",
       lChain,
       [](TKvVelmarCandidate& aC) { aC.Material.Reusable.MaxStepLength = 6000; },
       0,
       {}},
      {"waste over part of the height only", {{6000, 1500, 4000, 1500}}, nullptr, 0, {}},
      {"cuts crossing inside the grown step",
       lChain,
       [](TKvVelmarCandidate& aC) {
         // These cuts cross at (7000, 2500), inside the step 0..10000 x 2000..3000 that full
         // growth would give.
         aC.Cuts = {{vcdVertical, 7000, 1000, 7000, 3000}, {vcdHorizontal, 6000, 2500, 10000, 2500}};
       },
       0,
       {}},
  };
  for (const TCase& lCase : lCases) {
    TKvVelmarCandidate lC = StairBeforeWaste(lCase.Waste);
    if (lCase.Setup) lCase.Setup(lC);
    const TKvVelmarCandidate lBefore = lC;
    std::optional<TVelmarLayoutSnapshot> lSnapshot;
    EXPECT_EQ(ExtendStairsIntoRightWaste(lC, true, lSnapshot), lCase.Ext > 0) << lCase.Name;
    if (lCase.Ext == 0) {
      EXPECT_FALSE(lSnapshot.has_value()) << lCase.Name;
      EXPECT_EQ(lC.ReusableWaste[0].Steps, lBefore.ReusableWaste[0].Steps) << lCase.Name;
      EXPECT_EQ(lC.Waste, lBefore.Waste) << lCase.Name;
      continue;
    }
    EXPECT_EQ(lC.ReusableWaste[0].Steps,
              (TRects{{0, 2000, 6000 + lCase.Ext, 1000}, {3000, 1000, 3000 + lCase.Ext, 1000}}))
        << lCase.Name;
    EXPECT_EQ(lC.Waste, lCase.ExpectWaste) << lCase.Name;
    ASSERT_TRUE(lSnapshot.has_value()) << lCase.Name;
    // The snapshot holds the steps and waste from before the growth, not the result.
    EXPECT_EQ(lSnapshot->Stairs[0].Steps, lBefore.ReusableWaste[0].Steps) << lCase.Name;
    EXPECT_EQ(lSnapshot->Waste, lBefore.Waste) << lCase.Name;
  }
}

TEST(VelmarRightFiller, OneRemnantGrowsOnlyWhenTheCallerKeepsASnapshot) {
  TKvVelmarCandidate lC = StairBeforeWaste({{6000, 0, 4000, 3000}});
  std::optional<TVelmarLayoutSnapshot> lSnapshot;
  // There is room for 4000 more, but with a single remnant and the flag false the call changes
  // nothing.
  EXPECT_FALSE(ExtendStairsIntoRightWaste(lC, false, lSnapshot));
  EXPECT_EQ(lC.ReusableWaste[0].Steps[0].RectLength, 6000);
  // With a second remnant the stage runs without a snapshot.
  lC.ReusableWaste.push_back({soRightAligned, {{0, 0, 1000, 1000}}});
  EXPECT_TRUE(ExtendStairsIntoRightWaste(lC, false, lSnapshot));
  EXPECT_FALSE(lSnapshot.has_value());
  EXPECT_EQ(lC.ReusableWaste[0].Steps[0].RectLength, 10000);
}

TEST(VelmarRightFiller, CarvingLeavesThePiecesAroundTheRectangle) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  lC.Waste = {{0, 0, 1000, 1000}, {2000, 0, 4000, 3000}};
  // The rectangle lies inside the second waste. Full-length pieces above and below come first,
  // then the left and right pieces within its rows: 4 + 4 + 1 + 2 million, the 12 million less the
  // 1 million carved out.
  CarveRectFromWaste(lC, {3000, 1000, 1000, 1000});
  EXPECT_EQ(lC.Waste, (TRects{{0, 0, 1000, 1000},
                              {2000, 0, 4000, 1000},
                              {2000, 2000, 4000, 1000},
                              {2000, 1000, 1000, 1000},
                              {4000, 1000, 2000, 1000}}));
}

// Upper step S (0..6000 x 0..1000), band (0..2000 x 1000..1500), side step T (2000..6000 x 1000..2000).
TEST(VelmarRightFiller, BoundaryBandMovesFromTheSideStepIntoTheUpperStep) {
  struct TCase {
    std::string Name;
    TVelmarRect S;
    TVelmarRect Band;
    TVelmarRect T;
    bool Absorbed;
  };
  // A band as wide as T would leave T a width of 1000 - 1000 = 0, and an S of length 1500 does not
  // reach over a band of 2000. Both are refused.
  const std::vector<TCase> lCases = {
      {"band taken", {0, 0, 6000, 1000}, {0, 1000, 2000, 500}, {2000, 1000, 4000, 1000}, true},
      {"band as wide as the side step", {0, 0, 6000, 1000}, {0, 1000, 2000, 1000}, {2000, 1000, 4000, 1000}, false},
      {"upper step shorter than the band", {0, 0, 1500, 1000}, {0, 1000, 2000, 500}, {2000, 1000, 4000, 1000}, false},
  };
  for (const TCase& lCase : lCases) {
    TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
    lC.ReusableWaste = {{soRightAligned, {lCase.S}}, {soRightAligned, {lCase.T}}};
    lC.Waste = {lCase.Band};
    EXPECT_EQ(AbsorbBoundaryWaste(lC), lCase.Absorbed) << lCase.Name;
    if (!lCase.Absorbed) {
      EXPECT_EQ(lC.Waste.size(), 1u) << lCase.Name;
      continue;
    }
    EXPECT_TRUE(lC.Waste.empty());
    // S gains the band's 500 over its full length, and T starts 500 lower and loses 500 of width,
    // so the total area stays 11 million.
    EXPECT_EQ(lC.ReusableWaste[0].Steps, (TRects{{0, 0, 6000, 1500}}));
    EXPECT_EQ(lC.ReusableWaste[1].Steps, (TRects{{2000, 1500, 4000, 500}}));
  }
}

TEST(VelmarRightFiller, BoundaryAbsorptionTakesOneBandPerCall) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  lC.ReusableWaste = {{soRightAligned, {{0, 0, 6000, 1000}}},
                      {soRightAligned, {{2000, 1000, 4000, 1000}}},
                      {soRightAligned, {{6000, 0, 4000, 1000}}},
                      {soRightAligned, {{7000, 1000, 3000, 1000}}}};
  lC.Waste = {{0, 1000, 2000, 500}, {6000, 1000, 1000, 500}};
  // Both bands qualify, but the first call takes the later one in the list. Taking them all means
  // calling until the result is false.
  EXPECT_TRUE(AbsorbBoundaryWaste(lC));
  EXPECT_EQ(lC.Waste, (TRects{{0, 1000, 2000, 500}}));
  EXPECT_TRUE(AbsorbBoundaryWaste(lC));
  EXPECT_TRUE(lC.Waste.empty());
  EXPECT_FALSE(AbsorbBoundaryWaste(lC));
}
