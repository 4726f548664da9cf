// The learned rankings of the strip optimiser: a linear score of a piece for a free rectangle, a linear score of a
// stripe width, and a boosted ensemble of regression trees for the width. The models only reorder candidates;
// every candidate they rank has passed the search's checks already.
//
// The tree table of the width model is data (uKvStripWidthTrees.cpp, written by bench/stripes_width_train). The
// table says whether its trees rank the widths: the training tool switches them on only when held-out jobs come out
// no worse with them than with the linear width model; otherwise wpmAuto and wpmGbt run the linear model.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "Stripes/Model/uKvStripTypes.h"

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

// The width features (TWidthFeatures) and the tree records (TWidthTree, TWidthTreeTable) are values of
// uKvStripTypes.h, which the built-in tree table shares.

TWidthFeatures WidthFeatures(const TStripeCandidate& aCand, std::int32_t aStripeIndex, std::int32_t aAvail,
                             std::int32_t aLengthScale);

double LinearWidthScore(const TWidthFeatures& aFeatures);

// The used, waste and average item areas are 64-bit inputs and are compared as such; the other eight inputs are
// 32-bit values.
constexpr bool IsWideWidthFeature(std::size_t aFeature) { return aFeature == 4 || aFeature == 5 || aFeature == 10; }

// The leaf a tree gives aFeatures, as an index into Leaf.
std::size_t WidthTreeLeaf(const TWidthTree& aTree, const TWidthFeatures& aFeatures);

// The sum of the leaves of every tree of aTrees, starting from 0, without a final transformation.
double EvaluateWidthTrees(std::span<const TWidthTree> aTrees, const TWidthFeatures& aFeatures);

// EArgumentException when a tree tests an input outside the width features, or a 32-bit input against a
// threshold outside the 32-bit range.
void CheckWidthTrees(std::span<const TWidthTree> aTrees);

// The width trees built into the program, and whether they rank the widths for wpmAuto and wpmGbt.
const TWidthTreeTable& BuiltinWidthTrees();
bool BuiltinWidthTreesInUse();

// From here on wpmAuto and wpmGbt rank the widths with aTable (kept by the caller, checked here) instead of the
// built-in table; nullptr: the built-in table again. Lets the training tool compare a fitted table with the linear
// model in one program; set only while no search runs.
void SetWidthTreesOverride(const TWidthTreeTable* aTable);

// Whether aModel runs on trees: not for wpmLinear, and for the others only with a table in use.
bool UsesTreeWidthModel(TKvWidthPickModel aModel);

double WidthScore(TKvWidthPickModel aModel, const TWidthFeatures& aFeatures);

}  // namespace strip
