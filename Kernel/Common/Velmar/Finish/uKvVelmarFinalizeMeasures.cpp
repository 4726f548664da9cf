/*
 * Gives the finishing stages their means of judging a change: take a snapshot, let the stage work,
 * compare the score or the lists, and restore the snapshot if the change does not pay. Scores are
 * computed from the candidate's current lists and nothing is cached, so the cuts must match the
 * remnants before a score is read.
 */
#include "Velmar/Finish/uKvVelmarFinalizeMeasures.h"

#include <algorithm>

#include "Base/uKvUnitScales.h"
#include "Velmar/Stairs/uKvVelmarRemnantValue.h"
#include "Velmar/Stairs/uKvVelmarStairRules.h"

namespace {

// Wrapping arithmetic: the products and sums are taken modulo 2^64.
std::uint64_t U(std::int64_t aValue) { return static_cast<std::uint64_t>(aValue); }

}  // namespace

// Unsigned sums wrap by definition, where signed ones would be undefined. A single waste rectangle
// at (0, 0) of 10 by 5 without stairs gives 10000019 + 230 + 145 + 31 = 10000425. The position
// terms depend only on how many entries there are, so swapping two waste rectangles keeps the sum;
// a stair's orientation does not enter it.
std::int64_t LayoutSignature(const TKvVelmarCandidate& aCandidate) {
  std::uint64_t lSum = U(static_cast<std::int64_t>(aCandidate.ReusableWaste.size())) * 100003u +
                       U(static_cast<std::int64_t>(aCandidate.Waste.size())) * 10000019u;
  std::uint64_t lK = 0;
  for (const TVelmarStairWaste& lStair : aCandidate.ReusableWaste) {
    ++lK;
    lSum += lK * 7u + U(static_cast<std::int64_t>(lStair.Steps.size())) * 3u;
    std::uint64_t lJ = 0;
    for (const TVelmarRect& lS : lStair.Steps) {
      ++lJ;
      lSum += U(lS.X) * 3u + U(lS.Y) * 5u + U(lS.RectLength) * 7u + U(lS.RectWidth) * 11u + lJ * 13u;
    }
  }
  lK = 0;
  for (const TVelmarRect& lW : aCandidate.Waste) {
    ++lK;
    lSum += U(lW.X) * 17u + U(lW.Y) * 19u + U(lW.RectLength) * 23u + U(lW.RectWidth) * 29u + lK * 31u;
  }
  return static_cast<std::int64_t>(lSum);
}

std::int64_t TotalCutLength(const std::vector<TVelmarCut>& aCuts) {
  std::int64_t lSum = 0;
  for (const TVelmarCut& lCut : aCuts) lSum += VelmarCutLength(lCut);
  return lSum;
}

double RemnantTiebreak(const TKvVelmarCandidate& aCandidate) {
  const TVelmarReusableConfig& lR = aCandidate.Material.Reusable;
  const double lBase = aCandidate.Device.ReuseCost + aCandidate.Material.ReuseCost;
  double lValue = TotalRemnantHandlingCost(static_cast<int>(aCandidate.ReusableWaste.size()), lR, lBase,
                                           aCandidate.Switches.NoRemnBudget);
  // The conversion to double comes before the division, so fractions of a metre are kept. Cuts of
  // 3 m in all at rates of 0.5 and 0.25 add 2.25.
  lValue += static_cast<double>(TotalCutLength(aCandidate.Cuts)) / KvUnitsPerMeter *
            (aCandidate.Device.CutCostPerMeter + aCandidate.Material.CutCostPerMeter);
  if (lR.LargeMachineExtraSetupCost > 0) lValue += SumStairLargeMachineSetupCost(aCandidate.ReusableWaste, lR);
  return lValue;
}

double RemnantScore(const TKvVelmarCandidate& aCandidate) {
  return CandidateRemnantValue(aCandidate) - RemnantTiebreak(aCandidate);
}

TVelmarLayoutSnapshot TakeLayoutSnapshot(const TKvVelmarCandidate& aCandidate) {
  // The values must follow the field order of the snapshot: Waste and Absorbed have the same type,
  // so swapping them would still compile.
  return {aCandidate.ReusableWaste, aCandidate.Waste, aCandidate.AbsorbedWaste, aCandidate.Cuts};
}

// Only the four lists go back; scores and suggested remnants keep their current values. The
// snapshot is copied, not moved from, and can be restored again.
void RestoreLayoutSnapshot(TKvVelmarCandidate& aCandidate, const TVelmarLayoutSnapshot& aSnapshot) {
  aCandidate.ReusableWaste = aSnapshot.Stairs;
  aCandidate.Waste = aSnapshot.Waste;
  aCandidate.AbsorbedWaste = aSnapshot.Absorbed;
  aCandidate.Cuts = aSnapshot.Cuts;
}

bool StairsEqual(const TVelmarStairWaste& aA, const TVelmarStairWaste& aB) {
  return aA.Orientation == aB.Orientation && aA.Steps == aB.Steps;
}

bool RemnantsAndWasteMatch(const TKvVelmarCandidate& aCandidate, const TVelmarLayoutSnapshot& aSnapshot) {
  const auto& lStairs = aCandidate.ReusableWaste;
  // The sizes must be compared first, because this form of std::equal reads as many snapshot
  // entries as the candidate has stairs.
  return lStairs.size() == aSnapshot.Stairs.size() &&
         std::equal(lStairs.begin(), lStairs.end(), aSnapshot.Stairs.begin(), StairsEqual) &&
         aCandidate.Waste == aSnapshot.Waste;
}

bool MatchesSnapshot(const TKvVelmarCandidate& aCandidate, const TVelmarLayoutSnapshot& aSnapshot) {
  return RemnantsAndWasteMatch(aCandidate, aSnapshot) && aCandidate.AbsorbedWaste == aSnapshot.Absorbed &&
         aCandidate.Cuts == aSnapshot.Cuts;
}
