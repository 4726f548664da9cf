/*
 * Holds what the search of one roll runs on: a weighted work meter with its budgets and stop
 * tests, the obligations a caller imposes, and the sort orders for pending belts. Work is booked
 * on four raw counters in theWork fields, and CurrentWorkConsumed derives the weighted total from
 * them whenever a budget is tested or progress is published. A charge checks its stop reasons and
 * limits before it touches a counter, so a refused charge leaves the meter as it was. A soft
 * budget refusal is only an answer, while AccountingFailed in theRun makes later metered charges
 * refuse too, until ResetRunState clears it. Obligations are keyed by the address of a belt, so
 * the caller's piece list must stay in place while the optimiser is in use.
 */
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Base/uKvScopeGuard.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

namespace {

constexpr std::int64_t cMaxInt64 = std::numeric_limits<std::int64_t>::max();

// Divides instead of multiplying first, so an overflow is found before it happens. A zero count is
// valid and gives 0; on refusal aProduct is 0 as well, so only the answer tells the two apart.
bool TryMulWorkUnits(std::int64_t& aProduct, std::int64_t aWeight, std::int64_t aCount) {
  aProduct = 0;
  if (aCount < 0 || aWeight <= 0 || aCount > cMaxInt64 / aWeight) return false;
  aProduct = aWeight * aCount;
  return true;
}

// Expects a nonnegative aSum, and leaves it unchanged when the addition is refused.
bool TryAddWork(std::int64_t& aSum, std::int64_t aAddend) {
  if (aAddend < 0 || aSum > cMaxInt64 - aAddend) return false;
  aSum += aAddend;
  return true;
}

// aCount must not be negative, otherwise the subtraction itself would overflow; the callers rule
// that out first.
bool CountCanTake(std::int64_t aCounter, std::int64_t aCount) { return aCounter <= cMaxInt64 - aCount; }

// Counts planning leaves below aPiece for the required-source index: every visited belt and member index adds one.
bool HasMandatoryLeaf(const TKvVelmarPiece* aPiece, int aOptionalBelow, std::int64_t& aCounter) {
  const auto lCount = [&aCounter] {
    // Tested before the increment, because overflow of a signed counter is undefined.
    if (aCounter == cMaxInt64) throw EArgumentOutOfRangeException("Required source setup scan is too large");
    ++aCounter;
  };
  if (aPiece == nullptr) throw EArgumentNilException("Planning classification received a nil piece");
  lCount();
  // A real belt is the leaf. With a threshold of 0 or less it counts as mandatory whatever its
  // priority; with a threshold of 5, priority 4 is optional and priority 5 is mandatory.
  if (!aPiece->IsVirtual()) return !(aOptionalBelow > 0 && aPiece->PlanningPriority < aOptionalBelow);
  // Stays false for a virtual belt without members, which therefore has no mandatory leaf.
  bool lMandatory = false;
  for (std::size_t i = 0; i < aPiece->VirtualMembers.size(); ++i) {
    // Counts the member index, and the recursion then counts the member belt itself. A virtual
    // belt with two real members thus adds 1 + 2 * (1 + 1) = 5.
    lCount();
    const TKvVelmarPiece* lSource = aPiece->VirtualMembers[i].SourcePiece.get();
    if (lSource == nullptr)
      throw EArgumentException(fmt::format("Virtual piece {} has a nil planning member at index {}", aPiece->Id, i));
    // The loop goes on after the first mandatory leaf, so that the count covers the whole tree and
    // a nil member further on is still found.
    if (HasMandatoryLeaf(lSource, aOptionalBelow, aCounter)) lMandatory = true;
  }
  return lMandatory;
}

bool IsFiniteNumber(double aValue) { return !std::isnan(aValue) && !std::isinf(aValue); }

}  // namespace

// Ticks of the steady clock do not follow changes of the system time, but they have no calendar
// meaning: an absolute deadline must be taken from the same clock that it is compared with.
std::uint64_t VelmarSteadyTickMs() {
  const auto lNow = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(lNow).count());
}

// Keeps only a pointer to aPieces, so the list must outlive the optimiser; the other arguments are
// copied. The checks run on the copies and refuse a setting by throwing, so no half-configured
// optimiser comes into being.
TKvVelmarOptimizer::TKvVelmarOptimizer(const TKvVelmarPieces& aPieces, const TVelmarOptimizerConfig& aConfig,
                                       const TVelmarDeviceConfig& aDevice, const TVelmarMaterialConfig& aMaterial,
                                       const TVelmarRollConfig& aRoll, const TVelmarOptimizerSwitches& aSwitches,
                                       const TVelmarSwitches& aLayoutSwitches)
    : theConfig(aConfig),
      thePieces(&aPieces),
      theRoll(aRoll),
      theMaterial(aMaterial),
      theDevice(aDevice),
      theSwitches(aSwitches),
      theLayoutSwitches(aLayoutSwitches) {
  const TVelmarReusableConfig& lReusable = theMaterial.Reusable;
  // The test for a finite number is needed beside the sign test, because NaN compares false with
  // everything and would pass as not negative.
  if (!IsFiniteNumber(lReusable.LargeMachineExtraSetupCost) || lReusable.LargeMachineExtraSetupCost < 0.0)
    throw EArgumentException("machineHandling.largeMachineExtraSetupCost must be a finite nonnegative number.");
  // A cost of 0 switches the feature off, and then the small machine width may stay unset. The
  // expected end loss below follows the same pattern.
  if (lReusable.LargeMachineExtraSetupCost > 0.0) {
    if (lReusable.SmallMachineMaxWidth <= 0)
      throw EArgumentException("machineHandling.smallMachineMaxWidth must be positive.");
    if (theSwitches.SearchRemnantValue)
      throw EArgumentException(
          "KV_VELMAR_SEARCH_REMVAL does not support a positive machineHandling.largeMachineExtraSetupCost.");
  }
  if (lReusable.LargeMachineExpectedEndLoss < 0)
    throw EArgumentException("machineHandling.largeMachineExpectedEndLoss must be a nonnegative length.");
  if (lReusable.LargeMachineExpectedEndLoss > 0) {
    if (lReusable.SmallMachineMaxWidth <= 0)
      throw EArgumentException("machineHandling.smallMachineMaxWidth must be positive.");
    if (theSwitches.SearchRemnantValue)
      throw EArgumentException(
          "KV_VELMAR_SEARCH_REMVAL does not support a positive machineHandling.largeMachineExpectedEndLoss.");
  }
  // NewCandidate goes by this flag, not by the configuration, so a later change of CogTrace
  // through MutableConfig does not reach the candidates by that way.
  theCogTraceOn = theConfig.Value.CogTrace;
}

std::unique_ptr<TVelmarOptimizerCandidate> TKvVelmarOptimizer::NewCandidate() {
  // With the trace on, the candidate is given the address of a member of this object, so it must
  // not count into the trace after the optimiser is gone.
  return std::make_unique<TVelmarOptimizerCandidate>(theLayoutSwitches, theCogTraceOn ? &theCogTrace : nullptr);
}

// The sink gets the bare line; only the fallback to standard error adds the line end.
void TKvVelmarOptimizer::WriteTrace(const std::string& aLine) const {
  if (theTraceSink) {
    theTraceSink(aLine);
  } else {
    std::fprintf(stderr, "%s\n", aLine.c_str());
  }
}

// Makes every check before it writes the three anchor fields, so a refused call leaves the earlier
// anchor in force. A second accepted call replaces the first one.
void TKvVelmarOptimizer::SetRequiredAnchor(const TKvVelmarPiece* aSource, int aMinPlaced,
                                           bool aCallerOwnsProposalComparison) {
  if (aSource == nullptr) throw EArgumentNilException("Required anchor source must not be nil");
  if (aMinPlaced <= 0)
    throw EArgumentOutOfRangeException(fmt::format("Required anchor minimum ({}) must be at least 1", aMinPlaced));
  bool lOwned = false;
  // Compares addresses, not contents: a copy of a listed belt is refused even when all its values
  // agree.
  for (int i = 0; i < thePieces->Count() && !lOwned; ++i) lOwned = &(*thePieces)[i] == aSource;
  if (!lOwned) throw EArgumentException("Required anchor source does not belong to this optimizer piece list");
  if (theConfig.OptionalPriorityBelow > 0) {
    // The count is needed only for the call and is dropped, so this scan is not put on the work
    // meter.
    std::int64_t lCounter = 0;
    if (!HasMandatoryLeaf(aSource, theConfig.OptionalPriorityBelow, lCounter))
      throw EArgumentException(fmt::format("Required anchor source {} is optional under optionalBelow={}", aSource->Id,
                                           theConfig.OptionalPriorityBelow));
  }
  if (aSource->Quantity < aMinPlaced)
    throw EArgumentOutOfRangeException(
        fmt::format("Required anchor minimum ({}) exceeds source quantity ({})", aMinPlaced, aSource->Quantity));
  theRequiredAnchor = aSource;
  theRequiredAnchorMinPlaced = aMinPlaced;
  theCallerOwnsRequiredProposalComparison = aCallerOwnsProposalComparison;
}

// Adds one belt to the preservations, or raises the minimum of one already there. Unlike the
// anchor, which is looked up by walking the list, the belt is found through the required-source
// index, built here on first use.
void TKvVelmarOptimizer::AddRequiredPreservation(const TKvVelmarPiece* aSource, int aMinPlaced) {
  if (aSource == nullptr) throw EArgumentNilException("Required preservation source must not be nil");
  if (aMinPlaced <= 0)
    throw EArgumentOutOfRangeException(
        fmt::format("Required preservation minimum ({}) must be at least 1", aMinPlaced));
  EnsureRequiredSourceIndex();
  const auto lIndexed = theRequiredSourceIndex->find(aSource);
  if (lIndexed == theRequiredSourceIndex->end())
    throw EArgumentException("Required preservation source does not belong to this optimizer piece list");
  // An index value of 0 means that the belt has no mandatory leaf, so it cannot be made an
  // obligation while the optional priorities are on.
  if (theConfig.OptionalPriorityBelow >= 1 && lIndexed->second == 0)
    throw EArgumentException(fmt::format("Required preservation source {} is optional under optionalBelow={}",
                                         aSource->Id, theConfig.OptionalPriorityBelow));
  if (aSource->Quantity < aMinPlaced)
    throw EArgumentOutOfRangeException(
        fmt::format("Required preservation minimum ({}) exceeds source quantity ({})", aMinPlaced, aSource->Quantity));
  if (!theRequiredPreservation) {
    theRequiredPreservation = std::make_unique<std::unordered_map<const TKvVelmarPiece*, int>>();
    theRequiredPreservationIndex = std::make_unique<std::unordered_map<const TKvVelmarPiece*, int>>();
  }
  const auto lKnown = theRequiredPreservation->find(aSource);
  if (lKnown != theRequiredPreservation->end()) {
    // The strictest request wins and the slot stays: minimums of 2, 5 and 3 for one belt leave 5.
    lKnown->second = std::max(lKnown->second, aMinPlaced);
    return;
  }
  // The three entries go in together; a failure on the way takes back those already made.
  theRequiredPreservation->emplace(aSource, aMinPlaced);
  // Allocation may fail in either step below. Erasing a key that was not yet added does nothing,
  // so one guard serves both cases, and RequiredPreservationActive keeps finding three containers
  // of equal size.
  auto lTakeBack = MakeScopeGuard([&] {
    theRequiredPreservationIndex->erase(aSource);
    theRequiredPreservation->erase(aSource);
  });
  // The slot is the size before the push, which is the position the belt gets in
  // theRequiredPreservationOrder; the two lines must keep this order.
  theRequiredPreservationIndex->emplace(aSource, static_cast<int>(theRequiredPreservationOrder.size()));
  theRequiredPreservationOrder.push_back(aSource);
  lTakeBack.Dismiss();
}

// Builds the index once, with the threshold valid at that moment; a later change of
// OptionalPriorityBelow does not rebuild it. The index is assembled in a local map, so when a scan
// throws, nothing is kept and the next call starts again.
void TKvVelmarOptimizer::EnsureRequiredSourceIndex() {
  if (theRequiredSourceIndex) return;
  auto lIndex = std::make_unique<std::unordered_map<const TKvVelmarPiece*, std::uint8_t>>();
  std::int64_t lCounter = 0;
  for (int i = 0; i < thePieces->Count(); ++i) {
    if (lCounter == cMaxInt64) throw EArgumentOutOfRangeException("Required source setup scan is too large");
    ++lCounter;
    const TKvVelmarPiece* lPiece = &(*thePieces)[i];
    // A belt met a second time costs its list index but is not walked again.
    if (lIndex->count(lPiece) > 0) continue;
    const bool lMandatory = HasMandatoryLeaf(lPiece, theConfig.OptionalPriorityBelow, lCounter);
    (*lIndex)[lPiece] = (theConfig.OptionalPriorityBelow > 0 && !lMandatory) ? 0 : 1;
  }
  theRequiredSourceIndex = std::move(lIndex);
  theRequiredSourceSetupScanElems = lCounter;
  // The scan is only noted here, not booked: the flag tells the run that these elements are still
  // to be charged.
  theRequiredSourceSetupChargePending = lCounter > 0;
}

// Answers 0 for a belt without an obligation; real minimums are at least 1, so the two cannot be
// confused.
std::int64_t TKvVelmarOptimizer::RequiredPreservationMinimum(const TKvVelmarPiece* aSource) const {
  if (!theRequiredPreservation) return 0;
  const auto lIt = theRequiredPreservation->find(aSource);
  return lIt == theRequiredPreservation->end() ? 0 : lIt->second;
}

int TKvVelmarOptimizer::RequiredPreservationSlot(const TKvVelmarPiece* aSource) const {
  if (!theRequiredPreservationIndex) return -1;
  const auto lIt = theRequiredPreservationIndex->find(aSource);
  return lIt == theRequiredPreservationIndex->end() ? -1 : lIt->second;
}

// Preservations count only together with a required anchor, the optional priorities and the run's
// own switch. The size test guards the slot lookups, which rely on the map, the index and the
// order describing the same belts.
bool TKvVelmarOptimizer::RequiredPreservationActive() const {
  if (theConfig.OptionalPriorityBelow <= 0 || !theRun.PreservationSwitch || theRequiredAnchor == nullptr) return false;
  if (!theRequiredPreservation || theRequiredPreservation->empty()) return false;
  if (!theRequiredPreservationIndex || theRequiredPreservationIndex->size() != theRequiredPreservation->size() ||
      theRequiredPreservationOrder.size() != theRequiredPreservation->size())
    throw EInvalidOpException("Required preservation indexes are inconsistent");
  return true;
}

// Clears the run state and the meter but keeps the obligations and the required-source index,
// which callers set up before the run. The progress handler is not told of the return to zero.
void TKvVelmarOptimizer::ResetRunState() {
  theRun = TVelmarRunState{};
  theWorkConsumed = 0;
  theWorkScanElems = 0;
  theWorkEvalCalls = 0;
  theWorkBlocks = 0;
  theWorkCloneCost = 0;
}

void TKvVelmarOptimizer::AddDirectBlocks(std::int64_t aCount) {
  if (aCount <= 0) return;
  // Saturates rather than refusing, since there is no answer to give. A counter at the maximum
  // makes CurrentWorkConsumed return the maximum too, which reaches any positive budget.
  theWorkBlocks = CountCanTake(theWorkBlocks, aCount) ? theWorkBlocks + aCount : cMaxInt64;
}

void TKvVelmarOptimizer::AddDirectWork(std::int64_t aScanElems, std::int64_t aEvalCalls, std::int64_t aCloneUnits) {
  const auto lAdd = [](std::int64_t& aCounter, std::int64_t aCount) {
    if (aCount > 0) aCounter = CountCanTake(aCounter, aCount) ? aCounter + aCount : cMaxInt64;
  };
  lAdd(theWorkScanElems, aScanElems);
  lAdd(theWorkEvalCalls, aEvalCalls);
  lAdd(theWorkCloneCost, aCloneUnits);
}

// Adds up count times weight. For example, 100 scan elements, 2 evaluations, 3 blocks and 10 clone
// units give 1800 + 4936 + 1233 + 1750 = 9719.
std::int64_t TKvVelmarOptimizer::CurrentWorkConsumed() const {
  // Each counter stays within what its weight allows, so the sum saturates instead of wrapping.
  std::int64_t lSum = 0;
  const std::pair<std::int64_t, std::int64_t> lTerms[] = {{theWorkScanElems, cVelmarScanWeight},
                                                          {theWorkEvalCalls, cVelmarEvalWeight},
                                                          {theWorkBlocks, cVelmarBlockWeight},
                                                          {theWorkCloneCost, cVelmarCloneWeight}};
  for (const auto& [lCount, lWeight] : lTerms) {
    std::int64_t lProduct = 0;
    if (!TryMulWorkUnits(lProduct, lWeight, lCount) || !TryAddWork(lSum, lProduct)) return cMaxInt64;
  }
  return lSum;
}

// With optional priorities on, the limit of the current phase takes the place of the configured
// budget. A phase limit of 0 or less means none was set and falls back to WorkBudget, where 0
// again means no budget.
std::int64_t TKvVelmarOptimizer::EffectiveWorkBudget() const {
  if (theConfig.OptionalPriorityBelow > 0) {
    const std::int64_t lLimit = theRun.ResidualPhase ? theRun.ResidualWorkLimit : theRun.MainPhaseWorkLimit;
    if (lLimit > 0) return lLimit;
  }
  return theConfig.WorkBudget;
}

void TKvVelmarOptimizer::PublishWorkProgress() {
  const std::int64_t lConsumed = CurrentWorkConsumed();
  if (lConsumed == theWorkConsumed) return;
  // Stored before the handler is called, so a handler that reads WorkConsumed sees the value it
  // was told.
  theWorkConsumed = lConsumed;
  if (theOnWorkProgress) theOnWorkProgress(lConsumed);
}

bool TKvVelmarOptimizer::ActiveSetupDeadlinePassed() const {
  // Does not treat 0 as no deadline, unlike the two tests below: whoever enables the set-up
  // deadline must also set HardDeadlineCap, or it counts as passed at once.
  return theRun.AbsoluteSetupDeadlineEnabled && NowTick() >= theRun.HardDeadlineCap;
}

bool TKvVelmarOptimizer::SoftDeadlineReached() const {
  return theRun.SoftDeadline != 0 && NowTick() >= theRun.SoftDeadline;
}

bool TKvVelmarOptimizer::HardDeadlineCapReached() const {
  return theRun.HardDeadlineCap != 0 && NowTick() >= theRun.HardDeadlineCap;
}

// The budget and hard-cap tests shared by the charges, then the count on aCounter.
bool TKvVelmarOptimizer::BookCharge(std::int64_t& aCounter, std::int64_t aCount, std::int64_t aCharge) {
  // Compares the charge with what is left instead of adding it to the total, so nothing can
  // overflow, and a charge that uses up the budget exactly is accepted. With a budget of 1000 and
  // 900 consumed, 5 scan elements (90) pass and 6 (108) are refused.
  if (theRun.AccountingFailed) return false;
  const std::int64_t lConsumed = CurrentWorkConsumed();
  const std::int64_t lBudget = EffectiveWorkBudget();
  if (lBudget > 0 && (lConsumed >= lBudget || lBudget - lConsumed < aCharge)) return false;
  const std::int64_t lCap = theConfig.WorkBudgetHardCap;
  if (lCap > 0 && (lConsumed >= lCap || lCap - lConsumed < aCharge)) {
    // Reaching the hard cap ends the accounting for the run, whereas the soft budget above only
    // refuses this charge, and a smaller one may still pass.
    theRun.AccountingFailed = true;
    PublishWorkProgress();
    return false;
  }
  if (!CountCanTake(aCounter, aCount)) {
    theRun.AccountingFailed = true;
    return false;
  }
  aCounter += aCount;
  return true;
}

// The overflow test comes before the mode test, so an impossible count marks the accounting as
// failed even in the ordinary mode. StopRequested also publishes the progress and may record the
// stop tick, which the checked variant does not do.
bool TKvVelmarOptimizer::ChargeCounter(std::int64_t& aCounter, std::int64_t aWeight, std::int64_t aCount) {
  if (aCount <= 0) return true;
  if (aWeight <= 0 || aCount > cMaxInt64 / aWeight) {
    theRun.AccountingFailed = true;
    return false;
  }
  if (!OptionalPriorityMode()) return true;
  if (StopRequested()) return false;
  return BookCharge(aCounter, aCount, aCount * aWeight);
}

bool TKvVelmarOptimizer::ChargeCounterChecked(std::int64_t& aCounter, std::int64_t aWeight, std::int64_t aCount) {
  if (aCount <= 0) return true;
  if (aWeight <= 0 || aCount > cMaxInt64 / aWeight) {
    theRun.AccountingFailed = true;
    return false;
  }
  // There is no mode test here, so this variant counts in the ordinary mode too, against
  // WorkBudget.
  if (CancelRequested() || SoftDeadlineReached() || HardDeadlineCapReached()) return false;
  return BookCharge(aCounter, aCount, aCount * aWeight);
}

// Books three kinds of work as one: either all three counters move or none does. For example, 4
// clone units, 2 blocks and 1 evaluation are tested as 700 + 822 + 2468 = 3990.
bool TKvVelmarOptimizer::ChargeCommitWork(std::int64_t aCloneUnits, std::int64_t aBlocks, std::int64_t aEvalCalls) {
  if (!OptionalPriorityMode()) return true;
  if (CancelRequested() || SoftDeadlineReached() || HardDeadlineCapReached()) return false;
  std::int64_t lEval = 0;
  std::int64_t lBlocks = 0;
  std::int64_t lClone = 0;
  std::int64_t lCharge = 0;
  if (!TryMulWorkUnits(lEval, cVelmarEvalWeight, aEvalCalls) ||
      !TryMulWorkUnits(lBlocks, cVelmarBlockWeight, aBlocks) ||
      !TryMulWorkUnits(lClone, cVelmarCloneWeight, aCloneUnits) || !TryAddWork(lCharge, lEval) ||
      !TryAddWork(lCharge, lBlocks) || !TryAddWork(lCharge, lClone)) {
    theRun.AccountingFailed = true;
    return false;
  }
  // A zero count on a scratch counter borrows only the limit tests of BookCharge; the real
  // counters follow once all three are known to fit.
  std::int64_t lScratch = 0;
  if (!BookCharge(lScratch, 0, lCharge)) return false;
  if (!CountCanTake(theWorkEvalCalls, aEvalCalls) || !CountCanTake(theWorkBlocks, aBlocks) ||
      !CountCanTake(theWorkCloneCost, aCloneUnits)) {
    theRun.AccountingFailed = true;
    return false;
  }
  theWorkEvalCalls += aEvalCalls;
  theWorkBlocks += aBlocks;
  theWorkCloneCost += aCloneUnits;
  return true;
}

// Estimates the units for copying the layout an option would produce. An option of 3 blocks
// against a working candidate with 2 strips holding 9 blocks costs 3 + 2 + 2 + 9 = 16; with
// preservations active, 12 members and 2 obligations raise it to 16 + 12 + 4 = 32. aRemoveCount is
// only checked for its sign.
bool TKvVelmarOptimizer::CloneUnitsForOption(int aBlockCount, int aRemoveCount, std::int64_t& aUnits) {
  aUnits = 0;
  if (aBlockCount < 0 || aRemoveCount < 0) return false;
  if (theRun.ResidualMode) {
    // The residual leaf brings its base units already counted; the subtraction makes sure that the
    // sum below cannot overflow.
    if (theRun.ResidualPending == nullptr || theRun.ResidualBaseUnits <= 0 ||
        theRun.ResidualBaseUnits > cMaxInt64 - aBlockCount - 1) {
      theRun.AccountingFailed = true;
      return false;
    }
    aUnits = aBlockCount + theRun.ResidualBaseUnits + 1;
    return true;
  }
  const TKvVelmarCandidate* lWorking = theRun.WorkingCandidate;
  std::int64_t lUnits = static_cast<std::int64_t>(aBlockCount) + 2;
  std::int64_t lMembers = 0;
  if (lWorking != nullptr) {
    lUnits += static_cast<std::int64_t>(lWorking->Strips.size());
    for (const auto& lStrip : lWorking->Strips) {
      lUnits += static_cast<std::int64_t>(lStrip.Blocks.size());
      for (const auto& lBlock : lStrip.Blocks) lMembers += static_cast<std::int64_t>(lBlock.Members.size());
    }
  }
  if (RequiredPreservationActive()) {
    const auto lOrder = static_cast<std::int64_t>(theRequiredPreservationOrder.size());
    if (!TryAddWork(lUnits, lMembers) || lOrder > cMaxInt64 / 2 || !TryAddWork(lUnits, 2 * lOrder)) {
      theRun.AccountingFailed = true;
      return false;
    }
  }
  aUnits = lUnits;
  return true;
}

// Only computes the price and books nothing. In residual mode, 3 blocks, 2 removals, 10 base units
// and 5 pending belts give (14 + 2) * 175 = 2800 for clones, 7 * 18 = 126 for scans, 6 * 2468 =
// 14808 for evaluations and 822 for blocks, together 18556.
bool TKvVelmarOptimizer::OptionEvaluationCharge(int aBlockCount, int aRemoveCount, std::int64_t& aCharge,
                                                bool aSkipRemoveCharge) {
  aCharge = 0;
  std::int64_t lUnits = 0;
  if (aRemoveCount < 0 || !CloneUnitsForOption(aBlockCount, aRemoveCount, lUnits)) return false;
  // A count of int always fits the block weight; the clone units are 64-bit.
  if (lUnits > cMaxInt64 / cVelmarCloneWeight) return false;
  std::int64_t lScan = 0;
  std::int64_t lEval = cVelmarEvalWeight;
  if (theRun.ResidualMode) {
    if (aRemoveCount <= 0 || theRun.ResidualPending == nullptr || !TryAddWork(lUnits, aRemoveCount)) return false;
    const std::int64_t lElems = aRemoveCount + static_cast<std::int64_t>(theRun.ResidualPending->size());
    if (!TryMulWorkUnits(lScan, cVelmarScanWeight, lElems)) return false;
    lEval = 6 * cVelmarEvalWeight;
    if (theRun.ResidualExtraEval && theRun.ResidualReferenceExists) lEval += cVelmarEvalWeight;
  }
  // The skip flag has an effect in residual mode only; elsewhere the removed blocks stay in the
  // price.
  const std::int64_t lBlocks = (aSkipRemoveCharge && theRun.ResidualMode) ? 0 : cVelmarBlockWeight * aRemoveCount;
  std::int64_t lClone = 0;
  std::int64_t lCharge = 0;
  if (!TryMulWorkUnits(lClone, cVelmarCloneWeight, lUnits) || !TryAddWork(lCharge, lScan) ||
      !TryAddWork(lCharge, lEval) || !TryAddWork(lCharge, lBlocks) || !TryAddWork(lCharge, lClone))
    return false;
  aCharge = lCharge;
  return true;
}

// Outside residual mode the whole option is booked at once. In residual mode the full price is
// only held against the limits, and just the removed blocks are booked: a price of 18556 passes
// with a limit of 20000 and 1000 consumed, but the meter moves by 822.
bool TKvVelmarOptimizer::PrepayOptionEvaluation(int aBlockCount, int aRemoveCount, bool aSkipRemoveCharge) {
  if (!theRun.ResidualMode) {
    std::int64_t lUnits = 0;
    return CloneUnitsForOption(aBlockCount, aRemoveCount, lUnits) && ChargeCommitWork(lUnits, aRemoveCount, 1);
  }
  std::int64_t lCharge = 0;
  if (!OptionEvaluationCharge(aBlockCount, aRemoveCount, lCharge, aSkipRemoveCharge)) return false;
  if (CancelRequested() || SoftDeadlineReached() || HardDeadlineCapReached()) return false;
  const std::int64_t lConsumed = CurrentWorkConsumed();
  const std::int64_t lLimit = theRun.ResidualWorkLimit;
  if (lLimit > 0 && (lConsumed >= lLimit || lLimit - lConsumed < lCharge)) {
    // Running into the phase limit ends the residual work but leaves the accounting valid; the
    // hard cap below ends both.
    theRun.ResidualStopped = true;
    return false;
  }
  const std::int64_t lCap = theConfig.WorkBudgetHardCap;
  if (lCap > 0 && (lConsumed >= lCap || lCap - lConsumed < lCharge)) {
    theRun.AccountingFailed = true;
    theRun.ResidualStopped = true;
    return false;
  }
  // With the removals skipped this charges nothing, yet ChargeWork still makes its stop and budget
  // tests.
  const bool lCharged = ChargeWork(false, 0, aSkipRemoveCharge ? 0 : aRemoveCount, 0, 0);
  if (!lCharged) theRun.ResidualStopped = true;
  return lCharged;
}

// Books four kinds of work as one. Unlike ChargeCounter, a charge of nothing but zeros can be
// refused here, namely when a stop reason holds or the budget is already used up.
bool TKvVelmarOptimizer::ChargeWork(bool aPrepay, std::int64_t aCloneUnits, std::int64_t aBlocks,
                                    std::int64_t aEvalCalls, std::int64_t aScanElems) {
  if (!OptionalPriorityMode()) return true;
  if (aCloneUnits < 0 || aBlocks < 0 || aEvalCalls < 0 || aScanElems < 0) {
    theRun.AccountingFailed = true;
    return false;
  }
  if (CancelRequested() || SoftDeadlineReached() || HardDeadlineCapReached()) return false;
  // Once the accounting has failed nothing more is booked, a prepay without a budget included.
  if (theRun.AccountingFailed) return false;
  const std::int64_t lConsumed = CurrentWorkConsumed();
  std::int64_t lBudget = 0;
  if (!(aPrepay && EffectiveWorkBudget() <= 0)) {
    lBudget = EffectiveWorkBudget();
    if (lBudget > 0 && lConsumed >= lBudget) return false;
  }
  std::int64_t lCharge = 0;
  const std::pair<std::int64_t, std::int64_t> lTerms[] = {{cVelmarScanWeight, aScanElems},
                                                          {cVelmarEvalWeight, aEvalCalls},
                                                          {cVelmarBlockWeight, aBlocks},
                                                          {cVelmarCloneWeight, aCloneUnits}};
  for (const auto& [lWeight, lCount] : lTerms) {
    std::int64_t lProduct = 0;
    if (!TryMulWorkUnits(lProduct, lWeight, lCount) || !TryAddWork(lCharge, lProduct)) {
      theRun.AccountingFailed = true;
      return false;
    }
  }
  if (lBudget > 0 && lBudget - lConsumed < lCharge) return false;
  const std::int64_t lCap = theConfig.WorkBudgetHardCap;
  if (lCap > 0 && (lConsumed >= lCap || lCap - lConsumed < lCharge)) {
    theRun.AccountingFailed = true;
    PublishWorkProgress();
    return false;
  }
  // All four counters are tested before the first is changed, so a refusal cannot leave a part of
  // the charge behind.
  if (!CountCanTake(theWorkScanElems, aScanElems) || !CountCanTake(theWorkEvalCalls, aEvalCalls) ||
      !CountCanTake(theWorkBlocks, aBlocks) || !CountCanTake(theWorkCloneCost, aCloneUnits)) {
    theRun.AccountingFailed = true;
    return false;
  }
  theWorkScanElems += aScanElems;
  theWorkEvalCalls += aEvalCalls;
  theWorkBlocks += aBlocks;
  theWorkCloneCost += aCloneUnits;
  return true;
}

// aSteps counts the steps that were granted. In the ordinary mode it still rises although the
// meter does not move.
bool TKvVelmarOptimizer::ChargeScanStep(bool aPrepay, std::int64_t& aSteps) {
  if (aSteps == cMaxInt64) {
    theRun.AccountingFailed = true;
    return false;
  }
  if (!ChargeWork(aPrepay, 0, 0, 0, 1)) return false;
  ++aSteps;
  return true;
}

// Pays one scan element for each node of the candidate as it walks. One strip with 2 blocks of 3
// members, 4 cuts, 1 waste piece and a stair of 2 steps take 1 + 1 + 2 + 6 + 4 + 1 + 3 = 18 steps.
// When refused midway, the steps already paid stay booked and aSteps tells how many they were.
bool TKvVelmarOptimizer::ChargeCandidateScan(const TKvVelmarCandidate* aCandidate, bool aPrepay, std::int64_t& aSteps) {
  aSteps = 0;
  if (aCandidate == nullptr) return false;
  const auto lStep = [&] { return ChargeScanStep(aPrepay, aSteps); };
  if (!lStep()) return false;
  for (const auto& lStrip : aCandidate->Strips) {
    if (!lStep()) return false;
    for (const auto& lBlock : lStrip.Blocks) {
      if (!lStep()) return false;
      for (std::size_t i = 0; i < lBlock.Members.size(); ++i)
        if (!lStep()) return false;
    }
  }
  const std::size_t lFlat = aCandidate->Cuts.size() + aCandidate->Waste.size() + aCandidate->AbsorbedWaste.size();
  for (std::size_t i = 0; i < lFlat; ++i)
    if (!lStep()) return false;
  for (const auto& lStair : aCandidate->ReusableWaste) {
    // The bound is inclusive: one step for the stair itself and one for each of its steps.
    for (std::size_t i = 0; i <= lStair.Steps.size(); ++i)
      if (!lStep()) return false;
  }
  return true;
}

void TKvVelmarOptimizer::RecordStop() {
  // Keeps the tick of the first stop only; later stop answers must not move it.
  if (theRun.FinalizeProfile && theRun.FirstStopTick == 0) theRun.FirstStopTick = NowTick();
}

bool TKvVelmarOptimizer::StopRequested() {
  // Answers false in the ordinary mode even past a deadline; there SearchShouldStop has to be
  // asked.
  if (!OptionalPriorityMode()) return false;
  bool lStop = theRun.AccountingFailed || SearchShouldStop();
  if (!lStop) {
    // SearchShouldStop tests the hard work cap only in the option stage, so it is tested here for
    // the other stages.
    lStop = (theConfig.WorkBudgetHardCap > 0 && CurrentWorkConsumed() >= theConfig.WorkBudgetHardCap) ||
            HardDeadlineCapReached();
  }
  if (lStop) PublishWorkProgress();
  return lStop;
}

bool TKvVelmarOptimizer::SearchShouldStop() {
  // Must come first, because the budget tests below read theWorkConsumed, which is refreshed only
  // by publishing.
  PublishWorkProgress();
  const auto lDeadline = [this] { return SoftDeadlineReached() || HardDeadlineCapReached(); };
  bool lStop = false;
  if (!OptionalPriorityMode()) {
    lStop = (theConfig.WorkBudget > 0 && theWorkConsumed >= theConfig.WorkBudget) || lDeadline() || CancelRequested();
  } else {
    // The hold stops the main phase and loses its effect once the residual phase runs.
    const bool lHeld = (!theRun.ResidualPhase && theRun.ResidualHold) || theRun.AccountingFailed;
    const std::int64_t lBudget = EffectiveWorkBudget();
    const bool lOverBudget = lBudget > 0 && theWorkConsumed >= lBudget;
    if (theRun.OptionStage) {
      lStop = lHeld || lDeadline() ||
              (theConfig.WorkBudgetHardCap > 0 && theWorkConsumed >= theConfig.WorkBudgetHardCap) || lOverBudget ||
              CancelRequested();
    } else {
      lStop = lHeld || lOverBudget || lDeadline() || CancelRequested();
    }
  }
  if (lStop) RecordStop();
  return lStop;
}

void TKvVelmarOptimizer::UpdateDynMethodSwitch() {
  // The switch is one-way within a run. When a work threshold is configured, it alone decides and
  // the tick is ignored.
  if (theRun.DynMethodSwitched) return;
  if (theConfig.DynMethodSwitchOn && theConfig.DynMethodSwitchWork > 0) {
    theRun.DynMethodSwitched = CurrentWorkConsumed() >= theConfig.DynMethodSwitchWork;
  } else if (theRun.MethodSwitchTick != 0) {
    theRun.DynMethodSwitched = NowTick() >= theRun.MethodSwitchTick;
  }
}

// Reads the clock at every 64th comparison to keep sorting cheap. The count runs on across sorts:
// after 40 comparisons in one sort, the 24th of the next reads the clock. The exception leaves
// from inside the sort, which SortPending bears because it sorts a copy. HardDeadlineCap must be
// set, since 0 would raise at the first reading.
void TKvVelmarOptimizer::CountSetupComparison(const char* aMessage) {
  ++theRun.ActiveSetupSortComparisons;
  if (theRun.ActiveSetupSortComparisons % 64 == 0 && NowTick() >= theRun.HardDeadlineCap)
    throw EActiveSetupDeadline(aMessage);
}

// Compares by planning rank, then by the key of the anchor method, then by area, larger first. A
// belt of length 300 and width 100 precedes one of 250 by 200 under amMaxEdge (300 against 250),
// but follows it under amWidth and amArea. A tie gives 0, so that a stable sort keeps the incoming
// order.
int TKvVelmarOptimizer::SetupKeys(const TPendingPiece& aA, const TPendingPiece& aB) const {
  const int lPlanning = ComparePiecePlanning(aA.Source, aB.Source, theConfig.OptionalPriorityBelow);
  if (lPlanning != 0) return lPlanning > 0 ? -1 : 1;
  switch (theRun.AnchorMethod) {
    case amWeightArea:
      // Weights closer than the tolerance count as equal, so rounding noise does not decide and
      // the area does.
      if (std::abs(aA.Weight - aB.Weight) > 1e-6) return aA.Weight > aB.Weight ? -1 : 1;
      break;
    case amMaxEdge: {
      const std::int64_t lA = std::max(aA.EffLength, aA.EffWidth);
      const std::int64_t lB = std::max(aB.EffLength, aB.EffWidth);
      if (lA != lB) return lA > lB ? -1 : 1;
      break;
    }
    case amWidth:
      if (aA.EffWidth != aB.EffWidth) return aA.EffWidth > aB.EffWidth ? -1 : 1;
      break;
    case amLength:
      if (aA.EffLength != aB.EffLength) return aA.EffLength > aB.EffLength ? -1 : 1;
      break;
    // Needs no key of its own, as the area comparison below serves every method.
    case amArea: break;
  }
  const std::int64_t lAreaA = aA.EffLength * aA.EffWidth;
  const std::int64_t lAreaB = aB.EffLength * aB.EffWidth;
  if (lAreaA != lAreaB) return lAreaA > lAreaB ? -1 : 1;
  return 0;
}

int TKvVelmarOptimizer::ActiveSetupOrder(const TPendingPiece& aA, const TPendingPiece& aB) {
  CountSetupComparison("Active optimizer setup deadline expired");
  return SetupKeys(aA, aB);
}

int TKvVelmarOptimizer::SetupOrder(const TPendingPiece& aA, const TPendingPiece& aB) {
  if (theRun.AbsoluteSetupDeadlineEnabled) CountSetupComparison("Optimizer setup deadline expired");
  return SetupKeys(aA, aB);
}

// Gives the same order as SetupKeys under amWeightArea, whatever anchor method the run has, and
// neither counts comparisons nor reads the clock.
int TKvVelmarOptimizer::PlainOrder(const TPendingPiece& aA, const TPendingPiece& aB) const {
  const int lPlanning = ComparePiecePlanning(aA.Source, aB.Source, theConfig.OptionalPriorityBelow);
  if (lPlanning != 0) return lPlanning > 0 ? -1 : 1;
  if (std::abs(aA.Weight - aB.Weight) > 1e-6) return aA.Weight > aB.Weight ? -1 : 1;
  const std::int64_t lAreaA = aA.EffLength * aA.EffWidth;
  const std::int64_t lAreaB = aB.EffLength * aB.EffWidth;
  if (lAreaA != lAreaB) return lAreaA > lAreaB ? -1 : 1;
  return 0;
}
