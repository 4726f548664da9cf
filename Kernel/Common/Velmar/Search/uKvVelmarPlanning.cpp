/*
 * Separates mandatory from optional planning units and uses the split to keep a choice from being
 * taken ahead of pending belts that outrank it. An admission scope opens with
 * BeginPlanningAdmission, is kept current by admitting and releasing occurrences, and closes with
 * EndPlanningAdmission; its state holds the consumed occurrences and a count of mandatory entries
 * still open. The admissibility tests add up the units of their choice and leave the verdict to
 * PlanningAdmissionOK. Scans in optional-priority mode are charged to the optimiser's work budget,
 * and a refused charge ends them early with false or null.
 */
#include "Velmar/Search/uKvVelmarPlanning.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "Velmar/Finish/uKvVelmarMeasures.h"
#include "Velmar/Model/uKvVelmarInput.h"

namespace {

// Walks the planning leaves of aPiece in member order; aEnter is asked on entry to every belt and before every
// member (false ends the walk with false).
bool WalkPlanningLeaves(const TKvVelmarPiece* aPiece, int aOptionalBelow, const char* aNilMessage,
                        const std::function<bool()>& aEnter, std::int64_t& aMandatory, std::int64_t& aOptional) {
  if (aPiece == nullptr) throw EArgumentNilException(aNilMessage);
  // A virtual belt is asked about as well as its members, so one with three plain members calls
  // aEnter four times.
  if (!aEnter()) return false;
  if (!aPiece->IsVirtual()) {
    // The threshold itself is mandatory: with aOptionalBelow at 5, priority 4 counts as optional
    // and priority 5 as mandatory.
    ++(aPiece->PlanningPriority < aOptionalBelow ? aOptional : aMandatory);
    return true;
  }
  for (std::size_t i = 0; i < aPiece->VirtualMembers.size(); ++i) {
    const TKvVelmarPiece* lSource = aPiece->VirtualMembers[i].SourcePiece.get();
    if (lSource == nullptr)
      throw EArgumentException(fmt::format("Virtual piece {} has a nil planning member at index {}", aPiece->Id, i));
    if (!WalkPlanningLeaves(lSource, aOptionalBelow, aNilMessage, aEnter, aMandatory, aOptional)) return false;
  }
  return true;
}

bool HasMandatoryUnits(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarPiece* aPiece) {
  return MandatoryPlanningUnits(aOptimizer, aPiece) > 0;
}

bool Contains(const std::vector<int>& aList, int aValue) {
  return std::find(aList.begin(), aList.end(), aValue) != aList.end();
}

// Callers pass the same aTiers and aTotal for several belts to describe one combined choice.
// aTotal stands in the argument place that MandatoryPlanningUnits uses for the mandatory count,
// and the optional count is dropped, so a total of zero means no mandatory units.
void AddUnits(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarPiece* aPiece, TVelmarPlanningTiers& aTiers,
              std::int64_t& aTotal) {
  std::int64_t lOptional = 0;
  ClassifyPlanningPiece(aPiece, aOptimizer.Config().OptionalPriorityBelow, &aTiers, lOptional, aTotal, 1);
}

// The splice reduction and allowance change only the size along the roll; the size across is
// compared as it is. A length that EffectiveProductionLength rejects counts as not producible.
bool ProducibleSize(const TKvVelmarPiece& aPiece, std::int64_t aAlong, std::int64_t aAcross,
                    const TVelmarRollConfig& aRoll) {
  std::int64_t lLength = 0;
  if (!EffectiveProductionLength(lLength, aPiece.SpliceBeltReduction, aPiece.SpliceBeltAllowance, aAlong)) return false;
  return aAcross <= aRoll.RollWidth && lLength <= aRoll.RollLength;
}

}  // namespace

std::int64_t MandatoryPlanningUnits(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarPiece* aPiece) {
  std::int64_t lMandatory = 0;
  std::int64_t lOptional = 0;
  ClassifyPlanningPiece(aPiece, aOptimizer.Config().OptionalPriorityBelow, nullptr, lOptional, lMandatory, 1);
  return lMandatory;
}

bool PlanningUnitsOf(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarPiece* aPiece, int& aTotal) {
  std::int64_t lMandatory = 0;
  std::int64_t lOptional = 0;
  ClassifyPlanningPiece(aPiece, aOptimizer.Config().OptionalPriorityBelow, nullptr, lOptional, lMandatory, 1);
  const std::int64_t lTotal = lMandatory + lOptional;
  // The sum is kept in 64 bits and checked before the cast, so a virtual belt that expands too far
  // raises instead of wrapping. aTotal is left unwritten in that case.
  if (lTotal > std::numeric_limits<int>::max())
    throw EArgumentOutOfRangeException(
        fmt::format("Piece {} expands to too many logical planning units: {}", aPiece->Id, lTotal));
  aTotal = static_cast<int>(lTotal);
  return lMandatory > 0;
}

// Checks the deadline on entry to each belt and charges no work, which is why a const optimiser is
// enough here.
bool TryActiveSetupPlanningPieceTotals(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarPiece* aPiece,
                                       std::int64_t& aMandatory, std::int64_t& aOptional) {
  aMandatory = 0;
  aOptional = 0;
  return WalkPlanningLeaves(
      aPiece, aOptimizer.Config().OptionalPriorityBelow, "Planning classification received a nil piece",
      [&] { return !aOptimizer.ActiveSetupDeadlinePassed(); }, aMandatory, aOptional);
}

bool TryChargedPlanningPieceTotals(TKvVelmarOptimizer& aOptimizer, const TKvVelmarPiece* aPiece,
                                   std::int64_t& aMandatory, std::int64_t& aOptional) {
  aMandatory = 0;
  aOptional = 0;
  // Leaves counted before a refused charge stay in the totals, so they are complete only when the
  // result is true.
  return WalkPlanningLeaves(
      aPiece, aOptimizer.Config().OptionalPriorityBelow, "Charged planning classification received a nil piece",
      [&] { return aOptimizer.ChargeWork(false, 0, 0, 0, 1); }, aMandatory, aOptional);
}

bool PieceFilterAccepts(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarPiece* aPiece) {
  const std::uint8_t lMode = aOptimizer.RunState().PieceFilterMode;
  if (lMode == 0) return true;
  int lTotal = 0;
  const bool lMandatory = PlanningUnitsOf(aOptimizer, aPiece, lTotal);
  // Mode 1 keeps belts with mandatory units and any other non-zero mode keeps those without. A
  // virtual belt with a single mandatory leaf counts as mandatory, whatever its other leaves are.
  return lMode == 1 ? lMandatory : !lMandatory;
}

bool PieceCannotFitRoll(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarPiece* aPiece) {
  // The required anchor is exempt, so this filter cannot drop the belt the caller insists on.
  if (!aOptimizer.OptionalPriorityMode() || aOptimizer.Switches().NoRootFitFilter || aPiece == nullptr ||
      aPiece == aOptimizer.RequiredAnchor())
    return false;
  const TVelmarRollConfig& lRoll = aOptimizer.Roll();
  // On a roll 1000 wide and 5000 long, a belt 800 long and 1200 wide fails unturned because 1200
  // exceeds the roll width. Turned, it lies 800 across and passes if its spliced length from 1200
  // stays within 5000, but only when CanRotate is set.
  if (ProducibleSize(*aPiece, aPiece->PieceLength, aPiece->PieceWidth, lRoll)) return false;
  return !(aPiece->CanRotate && ProducibleSize(*aPiece, aPiece->PieceWidth, aPiece->PieceLength, lRoll));
}

bool BeginPlanningAdmission(TKvVelmarOptimizer& aOptimizer, TVelmarAdmissionState& aState,
                            const std::vector<TPendingPiece>& aPending, const std::vector<int>& aRemoveIdx,
                            const std::vector<int>& aExtraIdx, int aSingleIdx) {
  aState.Consumed = std::make_unique<TRequiredOccurrenceSet>();
  aState.MandatoryCount = 0;
  const auto lMark = [&](int aIndex) {
    // Indexes outside the list are ignored, so -1 can stand for no single entry.
    if (aIndex >= 0 && aIndex < static_cast<int>(aPending.size()))
      RequiredOccurrenceAdd(aState.Consumed.get(), aPending[aIndex].Source, aPending[aIndex].OccurrenceSeq);
  };
  for (int lIndex : aRemoveIdx) lMark(lIndex);
  for (int lIndex : aExtraIdx) lMark(lIndex);
  lMark(aSingleIdx);
  for (const auto& lEntry : aPending) {
    // Consumed entries are skipped before the charge and cost nothing. An occurrence is identified
    // by its source and sequence together, so two units of one belt stay distinct.
    if (RequiredOccurrenceContains(aState.Consumed.get(), lEntry.Source, lEntry.OccurrenceSeq)) continue;
    // A refused charge leaves Consumed filled and MandatoryCount partial, so the state must not be
    // used for admission after false.
    if (!aOptimizer.ChargeScanElement()) return false;
    // This counts entries, not units: a virtual belt with three mandatory leaves adds one.
    if (HasMandatoryUnits(aOptimizer, lEntry.Source)) ++aState.MandatoryCount;
  }
  return true;
}

// Does nothing while no scope is open or when the index is out of range.
void AdmitPendingIndex(const TKvVelmarOptimizer& aOptimizer, TVelmarAdmissionState& aState,
                       const std::vector<TPendingPiece>& aPending, int aIndex) {
  if (!aState.Consumed || aIndex < 0 || aIndex >= static_cast<int>(aPending.size())) return;
  AdmitOccurrence(aOptimizer, aState, aPending[aIndex]);
}

void AdmitOccurrence(const TKvVelmarOptimizer& aOptimizer, TVelmarAdmissionState& aState, const TPendingPiece& aEntry) {
  // Admitting the same occurrence twice must lower the count only once, hence the test before the
  // add.
  if (!aState.Consumed || RequiredOccurrenceContains(aState.Consumed.get(), aEntry.Source, aEntry.OccurrenceSeq))
    return;
  RequiredOccurrenceAdd(aState.Consumed.get(), aEntry.Source, aEntry.OccurrenceSeq);
  if (!HasMandatoryUnits(aOptimizer, aEntry.Source)) return;
  // A mandatory occurrence that the opening scan did not count, such as one missing from that
  // pending list, can bring the count here at zero. The occurrence is already in Consumed when
  // this raises.
  if (aState.MandatoryCount == 0) throw EInvalidOpException("Planning admission mandatory count underflow");
  --aState.MandatoryCount;
}

void ReleaseOccurrence(const TKvVelmarOptimizer& aOptimizer, TVelmarAdmissionState& aState,
                       const TPendingPiece& aEntry) {
  // Reverses AdmitOccurrence. The count rises only when the occurrence was really removed, so a
  // release without a matching admission does not inflate it.
  if (RequiredOccurrenceRemove(aState.Consumed.get(), aEntry) && HasMandatoryUnits(aOptimizer, aEntry.Source))
    ++aState.MandatoryCount;
}

// Without the set, later admissions become no-ops until a new scope begins.
void EndPlanningAdmission(TVelmarAdmissionState& aState) {
  aState.Consumed.reset();
  aState.MandatoryCount = 0;
}

bool PlanningAdmissionOK(TKvVelmarOptimizer& aOptimizer, const TVelmarPlanningTiers& aChoiceVector,
                         const std::vector<TPendingPiece>* aPending, const std::vector<int>& aRemoveIdx,
                         const TVelmarAdmissionState* aState, int aSingleIdx, const std::vector<int>& aExtraIdx,
                         std::int64_t aChoiceTotal) {
  // Outside optional-priority mode, or without a pending list, there is nothing to hold a choice
  // back.
  if (!aOptimizer.OptionalPriorityMode() || aPending == nullptr) return true;
  // A choice without mandatory units is settled from the running count, with no scan and no
  // charge. The index arguments are not consulted here, so the state must already reflect what was
  // consumed.
  if (aChoiceTotal == 0 && aState != nullptr) return aState->MandatoryCount == 0;
  const TRequiredOccurrenceSet* lConsumed = aState != nullptr ? aState->Consumed.get() : nullptr;
  const auto lIsConsumed = [&](int aIndex) {
    const TPendingPiece& lEntry = (*aPending)[aIndex];
    return aIndex == aSingleIdx || RequiredOccurrenceContains(lConsumed, lEntry.Source, lEntry.OccurrenceSeq) ||
           Contains(aRemoveIdx, aIndex) || Contains(aExtraIdx, aIndex);
  };
  for (int i = 0; i < static_cast<int>(aPending->size()); ++i) {
    if (lIsConsumed(i)) continue;
    // Running out of work reads as not admissible, so callers cannot tell it from a real refusal.
    if (!aOptimizer.ChargeScanElement()) return false;
    TVelmarPlanningTiers lEntryTiers;
    std::int64_t lEntryTotal = 0;
    AddUnits(aOptimizer, (*aPending)[i].Source, lEntryTiers, lEntryTotal);
    // Without a choice total the first entry left decides: a mandatory one is still owed.
    if (aChoiceTotal == 0) return lEntryTotal == 0;
    // Entries without mandatory units never block the choice. An equal comparison lets it pass;
    // only a negative result, where the pending entry ranks higher, refuses it.
    if (lEntryTotal > 0 && ComparePlanningVectors(aChoiceVector, lEntryTiers, aChoiceTotal, lEntryTotal) < 0)
      return false;
  }
  return true;
}

// No index is passed, so the belt's own pending entry is compared too unless aState has already
// consumed it.
bool PieceAdmissible(TKvVelmarOptimizer& aOptimizer, const TKvVelmarPiece* aPiece,
                     const std::vector<TPendingPiece>* aPending, const TVelmarAdmissionState* aState) {
  TVelmarPlanningTiers lTiers;
  std::int64_t lTotal = 0;
  AddUnits(aOptimizer, aPiece, lTiers, lTotal);
  return PlanningAdmissionOK(aOptimizer, lTiers, aPending, {}, aState, -1, {}, lTotal);
}

bool RemovalSetAdmissible(TKvVelmarOptimizer& aOptimizer, const std::vector<TPendingPiece>* aPending,
                          const std::vector<int>& aRemoveIdx, const TVelmarAdmissionState* aState) {
  TVelmarPlanningTiers lTiers;
  std::int64_t lTotal = 0;
  if (aPending != nullptr) {
    // The set keeps a repeated index from counting its belt twice: {3, 3, 5} adds the units of two
    // entries.
    for (int lIndex : std::set<int>(aRemoveIdx.begin(), aRemoveIdx.end())) {
      if (lIndex >= 0 && lIndex < static_cast<int>(aPending->size()))
        AddUnits(aOptimizer, (*aPending)[lIndex].Source, lTiers, lTotal);
    }
  }
  return PlanningAdmissionOK(aOptimizer, lTiers, aPending, aRemoveIdx, aState, -1, {}, lTotal);
}

// The units come from aEntries, while aIndexes only names the pending entries to leave out of the
// comparison. The two are not checked against each other, so the caller must keep them matching.
bool BlockConfigAdmissible(TKvVelmarOptimizer& aOptimizer, const std::vector<TPendingPiece>* aPending,
                           const std::vector<TPendingPiece>& aEntries, const std::vector<int>& aIndexes,
                           const TVelmarAdmissionState* aState) {
  TVelmarPlanningTiers lTiers;
  std::int64_t lTotal = 0;
  for (const auto& lEntry : aEntries) AddUnits(aOptimizer, lEntry.Source, lTiers, lTotal);
  return PlanningAdmissionOK(aOptimizer, lTiers, aPending, aIndexes, aState, -1, {}, lTotal);
}

bool BlockAdmissible(TKvVelmarOptimizer& aOptimizer, const std::vector<TPendingPiece>* aPending,
                     const TVelmarBlock& aBlock, const TVelmarAdmissionState* aState) {
  TVelmarPlanningTiers lTiers;
  std::int64_t lTotal = 0;
  for (const auto& lMember : aBlock.Members) {
    // Members without a source belt add nothing to the choice.
    if (lMember.SourcePiece != nullptr) AddUnits(aOptimizer, lMember.SourcePiece, lTiers, lTotal);
  }
  return PlanningAdmissionOK(aOptimizer, lTiers, aPending, {}, aState, -1, {}, lTotal);
}

std::int64_t PlacedMandatoryUnits(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate& aCandidate) {
  return PlacedMandatoryUnits(aCandidate, aOptimizer.Config().OptionalPriorityBelow);
}

std::int64_t PlacedOptionalUnits(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate& aCandidate) {
  return PlacedOptionalUnits(aCandidate, aOptimizer.Config().OptionalPriorityBelow);
}

std::unique_ptr<std::vector<TPendingPiece>> PendingWithoutIndexes(TKvVelmarOptimizer& aOptimizer,
                                                                  const std::vector<TPendingPiece>& aPending,
                                                                  const std::vector<int>& aRemoveIdx,
                                                                  int& aMandatoryRemoved) {
  aMandatoryRemoved = 0;
  // Duplicate indexes collapse here, so each removed entry is charged and counted once.
  const std::set<int> lRemove(aRemoveIdx.begin(), aRemoveIdx.end());
  const bool lCharged = aOptimizer.OptionalPriorityMode();
  // Outside optional-priority mode aMandatoryRemoved stays 0 whatever is removed. In that mode the
  // work is one charge per distinct index plus one per pending entry: removing 2 of 10 costs 12.
  if (lCharged) {
    for (int lIndex : lRemove) {
      if (!aOptimizer.ChargeScanElement()) return nullptr;
      if (lIndex >= 0 && lIndex < static_cast<int>(aPending.size()) &&
          HasMandatoryUnits(aOptimizer, aPending[lIndex].Source))
        ++aMandatoryRemoved;
    }
  }
  auto lResult = std::make_unique<std::vector<TPendingPiece>>();
  lResult->reserve(aPending.size());
  for (int i = 0; i < static_cast<int>(aPending.size()); ++i) {
    if (lCharged && !aOptimizer.ChargeScanElement()) return nullptr;
    if (lRemove.count(i) == 0) lResult->push_back(aPending[i]);
  }
  return lResult;
}

std::unique_ptr<std::vector<TPendingPiece>> PendingWithoutIndex(TKvVelmarOptimizer& aOptimizer,
                                                                const std::vector<TPendingPiece>& aPending,
                                                                int aIndex) {
  auto lResult = std::make_unique<std::vector<TPendingPiece>>();
  lResult->reserve(aPending.size());
  for (int i = 0; i < static_cast<int>(aPending.size()); ++i) {
    if (aOptimizer.OptionalPriorityMode() && !aOptimizer.ChargeScanElement()) return nullptr;
    // An index outside the list matches nothing and gives a full copy in the same order.
    if (i != aIndex) lResult->push_back(aPending[i]);
  }
  return lResult;
}
