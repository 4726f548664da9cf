// What the guillotine optimiser does with its records around a plan: the settings refused or mended, the usable
// area, the arithmetic and overlap of rectangles and cuts, grain, work pieces, offcut quality, the transposed sheet
// and the state a run keeps per thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Guillotine2D/Model/uKvGuillotine2DTypes.h"

// The routines of the records that the strategies, the cut builder and their tests share.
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
// Open-interval overlap of (X, Y, Length, Width) rectangles: touching rectangles do not overlap. Unlike
// KvRectsOverlap, a rectangle of zero extent strictly inside the other overlaps it; kept so that no search
// decision changes.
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
