// The learned part of the variant score of the "ostra" search: the 33 features of a candidate and the built-in
// ensemble of 30 regression trees that maps them to an estimate, with the process-wide switch that turns it on.
#pragma once

#include <array>
#include <cstdint>

class TKvOstraCandidate;

namespace ostra {

inline constexpr int cMlFeatureCount = 33;
inline constexpr int cMlTreeCount = 30;
inline constexpr int cMlNodesPerTree = 31;
inline constexpr int cMlNodeCount = cMlTreeCount * cMlNodesPerTree;

using TMlFeatures = std::array<double, cMlFeatureCount>;

// Indices of the features in the vector.
enum TMlFeature : std::int16_t {
  mfScore,
  mfCost,
  mfLayoutCost,
  mfWasteFieldNorm,
  mfRecyclableWasteFieldNorm,
  mfCount,
  mfRemainingPositiveCredit,
  mfVertShiftCount,
  mfHorzShiftCount,
  mfTotalShiftNorm,
  mfRecyclableWasteCount,
  mfSegLengthMm,
  mfSegWidthMm,
  mfSegAreaRatio,
  mfSegPosXRatio,
  mfSegPosYRatio,
  mfOptimisticUpperBound,
  mfHeuristicSearchOrderScore,
  mfReusableLift,
  mfIsDominantPriorityReuse,
  mfIsFastMethod,
  mfPiecesRemainingRatio,
  mfDeltaScore,
  mfDeltaCost,
  mfDeltaLayoutCost,
  mfDeltaWasteFieldNorm,
  mfDeltaCount,
  mfActionKind,
  mfActionPieceLengthNorm,
  mfActionPieceWidthNorm,
  mfActionRotated,
  mfActionCutDirection,
  mfActionAddExcessWaste,
};

// The feature's name as traces and the training tool spell it ("score", "seg_width_mm", ...).
const char* MlFeatureName(int aFeature);

// What the features need beyond the candidate.
struct TMlFeatureContext {
  double SheetField = 0.0;
  double SheetLength = 0.0;
  double SheetWidth = 0.0;
  double UnitsPerMm = 100.0;
  // The total cut-shift limit.
  double ShiftNorm = 0.0;
  double OptimisticUpperBound = 0.0;
  double SearchOrderScore = 0.0;
  double ReusableLift = 0.0;
  bool IsDominantPriorityReuse = false;
  bool IsFastMethod = false;
  // Pieces of the lane searched (the independent priority lane, or all pieces).
  std::int32_t LaneCount = 0;
};

TMlFeatures BuildMlFeatures(const TKvOstraCandidate& aCandidate, const TMlFeatureContext& aContext);

// One node of the ensemble's table. A decision node sends a feature at or below its threshold to the left child
// and anything else (NaN too) to the right one; a leaf adds its value.
struct TMlNode {
  bool Leaf = false;
  std::int16_t Feature = 0;
  double Threshold = 0.0;
  std::int32_t Left = 0;
  std::int32_t Right = 0;
  double Value = 0.0;
};

// The table: tree t in nodes 31t .. 31t + 30, its root first, each a complete tree of depth 4.
const std::array<TMlNode, cMlNodeCount>& MlNodeTable();

// The sum of the leaves the features reach in the 30 trees (base value 0).
double ScoreEmbeddedEnsemble(const TMlFeatures& aFeatures);

// From here on the ensemble walks aTable (kept by the caller) instead of the built-in table; nullptr: the built-in
// table again. Lets the training tool compare a trained table with the built-in one in one program; set only while
// no search runs.
void SetMlTableOverride(const std::array<TMlNode, cMlNodeCount>* aTable);

// The switch of the learned score, set from the "mlEmbedded" option whenever a run is configured and read by
// every search thread.
void SetMlEmbedded(bool aOn);
bool IsMlEmbedded();

}  // namespace ostra
