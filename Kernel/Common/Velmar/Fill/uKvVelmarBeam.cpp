/*
 * Grows a roll layout by a beam search in which every state owns a cloned candidate and the pieces
 * still pending for it. SearchReuseAwareBeam expands the states of one level into the next, sorts
 * them and keeps the first few, while each accepted state is compared with a running best as soon
 * as it is made. RunReuseAwareBeam starts from a whole layout, RunStripRemovalRepair from one with
 * strips taken out; both check the layout first and then go through FillFrom. The optimizer
 * reference is shared for the charging of work and for the stop signal.
 */
#include "Velmar/Fill/uKvVelmarBeam.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Velmar/Finish/uKvVelmarJudge.h"
#include "Velmar/Finish/uKvVelmarLayoutGates.h"
#include "Velmar/Search/uKvVelmarPlanning.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "uZrExceptions.h"

double BeamProjection(const TKvVelmarCandidate& aCandidate) {
  return aCandidate.Income - aCandidate.WasteCost - aCandidate.CuttingCost;
}

// A positive comparison puts aA first, and the projection decides only between planning ties.
// Every state must hold a candidate, as both are dereferenced.
void SortBeamLevel(std::vector<TBeamState>& aLevel, int aOptionalBelow) {
  std::stable_sort(aLevel.begin(), aLevel.end(), [aOptionalBelow](const TBeamState& aA, const TBeamState& aB) {
    const int lPlanning = CompareCandidatePlanning(*aA.Cand, *aB.Cand, aOptionalBelow);
    if (lPlanning != 0) return lPlanning > 0;
    return aA.Proj > aB.Proj;
  });
}

// With fractions 0.5 and 0.75, axis 2, length 1000 and width 200 the result is X 500, Y 100, X
// 750, Y 150. Halves round away from zero.
std::vector<TVelmarLnsCutoff> VelmarLnsCutoffs(const std::vector<double>& aFractions, std::int64_t aAxis,
                                               const TVelmarRollConfig& aRoll) {
  std::vector<TVelmarLnsCutoff> lCutoffs;
  const auto lScaled = [](double aFraction, std::int64_t aLength) {
    return static_cast<std::int64_t>(std::llround(aFraction * static_cast<double>(aLength)));
  };
  for (const double lF : aFractions) {
    if (aAxis != 1) lCutoffs.push_back({false, lScaled(lF, aRoll.RollLength)});
    if (aAxis == 1 || aAxis == 2) lCutoffs.push_back({true, lScaled(lF, aRoll.RollWidth)});
  }
  return lCutoffs;
}

void TVelmarBeamSearch::ChargeCopy(std::size_t aPendingCount) {
  // With 10 units in total and 4 pending the charge is 10 - 4 + 1 = 7, so a fuller layout costs
  // more to copy.
  const std::int64_t lUnits =
      static_cast<std::int64_t>(theSetup.PlanningUnitTotal) - static_cast<std::int64_t>(aPendingCount) + 1;
  theOptimizer.AddDirectWork(0, 0, lUnits);
}

void TVelmarBeamSearch::ReuseBeamBest(const TBeamState& aState,
                                      std::unique_ptr<TVelmarOptimizerCandidate>& aBest) const {
  // The best gets a clone, because the state still needs its own candidate for the next level.
  if (IsBetterCandidate(aState.Cand.get(), aBest.get(), *theSetup.Judge))
    aBest = CloneCandidate(*aState.Cand, *theSetup.Judge);
}

void TVelmarBeamSearch::ExpandState(const TBeamState& aState, std::vector<TBeamState>& aNext,
                                    std::unique_ptr<TVelmarOptimizerCandidate>& aBest) {
  const TVelmarFillSteps& lSteps = *theSetup.Steps;
  const std::vector<TFreeRectRef> lRects = lSteps.CollectFreeRects(*aState.Cand, aState.Pending, false);
  for (const TFreeRectRef& lRect : lRects) {
    // The stop is tested once per rectangle, so the options of a rectangle already begun are still
    // worked through.
    if (Stopped()) return;
    const std::vector<TStripOption> lOptions = lSteps.GenerateOptions(*aState.Cand, lRect, aState.Pending, false);
    for (const TStripOption& lOption : lOptions) {
      // Tested before the charge and the clone, so a refused option costs neither.
      if (!lSteps.LeafOptionAdmissible(*aState.Cand, lRect, lOption)) continue;
      ChargeCopy(aState.Pending.size());
      std::unique_ptr<TVelmarOptimizerCandidate> lChild = CloneCandidate(*aState.Cand, *theSetup.Judge);
      int lMandatoryRemoved = 0;
      std::unique_ptr<std::vector<TPendingPiece>> lChildPending =
          PendingWithoutIndexes(theOptimizer, aState.Pending, lOption.RemoveIdx, lMandatoryRemoved);
      // Without a pending list the rest of this rectangle's options are given up; the next
      // rectangle begins with the stop test.
      if (!lChildPending) break;
      if (!lSteps.ApplyLeafOption(*lChild, lRect, lOption)) continue;
      lChild->IsSegmentLayout = true;
      lChild->IsRecursiveLayout = true;
      if (!CandidateLayoutAcceptable(lChild.get())) continue;
      // The projection reads the stored income and costs, so they must be renewed first.
      RescoreCandidate(*lChild, *theSetup.Judge);
      TBeamState lState;
      lState.Proj = BeamProjection(*lChild);
      lState.Cand = std::move(lChild);
      lState.Pending = std::move(*lChildPending);
      ++theStatesMade;
      // Must come before the move into aNext, which empties lState.
      ReuseBeamBest(lState, aBest);
      aNext.push_back(std::move(lState));
    }
  }
}

void TVelmarBeamSearch::SearchReuseAwareBeam(const TKvVelmarCandidate& aCandidate,
                                             const std::vector<TPendingPiece>& aPending,
                                             std::unique_ptr<TVelmarOptimizerCandidate>& aBest, bool aSkipAcceptance) {
  const int lOptionalBelow = theOptimizer.Config().OptionalPriorityBelow;
  // These tests come before any clone, so aBest stays untouched when the search does not apply.
  if (lOptionalBelow >= 1 || theSetup.Steps == nullptr || !VelmarFillStepsComplete(*theSetup.Steps)) return;
  if (!aSkipAcceptance && !CandidateAcceptable(&aCandidate)) return;
  // Both levels own their states; whatever way the search ends they go with them.
  std::vector<TBeamState> lBeam;
  std::vector<TBeamState> lNext;
  TBeamState lRoot;
  lRoot.Cand = CloneCandidate(aCandidate, *theSetup.Judge);
  lRoot.Pending = aPending;
  lRoot.Proj = BeamProjection(*lRoot.Cand);
  // The root competes too, so the best can be the starting layout itself when no fill improves on
  // it.
  ReuseBeamBest(lRoot, aBest);
  lBeam.push_back(std::move(lRoot));
  const std::size_t lWidth = static_cast<std::size_t>(std::max(1, theSetup.BeamWidth));
  // One level applies one option per state, so the depth limits how many options are added to the
  // root.
  for (int lLevel = 0; lLevel < theOptimizer.Config().RecursiveFillMaxDepth && !Stopped(); ++lLevel) {
    for (const TBeamState& lState : lBeam) {
      if (Stopped()) break;
      // A state with nothing pending drops out here without loss, as it was offered to aBest when
      // it was made.
      if (!lState.Pending.empty()) ExpandState(lState, lNext, aBest);
    }
    lBeam.clear();
    thePeakLevel = std::max(thePeakLevel, lNext.size());
    SortBeamLevel(lNext, lOptionalBelow);
    // The sort has put the best states first; with width 8 and 20 states the last 12 go.
    if (lNext.size() > lWidth) lNext.erase(lNext.begin() + static_cast<std::ptrdiff_t>(lWidth), lNext.end());
    lBeam = std::move(lNext);
    // A moved-from vector has no guaranteed content, so it is cleared before the next level
    // appends to it.
    lNext.clear();
    if (lBeam.empty()) break;
  }
}

// The callers have checked Steps and the layout's acceptance, hence the true that skips the second
// check. Null comes back when nothing is pending or the search does not run.
std::unique_ptr<TVelmarOptimizerCandidate> TVelmarBeamSearch::FillFrom(const TVelmarOptimizerCandidate& aCopy) {
  std::unique_ptr<TVelmarOptimizerCandidate> lResult;
  const std::vector<TPendingPiece> lPending = theSetup.Steps->RemainingPending(aCopy);
  if (!lPending.empty()) SearchReuseAwareBeam(aCopy, lPending, lResult, true);
  if (lResult) RescoreCandidate(*lResult, *theSetup.Judge);
  return lResult;
}

std::unique_ptr<TVelmarOptimizerCandidate> TVelmarBeamSearch::RunReuseAwareBeam(
    const TVelmarOptimizerCandidate* aCandidate) {
  if (aCandidate == nullptr || theSetup.Steps == nullptr || !VelmarFillStepsComplete(*theSetup.Steps) || Stopped() ||
      !CandidateAcceptable(aCandidate)) {
    return nullptr;
  }
  std::unique_ptr<TVelmarOptimizerCandidate> lCopy = CloneCandidate(*aCandidate, *theSetup.Judge);
  lCopy->IsSegmentLayout = true;
  lCopy->IsRecursiveLayout = true;
  return FillFrom(*lCopy);
}

std::unique_ptr<TVelmarOptimizerCandidate> TVelmarBeamSearch::RunStripRemovalRepair(
    const TVelmarOptimizerCandidate* aCandidate, bool aByY, std::int64_t aCutoff) {
  if (aCandidate == nullptr || theSetup.Steps == nullptr || !VelmarFillStepsComplete(*theSetup.Steps) || Stopped() ||
      !CandidateAcceptable(aCandidate)) {
    return nullptr;
  }
  std::unique_ptr<TVelmarOptimizerCandidate> lCopy = CloneCandidate(*aCandidate, *theSetup.Judge);
  bool lRemoved = false;
  // Walking backwards, an erase shifts only strips already examined, so no index is skipped.
  for (std::size_t i = lCopy->Strips.size(); i-- > 0;) {
    const TVelmarStrip& lStrip = lCopy->Strips[i];
    // Only the strip's start counts: with cut-off 500 a strip starting at 480 stays, even if it
    // reaches past 500, and one starting at 500 goes.
    if ((aByY ? lStrip.Y : lStrip.X) < aCutoff) continue;
    lCopy->Strips.erase(lCopy->Strips.begin() + static_cast<std::ptrdiff_t>(i));
    lRemoved = true;
  }
  if (!lRemoved) return nullptr;
  lCopy->IsSegmentLayout = true;
  lCopy->IsRecursiveLayout = true;
  if (!CandidateDecomposable(lCopy.get())) return nullptr;
  // The free area left is derived by the recursive splits, as for every layout the fill searches build.
  try {
    if (!RebuildRecursiveCutsAndWaste(*lCopy, true)) return nullptr;
  } catch (const Exception&) {
    // A rebuild that throws Exception counts as a refused repair and does not end the caller's
    // run.
    return nullptr;
  }
  if (!CandidateAcceptable(lCopy.get())) return nullptr;
  // The beam projects its root from the stored figures, which must match the reduced layout.
  RescoreCandidate(*lCopy, *theSetup.Judge);
  return FillFrom(*lCopy);
}
