// The belt-roll optimiser of one roll: its configuration, the obligations a caller may impose, its events, the
// cancel flag it polls, and the work meter with its budgets and stop tests. The search itself is built on top of
// this object in the units beside it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Velmar/Model/uKvVelmarCandidate.h"
#include "Velmar/Model/uKvVelmarOptimizerSwitches.h"
#include "Velmar/Model/uKvVelmarPieces.h"
#include "Velmar/Model/uKvVelmarRecords.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"
#include "uZrExceptions.h"

enum TVelmarOptimizationPurpose : std::uint8_t { vopNormal, vopRefine, vopFromEmpty };

struct TVelmarOptimizerConfig {
  std::int64_t TimeoutMs = 0;
  std::int64_t TimeoutHardCapMs = 0;  // from the start of the run; 0 = none
  TVelmarOptimizationPurpose OptimizationPurpose = vopNormal;
  int FirstStepTries = 0;
  int NextStepTries = 0;
  bool DynMethodSwitchOn = false;
  std::int64_t DynMethodSwitchMs = 0;
  std::int64_t WorkBudget = 0;         // soft, work units; 0 = none
  std::int64_t WorkBudgetHardCap = 0;  // work units; 0 = none
  std::int64_t DynMethodSwitchWork = 0;
  bool PreferAreaFirst = false;
  bool PreferFewerRemnants = false;
  int StockDfsMaxDepth = 0;
  int StockDfsBranchLimit = 0;
  int StockDfsOrderEvalBudget = 0;
  int StockDfsOrderEvalBudgetLarge = 0;
  int RecursiveFillMaxDepth = 0;
  int RecursiveFillMaxRects = 0;
  int RecursiveFillMaxAnchors = 0;
  int RecursiveFillMaxOptions = 0;
  TVelmarNarrowBlankConfig NarrowBlank;
  TVelmarProductionOrderConfig ProductionOrder;
  std::string PieceSelectionMode;
  TVelmarValueConfig Value;
  // Belts whose PlanningPriority is below it are optional; 0 or less: every belt mandatory, comparisons off.
  int OptionalPriorityBelow = 0;
  bool MandatoryCoverageSafety = false;
  std::uint64_t TimeoutHardDeadlineTick = 0;  // absolute tick of the millisecond clock; 0 = none
  bool TeBalanceWeights = false;
  double TeBigThreshold = 0.0;
  double SearchLargeStockAreaSqM = 0.0;
  double SearchHugeStockAreaSqM = 0.0;
  int SearchLargeStockMinimumUse = 0;
};

// The candidate passed stays the optimiser's and may change or go after the call: a handler copies what it needs.
using TOnFoundBetterEvent = std::function<void(const TKvVelmarCandidate&)>;
using TOnWorkProgressEvent = std::function<void(std::int64_t)>;
// A 64-bit millisecond tick counter.
using TVelmarTickClock = std::function<std::uint64_t()>;
// Where a run writes its trace and profile lines: one whole line per call, without the line end.
using TVelmarTraceSink = std::function<void(const std::string&)>;
// Told the name of each phase of a run as the phase starts, and "end" when the run ends, on the run's thread.
using TVelmarPhaseObserver = std::function<void(const char*)>;
std::uint64_t VelmarSteadyTickMs();

// Raised inside a run when the set-up deadline expires; the run catches exactly this kind.
ZR_DECLARE_EXCEPTION(EActiveSetupDeadline, Exception);

// The candidates the search builds carry whether the required preservations were evaluated and met.
class TVelmarOptimizerCandidate : public TKvVelmarCandidate {
 public:
  using TKvVelmarCandidate::TKvVelmarCandidate;
  bool RequiredPreservationKnown = false;
  bool RequiredPreservationMet = false;
};

// The weights of the raw work counters.
inline constexpr std::int64_t cVelmarScanWeight = 18;
inline constexpr std::int64_t cVelmarEvalWeight = 2468;
inline constexpr std::int64_t cVelmarBlockWeight = 411;
inline constexpr std::int64_t cVelmarCloneWeight = 175;

// The state of one run that the work meter, the stop tests and the set-up orders share with the search.
struct TVelmarRunState {
  bool AccountingFailed = false;
  std::uint64_t SoftDeadline = 0;     // tick; 0 = none
  std::uint64_t HardDeadlineCap = 0;  // tick; 0 = none
  bool AbsoluteSetupDeadlineEnabled = false;
  std::int64_t MainPhaseWorkLimit = 0;
  bool OptionStage = false;
  // An option evaluated at once while the options of a position were built has committed a better layout: later
  // options are no longer evaluated that way.
  bool OptionCommitted = false;
  bool ResidualPhase = false;
  bool ResidualHold = false;
  bool ResidualMode = false;
  std::int64_t ResidualWorkLimit = 0;
  bool ResidualStopped = false;
  // The residual leaf's pending list (null: no leaf or no list), its base clone units, and its extra evaluation.
  const std::vector<TPendingPiece>* ResidualPending = nullptr;
  std::int64_t ResidualBaseUnits = 0;
  bool ResidualExtraEval = false;
  bool ResidualReferenceExists = false;
  // While the residual phase runs: whether the required anchor is still short there.
  bool ResidualRequiredAnchorMode = false;
  // The candidate the strip options are evaluated against.
  const TKvVelmarCandidate* WorkingCandidate = nullptr;
  bool PreservationSwitch = false;
  bool FinalizeProfile = false;
  std::uint64_t FirstStopTick = 0;
  bool DynMethodSwitched = false;
  std::uint64_t MethodSwitchTick = 0;  // 0 = none
  // 0 every belt, 1 only belts with mandatory units, else only belts without.
  std::uint8_t PieceFilterMode = 0;
  TAnchorMethod AnchorMethod = amWeightArea;
  std::uint64_t ActiveSetupSortComparisons = 0;
};

class TKvVelmarOptimizer {
 public:
  // Copies the records and keeps the list (not owned). Refuses large-machine costs it cannot honour. aSwitches are
  // the optimiser's switches, aLayoutSwitches those its candidates follow.
  TKvVelmarOptimizer(const TKvVelmarPieces& aPieces, const TVelmarOptimizerConfig& aConfig,
                     const TVelmarDeviceConfig& aDevice, const TVelmarMaterialConfig& aMaterial,
                     const TVelmarRollConfig& aRoll,
                     const TVelmarOptimizerSwitches& aSwitches = VelmarOptimizerStartupSwitches(),
                     const TVelmarSwitches& aLayoutSwitches = VelmarStartupSwitches());

  void SetOnFoundBetter(TOnFoundBetterEvent aHandler) { theOnFoundBetter = std::move(aHandler); }
  void SetOnMandatoryBase(TOnFoundBetterEvent aHandler) { theOnMandatoryBase = std::move(aHandler); }
  void SetOnWorkProgress(TOnWorkProgressEvent aHandler) { theOnWorkProgress = std::move(aHandler); }
  // The caller's flag, set from another thread to cancel; null: none.
  void SetCancelFlag(const std::atomic<bool>* aFlag) { theCancelFlag = aFlag; }
  void SetClock(TVelmarTickClock aClock) { theClock = std::move(aClock); }
  // What the run reads its start-up switches from (the process environment unless set) and where it writes its
  // trace lines (standard error unless set).
  void SetRunEnvironment(TVelmarGetEnv aGetEnv) { theRunGetEnv = std::move(aGetEnv); }
  void SetTraceSink(TVelmarTraceSink aSink) { theTraceSink = std::move(aSink); }
  const TVelmarGetEnv& RunGetEnv() const { return theRunGetEnv; }
  void WriteTrace(const std::string& aLine) const;
  // For profiles: who is told where the run has got to (nobody unless set).
  void SetPhaseObserver(TVelmarPhaseObserver aObserver) { thePhaseObserver = std::move(aObserver); }
  void NotePhase(const char* aPhase) const {
    if (thePhaseObserver) thePhaseObserver(aPhase);
  }

  // Searches the roll once and hands the layout it settles on to OnFoundBetter; a second call is refused.
  void Run();

  void SetRequiredAnchor(const TKvVelmarPiece* aSource, int aMinPlaced, bool aCallerOwnsProposalComparison);
  void AddRequiredPreservation(const TKvVelmarPiece* aSource, int aMinPlaced);
  void EnsureRequiredSourceIndex();

  const TVelmarOptimizerConfig& Config() const { return theConfig; }
  // The phases that share out or lend the budgets and time limits change them here and put them back.
  TVelmarOptimizerConfig& MutableConfig() { return theConfig; }
  const TKvVelmarPieces& Pieces() const { return *thePieces; }
  const TVelmarRollConfig& Roll() const { return theRoll; }
  const TVelmarMaterialConfig& Material() const { return theMaterial; }
  const TVelmarDeviceConfig& Device() const { return theDevice; }
  const TVelmarOptimizerSwitches& Switches() const { return theSwitches; }
  const TVelmarSwitches& LayoutSwitches() const { return theLayoutSwitches; }
  TVelmarCogTrace& CogTrace() { return theCogTrace; }
  // An empty candidate that follows the layout switches and, while the centre-of-gravity trace is on, counts into
  // this optimiser's trace; its configuration records are still to be filled.
  std::unique_ptr<TVelmarOptimizerCandidate> NewCandidate();
  bool CogTraceOn() const { return theCogTraceOn; }
  const TKvVelmarPiece* RequiredAnchor() const { return theRequiredAnchor; }
  int RequiredAnchorMinPlaced() const { return theRequiredAnchorMinPlaced; }
  bool CallerOwnsRequiredProposalComparison() const { return theCallerOwnsRequiredProposalComparison; }
  // 1: the belt has a mandatory planning leaf, 0: optional only; null before the index is built.
  const std::unordered_map<const TKvVelmarPiece*, std::uint8_t>* RequiredSourceIndex() const {
    return theRequiredSourceIndex.get();
  }
  std::int64_t RequiredSourceSetupScanElems() const { return theRequiredSourceSetupScanElems; }
  bool RequiredSourceSetupChargePending() const { return theRequiredSourceSetupChargePending; }
  void ClearRequiredSourceSetupChargePending() { theRequiredSourceSetupChargePending = false; }
  std::int64_t RequiredPreservationMinimum(const TKvVelmarPiece* aSource) const;
  int RequiredPreservationSlot(const TKvVelmarPiece* aSource) const;
  const std::vector<const TKvVelmarPiece*>& RequiredPreservationOrder() const { return theRequiredPreservationOrder; }
  bool RequiredPreservationActive() const;

  const TOnFoundBetterEvent& OnFoundBetter() const { return theOnFoundBetter; }
  const TOnFoundBetterEvent& OnMandatoryBase() const { return theOnMandatoryBase; }

  // The run's shared state; the run resets it with the work meter when it starts.
  TVelmarRunState& RunState() { return theRun; }
  const TVelmarRunState& RunState() const { return theRun; }
  void ResetRunState();
  std::uint64_t NowTick() const { return theClock(); }
  bool CancelRequested() const { return theCancelFlag != nullptr && theCancelFlag->load(std::memory_order_acquire); }
  bool OptionalPriorityMode() const { return theConfig.OptionalPriorityBelow > 0; }

  // The work meter: the weighted total and the raw counters.
  std::int64_t WorkConsumed() const { return theWorkConsumed; }
  std::int64_t WorkScanElems() const { return theWorkScanElems; }
  std::int64_t WorkEvalCalls() const { return theWorkEvalCalls; }
  std::int64_t WorkBlocks() const { return theWorkBlocks; }
  std::int64_t WorkCloneCost() const { return theWorkCloneCost; }
  // Where the ordinary mode books placed or removed blocks directly (saturating).
  void AddDirectBlocks(std::int64_t aCount);
  // Where the ordinary mode books its scans, evaluations and clone units directly (saturating).
  void AddDirectWork(std::int64_t aScanElems, std::int64_t aEvalCalls, std::int64_t aCloneUnits);
  std::int64_t CurrentWorkConsumed() const;
  std::int64_t EffectiveWorkBudget() const;
  void PublishWorkProgress();
  bool ActiveSetupDeadlinePassed() const;
  bool SoftDeadlineReached() const;
  bool HardDeadlineCapReached() const;

  // Charges, all answering false without counting when refused; overflow, a negative count or the hard cap also
  // set the accounting-failed flag. Outside the optional-priority mode they succeed without counting (the checked
  // counter charge excepted).
  bool ChargeScanElement() { return ChargeCounter(theWorkScanElems, cVelmarScanWeight, 1); }
  bool ChargeScanElements(std::int64_t aCount) { return ChargeCounter(theWorkScanElems, cVelmarScanWeight, aCount); }
  bool ChargeEvalCall() { return ChargeCounter(theWorkEvalCalls, cVelmarEvalWeight, 1); }
  bool ChargeBlocks(std::int64_t aCount) { return ChargeCounter(theWorkBlocks, cVelmarBlockWeight, aCount); }
  bool ChargeCloneUnits(std::int64_t aCount) { return ChargeCounter(theWorkCloneCost, cVelmarCloneWeight, aCount); }
  bool ChargeScanElementChecked() { return ChargeCounterChecked(theWorkScanElems, cVelmarScanWeight, 1); }
  bool ChargeScanElementsChecked(std::int64_t aCount) {
    return ChargeCounterChecked(theWorkScanElems, cVelmarScanWeight, aCount);
  }
  bool ChargeCommitWork(std::int64_t aCloneUnits, std::int64_t aBlocks, std::int64_t aEvalCalls);
  bool CloneUnitsForOption(int aBlockCount, int aRemoveCount, std::int64_t& aUnits);
  bool OptionEvaluationCharge(int aBlockCount, int aRemoveCount, std::int64_t& aCharge, bool aSkipRemoveCharge);
  bool PrepayOptionEvaluation(int aBlockCount, int aRemoveCount, bool aSkipRemoveCharge);
  bool ChargeWork(bool aPrepay, std::int64_t aCloneUnits, std::int64_t aBlocks, std::int64_t aEvalCalls,
                  std::int64_t aScanElems);
  bool ChargeScanStep(bool aPrepay, std::int64_t& aSteps);
  bool ChargeCandidateScan(const TKvVelmarCandidate* aCandidate, bool aPrepay, std::int64_t& aSteps);

  bool StopRequested();
  bool SearchShouldStop();
  void UpdateDynMethodSwitch();

  // The orders of the pending occurrences: negative when A comes first. The two set-up orders read the clock
  // every 64 comparisons and raise EActiveSetupDeadline once the hard deadline cap is reached.
  int ActiveSetupOrder(const TPendingPiece& aA, const TPendingPiece& aB);
  int SetupOrder(const TPendingPiece& aA, const TPendingPiece& aB);
  int PlainOrder(const TPendingPiece& aA, const TPendingPiece& aB) const;
  // A stable sort by aOrder that leaves aPending as it was when the order raises.
  template <typename TOrder>
  static void SortPending(std::vector<TPendingPiece>& aPending, TOrder aOrder);

 private:
  bool ChargeCounter(std::int64_t& aCounter, std::int64_t aWeight, std::int64_t aCount);
  bool ChargeCounterChecked(std::int64_t& aCounter, std::int64_t aWeight, std::int64_t aCount);
  bool BookCharge(std::int64_t& aCounter, std::int64_t aCount, std::int64_t aCharge);
  void CountSetupComparison(const char* aMessage);
  int SetupKeys(const TPendingPiece& aA, const TPendingPiece& aB) const;
  void RecordStop();

  TVelmarOptimizerConfig theConfig;
  const TKvVelmarPieces* thePieces;
  TVelmarRollConfig theRoll;
  TVelmarMaterialConfig theMaterial;
  TVelmarDeviceConfig theDevice;
  TVelmarOptimizerSwitches theSwitches;
  TVelmarSwitches theLayoutSwitches;
  TOnFoundBetterEvent theOnFoundBetter;
  TOnFoundBetterEvent theOnMandatoryBase;
  TOnWorkProgressEvent theOnWorkProgress;
  const std::atomic<bool>* theCancelFlag = nullptr;
  TVelmarTickClock theClock = VelmarSteadyTickMs;
  TVelmarGetEnv theRunGetEnv;
  TVelmarTraceSink theTraceSink;
  TVelmarPhaseObserver thePhaseObserver;
  bool theRunStarted = false;
  bool theCogTraceOn = false;
  TVelmarCogTrace theCogTrace;
  const TKvVelmarPiece* theRequiredAnchor = nullptr;
  int theRequiredAnchorMinPlaced = 0;
  bool theCallerOwnsRequiredProposalComparison = false;
  std::unique_ptr<std::unordered_map<const TKvVelmarPiece*, std::uint8_t>> theRequiredSourceIndex;
  std::int64_t theRequiredSourceSetupScanElems = 0;
  bool theRequiredSourceSetupChargePending = false;
  std::unique_ptr<std::unordered_map<const TKvVelmarPiece*, int>> theRequiredPreservation;
  std::unique_ptr<std::unordered_map<const TKvVelmarPiece*, int>> theRequiredPreservationIndex;
  std::vector<const TKvVelmarPiece*> theRequiredPreservationOrder;
  std::int64_t theWorkConsumed = 0;
  std::int64_t theWorkScanElems = 0;
  std::int64_t theWorkEvalCalls = 0;
  std::int64_t theWorkBlocks = 0;
  std::int64_t theWorkCloneCost = 0;
  TVelmarRunState theRun;
};

template <typename TOrder>
void TKvVelmarOptimizer::SortPending(std::vector<TPendingPiece>& aPending, TOrder aOrder) {
  std::vector<TPendingPiece> lSorted = aPending;
  std::stable_sort(lSorted.begin(), lSorted.end(),
                   [&](const TPendingPiece& aA, const TPendingPiece& aB) { return aOrder(aA, aB) < 0; });
  aPending = std::move(lSorted);
}
