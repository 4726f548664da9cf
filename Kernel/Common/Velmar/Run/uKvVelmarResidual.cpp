/*
 * Extends a base layout in rounds so that more mandatory pieces find a place in its free area.
 * Search checks the base and rebuilds a copy as seed; RunRounds collects the free rectangles that
 * can take a mandatory piece, and SearchLeaf has strip options generated for each.
 * EvaluateOptionAtLeaf applies an option to a clone and judges it, and the round's best becomes
 * the base of the next round. The state goes through the optimiser's run state, where
 * ResidualStopped ends the loops over leaves and options. RunMandatorySafety and ResidualPhase
 * start these searches and decide what becomes of their results.
 */
#include "Velmar/Run/uKvVelmarResidual.h"

#include <algorithm>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "Base/uKvScopeGuard.h"
#include "Velmar/Finish/uKvVelmarJudge.h"
#include "Velmar/Finish/uKvVelmarLayoutGates.h"
#include "Velmar/Search/uKvVelmarContenders.h"
#include "Velmar/Search/uKvVelmarFreeRects.h"
#include "Velmar/Search/uKvVelmarPlanning.h"
#include "Velmar/Search/uKvVelmarRequired.h"
#include "Velmar/Search/uKvVelmarStripCommit.h"
#include "Velmar/Search/uKvVelmarStripOptions.h"
#include "Velmar/Search/uKvVelmarWitness.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"

namespace {

constexpr int cMaxInt = std::numeric_limits<int>::max();
constexpr std::int64_t cMaxInt64 = std::numeric_limits<std::int64_t>::max();

// One mandatory planning unit is enough to make the whole entry mandatory.
bool EntryMandatory(const TKvVelmarOptimizer& aOptimizer, const TPendingPiece& aEntry) {
  return MandatoryPlanningUnits(aOptimizer, aEntry.Source) > 0;
}

// Counts entries, not units: an entry worth three mandatory units adds 1. The round counts and the
// progress budget are in this measure too.
int CountMandatory(const TKvVelmarOptimizer& aOptimizer, const std::vector<TPendingPiece>& aPending) {
  int lCount = 0;
  for (const TPendingPiece& lEntry : aPending) lCount += EntryMandatory(aOptimizer, lEntry) ? 1 : 0;
  return lCount;
}

// The units a copy of the layout costs: itself, its strips and their blocks; false on an overflow.
bool LayoutUnits(const TKvVelmarCandidate& aCandidate, std::int64_t& aUnits) {
  // Two strips with 3 and 4 blocks cost 1 + 2 + 7 = 10.
  aUnits = 1 + static_cast<std::int64_t>(aCandidate.Strips.size());
  for (const TVelmarStrip& lStrip : aCandidate.Strips) {
    const auto lBlocks = static_cast<std::int64_t>(lStrip.Blocks.size());
    // Tested before the addition, because a signed overflow is undefined and could not be detected
    // afterwards.
    if (aUnits > cMaxInt64 - lBlocks) return false;
    aUnits += lBlocks;
  }
  return true;
}

// A copy that keeps the preservation verdict of an optimiser candidate.
std::unique_ptr<TVelmarOptimizerCandidate> CopyOf(const TKvVelmarCandidate& aSource,
                                                  const TVelmarJudgeSettings& aJudge) {
  // The overload is chosen by the static type, so the cast is what leads an optimiser candidate to
  // its own version.
  if (const auto* lOwn = dynamic_cast<const TVelmarOptimizerCandidate*>(&aSource)) return CloneCandidate(*lOwn, aJudge);
  return CloneCandidate(aSource, aJudge);
}

// The residual flags of the run for the duration of a search, put back on every way out.
class TResidualScope {
 public:
  // theSaved copies the run state before the flags below change it, so the scope must be built
  // before the search touches any residual field.
  TResidualScope(TKvVelmarOptimizer& aOptimizer, bool aMode)
      : theRun(aOptimizer.RunState()), theSaved(aOptimizer.RunState()) {
    theRun.ResidualPhase = true;
    theRun.ResidualMode = aMode;
    theRun.ResidualStopped = false;
    // The phase gets a quarter of the work budget beyond what the search before it consumed.
    const std::int64_t lBudget = aOptimizer.Config().WorkBudget;
    // With a budget of 8000 and 5000 consumed the limit is 5000 + 2000 = 7000. Without a budget
    // the limit stays 0, and a sum that would overflow is held at the maximum.
    const std::int64_t lConsumed = aOptimizer.CurrentWorkConsumed();
    theRun.ResidualWorkLimit = 0;
    if (lBudget > 0)
      theRun.ResidualWorkLimit = lConsumed > cMaxInt64 - lBudget / 4 ? cMaxInt64 : lConsumed + lBudget / 4;
  }
  // Only the residual fields go back. AccountingFailed, which Stopped may raise during the search,
  // outlives the scope, while ResidualStopped does not, so a stopped search leaves the next one
  // free to start.
  ~TResidualScope() {
    theRun.ResidualPhase = theSaved.ResidualPhase;
    theRun.ResidualMode = theSaved.ResidualMode;
    theRun.ResidualStopped = theSaved.ResidualStopped;
    theRun.ResidualWorkLimit = theSaved.ResidualWorkLimit;
    theRun.ResidualPending = theSaved.ResidualPending;
    theRun.ResidualBaseUnits = theSaved.ResidualBaseUnits;
    theRun.ResidualRequiredAnchorMode = theSaved.ResidualRequiredAnchorMode;
  }
  TResidualScope(const TResidualScope&) = delete;
  TResidualScope& operator=(const TResidualScope&) = delete;

 private:
  TVelmarRunState& theRun;
  TVelmarRunState theSaved;
};

}  // namespace

// Names the first rule a round's best breaks, or gives null when it may be committed. The strict
// fall in mandatory entries is what bounds the number of rounds.
const char* ResidualRoundRejectReason(bool aPendingKnown, int aOldMandatory, int aNewMandatory, int aOldRequired,
                                      int aNewRequired, bool aRequiredShort) {
  if (!aPendingKnown) return "nil-pending";
  // Comes before the progress test, which a negative count would pass as a gain.
  if (aNewMandatory < 0) return "negative-mandatory";
  if (aNewMandatory >= aOldMandatory) return "mandatory-no-progress";
  if (aNewRequired < aOldRequired) return "required-regression";
  // While the anchor minimum is not reached, holding the count is too little: going from 1 to 1 is
  // refused, from 1 to 2 accepted.
  if (aRequiredShort && aNewRequired <= aOldRequired) return "required-no-progress";
  return nullptr;
}

// Takes away one pending entry per placed member of the same source piece. If a piece is pending
// three times and placed twice, its first two entries are dropped and the third stays; the order
// of the rest is kept.
std::vector<TPendingPiece> ResidualRemainingPending(const TKvVelmarCandidate& aCandidate,
                                                    const std::vector<TPendingPiece>& aPending) {
  std::unordered_map<const TKvVelmarPiece*, int> lPlaced;
  for (const TVelmarStrip& lStrip : aCandidate.Strips)
    for (const TVelmarBlock& lBlock : lStrip.Blocks)
      for (const TVelmarStripMember& lMember : lBlock.Members) ++lPlaced[lMember.SourcePiece];
  std::vector<TPendingPiece> lLeft;
  for (const TPendingPiece& lEntry : aPending) {
    // A source that was never placed gets a count of 0 here and so stays pending.
    int& lCount = lPlaced[lEntry.Source];
    if (lCount > 0) {
      --lCount;
      continue;
    }
    lLeft.push_back(lEntry);
  }
  return lLeft;
}

// Gathers the free rectangles worth searching. False is returned only when work runs out, and
// aLeaves may then be partly filled; an empty list with true simply means that no mandatory piece
// fits.
bool CollectActiveResidualLeaves(TKvVelmarOptimizer& aOptimizer, const TVelmarStripRules& aRules,
                                 const TKvVelmarCandidate& aCandidate, const std::vector<TPendingPiece>& aPending,
                                 int aMaxLeaves, std::vector<TFreeRectRef>& aLeaves, bool& aStopped,
                                 const std::function<void(const std::string&)>& aTrace) {
  aLeaves.clear();
  aStopped = false;
  const int lBelow = aOptimizer.Config().OptionalPriorityBelow;
  const auto lTrace = [&aTrace](const std::string& aText) {
    if (aTrace) aTrace(aText);
  };
  std::vector<TFreeRectRef> lRefs;
  // Waste goes in first, so it has precedence over remnants when aMaxLeaves cuts the list short.
  for (std::size_t i = 0; i < aCandidate.Waste.size(); ++i)
    lRefs.push_back({frWaste, static_cast<int>(i), aCandidate.Waste[i], false});
  // A step of a stair is a piece of free space its remnant covers, placed as the fill layer places a composite.
  for (std::size_t j = 0; j < aCandidate.ReusableWaste.size(); ++j) {
    const std::vector<TVelmarRect>& lSteps = aCandidate.ReusableWaste[j].Steps;
    // The index names the remnant, not the step, so all steps of one stair share it. A single step
    // counts as a plain reusable rectangle, several as a composite.
    for (const TVelmarRect& lStep : lSteps)
      lRefs.push_back({lSteps.size() == 1 ? frReusable : frComposite, static_cast<int>(j), lStep, false});
  }
  for (TFreeRectRef& lRef : lRefs) {
    // Tested before the charge, so a full list costs no further work and still counts as a
    // complete scan.
    if (static_cast<int>(aLeaves.size()) >= aMaxLeaves) break;
    if (!aOptimizer.ChargeWork(false, 0, 0, 0, 1)) {
      aStopped = true;
      lTrace("required_leaf_lookup result=stopped reason=scan-charge");
      return false;
    }
    // One mandatory entry that fits is enough. A rectangle that only optional entries fit is
    // passed over.
    const auto lFits = std::find_if(aPending.begin(), aPending.end(), [&](const TPendingPiece& aEntry) {
      return EntryMandatory(aOptimizer, aEntry) && PendingFitsFreeRect(aRules, lBelow, aEntry, lRef.Rect);
    });
    if (lFits == aPending.end()) continue;
    bool lCertStopped = false;
    // The leaf is collected whether or not its boundary is certified; only running out of work
    // ends the scan.
    CertifyFreeRect(aOptimizer, &aCandidate, lRef, false, lCertStopped);
    if (lCertStopped) {
      aStopped = true;
      lTrace("required_leaf_lookup result=stopped reason=scan-charge");
      return false;
    }
    lTrace(fmt::format("required_leaf kind={} index={} x={} y={} length={} width={} certified={}",
                       lRef.Kind == frWaste ? "waste" : "reusable", lRef.Index, lRef.Rect.X, lRef.Rect.Y,
                       lRef.Rect.RectLength, lRef.Rect.RectWidth, lRef.BoundaryCertified ? 1 : 0));
    aLeaves.push_back(lRef);
  }
  lTrace(fmt::format("required_leaf_lookup result=complete collected={}", aLeaves.size()));
  return true;
}

// Holds three lifetimes side by side: the leaf given by SetLeaf, the round's best, which lasts
// over all leaves of a round, and the counters of one evaluation, which EvaluateOptionAtLeaf
// clears.
struct TVelmarResidualSearch::TState {
  TState(TKvVelmarOptimizer& aOptimizer, const TVelmarResidualSetup& aSetup) : Opt(aOptimizer), Setup(aSetup) {}

  TKvVelmarOptimizer& Opt;
  // Held by reference, so the setup has to outlive the search object.
  const TVelmarResidualSetup& Setup;
  // The leaf.
  const TKvVelmarCandidate* Base = nullptr;
  // The remove indices of an option count into this list, so it must not change while the leaf is
  // in use.
  const std::vector<TPendingPiece>* BasePending = nullptr;
  TFreeRectRef Leaf;
  int BaseMandatory = 0;
  int BaseRequired = 0;
  // The mandatory entries still open at this leaf; a branch's progress is taken off it to give
  // BestRemaining.
  int ProgressBudget = 0;
  // Turns the progress rule round: a branch then has to remove optional entries and no mandatory
  // one.
  bool OptionalOnly = false;
  bool LeafReady = false;
  // The regret is prepared for the round.
  bool RegretArmed = false;
  // The round's best.
  std::unique_ptr<TVelmarOptimizerCandidate> Best;
  // What is still pending once Best is in place. The two are set together in Branch and cleared
  // together in ClearRoundBest.
  std::unique_ptr<std::vector<TPendingPiece>> BestPending;
  int BestRequired = 0;
  TVelmarPlanningTiers BestTiers;
  std::int64_t BestTotal = 0;
  int BestRemaining = 0;
  // The evaluation under way, for its checkpoint lines.
  const TVelmarStrip* Strip = nullptr;
  // Points at the caller's argument, like Strip, and is set anew for each evaluation; Checkpoint
  // prints -1 for a null one.
  const std::vector<int>* Remove = nullptr;
  int MandatoryRemoved = 0;
  int RequiredRemoved = 0;
  int BranchRequired = 0;
  // The outcome and reason of the latest checkpoint, recorded even when no trace is written.
  std::string Last;

  // An anchor with a minimum of 0 does not count: branches are then judged in the ordinary way, by
  // regret and score.
  bool AnchorMode() const { return Opt.RequiredAnchor() != nullptr && Opt.RequiredAnchorMinPlaced() > 0; }
  void RequiredTrace(const std::string& aText) const {
    if (Setup.RequiredTrace) Opt.WriteTrace("KV_VELMAR_REQUIRED_TRACE " + aText);
  }
  void Checkpoint(const char* aOutcome, const char* aReason);
  int Stopped(const char* aReason, bool aAccounting = false);
  int Evaluate(TVelmarStrip& aStrip, const std::vector<int>& aRemoveIdx, bool aPrepaid);
  int Branch(TStripOption& aOption, int aProgress);
  int JudgeBranch(std::unique_ptr<TVelmarOptimizerCandidate>& aClone, const TStripOption& aOption);
};

// Records the outcome first and then leaves unless the residual mode is on, so LastCheckpoint
// works without any tracing. The required trace goes before the base trace; at most one of them
// gets the line.
void TVelmarResidualSearch::TState::Checkpoint(const char* aOutcome, const char* aReason) {
  Last = fmt::format("{} {}", aOutcome, aReason);
  if (!Opt.RunState().ResidualMode) return;
  const int lBlocks = Strip != nullptr ? static_cast<int>(Strip->Blocks.size()) : -1;
  const int lRemove = Remove != nullptr ? static_cast<int>(Remove->size()) : -1;
  const TVelmarRect& lR = Leaf.Rect;
  if (Setup.RequiredTrace) {
    RequiredTrace(fmt::format(
        "checkpoint outcome={} reason={} blocks={} remove={} mandatory_removed={} required_removed={} "
        "branch_required={} base_mandatory={} base_required={} leaf_kind={} leaf_x={} leaf_y={} leaf_length={} "
        "leaf_width={}",
        aOutcome, aReason, lBlocks, lRemove, MandatoryRemoved, RequiredRemoved, BranchRequired, BaseMandatory,
        BaseRequired, static_cast<int>(Leaf.Kind), lR.X, lR.Y, lR.RectLength, lR.RectWidth));
  } else if (Setup.BaseTrace != nullptr && Setup.BaseTrace->Detailed()) {
    Setup.BaseTrace->Write(
        fmt::format("residual_checkpoint outcome={} reason={} blocks={} remove={} leaf_x={} leaf_y={} leaf_length={} "
                    "leaf_width={}",
                    aOutcome, aReason, lBlocks, lRemove, lR.X, lR.Y, lR.RectLength, lR.RectWidth));
  }
}

// Raises the flag that ends the loops in SearchLeaf and SearchLeaves. aAccounting marks a counter
// that would overflow, as opposed to work that ran out.
int TVelmarResidualSearch::TState::Stopped(const char* aReason, bool aAccounting) {
  TVelmarRunState& lRun = Opt.RunState();
  if (aAccounting) lRun.AccountingFailed = true;
  lRun.ResidualStopped = true;
  Checkpoint("stopped", aReason);
  return vloStopped;
}

// Checks the option against the leaf, counts what it would place and hands it to Branch. It writes
// to the caller's strip, which EvaluateOptionAtLeaf puts back.
int TVelmarResidualSearch::TState::Evaluate(TVelmarStrip& aStrip, const std::vector<int>& aRemoveIdx, bool aPrepaid) {
  const int lBlocks = static_cast<int>(aStrip.Blocks.size());
  const int lRemoves = static_cast<int>(aRemoveIdx.size());
  // SearchLeaf pays before it calls and passes aPrepaid, so the cost is not taken twice.
  if (!aPrepaid && !Opt.PrepayOptionEvaluation(lBlocks, lRemoves, false)) {
    Checkpoint("stopped", "prepay");
    return vloStopped;
  }
  // A stop raised earlier holds for evaluations that arrive later in the same search.
  if (Opt.RunState().ResidualStopped) {
    Checkpoint("stopped", "invalid-context");
    return vloStopped;
  }
  if (Base == nullptr || BasePending == nullptr || !LeafReady) {
    Checkpoint("rejected", "invalid-context");
    return vloRejected;
  }
  if (!Opt.ChargeWork(true, 0, 0, 1, lRemoves)) return Stopped("remove-admissibility-charge");
  // With five pending entries {1, 4} passes, while {5} is out of range and {1, 1} would count one
  // entry twice.
  std::set<int> lSeen;
  for (const int lIndex : aRemoveIdx) {
    if (lIndex < 0 || lIndex >= static_cast<int>(BasePending->size()) || !lSeen.insert(lIndex).second) {
      Checkpoint("rejected", "invalid-remove-index");
      return vloRejected;
    }
    const TPendingPiece& lEntry = (*BasePending)[static_cast<std::size_t>(lIndex)];
    if (EntryMandatory(Opt, lEntry)) ++MandatoryRemoved;
    // Anchors are recognised by the piece pointer, so an equal piece at another address does not
    // count.
    if (Opt.RequiredAnchor() != nullptr && lEntry.Source == Opt.RequiredAnchor()) {
      if (RequiredRemoved == cMaxInt) return Stopped("required-overflow", true);
      ++RequiredRemoved;
    }
  }
  int lProgress = MandatoryRemoved;
  // An optional-only leaf measures progress in removed entries; otherwise only the mandatory ones
  // count, and at least one is needed.
  if (OptionalOnly) {
    if (MandatoryRemoved != 0 || lRemoves < 1) {
      Checkpoint("rejected", "invalid-optional-progress");
      return vloRejected;
    }
    lProgress = lRemoves;
  } else if (MandatoryRemoved < 1) {
    Checkpoint("rejected", "no-mandatory-removal");
    return vloRejected;
  }
  // The next number after the base's strips: with three strips the new one is 4. The strip also
  // moves to the corner of the leaf before the option is copied from it.
  aStrip.GroupId = static_cast<int>(Base->Strips.size()) + 1;
  aStrip.X = Leaf.Rect.X;
  aStrip.Y = Leaf.Rect.Y;
  // Built afresh from the strip and the indices, so any regret worked out earlier is not carried
  // over; Branch asks the hook again.
  TStripOption lOption;
  lOption.Strip = aStrip;
  lOption.RemoveIdx = aRemoveIdx;
  return Branch(lOption, lProgress);
}

// Tries the option on a clone of the base. Up to the commit at the end nothing of the round's best
// is changed, so a branch may be given up at any step.
int TVelmarResidualSearch::TState::Branch(TStripOption& aOption, int aProgress) {
  const TVelmarLeafRoutines& lLeaf = Setup.Leaf;
  // This hook may be missing, and is then skipped. Without an Admissible hook, by contrast, every
  // option is rejected.
  if (lLeaf.SeriesExtension && !lLeaf.SeriesExtension(*Base, Leaf, aOption)) {
    Checkpoint("rejected", "series-extension-gap");
    return vloRejected;
  }
  if (!lLeaf.Admissible || !lLeaf.Admissible(*Base, Leaf, aOption)) {
    Checkpoint("rejected", "option-inadmissible");
    return vloRejected;
  }
  // When there is a Prepare hook that did not arm the round, the option hook is not called and the
  // empty tiers may stand in for the regret.
  if ((RegretArmed || !lLeaf.Regret.Prepare) && lLeaf.Regret.Option) lLeaf.Regret.Option(Leaf.Rect, aOption);
  const TVelmarPlanningTiers& lTiers = aOption.RegretTiers ? *aOption.RegretTiers : lLeaf.Regret.EmptyTiers;
  const int lBlocks = static_cast<int>(aOption.Strip.Blocks.size());
  const int lRemoves = static_cast<int>(aOption.RemoveIdx.size());
  if (Setup.BaseTrace != nullptr && Setup.BaseTrace->Detailed()) {
    const TKvVelmarPiece* lAnchor = lBlocks > 0 && !aOption.Strip.Blocks[0].Members.empty()
                                        ? aOption.Strip.Blocks[0].Members[0].SourcePiece
                                        : nullptr;
    const TVelmarRect& lR = Leaf.Rect;
    Setup.BaseTrace->Write(fmt::format(
        "residual_option leaf x={} y={} length={} width={} anchor={} blocks={} remove={} regret=[{}] round_best={}",
        lR.X, lR.Y, lR.RectLength, lR.RectWidth, lAnchor != nullptr ? lAnchor->Id : -1, lBlocks, lRemoves,
        FormatTierVector(lTiers, aOption.RegretTotal), Best ? 1 : 0));
  }
  // The clone and the rebuilt pending list are paid for before they are made, so a spent budget
  // costs no copy.
  std::int64_t lUnits = 0;
  if (!Opt.CloneUnitsForOption(lBlocks, lRemoves, lUnits) || lUnits > cMaxInt64 - lRemoves)
    return Stopped("clone-overflow", true);
  lUnits += lRemoves;
  if (!Opt.ChargeWork(true, lUnits, 0, 4, static_cast<std::int64_t>(BasePending->size())))
    return Stopped("commit-bundle-charge");
  // Apply works on this copy; if it fails halfway, only the clone is lost.
  std::unique_ptr<TVelmarOptimizerCandidate> lClone = CopyOf(*Base, *Setup.Judge);
  if (!lLeaf.Apply(*lClone, Leaf, aOption)) {
    Checkpoint("rejected", "apply");
    return vloRejected;
  }
  lClone->IsSegmentLayout = true;
  lClone->IsRecursiveLayout = true;
  if (!CandidateLayoutAcceptable(lClone.get())) {
    Checkpoint("rejected", "recursive-state");
    return vloRejected;
  }
  // Comes before JudgeBranch, because the applied strip makes the score copied from the base out
  // of date.
  RescoreCandidate(*lClone, *Setup.Judge);
  // The test is turned round so that the sum in the next step cannot overflow.
  if (BaseRequired > cMaxInt - RequiredRemoved) return Stopped("branch-required-overflow", true);
  BranchRequired = BaseRequired + RequiredRemoved;
  const int lJudged = JudgeBranch(lClone, aOption);
  if (lJudged != vloCommitted) return lJudged;
  // More progress than open entries would make the remaining count negative.
  if (ProgressBudget < aProgress) return Stopped("residual-progress-underflow");
  // Entries go by index, not by source, so further entries of the same piece stay pending: from A,
  // B, C, D with indices 1 and 3 removed, A and C are left.
  auto lPending = std::make_unique<std::vector<TPendingPiece>>();
  std::set<int> lRemoved(aOption.RemoveIdx.begin(), aOption.RemoveIdx.end());
  for (std::size_t i = 0; i < BasePending->size(); ++i)
    if (lRemoved.count(static_cast<int>(i)) == 0) lPending->push_back((*BasePending)[i]);
  // The fields of the best are replaced together, and only after the pending list is complete, so
  // they describe one and the same layout. With a progress budget of 5 and a progress of 2,
  // BestRemaining becomes 3.
  Best = std::move(lClone);
  BestPending = std::move(lPending);
  BestRemaining = ProgressBudget - aProgress;
  BestRequired = BranchRequired;
  BestTiers = lTiers;
  BestTotal = aOption.RegretTotal;
  Checkpoint("committed", "round-best-installed");
  return vloCommitted;
}

// The branch against the base, the ordinary incumbent and the round's best: committed means it may become the best.
int TVelmarResidualSearch::TState::JudgeBranch(std::unique_ptr<TVelmarOptimizerCandidate>& aClone,
                                               const TStripOption& aOption) {
  const TVelmarJudgeSettings& lJudge = *Setup.Judge;
  const int lMin = Opt.RequiredAnchorMinPlaced();
  const auto lReject = [this](const char* aReason) {
    Checkpoint("rejected", aReason);
    return vloRejected;
  };
  // With a minimum of 3 and a base holding 1, a branch that adds one anchor has 2 and needs only
  // the unanchored comparison with the base. One that adds two reaches 3 and faces the full
  // comparison.
  if (AnchorMode()) {
    if (RequiredRemoved < 1) return lReject("no-required-progress");
    if (BranchRequired < lMin) {
      if (BaseRequired >= BranchRequired) return lReject("required-partial-no-progress");
      if (!IsBetterCandidateUnanchored(aClone.get(), Base, lJudge)) return lReject("required-partial-not-better-base");
    } else if (!IsBetterCandidate(aClone.get(), Base, lJudge)) {
      return lReject("required-full-not-better-base");
    }
  } else if (!IsBetterCandidate(aClone.get(), Base, lJudge)) {
    return lReject("not-better-base");
  }
  // Only a branch that reaches the anchor minimum is held against the ordinary incumbent; a
  // partial one is a step on the way and is spared.
  if (AnchorMode() && BranchRequired >= lMin && Setup.OrdinaryIncumbent != nullptr) {
    if (!Opt.ChargeWork(true, 0, 0, 1, 0)) return Stopped("publish-compare-charge");
    if (!IsBetterCandidate(aClone.get(), Setup.OrdinaryIncumbent, lJudge))
      return lReject("not-better-ordinary-incumbent");
    // Not the final word: the comparison with the round's best still follows and may reject the
    // branch.
    Checkpoint("accepted", "better-ordinary-incumbent");
  }
  // The first branch to get this far needs no further comparison.
  if (!Best) return vloCommitted;
  if (!Opt.ChargeWork(true, 0, 0, 1, 0)) return Stopped("round-best-compare-charge");
  // Reaching the minimum outranks the score. With a minimum of 3, a branch with 3 replaces a best
  // with 2 without any comparison, and a branch with 2 can never replace a best with 3. Between
  // two partial ones the higher anchor count wins, and the comparison settles a tie.
  if (AnchorMode()) {
    if (BestRequired >= lMin) {
      if (BranchRequired < lMin) return lReject("partial-below-full-round-best");
      if (!IsBetterCandidate(aClone.get(), Best.get(), lJudge)) return lReject("not-better-full-round-best");
    } else {
      if (BranchRequired < BestRequired) return lReject("less-required-than-round-best");
      if (BranchRequired == BestRequired && !IsBetterCandidateUnanchored(aClone.get(), Best.get(), lJudge))
        return lReject("not-better-partial-round-best");
    }
    return vloCommitted;
  }
  // Outside the anchor mode regret comes first: less regret commits even if the layout itself is
  // not better, and only equal regret leaves the choice to IsBetterCandidate.
  const TVelmarPlanningTiers& lEmpty = Setup.Leaf.Regret.EmptyTiers;
  const int lRegret = ComparePlanningVectors(aOption.RegretTiers ? *aOption.RegretTiers : lEmpty, BestTiers,
                                             aOption.RegretTotal, BestTotal);
  if (lRegret > 0) return lReject("more-regret-than-round-best");
  if (lRegret == 0 && !IsBetterCandidate(aClone.get(), Best.get(), lJudge)) return lReject("not-better-round-best");
  return vloCommitted;
}

TVelmarResidualSearch::TVelmarResidualSearch(TKvVelmarOptimizer& aOptimizer, const TVelmarResidualSetup& aSetup)
    : theState(std::make_unique<TState>(aOptimizer, aSetup)) {}

// Defined here because the owning pointer needs the complete TState to delete it.
TVelmarResidualSearch::~TVelmarResidualSearch() = default;

// Takes pointers without owning them; both have to stay alive and unchanged until the next call.
// The round's best is left alone, so it carries over from leaf to leaf.
void TVelmarResidualSearch::SetLeaf(const TKvVelmarCandidate* aBase, const std::vector<TPendingPiece>* aPending,
                                    const TFreeRectRef& aLeaf, int aBaseMandatory, int aBaseRequired,
                                    int aProgressBudget, bool aOptionalOnly) {
  TState& lS = *theState;
  lS.Base = aBase;
  lS.BasePending = aPending;
  lS.Leaf = aLeaf;
  lS.BaseMandatory = aBaseMandatory;
  lS.BaseRequired = aBaseRequired;
  lS.ProgressBudget = aProgressBudget;
  lS.OptionalOnly = aOptionalOnly;
  lS.LeafReady = aBase != nullptr && aPending != nullptr;
}

// The entry for both the options of SearchLeaf and the strip stack's evaluator. The counters are
// cleared before the first checkpoint, which would otherwise print those of the previous option.
int TVelmarResidualSearch::EvaluateOptionAtLeaf(TVelmarStrip& aStrip, const std::vector<int>* aRemoveIdx,
                                                bool aPrepaid) {
  TState& lS = *theState;
  lS.Strip = &aStrip;
  lS.Remove = aRemoveIdx;
  lS.MandatoryRemoved = 0;
  lS.RequiredRemoved = 0;
  lS.BranchRequired = 0;
  // An option that removes nothing from the pending list makes no progress, so it is turned down
  // before any work is charged.
  if (aRemoveIdx == nullptr || aRemoveIdx->empty()) {
    lS.Checkpoint("rejected", "invalid-input");
    return vloRejected;
  }
  // Evaluate renumbers and moves the strip. The destructor below undoes this on every return, so
  // the caller gets its strip back with the old group and position.
  const int lGroupId = aStrip.GroupId;
  const std::int64_t lX = aStrip.X;
  const std::int64_t lY = aStrip.Y;
  struct TRestore {
    TVelmarStrip& Strip;
    int GroupId;
    std::int64_t X;
    std::int64_t Y;
    ~TRestore() {
      Strip.GroupId = GroupId;
      Strip.X = X;
      Strip.Y = Y;
    }
  } lRestore{aStrip, lGroupId, lX, lY};
  return lS.Evaluate(aStrip, *aRemoveIdx, aPrepaid);
}

// Null until a branch is committed, and again after ClearRoundBest. The pointer is good only until
// the next commit or clearing.
const TVelmarOptimizerCandidate* TVelmarResidualSearch::RoundBest() const { return theState->Best.get(); }
const std::vector<TPendingPiece>* TVelmarResidualSearch::RoundBestPending() const {
  return theState->BestPending.get();
}
int TVelmarResidualSearch::RoundBestRequired() const { return theState->BestRequired; }
int TVelmarResidualSearch::RoundBestRemaining() const { return theState->BestRemaining; }
const std::string& TVelmarResidualSearch::LastCheckpoint() const { return theState->Last; }

// Needed after a commit as well as before a round: RunRounds moves the contents out, but
// BestPending would still be a non-null pointer to an emptied list.
void TVelmarResidualSearch::ClearRoundBest() {
  TState& lS = *theState;
  lS.Best.reset();
  lS.BestPending.reset();
  lS.BestRequired = 0;
  lS.BestTiers.clear();
  lS.BestTotal = 0;
  lS.BestRemaining = 0;
}

// The layout reached so far together with the figures that belong to it. They change as a set when
// a round commits.
struct TVelmarResidualSearch::TRound {
  // Counts committed rounds; a round that fails ends the loop without raising it.
  int Depth = 0;
  std::unique_ptr<TVelmarOptimizerCandidate> Current;
  std::vector<TPendingPiece> Pending;
  int Mandatory = 0;
  int Required = 0;
  // Tells an improved layout from the bare seed, which Search does not return.
  bool Committed = false;
};

// Returns a new layout with at least one more round of strips, or null when nothing was gained.
// The base itself is not changed.
std::unique_ptr<TVelmarOptimizerCandidate> TVelmarResidualSearch::Search(const TKvVelmarCandidate* aBase,
                                                                         const std::vector<TPendingPiece>* aPending) {
  TState& lS = *theState;
  TKvVelmarOptimizer& lOpt = lS.Opt;
  TVelmarRunState& lRun = lOpt.RunState();
  // Read before TResidualScope raises the flag, because the depth rule in RunRounds depends on the
  // mode the caller had set.
  const bool lMode = lRun.ResidualMode;
  const bool lHoles = VelmarRollHasHoles(lOpt.Roll());
  // A missing pending list is tolerated only in the residual mode, where the run state may supply
  // one.
  if (!lOpt.OptionalPriorityMode() || aBase == nullptr || (!lMode && aPending == nullptr) || lS.Setup.HardExhausted ||
      !lS.Setup.Leaf.Complete()) {
    lS.RequiredTrace(fmt::format("residual_skip threshold={} base={} root={} holes={} hard_exhausted={}",
                                 lOpt.Config().OptionalPriorityBelow, aBase != nullptr ? 1 : 0,
                                 aPending != nullptr ? 1 : 0, lHoles ? 1 : 0, lS.Setup.HardExhausted ? 1 : 0));
    return nullptr;
  }
  const std::vector<TPendingPiece>* lFrom = aPending != nullptr ? aPending : lRun.ResidualPending;
  TRound lRound;
  // The list may still contain entries that the base has placed; they have to go first, or they
  // would be placed a second time.
  if (lFrom != nullptr) lRound.Pending = ResidualRemainingPending(*aBase, *lFrom);
  lRound.Mandatory = CountMandatory(lOpt, lRound.Pending);
  if (lFrom == nullptr || lRound.Mandatory == 0) {
    lS.RequiredTrace(fmt::format("residual_remaining rejected stopped=0 remaining={} mandatory={}",
                                 lRound.Pending.size(), lRound.Mandatory));
    return nullptr;
  }
  // From here on each return puts the residual fields back. The work limit of the phase also
  // starts to count here.
  TResidualScope lScope(lOpt, true);
  if (lOpt.RequiredAnchor() != nullptr) {
    if (!lOpt.ChargeWork(false, 0, 0, 0, 1)) {
      lS.RequiredTrace("residual_entry stopped=required-count-charge");
      return nullptr;
    }
    lRound.Required = AnchorCountInCandidate(lOpt, aBase);
  }
  lS.RequiredTrace(fmt::format(
      "residual_entry base_placed={} base_required={} required_min={} pending={} mandatory_remaining={} mixed={} "
      "soft_end={} work={}",
      aBase->PlacedCount(), lRound.Required, lOpt.RequiredAnchorMinPlaced(), lRound.Pending.size(), lRound.Mandatory,
      lS.Setup.Mixed ? 1 : 0, lRun.SoftDeadline, lOpt.CurrentWorkConsumed()));
  if (!CandidateAcceptable(aBase)) {
    lS.RequiredTrace("residual_seed base-not-recursive-valid");
    return nullptr;
  }
  // The copy of the base is paid for before it is made.
  std::int64_t lUnits = 0;
  if (!LayoutUnits(*aBase, lUnits) || !lOpt.ChargeWork(false, lUnits, 0, 1, 0)) {
    lS.RequiredTrace("residual_entry stopped=seed-charge");
    return nullptr;
  }
  lRound.Current = CopyOf(*aBase, *lS.Setup.Judge);
  lRound.Current->IsSegmentLayout = true;
  lRound.Current->IsRecursiveLayout = true;
  // The leaves of the first round are read from the seed's waste and remnants, so these are
  // rebuilt first, and the result has to pass the acceptance test again.
  if (!RebuildRecursiveCutsAndWaste(*lRound.Current, false) || !CandidateAcceptable(lRound.Current.get())) {
    lS.RequiredTrace("residual_seed rejected");
    return nullptr;
  }
  RescoreCandidate(*lRound.Current, *lS.Setup.Judge);
  lS.RequiredTrace(fmt::format("residual_seed leaves waste={} reusable={}", lRound.Current->Waste.size(),
                               lRound.Current->ReusableWaste.size()));
  if (lS.Setup.BaseTrace != nullptr && lS.Setup.BaseTrace->On()) TraceSeedLeaves(*lRound.Current);
  RunRounds(lRound, lMode);
  if (!lRound.Committed) {
    lS.RequiredTrace(
        fmt::format("residual_final result=nil required_still_needed={} mandatory_remaining={} depth={} "
                    "stopped={}",
                    lS.AnchorMode() && lRound.Required < lOpt.RequiredAnchorMinPlaced() ? 1 : 0, lRound.Mandatory,
                    lRound.Depth, lRun.ResidualStopped ? 1 : 0));
    return nullptr;
  }
  lS.RequiredTrace(fmt::format("residual_final result=candidate placed={} required={} mandatory_remaining={} depth={}",
                               lRound.Current->PlacedCount(), lRound.Required, lRound.Mandatory, lRound.Depth));
  // Current is a member of a local object, so without the explicit move the return would try to
  // copy it.
  return std::move(lRound.Current);
}

// Every leaf of the seed: its waste rectangles, then the steps of its remnants by remnant.
void TVelmarResidualSearch::TraceSeedLeaves(const TKvVelmarCandidate& aSeed) const {
  const TState& lS = *theState;
  for (const TVelmarRect& lW : aSeed.Waste)
    lS.RequiredTrace(fmt::format("  seed_waste x={} y={} length={} width={}", lW.X, lW.Y, lW.RectLength, lW.RectWidth));
  for (std::size_t j = 0; j < aSeed.ReusableWaste.size(); ++j)
    for (const TVelmarRect& lStep : aSeed.ReusableWaste[j].Steps)
      lS.RequiredTrace(fmt::format("  seed_reusable[{}] step x={} y={} length={} width={}", j, lStep.X, lStep.Y,
                                   lStep.RectLength, lStep.RectWidth));
}

// Generates the options of one leaf and evaluates them one by one. Results are not returned but
// gather in the round's best, so the leaves of a round compete with each other.
void TVelmarResidualSearch::SearchLeaf(TRound& aRound, TVelmarStripStack& aStack, const TFreeRectRef& aLeaf,
                                       int aLeafIndex) {
  TState& lS = *theState;
  TKvVelmarOptimizer& lOpt = lS.Opt;
  // Comes before the generator runs, since the evaluator on the stack judges at whichever leaf is
  // set. The mandatory count is passed twice, as the base figure and as the progress budget.
  SetLeaf(aRound.Current.get(), &aRound.Pending, aLeaf, aRound.Mandatory, aRound.Required, aRound.Mandatory);
  lS.RequiredTrace(fmt::format("round_leaf depth={} leaf={} kind={} x={} y={} length={} width={}", aRound.Depth,
                               aLeafIndex, static_cast<int>(aLeaf.Kind), aLeaf.Rect.X, aLeaf.Rect.Y,
                               aLeaf.Rect.RectLength, aLeaf.Rect.RectWidth));
  std::vector<TStripOption> lOptions;
  const TVelmarFillRegretHooks& lRegret = lS.Setup.Leaf.Regret;
  TVelmarLeafRound lLeafRound;
  // A callback and not a value, so the generator sees a best that appears while it is at work.
  lLeafRound.HasBest = [&lS] { return lS.Best != nullptr; };
  // The same condition as in Branch, so generation and judgement agree on whether regret counts.
  if (lS.RegretArmed || !lRegret.Prepare) lLeafRound.Regret = lRegret.Option;
  lLeafRound.EmptyTiers = &lRegret.EmptyTiers;
  TVelmarStripOptionGenerator(aStack).GenerateLeafOptions(aRound.Pending, lOptions, aLeaf.Rect, &lLeafRound);
  TVelmarRunState& lRun = lOpt.RunState();
  lS.RequiredTrace(fmt::format("round_options depth={} leaf={} count={} round_best={} stopped={}", aRound.Depth,
                               aLeafIndex, lOptions.size(), lS.Best ? 1 : 0, lRun.ResidualStopped ? 1 : 0));
  for (std::size_t o = 0; o < lOptions.size() && !lRun.ResidualStopped; ++o) {
    TStripOption& lOption = lOptions[o];
    // Paid here and passed on as prepaid. A failed payment also raises the stop flag, which keeps
    // SearchLeaves from going on to the next leaf.
    if (!lOpt.PrepayOptionEvaluation(static_cast<int>(lOption.Strip.Blocks.size()),
                                     static_cast<int>(lOption.RemoveIdx.size()), false)) {
      lRun.ResidualStopped = true;
      lS.RequiredTrace(fmt::format("round_option depth={} leaf={} option={} result=stopped reason=prepay", aRound.Depth,
                                   aLeafIndex, o));
      break;
    }
    const int lResult = EvaluateOptionAtLeaf(lOption.Strip, &lOption.RemoveIdx, true);
    lS.RequiredTrace(fmt::format("round_option depth={} leaf={} option={} result={}", aRound.Depth, aLeafIndex, o,
                                 VelmarLeafOutcomeName(lResult)));
  }
}

// Prepares the regret over all leaves of the round at once and then searches them in turn. An
// early end loses nothing: RunRounds can still commit the best found up to then.
void TVelmarResidualSearch::SearchLeaves(TRound& aRound, TVelmarStripStack& aStack,
                                         const std::vector<TFreeRectRef>& aLeaves) {
  TState& lS = *theState;
  const TVelmarFillRegretHooks& lRegret = lS.Setup.Leaf.Regret;
  // Reset is called only if Prepare had armed the round, and on every way out, including the
  // return at the deadline.
  struct TRegretScope {
    TState& State;
    ~TRegretScope() {
      if (State.RegretArmed && State.Setup.Leaf.Regret.Reset) State.Setup.Leaf.Regret.Reset();
      State.RegretArmed = false;
    }
  } lScope{lS};
  lS.RegretArmed = lRegret.Prepare && lRegret.Prepare(*aRound.Current, aLeaves, aRound.Pending);
  for (std::size_t l = 0; l < aLeaves.size() && !lS.Opt.RunState().ResidualStopped; ++l) {
    if (lS.Opt.StopRequested()) {
      lS.RequiredTrace(fmt::format("round_stop depth={} leaf={} reason=deadline", aRound.Depth, l));
      return;
    }
    SearchLeaf(aRound, aStack, aLeaves[l], static_cast<int>(l));
  }
}

// Each turn collects leaves, searches them and commits the best as the new base. It ends when no
// mandatory entry is left, the depth is used up, time or work runs out, or a round brings nothing.
void TVelmarResidualSearch::RunRounds(TRound& aRound, bool aResidualMode) {
  TState& lS = *theState;
  TKvVelmarOptimizer& lOpt = lS.Opt;
  TVelmarRunState& lRun = lOpt.RunState();
  TVelmarStripSearchSetup lStackSetup{lS.Setup.Rules, lS.Setup.Judge, lS.Setup.Switches, lS.Setup.PlanningUnitTotal,
                                      false,          nullptr};
  TVelmarStripSearchResult lStackResult;
  TVelmarStripStack lStack(lOpt, lStackSetup, lStackResult);
  // The stack calls back into this object, which is why it is a local that cannot outlive the
  // search.
  lStack.SetLeafEvaluator([this](TVelmarStrip& aStrip, const std::vector<int>& aRemoveIdx, bool aPrepaid) {
    return EvaluateOptionAtLeaf(aStrip, &aRemoveIdx, aPrepaid);
  });
  const int lMaxDepth = lOpt.Config().RecursiveFillMaxDepth;
  // At least one leaf is looked at even when the setting is 0 or less.
  const int lMaxLeaves = std::max(1, lOpt.Config().RecursiveFillMaxRects);
  const auto lShort = [&] { return lS.AnchorMode() && aRound.Required < lOpt.RequiredAnchorMinPlaced(); };
  const auto lTrace = [&lS](const std::string& aText) { lS.RequiredTrace(aText); };
  // Outside the residual mode a round that is still short of the required anchor, or one of a mixed run, is open
  // past the depth limit; every committed round places more mandatory belts, so the rounds still end.
  const auto lOpen = [&] { return aRound.Depth < lMaxDepth || (!aResidualMode && (lShort() || lS.Setup.Mixed)); };
  while (aRound.Mandatory > 0 && lOpen() && !lOpt.StopRequested()) {
    lS.RequiredTrace(fmt::format(
        "round_begin depth={} placed={} required={} pending={} mandatory_remaining={} required_still_needed={} "
        "work={}",
        aRound.Depth, aRound.Current->PlacedCount(), aRound.Required, aRound.Pending.size(), aRound.Mandatory,
        lShort() ? 1 : 0, lOpt.CurrentWorkConsumed()));
    std::int64_t lUnits = 0;
    if (!LayoutUnits(*aRound.Current, lUnits)) {
      lS.RequiredTrace(fmt::format("round_stop depth={} reason=clone-units", aRound.Depth));
      break;
    }
    // The address stays the same from round to round, as commits assign into the same list, but
    // the units and the anchor flag have to be worked out again for each new base.
    lRun.ResidualPending = &aRound.Pending;
    lRun.ResidualBaseUnits = lUnits;
    lRun.ResidualRequiredAnchorMode = lShort();
    std::vector<TFreeRectRef> lLeaves;
    bool lStopped = false;
    if (!CollectActiveResidualLeaves(lOpt, *lS.Setup.Rules, *aRound.Current, aRound.Pending, lMaxLeaves, lLeaves,
                                     lStopped, lTrace)) {
      lS.RequiredTrace(fmt::format("round_stop depth={} reason=leaves stopped={} count={}", aRound.Depth,
                                   lStopped ? 1 : 0, lLeaves.size()));
      break;
    }
    lS.RequiredTrace(fmt::format("round_leaves depth={} count={}", aRound.Depth, lLeaves.size()));
    // Without this a best from an earlier round, built on an older base, could win.
    ClearRoundBest();
    SearchLeaves(aRound, lStack, lLeaves);
    lS.RequiredTrace(fmt::format("residual_round depth={} placed={} pending={} leaves={} stopped={}", aRound.Depth,
                                 aRound.Current->PlacedCount(), aRound.Pending.size(), lLeaves.size(),
                                 lRun.ResidualStopped ? 1 : 0));
    if (!lS.Best) {
      lS.RequiredTrace(
          fmt::format("round_best depth={} result=nil stopped={}", aRound.Depth, lRun.ResidualStopped ? 1 : 0));
      break;
    }
    // A last check on the figures of the best before it replaces the base; a refusal keeps the
    // layout of the earlier rounds.
    const char* lReason = ResidualRoundRejectReason(lS.BestPending != nullptr, aRound.Mandatory, lS.BestRemaining,
                                                    aRound.Required, lS.BestRequired, lShort());
    if (lReason != nullptr) {
      lS.RequiredTrace(fmt::format(
          "round_reject depth={} reason={} old_mandatory={} new_mandatory={} old_required={} new_required={}",
          aRound.Depth, lReason, aRound.Mandatory, lS.BestRemaining, aRound.Required, lS.BestRequired));
      break;
    }
    // This destroys the layout that the last SetLeaf pointed at. SearchLeaf sets a new leaf before
    // the next evaluation, so the old pointer is not followed.
    aRound.Current = std::move(lS.Best);
    aRound.Pending = std::move(*lS.BestPending);
    aRound.Mandatory = lS.BestRemaining;
    aRound.Required = lS.BestRequired;
    aRound.Committed = true;
    ClearRoundBest();
    lS.RequiredTrace(fmt::format(
        "round_commit depth={} placed={} required={} mandatory_remaining={} pending={} required_still_needed={}",
        aRound.Depth, aRound.Current->PlacedCount(), aRound.Required, aRound.Mandatory, aRound.Pending.size(),
        lShort() ? 1 : 0));
    ++aRound.Depth;
    // A best found before the stop has just been committed; only further rounds are given up.
    if (lRun.ResidualStopped) {
      lS.RequiredTrace(fmt::format("round_stop depth={} reason=checkpoint-stopped", aRound.Depth));
      break;
    }
  }
  // The list belongs to a local of Search, so the run state must not go on pointing at it.
  lRun.ResidualPending = nullptr;
}

// Reports the mandatory base, tries to fill it up and reports the better outcome: the filled
// layout if the verdict accepts it, else the finished base.
void RunMandatorySafety(TKvVelmarOptimizer& aOptimizer, const TVelmarResidualSetup& aSetup,
                        TVelmarCandidateFinisher& aFinisher, const TVelmarOptimizerCandidate* aBase,
                        const std::vector<TPendingPiece>& aPending,
                        const std::function<bool(std::unique_ptr<TVelmarOptimizerCandidate>&,
                                                 const TVelmarOptimizerCandidate*)>& aLateFillVerdict) {
  if (!aOptimizer.OptionalPriorityMode() || aBase == nullptr || aBase->Strips.empty()) return;
  if (aOptimizer.OnMandatoryBase()) {
    std::unique_ptr<TVelmarOptimizerCandidate> lCopy;
    if (aFinisher.FinalizeCandidateCopy(aBase, lCopy, "finalize-mandatory-safety-base"))
      aOptimizer.OnMandatoryBase()(*lCopy);
  }
  std::unique_ptr<TVelmarOptimizerCandidate> lResult;
  // On a roll with holes the search is left out, but the finished base is still reported below.
  if (!VelmarRollHasHoles(aOptimizer.Roll()) && !aOptimizer.StopRequested()) {
    TVelmarRunState& lRun = aOptimizer.RunState();
    const bool lSavedMode = lRun.ResidualMode;
    const std::vector<TPendingPiece>* lSavedPending = lRun.ResidualPending;
    // Raised before Search reads it, so the rounds started from here keep strictly to the depth
    // limit.
    lRun.ResidualMode = true;
    lRun.ResidualPending = &aPending;
    {
      // Search puts back only what it found, which is the mode set just above; this guard returns
      // to the caller's values, and does so before the verdict is asked.
      const auto lRestore = MakeScopeGuard([&] {
        lRun.ResidualMode = lSavedMode;
        lRun.ResidualPending = lSavedPending;
      });
      lResult = TVelmarResidualSearch(aOptimizer, aSetup).Search(aBase, &aPending);
    }
    if (lResult && !aLateFillVerdict(lResult, aBase)) lResult.reset();
  }
  if (!aOptimizer.OnFoundBetter()) return;
  // With no accepted fill the finished base takes its place; if that cannot be finished either,
  // nothing is reported.
  if (!lResult && !aFinisher.FinalizeCandidateCopy(aBase, lResult, "finalize-mandatory-safety-result")) return;
  aOptimizer.OnFoundBetter()(*lResult);
}

namespace {

// The search over the best base and whether its result may replace the incumbent, with the required traces.
std::unique_ptr<TVelmarOptimizerCandidate> BestBaseResidual(TKvVelmarOptimizer& aOptimizer,
                                                            const TVelmarResidualSetup& aSetup,
                                                            const TVelmarOptimizerCandidate* aIncumbent,
                                                            const TKvVelmarCandidate* aPrivateSeed,
                                                            const std::vector<TPendingPiece>& aPending) {
  const auto lTrace = [&](const std::string& aText) {
    if (aSetup.RequiredTrace) aOptimizer.WriteTrace("KV_VELMAR_REQUIRED_TRACE " + aText);
  };
  // The private seed is used only when an anchor is set; otherwise the search starts from the
  // incumbent even if a seed is there.
  const bool lPrivate = aPrivateSeed != nullptr && aOptimizer.RequiredAnchor() != nullptr;
  const TKvVelmarCandidate* lBase = lPrivate ? aPrivateSeed : aIncumbent;
  const char* lBaseName = lBase == nullptr ? "none" : (lPrivate ? "private" : "ordinary");
  const std::uint64_t lSoftEnd = aOptimizer.RunState().SoftDeadline;
  lTrace(
      fmt::format("residual_select base={} base_placed={} base_required={} ordinary_placed={} ordinary_required={} "
                  "private_present={} work={} main_soft_end={} residual_soft_end={}",
                  lBaseName, lBase != nullptr ? lBase->PlacedCount() : 0, AnchorCountInCandidate(aOptimizer, lBase),
                  aIncumbent != nullptr ? aIncumbent->PlacedCount() : 0, AnchorCountInCandidate(aOptimizer, aIncumbent),
                  aPrivateSeed != nullptr ? 1 : 0, aOptimizer.CurrentWorkConsumed(), lSoftEnd, lSoftEnd));
  std::unique_ptr<TVelmarOptimizerCandidate> lResult =
      TVelmarResidualSearch(aOptimizer, aSetup).Search(lBase, &aPending);
  if (lResult) {
    // Preservation counts only while it is active for the run.
    const bool lPreservation =
        !aOptimizer.RequiredPreservationActive() || RequiredPreservationMet(aOptimizer, lResult.get());
    // Compared with the incumbent even when the search began at the private seed, because the
    // incumbent is the layout the result would replace.
    const bool lBetter = IsBetterCandidate(lResult.get(), aIncumbent, *aSetup.Judge);
    lTrace(fmt::format("residual_publish_gate preservation={} ordinary_compare={}", lPreservation ? 1 : 0,
                       lBetter ? 1 : 0));
    if (!lPreservation || !lBetter) lResult.reset();
  }
  const int lRequired = AnchorCountInCandidate(aOptimizer, lResult.get());
  if (lResult) {
    lTrace(fmt::format("residual_publish source={} placed={} required={}", lPrivate ? "private" : "ordinary",
                       lResult->PlacedCount(), lRequired));
    lTrace(fmt::format("residual_return result=candidate placed={} required={} base={}", lResult->PlacedCount(),
                       lRequired, lBaseName));
  } else {
    lTrace(fmt::format("residual_return result=nil base={} ordinary_retained={}", lBaseName,
                       aIncumbent != nullptr ? 1 : 0));
  }
  if (aSetup.BaseTrace != nullptr && aIncumbent != nullptr) {
    aSetup.BaseTrace->Write(
        lResult ? fmt::format("incumbent_residual placed={} -> {}", aIncumbent->PlacedCount(), lResult->PlacedCount())
                : fmt::format("incumbent_residual placed={} -> none", aIncumbent->PlacedCount()));
  }
  return lResult;
}

}  // namespace

// Fills up the incumbent first and then each contender. Null means the incumbent stays; the
// contenders may have changed all the same, since they are updated in their list.
std::unique_ptr<TVelmarOptimizerCandidate> ResidualPhase(TKvVelmarOptimizer& aOptimizer,
                                                         const TVelmarResidualSetup& aSetup,
                                                         const TVelmarOptimizerCandidate* aIncumbent,
                                                         const TKvVelmarCandidate* aPrivateSeed,
                                                         TVelmarContenders* aContenders,
                                                         const std::vector<TPendingPiece>& aPending) {
  if (!aSetup.Leaf.Complete() || aIncumbent == nullptr) return nullptr;
  const TVelmarJudgeSettings& lJudge = *aSetup.Judge;
  std::unique_ptr<TVelmarOptimizerCandidate> lBetter =
      BestBaseResidual(aOptimizer, aSetup, aIncumbent, aPrivateSeed, aPending);
  // Done before the contenders are searched, so the list already knows the improved incumbent.
  if (lBetter && aContenders != nullptr) aContenders->UpdateIncumbentPotential(lBetter.get());
  if (aContenders == nullptr) return lBetter;
  // A copy of the setup, so the new incumbent is seen by the contender searches and not by the
  // caller. lBetter owns that layout and has to live until the loop is done.
  TVelmarResidualSetup lContenderSetup = aSetup;
  lContenderSetup.OrdinaryIncumbent = lBetter ? lBetter.get() : aIncumbent;
  std::vector<TBaseContender>& lList = aContenders->List();
  for (std::size_t i = 0; i < lList.size() && !aOptimizer.StopRequested(); ++i) {
    const int lPlaced = lList[i].Cand->PlacedCount();
    std::unique_ptr<TVelmarOptimizerCandidate> lFilled =
        TVelmarResidualSearch(aOptimizer, lContenderSetup).Search(lList[i].Cand.get(), &aPending);
    // The measure is the contender itself, not the incumbent: a fill that improves it is kept even
    // if the incumbent remains ahead.
    const bool lKept = lFilled && IsBetterCandidate(lFilled.get(), lList[i].Cand.get(), lJudge);
    if (aSetup.BaseTrace != nullptr) {
      aSetup.BaseTrace->Write(
          lKept ? fmt::format("contender_residual index={} placed={} -> {}", i, lPlaced, lFilled->PlacedCount())
                : fmt::format("contender_residual index={} placed={} -> none", i, lPlaced));
    }
    if (lKept) lList[i].Cand = std::move(lFilled);
  }
  return lBetter;
}
