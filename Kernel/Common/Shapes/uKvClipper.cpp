/*
 * Runs polygon clipping, offsetting, area and point tests on integer paths through ClipperLib, and
 * does collinear trimming and centroids with its own arithmetic. Float outlines enter by
 * KvScalePath, which multiplies and rounds them to integers, and leave by KvUnscalePath, so both
 * calls need the same scale. The library-backed functions copy their paths into ClipperLib's
 * types, and those returning paths copy the solution back. Library exceptions from clipping and
 * offsetting leave as ERangeError. No state is kept between calls.
 */
#include "Shapes/uKvClipper.h"

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstdint>
#include <deque>

#include "uZrExceptions.h"

namespace {

// Below the library's own limit of 0x3FFFFFFFFFFFFFFF, so every scaled value passes its range check.
constexpr double theMaxCoordinate = 4.6e18;

ClipperLib::Path ToClipper(const TKvPath64& aPath) {
  ClipperLib::Path lPath;
  lPath.reserve(aPath.size());
  for (const TKvPoint64& lPoint : aPath) lPath.emplace_back(lPoint.X, lPoint.Y);
  return lPath;
}

ClipperLib::Paths ToClipper(const TKvPaths64& aPaths) {
  ClipperLib::Paths lPaths;
  lPaths.reserve(aPaths.size());
  for (const TKvPath64& lPath : aPaths) lPaths.push_back(ToClipper(lPath));
  return lPaths;
}

TKvPaths64 FromClipper(const ClipperLib::Paths& aPaths) {
  TKvPaths64 lPaths;
  lPaths.reserve(aPaths.size());
  for (const ClipperLib::Path& lPath : aPaths) {
    TKvPath64& lOut = lPaths.emplace_back();
    lOut.reserve(lPath.size());
    for (const ClipperLib::IntPoint& lPoint : lPath) lOut.push_back({lPoint.X, lPoint.Y});
  }
  return lPaths;
}

// Two overlapping squares drawn in the same direction show the difference: even-odd leaves the
// overlap empty, non-zero keeps it filled.
ClipperLib::PolyFillType ToClipper(TKvFillRule aFillRule) {
  return aFillRule == TKvFillRule::EvenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
}

// A null aClips runs the operation on the subjects alone, as a union needs. The one fill rule
// applies to subjects and clips alike.
TKvPaths64 Execute(ClipperLib::ClipType aClipType, const TKvPaths64& aSubjects, const TKvPaths64* aClips,
                   TKvFillRule aFillRule) {
  ClipperLib::Paths lSolution;
  try {
    ClipperLib::Clipper lClipper;
    // The library refuses paths without area and reports a run without any path as a failure.
    bool lAdded = lClipper.AddPaths(ToClipper(aSubjects), ClipperLib::ptSubject, true);
    // AddPaths stands left of the || so that it runs even when the subjects were already accepted;
    // swapped, short-circuiting would drop the clip paths.
    if (aClips) lAdded = lClipper.AddPaths(ToClipper(*aClips), ClipperLib::ptClip, true) || lAdded;
    if (!lAdded) return {};
    if (!lClipper.Execute(aClipType, lSolution, ToClipper(aFillRule), ToClipper(aFillRule)))
      throw EInvalidOpException("Polygon clipping failed.");
  } catch (const ClipperLib::clipperException& lError) {
    throw ERangeError(lError.what());
  }
  return FromClipper(lSolution);
}

__extension__ typedef __int128 TInt128;

TInt128 Cross(const TKvPoint64& aA, const TKvPoint64& aB, const TKvPoint64& aC) {
  const auto lDiff = [](int64_t aTo, int64_t aFrom) { return static_cast<TInt128>(aTo) - aFrom; };
  return lDiff(aB.X, aA.X) * lDiff(aC.Y, aB.Y) - lDiff(aB.Y, aA.Y) * lDiff(aC.X, aB.X);
}

// Also true for a repeated point: the cross product of a zero-length side is zero.
bool IsCollinear(const TKvPoint64& aA, const TKvPoint64& aB, const TKvPoint64& aC) { return Cross(aA, aB, aC) == 0; }

// Area-weighted centroid from the shoelace sum. The square (0,0), (2,0), (2,2), (0,2) gives lArea2
// = 8 and lX = lY = 24, hence 24 / (3 * 8) = 1 on both axes. Either winding works, since the sign
// cancels in the division.
template <typename TPoints>
TKvPointD Centroid(const TPoints& aPoints) {
  const std::size_t lCount = aPoints.size();
  if (lCount < 3) return {};
  double lArea2 = 0.0, lX = 0.0, lY = 0.0;
  for (std::size_t lIndex = 0; lIndex < lCount; ++lIndex) {
    const double lX0 = static_cast<double>(aPoints[lIndex].X), lY0 = static_cast<double>(aPoints[lIndex].Y);
    const auto& lNext = aPoints[(lIndex + 1) % lCount];
    const double lX1 = static_cast<double>(lNext.X), lY1 = static_cast<double>(lNext.Y);
    const double lCross = lX0 * lY1 - lX1 * lY0;
    lArea2 += lCross;
    lX += (lX0 + lX1) * lCross;
    lY += (lY0 + lY1) * lCross;
  }
  // Degenerate outlines, such as points on one line, have no area to divide by and give the
  // default point, as do fewer than three points.
  if (std::fabs(lArea2) < 1e-12) return {};
  return {lX / (3.0 * lArea2), lY / (3.0 * lArea2)};
}

int64_t ScaleValue(float aValue, double aScale) {
  const double lValue = std::nearbyint(static_cast<double>(aValue) * aScale);
  // The negated comparison also rejects NaN, and it must precede the cast, which is undefined for
  // values outside int64_t.
  if (!(std::fabs(lValue) <= theMaxCoordinate)) throw ERangeError("Path coordinate out of range.");
  return static_cast<int64_t>(lValue);
}

}  // namespace

TKvPaths64 KvUnion(const TKvPaths64& aPaths, TKvFillRule aFillRule) {
  return Execute(ClipperLib::ctUnion, aPaths, nullptr, aFillRule);
}

TKvPaths64 KvIntersect(const TKvPaths64& aSubjects, const TKvPaths64& aClips, TKvFillRule aFillRule) {
  return Execute(ClipperLib::ctIntersection, aSubjects, &aClips, aFillRule);
}

// aMiterLimit caps how far a corner may move, as a multiple of aDelta; sharper corners are squared
// off. At a limit of 2 a right angle, moving about 1.41 times aDelta, stays pointed. A negative
// aDelta shrinks, possibly to an empty result.
TKvPaths64 KvOffsetPolygons(const TKvPaths64& aPaths, double aDelta, double aMiterLimit) {
  ClipperLib::Paths lSolution;
  try {
    ClipperLib::ClipperOffset lOffset(aMiterLimit);
    lOffset.AddPaths(ToClipper(aPaths), ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    lOffset.Execute(lSolution, aDelta);
  } catch (const ClipperLib::clipperException& lError) {
    throw ERangeError(lError.what());
  }
  return FromClipper(lSolution);
}

// The 2.0 is a miter limit, which round joins ignore. aArcTolerance is in the paths' integer
// units; a smaller value gives arcs with more points.
TKvPaths64 KvOffsetPolygonsRound(const TKvPaths64& aPaths, double aDelta, double aArcTolerance) {
  ClipperLib::Paths lSolution;
  try {
    ClipperLib::ClipperOffset lOffset(2.0, aArcTolerance);
    lOffset.AddPaths(ToClipper(aPaths), ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    lOffset.Execute(lSolution, aDelta);
  } catch (const ClipperLib::clipperException& lError) {
    throw ERangeError(lError.what());
  }
  return FromClipper(lSolution);
}

// The sign follows the winding, so opposite directions give opposite signs; take the magnitude for
// a size.
double KvArea(const TKvPath64& aPath) { return ClipperLib::Area(ToClipper(aPath)); }

TKvPointInPolygonResult KvPointInPolygon(const TKvPoint64& aPoint, const TKvPath64& aPath) {
  switch (ClipperLib::PointInPolygon(ClipperLib::IntPoint(aPoint.X, aPoint.Y), ToClipper(aPath))) {
    case 0: return TKvPointInPolygonResult::Outside;
    case 1: return TKvPointInPolygonResult::Inside;
    // The library reports a point on the boundary as -1.
    default: return TKvPointInPolygonResult::OnEdge;
  }
}

// Points where the path doubles back are dropped too, as their cross product is also zero. If
// fewer than three points remain, the result is empty.
TKvPath64 KvTrimCollinear(const TKvPath64& aPath) {
  // A stack pass leaves no straight point between kept neighbours; the ends are then trimmed against each other
  // until the wrap-around triples are bent too.
  std::deque<TKvPoint64> lPoints;
  for (const TKvPoint64& lPoint : aPath) {
    lPoints.push_back(lPoint);
    while (lPoints.size() >= 3 && IsCollinear(lPoints[lPoints.size() - 3], lPoints[lPoints.size() - 2], lPoints.back()))
      lPoints.erase(lPoints.end() - 2);
  }
  bool lTrimmed = true;
  // Removing a point at one end changes the neighbours at the other, so both are retried until a
  // pass removes nothing. Starting at (5,0) in (5,0), (10,0), (10,10), (0,10), (0,0), only this
  // loop sees that (5,0) is straight.
  while (lTrimmed && lPoints.size() >= 3) {
    lTrimmed = false;
    while (lPoints.size() >= 3 && IsCollinear(lPoints[lPoints.size() - 2], lPoints.back(), lPoints.front())) {
      lPoints.pop_back();
      lTrimmed = true;
    }
    while (lPoints.size() >= 3 && IsCollinear(lPoints.back(), lPoints.front(), lPoints[1])) {
      lPoints.pop_front();
      lTrimmed = true;
    }
  }
  if (lPoints.size() < 3) return {};
  return TKvPath64(lPoints.begin(), lPoints.end());
}

TKvPointD KvCentroid(const TKvPath64& aPath) { return Centroid(aPath); }

TKvPointD KvCentroid(const TZrPolygonF& aPoints) { return Centroid(aPoints); }

TKvPoint64 KvScalePoint(TZrPointF aPoint, double aScale) {
  return {ScaleValue(aPoint.X, aScale), ScaleValue(aPoint.Y, aScale)};
}

TKvPath64 KvScalePath(const TZrPolygonF& aPoints, double aScale) {
  TKvPath64 lPath;
  lPath.reserve(aPoints.size());
  for (const TZrPointF& lPoint : aPoints) lPath.push_back(KvScalePoint(lPoint, aScale));
  return lPath;
}

// Divides in double and narrows last. Rounding done when scaling is not undone: 1.25 at scale 10
// becomes 12 under the default rounding mode and returns as 1.2. aScale must not be zero.
TZrPolygonF KvUnscalePath(const TKvPath64& aPath, double aScale) {
  TZrPolygonF lPoints;
  lPoints.reserve(aPath.size());
  for (const TKvPoint64& lPoint : aPath)
    lPoints.push_back({static_cast<float>(static_cast<double>(lPoint.X) / aScale),
                       static_cast<float>(static_cast<double>(lPoint.Y) / aScale)});
  return lPoints;
}
