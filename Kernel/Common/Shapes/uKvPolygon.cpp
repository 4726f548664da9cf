#include "Shapes/uKvPolygon.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Shapes/uKvClipper.h"
#include "Shapes/uKvGeometry2D.h"
#include "uZrExceptions.h"

namespace {

// Points closer than this in both coordinates are one point; a corner that strays less than this from the
// line of its sides is no corner.
constexpr double thePointTolerance = 0.0001;
// Growing rounds the outline to 0.1 kernel lengths.
constexpr double theGrowScale = 10.0;

struct TEdge {
  TKvLine2D theLine;
  TKvVector2D theNormal;  // outward, unit length
  double theOffset = 0.0;

  TKvLine2D Moved() const { return theLine.Offset(theNormal.Multiply(theOffset)); }
};

bool SamePoint(TZrPointF aA, TZrPointF aB) {
  return std::fabs(static_cast<double>(aA.X) - aB.X) < thePointTolerance &&
         std::fabs(static_cast<double>(aA.Y) - aB.Y) < thePointTolerance;
}

TKvVector2D OutwardNormal(const TKvLine2D& aLine) {
  return TKvVector2D::CreateFromPoints(aLine.StartPoint, aLine.EndPoint).Normalize().Perp().Multiply(-1.0);
}

std::vector<TEdge> KeptEdges(const TZrPolygonF& aPoints, const std::vector<double>& aOffsets) {
  std::vector<TEdge> lEdges;
  const std::size_t lCount = aPoints.size();
  for (std::size_t lIndex = 0; lIndex < lCount; ++lIndex) {
    const TZrPointF lStart = aPoints[lIndex], lEnd = aPoints[(lIndex + 1) % lCount];
    if (SamePoint(lStart, lEnd)) continue;
    const TKvLine2D lLine = TKvLine2D::Create(lStart, lEnd);
    lEdges.push_back({lLine, OutwardNormal(lLine), aOffsets[lIndex]});
  }
  if (lEdges.size() < 3) throw EArgumentException("Polygon must have at least three distinct points/lines");
  return lEdges;
}

// True when aNext carries on in the direction of aEdge: the far end of the shorter of the two lies within the
// point tolerance of the other's line. Such a pair has no corner to intersect.
bool RunsStraightOn(const TEdge& aEdge, const TEdge& aNext) {
  const TKvVector2D lA = TKvVector2D::CreateFromPoints(aEdge.theLine.StartPoint, aEdge.theLine.EndPoint);
  const TKvVector2D lB = TKvVector2D::CreateFromPoints(aNext.theLine.StartPoint, aNext.theLine.EndPoint);
  if (lA.Dot(lB) <= 0.0) return false;
  const double lCross = lA.X * lB.Y - lA.Y * lB.X;
  return std::fabs(lCross) <= thePointTolerance * std::max(lA.Length(), lB.Length());
}

// The corners of the moved sides, each where a side meets the next one.
TZrPolygonF MovedCorners(const std::vector<TEdge>& aEdges) {
  TZrPolygonF lCorners;
  const std::size_t lCount = aEdges.size();
  for (std::size_t lIndex = 0; lIndex < lCount; ++lIndex) {
    const std::size_t lNextIndex = (lIndex + 1) % lCount;
    const TEdge& lEdge = aEdges[lIndex];
    const TEdge& lNext = aEdges[lNextIndex];
    const TKvLine2D lMoved = lEdge.Moved(), lNextMoved = lNext.Moved();
    if (RunsStraightOn(lEdge, lNext)) {
      // One side when both move alike, else a step from the one moved side to the other.
      if (std::fabs(lEdge.theOffset - lNext.theOffset) >= thePointTolerance) {
        lCorners.push_back(lMoved.EndPoint);
        lCorners.push_back(lNextMoved.StartPoint);
      }
      continue;
    }
    TZrPointF lCorner;
    if (!lMoved.Intersect(lNextMoved, lCorner))
      throw EArgumentException(fmt::format("Failed intersection at edges {} & {}", lIndex, lNextIndex));
    lCorners.push_back(lCorner);
  }
  return lCorners;
}

// Drops a corner that repeats the one before it, the first corner counting as following the last.
void RemoveDuplicateCorners(TZrPolygonF& aCorners) {
  std::size_t lIndex = 0;
  while (lIndex < aCorners.size() && aCorners.size() > 1) {
    const std::size_t lNext = (lIndex + 1) % aCorners.size();
    if (SamePoint(aCorners[lIndex], aCorners[lNext])) {
      aCorners.erase(aCorners.begin() + static_cast<std::ptrdiff_t>(lNext));
      if (lNext == 0) --lIndex;  // the same corner has moved one place down
      if (aCorners.size() < 2) break;
    } else {
      ++lIndex;
    }
  }
}

// The corners united with themselves (even-odd), which undoes self-crossings of the moved sides; of the pieces
// the one whose centroid is nearest to that of the polygon being grown is kept. Integer path at the growing
// scale.
TKvPath64 CleanPolygon(const TZrPolygonF& aPoints, const TZrPolygonF& aCorners) {
  const TKvPointD lCentre = KvCentroid(aPoints);
  const double lCentreX = lCentre.X * theGrowScale, lCentreY = lCentre.Y * theGrowScale;
  const TKvPaths64 lUnion = KvUnion({KvScalePath(aCorners, theGrowScale)}, TKvFillRule::EvenOdd);
  const TKvPath64* lBest = nullptr;
  double lBestDistance = 0.0;
  for (const TKvPath64& lPath : lUnion) {
    const TKvPointD lPathCentre = KvCentroid(lPath);
    const double lDistance = std::hypot(lPathCentre.X - lCentreX, lPathCentre.Y - lCentreY);
    if (!lBest || lDistance < lBestDistance) {
      lBest = &lPath;
      lBestDistance = lDistance;
    }
  }
  return lBest ? *lBest : TKvPath64{};
}

// The cleaned outline united (non-zero) with each side's strip swept by its move, so that no side ends up
// short of its own offset; the largest piece is kept.
TKvPath64 MergeEdgeStrips(const TKvPath64& aCleaned, const std::vector<TEdge>& aEdges) {
  TKvPaths64 lPaths;
  if (!aCleaned.empty()) lPaths.push_back(aCleaned);
  for (const TEdge& lEdge : aEdges) {
    if (TKvVector2D::CreateFromPoints(lEdge.theLine.StartPoint, lEdge.theLine.EndPoint).Length() < 1e-12) continue;
    const TKvLine2D lMoved = lEdge.Moved();
    TKvPath64 lStrip = KvScalePath(
        {lEdge.theLine.StartPoint, lEdge.theLine.EndPoint, lMoved.EndPoint, lMoved.StartPoint}, theGrowScale);
    if (KvArea(lStrip) < 0.0) std::reverse(lStrip.begin(), lStrip.end());
    lPaths.push_back(std::move(lStrip));
  }
  const TKvPaths64 lUnion = KvUnion(lPaths, TKvFillRule::NonZero);
  if (lUnion.empty()) return aCleaned;
  const TKvPath64* lLargest = &lUnion.front();
  double lLargestArea = KvArea(*lLargest);
  for (const TKvPath64& lPath : lUnion) {
    const double lArea = KvArea(lPath);
    if (lArea > lLargestArea) {
      lLargest = &lPath;
      lLargestArea = lArea;
    }
  }
  return *lLargest;
}

void CheckPointCount(const TZrPolygonF& aPoints) {
  if (aPoints.size() < 3) throw EArgumentException("Polygon must have at least three points");
}

TKvPath64 GrownOutline(const TZrPolygonF& aPoints, const std::vector<TEdge>& aEdges) {
  TZrPolygonF lCorners = MovedCorners(aEdges);
  RemoveDuplicateCorners(lCorners);
  return CleanPolygon(aPoints, lCorners);
}

}  // namespace

void TKvPolygon::GrowPolygon(const TZrPolygonF& aPoints, double aOffset, TZrPolygonF& aResult) {
  CheckPointCount(aPoints);
  const std::vector<TEdge> lEdges = KeptEdges(aPoints, std::vector<double>(aPoints.size(), aOffset));
  aResult = KvUnscalePath(GrownOutline(aPoints, lEdges), theGrowScale);
}

void TKvPolygon::GrowPolygon(const TZrPolygonF& aPoints, const std::vector<double>& aOffsets, TZrPolygonF& aResult) {
  CheckPointCount(aPoints);
  if (aOffsets.size() != aPoints.size()) throw EArgumentException("Offset count must be the same as number of points");
  const std::vector<TEdge> lEdges = KeptEdges(aPoints, aOffsets);
  aResult = KvUnscalePath(MergeEdgeStrips(GrownOutline(aPoints, lEdges), lEdges), theGrowScale);
}

std::string TKvPolygon::BuildSvgPath(const TZrPolygonF& aPoints) {
  if (aPoints.empty()) return {};
  // A value that prints as zero is written "0.00", never "-0.00".
  const auto lCoordinate = [](float aValue) {
    const double lValue = aValue;
    return std::fabs(lValue) < 0.005 ? 0.0 : lValue;
  };
  std::string lText;
  for (std::size_t lIndex = 0; lIndex < aPoints.size(); ++lIndex)
    fmt::format_to(std::back_inserter(lText), "{}{:.2f},{:.2f} ", lIndex == 0 ? 'M' : 'L',
                   lCoordinate(aPoints[lIndex].X), lCoordinate(aPoints[lIndex].Y));
  lText += 'Z';
  return lText;
}
