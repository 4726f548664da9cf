#include "Velmar/Search/uKvVelmarStripSearch.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "Velmar/Search/uKvVelmarPlanning.h"
#include "Velmar/Search/uKvVelmarSeriesRules.h"
#include "Velmar/Search/uKvVelmarStripCommit.h"
#include "Velmar/Search/uKvVelmarStripOptions.h"

namespace {

constexpr std::int64_t cMaxInt64 = std::numeric_limits<std::int64_t>::max();

bool AddChecked(std::int64_t& aSum, std::int64_t aCount) {
  if (aCount < 0 || aSum > cMaxInt64 - aCount) return false;
  aSum += aCount;
  return true;
}

// The depth-first search over strip stacks; one strip per depth, the stack restored on every way back.
class TVelmarStripDfs {
 public:
  TVelmarStripDfs(TKvVelmarOptimizer& aOptimizer, const TVelmarStripSearchSetup& aSetup,
                  TVelmarStripSearchResult& aResult)
      : theOptimizer(aOptimizer), theStack(aOptimizer, aSetup, aResult), theGenerator(theStack) {
    theOptimizer.RunState().OptionCommitted = false;
    theStack.SetStepEvaluator([this](TVelmarStrip& aStrip, const std::vector<int>& aRemoveIdx, bool aPrepaid) {
      return EvaluateStep(aStrip, aRemoveIdx, aPrepaid);
    });
  }

  void Search(const std::vector<TPendingPiece>& aPending, int aDepth, int aMandatoryLeft, bool aPlacedMandatory,
              std::int64_t aUsedWidth);

 private:
  bool Priority() const { return theOptimizer.OptionalPriorityMode(); }
  bool StopTest();
  // Cancel, the main deadline or the hard deadline.
  bool RunStopRequested() const;
  void CommitLeaf(bool aFinal) { theStack.Commit(aFinal, false); }
  bool CanCommitOverBudget(const TStripOption& aOption);
  void CommitOptionOverBudget(const TStripOption& aOption, std::int64_t aUsedWidth, bool aFirstLayout);
  void CommitFirstOptionOverBudget(const std::vector<TStripOption>& aOptions, std::int64_t aUsedWidth);
  void TryOptions(const std::vector<TPendingPiece>& aPending, std::vector<TStripOption>& aOptions, int aDepth,
                  int aMandatoryLeft, bool aPlacedMandatory, std::int64_t aUsedWidth);
  void DeadEnd(const std::vector<TPendingPiece>& aPending, int aDepth, int aMandatoryLeft, bool aPlacedMandatory,
               std::int64_t aUsedWidth);
  void JumpHoleBand(const std::vector<TPendingPiece>& aPending, int aDepth, int aMandatoryLeft, bool aPlacedMandatory,
                    std::int64_t aUsedWidth, std::int64_t aBandEnd);
  bool DropIndex(const std::vector<TPendingPiece>& aPending, int& aIndex);
  bool AnyEntryFits(const std::vector<TPendingPiece>& aPending, std::int64_t aUsedWidth) const;
  std::int64_t UsableWidthEnd() const { return RollInnerBounds(theStack.Rules().Roll).MaxY; }
  int EvaluateStep(TVelmarStrip& aStrip, const std::vector<int>& aRemoveIdx, bool aPrepaid);

  // The node whose options are being built.
  struct TNode {
    const std::vector<TPendingPiece>* Pending = nullptr;
    int Depth = 0;
    int MandatoryLeft = 0;
    bool PlacedMandatory = false;
    std::int64_t UsedWidth = 0;
  };

  TKvVelmarOptimizer& theOptimizer;
  TVelmarStripStack theStack;
  TVelmarStripOptionGenerator theGenerator;
  const TNode* theNode = nullptr;
};

// Pops the strip it was given when it goes, also when an exception leaves the branch.
class TPushedStrip {
 public:
  TPushedStrip(TVelmarStripStack& aStack, TVelmarStrip aStrip) : theStack(aStack) { theStack.Push(std::move(aStrip)); }
  ~TPushedStrip() { theStack.Pop(); }
  TPushedStrip(const TPushedStrip&) = delete;
  TPushedStrip& operator=(const TPushedStrip&) = delete;

 private:
  TVelmarStripStack& theStack;
};

bool TVelmarStripDfs::StopTest() {
  const bool lStop = Priority() ? theOptimizer.StopRequested() : theOptimizer.SearchShouldStop();
  if (lStop && Priority()) {
    const std::int64_t lCap = theOptimizer.Config().WorkBudgetHardCap;
    if (theOptimizer.RunState().AccountingFailed || theOptimizer.HardDeadlineCapReached() ||
        (lCap > 0 && theOptimizer.CurrentWorkConsumed() >= lCap)) {
      theStack.Result().HardExhausted = true;
    }
  }
  return lStop;
}

bool TVelmarStripDfs::RunStopRequested() const {
  return theOptimizer.CancelRequested() || theOptimizer.SoftDeadlineReached() || theOptimizer.HardDeadlineCapReached();
}

bool TVelmarStripDfs::CanCommitOverBudget(const TStripOption& aOption) {
  const TVelmarOptimizerConfig& lConfig = theOptimizer.Config();
  const std::int64_t lConsumed = theOptimizer.CurrentWorkConsumed();
  if (lConfig.WorkBudget <= 0 || lConsumed < lConfig.WorkBudget) return false;
  if (CompareStripPlanning(aOption.Strip, TVelmarStrip(), lConfig.OptionalPriorityBelow,
                           theStack.Setup().Judge->RollCountFirst) <= 0) {
    return false;
  }
  if (RunStopRequested()) return false;
  std::int64_t lEstimate = 0;
  bool lFits = AddChecked(lEstimate, 2 * static_cast<std::int64_t>(aOption.Strip.Blocks.size())) &&
               AddChecked(lEstimate, static_cast<std::int64_t>(theStack.Count()) + 3);
  for (const TVelmarStrip& lStrip : theStack.Strips())
    lFits = lFits && AddChecked(lEstimate, lStrip.TotalMemberCount());
  lFits =
      lFits && AddChecked(lEstimate, 2 * static_cast<std::int64_t>(theOptimizer.RequiredPreservationOrder().size()));
  if (!lFits) return false;
  if (lConfig.WorkBudgetHardCap > 0) {
    const std::int64_t lRoom = lConfig.WorkBudgetHardCap > lConsumed ? lConfig.WorkBudgetHardCap - lConsumed : 0;
    if (lEstimate > lRoom / cVelmarCloneWeight) return false;
  }
  return theOptimizer.PrepayOptionEvaluation(static_cast<int>(aOption.Strip.Blocks.size()),
                                             static_cast<int>(aOption.RemoveIdx.size()), false);
}

// The commit work was paid ahead (the optional-priority mode) or is booked directly (the ordinary mode), so the
// leaf does not charge again.
void TVelmarStripDfs::CommitOptionOverBudget(const TStripOption& aOption, std::int64_t aUsedWidth, bool aFirstLayout) {
  TVelmarStrip lStrip = aOption.Strip;
  lStrip.Y = aUsedWidth;
  TPushedStrip lPushed(theStack, std::move(lStrip));
  if (!RunStopRequested() || aFirstLayout) theStack.Commit(true, Priority());
}

// Before the search has any layout (in the ordinary mode) the option that places the most belts goes on as well,
// in a stack of its own: the options are ordered for the search to try, not by what they place, and on a long roll
// the first of them may hold a belt or two while another fills the roll. The judge keeps the better stack.
void TVelmarStripDfs::CommitFirstOptionOverBudget(const std::vector<TStripOption>& aOptions, std::int64_t aUsedWidth) {
  const bool lFirstLayout = !Priority() && theStack.Incumbent() == nullptr;
  CommitOptionOverBudget(aOptions.front(), aUsedWidth, lFirstLayout);
  if (!lFirstLayout) return;
  const auto lFullest = std::max_element(
      aOptions.begin(), aOptions.end(),
      [](const TStripOption& aA, const TStripOption& aB) { return aA.RemoveIdx.size() < aB.RemoveIdx.size(); });
  if (lFullest->RemoveIdx.size() > aOptions.front().RemoveIdx.size())
    CommitOptionOverBudget(*lFullest, aUsedWidth, true);
}

void TVelmarStripDfs::TryOptions(const std::vector<TPendingPiece>& aPending, std::vector<TStripOption>& aOptions,
                                 int aDepth, int aMandatoryLeft, bool aPlacedMandatory, std::int64_t aUsedWidth) {
  for (std::size_t lI = 0; lI < aOptions.size(); ++lI) {
    const TStripOption& lOption = aOptions[lI];
    if (StopTest()) {
      // A stop before the first option would lose the stack built so far and the options paid for: the stack is
      // committed as a final leaf, in the ordinary mode with the first option on it unless the run was cancelled
      // or its time is up. Before the search has any layout the first option goes on also then, so that a roll
      // closed at its time share (which reaches the run as a cancel when the roll has a time limit of its own)
      // keeps the strips its search had reached.
      if (lI > 0) return;
      const bool lOverBudget = Priority() ? theStack.Incumbent() == nullptr && CanCommitOverBudget(lOption)
                                          : !RunStopRequested() || theStack.Incumbent() == nullptr;
      if (lOverBudget) {
        CommitFirstOptionOverBudget(aOptions, aUsedWidth);
      } else {
        CommitLeaf(true);
      }
      return;
    }
    if (Priority() && !theOptimizer.ChargeBlocks(static_cast<std::int64_t>(lOption.Strip.Blocks.size()) + 1)) return;
    TVelmarStrip lStrip = lOption.Strip;
    lStrip.Y = aUsedWidth;
    const std::int64_t lWidth = lStrip.StripWidth;
    TPushedStrip lPushed(theStack, std::move(lStrip));
    int lMandatoryRemoved = 0;
    const std::unique_ptr<std::vector<TPendingPiece>> lLeft =
        PendingWithoutIndexes(theOptimizer, aPending, lOption.RemoveIdx, lMandatoryRemoved);
    if (!lLeft) return;
    if (!Priority()) lMandatoryRemoved = 0;
    Search(*lLeft, aDepth + 1, std::max(0, aMandatoryLeft - lMandatoryRemoved),
           aPlacedMandatory || lMandatoryRemoved > 0, aUsedWidth + lWidth);
  }
}

// An option of the node being built, tried at once: the strip goes on the stack at the node's width and the search
// goes one level deeper with the belts it takes out of the node's pending list. 1 when that found a layout that
// became the incumbent, 2 when a charge was refused or the search stopped, else 0. Unless aPrepaid, the copy of the
// stack with the strip, its removals and one evaluation are charged first.
int TVelmarStripDfs::EvaluateStep(TVelmarStrip& aStrip, const std::vector<int>& aRemoveIdx, bool aPrepaid) {
  if (theNode == nullptr || aRemoveIdx.size() < 2) return vloRejected;
  const auto lRemoved = static_cast<int>(aRemoveIdx.size());
  if (!aPrepaid) {
    std::int64_t lUnits = 0;
    if (!theOptimizer.CloneUnitsForOption(static_cast<int>(aStrip.Blocks.size()), lRemoved, lUnits) ||
        !theOptimizer.ChargeCommitWork(lUnits, lRemoved, 1)) {
      return vloStopped;
    }
  }
  const TNode lNode = *theNode;
  const TVelmarStripSearchResult& lResult = theStack.Result();
  const std::int64_t lCommits = lResult.Commits;
  const std::int64_t lImprovements = lResult.Improvements;
  {
    TVelmarStrip lStrip = aStrip;
    lStrip.Y = lNode.UsedWidth;
    const std::int64_t lWidth = lStrip.StripWidth;
    TPushedStrip lPushed(theStack, std::move(lStrip));
    int lMandatoryRemoved = 0;
    const std::unique_ptr<std::vector<TPendingPiece>> lLeft =
        PendingWithoutIndexes(theOptimizer, *lNode.Pending, aRemoveIdx, lMandatoryRemoved);
    if (!lLeft) return vloStopped;
    Search(*lLeft, lNode.Depth + 1, std::max(0, lNode.MandatoryLeft - lMandatoryRemoved),
           lNode.PlacedMandatory || lMandatoryRemoved > 0, lNode.UsedWidth + lWidth);
  }
  if (StopTest()) return vloStopped;
  return lResult.Commits > lCommits && lResult.Improvements > lImprovements ? vloCommitted : vloRejected;
}

// The entry given up at a dead end: the first one, or the least urgent one (ties by the dead-end rule, then the
// first). False when a charge ended the choice.
bool TVelmarStripDfs::DropIndex(const std::vector<TPendingPiece>& aPending, int& aIndex) {
  aIndex = 0;
  const std::int64_t lRule = theStack.Setup().Switches->DeadEnd;
  if (!Priority() && lRule < 1) return true;
  const int lBelow = theOptimizer.Config().OptionalPriorityBelow;
  for (int lI = 1; lI < static_cast<int>(aPending.size()); ++lI) {
    if (!theOptimizer.ChargeScanElement()) return false;
    const TPendingPiece& lEntry = aPending[static_cast<std::size_t>(lI)];
    const TPendingPiece& lDrop = aPending[static_cast<std::size_t>(aIndex)];
    const int lPlanning = ComparePiecePlanning(lEntry.Source, lDrop.Source, lBelow);
    bool lLessUrgent = lPlanning < 0;
    if (lPlanning == 0 && lRule == 1)
      lLessUrgent = lEntry.EffLength * lEntry.EffWidth < lDrop.EffLength * lDrop.EffWidth;
    if (lPlanning == 0 && lRule == 2) lLessUrgent = lEntry.EffWidth > lDrop.EffWidth;
    if (lLessUrgent) aIndex = lI;
  }
  return true;
}

bool TVelmarStripDfs::AnyEntryFits(const std::vector<TPendingPiece>& aPending, std::int64_t aUsedWidth) const {
  const std::int64_t lWidth = UsableWidthEnd() - aUsedWidth;
  const std::int64_t lLength = PositionRow(theStack.Rules().Roll, aUsedWidth).UsableLength;
  TPendingPiece lOriented;
  for (const TPendingPiece& lEntry : aPending) {
    for (const bool lRotated : {false, true}) {
      if (!OrientPendingPiece(lEntry, lRotated, lOriented) || lOriented.EffWidth <= 0 || lOriented.EffWidth > lWidth)
        continue;
      const std::int64_t lProduction = EntryProductionLength(lOriented);
      if (lProduction > 0 && lProduction <= lLength &&
          lLength - lProduction >= lOriented.Source->SpliceSeriesAllowance) {
        return true;
      }
    }
  }
  return false;
}

// A dead end above the edge of a hole band: the search goes on from the band edge, where the row beside the holes is
// longer, with the same pending belts; the band left above the edge is taken by the jump filler where it is too
// narrow to stay free, and the stack ends here when the filler cannot be placed.
void TVelmarStripDfs::JumpHoleBand(const std::vector<TPendingPiece>& aPending, int aDepth, int aMandatoryLeft,
                                   bool aPlacedMandatory, std::int64_t aUsedWidth, std::int64_t aBandEnd) {
  if (!HoleJumpApplies(theStack.Rules(), theStack.Strips(), aUsedWidth, aBandEnd)) {
    Search(aPending, aDepth, aMandatoryLeft, aPlacedMandatory, aBandEnd);
    return;
  }
  TVelmarStrip lFilled;
  if (!PlaceHoleJump(theStack.Rules(), theStack.Strips().back(), aBandEnd, lFilled)) {
    CommitLeaf(false);
    return;
  }
  const TVelmarHoleJumpFiller lFiller(theStack, std::move(lFilled));
  Search(aPending, aDepth, aMandatoryLeft, aPlacedMandatory, aBandEnd);
}

void TVelmarStripDfs::DeadEnd(const std::vector<TPendingPiece>& aPending, int aDepth, int aMandatoryLeft,
                              bool aPlacedMandatory, std::int64_t aUsedWidth) {
  const TVelmarRollConfig& lRoll = theStack.Rules().Roll;
  if (VelmarRollHasHoles(lRoll)) {
    const std::int64_t lBandEnd = RowBandEndY(lRoll, aUsedWidth);
    if (aUsedWidth < lBandEnd && lBandEnd < UsableWidthEnd()) {
      JumpHoleBand(aPending, aDepth, aMandatoryLeft, aPlacedMandatory, aUsedWidth, lBandEnd);
      return;
    }
  }
  // In the ordinary mode giving up belts one by one cannot help when none of them fits the position either way:
  // the chain would end on the same stack, so it is committed at once (and no list per dropped belt is kept).
  if (!Priority() && !AnyEntryFits(aPending, aUsedWidth)) {
    CommitLeaf(true);
    return;
  }
  if (Priority() && !theOptimizer.ChargeScanElement()) return;
  int lIndex = 0;
  if (!DropIndex(aPending, lIndex)) return;
  const std::unique_ptr<std::vector<TPendingPiece>> lLeft = PendingWithoutIndex(theOptimizer, aPending, lIndex);
  if (!lLeft) return;
  int lMandatoryLeft = aMandatoryLeft;
  if (Priority() && MandatoryPlanningUnits(theOptimizer, aPending[static_cast<std::size_t>(lIndex)].Source) > 0)
    lMandatoryLeft = std::max(0, lMandatoryLeft - 1);
  Search(*lLeft, aDepth, lMandatoryLeft, aPlacedMandatory, aUsedWidth);
}

void TVelmarStripDfs::Search(const std::vector<TPendingPiece>& aPending, int aDepth, int aMandatoryLeft,
                             bool aPlacedMandatory, std::int64_t aUsedWidth) {
  if (StopTest() || aPending.empty()) {
    CommitLeaf(true);
    return;
  }
  if (Priority() && aPlacedMandatory && aMandatoryLeft == 0) {
    CommitLeaf(false);
    if (StopTest()) return;
  }
  if (aUsedWidth >= UsableWidthEnd()) {
    CommitLeaf(false);
    return;
  }
  std::vector<TStripOption> lOptions;
  {
    const TNode lNode{&aPending, aDepth, aMandatoryLeft, aPlacedMandatory, aUsedWidth};
    struct TRestore {
      const TNode*& Node;
      const TNode* Saved;
      ~TRestore() { Node = Saved; }
    } lRestore{theNode, theNode};
    theNode = &lNode;
    theGenerator.GenerateStripOptions(aPending, aDepth != 0, lOptions, aUsedWidth);
  }
  if (!lOptions.empty()) {
    if (!(Priority() && theStack.Result().HardExhausted))
      TryOptions(aPending, lOptions, aDepth, aMandatoryLeft, aPlacedMandatory, aUsedWidth);
    return;
  }
  DeadEnd(aPending, aDepth, aMandatoryLeft, aPlacedMandatory, aUsedWidth);
}

}  // namespace

bool HoleJumpApplies(const TVelmarStripRules& aRules, const std::vector<TVelmarStrip>& aStack, std::int64_t aUsedWidth,
                     std::int64_t aBandEnd) {
  if (aStack.empty() || aRules.Device.MinCutDistance <= 0 || aStack.back().Bottom() != aUsedWidth) return false;
  return aBandEnd > aUsedWidth && aBandEnd - aUsedWidth < aRules.Material.Kerf + aRules.Device.MinCutDistance;
}

bool PlaceHoleJump(const TVelmarStripRules& aRules, const TVelmarStrip& aLast, std::int64_t aBandEnd,
                   TVelmarStrip& aFilled) {
  const std::int64_t lBand = aBandEnd - aLast.Bottom();
  if (aLast.Blocks.empty() || lBand <= 0 || aLast.StripWidth > cMaxInt64 - lBand) return false;
  aFilled = aLast;
  const std::int64_t lWidth = aLast.StripWidth + lBand;
  for (TVelmarBlock& lBlock : aFilled.Blocks) {
    if (lBlock.BlockWidth != aLast.StripWidth) continue;
    if (lBlock.Kind == bkSet || (lBlock.Kind == bkNarrowBlank && !NarrowBlankWidthAllowed(aRules, lWidth)))
      return false;
    lBlock.BlockWidth = lWidth;
  }
  aFilled.StripWidth = lWidth;
  return std::none_of(aRules.Roll.Holes.begin(), aRules.Roll.Holes.end(),
                      [&aFilled](const TVelmarRect& aHole) { return RectsOverlap(aFilled.Rect(), aHole); });
}

namespace {

const TVelmarStrip& LastStrip(const TVelmarStripStack& aStack) {
  if (aStack.Count() == 0) throw EInvalidOpException("The hole band jump needs a strip on the stack");
  return aStack.Strips().back();
}

}  // namespace

TVelmarHoleJumpFiller::TVelmarHoleJumpFiller(TVelmarStripStack& aStack, TVelmarStrip aFilled)
    : theStack(aStack), theSaved(LastStrip(aStack)) {
  theStack.Pop();
  theStack.Push(std::move(aFilled));
}

// The pop leaves room for the push, which therefore cannot fail.
TVelmarHoleJumpFiller::~TVelmarHoleJumpFiller() {
  theStack.Pop();
  theStack.Push(std::move(theSaved));
}

void SearchStripStacks(TKvVelmarOptimizer& aOptimizer, const TVelmarStripSearchSetup& aSetup,
                       const std::vector<TPendingPiece>& aPending, int aMandatoryLeft,
                       TVelmarStripSearchResult& aResult) {
  TVelmarStripDfs lSearch(aOptimizer, aSetup, aResult);
  const std::int64_t lTop = RollInnerBounds(aSetup.Rules->Roll).MinY;
  lSearch.Search(aPending, 0, aMandatoryLeft, false, lTop);
}
