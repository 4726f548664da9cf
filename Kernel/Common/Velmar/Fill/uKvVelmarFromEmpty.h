// The from-empty search of a belt-roll run: a layout built from nothing on the usable area of the roll by a depth
// first search that works on one chosen free rectangle per node, tries a few strip options there, may seal a
// remnant-sized rectangle to keep it free, and prunes nodes whose optimistic value cannot beat the best known. The
// run gives the search a raised budget of its own and puts the budgets back afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Velmar/Fill/uKvVelmarBeam.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"
#include "Velmar/Search/uKvVelmarRunSetup.h"

// The key of a free rectangle under a KV_VELMAR_SEG mode: 1 -area, 2 area, 3 width, 4 -width, 5 length, 6 -length,
// 7 Y; other modes 0.
double FreeRectKey(const TVelmarRect& aRect, int aMode);
// The rectangle a node works on, -1 for none. Mode 0: the smallest X, then Y; modes 1 to 7: the smallest key (within
// 1e-6), then X, then Y; mode 8 keeps the largest remnant-sized rectangle free while another is there. The first
// wins ties.
int ChooseFromEmptyRect(const std::vector<TFreeRectRef>& aRects, int aMode, const TVelmarReusableConfig& aReusable);
// Two plain waste rectangles overlap with positive length and width.
bool WasteRectsOverlap(const TKvVelmarCandidate& aCandidate);

// Whether the run's purpose, threshold, roll and offer let the from-empty phase run.
bool FromEmptyPhaseAllowed(const TKvVelmarOptimizer& aOptimizer, const TVelmarRunSwitches& aSwitches,
                           std::int64_t aOfferedUnits);

// The budgets of the from-empty phase, raised while the object lives and put back when it goes (also on an
// exception): the work budget (when set) to consumed work plus max(budget, budget x factor), within the hard cap;
// the method-switch work (when set) to consumed work plus half of that; a set main deadline to now + the phase's
// wall time, within the hard deadline cap.
class TVelmarFromEmptyBudgetScope {
 public:
  TVelmarFromEmptyBudgetScope(TKvVelmarOptimizer& aOptimizer, const TVelmarRunSwitches& aSwitches);
  ~TVelmarFromEmptyBudgetScope();
  TVelmarFromEmptyBudgetScope(const TVelmarFromEmptyBudgetScope&) = delete;
  TVelmarFromEmptyBudgetScope& operator=(const TVelmarFromEmptyBudgetScope&) = delete;

 private:
  TKvVelmarOptimizer& theOptimizer;
  std::int64_t theWorkBudget;
  std::int64_t theDynMethodSwitchWork;
  std::uint64_t theSoftDeadline;
};

class TVelmarFromEmptySearch {
 public:
  // aSetup's rules give the roll the empty layout is made on.
  TVelmarFromEmptySearch(TKvVelmarOptimizer& aOptimizer, const TVelmarFillSearchSetup& aSetup,
                         const TVelmarStripRules& aRules, const TVelmarRunSwitches& aSwitches)
      : theOptimizer(aOptimizer), theSetup(aSetup), theRules(aRules), theSwitches(aSwitches) {}

  // The best layout the search builds from an empty roll, or null; aIncumbent (may be null) sets the bound.
  std::unique_ptr<TVelmarOptimizerCandidate> RunFromEmpty(const TVelmarOptimizerCandidate* aIncumbent);
  void FromEmptySearch(const TVelmarOptimizerCandidate& aNode, const std::vector<TPendingPiece>& aPending, int aDepth,
                       bool aSkipAcceptance, const std::vector<TVelmarRect>& aSealed,
                       std::unique_ptr<TVelmarOptimizerCandidate>& aBest);
  // The node's income and the pending belts' prices, less the cutting cost and the price of the area no pending
  // belt can cover.
  double FromEmptyUpperBound(const TKvVelmarCandidate& aNode, const std::vector<TPendingPiece>& aPending) const;
  bool FewerRemnantsBetter(const TVelmarOptimizerCandidate* aCandidate, const TVelmarOptimizerCandidate* aIncumbent);
  // The layout everything starts from: the usable area free, the holes where they are.
  std::unique_ptr<TVelmarOptimizerCandidate> EmptyCandidate() const;

  void SetIncumbentBase(double aBase) { theIncumbentBase = aBase; }
  std::int64_t Nodes() const { return theNodes; }

 private:
  bool Stopped() { return theOptimizer.SearchShouldStop(); }
  bool Required(const TKvVelmarCandidate* aCandidate) const;
  bool TakeNode(const TVelmarOptimizerCandidate& aNode, const TVelmarOptimizerCandidate* aBest);
  bool Pruned(const TKvVelmarCandidate& aNode, const std::vector<TPendingPiece>& aPending,
              const TVelmarOptimizerCandidate* aBest) const;
  bool ChargeClone(std::int64_t aUnits);
  void TryOptions(const TVelmarOptimizerCandidate& aNode, const std::vector<TPendingPiece>& aPending, int aDepth,
                  const std::vector<TVelmarRect>& aSealed, const TFreeRectRef& aRect,
                  std::unique_ptr<TVelmarOptimizerCandidate>& aBest);

  TKvVelmarOptimizer& theOptimizer;
  const TVelmarFillSearchSetup& theSetup;
  const TVelmarStripRules& theRules;
  const TVelmarRunSwitches& theSwitches;
  double theIncumbentBase = -1e30;
  std::int64_t theNodes = 0;
};
