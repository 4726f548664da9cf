/*
 * Decides whether a growing strip may take further pending occurrences without passing over a
 * mandatory one that ranks higher. An admission state is initialised first, then selections, mixed
 * blocks or SET proposals are tested against it, and an accepted selection is committed so that
 * later tests see it as taken. The three tests share one pattern: covering all mandatory
 * occurrences still open admits at once, bringing no mandatory units refuses at once, and
 * otherwise a charged scan of the pending list compares planning vectors. The scan pays through
 * the charger, whose refusal stops it and counts as a refusal of the growth.
 */
#include "Velmar/Search/uKvVelmarContinuation.h"

#include <limits>

#include <fmt/format.h>

#include "Velmar/Search/uKvVelmarPlanning.h"
#include "uZrExceptions.h"

namespace {

constexpr std::int64_t cMaxInt64 = std::numeric_limits<std::int64_t>::max();

bool Holds(const TRequiredOccurrenceSet* aSet, const TPendingPiece& aEntry) {
  return RequiredOccurrenceContains(aSet, aEntry.Source, aEntry.OccurrenceSeq);
}

}  // namespace

// The reserve is only tested for, never spent: the optimizer is charged for aCount alone at the
// end. A count of zero or less costs nothing and succeeds even when the budget is used up.
bool TVelmarScanCharger::ChargeScanElementsCapped(std::int64_t aCount) {
  if (aCount <= 0) return true;
  TVelmarRunState& lRun = theOptimizer.RunState();
  // The division proves that the weighted count fits 64 bits before it is multiplied, and the
  // second test that adding the reserve fits too. The order matters, because the second test
  // itself multiplies.
  if (aCount > cMaxInt64 / cVelmarScanWeight || theReserve > cMaxInt64 - cVelmarScanWeight * aCount) {
    lRun.AccountingFailed = true;
    return false;
  }
  const std::int64_t lNeed = theReserve + cVelmarScanWeight * aCount;
  const std::int64_t lConsumed = theOptimizer.CurrentWorkConsumed();
  const std::int64_t lBudget = theOptimizer.EffectiveWorkBudget();
  // A budget of zero or less means no limit. What is left may equal the need exactly: with 100
  // left, a need of 100 passes and 101 is refused. Running out here is an ordinary end of work, so
  // unlike the hard cap below it leaves the accounting flag alone.
  if (lBudget > 0 && (lConsumed >= lBudget || lBudget - lConsumed < lNeed)) return false;
  const std::int64_t lCap = theOptimizer.Config().WorkBudgetHardCap;
  if (lCap > 0 && (lConsumed >= lCap || lCap - lConsumed < lNeed)) {
    lRun.AccountingFailed = true;
    theOptimizer.PublishWorkProgress();
    return false;
  }
  return theOptimizer.ChargeScanElementsChecked(aCount);
}

bool TVelmarScanCharger::ChargeScanWithOptionReserve(int aBlocks, int aRemoves, std::int64_t aCount) {
  std::int64_t lCharge = 0;
  if (!theOptimizer.OptionEvaluationCharge(aBlocks, aRemoves, lCharge, false)) {
    theOptimizer.RunState().AccountingFailed = true;
    return false;
  }
  const std::int64_t lSaved = theReserve;
  // The larger of the two reserves holds, not their sum: with 50 in reserve, an option charge of
  // 80 raises it to 80 and one of 30 leaves it at 50. The old value is put back whether or not the
  // charge succeeds.
  if (lCharge > theReserve) theReserve = lCharge;
  const bool lCharged = ChargeScanElementsCapped(aCount);
  theReserve = lSaved;
  return lCharged;
}

// What a validated index list adds to an admission. Occurrences holds every occurrence named,
// while the counts, tiers and NewIndices cover only those not taken before, so naming a taken one
// again carries no weight in the comparison.
struct TVelmarContinuationAdmitter::TSelection {
  TRequiredOccurrenceSet Occurrences;
  int NewMandatory = 0;
  TVelmarPlanningTiers Tiers;
  std::int64_t Mandatory = 0;
  std::int64_t Optional = 0;
  std::vector<int> NewIndices;
};

void TVelmarContinuationAdmitter::InitContinuationAdmission(TVelmarContinuationAdmission& aState,
                                                            int aPendingMandatory) {
  if (aPendingMandatory < 0) throw Exception("Negative pending mandatory occurrence count");
  aState.Selected = std::make_unique<TRequiredOccurrenceSet>();
  aState.MandatoryRemaining = aPendingMandatory;
  aState.ScanFrom = 0;
}

void TVelmarContinuationAdmitter::FreeContinuationAdmission(TVelmarContinuationAdmission& aState) {
  aState.Selected.reset();
  aState.MandatoryRemaining = 0;
  aState.ScanFrom = 0;
}

bool TVelmarContinuationAdmitter::Mandatory(const TPendingPiece& aEntry) const {
  return MandatoryPlanningUnits(theCharger.Optimizer(), aEntry.Source) > 0;
}

// Works on a local result and leaves aState untouched, so an exception here changes nothing. The
// same occurrence twice in one list raises, whereas one that an earlier commit took is accepted
// and skipped.
TVelmarContinuationAdmitter::TSelection TVelmarContinuationAdmitter::Validate(
    const TVelmarContinuationAdmission& aState, const std::vector<int>& aIndices) const {
  if (!aState.Selected) throw Exception("Continuation admission state is not initialized");
  TSelection lSelection;
  const int lBelow = theCharger.Optimizer().Config().OptionalPriorityBelow;
  for (const int lIndex : aIndices) {
    if (lIndex < 0 || lIndex >= static_cast<int>(thePending.size()))
      throw Exception(fmt::format("Continuation occurrence index {} is outside pending", lIndex));
    const TPendingPiece& lEntry = thePending[static_cast<std::size_t>(lIndex)];
    if (Holds(&lSelection.Occurrences, lEntry)) throw Exception("Duplicate continuation occurrence selection");
    RequiredOccurrenceAdd(&lSelection.Occurrences, lEntry.Source, lEntry.OccurrenceSeq);
    if (Holds(aState.Selected.get(), lEntry)) continue;
    lSelection.NewIndices.push_back(lIndex);
    ClassifyPlanningPiece(lEntry.Source, lBelow, &lSelection.Tiers, lSelection.Optional, lSelection.Mandatory, 1);
    if (Mandatory(lEntry)) ++lSelection.NewMandatory;
  }
  if (lSelection.NewMandatory > aState.MandatoryRemaining)
    throw Exception("Continuation mandatory occurrence count underflow");
  return lSelection;
}

void TVelmarContinuationAdmitter::CommitContinuationSelection(TVelmarContinuationAdmission& aState,
                                                              const std::vector<int>& aIndices) const {
  // The whole list is validated before the first insertion, so a bad index at its end cannot leave
  // half a selection taken. With 3 mandatory occurrences open and 2 new ones in the list, 1 stays
  // open.
  const TSelection lSelection = Validate(aState, aIndices);
  for (const int lIndex : lSelection.NewIndices) {
    const TPendingPiece& lEntry = thePending[static_cast<std::size_t>(lIndex)];
    RequiredOccurrenceAdd(aState.Selected.get(), lEntry.Source, lEntry.OccurrenceSeq);
  }
  aState.MandatoryRemaining -= lSelection.NewMandatory;
  // With nothing mandatory left to protect, later scans have no entry to look at, so their start
  // moves to the end of the list.
  if (aState.MandatoryRemaining == 0) aState.ScanFrom = static_cast<int>(thePending.size());
}

// Callers have already admitted a growth that covers all open mandatory occurrences, so here at
// least one stays open. The first entry that is neither taken nor passed settles the answer, and
// later entries are not read.
bool TVelmarContinuationAdmitter::ScanDecides(const std::function<bool(const TPendingPiece&)>& aAdvances,
                                              const std::function<bool(const TPendingPiece&)>& aPassed, int& aScanFrom,
                                              const TVelmarPlanningTiers& aTiers, std::int64_t aMandatory, int aRemoves,
                                              int aBlocks, int& aNext, int aStart) {
  const int lCount = static_cast<int>(thePending.size());
  const int lBelow = theCharger.Optimizer().Config().OptionalPriorityBelow;
  // A negative aStart resumes at aScanFrom; any other value is used as the starting index itself.
  for (int i = aStart < 0 ? aScanFrom : aStart; i < lCount; ++i) {
    // Each entry is paid for before it is read. A refusal also stops the charger, which lets the
    // caller tell lack of work from a real refusal through Stopped.
    if (!theCharger.ChargeScanWithOptionReserve(aBlocks, aRemoves, 1)) {
      theCharger.Stop();
      return false;
    }
    const TPendingPiece& lEntry = thePending[static_cast<std::size_t>(i)];
    if (aAdvances(lEntry)) {
      aScanFrom = i + 1;
      continue;
    }
    if (aPassed(lEntry)) continue;
    aNext = i;
    // An optional entry in the deciding place refuses the growth, whatever its planning vector.
    if (!Mandatory(lEntry)) return false;
    TVelmarPlanningTiers lTiers;
    std::int64_t lMandatory = 0;
    std::int64_t lOptional = 0;
    ClassifyPlanningPiece(lEntry.Source, lBelow, &lTiers, lOptional, lMandatory, 1);
    // The deciding entry is weighed as one single unit, and a tie admits the growth.
    return ComparePlanningVectors(aTiers, lTiers, aMandatory, lMandatory) >= 0;
  }
  aNext = lCount;
  return false;
}

bool TVelmarContinuationAdmitter::ContinuationSelectionAdmissible(TVelmarContinuationAdmission& aState,
                                                                  const std::vector<int>& aIndices, int& aNext,
                                                                  int aStart, int aBlocks) {
  aNext = -1;
  const TSelection lSelection = Validate(aState, aIndices);
  // This also admits when both counts are zero, so once no mandatory occurrence is open, any valid
  // selection passes without a scan or a charge.
  if (lSelection.NewMandatory == aState.MandatoryRemaining) {
    aNext = static_cast<int>(thePending.size());
    return true;
  }
  if (lSelection.Mandatory == 0) {
    aNext = aState.ScanFrom;
    return false;
  }
  const TRequiredOccurrenceSet* lTaken = aState.Selected.get();
  // Entries of the selection are passed over without moving ScanFrom themselves, because the
  // selection is only being tested and may never be committed.
  return ScanDecides([lTaken](const TPendingPiece& aEntry) { return Holds(lTaken, aEntry); },
                     [&lSelection](const TPendingPiece& aEntry) { return Holds(&lSelection.Occurrences, aEntry); },
                     aState.ScanFrom, lSelection.Tiers, lSelection.Mandatory, static_cast<int>(aIndices.size()),
                     aBlocks, aNext, aStart);
}

bool TVelmarContinuationAdmitter::MixedContinuationAdmissible(TVelmarContinuationAdmission* aState,
                                                              const TKvVelmarPiece* aAnchor, int aK,
                                                              const TKvVelmarPiece* aSecond, int aCount, int aPerBelt,
                                                              int& aNext, int aStart, int aBlocks) {
  aNext = -1;
  if (aState == nullptr || !aState->Selected) throw Exception("Mixed continuation admission state is not initialized");
  const int lBelow = theCharger.Optimizer().Config().OptionalPriorityBelow;
  TVelmarPlanningTiers lTiers;
  std::int64_t lMandatory = 0;
  std::int64_t lOptional = 0;
  // The anchor's own unit is left out. With aK 3, aCount 2 and aPerBelt 4, the block adds 2 anchor
  // units and 8 of the second belt, 10 removals in all.
  const std::int64_t lAnchorUnits = aK - 1;
  const std::int64_t lSecondUnits = static_cast<std::int64_t>(aCount) * aPerBelt;
  ClassifyPlanningPiece(aAnchor, lBelow, &lTiers, lOptional, lMandatory, lAnchorUnits);
  ClassifyPlanningPiece(aSecond, lBelow, &lTiers, lOptional, lMandatory, lSecondUnits);
  if (lMandatory > aState->MandatoryRemaining)
    throw Exception("Mixed continuation mandatory occurrence count underflow");
  if (lMandatory == aState->MandatoryRemaining) {
    aNext = static_cast<int>(thePending.size());
    return true;
  }
  if (lMandatory == 0) {
    aNext = aState->ScanFrom;
    return false;
  }
  const TRequiredOccurrenceSet* lTaken = aState->Selected.get();
  const std::int64_t lRemoves = lAnchorUnits + lSecondUnits;
  // A mixed block is given as unit counts, not as pending indices, so no entry can be recognised
  // as its own and the first one not taken decides. The removal count is cut to the int range for
  // the charge call.
  return ScanDecides([lTaken](const TPendingPiece& aEntry) { return Holds(lTaken, aEntry); },
                     [](const TPendingPiece&) { return false; }, aState->ScanFrom, lTiers, lMandatory,
                     static_cast<int>(std::min<std::int64_t>(lRemoves, std::numeric_limits<int>::max())), aBlocks,
                     aNext, aStart);
}

// The proposal gets its own copy of the scan start, so testing it moves that copy and leaves the
// admission as it was.
void TVelmarContinuationAdmitter::InitSetProposal(const TVelmarContinuationAdmission& aState,
                                                  TVelmarSetProposal& aProposal) {
  aProposal = TVelmarSetProposal();
  aProposal.Taken = std::make_unique<TRequiredOccurrenceSet>();
  aProposal.ScanFrom = aState.ScanFrom;
}

void TVelmarContinuationAdmitter::AddSetProposalOccurrence(const TVelmarContinuationAdmission& aState,
                                                           TVelmarSetProposal& aProposal, int aIndex) const {
  if (!aProposal.Taken) throw Exception("SET proposal state is not initialized");
  if (aIndex < 0 || aIndex >= static_cast<int>(thePending.size()))
    throw Exception(fmt::format("SET proposal occurrence index {} is outside pending", aIndex));
  const TPendingPiece& lEntry = thePending[static_cast<std::size_t>(aIndex)];
  if (Holds(aProposal.Taken.get(), lEntry)) throw Exception("Duplicate SET proposal occurrence");
  RequiredOccurrenceAdd(aProposal.Taken.get(), lEntry.Source, lEntry.OccurrenceSeq);
  // An occurrence taken earlier still belongs to the proposal and counts as a removal, but adds
  // nothing to its planning vector.
  if (Holds(aState.Selected.get(), lEntry)) return;
  ClassifyPlanningPiece(lEntry.Source, theCharger.Optimizer().Config().OptionalPriorityBelow, &aProposal.Tiers,
                        aProposal.Optional, aProposal.Mandatory, 1);
  if (Mandatory(lEntry)) ++aProposal.MandatoryAdded;
}

bool TVelmarContinuationAdmitter::SetProposalAdmissible(const TVelmarContinuationAdmission& aState,
                                                        TVelmarSetProposal* aProposal, int aBlocks) {
  if (aProposal == nullptr || !aProposal->Taken) throw Exception("SET proposal state is not initialized");
  if (aProposal->MandatoryAdded > aState.MandatoryRemaining)
    throw Exception("SET proposal mandatory occurrence count underflow");
  if (aProposal->MandatoryAdded == aState.MandatoryRemaining) return true;
  if (aProposal->Mandatory == 0) return false;
  const TRequiredOccurrenceSet* lBefore = aState.Selected.get();
  const TRequiredOccurrenceSet* lIn = aProposal->Taken.get();
  int lRemoves = 0;
  // The set is grouped by belt, so the removals are the sum of the group sizes: belts with 2 and 3
  // occurrences give 5.
  for (const auto& lEntry : *lIn) lRemoves += static_cast<int>(lEntry.second.size());
  int lNext = -1;
  // Here the proposal's own entries advance the scan start too. AddSetProposalOccurrence only ever
  // adds, so an entry once held stays held, and testing a grown proposal again resumes behind it
  // instead of paying for it twice.
  return ScanDecides(
      [lBefore, lIn](const TPendingPiece& aEntry) { return Holds(lBefore, aEntry) || Holds(lIn, aEntry); },
      [](const TPendingPiece&) { return false; }, aProposal->ScanFrom, aProposal->Tiers, aProposal->Mandatory, lRemoves,
      aBlocks, lNext, -1);
}
