// The final validation of a finished candidate: rectangles, area balance, shift stage, waste sizes, defects,
// edging, bounded sides and the cuts' contacts.
#include "Ostra/Model/uKvOstraCandidate.h"

#include <algorithm>

#include <fmt/format.h>

#include "Ostra/Model/uKvOstraCandidateDetail.h"

using namespace ostra::candidate_detail;

// --- Final validation ---

namespace {

// Left, top, right and bottom edges. Neighbours that touch share an edge value, and 64 bits keep
// position plus length from overflowing.
struct TValidationRect {
  std::int64_t L, T, R, B;
};

// Pieces, plain waste, recyclable waste, then the cuts (kerf clamped at 0), as the checks number them.
std::vector<TValidationRect> CollectRects(const std::vector<TKvOstraCandidatePiece>& aPieces,
                                          const std::vector<TKvWaste>& aWaste, const std::vector<TKvWaste>& aRecyclable,
                                          const std::vector<TKvCut*>& aCuts, std::int32_t aKerf) {
  // The order fixes the numbers in the messages: with three pieces, two waste and one reusable
  // waste, rectangles 0 to 2 are pieces, 3 and 4 waste, 5 reusable waste, and the cuts start at 6.
  std::vector<TValidationRect> lRects;
  lRects.reserve(aPieces.size() + aWaste.size() + aRecyclable.size() + aCuts.size());
  for (const TKvOstraCandidatePiece& p : aPieces)
    lRects.push_back({p.GetPosX(), p.GetPosY(), std::int64_t{p.GetPosX()} + p.GetLength(),
                      std::int64_t{p.GetPosY()} + p.GetWidth()});
  for (const auto* lList : {&aWaste, &aRecyclable})
    for (const TKvWaste& w : *lList)
      lRects.push_back({w.PosX, w.PosY, std::int64_t{w.PosX} + w.Length, std::int64_t{w.PosY} + w.Width});
  const std::int64_t k = std::max(aKerf, 0);
  for (const TKvCut* c : aCuts) {
    // A cut spans its length along its direction and the kerf across it. One with neither
    // direction adds no rectangle, which would move the numbers of the cuts after it.
    if (c->GetDirection() == cdHorizontal)
      lRects.push_back({c->GetPosX(), c->GetPosY(), std::int64_t{c->GetPosX()} + c->GetLength(), c->GetPosY() + k});
    else if (c->GetDirection() == cdVertical)
      lRects.push_back({c->GetPosX(), c->GetPosY(), c->GetPosX() + k, std::int64_t{c->GetPosY()} + c->GetLength()});
  }
  return lRects;
}

}  // namespace

// Reports the first fault found, going by rectangle number: a rectangle is tested against the
// sheet, then against those after it, so a pair is compared once. Cuts take part with their kerf,
// so a piece reaching into a kerf is reported too.
std::string TKvOstraCandidate::ValidateRectangles() const {
  const TKvConfiguration& c = Cfg();
  const std::vector<TValidationRect> lRects = CollectRects(thePieces, theWaste, theRecyclableWaste, theCuts, c.Kerf);
  for (std::size_t i = 0; i < lRects.size(); ++i) {
    const TValidationRect& a = lRects[i];
    // Lying exactly on the sheet's border is allowed: on a sheet 6000 long, a right edge at 6000
    // passes and 6001 does not.
    if (a.L < 0 || a.T < 0 || a.R > c.SheetLength || a.B > c.SheetWidth)
      return fmt::format("Rectangle {} out of bounds: ({},{})-({},{}) sheet=({},{})", i, a.L, a.T, a.R, a.B,
                         c.SheetLength, c.SheetWidth);
    for (std::size_t j = i + 1; j < lRects.size(); ++j) {
      const TValidationRect& b = lRects[j];
      if (Overlaps(a.L, a.T, a.R, a.B, b.L, b.T, b.R, b.B))
        return fmt::format("Overlap between rect {} ({},{})-({},{}) and rect {} ({},{})-({},{})", i, a.L, a.T, a.R, a.B,
                           j, b.L, b.T, b.R, b.B);
    }
  }
  return "";
}

// The sums decide and the geometry merely explains. With a sheet field of 1000, reusable waste of
// 200 and a used field of 500, the tracked wasted field must be 300; the search for a gap starts
// when it is not.
std::string TKvOstraCandidate::ValidateAreaBalance() const {
  const TKvConfiguration& c = Cfg();
  const std::int64_t lComputed = c.SheetField - theRecyclableWasteField - theUsedField;
  if (theWastedField == lComputed) return "";
  const std::vector<TValidationRect> lRects = CollectRects(thePieces, theWaste, theRecyclableWaste, theCuts, c.Kerf);
  // The rectangle edges and the sheet's borders form a grid. Since no rectangle edge runs through
  // the inside of a cell, a cell is either wholly inside a rectangle or wholly outside it, and one
  // containing rectangle proves it covered.
  std::vector<std::int64_t> lXs = {0, c.SheetLength}, lYs = {0, c.SheetWidth};
  for (const TValidationRect& r : lRects) {
    lXs.insert(lXs.end(), {r.L, r.R});
    lYs.insert(lYs.end(), {r.T, r.B});
  }
  for (auto* lList : {&lXs, &lYs}) {
    std::sort(lList->begin(), lList->end());
    // Coordinates shared by several rectangles are merged, so that neighbouring grid lines differ
    // and the cells have an area.
    lList->erase(std::unique(lList->begin(), lList->end()), lList->end());
  }
  for (std::size_t i = 0; i + 1 < lXs.size(); ++i)
    for (std::size_t j = 0; j + 1 < lYs.size(); ++j) {
      const std::int64_t l = lXs[i], r = lXs[i + 1], t = lYs[j], b = lYs[j + 1];
      if (l >= r || t >= b) continue;
      const bool lCovered = std::any_of(lRects.begin(), lRects.end(), [&](const TValidationRect& x) {
        return x.L <= l && x.T <= t && x.R >= r && x.B >= b;
      });
      if (!lCovered)
        return fmt::format("Coverage gap ({},{})-({},{}): tracked={} computed={}", l, t, r, b, theWastedField,
                           lComputed);
    }
  // Reached when the sums disagree although the grid shows no gap, so no place can be named.
  return fmt::format("Coverage mismatch: tracked={} computed={}", theWastedField, lComputed);
}

// Counts the shifts from the flags on the cuts; whether the tracked counters agree is tested
// separately in ValidateDefectsAndCounters. An unnecessary shift is added to a limit or machine
// fault instead of being hidden by it.
std::string TKvOstraCandidate::ValidateShiftStage() {
  const TKvConfiguration& c = Cfg();
  std::int32_t lTotal = 0, lHorz = 0, lVert = 0;
  CountShiftCuts(lTotal, lHorz, lVert);
  std::int32_t lUnnecessary = -1;
  const bool lFound = FindUnnecessaryShift(lUnnecessary);
  std::string lResult;
  const auto lAppend = [&](const std::string& aText) { lResult += (lResult.empty() ? "" : "; ") + aText; };
  // With blade reach the machine fit and the total limit are both reported and the limits per
  // direction do not apply, as in IsShiftFeasibleForTotal. Without it the first limit exceeded is
  // the one named.
  if (c.BladeReachEnabled) {
    std::string lMsg;
    if (!CheckMachineFitSegLocal(lMsg))
      lResult = fmt::format("Machine fit: V={} H={} tot={} {}", lVert, lHorz, lTotal, lMsg);
    if (lTotal > c.CutShiftTotalLimit) lAppend(fmt::format("Total shifts {} > limit {}", lTotal, c.CutShiftTotalLimit));
  } else if (lTotal > c.CutShiftTotalLimit) {
    lResult = fmt::format("Total shifts {} > limit {}", lTotal, c.CutShiftTotalLimit);
  } else if (lHorz > c.CutShiftHorzLimit) {
    lResult = fmt::format("Horizontal shifts {} > limit {}", lHorz, c.CutShiftHorzLimit);
  } else if (lVert > c.CutShiftVertLimit) {
    lResult = fmt::format("Vertical shifts {} > limit {}", lVert, c.CutShiftVertLimit);
  }
  if (lFound) {
    // The message counts cuts from one, so the cut at place 4 appears as cut 5, while
    // ValidateCutsTouch and ValidateCollinearCuts print the place itself.
    const TKvCut& lCut = *CutAt(lUnnecessary);
    lAppend(fmt::format(
        "Unnecessary shift at cut {} ({},{} dir={} len={}): clearing NeedShift leaves the segment-local layout clean",
        lUnnecessary + 1, lCut.thePosX, lCut.thePosY, static_cast<int>(lCut.theDirection), lCut.theLength));
  }
  return lResult;
}

// Follows the rule of HasWasteBelowMinCutWidth but names the rectangle and the dimension at fault.
// Plain waste is gone through before reusable waste, and the number restarts at 0 in the second
// list.
std::string TKvOstraCandidate::ValidateWasteSizes() const {
  const std::int32_t m = Cfg().MinCutWidth;
  if (m <= 0) return "";
  for (const bool lRecyclable : {false, true}) {
    const std::vector<TKvWaste>& lList = lRecyclable ? theRecyclableWaste : theWaste;
    const char* lLabel = lRecyclable ? "Recyclable waste" : "Waste";
    for (std::size_t i = 0; i < lList.size(); ++i) {
      const TKvWaste& w = lList[i];
      if (w.Length > 0 && w.Length < m)
        return fmt::format("{} {} ({},{} {}x{}): length {} < MinCutWidth {}", lLabel, i, w.PosX, w.PosY, w.Length,
                           w.Width, w.Length, m);
      if (w.Width > 0 && w.Width < m)
        return fmt::format("{} {} ({},{} {}x{}): width {} < MinCutWidth {}", lLabel, i, w.PosX, w.PosY, w.Length,
                           w.Width, w.Width, m);
    }
  }
  return "";
}

std::string TKvOstraCandidate::ValidateDefectsAndCounters() const {
  // Pieces alone are tested against defects, so a defect lying in waste is accepted.
  if (Cfg().HasDefects)
    for (std::size_t i = 0; i < thePieces.size(); ++i) {
      const TKvOstraCandidatePiece& p = thePieces[i];
      if (IntersectsDefect(p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth()))
        return fmt::format("Piece {} ({},{} {}x{}) overlaps with a defect", i, p.GetPosX(), p.GetPosY(), p.GetLength(),
                           p.GetWidth());
    }
  // The counters are maintained step by step as shifts come and go, so a fresh count of the flags
  // reveals a change that was not tracked. The total is compared first, so a wrong total hides a
  // wrong direction count.
  std::int32_t lTotal = 0, lHorz = 0, lVert = 0;
  CountShiftCuts(lTotal, lHorz, lVert);
  if (theTotalShiftCount != lTotal)
    return fmt::format("TotalShiftCount mismatch: tracked={} recounted={}", theTotalShiftCount, lTotal);
  if (theHorzShiftCount != lHorz)
    return fmt::format("HorzShiftCount mismatch: tracked={} recounted={}", theHorzShiftCount, lHorz);
  if (theVertShiftCount != lVert)
    return fmt::format("VertShiftCount mismatch: tracked={} recounted={}", theVertShiftCount, lVert);
  return "";
}

// Pieces must stay out of the edging strips; reusable waste is held to its size limits alone here.
std::string TKvOstraCandidate::ValidateEdgingAndRecyclable() const {
  const TKvConfiguration& c = Cfg();
  if (c.EdgingLeft > 0 || c.EdgingTop > 0 || c.EdgingRight > 0 || c.EdgingBottom > 0)
    for (std::size_t i = 0; i < thePieces.size(); ++i) {
      const TKvOstraCandidatePiece& p = thePieces[i];
      const std::int64_t x = p.GetPosX(), y = p.GetPosY();
      const std::string lLabel = fmt::format("Piece {} ({},{} {}x{})", i, x, y, p.GetLength(), p.GetWidth());
      // A piece may begin or end exactly on the strip's border: on a sheet 6000 long with edgings
      // of 20, it may run from 20 to 5980.
      if (x < c.EdgingLeft) return fmt::format("{} intersects left edging strip (width {})", lLabel, c.EdgingLeft);
      if (x + p.GetLength() > c.SheetLength - c.EdgingRight)
        return fmt::format("{} intersects right edging strip (width {})", lLabel, c.EdgingRight);
      if (y < c.EdgingTop) return fmt::format("{} intersects top edging strip (width {})", lLabel, c.EdgingTop);
      if (y + p.GetWidth() > c.SheetWidth - c.EdgingBottom)
        return fmt::format("{} intersects bottom edging strip (width {})", lLabel, c.EdgingBottom);
    }
  if (!c.ReuseWaste) return "";
  for (std::size_t i = 0; i < theRecyclableWaste.size(); ++i) {
    const TKvWaste& w = theRecyclableWaste[i];
    // The limits ignore orientation: a waste of 300 by 800 and one of 800 by 300 are both judged
    // as 800 longer and 300 shorter.
    const std::int32_t lLonger = std::max(w.Length, w.Width), lShorter = std::min(w.Length, w.Width);
    const std::string lLabel = fmt::format("Recyclable waste {} ({},{} {}x{})", i, w.PosX, w.PosY, w.Length, w.Width);
    if (lLonger < c.MinRecycleLongerDim)
      return fmt::format("{}: longer dim {} < MinRecycleLongerDim {}", lLabel, lLonger, c.MinRecycleLongerDim);
    if (lShorter < c.MinRecycleShorterDim)
      return fmt::format("{}: shorter dim {} < MinRecycleShorterDim {}", lLabel, lShorter, c.MinRecycleShorterDim);
    // A maximum of zero or less means no upper bound, whereas the minimums above are compared as
    // they stand.
    if (c.MaxRecycleLongerDim > 0 && lLonger > c.MaxRecycleLongerDim)
      return fmt::format("{}: longer dim {} > MaxRecycleLongerDim {}", lLabel, lLonger, c.MaxRecycleLongerDim);
    if (c.MaxRecycleShorterDim > 0 && lShorter > c.MaxRecycleShorterDim)
      return fmt::format("{}: shorter dim {} > MaxRecycleShorterDim {}", lLabel, lShorter, c.MaxRecycleShorterDim);
  }
  return "";
}

// A single cut has to cover the whole side; two cuts that share it end to end do not count. The
// side may lie on either edge of the kerf, so with a kerf of 4 a cut at 500 bounds a side at 500
// or 504.
bool TKvOstraCandidate::SideBounded(bool aVertical, std::int32_t aPos, std::int32_t aFrom, std::int32_t aTo) const {
  const std::int64_t k = std::max(Cfg().Kerf, 0);
  for (const TKvCut* lCut : aVertical ? theVertCuts : theHorzCuts) {
    const std::int64_t q = aVertical ? lCut->thePosX : lCut->thePosY;
    const std::int64_t lStart = aVertical ? lCut->thePosY : lCut->thePosX;
    if ((aPos == q || aPos == q + k) && lStart <= aFrom && lStart + lCut->theLength >= aTo) return true;
  }
  return false;
}

std::string TKvOstraCandidate::ValidateSidesBounded() const {
  const TKvConfiguration& c = Cfg();
  // A side on the sheet's border needs no cut, which is why it is tested only when the rectangle
  // stops short of that border. The vertical sides run from y to y + w and the horizontal ones
  // from x to x + l.
  const auto lCheck = [&](const std::string& aLabel, std::int32_t x, std::int32_t y, std::int32_t l,
                          std::int32_t w) -> std::string {
    if (x > 0 && !SideBounded(true, x, y, y + w))
      return fmt::format("{}: left side at x={} not bounded by cut", aLabel, x);
    if (std::int64_t{x} + l < c.SheetLength && !SideBounded(true, x + l, y, y + w))
      return fmt::format("{}: right side at x={} not bounded by cut", aLabel, x + l);
    if (y > 0 && !SideBounded(false, y, x, x + l))
      return fmt::format("{}: top side at y={} not bounded by cut", aLabel, y);
    if (std::int64_t{y} + w < c.SheetWidth && !SideBounded(false, y + w, x, x + l))
      return fmt::format("{}: bottom side at y={} not bounded by cut", aLabel, y + w);
    return "";
  };
  // Pieces, plain waste and reusable waste are checked in turn and the first open side ends the
  // search. Numbers in the messages restart with each list.
  for (std::size_t i = 0; i < thePieces.size(); ++i) {
    const TKvOstraCandidatePiece& p = thePieces[i];
    const std::string lLabel =
        fmt::format("Piece {} ({},{} {}x{})", i, p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth());
    if (std::string r = lCheck(lLabel, p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth()); !r.empty()) return r;
  }
  for (const bool lRecyclable : {false, true}) {
    const std::vector<TKvWaste>& lList = lRecyclable ? theRecyclableWaste : theWaste;
    for (std::size_t i = 0; i < lList.size(); ++i) {
      const TKvWaste& w = lList[i];
      const std::string lLabel =
          fmt::format("{} {} ({},{} {}x{})", lRecyclable ? "Reusable" : "Waste", i, w.PosX, w.PosY, w.Length, w.Width);
      if (std::string r = lCheck(lLabel, w.PosX, w.PosY, w.Length, w.Width); !r.empty()) return r;
    }
  }
  return "";
}

std::string TKvOstraCandidate::ValidateCutsTouch() const {
  const std::int64_t k = std::max(Cfg().Kerf, 0);
  // The cuts are left out on purpose of the count: a cut that touches nothing but other cuts has
  // no adjacent piece or waste and must be reported.
  std::vector<TValidationRect> lElements = CollectRects(thePieces, theWaste, theRecyclableWaste, {}, 0);
  for (std::size_t i = 0; i < theCuts.size(); ++i) {
    const TKvCut& c = *theCuts[i];
    const bool lVertical = c.theDirection == cdVertical, lHorizontal = c.theDirection == cdHorizontal;
    const std::int64_t X = lVertical ? c.thePosX : c.thePosY, lStart = lVertical ? c.thePosY : c.thePosX;
    // A cut that is neither vertical nor horizontal fails without a look at the rectangles.
    const bool lTouches =
        (lVertical || lHorizontal) && std::any_of(lElements.begin(), lElements.end(), [&](const TValidationRect& e) {
          const std::int64_t lNear = lVertical ? e.L : e.T, lFar = lVertical ? e.R : e.B;
          const std::int64_t lFrom = lVertical ? e.T : e.L, lTo = lVertical ? e.B : e.R;
          // Either edge of the rectangle may lie on either edge of the kerf. The strict
          // comparisons below it demand a shared stretch, so a rectangle touching the cut's end at
          // a corner does not count.
          const bool lOnLine = lNear == X || lNear == X + k || lFar == X || lFar == X + k;
          return lOnLine && lFrom < lStart + c.theLength && lStart < lTo;
        });
    if (!lTouches)
      return fmt::format("Cut {} at ({},{}) length={} direction={} has no adjacent piece/waste", i, c.thePosX,
                         c.thePosY, c.theLength, static_cast<int>(c.theDirection));
  }
  return "";
}

// Compares the cuts pair by pair and skips the check when edge cuts are allowed. Only cuts of the
// same direction on exactly the same line can conflict.
std::string TKvOstraCandidate::ValidateCollinearCuts() const {
  if (Cfg().AllowEdgeCuts) return "";
  for (std::size_t i = 0; i < theCuts.size(); ++i)
    for (std::size_t j = i + 1; j < theCuts.size(); ++j) {
      const TKvCut &a = *theCuts[i], &b = *theCuts[j];
      if (a.theDirection != b.theDirection) continue;
      const bool h = a.theDirection == cdHorizontal;
      const std::int32_t lLineA = h ? a.thePosY : a.thePosX, lLineB = h ? b.thePosY : b.thePosX;
      const std::int64_t lA0 = h ? a.thePosX : a.thePosY, lB0 = h ? b.thePosX : b.thePosY;
      // Cuts that follow one another are accepted: 0 to 100 and 100 to 200 give 100 < 100, which
      // is false, while 0 to 100 and 90 to 200 overlap from 90 to 100.
      if (lLineA == lLineB && std::max(lA0, lB0) < std::min(lA0 + a.theLength, lB0 + b.theLength))
        return fmt::format("Collinear cuts {} and {} overlap at Pos={} (AllowEdgeCuts=False)", i, j, lLineA);
    }
  return "";
}

// Returns the first fault found, or an empty text when the stages pass. Rectangles come before the
// area balance, whose gap search assumes that they lie within the sheet.
std::string TKvOstraCandidate::ValidateFinishedCandidate() {
  const std::int64_t lWaste = theWasteField, lRecyclable = theRecyclableWasteField, lWasted = theWastedField,
                     lCutsLength = theCutsLength;
  // RecalcFields works the fields out afresh for the area balance. The guard puts the tracked
  // values back on whichever return is taken, so validating does not alter these four totals.
  const TKvScopeGuard lRestore([&] {
    theWasteField = lWaste;
    theRecyclableWasteField = lRecyclable;
    theWastedField = lWasted;
    theCutsLength = lCutsLength;
  });
  RecalcFields();
  for (auto lStage : {&TKvOstraCandidate::ValidateRectangles, &TKvOstraCandidate::ValidateAreaBalance})
    if (std::string r = (this->*lStage)(); !r.empty()) return r;
  // Called by name because it is not const, while the stages in the two lists are const and share
  // one pointer type.
  if (std::string r = ValidateShiftStage(); !r.empty()) return r;
  // Comes after the shift stage, so a broken limit or an unnecessary shift is reported ahead of
  // the overrun damage.
  if (Cfg().CutExcess > 0 && CheckCutExcessOverlapsPhys())
    return "Cut excess overlaps piece or reusable waste at true make time";
  for (auto lStage : {&TKvOstraCandidate::ValidateWasteSizes, &TKvOstraCandidate::ValidateDefectsAndCounters,
                      &TKvOstraCandidate::ValidateEdgingAndRecyclable, &TKvOstraCandidate::ValidateSidesBounded,
                      &TKvOstraCandidate::ValidateCutsTouch, &TKvOstraCandidate::ValidateCollinearCuts})
    if (std::string r = (this->*lStage)(); !r.empty()) return r;
  return "";
}
