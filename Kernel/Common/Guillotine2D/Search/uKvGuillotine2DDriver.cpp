/*
 * Runs the optimiser's search: different layout strategies each offer candidates, and a common
 * acceptance rule keeps the better one. The vertical and horizontal sides collect their own best,
 * and a search pass then compares the two. When a pass finds nothing, a piece that some
 * construction failed on is set aside and the pass is repeated with the shorter list. The
 * strategies share scratch solutions, flags and the per-thread piece order, so the order in which
 * they run matters. At the end the result is measured against the full piece list, so pieces set
 * aside count as unplaced.
 */
#include "Guillotine2D/Search/uKvGuillotine2DDriver.h"

#include <algorithm>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Finish/uKvGuillotine2DEvaluation.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "Guillotine2D/Search/uKvGuillotine2DAnchorFrame.h"
#include "Guillotine2D/Search/uKvGuillotine2DDenseStack.h"
#include "Guillotine2D/Search/uKvGuillotine2DPartition.h"
#include "Guillotine2D/Search/uKvGuillotine2DSideStrip.h"
#include "Guillotine2D/Search/uKvGuillotine2DStripes.h"
#include "uZrExceptions.h"

// The optimiser's entry point runs here, where the driver is known.
bool TKvGuillotine2DOptimizer::Optimize(TGuillotineSolution* aSolution) {
  // The driver is a temporary, so its own result slots and flags last for one call.
  return g2d::TGuillotineDriver(*this).Optimize(aSolution);
}

namespace g2d {

namespace {

bool IsText(const std::string& aText, const char* aExpected) { return SameId(aText, aExpected); }

// Division rounded up, for example 5 by 2 gives 3. A zero or negative argument gives 0, which also
// keeps the divisor from being zero.
std::int64_t CeilDiv(std::int64_t aX, std::int64_t aY) { return aX <= 0 || aY <= 0 ? 0 : (aX + aY - 1) / aY; }

// Puts the piece list back as it was when the call began, on every way out.
class TRestorePieces {
 public:
  // Takes a full copy at once, so it has to be constructed before the first step that removes
  // pieces or lowers a quantity.
  TRestorePieces(std::vector<TGuillotinePiece>& aPieces) : thePieces(aPieces), theSaved(aPieces) {}
  ~TRestorePieces() { thePieces = std::move(theSaved); }
  TRestorePieces(const TRestorePieces&) = delete;
  TRestorePieces& operator=(const TRestorePieces&) = delete;

 private:
  std::vector<TGuillotinePiece>& thePieces;
  std::vector<TGuillotinePiece> theSaved;
};

}  // namespace

// Strategies are told apart by their message text alone. A changed text in one of these strategies
// has to be changed here too, or PostProcess will treat its layout like an ordinary one.
bool IsReuseStrategyCandidate(const TGuillotineSolution& aSolution) {
  return IsText(aSolution.MessageText, "side-strip reusable L candidate") ||
         IsText(aSolution.MessageText, "preallocated reuse strip candidate") ||
         IsText(aSolution.MessageText, "defect-aligned bottom reusable candidate");
}

TGuillotineDriver::TGuillotineDriver(TKvGuillotine2DOptimizer& aOptimizer)
    : theOptimizer(aOptimizer),
      theConfig(aOptimizer.FConfig),
      thePieces(aOptimizer.FPieces),
      theDefects(aOptimizer.FDefects) {}

// ---- The measures of the acceptance rules ------------------------------------------------------------------------

std::int32_t TGuillotineDriver::InnerWidth() const {
  // Can be zero or negative when the borders use up the sheet; the methods that divide by it or
  // derive limits from it check for that first.
  const TInnerArea a = InnerArea(theConfig);
  return a.Right - a.Left;
}

std::int32_t TGuillotineDriver::InnerHeight() const {
  const TInnerArea a = InnerArea(theConfig);
  return a.Bottom - a.Top;
}

// Large means that the piece fits the usable area but two copies of it do not, in any mix of its
// allowed orientations. With an area of 1000 x 800 and kerf 5, a turnable 600 x 500 piece is
// large: even two turned copies side by side need 500 + 500 + 5 = 1005.
bool TGuillotineDriver::IsLargePiece(const TGuillotinePiece& aPiece) const {
  const std::int64_t W = InnerWidth(), H = InnerHeight(), k = theConfig.Kerf;
  if (W <= 0 || H <= 0) return false;
  const bool lTurnable = aPiece.CanRotate && aPiece.Length != aPiece.Width;
  const std::int64_t a = aPiece.Length, b = aPiece.Width;
  const bool lFits = (a <= W && b <= H) || (lTurnable && b <= W && a <= H);
  if (!lFits) return false;
  // Tests two rectangles beside each other and then one above the other, with one kerf between
  // them.
  const auto lTogether = [&](std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    return (x1 + x2 + k <= W && std::max(y1, y2) <= H) || (y1 + y2 + k <= H && std::max(x1, x2) <= W);
  };
  if (lTogether(a, b, a, b)) return false;
  return !(lTurnable && (lTogether(a, b, b, a) || lTogether(b, a, b, a)));
}

// Counts placements, not piece entries, so an entry with quantity 3 that is fully placed adds 3.
std::int32_t TGuillotineDriver::LargePieceCount(const TGuillotineSolution& aSolution) const {
  std::vector<const std::string*> lLarge;
  for (const TGuillotinePiece& p : thePieces) {
    // Keeps pointers to the ids inside the piece list, which stays unchanged while they are used.
    if (IsLargePiece(p)) lLarge.push_back(&p.Id);
  }
  if (lLarge.empty()) return 0;
  std::int32_t lCount = 0;
  for (const TGuillotinePlacement& p : aSolution.Placements) {
    if (std::any_of(lLarge.begin(), lLarge.end(), [&](const std::string* aId) { return *aId == p.PieceId; })) ++lCount;
  }
  return lCount;
}

// True when two such short sides do not fit across the width and three do not fit down the height,
// so a sheet holds at most two of these pieces. For 1000 x 800 and kerf 5, a short side of 500
// qualifies: 1005 > 1000 and 1510 > 800. Both callers have checked the usable area beforehand.
bool TGuillotineDriver::IsBigShortSide(const TGuillotinePiece& aPiece) const {
  const std::int64_t s = std::min(aPiece.Length, aPiece.Width), k = theConfig.Kerf;
  return 2 * s + k > InnerWidth() && 3 * s + 2 * k > InnerHeight();
}

// Estimates how many more sheets the unplaced pieces need, as the largest of three counts: their
// area in full sheets, two big-short-side pieces per sheet, and one large piece per sheet. With an
// area worth 2.3 sheets, five big short sides and four large pieces, the counts are 3, 3 and 4, so
// the result is 4.
std::int32_t TGuillotineDriver::RemainingSheetsBound(const TGuillotineSolution& aSolution) const {
  const std::int64_t W = InnerWidth(), H = InnerHeight();
  if (W < 1 || H < 1) return 0;
  std::int64_t lArea = 0, lLarge = 0, lBig = 0;
  for (const std::string& lId : aSolution.UnplacedPieceIds) {
    const TGuillotinePiece* p = FindPiece(thePieces, lId);
    // An id without an entry in the current piece list adds nothing.
    if (!p) continue;
    lArea += std::int64_t{p->Length} * p->Width;
    if (IsLargePiece(*p)) ++lLarge;
    if (IsBigShortSide(*p)) ++lBig;
  }
  return static_cast<std::int32_t>(std::max({CeilDiv(lArea, W * H), CeilDiv(lBig, 2), lLarge}));
}

// Breaks ties between equal sheet bounds: the smaller sum means that less of the hard-to-place
// pieces is left over.
std::int64_t TGuillotineDriver::UnplacedBigShortSideSum(const TGuillotineSolution& aSolution) const {
  if (InnerWidth() <= 0 || InnerHeight() <= 0) return 0;
  std::int64_t lSum = 0;
  for (const std::string& lId : aSolution.UnplacedPieceIds) {
    const TGuillotinePiece* p = FindPiece(thePieces, lId);
    if (p && IsBigShortSide(*p)) lSum += std::min(p->Length, p->Width);
  }
  return lSum;
}

// Looks for a piece that covers at least 55 percent of the usable height and at most 75 percent of
// the width. For 2000 x 1000 that is a height from 550 to 1000 and a width up to 1500. The turned
// position counts only if the piece's structure allows it.
bool TGuillotineDriver::HasTallAnchorPiece() const {
  const std::int64_t W = InnerWidth(), H = InnerHeight();
  if (W <= 0 || H <= 0) return false;
  const auto lTall = [&](std::int64_t x, std::int64_t y) { return H * 55 / 100 <= y && y <= H && x <= W * 75 / 100; };
  return std::any_of(thePieces.begin(), thePieces.end(), [&](const TGuillotinePiece& p) {
    return p.Quantity >= 1 &&
           (lTall(p.Length, p.Width) || (StructureAllowed(theConfig, p.Structures, true) && lTall(p.Width, p.Length)));
  });
}

// Decides whether candidate c replaces the current best b. The tests run from the strongest
// criterion to the weakest, and the first one that differs decides, so their order is the ranking.
// A complete tie returns false, which leaves the earlier candidate in place.
bool TGuillotineDriver::Accepts(const TGuillotineSolution& b, const TGuillotineSolution& c) const {
  if (theRemainingSheetsMode) {
    const std::int32_t lC = RemainingSheetsBound(c), lB = RemainingSheetsBound(b);
    if (lC != lB) return lC < lB;
    const std::int64_t sC = UnplacedBigShortSideSum(c), sB = UnplacedBigShortSideSum(b);
    if (sC != sB) return sC < sB;
  }
  const std::int32_t lLargeC = LargePieceCount(c), lLargeB = LargePieceCount(b);
  if (lLargeC != lLargeB) return lLargeC > lLargeB;
  const std::size_t nC = c.Placements.size(), nB = b.Placements.size();
  // In this mode the number of placed pieces outranks the Note, in both directions.
  if (theRemainingSheetsMode && nB < nC) return true;
  const bool lAnchorC = IsText(c.MessageText, "tall anchor frame candidate");
  // Outside that mode a tall anchor frame still may not win with fewer pieces than the best, and
  // the test on the best below gives the mirrored rule.
  if ((theRemainingSheetsMode && nC < nB) || (lAnchorC && nC < nB)) return false;
  const bool lAnchorB = IsText(b.MessageText, "tall anchor frame candidate");
  if (lAnchorB && nB < nC) return true;
  if (c.Note > b.Note + 0.0001) return true;
  // A lower Note is accepted only together with more placed pieces and less waste. Notes within
  // 0.0001 of each other count as equal and are decided by waste alone.
  if (c.Note < b.Note - 0.0001) return nB < nC && c.Metrics.WastedField < b.Metrics.WastedField;
  return c.Metrics.WastedField < b.Metrics.WastedField;
}

// ---- Candidates --------------------------------------------------------------------------------------------------

bool TGuillotineDriver::Passed(bool aResult) {
  // The argument is evaluated before this body runs, so wrapping a strategy call in Passed puts
  // the suspend point directly after that strategy.
  theOptimizer.CheckSuspendPoint();
  return aResult;
}

// Candidates whose status is not "ok" are dropped here, which is why callers may pass on a
// strategy's output without looking at its return value. aForce lets a finished best through after
// a cancellation.
void TGuillotineDriver::ConsiderCandidate(bool& aHasBest, TGuillotineSolution& aBest, TGuillotineSolution& aCandidate,
                                          bool aForce) {
  if ((theOptimizer.GetCancelled() && !aForce) || !IsText(aCandidate.Status, "ok")) return;
  ++theOptimizer.FCandidateCount;
  // A sheet field of 0 marks a candidate without metrics. It has to be evaluated before the
  // comparison, which reads Note and waste.
  if (aCandidate.Metrics.SheetField == 0 &&
      !EvaluateSolution(theConfig, thePieces, theDefects, false, false, &aCandidate, theOptimizer.FScorer))
    return;
  // Changes the candidate itself before it is compared, so the stored best is the slid layout.
  TrySlidePlacementsToFarEdges(theConfig, thePieces, theDefects, aCandidate, theOptimizer.FScorer);
  bool lChanged = false;
  if (!aHasBest || Accepts(aBest, aCandidate)) {
    aBest = aCandidate;
    aHasBest = true;
    lChanged = true;
  }
  // With pieces set aside, the candidate was built from a shortened list, so no interim result is
  // reported; Optimize reports the finished one after measuring it against the full list.
  if (lChanged && theUnplaceable.empty()) theOptimizer.NotifyFoundBetter(&aBest);
  theOptimizer.StepProgress();
  theOptimizer.CheckSuspendPoint();
}

void TGuillotineDriver::ConsiderCandidate(TFamily& aFamily, TGuillotineSolution& aCandidate, bool aForce) {
  ConsiderCandidate(aFamily.HasBest, aFamily.Best, aCandidate, aForce);
}

// ---- The fixed layout families -----------------------------------------------------------------------------------

bool TGuillotineDriver::TryTallAnchorFrameCandidate(TGuillotineSolution& aSolution, bool& aPlacedLargePiece) {
  const TGuillotineClock lClock = [this] { return theOptimizer.Now(); };
  const bool lFound =
      g2d::TryTallAnchorFrameCandidate(theConfig, thePieces, theDefects, theOptimizer.FScorer, lClock, aSolution);
  aPlacedLargePiece = lFound && LargePieceCount(aSolution) > 0;
  return lFound;
}

bool TGuillotineDriver::BuildDenseSplitStackCandidate(TGuillotineSolution& aSolution) {
  return SolveDenseSplitStack(theConfig, thePieces, theDefects, theOptimizer.FScorer, aSolution);
}

// Same counting and reporting as ConsiderCandidate, but the decision lies with the reuse strip
// acceptance object instead of Accepts, and it works directly on the vertical best.
void TGuillotineDriver::ConsiderReuseStripCandidate(const TGuillotineSolution& aCandidate) {
  if (theOptimizer.GetCancelled() || !IsText(aCandidate.Status, "ok")) return;
  ++theOptimizer.FCandidateCount;
  TFamily& f = theVerticalBest;
  if (theReuseStripAcceptance.Consider(theConfig, thePieces, theDefects, theOptimizer.FScorer, f.HasBest, f.Best,
                                       aCandidate) &&
      theUnplaceable.empty())
    theOptimizer.NotifyFoundBetter(&f.Best);
  theOptimizer.StepProgress();
  theOptimizer.CheckSuspendPoint();
}

void TGuillotineDriver::RunReuseStripPass() {
  // Dropped at the start of every pass, since DropBlamedPiece may have changed the piece list
  // since the last one.
  theReuseStripAcceptance.Invalidate();
  const TReuseStripPassHooks lHooks{[this] { return Stopped(); }, [this](bool aResult) { return Passed(aResult); },
                                    [this](const TGuillotineSolution& c) { ConsiderReuseStripCandidate(c); }};
  // The pointer refers to the live vertical best, whose contents the last hook can replace while
  // the pass is running.
  g2d::RunReuseStripPass(theConfig, thePieces, theDefects, theOptimizer.FScorer,
                         theVerticalBest.HasBest ? &theVerticalBest.Best : nullptr, lHooks);
}

bool TGuillotineDriver::TryDefectAlignedBottomReusableCandidate(TGuillotineSolution& aSolution,
                                                                std::int64_t aDeadline) {
  const TGuillotineClock lClock = [this] { return theOptimizer.Now(); };
  return g2d::TryDefectAlignedBottomReusableCandidate(theConfig, thePieces, theDefects, aDeadline, lClock, aSolution,
                                                      theOptimizer.FScorer);
}

// ---- The side-strip solver --------------------------------------------------------------------------------------

bool TGuillotineDriver::SolveSideStripStack(TGuillotineSolution& aSolution) {
  // Besides its main result, the solver can leave a second layout in theSideStripL, with the flag
  // set, for TrySideStripReusableLCandidate to offer later.
  const bool lFound = g2d::SolveSideStripStack(
      theConfig, thePieces, theDefects, theOptimizer.FScorer, aSolution, [this] { return theOptimizer.Now(); },
      &theSideStripL, &theHasSideStripL);
  // If the main result already is the L layout, the flag is cleared so that the same strategy
  // result is not offered a second time.
  if (lFound && IsText(aSolution.MessageText, "side-strip reusable L candidate")) theHasSideStripL = false;
  return lFound;
}

// Hands out the stored L layout once: the flag is cleared before the move. It depends on
// SolveSideStripStack having run earlier.
bool TGuillotineDriver::TrySideStripReusableLCandidate(TGuillotineSolution& aSolution) {
  // The shared scratch still holds the previous strategy's layout, and the caller offers it
  // whatever is returned here, so it is emptied first.
  aSolution.Clear();
  if (!theHasSideStripL) return false;
  theHasSideStripL = false;
  aSolution = std::move(theSideStripL);
  theSideStripL.Clear();
  return true;
}

// ---- The strategy sequence ---------------------------------------------------------------------------------------

void TGuillotineDriver::VerticalStripe(std::int32_t aCode, bool aVariant, bool aWithConservative) {
  if (!PieceOrderAdmits(theConfig.PieceOrderStrategy, aCode) || Stopped()) return;
  // The stripe builder takes no order argument; code and variant reach it through the thread
  // state, so they have to be set before the call.
  TGuillotineThreadState& lThread = ThreadState();
  lThread.PieceOrderCode = aCode;
  lThread.PieceOrderVariant = aVariant;
  const TGuillotineScorer& lScorer = theOptimizer.FScorer;
  Passed(BuildStripeCandidateBothGapModes(theConfig, thePieces, theDefects, lScorer, theVertical, false));
  ConsiderCandidate(theVerticalBest, theVertical, false);
  // The conservative variant needs a positive cut depth limit as well as its switch.
  if (!aWithConservative || !theConfig.EnableConservativeDepthStripes || theConfig.MaxCutDepth <= 0 || Stopped())
    return;
  Passed(BuildStripeCandidateBothGapModes(theConfig, thePieces, theDefects, lScorer, theVerticalConservative, true));
  ConsiderCandidate(theVerticalBest, theVerticalConservative, false);
}

// Since ties keep the earlier candidate, changing this sequence can change the result. The tall
// anchor attempt has to precede the partition and the refinements, which both read whether it
// succeeded.
void TGuillotineDriver::VerticalFamily() {
  VerticalStripe(0, true, true);
  VerticalStripe(4, true, false);
  VerticalStripe(1, true, false);
  VerticalStripe(3, true, false);
  VerticalStripe(0, false, false);
  VerticalStripe(1, false, false);
  VerticalStripe(2, false, false);
  bool lPlacedLarge = false;
  theTallAnchorSucceeded = false;
  if (!Stopped()) {
    theTallAnchorSucceeded = Passed(TryTallAnchorFrameCandidate(theScratch, lPlacedLarge));
    ConsiderCandidate(theVerticalBest, theScratch, false);
  }
  RecursivePartition();
  VerticalRefinements();
}

void TGuillotineDriver::RecursivePartition() {
  const TGuillotinePieceSelectionMode lMode = theConfig.PieceSelectionMode;
  // Selection by weight turns the partition on regardless of the switch; selection by dimensions
  // needs the switch.
  const bool lOn = lMode == gpsmByWeight || (lMode == gpsmByDimensions && theConfig.EnableRecursivePartition);
  if (Stopped() || HasOrderGroups(thePieces) || !lOn) return;
  const bool lTallAnchorPiece = HasTallAnchorPiece();
  // From here on Accepts ranks by the remaining sheets when no tall anchor piece exists. This also
  // governs the refinements, the horizontal side and the final comparison, so it is set before the
  // early return below.
  theRemainingSheetsMode = !lTallAnchorPiece;
  if (lTallAnchorPiece && theTallAnchorSucceeded) return;
  for (const bool lVerticalFirst : {true, false}) {
    if (Stopped()) return;
    Passed(TryRecursivePartitionCandidate(
        theConfig, thePieces, theDefects, theOptimizer.FScorer, theScratch, lVerticalFirst, -1, 0, 0, 0,
        [this] { return theOptimizer.Now(); }, theOptimizer.Deadline()));
    ConsiderCandidate(theVerticalBest, theScratch, false);
  }
  if (lTallAnchorPiece)
    RefinePartitionWithLargePieces(300, 16);
  else
    RefinePartitionWithLargePieces(120, std::clamp(theConfig.SearchPrecisionNextLevels, 2, 6));
}

// Repeats the partition around up to three of the largest pieces, with both first directions, so
// at most six tries. aTimeMs is passed to each try, not shared between them.
void TGuillotineDriver::RefinePartitionWithLargePieces(std::int32_t aTimeMs, std::int32_t aWidth) {
  const std::int64_t W = InnerWidth(), H = InnerHeight();
  if (thePieces.empty() || W <= 0 || H <= 0) return;
  // The piece must cover 20 percent of the usable area for the short time limit and 25 percent for
  // the longer one: for 2000 x 1000, 400000 or 500000.
  const std::int64_t lThreshold = W * H * (aTimeMs <= 120 ? 20 : 25) / 100;
  std::vector<std::int32_t> lOrder(thePieces.size());
  for (std::size_t i = 0; i < lOrder.size(); ++i) lOrder[i] = static_cast<std::int32_t>(i);
  const auto lArea = [&](std::int32_t i) { return std::int64_t{thePieces[i].Length} * thePieces[i].Width; };
  // Sorts indices, since the partition is given a position in the piece list. Equal areas keep
  // their list order, which makes the choice repeatable.
  std::stable_sort(lOrder.begin(), lOrder.end(), [&](std::int32_t a, std::int32_t b) { return lArea(a) > lArea(b); });
  for (std::size_t k = 0; k < std::min<std::size_t>(3, lOrder.size()); ++k) {
    // The areas descend, so the first piece below the threshold ends the search for all the
    // following ones.
    if (Stopped() || lArea(lOrder[k]) < lThreshold) return;
    for (const bool lVerticalFirst : {true, false}) {
      if (Stopped()) return;
      theScratch.Clear();
      Passed(TryRecursivePartitionCandidate(
          theConfig, thePieces, theDefects, theOptimizer.FScorer, theScratch, lVerticalFirst, lOrder[k], 0, aWidth,
          aTimeMs, [this] { return theOptimizer.Now(); }, theOptimizer.Deadline()));
      ConsiderCandidate(theVerticalBest, theScratch, false);
    }
  }
}

void TGuillotineDriver::VerticalRefinements() {
  // Every refinement writes to the same scratch, and its result is compared at once, before the
  // next one overwrites it.
  const auto lRun = [&](bool aEnabled, bool (TGuillotineDriver::*aStrategy)(TGuillotineSolution&)) {
    if (!aEnabled || Stopped()) return;
    Passed((this->*aStrategy)(theScratch));
    ConsiderCandidate(theVerticalBest, theScratch, false);
  };
  lRun(theConfig.EnableSideStripStack, &TGuillotineDriver::SolveSideStripStack);
  lRun(theConfig.EnableDenseSplitStack, &TGuillotineDriver::BuildDenseSplitStackCandidate);
  lRun(true, &TGuillotineDriver::TrySideStripReusableLCandidate);
  // After a successful tall anchor frame the reuse strip pass is left out, unless the criterion is
  // custom or maximises reuse.
  const bool lReuseWanted = !theTallAnchorSucceeded || theConfig.BestSolutionCriterion == gbscCustom ||
                            theConfig.BestSolutionCriterion == gbscMaximizeReuse;
  if (theConfig.EnableReuseStripPreallocation && lReuseWanted && !Stopped()) RunReuseStripPass();
}

// Turns a stripe layout built on the transposed sheet back to the real axes. The plan belonging to
// the transposed layout is invalidated before the evaluation with the real configuration, pieces
// and defects.
bool TGuillotineDriver::FinishTransposedStripe(const TGuillotineSolution& aSource, TGuillotineSolution& aTarget) {
  aTarget = aSource;
  TransposeSolution(aTarget);
  InvalidatePlan(aTarget);
  const bool lOk = EvaluateSolution(theConfig, thePieces, theDefects, false, false, &aTarget, theOptimizer.FScorer);
  if (lOk)
    aTarget.MessageText = "transposed stripe guillotine candidate";
  else
    aTarget.Status = "planning";
  return lOk;
}

void TGuillotineDriver::HorizontalStripe(std::int32_t aCode, bool aVariant, bool aWithConservative) {
  if (!PieceOrderAdmits(theConfig.PieceOrderStrategy, aCode) || Stopped()) return;
  TGuillotineThreadState& lThread = ThreadState();
  lThread.PieceOrderCode = aCode;
  lThread.PieceOrderVariant = aVariant;
  const auto lRun = [&](bool aConservative, TGuillotineSolution& aRaw, TGuillotineSolution& aFinished) {
    bool lBuilt = false;
    {
      // The metrics list has to match the axes of the pieces being built. The block ends before
      // FinishTransposedStripe, so that the evaluation there uses the untransposed list again.
      const TScopedMetricsPieceList lTransposed(theTransposedUnfiltered);
      lBuilt = BuildStripeCandidateBothGapModes(theTransposedConfig, theTransposedPieces, theTransposedDefects,
                                                theOptimizer.FScorer, aRaw, aConservative);
    }
    // Emptied even when the build fails, so that no result of an earlier order stays in the slot.
    aFinished.Clear();
    if (Passed(lBuilt) && FinishTransposedStripe(aRaw, aFinished))
      ConsiderCandidate(theHorizontalBest, aFinished, false);
  };
  lRun(false, theHorizontalRaw, theHorizontal);
  if (aWithConservative && theConfig.EnableConservativeDepthStripes && theConfig.MaxCutDepth > 0 && !Stopped())
    lRun(true, theHorizontalRawConservative, theHorizontalConservative);
}

// Builds horizontal layouts with the vertical stripe builder by swapping the axes of the
// configuration, pieces and defects. The copies are rebuilt on every pass because a retry works
// with fewer pieces.
void TGuillotineDriver::HorizontalFamily() {
  theTransposedConfig = TransposeConfig(theConfig);
  // A horizontal first cut on the real sheet is a vertical one on the transposed sheet, so the
  // direction is fixed whatever the configuration says.
  theTransposedConfig.FirstCutDirection = gfdVertical;
  theTransposedPieces.clear();
  for (const TGuillotinePiece& p : thePieces) AddTransposedPiece(theTransposedPieces, p);
  theTransposedDefects.clear();
  for (const TGuillotineDefect& d : theDefects) theTransposedDefects.push_back(TransposeDefect(d));
  HorizontalStripe(0, true, true);
  HorizontalStripe(4, true, false);
  HorizontalStripe(4, false, false);
  HorizontalStripe(1, true, false);
  HorizontalStripe(3, true, false);
  HorizontalStripe(3, false, false);
  HorizontalStripe(0, false, false);
  HorizontalStripe(1, false, false);
  HorizontalStripe(2, true, false);
  HorizontalStripe(2, false, false);
  // Returns the thread to the order that Optimize starts with, so that later steps do not run
  // under the last stripe's order.
  ThreadState().PieceOrderCode = 0;
  ThreadState().PieceOrderVariant = true;
}

// Adds the message of the first slot that has one, so the order of the table decides which reason
// the user sees.
void TGuillotineDriver::NoSolution(TGuillotineSolution& aSolution) const {
  aSolution.Status = "no_solution";
  const std::pair<const TGuillotineSolution*, const char*> lSlots[] = {
      {&theVertical, "vertical"},
      {&theVerticalConservative, "vertical conservative"},
      {&theHorizontal, "horizontal"},
      {&theHorizontalConservative, "horizontal conservative"},
      {&theHorizontalRaw, "horizontal raw"},
      {&theHorizontalRawConservative, "horizontal raw conservative"}};
  aSolution.MessageText = "no valid guillotine candidate found";
  for (const auto& [lSlot, lName] : lSlots) {
    if (lSlot->MessageText.empty()) continue;
    aSolution.MessageText += std::string(": ") + lName + ": " + lSlot->MessageText;
    return;
  }
}

void TGuillotineDriver::SearchPass(TGuillotineSolution& aSolution) {
  // DropBlamedPiece and NoSolution read these slots after the pass, so a leftover from the
  // previous pass would blame the wrong piece.
  for (TGuillotineSolution* lSlot : {&theVertical, &theVerticalConservative, &theHorizontal, &theHorizontalConservative,
                                     &theHorizontalRaw, &theHorizontalRawConservative})
    lSlot->Clear();
  theVerticalBest = {};
  theHorizontalBest = {};
  const TGuillotineFirstCutDirection lFirst = theConfig.FirstCutDirection;
  const bool lVerticalSide =
      (lFirst == gfdAny || lFirst == gfdVertical) && theConfig.SegmentOrderStrategy != gsosHorizontalOnly;
  const bool lHorizontalSide =
      (lFirst == gfdAny || lFirst == gfdHorizontal) && theConfig.SegmentOrderStrategy != gsosVerticalOnly;
  if (lVerticalSide && !Stopped()) VerticalFamily();
  if (lHorizontalSide && theConfig.EnableReuseStripPreallocation && !Stopped()) {
    // Runs before the horizontal stripes and competes in the horizontal family, so an equal stripe
    // layout does not displace it.
    Passed(TryDefectAlignedBottomReusableCandidate(theScratch, theOptimizer.Deadline()));
    ConsiderCandidate(theHorizontalBest, theScratch, false);
  }
  if (lHorizontalSide && !Stopped()) HorizontalFamily();
  aSolution.Clear();
  bool lHasBest = false;
  // Forced, so that a best found before a cancellation still becomes the result. The vertical best
  // goes first and therefore wins a tie.
  for (TFamily* lFamily : {&theVerticalBest, &theHorizontalBest}) {
    if (lFamily->HasBest) ConsiderCandidate(lHasBest, aSolution, lFamily->Best, true);
  }
  if (!lHasBest) NoSolution(aSolution);
}

// ---- After the search --------------------------------------------------------------------------------------------

void TGuillotineDriver::RefineCutLength(TGuillotineSolution& aSolution, bool aSearch) {
  if (!IsText(aSolution.Status, "ok")) return;
  TGuillotineSolution lCopy = aSolution;
  if (!EvaluateSolution(theConfig, thePieces, theDefects, aSearch, true, &lCopy, theOptimizer.FScorer)) return;
  // Takes the new cuts only if they are strictly shorter and the Note drops by no more than
  // 0.0001.
  if (lCopy.Metrics.CutLength < aSolution.Metrics.CutLength && lCopy.Note >= aSolution.Note - 0.0001) {
    // The text names the strategy that found the layout, so it is carried over from the original.
    lCopy.MessageText = aSolution.MessageText;
    aSolution = std::move(lCopy);
  }
}

void TGuillotineDriver::PostProcess(TGuillotineSolution& aSolution) {
  const TGuillotineScorer& lScorer = theOptimizer.FScorer;
  // Reuse layouts get their waste merged and skip the repacking steps below.
  if (IsReuseStrategyCandidate(aSolution)) {
    MergeWastePostProcess(theConfig, thePieces, theDefects, aSolution, lScorer);
    return;
  }
  const TGuillotineSolution lCopy = aSolution;
  const bool lOk = EvaluateSolution(theConfig, thePieces, theDefects, false, false, &aSolution, lScorer);
  if (lOk) {
    RefineCutLength(aSolution, false);
    if (theConfig.EnableFinalStripOrientationPack) {
      TryRowRepackForLayoutQuality(theConfig, thePieces, theDefects, aSolution, lScorer);
      TryStripOrientationPack(theConfig, thePieces, theDefects, aSolution, lScorer);
      RefineCutLength(aSolution, true);
    }
  }
  // Undoes all steps together if the evaluation failed or the Score fell by more than 0.0001: from
  // 12.5, a result of 12.4998 is undone and 12.49995 is kept.
  if (!lOk || aSolution.Score < lCopy.Score - 0.0001) aSolution = lCopy;
}

// ---- Filtering and retries ---------------------------------------------------------------------------------------

void TGuillotineDriver::MoveLaterOrders(std::int32_t aGroup, std::int32_t aOrder) {
  if (aGroup == 0) return;
  // Runs from the back, so that erasing an entry does not shift those still to be visited.
  for (std::size_t i = thePieces.size(); i-- > 0;) {
    if (thePieces[i].Group == aGroup && thePieces[i].Order > aOrder) {
      theUnplaceable.push_back(thePieces[i]);
      thePieces.erase(thePieces.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

void TGuillotineDriver::MoveToUnplaceable(std::size_t aIndex) {
  // Copied first, because after the erase the index refers to another entry or to none.
  const TGuillotinePiece lPiece = thePieces[aIndex];
  theUnplaceable.push_back(lPiece);
  thePieces.erase(thePieces.begin() + static_cast<std::ptrdiff_t>(aIndex));
  MoveLaterOrders(lPiece.Group, lPiece.Order);
}

void TGuillotineDriver::FilterPieces() {
  // The groups are collected and handled after the loop, because MoveLaterOrders erases entries
  // itself and would upset the running index.
  std::vector<std::pair<std::int32_t, std::int32_t>> lGroupsCut;
  for (std::size_t i = thePieces.size(); i-- > 0;) {
    if (FitsMinCutSize(theConfig, thePieces[i].Length, thePieces[i].Width)) continue;
    lGroupsCut.emplace_back(thePieces[i].Group, thePieces[i].Order);
    theUnplaceable.push_back(thePieces[i]);
    thePieces.erase(thePieces.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (const auto& [lGroup, lOrder] : lGroupsCut) MoveLaterOrders(lGroup, lOrder);
}

// Takes one piece out of the search after a failed pass, using the first slot that names a
// culprit. Returns false, with the list unchanged, if no slot names one or the id is not in the
// list; Optimize then stops retrying.
bool TGuillotineDriver::DropBlamedPiece() {
  std::string lBlamed;
  for (const TGuillotineSolution* lSlot :
       {&theVertical, &theVerticalConservative, &theHorizontal, &theHorizontalConservative, &theHorizontalRaw,
        &theHorizontalRawConservative}) {
    if (!lSlot->ConstructionFailedPieceId.empty()) {
      lBlamed = lSlot->ConstructionFailedPieceId;
      break;
    }
  }
  if (lBlamed.empty()) return false;
  for (std::size_t i = thePieces.size(); i-- > 0;) {
    if (!SameId(thePieces[i].Id, lBlamed)) continue;
    if (thePieces[i].Quantity < 2) {
      MoveToUnplaceable(i);
    } else {
      // From an entry of several pieces a single one is set aside, so quantity 4 becomes 3 and the
      // others get another try.
      --thePieces[i].Quantity;
      TGuillotinePiece lOne = thePieces[i];
      lOne.Quantity = 1;
      theUnplaceable.push_back(lOne);
    }
    return true;
  }
  return false;
}

// Measures a found layout against the unfiltered list, so that pieces set aside appear among the
// unplaced ids and in the metrics. Without a layout only the elapsed time is filled in.
void TGuillotineDriver::FinishSolution(TGuillotineSolution& aSolution) {
  TGuillotineSolution lFinal = aSolution;
  lFinal.ElapsedMS = theOptimizer.ElapsedMS();
  if (IsText(aSolution.Status, "ok")) {
    // The status is not "ok" while the ids and metrics are being replaced, and is set back before
    // the score is applied.
    lFinal.Status = "planning";
    RecordUnplacedIds(theUnfiltered, lFinal);
    ComputeMetrics(theConfig, theUnfiltered, theDefects, lFinal);
    lFinal.Status = "ok";
    ApplyScore(theConfig, theOptimizer.FScorer, lFinal);
  }
  aSolution = std::move(lFinal);
}

void TGuillotineDriver::ResetRun() {
  theOptimizer.FCandidateCount = 0;
  theOptimizer.FCurrentStep = 0;
  theOptimizer.FTotalSteps = 0;
  theUnplaceable.clear();
  theRemainingSheetsMode = false;
  theTallAnchorSucceeded = false;
  theHasSideStripL = false;
}

bool TGuillotineDriver::Optimize(TGuillotineSolution* aSolution) {
  if (!aSolution) throw EArgumentNilException("ASolution");
  ResetRun();
  TGuillotineThreadState& lThread = ThreadState();
  // These three put the thread's own settings back on every way out, including an exception.
  const TScopedThreadValue<std::int32_t> lCode(lThread.PieceOrderCode, 0);
  const TScopedThreadValue<bool> lVariant(lThread.PieceOrderVariant, true);
  const TScopedThreadValue<bool> lStrict(lThread.StrictGap, false);
  if (theOptimizer.GetCancelled()) {
    aSolution->Clear();
    aSolution->Status = "cancelled";
    aSolution->MessageText = "optimization cancelled before search";
    return false;
  }
  NormalizeConfig(theConfig);
  const TRestorePieces lRestore(thePieces);
  // Copied after normalising and before filtering: FinishSolution and the metrics need the
  // complete demand, not the shortened list.
  theUnfiltered = thePieces;
  const TScopedMetricsPieceList lMetricsPieces(theUnfiltered);
  theTransposedUnfiltered.clear();
  for (const TGuillotinePiece& p : theUnfiltered) AddTransposedPiece(theTransposedUnfiltered, p);
  FilterPieces();
  // The thread's counter runs on across calls, so the difference is added at the end: from 500 to
  // 740 adds 240.
  const std::int64_t lExamined = lThread.ExaminedCandidates;
  theOptimizer.StartStopwatch();
  theOptimizer.CheckSuspendPoint();
  aSolution->Clear();
  // Counted after filtering, as a limit for the retries: each retry has taken out at least one
  // piece, so a demand of 3 allows at most four passes.
  std::int64_t lDemand = 0;
  for (const TGuillotinePiece& p : thePieces) lDemand += p.Quantity;
  for (std::int64_t lRetries = 0;; ++lRetries) {
    SearchPass(*aSolution);
    const bool lOk = IsText(aSolution->Status, "ok");
    if (lOk && !theOptimizer.GetCancelled()) PostProcess(*aSolution);
    // DropBlamedPiece stands last because it changes the piece list and may run only when another
    // pass will follow.
    if (lOk || lRetries >= lDemand || Stopped() || !DropBlamedPiece()) break;
  }
  FinishSolution(*aSolution);
  const bool lOk = IsText(aSolution->Status, "ok");
  // Reported even when pieces were set aside, since the metrics now cover the full list.
  if (lOk) theOptimizer.NotifyFoundBetter(aSolution);
  theOptimizer.FCandidateCount += lThread.ExaminedCandidates - lExamined;
  return lOk;
}

}  // namespace g2d
