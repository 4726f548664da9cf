/*
 * Builds candidate strips around one anchor belt at one position and passes each, with the pending
 * indexes it uses and its score, to a sink. SetAnchor must succeed first: it fixes the anchor's
 * orientation, the row and the production length that the builders read. AddAnchorSeries then runs
 * either the narrow builder or the plain, SET and mixed builders, which fill a strip greedily in
 * pending order and end in FinishAndOffer or, for SET series grown in place, in OfferStage and
 * SettleStage. Two modes share this path: the ordinary mode counts work in bulk, while the
 * optional-priority mode pays entry by entry and asks a TScope whether further belts may be taken.
 * A refused charge or a stop request ends a scan early.
 */
#include "Velmar/Search/uKvVelmarSeriesSearch.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Search/uKvVelmarPlanning.h"
#include "uZrExceptions.h"

namespace {

bool Contains(const std::vector<int>& aList, int aValue) {
  return std::find(aList.begin(), aList.end(), aValue) != aList.end();
}

// Entries without a Source match nothing, not even each other, so an anchor without one gets no
// followers, SET companions or mixed blocks.
bool SameSpliceCode(const TPendingPiece& aA, const TPendingPiece& aB) {
  return aA.Source != nullptr && aB.Source != nullptr && aA.Source->SpliceCode == aB.Source->SpliceCode;
}

// An entry without a Source counts as needing no allowance, so the fit tests can be run on it
// without a null check.
std::int64_t SeriesAllowance(const TPendingPiece& aEntry) {
  return aEntry.Source != nullptr ? aEntry.Source->SpliceSeriesAllowance : 0;
}

// One block gives skSolo or skSet; with more blocks a single solo one is enough for skSeries, and
// skSetSeries needs SETs throughout. A SET followed by a solo block is therefore skSeries. An
// empty strip would come out as skSetSeries, so callers append the first block before asking.
TVelmarStripKind KindOfBlocks(const TVelmarStrip& aStrip) {
  const bool lAnySolo = std::any_of(aStrip.Blocks.begin(), aStrip.Blocks.end(),
                                    [](const TVelmarBlock& aBlock) { return aBlock.Kind == bkSolo; });
  if (aStrip.Blocks.size() == 1) return lAnySolo ? skSolo : skSet;
  return lAnySolo ? skSeries : skSetSeries;
}

}  // namespace

// A sink whose TakesStages returns true has to override this and SettleStage, because
// RunSetSchedule then sends the ordinary mode's SET series through them instead of through Offer.
bool IVelmarStripOfferSink::OfferStage(const TVelmarStrip&, const std::vector<int>&, double) {
  throw EInvalidOpException("The strip offer sink takes no stages");
}

// GrowSetSeries calls this at most once per belt count, after the last stage, and only if some
// OfferStage returned true.
void IVelmarStripOfferSink::SettleStage(TVelmarStrip, std::vector<int>) {
  throw EInvalidOpException("The strip offer sink takes no stages");
}

// No meter is passed in. While theMeter is null the ordinary mode applies and aShouldStop, if set,
// decides when to stop.
TVelmarSeriesEnumerator::TVelmarSeriesEnumerator(const TVelmarStripRules& aRules,
                                                 const std::vector<TPendingPiece>& aPending,
                                                 IVelmarStripOfferSink& aSink, int aOptionalPriorityBelow,
                                                 TVelmarSeriesSwitches aSwitches, std::function<bool()> aShouldStop)
    : theRules(aRules),
      thePending(aPending),
      theSink(aSink),
      theOptionalPriorityBelow(aOptionalPriorityBelow),
      theSwitches(aSwitches),
      theShouldStop(std::move(aShouldStop)) {}

// An admission scope of one builder in the optional-priority mode; it is ended on every way out.
class TVelmarSeriesEnumerator::TScope {
 public:
  // Construction opens nothing; Begin does. The ordinary mode leaves its scopes closed, so the
  // builders shared by both modes can declare one unconditionally.
  TScope(TKvVelmarOptimizer* aMeter, const std::vector<TPendingPiece>& aPending)
      : theMeter(aMeter), thePending(aPending) {}
  ~TScope() { EndPlanningAdmission(theState); }
  // Copying is barred because a copy would run EndPlanningAdmission a second time for the same
  // admission.
  TScope(const TScope&) = delete;
  TScope& operator=(const TScope&) = delete;
  // Ends an earlier admission first, so a scope can be begun again. Callers pass the entries the
  // strip already holds, or an empty list with the anchor's index as the single entry; -1 means no
  // single entry. Without a meter the scope stays closed and the result is false.
  bool Begin(const std::vector<int>& aRemoveIdx, int aSingleIdx) {
    EndPlanningAdmission(theState);
    theOpen =
        theMeter != nullptr && BeginPlanningAdmission(*theMeter, theState, thePending, aRemoveIdx, {}, aSingleIdx);
    return theOpen;
  }
  bool Open() const { return theOpen; }
  // The lookup goes by Source and OccurrenceSeq, not by list index, so list entries sharing that
  // pair count as consumed together.
  bool Consumed(int aIndex) const {
    const TPendingPiece& lEntry = thePending[static_cast<std::size_t>(aIndex)];
    return RequiredOccurrenceContains(theState.Consumed.get(), lEntry.Source, lEntry.OccurrenceSeq);
  }
  // Does nothing on a closed scope, which lets the shared builders report each entry they take
  // without testing the mode.
  void Admit(int aIndex) {
    if (theOpen) AdmitPendingIndex(*theMeter, theState, thePending, aIndex);
  }
  // False on a closed scope, so code that also runs in the ordinary mode must test the mode before
  // it takes this as a refusal.
  bool PieceOK(const TKvVelmarPiece* aPiece) const {
    return theOpen && PieceAdmissible(*theMeter, aPiece, &thePending, &theState);
  }
  // Judges the indexes as one group on top of what the scope has admitted so far; like PieceOK it
  // is false while the scope is closed.
  bool RemovalOK(const std::vector<int>& aIndexes) const {
    return theOpen && RemovalSetAdmissible(*theMeter, &thePending, aIndexes, &theState);
  }

 private:
  TKvVelmarOptimizer* theMeter;
  const std::vector<TPendingPiece>& thePending;
  TVelmarAdmissionState theState;
  bool theOpen = false;
};

// True implies a meter, which is why CountEval and ChargeEntry use theMeter without a null test in
// this mode.
bool TVelmarSeriesEnumerator::Priority() const { return theMeter != nullptr && theMeter->OptionalPriorityMode(); }

// With a meter the callback is not consulted: the priority mode asks for an explicit stop request,
// the ordinary mode for SearchShouldStop. Without a meter or a callback the search runs to its
// end.
bool TVelmarSeriesEnumerator::ShouldStop() const {
  if (theMeter != nullptr) return Priority() ? theMeter->StopRequested() : theMeter->SearchShouldStop();
  return theShouldStop && theShouldStop();
}

// Skipped in the priority mode, where ChargeEntry already pays for each element; counting here too
// would charge the same scan twice.
void TVelmarSeriesEnumerator::CountScan(std::int64_t aCount) {
  if (Priority()) return;
  theWork.ScanElems += aCount;
  if (theMeter != nullptr) theMeter->AddDirectWork(aCount, 0, 0);
}

// The ordinary mode books aScans full passes at once and returns true: 2 scans over 300 entries
// add 600 elements and one evaluation. The priority mode leaves aScans aside and may be refused,
// in which case the caller must give up before building anything. The narrow builder passes 0
// because it books its passes through CountScan.
bool TVelmarSeriesEnumerator::CountEval(int aScans) {
  if (Priority()) return theMeter->ChargeEvalCall();
  const std::int64_t lScans = aScans * static_cast<std::int64_t>(thePending.size());
  theWork.ScanElems += lScans;
  ++theWork.EvalCalls;
  if (theMeter != nullptr) theMeter->AddDirectWork(lScans, 1, 0);
  return true;
}

// Free and true in the ordinary mode. In the priority mode false means the charge was refused, and
// the calling scan must end there.
bool TVelmarSeriesEnumerator::ChargeEntry() const { return !Priority() || theMeter->ChargeScanElement(); }

// Works on a copy of the entry and stores it after the checks, so a bad index or a belt that may
// not be turned returns false and leaves the previous anchor in place. The pending list itself
// keeps its stored orientation.
bool TVelmarSeriesEnumerator::SetAnchor(int aIndex, bool aRotated, std::int64_t aY, std::int64_t aRemainingWidth) {
  if (aIndex < 0 || aIndex >= static_cast<int>(thePending.size())) return false;
  TPendingPiece lAnchor = thePending[static_cast<std::size_t>(aIndex)];
  if (aRotated) {
    if (lAnchor.Source == nullptr || !lAnchor.Source->CanRotate) return false;
    std::swap(lAnchor.EffLength, lAnchor.EffWidth);
    // The flag is toggled, not set: an entry stored as turned lies unturned again after the swap.
    lAnchor.Rotated = !lAnchor.Rotated;
  }
  theAnchor = lAnchor;
  theIndex = aIndex;
  theY = aY;
  theRemainingWidth = aRemainingWidth;
  // An override row replaces the computed one entirely, start and usable length included; every
  // later fit test and score uses theRow.
  theRow = theRowOverride != nullptr ? *theRowOverride : PositionRow(theRules.Roll, aY);
  // Read from theAnchor after it was stored, since the production length has to belong to the
  // chosen orientation.
  theLength = EntryProductionLength(theAnchor);
  // The collected entries match the previous anchor's sizes and splice code; keeping them would
  // put the wrong belts into this anchor's SETs.
  theSetEntries = TSetEntries();
  return true;
}

std::int64_t TVelmarSeriesEnumerator::AnchorAllowance() const { return SeriesAllowance(theAnchor); }

// Precondition of the plain and mixed builders: a positive width within the remaining width, and a
// length that leaves room for the anchor's splice allowance from the start of the row.
bool TVelmarSeriesEnumerator::AnchorFitsAlone() const {
  return theAnchor.EffWidth > 0 && theAnchor.EffWidth <= theRemainingWidth &&
         BlockFitsAlongRow(theRow.UsableLength, 0, theLength, AnchorAllowance());
}

// The strip starts at the row's start, and block offsets count from there, so the first block has
// offset 0. Length and allowance are filled in later, once the blocks are known.
TVelmarStrip TVelmarSeriesEnumerator::NewStrip(TVelmarStripKind aKind, std::int64_t aWidth) const {
  TVelmarStrip lStrip;
  lStrip.X = theRow.StartX;
  lStrip.Y = theY;
  lStrip.Kind = aKind;
  lStrip.StripWidth = aWidth;
  return lStrip;
}

// Tests the whole strip from the start of the row. When false is returned nothing has been
// offered; otherwise the strip and the index list were handed over by move and the caller must not
// read them again.
bool TVelmarSeriesEnumerator::FinishAndOffer(TVelmarStrip& aStrip, std::vector<int>& aRemoveIdx, std::int64_t aLength,
                                             std::int64_t aAllowance, double aValue) {
  aStrip.StripLength = aLength;
  aStrip.RightSpliceAllowance = aAllowance;
  if (!BlockFitsAlongRow(theRow.UsableLength, 0, aLength, aStrip.RightSpliceAllowance)) return false;
  // Scored before the call below, since the strip may be empty once it has been moved into the
  // sink.
  const double lScore = StripWasteCost(theRules, aStrip, aValue, theRow.UsableLength);
  theSink.Offer(std::move(aStrip), std::move(aRemoveIdx), lScore);
  return true;
}

// The anchor's own entry is not skipped, so it counts when it matches itself. SetCompatible is not
// asked, so the result is an upper bound: CollectSetEntries may find fewer, and the evaluators
// turn down belt counts they cannot fill.
int TVelmarSeriesEnumerator::CountCompanions() const {
  int lCount = 0;
  TPendingPiece lOriented;
  for (const TPendingPiece& lEntry : thePending) {
    if (SameSpliceCode(lEntry, theAnchor) && SetSeriesMatch(lEntry, theAnchor, lOriented, theLength)) ++lCount;
  }
  return lCount;
}

// The anchor and the other entries that could share its SETs and that a scope opened on the anchor admits.
int TVelmarSeriesEnumerator::CountCompanionsAdmitted() const {
  TScope lScope(theMeter, thePending);
  // The 0 keeps both schedules of AddAnchorSeries from running, the mixed one included, because
  // that starts at one belt.
  if (!lScope.Begin({}, theIndex)) return 0;
  // Starts at 1 for the anchor, which the loop skips.
  int lCount = 1;
  TPendingPiece lOriented;
  for (int lI = 0; lI < static_cast<int>(thePending.size()); ++lI) {
    // A refused charge ends the count but keeps what was found so far, so the schedules run with a
    // smaller bound.
    if (!ChargeEntry()) break;
    const TPendingPiece& lEntry = thePending[static_cast<std::size_t>(lI)];
    if (lI == theIndex || !SameSpliceCode(lEntry, theAnchor) || !SetCompatible(theRules, lEntry, theAnchor) ||
        !SetSeriesMatch(lEntry, theAnchor, lOriented, theLength) || !lScope.PieceOK(lEntry.Source)) {
      continue;
    }
    // Admitted at once so that the next PieceOK is judged with this entry already taken.
    lScope.Admit(lI);
    ++lCount;
  }
  return lCount;
}

// Offers are made in groups, each framed by ClearKept and EmitKept. The first group holds the full
// plain series and the SET and mixed strips; the follower variants come after it, since they
// depend on the count that the full plain series leaves behind.
void TVelmarSeriesEnumerator::AddAnchorSeries() {
  if (theIndex < 0 || ShouldStop() || !AnchorFitsAlone()) return;
  theSink.ClearKept();
  // EvaluatePlainSeries can return before it sets the count; without this reset a previous
  // anchor's count would then trigger follower variants.
  theFollowMatchCount = 0;
  // A narrow anchor takes part in the narrow series alone; the SET builders turn such anchors away
  // as well.
  if (IsNarrowBlankEntry(theRules, theAnchor)) {
    EvaluateNarrowBlankSeries();
    theSink.EmitKept();
    return;
  }
  EvaluatePlainSeries(-1);
  const int lCompanions = Priority() ? CountCompanionsAdmitted() : CountCompanions();
  if (lCompanions > 1) RunSetSchedule(lCompanions);
  RunMixedSchedule(lCompanions);
  theSink.EmitKept();
  if (!theSwitches.SkipFollower) return;
  const int lFollowers = theFollowMatchCount;
  // With two or more followers the series is built again without the first one. With exactly one,
  // leaving it out would give the anchor alone, which is what the -2 variant below offers, so the
  // step is skipped.
  if (lFollowers > 1) {
    theSink.ClearKept();
    EvaluatePlainSeries(0);
    theSink.EmitKept();
  }
  if (lFollowers > 0) {
    theSink.ClearKept();
    EvaluatePlainSeries(-2);
    theSink.EmitKept();
  }
}

// Goes through the belt counts from 2 up. With 7 companions and room for 3 rows, 2 belts allow
// min(7 / 2, 3) = 3 rows and 3 belts allow min(7 / 3, 3) = 2.
void TVelmarSeriesEnumerator::RunSetSchedule(int aCompanions) {
  for (int lK = 2; lK <= aCompanions; ++lK) {
    // SET widths grow with the belt count, so the first one that is too wide ends the whole
    // schedule.
    if (SetBlockWidth(theAnchor, lK) > theRemainingWidth) return;
    // The allowance is needed once, at the end of the strip: a usable length of 10000, an
    // allowance of 100 and a length of 3000 give 9900 / 3000 = 3 rows.
    const std::int64_t lRows = (theRow.UsableLength - AnchorAllowance()) / theLength;
    if (lRows > 0) {
      const std::int64_t lMaxRows = std::min<std::int64_t>(aCompanions / lK, lRows);
      // Stages are kept to the ordinary mode because GrowSetStage asks no scope; the priority mode
      // builds each row count afresh with its admission checks.
      if (!Priority() && theSink.TakesStages()) {
        GrowSetSeries(lK, lMaxRows);
      } else {
        for (std::int64_t lR = 1; lR <= lMaxRows; ++lR) {
          EvaluateSetSeries(lK, static_cast<int>(lR));
          // This leaves the row loop alone; the test after it ends the belt counts. A stop is
          // noticed after an evaluation, not in the middle of the ordinary one.
          if (ShouldStop()) break;
        }
      }
    }
    if (ShouldStop()) return;
  }
}

// Starts at one belt, unlike the SET schedule, because a single anchor can be followed by SETs of
// narrower belts that add up to its width.
void TVelmarSeriesEnumerator::RunMixedSchedule(int aCompanions) {
  for (int lK = 1; lK <= aCompanions; ++lK) {
    if (ShouldStop() || SetBlockWidth(theAnchor, lK) > theRemainingWidth) return;
    EvaluateMixedSeries(lK);
  }
}

// The anchor comes first, then each follower of equal width that still fits, in pending order.
// aSkip is -1 to take all followers, -2 to take none, and from 0 up the number of the one follower
// to leave out.
void TVelmarSeriesEnumerator::EvaluatePlainSeries(int aSkip) {
  if (theIndex < 0 || !AnchorFitsAlone() || !CountEval(1)) return;
  const std::int64_t lAllowance = AnchorAllowance();
  TVelmarStrip lStrip = NewStrip(skSolo, theAnchor.EffWidth);
  std::vector<int> lRemove{theIndex};
  BuildSoloBlock(lStrip, theAnchor, 0);
  const bool lPriority = Priority();
  TScope lScope(theMeter, thePending);
  if (lPriority) lScope.Begin(lRemove, -1);
  std::int64_t lX = theLength;
  double lValue = theAnchor.SellingPrice;
  int lFollower = 0;
  TPendingPiece lOriented;
  std::vector<char> lInStrip(thePending.size(), 0);
  lInStrip[static_cast<std::size_t>(theIndex)] = 1;
  for (int lI = 0; lI < static_cast<int>(thePending.size()); ++lI) {
    if (lI == theIndex) continue;
    if (lPriority && (!lScope.Open() || !ChargeEntry())) break;
    const TPendingPiece& lEntry = thePending[static_cast<std::size_t>(lI)];
    // The two modes track used entries differently: the scope knows what it admitted, the ordinary
    // mode marks entries in lInStrip.
    if (lPriority ? lScope.Consumed(lI) : lInStrip[static_cast<std::size_t>(lI)] != 0) continue;
    if (!SeriesWidthMatch(lEntry, theSwitches.RotateFollowers, lOriented, theAnchor.EffWidth) ||
        !SameSpliceCode(lEntry, theAnchor)) {
      continue;
    }
    const std::int64_t lB = EntryProductionLength(lOriented);
    // An entry that is too long is passed over without ending the scan, as a later shorter one may
    // fit: at 8000 of 10000 with no allowance, a length of 3000 is skipped and a following 1500 is
    // taken.
    if (!BlockFitsAlongRow(theRow.UsableLength, lX, lB, lAllowance)) continue;
    // The number is given before the skip and admission tests, so it counts the entries that match
    // and fit at this point, including those then left out.
    const int lNumber = lFollower++;
    if (aSkip == -2 || lNumber == aSkip || (lPriority && !lScope.PieceOK(lEntry.Source))) continue;
    // The reference points into Blocks, which the next call extends. The offset is worked out
    // before the call, and lPrevious must not be used after it.
    const TVelmarBlock& lPrevious = lStrip.Blocks.back();
    BuildSoloBlock(lStrip, lOriented, lPrevious.OffsetX + lPrevious.BlockLength);
    lX += lB;
    lValue += lOriented.SellingPrice;
    lRemove.push_back(lI);
    lInStrip[static_cast<std::size_t>(lI)] = 1;
    lScope.Admit(lI);
  }
  // Set by the full run alone; the variants count under a different running length and would
  // overwrite the number AddAnchorSeries relies on.
  if (aSkip == -1) theFollowMatchCount = lFollower;
  if (lStrip.Blocks.size() > 1) lStrip.Kind = skSeries;
  FinishAndOffer(lStrip, lRemove, lX, AnchorAllowance(), lValue);
}

// Cuts the collected entries into consecutive groups: with 3 belts and 2 rows, entries 0 to 2 form
// the first block and 3 to 5 the second, so 6 are needed. The anchor's own entry gets no
// preference, as the collected entries share its sizes. If any row fails, the strip is dropped
// whole; fewer rows are a separate evaluation.
void TVelmarSeriesEnumerator::EvaluateSetSeries(int aK, int aRows) {
  if (theIndex < 0 || aK < 1 || aRows < 1 || IsNarrowBlankEntry(theRules, theAnchor) || theLength <= 0) return;
  const std::int64_t lWidth = SetBlockWidth(theAnchor, aK);
  // CountEval stands last so that a size that is ruled out costs no evaluation.
  if (!SetSizeAllowed(theRules, lWidth, theLength) || lWidth > theRemainingWidth || !CountEval(1)) return;
  if (!CollectSetEntries()) return;
  const std::vector<int>& lIndexes = theSetEntries.Indexes;
  const std::vector<TPendingPiece>& lOriented = theSetEntries.Oriented;
  const std::int64_t lAllowance = AnchorAllowance();
  // The product is formed in 64 bits so that a large belt count times many rows cannot overflow an
  // int.
  if (static_cast<std::int64_t>(lIndexes.size()) < static_cast<std::int64_t>(aK) * aRows ||
      !BlockFitsAlongRow(theRow.UsableLength, 0, theLength, lAllowance) ||
      (theRow.UsableLength - lAllowance) / theLength < aRows) {
    return;
  }
  TVelmarStrip lStrip = NewStrip(skSet, lWidth);
  const bool lPriority = Priority();
  TScope lScope(theMeter, thePending);
  if (lPriority && !lScope.Begin({}, -1)) return;
  std::vector<int> lRemove;
  std::int64_t lX = 0;
  for (int lRow = 0; lRow < aRows; ++lRow) {
    const auto lFirst = static_cast<std::ptrdiff_t>(lRow) * aK;
    const std::vector<int> lRowIdx(lIndexes.begin() + lFirst, lIndexes.begin() + lFirst + aK);
    if (lPriority) {
      if (ShouldStop()) return;
      // In the first row the members from the second on are tested one by one, before any is
      // admitted. Later rows are tested as a group on top of the rows admitted before them.
      for (int lJ = 1; lRow == 0 && lJ < aK; ++lJ) {
        if (!lScope.PieceOK(thePending[static_cast<std::size_t>(lRowIdx[lJ])].Source)) return;
      }
      if (lRow > 0 && !lScope.RemovalOK(lRowIdx)) return;
      for (const int lI : lRowIdx) lScope.Admit(lI);
    }
    lRemove.insert(lRemove.end(), lRowIdx.begin(), lRowIdx.end());
    // The oriented copies go into the block while the stored indexes go into the removal list;
    // both use the same range and must stay in step.
    BuildSetBlock(lStrip, {lOriented.begin() + lFirst, lOriented.begin() + lFirst + aK}, lX);
    if (!BlockFitsAlongRow(theRow.UsableLength, lX, theLength, lAllowance)) return;
    lX += theLength;
  }
  double lValue = 0.0;
  for (const int lI : lRemove) lValue += thePending[static_cast<std::size_t>(lI)].SellingPrice;
  if (aRows > 1) lStrip.Kind = skSetSeries;
  FinishAndOffer(lStrip, lRemove, lX, AnchorAllowance(), lValue);
}

// The strip of one belt count that grows by a row per stage, its running totals, and the stage the sink keeps.
struct TVelmarSeriesEnumerator::TSetGrowth {
  TVelmarStrip Strip;
  std::vector<int> RemoveIdx;
  TVelmarStripTotals Totals;
  double Value = 0.0;
  // Rows already built into Strip, which is where the next stage continues.
  std::int64_t Rows = 0;
  bool Ended = false;  // a row did not fit: no later stage is offered
  // Row count of the latest stage for which OfferStage returned true; 0 means the sink is owed
  // nothing.
  std::int64_t OwedRows = 0;
};

// The ordinary mode's SET series of aK belts in 1 to aMaxRows rows, with the checks, charges and stop tests of
// EvaluateSetSeries at each row count; the strip of r rows is the one of r - 1 rows with a row more, so it grows in
// place and its stages go to the sink uncopied. The stage the sink keeps last is cut back to and handed over.
void TVelmarSeriesEnumerator::GrowSetSeries(int aK, std::int64_t aMaxRows) {
  TSetGrowth lGrowth;
  for (std::int64_t lR = 1; lR <= aMaxRows; ++lR) {
    GrowSetStage(aK, lR, lGrowth);
    if (ShouldStop()) break;
  }
  // The sink wants none of the stages, so the grown strip is simply discarded.
  if (lGrowth.OwedRows == 0) return;
  TVelmarStrip& lStrip = lGrowth.Strip;
  // Each row is one block, so rows and blocks are cut at the same count. If 4 rows of 3 belts were
  // built and the sink kept stage 2, two blocks go and the first 6 indexes stay.
  lStrip.Blocks.erase(lStrip.Blocks.begin() + static_cast<std::ptrdiff_t>(lGrowth.OwedRows), lStrip.Blocks.end());
  lGrowth.RemoveIdx.resize(static_cast<std::size_t>(lGrowth.OwedRows * aK));
  // Length, allowance and kind still describe the last stage that was built, so they are set again
  // for the rows that remain.
  lStrip.StripLength = lGrowth.OwedRows * theLength;
  lStrip.RightSpliceAllowance = AnchorAllowance();
  lStrip.Kind = lGrowth.OwedRows > 1 ? skSetSeries : skSet;
  theSink.SettleStage(std::move(lStrip), std::move(lGrowth.RemoveIdx));
}

// One step of GrowSetSeries. It uses the limits of EvaluateSetSeries and leaves the grown strip in
// aGrowth for the next stage whether or not the sink wants this one.
void TVelmarSeriesEnumerator::GrowSetStage(int aK, std::int64_t aRows, TSetGrowth& aGrowth) {
  if (theIndex < 0 || aK < 1 || IsNarrowBlankEntry(theRules, theAnchor) || theLength <= 0) return;
  const std::int64_t lWidth = SetBlockWidth(theAnchor, aK);
  if (!SetSizeAllowed(theRules, lWidth, theLength) || lWidth > theRemainingWidth || !CountEval(1)) return;
  if (!CollectSetEntries()) return;
  const std::int64_t lAllowance = AnchorAllowance();
  // Ended is tested after CountEval, so stages beyond the last fitting row are still charged, just
  // as separate evaluations would be.
  if (static_cast<std::int64_t>(theSetEntries.Indexes.size()) < aK * aRows ||
      !BlockFitsAlongRow(theRow.UsableLength, 0, theLength, lAllowance) ||
      (theRow.UsableLength - lAllowance) / theLength < aRows || aGrowth.Ended) {
    return;
  }
  // Done for the first row alone; a new strip at a later stage would lose the rows already built.
  if (aGrowth.Rows == 0) aGrowth.Strip = NewStrip(skSet, lWidth);
  if (!AppendSetRows(aK, aRows, aGrowth)) return;
  TVelmarStrip& lStrip = aGrowth.Strip;
  // Kind, length and allowance have to be current before scoring, because the score reads the
  // strip's sizes while the totals replace just the walk over its members.
  lStrip.Kind = aRows > 1 ? skSetSeries : skSet;
  lStrip.StripLength = aRows * theLength;
  lStrip.RightSpliceAllowance = lAllowance;
  if (!BlockFitsAlongRow(theRow.UsableLength, 0, lStrip.StripLength, lAllowance)) return;
  const double lScore = StripWasteCost(theRules, lStrip, aGrowth.Totals, aGrowth.Value, theRow.UsableLength);
  // The strip is lent, not handed over: the next stage changes it. A sink that answers true
  // receives its final form through SettleStage.
  if (theSink.OfferStage(lStrip, aGrowth.RemoveIdx, lScore)) aGrowth.OwedRows = aRows;
}

// Appends the rows up to aRows, each of the next aK collected entries, and keeps the totals; false (and no later
// stage) once a row does not fit along the row of the position.
bool TVelmarSeriesEnumerator::AppendSetRows(int aK, std::int64_t aRows, TSetGrowth& aGrowth) const {
  const std::vector<int>& lIndexes = theSetEntries.Indexes;
  const std::vector<TPendingPiece>& lOriented = theSetEntries.Oriented;
  const std::int64_t lAllowance = AnchorAllowance();
  // Continues at the rows already built, normally adding one, so a whole series appends each row
  // once instead of rebuilding it at every row count.
  for (; aGrowth.Rows < aRows; ++aGrowth.Rows) {
    const auto lFirst = static_cast<std::ptrdiff_t>(aGrowth.Rows * aK);
    for (std::ptrdiff_t lJ = lFirst; lJ < lFirst + aK; ++lJ) {
      const int lIndex = lIndexes[static_cast<std::size_t>(lJ)];
      aGrowth.RemoveIdx.push_back(lIndex);
      aGrowth.Value += thePending[static_cast<std::size_t>(lIndex)].SellingPrice;
    }
    const std::int64_t lX = aGrowth.Rows * theLength;
    // The totals take in each block in strip order, which keeps the floating-point weight sum
    // equal to that of a full walk.
    aGrowth.Totals.Add(BuildSetBlock(aGrowth.Strip, {lOriented.begin() + lFirst, lOriented.begin() + lFirst + aK}, lX));
    if (!BlockFitsAlongRow(theRow.UsableLength, lX, theLength, lAllowance)) {
      // The block that does not fit is already in the strip, but Rows is not raised and no further
      // stage is offered; the cut to the owed rows in GrowSetSeries removes it.
      aGrowth.Ended = true;
      return false;
    }
  }
  return true;
}

// The entries a SET of the anchor may take depend on the anchor alone, so the ordinary mode collects them once per
// anchor; the optional-priority mode pays the scan, entry by entry, at every evaluation.
bool TVelmarSeriesEnumerator::CollectSetEntries() {
  const bool lPriority = Priority();
  if (theSetEntries.Known && !lPriority) return true;
  // Known is false again until the scan completes, so a list cut short by a refused charge is not
  // mistaken for a full one.
  theSetEntries = TSetEntries();
  TPendingPiece lO;
  for (int lI = 0; lI < static_cast<int>(thePending.size()); ++lI) {
    if (!ChargeEntry()) return false;
    const TPendingPiece& lEntry = thePending[static_cast<std::size_t>(lI)];
    if (SameSpliceCode(lEntry, theAnchor) && SetCompatible(theRules, lEntry, theAnchor) &&
        SetSeriesMatch(lEntry, theAnchor, lO, theLength)) {
      // Indexes and Oriented run in parallel: the same position gives the pending index and the
      // orientation in which that belt joins the SET.
      theSetEntries.Indexes.push_back(lI);
      theSetEntries.Oriented.push_back(lO);
    }
  }
  theSetEntries.Known = true;
  return true;
}

// A negative result puts aA first. The planning order decides before anything else; on a tie the
// higher income per length wins: 800 over 2000 (0.4) goes ahead of 900 over 3000 (0.3). Equal
// configurations return 0 and keep their pending order under the stable sort.
int CompareBlockCfg(const TBlockCfg& aA, const TBlockCfg& aB, int aOptionalPriorityBelow) {
  const int lPlanning = ComparePiecePlanning(aA.Src, aB.Src, aOptionalPriorityBelow, aA.K, aB.K);
  if (lPlanning > 0) return -1;
  if (lPlanning < 0) return 1;
  // Keeps non-positive lengths out of the division below. The configuration builders drop such
  // lengths themselves.
  if (aA.BlockLength <= 0 || aB.BlockLength <= 0) {
    if (aA.BlockLength <= 0 && aB.BlockLength <= 0) return 0;
    return aA.BlockLength <= 0 ? -1 : 1;
  }
  const double lRatioA = aA.Income / static_cast<double>(aA.BlockLength);
  const double lRatioB = aB.Income / static_cast<double>(aB.BlockLength);
  if (lRatioA > lRatioB) return -1;
  return lRatioA < lRatioB ? 1 : 0;
}

// The entries of aPiece with the given sizes and the anchor's splice code that aUsed does not mark, in pending order.
std::vector<int> TVelmarSeriesEnumerator::FreeMatching(const TKvVelmarPiece* aPiece, const std::vector<char>& aUsed,
                                                       std::int64_t aWidth, std::int64_t aLength) const {
  // Sizes are compared as stored and no entry is turned to match, so width and length must be
  // given in the orientation the list holds.
  std::vector<int> lFree;
  for (int lI = 0; lI < static_cast<int>(thePending.size()); ++lI) {
    const TPendingPiece& lEntry = thePending[static_cast<std::size_t>(lI)];
    if (lEntry.Source == aPiece && lEntry.EffLength == aLength && lEntry.EffWidth == aWidth &&
        SameSpliceCode(lEntry, theAnchor) && aUsed[static_cast<std::size_t>(lI)] == 0) {
      lFree.push_back(lI);
    }
  }
  return lFree;
}

// aTaken must not be empty: one index makes a solo block, several make a SET. The entries are used
// in their stored orientation.
void TVelmarSeriesEnumerator::AppendPendingBlock(TVelmarStrip& aStrip, const std::vector<int>& aTaken,
                                                 std::int64_t aOffsetX) const {
  if (aTaken.size() > 1) {
    BuildSetBlockFromIndexes(aStrip, thePending, aTaken, aOffsetX);
  } else {
    BuildSoloBlock(aStrip, thePending.at(static_cast<std::size_t>(aTaken.front())), aOffsetX);
  }
}

// One configuration per piece of the anchor's splice code: the smallest belt count whose SET width is the target.
std::vector<TBlockCfg> TVelmarSeriesEnumerator::MixedBlockConfigs(std::int64_t aTargetWidth, int aK) const {
  std::vector<TBlockCfg> lConfigs;
  std::vector<const TKvVelmarPiece*> lSeen;
  for (int lI = 0; lI < static_cast<int>(thePending.size()); ++lI) {
    const TPendingPiece& lSample = thePending[static_cast<std::size_t>(lI)];
    const TKvVelmarPiece* lPiece = lSample.Source;
    if (lPiece == nullptr || std::find(lSeen.begin(), lSeen.end(), lPiece) != lSeen.end()) continue;
    // Marked as seen before the tests, so a piece is judged by its first entry alone, even when
    // that entry is turned down.
    lSeen.push_back(lPiece);
    if (!SameSpliceCode(lSample, theAnchor) || IsNarrowBlankEntry(theRules, lSample)) continue;
    const auto lEntries = static_cast<int>(
        std::count_if(thePending.begin(), thePending.end(), [&](const auto& aE) { return aE.Source == lPiece; }));
    // With SET widths of 400, 810 and 1220 and a target of 810, one belt is passed over, two are
    // taken and three are not tried. Going past the target ends the search for the piece, since
    // more belts are wider still.
    for (int lBelts = 1; lBelts <= lEntries; ++lBelts) {
      const std::int64_t lWidth = SetBlockWidth(lSample, lBelts);
      if (lWidth > aTargetWidth) break;
      if (lWidth < aTargetWidth) continue;
      const std::int64_t lLength = EntryProductionLength(lSample);
      if (lLength <= 0 || (lBelts > 1 && !SetSizeAllowed(theRules, lWidth, lLength))) break;
      // This is the strip's first block again; strips that repeat it are the business of
      // EvaluatePlainSeries and EvaluateSetSeries.
      if (lPiece == theAnchor.Source && lBelts == aK) break;
      lConfigs.push_back({lPiece, lI, lBelts, lLength, lWidth, lBelts * lSample.SellingPrice});
      break;
    }
  }
  std::stable_sort(lConfigs.begin(), lConfigs.end(), [this](const TBlockCfg& aA, const TBlockCfg& aB) {
    return CompareBlockCfg(aA, aB, theOptionalPriorityBelow) < 0;
  });
  return lConfigs;
}

// The first block is aK anchors side by side; after it come blocks of other configurations with
// exactly the same total width, best configuration first, each repeated while belts and length
// last.
void TVelmarSeriesEnumerator::EvaluateMixedSeries(int aK) {
  if (theIndex < 0 || aK < 1 || !AnchorFitsAlone()) return;
  if (Priority()) return EvaluateMixedSeriesCharged(aK);
  const std::int64_t lTarget = SetBlockWidth(theAnchor, aK);
  // The SET size rule is skipped for a single belt, which is no SET. The two scans charged stand
  // for choosing the configurations and collecting their entries.
  if ((aK > 1 && !SetSizeAllowed(theRules, lTarget, theLength)) || lTarget > theRemainingWidth || !CountEval(2)) return;
  const std::vector<TBlockCfg> lConfigs = MixedBlockConfigs(lTarget, aK);
  TVelmarStrip lStrip = NewStrip(skSolo, lTarget);
  // The entries the strip holds are marked; each configuration's belts are the ones of its piece left free when its
  // turn comes (the configurations are of different pieces), taken in pending order.
  std::vector<char> lUsed(thePending.size(), 0);
  std::vector<int> lRemove;
  // Marks the taken belts and adds them to the removal list in one step, so a configuration that
  // comes later cannot pick them again.
  const auto lTake = [&lUsed, &lRemove](const std::vector<int>& aFree, std::size_t aFirst, int aCount) {
    const std::vector<int> lTaken(aFree.begin() + static_cast<std::ptrdiff_t>(aFirst),
                                  aFree.begin() + static_cast<std::ptrdiff_t>(aFirst) + aCount);
    for (const int lI : lTaken) lUsed[static_cast<std::size_t>(lI)] = 1;
    lRemove.insert(lRemove.end(), lTaken.begin(), lTaken.end());
    return lTaken;
  };
  const std::vector<int> lAnchorFree = FreeMatching(theAnchor.Source, lUsed, theAnchor.EffWidth, theAnchor.EffLength);
  // Entries are matched as stored, so an anchor turned by SetAnchor needs aK entries that the list
  // already holds in that orientation.
  if (static_cast<int>(lAnchorFree.size()) < aK) return;
  const std::vector<int> lFirst = lTake(lAnchorFree, 0, aK);
  AppendPendingBlock(lStrip, lFirst, 0);
  std::int64_t lX = EntryProductionLength(thePending[static_cast<std::size_t>(lFirst.front())]);
  double lValue = aK * theAnchor.SellingPrice;
  const std::int64_t lAllowance = AnchorAllowance();
  for (const TBlockCfg& lCfg : lConfigs) {
    const TPendingPiece& lSample = thePending[static_cast<std::size_t>(lCfg.SampleIdx)];
    const std::vector<int> lFree = FreeMatching(lCfg.Src, lUsed, lSample.EffWidth, lSample.EffLength);
    const auto lK = static_cast<std::size_t>(lCfg.K);
    // The free list is read once and lNext moves through it: 5 free belts and 2 per block give
    // blocks from 0 and 2 and leave one over. lNext grows only after a check that enough belts
    // remain, so the unsigned difference cannot wrap.
    for (std::size_t lNext = 0;
         lFree.size() - lNext >= lK && BlockFitsAlongRow(theRow.UsableLength, lX, lCfg.BlockLength, lAllowance);
         lNext += lK) {
      AppendPendingBlock(lStrip, lTake(lFree, lNext, lCfg.K), lX);
      lX += lCfg.BlockLength;
      lValue += lCfg.Income;
    }
  }
  // The strip was started as skSolo; its true kind depends on the blocks that were found. With
  // none added, the anchor block is offered by itself.
  lStrip.Kind = KindOfBlocks(lStrip);
  FinishAndOffer(lStrip, lRemove, lX, AnchorAllowance(), lValue);
}

// Looks for a SET of at least two belts like aEntry whose width is exactly aTargetWidth, first as
// the entry lies and then turned. Companions are counted but not reserved. aCount and aOriented
// are written on success alone.
bool ExactWidthSetFill(const TVelmarStripRules& aRules, const TPendingPiece& aEntry,
                       const std::vector<TPendingPiece>* aPending, int aIndex, int& aCount, TPendingPiece& aOriented,
                       std::int64_t aAvailableWidth, std::int64_t aTargetWidth) {
  if (aTargetWidth <= 0 || aPending == nullptr) return false;
  for (const bool lRotate : {false, true}) {
    TPendingPiece lO;
    if (!OrientPendingPiece(aEntry, lRotate, lO)) continue;
    const std::int64_t lP = EntryProductionLength(lO);
    // One belt must be narrower than the target, since a belt that already fills it leaves no
    // place for a second.
    if (lO.EffWidth <= 0 || lO.EffWidth >= aTargetWidth || !SetCompatible(aRules, aEntry, aEntry) || lP <= 0) {
      continue;
    }
    // The widths grow with the belt count; a count beyond the list can never find its companions.
    int lK = 2;
    std::int64_t lWidth = AtLeastMinCutDistance(aRules, SetBlockWidth(lO, lK));
    while (lWidth < aTargetWidth && lK <= static_cast<int>(aPending->size())) {
      lWidth = AtLeastMinCutDistance(aRules, SetBlockWidth(lO, ++lK));
    }
    // If the widths are 810 for two belts and 1220 for three, a target of 1220 stops at three,
    // while a target of 1000 also stops there but fails, because 1220 is not an exact fill.
    if (lWidth != aTargetWidth || lWidth > aAvailableWidth || !SetSizeAllowed(aRules, lWidth, lP) ||
        !FitsOptionalEdgingWidth(aRules, lWidth)) {
      continue;
    }
    // aEntry is the first member, so its own index is skipped below and the scan ends once lK
    // belts are found.
    int lCompanions = 1;
    TPendingPiece lMatch;
    for (int lI = 0; lI < static_cast<int>(aPending->size()) && lCompanions < lK; ++lI) {
      const TPendingPiece& lEntry = (*aPending)[static_cast<std::size_t>(lI)];
      if (lI != aIndex && SameSpliceCode(lEntry, aEntry) && SetCompatible(aRules, aEntry, lEntry) &&
          SplicedSeriesMatch(lEntry, lO, lMatch, lP)) {
        ++lCompanions;
      }
    }
    if (lCompanions >= lK) {
      aOriented = lO;
      aCount = lK;
      return true;
    }
  }
  return false;
}

// Belts lying side by side in one narrow block. The two vectors run in parallel, and Members holds
// each belt as it lies in the block, possibly turned from its stored form.
struct TVelmarSeriesEnumerator::TNarrowSeries {
  std::vector<int> Indexes;
  std::vector<TPendingPiece> Members;
};

namespace {

// With an open scope an entry is used once the scope consumed it; otherwise when the strip or the series holds it.
template <typename TScopeT, typename TSeriesT>
bool NarrowIndexUsed(const TScopeT& aScope, const TSeriesT& aSeries, const std::vector<int>& aRemoveIdx, int aIndex) {
  // The narrow builders admit each entry as they take it, so an open scope covers both the
  // finished blocks and the series in progress.
  if (aScope.Open()) return aScope.Consumed(aIndex);
  return Contains(aRemoveIdx, aIndex) || Contains(aSeries.Indexes, aIndex);
}

}  // namespace

// The first series of a strip starts with the anchor in the orientation SetAnchor gave it. Later
// ones start with the first unused entry that matches the anchor in either orientation. False
// means no further series, and the blocks built so far still count.
bool TVelmarSeriesEnumerator::StartNextNarrowSeries(TNarrowSeries& aSeries, const std::vector<int>& aRemoveIdx,
                                                    TScope& aScope) {
  aSeries = TNarrowSeries();
  // An empty removal list marks the first series, so the caller must add each finished series to
  // that list before asking for the next.
  if (aRemoveIdx.empty()) {
    aSeries.Indexes.push_back(theIndex);
    aSeries.Members.push_back(theAnchor);
    aScope.Admit(theIndex);
    return true;
  }
  const bool lPriority = Priority();
  if (lPriority && (!aScope.Open() || ShouldStop())) return false;
  CountScan(static_cast<std::int64_t>(thePending.size()));
  TPendingPiece lOriented;
  for (int lI = 0; lI < static_cast<int>(thePending.size()); ++lI) {
    if (!ChargeEntry()) return false;
    if (NarrowIndexUsed(aScope, aSeries, aRemoveIdx, lI) ||
        !NarrowSeriesEntryMatchesEitherWay(theRules, theAnchor, thePending[static_cast<std::size_t>(lI)], lOriented)) {
      continue;
    }
    aSeries.Indexes.push_back(lI);
    aSeries.Members.push_back(lOriented);
    aScope.Admit(lI);
    return true;
  }
  return false;
}

// In the optional-priority mode an entry that would widen the first series, lengthen it or raise its splice
// allowance must be admitted.
bool TVelmarSeriesEnumerator::NarrowGrowthAdmitted(const TNarrowSeries& aSeries,
                                                   const std::vector<TPendingPiece>& aTrial, std::int64_t aStripWidth,
                                                   std::int64_t aStripAllowance, TScope& aScope) const {
  if (!Priority()) return true;
  // A strip width of 0 means the first series is still setting the width. Later series work under
  // a fixed width and cannot widen the strip.
  const bool lWider =
      aStripWidth <= 0 && NarrowSeriesWidth(theRules, aTrial) > NarrowSeriesWidth(theRules, aSeries.Members);
  const bool lLonger = NarrowSeriesMaxLength(aTrial) > NarrowSeriesMaxLength(aSeries.Members);
  const bool lAllowance = NarrowSeriesMaxSpliceAllowance(aTrial) >
                          std::max(NarrowSeriesMaxSpliceAllowance(aSeries.Members), aStripAllowance);
  // aTrial must end with the new entry. One that makes neither width, length nor allowance greater
  // uses leftover space and needs no admission.
  return !(lWider || lLonger || lAllowance) || aScope.PieceOK(aTrial.back().Source);
}

// Adds the first unused matching entry that keeps the series within the width limit, pass after pass, until a
// pass adds nothing.
void TVelmarSeriesEnumerator::GrowNarrowSeries(TNarrowSeries& aSeries, const std::vector<int>& aRemoveIdx,
                                               std::int64_t aStripWidth, std::int64_t aStripAllowance, TScope& aScope) {
  // A later series may grow up to the strip's width. The first is held by the remaining width and,
  // if set, MaxWidth: 1200 remaining and a maximum of 900 give 900.
  std::int64_t lLimit = aStripWidth;
  if (lLimit <= 0) {
    lLimit = theRemainingWidth;
    if (theRules.NarrowBlank.MaxWidth > 0) lLimit = std::min(lLimit, theRules.NarrowBlank.MaxWidth);
  }
  const bool lPriority = Priority();
  TPendingPiece lOriented;
  bool lAdded = true;
  while (lAdded) {
    lAdded = false;
    if (lPriority && !aScope.Open()) return;
    CountScan(static_cast<std::int64_t>(thePending.size()));
    // The pass ends at the first addition and the next begins again at entry 0, because an entry
    // refused earlier is then measured against a larger series.
    for (int lI = 0; lI < static_cast<int>(thePending.size()) && !lAdded; ++lI) {
      if (!ChargeEntry()) return;
      if (NarrowIndexUsed(aScope, aSeries, aRemoveIdx, lI) ||
          !NarrowSeriesEntryMatchesEitherWay(theRules, theAnchor, thePending[static_cast<std::size_t>(lI)],
                                             lOriented)) {
        continue;
      }
      // Tried on a copy, so a refused entry leaves the series as it was.
      std::vector<TPendingPiece> lTrial = aSeries.Members;
      lTrial.push_back(lOriented);
      const std::int64_t lWidth = NarrowSeriesWidth(theRules, lTrial);
      if (lWidth > lLimit || !NarrowBlankWidthAllowed(theRules, lWidth) ||
          !NarrowGrowthAdmitted(aSeries, lTrial, aStripWidth, aStripAllowance, aScope)) {
        continue;
      }
      aSeries.Indexes.push_back(lI);
      aSeries.Members.push_back(lOriented);
      aScope.Admit(lI);
      lAdded = true;
    }
  }
}

// Lays series of narrow belts one after another along the row. The first sets the strip's width
// and each later one must reach exactly that width. A series that fails ends the strip, and the
// blocks before it are still offered.
void TVelmarSeriesEnumerator::EvaluateNarrowBlankSeries() {
  if (theIndex < 0 || !IsNarrowBlankEntry(theRules, theAnchor) || theLength <= 0 || !CountEval(0)) return;
  TScope lScope(theMeter, thePending);
  if (Priority()) lScope.Begin({}, -1);
  TVelmarStrip lStrip = NewStrip(skNarrowBlank, 0);
  std::vector<int> lRemove;
  std::int64_t lStripWidth = 0;
  std::int64_t lX = 0;
  std::int64_t lAllowance = 0;
  double lValue = 0.0;
  TNarrowSeries lSeries;
  while (StartNextNarrowSeries(lSeries, lRemove, lScope)) {
    GrowNarrowSeries(lSeries, lRemove, lStripWidth, lAllowance, lScope);
    // From the second series on the whole group must be admitted; the first holds the anchor and
    // is not tested here.
    if (Priority() && !lRemove.empty() && !lScope.RemovalOK(lSeries.Indexes)) break;
    const std::int64_t lWidth = NarrowSeriesWidth(theRules, lSeries.Members);
    if (lStripWidth == 0) lStripWidth = lWidth;
    if (lWidth != lStripWidth || lStripWidth > theRemainingWidth || !NarrowBlankWidthAllowed(theRules, lStripWidth)) {
      break;
    }
    // The strip needs the largest allowance of its members. With 40 so far and 60 in the new
    // series the fit is tested with 60, but lAllowance is raised only after the series is in, so a
    // rejected one leaves it at 40.
    const std::int64_t lSeriesAllowance = std::max(lAllowance, NarrowSeriesMaxSpliceAllowance(lSeries.Members));
    const std::int64_t lLength = NarrowSeriesMaxLength(lSeries.Members);
    if (!BlockFitsAlongRow(theRow.UsableLength, lX, lLength, lSeriesAllowance)) break;
    BuildNarrowBlankBlock(theRules, lStrip, lSeries.Members, lStripWidth, lX);
    lRemove.insert(lRemove.end(), lSeries.Indexes.begin(), lSeries.Indexes.end());
    for (const TPendingPiece& lMember : lSeries.Members) lValue += lMember.SellingPrice;
    lX += lLength;
    lAllowance = lSeriesAllowance;
    if (!theRules.NarrowBlank.AllowSeries) break;
  }
  if (lStrip.Blocks.empty()) return;
  // The strip was created with width 0, as its width is not known until the first series has been
  // grown.
  lStrip.StripWidth = lStripWidth;
  if (lStrip.Blocks.size() > 1) lStrip.Kind = skNarrowBlankSeries;
  FinishAndOffer(lStrip, lRemove, lX, lAllowance, lValue);
}

// The configurations of the optional-priority mode: the sample of a piece is its first entry, a SET of it needs
// AllowSet, and a belt count the scope does not admit makes way for the next one while the piece has mandatory units.
std::vector<TBlockCfg> TVelmarSeriesEnumerator::MixedConfigsCharged(std::int64_t aTargetWidth, int aK,
                                                                    const std::vector<int>& aPerEntryCount,
                                                                    const TScope& aScope) const {
  std::vector<TBlockCfg> lConfigs;
  std::vector<const TKvVelmarPiece*> lSeen;
  for (int lI = 0; lI < static_cast<int>(thePending.size()); ++lI) {
    // A refused charge ends the search but keeps the configurations found so far, and they are
    // still sorted and used.
    if (!ChargeEntry()) break;
    const TPendingPiece& lSample = thePending[static_cast<std::size_t>(lI)];
    const TKvVelmarPiece* lPiece = lSample.Source;
    if (lPiece == nullptr || std::find(lSeen.begin(), lSeen.end(), lPiece) != lSeen.end()) continue;
    lSeen.push_back(lPiece);
    if (!SameSpliceCode(lSample, theAnchor) || IsNarrowBlankEntry(theRules, lSample)) continue;
    for (int lBelts = 1; lBelts <= aPerEntryCount[static_cast<std::size_t>(lI)]; ++lBelts) {
      // Checked from the second belt on, so a piece that may not form SETs can still follow as a
      // single belt of the target width.
      if (lBelts > 1 && !lPiece->AllowSet) break;
      const std::int64_t lWidth = SetBlockWidth(lSample, lBelts);
      if (lWidth > aTargetWidth) break;
      if (lWidth < aTargetWidth) continue;
      const std::int64_t lLength = EntryProductionLength(lSample);
      if (lLength <= 0 || (lBelts > 1 && !SetSizeAllowed(theRules, lWidth, lLength))) break;
      if (lPiece == theAnchor.Source && lBelts == aK) break;
      if (aScope.PieceOK(lPiece)) {
        lConfigs.push_back({lPiece, lI, lBelts, lLength, lWidth, lBelts * lSample.SellingPrice});
        break;
      }
      std::int64_t lMandatory = 0;
      std::int64_t lOptional = 0;
      PlanningPieceTotals(lPiece, theOptionalPriorityBelow, lMandatory, lOptional);
      if (lMandatory <= 0) break;
    }
  }
  std::stable_sort(lConfigs.begin(), lConfigs.end(), [this](const TBlockCfg& aA, const TBlockCfg& aB) {
    return CompareBlockCfg(aA, aB, theOptionalPriorityBelow) < 0;
  });
  return lConfigs;
}

// Appends blocks of each configuration from its list of free entries while they fit and the scope admits them.
void TVelmarSeriesEnumerator::AppendMixedCharged(TVelmarStrip& aStrip, std::vector<int>& aRemoveIdx,
                                                 const std::vector<TBlockCfg>& aConfigs, std::int64_t& aX,
                                                 double& aValue) {
  // A scope of its own, begun with the first block's entries. If it cannot open, or a charge fails
  // while the lists are built, nothing is appended and the caller offers the first block alone.
  TScope lScope(theMeter, thePending);
  if (!lScope.Begin(aRemoveIdx, -1)) return;
  // One list per configuration, all filled before the first block is added. Configurations are of
  // different pieces, so no entry appears in two lists.
  std::vector<std::vector<int>> lFree(aConfigs.size());
  for (std::size_t lC = 0; lC < aConfigs.size(); ++lC) {
    const TPendingPiece& lSample = thePending[static_cast<std::size_t>(aConfigs[lC].SampleIdx)];
    for (int lI = 0; lI < static_cast<int>(thePending.size()); ++lI) {
      if (!ChargeEntry()) return;
      const TPendingPiece& lEntry = thePending[static_cast<std::size_t>(lI)];
      if (!lScope.Consumed(lI) && lEntry.Source == aConfigs[lC].Src && lEntry.EffLength == lSample.EffLength &&
          lEntry.EffWidth == lSample.EffWidth && SameSpliceCode(lEntry, theAnchor)) {
        lFree[lC].push_back(lI);
      }
    }
  }
  const std::int64_t lAllowance = AnchorAllowance();
  for (std::size_t lC = 0; lC < aConfigs.size(); ++lC) {
    const TBlockCfg& lCfg = aConfigs[lC];
    std::size_t lUsed = 0;
    // PieceOK is asked again before each block, because the belts admitted for the previous one
    // may have changed the answer.
    while (!ShouldStop() && lFree[lC].size() - lUsed >= static_cast<std::size_t>(lCfg.K) &&
           BlockFitsAlongRow(theRow.UsableLength, aX, lCfg.BlockLength, lAllowance) && lScope.PieceOK(lCfg.Src)) {
      std::vector<int> lTaken;
      // Each belt taken is charged as well. If the charge fails partway the block is dropped
      // before anything is admitted or appended, so the strip holds whole blocks.
      for (int lJ = 0; lJ < lCfg.K && ChargeEntry(); ++lJ) lTaken.push_back(lFree[lC][lUsed + lJ]);
      if (static_cast<int>(lTaken.size()) < lCfg.K) break;
      lUsed += lTaken.size();
      for (const int lI : lTaken) lScope.Admit(lI);
      aRemoveIdx.insert(aRemoveIdx.end(), lTaken.begin(), lTaken.end());
      AppendPendingBlock(aStrip, lTaken, aX);
      aX += lCfg.BlockLength;
      aValue += lCfg.Income;
    }
  }
}

void TVelmarSeriesEnumerator::EvaluateMixedSeriesCharged(int aK) {
  // A first block of several belts needs more units than the anchor, so a scope opened on the
  // anchor must still admit the same piece. This scope closes before the one for the strip opens.
  if (aK > 1) {
    TScope lAnchorScope(theMeter, thePending);
    if (!lAnchorScope.Begin({}, theIndex) || !lAnchorScope.PieceOK(theAnchor.Source)) return;
  }
  const std::int64_t lTarget = SetBlockWidth(theAnchor, aK);
  if ((aK > 1 && !SetSizeAllowed(theRules, lTarget, theLength)) || lTarget > theRemainingWidth || !CountEval(2)) return;
  // The entries of each belt, counted at every entry of it.
  std::unordered_map<const TKvVelmarPiece*, int> lPerPiece;
  for (const TPendingPiece& lEntry : thePending) ++lPerPiece[lEntry.Source];
  std::vector<int> lPerEntry(thePending.size(), 0);
  for (std::size_t lI = 0; lI < thePending.size(); ++lI) {
    if (!ChargeEntry()) return;
    lPerEntry[lI] = lPerPiece[thePending[lI].Source];
  }
  std::vector<int> lRemove;
  // Takes the first aK stored entries with the anchor's sizes, which need not include the anchor's
  // own, and stops scanning as soon as it has them.
  for (int lI = 0; lI < static_cast<int>(thePending.size()) && static_cast<int>(lRemove.size()) < aK; ++lI) {
    if (!ChargeEntry()) return;
    const TPendingPiece& lEntry = thePending[static_cast<std::size_t>(lI)];
    if (lEntry.Source == theAnchor.Source && lEntry.EffLength == theAnchor.EffLength &&
        lEntry.EffWidth == theAnchor.EffWidth && SameSpliceCode(lEntry, theAnchor)) {
      lRemove.push_back(lI);
    }
  }
  if (static_cast<int>(lRemove.size()) < aK) return;
  TScope lScope(theMeter, thePending);
  if (!lScope.Begin(lRemove, -1)) return;
  // lScope serves to choose the configurations and is not advanced afterwards; AppendMixedCharged
  // tracks the added blocks in its own scope.
  const std::vector<TBlockCfg> lConfigs = MixedConfigsCharged(lTarget, aK, lPerEntry, lScope);
  TVelmarStrip lStrip = NewStrip(skSolo, lTarget);
  AppendPendingBlock(lStrip, lRemove, 0);
  std::int64_t lX = EntryProductionLength(thePending[static_cast<std::size_t>(lRemove.front())]);
  double lValue = aK * theAnchor.SellingPrice;
  // Extends the strip, removal list, running length and value together, so what is offered below
  // agrees wherever the appending ended.
  AppendMixedCharged(lStrip, lRemove, lConfigs, lX, lValue);
  lStrip.Kind = KindOfBlocks(lStrip);
  FinishAndOffer(lStrip, lRemove, lX, AnchorAllowance(), lValue);
}
