/*
 * Turns a candidate into a vector of numbers and sums what 30 small decision trees say about it.
 * BuildMlFeatures fills the vector from the candidate and the context, and ScoreEmbeddedEnsemble
 * walks the trees with it. The trees lie in one flat table that is built at compile time and never
 * written afterwards. Two process-wide atomics are the shared state: the on/off switch, which the
 * scoring itself does not test, and a pointer that can put another table in place of the built-in
 * one.
 */
#include "Ostra/Search/uKvOstraLearnedScore.h"

#include <atomic>

#include "Ostra/Model/uKvOstraCandidate.h"

namespace ostra {

namespace {

// The order must match TMlFeature, because MlFeatureName uses the feature's index directly. The
// array's size is fixed, so a name too few would compile and leave a null pointer at the end.
constexpr const char* cFeatureNames[cMlFeatureCount] = {"score",
                                                        "cost",
                                                        "layout_cost",
                                                        "waste_field_norm",
                                                        "recyclable_waste_field_norm",
                                                        "count",
                                                        "remaining_positive_credit",
                                                        "vert_shift_count",
                                                        "horz_shift_count",
                                                        "total_shift_norm",
                                                        "recyclable_waste_count",
                                                        "seg_length_mm",
                                                        "seg_width_mm",
                                                        "seg_area_ratio",
                                                        "seg_pos_x_ratio",
                                                        "seg_pos_y_ratio",
                                                        "optimistic_upper_bound",
                                                        "heuristic_search_order_score",
                                                        "reusable_lift",
                                                        "is_dominant_priority_reuse",
                                                        "is_fast_method",
                                                        "pieces_remaining_ratio",
                                                        "delta_score",
                                                        "delta_cost",
                                                        "delta_layout_cost",
                                                        "delta_waste_field_norm",
                                                        "delta_count",
                                                        "action_kind",
                                                        "action_piece_length_norm",
                                                        "action_piece_width_norm",
                                                        "action_rotated",
                                                        "action_cut_direction",
                                                        "action_add_excess_waste"};

// The child positions are indices into the whole table of all trees, not offsets within one tree.
// For the first tree, which starts at 0, the two are the same.
constexpr TMlNode Split(TMlFeature aFeature, double aThreshold, std::int32_t aLeft, std::int32_t aRight) {
  return {false, aFeature, aThreshold, aLeft, aRight, 0.0};
}
constexpr TMlNode Leaf(double aValue) { return {true, 0, 0.0, 0, 0, aValue}; }

// The first tree carries the bulk of the estimate: a step function of the score, refined at the top by the open
// segment's width and the optimistic upper bound.
constexpr TMlNode cTree0[cMlNodesPerTree] = {
    Split(mfScore, 4236713.529, 1, 16),
    Split(mfScore, 1618290.83, 2, 9),
    Split(mfScore, 513616.9068, 3, 6),
    Split(mfScore, 177981.7546, 4, 5),
    Leaf(1312999.064),
    Leaf(1332473.887),
    Split(mfScore, 1002952.827, 7, 8),
    Leaf(1352918.666),
    Leaf(1380273.57),
    Split(mfScore, 2787238.842, 10, 13),
    Split(mfScore, 2190192.728, 11, 12),
    Leaf(1416273.644),
    Leaf(1444453.726),
    Split(mfScore, 3719907.368, 14, 15),
    Leaf(1486903.744),
    Leaf(1518421.625),
    Split(mfScore, 14123846.77, 17, 24),
    Split(mfScore, 8134180.414, 18, 21),
    Split(mfScore, 6266343.56, 19, 20),
    Leaf(1583590.756),
    Leaf(1673264.78),
    Split(mfScore, 10493914.32, 22, 23),
    Leaf(1777675.763),
    Leaf(1932790.018),
    Split(mfScore, 16757442.25, 25, 28),
    Split(mfSegWidthMm, 2073.225, 26, 27),
    Leaf(2041468.476),
    Leaf(2238819.191),
    Split(mfOptimisticUpperBound, 123509783.2, 29, 30),
    Leaf(2386954.535),
    Leaf(2724468.373),
};

// The score thresholds at the roots of the correction trees that are known; the corrections themselves are not
// trained yet, so every leaf of trees 1 to 29 is 0 and the ensemble is the first tree alone.
constexpr double cCorrectionRootThresholds[] = {4363661.858, 4574216.104};

// A complete tree of depth 4 in pre-order from aIndex on (the layout of the first tree); returns the next index.
constexpr std::int32_t LayOutCorrectionTree(std::array<TMlNode, cMlNodeCount>& aTable, std::int32_t aIndex, int aDepth,
                                            double aRootThreshold) {
  // Four levels of decisions above 16 leaves make 1 + 2 + 4 + 8 + 16 = 31 nodes, exactly
  // cMlNodesPerTree, so a tree fills its share of the table and does not run into the next.
  if (aDepth == 4) {
    aTable[aIndex] = Leaf(0.0);
    return aIndex + 1;
  }
  // The left child directly follows its parent. Where the right one starts is known only once the
  // whole left subtree is laid out, so the node itself is written after it. For the root at 31,
  // the left subtree takes 32 to 46 and the right one starts at 47.
  const std::int32_t lLeft = aIndex + 1;
  const std::int32_t lRight = LayOutCorrectionTree(aTable, lLeft, aDepth + 1, 0.0);
  aTable[aIndex] = Split(mfScore, aDepth == 0 ? aRootThreshold : 0.0, lLeft, lRight);
  return LayOutCorrectionTree(aTable, lRight, aDepth + 1, 0.0);
}

constexpr std::array<TMlNode, cMlNodeCount> BuildTable() {
  std::array<TMlNode, cMlNodeCount> lTable{};
  for (int i = 0; i < cMlNodesPerTree; ++i) lTable[i] = cTree0[i];
  for (int t = 1; t < cMlTreeCount; ++t) {
    const int lKnown = static_cast<int>(sizeof(cCorrectionRootThresholds) / sizeof(double));
    // Trees 1 and 2 take the two listed thresholds; from tree 3 on the root splits at 0 like the
    // inner nodes.
    const double lRoot = t - 1 < lKnown ? cCorrectionRootThresholds[t - 1] : 0.0;
    LayOutCorrectionTree(lTable, t * cMlNodesPerTree, 0, lRoot);
  }
  return lTable;
}

// Being constexpr, the table is complete before any code runs, so threads can read it without a
// lock.
constexpr std::array<TMlNode, cMlNodeCount> cTable = BuildTable();

std::atomic<bool> theMlEmbedded{true};
// Null means the built-in table. The pointer does not own what it points to.
std::atomic<const std::array<TMlNode, cMlNodeCount>*> theTableOverride{nullptr};

}  // namespace

// An index outside the range is caught here instead of reading past the array.
const char* MlFeatureName(int aFeature) {
  return aFeature >= 0 && aFeature < cMlFeatureCount ? cFeatureNames[aFeature] : "";
}

const std::array<TMlNode, cMlNodeCount>& MlNodeTable() { return cTable; }

double ScoreEmbeddedEnsemble(const TMlFeatures& aFeatures) {
  // The pointer is read once per call, so all trees of one sum come from the same table even if
  // the override changes meanwhile. The acquire pairs with the release in SetMlTableOverride and
  // makes the table's contents visible along with its address.
  const std::array<TMlNode, cMlNodeCount>* lOverride = theTableOverride.load(std::memory_order_acquire);
  const std::array<TMlNode, cMlNodeCount>& lTable = lOverride != nullptr ? *lOverride : cTable;
  double lSum = 0.0;
  for (int t = 0; t < cMlTreeCount; ++t) {
    // The walk starts at the tree's root. In the first tree a score of 2000000 goes from node 0 to
    // 1, 9, 10 and 11 and adds 1416273.644. The walk has no bounds check, so an override table
    // must have valid child indices and end each path in a leaf.
    const TMlNode* n = &lTable[t * cMlNodesPerTree];
    while (!n->Leaf) n = &lTable[aFeatures[n->Feature] <= n->Threshold ? n->Left : n->Right];
    lSum += n->Value;
  }
  return lSum;
}

TMlFeatures BuildMlFeatures(const TKvOstraCandidate& aCandidate, const TMlFeatureContext& aContext) {
  TMlFeatures x{};
  // Without a sheet area the divisor is 1, so the area features stay plain areas instead of
  // becoming infinite or NaN.
  const double d = aContext.SheetField > 0 ? aContext.SheetField : 1.0;
  const double lScore = aCandidate.GetScore();
  const double lCost = aCandidate.GetCost();
  const double lLayoutCost = aCandidate.GetLayoutCost();
  const double lCount = aCandidate.Count();
  x[mfScore] = lScore;
  x[mfCost] = lCost;
  x[mfLayoutCost] = lLayoutCost;
  x[mfWasteFieldNorm] = static_cast<double>(aCandidate.GetWasteField()) / d;
  x[mfRecyclableWasteFieldNorm] = static_cast<double>(aCandidate.GetRecyclableWasteField()) / d;
  x[mfCount] = lCount;
  x[mfRemainingPositiveCredit] = aCandidate.GetRemainingPositiveCredit();
  x[mfVertShiftCount] = aCandidate.GetVertShiftCount();
  x[mfHorzShiftCount] = aCandidate.GetHorzShiftCount();
  x[mfTotalShiftNorm] = aContext.ShiftNorm > 0
                            ? (aCandidate.GetHorzShiftCount() + aCandidate.GetVertShiftCount()) / aContext.ShiftNorm
                            : 0.0;
  x[mfRecyclableWasteCount] = static_cast<double>(aCandidate.GetRecyclableWaste().size());
  // A candidate without an open segment leaves the five segment features at the 0 they were
  // initialized with.
  if (const TKvSegment* s = aCandidate.GetSegment()) {
    x[mfSegLengthMm] = s->GetLength() / aContext.UnitsPerMm;
    x[mfSegWidthMm] = s->GetWidth() / aContext.UnitsPerMm;
    // The cast comes before the multiplication so that the product is formed in double and cannot
    // overflow an integer.
    x[mfSegAreaRatio] = static_cast<double>(s->GetLength()) * s->GetWidth() / d;
    x[mfSegPosXRatio] = aContext.SheetLength > 0 ? s->GetPosX() / aContext.SheetLength : 0.0;
    x[mfSegPosYRatio] = aContext.SheetWidth > 0 ? s->GetPosY() / aContext.SheetWidth : 0.0;
  }
  x[mfOptimisticUpperBound] = aContext.OptimisticUpperBound;
  x[mfHeuristicSearchOrderScore] = aContext.SearchOrderScore;
  x[mfReusableLift] = aContext.ReusableLift;
  x[mfIsDominantPriorityReuse] = aContext.IsDominantPriorityReuse ? 1.0 : 0.0;
  x[mfIsFastMethod] = aContext.IsFastMethod ? 1.0 : 0.0;
  // The share of the lane still to be placed: with 20 pieces in the lane and 5 placed it is 0.75.
  // An empty lane gives 0 instead of a division by zero.
  x[mfPiecesRemainingRatio] =
      aContext.LaneCount >= 1 ? (aContext.LaneCount - lCount) / static_cast<double>(aContext.LaneCount) : 0.0;
  // The deltas compare the candidate with its parent's figures, which it carries itself, so the
  // parent need not exist any more.
  x[mfDeltaScore] = lScore - aCandidate.MlParentScore;
  x[mfDeltaCost] = lCost - aCandidate.MlParentCost;
  x[mfDeltaLayoutCost] = lLayoutCost - aCandidate.MlParentLayoutCost;
  x[mfDeltaWasteFieldNorm] = static_cast<double>(aCandidate.GetWasteField() - aCandidate.MlParentWasteField) / d;
  x[mfDeltaCount] = lCount - aCandidate.MlParentCount;
  x[mfActionKind] = aCandidate.MlLastActionKind;
  x[mfActionPieceLengthNorm] = aContext.SheetLength > 0 ? aCandidate.MlLastPieceLength / aContext.SheetLength : 0.0;
  x[mfActionPieceWidthNorm] = aContext.SheetWidth > 0 ? aCandidate.MlLastPieceWidth / aContext.SheetWidth : 0.0;
  x[mfActionRotated] = aCandidate.MlLastRotated ? 1.0 : 0.0;
  x[mfActionCutDirection] = aCandidate.MlLastCutDirection;
  x[mfActionAddExcessWaste] = aCandidate.MlLastAddExcessWaste ? 1.0 : 0.0;
  return x;
}

// Only the address is stored, so the table must outlive every score computed with it. It has to be
// filled before this call, because the release store publishes just what was written earlier.
void SetMlTableOverride(const std::array<TMlNode, cMlNodeCount>* aTable) {
  theTableOverride.store(aTable, std::memory_order_release);
}

void SetMlEmbedded(bool aOn) { theMlEmbedded.store(aOn, std::memory_order_release); }
bool IsMlEmbedded() { return theMlEmbedded.load(std::memory_order_acquire); }

}  // namespace ostra
