#include "Velmar/Finish/uKvVelmarSuggested.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include <fmt/format.h>

#include "Velmar/Stairs/uKvVelmarRemnantMerge.h"
#include "Velmar/Stairs/uKvVelmarRemnantValue.h"
#include "Velmar/Stairs/uKvVelmarStairRules.h"

// The growth rule. One growth takes the part of one working rectangle W that widens the stair in one of four ways,
// tried for each W in list order and, per W, in this order:
//   right: W starts at the stair's right edge and spans all its rows: every step gets longer by W's reach;
//   down:  W lies directly under the bottom step over its whole length: the bottom step gets wider downward;
//   up:    W lies directly over the top step over its whole length: the top step gets wider upward;
//   left:  W ends at a step's left edge and spans its rows: that step gets longer leftward.
// Each growth is held to the maximum length or width of the step's position, and kept only when the grown stair
// still passes the stair rules (strips, holes, step limits, lift and centre of gravity); otherwise that W is left
// for the next one. The part of W taken leaves the working waste, the rest of W stays in it. After every growth the
// search starts again from the first W, and it ends when no W gives anything. Steps are never added or removed, so
// the stair keeps its step count (within the step cap) and contains its source steps; only as many stairs as the
// sheet's remnant cap allows are grown (see BuildSuggestionsInOrder).
namespace {

struct TGrowthTry {
  TVelmarStairWaste Stair;
  TVelmarRect Taken;
};

std::int64_t Cap(std::int64_t aWanted, std::int64_t aMax, std::int64_t aHave) {
  return aMax > 0 ? std::min(aWanted, aMax - aHave) : aWanted;
}

TVelmarStepLimits Limits(const TKvVelmarCandidate& aC, const TVelmarStairWaste& aStair, std::size_t aI) {
  const int lN = static_cast<int>(aStair.Steps.size());
  return StairStepLimits(aC.Material.Reusable, StairStepPosition(static_cast<int>(aI), lN));
}

std::optional<TGrowthTry> GrowRight(const TKvVelmarCandidate& aC, const TVelmarStairWaste& aS, const TVelmarRect& aW) {
  const std::int64_t lRight = aS.Steps[0].End();
  std::int64_t lTop = aS.Steps.back().Y;
  std::int64_t lBottom = aS.Steps[0].Bottom();
  if (aW.X != lRight || aW.Y > lTop || aW.Bottom() < lBottom) return std::nullopt;
  std::int64_t lExt = aW.RectLength;
  for (std::size_t lI = 0; lI < aS.Steps.size(); ++lI) {
    lExt = Cap(lExt, Limits(aC, aS, lI).MaxLength, aS.Steps[lI].RectLength);
  }
  if (lExt <= 0) return std::nullopt;
  TGrowthTry lT{aS, {lRight, lTop, lExt, lBottom - lTop}};
  for (TVelmarRect& lStep : lT.Stair.Steps) lStep.RectLength += lExt;
  return lT;
}

std::optional<TGrowthTry> GrowDown(const TKvVelmarCandidate& aC, const TVelmarStairWaste& aS, const TVelmarRect& aW) {
  const TVelmarRect& lS0 = aS.Steps[0];
  if (aW.Y != lS0.Bottom() || aW.X > lS0.X || aW.End() < lS0.End()) return std::nullopt;
  const std::int64_t lAdd = Cap(aW.RectWidth, Limits(aC, aS, 0).MaxWidth, lS0.RectWidth);
  if (lAdd <= 0) return std::nullopt;
  TGrowthTry lT{aS, {lS0.X, lS0.Bottom(), lS0.RectLength, lAdd}};
  lT.Stair.Steps[0].RectWidth += lAdd;
  return lT;
}

std::optional<TGrowthTry> GrowUp(const TKvVelmarCandidate& aC, const TVelmarStairWaste& aS, const TVelmarRect& aW) {
  const std::size_t lTopIdx = aS.Steps.size() - 1;
  const TVelmarRect& lTop = aS.Steps[lTopIdx];
  if (aW.Bottom() != lTop.Y || aW.X > lTop.X || aW.End() < lTop.End()) return std::nullopt;
  const std::int64_t lAdd = Cap(aW.RectWidth, Limits(aC, aS, lTopIdx).MaxWidth, lTop.RectWidth);
  if (lAdd <= 0) return std::nullopt;
  TGrowthTry lT{aS, {lTop.X, lTop.Y - lAdd, lTop.RectLength, lAdd}};
  lT.Stair.Steps[lTopIdx].Y -= lAdd;
  lT.Stair.Steps[lTopIdx].RectWidth += lAdd;
  return lT;
}

std::optional<TGrowthTry> GrowLeft(const TKvVelmarCandidate& aC, const TVelmarStairWaste& aS, const TVelmarRect& aW,
                                   std::size_t aI) {
  const TVelmarRect& lS = aS.Steps[aI];
  if (aW.End() != lS.X || aW.Y > lS.Y || aW.Bottom() < lS.Bottom()) return std::nullopt;
  const std::int64_t lAdd = Cap(aW.RectLength, Limits(aC, aS, aI).MaxLength, lS.RectLength);
  if (lAdd <= 0) return std::nullopt;
  TGrowthTry lT{aS, {lS.X - lAdd, lS.Y, lAdd, lS.RectWidth}};
  lT.Stair.Steps[aI].X -= lAdd;
  lT.Stair.Steps[aI].RectLength += lAdd;
  return lT;
}

// The first growth that W allows and the stair rules accept.
std::optional<TGrowthTry> FirstGrowth(const TKvVelmarCandidate& aC, const TVelmarStairWaste& aS,
                                      const TVelmarRect& aW) {
  std::vector<std::optional<TGrowthTry>> lTries = {GrowRight(aC, aS, aW), GrowDown(aC, aS, aW), GrowUp(aC, aS, aW)};
  for (std::size_t lI = 0; lI < aS.Steps.size(); ++lI) lTries.push_back(GrowLeft(aC, aS, aW, lI));
  for (std::optional<TGrowthTry>& lTry : lTries) {
    if (lTry && CheckReusableStair(aC, lTry->Stair, false)) return lTry;
  }
  return std::nullopt;
}

// Replaces aWorking[aIndex] by its parts outside aTaken (which lies inside it).
void TakeFromWorking(std::vector<TVelmarRect>& aWorking, std::size_t aIndex, const TVelmarRect& aTaken) {
  const TVelmarRect lW = aWorking[aIndex];
  aWorking.erase(aWorking.begin() + static_cast<std::ptrdiff_t>(aIndex));
  if (lW.Y < aTaken.Y) aWorking.push_back({lW.X, lW.Y, lW.RectLength, aTaken.Y - lW.Y});
  if (aTaken.Bottom() < lW.Bottom())
    aWorking.push_back({lW.X, aTaken.Bottom(), lW.RectLength, lW.Bottom() - aTaken.Bottom()});
  if (lW.X < aTaken.X) aWorking.push_back({lW.X, aTaken.Y, aTaken.X - lW.X, aTaken.RectWidth});
  if (aTaken.End() < lW.End()) aWorking.push_back({aTaken.End(), aTaken.Y, lW.End() - aTaken.End(), aTaken.RectWidth});
}

bool ContainsSource(const TVelmarStairWaste& aGrown, const TVelmarStairWaste& aSource) {
  if (aGrown.Orientation != soRightAligned || aGrown.Steps.size() != aSource.Steps.size()) return false;
  for (std::size_t lI = 0; lI < aGrown.Steps.size(); ++lI) {
    const TVelmarRect& lG = aGrown.Steps[lI];
    const TVelmarRect& lS = aSource.Steps[lI];
    if (lG.X > lS.X || lG.Y > lS.Y || lG.End() < lS.End() || lG.Bottom() < lS.Bottom()) return false;
  }
  return true;
}

// A one-step suggestion longer than the step maximum is cut back, keeping its right end where it can; then it must
// pass the stair rules (or have no steps left).
bool AcceptSuggestion(const TKvVelmarCandidate& aC, TVelmarStairWaste& aCopy, const TVelmarStairWaste& aSource) {
  const std::int64_t lMax = aC.Material.Reusable.MaxStepLength;
  if (aCopy.Steps.size() == 1 && lMax > 0 && aCopy.Steps[0].RectLength > lMax) {
    TVelmarRect& lStep = aCopy.Steps[0];
    lStep.X = std::max(lStep.X, aSource.Steps[0].End() - lMax);
    lStep.RectLength = lMax;
  }
  return aCopy.Steps.empty() || CheckReusableStair(aC, aCopy, false);
}

}  // namespace

void GrowSuggestedStair(const TKvVelmarCandidate& aCandidate, TVelmarStairWaste& aStair,
                        std::vector<TVelmarRect>& aWorking) {
  if (aStair.Orientation != soRightAligned || aStair.Steps.empty()) return;
  for (bool lGrew = true; lGrew;) {
    lGrew = false;
    for (std::size_t lW = 0; lW < aWorking.size() && !lGrew; ++lW) {
      std::optional<TGrowthTry> lTry = FirstGrowth(aCandidate, aStair, aWorking[lW]);
      if (!lTry) continue;
      aStair = std::move(lTry->Stair);
      TakeFromWorking(aWorking, lW, lTry->Taken);
      lGrew = true;
    }
  }
}

std::int64_t BuildSuggestionsInOrder(const TKvVelmarCandidate& aCandidate, const std::vector<TVelmarRect>& aWaste,
                                     const std::vector<int>& aOrder, std::vector<TVelmarStairWaste>& aTarget) {
  const std::vector<TVelmarStairWaste>& lSources = aCandidate.ReusableWaste;
  std::vector<TVelmarRect> lWorking = aWaste;
  std::vector<TVelmarStairWaste> lCopies(lSources.size());
  std::vector<bool> lMade(lSources.size(), false);
  const int lCap = aCandidate.Material.Reusable.MaxRemnantsPerSheet;
  int lGrown = 0;
  for (const int lIndex : aOrder) {
    const TVelmarStairWaste& lSource = lSources[static_cast<std::size_t>(lIndex)];
    if (lSource.Steps.empty()) continue;
    TVelmarStairWaste& lCopy = lCopies[static_cast<std::size_t>(lIndex)];
    lCopy = lSource;
    lMade[static_cast<std::size_t>(lIndex)] = true;
    if (lSource.Orientation != soRightAligned || (lCap >= 1 && lGrown >= lCap)) continue;
    ++lGrown;
    const std::vector<TVelmarRect> lSaved = lWorking;
    GrowSuggestedStair(aCandidate, lCopy, lWorking);
    if (!AcceptSuggestion(aCandidate, lCopy, lSource) || !ContainsSource(lCopy, lSource)) {
      lWorking = lSaved;
      lCopy = lSource;
    }
  }
  std::int64_t lGain = 0;
  for (std::size_t lI = 0; lI < lCopies.size(); ++lI) {
    if (!lMade[lI]) continue;
    lGain += lCopies[lI].TotalArea();
    aTarget.push_back(std::move(lCopies[lI]));
  }
  return lGain;
}

namespace {

std::vector<std::vector<int>> SearchOrders(const TKvVelmarCandidate& aC) {
  const int lN = static_cast<int>(aC.ReusableWaste.size());
  std::vector<int> lOrder(static_cast<std::size_t>(lN));
  std::iota(lOrder.begin(), lOrder.end(), 0);
  std::vector<std::vector<int>> lOrders;
  if (lN <= 4) {
    while (std::next_permutation(lOrder.begin(), lOrder.end())) lOrders.push_back(lOrder);
    return lOrders;
  }
  std::stable_sort(lOrder.begin(), lOrder.end(), [&](int aA, int aB) {
    return aC.ReusableWaste[static_cast<std::size_t>(aA)].TotalArea() >
           aC.ReusableWaste[static_cast<std::size_t>(aB)].TotalArea();
  });
  lOrders.push_back(lOrder);
  lOrders.emplace_back(lOrder.rbegin(), lOrder.rend());
  std::vector<int> lDown(static_cast<std::size_t>(lN));
  std::iota(lDown.rbegin(), lDown.rend(), 0);
  lOrders.push_back(lDown);
  return lOrders;
}

}  // namespace

int BuildSuggestedReusables(TKvVelmarCandidate& aCandidate) {
  aCandidate.SuggestedReusable.clear();
  if (!aCandidate.Material.Reusable.Enabled) return 0;
  std::vector<TVelmarRect> lWaste;
  for (const TVelmarRect& lW : aCandidate.Waste) {
    if (lW.RectLength <= 0 || lW.RectWidth <= 0) continue;
    if (IsSpliceAllowanceWaste(aCandidate, lW) || aCandidate.RectOverlapsStrip(lW)) continue;
    lWaste.push_back(lW);
  }
  const int lN = static_cast<int>(aCandidate.ReusableWaste.size());
  std::vector<int> lIdentity(static_cast<std::size_t>(lN));
  std::iota(lIdentity.begin(), lIdentity.end(), 0);
  const std::int64_t lIdentityGain =
      BuildSuggestionsInOrder(aCandidate, lWaste, lIdentity, aCandidate.SuggestedReusable);
  if (aCandidate.Switches.NoSugSearch || lN <= 1) return 0;
  const std::vector<std::vector<int>> lOrders = SearchOrders(aCandidate);
  std::int64_t lBest = lIdentityGain;
  const std::vector<int>* lWinner = nullptr;
  for (const std::vector<int>& lOrder : lOrders) {
    std::vector<TVelmarStairWaste> lTrial;
    const std::int64_t lGain = BuildSuggestionsInOrder(aCandidate, lWaste, lOrder, lTrial);
    if (lGain > lBest) {
      lBest = lGain;
      lWinner = &lOrder;
    }
  }
  if (lWinner != nullptr) {
    aCandidate.SuggestedReusable.clear();
    BuildSuggestionsInOrder(aCandidate, lWaste, *lWinner, aCandidate.SuggestedReusable);
    if (aCandidate.Switches.SugTrace && aCandidate.CogTrace != nullptr) {
      aCandidate.CogTrace->AddLine(
          fmt::format("SUG-ORDER win: n={} best={} gain-vs-identity={}", lN, lBest, lBest - lIdentityGain));
    }
  }
  return static_cast<int>(lOrders.size());
}
