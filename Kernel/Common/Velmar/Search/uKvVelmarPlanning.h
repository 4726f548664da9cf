// Mandatory and optional belts while the optimiser plans with an optional-priority threshold: planning units of a
// belt, the admission state that keeps optional belts back while mandatory ones are pending, the belt filters, and
// the pending lists left after a choice.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"

// The consumed pending occurrences of one admission scope and the mandatory occurrences not yet consumed.
struct TVelmarAdmissionState {
  std::unique_ptr<TRequiredOccurrenceSet> Consumed;
  int MandatoryCount = 0;
};

std::int64_t MandatoryPlanningUnits(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarPiece* aPiece);
// All units into aTotal; true when the belt has mandatory units.
bool PlanningUnitsOf(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarPiece* aPiece, int& aTotal);
// False (with partial totals) once the set-up deadline has passed.
bool TryActiveSetupPlanningPieceTotals(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarPiece* aPiece,
                                       std::int64_t& aMandatory, std::int64_t& aOptional);
// One scanned element charged per belt reached; false when a charge fails.
bool TryChargedPlanningPieceTotals(TKvVelmarOptimizer& aOptimizer, const TKvVelmarPiece* aPiece,
                                   std::int64_t& aMandatory, std::int64_t& aOptional);
bool PieceFilterAccepts(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarPiece* aPiece);
// The root fit filter: no orientation of the belt as a single block fits the roll.
bool PieceCannotFitRoll(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarPiece* aPiece);

bool BeginPlanningAdmission(TKvVelmarOptimizer& aOptimizer, TVelmarAdmissionState& aState,
                            const std::vector<TPendingPiece>& aPending, const std::vector<int>& aRemoveIdx,
                            const std::vector<int>& aExtraIdx, int aSingleIdx);
void AdmitPendingIndex(const TKvVelmarOptimizer& aOptimizer, TVelmarAdmissionState& aState,
                       const std::vector<TPendingPiece>& aPending, int aIndex);
void AdmitOccurrence(const TKvVelmarOptimizer& aOptimizer, TVelmarAdmissionState& aState, const TPendingPiece& aEntry);
void ReleaseOccurrence(const TKvVelmarOptimizer& aOptimizer, TVelmarAdmissionState& aState,
                       const TPendingPiece& aEntry);
void EndPlanningAdmission(TVelmarAdmissionState& aState);

// Whether a choice with this planning vector may be taken while the entries not consumed are pending: no pending
// entry may outrank it. aState may be null.
bool PlanningAdmissionOK(TKvVelmarOptimizer& aOptimizer, const TVelmarPlanningTiers& aChoiceVector,
                         const std::vector<TPendingPiece>* aPending, const std::vector<int>& aRemoveIdx,
                         const TVelmarAdmissionState* aState, int aSingleIdx, const std::vector<int>& aExtraIdx,
                         std::int64_t aChoiceTotal);
bool PieceAdmissible(TKvVelmarOptimizer& aOptimizer, const TKvVelmarPiece* aPiece,
                     const std::vector<TPendingPiece>* aPending, const TVelmarAdmissionState* aState);
bool RemovalSetAdmissible(TKvVelmarOptimizer& aOptimizer, const std::vector<TPendingPiece>* aPending,
                          const std::vector<int>& aRemoveIdx, const TVelmarAdmissionState* aState);
bool BlockConfigAdmissible(TKvVelmarOptimizer& aOptimizer, const std::vector<TPendingPiece>* aPending,
                           const std::vector<TPendingPiece>& aEntries, const std::vector<int>& aIndexes,
                           const TVelmarAdmissionState* aState);
bool BlockAdmissible(TKvVelmarOptimizer& aOptimizer, const std::vector<TPendingPiece>* aPending,
                     const TVelmarBlock& aBlock, const TVelmarAdmissionState* aState);

std::int64_t PlacedMandatoryUnits(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate& aCandidate);
std::int64_t PlacedOptionalUnits(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate& aCandidate);

// Copies without the given entries; null when a charge fails (optional-priority mode only).
std::unique_ptr<std::vector<TPendingPiece>> PendingWithoutIndexes(TKvVelmarOptimizer& aOptimizer,
                                                                  const std::vector<TPendingPiece>& aPending,
                                                                  const std::vector<int>& aRemoveIdx,
                                                                  int& aMandatoryRemoved);
std::unique_ptr<std::vector<TPendingPiece>> PendingWithoutIndex(TKvVelmarOptimizer& aOptimizer,
                                                                const std::vector<TPendingPiece>& aPending, int aIndex);
