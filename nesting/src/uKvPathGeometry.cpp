/*
 * Computes on rings of double coordinates, in which the last point joins the first without being
 * repeated. Each function works from its arguments alone and returns a new value, so no state is
 * shared and calls may come in any order. The larger ones build on the smaller: the sign of
 * KvSignedArea gives a ring's sense, KvTurn tells left turns from right, and LineIntersection
 * serves both the segment test and the corner repair. KvSimplifyOutline drives the longest chain,
 * where each round restores corners, removes notches and runs the collinear filter after both
 * steps.
 */
#include "uKvPathGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double theDegreesToRadians = 0.017453292519943295;
// The turn and slope limits of the collinear filter and the simplification rounds.
constexpr double theTurnLimit = 0.01;
// This limit is a plain ratio, but theTurnLimit is compared with KvTurn, a product of two lengths:
// what passes as no turn depends on the unit of length.
constexpr double theSlopeLimit = 0.1;
// A detour up to 1/0.9 of the direct way counts as short.
constexpr double theDetourFactor = 0.9;

double Distance(KvPoint aA, KvPoint aB) { return std::hypot(aB.X - aA.X, aB.Y - aA.Y); }

// +infinity for a vertical segment, 0 for a horizontal one.
double Slope(KvPoint aA, KvPoint aB) {
  // Tested first, so that the division below never meets a width of nearly 0; two points that
  // coincide therefore count as vertical, not horizontal.
  if (std::fabs(aB.X - aA.X) <= KvTolerance) return std::numeric_limits<double>::infinity();
  if (std::fabs(aB.Y - aA.Y) <= KvTolerance) return 0.0;
  return (aB.Y - aA.Y) / (aB.X - aA.X);
}

// The point where the lines through the two segments meet; none when their determinant is exactly 0.
std::optional<KvPoint> LineIntersection(KvPoint aP1, KvPoint aP2, KvPoint aP3, KvPoint aP4) {
  const KvPoint lD1{aP2.X - aP1.X, aP2.Y - aP1.Y};
  const KvPoint lD2{aP4.X - aP3.X, aP4.Y - aP3.Y};
  // For (0,0)-(2,0) and (1,-1)-(1,1) the determinant is -4, lC1 is 0 and lC2 is -2, which gives
  // (1,0). The lines are endless here: the point may lie outside both segments, and callers check
  // that themselves.
  const double lDen = lD2.X * lD1.Y - lD2.Y * lD1.X;
  if (lDen == 0.0) return std::nullopt;
  const double lC1 = aP1.Y * lD1.X - aP1.X * lD1.Y;
  const double lC2 = aP3.Y * lD2.X - aP3.X * lD2.Y;
  return KvPoint{(lC2 * lD1.X - lC1 * lD2.X) / lDen, (lC2 * lD1.Y - lC1 * lD2.Y) / lDen};
}

// One simplification round on a counter-clockwise ring.
KvPath SimplificationRound(const KvPath& aPath) {
  // Both steps read a left turn as a convex corner, which holds only for a counter-clockwise ring,
  // so other rings are turned round and back. A hole is thus treated like a solid outline: filling
  // its notches and restoring its corners enlarges the hole.
  if (KvSignedArea(aPath) <= 0.0) return KvReverse(KvRemoveShallowNotches(KvRestoreCorners(KvReverse(aPath))));
  return KvRemoveShallowNotches(KvRestoreCorners(aPath));
}

}  // namespace

KvBounds KvBoundsOf(const KvPath& aPath) {
  KvBounds lBounds;
  for (const KvPoint& lPoint : aPath) lBounds.Add(lPoint);
  return lBounds;
}

KvBounds KvBoundsOf(const KvPaths& aPaths) {
  KvBounds lBounds;
  for (const KvPath& lPath : aPaths)
    for (const KvPoint& lPoint : lPath) lBounds.Add(lPoint);
  return lBounds;
}

KvRect KvRectOf(const KvBounds& aBounds) {
  // The record is filled by position: top, right, bottom, left, then width times height.
  return {aBounds.MaxY, aBounds.MaxX, aBounds.MinY, aBounds.MinX,
          (aBounds.MaxX - aBounds.MinX) * (aBounds.MaxY - aBounds.MinY)};
}

KvPoint KvRectCentre(const KvRect& aRect) {
  return {(aRect.Left + aRect.Right) / 2.0, (aRect.Bottom + aRect.Top) / 2.0};
}

KvPath KvRectPath(const KvRect& aRect) {
  return {{aRect.Left, aRect.Bottom}, {aRect.Right, aRect.Bottom}, {aRect.Right, aRect.Top}, {aRect.Left, aRect.Top}};
}

bool KvIsRectCorner(const KvRect& aRect, KvPoint aPoint) {
  const bool lOnSide =
      std::fabs(aPoint.X - aRect.Right) <= KvTolerance || std::fabs(aPoint.X - aRect.Left) <= KvTolerance;
  const bool lOnEnd =
      std::fabs(aPoint.Y - aRect.Top) <= KvTolerance || std::fabs(aPoint.Y - aRect.Bottom) <= KvTolerance;
  // Both must hold: a point halfway along a side is near Left or Right but near neither Top nor
  // Bottom, and is no corner.
  return lOnSide && lOnEnd;
}

double KvSignedArea(const KvPath& aPath) {
  double lTwice = 0.0;
  // lPrevious starts at the last point, so the closing edge is counted. For an empty path the
  // unsigned size - 1 wraps round, but the loop body never runs and the area is 0.
  for (size_t lIndex = 0, lPrevious = aPath.size() - 1; lIndex < aPath.size(); lPrevious = lIndex++)
    lTwice += aPath[lPrevious].X * aPath[lIndex].Y - aPath[lIndex].X * aPath[lPrevious].Y;
  return lTwice / 2.0;
}

double KvSignedArea(const KvPaths& aPaths) {
  double lArea = 0.0;
  for (const KvPath& lPath : aPaths) lArea += KvSignedArea(lPath);
  return lArea;
}

double KvSignedAreaInside(const KvPaths& aPaths, const KvRect& aRect) {
  // Each ring cut by the four sides in turn (a convex window keeps the ring's sense; the runs along a side that the
  // cut leaves add no area).
  const auto lCut = [](const KvPath& aRing, auto aInside, auto aCrossing) {
    KvPath lOut;
    for (size_t lIndex = 0, lPrevious = aRing.size() - 1; lIndex < aRing.size(); lPrevious = lIndex++) {
      const KvPoint& lP = aRing[lPrevious];
      const KvPoint& lQ = aRing[lIndex];
      if (aInside(lQ)) {
        // The way comes in over the side: the crossing must go in before lQ to keep the ring's
        // order. Crossings are computed only when lP and lQ lie on different sides of the line, so
        // the divisor in lAtX and lAtY is never 0.
        if (!aInside(lP)) lOut.push_back(aCrossing(lP, lQ));
        lOut.push_back(lQ);
      } else if (aInside(lP)) {
        lOut.push_back(aCrossing(lP, lQ));
      }
    }
    return lOut;
  };
  const auto lAtX = [](double aX) {
    // X is set to the side itself rather than computed, so rounding cannot put the new point
    // beside the line it was cut at.
    return [aX](KvPoint aP, KvPoint aQ) { return KvPoint{aX, aP.Y + (aQ.Y - aP.Y) * (aX - aP.X) / (aQ.X - aP.X)}; };
  };
  const auto lAtY = [](double aY) {
    return [aY](KvPoint aP, KvPoint aQ) { return KvPoint{aP.X + (aQ.X - aP.X) * (aY - aP.Y) / (aQ.Y - aP.Y), aY}; };
  };
  double lArea = 0.0;
  for (const KvPath& lPath : aPaths) {
    if (lPath.size() < 3) continue;
    const KvBounds lBounds = KvBoundsOf(lPath);
    // A ring that only touches the rectangle from outside has no area within it and is skipped as
    // well.
    if (lBounds.MinX >= aRect.Right || lBounds.MaxX <= aRect.Left || lBounds.MinY >= aRect.Top ||
        lBounds.MaxY <= aRect.Bottom)
      continue;
    // A ring wholly within needs no cutting, and its area comes out exactly as KvSignedArea gives
    // it.
    if (lBounds.MinX >= aRect.Left && lBounds.MaxX <= aRect.Right && lBounds.MinY >= aRect.Bottom &&
        lBounds.MaxY <= aRect.Top) {
      lArea += KvSignedArea(lPath);
      continue;
    }
    // Each cut works on the result of the one before. A square from (1,1) to (3,3) in a rectangle
    // from (0,0) to (2,2) is untouched by the left side, ends at x = 2 after the right one and at
    // y = 2 after the top one, and adds 1. A clockwise ring adds its part as a negative area.
    KvPath lRing = lCut(
        lPath, [&](KvPoint aP) { return aP.X >= aRect.Left; }, lAtX(aRect.Left));
    if (!lRing.empty())
      lRing = lCut(
          lRing, [&](KvPoint aP) { return aP.X <= aRect.Right; }, lAtX(aRect.Right));
    if (!lRing.empty())
      lRing = lCut(
          lRing, [&](KvPoint aP) { return aP.Y >= aRect.Bottom; }, lAtY(aRect.Bottom));
    if (!lRing.empty())
      lRing = lCut(
          lRing, [&](KvPoint aP) { return aP.Y <= aRect.Top; }, lAtY(aRect.Top));
    if (lRing.size() >= 3) lArea += KvSignedArea(lRing);
  }
  return lArea;
}

double KvTurn(KvPoint aA, KvPoint aB, KvPoint aC) {
  // This is twice the signed area of the triangle ABC: (0,0), (1,0), (1,1) gives 1. It grows with
  // the edge lengths, so it is no measure of the angle alone.
  return (aB.X - aA.X) * (aC.Y - aB.Y) - (aB.Y - aA.Y) * (aC.X - aB.X);
}

KvPath KvTranslate(const KvPath& aPath, KvPoint aVector) {
  KvPath lPath;
  lPath.reserve(aPath.size());
  for (const KvPoint& lPoint : aPath) lPath.push_back({lPoint.X + aVector.X, lPoint.Y + aVector.Y});
  return lPath;
}

KvPaths KvTranslate(const KvPaths& aPaths, KvPoint aVector) {
  KvPaths lPaths;
  lPaths.reserve(aPaths.size());
  for (const KvPath& lPath : aPaths) lPaths.push_back(KvTranslate(lPath, aVector));
  return lPaths;
}

KvPath KvReverse(const KvPath& aPath) { return KvPath(aPath.rbegin(), aPath.rend()); }

KvPaths KvReverse(const KvPaths& aPaths) {
  KvPaths lPaths;
  lPaths.reserve(aPaths.size());
  // Every ring changes its sense, outer ones and holes alike, so the summed signed area changes
  // sign; the order of the paths stays.
  for (const KvPath& lPath : aPaths) lPaths.push_back(KvReverse(lPath));
  return lPaths;
}

KvPoint KvRotate(KvPoint aPoint, double aDegrees) {
  const double lRadians = aDegrees * theDegreesToRadians;
  const double lCos = std::cos(lRadians);
  const double lSin = std::sin(lRadians);
  // Positive angles turn counter-clockwise: 90 degrees takes (1,0) to (0,1), though only up to
  // rounding, so compare rotated coordinates with a tolerance.
  return {aPoint.X * lCos - aPoint.Y * lSin, aPoint.Y * lCos + aPoint.X * lSin};
}

KvPaths KvRotate(const KvPaths& aPaths, double aDegrees) {
  KvPaths lPaths;
  lPaths.reserve(aPaths.size());
  for (const KvPath& lPath : aPaths) {
    KvPath& lOut = lPaths.emplace_back();
    lOut.reserve(lPath.size());
    for (const KvPoint& lPoint : lPath) lOut.push_back(KvRotate(lPoint, aDegrees));
  }
  return lPaths;
}

KvPaths KvOrient(const KvPaths& aPaths, const KvOrientation& aOrientation) {
  // The rotation has to come first: with 90 degrees and mirroring, (1,0) goes to (0,1) and then
  // (0,-1), while mirroring first would end at (0,1).
  KvPaths lPaths = KvRotate(aPaths, aOrientation.Angle);
  if (aOrientation.Mirrored)
    for (KvPath& lPath : lPaths) {
      for (KvPoint& lPoint : lPath) lPoint.Y = -lPoint.Y;
      // The former last vertex now leads, so a start vertex chosen before the mirroring is not
      // kept.
      std::reverse(lPath.begin(), lPath.end());
    }
  return lPaths;
}

KvPoint KvNegate(KvPoint aPoint) { return {-aPoint.X, -aPoint.Y}; }

KvPath KvMatchOrientation(const KvPath& aPath, bool aNotPositive) {
  // A ring without area counts as not positive.
  return (KvSignedArea(aPath) <= 0.0) == aNotPositive ? aPath : KvReverse(aPath);
}

KvPath KvAngularOrder(std::vector<KvPoint> aPoints, bool aNotPositive) {
  // The angles run from -pi to pi, so the ring starts next to the negative x axis and goes
  // counter-clockwise. On that axis a y of -0.0, as KvNegate makes from 0, gives -pi instead of
  // pi: the point moves from the end to the front, which leaves the cyclic order alone. Points at
  // equal angles come in no fixed order.
  std::sort(aPoints.begin(), aPoints.end(),
            [](KvPoint aA, KvPoint aB) { return std::atan2(aA.Y, aA.X) < std::atan2(aB.Y, aB.X); });
  return KvMatchOrientation(aPoints, aNotPositive);
}

KvPaths KvNormaliseOutline(const KvPaths& aPaths) {
  KvPaths lPaths;
  lPaths.reserve(aPaths.size());
  for (const KvPath& lPath : aPaths) {
    size_t lTop = 0;
    for (size_t lIndex = 1; lIndex < lPath.size(); ++lIndex) {
      const KvPoint& lPoint = lPath[lIndex];
      const KvPoint& lBest = lPath[lTop];
      // Heights within the tolerance count as equal, so that rounding does not pick the start
      // vertex. The square (0,0), (1,0), (1,1), (0,1) starts at (1,1): (0,1) is as high but lies
      // further left.
      if (lPoint.Y > lBest.Y + KvTolerance ||
          (std::fabs(lPoint.Y - lBest.Y) <= KvTolerance && lPoint.X >= lBest.X - KvTolerance))
        lTop = lIndex;
    }
    KvPath& lOut = lPaths.emplace_back(lPath);
    std::rotate(lOut.begin(), lOut.begin() + static_cast<std::ptrdiff_t>(lTop), lOut.end());
  }
  // Callers rely on the first path being the outer contour: Score takes its lowest y from it, and
  // KvPairNoFitPolygon passes on only that path of the orbiting shape. Clockwise holes have
  // negative areas and go to the end, the largest hole last.
  std::stable_sort(lPaths.begin(), lPaths.end(),
                   [](const KvPath& aA, const KvPath& aB) { return KvSignedArea(aA) > KvSignedArea(aB); });
  return lPaths;
}

KvPaths KvDropClosePoints(const KvPaths& aPaths, double aDistance) {
  KvPaths lPaths;
  for (const KvPath& lPath : aPaths) {
    if (lPath.empty()) continue;
    KvPath lKept{lPath.front()};
    // Measured from the last point kept, not from the neighbour, so a row of small steps is
    // thinned and not lost: with a distance of 1, points at x = 0, 0.6 and 1.2 leave 0 and 1.2.
    for (size_t lIndex = 1; lIndex < lPath.size(); ++lIndex)
      if (Distance(lKept.back(), lPath[lIndex]) >= aDistance) lKept.push_back(lPath[lIndex]);
    if (lKept.size() > 1 && Distance(lKept.front(), lKept.back()) < aDistance) lKept.pop_back();
    // The result can hold fewer paths than aPaths, so an index into one does not fit the other.
    if (lKept.size() >= 3) lPaths.push_back(std::move(lKept));
  }
  return lPaths;
}

std::vector<KvPoint> KvFlattenPaths(const KvPaths& aPaths) {
  std::vector<KvPoint> lPoints;
  for (const KvPath& lPath : aPaths) lPoints.insert(lPoints.end(), lPath.begin(), lPath.end());
  return lPoints;
}

KvPath KvRoundToWholeUnits(const KvPath& aPath) {
  KvPath lPath;
  lPath.reserve(aPath.size());
  // Neighbours may round to the same point; both stay in the path.
  for (const KvPoint& lPoint : aPath) lPath.push_back({std::round(lPoint.X), std::round(lPoint.Y)});
  return lPath;
}

double KvRectilinearPerimeter(const KvPaths& aPaths) {
  double lSum = 0.0;
  for (const KvPath& lPath : aPaths)
    for (size_t lIndex = 0, lPrevious = lPath.size() - 1; lIndex < lPath.size(); lPrevious = lIndex++)
      lSum += std::fabs(lPath[lIndex].X - lPath[lPrevious].X) + std::fabs(lPath[lIndex].Y - lPath[lPrevious].Y);
  return lSum;
}

double KvSearchMargin(const KvPaths& aPaths) {
  double lSum = 0.0;
  // Score multiplies this margin by 100 to get the perimeter back, so the factor 0.01 cannot
  // change here alone. A 30 by 20 rectangle has a perimeter of 100 and a margin of 1.
  for (const KvPath& lPath : aPaths) lSum += 0.01 * KvRectilinearPerimeter(KvPaths{lPath});
  return lSum;
}

bool KvIsOnSegment(KvPoint aPoint, KvPoint aStart, KvPoint aEnd, double aTolerance) {
  const KvPoint lDirection{aEnd.X - aStart.X, aEnd.Y - aStart.Y};
  const double lLengthSquared = lDirection.X * lDirection.X + lDirection.Y * lDirection.Y;
  // A segment without length has no direction to project onto, and the division below would be by
  // 0; the point is compared with its start instead.
  if (lLengthSquared == 0.0)
    return std::fabs(aPoint.X - aStart.X) <= aTolerance && std::fabs(aPoint.Y - aStart.Y) <= aTolerance;
  const double lU = ((aPoint.X - aStart.X) * lDirection.X + (aPoint.Y - aStart.Y) * lDirection.Y) / lLengthSquared;
  // The tolerance does not widen the ends: a point whose projection falls just beyond an end is
  // off the segment, however near it is.
  if (lU < 0.0 || lU > 1.0) return false;
  return std::fabs(aStart.X + lU * lDirection.X - aPoint.X) <= aTolerance &&
         std::fabs(aStart.Y + lU * lDirection.Y - aPoint.Y) <= aTolerance;
}

std::optional<KvPoint> KvSegmentIntersection(KvPoint aP1, KvPoint aP2, KvPoint aP3, KvPoint aP4, double aTolerance) {
  // Directions that part by no more than the tolerance over the longer segment count as parallel: the lines of two
  // segments that lie on one line up to rounding meet at a point made of that rounding, anywhere along them.
  // Compared squared: the trimming of the orbit's moves calls this for every vertex against every edge.
  const double lSquared1 = (aP2.X - aP1.X) * (aP2.X - aP1.X) + (aP2.Y - aP1.Y) * (aP2.Y - aP1.Y);
  const double lSquared2 = (aP4.X - aP3.X) * (aP4.X - aP3.X) + (aP4.Y - aP3.Y) * (aP4.Y - aP3.Y);
  const double lCross = (aP4.X - aP3.X) * (aP2.Y - aP1.Y) - (aP4.Y - aP3.Y) * (aP2.X - aP1.X);
  // The cross product over both lengths is the sine of the angle between the segments; times the
  // longer length it is how far they part. For (0,0)-(10,0) and (0,0)-(10,5e-7) that is 5e-7,
  // within a tolerance of 1e-6, so they count as parallel. A segment without length makes both
  // sides 0 and also gives none.
  if (lCross * lCross * std::max(lSquared1, lSquared2) <= aTolerance * aTolerance * lSquared1 * lSquared2)
    return std::nullopt;
  const std::optional<KvPoint> lMeeting = LineIntersection(aP1, aP2, aP3, aP4);
  if (!lMeeting || !KvIsOnSegment(*lMeeting, aP1, aP2, aTolerance) || !KvIsOnSegment(*lMeeting, aP3, aP4, aTolerance))
    return std::nullopt;
  return lMeeting;
}

KvPath KvCollinearFilter(const KvPath& aPath) {
  if (aPath.size() < 3) return aPath;
  KvPath lOut{aPath[0], aPath[1]};
  for (size_t lIndex = 2; lIndex < aPath.size(); ++lIndex) {
    const KvPoint lC = aPath[lIndex];
    // The first two points always stay: only a vertex after them is tested.
    if (lOut.size() > 2) {
      const KvPoint lA = lOut[lOut.size() - 2];
      const KvPoint lB = lOut.back();
      const double lSlopeDifference = Slope(lA, lB) - Slope(lB, lC);
      // A difference that is not a number (two vertical edges) is not within the limit.
      const bool lSameSlope = lSlopeDifference >= -theSlopeLimit && lSlopeDifference <= theSlopeLimit;
      // The turn limit is one-sided: every clockwise turn passes it, and then the slopes alone
      // decide. After an edge of slope 0 and length 100, one falling by 5 over 100 loses the
      // vertex (turn -500), while one rising by 5 keeps it (turn 500). At most one vertex goes per
      // new point; the one before it is not tested again.
      if (KvTurn(lA, lB, lC) <= theTurnLimit && lSameSlope) lOut.pop_back();
    }
    lOut.push_back(lC);
  }
  return lOut;
}

KvPath KvRemoveShallowNotches(const KvPath& aPath) {
  if (aPath.size() < 3) return aPath;
  KvPath lOut{aPath[0], aPath[1]};
  for (size_t lIndex = 2; lIndex < aPath.size(); ++lIndex) {
    const KvPoint lC = aPath[lIndex];
    const KvPoint lA = lOut[lOut.size() - 2];
    const KvPoint lB = lOut.back();
    // From (0,0) over (5,1) to (10,0) the turn is -10 and the detour 10.2; 0.9 of that is 9.18,
    // below the direct 10, so the notch goes. With (5,3) it is 10.5 and the vertex stays. The
    // path's first and last points are never tested as the notch, since the scan does not cross
    // the closing edge.
    if (KvTurn(lA, lB, lC) < -theTurnLimit &&
        Distance(lA, lC) >= theDetourFactor * (Distance(lA, lB) + Distance(lB, lC))) {
      lOut.pop_back();
      lOut.push_back(lC);
      // The point after the notch goes in untested; the scan goes on behind it.
      if (lIndex + 1 < aPath.size()) lOut.push_back(aPath[++lIndex]);
    } else {
      lOut.push_back(lC);
    }
  }
  return KvCollinearFilter(lOut);
}

KvPath KvRestoreCorners(const KvPath& aPath) {
  if (aPath.size() < 4) return aPath;
  KvPath lOut{aPath[0], aPath[1], aPath[2]};
  for (size_t lIndex = 3; lIndex < aPath.size(); ++lIndex) {
    const KvPoint lD = aPath[lIndex];
    const KvPoint lP0 = lOut[lOut.size() - 3];
    const KvPoint lP1 = lOut[lOut.size() - 2];
    const KvPoint lP2 = lOut.back();
    std::optional<KvPoint> lCorner;
    // Only an edge between two left turns can be a cut-off corner; with a right turn at either end
    // the edge stays as it is.
    if (KvTurn(lP0, lP1, lP2) > theTurnLimit && KvTurn(lP1, lP2, lD) > theTurnLimit)
      lCorner = LineIntersection(lP0, lP1, lP2, lD);
    // For (-5,1), (0,0), (10,0), (15,1) the corner is (5,-1): 0.9 of the detour of 10.2 is below
    // 10, and it replaces both middle points. A right-angled corner cut from (9,0) to (10,1) stays
    // cut, as 1.8 exceeds 1.41.
    if (lCorner && theDetourFactor * (Distance(lP1, *lCorner) + Distance(lP2, *lCorner)) <= Distance(lP1, lP2)) {
      // Two points go and two come in, so lOut never falls below the three that the next step
      // reads.
      lOut.resize(lOut.size() - 2);
      lOut.push_back(*lCorner);
      lOut.push_back(lD);
      // The point after the restored corner goes in untested; the scan goes on behind it.
      if (lIndex + 1 < aPath.size()) lOut.push_back(aPath[++lIndex]);
    } else {
      lOut.push_back(lD);
    }
  }
  return KvCollinearFilter(lOut);
}

KvPaths KvSimplifyOutline(const KvPaths& aPaths, int aRounds) {
  KvPaths lPaths = aPaths;
  // Each round starts from the result of the last, so more rounds give a coarser outline; with 0
  // rounds the paths come back unchanged. Their number and order stay, even where the areas
  // change.
  for (KvPath& lPath : lPaths)
    for (int lRound = 0; lRound < aRounds; ++lRound) lPath = SimplificationRound(lPath);
  return lPaths;
}
