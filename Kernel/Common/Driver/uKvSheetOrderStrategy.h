// Sheet-order strategies: which stock item a task tries next on one material, when a trajectory begins, when a
// result is published and when the material is finished. The sequential strategy tries the stock in one sorted
// order; the search strategy runs many orders and a bounded search over stock prefixes and keeps the best.
//
// The task drives a strategy through a fixed protocol and the strategy calls nothing back: the task asks
// NextAction, carries the action out and, after every soaOptimizeStock, reports the outcome with CompleteAttempt.
// Everything the strategy knows about the material is the context record handed to BeginMaterial.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Base/uICommon.h"
#include "Driver/uKvAlgorithm.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Settings/uKvGlobalConfig.h"
#include "Settings/uTryConfigs.h"

KV_DECLARE_ENUM(TKvSheetOrderActionKind, soaNone, soaBeginTrajectory, soaOptimizeStock, soaPublishIncumbent,
                soaFinishMaterial);
KV_DECLARE_ENUM(TKvSheetOrderPublishKind, sopkSequentialSheet, sopkMaterialIncumbent);
KV_DECLARE_ENUM(TKvSheetCapturePolicy, scpNormal, scpRejectSparseLarge);
KV_DECLARE_ENUM(TKvSheetAttemptStatus, satsAccepted, satsNoResult, satsRejected, satsCancelled, satsTaskLimitReached,
                satsError);
KV_DECLARE_ENUM(TKvSheetOrderMetric, somWeightScore, somPriorityScore, somMandatoryPriorityTiers, somPieceCounts,
                somPieceArea, somPlainWaste, somReusableWaste, somReusableCount, somStockArea, somStockCount,
                somCutLength, somScore, somSelectionUtility);

// A set of TKvSheetOrderMetric, bit n for ordinal n.
using TKvSheetOrderMetricSet = std::uint16_t;
constexpr TKvSheetOrderMetricSet SheetOrderMetricBit(TKvSheetOrderMetric aMetric) {
  return static_cast<TKvSheetOrderMetricSet>(1u << aMetric);
}

// "No limit" of the integer settings of a material.
inline constexpr std::int32_t cKvMaxInteger = std::numeric_limits<std::int32_t>::max();
// Areas are square internal lengths (1/100 mm): one square metre.
inline constexpr std::int64_t cKvSquareMetreArea = 10000000000LL;

// One stock item that can be tried.
struct TKvSheetOccurrence {
  // Identity of this physical stock item.
  std::int64_t OccurrenceToken = 0;
  std::int64_t SheetId = 0;
  std::int64_t MaterialId = 0;
  // Position in the task's stock list.
  std::int32_t OriginalIndex = 0;
  std::uint32_t Length = 0;
  std::uint32_t Width = 0;
  // Usable size inside the margins.
  std::uint32_t ContentLength = 0;
  std::uint32_t ContentWidth = 0;
  std::int64_t Field = 0;
  std::int64_t UsableArea = 0;
  std::int64_t HoleArea = 0;
  bool UsableAreaSet = false;
  // How many occurrences of this sheet id belong to the normal part of an order.
  std::int32_t Quantity = 0;
  std::int32_t Priority = 0;
  std::uint32_t StackSize = 0;
  bool StackCutting = false;
  bool IsStandard = false;
  TOrnament Ornament = oNone;
  bool FitSizeSet = false;
  std::int64_t FitLength = 0;
  std::int64_t FitWidth = 0;
};

// UsableArea when set or positive, otherwise Field less HoleArea.
std::int64_t EffectiveUsableArea(const TKvSheetOccurrence& aOccurrence);

// One piece format still to place.
struct TKvSheetOrderDemand {
  std::int64_t FormatId = 0;
  std::int32_t Count = 0;
  std::uint32_t Length = 0;
  std::uint32_t Width = 0;
  std::int64_t Area = 0;
  double Weight = 0;
  std::int32_t EffectivePriority = 0;
  bool CanRotate = false;
  TOrnaments Ornaments = 0;
};

// Area when positive, otherwise Length x Width.
std::int64_t DemandItemArea(const TKvSheetOrderDemand& aDemand);

struct TKvSheetOrderMandatoryPriorityTier {
  std::int32_t EffectivePriority = 0;
  std::int32_t PlacedCount = 0;
  bool operator==(const TKvSheetOrderMandatoryPriorityTier&) const = default;
};

// Remaining demand in a state certificate.
struct TKvSheetOrderStateDemandItem {
  std::int64_t FormatId = 0;
  std::int32_t Count = 0;
  std::uint16_t Rotation = 0;
  bool Mirrored = false;
  std::int64_t Weight = 0;
  std::int32_t Order = 0;
  bool operator==(const TKvSheetOrderStateDemandItem&) const = default;
};

// Quality of a partial or complete material result.
struct TKvSheetOrderMetrics {
  bool Valid = false;
  // The metrics that are exact rather than estimated.
  TKvSheetOrderMetricSet Exact = 0;
  double WeightScore = 0;
  std::int64_t PriorityScore = 0;
  // Sorted by EffectivePriority, highest first.
  std::vector<TKvSheetOrderMandatoryPriorityTier> MandatoryPriorityTiers;
  std::int32_t MandatoryPlacedCount = 0;
  std::int32_t OptionalPlacedCount = 0;
  std::int32_t PlacedCount = 0;
  std::int64_t PiecesArea = 0;
  std::int64_t PlainWasteArea = 0;
  std::int64_t ReusableWasteArea = 0;
  std::int32_t ReusableCount = 0;
  std::int32_t StockCount = 0;
  std::int64_t CutLength = 0;
  // Stock area used.
  std::int64_t UsableArea = 0;
  double Score = 0;
  double SelectionUtility = 0;
  bool SelectionUtilityActive = false;
};

// ---- Operations on metrics ----
// UsableArea less PiecesArea, 0 when negative.
std::int64_t SheetOrderFreeArea(const TKvSheetOrderMetrics& aMetrics);
// Percentages of UsableArea; 0 when UsableArea is not positive.
double SheetOrderUsagePercent(const TKvSheetOrderMetrics& aMetrics);
double SheetOrderPlainWastePercent(const TKvSheetOrderMetrics& aMetrics);
// PiecesArea x 100 >= UsableArea x aPercent; false when UsableArea is not positive.
bool SheetOrderUsageAtLeast(const TKvSheetOrderMetrics& aMetrics, std::int32_t aPercent);
// A places at least as many pieces with no more plain waste, reusable regions and stock area, and is strictly
// better in one of the four.
bool SheetOrderMetricsDominate(const TKvSheetOrderMetrics& aA, const TKvSheetOrderMetrics& aB);
// Adds aCount placed pieces to the tier aEffectivePriority (inserted in descending order when missing).
// EArgumentOutOfRangeException "Mandatory priority placement count cannot be negative"; ERangeError
// "Mandatory effective-priority placement count overflow" / "Mandatory effective-priority tier count overflow".
void AddMandatoryPlacement(std::vector<TKvSheetOrderMandatoryPriorityTier>& aTiers, std::int32_t aEffectivePriority,
                           std::int32_t aCount);
// Walks the priorities from the highest down; the first priority at which one list placed more decides:
// positive when aA wins, negative when aB wins, 0 when equal (missing tiers count 0).
int CompareMandatoryTiers(std::span<const TKvSheetOrderMandatoryPriorityTier> aA,
                          std::span<const TKvSheetOrderMandatoryPriorityTier> aB);

// What the strategy asks the task to do.
struct TKvSheetOrderAction {
  TKvSheetOrderActionKind Kind = soaNone;
  std::int32_t TrajectoryId = 0;
  std::int32_t AttemptId = 0;
  // The stock item to optimise (soaOptimizeStock).
  TKvSheetOccurrence Stock;
  TSheetOptimizationPurpose Purpose = sopNormal;
  TKvSheetCapturePolicy CapturePolicy = scpNormal;
  TKvSheetOrderPublishKind PublishKind = sopkSequentialSheet;
  // For soaPublishIncumbent: the metrics of the result to publish.
  TKvSheetOrderMetrics Metrics;
  bool Speculative = false;
  bool ResetToMaterialBaseline = false;
  bool AllowIdenticalCopy = false;
  bool InvokeCompletionCallback = false;
  bool HasLaterStocks = false;
  bool HasPriorAcceptedStock = false;
  bool StableReplayRequired = false;
  bool StableReplayNewNode = false;
  std::int32_t StableReplayPrefixDepth = 0;
  std::int32_t StableReplayPrefixIndex = 0;

  void Clear() { *this = TKvSheetOrderAction(); }
};

// What the task reports after an attempt.
struct TKvSheetOrderAttemptResult {
  TKvSheetAttemptStatus Status = satsAccepted;
  std::int32_t RejectionCode = 0;
  // Demand left after the attempt.
  std::int32_t RemainingMandatoryCount = 0;
  std::int32_t RemainingTotalCount = 0;
  bool StableReplayUnavailable = false;
  // Hashes of the state after the attempt.
  std::int64_t RemainingDemandKey = 0;
  std::int64_t RemainingStockKey = 0;
  bool StateCertificateAvailable = false;
  std::vector<TKvSheetOrderStateDemandItem> RemainingDemandCertificate;
  // Occurrence tokens.
  std::vector<std::int64_t> RemainingStockCertificate;
  // Of this stock item alone and of the material so far.
  TKvSheetOrderMetrics AttemptMetrics;
  TKvSheetOrderMetrics CumulativeMetrics;
  std::uint64_t WorkConsumed = 0;
};

// Settings of the search strategy.
struct TKvSheetOrderSearchOptions {
  std::int32_t MaxDepth = 1;
  std::int32_t BranchLimit = 4;
  std::int32_t OrderEvalBudget = 24;
  std::int32_t MetaIterations = 8;
  bool EnableStockDfs = true;
  std::uint32_t MetaSeed = 2463534242u;
  bool EnableMetaSearch = true;
  bool EnableRefinePass = true;
  bool EnableFromEmptyPass = true;
  double PlainWasteTargetPercent = 5.0;
  std::int32_t TargetUsagePercent = 80;
  std::int32_t MediumQuantityLimit = 200;
  std::int32_t MaximumUsageVariantQty = 1000;
  std::int64_t HugeStockArea = 400 * cKvSquareMetreArea;
  std::int64_t LargeStockArea = 100 * cKvSquareMetreArea;
  std::int32_t LargeStockMinimumUse = 75;
  std::int32_t SparseFillPercent = 35;
  std::int32_t SparseMaximumPieces = 20;
  double UsageFallbackGain = 20.0;
  std::int32_t MediumRetainPercent = 70;
  std::int32_t HighVolumeRetainPercent = 97;
  std::int32_t HighVolumeQuantity = 500;
};

// The large-stock settings of the search as the configuration's internals.sheetOrderSearch gives them:
// largeStockArea and hugeStockArea in square metres, finite and between 0 and cKvMaxSheetOrderStockAreaSqM, the huge
// one not below the large one (a huge stock is also a large one), and largeStockMinimumUse, a whole percentage
// between 0 and 100. Both raise Exception naming the key at fault and leave their out value as it was.
inline constexpr double cKvMaxSheetOrderStockAreaSqM = 100000000.0;
// Takes those keys that aSearch (the sheetOrderSearch object) holds into aSettings and checks the settings whole.
void ReadSheetOrderStockSettings(const TKvJson& aSearch, TInternals::TSheetOrderSearch& aSettings);
// Checks aSettings and stores them in aOptions, the areas in internal units.
void ApplySheetOrderStockSettings(const TInternals::TSheetOrderSearch& aSettings, TKvSheetOrderSearchOptions& aOptions);

// Everything a strategy knows about the material; the strategy keeps its own copy.
class TKvSheetOrderContext {
 public:
  TKvSheetOrderContext() = default;
  static std::unique_ptr<TKvSheetOrderContext> Copy(const TKvSheetOrderContext& aOther);
  // EArgumentNilException "aOther" without aOther; assigning to itself does nothing.
  void Assign(const TKvSheetOrderContext* aOther);

  // OptionalPriorityBelow > 0: demand below it is optional.
  bool OptionalMode() const { return OptionalPriorityBelow > 0; }
  // Sum of the positive counts of the demand.
  std::int32_t TotalDemandCount() const;
  // TotalDemandCount outside optional mode, else the positive counts at or above OptionalPriorityBelow.
  std::int32_t MandatoryDemandCount() const;
  // Whether a demand item is mandatory (always outside optional mode).
  bool IsMandatory(const TKvSheetOrderDemand& aDemand) const {
    return !OptionalMode() || aDemand.EffectivePriority >= OptionalPriorityBelow;
  }

  std::int64_t MaterialId = 0;
  TSheetOrder SheetOrder = soFromLarge;
  bool SmallSheetTriesOn = false;
  std::int32_t OptionalPriorityBelow = 0;
  std::int32_t MaxAcceptedStockCount = cKvMaxInteger;
  bool HasGroupOrOrder = false;
  bool HasStackCutting = false;
  // The material's kind; demand-to-stock fits are known only for a kind other than mkUnknown.
  TMaterialKind MaterialKind = mkUnknown;
  bool TrueShape = false;
  std::vector<TKvSheetOccurrence> Stock;
  std::vector<TKvSheetOrderDemand> Demand;
  // The material's state before the first attempt.
  TKvSheetOrderMetrics BaselineMetrics;
  TKvSheetOrderSearchOptions Search;
  // -1: no time limit.
  double TimeLimitS = -1;
  std::int32_t SheetTimeCapS = 0;
  std::int32_t OtherMaterialAttempts = 0;
};

// The base of the sheet-order strategies; one belongs to one task and is used by the thread that drives it.
class TKvSheetOrderStrategy {
 public:
  TKvSheetOrderStrategy() = default;
  virtual ~TKvSheetOrderStrategy() = default;
  TKvSheetOrderStrategy(const TKvSheetOrderStrategy&) = delete;
  TKvSheetOrderStrategy& operator=(const TKvSheetOrderStrategy&) = delete;

  // Takes a copy of the material's context and prepares the material. EArgumentNilException "aContext".
  void BeginMaterial(const TKvSheetOrderContext* aContext);
  // False once the strategy has nothing more to give; otherwise fills aAction.
  virtual bool NextAction(TKvSheetOrderAction& aAction) = 0;
  // The outcome of the last soaOptimizeStock.
  virtual void CompleteAttempt(const TKvSheetOrderAttemptResult& aResult) = 0;
  // The next NextAction finishes the material.
  virtual void AbortInFlight() { FAborted = true; }
  // In [0, 1].
  virtual float Progress(float aCurrentAttemptProgress) = 0;
  virtual std::int32_t EstimateRemainingAttempts() { return 1; }
  virtual bool UsesRemainingTimeWindow() { return false; }
  virtual bool RemainingTimeSecuresFirstOrder() { return false; }
  virtual std::int32_t EstimateCurrentOrderAttempts() { return 0; }
  virtual void RemainingWork(std::vector<double>& aWeights, std::vector<double>& aCounts);

  const TKvSheetOrderContext& GetContext() const { return *FContext; }
  bool GetAborted() const { return FAborted; }
  bool GetCompleted() const { return FCompleted; }

  // What EstimateAttempts works out besides its result.
  struct TAttemptEstimate {
    std::int32_t Attempts = 1;
    // Stock items needed to hold the remaining demand, and attempts per needed item.
    std::int32_t NeededItems = 1;
    double AttemptsPerItem = 1;
  };

 protected:
  virtual void PrepareMaterial() = 0;
  // The area of the (mandatory) demand still to place.
  double RemainingDemandArea() const;
  TAttemptEstimate EstimateAttempts(std::span<const std::int64_t> aAreas, const TKvSheetOrderMetrics& aMetrics,
                                    std::int32_t aAcceptedCount, std::int32_t aAttemptsDone) const;

  std::unique_ptr<TKvSheetOrderContext> FContext = std::make_unique<TKvSheetOrderContext>();
  bool FAborted = false;
  bool FCompleted = false;
};

// Stock comparers: negative when aLeft comes first.
int SheetCompareFromLarge(const TKvSheetOccurrence& aLeft, const TKvSheetOccurrence& aRight);
int SheetCompareFromSmall(const TKvSheetOccurrence& aLeft, const TKvSheetOccurrence& aRight);

// Reseeds the generator that shuffles random sheet orders (the process's generator; for reproducible runs).
void SetSheetOrderRandomSeed(std::uint64_t aSeed);

// Tries the stock in one sorted order.
class TKvSequentialSheetOrderStrategy : public TKvSheetOrderStrategy {
 public:
  bool NextAction(TKvSheetOrderAction& aAction) override;
  void CompleteAttempt(const TKvSheetOrderAttemptResult& aResult) override;
  float Progress(float aCurrentAttemptProgress) override;
  std::int32_t EstimateRemainingAttempts() override;

  // The occurrences within their sheet's Quantity (counted from its first occurrence) go to aNormal, the others
  // to aExtra, in list order.
  static void SplitSheetList(std::span<const TKvSheetOccurrence> aSheets, std::vector<TKvSheetOccurrence>& aNormal,
                             std::vector<TKvSheetOccurrence>& aExtra);
  // Every sort orders the normal and the extra part apart and puts the normal part first.
  static void SortSheetsFromLarge(std::vector<TKvSheetOccurrence>& aSheets);
  static bool SortSheetsFromSmall(std::vector<TKvSheetOccurrence>& aSheets, bool aSmallSheetTriesOn);
  static void SortSheetsRandom(std::vector<TKvSheetOccurrence>& aSheets);
  // EArgumentException "Unknown sheet order" for a value outside the enumeration.
  static bool SortSheets(std::vector<TKvSheetOccurrence>& aSheets, TSheetOrder aOrder, bool aSmallSheetTriesOn);

  // EInvalidOpException "Cannot replace stock while an attempt is in flight".
  void ReplaceRemainingStock(std::span<const TKvSheetOccurrence> aRemaining, TSheetOrder aOrder,
                             bool aSmallSheetTriesOn);
  // Removes the first untried occurrence of each token. EInvalidOpException "Cannot consume stock while an
  // attempt is in flight".
  void ConsumeOccurrenceTokens(std::span<const std::int64_t> aTokens);
  // Tries the occurrence again later, never as an identical copy. EInvalidOpException "Cannot requeue stock while
  // an attempt is in flight".
  void RequeueOccurrence(const TKvSheetOccurrence& aOccurrence);

  // For diagnostics and tests.
  const std::vector<TKvSheetOccurrence>& GetOrder() const { return FOrder; }
  std::int32_t GetPosition() const { return FPosition; }

 protected:
  void PrepareMaterial() override;

 private:
  std::vector<TKvSheetOccurrence> FOrder;
  std::int32_t FPosition = 0;
  std::int32_t FAttemptId = 0;
  bool FNeedBegin = false;
  bool FNeedPublish = false;
  bool FWaitingForResult = false;
  bool FStopTrajectory = false;
  TKvSheetOrderMetrics FLastMetrics;
  std::vector<std::int64_t> FNoCopyTokens;
};

// Runs many trajectories (ordered runs over the stock from the material baseline) and keeps the best material
// result, which it asks the task to publish: priming orders, a bounded depth-first search over stock prefixes
// that prunes equal states, a queue of orders built from short prefixes, random swaps of the best order, then a
// refine and a from-empty pass.
class TKvSearchSheetOrderStrategy : public TKvSheetOrderStrategy {
 public:
  // One trajectory to run.
  struct TKvStockOrder {
    std::int32_t Id = 0;
    // Indices into the context's stock, in the order to try.
    std::vector<std::int32_t> StockIndices;
    TSheetOptimizationPurpose Purpose = sopNormal;
    TKvSheetCapturePolicy CapturePolicy = scpNormal;
    // A large-first order queued only when the measurement of this order asks for it.
    std::vector<std::int32_t> ConditionalLargeOrder;
    bool MeasureConditionalFallback = false;
    bool EmitConditionalFallback = false;
  };
  // One untaken stock item of a branch.
  struct TKvDfsRemainingStockItem {
    std::int64_t SheetId = 0;
    std::int32_t Tier = 0;
    std::int32_t Priority = 0;
    bool operator==(const TKvDfsRemainingStockItem&) const = default;
  };
  // A reached search state, kept to prune equal states.
  struct TKvDfsStateEntry {
    TKvSheetCapturePolicy Policy = scpNormal;
    std::int32_t RemainingMandatoryCount = 0;
    std::int32_t RemainingTotalCount = 0;
    std::int32_t AcceptedStockCount = 0;
    std::int64_t PriorUsableArea = 0;
    std::int64_t PriorPiecesArea = 0;
    std::vector<TKvSheetOrderStateDemandItem> DemandCertificate;
    std::vector<std::int64_t> StockCertificate;
    std::vector<TKvDfsRemainingStockItem> BranchStockCertificate;
    TKvSheetOrderMetrics Metrics;
    std::uint64_t RetainedChargeBytes = 0;
  };
  // One level of the depth-first search.
  struct TKvDfsFrame {
    // -1 at the root.
    std::int32_t StockIndex = -1;
    std::vector<std::int32_t> Candidates;
    std::int32_t NextCandidate = 0;
    bool Closed = false;
    std::unique_ptr<TKvDfsStateEntry> PendingState;
    std::int64_t PendingStateHash = 0;
    bool SubtreeComplete = false;
  };

  ~TKvSearchSheetOrderStrategy() override;

  bool NextAction(TKvSheetOrderAction& aAction) override;
  void CompleteAttempt(const TKvSheetOrderAttemptResult& aResult) override;
  float Progress(float aCurrentAttemptProgress) override;
  std::int32_t EstimateRemainingAttempts() override;
  bool UsesRemainingTimeWindow() override;
  bool RemainingTimeSecuresFirstOrder() override { return !FHaveFinishedTrajectory; }
  std::int32_t EstimateCurrentOrderAttempts() override;
  void RemainingWork(std::vector<double>& aWeights, std::vector<double>& aCounts) override;

  // A publication is due (asked before the task finishes).
  bool HasPendingPublication() const { return FNeedPublish; }
  // The search order of metrics: true when aCandidate is better than aIncumbent.
  bool SearchMetricsBetterThan(const TKvSheetOrderMetrics& aCandidate, const TKvSheetOrderMetrics& aIncumbent) const;
  // Whether an attempt's result may be kept on the trajectory.
  static bool PassesCaptureGate(const TKvSheetOrderAction& aAction, const TKvSheetOrderMetrics& aAttemptMetrics,
                                const TKvSheetOrderMetrics& aPriorMetrics, const TKvSheetOrderSearchOptions& aOptions);
  // With aPlacesExclusiveMandatoryPiece the attempt is judged as if no later stock followed.
  static bool PassesCaptureGate(const TKvSheetOrderAction& aAction, const TKvSheetOrderMetrics& aAttemptMetrics,
                                const TKvSheetOrderMetrics& aPriorMetrics, const TKvSheetOrderSearchOptions& aOptions,
                                bool aPlacesExclusiveMandatoryPiece);

  // The tests that choose the priming order.
  bool DominantWidthHasZeroSlackStock() const;
  std::int32_t SmallFirstAttemptEstimate() const;
  bool SmallFirstFitsInTime() const;

  // ---- Diagnostics ----
  std::int32_t GetBestTrajectoryId() const { return FBestTrajectoryId; }
  const TKvSheetOrderMetrics& GetBestMetrics() const { return FBestPublishMetrics; }
  const std::vector<std::int32_t>& GetBestPublishOrder() const { return FBestPublishOrder; }
  bool GetDfsEngaged() const { return FDfsEnabled; }
  std::int32_t GetDfsNodesExpanded() const { return FDfsNodesExpanded; }
  std::int32_t GetDfsAttemptsIssued() const { return FDfsAttemptsIssued; }
  std::int32_t GetDfsTrajectoryCount() const { return FDfsTrajectories; }
  std::int32_t GetDfsStateReuseCount() const { return FDfsStateReuse; }
  std::int32_t GetDfsNodeCap() const { return FDfsNodeCap; }
  std::int32_t GetDfsAttemptCap() const { return FDfsAttemptCap; }
  std::int32_t GetDfsRootChildrenExpanded() const { return FDfsRootChildren; }
  std::int32_t GetDfsCoverageRankedFrames() const { return FDfsCoverageFrames; }
  std::int32_t GetPrimingOrderCount() const { return FPrimingOrderCount; }
  bool GetPrimingDominantFirst() const { return FPrimingDominantFirst; }
  bool GetHasFinishedTrajectory() const { return FHaveFinishedTrajectory; }
  std::uint64_t GetDfsStateChargeBytes() const { return FDfsStateChargeBytes; }
  std::int32_t GetQueuedOrderCount() const { return static_cast<std::int32_t>(FOrders.size()); }
  const TKvStockOrder& GetQueuedOrder(std::int32_t aIndex) const { return *FOrders.at(aIndex); }

  // The stock orders the search uses (indices into the context's stock).
  std::vector<std::int32_t> SmallFirstOrder() const;
  std::vector<std::int32_t> LargeFirstOrder() const;
  std::vector<std::int32_t> DominantWidthOrder() const;
  std::vector<std::int32_t> HighVolumeOrder() const;
  bool UsageVariantActive() const;

 protected:
  void PrepareMaterial() override;

 private:
  bool DominantWidth(std::int64_t& aWidth, std::int64_t& aArea) const;
  std::vector<std::int32_t> SortedIndices(const std::function<int(std::int32_t, std::int32_t)>& aCompare) const;
  std::vector<std::int32_t> CompletePrefix(std::span<const std::int32_t> aPrefix,
                                           std::span<const std::int32_t> aOrder) const;
  bool AddOrder(std::span<const std::int32_t> aIndices, TSheetOptimizationPurpose aPurpose, bool aForced,
                TKvSheetCapturePolicy aPolicy);
  std::string OrderKey(std::span<const std::int32_t> aIndices, TSheetOptimizationPurpose aPurpose,
                       TKvSheetCapturePolicy aPolicy) const;
  bool AddOrderWithVariant(std::span<const std::int32_t> aIndices, bool aForced);
  void BuildInitialOrders();
  void WalkPrefixes(std::vector<std::int32_t>& aPrefix, const std::vector<std::int32_t>& aSmallFirst,
                    const std::vector<std::int32_t>& aDominant, const std::vector<std::int32_t>& aLargeFirst,
                    const std::vector<std::int32_t>& aHighVolume);
  void AddPrefixOrders(const std::vector<std::int32_t>& aPrefix, const std::vector<std::int32_t>& aSmallFirst,
                       const std::vector<std::int32_t>& aDominant, const std::vector<std::int32_t>& aLargeFirst,
                       const std::vector<std::int32_t>& aHighVolume);
  bool QueueBudgetReached() const;
  void FinishTrajectory();
  void InsertConditionalOrder(const std::vector<std::int32_t>& aOrder);
  void RecordTrajectoryResult(std::span<const std::int32_t> aIndices, std::int32_t aTrajectoryId);
  bool PublishBetterThan(const TKvSheetOrderMetrics& aA, const TKvSheetOrderMetrics& aB) const;
  void ExpandOrders();
  std::uint32_t NextRandom();
  bool CurrentOrderValid() const;
  bool SearchRunning() const;
  float BaseFraction(float aProgress) const;
  float ComputeProgress(float aProgress) const;
  struct TWorkItem {
    std::vector<std::int64_t> Areas;
    TAttemptEstimate Estimate;
  };
  // The remaining stock of the current order and, while priming, every later priming order.
  bool CollectRemainingWork(std::vector<TWorkItem>& aItems) const;

  // ---- Depth-first search ----
  void StartDfs();
  void ResetDfsPolicy();
  void NextDfsPolicy();
  void DiscardPendingStates();
  void DiscardPendingState(TKvDfsFrame& aFrame);
  void PopDfsFrame();
  std::int32_t DfsRootWidth() const;
  std::vector<std::int32_t> NodeCandidates(std::span<const std::int32_t> aRemainingCounts);
  bool DemandFitsStock(const TKvSheetOrderDemand& aDemand, const TKvSheetOccurrence& aStock) const;
  bool DfsNextAction(TKvSheetOrderAction& aAction);
  void IssueDfsAttempt(TKvSheetOrderAction& aAction, std::int32_t aStockIndex, bool aNewNode);
  void DfsCompleteAttempt(const TKvSheetOrderAttemptResult& aResult);
  bool DfsTryBuildBranchStockCertificate(std::uint64_t aAvailableBytes,
                                         std::vector<TKvDfsRemainingStockItem>& aItems) const;
  std::int64_t DfsStateHash(const TKvSheetOrderAttemptResult& aResult,
                            std::span<const TKvDfsRemainingStockItem> aBranch) const;
  bool DfsStateEqual(const TKvDfsStateEntry& aEntry, const TKvSheetOrderAttemptResult& aResult,
                     std::span<const TKvDfsRemainingStockItem> aBranch) const;
  TKvSheetCapturePolicy CurrentDfsPolicy() const { return FDfsPolicies[FDfsPolicyIndex]; }

  std::vector<std::unique_ptr<TKvStockOrder>> FOrders;
  std::unordered_set<std::string> FSeenOrders;
  std::vector<std::int32_t> FStockTiers;
  std::int32_t FOrderIndex = -1;
  std::int32_t FStockPosition = 0;
  std::int32_t FAttemptId = 0;
  bool FNeedBegin = false;
  bool FNeedPublish = false;
  bool FNeedAdvanceOrder = true;
  bool FWaitingForResult = false;
  bool FStopTrajectory = false;
  std::int32_t FExpansionPhase = 0;
  bool FAcceptedInRun = false;
  std::int32_t FAcceptedStockCount = 0;
  TKvSheetOrderMetrics FCurrentMetrics;
  TKvSheetOrderMetrics FBestSearchMetrics;
  TKvSheetOrderMetrics FBestPublishMetrics;
  bool FHaveSearchBest = false;
  bool FHavePublishBest = false;
  std::vector<std::int32_t> FBestOrder;
  std::vector<std::int32_t> FBestPublishOrder;
  std::int32_t FBestTrajectoryId = 0;
  std::int32_t FInitialOrderCount = 0;
  std::int32_t FMetaGeneratedCount = 0;
  std::uint32_t FMetaRandomState = 0;
  std::int32_t FMetaStrength = 1;
  std::int32_t FMetaBeforeMandatory = 0;
  std::int64_t FMetaBeforeWaste = 0;
  bool FMetaHasBaseline = false;
  std::int32_t FFinalOrderStart = 0;
  float FReportedProgress = 0;
  float FQueueProgressBase = 0;
  std::int32_t FQueueOrderOffset = 0;
  std::int32_t FNextTrajectoryId = 0;
  bool FConditionalMeasured = false;
  bool FConditionalEnabled = false;
  bool FDfsEnabled = false;
  bool FDfsFinished = false;
  bool FDfsPrimingPrimary = false;
  std::int32_t FPrimingOrderCount = 0;
  bool FPrimingDominantFirst = false;
  bool FHaveFinishedTrajectory = false;
  std::vector<TKvDfsFrame> FDfsFrames;
  std::int32_t FDfsTop = 0;
  std::vector<bool> FDfsUsed;
  std::vector<std::int32_t> FDfsRank;
  std::unordered_map<std::int64_t, std::vector<std::unique_ptr<TKvDfsStateEntry>>> FDfsStates;
  std::uint64_t FDfsStateChargeBytes = 0;
  TKvSheetCapturePolicy FDfsPolicies[2] = {scpNormal, scpRejectSparseLarge};
  std::int32_t FDfsPolicyCount = 0;
  std::int32_t FDfsPolicyIndex = 0;
  std::int32_t FDfsNodeCap = 0;
  std::int32_t FDfsNodeBudget = 0;
  std::int32_t FDfsRootBudget = 0;
  std::int32_t FDfsRootIndex = 0;
  std::int32_t FDfsAttemptCap = 0;
  std::int32_t FDfsAttemptBudget = 0;
  bool FDfsNeedRestart = false;
  bool FDfsNeedBeginTraj = false;
  std::int32_t FDfsIssued = 0;
  bool FDfsPendingNew = false;
  std::int32_t FDfsPendingIndex = -1;
  std::int32_t FDfsTrajectoryId = 0;
  std::int32_t FDfsNodesExpanded = 0;
  std::int32_t FDfsAttemptsIssued = 0;
  std::int32_t FDfsAttemptsDone = 0;
  std::int32_t FDfsRootChildren = 0;
  std::int32_t FDfsTrajectories = 0;
  std::int32_t FDfsStateReuse = 0;
  // Per demand item, per stock index: the item fits the stock.
  std::vector<std::vector<bool>> FDfsFits;
  std::int32_t FDfsCoverageFrames = 0;
};

// The strategy for a material: sequential for every order but soAllPermutations, and for that one too when the
// material has at most one stock item, group or order constraints or stack cutting (then from large).
// EArgumentNilException "aContext"; EInvalidOpException "No sheet-order strategy is registered".
std::unique_ptr<TKvSheetOrderStrategy> CreateSheetOrderStrategy(const TKvSheetOrderContext* aContext);

// ---- Time budgets of a task's attempts ----
// The seconds one attempt may take when aPlannedAttempts share aAvailableS, between 2 and aCapS.
// EArgumentOutOfRangeException "The single-cutting time cap must be at least one second" for aCapS <= 0.
std::int32_t SingleCutAttemptCap(std::int32_t aPlannedAttempts, std::int32_t aCapS, double aAvailableS);
// The same for items of given weights (1 beyond the list) and relative durations: the per-item time is found by
// bisection so that the weighted, capped item times fit aAvailableS; the result is the first item's time.
std::int32_t SingleCutAttemptCap(std::span<const double> aWeights, std::span<const double> aDurations,
                                 std::int32_t aCapS, double aAvailableS);

// An open time window of the task: its end and the seconds already elapsed in it.
struct TKvSheetTimeWindow {
  double EndS = 0;
  double ElapsedS = 0;
};
struct TKvSheetTimeCapRequest {
  std::span<const TKvSheetTimeWindow> Windows;
  std::int32_t PlannedAttempts = 0;
  std::int32_t ExtraAttempts = 0;
  double Efficiency = 1;
  bool DisregardEfficiency = false;
  std::int32_t ReserveCount = 0;
  std::span<const double> Weights;
  std::span<const double> Durations;
  std::int32_t CapS = 0;
};
// The sheet time cap of the task's next attempt; 0 means no cap.
std::int32_t SheetTimeCap(const TKvSheetTimeCapRequest& aRequest);
// The prior clamped to [0.1, 1] (1 when undefined or outside), moved 30 % toward aX / aN when aN > 0.
double SmoothedEfficiency(std::int32_t aN, double aX, double aPrior);
// aSeconds > 0, aFrom set and aSeconds within the window (dates in days).
bool TimeWindowHolds(double aSeconds, double aFrom, double aTo);
// Another material still to optimise: the area of its remaining demand and the usable areas of its stock.
struct TKvOtherMaterialWork {
  double Weight = 0;
  std::vector<std::int64_t> Areas;
};
// Stock items the other materials need at aUsage (fraction of a stock's area that holds pieces); saturates.
std::int32_t EstimateOtherMaterialAttempts(std::span<const TKvOtherMaterialWork> aMaterials, double aUsage);
