/*
 * Ends a base search by choosing one layout among the incumbent and the contenders. SelectFinalist
 * cuts the budgets into equal shares, RunLateFill tries to add belts to one finalist with its
 * share, LateFillVerdict accepts or refuses that fill on finished copies, and ContenderStage keeps
 * the best finished layout. The fill callback is steered through the optimiser's own config and
 * run state, so these are changed for a while and put back by TLentBudgets. Two such scopes nest:
 * the outer one in SelectFinalist guards the shares, the inner one in RunLateFill turns a share
 * into limits counted from now.
 */
#include "Velmar/Run/uKvVelmarFinalists.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "Velmar/Finish/uKvVelmarJudge.h"
#include "Velmar/Finish/uKvVelmarMeasures.h"
#include "Velmar/Model/uKvVelmarRecords.h"
#include "Velmar/Search/uKvVelmarPlanning.h"
#include "Velmar/Search/uKvVelmarRunSetup.h"

namespace {

// The budgets, time limits and deadlines a phase lends out, put back when the scope ends however it ends.
class TLentBudgets {
 public:
  // Must be built before a budget is changed, as it can only put back what it reads here.
  explicit TLentBudgets(TKvVelmarOptimizer& aOptimizer)
      : theOptimizer(aOptimizer),
        theConfig(aOptimizer.Config()),
        theSoftDeadline(aOptimizer.RunState().SoftDeadline),
        theMethodSwitchTick(aOptimizer.RunState().MethodSwitchTick),
        theFilterMode(aOptimizer.RunState().PieceFilterMode) {}
  // Just these four config values and three run-state values go back; other changes made inside
  // the scope stay in force.
  ~TLentBudgets() {
    TVelmarOptimizerConfig& lConfig = theOptimizer.MutableConfig();
    lConfig.WorkBudget = theConfig.WorkBudget;
    lConfig.DynMethodSwitchWork = theConfig.DynMethodSwitchWork;
    lConfig.DynMethodSwitchMs = theConfig.DynMethodSwitchMs;
    lConfig.TimeoutMs = theConfig.TimeoutMs;
    TVelmarRunState& lRun = theOptimizer.RunState();
    lRun.SoftDeadline = theSoftDeadline;
    lRun.MethodSwitchTick = theMethodSwitchTick;
    lRun.PieceFilterMode = theFilterMode;
  }
  TLentBudgets(const TLentBudgets&) = delete;
  TLentBudgets& operator=(const TLentBudgets&) = delete;

 private:
  TKvVelmarOptimizer& theOptimizer;
  // A copy by value: the phase writes to the optimiser's own config, so a reference would show the
  // changed budgets by the time the destructor reads it.
  const TVelmarOptimizerConfig theConfig;
  const std::uint64_t theSoftDeadline;
  const std::uint64_t theMethodSwitchTick;
  const std::uint8_t theFilterMode;
};

// Holds the sum at the largest value instead of overflowing: with aA 10 below the maximum and aB
// 25 the result is the maximum. aB must not be negative, or max() - aB would itself overflow.
std::int64_t SaturatedAdd(std::int64_t aA, std::int64_t aB) {
  return aA > std::numeric_limits<std::int64_t>::max() - aB ? std::numeric_limits<std::int64_t>::max() : aA + aB;
}

// From now on: the work budgets counted on from the work consumed, the time limit from now, both held to the caps.
void LendBudgetsFromNow(TKvVelmarOptimizer& aOptimizer) {
  // Turns relative limits into absolute ones, so it may run once per TLentBudgets scope; a second
  // run would add the consumed work twice.
  TVelmarOptimizerConfig& lConfig = aOptimizer.MutableConfig();
  TVelmarRunState& lRun = aOptimizer.RunState();
  const std::int64_t lConsumed = aOptimizer.CurrentWorkConsumed();
  const std::int64_t lCap = lConfig.WorkBudgetHardCap;
  // With a budget of 1000, 5000 consumed and a cap of 5500, the sum 6000 is held to 5500.
  if (lConfig.WorkBudget > 0) {
    lConfig.WorkBudget = SaturatedAdd(lConfig.WorkBudget, lConsumed);
    if (lCap > 0) lConfig.WorkBudget = std::min(lConfig.WorkBudget, lCap);
  }
  // A budget of 0 or less sets no limit of its own, so the cap, when there is one, takes its
  // place.
  if (lCap > 0 && (lConfig.WorkBudget <= 0 || lConfig.WorkBudget > lCap)) lConfig.WorkBudget = lCap;
  // The switch point moves along with the budget: 300 with 5000 consumed becomes 5300. Left at 300
  // it would already lie behind the work counter.
  if (lConfig.DynMethodSwitchWork > 0) {
    lConfig.DynMethodSwitchWork = SaturatedAdd(lConsumed, lConfig.DynMethodSwitchWork);
    if (lCap > 0) lConfig.DynMethodSwitchWork = std::min(lConfig.DynMethodSwitchWork, lCap);
  }
  const std::uint64_t lNow = aOptimizer.NowTick();
  lRun.SoftDeadline = lConfig.TimeoutMs > 0 ? SaturatedTick(lNow, lConfig.TimeoutMs) : 0;
  // A soft deadline of 0 means none, so it is tested by itself: as a plain number it lies below
  // the cap and would slip past the comparison.
  if (lRun.HardDeadlineCap != 0 && (lRun.SoftDeadline == 0 || lRun.SoftDeadline > lRun.HardDeadlineCap))
    lRun.SoftDeadline = lRun.HardDeadlineCap;
  // A switch point given in work takes precedence; the clock decides only when none is set.
  const bool lTimedSwitch =
      lConfig.DynMethodSwitchOn && lConfig.DynMethodSwitchWork <= 0 && lConfig.DynMethodSwitchMs > 0;
  lRun.MethodSwitchTick = lTimedSwitch ? SaturatedTick(lNow, lConfig.DynMethodSwitchMs) : 0;
}

// Each finalist gets a k-th of what is left. The time left counts from now: the hard cap, when it comes before the
// time limit, is an absolute tick.
void ShareBudgets(TKvVelmarOptimizer& aOptimizer, std::int64_t aK) {
  // Divides relative values, so it has to come before LendBudgetsFromNow makes them absolute. aK
  // must be at least 1.
  TVelmarOptimizerConfig& lConfig = aOptimizer.MutableConfig();
  const std::uint64_t lNow = aOptimizer.NowTick();
  const std::uint64_t lCap = aOptimizer.RunState().HardDeadlineCap;
  // lNow < lCap is tested before the subtraction because the ticks are unsigned and would wrap.
  // With a limit of 9000, a cap 3000 ticks away and three finalists, each gets 1000 instead of
  // 3000.
  if (lConfig.TimeoutMs > 0 && lCap != 0 && lNow < lCap &&
      lCap - lNow < static_cast<std::uint64_t>(lConfig.TimeoutMs)) {
    lConfig.TimeoutMs = static_cast<std::int64_t>(lCap - lNow) / aK;
  } else if (lConfig.TimeoutMs > 0) {
    lConfig.TimeoutMs /= aK;
  }
  // A positive value stays at least 1, because 0 would read as no limit: 2 shared by 5 gives 1,
  // not 0.
  for (std::int64_t* lValue : {&lConfig.WorkBudget, &lConfig.DynMethodSwitchWork, &lConfig.DynMethodSwitchMs})
    if (*lValue > 0) *lValue = std::max<std::int64_t>(*lValue / aK, 1);
}

// Feeds the trace alone. Null is allowed because ContenderStage may have no best yet when it asks.
std::int64_t ExclusiveUnits(const TKvVelmarCandidate* aCandidate) {
  if (aCandidate == nullptr) return 0;
  std::int64_t lCount = 0;
  for (const TVelmarStrip& lStrip : aCandidate->Strips)
    for (const TVelmarBlock& lBlock : lStrip.Blocks)
      for (const TVelmarStripMember& lMember : lBlock.Members)
        if (lMember.SourcePiece != nullptr && lMember.SourcePiece->ExclusiveToRoll) ++lCount;
  return lCount;
}

}  // namespace

bool TVelmarFinalists::Mixed() const {
  return theOptimizer.OptionalPriorityMode() && theSetup.OfferedMandatory > 0 && theSetup.OfferedOptional > 0;
}

// Asked only between fills, when TLentBudgets has already put the run's soft deadline back, so no
// finalist's lent deadline is tested here.
bool TVelmarFinalists::Expired() const {
  return theOptimizer.SoftDeadlineReached() || theOptimizer.HardDeadlineCapReached();
}

void TVelmarFinalists::BaseTrace(const std::string& aText) const {
  if (theSetup.Trace != nullptr) theSetup.Trace->Write(aText);
}

// Null comes back for a null source as well as for a failed finish, so callers need to test only
// the result.
std::unique_ptr<TVelmarOptimizerCandidate> TVelmarFinalists::FinalizedCopy(const TVelmarOptimizerCandidate* aSource,
                                                                           const char* aKind) const {
  std::unique_ptr<TVelmarOptimizerCandidate> lCopy;
  if (aSource == nullptr || !theSetup.Finisher->FinalizeCandidateCopy(aSource, lCopy, aKind)) return nullptr;
  return lCopy;
}

// The soft deadline is not looked at, since RunLateFill is about to set a new one; a cancel and
// the hard caps cannot be renewed and do refuse the fill.
bool TVelmarFinalists::LateFillAllowed() const {
  const TVelmarOptimizerConfig& lConfig = theOptimizer.Config();
  if (theOptimizer.CancelRequested() || theOptimizer.HardDeadlineCapReached()) return false;
  if (lConfig.WorkBudgetHardCap > 0 && theOptimizer.CurrentWorkConsumed() >= lConfig.WorkBudgetHardCap) return false;
  return !(VelmarRollHasHoles(theOptimizer.Roll()) && theOptimizer.Switches().NoHoleCompletion);
}

// Stage 1 may add mandatory units only, stage 2 optional units only. From a base with 4 mandatory
// and 3 optional, stage 1 takes 5 and 3 but refuses 5 and 2 or 5 and 4.
bool TVelmarFinalists::StagedVerdict(const TVelmarOptimizerCandidate& aFill,
                                     const TVelmarOptimizerCandidate& aBase) const {
  const std::int64_t lMc = PlacedMandatoryUnits(theOptimizer, aFill);
  const std::int64_t lMb = PlacedMandatoryUnits(theOptimizer, aBase);
  const std::int64_t lOc = PlacedOptionalUnits(theOptimizer, aFill);
  const std::int64_t lOb = PlacedOptionalUnits(theOptimizer, aBase);
  if (theStage == 1) return lMc > lMb && lOc == lOb;
  // More optional units are not enough: the unreused area measure must not grow, and the score
  // must rise by more than the 1e-7 margin that keeps rounding noise from counting as a gain.
  return lMc == lMb && lOc > lOb && UnreusedAreaConservation(aFill) <= UnreusedAreaConservation(aBase) &&
         SearchScore(aFill) > SearchScore(aBase) + 1e-7;
}

// Both sides pass through the finisher, so a raw fill is never measured against a finished base.
// On refusal aCandidate keeps the raw fill, and the caller has to drop it.
bool TVelmarFinalists::LateFillVerdict(std::unique_ptr<TVelmarOptimizerCandidate>& aCandidate,
                                       const TVelmarOptimizerCandidate* aBase) {
  if (!aCandidate || aBase == nullptr) return false;
  std::unique_ptr<TVelmarOptimizerCandidate> lFill =
      FinalizedCopy(aCandidate.get(), "finalize-locked-late-fill-candidate");
  if (!lFill) return false;
  const std::unique_ptr<TVelmarOptimizerCandidate> lBase = FinalizedCopy(aBase, "finalize-locked-late-fill-base");
  if (!lBase) return false;
  // A fill may only add: another roll, another roll size or a base strip that is gone rules it out
  // before anything is counted.
  if (lFill->Roll.Id != lBase->Roll.Id || lFill->Roll.RollLength != lBase->Roll.RollLength ||
      lFill->Roll.RollWidth != lBase->Roll.RollWidth || !StripsPreservedIn(*lBase, *lFill))
    return false;
  bool lAccept = false;
  if (theStage != 0) {
    lAccept = StagedVerdict(*lFill, *lBase);
  } else {
    const std::int64_t lMc = PlacedMandatoryUnits(theOptimizer, *lFill);
    const std::int64_t lMb = PlacedMandatoryUnits(theOptimizer, *lBase);
    BaseTrace(fmt::format(
        "late_fill_verdict base_placed={} base_score={:.4f} base_reus={} cand_placed={} "
        "cand_score={:.4f} cand_reus={} accept={}",
        lBase->PlacedCount(), lBase->Score(), lBase->ReusableWaste.size(), lFill->PlacedCount(), lFill->Score(),
        lFill->ReusableWaste.size(), lMc >= lMb && lBase->Score() + 1e-7 < lFill->Score() ? 1 : 0));
    // With RollCountFirst one more mandatory unit decides and the score is ignored. Otherwise an
    // equal mandatory count is enough, but the search score has to rise.
    lAccept = theOptimizer.Switches().RollCountFirst ? lMc > lMb
                                                     : lMc >= lMb && SearchScore(*lFill) > SearchScore(*lBase) + 1e-7;
  }
  if (lAccept) aCandidate = std::move(lFill);
  return lAccept;
}

// Leaves aOut null on every refusal, so callers can go by the pointer. aBase must not be null. The
// stage and filter mode set here are put back by RunLateFill's scopes, not by this method.
bool TVelmarFinalists::FillStage(int aStage, const TVelmarOptimizerCandidate* aBase,
                                 std::unique_ptr<TVelmarOptimizerCandidate>& aOut) {
  theStage = aStage;
  theOptimizer.RunState().PieceFilterMode = static_cast<std::uint8_t>(aStage);
  aOut = theSetup.Fill ? theSetup.Fill(*aBase) : nullptr;
  if (!aOut) return false;
  if (LateFillVerdict(aOut, aBase)) return true;
  aOut.reset();
  return false;
}

bool TVelmarFinalists::RunLateFill(const TVelmarOptimizerCandidate* aBase,
                                   std::unique_ptr<TVelmarOptimizerCandidate>& aResult) {
  aResult.reset();
  if (aBase == nullptr || !theSetup.LateFill || !LateFillAllowed()) return false;
  const bool lMixed = Mixed();
  const bool lOnlyMandatory =
      theOptimizer.OptionalPriorityMode() && theSetup.OfferedMandatory > 0 && theSetup.OfferedOptional == 0;
  // A run with no mandatory units on offer, or with no threshold, gets a late fill only when it is
  // forced.
  if (!lMixed && !lOnlyMandatory && !theSetup.LateFillForced) return false;
  // Taken before LendBudgetsFromNow, so that what goes back is the share SelectFinalist gave and
  // the next finalist starts from the same figures.
  const TLentBudgets lLent(theOptimizer);
  struct TStageReset {
    int& Stage;
    ~TStageReset() { Stage = 0; }
  } lStageReset{theStage};
  // Lent once for both stages of a mixed run: the second stage works with what the first left
  // over.
  LendBudgetsFromNow(theOptimizer);
  if (!lMixed) return FillStage(0, aBase, aResult);
  std::unique_ptr<TVelmarOptimizerCandidate> lFirst;
  FillStage(1, aBase, lFirst);
  std::unique_ptr<TVelmarOptimizerCandidate> lSecond;
  // The second stage builds on the accepted first fill, or on the base when that was refused, and
  // is judged against that same layout.
  if (!theOptimizer.SearchShouldStop()) FillStage(2, lFirst ? lFirst.get() : aBase, lSecond);
  // An accepted second fill already holds the strips of the first, so the first is needed only
  // when there is no second.
  aResult = lSecond ? std::move(lSecond) : std::move(lFirst);
  return aResult != nullptr;
}

namespace {

// The contenders the strip search keeps are its optimiser candidates; another kind is judged through a copy.
const TVelmarOptimizerCandidate* AsOptimizerCandidate(const TKvVelmarCandidate* aCandidate,
                                                      const TVelmarJudgeSettings& aJudge,
                                                      std::unique_ptr<TVelmarOptimizerCandidate>& aHolder) {
  // When a copy is made, aHolder owns it and has to outlive the returned pointer.
  if (aCandidate == nullptr) return nullptr;
  if (const auto* lOwn = dynamic_cast<const TVelmarOptimizerCandidate*>(aCandidate)) return lOwn;
  aHolder = CloneCandidate(*aCandidate, aJudge);
  return aHolder.get();
}

}  // namespace

bool TVelmarFinalists::SelectFinalist(const TVelmarOptimizerCandidate* aIncumbent,
                                      std::unique_ptr<TVelmarOptimizerCandidate>& aResult) {
  const bool lContenders = theSetup.Contenders != nullptr && aIncumbent != nullptr;
  // The incumbent counts as one finalist: three contenders make four shares.
  const std::int64_t lK =
      1 + (lContenders ? static_cast<std::int64_t>(theSetup.Contenders->List().size()) : std::int64_t{0});
  const TLentBudgets lLent(theOptimizer);
  if (lK > 1) ShareBudgets(theOptimizer, lK);
  const bool lLate = RunLateFill(aIncumbent, aResult);
  // Out of time, the contenders are still looked at if the incumbent got no late fill and the
  // rescue is not switched off.
  if (lContenders && !theSetup.Contenders->List().empty() &&
      (!Expired() || (!lLate && !theOptimizer.Switches().NoFinalistRescue)))
    ContenderStage(aIncumbent, lLate, aResult);
  // With no contenders and no accepted fill, aResult stays null and the answer is false even
  // though there is an incumbent.
  return aResult != nullptr;
}

bool TVelmarFinalists::ContenderStage(const TVelmarOptimizerCandidate* aIncumbent, bool aLate,
                                      std::unique_ptr<TVelmarOptimizerCandidate>& aResult) {
  const TVelmarJudgeSettings& lJudge = *theSetup.Judge;
  const int lBelow = theOptimizer.Config().OptionalPriorityBelow;
  std::unique_ptr<TVelmarOptimizerCandidate> lIncumbentCopy;
  if (!aLate) lIncumbentCopy = FinalizedCopy(aIncumbent, "finalize-base-finalist-incumbent");
  // After a late fill lF0 points into aResult, so aResult must not be overwritten until the
  // comparisons are over.
  const TVelmarOptimizerCandidate* lF0 = aLate ? aResult.get() : lIncumbentCopy.get();
  // An incumbent that cannot be finished leaves no best to beat; the contenders then serve as the
  // rescue unless that is switched off.
  if (lF0 == nullptr) {
    BaseTrace(fmt::format("finalist kind=incumbent placed={} finalizable=0", aIncumbent->PlacedCount()));
    if (theOptimizer.Switches().NoFinalistRescue) return false;
  } else {
    BaseTrace(fmt::format("finalist kind=incumbent placed={} vector=[{}] score={:.4f} late_fill={}", lF0->PlacedCount(),
                          PlanningVectorText(*lF0, lBelow), lF0->Score(), aLate ? 1 : 0));
    // Out of time: the incumbent's finalist is the layout.
    if (Expired()) {
      if (!aLate) aResult = std::move(lIncumbentCopy);
      return true;
    }
  }
  const TVelmarOptimizerCandidate* lBest = lF0;
  std::unique_ptr<TVelmarOptimizerCandidate> lBestContender;
  const std::vector<TBaseContender>& lList = theSetup.Contenders->List();
  for (std::size_t i = 0; i < lList.size(); ++i) {
    const bool lExpired = Expired();
    // Once time is up the loop goes on only while there is still nothing to hand over.
    if (lExpired && lBest != nullptr) break;
    std::unique_ptr<TVelmarOptimizerCandidate> lHolder;
    const TVelmarOptimizerCandidate* lCand = AsOptimizerCandidate(lList[i].Cand.get(), lJudge, lHolder);
    std::unique_ptr<TVelmarOptimizerCandidate> lFinalist;
    // Without time, or without an accepted fill, the contender competes as it stands, merely
    // finished.
    if (lExpired || !RunLateFill(lCand, lFinalist))
      lFinalist = FinalizedCopy(lCand, "finalize-base-finalist-contender");
    if (!lFinalist) continue;
    const bool lBetter = IsBetterCandidate(lFinalist.get(), lBest, lJudge);
    BaseTrace(
        fmt::format("finalist kind=contender index={} placed={} vector=[{}] score={:.4f} exclusive={}/{} "
                    "better={}",
                    i, lFinalist->PlacedCount(), PlanningVectorText(*lFinalist, lBelow), lFinalist->Score(),
                    ExclusiveUnits(lFinalist.get()), ExclusiveUnits(lBest), lBetter ? 1 : 0));
    if (!lBetter) continue;
    // The move destroys the previous best contender, so lBest, which may point at it, is set again
    // at once and the trace above reads it beforehand.
    lBestContender = std::move(lFinalist);
    lBest = lBestContender.get();
  }
  if (lBestContender) {
    BaseTrace(fmt::format("select winner=contender placed={} score={:.4f}", lBestContender->PlacedCount(),
                          lBestContender->Score()));
    aResult = std::move(lBestContender);
    return true;
  }
  if (lF0 != nullptr) {
    BaseTrace(fmt::format("select winner=incumbent placed={} score={:.4f}", lF0->PlacedCount(), lF0->Score()));
    // After a late fill aResult already holds the winner, so there is nothing to move.
    if (!aLate) aResult = std::move(lIncumbentCopy);
    return true;
  }
  BaseTrace("select winner=none");
  return false;
}
