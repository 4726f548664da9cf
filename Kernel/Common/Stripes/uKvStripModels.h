// The learned rankings of the strip optimiser: a linear score of a piece for a free rectangle, a linear score of a
// stripe width, and an evaluator of boosted regression trees for the width. The models only reorder candidates;
// every candidate they rank has passed the search's checks already.
//
// The tree table of the width model is data (BuiltinWidthTrees). No trained table ships yet, so the table is empty
// and the width pick falls back to the linear width model (UsesTreeWidthModel) until one is filled in.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "uKvStripTypes.h"

namespace strip {

// The inputs of the piece score: the free rectangle (with its depth), the piece's extents p along X and q along Y,
// the stripe width a, the search depth b, whether the piece fills the rectangle's width exactly (c) and its area.
struct TPiecePickInput {
  TFreeRect Rect;
  std::int32_t P = 0;
  std::int32_t Q = 0;
  std::int32_t A = 0;
  std::int32_t B = 0;
  bool C = false;
  std::int64_t Area = 0;
};

// Higher is better. aLengthScale divides every length (at least 1); aMaxGuillotineDepth 2147483647 = unlimited.
double PiecePickScore(const TPiecePickInput& aIn, std::int32_t aLengthScale, std::int32_t aMaxGuillotineDepth);

// The eleven inputs of the width scores, in order: stripe index, available length, candidate width, final width,
// used area, waste area, item count, length left, fill per mille, use per mille, average item area (lengths over
// the length scale, areas over its square).
constexpr std::size_t cWidthFeatureCount = 11;
using TWidthFeatures = std::array<std::int64_t, cWidthFeatureCount>;

TWidthFeatures WidthFeatures(const TStripeCandidate& aCand, std::int32_t aStripeIndex, std::int32_t aAvail,
                             std::int32_t aLengthScale);

double LinearWidthScore(const TWidthFeatures& aFeatures);

// One regression tree of fixed depth in breadth-first order: inner node i tests Feature[i] against Threshold[i]
// and goes right (child 2i + 2) when the input is greater, else left (2i + 1); the leaves follow the inner nodes.
struct TRegressionTree {
  std::vector<std::int8_t> Feature;
  std::vector<std::int64_t> Threshold;
  std::vector<double> Leaf;
};

// A sum of trees of one depth, starting from 0, without a final transformation.
class TTreeEnsemble {
 public:
  TTreeEnsemble() = default;
  // EArgumentException when a tree does not have 2^depth - 1 inner nodes and 2^depth leaves, or tests an input
  // outside the feature vector.
  TTreeEnsemble(std::int32_t aDepth, std::vector<TRegressionTree> aTrees);

  bool Empty() const { return theTrees.empty(); }
  std::int32_t Depth() const { return theDepth; }
  double Evaluate(const TWidthFeatures& aFeatures) const;

 private:
  std::int32_t theDepth = 0;
  std::vector<TRegressionTree> theTrees;
};

// The width trees built into the program (empty until a trained table exists).
const TTreeEnsemble& BuiltinWidthTrees();

// The width model that wpmAuto and wpmGbt ask for actually runs on trees only when a table exists.
bool UsesTreeWidthModel(TKvWidthPickModel aModel);

double WidthScore(TKvWidthPickModel aModel, const TWidthFeatures& aFeatures);

}  // namespace strip
