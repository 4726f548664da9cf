// The orthogonal outlines of the waste search: the staircase that replaces the slanted edges of an outline, the
// integer outline in hundredths of the length unit, and the corners and segments of an integer outline in the
// orders the dissection reads them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "uKvNestingTypes.h"

// A vertex in hundredths of the length unit; the tag is 2 x (index + 1) of the point it was made from.
struct KvIntVertex {
  int64_t X = 0;
  int64_t Y = 0;
  int32_t Tag = 0;
};

// Compass codes: 0 = +y (north), 1 = +x (east), 2 = -y (south), 3 = -x (west).
struct KvOrthogonalCorner {
  int64_t X = 0;
  int64_t Y = 0;
  int32_t Tag = 0;
  // 1 when the outline turns right (or runs straight) here: for a counter-clockwise region a reflex corner.
  int32_t Convex = 0;
  // 1 when the horizontal edge leaves towards +x, else 3; 0 when the vertical edge leaves towards +y, else 2.
  int32_t Horizontal = 3;
  int32_t Vertical = 2;
};

using KvCornerPtr = std::shared_ptr<KvOrthogonalCorner>;

struct KvOrthogonalSegment {
  KvCornerPtr Start;
  KvCornerPtr End;
  bool Vertical = false;
};

using KvSegmentPtr = std::shared_ptr<KvOrthogonalSegment>;

// Max x, min x, max y, min y and the area.
struct KvIntBox {
  int64_t MaxX = INT64_MIN;
  int64_t MinX = INT64_MAX;
  int64_t MaxY = INT64_MIN;
  int64_t MinY = INT64_MAX;
  int64_t Area = 0;
};

// An orthogonal outline with its convex corners, its segments, its horizontal segments with a convex end (by
// start y) and its vertical segments (by start x).
struct KvOrthogonalPolygon {
  std::vector<KvIntVertex> Vertices;
  std::vector<KvCornerPtr> ConvexCorners;
  std::vector<KvSegmentPtr> Segments;
  std::vector<KvSegmentPtr> HorizontalSegments;
  std::vector<KvSegmentPtr> VerticalSegments;
};

// The outline with every slanted edge replaced by steps at most aStep / 2 long in their shorter direction, the
// inner corner of each step on the left of the edge (outside a clockwise ring).
KvPath KvStaircaseOutline(const KvPath& aOutline, double aStep);
// The outline in hundredths (halves away from zero), vertices in line with both neighbours dropped; an edge that
// rounding left slanted gets a corner, so the result is orthogonal.
std::vector<KvIntVertex> KvIntegerOutline(const KvPath& aOutline);
std::vector<KvCornerPtr> KvCornerList(const std::vector<KvIntVertex>& aVertices);
std::vector<KvSegmentPtr> KvSegmentList(const std::vector<KvCornerPtr>& aCorners);
KvOrthogonalPolygon KvMakeOrthogonalPolygon(std::vector<KvIntVertex> aVertices);
KvIntBox KvIntBoxOf(const std::vector<KvIntVertex>& aPoints);
