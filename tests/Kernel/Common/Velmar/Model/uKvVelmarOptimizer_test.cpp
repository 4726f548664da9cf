/*
 * Exercises the optimizer's bookkeeping without running a search: refusals, obligations, work
 * charges, stop conditions, setup orders and new candidates. TFixture supplies two belts and a
 * clock moved by hand, and Make builds an optimizer whose first argument decides the mode: above 0
 * belts below that priority are optional and work charges are counted, at 0 the ordinary mode
 * accepts most charges without booking them. Several tests write to RunState directly to put the
 * optimizer into a state and then read back what a call left there. Charges add up within one
 * optimizer and a failed accounting stays failed, so the order of calls inside a test matters.
 */
#include "Velmar/Model/uKvVelmarOptimizer.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The planning priority is set after construction; it decides whether a belt is optional under the
// threshold given to Make. The caller receives ownership and passes it on to the piece list.
std::unique_ptr<TKvVelmarPiece> Belt(std::int64_t aId, int aQuantity, int aPlanningPriority) {
  auto lPiece = std::make_unique<TKvVelmarPiece>(aId, 500, 100, aQuantity, 0, 1.0, false, 1.0, 0.0);
  lPiece->PlanningPriority = aPlanningPriority;
  return lPiece;
}

// Two belts: id 1 of priority 5 (quantity 3) and id 2 of priority 1 (quantity 1).
struct TFixture {
  TFixture() {
    Pieces.Add(Belt(1, 3, 5));
    Pieces.Add(Belt(2, 1, 1));
  }
  // With a threshold of 3, belt 2 of priority 1 is optional and belt 1 of priority 5 is mandatory.
  // A budget or hard cap of 0 sets no limit.
  std::unique_ptr<TKvVelmarOptimizer> Make(int aOptionalBelow = 0, std::int64_t aBudget = 0,
                                           std::int64_t aHardCap = 0) {
    TVelmarOptimizerConfig lConfig;
    lConfig.OptionalPriorityBelow = aOptionalBelow;
    lConfig.WorkBudget = aBudget;
    lConfig.WorkBudgetHardCap = aHardCap;
    auto lOptimizer =
        std::make_unique<TKvVelmarOptimizer>(Pieces, lConfig, TVelmarDeviceConfig{}, TVelmarMaterialConfig{},
                                             TVelmarRollConfig{}, TVelmarOptimizerSwitches{});
    // The clock reads Tick through this, so the fixture must outlive the optimizer and must not be
    // moved.
    lOptimizer->SetClock([this] { return Tick; });
    return lOptimizer;
  }
  TKvVelmarPieces Pieces;
  // Starts above 0 and below the deadlines that the tests set, so that time passes only when a
  // test assigns a new value.
  std::uint64_t Tick = 1000;
};

struct TRefusal {
  const char* Name;
  std::function<void()> Check;
  // Compared with ClassName(), because the catch below takes every Exception and would otherwise
  // let a wrong kind with the right text pass.
  const char* Kind;
  const char* Message;
};

void ExpectRefusals(const std::vector<TRefusal>& aCases) {
  for (const auto& lCase : aCases) {
    SCOPED_TRACE(lCase.Name);
    try {
      lCase.Check();
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const Exception& lError) {
      EXPECT_EQ(lError.ClassName(), lCase.Kind);
      EXPECT_EQ(std::string(lError.what()), lCase.Message);
    }
  }
}

// The piece list is empty on purpose: a refusal can then come only from the material settings and
// the switch, not from a belt.
void Create(double aSetupCost, std::int64_t aEndLoss, std::int64_t aSmallWidth, bool aSearchRemnantValue) {
  TKvVelmarPieces lPieces;
  TVelmarMaterialConfig lMaterial;
  lMaterial.Reusable.LargeMachineExtraSetupCost = aSetupCost;
  lMaterial.Reusable.LargeMachineExpectedEndLoss = aEndLoss;
  lMaterial.Reusable.SmallMachineMaxWidth = aSmallWidth;
  TVelmarOptimizerSwitches lSwitches;
  lSwitches.SearchRemnantValue = aSearchRemnantValue;
  TKvVelmarOptimizer lOptimizer(lPieces, TVelmarOptimizerConfig{}, TVelmarDeviceConfig{}, lMaterial,
                                TVelmarRollConfig{}, lSwitches);
}

// Size and weight are given apart from the source, so one belt can stand behind pieces of
// different sizes. The source is a plain pointer, and the belt must outlive the result.
TPendingPiece Pending(const TKvVelmarPiece& aPiece, std::int64_t aLength, std::int64_t aWidth, double aWeight) {
  TPendingPiece lP;
  lP.Source = &aPiece;
  lP.EffLength = aLength;
  lP.EffWidth = aWidth;
  lP.Weight = aWeight;
  return lP;
}

}  // namespace

TEST(VelmarOptimizer, RefusalsOfTheConstructorAndTheObligations) {
  TFixture lF;
  auto lOptimizer = lF.Make(3);
  const TKvVelmarPiece& lMandatory = lF.Pieces[0];
  const TKvVelmarPiece& lOptional = lF.Pieces[1];
  // Built with the same constructor arguments as belt 1 but not in the list. Its refusal shows
  // that membership is decided by address, not by content.
  const TKvVelmarPiece lLookAlike(1, 500, 100, 3, 0, 1.0, false, 1.0, 0.0);
  // Rows for the obligations break one rule each against a list where belt 1 has a quantity of 3:
  // minimum 0 is too low, 4 and 5 are too high. The material rows show that a positive setup cost
  // or end loss needs a positive small machine width and excludes the searched remnant value.
  ExpectRefusals({
      {"setup cost NaN", [] { Create(std::nan(""), 0, 100, false); }, "EArgumentException",
       "machineHandling.largeMachineExtraSetupCost must be a finite nonnegative number."},
      {"setup cost negative", [] { Create(-0.5, 0, 100, false); }, "EArgumentException",
       "machineHandling.largeMachineExtraSetupCost must be a finite nonnegative number."},
      {"setup cost without small machine", [] { Create(0.5, 0, 0, false); }, "EArgumentException",
       "machineHandling.smallMachineMaxWidth must be positive."},
      {"setup cost with searched remnant value", [] { Create(0.5, 0, 100, true); }, "EArgumentException",
       "KV_VELMAR_SEARCH_REMVAL does not support a positive machineHandling.largeMachineExtraSetupCost."},
      {"end loss negative", [] { Create(0.0, -1, 100, false); }, "EArgumentException",
       "machineHandling.largeMachineExpectedEndLoss must be a nonnegative length."},
      {"end loss without small machine", [] { Create(0.0, 10, 0, false); }, "EArgumentException",
       "machineHandling.smallMachineMaxWidth must be positive."},
      {"end loss with searched remnant value", [] { Create(0.0, 10, 100, true); }, "EArgumentException",
       "KV_VELMAR_SEARCH_REMVAL does not support a positive machineHandling.largeMachineExpectedEndLoss."},
      {"anchor nil", [&] { lOptimizer->SetRequiredAnchor(nullptr, 1, false); }, "EArgumentNilException",
       "Required anchor source must not be nil"},
      {"anchor minimum 0", [&] { lOptimizer->SetRequiredAnchor(&lMandatory, 0, false); },
       "EArgumentOutOfRangeException", "Required anchor minimum (0) must be at least 1"},
      {"anchor equal in content only", [&] { lOptimizer->SetRequiredAnchor(&lLookAlike, 1, false); },
       "EArgumentException", "Required anchor source does not belong to this optimizer piece list"},
      {"anchor optional", [&] { lOptimizer->SetRequiredAnchor(&lOptional, 1, false); }, "EArgumentException",
       "Required anchor source 2 is optional under optionalBelow=3"},
      {"anchor above quantity", [&] { lOptimizer->SetRequiredAnchor(&lMandatory, 4, false); },
       "EArgumentOutOfRangeException", "Required anchor minimum (4) exceeds source quantity (3)"},
      {"preservation nil", [&] { lOptimizer->AddRequiredPreservation(nullptr, 1); }, "EArgumentNilException",
       "Required preservation source must not be nil"},
      {"preservation minimum 0", [&] { lOptimizer->AddRequiredPreservation(&lMandatory, 0); },
       "EArgumentOutOfRangeException", "Required preservation minimum (0) must be at least 1"},
      {"preservation foreign", [&] { lOptimizer->AddRequiredPreservation(&lLookAlike, 1); }, "EArgumentException",
       "Required preservation source does not belong to this optimizer piece list"},
      {"preservation optional", [&] { lOptimizer->AddRequiredPreservation(&lOptional, 1); }, "EArgumentException",
       "Required preservation source 2 is optional under optionalBelow=3"},
      {"preservation above quantity", [&] { lOptimizer->AddRequiredPreservation(&lMandatory, 5); },
       "EArgumentOutOfRangeException", "Required preservation minimum (5) exceeds source quantity (3)"},
  });
  // A failed setter stores nothing.
  EXPECT_EQ(lOptimizer->RequiredAnchor(), nullptr);
  EXPECT_TRUE(lOptimizer->RequiredPreservationOrder().empty());
  // A zero cost is accepted with the searched remnant value.
  EXPECT_NO_THROW(Create(0.0, 0, 0, true));
  // Cost and end loss may be positive together once the small machine width is positive and the
  // switch is off.
  EXPECT_NO_THROW(Create(0.5, 10, 100, false));
}

TEST(VelmarOptimizer, ObligationsAreKept) {
  TFixture lF;
  auto lOptimizer = lF.Make(3);
  lOptimizer->SetRequiredAnchor(&lF.Pieces[0], 2, true);
  EXPECT_EQ(lOptimizer->RequiredAnchor(), &lF.Pieces[0]);
  EXPECT_EQ(lOptimizer->RequiredAnchorMinPlaced(), 2);
  EXPECT_TRUE(lOptimizer->CallerOwnsRequiredProposalComparison());

  lOptimizer->AddRequiredPreservation(&lF.Pieces[0], 2);
  // A second, lower minimum for the same belt neither lowers the stored 2 nor adds another entry;
  // the belt keeps slot 0.
  lOptimizer->AddRequiredPreservation(&lF.Pieces[0], 1);
  EXPECT_EQ(lOptimizer->RequiredPreservationOrder().size(), 1U);
  EXPECT_EQ(lOptimizer->RequiredPreservationMinimum(&lF.Pieces[0]), 2);
  EXPECT_EQ(lOptimizer->RequiredPreservationSlot(&lF.Pieces[0]), 0);
  // One count per list entry and one per visited belt.
  EXPECT_EQ(lOptimizer->RequiredSourceSetupScanElems(), 4);
  EXPECT_TRUE(lOptimizer->RequiredSourceSetupChargePending());
  // Belt 2 is listed with 0 here, where it is optional, and with 1 in the optimizer without a
  // threshold further down.
  EXPECT_EQ(lOptimizer->RequiredSourceIndex()->at(&lF.Pieces[1]), 0);

  // Without a threshold no belt is optional.
  auto lPlain = lF.Make(0);
  lPlain->AddRequiredPreservation(&lF.Pieces[1], 1);
  EXPECT_EQ(lPlain->RequiredSourceIndex()->at(&lF.Pieces[1]), 1);
  // Has no expectation of its own; a refusal would throw and fail the test. The same belt was
  // refused as optional under the threshold of 3.
  lPlain->SetRequiredAnchor(&lF.Pieces[1], 1, false);
}

TEST(VelmarOptimizer, OrdinaryModeChargesNothingAndStopsOnTheBudget) {
  TFixture lF;
  auto lOptimizer = lF.Make(0, 1000);
  std::vector<std::int64_t> lProgress;
  lOptimizer->SetOnWorkProgress([&](std::int64_t aWork) { lProgress.push_back(aWork); });
  // These four calls report success yet leave the consumed work at 0, as the next check on
  // CurrentWorkConsumed shows.
  EXPECT_TRUE(lOptimizer->ChargeWork(false, 5, 5, 5, 5));
  EXPECT_TRUE(lOptimizer->ChargeBlocks(100));
  EXPECT_TRUE(lOptimizer->ChargeCommitWork(1, 1, 1));
  EXPECT_TRUE(lOptimizer->PrepayOptionEvaluation(3, 2, false));
  EXPECT_EQ(lOptimizer->CurrentWorkConsumed(), 0);
  EXPECT_FALSE(lOptimizer->StopRequested());
  EXPECT_FALSE(lOptimizer->SearchShouldStop());
  // Direct blocks do count in this mode, at 411 units each. Two make 822, below the budget of
  // 1000; the third brings 1233 and the search stops.
  lOptimizer->AddDirectBlocks(2);
  EXPECT_FALSE(lOptimizer->SearchShouldStop());
  lOptimizer->AddDirectBlocks(1);
  EXPECT_TRUE(lOptimizer->SearchShouldStop());
  EXPECT_EQ(lProgress, (std::vector<std::int64_t>{822, 1233}));
  // The checked counter charge also counts in the ordinary mode, within the budget.
  EXPECT_FALSE(lOptimizer->ChargeScanElementChecked());
  EXPECT_EQ(lOptimizer->WorkScanElems(), 0);
  auto lOpen = lF.Make(0);
  EXPECT_TRUE(lOpen->ChargeScanElementChecked());
  EXPECT_EQ(lOpen->WorkScanElems(), 1);
  EXPECT_FALSE(lOptimizer->RunState().AccountingFailed);
}

TEST(VelmarOptimizer, TheBudgetRefusesWithoutFailingTheAccounting) {
  TFixture lF;
  // 2468 + 411 fill the budget exactly.
  auto lOptimizer = lF.Make(3, 2468 + 411);
  // The third number costs 2468 a unit, the second 411 and the last 18, which leaves 411 after
  // this charge.
  EXPECT_TRUE(lOptimizer->ChargeWork(false, 0, 0, 1, 0));
  EXPECT_FALSE(lOptimizer->ChargeWork(false, 0, 1, 0, 1));  // one scan element more than is left
  // Fits because the refused charge before it booked nothing, not even the 411 that would have
  // fitted: a charge is taken whole or not at all.
  EXPECT_TRUE(lOptimizer->ChargeWork(false, 0, 1, 0, 0));
  EXPECT_EQ(lOptimizer->CurrentWorkConsumed(), 2468 + 411);
  EXPECT_FALSE(lOptimizer->ChargeScanElement());
  EXPECT_FALSE(lOptimizer->ChargeWork(false, 0, 0, 0, 1));
  // Charging nothing succeeds even with the budget full.
  EXPECT_TRUE(lOptimizer->ChargeBlocks(0));
  EXPECT_FALSE(lOptimizer->RunState().AccountingFailed);
  // A negative count is an accounting error rather than a shortage, so unlike the refusals above
  // it sets AccountingFailed.
  EXPECT_FALSE(lOptimizer->ChargeWork(false, -1, 0, 0, 0));
  EXPECT_TRUE(lOptimizer->RunState().AccountingFailed);
}

TEST(VelmarOptimizer, TheHardCapEndsTheSearch) {
  TFixture lF;
  // One scan element and then four more cost 5 * 18 = 90. The next would reach 108, above the cap
  // of 100, and unlike a spent budget this fails the accounting.
  auto lOptimizer = lF.Make(3, 0, 100);
  std::vector<std::int64_t> lProgress;
  lOptimizer->SetOnWorkProgress([&](std::int64_t aWork) { lProgress.push_back(aWork); });
  EXPECT_TRUE(lOptimizer->ChargeScanElement());
  EXPECT_TRUE(lOptimizer->ChargeWork(false, 0, 0, 0, 4));
  EXPECT_FALSE(lOptimizer->ChargeWork(false, 0, 0, 0, 1));
  EXPECT_TRUE(lOptimizer->RunState().AccountingFailed);
  // Progress carries the booked total, not the refused 108, and the further refused charge below
  // adds no second report.
  EXPECT_EQ(lProgress, (std::vector<std::int64_t>{90}));
  EXPECT_TRUE(lOptimizer->StopRequested());
  EXPECT_TRUE(lOptimizer->SearchShouldStop());
  EXPECT_FALSE(lOptimizer->ChargeScanElement());
  EXPECT_EQ(lProgress.size(), 1U);
  EXPECT_EQ(lOptimizer->WorkConsumed(), 90);
}

// Once the accounting has failed no charge is booked any more: a prepay without a budget, the checked counter
// charge and the commit charge included.
TEST(VelmarOptimizer, AFailedAccountingBooksNothingMore) {
  TFixture lF;
  auto lOptimizer = lF.Make(3);
  // Books one element before the failure, so the closing comparisons would notice a total that was
  // reset as well as one that grew.
  EXPECT_TRUE(lOptimizer->ChargeWork(true, 0, 0, 0, 1));
  EXPECT_FALSE(lOptimizer->ChargeWork(false, 0, 0, -1, 0));
  ASSERT_TRUE(lOptimizer->RunState().AccountingFailed);
  const std::int64_t lConsumed = lOptimizer->CurrentWorkConsumed();
  EXPECT_FALSE(lOptimizer->ChargeWork(true, 0, 0, 0, 1));
  EXPECT_FALSE(lOptimizer->ChargeWork(true, 1, 1, 1, 0));
  EXPECT_FALSE(lOptimizer->ChargeScanElementChecked());
  EXPECT_FALSE(lOptimizer->ChargeCommitWork(1, 1, 1));
  EXPECT_FALSE(lOptimizer->PrepayOptionEvaluation(1, 1, false));
  EXPECT_FALSE(lOptimizer->ChargeCloneUnits(1));
  // The step counter handed in must stay at 0 too, since a refused step is not a step taken.
  std::int64_t lSteps = 0;
  EXPECT_FALSE(lOptimizer->ChargeScanStep(true, lSteps));
  EXPECT_EQ(lSteps, 0);
  EXPECT_EQ(lOptimizer->CurrentWorkConsumed(), lConsumed);
  EXPECT_EQ(lOptimizer->WorkScanElems(), 1);
}

TEST(VelmarOptimizer, OptionChargesInBothModes) {
  TFixture lF;
  auto lOptimizer = lF.Make(3);
  TKvVelmarCandidate lWorking;
  lWorking.Strips.resize(2);
  lWorking.Strips[0].Blocks.resize(3);
  // The clone estimate is taken from this candidate outside the residual mode. Its two strips and
  // three blocks account for 7 of the 11 units, the first argument for the other 4.
  lOptimizer->RunState().WorkingCandidate = &lWorking;
  std::int64_t lUnits = 0;
  ASSERT_TRUE(lOptimizer->CloneUnitsForOption(4, 1, lUnits));
  EXPECT_EQ(lUnits, 4 + 2 + 2 + 3);
  std::int64_t lCharge = 0;
  ASSERT_TRUE(lOptimizer->OptionEvaluationCharge(4, 1, lCharge, false));
  // One evaluation at 2468, one removed block at 411 and 11 clone units at 175 make 4804. The
  // prepayment below books exactly this sum.
  EXPECT_EQ(lCharge, 2468 + 411 + 175 * 11);
  ASSERT_TRUE(lOptimizer->PrepayOptionEvaluation(4, 1, false));
  EXPECT_EQ(lOptimizer->CurrentWorkConsumed(), 2468 + 411 + 175 * 11);
  // A negative count is refused here without failing the accounting; otherwise the prepayment
  // further down could not succeed.
  EXPECT_FALSE(lOptimizer->CloneUnitsForOption(-1, 0, lUnits));

  // The residual leaf: 3 removals and 5 pending entries.
  const std::vector<TPendingPiece> lResidualPending(5);
  TVelmarRunState& lRun = lOptimizer->RunState();
  lRun.ResidualMode = true;
  lRun.ResidualPending = &lResidualPending;
  // Replaces the size of the working candidate in the residual estimate, which becomes 2 + 7 + 1 =
  // 10 units.
  lRun.ResidualBaseUnits = 7;
  ASSERT_TRUE(lOptimizer->CloneUnitsForOption(2, 3, lUnits));
  EXPECT_EQ(lUnits, 2 + 7 + 1);
  ASSERT_TRUE(lOptimizer->OptionEvaluationCharge(2, 3, lCharge, false));
  // The 8 scan elements are 3 removals plus 5 pending entries. In full: 144 + 14808 + 1233 + 2275
  // = 18460.
  EXPECT_EQ(lCharge, 18 * 8 + 6 * 2468 + 411 * 3 + 175 * (lUnits + 3));
  ASSERT_TRUE(lOptimizer->OptionEvaluationCharge(2, 3, lCharge, true));
  // With the last argument true, the 3 * 411 for the removed blocks drop out, leaving 17227.
  EXPECT_EQ(lCharge, 18 * 8 + 6 * 2468 + 175 * (lUnits + 3));
  lRun.ResidualExtraEval = true;
  lRun.ResidualReferenceExists = true;
  ASSERT_TRUE(lOptimizer->OptionEvaluationCharge(2, 3, lCharge, true));
  // The extra evaluation together with an existing reference adds one more 2468, giving 19695.
  EXPECT_EQ(lCharge, 18 * 8 + 7 * 2468 + 175 * (lUnits + 3));
  // The residual mode needs at least one removal, so 0 is refused.
  EXPECT_FALSE(lOptimizer->OptionEvaluationCharge(2, 0, lCharge, true));
  // The prepayment books only the removed blocks; a spent residual limit stops the residual search.
  const std::int64_t lBefore = lOptimizer->CurrentWorkConsumed();
  ASSERT_TRUE(lOptimizer->PrepayOptionEvaluation(2, 3, false));
  EXPECT_EQ(lOptimizer->CurrentWorkConsumed(), lBefore + 3 * 411);
  // Leaves 100 units while the next prepayment needs 3 * 411 = 1233. That ends the residual search
  // alone and leaves the accounting intact.
  lRun.ResidualWorkLimit = lOptimizer->CurrentWorkConsumed() + 100;
  EXPECT_FALSE(lOptimizer->PrepayOptionEvaluation(2, 3, false));
  EXPECT_TRUE(lRun.ResidualStopped);
  EXPECT_FALSE(lRun.AccountingFailed);
  // Kept for last because the missing list fails the accounting, after which no further charge
  // would be accepted.
  lRun.ResidualPending = nullptr;
  EXPECT_FALSE(lOptimizer->CloneUnitsForOption(2, 3, lUnits));
  EXPECT_TRUE(lRun.AccountingFailed);
}

TEST(VelmarOptimizer, CandidateScanChargesOneStepPerElement) {
  TFixture lF;
  auto lOptimizer = lF.Make(3);
  TKvVelmarCandidate lEmpty;
  // Starts at -1 so that the value found afterwards must have been written by the call.
  std::int64_t lSteps = -1;
  ASSERT_TRUE(lOptimizer->ChargeCandidateScan(&lEmpty, false, lSteps));
  EXPECT_EQ(lSteps, 1);
  EXPECT_EQ(lOptimizer->WorkScanElems(), 1);
  TKvVelmarCandidate lFull;
  lFull.Strips.resize(1);
  lFull.Strips[0].Blocks.resize(2);
  lFull.Strips[0].Blocks[1].Members.resize(3);
  lFull.Cuts.resize(2);
  lFull.Waste.resize(1);
  lFull.AbsorbedWaste.resize(1);
  lFull.ReusableWaste.resize(1);
  lFull.ReusableWaste[0].Steps.resize(2);
  ASSERT_TRUE(lOptimizer->ChargeCandidateScan(&lFull, false, lSteps));
  // The terms are the candidate itself, 1 strip, 2 blocks, 3 members, 2 cuts, 1 waste, 1 absorbed
  // waste, and 1 reusable waste with its 2 steps: 14 in all. The count starts afresh for each
  // scan, or it would be 15 after the empty candidate.
  EXPECT_EQ(lSteps, 1 + 1 + 2 + 3 + 2 + 1 + 1 + 3);
  // A null candidate is refused and the step count is cleared, so the 14 from the scan before does
  // not linger.
  EXPECT_FALSE(lOptimizer->ChargeCandidateScan(nullptr, false, lSteps));
  EXPECT_EQ(lSteps, 0);
  // Outside the optional-priority mode a scan books nothing.
  auto lPlain = lF.Make(0);
  ASSERT_TRUE(lPlain->ChargeCandidateScan(&lFull, false, lSteps));
  EXPECT_EQ(lPlain->WorkScanElems(), 0);
}

TEST(VelmarOptimizer, ACancelFromAnotherThreadStopsTheSearch) {
  TFixture lF;
  for (int lOptionalBelow : {0, 3}) {
    auto lOptimizer = lF.Make(lOptionalBelow);
    std::atomic<bool> lCancel{false};
    // The optimizer reads the flag through this pointer, so the flag must stay alive for as long
    // as the optimizer may check it.
    lOptimizer->SetCancelFlag(&lCancel);
    EXPECT_FALSE(lOptimizer->SearchShouldStop());
    std::thread lCanceller([&lCancel] { lCancel.store(true, std::memory_order_release); });
    // Joining before the check makes the outcome certain, with no race between the store and the
    // poll.
    lCanceller.join();
    EXPECT_TRUE(lOptimizer->SearchShouldStop());
    // The charge is judged only with the threshold of 3, where a cancel must refuse it. With 0 the
    // second operand is false and the expectation holds whatever the charge returns.
    EXPECT_FALSE(lOptimizer->ChargeWork(false, 0, 0, 0, 1) && lOptionalBelow > 0);
    EXPECT_FALSE(lOptimizer->RunState().AccountingFailed);
  }
}

TEST(VelmarOptimizer, DeadlinesAndTheMethodSwitch) {
  TFixture lF;
  auto lOptimizer = lF.Make(0);
  TVelmarRunState& lRun = lOptimizer->RunState();
  // A deadline counts as reached when the clock equals it: 1000 goes on, 2000 stops.
  lRun.SoftDeadline = 2000;
  EXPECT_FALSE(lOptimizer->SearchShouldStop());
  lF.Tick = 2000;
  EXPECT_TRUE(lOptimizer->SearchShouldStop());
  // Zero switches the soft deadline off, so at tick 2000 the search may go on until the hard cap
  // of 2500.
  lRun.SoftDeadline = 0;
  lRun.HardDeadlineCap = 2500;
  EXPECT_FALSE(lOptimizer->SearchShouldStop());
  EXPECT_FALSE(lOptimizer->ActiveSetupDeadlinePassed());
  lF.Tick = 2500;
  EXPECT_TRUE(lOptimizer->HardDeadlineCapReached());
  EXPECT_FALSE(lOptimizer->ActiveSetupDeadlinePassed());
  // Reaching the hard cap does not end the setup phase by itself; this flag has to be set as well.
  lRun.AbsoluteSetupDeadlineEnabled = true;
  EXPECT_TRUE(lOptimizer->ActiveSetupDeadlinePassed());

  lRun.MethodSwitchTick = 3000;
  lOptimizer->UpdateDynMethodSwitch();
  EXPECT_FALSE(lRun.DynMethodSwitched);
  lF.Tick = 3000;
  lOptimizer->UpdateDynMethodSwitch();
  EXPECT_TRUE(lRun.DynMethodSwitched);
  // Turning the clock back shows that the switch, once made, does not depend on the time any more.
  lF.Tick = 0;
  lOptimizer->UpdateDynMethodSwitch();
  EXPECT_TRUE(lRun.DynMethodSwitched);  // latched
}

TEST(VelmarOptimizer, SetupOrdersAndTheirDeadline) {
  TFixture lF;
  auto lOptimizer = lF.Make(3);
  const TKvVelmarPiece& lHigh = lF.Pieces[0];
  const TKvVelmarPiece& lLow = lF.Pieces[1];
  // Planning first, then the weight, then the area.
  EXPECT_LT(lOptimizer->PlainOrder(Pending(lHigh, 10, 10, 1.0), Pending(lLow, 90, 90, 9.0)), 0);
  EXPECT_GT(lOptimizer->PlainOrder(Pending(lLow, 10, 10, 1.0), Pending(lLow, 90, 90, 1.0000005)), 0);
  EXPECT_LT(lOptimizer->PlainOrder(Pending(lLow, 10, 10, 2.0), Pending(lLow, 90, 90, 1.0)), 0);
  // Both areas are 900, and the order ignores how length and width share them.
  EXPECT_EQ(lOptimizer->PlainOrder(Pending(lLow, 10, 90, 1.0), Pending(lLow, 90, 10, 1.0)), 0);
  struct TCase {
    TAnchorMethod Method;
    int Expected;
  };
  // A: 100 x 10 of weight 1; B: 40 x 40 of weight 2.
  const TCase lCases[] = {{amWeightArea, 1}, {amArea, 1}, {amMaxEdge, -1}, {amWidth, 1}, {amLength, -1}};
  for (const auto& lCase : lCases) {
    lOptimizer->RunState().AnchorMethod = lCase.Method;
    const int lOrder = lOptimizer->SetupOrder(Pending(lLow, 100, 10, 1.0), Pending(lLow, 40, 40, 2.0));
    // Reduces the result to its sign, as the size of a comparison result carries no meaning.
    EXPECT_EQ(lOrder < 0 ? -1 : (lOrder > 0 ? 1 : 0), lCase.Expected) << int(lCase.Method);
  }

  // Past the deadline, the clock is read at the 64th comparison only.
  TVelmarRunState& lRun = lOptimizer->RunState();
  lRun.HardDeadlineCap = 500;
  int lReads = 0;
  lOptimizer->SetClock([&lReads] {
    ++lReads;
    return std::uint64_t{600};
  });
  const TPendingPiece lA = Pending(lLow, 10, 10, 1.0);
  // The comparisons made earlier through PlainOrder and SetupOrder must not have advanced the
  // counter, or the clock would be read before the 64th call here.
  for (int i = 0; i < 63; ++i) EXPECT_NO_THROW(lOptimizer->ActiveSetupOrder(lA, lA));
  EXPECT_EQ(lReads, 0);
  try {
    lOptimizer->ActiveSetupOrder(lA, lA);
    ADD_FAILURE() << "no deadline";
  } catch (const EActiveSetupDeadline& lError) {
    EXPECT_EQ(std::string(lError.what()), "Active optimizer setup deadline expired");
  }
  EXPECT_EQ(lReads, 1);
  lRun.ActiveSetupSortComparisons = 0;
  // SetupOrder ignores the expired deadline until AbsoluteSetupDeadlineEnabled is set, even over
  // 200 comparisons.
  for (int i = 0; i < 200; ++i) EXPECT_NO_THROW(lOptimizer->SetupOrder(lA, lA));
  lRun.AbsoluteSetupDeadlineEnabled = true;
  lRun.ActiveSetupSortComparisons = 0;
  std::vector<TPendingPiece> lList;
  // Lengths ascend from 10 to 49 while the order wants the longest first, so a sort interrupted
  // partway would show up as a changed sequence.
  for (int i = 0; i < 40; ++i) lList.push_back(Pending(lLow, 10 + i, 10, 1.0));
  const std::vector<TPendingPiece> lBefore = lList;
  try {
    TKvVelmarOptimizer::SortPending(
        lList, [&](const TPendingPiece& aA, const TPendingPiece& aB) { return lOptimizer->SetupOrder(aA, aB); });
    ADD_FAILURE() << "no deadline";
  } catch (const EActiveSetupDeadline& lError) {
    EXPECT_EQ(std::string(lError.what()), "Optimizer setup deadline expired");
  }
  // The list is kept whole and in its order.
  ASSERT_EQ(lList.size(), lBefore.size());
  for (std::size_t i = 0; i < lList.size(); ++i) EXPECT_EQ(lList[i].EffLength, lBefore[i].EffLength);
}

TEST(VelmarOptimizer, SortingIsStable) {
  TFixture lF;
  auto lOptimizer = lF.Make(0);
  std::vector<TPendingPiece> lList;
  for (int i = 0; i < 30; ++i) {
    // Every third piece is 20 long, which gives ten pieces of area 200 and twenty of area 100.
    // Priority and weight are equal throughout, so the area alone separates them.
    lList.push_back(Pending(lF.Pieces[1], i % 3 == 0 ? 20 : 10, 10, 1.0));
    // Records the position in which the piece was built, the one thing that tells equal pieces
    // apart after sorting.
    lList.back().OccurrenceSeq = i;
  }
  TKvVelmarOptimizer::SortPending(
      lList, [&](const TPendingPiece& aA, const TPendingPiece& aB) { return lOptimizer->PlainOrder(aA, aB); });
  int lLast = -1;
  for (std::size_t i = 0; i < lList.size(); ++i) {
    if (i == 10) lLast = -1;  // the ten larger ones first, then the others, each in their built order
    EXPECT_GT(lList[i].OccurrenceSeq, lLast);
    EXPECT_EQ(lList[i].EffLength, i < 10 ? 20 : 10);
    lLast = lList[i].OccurrenceSeq;
  }
}

TEST(VelmarOptimizer, CandidatesFollowTheLayoutSwitchesAndTheTrace) {
  TKvVelmarPieces lPieces;
  TVelmarOptimizerConfig lConfig;
  TVelmarSwitches lLayout;
  lLayout.NoEdgeGate = true;
  TKvVelmarOptimizer lQuiet(lPieces, lConfig, TVelmarDeviceConfig{}, TVelmarMaterialConfig{}, TVelmarRollConfig{},
                            TVelmarOptimizerSwitches{}, lLayout);
  EXPECT_EQ(lQuiet.NewCandidate()->CogTrace, nullptr);
  EXPECT_TRUE(lQuiet.NewCandidate()->Switches.NoEdgeGate);
  // Without this setting a new candidate has no trace at all, as the quiet optimizer shows.
  lConfig.Value.CogTrace = true;
  TKvVelmarOptimizer lTraced(lPieces, lConfig, TVelmarDeviceConfig{}, TVelmarMaterialConfig{}, TVelmarRollConfig{},
                             TVelmarOptimizerSwitches{}, lLayout);
  const auto lCandidate = lTraced.NewCandidate();
  // The candidate points at the optimizer's own trace instead of holding a copy, so the optimizer
  // must outlive any use of it.
  EXPECT_EQ(lCandidate->CogTrace, &lTraced.CogTrace());
  EXPECT_FALSE(lCandidate->RequiredPreservationKnown);
}
