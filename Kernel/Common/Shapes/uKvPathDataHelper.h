// Outline routines over the path-data class: its outline as closed integer polygons, the outline grown or
// shrunk through the clipping library, and its length.
#pragma once

#include <cstdint>

#include "uKvClipper.h"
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
