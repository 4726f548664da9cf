/*
 * Fills the free rectangles of a layout with pending pieces by a depth-first search. Each node is
 * first compared with the best layout so far, then its free rectangles yield options, which are
 * ranked together and tried one by one on a clone that becomes the next node. The best layout, the
 * optimizer's work budget and its stop signal are shared by the whole recursion, while the piece
 * total and the depth extension are lent for a late fill. A run object wires the option generator
 * and the regret measure into the search as hooks, and the phase function applies the search to
 * the strip and segment forms and picks the best.
 */
#include "Velmar/Fill/uKvVelmarRecursiveFill.h"

#include <algorithm>
#include <utility>

#include "Velmar/Fill/uKvVelmarFillSpace.h"
#include "Velmar/Finish/uKvVelmarJudge.h"
#include "Velmar/Finish/uKvVelmarLayoutGates.h"
#include "Velmar/Model/uKvVelmarRecords.h"
#include "Velmar/Search/uKvVelmarPlanning.h"
#include "Velmar/Search/uKvVelmarRequired.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "Velmar/Stairs/uKvVelmarStairOrder.h"

namespace {

// The stage names of the fill; a hook that does nothing.
void StageTrace(const TKvVelmarCandidate& /*aCandidate*/, const char* /*aStage*/) {}

// Sets a value for a scope and puts the old one back when the scope ends, also on an exception.
template <typename T>
class TLent {
 public:
  // The old value is saved in the initialiser list, before the body overwrites it. The object
  // refers to the variable itself, which must outlive the scope.
  TLent(T& aValue, T aLent) : theValue(aValue), theOld(aValue) { aValue = aLent; }
  ~TLent() { theValue = theOld; }
  TLent(const TLent&) = delete;
  TLent& operator=(const TLent&) = delete;

 private:
  T& theValue;
  T theOld;
};

// Ends the regret preparation of a node when the node's collection ends.
class TRegretScope {
 public:
  explicit TRegretScope(const TVelmarFillRegretHooks& aHooks) : theHooks(aHooks) {}
  // Runs on every way out of the scope, also when the preparation was refused or an exception
  // passes through.
  ~TRegretScope() {
    if (theHooks.Reset) theHooks.Reset();
  }
  TRegretScope(const TRegretScope&) = delete;
  TRegretScope& operator=(const TRegretScope&) = delete;

 private:
  const TVelmarFillRegretHooks& theHooks;
};

}  // namespace

// True when the strips form one gapless row from the left inner bound, all starting at the top
// inner bound, so that reordering them is just a permutation of the row. Fewer than two strips
// leave nothing to reorder.
bool CanSortTopLevelSegmentsForStair(const TKvVelmarCandidate* aCandidate) {
  if (aCandidate == nullptr || !aCandidate->IsSegmentLayout || VelmarRollHasHoles(aCandidate->Roll) ||
      aCandidate->Strips.size() < 2)
    return false;
  const TVelmarInnerBounds lB = RollInnerBounds(aCandidate->Roll);
  std::vector<const TVelmarStrip*> lStrips;
  for (const TVelmarStrip& lStrip : aCandidate->Strips) lStrips.push_back(&lStrip);
  // Pointers are sorted, so the candidate's own strip order stays as it is.
  std::stable_sort(lStrips.begin(), lStrips.end(),
                   [](const TVelmarStrip* aA, const TVelmarStrip* aB) { return aA->X < aB->X; });
  std::int64_t lX = lB.MinX;
  for (const TVelmarStrip* lStrip : lStrips) {
    const std::int64_t lLength = lStrip->StripLength + lStrip->RightSpliceAllowance;
    // Each strip must start where the previous one ended, allowance included: from a bound of 0,
    // lengths 300 and 200 need starts 0 and 300. A gap, an overlap or a strip set lower fails.
    if (lStrip->Blocks.empty() || lStrip->Y != lB.MinY || lStrip->X != lX || lLength <= 0) return false;
    lX += lLength;
  }
  return true;
}

// Pairs an option with a copy of its rectangle, so that options from different rectangles can be
// ranked in one list.
struct TVelmarRecursiveFill::TChoice {
  TFreeRectRef FreeRect;
  TStripOption Option;
};

TVelmarRecursiveFill::TVelmarRecursiveFill(TKvVelmarOptimizer& aOptimizer, const TVelmarRecursiveFillSetup& aSetup)
    : theOpt(aOptimizer), theSetup(aSetup), theTotal(aSetup.PlanningUnitTotal) {}

bool TVelmarRecursiveFill::RequiredOK(const TVelmarOptimizerCandidate& aCandidate) const {
  return theOpt.RequiredAnchor() == nullptr || RequiredConditionsMet(theOpt, &aCandidate);
}

// Decides whether the node replaces the best layout. The finisher's incumbent rule normally
// settles it; at a leaf holding the same placed pieces, the finalized preview overrides that
// verdict.
bool TVelmarRecursiveFill::Take(const TVelmarOptimizerCandidate& aNode, const std::vector<TPendingPiece>& aPending,
                                int aDepth, bool aBeyond, const TVelmarOptimizerCandidate* aBest) {
  TVelmarCandidateFinisher& lFinisher = *theSetup.Finisher;
  bool lTake = lFinisher.IsBetterForIncumbent(&aNode, aBest);
  const bool lLeaf = (aDepth >= theOpt.Config().RecursiveFillMaxDepth && !aBeyond) || aPending.empty();
  // The margin makes the incumbent win ties: a preview higher by 0.00000005 is treated as equal
  // and does not replace it. A node past the depth limit is no leaf here unless nothing is
  // pending; KeepPreviewBetterLeaf handles it later.
  if (lLeaf && SamePlacedPieces(&aNode, aBest))
    lTake = lFinisher.FinalizedScorePreview(aBest) + 1e-7 < lFinisher.FinalizedScorePreview(&aNode);
  return lTake && RequiredOK(aNode);
}

std::vector<TVelmarRecursiveFill::TChoice> TVelmarRecursiveFill::Choices(const TVelmarOptimizerCandidate& aNode,
                                                                         const std::vector<TPendingPiece>& aPending,
                                                                         const std::vector<TFreeRectRef>& aRects) {
  std::vector<TChoice> lChoices;
  const TVelmarFillRegretHooks& lRegret = theSetup.Regret;
  // Ends the regret preparation on return, so a child node, searched after this list is built, can
  // prepare its own.
  TRegretScope lScope(lRegret);
  const bool lArmed = lRegret.Prepare && lRegret.Prepare(aNode, aRects, aPending);
  for (const TFreeRectRef& lRect : aRects) {
    // A stop ends the collection but not the method; what has been gathered is still ranked and
    // returned.
    if (theOpt.SearchShouldStop()) break;
    std::vector<TStripOption> lOptions;
    if (theSetup.Options) theSetup.Options(aNode, lRect.Rect, aPending, false, lOptions);
    for (TStripOption& lOption : lOptions) {
      if (lArmed && lRegret.Option) lRegret.Option(lRect.Rect, lOption);
      lChoices.push_back({lRect, std::move(lOption)});
    }
  }
  std::int64_t lUsedEnd = 0;
  for (const TVelmarStrip& lStrip : aNode.Strips) lUsedEnd = std::max(lUsedEnd, lStrip.End());
  const int lBelow = theOpt.Config().OptionalPriorityBelow;
  const bool lRollCountFirst = theSetup.Judge->RollCountFirst;
  // The criteria apply in turn: regret where optional priorities are on, planning, score, then
  // roll length used. Note the signs: a negative regret order and a positive planning order both
  // put the left choice first. The sort is stable, so complete ties keep the order of collection.
  std::stable_sort(lChoices.begin(), lChoices.end(), [&](const TChoice& aL, const TChoice& aR) {
    if (lBelow > 0) {
      const int lRegretOrder = CompareOptionRegret(aL.Option, aR.Option, lRegret.EmptyTiers);
      if (lRegretOrder != 0) return lRegretOrder < 0;
    }
    const int lPlanning = CompareStripPlanning(aL.Option.Strip, aR.Option.Strip, lBelow, lRollCountFirst);
    if (lPlanning != 0) return lPlanning > 0;
    if (aL.Option.Score != aR.Option.Score) return aL.Option.Score > aR.Option.Score;
    // Of two equal choices the one that lengthens the used part of the roll less goes first, so that a tie does
    // not send the belt to the open end of the roll.
    return std::max(aL.Option.Strip.End(), lUsedEnd) < std::max(aR.Option.Strip.End(), lUsedEnd);
  });
  return lChoices;
}

// Charges for a clone in proportion to the pieces already placed: a total of 40 with 30 pending
// costs 11 units. In optional priority mode the charge can be refused; otherwise the work is just
// recorded.
bool TVelmarRecursiveFill::ChargeCopy(std::size_t aPending) {
  // Both operands are widened to signed 64 bits, since subtracting an unsigned size could wrap
  // around.
  const std::int64_t lUnits = static_cast<std::int64_t>(theTotal) - static_cast<std::int64_t>(aPending) + 1;
  if (theOpt.OptionalPriorityMode()) return theOpt.ChargeCloneUnits(lUnits);
  theOpt.AddDirectWork(0, 0, lUnits);
  return true;
}

// Returns true when the child was committed and searched, whether or not it improved aBest. aEnd
// tells the caller to try no further choices at this node; a plain false just moves on to the next
// one.
bool TVelmarRecursiveFill::TryChoice(const TVelmarOptimizerCandidate& aNode, const std::vector<TPendingPiece>& aPending,
                                     int aDepth, TChoice& aChoice, std::unique_ptr<TVelmarOptimizerCandidate>& aBest,
                                     bool& aEnd) {
  // Tested on the parent before anything is charged or cloned, so a choice that cannot stand costs
  // no copy.
  if (!LeafOptionAdmissible(aNode, aChoice.FreeRect, aChoice.Option)) return false;
  if (!ChargeCopy(aPending.size())) {
    aEnd = true;
    return false;
  }
  std::unique_ptr<TVelmarOptimizerCandidate> lChild = CloneCandidate(aNode, *theSetup.Judge);
  int lMandatoryRemoved = 0;
  const std::unique_ptr<std::vector<TPendingPiece>> lChildPending =
      PendingWithoutIndexes(theOpt, aPending, aChoice.Option.RemoveIdx, lMandatoryRemoved);
  if (!lChildPending) {
    aEnd = true;
    return false;
  }
  // On failure the child may be half changed; it is owned here and destroyed on return, leaving
  // aNode as it was.
  if (!ApplyLeafOption(*lChild, aChoice.FreeRect, aChoice.Option, theOpt)) return false;
  lChild->IsSegmentLayout = true;
  lChild->IsRecursiveLayout = true;
  if (!CandidateLayoutAcceptable(lChild.get())) return false;
  StageTrace(*lChild, "recursive-fill-commit");
  // The clone still carries the parent's score, and the recursion compares the child with aBest,
  // so it is scored again first.
  RescoreCandidate(*lChild, *theSetup.Judge);
  StageTrace(*lChild, "recursive-fill");
  // The layout was accepted just above, so the child is told to skip its own acceptance check.
  SearchRecursiveFill(*lChild, *lChildPending, aDepth + 1, true, aBest);
  return true;
}

// Second chance for a node past the depth limit that turned out to be a leaf because none of its
// choices committed. If Take has just stored a clone of this node, the previews are equal and the
// margin prevents another copy.
void TVelmarRecursiveFill::KeepPreviewBetterLeaf(const TVelmarOptimizerCandidate& aNode,
                                                 std::unique_ptr<TVelmarOptimizerCandidate>& aBest) {
  if (theOpt.SearchShouldStop() || !SamePlacedPieces(&aNode, aBest.get()) || !RequiredOK(aNode)) return;
  TVelmarCandidateFinisher& lFinisher = *theSetup.Finisher;
  if (lFinisher.FinalizedScorePreview(&aNode) > lFinisher.FinalizedScorePreview(aBest.get()) + 1e-7)
    aBest = CloneCandidate(aNode, *theSetup.Judge);
}

// aBest is replaced by clones, never by the node itself, because child nodes live only as long as
// the TryChoice call that made them.
void TVelmarRecursiveFill::SearchRecursiveFill(const TVelmarOptimizerCandidate& aNode,
                                               const std::vector<TPendingPiece>& aPending, int aDepth,
                                               bool aSkipAcceptance,
                                               std::unique_ptr<TVelmarOptimizerCandidate>& aBest) {
  if (!aSkipAcceptance && !CandidateAcceptable(&aNode)) return;
  StageTrace(aNode, "recursive-fill-entry");
  const int lMaxDepth = theOpt.Config().RecursiveFillMaxDepth;
  const bool lBeyond = theDepthExtension && aDepth >= lMaxDepth;
  // The node competes before its children, so a partial fill is kept even if the search stops or
  // no deeper layout is better.
  if (Take(aNode, aPending, aDepth, lBeyond, aBest.get())) aBest = CloneCandidate(aNode, *theSetup.Judge);
  bool lCommitted = false;
  if (!theOpt.SearchShouldStop() && (aDepth < lMaxDepth || lBeyond) && !aPending.empty()) {
    const TVelmarFillSpace lSpace(theOpt, *theSetup.Rules);
    std::vector<TFreeRectRef> lRects = lSpace.CollectFreeRects(aNode, aPending, false);
    // The second collection mode is a fallback for a node where the first finds no rectangle at
    // all.
    if (lRects.empty()) lRects = lSpace.CollectFreeRects(aNode, aPending, true);
    std::vector<TChoice> lChoices = Choices(aNode, aPending, lRects);
    for (TChoice& lChoice : lChoices) {
      if (theOpt.SearchShouldStop()) break;
      bool lEnd = false;
      const bool lDone = TryChoice(aNode, aPending, aDepth, lChoice, aBest, lEnd);
      if (lEnd) break;
      lCommitted = lCommitted || lDone;
      // Past the depth limit only one branch is followed.
      if (lDone && lBeyond) break;
    }
  }
  if (lBeyond && !lCommitted) KeepPreviewBetterLeaf(aNode, aBest);
}

// Clones the layout, derives its cuts and waste anew and scores it, giving the search a consistent
// root. A negative piece count leaves the clone's count unchanged; null means the rebuild or the
// acceptance check failed.
std::unique_ptr<TVelmarOptimizerCandidate> TVelmarRecursiveFill::RebuiltCopy(
    const TVelmarOptimizerCandidate& aCandidate, int aPieceCount) {
  std::unique_ptr<TVelmarOptimizerCandidate> lCopy = CloneCandidate(aCandidate, *theSetup.Judge);
  if (aPieceCount >= 0) lCopy->SetPieceCount(aPieceCount);
  lCopy->IsSegmentLayout = true;
  lCopy->IsRecursiveLayout = true;
  if (!RebuildRecursiveCutsAndWaste(*lCopy, true) || !CandidateAcceptable(lCopy.get())) return nullptr;
  RescoreCandidate(*lCopy, *theSetup.Judge);
  return lCopy;
}

// Searches from a rebuilt copy, leaving the caller's layout untouched. Null is returned for a
// refused input, a failed rebuild or nothing pending.
std::unique_ptr<TVelmarOptimizerCandidate> TVelmarRecursiveFill::RunRecursiveFill(
    const TVelmarOptimizerCandidate* aCandidate) {
  if (aCandidate == nullptr || theOpt.SearchShouldStop() || !CandidateAcceptable(aCandidate)) return nullptr;
  const std::unique_ptr<TVelmarOptimizerCandidate> lCopy = RebuiltCopy(*aCandidate, -1);
  if (!lCopy) return nullptr;
  const std::vector<TPendingPiece> lPending = TVelmarFillSpace(theOpt, *theSetup.Rules).BuildRemainingPending(*lCopy);
  std::unique_ptr<TVelmarOptimizerCandidate> lResult;
  if (lPending.empty()) return lResult;
  // The best starts empty and the root is offered to it first, so a result does not prove that a
  // strip was added; the caller has to compare.
  SearchRecursiveFill(*lCopy, lPending, 0, true, lResult);
  if (lResult) {
    RescoreCandidate(*lResult, *theSetup.Judge);
    StageTrace(*lResult, "recursive-fill-complete");
  }
  return lResult;
}

// Cheap look ahead of a late fill: it clones nothing and ends at the first admissible option. It
// uses the first collection mode only, without the fallback of the search.
bool TVelmarRecursiveFill::AnyOptionStands(const TVelmarOptimizerCandidate& aCandidate,
                                           const std::vector<TPendingPiece>& aPending) {
  if (!theSetup.Options) return false;
  for (const TFreeRectRef& lRect :
       TVelmarFillSpace(theOpt, *theSetup.Rules).CollectFreeRects(aCandidate, aPending, false)) {
    std::vector<TStripOption> lOptions;
    theSetup.Options(aCandidate, lRect.Rect, aPending, false, lOptions);
    for (const TStripOption& lOption : lOptions)
      if (LeafOptionAdmissible(aCandidate, lRect, lOption)) return true;
  }
  return false;
}

std::unique_ptr<TVelmarOptimizerCandidate> TVelmarRecursiveFill::LateFillCandidate(
    const TVelmarOptimizerCandidate& aBase) {
  if (!CandidateAcceptable(&aBase)) return nullptr;
  // Unlike the ordinary fill, the copy's piece count is set to the planning total before pending
  // pieces are worked out from it.
  const std::unique_ptr<TVelmarOptimizerCandidate> lCopy = RebuiltCopy(aBase, theSetup.PlanningUnitTotal);
  if (!lCopy) return nullptr;
  const std::vector<TPendingPiece> lPending = TVelmarFillSpace(theOpt, *theSetup.Rules).BuildRemainingPending(*lCopy);
  std::unique_ptr<TVelmarOptimizerCandidate> lResult;
  if (lPending.empty() || !AnyOptionStands(*lCopy, lPending)) return lResult;
  {
    // With 12 placed and 5 pending the total becomes 17, so the first copy costs 17 - 5 + 1 = 13
    // units, again following the placed pieces. Both lent values return when this block ends, so
    // later ordinary fills see the old ones.
    const TLent<int> lTotal(theTotal, lCopy->PlacedCount() + static_cast<int>(lPending.size()));
    const TLent<bool> lExtension(theDepthExtension, !theOpt.Switches().LateFillDepthCap);
    SearchRecursiveFill(*lCopy, lPending, 0, true, lResult);
  }
  if (lResult) {
    RescoreCandidate(*lResult, *theSetup.Judge);
    StageTrace(*lResult, "recursive-fill-complete");
  }
  return lResult;
}

// Tries the segments in width order on a clone and swaps it in if its finalized preview is better;
// any failed step leaves aBest alone. The first check also rejects null, which the dereference
// after it relies on.
void TVelmarRecursiveFill::TryStairSegmentResort(std::unique_ptr<TVelmarOptimizerCandidate>& aBest) {
  if (!CanSortTopLevelSegmentsForStair(aBest.get())) return;
  std::unique_ptr<TVelmarOptimizerCandidate> lCopy = CloneCandidate(*aBest, *theSetup.Judge);
  if (!SortSegmentsByWidthForStair(*lCopy) || !CandidateDecomposable(lCopy.get())) return;
  // Sorting moves the strips, so the old cuts and waste no longer fit. They are derived before the
  // layout is checked and scored.
  ComputeCutsAndWaste(*lCopy);
  if (!CandidateLayoutAcceptable(lCopy.get())) return;
  RescoreCandidate(*lCopy, *theSetup.Judge);
  if (theSetup.Finisher->IsBetterByFinalizedPreview(lCopy.get(), aBest.get())) aBest = std::move(lCopy);
}

// Members are initialised in the order the class declares them, so theRules, theRegret and
// theGenerator should keep this order there, the later ones being built from the earlier.
TVelmarRunFill::TVelmarRunFill(TKvVelmarOptimizer& aOptimizer, const TVelmarStripRules& aRules,
                               const TVelmarRunSwitches& aSwitches, const TVelmarJudgeSettings& aJudge,
                               TVelmarCandidateFinisher& aFinisher, const TVelmarBaseTrace* aTrace,
                               int aPlanningUnitTotal)
    : theRules{&aRules, &aSwitches, &aJudge, aOptimizer.Config().OptionalPriorityBelow},
      theRegret(aOptimizer, theRules, aTrace),
      theGenerator(aOptimizer, theRules, &theRegret) {
  theSetup.Rules = &aRules;
  theSetup.Judge = &aJudge;
  theSetup.Finisher = &aFinisher;
  theSetup.PlanningUnitTotal = aPlanningUnitTotal;
  // The hooks capture this, so the object must stay at its address and outlive any use of them.
  theSetup.Options = [this](const TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect,
                            const std::vector<TPendingPiece>& aPending, bool aRequiredOnly,
                            std::vector<TStripOption>& aOptions) {
    theGenerator.GenerateRecursiveFillOptions(aCandidate, aRect, aPending, aRequiredOnly, aOptions);
  };
  // The returned flag decides whether the search asks for a regret per option; when preparation
  // did not succeed, options are ranked without it.
  theSetup.Regret.Prepare = [this](const TKvVelmarCandidate& aCandidate, const std::vector<TFreeRectRef>& aRects,
                                   const std::vector<TPendingPiece>& aPending) {
    theRegret.Prepare(&aCandidate, aRects, &aPending);
    return theRegret.Prepared();
  };
  theSetup.Regret.Option = [this](const TVelmarRect& aRect, TStripOption& aOption) {
    theRegret.OptionRegret(aRect, aOption);
  };
  theSetup.Regret.Reset = [this] { theRegret.Reset(); };
  theSetup.Regret.EmptyTiers = theRegret.EmptyTiers();
  // Built last, because its constructor reads the setup filled in above.
  theFill = std::make_unique<TVelmarRecursiveFill>(aOptimizer, theSetup);
}

// Improves both forms first and only then picks the best, so that Best can point at a replaced
// form.
void RecursiveFillPhase(TKvVelmarOptimizer& aOptimizer, TVelmarRecursiveFill& aFill,
                        TVelmarCandidateFinisher& aFinisher, TVelmarFillForms aForms) {
  struct TForm {
    std::unique_ptr<TVelmarOptimizerCandidate>& Form;
    const char* StairStage;
    const char* ResultStage;
    const char* BestStage;
  };
  const TForm lForms[] = {
      {aForms.Strip, "recursive-fill-strip-stair-order", "recursive-fill-strip-result", "recursive-fill-strip-best"},
      {aForms.Segment, "recursive-fill-segment-stair-order", "recursive-fill-segment-result", nullptr}};
  for (const TForm& lForm : lForms) {
    // A stop skips the filling, but the choice of the best form below still runs.
    if (!lForm.Form || aOptimizer.SearchShouldStop()) continue;
    std::unique_ptr<TVelmarOptimizerCandidate> lFilled = aFill.RunRecursiveFill(lForm.Form.get());
    if (!lFilled) continue;
    aFill.TryStairSegmentResort(lFilled);
    StageTrace(*lFilled, lForm.StairStage);
    StageTrace(*lFilled, lForm.ResultStage);
    if (!aFinisher.IsBetterForIncumbent(lFilled.get(), lForm.Form.get())) continue;
    if (lForm.BestStage != nullptr) StageTrace(*lFilled, lForm.BestStage);
    // The old form is kept in Retired and not destroyed, since the raw pointer Best may still
    // refer to it during the comparison below. The move leaves the slot empty for the new layout.
    aForms.Retired.push_back(std::move(lForm.Form));
    lForm.Form = std::move(lFilled);
  }
  // The strip form is compared first, so the segment form has to beat it to become the best.
  for (const TForm& lForm : lForms)
    if (lForm.Form && aFinisher.IsBetterForIncumbent(lForm.Form.get(), aForms.Best)) aForms.Best = lForm.Form.get();
  if (aForms.Best != nullptr) StageTrace(*aForms.Best, "recursive-fill-best");
}
