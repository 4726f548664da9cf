#include "Shapes/uKvEllipse.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "Shapes/uKvClipper.h"
#include "uZrExceptions.h"

namespace {

struct TPoint {
  double X = 0.0;
  double Y = 0.0;
};

TPoint operator+(TPoint aA, TPoint aB) { return {aA.X + aB.X, aA.Y + aB.Y}; }
TPoint operator-(TPoint aA, TPoint aB) { return {aA.X - aB.X, aA.Y - aB.Y}; }
TPoint operator*(TPoint aA, double aFactor) { return {aA.X * aFactor, aA.Y * aFactor}; }

double Distance(TPoint aA, TPoint aB) { return std::hypot(aB.X - aA.X, aB.Y - aA.Y); }

// The halving of a parameter interval stops here even when the chord is still too long: it bounds the
// number of samples (a chord of 10 is kept up to a perimeter of about 10^7) and ends the halving at the
// jumps of a degenerate ellipse, whose normal turns round at once where a radius is 0.
constexpr int theMaxSampleDepth = 20;

// The most samples whose buffer a thread keeps between calls (4 MB): more than an outline of 10 m at chords of
// 0.1 mm needs.
constexpr std::size_t theKeptSampleCapacity = std::size_t{1} << 18;

// Points whose coordinates round to 0 are written without a sign. The number is formatted on the stack by a
// format compiled for the two precisions in use, then appended.
template <int tDecimals>
void AppendFixed(std::string& aText, double aValue) {
  static_assert(tDecimals == 2 || tDecimals == 3);
  fmt::memory_buffer lNumber;
  if constexpr (tDecimals == 2)
    fmt::format_to(fmt::appender(lNumber), FMT_COMPILE("{:.2f}"), aValue);
  else
    fmt::format_to(fmt::appender(lNumber), FMT_COMPILE("{:.3f}"), aValue);
  const char* lBegin = lNumber.data();
  const char* const lEnd = lBegin + lNumber.size();
  if (*lBegin == '-' && std::all_of(lBegin + 1, lEnd, [](char aChar) { return aChar == '0' || aChar == '.'; }))
    ++lBegin;
  aText.append(lBegin, lEnd);
}

// Tells whether the distance of two points exceeds a limit, as comparing their std::hypot with it would, mostly
// without the root: a square of the distance clearly off the square of the limit decides alone. The band of
// doubt (relative 1e-9) is far wider than the rounding of the square and of std::hypot (a few 1e-16), so the
// answer is the same as that of the root; within the band, and for limits whose square could lose precision,
// std::hypot decides.
class TChordTest {
 public:
  explicit TChordTest(double aLimit)
      : theLimit(aLimit),
        theUseSquare(aLimit >= 1e-100 && aLimit <= 1e100),
        theLow(aLimit * aLimit * (1.0 - 1e-9)),
        theHigh(aLimit * aLimit * (1.0 + 1e-9)) {}

  bool Exceeds(const TPoint& aA, const TPoint& aB) const {
    const double lDx = aB.X - aA.X, lDy = aB.Y - aA.Y;
    if (theUseSquare) {
      const double lSquare = lDx * lDx + lDy * lDy;
      if (lSquare > theHigh) return true;
      if (lSquare < theLow) return false;
    }
    return std::hypot(lDx, lDy) > theLimit;
  }

 private:
  double theLimit;
  bool theUseSquare;
  double theLow, theHigh;
};

class TOffsetEllipse {
 public:
  TOffsetEllipse(double aA, double aB, double aOffset, double aMaxChord, double aMaxAngle)
      : theA(aA), theB(aB), theOffset(aOffset), theChord(aMaxChord), theMaxAngle(aMaxAngle) {}

  // The ellipse point at aTheta moved by the offset along the unit normal (B cos, A sin). Where that normal
  // vanishes (a radius of 0) the direction of the parameter angle stands in.
  TPoint At(double aTheta) const {
    const double lCos = std::cos(aTheta), lSin = std::sin(aTheta);
    double lNx = theB * lCos, lNy = theA * lSin;
    const double lLength = std::hypot(lNx, lNy);
    if (lLength < 1e-12) {
      lNx = lCos;
      lNy = lSin;
    } else {
      lNx /= lLength;
      lNy /= lLength;
    }
    return {theA * lCos + theOffset * lNx, theB * lSin + theOffset * lNy};
  }

  // Appends the samples of [aTheta0, aTheta1), whose end points aStart and aEnd the caller has computed: an
  // interval with a too long chord or too wide an angle is halved, the lower half first, else its start point
  // is kept. Each point is computed once, where the interval it ends is split. The points go by reference: by
  // value they travel through the stack in halves and are read back whole, a stall in every call.
  void Sample(double aTheta0, double aTheta1, const TPoint& aStart, const TPoint& aEnd, int aDepth,
              std::vector<TPoint>& aPoints) const {
    if (aDepth < theMaxSampleDepth && (aTheta1 - aTheta0 > theMaxAngle || theChord.Exceeds(aStart, aEnd))) {
      const double lMiddle = (aTheta0 + aTheta1) / 2.0;
      const TPoint lAtMiddle = At(lMiddle);
      Sample(aTheta0, lMiddle, aStart, lAtMiddle, aDepth + 1, aPoints);
      Sample(lMiddle, aTheta1, lAtMiddle, aEnd, aDepth + 1, aPoints);
    } else {
      aPoints.push_back(aStart);
    }
  }

 private:
  double theA, theB, theOffset;
  TChordTest theChord;
  double theMaxAngle;
};

struct TFarthest {
  std::size_t Index;
  double Distance;
};

// The first of the points strictly between aFirst and aLast farthest from the line through those two (from
// aFirst when they nearly coincide), and its distance; aFirst and -1 when there is none or no distance
// compares.
//
// The distance from the line is |cross| / length. A first pass finds the largest |cross| (or, from a point, the
// largest square of the distance) without dividing or taking roots; a point whose value lies clearly below
// that largest one (relative 1e-12, where the rounding is a few 1e-16) is nearer than the point that has it,
// and so cannot be the first farthest. Only the others get the exact distance, in order, so the point found and
// its distance are those of comparing the exact distances of all points. Where the values could have lost
// precision (0, not finite, near the ends of the range of doubles) every point gets its exact distance.
TFarthest Farthest(const std::vector<TPoint>& aPoints, std::size_t aFirst, std::size_t aLast) {
  TFarthest lResult{aFirst, -1.0};
  if (aLast - aFirst < 2) return lResult;
  const TPoint lFrom = aPoints[aFirst], lTo = aPoints[aLast];
  const auto lTake = [&lResult](std::size_t aIndex, double aDistance) {
    if (aDistance > lResult.Distance) lResult = {aIndex, aDistance};
  };
  const double lLength = Distance(lFrom, lTo);
  if (lLength < 1e-12) {
    double lLargest = 0.0;
    for (std::size_t lI = aFirst + 1; lI < aLast; ++lI) {
      const double lDx = lFrom.X - aPoints[lI].X, lDy = lFrom.Y - aPoints[lI].Y;
      const double lSquare = lDx * lDx + lDy * lDy;
      lLargest = lSquare > lLargest ? lSquare : lLargest;
    }
    const bool lFilter = lLargest >= 1e-250 && lLargest <= 1e300;
    const double lBound = lLargest * (1.0 - 1e-12);
    for (std::size_t lI = aFirst + 1; lI < aLast; ++lI) {
      const double lDx = lFrom.X - aPoints[lI].X, lDy = lFrom.Y - aPoints[lI].Y;
      if (!lFilter || lDx * lDx + lDy * lDy >= lBound) lTake(lI, std::hypot(lDx, lDy));
    }
    return lResult;
  }
  const double lDx = lTo.X - lFrom.X, lDy = lTo.Y - lFrom.Y;
  const auto lCross = [&](TPoint aPoint) { return std::abs(lDx * (lFrom.Y - aPoint.Y) - (lFrom.X - aPoint.X) * lDy); };
  // The largest cross and the first point with it, over four interleaved lanes so that the comparisons do not
  // wait for each other; the lanes' results are exact, and of equal largest values the first index wins.
  constexpr std::size_t lLanes = 4;
  std::array<double, lLanes> lLaneLargest{};
  std::array<std::size_t, lLanes> lLaneAt{};
  std::size_t lNext = aFirst + 1;
  for (; lNext + lLanes <= aLast; lNext += lLanes)
    for (std::size_t lLane = 0; lLane < lLanes; ++lLane) {
      const double lValue = lCross(aPoints[lNext + lLane]);
      if (lValue > lLaneLargest[lLane]) {
        lLaneLargest[lLane] = lValue;
        lLaneAt[lLane] = lNext + lLane;
      }
    }
  for (; lNext < aLast; ++lNext) {
    const double lValue = lCross(aPoints[lNext]);
    if (lValue > lLaneLargest[0]) {
      lLaneLargest[0] = lValue;
      lLaneAt[0] = lNext;
    }
  }
  double lLargest = 0.0;
  std::size_t lAtLargest = aFirst;
  for (std::size_t lLane = 0; lLane < lLanes; ++lLane)
    if (lLaneLargest[lLane] > lLargest ||
        (lLaneLargest[lLane] == lLargest && lLargest > 0.0 && lLaneAt[lLane] < lAtLargest)) {
      lLargest = lLaneLargest[lLane];
      lAtLargest = lLaneAt[lLane];
    }
  const double lRatio = lLargest / lLength;
  if (!(std::isfinite(lLength) && lRatio >= 1e-290 && lRatio <= 1e300)) {
    for (std::size_t lI = aFirst + 1; lI < aLast; ++lI) lTake(lI, lCross(aPoints[lI]) / lLength);
    return lResult;
  }
  // The point with the largest cross has the largest distance; an earlier point of the same distance can only
  // be one of the candidates before it.
  const double lBound = lLargest * (1.0 - 1e-12);
  for (std::size_t lI = aFirst + 1; lI < lAtLargest; ++lI) {
    const double lValue = lCross(aPoints[lI]);
    if (lValue >= lBound && lValue / lLength == lRatio) return {lI, lRatio};
  }
  return {lAtLargest, lRatio};
}

// Ramer-Douglas-Peucker: the end points stay; of each stretch the farthest point stays when it lies farther
// than aEpsilon from the stretch's line, and both halves are thinned again.
std::vector<TPoint> Thin(const std::vector<TPoint>& aPoints, double aEpsilon) {
  if (aPoints.size() < 3) return aPoints;
  std::vector<bool> lKeep(aPoints.size(), false);
  lKeep.front() = lKeep.back() = true;
  std::size_t lKept = 2;
  std::vector<std::pair<std::size_t, std::size_t>> lStretches{{0, aPoints.size() - 1}};
  while (!lStretches.empty()) {
    const auto [lFirst, lLast] = lStretches.back();
    lStretches.pop_back();
    const TFarthest lFarthest = Farthest(aPoints, lFirst, lLast);
    if (lFarthest.Index != lFirst && lFarthest.Distance > aEpsilon) {
      lKeep[lFarthest.Index] = true;
      ++lKept;
      lStretches.emplace_back(lFarthest.Index, lLast);
      lStretches.emplace_back(lFirst, lFarthest.Index);
    }
  }
  std::vector<TPoint> lResult;
  lResult.reserve(lKept);
  for (std::size_t lI = 0; lI < aPoints.size(); ++lI)
    if (lKeep[lI]) lResult.push_back(aPoints[lI]);
  return lResult;
}

// An inward offset curve loops over itself near the ends of the long axis; the union splits the loops off
// and the polygon around the centre is the shrunk outline.
std::vector<TPoint> KeepCentralPart(const std::vector<TPoint>& aPoints) {
  constexpr double lScale = 1000.0;
  TKvPath64 lPath;
  lPath.reserve(aPoints.size());
  for (const TPoint& lPoint : aPoints)
    lPath.push_back({static_cast<int64_t>(std::nearbyint(lPoint.X * lScale)),
                     static_cast<int64_t>(std::nearbyint(lPoint.Y * lScale))});
  const TKvPaths64 lUnion = KvUnion({lPath}, TKvFillRule::NonZero);
  const TKvPath64* lBest = nullptr;
  double lBestDistance = std::numeric_limits<double>::infinity();
  for (const TKvPath64& lPolygon : lUnion) {
    const TKvPointD lCentroid = KvCentroid(lPolygon);
    const double lDistance = std::hypot(lCentroid.X, lCentroid.Y);
    if (lDistance < lBestDistance) {
      lBestDistance = lDistance;
      lBest = &lPolygon;
    }
  }
  std::vector<TPoint> lResult;
  if (lBest)
    for (const TKvPoint64& lPoint : *lBest)
      lResult.push_back({static_cast<double>(lPoint.X) / lScale, static_cast<double>(lPoint.Y) / lScale});
  return lResult;
}

// A closed curve through every point: one cubic per point pair with the centripetal tangents of the
// neighbouring points.
std::string SmoothClosedCurve(std::vector<TPoint> aPoints) {
  if (aPoints.size() >= 2 && std::abs(aPoints.back().X - aPoints.front().X) <= 1e-9 &&
      std::abs(aPoints.back().Y - aPoints.front().Y) <= 1e-9)
    aPoints.pop_back();
  const std::size_t lCount = aPoints.size();
  if (lCount < 2) return {};
  std::string lText;
  lText.reserve(64 * lCount);
  lText += "M ";
  AppendFixed<3>(lText, aPoints[0].X);
  lText += ' ';
  AppendFixed<3>(lText, aPoints[0].Y);
  const auto lAppendPair = [&lText](TPoint aPoint, const char* aPrefix) {
    lText += aPrefix;
    AppendFixed<3>(lText, aPoint.X);
    lText += ' ';
    AppendFixed<3>(lText, aPoint.Y);
  };
  for (std::size_t lI = 0; lI < lCount; ++lI) {
    const TPoint lP0 = aPoints[(lI + lCount - 1) % lCount], lP1 = aPoints[lI];
    const TPoint lP2 = aPoints[(lI + 1) % lCount], lP3 = aPoints[(lI + 2) % lCount];
    const double lD01 = std::sqrt(Distance(lP0, lP1)), lD12 = std::sqrt(Distance(lP1, lP2));
    const double lD23 = std::sqrt(Distance(lP2, lP3));
    const TPoint lM1 = lD01 + lD12 < 1e-12 ? TPoint{} : (lP2 - lP0) * (lD12 / (lD01 + lD12));
    const TPoint lM2 = lD12 + lD23 < 1e-12 ? TPoint{} : (lP3 - lP1) * (lD12 / (lD12 + lD23));
    lAppendPair(lP1 + lM1 * (1.0 / 3.0), " C ");
    lAppendPair(lP2 - lM2 * (1.0 / 3.0), ", ");
    lAppendPair(lP2, ", ");
  }
  lText += " Z";
  return lText;
}

}  // namespace

std::string TKvEllipse::GenerateEllipsePath(double aRadiiA, double aRadiiB) {
  std::string lText = "M 0,";
  AppendFixed<2>(lText, -aRadiiB);
  for (const double lEndY : {aRadiiB, -aRadiiB}) {
    lText += " A ";
    AppendFixed<2>(lText, aRadiiA);
    lText += ',';
    AppendFixed<2>(lText, aRadiiB);
    lText += " 0 0,1 0,";
    AppendFixed<2>(lText, lEndY);
  }
  lText += " Z";
  return lText;
}

std::string TKvEllipse::GenerateOffsetEllipsePath(double aRadiiA, double aRadiiB, double aOffset, double aMaxChord,
                                                  double aMaxAngle, bool aUseRDP, double aEpsilonRDP) {
  for (const double lValue : {aRadiiA, aRadiiB, aOffset, aEpsilonRDP})
    if (!std::isfinite(lValue)) throw EArgumentOutOfRangeException("Ellipse values must be finite.");
  if (!(aMaxChord > 0.0 && aMaxAngle > 0.0 && std::isfinite(aMaxChord) && std::isfinite(aMaxAngle)))
    throw EArgumentOutOfRangeException("Ellipse sampling steps must be positive.");

  const TOffsetEllipse lEllipse(aRadiiA, aRadiiB, aOffset, aMaxChord, aMaxAngle);
  constexpr double lFullTurn = 2.0 * std::numbers::pi;
  const TPoint lStart = lEllipse.At(0.0), lEnd = lEllipse.At(lFullTurn);
  // The dense samples (up to 2^20 points) go to a buffer of the thread that is used again by its next call,
  // saving the growing of a large vector and the fresh pages for it; a buffer grown beyond
  // theKeptSampleCapacity is given back.
  thread_local std::vector<TPoint> lSamples;
  lSamples.clear();
  lEllipse.Sample(0.0, lFullTurn, lStart, lEnd, 0, lSamples);
  lSamples.push_back(lEnd);
  std::vector<TPoint> lPoints = aUseRDP ? Thin(lSamples, aEpsilonRDP) : lSamples;
  if (lSamples.capacity() > theKeptSampleCapacity) std::vector<TPoint>().swap(lSamples);
  if (aOffset < 0.0) lPoints = KeepCentralPart(lPoints);
  return SmoothClosedCurve(std::move(lPoints));
}
