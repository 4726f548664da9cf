#include "uKvEllipse.h"

#include <fmt/format.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "uKvClipper.h"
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

// Points whose coordinates round to 0 are written without a sign.
void AppendFixed(std::string& aText, double aValue, int aDecimals) {
  const std::size_t lStart = aText.size();
  fmt::format_to(std::back_inserter(aText), "{:.{}f}", aValue, aDecimals);
  if (aText[lStart] == '-' && aText.find_first_not_of("0.", lStart + 1) == std::string::npos)
    aText.erase(lStart, 1);
}

class TOffsetEllipse {
public:
  TOffsetEllipse(double aA, double aB, double aOffset) : theA(aA), theB(aB), theOffset(aOffset) {}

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

  void Sample(double aTheta0, double aTheta1, double aMaxChord, double aMaxAngle, int aDepth,
              std::vector<TPoint>& aPoints) const {
    const TPoint lStart = At(aTheta0);
    if (aDepth < theMaxSampleDepth &&
        (Distance(lStart, At(aTheta1)) > aMaxChord || aTheta1 - aTheta0 > aMaxAngle)) {
      const double lMiddle = (aTheta0 + aTheta1) / 2.0;
      Sample(aTheta0, lMiddle, aMaxChord, aMaxAngle, aDepth + 1, aPoints);
      Sample(lMiddle, aTheta1, aMaxChord, aMaxAngle, aDepth + 1, aPoints);
    } else {
      aPoints.push_back(lStart);
    }
  }

private:
  double theA, theB, theOffset;
};

// Distance of aPoint from the line through aFrom and aTo, or from aFrom when those nearly coincide.
double LineDistance(TPoint aPoint, TPoint aFrom, TPoint aTo) {
  const double lLength = Distance(aFrom, aTo);
  if (lLength < 1e-12) return Distance(aPoint, aFrom);
  return std::abs((aTo.X - aFrom.X) * (aFrom.Y - aPoint.Y) - (aFrom.X - aPoint.X) * (aTo.Y - aFrom.Y)) / lLength;
}

// Ramer-Douglas-Peucker: the end points stay; of each stretch the farthest point stays when it lies farther
// than aEpsilon from the stretch's line, and both halves are thinned again.
std::vector<TPoint> Thin(const std::vector<TPoint>& aPoints, double aEpsilon) {
  if (aPoints.size() < 3) return aPoints;
  std::vector<bool> lKeep(aPoints.size(), false);
  lKeep.front() = lKeep.back() = true;
  std::vector<std::pair<std::size_t, std::size_t>> lStretches{{0, aPoints.size() - 1}};
  while (!lStretches.empty()) {
    const auto [lFirst, lLast] = lStretches.back();
    lStretches.pop_back();
    double lFarthest = -1.0;
    std::size_t lIndex = lFirst;
    for (std::size_t lI = lFirst + 1; lI < lLast; ++lI) {
      const double lDistance = LineDistance(aPoints[lI], aPoints[lFirst], aPoints[lLast]);
      if (lDistance > lFarthest) {
        lFarthest = lDistance;
        lIndex = lI;
      }
    }
    if (lIndex != lFirst && lFarthest > aEpsilon) {
      lKeep[lIndex] = true;
      lStretches.emplace_back(lIndex, lLast);
      lStretches.emplace_back(lFirst, lIndex);
    }
  }
  std::vector<TPoint> lResult;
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
  std::string lText = "M ";
  AppendFixed(lText, aPoints[0].X, 3);
  lText += ' ';
  AppendFixed(lText, aPoints[0].Y, 3);
  const auto lAppendPair = [&lText](TPoint aPoint, const char* aPrefix) {
    lText += aPrefix;
    AppendFixed(lText, aPoint.X, 3);
    lText += ' ';
    AppendFixed(lText, aPoint.Y, 3);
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
  AppendFixed(lText, -aRadiiB, 2);
  for (const double lEndY : {aRadiiB, -aRadiiB}) {
    lText += " A ";
    AppendFixed(lText, aRadiiA, 2);
    lText += ',';
    AppendFixed(lText, aRadiiB, 2);
    lText += " 0 0,1 0,";
    AppendFixed(lText, lEndY, 2);
  }
  lText += " Z";
  return lText;
}

std::string TKvEllipse::GenerateOffsetEllipsePath(double aRadiiA, double aRadiiB, double aOffset,
                                                  double aMaxChord, double aMaxAngle, bool aUseRDP,
                                                  double aEpsilonRDP) {
  for (const double lValue : {aRadiiA, aRadiiB, aOffset, aEpsilonRDP})
    if (!std::isfinite(lValue)) throw EArgumentOutOfRangeException("Ellipse values must be finite.");
  if (!(aMaxChord > 0.0 && aMaxAngle > 0.0 && std::isfinite(aMaxChord) && std::isfinite(aMaxAngle)))
    throw EArgumentOutOfRangeException("Ellipse sampling steps must be positive.");

  const TOffsetEllipse lEllipse(aRadiiA, aRadiiB, aOffset);
  constexpr double lFullTurn = 2.0 * std::numbers::pi;
  std::vector<TPoint> lPoints;
  lEllipse.Sample(0.0, lFullTurn, aMaxChord, aMaxAngle, 0, lPoints);
  lPoints.push_back(lEllipse.At(lFullTurn));
  if (aUseRDP) lPoints = Thin(lPoints, aEpsilonRDP);
  if (aOffset < 0.0) lPoints = KeepCentralPart(lPoints);
  return SmoothClosedCurve(std::move(lPoints));
}
