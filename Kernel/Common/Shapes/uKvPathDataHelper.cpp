/*
 * Converts path data to integer polygons for the clipping library and back, and measures or builds
 * outlines directly in floating point. InflatePath is the round trip: it flattens through
 * FlattenToPaths, sorts the contours into outer and holes by orientation, offsets them and
 * rewrites the object. The remaining functions leave their input as it is and return a length, an
 * area or path text. No state is kept between calls.
 */
#include "Shapes/uKvPathDataHelper.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace {

struct TPointD {
  double X = 0.0;
  double Y = 0.0;
};

TPointD ToPointD(TZrPointF aPoint) { return {aPoint.X, aPoint.Y}; }

double Distance(TPointD aA, TPointD aB) { return std::hypot(aB.X - aA.X, aB.Y - aA.Y); }

TPointD CubicAt(TPointD aP0, TPointD aP1, TPointD aP2, TPointD aP3, double aT) {
  const double lU = 1.0 - aT;
  const double lB0 = lU * lU * lU, lB1 = 3.0 * lU * lU * aT, lB2 = 3.0 * lU * aT * aT, lB3 = aT * aT * aT;
  return {lB0 * aP0.X + lB1 * aP1.X + lB2 * aP2.X + lB3 * aP3.X, lB0 * aP0.Y + lB1 * aP1.Y + lB2 * aP2.Y + lB3 * aP3.Y};
}

void Reverse(TKvPath64& aPath) { std::reverse(aPath.begin(), aPath.end()); }

// The shoelace area of a closed polygon (the last point repeating the first, or not).
double SignedArea(const TZrPolygonF& aPolygon) {
  double lTwice = 0.0;
  for (size_t lIndex = 0; lIndex < aPolygon.size(); ++lIndex) {
    const TZrPointF& lFrom = aPolygon[lIndex];
    // The modulo supplies the closing side; a repeated last point only adds a term of zero.
    const TZrPointF& lTo = aPolygon[(lIndex + 1) % aPolygon.size()];
    // Widening before the multiplication keeps digits that a single precision product would lose.
    lTwice += static_cast<double>(lFrom.X) * lTo.Y - static_cast<double>(lTo.X) * lFrom.Y;
  }
  return lTwice / 2.0;
}

}  // namespace

TKvPaths64 FlattenToPaths(const TZrPathData& aPathData, float aFlatness, double aScale) {
  TKvPaths64 lPaths;
  for (const TZrPolygonF& lPolygon : aPathData.FlattenToPolygons(aFlatness)) {
    if (lPolygon.size() <= 2) continue;
    TKvPath64 lPath = KvScalePath(lPolygon, aScale);
    // The closing side is implied, so a repeated end point would be a side of length zero. The
    // comparison comes after scaling, so ends that round to the same integers also count as equal.
    if (lPath.back() == lPath.front()) lPath.pop_back();
    lPaths.push_back(std::move(lPath));
  }
  return lPaths;
}

void InflatePath(TZrPathData& aPathData, double aScale, float aDelta) {
  // Each early return comes before Clear, so the caller's path keeps its curves and is not
  // replaced by its flattened form.
  if (std::fabs(aDelta) <= 1e-12) return;
  TKvPaths64 lPaths = FlattenToPaths(aPathData, TZrPathData::DefaultFlatness, aScale);
  if (lPaths.empty()) return;

  std::size_t lOuter = 0;
  double lOuterArea = std::fabs(KvArea(lPaths[0]));
  for (std::size_t lIndex = 1; lIndex < lPaths.size(); ++lIndex) {
    const double lArea = std::fabs(KvArea(lPaths[lIndex]));
    if (lArea > lOuterArea) {
      lOuter = lIndex;
      lOuterArea = lArea;
    }
  }
  // An outer contour without area collapses here, which the size test below then catches.
  TKvPath64 lOuterPath = KvTrimCollinear(lPaths[lOuter]);
  if (lOuterPath.size() <= 2) return;
  if (KvArea(lOuterPath) < 0.0) Reverse(lOuterPath);
  // The trimmed, positively oriented contour must be stored before the loop, which tests the other
  // contours against it.
  lPaths[lOuter] = std::move(lOuterPath);

  // Outer positive, holes negative: the orientation the offsetting reads them by.
  for (std::size_t lIndex = 0; lIndex < lPaths.size(); ++lIndex) {
    if (lIndex == lOuter) continue;
    TKvPath64& lPath = lPaths[lIndex];
    // One point decides for the whole contour, so contours are expected not to cross the outer
    // one.
    const bool lHole = KvPointInPolygon(lPath.front(), lPaths[lOuter]) != TKvPointInPolygonResult::Outside;
    const double lArea = KvArea(lPath);
    if (lHole ? lArea >= 0.0 : lArea < 0.0) Reverse(lPath);
  }

  // The delta is given in path lengths and has to be scaled like the points: 1.5 at scale 100
  // becomes 150 steps. The 2.0 is the miter limit.
  const TKvPaths64 lResult = KvOffsetPolygons(lPaths, static_cast<double>(aDelta) * aScale, 2.0);
  aPathData.Clear();
  for (const TKvPath64& lPath : lResult) {
    if (lPath.empty()) continue;
    const TZrPolygonF lPoints = KvUnscalePath(lPath, aScale);
    aPathData.MoveTo(lPoints.front());
    for (std::size_t lIndex = 1; lIndex < lPoints.size(); ++lIndex) aPathData.LineTo(lPoints[lIndex]);
    if (lPoints.size() > 2) aPathData.ClosePath();
  }
}

double PathLength(const TZrPathData& aPathData, int32_t aSegments) {
  // Zero or negative counts fall back to 10, which also keeps the step division below away from
  // zero.
  const int32_t lSegments = aSegments < 1 ? 10 : aSegments;
  double lLength = 0.0;
  TPointD lCurrent, lStart;
  bool lOpen = false;
  const std::vector<TZrPathPoint>& lPoints = aPathData.Points();
  for (std::size_t lIndex = 0; lIndex < lPoints.size(); ++lIndex) {
    const TPointD lPoint = ToPointD(lPoints[lIndex].Point);
    switch (lPoints[lIndex].Kind) {
      case TZrPathPointKind::MoveTo:
        lCurrent = lStart = lPoint;
        lOpen = true;
        break;
      case TZrPathPointKind::LineTo:
        lLength += Distance(lCurrent, lPoint);
        lCurrent = lPoint;
        break;
      case TZrPathPointKind::CurveTo: {
        if (lIndex + 2 >= lPoints.size()) return lLength;  // a curve is always three points
        const TPointD lControl2 = ToPointD(lPoints[lIndex + 1].Point), lEnd = ToPointD(lPoints[lIndex + 2].Point);
        lIndex += 2;
        // lCurrent has to stay the curve's start point for every step, so the end of the last
        // chord is tracked separately.
        TPointD lPrevious = lCurrent;
        for (int32_t lStep = 1; lStep <= lSegments; ++lStep) {
          const TPointD lAt =
              CubicAt(lCurrent, lPoint, lControl2, lEnd, static_cast<double>(lStep) / static_cast<double>(lSegments));
          lLength += Distance(lPrevious, lAt);
          lPrevious = lAt;
        }
        lCurrent = lEnd;
        break;
      }
      case TZrPathPointKind::Close:
        // Clearing lOpen makes a repeated close add nothing; the position returns to the start of
        // the contour.
        if (lOpen) lLength += Distance(lCurrent, lStart);
        lOpen = false;
        lCurrent = lStart;
        break;
    }
  }
  return lLength;
}

std::string Build1DShape(double aLength, double aWidth, double aAngleLeft, double aAngleRight, double aRotation,
                         bool aMirror) {
  // A negative cosine means the bar points backwards. Mirroring reverses it as well, so the two
  // together cancel out and the angles stay where they are.
  const bool lEndForEnd = (std::cos(aRotation) < 0.0) != aMirror;
  if (lEndForEnd) std::swap(aAngleLeft, aAngleRight);
  const double lLeftRun = std::tan(aAngleLeft) * aWidth;
  const double lRightRun = std::tan(aAngleRight) * aWidth;
  // Only positive runs shorten the top, since a negative one shortens the bottom. Length 1000,
  // width 100, left 0 and right 45 degrees give a right run of 100, a top of 900 and a bottom of
  // 1000; with right -45 degrees the top is 1000 and the bottom 900.
  const double lTop = aLength - std::max(lLeftRun, 0.0) - std::max(lRightRun, 0.0);
  return fmt::format("M0,0 h{:.2f} l{:.2f},{:.2f} h{:.2f} z", lTop, lRightRun, aWidth, -(lTop + lRightRun + lLeftRun));
}

std::string Build2DShape(const std::string& aPathData, bool aMirror, double aRotation) {
  TZrPathData lPath(aPathData);
  // The order matters: mirroring first would have the same effect as turning by the opposite
  // angle.
  lPath.Rotate(aRotation);
  if (aMirror) lPath.Scale(-1.0, 1.0);
  return lPath.GetData();
}

int64_t CalcPathField(const std::string& aPathData) {
  const std::vector<TZrPolygonF> lPolygons = TZrPathData(aPathData).FlattenToPolygons(2.5f);
  if (lPolygons.empty()) return 0;
  // Orientation is ignored, so the first contour must be the outer one and each later one counts
  // as a hole: 10 x 10 with a 2 x 3 hole gives 94.
  double lArea = std::abs(SignedArea(lPolygons.front()));
  for (size_t lIndex = 1; lIndex < lPolygons.size(); ++lIndex) lArea -= std::abs(SignedArea(lPolygons[lIndex]));
  return static_cast<int64_t>(std::nearbyint(lArea));
}
