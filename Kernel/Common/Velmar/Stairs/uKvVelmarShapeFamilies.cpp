/*
 * Searches for better ways to cut up a region by feeding candidate shapes into a
 * TVelmarStairAltSet and comparing its result with the present remnants. The two alternatives at
 * the end run the same course: check the sources, value all present remnants, fill the set, and
 * accept only a real gain. RegionLeftoverRects then works out what the chosen stairs leave
 * uncovered. Output lists are written only after the last test has passed, so a false result
 * leaves them as they were.
 */
#include "Velmar/Stairs/uKvVelmarShapeFamilies.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "Base/uKvUnitScales.h"
#include "Velmar/Stairs/uKvVelmarRemnantValue.h"
#include "Velmar/Stairs/uKvVelmarStairRules.h"

namespace {

// The least gain a replacement must exceed, so that rounding noise alone does not swap remnants.
constexpr double cEps = 1e-9;
constexpr double cSqM = KvUnitsPerSquareMeter;

// Copies the steps from aFrom up to but not including aTo; both must lie within the list, with
// aFrom not above aTo.
std::vector<TVelmarRect> Slice(const std::vector<TVelmarRect>& aSteps, std::size_t aFrom, std::size_t aTo) {
  return {aSteps.begin() + static_cast<std::ptrdiff_t>(aFrom), aSteps.begin() + static_cast<std::ptrdiff_t>(aTo)};
}

// The step is chosen by largest area, the first one on a tie, and aNat must not be empty. Its
// right edge stays put while the left edge moves in, down to one unit longer than the next step.
// With a length of 1000 and a next step of 599, the lengths tried are 900, 800, 700 and 600.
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
    // When the room to shorten is below 4, the quarter rounds to 0 and the first length equals the
    // full one, which is skipped here.
    if (lC < lLo || lC >= lL) continue;
    std::vector<TVelmarRect> lCopy = aNat;
    lCopy[lM] = {lRight - lC, lStep.Y, lC, lStep.RectWidth};
    aSet.Consider(lCopy);
  }
}

// Testing against one step at a time is enough only because the cells come from a grid containing
// every step edge, so no cell straddles two steps.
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
    // Rows arrive from low to high Y, so a match is the piece directly before this one in the same
    // column. Pieces of different length stay separate.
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
  // Natural and emitted steps can differ, so both are tried without their first step; the natural
  // ones only if at least two steps remain.
  if (aNat.size() > 2) aSet.Consider(Slice(aNat, 1, aNat.size()));
  if (aNat.size() < 2) return;
  // Cuts the steps into two stairs at each inner boundary: three steps give 1 + 2 and 2 + 1.
  for (std::size_t lI = 1; lI < aNat.size(); ++lI) aSet.Consider(Slice(aNat, 0, lI), Slice(aNat, lI, aNat.size()));
  AddShortenedWidestStep(aSet, aNat);
}

// Lays a grid through all edges and scans it row by row, joining neighbouring uncovered cells. For
// a region of 100 by 20 with a stair over X 40 to 100 and Y 0 to 10, the first row leaves 40 by 10
// and the second 100 by 10; their lengths differ, so they remain two pieces.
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
    // The loop runs one past the last cell; there lCur stays false, which closes a run reaching
    // the right edge.
    for (std::size_t lI = 0; lI < lXs.size(); ++lI) {
      bool lCur = false;
      if (lI + 1 < lXs.size()) {
        const TVelmarRect lCell{lXs[lI], lY, lXs[lI + 1] - lXs[lI], lH};
        const bool lInRegion = InsideStair(aRegion, lCell);
        const bool lInStairs = std::any_of(aStairs.begin(), aStairs.end(),
                                           [&](const TVelmarStairWaste& aS) { return InsideStair(aS, lCell); });
        // The pieces are still in lFound at this point, so leaving here does not touch aOut.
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

namespace {

bool SourcesValid(const TKvVelmarCandidate& aC, const std::vector<int>& aSources) {
  if (aSources.size() < 2) return false;
  return std::all_of(aSources.begin(), aSources.end(),
                     [&](int aI) { return aI >= 0 && aI < static_cast<int>(aC.ReusableWaste.size()); });
}

// One value for each entry of ReusableWaste in the same order, without handling cost.
std::vector<double> NetValues(const TKvVelmarCandidate& aC) {
  std::vector<double> lValues;
  for (const TVelmarStairWaste& lStair : aC.ReusableWaste) lValues.push_back(StairNetValue(aC, lStair));
  return lValues;
}

}  // namespace

bool FullCoverageAlternative(const TKvVelmarCandidate& aCandidate, const TVelmarStairWaste& aStair,
                             const std::vector<int>& aSources, std::vector<TVelmarRect>& aLeftover,
                             std::vector<TVelmarStairWaste>& aTarget) {
  const int lSteps = static_cast<int>(aStair.Steps.size());
  if (lSteps < 1 || lSteps > MaxStairSteps(aCandidate.Roll, aCandidate.Material.Reusable)) return false;
  if (!SourcesValid(aCandidate, aSources)) return false;
  // The old value covers all remnants of the candidate, not just the sources, because handling
  // cost depends on the total number.
  const double lOld = PostBudgetRemnantValue(aCandidate, NetValues(aCandidate));
  TVelmarStairAltSet lSet(aCandidate);
  lSet.UseSheetPostBudgetExcluding(aSources);
  lSet.ConsiderFullCoverage(aStair.Steps);
  // Equal area together with an empty waste list is what makes the coverage exact; a gain in value
  // alone is not enough.
  if (!lSet.Have() || lSet.Area() != aStair.TotalArea() || lSet.Score() <= lOld + cEps) return false;
  if (!lSet.Waste().empty()) return false;
  lSet.Detach(aTarget);
  aLeftover.clear();
  return true;
}

bool FewerRemnantsAlternative(const TKvVelmarCandidate& aCandidate, const TVelmarStairWaste& aStair,
                              const std::vector<int>& aSources, std::vector<TVelmarRect>& aLeftover,
                              std::vector<TVelmarStairWaste>& aTarget) {
  const TVelmarReusableConfig& lR = aCandidate.Material.Reusable;
  if (!aCandidate.CogAlternativesActive || !lR.CogAlternatives) return false;
  // With neither the lift check nor an offset limit configured, no centre-of-gravity rule applies
  // and the search is skipped.
  if (!lR.LiftSafety.Enabled && lR.MaxCogOffset <= 0) return false;
  if (!SourcesValid(aCandidate, aSources)) return false;
  const std::vector<double> lAll = NetValues(aCandidate);
  TVelmarStairAltSet lSet(aCandidate);
  lSet.UseSheetPostBudgetExcluding(aSources);
  // One stair fewer than the sources is the upper limit, so any accepted result reduces the number
  // of remnants.
  lSet.SetMaxStairs(static_cast<int>(aSources.size()) - 1);
  AddShapeFamilies(lSet, aStair.Steps, aStair.Steps);
  if (!lSet.Have() || lSet.Count() >= static_cast<int>(aSources.size())) return false;
  const double lNew = lSet.AltSetValue(lSet.Stairs());
  const double lOld = PostBudgetRemnantValue(aCandidate, lAll);
  if (lNew <= lOld + cEps) return false;
  std::vector<TVelmarRect> lLeft;
  if (!RegionLeftoverRects(aStair, lSet.Stairs(), lLeft)) return false;
  for (const TVelmarRect& lRect : lLeft) {
    // A leftover that would qualify as a remnant by itself must not be given up as waste, so one
    // such piece rejects the whole replacement.
    if (IsValidReusableStair(aCandidate, {soRightAligned, {lRect}})) return false;
  }
  if (aCandidate.ValueConfig.CogTrace && aCandidate.CogTrace != nullptr) {
    std::int64_t lGiveUp = 0;
    for (const TVelmarRect& lRect : lLeft) lGiveUp += VelmarRectArea(lRect);
    const int lBefore = static_cast<int>(aCandidate.ReusableWaste.size());
    // Five remnants, three of them sources, replaced by two stairs are logged as 5->4.
    const int lAfter = lBefore - static_cast<int>(aSources.size()) + lSet.Count();
    aCandidate.CogTrace->AddLine(fmt::format("COGALT giveup={:.4f} m2 remn={}->{} gain={:.2f}",
                                             static_cast<double>(lGiveUp) / cSqM, lBefore, lAfter, lNew - lOld));
  }
  // Appends to the caller's leftovers, whereas FullCoverageAlternative clears them because it
  // leaves none.
  aLeftover.insert(aLeftover.end(), lLeft.begin(), lLeft.end());
  lSet.Detach(aTarget);
  return true;
}
