/*
 * Enlarges existing remnants with the plain waste beside them, either to the right or across the
 * boundary between two steps. Each change is tried on a copy of the stair, and the candidate is
 * touched only after the copy proves valid. Then steps, waste and cuts are updated together, so
 * that no area is held both as remnant and as waste and cuts inside the grown stair are dropped.
 */
#include "Velmar/Finish/uKvVelmarRightFiller.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Velmar/Stairs/uKvVelmarRemnantMerge.h"
#include "Velmar/Stairs/uKvVelmarRemnantValue.h"
#include "Velmar/Stairs/uKvVelmarStairRules.h"

// Looks in each step for a vertical and a horizontal cut that cross strictly inside it. Cuts along
// the step's border, or two that merely meet in a T, do not count.
bool StairStepsFreeOfCrossingCuts(const TKvVelmarCandidate& aCandidate, const TVelmarStairWaste& aStair) {
  for (const TVelmarRect& lS : aStair.Steps) {
    for (const TVelmarCut& lV : aCandidate.Cuts) {
      if (lV.Direction != vcdVertical || lV.X1 <= lS.X || lV.X1 >= lS.End()) continue;
      const std::int64_t lV0 = std::min(lV.Y1, lV.Y2);
      const std::int64_t lV1 = std::max(lV.Y1, lV.Y2);
      for (const TVelmarCut& lH : aCandidate.Cuts) {
        if (lH.Direction != vcdHorizontal || lH.Y1 <= lS.Y || lH.Y1 >= lS.Bottom()) continue;
        const std::int64_t lH0 = std::min(lH.X1, lH.X2);
        const std::int64_t lH1 = std::max(lH.X1, lH.X2);
        if (lH0 < lV.X1 && lV.X1 < lH1 && lV0 < lH.Y1 && lH.Y1 < lV1) return false;
      }
    }
  }
  return true;
}

void CarveRectFromWaste(TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect) {
  std::vector<TVelmarRect>& lWaste = aCandidate.Waste;
  // Walking backwards keeps the erase and the appends clear of the indices still to visit. The
  // appended parts lie outside aRect and need no second look.
  for (std::size_t lI = lWaste.size(); lI-- > 0;) {
    const TVelmarRect lW = lWaste[lI];
    const std::int64_t lLeft = std::max(lW.X, aRect.X);
    const std::int64_t lRight = std::min(lW.End(), aRect.End());
    const std::int64_t lTop = std::max(lW.Y, aRect.Y);
    const std::int64_t lBottom = std::min(lW.Bottom(), aRect.Bottom());
    if (lRight <= lLeft || lBottom <= lTop) continue;
    lWaste.erase(lWaste.begin() + static_cast<std::ptrdiff_t>(lI));
    // The parts above and below keep the full length, those at the sides only the height of the
    // overlap. Taking 300 x 200 at (200, 100) out of 1000 x 500 at (0, 0) leaves 1000 x 100, 1000
    // x 200, 200 x 200 and 500 x 200.
    if (lW.Y < lTop) lWaste.push_back({lW.X, lW.Y, lW.RectLength, lTop - lW.Y});
    if (lBottom < lW.Bottom()) lWaste.push_back({lW.X, lBottom, lW.RectLength, lW.Bottom() - lBottom});
    if (lW.X < lLeft) lWaste.push_back({lW.X, lTop, lLeft - lW.X, lBottom - lTop});
    if (lRight < lW.End()) lWaste.push_back({lRight, lTop, lW.End() - lRight, lBottom - lTop});
  }
}

namespace {

// How far the chain of full-height waste right of the stair reaches, held to the steps' maximum lengths.
std::int64_t RightExtension(const TKvVelmarCandidate& aC, const TVelmarStairWaste& aStair, std::int64_t aRightX,
                            std::int64_t aTopY, std::int64_t aBottomY) {
  std::int64_t lReach = aRightX;
  // Repeats until the reach stands still, because the waste list has no set order and a rectangle
  // may continue one found later. A gap ends the chain.
  for (bool lMoved = true; lMoved;) {
    std::int64_t lNext = lReach;
    for (const TVelmarRect& lW : aC.Waste) {
      if (lW.Y <= aTopY && lW.Bottom() >= aBottomY && lW.X <= lReach) lNext = std::max(lNext, lW.End());
    }
    lMoved = lNext != lReach;
    lReach = lNext;
  }
  std::int64_t lExt = lReach - aRightX;
  if (lExt <= 0) return 0;
  const int lN = static_cast<int>(aStair.Steps.size());
  for (int lI = 0; lI < lN; ++lI) {
    const std::int64_t lMax = StairStepLimits(aC.Material.Reusable, StairStepPosition(lI, lN)).MaxLength;
    // The step with the least room decides: with 400 of waste, a step of 5800 and a maximum of
    // 6000, only 200 remain. The result can drop to 0 or below, which the caller takes as no
    // extension.
    if (lMax > 0) lExt = std::min(lExt, lMax - aStair.Steps[static_cast<std::size_t>(lI)].RectLength);
  }
  return lExt;
}

bool TryExtendRight(TKvVelmarCandidate& aC, std::size_t aI, bool aTakeSnapshot,
                    std::optional<TVelmarLayoutSnapshot>& aSnapshot) {
  const TVelmarStairWaste& lStair = aC.ReusableWaste[aI];
  if (lStair.Orientation != soRightAligned || lStair.Steps.empty()) return false;
  const std::int64_t lRightX = lStair.Steps[0].End();
  std::int64_t lTopY = lStair.Steps[0].Y;
  std::int64_t lBottomY = lStair.Steps[0].Bottom();
  for (const TVelmarRect& lS : lStair.Steps) {
    // All steps must end on one line, since they grow by the same length and the strip carved from
    // the waste is a single rectangle.
    if (lS.End() != lRightX) return false;
    lTopY = std::min(lTopY, lS.Y);
    lBottomY = std::max(lBottomY, lS.Bottom());
  }
  const std::int64_t lExt = RightExtension(aC, lStair, lRightX, lTopY, lBottomY);
  if (lExt <= 0) return false;
  TVelmarStairWaste lCopy = lStair;
  for (TVelmarRect& lS : lCopy.Steps) lS.RectLength += lExt;
  if (!IsValidReusableStair(aC, lCopy) || !StairStepsFreeOfCrossingCuts(aC, lCopy)) return false;
  // Taken before the first change and only once, so it holds the layout as it was before all
  // extensions of this run.
  if (aTakeSnapshot && !aSnapshot) aSnapshot = TakeLayoutSnapshot(aC);
  CarveRectFromWaste(aC, {lRightX, lTopY, lExt, lBottomY - lTopY});
  aC.ReusableWaste[aI].Steps = std::move(lCopy.Steps);
  // Must follow the new steps, as the inner cuts are looked up against the enlarged stair.
  RemoveStairInnerCuts(aC, aC.ReusableWaste[aI]);
  return true;
}

}  // namespace

bool ExtendStairsIntoRightWaste(TKvVelmarCandidate& aCandidate, bool aTakeSnapshot,
                                std::optional<TVelmarLayoutSnapshot>& aSnapshot) {
  aSnapshot.reset();
  if (!aCandidate.Material.Reusable.Enabled || aCandidate.ReusableWaste.empty() || aCandidate.Waste.empty()) {
    return false;
  }
  if (aCandidate.ReusableWaste.size() <= 1 && !aTakeSnapshot) return false;
  bool lAny = false;
  // After each success the search restarts at the first remnant, as the waste has changed. Every
  // extension uses up some waste, so the loop ends.
  for (bool lChanged = true; lChanged;) {
    lChanged = false;
    for (std::size_t lI = 0; lI < aCandidate.ReusableWaste.size() && !lChanged; ++lI) {
      lChanged = TryExtendRight(aCandidate, lI, aTakeSnapshot, aSnapshot);
    }
    lAny = lAny || lChanged;
  }
  if (!lAny) aSnapshot.reset();
  return lAny;
}

namespace {

struct TStepRef {
  std::size_t Stair = 0;
  std::size_t Step = 0;
};

template <typename TPred>
std::optional<TStepRef> FirstStep(const TKvVelmarCandidate& aC, TPred aPred) {
  for (std::size_t lI = 0; lI < aC.ReusableWaste.size(); ++lI) {
    const auto& lSteps = aC.ReusableWaste[lI].Steps;
    for (std::size_t lJ = 0; lJ < lSteps.size(); ++lJ) {
      if (aPred(lI, lJ, lSteps[lJ])) return TStepRef{lI, lJ};
    }
  }
  return std::nullopt;
}

// Moves the line between an upper step S and a lower step T down by the height of the waste left
// of T. With waste 300 x 50 at (1000, 400), S from X 1000 to 2000 and Y 100 to 400, and T from X
// 1300 to 2000 and Y 400 to 700, S then ends at 450 and T starts there.
bool TryBoundary(TKvVelmarCandidate& aC, std::size_t aW) {
  const TVelmarRect lW = aC.Waste[aW];
  if (lW.RectLength <= 0 || lW.RectWidth <= 0) return false;
  const auto lS = FirstStep(aC, [&](std::size_t, std::size_t, const TVelmarRect& aS) {
    return aS.Bottom() == lW.Y && aS.X == lW.X && aS.End() >= lW.End();
  });
  if (!lS) return false;
  const TVelmarRect lSRect = aC.ReusableWaste[lS->Stair].Steps[lS->Step];
  const auto lT = FirstStep(aC, [&](std::size_t aI, std::size_t aJ, const TVelmarRect& aT) {
    if (aI == lS->Stair && aJ == lS->Step) return false;
    // T must be taller than the waste, or nothing of it would remain after the shift.
    return aT.Y == lW.Y && aT.X == lW.End() && aT.End() == lSRect.End() && aT.RectWidth > lW.RectWidth;
  });
  if (!lT) return false;
  TVelmarStairWaste lCopyS = aC.ReusableWaste[lS->Stair];
  lCopyS.Steps[lS->Step].RectWidth += lW.RectWidth;
  const bool lSame = lT->Stair == lS->Stair;
  TVelmarStairWaste lCopyT = lSame ? TVelmarStairWaste{} : aC.ReusableWaste[lT->Stair];
  // When both steps belong to one stair, both edits go into the same copy, so it is validated and
  // stored as a whole.
  TVelmarRect& lTRect = (lSame ? lCopyS : lCopyT).Steps[lT->Step];
  lTRect.Y += lW.RectWidth;
  lTRect.RectWidth -= lW.RectWidth;
  if (!IsValidReusableStair(aC, lCopyS) || (!lSame && !IsValidReusableStair(aC, lCopyT))) return false;
  aC.ReusableWaste[lS->Stair].Steps = std::move(lCopyS.Steps);
  if (!lSame) aC.ReusableWaste[lT->Stair].Steps = std::move(lCopyT.Steps);
  aC.Waste.erase(aC.Waste.begin() + static_cast<std::ptrdiff_t>(aW));
  RemoveStairInnerCuts(aC, aC.ReusableWaste[lS->Stair]);
  if (!lSame) RemoveStairInnerCuts(aC, aC.ReusableWaste[lT->Stair]);
  return true;
}

}  // namespace

// Absorbs at most one waste rectangle per call, so a true result does not mean that none is left.
bool AbsorbBoundaryWaste(TKvVelmarCandidate& aCandidate) {
  if (!aCandidate.Material.Reusable.Enabled || aCandidate.Waste.empty()) return false;
  for (std::size_t lW = aCandidate.Waste.size(); lW-- > 0;) {
    if (TryBoundary(aCandidate, lW)) return true;
  }
  return false;
}
