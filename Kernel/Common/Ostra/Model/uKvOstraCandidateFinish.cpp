// Finished layouts: the totals saved and restored around a repair, and the merging of neighbouring waste.
#include "Ostra/Model/uKvOstraCandidate.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "Ostra/Model/uKvOstraCandidateDetail.h"

using namespace ostra::candidate_detail;

// --- Finished layouts: waste merging, reusable-gap trimming, remnant repairs and promotion ---

namespace {

// Serialises the runaway reports of merging threads: each report is one block on standard error.
std::mutex gMergeReportLock;

}  // namespace

// The values go in by position, while RestoreTotals reads them back by name. A reordering of the
// members of TTotals must be repeated here, or two numbers of the same type change places without
// a compile error.
TKvOstraCandidate::TTotals TKvOstraCandidate::SaveTotals() const {
  return TTotals{theWasteField,     theWastedField,    theRecyclableWasteField, theCutsLength,
                 theCost,           theIncome,         theReuseCostOffset,      theTotalShiftCount,
                 theHorzShiftCount, theVertShiftCount, theMaxShiftedX,          theMaxShiftedY};
}

// Puts back the running numbers only. Waste lists, cut flags and cut points stay as they are, so a
// caller that undoes a step must reverse those itself, as CommitMerge does by popping the joined
// waste first.
void TKvOstraCandidate::RestoreTotals(const TTotals& aTotals) {
  theWasteField = aTotals.WasteField;
  theWastedField = aTotals.WastedField;
  theRecyclableWasteField = aTotals.RecyclableWasteField;
  theCutsLength = aTotals.CutsLength;
  theCost = aTotals.Cost;
  theIncome = aTotals.Income;
  theReuseCostOffset = aTotals.ReuseCostOffset;
  theTotalShiftCount = aTotals.TotalShifts;
  theHorzShiftCount = aTotals.HorzShifts;
  theVertShiftCount = aTotals.VertShifts;
  theMaxShiftedX = aTotals.MaxShiftedX;
  theMaxShiftedY = aTotals.MaxShiftedY;
}

// A new cut records its junctions on the cuts it meets; a repair that takes the cut back puts their points back.
std::vector<std::vector<TKvCutPoint>> TKvOstraCandidate::SaveCutPoints() const {
  std::vector<std::vector<TKvCutPoint>> lPoints;
  lPoints.reserve(theCuts.size());
  for (const TKvCut* lCut : theCuts) lPoints.push_back(lCut->thePoints);
  return lPoints;
}

// Points are matched to cuts by index, so the cuts that were saved must still stand in the same
// order at the front of the list. Cuts beyond the saved count keep their points.
void TKvOstraCandidate::RestoreCutPoints(const std::vector<std::vector<TKvCutPoint>>& aPoints) {
  for (std::size_t i = 0; i < aPoints.size() && i < theCuts.size(); ++i) theCuts[i]->thePoints = aPoints[i];
}

// Books a plain waste rectangle with aSign 1 and takes it out with -1. With 0.5 square metres, a
// price of 10, a weight of 25 per square metre and a disposal cost of 0.1 per kg, the cost moves
// by 0.5 * 10 + 0.5 * 25 * 0.1 = 6.25.
void TKvOstraCandidate::ApplyPlainAmounts(const TKvWaste& aWaste, int aSign) {
  const TKvConfiguration& c = Cfg();
  const std::int64_t A = AreaOf(aWaste);
  const double a = static_cast<double>(A) / cSquareMetre;
  theWasteField += aSign * A;
  theWastedField += aSign * A;
  theCost += aSign * (a * c.PricePerSqM + a * c.WeightOfSqM * c.UtilizationCostPerKg);
}

void TKvOstraCandidate::RecyclableAmounts(const TKvWaste& aWaste, double& aValue, double& aCost) const {
  std::int64_t lClusterArea = 0;
  const std::int32_t lClusters =
      CountDefectClusters(TRect{aWaste.PosX, aWaste.PosY, aWaste.Length, aWaste.Width}, lClusterArea);
  CalcReusableWasteValue(lClusters, static_cast<double>(lClusterArea) / cSquareMetre,
                         static_cast<double>(AreaOf(aWaste)) / cSquareMetre, aValue, aCost);
}

// The value is worked out anew on each call, so a removal cancels the earlier booking only if the
// rectangle, the defects and the configuration are the same as then. The cost and its offset move
// by the same amount, which keeps their difference free of reuse costs.
void TKvOstraCandidate::ApplyRecyclableAmounts(const TKvWaste& aWaste, int aSign) {
  double lValue = 0, lCost = 0;
  RecyclableAmounts(aWaste, lValue, lCost);
  theRecyclableWasteField += aSign * AreaOf(aWaste);
  theIncome += aSign * lValue;
  theCost += aSign * (lCost + Cfg().ReuseCost);
  theReuseCostOffset += aSign * (lCost + Cfg().ReuseCost);
}

// The kerf strip counts as wasted area but not as waste field: a 2 m cut with a 4 mm kerf adds
// 0.008 square metres. aNeedShift charges only the shift's cost; the shift counters are left to
// the caller.
void TKvOstraCandidate::ApplyCutAmounts(std::int32_t aLength, bool aNeedShift, int aSign) {
  const TKvConfiguration& c = Cfg();
  const std::int64_t lKerfArea = static_cast<std::int64_t>(aLength) * std::max(c.Kerf, 0);
  const double b = static_cast<double>(lKerfArea) / cSquareMetre;
  theCutsLength += aSign * aLength;
  theWastedField += aSign * lKerfArea;
  theCost += aSign * (aLength / cMetre * c.CutCostPerMeter + b * c.PricePerSqM +
                      b * c.WeightOfSqM * c.UtilizationCostPerKg + (aNeedShift ? c.SegmentShiftCost : 0.0));
}

// Takes a cut out of the lists and releases it; the caller renumbers. Needs unshared cuts.
void TKvOstraCandidate::DetachCut(TKvCut* aCut) {
  auto& lSublist = aCut->theDirection == cdHorizontal ? theHorzCuts : theVertCuts;
  lSublist.erase(std::remove(lSublist.begin(), lSublist.end(), aCut), lSublist.end());
  theCuts.erase(std::remove(theCuts.begin(), theCuts.end(), aCut), theCuts.end());
  // Segments point at their border cuts without a list lookup, so each border that names this cut
  // is cleared before the cut is released.
  const auto lForget = [aCut](TKvSegment& s) {
    for (TKvCut** lBorder : {&s.theLeftCut, &s.theTopCut, &s.theRightCut, &s.theBottomCut})
      if (*lBorder == aCut) *lBorder = nullptr;
  };
  for (auto& lSegment : theSegments) lForget(*lSegment);
  if (theSegment) lForget(*theSegment);
  ReleaseCut(aCut);
}

// Cuts go from the end, so the first aCount keep their order and indices, which is what
// RestoreCutPoints relies on. Totals are not touched; the caller restores them.
void TKvOstraCandidate::DropCutsFrom(std::size_t aCount) {
  while (theCuts.size() > aCount) DetachCut(theCuts.back());
  RenumberCuts();
}

// One shift more (aSign 1) or less (-1) on a cut of the unshared list: its flag, the counters and the cost.
void TKvOstraCandidate::AddShift(TKvCut* aCut, int aSign) {
  // The counters move on every call, whatever the flag was before. Call it only when the flag
  // really changes, or the same shift is counted and charged twice.
  aCut->theNeedShift = aSign > 0;
  theTotalShiftCount += aSign;
  (aCut->theDirection == cdHorizontal ? theHorzShiftCount : theVertShiftCount) += aSign;
  theCost += aSign * Cfg().SegmentShiftCost;
}

// --- Merging ---

std::int32_t TKvOstraCandidate::MergeWasteSeparatedOnlyByWasteCut() {
  constexpr std::int32_t cMaxPasses = 1000;
  // Merging sets shift flags on cuts and releases cuts, so this candidate needs its own copies
  // before the first attempt.
  UnshareCuts();
  std::int32_t lMerges = 0, lPasses = 0;
  // A merge can create a rectangle that now matches a neighbour across a cut already refused, so
  // passes repeat until one of them merges nothing.
  for (bool lMerged = true; lMerged;) {
    if (lPasses == cMaxPasses) {
      ReportMergeRunaway(lPasses + 1, lMerges);
      break;
    }
    ++lPasses;
    lMerged = false;
    // Running backwards keeps the lower indices valid when a merge removes a cut and renumbers the
    // rest. The size is tested again before each attempt because the list shrinks during the pass.
    for (auto i = static_cast<std::int32_t>(theCuts.size()); i-- > 0;)
      if (i < static_cast<std::int32_t>(theCuts.size()) && TryMergeWasteAt(i)) {
        lMerged = true;
        ++lMerges;
      }
  }
  if (lMerges > 0 && Cfg().CutExcess > 0) {
    RepairRecyclableWasteShiftViolations(true);
    SyncShiftTrackingWithCuts(true);
  }
  // Runs even when nothing was merged, and replaces reliance on the sums that the merges kept step
  // by step.
  RecalcFields();
  return lMerges;
}

void TKvOstraCandidate::ReportMergeRunaway(std::int32_t aPasses, std::int32_t aMerges) const {
  std::string lText = fmt::format("MergeWaste runaway passes={} cuts={} merges={}\n", aPasses, theCuts.size(), aMerges);
  for (std::size_t i = 0; i < theCuts.size(); ++i) {
    const TKvCut& c = *theCuts[i];
    lText += fmt::format("  runaway-cut {} dir={} pos=({},{}) len={} ns={}\n", i, static_cast<int>(c.theDirection),
                         c.thePosX, c.thePosY, c.theLength, c.theNeedShift ? 1 : 0);
  }
  lText += fmt::format("  runaway-rects waste={} recyclable={} pieces={}\n", theWaste.size(), theRecyclableWaste.size(),
                       thePieces.size());
  // Standard output may carry the engine's result: the report goes to standard error, whole.
  const std::lock_guard lLock(gMergeReportLock);
  std::fwrite(lText.data(), 1, lText.size(), stderr);
  std::fflush(stderr);
}

// The checks fill the plan in stages, each using what the one before found, and a refusal leaves
// the layout as it was. Only CommitMerge changes it for good. Cuts that carry a shift or must keep
// their waste apart are refused at once.
bool TKvOstraCandidate::TryMergeWasteAt(std::int32_t aCutIndex) {
  TKvCut& lCut = *CutAt(aCutIndex);
  if (lCut.theNeedShift || lCut.thePreserveWasteSeparation) return false;
  if (lCut.theDirection != cdHorizontal && lCut.theDirection != cdVertical) return false;
  TMergePlan lPlan;
  lPlan.Cut = &lCut;
  if (!FindMergeNeighbours(lCut, lPlan)) return false;
  const TRect& r = lPlan.Joined;
  lPlan.Recyclable = IsReusableWasteRect(r.X, r.Y, r.W, r.L);
  // A reusable rectangle is never given up for a joined one that does not qualify. If just one of
  // the two is reusable, the joined rectangle must also be free of defects.
  if ((lPlan.Before.Recyclable || lPlan.After.Recyclable) && !lPlan.Recyclable) return false;
  if (lPlan.Before.Recyclable != lPlan.After.Recyclable && IntersectsDefect(r.X, r.Y, r.L, r.W)) return false;
  if (!FindMergeBorderCuts(lPlan) || !PlanMergeShifts(lPlan)) return false;
  CommitMerge(lPlan);
  return true;
}

// Exactly one waste rectangle ends at the cut and one starts beyond its kerf, both over the whole cut and of the
// same extent across it; the joined rectangle, over the edging strips it borders.
bool TKvOstraCandidate::FindMergeNeighbours(const TKvCut& aCut, TMergePlan& aPlan) const {
  const std::int64_t k = std::max(Cfg().Kerf, 0);
  const bool h = aCut.theDirection == cdHorizontal;
  const std::int64_t lStart = h ? aCut.thePosX : aCut.thePosY, lEnd = lStart + aCut.theLength;
  const std::int64_t lLine = h ? aCut.thePosY : aCut.thePosX;
  std::int32_t lBefore = 0, lAfter = 0;
  for (const bool lRecyclable : {false, true}) {
    const std::vector<TKvWaste>& lList = lRecyclable ? theRecyclableWaste : theWaste;
    for (std::size_t i = 0; i < lList.size(); ++i) {
      const TKvWaste& w = lList[i];
      const std::int64_t lFrom = h ? w.PosX : w.PosY, lTo = lFrom + (h ? w.Length : w.Width);
      if (lFrom > lStart || lTo < lEnd) continue;
      const std::int64_t lNear = h ? w.PosY : w.PosX, lFar = lNear + (h ? w.Width : w.Length);
      const TWasteRef lRef{lRecyclable, static_cast<std::int32_t>(i)};
      // Every match is counted but only the first is kept; a second one makes the count 2 and the
      // cut is refused below. For a horizontal cut at 1000 with kerf 4, the near waste must end at
      // 1000 and the far one start at 1004.
      if (lFar == lLine && ++lBefore == 1) aPlan.Before = lRef;
      if (lNear == lLine + k && ++lAfter == 1) aPlan.After = lRef;
    }
  }
  if (lBefore != 1 || lAfter != 1) return false;
  const auto lAt = [this](const TWasteRef& aRef) -> const TKvWaste& {
    return (aRef.Recyclable ? theRecyclableWaste : theWaste)[static_cast<std::size_t>(aRef.Index)];
  };
  const TKvWaste &a = lAt(aPlan.Before), &b = lAt(aPlan.After);
  if (h ? (a.PosX != b.PosX || a.Length != b.Length) : (a.PosY != b.PosY || a.Width != b.Width)) return false;
  // The joined extent takes in the kerf of the removed cut: a rectangle at 600 with width 400 and
  // one at 1004 with width 296 give 1300 - 600 = 700, that is 400 + 4 + 296.
  aPlan.Joined = h ? TRect{a.PosX, a.PosY, a.Length, b.PosY + b.Width - a.PosY}
                   : TRect{a.PosX, a.PosY, b.PosX + b.Length - a.PosX, a.Width};
  aPlan.Joined = ExtendRectToEdging(aPlan.Joined);
  return true;
}

// The cuts along the joined rectangle's sides (top, bottom, left, right); a side may have none, never two.
bool TKvOstraCandidate::FindMergeBorderCuts(TMergePlan& aPlan) const {
  const std::int32_t k = std::max(Cfg().Kerf, 0);
  const TRect& r = aPlan.Joined;
  const auto lTake = [&](TKvCut* aCut, std::int32_t aSide) {
    if (aPlan.Border[aSide] != nullptr && aPlan.Border[aSide] != aCut) return false;
    aPlan.Border[aSide] = aCut;
    return true;
  };
  for (TKvCut* c : theHorzCuts) {
    if (c == aPlan.Cut || !c->HasPointsBetween(r.X, r.X + r.L)) continue;
    // A cut before the rectangle touches it with the far edge of its kerf, a cut after it with its
    // own line. Hence the kerf is added for the top and left sides only.
    if (c->thePosY + k == r.Y && !lTake(c, 0)) return false;
    if (c->thePosY == r.Y + r.W && !lTake(c, 1)) return false;
  }
  for (TKvCut* c : theVertCuts) {
    if (c == aPlan.Cut || !c->HasPointsBetween(r.Y, r.Y + r.W)) continue;
    if (c->thePosX + k == r.X && !lTake(c, 2)) return false;
    if (c->thePosX == r.X + r.L && !lTake(c, 3)) return false;
  }
  return true;
}

// A border cut not yet shifted needs a shift after the merge when a cut meets it from outside over a reusable
// joined rectangle, or when a piece or reusable waste lies in the reach of its overrun.
bool TKvOstraCandidate::BorderCutNeedsShift(const TMergePlan& aPlan, std::int32_t aSide) const {
  // The caller must have found a cut on this side. Sides 0 and 1 are horizontal cuts, 2 and 3
  // vertical ones; even sides lie before the rectangle, odd ones after it.
  const TKvConfiguration& c = Cfg();
  const std::int64_t k = std::max(c.Kerf, 0), E = c.CutExcess;
  const TKvCut& b = *aPlan.Border[aSide];
  const TRect& r = aPlan.Joined;
  const std::int64_t x0 = r.X, y0 = r.Y, x1 = std::int64_t{r.X} + r.L, y1 = std::int64_t{r.Y} + r.W;
  if (aPlan.Recyclable) {
    const bool lVerticalBorder = aSide >= 2;
    for (const TKvCut* m : lVerticalBorder ? theHorzCuts : theVertCuts) {
      if (m == aPlan.Cut) continue;
      const std::int64_t lStart = lVerticalBorder ? m->thePosX : m->thePosY, lEnd = lStart + m->theLength;
      const std::int64_t lAcross = lVerticalBorder ? m->thePosY : m->thePosX;
      const std::int64_t lLine = lVerticalBorder ? b.thePosX : b.thePosY;
      // A cut coming from outside ends at the line of a top or left border, but starts behind the
      // kerf of a bottom or right one: with a bottom border at 2000 and kerf 4, a vertical cut
      // starting at 2004 meets it.
      const bool lMeets = aSide % 2 == 0 ? lEnd == lLine : lStart == lLine + k;
      if (lMeets && lAcross >= (lVerticalBorder ? y0 : x0) && lAcross < (lVerticalBorder ? y1 : x1)) return true;
    }
  }
  // The reach of the overrun: x from..to, y from..to (open).
  std::int64_t z[4];
  switch (aSide) {
    case 0: z[0] = x1, z[1] = x1 + k, z[2] = y0 - E, z[3] = y0; break;
    case 1: z[0] = x1, z[1] = x1 + k, z[2] = y1, z[3] = y1 + E; break;
    case 2: z[0] = x0 - E, z[1] = x0, z[2] = y1, z[3] = y1 + k; break;
    default: z[0] = x1, z[1] = x1 + E, z[2] = y1, z[3] = y1 + k; break;
  }
  // z holds both x bounds and then both y bounds, while Overlaps wants left, top, right, bottom,
  // hence the order 0, 2, 1, 3. Plain waste is not tested, so an overrun into it asks for no
  // shift.
  for (const TKvOstraCandidatePiece& p : thePieces)
    if (Overlaps(p.GetPosX(), p.GetPosY(), std::int64_t{p.GetPosX()} + p.GetLength(),
                 std::int64_t{p.GetPosY()} + p.GetWidth(), z[0], z[2], z[1], z[3]))
      return true;
  for (const TKvWaste& w : theRecyclableWaste)
    if (Overlaps(w.PosX, w.PosY, std::int64_t{w.PosX} + w.Length, std::int64_t{w.PosY} + w.Width, z[0], z[2], z[1],
                 z[3]))
      return true;
  return false;
}

bool TKvOstraCandidate::PlanMergeShifts(TMergePlan& aPlan) {
  const TKvConfiguration& c = Cfg();
  aPlan.Total = theTotalShiftCount;
  aPlan.Horz = theHorzShiftCount;
  aPlan.Vert = theVertShiftCount;
  bool lNew = false;
  for (std::int32_t lSide = 0; lSide < 4; ++lSide) {
    TKvCut* b = aPlan.Border[lSide];
    if (b == nullptr) continue;
    // Starting from the present flag lets CommitMerge write Need back for every border without
    // losing a shift that was already there.
    aPlan.Need[lSide] = b->theNeedShift;
    if (c.CutExcess <= 0 || b->theNeedShift || !BorderCutNeedsShift(aPlan, lSide)) continue;
    aPlan.Need[lSide] = lNew = true;
    ++aPlan.Total;
    ++(lSide < 2 ? aPlan.Horz : aPlan.Vert);
  }
  if (!IsShiftFeasibleForTotal(aPlan.Total, aPlan.Horz, aPlan.Vert)) return false;
  if (!c.BladeReachEnabled || c.CutExcess <= 0 || !lNew) return true;
  // The machine check sees the new shifts for one call; then the plan is put back as it was.
  const std::int32_t lCounts[3] = {theTotalShiftCount, theHorzShiftCount, theVertShiftCount};
  bool lWas[4] = {false, false, false, false};
  for (std::int32_t lSide = 0; lSide < 4; ++lSide)
    if (TKvCut* b = aPlan.Border[lSide]) {
      lWas[lSide] = b->theNeedShift;
      b->theNeedShift = aPlan.Need[lSide];
    }
  theTotalShiftCount = aPlan.Total;
  theHorzShiftCount = aPlan.Horz;
  theVertShiftCount = aPlan.Vert;
  const bool lFits = CheckShiftAreaPhys();
  for (std::int32_t lSide = 0; lSide < 4; ++lSide)
    if (TKvCut* b = aPlan.Border[lSide]) b->theNeedShift = lWas[lSide];
  theTotalShiftCount = lCounts[0];
  theHorzShiftCount = lCounts[1];
  theVertShiftCount = lCounts[2];
  // The second call's result is dropped. It runs with the old flags and counters back in place, so
  // that any state the check keeps matches the unchanged layout again.
  if (!lFits) CheckShiftAreaPhys();
  return lFits;
}

void TKvOstraCandidate::CommitMerge(TMergePlan& aPlan) {
  const TKvConfiguration& c = Cfg();
  const auto lListOf = [this](const TWasteRef& aRef) -> std::vector<TKvWaste>& {
    return aRef.Recyclable ? theRecyclableWaste : theWaste;
  };
  // Copied because the list entry is deleted below, while its physical offset is still needed for
  // the joined rectangle.
  const TKvWaste lBefore = lListOf(aPlan.Before)[static_cast<std::size_t>(aPlan.Before.Index)];
  TWasteRef lFirst = aPlan.Before, lSecond = aPlan.After;
  // With both rectangles in one list, the higher index goes first: deleting 5 and then 2 works,
  // but deleting 2 first would move the other to 4.
  if (lFirst.Recyclable == lSecond.Recyclable && lFirst.Index < lSecond.Index) std::swap(lFirst, lSecond);
  for (const TWasteRef& lRef : {lFirst, lSecond}) {
    std::vector<TKvWaste>& lList = lListOf(lRef);
    const TKvWaste w = lList[static_cast<std::size_t>(lRef.Index)];
    if (lRef.Recyclable)
      ApplyRecyclableAmounts(w, -1);
    else
      ApplyPlainAmounts(w, -1);
    ::DeleteWasteAt(lList, lRef.Index);
  }
  // The cut's length is read here, so this must come before DetachCut releases the cut.
  ApplyCutAmounts(aPlan.Cut->theLength, aPlan.Cut->theNeedShift, -1);
  DetachCut(aPlan.Cut);
  RenumberCuts();
  for (std::int32_t lSide = 0; lSide < 4; ++lSide)
    if (TKvCut* b = aPlan.Border[lSide]) b->theNeedShift = aPlan.Need[lSide];
  // Charges only the added shifts, so it must run before the counter is overwritten: going from 3
  // to 5 shifts costs two.
  theCost += (aPlan.Total - theTotalShiftCount) * c.SegmentShiftCost;
  theTotalShiftCount = aPlan.Total;
  theHorzShiftCount = aPlan.Horz;
  theVertShiftCount = aPlan.Vert;
  // The extent can only grow here. A sheet length of 6000 with two vertical shifts and an excess
  // of 100 gives 6200; the sum is formed in 64 bits before it is narrowed.
  theMaxShiftedX = static_cast<std::int32_t>(
      std::max<std::int64_t>(theMaxShiftedX, std::int64_t{c.SheetLength} + std::int64_t{aPlan.Vert} * c.CutExcess));
  theMaxShiftedY = static_cast<std::int32_t>(
      std::max<std::int64_t>(theMaxShiftedY, std::int64_t{c.SheetWidth} + std::int64_t{aPlan.Horz} * c.CutExcess));
  const TRect& r = aPlan.Joined;
  // The joined rectangle takes over the offset between physical and plan position of the near one:
  // with that at 500 and physically at 620, a joined X of 480 becomes 600.
  TKvWaste lJoined{r.X, r.Y, r.L, r.W, r.X + lBefore.PhysPosX - lBefore.PosX, r.Y + lBefore.PhysPosY - lBefore.PosY};
  if (aPlan.Recyclable) {
    // Saved after the old rectangles, the cut and the shifts are booked, so a restore undoes only
    // the reusable booking of the joined rectangle and the merge itself stands.
    const TTotals lSaved = SaveTotals();
    theRecyclableWaste.push_back(lJoined);
    ApplyRecyclableAmounts(lJoined, 1);
    if (c.CutExcess <= 0 || RepairMergedReusableOverrun(lJoined)) return;
    theRecyclableWaste.pop_back();
    RestoreTotals(lSaved);
  }
  // Reached by a joined rectangle that is not reusable and by a reusable one whose repair failed;
  // the latter is kept as plain waste.
  theWaste.push_back(lJoined);
  ApplyPlainAmounts(lJoined, 1);
}
