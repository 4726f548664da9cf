// The contours of a piece's outline as the nesting library takes them: the outer contour first, then its holes,
// each a closed list of path-point records; holes are told by containment, not by their order in the path text.
#pragma once

#include <vector>

#include "orlent_nesting.h"

class TZrPathData;

struct TKvNestingContour {
  // Move, then lines and curves (three records a curve), then one close record (its point is zero).
  std::vector<TKvAPIPathPoint> Points;
  bool IsHole = false;
};

// The contours of aPath for the library. A contour of fewer than three points is dropped; a contour lying inside
// an odd number of the others is a hole. One outer contour comes first with its holes after it, in path order.
// Several outer contours (disjoint parts, an island inside a hole) are replaced by the convex hull of all of them
// without holes: a safe outline for nesting, not a tight one. Empty when no contour has three or more points.
// With a positive aCurveFlatness a contour with curves is sent as its chords within that distance of the curves
// (the caller grows the shape by as much); otherwise its curves go as curve records.
std::vector<TKvNestingContour> NestingContoursOf(const TZrPathData& aPath, float aCurveFlatness = 0.0f);
// Whether the path holds a curve.
bool HasCurves(const TZrPathData& aPath);
