// Small routines the kernel's containers and algorithms share: record-buffer growth, the quality of a remnant
// side, the reusability of a waste region, exact path bounds, point rotation and the projects of a set of formats.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "uZrPathData.h"

class IFormats;
class IProject;
class IShape;
class ISheet;
class TCut;

// The number given to a project, with the numbers of its formats by format id.
class TProjectNo {
 public:
  TProjectNo() = default;

  std::uint32_t GetNumber() const { return theNumber; }
  void SetNumber(std::uint32_t aValue) { theNumber = aValue; }
  std::map<std::int64_t, std::uint32_t>& FormatNoMap() { return theFormatNoMap; }
  const std::map<std::int64_t, std::uint32_t>& FormatNoMap() const { return theFormatNoMap; }

 private:
  std::uint32_t theNumber = 0;
  std::map<std::int64_t, std::uint32_t> theFormatNoMap;
};

// The element capacity a record buffer grows to for aCount elements of aElementSize bytes: the first of 4 KiB,
// 16 KiB, ... 256 MiB (powers of 4) that holds them, divided by the element size; above 256 MiB the count
// itself. The byte count is taken in 64 bits, so a huge count never gets a capacity below it. aElementSize must
// be positive.
std::int32_t CalcGrowCapacity(std::int32_t aCount, std::int32_t aElementSize);

// How good a remnant side of aSize is, in [0, 1], against the material's minimum and preferred recycle sizes
// along that side and the sheet's size: 0.3 at the minimum, 0.65 at the preferred size and towards 1 above it,
// 0 at half the minimum and rising again towards a side of 0. A minimum of 2147483647 or more means the
// material does not reuse remnants.
double CalcWasteSizeQuality(std::uint32_t aSize, std::uint32_t aMinSize, std::uint32_t aPrefSize,
                            std::uint32_t aSheetSize);

// Whether a waste region aLength x aWidth of the sheet is worth keeping as a remnant under the material's
// effective minimum recycle sizes: a region with a shape never is; on sheet material both sides count, on any
// other material only the length. The sheet must have a material.
bool IsReusableWasteSize(std::int32_t aLength, std::int32_t aWidth, const std::shared_ptr<IShape>& aShape,
                         const std::shared_ptr<ISheet>& aSheet);

// The length of a cut: 0 for no cut, the distance from start to target for a line, the arc length for a curve
// (adaptive Simpson on the speed of the cubic, to about one length unit), 0 for any other kind.
double CalcCutLength(const TCut* aCut);

// The bounds of an outline, exact for its cubic curves (their extremes, not their control points); (0, 0, 0, 0)
// for an empty outline. The first point must be a move (an assertion failure otherwise); a curve with fewer
// than three points left ends the walk.
void CalcPathBounds(std::span<const TZrPathPoint> aPoints, TZrRectF& aRect);
void CalcPathBounds(const TZrPathData& aPath, TZrRectF& aRect);

// Turns the point about the centre by aAngle tenths of a degree (x towards y), rounds to whole lengths (ties to
// even) and, with aMirror, reflects it in the horizontal line through the centre.
void RotatePoint(std::int32_t& aX, std::int32_t& aY, std::int32_t aCenterX, std::int32_t aCenterY, std::uint16_t aAngle,
                 bool aMirror);

// Appends the project of every format in repository order, each project once (by id, counting those aList
// holds already) in the order of first appearance; formats without project are skipped.
void CollectProjects(const std::shared_ptr<IFormats>& aFormats, std::vector<std::shared_ptr<IProject>>& aList);
