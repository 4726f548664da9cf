/*
 * Checks which candidate shapes are derived from a stair and what remains of a region once stairs
 * are cut from it. The shape tests listen to the offers made to an alternative set instead of
 * reading its winner, so they fix both the shapes and their order. The leftover test compares
 * plain rectangles and needs no candidate.
 */
#include "Velmar/Stairs/uKvVelmarShapeFamilies.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"

namespace {

// The shapes the families pass to the set, each as its step lengths, "A|B" for two stairs.
std::vector<std::string> OfferedShapes(const std::vector<TVelmarRect>& aNat, const std::vector<TVelmarRect>& aEmit) {
  const TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  TVelmarStairAltSet lSet(lC);
  std::vector<std::string> lShapes;
  auto lLengths = [](const std::vector<TVelmarRect>& aSteps) {
    std::string lText;
    for (const TVelmarRect& lStep : aSteps) lText += (lText.empty() ? "" : ",") + std::to_string(lStep.RectLength);
    return lText;
  };
  // The hook notes an offer whether or not the set keeps it, so a shape offered twice is listed
  // twice, as 600,200 is below.
  lSet.OnConsider = [&](const std::vector<TVelmarRect>& aA, const std::vector<TVelmarRect>& aB) {
    lShapes.push_back(lLengths(aA) + (aB.empty() ? "" : "|" + lLengths(aB)));
  };
  AddShapeFamilies(lSet, aNat, aEmit);
  return lShapes;
}

}  // namespace

TEST(VelmarShapeFamilies, ThreeStepsOfferPrefixesSplitsAndTheWidestStepShortened) {
  const std::vector<TVelmarRect> lNat = {{0, 200, 1000, 100}, {400, 100, 600, 100}, {800, 0, 200, 100}};
  // All steps end at x 1000. The shortened first step stays longer than the 600 of the step above
  // it, down to 601, so the lengths still fall from step to step.
  EXPECT_EQ(OfferedShapes(lNat, lNat),
            (std::vector<std::string>{"1000", "1000,600", "1000,600,200", "600,200", "600,200", "1000|600,200",
                                      "1000,600|200", "901,600,200", "800,600,200", "700,600,200", "601,600,200"}));
}

TEST(VelmarShapeFamilies, OneStepOffersItselfAndAWidestLastStepOfLengthOneIsNotShortened) {
  EXPECT_EQ(OfferedShapes({{0, 0, 1000, 100}}, {{0, 0, 1000, 100}}), std::vector<std::string>{"1000"});
  const std::vector<TVelmarRect> lNat = {{0, 100, 10, 5}, {9, 0, 1, 100}};
  // The second step is the widest at 100, but its length of 1 leaves nothing to shorten. No 10,1
  // appears because the unsplit shapes follow the second argument, which holds one step, while the
  // split uses the full stair.
  EXPECT_EQ(OfferedShapes(lNat, {lNat[0]}), (std::vector<std::string>{"10", "10|1"}));
}

TEST(VelmarShapeFamilies, LeftoverOfARegionIsWhatNoStairCovers) {
  struct TCase {
    std::string Name;
    std::vector<TVelmarRect> Region;
    std::vector<TVelmarStairWaste> Stairs;
    bool Result;
    std::vector<TVelmarRect> Leftover;
  };
  const TVelmarRect lBox{0, 0, 1000, 500};
  const std::vector<TVelmarRect> lStair = {{0, 500, 2000, 500}, {1000, 0, 1000, 500}};
  const std::vector<TCase> lCases = {
      {"no stairs leave the whole region", {lBox}, {}, true, {lBox}},
      {"an exact cover leaves nothing",
       lStair,
       {{soRightAligned, {lStair[0]}}, {soRightAligned, {lStair[1]}}},
       true,
       {}},
      {"a stair sticking out is refused", {lBox}, {{soRightAligned, {{500, 0, 1000, 500}}}}, false, {}},
      {"the cells of one column in consecutive rows come out as one",
       lStair,
       {{soRightAligned, {{1000, 0, 1000, 1000}}}},
       true,
       {{0, 500, 1000, 500}}},
      {"a shortened bottom step leaves its left end",
       lStair,
       {{soRightAligned, {{600, 500, 1400, 500}, {1000, 0, 1000, 500}}}},
       true,
       {{0, 500, 600, 500}}},
  };
  for (const TCase& lCase : lCases) {
    // The marker rectangle shows that leftovers are appended behind existing entries, and that a
    // refused call leaves the list as it was.
    std::vector<TVelmarRect> lOut{{7, 7, 7, 7}};
    EXPECT_EQ(RegionLeftoverRects({soRightAligned, lCase.Region}, lCase.Stairs, lOut), lCase.Result) << lCase.Name;
    std::vector<TVelmarRect> lExpected{{7, 7, 7, 7}};
    lExpected.insert(lExpected.end(), lCase.Leftover.begin(), lCase.Leftover.end());
    EXPECT_EQ(lOut, lExpected) << lCase.Name;
  }
}
