// The shelf-row strategy for a demand of one size.
#include "Guillotine2D/Search/uKvGuillotine2DShelfRows.h"

#include <gtest/gtest.h>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "support/GuillotineLayout.h"

namespace {

using namespace g2d;

TEST(GuillotineShelfRowsTest, EqualPiecesFillRowsLyingAndStanding) {
  // Twelve 180 x 100 pieces on 1000 x 650 (kerf 10): five lie in a row (5 x 190 - 10 = 940), nine stand
  // (9 x 110 - 10 = 980). Two lying rows and one standing row hold them all.
  TGuillotineConfig c;
  c.SheetLength = 1000;
  c.SheetWidth = 650;
  c.Kerf = 10;
  const std::vector<TGuillotinePiece> lPieces = {{"1", 180, 100, 7, 0, true, cAllGuillotineStructures, 0, 0},
                                                 {"2", 180, 100, 5, 0, true, cAllGuillotineStructures, 0, 0}};
  TGuillotineSolution s;
  ASSERT_TRUE(SolveHomogeneousShelfRows(c, lPieces, {}, &s, nullptr));
  EXPECT_EQ(s.MessageText, "homogeneous shelf row candidate");
  EXPECT_EQ(s.Status, "ok");
  EXPECT_EQ(s.Placements.size(), 12u);
  EXPECT_TRUE(s.UnplacedPieceIds.empty());
  EXPECT_EQ(LayoutFaultsText(TGuillotineLayoutCheck(c, lPieces, {}).Faults(s)), "no faults");
  // A defect across the top row's place: the split that leaves it free still places all.
  const std::vector<TGuillotineDefect> lDefect = {{0, 600, 1000, 50}};
  ASSERT_TRUE(SolveHomogeneousShelfRows(c, lPieces, lDefect, &s, nullptr));
  EXPECT_EQ(LayoutFaultsText(TGuillotineLayoutCheck(c, lPieces, lDefect).Faults(s)), "no faults");
}

TEST(GuillotineShelfRowsTest, OnlyOneSizeByDimensionsWithoutOrderAndEveryCopyPlaced) {
  TGuillotineConfig c;
  c.SheetLength = 1000;
  c.SheetWidth = 1000;
  TGuillotineSolution s;
  const TGuillotinePiece a{"1", 500, 300, 1, 0, true, cAllGuillotineStructures, 0, 0};
  TGuillotinePiece lCrosswise = a;
  lCrosswise.Id = "2";
  lCrosswise.Length = 300;
  lCrosswise.Width = 500;
  EXPECT_FALSE(SolveHomogeneousShelfRows(c, {a, lCrosswise}, {}, &s, nullptr));
  TGuillotinePiece lOrdered = a;
  lOrdered.Quantity = 2;
  lOrdered.Group = 1;
  EXPECT_FALSE(SolveHomogeneousShelfRows(c, {lOrdered}, {}, &s, nullptr));
  TGuillotinePiece lMany = a;
  lMany.Quantity = 7;
  EXPECT_FALSE(SolveHomogeneousShelfRows(c, {lMany}, {}, &s, nullptr));
  lMany.Quantity = 6;
  EXPECT_TRUE(SolveHomogeneousShelfRows(c, {lMany}, {}, &s, nullptr));
  c.PieceSelectionMode = gpsmByOrder;
  EXPECT_FALSE(SolveHomogeneousShelfRows(c, {lMany}, {}, &s, nullptr));
  EXPECT_FALSE(SolveHomogeneousShelfRows(c, {lMany}, {}, nullptr, nullptr));
}

}  // namespace
