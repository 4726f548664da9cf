/*
 * Judges whether a stripe may stand at a given offset along the sheet. StateCutRulesOk fixes the
 * stripe's extent and place, then passes the state's cuts, the boundary cuts and the edge trims
 * through one growing list, so that a later cut is compared with those kept before it.
 * CleanCachedCandidateRulesOk takes a shorter way for plain sheets and otherwise turns the
 * candidate back into a state for the full check. Positions are relative to the stripe; its offset
 * is added for the sheet's edges, and the inner offset too for margins and defects.
 */
#include "Stripes/Search/uKvStripeCutRules.h"

#include <algorithm>

#include "Stripes/Model/uKvStripGeometry.h"
#include "Stripes/Search/uKvStripOptimizer.h"

using namespace strip;

TKvStripeCutRules::TKvStripeCutRules(const TKvStripOptimizer& aOpt, std::int32_t aWidth, std::int32_t aXOffset)
    : theOpt(aOpt), theWidth(aWidth), theXOffset(aXOffset) {}

// The kerf alone calls for checks only where edge cuts are not allowed, and defects only with a
// pass-through length, because only then can a stripe be moved after its items were placed.
bool TKvStripeCutRules::NothingToCheck() const {
  const TKvStripOptimizer& o = theOpt;
  const bool lMargin =
      o.EdgeCutMarginLeft >= 1 || o.EdgeCutMarginTop >= 1 || o.EdgeCutMarginRight >= 1 || o.EdgeCutMarginBottom >= 1;
  return !lMargin && o.theMinCutDistance < 1 && o.theMinCutSize < 1 && !(o.theKerf >= 1 && !o.AllowEdgeCuts) &&
         !(!o.theDefects.empty() && o.MaxPassThroughLength >= 1);
}

std::vector<TWasteRect> TKvStripeCutRules::BuildWaste(const std::vector<TFreeRect>& aFree,
                                                      const std::vector<TFreeRect>& aForced,
                                                      std::int32_t aFinalWidth) const {
  const TKvStripOptimizer& o = theOpt;
  std::vector<TWasteRect> lWaste;
  const auto lAdd = [&](const TFreeRect& aRect, bool aForcedRect) {
    if (aRect.W <= 0 || aRect.H <= 0) return;
    std::int64_t lRight = std::min<std::int64_t>(static_cast<std::int64_t>(aRect.X) + aRect.W, aFinalWidth);
    // A forced rectangle may take over a last gap no wider than the kerf: with kerf 4 and final
    // width 100, one ending at 97 is stretched to 100, while one ending at 95 stays as it is.
    if (aForcedRect && aRect.AbsorbTrailingKerf && o.theKerf > 0 && lRight < aFinalWidth &&
        aFinalWidth - lRight <= o.theKerf)
      lRight = aFinalWidth;
    const auto lW = static_cast<std::int32_t>(lRight - aRect.X);
    // A rectangle that starts at or past the final width has nothing left after clipping and is
    // dropped.
    if (lW <= 0) return;
    TWasteRect r{aRect.X, aRect.Y, lW, aRect.H, false, wcPureWaste, false};
    r.WasteClass =
        ClassifyWaste(r.W, r.H, o.MinShorterRecycle, o.MinLongerRecycle, o.PrefShorterRecycle, o.PrefLongerRecycle);
    r.IsReusable = r.WasteClass != wcPureWaste;
    lWaste.push_back(r);
  };
  for (const TFreeRect& lRect : aFree) lAdd(lRect, false);
  for (const TFreeRect& lRect : aForced) lAdd(lRect, true);
  return lWaste;
}

// An edge with edging has no margin of its own here. With a sheet 3000 long and a right margin of
// 10, a cut at 2990 passes and one at 2995 fails.
bool TKvStripeCutRules::MarginOk(bool aVertical, std::int64_t aPhysical) const {
  const TKvStripOptimizer& o = theOpt;
  if (aVertical) {
    if (o.theEdgLeft == 0 && o.EdgeCutMarginLeft > 0 && aPhysical < o.EdgeCutMarginLeft) return false;
    return !(o.theEdgRight == 0 && o.EdgeCutMarginRight > 0 && o.theSheetLengthPhy - aPhysical < o.EdgeCutMarginRight);
  }
  if (o.theEdgTop == 0 && o.EdgeCutMarginTop > 0 && aPhysical < o.EdgeCutMarginTop) return false;
  return !(o.theEdgBottom == 0 && o.EdgeCutMarginBottom > 0 && o.theSheetWidthPhy - aPhysical < o.EdgeCutMarginBottom);
}

// Position 0 lies on the near edge and passes that side. The near side is held to the minimum cut
// size alone, the far side to the full distance rules; edging on a side lifts its test.
bool TKvStripeCutRules::CutToEdgesOk(bool aVertical, std::int64_t aPos) const {
  const TKvStripOptimizer& o = theOpt;
  const bool lNearEdging = aVertical ? o.theEdgLeft > 0 : o.theEdgTop > 0;
  const bool lFarEdging = aVertical ? o.theEdgRight > 0 : o.theEdgBottom > 0;
  const std::int64_t lFar = aVertical ? o.theSheetLength : o.theSheetWidth;
  if (!lNearEdging && aPos > 0 && aPos < o.theMinCutSize) return false;
  if (lFarEdging || aPos > lFar) return true;
  return ClearDistanceOk(aPos, lFar, o.CutRules());
}

bool TKvStripeCutRules::ParallelCutOk(std::int64_t aP1, std::int64_t aP2) const {
  // Two cuts on the same line count as one cut, so a zero distance is no breach.
  if (aP1 == aP2) return true;
  return ClearDistanceOk(std::min(aP1, aP2), std::max(aP1, aP2), theOpt.CutRules());
}

// Cuts compete only if they run the same way and their spans overlap. A refused cut is not added,
// and the margin is judged at a separate position because the cut itself is in stripe coordinates.
bool TKvStripeCutRules::AddNormCut(std::vector<TNormCut>& aKept, const TNormCut& aCut, std::int64_t aMarginPos) const {
  const TKvStripOptimizer& o = theOpt;
  if (o.AnyEdgeCutMargin() && !MarginOk(aCut.IsVertical, aMarginPos)) return false;
  for (const TNormCut& lKept : aKept)
    if (lKept.IsVertical == aCut.IsVertical && OpenOverlap(lKept.S1, lKept.S2, aCut.S1, aCut.S2) &&
        !ParallelCutOk(lKept.Pos, aCut.Pos))
      return false;
  aKept.push_back(aCut);
  return true;
}

bool TKvStripeCutRules::StateCutsOk(const TStripeState& aState, const std::vector<TWasteRect>& aWaste,
                                    std::int64_t aExtent, std::int64_t aXo, std::vector<TNormCut>& aKept) const {
  const TKvStripOptimizer& o = theOpt;
  const std::int64_t k = std::max(o.theKerf, 0);
  for (TCut c : aState.Cuts) {
    // A cut wholly at or past the extent is left out, which includes a vertical one exactly on it;
    // StateCutRulesOk judges that boundary itself.
    if (c.X1 >= aExtent && c.X2 >= aExtent) continue;
    c.X1 = static_cast<std::int32_t>(std::min<std::int64_t>(c.X1, aExtent));
    c.X2 = static_cast<std::int32_t>(std::min<std::int64_t>(c.X2, aExtent));
    // Support is tested after clipping, so a cut counts by the part that remains inside the
    // stripe.
    if (!CutSupported(c, aState.Items, aState.Items.size(), aWaste, o.theKerf, o.theSheetWidth)) continue;
    TNormCut n{};
    if (c.X1 == c.X2 && c.Y1 != c.Y2)
      n = {true, c.X1, std::min(c.Y1, c.Y2), std::max(c.Y1, c.Y2)};
    else if (c.Y1 == c.Y2 && c.X1 != c.X2)
      n = {false, c.Y1, std::min(c.X1, c.X2), std::max(c.X1, c.X2)};
    else
      continue;
    // Only vertical cuts move with the stripe: at offset 500 with inner offset 10, a cut at 300 is
    // judged at 810.
    const std::int64_t lMarginPos = n.IsVertical ? aXo + n.Pos + o.theInnerOffsetX : n.Pos + o.theInnerOffsetY;
    if (o.AnyEdgeCutMargin() && !MarginOk(n.IsVertical, lMarginPos)) return false;
    if (!CutToEdgesOk(n.IsVertical, n.IsVertical ? aXo + n.Pos : n.Pos)) return false;
    for (const TNormCut& lKept : aKept)
      if (lKept.IsVertical == n.IsVertical && OpenOverlap(lKept.S1, lKept.S2, n.S1, n.S2) &&
          !ParallelCutOk(lKept.Pos, n.Pos))
        return false;
    if (o.theEdgingCuts != ecOptimal) {
      const bool lNear = n.IsVertical ? o.theEdgLeft > 0 : o.theEdgTop > 0;
      const bool lFar = n.IsVertical ? o.theEdgRight > 0 : o.theEdgBottom > 0;
      // The far line is brought into stripe coordinates: for a usable length of 3000 and a stripe
      // at 500 it lies at 2500.
      const std::int64_t lFarLine = n.IsVertical ? o.theSheetLength - aXo : o.theSheetWidth;
      if (lNear && !ParallelCutOk(-k, n.Pos)) return false;
      if (lFar && !ParallelCutOk(n.Pos, lFarLine)) return false;
    }
    aKept.push_back(n);
  }
  return true;
}

// Adds the edge trims to the list that already holds the state's cuts, so each trim is also
// measured against them. It must therefore run after StateCutsOk.
bool TKvStripeCutRules::TrimsOk(const TStripeState& aState, std::int64_t aExtent, std::int64_t aXo, bool aTrailing,
                                std::vector<TNormCut>& aKept) const {
  const TKvStripOptimizer& o = theOpt;
  const std::int64_t W = o.theSheetWidth;
  const auto lVertical = [&](std::int64_t aPos) {
    return AddNormCut(aKept, {true, aPos, 0, W}, aXo + aPos + o.theInnerOffsetX);
  };
  const auto lHorizontal = [&](std::int64_t aPos) {
    return AddNormCut(aKept, {false, aPos, 0, aExtent}, aPos + o.theInnerOffsetY);
  };
  // Subtracting the offsets here and adding them back in the lambda makes the margin position
  // equal to the edging width itself.
  if (o.theEdgLeft >= 1 && !lVertical(static_cast<std::int64_t>(o.theEdgLeft) - o.theInnerOffsetX - aXo)) return false;
  const auto lAnyItem = [&](auto aTest) { return std::any_of(aState.Items.begin(), aState.Items.end(), aTest); };
  const bool lTopItem = lAnyItem([](const TPlacedItem& i) { return i.Y == 0; });
  // The top trim counts if an item touches the top, or regardless of the items when two full cuts
  // are set.
  if (o.theEdgTop > 0 && (o.theOriginEdgingCuts == oecTwoFullCuts || lTopItem) &&
      !lHorizontal(static_cast<std::int64_t>(o.theEdgTop) - o.theInnerOffsetY))
    return false;
  const bool lBottomItem = lAnyItem([W](const TPlacedItem& i) { return static_cast<std::int64_t>(i.Y) + i.H == W; });
  if (o.theEdgBottom > 0 && lBottomItem && !lHorizontal(W)) return false;
  // The right trim concerns only a stripe that reaches the end of the usable length, by its own
  // extent or by having been moved there.
  const bool lAtEnd = o.MaxPassThroughLength < 1 && aXo + aExtent == o.theSheetLength;
  if (o.theEdgRight > 0 && (lAtEnd || aTrailing)) {
    if (!CutToEdgesOk(true, o.theSheetLength)) return false;
    if (!lVertical(o.theSheetLength - aXo)) return false;
  }
  return true;
}

// Cheap tests come first: item sizes, extent and defects are settled before any waste is built or
// cuts are compared. The order matters, since the extent and the final offset feed all later
// steps.
bool TKvStripeCutRules::StateCutRulesOk(const TStripeState& aState, const std::vector<TWasteRect>* aWaste) const {
  const TKvStripOptimizer& o = theOpt;
  const std::int32_t m = o.theMinCutSize;
  if (m > 0)
    for (const TPlacedItem& lItem : aState.Items)
      if (!PassesSizeRule(lItem.W, lItem.H, m)) return false;
  if (NothingToCheck()) return true;
  // An empty state keeps extent 0, so waste and cuts starting at 0 or later are clipped away; with
  // items, an extent of 0 or less falls back to the full width.
  std::int64_t e = 0;
  if (!aState.Items.empty()) {
    const std::int32_t lGap = MinParallelCutGap(o.theMinCutDistance, m, o.theKerf, o.AllowEdgeCuts);
    const std::int32_t lExt = StripeExtentWithGaps(aState.Items, aState.Items.size(), lGap);
    e = lExt <= 0 ? theWidth : lExt;
    if (e > theWidth || theXOffset + e > o.theSheetLength) return false;
  }
  std::int64_t xo = theXOffset;
  bool lTrailing = false;
  // A stripe at least as long as the pass-through length, with more than a kerf left behind it, is
  // judged at the far end of the sheet. With length 3000, offset 1000, extent 800 and kerf 4, the
  // rest is 1200 and the stripe moves to 2200.
  if (!aState.Items.empty() && o.MaxPassThroughLength >= 1 && e >= o.MaxPassThroughLength &&
      o.theSheetLength - xo - e > o.theKerf) {
    lTrailing = true;
    xo = o.theSheetLength - e;
    // The items now lie elsewhere than where they were placed, so they are tested against the
    // defects again, in sheet coordinates.
    for (const TPlacedItem& i : aState.Items)
      for (const TDefectRect& d : o.theDefects) {
        const std::int64_t x = o.theInnerOffsetX + xo + i.X;
        const std::int64_t y = static_cast<std::int64_t>(o.theInnerOffsetY) + i.Y;
        if (OpenOverlap(x, x + i.W, d.X, static_cast<std::int64_t>(d.X) + d.W) &&
            OpenOverlap(y, y + i.H, d.Y, static_cast<std::int64_t>(d.Y) + d.H))
          return false;
      }
  }
  if (!o.AnyEdgeCutMargin() && o.theMinCutDistance <= 0 && m <= 0 && (o.theKerf <= 0 || o.AllowEdgeCuts)) return true;
  const std::vector<TWasteRect> lBuilt =
      aWaste ? std::vector<TWasteRect>()
             : BuildWaste(aState.FreeRects, aState.ForcedWaste, static_cast<std::int32_t>(e));
  const std::vector<TWasteRect>& lWaste = aWaste ? *aWaste : lBuilt;
  if (m > 0) {
    const TBottomEdge lEdge{o.theSheetWidth, o.theOffBottom, o.theEdgBottom, o.theEdgingCuts};
    for (const TWasteRect& w : lWaste)
      if (!ThinBottomRectOk(w, aState.Items, aState.Items.size(), static_cast<std::int32_t>(e), o.CutRules(), lEdge))
        return false;
  }
  std::vector<TNormCut> lKept;
  if (!StateCutsOk(aState, lWaste, e, xo, lKept)) return false;
  const std::int64_t k = std::max(o.theKerf, 0);
  // A moved stripe needs a cut in front of it, one kerf before its start: 2196 in sheet terms for
  // a start of 2200, and -4 in its own.
  if (lTrailing &&
      (!CutToEdgesOk(true, xo - k) || !AddNormCut(lKept, {true, -k, 0, o.theSheetWidth}, xo - k + o.theInnerOffsetX)))
    return false;
  if (aState.Items.empty()) return true;
  const TCut lBoundary{static_cast<std::int32_t>(e), 0, static_cast<std::int32_t>(e), o.theSheetWidth};
  // The cut behind the stripe exists only if some length remains after it; at the sheet's end
  // there is nothing to part.
  if (xo + e < o.theSheetLength &&
      CutSupported(lBoundary, aState.Items, aState.Items.size(), lWaste, o.theKerf, o.theSheetWidth) &&
      (!CutToEdgesOk(true, xo + e) || !AddNormCut(lKept, {true, e, 0, o.theSheetWidth}, xo + e + o.theInnerOffsetX)))
    return false;
  if (o.theEdgingCuts != ecOptimal) return true;
  return TrimsOk(aState, e, xo, lTrailing, lKept);
}

// Unlike CutToEdgesOk, this refuses a position beyond the sheet and ignores edging, which the
// short way has already ruled out.
bool TKvStripeCutRules::CachedCutToEdgesOk(std::int64_t aX) const {
  const TKvStripOptimizer& o = theOpt;
  const std::int64_t p = aX + theXOffset;
  if (p < 0 || p > o.theSheetLength) return false;
  if (p >= 1 && p < o.theMinCutSize) return false;
  return ClearDistanceOk(p, o.theSheetLength, o.CutRules());
}

bool TKvStripeCutRules::CleanCachedCandidateRulesOk(const TStripeCandidate& aCand) const {
  const TKvStripOptimizer& o = theOpt;
  if (NothingToCheck()) return true;
  const bool lClean = !o.AnyEdgeCutMargin() && o.theDefects.empty() && o.MaxPassThroughLength < 1 &&
                      o.theEdgLeft == 0 && o.theEdgTop == 0 && o.theEdgRight == 0 && o.theEdgBottom == 0;
  // Margins, defects, pass-through or edging depend on more than the vertical cuts, so the full
  // check runs on a state made from the candidate, with its stored waste in place of free
  // rectangles.
  if (!lClean) {
    TStripeState lState;
    lState.Items = aCand.Items;
    lState.Cuts = aCand.Cuts;
    return StateCutRulesOk(lState, &aCand.Waste);
  }
  if (aCand.Items.empty() || aCand.FinalWidth <= 0 || theWidth < aCand.FinalWidth ||
      static_cast<std::int64_t>(theXOffset) + aCand.FinalWidth > o.theSheetLength)
    return false;
  for (const TPlacedItem& i : aCand.Items)
    if (!PassesSizeRule(i.W, i.H, o.theMinCutSize)) return false;
  for (const TWasteRect& w : aCand.Waste)
    if (!PassesSizeRule(w.W, w.H, o.theMinCutSize)) return false;
  // Moving a stripe along the sheet shifts its vertical cuts but leaves the horizontal ones where
  // they were, so only the vertical ones are held against the edges.
  for (const TCut& c : aCand.Cuts)
    if (c.X1 == c.X2 && CutSupported(c, aCand.Items, aCand.Items.size(), aCand.Waste, o.theKerf, o.theSheetWidth) &&
        !CachedCutToEdgesOk(c.X1))
      return false;
  const TCut lBoundary{aCand.FinalWidth, 0, aCand.FinalWidth, o.theSheetWidth};
  if (static_cast<std::int64_t>(theXOffset) + aCand.FinalWidth < o.theSheetLength &&
      CutSupported(lBoundary, aCand.Items, aCand.Items.size(), aCand.Waste, o.theKerf, o.theSheetWidth))
    return CachedCutToEdgesOk(aCand.FinalWidth);
  return true;
}
