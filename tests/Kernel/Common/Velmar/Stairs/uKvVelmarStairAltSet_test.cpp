#include "Velmar/Stairs/uKvVelmarStairAltSet.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "Velmar/Stairs/uKvVelmarRemnantMerge.h"
#include "Velmar/Stairs/uKvVelmarShapeFamilies.h"
#include "support/VelmarCandidateChecker.h"

namespace {

using TSteps = std::vector<std::vector<TVelmarRect>>;

TSteps StepsOf(const std::vector<TVelmarStairWaste>& aList) {
  TSteps lList;
  for (const TVelmarStairWaste& lStair : aList) lList.push_back(lStair.Steps);
  return lList;
}

TVelmarStairWaste Stair(std::vector<TVelmarRect> aSteps) { return {soRightAligned, std::move(aSteps)}; }

// A remnant of 1 m2 is worth 1 (area units are hundredths of a millimetre).
void PricePerSquareMetre(TKvVelmarCandidate& aC, double aPrice) {
  aC.Material.PricePerSqM = aPrice;
  aC.Material.Reusable.ValueFactor = 1.0;
}

// Puts the replacement into the layout as the finishing commits it: the sources go, the target's stairs and the
// leftovers come in, and the cuts follow the new remnants.
void Commit(TKvVelmarCandidate& aC, const std::vector<TVelmarStairWaste>& aTarget,
            const std::vector<TVelmarRect>& aLeftover) {
  aC.ReusableWaste = aTarget;
  aC.Waste.insert(aC.Waste.end(), aLeftover.begin(), aLeftover.end());
  for (const TVelmarStairWaste& lStair : aC.ReusableWaste) RemoveStairInnerCuts(aC, lStair);
  AddMissingSeparations(aC);
  CloseDanglingCutEnds(aC);
}

}  // namespace

TEST(VelmarStairAltSet, PostBudgetValueKeepsTheRemnantsThatPayForTheirHandling) {
  struct TCase {
    std::string Name;
    double Base;
    int MaxRemnants;
    bool NoBudget;
    double Value;
  };
  const std::vector<TCase> lCases = {
      {"two kept at most, each above the cost of its rank", 10, 2, false, 100 + 50 - 10 - 20},
      {"the second would not pay for twice the cost", 30, 2, false, 100 - 30},
      {"budget off: all count at the plain cost", 10, 2, true, 160 - 30},
      {"no costs and no cap: the plain sum", 0, 0, false, 160},
  };
  for (const TCase& lCase : lCases) {
    TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
    lC.Device.ReuseCost = lCase.Base;
    lC.Material.Reusable.MaxRemnantsPerSheet = lCase.MaxRemnants;
    lC.Switches.NoRemnBudget = lCase.NoBudget;
    EXPECT_DOUBLE_EQ(PostBudgetRemnantValue(lC, {10, 100, 50}), lCase.Value) << lCase.Name;
  }
}

// With no price every set is worth 0: the larger area wins among sets of as many stairs, otherwise the set with
// fewer stairs.
TEST(VelmarStairAltSet, OffersOfEqualValueAreDecidedByAreaThenByFewerStairs) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  AddStrips(lC, {{0, 0, 1000, 3000}});
  TVelmarStairAltSet lSet(lC);
  auto lOffer = [&](std::vector<TVelmarStairWaste> aStairs) {
    std::vector<TVelmarRect> lWaste;
    return lSet.Offer(aStairs, lWaste);
  };
  const TVelmarStairWaste lSmall = Stair({{2000, 0, 1000, 1000}});
  const TVelmarStairWaste lLarge = Stair({{2000, 0, 2000, 1000}});
  EXPECT_TRUE(lOffer({lSmall}));
  EXPECT_TRUE(lOffer({lLarge}));
  EXPECT_TRUE(lOffer({lSmall}));
  EXPECT_EQ(StepsOf(lSet.Stairs()), (TSteps{{lLarge.Steps}}));
  EXPECT_TRUE(lOffer({lLarge, Stair({{5000, 0, 2000, 3000}})}));
  EXPECT_EQ(lSet.Count(), 1);
  EXPECT_EQ(lSet.Area(), 2000000);

  EXPECT_FALSE(lOffer({})) << "empty";
  EXPECT_FALSE(lOffer({lSmall, lLarge})) << "overlapping stairs";
  EXPECT_FALSE(lOffer({Stair({{500, 0, 1000, 1000}})})) << "a step over the strip";
  EXPECT_FALSE(lOffer(std::vector<TVelmarStairWaste>(lSet.MaxStairs() + 1, lSmall))) << "too many stairs";

  PricePerSquareMetre(lC, 1e6);
  EXPECT_TRUE(lOffer({lLarge, Stair({{5000, 0, 2000, 3000}})}));
  EXPECT_EQ(lSet.Count(), 2) << "the more valuable set wins with more stairs";
}

TEST(VelmarStairAltSet, SplitMasksCutAStairIntoRunsOfSteps) {
  const TVelmarStairWaste lStair = Stair({{0, 2000, 3000, 1000}, {1000, 1000, 2000, 1000}, {2000, 0, 1000, 1000}});
  const std::vector<TVelmarRect>& lS = lStair.Steps;
  const std::vector<TSteps> lExpected = {
      {{lS[0], lS[1], lS[2]}}, {{lS[0]}, {lS[1], lS[2]}}, {{lS[0], lS[1]}, {lS[2]}}, {{lS[0]}, {lS[1]}, {lS[2]}}};
  for (unsigned lMask = 0; lMask < 4; ++lMask) {
    std::vector<TVelmarStairWaste> lList;
    TVelmarStairAltSet::SplitStairByMask(lStair, lMask, lList);
    EXPECT_EQ(StepsOf(lList), lExpected[lMask]) << lMask;
  }
}

// A bottom step past the step length gives up its left end: a remnant of its own when it is one, plain waste
// otherwise. A top step too short for the remnant length fails the first clipping; the second, with the minima,
// drops it to plain waste.
TEST(VelmarStairAltSet, ConsiderClipsTheStairToTheStepLimits) {
  const std::vector<TVelmarRect> lSteps = {{4000, 2000, 6000, 1000}, {8000, 1000, 2000, 1000}};
  struct TCase {
    std::string Name;
    std::int64_t MaxStepLength;
    std::int64_t MinLongerLength;
    TSteps Stairs;
    std::vector<TVelmarRect> Waste;
  };
  const std::vector<TCase> lCases = {
      {"within the limits", 0, 0, {lSteps}, {}},
      {"the cut-off end is a remnant",
       5000,
       0,
       {{{4000, 2000, 1000, 1000}}, {{5000, 2000, 5000, 1000}, lSteps[1]}},
       {}},
      {"the cut-off end is waste", 5000, 1500, {{{5000, 2000, 5000, 1000}, lSteps[1]}}, {{4000, 2000, 1000, 1000}}},
      {"the top step is too short", 0, 3000, {{lSteps[0]}}, {lSteps[1]}},
  };
  for (const TCase& lCase : lCases) {
    TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
    PricePerSquareMetre(lC, 1e6);
    lC.Material.Reusable.MaxStepLength = lCase.MaxStepLength;
    lC.Material.Reusable.MinLongerLength = lCase.MinLongerLength;
    TVelmarStairAltSet lSet(lC);
    lSet.Consider(lSteps);
    ASSERT_TRUE(lSet.Have()) << lCase.Name;
    EXPECT_EQ(StepsOf(lSet.Stairs()), lCase.Stairs) << lCase.Name;
    EXPECT_EQ(lSet.Waste(), lCase.Waste) << lCase.Name;
  }
}

TEST(VelmarStairAltSet, DetachAppendsTheBestStairsBehindTheTargetsOwn) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  TVelmarStairAltSet lSet(lC);
  lSet.Consider({{6000, 0, 4000, 1000}});
  std::vector<TVelmarStairWaste> lTarget = {Stair({{0, 0, 1000, 1000}})};
  lSet.Detach(lTarget);
  EXPECT_EQ(StepsOf(lTarget), (TSteps{{{0, 0, 1000, 1000}}, {{6000, 0, 4000, 1000}}}));
  EXPECT_FALSE(lSet.Have());
  EXPECT_TRUE(lSet.Stairs().empty());
}

namespace {

//  y=0    SSSSSSSSSSSSSSSS....     strip ending at 8000 over a strip ending at 6000: two remnants, one of them
//         SSSSSSSSSSSS........     could be the lower step of the other
//  y=3000 SSSSSSSSSSSS........
TKvVelmarCandidate TwoRemnants() {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, false);
  AddStrips(lC, {{0, 0, 8000, 1000}, {0, 1000, 6000, 2000}});
  ComputeCutsAndWaste(lC);
  lC.Material.Reusable.AllowStairs = true;
  PricePerSquareMetre(lC, 1e8);
  lC.Device.ReuseCost = 10;
  return lC;
}

}  // namespace

// The two remnants cost 10 + 20 to handle; one stair of the same area costs 10.
TEST(VelmarStairAltSet, FullCoverageReplacesTwoRemnantsByOneStairWhenItPays) {
  TKvVelmarCandidate lC = TwoRemnants();
  ASSERT_EQ(StepsOf(lC.ReusableWaste), (TSteps{{{6000, 1000, 2000, 2000}}, {{8000, 0, 2000, 3000}}}));
  const TVelmarStairWaste lRegion = Stair({{6000, 1000, 4000, 2000}, {8000, 0, 2000, 1000}});
  std::vector<TVelmarRect> lLeftover;
  std::vector<TVelmarStairWaste> lTarget;
  EXPECT_FALSE(FullCoverageAlternative(lC, lRegion, {0}, lLeftover, lTarget)) << "one source";
  ASSERT_TRUE(FullCoverageAlternative(lC, lRegion, {0, 1}, lLeftover, lTarget));
  EXPECT_EQ(StepsOf(lTarget), (TSteps{lRegion.Steps}));
  EXPECT_TRUE(lLeftover.empty());
  Commit(lC, lTarget, lLeftover);
  EXPECT_EQ(VelmarCandidateFaults(lC), "");

  // Cut to a step length of 3000 the stair keeps two remnants and gains nothing; cut off into a piece too short
  // to be a remnant it would not cover the region.
  for (const std::int64_t lMinLonger : {0, 1500}) {
    TKvVelmarCandidate lLimited = TwoRemnants();
    lLimited.Material.Reusable.MaxStepLength = 3000;
    lLimited.Material.Reusable.MinLongerLength = lMinLonger;
    lTarget.clear();
    EXPECT_FALSE(FullCoverageAlternative(lLimited, lRegion, {0, 1}, lLeftover, lTarget)) << lMinLonger;
    EXPECT_TRUE(lTarget.empty());
  }
}

namespace {

//  y=0       SSSSSSSSSS1111111111    a strip and remnant 1 above remnant 0, on a 2 x 2 m roll; as one stair they
//  y=100000  00000000000000000000    break the centre-of-gravity offset of 10000
//  y=200000  00000000000000000000
TKvVelmarCandidate CogRemnants(TVelmarCogTrace* aTrace) {
  TKvVelmarCandidate lC = VelmarRoll(200000, 200000, true, TVelmarSwitches{}, aTrace);
  AddStrips(lC, {{0, 0, 100000, 100000}});
  lC.ReusableWaste = {Stair({{0, 100000, 200000, 100000}}), Stair({{100000, 0, 100000, 100000}})};
  lC.Cuts = {{vcdHorizontal, 0, 100000, 200000, 100000}, {vcdVertical, 100000, 0, 100000, 100000}};
  TVelmarReusableConfig& lR = lC.Material.Reusable;
  lR.MaxCogOffset = 10000;
  lR.CogAlternatives = true;
  lR.MinLongerLength = 60000;
  PricePerSquareMetre(lC, 100);
  lC.Device.ReuseCost = 100;
  lC.ValueConfig.CogTrace = true;
  lC.CogAlternativesActive = true;
  return lC;
}

}  // namespace

// Worth 200 and 100, only the first pays for its handling (100): the layout is worth 100. The stair with its bottom
// step shortened to 150000 meets the offset, is worth 250 - 100 and gives up a piece too short to be a remnant.
TEST(VelmarStairAltSet, FewerRemnantsGiveUpAPieceForAStairThatMeetsTheOffset) {
  TVelmarCogTrace lTrace;
  TKvVelmarCandidate lC = CogRemnants(&lTrace);
  ASSERT_EQ(VelmarCandidateFaults(lC), "");
  const TVelmarStairWaste lRegion = Stair({{0, 100000, 200000, 100000}, {100000, 0, 100000, 100000}});
  std::vector<TVelmarRect> lLeftover;
  std::vector<TVelmarStairWaste> lTarget;
  ASSERT_TRUE(FewerRemnantsAlternative(lC, lRegion, {0, 1}, lLeftover, lTarget));
  EXPECT_EQ(StepsOf(lTarget), (TSteps{{{50000, 100000, 150000, 100000}, {100000, 0, 100000, 100000}}}));
  EXPECT_EQ(lLeftover, (std::vector<TVelmarRect>{{0, 100000, 50000, 100000}}));
  EXPECT_EQ(lTrace.AlternativeLines(), std::vector<std::string>{"COGALT giveup=0.5000 m2 remn=2->1 gain=50.00"});
  Commit(lC, lTarget, lLeftover);
  EXPECT_EQ(VelmarCandidateFaults(lC), "");
}

TEST(VelmarStairAltSet, FewerRemnantsWaitForTheirStageAndTheirRules) {
  struct TCase {
    std::string Name;
    void (*Change)(TKvVelmarCandidate&);
  };
  const std::vector<TCase> lCases = {
      {"outside the centre-of-gravity stage", [](TKvVelmarCandidate& aC) { aC.CogAlternativesActive = false; }},
      {"alternatives off", [](TKvVelmarCandidate& aC) { aC.Material.Reusable.CogAlternatives = false; }},
      {"no lift or offset rule", [](TKvVelmarCandidate& aC) { aC.Material.Reusable.MaxCogOffset = 0; }},
      {"the given-up piece could be a remnant",
       [](TKvVelmarCandidate& aC) { aC.Material.Reusable.MinLongerLength = 0; }},
      {"handling is free, so two remnants are worth more", [](TKvVelmarCandidate& aC) { aC.Device.ReuseCost = 0; }},
  };
  const TVelmarStairWaste lRegion = Stair({{0, 100000, 200000, 100000}, {100000, 0, 100000, 100000}});
  for (const TCase& lCase : lCases) {
    TVelmarCogTrace lTrace;
    TKvVelmarCandidate lC = CogRemnants(&lTrace);
    lCase.Change(lC);
    std::vector<TVelmarRect> lLeftover;
    std::vector<TVelmarStairWaste> lTarget;
    EXPECT_FALSE(FewerRemnantsAlternative(lC, lRegion, {0, 1}, lLeftover, lTarget)) << lCase.Name;
    EXPECT_TRUE(lTarget.empty()) << lCase.Name;
    EXPECT_TRUE(lTrace.AlternativeLines().empty()) << lCase.Name;
  }
}
