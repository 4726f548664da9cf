// The residual search of a belt-roll run in priority planning: a base layout that leaves mandatory belts unplaced
// keeps its strips, and its free leaves (plain waste rectangles and remnant steps) are filled in rounds. Each round
// collects the leaves, builds the strip options of each leaf, evaluates every option as a branch layout against the
// base, the ordinary incumbent and the round's best, and commits the round's best only when it places more
// mandatory belts. The mandatory-safety finalisation runs the same search once more at the end of a run and tells
// the caller through the optimiser's events.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Velmar/Fill/uKvVelmarRecursiveFill.h"
#include "Velmar/Finish/uKvVelmarFinalizeCopy.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Search/uKvVelmarBaseTrace.h"
#include "Velmar/Search/uKvVelmarRunSetup.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"

class TVelmarContenders;
class TVelmarStripStack;

// What places a strip option in a free leaf of a layout, as the fill layer provides it: whether the placement can
// stand, the placement itself in a copy, the series join test that may mark the option as joining a neighbour, and
// the regret of the options of a round (prepared for the round's layout, leaves and pending list). The series test
// and the regret may be empty: no option joins a neighbour, every option has the empty regret. Without a prepare
// hook the regret of each option is taken as it comes.
struct TVelmarLeafRoutines {
  std::function<bool(const TKvVelmarCandidate&, const TFreeRectRef&, const TStripOption&)> Admissible;
  std::function<bool(TKvVelmarCandidate&, const TFreeRectRef&, const TStripOption&)> Apply;
  std::function<bool(const TKvVelmarCandidate&, const TFreeRectRef&, TStripOption&)> SeriesExtension;
  TVelmarFillRegretHooks Regret;
  bool Complete() const { return Admissible && Apply; }
};

// What the residual search reads of its run. The pointers are not owned and must outlive the search.
struct TVelmarResidualSetup {
  const TVelmarStripRules* Rules = nullptr;
  const TVelmarJudgeSettings* Judge = nullptr;
  const TVelmarRunSwitches* Switches = nullptr;
  const TVelmarBaseTrace* BaseTrace = nullptr;
  // The piece count every candidate of the run carries.
  int PlanningUnitTotal = 0;
  TVelmarLeafRoutines Leaf;
  // The best layout of the ordinary search (may be null); a branch must beat it once the required anchor is met.
  const TKvVelmarCandidate* OrdinaryIncumbent = nullptr;
  // The required-obligation trace switch of the run.
  bool RequiredTrace = false;
  // The strip search ended on its hard work cap or hard deadline: no residual search follows.
  bool HardExhausted = false;
  // The run offers mandatory and optional units: outside the residual mode its rounds go on past the depth limit
  // while they place mandatory belts.
  bool Mixed = false;
};

// The first reason the round's best is not committed, or null when it is: no pending list, a negative or no lower
// mandatory count, fewer required anchors, or no more of them while the anchor is still short.
const char* ResidualRoundRejectReason(bool aPendingKnown, int aOldMandatory, int aNewMandatory, int aOldRequired,
                                      int aNewRequired, bool aRequiredShort);

// The entries of aPending (in its order) that aCandidate does not place: per belt, the first as many entries as the
// layout places are left out.
std::vector<TPendingPiece> ResidualRemainingPending(const TKvVelmarCandidate& aCandidate,
                                                    const std::vector<TPendingPiece>& aPending);

// The free leaves of a layout a mandatory pending belt fits, waste rectangles before remnant steps, at most
// aMaxLeaves; each leaf looked at costs a scan charge and a collected leaf is certified where its sides allow. False
// with aStopped when a charge is refused.
bool CollectActiveResidualLeaves(TKvVelmarOptimizer& aOptimizer, const TVelmarStripRules& aRules,
                                 const TKvVelmarCandidate& aCandidate, const std::vector<TPendingPiece>& aPending,
                                 int aMaxLeaves, std::vector<TFreeRectRef>& aLeaves, bool& aStopped,
                                 const std::function<void(const std::string&)>& aTrace);

class TVelmarResidualSearch {
 public:
  TVelmarResidualSearch(TKvVelmarOptimizer& aOptimizer, const TVelmarResidualSetup& aSetup);
  ~TVelmarResidualSearch();
  TVelmarResidualSearch(const TVelmarResidualSearch&) = delete;
  TVelmarResidualSearch& operator=(const TVelmarResidualSearch&) = delete;

  // A layout that places more mandatory belts than aBase in its free leaves, or null. aPending: the run's pending
  // list the base was searched from (null: the residual mode's own list, which must be set).
  std::unique_ptr<TVelmarOptimizerCandidate> Search(const TKvVelmarCandidate* aBase,
                                                    const std::vector<TPendingPiece>* aPending);

  // The leaf the options are evaluated at: its base layout and pending list, their counts, and the progress the
  // phase may still make. Both must outlive the evaluations.
  void SetLeaf(const TKvVelmarCandidate* aBase, const std::vector<TPendingPiece>* aPending, const TFreeRectRef& aLeaf,
               int aBaseMandatory, int aBaseRequired, int aProgressBudget, bool aOptionalOnly = false);
  // The branch of aStrip at the leaf with the pending entries aRemoveIdx taken out: 0 rejected, 1 committed as the
  // round's best, 2 stopped (then the residual-stopped flag is set). aStrip is the caller's and comes back as it was.
  int EvaluateOptionAtLeaf(TVelmarStrip& aStrip, const std::vector<int>* aRemoveIdx, bool aPrepaid);

  // The round's best (may be null), its pending list, its required count and the mandatory count it leaves.
  const TVelmarOptimizerCandidate* RoundBest() const;
  const std::vector<TPendingPiece>* RoundBestPending() const;
  int RoundBestRequired() const;
  int RoundBestRemaining() const;
  void ClearRoundBest();
  // The outcome and reason of the last checkpoint of an evaluation.
  const std::string& LastCheckpoint() const;

 private:
  struct TState;
  struct TRound;
  void TraceSeedLeaves(const TKvVelmarCandidate& aSeed) const;
  void RunRounds(TRound& aRound, bool aResidualMode);
  void SearchLeaves(TRound& aRound, TVelmarStripStack& aStack, const std::vector<TFreeRectRef>& aLeaves);
  void SearchLeaf(TRound& aRound, TVelmarStripStack& aStack, const TFreeRectRef& aLeaf, int aLeafIndex);
  std::unique_ptr<TState> theState;
};

// The residual phase of a run: the residual search over the best base (with a required anchor the private seed of
// the strip search when there is one, else the incumbent), then over each base contender, whose layout a better
// result replaces. The layout that replaces the incumbent (the contenders' potentials follow it), or null.
std::unique_ptr<TVelmarOptimizerCandidate> ResidualPhase(
    TKvVelmarOptimizer& aOptimizer, const TVelmarResidualSetup& aSetup, const TVelmarOptimizerCandidate* aIncumbent,
    const TKvVelmarCandidate* aPrivateSeed, TVelmarContenders* aContenders, const std::vector<TPendingPiece>& aPending);

// The mandatory-safety finalisation: with OnMandatoryBase assigned, the finished base goes to it; on a roll without
// holes the residual search runs from the base (a result the late-fill verdict refuses is dropped, one it accepts
// comes back finished); with OnFoundBetter assigned, the result or else the finished base goes to it.
void RunMandatorySafety(TKvVelmarOptimizer& aOptimizer, const TVelmarResidualSetup& aSetup,
                        TVelmarCandidateFinisher& aFinisher, const TVelmarOptimizerCandidate* aBase,
                        const std::vector<TPendingPiece>& aPending,
                        const std::function<bool(std::unique_ptr<TVelmarOptimizerCandidate>&,
                                                 const TVelmarOptimizerCandidate*)>& aLateFillVerdict);
