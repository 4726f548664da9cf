#include "Velmar/Stairs/uKvVelmarShapeFamilies.h"

#include <algorithm>

namespace {

std::vector<TVelmarRect> Slice(const std::vector<TVelmarRect>& aSteps, std::size_t aFrom, std::size_t aTo) {
  return {aSteps.begin() + static_cast<std::ptrdiff_t>(aFrom), aSteps.begin() + static_cast<std::ptrdiff_t>(aTo)};
}

void AddShortenedWidestStep(TVelmarStairAltSet& aSet, const std::vector<TVelmarRect>& aNat) {
  std::size_t lM = 0;
  for (std::size_t lI = 1; lI < aNat.size(); ++lI) {
    if (VelmarRectArea(aNat[lI]) > VelmarRectArea(aNat[lM])) lM = lI;
  }
  const TVelmarRect& lStep = aNat[lM];
  const std::int64_t lRight = lStep.End();
  const std::int64_t lL = lStep.RectLength;
  const std::int64_t lLo = lM + 1 < aNat.size() ? aNat[lM + 1].RectLength + 1 : 1;
  if (lLo >= lL) return;
  const std::int64_t lD = lL - lLo;
  for (const std::int64_t lC : {lL - lD / 4, (lL + lLo) / 2, lLo + lD / 4, lLo}) {
    if (lC < lLo || lC >= lL) continue;
    std::vector<TVelmarRect> lCopy = aNat;
    lCopy[lM] = {lRight - lC, lStep.Y, lC, lStep.RectWidth};
    aSet.Consider(lCopy);
  }
}

bool InsideStair(const TVelmarStairWaste& aStair, const TVelmarRect& aCell) {
  return std::any_of(aStair.Steps.begin(), aStair.Steps.end(), [&](const TVelmarRect& aS) {
    return aS.X <= aCell.X && aCell.End() <= aS.End() && aS.Y <= aCell.Y && aCell.Bottom() <= aS.Bottom();
  });
}

void AddUnique(std::vector<std::int64_t>& aValues, std::int64_t aValue) {
  if (std::find(aValues.begin(), aValues.end(), aValue) == aValues.end()) aValues.push_back(aValue);
}

// Grows the leftover of the same column that ends where aRect starts, or appends aRect.
void AddLeftover(std::vector<TVelmarRect>& aList, const TVelmarRect& aRect) {
  for (TVelmarRect& lR : aList) {
    if (lR.X == aRect.X && lR.RectLength == aRect.RectLength && lR.Bottom() == aRect.Y) {
      lR.RectWidth += aRect.RectWidth;
      return;
    }
  }
  aList.push_back(aRect);
}

}  // namespace

void AddShapeFamilies(TVelmarStairAltSet& aSet, const std::vector<TVelmarRect>& aNat,
                      const std::vector<TVelmarRect>& aEmit) {
  for (std::size_t lK = 1; lK <= aEmit.size(); ++lK) aSet.Consider(Slice(aEmit, 0, lK));
  if (aEmit.size() > 1) aSet.Consider(Slice(aEmit, 1, aEmit.size()));
  if (aNat.size() > 2) aSet.Consider(Slice(aNat, 1, aNat.size()));
  if (aNat.size() < 2) return;
  for (std::size_t lI = 1; lI < aNat.size(); ++lI) aSet.Consider(Slice(aNat, 0, lI), Slice(aNat, lI, aNat.size()));
  AddShortenedWidestStep(aSet, aNat);
}

bool RegionLeftoverRects(const TVelmarStairWaste& aRegion, const std::vector<TVelmarStairWaste>& aStairs,
                         std::vector<TVelmarRect>& aOut) {
  std::vector<std::int64_t> lXs;
  std::vector<std::int64_t> lYs;
  auto lEdges = [&](const TVelmarStairWaste& aStair) {
    for (const TVelmarRect& lS : aStair.Steps) {
      AddUnique(lXs, lS.X);
      AddUnique(lXs, lS.End());
      AddUnique(lYs, lS.Y);
      AddUnique(lYs, lS.Bottom());
    }
  };
  lEdges(aRegion);
  for (const TVelmarStairWaste& lStair : aStairs) lEdges(lStair);
  if (lXs.size() < 2 || lYs.size() < 2) return false;
  std::sort(lXs.begin(), lXs.end());
  std::sort(lYs.begin(), lYs.end());
  std::vector<TVelmarRect> lFound;
  for (std::size_t lRow = 0; lRow + 1 < lYs.size(); ++lRow) {
    const std::int64_t lY = lYs[lRow];
    const std::int64_t lH = lYs[lRow + 1] - lY;
    bool lPrev = false;
    std::size_t lStart = 0;
    for (std::size_t lI = 0; lI < lXs.size(); ++lI) {
      bool lCur = false;
      if (lI + 1 < lXs.size()) {
        const TVelmarRect lCell{lXs[lI], lY, lXs[lI + 1] - lXs[lI], lH};
        const bool lInRegion = InsideStair(aRegion, lCell);
        const bool lInStairs = std::any_of(aStairs.begin(), aStairs.end(),
                                           [&](const TVelmarStairWaste& aS) { return InsideStair(aS, lCell); });
        if (lInStairs && !lInRegion) return false;
        lCur = lInRegion && !lInStairs;
      }
      if (lCur && !lPrev) lStart = lI;
      if (lPrev && !lCur && lXs[lI] > lXs[lStart] && lH > 0) {
        AddLeftover(lFound, {lXs[lStart], lY, lXs[lI] - lXs[lStart], lH});
      }
      lPrev = lCur;
    }
  }
  aOut.insert(aOut.end(), lFound.begin(), lFound.end());
  return true;
}
