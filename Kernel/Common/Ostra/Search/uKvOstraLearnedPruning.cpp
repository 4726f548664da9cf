/*
 * Computes in integer arithmetic how many of the ranked children go.
 */
#include "Ostra/Search/uKvOstraLearnedPruning.h"

namespace ostra {

std::int32_t MlPruneDropCount(std::int32_t aCount, std::int32_t aMinVariants, const TKvOstraMlPrune& aRatio) {
  if (aCount < aMinVariants || aRatio.Numerator <= 0 || aRatio.Denominator <= 0) return 0;
  std::int32_t lDrop =
      static_cast<std::int32_t>(static_cast<std::int64_t>(aCount) * aRatio.Numerator / aRatio.Denominator);
  // With a ratio of 1/2 and a minimum of 3, 4 children lose 1, not 2.
  if (aCount - lDrop < aRatio.MinKeep) lDrop = std::max(0, aCount - aRatio.MinKeep);
  return std::min(lDrop, aCount);
}

}  // namespace ostra
