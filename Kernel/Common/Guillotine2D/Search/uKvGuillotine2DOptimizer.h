// The guillotine optimiser of one rectangular sheet with rectangular defects: its input model (configuration,
// pieces, defects), the solution it fills, the checks every plan goes through, scoring, and the cut builder that
// turns placements into ordered guillotine cuts, waste and reusable waste. It knows nothing of the project model.
// X runs along the sheet's length, Y along its width; lengths are signed 32-bit, areas 64-bit.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

enum TGuillotineFirstCutDirection : std::uint8_t { gfdAny, gfdHorizontal, gfdVertical };
enum TGuillotineEdgingCutMode : std::uint8_t { gemOptimal, gemAlongLengthFirst, gemAlongWidthFirst };
enum TGuillotineBestSolutionCriterion : std::uint8_t {
  gbscCustom,
  gbscOptimal,
  gbscSmallestSheetArea,
  gbscSmallestWasteArea,
  gbscProductionTime,
  gbscMaximizeReuse,
  gbscNoReuse
};
enum TGuillotineWasteClass : std::uint8_t { gwcPureWaste, gwcReusableMin, gwcReusablePreferred };
enum TGuillotineCutOrientation : std::uint8_t { gcoVertical, gcoHorizontal };
// The grain of the sheet, or a grain direction a piece accepts.
enum TGuillotineStructure : std::uint8_t { gsNone, gsByLength, gsByWidth };
enum TGuillotineSegmentOrderStrategy : std::uint8_t {
  gsosBothVerticalFirst,
  gsosBothHorizontalFirst,
  gsosVerticalOnly,
  gsosHorizontalOnly,
  gsosSegmentSizeDesc,
  gsosSegmentSizeAsc,
  gsosSegmentShorterDimDesc,
  gsosSegmentShorterDimAsc,
  gsosSegmentLongerDimDesc,
  gsosSegmentLongerDimAsc
};
enum TGuillotinePieceOrderStrategy : std::uint8_t {
  gposAll,
  gposLongestEdge,
  gposArea,
  gposShortestEdge,
  gposPriorityArea,
  gposRawLongestEdge
};
enum TGuillotineCutOrderStrategy : std::uint8_t {
  gcosAuto,
  gcosVerticalFirst,
  gcosHorizontalFirst,
  gcosShorterFirst,
  gcosLongerFirst
};
enum TGuillotinePiecePlacementStrategy : std::uint8_t {
  gppsDefault,
  gppsSegmentSizeFit,
  gppsSegmentLongerDimFit,
  gppsSegmentShorterDimFit
};
enum TGuillotinePieceSelectionMode : std::uint8_t { gpsmByDimensions, gpsmByWeight, gpsmByOrder };
enum TGuillotineReusePreallocationMode : std::uint8_t { grpmBoth, grpmRightOnly, grpmBottomOnly, grpmDisabled };
enum TGuillotineReusePreallocationSizeStrategy : std::uint8_t {
  grpsDefault,
  grpsMinimumOnly,
  grpsPreferredOnly,
  grpsNarrow,
  grpsWide,
  grpsAll
};

// A set of TGuillotineStructure, one bit per value.
using TGuillotineStructures = std::uint8_t;
constexpr TGuillotineStructures GuillotineStructureBit(TGuillotineStructure aStructure) {
  return static_cast<TGuillotineStructures>(1u << aStructure);
}
constexpr TGuillotineStructures cAllGuillotineStructures =
    GuillotineStructureBit(gsNone) | GuillotineStructureBit(gsByLength) | GuillotineStructureBit(gsByWidth);

// "No reusable size configured" for the reusable sizes, and the largest signed 32-bit length.
constexpr std::int32_t cGuillotineNoSize = 2147483647;

// The weights of the score terms, in the order of the global configuration's custom criteria.
struct TGuillotineScoreCriteria {
  double WasteWeight = 0.0;
  double RecycledWeight = 0.0;
  double UsedFieldWeight = 0.0;
  double NotUsedWeight = 0.0;
  double FieldWeight = 0.0;
  double LayoutQualityWeight = 0.0;
  double LayoutScoreWeight = 0.0;
  double WasteQualityWeight = 0.0;
};

// The configuration of one run; the member initialisers are the defaults (DefaultGuillotineConfig).
struct TGuillotineConfig {
  std::int32_t SheetLength = 0;
  std::int32_t SheetWidth = 0;
  std::int32_t Kerf = 0;
  // The device's minimum distance between parallel cuts (messages call it MinCutDistance).
  std::int32_t MinParallelGap = 0;
  std::int32_t MinCutSize = 0;
  // The effective minimum edge distance per side: no cut closer than this to that sheet edge.
  std::int32_t EdgeCutMarginLeft = 0;
  std::int32_t EdgeCutMarginTop = 0;
  std::int32_t EdgeCutMarginRight = 0;
  std::int32_t EdgeCutMarginBottom = 0;
  // A cut's kerf may run over the sheet edge.
  bool AllowEdgeCuts = false;
  // The trim strip cut off each side.
  std::int32_t EdgingLeft = 0;
  std::int32_t EdgingTop = 0;
  std::int32_t EdgingRight = 0;
  std::int32_t EdgingBottom = 0;
  TGuillotineEdgingCutMode EdgeCutMode = gemOptimal;
  bool CutLeftAndTopEdgesFirst = false;
  // Deepest guillotine level (0 = unlimited).
  std::int32_t MaxCutDepth = 0;
  TGuillotineFirstCutDirection FirstCutDirection = gfdAny;
  bool CountEdgingInCutDepth = false;
  // Longest vertical and horizontal cut (0 = unlimited).
  std::int32_t MaxVerticalCutLength = 0;
  std::int32_t MaxHorizontalCutLength = 0;
  // Reusable offcut sizes: Length is the longer side, Width the shorter.
  std::int32_t MinReusableLength = cGuillotineNoSize;
  std::int32_t MinReusableWidth = cGuillotineNoSize;
  std::int32_t PreferredReusableLength = cGuillotineNoSize;
  std::int32_t PreferredReusableWidth = cGuillotineNoSize;
  std::int32_t MaxReusableLength = cGuillotineNoSize;
  std::int32_t MaxReusableWidth = cGuillotineNoSize;
  bool MaterialCanHaveStructure = false;
  TGuillotineStructure StockStructure = gsNone;
  bool AllowDefectsInReusables = true;
  TGuillotineSegmentOrderStrategy SegmentOrderStrategy = gsosBothVerticalFirst;
  TGuillotinePieceOrderStrategy PieceOrderStrategy = gposAll;
  TGuillotineCutOrderStrategy CutOrderStrategy = gcosShorterFirst;
  TGuillotinePiecePlacementStrategy PiecePlacementStrategy = gppsDefault;
  TGuillotinePieceSelectionMode PieceSelectionMode = gpsmByDimensions;
  bool EnableSideStripStack = true;
  bool EnableDenseSplitStack = true;
  bool EnableReuseStripPreallocation = true;
  bool EnableRecursivePartition = false;
  bool EnableRowResidualRefinement = true;
  bool EnableConservativeDepthStripes = true;
  bool EnableFinalStripOrientationPack = true;
  TGuillotineReusePreallocationMode ReusePreallocationMode = grpmBoth;
  TGuillotineReusePreallocationSizeStrategy ReusePreallocationSizeStrategy = grpsDefault;
  TGuillotineBestSolutionCriterion BestSolutionCriterion = gbscOptimal;
  // The weights used with gbscCustom.
  TGuillotineScoreCriteria CustomCriteria;
  std::uint32_t TimeoutMS = 30000;
  std::int32_t SearchPrecisionFirstLevel = 20;
  std::int32_t SearchPrecisionNextLevels = 8;
  bool DynamicMethodSwitchEnabled = true;
  std::uint32_t DynamicMethodSwitchThresholdMS = 100;
};

TGuillotineConfig DefaultGuillotineConfig();

struct TGuillotinePiece {
  std::string Id;
  std::int32_t Length = 0;
  std::int32_t Width = 0;
  std::int32_t Quantity = 0;
  std::int32_t Priority = 0;
  bool CanRotate = false;
  // The sheet grain directions the piece accepts.
  TGuillotineStructures Structures = 0;
  // The order group (0 = none) and the piece's order inside it.
  std::int32_t Group = 0;
  std::int32_t Order = 0;
};

struct TGuillotineDefect {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Length = 0;
  std::int32_t Width = 0;
};

struct TGuillotinePlacement {
  std::string PieceId;
  std::int32_t Group = 0;
  std::int32_t Order = 0;
  std::int32_t X = 0;
  std::int32_t Y = 0;
  // As placed.
  std::int32_t Length = 0;
  std::int32_t Width = 0;
  bool Rotated = false;
  std::int32_t Priority = 0;
  // The cut level at which the piece comes free.
  std::int32_t Depth = 0;
};

struct TGuillotineCut {
  TGuillotineCutOrientation Orientation = gcoVertical;
  std::int32_t X1 = 0;
  std::int32_t Y1 = 0;
  std::int32_t X2 = 0;
  std::int32_t Y2 = 0;
  std::int32_t Depth = 0;
  // A trim cut of the sheet's edging.
  bool IsEdgeCut = false;
};

struct TGuillotineWaste {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Length = 0;
  std::int32_t Width = 0;
  TGuillotineWasteClass WasteClass = gwcPureWaste;
  bool HasDefect = false;
};

struct TGuillotineCounters {
  std::int32_t Attempts = 0;
  std::int32_t CandidateCount = 0;
  std::int32_t PlacedCount = 0;
  std::int32_t UnplacedCount = 0;
  std::int32_t VirtualGroups = 0;
  std::int32_t ExpandedVirtualPieces = 0;
  std::int32_t RejectedByDefect = 0;
  std::int32_t RejectedByBounds = 0;
  std::int32_t RejectedByDepth = 0;
  std::int32_t RejectedByCutLength = 0;
  std::int32_t RejectedByKerf = 0;
  std::int32_t RejectedByMinParallelGap = 0;
  std::int32_t RejectedByStructure = 0;
  std::int32_t ReusableDowngradedByDefect = 0;
  std::int32_t OrderGroupCount = 0;
  std::int32_t RejectedByOrder = 0;
};

// The measures of one candidate layout ("field" is area).
struct TGuillotineScoreMetrics {
  std::int64_t SheetField = 0;
  std::int64_t UsedField = 0;
  std::int64_t NotUsedField = 0;
  std::int64_t WastedField = 0;
  std::int64_t RecycledField = 0;
  std::int64_t TotalPieceField = 0;
  double TotalWeightedPieceField = 0.0;
  double PlacedWeightedPieceField = 0.0;
  double UnplacedWeightedPieceField = 0.0;
  std::int64_t DefectField = 0;
  std::int64_t WasteOverDefectField = 0;
  std::int64_t ReusableOverDefectField = 0;
  std::int64_t ReusableDefectClusterOverheadField = 0;
  double EffectiveRecycledField = 0.0;
  std::int32_t ReusableDefectClusterCount = 0;
  std::int32_t PlacementCount = 0;
  std::int32_t PieceCount = 0;
  std::int32_t UnplacedCount = 0;
  std::int32_t WasteCount = 0;
  std::int32_t ReusableWasteCount = 0;
  std::int64_t CutLength = 0;
  double LayoutQuality = 0.0;
  double LayoutScore = 0.0;
  double WasteQuality = 0.0;
  double AllUsedPriorityBonus = 0.0;
};

struct TGuillotineScoreBreakdown {
  double WasteTerm = 0.0;
  double RecycledTerm = 0.0;
  double UsedFieldTerm = 0.0;
  double NotUsedTerm = 0.0;
  double FieldTerm = 0.0;
  double LayoutQualityTerm = 0.0;
  double LayoutScoreTerm = 0.0;
  double WasteQualityTerm = 0.0;
  double PriorityTerm = 0.0;
  double Note = 0.0;
  double Score = 0.0;
};

// A member piece at its offset inside a work piece.
struct TWorkChild {
  std::string PieceId;
  std::int32_t Group = 0;
  std::int32_t Order = 0;
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Length = 0;
  std::int32_t Width = 0;
  bool Rotated = false;
  std::int32_t Priority = 0;
};

// The unit the strategies place: one piece, or several packed together (VirtualPiece).
struct TWorkPiece {
  std::string PieceId;
  std::int32_t Length = 0;
  std::int32_t Width = 0;
  std::int32_t Priority = 0;
  bool CanRotate = false;
  TGuillotineStructures Structures = 0;
  std::int32_t Group = 0;
  std::int32_t Order = 0;
  bool VirtualPiece = false;
  std::int32_t InputIndex = 0;
  std::vector<TWorkChild> Children;
};

// A half-open rectangle [X, Right) x [Y, Bottom).
struct TSegmentRect {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
};

// One planned layout with its cuts in cutting order, its classified waste and its figures. A plain value: copying
// it copies every list (the solution copy of the strategies).
class TGuillotineSolution {
 public:
  // Status "planning", every list and text empty, every figure 0.
  void Clear() { *this = TGuillotineSolution(); }

  std::vector<TGuillotinePlacement> Placements;
  std::vector<TGuillotineCut> Cuts;
  std::vector<TGuillotineWaste> Waste;
  std::vector<TGuillotineWaste> ReusableWaste;
  std::vector<std::string> UnplacedPieceIds;
  // "planning", "ok", "cancelled", "no_solution" or "error".
  std::string Status = "planning";
  std::string MessageText;
  double Score = 0.0;
  double Note = 0.0;
  bool ConstructionFailed = false;
  std::string ConstructionFailedPieceId;
  // The signature of the layout the cuts were built for; 0 = not built.
  std::uint64_t CutsBuiltSignature = 0;
  TGuillotineScoreMetrics Metrics;
  TGuillotineScoreBreakdown Breakdown;
  TGuillotineCounters Counters;
  std::int64_t ElapsedMS = 0;
};

using TGuillotineScorer = std::function<void(const TGuillotineConfig& aConfig, const TGuillotineScoreMetrics& aMetrics,
                                             TGuillotineScoreBreakdown& aBreakdown)>;
using TGuillotineProgressCallback =
    std::function<void(std::int32_t aCurrentStep, std::int32_t aTotalSteps, std::int64_t aCandidateCount)>;
using TGuillotineFoundBetterCallback = std::function<void(const TGuillotineSolution& aSolution)>;
using TGuillotineNotifyCallback = std::function<void()>;
// A steady clock in milliseconds; only differences of its readings count.
using TGuillotineClock = std::function<std::int64_t()>;

namespace g2d {
class TGuillotineDriver;
}

class TKvGuillotine2DOptimizer {
 public:
  TKvGuillotine2DOptimizer();

  // Plans the sheet: every strategy in its order on the sheet and on its transposed copy, the best kept and
  // post-processed, a piece that made cut building fail set aside and the search run again. Fills aSolution and
  // returns whether its status is "ok"; EArgumentNilException "ASolution" without one. The piece list is the same
  // afterwards.
  bool Optimize(TGuillotineSolution* aSolution);

  void ClearPieces() { FPieces.clear(); }
  void ClearDefects() { FDefects.clear(); }
  // An empty Structures set accepts every grain; a piece without a positive quantity, length and width is dropped.
  void AddPiece(const TGuillotinePiece& aPiece);
  // A negative length or width is turned into a positive one at the other corner; an empty defect is dropped.
  void AddDefect(const TGuillotineDefect& aDefect);
  const std::vector<TGuillotinePiece>& Pieces() const { return FPieces; }
  const std::vector<TGuillotineDefect>& Defects() const { return FDefects; }

  // From any thread: the run stops at its next check.
  void Cancel();
  void RequestSuspend();
  void ResetControlRequests();
  bool GetCancelled() const;

  static TGuillotineScoreCriteria DefaultCriteria(TGuillotineBestSolutionCriterion aCriterion);
  // The sum of the nine clamped score terms; higher is better. Note = Score.
  static void DefaultScore(const TGuillotineConfig& aConfig, const TGuillotineScoreMetrics& aMetrics,
                           TGuillotineScoreBreakdown& aBreakdown);

  // The clock the deadlines read; by default the kernel's monotonic timer (which a test can replace as a whole).
  void SetClock(TGuillotineClock aClock);
  // Starts the run's stopwatch.
  void StartStopwatch();
  std::int64_t ElapsedMS() const;
  // CheckSuspendPoint, then whether the run is cancelled or its TimeoutMS has passed.
  bool StopRequested();
  // The clock reading at which the rest of TimeoutMS runs out (at least 1 ms ahead); 0 without a time limit.
  std::int64_t Deadline() const;
  std::int64_t Now() const { return theClock(); }

  // Progress and the other notifications of the run.
  void StepProgress();
  void NotifyFoundBetter(const TGuillotineSolution* aSolution) const;
  // Calls the ready-for-suspend callback when a suspension was requested and the run is not cancelled.
  void CheckSuspendPoint();

  TGuillotineConfig FConfig;
  TGuillotineScorer FScorer;
  std::int64_t FCandidateCount = 0;
  std::int32_t FCurrentStep = 0;
  std::int32_t FTotalSteps = 0;
  TGuillotineProgressCallback FOnProgress;
  TGuillotineFoundBetterCallback FOnFoundBetter;
  TGuillotineNotifyCallback FOnReadyForSuspend;

 private:
  friend class g2d::TGuillotineDriver;

  std::vector<TGuillotinePiece> FPieces;
  std::vector<TGuillotineDefect> FDefects;
  std::atomic<int> FCancelRequested{0};
  std::atomic<int> FSuspendRequested{0};
  TGuillotineClock theClock;
  std::int64_t theStart = 0;
};

// The routines of the unit that the strategies, the cut builder and their tests share.
namespace g2d {

// ---- Input -------------------------------------------------------------------------------------------------------

// Refuses the settings the optimiser cannot honour (EArgumentException, ERangeError) and mends the rest in place.
void NormalizeConfig(TGuillotineConfig& aConfig);

// The usable area after the edging and its cuts: [Left, Right) x [Top, Bottom).
struct TInnerArea {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
};
TInnerArea InnerArea(const TGuillotineConfig& aConfig);

// ERangeError "%s value %s exceeds the Guillotine signed 32-bit length range." above 2147483647.
std::int32_t ToGuillotineLength(std::uint32_t aValue, const std::string& aName);
// aCoordinate + aKerf; EArgumentException for a negative one, ERangeError when the sum leaves 32 bits.
std::int32_t AddKerfChecked(std::int32_t aCoordinate, std::int32_t aKerf, const std::string& aName);

// ---- Geometry and arithmetic -------------------------------------------------------------------------------------

inline std::int32_t NonNegative(std::int32_t aValue) { return aValue < 0 ? 0 : aValue; }
// Open-interval overlap of (X, Y, Length, Width) rectangles: touching rectangles do not overlap.
bool RectsOverlap(std::int32_t aX1, std::int32_t aY1, std::int32_t aL1, std::int32_t aW1, std::int32_t aX2,
                  std::int32_t aY2, std::int32_t aL2, std::int32_t aW2);
std::int64_t OverlapArea(std::int32_t aX1, std::int32_t aY1, std::int32_t aL1, std::int32_t aW1, std::int32_t aX2,
                         std::int32_t aY2, std::int32_t aL2, std::int32_t aW2);
inline std::int64_t RectArea(std::int32_t aLength, std::int32_t aWidth) {
  return aLength <= 0 || aWidth <= 0 ? 0 : std::int64_t{aLength} * aWidth;
}
bool FitsMinCutSize(const TGuillotineConfig& aConfig, std::int32_t aA, std::int32_t aB);
std::int64_t TotalDemandArea(const std::vector<TGuillotinePiece>& aPieces);
bool HasOrderGroups(const std::vector<TGuillotinePiece>& aPieces);
std::int64_t PlacedArea(const TGuillotineSolution& aSolution);
// aB / aA, 0 when aA <= 0.
double SafeRatio(double aA, double aB);
// 1 + 11 p / (p + 100) for a positive priority, else 1.
double PriorityFactor(std::int32_t aPriority);
std::int64_t PriorityWeightMilli(std::int32_t aPriority);
std::int64_t WeightedArea(std::int32_t aPriority, std::int64_t aArea);
double Clamp01(double aValue);
bool HasEdging(const TGuillotineConfig& aConfig);
bool EdgingTakesCutLevel(const TGuillotineConfig& aConfig);
std::int32_t CutLength(const TGuillotineCut& aCut);
bool SameCutLine(const TGuillotineCut& aA, const TGuillotineCut& aB);

// How two cuts lie to each other.
enum TParallelCutGap : std::uint8_t {
  pcgNone = 0,        // no conflict
  pcgCollinear = 1,   // on the same line but not the same segment
  pcgInsideKerf = 2,  // closer than one kerf
  pcgBelowMinGap = 3  // the gap after the kerf is below the minimum
};
// aGap is the distance after the kerf when the cuts are further apart than one kerf, else 0.
TParallelCutGap CheckParallelCutGap(const TGuillotineCut& aA, const TGuillotineCut& aB, std::int32_t aKerf,
                                    std::int64_t& aGap, bool aAllowKerfOverlap, std::int32_t aMinGap);
bool CutRespectsEdgeMargins(const TGuillotineConfig& aConfig, bool aHorizontal, std::int32_t aPosition,
                            std::int32_t aSpanStart, std::int32_t aSpanEnd);

// ---- Grain -------------------------------------------------------------------------------------------------------

TGuillotineStructure SwapStructure(TGuillotineStructure aStructure);
TGuillotineStructures RotateStructures(TGuillotineStructures aStructures);
TGuillotineStructure EffectiveStockStructure(const TGuillotineConfig& aConfig, bool aTransposed);
bool StructureAllowed(const TGuillotineConfig& aConfig, TGuillotineStructures aPieceStructures, bool aTransposed);

// ---- Work pieces and small lists ---------------------------------------------------------------------------------

TWorkPiece MakeWorkPiece(const TGuillotinePiece& aPiece, std::int32_t aInputIndex);
inline std::int64_t WorkPieceArea(const TWorkPiece& aPiece) { return RectArea(aPiece.Length, aPiece.Width); }
bool AddUniqueInt(std::vector<std::int32_t>& aList, std::int32_t aValue);
void SortUniqueInts(std::vector<std::int32_t>& aList);

// ---- Scoring -----------------------------------------------------------------------------------------------------

// The quality in 0..1 of an offcut dimension against the minimum and preferred reusable sizes.
double WasteSizeQuality(std::int32_t aValue, std::int32_t aMinimum, std::int32_t aPreferred, std::int32_t aScale);
// The bounding-box area of the defect clusters inside a rectangle (clusters closer than the shorter cut-length
// limit join), and their number.
std::int64_t DefectClusterOverhead(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                                   const TGuillotineWaste& aRect, std::int32_t& aClusters);

// ---- The transposed sheet ----------------------------------------------------------------------------------------

TGuillotineConfig TransposeConfig(const TGuillotineConfig& aConfig);
void AddTransposedPiece(std::vector<TGuillotinePiece>& aPieces, const TGuillotinePiece& aPiece);
TGuillotineDefect TransposeDefect(const TGuillotineDefect& aDefect);
TGuillotinePlacement TransposePlacement(const TGuillotinePlacement& aPlacement);
TGuillotineWaste TransposeWaste(const TGuillotineWaste& aWaste);
TGuillotineCut TransposeCut(const TGuillotineCut& aCut);
void TransposeSolution(TGuillotineSolution& aSolution);
bool AnyDefectOverlaps(const std::vector<TGuillotineDefect>& aDefects, std::int32_t aX, std::int32_t aY,
                       std::int32_t aLength, std::int32_t aWidth);
std::int64_t DefectOverlapSum(const std::vector<TGuillotineDefect>& aDefects, std::int32_t aX, std::int32_t aY,
                              std::int32_t aLength, std::int32_t aWidth);

// ---- Plan checks -------------------------------------------------------------------------------------------------
// They never raise on a bad plan: they return false and leave the reason in the solution's MessageText.

bool TryAddPlacement(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                     const std::vector<TGuillotineDefect>& aDefects, const TGuillotinePlacement& aPlacement,
                     TGuillotineSolution& aSolution);
// Replaces the placement at aIndex when the new one passes the checks against all the others.
bool ReplacePlacement(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                      const std::vector<TGuillotineDefect>& aDefects, const TGuillotinePlacement& aPlacement,
                      std::size_t aIndex, TGuillotineSolution& aSolution);
// Places every child of a work piece at (aX, aY), turned with it when aTurned: all of them or none.
bool PlaceWorkPiece(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                    const std::vector<TGuillotineDefect>& aDefects, std::int32_t aX, std::int32_t aY, bool aTurned,
                    const TWorkPiece& aWorkPiece, TGuillotineSolution& aSolution);
bool TryAddWaste(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                 TGuillotineSolution& aSolution, bool aReusable, const TGuillotineWaste& aWaste);
// Back to "planning": cuts, waste and figures dropped; placements and counters kept.
void InvalidatePlan(TGuillotineSolution& aSolution);
// The first piece of that id, compared without regard to case; nullptr when there is none.
const TGuillotinePiece* FindPiece(const std::vector<TGuillotinePiece>& aPieces, const std::string& aId);
bool SameId(const std::string& aA, const std::string& aB);
void AddCutUnique(TGuillotineSolution& aSolution, TGuillotineCutOrientation aOrientation, std::int32_t aPosition,
                  std::int32_t aStart, std::int32_t aEnd, std::int32_t aDepth, bool aIsEdgeCut);
// One id per demanded unit that has no placement.
void RecordUnplacedIds(const std::vector<TGuillotinePiece>& aPieces, TGuillotineSolution& aSolution);
bool AtLeastSize(std::int32_t aLength, std::int32_t aWidth, std::int32_t aMinLength, std::int32_t aMinWidth);
bool WithinSize(std::int32_t aLength, std::int32_t aWidth, std::int32_t aMaxLength, std::int32_t aMaxWidth);
TGuillotineWasteClass ReusableClass(const TGuillotineConfig& aConfig, std::int32_t aLength, std::int32_t aWidth);

// ---- Cuts and waste ----------------------------------------------------------------------------------------------

// Builds the cuts, waste and reusable waste of the solution's placements and proves the layout can be cut: on
// success Status "ok" with metrics; on failure ConstructionFailed with the reason in MessageText (and the piece to
// blame in ConstructionFailedPieceId where there is one). aSearch lets the cut-plan search and the cut-order
// variants run, aVariants tries the other cut orders after a successful build, aExact lets the cut-plan search
// choose a segment's first action.
void BuildWasteAndCuts(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                       const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution& aSolution, bool aSearch,
                       bool aVariants, bool aExact);
// The release order of ordered piece groups along the solution's cuts; false with the reason in aMessage.
bool CheckOrderSequence(const TGuillotineConfig& aConfig, const TGuillotineSolution& aSolution, std::string& aMessage);
// The calls after which the exhaustive cut-plan search gives up on a segment.
constexpr std::int32_t cCutPlanSearchCallLimit = 20000;

// ---- Evaluation --------------------------------------------------------------------------------------------------

void ComputeMetrics(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                    const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution& aSolution);
void ApplyScore(const TGuillotineConfig& aConfig, const TGuillotineScorer& aScorer, TGuillotineSolution& aSolution);

// ---- Per-thread state --------------------------------------------------------------------------------------------

// What a run keeps per thread, so that optimisers on several worker threads do not meet.
struct TGuillotineThreadState {
  // The unfiltered piece list of the running call (demand is counted against it); nullptr outside a call.
  const std::vector<TGuillotinePiece>* MetricsPieces = nullptr;
  // The stripe strategy's piece order code and variant flag.
  std::int32_t PieceOrderCode = 0;
  bool PieceOrderVariant = true;
  bool StrictGap = false;
  // Work done on this thread: cut-plan searches begun and those that reached their call limit.
  std::int64_t WorkCounter = 0;
  // Placeable (piece, orientation) pairs the recursive partition looked at.
  std::int64_t ExaminedCandidates = 0;
  std::int64_t CutPlanSearches = 0;
  std::int64_t CutPlanSearchesCapped = 0;
};
TGuillotineThreadState& ThreadState();

// The piece list metrics count demand against: the registered unfiltered list when there is one, else aPieces.
const std::vector<TGuillotinePiece>& MetricsPieceList(const std::vector<TGuillotinePiece>& aPieces);

// Sets one per-thread value for its lifetime and puts the old value back on every way out, also an exception.
template <class T>
class TScopedThreadValue {
 public:
  TScopedThreadValue(T& aSlot, T aValue) : theSlot(aSlot), theOld(std::exchange(aSlot, std::move(aValue))) {}
  ~TScopedThreadValue() { theSlot = std::move(theOld); }
  TScopedThreadValue(const TScopedThreadValue&) = delete;
  TScopedThreadValue& operator=(const TScopedThreadValue&) = delete;

 private:
  T& theSlot;
  T theOld;
};

// Registers the unfiltered piece list of a call on this thread while it lives.
class TScopedMetricsPieceList {
 public:
  explicit TScopedMetricsPieceList(const std::vector<TGuillotinePiece>& aPieces)
      : theValue(ThreadState().MetricsPieces, &aPieces) {}

 private:
  TScopedThreadValue<const std::vector<TGuillotinePiece>*> theValue;
};

}  // namespace g2d
