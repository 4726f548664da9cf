// The toolbox of small operations on outlines that the shape preparation, the no-fit polygons and the nesting run
// share: bounds and rectangle records, rotation and mirroring into an orientation, translation, reversal, angular
// order, normalising, dropping close points, the rectilinear perimeter, the collinear filter and the simplification
// rounds, segment intersection and areas within a rectangle. None of them fails on geometric grounds.
#pragma once

#include <optional>
#include <vector>

#include "uKvNestingTypes.h"

// The tolerance of coordinates, turn tests and lengths.
inline constexpr double KvTolerance = 1e-6;

// An orientation of a shape: rotated by Angle degrees about the origin, then mirrored (y negated) when set.
struct KvOrientation {
  double Angle = 0.0;
  bool Mirrored = false;
};

KvBounds KvBoundsOf(const KvPath& aPath);
KvBounds KvBoundsOf(const KvPaths& aPaths);
KvRect KvRectOf(const KvBounds& aBounds);
KvPoint KvRectCentre(const KvRect& aRect);
// (left, bottom), (right, bottom), (right, top), (left, top).
KvPath KvRectPath(const KvRect& aRect);
// True when the point lies within the tolerance of a corner of the rectangle.
bool KvIsRectCorner(const KvRect& aRect, KvPoint aPoint);

// Shoelace area, positive for a counter-clockwise ring.
double KvSignedArea(const KvPath& aPath);
// The sum of the signed areas of the paths.
double KvSignedArea(const KvPaths& aPaths);
// The sum of the signed areas of the paths cut to the rectangle: the area of the region within it, for paths that
// form a region (outer rings counter-clockwise, holes clockwise).
double KvSignedAreaInside(const KvPaths& aPaths, const KvRect& aRect);
// (B - A) x (C - B): positive when the way from A through B to C turns counter-clockwise at B.
double KvTurn(KvPoint aA, KvPoint aB, KvPoint aC);

KvPath KvTranslate(const KvPath& aPath, KvPoint aVector);
KvPaths KvTranslate(const KvPaths& aPaths, KvPoint aVector);
KvPath KvReverse(const KvPath& aPath);
KvPaths KvReverse(const KvPaths& aPaths);
KvPoint KvRotate(KvPoint aPoint, double aDegrees);
KvPaths KvRotate(const KvPaths& aPaths, double aDegrees);
// Rotated, then mirrored with every path's point order reversed, so that a ring keeps its sense of rotation.
KvPaths KvOrient(const KvPaths& aPaths, const KvOrientation& aOrientation);
KvPoint KvNegate(KvPoint aPoint);

// aPath itself when "its signed area is not positive" equals aNotPositive, else its reverse.
KvPath KvMatchOrientation(const KvPath& aPath, bool aNotPositive);
// The points sorted by their angle about the origin, as a ring matched to aNotPositive.
KvPath KvAngularOrder(std::vector<KvPoint> aPoints, bool aNotPositive);
// Every path started at its top vertex (the rightmost of equally high ones), the paths ordered by signed area,
// largest first: the outer contour leads.
KvPaths KvNormaliseOutline(const KvPaths& aPaths);
// Every path without points closer than aDistance to the point kept before them (and a last point close to the
// first); paths left with fewer than 3 points are removed.
KvPaths KvDropClosePoints(const KvPaths& aPaths, double aDistance);
// All points of all paths in one list.
std::vector<KvPoint> KvFlattenPaths(const KvPaths& aPaths);
// Every coordinate rounded to the nearest whole unit, halves away from zero.
KvPath KvRoundToWholeUnits(const KvPath& aPath);

// The sum of |dx| + |dy| over all edges of all paths, closing edges included.
double KvRectilinearPerimeter(const KvPaths& aPaths);
// 0.01 times the rectilinear perimeter: the margin of the nesting run's neighbourhood search.
double KvSearchMargin(const KvPaths& aPaths);

// The point where the segments from aP1 to aP2 and from aP3 to aP4 meet; none for parallel or collinear segments,
// even overlapping ones, nor for segments whose directions part by no more than aTolerance along the longer one.
std::optional<KvPoint> KvSegmentIntersection(KvPoint aP1, KvPoint aP2, KvPoint aP3, KvPoint aP4, double aTolerance);
// True when the projection of aPoint onto the segment lies on it and equals aPoint within the tolerance.
bool KvIsOnSegment(KvPoint aPoint, KvPoint aStart, KvPoint aEnd, double aTolerance);

// The path without its nearly collinear vertices; its first two points and its closing edge are left alone.
KvPath KvCollinearFilter(const KvPath& aPath);
// Shallow clockwise notches removed, then the collinear filter.
KvPath KvRemoveShallowNotches(const KvPath& aPath);
// Short edges between two counter-clockwise turns replaced by the corner where their neighbouring edges meet,
// when the detour through that corner is short, then the collinear filter.
KvPath KvRestoreCorners(const KvPath& aPath);
// aRounds simplification rounds (corners restored, notches removed) on every path, each worked on as a
// counter-clockwise ring and given back in its own sense.
KvPaths KvSimplifyOutline(const KvPaths& aPaths, int aRounds);
