// While a strip grows around an anchor in the optional-priority mode, further pending occurrences join it as
// continuations or as the belts of a SET proposal. A growth may not skip a pending mandatory occurrence that ranks
// above it: the admission keeps the occurrences already taken and the mandatory ones still open, and admits a
// selection only when its planning vector is at least that of the first pending occurrence not taken. Every step
// of that scan is charged, with the cost of evaluating the option kept in reserve.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"

// The scan charges of one anchor-option building: the work it keeps in reserve beyond each charge, and whether a
// refused charge stopped it.
class TVelmarScanCharger {
 public:
  explicit TVelmarScanCharger(TKvVelmarOptimizer& aOptimizer) : theOptimizer(aOptimizer) {}

  // aCount scanned elements, refused when what the budget or the hard cap leaves is less than the reserve plus
  // the charge (an overflow or the hard cap sets the accounting-failed flag).
  bool ChargeScanElementsCapped(std::int64_t aCount);
  // The same with the reserve raised, for this call, to the prepay charge of an option of aBlocks blocks and
  // aRemoves removals.
  bool ChargeScanWithOptionReserve(int aBlocks, int aRemoves, std::int64_t aCount);

  TKvVelmarOptimizer& Optimizer() { return theOptimizer; }
  std::int64_t Reserve() const { return theReserve; }
  void SetReserve(std::int64_t aReserve) { theReserve = aReserve; }
  bool Stopped() const { return theStopped; }
  void Stop() { theStopped = true; }

 private:
  TKvVelmarOptimizer& theOptimizer;
  std::int64_t theReserve = 0;
  bool theStopped = false;
};

// The occurrences already taken (by belt, their occurrence numbers), the mandatory ones not yet taken, and the
// pending index the next scan starts from. Without a taken set the state is not initialised.
struct TVelmarContinuationAdmission {
  std::unique_ptr<TRequiredOccurrenceSet> Selected;
  int MandatoryRemaining = 0;
  int ScanFrom = 0;
};

// A SET proposal: the occurrences it names, the mandatory ones among those not taken before, where its scan
// starts, and its planning vector (mandatory units by priority and their total).
struct TVelmarSetProposal {
  std::unique_ptr<TRequiredOccurrenceSet> Taken;
  int MandatoryAdded = 0;
  int ScanFrom = 0;
  TVelmarPlanningTiers Tiers;
  std::int64_t Mandatory = 0;
  std::int64_t Optional = 0;
};

// The admission over one pending list. The validation errors leave the state unchanged.
class TVelmarContinuationAdmitter {
 public:
  TVelmarContinuationAdmitter(TVelmarScanCharger& aCharger, const std::vector<TPendingPiece>& aPending)
      : theCharger(aCharger), thePending(aPending) {}

  // A negative count raises.
  static void InitContinuationAdmission(TVelmarContinuationAdmission& aState, int aPendingMandatory);
  static void FreeContinuationAdmission(TVelmarContinuationAdmission& aState);

  void CommitContinuationSelection(TVelmarContinuationAdmission& aState, const std::vector<int>& aIndices) const;
  // aNext: where the decision was taken (-1 before the scan, the pending count at its end). The scan charges
  // reserve the evaluation of an option of aBlocks blocks removing the selection; a refused charge stops the
  // charger and refuses.
  bool ContinuationSelectionAdmissible(TVelmarContinuationAdmission& aState, const std::vector<int>& aIndices,
                                       int& aNext, int aStart, int aBlocks);
  // A mixed block: aK - 1 further units of the anchor's belt and aCount x aPerBelt units of its second belt.
  bool MixedContinuationAdmissible(TVelmarContinuationAdmission* aState, const TKvVelmarPiece* aAnchor, int aK,
                                   const TKvVelmarPiece* aSecond, int aCount, int aPerBelt, int& aNext, int aStart,
                                   int aBlocks);

  // The proposal's scan starts where the admission's does.
  static void InitSetProposal(const TVelmarContinuationAdmission& aState, TVelmarSetProposal& aProposal);
  void AddSetProposalOccurrence(const TVelmarContinuationAdmission& aState, TVelmarSetProposal& aProposal,
                                int aIndex) const;
  bool SetProposalAdmissible(const TVelmarContinuationAdmission& aState, TVelmarSetProposal* aProposal, int aBlocks);

 private:
  struct TSelection;
  TSelection Validate(const TVelmarContinuationAdmission& aState, const std::vector<int>& aIndices) const;
  bool Mandatory(const TPendingPiece& aEntry) const;
  // Step 3 of every decision: the first pending occurrence neither taken nor in the selection decides.
  // aAdvances: an occurrence taken before (it moves aScanFrom on); aPassed: one of the selection (passed over).
  bool ScanDecides(const std::function<bool(const TPendingPiece&)>& aAdvances,
                   const std::function<bool(const TPendingPiece&)>& aPassed, int& aScanFrom,
                   const TVelmarPlanningTiers& aTiers, std::int64_t aMandatory, int aRemoves, int aBlocks, int& aNext,
                   int aStart);

  TVelmarScanCharger& theCharger;
  const std::vector<TPendingPiece>& thePending;
};
