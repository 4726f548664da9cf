// One task: one run of a try over the stock. It holds its try, stock, demand and result, drives a sheet-order
// strategy through sheet attempts that task workers run, and is polled by the optimisation (Update, CheckLimits)
// on the thread that owns the optimisation.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/uICommon.h"
#include "Base/uKvBudgetLease.h"
#include "Base/uKvEnumInfo.h"
#include "Driver/uKvAlgorithm.h"
#include "Driver/uKvAlgorithmPieces.h"
#include "Driver/uKvPieceConfigList.h"
#include "Driver/uKvSheetTimeBudget.h"
#include "Interfaces/uIKvTaskLifetimeGuard.h"
#include "Settings/uTryConfigs.h"
#include "uHighResTimer.h"
#include "uZrMulticastEvent.h"

class IFormat;
class IFormats;
class IMaterial;
class ISheet;
class ISheets;
class TJob;
struct TKvSearchPieceSet;
struct TKvSheetAttemptView;
struct TKvSheetOrderMetrics;
class TKvTaskWorker;
class TKvTaskWorkerPool;
class TUsedSheet;
class TUsedSheets;
class TZrBinaryStream;
class IBand;
class IProject;

KV_DECLARE_ENUM(TTaskState, tsWaiting, tsWorking, tsFinished);
KV_DECLARE_ENUM(TKvTaskFinishPublicationState, tfpsOpen, tfpsFinishing, tfpsPublished);

// A set of material kinds, bit n for the kind of ordinal n.
using TKvMaterialKinds = std::uint8_t;

// A date: days since 30 December 1899, the fraction being the time of day (UTC). Only recorded, never used to
// measure an elapsed time (those run on the steady clock).
using TTaskDateTime = double;
TTaskDateTime TaskDateTimeNow();

// Piece sizes of the free demand of one material, as the stock is judged against them: per sheet structure
// (grain none, by width, by length) the sizes (length x width) in which a piece may lie on such a sheet.
struct TKvPieceSize {
  std::uint32_t Length = 0;
  std::uint32_t Width = 0;
};
struct TKvMaterialPieceSizes {
  std::vector<TKvPieceSize> NoStructure;
  std::vector<TKvPieceSize> ByWidth;
  std::vector<TKvPieceSize> ByLength;
};
using TKvPieceSizesPerMaterial = std::map<std::int64_t, TKvMaterialPieceSizes>;

// What a task asks of the optimisation that runs it.
class IKvTaskOptimization {
 public:
  virtual ~IKvTaskOptimization() = default;
  // The most used sheets per material a result may hold; INT32_MAX for no limit.
  virtual std::int32_t GetMaxResultsPerMaterial() const = 0;
  // The piece sizes per material id of the free pieces (format ids with counts) that aFormats holds.
  virtual void CalcPieceSizes(const std::shared_ptr<IFormats>& aFormats, const TKvPieceConfigList& aFreeFormats,
                              TKvPieceSizesPerMaterial& aSizes) const = 0;
  // Seconds until the run's time limit stops every task (0 or less once it has passed); infinity without one.
  virtual double GetRemainingTimeS() const;
  // Whether the whole run is to stop (a stop asked for, a limit of the run reached); asked by the steps that
  // prepare a sheet, on the driving thread.
  virtual bool StopDue() const { return false; }
};

// The piece sizes of the free pieces in the common way: a piece lies as it is, turned when its grain allows it
// (ornament set empty or containing both directions); by-width and by-length sheets take the pieces whose grain
// accepts that direction. Formats the repository lacks are skipped.
void CalcFreePieceSizes(const std::shared_ptr<IFormats>& aFormats, const TKvPieceConfigList& aFreeFormats,
                        TKvPieceSizesPerMaterial& aSizes);

class TTask {
 public:
  using TOnTaskProgress = void(TTask* aTask, float aProgress, float aSheetProgress);
  using TOnFoundBetter = void(TTask* aTask, std::int32_t aUsedSheetId);
  using TOnSheetDeleted = void(TTask* aTask, std::int32_t aUsedSheetId);
  // Handlers may set aDiscard (drop the sheet and rebuild the free stock) and aRejected (drop the sheet).
  using TOnSheetComplete = void(TTask* aTask, TUsedSheet* aUsedSheet, bool& aDiscard, bool& aRejected);
  using TOnTaskNotify = void(TTask* aTask);
  // The state the task was in when its terminal clean-up began.
  using TOnFinish = void(TTask* aTask, TTaskState aPreviousState);
  using TOnIndexChange = void(TTask* aTask, std::int32_t aNewIndex, std::int32_t aOldIndex);
  using TOnStateChange = void(TTask* aTask, TTaskState aNewState, TTaskState aOldState);

  // A fresh task; every argument but aDepth and aJob may be null. aJob is the owning job (not owned).
  TTask(std::int32_t aDepth, TJob* aJob, const TTryConfig* aTryConfig, const std::vector<std::int64_t>* aStartSheets,
        const TKvPieceConfigList* aStartFormats, const std::map<std::int64_t, double>* aWeightModifiers,
        const std::map<std::int64_t, std::int32_t>* aCutShiftTotalLimitPerMaterial);
  // As above, then a deep copy of aUsedSheets as the result; with aFinished the finishing step runs and the
  // task is finished.
  TTask(std::int32_t aDepth, TJob* aJob, const TTryConfig* aTryConfig, const TUsedSheets& aUsedSheets,
        const std::vector<std::int64_t>* aStartSheets, const TKvPieceConfigList* aStartFormats,
        const std::map<std::int64_t, double>* aWeightModifiers,
        const std::map<std::int64_t, std::int32_t>* aCutShiftTotalLimitPerMaterial, bool aFinished);
  // A new task with aOther's try and content; each non-null argument replaces the copied value.
  static std::unique_ptr<TTask> Copy(std::int32_t aDepth, TJob* aJob, const TTask& aOther,
                                     const std::vector<std::int64_t>* aStartSheets,
                                     const TKvPieceConfigList* aStartFormats,
                                     const std::map<std::int64_t, double>* aWeightModifiers,
                                     const std::map<std::int64_t, std::int32_t>* aCutShiftTotalLimitPerMaterial);
  // Invalidates the lifetime guard, runs the terminal clean-up (returns the worker and the budget slot) and fires
  // OnDestroy.
  ~TTask();
  TTask(const TTask&) = delete;
  TTask& operator=(const TTask&) = delete;

  // Exception "Cannot assign a task while it owns live controller work" unless both tasks are idle (see the
  // source); nothing for the task itself.
  void Assign(const TTask& aOther);
  // SHA-1 of the configuration text (try key, start sheets, start formats, weight modifiers, cut-shift limits).
  void CalcConfigHash();
  const std::string& GetConfigHash() const { return theConfigHash; }

  // ---- Saved state (uTaskStream.cpp) ----
  using TStreamSheetMap = std::map<std::int64_t, std::shared_ptr<ISheet>>;
  using TStreamFormatMap = std::map<std::int64_t, std::shared_ptr<IFormat>>;
  using TStreamProjectMap = std::map<std::int64_t, std::shared_ptr<IProject>>;
  using TStreamMaterialMap = std::map<std::int64_t, std::shared_ptr<IMaterial>>;
  using TStreamBandMap = std::map<std::int64_t, std::shared_ptr<IBand>>;
  // The module version that Save writes: start sheet and start format ids as Int64.
  static constexpr std::uint16_t StreamVersion = 66;
  // Depth, start lists, weight modifiers, cut-shift limits, own formats and sheets, then the used sheets, whose
  // save is the result.
  bool Save(TZrBinaryStream& aStream);
  // Reads versions 20 to 66 ("Wrong module version!" otherwise); stored format and sheet ids must be in the maps
  // ("It should never happen!"). A truncated or crafted stream raises before any count is trusted beyond what the
  // stream holds. On success of the used sheets the task is finished. A failure leaves a partly loaded task.
  bool Load(TZrBinaryStream& aStream, const TStreamSheetMap& aSheetMap, const TStreamFormatMap& aFormatMap,
            const TStreamProjectMap& aProjectMap, const TStreamMaterialMap& aMaterialMap,
            const TStreamBandMap& aBandMap, const std::shared_ptr<IProject>& aDefProject);
  bool LoadUsedSheets(TZrBinaryStream& aStream, const TStreamSheetMap& aSheetMap, const TStreamFormatMap& aFormatMap);
  // A finished task of the used sheets alone, or (depth 0) of a whole saved state; with its configuration hash.
  static std::unique_ptr<TTask> CreateFromStream(std::int32_t aDepth, TJob* aJob, const TTryConfig* aTryConfig,
                                                 TZrBinaryStream& aStream, const TStreamSheetMap& aSheetMap,
                                                 const TStreamFormatMap& aFormatMap);
  static std::unique_ptr<TTask> CreateFromStream(TJob* aJob, const TTryConfig* aTryConfig, TZrBinaryStream& aStream,
                                                 const TStreamSheetMap& aSheetMap, const TStreamFormatMap& aFormatMap,
                                                 const TStreamProjectMap& aProjectMap,
                                                 const TStreamMaterialMap& aMaterialMap, const TStreamBandMap& aBandMap,
                                                 const std::shared_ptr<IProject>& aDefProject);
  const std::map<std::int64_t, double>& GetWeightModifiers() const { return theWeightModifiers; }
  // Null when the task was given none.
  const std::map<std::int64_t, std::int32_t>* GetCutShiftTotalLimitPerMaterial() const {
    return theCutShiftTotalLimitPerMaterial.get();
  }
  const std::shared_ptr<IFormats>& GetRestFormats() const { return theRestFormats; }
  const std::shared_ptr<ISheets>& GetRestSheets() const { return theRestSheets; }

  // ---- Inputs, set by the job before Start ----
  // The stock the task may use and the formats of its pieces (looked up by id).
  void SetSheets(const std::shared_ptr<ISheets>& aSheets) { theSheets = aSheets; }
  void SetFormats(const std::shared_ptr<IFormats>& aFormats) { theFormats = aFormats; }
  // None: no results limit and no pruning of the free stock by piece size.
  void SetOptimization(const IKvTaskOptimization* aOptimization) { theOptimization = aOptimization; }
  // The worker pools to take workers from; the process pools when not set.
  void SetWorkerPool(TKvTaskWorkerPool* aPool) { theWorkerPool = aPool; }
  void SetNumber(std::int32_t aValue) { theNumber = aValue; }
  std::int32_t GetNumber() const { return theNumber; }

  // ---- Run (on the thread that owns the optimisation) ----
  // Exception "No optimizer thread-budget slot is available" without a free slot (the task stays waiting);
  // every later failure is recorded on the task.
  void Start();
  // Takes one slot of the process-wide budget; false when none is free, or while other tasks run whose pieces
  // and this task's pieces together pass the bound of the running tasks' pieces.
  bool TryAcquireThreadBudgetSlot();
  void Stop();
  void Pause();
  void Resume();
  void Update();
  void CheckLimits();

  // ---- State and result ----
  TTaskState GetState() const { return theState; }
  void SetState(TTaskState aValue);
  std::int32_t GetIndex() const { return theIndex; }
  void SetIndex(std::int32_t aValue);
  bool GetSuspended() const { return theSuspended; }
  bool GetFailed() const { return theFailed; }
  const std::string& GetFailureMessage() const { return theFailureMessage; }
  // The task failed for want of memory.
  bool GetOutOfMemory() const { return theOutOfMemory; }
  bool GetTaskLimitReached() const { return theTaskLimitReached; }
  bool GetThreadBudgetSlotHeld() const { return theThreadBudgetSlot.Granted() > 0; }
  TKvTaskFinishPublicationState GetFinishPublicationState() const { return theFinishPublicationState; }
  TUsedSheets& GetUsedSheets() { return *theUsedSheets; }
  const TUsedSheets& GetUsedSheets() const { return *theUsedSheets; }
  const TKvPieceConfigList& GetFreeFormats() const { return theFreeFormats; }
  const TKvPieceConfigList& GetStartFormats() const { return theStartFormats; }
  const std::vector<std::int64_t>& GetFreeSheets() const { return theFreeSheets; }
  const std::vector<std::int64_t>& GetStartSheets() const { return theStartSheets; }
  const TTryConfig& GetTryConfig() const { return theTryConfig; }
  std::int32_t GetDepth() const { return theDepth; }
  TJob* GetJob() const { return theJob; }
  const std::shared_ptr<IKvTaskLifetimeGuard>& GetLifetimeGuard() const { return theLifetimeGuard; }
  TTaskDateTime GetStartTime() const { return theStartTime; }
  TTaskDateTime GetEndTime() const { return theEndTime; }
  std::int32_t GetStars() const { return theStars; }
  void SetStars(std::int32_t aValue) { theStars = aValue; }
  double GetCost() const { return theCost; }
  double GetIncome() const { return theIncome; }
  double GetScore() const { return theScore; }
  double GetSelectionUtility() const { return theSelectionUtility; }
  // Exceptions "Cannot get task sheets while it is not finished yet!" / "... formats ..." unless finished.
  const std::shared_ptr<ISheets>& GetSheets() const;
  const std::shared_ptr<IFormats>& GetFormats() const;
  // Combinations of the finished attempts plus those of the running one.
  std::uint64_t GetTotalCombinationCount() const { return theCumulativeCombinationCount + theCurrentCombinationCount; }
  // Percent; 100 for a finished task, never below what was reported before.
  float GetProgress();
  // Number of worker runs started (one per sheet attempt handed to a worker).
  std::int32_t GetWorkerRunCount() const { return theWorkerRunCount; }
  // Sheet attempts of the search strategy answered from the attempt cache, and signed attempts that went to a
  // worker instead; summed over the materials of the run.
  std::uint64_t GetAttemptCacheHits() const { return theAttemptCacheHits; }
  std::uint64_t GetAttemptCacheMisses() const { return theAttemptCacheMisses; }
  // On by default. Off, no attempt is answered from the cache; the depth-first stock search, which replays its
  // prefixes from the cache, is then switched off too. Takes effect with the next material.
  void SetAttemptCacheEnabled(bool aValue) { theAttemptCacheEnabled = aValue; }
  bool GetAttemptCacheEnabled() const { return theAttemptCacheEnabled; }
  // The time window of the running sheet attempt in seconds (0: none), and the smoothed share of its windows
  // that attempts have used (1 at creation).
  std::int32_t GetSheetTimeWindowS() const { return theSheetTimeWindowS; }
  double GetAttemptUtilization() const { return theAttemptUtilization; }
  // Seconds until the earliest time limit that stops the task (the run's, its job's or its own); infinity when
  // none does.
  double GetRemainingTimeS() const;
  // What the running sheet attempt may spend of that time (a window of 0 when no limit holds the task).
  const TKvSheetBudget& GetSheetBudget() const { return theSheetBudget; }

  // ---- Sheet lists (ids in the stock repository aSheets) ----
  // The ids within their sheet's available quantity (counted from its first entry) to aNormal, the others to
  // aExtra, in list order. Ids aSheets lacks are dropped.
  static void SplitSheetList(const std::shared_ptr<ISheets>& aSheets, const std::vector<std::int64_t>& aList,
                             std::vector<std::int64_t>& aNormal, std::vector<std::int64_t>& aExtra);
  // The sorts of the sequential sheet order; each orders the normal and the extra part apart, normal first.
  static void SortSheetsFromLarge(const std::shared_ptr<ISheets>& aSheets, std::vector<std::int64_t>& aList,
                                  const TTryConfig& aTryConfig);
  static bool SortSheetsFromSmall(const std::shared_ptr<ISheets>& aSheets, std::vector<std::int64_t>& aList,
                                  const TTryConfig& aTryConfig);
  static void SortSheetsRandom(const std::shared_ptr<ISheets>& aSheets, std::vector<std::int64_t>& aList,
                               const TTryConfig& aTryConfig);
  // By the try's sheet order; EArgumentException "Unknown sheet order" outside the enumeration.
  static bool SortSheets(const std::shared_ptr<ISheets>& aSheets, std::vector<std::int64_t>& aList,
                         const TTryConfig& aTryConfig);

  // ---- Statistics ----
  // Areas of one used sheet (not multiplied by its quantity) when its material's kind is in aMaterialKinds.
  void CalcFields(const TUsedSheet& aUsedSheet, std::int64_t& aTotal, std::int64_t& aUsed, std::int64_t& aWasted,
                  std::int64_t& aRecyclable, TKvMaterialKinds aMaterialKinds);
  // Sums over all used sheets, each counted by its quantity.
  void CalcFields(std::int64_t& aTotal, std::int64_t& aUsed, std::int64_t& aWasted, std::int64_t& aRecyclable,
                  TKvMaterialKinds aMaterialKinds);
  // Lengths of one used sheet of one-dimensional stock (not multiplied by its quantity): stock, pieces, waste and
  // reusable waste along the bar; all 0 for two-dimensional stock.
  void CalcLengths(const TUsedSheet& aUsedSheet, std::int64_t& aTotal, std::int64_t& aUsed, std::int64_t& aWasted,
                   std::int64_t& aRecyclable);
  // Sums over the used sheets of one-dimensional stock, each counted by its quantity.
  void CalcLengths(std::int64_t& aTotal, std::int64_t& aUsed, std::int64_t& aWasted, std::int64_t& aRecyclable);
  void GetCutsInfo(TUsedSheet& aUsedSheet, std::int32_t& aCount, double& aLength);
  // Over the used sheets of aMaterial (every material when none), each counted by its quantity.
  void GetCutsInfo(const std::shared_ptr<IMaterial>& aMaterial, std::int32_t& aCount, double& aLength);
  // Edges of the placed pieces of one used sheet (not multiplied by its quantity) banded with aBand: their number
  // and their length (the piece's side); and the same over all used sheets, each counted by its quantity.
  void GetBandInfo(const TUsedSheet& aUsedSheet, const std::shared_ptr<IBand>& aBand, std::int32_t& aCount,
                   double& aLength);
  void GetBandInfo(const std::shared_ptr<IBand>& aBand, std::int32_t& aCount, double& aLength);
  // Rebinds the used sheets' formats and sheets to the mapped objects of the same ids (the result keeps its
  // layouts); the task's own repositories are rebound the same way.
  void RemapFormatsAndSheets(const std::map<std::int64_t, std::shared_ptr<IFormat>>& aFormatMap,
                             const std::map<std::int64_t, std::shared_ptr<ISheet>>& aSheetMap);
  // Replaces the used sheets' formats and sheets by private copies, which become the task's own repositories:
  // the result no longer depends on the project's objects.
  void DetachFormatsAndSheets();
  // Drops the cuts of the used sheets (they are computed again when asked for).
  void ResetCuts();
  void NoteInconsistentHoleStatistics(const TUsedSheet& aUsedSheet);
  bool IsFiltered() const;
  void Filter(double aMaxWaste, bool aIncludeRecyclableWaste);
  void ClearFilter();
  void Activate();
  void Activated();
  void Deactivated();

  // ---- Events ----
  TZrMulticastEvent<TOnTaskProgress>& OnProgress() { return theOnProgress; }
  TZrMulticastEvent<TOnFoundBetter>& OnFoundBetter() { return theOnFoundBetter; }
  TZrMulticastEvent<TOnSheetDeleted>& OnSheetDeleted() { return theOnSheetDeleted; }
  TZrMulticastEvent<TOnSheetComplete>& OnSheetComplete() { return theOnSheetComplete; }
  TZrMulticastEvent<TOnTaskNotify>& OnNewSheet() { return theOnNewSheet; }
  TZrMulticastEvent<TOnTaskNotify>& OnStart() { return theOnStart; }
  TZrMulticastEvent<TOnFinish>& OnFinish() { return theOnFinish; }
  TZrMulticastEvent<TOnTaskNotify>& OnDestroy() { return theOnDestroy; }
  TZrMulticastEvent<TOnTaskNotify>& OnActivate() { return theOnActivate; }
  TZrMulticastEvent<TOnTaskNotify>& OnDeactivate() { return theOnDeactivate; }
  TZrMulticastEvent<TOnIndexChange>& OnIndexChange() { return theOnIndexChange; }
  TZrMulticastEvent<TOnStateChange>& OnStateChange() { return theOnStateChange; }
  TZrMulticastEvent<TOnTaskNotify>& OnFilterSheets() { return theOnFilterSheets; }

 private:
  struct TStrategyState;  // the sheet-order strategy, its action and its bookkeeping

  void Init(std::int32_t aDepth, TJob* aJob, const TTryConfig* aTryConfig,
            const std::vector<std::int64_t>* aStartSheets, const TKvPieceConfigList* aStartFormats,
            const std::map<std::int64_t, double>* aWeightModifiers,
            const std::map<std::int64_t, std::int32_t>* aCutShiftTotalLimitPerMaterial);
  void CountResultsPerMaterial();
  TKvTaskWorkerPool& WorkerPool();

  // Run
  void ResetRunState();
  bool PrepareSheetOrderStrategy();
  bool PrepareNextMaterial();
  void DriveStrategy();
  // The steps of DriveStrategy for a stock action; false when the driving loop is to stop.
  bool RunOptimizeStockAction();
  void StopAtTaskLimit();
  // The task's limits or the whole run's stop: the task is to end.
  bool StopDue() const;
  // StopDue, which then also signals the task's stop: the attempt being prepared is given up before its worker
  // starts, and the task ends with the sheets it has.
  bool PreparationStopped();
  void BeginStockAttempt();
  bool ContinueAfterReplay();
  bool FinishMaterial();
  void PublishIncumbent();
  void RestoreMaterialBaseline();
  void DrainTerminalPublication();
  bool CheckTaskLimit() const;
  void CompleteStrategyAttempt(std::uint8_t aStatus);
  void ConsumeExtraTokens();
  void CollectExtraTokens(std::int32_t aCount);
  void RequeueOccurrence();
  void RebuildStrategyRemainingStock();
  bool SequentialAttemptInFlight() const;
  std::int32_t RemainingPieceCountOf(bool aMandatoryOnly, std::int64_t aMaterialId) const;
  TKvSheetOrderMetrics MaterialMetrics(const TUsedSheets& aList, std::int64_t aMaterialId) const;
  TKvSheetOrderMetrics MaterialMetrics(const TUsedSheets& aList, std::int64_t aMaterialId, std::int32_t aFrom,
                                       std::int32_t aTo) const;
  void AddSheetMetrics(const TUsedSheet& aUsed, TKvSheetOrderMetrics& aMetrics) const;
  bool SearchAttemptInFlight() const;
  // The cache's view of the current attempt; it refers to the free stock and demand, which must not change while
  // it is used.
  TKvSheetAttemptView AttemptView() const;
  bool PassesSearchCaptureGate(const TUsedSheet& aSolution) const;
  bool PlacesExclusiveMandatoryPiece(const TUsedSheet* aUsedSheet) const;
  void FinishSearchWorkerResult();
  void FinishStrategyAttempt();
  std::int32_t CalcSheetTimeWindow() const;
  TKvSheetBudget CalcSheetBudget(const ISheet& aSheet) const;

  // Sheet attempt
  bool StartSheetAttempt(bool aAllowIdenticalCopy, TSheetOptimizationPurpose aPurpose);
  void StartNextSheet(bool aAllowIdenticalCopy);
  std::int64_t NextFreeSheetId();
  void PruneUnusableFreeSheets();
  bool TryIdenticalCopy(const std::shared_ptr<ISheet>& aSheet, const std::string& aAlgorithmName);
  bool StackPieces(std::int32_t aStackSize);
  void ComputeSheetFits(const std::shared_ptr<ISheet>& aSheet, const std::shared_ptr<IMaterial>& aMaterial);
  // The steps of StartSheetAttempt, in order.
  void ResetSheetClocks();
  TKvSearchPieceSet FillSearchPieces(const ISheet& aSheet, const IMaterial& aMaterial);
  // False when the sheet cannot be cut as the stack it asks for; it then leaves the free stock.
  bool PrepareStack(const ISheet& aSheet, const IMaterial& aMaterial, std::int64_t aSheetId);
  bool PreGroupingAsked(std::int64_t aMaterialId) const;
  std::vector<TKvAlgorithmFormatIdentity> PreGroupingIdentities(const std::shared_ptr<IMaterial>& aMaterial,
                                                                const std::string& aAlgorithmName);
  void GroupSearchPieces(const ISheet& aSheet, const std::shared_ptr<IMaterial>& aMaterial,
                         const std::string& aAlgorithmName);
  std::int32_t CutShiftTotalLimit(const IMaterial& aMaterial) const;
  // True when the cache replayed a layout for the attempt, so that no worker runs.
  bool ReplayCachedAttempt(const std::string& aAlgorithmName, std::int64_t aSheetId, std::int32_t aCutShift,
                           TSheetOptimizationPurpose aPurpose);
  // False when the stop fell due while the algorithm was configured: the worker is then given back unstarted.
  bool StartWorker(const std::shared_ptr<ISheet>& aSheet, const std::string& aAlgorithmName, std::int32_t aCutShift,
                   TSheetOptimizationPurpose aPurpose);
  // Puts a sheet that group orders left without pieces back behind the other free stock, a limited number of times.
  void RetrySheetLater(std::int64_t aSheetId);
  std::int32_t MandatoryPlacementCount(const TUsedSheet* aUsedSheet) const;
  bool IsMandatoryFormat(const std::shared_ptr<IFormat>& aFormat) const;
  bool MandatoryPiecesRemain() const;
  std::int32_t CountOpenMaterials() const;
  void RebuildFreeFormats(const TUsedSheets& aUsedSheets);
  void RebuildFreeSheets();
  void CalcTaskMoney();
  void EndSheetAttempt();
  void CompleteWorkerResult();
  // The steps of CompleteWorkerResult.
  void CompleteSearchWorkerResult();
  void CompleteBrokenAttempt(bool aSequential, std::int32_t aOptionalBelow);
  void DiscardEmptyLayout();
  void CompletePublishedSheet(bool aSequential, std::int32_t aOptionalBelow);
  // True when the layout is rejected so that the stock waits behind the other free stock for grouped pieces.
  bool RequeueForGroupedPieces(std::int64_t aMaterialId, std::int64_t aStockId);
  void CompleteRejectedSheet(bool aSequential, bool aDiscard);
  void MergeWithEqualEarlierSheet();
  void TakeStackCopies(bool aSequential, std::int64_t aMaterialId, std::int64_t aStockId);
  void DeleteCurrentSheet(bool aDiscard);
  void TakePlacedPieces(const TUsedSheet& aUsedSheet, std::int32_t aTimes);
  std::int64_t SheetMaterialId(std::int64_t aSheetId) const;
  TUsedSheets& AttemptUsedSheets();

  // Failures and clean-up
  void FailController(const std::string& aFailureMessage);
  void RecordCleanupFailure(const std::string& aText);
  void TerminalCleanup();
  void ReleaseWorker();
  void ReleaseThreadBudgetSlot();
  void TakeWorkerSolutions(bool aRunning);
  void PublishProgress(float aSheetProgress);

  // Identity and ownership
  TJob* theJob = nullptr;
  std::shared_ptr<IKvTaskLifetimeGuard> theLifetimeGuard;
  TTryConfig theTryConfig;
  TKvTaskWorker* theWorker = nullptr;
  TKvTaskWorkerPool* theWorkerPool = nullptr;
  const IKvTaskOptimization* theOptimization = nullptr;
  std::int32_t theIndex = -1;
  std::int32_t theNumber = 0;
  std::int32_t theDepth = 0;
  std::int32_t theTryNo = 0;
  std::int32_t theTotalTries = 0;

  // Events
  TZrMulticastEvent<TOnTaskProgress> theOnProgress;
  TZrMulticastEvent<TOnFoundBetter> theOnFoundBetter;
  TZrMulticastEvent<TOnSheetDeleted> theOnSheetDeleted;
  TZrMulticastEvent<TOnSheetComplete> theOnSheetComplete;
  TZrMulticastEvent<TOnTaskNotify> theOnNewSheet;
  TZrMulticastEvent<TOnTaskNotify> theOnStart;
  TZrMulticastEvent<TOnFinish> theOnFinish;
  TZrMulticastEvent<TOnTaskNotify> theOnDestroy;
  TZrMulticastEvent<TOnTaskNotify> theOnActivate;
  TZrMulticastEvent<TOnTaskNotify> theOnDeactivate;
  TZrMulticastEvent<TOnIndexChange> theOnIndexChange;
  TZrMulticastEvent<TOnStateChange> theOnStateChange;
  TZrMulticastEvent<TOnTaskNotify> theOnFilterSheets;

  // Stock, demand and result
  std::shared_ptr<ISheets> theSheets;
  std::shared_ptr<IFormats> theFormats;
  std::shared_ptr<ISheets> theRestSheets;
  std::shared_ptr<IFormats> theRestFormats;
  std::unique_ptr<TUsedSheets> theUsedSheets;
  std::int32_t theStars = -1;
  double theCost = 0, theIncome = 0, theCostBoost = 0, theIncomeBoost = 0, theScore = 0;
  double theSelectionUtilityAdjustment = 0;
  bool theSelectionUtilityActive = false;
  double theSelectionUtility = 0;
  TTaskDateTime theStartTime = 0;
  TTaskDateTime theEndTime = 0;
  TTaskDateTime theSheetStartTime = 0;
  // The steady-clock stamps that the limits measure against.
  THighResTimer theStartStamp;
  THighResTimer theSheetStartStamp;
  THighResTimer theSheetWorkerStartStamp;
  TTryConfig theSheetTryConfig;
  std::int32_t theSheetTimeWindowS = 0;
  std::int32_t theSheetWorkerWindowS = 0;
  TKvSheetBudget theSheetBudget;
  // The area of every piece still to be placed (of this material and of the others), as the attempt began.
  double theFreePieceArea = 0;
  double theAttemptUtilization = 1;
  std::int64_t theActualSheetId = -1;
  TUsedSheet* theActualSheet = nullptr;  // an item of the attempt's used-sheet list
  std::unique_ptr<TUsedSheet> thePendingSheetReplacement;
  std::map<std::int64_t, std::int32_t> theResultsPerMaterial;
  std::map<std::int64_t, double> theWeightModifiers;
  std::unique_ptr<std::map<std::int64_t, std::int32_t>> theCutShiftTotalLimitPerMaterial;
  bool theAllowAdaptiveSheetOrderChange = true;
  std::vector<std::int64_t> theStartSheets;
  TKvPieceConfigList theStartFormats;
  std::int32_t theStackSize = 0;
  TKvAlgorithmPieces theSearchPieces{true};
  std::map<std::int64_t, bool> theHoleStatisticsLogged;
  std::vector<std::int64_t> theFreeSheets;
  TKvPieceConfigList theFreeFormats;
  std::map<std::int64_t, std::uint8_t> theSheetRetries;
  std::map<std::int64_t, std::uint8_t> theMaterialRetries;
  std::unique_ptr<TStrategyState> theStrategy;

  // Run flags
  bool theTaskLimitReached = false;
  bool theSheetRetryDeferred = false;
  bool theFinishASAP = false;
  bool theBreakSignaled = false;
  bool theFailed = false;
  std::string theFailureMessage;
  bool theOutOfMemory = false;
  TKvBudgetLease theThreadBudgetSlot;
  // The pieces booked with the slot onto the running tasks' pieces.
  std::int64_t theBookedPieces = 0;
  TKvTaskFinishPublicationState theFinishPublicationState = tfpsOpen;
  TTaskState theState = tsWaiting;
  bool theSuspended = false;
  std::uint64_t theCumulativeCombinationCount = 0;
  std::uint64_t theCurrentCombinationCount = 0;
  std::uint64_t theLastAttemptCombinationCount = 0;
  float theSheetProgress = 0;
  float theLastReportedProgress = 0;
  std::uint64_t theLastProgressNotificationTick = 0;
  std::int32_t theWorkerRunCount = 0;
  std::uint64_t theAttemptCacheHits = 0;
  std::uint64_t theAttemptCacheMisses = 0;
  bool theAttemptCacheEnabled = true;
  // Inside CompleteWorkerResult: the driving loop or the clean-up entered from there passes failures on.
  std::int32_t theCompletionDepth = 0;
  std::string theConfigHash;
};
