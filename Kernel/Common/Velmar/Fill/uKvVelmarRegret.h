// The regret of a strip option in a free rectangle ("leaf") of a base layout: the belts that fit that leaf and no
// other free space of the layout, and how many mandatory units an option would make impossible to place by
// spoiling the only leaf they fit.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Velmar/Fill/uKvVelmarFillScore.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"
#include "Velmar/Search/uKvVelmarBaseTrace.h"

// Whether placing aPiece in aLeaf, either way it may lie, leaves no room for aOther in what is left of the leaf; also
// true when aPiece fits the leaf in neither orientation.
bool PlacementCrowdsOut(const TVelmarFillRules& aRules, const TKvVelmarPiece& aPiece, const TKvVelmarPiece& aOther,
                        const TVelmarRect& aLeaf);

// The run's regret state: prepared for one base layout, its leaves and one pending list, until reset. Only the
// optional-priority mode prepares it; the run's trace (may be null) lists the exclusive belts at the detailed level.
class TVelmarRegretState {
 public:
  TVelmarRegretState(TKvVelmarOptimizer& aOptimizer, const TVelmarFillRules& aRules,
                     const TVelmarBaseTrace* aTrace = nullptr)
      : theOptimizer(aOptimizer), theRules(aRules), theTrace(aTrace) {}

  void Reset();
  // Finds each leaf's exclusive belts among aPending (which must outlive the prepared state). Leaves the state
  // unprepared without the optional-priority mode, with regret switched off, with nothing to look at, or when the
  // scan of the pending list cannot be paid.
  void Prepare(const TKvVelmarCandidate* aCandidate, const std::vector<TFreeRectRef>& aLeaves,
               const std::vector<TPendingPiece>* aPending);
  bool Prepared() const { return thePrepared; }
  const std::vector<TPendingPiece>* PreparedPending() const { return thePending; }
  // The exclusive belts of the first prepared leaf equal to aRect; null when there are none or nothing is prepared.
  const std::vector<const TKvVelmarPiece*>* ExclusivePieces(const TVelmarRect& aRect) const;
  // Computes the option's regret once: the mandatory units of the leaf's exclusive belts that no longer fit what the
  // option leaves of the leaf aLeafRect, by planning priority.
  void OptionRegret(const TVelmarRect& aLeafRect, TStripOption& aOption) const;
  // The tiers of an option without regret tiers.
  const TVelmarPlanningTiers& EmptyTiers() const { return theEmptyTiers; }
  const TVelmarPlanningTiers& TiersOf(const TStripOption* aOption) const;

 private:
  std::vector<TVelmarRect> FreeSpaces(const TKvVelmarCandidate& aCandidate,
                                      const std::vector<TFreeRectRef>& aLeaves) const;
  std::vector<TVelmarRect> OptionLeftovers(const TVelmarRect& aLeaf, const TStripOption& aOption) const;
  void AddRegret(const TVelmarRect& aLeaf, TStripOption& aOption,
                 const std::vector<const TKvVelmarPiece*>& aPieces) const;

  TKvVelmarOptimizer& theOptimizer;
  TVelmarFillRules theRules;
  const TVelmarBaseTrace* theTrace;
  bool thePrepared = false;
  const std::vector<TPendingPiece>* thePending = nullptr;
  std::vector<TVelmarRect> theLeaves;
  std::vector<std::vector<const TKvVelmarPiece*>> theExclusive;
  std::map<const TKvVelmarPiece*, std::int64_t> theOccurrences;
  TVelmarPlanningTiers theEmptyTiers;
};
