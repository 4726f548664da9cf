/*
 * Rates a strip laid into the top left corner of a free rectangle as one number.
 * RecursiveFillOptionScore is the entry: it takes the strip's own terms, subtracts the cost of
 * waste and cuts, and adds the location, piece order and remnant terms whose switches are set. For
 * the remnant term, LeftoverRemnantValue lets WidthBandFirst choose the cut order, has
 * StripLeftoverRects split the rest by it, and prices the parts no pending belt fits. No state is
 * kept between calls, so a score depends on the arguments and the settings behind aRules alone.
 */
#include "Velmar/Fill/uKvVelmarFillScore.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "Velmar/Search/uKvVelmarFreeRects.h"
#include "Velmar/Stairs/uKvVelmarRemnantValue.h"

namespace {

// Cut rules of the from-empty tuning.
constexpr int cCutFullWidthBand = 1;
constexpr int cCutBottomFirst = 2;
constexpr int cCutShorterCut = 3;
constexpr int cCutSmallerDiff = 4;

std::int64_t AbsDiff(std::int64_t aA, std::int64_t aB) { return aA > aB ? aA - aB : aB - aA; }

bool OverlapsRollHole(const TVelmarRollConfig& aRoll, const TVelmarRect& aRect) {
  return std::any_of(aRoll.Holes.begin(), aRoll.Holes.end(),
                     [&](const TVelmarRect& aHole) { return RectsOverlap(aHole, aRect); });
}

// Money value of one leftover. A part that overlaps a roll hole or is not usable as a remnant
// counts as a full loss of its material. For example, 2 square metres at a price of 10 give -20;
// as a usable remnant with ValueFactor 0.5 and reuse costs of 3 they give 2 * 10 * 0.5 - 3 = 7.
double LeftoverValue(const TVelmarStripRules& aRules, const TVelmarRect& aRect) {
  const TVelmarMaterialConfig& lMaterial = aRules.Material;
  const TVelmarReusableConfig& lReusable = lMaterial.Reusable;
  const double lSqM = AreaToSqM(aRect.RectLength * aRect.RectWidth);
  if (OverlapsRollHole(aRules.Roll, aRect) || !IsUsableReusableRect(lReusable, aRect.RectLength, aRect.RectWidth))
    return -lSqM * lMaterial.PricePerSqM;
  // The reuse costs are charged once per leftover whatever its size, so a small usable remnant can
  // still come out negative.
  double lValue =
      lSqM * lMaterial.PricePerSqM * lReusable.ValueFactor - (aRules.Device.ReuseCost + lMaterial.ReuseCost);
  if (lReusable.LargeMachineExtraSetupCost > 0) lValue -= RemnantLargeMachineSetupCost(lReusable, aRect.RectWidth);
  // The expected end loss is an area, so it is priced at the same reduced rate as the remnant it
  // is taken from.
  if (lReusable.LargeMachineExpectedEndLoss > 0) {
    const std::int64_t lLoss =
        RemnantLargeMachineEndLoss(lReusable, aRect.RectLength, aRect.RectWidth, aRect.RectLength * aRect.RectWidth);
    lValue -= AreaToSqM(lLoss) * lMaterial.PricePerSqM * lReusable.ValueFactor;
  }
  return lValue;
}

}  // namespace

// On a tie the two comparing rules return false, as does an unknown rule number, so the part right
// of the strip then takes the whole width.
bool WidthBandFirst(int aCutRule, const TVelmarRect& aArea, std::int64_t aStripWidth, std::int64_t aLength) {
  const std::int64_t lL = aArea.RectLength;
  const std::int64_t lW = aArea.RectWidth;
  switch (aCutRule) {
    case cCutFullWidthBand:
    case cCutBottomFirst: return true;
    case cCutShorterCut: {
      // Total length of the two cuts in either order; a side the strip fills needs no cut and adds
      // 0. For an area 100 long and 50 wide with a strip 60 long and 20 wide, band first costs 20
      // + 100 = 120 and the other order 50 + 60 = 110, so the result is false.
      const std::int64_t lBandFirst = (aLength < lL ? aStripWidth : 0) + (aStripWidth < lW ? lL : 0);
      const std::int64_t lLengthFirst = (aLength < lL ? lW : 0) + (aStripWidth < lW ? aLength : 0);
      return lBandFirst < lLengthFirst;
    }
    case cCutSmallerDiff:
      // Prefers the order whose two leftovers differ less in area. With the same 100 by 50 area
      // and 60 by 20 strip, band first leaves 3000 and 800, the other order 2000 and 1800, so the
      // result is false.
      return AbsDiff(lL * (lW - aStripWidth), (lL - aLength) * aStripWidth) <
             AbsDiff((lL - aLength) * lW, aLength * (lW - aStripWidth));
    default: return false;
  }
}

std::vector<TVelmarRect> StripLeftoverRects(const TVelmarRect& aArea, std::int64_t aStripWidth, std::int64_t aLength,
                                            bool aBandFirst) {
  std::vector<TVelmarRect> lOut;
  // The two flags below prove one side positive; this test covers the other, as with a strip
  // length of 0, where the part below has no length.
  const auto lAdd = [&](const TVelmarRect& aRect) {
    if (aRect.RectLength > 0 && aRect.RectWidth > 0) lOut.push_back(aRect);
  };
  const bool lBelow = aStripWidth < aArea.RectWidth;
  const bool lRight = aLength < aArea.RectLength;
  if (aBandFirst) {
    if (lBelow) lAdd({aArea.X, aArea.Y + aStripWidth, aArea.RectLength, aArea.RectWidth - aStripWidth});
    if (lRight) lAdd({aArea.X + aLength, aArea.Y, aArea.RectLength - aLength, aStripWidth});
  } else {
    if (lRight) lAdd({aArea.X + aLength, aArea.Y, aArea.RectLength - aLength, aArea.RectWidth});
    if (lBelow) lAdd({aArea.X, aArea.Y + aStripWidth, aLength, aArea.RectWidth - aStripWidth});
  }
  return lOut;
}

// For a strip 60 long and 20 wide in an area 100 long and 50 wide, rule 2 gives 0.6, rule 3 gives
// 0.24, and rule 5 gives 0.6, since it measures along the area's longer side. Rule 1 gives 0.4,
// but 0 once the area is as wide as the usable roll.
double LocationFillRatio(int aLocationRule, std::int64_t aUsableWidth, const TVelmarRect& aArea,
                         const TVelmarStrip& aStrip, std::int64_t aLength) {
  if (aArea.RectLength <= 0 || aArea.RectWidth <= 0) return 0.0;
  const double lLengthRatio = static_cast<double>(aLength) / static_cast<double>(aArea.RectLength);
  const double lWidthRatio = static_cast<double>(aStrip.StripWidth) / static_cast<double>(aArea.RectWidth);
  const double lArea = static_cast<double>(aArea.RectLength) * static_cast<double>(aArea.RectWidth);
  double lRatio = 0.0;
  switch (aLocationRule) {
    case 1: lRatio = aArea.RectWidth < aUsableWidth ? lWidthRatio : 0.0; break;
    case 2: lRatio = lLengthRatio; break;
    case 3: lRatio = static_cast<double>(aLength) * static_cast<double>(aStrip.StripWidth) / lArea; break;
    case 4: lRatio = static_cast<double>(aStrip.MembersArea()) / lArea; break;
    case 5: lRatio = aArea.RectLength < aArea.RectWidth ? lWidthRatio : lLengthRatio; break;
    default: break;
  }
  // aLength may include the splice allowance and run past the area, hence the cap.
  return std::min(lRatio, 1.0);
}

double PieceOrderBonus(int aPieceOrder, const TVelmarStrip& aStrip) {
  double lSum = 0.0;
  std::int64_t lMinId = std::numeric_limits<std::int64_t>::max();
  std::int64_t lMaxSide = 0;
  bool lAny = false;
  for (const TVelmarBlock& lBlock : aStrip.Blocks) {
    for (const TVelmarStripMember& lMember : lBlock.Members) {
      const TKvVelmarPiece* lPiece = lMember.SourcePiece;
      if (lPiece == nullptr) continue;
      lAny = true;
      // Priority is summed per member, so a belt placed three times in the strip counts three
      // times.
      lSum += static_cast<double>(lPiece->Priority) * 1e9;
      lMinId = std::min(lMinId, lPiece->Id);
      lMaxSide = std::max({lMaxSide, lPiece->PieceLength, lPiece->PieceWidth});
    }
  }
  // Without this exit, rule 2 would turn the untouched start value of lMinId into a huge penalty.
  if (!lAny) return 0.0;
  switch (aPieceOrder) {
    case 1: return lSum;
    // Negated so that lower ids rank higher: id 3 gives -300000 and beats id 7 with -700000.
    case 2: return -static_cast<double>(lMinId) * 1e5;
    case 3: return static_cast<double>(lMaxSide) * 1e5;
    default: return 0.0;
  }
}

// A null aPending switches the term off, whereas an empty list means no belt can use a leftover,
// so all of them are priced.
double LeftoverRemnantValue(const TVelmarFillRules& aRules, const TVelmarRect& aArea, const TVelmarStrip& aStrip,
                            const std::vector<TPendingPiece>* aPending, std::int64_t aLength) {
  if (aPending == nullptr) return 0.0;
  const bool lBandFirst = WidthBandFirst(aRules.Switches->CutRule, aArea, aStrip.StripWidth, aLength);
  double lValue = 0.0;
  for (const TVelmarRect& lRect : StripLeftoverRects(aArea, aStrip.StripWidth, aLength, lBandFirst)) {
    const bool lFits = std::any_of(aPending->begin(), aPending->end(), [&](const TPendingPiece& aEntry) {
      return PendingFitsFreeRect(*aRules.Strip, aRules.OptionalBelow, aEntry, lRect);
    });
    if (!lFits) lValue += LeftoverValue(*aRules.Strip, lRect);
  }
  return lValue;
}

double RecursiveFillOptionScore(const TVelmarFillRules& aRules, const TVelmarRect& aArea, const TVelmarStrip& aStrip,
                                const std::vector<TPendingPiece>* aPending, bool aJoined, double aPriceSum) {
  const TVelmarStripRules& lStrip = *aRules.Strip;
  const TVelmarRunSwitches& lSwitches = *aRules.Switches;
  const std::int64_t lLength = aStrip.StripLength + (aJoined ? 0 : aStrip.RightSpliceAllowance);
  const std::int64_t lWaste = std::max<std::int64_t>(0, lLength * aStrip.StripWidth - aStrip.MembersArea());
  // A cut across the area's whole width when the strip is shorter than the area, plus one along
  // the strip when it is narrower. This sum does not follow the cut rule used for the leftovers.
  const std::int64_t lCut =
      (lLength < aArea.RectLength ? aArea.RectWidth : 0) + (aStrip.StripWidth < aArea.RectWidth ? lLength : 0);
  double lScore = aStrip.TotalMemberCount() * lSwitches.PlacedCountWeight + StripWeight(aStrip) + aPriceSum +
                  StripSearchBonus(aStrip, *aRules.Judge) - AreaToSqM(lWaste) * lStrip.Material.PricePerSqM -
                  LengthToM(lCut) * (lStrip.Device.CutCostPerMeter + lStrip.Material.CutCostPerMeter);
  if (lSwitches.LocationRule != 0) {
    const TVelmarEdging& lEdging = lStrip.Roll.Edging;
    const std::int64_t lUsableWidth = lStrip.Roll.RollWidth - lEdging.Bottom - lEdging.Top;
    lScore +=
        LocationFillRatio(lSwitches.LocationRule, lUsableWidth, aArea, aStrip, lLength) * lSwitches.LocationWeight;
  }
  if (lSwitches.PieceOrder != 0) lScore += PieceOrderBonus(lSwitches.PieceOrder, aStrip);
  if (lSwitches.StrandedRemnants)
    lScore += LeftoverRemnantValue(aRules, aArea, aStrip, aPending, lLength) * lSwitches.RemnantWeight;
  return lScore;
}
