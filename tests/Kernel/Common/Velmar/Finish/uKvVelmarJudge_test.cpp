/*
 * Checks how a roll layout is priced, cloned, compared and edited, using small layouts whose money
 * terms can be worked out by hand. Lengths are in units of 1/100000 m, so 500000 by 50000 is 5 m
 * by 0.5 m, or 2.5 m². The helpers build a roll, belts and strips; each test then fills in cuts,
 * waste and remnants before calling the judge. Strips hold raw pointers to belts owned by the
 * test's unique_ptrs, so those must outlive the layouts that use them.
 */
#include "Velmar/Finish/uKvVelmarJudge.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "uZrExceptions.h"

namespace {

// A search candidate holding the given layout.
TVelmarOptimizerCandidate SearchCandidate(const TKvVelmarCandidate& aLayout) {
  TVelmarOptimizerCandidate lC;
  // Assigning through a base reference copies the layout part alone; the fields that the search
  // candidate adds keep their default values.
  static_cast<TKvVelmarCandidate&>(lC) = aLayout;
  return lC;
}

// A roll of 10 m by 1 m (10 m²) at 5 per m².
TKvVelmarCandidate Roll10m() {
  TKvVelmarCandidate lC = VelmarRoll(1000000, 100000, false);
  lC.Material.PricePerSqM = 5.0;
  lC.Material.Reusable.ValueFactor = 0.5;
  return lC;
}

// The priority goes in twice, through the constructor and as PlanningPriority, so the two agree
// whichever one the judge reads.
std::unique_ptr<TKvVelmarPiece> Belt(std::int64_t aId, double aPrice, int aPriority = 5, double aWeight = 1.0) {
  auto lPiece = std::make_unique<TKvVelmarPiece>(aId, 500000, 50000, 1, aPriority, aWeight, false, aPrice, 0.0);
  lPiece->PlanningPriority = aPriority;
  return lPiece;
}

// One strip of the given belts, one after the other along the roll.
TVelmarStrip BeltStrip(std::int64_t aY, const std::vector<const TKvVelmarPiece*>& aBelts) {
  // The strip is as long as its belts together: two belts give 1000000, the full length of the
  // roll from Roll10m.
  TVelmarStrip lS = VelmarStrip(0, aY, 500000 * static_cast<std::int64_t>(aBelts.size()), 50000);
  std::int64_t lX = 0;
  for (const TKvVelmarPiece* lBelt : aBelts) {
    lS.Blocks[0].Members.push_back({lBelt, lX, 0, 500000, 50000, false});
    lX += 500000;
  }
  return lS;
}

TVelmarStairWaste OneStep(const TVelmarRect& aRect) {
  TVelmarStairWaste lStair;
  lStair.Steps.push_back(aRect);
  return lStair;
}

}  // namespace

TEST(VelmarJudge, RescoringWorksOutEveryMoneyTerm) {
  auto lA = Belt(1, 100.0);
  auto lB = Belt(2, 50.0);
  TKvVelmarCandidate lC = Roll10m();
  // Two belts of 2.5 m² bring in 100 + 50 and leave 5 of the 10 m² unplaced. Waste is charged on
  // all 5 m² at 5 each, although 2 m² of it is also listed as a remnant.
  lC.Strips.push_back(BeltStrip(0, {lA.get(), lB.get()}));  // 5 m² placed
  lC.Cuts = {{vcdHorizontal, 0, 50000, 1000000, 50000}};    // 10 m of cut
  // The device and material rates add up: 10 m × (0.25 + 0.75) = 10.
  lC.Device.CutCostPerMeter = 0.25;
  lC.Material.CutCostPerMeter = 0.75;
  // The boost is area × price × value factor, 2 × 5 × 0.5 = 5, and the single remnant costs one
  // ReuseCost of 3.
  lC.ReusableWaste = {OneStep({0, 50000, 400000, 50000})};  // 2 m²
  lC.Material.ReuseCost = 3.0;
  RescoreCandidate(lC, TVelmarJudgeSettings{});
  EXPECT_DOUBLE_EQ(lC.Income, 150.0);
  EXPECT_DOUBLE_EQ(lC.WasteCost, 5.0 * 5.0);
  EXPECT_DOUBLE_EQ(lC.CuttingCost, 10.0);
  EXPECT_DOUBLE_EQ(lC.IncomeBoost, 2.0 * 5.0 * 0.5);
  EXPECT_DOUBLE_EQ(lC.ReuseHandlingCost, 3.0);
  EXPECT_DOUBLE_EQ(lC.SearchBonus, 0.0);

  // The suggested remnants add their surplus, unless the switch leaves it out.
  lC.SuggestedReusable = {OneStep({0, 50000, 1000000, 50000})};
  // The suggestion covers 5 m² against 2 m² of actual remnants. The 3 m² surplus is added to the 2
  // m², which gives 5 × 5 × 0.5 = 12.5 and not the 17.5 of counting both in full.
  RescoreCandidate(lC, TVelmarJudgeSettings{});
  EXPECT_DOUBLE_EQ(lC.IncomeBoost, 5.0 * 5.0 * 0.5);
  lC.Switches.NoSuggestedScore = true;
  RescoreCandidate(lC, TVelmarJudgeSettings{});
  EXPECT_DOUBLE_EQ(lC.IncomeBoost, 2.0 * 5.0 * 0.5);

  // Members over more than the usable area leave no waste to pay for.
  lC.Strips.push_back(BeltStrip(50000, {lA.get(), lB.get()}));
  lC.Strips.push_back(BeltStrip(50000, {lA.get()}));
  // Five belts now make 12.5 m² on a 10 m² roll; the unplaced area of -2.5 m² is held at zero, so
  // it never turns into income.
  RescoreCandidate(lC, TVelmarJudgeSettings{});
  EXPECT_DOUBLE_EQ(lC.WasteCost, 0.0);
}

// With the searched remnant value, the remnants the layout yields once cut are paid for: pieces stacked on one
// right edge are handled as one remnant, and plain waste of reusable size counts too.
TEST(VelmarJudge, SearchedRemnantValueCountsTheProjectedRemnants) {
  TKvVelmarCandidate lC = Roll10m();
  lC.Material.ReuseCost = 3.0;
  lC.Material.Reusable.RemnantPenaltySchedule = {1.0};
  // These measure 2, 1 and 1 m². The first two meet at y = 50000 and both end at x = 1000000; the
  // third ends at x = 200000.
  lC.ReusableWaste = {OneStep({600000, 0, 400000, 50000}), OneStep({800000, 50000, 200000, 50000}),
                      OneStep({0, 50000, 200000, 50000})};
  lC.Waste = {{0, 0, 200000, 50000}};  // on top of the third remnant, same right edge
  TVelmarJudgeSettings lS;
  // With the setting off, the list is taken as it stands: three remnants at 3 each are 9, and 4 m²
  // are credited.
  RescoreCandidate(lC, lS);
  EXPECT_DOUBLE_EQ(lC.ReuseHandlingCost, 9.0);
  EXPECT_DOUBLE_EQ(lC.IncomeBoost, 4.0 * 5.0 * 0.5);
  lS.SearchRemnantValue = true;
  // With it on, the first two join into one, and the third joins the plain waste above it. Two
  // handlings cost 6, while the credited area grows to 5 m² by the 1 m² of waste.
  RescoreCandidate(lC, lS);
  EXPECT_DOUBLE_EQ(lC.ReuseHandlingCost, 6.0);
  EXPECT_DOUBLE_EQ(lC.IncomeBoost, 5.0 * 5.0 * 0.5);
}

TEST(VelmarJudge, ClonesAreDeepRescoredAndWithoutSuggestions) {
  auto lA = Belt(1, 100.0);
  TVelmarOptimizerCandidate lSource = SearchCandidate(Roll10m());
  lSource.Strips.push_back(BeltStrip(0, {lA.get()}));
  lSource.Cuts = {{vcdVertical, 500000, 0, 500000, 50000}};
  lSource.Waste = {{500000, 0, 500000, 50000}};
  lSource.AbsorbedWaste = {{0, 99000, 1000000, 1000}};
  lSource.ReusableWaste = {OneStep({0, 50000, 1000000, 49000})};
  lSource.SuggestedReusable = lSource.ReusableWaste;
  lSource.IsRecursiveLayout = true;
  // The count differs from the one belt placed, which shows that the clone carries the stored
  // value over and does not count the members again.
  lSource.SetPieceCount(7);
  lSource.Income = 1e9;  // stale terms never survive a clone
  lSource.RequiredPreservationKnown = true;
  lSource.RequiredPreservationMet = true;
  TVelmarJudgeSettings lS;
  // The clone's income is worked out anew from its strips, so 1e9 becomes the 100.0 of the one
  // belt. The suggestions are dropped while the actual remnants stay.
  const auto lCopy = CloneCandidate(lSource, lS);
  EXPECT_EQ(lCopy->Strips.size(), 1u);
  EXPECT_EQ(lCopy->Cuts, lSource.Cuts);
  EXPECT_EQ(lCopy->Waste, lSource.Waste);
  EXPECT_EQ(lCopy->AbsorbedWaste, lSource.AbsorbedWaste);
  EXPECT_EQ(lCopy->ReusableWaste.size(), 1u);
  EXPECT_TRUE(lCopy->SuggestedReusable.empty());
  EXPECT_TRUE(lCopy->IsRecursiveLayout);
  EXPECT_EQ(lCopy->PieceCount(), 7);
  EXPECT_DOUBLE_EQ(lCopy->Income, 100.0);
  EXPECT_TRUE(lCopy->RequiredPreservationKnown && lCopy->RequiredPreservationMet);

  // Once required preservation is active, a clone depends on the result cached in its source. A
  // known result is enough; an unknown one throws instead of being passed on.
  lS.RequiredPreservationActive = true;
  EXPECT_NO_THROW(CloneCandidate(lSource, lS));
  lSource.RequiredPreservationKnown = false;
  try {
    CloneCandidate(lSource, lS);
    FAIL() << "no exception";
  } catch (const EInvalidOpException& lE) {
    EXPECT_STREQ(lE.what(), "Required preservation clone source cache is not initialized");
  }
  // A plain candidate has no such cache at all, and this gets a message of its own, apart from the
  // uninitialised case.
  const TKvVelmarCandidate lPlain = Roll10m();
  try {
    CloneCandidate(lPlain, lS);
    FAIL() << "no exception";
  } catch (const EInvalidOpException& lE) {
    EXPECT_STREQ(lE.what(), "Required preservation clone source has no optimizer cache");
  }
}

TEST(VelmarJudge, CompareCandidatesTakesTheFirstDecisiveStep) {
  // The heavy belt weighs 9 against 2 for a pair of light ones, so weight and count pull in
  // opposite directions.
  auto lHeavy = Belt(1, 10.0, 5, 9.0);
  auto lLight = Belt(2, 10.0, 5, 1.0);
  auto lTop = Belt(3, 10.0, 1, 1.0);
  auto lWide = std::make_unique<TKvVelmarPiece>(4, 500000, 90000, 1, 5, 1.0, false, 10.0, 0.0);
  lWide->PlanningPriority = 5;
  TVelmarStrip lWideStrip = VelmarStrip(0, 0, 500000, 90000);
  lWideStrip.Blocks[0].Members.push_back({lWide.get(), 0, 0, 500000, 90000, false});

  auto lLayout = [&](const std::vector<TVelmarStrip>& aStrips, int aRemnants) {
    TKvVelmarCandidate lC = Roll10m();
    lC.Strips = aStrips;
    // The remnants are identical copies, so two layouts with the same strips differ in nothing but
    // the number of entries here.
    for (int lI = 0; lI < aRemnants; ++lI) lC.ReusableWaste.push_back(OneStep({900000, 0, 100000, 10000}));
    return lC;
  };
  const TKvVelmarCandidate lOneHeavy = lLayout({BeltStrip(0, {lHeavy.get()})}, 0);
  const TKvVelmarCandidate lTwoLight = lLayout({BeltStrip(0, {lLight.get(), lLight.get()})}, 0);
  const TKvVelmarCandidate lOneWide = lLayout({lWideStrip}, 0);
  const TKvVelmarCandidate lOneLight = lLayout({BeltStrip(0, {lLight.get()})}, 0);
  const TKvVelmarCandidate lOneLightTwoRemnants = lLayout({BeltStrip(0, {lLight.get()})}, 2);
  const TKvVelmarCandidate lOneTop = lLayout({BeltStrip(0, {lTop.get()})}, 0);

  // The cases hold references, so the layouts above have to stay alive until the loop is done.
  struct TCase {
    const char* Name;
    const TKvVelmarCandidate& A;
    const TKvVelmarCandidate& B;
    TVelmarJudgeSettings Settings;
    int Expected;
  };
  TVelmarJudgeSettings lByWeight;
  lByWeight.PieceSelectionMode = "BYWEIGHT";
  TVelmarJudgeSettings lAreaFirst;
  lAreaFirst.PreferAreaFirst = true;
  TVelmarJudgeSettings lFewer;
  lFewer.PreferFewerRemnants = true;
  TVelmarJudgeSettings lOptional;
  // With the threshold at 1 no belt here is optional. One belt of priority 1 then outranks two of
  // priority 5, while a mere difference in count within priority 5 returns 0 unless RollCountFirst
  // is set.
  lOptional.OptionalPriorityBelow = 1;
  TVelmarJudgeSettings lOptionalCounts = lOptional;
  lOptionalCounts.RollCountFirst = true;
  const std::vector<TCase> lCases = {
      {"more placed wins", lTwoLight, lOneHeavy, {}, 1},
      {"weight before count", lOneHeavy, lTwoLight, lByWeight, 1},
      {"area before count", lOneWide, lTwoLight, lAreaFirst, -1},
      {"equal without preferences is undecided", lOneLightTwoRemnants, lOneLight, {}, 0},
      {"fewer remnants", lOneLight, lOneLightTwoRemnants, lFewer, 1},
      {"a first-tier belt decides", lOneTop, lTwoLight, lOptional, 1},
      {"with a threshold the count leaves it open", lTwoLight, lOneLight, lOptional, 0},
      {"unless counts come first", lTwoLight, lOneLight, lOptionalCounts, 1},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    EXPECT_EQ(CompareCandidates(lCase.A, lCase.B, lCase.Settings), lCase.Expected);
    // Swapping the operands must flip the sign and keep 0 at 0, otherwise the winner would depend
    // on the order in which candidates are met.
    EXPECT_EQ(CompareCandidates(lCase.B, lCase.A, lCase.Settings), -lCase.Expected);
  }
}

TEST(VelmarJudge, TieBreakAndTheBetterPredicates) {
  TKvVelmarCandidate lA = Roll10m();
  TKvVelmarCandidate lB = Roll10m();
  lA.Income = 10.0;
  // The gap of 5e-8 is too small to count as a better score, so neither side wins in either order.
  lB.Income = 10.0 + 5e-8;
  lA.WasteCost = 1.0;
  lB.WasteCost = 1.0;
  EXPECT_FALSE(CandidateTieBreak(lA, lB));  // equal costs: the incumbent stays
  EXPECT_FALSE(CandidateTieBreak(lB, lA));
  // Half a unit more of both cost and income keeps the score level at 9, so the lower total cost,
  // 1.0 against 1.5, decides for lB.
  lA.CuttingCost = 0.5;
  lA.Income = 10.5;  // same score, higher cost
  EXPECT_TRUE(CandidateTieBreak(lB, lA));
  lB.SearchBonus = 1.0;
  EXPECT_TRUE(CandidateTieBreak(lB, lA));
  EXPECT_FALSE(CandidateTieBreak(lA, lB));

  // With a threshold, a different placed count goes to the tie-break.
  auto lBelt = Belt(1, 10.0);
  TKvVelmarCandidate lMore = Roll10m();
  lMore.Strips.push_back(BeltStrip(0, {lBelt.get(), lBelt.get()}));
  TKvVelmarCandidate lLess = Roll10m();
  lLess.Strips.push_back(BeltStrip(0, {lBelt.get()}));
  // The layout with fewer belts gets the higher income, so the count and the tie-break favour
  // different layouts.
  lLess.Income = 100.0;
  TVelmarJudgeSettings lS;
  lS.OptionalPriorityBelow = 3;
  EXPECT_TRUE(IsBetterCandidate(&lLess, &lMore, lS));
  EXPECT_FALSE(IsBetterCandidate(&lLess, &lMore, TVelmarJudgeSettings{}));
  // A missing incumbent loses to a candidate, and a missing candidate never wins.
  EXPECT_TRUE(IsBetterCandidate(&lLess, nullptr, lS));
  EXPECT_FALSE(IsBetterCandidate(nullptr, &lLess, lS));

  // A required anchor overrides the order both ways.
  lS.RequiredTest = [&](const TKvVelmarCandidate& aC) { return &aC == &lMore; };
  EXPECT_FALSE(IsBetterCandidate(&lLess, &lMore, lS));
  EXPECT_TRUE(IsBetterCandidate(&lMore, &lLess, lS));
  EXPECT_FALSE(IsBetterCandidate(&lLess, nullptr, lS));
  EXPECT_TRUE(IsBetterCandidateUnanchored(&lLess, &lMore, lS));
}

TEST(VelmarJudge, SamePlacedPiecesCountsEachSource) {
  auto lA = Belt(1, 10.0);
  auto lB = Belt(2, 10.0);
  TKvVelmarCandidate lAab = Roll10m();
  // The order and the split over strips do not matter, but the number per belt does: A, A, B
  // equals B, A, A and differs from A, B, B, although all of them place three belts.
  lAab.Strips = {BeltStrip(0, {lA.get(), lA.get()}), BeltStrip(50000, {lB.get()})};
  TKvVelmarCandidate lBaa = Roll10m();
  lBaa.Strips = {BeltStrip(0, {lB.get(), lA.get()}), BeltStrip(50000, {lA.get()})};
  TKvVelmarCandidate lAbb = Roll10m();
  lAbb.Strips = {BeltStrip(0, {lA.get(), lB.get()}), BeltStrip(50000, {lB.get()})};
  EXPECT_TRUE(SamePlacedPieces(&lAab, &lBaa));
  EXPECT_FALSE(SamePlacedPieces(&lAab, &lAbb));
  EXPECT_FALSE(SamePlacedPieces(&lAab, nullptr));
  lBaa.Strips.pop_back();
  EXPECT_FALSE(SamePlacedPieces(&lAab, &lBaa));
}

TEST(VelmarJudge, CutsRectsAndGroups) {
  TKvVelmarCandidate lC = Roll10m();
  // This limit sorts the rectangles below: a shorter side of 10000 goes to waste, one of 50000
  // becomes a remnant, and a rectangle of zero width is dropped.
  lC.Material.Reusable.MinShorterLength = 20000;
  // Start and end are the same point, so no cut is recorded.
  AddCut(lC, vcdVertical, 10, 0, 10, 0);
  AddCut(lC, vcdHorizontal, 0, 5, 100, 5);
  EXPECT_EQ(lC.Cuts, (std::vector<TVelmarCut>{{vcdHorizontal, 0, 5, 100, 5}}));
  EmitRectAsReusableOrWaste(lC, {0, 0, 0, 50000});
  EmitRectAsReusableOrWaste(lC, {0, 0, 100000, 10000});
  EmitRectAsReusableOrWaste(lC, {0, 10000, 100000, 50000});
  EXPECT_EQ(lC.Waste, (std::vector<TVelmarRect>{{0, 0, 100000, 10000}}));
  EXPECT_EQ(lC.ReusableWaste.size(), 1u);
  // Without strips the highest group is 0; with the groups -2 and 4 it is 4.
  EXPECT_EQ(MaxStripGroupId(lC), 0);
  lC.Strips = {VelmarStrip(0, 0, 10, 10), VelmarStrip(0, 10, 10, 10)};
  lC.Strips[1].GroupId = 4;
  lC.Strips[0].GroupId = -2;
  EXPECT_EQ(MaxStripGroupId(lC), 4);
}
