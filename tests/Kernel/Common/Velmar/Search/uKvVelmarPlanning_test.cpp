/*
 * Checks how belts are split into mandatory and optional planning units and how that split steers
 * filtering, admission and pending lists. One fixture supplies five belts, optimizers with a
 * chosen threshold, and pending lists made from belt indexes. A threshold of 0 turns the
 * optional-priority mode off, which several tests use as the counter-case. The admission state has
 * to be opened by BeginPlanningAdmission before occurrences are admitted or released, and closed
 * afterwards.
 */
#include "Velmar/Search/uKvVelmarPlanning.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The planning priority is set after construction because it is a field of its own and not among
// the constructor arguments used here.
std::unique_ptr<TKvVelmarPiece> Belt(std::int64_t aId, int aPlanningPriority, std::int64_t aLength = 500,
                                     std::int64_t aWidth = 100) {
  auto lPiece = std::make_unique<TKvVelmarPiece>(aId, aLength, aWidth, 2, 0, 1.0, false, 1.0, 0.0);
  lPiece->PlanningPriority = aPlanningPriority;
  return lPiece;
}

// Belts: 0 mandatory (priority 5), 1 mandatory (priority 3), 2 optional (priority 1), 3 virtual of one mandatory
// and one optional member, 4 mandatory but too long for the roll unless turned.
struct TPlanningFixture {
  TPlanningFixture() {
    Pieces.Add(Belt(1, 5));
    Pieces.Add(Belt(2, 3));
    Pieces.Add(Belt(3, 1));
    // Its own priority 0 would make it optional; its units are counted from the two members
    // instead, one with priority 4 and one with 0.
    auto& lVirtual = Pieces.Add(Belt(4, 0));
    lVirtual.VirtualMembers.emplace_back(Belt(41, 4), 0, 0, 250, 100, false);
    lVirtual.VirtualMembers.emplace_back(Belt(42, 0), 250, 0, 250, 100, false);
    Pieces.Add(Belt(5, 4, 2500, 200));
  }
  std::unique_ptr<TKvVelmarOptimizer> Make(int aOptionalBelow, TVelmarOptimizerSwitches aSwitches = {}) {
    TVelmarOptimizerConfig lConfig;
    lConfig.OptionalPriorityBelow = aOptionalBelow;
    TVelmarRollConfig lRoll;
    lRoll.RollLength = 2000;
    lRoll.RollWidth = 3000;
    return std::make_unique<TKvVelmarOptimizer>(Pieces, lConfig, TVelmarDeviceConfig{}, TVelmarMaterialConfig{}, lRoll,
                                                aSwitches);
  }
  // An entry's index is its place in this list, not the belt's index: in Pending({0, 2, 1}) entry
  // 2 is belt 1.
  std::vector<TPendingPiece> Pending(std::vector<int> aIndexes) const {
    std::vector<TPendingPiece> lList;
    for (int lIndex : aIndexes)
      lList.push_back(MakePendingPiece(Pieces[lIndex], static_cast<int>(lList.size()), false));
    return lList;
  }
  TKvVelmarPieces Pieces;
};

}  // namespace

TEST(VelmarPlanning, UnitsOfPlainAndVirtualBelts) {
  TPlanningFixture lF;
  auto lOptimizer = lF.Make(2);
  int lTotal = 0;
  // The result tells whether the belt has a mandatory unit, while the total counts both kinds:
  // true and 2 here, false for the optional belt 2.
  EXPECT_TRUE(PlanningUnitsOf(*lOptimizer, &lF.Pieces[3], lTotal));
  EXPECT_EQ(lTotal, 2);
  EXPECT_EQ(MandatoryPlanningUnits(*lOptimizer, &lF.Pieces[3]), 1);
  EXPECT_FALSE(PlanningUnitsOf(*lOptimizer, &lF.Pieces[2], lTotal));
  std::int64_t lMandatory = 0;
  std::int64_t lOptional = 0;
  ASSERT_TRUE(TryChargedPlanningPieceTotals(*lOptimizer, &lF.Pieces[3], lMandatory, lOptional));
  EXPECT_EQ(lMandatory, 1);
  EXPECT_EQ(lOptional, 1);
  EXPECT_EQ(lOptimizer->WorkScanElems(), 3);  // the virtual belt and its two members
  EXPECT_THROW(TryChargedPlanningPieceTotals(*lOptimizer, nullptr, lMandatory, lOptional), EArgumentNilException);

  // Without a threshold nothing is charged, and a negative priority still counts as optional.
  auto lPlain = lF.Make(0);
  auto lNegative = Belt(9, -1);
  ASSERT_TRUE(TryChargedPlanningPieceTotals(*lPlain, lNegative.get(), lMandatory, lOptional));
  EXPECT_EQ(lOptional, 1);
  EXPECT_EQ(lPlain->WorkScanElems(), 0);

  // Past the set-up deadline the active set-up totals give up.
  lOptimizer->SetClock([] { return std::uint64_t{50}; });
  // The clock stands at 50, so a cap of 40 has passed and the totals are refused; the cap of 60
  // below lets the same call succeed.
  lOptimizer->RunState().AbsoluteSetupDeadlineEnabled = true;
  lOptimizer->RunState().HardDeadlineCap = 40;
  EXPECT_FALSE(TryActiveSetupPlanningPieceTotals(*lOptimizer, &lF.Pieces[3], lMandatory, lOptional));
  lOptimizer->RunState().HardDeadlineCap = 60;
  EXPECT_TRUE(TryActiveSetupPlanningPieceTotals(*lOptimizer, &lF.Pieces[3], lMandatory, lOptional));
}

TEST(VelmarPlanning, FiltersOfTheRoot) {
  TPlanningFixture lF;
  auto lOptimizer = lF.Make(2);
  const TKvVelmarPiece* lLong = &lF.Pieces[4];
  // 2500 is longer than the roll's 2000. Turned, the belt needs 200 by 2500, which the width of
  // 3000 allows.
  EXPECT_TRUE(PieceCannotFitRoll(*lOptimizer, lLong));
  EXPECT_FALSE(PieceCannotFitRoll(*lOptimizer, &lF.Pieces[0]));
  lF.Pieces[4].CanRotate = true;
  EXPECT_FALSE(PieceCannotFitRoll(*lOptimizer, lLong));
  // Turning is switched off again so that the next result can only come from the required anchor,
  // which is exempt from the filter.
  lF.Pieces[4].CanRotate = false;
  lOptimizer->SetRequiredAnchor(lLong, 1, false);
  EXPECT_FALSE(PieceCannotFitRoll(*lOptimizer, lLong));
  TVelmarOptimizerSwitches lNoFilter;
  lNoFilter.NoRootFitFilter = true;
  // A new optimizer has no required anchor, so here the switch alone disables the filter, and in
  // the next line the threshold 0.
  EXPECT_FALSE(PieceCannotFitRoll(*lF.Make(2, lNoFilter), lLong));
  EXPECT_FALSE(PieceCannotFitRoll(*lF.Make(0), lLong));

  lOptimizer->RunState().PieceFilterMode = 1;
  // Mode 1 keeps belts with a mandatory unit, so one mandatory member is enough for the virtual
  // belt. Mode 2 lets the optional belt through.
  EXPECT_TRUE(PieceFilterAccepts(*lOptimizer, &lF.Pieces[3]));
  EXPECT_FALSE(PieceFilterAccepts(*lOptimizer, &lF.Pieces[2]));
  lOptimizer->RunState().PieceFilterMode = 2;
  EXPECT_TRUE(PieceFilterAccepts(*lOptimizer, &lF.Pieces[2]));
}

TEST(VelmarPlanning, AdmissionKeepsOptionalBeltsBackWhileMandatoryOnesArePending) {
  TPlanningFixture lF;
  auto lOptimizer = lF.Make(2);
  // Pending: mandatory 5, optional, mandatory 3.
  const std::vector<TPendingPiece> lPending = lF.Pending({0, 2, 1});
  TVelmarAdmissionState lState;
  ASSERT_TRUE(BeginPlanningAdmission(*lOptimizer, lState, lPending, {}, {}, 0));
  // Two mandatory entries are pending, but the scope opens with entry 0 already taken, which
  // leaves only entry 2.
  EXPECT_EQ(lState.MandatoryCount, 1);
  EXPECT_FALSE(PieceAdmissible(*lOptimizer, &lF.Pieces[2], &lPending, &lState));
  AdmitPendingIndex(*lOptimizer, lState, lPending, 2);
  // Admitting the same index again must not lower the count a second time.
  AdmitPendingIndex(*lOptimizer, lState, lPending, 2);
  EXPECT_EQ(lState.MandatoryCount, 0);
  EXPECT_TRUE(PieceAdmissible(*lOptimizer, &lF.Pieces[2], &lPending, &lState));
  ReleaseOccurrence(*lOptimizer, lState, lPending[2]);
  EXPECT_EQ(lState.MandatoryCount, 1);
  EndPlanningAdmission(lState);
  EXPECT_EQ(lState.MandatoryCount, 0);
  AdmitOccurrence(*lOptimizer, lState, lPending[0]);  // no scope: nothing happens
  EXPECT_EQ(lState.MandatoryCount, 0);

  TVelmarAdmissionState lBroken;
  // A consumed set alone does not make an open scope: this state never went through
  // BeginPlanningAdmission, so admitting raises instead of being ignored like the closed state
  // above.
  lBroken.Consumed = std::make_unique<TRequiredOccurrenceSet>();
  EXPECT_THROW(AdmitOccurrence(*lOptimizer, lBroken, lPending[0]), EInvalidOpException);

  // Without a state: a choice is refused when a pending entry outranks it.
  EXPECT_FALSE(RemovalSetAdmissible(*lOptimizer, &lPending, {2}, nullptr));
  EXPECT_FALSE(RemovalSetAdmissible(*lOptimizer, &lPending, {1, 2}, nullptr));
  EXPECT_TRUE(RemovalSetAdmissible(*lOptimizer, &lPending, {0}, nullptr));
  EXPECT_TRUE(RemovalSetAdmissible(*lOptimizer, &lPending, {0, 2}, nullptr));
  EXPECT_TRUE(BlockConfigAdmissible(*lOptimizer, &lPending, {lPending[0], lPending[2]}, {0, 2}, nullptr));
  TVelmarBlock lBlock;
  lBlock.Members.push_back({&lF.Pieces[1], 0, 0, 500, 100, false});
  EXPECT_FALSE(BlockAdmissible(*lOptimizer, &lPending, lBlock, nullptr));
  // Outside the optional-priority mode every choice is admissible.
  EXPECT_TRUE(RemovalSetAdmissible(*lF.Make(0), &lPending, {2}, nullptr));
}

TEST(VelmarPlanning, PendingListsWithoutEntries) {
  TPlanningFixture lF;
  auto lOptimizer = lF.Make(2);
  const std::vector<TPendingPiece> lPending = lF.Pending({0, 2, 1, 3});
  int lMandatoryRemoved = -1;
  // Index 2 is named twice and 9 lies past the end; both are tolerated. Entries 2 and 1 go, and of
  // these only entry 2, belt 1, is mandatory.
  auto lLeft = PendingWithoutIndexes(*lOptimizer, lPending, {2, 1, 2, 9}, lMandatoryRemoved);
  ASSERT_NE(lLeft, nullptr);
  EXPECT_EQ(lMandatoryRemoved, 1);
  ASSERT_EQ(lLeft->size(), 2U);
  EXPECT_EQ((*lLeft)[0].Source, &lF.Pieces[0]);
  EXPECT_EQ((*lLeft)[1].Source, &lF.Pieces[3]);
  EXPECT_EQ(lOptimizer->WorkScanElems(), 3 + 4);  // three distinct indexes, four entries
  auto lOne = PendingWithoutIndex(*lOptimizer, lPending, 0);
  ASSERT_NE(lOne, nullptr);
  EXPECT_EQ(lOne->size(), 3U);

  TKvVelmarCandidate lCandidate;
  lCandidate.Strips.emplace_back();
  lCandidate.Strips[0].Blocks.emplace_back();
  for (int lIndex : {0, 2, 3})
    lCandidate.Strips[0].Blocks[0].Members.push_back({&lF.Pieces[lIndex], 0, 0, 1, 1, false});
  // Belt 0 and one virtual member are mandatory, belt 2 and the other member optional, so both
  // counts are 2. The 1 by 1 sizes play no part.
  EXPECT_EQ(PlacedMandatoryUnits(*lOptimizer, lCandidate), 2);
  EXPECT_EQ(PlacedOptionalUnits(*lOptimizer, lCandidate), 2);

  // A spent budget leaves no list.
  TVelmarOptimizerConfig lConfig;
  lConfig.OptionalPriorityBelow = 2;
  // Pays for two scan elements, while removing one index from four entries needs five.
  lConfig.WorkBudget = 18 * 2;
  TKvVelmarOptimizer lTight(lF.Pieces, lConfig, TVelmarDeviceConfig{}, TVelmarMaterialConfig{}, TVelmarRollConfig{},
                            TVelmarOptimizerSwitches{});
  EXPECT_EQ(PendingWithoutIndexes(lTight, lPending, {0}, lMandatoryRemoved), nullptr);
}
