/*
 * Holds the stateless rules that strip building rests on: where a row starts and how long it is
 * beside holes, whether a block fits, what a strip is worth, whether strip ends keep their cutting
 * distance, and which pending entries may join a series. The row functions work from the roll's
 * inner bounds and its hole edges. The matching functions hand back the entry in the orientation
 * that matched through aOriented, which is meaningful only when they return true.
 */
#include "Velmar/Search/uKvVelmarSeriesRules.h"

#include <algorithm>
#include <utility>

// A hole pushes the start to its right edge, but not past the inner bound: with bounds 50 to
// 10000, a hole edge at 400 gives 400 and one at 10500 gives 10000, a row of no length.
std::int64_t RowStartX(const TVelmarRollConfig& aRoll, std::int64_t aY) {
  const TVelmarInnerBounds lB = RollInnerBounds(aRoll);
  std::int64_t lX = lB.MinX;
  if (VelmarRollHasHoles(aRoll)) lX = std::max(lX, RollHoleRightEdgeAtY(aRoll, aY));
  return std::min(lX, lB.MaxX);
}

// The band stops at the next hole edge because the start found for aY need not hold beyond it. The
// end is never above aY: with a lower bound of 1500 and aY at 1600 the result is 1600, an empty
// band.
std::int64_t RowBandEndY(const TVelmarRollConfig& aRoll, std::int64_t aY) {
  const TVelmarInnerBounds lB = RollInnerBounds(aRoll);
  const std::int64_t lEnd = VelmarRollHasHoles(aRoll) ? NextRollHoleEdgeY(aRoll, aY, lB.MaxY) : lB.MaxY;
  return std::max(std::min(lEnd, lB.MaxY), aY);
}

TVelmarPositionRow PositionRow(const TVelmarRollConfig& aRoll, std::int64_t aY) {
  TVelmarPositionRow lRow;
  lRow.BandEndY = RowBandEndY(aRoll, aY);
  lRow.StartX = RowStartX(aRoll, aY);
  lRow.UsableLength = std::max<std::int64_t>(RollInnerBounds(aRoll).MaxX - lRow.StartX, 0);
  return lRow;
}

// The length is compared by subtraction first, so the later sum aX + aLength cannot exceed the
// usable length or overflow. With 1000 usable, a block of 380 at 600 leaves 20: an allowance of 20
// fits, 21 does not.
bool BlockFitsAlongRow(std::int64_t aUsableLength, std::int64_t aX, std::int64_t aLength, std::int64_t aAllowance) {
  return aX >= 0 && aLength > 0 && aAllowance >= 0 && aUsableLength >= aX && aUsableLength - aX >= aLength &&
         aUsableLength - (aX + aLength) >= aAllowance;
}

// Sums weight and area over the whole strip on each call; a caller that keeps running totals can
// use the other overload instead.
double StripWasteCost(const TVelmarStripRules& aRules, const TVelmarStrip& aStrip, double aValueSum,
                      std::int64_t aUsableLength) {
  return StripWasteCost(aRules, aStrip, {StripWeight(aStrip), aStrip.MembersArea()}, aValueSum, aUsableLength);
}

void TVelmarStripTotals::Add(const TVelmarBlock& aBlock) {
  // A member without a source belt adds no weight, yet its area still counts through the block's
  // sum.
  for (const TVelmarStripMember& lMember : aBlock.Members) {
    if (lMember.SourcePiece != nullptr) Weight += lMember.SourcePiece->EffectiveWeight();
  }
  MembersArea += aBlock.MembersArea();
}

// Despite its name the result is a score where more is better: weight and value raise it,
// uncovered material and cutting lower it.
double StripWasteCost(const TVelmarStripRules& aRules, const TVelmarStrip& aStrip, const TVelmarStripTotals& aTotals,
                      double aValueSum, std::int64_t aUsableLength) {
  // Clamped so that members covering more than the strip's area never earn a bonus.
  const std::int64_t lUncovered = std::max<std::int64_t>(aStrip.StripArea() - aTotals.MembersArea, 0);
  std::int64_t lCut = aUsableLength;
  // A strip that stops short needs a cross cut as well: with 10000 usable, a strip 8000 long and
  // 500 wide is charged for 10500, a full-length one for 10000.
  if (aStrip.StripLength < aUsableLength) lCut += aStrip.StripWidth;
  return aTotals.Weight + aValueSum - AreaToSqM(lUncovered) * aRules.Material.PricePerSqM -
         LengthToM(lCut) * (aRules.Device.CutCostPerMeter + aRules.Material.CutCostPerMeter);
}

bool StripEndGateActive(const TVelmarStripRules& aRules, const std::vector<TVelmarStrip>* aStack, bool aSwitchedOff) {
  return aRules.Device.MinCutDistance > 0 && aStack != nullptr && !aSwitchedOff;
}

namespace {

bool EndsConflict(const TVelmarStripRules& aRules, std::int64_t aA, std::int64_t aB) {
  return CutSpacingConflict(aA, aB, aRules.Roll.RollLength, aRules.Material.Kerf, aRules.Device.MinCutDistance);
}

}  // namespace

// Tests the end the strip would have if set at aX, splice allowance included: 50 + 8000 + 20 gives
// 8070. The strip is recognised by address, so an element of the stack is not compared with
// itself, while a copy of one would be.
bool StripEndTooClose(const TVelmarStripRules& aRules, const std::vector<TVelmarStrip>& aStack,
                      const TVelmarStrip& aStrip, std::int64_t aX) {
  const std::int64_t lEnd = aX + aStrip.StripLength + aStrip.RightSpliceAllowance;
  return std::any_of(aStack.begin(), aStack.end(), [&](const TVelmarStrip& aOther) {
    return &aOther != &aStrip && EndsConflict(aRules, lEnd, aOther.End());
  });
}

// Compares each pair once; a stack with fewer than two strips passes.
bool StripEndsSpaced(const TVelmarStripRules& aRules, const std::vector<TVelmarStrip>& aStack) {
  for (std::size_t lI = 0; lI < aStack.size(); ++lI) {
    for (std::size_t lJ = lI + 1; lJ < aStack.size(); ++lJ) {
      if (EndsConflict(aRules, aStack[lI].End(), aStack[lJ].End())) return false;
    }
  }
  return true;
}

// The unturned way wins when both would match. For width 500, a belt of 1200 by 500 matches as it
// lies, and one of 500 by 1200 only turned, if aAllowRotated permits it.
bool SeriesWidthMatch(const TPendingPiece& aEntry, bool aAllowRotated, TPendingPiece& aOriented, std::int64_t aWidth) {
  if (OrientPendingPiece(aEntry, false, aOriented) && aOriented.EffWidth == aWidth) return true;
  return aAllowRotated && OrientPendingPiece(aEntry, true, aOriented) && aOriented.EffWidth == aWidth;
}

namespace {

bool SameSizes(const TPendingPiece& aA, const TPendingPiece& aB) {
  return aA.EffLength == aB.EffLength && aA.EffWidth == aB.EffWidth;
}

// The entry in one orientation with the reference's sizes and production length aLength.
bool OrientedMatch(const TPendingPiece& aEntry, bool aRotate, const TPendingPiece& aReference, TPendingPiece& aOriented,
                   std::int64_t aLength) {
  return OrientPendingPiece(aEntry, aRotate, aOriented) && SameSizes(aOriented, aReference) &&
         EntryProductionLength(aOriented) == aLength;
}

}  // namespace

bool SetSeriesMatch(const TPendingPiece& aEntry, const TPendingPiece& aReference, TPendingPiece& aOriented,
                    std::int64_t aLength) {
  const std::int64_t lStored = EntryProductionLength(aEntry);
  // An entry that already has a production length and the reference's sizes is decided as it
  // stands: a differing length refuses it without trying the turn. Other entries are tried turned
  // only.
  if (lStored > 0 && SameSizes(aEntry, aReference)) {
    aOriented = aEntry;
    return lStored == aLength;
  }
  return OrientedMatch(aEntry, true, aReference, aOriented, aLength);
}

// Unlike the set match, a wrong production length as the entry lies does not end the test; the
// turned way still gets its chance.
bool SplicedSeriesMatch(const TPendingPiece& aEntry, const TPendingPiece& aReference, TPendingPiece& aOriented,
                        std::int64_t aLength) {
  return OrientedMatch(aEntry, false, aReference, aOriented, aLength) ||
         OrientedMatch(aEntry, true, aReference, aOriented, aLength);
}

bool LengthWidthMatch(const TPendingPiece& aEntry, TPendingPiece& aOriented, std::int64_t aWidth,
                      std::int64_t aLength) {
  auto lFits = [&](const TPendingPiece& aO) { return EntryProductionLength(aO) == aLength && aO.EffWidth == aWidth; };
  // The turn is tried only when the entry cannot be oriented as it lies; one that can, but has
  // other sizes, is refused at once.
  if (OrientPendingPiece(aEntry, false, aOriented)) return lFits(aOriented);
  return OrientPendingPiece(aEntry, true, aOriented) && lFits(aOriented);
}

bool NarrowSeriesEntryMatches(const TVelmarStripRules& aRules, const TPendingPiece& aReference,
                              const TPendingPiece& aEntry) {
  if (!IsNarrowBlankEntry(aRules, aEntry)) return false;
  // Entries without a production length on either side never form a series.
  if (EntryProductionLength(aReference) <= 0 || EntryProductionLength(aEntry) <= 0) return false;
  if (aEntry.EffLength != aReference.EffLength) return false;
  if (!aRules.NarrowBlank.AllowDifferentWidths && aEntry.EffWidth != aReference.EffWidth) return false;
  if (aRules.NarrowBlank.AllowDifferentSpliceAllowances) return true;
  // Reached only when splice allowances must agree; both entries need a source belt here, since
  // the allowances are read from it.
  const TKvVelmarPiece& lR = *aReference.Source;
  const TKvVelmarPiece& lE = *aEntry.Source;
  return lR.SpliceCode == lE.SpliceCode && lR.SpliceSeriesAllowance == lE.SpliceSeriesAllowance &&
         lR.SpliceBeltAllowance == lE.SpliceBeltAllowance && lR.SpliceBeltReduction == lE.SpliceBeltReduction;
}

bool NarrowSeriesEntryMatchesEitherWay(const TVelmarStripRules& aRules, const TPendingPiece& aReference,
                                       const TPendingPiece& aEntry, TPendingPiece& aOriented) {
  aOriented = aEntry;
  if (NarrowSeriesEntryMatches(aRules, aReference, aOriented)) return true;
  if (aEntry.Source == nullptr || !aEntry.Source->CanRotate) return false;
  // Turning swaps the sizes and flips the flag, then the whole test runs again, as the narrowness
  // check also sees the turned entry. Against a reference of 1000 by 40, an entry of 40 by 1000
  // becomes 1000 by 40 and its sizes agree.
  std::swap(aOriented.EffLength, aOriented.EffWidth);
  aOriented.Rotated = !aOriented.Rotated;
  return NarrowSeriesEntryMatches(aRules, aReference, aOriented);
}
