/*
 * Plans layouts around a strip that is reserved before any piece is placed. The pass nests its
 * loops by strip size, piece order, cut order and side, and each innermost step builds one
 * candidate and hands it to the hooks. A build plans the pieces on a reduced sheet, once as it
 * stands and once with the axes swapped, then replays each plan on the full sheet with the strip
 * added and keeps the better one. The piece order reaches the stripe builder through the thread
 * state, so a sweep must run on the thread whose state it sets. The acceptance class keeps an
 * improved copy of the best layout between calls, which holds only as long as that best stays the
 * same.
 */
#include "Guillotine2D/Search/uKvGuillotine2DReuseStrip.h"

#include <algorithm>
#include <cstdlib>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Finish/uKvGuillotine2DEvaluation.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "Guillotine2D/Search/uKvGuillotine2DStripes.h"

namespace g2d {

namespace {

bool IsOk(const TGuillotineSolution& aSolution) { return SameId(aSolution.Status, "ok"); }

// Writes both flags in every case; a mode that names neither side leaves both false and returns
// false, which gives ReuseStripSizes an empty list.
bool SidesOf(const TGuillotineConfig& aConfig, bool& aRight, bool& aBottom) {
  aRight = aConfig.ReusePreallocationMode == grpmBoth || aConfig.ReusePreallocationMode == grpmRightOnly;
  aBottom = aConfig.ReusePreallocationMode == grpmBoth || aConfig.ReusePreallocationMode == grpmBottomOnly;
  return aRight || aBottom;
}

// The configuration of the sheet without the strip and its kerf, on the given side: no edging and the cut distance
// as the edge distance towards the strip.
TGuillotineConfig WithoutStrip(const TGuillotineConfig& aConfig, bool aAlongRight, std::int32_t aSize) {
  TGuillotineConfig c = aConfig;
  if (aAlongRight) {
    // aSize is what remains of the sheet, not the size of the strip: a length of 200000 with a
    // strip of 20000 and a kerf of 400 gives 179600 here.
    c.SheetLength = aSize;
    c.EdgingRight = 0;
    c.EdgeCutMarginRight = c.MinParallelGap;
  } else {
    c.SheetWidth = aSize;
    c.EdgingBottom = 0;
    c.EdgeCutMarginBottom = c.MinParallelGap;
  }
  return c;
}

// One call of the strategy: the full sheet, the strip, and the best of its tries.
class TStripBuild {
 public:
  // Apart from the strip and the side, the arguments are held by reference and must outlive the
  // object. The configuration is that of the full sheet, not the reduced one.
  TStripBuild(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
              const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer, bool aAlongRight,
              const TGuillotineWaste& aStrip)
      : theConfig(aConfig),
        thePieces(aPieces),
        theDefects(aDefects),
        theScorer(aScorer),
        theAlongRight(aAlongRight),
        theStrip(aStrip) {}

  void Accept(const TGuillotineSolution& aCandidate);
  bool HasBest() const { return theHasBest; }
  TGuillotineSolution& Best() { return theBest; }

 private:
  bool Rebuild(const TGuillotineSolution& aCandidate, TGuillotineSolution& aTarget) const;
  bool AddPlannedCut(TGuillotineSolution& aSolution, const TGuillotineCut& aCut) const;

  const TGuillotineConfig& theConfig;
  const std::vector<TGuillotinePiece>& thePieces;
  const std::vector<TGuillotineDefect>& theDefects;
  const TGuillotineScorer& theScorer;
  const bool theAlongRight;
  const TGuillotineWaste theStrip;
  bool theHasBest = false;
  // Holds a layout only while theHasBest is true; the caller may move it out through Best().
  TGuillotineSolution theBest;
};

// Adds one cut to the full-sheet plan after checking it against the full sheet's limits and the
// cuts already there. A false result makes Rebuild drop the whole candidate.
bool TStripBuild::AddPlannedCut(TGuillotineSolution& aSolution, const TGuillotineCut& aCut) const {
  const TGuillotineConfig& c = theConfig;
  const bool lHorizontal = aCut.Orientation == gcoHorizontal;
  // A horizontal cut has its position on Y and its extent on X, a vertical one the reverse; from
  // here on both kinds share the same checks.
  const std::int32_t lPosition = lHorizontal ? aCut.Y1 : aCut.X1;
  const std::int32_t lStart = lHorizontal ? std::min(aCut.X1, aCut.X2) : std::min(aCut.Y1, aCut.Y2);
  const std::int32_t lEnd = lHorizontal ? std::max(aCut.X1, aCut.X2) : std::max(aCut.Y1, aCut.Y2);
  const std::int32_t lAcross = lHorizontal ? c.SheetWidth : c.SheetLength;
  const std::int32_t lAlong = lHorizontal ? c.SheetLength : c.SheetWidth;
  const std::int32_t lMaxLength = lHorizontal ? c.MaxHorizontalCutLength : c.MaxVerticalCutLength;
  // Refuses cuts that are skewed, leave the sheet, have no length or exceed the longest allowed
  // cut; a maximum length of 0 or less means no limit.
  if ((lHorizontal ? aCut.Y1 != aCut.Y2 : aCut.X1 != aCut.X2) || lPosition < 0 || lPosition > lAcross || lStart < 0 ||
      lEnd > lAlong || (lMaxLength > 0 && CutLength(aCut) > lMaxLength) || lStart >= lEnd)
    return false;
  if (c.MaxCutDepth >= 1 && aCut.Depth > c.MaxCutDepth) return false;
  if (!CutRespectsEdgeMargins(c, lHorizontal, lPosition, lStart, lEnd)) return false;
  for (const TGuillotineCut& lOther : aSolution.Cuts) {
    // A line that is already planned counts as success and is not added twice. It is tested before
    // the gap, so a cut is not measured against its own duplicate.
    if (SameCutLine(aCut, lOther)) return true;
    std::int64_t lGap = 0;
    if (CheckParallelCutGap(aCut, lOther, c.Kerf, lGap, c.AllowEdgeCuts, c.MinParallelGap) != pcgNone) return false;
  }
  aSolution.Cuts.push_back(aCut);
  return true;
}

// Turns a layout of the reduced sheet into one of the full sheet: placements first, then the
// separating cut, the cuts and waste of the rest, and the strip. aTarget is written only when
// every step succeeds.
bool TStripBuild::Rebuild(const TGuillotineSolution& aCandidate, TGuillotineSolution& aTarget) const {
  if (!IsOk(aCandidate) || aCandidate.Placements.empty()) return false;
  TGuillotineSolution lFresh;
  for (const TGuillotinePlacement& p : aCandidate.Placements) {
    // Coordinates carry over unchanged because the strip lies at the right or bottom and the
    // origin stays where it was. One refused placement, or one that reaches into the strip, ends
    // the attempt.
    if (!TryAddPlacement(theConfig, thePieces, theDefects, p, lFresh)) return false;
    const TGuillotineWaste& s = theStrip;
    if (RectsOverlap(p.X, p.Y, p.Length, p.Width, s.X, s.Y, s.Length, s.Width)) return false;
  }
  lFresh.UnplacedPieceIds = aCandidate.UnplacedPieceIds;
  // The separating cut lies one kerf before the strip, and its position is also the size of the
  // rest. With the strip at X 180000 and a kerf of 400, d is 179600, the same value the caller
  // planned with.
  const std::int32_t d = (theAlongRight ? theStrip.X : theStrip.Y) - theConfig.Kerf;
  TGuillotineConfig lRest = WithoutStrip(theConfig, theAlongRight, d);
  lRest.FirstCutDirection = theAlongRight ? gfdVertical : gfdHorizontal;
  // Both sides of the separating cut must meet the smallest part size, judged by the full
  // configuration.
  if (d < 1 || !FitsMinCutSize(theConfig, lRest.SheetLength, lRest.SheetWidth) ||
      !FitsMinCutSize(theConfig, theStrip.Length, theStrip.Width))
    return false;
  // Runs across the whole sheet at depth 1. It goes in before the cuts of the rest, so that each
  // of those is checked against it.
  const TGuillotineCut lSeparating = theAlongRight
                                         ? TGuillotineCut{gcoVertical, d, 0, d, theConfig.SheetWidth, 1, false}
                                         : TGuillotineCut{gcoHorizontal, 0, d, theConfig.SheetLength, d, 1, false};
  if (!AddPlannedCut(lFresh, lSeparating)) return false;
  // The scratch copy keeps the placements but starts without cuts and waste, so its evaluation
  // plans the reduced sheet alone, while lFresh keeps the separating cut.
  TGuillotineSolution lScratch = lFresh;
  lScratch.Cuts.clear();
  lScratch.Waste.clear();
  lScratch.ReusableWaste.clear();
  if (!EvaluateSolution(lRest, thePieces, theDefects, false, false, &lScratch, theScorer)) return false;
  if (std::any_of(lScratch.Cuts.begin(), lScratch.Cuts.end(), [](const TGuillotineCut& c) { return c.IsEdgeCut; }))
    return false;
  // The evaluation knew only the reduced sheet, so each of its cuts must still pass the limits and
  // margins of the full one.
  for (const TGuillotineCut& lCut : lScratch.Cuts) {
    if (!AddPlannedCut(lFresh, lCut)) return false;
  }
  for (const TGuillotineWaste& w : lScratch.Waste) {
    if (!TryAddWaste(theConfig, theDefects, lFresh, false, w)) return false;
  }
  for (const TGuillotineWaste& w : lScratch.ReusableWaste) {
    if (!TryAddWaste(theConfig, theDefects, lFresh, true, w)) return false;
  }
  if (!TryAddWaste(theConfig, theDefects, lFresh, true, theStrip)) return false;
  RecordUnplacedIds(MetricsPieceList(thePieces), lFresh);
  // Metrics and score use the full configuration once the strip is in the waste list, so the note
  // covers the whole sheet and can be compared with layouts that have no strip.
  ComputeMetrics(theConfig, thePieces, theDefects, lFresh);
  lFresh.Status = "ok";
  // This text is more than a label: TReuseStripAcceptance reads it to recognise a strip layout and
  // then skips the improvement passes for it.
  lFresh.MessageText = cReuseStripMessage;
  ApplyScore(theConfig, theScorer, lFresh);
  aTarget = std::move(lFresh);
  return true;
}

// Candidates that cannot be rebuilt are dropped silently. The comparison uses the rebuilt
// full-sheet layouts, not the scores they had on the reduced sheet.
void TStripBuild::Accept(const TGuillotineSolution& aCandidate) {
  TGuillotineSolution lWorking;
  if (!Rebuild(aCandidate, lWorking)) return;
  if (theHasBest && !IsBetterSolution(lWorking, theBest)) return;
  theBest = std::move(lWorking);
  theHasBest = true;
}

// Adds a size to the list unless it lies outside [aMin, aMax] or within 100 of one already there.
void AddStripSize(std::vector<std::int32_t>& aSizes, std::int64_t aValue, std::int64_t aMin, std::int64_t aMax) {
  // Both bounds are inclusive, and the range test comes before the narrowing to 32 bits. With
  // 10000 in the list, 10100 is dropped and 10101 is kept; the earlier value wins, so the order of
  // the calls matters.
  if (aValue <= 0 || aValue < aMin || aValue > aMax) return;
  if (std::any_of(aSizes.begin(), aSizes.end(), [&](std::int32_t s) { return std::llabs(s - aValue) <= 100; })) return;
  aSizes.push_back(static_cast<std::int32_t>(aValue));
}

// Returns raw sizes in the order they are tried; they may repeat or lie out of range, and
// AddStripSize sorts that out. m is the smallest reusable side, p the preferred one, W and H the
// usable area.
std::vector<std::int64_t> TableSizes(TGuillotineReusePreallocationSizeStrategy aStrategy, std::int64_t m,
                                     std::int64_t p, std::int64_t W, std::int64_t H) {
  const std::int64_t S = std::min(W, H);
  switch (aStrategy) {
    case grpsMinimumOnly: return {m};
    case grpsPreferredOnly: return {p};
    case grpsNarrow: return {m, m + 5000, m + 10000, m + 15000, p};
    case grpsWide: return {p, m + 30000, m + m / 2, 2 * m, std::max(W, H) / 4, S / 3};
    case grpsAll:
      return {m,         p,     m + 2500, m + 5000,   m + 7500,  m + 10000, m + 15000, m + 20000, m + 30000,
              m + m / 2, 2 * m, 3 * m,    3 * S / 16, 2 * S / 9, S / 4,     S / 3,     2 * S / 5};
    // The default strategy and any value without a case of its own use the list below the switch.
    case grpsDefault: break;
  }
  return {m,         p,     m + 5000, m + 10000,  m + 15000, m + 20000, m + 25000, m + 27500, m + 30000,
          m + m / 2, 2 * m, 3 * m,    3 * S / 16, 2 * S / 9, S / 4,     S / 3,     2 * S / 5};
}

// The furthest right or bottom edge of any placement, 0 when there are none. The sum is made in 64
// bits so that position plus size cannot overflow.
std::int32_t MaxPlacementEdge(const TGuillotineSolution& aSolution, bool aRight) {
  std::int64_t lEdge = 0;
  for (const TGuillotinePlacement& p : aSolution.Placements)
    lEdge = std::max(lEdge, aRight ? std::int64_t{p.X} + p.Length : std::int64_t{p.Y} + p.Width);
  return static_cast<std::int32_t>(lEdge);
}

// The sweeps of the pass over one size.
class TReuseStripPass {
 public:
  TReuseStripPass(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                  const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
                  const TReuseStripPassHooks& aHooks)
      : theConfig(aConfig), thePieces(aPieces), theDefects(aDefects), theScorer(aScorer), theHooks(aHooks) {
    SidesOf(aConfig, theRight, theBottom);
  }

  void SweepPieceOrders(std::int32_t aSize);

 private:
  bool RunWithPieceOrder(std::int32_t aSize, std::int32_t aCode, bool aVariant);
  void SweepCutOrders(std::int32_t aSize);
  void RunForSize(std::int32_t aSize, TGuillotineCutOrderStrategy aCutOrder);

  const TGuillotineConfig& theConfig;
  const std::vector<TGuillotinePiece>& thePieces;
  const std::vector<TGuillotineDefect>& theDefects;
  const TGuillotineScorer& theScorer;
  const TReuseStripPassHooks& theHooks;
  bool theRight = false;
  bool theBottom = false;
  // One buffer reused by all builds; what the Consider hook receives is overwritten by the next
  // run, so a hook that wants to keep it must copy it.
  TGuillotineSolution theCandidate;
};

void TReuseStripPass::RunForSize(std::int32_t aSize, TGuillotineCutOrderStrategy aCutOrder) {
  TGuillotineConfig lConfig = theConfig;
  lConfig.CutOrderStrategy = aCutOrder;
  // The strip has to be usable whichever way round the two minimums are applied, so the larger one
  // is required along the edge.
  const std::int32_t lSpan = std::max(theConfig.MinReusableLength, theConfig.MinReusableWidth);
  for (const bool lAlongRight : {true, false}) {
    if (!(lAlongRight ? theRight : theBottom)) continue;
    // Only the second side asks here, because the callers have already asked before the first one.
    if (!lAlongRight && theHooks.StopRequested()) return;
    ++ThreadState().WorkCounter;
    theCandidate.Clear();
    const bool lBuilt = BuildPreallocatedReuseStripCandidate(lConfig, thePieces, theDefects, theScorer, theCandidate,
                                                             lAlongRight, aSize, lSpan);
    // Passed is called after failed builds too, so a suspension does not have to wait for a
    // successful layout.
    if (theHooks.Passed(lBuilt)) theHooks.Consider(theCandidate);
  }
}

// The configured order runs first, so a stop that comes early still leaves its result; the loop
// then skips it to avoid building the same layouts again.
void TReuseStripPass::SweepCutOrders(std::int32_t aSize) {
  const TGuillotineCutOrderStrategy lConfigured = theConfig.CutOrderStrategy;
  RunForSize(aSize, lConfigured);
  for (const TGuillotineCutOrderStrategy lOrder :
       {gcosShorterFirst, gcosLongerFirst, gcosVerticalFirst, gcosHorizontalFirst, gcosAuto}) {
    if (lOrder == lConfigured) continue;
    if (theHooks.StopRequested()) return;
    RunForSize(aSize, lOrder);
  }
}

bool TReuseStripPass::RunWithPieceOrder(std::int32_t aSize, std::int32_t aCode, bool aVariant) {
  {
    TGuillotineThreadState& lThread = ThreadState();
    // The scoped values put the previous piece order back when the block ends, before the stop
    // hook is asked. The result is true when the sweep must end, not when it succeeded.
    const TScopedThreadValue<std::int32_t> lCode(lThread.PieceOrderCode, aCode);
    const TScopedThreadValue<bool> lVariant(lThread.PieceOrderVariant, aVariant);
    SweepCutOrders(aSize);
  }
  return theHooks.StopRequested();
}

void TReuseStripPass::SweepPieceOrders(std::int32_t aSize) {
  const TGuillotineThreadState& lThread = ThreadState();
  // The first round uses the order the thread already has. Both values are passed as copies, so
  // overriding the thread state inside the call does not change them.
  if (RunWithPieceOrder(aSize, lThread.PieceOrderCode, lThread.PieceOrderVariant)) return;
  // The priority-weighted area order, then the longest-edge order, each with and without the variant.
  for (const std::int32_t lCode : {3, 0}) {
    if (!PieceOrderAdmits(theConfig.PieceOrderStrategy, lCode)) continue;
    // If a stop comes after the first of the two runs, the second is skipped as well.
    if (RunWithPieceOrder(aSize, lCode, true) || RunWithPieceOrder(aSize, lCode, false)) return;
  }
}

}  // namespace

bool BuildPreallocatedReuseStripCandidate(const TGuillotineConfig& aConfig,
                                          const std::vector<TGuillotinePiece>& aPieces,
                                          const std::vector<TGuillotineDefect>& aDefects,
                                          const TGuillotineScorer& aScorer, TGuillotineSolution& aSolution,
                                          bool aAlongRight, std::int32_t aStripSize, std::int32_t aReuseSpan) {
  const TGuillotineConfig& c = aConfig;
  aSolution.Clear();
  // aSolution has been cleared above and is filled only at the very end, so each early return
  // leaves it empty.
  if (c.PieceSelectionMode != gpsmByDimensions || HasOrderGroups(aPieces) || c.SheetLength <= 0 || c.SheetWidth <= 0)
    return false;
  // With edging and no defects the demand may be at most 35 percent of the sheet: on 200000 x
  // 100000 that is an area of 7000000000, and exactly that much still passes. Without edging, or
  // with defects, this limit does not apply.
  if (HasEdging(c) && aDefects.empty()) {
    const std::int64_t lArea = RectArea(c.SheetLength, c.SheetWidth);
    if (lArea <= 0 || TotalDemandArea(aPieces) * 100 > lArea * 35) return false;
  }
  // The separating cut is the first cut, vertical for a right strip and horizontal for a bottom
  // one, so a configured opposite direction rules that side out.
  if ((aAlongRight && c.FirstCutDirection == gfdHorizontal) || (!aAlongRight && c.FirstCutDirection == gfdVertical))
    return false;
  if (aReuseSpan <= 0 || aStripSize <= 0 || ReusableClass(c, aReuseSpan, aStripSize) == gwcPureWaste) return false;
  TGuillotineWaste lStrip;
  if (aAlongRight) {
    // The span must fit along the edge, and at least 1 must remain beside strip and kerf, which
    // keeps lRest positive.
    if (aReuseSpan > c.SheetWidth || c.Kerf >= c.SheetLength - aStripSize) return false;
    lStrip = {c.SheetLength - aStripSize, 0, aStripSize, c.SheetWidth, gwcPureWaste, false};
  } else {
    if (aReuseSpan > c.SheetLength || c.Kerf >= c.SheetWidth - aStripSize) return false;
    lStrip = {0, c.SheetWidth - aStripSize, c.SheetLength, aStripSize, gwcPureWaste, false};
  }
  const std::int32_t lRest = (aAlongRight ? c.SheetLength : c.SheetWidth) - aStripSize - c.Kerf;
  const TGuillotineConfig lReduced = WithoutStrip(c, aAlongRight, lRest);
  // The earlier test used the least useful span; this one classifies the strip with its real
  // length along the whole edge.
  lStrip.WasteClass = ReusableClass(c, lStrip.Length, lStrip.Width);
  if (lStrip.WasteClass == gwcPureWaste) return false;
  // A defect does not rule the strip out here; it is only recorded on the offcut.
  lStrip.HasDefect = AnyDefectOverlaps(aDefects, lStrip.X, lStrip.Y, lStrip.Length, lStrip.Width);
  TStripBuild lBuild(c, aPieces, aDefects, aScorer, aAlongRight, lStrip);
  TGuillotineSolution lDirect;
  if (BuildStripeCandidateBothGapModes(lReduced, aPieces, aDefects, aScorer, lDirect, false)) lBuild.Accept(lDirect);
  // The second try plans with X and Y exchanged. A vertical first cut there becomes a horizontal
  // one once the layout is turned back.
  TGuillotineConfig lTransposedConfig = TransposeConfig(lReduced);
  lTransposedConfig.FirstCutDirection = gfdVertical;
  std::vector<TGuillotinePiece> lTransposedPieces, lTransposedUnfiltered;
  for (const TGuillotinePiece& p : aPieces) AddTransposedPiece(lTransposedPieces, p);
  for (const TGuillotinePiece& p : MetricsPieceList(aPieces)) AddTransposedPiece(lTransposedUnfiltered, p);
  std::vector<TGuillotineDefect> lTransposedDefects;
  for (const TGuillotineDefect& d : aDefects) lTransposedDefects.push_back(TransposeDefect(d));
  TGuillotineSolution lTransposed;
  bool lBuilt = false;
  {
    // The metrics must see transposed pieces while the transposed sheet is planned. The scope ends
    // before the evaluation and Accept below, which work in real coordinates and need the original
    // list again.
    const TScopedMetricsPieceList lUnfiltered(lTransposedUnfiltered);
    lBuilt = BuildStripeCandidateBothGapModes(lTransposedConfig, lTransposedPieces, lTransposedDefects, aScorer,
                                              lTransposed, false);
  }
  if (lBuilt) {
    // The order matters: turn the layout back, discard the plan made in swapped axes, then
    // evaluate on the reduced sheet so that cuts and waste belong to the real orientation.
    TransposeSolution(lTransposed);
    InvalidatePlan(lTransposed);
    if (EvaluateSolution(lReduced, aPieces, aDefects, false, false, &lTransposed, aScorer)) lBuild.Accept(lTransposed);
  }
  if (!lBuild.HasBest()) return false;
  aSolution = std::move(lBuild.Best());
  return true;
}

std::vector<std::int32_t> ReuseStripSizes(const TGuillotineConfig& aConfig, const TGuillotineSolution* aBest) {
  const TGuillotineConfig& c = aConfig;
  bool lRight = false, lBottom = false;
  std::vector<std::int32_t> lSizes;
  if (!SidesOf(c, lRight, lBottom)) return lSizes;
  const TInnerArea r = InnerArea(c);
  const std::int64_t W = r.Right - r.Left, H = r.Bottom - r.Top;
  // cGuillotineNoSize and above stand for a reusable length that is not set.
  if (c.MinReusableLength <= 0 || c.MinReusableWidth <= 0 || c.MinReusableLength >= cGuillotineNoSize || W <= 0 ||
      H <= 0)
    return lSizes;
  const std::int64_t m = std::min(c.MinReusableLength, c.MinReusableWidth);
  // The preferred size is never taken below the minimum.
  const std::int64_t p = std::max<std::int64_t>(std::min(c.PreferredReusableLength, c.PreferredReusableWidth), m);
  // A strip may take at most half of the shorter usable side, whichever edge it lies along.
  const std::int64_t lMax = std::min(W, H) / 2;
  // With a usable area of 200000 x 100000, m 10000 and p 12000, the narrow strategy yields 10000,
  // 15000, 20000, 25000 and 12000, all below the limit of 50000.
  for (const std::int64_t lValue : TableSizes(c.ReusePreallocationSizeStrategy, m, p, W, H))
    AddStripSize(lSizes, lValue, m, lMax);
  if (aBest && IsOk(*aBest) && !aBest->Placements.empty()) {
    // The strip that would start one kerf after the last placement: a length of 200000 with pieces
    // up to 160000 and a kerf of 400 gives 39600. It is dropped like any other size when out of
    // range or too close to one in the list.
    if (lRight) AddStripSize(lSizes, std::int64_t{c.SheetLength} - MaxPlacementEdge(*aBest, true) - c.Kerf, m, lMax);
    if (lBottom) AddStripSize(lSizes, std::int64_t{c.SheetWidth} - MaxPlacementEdge(*aBest, false) - c.Kerf, m, lMax);
  }
  return lSizes;
}

// Compares the candidate with theReference, the improved copy of the best, rather than with the
// best itself, so a strip layout cannot win merely because the best has not had its final passes
// yet.
bool TReuseStripAcceptance::Consider(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                                     const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
                                     bool& aHasBest, TGuillotineSolution& aBest,
                                     const TGuillotineSolution& aCandidate) {
  // Without a best there is nothing to compare with, and the candidate is taken as it is.
  if (!aHasBest) {
    aBest = aCandidate;
    aHasBest = true;
    theCurrent = false;
    return true;
  }
  // The improvement passes run once per best and not once per candidate; whoever changes the best
  // elsewhere must call Invalidate, or the comparison uses an outdated copy.
  if (!theCurrent) {
    theReference = aBest;
    if (aConfig.EnableFinalStripOrientationPack && !SameId(theReference.MessageText, cReuseStripMessage)) {
      const TGuillotineSolution lBackup = theReference;
      bool lKeep = EvaluateSolution(aConfig, aPieces, aDefects, false, false, &theReference, aScorer);
      if (lKeep) {
        TryRowRepackForLayoutQuality(aConfig, aPieces, aDefects, theReference, aScorer);
        const double lNote = theReference.Note;
        TryStripOrientationPack(aConfig, aPieces, aDefects, theReference, aScorer);
        // The note to hold is the one after the row repack. If the last evaluation fails or the
        // note falls by more than 0.0001, the backup returns and the row repack is undone too.
        lKeep = EvaluateSolution(aConfig, aPieces, aDefects, false, false, &theReference, aScorer) &&
                theReference.Note >= lNote - 0.0001;
      }
      if (!lKeep) theReference = lBackup;
    }
    theCurrent = true;
  }
  bool lChanged = false;
  // The improved copy can replace the best even when the candidate loses afterwards, so a true
  // result does not mean that the candidate was taken.
  if (theReference.Note > aBest.Note + 0.0001) {
    aBest = theReference;
    theCurrent = false;
    lChanged = true;
  }
  const TGuillotineScoreMetrics &c = aCandidate.Metrics, &r = theReference.Metrics;
  const bool lHigher = aCandidate.Note > theReference.Note + 0.0001;
  const bool lLevel = std::abs(aCandidate.Note - theReference.Note) <= 0.0001;
  // Fewer pieces or less used area rule the candidate out whatever its note. Notes up to 0.0001
  // apart count as level, so 80.00005 against 80 is decided by the smaller wasted field.
  if (c.PlacementCount >= r.PlacementCount && c.UsedField >= r.UsedField &&
      (lHigher || (lLevel && c.WastedField < r.WastedField))) {
    aBest = aCandidate;
    theCurrent = false;
    lChanged = true;
  }
  return lChanged;
}

void RunReuseStripPass(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                       const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
                       const TGuillotineSolution* aBest, const TReuseStripPassHooks& aHooks) {
  if (!aConfig.EnableReuseStripPreallocation) return;
  // The sizes are settled once from the best at the start; a better layout found during the pass
  // does not add new ones.
  const std::vector<std::int32_t> lSizes = ReuseStripSizes(aConfig, aBest);
  TReuseStripPass lPass(aConfig, aPieces, aDefects, aScorer, aHooks);
  for (const std::int32_t lSize : lSizes) {
    if (aHooks.StopRequested()) return;
    lPass.SweepPieceOrders(lSize);
  }
}

}  // namespace g2d
