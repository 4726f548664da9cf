/*
 * Checks which pending occurrences may be placed next: while mandatory ones are open, a choice
 * must not skip one of higher priority. The fixture starts an optimizer, builds a scan charger on
 * it and gives the charger and the pending list to the admitter. The admission state holds the
 * occurrences taken, the mandatory count left and the index where the scan begins; commits change
 * it, and a question may move the scan start on, so the order of calls within a test matters.
 * Further tests cover calls that must raise, SET proposals, mixed blocks and the reserve the
 * charger keeps within the budget.
 */
#include "Velmar/Search/uKvVelmarContinuation.h"

#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarStripSearchFixture.h"
#include "uZrExceptions.h"

namespace {

// Pending: A1 (priority 7), B1 and B2 (6), C1 and C2 (3, optional under the threshold 5): three mandatory.
struct VelmarContinuation : ::testing::Test {
  // Pending indices used throughout: 0 is A1, 1 and 2 are B1 and B2, 3 and 4 are C1 and C2.
  // Threshold and belts must be set here, before SetUp calls Start.
  VelmarContinuation() {
    F.Config.OptionalPriorityBelow = 5;
    F.Belt(3000, 400, 1, false, 10.0, 7);
    F.Belt(3000, 300, 2, false, 10.0, 6);
    F.Belt(3000, 200, 2, false, 10.0, 3);
  }

  void SetUp() override {
    F.Start();
    Pending = F.Pending();
    Charger = std::make_unique<TVelmarScanCharger>(*F.Optimizer);
    Admitter = std::make_unique<TVelmarContinuationAdmitter>(*Charger, Pending);
    // The count is given by hand and has to match the list: one A and two B reach the threshold 5,
    // so 3. Adding a mandatory belt above means raising it too.
    TVelmarContinuationAdmitter::InitContinuationAdmission(State, 3);
  }

  // With aStart at -1 the scan begins at State.ScanFrom; another value replaces it for this one
  // call.
  bool Admissible(const std::vector<int>& aIndices, int& aNext, int aStart = -1) {
    return Admitter->ContinuationSelectionAdmissible(State, aIndices, aNext, aStart, 1);
  }

  TVelmarStripSearchFixture F;
  std::vector<TPendingPiece> Pending;
  std::unique_ptr<TVelmarScanCharger> Charger;
  std::unique_ptr<TVelmarContinuationAdmitter> Admitter;
  TVelmarContinuationAdmission State;
};

struct TDecision {
  const char* Name;
  std::vector<int> Committed;  // committed before the test
  std::vector<int> Selection;
  bool Admitted;
  // First pending index neither taken before nor in the selection, or 5, the list size, once the
  // selection takes the last open mandatory occurrence. Selecting {0} gives 1.
  int Next;
  int ScanFrom;  // afterwards
  bool Scanned;  // whether the scan charged anything
};

// Test names show the case.
void PrintTo(const TDecision& aCase, std::ostream* aOut) { *aOut << aCase.Name; }

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class VelmarContinuationDecisions : public VelmarContinuation, public ::testing::WithParamInterface<TDecision> {};

TEST_P(VelmarContinuationDecisions, AdmitASelectionOnlyWhenNoHigherMandatoryOccurrenceIsSkipped) {
  const TDecision& lCase = GetParam();
  if (!lCase.Committed.empty()) Admitter->CommitContinuationSelection(State, lCase.Committed);
  // Read after the commit, so that only the work of the question itself is compared.
  const std::int64_t lScanBefore = F.Optimizer->WorkScanElems();
  // No case expects -7, so a call that leaves aNext unwritten fails.
  int lNext = -7;
  EXPECT_EQ(Admissible(lCase.Selection, lNext), lCase.Admitted) << lCase.Name;
  EXPECT_EQ(lNext, lCase.Next) << lCase.Name;
  EXPECT_EQ(State.ScanFrom, lCase.ScanFrom) << lCase.Name;
  EXPECT_EQ(F.Optimizer->WorkScanElems() > lScanBefore, lCase.Scanned) << lCase.Name;
  // A refusal has to come from the priority rule, not from a charger that ran out of budget.
  EXPECT_FALSE(Charger->Stopped()) << lCase.Name;
}

// Counting alone settles the first three rows, so nothing is scanned: {2, 0, 1} holds all three
// open mandatory occurrences, {2, 3} the one left after {0, 1}, and {3, 4} none. The other rows
// need the scan. For {1} it stops at index 0, whose priority 7 beats 6. With 0 committed it passes
// the taken entry, keeps 1 as the new ScanFrom and stops at 2, which is only equal to B1.
INSTANTIATE_TEST_SUITE_P(
    Selections, VelmarContinuationDecisions,
    ::testing::Values(TDecision{"exactly the open mandatory ones", {}, {2, 0, 1}, true, 5, 0, false},
                      TDecision{"the last open one after a commit", {0, 1}, {2, 3}, true, 5, 0, false},
                      TDecision{"only optional ones", {}, {3, 4}, false, 0, 0, false},
                      TDecision{"a lower one skipping the highest", {}, {1}, false, 0, 0, true},
                      TDecision{"the highest one", {}, {0}, true, 1, 0, true},
                      TDecision{"an equal one after the taken highest", {0}, {1}, true, 2, 1, true},
                      TDecision{"a lower one with an optional one", {}, {1, 3}, false, 0, 0, true}));

TEST_F(VelmarContinuation, AScanStartGivenOrKeptDecidesWhereTheFirstOccurrenceNotTakenIsLookedFor) {
  int lNext = -1;
  // From index 2 the highest occurrence is not seen: B1 meets B2, its equal.
  EXPECT_TRUE(Admissible({1}, lNext, 2));
  EXPECT_EQ(lNext, 2);
  // The start 2 given above was not stored: this call begins at 0 again, meets A1 and refuses.
  EXPECT_FALSE(Admissible({1}, lNext));
  EXPECT_EQ(lNext, 0);
}

TEST_F(VelmarContinuation, ACommitCountsEachMandatoryOccurrenceOnceAndTheLastOneMovesTheScanToTheEnd) {
  Admitter->CommitContinuationSelection(State, {0, 3});
  Admitter->CommitContinuationSelection(State, {0});
  // 3 - 1 = 2: index 3 is optional, and index 0 in the second commit was already counted. A repeat
  // across commits is accepted; a repeat within one commit raises.
  EXPECT_EQ(State.MandatoryRemaining, 2);
  EXPECT_EQ(State.ScanFrom, 0);
  Admitter->CommitContinuationSelection(State, {1, 2, 4});
  EXPECT_EQ(State.MandatoryRemaining, 0);
  EXPECT_EQ(State.ScanFrom, 5);
  int lNext = -1;
  EXPECT_TRUE(Admissible({3}, lNext));  // nothing mandatory is open any more
  EXPECT_EQ(lNext, 5);
}

struct TBrokenCall {
  const char* Name;
  // Gets the running fixture, so a case can misuse its admitter and state or bring a state of its
  // own.
  std::function<void(VelmarContinuation&)> Call;
  std::string Message;
};

// Test names show the case.
void PrintTo(const TBrokenCall& aCase, std::ostream* aOut) { *aOut << aCase.Name; }

class VelmarContinuationErrors : public VelmarContinuation, public ::testing::WithParamInterface<TBrokenCall> {};

TEST_P(VelmarContinuationErrors, ABrokenCallRaisesItsMessageAndLeavesTheStateAsItWas) {
  const TBrokenCall& lCase = GetParam();
  Admitter->CommitContinuationSelection(State, {0});
  try {
    lCase.Call(*this);
    // FAIL returns from the test body, so the state checks below run only after a raise.
    FAIL() << lCase.Name << ": nothing raised";
  } catch (const Exception& aError) {
    EXPECT_EQ(std::string(aError.what()), lCase.Message) << lCase.Name;
  }
  // The commit of {0} left two mandatory occurrences open and one selected. A faulty call such as
  // {1, 5} must not have taken its valid index 1 before raising on 5.
  if (State.Selected) {
    EXPECT_EQ(State.MandatoryRemaining, 2) << lCase.Name;
    EXPECT_EQ(State.Selected->size(), 1U) << lCase.Name;
  }
}

TVelmarContinuationAdmission& Uninitialised() {
  // Static because the function returns a reference; no initialisation is ever run on it, which is
  // what the case needs.
  static TVelmarContinuationAdmission lState;
  return lState;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, VelmarContinuationErrors,
    ::testing::Values(
        TBrokenCall{"negative count",
                    [](VelmarContinuation&) {
                      TVelmarContinuationAdmission lState;
                      TVelmarContinuationAdmitter::InitContinuationAdmission(lState, -1);
                    },
                    "Negative pending mandatory occurrence count"},
        TBrokenCall{"not initialised",
                    [](VelmarContinuation& aT) { aT.Admitter->CommitContinuationSelection(Uninitialised(), {1}); },
                    "Continuation admission state is not initialized"},
        TBrokenCall{"index past the end",
                    [](VelmarContinuation& aT) {
                      aT.Admitter->CommitContinuationSelection(aT.State, {1, 5});
                    },
                    "Continuation occurrence index 5 is outside pending"},
        TBrokenCall{"negative index",
                    [](VelmarContinuation& aT) {
                      int lNext = 0;
                      aT.Admissible({-1}, lNext);
                    },
                    "Continuation occurrence index -1 is outside pending"},
        TBrokenCall{"named twice",
                    [](VelmarContinuation& aT) {
                      aT.Admitter->CommitContinuationSelection(aT.State, {1, 3, 1});
                    },
                    "Duplicate continuation occurrence selection"},
        TBrokenCall{"more mandatory than open",
                    [](VelmarContinuation& aT) {
                      TVelmarContinuationAdmission lState;
                      TVelmarContinuationAdmitter::InitContinuationAdmission(lState, 1);
                      aT.Admitter->CommitContinuationSelection(lState, {1, 2});
                    },
                    "Continuation mandatory occurrence count underflow"},
        TBrokenCall{"mixed without a state",
                    [](VelmarContinuation& aT) {
                      int lNext = 0;
                      aT.Admitter->MixedContinuationAdmissible(nullptr, &aT.F.Pieces[1], 2, &aT.F.Pieces[2], 1, 1,
                                                               lNext, -1, 1);
                    },
                    "Mixed continuation admission state is not initialized"},
        TBrokenCall{"mixed beyond the open count",
                    [](VelmarContinuation& aT) {
                      int lNext = 0;
                      // One further B from the anchor and two from the second belt make three, but
                      // only two are open after the commit of index 0.
                      aT.Admitter->MixedContinuationAdmissible(&aT.State, &aT.F.Pieces[1], 2, &aT.F.Pieces[1], 1, 2,
                                                               lNext, -1, 1);
                    },
                    "Mixed continuation mandatory occurrence count underflow"},
        TBrokenCall{"proposal index outside",
                    [](VelmarContinuation& aT) {
                      TVelmarSetProposal lProposal;
                      TVelmarContinuationAdmitter::InitSetProposal(aT.State, lProposal);
                      aT.Admitter->AddSetProposalOccurrence(aT.State, lProposal, 9);
                    },
                    "SET proposal occurrence index 9 is outside pending"},
        TBrokenCall{"proposal named twice",
                    [](VelmarContinuation& aT) {
                      TVelmarSetProposal lProposal;
                      TVelmarContinuationAdmitter::InitSetProposal(aT.State, lProposal);
                      aT.Admitter->AddSetProposalOccurrence(aT.State, lProposal, 2);
                      aT.Admitter->AddSetProposalOccurrence(aT.State, lProposal, 2);
                    },
                    "Duplicate SET proposal occurrence"},
        TBrokenCall{"no proposal",
                    [](VelmarContinuation& aT) { aT.Admitter->SetProposalAdmissible(aT.State, nullptr, 1); },
                    "SET proposal state is not initialized"},
        TBrokenCall{"proposal beyond the open count",
                    [](VelmarContinuation& aT) {
                      TVelmarSetProposal lProposal;
                      TVelmarContinuationAdmitter::InitSetProposal(aT.State, lProposal);
                      aT.Admitter->AddSetProposalOccurrence(aT.State, lProposal, 1);
                      aT.Admitter->AddSetProposalOccurrence(aT.State, lProposal, 2);
                      // The proposal holds two mandatory occurrences, which matches the two open
                      // ones. Lowering the count to 1 makes it too large; the handler puts 2 back
                      // before rethrowing, or the test's own check of the state would fail.
                      aT.State.MandatoryRemaining = 1;
                      try {
                        aT.Admitter->SetProposalAdmissible(aT.State, &lProposal, 1);
                      } catch (...) {
                        aT.State.MandatoryRemaining = 2;
                        throw;
                      }
                    },
                    "SET proposal mandatory occurrence count underflow"}));

TEST_F(VelmarContinuation, ASetProposalCountsOnlyOccurrencesNotTakenAndIsJudgedLikeASelection) {
  Admitter->CommitContinuationSelection(State, {1});
  // Builds a proposal against the state as it is at the call, so one made before a later commit
  // does not know of it.
  const auto lProposal = [this](const std::vector<int>& aIndices) {
    TVelmarSetProposal lP;
    TVelmarContinuationAdmitter::InitSetProposal(State, lP);
    for (const int lIndex : aIndices) Admitter->AddSetProposalOccurrence(State, lP, lIndex);
    return lP;
  };
  TVelmarSetProposal lTaken = lProposal({1, 3});  // B1 was taken before: only the optional C1 is new
  EXPECT_EQ(lTaken.MandatoryAdded, 0);
  EXPECT_FALSE(Admitter->SetProposalAdmissible(State, &lTaken, 1));
  TVelmarSetProposal lLower = lProposal({2});  // B2 while A1 is open
  EXPECT_EQ(lLower.MandatoryAdded, 1);
  EXPECT_FALSE(Admitter->SetProposalAdmissible(State, &lLower, 1));
  // A1 and B2 are all that is open after B1, so the proposal passes although it spans two
  // priorities.
  TVelmarSetProposal lAll = lProposal({0, 2});
  EXPECT_TRUE(Admitter->SetProposalAdmissible(State, &lAll, 1));
  Admitter->CommitContinuationSelection(State, {0});
  TVelmarSetProposal lAfter = lProposal({2, 4});  // the last open one
  EXPECT_TRUE(Admitter->SetProposalAdmissible(State, &lAfter, 1));
}

TEST_F(VelmarContinuation, TheMixedBlockCountsTheAnchorsFurtherUnitsAndTheSecondBeltsUnits) {
  int lNext = -1;
  // One more B and one optional C: B while A1 is open.
  EXPECT_FALSE(Admitter->MixedContinuationAdmissible(&State, &F.Pieces[1], 2, &F.Pieces[2], 1, 1, lNext, -1, 1));
  EXPECT_EQ(lNext, 0);
  // Two more B and the A: everything open.
  EXPECT_TRUE(Admitter->MixedContinuationAdmissible(&State, &F.Pieces[1], 3, &F.Pieces[0], 1, 1, lNext, -1, 1));
  // Two further B plus one A equal the three open mandatory occurrences, so the answer is the end
  // of the list.
  EXPECT_EQ(lNext, 5);
}

// The scan keeps the cost of evaluating the option free: a budget that pays the scan step but not the option
// refuses the step, stops the building and charges nothing.
TEST(VelmarScanCharger, TheReserveOfTheOptionMustStayWithinTheBudgetAfterTheScanCharge) {
  TVelmarStripSearchFixture lF;
  lF.Config.OptionalPriorityBelow = 5;
  lF.Belt(3000, 400, 1, false, 10.0, 7);
  lF.Config.WorkBudget = 3500;
  lF.Start();
  TVelmarScanCharger lCharger(*lF.Optimizer);
  EXPECT_TRUE(lCharger.ChargeScanElementsCapped(10));
  EXPECT_EQ(lF.Optimizer->WorkScanElems(), 10);
  // Ten elements cost 180 and one more 18, so this reserve leaves room for exactly one step: 180 +
  // 18 + 3302 = 3500. The second step would need 3518 and is refused.
  lCharger.SetReserve(3500 - 180 - 18);
  EXPECT_TRUE(lCharger.ChargeScanElementsCapped(1));
  EXPECT_FALSE(lCharger.ChargeScanElementsCapped(1));
  lCharger.SetReserve(0);
  std::int64_t lOption = 0;
  ASSERT_TRUE(lF.Optimizer->OptionEvaluationCharge(1, 1, lOption, false));
  // Makes sure the refusal below has the intended cause: 3302 is left, enough for a step of 18 but
  // not for the step and the option together.
  ASSERT_GT(lOption + 18, 3500 - 198);
  EXPECT_FALSE(lCharger.ChargeScanWithOptionReserve(1, 1, 1));
  // The reserve set for the option is taken back even when the step is refused.
  EXPECT_EQ(lCharger.Reserve(), 0);
  EXPECT_EQ(lF.Optimizer->WorkScanElems(), 11);
  EXPECT_FALSE(lF.Optimizer->RunState().AccountingFailed);
  // The eleven elements charged so far cost 198, already above this cap. Unlike a spent work
  // budget, passing the hard cap also marks the accounting as failed.
  lF.Optimizer->MutableConfig().WorkBudgetHardCap = 100;
  lF.Optimizer->MutableConfig().WorkBudget = 0;
  EXPECT_FALSE(lCharger.ChargeScanElementsCapped(1));
  EXPECT_TRUE(lF.Optimizer->RunState().AccountingFailed);
}

}  // namespace
