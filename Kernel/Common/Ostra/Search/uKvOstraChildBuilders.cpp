/*
 * Builds the children of a search variant by copying the candidate and adding one piece or one
 * waste rectangle at the origin of its open segment, so the parent stays unchanged. Two families
 * share the same geometry, defect test and cut combinations: the Push methods fill a stack with
 * what AddPiece or AddWaste accepts, while the Add methods fill a list, also ask IsChildAdmitted
 * for placements, and may add waste strips along border cuts that would need a shift. A piece
 * passes from the fit test through the defect test to the combination choice, and then to the
 * copy. Defects that block a piece are collected as indices, from which the last section derives
 * waste rectangles that cut the defect away. Search stop checks and the fast method flags limit
 * how many children are made on the way.
 */
#include "Ostra/Search/uKvOstraChildBuilders.h"

#include <algorithm>
#include <cmath>

#include "Base/uKvUnitScales.h"
#include "Driver/uKvAlgorithmPieces.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Model/uKvOstraConfiguration.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace ostra {

TCutDirection PreferredCutDirection(std::int32_t aUsedLength, std::int32_t aUsedWidth, std::int32_t aLength,
                                    std::int32_t aWidth, std::int32_t aKerf) {
  // The areas are computed in double because a product of two lengths can exceed 32 bits. In a
  // 3000 x 2000 segment with a kerf of 4, a used 1000 x 500 leaves 1000 * 1496 = 1496000 below and
  // 1996 * 500 = 998000 beside, so the cut is vertical. A tie gives horizontal. The rests are not
  // clamped here: a rectangle that takes the full width makes the area below negative by one kerf
  // strip.
  const double lBelow = static_cast<double>(aUsedLength) * (static_cast<double>(aWidth) - aUsedWidth - aKerf);
  const double lRight = (static_cast<double>(aLength) - aUsedLength - aKerf) * static_cast<double>(aUsedWidth);
  return lBelow > lRight ? cdVertical : cdHorizontal;
}

bool IsExcessWasteMandatory(const TKvConfiguration& aConfiguration, TCutDirection aDirection) {
  const std::int32_t lLimit =
      aDirection == cdVertical ? aConfiguration.CutShiftVertLimit : aConfiguration.CutShiftHorzLimit;
  return !aConfiguration.BladeReachEnabled && aConfiguration.CutExcess > 0 && lLimit == 0;
}

namespace {

TCutDirection OtherDirection(TCutDirection aDirection) { return aDirection == cdVertical ? cdHorizontal : cdVertical; }

// One direction when a piece fits on one side only (or on none), else both.
std::vector<TCutDirection> OneOrBoth(bool aBelowFits, bool aRightFits, TCutDirection aPreferred) {
  if (aBelowFits && aRightFits) return {aPreferred, OtherDirection(aPreferred)};
  // Exactly one side fits or none does, since the case of both has returned above. A rest on the
  // right asks for a vertical cut and a rest below for a horizontal one; with neither, the
  // preference still yields one direction, so the result is not empty.
  return {aRightFits ? cdVertical : aBelowFits ? cdHorizontal : aPreferred};
}

}  // namespace

std::vector<TCombo> PlacementCombos(const TKvConfiguration& aConfiguration, const TPlacementComboInput& aInput) {
  const bool lBelowFits = aInput.Below >= aInput.MinSize, lRightFits = aInput.Right >= aInput.MinSize;
  std::vector<TCutDirection> lDirections;
  // The column-first seed overrides both the fit tests and the preference. The tall slot only
  // swaps the order when both sides fit and vertical was preferred, because a horizontal
  // preference already puts that direction first.
  if (aInput.ColumnFirstSeed)
    lDirections = {cdVertical, cdHorizontal};
  else if (lBelowFits && lRightFits && aInput.TallSlot && aInput.Preferred == cdVertical)
    lDirections = {cdHorizontal, cdVertical};
  else
    lDirections = OneOrBoth(lBelowFits, lRightFits, aInput.Preferred);
  std::vector<TCombo> lCombos;
  for (const TCutDirection d : lDirections) {
    lCombos.push_back({d, false});
    // Without the fast-only method a vertical preference with both sides open gives four entries:
    // vertical plain, vertical with excess, horizontal plain, horizontal with excess.
    // FastComboOrder picks by position and relies on this interleaving, so a change of the order
    // here changes what it selects.
    if (!aInput.OnlyFastMethod || IsExcessWasteMandatory(aConfiguration, d)) lCombos.push_back({d, true});
  }
  return lCombos;
}

std::vector<TCombo> WasteCombos(std::int32_t aBelow, std::int32_t aRight, std::int32_t aMinSize,
                                TCutDirection aPreferred) {
  std::vector<TCombo> lCombos;
  for (const TCutDirection d : OneOrBoth(aBelow >= aMinSize, aRight >= aMinSize, aPreferred))
    lCombos.push_back({d, false});
  return lCombos;
}

std::vector<std::int32_t> FastComboOrder(std::int32_t aCount, std::int32_t aLimit) {
  std::vector<std::int32_t> lOrder{0};
  // With four combinations, position 2 is the plain one of the second direction, so a limit of 2
  // gives 0, 2 and a limit of 3 gives 0, 2, 1. With two combinations position 2 does not exist and
  // 1 follows 0.
  if (aLimit > 1 && aCount > 2) lOrder.push_back(2);
  if (aLimit > 2 && aCount > 1) lOrder.push_back(1);
  if (aLimit > 3 && aCount > 3) lOrder.push_back(3);
  return lOrder;
}

std::vector<std::int32_t> TriedComboOrder(std::int32_t aCount, bool aFirstLevel, bool aOnlyFastMethod,
                                          std::int32_t aLimit, bool aFastMethod) {
  // The limit is raised to 1 so that a setting of zero or less still leaves one combination to
  // try.
  const std::int32_t lLimit = std::max(1, aLimit);
  std::int32_t n = aCount;
  // FastComboOrder is reached only when the count is above a limit of at least 1, so its
  // unconditional position 0 exists. For a count of 4 and a limit of 2 this branch tries 0 and 2,
  // while the list family's branch below takes the first two, 0 and 1.
  if (!aFirstLevel && aOnlyFastMethod && lLimit < aCount) return FastComboOrder(aCount, lLimit);
  if (!aFirstLevel && !aOnlyFastMethod && aFastMethod) n = std::min(lLimit, aCount);
  std::vector<std::int32_t> lOrder;
  for (std::int32_t i = 0; i < n; ++i) lOrder.push_back(i);
  return lOrder;
}

}  // namespace ostra

namespace {

// A border cut of the parent's open segment as it was before a placement, to be found again in the child.
struct TNotedCut {
  bool Exists = false;
  TCutDirection Direction = cdVertical;
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Length = 0;
  bool NeedShift = false;
};

TNotedCut Note(const TKvCut* aCut) {
  if (aCut == nullptr) return {};
  return {true, aCut->GetDirection(), aCut->GetPosX(), aCut->GetPosY(), aCut->GetLength(), aCut->GetNeedShift()};
}

// The placement made the noted cut a shift cut.
bool NewlyNeedsShift(const TKvOstraCandidate& aChild, const TNotedCut& aCut) {
  if (!aCut.Exists || aCut.NeedShift) return false;
  // The geometry must match the note. A cut that the child no longer has in that form gives a
  // negative index and counts as not newly shifted.
  const std::int32_t i = aChild.IndexOfCutGeometry(aCut.Direction, aCut.X, aCut.Y, aCut.Length);
  return i >= 0 && aChild.GetCuts()[static_cast<std::size_t>(i)]->GetNeedShift();
}

bool IsSquare(const TKvOstraPiece& aPiece) { return aPiece.GetLength() == aPiece.GetWidth(); }

}  // namespace

// What a placement in the list family learnt about the border cuts of the parent's open segment.
struct TKvOstraOptimizer::TReliefContext {
  bool Bounded = false;
  bool Budget = false;
  TNotedCut Left;
  TNotedCut Top;
  bool LeftNewly = false;
  bool TopNewly = false;
};

bool TKvOstraOptimizer::TryPlaceAtSegmentOrigin(const TKvOstraCandidate& aCandidate, const TKvOstraPiece& aPiece,
                                                bool aRotated, TPlacement& aPlacement) const {
  const TKvSegment* s = aCandidate.GetSegment();
  if (s == nullptr) return false;
  if (aRotated && !aPiece.GetPiece()->MayTurnQuarter()) return false;
  const std::int32_t l = aRotated ? aPiece.GetWidth() : aPiece.GetLength();
  const std::int32_t w = aRotated ? aPiece.GetLength() : aPiece.GetWidth();
  const std::int64_t lRest = std::int64_t{theConfiguration.MinCutWidth} + theConfiguration.Kerf;
  const std::int64_t L = s->GetLength(), W = s->GetWidth();
  // A piece must either fill a side exactly or leave room for a kerf and the smallest cut. With a
  // minimum cut width of 20 and a kerf of 4, a length of 1000 accepts 1000 and anything up to 976,
  // but not 980. A piece longer than the segment gives a negative rest and fails the same test.
  // The 64-bit values keep the sum and the differences from overflowing.
  if ((l != L && L - l < lRest) || (w != W && W - w < lRest)) return false;
  // Written only on success, so a caller must not read the placement after a false result. The
  // used sizes are already turned, unlike the piece's own length and width.
  aPlacement = {aRotated, l, w, s->GetPosX(), s->GetPosY()};
  return true;
}

bool TKvOstraOptimizer::CollectPlacementDefects(const TKvOstraPiece& aPiece, const TPlacement& aPlacement,
                                                std::vector<std::int32_t>& aDefects) const {
  const std::int64_t x0 = aPlacement.PosX, y0 = aPlacement.PosY;
  const std::int64_t x1 = x0 + (aPlacement.Rotated ? aPiece.GetWidth() : aPiece.GetLength());
  const std::int64_t y1 = y0 + (aPlacement.Rotated ? aPiece.GetLength() : aPiece.GetWidth());
  bool lAny = false;
  const std::vector<TKvDefect>& lDefects = theConfiguration.Defects;
  for (std::size_t i = 0; i < lDefects.size(); ++i) {
    const TKvDefect& d = lDefects[i];
    // The comparisons are strict, so a defect that only touches an edge of the piece does not
    // block it. A piece from 0 to 500 along X is clear of a defect that starts at 500.
    if (!(x0 < d.MaxX && d.MinX < x1 && y0 < d.MaxY && d.MinY < y1)) continue;
    lAny = true;
    const auto lIndex = static_cast<std::int32_t>(i);
    // The list may already hold defects from earlier pieces or orientations; each index is entered
    // once, but the result is true even when the index was there before.
    if (std::find(aDefects.begin(), aDefects.end(), lIndex) == aDefects.end()) aDefects.push_back(lIndex);
  }
  return lAny;
}

std::vector<TCombo> TKvOstraOptimizer::PlacementCombosFor(const TKvOstraCandidate& aCandidate, std::int32_t aPieceIndex,
                                                          const TPlacement& aPlacement) const {
  const TKvConfiguration& c = theConfiguration;
  // The segment is dereferenced without a test. The callers here get their placement from
  // TryPlaceAtSegmentOrigin, which fails without an open segment.
  const TKvSegment& s = *aCandidate.GetSegment();
  const std::int32_t l = aPlacement.UsedLength, w = aPlacement.UsedWidth, L = s.GetLength(), W = s.GetWidth();
  ostra::TPlacementComboInput in;
  in.Preferred = ostra::PreferredCutDirection(l, w, L, W, c.Kerf);
  in.MinSize = aCandidate.GetAvailableSizes().GetMinSize();
  // A piece that fills the segment leaves minus one kerf here, which the clamp turns into an empty
  // rest of 0.
  in.Below = std::max(0, W - w - c.Kerf);
  in.Right = std::max(0, L - l - c.Kerf);
  in.ColumnFirstSeed = aCandidate.Count() == 0 && aCandidate.GetHasAllocatedReuseStrip() &&
                       aCandidate.GetColumnFirstReuseSeed() && in.Below >= c.MinCutWidth && in.Right >= c.MinCutWidth;
  // The score is the last operand, so it is calculated only when the settings, the lane size and
  // both rests already allow a tall slot.
  in.TallSlot = aCandidate.GetFirstLevel() && c.ReuseWaste && theUsePriorityPrimary &&
                LaneSize() >= c.Tuning.TallSlotMinPieces && in.Below >= in.MinSize && in.Right >= in.MinSize &&
                CalcTallSlotScore(aCandidate, in.Right, aPieceIndex, W) > 0;
  in.OnlyFastMethod = theTryConfig.OptimizationLevels.Contains(olOnlyFastMethod);
  return ostra::PlacementCombos(c, in);
}

std::vector<std::int32_t> TKvOstraOptimizer::TriedPlacementCombos(const TKvOstraCandidate& aCandidate,
                                                                  std::int32_t aCount, bool aListFamily) const {
  // The fast method flags count only for the list family. The stack family is limited by the
  // fast-only level alone, and neither is limited on the first level.
  return ostra::TriedComboOrder(
      aCount, aCandidate.GetFirstLevel(), theTryConfig.OptimizationLevels.Contains(olOnlyFastMethod),
      theConfiguration.Tuning.FastElementComboLimit, aListFamily && (theFastMethod || theVeryFastMethod));
}

void TKvOstraOptimizer::PushPlacementVariants(TKvOstraVariants& aStack, const TKvOstraCandidate& aCandidate,
                                              TKvOstraPiece& aPiece, std::int32_t aPieceIndex,
                                              const TPlacement& aPlacement, std::int32_t& aFound,
                                              std::int32_t& aRejected) {
  if (IsSearchStopDue()) return;
  UpdateMethodSpeed(ElapsedMs());
  const std::vector<TCombo> lCombos = PlacementCombosFor(aCandidate, aPieceIndex, aPlacement);
  for (const std::int32_t i : TriedPlacementCombos(aCandidate, static_cast<std::int32_t>(lCombos.size()), false)) {
    // Once a stop is due the remaining combinations are passed over and raise neither counter.
    if (IsSearchStopDue()) continue;
    const TCombo lCombo = lCombos[static_cast<std::size_t>(i)];
    // Each combination starts from its own copy of the parent, because AddPiece changes the
    // candidate it is called on. The placed piece is recorded only after AddPiece has accepted it;
    // a refused copy is dropped at the end of the pass.
    auto lCopy = std::make_unique<TKvOstraCandidate>(aCandidate);
    if (lCopy->AddPiece(&aPiece, aPlacement.PosX, aPlacement.PosY, aPlacement.Rotated, lCombo.CutDirection,
                        lCombo.AddExcessWaste, 0)) {
      RecordPlacedPiece(*lCopy, aPieceIndex);
      aStack.push_back(std::move(lCopy));
      ++aFound;
    } else {
      ++aRejected;
    }
  }
}

void TKvOstraOptimizer::TryPlacementVariants(TKvOstraVariants& aStack, const TKvOstraCandidate& aCandidate,
                                             TKvOstraPiece& aPiece, std::int32_t aPieceIndex,
                                             const TPlacement& aPlacement, std::vector<std::int32_t>& aDefects,
                                             std::int32_t& aFound, std::int32_t& aRejected) {
  // A placement over a defect makes no child and is not counted as rejected. Its trace is the
  // entry in aDefects, which is what the caller can turn into waste options.
  if (theConfiguration.HasDefects && CollectPlacementDefects(aPiece, aPlacement, aDefects)) return;
  PushPlacementVariants(aStack, aCandidate, aPiece, aPieceIndex, aPlacement, aFound, aRejected);
}

void TKvOstraOptimizer::PushPieceVariants(TKvOstraVariants& aStack, const TKvOstraCandidate& aCandidate,
                                          TKvOstraPiece& aPiece, std::int32_t aPieceIndex, bool aRotatedFirst,
                                          std::vector<std::int32_t>& aDefects, std::int32_t& aFound,
                                          std::int32_t& aRejected) {
  TPlacement p;
  const bool lFitted = TryPlaceAtSegmentOrigin(aCandidate, aPiece, aRotatedFirst, p);
  if (lFitted) TryPlacementVariants(aStack, aCandidate, aPiece, aPieceIndex, p, aDefects, aFound, aRejected);
  // Turning a square piece gives the same placement, so a second try would only duplicate the
  // children. The test needs lFitted: if a square piece that may not turn was tried rotated first,
  // that try failed and the upright one below still has to run.
  if (lFitted && IsSquare(aPiece)) return;
  if (TryPlaceAtSegmentOrigin(aCandidate, aPiece, !aRotatedFirst, p))
    TryPlacementVariants(aStack, aCandidate, aPiece, aPieceIndex, p, aDefects, aFound, aRejected);
}

// ---- The list family ----

bool TKvOstraOptimizer::IsBoundedSearch() const { return BoundedSearchLimit() >= LaneSize(); }

std::int32_t TKvOstraOptimizer::ExcessStripWidth() const {
  // With an excess of 50 and a kerf of 4 the strip is 42 wide, or 60 if that is the minimum cut
  // width. A result of zero or less is returned unraised and means that there is no strip, so
  // callers have to test the sign before using it as a size.
  const std::int32_t e = theConfiguration.CutExcess - 2 * theConfiguration.Kerf;
  return e > 0 ? std::max(e, theConfiguration.MinCutWidth) : e;
}

double TKvOstraOptimizer::ShiftCostStripWidth(std::int32_t aSpan) const {
  // The width at which a waste strip across aSpan costs as much as a shift: what the shift costs beyond the cut
  // the strip adds, over the material and disposal price of the strip per unit of width. A free strip is always
  // cheaper (+infinity); a comparison with NaN never holds.
  const TKvConfiguration& c = theConfiguration;
  const double lSpan = aSpan;
  const double G = c.UtilizationCostPerKg * c.WeightOfSqM * lSpan;
  // Example without disposal cost (G is 0): a span of 2 m, a shift cost of 10, a cut cost of 1 per
  // metre and a price of 20 per square metre give 10 - 2 = 8 here. The strip costs 2 * 20 = 40 per
  // metre of width, so the result is 0.2 m in length units. When the added cut costs more than the
  // shift, the value turns negative and no strip passes the comparison.
  const double lShift =
      G * c.Kerf / KvUnitsPerSquareMeter + c.SegmentShiftCost - lSpan * c.CutCostPerMeter / KvUnitsPerMeter;
  return std::floor(lShift * KvUnitsPerMeter / (lSpan * c.PricePerSqM / KvUnitsPerMeter + G / KvUnitsPerMeter));
}

void TKvOstraOptimizer::AddPlacementVariants(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate,
                                             TKvOstraPiece& aPiece, std::int32_t aPieceIndex,
                                             const TPlacement& aPlacement, std::int32_t& aFound,
                                             std::int32_t& aRejected, bool aBudgetMode) {
  if (IsSearchStopDue()) return;
  UpdateMethodSpeed(ElapsedMs());
  const std::vector<TCombo> lCombos = PlacementCombosFor(aCandidate, aPieceIndex, aPlacement);
  // The true argument lets the fast and very fast methods shorten the list of combinations. A stop
  // is checked inside the called method, so a pass after the stop returns at once.
  for (const std::int32_t i : TriedPlacementCombos(aCandidate, static_cast<std::int32_t>(lCombos.size()), true))
    TryPlacementComboWithRelief(aList, aCandidate, aPiece, aPieceIndex, aPlacement,
                                lCombos[static_cast<std::size_t>(i)], aFound, aRejected, aBudgetMode);
}

void TKvOstraOptimizer::TryPlacementComboWithRelief(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate,
                                                    TKvOstraPiece& aPiece, std::int32_t aPieceIndex,
                                                    const TPlacement& aPlacement, TCombo aCombo, std::int32_t& aFound,
                                                    std::int32_t& aRejected, bool aBudgetMode) {
  if (IsSearchStopDue()) return;
  const TKvConfiguration& c = theConfiguration;
  TReliefContext lContext;
  lContext.Bounded = IsBoundedSearch();
  // Budget mode takes effect only when the blade has an excess and the parent has already used up
  // the total number of shifts. Below that limit the flag is false even if the caller asked for
  // it.
  lContext.Budget = aBudgetMode && c.CutExcess > 0 && aCandidate.GetTotalShiftCount() >= c.CutShiftTotalLimit;
  const TKvSegment& s = *aCandidate.GetSegment();
  // The notes are taken from the parent's segment before the piece is added, since the comparison
  // below needs the shift state from before the placement.
  lContext.Left = Note(s.GetLeftCut());
  lContext.Top = Note(s.GetTopCut());
  auto lCopy = std::make_unique<TKvOstraCandidate>(aCandidate);
  const bool lPlaced = lCopy->AddPiece(&aPiece, aPlacement.PosX, aPlacement.PosY, aPlacement.Rotated,
                                       aCombo.CutDirection, aCombo.AddExcessWaste, 0);
  // Both flags are read even when AddPiece has failed, because the failure strips depend on which
  // cut the attempt marked. This must happen before the copy is moved into the list or reset.
  lContext.LeftNewly = NewlyNeedsShift(*lCopy, lContext.Left);
  lContext.TopNewly = NewlyNeedsShift(*lCopy, lContext.Top);
  if (lPlaced && IsChildAdmitted(*lCopy)) {
    RecordPlacedPiece(*lCopy, aPieceIndex);
    aList.push_back(std::move(lCopy));
    ++aFound;
    AddReliefStrips(aList, aCandidate, lContext);
    return;
  }
  lCopy.reset();
  // The combination counts as rejected before the failure strips are tried. A retry beyond a strip
  // can then still raise aFound, so one combination may raise both counters.
  ++aRejected;
  AddFailureStrips(aList, aCandidate, aPiece, aPieceIndex, aPlacement, aCombo, lContext, aFound);
}

void TKvOstraOptimizer::AddReliefStrips(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate,
                                        const TReliefContext& aContext) {
  const TKvConfiguration& c = theConfiguration;
  const TKvSegment& s = *aCandidate.GetSegment();
  const std::int32_t L = s.GetLength(), W = s.GetWidth(), e = ExcessStripWidth();
  // The last shift the limit allows: a strip keeps it for a remnant.
  const bool H = c.ReuseWaste && c.CutShiftTotalLimit > 0 && c.CutShiftTotalLimit < 2147483647 &&
                 std::int64_t{aCandidate.GetTotalShiftCount()} + 1 >= c.CutShiftTotalLimit;
  const auto lAddStrip = [&](std::int32_t aLength, std::int32_t aWidth, TCutDirection aDirection) {
    auto lStrip = std::make_unique<TKvOstraCandidate>(aCandidate);
    if (lStrip->AddWaste(aLength, aWidth, aDirection, false)) aList.push_back(std::move(lStrip));
  };
  // The strip is offered next to the placed child as an alternative built from the parent: waste
  // along the left cut in place of a shift of that cut. It needs a segment whose excess was not
  // already taken in this direction, and one reason of three: the strip costs no more than the
  // shift, the axis allows no shifts, or the last shift is to be kept.
  if (aContext.LeftNewly && s.GetAddExcessWaste() != aewVertical && !IsSearchStopDue() && e > 0 && L >= e &&
      (ShiftCostStripWidth(W) >= e || c.CutShiftVertLimit == 0 || H))
    lAddStrip(e, W, cdVertical);
  // The same rule for the top cut, with the strip lying along the full length L and measured
  // against the width W.
  if (!aContext.TopNewly || s.GetAddExcessWaste() == aewHorizontal) return;
  if (IsSearchStopDue() || e < 1) return;
  if (W >= e && (ShiftCostStripWidth(L) >= e || c.CutShiftHorzLimit == 0 || H)) lAddStrip(L, e, cdHorizontal);
}

void TKvOstraOptimizer::AddFailureStrips(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate,
                                         TKvOstraPiece& aPiece, std::int32_t aPieceIndex, const TPlacement& aPlacement,
                                         TCombo aCombo, const TReliefContext& aContext, std::int32_t& aFound) {
  const TKvConfiguration& c = theConfiguration;
  // Tests the excess itself and not the widened strip. Past this point the strip width is
  // positive.
  if (c.CutExcess - 2 * c.Kerf <= 0) return;
  const TKvSegment& s = *aCandidate.GetSegment();
  const std::int32_t L = s.GetLength(), W = s.GetWidth(), e = ExcessStripWidth();
  const bool lRetryable = aContext.Bounded || aContext.Budget;
  // A strip along the cut that the failed placement would have shifted, or along a cut whose axis has no shift
  // left; after the first the piece is tried once more beyond the strip.
  const auto lStrip = [&](const TNotedCut& aCut, bool aNewly, TKvAddExcessWaste aTaken, std::int32_t aShifts,
                          std::int32_t aLimit, TCutDirection aDirection) {
    if (aCut.NeedShift || s.GetAddExcessWaste() == aTaken) return;
    const bool lRetry = lRetryable && aNewly;
    // There are two ways in: the failed placement newly shifted this cut and a retry is allowed,
    // or the blade reach is not checked and the axis has used up its shifts. The second way works
    // without aNewly and leads to a plain strip.
    if (!(lRetry || (!c.BladeReachEnabled && aShifts >= aLimit)) || IsSearchStopDue()) return;
    auto lCopy = std::make_unique<TKvOstraCandidate>(aCandidate);
    const bool lVertical = aDirection == cdVertical;
    // Whether the strip fits the segment is not tested beforehand; a refusal by AddWaste simply
    // ends the attempt for this cut.
    if (!lCopy->AddWaste(lVertical ? e : L, lVertical ? W : e, aDirection, false)) return;
    // A plain strip goes into the list as a child of its own without raising aFound, since no
    // piece was placed. In the retry case ownership of the strip passes to the called method,
    // which decides whether it is kept.
    if (lRetry)
      RetryPlacementAfterExcessWaste(aList, aCandidate, std::move(lCopy), aPiece, aPieceIndex, aPlacement, aCombo,
                                     aDirection, e, aContext.Bounded, aFound);
    else
      aList.push_back(std::move(lCopy));
  };
  lStrip(aContext.Top, aContext.TopNewly, aewHorizontal, aCandidate.GetHorzShiftCount(), c.CutShiftHorzLimit,
         cdHorizontal);
  lStrip(aContext.Left, aContext.LeftNewly, aewVertical, aCandidate.GetVertShiftCount(), c.CutShiftVertLimit,
         cdVertical);
}

void TKvOstraOptimizer::RetryPlacementAfterExcessWaste(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate,
                                                       std::unique_ptr<TKvOstraCandidate> aStrip, TKvOstraPiece& aPiece,
                                                       std::int32_t aPieceIndex, const TPlacement& aPlacement,
                                                       TCombo aCombo, TCutDirection aDirection, std::int32_t e,
                                                       bool aBounded, std::int32_t& aFound) {
  const TKvSegment& lParent = *aCandidate.GetSegment();
  const std::int64_t k = theConfiguration.Kerf;
  // The corner expected just beyond the strip and its kerf. For a parent at 0, 0 with a strip of
  // 42 and a kerf of 4, a vertical strip puts it at 46, 0.
  const std::int64_t lX = lParent.GetPosX() + (aDirection == cdVertical ? e + k : 0);
  const std::int64_t lY = lParent.GetPosY() + (aDirection == cdHorizontal ? e + k : 0);
  const TKvSegment* s = aStrip->GetSegment();
  TPlacement p;
  // Adding the strip may have left another segment open or none at all. Outside a bounded search
  // the piece is retried only at the expected corner; a bounded search accepts whatever segment is
  // open now. The old placement supplies only the rotation, and the fit is worked out anew because
  // the segment is smaller.
  bool lOk = s != nullptr && (aBounded || (s->GetPosX() == lX && s->GetPosY() == lY)) &&
             TryPlaceAtSegmentOrigin(*aStrip, aPiece, aPlacement.Rotated, p);
  if (lOk && theConfiguration.HasDefects) {
    // A local list, so defects met during the retry are not reported to the caller.
    std::vector<std::int32_t> lDefects;
    lOk = !CollectPlacementDefects(aPiece, p, lDefects);
  }
  if (lOk) {
    // The piece goes into a copy, which keeps the strip itself intact for the fallback at the end.
    auto lChild = std::make_unique<TKvOstraCandidate>(*aStrip);
    if (lChild->AddPiece(&aPiece, p.PosX, p.PosY, p.Rotated, aCombo.CutDirection, aCombo.AddExcessWaste, 0) &&
        IsChildAdmitted(*lChild)) {
      RecordPlacedPiece(*lChild, aPieceIndex);
      aList.push_back(std::move(lChild));
      ++aFound;
      return;
    }
  }
  // A bounded search keeps the bare strip when the piece could not be placed behind it. Otherwise
  // the strip is released with its owner on return.
  if (aBounded) aList.push_back(std::move(aStrip));
}

void TKvOstraOptimizer::TryPlacementVariantsWithBudget(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate,
                                                       TKvOstraPiece& aPiece, std::int32_t aPieceIndex,
                                                       const TPlacement& aPlacement,
                                                       std::vector<std::int32_t>& aDefects, std::int32_t& aFound,
                                                       std::int32_t& aRejected, bool aBudgetMode) {
  const TKvConfiguration& c = theConfiguration;
  // The defect test comes before the room test, so the defects are collected even when budget mode
  // then gives the placement up.
  if (c.HasDefects && CollectPlacementDefects(aPiece, aPlacement, aDefects)) return;
  if (aBudgetMode) {
    // Only where a border cut without a shift leaves room for an excess strip beside the piece.
    const TKvSegment& s = *aCandidate.GetSegment();
    // With an excess of 50, a kerf of 4 and a minimum cut width of 20 the need is 4 + 42 = 46. A
    // segment 1000 long then has room beside its left cut for a piece of at most 954. The left cut
    // is checked against the length and the top cut against the width.
    const std::int64_t lNeed = std::int64_t{c.Kerf} + std::max(c.CutExcess - 2 * c.Kerf, c.MinCutWidth);
    const TKvCut* lLeft = s.GetLeftCut();
    const TKvCut* lTop = s.GetTopCut();
    const bool lRoom = (lLeft != nullptr && !lLeft->GetNeedShift() && s.GetLength() - aPlacement.UsedLength >= lNeed) ||
                       (lTop != nullptr && !lTop->GetNeedShift() && s.GetWidth() - aPlacement.UsedWidth >= lNeed);
    if (!lRoom) return;
  }
  AddPlacementVariants(aList, aCandidate, aPiece, aPieceIndex, aPlacement, aFound, aRejected, aBudgetMode);
}

void TKvOstraOptimizer::AddPieceVariants(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate,
                                         TKvOstraPiece& aPiece, std::int32_t aPieceIndex, bool aRotatedFirst,
                                         std::vector<std::int32_t>& aDefects, std::int32_t& aFound,
                                         std::int32_t& aRejected, bool aBudgetMode) {
  TPlacement p;
  const bool lFitted = TryPlaceAtSegmentOrigin(aCandidate, aPiece, aRotatedFirst, p);
  if (lFitted)
    TryPlacementVariantsWithBudget(aList, aCandidate, aPiece, aPieceIndex, p, aDefects, aFound, aRejected, aBudgetMode);
  // Follows the same order and the same square rule as PushPieceVariants.
  if (lFitted && IsSquare(aPiece)) return;
  if (TryPlaceAtSegmentOrigin(aCandidate, aPiece, !aRotatedFirst, p))
    TryPlacementVariantsWithBudget(aList, aCandidate, aPiece, aPieceIndex, p, aDefects, aFound, aRejected, aBudgetMode);
}

bool TKvOstraOptimizer::PlacementHitsDefect(const TKvOstraPiece& aPiece, const TPlacement& aPlacement) const {
  // The indices are discarded, so this query leaves the caller's collection of defects alone.
  std::vector<std::int32_t> lDefects;
  return theConfiguration.HasDefects && CollectPlacementDefects(aPiece, aPlacement, lDefects);
}

// ---- Waste ----

namespace ostra {

std::vector<TWasteSize> DefectWasteSizes(std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth,
                                         const TKvDefect& aDefect, std::int32_t aKerf, std::int32_t aWiden, bool aAll) {
  // This helper expects a distance from the corner, while the one for the width takes an absolute
  // Y and subtracts the corner itself. Both clamp to the segment, so a defect edge before the
  // corner gives 0, and lAdd then drops the size.
  const auto cl = [&](std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, aLength)); };
  const auto cw = [&](std::int64_t y) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(y - aY, 0, aWidth));
  };
  const std::int64_t k = aKerf;
  const std::int32_t lToMinX = cl(std::int64_t{aDefect.MinX} - aX);
  // The waste ends one kerf before the defect's far edge, so the cut itself consumes the last of
  // the defect. For a corner at 0, 0, a kerf of 4 and a defect from 300 to 340 the waste is 336
  // long, while the size that stops before the defect is 300.
  const std::int32_t lPastMaxX = cl(aDefect.MaxX - k - aX);
  const std::int32_t lToMinY = cw(aDefect.MinY), lPastMaxY = cw(aDefect.MaxY - k);
  std::vector<TWasteSize> lSizes;
  const auto lAdd = [&](std::int32_t a, std::int32_t b, bool aWidened) {
    if (a <= 0 || b <= 0) return;
    lSizes.push_back({a, b});
    // The widened size follows the plain one and does not replace it. With aWiden at 46, a size of
    // 26 x 800 also gives 46 x 800, while 336 x 800 gets no second entry.
    if (aWidened && (a < aWiden || b < aWiden)) lSizes.push_back({std::max(a, aWiden), std::max(b, aWiden)});
  };
  if (aAll) {
    lAdd(lToMinX, lPastMaxY, false);
    lAdd(lPastMaxX, lToMinY, false);
    lAdd(lToMinX, aWidth, false);
    lAdd(aLength, lToMinY, false);
  }
  // The order sets the priority, because OfferDefectWasteOptions stops at its limit. When the
  // defect runs past the segment's edge the clamp gives the full side, so equal sizes can appear
  // more than once.
  lAdd(aLength, lPastMaxY, true);
  lAdd(lPastMaxX, aWidth, true);
  lAdd(lPastMaxX, lPastMaxY, true);
  lAdd(aLength, aWidth, false);
  return lSizes;
}

}  // namespace ostra

void TKvOstraOptimizer::PushWasteVariants(TKvOstraVariants& aStack, const TKvOstraCandidate& aCandidate,
                                          std::int32_t aLength, std::int32_t aWidth) {
  const TKvSegment* s = aCandidate.GetSegment();
  if (s == nullptr) return;
  const std::int32_t k = theConfiguration.Kerf, L = s->GetLength(), W = s->GetWidth();
  // The sides passed on are what remains after the waste and one kerf, clamped at 0. WasteCombos
  // gives one or two plain directions, so a limit of 1 under the fast-only level leaves just the
  // first of them.
  const std::vector<TCombo> lCombos = ostra::WasteCombos(std::max(0, W - aWidth - k), std::max(0, L - aLength - k),
                                                         aCandidate.GetAvailableSizes().GetMinSize(),
                                                         ostra::PreferredCutDirection(aLength, aWidth, L, W, k));
  const std::vector<std::int32_t> lTried = ostra::TriedComboOrder(
      static_cast<std::int32_t>(lCombos.size()), aCandidate.GetFirstLevel(),
      theTryConfig.OptimizationLevels.Contains(olOnlyFastMethod), theConfiguration.Tuning.FastWasteComboLimit, false);
  for (const std::int32_t i : lTried) {
    auto lCopy = std::make_unique<TKvOstraCandidate>(aCandidate);
    if (lCopy->AddWaste(aLength, aWidth, lCombos[static_cast<std::size_t>(i)].CutDirection, false))
      aStack.push_back(std::move(lCopy));
  }
}

void TKvOstraOptimizer::AddWasteVariants(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate,
                                         std::int32_t aLength, std::int32_t aWidth, std::int32_t& aFound,
                                         std::int32_t& aRejected) {
  const TKvSegment* s = aCandidate.GetSegment();
  if (s == nullptr) return;
  const TKvTuning& t = theConfiguration.Tuning;
  const std::int32_t k = theConfiguration.Kerf, L = s->GetLength(), W = s->GetWidth();
  const std::vector<TCombo> lCombos = ostra::WasteCombos(std::max(0, W - aWidth - k), std::max(0, L - aLength - k),
                                                         aCandidate.GetAvailableSizes().GetMinSize(),
                                                         ostra::PreferredCutDirection(aLength, aWidth, L, W, k));
  const auto n = static_cast<std::int32_t>(lCombos.size());
  std::int32_t lLimit = n;
  // The very fast flag is tested first so that its own limit applies when both flags are set. The
  // first level tries all combinations at any speed, and the limits are raised to 1 so that a
  // waste is still tried.
  if (!aCandidate.GetFirstLevel() && theVeryFastMethod)
    lLimit = std::max(1, t.VeryFastWasteComboLimit);
  else if (!aCandidate.GetFirstLevel() && theFastMethod)
    lLimit = std::max(1, t.FastWasteComboLimit);
  std::int32_t lFound = 0, lRejected = 0;
  for (std::int32_t i = 0; i < std::min(lLimit, n); ++i) {
    auto lCopy = std::make_unique<TKvOstraCandidate>(aCandidate);
    if (lCopy->AddWaste(aLength, aWidth, lCombos[static_cast<std::size_t>(i)].CutDirection, false) &&
        IsChildAdmitted(*lCopy)) {
      aList.push_back(std::move(lCopy));
      ++lFound;
    } else {
      ++lRejected;
    }
  }
  aFound += lFound;
  aRejected += lRejected;
}

std::int32_t TKvOstraOptimizer::DefectOptionLimit() const {
  const TKvTuning& t = theConfiguration.Tuning;
  const std::int32_t lLimit = std::max(0, t.DefectWasteMaxOptions);
  // Integer division can bring the limit to 0: 3 options with a divisor of 4 leave none, and
  // OfferDefectWasteOptions then offers nothing. Divisors below 1 are treated as 1, which also
  // prevents a division by zero.
  if (theVeryFastMethod) return lLimit / std::max(1, t.DefectWasteVeryFastDivisor);
  if (theFastMethod) return lLimit / std::max(1, t.DefectWasteFastDivisor);
  return lLimit;
}

bool TKvOstraOptimizer::FindSizedDefectOption(const TKvOstraCandidate& aCandidate, const TKvDefect& aDefect,
                                              std::int32_t& aLength, std::int32_t& aWidth) const {
  const TKvSegment& s = *aCandidate.GetSegment();
  const std::int64_t k = theConfiguration.Kerf, L = s.GetLength(), W = s.GetWidth();
  // The smallest waste that reaches past the defect from the segment's corner, with the cut's kerf
  // taking the last of it.
  std::int32_t l = static_cast<std::int32_t>(std::clamp<std::int64_t>(aDefect.MaxX - k - s.GetPosX(), 0, L));
  std::int32_t w = static_cast<std::int32_t>(std::clamp<std::int64_t>(aDefect.MaxY - k - s.GetPosY(), 0, W));
  const std::int64_t lRight = L - l, lBelow = W - w;
  // Grow the waste along the piece dimensions left until the pieces of those sizes could fill the rest beside
  // and below it.
  const TSortedIntMap& lSizes = aCandidate.GetAvailableSizes();
  std::int32_t lIndex = 0;
  lSizes.FindKey(std::min(l, w), lIndex);
  std::int64_t s1 = 0, s2 = 0;
  // Example with a 1000 x 800 segment, l = 336 and w = 236, so 664 and 564 are to be filled. The
  // entry 250 with value 400 makes s1 400 and w 250; 300 with 300 makes s1 700 and w 300; 350 with
  // 600 finds the first side full and makes s2 600 and l 350. The waste becomes 350 x 300. Each
  // entry serves one side only, and both targets stay as they were at the start. If the entries
  // run out first there is no sized option.
  while (s1 < lRight || s2 < lBelow) {
    std::int32_t lKey = 0, lValue = 0;
    if (!lSizes.GetAt(lIndex++, lKey, lValue)) return false;
    if (lKey >= w && s1 < lRight) {
      s1 += lValue;
      w = lKey;
    } else if (lKey >= l && s2 < lBelow) {
      s2 += lValue;
      l = lKey;
    }
  }
  // A waste grown to the full length or width leaves no rest on that side for the pieces it was
  // sized for.
  if (l >= L || w >= W) return false;
  // Looks for a size from the grown one up to the segment's; if none is found the grown size is
  // used as it is.
  if (!aCandidate.FindGoodWasteSize(l, static_cast<std::int32_t>(L), w, static_cast<std::int32_t>(W), aLength,
                                    aWidth)) {
    aLength = l;
    aWidth = w;
  }
  return true;
}

bool TKvOstraOptimizer::FindDefectStripWidths(const TKvOstraCandidate& aCandidate, std::int32_t aDefect,
                                              std::int32_t& aAltWidth, std::int32_t& aStripWidth,
                                              std::int32_t& aStripLength) const {
  // The outputs are cleared first, so after a false result they are all 0. A zero aAltWidth on
  // success means that there is no alternative.
  aAltWidth = aStripWidth = aStripLength = 0;
  const TKvSegment* s = aCandidate.GetSegment();
  if (s == nullptr) return false;
  const TKvConfiguration& c = theConfiguration;
  const TKvDefect& d = c.Defects[static_cast<std::size_t>(aDefect)];
  const std::int64_t k = c.Kerf, L = s->GetLength(), W = s->GetWidth();
  const std::int64_t a = std::clamp<std::int64_t>(d.MaxX - k - s->GetPosX(), 0, L);
  // The strip must leave a kerf and the minimum cut width beside it, otherwise no piece could be
  // cut free there.
  if (a <= 0 || L - a - k < c.MinCutWidth) return false;
  const std::int64_t b = std::clamp<std::int64_t>(d.MaxY - k - s->GetPosY(), 0, W);
  if (b <= 0) return false;
  // The narrowest piece that fits beside the strip and reaches below the defect.
  std::int64_t lStrip = 0;
  for (const std::int32_t i : aCandidate.GetAvailableGroupPieces()) {
    const TKvOstraPiece& lPiece = *theMyPieces->GetItem(i);
    const bool lTurns = lPiece.GetPiece()->MayTurnQuarter();
    for (const bool lRotated : {false, true}) {
      if (lRotated && !lTurns) continue;
      const std::int64_t p = lRotated ? lPiece.GetWidth() : lPiece.GetLength();
      const std::int64_t q = lRotated ? lPiece.GetLength() : lPiece.GetWidth();
      // Here p runs along the segment beside the strip and q across it. With 660 left beside the
      // strip, b = 236 and a width of 800, a 600 x 300 piece gives 300 upright and 600 turned, so
      // 300 is kept. The strip thereby gets the width of a piece that can lie next to it. A q
      // equal to b or to the full width does not count.
      if (p > 0 && q > 0 && p <= L - a - k && b < q && q < W && (lStrip == 0 || q < lStrip)) lStrip = q;
    }
  }
  if (lStrip == 0) return false;
  aStripWidth = static_cast<std::int32_t>(lStrip);
  aStripLength = static_cast<std::int32_t>(a);
  if (c.MaxRecycleShorterDim > 0) {
    const std::int64_t e = c.EdgingCuts == ecOptimal && c.EdgingBottom >= 1 ? c.EdgingBottom + k : 0;
    if (c.MaxRecycleShorterDim - e > 0) {
      // Chosen so that the rest below has exactly the largest recyclable shorter side, less the
      // bottom edging and its kerf. With W = 800, a limit of 300, a kerf of 4 and no edging the
      // width is 496, and 800 - 496 - 4 = 300. With an edging of 10, e is 14, the width 510 and
      // the rest 286. It is kept only when it is wider than the strip already found.
      const std::int64_t lAlt = W + e - k - c.MaxRecycleShorterDim;
      if (lStrip < lAlt && lAlt < W) aAltWidth = static_cast<std::int32_t>(lAlt);
    }
  }
  return true;
}

// Decides which waste sizes are offered and in what order, while aOffer decides what becomes of
// them. The body is in this source file, so a call from another one would have no definition to
// instantiate.
template <typename TOffer>
void TKvOstraOptimizer::OfferDefectWasteOptions(const TKvOstraCandidate& aCandidate, std::int32_t aDefect,
                                                bool aAllOptions, TOffer aOffer) {
  const TKvSegment* s = aCandidate.GetSegment();
  const std::int32_t lLimit = DefectOptionLimit();
  if (s == nullptr || lLimit < 1) return;
  const TKvConfiguration& c = theConfiguration;
  const TKvDefect& d = c.Defects[static_cast<std::size_t>(aDefect)];
  std::int32_t lUsed = 0;
  const auto lOffer = [&](std::int32_t a, std::int32_t b) {
    if (a <= 0 || b <= 0 || lUsed >= lLimit || IsSearchStopDue()) return;
    aOffer(a, b);
    // Counts the offers made, not the children that come of them: an offer uses up the limit even
    // when AddWaste refuses it, and one offer can give a child for each of two directions.
    ++lUsed;
  };
  for (const ostra::TWasteSize& o : ostra::DefectWasteSizes(s->GetPosX(), s->GetPosY(), s->GetLength(), s->GetWidth(),
                                                            d, c.Kerf, c.CutExcess - c.Kerf, aAllOptions))
    lOffer(o.Length, o.Width);
  std::int32_t a = 0, b = 0, lAlt = 0;
  // The sized option only while no fast method cut the option budget.
  if (lLimit == std::max(0, c.Tuning.DefectWasteMaxOptions) && FindSizedDefectOption(aCandidate, d, a, b)) lOffer(a, b);
  // The outputs arrive as alternative width, strip width and strip length, so b receives the width
  // and a the length. The strip is offered before its wider alternative, which is lost first when
  // the limit runs out.
  if (FindDefectStripWidths(aCandidate, aDefect, lAlt, b, a)) {
    lOffer(a, b);
    if (lAlt > 0) lOffer(a, lAlt);
  }
}

void TKvOstraOptimizer::PushDefectWasteOptions(TKvOstraVariants& aStack, const TKvOstraCandidate& aCandidate,
                                               std::int32_t aDefect) {
  // The stack family asks for the full set of sizes, including those that end before the defect
  // and so leave it in the remaining material.
  OfferDefectWasteOptions(aCandidate, aDefect, true,
                          [&](std::int32_t a, std::int32_t b) { PushWasteVariants(aStack, aCandidate, a, b); });
}

void TKvOstraOptimizer::AddDefectWasteOptions(TKvOstraVariants& aList, const TKvOstraCandidate& aCandidate,
                                              std::int32_t aDefect, std::int32_t& aFound, std::int32_t& aRejected) {
  // The list family leaves out the sizes that stop short of the defect. Both counters run on
  // across the options, since AddWasteVariants adds to them.
  OfferDefectWasteOptions(aCandidate, aDefect, false, [&](std::int32_t a, std::int32_t b) {
    AddWasteVariants(aList, aCandidate, a, b, aFound, aRejected);
  });
}
