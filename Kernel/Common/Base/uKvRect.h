// The kernel's integer rectangle by its edges, and the predicates every family and the layout checker share: a
// rectangle covers the cells Left <= x < Right, Top <= y < Bottom, so rectangles that only touch share no area.
#pragma once

#include <algorithm>
#include <cstdint>

struct TKvRect {
  std::int64_t Left = 0;
  std::int64_t Top = 0;
  std::int64_t Right = 0;
  std::int64_t Bottom = 0;

  // Whether the rectangle covers no cell (a side of length 0 or less).
  constexpr bool Empty() const { return Left >= Right || Top >= Bottom; }
  // The cells covered, 0 for an empty rectangle.
  constexpr std::int64_t Field() const { return Empty() ? 0 : (Right - Left) * (Bottom - Top); }

  friend bool operator==(const TKvRect&, const TKvRect&) = default;
};

// The rectangle at (aX, aY) with extent aLength along x and aWidth along y.
constexpr TKvRect KvRectOf(std::int64_t aX, std::int64_t aY, std::int64_t aLength, std::int64_t aWidth) {
  return {aX, aY, aX + aLength, aY + aWidth};
}

// The cells both cover, as a rectangle (empty when they share none).
constexpr TKvRect KvRectIntersection(const TKvRect& aA, const TKvRect& aB) {
  return {std::max(aA.Left, aB.Left), std::max(aA.Top, aB.Top), std::min(aA.Right, aB.Right),
          std::min(aA.Bottom, aB.Bottom)};
}

// Whether the two share at least one cell; an empty rectangle overlaps nothing.
constexpr bool KvRectsOverlap(const TKvRect& aA, const TKvRect& aB) { return !KvRectIntersection(aA, aB).Empty(); }

constexpr std::int64_t KvRectOverlapArea(const TKvRect& aA, const TKvRect& aB) {
  return KvRectIntersection(aA, aB).Field();
}

// Whether aInner lies within aOuter's edges (an edge on an edge included).
constexpr bool KvRectContains(const TKvRect& aOuter, const TKvRect& aInner) {
  return aInner.Left >= aOuter.Left && aInner.Top >= aOuter.Top && aInner.Right <= aOuter.Right &&
         aInner.Bottom <= aOuter.Bottom;
}
