/*
 * Fills a roll from left to right with a greedy chain of strips. Pending entries are listed once;
 * for each segment a series enumerator, anchored on belt after belt, offers strips to a sink that
 * holds the best one, and that strip is appended while its entries leave the list. The next
 * segment starts where this one ends, until the entries, the length or the search budget run out.
 * Both the greedy layout and its width-sorted copy then pass the same finishing step, which
 * derives cuts, applies the gates and rescores.
 */
#include "Velmar/Search/uKvVelmarSegmentLayout.h"

#include <optional>
#include <set>
#include <utility>

#include "Velmar/Finish/uKvVelmarJudge.h"
#include "Velmar/Finish/uKvVelmarLayoutGates.h"
#include "Velmar/Search/uKvVelmarPlanning.h"
#include "Velmar/Search/uKvVelmarRequired.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "Velmar/Stairs/uKvVelmarStairOrder.h"
#include "uZrExceptions.h"

namespace {

// Keeps the best strip of everything offered: better planning first, then the greater score; the earlier of two
// equal strips stays.
class TBestStripSink : public IVelmarStripOfferSink {
 public:
  TBestStripSink(int aOptionalBelow, bool aRollCountFirst)
      : theOptionalBelow(aOptionalBelow), theRollCountFirst(aRollCountFirst) {}

  void Offer(TVelmarStrip aStrip, std::vector<int> aRemoveIdx, double aScore) override {
    // A strip that uses up no pending entry would lengthen the layout without shortening the list,
    // so it is never kept.
    if (aRemoveIdx.empty()) return;
    if (theBest) {
      const int lPlanning = CompareStripPlanning(aStrip, theBest->Strip, theOptionalBelow, theRollCountFirst);
      // Planning outranks score: a strip with better planning replaces the kept one even at a
      // lower score. At equal planning, 5.0 against a kept 5.0 is refused and 5.1 is taken.
      if (lPlanning < 0 || (lPlanning == 0 && aScore <= theBest->Score)) return;
    }
    theBest = TKept{std::move(aStrip), std::move(aRemoveIdx), aScore};
  }
  // One best over every group of every anchor.
  void ClearKept() override {}
  // The kept strip is read through Best() after the enumeration, so there is nothing to hand on
  // here.
  void EmitKept() override {}

  struct TKept {
    TVelmarStrip Strip;
    std::vector<int> RemoveIdx;
    double Score = 0.0;
  };
  std::optional<TKept>& Best() { return theBest; }

 private:
  int theOptionalBelow;
  bool theRollCountFirst;
  std::optional<TKept> theBest;
};

// For a square belt the turn would only repeat the same anchor, so it does not count as different.
bool TurnDiffers(const TPendingPiece& aEntry) {
  return aEntry.Source != nullptr && aEntry.Source->CanRotate && aEntry.EffLength != aEntry.EffWidth;
}

// Every pending belt's first entry anchors the builders, as it lies and turned; the work of each anchor is booked
// before the next one asks whether to stop.
void OfferAnchors(TKvVelmarOptimizer& aOptimizer, TVelmarSeriesEnumerator& aEnumerator,
                  const std::vector<TPendingPiece>& aPending, std::int64_t aTop, std::int64_t aWidth) {
  std::set<const TKvVelmarPiece*> lTried;
  TVelmarSeriesWork lBooked;
  for (int lI = 0; lI < static_cast<int>(aPending.size()); ++lI) {
    // Entries of one belt share their Source, so a belt with quantity 3 anchors through its first
    // entry and the other two are skipped.
    if (!lTried.insert(aPending[static_cast<std::size_t>(lI)].Source).second) continue;
    for (const bool lRotated : {false, true}) {
      if (lRotated && !TurnDiffers(aPending[static_cast<std::size_t>(lI)])) continue;
      // Stopping here loses nothing: the sink still holds the best strip offered so far, and the
      // caller can lay it.
      if (aOptimizer.SearchShouldStop()) return;
      if (!aEnumerator.SetAnchor(lI, lRotated, aTop, aWidth)) continue;
      aEnumerator.AddAnchorSeries();
      const TVelmarSeriesWork& lWork = aEnumerator.Work();
      // Work() gives running totals, so only the growth since the last booking is added: totals of
      // 100 and then 250 scans book 100 and then 150.
      aOptimizer.AddDirectWork(lWork.ScanElems - lBooked.ScanElems, lWork.EvalCalls - lBooked.EvalCalls, 0);
      lBooked = lWork;
    }
  }
}

}  // namespace

// The order matters: only a layout that can be cut apart gets its cuts derived, and the score is
// renewed last, once the gates have passed. After false the candidate may be half updated, and the
// callers here discard it.
bool FinishBuiltLayout(TVelmarOptimizerCandidate& aCandidate, const TVelmarJudgeSettings& aJudge) {
  if (!CandidateDecomposable(&aCandidate)) return false;
  try {
    ComputeCutsAndWaste(aCandidate);
  } catch (const Exception&) {
    // The cut derivation around holes refused the layout.
    return false;
  }
  if (!CandidateLayoutAcceptable(&aCandidate)) return false;
  RescoreCandidate(aCandidate, aJudge);
  return true;
}

std::vector<TPendingPiece> SegmentPendingList(const TKvVelmarOptimizer& aOptimizer) {
  std::vector<TPendingPiece> lPending;
  const TKvVelmarPieces& lPieces = aOptimizer.Pieces();
  for (int lP = 0; lP < lPieces.Count(); ++lP) {
    const TKvVelmarPiece& lPiece = lPieces[lP];
    if (!PieceFilterAccepts(aOptimizer, &lPiece) || PieceCannotFitRoll(aOptimizer, &lPiece)) continue;
    for (int lQ = 1; lQ <= lPiece.Quantity; ++lQ) lPending.push_back(MakePendingPiece(lPiece, lQ, false));
  }
  TKvVelmarOptimizer::SortPending(lPending, [&aOptimizer](const TPendingPiece& aA, const TPendingPiece& aB) {
    return aOptimizer.PlainOrder(aA, aB);
  });
  // Must follow the sort, which would otherwise scatter the anchor's entries again.
  if (aOptimizer.RequiredAnchor() != nullptr)
    MoveAnchorEntriesToFront(aOptimizer, &lPending, aOptimizer.RequiredAnchorMinPlaced());
  return lPending;
}

std::unique_ptr<TVelmarOptimizerCandidate> BuildSegmentLayout(TKvVelmarOptimizer& aOptimizer,
                                                              const TVelmarStripRules& aRules,
                                                              const TVelmarJudgeSettings& aJudge,
                                                              TVelmarSeriesSwitches aSeriesSwitches, int aPieceCount) {
  std::vector<TPendingPiece> lPending = SegmentPendingList(aOptimizer);
  const TVelmarRollConfig& lRoll = aRules.Roll;
  const std::int64_t lTop = lRoll.Edging.Top;
  // Width left between the edgings: a roll 2000 wide with 20 at the top and 30 at the bottom gives
  // 1950. Zero or less skips the loop below, and the result is null.
  const std::int64_t lWidth = lRoll.RollWidth - lRoll.Edging.Top - lRoll.Edging.Bottom;
  const std::int64_t lEnd = lRoll.RollLength - lRoll.Edging.Right;
  std::unique_ptr<TVelmarOptimizerCandidate> lCandidate = aOptimizer.NewCandidate();
  InitCandidateConfig(*lCandidate, lRoll, aRules.Material, aRules.Device, aOptimizer.Config().Value,
                      aRules.NarrowBlank.MaxWidth);
  lCandidate->SetPieceCount(aPieceCount);
  lCandidate->IsSegmentLayout = true;
  std::int64_t lCursor = lRoll.Edging.Left;
  // A stop request ends the laying, but segments already laid are still finished and returned if
  // they pass.
  while (!lPending.empty() && lCursor < lEnd && lWidth > 0 && !aOptimizer.SearchShouldStop()) {
    // The row of the next segment starts at the cursor.
    TVelmarStripRules lRules = aRules;
    // Moving the left edging in a copy makes the builders see only the length left: after a
    // segment ending at 3050 the next is searched as if the edging were 3050 wide. The caller's
    // rules stay untouched.
    lRules.Roll.Edging.Left = lCursor;
    TBestStripSink lSink(aJudge.OptionalPriorityBelow, aJudge.RollCountFirst);
    TVelmarSeriesEnumerator lEnumerator(lRules, lPending, lSink, aJudge.OptionalPriorityBelow, aSeriesSwitches,
                                        [&aOptimizer] { return aOptimizer.SearchShouldStop(); });
    OfferAnchors(aOptimizer, lEnumerator, lPending, lTop, lWidth);
    if (!lSink.Best()) break;
    TBestStripSink::TKept& lBest = *lSink.Best();
    aOptimizer.AddDirectBlocks(static_cast<std::int64_t>(lBest.RemoveIdx.size()));
    int lMandatoryRemoved = 0;
    // The indexes refer to lPending as it was searched, so they are applied before the list is
    // replaced. A null answer ends the laying without this strip.
    std::unique_ptr<std::vector<TPendingPiece>> lLeft =
        PendingWithoutIndexes(aOptimizer, lPending, lBest.RemoveIdx, lMandatoryRemoved);
    if (!lLeft) break;
    lBest.Strip.GroupId = static_cast<int>(lCandidate->Strips.size()) + 1;
    lBest.Strip.Y = lTop;
    // Each segment has to move the cursor forward; one that does not would overlap what is already
    // laid.
    if (lBest.Strip.End() <= lCursor) break;
    // Read before the strip is moved into the candidate on the next step.
    lCursor = lBest.Strip.End();
    lCandidate->Strips.push_back(std::move(lBest.Strip));
    lPending = std::move(*lLeft);
  }
  if (lCandidate->Strips.empty() || !FinishBuiltLayout(*lCandidate, aJudge)) return nullptr;
  return lCandidate;
}

std::unique_ptr<TVelmarOptimizerCandidate> WidthStairSegmentCopy(const TVelmarOptimizerCandidate& aSegment,
                                                                 const TVelmarJudgeSettings& aJudge) {
  std::unique_ptr<TVelmarOptimizerCandidate> lCopy = CloneCandidate(aSegment, aJudge);
  // The clone still carries the cuts of the old order, so a re-laid copy goes through the full
  // finishing again; the source segment layout is left unchanged.
  if (!SortSegmentsByWidthForStair(*lCopy) || !FinishBuiltLayout(*lCopy, aJudge)) return nullptr;
  return lCopy;
}
