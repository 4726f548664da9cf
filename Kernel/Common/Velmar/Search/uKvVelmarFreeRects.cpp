/*
 * Decides whether a pending belt fits a free rectangle, with X running along the roll and Y across
 * it. PendingFitsFreeRect tries the belt unturned, then turned; OrientationFits checks the length
 * first, then takes the width from EffectiveStripWidth and passes it to WidthFitsRect. The order
 * matters because a strip can take more width than its belt has. The limits of the usable area
 * come from RollInnerBounds, and the layout is only read.
 */
#include "Velmar/Search/uKvVelmarFreeRects.h"

#include <vector>

#include "Velmar/Model/uKvVelmarRecords.h"

TVelmarRect VelmarUsableRect(const TVelmarRollConfig& aRoll) {
  const TVelmarInnerBounds lB = RollInnerBounds(aRoll);
  return {lB.MinX, lB.MinY, lB.MaxX - lB.MinX, lB.MaxY - lB.MinY};
}

bool RectInsideUsableArea(const TVelmarRollConfig& aRoll, const TVelmarRect& aRect) {
  const TVelmarInnerBounds lB = RollInnerBounds(aRoll);
  return aRect.X >= lB.MinX && aRect.Y >= lB.MinY && aRect.End() <= lB.MaxX && aRect.Bottom() <= lB.MaxY;
}

std::int64_t EffectiveStripWidth(const TVelmarStripRules& aRules, const TVelmarRect& aRect, std::int64_t aWidth,
                                 const TPendingPiece* aPending) {
  const std::int64_t lD = aRules.Device.MinCutDistance;
  if (aPending != nullptr && IsNarrowBlankEntry(aRules, *aPending)) return NarrowSeriesWidth(aRules, {*aPending});
  if (lD <= 0 || aWidth <= 0 || aWidth >= lD) return aWidth;
  const TVelmarInnerBounds lB = RollInnerBounds(aRules.Roll);
  // A narrow strip under a cut that ends short of the usable bottom is cut at least the minimum distance wide.
  if (aRect.Y <= lB.MinY || aRect.Y + aWidth >= lB.MaxY) return aWidth;
  // Too little roll is left here for a full minimum cut, so the strip takes the whole rectangle.
  // With a minimum of 100, a usable bottom at 1000 and a rectangle from 950 to 1000, a strip of 30
  // becomes 50 wide.
  if (lB.MaxY - aRect.Y < lD && aRect.Bottom() >= lB.MaxY) return aRect.RectWidth;
  return lD;
}

bool WidthFitsRect(const TVelmarStripRules& aRules, const TVelmarRect& aRect, std::int64_t aWidth) {
  if (aWidth > aRect.RectWidth) return false;
  const std::int64_t lLeft = aRect.RectWidth - aWidth;
  const std::int64_t lD = aRules.Device.MinCutDistance;
  const bool lAboveBottom = aRect.Bottom() < RollInnerBounds(aRules.Roll).MaxY;
  // A remainder of exactly zero or of at least the minimum distance passes. With a minimum of 100,
  // a width of 420 in a 500 rectangle leaves 80 and fails above the usable bottom.
  return !(lLeft > 0 && lD > 0 && lAboveBottom && lLeft < lD);
}

namespace {

bool OrientationFits(const TVelmarStripRules& aRules, int aOptionalBelow, const TPendingPiece& aEntry,
                     const TVelmarRect& aRect) {
  const std::int64_t lLength = EntryProductionLength(aEntry);
  const std::int64_t lAllowance = aEntry.Source->SpliceSeriesAllowance;
  // Subtracting only after the length is known to fit avoids adding length and allowance, which
  // could overflow.
  if (lLength <= 0 || lAllowance < 0 || aRect.RectLength < lLength || aRect.RectLength - lLength < lAllowance)
    return false;
  const std::int64_t lWidth = EffectiveStripWidth(aRules, aRect, aEntry.EffWidth, &aEntry);
  if (!WidthFitsRect(aRules, aRect, lWidth)) return false;
  return aOptionalBelow <= 0 || !IsNarrowBlankEntry(aRules, aEntry) || aRules.NarrowBlank.MaxWidth <= 0 ||
         lWidth <= aRules.NarrowBlank.MaxWidth;
}

}  // namespace

bool PendingFitsFreeRect(const TVelmarStripRules& aRules, int aOptionalBelow, const TPendingPiece& aPending,
                         const TVelmarRect& aRect) {
  if (aPending.Source == nullptr) return false;
  for (const bool lTurn : {false, true}) {
    TPendingPiece lOriented;
    if (OrientPendingPiece(aPending, lTurn, lOriented) && OrientationFits(aRules, aOptionalBelow, lOriented, aRect))
      return true;
  }
  return false;
}

bool RectMeetsPlacedBelt(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect) {
  for (const TVelmarStrip& lStrip : aCandidate.Strips) {
    for (const TVelmarBlock& lBlock : lStrip.Blocks) {
      for (const TVelmarStripMember& lMember : lBlock.Members) {
        const TVelmarRect lPlaced{lStrip.X + lBlock.OffsetX + lMember.OffsetX, lStrip.Y + lMember.OffsetY,
                                  lMember.MemberLen, lMember.MemberWid};
        if (RectsOverlap(lPlaced, aRect)) return true;
      }
    }
  }
  return false;
}
