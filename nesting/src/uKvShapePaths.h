// Contours of a shape from the caller's path points or vertex points: cubic curves flattened, the contour
// oriented counter-clockwise as an outer contour and clockwise as a hole.
#pragma once

#include <cstdint>
#include <vector>

#include "uKvNestingTypes.h"

// The kinds of a path point, as the interface numbers them.
enum class KvPathPointKind : int32_t { MoveTo = 0, LineTo = 1, CurveTo = 2, Close = 3 };

// One path point as given: its kind (any number; unknown kinds are skipped) and its point.
struct KvPathPoint {
  int32_t Kind = 0;
  KvPoint Point;
};

// The flattening tolerance of contours, in length units.
inline constexpr double KvContourTolerance = 1.0;

// The contour of path points: the first point starts it, LINE_TO adds a point, CURVE_TO a cubic curve through the
// next two points, CLOSE ends it. A point that is not finite or out of range, or a curve without its two points, is
// refused with the point's index.
KvPath KvContourFromPathPoints(const std::vector<KvPathPoint>& aPoints, bool aIsHole);
// The contour of vertex points, in their order or reversed. A point that is not finite or out of range is refused.
KvPath KvContourFromVertexPoints(const std::vector<KvPoint>& aPoints, bool aIsHole);

// The points of the cubic curve from aP0 through the controls aP1 and aP2 to aP3, without aP0, within aTolerance.
std::vector<KvPoint> KvFlattenCubic(KvPoint aP0, KvPoint aP1, KvPoint aP2, KvPoint aP3, double aTolerance);
