// The building actions of a candidate: pieces and groups placed at the open segment's corner, the cuts that
// separate them, waste, closed segments and reusable strips; the waste figures and the next open segment.
#include "Ostra/Model/uKvOstraCandidate.h"

#include <algorithm>
#include <utility>

#include "Base/uKvTools.h"
#include "Driver/uKvAlgorithmPieces.h"
#include "Driver/uKvPieceGroup.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Ostra/Model/uKvOstraCandidateDetail.h"
#include "uZrExceptions.h"

using namespace ostra::candidate_detail;

// --- Building actions ---

TKvSegment* TKvOstraCandidate::AppendSegment(std::int32_t aX, std::int32_t aY, std::int32_t aL, std::int32_t aW) {
  // A size below 1 means there is no room, so the split methods can pass a computed rest without
  // testing it. With a piece as wide as the segment and a kerf of 4 the rest is -4, and the caller
  // gets null.
  if (aL < 1 || aW < 1) return nullptr;
  theSegments.push_back(std::make_unique<TKvSegment>(aX, aY, aL, aW));
  // The list owns the segment through a unique_ptr, so this pointer stays valid when a later
  // append makes the vector grow.
  return theSegments.back().get();
}

// Places the piece normally first and, beside an edging strip wide enough to recycle, tries a
// second time with the plain flag set for the edging cuts. On false the candidate may already hold
// new segments, cuts or waste, so a caller that wants to go on with it needs its own copy.
bool TKvOstraCandidate::AddPiece(TKvOstraPiece* aPiece, std::int32_t aPosX, std::int32_t aPosY, bool aRotated,
                                 TCutDirection aCutDirection, bool aAddExcessWaste, std::int32_t aRowHeight) {
  const TKvConfiguration& c = Cfg();
  std::unique_ptr<TKvOstraCandidate> lCopy;
  // Copying a whole candidate is costly, so it is done only where the second attempt could end
  // differently from the first.
  if (c.ReuseWaste && c.CutExcess > 0 && c.EdgingCuts == ecOptimal && theSegment && aPiece) {
    const TEffectiveMetrics e = aPiece->CalcEffectiveMetrics(aRotated);
    const std::int32_t x = theSegment->thePosX, y = theSegment->thePosY, lMin = std::max(c.MinRecycleShorterDim, 1);
    const bool lTouchesWide = (x == c.Kerf + c.EdgingLeft && c.EdgingLeft >= lMin) ||
                              (y == c.Kerf + c.EdgingTop && c.EdgingTop >= lMin) ||
                              (x + e.Length == c.SheetLength - c.EdgingRight - c.Kerf && c.EdgingRight >= lMin) ||
                              (y + e.Width == c.SheetWidth - c.EdgingBottom - c.Kerf && c.EdgingBottom >= lMin);
    // The copy must be taken before the first attempt, because PlacePiece changes the state step
    // by step and does not undo it on failure.
    if (lTouchesWide) lCopy = std::make_unique<TKvOstraCandidate>(*this);
  }
  if (PlacePiece(aPiece, aRotated, aCutDirection, aAddExcessWaste, aRowHeight, false)) return true;
  if (!lCopy || !lCopy->PlacePiece(aPiece, aRotated, aCutDirection, aAddExcessWaste, aRowHeight, true)) return false;
  // The copy was made from the untouched state, so the swap also discards what the failed first
  // attempt left behind.
  SwapStateWith(*lCopy);
  return true;
}

// A group is placed as one rectangle but cut into its members afterwards, so each member must
// satisfy the minimum cut width by itself, not only the group's outline.
bool TKvOstraCandidate::CheckPieceGroupSizes(const TKvAlgorithmPiece* aPiece, bool aRotated) const {
  const TKvPieceGroup& lGroup = *aPiece->GetPieceGroup();
  if (!lGroup.GetIsRegular()) throw Exception("Irregular piece groups not supported!");
  for (std::int32_t i = 0; i < lGroup.Count(); ++i) {
    const TKvPieceGroupItem& lItem = *lGroup[i];
    const IFormat& lFormat = *lItem.GetPiece()->GetFormat();
    // Rotations of 900 and 2700 both leave 900 here and count as turned, while 0 and 1800 do not.
    const bool lTurned = (lItem.GetRotation() % 1800) == 900;
    std::int32_t l = lFormat.GetTotalLength(), w = lFormat.GetTotalWidth();
    // The member's turn and the group's turn cancel out: a turned member in a turned group keeps
    // its own length and width.
    if (lTurned != aRotated) std::swap(l, w);
    if (!SatisfiesMinCutWidth(l, w)) return false;
  }
  return true;
}

// The order is fixed: size tests, shifts for a group, split into rest segments, edging cuts,
// placement, border cuts of the rests, next segment. The steps up to FinishAction read theSegment,
// which FinishAction then drops.
bool TKvOstraCandidate::PlacePiece(TKvOstraPiece* aPiece, bool aRotated, TCutDirection aCutDirection,
                                   bool aAddExcessWaste, std::int32_t aRowHeight, bool aForcePlain) {
  // The last-action fields are set before any test, so they describe the attempted action even
  // when it is refused.
  MlLastActionKind = 1;
  MlLastPieceLength = aPiece->GetPiece()->GetFormat()->GetTotalLength();
  MlLastPieceWidth = aPiece->GetPiece()->GetFormat()->GetTotalWidth();
  MlLastRotated = aRotated;
  MlLastCutDirection = aCutDirection;
  MlLastAddExcessWaste = aAddExcessWaste;
  if (!theSegment) return false;
  UpdateSegmentBorderCuts(*theSegment);
  const TEffectiveMetrics e = aPiece->CalcEffectiveMetrics(aRotated);
  const std::int32_t l = e.Length, w = e.Width;
  if (!SatisfiesMinCutWidth(l, w)) return false;
  const bool lGroup = aPiece->GetPiece()->GetIsVirtual();
  if (lGroup && !CheckPieceGroupSizes(aPiece->GetPiece(), aRotated)) return false;
  // Read before PlanGroupCutShifts, so that the shifts it requests are not part of the prior count
  // handed to FinishAction.
  const std::int32_t lPriorShifts = theTotalShiftCount;
  if (aCutDirection != cdHorizontal && aCutDirection != cdVertical)
    throw Exception("Expected horizontal or vertical cut!");
  const std::int32_t x = theSegment->thePosX, y = theSegment->thePosY;
  if (l > theSegment->theLength || w > theSegment->theWidth) return false;
  // This must come before the split and the placement: the planned cuts are tested against the
  // material placed earlier, not against the group itself, and against borders that the new cuts
  // have not yet altered.
  if (Cfg().CutExcess > 0 && lGroup) PlanGroupCutShifts(aPiece, aRotated, aCutDirection, aRowHeight);
  TKvSegment* lBelow = nullptr;
  TKvSegment* lRight = nullptr;
  if (aCutDirection == cdVertical)
    SplitVertical(l, w, aAddExcessWaste, lBelow, lRight);
  else if (!SplitHorizontal(l, w, aRowHeight, aAddExcessWaste, lBelow, lRight))
    return false;
  // The rest segments and separating cuts already exist at this point, so a refusal here leaves
  // them in the candidate.
  if (!AddEdgingCutsBesideRect(x, y, l, w, aForcePlain)) return false;
  PlacePieceOrGroup(aPiece, aRotated);
  // The rests were appended before their separating cuts were added, so their border cuts can only
  // be looked up now. Either pointer is null when that side had no room.
  if (lBelow) UpdateSegmentBorderCuts(*lBelow);
  if (lRight) UpdateSegmentBorderCuts(*lRight);
  if (Cfg().SameStockGroupingEnabled) RecordSameStockPlacement(*aPiece);
  return FinishAction(lPriorShifts);
}

// The requested row height counts only if it exceeds the piece's width and still leaves room for a
// kerf in the segment. With segment width 500, kerf 4 and piece width 100, a request of 150 gives
// 150, but 498 needs 502 and falls back to 100. A request of 0 also gives 100.
std::int32_t TKvOstraCandidate::RowHeight(std::int32_t aW, std::int32_t aRowHeight) const {
  // The sum is formed in 64 bits so that a very large requested height cannot overflow.
  const bool lRoom = static_cast<std::int64_t>(theSegment->theWidth) >= std::int64_t{aRowHeight} + Cfg().Kerf;
  return aRowHeight > aW && lRoom ? aRowHeight : aW;
}

// A column: the cut right of the piece over the segment's width, then the cut under the piece over its length. A
// row of height h above w: the cut under the row over the segment's length, the cut right of the piece over the
// row, then the cut under the piece over its length, which bounds the waste left in the row under it. Cuts along
// the segment's whole side reach the sheet's edge through the edging strips beside it.
std::vector<TKvOstraCandidate::TPlannedCut> TKvOstraCandidate::SeparatingCuts(std::int32_t aL, std::int32_t aW,
                                                                              std::int32_t aRowHeight,
                                                                              TCutDirection aDirection) const {
  // Only plans the cuts and changes nothing. PlanGroupCutShifts and both split methods use this
  // list, so the cuts tested for overrun are the ones that are then made.
  const std::int32_t x = theSegment->thePosX, y = theSegment->thePosY;
  const std::int32_t L = theSegment->theLength, W = theSegment->theWidth;
  std::vector<TPlannedCut> lCuts;
  const auto lVertical = [&](std::int32_t aLength) {
    std::int32_t lY = y, lLen = aLength;
    ExtendYToEdging(lY, lLen);
    lCuts.push_back({x + aL, lY, lLen, cdVertical});
  };
  const auto lHorizontal = [&](std::int32_t aAt, std::int32_t aLength) {
    std::int32_t lX = x, lLen = aLength;
    ExtendXToEdging(lX, lLen);
    lCuts.push_back({lX, aAt, lLen, cdHorizontal});
  };
  if (aDirection == cdVertical) {
    // A piece that fills the segment's length or width needs no cut there, as the segment's own
    // border already separates it.
    if (aL < L) lVertical(W);
    if (aW < W) lHorizontal(y + aW, aL);
    return lCuts;
  }
  // Example without edging: a segment at (0, 0) of 1000 by 500, a piece of 300 by 100 and a row of
  // 150 give a horizontal cut at y 150 over 1000, a vertical one at x 300 over 150 and a
  // horizontal one at y 100 over 300. The split methods add the cuts in this order.
  const std::int32_t h = RowHeight(aW, aRowHeight);
  if (h < W) lHorizontal(y + h, L);
  if (aL < L) lVertical(h);
  if (h > aW) lHorizontal(y + aW, aL);
  return lCuts;
}

void TKvOstraCandidate::SplitVertical(std::int32_t aL, std::int32_t aW, bool aAddExcessWaste, TKvSegment*& aBelow,
                                      TKvSegment*& aRight) {
  const std::int32_t k = Cfg().Kerf, x = theSegment->thePosX, y = theSegment->thePosY;
  const std::int32_t L = theSegment->theLength, W = theSegment->theWidth;
  const std::vector<TPlannedCut> lCuts = SeparatingCuts(aL, aW, 0, cdVertical);
  // A cut's position is the near side of its kerf, so the rest begins one kerf further on. A piece
  // of 300 by 100 in a segment of 1000 by 500 at (0, 0) with kerf 4 leaves 300 by 396 at (0, 104)
  // and 696 by 500 at (304, 0).
  aBelow = AppendSegment(x, y + aW + k, aL, W - aW - k);
  aRight = AppendSegment(x + aL + k, y, L - aL - k, W);
  Check(aL < L || aRight == nullptr, "A column that fills the segment leaves no right segment");
  // The excess waste request travels with the rest segment beyond the cut; without such a segment
  // it lapses.
  if (aRight && aAddExcessWaste) aRight->theAddExcessWaste = aewVertical;
  for (const TPlannedCut& lCut : lCuts) AddCut(lCut.X, lCut.Y, lCut.Length, lCut.Direction);
}

bool TKvOstraCandidate::SplitHorizontal(std::int32_t aL, std::int32_t aW, std::int32_t aRowHeight, bool aAddExcessWaste,
                                        TKvSegment*& aBelow, TKvSegment*& aRight) {
  const std::int32_t k = Cfg().Kerf, x = theSegment->thePosX, y = theSegment->thePosY;
  const std::int32_t L = theSegment->theLength, W = theSegment->theWidth;
  const std::int32_t h = RowHeight(aW, aRowHeight);
  const std::vector<TPlannedCut> lCuts = SeparatingCuts(aL, aW, aRowHeight, cdHorizontal);
  if (h > aW) {
    // A row less than a kerf higher than the piece leaves no room for the cut under the piece.
    if (h - aW < k) return false;
    // A gap of exactly one kerf is used up by the cut and leaves no waste. With row 150, piece 100
    // and kerf 4, a waste 46 wide remains, starting 104 below the row's top.
    if (h - aW > k) {
      const TRect lGap = ExtendRectToEdging(TRect{x, y + aW + k, aL, h - aW - k});
      // Both calls take the width before the length, the reverse of the order in TRect.
      if (!IsRectFree(lGap.X, lGap.Y, lGap.W, lGap.L) || RecordWaste(lGap.X, lGap.Y, false, lGap.W, lGap.L) < 0)
        return false;
    }
  }
  // The right rest is only as high as the row, while the rest below spans the segment's full
  // length. That is the opposite of SplitVertical, where the right rest gets the full width.
  aRight = AppendSegment(x + aL + k, y, L - aL - k, h);
  aBelow = AppendSegment(x, y + h + k, L, W - h - k);
  Check(h < W || aBelow == nullptr, "A row that fills the segment leaves no segment below");
  if (aBelow && aAddExcessWaste) aBelow->theAddExcessWaste = aewHorizontal;
  for (const TPlannedCut& lCut : lCuts) AddCut(lCut.X, lCut.Y, lCut.Length, lCut.Direction);
  return true;
}

// For each member at dx = 0 below the first row a horizontal cut over the group's length above it, and for each
// member right of the first column a vertical cut over its own width left of it.
std::vector<TKvOstraCandidate::TPlannedCut> TKvOstraCandidate::GroupInnerCuts(const TKvOstraPiece& aGroup,
                                                                              bool aRotated) const {
  const std::int32_t k = Cfg().Kerf, x = theSegment->thePosX, y = theSegment->thePosY;
  const TKvPieceGroup& lGroup = *aGroup.GetPiece()->GetPieceGroup();
  const std::int32_t l = aGroup.CalcEffectiveMetrics(aRotated).Length;
  std::vector<TPlannedCut> lCuts;
  for (std::int32_t i = 0; i < lGroup.Count(); ++i) {
    const TKvPieceGroupItem& lItem = *lGroup[i];
    // The two turns cancel each other, as in CheckPieceGroupSizes.
    const bool lRotated = ((lItem.GetRotation() % 1800) == 900) != aRotated;
    // Turning the group swaps the axes, so a member's offset along y becomes its offset along x.
    // PlacePieceOrGroup must use the same mapping, or the cuts would run beside the members.
    const std::int32_t dx = aRotated ? lItem.GetPosY() : lItem.GetPosX();
    const std::int32_t dy = aRotated ? lItem.GetPosX() : lItem.GetPosY();
    const IFormat& lFormat = *lItem.GetPiece()->GetFormat();
    const std::int32_t lWidth = lRotated ? lFormat.GetTotalLength() : lFormat.GetTotalWidth();
    // The members' offsets already contain the kerf between them, so the cut lies one kerf before
    // the member: an offset of 104 with kerf 4 puts it at 100.
    if (dx == 0 && dy > 0) lCuts.push_back({x, y + dy - k, l, cdHorizontal});
    if (dx > 0) lCuts.push_back({x + dx - k, y + dy, lWidth, cdVertical});
  }
  return lCuts;
}

// The overrun of a horizontal cut on aLine between aFrom and aTo along x (a vertical one alike along y) strikes a
// piece or a reusable rectangle: it overlaps the kerf band there, so a cut without kerf strikes nothing.
bool TKvOstraCandidate::OverrunReachesMaterial(bool aHorizontal, std::int64_t aLine, std::int64_t aFrom,
                                               std::int64_t aTo) const {
  const std::int64_t k = std::max(Cfg().Kerf, 0);
  if (k == 0) return false;
  const auto lStrikes = [&](std::int64_t aX, std::int64_t aY, std::int64_t aL, std::int64_t aW) {
    // Along is the direction in which the blade travels, across is the direction of the kerf, so
    // one test serves both cut directions.
    const std::int64_t lAlong = aHorizontal ? aX : aY, lAlongEnd = lAlong + (aHorizontal ? aL : aW);
    const std::int64_t lAcross = aHorizontal ? aY : aX, lAcrossEnd = lAcross + (aHorizontal ? aW : aL);
    return lAlong < aTo && aFrom < lAlongEnd && lAcross < aLine + k && aLine < lAcrossEnd;
  };
  return std::any_of(thePieces.begin(), thePieces.end(),
                     [&](const TKvOstraCandidatePiece& p) {
                       return lStrikes(p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth());
                     }) ||
         std::any_of(theRecyclableWaste.begin(), theRecyclableWaste.end(),
                     [&](const TKvWaste& w) { return lStrikes(w.PosX, w.PosY, w.Length, w.Width); });
}

// A cut of the group that begins on the segment's left (top) side or ends on its right (bottom) side runs its
// overrun through the border cut there, by the cut excess beyond the cut's end. The border cut's shift moves the
// segment away before the group is cut. Planned on layout positions: where earlier shifts already keep the
// material out of reach, the gate's minimal plan drops the shift again, and the gate alone tests the limits.
void TKvOstraCandidate::PlanGroupCutShifts(const TKvOstraPiece* aPiece, bool aRotated, TCutDirection aCutDirection,
                                           std::int32_t aRowHeight) {
  const std::int32_t e = Cfg().CutExcess;
  const TKvSegment& s = *theSegment;
  const TEffectiveMetrics m = aPiece->CalcEffectiveMetrics(aRotated);
  // Both the cuts that free the group and those inside it are examined, since each can begin or
  // end on the segment's border.
  std::vector<TPlannedCut> lCuts = SeparatingCuts(m.Length, m.Width, aRowHeight, aCutDirection);
  const std::vector<TPlannedCut> lInner = GroupInnerCuts(*aPiece, aRotated);
  lCuts.insert(lCuts.end(), lInner.begin(), lInner.end());
  std::vector<std::int32_t> lShifts;
  const auto lCheck = [&](const TKvCut* aBorder, const TPlannedCut& aCut, std::int64_t aFrom, std::int64_t aTo) {
    // Without a border cut there is nothing to shift, and one already marked for a shift needs no
    // second request.
    if (aBorder == nullptr || aBorder->theNeedShift) return;
    const bool h = aCut.Direction == cdHorizontal;
    const std::int32_t lLine = h ? aCut.Y : aCut.X, lBorderStart = h ? aBorder->thePosY : aBorder->thePosX;
    // The border counts only if it really passes the line of this cut; a border that ends earlier
    // does not lie between the cut and the material beyond.
    if (lLine < lBorderStart || lLine >= std::int64_t{lBorderStart} + aBorder->theLength) return;
    if (!OverrunReachesMaterial(h, lLine, aFrom, aTo)) return;
    // Several cuts can meet the same border, so each index is kept once and one shift is requested
    // per border.
    if (std::find(lShifts.begin(), lShifts.end(), aBorder->theIndex) == lShifts.end())
      lShifts.push_back(aBorder->theIndex);
  };
  for (const TPlannedCut& lCut : lCuts) {
    const bool h = lCut.Direction == cdHorizontal;
    const std::int64_t lFrom = h ? lCut.X : lCut.Y, lTo = lFrom + lCut.Length;
    const std::int64_t lNear = h ? s.thePosX : s.thePosY, lFar = lNear + (h ? s.theLength : s.theWidth);
    // A cut that was extended through the edging starts before the segment's side, so this
    // equality fails and no shift is planned for it. Otherwise the stretch tested lies before the
    // cut: with excess 20 and a start at 304 it runs from 284 to 304.
    if (lFrom == lNear) lCheck(h ? s.theLeftCut : s.theTopCut, lCut, lFrom - e, lFrom);
    if (lTo == lFar) lCheck(h ? s.theRightCut : s.theBottomCut, lCut, lTo, lTo + e);
  }
  for (const std::int32_t i : lShifts) AddRequiredShift(i, false);
}

// Places a single piece as it is, and a virtual one as its separate members, each with its own
// position and turn, followed by the cuts between them.
void TKvOstraCandidate::PlacePieceOrGroup(TKvOstraPiece* aPiece, bool aRotated) {
  const std::int32_t x = theSegment->thePosX, y = theSegment->thePosY;
  const TKvAlgorithmPiece* lAlgorithmPiece = aPiece->GetPiece();
  if (!lAlgorithmPiece->GetIsVirtual()) {
    // The candidate does not own a single piece, so the object behind the pointer must outlive the
    // candidate's use of it.
    AddPlacedPiece(aPiece, x, y, aRotated, false);
    return;
  }
  const TKvPieceGroup& lGroup = *lAlgorithmPiece->GetPieceGroup();
  const std::vector<TPlannedCut> lCuts = GroupInnerCuts(*aPiece, aRotated);
  for (std::int32_t i = 0; i < lGroup.Count(); ++i) {
    const TKvPieceGroupItem& lItem = *lGroup[i];
    const bool lRotated = ((lItem.GetRotation() % 1800) == 900) != aRotated;
    const std::int32_t dx = aRotated ? lItem.GetPosY() : lItem.GetPosX();
    const std::int32_t dy = aRotated ? lItem.GetPosX() : lItem.GetPosY();
    // Each member gets a fresh wrapper object, and release hands it to the placed piece, which is
    // told to own it.
    AddPlacedPiece(std::make_unique<TKvOstraPiece>(lItem.GetPiece()).release(), x + dx, y + dy, lRotated, true);
  }
  for (const TPlannedCut& lCut : lCuts) AddCut(lCut.X, lCut.Y, lCut.Length, lCut.Direction);
}

void TKvOstraCandidate::AddPlacedPiece(TKvOstraPiece* aPiece, std::int32_t aX, std::int32_t aY, bool aRotated,
                                       bool aOwns) {
  thePieces.emplace_back(aPiece, aX, aY, aRotated, aOwns);
  TKvOstraCandidatePiece& lPlaced = thePieces.back();
  // The physical position is the layout position plus the shifts of the open segment. This is why
  // pieces must be placed before FinishAction resets theSegment.
  if (theSegment) lPlaced.SetPhysPos(aX + theSegment->theShiftDeltaX, aY + theSegment->theShiftDeltaY);
  const TKvAlgorithmPiece& lPiece = *aPiece->GetPiece();
  const IFormat& lFormat = *lPiece.GetFormat();
  // The totals are kept up to date here for each placed piece, so a group contributes through its
  // members, not through the virtual piece.
  theUsedField += aPiece->GetField();
  theUsedWeight += lPiece.GetWeight();
  theIncome += lFormat.GetSellingPrice();
  theCostBoost += lFormat.GetStorageCost();
  // The priority acts as a percentage of the selling price: priority 20 at a price of 50 adds 10.
  if (lFormat.GetPriority() > 0) theIncomeBoost += lFormat.GetPriority() * lFormat.GetSellingPrice() / 100.0;
}

void TKvOstraCandidate::RecordSameStockPlacement(const TKvOstraPiece& aPiece) {
  const std::int32_t a = aPiece.GetSameStockGroupIndex(), p = aPiece.GetSameStockPhysicalMemberCount();
  // A piece without a group, or in a group of fewer than two, can earn nothing by being placed
  // together with others. The index is checked against the vector before it is used below.
  if (!theSameStockGrouping || a < 0 || aPiece.GetSameStockGroupMemberCount() < 2 || p < 1 ||
      a >= static_cast<std::int32_t>(theSameStockGrouping->Placed.size()))
    return;
  TKvSameStockGroupingState& s = *theSameStockGrouping;
  const auto i = static_cast<std::size_t>(a);
  const double lCredit = CalcSameStockPieceCredit(aPiece.GetPiece());
  // Both values are read before the counts change, so that the boosts below grow only by the
  // difference this placement makes.
  const double lAcceptance = CalcGroupAcceptanceValue(a), lExploration = CalcGroupPrize(a);
  for (std::int32_t n = 0; n < p; ++n) {
    // Every new member forms a pair with each one already placed, so the count must rise only
    // after the prize is added. With 2 placed and 2 more arriving, the prize grows by 2 and then 3
    // pair prizes.
    s.Prize += s.Placed[i] * s.PrizePerMemberPair[i];
    s.Placed[i] += 1;
  }
  s.PlacedCredit[i] += lCredit;
  s.AcceptanceBoost += CalcGroupAcceptanceValue(a) - lAcceptance;
  s.ExplorationBoost += CalcGroupPrize(a) - lExploration;
}

void TKvOstraCandidate::ConsumeSameStockRemaining(const TKvOstraPiece& aPiece) {
  const std::int32_t a = aPiece.GetSameStockGroupIndex(), p = aPiece.GetSameStockPhysicalMemberCount();
  if (!theSameStockGrouping || a < 0 || aPiece.GetSameStockGroupMemberCount() < 2 || p < 1 ||
      a >= static_cast<std::int32_t>(theSameStockGrouping->Placed.size()))
    return;
  const auto i = static_cast<std::size_t>(a);
  // Counterpart of RecordSameStockPlacement for what is still to come. It leaves the placed counts
  // alone and stops at zero: taking 3 from a remaining 2 gives 0.
  theSameStockGrouping->Remaining[i] = std::max(theSameStockGrouping->Remaining[i] - p, 0);
  theSameStockGrouping->RemainingCredit[i] =
      std::max(theSameStockGrouping->RemainingCredit[i] - CalcSameStockPieceCredit(aPiece.GetPiece()), 0.0);
}

// Common end of the piece and waste actions: the used segment is dropped, the next one opened and
// the layout normalized. False means that the whole action is refused, although its changes are
// still in place.
bool TKvOstraCandidate::FinishAction(std::int32_t aPriorShiftCount) {
  theSegment.reset();
  SelectNextSegment();
  if (!NormalizeLayoutAfterAction(true, aPriorShiftCount)) return false;
  // No open segment means the layout is complete. These two tests judge the finished layout, so
  // they wait until then.
  if (!theSegment) {
    if (HasWasteBelowMinCutWidth()) return false;
    if (Cfg().CutExcess > 0 && CheckCutExcessOverlapsPhys()) return false;
  }
  ClearSplitPointCache();
  return true;
}

bool TKvOstraCandidate::AddWaste(std::int32_t aLength, std::int32_t aWidth, TCutDirection aCutDirection,
                                 bool aAddExcessWaste) {
  MlLastActionKind = 2;
  MlLastPieceLength = aLength;
  MlLastPieceWidth = aWidth;
  MlLastRotated = false;
  MlLastCutDirection = aCutDirection;
  MlLastAddExcessWaste = aAddExcessWaste;
  if (!theSegment) return false;
  UpdateSegmentBorderCuts(*theSegment);
  const TKvConfiguration& c = Cfg();
  const std::int32_t L = theSegment->theLength, W = theSegment->theWidth;
  if (L < aLength || W < aWidth) return false;
  if (c.MinCutWidth > 0) {
    // A rest too narrow for a strip of its own goes with the waste.
    if (L - aLength > 0 && L - aLength < c.MinCutWidth + c.Kerf) aLength = L;
    if (W - aWidth > 0 && W - aWidth < c.MinCutWidth + c.Kerf) aWidth = W;
  }
  if (aCutDirection != cdHorizontal && aCutDirection != cdVertical)
    throw Exception("Expected horizontal or vertical cut!");
  const TRect r = ExtendRectToEdging(TRect{theSegment->thePosX, theSegment->thePosY, aLength, aWidth});
  // The waste is recorded before the split, while the rectangle still belongs to the open segment.
  if (!IsRectFree(r.X, r.Y, r.W, r.L) || RecordWaste(r.X, r.Y, false, r.W, r.L) < 0) return false;
  const std::int32_t lPriorShifts = theTotalShiftCount;
  TKvSegment* lBelow = nullptr;
  TKvSegment* lRight = nullptr;
  // The waste is split off like a piece. Row height 0 makes the row exactly as high as the waste,
  // so no gap arises under it.
  if (aCutDirection == cdVertical)
    SplitVertical(aLength, aWidth, aAddExcessWaste, lBelow, lRight);
  else if (!SplitHorizontal(aLength, aWidth, 0, aAddExcessWaste, lBelow, lRight))
    return false;
  if (lBelow) UpdateSegmentBorderCuts(*lBelow);
  if (lRight) UpdateSegmentBorderCuts(*lRight);
  return FinishAction(lPriorShifts);
}

// Divides the open segment in two by one cut without placing anything. The work is done on a copy,
// so a refusal leaves this candidate as it was.
bool TKvOstraCandidate::SplitCurrentSegment(std::int32_t aFirstSize, TCutDirection aDirection) {
  if (!theSegment || (aDirection != cdHorizontal && aDirection != cdVertical)) return false;
  const TKvConfiguration& c = Cfg();
  const bool lVertical = aDirection == cdVertical;
  const std::int32_t S = lVertical ? theSegment->theLength : theSegment->theWidth;
  // The cut itself takes a kerf: 1000 split at 400 with kerf 4 leaves 596, starting 404 from the
  // corner. Both parts must reach the minimum, which is at least 1, so the append below cannot
  // return null.
  const std::int32_t lRest = S - aFirstSize - c.Kerf, lMin = std::max(c.MinCutWidth, 1);
  if (aFirstSize < lMin || lRest < lMin) return false;
  TKvOstraCandidate lCopy(*this);
  const TKvSegment lCurrent = *lCopy.theSegment;
  const std::int32_t x = lCurrent.thePosX, y = lCurrent.thePosY;
  const std::int32_t lPriorShifts = lCopy.theTotalShiftCount;
  if (lVertical) {
    // The first part becomes the open segment directly, without SelectNextSegment, and the rest
    // waits in the list even if it is smaller.
    lCopy.theSegment = std::make_unique<TKvSegment>(x, y, aFirstSize, lCurrent.theWidth);
    lCopy.AppendSegment(x + aFirstSize + c.Kerf, y, lRest, lCurrent.theWidth);
    std::int32_t lY = y, lLen = lCurrent.theWidth;
    lCopy.ExtendYToEdging(lY, lLen);
    lCopy.AddCut(x + aFirstSize, lY, lLen, cdVertical);
  } else {
    lCopy.theSegment = std::make_unique<TKvSegment>(x, y, lCurrent.theLength, aFirstSize);
    lCopy.AppendSegment(x, y + aFirstSize + c.Kerf, lCurrent.theLength, lRest);
    std::int32_t lX = x, lLen = lCurrent.theLength;
    lCopy.ExtendXToEdging(lX, lLen);
    lCopy.AddCut(lX, y + aFirstSize, lLen, cdHorizontal);
  }
  // Done after AddCut, so that the new cut is there to be found as the border of both parts. The
  // rest was appended last and is therefore at the back of the list.
  lCopy.UpdateSegmentBorderCuts(*lCopy.theSegment);
  lCopy.UpdateSegmentBorderCuts(*lCopy.theSegments.back());
  if (!lCopy.NormalizeLayoutAfterAction(true, lPriorShifts)) return false;
  SwapStateWith(lCopy);
  return true;
}

bool TKvOstraCandidate::WasteWholeSegment(bool aForcePlain) {
  MlLastActionKind = 3;
  MlLastPieceLength = MlLastPieceWidth = 0;
  MlLastRotated = false;
  MlLastCutDirection = cdAny;
  MlLastAddExcessWaste = false;
  if (!theSegment) return false;
  UpdateSegmentBorderCuts(*theSegment);
  // The waste takes in the edging strips beside the segment, so it can be larger than the segment
  // itself.
  const TRect r =
      ExtendRectToEdging(TRect{theSegment->thePosX, theSegment->thePosY, theSegment->theLength, theSegment->theWidth});
  if (!IsRectFree(r.X, r.Y, r.W, r.L) || RecordWaste(r.X, r.Y, aForcePlain, r.W, r.L) < 0) return false;
  return FinishAction(theTotalShiftCount);
}

// Runs WasteWholeSegment on a copy, so that CloseSegment can try another way from the same state
// after a refusal.
bool TKvOstraCandidate::TryCloseAsWaste(bool aForcePlain) {
  TKvOstraCandidate lCopy(*this);
  if (!lCopy.WasteWholeSegment(aForcePlain)) return false;
  SwapStateWith(lCopy);
  return true;
}

// Cuts a strip of waste off the segment's top or left side and closes the remainder with the plain
// flag unset. An open segment is required, and this candidate changes only on success.
bool TKvOstraCandidate::TryCloseWithStrip(bool aHorizontal, std::int32_t aStrip) {
  const std::int32_t k = Cfg().Kerf, x = theSegment->thePosX, y = theSegment->thePosY;
  const std::int32_t L = theSegment->theLength, W = theSegment->theWidth;
  TKvOstraCandidate lCopy(*this);
  const bool lCut =
      aHorizontal ? lCopy.AddWaste(L, aStrip, cdHorizontal, false) : lCopy.AddWaste(aStrip, W, cdVertical, false);
  if (!lCut) return false;
  // Computed from the sizes read before AddWaste, which has replaced the open segment by now.
  const TRect lRest =
      aHorizontal ? TRect{x, y + aStrip + k, L, W - aStrip - k} : TRect{x + aStrip + k, y, L - aStrip - k, W};
  const auto lIsRest = [&](const TKvSegment& s) {
    return s.thePosX == lRest.X && s.thePosY == lRest.Y && s.theLength == lRest.L && s.theWidth == lRest.W;
  };
  // AddWaste opens the smallest waiting segment, which need not be the remainder of this one, so
  // the remainder is looked up by its exact position and size.
  if (!lCopy.theSegment || !lIsRest(*lCopy.theSegment)) {
    std::int32_t lFound = -1, lMatches = 0;
    for (std::size_t i = 0; i < lCopy.theSegments.size(); ++i)
      if (lIsRest(*lCopy.theSegments[i])) {
        lFound = static_cast<std::int32_t>(i);
        ++lMatches;
      }
    // No match means that AddWaste widened the strip or the remainder was altered; in that case
    // nothing is closed.
    if (lMatches != 1) return false;
    std::unique_ptr<TKvSegment> lTaken = std::move(lCopy.theSegments[static_cast<std::size_t>(lFound)]);
    lCopy.theSegments.erase(lCopy.theSegments.begin() + lFound);
    // The segment AddWaste had opened goes back to the waiting list, otherwise its area would be
    // lost from the layout.
    if (lCopy.theSegment) lCopy.theSegments.push_back(std::move(lCopy.theSegment));
    lCopy.theSegment = std::move(lTaken);
    lCopy.UpdateSegmentBorderCuts(*lCopy.theSegment);
  }
  if (!lCopy.WasteWholeSegment(false)) return false;
  SwapStateWith(lCopy);
  return true;
}

// Tries the closings in order of preference: as it is, with a strip of waste split off, and last
// as plain waste. A segment that is not reusable gets only the first.
bool TKvOstraCandidate::CloseSegment() {
  if (!theSegment) return false;
  if (!IsCurrentSegmentReusable()) return TryCloseAsWaste(false);
  if (TryCloseAsWaste(false)) return true;
  const TKvConfiguration& c = Cfg();
  // The strip and the kerfs on both its sides together take up the cut excess: excess 20 and kerf
  // 4 give 12, since 4 + 12 + 4 = 20. A larger minimum cut width prevails.
  const std::int32_t m = c.MinCutWidth, lC = c.CutExcess - 2 * c.Kerf, s = std::max(m, lC);
  const std::int32_t lMin = std::max(m, 1);
  // The rest must keep the minimum width next to the strip and its kerf: with minimum 10, kerf 4
  // and strip 12 the segment must be at least 26 wide. The strip goes along the left side only if
  // the width is too small for this.
  if (lC >= 1 && theSegment->theWidth >= lMin + c.Kerf + s) {
    if (TryCloseWithStrip(true, s)) return true;
  } else if (lC >= 1 && theSegment->theLength >= lMin + c.Kerf + s) {
    if (TryCloseWithStrip(false, s)) return true;
  }
  return TryCloseAsWaste(true);
}

bool TKvOstraCandidate::IsCurrentSegmentReusable() const {
  if (!theSegment) return false;
  // Judged with the edging included, the same rectangle that WasteWholeSegment records.
  const TRect r =
      ExtendRectToEdging(TRect{theSegment->thePosX, theSegment->thePosY, theSegment->theLength, theSegment->theWidth});
  return IsReusableWasteRect(r.X, r.Y, r.W, r.L);
}

// Compares the sizes as given, so a caller must ask again with swapped sides for a turned piece.
// An exact fit counts, and neither kerf nor minimum cut width is considered.
bool TKvOstraCandidate::CanFitInOpenSegment(std::int32_t aLength, std::int32_t aWidth) const {
  const auto lFits = [&](const TKvSegment& s) { return s.theLength >= aLength && s.theWidth >= aWidth; };
  if (theSegment && lFits(*theSegment)) return true;
  return std::any_of(theSegments.begin(), theSegments.end(), [&](const auto& s) { return lFits(*s); });
}

// Takes a reusable strip off the right or bottom side and keeps the smaller segment open, so
// FinishAction is not called. The cuts are made in this candidate itself, and a late refusal does
// not take them back.
bool TKvOstraCandidate::AllocateReuseStrip(TCutDirection aDirection, std::int32_t aStripSize) {
  MlLastActionKind = 4;
  MlLastPieceLength = aStripSize;
  MlLastPieceWidth = 0;
  MlLastRotated = false;
  MlLastCutDirection = aDirection;
  MlLastAddExcessWaste = false;
  if (!theSegment || (aDirection != cdHorizontal && aDirection != cdVertical)) return false;
  UpdateSegmentBorderCuts(*theSegment);
  const TKvConfiguration& c = Cfg();
  const bool lVertical = aDirection == cdVertical;
  const std::int32_t x = theSegment->thePosX, y = theSegment->thePosY, k = c.Kerf;
  const std::int32_t L = theSegment->theLength, W = theSegment->theWidth;
  const std::int32_t lAxis = lVertical ? L : W, lOther = lVertical ? W : L, lMin = std::max(c.MinCutWidth, 1);
  // The strip must bring more than it costs to keep: its expected resale value plus the disposal
  // cost it saves, both by area. An area of 0.5 at a combined rate of 8 brings 4 and is refused at
  // a reuse cost of 4.
  if (c.ReuseCost > 0) {
    const double a = static_cast<double>(aStripSize) * lOther / cSquareMetre;
    const double lMultiplier = c.PriceToCostMultiplier <= 0 ? 1.0 : c.PriceToCostMultiplier;
    if (a * (c.PricePerSqM * lMultiplier * GetReusableWasteExpectedUsage() + c.UtilizationCostPerKg * c.WeightOfSqM) -
            c.ReuseCost <=
        0)
      return false;
  }
  // If the blade overruns and the cut cannot be shifted, a separator of waste is put between the
  // segment and the strip to take up the overrun.
  const bool lSeparator =
      c.CutExcess > 0 && (c.BladeReachEnabled ? !IsShiftFeasible(lVertical ? 2 : 0, lVertical ? 0 : 2)
                                              : (lVertical ? c.CutShiftVertLimit : c.CutShiftHorzLimit) == 0);
  const std::int32_t s = lSeparator ? std::max(c.CutExcess - 2 * k, lMin) : 0;
  // Example: length 1000, strip 200 and kerf 4 leave 796; a separator of 12 with its own kerf
  // reduces that to 780. The arithmetic is in 64 bits because the strip size is still unchecked
  // here.
  const std::int64_t lRest = std::int64_t{lAxis} - aStripSize - k - (lSeparator ? s + k : 0);
  if (aStripSize <= 0 || lRest <= 0) return false;
  if (!SatisfiesMinCutWidth(lVertical ? static_cast<std::int32_t>(lRest) : lOther,
                            lVertical ? lOther : static_cast<std::int32_t>(lRest)))
    return false;
  if (std::int64_t{lAxis} < std::int64_t{aStripSize} + k + (lSeparator ? s + k : 0) + lMin) return false;
  const std::int32_t b = (lVertical ? x + L : y + W) - aStripSize;  // the strip's near edge
  const TRect lStrip = ExtendRectToEdging(lVertical ? TRect{b, y, aStripSize, W} : TRect{x, b, L, aStripSize});
  // The strip is tested before the first cut is made, so one that is too small or not free costs
  // nothing but the test.
  if (!IsRectFree(lStrip.X, lStrip.Y, lStrip.W, lStrip.L) ||
      !IsReusableWasteRect(lStrip.X, lStrip.Y, lStrip.W, lStrip.L))
    return false;
  const TRect lSep = ExtendRectToEdging(lVertical ? TRect{b - k - s, y, s, W} : TRect{x, b - k - s, L, s});
  if (lSeparator && !IsRectFree(lSep.X, lSep.Y, lSep.W, lSep.L)) return false;
  const auto lCutAt = [&](std::int32_t aPos) {
    std::int32_t lStart = lVertical ? y : x, lLen = lOther;
    if (lVertical)
      ExtendYToEdging(lStart, lLen);
    else
      ExtendXToEdging(lStart, lLen);
    return lVertical ? AddCut(aPos, lStart, lLen, cdVertical) : AddCut(lStart, aPos, lLen, cdHorizontal);
  };
  std::int32_t lNewAxis = 0;
  if (!lSeparator) {
    if (!lCutAt(b - k)) return false;
    lNewAxis = lAxis - aStripSize - k;
  } else {
    // Seen from the strip, the far cut comes first, then the separator as forced plain waste, then
    // the cut beside the strip. With the strip's edge at 800, kerf 4 and separator 12, the cuts
    // lie at 780 and 796 and the waste between 784 and 796.
    if (!lCutAt(b - k - s - k) || RecordWaste(lSep.X, lSep.Y, true, lSep.W, lSep.L) < 0 || !lCutAt(b - k)) return false;
    lNewAxis = b - 2 * k - s - (lVertical ? x : y);
  }
  (lVertical ? theSegment->theLength : theSegment->theWidth) = lNewAxis;
  // The area must follow the new size, because SelectNextSegment compares segments by this field.
  theSegment->theField = static_cast<std::int64_t>(theSegment->theLength) * theSegment->theWidth;
  if (RecordWaste(lStrip.X, lStrip.Y, false, lStrip.W, lStrip.L) < 0) return false;
  UpdateSegmentBorderCuts(*theSegment);
  // From now on SelectNextSegment may hold back a reusable segment when two are left.
  theHasAllocatedReuseStrip = true;
  return NormalizeLayoutAfterAction(false, 255);
}

// Rates how badly neighbouring pieces line up, as an average over the number of pieces. Only edges
// that coincide exactly make two pieces neighbours.
double TKvOstraCandidate::CalcLayoutPenalty() const {
  double a = 0;
  for (std::size_t i = 0; i < thePieces.size(); ++i)
    for (std::size_t j = i + 1; j < thePieces.size(); ++j) {
      const TKvOstraCandidatePiece &p = thePieces[i], &q = thePieces[j];
      const std::int64_t px = p.GetPosX(), py = p.GetPosY(), pr = px + p.GetLength(), pb = py + p.GetWidth();
      const std::int64_t qx = q.GetPosX(), qy = q.GetPosY(), qr = qx + q.GetLength(), qb = qy + q.GetWidth();
      if (pr == qx || px == qr) {
        const std::int64_t o = std::min(pb, qb) - std::max(py, qy);
        // The shared stretch is compared with the shorter side. Pieces spanning 0 to 100 and 50 to
        // 200 share 50, less than 100, and add 2; when the shorter side is covered completely
        // nothing is added.
        if (o > 0 && o < std::min(p.GetWidth(), q.GetWidth())) a += (py != qy && pb != qb) ? 2 : 1;
      } else if (pb == qy || py == qb) {
        const std::int64_t o = std::min(pr, qr) - std::max(px, qx);
        if (o > 0 && o < std::min(p.GetLength(), q.GetLength())) a += (px != qx && pr != qr) ? 2 : 1;
      }
    }
  const double n = static_cast<double>(thePieces.size());
  // Must precede the divisions below, since an empty layout would divide by zero.
  if (thePieces.empty()) return 0.0;
  const TKvConfiguration& c = Cfg();
  if (c.CutExcess < 1) return a / (2 * n);
  double lPenalty = a * c.Tuning.LayoutPenaltyAdjacencyWeight / (2 * n);
  // The limit is the divisor, so the shift part is added only when it is at least 1.
  if (!c.BladeReachEnabled && c.CutShiftTotalLimit >= 1)
    lPenalty += theTotalShiftCount * c.Tuning.LayoutPenaltyShiftWeight / c.CutShiftTotalLimit;
  return lPenalty;
}

// --- Waste fields, quality and the next segment ---

std::int64_t TKvOstraCandidate::CalcWastedField() const {
  // A remainder, not a sum of recorded waste: segments still open count as wasted until pieces or
  // reusable waste take their area.
  return Cfg().SheetField - theRecyclableWasteField - theUsedField;
}

double TKvOstraCandidate::CalcWasteQuality() const {
  const TKvConfiguration& c = Cfg();
  const auto s = static_cast<std::uint32_t>(std::max(std::min(c.SheetLength, c.SheetWidth), 0));
  // Negative values are raised to 0 first, because they would become huge numbers as unsigned.
  const auto lU = [](std::int32_t aValue) { return static_cast<std::uint32_t>(std::max(aValue, 0)); };
  double lSum = 0;
  std::size_t lCount = 0;
  for (const auto* lList : {&theWaste, &theRecyclableWaste})
    for (const TKvWaste& w : *lList) {
      // The shorter side is rated against the limits for shorter sides and the longer against its
      // own, however the waste lies on the sheet.
      const std::int32_t a = std::min(w.Length, w.Width), b = std::max(w.Length, w.Width);
      lSum += static_cast<double>(static_cast<std::int64_t>(w.Length) * w.Width) *
              CalcWasteSizeQuality(lU(a), lU(c.MinRecycleShorterDim), lU(c.PrefRecycleShorterDim), s) *
              CalcWasteSizeQuality(lU(b), lU(c.MinRecycleLongerDim), lU(c.PrefRecycleLongerDim), s);
      ++lCount;
    }
  if (lCount == 0) return 0.0;
  // Dividing by the count favours few large wastes over many small ones. At full quality on a
  // sheet of 1000000, one waste of 400000 gives 0.4, but two of 200000 give 0.2.
  return lSum / static_cast<double>(lCount) / static_cast<double>(c.SheetField);
}

void TKvOstraCandidate::GetSegmentBorderCuts(TKvCut*& aLeftCut, TKvCut*& aTopCut, TKvCut*& aRightCut,
                                             TKvCut*& aBottomCut) {
  Check(theSegment != nullptr, "GetSegmentBorderCuts needs a current segment");
  // Refreshed first, so the pointers reflect cuts added since the segment was opened. Each of them
  // can be null.
  UpdateSegmentBorderCuts(*theSegment);
  aLeftCut = theSegment->theLeftCut;
  aTopCut = theSegment->theTopCut;
  aRightCut = theSegment->theRightCut;
  aBottomCut = theSegment->theBottomCut;
}

void TKvOstraCandidate::SelectNextSegment() {
  if (theSegments.empty()) {
    theSegment.reset();
    return;
  }
  std::size_t lPick = 0;
  // The smallest segment is opened first, and among equal ones the earliest in the list, so the
  // choice does not vary between runs.
  for (std::size_t i = 1; i < theSegments.size(); ++i)
    if (theSegments[i]->theField < theSegments[lPick]->theField) lPick = i;
  // After a reuse strip was allocated, the smaller of the last two segments is held back if it is
  // reusable. Of 200000 and 500000 the larger is then opened, leaving the smaller whole for later.
  if (theHasAllocatedReuseStrip && theSegments.size() == 2) {
    const TKvSegment& s = *theSegments[lPick];
    const TKvSegment& lOther = *theSegments[1 - lPick];
    const TRect r = ExtendRectToEdging(TRect{s.thePosX, s.thePosY, s.theLength, s.theWidth});
    if (IsReusableWasteRect(r.X, r.Y, r.W, r.L) && s.theField < lOther.theField) lPick = 1 - lPick;
  }
  // The move leaves an empty slot, which the erase removes at once; the other methods dereference
  // the entries without testing for null.
  theSegment = std::move(theSegments[lPick]);
  theSegments.erase(theSegments.begin() + static_cast<std::ptrdiff_t>(lPick));
  UpdateSegmentBorderCuts(*theSegment);
}
