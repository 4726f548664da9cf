/*
 * Decides whether a layout may stand by comparing its cuts and plain waste with the limits of
 * roll, material and device. The spacing test sorts the cuts of each direction by line and looks
 * for close neighbours, while the two edge gates work alike, one per axis, from the same combined
 * edge distances. Nothing here changes the candidate. A null candidate passes the spacing and edge
 * gates and fails only where separability is asked.
 */
#include "Velmar/Finish/uKvVelmarLayoutGates.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <tuple>

#include "Velmar/Stairs/uKvVelmarGuillotine.h"

TVelmarCutInterval VelmarCutInterval(const TVelmarCut& aCut) {
  if (aCut.Direction == vcdHorizontal) return {aCut.Y1, std::min(aCut.X1, aCut.X2), std::max(aCut.X1, aCut.X2)};
  return {aCut.X1, std::min(aCut.Y1, aCut.Y2), std::max(aCut.Y1, aCut.Y2)};
}

bool CutIntervalsSpaced(std::vector<TVelmarCutInterval>& aIntervals, std::int64_t aKerf, std::int64_t aMinCutDistance) {
  if (aIntervals.size() < 2) return true;
  std::stable_sort(aIntervals.begin(), aIntervals.end(),
                   [](const TVelmarCutInterval& aA, const TVelmarCutInterval& aB) {
                     return std::tie(aA.Line, aA.Span0, aA.Span1) < std::tie(aB.Line, aB.Span0, aB.Span1);
                   });
  const std::int64_t lLimit = aKerf + aMinCutDistance;
  for (std::size_t lI = 0; lI < aIntervals.size(); ++lI) {
    const TVelmarCutInterval& lA = aIntervals[lI];
    for (std::size_t lJ = lI + 1; lJ < aIntervals.size(); ++lJ) {
      const TVelmarCutInterval& lB = aIntervals[lJ];
      const std::int64_t lD = lB.Line - lA.Line;
      if (lD == 0) continue;
      // The sort makes the distance grow with lJ, so no later line can be too close to lA either.
      if (lD >= lLimit) break;
      // Spans that only touch end to end do not overlap, since the comparison is strict.
      if (std::max(lA.Span0, lB.Span0) < std::min(lA.Span1, lB.Span1) && lD != aKerf) return false;
    }
  }
  return true;
}

namespace {

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool SpacingOK(const TKvVelmarCandidate& aC) {
  if (aC.Device.MinCutDistance <= 0) return true;
  std::vector<TVelmarCutInterval> lHorizontal;
  std::vector<TVelmarCutInterval> lVertical;
  for (const TVelmarCut& lCut : aC.Cuts) {
    (lCut.Direction == vcdHorizontal ? lHorizontal : lVertical).push_back(VelmarCutInterval(lCut));
  }
  return CutIntervalsSpaced(lHorizontal, aC.Material.Kerf, aC.Device.MinCutDistance) &&
         CutIntervalsSpaced(lVertical, aC.Material.Kerf, aC.Device.MinCutDistance);
}

}  // namespace

bool DerivedParallelCutSpacingOK(const TKvVelmarCandidate* aCandidate, TVelmarSpacingCounters* aCounters) {
  if (aCounters == nullptr) return aCandidate == nullptr || SpacingOK(*aCandidate);
  ++aCounters->Calls;
  const std::int64_t lStart = NowMs();
  const bool lOk = aCandidate == nullptr || SpacingOK(*aCandidate);
  aCounters->Ms += NowMs() - lStart;
  if (!lOk) ++aCounters->Rejects;
  return lOk;
}

bool EdgeGateOK(const TKvVelmarCandidate* aCandidate) {
  if (aCandidate == nullptr || aCandidate->Switches.NoEdgeGate) return true;
  const TKvVelmarCandidate& lC = *aCandidate;
  const TVelmarEdging lE = CombineMinEdgeDistances(lC.Roll, lC.Material, lC.Device);
  if (lE.Top <= 0 && lE.Bottom <= 0) return true;
  const std::int64_t lWidth = lC.Roll.RollWidth;
  for (const TVelmarRect& lW : lC.Waste) {
    if (lW.RectWidth <= 0) continue;
    // Edges are matched within one unit. Waste that reaches both the top and the bottom edge meets
    // neither branch and is exempt.
    if (std::llabs(lW.Bottom() - lWidth) <= 1 && lW.Y >= 2) {
      if (lE.Bottom > 0 && lW.RectWidth < lE.Bottom) return false;
    } else if (lW.Y <= 1 && lW.Bottom() < lWidth - 1) {
      if (lE.Top > 0 && lW.RectWidth < lE.Top) return false;
    }
  }
  for (const TVelmarCut& lCut : lC.Cuts) {
    if (lCut.Direction != vcdHorizontal) continue;
    // A cut on the roll edge itself passes. With a top distance of 20, a cut at 12 fails and one
    // at 20 passes.
    if (lE.Top > 0 && lCut.Y1 > 0 && lCut.Y1 < lE.Top) return false;
    if (lE.Bottom > 0 && lWidth - lCut.Y1 > 0 && lWidth - lCut.Y1 < lE.Bottom) return false;
    if (lE.Top > 0 && CutConflictsWithStockHole(lC.Roll, lCut, lE.Top)) return false;
  }
  return true;
}

bool LengthEdgeGateOK(const TKvVelmarCandidate* aCandidate) {
  if (aCandidate == nullptr || aCandidate->Switches.NoEdgeGate) return true;
  const TKvVelmarCandidate& lC = *aCandidate;
  const TVelmarEdging lE = CombineMinEdgeDistances(lC.Roll, lC.Material, lC.Device);
  if (lE.Left <= 0 && lE.Right <= 0) return true;
  const std::int64_t lLength = lC.Roll.RollLength;
  for (const TVelmarRect& lW : lC.Waste) {
    if (lW.RectLength <= 0) continue;
    const bool lAtStart = lW.X <= 1;
    const bool lAtEnd = std::llabs(lW.End() - lLength) <= 1;
    // Waste that runs the whole length of the roll is held to neither limit.
    if (lAtStart && lW.End() < lLength - 1 && lE.Left > 0 && lW.RectLength < lE.Left) return false;
    if (lAtEnd && !lAtStart && lE.Right > 0 && lW.RectLength < lE.Right) return false;
  }
  for (const TVelmarCut& lCut : lC.Cuts) {
    if (lCut.Direction != vcdVertical) continue;
    // A distance above 0 and below lE.Left already implies a positive limit, so none is tested
    // for.
    if (lCut.X1 > 0 && lCut.X1 < lE.Left) return false;
    if (lLength - lCut.X1 > 0 && lLength - lCut.X1 < lE.Right) return false;
  }
  return true;
}

bool CandidateDecomposable(const TKvVelmarCandidate* aCandidate) {
  return aCandidate != nullptr && IsGuillotineDecomposable(*aCandidate);
}

bool CandidateLayoutAcceptable(const TKvVelmarCandidate* aCandidate, TVelmarSpacingCounters* aCounters) {
  return DerivedParallelCutSpacingOK(aCandidate, aCounters) && EdgeGateOK(aCandidate) && LengthEdgeGateOK(aCandidate);
}

bool CandidateAcceptable(const TKvVelmarCandidate* aCandidate, TVelmarSpacingCounters* aCounters) {
  // Separability runs first, so a layout that fails it never reaches the spacing counters.
  return CandidateDecomposable(aCandidate) && CandidateLayoutAcceptable(aCandidate, aCounters);
}
