// The remnants of a finished layout: repairs of reusable waste that a shift or an overrun endangers, plain
// waste promoted to reusable waste and the reusable strip at the right end trimmed.
#include "Ostra/Model/uKvOstraCandidate.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "Ostra/Model/uKvOstraCandidateDetail.h"

using namespace ostra::candidate_detail;

// --- Reusable waste repairs ---

namespace {

// Compares sheet positions and sizes only. Physical positions are left out, so two entries still
// match when just their shifted places differ.
bool SameRect(const TKvWaste& a, const TKvWaste& b) {
  return a.PosX == b.PosX && a.PosY == b.PosY && a.Length == b.Length && a.Width == b.Width;
}

// Spans [a0, a1) and [b0, b1) share an inner point.
bool SpansOverlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
  // The ends are exclusive, so spans that merely touch do not overlap: [0, 10) and [10, 20) give
  // 10 < 10, which is false. An empty span overlaps nothing.
  return std::max(a0, b0) < std::min(a1, b1);
}
}  // namespace

// The border cuts without a shift whose overrun reaches into the rectangle: a perpendicular cut meets them from
// outside within the rectangle's span.
void TKvOstraCandidate::CollectEndangeringCuts(const TKvWaste& aWaste, std::vector<TKvCut*>& aCuts) const {
  aCuts.clear();
  const std::int64_t k = std::max(Cfg().Kerf, 0);
  const std::int64_t x0 = aWaste.PosX, y0 = aWaste.PosY, x1 = x0 + aWaste.Length, y1 = y0 + aWaste.Width;
  // One body serves both directions. lFrom and lTo bound the rectangle along the cut, lNear and
  // lFar across it, so a vertical cut is measured by y along its length and by x for its line.
  for (const bool lVertical : {true, false}) {
    const std::int64_t lFrom = lVertical ? y0 : x0, lTo = lVertical ? y1 : x1;
    const std::int64_t lNear = lVertical ? x0 : y0, lFar = lVertical ? x1 : y1;
    for (TKvCut* b : lVertical ? theVertCuts : theHorzCuts) {
      const std::int64_t lStart = lVertical ? b->thePosY : b->thePosX, lLine = lVertical ? b->thePosX : b->thePosY;
      if (b->theNeedShift || !SpansOverlap(lStart, lStart + b->theLength, lFrom, lTo)) continue;
      // A cut takes the kerf from its line onwards, hence the uneven tests. With a kerf of 4 and a
      // rectangle from x = 104, the cut before it stands at 100, while the cut after it stands
      // exactly on the far edge.
      const bool lBefore = lLine + k == lNear, lAfter = lLine == lFar;
      if (!lBefore && !lAfter) continue;
      // A perpendicular cut at a place within the span, ending on the border cut from before or starting beyond it.
      const auto lMeets = [&](const TKvCut* m) {
        // lAt is the line of the perpendicular cut and must fall within the rectangle's span;
        // lFirst is where that cut starts. From before, it has to end on the border line; from
        // behind, it starts one kerf past that line.
        const std::int64_t lAt = lVertical ? m->thePosY : m->thePosX, lFirst = lVertical ? m->thePosX : m->thePosY;
        if (lAt < lFrom || lAt >= lTo) return false;
        return lBefore ? lFirst + m->theLength == lLine : lFirst == lLine + k;
      };
      const auto& lOthers = lVertical ? theHorzCuts : theVertCuts;
      if (std::any_of(lOthers.begin(), lOthers.end(), lMeets)) aCuts.push_back(b);
    }
  }
}

void TKvOstraCandidate::DemoteRecyclableAt(std::int32_t aIndex) {
  // A copy, not a reference: the entry is deleted from its list before it is appended to the plain
  // waste and booked there.
  const TKvWaste w = theRecyclableWaste[static_cast<std::size_t>(aIndex)];
  ApplyRecyclableAmounts(w, -1);
  ::DeleteWasteAt(theRecyclableWaste, aIndex);
  theWaste.push_back(w);
  ApplyPlainAmounts(w, 1);
}

// Protects one reusable rectangle or demotes it; true when demoted. aTotal, aHorz and aVert run over the
// rectangles.
bool TKvOstraCandidate::RepairRecyclableAt(std::int32_t aIndex, bool aExactMachineGate, std::int32_t& aTotal,
                                           std::int32_t& aHorz, std::int32_t& aVert) {
  const TKvConfiguration& c = Cfg();
  const TKvWaste w = theRecyclableWaste[static_cast<std::size_t>(aIndex)];
  std::vector<TKvCut*> lCuts;
  CollectEndangeringCuts(w, lCuts);
  std::int32_t i = 0, j = 0;
  // From here on i is the number of vertical shifts the rectangle needs and j the number of
  // horizontal ones.
  for (const TKvCut* b : lCuts) ++(b->theDirection == cdVertical ? i : j);
  if (!c.EdgingFullLeftTopCuts) {
    const auto lUnshiftedAt = [](const std::vector<TKvCut*>& aList, bool aVertical, std::int32_t aPos) {
      return std::any_of(aList.begin(), aList.end(), [&](const TKvCut* b) {
        return !b->theNeedShift && (aVertical ? b->thePosX : b->thePosY) == aPos;
      });
    };
    // A rectangle that begins at the sheet's edge needs one more shift for an edging cut that is
    // not shifted yet. That cut enters the count only; it does not join lCuts, so the loop below
    // gives it no shift.
    if (w.PosX == 0 && c.EdgingLeft > 0 && lUnshiftedAt(theVertCuts, true, c.EdgingLeft)) ++i;
    if (w.PosY == 0 && c.EdgingTop > 0 && lUnshiftedAt(theHorzCuts, false, c.EdgingTop)) ++j;
  }
  const std::int64_t lNewTotal = std::int64_t{aTotal} + i + j;
  // With blade reach enabled only the total limit counts, otherwise each direction has its own
  // limit too. Example: 3 shifts so far, i = 1, j = 1 and a total limit of 4 give 5 > 4, and the
  // rectangle is demoted before any cut is touched.
  const bool lOver = c.BladeReachEnabled ? lNewTotal > c.CutShiftTotalLimit
                                         : aVert + i > c.CutShiftVertLimit || aHorz + j > c.CutShiftHorzLimit ||
                                               lNewTotal > c.CutShiftTotalLimit;
  if (lOver) {
    DemoteRecyclableAt(aIndex);
    return true;
  }
  if (i + j == 0) return false;
  // Both the totals and the caller's three running counters are kept, because the loop below
  // raises both and a refusal by the machine check has to take both back.
  const TTotals lSaved = SaveTotals();
  const std::int32_t lRunning[3] = {aTotal, aHorz, aVert};
  std::vector<TKvCut*> lAdded;
  for (TKvCut* b : lCuts) {
    const bool lVertical = b->theDirection == cdVertical;
    // A cut on the edging line gets no shift here and does not advance the counters.
    if (lVertical ? c.EdgingLeft >= 1 && b->thePosX == c.EdgingLeft : c.EdgingTop >= 1 && b->thePosY == c.EdgingTop)
      continue;
    AddShift(b, 1);
    lAdded.push_back(b);
    ++aTotal;
    ++(lVertical ? aVert : aHorz);
    // The extent is the sheet plus one cut excess per shift in that direction, and the maximum
    // lets it only grow. A sheet of 6000 with 2 vertical shifts and an excess of 30 gives 6060.
    if (lVertical)
      theMaxShiftedX = static_cast<std::int32_t>(std::max<std::int64_t>(
          theMaxShiftedX, std::int64_t{c.SheetLength} + std::int64_t{theVertShiftCount} * c.CutExcess));
    else
      theMaxShiftedY = static_cast<std::int32_t>(std::max<std::int64_t>(
          theMaxShiftedY, std::int64_t{c.SheetWidth} + std::int64_t{theHorzShiftCount} * c.CutExcess));
  }
  // The machine check runs only when the caller asks for it, blade reach is enabled and a shift
  // was really added. In the other cases the shifts stand and the rectangle remains reusable.
  if (!aExactMachineGate || !c.BladeReachEnabled || lAdded.empty() || CheckShiftAreaPhys()) return false;
  // The machine cannot make these shifts: they go again (the extents stay raised) and the rectangle is demoted.
  for (TKvCut* b : lAdded) b->theNeedShift = false;
  // The raised extents are carried around RestoreTotals by hand, so that it cannot lower them
  // again.
  const std::int32_t lMaxX = theMaxShiftedX, lMaxY = theMaxShiftedY;
  RestoreTotals(lSaved);
  theMaxShiftedX = lMaxX;
  theMaxShiftedY = lMaxY;
  aTotal = lRunning[0];
  aHorz = lRunning[1];
  aVert = lRunning[2];
  // The result is not needed. The call repeats the evaluation for the layout without the shifts,
  // since the one above still saw them.
  CheckShiftAreaPhys();
  DemoteRecyclableAt(aIndex);
  return true;
}

// Returns the number of demoted rectangles. UnshareCuts has to come first, because the repair
// changes theNeedShift directly on the cut objects.
std::int32_t TKvOstraCandidate::RepairRecyclableWasteShiftViolations(bool aExactMachineGate) {
  UnshareCuts();
  if (theRecyclableWaste.empty() || Cfg().CutExcess <= 0) return 0;
  std::int32_t lTotal = 0, lHorz = 0, lVert = 0;
  CountShiftCuts(lTotal, lHorz, lVert);
  std::int32_t lDemoted = 0;
  // Backwards, so that a demotion at i disturbs only entries already visited. The order also
  // decides who gets the remaining shifts: the counters carry over from one rectangle to the next,
  // so later entries of the list are served first.
  for (auto i = static_cast<std::int32_t>(theRecyclableWaste.size()); i-- > 0;)
    if (RepairRecyclableAt(i, aExactMachineGate, lTotal, lHorz, lVert)) ++lDemoted;
  RecalcFields();
  return lDemoted;
}

// What cutting the protective strip off the rectangle would cost; 1e308 when no strip can be cut off.
double TKvOstraCandidate::EstimateShrinkCost(const TKvWaste& aWaste) const {
  constexpr double cImpossible = 1e308;
  const TKvConfiguration& c = Cfg();
  const std::int32_t E = c.CutExcess, k = c.Kerf, L = aWaste.Length, W = aWaste.Width;
  // e is the width of the strip, at least the minimum cut width, and d adds the kerf of the cut
  // behind it. With an excess of 30, a kerf of 4 and a minimum of 10, e = max(10, 22) = 22 and d =
  // 26. ApplyShrink uses the same formula, and the two must agree for the estimate to hold.
  const std::int32_t e = std::max(c.MinCutWidth > 0 ? c.MinCutWidth : 1, E - 2 * k), d = e + k;
  if (E < 1 || E - 2 * k < 1 || (!SatisfiesMinCutWidth(e, W) && !SatisfiesMinCutWidth(L, e))) return cImpossible;
  const std::int32_t x = aWaste.PosX, y = aWaste.PosY;
  // The rectangle after losing d on the left, right, top or bottom. One usable result is enough
  // here, because the side that really has to give way is not known yet.
  const TRect lShrunk[4] = {{x + d, y, L - d, W}, {x, y, L - d, W}, {x, y + d, L, W - d}, {x, y, L, W - d}};
  if (std::none_of(std::begin(lShrunk), std::end(lShrunk), [&](const TRect& r) {
        return SatisfiesMinCutWidth(r.L, r.W) && IsReusableWasteRect(r.X, r.Y, r.W, r.L);
      }))
    return cImpossible;
  // The longer side is used whichever side would be cut, so the estimate does not depend on the
  // damaged side and leans to the expensive end.
  const double lLonger = std::max(L, W);
  const double a1 = d * lLonger / cSquareMetre, a2 = e * lLonger / cSquareMetre;
  double lValue = 0, lCost = 0;
  CalcReusableWasteValue(0, 0.0, a1, lValue, lCost);
  // The net value of the reusable area lost, strip and kerf together, plus the material price and
  // the disposal cost of the strip alone, which becomes plain waste.
  return lValue - lCost + a2 * c.PricePerSqM + a2 * c.WeightOfSqM * c.UtilizationCostPerKg;
}

bool TKvOstraCandidate::RepairMergedReusableOverrun(TKvWaste& aWaste) {
  // The cheaper remedy is tried first and the other one is the fallback; equal costs favour the
  // shifts. An impossible shrink costs 1e308 and so puts the shifts first. A successful shrink
  // rewrites aWaste, shifts leave it as it is.
  if (Cfg().SegmentShiftCost > EstimateShrinkCost(aWaste))
    return TryFixMergedReusableOverrunByShrink(aWaste) || TryFixMergedReusableOverrunByShifts(aWaste);
  return TryFixMergedReusableOverrunByShifts(aWaste) || TryFixMergedReusableOverrunByShrink(aWaste);
}

bool TKvOstraCandidate::TryFixMergedReusableOverrunByShifts(const TKvWaste& aWaste) {
  UnshareCuts();
  const TKvConfiguration& c = Cfg();
  // True from CheckCutExcessOverlapsPhys means that an overrun does damage, so a layout without
  // any counts as already fixed.
  if (c.CutExcess <= 0 || !CheckCutExcessOverlapsPhys()) return true;
  const std::int64_t k = c.Kerf, x0 = aWaste.PosX, y0 = aWaste.PosY;
  const std::int64_t x1 = x0 + aWaste.Length, y1 = y0 + aWaste.Width;
  // Right, left, bottom and top border cuts, the first of each.
  TKvCut* lCand[4] = {nullptr, nullptr, nullptr, nullptr};
  for (TKvCut* v : theVertCuts) {
    if (!SpansOverlap(v->thePosY, std::int64_t{v->thePosY} + v->theLength, y0, y1)) continue;
    if (!lCand[0] && v->thePosX == x1) lCand[0] = v;
    if (!lCand[1] && v->thePosX + k == x0) lCand[1] = v;
  }
  for (TKvCut* h : theHorzCuts) {
    if (!SpansOverlap(h->thePosX, std::int64_t{h->thePosX} + h->theLength, x0, x1)) continue;
    if (!lCand[2] && h->thePosY == y1) lCand[2] = h;
    if (!lCand[3] && h->thePosY + k == y0) lCand[3] = h;
  }
  // Without a border cut there is nothing to shift, and nothing has been changed yet.
  if (std::all_of(std::begin(lCand), std::end(lCand), [](const TKvCut* b) { return b == nullptr; })) return false;
  const TTotals lSaved = SaveTotals();
  bool lHad[4] = {false, false, false, false};
  for (std::size_t i = 0; i < 4; ++i) {
    if (lCand[i] == nullptr) continue;
    // Shifts that were there before are remembered: neither the thinning out below nor the
    // roll-back may remove them.
    lHad[i] = lCand[i]->theNeedShift;
    if (!lHad[i]) AddShift(lCand[i], 1);
  }
  // All candidates are shifted at once first. If even that does not help, no subset is tried.
  bool lFixed = !CheckCutExcessOverlapsPhys();
  if (lFixed) {
    // Only the shifts the rectangle needs stay.
    for (std::size_t i = 0; i < 4; ++i) {
      // Each added shift is taken off in turn and put back if the damage returns. The order is
      // right, left, bottom, top, so when either of two shifts would do, the earlier one goes and
      // the later one stays.
      if (!lCand[i] || lHad[i]) continue;
      AddShift(lCand[i], -1);
      if (CheckCutExcessOverlapsPhys()) AddShift(lCand[i], 1);
    }
    // The last overlap check may have run without a shift that was then put back, so the positions
    // are computed anew before the area check.
    if (!c.BladeReachEnabled) ComputePhysicalPositions();
    // Curing the overrun is not enough: the shifts must also fit the machine's area and the limits
    // on their numbers.
    lFixed = CheckShiftAreaPhys() && IsShiftFeasibleForTotal(theTotalShiftCount, theHorzShiftCount, theVertShiftCount);
  }
  if (lFixed) return true;
  // The flags are set back directly instead of through AddShift, because RestoreTotals already
  // takes back what AddShift did to the totals.
  for (std::size_t i = 0; i < 4; ++i)
    if (lCand[i]) lCand[i]->theNeedShift = lHad[i];
  RestoreTotals(lSaved);
  CheckCutExcessOverlapsPhys();
  return false;
}

// The one side of the last reusable rectangle (left 0, right 1, top 2, bottom 3) that overruns of cuts reach, by
// physical positions; -1 for none or several.
std::int32_t TKvOstraCandidate::FindDamagedSide(const TKvWaste& aWaste) const {
  const std::int64_t E = Cfg().CutExcess, k = std::max(Cfg().Kerf, 0);
  const std::int64_t x0 = aWaste.PhysPosX, y0 = aWaste.PhysPosY, x1 = x0 + aWaste.Length, y1 = y0 + aWaste.Width;
  bool lMarked[4] = {false, false, false, false};
  for (const TKvCut* c : theCuts) {
    const bool h = c->theDirection == cdHorizontal;
    // lStart and lEnd run along the cut and lBand is its line across. A horizontal cut can
    // therefore only threaten the left or right side, a vertical one the top or bottom.
    const std::int64_t lStart = h ? c->thePhysPosX : c->thePhysPosY, lEnd = lStart + c->theLength;
    const std::int64_t lBand = h ? c->thePhysPosY : c->thePhysPosX;
    if (!SpansOverlap(lBand, lBand + k, h ? y0 : x0, h ? y1 : x1)) continue;
    const std::int64_t lFrom = h ? x0 : y0, lTo = h ? x1 : y1;
    const std::size_t lBefore = h ? 0 : 2, lAfter = h ? 1 : 3;
    // The overrun goes on for E past the end of the cut. A horizontal cut ending at 480 with an
    // excess of 30 covers [480, 510) and reaches a rectangle that begins at 500, which marks its
    // left side.
    if (!lMarked[lBefore] && lEnd <= lFrom && SpansOverlap(lEnd, lEnd + E, lFrom, lTo)) lMarked[lBefore] = true;
    if (!lMarked[lAfter] && lStart >= lTo && SpansOverlap(lStart - E, lStart, lFrom, lTo)) lMarked[lAfter] = true;
  }
  std::int32_t lSide = -1;
  for (std::int32_t i = 0; i < 4; ++i)
    if (lMarked[i]) {
      // A strip protects one side only, so a second marked side rules the shrink out.
      if (lSide >= 0) return -1;
      lSide = i;
    }
  return lSide;
}

bool TKvOstraCandidate::TryFixMergedReusableOverrunByShrink(TKvWaste& aWaste) {
  UnshareCuts();
  const TKvConfiguration& c = Cfg();
  const std::int32_t E = c.CutExcess, k = c.Kerf;
  const std::int32_t e = std::max(c.MinCutWidth > 0 ? c.MinCutWidth : 1, E - 2 * k), d = e + k;
  // An excess of no more than two kerfs leaves no strip to cut off, so this way is closed even
  // before the layout is checked.
  if (E <= 0 || E - 2 * k <= 0 || d <= 0) return false;
  if (!CheckCutExcessOverlapsPhys()) return true;
  // Only the last reusable entry can be shrunk. The caller must have appended the rectangle just
  // before and must pass it unchanged.
  if (theRecyclableWaste.empty() || !SameRect(theRecyclableWaste.back(), aWaste)) return false;
  const std::int32_t lSide = FindDamagedSide(theRecyclableWaste.back());
  return lSide >= 0 && ApplyShrink(aWaste, lSide);
}

// Cuts a plain strip off the side aSide of the last reusable rectangle behind a cut that keeps the two apart.
bool TKvOstraCandidate::ApplyShrink(TKvWaste& aWaste, std::int32_t aSide) {
  const TKvConfiguration& c = Cfg();
  const std::int32_t k = c.Kerf, e = std::max(c.MinCutWidth > 0 ? c.MinCutWidth : 1, c.CutExcess - 2 * k), d = e + k;
  const TKvWaste lOld = theRecyclableWaste.back();
  const std::int32_t x = lOld.PosX, y = lOld.PosY, L = lOld.Length, W = lOld.Width;
  TKvWaste lNew = lOld, lStrip{};
  // With e = 22, k = 4 and a rectangle from 0 to 1000, side 0 leaves the strip 0 to 22, the cut at
  // 22 and the rectangle from 26. Side 1 leaves the rectangle up to 974, the cut at 974 and the
  // strip from 978.
  switch (aSide) {
    case 0: lNew.PosX += d, lNew.PhysPosX += d, lNew.Length -= d, lStrip = {x, y, e, W, 0, 0}; break;
    case 1: lNew.Length -= d, lStrip = {x + L - e, y, e, W, 0, 0}; break;
    case 2: lNew.PosY += d, lNew.PhysPosY += d, lNew.Width -= d, lStrip = {x, y, L, e, 0, 0}; break;
    default: lNew.Width -= d, lStrip = {x, y + W - e, L, e, 0, 0}; break;
  }
  lStrip.PhysPosX = lStrip.PosX;
  lStrip.PhysPosY = lStrip.PosY;
  // These tests come before the first change to the candidate, so a refusal here needs no
  // roll-back.
  if (!SatisfiesMinCutWidth(lNew.Length, lNew.Width) ||
      !IsReusableWasteRect(lNew.PosX, lNew.PosY, lNew.Width, lNew.Length) ||
      !SatisfiesMinCutWidth(lStrip.Length, lStrip.Width))
    return false;
  const TTotals lSaved = SaveTotals();
  const std::size_t lCutCount = theCuts.size(), lWasteCount = theWaste.size();
  // The points of the existing cuts are saved as well, since adding a cut can change them and not
  // just the list of cuts.
  const std::vector<std::vector<TKvCutPoint>> lPoints = SaveCutPoints();
  // Works from either failure below, whether or not the cut and the strip were added: both lists
  // are cut to their old sizes. The new cut goes before the points are restored, so that these
  // meet the same cuts they were taken from.
  const auto lRollBack = [&] {
    theWaste.resize(lWasteCount);
    DropCutsFrom(lCutCount);
    RestoreCutPoints(lPoints);
    theRecyclableWaste.back() = lOld;
    RestoreTotals(lSaved);
  };
  double lOldValue = 0, lOldCost = 0, lNewValue = 0, lNewCost = 0;
  RecyclableAmounts(lOld, lOldValue, lOldCost);
  RecyclableAmounts(lNew, lNewValue, lNewCost);
  theRecyclableWaste.back() = lNew;
  // The rectangle stays one entry and only gets smaller, so just the differences are booked.
  // Demoting it and promoting it again is not needed.
  theRecyclableWasteField -= AreaOf(lOld) - AreaOf(lNew);
  theIncome += lNewValue - lOldValue;
  theCost += lNewCost - lOldCost;
  theReuseCostOffset += lNewCost - lOldCost;
  TKvCut* lCut = nullptr;
  switch (aSide) {
    case 0: lCut = AddCut(lNew.PosX - k, y, W, cdVertical); break;
    case 1: lCut = AddCut(lNew.PosX + lNew.Length, y, W, cdVertical); break;
    case 2: lCut = AddCut(x, lNew.PosY - k, L, cdHorizontal); break;
    default: lCut = AddCut(x, lNew.PosY + lNew.Width, L, cdHorizontal); break;
  }
  if (lCut == nullptr) {
    lRollBack();
    return false;
  }
  // Marks the cut as wanted for itself, since it has waste on both sides.
  lCut->thePreserveWasteSeparation = true;
  theWaste.push_back(lStrip);
  ApplyPlainAmounts(lStrip, 1);
  if (!CheckCutExcessOverlapsPhys()) {
    // The caller's copy follows the shrunk entry only on success; after a failure it still
    // describes the original rectangle.
    aWaste = lNew;
    return true;
  }
  lRollBack();
  // Run again only for its effect: the evaluation before the roll-back was made with the strip and
  // its cut in place.
  CheckCutExcessOverlapsPhys();
  return false;
}

// The rectangle joins the list just for the check. The guard removes it after the result has been
// computed, so the list is unchanged for the caller.
bool TKvOstraCandidate::WouldRecyclablePromotionViolateExcess(const TKvWaste& aWaste) {
  if (Cfg().CutExcess <= 0) return false;
  theRecyclableWaste.push_back(aWaste);
  const TKvScopeGuard lTakeBack([this] { theRecyclableWaste.pop_back(); });
  return CheckCutExcessOverlapsPhys();
}

// --- Promotion of plain waste ---

void TKvOstraCandidate::PromotePlainWasteToRecyclable() {
  UnshareCuts();
  const TKvConfiguration& c = Cfg();
  // At least one of the two maxima must be set for any promotion to happen; with only one set, the
  // other dimension is unlimited.
  if (!c.ReuseWaste || (c.MaxRecycleLongerDim < 1 && c.MaxRecycleShorterDim < 1)) return;
  // Backwards, because a promotion deletes or replaces entry i and may append plain waste. What is
  // appended, a rectangle that could not be protected or a strip cut off, lies behind i and is not
  // tried again in this run.
  for (auto i = static_cast<std::int32_t>(theWaste.size()); i-- > 0;) {
    const TKvWaste& w = theWaste[static_cast<std::size_t>(i)];
    const std::int32_t lShorter = std::min(w.Length, w.Width), lLonger = std::max(w.Length, w.Width);
    if (!SatisfiesMinCutWidth(w.Length, w.Width) || lShorter < c.MinRecycleShorterDim ||
        lLonger < c.MinRecycleLongerDim)
      continue;
    // A maximum of 0 or less is no limit, as in the final validation.
    const bool lFits = (c.MaxRecycleShorterDim < 1 || lShorter <= c.MaxRecycleShorterDim) &&
                       (c.MaxRecycleLongerDim < 1 || lLonger <= c.MaxRecycleLongerDim);
    if (lFits)
      PromoteWholeAt(i);
    else
      PromoteSplitAt(i);
  }
  if (c.CutExcess > 0) RemoveUnnecessaryShifts(false, true);
}

bool TKvOstraCandidate::PromoteWholeAt(std::int32_t aIndex) {
  const TKvConfiguration& c = Cfg();
  // w stays the original for the way back, while the repair gets its own copy lEntry, which a
  // shrink may change.
  const TKvWaste w = theWaste[static_cast<std::size_t>(aIndex)];
  if (!c.AllowDefectsInReusables && IntersectsDefect(w.PosX, w.PosY, w.Length, w.Width)) return false;
  const TTotals lSaved = SaveTotals();
  ApplyPlainAmounts(w, -1);
  ::DeleteWasteAt(theWaste, aIndex);
  // The rectangle has to be the last reusable entry when the repair starts, because the shrink
  // works on the end of the list only.
  theRecyclableWaste.push_back(w);
  ApplyRecyclableAmounts(w, 1);
  TKvWaste lEntry = w;
  if (c.CutExcess <= 0 || RepairMergedReusableOverrun(lEntry)) return true;
  // Not to be protected: plain again, at the end of the list.
  theRecyclableWaste.pop_back();
  theWaste.push_back(w);
  RestoreTotals(lSaved);
  return false;
}

bool TKvOstraCandidate::PromoteSplitAt(std::int32_t aIndex) {
  const TKvConfiguration& c = Cfg();
  const TKvWaste w = theWaste[static_cast<std::size_t>(aIndex)];
  const std::int32_t k = c.Kerf, lExcess = std::max(c.CutExcess, 0), lMinCut = std::max(c.MinCutWidth, 1);
  const std::int32_t lGap = std::max(lMinCut, lExcess);
  for (const bool lAlongLength : {true, false}) {
    const std::int32_t o = lAlongLength ? w.Length : w.Width, t = lAlongLength ? w.Width : w.Length;
    // The side being cut is held to the longer maximum when it is the longer side of the plain
    // rectangle, otherwise to the shorter one.
    const std::int32_t lLimit = t < o ? c.MaxRecycleLongerDim : c.MaxRecycleShorterDim;
    const std::int32_t B = lLimit < 1 ? o : std::min(o, lLimit);
    // B1 is the largest part that leaves a rest of the minimum cut width, B2 one whose rest also
    // takes up the cut excess. With o = 2010, a limit of 2000, k = 4, a minimum of 10 and an
    // excess of 30, B1 = 1996 leaves 10 and B2 = 1976 leaves 30. B2 is tried only when it differs.
    const std::int32_t B1 = std::min(B, o - k - lMinCut), B2 = std::min(B1, o - k - lGap);
    if (B1 > 0 && B1 + k + lMinCut <= o && TrySplitPromotionAt(aIndex, lAlongLength, B1)) return true;
    if (B2 > 0 && B2 + k + lMinCut <= o && B2 + k + lGap <= o && B2 != B1 &&
        TrySplitPromotionAt(aIndex, lAlongLength, B2))
      return true;
  }
  return false;
}

// Splits a reusable part of size aSize off the far end of the plain rectangle, behind a new cut.
bool TKvOstraCandidate::TrySplitPromotionAt(std::int32_t aIndex, bool aAlongLength, std::int32_t aSize) {
  const TKvConfiguration& c = Cfg();
  const TKvWaste w = theWaste[static_cast<std::size_t>(aIndex)];
  const std::int32_t k = c.Kerf, H = aSize, o = aAlongLength ? w.Length : w.Width,
                     t = aAlongLength ? w.Width : w.Length;
  const std::int32_t lShorter = std::min(H, t), lLonger = std::max(H, t);
  if (lShorter < c.MinRecycleShorterDim || lLonger < c.MinRecycleLongerDim ||
      (c.MaxRecycleShorterDim >= 1 && lShorter > c.MaxRecycleShorterDim) ||
      (c.MaxRecycleLongerDim >= 1 && lLonger > c.MaxRecycleLongerDim) || o - H - k < std::max(c.MinCutWidth, 1))
    return false;
  // The reusable part starts at lOffset and the cut lies one kerf before it. With o = 3000, H =
  // 2000 and k = 4, the rest covers 0 to 996, the cut stands at 996 and the part begins at 1000.
  const std::int32_t lOffset = o - H;
  TKvWaste lPart = w, lRest = w;
  TKvCut* lCut = nullptr;
  if (aAlongLength) {
    lPart.PosX += lOffset, lPart.PhysPosX += lOffset, lPart.Length = H;
    lRest.Length = lOffset - k;
    lCut = new TKvCut(w.PosX + lOffset - k, w.PosY, cdVertical, w.Width);
  } else {
    lPart.PosY += lOffset, lPart.PhysPosY += lOffset, lPart.Width = H;
    lRest.Width = lOffset - k;
    lCut = new TKvCut(w.PosX, w.PosY + lOffset - k, cdHorizontal, w.Length);
  }
  if (!SatisfiesMinCutWidth(lRest.Length, lRest.Width) || !SatisfiesMinCutWidth(lPart.Length, lPart.Width) ||
      !IsReusableWasteRect(lPart.PosX, lPart.PosY, lPart.Width, lPart.Length)) {
    // The cut is in no list yet, so it is still owned here and has to be deleted.
    delete lCut;
    return false;
  }
  const TTotals lSaved = SaveTotals();
  theWaste[static_cast<std::size_t>(aIndex)] = lRest;
  theRecyclableWaste.push_back(lPart);
  lCut->theIndex = static_cast<std::int32_t>(theCuts.size());
  theCuts.push_back(lCut);
  (aAlongLength ? theVertCuts : theHorzCuts).push_back(lCut);
  RecalcFields();
  // Only shifts are tried here. When they fail they have put back their own changes, so just the
  // split itself remains to be undone.
  if (c.CutExcess > 0 && CheckCutExcessOverlapsPhys() && !TryFixMergedReusableOverrunByShifts(lPart)) {
    theWaste[static_cast<std::size_t>(aIndex)] = w;
    DetachCut(lCut);
    RenumberCuts();
    theRecyclableWaste.pop_back();
    // The totals as they were, not recounted: a failed split leaves the candidate as it found it.
    RestoreTotals(lSaved);
    return false;
  }
  double lValue = 0, lCost = 0;
  RecyclableAmounts(lPart, lValue, lCost);
  // The part no longer counts as plain waste, so its material price and disposal cost come off
  // again, while the fixed reuse cost and the length of the new cut are added. The rest keeps what
  // was booked for it as plain waste.
  const double a = static_cast<double>(AreaOf(lPart)) / cSquareMetre;
  theIncome += lValue;
  theCost += lCost + c.ReuseCost - (a * c.PricePerSqM + a * c.WeightOfSqM * c.UtilizationCostPerKg) +
             lCut->theLength / cMetre * c.CutCostPerMeter;
  theReuseCostOffset += lCost + c.ReuseCost;
  return true;
}

// --- Trimming the reusable strip at the right end ---

void TKvOstraCandidate::TrimRightReusableGaps() {
  TTrimPlan lPlan;
  if (!PlanTrim(lPlan) || !TrimPlanFits(lPlan)) return;
  TKvOstraCandidate lCopy(*this);
  // All changes are made on a copy, which replaces this candidate only with a strictly better
  // score. A build that fails halfway therefore costs nothing.
  if (lCopy.BuildTrimmedVariant(lPlan) && lCopy.GetScore() > GetScore()) SwapStateWith(lCopy);
}

// The full-height reusable strip at the right end, the cut before it, and where the cut could go: right of the
// pieces, leaving every reusable rectangle in between a usable part and every plain one its minimum width.
bool TKvOstraCandidate::PlanTrim(TTrimPlan& aPlan) const {
  const TKvConfiguration& c = Cfg();
  // Reusable waste that reaches this line belongs to the strip. With a sheet of 6000, a right
  // edging of 20 and a kerf of 4 the line is at 5976.
  const std::int32_t k = c.Kerf, lEdge = c.SheetLength - c.EdgingRight - k;
  bool lStrip = false;
  // T, B, X and R become the top, bottom, left and right of the box around all strip rectangles.
  // They start at the opposite extremes, so the first rectangle found sets each of them.
  std::int32_t T = std::numeric_limits<std::int32_t>::max(), X = T, B = std::numeric_limits<std::int32_t>::min(), R = B;
  for (const TKvWaste& w : theRecyclableWaste)
    if (w.PosX + w.Length >= lEdge) {
      lStrip = true;
      T = std::min(T, w.PosY);
      B = std::max(B, w.PosY + w.Width);
      R = std::max(R, w.PosX + w.Length);
      X = std::min(X, w.PosX);
    }
  if (!lStrip) return false;
  bool lCut = false, lNeedShift = false;
  std::int32_t lStart = std::numeric_limits<std::int32_t>::max(), lEnd = std::numeric_limits<std::int32_t>::min();
  std::int32_t lFirst = std::numeric_limits<std::int32_t>::max();
  for (const TKvCut* v : theVertCuts)
    if (v->thePosX == X - k && SpansOverlap(v->thePosY, std::int64_t{v->thePosY} + v->theLength, T, B)) {
      // The strip's cut may consist of several cuts on one line. They are treated as one from the
      // lowest start to the highest end, shifted if any of them is.
      lCut = true;
      lStart = std::min(lStart, v->thePosY);
      lEnd = std::max(lEnd, v->thePosY + v->theLength);
      lFirst = std::min(lFirst, v->theIndex);
      lNeedShift = lNeedShift || v->theNeedShift;
    }
  // The strip and its cut must span the whole sheet width, and the strip must reach the very end
  // of the sheet.
  if (!lCut || T != 0 || B != c.SheetWidth || lStart != 0 || lEnd != c.SheetWidth || R != c.SheetLength) return false;
  std::int32_t P = 0;
  for (const TKvOstraCandidatePiece& p : thePieces)
    if (SpansOverlap(p.GetPosY(), std::int64_t{p.GetPosY()} + p.GetWidth(), lStart, lEnd))
      P = std::max(P, p.GetPosX() + p.GetLength());
  if (P == 0) return false;
  std::int32_t s = P;
  for (const TKvWaste& w : theRecyclableWaste) {
    const std::int32_t lRight = w.PosX + w.Length;
    if (P >= lRight || lRight >= lEdge) continue;
    // If the width does not reach the longer minimum, the length that is left has to. With minima
    // of 1000 and 300, waste from 3000 that is 500 wide needs s at 4000 or more; if it is 1200
    // wide, 3300 is enough.
    const std::int32_t m =
        c.MinRecycleLongerDim > 0 && w.Width < c.MinRecycleLongerDim ? c.MinRecycleLongerDim : c.MinRecycleShorterDim;
    s = std::max(s, w.PosX + std::max(m, c.MinCutWidth));
  }
  if (c.MinCutWidth > 0)
    for (const TKvWaste& w : theWaste)
      if (w.PosX < P && P < w.PosX + w.Length) s = std::max(s, w.PosX + c.MinCutWidth);
  aPlan = TTrimPlan{s, T, B, X, lStart, lEnd, lFirst, lNeedShift};
  return true;
}

// No other cut too close to the new one, its shift (or a step right by the cut excess when the limits allow no
// shift more), and room for the strip.
bool TKvOstraCandidate::TrimPlanFits(TTrimPlan& aPlan) const {
  const TKvConfiguration& c = Cfg();
  const std::int32_t k = c.Kerf;
  // A reference into the plan: a step to the right made below is what BuildTrimmedVariant later
  // works with.
  std::int32_t& s = aPlan.S;
  for (const TKvCut* v : theVertCuts) {
    if (!SpansOverlap(v->thePosY, std::int64_t{v->thePosY} + v->theLength, aPlan.CutStart, aPlan.CutEnd)) continue;
    // The strip's present cut is no obstacle, because the new cut replaces it.
    if (v->thePosX == aPlan.X - k &&
        SpansOverlap(v->thePosY, std::int64_t{v->thePosY} + v->theLength, aPlan.T, aPlan.B))
      continue;
    // A cut exactly at s is allowed, since it is replaced by the new one. With s = 4000 and a kerf
    // of 4, lines from 3997 to 4003 other than 4000 rule the plan out.
    if (v->thePosX > s - k && v->thePosX < s + k && v->thePosX != s) return false;
  }
  // A horizontal cut that touches or crosses x = s within the new cut's span would overrun there,
  // so an unshifted cut needs protection.
  if (!aPlan.NeedShift && c.CutExcess >= 1 && std::any_of(theHorzCuts.begin(), theHorzCuts.end(), [&](const TKvCut* h) {
        return h->thePosX <= s && s <= std::int64_t{h->thePosX} + h->theLength && h->thePosY >= aPlan.CutStart &&
               h->thePosY < aPlan.CutEnd;
      })) {
    std::int32_t lTotal = 0, lHorz = 0, lVert = 0;
    CountShiftCuts(lTotal, lHorz, lVert);
    // A negative limit means no limit here. The horizontal limit is not asked, because the new cut
    // is vertical.
    if ((c.CutShiftTotalLimit < 0 || std::int64_t{lTotal} + 1 <= c.CutShiftTotalLimit) &&
        (c.CutShiftVertLimit < 0 || std::int64_t{lVert} + 1 <= c.CutShiftVertLimit))
      aPlan.NeedShift = true;
    else
      s += c.CutExcess;
  }
  // The strip needs the minimum cut width, or at least one unit, up to the sheet end. It must also
  // start left of the old strip, otherwise nothing would be gained.
  const std::int64_t lAfter = std::int64_t{s} + k;
  return !(c.MinCutWidth > 0 && lAfter + c.MinCutWidth > c.SheetLength) && lAfter + 1 <= c.SheetLength &&
         lAfter < aPlan.X;
}

// Must run on a copy: several of the returns with false come after waste and cuts have already
// been changed, and nothing is rolled back.
bool TKvOstraCandidate::BuildTrimmedVariant(const TTrimPlan& aPlan) {
  const TKvConfiguration& c = Cfg();
  const std::int32_t k = c.Kerf, s = aPlan.S;
  // Checks all waste that x = s would divide before anything is changed: each left part must keep
  // a permitted size, and a reusable one must stay reusable.
  for (const bool lRecyclable : {true, false})
    for (const TKvWaste& w : lRecyclable ? theRecyclableWaste : theWaste) {
      if (w.PosX >= s || s >= w.PosX + w.Length) continue;
      if (!SatisfiesMinCutWidth(s - w.PosX, w.Width)) return false;
      if (lRecyclable && !IsReusableWasteRect(w.PosX, w.PosY, w.Width, s - w.PosX)) return false;
    }
  // With s = 4000, a kerf of 4 and a sheet of 6000 the strip starts at 4004 and is 1996 long.
  const TKvWaste lStrip{s + k, aPlan.T, c.SheetLength - s - k, aPlan.B - aPlan.T, s + k, aPlan.T};
  if (!SatisfiesMinCutWidth(lStrip.Length, lStrip.Width)) return false;
  UnshareCuts();
  CutBackTrimmedWaste(s);
  // The new cut replaces the strip's cut in the order of cutting; when it also replaces or cuts back cuts made
  // earlier (a cut of the pieces at s, a horizontal cut across s), it comes before the first of them, so that the
  // order stays one the saw can follow.
  const std::int32_t lAt = std::min(aPlan.FirstCutIndex, CutBackTrimmedCuts(s));
  TKvCut* lCut = AddCut(s, aPlan.CutStart, aPlan.CutEnd - aPlan.CutStart, cdVertical);
  if (lCut == nullptr) return false;
  if (aPlan.NeedShift) {
    // Only the flag and the cost are set here; the shift counters are recounted from the cuts near
    // the end.
    lCut->theNeedShift = true;
    theCost += c.SegmentShiftCost;
  }
  // AddCut has put the cut last. It is moved only if it belongs earlier, and the vertical list is
  // then sorted by the new numbers so that both lists keep the same order.
  if (lAt < static_cast<std::int32_t>(theCuts.size()) - 1) {
    theCuts.pop_back();
    theCuts.insert(theCuts.begin() + lAt, lCut);
    RenumberCuts();
    std::stable_sort(theVertCuts.begin(), theVertCuts.end(),
                     [](const TKvCut* a, const TKvCut* b) { return a->theIndex < b->theIndex; });
  }
  // Pieces were only considered when the plan was made, so the strip is tested against the
  // finished layout before it is booked.
  if (!IsRectFree(lStrip.PosX, lStrip.PosY, lStrip.Width, lStrip.Length)) return false;
  // The strip has grown and may now exceed a maximum or cover a defect. In that case it is kept as
  // plain waste.
  const std::int32_t lShorter = std::min(lStrip.Length, lStrip.Width), lLonger = std::max(lStrip.Length, lStrip.Width);
  const bool lReusable =
      lShorter >= c.MinRecycleShorterDim && lLonger >= c.MinRecycleLongerDim &&
      (c.MaxRecycleShorterDim <= 0 || lShorter <= c.MaxRecycleShorterDim) &&
      (c.MaxRecycleLongerDim <= 0 || lLonger <= c.MaxRecycleLongerDim) &&
      (c.AllowDefectsInReusables || !IntersectsDefect(lStrip.PosX, lStrip.PosY, lStrip.Length, lStrip.Width));
  (lReusable ? theRecyclableWaste : theWaste).push_back(lStrip);
  if (lReusable)
    ApplyRecyclableAmounts(lStrip, 1);
  else
    ApplyPlainAmounts(lStrip, 1);
  RecalcFields();
  CountShiftCuts(theTotalShiftCount, theHorzShiftCount, theVertShiftCount);
  return NormalizeLayoutAfterAction(false, -1);
}

// Waste right of x = aS goes; waste across it keeps its left part.
void TKvOstraCandidate::CutBackTrimmedWaste(std::int32_t aS) {
  for (const bool lRecyclable : {true, false}) {
    std::vector<TKvWaste>& lList = lRecyclable ? theRecyclableWaste : theWaste;
    // Backwards, so that deletions do not make the loop skip an entry.
    for (auto i = static_cast<std::int32_t>(lList.size()); i-- > 0;) {
      TKvWaste& w = lList[static_cast<std::size_t>(i)];
      if (w.PosX < aS && aS < w.PosX + w.Length) {
        TKvWaste lLeft = w;
        lLeft.Length = aS - w.PosX;
        if (lRecyclable) {
          // The whole rectangle is booked out and its left part booked in before w is overwritten,
          // because w still has to hold the old size.
          ApplyRecyclableAmounts(w, -1);
          ApplyRecyclableAmounts(lLeft, 1);
        } else {
          ApplyPlainAmounts(w, -1);
          ApplyPlainAmounts(lLeft, 1);
        }
        w = lLeft;
      } else if (w.PosX >= aS) {
        if (lRecyclable)
          ApplyRecyclableAmounts(w, -1);
        else
          ApplyPlainAmounts(w, -1);
        ::DeleteWasteAt(lList, i);
      }
    }
  }
}

// Cuts at or right of x = aS go; horizontal cuts across it end at it. The lowest index of a cut removed or cut
// back (the number of cuts when none).
std::int32_t TKvOstraCandidate::CutBackTrimmedCuts(std::int32_t aS) {
  auto lFirst = static_cast<std::int32_t>(theCuts.size());
  // Runs from the end, so the last value given to lFirst is the lowest index. The cuts before it
  // are neither removed nor shortened, which keeps that index valid after the renumbering.
  for (auto i = lFirst; i-- > 0;) {
    TKvCut* lCut = CutAt(i);
    if (lCut->thePosX >= aS ||
        (lCut->theDirection == cdHorizontal && aS < std::int64_t{lCut->thePosX} + lCut->theLength))
      lFirst = i;
    if (lCut->thePosX >= aS) {
      ApplyCutAmounts(lCut->theLength, lCut->theNeedShift, -1);
      DetachCut(lCut);
    } else if (lCut->theDirection == cdHorizontal && aS < std::int64_t{lCut->thePosX} + lCut->theLength) {
      // Only the length beyond aS is booked out, and without a shift, since the cut itself stays.
      // A cut from 0 with a length of 6000 loses 2000 at aS = 4000.
      ApplyCutAmounts(lCut->thePosX + lCut->theLength - aS, false, -1);
      lCut->theLength = aS - lCut->thePosX;
      auto& lPoints = lCut->thePoints;
      // Points at aS or beyond lie outside the shortened cut, so they go with the part removed.
      lPoints.erase(std::remove_if(lPoints.begin(), lPoints.end(),
                                   [aS](const TKvCutPoint& aPoint) { return aPoint.Position >= aS; }),
                    lPoints.end());
    }
  }
  RenumberCuts();
  return lFirst;
}
