#include "Velmar/Stairs/uKvVelmarRemnantMerge.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "Velmar/Stairs/uKvVelmarShapeFamilies.h"
#include "Velmar/Stairs/uKvVelmarStairAltSet.h"
#include "support/VelmarCandidateChecker.h"

namespace {

using TSteps = std::vector<std::vector<TVelmarRect>>;

TSteps StepsOf(const std::vector<TVelmarStairWaste>& aList) {
  TSteps lList;
  for (const TVelmarStairWaste& lStair : aList) lList.push_back(lStair.Steps);
  return lList;
}

TVelmarStairWaste Stair(std::vector<TVelmarRect> aSteps) { return {soRightAligned, std::move(aSteps)}; }

// Two remnants of a 2 x 2 m roll beside a strip in its top left corner that merge into the stair
// (0..200000 x 100000..200000, 100000..200000 x 0..100000), which breaks the centre-of-gravity offset of 10000:
//  stacked:  remnant 1 lies on the right part of remnant 0     side:  remnant 1 stands right of remnant 0
//    SSSSSSSSSS1111111111                                          SSSSSSSSSS1111111111
//    00000000000000000000                                          00000000001111111111
// Each remnant costs its rank's handling (100, then 200), so only the first of the two pays for itself.
struct TMergeLayout {
  std::string Name;
  TSteps Remnants;
  std::vector<TVelmarCut> Cuts;
  std::vector<TVelmarCut> CutsAfterMerge;  // the joint of the two remnants gone
};

const std::vector<TMergeLayout>& MergeLayouts() {
  static const std::vector<TMergeLayout> lLayouts = {
      {"stacked",
       {{{0, 100000, 200000, 100000}}, {{100000, 0, 100000, 100000}}},
       {{vcdHorizontal, 0, 100000, 200000, 100000}, {vcdVertical, 100000, 0, 100000, 100000}},
       {{vcdHorizontal, 0, 100000, 100000, 100000}, {vcdVertical, 100000, 0, 100000, 100000}}},
      {"side",
       {{{0, 100000, 100000, 100000}}, {{100000, 0, 100000, 200000}}},
       {{vcdVertical, 100000, 0, 100000, 200000}, {vcdHorizontal, 0, 100000, 100000, 100000}},
       {{vcdVertical, 100000, 0, 100000, 100000}, {vcdHorizontal, 0, 100000, 100000, 100000}}},
  };
  return lLayouts;
}

TKvVelmarCandidate CogMergeRoll(const TMergeLayout& aLayout, TVelmarCogTrace* aTrace) {
  TKvVelmarCandidate lC = VelmarRoll(200000, 200000, true, TVelmarSwitches{}, aTrace);
  AddStrips(lC, {{0, 0, 100000, 100000}});
  for (const auto& lSteps : aLayout.Remnants) lC.ReusableWaste.push_back(Stair(lSteps));
  lC.Cuts = aLayout.Cuts;
  TVelmarReusableConfig& lR = lC.Material.Reusable;
  lR.MaxCogOffset = 10000;
  lR.CogAlternatives = true;
  lR.MinLongerLength = 60000;
  lC.Material.PricePerSqM = 100;  // a remnant of 1 m2 is worth 100
  lC.Material.Reusable.ValueFactor = 1.0;
  lC.Device.ReuseCost = 100;
  lC.ValueConfig.CogTrace = true;
  lC.CogAlternativesActive = true;
  return lC;
}

const std::vector<TVelmarRect> cMerged = {{0, 100000, 200000, 100000}, {100000, 0, 100000, 100000}};

}  // namespace

// Worth 200 and 100 as two remnants (the second does not pay for its handling), the merged stair breaks the offset;
// with its bottom step shortened to 150000 it meets it and is worth 250 less one handling, so it takes the place of
// both and the piece it gives up, too short to be a remnant, becomes plain waste.
TEST(VelmarRemnantMerge, AMergedStairOffTheOffsetGivesWayToFewerRemnants) {
  for (const TMergeLayout& lLayout : MergeLayouts()) {
    TVelmarCogTrace lTrace;
    TKvVelmarCandidate lC = CogMergeRoll(lLayout, &lTrace);
    ASSERT_EQ(VelmarCandidateFaults(lC), "") << lLayout.Name;
    MergeAdjacentRightAlignedReusables(lC, true);
    EXPECT_EQ(StepsOf(lC.ReusableWaste), (TSteps{{{50000, 100000, 150000, 100000}, {100000, 0, 100000, 100000}}}))
        << lLayout.Name;
    EXPECT_EQ(lC.Waste, (std::vector<TVelmarRect>{{0, 100000, 50000, 100000}})) << lLayout.Name;
    EXPECT_EQ(lC.Cuts, lLayout.CutsAfterMerge) << lLayout.Name;
    EXPECT_EQ(lTrace.AlternativeLines(), std::vector<std::string>{"COGALT giveup=0.5000 m2 remn=2->1 gain=50.00"})
        << lLayout.Name;
    EXPECT_EQ(VelmarCandidateFaults(lC), "") << lLayout.Name;
  }
}

// Without a replacement that pays, or when another rule refuses the merged stair too, the merge goes on as if no
// alternative existed: a stair that meets the rules is merged, one that does not leaves the two remnants alone.
TEST(VelmarRemnantMerge, AMergedStairGivesWayOnlyWhenTheLiftOrOffsetRuleAloneRefusesIt) {
  struct TCase {
    std::string Name;
    void (*Change)(TKvVelmarCandidate&);
    bool AlternativeExists;  // the fewer-remnants replacement of the merged stair would be found
    TSteps Expect;           // empty: the two remnants stay
  };
  const std::vector<TCase> lCases = {
      {"outside the centre-of-gravity stage",
       [](TKvVelmarCandidate& aC) { aC.CogAlternativesActive = false; },
       false,
       {}},
      {"alternatives off", [](TKvVelmarCandidate& aC) { aC.Material.Reusable.CogAlternatives = false; }, false, {}},
      {"handling is free, so two remnants are worth more",
       [](TKvVelmarCandidate& aC) { aC.Device.ReuseCost = 0; },
       false,
       {}},
      {"the bottom step is also longer than a step may be",
       [](TKvVelmarCandidate& aC) { aC.Material.Reusable.MaxStepLength = 180000; },
       true,
       {}},
      {"the merged stair meets the offset",
       [](TKvVelmarCandidate& aC) { aC.Material.Reusable.MaxCogOffset = 50000; },
       true,
       {cMerged}},
  };
  for (const TMergeLayout& lLayout : MergeLayouts()) {
    for (const TCase& lCase : lCases) {
      const std::string lName = lLayout.Name + ": " + lCase.Name;
      TVelmarCogTrace lTrace;
      TKvVelmarCandidate lC = CogMergeRoll(lLayout, &lTrace);
      lCase.Change(lC);
      {
        TKvVelmarCandidate lProbe = lC;
        lProbe.CogTrace = nullptr;
        std::vector<TVelmarRect> lLeftover;
        std::vector<TVelmarStairWaste> lTarget;
        EXPECT_EQ(FewerRemnantsAlternative(lProbe, Stair(cMerged), {0, 1}, lLeftover, lTarget), lCase.AlternativeExists)
            << lName;
      }
      MergeAdjacentRightAlignedReusables(lC, true);
      const bool lMerged = !lCase.Expect.empty();
      EXPECT_EQ(StepsOf(lC.ReusableWaste), lMerged ? lCase.Expect : lLayout.Remnants) << lName;
      EXPECT_TRUE(lC.Waste.empty()) << lName;
      EXPECT_EQ(lC.Cuts, lMerged ? lLayout.CutsAfterMerge : lLayout.Cuts) << lName;
      EXPECT_TRUE(lTrace.AlternativeLines().empty()) << lName;
      EXPECT_EQ(VelmarCandidateFaults(lC), "") << lName;
    }
  }
}
