/*
 * Sets up pieces and derives the values of virtual ones. Each Effective method returns a plain
 * piece's own figure and otherwise adds up VirtualMembers. Price, storage cost and weight descend
 * through the owned source pieces, so nesting works to any depth, while area and count look at the
 * direct members only. TransposeVirtualMember stands apart and converts a member's stored place
 * without changing it.
 */
#include "Velmar/Model/uKvVelmarPiece.h"

#include <utility>

TVelmarVirtualPieceMember::TVelmarVirtualPieceMember(std::unique_ptr<TKvVelmarPiece> aSource, std::int64_t aOffsetX,
                                                     std::int64_t aOffsetY, std::int64_t aLen, std::int64_t aWid,
                                                     bool aRotated)
    : SourcePiece(std::move(aSource)),
      OffsetX(aOffsetX),
      OffsetY(aOffsetY),
      MemberLen(aLen),
      MemberWid(aWid),
      Rotated(aRotated) {}

// The move operations and the destructor are defaulted here because the header declares the struct
// while TKvVelmarPiece is still incomplete, and unique_ptr needs the full type to delete it.
TVelmarVirtualPieceMember::TVelmarVirtualPieceMember(TVelmarVirtualPieceMember&&) noexcept = default;
TVelmarVirtualPieceMember& TVelmarVirtualPieceMember::operator=(TVelmarVirtualPieceMember&&) noexcept = default;
TVelmarVirtualPieceMember::~TVelmarVirtualPieceMember() = default;

// PlanningPriority and ComposedWeight start as copies of aPriority and aWeight; a later change to
// one of a pair does not carry over to the other.
TKvVelmarPiece::TKvVelmarPiece(std::int64_t aId, std::int64_t aLength, std::int64_t aWidth, int aQuantity,
                               int aPriority, double aWeight, bool aCanRotate, double aSellingPrice,
                               double aStorageCost)
    : Id(aId),
      PieceLength(aLength),
      PieceWidth(aWidth),
      Quantity(aQuantity),
      Priority(aPriority),
      PlanningPriority(aPriority),
      Weight(aWeight),
      ComposedWeight(aWeight),
      CanRotate(aCanRotate),
      SellingPrice(aSellingPrice),
      StorageCost(aStorageCost) {}

void TKvVelmarPiece::SetSplice(const std::string& aCode, std::int64_t aSeriesAllowance, std::int64_t aBeltAllowance,
                               std::int64_t aBeltReduction) {
  SpliceCode = aCode;
  SpliceSeriesAllowance = aSeriesAllowance;
  SpliceBeltAllowance = aBeltAllowance;
  SpliceBeltReduction = aBeltReduction;
}

void TKvVelmarPiece::ApplySetOptions(bool aAllow, const std::string& aCode, std::int64_t aBaseExtra,
                                     std::int64_t aPerBeltExtra) {
  AllowSet = aAllow;
  SetCode = aCode;
  SetBaseExtra = aBaseExtra;
  SetPerBeltExtra = aPerBeltExtra;
}

// Gaps between members do not count: members of 1000 x 500 and 2000 x 300 give 500000 + 600000 =
// 1100000, whatever the size of the enclosing rectangle.
std::int64_t TKvVelmarPiece::EffectiveField() const {
  if (!IsVirtual()) return Field();
  std::int64_t lSum = 0;
  for (const auto& lMember : VirtualMembers) lSum += lMember.MemberLen * lMember.MemberWid;
  return lSum;
}

int TKvVelmarPiece::EffectivePieceCount() const { return IsVirtual() ? static_cast<int>(VirtualMembers.size()) : 1; }

double TKvVelmarPiece::EffectiveSellingPrice() const {
  if (!IsVirtual()) return SellingPrice;
  double lSum = 0.0;
  for (const auto& lMember : VirtualMembers) {
    // A member without a source piece adds nothing here, though its area and count still enter the
    // other totals.
    if (lMember.SourcePiece) lSum += lMember.SourcePiece->EffectiveSellingPrice();
  }
  return lSum;
}

double TKvVelmarPiece::EffectiveStorageCost() const {
  if (!IsVirtual()) return StorageCost;
  double lSum = 0.0;
  for (const auto& lMember : VirtualMembers) {
    if (lMember.SourcePiece) lSum += lMember.SourcePiece->EffectiveStorageCost();
  }
  return lSum;
}

double TKvVelmarPiece::EffectiveWeight() const {
  // A virtual piece's own weight wins when it is not zero; only an exact 0.0 falls through to the
  // sum of the members.
  if (!IsVirtual() || Weight != 0.0) return Weight;
  double lSum = 0.0;
  for (const auto& lMember : VirtualMembers) {
    if (lMember.SourcePiece) lSum += lMember.SourcePiece->EffectiveWeight();
  }
  return lSum;
}

TVelmarMemberPlacement TransposeVirtualMember(const TKvVelmarPiece* aPiece, const TVelmarVirtualPieceMember& aMember,
                                              bool aTranspose) {
  if (aTranspose && aPiece != nullptr) {
    // A quarter turn: with a piece width of 1000, a 400 x 300 member at (200, 100) moves to X =
    // 1000 - 100 - 300 = 600, Y = 200 and becomes 300 x 400, with its rotation flag flipped.
    return {aPiece->PieceWidth - aMember.OffsetY - aMember.MemberWid, aMember.OffsetX, aMember.MemberWid,
            aMember.MemberLen, !aMember.Rotated};
  }
  return {aMember.OffsetX, aMember.OffsetY, aMember.MemberLen, aMember.MemberWid, aMember.Rotated};
}
