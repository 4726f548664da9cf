#include "uKvPlacement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "uKvFeasibleRegion.h"
#include "uKvFixedPolygons.h"
#include "uKvPathGeometry.h"
#include "uKvShapePreparation.h"

namespace {

bool HasArea(const KvRect& aRect) { return aRect.Right > aRect.Left && aRect.Top > aRect.Bottom; }

void AppendRect(std::string& aText, const KvRect& aRect) {
  char lText[160];
  std::snprintf(lText, sizeof lText, "%.9g,%.9g,%.9g,%.9g;", aRect.Top, aRect.Right, aRect.Bottom, aRect.Left);
  aText += lText;
}

std::shared_ptr<const KvPaths> CachedOrComputed(KvPolygonCache& aCache, const std::string& aKey,
                                                const std::function<KvPaths()>& aCompute) {
  if (aCache.Contains(aKey)) return aCache.Get(aKey);
  // Computed outside the lock; when another run was quicker, its entry is the one every run uses.
  return aCache.Insert(aKey, aCompute());
}

// Where the reference point of the orbiting oriented shape may not go around the stationary one placed at the
// origin.
std::shared_ptr<const KvPaths> PairNfp(const KvPlacementSheet& aSheet, const KvPlacement& aPlaced,
                                       const std::string& aShapeKey, const KvPaths& aOutline) {
  return KvPairNoFitPolygon(aSheet, KvShapeKey(aPlaced.Shape->Id, aPlaced.Orientation.Key), *aPlaced.Outline, aShapeKey,
                            aOutline);
}

std::shared_ptr<const KvPaths> FeasibleRegion(const KvPlacementSheet& aSheet, KvLayout& aLayout,
                                              const std::string& aShapeKey, const KvPaths& aOutline) {
  KvRegionState& lState = aLayout.Regions[aShapeKey];
  if (!lState.Region) lState = {KvSheetRegion(aSheet, aShapeKey, aOutline), 0};
  if (lState.Region->empty() || lState.Pieces == aLayout.Pieces.size()) return lState.Region;
  const KvBounds lReach = KvBoundsOf(*lState.Region);
  KvPaths lForbidden;
  for (size_t lIndex = lState.Pieces; lIndex < aLayout.Pieces.size(); ++lIndex) {
    const KvPlacement& lPlaced = aLayout.Pieces[lIndex];
    const KvPaths lNfp = KvTranslate(*PairNfp(aSheet, lPlaced, aShapeKey, aOutline), {lPlaced.X, lPlaced.Y});
    const KvBounds lBounds = KvBoundsOf(lNfp);
    // Each no-fit polygon is a clean region, so one NonZero pass over all of them is their union.
    if (lBounds.MinX <= lReach.MaxX && lBounds.MaxX >= lReach.MinX && lBounds.MinY <= lReach.MaxY &&
        lBounds.MaxY >= lReach.MinY)
      lForbidden.insert(lForbidden.end(), lNfp.begin(), lNfp.end());
  }
  if (!lForbidden.empty()) {
    for (const KvPath& lPath : *lState.Region) aLayout.Work += lPath.size();
    for (const KvPath& lPath : lForbidden) aLayout.Work += lPath.size();
    lState.Region = std::make_shared<const KvPaths>(KvDifference(*lState.Region, lForbidden));
  }
  lState.Pieces = aLayout.Pieces.size();
  return lState.Region;
}

// Smaller is better: the lowest y of the outer contour less the area of the outline united with the occupied area
// around it (within the outline's bounds grown by the margin, a hundredth of its rectilinear perimeter). The area goes
// in per unit of that perimeter, which makes it a length like the lowest y: scaling every coordinate scales every score
// alike and leaves the choice as it is. A plain area would outweigh the height more the finer the unit, and pieces
// would climb the walls for contact instead of staying low.
double Score(const KvLayout& aLayout, const KvPaths& aPlaced, double aMargin) {
  double lLowest = std::numeric_limits<double>::max();
  for (const KvPoint& lPoint : aPlaced.front()) lLowest = std::min(lLowest, lPoint.Y);
  const KvBounds lBounds = KvBoundsOf(aPlaced);
  const KvRect lWindow{lBounds.MaxY + aMargin, lBounds.MaxX + aMargin, lBounds.MinY - aMargin, lBounds.MinX - aMargin,
                       0.0};
  // At a feasible position the outline only touches the occupied parts, and they only touch each other: the area
  // of the union is the outline's area and the areas of the parts within the window added up.
  double lArea = KvSignedArea(aPlaced);
  for (const KvOccupiedPart& lPart : aLayout.Occupied)
    if (lPart.Bounds.MinX < lWindow.Right && lPart.Bounds.MaxX > lWindow.Left && lPart.Bounds.MinY < lWindow.Top &&
        lPart.Bounds.MaxY > lWindow.Bottom)
      lArea += KvSignedAreaInside(lPart.Region, lWindow);
  return lLowest - lArea / (100.0 * aMargin);
}

// The bottom-left vertex of the region: the lowest, the leftmost of those.
KvPoint BottomLeft(const KvPaths& aRegion) {
  KvPoint lBest{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  for (const KvPath& lPath : aRegion)
    for (const KvPoint& lPoint : lPath)
      if (lPoint.Y < lBest.Y - KvTolerance || (std::fabs(lPoint.Y - lBest.Y) <= KvTolerance && lPoint.X < lBest.X))
        lBest = lPoint;
  return lBest;
}

struct Candidate {
  KvPlacement Placement;
  double Score = std::numeric_limits<double>::max();
};

// Scores within the tolerance are equal, and on equal scores the candidate found first stays: rounding, which
// differs with the unit of length, must not choose between two positions that are as good.
bool Beats(double aScore, double aBest) { return aScore < aBest - KvTolerance; }

std::optional<Candidate> EvaluateOrientation(const KvPlacementSheet& aSheet, KvLayout& aLayout, const std::string& aKey,
                                             const KvShape& aShape, const KvShapeOrientation& aOrientation) {
  const std::string lShapeKey = KvShapeKey(aShape.Id, aOrientation.Key);
  const std::shared_ptr<const KvPaths> lOutline = aSheet.Group->Cache(0).Get(lShapeKey);
  const std::shared_ptr<const KvPaths> lFeasible = FeasibleRegion(aSheet, aLayout, lShapeKey, *lOutline);
  const KvPaths& lRegion = *lFeasible;
  const std::optional<KvInnerFit> lFit = KvInnerFitRectangle(aSheet.Usable, *lOutline);
  if (lRegion.empty() || !lFit) {
    aLayout.UnplaceableOrientations.insert(lShapeKey);
    return std::nullopt;
  }
  std::vector<KvPoint> lPositions;
  if (aLayout.Pieces.empty()) {
    lPositions.push_back(BottomLeft(lRegion));
  } else {
    for (const KvPath& lPath : lRegion) lPositions.insert(lPositions.end(), lPath.begin(), lPath.end());
  }
  const KvPoint lReference = KvReferencePoint(lOutline->front());
  // The same at every position; an outline that fits somewhere always has some length.
  const double lMargin = KvSearchMargin(*lOutline);
  Candidate lBest;
  bool lFound = false;
  for (const KvPoint& lCandidate : lPositions) {
    const KvPoint lPosition = lFit->Clamp(lCandidate);
    const KvPoint lShift{lPosition.X - lReference.X, lPosition.Y - lReference.Y};
    const double lScore = Score(aLayout, KvTranslate(*lOutline, lShift), lMargin);
    if (!lFound || Beats(lScore, lBest.Score)) {
      lBest = {{aKey, &aShape, aOrientation, lOutline, lShift.X, lShift.Y}, lScore};
      lFound = true;
    }
  }
  return lBest;
}

}  // namespace

std::shared_ptr<const KvPaths> KvSheetRegion(const KvPlacementSheet& aSheet, const std::string& aShapeKey,
                                             const KvPaths& aOutline) {
  return CachedOrComputed(aSheet.Group->Cache(3), aSheet.Key + "/" + aShapeKey, [&] {
    std::vector<KvRect> lDefects;
    for (const KvRect& lDefect : aSheet.Defects)
      if (HasArea(lDefect)) lDefects.push_back(lDefect);
    return KvFeasibleRegion(aSheet.Usable, lDefects, aOutline, aSheet.DefectTimeLimitMs, aSheet.Clock);
  });
}

std::shared_ptr<const KvPaths> KvPairNoFitPolygon(const KvPlacementSheet& aSheet, const std::string& aStationaryKey,
                                                  const KvPaths& aStationary, const std::string& aOrbitingKey,
                                                  const KvPaths& aOrbiting) {
  return CachedOrComputed(aSheet.Group->Cache(2), aStationaryKey + "/" + aOrbitingKey, [&] {
    return KvNfpWithHoles(aStationary, aOrbiting.front(), aSheet.PieceTimeLimitMs, aSheet.Clock);
  });
}

std::string KvPlacementSheetKey(const KvRect& aUsable, const std::vector<KvRect>& aDefects) {
  std::string lKey;
  AppendRect(lKey, aUsable);
  for (const KvRect& lDefect : aDefects) AppendRect(lKey, lDefect);
  return lKey;
}

KvLayout KvStartLayout(const KvPlacementSheet& aSheet, const KvPaths& aFreeRegion) {
  KvLayout lLayout;
  const KvRect& lUsable = aSheet.Usable;
  const double lReach = (lUsable.Top - lUsable.Bottom) + (lUsable.Right - lUsable.Left);
  // The walls left, below and right of the usable rectangle and the defects; the top stays open, so that the
  // pieces settle from the bottom left.
  const KvRect lAround{lUsable.Top, lUsable.Right + lReach, lUsable.Bottom - lReach, lUsable.Left - lReach, 0.0};
  KvPaths lWalls = KvDifference({KvRectPath(lAround)}, aFreeRegion);
  const KvBounds lBounds = KvBoundsOf(lWalls);
  lLayout.Occupied.push_back({std::move(lWalls), lBounds});
  return lLayout;
}

std::optional<KvPlacement> KvPlacePiece(const KvPlacementSheet& aSheet, KvLayout& aLayout, const std::string& aKey,
                                        const KvShape& aShape, const std::vector<size_t>& aOrientations) {
  const std::vector<KvShapeOrientation>& lAll = aShape.Orientations[static_cast<size_t>(aSheet.GrainKind)];
  if (aShape.Outline.empty()) return std::nullopt;
  std::optional<Candidate> lBest;
  const auto lEvaluate = [&](const KvShapeOrientation& aOrientation) {
    if (aLayout.UnplaceableOrientations.count(KvShapeKey(aShape.Id, aOrientation.Key))) return;
    std::optional<Candidate> lCandidate = EvaluateOrientation(aSheet, aLayout, aKey, aShape, aOrientation);
    if (lCandidate && (!lBest || Beats(lCandidate->Score, lBest->Score))) lBest = std::move(lCandidate);
  };
  if (aOrientations.empty()) {
    for (const KvShapeOrientation& lOrientation : lAll) lEvaluate(lOrientation);
  } else {
    for (size_t lIndex : aOrientations)
      if (lIndex < lAll.size()) lEvaluate(lAll[lIndex]);
  }
  if (!lBest) return std::nullopt;
  return std::move(lBest->Placement);
}

KvLayout KvSettledLayout(const KvLayout& aLayout, size_t aCount) {
  const size_t lCount = std::min(aCount, aLayout.Settled);
  KvLayout lLayout;
  // The walls first, then one part per piece.
  lLayout.Occupied.assign(aLayout.Occupied.begin(), aLayout.Occupied.begin() + static_cast<std::ptrdiff_t>(lCount + 1));
  lLayout.Pieces.assign(aLayout.Pieces.begin(), aLayout.Pieces.begin() + static_cast<std::ptrdiff_t>(lCount));
  lLayout.Settled = lCount;
  for (const auto& [lKey, lState] : aLayout.Regions)
    if (lState.Pieces <= lCount) lLayout.Regions.emplace(lKey, lState);
  return lLayout;
}

void KvAddToLayout(KvLayout& aLayout, KvPlacement aPlacement) {
  if (aLayout.Settled == aLayout.Pieces.size() && aLayout.UnplaceableShapes.empty() &&
      aLayout.UnplaceableOrientations.empty())
    ++aLayout.Settled;
  KvPaths lOutline = KvPlacedOutline(aPlacement);
  const KvBounds lBounds = KvBoundsOf(lOutline);
  aLayout.Occupied.push_back({std::move(lOutline), lBounds});
  aLayout.Pieces.push_back(std::move(aPlacement));
}

KvPaths KvPlacedOutline(const KvPlacement& aPlacement) {
  return KvTranslate(*aPlacement.Outline, {aPlacement.X, aPlacement.Y});
}
