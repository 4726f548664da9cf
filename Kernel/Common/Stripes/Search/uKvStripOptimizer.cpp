/*
 * Holds the settings, sheet, pieces and shared search state of the strip optimiser, together with
 * the rules the search asks for: limits per tier, deadlines, stripe comparison and the stripe
 * cache. Sheet, pieces and defects are entered first; BeginSearch then derives the quantities, the
 * index by Id and the group flag, on which IsPlainSheetCase depends. Progress and counters are
 * atomic, while the cache and the info callback have locks of their own, because helper threads
 * use them during a search. Reset returns the input, the results and most settings to their
 * defaults.
 */
#include "Stripes/Search/uKvStripOptimizer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>

#include <fmt/format.h>

#include "uZrExceptions.h"
#include "uZrSystem.h"

using namespace strip;

namespace {

// The largest value, so the first plan or stripe with a known waste is an improvement.
constexpr std::int64_t cNoWaste = std::numeric_limits<std::int64_t>::max();
// The least time between two unforced info callbacks.
constexpr std::int64_t cInfoUpdateMs = 250;

// The steady clock never goes back, so elapsed times stay right when the system time is changed.
std::int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Reset uses theBestSolution and the clock, so both must be set up before the body runs.
TKvStripOptimizer::TKvStripOptimizer()
    : theBestSolution(std::make_unique<TSolution>()),
      theScratch(std::make_unique<TBuildScratch>()),
      theTickSource(SteadyMilliseconds) {
  Reset();
}

TKvStripOptimizer::~TKvStripOptimizer() = default;

// An empty function selects the steady clock again, so there is a callable source at all times.
// Ticks of two sources are not comparable; change it between runs only.
void TKvStripOptimizer::SetTickSource(TKvStripTickSource aSource) {
  theTickSource = aSource ? std::move(aSource) : TKvStripTickSource(SteadyMilliseconds);
}

// A positive override replaces the number of processors reported by the system.
std::int32_t TKvStripOptimizer::ProcessorCount() const {
  return theProcessorOverride > 0 ? theProcessorOverride : ZrSystem().NumberOfCPUs();
}

// Thread count, tick source and the machine learning choices are not touched here and outlast a
// Reset; the sheet, pieces, defects, results and a pending cancel or suspend request do not.
void TKvStripOptimizer::Reset() {
  theSheetLengthPhy = theSheetWidthPhy = 0;
  theEdgLeft = theEdgTop = theEdgRight = theEdgBottom = 0;
  theOffLeft = theOffTop = theOffRight = theOffBottom = 0;
  theInnerOffsetX = theInnerOffsetY = 0;
  theSheetLength = theSheetWidth = 0;
  theTotalArea = 0;
  theEdgingCuts = ecOptimal;
  theOriginEdgingCuts = oecDefault;
  theKerf = theMinCutDistance = theMinCutSize = 0;
  EdgeCutMarginLeft = EdgeCutMarginTop = EdgeCutMarginRight = EdgeCutMarginBottom = 0;
  AllowEdgeCuts = false;
  MaxGuillotineDepth = 0;
  MaxGuillotineDepthIncludeSheetEdging = false;
  MinShorterRecycle = MinLongerRecycle = PrefShorterRecycle = PrefLongerRecycle = MinUsefulRemnantLength = 0;
  PiecePickMode = spmMatchDimensions;
  MaxStripeWidth = 200000;
  MaxPassThroughLength = 0;
  StripeWidthStep = 10000;
  MinStripeWidthStep = 2500;
  StripeWidthsTimeLimitMs = 250;
  // Zero means no time limit. It also keeps IsPlainSheetCase false, so the deterministic settings
  // need a limit set after Reset.
  MaxTimeMs = 0;
  ComplexityStepMs = 100;
  SheetComplexityStepMs = 1000;
  MaxStripesPerNode = 6;
  HighQualityPrescan = true;
  PrescanMaxImprovements = 30;
  theActivePrescanLimit = 0;
  FrontLoadBreadth = 0;
  FrontLoadDepth = 1;
  RolloutRank = true;
  RolloutBroadth = 12;
  RolloutKeep = 3;
  RolloutCompTier = 1;
  RolloutSeed = false;
  CustomWidthsMaxTotal = 1500;
  CustomWidthsMaxPerHeight = 300;
  TierBudgetProtectionFrac = 0.85;
  StripeMaxDepth = 14;
  // The largest 32-bit value, in effect no cap.
  VFirstPerPathCap = 2147483647;
  StripeMaxBranchesPerFR = 20;
  StripeMaxNodes = 200000;
  StripeMaxCandidates = 0;
  StripeBranchMinTimeMs = 10;
  StripeBranchMaxTimeMs = 20;
  LengthScale = 1;
  theDefects.clear();
  thePieces.clear();
  theTotalQty.clear();
  thePieceIdToIndex.clear();
  theHasGroupOrderConstraints = false;
  theStripeTier = ctDefault;
  theSheetTier.store(ctDefault);
  theBestSolution->Clear();
  theBestWaste = cNoWaste;
  theSearchBestWaste.store(cNoWaste);
  theBestStripeWaste.store(cNoWaste);
  theBestRemnantLength = 0;
  theSearchBestRemnantLength.store(0);
  theLastSheetModeActive.store(false);
  theBestPlan.clear();
  theBestPlanUsedArea = 0;
  ClearCache();
  theProgressState.store(0);
  theTotalJobs = 0;
  theDoneJobs.store(0);
  theLastInfoUpdateTick.store(Now());
  theCancelRequested.store(0);
  theSuspendRequested.store(0);
  theOptimizeThreadId.store(std::thread::id());
  ResetDebugStats();
}

// Clears the counters and times only, not the cache or the best solution; Optimize calls it at the
// start of each run.
void TKvStripOptimizer::ResetDebugStats() {
  theCacheHits.store(0);
  theCachePatterns.store(0);
  theCacheSize.store(0);
  theComplexitySwitches = 0;
  theVariantCount.store(0);
  theTreeNodes.store(0);
  theStripeVariants.store(0);
  theCombinationCount.store(0);
  theVFirstActivations.store(0);
  theImprovementCount.store(0);
  theTotalOptTimeMs.store(0);
  thePreScanTimeMs = theSearchTimeMs = 0;
  theStripeTimeTotalMs.store(0);
  theStripeTimeCount.store(0);
}

// The setters of this group clamp instead of throwing: 1500 is stored as 1000 and -5 as 0.
// SetMinCutDistance and SetMinCutSize below reject bad values.
void TKvStripOptimizer::SetMlRankWindow(std::int32_t aValue) { theMlRankWindow = std::clamp(aValue, 0, 1000); }
void TKvStripOptimizer::SetMlWidthProtectTop(std::int32_t aValue) {
  theMlWidthProtectTop = std::clamp(aValue, 0, 1000);
}
void TKvStripOptimizer::SetMlWidthTailKeep(std::int32_t aValue) { theMlWidthTailKeep = std::clamp(aValue, 0, 1000); }
void TKvStripOptimizer::SetMlWidthRejectBelowMilli(std::int32_t aValue) {
  theMlWidthRejectBelowMilli = std::clamp(aValue, -100000, 100000);
}

void TKvStripOptimizer::SetMinCutDistance(std::int32_t aValue) {
  if (aValue < 0) throw EArgumentOutOfRangeException("MinCutDistance must be non-negative.");
  theMinCutDistance = aValue;
}

void TKvStripOptimizer::SetMinCutSize(std::int32_t aValue) {
  if (aValue < 0) throw EArgumentOutOfRangeException("MinCutSize must be non-negative.");
  theMinCutSize = aValue;
}

// Returns the largest of the four margins, while SetEdgeCutMargin writes all four. Reading and
// writing back is therefore lossy: 5, 0, 0, 0 becomes 5 on every side.
std::int32_t TKvStripOptimizer::EdgeCutMargin() const {
  return std::max({EdgeCutMarginLeft, EdgeCutMarginTop, EdgeCutMarginRight, EdgeCutMarginBottom});
}

void TKvStripOptimizer::SetEdgeCutMargin(std::int32_t aValue) {
  EdgeCutMarginLeft = EdgeCutMarginTop = EdgeCutMarginRight = EdgeCutMarginBottom = aValue;
}

bool TKvStripOptimizer::AnyEdgeCutMargin() const {
  return EdgeCutMarginLeft > 0 || EdgeCutMarginTop > 0 || EdgeCutMarginRight > 0 || EdgeCutMarginBottom > 0;
}

// Derives the usable area from the physical sheet. A length of 3000 with a left edging of 10, no
// right edging and a kerf of 4 leaves 3000 - 14 - 0 = 2986.
void TKvStripOptimizer::SetupSheet(std::int32_t aSheetLength, std::int32_t aSheetWidth, std::int32_t aKerf,
                                   std::int32_t aEdgLeft, std::int32_t aEdgTop, std::int32_t aEdgRight,
                                   std::int32_t aEdgBottom, TEdgingCuts aEdgingCuts,
                                   TOriginEdgingCuts aOriginEdgingCuts) {
  if (aSheetLength < 0 || aSheetWidth < 0 || aKerf < 0 || aEdgLeft < 0 || aEdgTop < 0 || aEdgRight < 0 ||
      aEdgBottom < 0)
    throw EArgumentOutOfRangeException("Sheet dimensions, kerf, and edging dimensions must be non-negative.");
  const auto lOffset = [aKerf](std::int32_t aEdging, const char* aName) {
    // A side without edging has no cut and so loses no kerf. The sum is formed in 64 bits so that
    // it can be checked before it is narrowed.
    return aEdging == 0 ? 0 : RangeChecked(static_cast<std::int64_t>(aEdging) + aKerf, aName);
  };
  // Every check before the first field changes.
  const std::int32_t lLeft = lOffset(aEdgLeft, "left edging plus kerf");
  const std::int32_t lRight = lOffset(aEdgRight, "right edging plus kerf");
  const std::int32_t lTop = lOffset(aEdgTop, "top edging plus kerf");
  const std::int32_t lBottom = lOffset(aEdgBottom, "bottom edging plus kerf");
  theSheetLengthPhy = aSheetLength;
  theSheetWidthPhy = aSheetWidth;
  theKerf = aKerf;
  theEdgLeft = aEdgLeft;
  theEdgTop = aEdgTop;
  theEdgRight = aEdgRight;
  theEdgBottom = aEdgBottom;
  theEdgingCuts = aEdgingCuts;
  theOriginEdgingCuts = aOriginEdgingCuts;
  theOffLeft = lLeft;
  theOffRight = lRight;
  theOffTop = lTop;
  theOffBottom = lBottom;
  theInnerOffsetX = lLeft;
  theInnerOffsetY = lTop;
  // Edgings wider than the sheet give a usable length of 0, not a negative one.
  theSheetLength =
      static_cast<std::int32_t>(std::max<std::int64_t>(static_cast<std::int64_t>(aSheetLength) - lLeft - lRight, 0));
  theSheetWidth =
      static_cast<std::int32_t>(std::max<std::int64_t>(static_cast<std::int64_t>(aSheetWidth) - lTop - lBottom, 0));
  // Widened before multiplying, since the area of two 32-bit sizes can exceed 32 bits.
  theTotalArea = static_cast<std::int64_t>(theSheetLength) * theSheetWidth;
}

// An Id occurs once in thePieces: adding it again raises the quantity, so 3 and then 2 give 5. The
// dimensions, rotation, group and order of the first call stay, and those of the later call are
// ignored.
void TKvStripOptimizer::AddPiece(std::int64_t aId, std::int32_t aLength, std::int32_t aWidth, std::int32_t aQuantity,
                                 bool aCanRotate, std::int32_t aGroup, std::int32_t aOrder, double aWeight,
                                 std::int32_t aPieceOrder) {
  if (aLength <= 0 || aWidth <= 0 || aQuantity <= 0)
    throw EArgumentOutOfRangeException("Piece dimensions and quantity must be positive.");
  for (TPiece& lPiece : thePieces) {
    if (lPiece.Id != aId) continue;
    lPiece.Qty = RangeChecked(static_cast<std::int64_t>(lPiece.Qty) + aQuantity, "merged piece quantity");
    // Zero means not given, so a repeated piece keeps its earlier weight; the same holds for its
    // piece order.
    if (aWeight != 0.0) lPiece.Weight = aWeight;
    if (aPieceOrder != 0) lPiece.PieceOrder = aPieceOrder;
    return;
  }
  thePieces.push_back({aId, aLength, aWidth, aQuantity, aCanRotate, aGroup, aOrder, aWeight, aPieceOrder});
}

void TKvStripOptimizer::AddDefect(std::int32_t aX, std::int32_t aY, std::int32_t aW, std::int32_t aH) {
  if (aX < 0 || aY < 0 || aW <= 0 || aH <= 0)
    throw EArgumentOutOfRangeException("Defect coordinates must be non-negative and dimensions must be positive.");
  // Called for the check alone: the far edges must fit 32 bits so that X + W and Y + H can be
  // formed later.
  RangeChecked(static_cast<std::int64_t>(aX) + aW, "defect right edge");
  RangeChecked(static_cast<std::int64_t>(aY) + aH, "defect bottom edge");
  if (theDefects.size() == theDefects.capacity()) theDefects.reserve(theDefects.size() + 8);
  theDefects.push_back({aX, aY, aW, aH});
}

// Expects thePieces in their final order, since theTotalQty and the map refer to pieces by index.
// Sorting or adding pieces afterwards would make both stale.
void TKvStripOptimizer::BeginSearch() {
  theTotalQty.assign(thePieces.size(), 0);
  thePieceIdToIndex.clear();
  theHasGroupOrderConstraints = false;
  for (std::size_t i = 0; i < thePieces.size(); ++i) {
    theTotalQty[i] = thePieces[i].Qty;
    thePieceIdToIndex[thePieces[i].Id] = static_cast<std::int32_t>(i);
    // Group and order must both be positive; a piece with only one of them sets no constraint.
    if (thePieces[i].Group > 0 && thePieces[i].Order > 0) theHasGroupOrderConstraints = true;
  }
  theStartTime = Now();
  // Zero stands for a run without a start time; one set by Optimize is kept, so the time already
  // spent counts.
  if (theGlobalStartTick == 0) theGlobalStartTick = theStartTime;
  theLastImproveTick.store(theStartTime);
  theOptimizeThreadId.store(std::this_thread::get_id());
}

// Builds the whole text in memory and opens the file last. The pieces appear in their present
// order, which Optimize may have changed, and the settings are those in force at the moment of the
// call.
void TKvStripOptimizer::DumpInputState(const std::string& aFilePath) const {
  std::string t;
  const auto lLine = [&t](const std::string& aText) { t += aText + "\r\n"; };
  const auto lInt = [&](const char* aName, std::int64_t aValue) { lLine(fmt::format("{} = {}", aName, aValue)); };
  lLine("=== TKvStripOptimizer input state ===");
  lLine("");
  lLine("[sheet]");
  lInt("SheetLength", theSheetLengthPhy);
  lInt("SheetWidth", theSheetWidthPhy);
  lInt("Kerf", theKerf);
  lInt("LengthScale", LengthScale);
  lInt("EdgingLeft", theEdgLeft);
  lInt("EdgingTop", theEdgTop);
  lInt("EdgingRight", theEdgRight);
  lInt("EdgingBottom", theEdgBottom);
  lInt("EdgingCuts", theEdgingCuts);
  lInt("OriginEdgingCuts", theOriginEdgingCuts);
  lInt("AllowEdgeCuts", AllowEdgeCuts);
  lInt("MinCutDistance", theMinCutDistance);
  lInt("MinCutSize", theMinCutSize);
  lInt("EdgeCutMargin", EdgeCutMargin());
  lInt("MaxGuillotineDepth", MaxGuillotineDepth);
  lInt("MaxGuillotineDepthIncludeSheetEdging", MaxGuillotineDepthIncludeSheetEdging);
  lLine("");
  lLine("[recycle]");
  lInt("MinShorterRecycle", MinShorterRecycle);
  lInt("MinLongerRecycle", MinLongerRecycle);
  lInt("PrefShorterRecycle", PrefShorterRecycle);
  lInt("PrefLongerRecycle", PrefLongerRecycle);
  lInt("MinUsefulRemnantLength", MinUsefulRemnantLength);
  lLine("");
  lLine("[search]");
  for (const auto& [lName, lValue] :
       std::vector<std::pair<const char*, std::int64_t>>{{"MaxStripeWidth", MaxStripeWidth},
                                                         {"StripeWidthStep", StripeWidthStep},
                                                         {"MinStripeWidthStep", MinStripeWidthStep},
                                                         {"StripeWidthsTimeLimitMs", StripeWidthsTimeLimitMs},
                                                         {"MaxPassThroughLength", MaxPassThroughLength},
                                                         {"MaxTimeMs", MaxTimeMs},
                                                         {"ComplexityStepMs", ComplexityStepMs},
                                                         {"SheetComplexityStepMs", SheetComplexityStepMs},
                                                         {"MaxStripesPerNode", MaxStripesPerNode},
                                                         {"HighQualityPrescan", HighQualityPrescan},
                                                         {"StripeMaxDepth", StripeMaxDepth},
                                                         {"StripeMaxBranchesPerFR", StripeMaxBranchesPerFR},
                                                         {"StripeMaxNodes", StripeMaxNodes},
                                                         {"StripeMaxCandidates", StripeMaxCandidates},
                                                         {"StripeBranchMinTimeMs", StripeBranchMinTimeMs},
                                                         {"StripeBranchMaxTimeMs", StripeBranchMaxTimeMs},
                                                         {"VFirstPerPathCap", VFirstPerPathCap},
                                                         {"CustomWidthsMaxTotal", CustomWidthsMaxTotal},
                                                         {"CustomWidthsMaxPerHeight", CustomWidthsMaxPerHeight}})
    lInt(lName, lValue);
  lLine(fmt::format("TierBudgetProtectionFrac = {:.4f}", TierBudgetProtectionFrac));
  for (const auto& [lName, lValue] :
       std::vector<std::pair<const char*, std::int64_t>>{{"FrontLoadBreadth", FrontLoadBreadth},
                                                         {"FrontLoadDepth", FrontLoadDepth},
                                                         {"PiecePickMode", PiecePickMode},
                                                         {"ThreadCount", ThreadCount},
                                                         {"UseMlPiecePick", UseMlPiecePick},
                                                         {"UseMlWidthPick", UseMlWidthPick},
                                                         {"MlAlways", MlAlways},
                                                         {"MlRankWindow", theMlRankWindow},
                                                         {"WidthPickModel", WidthPickModel}})
    lInt(lName, lValue);
  lLine("");
  lLine(fmt::format("[defects] count={}", theDefects.size()));
  for (std::size_t i = 0; i < theDefects.size(); ++i) {
    const TDefectRect& d = theDefects[i];
    lLine(fmt::format("  defect[{}]: X={} Y={} W={} H={}", i, d.X, d.Y, d.W, d.H));
  }
  lLine("");
  lLine(fmt::format("[pieces] count={}  (FPieces, in optimizer search order)", thePieces.size()));
  lLine("  idx        id     len     wid   qty rot grp ord            weight  pieceOrder");
  for (std::size_t i = 0; i < thePieces.size(); ++i) {
    const TPiece& p = thePieces[i];
    lLine(fmt::format("  {:3d}  {:8d}  {:6d}  {:6d}  {:4d}  {:d}  {:2d}  {:2d}  {:16.1f}  {:6d}", i, p.Id, p.Length,
                      p.Width, p.Qty, p.CanRotate ? 1 : 0, p.Group, p.Order, p.Weight, p.PieceOrder));
  }
  // Binary mode keeps the written line ends as they are on each platform; an existing file is
  // replaced.
  std::ofstream lFile(aFilePath, std::ios::binary | std::ios::trunc);
  if (!lFile) throw EFCreateError(fmt::format("Cannot create file \"{}\".", aFilePath));
  lFile << t;
  // Flushing here brings a write error to light while it can still be thrown; the destructor of
  // the stream would swallow it.
  if (!lFile.flush()) throw EInOutError(fmt::format("Cannot write file \"{}\".", aFilePath));
}

// Stage and percentage share one atomic integer, the stage above the low 8 bits, so both change
// together. Stage 2 at 20 percent is 2 * 256 + 20 = 532.
void TKvStripOptimizer::SetProgress(std::int32_t aPercent, TStage aStage) {
  const std::int32_t lPercent = std::clamp(aPercent, 0, 100);
  std::int32_t lOld = theProgressState.load();
  for (;;) {
    const std::int32_t lOldStage = lOld >> 8;
    // A late report of an earlier stage is dropped, so the stage never goes back within a run.
    if (aStage < lOldStage) return;
    // The percentage only rises, also across stages: 10 reported after 20 leaves 20.
    const std::int32_t lNew = (static_cast<std::int32_t>(aStage) << 8) | std::max(lOld & 0xFF, lPercent);
    if (lNew == lOld) return;
    // On failure lOld receives the current value, so the loop judges the stage and the percentage
    // again against what another thread has stored.
    if (theProgressState.compare_exchange_weak(lOld, lNew)) break;
  }
  UpdateInfo(aStage == stgDone);
}

bool TKvStripOptimizer::IsOptimizingThread() const { return theOptimizeThreadId.load() == std::this_thread::get_id(); }

void TKvStripOptimizer::OfferSuspend() {
  if (!OnReadyForSuspend || theSuspendRequested.load() == 0 || theCancelRequested.load() != 0) return;
  // The exchange takes the request, so one request leads to one callback even if two threads
  // arrive here together.
  if (theSuspendRequested.exchange(0) != 0 && theCancelRequested.load() == 0) OnReadyForSuspend(*this);
}

void TKvStripOptimizer::UpdateInfo(bool aForce) {
  // While helpers run, only the elapsed time is stored; the callback then comes from the slices of
  // SearchInParallel.
  if (theInParallelCnt.load() > 0) {
    if (theGlobalStartTick != 0) theTotalOptTimeMs.store(Now() - theGlobalStartTick);
    return;
  }
  // Suspending is offered on the optimising thread only, and before the time check, so that a
  // request need not wait for the next update to fall due.
  if (IsOptimizingThread() && theInParallelCnt.load() <= 0) OfferSuspend();
  if (!aForce && Now() - theLastInfoUpdateTick.load() < cInfoUpdateMs) return;
  std::lock_guard lLock(theUpdateInfoCS);
  const std::int64_t lNow = Now();
  // Asked again under the lock, because another thread may have reported while this one waited;
  // otherwise two updates would follow each other at once.
  if (!aForce && lNow - theLastInfoUpdateTick.load() < cInfoUpdateMs) return;
  theLastInfoUpdateTick.store(lNow);
  if (theGlobalStartTick != 0) theTotalOptTimeMs.store(lNow - theGlobalStartTick);
  if (OnInfoUpdate) OnInfoUpdate(*this);
}

void TKvStripOptimizer::SetSheetTier(TComplexityTier aTier) {
  // The exchange returns the former tier, so only a real change asks for an update.
  if (theSheetTier.exchange(aTier) != aTier) UpdateInfo(false);
}

// Fewer stripes are kept in the simpler tiers: a setting of 6 gives 2, 4 and 6. The integer
// divisions would give 0 for a setting of 1, hence the floor of 1.
std::int32_t TKvStripOptimizer::StripesKeptPerNode(TComplexityTier aSheetTier) const {
  switch (aSheetTier) {
    case ctSuperSimple: return UseMlPiecePick ? 1 : std::max(MaxStripesPerNode / 3, 1);
    case ctSimple: return std::max(2 * MaxStripesPerNode / 3, 1);
    case ctDefault: return MaxStripesPerNode;
  }
  throw Exception("Unknown sheet tier!");
}

// With a limit of 250 the tiers get 0, 125 and 250 ms.
std::int32_t TKvStripOptimizer::StripeWidthsTimeMs(TComplexityTier aStripeTier) const {
  switch (aStripeTier) {
    case ctSuperSimple: return 0;
    case ctSimple: return StripeWidthsTimeLimitMs / 2;
    case ctDefault: return StripeWidthsTimeLimitMs;
  }
  throw Exception("Unknown stripe tier!");
}

// Scales the depth, node and branch settings by one factor. It falls as the stripe covers more of
// the sheet length and as aU nears aV, each halving it at most, and again with the simpler tiers.
TKvStripOptimizer::TStripeLimits TKvStripOptimizer::StripeSearchLimits(TComplexityTier aTier, std::int32_t aLength,
                                                                       std::int64_t aU, std::int64_t aV) const {
  // Without a sheet length the stripe counts as full length, which gives the smaller limits.
  const double e =
      theSheetLength > 0 ? std::clamp(static_cast<double>(std::max(aLength, 1)) / theSheetLength, 0.0, 1.0) : 1.0;
  const double q =
      std::clamp(static_cast<double>(std::max<std::int64_t>(aU, 0)) / static_cast<double>(aV > 0 ? aV : 1), 0.0, 1.0);
  const double m = aTier == ctSuperSimple ? 0.4 : aTier == ctSimple ? 0.65 : 1.0;
  // A full-length stripe with aU equal to aV in the default tier gives 0.5 * 0.5 * 1 = 0.25, so
  // 200000 nodes become 50000 and 20 branches become 5.
  const double f = (0.5 + 0.5 * (1.0 - e)) * (0.5 + 0.5 * (1.0 - q)) * m;
  const auto lLimit = [f](std::int32_t aSetting, std::int32_t aFloor) {
    const auto lValue = static_cast<std::int64_t>(std::nearbyint(aSetting * f));
    // The floor is applied last and wins over the setting: a StripeMaxDepth of 2 still yields a
    // depth of 4. For the nodes the floor is capped by the setting itself.
    return static_cast<std::int32_t>(std::max<std::int64_t>(std::min<std::int64_t>(lValue, aSetting), aFloor));
  };
  TStripeLimits lLimits;
  lLimits.Depth = lLimit(StripeMaxDepth, 4);
  lLimits.Nodes = lLimit(StripeMaxNodes, std::min(StripeMaxNodes, 1000));
  lLimits.Branches = aTier == ctSuperSimple && UseMlPiecePick ? 1 : lLimit(StripeMaxBranchesPerFR, 2);
  return lLimits;
}

// Finds the guillotine level at which the stripes start when the edging cuts count towards the
// depth. It lists the trims in cutting order and counts the changes of direction among those
// present.
std::int32_t TKvStripOptimizer::StripeStartDepth() const {
  if (!MaxGuillotineDepthIncludeSheetEdging) return 1;
  struct TTrim {
    std::int32_t Dir;
    bool Counted;
  };
  const bool lLeft = theEdgLeft > 0;
  const bool lTop = theEdgTop > 0;
  const bool lRight = theEdgRight > 0;
  const bool lBottom = theEdgBottom > 0;
  std::vector<TTrim> lTrims;
  const bool lTwoFull = theOriginEdgingCuts == oecTwoFullCuts;
  // Two full cuts keep the opposite trims apart in the order; otherwise opposite sides form one
  // step. Any edging mode other than horizontal first is treated as vertical first.
  if (theEdgingCuts == ecHorizontalFirst && lTwoFull)
    lTrims = {{cDirHorizontal, lTop}, {cDirVertical, lLeft}, {cDirHorizontal, lBottom}, {cDirVertical, lRight}};
  else if (theEdgingCuts == ecHorizontalFirst)
    lTrims = {{cDirHorizontal, lTop || lBottom}, {cDirVertical, lLeft || lRight}};
  else if (theEdgingCuts == ecVerticalFirst && lTwoFull)
    lTrims = {{cDirVertical, lLeft}, {cDirHorizontal, lTop}, {cDirVertical, lRight}, {cDirHorizontal, lBottom}};
  else
    lTrims = {{cDirVertical, lLeft || lRight}, {cDirHorizontal, lTop || lBottom}};
  std::int32_t lCount = 0;
  std::int32_t lLastDir = cDirNone;
  for (const TTrim& lTrim : lTrims) {
    if (!lTrim.Counted) continue;
    // Neighbouring trims in the same direction share a level. With left and right edging only, the
    // vertical order with two full cuts counts 1, since the absent top trim is skipped.
    if (lCount == 0 || lTrim.Dir != lLastDir) ++lCount;
    lLastDir = lTrim.Dir;
  }
  if (lCount == 0) return 1;
  // A last vertical trim shares its level with the stripes, a horizontal one puts them a level
  // deeper. All four sides cut vertical first with two full cuts give 4 + 1 = 5.
  return lLastDir == cDirVertical ? lCount : lCount + 1;
}

// The time per branch shrinks evenly with the depth. With a minimum of 10, a maximum of 20 and a
// StripeMaxDepth of 14, depth 0 gets 20 ms, depth 7 gets 15 and depth 14 gets 10.
std::int64_t TKvStripOptimizer::BranchDeadline(std::int64_t aNow, std::int32_t aDepth) const {
  if (StripeMaxDepth <= 0) return aNow + StripeBranchMinTimeMs;
  // A depth at or beyond StripeMaxDepth (the depth limit has a floor above small settings) gets the minimum only.
  const std::int64_t lLeft = std::max<std::int64_t>(static_cast<std::int64_t>(StripeMaxDepth) - aDepth, 0);
  const double lShare = static_cast<double>(lLeft) *
                        (static_cast<double>(StripeBranchMaxTimeMs) - StripeBranchMinTimeMs) / StripeMaxDepth;
  return aNow + StripeBranchMinTimeMs + static_cast<std::int64_t>(std::nearbyint(lShare));
}

namespace {

__extension__ typedef __int128 TInt128;

// The total and the waste of a candidate for the preference orders.
struct TShare {
  std::int64_t Total;
  std::int64_t Waste;
};

// Decides between equal waste shares: fewer VFirstCount, then the wider stripe, then less waste,
// then more used area. Zero means equal in all four, though the layouts may differ.
int CompareTies(const TStripeCandidate& aA, const TStripeCandidate& aB) {
  if (aA.VFirstCount != aB.VFirstCount) return aA.VFirstCount < aB.VFirstCount ? -1 : 1;
  if (aA.FinalWidth != aB.FinalWidth) return aA.FinalWidth > aB.FinalWidth ? -1 : 1;
  if (aA.WasteArea != aB.WasteArea) return aA.WasteArea < aB.WasteArea ? -1 : 1;
  if (aA.UsedArea != aB.UsedArea) return aA.UsedArea > aB.UsedArea ? -1 : 1;
  return 0;
}

// Compares the waste shares by cross multiplication, exact where a division would round. Both
// totals must be positive, as a zero total would make a product vanish; the callers deal with such
// candidates first.
int CompareShares(const TShare& aA, const TShare& aB) {
  const TInt128 lLeft = static_cast<TInt128>(aA.Waste) * aB.Total;
  const TInt128 lRight = static_cast<TInt128>(aB.Waste) * aA.Total;
  if (lLeft < lRight) return -1;
  if (lLeft > lRight) return 1;
  return 0;
}

}  // namespace

// Negative when aA is preferred. Candidates without area come last and equal each other.
int TKvStripOptimizer::CompareStripes(const TStripeCandidate& aA, const TStripeCandidate& aB) {
  const std::int64_t lTotalA = aA.UsedArea + aA.WasteArea;
  const std::int64_t lTotalB = aB.UsedArea + aB.WasteArea;
  if (lTotalA <= 0 || lTotalB <= 0) return lTotalA > 0 ? -1 : lTotalB > 0 ? 1 : 0;
  const TShare lA{lTotalA, std::clamp<std::int64_t>(aA.WasteArea, 0, lTotalA)};
  const TShare lB{lTotalB, std::clamp<std::int64_t>(aB.WasteArea, 0, lTotalB)};
  const int lShares = CompareShares(lA, lB);
  return lShares != 0 ? lShares : CompareTies(aA, aB);
}

// True only if aN is strictly better, so of two equal candidates the one already kept stays. A
// candidate without area never replaces another.
bool TKvStripOptimizer::CachedCandidateBetter(const TStripeCandidate& aN, const TStripeCandidate& aK) {
  const std::int64_t lTotalN = aN.UsedArea + aN.WasteArea;
  const std::int64_t lTotalK = aK.UsedArea + aK.WasteArea;
  if (lTotalN <= 0) return false;
  if (lTotalK <= 0) return true;
  const int lShares = CompareShares({lTotalN, std::max<std::int64_t>(aN.WasteArea, 0)},
                                    {lTotalK, std::max<std::int64_t>(aK.WasteArea, 0)});
  if (lShares != 0) return lShares < 0;
  return CompareTies(aN, aK) < 0;
}

// Scans the entries of one width and hands out the best one that aIsUsable accepts; aCand is
// unchanged when the result is false. The predicate runs under the shared lock, so it must not
// store into or clear the cache.
bool TKvStripOptimizer::LookUpCache(std::int32_t aWidth, const std::function<bool(const TStripeCandidate&)>& aIsUsable,
                                    TStripeCandidate& aCand) {
  std::shared_lock lLock(theStripeCacheLock);
  const auto lFound = theStripeCache.find(aWidth);
  if (lFound == theStripeCache.end()) return false;
  const TStripeCandidate* lKept = nullptr;
  for (const TStripeCandidate& lCached : lFound->second)
    if (aIsUsable(lCached) && (lKept == nullptr || CachedCandidateBetter(lCached, *lKept))) lKept = &lCached;
  if (lKept == nullptr) return false;
  // Copied while the lock is held, because a later push_back may move the entries and leave lKept
  // dangling.
  aCand = *lKept;
  return true;
}

void TKvStripOptimizer::StoreInCache(const TStripeCandidate& aCand) {
  std::unique_lock lLock(theStripeCacheLock);
  theStripeCache[aCand.CandidateWidth].push_back(aCand);
  theCachePatterns.fetch_add(1);
  // A stripe that ended at another width than it was tried with is also filed under its final
  // width, so a lookup for either finds it. Equal widths are stored once to avoid a duplicate.
  if (aCand.FinalWidth != aCand.CandidateWidth) {
    theStripeCache[aCand.FinalWidth].push_back(aCand);
    theCachePatterns.fetch_add(1);
  }
  // Counts the distinct widths, whereas theCachePatterns counts the stored entries.
  theCacheSize.store(static_cast<std::int32_t>(theStripeCache.size()));
}

// Empties the map only; the cache counters are reset by their callers.
void TKvStripOptimizer::ClearCache() {
  std::unique_lock lLock(theStripeCacheLock);
  theStripeCache.clear();
}

// Decides whether the deterministic settings and the rollout apply. The group flag is current only
// after BeginSearch.
bool TKvStripOptimizer::IsPlainSheetCase() const {
  const bool lEdging = theEdgLeft > 0 || theEdgTop > 0 || theEdgRight > 0 || theEdgBottom > 0;
  // A guillotine depth of 0 means no limit and passes, as does 4 or more; depths 1 to 3 do not.
  return !theHasGroupOrderConstraints && MaxTimeMs >= 10000 && theDefects.empty() && !lEdging && !AnyEdgeCutMargin() &&
         MaxPassThroughLength < 1 && (MaxGuillotineDepth < 1 || MaxGuillotineDepth > 3);
}
