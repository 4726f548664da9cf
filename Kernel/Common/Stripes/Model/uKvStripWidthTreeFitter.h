// The fitter of the width trees: gradient boosting on squared error, each tree a complete tree of depth 4 in the
// layout of the built-in table, every split an integer threshold on one of the eleven width inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Stripes/Model/uKvStripModels.h"

namespace strip {

// One training sample: the inputs of a width candidate and the value the ensemble should give it.
struct TWidthSample {
  TWidthFeatures Features{};
  double Target = 0.0;
};

struct TWidthFitOptions {
  // Each leaf adds this share of the mean residual of its samples.
  double LearningRate = 0.1;
  // A split leaves at least this many samples on either side.
  std::int32_t MinLeafSamples = 8;
};

// Fits aTree to aResiduals of aSamples: at every node the split that lowers the squared error most (the input at or
// below the threshold to the left), a leaf the learning-rate share of the mean residual it gets (0 without
// samples). A node that cannot split tests the stripe index against the largest 32-bit value, so all go left.
void FitWidthTree(TWidthTree& aTree, const std::vector<TWidthSample>& aSamples, const std::vector<double>& aResiduals,
                  const TWidthFitOptions& aOptions);

// The 27 trees, each fitted to the residual of the ones before it (the first to the targets themselves).
TWidthTreeTable FitWidthTrees(const std::vector<TWidthSample>& aSamples, const TWidthFitOptions& aOptions);

double MeanSquaredError(const TWidthTreeTable& aTable, const std::vector<TWidthSample>& aSamples);

// The C++ source of the built-in table (uKvStripWidthTrees.cpp) with aComment above it, one line of comment per
// line of aComment: aTrees in use, or with nullptr an empty table that is not in use.
std::string WriteWidthTreeSource(const TWidthTreeTable* aTrees, const std::string& aComment);

}  // namespace strip
