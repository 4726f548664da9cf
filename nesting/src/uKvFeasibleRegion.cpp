/*
 * Computes where one oriented outline may be placed: the inner-fit rectangle of its reference
 * point, less the zones in which it would overlap an obstacle. KvFeasibleRegion drives the work
 * and goes through KvObstacleNfp for each obstacle, which has KvNfpWithHoles build the overlap
 * zone from loops that KvPairNfp and the orbit deliver. An orbit around the outer contour is used
 * only after two geometric checks; otherwise a coarser hull polygon stands in. Clipping happens on
 * a fixed-point grid, so slack, areas and contacts are compared with tolerances instead of
 * exactly.
 */
#include "uKvFeasibleRegion.h"

#include <algorithm>
#include <cmath>

#include "uKvFixedPolygons.h"
#include "uKvPathGeometry.h"

namespace {

constexpr double theTol = KvTolerance;
// In squared length units, unlike theTol: it absorbs the rounding that clipping leaves in areas
// that should be equal or zero.
constexpr double theAreaTol = 1e-4;
// The band along the loops, in fixed units (the tolerance).
constexpr int64_t theBandFixed = 100;

// The exact range of one axis and the range the region is drawn with.
void FitAxis(double aLow, double aHigh, double& aOutLow, double& aOutHigh) {
  if (aHigh - aLow > theTol) {
    aOutLow = aLow;
    aOutHigh = aHigh;
    return;
  }
  // A range of no width, or a slightly reversed one, would give a rectangle without area, which
  // clipping drops. Low and high both 5 become 5 - theTol and 5 + theTol.
  const double lMiddle = (aLow + aHigh) / 2.0;
  aOutLow = lMiddle - theTol;
  aOutHigh = lMiddle + theTol;
}

double ClampAxis(double aValue, double aLow, double aHigh) {
  // std::clamp requires low <= high, and an accepted fit may have its high end up to the tolerance
  // below its low end; this test keeps such a range away from it.
  if (aHigh - aLow > theTol) return std::clamp(aValue, aLow, aHigh);
  // Within the tolerance of one position: that position.
  return (aLow + aHigh - 2.0 * theTol) / 2.0 + theTol;
}

KvPoint TopVertex(const KvPath& aRing) {
  KvPoint lTop = aRing.front();
  // Among vertices level within the tolerance the earlier one stays. The ring must not be empty.
  for (const KvPoint& lPoint : aRing)
    if (lPoint.Y > lTop.Y + theTol) lTop = lPoint;
  return lTop;
}

// The orbit encloses the stationary ring: the trace of the orbiting ring's top vertex covers it.
bool OrbitEncloses(const std::vector<KvPath>& aLoops, const KvNfpPolygon& aStationary, const KvNfpPolygon& aOrbiting) {
  const KvPoint lTop = TopVertex(aOrbiting.Points);
  // The loops hold reference positions; this shift turns them into positions of the top vertex. A
  // placement with a vertex strictly inside the stationary ring overlaps it, so a complete loop
  // moved this way has to cover that ring.
  const KvPoint lShift{lTop.X - aOrbiting.Reference.X, lTop.Y - aOrbiting.Reference.Y};
  const KvPaths lInside = KvIntersection(KvTranslate(aLoops, lShift), {aStationary.Points});
  // Only the first resulting ring is measured, so a cover broken into pieces fails. The areas are
  // signed, so both rings must run the same way round.
  return !lInside.empty() && std::fabs(KvSignedArea(lInside.front()) - KvSignedArea(aStationary.Points)) <= theAreaTol;
}

double Perimeter(const KvPath& aRing) {
  double lLength = 0.0;
  for (size_t lIndex = 0; lIndex < aRing.size(); ++lIndex) {
    const KvPoint& lP = aRing[lIndex];
    // The modulus adds the closing edge from the last vertex back to the first.
    const KvPoint& lQ = aRing[(lIndex + 1) % aRing.size()];
    lLength += std::hypot(lQ.X - lP.X, lQ.Y - lP.Y);
  }
  return lLength;
}

// The orbiting ring placed on every vertex and every edge middle of the outer loop only touches the stationary
// ring: a loop that cuts into the true no-fit polygon is not taken.
bool OrbitClear(const KvPath& aLoop, const KvNfpPolygon& aStationary, const KvNfpPolygon& aOrbiting) {
  // Allows an overlap about theTol deep along both outlines. Two squares of side 100 have
  // perimeters of 400 each, so the limit is 1e-4 + 1e-6 * 800 = 9e-4.
  const double lTolerance = theAreaTol + theTol * (Perimeter(aStationary.Points) + Perimeter(aOrbiting.Points));
  const KvPaths lStationary{aStationary.Points};
  for (size_t lIndex = 0; lIndex < aLoop.size(); ++lIndex) {
    const KvPoint& lP = aLoop[lIndex];
    const KvPoint& lQ = aLoop[(lIndex + 1) % aLoop.size()];
    // The middle catches an edge that cuts across the stationary ring between two vertices that
    // merely touch.
    for (const KvPoint lAt : {lP, KvPoint{(lP.X + lQ.X) / 2.0, (lP.Y + lQ.Y) / 2.0}}) {
      const KvPath lPlaced =
          KvTranslate(aOrbiting.Points, {lAt.X - aOrbiting.Reference.X, lAt.Y - aOrbiting.Reference.Y});
      if (std::fabs(KvSignedArea(KvIntersection(lStationary, {lPlaced}))) > lTolerance) return false;
    }
  }
  return true;
}

}  // namespace

KvPath KvInnerFit::Path() const {
  double lLowX, lHighX, lLowY, lHighY;
  FitAxis(LowX, HighX, lLowX, lHighX);
  FitAxis(LowY, HighY, lLowY, lHighY);
  return {{lLowX, lLowY}, {lHighX, lLowY}, {lHighX, lHighY}, {lLowX, lHighY}};
}

KvPoint KvInnerFit::Clamp(KvPoint aPosition) const {
  return {ClampAxis(aPosition.X, LowX, HighX), ClampAxis(aPosition.Y, LowY, HighY)};
}

std::optional<KvInnerFit> KvInnerFitRectangle(const KvRect& aRect, const KvPaths& aOutline) {
  if (aOutline.empty() || aOutline.front().empty()) return std::nullopt;
  const KvBounds lBounds = KvBoundsOf(aOutline);
  const KvPoint lReference = KvReferencePoint(aOutline.front());
  // The reference point keeps its distance to each side of the outline's bounds. With a rectangle
  // from 0 to 100, bounds from 10 to 30 and the reference at 18, LowX is 0 + 8 = 8 and HighX is
  // 100 - 12 = 88.
  const KvInnerFit lFit{aRect.Left + (lReference.X - lBounds.MinX), aRect.Right - (lBounds.MaxX - lReference.X),
                        aRect.Bottom + (lReference.Y - lBounds.MinY), aRect.Top - (lBounds.MaxY - lReference.Y)};
  if (lFit.HighX - lFit.LowX >= -theTol && lFit.HighY - lFit.LowY >= -theTol) return lFit;
  return std::nullopt;
}

std::vector<KvPath> KvPairNfp(const KvNfpPolygon& aStationary, const KvNfpPolygon& aOrbiting, int64_t aDeadline,
                              const KvClock& aClock, KvNfpKind* aKind) {
  const auto lSet = [&](KvNfpKind aValue) {
    if (aKind) *aKind = aValue;
  };
  if (!aStationary.NotConvex && !aOrbiting.NotConvex) {
    lSet(KvNfpKind::Convex);
    return {KvConvexNfp(aStationary, aOrbiting)};
  }
  std::vector<KvPath> lLoops = KvOrbitingNfp(aStationary, aOrbiting, aDeadline, aClock);
  // The empty test must come first, since the other checks read the front loop, which is taken as
  // the outer one.
  if (!lLoops.empty() && OrbitEncloses(lLoops, aStationary, aOrbiting) &&
      OrbitClear(lLoops.front(), aStationary, aOrbiting)) {
    lSet(KvNfpKind::Orbit);
    return lLoops;
  }
  lSet(KvNfpKind::Hull);
  // The hulls contain their rings, so this polygon may forbid usable positions inside notches but
  // does not permit an overlap.
  return {KvHullNfp(aStationary, aOrbiting)};
}

KvPaths KvNfpWithHoles(const KvPaths& aStationary, const KvPath& aOrbiting, int64_t aTimeLimitMs, const KvClock& aClock,
                       KvNfpKind* aKind) {
  if (aStationary.empty() || aOrbiting.size() < 3) return {};
  const KvNfpPolygon lOrbiting = KvMakeNfpPolygon(aOrbiting);
  // A 64-bit deadline: it never wraps.
  const int64_t lDeadline = aClock() + std::max<int64_t>(aTimeLimitMs, 0);
  // aKind describes the outer contour's pair only; the hole searches below do not change it.
  std::vector<KvPath> lLoops = KvPairNfp(KvMakeNfpPolygon(aStationary.front()), lOrbiting, lDeadline, aClock, aKind);
  for (size_t lHole = 1; lHole < aStationary.size(); ++lHole) {
    // Holes left out when time runs out stay covered by the outer loop, so positions inside them
    // are forbidden, not wrongly allowed.
    if (aClock() > lDeadline) break;
    for (KvPath& lLoop : KvOrbitingNfp(KvMakeNfpPolygon(aStationary[lHole]), lOrbiting, lDeadline, aClock))
      lLoops.push_back(std::move(lLoop));
  }
  // A loop of one or two points (an exact fit inside a notch) encloses nothing.
  lLoops.erase(std::remove_if(lLoops.begin(), lLoops.end(), [](const KvPath& aLoop) { return aLoop.size() < 3; }),
               lLoops.end());
  // Under NonZero a hole's loop opens a gap only if it runs against the outer loop.
  const KvPaths lUnion = KvUnion(lLoops);
  const KvPaths lBand = KvToDouble(KvOffsetOpen(KvToFixed(lLoops), theBandFixed));
  return KvDifference(lUnion, lBand);
}

KvPaths KvObstacleNfp(const KvRect& aObstacle, const KvPaths& aOutline, int64_t aTimeLimitMs, const KvClock& aClock) {
  const KvPath lObstacle = KvRectPath(aObstacle);
  // The outline stands still and the obstacle orbits, so the outline's own holes are searched. The
  // outline's position relative to the obstacle is the negative of the obstacle's relative to the
  // outline, hence the half turn; the translation below then anchors the result to the real
  // obstacle.
  KvPaths lNfp = KvRotate(KvNfpWithHoles(aOutline, lObstacle, aTimeLimitMs, aClock), 180.0);
  if (lNfp.empty()) return {};
  return KvTranslate(lNfp, KvAnchoringOffset(lNfp.front(), lObstacle, aOutline.front()));
}

KvPaths KvFeasibleRegion(const KvRect& aRect, const std::vector<KvRect>& aObstacles, const KvPaths& aOutline,
                         int64_t aTimeLimitMs, const KvClock& aClock) {
  const std::optional<KvInnerFit> lFit = KvInnerFitRectangle(aRect, aOutline);
  if (!lFit) return {};
  const KvPaths lInnerFit{lFit->Path()};
  if (aObstacles.empty()) return lInnerFit;
  KvPaths lForbidden;
  // The time limit applies to each obstacle anew: three obstacles at 200 ms may take about 600 ms.
  for (const KvRect& lObstacle : aObstacles)
    for (KvPath& lPath : KvObstacleNfp(lObstacle, aOutline, aTimeLimitMs, aClock))
      lForbidden.push_back(std::move(lPath));
  const KvPaths lUnion = KvUnion(lForbidden);
  if (lUnion.empty()) return lInnerFit;
  return KvDifference(lInnerFit, lUnion);
}
