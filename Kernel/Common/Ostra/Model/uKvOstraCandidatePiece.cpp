#include "Ostra/Model/uKvOstraCandidatePiece.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

TKvOstraCandidatePiece::TKvOstraCandidatePiece(TKvOstraPiece* aPiece, std::int32_t aPosX, std::int32_t aPosY,
                                               bool aRotated, bool aOwnsPiece)
    : thePiece(aPiece),
      theOwnsPiece(aOwnsPiece),
      thePosX(aPosX),
      thePosY(aPosY),
      thePhysPosX(aPosX),
      thePhysPosY(aPosY),
      theRotated(aRotated),
      theEffectiveMetrics(aPiece->CalcEffectiveMetrics(aRotated)) {}

TKvOstraCandidatePiece::TKvOstraCandidatePiece(const TKvOstraCandidatePiece& aOther)
    : thePiece(aOther.theOwnsPiece ? new TKvOstraPiece(*aOther.thePiece) : aOther.thePiece),
      theOwnsPiece(aOther.theOwnsPiece),
      thePosX(aOther.thePosX),
      thePosY(aOther.thePosY),
      thePhysPosX(aOther.thePhysPosX),
      thePhysPosY(aOther.thePhysPosY),
      theRotated(aOther.theRotated),
      theEffectiveMetrics(aOther.theEffectiveMetrics) {}

TKvOstraCandidatePiece::TKvOstraCandidatePiece(TKvOstraCandidatePiece&& aOther) noexcept
    : thePiece(std::exchange(aOther.thePiece, nullptr)),
      theOwnsPiece(std::exchange(aOther.theOwnsPiece, false)),
      thePosX(aOther.thePosX),
      thePosY(aOther.thePosY),
      thePhysPosX(aOther.thePhysPosX),
      thePhysPosY(aOther.thePhysPosY),
      theRotated(aOther.theRotated),
      theEffectiveMetrics(aOther.theEffectiveMetrics) {}

TKvOstraCandidatePiece& TKvOstraCandidatePiece::operator=(TKvOstraCandidatePiece&& aOther) noexcept {
  if (this == &aOther) return *this;
  Free();
  thePiece = std::exchange(aOther.thePiece, nullptr);
  theOwnsPiece = std::exchange(aOther.theOwnsPiece, false);
  thePosX = aOther.thePosX;
  thePosY = aOther.thePosY;
  thePhysPosX = aOther.thePhysPosX;
  thePhysPosY = aOther.thePhysPosY;
  theRotated = aOther.theRotated;
  theEffectiveMetrics = aOther.theEffectiveMetrics;
  return *this;
}

TKvOstraCandidatePiece::~TKvOstraCandidatePiece() { Free(); }

void TKvOstraCandidatePiece::Free() {
  if (theOwnsPiece) delete thePiece;
  thePiece = nullptr;
  theOwnsPiece = false;
}

double PriorityToWeightFactor(std::int32_t aPriority) {
  const double lP = aPriority;
  const double lC = aPriority < 10 ? (lP - 10.0) / 10.0 : (lP - 10.0) / 90.0;
  return 1.0 + std::clamp(lC, -1.0, 1.0);
}

double CalcPercentRemainder(std::int32_t aPercent, double aBase, double aDeduction) {
  const double lTerm = aPercent > 0 ? aBase * aPercent / 100.0 : 0.0;
  return std::max(aBase + lTerm - aDeduction, 0.0);
}

double CalcCappedPercentRemainder(std::int32_t aPercent, double aBase, double aDeduction) {
  const double lTerm = aPercent > 0 ? aBase * aPercent / 100.0 : 0.0;
  return std::max(std::min(aBase + lTerm - aDeduction, aBase), 0.0);
}

bool IsFiniteValue(double aValue) { return std::isfinite(aValue); }

double SaturatingMultiply(double aA, double aB) {
  if (aA == 0.0 || aB == 0.0) return 0.0;
  constexpr double cMax = std::numeric_limits<double>::max();
  if (std::abs(aA) > 1.0 && cMax / std::abs(aA) <= std::abs(aB)) return (aA < 0) != (aB < 0) ? -cMax : cMax;
  return aA * aB;
}

double SameStockPairRatio(std::int32_t aPlaced, std::int32_t aGroupSize, std::int32_t aExponent) {
  if (aPlaced < 2 || aGroupSize < 2) return 0.0;
  const std::int64_t lM = std::min(aPlaced, aGroupSize);
  const std::int64_t lN = aGroupSize;
  const double lRatio = static_cast<double>(lM * (lM - 1)) / static_cast<double>(lN * (lN - 1));
  return std::pow(lRatio, std::clamp(aExponent, 1, 4));
}

std::int32_t SameStockOrphanCount(std::int32_t aPlaced, std::int32_t aCurrent) {
  if (aPlaced <= 0) return 0;
  return (static_cast<std::int64_t>(aCurrent) - aPlaced == 1 ? 1 : 0) + (aPlaced == 1 && aCurrent > 1 ? 1 : 0);
}

double CalcSameStockPrize(std::int32_t aPlaced, std::int32_t aGroupSize, std::int32_t aExponent, double aBoost,
                          double aMeanCredit) {
  if (aGroupSize < 2 || aPlaced < 2 || !IsFiniteValue(aBoost) || !IsFiniteValue(aMeanCredit) || aBoost <= 0.0 ||
      aMeanCredit <= 0.0)
    return 0.0;
  const double lRatio = SameStockPairRatio(aPlaced, aGroupSize, aExponent);
  if (lRatio <= 0.0) return 0.0;
  const double lPlaced = std::min(aPlaced, aGroupSize);
  return SaturatingMultiply(aMeanCredit, SaturatingMultiply(lPlaced, SaturatingMultiply(lRatio, aBoost)));
}

double CalcSameStockAcceptanceValue(std::int32_t aPlaced, std::int32_t aGroupSize, std::int32_t aCurrent,
                                    double aOrphanPenalty, double aBoost, double aMeanCredit, std::int32_t aExponent) {
  if (aGroupSize < 2 || !IsFiniteValue(aMeanCredit) || aMeanCredit <= 0.0) return 0.0;
  double lValue = CalcSameStockPrize(aPlaced, aGroupSize, aExponent, aBoost, aMeanCredit);
  const std::int32_t lOrphans = SameStockOrphanCount(aPlaced, aCurrent);
  if (IsFiniteValue(aOrphanPenalty) && aOrphanPenalty > 0.0 && lOrphans > 0)
    lValue -= SaturatingMultiply(aMeanCredit, SaturatingMultiply(lOrphans, aOrphanPenalty));
  return lValue;
}
