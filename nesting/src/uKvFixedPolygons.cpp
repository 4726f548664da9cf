/*
 * Converts outlines between doubles and a 64-bit integer grid and runs the clipping library on
 * that grid. Public operations convert their input, pass through Execute or Offset, and convert
 * back where they return doubles; those two helpers also turn the library's exceptions into
 * KvNestingError. Coordinates are range-checked during conversion, before the library sees them.
 * KvUnionAccumulator collects outlines together with their fixed copies through Add, and Result
 * then unites them recursively by quadrant, staying on the grid until the end.
 */
#include "uKvFixedPolygons.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "uKvNestingError.h"

namespace {

// Magnitudes from 2^62 on are beyond the clipping library's range (2^62 - 1); every double below it rounds to a
// value inside.
constexpr double theFixedLimit = 4611686018427387904.0;

ClipperLib::Paths ToClipper(const KvFixedPaths& aPaths) {
  ClipperLib::Paths lPaths;
  lPaths.reserve(aPaths.size());
  for (const KvFixedPath& lPath : aPaths) {
    ClipperLib::Path& lOut = lPaths.emplace_back();
    lOut.reserve(lPath.size());
    for (const KvFixedPoint& lPoint : lPath) lOut.emplace_back(lPoint.X, lPoint.Y);
  }
  return lPaths;
}

// The result is a flat list: outer rings and holes are separate paths, told apart only by their
// direction.
KvFixedPaths FromClipper(const ClipperLib::Paths& aPaths) {
  KvFixedPaths lPaths;
  lPaths.reserve(aPaths.size());
  for (const ClipperLib::Path& lPath : aPaths) {
    KvFixedPath& lOut = lPaths.emplace_back();
    lOut.reserve(lPath.size());
    for (const ClipperLib::IntPoint& lPoint : lPath) lOut.push_back({lPoint.X, lPoint.Y});
  }
  return lPaths;
}

// One clipping pass on closed paths under NonZero; aClip may be null.
KvFixedPaths Execute(ClipperLib::ClipType aClipType, const KvFixedPaths* aSubject, const KvFixedPaths* aClip) {
  ClipperLib::Paths lSolution;
  try {
    ClipperLib::Clipper lClipper;
    // Paths without area are left out by the library; a pass with no path left has an empty result.
    bool lAdded = aSubject && lClipper.AddPaths(ToClipper(*aSubject), ClipperLib::ptSubject, true);
    // AddPaths stands left of the ||, so it runs even when the subject was added. With the
    // operands swapped, the short circuit would skip the clip paths.
    if (aClip) lAdded = lClipper.AddPaths(ToClipper(*aClip), ClipperLib::ptClip, true) || lAdded;
    if (!lAdded) return {};
    if (!lClipper.Execute(aClipType, lSolution, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
      throw KvNestingError("Polygon clipping failed");
  } catch (const ClipperLib::clipperException& lError) {
    // Callers need to know only KvNestingError, not the library's own exception type.
    throw KvNestingError(KvFormat("Polygon clipping failed: %s", lError.what()));
  }
  return FromClipper(lSolution);
}

KvFixedPaths Offset(const KvFixedPaths& aPaths, int64_t aDelta, ClipperLib::EndType aEndType, double aMiterLimit) {
  // The paths come back untouched here: overlapping ones are not merged, as they would be by an
  // offset pass.
  if (aDelta == 0) return aPaths;
  if (aPaths.empty()) return {};
  ClipperLib::Paths lSolution;
  try {
    // The second argument, the arc tolerance, matters only for round joins and ends; the joins
    // here are mitred.
    ClipperLib::ClipperOffset lOffset(aMiterLimit, 0.0);
    lOffset.AddPaths(ToClipper(aPaths), ClipperLib::jtMiter, aEndType);
    lOffset.Execute(lSolution, static_cast<double>(aDelta));
  } catch (const ClipperLib::clipperException& lError) {
    throw KvNestingError(KvFormat("Polygon offset failed: %s", lError.what()));
  }
  return FromClipper(lSolution);
}

// The paths go in as the clip set without a subject; for a union the role makes no difference.
KvFixedPaths FixedUnion(const KvFixedPaths& aPaths) { return Execute(ClipperLib::ctUnion, nullptr, &aPaths); }

// The union of both sets; one of them empty gives the other as it is.
KvFixedPaths FixedUnionOfTwo(const KvFixedPaths& aFirst, const KvFixedPaths& aSecond) {
  if (aFirst.empty()) return aSecond;
  if (aSecond.empty()) return aFirst;
  KvFixedPaths lBoth = aFirst;
  lBoth.insert(lBoth.end(), aSecond.begin(), aSecond.end());
  return FixedUnion(lBoth);
}

}  // namespace

double KvCheckCoordinate(double aValue) {
  // Written as a negated "less than" so that a value that is not a number, for which each
  // comparison is false, is refused too. The limit is about 4.6e10 length units.
  if (!(std::fabs(aValue * KvFixedScale) < theFixedLimit))
    throw KvNestingError(KvFormat("Coordinate %g is out of range", aValue));
  return aValue;
}

// The check has to precede the rounding, as llround has no defined result outside the 64-bit
// range. 1.5 becomes 150000000.
int64_t KvToFixed(double aValue) { return std::llround(KvCheckCoordinate(aValue) * KvFixedScale); }

KvFixedPoint KvToFixed(KvPoint aPoint) { return {KvToFixed(aPoint.X), KvToFixed(aPoint.Y)}; }

KvFixedPaths KvToFixed(const KvPaths& aPaths) {
  KvFixedPaths lPaths;
  lPaths.reserve(aPaths.size());
  for (const KvPath& lPath : aPaths) {
    KvFixedPath& lOut = lPaths.emplace_back();
    lOut.reserve(lPath.size());
    for (const KvPoint& lPoint : lPath) lOut.push_back(KvToFixed(lPoint));
  }
  return lPaths;
}

int64_t KvScaledRound(double aValue, double aFactor) {
  // The limit below is that of the integer type, twice the one for coordinates, so a result
  // accepted here may still be too large for the clipping library.
  const double lScaled = aValue * aFactor;
  // 2^63 is the first magnitude beyond the signed 64-bit range.
  if (!(std::fabs(lScaled) < 9223372036854775808.0)) throw KvNestingError(KvFormat("Value %g is out of range", aValue));
  return std::llround(lScaled);
}

KvPoint KvToDouble(KvFixedPoint aPoint) {
  // Fixed values beyond 2^53, about 9e7 length units, no longer all have an exact double, so the
  // conversion may round them.
  return {static_cast<double>(aPoint.X) * 1e-8, static_cast<double>(aPoint.Y) * 1e-8};
}

KvPaths KvToDouble(const KvFixedPaths& aPaths) {
  KvPaths lPaths;
  lPaths.reserve(aPaths.size());
  for (const KvFixedPath& lPath : aPaths) {
    KvPath& lOut = lPaths.emplace_back();
    lOut.reserve(lPath.size());
    for (const KvFixedPoint& lPoint : lPath) lOut.push_back(KvToDouble(lPoint));
  }
  return lPaths;
}

KvFixedRect KvToFixedRect(const KvRect& aRect) {
  // The y edges swap names: Bottom fills the Top field and Top fills Bottom. A rectangle from y =
  // 0 to y = 5 gets Top 0 and Bottom 500000000, which IsEmpty needs to see it as not empty.
  return {KvToFixed(aRect.Left), KvToFixed(aRect.Bottom), KvToFixed(aRect.Right), KvToFixed(aRect.Top)};
}

KvPaths KvDifference(const KvPaths& aSubject, const KvPaths& aClip) {
  const KvFixedPaths lSubject = KvToFixed(aSubject);
  const KvFixedPaths lClip = KvToFixed(aClip);
  // With an empty clip set the pass still runs and returns the subject merged under NonZero.
  return KvToDouble(Execute(ClipperLib::ctDifference, &lSubject, &lClip));
}

KvPaths KvIntersection(const KvPaths& aSubject, const KvPaths& aClip) {
  const KvFixedPaths lSubject = KvToFixed(aSubject);
  const KvFixedPaths lClip = KvToFixed(aClip);
  // Regions that share only an edge or a point have no common area and add no path.
  return KvToDouble(Execute(ClipperLib::ctIntersection, &lSubject, &lClip));
}

KvPaths KvUnion(const KvPaths& aPaths) {
  const KvFixedPaths lPaths = KvToFixed(aPaths);
  return KvToDouble(Execute(ClipperLib::ctUnion, nullptr, &lPaths));
}

KvPaths KvUnionOfTwo(const KvPaths& aFirst, const KvPaths& aSecond) {
  // A lone set skips the grid as well: its coordinates are not rounded, and overlaps within it
  // remain.
  if (aFirst.empty()) return aSecond;
  if (aSecond.empty()) return aFirst;
  KvPaths lBoth = aFirst;
  lBoth.insert(lBoth.end(), aSecond.begin(), aSecond.end());
  return KvUnion(lBoth);
}

KvPaths KvRectClip(const KvPaths& aPaths, const KvRect& aRect) {
  const KvFixedRect lRect = KvToFixedRect(aRect);
  // Tested after the conversion: a rectangle 0.000000004 wide at x = 0 rounds to no width and
  // counts as empty. A rectangle out of range is refused even when there are no paths.
  if (lRect.IsEmpty() || aPaths.empty()) return {};
  const KvFixedPaths lSubject = KvToFixed(aPaths);
  const KvFixedPaths lClip{
      {{lRect.Left, lRect.Top}, {lRect.Right, lRect.Top}, {lRect.Right, lRect.Bottom}, {lRect.Left, lRect.Bottom}}};
  // The clipping library has no rectangle clipper of its own: the intersection with the rectangle, united.
  const KvFixedPaths lClipped = Execute(ClipperLib::ctIntersection, &lSubject, &lClip);
  return KvToDouble(Execute(ClipperLib::ctUnion, nullptr, &lClipped));
}

KvFixedPaths KvOffsetClosed(const KvFixedPaths& aPaths, int64_t aDelta) {
  // The largest double as miter limit: every corner is mitred, however sharp.
  return Offset(aPaths, aDelta, ClipperLib::etClosedPolygon, std::numeric_limits<double>::max());
}

KvFixedPaths KvOffsetOpen(const KvFixedPaths& aPaths, int64_t aDelta) {
  // A band along a line that turns back on itself would mitre out to infinity: corners beyond twice the delta are
  // squared off.
  return Offset(aPaths, aDelta, ClipperLib::etClosedLine, 2.0);
}

void KvUnionAccumulator::Add(const KvPath& aOutline) {
  KvFixedPath lFixed;
  lFixed.reserve(aOutline.size());
  for (const KvPoint& lPoint : aOutline) {
    // A refused point ends Add before an entry is made. The bounds keep the points before it,
    // which only shifts the centre at which Unite splits.
    lFixed.push_back(KvToFixed(lPoint));
    theBounds.Add(lPoint);
  }
  // Any point of the outline serves to sort it into a quadrant; the first one is taken.
  theEntries.push_back({aOutline, std::move(lFixed), aOutline.empty() ? KvPoint{} : aOutline.front()});
  theIndices.push_back(static_cast<int32_t>(theEntries.size() - 1));
}

KvPaths KvUnionAccumulator::Result() const {
  if (theEntries.empty()) return {};
  // A single outline is returned exactly as it was added, neither rounded to the grid nor cleaned
  // of self-overlaps.
  if (theEntries.size() == 1) return {theEntries.front().Outline};
  return KvToDouble(Unite(theIndices, theBounds, theDepthLimit));
}

KvFixedPaths KvUnionAccumulator::Unite(const std::vector<int32_t>& aIndices, const KvBounds& aBounds,
                                       int32_t aDepth) const {
  if (aIndices.empty()) return {};
  if (aIndices.size() == 1) return {theEntries[aIndices.front()].Fixed};
  // The depth limit also ends the recursion for outlines with the same reference point, which no
  // split can separate. What is left is united in one pass.
  if (aDepth <= 0) {
    KvFixedPaths lAll;
    lAll.reserve(aIndices.size());
    for (int32_t lIndex : aIndices) lAll.push_back(theEntries[lIndex].Fixed);
    return FixedUnion(lAll);
  }
  const KvPoint lCentre{(aBounds.MaxX + aBounds.MinX) / 2.0, (aBounds.MaxY + aBounds.MinY) / 2.0};
  // Quadrants in the order upper right, upper left, lower right, lower left.
  std::vector<int32_t> lQuadrants[4];
  for (int32_t lIndex : aIndices) {
    const KvPoint& lReference = theEntries[lIndex].Reference;
    const bool lUpper = lReference.Y > lCentre.Y;
    const bool lRight = lReference.X > lCentre.X;
    // A reference exactly on a centre line counts as left or lower. With bounds from 0 to 100 on
    // both axes, (70, 20) gives 2 + 0 = 2, the lower right, whose bounds are x 50 to 100 and y 0
    // to 50.
    lQuadrants[(lUpper ? 0 : 2) + (lRight ? 0 : 1)].push_back(lIndex);
  }
  const KvBounds lBounds[4] = {{aBounds.MaxX, lCentre.X, aBounds.MaxY, lCentre.Y},
                               {lCentre.X, aBounds.MinX, aBounds.MaxY, lCentre.Y},
                               {aBounds.MaxX, lCentre.X, lCentre.Y, aBounds.MinY},
                               {lCentre.X, aBounds.MinX, lCentre.Y, aBounds.MinY}};
  KvFixedPaths lUnions[4];
  for (int lQuadrant = 0; lQuadrant < 4; ++lQuadrant)
    lUnions[lQuadrant] = Unite(lQuadrants[lQuadrant], lBounds[lQuadrant], aDepth - 1);
  // Outlines are sorted by one point and may reach into other quadrants, so the partial unions can
  // overlap and must be united again. Upper and lower halves are joined first, then each other.
  return FixedUnionOfTwo(FixedUnionOfTwo(lUnions[0], lUnions[1]), FixedUnionOfTwo(lUnions[2], lUnions[3]));
}

int64_t KvNowMs() {
  // The steady clock does not jump when the system time is set, so differences and deadlines hold;
  // its values are not a time of day.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string KvDecimalText(double aValue) {
  // The largest double needs 309 digits before the point; with sign, point, six decimals and the
  // terminator that is 318 characters.
  char lBuffer[400];
  std::snprintf(lBuffer, sizeof lBuffer, "%f", aValue);
  std::string lText(lBuffer);
  const size_t lPoint = lText.find('.');
  // "%f" has already rounded to six decimals: 3.14159265 gives "3.1", but 1.99999999 becomes
  // "2.000000" and then "2.0". Text without a point, as for infinity, stays whole.
  if (lPoint != std::string::npos && lPoint + 2 < lText.size()) lText.resize(lPoint + 2);
  return lText;
}

bool KvSpanTest(double aTolerance, double aX, double aC, double aD, double aE) {
  // Compares low end with low end and high end with high end, whatever order the ends come in; it
  // does not test containment. With tolerance 0, the span 1 to 5 passes against 0 to 4, while 1 to
  // 3 fails because 3 < 4.
  return std::min(aC, aX) >= std::min(aD, aE) - aTolerance && std::max(aC, aX) >= std::max(aD, aE) - aTolerance;
}
