/*
 * Answers geometric questions about cuts, stripes and leftovers from the arguments alone, keeping
 * no state, so the calls need no order. Gap and range checks raise on bad sizes, while the
 * remaining rules return a verdict, an extent or a class. Coordinates are widened to 64 bits
 * before they are added, so a sum near the 32-bit limit cannot wrap. The open-interval test
 * underlies both cut support and the thin-rectangle rule. Where a caller passes an item count, it
 * is capped at the list's size, which lets a prefix of the list be tested.
 */
#include "Stripes/Model/uKvStripGeometry.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "uZrExceptions.h"

namespace strip {

std::int32_t RangeChecked(std::int64_t aValue, std::string_view aName) {
  constexpr std::int64_t cMax = std::numeric_limits<std::int32_t>::max();
  if (aValue < 0 || aValue > cMax)
    throw ERangeError(
        fmt::format("{}={} exceeds the supported signed 32-bit range (maximum {}).", aName, aValue, cMax));
  return static_cast<std::int32_t>(aValue);
}

std::int32_t MinParallelCutGap(std::int32_t aMinCutDistance, std::int32_t aMinCutSize, std::int32_t aKerf,
                               bool aAllowEdgeCuts) {
  if (aMinCutDistance < 0 || aMinCutSize < 0 || aKerf < 0)
    throw EArgumentOutOfRangeException("Minimum cut distance, minimum cut size, and kerf must be non-negative.");
  // Here the kerf is dropped from the gap as well, so neighbouring cut lines may lie closer than
  // one saw width.
  if (aAllowEdgeCuts && aMinCutDistance == 0 && aMinCutSize == 0) return 0;
  // With kerf 4, distance 10 and size 25 the gap is 29; the larger minimum covers the smaller, so
  // they are not added together.
  return RangeChecked(static_cast<std::int64_t>(aKerf) + std::max(aMinCutDistance, aMinCutSize),
                      "minimum parallel cut gap");
}

bool OpenOverlap(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
  // The strict comparison makes intervals that only touch, such as 0..5 and 5..9, not overlap; an
  // interval of zero length never overlaps anything.
  return std::max(std::min(a, b), std::min(c, d)) < std::min(std::max(a, b), std::max(c, d));
}

bool ClearDistanceOk(std::int64_t aP1, std::int64_t aP2, const TCutRules& aRules) {
  // With kerf 4 and a larger minimum of 10, lines at 100 and 104 pass with clear distance 0, 110
  // fails with 6, and 114 passes with 10.
  const std::int64_t lClear = aP2 - aP1 - std::max(aRules.Kerf, 0);
  if (lClear == 0) return true;
  if (lClear > 0) return lClear >= std::max(aRules.MinCutDistance, aRules.MinCutSize);
  return aRules.AllowEdgeCuts && aRules.MinCutDistance == 0 && aRules.MinCutSize == 0;
}

bool SlackOk(std::int64_t aSlack, std::int32_t aMinCut, const TCutRules& aRules) {
  // A negative slack passes too, so this rule does not detect an overrun.
  if (aSlack <= 0) return true;
  if (aRules.Kerf <= 0) return aSlack >= aMinCut;
  const std::int64_t lKerfed = aSlack - aRules.Kerf;
  if (lKerfed == 0) return true;
  // With kerf 4 and minimum 20, a slack of 23 leaves 19 and is refused, while 24 leaves 20 and
  // passes.
  if (lKerfed > 0) return aMinCut <= 0 || lKerfed >= aMinCut;
  return aRules.AllowEdgeCuts && aRules.MinCutDistance == 0 && aMinCut == 0;
}

std::int32_t StripeExtentWithGaps(const std::vector<TPlacedItem>& aItems, std::size_t aCount, std::int32_t aGap) {
  const std::size_t lCount = std::min(aCount, aItems.size());
  if (lCount == 0) return 0;
  std::int64_t lMinX = aItems[0].X;
  std::vector<std::int64_t> lRights;
  lRights.reserve(lCount);
  for (std::size_t i = 0; i < lCount; ++i) {
    lMinX = std::min<std::int64_t>(lMinX, aItems[i].X);
    lRights.push_back(static_cast<std::int64_t>(aItems[i].X) + aItems[i].W);
  }
  std::sort(lRights.begin(), lRights.end());
  std::int64_t lEnd = lRights[0];
  for (std::size_t i = 1; i < lRights.size(); ++i) {
    // Edges are compared with the pushed end, not the original one. With gap 29, edges 300, 310
    // and 335 become 300, 329 and 358, whereas a third edge at 320 is already behind 329 and adds
    // nothing.
    std::int64_t lRight = std::max(lRights[i], lEnd);
    if (lRight > lEnd && lRight - lEnd < aGap) lRight = lEnd + aGap;
    lEnd = lRight;
  }
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(lEnd - lMinX, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

namespace {

// Expects an axis-parallel cut, since anything not vertical is treated as horizontal; the caller
// rejects slanted cuts first. For a vertical cut at 300 with kerf 4, an item ending at 300 or
// starting at 300 or 304 holds it, provided their Y spans share more than a point.
bool ItemSupports(const TCut& aCut, const TPlacedItem& aItem, std::int32_t aKerf) {
  const std::int64_t k = aKerf;
  if (aCut.X1 == aCut.X2) {
    if (!OpenOverlap(aCut.Y1, aCut.Y2, aItem.Y, static_cast<std::int64_t>(aItem.Y) + aItem.H)) return false;
    const std::int64_t lPos = aCut.X1;
    const std::int64_t lRight = static_cast<std::int64_t>(aItem.X) + aItem.W;
    return lRight == lPos || aItem.X == lPos || aItem.X == lPos + k;
  }
  if (!OpenOverlap(aCut.X1, aCut.X2, aItem.X, static_cast<std::int64_t>(aItem.X) + aItem.W)) return false;
  const std::int64_t lPos = aCut.Y1;
  const std::int64_t lBottom = static_cast<std::int64_t>(aItem.Y) + aItem.H;
  return lBottom == lPos || aItem.Y == lPos || aItem.Y == lPos + k;
}

}  // namespace

bool CutSupported(const TCut& aCut, const std::vector<TPlacedItem>& aItems, std::size_t aItemCount,
                  const std::vector<TWasteRect>& aWaste, std::int32_t aKerf, std::int32_t aUsableWidth) {
  const bool lVertical = aCut.X1 == aCut.X2;
  const bool lHorizontal = aCut.Y1 == aCut.Y2;
  if (!lVertical && !lHorizontal) return false;
  const std::size_t lCount = std::min(aItemCount, aItems.size());
  for (std::size_t i = 0; i < lCount; ++i)
    if (ItemSupports(aCut, aItems[i], aKerf)) return true;
  const std::int64_t k = aKerf;
  if (lVertical) {
    for (const TWasteRect& lWaste : aWaste) {
      // Absorbed waste no longer counts as a rectangle of its own, and a piece of waste narrower
      // than the usable width cannot justify a vertical cut.
      if (lWaste.IsAbsorbed || lWaste.Y != 0 || lWaste.H != aUsableWidth) continue;
      const std::int64_t lRight = static_cast<std::int64_t>(lWaste.X) + lWaste.W;
      if (lRight == aCut.X1 || lRight + k == aCut.X1) return true;
    }
    return false;
  }
  const std::int64_t lPos = aCut.Y1;
  bool lAbove = false;
  bool lBelow = false;
  bool lPair = false;
  for (const TWasteRect& lUpper : aWaste) {
    if (lUpper.IsAbsorbed || !OpenOverlap(aCut.X1, aCut.X2, lUpper.X, static_cast<std::int64_t>(lUpper.X) + lUpper.W))
      continue;
    const std::int64_t lBottom = static_cast<std::int64_t>(lUpper.Y) + lUpper.H;
    if (lBottom <= lPos) lAbove = true;
    if (lUpper.Y >= lPos) lBelow = true;
    if (lBottom != lPos) continue;
    for (const TWasteRect& lLower : aWaste)
      if (!lLower.IsAbsorbed && lLower.X == lUpper.X && lLower.W == lUpper.W && lLower.Y == lPos + k) lPair = true;
  }
  // The default is to keep the cut. With kerf 4, a cut at 200 is refused when waste ending at 200
  // faces waste of the same X and width starting at 204; if the widths differ, this pair does not
  // count against it.
  return !(lAbove && lBelow && lPair);
}

bool ThinBottomRectOk(const TWasteRect& aRect, const std::vector<TPlacedItem>& aItems, std::size_t aItemCount,
                      std::int32_t aLimit, const TCutRules& aRules, const TBottomEdge& aEdge) {
  if (aRect.W <= 0 || aRect.H <= 0) return true;
  const std::int32_t m = aRules.MinCutSize;
  if (m <= 0 || (aRect.W >= m && aRect.H >= m)) return true;
  // A short width is never excused, because the bottom trim can only add height.
  if (aRect.W < m) return false;
  if (aEdge.EdgingCuts != ecOptimal || aEdge.EdgBottom <= 0) return false;
  if (static_cast<std::int64_t>(aRect.Y) + aRect.H != aEdge.UsableWidth) return false;
  // With minimum 25 and bottom offset 10, a height of 15 just passes and 14 fails.
  if (static_cast<std::int64_t>(aRect.H) + aEdge.OffBottom < m) return false;
  // The bottom trim under the rectangle must run free of items that reach the bottom, within one kerf before the
  // sheet's start and the caller's limit.
  const std::int64_t lStart = -static_cast<std::int64_t>(std::max(aRules.Kerf, 0));
  const std::int64_t lRight = static_cast<std::int64_t>(aRect.X) + aRect.W;
  if (aRect.X < lStart || lRight > aLimit) return false;
  const std::size_t lCount = std::min(aItemCount, aItems.size());
  for (std::size_t i = 0; i < lCount; ++i) {
    const TPlacedItem& lItem = aItems[i];
    // Items ending above the bottom edge do not block the trim, even when they overlap the
    // rectangle in X.
    if (static_cast<std::int64_t>(lItem.Y) + lItem.H != aEdge.UsableWidth) continue;
    if (OpenOverlap(aRect.X, lRight, lItem.X, static_cast<std::int64_t>(lItem.X) + lItem.W)) return false;
  }
  return true;
}

TWasteClass ClassifyWaste(std::int32_t aW, std::int32_t aH, std::int32_t aMinShorter, std::int32_t aMinLonger,
                          std::int32_t aPrefShorter, std::int32_t aPrefLonger) {
  // Sorting the sides makes the class independent of orientation. With minimum 100 x 300 and
  // preferred 200 x 600, a 700 x 150 rectangle is wcReusableMin because 150 misses 200, and 90 x
  // 2000 is wcPureWaste despite its length.
  const std::int32_t lShorter = std::min(aW, aH);
  const std::int32_t lLonger = std::max(aW, aH);
  if (lShorter < aMinShorter || lLonger < aMinLonger) return wcPureWaste;
  if (lShorter < aPrefShorter || lLonger < aPrefLonger) return wcReusableMin;
  return wcReusablePreferred;
}

}  // namespace strip
