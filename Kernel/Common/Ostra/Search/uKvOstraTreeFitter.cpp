/*
 * Fits regression trees to residuals one after another and evaluates the resulting table.
 * FitCorrectionTrees calls FitTree for each tree after tree 0 and takes that tree's output off a
 * shared residual vector, so the trees must be fitted in ascending order. FitTree hands the sample
 * row numbers to a builder that parts them recursively and writes nodes into the flat table.
 * ScoreTrees walks those nodes with the same comparison, so a sample reaches the leaf it was
 * fitted in.
 */
#include "Ostra/Search/uKvOstraTreeFitter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace ostra {

namespace {

// Four levels of tests give 1 + 2 + 4 + 8 = 15 decision nodes and 16 leaves, so this depth has to
// agree with cMlNodesPerTree.
constexpr int cDepth = 4;

TMlNode SplitNode(TMlFeature aFeature, double aThreshold, std::int32_t aLeft, std::int32_t aRight) {
  return {false, aFeature, aThreshold, aLeft, aRight, 0.0};
}

struct TSplit {
  bool Found = false;
  TMlFeature Feature = mfScore;
  double Threshold = std::numeric_limits<double>::max();
  double Gain = 0.0;
};

class TTreeBuilder {
 public:
  TTreeBuilder(TMlTable& aTable, std::int32_t aTree, const std::vector<TMlSample>& aSamples,
               const std::vector<double>& aResiduals, const TMlFitOptions& aOptions)
      : theTable(aTable), theTree(aTree), theSamples(aSamples), theResiduals(aResiduals), theOptions(aOptions) {}

  // Lays out the subtree at aIndex over aRows; returns the next free index.
  std::int32_t Build(std::int32_t aIndex, int aDepth, std::vector<std::int32_t>& aRows) {
    if (aDepth == cDepth) {
      double lSum = 0.0;
      for (const std::int32_t r : aRows) lSum += theResiduals[static_cast<std::size_t>(r)];
      const double lMean = aRows.empty() ? 0.0 : lSum / static_cast<double>(aRows.size());
      // The learning rate is already in the stored value: residuals 4 and 8 at rate 0.1 give a
      // leaf of 0.6, which ScoreTrees just adds.
      theTable[static_cast<std::size_t>(aIndex)] = {true, 0, 0.0, 0, 0, theOptions.LearningRate * lMean};
      return aIndex + 1;
    }
    const TSplit s = aDepth == 0 ? RootSplit(aRows) : BestSplit(aRows);
    std::vector<std::int32_t> lLeft, lRight;
    for (const std::int32_t r : aRows) {
      const double v = theSamples[static_cast<std::size_t>(r)].Features[s.Feature];
      (v <= s.Threshold ? lLeft : lRight).push_back(r);
    }
    // The nodes lie in pre-order: the left child follows its parent, and the right child's index
    // is known only once the left subtree is built. A root at 31 has its children at 32 and 47.
    const std::int32_t lLeftIndex = aIndex + 1;
    const std::int32_t lRightIndex = Build(lLeftIndex, aDepth + 1, lLeft);
    theTable[static_cast<std::size_t>(aIndex)] = SplitNode(s.Feature, s.Threshold, lLeftIndex, lRightIndex);
    return Build(lRightIndex, aDepth + 1, lRight);
  }

 private:
  TSplit RootSplit(const std::vector<std::int32_t>& aRows) const {
    // A prescribed split skips the MinLeafSamples test and may leave one side without rows; the
    // nodes below that side then get the default split and zero leaves.
    for (const TMlRootSplit& r : theOptions.RootSplits)
      if (r.Tree == theTree) return {true, r.Feature, r.Threshold, 0.0};
    return BestSplit(aRows);
  }

  TSplit BestSplit(const std::vector<std::int32_t>& aRows) const {
    TSplit lBest;
    const auto lMin = static_cast<std::size_t>(std::max(theOptions.MinLeafSamples, 1));
    // With a minimum of 8, 15 rows stay together and 16 can only part 8 to 8. As the minimum is at
    // least 1, the divisions below never see zero rows.
    if (aRows.size() < 2 * lMin) return lBest;
    double lTotal = 0.0;
    for (const std::int32_t r : aRows) lTotal += theResiduals[static_cast<std::size_t>(r)];
    const double n = static_cast<double>(aRows.size());
    const double lBase = lTotal * lTotal / n;
    std::vector<std::pair<double, double>> lColumn(aRows.size());
    for (const TMlFeature f : cMlSplitFeatures) {
      for (std::size_t i = 0; i < aRows.size(); ++i) {
        const auto r = static_cast<std::size_t>(aRows[i]);
        lColumn[i] = {theSamples[r].Features[f], theResiduals[r]};
      }
      // NaN goes right at every split: sorted last, never on the left side.
      std::sort(lColumn.begin(), lColumn.end(), [](const auto& a, const auto& b) {
        if (std::isnan(a.first)) return false;
        if (std::isnan(b.first)) return true;
        return a.first < b.first;
      });
      double lLeftSum = 0.0;
      for (std::size_t k = 1; k < lColumn.size(); ++k) {
        lLeftSum += lColumn[k - 1].second;
        const double a = lColumn[k - 1].first, b = lColumn[k].first;
        // No threshold can part equal neighbours, so a cut counts only where the value rises.
        if (k < lMin || lColumn.size() - k < lMin || std::isnan(a) || !(a < b)) continue;
        const double nl = static_cast<double>(k), nr = n - nl;
        const double lRightSum = lTotal - lLeftSum;
        // The drop in squared error when each side gets its own mean: residuals 1, 1, -1, -1 cut
        // in the middle give 4 / 2 + 4 / 2 - 0 = 4.
        const double lGain = lLeftSum * lLeftSum / nl + lRightSum * lRightSum / nr - lBase;
        // The small margin keeps rounding noise from passing as a gain; in a near tie the earlier
        // feature or the lower threshold stays.
        if (lGain > lBest.Gain * (1 + 1e-12) + 1e-9) {
          double t = a + (std::isnan(b) ? 0.0 : (b - a) / 2);
          // The midpoint can overflow or round up to b; a itself still sends the left rows left
          // and b right.
          if (!(t >= a && t < b)) t = a;
          lBest = {true, f, t, lGain};
        }
      }
    }
    return lBest;
  }

  TMlTable& theTable;
  std::int32_t theTree;
  const std::vector<TMlSample>& theSamples;
  const std::vector<double>& theResiduals;
  const TMlFitOptions& theOptions;
};

void LayOutZeroTree(TMlTable& aTable, std::int32_t aTree, const std::vector<TMlRootSplit>& aRoots) {
  // No row reaches a node, so all leaves become 0 and only the root carries a split of its own.
  const std::vector<TMlSample> lNone;
  const std::vector<double> lNoResiduals;
  TMlFitOptions lOptions;
  lOptions.RootSplits = aRoots;
  FitTree(aTable, aTree, lNone, lNoResiduals, lOptions);
}

}  // namespace

TMlTable ZeroCorrectionTable(const TMlTable& aFirstTreeFrom) {
  TMlTable lTable = aFirstTreeFrom;
  std::vector<TMlRootSplit> lRoots;
  for (std::int32_t t = 1; t < cMlTreeCount; ++t) {
    const TMlNode& lRoot = aFirstTreeFrom[static_cast<std::size_t>(t * cMlNodesPerTree)];
    lRoots.push_back({t, static_cast<TMlFeature>(lRoot.Feature), lRoot.Threshold});
  }
  for (std::int32_t t = 1; t < cMlTreeCount; ++t) LayOutZeroTree(lTable, t, lRoots);
  return lTable;
}

double ScoreTrees(const TMlTable& aTable, const TMlFeatures& aFeatures, std::int32_t aFirst, std::int32_t aLast) {
  double lSum = 0.0;
  for (std::int32_t t = aFirst; t < aLast; ++t) {
    const TMlNode* n = &aTable[static_cast<std::size_t>(t * cMlNodesPerTree)];
    while (!n->Leaf) n = &aTable[static_cast<std::size_t>(aFeatures[n->Feature] <= n->Threshold ? n->Left : n->Right)];
    lSum += n->Value;
  }
  return lSum;
}

void FitTree(TMlTable& aTable, std::int32_t aTree, const std::vector<TMlSample>& aSamples,
             const std::vector<double>& aResiduals, const TMlFitOptions& aOptions) {
  std::vector<std::int32_t> lRows(aSamples.size());
  std::iota(lRows.begin(), lRows.end(), 0);
  TTreeBuilder(aTable, aTree, aSamples, aResiduals, aOptions).Build(aTree * cMlNodesPerTree, 0, lRows);
}

TMlTable FitCorrectionTrees(const TMlTable& aStart, const std::vector<TMlSample>& aSamples,
                            const TMlFitOptions& aOptions) {
  TMlTable lTable = aStart;
  std::vector<double> lResiduals(aSamples.size());
  for (std::size_t i = 0; i < aSamples.size(); ++i)
    lResiduals[i] = aSamples[i].Target - ScoreTrees(aStart, aSamples[i].Features, 0, 1);
  for (std::int32_t t = 1; t < cMlTreeCount; ++t) {
    FitTree(lTable, t, aSamples, lResiduals, aOptions);
    // The next tree gets what this one leaves: a leaf with mean residual 10 at rate 0.1 takes off
    // 1, and 9 remain on average.
    for (std::size_t i = 0; i < aSamples.size(); ++i)
      lResiduals[i] -= ScoreTrees(lTable, aSamples[i].Features, t, t + 1);
  }
  return lTable;
}

double MeanSquaredError(const TMlTable& aTable, const std::vector<TMlSample>& aSamples) {
  if (aSamples.empty()) return 0.0;
  double lSum = 0.0;
  for (const TMlSample& s : aSamples) {
    const double e = ScoreTrees(aTable, s.Features) - s.Target;
    lSum += e * e;
  }
  return lSum / static_cast<double>(aSamples.size());
}

}  // namespace ostra
