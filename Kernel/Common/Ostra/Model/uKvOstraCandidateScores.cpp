// The scores of a candidate, its same-stock grouping queries and the value of its reusable waste.
#include "Ostra/Model/uKvOstraCandidate.h"

#include <algorithm>
#include <limits>

#include "Driver/uKvAlgorithmPieces.h"
#include "Driver/uKvPieceGroup.h"
#include "Interfaces/Objects/uIFormat.h"

// --- Scores and same-stock queries ---

namespace {

constexpr double cMaxDouble = std::numeric_limits<double>::max();

}  // namespace

double TKvOstraCandidate::GetScore() const {
  return theIncome + theIncomeBoost - theCost - theCostBoost +
         (theSameStockGrouping ? theSameStockGrouping->AcceptanceBoost : 0.0);
}

double TKvOstraCandidate::GetExplorationScore() const {
  return theIncome + theIncomeBoost - theCost - theCostBoost +
         (theSameStockGrouping ? theSameStockGrouping->ExplorationBoost : 0.0);
}

const TKvOstraCandidatePiece& TKvOstraCandidate::GetPiece(std::int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) TZrListIndexError::Raise(aIndex);
  return thePieces[static_cast<std::size_t>(aIndex)];
}

bool TKvOstraCandidate::HasActiveSameStockGrouping() const {
  if (!theSameStockGrouping) return false;
  const TKvSameStockGroupingState& s = *theSameStockGrouping;
  for (std::size_t i = 0; i < s.OriginalMemberCount.size(); ++i)
    if (s.OriginalMemberCount[i] > 1 && s.CurrentMemberCount[i] > 1) return true;
  return false;
}

double TKvOstraCandidate::GetSameStockAcceptanceBoost() const {
  return theSameStockGrouping ? theSameStockGrouping->AcceptanceBoost : 0.0;
}

double TKvOstraCandidate::GetSameStockExplorationBonus() const {
  return theSameStockGrouping ? theSameStockGrouping->ExplorationBoost : 0.0;
}

double TKvOstraCandidate::GetSameStockGroupingHeadroom() const {
  if (!theSameStockGrouping) return 0.0;
  const TKvSameStockGroupingState& st = *theSameStockGrouping;
  const TKvConfiguration& c = Cfg();
  double s = 0;
  for (std::size_t i = 0; i < st.OriginalMemberCount.size(); ++i) {
    const std::int32_t n = st.OriginalMemberCount[i];
    if (n <= 1) continue;
    const auto g = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{st.Placed[i]} + st.Remaining[i], n));
    const double h = CalcSameStockPrize(g, n, c.SameStockGroupingExponent, c.SameStockGroupingBoost, st.MeanCredit[i]);
    s = s > cMaxDouble - h ? cMaxDouble : s + h;
  }
  if (st.AcceptanceBoost < 0 && s > st.AcceptanceBoost + cMaxDouble) return cMaxDouble;
  return s - st.AcceptanceBoost;
}

std::int32_t TKvOstraCandidate::GetSameStockGroupPlacedCount(std::int32_t aGroupIndex) const {
  if (!theSameStockGrouping || aGroupIndex < 0 ||
      aGroupIndex >= static_cast<std::int32_t>(theSameStockGrouping->Placed.size()))
    return 0;
  return theSameStockGrouping->Placed[static_cast<std::size_t>(aGroupIndex)];
}

std::int32_t TKvOstraCandidate::GetSameStockGroupRemainingCount(std::int32_t aGroupIndex) const {
  if (!theSameStockGrouping || aGroupIndex < 0 ||
      aGroupIndex >= static_cast<std::int32_t>(theSameStockGrouping->Remaining.size()))
    return 0;
  return theSameStockGrouping->Remaining[static_cast<std::size_t>(aGroupIndex)];
}

std::int32_t TKvOstraCandidate::GetSameStockGroupOriginalMemberCount(std::int32_t aGroupIndex) const {
  if (!theSameStockGrouping || aGroupIndex < 0 ||
      aGroupIndex >= static_cast<std::int32_t>(theSameStockGrouping->OriginalMemberCount.size()))
    return 0;
  return theSameStockGrouping->OriginalMemberCount[static_cast<std::size_t>(aGroupIndex)];
}

bool TKvOstraCandidate::HasOpenSameStockGroup() const {
  if (!theSameStockGrouping) return false;
  for (std::size_t i = 0; i < theSameStockGrouping->Placed.size(); ++i)
    if (theSameStockGrouping->Placed[i] > 0 && theSameStockGrouping->Remaining[i] > 0) return true;
  return false;
}

void TKvOstraCandidate::RemoveAvailablePieceGrouping(const TKvOstraPiece* aPiece) {
  if (aPiece) ConsumeSameStockRemaining(*aPiece);
}

double TKvOstraCandidate::CalcSameStockPieceCredit(const TKvAlgorithmPiece* aPiece) {
  if (aPiece == nullptr) return 0.0;
  if (aPiece->GetIsVirtual()) {
    double lSum = 0;
    const TKvPieceGroup& lGroup = *aPiece->GetPieceGroup();
    for (std::int32_t i = 0; i < lGroup.Count(); ++i) lSum += CalcSameStockPieceCredit(lGroup[i]->GetPiece());
    return lSum;
  }
  const IFormat& lFormat = *aPiece->GetFormat();
  const double s = lFormat.GetSellingPrice();
  const std::int32_t p = lFormat.GetPriority();
  return std::max(s + (p > 0 ? s * p / 100.0 : 0.0) - lFormat.GetStorageCost(), 0.0);
}

double TKvOstraCandidate::CalcGroupPrize(std::int32_t aGroupIndex) const {
  const TKvSameStockGroupingState& s = *theSameStockGrouping;
  const auto i = static_cast<std::size_t>(aGroupIndex);
  return CalcSameStockPrize(s.Placed[i], s.OriginalMemberCount[i], Cfg().SameStockGroupingExponent,
                            Cfg().SameStockGroupingBoost, s.MeanCredit[i]);
}

double TKvOstraCandidate::CalcGroupAcceptanceValue(std::int32_t aGroupIndex) const {
  const TKvSameStockGroupingState& s = *theSameStockGrouping;
  const auto i = static_cast<std::size_t>(aGroupIndex);
  return CalcSameStockAcceptanceValue(s.Placed[i], s.OriginalMemberCount[i], s.CurrentMemberCount[i],
                                      Cfg().SameStockGroupingOrphanPenalty, Cfg().SameStockGroupingBoost,
                                      s.MeanCredit[i], Cfg().SameStockGroupingExponent);
}

double TKvOstraCandidate::GetReusableWasteExpectedUsage() const {
  return std::clamp(Cfg().ReusableWasteExpectedUsage, 0.0, 1.0);
}

void TKvOstraCandidate::CalcReusableWasteValue(std::int32_t aClusterCount, double aDefectArea, double aArea,
                                               double& aValue, double& aCost) const {
  const TKvConfiguration& c = Cfg();
  const double u = GetReusableWasteExpectedUsage();
  const double m = c.PriceToCostMultiplier <= 0 ? 1.0 : c.PriceToCostMultiplier;
  const double n = std::max(aArea - aDefectArea, 0.0);
  const double f = aClusterCount < 2 ? 1.0 : 1.0 / ((aClusterCount - 1) * std::max(c.DefectClusterAlpha, 0.0) + 1.0);
  aValue = c.PricePerSqM * m * u * (n * f);
  aCost = aArea * c.PricePerSqM;
}

namespace {

// The size from aBase at which the cuts' points allow a far edge within [aMin, aMax], or -1.
std::int32_t FindSizeAtPoints(const TKvCut* aA, const TKvCut* aB, std::int32_t aBase, std::int32_t aMin,
                              std::int32_t aMax) {
  const TKvCut* a = aA && !aA->GetNeedShift() ? aA : nullptr;
  const TKvCut* b = aB && !aB->GetNeedShift() ? aB : nullptr;
  const auto lHasPointAt = [](const TKvCut* aCut, std::int32_t aPos) {
    const std::int32_t i = aCut->FindPointIndex(aPos);
    return i < aCut->PointCount() && aCut->Point(i).Position == aPos;
  };
  const std::int64_t lLow = std::int64_t{aBase} + aMin, lHigh = std::int64_t{aBase} + aMax;
  if (aMin == aMax) {
    if (!a && !b) return aMin;
    const auto lPos = static_cast<std::int32_t>(lLow);
    return (a && lHasPointAt(a, lPos)) || (b && lHasPointAt(b, lPos)) ? aMin : -1;
  }
  if (!a && !b) return aMin;
  const auto lSingle = [&](const TKvCut* aCut) -> std::int32_t {
    const std::int32_t i = aCut->FindPointIndex(static_cast<std::int32_t>(lLow));
    if (i >= aCut->PointCount() || aCut->Point(i).Position > lHigh) return -1;
    return aCut->Point(i).Position - aBase;
  };
  if (!a || !b) return lSingle(a ? a : b);
  std::int32_t i = a->FindPointIndex(static_cast<std::int32_t>(lLow)),
               j = b->FindPointIndex(static_cast<std::int32_t>(lLow));
  while (i < a->PointCount() && j < b->PointCount() && a->Point(i).Position <= lHigh && b->Point(j).Position <= lHigh) {
    const std::int32_t pa = a->Point(i).Position, pb = b->Point(j).Position;
    if (pa == pb) return pa - aBase;
    if (pa < pb)
      ++i;
    else
      ++j;
  }
  const std::int32_t lA = lSingle(a), lB = lSingle(b);
  if (lA < 0) return lB;
  if (lB < 0) return lA;
  return std::min(lA, lB);
}

}  // namespace

bool TKvOstraCandidate::FindGoodWasteSize(std::int32_t aMinLength, std::int32_t aMaxLength, std::int32_t aMinWidth,
                                          std::int32_t aMaxWidth, std::int32_t& aLength, std::int32_t& aWidth) const {
  Check(theSegment != nullptr, "FindGoodWasteSize needs a current segment");
  aLength =
      FindSizeAtPoints(theSegment->theTopCut, theSegment->theBottomCut, theSegment->thePosX, aMinLength, aMaxLength);
  if (aLength == -1) return false;
  aWidth = FindSizeAtPoints(theSegment->theLeftCut, theSegment->theRightCut, theSegment->thePosY, aMinWidth, aMaxWidth);
  return aWidth != -1;
}
