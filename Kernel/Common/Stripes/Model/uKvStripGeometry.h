// The geometry rules every part of the strip optimiser shares: the 32-bit range check, the gap between parallel
// cuts, the size rule, open overlap, the clear distance of parallel cut lines, the slack of a cut, the extent of a
// stripe's items, cut support and the thin rectangle at the bottom edge.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "Stripes/Model/uKvStripTypes.h"

namespace strip {

// ERangeError "<name>=<value> exceeds the supported signed 32-bit range (maximum 2147483647)." when aValue lies
// outside 0..2147483647; returns the value as 32-bit.
std::int32_t RangeChecked(std::int64_t aValue, std::string_view aName);

// kerf + max(minimum cut distance, minimum cut size); 0 with edge cuts allowed and both minima 0.
// EArgumentOutOfRangeException on a negative input.
std::int32_t MinParallelCutGap(std::int32_t aMinCutDistance, std::int32_t aMinCutSize, std::int32_t aKerf,
                               bool aAllowEdgeCuts);

// Both sides at least 1 and, with a positive minimum cut size, at least that size.
inline bool PassesSizeRule(std::int64_t aW, std::int64_t aH, std::int32_t aMinCutSize) {
  if (aW < 1 || aH < 1) return false;
  return aMinCutSize <= 0 || (aW >= aMinCutSize && aH >= aMinCutSize);
}

// The intervals [a, b] and [c, d] (ends in any order) share more than a point.
bool OpenOverlap(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d);

// The cut rules of a saw, as the rules below read them.
struct TCutRules {
  std::int32_t Kerf = 0;
  std::int32_t MinCutSize = 0;
  std::int32_t MinCutDistance = 0;
  bool AllowEdgeCuts = false;
};

// Two parallel cut lines at aP1 < aP2: the clear distance between them (less one kerf) is 0 or at least the larger
// minimum; a negative one only with edge cuts allowed and both minima 0.
bool ClearDistanceOk(std::int64_t aP1, std::int64_t aP2, const TCutRules& aRules);

// What is left beside a piece or after the last stripe (aSlack along one axis, aMinCut the minimum that applies
// there): nothing, exactly one kerf, or at least the minimum beyond the kerf; less than a kerf only with edge
// cuts allowed and no minimum at all.
bool SlackOk(std::int64_t aSlack, std::int32_t aMinCut, const TCutRules& aRules);

// The extent of the first aCount items from their smallest X to the furthest right edge, where a right edge that
// lies less than aGap beyond another is pushed out to that gap. 0 without items.
std::int32_t StripeExtentWithGaps(const std::vector<TPlacedItem>& aItems, std::size_t aCount, std::int32_t aGap);

// A cut held by what it separates: an item over its span with an edge on the line or one kerf beyond it; a
// vertical cut also by a full-width waste rectangle that ends on the line or one kerf before it; a horizontal cut
// not held by an item is refused only when it merely parts two matching waste rectangles.
bool CutSupported(const TCut& aCut, const std::vector<TPlacedItem>& aItems, std::size_t aItemCount,
                  const std::vector<TWasteRect>& aWaste, std::int32_t aKerf, std::int32_t aUsableWidth);

// The sheet and edging facts the thin-rectangle rule reads.
struct TBottomEdge {
  std::int32_t UsableWidth = 0;
  std::int32_t OffBottom = 0;
  std::int32_t EdgBottom = 0;
  TEdgingCuts EdgingCuts = ecOptimal;
};

// A waste rectangle passes when it reaches the minimum cut size both ways, or when only its height is short, it
// lies on the bottom of the usable area under optimal edging cuts with bottom edging, its height plus the bottom
// offset reaches the minimum, and it lies between one kerf before the start and aLimit where no item reaches the
// bottom.
bool ThinBottomRectOk(const TWasteRect& aRect, const std::vector<TPlacedItem>& aItems, std::size_t aItemCount,
                      std::int32_t aLimit, const TCutRules& aRules, const TBottomEdge& aEdge);

// The class of a waste rectangle by the recycle sizes.
TWasteClass ClassifyWaste(std::int32_t aW, std::int32_t aH, std::int32_t aMinShorter, std::int32_t aMinLonger,
                          std::int32_t aPrefShorter, std::int32_t aPrefLonger);

}  // namespace strip
