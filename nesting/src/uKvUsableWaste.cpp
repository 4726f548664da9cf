/*
 * Finds rectangles worth keeping in the area that obstacles and defects leave free. KvFreeRegions
 * takes the blocked area off the usable rectangle, removes strips that are too narrow and cuts the
 * rest into rings without holes. BestTry then fills one ring at a time with rectangles in repeated
 * tries and keeps the try with the highest total score. All rings draw on the same random
 * generator, so the result depends on its state and on the order of the rings.
 */
#include "uKvUsableWaste.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "uKvCellGrowth.h"
#include "uKvDissection.h"
#include "uKvFixedPolygons.h"
#include "uKvOrthogonalOutline.h"
#include "uKvPathGeometry.h"

namespace {

constexpr int64_t theInsideHundredths = 499900;

bool HasArea(const KvRect& aRect) { return aRect.Right > aRect.Left && aRect.Top > aRect.Bottom; }

// Shrinks and then grows back by aDelta: what is narrower than twice aDelta vanishes in the first
// step and cannot return. With a delta of 1, a strip 1.5 wide is gone.
KvPaths Opened(const KvFixedPaths& aPaths, int64_t aDelta) {
  return KvToDouble(KvOffsetClosed(KvOffsetClosed(aPaths, -aDelta), aDelta));
}

// A region with holes is cut by a vertical line through each hole, so that no hole is left enclosed.
KvPaths CutOpen(const KvPaths& aRegions) {
  std::set<double> lCuts;
  for (const KvPath& lRing : aRegions) {
    if (KvSignedArea(lRing) >= 0.0) continue;
    const KvBounds lBounds = KvBoundsOf(lRing);
    // The middle of the hole rounded to hundredths: a hole from 10.00 to 10.25 is cut at 10.13.
    // Holes with the same middle share one cut.
    lCuts.insert(std::round((lBounds.MinX + lBounds.MaxX) * 50.0) / 100.0);
  }
  if (lCuts.empty()) return aRegions;
  const KvBounds lAll = KvBoundsOf(aRegions);
  // The outermost edges lie 1 beyond the bounds, so the slabs together cover the whole region.
  std::vector<double> lEdges{lAll.MinX - 1.0};
  lEdges.insert(lEdges.end(), lCuts.begin(), lCuts.end());
  lEdges.push_back(lAll.MaxX + 1.0);
  KvPaths lPieces;
  for (size_t lIndex = 0; lIndex + 1 < lEdges.size(); ++lIndex) {
    const KvRect lSlab{lAll.MaxY + 1.0, lEdges[lIndex + 1], lAll.MinY - 1.0, lEdges[lIndex], 0.0};
    for (KvPath& lRing : KvRectClip(aRegions, lSlab))
      if (KvSignedArea(lRing) > 0.0) lPieces.push_back(std::move(lRing));
  }
  return lPieces;
}

double ScoreOf(const std::function<double(double, double)>& aScore, const KvRect& aRect) {
  const double lSide1 = aRect.Top - aRect.Bottom;
  const double lSide2 = aRect.Right - aRect.Left;
  // Without a callback a rectangle is worth its area.
  const double lScore = aScore ? aScore(lSide1, lSide2) : lSide1 * lSide2;
  // A negative or non-finite score counts as 0, so one rectangle cannot lower or spoil the sum of
  // its try.
  return std::isfinite(lScore) && lScore >= 0.0 ? lScore : 0.0;
}

// The rectangles of the region's best try, shrunk by the gap.
std::vector<KvRect> BestTry(const KvWasteInput& aInput, const KvPath& aRegion, std::mt19937& aRandom,
                            const std::function<double(double, double)>& aScore) {
  const KvOrthogonalPolygon lPolygon = KvMakeOrthogonalPolygon(KvIntegerOutline(aRegion));
  if (lPolygon.Vertices.size() < 4) return {};
  KvCellSet lCells = KvBuildCellSet(KvRegionCells(lPolygon), aInput.MinShorterCell, aInput.MinLongerCell);
  if (lCells.Cells.empty()) return {};
  // The number of tries grows more slowly than the number of cells, and a fraction adds a try: 10
  // cells give 6.31, hence 7 tries.
  const double lTries = std::pow(static_cast<double>(lCells.Cells.size()), 0.8);
  std::vector<KvRect> lBest;
  double lBestValue = -std::numeric_limits<double>::max();
  for (int lTry = 0; lTry < lTries; ++lTry) {
    std::vector<KvRect> lRects = KvGrowTry(lCells, lTry % 2, aRandom);
    double lValue = 0.0;
    for (KvRect& lRect : lRects) {
      // Shrunk before scoring, so the score sees the final size: 100 by 60 with a gap of 5 counts
      // as 90 by 50.
      lRect.Top -= aInput.Gap;
      lRect.Right -= aInput.Gap;
      lRect.Bottom += aInput.Gap;
      lRect.Left += aInput.Gap;
      lValue += ScoreOf(aScore, lRect);
    }
    // On a tie the earlier try stays.
    if (lValue > lBestValue) {
      lBestValue = lValue;
      lBest = std::move(lRects);
    }
  }
  return lBest;
}

}  // namespace

KvPaths KvFreeRegions(const KvWasteInput& aInput, const std::vector<KvPaths>& aObstacles) {
  KvPaths lBlocked;
  for (const KvPaths& lOutline : aObstacles) {
    if (lOutline.empty()) continue;
    // Clockwise, so that the steps lie outside the outline and cover it.
    const KvPath& lOuter = lOutline.front();
    // Only the first ring of an obstacle is used, so its holes count as blocked too.
    lBlocked.push_back(
        KvStaircaseOutline(KvSignedArea(lOuter) > 0.0 ? KvReverse(lOuter) : lOuter, aInput.MinShorterSide));
  }
  for (const KvRect& lDefect : aInput.Defects)
    if (HasArea(lDefect)) lBlocked.push_back(KvRectPath(lDefect));
  KvPaths lFree = KvDifference({KvRectPath(aInput.Usable)}, KvUnion(lBlocked));
  lFree = KvRectClip(Opened(KvToFixed(lFree), KvToFixed(1.0)), aInput.Usable);
  // Half the width a strip needs to hold the shorter side after the gap is taken off both edges:
  // gap 5 and side 50 give 30, so strips under 60 vanish.
  const double lHalf = aInput.Gap + aInput.MinShorterSide / 2.0;
  if (lHalf > 0.0) lFree = Opened(KvToFixed(lFree), KvToFixed(lHalf));
  // Just under half a hundredth in from every edge: the cells in hundredths then round onto or inside the free
  // area (within 1e-6), never across it.
  lFree = KvToDouble(KvOffsetClosed(KvToFixed(lFree), -theInsideHundredths));
  return CutOpen(lFree);
}

std::vector<KvRect> KvUsableWasteRectangles(const KvWasteInput& aInput, const std::vector<KvPaths>& aObstacles,
                                            std::mt19937& aRandom,
                                            const std::function<double(double, double)>& aScore) {
  const double lW = aInput.Usable.Right - aInput.Usable.Left;
  const double lL = aInput.Usable.Top - aInput.Usable.Bottom;
  const double lA = aInput.MinShorterSide;
  const double lB = aInput.MinLongerSide;
  // Shorter is compared with shorter and longer with longer, so a usable area of 300 by 1000
  // passes for a minimum of 1000 by 300. The slack keeps an exact fit from failing by rounding.
  if (!(std::min(lW, lL) >= std::min(lA, lB) - 1e-6 && std::max(lW, lL) >= std::max(lA, lB) - 1e-6)) return {};
  std::vector<KvRect> lResult;
  for (const KvPath& lRegion : KvFreeRegions(aInput, aObstacles)) {
    if (KvSignedArea(lRegion) <= 0.0) continue;
    for (const KvRect& lRect : BestTry(aInput, lRegion, aRandom, aScore)) lResult.push_back(lRect);
  }
  return lResult;
}
