// A piece as placed in one "ostra" candidate layout (position, physical position after the machine's shifts,
// orientation), and the arithmetic of piece credits and same-stock group prizes.
#pragma once

#include <cstdint>
#include <memory>

#include "Ostra/Model/uKvOstraPiece.h"

class TKvOstraCandidatePiece {
 public:
  // aPiece is owned (and freed) only with aOwnsPiece. The physical position starts at the position.
  TKvOstraCandidatePiece(TKvOstraPiece* aPiece, std::int32_t aPosX, std::int32_t aPosY, bool aRotated, bool aOwnsPiece);
  // An owning original gives the copy a piece copy of its own; otherwise both share the piece.
  TKvOstraCandidatePiece(const TKvOstraCandidatePiece& aOther);
  TKvOstraCandidatePiece(TKvOstraCandidatePiece&& aOther) noexcept;
  TKvOstraCandidatePiece& operator=(const TKvOstraCandidatePiece&) = delete;
  TKvOstraCandidatePiece& operator=(TKvOstraCandidatePiece&& aOther) noexcept;
  ~TKvOstraCandidatePiece();

  TKvOstraPiece* GetPiece() const { return thePiece; }
  bool GetOwnsPiece() const { return theOwnsPiece; }
  std::int32_t GetPosX() const { return thePosX; }
  std::int32_t GetPosY() const { return thePosY; }
  std::int32_t GetPhysPosX() const { return thePhysPosX; }
  std::int32_t GetPhysPosY() const { return thePhysPosY; }
  void SetPhysPos(std::int32_t aX, std::int32_t aY) {
    thePhysPosX = aX;
    thePhysPosY = aY;
  }
  bool GetRotated() const { return theRotated; }
  // As placed: the piece's length and width, swapped when rotated.
  std::int32_t GetLength() const { return theEffectiveMetrics.Length; }
  std::int32_t GetWidth() const { return theEffectiveMetrics.Width; }

 private:
  void Free();

  TKvOstraPiece* thePiece;
  bool theOwnsPiece;
  std::int32_t thePosX;
  std::int32_t thePosY;
  std::int32_t thePhysPosX;
  std::int32_t thePhysPosY;
  bool theRotated;
  TEffectiveMetrics theEffectiveMetrics;
};

// 1 + clamp(c, -1, 1), c = (p - 10) / 10 below 10, else (p - 10) / 90: 0 at p <= 0, 1 at 10, 2 at 100 and above.
double PriorityToWeightFactor(std::int32_t aPriority);
// max(q + q * p / 100 - r, 0); the percentage term is 0 for p <= 0.
double CalcPercentRemainder(std::int32_t aPercent, double aBase, double aDeduction);
// The same, not above q.
double CalcCappedPercentRemainder(std::int32_t aPercent, double aBase, double aDeduction);
// False for NaN and infinities.
bool IsFiniteValue(double aValue);
// a * b, 0 when either is 0, and the largest finite double (signed) where the product would overflow.
double SaturatingMultiply(double aA, double aB);
// Share of the group's member pairs placed: m(m-1) / n(n-1) with m = min(p, n), to the power e clamped to 1..4;
// 0 below two placed or two members.
double SameStockPairRatio(std::int32_t aPlaced, std::int32_t aGroupSize, std::int32_t aExponent);
// Members a partly placed group leaves single: one when exactly one is left, one more when only one is placed.
std::int32_t SameStockOrphanCount(std::int32_t aPlaced, std::int32_t aCurrent);
// The prize of placing aPlaced members of a group together: mean credit * placed * ratio * boost, saturating.
double CalcSameStockPrize(std::int32_t aPlaced, std::int32_t aGroupSize, std::int32_t aExponent, double aBoost,
                          double aMeanCredit);
// The prize less the penalty of the orphans it leaves.
double CalcSameStockAcceptanceValue(std::int32_t aPlaced, std::int32_t aGroupSize, std::int32_t aCurrent,
                                    double aOrphanPenalty, double aBoost, double aMeanCredit, std::int32_t aExponent);
