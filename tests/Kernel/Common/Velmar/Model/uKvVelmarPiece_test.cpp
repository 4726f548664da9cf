/*
 * These tests check how a virtual piece derives its values from the pieces it owns, and how a
 * member's rectangle turns with it. The first test goes from a lone piece to a virtual one and
 * then to a list, so a wrong member sum also shows up in the list totals.
 */
#include "Velmar/Model/uKvVelmarPiece.h"

#include <memory>

#include <gtest/gtest.h>

#include "Velmar/Model/uKvVelmarPieces.h"

namespace {

std::unique_ptr<TKvVelmarPiece> Piece(double aWeight, double aPrice) {
  return std::make_unique<TKvVelmarPiece>(1, 300, 200, 1, 0, aWeight, false, aPrice, 1.0);
}

}  // namespace

TEST(VelmarPiece, VirtualPieceTakesItsValuesFromItsMembers) {
  TKvVelmarPiece lOrdinary(1, 300, 200, 2, 0, 4.0, false, 9.0, 1.0);
  EXPECT_FALSE(lOrdinary.IsVirtual());
  EXPECT_EQ(lOrdinary.EffectivePieceCount(), 1);
  EXPECT_EQ(lOrdinary.EffectiveField(), 60000);

  auto lVirtual = std::make_unique<TKvVelmarPiece>(2, 1000, 1000, 2, 0, 0.0, false, 99.0, 99.0);
  // The third member has no piece, yet it counts: 3 members, and a field of 60000 + 60000 + 100 *
  // 100 = 130000. Weight, price and storage cost come from the two real pieces alone, and the
  // container's own 99.0 figures are ignored.
  lVirtual->VirtualMembers.emplace_back(Piece(2.0, 5.0), 0, 0, 300, 200, false);
  lVirtual->VirtualMembers.emplace_back(Piece(3.0, 6.0), 300, 0, 300, 200, false);
  lVirtual->VirtualMembers.emplace_back(nullptr, 600, 0, 100, 100, false);
  EXPECT_EQ(lVirtual->EffectivePieceCount(), 3);
  EXPECT_EQ(lVirtual->EffectiveField(), 130000);
  EXPECT_DOUBLE_EQ(lVirtual->EffectiveWeight(), 5.0);
  EXPECT_DOUBLE_EQ(lVirtual->EffectiveSellingPrice(), 11.0);
  EXPECT_DOUBLE_EQ(lVirtual->EffectiveStorageCost(), 2.0);
  // A weight of its own takes precedence over the members' sum of 5.0; with 0.0 the sum was used.
  lVirtual->Weight = 4.0;
  EXPECT_DOUBLE_EQ(lVirtual->EffectiveWeight(), 4.0);

  TKvVelmarPieces lPieces;
  lPieces.Add(std::move(lVirtual));
  // Quantity 2 times 3 members gives 6, and the field doubles likewise.
  EXPECT_EQ(lPieces.TotalQuantity(), 6);
  EXPECT_EQ(lPieces.TotalField(), 260000);
}

TEST(VelmarPiece, TransposedMemberPlacement) {
  TKvVelmarPiece lPiece(1, 2000, 1000, 1, 0, 0.0, false, 0.0, 0.0);
  const TVelmarVirtualPieceMember lMember(nullptr, 100, 50, 300, 200, false);
  const TVelmarMemberPlacement lT = TransposeVirtualMember(&lPiece, lMember, true);
  // The new X is measured from the far side of the container's width: 1000 - 50 - 200 = 750. The
  // old X becomes Y, and the two sides swap.
  EXPECT_EQ(lT.X, 750);
  EXPECT_EQ(lT.Y, 100);
  EXPECT_EQ(lT.Len, 200);
  EXPECT_EQ(lT.Wid, 300);
  EXPECT_TRUE(lT.Rotated);
  // Without a container there is no width to turn within, so the member keeps its stored placement
  // despite the true flag.
  const TVelmarMemberPlacement lAsStored = TransposeVirtualMember(nullptr, lMember, true);
  EXPECT_EQ(lAsStored.X, 100);
  EXPECT_FALSE(lAsStored.Rotated);
}
