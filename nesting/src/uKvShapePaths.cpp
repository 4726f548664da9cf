#include "uKvShapePaths.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "uKvFixedPolygons.h"
#include "uKvNestingError.h"
#include "uKvPathGeometry.h"

namespace {

// sqrt(3) / 36: the cube of the split parameter times it times the third difference bounds the error of one
// quadratic in place of the cubic.
constexpr double theCubicErrorFactor = 0.04811252243246881;

// One stretch of a contour, from the end of the previous one: a straight line, or a cubic curve with two controls.
struct Segment {
  bool Curve = false;
  KvPoint Control1;
  KvPoint Control2;
  KvPoint End;
};

struct Contour {
  KvPoint Start;
  std::vector<Segment> Segments;
};

KvPoint Lerp(KvPoint aA, KvPoint aB, double aT) { return {aA.X + (aB.X - aA.X) * aT, aA.Y + (aB.Y - aA.Y) * aT}; }

// The points of the quadratic curve from aStart through aControl to aEnd without aStart, within aTolerance. Only
// a counter-clockwise bend is flattened; the other way becomes its chord.
void AppendQuadratic(KvPoint aStart, KvPoint aControl, KvPoint aEnd, double aTolerance, std::vector<KvPoint>& aOut) {
  const double lCross =
      (aEnd.X - aControl.X) * (aControl.Y - aStart.Y) - (aEnd.Y - aControl.Y) * (aControl.X - aStart.X);
  if (lCross < -KvTolerance) {
    // The second derivative is 2 (start - 2 control + end); n chords stray at most |that| / (8 n^2).
    const double lBend = std::hypot(aStart.X - 2.0 * aControl.X + aEnd.X, aStart.Y - 2.0 * aControl.Y + aEnd.Y);
    const int lSteps = std::max(1, static_cast<int>(std::ceil(std::sqrt(lBend / (4.0 * aTolerance)))));
    for (int lStep = 1; lStep < lSteps; ++lStep) {
      const double lT = static_cast<double>(lStep) / lSteps;
      aOut.push_back(Lerp(Lerp(aStart, aControl, lT), Lerp(aControl, aEnd, lT), lT));
    }
  }
  aOut.push_back(aEnd);
}

// The quadratic with the cubic's ends and the control (3 P1 + 3 P2 - P0 - P3) / 4.
void AppendCubicAsQuadratic(KvPoint aP0, KvPoint aP1, KvPoint aP2, KvPoint aP3, double aTolerance,
                            std::vector<KvPoint>& aOut) {
  const KvPoint lControl{(3.0 * aP1.X + 3.0 * aP2.X - aP0.X - aP3.X) / 4.0,
                         (3.0 * aP1.Y + 3.0 * aP2.Y - aP0.Y - aP3.Y) / 4.0};
  AppendQuadratic(aP0, lControl, aP3, aTolerance, aOut);
}

void AppendCubic(KvPoint aP0, KvPoint aP1, KvPoint aP2, KvPoint aP3, double aTolerance, std::vector<KvPoint>& aOut) {
  const double lThird =
      std::hypot(aP3.X - 3.0 * aP2.X + 3.0 * aP1.X - aP0.X, aP3.Y - 3.0 * aP2.Y + 3.0 * aP1.Y - aP0.Y);
  const double lSplit = lThird > 0.0 ? std::cbrt(aTolerance / (lThird * theCubicErrorFactor)) : 1.0;
  if (lSplit >= 1.0) return AppendCubicAsQuadratic(aP0, aP1, aP2, aP3, aTolerance, aOut);
  // De Casteljau at the split: the first part becomes one quadratic, the rest is treated again.
  const KvPoint l01 = Lerp(aP0, aP1, lSplit), l12 = Lerp(aP1, aP2, lSplit), l23 = Lerp(aP2, aP3, lSplit);
  const KvPoint l012 = Lerp(l01, l12, lSplit), l123 = Lerp(l12, l23, lSplit);
  const KvPoint lMiddle = Lerp(l012, l123, lSplit);
  AppendCubicAsQuadratic(aP0, l01, l012, lMiddle, aTolerance, aOut);
  if (lSplit <= 0.5)
    AppendCubic(lMiddle, l123, l23, aP3, aTolerance, aOut);
  else
    AppendCubicAsQuadratic(lMiddle, l123, l23, aP3, aTolerance, aOut);
}

KvPoint CheckedPoint(const char* aWhat, uint32_t aIndex, KvPoint aPoint) {
  for (double lValue : {aPoint.X, aPoint.Y}) {
    if (!std::isfinite(lValue))
      throw KvNestingError(KvFormat("%s %u: coordinate must be a finite number, got %g", aWhat, aIndex, lValue));
    KvCheckCoordinate(lValue);
  }
  return aPoint;
}

// The contour's stretches up to its first CLOSE; kinds other than LINE_TO, CURVE_TO and CLOSE are skipped.
Contour ReadContour(const std::vector<KvPathPoint>& aPoints) {
  Contour lContour;
  const uint32_t lCount = static_cast<uint32_t>(aPoints.size());
  for (uint32_t lIndex = 0; lIndex < lCount; ++lIndex) CheckedPoint("Path point", lIndex, aPoints[lIndex].Point);
  if (lCount == 0) return lContour;
  lContour.Start = aPoints[0].Point;
  bool lClosed = false;
  for (uint32_t lIndex = 1; lIndex < lCount;) {
    const auto lKind = static_cast<KvPathPointKind>(aPoints[lIndex].Kind);
    if (lKind == KvPathPointKind::CurveTo) {
      if (lCount - lIndex < 3)
        throw KvNestingError(KvFormat("Path point %u: curve needs 3 points, %u given", lIndex, lCount - lIndex));
      if (!lClosed)
        lContour.Segments.push_back(
            {true, aPoints[lIndex].Point, aPoints[lIndex + 1].Point, aPoints[lIndex + 2].Point});
      lIndex += 3;
      continue;
    }
    if (lKind == KvPathPointKind::LineTo && !lClosed)
      lContour.Segments.push_back({false, {}, {}, aPoints[lIndex].Point});
    if (lKind == KvPathPointKind::Close) lClosed = true;
    ++lIndex;
  }
  return lContour;
}

KvPath Flatten(const Contour& aContour) {
  KvPath lPath{aContour.Start};
  for (const Segment& lSegment : aContour.Segments) {
    if (lSegment.Curve)
      AppendCubic(lPath.back(), lSegment.Control1, lSegment.Control2, lSegment.End, KvContourTolerance, lPath);
    else
      lPath.push_back(lSegment.End);
  }
  return lPath;
}

// The same stretches walked the other way: from the last end back to the start, every curve with its controls
// swapped.
Contour Reversed(const Contour& aContour) {
  Contour lReversed;
  lReversed.Start = aContour.Segments.empty() ? aContour.Start : aContour.Segments.back().End;
  for (size_t lIndex = aContour.Segments.size(); lIndex-- > 0;) {
    const Segment& lSegment = aContour.Segments[lIndex];
    const KvPoint lEnd = lIndex > 0 ? aContour.Segments[lIndex - 1].End : aContour.Start;
    lReversed.Segments.push_back({lSegment.Curve, lSegment.Control2, lSegment.Control1, lEnd});
  }
  return lReversed;
}

bool NeedsReversal(const KvPath& aPath, bool aIsHole) {
  const double lArea = KvSignedArea(aPath);
  return aIsHole ? lArea > 0.0 : lArea <= 0.0;
}

}  // namespace

std::vector<KvPoint> KvFlattenCubic(KvPoint aP0, KvPoint aP1, KvPoint aP2, KvPoint aP3, double aTolerance) {
  std::vector<KvPoint> lPoints;
  AppendCubic(aP0, aP1, aP2, aP3, aTolerance, lPoints);
  return lPoints;
}

KvPath KvContourFromPathPoints(const std::vector<KvPathPoint>& aPoints, bool aIsHole) {
  if (aPoints.empty()) return {};
  const Contour lContour = ReadContour(aPoints);
  KvPath lPath = Flatten(lContour);
  if (NeedsReversal(lPath, aIsHole)) lPath = Flatten(Reversed(lContour));
  return lPath;
}

KvPath KvContourFromVertexPoints(const std::vector<KvPoint>& aPoints, bool aIsHole) {
  for (uint32_t lIndex = 0; lIndex < aPoints.size(); ++lIndex) CheckedPoint("Vertex point", lIndex, aPoints[lIndex]);
  if (NeedsReversal(aPoints, aIsHole)) return KvReverse(aPoints);
  return aPoints;
}
