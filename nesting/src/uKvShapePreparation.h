// What the group derives from a shape's contours before any run: the orientations it may take on a sheet of each
// grain kind, its two working outlines and the text keys under which the runs cache its transformed polygons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uKvNestingTypes.h"
#include "uKvPathGeometry.h"

struct KvShape;
struct KvShapeOrientation;

// The angles of a shape kept along the sheet's grain and turned across it, and the orientation of no change.
inline constexpr double KvAlongGrainAngles[] = {0.0, 180.0};
inline constexpr double KvAcrossGrainAngles[] = {90.0, 270.0};
inline constexpr KvOrientation KvIdentityOrientation{0.0, false};

// The most orientations a shape may have on a sheet of any grain kind: a tenth of a degree, the finest rotation step
// the engine passes, with mirroring. Every orientation costs its outlines in the group's caches and a try for every
// piece of the shape, so a finer step is refused when the shape is added.
inline constexpr int64_t KvMaxOrientations = 7200;

// The number of angles a rotation step gives on a sheet without grain: its multiples from 0 up to below 360 degrees,
// 1 for a step of at most KvTolerance. Counted without listing them, so any step is cheap to count.
int64_t KvRotationAngleCount(double aRotationStep);

// The orientations of a shape on a sheet of grain kind 0 (grain along the length), 1 (along the width) or 2 (no
// grain). Grain kind 0: variant 0 gives 0 and 180 degrees, variant 1 gives 90 and 270; grain kind 1 the other way
// round; grain kind 2 needs variant 2 and gives every multiple of the rotation step below 360 (0 alone for step 0).
// With mirroring allowed every angle is followed by its mirrored twin. Ascending angles, no repeats.
std::vector<KvShapeOrientation> KvShapeOrientations(const KvShape& aShape, int32_t aGrainKind);

// "<angle with six decimals>:<0 or 1>".
std::string KvOrientationKey(const KvOrientation& aOrientation);

// The placing outline: the contours grown by the shape's offset plus the gap (mitred), points closer than a
// thousandth dropped, and the outer contour simplified by as many rounds as the quality level (every round only
// adds area to it). Normalised: the outer contour first. Empty when the contours enclose no area.
KvPaths KvPlacingOutline(const KvPaths& aContours, double aOffset, double aGap, int32_t aQualityLevel);
// The convex hull of the placing outline's outer contour, counter-clockwise; the no-fit polygon falls back to it.
KvPaths KvHullOutline(const KvPaths& aPlacingOutline);

// The key of a shape in one orientation: "<shape id>|<orientation key>".
std::string KvShapeKey(const std::string& aShapeId, const std::string& aOrientationKey);
