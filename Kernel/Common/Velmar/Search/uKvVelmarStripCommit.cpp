/*
 * Turns a working stack of strips into finished layout candidates and keeps the better ones.
 * Commit tests the stack, pays for the copy, copies it into a fresh candidate, sorts, checks and
 * scores that copy, and hands it to Offer, which makes it the private seed or the incumbent, or
 * passes it to the contenders. The stack itself is left as it was, so the search can go on pushing
 * and popping after a commit. RequiredAnchorCheckpoint uses the same path for a single trial
 * strip, except in the residual mode, where a leaf evaluator set beforehand takes the strip.
 */
#include "Velmar/Search/uKvVelmarStripCommit.h"

#include <limits>
#include <utility>

#include <fmt/format.h>

#include "Base/uKvScopeGuard.h"
#include "Velmar/Finish/uKvVelmarJudge.h"
#include "Velmar/Finish/uKvVelmarLayoutGates.h"
#include "Velmar/Search/uKvVelmarContenders.h"
#include "Velmar/Search/uKvVelmarPlanning.h"
#include "Velmar/Search/uKvVelmarRequired.h"
#include "Velmar/Search/uKvVelmarSeriesRules.h"
#include "Velmar/Search/uKvVelmarWitness.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "Velmar/Stairs/uKvVelmarStairOrder.h"

namespace {

// Adds without ever overflowing: the room left is compared before the addition, and a negative
// count is refused. On false aSum keeps its old value, so a caller must look at the answer rather
// than at the sum.
bool AddUnits(std::int64_t& aSum, std::int64_t aCount) {
  if (aCount < 0 || aSum > std::numeric_limits<std::int64_t>::max() - aCount) return false;
  aSum += aCount;
  return true;
}

std::int64_t StackWidth(const std::vector<TVelmarStrip>& aStrips) {
  std::int64_t lSum = 0;
  for (const TVelmarStrip& lStrip : aStrips) {
    // A sum that cannot be formed becomes the largest value, which StackFits then finds wider than
    // the roll, so the stack is refused instead of wrapping round to a small width.
    if (!AddUnits(lSum, lStrip.StripWidth)) return std::numeric_limits<std::int64_t>::max();
  }
  return lSum;
}

}  // namespace

const char* VelmarLeafOutcomeName(int aOutcome) {
  switch (aOutcome) {
    case vloRejected: return "rejected";
    case vloCommitted: return "committed";
    case vloStopped: return "stopped";
    // The outcome arrives as a plain int from the evaluators, so a value outside the enumeration
    // is possible and still gets a name for the trace.
    default: return "unknown";
  }
}

TVelmarStripStack::TVelmarStripStack(TKvVelmarOptimizer& aOptimizer, const TVelmarStripSearchSetup& aSetup,
                                     TVelmarStripSearchResult& aResult)
    : theOptimizer(aOptimizer),
      theSetup(aSetup),
      theResult(aResult),
      theWorking(aOptimizer.NewCandidate()),
      thePreviousWorking(aOptimizer.RunState().WorkingCandidate) {
  // Tested before the run state is touched: the destructor does not run for a constructor that
  // throws, so nothing would put the previous working candidate back.
  if (aSetup.Rules == nullptr || aSetup.Judge == nullptr || aSetup.Switches == nullptr)
    throw EArgumentNilException("Strip search set-up is incomplete");
  theOptimizer.RunState().WorkingCandidate = theWorking.get();
}

// Runs before theWorking is freed, so the run state is not left pointing at a dead candidate.
// Stacks that nest must end in reverse order for each to put back the right predecessor.
TVelmarStripStack::~TVelmarStripStack() { theOptimizer.RunState().WorkingCandidate = thePreviousWorking; }

void TVelmarStripStack::Push(TVelmarStrip aStrip) {
  // Ids follow the depth of the stack, starting at 1: after a Pop the next strip pushed takes the
  // freed id again.
  aStrip.GroupId = Count() + 1;
  theWorking->Strips.push_back(std::move(aStrip));
}

void TVelmarStripStack::Pop() {
  if (!theWorking->Strips.empty()) theWorking->Strips.pop_back();
}

void TVelmarStripStack::RequiredTrace(const std::string& aText) const {
  if (!theSetup.Switches->RequiredTrace) return;
  theOptimizer.WriteTrace("KV_VELMAR_REQUIRED_TRACE " + aText);
}

bool TVelmarStripStack::StackFits() const {
  const TVelmarInnerBounds lBounds = RollInnerBounds(Rules().Roll);
  // The strips may fill the inner width exactly: with bounds from 10 to 110, widths 60 and 40 fit,
  // and 60 and 41 do not.
  if (StackWidth(Strips()) > lBounds.MaxY - lBounds.MinY) return false;
  return !StripEndGateActive(Rules(), &Strips(), theOptimizer.Switches().NoStripEndGate) ||
         StripEndsSpaced(Rules(), Strips());
}

// The clone units of the copy: one per strip and one more, one per block, and with preservations the members and
// the preservation order twice.
bool TVelmarStripStack::ChargeCommit(bool aPreserving, TVelmarCommitAnswer& aAnswer) {
  // Three strips with five blocks in all cost 4 + 5 = 9 units. With preservations, seven members
  // and an order of two pieces the cost is 9 + 7 + 4 = 20.
  std::int64_t lUnits = 0;
  bool lFits = AddUnits(lUnits, static_cast<std::int64_t>(Count()) + 1);
  for (const TVelmarStrip& lStrip : Strips()) {
    lFits = lFits && AddUnits(lUnits, static_cast<std::int64_t>(lStrip.Blocks.size()));
    if (!aPreserving) continue;
    for (const TVelmarBlock& lBlock : lStrip.Blocks)
      lFits = lFits && AddUnits(lUnits, static_cast<std::int64_t>(lBlock.Members.size()));
  }
  if (aPreserving)
    lFits = lFits && AddUnits(lUnits, 2 * static_cast<std::int64_t>(theOptimizer.RequiredPreservationOrder().size()));
  // Outside the optional-priority mode the work is booked but cannot refuse the commit.
  if (!theOptimizer.OptionalPriorityMode()) {
    theOptimizer.AddDirectWork(0, 0, lUnits);
    return true;
  }
  // A count that overflowed cannot be charged, so the accounting is marked as failed, the private
  // prefix ends and the caller is told to stop.
  if (!lFits) {
    theOptimizer.RunState().AccountingFailed = true;
    MarkPrivatePrefixStopped();
    aAnswer.Stopped = true;
    return false;
  }
  return theOptimizer.ChargeCloneUnits(lUnits);
}

std::unique_ptr<TVelmarOptimizerCandidate> TVelmarStripStack::BuildCandidate(bool aPreserving) const {
  std::unique_ptr<TVelmarOptimizerCandidate> lCandidate = theOptimizer.NewCandidate();
  const TVelmarOptimizerConfig& lConfig = theOptimizer.Config();
  InitCandidateConfig(*lCandidate, Rules().Roll, Rules().Material, Rules().Device, lConfig.Value,
                      lConfig.NarrowBlank.MaxWidth);
  lCandidate->SetPieceCount(theSetup.PlanningUnitTotal);
  lCandidate->IsSegmentLayout = false;
  const std::vector<const TKvVelmarPiece*>& lOrder = theOptimizer.RequiredPreservationOrder();
  // Slot i counts the preserved pieces of lOrder[i] over all strips, so the two must keep the same
  // order and length. Without preservations the vector is empty and stays unread.
  std::vector<int> lCounts(aPreserving ? lOrder.size() : 0, 0);
  for (const TVelmarStrip& lStrip : Strips()) {
    lCandidate->Strips.push_back(aPreserving ? CloneStripCountingPreserved(theOptimizer, lStrip, lCounts) : lStrip);
  }
  if (!aPreserving) return lCandidate;
  lCandidate->RequiredPreservationKnown = true;
  // Starts as met, and a single piece below its minimum turns it off: a minimum of 3 with 2
  // counted is enough.
  lCandidate->RequiredPreservationMet = true;
  for (std::size_t i = 0; i < lOrder.size(); ++i) {
    const std::int64_t lMinimum = theOptimizer.RequiredPreservationMinimum(lOrder[i]);
    if (lMinimum <= 0) throw EInvalidOpException("Required preservation order has no minimum");
    if (lCounts[i] < lMinimum) lCandidate->RequiredPreservationMet = false;
  }
  return lCandidate;
}

// The steps run from cheap to dear, and each refusal returns an answer with Built still false. The
// units are charged before the copy is made, so a refused charge costs no copying, while a copy
// that fails a later check stays paid for.
TVelmarCommitAnswer TVelmarStripStack::Commit(bool aForce, bool aSkipCharge) {
  TVelmarCommitAnswer lAnswer;
  if (Strips().empty() && !aForce) return lAnswer;
  if (!StackFits()) return lAnswer;
  const bool lPreserving = theOptimizer.RequiredPreservationActive();
  if (!aSkipCharge && !ChargeCommit(lPreserving, lAnswer)) return lAnswer;
  std::unique_ptr<TVelmarOptimizerCandidate> lCandidate = BuildCandidate(lPreserving);
  // Sorting works on the copy. The stack keeps the order in which the search pushed its strips,
  // which Pop relies on to take back the right one.
  if (VelmarRollHasHoles(Rules().Roll)) {
    SortHoledStripsForStair(*lCandidate);
  } else {
    SortStripsForStair(*lCandidate);
  }
  if (!CandidateDecomposable(lCandidate.get())) return lAnswer;
  ComputeCutsAndWaste(*lCandidate);
  if (!CandidateLayoutAcceptable(lCandidate.get())) return lAnswer;
  RescoreCandidate(*lCandidate, *theSetup.Judge);
  lCandidate->CheckpointStage("strip-dfs");
  // Built says that the layout passed every check, not that it was kept: Offer alone decides about
  // Improved.
  lAnswer.Built = true;
  ++theResult.Commits;
  Offer(std::move(lCandidate), lAnswer);
  return lAnswer;
}

// A layout that meets the preservations but not the required anchor is private: when it beats the private seed and
// still leaves a certified place for the anchor (a witness), it becomes the seed and goes no further; a witness
// search stopped by its charges ends the private prefix and the layout with it.
void TVelmarStripStack::Offer(std::unique_ptr<TVelmarOptimizerCandidate> aCandidate, TVelmarCommitAnswer& aAnswer) {
  const TVelmarJudgeSettings& lJudge = *theSetup.Judge;
  if (theSetup.PrivatePrefix && theOptimizer.RequiredAnchor() != nullptr && !theOptimizer.RunState().ResidualMode &&
      aCandidate->PlacedCount() > 0) {
    const bool lPreserve = RequiredPreservationMet(theOptimizer, aCandidate.get());
    // A judge without a required test makes no layout private, and the layout goes straight to the
    // comparison with the incumbent.
    const bool lPrivate = lPreserve && lJudge.RequiredTest && !lJudge.RequiredTest(*aCandidate);
    const bool lPrivateBetter =
        lPrivate && IsBetterCandidateUnanchored(aCandidate.get(), theResult.PrivateSeed.get(), lJudge);
    bool lStopped = false;
    // For the trace: -1 means that no witness was looked for, 0 that none was found, 1 that there
    // is one. A private layout with 0 still competes for the incumbent below, unless the search
    // was stopped.
    int lWitness = -1;
    if (lPrivateBetter) {
      lWitness = FindCertifiedWitness(theOptimizer, Rules(), aCandidate.get(), lStopped,
                                      [this](const std::string& aText) { RequiredTrace(aText); })
                     ? 1
                     : 0;
    }
    RequiredTrace(
        fmt::format("private_prefix placed={} required={} preserve={} normal_better=0 private_better={} "
                    "witness={} stopped={}",
                    aCandidate->PlacedCount(), AnchorCountInCandidate(theOptimizer, aCandidate.get()),
                    lPreserve ? 1 : 0, lPrivateBetter ? 1 : 0, lWitness, lStopped ? 1 : 0));
    if (lStopped) {
      MarkPrivatePrefixStopped();
      RequiredTrace("private_prefix_stop reason=witness-charge");
      return;
    }
    if (lWitness == 1) {
      // Read before the move below, which frees the old seed.
      const TKvVelmarCandidate* lOld = theResult.PrivateSeed.get();
      RequiredTrace(fmt::format("seed_replace old_placed={} old_required={} new_placed={} new_required={}",
                                lOld != nullptr ? lOld->PlacedCount() : -1,
                                lOld != nullptr ? AnchorCountInCandidate(theOptimizer, lOld) : -1,
                                aCandidate->PlacedCount(), AnchorCountInCandidate(theOptimizer, aCandidate.get())));
      theResult.PrivateSeed = std::move(aCandidate);
      return;
    }
  }
  std::unique_ptr<TKvVelmarCandidate> lLeft = std::move(aCandidate);
  if (IsBetterCandidate(lLeft.get(), theResult.Incumbent.get(), lJudge)) {
    // After the swap lLeft holds the former incumbent, or null when this is the first one.
    std::swap(theResult.Incumbent, lLeft);
    aAnswer.Improved = true;
    ++theResult.Improvements;
    if (theSetup.Contenders != nullptr) theSetup.Contenders->UpdateIncumbentPotential(theResult.Incumbent.get());
  }
  // The old incumbent, or the layout that did not replace it.
  if (theSetup.Contenders != nullptr) theSetup.Contenders->OfferBaseContender(lLeft);
}

bool TVelmarStripStack::CheckpointStrip(const TPendingPiece& aAnchor, std::int64_t aStripLength, std::int64_t aY,
                                        std::int64_t aRemainingWidth, TVelmarStrip& aStrip) const {
  // Set here as well as in Push, because in the residual mode the strip goes to the leaf evaluator
  // without being pushed.
  aStrip.GroupId = Count() + 1;
  aStrip.X = RowStartX(Rules().Roll, aY);
  aStrip.Y = aY;
  aStrip.StripLength = aStripLength;
  aStrip.RightSpliceAllowance = aAnchor.Source != nullptr ? aAnchor.Source->SpliceSeriesAllowance : 0;
  if (!IsNarrowBlankEntry(Rules(), aAnchor)) {
    // A solo strip takes the anchor's width as it is. The remaining width is tested below for
    // narrow blanks alone, whose production width is computed from the series and need not equal
    // the anchor's.
    aStrip.Kind = skSolo;
    aStrip.StripWidth = aAnchor.EffWidth;
    BuildSoloBlock(aStrip, aAnchor, 0);
    return true;
  }
  const std::vector<TPendingPiece> lMembers{aAnchor};
  const std::int64_t lWidth = NarrowSeriesWidth(Rules(), lMembers);
  const std::int64_t lMaxWidth = Rules().NarrowBlank.MaxWidth;
  // The first test that fails names the reason. A maximum width of zero or less means no limit.
  const char* lReason = nullptr;
  if (lWidth <= 0) {
    lReason = "nonpositive-width";
  } else if (lWidth > aRemainingWidth) {
    lReason = "exceeds-leaf-width";
  } else if (lMaxWidth > 0 && lWidth > lMaxWidth) {
    lReason = "exceeds-narrow-max-width";
  } else if (!NarrowBlankWidthAllowed(Rules(), lWidth)) {
    lReason = "production-size";
  }
  if (lReason != nullptr) {
    if (theOptimizer.RunState().ResidualMode)
      RequiredTrace(
          fmt::format("required_anchor_checkpoint result=rejected reason=narrow-{} production_width={} "
                      "remaining_width={} narrow_max={}",
                      lReason, lWidth, aRemainingWidth, lMaxWidth));
    return false;
  }
  aStrip.Kind = skNarrowBlank;
  aStrip.StripWidth = lWidth;
  BuildNarrowBlankBlock(Rules(), aStrip, lMembers, lWidth, 0);
  return true;
}

int TVelmarStripStack::RequiredAnchorCheckpoint(const TPendingPiece& aAnchor, std::int64_t aStripLength,
                                                std::int64_t aY, std::int64_t aRemainingWidth, int aLeafIndex) {
  if (!theOptimizer.OptionalPriorityMode() || MandatoryPlanningUnits(theOptimizer, aAnchor.Source) <= 0)
    return vloCommitted;
  const TVelmarRunState& lRun = theOptimizer.RunState();
  // The evaluator must have been set before the residual mode reaches this point, since there is
  // no other way to try a strip at a leaf.
  if (lRun.ResidualMode && !theLeafEvaluator)
    throw EInvalidOpException("The required anchor checkpoint of the strip stack has no leaf in the residual mode");
  TVelmarStrip lStrip;
  if (!CheckpointStrip(aAnchor, aStripLength, aY, aRemainingWidth, lStrip)) return vloRejected;
  const int lBlocks = static_cast<int>(lStrip.Blocks.size());
  if (lRun.ResidualMode) {
    const int lPending = lRun.ResidualPending != nullptr ? static_cast<int>(lRun.ResidualPending->size()) : 0;
    // A missing pending list counts as empty, so every index is rejected then, and so is the
    // default of -1.
    if (aLeafIndex < 0 || aLeafIndex >= lPending) {
      RequiredTrace(
          fmt::format("required_anchor_checkpoint result=rejected reason=invalid-residual-index index={} pending={}",
                      aLeafIndex, lPending));
      return vloRejected;
    }
    if (!theOptimizer.PrepayOptionEvaluation(lBlocks, 1, false)) {
      RequiredTrace("required_anchor_checkpoint result=stopped reason=prepay");
      return vloStopped;
    }
    // The last argument tells the evaluator that the work was paid for just above, so it is not
    // charged twice.
    return theLeafEvaluator(lStrip, {aLeafIndex}, true);
  }
  std::int64_t lUnits = 0;
  // Covers the copy and the commit together, which is why Commit is then told to skip its own
  // charge.
  if (!theOptimizer.CloneUnitsForOption(lBlocks, 1, lUnits) || !theOptimizer.ChargeCommitWork(lUnits, 1, 1))
    return vloStopped;
  Push(std::move(lStrip));
  TVelmarCommitAnswer lAnswer;
  {
    // Takes the trial strip off again however Commit ends, by an exception too, so the stack has
    // its old depth before the answer is read.
    const auto lPop = MakeScopeGuard([this] { Pop(); });
    lAnswer = Commit(false, true);
  }
  if (lAnswer.Stopped) return vloStopped;
  // A layout that was built but did not become the incumbent counts as rejected, even when it was
  // kept as the private seed.
  return lAnswer.Built && lAnswer.Improved ? vloCommitted : vloRejected;
}
