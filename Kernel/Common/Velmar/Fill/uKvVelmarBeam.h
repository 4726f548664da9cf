// The breadth-limited fill of a belt-roll layout: the free rectangles are filled level by level, each level keeping
// only the few partial layouts whose money projection (income less waste and cutting) is best, and every layout
// accepted is offered as a new best. The repair removes every strip beyond a cut-off and refills the freed area
// the same way (a large-neighbourhood step). Both run only in the ordinary mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Velmar/Fill/uKvVelmarFillSteps.h"
#include "Velmar/Finish/uKvVelmarFinalizeCopy.h"
#include "Velmar/Finish/uKvVelmarMeasures.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"

// What the fill searches read of their run. The pointers are not owned and must outlive the search.
struct TVelmarFillSearchSetup {
  const TVelmarJudgeSettings* Judge = nullptr;
  TVelmarCandidateFinisher* Finisher = nullptr;
  const TVelmarFillSteps* Steps = nullptr;
  // The units on offer: a copy is charged as this less the pending count plus one clone unit.
  int PlanningUnitTotal = 0;
  int BeamWidth = 8;
};

// Income less waste and cutting cost.
double BeamProjection(const TKvVelmarCandidate& aCandidate);
// The planning order (the greater first), then the higher projection first; equal states keep their order.
void SortBeamLevel(std::vector<TBeamState>& aLevel, int aOptionalBelow);

// One cut-off of the large-neighbourhood repair: the strips at or beyond it (by Y across the roll, else by X along
// it) are removed.
struct TVelmarLnsCutoff {
  bool ByY = false;
  std::int64_t Cutoff = 0;
  friend bool operator==(const TVelmarLnsCutoff&, const TVelmarLnsCutoff&) = default;
};
// For each fraction f in order: round(f x roll length) along X for axis 0, round(f x roll width) across Y for
// axis 1, both (X first) for axis 2; any other axis counts as 0.
std::vector<TVelmarLnsCutoff> VelmarLnsCutoffs(const std::vector<double>& aFractions, std::int64_t aAxis,
                                               const TVelmarRollConfig& aRoll);

class TVelmarBeamSearch {
 public:
  TVelmarBeamSearch(TKvVelmarOptimizer& aOptimizer, const TVelmarFillSearchSetup& aSetup)
      : theOptimizer(aOptimizer), theSetup(aSetup) {}

  // Fills aCandidate's free rectangles level by level from aPending; aBest becomes a copy of every state better
  // than it. Does nothing in the optional-priority mode.
  void SearchReuseAwareBeam(const TKvVelmarCandidate& aCandidate, const std::vector<TPendingPiece>& aPending,
                            std::unique_ptr<TVelmarOptimizerCandidate>& aBest, bool aSkipAcceptance);
  // The beam fill of a finished layout; null for none, a stop, or a layout the gates refuse.
  std::unique_ptr<TVelmarOptimizerCandidate> RunReuseAwareBeam(const TVelmarOptimizerCandidate* aCandidate);
  // The layout without its strips at or beyond the cut-off, refilled by the beam; null when no strip goes.
  std::unique_ptr<TVelmarOptimizerCandidate> RunStripRemovalRepair(const TVelmarOptimizerCandidate* aCandidate,
                                                                   bool aByY, std::int64_t aCutoff);

  // The most states one level held before it was cut to the beam width, and the states made in all.
  std::size_t PeakLevelStates() const { return thePeakLevel; }
  std::int64_t StatesMade() const { return theStatesMade; }

 private:
  bool Stopped() { return theOptimizer.SearchShouldStop(); }
  void ChargeCopy(std::size_t aPendingCount);
  void ReuseBeamBest(const TBeamState& aState, std::unique_ptr<TVelmarOptimizerCandidate>& aBest) const;
  void ExpandState(const TBeamState& aState, std::vector<TBeamState>& aNext,
                   std::unique_ptr<TVelmarOptimizerCandidate>& aBest);
  // Rescored and beam-filled from the belts it leaves; aStage names the completion.
  std::unique_ptr<TVelmarOptimizerCandidate> FillFrom(const TVelmarOptimizerCandidate& aCopy);

  TKvVelmarOptimizer& theOptimizer;
  const TVelmarFillSearchSetup& theSetup;
  std::size_t thePeakLevel = 0;
  std::int64_t theStatesMade = 0;
};
