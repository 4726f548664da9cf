/*
 * Turns a path into closed contour records for the nesting library. SplitContours cuts it at moves
 * and closes and keeps each contour both as records and as an outline that can be flattened.
 * NestingContoursOf flattens the outlines to polygons, counts for each how many others hold its
 * first point, and takes an odd count as a hole. One outer contour goes out with its holes;
 * several are wrapped into one by ConvexHull.
 */
#include "AnyShapes/uKvNestingContours.h"

#include <algorithm>
#include <cstddef>

#include "uZrPathData.h"

namespace {

// One contour of the path: its records and its outline as a path of its own, for flattening.
struct TRawContour {
  std::vector<TKvAPIPathPoint> Points;
  TZrPathData Outline;
  bool Curved = false;
};

TKvAPIPathPoint Record(TKvAPIPathPointKind aKind, TZrPointF aPoint) {
  TKvAPIPathPoint lRecord{};
  lRecord.thePathPointKind = aKind;
  lRecord.thePoint = {static_cast<double>(aPoint.X), static_cast<double>(aPoint.Y)};
  return lRecord;
}

// Splits the path at its moves; every contour of three or more points is closed with a close record.
std::vector<TRawContour> SplitContours(const TZrPathData& aPath) {
  std::vector<TRawContour> lContours;
  TRawContour lCurrent;
  std::vector<TZrPointF> lCurve;
  const auto lFinish = [&] {
    // Curve records count too: a move and one line (2 records) are dropped, a move and one curve
    // (4) stay.
    if (lCurrent.Points.size() > 2) {
      lCurrent.Points.push_back(Record(CLOSE, {}));
      lCurrent.Outline.ClosePath();
      lContours.push_back(std::move(lCurrent));
    }
    // Needed on both ways here: a kept contour was moved from, a dropped one still has its
    // records.
    lCurrent = {};
    lCurve.clear();
  };
  for (const TZrPathPoint& lPoint : aPath.Points()) {
    switch (lPoint.Kind) {
      case TZrPathPointKind::MoveTo:
        lFinish();
        lCurrent.Points.push_back(Record(MOVE_TO, lPoint.Point));
        lCurrent.Outline.MoveTo(lPoint.Point);
        break;
      case TZrPathPointKind::LineTo:
        lCurrent.Points.push_back(Record(LINE_TO, lPoint.Point));
        lCurrent.Outline.LineTo(lPoint.Point);
        break;
      case TZrPathPointKind::CurveTo:
        lCurrent.Points.push_back(Record(CURVE_TO, lPoint.Point));
        lCurrent.Curved = true;
        lCurve.push_back(lPoint.Point);
        if (lCurve.size() == 3) {
          lCurrent.Outline.CurveTo(lCurve[0], lCurve[1], lCurve[2]);
          lCurve.clear();
        }
        break;
      case TZrPathPointKind::Close: lFinish(); break;
    }
  }
  // Ends a path that has no final close; after a close lCurrent is empty and nothing is added.
  lFinish();
  return lContours;
}

// Even-odd rule.
bool Inside(TZrPointF aPoint, const TZrPolygonF& aPolygon) {
  bool lInside = false;
  for (std::size_t i = 0, j = aPolygon.size() - 1; i < aPolygon.size(); j = i++) {
    const TZrPointF& a = aPolygon[i];
    const TZrPointF& b = aPolygon[j];
    // The first test holds only for an edge that crosses the point's height, so b.Y - a.Y is not
    // zero. In a square from 0 to 10, point (5, 5) has one such edge to its right, at x = 10: one
    // flip, inside.
    if ((a.Y > aPoint.Y) != (b.Y > aPoint.Y) && aPoint.X < (b.X - a.X) * (aPoint.Y - a.Y) / (b.Y - a.Y) + a.X)
      lInside = !lInside;
  }
  return lInside;
}

double Cross(const TZrPointF& aO, const TZrPointF& aA, const TZrPointF& aB) {
  return (static_cast<double>(aA.X) - aO.X) * (static_cast<double>(aB.Y) - aO.Y) -
         (static_cast<double>(aA.Y) - aO.Y) * (static_cast<double>(aB.X) - aO.X);
}

// Counter-clockwise in a y-up frame, without repeated or collinear points.
std::vector<TZrPointF> ConvexHull(std::vector<TZrPointF> aPoints) {
  std::sort(aPoints.begin(), aPoints.end(),
            [](const TZrPointF& a, const TZrPointF& b) { return a.X < b.X || (a.X == b.X && a.Y < b.Y); });
  aPoints.erase(std::unique(aPoints.begin(), aPoints.end()), aPoints.end());
  if (aPoints.size() < 3) return aPoints;
  std::vector<TZrPointF> lHull(2 * aPoints.size());
  std::size_t k = 0;
  // Lower chain, left to right: a point that makes no left turn towards the next one is dropped.
  for (const TZrPointF& p : aPoints) {
    while (k >= 2 && Cross(lHull[k - 2], lHull[k - 1], p) <= 0) --k;
    lHull[k++] = p;
  }
  // Upper chain, right to left. It starts at the last point but one, as the last already ends the
  // lower chain; t keeps the pops from reaching into that chain.
  for (std::size_t i = aPoints.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && Cross(lHull[k - 2], lHull[k - 1], aPoints[i]) <= 0) --k;
    lHull[k++] = aPoints[i];
  }
  // The upper chain ends on the starting point again, so the last entry goes. Points on one line
  // leave 2.
  lHull.resize(k - 1);
  return lHull;
}

}  // namespace

bool HasCurves(const TZrPathData& aPath) {
  return std::any_of(aPath.Points().begin(), aPath.Points().end(),
                     [](const TZrPathPoint& aPoint) { return aPoint.Kind == TZrPathPointKind::CurveTo; });
}

std::vector<TKvNestingContour> NestingContoursOf(const TZrPathData& aPath, float aCurveFlatness) {
  std::vector<TRawContour> lRaw = SplitContours(aPath);
  std::vector<TZrPolygonF> lPolygons;
  lPolygons.reserve(lRaw.size());
  for (TRawContour& lContour : lRaw) {
    std::vector<TZrPolygonF> lFlat = lContour.Outline.FlattenToPolygons();
    // An empty polygon keeps lPolygons in step with lRaw by index.
    lPolygons.push_back(lFlat.empty() ? TZrPolygonF{} : std::move(lFlat.front()));
    if (aCurveFlatness <= 0.0f || !lContour.Curved) continue;
    const std::vector<TZrPolygonF> lChords = lContour.Outline.FlattenToPolygons(aCurveFlatness);
    // Three corners and the repeated first point make 4; with fewer, the curve records stay.
    if (lChords.empty() || lChords.front().size() < 4) continue;
    // The polygon repeats its first point at its end: the close record stands for it.
    const TZrPolygonF& lChain = lChords.front();
    lContour.Points.clear();
    lContour.Points.push_back(Record(MOVE_TO, lChain.front()));
    for (std::size_t i = 1; i + 1 < lChain.size(); ++i) lContour.Points.push_back(Record(LINE_TO, lChain[i]));
    lContour.Points.push_back(Record(CLOSE, {}));
  }
  std::vector<bool> lHole(lRaw.size(), false);
  std::size_t lOuterCount = 0;
  for (std::size_t i = 0; i < lRaw.size(); ++i) {
    // An outline has depth 0, a hole in it 1, an island in that hole 2: the island counts as
    // outer, lOuterCount becomes 2 and the hull is sent.
    std::size_t lDepth = 0;
    for (std::size_t j = 0; j < lRaw.size(); ++j)
      if (j != i && lPolygons[j].size() > 2 && !lPolygons[i].empty() && Inside(lPolygons[i].front(), lPolygons[j]))
        ++lDepth;
    lHole[i] = lDepth % 2 == 1;
    if (!lHole[i]) ++lOuterCount;
  }
  std::vector<TKvNestingContour> lResult;
  if (lOuterCount == 1) {
    // Two passes put the outer contour first even when a hole precedes it in the path.
    for (std::size_t i = 0; i < lRaw.size(); ++i)
      if (!lHole[i]) lResult.push_back({std::move(lRaw[i].Points), false});
    for (std::size_t i = 0; i < lRaw.size(); ++i)
      if (lHole[i]) lResult.push_back({std::move(lRaw[i].Points), true});
    return lResult;
  }
  if (lOuterCount == 0) return lResult;
  std::vector<TZrPointF> lAll;
  for (std::size_t i = 0; i < lRaw.size(); ++i)
    if (!lHole[i]) lAll.insert(lAll.end(), lPolygons[i].begin(), lPolygons[i].end());
  const std::vector<TZrPointF> lHull = ConvexHull(std::move(lAll));
  if (lHull.size() < 3) return lResult;
  TKvNestingContour& lContour = lResult.emplace_back();
  lContour.Points.push_back(Record(MOVE_TO, lHull.front()));
  for (std::size_t i = 1; i < lHull.size(); ++i) lContour.Points.push_back(Record(LINE_TO, lHull[i]));
  lContour.Points.push_back(Record(CLOSE, {}));
  return lResult;
}
