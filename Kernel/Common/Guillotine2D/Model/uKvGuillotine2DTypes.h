// The records of the guillotine optimiser: its settings, pieces, defects, placements, cuts, waste, figures and
// the solution they make up, the work pieces the strategies place, and the callbacks of a run. Plain values that
// every unit of the family shares; they include nothing of it. X runs along the sheet's length, Y along its width;
// lengths are signed 32-bit, areas 64-bit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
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

inline TGuillotineConfig DefaultGuillotineConfig() { return {}; }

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
