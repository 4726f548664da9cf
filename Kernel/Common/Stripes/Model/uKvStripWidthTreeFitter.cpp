/*
 * Fits the width trees by boosting and writes a table out as C++ source. SortedRows orders the
 * rows once per feature, and since the features do not change, FitWidthTrees reuses these orders
 * for each tree. A TLevelBuilder fills one tree from the current residuals; that tree's output is
 * then subtracted from them before the next one is fitted, so the order of the trees matters. The
 * builder's child numbering and comparison have to match WidthTreeLeaf, which reads the finished
 * tree back.
 */
#include "Stripes/Model/uKvStripWidthTreeFitter.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include <fmt/format.h>

namespace strip {

namespace {

struct TSplit {
  bool Found = false;
  std::uint8_t Feature = 0;
  // No 32-bit value exceeds this, so WidthTreeLeaf goes left at an unsplit node, just as
  // SplitLevel does when Found is false.
  std::int64_t Threshold = std::numeric_limits<std::int32_t>::max();
  double Gain = 0.0;
};

// Sums of one node while a feature's sorted order is walked: the part at or below the value last seen.
struct TRunning {
  double Sum = 0.0;
  std::size_t Count = 0;
  std::int64_t Last = 0;
};

// The rows of each feature in ascending order of its value, made once for all trees.
std::vector<std::vector<std::int32_t>> SortedRows(const std::vector<TWidthSample>& aSamples) {
  std::vector<std::vector<std::int32_t>> lOrders(cWidthFeatureCount);
  for (std::size_t f = 0; f < cWidthFeatureCount; ++f) {
    std::vector<std::int32_t>& o = lOrders[f];
    o.resize(aSamples.size());
    std::iota(o.begin(), o.end(), 0);
    // Stable, so rows with equal values keep their sample order and the running sums are added in
    // a fixed order.
    std::stable_sort(o.begin(), o.end(), [&](std::int32_t a, std::int32_t b) {
      return aSamples[static_cast<std::size_t>(a)].Features[f] < aSamples[static_cast<std::size_t>(b)].Features[f];
    });
  }
  return lOrders;
}

// Grows one tree level by level: every row knows its node on the current level, and each level is one walk per
// feature over the rows in that feature's order.
class TLevelBuilder {
 public:
  // Keeps references to the tree, samples, residuals and orders, so these must outlive the
  // builder. The minimum of 1 keeps both divisors in the gain above zero.
  TLevelBuilder(TWidthTree& aTree, const std::vector<TWidthSample>& aSamples, const std::vector<double>& aResiduals,
                const std::vector<std::vector<std::int32_t>>& aOrders, const TWidthFitOptions& aOptions)
      : theTree(aTree),
        theSamples(aSamples),
        theResiduals(aResiduals),
        theOrders(aOrders),
        theMin(static_cast<std::size_t>(std::max(aOptions.MinLeafSamples, 1))),
        theRate(aOptions.LearningRate),
        theNode(aSamples.size(), 0) {}

  void Build() {
    // The levels have 1, 2, 4 and 8 nodes; afterwards theNode lies between 0 and 15 and is the
    // leaf index itself.
    for (std::int32_t d = 0; d < cWidthTreeDepth; ++d) SplitLevel(std::size_t{1} << d);
    std::array<double, cWidthTreeLeaves> lSum{};
    std::array<std::size_t, cWidthTreeLeaves> lCount{};
    for (std::size_t r = 0; r < theSamples.size(); ++r) {
      lSum[theNode[r]] += theResiduals[r];
      ++lCount[theNode[r]];
    }
    for (std::size_t k = 0; k < cWidthTreeLeaves; ++k)
      theTree.Leaf[k] = lCount[k] == 0 ? 0.0 : theRate * lSum[k] / static_cast<double>(lCount[k]);
  }

 private:
  void SplitLevel(std::size_t aNodes) {
    std::vector<double> lTotal(aNodes, 0.0);
    std::vector<std::size_t> lCount(aNodes, 0);
    for (std::size_t r = 0; r < theSamples.size(); ++r) {
      lTotal[theNode[r]] += theResiduals[r];
      ++lCount[theNode[r]];
    }
    std::vector<TSplit> lBest(aNodes);
    for (std::size_t f = 0; f < cWidthFeatureCount; ++f) {
      std::vector<TRunning> lRun(aNodes);
      for (const std::int32_t lRow : theOrders[f]) {
        const auto r = static_cast<std::size_t>(lRow);
        const std::size_t k = theNode[r];
        const std::int64_t v = theSamples[r].Features[f];
        TRunning& s = lRun[k];
        // A split is tried only where the value changes, since no threshold can part equal values:
        // for 3, 3, 5 that is at 5, with threshold 3. The count test also ensures that Last was
        // set by an earlier row.
        if (s.Count >= theMin && lCount[k] - s.Count >= theMin && v > s.Last) {
          const double nl = static_cast<double>(s.Count);
          const double nr = static_cast<double>(lCount[k] - s.Count);
          const double lRight = lTotal[k] - s.Sum;
          // Drop in squared error from giving each side its own mean. Residuals -1, -1, 1, 1 cut
          // in the middle gain 4 / 2 + 4 / 2 - 0 = 4.
          const double lGain =
              s.Sum * s.Sum / nl + lRight * lRight / nr - lTotal[k] * lTotal[k] / static_cast<double>(lCount[k]);
          // The margin keeps rounding noise from replacing a split: on a tie the lower feature
          // number, then the lower threshold, stays.
          if (lGain > lBest[k].Gain * (1 + 1e-12) + 1e-12)
            lBest[k] = {true, static_cast<std::uint8_t>(f), s.Last, lGain};
        }
        // Added after the test, because the current row belongs to the right side of the split
        // just tried.
        s.Sum += theResiduals[r];
        ++s.Count;
        s.Last = v;
      }
    }
    // Breadth-first index of the level's first node: 4 nodes start at 3 and fill 3 to 6.
    const std::size_t lFirst = aNodes - 1;
    for (std::size_t k = 0; k < aNodes; ++k) {
      theTree.Feature[lFirst + k] = lBest[k].Feature;
      theTree.Threshold[lFirst + k] = lBest[k].Threshold;
    }
    for (std::size_t r = 0; r < theSamples.size(); ++r) {
      const TSplit& s = lBest[theNode[r]];
      // Positions restart at 0 on each level, so the children of position k are 2k and 2k + 1.
      theNode[r] = 2 * theNode[r] + (s.Found && theSamples[r].Features[s.Feature] > s.Threshold ? 1 : 0);
    }
  }

  TWidthTree& theTree;
  const std::vector<TWidthSample>& theSamples;
  const std::vector<double>& theResiduals;
  const std::vector<std::vector<std::int32_t>>& theOrders;
  std::size_t theMin;
  double theRate;
  // The node of each row on the level being split (its position among that level's nodes).
  std::vector<std::size_t> theNode;
};

}  // namespace

void FitWidthTree(TWidthTree& aTree, const std::vector<TWidthSample>& aSamples, const std::vector<double>& aResiduals,
                  const TWidthFitOptions& aOptions) {
  const std::vector<std::vector<std::int32_t>> lOrders = SortedRows(aSamples);
  TLevelBuilder(aTree, aSamples, aResiduals, lOrders, aOptions).Build();
}

TWidthTreeTable FitWidthTrees(const std::vector<TWidthSample>& aSamples, const TWidthFitOptions& aOptions) {
  TWidthTreeTable lTable{};
  const std::vector<std::vector<std::int32_t>> lOrders = SortedRows(aSamples);
  std::vector<double> lResiduals(aSamples.size());
  for (std::size_t i = 0; i < aSamples.size(); ++i) lResiduals[i] = aSamples[i].Target;
  for (TWidthTree& lTree : lTable) {
    TLevelBuilder(lTree, aSamples, lResiduals, lOrders, aOptions).Build();
    // Leaves already include the learning rate and are subtracted as they are: at rate 0.1,
    // samples that all have target 1 keep residuals of 0.9, then 0.81.
    for (std::size_t i = 0; i < aSamples.size(); ++i)
      lResiduals[i] -= lTree.Leaf[WidthTreeLeaf(lTree, aSamples[i].Features)];
  }
  return lTable;
}

double MeanSquaredError(const TWidthTreeTable& aTable, const std::vector<TWidthSample>& aSamples) {
  if (aSamples.empty()) return 0.0;
  double lSum = 0.0;
  for (const TWidthSample& s : aSamples) {
    const double e = EvaluateWidthTrees(aTable, s.Features) - s.Target;
    lSum += e * e;
  }
  return lSum / static_cast<double>(aSamples.size());
}

std::string WriteWidthTreeSource(const TWidthTreeTable* aTrees, const std::string& aComment) {
  std::string s;
  std::size_t lFrom = 0;
  // The end position is included, so an empty comment, or one ending in a line break, still yields
  // a bare comment line for its empty last line.
  while (lFrom <= aComment.size()) {
    const std::size_t lEnd = std::min(aComment.find('\n', lFrom), aComment.size());
    const std::string lLine = aComment.substr(lFrom, lEnd - lFrom);
    s += lLine.empty() ? "//\n" : fmt::format("// {}\n", lLine);
    lFrom = lEnd + 1;
  }
  s += "#include \"Stripes/Model/uKvStripWidthTrees.h\"\n\n";
  if (aTrees == nullptr) {
    s += "namespace strip {\n\nextern const bool cBuiltinWidthTreesInUse = false;\n\n";
    s += "extern const TWidthTreeTable cBuiltinWidthTrees{};\n\n}  // namespace strip\n";
    return s;
  }
  s += "// clang-format off\nnamespace strip {\n\nextern const bool cBuiltinWidthTreesInUse = true;\n\n";
  s += "extern const TWidthTreeTable cBuiltinWidthTrees = {{\n";
  for (const TWidthTree& t : *aTrees) {
    s += "    {{{";
    for (std::size_t i = 0; i < cWidthTreeInnerNodes; ++i) s += fmt::format("{}{}", i ? ", " : "", t.Feature[i]);
    s += "}},\n     {{";
    for (std::size_t i = 0; i < cWidthTreeInnerNodes; ++i) s += fmt::format("{}{}", i ? ", " : "", t.Threshold[i]);
    s += "}},\n     {{";
    // 17 significant digits are enough for a double to be read back exactly.
    for (std::size_t i = 0; i < cWidthTreeLeaves; ++i) s += fmt::format("{}{:.17g}", i ? ", " : "", t.Leaf[i]);
    s += "}}},\n";
  }
  s += "}};\n\n}  // namespace strip\n// clang-format on\n";
  return s;
}

}  // namespace strip
