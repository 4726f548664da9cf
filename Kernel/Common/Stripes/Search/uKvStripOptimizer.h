// The strip optimiser: cuts one rectangular sheet into stripes that run across its whole usable width, one after
// another along its length, and fills each stripe with pieces. This unit holds the optimiser's settings, input,
// set-up, progress and tiers, the stripe cache and the entry points of the search; the searches themselves live in
// the units beside it, and each entry point is defined in the unit its section below names, so that this unit
// includes none of them. It knows nothing of the project model: lengths are integers, X along the sheet's length,
// Y along its width.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Stripes/Model/uKvStripGeometry.h"
#include "Stripes/Model/uKvStripTypes.h"

class TKvStripOptimizer;
using TKvStripNotifyEvent = std::function<void(TKvStripOptimizer& aSender)>;
// Milliseconds of a steady clock.
using TKvStripTickSource = std::function<std::int64_t()>;

class TKvStripOptimizer {
 public:
  TKvStripOptimizer();
  TKvStripOptimizer(const TKvStripOptimizer&) = delete;
  TKvStripOptimizer& operator=(const TKvStripOptimizer&) = delete;
  ~TKvStripOptimizer();

  // Back to the defaults of every setting but the learned ranking, the score weights and the thread count; no
  // sheet, pieces, defects, best solution or cache.
  void Reset();
  void ResetDebugStats();

  // EArgumentOutOfRangeException "Sheet dimensions, kerf, and edging dimensions must be non-negative."; each side's
  // offset (edging plus kerf, 0 without edging) is range-checked.
  void SetupSheet(std::int32_t aSheetLength, std::int32_t aSheetWidth, std::int32_t aKerf, std::int32_t aEdgLeft,
                  std::int32_t aEdgTop, std::int32_t aEdgRight, std::int32_t aEdgBottom, TEdgingCuts aEdgingCuts,
                  TOriginEdgingCuts aOriginEdgingCuts);
  // A second piece of one id adds its quantity to the first; a weight or piece order other than 0 replaces the
  // first's, the rest stays.
  void AddPiece(std::int64_t aId, std::int32_t aLength, std::int32_t aWidth, std::int32_t aQuantity, bool aCanRotate,
                std::int32_t aGroup, std::int32_t aOrder, double aWeight, std::int32_t aPieceOrder);
  void AddDefect(std::int32_t aX, std::int32_t aY, std::int32_t aW, std::int32_t aH);
  // Writes the input and settings as text to aFilePath: a debugging and test aid, never reached from job input.
  void DumpInputState(const std::string& aFilePath) const;
  // The demand per piece, the piece index, the group-order flag and the start of the search clock: what the stripe
  // searches read, derived once after the set-up.
  void BeginSearch();

  void RequestCancel() { theCancelRequested.store(1); }
  void RequestSuspend() { theSuspendRequested.store(1); }
  void BeginReadBestSolution() { theBestCS.lock(); }
  void EndReadBestSolution() { theBestCS.unlock(); }

  // ---- The whole run (the driver unit) ----
  // One optimisation of the sheet set up, on the calling thread and, where the thread budget grants workers, on
  // helper threads; returns when the search has ended, was cancelled or ran out of time. The
  // result is read under BeginReadBestSolution. "Parallel DFS helper failed (<class>): <message>" when a helper
  // raised; the best plan is then not published.
  void Optimize();
  // Root candidates first by the smaller waste share, then narrower, less waste, more used area; negative when A
  // comes first.
  static int CompareRootCandidates(const strip::TStripeCandidate& aA, const strip::TStripeCandidate& aB);
  // ---- The path search (the path search unit) ----
  // Searches from the root candidates of the shared queue until it is empty, cancelled or out of time.
  void SearchStripePaths(const std::vector<strip::TStripeCandidate>& aRoots, strip::TBuildScratch& aScratch);
  // ---- Solution finishing (the finishing unit) ----
  void BuildSolutionFromPath(const std::vector<strip::TStripeCandidate>& aPath, std::int32_t aCount, bool& aHeavyAtEnd,
                             strip::TSolution& aSolution, std::int64_t aUsedArea) const;
  void FinalizeSolutionWithEdging(strip::TSolution& aSolution, bool aHeavyAtEnd) const;
  // Builds, finishes and publishes the best plan (nothing for an empty plan).
  void PublishBestPlan();
  // Exchanges the contents of aCompleteSolution with the best solution under the best-solution lock; the caller
  // keeps aCompleteSolution, which then holds the previous best.
  void PublishSolution(strip::TSolution* aCompleteSolution, std::int32_t aRemnantLength, bool aCountGeneration,
                       std::int64_t aWaste);
  void ClearBestSolution();

  // ---- Self-checks (the validation unit) ----
  // In builds with KV_STRIPES_VALIDATION: the depth and the missing-cut suites on sheets of their own, their
  // findings on the standard output, true when every case passed. Other builds write one line on the standard
  // output that the suite was skipped and return true.
  bool RunNegativeDepthTest() const;
  bool RunMissingCutRegressionTest() const;

  // ---- One stripe (the stripe search unit) ----
  // Fills the stripe aWidth x usable width at aStripeXOffset with the pieces left after aUsedPieces; true with a
  // candidate holding at least one piece. Safe to call from several threads at once.
  bool BuildStripeCandidate(const std::vector<std::int32_t>& aUsedPieces, std::int32_t aWidth,
                            std::int32_t aStripeIndex, std::int32_t aStripeXOffset, strip::TStripeCandidate& aCand);
  // ---- The stripes that may follow a search node (the node candidates unit) ----
  // The best few stripes that may start aXOffset into the usable length with aAvail left, best first.
  void BuildStripeCandidatesForNode(const std::vector<std::int32_t>& aUsedPieces, std::int32_t aAvail,
                                    std::vector<strip::TStripeCandidate>& aCands, std::int32_t aXOffset,
                                    strip::TBuildScratch& aScratch, std::int32_t aStripeIndex);
  // Builds a candidate for every width of aScratch.Widths and appends the successful ones to aScratch.List in
  // width order, on extra threads from the thread budget when there are any.
  void RunParallelWidthBatch(const std::vector<std::int32_t>& aUsedPieces, std::int32_t aStripeIndex,
                             std::int32_t aStripeXOffset, strip::TBuildScratch& aScratch);
  // ---- Greedy plans (the plans unit) ----
  // No group orders, defects, edging or edge margins, no pass-through length, a depth limit off or above 3, and at
  // least 10 s: the cheaper deterministic shortcuts may be used.
  bool IsPlainSheetCase() const;
  // The length a greedy fill of the rest of the sheet after aCand leaves, plus the usable length + 1 when it places
  // every piece; larger is better.
  std::int64_t RolloutScore(const std::vector<std::int32_t>& aUsedPieces, std::int32_t aAvail,
                            strip::TBuildScratch& aScratch, const strip::TStripeCandidate& aCand, std::int32_t aXOffset,
                            std::int32_t aStripeIndex);
  // A greedy plan from aUsedPieces, or the first of aCands that alone makes a valid plan, recorded as the best plan
  // when the path checks and the remnant rule accept it.
  bool SeedGreedyPlan(const std::vector<std::int32_t>& aUsedPieces);
  bool SeedOneStripePlan(const std::vector<strip::TStripeCandidate>& aCands);
  // The first aCount stripes of a path, laid along the sheet (a heavy stripe at its far end): no item over a
  // defect; every cut keeps its distances, margins and sizes over the whole sheet.
  bool PathAvoidsDefects(const std::vector<strip::TStripeCandidate>& aPath, std::int32_t aCount) const;
  bool PathRespectsCutRules(const std::vector<strip::TStripeCandidate>& aPath, std::int32_t aCount) const;
  // The best plan := a copy of the first aCount stripes (none for a count of 0 or less).
  void RecordBestPlan(const std::vector<strip::TStripeCandidate>& aPath, std::int32_t aCount, std::int64_t aUsedArea);

  // ---- Progress, tiers, limits ----
  // The percent never falls; a stage before the stored one is ignored.
  void SetProgress(std::int32_t aPercent, TStage aStage);
  std::int32_t Progress() const { return theProgressState.load() & 0xFF; }
  TStage Stage() const { return static_cast<TStage>(theProgressState.load() >> 8); }
  void UpdateInfo(bool aForce);
  TComplexityTier SheetTier() const { return theSheetTier.load(); }
  void SetSheetTier(TComplexityTier aTier);
  TComplexityTier StripeTier() const { return theStripeTier; }
  // "Unknown sheet tier!" / "Unknown stripe tier!" for a value outside the enumeration.
  std::int32_t StripesKeptPerNode(TComplexityTier aSheetTier) const;
  std::int32_t StripeWidthsTimeMs(TComplexityTier aStripeTier) const;
  struct TStripeLimits {
    std::int32_t Depth = 0;
    std::int32_t Nodes = 0;
    std::int32_t Branches = 0;
  };
  TStripeLimits StripeSearchLimits(TComplexityTier aTier, std::int32_t aLength, std::int64_t aU, std::int64_t aV) const;
  // The guillotine depth of a stripe's first free rectangle.
  std::int32_t StripeStartDepth() const;
  // The time a branch of the stripe search at aDepth may take from aNow: the minimum plus the share of the span
  // that the depth still has below StripeMaxDepth (none at or beyond it).
  std::int64_t BranchDeadline(std::int64_t aNow, std::int32_t aDepth) const;
  // Stripe preference: negative when A comes before B, positive after, 0 equal.
  static int CompareStripes(const strip::TStripeCandidate& aA, const strip::TStripeCandidate& aB);
  // Whether a cached candidate N replaces the kept one K.
  static bool CachedCandidateBetter(const strip::TStripeCandidate& aN, const strip::TStripeCandidate& aK);

  // ---- Test and tuning seams ----
  void SetTickSource(TKvStripTickSource aSource);
  std::int64_t Now() const { return theTickSource(); }
  // Called with the width at the start of every stripe build, on the building thread.
  void SetStripeBuildHook(std::function<void(std::int32_t aWidth)> aHook) { theBuildHook = std::move(aHook); }
  // The processor count that decides between serial and parallel builds (the system's unless set; 0 = system).
  void OverrideProcessorCount(std::int32_t aCount) { theProcessorOverride = aCount; }
  std::int32_t ProcessorCount() const;
  strip::TBuildScratch& Scratch() { return *theScratch; }
  // Called with the helper's index at the start of every parallel search helper, on its thread.
  void SetHelperHook(std::function<void(std::int32_t aHelper)> aHook) { theHelperHook = std::move(aHook); }
  // The helper count of the last parallel search (0: it ran on the calling thread).
  std::int32_t LastHelperCount() const { return theLastHelperCount; }

  // ---- Properties ----
  TKvStripPiecePickMode PiecePickMode = spmMatchDimensions;
  bool UseMlPiecePick = true;
  bool UseMlWidthPick = true;
  bool MlAlways = false;
  TKvWidthPickModel WidthPickModel = wpmAuto;
  TComplexityTier ForceTier = ctDefault;
  bool ForceTierActive = false;
  bool DeterministicSearch = false;
  bool DeterministicFast = false;
  std::int64_t ScoreExactBonus = 1000000000;
  std::int64_t ScoreWidthDiffMul = 100000;
  std::int64_t ScoreSlackWMul = 200;
  std::int32_t MlRankWindow() const { return theMlRankWindow; }
  void SetMlRankWindow(std::int32_t aValue);
  std::int32_t MlWidthProtectTop() const { return theMlWidthProtectTop; }
  void SetMlWidthProtectTop(std::int32_t aValue);
  std::int32_t MlWidthTailKeep() const { return theMlWidthTailKeep; }
  void SetMlWidthTailKeep(std::int32_t aValue);
  std::int32_t MlWidthRejectBelowMilli() const { return theMlWidthRejectBelowMilli; }
  void SetMlWidthRejectBelowMilli(std::int32_t aValue);

  std::int32_t MaxStripeWidth = 0;
  std::int32_t MaxPassThroughLength = 0;
  std::int32_t StripeWidthStep = 0;
  std::int32_t MinStripeWidthStep = 0;
  std::int32_t StripeWidthsTimeLimitMs = 0;
  std::int32_t MaxTimeMs = 0;
  std::int32_t ComplexityStepMs = 0;
  std::int32_t SheetComplexityStepMs = 0;
  std::int32_t MaxStripesPerNode = 0;
  std::int32_t FrontLoadBreadth = 0;
  std::int32_t FrontLoadDepth = 0;
  bool RolloutRank = false;
  std::int32_t RolloutBroadth = 0;
  std::int32_t RolloutKeep = 0;
  std::int32_t RolloutCompTier = 0;
  bool RolloutSeed = false;
  std::int32_t CustomWidthsMaxTotal = 0;
  std::int32_t CustomWidthsMaxPerHeight = 0;
  double TierBudgetProtectionFrac = 0.0;
  std::int32_t StripeMaxDepth = 0;
  std::int32_t VFirstPerPathCap = 0;
  std::int32_t StripeMaxBranchesPerFR = 0;
  std::int32_t StripeMaxNodes = 0;
  std::int32_t StripeMaxCandidates = 0;
  std::int32_t StripeBranchMinTimeMs = 0;
  std::int32_t StripeBranchMaxTimeMs = 0;
  bool HighQualityPrescan = false;
  // The improvement limit of a stripe search while a prescan runs (30 after Reset).
  std::int32_t PrescanMaxImprovements = 0;
  // The limit in force: the stripe search stops after this many improvements; 0 outside a prescan.
  std::int32_t ActivePrescanLimit() const { return theActivePrescanLimit; }
  void SetActivePrescanLimit(std::int32_t aLimit) { theActivePrescanLimit = aLimit; }
  std::int32_t ThreadCount = 0;

  bool AllowEdgeCuts = false;
  std::int32_t EdgeCutMarginLeft = 0;
  std::int32_t EdgeCutMarginTop = 0;
  std::int32_t EdgeCutMarginRight = 0;
  std::int32_t EdgeCutMarginBottom = 0;
  std::int32_t MaxGuillotineDepth = 0;
  bool MaxGuillotineDepthIncludeSheetEdging = false;
  std::int32_t MinShorterRecycle = 0;
  std::int32_t MinLongerRecycle = 0;
  std::int32_t PrefShorterRecycle = 0;
  std::int32_t PrefLongerRecycle = 0;
  std::int32_t MinUsefulRemnantLength = 0;
  std::int32_t LengthScale = 1;

  // "MinCutDistance must be non-negative." / "MinCutSize must be non-negative." (argument out of range); the
  // minimum cut size is the minimum parallel cut gap as well.
  std::int32_t MinCutDistance() const { return theMinCutDistance; }
  void SetMinCutDistance(std::int32_t aValue);
  std::int32_t MinCutSize() const { return theMinCutSize; }
  void SetMinCutSize(std::int32_t aValue);
  std::int32_t MinParallelCutGap() const { return theMinCutSize; }
  void SetMinParallelCutGap(std::int32_t aValue) { SetMinCutSize(aValue); }
  // All four margins; reading gives the largest.
  std::int32_t EdgeCutMargin() const;
  void SetEdgeCutMargin(std::int32_t aValue);

  std::int32_t SheetLength() const { return theSheetLengthPhy; }
  std::int32_t SheetWidth() const { return theSheetWidthPhy; }
  std::int32_t UsableLength() const { return theSheetLength; }
  std::int32_t UsableWidth() const { return theSheetWidth; }
  std::int32_t InnerOffsetX() const { return theInnerOffsetX; }
  std::int32_t InnerOffsetY() const { return theInnerOffsetY; }
  std::int32_t OffLeft() const { return theOffLeft; }
  std::int32_t OffTop() const { return theOffTop; }
  std::int32_t OffRight() const { return theOffRight; }
  std::int32_t OffBottom() const { return theOffBottom; }
  std::int64_t TotalArea() const { return theTotalArea; }
  std::int32_t EdgingLeft() const { return theEdgLeft; }
  std::int32_t EdgingTop() const { return theEdgTop; }
  std::int32_t EdgingRight() const { return theEdgRight; }
  std::int32_t EdgingBottom() const { return theEdgBottom; }
  TEdgingCuts EdgingCuts() const { return theEdgingCuts; }
  TOriginEdgingCuts OriginEdgingCuts() const { return theOriginEdgingCuts; }
  std::int32_t Kerf() const { return theKerf; }

  const std::vector<strip::TPiece>& Pieces() const { return thePieces; }
  const std::vector<strip::TDefectRect>& Defects() const { return theDefects; }
  const std::vector<std::int32_t>& TotalQty() const { return theTotalQty; }
  bool HasGroupOrderConstraints() const { return theHasGroupOrderConstraints; }

  strip::TSolution& BestSolution() { return *theBestSolution; }
  std::int64_t BestWaste() const { return theBestWaste; }
  std::int32_t BestRemnantLength() const { return theBestRemnantLength; }
  std::int64_t SearchBestWaste() const { return theSearchBestWaste.load(); }
  std::int32_t SearchBestRemnantLength() const { return theSearchBestRemnantLength.load(); }
  std::int64_t BestStripeWaste() const { return theBestStripeWaste.load(); }
  bool LastSheetModeActive() const { return theLastSheetModeActive.load(); }
  const std::vector<strip::TStripeCandidate>& BestPlan() const { return theBestPlan; }
  std::int64_t BestPlanUsedArea() const { return theBestPlanUsedArea; }

  std::int64_t TotalJobs() const { return theTotalJobs; }
  std::int64_t DoneJobs() const { return theDoneJobs.load(); }
  std::int64_t CacheHits() const { return theCacheHits.load(); }
  std::int64_t CachePatterns() const { return theCachePatterns.load(); }
  std::int32_t CacheSize() const { return theCacheSize.load(); }
  std::int64_t VariantCount() const { return theVariantCount.load(); }
  std::int64_t TreeNodes() const { return theTreeNodes.load(); }
  std::int32_t ComplexitySwitches() const { return theComplexitySwitches; }
  std::int64_t VFirstActivations() const { return theVFirstActivations.load(); }
  std::int64_t StripeVariants() const { return theStripeVariants.load(); }
  std::int64_t CombinationCount() const { return theCombinationCount.load(); }
  std::int64_t StripeTimeCount() const { return theStripeTimeCount.load(); }
  std::int64_t StripeTimeTotalMs() const { return theStripeTimeTotalMs.load(); }
  std::int32_t ImprovementCount() const { return theImprovementCount.load(); }
  std::int32_t PublishedSolutionGeneration() const { return thePublishedSolutionGeneration.load(); }
  std::int64_t TotalOptTimeMs() const { return theTotalOptTimeMs.load(); }
  std::int64_t GlobalStartTick() const { return theGlobalStartTick; }
  void SetGlobalStartTick(std::int64_t aTick) { theGlobalStartTick = aTick; }
  // The tick from which the search's time limit counts.
  std::int64_t SearchStartTick() const { return theStartTime; }
  void SetSearchStartTick(std::int64_t aTick) { theStartTime = aTick; }
  std::int32_t InParallelCount() const { return theInParallelCnt.load(); }
  bool ParallelDfsActive() const { return theParallelDfsActive.load(); }

  TKvStripNotifyEvent OnInfoUpdate;
  TKvStripNotifyEvent OnReadyForSuspend;

 private:
  friend class TKvStripeSearch;
  friend class TKvStripeCutRules;
  friend class TKvStripeNodeBuilder;
  friend class TKvStripPlans;
  friend class TKvStripWidthBatch;
  friend class TKvStripPathSearch;
  friend class TKvStripFinish;
  friend class TKvStripDriver;

  strip::TCutRules CutRules() const { return {theKerf, theMinCutSize, theMinCutDistance, AllowEdgeCuts}; }
  bool AnyEdgeCutMargin() const;
  // The suspension handshake of the optimising thread outside parallel sections.
  void OfferSuspend();
  bool IsOptimizingThread() const;
  // The cached candidates for aWidth that aIsUsable accepts, the best of them in aCand.
  bool LookUpCache(std::int32_t aWidth, const std::function<bool(const strip::TStripeCandidate&)>& aIsUsable,
                   strip::TStripeCandidate& aCand);
  void StoreInCache(const strip::TStripeCandidate& aCand);
  void ClearCache();

  // Input.
  std::vector<strip::TDefectRect> theDefects;
  std::vector<strip::TPiece> thePieces;
  std::vector<std::int32_t> theTotalQty;
  std::int64_t theTotalArea = 0;
  std::unordered_map<std::int64_t, std::int32_t> thePieceIdToIndex;
  bool theHasGroupOrderConstraints = false;

  // Sheet geometry.
  std::int32_t theSheetLengthPhy = 0;
  std::int32_t theSheetWidthPhy = 0;
  std::int32_t theOffLeft = 0;
  std::int32_t theOffTop = 0;
  std::int32_t theOffRight = 0;
  std::int32_t theOffBottom = 0;
  std::int32_t theInnerOffsetX = 0;
  std::int32_t theInnerOffsetY = 0;
  std::int32_t theSheetLength = 0;
  std::int32_t theSheetWidth = 0;
  std::int32_t theEdgLeft = 0;
  std::int32_t theEdgTop = 0;
  std::int32_t theEdgRight = 0;
  std::int32_t theEdgBottom = 0;
  TEdgingCuts theEdgingCuts = ecOptimal;
  TOriginEdgingCuts theOriginEdgingCuts = oecDefault;
  std::int32_t theKerf = 0;
  std::int32_t theMinCutDistance = 0;
  std::int32_t theMinCutSize = 0;

  std::int32_t theMlRankWindow = 4;
  std::int32_t theMlWidthProtectTop = 0;
  std::int32_t theMlWidthTailKeep = 0;
  std::int32_t theMlWidthRejectBelowMilli = -2147483647 - 1;

  // Results.
  std::unique_ptr<strip::TSolution> theBestSolution;
  std::int64_t theBestWaste = 0;
  std::int32_t theBestRemnantLength = 0;
  std::atomic<std::int64_t> theSearchBestWaste{0};
  std::atomic<std::int32_t> theSearchBestRemnantLength{0};
  std::atomic<std::int64_t> theBestStripeWaste{0};
  std::atomic<bool> theLastSheetModeActive{false};
  std::vector<strip::TStripeCandidate> theBestPlan;
  std::int64_t theBestPlanUsedArea = 0;

  // Search state.
  std::unordered_map<std::int32_t, std::vector<strip::TStripeCandidate>> theStripeCache;
  mutable std::shared_mutex theStripeCacheLock;
  std::unique_ptr<strip::TBuildScratch> theScratch;
  // One scratch per parallel search helper.
  std::vector<std::unique_ptr<strip::TBuildScratch>> theScratchPool;
  std::atomic<std::int32_t> theNextRootCandIdx{0};
  std::atomic<std::int32_t> theWorkerIdx{-1};
  std::int32_t theLastHelperCount = 0;
  std::mutex theUpdateInfoCS;
  std::recursive_mutex theBestCS;
  std::atomic<std::int32_t> theInParallelCnt{0};
  std::atomic<bool> theParallelDfsActive{false};
  std::int64_t theStartTime = 0;
  std::int64_t theGlobalStartTick = 0;
  std::atomic<std::int32_t> theCancelRequested{0};
  std::atomic<std::int32_t> theSuspendRequested{0};
  std::atomic<std::thread::id> theOptimizeThreadId{};
  std::atomic<std::int64_t> theLastInfoUpdateTick{0};
  std::atomic<std::int32_t> theProgressState{0};
  TComplexityTier theStripeTier = ctDefault;
  std::atomic<std::int64_t> theLastImproveTick{0};
  std::atomic<TComplexityTier> theSheetTier{ctDefault};
  std::int32_t theActivePrescanLimit = 0;

  // Statistics.
  std::int64_t theTotalJobs = 0;
  std::atomic<std::int64_t> theDoneJobs{0};
  std::atomic<std::int64_t> theCacheHits{0};
  std::atomic<std::int64_t> theCachePatterns{0};
  std::atomic<std::int32_t> theCacheSize{0};
  std::int32_t theComplexitySwitches = 0;
  std::atomic<std::int64_t> theVariantCount{0};
  std::atomic<std::int64_t> theTreeNodes{0};
  std::int64_t thePreScanTimeMs = 0;
  std::int64_t theSearchTimeMs = 0;
  std::atomic<std::int64_t> theVFirstActivations{0};
  std::atomic<std::int64_t> theStripeVariants{0};
  std::atomic<std::int64_t> theCombinationCount{0};
  std::atomic<std::int64_t> theStripeTimeTotalMs{0};
  std::atomic<std::int64_t> theStripeTimeCount{0};
  std::atomic<std::int32_t> theImprovementCount{0};
  std::atomic<std::int32_t> thePublishedSolutionGeneration{0};
  std::atomic<std::int64_t> theTotalOptTimeMs{0};

  TKvStripTickSource theTickSource;
  std::function<void(std::int32_t)> theBuildHook;
  std::function<void(std::int32_t)> theHelperHook;
  std::int32_t theProcessorOverride = 0;
};
