// One ordered belt of a belt-roll layout, and the members of a virtual piece that stands for several belts laid
// out together as one rectangle. Lengths are Int64 hundredths of a millimetre, money and weights doubles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TKvVelmarPiece;

// One member of a virtual piece: its own piece (owned) and its place inside the virtual piece.
struct TVelmarVirtualPieceMember {
  TVelmarVirtualPieceMember(std::unique_ptr<TKvVelmarPiece> aSource, std::int64_t aOffsetX, std::int64_t aOffsetY,
                            std::int64_t aLen, std::int64_t aWid, bool aRotated);
  TVelmarVirtualPieceMember(TVelmarVirtualPieceMember&&) noexcept;
  TVelmarVirtualPieceMember& operator=(TVelmarVirtualPieceMember&&) noexcept;
  ~TVelmarVirtualPieceMember();

  std::unique_ptr<TKvVelmarPiece> SourcePiece;
  std::int64_t OffsetX = 0;
  std::int64_t OffsetY = 0;
  std::int64_t MemberLen = 0;
  std::int64_t MemberWid = 0;
  bool Rotated = false;
};

class TKvVelmarPiece {
 public:
  TKvVelmarPiece(std::int64_t aId, std::int64_t aLength, std::int64_t aWidth, int aQuantity, int aPriority,
                 double aWeight, bool aCanRotate, double aSellingPrice, double aStorageCost);

  void SetSplice(const std::string& aCode, std::int64_t aSeriesAllowance, std::int64_t aBeltAllowance,
                 std::int64_t aBeltReduction);
  void ApplySetOptions(bool aAllow, const std::string& aCode, std::int64_t aBaseExtra, std::int64_t aPerBeltExtra);

  std::int64_t Field() const { return PieceLength * PieceWidth; }
  bool IsVirtual() const { return !VirtualMembers.empty(); }
  // The values of a virtual piece come from its members (recursively through their pieces).
  std::int64_t EffectiveField() const;
  int EffectivePieceCount() const;
  double EffectiveSellingPrice() const;
  double EffectiveStorageCost() const;
  double EffectiveWeight() const;

  std::int64_t Id = 0;
  std::string SourceId;
  std::string ProductionOrderId;
  bool AllowSet = true;
  std::string SetCode;
  std::int64_t SetBaseExtra = 0;
  std::int64_t SetPerBeltExtra = 0;
  std::int64_t PieceLength = 0;
  std::int64_t PieceWidth = 0;
  int Quantity = 0;
  int Priority = 0;
  int PlanningPriority = 0;
  double FormatWeight = 0.0;
  double Weight = 0.0;
  double ComposedWeight = 0.0;
  double WeightModifier = 1.0;
  double FormatWeightModifier = 1.0;
  int OrderGroup = 0;
  std::uint8_t TeOrnaments = 7;
  bool ExclusiveToRoll = false;
  bool CanRotate = false;
  double SellingPrice = 0.0;
  double StorageCost = 0.0;
  std::string SpliceCode = "default";
  std::int64_t SpliceSeriesAllowance = 0;
  std::int64_t SpliceBeltAllowance = 0;
  std::int64_t SpliceBeltReduction = 0;
  bool InputDimSwapped = false;
  std::vector<TVelmarVirtualPieceMember> VirtualMembers;
};

// A member's place in the input orientation of its virtual piece: transposed across the piece width when
// aTranspose is set and aPiece given, else as stored.
struct TVelmarMemberPlacement {
  std::int64_t X = 0;
  std::int64_t Y = 0;
  std::int64_t Len = 0;
  std::int64_t Wid = 0;
  bool Rotated = false;
};
TVelmarMemberPlacement TransposeVirtualMember(const TKvVelmarPiece* aPiece, const TVelmarVirtualPieceMember& aMember,
                                              bool aTranspose);
