// The learned thinning of the "ostra" search: after its children are ranked, a variant keeps only the best part
// of them, and never loses every child that places a piece.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Ostra/Model/uKvOstraSettings.h"

namespace ostra {

// How many of aCount ranked children are dropped: 0 below aMinVariants children or without a positive ratio;
// else aCount * numerator div denominator, fewer when that would keep less than the minimum.
std::int32_t MlPruneDropCount(std::int32_t aCount, std::int32_t aMinVariants, const TKvOstraMlPrune& aRatio);

// Drops the last aDrop of the ranked aChildren: the kept ones stay in front in their order and the count kept is
// returned; the caller frees the rest. When no kept child places more pieces than its parent (aPlacesMore), the
// first dropped child that does moves to the front, and the last kept one moves into the dropped part.
template <typename T, typename TPlacesMore>
std::size_t ThinRankedChildren(std::vector<T>& aChildren, std::size_t aDrop, TPlacesMore aPlacesMore) {
  if (aDrop == 0 || aDrop > aChildren.size()) return aChildren.size();
  const std::size_t lKept = aChildren.size() - aDrop;
  const auto lKeptEnd = aChildren.begin() + static_cast<std::ptrdiff_t>(lKept);
  if (std::none_of(aChildren.begin(), lKeptEnd, [&](const T& c) { return aPlacesMore(c); })) {
    const auto lRescued = std::find_if(lKeptEnd, aChildren.end(), [&](const T& c) { return aPlacesMore(c); });
    if (lRescued != aChildren.end()) std::rotate(aChildren.begin(), lRescued, lRescued + 1);
  }
  return lKept;
}

}  // namespace ostra
