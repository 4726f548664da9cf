/*
 * Builds a layout from an empty roll by depth-first search. RunFromEmpty makes and scores the
 * empty layout, takes its pending belts and hands both to FromEmptySearch, which compares each
 * node with the best layout so far, chooses one free rectangle and lets TryOptions place strips
 * there in cloned layouts and recurse. The best layout travels by reference through the whole
 * recursion, so later branches are pruned against what earlier ones found.
 * TVelmarFromEmptyBudgetScope changes the limits in the optimizer itself, so it has to live around
 * the search to affect it.
 */
#include "Velmar/Fill/uKvVelmarFromEmpty.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "Velmar/Finish/uKvVelmarJudge.h"
#include "Velmar/Finish/uKvVelmarLayoutGates.h"
#include "Velmar/Finish/uKvVelmarMeasures.h"
#include "Velmar/Search/uKvVelmarFreeRects.h"
#include "Velmar/Search/uKvVelmarPlanning.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "uZrExceptions.h"

// The smallest key wins, so the negated modes pick the largest rectangle. In mode 1 a 2000 x 500
// rectangle has the key -1000000 and goes before a 1000 x 500 one with -500000.
double FreeRectKey(const TVelmarRect& aRect, int aMode) {
  const auto lArea = static_cast<double>(aRect.RectLength) * static_cast<double>(aRect.RectWidth);
  switch (aMode) {
    case 1: return -lArea;
    case 2: return lArea;
    case 3: return static_cast<double>(aRect.RectWidth);
    case 4: return -static_cast<double>(aRect.RectWidth);
    case 5: return static_cast<double>(aRect.RectLength);
    case 6: return -static_cast<double>(aRect.RectLength);
    case 7: return static_cast<double>(aRect.Y);
    default: return 0.0;
  }
}

namespace {

// Whether rectangle aA comes before aB by position: the smaller X, then the smaller Y.
bool PositionBefore(const TVelmarRect& aA, const TVelmarRect& aB) { return aA.X != aB.X ? aA.X < aB.X : aA.Y < aB.Y; }

// An aSkip of -1 skips nothing. The result is -1 when no rectangle is left besides the skipped
// one.
int FirstByPosition(const std::vector<TFreeRectRef>& aRects, int aSkip) {
  int lBest = -1;
  for (int i = 0; i < static_cast<int>(aRects.size()); ++i) {
    if (i == aSkip) continue;
    if (lBest < 0 || PositionBefore(aRects[i].Rect, aRects[static_cast<std::size_t>(lBest)].Rect)) lBest = i;
  }
  return lBest;
}

}  // namespace

// The planning order of the pieces that fit each rectangle compares equal in the ordinary mode, the only one the
// search runs in, so every rectangle ties on it.
int ChooseFromEmptyRect(const std::vector<TFreeRectRef>& aRects, int aMode, const TVelmarReusableConfig& aReusable) {
  if (aRects.empty()) return -1;
  if (aMode == 8) {
    int lLargest = -1;
    for (int i = 0; i < static_cast<int>(aRects.size()); ++i) {
      const TVelmarRect& lR = aRects[static_cast<std::size_t>(i)].Rect;
      if (!IsUsableReusableRect(aReusable, lR.RectLength, lR.RectWidth)) continue;
      if (lLargest < 0 || VelmarRectArea(lR) > VelmarRectArea(aRects[static_cast<std::size_t>(lLargest)].Rect))
        lLargest = i;
    }
    // If no rectangle is remnant-sized, lLargest is still -1 and this is the plain position order.
    // If the reserved rectangle is the only one, lOther is -1 and the reserved one is used after
    // all.
    const int lOther = FirstByPosition(aRects, lLargest);
    return lOther >= 0 ? lOther : lLargest;
  }
  if (aMode < 1 || aMode > 7) return FirstByPosition(aRects, -1);
  int lBest = 0;
  for (int i = 1; i < static_cast<int>(aRects.size()); ++i) {
    const TVelmarRect& lR = aRects[static_cast<std::size_t>(i)].Rect;
    const TVelmarRect& lB = aRects[static_cast<std::size_t>(lBest)].Rect;
    const double lKey = FreeRectKey(lR, aMode);
    const double lBestKey = FreeRectKey(lB, aMode);
    if (std::fabs(lKey - lBestKey) > 1e-6) {
      if (lKey < lBestKey) lBest = i;
    } else if (PositionBefore(lR, lB)) {
      lBest = i;
    }
  }
  return lBest;
}

bool WasteRectsOverlap(const TKvVelmarCandidate& aCandidate) {
  const std::vector<TVelmarRect>& lWaste = aCandidate.Waste;
  for (std::size_t i = 0; i < lWaste.size(); ++i)
    for (std::size_t j = i + 1; j < lWaste.size(); ++j)
      if (RectsOverlap(lWaste[i], lWaste[j])) return true;
  return false;
}

// The phase needs the from-empty purpose and no priority threshold. A roll with holes also needs
// its own switch, and an offer of exactly FromEmptyMaxPieces units still passes.
bool FromEmptyPhaseAllowed(const TKvVelmarOptimizer& aOptimizer, const TVelmarRunSwitches& aSwitches,
                           std::int64_t aOfferedUnits) {
  if (aOptimizer.Config().OptimizationPurpose != vopFromEmpty || aOptimizer.Config().OptionalPriorityBelow >= 1)
    return false;
  if (VelmarRollHasHoles(aOptimizer.Roll()) && !aSwitches.FromEmptyOnHoles) return false;
  return aOfferedUnits <= aSwitches.FromEmptyMaxPieces;
}

namespace {

// Stops at the largest value instead of wrapping round. aB must not be negative, because the
// subtraction in the test would then overflow itself.
std::int64_t SaturatedSum(std::int64_t aA, std::int64_t aB) {
  return aA > std::numeric_limits<std::int64_t>::max() - aB ? std::numeric_limits<std::int64_t>::max() : aA + aB;
}

}  // namespace

// The old values are saved in the initialiser list, before the body overwrites them, so the
// destructor has the originals to put back.
TVelmarFromEmptyBudgetScope::TVelmarFromEmptyBudgetScope(TKvVelmarOptimizer& aOptimizer,
                                                         const TVelmarRunSwitches& aSwitches)
    : theOptimizer(aOptimizer),
      theWorkBudget(aOptimizer.Config().WorkBudget),
      theDynMethodSwitchWork(aOptimizer.Config().DynMethodSwitchWork),
      theSoftDeadline(aOptimizer.RunState().SoftDeadline) {
  TVelmarOptimizerConfig& lConfig = aOptimizer.MutableConfig();
  const std::int64_t lConsumed = aOptimizer.CurrentWorkConsumed();
  const std::int64_t lFactor = std::max(1, aSwitches.FromEmptyFactor);
  // The division tests for overflow before the product is formed. A factor below 1 has already
  // been raised to 1, so the divisor is never zero.
  const std::int64_t lScaled = theWorkBudget > std::numeric_limits<std::int64_t>::max() / lFactor
                                   ? std::numeric_limits<std::int64_t>::max()
                                   : theWorkBudget * lFactor;
  const std::int64_t lExtra = std::max(theWorkBudget, lScaled);
  // Without a work budget the phase has none either: a budget of the work done so far would stop it at once.
  if (theWorkBudget > 0) {
    lConfig.WorkBudget = SaturatedSum(lConsumed, lExtra);
    // A hard cap of 0 means no cap, not a budget of nothing.
    if (lConfig.WorkBudgetHardCap > 0) lConfig.WorkBudget = std::min(lConfig.WorkBudget, lConfig.WorkBudgetHardCap);
  }
  // With a budget of 1000, a factor of 3 and 400 units consumed, the work budget becomes 3400 and
  // the switch comes at 400 + 1500 = 1900. The hard cap does not limit this value.
  if (theDynMethodSwitchWork > 0) lConfig.DynMethodSwitchWork = SaturatedSum(lConsumed, lExtra / 2);
  TVelmarRunState& lRun = aOptimizer.RunState();
  // A soft deadline of 0 means none and stays that way. Otherwise the new one counts from now,
  // whatever was left of the old one.
  if (theSoftDeadline != 0) {
    lRun.SoftDeadline = SaturatedTick(aOptimizer.NowTick(), aSwitches.FromEmptyWallMs);
    if (lRun.HardDeadlineCap != 0) lRun.SoftDeadline = std::min(lRun.SoftDeadline, lRun.HardDeadlineCap);
  }
}

// Writes the saved values back unconditionally, so other changes made to these three fields while
// the scope lived are lost.
TVelmarFromEmptyBudgetScope::~TVelmarFromEmptyBudgetScope() {
  theOptimizer.MutableConfig().WorkBudget = theWorkBudget;
  theOptimizer.MutableConfig().DynMethodSwitchWork = theDynMethodSwitchWork;
  theOptimizer.RunState().SoftDeadline = theSoftDeadline;
}

std::unique_ptr<TVelmarOptimizerCandidate> TVelmarFromEmptySearch::EmptyCandidate() const {
  std::unique_ptr<TVelmarOptimizerCandidate> lCandidate = theOptimizer.NewCandidate();
  const TVelmarOptimizerConfig& lConfig = theOptimizer.Config();
  InitCandidateConfig(*lCandidate, theRules.Roll, theRules.Material, theRules.Device, lConfig.Value,
                      lConfig.NarrowBlank.MaxWidth);
  lCandidate->IsSegmentLayout = true;
  lCandidate->IsRecursiveLayout = true;
  lCandidate->SetPieceCount(theSetup.PlanningUnitTotal);
  // The free area of a layout without strips: the usable rectangle, split around the holes.
  if (!RebuildRecursiveCutsAndWaste(*lCandidate, true) ||
      (lCandidate->Waste.empty() && lCandidate->ReusableWaste.empty())) {
    // When the rebuild fails or leaves no free area, the whole usable rectangle becomes the one
    // free piece. Cuts from the rebuild would not belong to it, so they go.
    lCandidate->Cuts.clear();
    lCandidate->Waste = {VelmarUsableRect(theRules.Roll)};
  }
  return lCandidate;
}

// Without a required anchor or a test for it every candidate passes, even null. With both, null
// fails.
bool TVelmarFromEmptySearch::Required(const TKvVelmarCandidate* aCandidate) const {
  const TVelmarJudgeSettings& lJudge = *theSetup.Judge;
  return theOptimizer.RequiredAnchor() == nullptr || !lJudge.RequiredTest ||
         (aCandidate != nullptr && lJudge.RequiredTest(*aCandidate));
}

// Optimistic because every pending belt counts at its full price, whether it fits or not, and cuts
// still to come cost nothing. With 10 square metres free, 7 pending worth 900, an income of 500, a
// price of 20 per square metre and a cutting cost of 40, the bound is 900 + 500 - 3 x 20 - 40 =
// 1300.
double TVelmarFromEmptySearch::FromEmptyUpperBound(const TKvVelmarCandidate& aNode,
                                                   const std::vector<TPendingPiece>& aPending) const {
  const std::int64_t lFree = std::max<std::int64_t>(0, CalcRollUsableArea(aNode.Roll) - PlacedArea(&aNode));
  std::int64_t lPendingArea = 0;
  double lPendingValue = 0.0;
  for (const TPendingPiece& lEntry : aPending) {
    lPendingArea = SaturatedSum(lPendingArea, lEntry.EffLength * lEntry.EffWidth);
    lPendingValue += lEntry.SellingPrice;
  }
  const std::int64_t lLeft = std::max<std::int64_t>(0, lFree - lPendingArea);
  return lPendingValue + aNode.Income - AreaToSqM(lLeft) * aNode.Material.PricePerSqM - aNode.CuttingCost;
}

// Compares finalized copies, so neither layout given is changed. An incumbent that lacks the
// required anchor or cannot be finalized loses to a candidate that passes both.
bool TVelmarFromEmptySearch::FewerRemnantsBetter(const TVelmarOptimizerCandidate* aCandidate,
                                                 const TVelmarOptimizerCandidate* aIncumbent) {
  if (aCandidate == nullptr || !Required(aCandidate)) return false;
  if (aIncumbent != nullptr && !Required(aIncumbent)) return true;
  TVelmarCandidateFinisher& lFinisher = *theSetup.Finisher;
  std::unique_ptr<TVelmarOptimizerCandidate> lCandidate;
  if (!lFinisher.FinalizeCandidateCopy(aCandidate, lCandidate, "fewer-remnants-candidate-preview")) return false;
  // Tested only after the candidate was finalized, so one that cannot be finished is refused even
  // when there is nothing to beat.
  if (aIncumbent == nullptr) return true;
  std::unique_ptr<TVelmarOptimizerCandidate> lIncumbent;
  if (!lFinisher.FinalizeCandidateCopy(aIncumbent, lIncumbent, "fewer-remnants-incumbent-preview")) return true;
  return IsBetterCandidate(lCandidate.get(), lIncumbent.get(), *theSetup.Judge);
}

// The criteria run in a fixed order: the required anchor, then the planning order, and only on a
// tie there the placed count or the finisher's comparison.
bool TVelmarFromEmptySearch::TakeNode(const TVelmarOptimizerCandidate& aNode, const TVelmarOptimizerCandidate* aBest) {
  if (theOptimizer.RequiredAnchor() != nullptr && !Required(&aNode)) return false;
  if (aBest == nullptr || !Required(aBest)) return true;
  const int lPlanning = CompareCandidatePlanning(aNode, *aBest, theOptimizer.Config().OptionalPriorityBelow);
  if (lPlanning != 0) return lPlanning > 0;
  if (theOptimizer.Config().PreferFewerRemnants) {
    // Only equal counts pay for finalizing two copies.
    if (aNode.PlacedCount() == aBest->PlacedCount()) return FewerRemnantsBetter(&aNode, aBest);
    return aNode.PlacedCount() > aBest->PlacedCount();
  }
  return theSetup.Finisher->IsBetterForIncumbent(&aNode, aBest);
}

bool TVelmarFromEmptySearch::Pruned(const TKvVelmarCandidate& aNode, const std::vector<TPendingPiece>& aPending,
                                    const TVelmarOptimizerCandidate* aBest) const {
  // The bound knows prices and costs but no priorities, so it does not cut nodes while a threshold
  // is set.
  if (theOptimizer.Config().OptionalPriorityBelow > 0) return false;
  const double lBound = std::max(theIncumbentBase, aBest != nullptr ? BeamProjection(*aBest) : -1e30);
  const double lUpper = FromEmptyUpperBound(aNode, aPending);
  // At a bound of 500, a node that can reach exactly 500 is kept when fewer remnants are
  // preferred, since it may still win on those, and is pruned otherwise. Written as negations,
  // both tests also prune a node whose value is not a number.
  return theOptimizer.Config().PreferFewerRemnants ? !(lUpper >= lBound - 1e-6) : !(lUpper > lBound + 1e-6);
}

// Only in optional priority mode can the charge refuse the copy. Otherwise the units are booked
// and the answer is true.
bool TVelmarFromEmptySearch::ChargeClone(std::int64_t aUnits) {
  if (theOptimizer.OptionalPriorityMode()) return theOptimizer.ChargeCloneUnits(aUnits);
  theOptimizer.AddDirectWork(0, 0, aUnits);
  return true;
}

void TVelmarFromEmptySearch::TryOptions(const TVelmarOptimizerCandidate& aNode,
                                        const std::vector<TPendingPiece>& aPending, int aDepth,
                                        const std::vector<TVelmarRect>& aSealed, const TFreeRectRef& aRect,
                                        std::unique_ptr<TVelmarOptimizerCandidate>& aBest) {
  const TVelmarFillSteps& lSteps = *theSetup.Steps;
  // While the node lacks the required anchor, only options that bring it are asked for, because
  // TakeNode refuses layouts without it.
  const bool lRequiredFilter = theOptimizer.RequiredAnchor() != nullptr && !Required(&aNode);
  const std::vector<TStripOption> lOptions = lSteps.GenerateOptions(aNode, aRect, aPending, lRequiredFilter);
  // Runs before the try limits are read, so a change it makes to the configuration already counts
  // for this node.
  theOptimizer.UpdateDynMethodSwitch();
  const TVelmarOptimizerConfig& lConfig = theOptimizer.Config();
  // A limit of 0 still gives one try, and an empty option list gives none. Options that turn out
  // inadmissible use up a try as well.
  const int lTries = std::min(std::max(1, aDepth == 0 ? lConfig.FirstStepTries : lConfig.NextStepTries),
                              static_cast<int>(lOptions.size()));
  for (int i = 0; i < lTries && !Stopped(); ++i) {
    const TStripOption& lOption = lOptions[static_cast<std::size_t>(i)];
    if (!lSteps.LeafOptionAdmissible(aNode, aRect, lOption)) continue;
    // The charge is the number of units no longer pending plus one: with 20 planned and 15 pending
    // it is 6.
    if (!ChargeClone(static_cast<std::int64_t>(theSetup.PlanningUnitTotal) -
                     static_cast<std::int64_t>(aPending.size()) + 1)) {
      break;
    }
    std::unique_ptr<TVelmarOptimizerCandidate> lChild = CloneCandidate(aNode, *theSetup.Judge);
    int lMandatoryRemoved = 0;
    // RemoveIdx holds positions in aPending, so this must be the same list, in the same order,
    // that the options were generated from.
    std::unique_ptr<std::vector<TPendingPiece>> lChildPending =
        PendingWithoutIndexes(theOptimizer, aPending, lOption.RemoveIdx, lMandatoryRemoved);
    if (!lChildPending) break;
    // Only the clone is altered, so a failed placement is dropped with it and aNode stays fit for
    // the next option.
    if (!lSteps.ApplyLeafOption(*lChild, aRect, lOption)) continue;
    lChild->IsSegmentLayout = true;
    lChild->IsRecursiveLayout = true;
    if (!CandidateLayoutAcceptable(lChild.get())) continue;
    RescoreCandidate(*lChild, *theSetup.Judge);
    // The child was tested and rescored just above: acceptance is therefore skipped, and the score
    // is current when the search compares the child on entry.
    FromEmptySearch(*lChild, *lChildPending, aDepth + 1, true, aSealed, aBest);
  }
}

// A node is offered as the best layout before any stop or prune test, so the last one reached when
// the budget runs out still counts.
void TVelmarFromEmptySearch::FromEmptySearch(const TVelmarOptimizerCandidate& aNode,
                                             const std::vector<TPendingPiece>& aPending, int aDepth,
                                             bool aSkipAcceptance, const std::vector<TVelmarRect>& aSealed,
                                             std::unique_ptr<TVelmarOptimizerCandidate>& aBest) {
  if (!aSkipAcceptance && !CandidateAcceptable(&aNode)) return;
  // Counts visits, not different layouts: going on with a sealed rectangle visits the same node
  // again. The count is not reset between runs.
  ++theNodes;
  if (TakeNode(aNode, aBest.get())) aBest = CloneCandidate(aNode, *theSetup.Judge);
  if (Stopped() || aPending.empty() || Pruned(aNode, aPending, aBest.get())) return;
  std::vector<TFreeRectRef> lRects = theSetup.Steps->CollectFreeRects(aNode, aPending, false);
  // A free rectangle that overlaps a sealed one is dropped whole, even if part of it lies outside.
  lRects.erase(std::remove_if(lRects.begin(), lRects.end(),
                              [&aSealed](const TFreeRectRef& aRef) {
                                return std::any_of(aSealed.begin(), aSealed.end(), [&aRef](const TVelmarRect& aS) {
                                  return RectsOverlap(aRef.Rect, aS);
                                });
                              }),
               lRects.end());
  const int lChosen = ChooseFromEmptyRect(lRects, theSwitches.SegmentOrder, theRules.Material.Reusable);
  if (lChosen < 0) return;
  const TFreeRectRef lRect = lRects[static_cast<std::size_t>(lChosen)];
  TryOptions(aNode, aPending, aDepth, aSealed, lRect, aBest);
  // Without sealing, a node works on its chosen rectangle alone. With it, the same layout is
  // searched again at the same depth with that rectangle barred, so another gets its turn. Each
  // round bars one more rectangle, which ends the recursion.
  if (!theSwitches.Seal || Stopped() ||
      !IsUsableReusableRect(theRules.Material.Reusable, lRect.Rect.RectLength, lRect.Rect.RectWidth)) {
    return;
  }
  if (!ChargeClone(1)) return;
  // A copy, so the seal holds only in this branch and not for the caller's other options.
  std::vector<TVelmarRect> lSealed = aSealed;
  lSealed.push_back(lRect.Rect);
  FromEmptySearch(aNode, aPending, aDepth, true, lSealed, aBest);
}

// Null means incomplete steps, a stop before the start, nothing pending, an unacceptable empty
// layout or no node taken. Without a required anchor the root itself is taken first, so the result
// can be a layout with no strips.
std::unique_ptr<TVelmarOptimizerCandidate> TVelmarFromEmptySearch::RunFromEmpty(
    const TVelmarOptimizerCandidate* aIncumbent) {
  if (theSetup.Steps == nullptr || !VelmarFillStepsComplete(*theSetup.Steps) || Stopped()) return nullptr;
  std::unique_ptr<TVelmarOptimizerCandidate> lEmpty = EmptyCandidate();
  RescoreCandidate(*lEmpty, *theSetup.Judge);
  const std::vector<TPendingPiece> lPending = theSetup.Steps->RemainingPending(*lEmpty);
  if (lPending.empty()) return nullptr;
  // Replaces a value set earlier through SetIncumbentBase. Without an incumbent, -1e30 lets
  // practically any node pass the bound.
  theIncumbentBase = aIncumbent != nullptr ? BeamProjection(*aIncumbent) : -1e30;
  std::unique_ptr<TVelmarOptimizerCandidate> lResult;
  if (CandidateAcceptable(lEmpty.get())) {
    FromEmptySearch(*lEmpty, lPending, 0, true, {}, lResult);
    if (lResult) RescoreCandidate(*lResult, *theSetup.Judge);
  }
  // The line is written without a result too, and NIL then also covers an empty layout that failed
  // the acceptance test.
  if (theSwitches.FromEmptyTrace) {
    const TVelmarRollConfig& lRoll = theRules.Roll;
    std::string lLine = fmt::format("FE rollW={} rollL={} pend={} incBase={:.1f} -> ", lRoll.RollWidth,
                                    lRoll.RollLength, lPending.size(), theIncumbentBase);
    if (lResult) {
      lLine += fmt::format("placed={} remn={} score={:.1f}", lResult->PlacedCount(), lResult->ReusableWaste.size(),
                           lResult->Score());
    } else {
      lLine += "NIL (pruned/empty)";
    }
    theOptimizer.WriteTrace(lLine);
  }
  return lResult;
}
