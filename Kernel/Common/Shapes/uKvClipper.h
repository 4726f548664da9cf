// The polygon clipping and offsetting of the kernel on 64-bit integer paths: union, intersection and offsetting
// of closed paths, signed area and point-in-polygon, plus the exact collinear trim, area centroid and the
// float-to-integer scaling that the outline routines need. The one unit that talks to the clipping library.
#pragma once

#include <vector>

#include "uZrPathData.h"

using TKvPoint64 = TZrPoint64;
// A closed polygon; the closing edge from the last point back to the first is implicit.
using TKvPath64 = TZrPolygon64;
using TKvPaths64 = std::vector<TKvPath64>;

struct TKvPointD {
  double X = 0.0;
  double Y = 0.0;

  friend bool operator==(const TKvPointD&, const TKvPointD&) = default;
};

enum class TKvFillRule { EvenOdd, NonZero };

enum class TKvPointInPolygonResult { Outside, Inside, OnEdge };

// The union of closed paths under aFillRule. Outer polygons come out with positive area, holes negative;
// the start point and point order are the library's.
TKvPaths64 KvUnion(const TKvPaths64& aPaths, TKvFillRule aFillRule);
// The region covered by aSubjects and by aClips, each read under aFillRule.
TKvPaths64 KvIntersect(const TKvPaths64& aSubjects, const TKvPaths64& aClips, TKvFillRule aFillRule);
// Closed polygons grown by aDelta (shrunk when negative) with miter joins; a corner whose miter would reach
// farther than aMiterLimit times |aDelta| is squared off. Orientation of the input decides what is a hole: the
// polygons are read with the orientation of the one holding the lowest point as outer.
TKvPaths64 KvOffsetPolygons(const TKvPaths64& aPaths, double aDelta, double aMiterLimit = 2.0);
// The same with round joins, the arcs within aArcTolerance: every point at most |aDelta| from the input (grown).
TKvPaths64 KvOffsetPolygonsRound(const TKvPaths64& aPaths, double aDelta, double aArcTolerance = 0.25);

// Shoelace area; positive for polygons that run clockwise on screen (x right, y down).
double KvArea(const TKvPath64& aPath);
TKvPointInPolygonResult KvPointInPolygon(const TKvPoint64& aPoint, const TKvPath64& aPath);

// The closed path without repeated points and without points that lie exactly on the line through their
// neighbours (straight runs and spikes that turn back), repeated until no such point is left. Fewer than three
// remaining points give the empty path.
TKvPath64 KvTrimCollinear(const TKvPath64& aPath);

// The area centroid by the shoelace formula in doubles; (0, 0) for fewer than three points or a doubled area
// below 1e-12 in magnitude.
TKvPointD KvCentroid(const TKvPath64& aPath);
TKvPointD KvCentroid(const TZrPolygonF& aPoints);

// Every coordinate multiplied by aScale and taken to the nearest integer, ties to the even one. A result
// outside the range the clipping library accepts raises ERangeError.
TKvPoint64 KvScalePoint(TZrPointF aPoint, double aScale);
TKvPath64 KvScalePath(const TZrPolygonF& aPoints, double aScale);
// Every coordinate divided by aScale, back in single precision.
TZrPolygonF KvUnscalePath(const TKvPath64& aPath, double aScale);
