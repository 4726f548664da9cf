// The no-fit polygon of two simple polygons: the positions of the orbiting polygon's reference point (the mean of
// its vertices) at which it touches the stationary polygon without overlapping it. The orbiting generator slides
// the orbiting polygon around the stationary one (and inside its holes) touch by touch; convex pairs take the
// Minkowski sum of their edges instead, and a failed orbit falls back to the no-fit polygon of the convex hulls.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "uKvNestingTypes.h"

// Milliseconds of a monotonic clock, 64 bits wide; tests give their own.
using KvClock = std::function<int64_t()>;
// The steady clock of the library.
const KvClock& KvSteadyClock();

// A ring prepared for no-fit polygon work.
struct KvNfpPolygon {
  KvPath Points;
  KvPoint Reference;
  // The signed area is not greater than 0 (a hole ring).
  bool NotPositive = false;
  // NotPositive, or some consecutive triple of points turns clockwise by more than the tolerance.
  bool NotConvex = false;
};

KvNfpPolygon KvMakeNfpPolygon(const KvPath& aRing);
// The mean of the ring's vertices.
KvPoint KvReferencePoint(const KvPath& aRing);
bool KvNearlyEqual(KvPoint aFirst, KvPoint aSecond, double aTolerance);

// The loops of the orbiting generator, positions of aOrbiting's reference point. The outer loop (when aStationary is
// not a hole ring) runs without a deadline; the search for further loops (inside holes, interlocking places) ends
// at aDeadline (clock milliseconds; a deadline that has passed finds none). Empty when no loop could be closed.
// Refused with "Invalid touch type" when the touch test gives a type it does not know.
std::vector<KvPath> KvOrbitingNfp(const KvNfpPolygon& aStationary, const KvNfpPolygon& aOrbiting, int64_t aDeadline,
                                  const KvClock& aClock);

// The Minkowski no-fit polygon of two convex rings, anchored so that its least x is the stationary ring's least x
// minus the orbiting ring's reach right of its reference point (likewise in y).
KvPath KvConvexNfp(const KvNfpPolygon& aStationary, const KvNfpPolygon& aOrbiting);
// The convex no-fit polygon of the two convex hulls, anchored for the given rings.
KvPath KvHullNfp(const KvNfpPolygon& aStationary, const KvNfpPolygon& aOrbiting);
// The quickhull of the ring, in the ring's sense of rotation; its bounding rectangle when the hull grows too long.
KvPath KvConvexHull(const KvNfpPolygon& aRing);
// The translation that anchors the Minkowski path aPath for the stationary ring aStationary and the orbiting ring
// aOrbiting.
KvPoint KvAnchoringOffset(const KvPath& aPath, const KvPath& aStationary, const KvPath& aOrbiting);
