/*
 * Computes no-fit polygons: the paths that the reference point of one ring, the mean of its
 * vertices, follows while that ring slides along another without overlapping it. KvOrbitingNfp
 * walks them with Orbit, which repeatedly lists the touches, picks a move the other touches allow,
 * trims it and shifts its copy of the orbiting ring. Orbit walks the outer loop first, and its set
 * of unvisited edges then yields starts for further loops. KvConvexNfp instead chains the sorted
 * edges of two convex rings, and KvHullNfp feeds it hulls; both place the path with
 * KvAnchoringOffset, since chained edges carry no position.
 */
#include "uKvNoFitPolygon.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "uKvFixedPolygons.h"
#include "uKvNestingError.h"
#include "uKvPathGeometry.h"

namespace {

// Bounds coordinate differences and cross products alike, so for the latter it limits an area, not
// a distance.
constexpr double theTol = KvTolerance;
constexpr double theAreaTol = 1e-4;

// A contact at vertex A of the stationary ring and vertex B of the orbiting one, or on the edge
// that follows either. Types 1 to 5 are coinciding vertices, 6 and 7 a vertex on an edge; type 0,
// no contact, is not stored.
struct Touch {
  int32_t Type = 0;
  uint32_t A = 0;
  uint32_t B = 0;
};

struct Move {
  Touch From;
  KvPoint Vector;
};

KvPoint Sub(KvPoint aP, KvPoint aQ) { return {aP.X - aQ.X, aP.Y - aQ.Y}; }
KvPoint Add(KvPoint aP, KvPoint aQ) { return {aP.X + aQ.X, aP.Y + aQ.Y}; }
double Cross(KvPoint aU, KvPoint aV) { return aU.X * aV.Y - aU.Y * aV.X; }
double Length(KvPoint aV) { return std::hypot(aV.X, aV.Y); }

KvPoint Scaled(KvPoint aDirection, double aLength) {
  const double lLength = Length(aDirection);
  if (lLength == 0.0) return {0.0, 0.0};
  return {aDirection.X / lLength * aLength, aDirection.Y / lLength * aLength};
}

size_t Prev(size_t aIndex, size_t aCount) { return (aIndex + aCount - 1) % aCount; }
size_t Next(size_t aIndex, size_t aCount) { return (aIndex + 1) % aCount; }

// Edge k runs from point k-1 to point k.
KvPoint EdgeStart(const KvPath& aRing, size_t aEdge) { return aRing[Prev(aEdge, aRing.size())]; }
KvPoint EdgeEnd(const KvPath& aRing, size_t aEdge) { return aRing[aEdge % aRing.size()]; }

// Positive when aP lies left of the edge from aF to aT.
double Side(KvPoint aF, KvPoint aT, KvPoint aP) {
  return (aT.Y - aF.Y) * (aP.X - aT.X) - (aT.X - aF.X) * (aP.Y - aT.Y);
}
// With y up, the point (0, 1) against the edge (0, 0) to (1, 0) gives Side 0 * (0 - 1) - 1 * (1 -
// 0) = -1, so RightOf holds for it and LeftOf does not. Points about on the line satisfy neither.
bool RightOf(KvPoint aF, KvPoint aT, KvPoint aP) { return Side(aF, aT, aP) < -theTol; }
bool LeftOf(KvPoint aF, KvPoint aT, KvPoint aP) { return Side(aF, aT, aP) > theTol; }

// The vertices around a touch: a between A's edges i and i+1, b between B's edges j and j+1.
struct TouchPoints {
  KvPoint A0, A, A2, B0, B, B2;
};

TouchPoints PointsOf(const KvPath& aA, const KvPath& aB, uint32_t aI, uint32_t aJ) {
  const size_t lNa = aA.size();
  const size_t lNb = aB.size();
  return {aA[Prev(aI, lNa)], aA[aI], aA[Next(aI, lNa)], aB[Prev(aJ, lNb)], aB[aJ], aB[Next(aJ, lNb)]};
}

int32_t TouchType(const TouchPoints& aP) {
  if (KvNearlyEqual(aP.A, aP.B, theTol)) {
    // The first test that holds decides, so a clockwise corner of A is type 1 whatever B does: A0
    // (-1, 0), A (0, 0), A2 (0, -1) give 1.
    if (Cross(Sub(aP.A0, aP.A2), Sub(aP.A2, aP.A)) > theTol) return 1;
    if (Cross(Sub(aP.B0, aP.B2), Sub(aP.B2, aP.B)) > theTol) return 2;
    if (Cross(Sub(aP.B2, aP.A2), Sub(aP.A2, aP.A)) > theTol) return 5;
    if (Cross(Sub(aP.B0, aP.A2), Sub(aP.A2, aP.A)) < -theTol) return 4;
    return 3;
  }
  // Here the vertices meet under another index pair, for example (i, j + 1) when A meets B2; a 6
  // or 7 would report the same contact twice.
  if (KvNearlyEqual(aP.A, aP.B2, theTol) || KvNearlyEqual(aP.A2, aP.B, theTol) || KvNearlyEqual(aP.A2, aP.B2, theTol))
    return 0;
  if (KvIsOnSegment(aP.B, aP.A, aP.A2, theTol)) return 6;
  if (KvIsOnSegment(aP.A, aP.B, aP.B2, theTol)) return 7;
  return 0;
}

std::vector<Touch> Touches(const KvPath& aA, const KvPath& aB) {
  std::vector<Touch> lTouches;
  for (uint32_t lI = 0; lI < aA.size(); ++lI)
    for (uint32_t lJ = 0; lJ < aB.size(); ++lJ)
      if (const int32_t lType = TouchType(PointsOf(aA, aB, lI, lJ)); lType != 0) lTouches.push_back({lType, lI, lJ});
  return lTouches;
}

// The orbiting ring follows the stationary edge, or slides back along its own edge until B2 is
// where B was. For 6 and 7 only the rest of the edge counts: A (0, 0), A2 (10, 0) and B (4, 0)
// give (6, 0) for type 6.
KvPoint TranslationOf(const Touch& aTouch, const TouchPoints& aP) {
  switch (aTouch.Type) {
    case 1:
    case 5: return Sub(aP.A2, aP.A);
    case 2:
    case 3:
    case 4: return Sub(aP.B, aP.B2);
    case 6: return Scaled(Sub(aP.A2, aP.A), Length(Sub(aP.A2, aP.B)));
    case 7: return Scaled(Sub(aP.B, aP.B2), Length(Sub(aP.B2, aP.A)));
    default: throw KvNestingError("Invalid touch type");
  }
}

// Tells whether a move derived from another touch is also possible at this one: the touching point
// is shifted by aVector and compared with the lines of the edges that meet there.
bool Accepts(const Touch& aTouch, const TouchPoints& aP, KvPoint aVector) {
  const KvPoint lP = Add(aTouch.Type == 6 ? aP.B : aP.A, aVector);
  const bool lRightEa = RightOf(aP.A0, aP.A, lP);
  const bool lRightEa2 = RightOf(aP.A, aP.A2, lP);
  const bool lLeftEb = LeftOf(aP.B0, aP.B, lP);
  const bool lLeftEb2 = LeftOf(aP.B, aP.B2, lP);
  switch (aTouch.Type) {
    case 1: return !lRightEa && !lRightEa2;
    case 2: return !lLeftEb && !lLeftEb2;
    case 3: return !((lRightEa && lLeftEb2) || (lRightEa2 && lLeftEb));
    case 4: return !lRightEa || (!lRightEa2 && !lLeftEb2);
    case 5: return !lRightEa2 || (!lRightEa && !lLeftEb);
    case 6: return !lRightEa2;
    case 7: return !lLeftEb2;
    default: return true;
  }
}

// The edges of the stationary ring not yet visited, smallest index first.
class EdgeSet {
 public:
  explicit EdgeSet(uint32_t aCount) : theCount(aCount) {
    for (uint32_t lIndex = 0; lIndex < aCount; ++lIndex) theIndices.insert(lIndex);
  }
  // The modulo lets ChooseMove pass A + 1 for the last vertex: with 4 edges, 4 erases edge 0.
  void Erase(uint32_t aIndex) { theIndices.erase(aIndex % theCount); }
  bool Empty() const { return theIndices.empty(); }
  uint32_t TakeFirst() {
    const uint32_t lFirst = *theIndices.begin();
    theIndices.erase(theIndices.begin());
    return lFirst;
  }

 private:
  uint32_t theCount;
  std::set<uint32_t> theIndices;
};

// aVector shortened so that no vertex of aMoving crosses an edge of aFixed on its way.
KvPoint TrimAgainst(const KvPath& aMoving, const KvPath& aFixed, KvPoint aVector, double aSign) {
  KvPoint lVector = aVector;
  for (const KvPoint& lP : aMoving) {
    for (size_t lEdge = 0; lEdge < aFixed.size(); ++lEdge) {
      const KvPoint lF = EdgeStart(aFixed, lEdge);
      const KvPoint lT = EdgeEnd(aFixed, lEdge);
      // An edge stops only vertices that start about on its line or where Side is positive.
      if (Side(lF, lT, lP) < -theTol) continue;
      const KvPoint lEnd{lP.X + aSign * lVector.X, lP.Y + aSign * lVector.Y};
      const std::optional<KvPoint> lHit = KvSegmentIntersection(lP, lEnd, lF, lT, theTol);
      // A hit at the start is a contact the ring slides on and would cut the move to nothing; a
      // hit at the end needs no cut.
      if (!lHit || KvNearlyEqual(*lHit, lP, theTol) || KvNearlyEqual(*lHit, lEnd, theTol)) continue;
      // Later vertices are tested with the shortened vector, so cuts accumulate: a move (10, 0)
      // hit after 3 goes on as (3, 0).
      lVector = Scaled(lVector, Length(Sub(lP, *lHit)));
    }
  }
  return lVector;
}

class Orbit {
 public:
  Orbit(const KvNfpPolygon& aA, const KvNfpPolygon& aB, const KvClock& aClock)
      : theA(aA), theB(aB), theEdges(static_cast<uint32_t>(aA.Points.size())), theClock(aClock) {}

  std::vector<KvPath> Compute(int64_t aDeadline);

 private:
  void MoveB(KvPoint aVector) {
    for (KvPoint& lPoint : theB.Points) lPoint = Add(lPoint, aVector);
    theB.Reference = Add(theB.Reference, aVector);
  }
  // Both directions are needed, or a corner of A entering an edge of B would be missed. Seen from
  // B, A moves the opposite way, hence the sign of -1.
  KvPoint Trim(KvPoint aVector) const {
    const KvPoint lVector = TrimAgainst(theB.Points, theA.Points, aVector, 1.0);
    return TrimAgainst(theA.Points, theB.Points, lVector, -1.0);
  }
  bool Passed(int64_t aDeadline) const { return theClock() > aDeadline; }
  std::optional<Move> ChooseMove();
  KvPath Loop(int64_t aDeadline);
  bool FindStart(int64_t aDeadline);
  bool Acceptable() const;

  KvNfpPolygon theA;
  KvNfpPolygon theB;
  EdgeSet theEdges;
  const KvClock& theClock;
  uint32_t thePreviousEdge = 0;
  std::vector<KvPath> theLoops;
};

// Picks the next slide and marks the stationary edges at each feasible touch as visited, chosen or
// not, so that FindStart does not begin there again. Returns nothing when no move is both longer
// than the tolerance and accepted by the other touches.
std::optional<Move> Orbit::ChooseMove() {
  const std::vector<Touch> lTouches = Touches(theA.Points, theB.Points);
  std::vector<Move> lMoves;
  for (const Touch& lTouch : lTouches) {
    const KvPoint lVector = TranslationOf(lTouch, PointsOf(theA.Points, theB.Points, lTouch.A, lTouch.B));
    if (std::fabs(lVector.X) <= theTol && std::fabs(lVector.Y) <= theTol) continue;
    lMoves.push_back({lTouch, lVector});
  }
  std::vector<const Move*> lFeasible;
  for (const Move& lMove : lMoves) {
    bool lAccepted = true;
    for (const Touch& lTouch : lTouches) {
      if (lTouch.Type == lMove.From.Type && lTouch.A == lMove.From.A && lTouch.B == lMove.From.B) continue;
      if (!Accepts(lTouch, PointsOf(theA.Points, theB.Points, lTouch.A, lTouch.B), lMove.Vector)) {
        lAccepted = false;
        break;
      }
    }
    if (lAccepted) lFeasible.push_back(&lMove);
  }
  if (lFeasible.empty()) return std::nullopt;
  const Move* lBest = nullptr;
  uint64_t lBestKey = 0;
  for (const Move* lMove : lFeasible) {
    theEdges.Erase(lMove->From.A);
    theEdges.Erase(lMove->From.A + 1);
    // Takes the smallest vertex index from thePreviousEdge on and wraps to lower ones last, which
    // keeps the walk going round A. With 3 as the previous edge, candidates 1 and 4 get the keys
    // 2147483648 and 4, so 4 wins.
    const uint64_t lKey = lMove->From.A + (lMove->From.A < thePreviousEdge ? 2147483647u : 0u);
    if (!lBest || lKey < lBestKey) {
      lBest = lMove;
      lBestKey = lKey;
    }
  }
  thePreviousEdge = lBest->From.A;
  return *lBest;
}

// Walks until the reference point returns to the front of the path, which is not repeated at the
// end. An empty path means failure. A deadline of 0 is no limit here, while Passed makes no such
// exception.
KvPath Orbit::Loop(int64_t aDeadline) {
  KvPath lLoop{theB.Reference};
  const size_t lNa = theA.Points.size();
  const size_t lNb = theB.Points.size();
  size_t lSteps = 0;
  size_t lRestarts = 0;
  for (;;) {
    if (aDeadline != 0 && Passed(aDeadline)) return {};
    // The walk may return to a later point than its first, so the oldest point is dropped now and
    // then to let the next one close the loop. With 10 and 10 vertices this first happens in pass
    // 42.
    if (lRestarts > 2 * (lNa + lNb)) {
      lLoop.erase(lLoop.begin());
      lRestarts = 0;
    } else {
      ++lRestarts;
    }
    if (lSteps > lNa * lNb) return {};
    ++lSteps;
    const std::optional<Move> lMove = ChooseMove();
    // A ring that cannot move from its start yields a loop of one point; getting stuck later is a
    // failure.
    if (!lMove) return lLoop.size() == 1 ? lLoop : KvPath{};
    MoveB(Trim(lMove->Vector));
    if (lLoop.empty()) return {};
    if (KvNearlyEqual(theB.Reference, lLoop.front(), theTol)) return lLoop;
    lLoop.push_back(theB.Reference);
  }
}

// Positions at a vertex of an earlier loop are refused, since a walk from there could trace that
// loop again.
bool Orbit::Acceptable() const {
  for (const KvPath& lLoop : theLoops)
    for (const KvPoint& lPoint : lLoop)
      if (KvNearlyEqual(theB.Reference, lPoint, theTol)) return false;
  if (theA.NotPositive) {
    // Inside a hole: the orbiting ring must lie wholly within it.
    const KvPaths lInside = KvIntersection({KvReverse(theA.Points)}, {theB.Points});
    // B lies wholly in the hole when the common area equals its own.
    return std::fabs(std::fabs(KvSignedArea(theB.Points)) - KvSignedArea(lInside)) <= theAreaTol;
  }
  return std::fabs(KvSignedArea(KvIntersection({theA.Points}, {theB.Points}))) <= theAreaTol;
}

// Leaves B at the start of a further loop, or returns false when the edges run out or the deadline
// passes. Each vertex of B is tried at the start of an edge, then after one trimmed slide.
bool Orbit::FindStart(int64_t aDeadline) {
  const size_t lNb = theB.Points.size();
  while (!theEdges.Empty()) {
    const uint32_t lEdge = theEdges.TakeFirst();
    const KvPoint lF = EdgeStart(theA.Points, lEdge);
    const KvPoint lT = EdgeEnd(theA.Points, lEdge);
    for (size_t lT2 = 0; lT2 < lNb; ++lT2) {
      if (Passed(aDeadline)) return false;
      MoveB(Sub(lF, EdgeEnd(theB.Points, lT2)));
      if (Acceptable()) return true;
      const KvPoint lStart = EdgeStart(theB.Points, lT2);
      const KvPoint lNextEnd = EdgeEnd(theB.Points, lT2 + 1);
      // If a neighbour of the touching vertex is RightOf the edge, B slides back along its own
      // next edge, otherwise along the edge of A.
      const KvPoint lDirection = RightOf(lF, lT, lStart) || RightOf(lF, lT, lNextEnd)
                                     ? Sub(EdgeStart(theB.Points, lT2 + 1), lNextEnd)
                                     : Sub(lT, lF);
      MoveB(Trim(lDirection));
      if (Acceptable()) return true;
    }
  }
  return false;
}

// The start vertex of the orbiting ring: the lowest, the leftmost of equally low ones (the later on a tie).
size_t LowestVertex(const KvPath& aRing) {
  size_t lBest = 0;
  for (size_t lIndex = 1; lIndex < aRing.size(); ++lIndex) {
    const KvPoint& lP = aRing[lIndex];
    const KvPoint& lQ = aRing[lBest];
    if (lP.Y < lQ.Y - theTol || (std::fabs(lP.Y - lQ.Y) <= theTol && !(lP.X > lQ.X + theTol))) lBest = lIndex;
  }
  return lBest;
}

// The start vertex of the stationary ring: the highest, the rightmost of equally high ones (the later on a tie).
size_t HighestVertex(const KvPath& aRing) {
  size_t lBest = 0;
  for (size_t lIndex = 1; lIndex < aRing.size(); ++lIndex) {
    const KvPoint& lP = aRing[lIndex];
    const KvPoint& lQ = aRing[lBest];
    if (lP.Y > lQ.Y + theTol || (std::fabs(lP.Y - lQ.Y) <= theTol && !(lP.X < lQ.X - theTol))) lBest = lIndex;
  }
  return lBest;
}

std::vector<KvPath> Orbit::Compute(int64_t aDeadline) {
  if (theA.Points.size() < 3 || theB.Points.size() < 3) return {};
  if (!theA.NotPositive) {
    // This puts B above A, touching it, so the outer loop needs no search for a start.
    MoveB(Sub(theA.Points[HighestVertex(theA.Points)], theB.Points[LowestVertex(theB.Points)]));
    // The outer loop ignores the deadline, which governs only the further loops.
    KvPath lLoop = Loop(0);
    if (lLoop.empty()) return {};
    theLoops.push_back(std::move(lLoop));
  }
  while (FindStart(aDeadline)) {
    KvPath lLoop = Loop(aDeadline);
    // A failed walk, a loop of positive area or a passed deadline ends the search but keeps the
    // loops found before.
    if (lLoop.empty() || KvSignedArea(lLoop) > 0.0 || Passed(aDeadline)) break;
    theLoops.push_back(std::move(lLoop));
  }
  return theLoops;
}

// The mean of the vertices, not the centroid of the area; the ring must not be empty, because the
// sum is divided by its size.
KvPoint MeanOf(const KvPath& aRing) {
  KvPoint lSum{0.0, 0.0};
  for (const KvPoint& lPoint : aRing) lSum = Add(lSum, lPoint);
  const double lCount = static_cast<double>(aRing.size());
  return {lSum.X / lCount, lSum.Y / lCount};
}

int Sign(double aValue) { return aValue > 0.0 ? 1 : (aValue < 0.0 ? -1 : 0); }

// Twice the signed area of the triangle, so for one segment it grows with the distance from it.
// (0, 0), (4, 0) and (1, 3) give 12; the sign is opposite to that of Side.
double HullSide(KvPoint aP1, KvPoint aP2, KvPoint aP) {
  return (aP.Y - aP1.Y) * (aP2.X - aP1.X) - (aP2.Y - aP1.Y) * (aP.X - aP1.X);
}

void QuickHull(const KvPath& aPoints, KvPoint aP1, KvPoint aP2, int aSide, KvPath& aOut) {
  // A hull of n points has at most n segments, hence 2n ends. An excess stops the recursion and
  // makes KvConvexHull fall back on the bounding box.
  if (aOut.size() > 2 * aPoints.size()) return;
  const KvPoint* lFar = nullptr;
  double lFarDistance = 0.0;
  for (const KvPoint& lPoint : aPoints) {
    const double lSide = HullSide(aP1, aP2, lPoint);
    if (Sign(lSide) == aSide && std::fabs(lSide) > lFarDistance) {
      lFar = &lPoint;
      lFarDistance = std::fabs(lSide);
    }
  }
  if (!lFar) {
    aOut.push_back(aP1);
    aOut.push_back(aP2);
    return;
  }
  const KvPoint lF = *lFar;
  // The minus selects the side away from the triangle's third corner, as points inside the
  // triangle cannot be on the hull.
  QuickHull(aPoints, lF, aP1, -Sign(HullSide(lF, aP1, aP2)), aOut);
  QuickHull(aPoints, lF, aP2, -Sign(HullSide(lF, aP2, aP1)), aOut);
}

}  // namespace

const KvClock& KvSteadyClock() {
  static const KvClock theClock = [] { return KvNowMs(); };
  return theClock;
}

KvPoint KvReferencePoint(const KvPath& aRing) { return MeanOf(aRing); }

bool KvNearlyEqual(KvPoint aFirst, KvPoint aSecond, double aTolerance) {
  return std::fabs(aFirst.X - aSecond.X) <= aTolerance && std::fabs(aFirst.Y - aSecond.Y) <= aTolerance;
}

KvNfpPolygon KvMakeNfpPolygon(const KvPath& aRing) {
  KvNfpPolygon lPolygon;
  lPolygon.Points = aRing;
  if (aRing.empty()) return lPolygon;
  lPolygon.Reference = MeanOf(aRing);
  lPolygon.NotPositive = KvSignedArea(aRing) <= 0.0;
  lPolygon.NotConvex = lPolygon.NotPositive;
  const size_t lCount = aRing.size();
  for (size_t lIndex = 0; lIndex < lCount && !lPolygon.NotConvex; ++lIndex) {
    const KvPoint& lP = aRing[lIndex];
    const KvPoint& lQ = aRing[Next(lIndex, lCount)];
    const KvPoint& lR = aRing[Next(lIndex + 1, lCount)];
    // Positive at a clockwise turn: (0, 0), (1, 0), (1, 1) give -1 and pass, while (1, -1) as the
    // third point gives 1.
    if ((lQ.Y - lP.Y) * (lR.X - lQ.X) - (lR.Y - lQ.Y) * (lQ.X - lP.X) > theTol) lPolygon.NotConvex = true;
  }
  return lPolygon;
}

// Orbit moves its own copies, so the caller's polygons stay where they are.
std::vector<KvPath> KvOrbitingNfp(const KvNfpPolygon& aStationary, const KvNfpPolygon& aOrbiting, int64_t aDeadline,
                                  const KvClock& aClock) {
  Orbit lOrbit(aStationary, aOrbiting, aClock);
  return lOrbit.Compute(aDeadline);
}

// Shifts the path so that its least x is where the orbiting ring's right end meets the stationary
// ring's left end, and likewise in y. With A starting at 0, B from 0 to 4 with mean 2 and a path
// starting at 0, x is 0 - (4 - 2) - 0 = -2.
KvPoint KvAnchoringOffset(const KvPath& aPath, const KvPath& aStationary, const KvPath& aOrbiting) {
  const KvBounds lA = KvBoundsOf(aStationary);
  const KvBounds lB = KvBoundsOf(aOrbiting);
  const KvBounds lM = KvBoundsOf(aPath);
  const KvPoint lMean = aOrbiting.empty() ? KvPoint{lB.MaxX, lB.MaxY} : MeanOf(aOrbiting);
  return {lA.MinX - (lB.MaxX - lMean.X) - lM.MinX, lA.MinY - (lB.MaxY - lMean.Y) - lM.MinY};
}

KvPath KvConvexNfp(const KvNfpPolygon& aStationary, const KvNfpPolygon& aOrbiting) {
  const KvPath& lA = aStationary.Points;
  const KvPath& lB = aOrbiting.Points;
  std::vector<KvPoint> lVectors;
  lVectors.reserve(lA.size() + lB.size());
  for (size_t lEdge = 0; lEdge < lA.size(); ++lEdge) lVectors.push_back(Sub(EdgeEnd(lA, lEdge), EdgeStart(lA, lEdge)));
  for (size_t lEdge = 0; lEdge < lB.size(); ++lEdge) lVectors.push_back(Sub(EdgeStart(lB, lEdge), EdgeEnd(lB, lEdge)));
  lVectors = KvAngularOrder(std::move(lVectors), false);
  KvPath lPath;
  lPath.reserve(lVectors.size());
  // The edges of closed rings sum to zero, so the chain ends at the origin it started from and
  // needs no extra first point.
  for (const KvPoint& lVector : lVectors) lPath.push_back(lPath.empty() ? lVector : Add(lPath.back(), lVector));
  return KvTranslate(lPath, KvAnchoringOffset(lPath, lA, lB));
}

KvPath KvConvexHull(const KvNfpPolygon& aRing) {
  const KvPath& lPoints = aRing.Points;
  if (lPoints.empty()) return {};
  size_t lLeft = 0;
  size_t lRight = 0;
  for (size_t lIndex = 1; lIndex < lPoints.size(); ++lIndex) {
    if (lPoints[lIndex].X < lPoints[lLeft].X) lLeft = lIndex;
    if (lPoints[lIndex].X > lPoints[lRight].X) lRight = lIndex;
  }
  KvPath lHull;
  QuickHull(lPoints, lPoints[lLeft], lPoints[lRight], 1, lHull);
  QuickHull(lPoints, lPoints[lLeft], lPoints[lRight], -1, lHull);
  const KvBounds lBounds = KvBoundsOf(lPoints);
  if (lHull.size() > 2 * lPoints.size())
    return {{lBounds.MinX, lBounds.MinY},
            {lBounds.MaxX, lBounds.MinY},
            {lBounds.MaxX, lBounds.MaxY},
            {lBounds.MinX, lBounds.MaxY}};
  // Segment ends come in pairs: each hull vertex once is enough for the angular order.
  std::sort(lHull.begin(), lHull.end(),
            [](KvPoint aP, KvPoint aQ) { return aP.X < aQ.X || (aP.X == aQ.X && aP.Y < aQ.Y); });
  // Exact comparison is enough, because the ends are unchanged copies of input points.
  lHull.erase(std::unique(lHull.begin(), lHull.end()), lHull.end());
  const KvPoint lCentre{(lBounds.MinX + lBounds.MaxX) / 2.0, (lBounds.MinY + lBounds.MaxY) / 2.0};
  // The points are made vectors from the centre of the bounds for the sorting by angle, then
  // shifted back.
  KvPath lOrdered = KvAngularOrder(KvTranslate(lHull, KvNegate(lCentre)), aRing.NotPositive);
  return KvTranslate(lOrdered, lCentre);
}

KvPath KvHullNfp(const KvNfpPolygon& aStationary, const KvNfpPolygon& aOrbiting) {
  const KvNfpPolygon lA = KvMakeNfpPolygon(KvConvexHull(aStationary));
  const KvNfpPolygon lB = KvMakeNfpPolygon(KvConvexHull(aOrbiting));
  const KvPath lPath = KvConvexNfp(lA, lB);
  // Anchored again with the full rings: the mean of the hull's vertices can differ from that of
  // the whole ring, which is the reference point.
  return KvTranslate(lPath, KvAnchoringOffset(lPath, aStationary.Points, aOrbiting.Points));
}
