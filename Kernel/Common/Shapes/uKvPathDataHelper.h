// Outline routines over the path-data class: its outline as closed integer polygons, the outline grown or
// shrunk through the clipping library, its length and area, the outline turned and mirrored, and the outline of a
// bar with cut ends.
#pragma once

#include <cstdint>
#include <string>

#include "Shapes/uKvClipper.h"
#include "uZrPathData.h"

// The closed polygons of the flattened outline, every point multiplied by aScale and rounded (ties to even).
// A contour of more than two points is kept, without its last point when that repeats the first; shorter
// contours are dropped.
TKvPaths64 FlattenToPaths(const TZrPathData& aPathData, float aFlatness, double aScale);

// Replaces the outline by the outline grown by aDelta (shrunk when negative), computed at aScale integer
// steps per length. The contour of largest area is the outer one; contours starting inside or on it are its
// holes. Miter joins, squared where a miter would reach beyond twice aDelta. The result is written as moves,
// lines and closes; an outline shrunk away leaves the object empty. A delta of at most 1e-12, an outline
// without contours or an outer contour without area leaves the object unchanged.
void InflatePath(TZrPathData& aPathData, double aScale, float aDelta);

// The length of the outline: lines by their length, each cubic curve by aSegments chords of equal parameter
// step (10 when aSegments is below 1), each closed contour with its closing segment.
double PathLength(const TZrPathData& aPathData, int32_t aSegments);

// The outline "M0,0 h%f l%f,%f h%f z" of a bar aLength x aWidth whose ends are cut at aAngleLeft and
// aAngleRight (radians): the top edge loses tan(angle) x aWidth at each end with a positive angle, the right
// end runs tan(aAngleRight) x aWidth to the right, the left end comes back over tan(aAngleLeft) x aWidth. A
// half turn (aRotation, radians) or a mirror, but not both, turns the bar end for end.
std::string Build1DShape(double aLength, double aWidth, double aAngleLeft, double aAngleRight, double aRotation,
                         bool aMirror);
// The path text turned about the origin by aRotation (radians), then with aMirror scaled by (-1, 1), in the
// path-data text form.
std::string Build2DShape(const std::string& aPathData, bool aMirror, double aRotation);
// The area of the outline flattened with a chord tolerance of 2.5: the first polygon's absolute area minus
// those of the following ones, to the nearest integer (ties to even).
int64_t CalcPathField(const std::string& aPathData);
