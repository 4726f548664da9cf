/*
 * Works out areas on a sheet that is lost to the knife, to holes and to the edging, so that stock
 * figures can be reduced by them. Axis-parallel shapes stay in integers: the rectangle unions run
 * through CalcCoveredUnionField, which lays a grid over all edges, and straight cuts through a
 * sweep of kerf rectangles. Cuts with curves, and slanted cuts of 1D material, become convex
 * polygons in double precision, which SweepKerfBands merges and rounds once at the end. In both
 * ways a spot under several bands counts once. The last helpers combine the resulting fields into
 * totals, percentages and 1D lengths; no state is kept between calls.
 */
#include "Layout/uKerfFootprint.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Layout/uCuts.h"
#include "uZrExceptions.h"
#include "uZrPathData.h"

namespace {

// Shared by CalcKerfSweepField and CalcCutsKerfField, so that a slanted straight cut fails with
// the same text whether or not the layout also holds curves.
constexpr const char* cNonAxisKerf = "Kerf waste must be provided by the algorithm for a non-axis-aligned cut";

// Disjoint inputs give crossed borders instead of an error: 0..10 and 20..30 give Left 20 and
// Right 10. Callers must therefore ask IsEmpty, or go through RectField, before they use the
// result.
TFpRect Intersect(const TFpRect& aA, const TFpRect& aB) {
  return {std::max(aA.Left, aB.Left), std::max(aA.Top, aB.Top), std::min(aA.Right, aB.Right),
          std::min(aA.Bottom, aB.Bottom)};
}

// Takes 64-bit borders so that a start plus the kerf cannot overflow before it is clamped. On a
// width of 1000, a band 990..1010 becomes 990..1000, and one at 1005..1025 collapses to
// 1000..1000, which the callers drop as empty. A negative sheet size counts as 0.
TFpRect ClipToSheet(std::int64_t aLeft, std::int64_t aTop, std::int64_t aRight, std::int64_t aBottom,
                    std::int32_t aSheetLength, std::int32_t aSheetWidth) {
  const auto lClamp = [](std::int64_t aValue, std::int64_t aMax) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(aValue, 0, std::max<std::int64_t>(aMax, 0)));
  };
  return {lClamp(aLeft, aSheetLength), lClamp(aTop, aSheetWidth), lClamp(aRight, aSheetLength),
          lClamp(aBottom, aSheetWidth)};
}

// Shared borders count as inside. The callers pass grid cells, and these never straddle an edge of
// the rectangle, so "not contained" there means wholly outside.
bool Contains(const TFpRect& aRect, std::int32_t aX0, std::int32_t aY0, std::int32_t aX1, std::int32_t aY1) {
  return aRect.Left <= aX0 && aRect.Right >= aX1 && aRect.Top <= aY0 && aRect.Bottom >= aY1;
}

// A single point is not slanted; it passes as axis-parallel and later yields a band without area.
bool IsSlanted(const TKerfCutSegment& aSegment) {
  return aSegment.PosX != aSegment.TarX && aSegment.PosY != aSegment.TarY;
}

// The kerf band of an axis-parallel segment: below a horizontal one, to the right of any other.
TFpRect KerfRectOf(const TKerfCutSegment& aSegment, std::int32_t aKerf, std::int32_t aSheetLength,
                   std::int32_t aSheetWidth) {
  // A single point also takes this branch and gives Left == Right, hence an empty rectangle.
  if (aSegment.PosY == aSegment.TarY)
    return ClipToSheet(std::min(aSegment.PosX, aSegment.TarX), aSegment.PosY, std::max(aSegment.PosX, aSegment.TarX),
                       static_cast<std::int64_t>(aSegment.PosY) + aKerf, aSheetLength, aSheetWidth);
  return ClipToSheet(aSegment.PosX, std::min(aSegment.PosY, aSegment.TarY),
                     static_cast<std::int64_t>(aSegment.PosX) + aKerf, std::max(aSegment.PosY, aSegment.TarY),
                     aSheetLength, aSheetWidth);
}

// ---- cover sets ----

// The entries of a cover set that overlap the box, and the grid lines of their rectangles and voids in it.
TStockCoverSet KeepCoversIn(const TStockCoverSet& aSet, const TFpRect& aBox, std::vector<std::int32_t>& aXs,
                            std::vector<std::int32_t>& aYs) {
  // The kept set and the grid lines must come from the same call: IsCovered is right only if every
  // edge of a kept cover or void inside the box is also a grid line.
  TStockCoverSet lKept;
  const auto lAddLines = [&](const TFpRect& aRect) {
    // Lines are clipped to the box because cells outside it cannot count; leaving them in would
    // only enlarge the grid.
    const TFpRect lPart = Intersect(aRect, aBox);
    if (lPart.IsEmpty()) return false;
    aXs.push_back(lPart.Left);
    aXs.push_back(lPart.Right);
    aYs.push_back(lPart.Top);
    aYs.push_back(lPart.Bottom);
    return true;
  };
  for (const TStockCoverRect& lCover : aSet) {
    // A cover that misses the box is dropped with its voids, since they matter only together with
    // it.
    if (!lAddLines(lCover.Rect)) continue;
    for (const TFpRect& lVoid : lCover.Voids) lAddLines(lVoid);
    // The cover is kept unclipped. That does no harm, as the cells tested against it all lie
    // within the box.
    lKept.push_back(lCover);
  }
  return lKept;
}

// The entries of a cover set whose rectangle spans the whole slab.
std::vector<const TStockCoverRect*> CoversSpanning(const TStockCoverSet& aSet, std::int32_t aX0, std::int32_t aX1) {
  // The pointers refer to entries of aSet, so the set must outlive the result and stay unchanged
  // meanwhile.
  std::vector<const TStockCoverRect*> lResult;
  for (const TStockCoverRect& lCover : aSet)
    if (lCover.Rect.Left <= aX0 && lCover.Rect.Right >= aX1) lResult.push_back(&lCover);
  return lResult;
}

bool IsCovered(const std::vector<const TStockCoverRect*>& aCovers, std::int32_t aX0, std::int32_t aY0, std::int32_t aX1,
               std::int32_t aY1) {
  // Each cover is judged with its own voids only. A void in one cover does not uncover a cell that
  // another cover holds, so the search goes on to the next cover instead of answering false.
  for (const TStockCoverRect* lCover : aCovers) {
    if (!Contains(lCover->Rect, aX0, aY0, aX1, aY1)) continue;
    bool lInVoid = false;
    for (const TFpRect& lVoid : lCover->Voids)
      if (Contains(lVoid, aX0, aY0, aX1, aY1)) {
        lInVoid = true;
        break;
      }
    if (!lInVoid) return true;
  }
  return false;
}

// ---- polygons ----

TFpPolygon WithBounds(std::vector<TFpPoint> aPoints) {
  // An empty point list keeps the default bounds; SweepKerfBands tests the number of points before
  // it reads them.
  TFpPolygon lPolygon;
  lPolygon.Points = std::move(aPoints);
  if (lPolygon.Points.empty()) return lPolygon;
  lPolygon.MinX = lPolygon.MaxX = lPolygon.Points.front().X;
  lPolygon.MinY = lPolygon.MaxY = lPolygon.Points.front().Y;
  for (const TFpPoint& lPoint : lPolygon.Points) {
    lPolygon.MinX = std::min(lPolygon.MinX, lPoint.X);
    lPolygon.MaxX = std::max(lPolygon.MaxX, lPoint.X);
    lPolygon.MinY = std::min(lPolygon.MinY, lPoint.Y);
    lPolygon.MaxY = std::max(lPolygon.MaxY, lPoint.Y);
  }
  return lPolygon;
}

// One step of the polygon clipping: keeps the part on the inside of the line x = aValue (aOnX) or y = aValue, the
// inside being the side of greater (aKeepGreater) or smaller coordinates, line included.
std::vector<TFpPoint> ClipHalfPlane(const std::vector<TFpPoint>& aPoints, bool aOnX, double aValue, bool aKeepGreater) {
  // Walks the edges from each point to the next and emits the points inside plus a crossing
  // wherever the border is passed. A convex polygon stays convex, which the sweep relies on. A
  // polygon wholly outside gives an empty list, which the next step accepts.
  std::vector<TFpPoint> lResult;
  if (aPoints.empty()) return lResult;
  const auto lCoord = [aOnX](const TFpPoint& aPoint) { return aOnX ? aPoint.X : aPoint.Y; };
  const auto lInside = [&](const TFpPoint& aPoint) {
    return aKeepGreater ? lCoord(aPoint) >= aValue : lCoord(aPoint) <= aValue;
  };
  const auto lCrossing = [&](const TFpPoint& aA, const TFpPoint& aB) {
    // Called only for an edge with one end inside and one outside, so the two coordinates differ
    // and the division is defined. For x = 0 and the edge (-2, 0) to (2, 4), lT is 0.5 and the
    // crossing is (0, 2).
    const double lT = (aValue - lCoord(aA)) / (lCoord(aB) - lCoord(aA));
    // The clipped coordinate is set to aValue itself, not interpolated, so that rounding cannot
    // move the point off the border.
    if (aOnX) return TFpPoint{aValue, aA.Y + lT * (aB.Y - aA.Y)};
    return TFpPoint{aA.X + lT * (aB.X - aA.X), aValue};
  };
  // Starting from the last point makes the closing edge from the last to the first point part of
  // the walk.
  TFpPoint lPrevious = aPoints.back();
  bool lPreviousInside = lInside(lPrevious);
  for (const TFpPoint& lPoint : aPoints) {
    const bool lPointInside = lInside(lPoint);
    if (lPointInside) {
      if (!lPreviousInside) lResult.push_back(lCrossing(lPrevious, lPoint));
      lResult.push_back(lPoint);
    } else if (lPreviousInside) {
      lResult.push_back(lCrossing(lPrevious, lPoint));
    }
    lPrevious = lPoint;
    lPreviousInside = lPointInside;
  }
  return lResult;
}

std::vector<TFpPoint> ClipToBox(const std::vector<TFpPoint>& aPoints, double aLeft, double aTop, double aRight,
                                double aBottom) {
  // Four half-plane steps, one for each side. The result may have fewer than three points, so
  // callers check the count or use ShoelaceArea, which gives 0 then.
  std::vector<TFpPoint> lPoints = ClipHalfPlane(aPoints, true, aLeft, true);
  lPoints = ClipHalfPlane(lPoints, true, aRight, false);
  lPoints = ClipHalfPlane(lPoints, false, aTop, true);
  return ClipHalfPlane(lPoints, false, aBottom, false);
}

double ShoelaceArea(const std::vector<TFpPoint>& aPoints) {
  // The absolute value at the end makes the direction of the outline irrelevant. A rectangle of 4
  // x 3 sums to 24 and gives 12.
  if (aPoints.size() < 3) return 0.0;
  double lSum = 0.0;
  for (std::size_t lIdx = 0; lIdx < aPoints.size(); ++lIdx) {
    const TFpPoint& lA = aPoints[lIdx];
    const TFpPoint& lB = aPoints[(lIdx + 1) % aPoints.size()];
    lSum += lA.X * lB.Y - lB.X * lA.Y;
  }
  return std::fabs(lSum) / 2.0;
}

// The kerf band of a segment as a polygon whose thickness across the segment is the kerf.
std::vector<TFpPoint> KerfPolygonOf(const TKerfCutSegment& aSegment, double aKerf) {
  // Lies on the same side as KerfRectOf for straight cuts: below a horizontal segment and towards
  // greater x otherwise. The corners are not clipped here; the sweep does that.
  const double lX1 = aSegment.PosX, lY1 = aSegment.PosY, lX2 = aSegment.TarX, lY2 = aSegment.TarY;
  if (aSegment.PosY == aSegment.TarY) {
    const double lMin = std::min(lX1, lX2), lMax = std::max(lX1, lX2);
    return {{lMin, lY1}, {lMax, lY1}, {lMax, lY1 + aKerf}, {lMin, lY1 + aKerf}};
  }
  if (aSegment.PosX == aSegment.TarX) {
    const double lMin = std::min(lY1, lY2), lMax = std::max(lY1, lY2);
    return {{lX1, lMin}, {lX1 + aKerf, lMin}, {lX1 + aKerf, lMax}, {lX1, lMax}};
  }
  // A slanted band is the segment moved along x, so the shift must exceed the kerf to leave the
  // kerf as thickness across the cut. For a segment of 30 by 40 (length 50) and kerf 4 the shift
  // is 4 * 50 / 40 = 5, and the area 5 * 40 = 200 equals 4 * 50. The divisor is not 0, because
  // horizontal segments have returned above.
  const double lShift = aKerf * std::hypot(lX2 - lX1, lY2 - lY1) / std::fabs(lY2 - lY1);
  return {{lX1, lY1}, {lX2, lY2}, {lX2 + lShift, lY2}, {lX1 + lShift, lY1}};
}

// The band of a chord of a curve: the rectangle of the kerf's thickness centred on the chord. Centred bands of
// neighbouring chords meet with slivers of overlap on the inner side of the bend and of gap on the outer side
// that cancel, so the field stays the kerf times the curve's length at any radius; the sheared bands of straight
// cuts would run far along x over their neighbours at the curve's nearly level parts.
std::vector<TFpPoint> ChordPolygonOf(const TKerfCutSegment& aSegment, double aKerf) {
  // The corner order is a contract with ChordJoinWedges: 0 and 3 lie at the start, 1 and 2 at the
  // end, with 0 and 1 on one side and 2 and 3 on the other. A chord (0, 0) to (10, 0) with kerf 4
  // gives (0, -2), (10, -2), (10, 2), (0, 2).
  const double lX1 = aSegment.PosX, lY1 = aSegment.PosY, lX2 = aSegment.TarX, lY2 = aSegment.TarY;
  // The chord must not be a single point, or the next line divides by 0; BuildSegments leaves such
  // chords out.
  const double lLength = std::hypot(lX2 - lX1, lY2 - lY1);
  const double lNx = -(lY2 - lY1) / lLength * aKerf / 2.0, lNy = (lX2 - lX1) / lLength * aKerf / 2.0;
  return {{lX1 - lNx, lY1 - lNy}, {lX2 - lNx, lY2 - lNy}, {lX2 + lNx, lY2 + lNy}, {lX1 + lNx, lY1 + lNy}};
}

// The two corners between the bands of neighbouring chords, one on each side of their common point: the one on
// the outer side of the bend fills the gap between the bands, the inner one lies within their overlap.
std::vector<std::vector<TFpPoint>> ChordJoinWedges(const TKerfCutSegment& aFirst, const TKerfCutSegment& aSecond,
                                                   double aKerf) {
  // aFirst must end where aSecond starts. Corners 1 and 2 of the first band and 0 and 3 of the
  // second are the ones at that joint. Both wedges can be added without finding out which way the
  // curve bends, as the sweep counts overlap once.
  const std::vector<TFpPoint> lA = ChordPolygonOf(aFirst, aKerf);
  const std::vector<TFpPoint> lB = ChordPolygonOf(aSecond, aKerf);
  const TFpPoint lJoint{static_cast<double>(aSecond.PosX), static_cast<double>(aSecond.PosY)};
  return {{lJoint, lA[1], lB[0]}, {lJoint, lA[2], lB[3]}};
}

// The area of the union of the kerf bands within the sheet, by a sweep over x.
std::int64_t SweepKerfBands(const std::vector<std::vector<TFpPoint>>& aBands, std::int32_t aSheetLength,
                            std::int32_t aSheetWidth);

// The x of the crossing of two edges that are not vertical, when they cross within both.
bool EdgeCrossingX(const TFpPoint& aP1, const TFpPoint& aP2, const TFpPoint& aQ1, const TFpPoint& aQ2, double& aX) {
  const double lRx = aP2.X - aP1.X, lRy = aP2.Y - aP1.Y;
  const double lSx = aQ2.X - aQ1.X, lSy = aQ2.Y - aQ1.Y;
  const double lDenominator = lRx * lSy - lRy * lSx;
  // Parallel edges report no crossing. Even if they lie on each other nothing is lost, since their
  // ends are corners and so already slab borders.
  if (lDenominator == 0.0) return false;
  const double lQx = aQ1.X - aP1.X, lQy = aQ1.Y - aP1.Y;
  const double lT = (lQx * lSy - lQy * lSx) / lDenominator;
  const double lU = (lQx * lRy - lQy * lRx) / lDenominator;
  // Crossings exactly at an end count too; they at most repeat an event, and the sweep skips slabs
  // of no width.
  if (lT < 0.0 || lT > 1.0 || lU < 0.0 || lU > 1.0) return false;
  aX = aP1.X + lT * lRx;
  return true;
}

std::int64_t RoundField(double aValue) {
  const double lValue = std::nearbyint(aValue);
  // Written as a negated comparison so that NaN is caught as well as values too large for 64 bits;
  // converting either would be undefined.
  if (!(lValue < 9.2e18)) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(lValue);
}

std::int32_t RoundLength(float aValue) {
  const double lValue = std::nearbyint(static_cast<double>(aValue));
  // Clamped before the conversion, because casting a double outside the int32 range is undefined.
  return static_cast<std::int32_t>(std::clamp(lValue, -2147483648.0, 2147483647.0));
}

}  // namespace

// ---- rectangle unions ----

std::int64_t CalcCoveredUnionField(const std::vector<TFpRect>& aRects, const TStockCoverSet& aExclude,
                                   const std::vector<TStockCoverSet>& aRequire, std::int32_t aSheetLength,
                                   std::int32_t aSheetWidth) {
  if (aSheetLength < 1 || aSheetWidth < 1 || aRects.empty()) return 0;
  const TFpRect lSheet{0, 0, aSheetLength, aSheetWidth};
  std::vector<TFpRect> lRects;
  // The bounding box of the clipped rectangles; nothing outside it can count, so covers are cut
  // down to it.
  TFpRect lBox;
  for (const TFpRect& lRect : aRects) {
    const TFpRect lClipped = Intersect(lRect, lSheet);
    if (lClipped.IsEmpty()) continue;
    if (lRects.empty())
      lBox = lClipped;
    else
      lBox = {std::min(lBox.Left, lClipped.Left), std::min(lBox.Top, lClipped.Top),
              std::max(lBox.Right, lClipped.Right), std::max(lBox.Bottom, lClipped.Bottom)};
    lRects.push_back(lClipped);
  }
  if (lRects.empty()) return 0;

  std::vector<std::int32_t> lXs, lYs;
  for (const TFpRect& lRect : lRects) {
    lXs.push_back(lRect.Left);
    lXs.push_back(lRect.Right);
    lYs.push_back(lRect.Top);
    lYs.push_back(lRect.Bottom);
  }
  const TStockCoverSet lExclude = KeepCoversIn(aExclude, lBox, lXs, lYs);
  std::vector<TStockCoverSet> lRequire;
  lRequire.reserve(aRequire.size());
  for (const TStockCoverSet& lSet : aRequire) {
    lRequire.push_back(KeepCoversIn(lSet, lBox, lXs, lYs));
    // Every require set must hold a cell, so one set that misses the box altogether makes the
    // result 0.
    if (lRequire.back().empty()) return 0;
  }
  std::sort(lXs.begin(), lXs.end());
  std::sort(lYs.begin(), lYs.end());

  std::int64_t lField = 0;
  std::vector<const TFpRect*> lSpanning;
  std::vector<std::vector<const TStockCoverRect*>> lRequireSpanning(lRequire.size());
  for (std::size_t lXi = 0; lXi + 1 < lXs.size(); ++lXi) {
    const std::int32_t lX0 = lXs[lXi], lX1 = lXs[lXi + 1];
    // The lines are sorted but not made unique; equal neighbours give an empty slab and are
    // skipped here, as they are for y below.
    if (lX0 >= lX1) continue;
    lSpanning.clear();
    for (const TFpRect& lRect : lRects)
      if (lRect.Left <= lX0 && lRect.Right >= lX1) lSpanning.push_back(&lRect);
    if (lSpanning.empty()) continue;
    // Filtering by x once for each slab leaves fewer covers to test in the inner loop over y. The
    // results point into lExclude and lRequire, which no longer change.
    const std::vector<const TStockCoverRect*> lExcludeSpanning = CoversSpanning(lExclude, lX0, lX1);
    for (std::size_t lSet = 0; lSet < lRequire.size(); ++lSet)
      lRequireSpanning[lSet] = CoversSpanning(lRequire[lSet], lX0, lX1);
    for (std::size_t lYi = 0; lYi + 1 < lYs.size(); ++lYi) {
      const std::int32_t lY0 = lYs[lYi], lY1 = lYs[lYi + 1];
      if (lY0 >= lY1) continue;
      const bool lInside = std::any_of(lSpanning.begin(), lSpanning.end(),
                                       [&](const TFpRect* aRect) { return aRect->Top <= lY0 && aRect->Bottom >= lY1; });
      if (!lInside || IsCovered(lExcludeSpanning, lX0, lY0, lX1, lY1)) continue;
      // Without require sets this is true, which is how the callers that pass an empty list get a
      // plain union or an uncovered field.
      const bool lRequired = std::all_of(lRequireSpanning.begin(), lRequireSpanning.end(),
                                         [&](const auto& aSet) { return IsCovered(aSet, lX0, lY0, lX1, lY1); });
      // One factor is widened first, since the area of a cell can exceed 32 bits.
      if (lRequired) lField += static_cast<std::int64_t>(lX1 - lX0) * (lY1 - lY0);
    }
  }
  return lField;
}

std::int64_t CalcUncoveredUnionField(const std::vector<TFpRect>& aRects, const TStockCoverSet& aExclude,
                                     std::int32_t aSheetLength, std::int32_t aSheetWidth) {
  return CalcCoveredUnionField(aRects, aExclude, {}, aSheetLength, aSheetWidth);
}

std::int64_t CalcUnionField(const std::vector<TFpRect>& aRects, std::int32_t aSheetLength, std::int32_t aSheetWidth) {
  return CalcCoveredUnionField(aRects, {}, {}, aSheetLength, aSheetWidth);
}

std::int64_t CalcUnionFieldInRect(const std::vector<TFpRect>& aRects, const TFpRect& aRect, std::int32_t aSheetLength,
                                  std::int32_t aSheetWidth) {
  // The rectangle serves as the single required cover without voids, so only the part of the union
  // inside it is counted.
  return CalcCoveredUnionField(aRects, {}, std::vector<TStockCoverSet>{TStockCoverSet{TStockCoverRect{aRect, {}}}},
                               aSheetLength, aSheetWidth);
}

std::int64_t CalcPieceHoleOverlap(const std::vector<TFpRect>& aHoles, const std::vector<TFpRect>& aPieces,
                                  std::int32_t aSheetLength, std::int32_t aSheetWidth) {
  if (aHoles.empty() || aPieces.empty()) return 0;
  TStockCoverSet lPieces;
  // All pieces go into one set, meaning "in any piece". A set for each piece would demand that a
  // spot lie in all of them at once.
  for (const TFpRect& lPiece : aPieces) lPieces.push_back({lPiece, {}});
  return CalcCoveredUnionField(aHoles, {}, std::vector<TStockCoverSet>{lPieces}, aSheetLength, aSheetWidth);
}

void CalcWasteHoleParts(const std::vector<TFpRect>& aHoles, const std::vector<TStockWasteDesc>& aWastes,
                        std::int32_t aSheetLength, std::int32_t aSheetWidth, std::vector<std::int64_t>& aParts) {
  aParts.clear();
  aParts.reserve(aWastes.size());
  for (const TStockWasteDesc& lWaste : aWastes) {
    if (lWaste.Shaped || aHoles.empty()) {
      // A shaped waste gets a 0 instead of being left out, so that aParts keeps the positions of
      // aWastes.
      aParts.push_back(0);
      continue;
    }
    // The waste's own holes become voids of its cover, so hole area already cut out of the waste
    // is not counted for it again.
    const TStockCoverSet lWasteCover{TStockCoverRect{lWaste.Rect, lWaste.Holes}};
    aParts.push_back(
        CalcCoveredUnionField(aHoles, {}, std::vector<TStockCoverSet>{lWasteCover}, aSheetLength, aSheetWidth));
  }
}

TStockCoverSet BuildStockCovers(const std::vector<TFpRect>& aPieces, const std::vector<TStockWasteDesc>& aWastes) {
  TStockCoverSet lCovers;
  for (const TFpRect& lPiece : aPieces) lCovers.push_back({lPiece, {}});
  // Waste that is not reusable is left out on purpose: a hole there stays uncovered, and that is
  // the part CalcStockHoleParts measures.
  for (const TStockWasteDesc& lWaste : aWastes)
    if (lWaste.Reusable && !lWaste.Shaped) lCovers.push_back({lWaste.Rect, lWaste.Holes});
  return lCovers;
}

void CalcStockHoleParts(const TStockLayoutGeometry& aGeometry, TStockHoleParts& aParts) {
  aParts = TStockHoleParts();
  if (aGeometry.Holes.empty()) return;
  const std::int32_t lL = aGeometry.SheetLength, lW = aGeometry.SheetWidth;
  const TStockCoverSet lCovers = BuildStockCovers(aGeometry.Pieces, aGeometry.Wastes);
  // The base of the other parts: hole area that lies in neither a piece nor a reusable rectangular
  // waste. Edging and kerf below use the same covers as exclusion and so are parts of this field.
  aParts.Hole = CalcUncoveredUnionField(aGeometry.Holes, lCovers, lL, lW);
  // With nothing uncovered the other parts are 0 too. EdgingPerWaste stays empty on this path, as
  // it does without holes, so a reader must not expect an entry for each waste.
  if (aParts.Hole <= 0) return;

  // The edging is the whole sheet with the inner rectangle as a void. With an empty inner
  // rectangle there is no void and the whole sheet counts as edging.
  TStockCoverRect lFrame{{0, 0, lL, lW}, {}};
  if (!aGeometry.InnerRect.IsEmpty()) lFrame.Voids.push_back(aGeometry.InnerRect);
  for (const TStockWasteDesc& lWaste : aGeometry.Wastes) {
    std::int64_t lPart = 0;
    // Two separate require sets form an intersection: the spot must lie in the edging frame and in
    // this waste outside its holes.
    if (!lWaste.Reusable && !lWaste.Shaped)
      lPart =
          CalcCoveredUnionField(aGeometry.Holes, lCovers,
                                std::vector<TStockCoverSet>{TStockCoverSet{lFrame},
                                                            TStockCoverSet{TStockCoverRect{lWaste.Rect, lWaste.Holes}}},
                                lL, lW);
    // Pushed for reusable and shaped wastes as well, as 0, to keep the positions equal to those in
    // Wastes.
    aParts.EdgingPerWaste.push_back(lPart);
    aParts.Edging += lPart;
  }
  if (!aGeometry.KerfRects.empty()) {
    TStockCoverSet lKerf;
    for (const TFpRect& lRect : aGeometry.KerfRects) lKerf.push_back({lRect, {}});
    aParts.Kerf = CalcCoveredUnionField(aGeometry.Holes, lCovers, std::vector<TStockCoverSet>{lKerf}, lL, lW);
  }
}

bool ChooseStockFields(std::int64_t& aTotal, std::int64_t& aWasted, std::int64_t& aRecyclable, std::int64_t aGrossTotal,
                       std::int64_t aNetTotal, std::int64_t aUsed, std::int64_t aGrossRecyclable,
                       std::int64_t aNetRecyclable, std::int64_t aPieceHoleOverlap) {
  // The net figures are tried first and the gross ones replace all three together, so that used,
  // wasted and recyclable add up to the total either way. With net total 900, used 700 and net
  // recyclable 250 the waste would be -50; a gross total of 1000 with recyclable 250 then gives 50
  // and the result false.
  aTotal = aNetTotal;
  aRecyclable = aNetRecyclable;
  aWasted = aNetTotal - aUsed - aNetRecyclable;
  // If net and gross are equal, falling back would change nothing, so a negative waste is then no
  // reason to report false.
  const bool lSame = aNetTotal == aGrossTotal && aNetRecyclable == aGrossRecyclable;
  if (aPieceHoleOverlap == 0 && (lSame || aWasted >= 0)) return true;
  aTotal = aGrossTotal;
  aRecyclable = aGrossRecyclable;
  aWasted = aGrossTotal - aUsed - aGrossRecyclable;
  return false;
}

// ---- kerf ----

bool BuildKerfRects(const std::vector<TKerfCutSegment>& aSegments, std::int32_t aKerf, std::int32_t aSheetLength,
                    std::int32_t aSheetWidth, std::vector<TFpRect>& aRects) {
  // The list is empty whenever the result is false. True with an empty list is possible too, when
  // there are no segments or all bands fall outside the sheet. Rectangles may overlap and do not
  // match the segments by position.
  aRects.clear();
  if (aKerf <= 0 || std::any_of(aSegments.begin(), aSegments.end(), IsSlanted)) return false;
  for (const TKerfCutSegment& lSegment : aSegments) {
    const TFpRect lRect = KerfRectOf(lSegment, aKerf, aSheetLength, aSheetWidth);
    if (!lRect.IsEmpty()) aRects.push_back(lRect);
  }
  return true;
}

std::int64_t CalcKerfSweepField(const std::vector<TKerfCutSegment>& aSegments, std::int32_t aKerf,
                                std::int32_t aSheetLength, std::int32_t aSheetWidth, TMaterialKind aMaterialKind) {
  // Cuts the sheet into slabs at the left and right borders of all bands. Inside a slab the set of
  // bands does not change, so the field is the slab's width times the merged length of their y
  // ranges.
  if (aKerf <= 0) return 0;
  if (std::any_of(aSegments.begin(), aSegments.end(), IsSlanted)) {
    // Only 1D material may have slanted cuts measured here; other kinds must bring their own
    // figure.
    if (aMaterialKind == mk1D) return CalcSlantedKerfWasteField(aSegments, aKerf, aSheetLength, aSheetWidth);
    throw EInvalidOpException(cNonAxisKerf);
  }
  std::vector<TFpRect> lRects;
  std::vector<std::int32_t> lXs;
  for (const TKerfCutSegment& lSegment : aSegments) {
    if (IsSlanted(lSegment))
      throw EInvalidOpException("Internal error: a slanted cut reached the axis-aligned kerf sweep");
    const TFpRect lRect = KerfRectOf(lSegment, aKerf, aSheetLength, aSheetWidth);
    if (lRect.IsEmpty()) continue;
    lRects.push_back(lRect);
    lXs.push_back(lRect.Left);
    lXs.push_back(lRect.Right);
  }
  std::sort(lXs.begin(), lXs.end());
  lXs.erase(std::unique(lXs.begin(), lXs.end()), lXs.end());

  std::int64_t lField = 0;
  std::vector<const TFpRect*> lSlab;
  for (std::size_t lXi = 0; lXi + 1 < lXs.size(); ++lXi) {
    const std::int32_t lX0 = lXs[lXi], lX1 = lXs[lXi + 1];
    lSlab.clear();
    for (const TFpRect& lRect : lRects)
      if (lRect.Left < lX1 && lRect.Right > lX0) lSlab.push_back(&lRect);
    // Bands far apart leave slabs with nothing in them, for which front() below would be
    // undefined.
    if (lSlab.empty()) continue;
    // Ascending tops let one pass merge the ranges: a range either extends the open run or starts
    // a new one.
    std::stable_sort(lSlab.begin(), lSlab.end(), [](const TFpRect* aA, const TFpRect* aB) {
      return aA->Top != aB->Top ? aA->Top < aB->Top : aA->Bottom < aB->Bottom;
    });
    std::int64_t lStart = lSlab.front()->Top, lEnd = lSlab.front()->Bottom;
    for (std::size_t lIdx = 1; lIdx < lSlab.size(); ++lIdx) {
      // For the ranges 0..4, 3..7 and 10..14 the first two merge to 0..7 and the third opens a new
      // run, giving 7 + 4 = 11 times the slab's width.
      if (lSlab[lIdx]->Top > lEnd) {
        lField += static_cast<std::int64_t>(lX1 - lX0) * (lEnd - lStart);
        lStart = lSlab[lIdx]->Top;
        lEnd = lSlab[lIdx]->Bottom;
      } else {
        lEnd = std::max<std::int64_t>(lEnd, lSlab[lIdx]->Bottom);
      }
    }
    // The last run is still open when the loop ends and has to be added here.
    lField += static_cast<std::int64_t>(lX1 - lX0) * (lEnd - lStart);
  }
  return lField;
}

std::int64_t CalcSlantedKerfWasteField(const std::vector<TKerfCutSegment>& aSegments, std::int32_t aKerf,
                                       std::int32_t aSheetLength, std::int32_t aSheetWidth) {
  // Axis-parallel segments go in as polygons too, so that their overlap with slanted ones is
  // counted once.
  std::vector<std::vector<TFpPoint>> lBands;
  lBands.reserve(aSegments.size());
  for (const TKerfCutSegment& lSegment : aSegments) lBands.push_back(KerfPolygonOf(lSegment, aKerf));
  return SweepKerfBands(lBands, aSheetLength, aSheetWidth);
}

namespace {

std::int64_t SweepKerfBands(const std::vector<std::vector<TFpPoint>>& aBands, std::int32_t aSheetLength,
                            std::int32_t aSheetWidth) {
  // Between neighbouring events no edge bends or crosses another, so the covered height changes
  // linearly and its value at the middle times the width is the exact area, apart from rounding. A
  // triangle growing from height 0 to 6 over a width of 4 gives 3 * 4 = 12. The bands must be
  // convex, as each one adds a single y range.
  std::vector<TFpPolygon> lPolygons;
  for (const std::vector<TFpPoint>& lBand : aBands) {
    TFpPolygon lPolygon = WithBounds(ClipToBox(lBand, 0.0, 0.0, aSheetLength, aSheetWidth));
    // Polygons that clipping has reduced to a point or a line have no area and would only add
    // events.
    if (lPolygon.Points.size() > 2 && lPolygon.MaxX > lPolygon.MinX && lPolygon.MaxY > lPolygon.MinY)
      lPolygons.push_back(std::move(lPolygon));
  }
  if (lPolygons.empty()) return 0;
  // The order by MinX is used twice: it ends the search for partners early and lets lNext hand
  // over polygons as the sweep reaches them.
  std::stable_sort(lPolygons.begin(), lPolygons.end(),
                   [](const TFpPolygon& aA, const TFpPolygon& aB) { return aA.MinX < aB.MinX; });

  // Slab borders: every corner, and every crossing of the edges of two polygons that may meet.
  std::vector<double> lEvents;
  for (const TFpPolygon& lPolygon : lPolygons)
    for (const TFpPoint& lPoint : lPolygon.Points) lEvents.push_back(lPoint.X);
  for (std::size_t lA = 0; lA < lPolygons.size(); ++lA) {
    const TFpPolygon& lPa = lPolygons[lA];
    for (std::size_t lB = lA + 1; lB < lPolygons.size() && lPolygons[lB].MinX <= lPa.MaxX; ++lB) {
      const TFpPolygon& lPb = lPolygons[lB];
      if (lPb.MaxY < lPa.MinY || lPb.MinY > lPa.MaxY) continue;
      for (std::size_t lI = 0; lI < lPa.Points.size(); ++lI) {
        const TFpPoint& lP1 = lPa.Points[lI];
        const TFpPoint& lP2 = lPa.Points[(lI + 1) % lPa.Points.size()];
        // A vertical edge needs no crossing test, since its x is already an event through its
        // corners; EdgeCrossingX also expects edges that are not vertical.
        if (lP1.X == lP2.X) continue;
        for (std::size_t lJ = 0; lJ < lPb.Points.size(); ++lJ) {
          const TFpPoint& lQ1 = lPb.Points[lJ];
          const TFpPoint& lQ2 = lPb.Points[(lJ + 1) % lPb.Points.size()];
          if (lQ1.X == lQ2.X) continue;
          double lX;
          if (EdgeCrossingX(lP1, lP2, lQ1, lQ2, lX)) lEvents.push_back(lX);
        }
      }
    }
  }
  std::sort(lEvents.begin(), lEvents.end());

  double lTotal = 0.0;
  std::size_t lNext = 0;
  std::vector<const TFpPolygon*> lActive;
  std::vector<std::pair<double, double>> lRanges;
  for (std::size_t lEi = 0; lEi + 1 < lEvents.size(); ++lEi) {
    const double lX0 = lEvents[lEi], lX1 = lEvents[lEi + 1];
    if (!(lX0 < lX1)) continue;
    while (lNext < lPolygons.size() && lPolygons[lNext].MinX < lX1) lActive.push_back(&lPolygons[lNext++]);
    // The events ascend, so a polygon that ends at or before lX0 cannot matter again and may leave
    // for good.
    std::erase_if(lActive, [lX0](const TFpPolygon* aPolygon) { return aPolygon->MaxX <= lX0; });
    const double lXm = (lX0 + lX1) / 2.0;
    lRanges.clear();
    for (const TFpPolygon* lPolygon : lActive) {
      if (!(lPolygon->MinX < lXm && lXm < lPolygon->MaxX)) continue;
      // The range starts inverted, so a polygon without a matching edge fails the lMax > lMin test
      // and adds nothing.
      double lMin = std::numeric_limits<double>::infinity(), lMax = -lMin;
      const std::vector<TFpPoint>& lPoints = lPolygon->Points;
      for (std::size_t lI = 0; lI < lPoints.size(); ++lI) {
        const TFpPoint& lP1 = lPoints[lI];
        const TFpPoint& lP2 = lPoints[(lI + 1) % lPoints.size()];
        // Both ends of an edge are included; if the middle should hit a corner, both edges give
        // the same y and the range is unaffected.
        if (lP1.X == lP2.X || lXm < std::min(lP1.X, lP2.X) || lXm > std::max(lP1.X, lP2.X)) continue;
        const double lY = lP1.Y + (lXm - lP1.X) / (lP2.X - lP1.X) * (lP2.Y - lP1.Y);
        lMin = std::min(lMin, lY);
        lMax = std::max(lMax, lY);
      }
      if (lMax > lMin) lRanges.emplace_back(lMin, lMax);
    }
    if (lRanges.empty()) continue;
    std::sort(lRanges.begin(), lRanges.end());
    double lLength = 0.0;
    double lStart = lRanges.front().first, lEnd = lRanges.front().second;
    for (std::size_t lIdx = 1; lIdx < lRanges.size(); ++lIdx) {
      if (lRanges[lIdx].first <= lEnd) {
        lEnd = std::max(lEnd, lRanges[lIdx].second);
      } else {
        lLength += lEnd - lStart;
        lStart = lRanges[lIdx].first;
        lEnd = lRanges[lIdx].second;
      }
    }
    lLength += lEnd - lStart;
    lTotal += lLength * (lX1 - lX0);
  }
  // Rounded once, on the total; rounding each slab would add up errors over the many narrow slabs
  // of a curve.
  return RoundField(lTotal);
}

}  // namespace

namespace {

// The segments of the cuts, and for each the list position of the curve it is a chord of, or -1 for a line.
bool BuildSegments(const TCuts& aCuts, std::vector<TKerfCutSegment>& aSegments, std::vector<std::int32_t>* aChords) {
  // aChords, when given, grows in step with aSegments, so equal neighbouring values mean that two
  // chords follow each other on the same curve. The result is true as soon as a curve is met, even
  // one that yields no chord.
  aSegments.clear();
  if (aChords) aChords->clear();
  bool lHasCurves = false;
  for (std::int32_t lIdx = 0; lIdx < aCuts.Count(); ++lIdx) {
    const TCut& lCut = *aCuts.GetIndex(lIdx);
    // Any kind other than a curve is taken as a straight line.
    if (lCut.GetKind() != ckCurve) {
      aSegments.push_back(TKerfCutSegment::Create(lCut.GetPosX(), lCut.GetPosY(), lCut.GetTarX(), lCut.GetTarY()));
      if (aChords) aChords->push_back(-1);
      continue;
    }
    lHasCurves = true;
    const TZrPointF lStart{static_cast<float>(lCut.GetPosX()), static_cast<float>(lCut.GetPosY())};
    const TZrPointF lEnd{static_cast<float>(lCut.GetTarX()), static_cast<float>(lCut.GetTarY())};
    TZrPathData lPath;
    lPath.MoveTo(lStart);
    lPath.CurveTo({static_cast<float>(lCut.GetPosXp()), static_cast<float>(lCut.GetPosYp())},
                  {static_cast<float>(lCut.GetTarXp()), static_cast<float>(lCut.GetTarYp())}, lEnd);
    std::vector<TZrPolygonF> lPolygons = lPath.FlattenToPolygons(TZrPathData::DefaultFlatness);
    if (lPolygons.empty()) continue;
    TZrPolygonF& lChain = lPolygons.front();
    // The flattening closes the contour back to the start; the cut itself stays open.
    if (!(lEnd == lStart) && lChain.size() > 1) lChain.pop_back();
    for (std::size_t lP = 0; lP + 1 < lChain.size(); ++lP) {
      const TKerfCutSegment lSegment =
          TKerfCutSegment::Create(RoundLength(lChain[lP].X), RoundLength(lChain[lP].Y), RoundLength(lChain[lP + 1].X),
                                  RoundLength(lChain[lP + 1].Y));
      // Rounding to whole units can shrink a short chord to a point, which has no direction for
      // ChordPolygonOf. Skipping it does not break the chain, as the next chord starts at the same
      // rounded point.
      if (lSegment.PosX == lSegment.TarX && lSegment.PosY == lSegment.TarY) continue;
      aSegments.push_back(lSegment);
      if (aChords) aChords->push_back(lIdx);
    }
  }
  return lHasCurves;
}

}  // namespace

bool BuildCutKerfSegments(const TCuts& aCuts, std::vector<TKerfCutSegment>& aSegments) {
  return BuildSegments(aCuts, aSegments, nullptr);
}

std::int64_t CalcCutsKerfField(const TCuts& aCuts, std::int32_t aKerf, std::int32_t aSheetLength,
                               std::int32_t aSheetWidth, TMaterialKind aMaterialKind) {
  // Layouts without curves take the rectangle sweep of CalcKerfSweepField. One curve is enough to
  // turn all cuts into polygons, because overlaps between straight and curved bands can only be
  // merged in one common sweep.
  if (aKerf <= 0) return 0;
  std::vector<TKerfCutSegment> lSegments;
  std::vector<std::int32_t> lChords;
  if (!BuildSegments(aCuts, lSegments, &lChords))
    return CalcKerfSweepField(lSegments, aKerf, aSheetLength, aSheetWidth, aMaterialKind);
  // The polygon path could measure slanted straight cuts, so the rule of CalcKerfSweepField has to
  // be repeated here; otherwise adding a curve would make such a cut acceptable. The cuts are
  // tested instead of the segments because chords are usually slanted.
  if (aMaterialKind != mk1D)
    for (std::int32_t lIdx = 0; lIdx < aCuts.Count(); ++lIdx) {
      const TCut& lCut = *aCuts.GetIndex(lIdx);
      if (lCut.GetKind() != ckCurve && lCut.GetPosX() != lCut.GetTarX() && lCut.GetPosY() != lCut.GetTarY())
        throw EInvalidOpException(cNonAxisKerf);
    }
  std::vector<std::vector<TFpPoint>> lBands;
  // Only an estimate: a curve of 10 chords gives 10 bands and 9 joints of 2 wedges, 28 in all.
  lBands.reserve(lSegments.size() * 2);
  for (std::size_t lIdx = 0; lIdx < lSegments.size(); ++lIdx) {
    if (lChords[lIdx] < 0) {
      lBands.push_back(KerfPolygonOf(lSegments[lIdx], aKerf));
      continue;
    }
    lBands.push_back(ChordPolygonOf(lSegments[lIdx], aKerf));
    // Wedges belong only between chords of one curve. Neighbouring cuts have different list
    // positions and get none, even if they touch.
    if (lIdx + 1 < lSegments.size() && lChords[lIdx + 1] == lChords[lIdx])
      for (std::vector<TFpPoint>& lWedge : ChordJoinWedges(lSegments[lIdx], lSegments[lIdx + 1], aKerf))
        lBands.push_back(std::move(lWedge));
  }
  return SweepKerfBands(lBands, aSheetLength, aSheetWidth);
}

// ---- edging ----

std::int64_t CalcAngledLinearEdgingField(TMaterialKind aMaterialKind, bool aIsAngledLinear, const TFpRect& aRect,
                                         double aLeftAngle, double aRightAngle, const TFpRect& aOuter,
                                         const TFpRect& aInner, const std::vector<TFpRect>& aHoles) {
  // The outline below is a trapezoid with two slanted ends, so other shapes cannot be measured and
  // are refused.
  if (aMaterialKind != mk1D || !aIsAngledLinear)
    throw EInvalidOpException(
        "Edging waste must be provided by the algorithm for a shaped waste region crossing the edging boundary");
  const double lLeft = aRect.Left, lTop = aRect.Top, lBottom = aRect.Bottom;
  const double lHeight = lBottom - lTop;
  const double lLength = static_cast<double>(aRect.Right) - aRect.Left;
  // The angles are in radians and measured from the vertical: the tangent times the height is how
  // far an end moves along x from top to bottom.
  const double lTl = std::tan(aLeftAngle) * lHeight;
  const double lTr = std::tan(aRightAngle) * lHeight;
  // The length includes the slants, so positive ones are taken off the top edge. With Left 100,
  // length 100 and both slants 10 the top runs 100..180 and the bottom 90..190, which is 100 long
  // again. A negative slant makes the end lean the other way and takes nothing off.
  const double lTopRight = lLeft + lLength - std::max(lTl, 0.0) - std::max(lTr, 0.0);
  const std::vector<TFpPoint> lOutline{
      {lLeft, lTop}, {lTopRight, lTop}, {lTopRight + lTr, lBottom}, {lLeft - lTl, lBottom}};
  const auto lClip = [](const std::vector<TFpPoint>& aPoints, const TFpRect& aBox) {
    return ClipToBox(aPoints, aBox.Left, aBox.Top, aBox.Right, aBox.Bottom);
  };
  const auto lEdgingPart = [&](const std::vector<TFpPoint>& aPoints) {
    double lArea = ShoelaceArea(lClip(aPoints, aOuter));
    // Subtracting the inner area gives the frame only if aInner lies within aOuter. An empty inner
    // rectangle leaves the whole outer part as edging.
    if (!aInner.IsEmpty()) lArea -= ShoelaceArea(lClip(aPoints, aInner));
    return std::max(lArea, 0.0);
  };
  double lField = lEdgingPart(lOutline);
  // The hole is first clipped with the slanted outline, so only what it takes from this waste is
  // deducted. Holes are deducted one by one and must therefore not overlap each other.
  for (const TFpRect& lHole : aHoles) lField -= lEdgingPart(lClip(lOutline, lHole));
  return lField > 0.0 ? RoundField(lField) : 0;
}

void WidenByLeftSlant(const TFpRect& aRect, TFpRect& aResult, double aLeftAngle) {
  // Only a positive left slant reaches beyond aRect, as the bottom corner then lies left of Left.
  // Rounding goes outwards: Left 100 with a slant of 9.5 becomes 90, so the result holds the whole
  // outline.
  aResult = aRect;
  const double lSlant = std::tan(aLeftAngle) * (static_cast<double>(aRect.Bottom) - aRect.Top);
  if (lSlant > 0.0)
    aResult.Left = static_cast<std::int32_t>(std::clamp(std::floor(aRect.Left - lSlant), -2147483648.0, 2147483647.0));
}

// ---- small helpers ----

std::int32_t ClampToInt32(std::int64_t aValue) {
  // Negative values become 0, not the smallest int32, because the results serve as sheet
  // coordinates.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(aValue, 0, 2147483647));
}

TFpRect MakeClampedRect(std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth,
                        std::int64_t aOffsetX, std::int64_t aOffsetY) {
  const std::int64_t lLeft = aOffsetX + aX;
  const std::int64_t lTop = aOffsetY + aY;
  // The far borders are computed from the unclamped near ones. With x -5, length 20 and offset 0
  // the result is 0..15; adding the length after clamping would give 0..20.
  return {ClampToInt32(lLeft), ClampToInt32(lTop), ClampToInt32(lLeft + aLength), ClampToInt32(lTop + aWidth)};
}

std::int64_t RectField(const TFpRect& aRect) {
  // The test must come before the product, since two crossed borders would multiply to a positive
  // area.
  if (aRect.IsEmpty()) return 0;
  return (static_cast<std::int64_t>(aRect.Right) - aRect.Left) * (static_cast<std::int64_t>(aRect.Bottom) - aRect.Top);
}

std::int64_t FrameFieldLessHoles(const TFpRect& aRect, const TFpRect& aOuter, const TFpRect& aInner,
                                 const std::vector<TFpRect>& aHoles) {
  // The part of a rectangle in the edging frame: its share of the outer rectangle less its share
  // of the inner one. For 100 x 10 with an inner part of 80 x 10 that is 1000 - 800 = 200.
  const auto lFrame = [&](const TFpRect& aPart) {
    return std::max<std::int64_t>(RectField(Intersect(aPart, aOuter)) - RectField(Intersect(aPart, aInner)), 0);
  };
  std::int64_t lField = lFrame(aRect);
  if (lField == 0) return 0;
  // Holes are measured against the frame but not against aRect, so they must lie inside aRect and
  // must not overlap each other.
  for (const TFpRect& lHole : aHoles) lField -= lFrame(lHole);
  return std::max<std::int64_t>(lField, 0);
}

std::int64_t TrySubtractField(std::int64_t aValue, std::int64_t aAmount, bool& aOk) {
  // Equal values succeed with 0; aOk tells that result from the 0 of a refused subtraction.
  aOk = aValue >= aAmount;
  return aOk ? aValue - aAmount : 0;
}

std::int32_t SumPartsByFlag(const std::vector<std::int64_t>& aParts, const std::vector<bool>& aFlags,
                            const std::vector<std::int64_t>& aDeductions, std::int64_t& aUnflaggedSum,
                            std::int64_t& aFlaggedSum) {
  aUnflaggedSum = 0;
  aFlaggedSum = 0;
  std::int32_t lCount = 0;
  // The lists may be shorter than aParts: a missing deduction counts as 0 and a missing flag as
  // false. Parts 100, 50, 30 with flags false, true and the deduction 10 give 120 unflagged, 50
  // flagged and the count 1.
  for (std::size_t lIdx = 0; lIdx < aParts.size(); ++lIdx) {
    std::int64_t lValue = aParts[lIdx];
    if (lIdx < aDeductions.size()) lValue -= aDeductions[lIdx];
    if (lIdx < aFlags.size() && aFlags[lIdx]) {
      aFlaggedSum += lValue;
      ++lCount;
    } else {
      aUnflaggedSum += lValue;
    }
  }
  return lCount;
}

long double CalcPercentOf(std::int64_t aPart, std::int64_t aTotal) {
  // An empty total gives 0 percent instead of a division by 0. The multiplication by 100 is done
  // in floating point, so it cannot overflow 64 bits.
  if (aTotal == 0) return 0.0L;
  return 100.0L * static_cast<long double>(aPart) / static_cast<long double>(aTotal);
}

long double CalcRatioOr(std::int64_t aNumerator, std::int64_t aDenominator, double aDefault) {
  if (aDenominator == 0) return aDefault;
  return static_cast<long double>(aNumerator) / static_cast<long double>(aDenominator);
}

std::int64_t Calc1DLengths(std::int32_t aWidth, std::int64_t& aUsed, std::int64_t& aRecyclable, std::int64_t aTotal,
                           std::int64_t aUsedField, std::int64_t aRecyclableField) {
  if (aWidth <= 0) throw EInvalidOpException("A 1D material must have a positive width");
  // Fields divided by the width give lengths, rounded down, while aTotal must already be a length.
  // What the divisions cut off ends up in the returned waste: with width 50, used field 1020,
  // recyclable field 499 and total 40 the lengths are 20 and 9, and 11 remain.
  aUsed = aUsedField / aWidth;
  aRecyclable = aRecyclableField / aWidth;
  return aTotal - aUsed - aRecyclable;
}

void SumPartFields(const std::vector<TStockStatLine>& aLines, TStockStatLine& aSum) {
  // Reset before the lines are read, so aSum must not be an element of aLines.
  aSum = TStockStatLine();
  for (const TStockStatLine& lLine : aLines) {
    // Each line holds the figures of one item and is weighted by its quantity: totals of 100 three
    // times and 50 twice give 400 with a quantity of 5.
    aSum.Total += lLine.Total * lLine.Quantity;
    aSum.Used += lLine.Used * lLine.Quantity;
    aSum.Wasted += lLine.Wasted * lLine.Quantity;
    aSum.Recyclable += lLine.Recyclable * lLine.Quantity;
    aSum.Quantity += lLine.Quantity;
  }
}
