/*
 * Turns pieces and stripe candidates into scores by fixed weights or by trees. A width is scored
 * in two steps: WidthFeatures reduces the candidate to eleven integers, and WidthScore runs them
 * through the linear weights or a tree table. A value's position in that array is its meaning,
 * shared by the linear coefficients, IsWideWidthFeature and the feature numbers stored in the
 * trees. The mutable state is one atomic pointer to an override table, which SetWidthTreesOverride
 * checks before storing.
 */
#include "Stripes/Model/uKvStripModels.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "Stripes/Model/uKvStripWidthTrees.h"
#include "uZrExceptions.h"

namespace strip {

namespace {

// The coefficients per length unit were fitted on lengths in hundredths, those per area unit on areas in ten
// thousandths: the factors turn them into coefficients of the model's own units.
constexpr double cPerLength = 0.01;
constexpr double cPerArea = 0.0001;

struct TPieceModel {
  double k[14];
};

// Positional: entry i weights term i of PiecePickScore and entry 0 is the constant, so both must
// be reordered together.
constexpr TPieceModel cPieceModel{{
    0.7921545127868441,
    -0.0010055235012302018 * cPerLength,
    -0.6932213439099622,
    0.00042620294998451427 * cPerLength,
    0.0000610976581767146 * cPerLength,
    0.00033491907445567815 * cPerLength,
    0.00013681931388798382 * cPerLength,
    0.0008874298493743672 * cPerLength,
    0.0004270824888471311 * cPerLength,
    -0.001333844400520076 * cPerLength,
    -0.00015751149897376806 * cPerLength,
    0.9823640341553718,
    -0.0010567867456573485,
    0.04574277077344537,
}};

constexpr double cWidthBias = 0.8739056706929849;
// In the order of WidthFeatures. Inputs 4, 5 and 10 take cPerArea because they are divided by the
// square of the length scale.
constexpr std::array<double, cWidthFeatureCount> cWidthCoefficients{
    -0.03743190793183805,
    0.0005865580996382593 * cPerLength,
    -0.0020192143518904 * cPerLength,
    0.0026394286074480273 * cPerLength,
    -3.887275883006161e-7 * cPerArea,
    4.243158399276574e-7 * cPerArea,
    0.028735499285088655,
    -0.00007376132273391373 * cPerLength,
    -0.005176550768220709,
    0.0035809676783011193,
    8.318518188820234e-8 * cPerArea,
};

}  // namespace

double PiecePickScore(const TPiecePickInput& aIn, std::int32_t aLengthScale, std::int32_t aMaxGuillotineDepth) {
  const std::int64_t ls = std::max(aLengthScale, 1);
  const TFreeRect& r = aIn.Rect;
  const std::int64_t lRectArea = static_cast<std::int64_t>(r.W) * r.H;
  // Share of the rectangle the piece covers, per mille and rounded down: 60000 of 80000 gives 750.
  // A rectangle without area gives 0 instead of dividing by zero.
  const std::int64_t lFill = lRectArea > 0 ? aIn.Area * 1000 / lRectArea : 0;
  const std::int64_t lRemainingDepth =
      aMaxGuillotineDepth == std::numeric_limits<std::int32_t>::max() ? 0 : aMaxGuillotineDepth - r.Depth;
  const double* k = cPieceModel.k;
  // Lengths are divided as integers before weighting, and leftovers are subtracted first: at scale
  // 100, W 1250 and P 1199 give 51 / 100 = 0, not 12 - 11 = 1.
  return k[0] + k[1] * static_cast<double>(aIn.A / ls) + k[2] * aIn.B + k[3] * static_cast<double>(r.X / ls) +
         k[4] * static_cast<double>(r.Y / ls) + k[5] * static_cast<double>(r.W / ls) +
         k[6] * static_cast<double>(r.H / ls) + k[7] * static_cast<double>(aIn.P / ls) +
         k[8] * static_cast<double>(aIn.Q / ls) + k[9] * static_cast<double>((r.W - aIn.P) / ls) +
         k[10] * static_cast<double>((r.H - aIn.Q) / ls) + k[11] * (aIn.C ? 1.0 : 0.0) +
         k[12] * static_cast<double>(lFill) + k[13] * static_cast<double>(lRemainingDepth);
}

TWidthFeatures WidthFeatures(const TStripeCandidate& aCand, std::int32_t aStripeIndex, std::int32_t aAvail,
                             std::int32_t aLengthScale) {
  const std::int64_t L = std::max(aLengthScale, 1);
  const std::int64_t L2 = L * L;
  const auto lItems = static_cast<std::int64_t>(aCand.Items.size());
  const std::int64_t lTotal = aCand.UsedArea + aCand.WasteArea;
  // The ratios are whole per mille, and 0 when the divisor is not positive: a final width of 480
  // for a candidate width of 500 gives 960, and 90000 used beside 10000 wasted gives 900.
  return {aStripeIndex,
          aAvail / L,
          aCand.CandidateWidth / L,
          aCand.FinalWidth / L,
          aCand.UsedArea / L2,
          aCand.WasteArea / L2,
          lItems,
          (static_cast<std::int64_t>(aAvail) - aCand.FinalWidth) / L,
          aCand.CandidateWidth < 1 ? 0 : static_cast<std::int64_t>(aCand.FinalWidth) * 1000 / aCand.CandidateWidth,
          lTotal > 0 ? aCand.UsedArea * 1000 / lTotal : 0,
          lItems > 0 ? aCand.UsedArea / lItems / L2 : 0};
}

double LinearWidthScore(const TWidthFeatures& aFeatures) {
  double lScore = cWidthBias;
  for (std::size_t i = 0; i < cWidthFeatureCount; ++i)
    lScore += cWidthCoefficients[i] * static_cast<double>(aFeatures[i]);
  return lScore;
}

// Right, left, left, right visits nodes 2, 5, 11 and 24, which is leaf 24 - 15 = 9, the path read
// as binary 1001.
std::size_t WidthTreeLeaf(const TWidthTree& aTree, const TWidthFeatures& aFeatures) {
  std::size_t lNode = 0;
  while (lNode < cWidthTreeInnerNodes) {
    const std::size_t f = aTree.Feature[lNode];
    const std::int64_t t = aTree.Threshold[lNode];
    // An equal value goes left, as in the fitter. A narrow input and its threshold are both cut to
    // 32 bits here, so a larger threshold would change value; CheckWidthTrees rejects such tables.
    const bool lRight = IsWideWidthFeature(f) ? aFeatures[f] > t
                                              : static_cast<std::int32_t>(aFeatures[f]) > static_cast<std::int32_t>(t);
    lNode = 2 * lNode + (lRight ? 2 : 1);
  }
  return lNode - cWidthTreeInnerNodes;
}

double EvaluateWidthTrees(std::span<const TWidthTree> aTrees, const TWidthFeatures& aFeatures) {
  double lSum = 0.0;
  for (const TWidthTree& lTree : aTrees) lSum += lTree.Leaf[WidthTreeLeaf(lTree, aFeatures)];
  return lSum;
}

void CheckWidthTrees(std::span<const TWidthTree> aTrees) {
  for (const TWidthTree& lTree : aTrees)
    for (std::size_t i = 0; i < cWidthTreeInnerNodes; ++i) {
      const std::size_t f = lTree.Feature[i];
      if (f >= cWidthFeatureCount)
        throw EArgumentException("A regression tree tests an input outside the width features.");
      const std::int64_t t = lTree.Threshold[i];
      if (!IsWideWidthFeature(f) &&
          (t < std::numeric_limits<std::int32_t>::min() || t > std::numeric_limits<std::int32_t>::max()))
        throw EArgumentException("A regression tree tests a 32-bit input against a threshold outside its range.");
    }
}

namespace {

std::atomic<const TWidthTreeTable*> theWidthTreesOverride{nullptr};

}  // namespace

const TWidthTreeTable& BuiltinWidthTrees() { return cBuiltinWidthTrees; }

bool BuiltinWidthTreesInUse() { return cBuiltinWidthTreesInUse; }

void SetWidthTreesOverride(const TWidthTreeTable* aTable) {
  // Throws before the store, so a rejected table leaves the previous override in force.
  if (aTable != nullptr) CheckWidthTrees(*aTable);
  theWidthTreesOverride.store(aTable);
}

// Has to make the same choice between trees and linear model as WidthScore.
bool UsesTreeWidthModel(TKvWidthPickModel aModel) {
  return aModel != wpmLinear && (cBuiltinWidthTreesInUse || theWidthTreesOverride.load() != nullptr);
}

double WidthScore(TKvWidthPickModel aModel, const TWidthFeatures& aFeatures) {
  if (aModel == wpmLinear) return LinearWidthScore(aFeatures);
  const TWidthTreeTable* lOverride = theWidthTreesOverride.load(std::memory_order_relaxed);
  if (lOverride != nullptr) return EvaluateWidthTrees(*lOverride, aFeatures);
  // A table of zeros scores each width 0 and ranks nothing, so the flag, not the table, decides
  // whether the trees are used.
  return cBuiltinWidthTreesInUse ? EvaluateWidthTrees(cBuiltinWidthTrees, aFeatures) : LinearWidthScore(aFeatures);
}

}  // namespace strip
