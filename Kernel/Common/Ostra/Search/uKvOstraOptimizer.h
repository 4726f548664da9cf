// The search engine of the "ostra" family: its state, and the operations that set it up for one attempt (reset,
// configuration with the search groups, piece statistics, priority profiles and try budget), the clone each
// parallel worker gets, the cancel and suspend flags, the stop tests and progress steps shared with the clones, the
// method switch, and the scores and bounds of a variant.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Base/uKvBudgetLease.h"
#include "Ostra/Model/uKvOstraConfiguration.h"
#include "Ostra/Model/uKvOstraPieces.h"
#include "Ostra/Model/uKvOstraReuseValues.h"
#include "Ostra/Model/uKvOstraSettings.h"
#include "Ostra/Search/uKvOstraBatchTargets.h"
#include "Ostra/Search/uKvOstraDiagnostics.h"
#include "Ostra/Search/uKvOstraLearnedScore.h"
#include "Ostra/Search/uKvOstraSearchValues.h"
#include "Settings/uKvGlobalConfig.h"
#include "Settings/uTryConfigs.h"

class IFormat;
class TKvAlgorithmPiece;
class TKvOstraCandidate;
class TKvOstraCandidatePiece;
class TKvReuseSeedCandidate;
struct TKvReuseTemplateResult;

namespace ostra {
// The text that keys an algorithm piece: "N" for none, "L{...}" for a plain piece with its format's sizes,
// transformations, weight, prices, priority, mirroring, rotation, rotation step, group and order, "V{...}[...]" for
// a virtual one with the place and the text of each member, each part led by its length.
std::string PieceSignature(const TKvAlgorithmPiece* aPiece);
// The priority a piece is searched with: its format's, or for a virtual piece the highest of its members'.
std::int32_t PiecePriorityForSearch(const TKvAlgorithmPiece* aPiece);
// How far the search completes the same-stock groups that the children of one piece opened, with groups of up to
// aMaxMembers placed all or nothing: Budget expansions in all for aChildren children at aTries tries per step,
// and Passes, Expansions and a Frontier of candidates for the completion of one group. Each grows by a step for
// every four members allowed.
struct TGroupMateBounds {
  std::int32_t Budget = 0;
  std::int32_t Passes = 0;
  std::int32_t Expansions = 0;
  std::int32_t Frontier = 0;
};
TGroupMateBounds GroupMateBounds(std::int32_t aMaxMembers, std::int32_t aTries, std::size_t aChildren);
}  // namespace ostra

// What the search takes from the try and the global result settings.
struct TOptimizerConfig {
  std::int32_t FirstStepTries = 0;
  std::int32_t NextStepTries = 0;
  TTryDirection FirstTryDirection = tdByLength;
  bool DynMethodSwitchOn = false;
  double DynMethodSwitchSeconds = 0.0;
  TOptimizationLevels OptimizationLevels;
  TBestSolutionCriterion BestSolutionCriterion = bscOptimal;
  // The weights of the classic score (0 under bscCost).
  struct TBestSolutionCriteria {
    double NotUsedWeight = 0.0;
    double UsedFieldWeight = 0.0;
  } BestSolutionCriteria;
};

// The best figures of a search: score, costs, used area and weight, waste.
struct TKvOstraBestFigures {
  double Score = 0.0;
  double Cost = 0.0;
  double LayoutCost = 0.0;
  double PrunableCost = 0.0;
  double UsedField = 0.0;
  double UsedWeight = 0.0;
  std::int64_t Waste = 0;
};

// The flags of one search group in the current step.
enum TKvSearchFlag : std::uint8_t { sfOriginal = 1, sfRotated = 2 };

class TKvOstraOptimizer {
 public:
  using TClock = std::chrono::steady_clock;

  TKvOstraOptimizer();
  ~TKvOstraOptimizer();
  TKvOstraOptimizer(const TKvOstraOptimizer&) = delete;
  TKvOstraOptimizer& operator=(const TKvOstraOptimizer&) = delete;

  // Back to the state after construction, but for the callbacks and a cancel request of a parent.
  void Reset();
  // Takes aMyPieces over (owned from here on, also when this raises) and derives the search state from the
  // input. "Same-stock grouping requires current physical demand metadata." for a qualifying group without
  // current members.
  void Configure(const TOptimizerConfig& aTryConfig, const TKvConfiguration& aConfiguration,
                 std::unique_ptr<TKvOstraPieces> aMyPieces, std::uint64_t aTotalWeight, std::int64_t aTotalField);

  // Both may come from any thread.
  void Cancel() { theCancelled.store(true, std::memory_order_release); }
  void RequestSuspend() { theSuspendRequested.store(true, std::memory_order_release); }
  void ClearSuspendRequest() { theSuspendRequested.store(false, std::memory_order_release); }
  // This optimiser or the root it was cloned from was cancelled.
  bool IsCancelled() const;
  // The root's suspend request, seen from every clone.
  bool IsSuspendRequested() const;

  // A new optimiser for one parallel worker: the configuration, the derived state and the run clock of this one,
  // the pieces shared (not owned), a fresh search state, its own best state, no callbacks; this optimiser is its
  // parent for cancel and progress.
  std::unique_ptr<TKvOstraOptimizer> CloneForParallelWorker() const;
  // The root optimiser's configuration.
  const TKvConfiguration* RootConfigurationPointer() const;

  // The learned-pruning ratio; the minimum kept changes only with a positive aMinKeep.
  void SetMlPruneRatio(std::int32_t aNumerator, std::int32_t aDenominator, std::int32_t aMinKeep);
  TKvOstraMlPrune GetMlPruneRatio() const { return {theMlPruneNumerator, theMlPruneDenominator, theMlPruneMinKeep}; }
  // An external learned model; none is ever installed.
  const void* GetActiveMlModel() const { return nullptr; }
  // The learned score applies: the switch is on and not same-stock groups without an independent lane.
  bool UseMlScoring() const;

  // ---- Training of the learned ranking ----
  // Called on the searching thread with every child a search step ranks, in rank order and before any thinning;
  // the training tool records the children through it. Not copied into clones.
  std::function<void(const TKvOstraCandidate&)> OnRankedChild;
  // What the learned score reads beside aCandidate itself (the bound, lift and lane of this optimiser).
  ostra::TMlFeatureContext MlFeatureContext(const TKvOstraCandidate& aCandidate) const;

  // ---- Scores of variants ----
  // The waste of a candidate in money: material price and disposal of its waste field.
  double CalcWasteCost(const TKvOstraCandidate& aCandidate) const;
  // The used-area score by the try's weights; 0 without a sheet area, and the plain used share of the sheet as
  // the used part when the pieces weigh nothing.
  double CalcClassicScore(const TKvOstraCandidate& aCandidate) const;
  // The money score under bscCost, the classic score otherwise.
  double GetCandidateScore(const TKvOstraCandidate& aCandidate) const;
  // The most the candidate can still reach in money: its score, the positive credit of the pieces left, the
  // headroom of same-stock grouping, and the material value of an open segment that may become a remnant (reuse
  // on, enough pieces placed, a remnant already made, a segment small against the sheet but of remnant size).
  double CalcCostBound(const TKvOstraCandidate& aCandidate) const;
  // How many more pieces fit into the open segment when every piece left is of one kind: the best of the plain
  // grids and of a row or a column of one orientation with a grid of another beside it, at most the pieces left.
  // 0 without an open segment or with more than one kind left.
  std::int32_t EstimateUniformPieceCapacity(const TKvOstraCandidate& aCandidate) const;
  bool HasBestScore() const { return theBestScore > -std::numeric_limits<double>::infinity(); }
  static bool IsBetterScore(double aOld, double aNew) { return aNew > aOld; }

  // ---- Search credits and bounds (uKvOstraScoring) ----
  // Books a piece just placed into aCandidate: its sizes, its credit, its same-stock entry and its index leave the
  // lists of what is still to place, and its search group gets the next available piece as representative (or
  // leaves the group lists). The group lists stay ordered by the place of their representative.
  void RecordPlacedPiece(TKvOstraCandidate& aCandidate, std::int32_t aPieceIndex) const;
  // Price less storage of a piece (the sum over its members for a virtual one), plus the priority share of the
  // price unless the search ignores priority boosts; 0 for none.
  double SameStockPieceCredit(const TKvAlgorithmPiece* aPiece) const;
  static std::int32_t GetPiecePriorityForSearch(const TKvAlgorithmPiece* aPiece) {
    return ostra::PiecePriorityForSearch(aPiece);
  }
  // The priority the search ranks a piece by: the search priority with same-stock groups, else its format's.
  std::int32_t EffectivePiecePriority(const TKvOstraPiece* aPiece) const;
  // What placing piece aPieceIndex first is worth: its credit, or on a strict ultra-tier root with a top-priority
  // piece the best of that and its credit with a partner of equal priority stacked after it along the long side
  // of the open segment. 0 for an index outside the pieces.
  double FirstPieceLookaheadValue(const TKvOstraCandidate* aCandidate, std::int32_t aPieceIndex, bool aRotated) const;
  // The plain optimistic bound (the same figure as the cost bound).
  double PlainVariantBound(const TKvOstraCandidate& aCandidate) const { return CalcCostBound(aCandidate); }
  // Under bscCost an upper bound of what the candidate can reach that never underestimates: every step rounded
  // outward, the free area valued at the best margin density of the pieces left (or their total margin) and as
  // remnant, never below the plain bound. +infinity under every other criterion, for a candidate using more than
  // the sheet, and for any money input that is not finite (or negative where it must not be).
  double CalcFinancialUpperBound(const TKvOstraCandidate& aCandidate) const;
  // The value of a remnant of aLength x aWidth when remnants are kept and it is of remnant size: its expected use
  // in material and disposal money less the cost of keeping it, never below 0.
  double ReusableRemnantValue(std::int32_t aLength, std::int32_t aWidth) const;
  // The best remnant value of the open segment, whole or cut to the largest remnant width along either side; 0
  // without remnants, an open segment or a placed piece.
  double CalcReusableLift(const TKvOstraCandidate& aCandidate) const;
  // The waste cost up to which a child is always kept (set where a best is recorded).
  void SetBestPrunableCost(double aCost) { theBestPrunableCost = aCost; }
  // The variant score that ranks the children of a variant: the plain bound with the reuse-credit lookahead, the
  // remnant lift and the tall-slot credit where the profile asks for them, or the learned estimate on the same
  // parts; less a penalty for the share of the cut-shift limit already spent.
  double EstimateSameStockOptimisticScore(const TKvOstraCandidate& aCandidate) const;
  // A bonus for an open segment that is a long strip (4:1 or more) which two or more of the first pieces left fill
  // across, end to end, to 90 % (two pieces) or 82 % (more) of its length; at most 900.
  double ReuseCreditLookahead(const TKvOstraCandidate& aCandidate) const;
  // A bonus for a tall slot aSlotLength x aSlotWidth that enough group representatives (not aExcludedPiece, -1:
  // none) fill nearly to its height: their number and their best credits, weighted and capped.
  double CalcTallSlotScore(const TKvOstraCandidate& aCandidate, std::int32_t aSlotLength, std::int32_t aExcludedPiece,
                           std::int32_t aSlotWidth) const;
  // The tall-slot credit of the open segment; 0 without one.
  double OpenSegmentTallSlotCredit(const TKvOstraCandidate& aCandidate) const;
  double BestScoreForMl() const { return theBestScore; }
  // Whether a freshly made child stays: its waste costs no more than the best's prunable cost, same-stock groups
  // are on, reuse is on and nothing but its open segment is left, the criterion is not the cost, or its cost bound
  // or its money bound beats the best score.
  bool IsChildAdmitted(const TKvOstraCandidate& aCandidate) const;
  // A candidate that only the money bound keeps alive, whose work can wait.
  bool IsDeferrableFinancialWork(const TKvOstraCandidate* aCandidate) const;
  // The score plus the average credit of the pieces left times the pieces the open segment takes when all are of
  // one kind; the variant score with same-stock groups; -10^100 for none or without an open segment.
  double EstimateOptimisticScore(const TKvOstraCandidate* aCandidate) const;
  // Remnants on, a reusable strip allocated, pieces left of one search group, every piece of the job of one size.
  bool IsUniformReuseStripRoot(const TKvOstraCandidate& aCandidate) const;
  // Orders roots best optimistic score first (ties by exploration score, then kept in order) when the first is a
  // uniform reuse-strip root; any other list stays as it is.
  void SortRootVariantsByOptimisticScore(std::vector<std::unique_ptr<TKvOstraCandidate>>& aRoots) const;

  // ---- Same-stock batches of a candidate ----
  // Every started group has its target placed, and a single member only where single members may be placed.
  // True without same-stock groups.
  bool IsSameStockBatchComplete(const TKvOstraCandidate& aCandidate) const;
  // Complete, and every started group may be published with its count.
  bool IsSameStockPublishable(const TKvOstraCandidate& aCandidate) const;
  // Every started group below its target can still reach it with the members that can go into the open segment.
  bool CanStillMeetSameStockTargets(const TKvOstraCandidate& aCandidate) const;

  // ---- Run clock and method switch ----
  // Starts the run clock (now, or at aStart); clones keep the clock of their parent.
  void StartRunClock() { theRunStart = TClock::now(); }
  void StartRunClock(TClock::time_point aStart) { theRunStart = aStart; }
  std::int64_t ElapsedMs() const;

  // ---- Stop tests and progress ----
  // Milliseconds of the run clock; 0 or less: no deadline.
  void SetSearchLaneDeadlineMs(std::int64_t aMs) { theSearchLaneDeadlineMs = aMs; }
  void SetHardLimitMs(std::int64_t aMs) { theHardLimitMs = aMs; }
  void SetNoBestDeadlineMs(std::int64_t aMs) { theNoBestDeadlineMs = aMs; }
  // The best score recorded so far and the score of the last result reported.
  void SetBestScore(double aScore) { theBestScore = aScore; }
  void SetOnFoundBetterGate(double aScore) { theOnFoundBetterGate = aScore; }
  // The search must stop: cancelled here or above, the lane deadline or the hard limit reached (which cancels this
  // optimiser and its parent), or the deadline for a first best reached with none found. Once a best exists, the
  // first-best deadline is dropped for good.
  bool IsSearchStopped();
  // The test each extension step makes before a child: the lane deadline always; the full test only once a result
  // has been reported.
  bool IsSearchStopDue();
  // The progress of the optimiser that owns it (the root for a clone): the total at least 1, the position within
  // 0..total.
  void GetProgressSnapshot(std::int32_t& aCurrentStep, std::int32_t& aSteps) const;
  std::int32_t GetSteps() const;
  std::int32_t GetCurrentStep() const;
  // The step count of a run (at least 1), the position back at 0.
  void SetProgressSteps(std::int32_t aSteps);
  // One step on, raising the total when the position passes it; OnProgress fires only on the owner itself.
  void AdvanceProgressStep();
  // The position to the total.
  void CompleteProgressSteps();
  std::int64_t GetNoBestDeadlineMs() const { return theNoBestDeadlineMs; }
  bool GetAnyBestCommitted() const { return theAnyBestCommitted; }
  // Moves to the fast and then the very fast method as the switch time passes (aNowMs on the run clock).
  void UpdateMethodSpeed(std::int64_t aNowMs);

  // ---- Child builders and piece choice (uKvOstraPieceChoice, uKvOstraChildBuilders, uKvOstraExtensionActions) ----
  // Forgets which orientations of each search group were tried (aCandidate is not used).
  void ResetSearchState(const TKvOstraCandidate* aCandidate = nullptr);
  // The choosers of the piece tried next at the open segment's corner of aCandidate (which must have one): the
  // index of the best piece into the input pieces, or -1 when every orientation that fits was tried. The chosen
  // orientation and the corner go to aPlacement, and the orientation is marked tried for the piece's search
  // group. aPreferX prefers the larger extent along the sheet's length, else across it. The first-step choosers
  // rank by priority, weight and the value of a first piece; the later-step ones also by how many of the piece's
  // edges end where cuts meet the segment's borders.
  std::int32_t ChooseFirstPieceAi(TKvOstraCandidate& aCandidate, TPlacement& aPlacement, bool aPreferX);
  std::int32_t ChooseFirstPieceEqual(TKvOstraCandidate& aCandidate, TPlacement& aPlacement, bool aPreferX);
  std::int32_t ChooseFirstPieceDefault(TKvOstraCandidate& aCandidate, TPlacement& aPlacement, bool aPreferX);
  std::int32_t SelectNextPieceAi(TKvOstraCandidate& aCandidate, TPlacement& aPlacement, bool aPreferX);
  std::int32_t SelectNextPieceAdaptive(TKvOstraCandidate& aCandidate, TPlacement& aPlacement, bool aPreferX);
  std::int32_t SelectNextPiece(TKvOstraCandidate& aCandidate, TPlacement& aPlacement, bool aPreferX);
  // The chooser of the try's optimisation levels for the first step and for a later one.
  std::int32_t ChooseFirstPiece(TKvOstraCandidate& aCandidate, TPlacement& aPlacement, bool aPreferX);
  std::int32_t ChooseNextPiece(TKvOstraCandidate& aCandidate, TPlacement& aPlacement, bool aPreferX);

  // Piece aPiece (turned with aRotated) at the open segment's corner, when it may turn so, fits, and leaves on
  // each side nothing or a strip of at least the minimum cut width and a kerf.
  bool TryPlaceAtSegmentOrigin(const TKvOstraCandidate& aCandidate, const TKvOstraPiece& aPiece, bool aRotated,
                               TPlacement& aPlacement) const;
  // Adds to aDefects (once each) the sheet defects the placed piece overlaps; whether it overlaps one.
  bool CollectPlacementDefects(const TKvOstraPiece& aPiece, const TPlacement& aPlacement,
                               std::vector<std::int32_t>& aDefects) const;
  // The stack family: a child per cut combination that places the piece, pushed onto aStack.
  void PushPlacementVariants(TKvOstraVariants& aStack, const TKvOstraCandidate& aCandidate, TKvOstraPiece& aPiece,
                             std::int32_t aPieceIndex, const TPlacement& aPlacement, std::int32_t& aFound,
                             std::int32_t& aRejected);
  // The same unless the placement overlaps a defect.
  void TryPlacementVariants(TKvOstraVariants& aStack, const TKvOstraCandidate& aCandidate, TKvOstraPiece& aPiece,
                            std::int32_t aPieceIndex, const TPlacement& aPlacement, std::vector<std::int32_t>& aDefects,
                            std::int32_t& aFound, std::int32_t& aRejected);
  // Both orientations, aRotatedFirst first; a square piece that fits is not tried turned.
  void PushPieceVariants(TKvOstraVariants& aStack, const TKvOstraCandidate& aCandidate, TKvOstraPiece& aPiece,
                         std::int32_t aPieceIndex, bool aRotatedFirst, std::vector<std::int32_t>& aDefects,
                         std::int32_t& aFound, std::int32_t& aRejected);
  // The list family: the children that pass the admission test, and beside a child whose placement made a border
  // cut a shift cut, a child with an excess strip along that cut where the strip costs less than the shift. A
  // placement that fails may leave a child with that strip (and the piece placed beyond it). In aBudgetMode the
  // strips are also made when the shift limit is used up.
  void AddPlacementVariants(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate, TKvOstraPiece& aPiece,
                            std::int32_t aPieceIndex, const TPlacement& aPlacement, std::int32_t& aFound,
                            std::int32_t& aRejected, bool aBudgetMode);
  // The same unless the placement overlaps a defect; in aBudgetMode only where a border cut without a shift leaves
  // room for an excess strip.
  void TryPlacementVariantsWithBudget(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate,
                                      TKvOstraPiece& aPiece, std::int32_t aPieceIndex, const TPlacement& aPlacement,
                                      std::vector<std::int32_t>& aDefects, std::int32_t& aFound,
                                      std::int32_t& aRejected, bool aBudgetMode);
  void AddPieceVariants(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate, TKvOstraPiece& aPiece,
                        std::int32_t aPieceIndex, bool aRotatedFirst, std::vector<std::int32_t>& aDefects,
                        std::int32_t& aFound, std::int32_t& aRejected, bool aBudgetMode);

  // A waste rectangle of aLength x aWidth at the open segment's corner, one child per cut combination tried.
  void PushWasteVariants(TKvOstraVariants& aStack, const TKvOstraCandidate& aCandidate, std::int32_t aLength,
                         std::int32_t aWidth);
  void AddWasteVariants(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate, std::int32_t aLength,
                        std::int32_t aWidth, std::int32_t& aFound, std::int32_t& aRejected);
  // Waste rectangles that cover defect aDefect or end just before it, so that the next piece lands on sound
  // material; the list family offers fewer.
  void PushDefectWasteOptions(TKvOstraVariants& aStack, const TKvOstraCandidate& aCandidate, std::int32_t aDefect);
  void AddDefectWasteOptions(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate, std::int32_t aDefect,
                             std::int32_t& aFound, std::int32_t& aRejected);
  // A waste strip as long as the part of the segment up to the end of the defect and as wide as the narrowest
  // piece that fits beside it but not above the defect's end; with a largest remnant size, also the width that
  // leaves a remnant of that size below (0 when none).
  bool FindDefectStripWidths(const TKvOstraCandidate& aCandidate, std::int32_t aDefect, std::int32_t& aAltWidth,
                             std::int32_t& aStripWidth, std::int32_t& aStripLength) const;

  // The extension actions of a depth-first step. The next pieces by the try's chooser until a child is made (the
  // other orientation's children go onto the variant stack); aDeadlineMs on the run clock, 0: none. On an error
  // every child in aList is freed.
  void ExpandNextPieces(TKvOstraVariants& aList, TKvOstraCandidate& aCandidate, bool aPreferX,
                        std::vector<std::int32_t>& aDefects, std::int32_t& aFound, std::int32_t& aRejected,
                        std::int64_t aDeadlineMs, bool aBudgetMode);
  // Under cut excess, a piece whose length matches the piece above the segment, when only pieces of a lower
  // priority do.
  void AddSameSpanVariants(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate, std::int32_t& aFound,
                           std::int32_t& aRejected);
  // Under cut excess, at most one child: a narrow piece lowered by an excess strip so that two further pieces fit
  // beside each other under a corridor.
  void AddCorridorReliefVariant(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate, std::int32_t& aFound,
                                std::int32_t& aRejected);
  // The piece whose edges end where most cuts meet the segment's borders, then one filling a side, the larger,
  // then the longer (aPreferLength) or the wider.
  bool FindEdgeAlignedPlacement(TKvOstraCandidate& aCandidate, TPlacement& aPlacement, std::int32_t& aPieceIndex,
                                std::vector<std::int32_t>& aDefects, bool aPreferLength);
  // With few kinds of pieces left, an excess strip along the top or the left of the segment with the best
  // edge-aligned piece beyond it; whether a child was added.
  bool AddRemnantStripeVariant(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate, std::int32_t& aFound,
                               std::int32_t& aRejected, bool aPreferLength);
  // The open variants of the search; the last is explored first.
  TKvOstraVariants& Variants() { return theVariants; }

 private:
  struct TChoice;
  template <typename TBetter>
  std::int32_t ChoosePiece(TKvOstraCandidate& aCandidate, TPlacement& aPlacement, bool aPreferX, bool aFirstStep,
                           TBetter aBetter);
  bool IsLookaheadMode(const TKvOstraCandidate& aCandidate) const;
  std::int32_t ChoicePriority(const TKvOstraPiece& aPiece) const;
  std::vector<TCombo> PlacementCombosFor(const TKvOstraCandidate& aCandidate, std::int32_t aPieceIndex,
                                         const TPlacement& aPlacement) const;
  std::vector<std::int32_t> TriedPlacementCombos(const TKvOstraCandidate& aCandidate, std::int32_t aCount,
                                                 bool aListFamily) const;
  struct TReliefContext;
  bool IsBoundedSearch() const;
  std::int32_t ExcessStripWidth() const;
  double ShiftCostStripWidth(std::int32_t aSpan) const;
  void TryPlacementComboWithRelief(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate, TKvOstraPiece& aPiece,
                                   std::int32_t aPieceIndex, const TPlacement& aPlacement, TCombo aCombo,
                                   std::int32_t& aFound, std::int32_t& aRejected, bool aBudgetMode);
  void AddReliefStrips(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate, const TReliefContext& aContext);
  void AddFailureStrips(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate, TKvOstraPiece& aPiece,
                        std::int32_t aPieceIndex, const TPlacement& aPlacement, TCombo aCombo,
                        const TReliefContext& aContext, std::int32_t& aFound);
  void RetryPlacementAfterExcessWaste(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate,
                                      std::unique_ptr<TKvOstraCandidate> aStrip, TKvOstraPiece& aPiece,
                                      std::int32_t aPieceIndex, const TPlacement& aPlacement, TCombo aCombo,
                                      TCutDirection aDirection, std::int32_t e, bool aBounded, std::int32_t& aFound);
  bool PlacementHitsDefect(const TKvOstraPiece& aPiece, const TPlacement& aPlacement) const;
  std::int32_t DefectOptionLimit() const;
  template <typename TOffer>
  void OfferDefectWasteOptions(const TKvOstraCandidate& aCandidate, std::int32_t aDefect, bool aAllOptions,
                               TOffer aOffer);
  bool FindSizedDefectOption(const TKvOstraCandidate& aCandidate, const TKvDefect& aDefect, std::int32_t& aLength,
                             std::int32_t& aWidth) const;
  bool CorridorReliefApplies(const TKvOstraCandidate& aCandidate) const;
  struct TCorridorPlan;
  bool TryCorridorRelief(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate, const TCorridorPlan& aPlan,
                         std::int32_t& aFound, bool& aStop);

  TKvOstraVariants theVariants;

 public:
  // ---- Seed families of the root preparation (uKvOstraSideSeeds, uKvOstraTopRowSeeds, uKvOstraTallSeeds,
  // uKvOstraCutExcessSeeds) ----
  // For jobs of moderate size ranked by priority first: from each root whose piece is a side column (a positive
  // priority, narrow, standing across most of the sheet's width) a root with a second, equal column beside it, one
  // per pair of search groups, and where a long low piece of the top row fits right of the pair, a root with it
  // too; at most ModerateSideSeedMaxSideSeeds of both kinds. A root whose open segment lies under the column is
  // first closed there with one waste rectangle. The seeds are appended to aRoots in the order they are made;
  // aAdded and aDropped count the seeds and the children passed over.
  void AddModerateSideSeeds(TKvOstraVariants& aRoots, std::int32_t& aAdded, std::int32_t& aDropped);
  // From roots whose piece is a long, low piece on the top row with the open segment right of it: side columns
  // added right of it one after another (the best by priority, credit and height), each new layout a seed (one per
  // sequence of search groups, at most ModerateSideSeedMaxSideSeeds), then one longer seed from a second pass. In
  // the auto-corridor mode (the tight ultra-tier profile asked for but absent) a root also needs pieces that can
  // be kept back for a corridor under the top-row piece and a set of columns filling the open length, and the
  // seeds go to aCorridorRoots instead of aRoots.
  void AddTopRowSideSeeds(TKvOstraVariants& aRoots, std::int32_t& aAdded, std::int32_t& aDropped,
                          TKvOstraVariants& aCorridorRoots);
  // The top-row family runs: the tight ultra-tier profile, or (in the auto-corridor mode with enough time, or
  // without that requirement) a piece count within the moderate side-seed range.
  bool IsTopRowSideEnabled(bool aTightUltra) const;
  bool IsTightUltra() const;
  // For jobs with more top-priority pieces than the dominant tier holds (ranked by priority, a cut excess over two
  // kerfs, shifts allowed): from the roots whose piece is a tall, narrow top-priority anchor with a low shelf under
  // it, the one seed of the best plan that can be built: two top-priority pieces side by side on the shelf, a
  // clearance apart, then top-priority columns right of the anchor. None otherwise; the caller owns the seed.
  std::unique_ptr<TKvOstraCandidate> BuildTallAnchorBottomShelfSeed(const TKvOstraVariants& aRoots,
                                                                    std::int32_t& aAdded, std::int32_t& aDropped);
  // Fills the region right of the anchor of aSeed (its open segment) with the tall top-priority columns of the
  // best credit that fit, highest first; where the columns step down, with a shift where shifts are left, else
  // with a waste strip before the lower column. aSeed is replaced after every column placed.
  void ExtendSeedWithTallColumns(std::unique_ptr<TKvOstraCandidate>& aSeed, std::int32_t& aDropped);
  // Appends to aResults the descendants of aCandidate that place piece aPieceIndex, also beyond strips cut first
  // (twice at most); aCandidate is not changed.
  void PlacePieceWithCarryOver(const TKvOstraCandidate& aCandidate, std::int32_t aPieceIndex, bool aRotated,
                               TKvOstraVariants& aResults, std::int32_t& aDropped);
  // Closes open segments no piece fits (four at most) until the open segment starts at aY at or right of aMinX.
  bool AdvanceToPosition(TKvOstraCandidate& aCandidate, std::int32_t aY, std::int64_t aMinX, std::int32_t& aDropped);
  // One placed top-priority piece, at most a fifth of the sheet long and at least 60 % of its width high, with the
  // open segment directly under it: a shelf at least 70 % of the sheet long and at most 35 % of its width high,
  // the piece at least 80 % of the height of both.
  bool IsTallAnchorRoot(const TKvOstraCandidate& aRoot) const;
  // The top-row seeds of the corridor mode tried for a short time before the main search: when they raise the best
  // score enough they join the variant stack (and leave aSeeds), else they stay in aSeeds.
  void RunTopRowSidePilot(TKvOstraVariants& aSeeds);
  // The cut-excess seeds put under the variants already on the stack.
  void PushCutExcessSeeds();
  // max(CutExcess, MinCutWidth + 2 x Kerf) between the two shelf pieces.
  std::int32_t ShelfClearance() const;
  // The shifts left, vertically and in total, whichever is fewer.
  std::int32_t AvailableShifts(const TKvOstraCandidate& aCandidate) const;
  // Under a cut excess larger than the kerf (and the input order not kept), at most one root per search group and
  // orientation, up to the first step's tries: the piece standing at the sheet's origin in a vertical strip as wide
  // as the piece, a kerf and the gap max(MinCutWidth, CutExcess - Kerf), its rest closed, the open segment right
  // of the strip, no shift made. Only where another piece needs the long part of the sheet beside the strip.
  void AddCutExcessSeeds(TKvOstraVariants& aSeeds);

 private:
  struct TSideSeedRun;
  bool IsSideColumnPlacement(std::int32_t aLength, std::int32_t aWidth) const;
  bool IsSideColumn(const TKvOstraCandidatePiece& aPiece) const;
  bool IsColumnPair(const TKvOstraCandidate& aCandidate) const;
  // Closes the open segment under piece aPieceIndex of aCandidate with one waste rectangle, replacing aCandidate.
  bool FillUnderColumn(std::unique_ptr<TKvOstraCandidate>& aCandidate, std::int32_t aPieceIndex) const;
  void ExpandSideColumnRoot(const TKvOstraCandidate& aCopy, TSideSeedRun& aRun);
  bool FindSideSeedTopRow(const TKvOstraCandidate& aSeed, std::int32_t& aPieceIndex, TPlacement& aPlacement) const;
  void AddSideSeedTopRow(const TKvOstraCandidate& aSeed, const std::string& aKey, TSideSeedRun& aRun);
  struct TCorridorReservation;
  struct TCorridorPairs;
  struct TTopRowRun;
  // Credit of a piece for the seeds: the same-stock credit with groups, else price less storage plus the
  // priority share of the price.
  double SeedPieceCredit(const TKvOstraPiece& aPiece) const;
  // Income less cost and their boosts, with the exploration boost of the same-stock grouping.
  static double SeedNetValue(const TKvOstraCandidate& aCandidate);
  bool IsTopRowRoot(const TKvOstraCandidate& aCandidate) const;
  bool IsReservedPiece(std::int32_t aIndex, const TCorridorReservation& aReservation) const;
  // 1 with the two single pieces of a corridor found, 0 without, -1 on a stop.
  std::int32_t FindCorridorSingles(const TKvOstraCandidate& aRoot, const TCorridorPairs& aPairs,
                                   TCorridorReservation& aOut);
  bool FindCorridorReservation(const TKvOstraCandidate& aRoot, TCorridorReservation& aOut);
  bool SelectCorridorColumnSubset(const TKvOstraCandidate& aRoot, TTopRowRun& aRun);
  bool PassesCorridorChecks(const TKvOstraCandidate& aRoot, TTopRowRun& aRun, bool aAutoCorridor);
  bool AnyPieceFitsOpenSegment(const TKvOstraCandidate& aCandidate);
  bool FillUnderLastPiece(std::unique_ptr<TKvOstraCandidate>& aCandidate);
  bool FindTopRowSideColumn(const TKvOstraCandidate& aCandidate, const TTopRowRun& aRun, std::int32_t& aIndex,
                            TPlacement& aPlacement, bool& aStopped);
  bool ExtendWithSideColumn(std::unique_ptr<TKvOstraCandidate>& aCandidate, TTopRowRun& aRun);
  void RecordTopRowSideSeed(const TKvOstraCandidate& aCandidate, TTopRowRun& aRun);
  void ExtendTopRowLongSeed(const TKvOstraCandidate& aRoot, TTopRowRun& aRun);
  struct TTallColumn;
  struct TShelfPlan;
  bool PlacementHitsAnyDefect(const TKvOstraPiece& aPiece, const TPlacement& aPlacement) const;
  std::vector<TTallColumn> CollectTallColumns(const TKvOstraCandidate& aSeed, std::int32_t aRegionHeight) const;
  bool TallColumnsFit(const std::vector<TTallColumn>& aItems, std::size_t aFrom, std::int32_t aPreviousHeight,
                      const TKvOstraCandidate& aCandidate) const;
  std::vector<TTallColumn> ChooseTallColumns(const std::vector<TTallColumn>& aItems, const TKvOstraCandidate& aSeed,
                                             std::int32_t aRegionHeight);
  void MarkTallColumnShiftDrops(std::vector<TTallColumn>& aChosen, const TKvOstraCandidate& aSeed,
                                std::int32_t aRegionHeight) const;
  std::unique_ptr<TKvOstraCandidate> PlaceTallColumn(const TKvOstraCandidate& aSeed,
                                                     const std::vector<TTallColumn>& aChosen, std::size_t k,
                                                     std::int32_t aPreviousHeight, std::int32_t aTopY,
                                                     std::int32_t& aDropped);
  bool IsTopPriorityPiece(std::int32_t aIndex) const;
  bool FindShelfPlan(const TKvOstraCandidate& aRoot, TShelfPlan& aPlan);
  std::unique_ptr<TKvOstraCandidate> BuildShelfSeed(const TShelfPlan& aPlan, std::int32_t& aDropped);
  // The seeds of a run that are searched apart from the roots: the tall-anchor seed first in the main search, the
  // top-row seeds of the corridor mode in their pilot.
  std::unique_ptr<TKvOstraCandidate> theTallAnchorSeed;
  TKvOstraVariants theTopRowSideSeeds;
  bool HasPieceRightOfStrip(std::int32_t aPieceIndex, std::int64_t aRoomLength, std::int32_t aRoomWidth) const;
  std::unique_ptr<TKvOstraCandidate> BuildCutExcessSeed(std::int32_t aPieceIndex, bool aRotated, std::int32_t aGap);

 public:
  // ---- Remnant children and reuse templates (uKvOstraRemnantVariants, uKvOstraReuseTemplates) ----
  // Children of aCandidate that cut a reusable strip off its open segment, at the far end or at the origin, one
  // branch per size and end up to the branch limit; each child passes the admission test, each refused copy
  // counts in aRejected.
  void AddReusableRemnantVariants(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate,
                                  std::int32_t& aRejected);
  // Children with a reusable strip along the top or the left of the open segment that ends just before a defect
  // overlapping it, pushed onto the variant stack; their number.
  std::int32_t AddDefectRemnantVariants(const TKvOstraCandidate& aCandidate);
  // For a job of (by default) one piece, templates with two reusable strips across the sheet's length and a column
  // for the first piece, unturned and turned, appended to aTemplates.
  void AddSinglePieceReuseTemplates(TKvOstraVariants& aTemplates);
  // Under the money criterion with remnants, a finished layout (owned by the caller) that starts at the usable
  // top or left edge gets a short nested search from a fresh root with the free strip beyond it cut off first at
  // the origin, when that strip looks worth it; each strip at most once per run, at most a few searches in a
  // bounded time, never inside another such search.
  void TryNearEndReflection(const TKvOstraCandidate& aFinished, double aScore);
  std::int32_t GetNearEndReflectionAttempts() const { return theNearEndReflectionAttempts; }
  std::int32_t GetNearEndReflectionDepth() const { return theNearEndReflectionDepth; }

 private:
  void TryRemnantBranch(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate, TCutDirection aDirection,
                        bool aFarEnd, std::int32_t aSize, std::int32_t& aBranches, std::int32_t& aRejected);
  void AddSinglePieceReuseTemplate(TKvOstraVariants& aTemplates, const TKvOstraPiece& aPiece, bool aRotated,
                                   std::set<std::uint64_t>& aKeys);
  struct TReflectionContext;
  void TryReflectionStrip(const TReflectionContext& aContext, TCutDirection aDirection, std::int32_t aSize);
  double CalcReflectionStripArea(TCutDirection aDirection, std::int32_t aSize) const;
  void RunReflectionSearch(std::unique_ptr<TKvOstraCandidate> aRoot);
  void RunReflectionPhase(std::int32_t aTries, std::int64_t aDeadlineMs, std::int32_t& aExpansions);

  // Strips already searched (direction in the upper half, size in the lower) and the usable sheet, for one run.
  std::set<std::uint64_t> theNearEndReflectionKeys;
  ostra::TNearEndUsable theNearEndUsable;

 public:
  // ---- Reuse roots and row seeds of the root preparation (uKvOstraReuseRoots, uKvOstraRowSeeds) ----
  // With remnants: the reuse templates of the run, one reserved reusable strip at the far end of the sheet in each
  // size the strip rules give (along the sheet's length, then across it; each size and direction once), then the
  // single-piece templates, ordered by their optimistic score where they are all of one kind. They replace the
  // templates of an earlier run.
  void PrepareReuseTemplates();
  // The templates the run keeps for its reuse-template phase (first-level candidates, owned here).
  TKvOstraVariants& ReuseTemplates() { return theReuseTemplates; }
  // With remnants and a largest remnant width: roots with one, two and three reusable strips of each ladder width
  // at the sheet's origin, pushed onto the variant stack.
  void AddRecyclableWidthLadder();
  // With remnants, a largest remnant width and pieces: roots with one reusable strip at the origin that leaves the
  // rest of the sheet's length a whole multiple of a piece size and a kerf, pushed onto the variant stack, at most
  // NearEndExactReuseStripMax kept of at most four times as many (at least 32) built.
  void AddNearEndExactStrips();
  // The range of a reusable strip at the far end of aRoot's open segment; aThirdOfLength caps it at a third of the
  // sheet's length whatever the largest remnant sizes. None without an open segment or a size that fits.
  std::optional<ostra::TReuseStripRange> ComputeReuseStripLimits(const TKvOstraCandidate& aRoot, bool aAlongLength,
                                                                 bool aThirdOfLength) const;
  // With remnants, one search group and enough pieces: copies of the first reuse templates (up to the first
  // step's tries) pushed onto the variant stack, the first on top.
  void PushUniformPriorityTemplateRoots();
  // A job of moderate size (by default 20 to 32 pieces in two or more search groups) with low positive priorities
  // (at most 100, at least half the pieces above 0) and at least half of its pieces strip-like.
  bool IsModerateProfile() const;
  // For a moderate job: from each root of one low piece, one step of the search on a stack of its own; the
  // children that are rows of two low pieces spanning most of the sheet's length become seeds, one per pair of
  // search groups, at most ModerateRowSeedMaxPairSeeds, appended to aRoots narrowest row first. aAdded and
  // aDropped count the seeds and the children passed over.
  void AddModerateRowSeeds(TKvOstraVariants& aRoots, std::int32_t& aAdded, std::int32_t& aDropped);

 private:
  std::vector<ostra::TReusePieceSize> ReusePieceSizes() const;
  // A fresh root with aCount vertical reusable strips aSize long at its origin, each leaving a kerf and the minimum
  // cut width; none when a cut fails or the strips are not all recyclable.
  std::unique_ptr<TKvOstraCandidate> BuildOriginStripRoot(std::int32_t aSize, std::int32_t aCount) const;
  bool IsRowPair(const TKvOstraCandidate& aCandidate) const;
  void ExpandRowSeedRoot(const TKvOstraCandidate& aRoot, TKvOstraVariants& aSeeds, std::set<std::string>& aKeys,
                         std::int32_t& aAdded, std::int32_t& aDropped);
  TKvOstraVariants theReuseTemplates;

 public:
  // ---- Reuse-template runs, their phase and the independent priority lane (uKvOstraReuseRuns, uKvOstraDriver,
  // uKvOstraWorkerThreads, uKvOstraSameStockSearch) ----
  // A short, very fast private search from aTemplate (which must have an open segment; the caller keeps it): the
  // best figures start over and are written into aResult at the end, the variant stack and the speed flags are
  // given back on every path. aBudgetMs is the time it may take under a hard limit; 0: none.
  void RunOneReuseTemplate(const TKvOstraCandidate& aTemplate, TKvReuseTemplateResult& aResult, std::int64_t aBudgetMs);
  // The same search from aSeed (taken over), which remembers how far its first step came so that a later call goes
  // on from there. The time is aTimePerTemplateMs from now (0: none), not after aDeadlineMs (0: none). In
  // aCooperative mode the variants left open (with the seed itself while its first step is incomplete) become
  // aResult's pending work; the seed alone when its time was already over. "Cooperative reuse work requires an
  // ungrouped pool" with same-stock groups.
  void RunCooperativeReuseWork(std::unique_ptr<TKvReuseSeedCandidate> aSeed, bool aCooperative,
                               TKvReuseTemplateResult& aResult, std::int64_t aTimePerTemplateMs,
                               std::int64_t aDeadlineMs);
  // A template run of the reuse-template phase: self-contained with same-stock groups, else cooperative on a seed
  // copied from aTemplate, its time ending at aWarmupDeadlineMs at the latest.
  void RunReuseTemplate(const TKvOstraCandidate& aTemplate, TKvReuseTemplateResult& aResult,
                        std::int64_t aTimePerTemplateMs, std::int64_t aWarmupDeadlineMs);
  // One cooperative slice of aSeed (taken over) from the main search until aDeadlineMs, publishing only what beats
  // the best known: its pending work goes onto the variant stack, and the best figures never get worse.
  void ContinueReuseSeed(std::unique_ptr<TKvReuseSeedCandidate> aSeed, std::int64_t aDeadlineMs);
  // Every template of aTemplates (freed at the end) gets a template run within the phase's share of the time, on
  // the calling thread and on granted threads of the thread budget; the best figures become those of the best
  // template result unless the figures before were better. Without same-stock groups the templates not run and
  // the work the runs left open are appended to aReuseSeeds. After every thread ended, a fault on one of them
  // raises "Reuse-template worker: <class>: <message>" with nothing merged.
  void RunReuseTemplatePhase(TKvOstraVariants& aTemplates, TKvOstraVariants& aReuseSeeds);
  // Called on each thread of the reuse-template phase as it starts, with its slot; a fault raised there is that
  // thread's fault.
  std::function<void(std::int32_t aSlot)> OnReuseTemplateThreadStart;
  // Adds the expansion, combination and reject counts of a worker's optimiser to this one's.
  void AddWorkerCounters(const TKvOstraOptimizer& aWorker);
  // With same-stock groups and a lane of top-priority pieces outside them (PlanIndependentPriorityLane), a
  // reuse-template search of the lane alone on a clone, within the lane's time: what it publishes beyond the gate
  // goes out through OnFoundBetter and is kept as a grouping alternative, its best figures are taken when better,
  // and the method-switch schedule starts after it.
  void SearchIndependentPriorityLane();
  std::int64_t GetSearchScheduleOffsetMs() const { return theSearchScheduleOffsetMs; }
  // The templates the last reuse-template phase ran.
  std::int32_t GetReuseTemplatesRun() const { return theReuseTemplatesRun; }

 private:
  struct TTemplateRun;
  bool ShouldStopTemplate(std::int64_t aDeadlineMs);
  bool IsNearTemplateDeadline(std::int64_t aDeadlineMs);
  void BeginTemplateSearch(TTemplateRun& aRun);
  void TemplateFirstStep(const TKvOstraCandidate& aTemplate, TTemplateRun& aRun, TKvReuseSeedCandidate* aSeed);
  void TemplateSingleGroupStep(const TKvOstraCandidate& aTemplate, TTemplateRun& aRun, std::int32_t& aNextRotation,
                               bool aKeepNearDeadline);
  bool TemplatePieceStep(const TKvOstraCandidate& aTemplate, TTemplateRun& aRun);
  bool SkipsTriedGroupPiece(const TKvOstraCandidate& aCandidate, std::int32_t aPieceIndex, bool aRotated) const;
  void ContinueTemplateVariant(TTemplateRun& aRun);
  void RunTemplateSearch(TTemplateRun& aRun);
  void PauseAtTemplateStep();
  struct TReusePhase;
  void PlanReusePhase(TReusePhase& aPhase, std::size_t aTemplates);
  void RunReuseTemplatesParallel(TReusePhase& aPhase, const TKvOstraVariants& aTemplates);
  void RunReuseTemplatesSerial(TReusePhase& aPhase, const TKvOstraVariants& aTemplates);
  void MergeReuseTemplateResults(TReusePhase& aPhase, const TKvOstraVariants& aTemplates,
                                 TKvOstraVariants& aReuseSeeds);

  // Set on every optimiser of a reuse-template phase on several threads: the clones wait at each template step
  // while the root is paused, and the root answers a pause request there.
  bool thePauseAtTemplateSteps = false;
  std::int32_t theReuseTemplatesRun = 0;

 public:
  // ---- Read access for the search and the tests ----
  const TOptimizerConfig& GetTryConfig() const { return theTryConfig; }
  const TKvConfiguration& GetConfiguration() const { return theConfiguration; }
  TKvOstraPieces* GetMyPieces() const { return theMyPieces; }
  bool GetOwnsMyPieces() const { return theOwnedPieces != nullptr; }
  const std::vector<std::uint8_t>& GetSearchState() const { return theSearchState; }
  std::int32_t GetSearchGroupCount() const { return theSearchGroupCount; }
  std::uint64_t GetTotalWeight() const { return theTotalWeight; }
  std::int64_t GetTotalField() const { return theTotalField; }
  double GetTotalStorageCredit() const { return theTotalStorageCredit; }
  double GetTotalPriorityBoost() const { return theTotalPriorityBoost; }
  bool GetUsePriorityPrimary() const { return theUsePriorityPrimary; }
  bool GetHasSameStockGroups() const { return theHasSameStockGroups; }
  std::int32_t GetIndependentPriorityLaneCount() const { return theIndependentPriorityLaneCount; }
  std::int32_t GetSuperPieceCount() const { return theSuperPieceCount; }
  bool GetDominantPriorityReuseProfile() const { return theDominantPriorityReuseProfile; }
  bool GetTightReusableFrontierProfile() const { return theTightReusableFrontierProfile; }
  bool GetBroadUltraTierProfile() const { return theBroadUltraTierProfile; }
  bool GetUltraTierSubsetProfile() const { return theUltraTierSubsetProfile; }
  bool GetAllPositiveDominantTierLaneProfile() const { return theAllPositiveDominantTierLaneProfile; }
  const TKvSameStockBatchTargets& GetSameStockTargets() const { return theSameStockTargets; }
  double GetFastMethodSwitchLimitS() const { return theFastMethodSwitchLimitS; }
  bool GetFastMethod() const { return theFastMethod; }
  bool GetVeryFastMethod() const { return theVeryFastMethod; }
  std::int64_t GetHardLimitMs() const { return theHardLimitMs; }
  double GetBestScore() const { return theBestScore; }
  double GetOnFoundBetterGate() const { return theOnFoundBetterGate; }
  const TKvOstraOptimizer* GetParentForCancel() const { return theParentForCancel; }
  const TKvOstraOptimizer* GetProgressOwner() const { return theProgressOwner; }
  std::int64_t GetCombinationCount() const { return theCombinationCount.load(std::memory_order_relaxed); }
  std::int64_t GetVariantsExpanded() const { return theVariantsExpanded.load(std::memory_order_relaxed); }
  // The iterations of the last run's descent over the roots above the remnant-strip roots (0: it did not run).
  std::int32_t GetFirstPieceDescentIterations() const { return theFirstPieceDescentIterations; }

  // The descent after the second bootstrap phase: how many roots from the top it covers (those pushed after the
  // remnant-strip roots that end aStripRootsEnd positions from the stack's bottom) and its time in ms, half the
  // first phase's share of the hard limit after the offset. Nothing without a hard limit, without strip roots
  // (aStripRootsBegin = aStripRootsEnd) or without a root above them.
  struct TFirstPieceDescentPlan {
    std::size_t Roots = 0;
    std::int64_t BudgetMs = 0;
  };
  static TFirstPieceDescentPlan PlanFirstPieceDescent(const TKvTuning& aTuning, std::int64_t aHardLimitMs,
                                                      std::int64_t aOffsetMs, std::size_t aRoots,
                                                      std::size_t aStripRootsBegin, std::size_t aStripRootsEnd);

  std::int32_t theMaxThreads = 0;  // 0: automatic
  bool theCallingThreadBudgeted = false;
  // Diagnostic outputs of a run, empty for none: the profile written when the run ends and the trace of the
  // finished layouts; the trace's line limit, -1 for the tuning's SearchTraceDefaultLimit.
  std::string theProfileFileName;
  std::string theSearchTraceFileName;
  std::int32_t theSearchTraceLimit = -1;
  // Each root holds a list of every piece: the first-piece tries and the reuse templates of a run each stop at
  // this many entries in all (a job of many kinds keeps as many as fit), so that the roots grow with the pieces and
  // not with their square. Jobs whose every first piece and template fits keep them all.
  static constexpr std::int64_t cDefaultRootPieceBudget = 4000000;
  std::int64_t theRootPieceBudget = cDefaultRootPieceBudget;
  // The roots whose piece lists fit in theRootPieceBudget, at least one.
  std::int32_t RootsWithinBudget() const;
  // The try's first-step tries, no more than RootsWithinBudget.
  std::int32_t RootTries() const;

  // Set by the adapter before the run.
  std::function<void()> OnProgress;
  std::function<void()> OnFinished;
  std::function<void()> OnReadyForSuspend;
  std::function<void(const TKvOstraCandidate&)> OnFoundBetter;

  // ---- Depth-first search: finished layouts ----
  // Polishes a copy of a layout without an open segment (waste merged, reusable gaps trimmed, plain waste
  // promoted), checks it once more against the machine and the cut excess, books it against the best figures
  // and publishes it through OnFoundBetter when it beats the last published score. aCandidate itself stays as it
  // is and is owned by the caller. Every layout counts as a combination and fires OnProgress; one without pieces
  // ends there. Raises the "Rule 0 ..." backstop errors.
  void FinishedVariant(TKvOstraCandidate& aCandidate);
  // True, or raises the machine-envelope or cut-excess backstop error tagged aTag.
  bool CheckFinalHandoff(TKvOstraCandidate& aCandidate, std::string_view aTag);
  double GetBestCost() const { return theBestCost; }
  double GetBestLayoutCost() const { return theBestLayoutCost; }
  double GetBestPrunableCost() const { return theBestPrunableCost; }
  double GetBestUsedField() const { return theBestUsedField; }
  double GetBestUsedWeight() const { return theBestUsedWeight; }
  std::int64_t GetBestWaste() const { return theBestWaste; }

  // ---- Depth-first search, roots and the run ----
  // Searches for layouts of the configured sheet on the calling thread until the search is done, stopped or
  // cancelled; better layouts leave through OnFoundBetter, progress through OnProgress, and OnFinished fires at
  // the end of a run that did not raise. "Unknown first try direction!" for a try direction outside the three.
  void Run();
  // One step of the depth-first search on aCandidate (owned by the caller). True: the caller frees it (finished,
  // pruned, dropped, stopped, or replaced by its children on the variant stack); false: it was advanced to a new
  // open segment and goes back on the caller's stack. aDeadlineMs 0: none.
  bool ContinueVariant(TKvOstraCandidate& aCandidate, std::int32_t aStepTries, bool aDirection, bool aRoot,
                       std::int64_t aDeadlineMs);
  // The roots of the main search in the order they are worked: the tall-anchor seed, the variant stack from its
  // top, the reuse seeds; the stack and the seeds are left empty.
  TKvOstraVariants CollectMainRoots(TKvOstraVariants& aReuseSeeds, std::unique_ptr<TKvOstraCandidate>& aTallAnchorSeed);
  // Pops and continues up to aQuantum variants of the variant stack; answers a pause request after each step.
  void DrainVariants(std::int32_t aQuantum);
  // The reuse templates of a run, and its roots on the variant stack (the first explored on top).
  void PrepareRoots(bool aDirection);
  // The main search over aRoots (taken over) on the calling thread and one thread for each slot of aLease
  // (given back at the end), each with a clone of this optimiser. After every thread ended, the first that
  // failed raises "Main-DFS worker[<slot>]: <class>: <message>" (slot 0: the calling thread).
  void RunMainDfsParallel(TKvOstraVariants& aRoots, TKvBudgetLease aLease);
  // Called on each thread of the parallel main search as it starts, with its slot; a fault raised there is that
  // thread's fault.
  std::function<void(std::int32_t aSlot)> OnMainSearchThreadStart;
  // The root is held in OnReadyForSuspend or asked to be: a clone waits for it (cancel or the hard limit release
  // it).
  bool IsRootPaused() const;
  void WaitWhileRootPaused();
  // Clears the pause request and fires OnReadyForSuspend.
  void AnswerSuspendRequest();
  TKvOstraBestFigures GetBestFigures() const {
    return {theBestScore,     theBestCost,       theBestLayoutCost, theBestPrunableCost,
            theBestUsedField, theBestUsedWeight, theBestWaste};
  }
  void SetBestFigures(const TKvOstraBestFigures& aBest) {
    theBestScore = aBest.Score;
    theBestCost = aBest.Cost;
    theBestLayoutCost = aBest.LayoutCost;
    theBestPrunableCost = aBest.PrunableCost;
    theBestUsedField = aBest.UsedField;
    theBestUsedWeight = aBest.UsedWeight;
    theBestWaste = aBest.Waste;
  }
  // The candidate hook of the search's threads: the stop test before each child.
  static bool IsStopDueHook(void* aOptimizer);

  // ---- The end of a main search without a hard limit (uKvOstraDriver) ----
  // Without a hard limit nothing but the size of the tree would end the main search, and the tree grows with the
  // pieces faster than any workshop can wait. Once a layout exists, each unit of the search (a root, a variant that
  // lay beneath the unit in progress, or the variant a worker thread takes, with everything it opens) is given up
  // after theUnitBounds.Expansions expansions, or after theUnitBounds.SinceBetter in a row that found no better
  // layout. A search with a hard limit is bounded by time alone.
  // The since-better bound is short on purpose: the genetic job strategy runs the search once per individual and
  // sheet, hundreds of times, and a run's late expansions rarely pay; on the rectangle sets and the kitchen a long
  // wait for a better layout cost minutes for the same sheets or more of them.
  struct TUnitBounds {
    std::int32_t Expansions = 30000;
    std::int32_t SinceBetter = 100;
  };
  // A bound below 1 does not bound; clones take their root's bounds.
  TUnitBounds theUnitBounds;
  // True when the unit in progress has used its expansions up.
  bool IsUnitBudgetSpent() const;

 private:
  // aVariant, just popped, starts a unit when it is a root or lay beneath the unit in progress (the variants above
  // the stack's size now are then the unit's); the expansion that follows is counted.
  void CountUnitExpansion(const TKvOstraCandidate& aVariant);
  // Drops what a spent unit left on the variant stack.
  void GiveUpUnit();
  // A reuse seed's step inside the unit in progress: the expansions of its template search count against the unit,
  // and the search stops when it would use the unit up (theTemplateIterationCap, -1 while no seed step runs).
  void ContinueReuseSeedInUnit(std::unique_ptr<TKvReuseSeedCandidate> aSeed, std::int64_t aDeadlineMs);
  std::int32_t theTemplateIterationCap = -1;
  static constexpr std::size_t cNoUnit = static_cast<std::size_t>(-1);
  std::size_t theUnitBase = cNoUnit;
  std::int32_t theUnitExpansions = 0;
  std::int32_t theExpansionsSinceBetter = 0;

 public:
  // ---- Same-stock grouping alternatives and the independent priority lane (uKvOstraSameStockSearch) ----
  // The run keeps grouping alternatives from Begin to End; none are kept outside.
  void BeginGroupingAlternatives();
  void EndGroupingAlternatives();
  const TKvGroupingAlternatives* GetGroupingAlternatives() const { return theGroupingAlternatives.get(); }
  // Keeps a copy of a finished layout whose started groups all reached their targets (one member only where single
  // members may be placed), one per combination of placed counts, the better by CompareGroupingAlternatives. A
  // group placed beyond its target raises the target, and then the best score and the best costs start over.
  void RecordGroupingAlternative(const TKvOstraCandidate& aCandidate);
  // Above 0 when aLeft is the better alternative: the higher score, then the smaller ascending list of the placed
  // pieces' format ids; 0 for equal ones.
  std::int32_t CompareGroupingAlternatives(const TKvOstraCandidate& aLeft, const TKvOstraCandidate& aRight) const;
  // The best complete alternative becomes the best score and is published when it beats the last published score.
  void PublishBestGroupingAlternative();
  // The top-priority pieces outside every group, when their priority stands far enough above the rest and they are
  // few and small enough to be searched on their own, with half the time left; none otherwise.
  TKvIndependentPriorityLane PlanIndependentPriorityLane();
  // On a simple sheet (no defects, machine envelopes, remnants, cut excess, kerf, minimum cut width or blocks), in
  // the time the budget gives each group: a depth-first search of every group of 2 to 8 pieces for the most
  // members a sheet takes. A finished search makes that count the group's exact target, and its layout (more than
  // one member) an exact seed.
  void ProveSameStockExactTargets();
  const TKvOstraVariants& GetSameStockExactSeeds() const { return theSameStockExactSeeds; }
  // Within the seeding budget, greedy runs and a beam search per group of a target above 1 for layouts of its
  // members; a target no layout reaches comes down to the best count found. The layouts at the target, the exact
  // seeds and an empty layout become root variants; each one with pieces is also finished once as it stands and
  // continued a few steps with the pieces outside its groups.
  void SeedSameStockBatches();

 private:
  struct TExactProof;
  struct TBatchSeeds;
  bool IsSimpleSheetForExactTargets() const;
  void SearchExactBatch(TExactProof& aProof, const TKvOstraCandidate& aCandidate);
  bool BatchSeedTimeLeft(const TBatchSeeds& aSeeds);
  void RecordBatchSeed(TBatchSeeds& aSeeds, const TKvOstraCandidate& aCandidate);
  void RunGreedyBatch(TBatchSeeds& aSeeds, bool aRotated, TCutDirection aDirection);
  void ExpandBatchBeam(TBatchSeeds& aSeeds);
  void SeedGroupBatches(std::int32_t aGroup, std::int64_t aDeadlineMs, TKvOstraVariants& aSeeds);
  // A few steps of the search from aSeed, on a stack of their own, for at most 40 ms.
  void ContinueBatchSeed(const TKvOstraCandidate& aSeed);

  std::unique_ptr<TKvGroupingAlternatives> theGroupingAlternatives;
  TKvOstraVariants theSameStockExactSeeds;

 private:
  struct TChildRank {
    double Score = 0.0;
    double Cost = 0.0;
    std::int32_t Count = 0;
  };
  // What one ContinueVariant call builds (uKvOstraSearch.cpp).
  struct TSearchStep;
  struct TAutoRankedGroup {
    std::int32_t PieceIdx = 0;
    TPlacement Placement;
    std::int32_t HistoricalRank = 2147483647;
    std::int32_t AlternateRank = 2147483647;
  };
  // One piece the same-stock portfolio tries at the open segment: a mate of a group the variant has started
  // (IsOpenMate), a ranked entry of the normal piece choice (IsNormalCoverage), or both.
  struct TGroupedAttempt {
    bool IsOpenMate = false;
    bool IsNormalCoverage = false;
    std::int32_t PieceIdx = 0;
    TPlacement Placement;
    std::int32_t SameStockGroupIndex = -1;
  };
  // The children of one attempt and the rank of the best of them.
  struct TGroupedExpansion {
    std::int32_t AttemptIdx = 0;
    TKvOstraVariants Variants;
    std::vector<std::int32_t> CollidingDefects;
    double BestScore = -1e308;
    double BestCost = 1e308;
    std::int32_t BestCount = -1;
  };
  // What the completion of the groups that the children of one attempt opened may still spend, in expansions.
  struct TGroupMateBudget {
    std::int32_t Left = 0;
  };
  struct TRootSeeding {
    std::vector<std::int32_t> Defects;
    std::int32_t Found = 0;
    std::int32_t Rejected = 0;
  };
  struct TBootstrapLimits {
    std::int64_t DeadlineMs = 0;
    std::int32_t MaxIterations = 0;
    std::int32_t MaxPostBootIterations = 0;
    bool BestBefore = false;
    std::int64_t BudgetEndMs = 0;
  };
  static bool RanksBefore(const TChildRank& a, const TChildRank& b);
  bool ShouldStopSearchStep(std::int64_t aDeadlineMs);
  bool IsNearHardLimit(std::int64_t aMarginMs);
  bool DropVariant();
  bool PassesWasteBound(const TKvOstraCandidate& aCandidate) const;
  static bool TryAddExcessStrip(TKvOstraCandidate& aCandidate, std::int32_t aLength, std::int32_t aWidth,
                                TCutDirection aDirection);
  bool AddRequiredExcessStrip(TKvOstraCandidate& aCandidate);
  bool AddUnshiftableBorderStrips(TKvOstraCandidate& aCandidate);
  bool CloseUnusableSegments(TKvOstraCandidate& aCandidate);
  bool StepDirection(const TKvOstraCandidate& aCandidate, bool aDirection, bool aRoot) const;
  bool SuperPriorityFilterOn(const TKvOstraCandidate& aCandidate) const;
  void MarkGroupTried(std::int32_t aPieceIdx);
  void ExpandSingleGroup(TSearchStep& aStep);
  void ExpandGroups(TSearchStep& aStep);
  std::vector<TAutoRankedGroup> RankGroups(TSearchStep& aStep, bool aDirection);
  void RunDirectionBeam(TSearchStep& aStep);
  // With same-stock groups: the mates of the groups the variant has started, then the ranked pieces, each expanded
  // on its own; the children of a piece that open a group get its mates too.
  void RunSameStockPortfolio(TSearchStep& aStep);
  std::vector<TGroupedAttempt> PlanGroupedAttempts(TSearchStep& aStep);
  // Piece aPiece at the open segment's corner as it lies, else turned.
  bool TryPlaceEitherOrientation(const TKvOstraCandidate& aCandidate, const TKvOstraPiece& aPiece,
                                 TPlacement& aPlacement) const;
  // For each child in aList (which grows while it is walked) and each same-stock group it opened against the
  // variant of aStep: a group of 3 up to SameStockGroupingFullOrNoneMaxMembers members is completed on this
  // sheet (only layouts holding every member left join aList), any other group gets one more member. aFound counts
  // what joined aList.
  void ExpandNewlyOpenedGroupMates(TKvOstraVariants& aList, TSearchStep& aStep, std::int32_t& aFound);
  std::vector<std::int32_t> NewlyOpenedGroups(const TKvOstraCandidate& aChild, const TKvOstraCandidate& aParent) const;
  void CompleteGroupFullOrNone(TKvOstraVariants& aList, const TKvOstraCandidate& aChild, std::int32_t aGroup,
                               TGroupMateBudget& aBudget, TSearchStep& aStep, std::int32_t& aFound);
  void AddNextGroupMate(TKvOstraVariants& aList, const TKvOstraCandidate& aChild, std::int32_t aGroup,
                        TGroupMateBudget& aBudget, TSearchStep& aStep, std::int32_t& aFound);
  TChildRank ChildRank(const TKvOstraCandidate& aChild) const;
  std::int32_t BoundedSearchLimit() const;
  void AddFallbackChildren(TSearchStep& aStep);
  void AddDefectChildren(TSearchStep& aStep);
  void CloseAsReusableRemnant(TSearchStep& aStep);
  void RankAndPushChildren(TSearchStep& aStep);

  std::unique_ptr<TKvOstraCandidate> NewRoot() const;
  bool RestFits(std::int32_t aRest) const;
  void SeedSingleGroupRoots(TRootSeeding& aSeeding);
  void SeedGroupRoots(TRootSeeding& aSeeding, bool aDirection);
  void AddUltraTierCopies(TKvOstraVariants& aRoots) const;
  static std::int32_t HighestFirstPiecePriority(const TKvOstraVariants& aRoots);
  void DeferTailRoots(TKvOstraVariants& aRoots) const;
  void PushRootsByPriority(TKvOstraVariants& aRoots);
  void SeedTinyCaseRoots();
  std::unique_ptr<TKvOstraCandidate> BuildTinyCaseRoot(std::uint32_t aMask, bool aVertical);
  void SeedDefectRoots(TRootSeeding& aSeeding);

  bool RunDirection() const;
  bool RunBootstrapLoop(const TBootstrapLimits& aLimits, std::unordered_set<const void*>* aUntouched);
  void RunBootstrapPhase1(const std::vector<const TKvOstraCandidate*>& aRoots);
  void RunBootstrapPhase2(const std::vector<const TKvOstraCandidate*>& aRoots);
  void RunFirstPieceDescent(const std::vector<const TKvOstraCandidate*>& aRoots);
  void RunBootstrapPhases();
  void RunMainSearch(TKvOstraVariants& aRoots);
  void RunPhases(bool aDirection);

  // The stack positions, counted from the bottom, of the roots the width ladder and the near-end strips pushed.
  std::size_t theStripRootsBegin = 0;
  std::size_t theStripRootsEnd = 0;
  std::int32_t theFirstPieceDescentIterations = 0;

  // Set by the parallel main search for the time of a work unit.
  std::function<void(TKvOstraOptimizer&)> theDrainSyncFn;
  std::function<bool(TKvOstraOptimizer&, std::unique_ptr<TKvOstraCandidate>&)> theDrainDeferFn;
  std::atomic<bool> theInSuspend{false};

  // Income less cost and their boosts, with the acceptance boost of the same-stock grouping.
  static double CandidateProfit(const TKvOstraCandidate& aCandidate);
  // Drops shifts the layout no longer needs and normalises it after a polishing step; false when the result
  // cannot be cut.
  static bool RenormalizePolished(TKvOstraCandidate& aCandidate);
  void PolishFinished(TKvOstraCandidate*& aWork, std::unique_ptr<TKvOstraCandidate>& aOwned, bool& aStopped);
  // The score of aWork.
  double BookFinished(TKvOstraCandidate& aWork);
  // One trace line for a finished layout booked with aScore.
  void TraceFinished(const TKvOstraCandidate& aWork, double aScore, bool aBetter, bool aPublished) const;
  // The profile of the run that ends now; aFailed when it ends on an exception.
  void WriteRunProfile(bool aFailed) const noexcept;

 private:
  void ResetBestState();
  void ResetNearEndReflection();
  void TakeInput(const TOptimizerConfig& aTryConfig, const TKvConfiguration& aConfiguration,
                 std::unique_ptr<TKvOstraPieces> aMyPieces, std::uint64_t aTotalWeight, std::int64_t aTotalField);
  void ScanSameStockGroups();
  struct TPieceStats;
  void AssignSearchGroups(TPieceStats& aStats);
  void AddPieceStats(const IFormat& aFormat, TPieceStats& aStats);
  void DeriveProfiles(const TPieceStats& aStats);
  void AdjustTryBudget(const TPieceStats& aStats);
  bool TriesAtDefault() const;
  bool GroupHasSeveralCurrentMembers(std::int32_t aGroupIndex) const;
  std::int32_t LaneSize() const;
  bool IsDeadlineDue(std::int64_t aDeadlineMs) const;
  const TKvOstraOptimizer& ProgressOwner() const { return theProgressOwner != nullptr ? *theProgressOwner : *this; }
  void FireProgressIfOwner();

  TOptimizerConfig theTryConfig;
  TKvConfiguration theConfiguration;
  TKvOstraPieces* theMyPieces = nullptr;
  std::unique_ptr<TKvOstraPieces> theOwnedPieces;
  std::vector<std::uint8_t> theSearchState;

  std::int32_t theNearEndReflectionAttempts = 0;
  std::int64_t theNearEndReflectionSpentMs = 0;
  std::int32_t theNearEndReflectionDepth = 0;
  bool theNearEndUsableValid = false;

  // Seconds after which the search moves to the next faster method; 0: never.
  double theFastMethodSwitchLimitS = 0.0;
  bool theFastMethod = false;
  std::int64_t theFastMethodSwitchMs = 0;
  bool theVeryFastMethod = false;
  std::int64_t theVeryFastMethodSwitchMs = 0;
  TClock::time_point theRunStart = TClock::now();
  std::int64_t theHardLimitMs = 0;
  std::int64_t theNoBestDeadlineMs = 0;
  bool theAnyBestCommitted = false;

  std::int32_t theMlPruneNumerator = 1;
  std::int32_t theMlPruneDenominator = 3;
  std::int32_t theMlPruneMinKeep = 3;

  std::uint64_t theTotalWeight = 0;
  std::int64_t theTotalField = 0;
  bool theHasSameStockGroups = false;
  std::int32_t theIndependentPriorityLaneCount = 0;
  std::vector<bool> theIndependentPriorityPieces;
  std::int64_t theSearchLaneDeadlineMs = 0;
  std::int64_t theSearchScheduleOffsetMs = 0;
  // The batch target, exact flag, singleton capacity and publication safety per same-stock group index.
  TKvSameStockBatchTargets theSameStockTargets;

  double theBestUsedField = 0.0;
  double theBestUsedWeight = 0.0;
  double theBestScore = -std::numeric_limits<double>::infinity();
  std::int64_t theBestWaste = 2147483647;
  double theBestCost = 2147483647.0;
  double theBestLayoutCost = 2147483647.0;
  double theBestPrunableCost = 2147483647.0;
  std::int32_t theSearchGroupCount = 0;
  double theTotalStorageCredit = 0.0;
  double theTotalPriorityBoost = 0.0;
  bool theUsePriorityPrimary = false;
  bool theDominantPriorityReuseProfile = false;
  bool theTightReusableFrontierProfile = false;
  bool theBroadUltraTierProfile = false;
  bool theUltraTierSubsetProfile = false;
  bool theAllPositiveDominantTierLaneProfile = false;
  std::int32_t theSuperPieceCount = 0;
  double theOnFoundBetterGate = -std::numeric_limits<double>::infinity();

  // Written by the search thread of this optimiser, read by progress from others.
  std::atomic<std::int64_t> theCombinationCount{0};
  std::atomic<std::int64_t> theValidationRejectCount{0};
  std::atomic<std::int64_t> theFvSafetyNetRejectCount{0};
  std::atomic<std::int64_t> theVariantsExpanded{0};
  // The progress lives in the owner; clones write it through their owner pointer, under the owner's lock.
  mutable std::int32_t theSteps = 0;
  mutable std::int32_t theCurrentStep = 0;
  mutable std::mutex theProgressLock;
  std::atomic<bool> theSuspendRequested{false};
  // Mutable: a clone that reaches the hard limit cancels its parent too.
  mutable std::atomic<bool> theCancelled{false};
  const TKvOstraOptimizer* theParentForCancel = nullptr;
  const TKvOstraOptimizer* theProgressOwner = nullptr;
  // The open trace of the current run, shared with the parallel workers; nullptr when the trace is off.
  std::shared_ptr<TKvOstraSearchTrace> theSearchTrace;
};
