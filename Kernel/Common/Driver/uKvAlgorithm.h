// The base of every cutting algorithm: one instance optimises one stock sheet at a time on a task worker's thread
// and publishes what it finds in its used sheet; the class also keeps the per-algorithm policies the task asks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Base/uICommon.h"
#include "Base/uKvStopQuery.h"
#include "Driver/uKvAlgorithmPieces.h"
#include "uZrExceptions.h"

class IMaterial;
class ISheet;
class TCuts;
class TTryConfig;
class TUsedSheet;
// The worker thread of the optimisation driver that runs an algorithm; none for work outside a run.
class TKvWorkerThread;

KV_DECLARE_ENUM(TSheetOptimizationPurpose, sopNormal, sopRefine, sopFromEmpty);

// The pre-grouping identity of a format: formats with equal identities may be grouped.
struct TKvAlgorithmFormatIdentity {
  std::int64_t FormatId = 0;
  std::string Identity;
};

// Whether a layout made by the algorithm may be reused for further quantity of the same stock sheet.
using TKvSheetQuantityCopyPolicy = bool (*)(const TUsedSheet& aUsedSheet);
// Fills aIdentities (handed in empty) with the pre-grouping identities of the formats of the demand.
using TKvPreGroupingIdentityBuilder = void (*)(std::span<const TKvAlgorithmDemandItem> aOriginalDemand,
                                               const TKvAlgorithmPieces& aCurrentPieces,
                                               const std::shared_ptr<IMaterial>& aMaterial,
                                               const TTryConfig& aTryConfig,
                                               std::vector<TKvAlgorithmFormatIdentity>& aIdentities);

class TKvAlgorithm {
 public:
  // A notification of the algorithm; the sender is the algorithm that fires it.
  using TNotifyEvent = std::function<void(TKvAlgorithm* aSender)>;

  // Keeps aThread (none for an instance that only computes cuts); counters and events cleared; a new used sheet
  // with no owning list and id -1.
  explicit TKvAlgorithm(TKvWorkerThread* aThread);
  // Clears the events and frees the used sheet.
  virtual ~TKvAlgorithm();
  TKvAlgorithm(const TKvAlgorithm&) = delete;
  TKvAlgorithm& operator=(const TKvAlgorithm&) = delete;

  // Readies a cached instance for the next sheet: counters and step count to 0, all four events cleared (the
  // owner sets them again after every Reset), used sheet cleared. Adapters call the inherited Reset first.
  virtual void Reset();
  // The base ignores the purpose; an algorithm that treats the purposes differently overrides it.
  virtual void SetSheetOptimizationPurpose(TSheetOptimizationPurpose aPurpose);
  // What Configure asks to learn that the run is to stop (none: it never stops); set by the worker around
  // Configure. A Configure that sees the stop may return configured in part: the algorithm is then not run.
  void SetStopQuery(const TKvStopQuery* aQuery) { theStopQuery = aQuery; }
  // Hands over the stock sheet, the try, the pieces with their demand and the total cut-shift limit before a run.
  virtual void Configure(const std::shared_ptr<ISheet>& aSheet, const TTryConfig& aTryConfig,
                         const TKvAlgorithmPieces& aPieces, std::int32_t aCutShiftTotalLimit);
  // Optimises on the calling thread until done or cancelled; fires OnFinished once at the end. Failures pass on
  // to the task worker.
  virtual void Run();
  // From another thread: the running Run is to end as soon as possible.
  virtual void Cancel();
  // From another thread: the running Run is to reach a safe point and fire OnReadyForSuspend there.
  virtual void RequestSuspend();
  // Empties aCuts and fills it, in cutting order, with the cuts that produce the layout of aUsedSheet (its sheet,
  // placed pieces and waste); aPrefCutDir is the preferred direction of the first cut. Called on an instance
  // without a thread, never during a run. Failures pass on.
  virtual void CalculateCuts(TUsedSheet& aUsedSheet, TCuts& aCuts, TCutDirection aPrefCutDir) = 0;

  TKvWorkerThread* GetThread() const { return theThread; }
  bool GetRequireAI() const { return theRequireAI; }
  bool GetExternalTransformation() const { return theExternalTransformation; }
  // The counters may be read from any thread while the algorithm runs.
  std::uint64_t GetCombinationCount() const { return theCombinationCount.load(std::memory_order_relaxed); }
  std::uint32_t GetSteps() const { return theSteps.load(std::memory_order_relaxed); }
  std::uint32_t GetCurrentStep() const { return theCurrentStep.load(std::memory_order_relaxed); }
  // CurrentStep x 100 / Steps within [0, 100]; 0 while there are no steps.
  double GetProgressPercent() const;
  // The published layout, owned by the algorithm; read by the owner inside OnFoundBetter.
  TUsedSheet& GetUsedSheet() { return *theUsedSheet; }
  const TUsedSheet& GetUsedSheet() const { return *theUsedSheet; }

  // Fired on the thread that runs Run: once when a run ends; when the used sheet holds a new, better layout (the
  // algorithm waits while the handler copies it); when the counters or the step have advanced; at the safe point
  // after RequestSuspend (the handler may block there until the run is to go on). Set them while no run is active.
  const TNotifyEvent& GetOnFinished() const { return theOnFinished; }
  void SetOnFinished(TNotifyEvent aValue) { theOnFinished = std::move(aValue); }
  const TNotifyEvent& GetOnFoundBetter() const { return theOnFoundBetter; }
  void SetOnFoundBetter(TNotifyEvent aValue) { theOnFoundBetter = std::move(aValue); }
  const TNotifyEvent& GetOnProgress() const { return theOnProgress; }
  void SetOnProgress(TNotifyEvent aValue) { theOnProgress = std::move(aValue); }
  const TNotifyEvent& GetOnReadyForSuspend() const { return theOnReadyForSuspend; }
  void SetOnReadyForSuspend(TNotifyEvent aValue) { theOnReadyForSuspend = std::move(aValue); }

  // ---- Class-level policies by algorithm name ----
  // Keys are the names without leading and trailing characters of code 32 and below, lower-cased. The registries
  // are filled at start-up (RegisterBuiltinAlgorithms) and read by the tasks afterwards.

  // EArgumentException for an empty key or a key already registered; EArgumentNilException "aPolicy" for none.
  static void RegisterSheetQuantityCopyPolicy(std::string_view aAlgorithmName, TKvSheetQuantityCopyPolicy aPolicy);
  // The policy's answer for aUsedSheet; true when the algorithm has no policy.
  static bool CanCopySheetQuantity(std::string_view aAlgorithmName, const TUsedSheet& aUsedSheet);
  // Adds or overwrites; EArgumentException for an empty key.
  static void RegisterPieceMinCutSizeRequirement(std::string_view aAlgorithmName, bool aRequired);
  // The registered value; true when none is registered.
  static bool AlgorithmRequiresPieceMinCutSize(std::string_view aAlgorithmName);
  // EArgumentException for an empty key or a key already registered; EArgumentNilException "aBuilder" for none.
  static void RegisterPreGroupingPolicy(std::string_view aAlgorithmName, TKvPreGroupingIdentityBuilder aBuilder);
  static bool HasPreGroupingPolicy(std::string_view aAlgorithmName);
  // Empties aIdentities; false when the algorithm has no builder, else whether the builder gave any identity.
  static bool TryBuildPreGroupingIdentities(std::string_view aAlgorithmName,
                                            std::span<const TKvAlgorithmDemandItem> aOriginalDemand,
                                            const TKvAlgorithmPieces& aCurrentPieces,
                                            const std::shared_ptr<IMaterial>& aMaterial, const TTryConfig& aTryConfig,
                                            std::vector<TKvAlgorithmFormatIdentity>& aIdentities);
  // Adds or overwrites; EArgumentException for an empty key.
  static void RegisterSheetOptimizationPurposeSupport(std::string_view aAlgorithmName, bool aSupportsPurpose);
  // The registered value; true when none is registered.
  static bool AlgorithmSupportsSheetOptimizationPurpose(std::string_view aAlgorithmName);
  // Whether the task groups the search pieces of the algorithm's sheets into blocks of identical pieces. Adds or
  // overwrites; EArgumentException for an empty key.
  static void RegisterPieceGroupingSupport(std::string_view aAlgorithmName, bool aGroupsPieces);
  // The registered value; true when none is registered.
  static bool AlgorithmGroupsPieces(std::string_view aAlgorithmName);
  // Marks the algorithm as able to replay a cached layout; EArgumentException for an empty key.
  static void RegisterSheetLayoutReplaySupport(std::string_view aAlgorithmName);
  // False unless marked.
  static bool AlgorithmSupportsSheetLayoutReplay(std::string_view aAlgorithmName);
  // Forgets every policy of the algorithm (for tests and for an algorithm taken out of service).
  static void UnregisterPolicies(std::string_view aAlgorithmName);
  // The key under which the policies of aAlgorithmName are kept.
  static std::string PolicyKey(std::string_view aAlgorithmName);

 protected:
  // Sets the adapter's tunable defaults; adapters call it from their constructor (and some from Reset or
  // Configure).
  virtual void SetDefaults();

  // The query set by SetStopQuery, for a TKvStopPoll in the loops of Configure.
  const TKvStopQuery* GetStopQuery() const { return theStopQuery; }
  void SetRequireAI(bool aValue) { theRequireAI = aValue; }
  void SetExternalTransformation(bool aValue) { theExternalTransformation = aValue; }
  void SetCombinationCount(std::uint64_t aValue) { theCombinationCount.store(aValue, std::memory_order_relaxed); }
  void AddCombinations(std::uint64_t aCount) { theCombinationCount.fetch_add(aCount, std::memory_order_relaxed); }
  void SetSteps(std::uint32_t aValue) { theSteps.store(aValue, std::memory_order_relaxed); }
  void SetCurrentStep(std::uint32_t aValue) { theCurrentStep.store(aValue, std::memory_order_relaxed); }

  // Fire the events when a handler is set, on the calling (the running) thread.
  void DoFinished();
  void DoFoundBetter();
  void DoProgress();
  void DoReadyForSuspend();

 private:
  void ClearEvents();

  TKvWorkerThread* theThread;
  const TKvStopQuery* theStopQuery = nullptr;
  bool theRequireAI = false;
  bool theExternalTransformation = false;
  std::atomic<std::uint64_t> theCombinationCount{0};
  std::atomic<std::uint32_t> theSteps{0};
  std::atomic<std::uint32_t> theCurrentStep{0};
  TNotifyEvent theOnFinished;
  TNotifyEvent theOnFoundBetter;
  TNotifyEvent theOnProgress;
  TNotifyEvent theOnReadyForSuspend;
  std::unique_ptr<TUsedSheet> theUsedSheet;
};
