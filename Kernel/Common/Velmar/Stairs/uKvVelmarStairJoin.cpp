/*
 * Looks for pairs of remnants that form one right-aligned stair and swaps them in the candidate.
 * The two public operations check the switches and let SweepStairs call TryJoin or TryFiller for a
 * stair index. Those two test the geometry and build a proposal, TryReplacePair asks the
 * alternatives whether a replacement is to be had, and CommitStairReplacement writes it back.
 * Until that commit the remnant list is only read, so a refused pair leaves it as it was.
 */
#include "Velmar/Stairs/uKvVelmarStairJoin.h"

#include <algorithm>
#include <cstdint>

#include "Velmar/Stairs/uKvVelmarRemnantMerge.h"
#include "Velmar/Stairs/uKvVelmarShapeFamilies.h"
#include "Velmar/Stairs/uKvVelmarStairAltSet.h"
#include "Velmar/Stairs/uKvVelmarStairRules.h"
#include "Velmar/Stairs/uKvVelmarStairShapes.h"
#include "Velmar/Stairs/uKvVelmarStairTrim.h"

// aTarget must hold at least one stair, and aStair and aIndex must differ.
void CommitStairReplacement(TKvVelmarCandidate& aCandidate, std::size_t aStair, std::size_t aIndex,
                            const std::vector<TVelmarRect>& aWaste, std::vector<TVelmarStairWaste>& aTarget) {
  std::vector<TVelmarStairWaste>& lList = aCandidate.ReusableWaste;
  // The first stair is stored before the erase, while aStair still points at the right element.
  lList[aStair] = std::move(aTarget[0]);
  lList.erase(lList.begin() + static_cast<std::ptrdiff_t>(aIndex));
  const std::size_t lFirstNew = lList.size();
  for (std::size_t lI = 1; lI < aTarget.size(); ++lI) lList.push_back(std::move(aTarget[lI]));
  aTarget.clear();
  aCandidate.Waste.insert(aCandidate.Waste.end(), aWaste.begin(), aWaste.end());
  // Erasing a lower index shifts the stair down by one: with aStair 4 and aIndex 1 it now sits at
  // 3.
  const std::size_t lKept = aStair > aIndex ? aStair - 1 : aStair;
  RemoveStairInnerCuts(aCandidate, lList[lKept]);
  for (std::size_t lI = lFirstNew; lI < lList.size(); ++lI) RemoveStairInnerCuts(aCandidate, lList[lI]);
}

namespace {

// Offers aProposal in place of remnants aI and aJ: first as one stair covering their region, then, while the
// centre-of-gravity alternatives are active and only the lift or centre-of-gravity rule stands in the way, as fewer
// remnants. True when the remnants were replaced.
bool TryReplacePair(TKvVelmarCandidate& aC, std::size_t aI, std::size_t aJ, const TVelmarStairWaste& aProposal) {
  const std::vector<int> lSources = {static_cast<int>(aI), static_cast<int>(aJ)};
  std::vector<TVelmarRect> lWaste;
  std::vector<TVelmarStairWaste> lTarget;
  if (FullCoverageAlternative(aC, aProposal, lSources, lWaste, lTarget) && !lTarget.empty()) {
    CommitStairReplacement(aC, aI, aJ, lWaste, lTarget);
    return true;
  }
  // The failed first attempt may have left entries in both lists.
  lWaste.clear();
  lTarget.clear();
  // This copy only serves the question below, so its cut pieces are not collected; the alternative
  // itself still gets the untrimmed proposal.
  TVelmarStairWaste lRepaired = aProposal;
  TrimStairToStepLimits(aC.Material.Reusable, lRepaired, nullptr, true);
  if (!FailsOnlyByLiftOrCog(aC, lRepaired)) return false;
  if (!FewerRemnantsAlternative(aC, aProposal, lSources, lWaste, lTarget) || lTarget.empty()) return false;
  CommitStairReplacement(aC, aI, aJ, lWaste, lTarget);
  return true;
}

bool IsOneStep(const TVelmarStairWaste& aStair) { return aStair.Steps.size() == 1; }

bool TryJoin(TKvVelmarCandidate& aC, std::size_t aI, int aMaxSteps) {
  const TVelmarStairWaste& lA = aC.ReusableWaste[aI];
  if (lA.Orientation != soRightAligned || lA.Steps.empty()) return false;
  // A join always adds exactly one step, because the lengthened step is split in two.
  if (static_cast<int>(lA.Steps.size()) + 1 > aMaxSteps) return false;
  for (std::size_t lJ = 0; lJ < aC.ReusableWaste.size(); ++lJ) {
    const TVelmarStairWaste& lB = aC.ReusableWaste[lJ];
    if (lJ == aI || lB.Orientation != soRightAligned || !IsOneStep(lB) || lB.Steps[0].RectLength <= 0) continue;
    const TVelmarRect lb = lB.Steps[0];
    for (std::size_t lK = 0; lK < lA.Steps.size(); ++lK) {
      const TVelmarRect& lS = lA.Steps[lK];
      // Take a step at X 400, Y 100, 600 long and 300 wide, and a remnant at X 100, Y 200, 300
      // long and 200 wide. They meet at X 400 and share the bottom 400, so the lower part becomes
      // 900 by 200 at X 100 and the upper part 600 by 100 at X 400, both ending at X 1000.
      if (lb.End() != lS.X || lb.Bottom() != lS.Bottom() || lS.Y >= lb.Y) continue;
      const TVelmarRect lLower{lb.X, lb.Y, lS.RectLength + lb.RectLength, lb.RectWidth};
      const TVelmarRect lUpper{lS.X, lS.Y, lS.RectLength, lb.Y - lS.Y};
      // Steps run from the bottom up and must get strictly shorter, so the lengthened step has to
      // stay below the length of the step under it.
      if (lK > 0 && lLower.RectLength >= lA.Steps[lK - 1].RectLength) continue;
      TVelmarStairWaste lP = lA;
      lP.Steps[lK] = lLower;
      lP.Steps.insert(lP.Steps.begin() + static_cast<std::ptrdiff_t>(lK) + 1, lUpper);
      // Leave at once after a replacement: lA and lB refer to elements of the list that has just
      // changed.
      if (TryReplacePair(aC, aI, lJ, lP)) return true;
    }
  }
  return false;
}

// The joined stair of A (index aI) and the filler b right of it, when b fits; none otherwise.
bool FillerProposal(const TKvVelmarCandidate& aC, const TVelmarStairWaste& aA, const TVelmarRect& aB, int aMaxSteps,
                    TVelmarStairWaste& aP) {
  const TVelmarReusableConfig& lR = aC.Material.Reusable;
  const std::int64_t lRightX = aA.Steps[0].End();
  const std::int64_t lBottomY = aA.Steps[0].Bottom();
  std::int64_t lTopY = lBottomY;
  for (const TVelmarRect& lS : aA.Steps) lTopY = std::min(lTopY, lS.Y);
  // The filler has to reach at least the top of the stair, otherwise the upper steps would be
  // lengthened over area it does not have.
  if (aB.X != lRightX || aB.Bottom() != lBottomY || aB.Y > lTopY) return false;
  const std::int64_t lExtra = lTopY - aB.Y;
  if (lExtra > 0) {
    // Only a filler with excess height costs a step; one level with the stair passes even at the
    // step limit.
    if (static_cast<int>(aA.Steps.size()) + 1 > aMaxSteps) return false;
    if (lR.MinLongerLength > 0 && aB.RectLength < lR.MinLongerLength) return false;
    if (!FitsMaxSides(lR, lExtra, aB.RectLength)) return false;
  }
  for (const TVelmarRect& lS : aA.Steps) {
    if (!FitsMaxSides(lR, lS.RectWidth, lS.RectLength + aB.RectLength)) return false;
  }
  aP = aA;
  // Adding the same length to each step keeps their falling order. With steps of 500 and 300, the
  // stair's top at Y 100 and a filler 200 long from Y 50, the steps become 700 and 500, and a top
  // step 200 long and 50 wide follows.
  for (TVelmarRect& lS : aP.Steps) lS.RectLength += aB.RectLength;
  if (lExtra > 0) aP.Steps.push_back({lRightX, aB.Y, aB.RectLength, lExtra});
  return true;
}

bool TryFiller(TKvVelmarCandidate& aC, std::size_t aI, int aMaxSteps) {
  const TVelmarStairWaste& lA = aC.ReusableWaste[aI];
  if (lA.Orientation != soRightAligned || lA.Steps.empty()) return false;
  const std::int64_t lRightX = lA.Steps[0].End();
  // The filler touches the whole stair only when all steps end at the same X.
  if (std::any_of(lA.Steps.begin(), lA.Steps.end(), [&](const TVelmarRect& aS) { return aS.End() != lRightX; })) {
    return false;
  }
  for (std::size_t lJ = 0; lJ < aC.ReusableWaste.size(); ++lJ) {
    if (lJ == aI || !IsOneStep(aC.ReusableWaste[lJ])) continue;
    TVelmarStairWaste lP;
    if (!FillerProposal(aC, lA, aC.ReusableWaste[lJ].Steps[0], aMaxSteps, lP)) continue;
    if (TryReplacePair(aC, aI, lJ, lP)) return true;
  }
  return false;
}

}  // namespace

bool JoinSingleStepRemnantsIntoStairs(TKvVelmarCandidate& aCandidate) {
  const TVelmarReusableConfig& lR = aCandidate.Material.Reusable;
  if (!lR.Enabled || !lR.AllowStairs || aCandidate.ReusableWaste.size() <= 1) return false;
  // On a roll that allows no stairs this is 1, and TryJoin then refuses each stair.
  const int lMaxSteps = MaxStairSteps(aCandidate.Roll, lR);
  return SweepStairs(aCandidate, [&](std::size_t aI) { return TryJoin(aCandidate, aI, lMaxSteps); });
}

bool AbsorbRightFillerRemnants(TKvVelmarCandidate& aCandidate) {
  const TVelmarReusableConfig& lR = aCandidate.Material.Reusable;
  if (aCandidate.Switches.NoFillerStep || !lR.Enabled || !lR.AllowStairs) return false;
  if (aCandidate.ReusableWaste.size() <= 1) return false;
  const int lMaxSteps = MaxStairSteps(aCandidate.Roll, lR);
  return SweepStairs(aCandidate, [&](std::size_t aI) { return TryFiller(aCandidate, aI, lMaxSteps); });
}
