/*
 * Checks how TrimStairToStepLimits cuts a stair back to the configured limits. It changes the
 * stair in place, adds the removed rectangles to a list and returns whether anything changed. Each
 * case compares all three, so kept and removed area together have to account for the original
 * steps.
 */
#include "Velmar/Stairs/uKvVelmarStairTrim.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct TTrimCase {
  std::string Name;
  TVelmarReusableConfig Rules;
  TVelmarStairOrientation Orientation;
  std::vector<TVelmarRect> Steps;
  // When true, steps below the minimum sizes are removed too; when false, only the maximum sizes
  // count.
  bool CheckMinima;
  bool Changed;
  // Filled in for unchanged cases too, since the runner compares it regardless of Changed.
  std::vector<TVelmarRect> Kept;
  std::vector<TVelmarRect> CutOff;
};

template <typename TSet>
TVelmarReusableConfig Rules(TSet aSet) {
  TVelmarReusableConfig lR;
  lR.Enabled = true;
  lR.AllowStairs = true;
  // Runs after the two flags are set, so a case starts from an enabled configuration and changes
  // just the limits it is about.
  aSet(lR);
  return lR;
}

}  // namespace

// Steps from the bottom up, all ending at x 10000. A bottom or middle step is held to the step lengths, a top or
// single one to the remnant lengths; a middle or top step to the step widths, a bottom or single one to the remnant
// widths.
TEST(VelmarStairTrim, StepsAreCutBackToTheLimitsOfTheirPositions) {
  // The lengths are 6000, 4000 and 2000, each step 1000 wide. Cases that leave out the bottom step
  // make lMiddle the bottom one, and other limits then apply to it.
  const TVelmarRect lBottom{4000, 2000, 6000, 1000};
  const TVelmarRect lMiddle{6000, 1000, 4000, 1000};
  const TVelmarRect lTop{8000, 0, 2000, 1000};
  const auto lNone = Rules([](TVelmarReusableConfig&) {});
  // Only the bottom step's 6000 exceeds 5000. It loses 1000 on the left and still ends at x 10000.
  const auto lStepLength = Rules([](TVelmarReusableConfig& aR) { aR.MaxStepLength = 5000; });
  // The top step shrinks from 1000 to 600 by moving its top to y 400, so it still stands on the
  // step below. That step is a bottom one here and keeps its 1000.
  const auto lStepWidth = Rules([](TVelmarReusableConfig& aR) { aR.MaxStepWidth = 600; });
  const auto lShorter = Rules([](TVelmarReusableConfig& aR) { aR.MaxShorterLength = 600; });
  // Shortens the lower step from 4000 to 2000, the length of the top step. Two steps of one length
  // are no stair, so they become one of 2000 x 2000.
  const auto lJoin = Rules([](TVelmarReusableConfig& aR) { aR.MaxStepLength = 2000; });
  // The top step's 2000 misses the minimum. Once it is gone, the middle step is the top one, and
  // its 4000 passes.
  const auto lMinimum = Rules([](TVelmarReusableConfig& aR) { aR.MinLongerLength = 3000; });
  // Both minima are 7000, so neither the pair nor the lower step alone can stay.
  const auto lTooShort = Rules([](TVelmarReusableConfig& aR) { aR.MinLongerLength = aR.MinStepLength = 7000; });
  const std::vector<TTrimCase> lCases = {
      {"within the limits nothing changes", lNone, soRightAligned, {lMiddle, lTop}, true, false, {lMiddle, lTop}, {}},
      {"a left-aligned stair is left alone",
       lStepLength,
       soLeftAligned,
       {lBottom, lMiddle},
       false,
       false,
       {lBottom, lMiddle},
       {}},
      {"the step length cuts a longer lower step from the left",
       lStepLength,
       soRightAligned,
       {lBottom, lMiddle, lTop},
       false,
       true,
       {{5000, 2000, 5000, 1000}, lMiddle, lTop},
       {{4000, 2000, 1000, 1000}}},
      {"the step width cuts the top step from above",
       lStepWidth,
       soRightAligned,
       {lMiddle, lTop},
       false,
       true,
       {lMiddle, {8000, 400, 2000, 600}},
       {{8000, 0, 2000, 400}}},
      {"the remnant width cuts a single step from above",
       lShorter,
       soRightAligned,
       {lBottom},
       false,
       true,
       {{4000, 2400, 6000, 600}},
       {{4000, 2000, 6000, 400}}},
      {"steps cut to one length are joined",
       lJoin,
       soRightAligned,
       {lMiddle, lTop},
       false,
       true,
       {{8000, 0, 2000, 2000}},
       {{6000, 1000, 2000, 1000}}},
      {"with the minima a too short top step goes",
       lMinimum,
       soRightAligned,
       {lBottom, lMiddle, lTop},
       true,
       true,
       {lBottom, lMiddle},
       {lTop}},
      {"without the minima it stays",
       lMinimum,
       soRightAligned,
       {lBottom, lMiddle, lTop},
       false,
       false,
       {lBottom, lMiddle, lTop},
       {}},
      {"no prefix fits: every step goes, from the top",
       lTooShort,
       soRightAligned,
       {lMiddle, lTop},
       true,
       true,
       {},
       {lTop, lMiddle}},
  };
  for (const TTrimCase& lCase : lCases) {
    TVelmarStairWaste lStair{lCase.Orientation, lCase.Steps};
    // New for each case. Its order counts as well: steps removed one after the other are listed
    // from the top down.
    std::vector<TVelmarRect> lCut;
    EXPECT_EQ(TrimStairToStepLimits(lCase.Rules, lStair, &lCut, lCase.CheckMinima), lCase.Changed) << lCase.Name;
    EXPECT_EQ(lStair.Steps, lCase.Kept) << lCase.Name;
    EXPECT_EQ(lCut, lCase.CutOff) << lCase.Name;
  }
}
