// The fitter of the learned ranking's correction trees: gradient boosting on squared error, each tree a complete
// tree of depth 4 in the node layout of the built-in table, splitting only on the features the table may test.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Ostra/Search/uKvOstraLearnedScore.h"

namespace ostra {

// The features a decision node may test.
inline constexpr std::array<TMlFeature, 9> cMlSplitFeatures = {
    mfScore, mfOptimisticUpperBound, mfSegAreaRatio,        mfRemainingPositiveCredit, mfSegWidthMm, mfWasteFieldNorm,
    mfCost,  mfLayoutCost,           mfPiecesRemainingRatio};

using TMlTable = std::array<TMlNode, cMlNodeCount>;

// One training sample: the features of a ranked child and the value the ensemble should give it.
struct TMlSample {
  TMlFeatures Features{};
  double Target = 0.0;
};

// A split a tree's root must make whatever the samples say.
struct TMlRootSplit {
  std::int32_t Tree = 0;
  TMlFeature Feature = mfScore;
  double Threshold = 0.0;
};

struct TMlFitOptions {
  // Each tree adds this share of the mean residual of its leaf.
  double LearningRate = 0.1;
  // A split leaves at least this many samples on either side.
  std::int32_t MinLeafSamples = 8;
  std::vector<TMlRootSplit> RootSplits;
};

// The table with tree 0 and every other tree laid out with zero leaves (the known root splits included): the
// shipped ensemble.
TMlTable ZeroCorrectionTable(const TMlTable& aFirstTreeFrom);

// Sum of the leaves aFeatures reach in the trees aFirst .. aLast - 1 of aTable.
double ScoreTrees(const TMlTable& aTable, const TMlFeatures& aFeatures, std::int32_t aFirst = 0,
                  std::int32_t aLast = cMlTreeCount);

// Fits tree aTree of aTable (its 31 nodes, the rest untouched) to aResiduals of aSamples: at every node the split on
// one of the split features that lowers the squared error most, a leaf the learning-rate share of the mean
// residual it gets (0 without samples). A node that cannot split tests "score" against the largest double, so
// every finite value goes left.
void FitTree(TMlTable& aTable, std::int32_t aTree, const std::vector<TMlSample>& aSamples,
             const std::vector<double>& aResiduals, const TMlFitOptions& aOptions);

// Keeps tree 0 of aStart and fits trees 1 .. 29 one after the other to the residual of the ensemble so far.
TMlTable FitCorrectionTrees(const TMlTable& aStart, const std::vector<TMlSample>& aSamples,
                            const TMlFitOptions& aOptions);

// The mean squared error of aTable on aSamples.
double MeanSquaredError(const TMlTable& aTable, const std::vector<TMlSample>& aSamples);

}  // namespace ostra
