// Where a piece in one orientation may go: the positions of its reference point (the mean of its outer contour's
// vertices) at which its outline lies inside the usable rectangle and clear of obstacles. The inner-fit rectangle
// minus the no-fit polygons of the obstacles; touching positions stay feasible.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "uKvNestingTypes.h"
#include "uKvNoFitPolygon.h"

// The reference positions of an outline inside a rectangle. A side whose slack is within the tolerance (either way)
// allows a single position; the region is widened to twice the tolerance there so that the clipping keeps it, and
// Clamp brings a position back into the exact range.
struct KvInnerFit {
  double LowX = 0.0;
  double HighX = 0.0;
  double LowY = 0.0;
  double HighY = 0.0;

  KvPath Path() const;
  KvPoint Clamp(KvPoint aPosition) const;
};

// None when the outline is larger than the rectangle by more than the tolerance in x or y.
std::optional<KvInnerFit> KvInnerFitRectangle(const KvRect& aRect, const KvPaths& aOutline);

// How the pair no-fit polygon was made.
enum class KvNfpKind { Convex, Orbit, Hull };

// The loops of the pair (stationary ring, orbiting ring): the Minkowski sum for two convex rings, else the orbit,
// checked to enclose the stationary ring and to only touch it at the vertices and edge middles of its outer loop,
// and replaced by the hulls' no-fit polygon when a check fails or the orbit runs out of time.
std::vector<KvPath> KvPairNfp(const KvNfpPolygon& aStationary, const KvNfpPolygon& aOrbiting, int64_t aDeadline,
                              const KvClock& aClock, KvNfpKind* aKind = nullptr);

// The positions of aOrbiting's reference point at which it overlaps the stationary outline with holes: the union of
// the loops around the outer contour and inside the holes, less a band of the tolerance along every loop so that
// touching positions are not forbidden. The holes are searched until aTimeLimitMs has passed.
KvPaths KvNfpWithHoles(const KvPaths& aStationary, const KvPath& aOrbiting, int64_t aTimeLimitMs, const KvClock& aClock,
                       KvNfpKind* aKind = nullptr);

// The positions of the outline's reference point at which it overlaps the obstacle rectangle.
KvPaths KvObstacleNfp(const KvRect& aObstacle, const KvPaths& aOutline, int64_t aTimeLimitMs, const KvClock& aClock);

// The inner-fit rectangle of the outline in aRect minus the no-fit polygons of the obstacles; empty when the
// outline does not fit.
KvPaths KvFeasibleRegion(const KvRect& aRect, const std::vector<KvRect>& aObstacles, const KvPaths& aOutline,
                         int64_t aTimeLimitMs, const KvClock& aClock);
