// The recursive fill of a finished roll layout: a depth-first search that, in every node, collects the free
// rectangles the pending belts fit, builds strip options for each, orders all (rectangle, option) pairs and descends
// into every admissible one, keeping the best layout met. Its entry from a finished layout, the late-fill variant
// that keeps a finalist's strips and may go past the depth limit along one branch, and the re-sort of a segment
// layout's strips for stair remnants.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Velmar/Fill/uKvVelmarFillOptions.h"
#include "Velmar/Fill/uKvVelmarFillScore.h"
#include "Velmar/Fill/uKvVelmarLeafOptions.h"
#include "Velmar/Fill/uKvVelmarRegret.h"
#include "Velmar/Finish/uKvVelmarFinalizeCopy.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"
#include "Velmar/Search/uKvVelmarBaseTrace.h"
#include "Velmar/Search/uKvVelmarRunSetup.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"

// The strip options for one free rectangle, appended to aOptions (their remove indexes refer to aPending).
using TVelmarFillOptionSource = std::function<void(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect,
                                                   const std::vector<TPendingPiece>& aPending, bool aRequiredOnly,
                                                   std::vector<TStripOption>& aOptions)>;

// The regret of options in a node: Prepare (for the node's rectangles and pending list) answers whether the regret
// mode is armed; Option fills an option's regret; Reset ends the preparation. Empty hooks: no regret.
struct TVelmarFillRegretHooks {
  std::function<bool(const TKvVelmarCandidate&, const std::vector<TFreeRectRef>&, const std::vector<TPendingPiece>&)>
      Prepare;
  std::function<void(const TVelmarRect&, TStripOption&)> Option;
  std::function<void()> Reset;
  // The tiers an option without regret tiers compares with.
  TVelmarPlanningTiers EmptyTiers;
};

// What the fill reads of its run. The pointers are not owned and must outlive the fill.
struct TVelmarRecursiveFillSetup {
  const TVelmarStripRules* Rules = nullptr;
  const TVelmarJudgeSettings* Judge = nullptr;
  TVelmarCandidateFinisher* Finisher = nullptr;
  // The planning units of the run: the piece count of its candidates; a copy in a node costs this less the pending
  // count plus one clone unit.
  int PlanningUnitTotal = 0;
  TVelmarFillOptionSource Options;
  TVelmarFillRegretHooks Regret;
};

// A segment layout on a roll without holes whose strips lie side by side along the usable area's top from its
// start, each with blocks, so that they may be re-sorted by width.
bool CanSortTopLevelSegmentsForStair(const TKvVelmarCandidate* aCandidate);

class TVelmarRecursiveFill {
 public:
  TVelmarRecursiveFill(TKvVelmarOptimizer& aOptimizer, const TVelmarRecursiveFillSetup& aSetup);

  // One node: aBest (may be null) becomes a copy of aNode when aNode is better, then every admissible pair of a
  // free rectangle and an option is placed on a copy and searched one level deeper.
  void SearchRecursiveFill(const TVelmarOptimizerCandidate& aNode, const std::vector<TPendingPiece>& aPending,
                           int aDepth, bool aSkipAcceptance, std::unique_ptr<TVelmarOptimizerCandidate>& aBest);
  // The fill of a finished layout: its cuts and waste derived anew, then searched with its remaining belts; the best
  // layout met (which may be that rebuilt copy) or null when the search must stop or the layout is refused.
  std::unique_ptr<TVelmarOptimizerCandidate> RunRecursiveFill(const TVelmarOptimizerCandidate* aCandidate);
  // The fill of a late fill: as above without the stop test at the start, searched only when some option can stand,
  // and (unless the late fill keeps to the depth limit) followed past the limit along its first branch.
  std::unique_ptr<TVelmarOptimizerCandidate> LateFillCandidate(const TVelmarOptimizerCandidate& aBase);
  // Replaces aBest by a copy with its strips re-sorted by width when the finished copies say that is better.
  void TryStairSegmentResort(std::unique_ptr<TVelmarOptimizerCandidate>& aBest);

 private:
  struct TChoice;
  bool Take(const TVelmarOptimizerCandidate& aNode, const std::vector<TPendingPiece>& aPending, int aDepth,
            bool aBeyond, const TVelmarOptimizerCandidate* aBest);
  std::vector<TChoice> Choices(const TVelmarOptimizerCandidate& aNode, const std::vector<TPendingPiece>& aPending,
                               const std::vector<TFreeRectRef>& aRects);
  bool ChargeCopy(std::size_t aPending);
  bool TryChoice(const TVelmarOptimizerCandidate& aNode, const std::vector<TPendingPiece>& aPending, int aDepth,
                 TChoice& aChoice, std::unique_ptr<TVelmarOptimizerCandidate>& aBest, bool& aEnd);
  void KeepPreviewBetterLeaf(const TVelmarOptimizerCandidate& aNode, std::unique_ptr<TVelmarOptimizerCandidate>& aBest);
  bool RequiredOK(const TVelmarOptimizerCandidate& aCandidate) const;
  std::unique_ptr<TVelmarOptimizerCandidate> RebuiltCopy(const TVelmarOptimizerCandidate& aCandidate, int aPieceCount);
  bool AnyOptionStands(const TVelmarOptimizerCandidate& aCandidate, const std::vector<TPendingPiece>& aPending);

  TKvVelmarOptimizer& theOpt;
  const TVelmarRecursiveFillSetup& theSetup;
  int theTotal = 0;
  bool theDepthExtension = false;
};

// The fill of one run with the run's option generator and regret state; the references must outlive it.
class TVelmarRunFill {
 public:
  TVelmarRunFill(TKvVelmarOptimizer& aOptimizer, const TVelmarStripRules& aRules, const TVelmarRunSwitches& aSwitches,
                 const TVelmarJudgeSettings& aJudge, TVelmarCandidateFinisher& aFinisher,
                 const TVelmarBaseTrace* aTrace, int aPlanningUnitTotal);
  TVelmarRunFill(const TVelmarRunFill&) = delete;
  TVelmarRunFill& operator=(const TVelmarRunFill&) = delete;
  TVelmarRecursiveFill& Fill() { return *theFill; }
  const TVelmarRecursiveFillSetup& Setup() const { return theSetup; }

 private:
  TVelmarFillRules theRules;
  TVelmarRegretState theRegret;
  TVelmarFillOptionGenerator theGenerator;
  TVelmarRecursiveFillSetup theSetup;
  std::unique_ptr<TVelmarRecursiveFill> theFill;
};

// The forms a run's fill phase works on: the strip form, the segment form (either may be null), the better of the two
// the run holds, and where a replaced form goes so that the run's pointers to it stay valid.
struct TVelmarFillForms {
  std::unique_ptr<TVelmarOptimizerCandidate>& Strip;
  std::unique_ptr<TVelmarOptimizerCandidate>& Segment;
  const TVelmarOptimizerCandidate*& Best;
  std::vector<std::unique_ptr<TVelmarOptimizerCandidate>>& Retired;
};
// Fills each form (its filled copy re-sorted for stairs where it may be) and lets a better filled copy replace the
// form; then the best follows the better forms.
void RecursiveFillPhase(TKvVelmarOptimizer& aOptimizer, TVelmarRecursiveFill& aFill,
                        TVelmarCandidateFinisher& aFinisher, TVelmarFillForms aForms);
