#include "Velmar/Stairs/uKvVelmarPlainWasteStairs.h"

#include <algorithm>
#include <deque>

#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "Velmar/Stairs/uKvVelmarRemnantMerge.h"
#include "Velmar/Stairs/uKvVelmarRemnantValue.h"
#include "Velmar/Stairs/uKvVelmarShapeFamilies.h"
#include "Velmar/Stairs/uKvVelmarStairAltSet.h"
#include "Velmar/Stairs/uKvVelmarStairRules.h"

void SubtractRectFromWaste(TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect) {
  std::vector<TVelmarRect>& lWaste = aCandidate.Waste;
  for (std::size_t lI = lWaste.size(); lI-- > 0;) {
    const TVelmarRect lW = lWaste[lI];
    if (RectOverlapArea(lW, aRect) <= 0) continue;
    const std::int64_t lX0 = std::max(lW.X, aRect.X);
    const std::int64_t lX1 = std::min(lW.End(), aRect.End());
    const std::int64_t lY0 = std::max(lW.Y, aRect.Y);
    const std::int64_t lY1 = std::min(lW.Bottom(), aRect.Bottom());
    lWaste.erase(lWaste.begin() + static_cast<std::ptrdiff_t>(lI));
    const TVelmarRect lParts[] = {{lW.X, lY1, lW.RectLength, lW.Bottom() - lY1},
                                  {lW.X, lW.Y, lW.RectLength, lY0 - lW.Y},
                                  {lW.X, lY0, lX0 - lW.X, lY1 - lY0},
                                  {lX1, lY0, lW.End() - lX1, lY1 - lY0}};
    for (const TVelmarRect& lPart : lParts) {
      if (lPart.RectLength > 0 && lPart.RectWidth > 0) lWaste.push_back(lPart);
    }
  }
}

bool WasteRectsTouch(const TVelmarRect& aA, const TVelmarRect& aB) {
  const bool lXOverlap = aA.X < aB.End() && aB.X < aA.End();
  const bool lYOverlap = aA.Y < aB.Bottom() && aB.Y < aA.Bottom();
  if (lXOverlap && lYOverlap) return true;
  if (lXOverlap && (aA.Bottom() == aB.Y || aB.Bottom() == aA.Y)) return true;
  return lYOverlap && (aA.End() == aB.X || aB.End() == aA.X);
}

namespace {

// One horizontal band of a waste group; LeftX is how far left the band is covered without a gap from the group's
// right edge (the right edge itself when it is not covered there).
struct TWasteBand {
  std::int64_t Y0 = 0;
  std::int64_t Y1 = 0;
  std::int64_t LeftX = 0;
};

// One group of touching waste and what the stair search knows about it.
struct TWasteGroup {
  std::vector<TVelmarRect> Rects;
  std::int64_t RightX = 0;
  std::vector<TWasteBand> Bands;
};

// A chosen step: its bands and its left edge.
struct TStepPick {
  bool Found = false;
  int From = 0;
  int To = 0;
  std::int64_t Left = 0;
};

bool IsStairSourceWaste(const TKvVelmarCandidate& aC, const TVelmarRect& aR) {
  return aR.RectLength > 0 && aR.RectWidth > 0 && !IsSpliceAllowanceWaste(aC, aR) && !aC.RectOverlapsStrip(aR);
}

// The waste indices of the group of aStart, breadth-first in discovery order; they are marked as grouped. Waste that
// cannot be a stair's source comes marked already.
std::vector<std::size_t> CollectGroup(const TKvVelmarCandidate& aC, std::size_t aStart, std::vector<bool>& aMarked) {
  std::vector<std::size_t> lGroup;
  std::deque<std::size_t> lQueue{aStart};
  aMarked[aStart] = true;
  while (!lQueue.empty()) {
    const std::size_t lV = lQueue.front();
    lQueue.pop_front();
    lGroup.push_back(lV);
    for (std::size_t lK = 0; lK < aC.Waste.size(); ++lK) {
      if (aMarked[lK]) continue;
      if (!WasteRectsTouch(aC.Waste[lV], aC.Waste[lK])) continue;
      aMarked[lK] = true;
      lQueue.push_back(lK);
    }
  }
  return lGroup;
}

void BuildBands(TWasteGroup& aG) {
  std::vector<std::int64_t> lYs;
  aG.RightX = 0;
  for (const TVelmarRect& lR : aG.Rects) {
    aG.RightX = std::max(aG.RightX, lR.End());
    lYs.push_back(lR.Y);
    lYs.push_back(lR.Bottom());
  }
  std::sort(lYs.begin(), lYs.end());
  lYs.erase(std::unique(lYs.begin(), lYs.end()), lYs.end());
  aG.Bands.clear();
  for (std::size_t lI = 0; lI + 1 < lYs.size(); ++lI) {
    TWasteBand lBand{lYs[lI], lYs[lI + 1], aG.RightX};
    for (bool lMoved = true; lMoved;) {
      lMoved = false;
      for (const TVelmarRect& lR : aG.Rects) {
        if (lR.Y <= lBand.Y0 && lR.Bottom() >= lBand.Y1 && lR.X < lBand.LeftX && lR.End() >= lBand.LeftX) {
          lBand.LeftX = lR.X;
          lMoved = true;
        }
      }
    }
    aG.Bands.push_back(lBand);
  }
}

// The left edge of a step over [aY0, aY1) up to the group's right edge, moved right until cutting it out leaves no
// waste sliver narrower than the cut distance (the step then gives up every rectangle that would leave one).
std::int64_t PushLeftEdgeForCutDistance(const TKvVelmarCandidate& aC, const TWasteGroup& aG, std::int64_t aY1,
                                        std::int64_t aY0, std::int64_t aLeftX) {
  if (aC.Device.MinCutDistance <= 0) return aLeftX;
  const std::int64_t lGap = aC.Device.MinCutDistance + aC.Material.Kerf;
  const TVelmarRollConfig& lRoll = aC.Roll;
  for (bool lChanged = true; lChanged;) {
    lChanged = false;
    for (const TVelmarRect& lW : aG.Rects) {
      if (!(aLeftX < lW.End() && lW.X < aG.RightX && lW.Y < aY1 && aY0 < lW.Bottom())) continue;
      const bool lTop = lW.Y >= aY0 || aY0 - lW.Y >= lGap || IsRollBorderOrHoleLine(lRoll, true, lW.Y, lW.X, lW.End());
      const bool lBottom = lW.Bottom() <= aY1 || lW.Bottom() - aY1 >= lGap ||
                           IsRollBorderOrHoleLine(lRoll, true, lW.Bottom(), lW.X, lW.End());
      const bool lLeft =
          lW.X >= aLeftX || aLeftX - lW.X >= lGap || IsRollBorderOrHoleLine(lRoll, false, lW.X, lW.Y, lW.Bottom());
      if (lTop && lBottom && lLeft) continue;
      aLeftX = lW.End();
      lChanged = true;
    }
  }
  return aLeftX;
}

TVelmarRect PickRect(const TWasteGroup& aG, const TStepPick& aPick) {
  const std::int64_t lY0 = aG.Bands[static_cast<std::size_t>(aPick.From)].Y0;
  return {aPick.Left, lY0, aG.RightX - aPick.Left, aG.Bands[static_cast<std::size_t>(aPick.To)].Y1 - lY0};
}

// The largest step over bands a..b; the first found stays on equal area.
TStepPick PickMainStep(const TKvVelmarCandidate& aC, const TWasteGroup& aG) {
  TStepPick lBest;
  std::int64_t lBestArea = 0;
  const int lN = static_cast<int>(aG.Bands.size());
  for (int lA = 0; lA < lN; ++lA) {
    std::int64_t lLeft = aG.Bands[static_cast<std::size_t>(lA)].LeftX;
    for (int lB = lA; lB < lN; ++lB) {
      lLeft = std::max(lLeft, aG.Bands[static_cast<std::size_t>(lB)].LeftX);
      if (lLeft >= aG.RightX) break;
      const std::int64_t lY0 = aG.Bands[static_cast<std::size_t>(lA)].Y0;
      const std::int64_t lY1 = aG.Bands[static_cast<std::size_t>(lB)].Y1;
      const std::int64_t lP = PushLeftEdgeForCutDistance(aC, aG, lY1, lY0, lLeft);
      if (lP >= aG.RightX || !IsUsableReusableRect(aC.Material.Reusable, aG.RightX - lP, lY1 - lY0)) continue;
      const std::int64_t lArea = (aG.RightX - lP) * (lY1 - lY0);
      if (lArea > lBestArea) {
        lBestArea = lArea;
        lBest = {true, lA, lB, lP};
      }
    }
  }
  return lBest;
}

// The largest step over bands s..aBottom (s from aBottom up) shorter than aShorterThan; the largest s on ties.
TStepPick PickUpwardStep(const TKvVelmarCandidate& aC, const TWasteGroup& aG, int aBottom, std::int64_t aShorterThan) {
  TStepPick lBest;
  std::int64_t lBestArea = 0;
  std::int64_t lLeft = aG.Bands[static_cast<std::size_t>(aBottom)].LeftX;
  const std::int64_t lY1 = aG.Bands[static_cast<std::size_t>(aBottom)].Y1;
  for (int lS = aBottom; lS >= 0; --lS) {
    lLeft = std::max(lLeft, aG.Bands[static_cast<std::size_t>(lS)].LeftX);
    if (lLeft >= aG.RightX) break;
    const std::int64_t lY0 = aG.Bands[static_cast<std::size_t>(lS)].Y0;
    const std::int64_t lP = PushLeftEdgeForCutDistance(aC, aG, lY1, lY0, lLeft);
    if (lP >= aG.RightX || aG.RightX - lP >= aShorterThan) continue;
    if (!IsUsableReusableRect(aC.Material.Reusable, aG.RightX - lP, lY1 - lY0)) continue;
    const std::int64_t lArea = (aG.RightX - lP) * (lY1 - lY0);
    if (lArea > lBestArea) {
      lBestArea = lArea;
      lBest = {true, lS, aBottom, lP};
    }
  }
  return lBest;
}

// The stair a group offers: its main step, the steps grown on top of it, and what a failed step leaves for the
// centre-of-gravity alternatives.
struct TGroupStair {
  std::vector<TVelmarRect> Steps;
  std::vector<TVelmarRect> Raw;
  bool CogCase = false;
  int Bottom = 0;
  int FailBottom = 0;
};

TGroupStair GrowGroupStair(const TKvVelmarCandidate& aC, const TWasteGroup& aG, int aMaxSteps) {
  TGroupStair lS;
  const TStepPick lMain = PickMainStep(aC, aG);
  if (!lMain.Found) return lS;
  const TVelmarRect lStep0 = PickRect(aG, lMain);
  if (aC.RectOverlapsStockHole(lStep0)) return lS;
  lS.Steps.push_back(lStep0);
  lS.Bottom = lMain.To;
  const TVelmarReusableConfig& lR = aC.Material.Reusable;
  if (!lR.AllowStairs) return lS;
  for (int lB = lMain.From - 1; lB >= 0 && static_cast<int>(lS.Steps.size()) < aMaxSteps;) {
    const TStepPick lPick = PickUpwardStep(aC, aG, lB, lS.Steps.back().RectLength);
    if (!lPick.Found) break;
    const TVelmarRect lStep = PickRect(aG, lPick);
    if (aC.RectOverlapsStockHole(lStep)) break;
    lS.Steps.push_back(lStep);
    if (RectsLiftSafe(lS.Steps, lR) && RectsCogWithinOffset(lS.Steps, lR.MaxCogOffset)) {
      lB = lPick.From - 1;
      continue;
    }
    lS.Raw = lS.Steps;
    lS.Steps.pop_back();
    if (lR.CogAlternatives) {
      lS.CogCase = true;
      lS.FailBottom = lB;
    }
    break;
  }
  return lS;
}

// A step over bands aFrom..aTo flush with the right edge, without the cut-distance push; false when it does not
// meet the size rule or meets a hole.
bool PlainStep(const TKvVelmarCandidate& aC, const TWasteGroup& aG, int aFrom, int aTo, std::int64_t aLeft,
               TVelmarRect& aStep) {
  aStep = PickRect(aG, {true, aFrom, aTo, aLeft});
  return IsUsableReusableRect(aC.Material.Reusable, aStep.RectLength, aStep.RectWidth) &&
         !aC.RectOverlapsStockHole(aStep);
}

// The centre-of-gravity case: the shape families, another top step in place of the failed one, or a longer step
// below the stair.
void ConsiderCogAlternatives(const TKvVelmarCandidate& aC, const TWasteGroup& aG, const TGroupStair& aS, int aMaxSteps,
                             TVelmarStairAltSet& aSet) {
  AddShapeFamilies(aSet, aS.Raw, aS.Steps);
  const int lN = static_cast<int>(aS.Steps.size());
  if (!aC.Material.Reusable.AllowStairs || lN <= 0 || lN >= aMaxSteps) return;
  TVelmarRect lStep;
  std::int64_t lLeft = aG.Bands[static_cast<std::size_t>(aS.FailBottom)].LeftX;
  for (int lS = aS.FailBottom; lS >= 0; --lS) {
    lLeft = std::max(lLeft, aG.Bands[static_cast<std::size_t>(lS)].LeftX);
    if (lLeft >= aG.RightX) break;
    if (aG.RightX - lLeft >= aS.Steps.back().RectLength || !PlainStep(aC, aG, lS, aS.FailBottom, lLeft, lStep)) {
      continue;
    }
    std::vector<TVelmarRect> lSteps = aS.Steps;
    lSteps.push_back(lStep);
    aSet.Consider(lSteps);
  }
  const int lFirst = aS.Bottom + 1;
  if (lFirst >= static_cast<int>(aG.Bands.size())) return;
  lLeft = aG.Bands[static_cast<std::size_t>(lFirst)].LeftX;
  for (int lK = lFirst; lK < static_cast<int>(aG.Bands.size()); ++lK) {
    lLeft = std::max(lLeft, aG.Bands[static_cast<std::size_t>(lK)].LeftX);
    if (lLeft >= aG.RightX) break;
    if (aG.RightX - lLeft <= aS.Steps.front().RectLength || !PlainStep(aC, aG, lFirst, lK, lLeft, lStep)) continue;
    std::vector<TVelmarRect> lSteps{lStep};
    lSteps.insert(lSteps.end(), aS.Steps.begin(), aS.Steps.end());
    aSet.Consider(lSteps);
  }
}

// Emits the best stair set of the group; true when something was emitted.
bool EmitGroup(TKvVelmarCandidate& aC, const TWasteGroup& aG, int aMaxSteps, TVelmarStairAltSet& aSet) {
  const TGroupStair lS = GrowGroupStair(aC, aG, aMaxSteps);
  if (lS.Steps.empty()) return false;
  aSet.UseSheetPostBudgetExcluding({});
  if (lS.CogCase) {
    aSet.SetBase(static_cast<int>(aC.ReusableWaste.size()));
    ConsiderCogAlternatives(aC, aG, lS, aMaxSteps, aSet);
  } else {
    aSet.Consider(lS.Steps);
  }
  if (!aSet.Have()) return false;
  for (const TVelmarStairWaste& lStair : aSet.Stairs()) {
    for (const TVelmarRect& lStep : lStair.Steps) SubtractRectFromWaste(aC, lStep);
  }
  const std::size_t lFirstNew = aC.ReusableWaste.size();
  aSet.Detach(aC.ReusableWaste);
  for (std::size_t lI = lFirstNew; lI < aC.ReusableWaste.size(); ++lI) {
    RemoveStairInnerCuts(aC, aC.ReusableWaste[lI]);
  }
  return true;
}

// One scan over the waste groups; true when a group emitted (the scan then ends, the waste having changed).
bool ScanOnce(TKvVelmarCandidate& aC, int aMaxSteps, TVelmarStairAltSet& aSet) {
  const std::size_t lCount = aC.Waste.size();
  // The source test looks at every strip: it is made once per rectangle, not once per pair.
  std::vector<bool> lMarked(lCount, false);
  for (std::size_t lI = 0; lI < lCount; ++lI) lMarked[lI] = !IsStairSourceWaste(aC, aC.Waste[lI]);
  for (std::size_t lI = 0; lI < lCount; ++lI) {
    if (lMarked[lI]) continue;
    TWasteGroup lG;
    for (const std::size_t lK : CollectGroup(aC, lI, lMarked)) lG.Rects.push_back(aC.Waste[lK]);
    BuildBands(lG);
    if (lG.Bands.empty()) continue;
    if (EmitGroup(aC, lG, aMaxSteps, aSet)) return true;
  }
  return false;
}

}  // namespace

void FindStairsInPlainWaste(TKvVelmarCandidate& aCandidate) {
  if (!aCandidate.Material.Reusable.Enabled || aCandidate.Waste.empty()) return;
  const int lMaxSteps = MaxStairSteps(aCandidate.Roll, aCandidate.Material.Reusable);
  TVelmarStairAltSet lSet(aCandidate);
  bool lAny = false;
  while (ScanOnce(aCandidate, lMaxSteps, lSet)) lAny = true;
  if (!lAny) return;
  AddMissingSeparations(aCandidate);
  CloseDanglingCutEnds(aCandidate);
}
