/*
 * Holds stateless calculations: buffer capacities, the rating of a remnant side, the bounds of an
 * outline and the rotation of a point. The bounds walk an outline point by point and, for a cubic
 * curve, ask ExtremeParameters where it turns in x and in y, then CubicPoint for the points there.
 * The capacities work in 64 bits and the rotation in double, so that intermediate values do not
 * overflow 32 bits.
 */
#include "Base/uKvTools.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "uZrExceptions.h"

namespace {

constexpr const char* cUnit = "Kernel/Common/uKvTools";

// The remnant sizes at or above which a material keeps no remnants.
constexpr std::uint32_t cNoReuse = 2147483647;

// The byte sizes a record buffer grows through: 4 KiB times the powers of 4 up to 256 MiB.
constexpr std::array<std::int64_t, 9> cGrowLimits{4096,    16384,    65536,    262144,   1048576,
                                                  4194304, 16777216, 67108864, 268435456};

// The quality of a side that the material does not want as a remnant: 1 for a side of 0, falling to 0.
double UnwantedSizeQuality(double aSize) { return aSize >= 10000 ? 0.0 : 2.0 / (std::exp(aSize) + 1.0); }

void Include(TZrRectF& aRect, TZrPointF aPoint) {
  aRect.Left = std::min(aRect.Left, aPoint.X);
  aRect.Top = std::min(aRect.Top, aPoint.Y);
  aRect.Right = std::max(aRect.Right, aPoint.X);
  aRect.Bottom = std::max(aRect.Bottom, aPoint.Y);
}

// The parameters in [0, 1] where the derivative of one coordinate of the cubic p0 .. p3 is zero (at most two).
// The zeros of a t^2 + b t + c, in single precision. For b = 0 the sign taken is +1, so that q = -(b + sign(b)
// sqrt(D)) / 2 is never 0 when D > 0 and the roots +-sqrt(-c / a) of a symmetric segment are found.
int ExtremeParameters(float p0, float p1, float p2, float p3, std::array<float, 2>& aRoots) {
  constexpr float cEpsilon = 0.000001f;
  // The derivative divided by 3, which leaves its zeros in place. For the coordinates 0, 1, 1, 0
  // this gives a = 0, b = -2, c = 1 and so the one root 0.5, where the curve reaches 0.75.
  const float c = p1 - p0;
  const float b = 2 * p0 - 4 * p1 + 2 * p2;
  const float a = 3 * p1 - p0 - 3 * p2 + p3;
  int lCount = 0;
  const auto lAdd = [&](float t) {
    if (t >= 0.0f && t <= 1.0f) aRoots[lCount++] = t;
  };
  // Without a square term the derivative is linear; when b vanishes as well it is constant and
  // there is no single turning point.
  if (std::fabs(a) < cEpsilon) {
    if (std::fabs(b) >= cEpsilon) lAdd(-c / b);
    return lCount;
  }
  const float d = b * b - 4 * a * c;
  if (d > 0) {
    // Adding the root with the sign of b avoids subtracting two nearly equal numbers. The second
    // root then follows from the product of the roots, c / a, as c / q.
    const float q = -0.5f * (b + std::copysign(std::sqrt(d), b < 0 ? -1.0f : 1.0f));
    lAdd(q / a);
    lAdd(c / q);
  } else if (std::fabs(d) < cEpsilon) {
    // A double root. A parameter in range gives a point of the curve itself, so one too many
    // cannot widen the bounds beyond rounding.
    lAdd(-b / (2 * a));
  }
  return lCount;
}

TZrPointF CubicPoint(TZrPointF p0, TZrPointF p1, TZrPointF p2, TZrPointF p3, float t) {
  const float u = 1.0f - t;
  const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
  return {w0 * p0.X + w1 * p1.X + w2 * p2.X + w3 * p3.X, w0 * p0.Y + w1 * p1.Y + w2 * p2.Y + w3 * p3.Y};
}

}  // namespace

std::int32_t CalcGrowCapacity(std::int32_t aCount, std::int32_t aElementSize) {
  ZrAssert(aElementSize > 0, cUnit);
  // 100 elements of 48 bytes take 4800 bytes, so the 16384 step applies and the capacity is 341. A
  // count of 0 still gets the 4096 step.
  const std::int64_t lBytes = static_cast<std::int64_t>(aCount) * aElementSize;
  for (const std::int64_t lLimit : cGrowLimits)
    if (lLimit >= lBytes) return static_cast<std::int32_t>(lLimit / aElementSize);
  return static_cast<std::int32_t>(lBytes / aElementSize);
}

std::int32_t CalcAppendCapacity(std::int32_t aCapacity, std::int32_t aNeeded, std::int32_t aElementSize) {
  // For 48-byte records, a full buffer of 10,000,000 is past the last step; a need of 10,000,001
  // then gives 12,500,000. The sum is formed in 64 bits and cut to INT32_MAX.
  const std::int64_t lQuarterMore = std::min<std::int64_t>(std::int64_t{aCapacity} + aCapacity / 4, INT32_MAX);
  return static_cast<std::int32_t>(
      std::max({std::int64_t{CalcGrowCapacity(aNeeded, aElementSize)}, std::int64_t{aNeeded}, lQuarterMore}));
}

double CalcWasteSizeQuality(std::uint32_t aSize, std::uint32_t aMinSize, std::uint32_t aPrefSize,
                            std::uint32_t aSheetSize) {
  const double s = aSize / 100.0;
  const double mn = aMinSize / 100.0;
  const double pf = aPrefSize / 100.0;
  const double sh = aSheetSize / 100.0;
  if (aMinSize >= cNoReuse) return UnwantedSizeQuality(s);
  if (s >= pf) {
    // A logistic curve that starts at 0.65 when s equals pf and nears 1: half a sheet above the
    // preferred size gives about 0.995.
    if (pf > 0) return (1.0 / (std::exp((pf - s) * 10.0 / sh) + 1.0) - 0.5) * 0.7 + 0.65;
    return std::min(s / sh, 1.0) * 0.35 + 0.65;
  }
  if (s >= mn) {
    // The fifth power keeps the quality near 0.3 for most of the range: halfway between minimum
    // and preferred size it is about 0.31.
    if (pf > mn) return std::pow((s - mn) / (pf - mn), 5) * 0.35 + 0.3;
    return std::min(s / sh, 1.0) * 0.35 + 0.3;
  }
  if (mn <= 0) return UnwantedSizeQuality(s);
  // Equals (2s / mn - 1) to the power 20: 1 for a side of 0, and 0 at half the minimum. The factor
  // 0.3 for the upper half makes it meet the 0.3 of the branch above at the minimum.
  double lQuality = std::fabs(std::pow(s / mn - 0.5, 20) * std::pow(2.0, 20));
  if (s >= mn / 2) lQuality *= 0.3;
  return lQuality;
}

void CalcPathBounds(std::span<const TZrPathPoint> aPoints, TZrRectF& aRect) {
  if (aPoints.empty()) {
    aRect = {};
    return;
  }
  ZrAssert(aPoints[0].Kind == TZrPathPointKind::MoveTo, cUnit);
  aRect = {aPoints[0].Point.X, aPoints[0].Point.Y, aPoints[0].Point.X, aPoints[0].Point.Y};
  TZrPointF lCurrent = aPoints[0].Point;
  std::size_t i = 1;
  while (i < aPoints.size()) {
    const TZrPathPoint& lPoint = aPoints[i];
    switch (lPoint.Kind) {
      case TZrPathPointKind::MoveTo:
      case TZrPathPointKind::LineTo:
        Include(aRect, lPoint.Point);
        lCurrent = lPoint.Point;
        ++i;
        break;
      // The closing line joins points already included, so the bounds stay as they are.
      case TZrPathPointKind::Close: ++i; break;
      case TZrPathPointKind::CurveTo: {
        if (aPoints.size() - i < 3) return;
        const TZrPointF p0 = lCurrent, p1 = aPoints[i].Point, p2 = aPoints[i + 1].Point, p3 = aPoints[i + 2].Point;
        Include(aRect, p0);
        Include(aRect, p3);
        std::array<float, 2> lRoots{};
        // The curve's extremes in x and in y lie at different parameters, so the two coordinates
        // are solved one after the other, with lRoots reused.
        for (int k = ExtremeParameters(p0.X, p1.X, p2.X, p3.X, lRoots); k > 0; --k)
          Include(aRect, CubicPoint(p0, p1, p2, p3, lRoots[k - 1]));
        for (int k = ExtremeParameters(p0.Y, p1.Y, p2.Y, p3.Y, lRoots); k > 0; --k)
          Include(aRect, CubicPoint(p0, p1, p2, p3, lRoots[k - 1]));
        lCurrent = p3;
        i += 3;
        break;
      }
    }
  }
}

void CalcPathBounds(const TZrPathData& aPath, TZrRectF& aRect) { CalcPathBounds(aPath.Points(), aRect); }

void RotatePoint(std::int32_t& aX, std::int32_t& aY, std::int32_t aCenterX, std::int32_t aCenterY, std::uint16_t aAngle,
                 bool aMirror) {
  const double lDx = static_cast<double>(aX) - aCenterX;
  const double lDy = static_cast<double>(aY) - aCenterY;
  const double lPhi = aAngle * 0.1 * std::numbers::pi / 180.0;
  const double lCos = std::cos(lPhi), lSin = std::sin(lPhi);
  const auto lX = static_cast<std::int64_t>(std::nearbyint(lCos * lDx - lSin * lDy));
  auto lY = static_cast<std::int64_t>(std::nearbyint(lSin * lDx + lCos * lDy));
  // Mirrored while still relative to the centre, so the reflection line passes through it. With
  // the centre at (0, 0), (10, 0) turned by 900 becomes (0, 10), and (0, -10) when mirrored.
  if (aMirror) lY = -lY;
  aX = static_cast<std::int32_t>(lX + aCenterX);
  aY = static_cast<std::int32_t>(lY + aCenterY);
}
