/*
 * Checks three operations that reshape stairs in place. BalanceStairBottoms shifts area from one
 * remnant to another, while AbsorbStairNotches and ExtendStepsOverLipWaste turn plain waste into
 * stair area. RunShapeCases compares remnants and waste together, so area taken from one list has
 * to show up in the other. Their refusals are tested by changing one limit or switch on a layout
 * that would otherwise be reshaped, or by a layout whose geometry does not fit. The last test
 * covers the cuts, which the table runner leaves out.
 */
#include "Velmar/Stairs/uKvVelmarStairShapes.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"

namespace {

using TStairs = std::vector<TVelmarStairWaste>;
using TRects = std::vector<TVelmarRect>;

TVelmarStairWaste Stair(TRects aSteps) { return {soRightAligned, std::move(aSteps)}; }

// One reshaping case on a 10000 x 3000 roll without strips: the remnants and waste before and after.
struct TShapeCase {
  std::string Name;
  TStairs Stairs;
  TRects Waste;
  std::function<void(TKvVelmarCandidate&)> Setup;
  // When false, both Expect lists are ignored and the input itself is the expected result, so such
  // cases leave them empty.
  bool Changed;
  TStairs ExpectStairs;
  TRects ExpectWaste;
};

void RunShapeCases(const std::vector<TShapeCase>& aCases, bool (*aOperation)(TKvVelmarCandidate&)) {
  for (const TShapeCase& lCase : aCases) {
    TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
    lC.ReusableWaste = lCase.Stairs;
    lC.Waste = lCase.Waste;
    // Runs last before the operation, so it can add holes or strips to the finished layout as well
    // as change limits.
    if (lCase.Setup) lCase.Setup(lC);
    EXPECT_EQ(aOperation(lC), lCase.Changed) << lCase.Name;
    const TStairs& lStairs = lCase.Changed ? lCase.ExpectStairs : lCase.Stairs;
    const TRects& lWaste = lCase.Changed ? lCase.ExpectWaste : lCase.Waste;
    // The loop below indexes both lists by the expected size, so a different count has to stop
    // here. It also ends the run, and later cases are not tried.
    ASSERT_EQ(lC.ReusableWaste.size(), lStairs.size()) << lCase.Name;
    for (std::size_t lI = 0; lI < lStairs.size(); ++lI) {
      EXPECT_EQ(lC.ReusableWaste[lI].Steps, lStairs[lI].Steps) << lCase.Name << " stair " << lI;
    }
    EXPECT_EQ(lC.Waste, lWaste) << lCase.Name;
  }
}

}  // namespace

// A: one step over the whole roll length; B sits on it and ends at 6000.
TEST(VelmarStairShapes, BalanceMovesThePartUnderTheUpperStairIntoIt) {
  // B ends at x 6000, so the part of A under it is 0..6000 x 2000..3000, and A keeps the 4000 to
  // the right of it.
  const TVelmarRect lA0{0, 2000, 10000, 1000};
  const TVelmarRect lRight{6000, 2000, 4000, 1000};
  // The moved part is 6000 long. A B of the same length just grows from 1000 to 2000 in width; a B
  // of 4000 gets the part as a new bottom step and so needs room under the step cap. If A has a
  // second step at 6000..10000, what is left of its bottom step has the same length, and the two
  // become one step 2000 wide.
  const std::vector<TShapeCase> lCases = {
      {"B's step as long as the part under it grows down",
       {Stair({lA0}), Stair({{0, 1000, 6000, 1000}})},
       {},
       nullptr,
       true,
       {Stair({lRight}), Stair({{0, 1000, 6000, 2000}})},
       {}},
      {"a shorter B gains the part as its new bottom step",
       {Stair({lA0}), Stair({{2000, 1000, 4000, 1000}})},
       {},
       nullptr,
       true,
       {Stair({lRight}), Stair({{0, 2000, 6000, 1000}, {2000, 1000, 4000, 1000}})},
       {}},
      {"what A keeps as long as its second step joins it",
       {Stair({lA0, {6000, 1000, 4000, 1000}}), Stair({{0, 1000, 6000, 1000}})},
       {},
       nullptr,
       true,
       {Stair({{6000, 1000, 4000, 2000}}), Stair({{0, 1000, 6000, 2000}})},
       {}},
      {"B at the step cap gains no bottom step",
       {Stair({lA0}), Stair({{2000, 1000, 4000, 1000}, {4000, 0, 2000, 1000}})},
       {},
       [](TKvVelmarCandidate& aC) { aC.Material.Reusable.MaxStepCount = 2; },
       false,
       {},
       {}},
      {"a part under B below the minimum size stays",
       {Stair({lA0}), Stair({{0, 1000, 6000, 1000}})},
       {},
       [](TKvVelmarCandidate& aC) { aC.Material.Reusable.MinLongerLength = 7000; },
       false,
       {},
       {}},
      {"switched off",
       {Stair({lA0}), Stair({{0, 1000, 6000, 1000}})},
       {},
       [](TKvVelmarCandidate& aC) { aC.Switches.NoStairBalance = true; },
       false,
       {},
       {}},
  };
  RunShapeCases(lCases, BalanceStairBottoms);
}

// Lower step (0..10000 x 2000..3000), upper step (6000..10000 x 1000..2000): the notch is 0..6000 x 1000..2000.
TEST(VelmarStairShapes, NotchFilledWithWasteJoinsTheTwoSteps) {
  const TVelmarStairWaste lTwo = Stair({{0, 2000, 10000, 1000}, {6000, 1000, 4000, 1000}});
  // The waste has to cover the notch completely. In the second case the notch is 1000..6000 x
  // 1000..2000 and the waste 0..6000 x 500..2000, so a band of 500 above and a piece of 1000 on
  // the left remain as waste. Waste starting at y 1200 leaves the rows 1000..1200 open and is not
  // used.
  const std::vector<TShapeCase> lCases = {
      {"waste exactly in the notch",
       {lTwo},
       {{0, 1000, 6000, 1000}},
       nullptr,
       true,
       {Stair({{0, 1000, 10000, 2000}})},
       {}},
      {"waste reaching left of and above the notch leaves both parts",
       {Stair({{1000, 2000, 9000, 1000}, {6000, 1000, 4000, 1000}})},
       {{0, 500, 6000, 1500}},
       nullptr,
       true,
       {Stair({{1000, 1000, 9000, 2000}})},
       {{0, 500, 6000, 500}, {0, 1000, 1000, 1000}}},
      {"waste short of the upper step's rows", {lTwo}, {{0, 1200, 6000, 800}}, nullptr, false, {}, {}},
      {"a hole in the notch",
       {lTwo},
       {{0, 1000, 6000, 1000}},
       [](TKvVelmarCandidate& aC) {
         // Covers 2000..2500 x 1200..1500, inside the notch, so the joined step would contain a
         // hole.
         aC.Roll.Holes.push_back({2000, 1200, 500, 300});
       },
       false,
       {},
       {}},
      {"the joined step too long",
       {lTwo},
       {{0, 1000, 6000, 1000}},
       [](TKvVelmarCandidate& aC) { aC.Material.Reusable.MaxLongerLength = 9000; },
       false,
       {},
       {}},
      {"switched off",
       {lTwo},
       {{0, 1000, 6000, 1000}},
       [](TKvVelmarCandidate& aC) { aC.Switches.NoNotchAbsorb = true; },
       false,
       {},
       {}},
  };
  RunShapeCases(lCases, AbsorbStairNotches);
}

// Step (4000..10000 x 1000..3000) with a lip (1000..4000 x 2000..3000) left of it.
TEST(VelmarStairShapes, LipLeftOfAStepLengthensItsLowerPart) {
  // The lip's top at y 2000 splits the step. Its lower half grows by 3000 to 9000 and its upper
  // half keeps 6000, so the stair gains one step.
  const TVelmarStairWaste lOne = Stair({{4000, 1000, 6000, 2000}});
  const TVelmarRect lLip{1000, 2000, 3000, 1000};
  // A lip as wide as the step leaves no upper half to split off. On the two-step stair the
  // lengthened part would reach from 0 to 10000, as long as the step under it. The lip is 1000
  // wide, which is less than the shorter-side minimum of 1500.
  const std::vector<TShapeCase> lCases = {
      {"lip taken whole",
       {lOne},
       {lLip},
       nullptr,
       true,
       {Stair({{1000, 2000, 9000, 1000}, {4000, 1000, 6000, 1000}})},
       {}},
      {"lip as wide as the step", {lOne}, {{1000, 1000, 3000, 2000}}, nullptr, false, {}, {}},
      {"lip on a higher step that would grow as long as the step below",
       {Stair({{0, 2000, 10000, 1000}, {4000, 0, 6000, 2000}})},
       {{0, 1000, 4000, 1000}},
       nullptr,
       false,
       {},
       {}},
      {"stair at the step cap",
       {lOne},
       {lLip},
       [](TKvVelmarCandidate& aC) { aC.Material.Reusable.MaxStepCount = 1; },
       false,
       {},
       {}},
      {"bottom lip narrower than the shorter-side minimum",
       {lOne},
       {lLip},
       [](TKvVelmarCandidate& aC) { aC.Material.Reusable.MinShorterLength = 1500; },
       false,
       {},
       {}},
      {"a strip over the lip",
       {lOne},
       {lLip},
       [](TKvVelmarCandidate& aC) {
         // Overlaps the lip at 1000..1500 x 2500..3000, so that area is not free to take.
         AddStrips(aC, {{0, 2500, 1500, 500}});
       },
       false,
       {},
       {}},
      {"switched off", {lOne}, {lLip}, [](TKvVelmarCandidate& aC) { aC.Switches.NoLipWaste = true; }, false, {}, {}},
  };
  RunShapeCases(lCases, ExtendStepsOverLipWaste);
}

TEST(VelmarStairShapes, ReshapedStairsKeepNoCutAlongTheirJoints) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  lC.ReusableWaste = {Stair({{4000, 1000, 6000, 2000}})};
  lC.Waste = {{1000, 2000, 3000, 1000}};
  // Both cuts are real edges before the change: the first is the lip's top running on through the
  // step, the second the step's left edge. Afterwards each borders the stair only along part of
  // its length.
  lC.Cuts = {{vcdHorizontal, 1000, 2000, 10000, 2000}, {vcdVertical, 4000, 1000, 4000, 3000}};
  // Without a reshaped stair the cuts would be untouched and the comparison below would say
  // nothing.
  ASSERT_TRUE(ExtendStepsOverLipWaste(lC));
  // The joint 4000..10000 at y 2000 and the old left edge inside the new bottom step are gone.
  EXPECT_EQ(lC.Cuts,
            (std::vector<TVelmarCut>{{vcdHorizontal, 1000, 2000, 4000, 2000}, {vcdVertical, 4000, 1000, 4000, 2000}}));
}
