/*
 * Builds the strips that may come next at a position of the stack or in a free leaf, and returns
 * them ordered and cut to the search breadth. Generate fills one TCall with the space, the mode
 * and the caches of the call, then picks anchors among the pending pieces. For each anchor the
 * enumerator grows strips and offers them to the collector, which keeps the best and appends it to
 * the options. The optional-priority mode first tries anchors with mandatory units alone as
 * checkpoints. The space must be set before the first fit test, because the answers are cached.
 */
#include "Velmar/Search/uKvVelmarStripOptions.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "Velmar/Search/uKvVelmarContinuation.h"
#include "Velmar/Search/uKvVelmarPlanning.h"
#include "Velmar/Search/uKvVelmarRequired.h"
#include "uZrExceptions.h"

namespace {

bool HoldsRequiredAnchor(const TKvVelmarOptimizer& aOptimizer, const TStripOption& aOption) {
  return AnchorCountInStrip(aOptimizer, &aOption.Strip) > 0;
}

// Returns -1 when the first count goes first, as a sort expects: 3 against 1 gives -1. The sizes
// are unsigned, so they are compared and not subtracted.
int MoreFirst(std::size_t aA, std::size_t aB) {
  if (aA == aB) return 0;
  return aA > aB ? -1 : 1;
}

int HigherFirst(double aA, double aB) {
  if (aA > aB) return -1;
  return aA < aB ? 1 : 0;
}

}  // namespace

TVelmarStripOfferCollector::TVelmarStripOfferCollector(TVelmarStripStack& aStack, std::vector<TStripOption>& aOptions)
    : theStack(aStack), theOptions(aOptions) {}

// Measures the strip against those already on the stack. A strip refused here is neither
// evaluated, charged nor kept.
bool TVelmarStripOfferCollector::EndTooClose(const TVelmarStrip& aStrip) const {
  const TKvVelmarOptimizer& lOptimizer = theStack.Optimizer();
  const TVelmarStripRules& lRules = theStack.Rules();
  return !lOptimizer.RunState().ResidualMode &&
         StripEndGateActive(lRules, &theStack.Strips(), lOptimizer.Switches().NoStripEndGate) &&
         StripEndTooClose(lRules, theStack.Strips(), aStrip, aStrip.X);
}

// Whether aStrip with aScore takes the place of the strip kept: the better planning, or the same and a higher score.
bool TVelmarStripOfferCollector::BeatsKept(const TVelmarStrip& aStrip, double aScore) const {
  if (!theKept) return true;
  const int lPlanning =
      CompareStripPlanning(aStrip, theKept->Strip, theStack.Optimizer().Config().OptionalPriorityBelow,
                           theStack.Setup().Judge->RollCountFirst);
  // Planning outranks the score, so a strip with better planning wins even with a lower score. On
  // a full tie the strip offered first stays.
  return lPlanning > 0 || (lPlanning == 0 && aScore > theKept->Score);
}

// Between an OfferStage that answered true and its SettleStage only the score is known, not the
// strip. Another offer, a clear or an emit in that gap would lose the strip, so it throws.
void TVelmarStripOfferCollector::NothingOwed() const {
  if (theOwedScore) throw EInvalidOpException("A growing strip's kept stage was not handed over");
}

void TVelmarStripOfferCollector::Offer(TVelmarStrip aStrip, std::vector<int> aRemoveIdx, double aScore) {
  NothingOwed();
  TKvVelmarOptimizer& lOptimizer = theStack.Optimizer();
  if (EndTooClose(aStrip)) return;
  const bool lEvaluated = EvaluatesAtOnce(aStrip, aRemoveIdx);
  if (lEvaluated) {
    // Not prepaid, so the evaluator pays for its own work, and the block charge below is skipped
    // for this strip.
    const int lResult = theStack.StepEvaluator()(aStrip, aRemoveIdx, false);
    if (lResult == vloStopped) return;
    // From now on EvaluatesAtOnce answers false. The strip itself still goes on to be compared and
    // may be kept as an option.
    if (lResult == vloCommitted) lOptimizer.RunState().OptionCommitted = true;
  }
  const auto lBlocks = static_cast<std::int64_t>(aRemoveIdx.size());
  // One block is counted per removed pending index. The ordinary mode books them without a
  // refusal; in the optional-priority mode a refused charge drops the strip before it is compared.
  if (!lOptimizer.OptionalPriorityMode()) {
    lOptimizer.AddDirectBlocks(lBlocks);
  } else if (!lEvaluated && !lOptimizer.ChargeBlocks(lBlocks)) {
    return;
  }
  if (!BeatsKept(aStrip, aScore)) return;
  TStripOption lOption;
  lOption.Strip = std::move(aStrip);
  lOption.RemoveIdx = std::move(aRemoveIdx);
  lOption.Score = aScore;
  theKept = std::move(lOption);
}

void TVelmarStripOfferCollector::ClearKept() {
  NothingOwed();
  theKept.reset();
}

// In the ordinary mode no strip is evaluated at once, every offer books its blocks and the planning of two strips
// compares equal, so a stage needs nothing but its end, its belt count and its score.
bool TVelmarStripOfferCollector::TakesStages() const { return !theStack.Optimizer().OptionalPriorityMode(); }

// Spares the copy of a growing strip at every stage: the strip and its indices are read but not
// taken. True obliges the caller to hand over exactly this stage through SettleStage, unless a
// later stage also answers true and replaces it.
bool TVelmarStripOfferCollector::OfferStage(const TVelmarStrip& aStrip, const std::vector<int>& aRemoveIdx,
                                            double aScore) {
  if (!TakesStages()) return IVelmarStripOfferSink::OfferStage(aStrip, aRemoveIdx, aScore);
  if (EndTooClose(aStrip)) return false;
  theStack.Optimizer().AddDirectBlocks(static_cast<std::int64_t>(aRemoveIdx.size()));
  // While a score is owed, it alone is compared. Stages scoring 5, 7 and 6 on an empty place
  // answer true, true and false, and the strip of the second is then due with the score 7.
  if (theOwedScore ? !(aScore > *theOwedScore) : !BeatsKept(aStrip, aScore)) return false;
  // The kept strip is already beaten, so it goes now, before its successor has arrived.
  theKept.reset();
  theOwedScore = aScore;
  return true;
}

void TVelmarStripOfferCollector::SettleStage(TVelmarStrip aStrip, std::vector<int> aRemoveIdx) {
  if (!theOwedScore) throw EInvalidOpException("No growing strip's stage is kept");
  TStripOption lOption;
  lOption.Strip = std::move(aStrip);
  lOption.RemoveIdx = std::move(aRemoveIdx);
  // The score is the one the stage was accepted with; it is not passed in again.
  lOption.Score = *theOwedScore;
  theKept = std::move(lOption);
  theOwedScore.reset();
}

// While the options of a position are built in the optional-priority mode, and until one of them has committed a
// better layout, a strip of at least two belts that holds mandatory units is tried one level deeper at once: the
// search reaches a whole layout early instead of spending its budget on the options of every position first. The
// residual rounds evaluate every option at their leaf themselves.
bool TVelmarStripOfferCollector::EvaluatesAtOnce(const TVelmarStrip& aStrip, const std::vector<int>& aRemoveIdx) {
  const TKvVelmarOptimizer& lOptimizer = theStack.Optimizer();
  const TVelmarRunState& lRun = lOptimizer.RunState();
  if (!lRun.OptionStage || lRun.OptionCommitted || lRun.ResidualMode || aRemoveIdx.size() < 2 ||
      !theStack.StepEvaluator()) {
    return false;
  }
  // Compared with an empty strip, so the strip must have something that counts in the planning.
  return CompareStripPlanning(aStrip, TVelmarStrip(), lOptimizer.Config().OptionalPriorityBelow,
                              theStack.Setup().Judge->RollCountFirst) > 0;
}

void TVelmarStripOfferCollector::EmitKept() {
  NothingOwed();
  if (!theKept) return;
  theOptions.push_back(std::move(*theKept));
  // A moved-from optional still holds a value, so without the reset the emptied strip would beat
  // or lose to later offers.
  theKept.reset();
}

namespace {

// The order of two options whose strip weights are known.
int CompareWeighedOptions(const TKvVelmarOptimizer& aOptimizer, const TStripOption& aA, double aWeightA,
                          const TStripOption& aB, double aWeightB, bool aRequiredFirst, bool aRollCountFirst,
                          TStripRankMethod aRankMethod, const TVelmarPlanningTiers* aRegretEmpty) {
  // The criteria are asked in turn and the first difference decides: regret, the required anchor,
  // planning, the chosen rank method, weight, number of belts and score. A negative answer puts
  // the first option ahead.
  if (aRegretEmpty != nullptr) {
    const int lRegret = CompareOptionRegret(aA, aB, *aRegretEmpty);
    if (lRegret != 0) return lRegret;
  }
  if (aRequiredFirst) {
    const bool lA = HoldsRequiredAnchor(aOptimizer, aA);
    if (lA != HoldsRequiredAnchor(aOptimizer, aB)) return lA ? -1 : 1;
  }
  const int lPlanning =
      CompareStripPlanning(aA.Strip, aB.Strip, aOptimizer.Config().OptionalPriorityBelow, aRollCountFirst);
  // The planning comparison is positive when the first strip is better, so its sign is turned for
  // the sort.
  if (lPlanning != 0) return lPlanning > 0 ? -1 : 1;
  int lRank = 0;
  if (aRankMethod == srPlaced) lRank = MoreFirst(aA.RemoveIdx.size(), aB.RemoveIdx.size());
  if (aRankMethod == srScore) lRank = HigherFirst(aA.Score, aB.Score);
  if (lRank != 0) return lRank;
  // Weights are sums of floating-point values, so a tiny gap counts as a tie: 10.0 and 10.0000005
  // differ by 0.0000005, and the number of belts decides instead.
  if (std::abs(aWeightA - aWeightB) > 1e-6) return HigherFirst(aWeightA, aWeightB);
  const int lPlaced = MoreFirst(aA.RemoveIdx.size(), aB.RemoveIdx.size());
  return lPlaced != 0 ? lPlaced : HigherFirst(aA.Score, aB.Score);
}

}  // namespace

int CompareStripOptions(const TKvVelmarOptimizer& aOptimizer, const TStripOption& aA, const TStripOption& aB,
                        bool aRequiredFirst, bool aRollCountFirst, TStripRankMethod aRankMethod,
                        const TVelmarPlanningTiers* aRegretEmpty) {
  // Weighs both strips at every call. OrderAndCut goes round this and passes weights it has
  // computed once.
  return CompareWeighedOptions(aOptimizer, aA, StripWeight(aA.Strip), aB, StripWeight(aB.Strip), aRequiredFirst,
                               aRollCountFirst, aRankMethod, aRegretEmpty);
}

// The state of one Generate call. Pending pieces are named by their index throughout, so the list
// must stay unchanged while the call runs. The members are initialised in the order of their
// declaration: the collector has to come before the enumerator and the charger before the
// admitter, since each is passed to the next.
struct TVelmarStripOptionGenerator::TCall {
  TCall(TVelmarStripStack& aStack, const std::vector<TPendingPiece>& aPending, std::vector<TStripOption>& aOptions)
      : Pending(aPending),
        Options(aOptions),
        Collector(aStack, aOptions),
        Enumerator(aStack.Rules(), aPending, Collector, aStack.Optimizer().Config().OptionalPriorityBelow,
                   {aStack.Setup().Switches->RotFollow, aStack.Setup().Switches->SkipFollow}),
        FitCache(2 * aPending.size(), -1),
        Oriented(2 * aPending.size()),
        Charger(aStack.Optimizer()),
        Admitter(Charger, aPending) {}

  const std::vector<TPendingPiece>& Pending;
  std::vector<TStripOption>& Options;
  TVelmarStripOfferCollector Collector;
  TVelmarSeriesEnumerator Enumerator;
  std::int64_t Y = 0;
  std::int64_t RemainingWidth = 0;
  std::int64_t RemainingLength = 0;
  // How many anchors are chosen in the regular way, and also the least breadth that the final cut
  // leaves.
  int AnchorCount = 1;
  bool Priority = false;
  // The residual leaf the options are built for (null: a position of the stack) and what its round tells them.
  const TVelmarRect* Leaf = nullptr;
  const TVelmarLeafRound* Round = nullptr;
  bool RequiredMode = false;
  bool SingleAnchor = false;
  // Set once a checkpoint has committed a better layout; the scan then makes no further
  // checkpoints.
  bool CheckpointStopped = false;
  int UrgentIdx = -1;
  // Per index and orientation (natural at 2i, rotated at 2i + 1): -1 not tested yet, 0 no, 1 yes.
  std::vector<int> FitCache;
  // Uses the slots of FitCache. An entry may be read after Fits has answered true for its slot,
  // since that test fills it.
  std::vector<TPendingPiece> Oriented;
  // Per piece, 0 means tried in this orientation and 1 means already grown as the continuation,
  // which ExpandAnchor does not repeat.
  TTried TriedNatural;
  TTried TriedRotated;
  std::vector<int> AnchorIdx;
  // Runs beside AnchorIdx, so that a piece with several pending entries is chosen as an anchor
  // once.
  std::vector<const TKvVelmarPiece*> AnchorSources;
  // The first anchor whose checkpoint was rejected. Armed ends when its strips are grown, while
  // Recorded stays and keeps later anchors out, unless the growth yields nothing and clears both.
  TContinuation Continuation;
  // The admission of the strips a continuation grows: none may skip a more urgent pending mandatory occurrence.
  TVelmarScanCharger Charger;
  TVelmarContinuationAdmitter Admitter;
  TVelmarContinuationAdmission Admission;
};

// A piece with equal sides gives the same strip both ways, so turning it would double the work for
// nothing.
bool TVelmarStripOptionGenerator::TriesRotated(const TPendingPiece& aEntry) {
  return aEntry.Source != nullptr && aEntry.Source->CanRotate && aEntry.EffLength != aEntry.EffWidth;
}

bool TVelmarStripOptionGenerator::PendingFitsOrientation(TCall& aCall, int aIndex, bool aRotated,
                                                         TPendingPiece& aOriented) {
  const TPendingPiece& lEntry = aCall.Pending[static_cast<std::size_t>(aIndex)];
  if (!OrientPendingPiece(lEntry, aRotated, aOriented)) return false;
  if (aCall.Priority && !PieceAdmissible(theStack.Optimizer(), aOriented.Source, &aCall.Pending, nullptr)) return false;
  if (aOriented.EffWidth <= 0 || aOriented.EffWidth > aCall.RemainingWidth) return false;
  const std::int64_t lLength = EntryProductionLength(aOriented);
  // The splice allowance must still fit behind the belt: with 1000 left and an allowance of 50, a
  // production length of 950 fits and 951 does not.
  return lLength > 0 && lLength <= aCall.RemainingLength &&
         aCall.RemainingLength - lLength >= aOriented.Source->SpliceSeriesAllowance;
}

bool TVelmarStripOptionGenerator::Fits(TCall& aCall, int aIndex, bool aRotated) {
  // Entry 3 has slot 6 as it lies and slot 7 when turned. The answer is computed once per slot, so
  // the width, the length and the mode of the call may not change after the first test.
  const std::size_t lSlot = 2 * static_cast<std::size_t>(aIndex) + (aRotated ? 1 : 0);
  if (aCall.FitCache[lSlot] < 0) {
    const bool lTurnable = !aRotated || TriesRotated(aCall.Pending[static_cast<std::size_t>(aIndex)]);
    aCall.FitCache[lSlot] = lTurnable && PendingFitsOrientation(aCall, aIndex, aRotated, aCall.Oriented[lSlot]);
  }
  return aCall.FitCache[lSlot] == 1;
}

bool TVelmarStripOptionGenerator::FitsAny(TCall& aCall, int aIndex) {
  // When the natural orientation fits, the turned one is not tested and its oriented entry stays
  // unfilled.
  return Fits(aCall, aIndex, false) || Fits(aCall, aIndex, true);
}

TVelmarStripOptionGenerator::TTried* TVelmarStripOptionGenerator::TriedDictionary(TCall& aCall, bool aRotated) {
  // The ordinary mode remembers no tried anchors, so there an anchor is expanded each time it is
  // asked for.
  if (!aCall.Priority) return nullptr;
  return aRotated ? &aCall.TriedRotated : &aCall.TriedNatural;
}

void TVelmarStripOptionGenerator::MarkAnchorTried(TCall& aCall, const TKvVelmarPiece* aSource, bool aRotated) {
  TTried* lTried = TriedDictionary(aCall, aRotated);
  // An emplace leaves an existing entry alone, so a 1 for a grown continuation is not set back to
  // 0.
  if (lTried != nullptr) lTried->emplace(aSource, 0);
  if (aCall.Continuation.Recorded) return;
  aCall.Continuation = {aSource, aRotated, true, true};
}

bool TVelmarStripOptionGenerator::AddAnchorOption(TCall& aCall, int aIndex, bool aRotated, TTried* aTried,
                                                  bool aContinuation) {
  // Marks where this anchor's options begin. The admission may remove some of them, so success is
  // judged by the size afterwards.
  const std::size_t lBefore = aCall.Options.size();
  const TKvVelmarPiece* lSource = aCall.Pending[static_cast<std::size_t>(aIndex)].Source;
  if (aTried != nullptr) aTried->emplace(lSource, 0);
  if (aCall.Enumerator.SetAnchor(aIndex, aRotated, aCall.Y, aCall.RemainingWidth)) aCall.Enumerator.AddAnchorSeries();
  if (aContinuation && aCall.Priority) AdmitContinuationOptions(aCall, lBefore);
  return aCall.Options.size() > lBefore;
}

// The strips of a continuation keep their place only when their belts (as a SET proposal for a SET strip) pass the
// admission; a refused scan charge drops the rest and stops the call.
void TVelmarStripOptionGenerator::AdmitContinuationOptions(TCall& aCall, std::size_t aFirst) {
  // Prepared on first use and then shared by the rest of the call; it needs the number of pending
  // entries with mandatory units.
  if (!aCall.Admission.Selected) {
    int lMandatory = 0;
    for (const TPendingPiece& lEntry : aCall.Pending)
      lMandatory += MandatoryPlanningUnits(theStack.Optimizer(), lEntry.Source) > 0 ? 1 : 0;
    TVelmarContinuationAdmitter::InitContinuationAdmission(aCall.Admission, lMandatory);
  }
  // Closes the gaps in place: of three new strips with the second refused, the third moves into
  // its place and the list shrinks to two. When the charger stops the loop, the strips not yet
  // tested fall off in the same way.
  std::size_t lKept = aFirst;
  for (std::size_t i = aFirst; i < aCall.Options.size() && !aCall.Charger.Stopped(); ++i) {
    const TStripOption& lOption = aCall.Options[i];
    const int lBlocks = static_cast<int>(lOption.Strip.Blocks.size());
    bool lAdmitted = false;
    if (lOption.Strip.Kind == skSet || lOption.Strip.Kind == skSetSeries) {
      TVelmarSetProposal lProposal;
      TVelmarContinuationAdmitter::InitSetProposal(aCall.Admission, lProposal);
      for (const int lIndex : lOption.RemoveIdx)
        aCall.Admitter.AddSetProposalOccurrence(aCall.Admission, lProposal, lIndex);
      lAdmitted = aCall.Admitter.SetProposalAdmissible(aCall.Admission, &lProposal, lBlocks);
    } else {
      int lNext = -1;
      lAdmitted =
          aCall.Admitter.ContinuationSelectionAdmissible(aCall.Admission, lOption.RemoveIdx, lNext, -1, lBlocks);
    }
    if (!lAdmitted) continue;
    // An option already in its place is left alone, as moving it onto itself could empty it.
    if (lKept != i) aCall.Options[lKept] = std::move(aCall.Options[i]);
    ++lKept;
  }
  aCall.Options.resize(lKept);
}

void TVelmarStripOptionGenerator::ExpandAnchor(TCall& aCall, int aIndex, bool aRotated) {
  const TKvVelmarPiece* lSource = aCall.Pending[static_cast<std::size_t>(aIndex)].Source;
  TTried* lTried = TriedDictionary(aCall, aRotated);
  if (lTried != nullptr) {
    const auto lIt = lTried->find(lSource);
    if (lIt != lTried->end() && lIt->second == 1) return;
  }
  TContinuation& lContinuation = aCall.Continuation;
  // The anchor counts as the continuation when it matches the armed one in both piece and
  // orientation. Its strips then have to pass the admission.
  const bool lAsContinuation =
      lContinuation.Armed && lContinuation.Source == lSource && lContinuation.Rotated == aRotated;
  if (lAsContinuation) {
    // Disarmed before the strips are grown, so the continuation runs once.
    lContinuation.Armed = false;
    if (lTried != nullptr) (*lTried)[lSource] = 1;
  }
  const bool lProduced = AddAnchorOption(aCall, aIndex, aRotated, lTried, lAsContinuation);
  if (!lAsContinuation) return;
  // Stays true when the continuation left no strip. The record is then cleared too, so that the
  // next rejected checkpoint can start a continuation of its own.
  theContinuationAdmission = !lProduced;
  if (!lProduced) lContinuation = TContinuation();
}

void TVelmarStripOptionGenerator::ExpandBothWays(TCall& aCall, int aIndex) {
  ExpandAnchor(aCall, aIndex, false);
  if (TriesRotated(aCall.Pending[static_cast<std::size_t>(aIndex)])) ExpandAnchor(aCall, aIndex, true);
}

bool TVelmarStripOptionGenerator::StopTest(TCall& aCall) {
  // A refused scan charge ends the call in both modes; beyond that each mode has its own stop
  // request.
  if (aCall.Charger.Stopped()) return true;
  TKvVelmarOptimizer& lOptimizer = theStack.Optimizer();
  return aCall.Priority ? lOptimizer.StopRequested() : lOptimizer.SearchShouldStop();
}

void TVelmarStripOptionGenerator::PlainAnchors(TCall& aCall) {
  // The anchors are simply the first pending entries, so the order of the list decides which are
  // tried.
  for (int i = 0; i < aCall.AnchorCount; ++i) {
    if (StopTest(aCall)) return;
    ExpandAnchor(aCall, i, false);
    if (TriesRotated(aCall.Pending[static_cast<std::size_t>(i)])) {
      if (StopTest(aCall)) return;
      ExpandAnchor(aCall, i, true);
    }
  }
  TKvVelmarOptimizer& lOptimizer = theStack.Optimizer();
  if (!RequiredAnchorStillShort(lOptimizer, &theStack.Strips())) return;
  const auto lFirst = std::find_if(aCall.Pending.begin(), aCall.Pending.end(), [&](const TPendingPiece& aEntry) {
    return aEntry.Source == lOptimizer.RequiredAnchor();
  });
  const auto lIndex = static_cast<int>(lFirst - aCall.Pending.begin());
  // An entry below AnchorCount was expanded by the loop above; this step is for a required anchor
  // further down the list.
  if (lFirst == aCall.Pending.end() || lIndex < aCall.AnchorCount || StopTest(aCall)) return;
  ExpandBothWays(aCall, lIndex);
}

// The residual rounds of a run with a required anchor and its minimum: the anchor is tried alone at the leaf first.
bool TVelmarStripOptionGenerator::RequiredAnchorMode() const {
  const TKvVelmarOptimizer& lOptimizer = theStack.Optimizer();
  return lOptimizer.OptionalPriorityMode() && lOptimizer.RunState().ResidualMode &&
         lOptimizer.RequiredAnchor() != nullptr && lOptimizer.RequiredAnchorMinPlaced() > 0;
}

void TVelmarStripOptionGenerator::RequiredTrace(const std::string& aText) const { theStack.RequiredTrace(aText); }

// The required anchor's first pending entry tried alone, natural and then turned. False when the call ends here: a
// refused scan charge, a checkpoint that committed or stopped, or one whose anchor strips (or the round) already
// hold a result.
bool TVelmarStripOptionGenerator::RequiredOption(TCall& aCall) {
  TKvVelmarOptimizer& lOptimizer = theStack.Optimizer();
  int lIndex = -1;
  for (int i = 0; i < static_cast<int>(aCall.Pending.size()) && lIndex < 0; ++i) {
    // Each entry looked at is paid for, up to the first match.
    if (!lOptimizer.ChargeScanElement()) {
      RequiredTrace("required_option_lookup stopped=scan-charge");
      return false;
    }
    if (aCall.Pending[static_cast<std::size_t>(i)].Source == lOptimizer.RequiredAnchor()) lIndex = i;
  }
  if (lIndex < 0) {
    RequiredTrace("required_option_lookup result=not-found");
    // Without a pending entry of the anchor there is nothing to try first, and the call goes on
    // with the regular choice of anchors.
    return true;
  }
  const TPendingPiece& lEntry = aCall.Pending[static_cast<std::size_t>(lIndex)];
  RequiredTrace(fmt::format("required_option_lookup result=found index={} source={}", lIndex, lEntry.Source->Id));
  if (!RequiredOrientation(aCall, lIndex, false)) return false;
  if (!TriesRotated(lEntry)) {
    RequiredTrace(
        fmt::format("required_option orientation=rotated attempted=0 can_rotate={}", lEntry.Source->CanRotate ? 1 : 0));
    return true;
  }
  return RequiredOrientation(aCall, lIndex, true);
}

// One orientation of the required anchor: its checkpoint at the leaf, and on a rejection the anchor's own strips as
// the continuation. False when the call ends.
bool TVelmarStripOptionGenerator::RequiredOrientation(TCall& aCall, int aIndex, bool aRotated) {
  const char* lName = aRotated ? "rotated" : "natural";
  const bool lFits = Fits(aCall, aIndex, aRotated);
  RequiredTrace(fmt::format("required_option orientation={} fit={}", lName, lFits ? 1 : 0));
  // An orientation that does not fit is no reason to end the call: the other one may still fit.
  if (!lFits) return true;
  const TPendingPiece& lOriented = aCall.Oriented[2 * static_cast<std::size_t>(aIndex) + (aRotated ? 1 : 0)];
  const int lResult = theStack.RequiredAnchorCheckpoint(lOriented, EntryProductionLength(lOriented), aCall.Y,
                                                        aCall.RemainingWidth, aIndex);
  RequiredTrace(
      fmt::format("required_option_checkpoint orientation={} result={}", lName, VelmarLeafOutcomeName(lResult)));
  // The checkpoint already gave a better layout, so no options are built for this leaf.
  if (lResult == vloCommitted) {
    aCall.CheckpointStopped = true;
    theContinuationAdmission = false;
    return false;
  }
  if (lResult == vloStopped) return false;
  const TKvVelmarPiece* lSource = lOriented.Source;
  // Also keeps the later scan from repeating this checkpoint, as it skips pieces found in the
  // tried lists.
  MarkAnchorTried(aCall, lSource, aRotated);
  const TVelmarRunState& lRun = theStack.Optimizer().RunState();
  const auto lRoundBest = [&] { return aCall.Round != nullptr && aCall.Round->HasBest && aCall.Round->HasBest(); };
  const TContinuation& lContinuation = aCall.Continuation;
  // Recorded is tested here; ExpandAnchor itself looks at Armed and decides whether the admission
  // applies.
  if (lContinuation.Recorded && lContinuation.Source == lSource && lContinuation.Rotated == aRotated) {
    ExpandAnchor(aCall, aIndex, aRotated);
    RequiredTrace(fmt::format("required_option_continuation orientation={} options={} round_best={} stopped={}", lName,
                              aCall.Options.size(), lRoundBest() ? 1 : 0, lRun.ResidualStopped ? 1 : 0));
  }
  // The turned orientation, and after it the regular anchors, get their chance when this one
  // produced no option, the round holds no best result and nothing has stopped.
  return !lRun.ResidualStopped && !StopTest(aCall) && !lRoundBest() && aCall.Options.empty();
}

// Every fitting entry with mandatory units gets its required-anchor checkpoint once per belt and orientation; the
// most urgent fitting entry is remembered. False when a charge or a stop ended the scan.
bool TVelmarStripOptionGenerator::PriorityAnchorScan(TCall& aCall) {
  TKvVelmarOptimizer& lOptimizer = theStack.Optimizer();
  const int lBelow = lOptimizer.Config().OptionalPriorityBelow;
  for (int i = 0; i < static_cast<int>(aCall.Pending.size()); ++i) {
    if (!lOptimizer.ChargeScanElement()) return false;
    const TPendingPiece& lEntry = aCall.Pending[static_cast<std::size_t>(i)];
    bool lFits = false;
    for (const bool lRotated : {false, true}) {
      if (!Fits(aCall, i, lRotated)) continue;
      // Set before the checkpoint is considered, because an entry without mandatory units or one
      // already tried can still be the most urgent.
      lFits = true;
      const TTried& lTried = lRotated ? aCall.TriedRotated : aCall.TriedNatural;
      if (MandatoryPlanningUnits(lOptimizer, lEntry.Source) <= 0 || aCall.CheckpointStopped ||
          lTried.count(lEntry.Source) > 0) {
        continue;
      }
      const TPendingPiece& lOriented = aCall.Oriented[2 * static_cast<std::size_t>(i) + (lRotated ? 1 : 0)];
      const int lResult = theStack.RequiredAnchorCheckpoint(lOriented, EntryProductionLength(lOriented), aCall.Y,
                                                            aCall.RemainingWidth, i);
      if (lResult == vloStopped) return false;
      // The scan goes on after a commit, without further checkpoints, so that the most urgent
      // entry is still found.
      if (lResult == vloCommitted) {
        aCall.CheckpointStopped = true;
        theContinuationAdmission = false;
        continue;
      }
      MarkAnchorTried(aCall, lEntry.Source, lRotated);
      const TContinuation& lContinuation = aCall.Continuation;
      // The strips of the continuation are grown straight after its rejected checkpoint, ahead of
      // the anchors that PriorityAnchors chooses.
      if (lContinuation.Armed && lContinuation.Source == lEntry.Source && lContinuation.Rotated == lRotated) {
        ExpandAnchor(aCall, i, lRotated);
        if (StopTest(aCall)) return false;
      }
    }
    // The comparison is strict, so among equally urgent entries the first in the pending list is
    // kept.
    if (lFits && (aCall.UrgentIdx < 0 ||
                  ComparePiecePlanning(lEntry.Source, aCall.Pending[static_cast<std::size_t>(aCall.UrgentIdx)].Source,
                                       lBelow) > 0)) {
      aCall.UrgentIdx = i;
    }
  }
  return true;
}

// Compares the planning rank and not the index: the urgent entry itself and every entry of the
// same rank answer true.
bool TVelmarStripOptionGenerator::EqualToUrgent(TCall& aCall, int aIndex) const {
  if (aCall.UrgentIdx < 0) return false;
  return ComparePiecePlanning(aCall.Pending[static_cast<std::size_t>(aIndex)].Source,
                              aCall.Pending[static_cast<std::size_t>(aCall.UrgentIdx)].Source,
                              theStack.Optimizer().Config().OptionalPriorityBelow) == 0;
}

void TVelmarStripOptionGenerator::PriorityAnchors(TCall& aCall) {
  TKvVelmarOptimizer& lOptimizer = theStack.Optimizer();
  bool lDemandTaken = false;
  for (int i = 0; i < static_cast<int>(aCall.Pending.size()); ++i) {
    if (static_cast<int>(aCall.AnchorIdx.size()) >= aCall.AnchorCount) break;
    const TKvVelmarPiece* lSource = aCall.Pending[static_cast<std::size_t>(i)].Source;
    const bool lDemand = MandatoryPlanningUnits(lOptimizer, lSource) > 0;
    // Passes over entries that do not fit, those ranked with the urgent entry, and pieces already
    // chosen. Once one anchor with mandatory units is taken, entries without them are passed over
    // too, so they are chosen only if they come earlier in the list.
    if (!FitsAny(aCall, i) || (lDemandTaken && !lDemand) || EqualToUrgent(aCall, i) ||
        std::find(aCall.AnchorSources.begin(), aCall.AnchorSources.end(), lSource) != aCall.AnchorSources.end()) {
      continue;
    }
    lDemandTaken = lDemandTaken || lDemand;
    aCall.AnchorIdx.push_back(i);
    aCall.AnchorSources.push_back(lSource);
    // Tested after the entry was listed, so a stopped call may count an anchor whose strips were
    // not built.
    if (StopTest(aCall)) return;
    ExpandBothWays(aCall, i);
  }
  if (aCall.RequiredMode && RequiredAnchorStillShort(lOptimizer, &theStack.Strips())) RequiredSourceAnchors(aCall);
}

// In the required-anchor mode, while the anchor is short, its first pending entry becomes an anchor too when it fits
// and is none yet. The strip search outside that mode leaves the anchor to its checkpoints and continuation.
void TVelmarStripOptionGenerator::RequiredSourceAnchors(TCall& aCall) {
  const TKvVelmarPiece* lRequired = theStack.Optimizer().RequiredAnchor();
  const auto lFirst = std::find_if(aCall.Pending.begin(), aCall.Pending.end(),
                                   [&](const TPendingPiece& aEntry) { return aEntry.Source == lRequired; });
  if (lFirst == aCall.Pending.end()) return;
  const auto lIndex = static_cast<int>(lFirst - aCall.Pending.begin());
  // AnchorCount is not asked, so this anchor may come on top of the full number.
  if (std::find(aCall.AnchorIdx.begin(), aCall.AnchorIdx.end(), lIndex) != aCall.AnchorIdx.end() ||
      !FitsAny(aCall, lIndex) || StopTest(aCall)) {
    return;
  }
  aCall.AnchorIdx.push_back(lIndex);
  if (std::find(aCall.AnchorSources.begin(), aCall.AnchorSources.end(), lRequired) == aCall.AnchorSources.end())
    aCall.AnchorSources.push_back(lRequired);
  ExpandBothWays(aCall, lIndex);
}

// The entry whose width and splice group holds the most pending area becomes an anchor too.
void TVelmarStripOptionGenerator::DominantAnchor(TCall& aCall) {
  // Area by width and then by splice code. An entry that fits both ways counts in two groups: 300
  // by 200 adds 60000 under the width 200 and 60000 under the width 300.
  std::map<std::int64_t, std::map<std::string, std::int64_t>> lAreas;
  const int lCount = static_cast<int>(aCall.Pending.size());
  for (int i = 0; i < lCount; ++i) {
    // Entries ranked with the urgent one add no area, but the second pass can still choose one
    // whose group was formed by others.
    if (EqualToUrgent(aCall, i)) continue;
    for (const bool lRotated : {false, true}) {
      if (!Fits(aCall, i, lRotated)) continue;
      const TPendingPiece& lO = aCall.Oriented[2 * static_cast<std::size_t>(i) + (lRotated ? 1 : 0)];
      lAreas[lO.EffWidth][lO.Source->SpliceCode] += lO.EffLength * lO.EffWidth;
    }
  }
  std::int64_t lBestArea = 0;
  int lBest = -1;
  for (int i = 0; i < lCount; ++i) {
    for (const bool lRotated : {false, true}) {
      if (!Fits(aCall, i, lRotated)) continue;
      const TPendingPiece& lO = aCall.Oriented[2 * static_cast<std::size_t>(i) + (lRotated ? 1 : 0)];
      const auto lWidth = lAreas.find(lO.EffWidth);
      // Fits gives the same cached answers in both passes, so a group can be missing just for an
      // entry left out above. For others it means that the table and the entries disagree, and it
      // throws.
      if (lWidth == lAreas.end()) {
        if (EqualToUrgent(aCall, i)) continue;
        throw Exception(fmt::format("Dominant-area width key disappeared: {}", lO.EffWidth));
      }
      const auto lSplice = lWidth->second.find(lO.Source->SpliceCode);
      if (lSplice == lWidth->second.end()) {
        if (EqualToUrgent(aCall, i)) continue;
        throw Exception(
            fmt::format("Dominant-area splice key disappeared at width {}: {}", lO.EffWidth, lO.Source->SpliceCode));
      }
      // Strictly greater, so the first fitting entry of the largest group becomes the anchor.
      if (lSplice->second > lBestArea) {
        lBestArea = lSplice->second;
        lBest = i;
      }
    }
  }
  if (lBest < 0) return;
  if (!aCall.Priority) {
    // PlainAnchors has already expanded the entries below AnchorCount.
    if (lBest >= aCall.AnchorCount) ExpandBothWays(aCall, lBest);
    return;
  }
  const TKvVelmarPiece* lSource = aCall.Pending[static_cast<std::size_t>(lBest)].Source;
  const bool lAnchorSource =
      std::find(aCall.AnchorSources.begin(), aCall.AnchorSources.end(), lSource) != aCall.AnchorSources.end();
  // An entry already used as an anchor is not repeated. A piece already used through another entry
  // is expanded again only when it has mandatory units.
  if (std::find(aCall.AnchorIdx.begin(), aCall.AnchorIdx.end(), lBest) != aCall.AnchorIdx.end() ||
      (MandatoryPlanningUnits(theStack.Optimizer(), lSource) <= 0 && lAnchorSource)) {
    return;
  }
  ExpandBothWays(aCall, lBest);
}

void TVelmarStripOptionGenerator::OrderAndCut(TCall& aCall) {
  TKvVelmarOptimizer& lOptimizer = theStack.Optimizer();
  const bool lRequiredFirst = RequiredAnchorStillShort(lOptimizer, &theStack.Strips());
  const bool lRollCountFirst = theStack.Setup().Judge->RollCountFirst;
  const TStripRankMethod lRank = theStack.Setup().Switches->StripRankMethod;
  // In the required-anchor mode the options that spoil the leaf of a belt that fits nowhere else go last.
  const TVelmarLeafRound* lRound = aCall.Round;
  const bool lRegretOrdered = aCall.RequiredMode && aCall.Leaf != nullptr && lRound != nullptr && lRound->Regret &&
                              lRound->EmptyTiers != nullptr;
  // Has to run for every option before the sort, whose comparison reads what it left in them.
  if (lRegretOrdered)
    for (TStripOption& lOption : aCall.Options) lRound->Regret(*aCall.Leaf, lOption);
  const TVelmarPlanningTiers* lRegretEmpty = lRegretOrdered ? lRound->EmptyTiers : nullptr;
  // Each strip's weight is taken once, not at every comparison: the options of a long roll hold thousands of belts.
  std::vector<double> lWeights;
  lWeights.reserve(aCall.Options.size());
  for (const TStripOption& lOption : aCall.Options) lWeights.push_back(StripWeight(lOption.Strip));
  // Indices are sorted instead of the options, so the weights keep matching by index and each
  // strip is moved once at the end. The stable sort leaves options that compare equal in the order
  // they were built.
  std::vector<std::size_t> lOrder(aCall.Options.size());
  std::iota(lOrder.begin(), lOrder.end(), std::size_t{0});
  std::stable_sort(lOrder.begin(), lOrder.end(), [&](std::size_t aA, std::size_t aB) {
    return CompareWeighedOptions(lOptimizer, aCall.Options[aA], lWeights[aA], aCall.Options[aB], lWeights[aB],
                                 lRequiredFirst, lRollCountFirst, lRank, lRegretEmpty) < 0;
  });
  std::vector<TStripOption> lSorted;
  lSorted.reserve(lOrder.size());
  for (const std::size_t lI : lOrder) lSorted.push_back(std::move(aCall.Options[lI]));
  aCall.Options = std::move(lSorted);
  // With three anchors and a least breadth of 5 the cut is at 5; with a least breadth of 0 it is
  // at 3. A call held to a single anchor keeps one option.
  const int lBreadth = aCall.SingleAnchor
                           ? aCall.AnchorCount
                           : std::max(aCall.AnchorCount, std::max(1, theStack.Setup().Switches->StripMinBreadth));
  if (static_cast<int>(aCall.Options.size()) > lBreadth) aCall.Options.resize(static_cast<std::size_t>(lBreadth));
}

void TVelmarStripOptionGenerator::GenerateStripOptions(const std::vector<TPendingPiece>& aPending, bool aNextStep,
                                                       std::vector<TStripOption>& aOptions, std::int64_t aUsedWidth) {
  Generate(aPending, aNextStep, aOptions, aUsedWidth, nullptr, nullptr);
}

void TVelmarStripOptionGenerator::GenerateLeafOptions(const std::vector<TPendingPiece>& aPending,
                                                      std::vector<TStripOption>& aOptions, const TVelmarRect& aLeaf,
                                                      const TVelmarLeafRound* aRound) {
  // A leaf uses the number of tries of a later step and takes its start position from the
  // rectangle.
  Generate(aPending, true, aOptions, aLeaf.Y, &aLeaf, aRound);
}

void TVelmarStripOptionGenerator::Generate(const std::vector<TPendingPiece>& aPending, bool aNextStep,
                                           std::vector<TStripOption>& aOptions, std::int64_t aY,
                                           const TVelmarRect* aLeaf, const TVelmarLeafRound* aRound) {
  TKvVelmarOptimizer& lOptimizer = theStack.Optimizer();
  TVelmarRunState& lRun = lOptimizer.RunState();
  // Comes before the read of DynMethodSwitched below, so that the call works with the current
  // state of the switch.
  lOptimizer.UpdateDynMethodSwitch();
  const bool lPriority = lOptimizer.OptionalPriorityMode();
  if (lPriority ? lOptimizer.StopRequested() : lOptimizer.SearchShouldStop()) return;
  const bool lSavedAdmission = theContinuationAdmission;
  const bool lSavedStage = lRun.OptionStage;
  // Both values are put back on every way out, early returns and exceptions included. A call made
  // from within another one restores what it found, so the outer one keeps its option stage.
  struct TRestore {
    TVelmarStripOptionGenerator& Self;
    TVelmarRunState& Run;
    bool Admission;
    bool Stage;
    ~TRestore() {
      Self.theContinuationAdmission = Admission;
      Run.OptionStage = Stage;
    }
  } lRestore{*this, lRun, lSavedAdmission, lSavedStage};
  // Allows the collector to try strips one level deeper while the options of this call are being
  // built.
  if (lPriority) lRun.OptionStage = true;
  // Built apart from aOptions, so that entries the caller already has there are neither sorted nor
  // cut.
  std::vector<TStripOption> lOptions;
  TCall lCall(theStack, aPending, lOptions);
  lCall.Priority = lPriority;
  lCall.SingleAnchor = lRun.DynMethodSwitched;
  lCall.Y = aY;
  lCall.Leaf = aLeaf;
  lCall.Round = aRound;
  lCall.RequiredMode = lPriority && RequiredAnchorMode();
  TVelmarPositionRow lLeafRow;
  if (aLeaf != nullptr) {
    lCall.RemainingWidth = aLeaf->RectWidth;
    lCall.RemainingLength = aLeaf->RectLength;
    // The leaf stands in for a row of the roll: at X 100 and Y 50 with width 200 and length 800
    // the row becomes 100, 250, 800. The enumerator gets its address, so it must stay in scope
    // while strips are grown.
    lLeafRow = {aLeaf->X, aLeaf->Y + aLeaf->RectWidth, aLeaf->RectLength};
    lCall.Enumerator.SetRowOverride(&lLeafRow);
  } else {
    // The space runs from aY to the upper inner edge: an edge at 2000 and a position of 600 leave
    // 1400.
    lCall.RemainingWidth = RollInnerBounds(theStack.Rules().Roll).MaxY - aY;
    lCall.RemainingLength = PositionRow(theStack.Rules().Roll, aY).UsableLength;
  }
  if (lCall.RemainingWidth <= 0 || lCall.RemainingLength <= 0 || aPending.empty()) return;
  const TVelmarOptimizerConfig& lConfig = lOptimizer.Config();
  const int lTries = lCall.SingleAnchor ? 1 : (aNextStep ? lConfig.NextStepTries : lConfig.FirstStepTries);
  // At least one anchor and no more than there are entries: 0 tries become 1, and 5 tries with
  // three entries become 3. The return above on an empty list keeps the result from being 0.
  lCall.AnchorCount = std::min(std::max(lTries, 1), static_cast<int>(aPending.size()));
  lCall.Enumerator.SetMeter(&lOptimizer);
  // A stop ends the choice of anchors; what was built is still ordered and cut, so the search never branches
  // wider than its breadth.
  const bool lRequiredGoesOn = !lCall.RequiredMode || RequiredOption(lCall);
  // A required anchor that ended the call skips the scan, and a scan that was stopped skips the
  // choice of anchors below.
  const bool lScanned = lRequiredGoesOn && (lPriority ? PriorityAnchorScan(lCall) : true);
  if (lScanned) {
    if (lPriority) {
      PriorityAnchors(lCall);
    } else {
      PlainAnchors(lCall);
    }
    if (!StopTest(lCall)) DominantAnchor(lCall);
  }
  OrderAndCut(lCall);
  for (TStripOption& lOption : lOptions) aOptions.push_back(std::move(lOption));
}
