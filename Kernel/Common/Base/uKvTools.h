// Small routines the kernel's containers and algorithms share: record-buffer growth, the quality of a remnant
// side, exact path bounds and point rotation.
#pragma once

#include <cstdint>
#include <span>

#include "uZrPathData.h"

// The element capacity a record buffer grows to for aCount elements of aElementSize bytes: the first of 4 KiB,
// 16 KiB, ... 256 MiB (powers of 4) that holds them, divided by the element size; above 256 MiB the count
// itself. The byte count is taken in 64 bits, so a huge count never gets a capacity below it. aElementSize must
// be positive.
std::int32_t CalcGrowCapacity(std::int32_t aCount, std::int32_t aElementSize);
// The capacity a buffer of aCapacity records grows to when it needs room for aNeeded: CalcGrowCapacity of
// aNeeded, and beyond its last step at least a quarter more than before, so that records appended one at a time
// cost linear time in all (growing by the count alone would copy the whole buffer for each record).
std::int32_t CalcAppendCapacity(std::int32_t aCapacity, std::int32_t aNeeded, std::int32_t aElementSize);

// How good a remnant side of aSize is, in [0, 1], against the material's minimum and preferred recycle sizes
// along that side and the sheet's size: 0.3 at the minimum, 0.65 at the preferred size and towards 1 above it,
// 0 at half the minimum and rising again towards a side of 0. A minimum of 2147483647 or more means the
// material does not reuse remnants.
double CalcWasteSizeQuality(std::uint32_t aSize, std::uint32_t aMinSize, std::uint32_t aPrefSize,
                            std::uint32_t aSheetSize);

// The bounds of an outline, exact for its cubic curves (their extremes, not their control points); (0, 0, 0, 0)
// for an empty outline. The first point must be a move (an assertion failure otherwise); a curve with fewer
// than three points left ends the walk.
void CalcPathBounds(std::span<const TZrPathPoint> aPoints, TZrRectF& aRect);
void CalcPathBounds(const TZrPathData& aPath, TZrRectF& aRect);

// Turns the point about the centre by aAngle tenths of a degree (x towards y), rounds to whole lengths (ties to
// even) and, with aMirror, reflects it in the horizontal line through the centre.
void RotatePoint(std::int32_t& aX, std::int32_t& aY, std::int32_t aCenterX, std::int32_t aCenterY, std::uint16_t aAngle,
                 bool aMirror);
