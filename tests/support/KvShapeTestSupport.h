// Test helpers for piece shapes: an outline text measured through the path-data class (closed contours, area
// by the shoelace formula, bounds, containment of one outline in another, sorted corners), independent of the
// shape code; bands of a given thickness and a decimal-comma locale.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Model/Objects/uBand.h"
#include "uZrPathData.h"

namespace KvShapeTest {

struct TPointD {
  double X = 0.0;
  double Y = 0.0;
};

using TPolygonD = std::vector<TPointD>;

struct TBoundsD {
  double Left = 0.0, Top = 0.0, Right = 0.0, Bottom = 0.0;
};

// The flattened contours of an outline text, without the closing repetition of the first point.
inline std::vector<TPolygonD> Contours(const std::string& aOutline) {
  std::vector<TPolygonD> lResult;
  for (const TZrPolygonF& lPolygon : TZrPathData(aOutline).FlattenToPolygons(0.25f)) {
    TPolygonD lContour;
    for (const TZrPointF& lPoint : lPolygon) lContour.push_back({lPoint.X, lPoint.Y});
    if (lContour.size() > 1 && lContour.front().X == lContour.back().X && lContour.front().Y == lContour.back().Y)
      lContour.pop_back();
    lResult.push_back(lContour);
  }
  return lResult;
}

// True when the text holds contours and every one of them ends with a close command.
inline bool EveryContourClosed(const std::string& aOutline) {
  const TZrPathData lPath(aOutline);
  if (lPath.IsEmpty()) return false;
  for (std::size_t i = 0; i < lPath.Count(); ++i) {
    const bool lEndsContour = i + 1 == lPath.Count() || lPath[i + 1].Kind == TZrPathPointKind::MoveTo;
    if (lEndsContour && lPath[i].Kind != TZrPathPointKind::Close) return false;
  }
  return true;
}

inline double SignedArea(const TPolygonD& aPolygon) {
  double lSum = 0.0;
  for (std::size_t i = 0; i < aPolygon.size(); ++i) {
    const TPointD& a = aPolygon[i];
    const TPointD& b = aPolygon[(i + 1) % aPolygon.size()];
    lSum += a.X * b.Y - b.X * a.Y;
  }
  return lSum / 2.0;
}

inline double Area(const TPolygonD& aPolygon) { return std::fabs(SignedArea(aPolygon)); }

inline TBoundsD Bounds(const TPolygonD& aPolygon) {
  TBoundsD lBounds{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
  for (const TPointD& p : aPolygon) {
    lBounds.Left = std::min(lBounds.Left, p.X);
    lBounds.Top = std::min(lBounds.Top, p.Y);
    lBounds.Right = std::max(lBounds.Right, p.X);
    lBounds.Bottom = std::max(lBounds.Bottom, p.Y);
  }
  return lBounds;
}

// Inside, or within aTolerance of an edge.
inline bool InsideOrOn(const TPointD& aPoint, const TPolygonD& aPolygon, double aTolerance = 0.01) {
  bool lInside = false;
  for (std::size_t i = 0, j = aPolygon.size() - 1; i < aPolygon.size(); j = i++) {
    const TPointD& a = aPolygon[i];
    const TPointD& b = aPolygon[j];
    const double lDx = b.X - a.X, lDy = b.Y - a.Y;
    const double lLength2 = lDx * lDx + lDy * lDy;
    const double t =
        lLength2 > 0 ? std::clamp(((aPoint.X - a.X) * lDx + (aPoint.Y - a.Y) * lDy) / lLength2, 0.0, 1.0) : 0.0;
    if (std::hypot(aPoint.X - (a.X + t * lDx), aPoint.Y - (a.Y + t * lDy)) <= aTolerance) return true;
    if ((a.Y > aPoint.Y) != (b.Y > aPoint.Y) && aPoint.X < a.X + (aPoint.Y - a.Y) * lDx / lDy) lInside = !lInside;
  }
  return lInside;
}

// Every point of aInner inside or on aOuter, and aOuter at least as large.
inline bool Contains(const TPolygonD& aOuter, const TPolygonD& aInner) {
  if (Area(aOuter) + 1e-6 < Area(aInner)) return false;
  return std::all_of(aInner.begin(), aInner.end(), [&](const TPointD& p) { return InsideOrOn(p, aOuter); });
}

using TCorners = std::vector<std::pair<double, double>>;

// The corners of the one contour of an outline, in hundredths, sorted: the outline's geometry independent of
// where the clipping library starts it.
inline TCorners SortedCorners(const std::string& aOutline) {
  const auto lContours = Contours(aOutline);
  EXPECT_EQ(lContours.size(), 1u) << aOutline;
  EXPECT_TRUE(EveryContourClosed(aOutline)) << aOutline;
  TCorners lCorners;
  if (lContours.empty()) return lCorners;
  for (const TPointD& lPoint : lContours.front())
    lCorners.emplace_back(std::round(lPoint.X * 100) / 100, std::round(lPoint.Y * 100) / 100);
  std::sort(lCorners.begin(), lCorners.end());
  return lCorners;
}

inline TCorners Sorted(TCorners aCorners) {
  std::sort(aCorners.begin(), aCorners.end());
  return aCorners;
}

// The process's locale switched to one with a decimal comma and a thousands separator while it lives.
class TCommaLocale {
 public:
  TCommaLocale() : thePrevious(std::locale::global(std::locale(std::locale::classic(), new TCommaPunct))) {}
  ~TCommaLocale() { std::locale::global(thePrevious); }

 private:
  struct TCommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  std::locale thePrevious;
};

// A band of the id and thickness.
inline std::shared_ptr<IBand> MakeBand(int64_t aId, uint32_t aThickness) {
  auto lBand = std::make_shared<TBand>();
  lBand->SetId(aId);
  lBand->SetThickness(aThickness);
  return lBand;
}

// A band of the thickness, with the id a new band has.
inline std::shared_ptr<IBand> Band(uint32_t aThickness) {
  auto lBand = std::make_shared<TBand>();
  lBand->SetThickness(aThickness);
  return lBand;
}

}  // namespace KvShapeTest
