/*
 * Checks the measures that the scoring of a layout builds on: projected remnants, the balance of
 * areas, the search bonus for belts, the counts of mandatory and optional belts, and whether one
 * layout still contains the strips of another. Belts measure 1000 by 200, so areas and offsets can
 * be followed by hand. A belt is optional when its planning priority lies below the threshold in
 * use. Strips point to belts owned by the test, so a change to a belt shows up in the layouts
 * already built.
 */
#include "Velmar/Finish/uKvVelmarMeasures.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "Velmar/Model/uKvVelmarErrors.h"

namespace {

std::unique_ptr<TKvVelmarPiece> Belt(std::int64_t aId, int aPriority, double aPrice, double aModifier = 1.0,
                                     bool aExclusive = false) {
  auto lPiece = std::make_unique<TKvVelmarPiece>(aId, 1000, 200, 1, aPriority, 1.0, false, aPrice, 0.0);
  lPiece->PlanningPriority = aPriority;
  lPiece->WeightModifier = aModifier;
  lPiece->ExclusiveToRoll = aExclusive;
  return lPiece;
}

TVelmarStrip StripOf(const TKvVelmarPiece* aPiece, std::int64_t aX, std::int64_t aY) {
  TVelmarStrip lS = VelmarStrip(aX, aY, 1000, 200);
  lS.Blocks[0].Members.push_back({aPiece, 0, 0, 1000, 200, false});
  return lS;
}

TVelmarStairWaste OneStep(const TVelmarRect& aRect) {
  TVelmarStairWaste lStair;
  lStair.Steps.push_back(aRect);
  return lStair;
}

}  // namespace

// A remnant stacked on another on the same right edge is cut as one; plain waste counts when it has a remnant's size
// and lies clear of the holes and the strips (touching is clear).
TEST(VelmarMeasures, ProjectedRemnantsJoinOnACommonRightEdge) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, false);
  lC.Material.Reusable.MinShorterLength = 100;
  lC.Roll.Holes = {{0, 0, 500, 500}};
  lC.Strips.push_back(VelmarStrip(500, 0, 4000, 1000));
  // Both end at x = 10000 and share the side y = 1000, so they form one remnant, which the waste
  // from y = 2000 then extends.
  lC.ReusableWaste = {OneStep({6000, 0, 4000, 1000}), OneStep({7000, 1000, 3000, 1000})};
  lC.Waste = {{4500, 0, 1500, 1000},     // beside the strip, joins nothing (right end 6000)
              {0, 500, 500, 500},        // touches the hole
              {9000, 2000, 1000, 1000},  // under the second remnant, same right edge
              {4000, 500, 1000, 500},    // overlaps the strip
              {0, 2500, 10000, 50}};     // too narrow
  int lCount = 0;
  std::int64_t lArea = 0;
  // That group, the piece beside the strip and the one under the hole make three. Joining lowers
  // the count but not the area, which is the sum of all accepted parts, 9750000.
  ProjectedReusableCountAndArea(lC, lCount, lArea);
  EXPECT_EQ(lCount, 3);
  EXPECT_EQ(lArea, 4000 * 1000 + 3000 * 1000 + 1500 * 1000 + 500 * 500 + 1000 * 1000);

  // The same right edge without a shared side keeps two remnants.
  TKvVelmarCandidate lGap = VelmarRoll(10000, 3000, false);
  // The second starts at 1100 and the first ends at 1000. The results are overwritten on each
  // call, so the count falls from 3 to 2.
  lGap.ReusableWaste = {OneStep({6000, 0, 4000, 1000}), OneStep({7000, 1100, 3000, 1000})};
  ProjectedReusableCountAndArea(lGap, lCount, lArea);
  EXPECT_EQ(lCount, 2);
  // With reuse disabled, plain waste no longer counts as a remnant, however large it is.
  lGap.Material.Reusable.Enabled = false;
  lGap.ReusableWaste.clear();
  lGap.Waste = {{0, 0, 10000, 3000}};
  ProjectedReusableCountAndArea(lGap, lCount, lArea);
  EXPECT_EQ(lCount, 0);
}

TEST(VelmarMeasures, AreasAndTheirBalance) {
  auto lPiece = Belt(1, 5, 10.0);
  TKvVelmarCandidate lC = VelmarRoll(2000, 1000, false);
  lC.Strips.push_back(StripOf(lPiece.get(), 0, 0));
  lC.ReusableWaste = {OneStep({1000, 0, 1000, 500})};
  // The suggestion covers 1000000 against 500000 of actual remnants, and only the surplus is
  // reported. With no suggestions the result is 0, not -500000.
  lC.SuggestedReusable = {OneStep({1000, 0, 1000, 1000})};
  EXPECT_EQ(PlacedArea(&lC), 200000);
  EXPECT_EQ(PlacedArea(nullptr), 0);
  EXPECT_EQ(ReusableArea(lC), 500000);
  EXPECT_EQ(SuggestedExtraArea(lC), 500000);
  EXPECT_EQ(UnreusedAreaConservation(lC), 2000000 - 200000 - 500000);
  lC.SuggestedReusable.clear();
  EXPECT_EQ(SuggestedExtraArea(lC), 0);

  // The new remnant of 1600000 takes the balance from 1300000 to -300000. A negative balance
  // throws instead of being cut off at zero, since it means that areas were counted twice.
  lC.ReusableWaste.push_back(OneStep({0, 200, 2000, 800}));
  try {
    UnreusedAreaConservation(lC);
    FAIL() << "no exception";
  } catch (const EVelmarAreaConservation& lE) {
    EXPECT_STREQ(lE.what(), "Negative finalized unreused-area conservation for roll 0: -300000");
  }

  // A remnant over the edging counts with its part inside the usable rectangle; one that overlaps a belt still
  // tips the balance.
  TKvVelmarCandidate lEdged = VelmarRoll(2000, 1000, false);
  // The usable part is 1900 by 800. The remnant is clipped to 900 by 800, which leaves 1520000 -
  // 200000 - 720000 = 600000.
  lEdged.Roll.Edging = {.Left = 0, .Right = 100, .Top = 0, .Bottom = 200};
  lEdged.Strips.push_back(StripOf(lPiece.get(), 0, 0));
  lEdged.ReusableWaste = {OneStep({1000, 0, 1000, 1000})};
  EXPECT_EQ(UnreusedAreaConservation(lEdged), 1900 * 800 - 200000 - 900 * 800);
  // This one covers the belt, and its 800000 exceed the 600000 left.
  lEdged.ReusableWaste.push_back(OneStep({0, 0, 1000, 800}));
  EXPECT_THROW(UnreusedAreaConservation(lEdged), EVelmarAreaConservation);
}

// The bonus rewards placing a mandatory belt whose weight modifier asks for it now; inside the sole-host scope an
// exclusive belt counts as at least twice its weight.
TEST(VelmarMeasures, WeightDeferralBonus) {
  struct TCase {
    const char* Name;
    int Priority;
    double Modifier;
    bool Exclusive;
    int OptionalBelow;
    bool Deferral;
    bool Scope;
    double Bonus;
  };
  // The bonus is the price × (modifier - 1): 10 × (3 - 1) = 20. Inside the scope an exclusive
  // belt's modifier is raised to at least 2, so 1 earns 10, while 4 is kept and earns 30.
  const std::vector<TCase> lCases = {
      {"modifier 1 earns nothing", 5, 1.0, false, 3, true, false, 0.0},
      {"modifier 3 earns twice the price", 5, 3.0, false, 3, true, false, 20.0},
      {"exclusive outside the scope", 5, 1.0, true, 3, true, false, 0.0},
      {"exclusive inside the scope earns the price", 5, 1.0, true, 3, true, true, 10.0},
      {"a larger modifier stays inside the scope", 5, 4.0, true, 3, true, true, 30.0},
      {"an optional belt earns nothing", 2, 3.0, false, 3, true, false, 0.0},
      {"no threshold, no bonus", 5, 3.0, false, 0, true, false, 0.0},
      {"deferral switched off", 5, 3.0, false, 3, false, false, 0.0},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    auto lPiece = Belt(1, lCase.Priority, 10.0, lCase.Modifier, lCase.Exclusive);
    TVelmarJudgeSettings lS;
    lS.OptionalPriorityBelow = lCase.OptionalBelow;
    lS.WeightDeferral = lCase.Deferral;
    lS.SoleHostScope = lCase.Scope;
    EXPECT_DOUBLE_EQ(WeightDeferralBonus(lPiece.get(), lS), lCase.Bonus);
    TVelmarStrip lStrip = StripOf(lPiece.get(), 0, 0);
    // The same belt placed twice earns its bonus twice, as the strip adds up its members. The
    // vector allows push_back of one of its own elements.
    lStrip.Blocks[0].Members.push_back(lStrip.Blocks[0].Members[0]);
    EXPECT_DOUBLE_EQ(StripSearchBonus(lStrip, lS), 2 * lCase.Bonus);
  }
  EXPECT_DOUBLE_EQ(WeightDeferralBonus(nullptr, TVelmarJudgeSettings{}), 0.0);
}

TEST(VelmarMeasures, SoleHostScopeNeedsAnExclusiveAndACompetingMandatoryBelt) {
  TVelmarJudgeSettings lS;
  lS.OptionalPriorityBelow = 3;
  // The caller decides what fits the roll; here a belt may be up to 1000 long.
  auto lFits = [](const TKvVelmarPiece& aPiece) { return aPiece.PieceLength <= 1000; };
  TKvVelmarPieces lOnlyExclusive;
  lOnlyExclusive.Add(Belt(1, 5, 1.0, 1.0, true));
  lOnlyExclusive.Add(Belt(2, 1, 1.0));  // optional: does not compete
  EXPECT_FALSE(ComputeSoleHostCreditScope(lOnlyExclusive, lS, lFits));

  TKvVelmarPieces lBoth;
  lBoth.Add(Belt(1, 5, 1.0, 1.0, true));
  auto lVirtual = Belt(2, 5, 1.0);
  // A virtual belt competes through its members. Once the member is 5000 long the scope closes,
  // although the outer belt still fits.
  lVirtual->VirtualMembers.emplace_back(Belt(3, 5, 1.0), 0, 0, 1000, 200, false);
  lBoth.Add(std::move(lVirtual));
  EXPECT_TRUE(ComputeSoleHostCreditScope(lBoth, lS, lFits));

  lBoth[1].VirtualMembers[0].SourcePiece->PieceLength = 5000;  // no longer fits the roll
  EXPECT_FALSE(ComputeSoleHostCreditScope(lBoth, lS, lFits));
  lBoth[1].VirtualMembers[0].SourcePiece->PieceLength = 1000;
  // A belt with no quantity left does not count, so no exclusive one remains.
  lBoth[0].Quantity = 0;
  EXPECT_FALSE(ComputeSoleHostCreditScope(lBoth, lS, lFits));
  lBoth[0].Quantity = 1;
  // Pointers to members let the loop clear one switch at a time; either one being off is enough to
  // close the scope.
  for (auto lOff : {&TVelmarJudgeSettings::SoleHostCredit, &TVelmarJudgeSettings::WeightDeferral}) {
    TVelmarJudgeSettings lOffSettings = lS;
    lOffSettings.*lOff = false;
    EXPECT_FALSE(ComputeSoleHostCreditScope(lBoth, lOffSettings, lFits));
  }
}

TEST(VelmarMeasures, PlanningUnitsCountVirtualMembers) {
  auto lMandatory = Belt(1, 5, 1.0);
  auto lOptional = Belt(2, 1, 1.0);
  auto lVirtual = Belt(3, 5, 1.0);
  // The virtual belt counts by its members and not as a unit itself: one mandatory and one
  // optional. With the two plain belts that makes 2 of each at threshold 3, and 4 mandatory at
  // threshold 0.
  lVirtual->VirtualMembers.emplace_back(Belt(4, 5, 1.0), 0, 0, 1000, 100, false);
  lVirtual->VirtualMembers.emplace_back(Belt(5, 1, 1.0), 0, 100, 1000, 100, false);
  TKvVelmarCandidate lC = VelmarRoll(5000, 1000, false);
  lC.Strips = {StripOf(lMandatory.get(), 0, 0), StripOf(lOptional.get(), 0, 200), StripOf(lVirtual.get(), 0, 400)};
  EXPECT_EQ(PlacedMandatoryUnits(lC, 3), 2);
  EXPECT_EQ(PlacedOptionalUnits(lC, 3), 2);
  EXPECT_EQ(PlacedMandatoryUnits(lC, 0), 4);
  std::int64_t lTotal = 0;
  EXPECT_EQ(PlacedMandatoryTiers(lC, 3, lTotal), (std::map<int, std::int64_t>{{5, 2}}));
  EXPECT_EQ(lTotal, 2);
  // A member without a source has no priority to sort it by, so counting throws instead of leaving
  // it out.
  lVirtual->VirtualMembers[1].SourcePiece.reset();
  EXPECT_THROW(PlacedMandatoryUnits(lC, 3), EArgumentException);
}

TEST(VelmarMeasures, StripsPreservedWhenCoveredWithTheirBlocksInOrder) {
  auto lPiece = Belt(1, 5, 1.0);
  TKvVelmarCandidate lBase = VelmarRoll(10000, 1000, false);
  lBase.Strips.push_back(StripOf(lPiece.get(), 1000, 0));
  lBase.Strips[0].Blocks[0].OffsetX = 100;

  TKvVelmarCandidate lGrown = lBase;
  TVelmarStrip& lG = lGrown.Strips[0];
  // The strip now runs from 500 to 2500 and covers the old 1000 to 2000. Its block stays at 1100
  // on the roll: 1000 + 100 before, 500 + 600 now.
  lG.X = 500;
  lG.StripLength = 2000;
  TVelmarBlock lLead;
  lLead.BlockLength = 500;
  // The offset has to be set before the insert, because afterwards the original block is at index
  // 1, which is also where the cases below find it.
  lG.Blocks[0].OffsetX = 600;
  lG.Blocks.insert(lG.Blocks.begin(), lLead);
  EXPECT_TRUE(StripsPreservedIn(lBase, lGrown));
  EXPECT_TRUE(StripsPreservedIn(lBase, lBase));
  // An empty strip has no blocks to look for, so it is always preserved.
  EXPECT_TRUE(BlocksPreservedIn(lG, TVelmarStrip{}));

  struct TCase {
    const char* Name;
    void (*Change)(TVelmarStrip&);
  };
  // Each case breaks one condition. A length of 1499 ends at 1999, one short of the old end at
  // 2000; another splice allowance is enough even with the geometry unchanged.
  const std::vector<TCase> lBroken = {
      {"shifted block", [](TVelmarStrip& aS) { aS.Blocks[1].OffsetX += 1; }},
      {"other member", [](TVelmarStrip& aS) { aS.Blocks[1].Members[0].OffsetY = 1; }},
      {"other kind", [](TVelmarStrip& aS) { aS.Blocks[1].Kind = bkSet; }},
      {"ends short", [](TVelmarStrip& aS) { aS.StripLength = 1499; }},
      {"other row", [](TVelmarStrip& aS) { aS.Y = 10; }},
      {"other splice allowance", [](TVelmarStrip& aS) { aS.RightSpliceAllowance = 5; }},
  };
  for (const TCase& lCase : lBroken) {
    SCOPED_TRACE(lCase.Name);
    // A fresh copy for each case keeps the changes from adding up.
    TKvVelmarCandidate lC = lGrown;
    lCase.Change(lC.Strips[0]);
    EXPECT_FALSE(StripsPreservedIn(lBase, lC));
  }
}
