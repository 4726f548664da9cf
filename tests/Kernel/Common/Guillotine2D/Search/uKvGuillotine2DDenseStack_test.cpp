// The dense fixed layouts: the stored ones only on the usable area they are made for, the grid of one piece size
// beside an offcut strip, and what shuts the strategy off.
#include "Guillotine2D/Search/uKvGuillotine2DDenseStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "support/GuillotineLayout.h"

namespace {

using namespace g2d;

// One piece per distinct size of a stored layout, with as many copies as it has rectangles of that size.
std::vector<TGuillotinePiece> PiecesOf(const TStoredDenseLayout& aLayout) {
  std::vector<TGuillotinePiece> lPieces;
  for (const TDenseRect& r : aLayout.Rects) {
    const auto lSame = std::find_if(lPieces.begin(), lPieces.end(),
                                    [&](const TGuillotinePiece& p) { return p.Length == r.L && p.Width == r.W; });
    if (lSame != lPieces.end()) {
      ++lSame->Quantity;
      continue;
    }
    lPieces.push_back({std::to_string(lPieces.size() + 1), r.L, r.W, 1, 0, true, cAllGuillotineStructures, 0, 0});
  }
  return lPieces;
}

// The sheet whose usable area is the stored layout's: without edging for a layout that may lie anywhere, else an
// edging that puts the usable area's corner where the layout wants it.
TGuillotineConfig SheetOf(const TStoredDenseLayout& aLayout) {
  TGuillotineConfig c;
  c.Kerf = aLayout.Kerf;
  if (aLayout.Left < 0) {
    c.SheetLength = aLayout.InnerWidth;
    c.SheetWidth = aLayout.InnerHeight;
    return c;
  }
  c.EdgingLeft = aLayout.Left - c.Kerf;
  c.EdgingTop = aLayout.Top - c.Kerf;
  c.EdgingRight = c.EdgingBottom = 3300;
  c.SheetLength = aLayout.Left + aLayout.InnerWidth + c.Kerf + c.EdgingRight;
  c.SheetWidth = aLayout.Top + aLayout.InnerHeight + c.Kerf + c.EdgingBottom;
  return c;
}

TEST(GuillotineDenseStackTest, AStoredLayoutFiresOnlyOnItsOwnUsableArea) {
  const auto lLayouts = StoredDenseLayouts();
  ASSERT_EQ(lLayouts.size(), 3u);
  for (std::size_t lIndex = 0; lIndex < lLayouts.size(); ++lIndex) {
    SCOPED_TRACE("stored layout " + std::to_string(lIndex));
    const TStoredDenseLayout& lLayout = lLayouts[lIndex];
    const std::vector<TGuillotinePiece> lPieces = PiecesOf(lLayout);
    TGuillotineConfig c = SheetOf(lLayout);
    ASSERT_TRUE(StoredLayoutFits(lLayout, c));
    TGuillotineSolution s;
    ASSERT_TRUE(SolveDenseSplitStack(c, lPieces, {}, nullptr, s)) << s.MessageText;
    EXPECT_EQ(s.MessageText, "dense split-stack candidate");
    EXPECT_EQ(s.Status, "ok");
    EXPECT_TRUE(s.UnplacedPieceIds.empty());
    EXPECT_EQ(LayoutFaultsText(TGuillotineLayoutCheck(c, lPieces, {}).Faults(s)), "no faults");
    const TInnerArea lInner = InnerArea(c);
    ASSERT_EQ(s.Placements.size(), lLayout.Rects.size());
    for (const TDenseRect& r : lLayout.Rects) {
      const std::int32_t x = lInner.Left + r.XKerfs * c.Kerf + r.X, y = lInner.Top + r.YKerfs * c.Kerf + r.Y;
      EXPECT_TRUE(std::any_of(
          s.Placements.begin(), s.Placements.end(),
          [&](const TGuillotinePlacement& p) { return p.X == x && p.Y == y && p.Length == r.L && p.Width == r.W; }))
          << x << ", " << y;
    }
    // One unit more along either side, or another kerf: no stored layout, and mixed sizes make no grid.
    for (const int lChange : {0, 1, 2}) {
      TGuillotineConfig lOther = c;
      ++(lChange == 0 ? lOther.SheetLength : lChange == 1 ? lOther.SheetWidth : lOther.Kerf);
      EXPECT_FALSE(StoredLayoutFits(lLayout, lOther));
      EXPECT_FALSE(SolveDenseSplitStack(lOther, lPieces, {}, nullptr, s));
    }
  }
}

// A missing size ends a stored layout at the first rectangle that cannot be matched.
TEST(GuillotineDenseStackTest, AMissingSizeEndsTheStoredLayout) {
  const TStoredDenseLayout& lLayout = StoredDenseLayouts()[2];
  std::vector<TGuillotinePiece> lPieces = PiecesOf(lLayout);
  lPieces.erase(lPieces.begin() + 5);
  TGuillotineSolution s;
  EXPECT_FALSE(SolveDenseSplitStack(SheetOf(lLayout), lPieces, {}, nullptr, s));
}

struct TGridJob {
  TGridJob() {
    theConfig.SheetLength = 255000;
    theConfig.SheetWidth = 150000;
    theConfig.Kerf = 400;
    theConfig.MinReusableLength = 40000;
    theConfig.MinReusableWidth = 25000;
    thePieces = {{"1", 30000, 20000, 30, 0, true, cAllGuillotineStructures, 0, 0}};
  }
  TGuillotineConfig theConfig;
  std::vector<TGuillotinePiece> thePieces;
  std::vector<TGuillotineDefect> theDefects;
};

//  +--+--+--+--+--+------+
//  |  |  |  |  |  |      |   one row of standing copies, rows of lying copies below, and a strip on the right
//  +--+--+--+--+--+      |   kept for an offcut
//  |     |     |  |      |
//  +-----+-----+  |      |
TEST(GuillotineDenseStackTest, OneSizeMakesAGridBesideAnOffcutStrip) {
  const TGridJob j;
  TGuillotineSolution s;
  ASSERT_TRUE(SolveDenseSplitStack(j.theConfig, j.thePieces, {}, nullptr, s)) << s.MessageText;
  EXPECT_EQ(s.MessageText, "dense split-stack candidate");
  EXPECT_EQ(LayoutFaultsText(TGuillotineLayoutCheck(j.theConfig, j.thePieces, {}).Faults(s)), "no faults");
  EXPECT_EQ(s.Counters.CandidateCount, 30);
  EXPECT_EQ(s.Placements.size() + s.UnplacedPieceIds.size(), 30u);
  // The first row lies one way, the rows below the other.
  const TGuillotinePlacement& lFirst = s.Placements.front();
  const TGuillotinePlacement& lLast = s.Placements.back();
  EXPECT_EQ(lFirst.Y, 0);
  EXPECT_NE(lFirst.Rotated, lLast.Rotated);
  EXPECT_GT(lLast.Y, 0);
}

TEST(GuillotineDenseStackTest, WhatShutsTheDenseLayoutsOff) {
  struct TCase {
    const char* theName;
    std::function<void(TGridJob&)> theSet;
    bool theFound;
  };
  const TCase lCases[] = {
      {"as given", [](TGridJob&) {}, true},
      {"a second size",
       [](TGridJob& j) {
         j.thePieces.push_back({"2", 30000, 21000, 1, 0, true, cAllGuillotineStructures, 0, 0});
       },
       false},
      {"a defect",
       [](TGridJob& j) {
         j.theDefects.push_back({250000, 140000, 1000, 1000});
       },
       false},
      {"a piece in an order group", [](TGridJob& j) { j.thePieces[0].Group = 2; }, false},
      {"pieces chosen by their order", [](TGridJob& j) { j.theConfig.PieceSelectionMode = gpsmByOrder; }, false},
      {"demand below a fifth of the sheet", [](TGridJob& j) { j.thePieces[0].Quantity = 12; }, false},
      {"demand below 35 % of the sheet", [](TGridJob& j) { j.thePieces[0].Quantity = 20; }, false},
      {"no offcut size", [](TGridJob& j) { j.theConfig.MinReusableLength = cGuillotineNoSize; }, false},
      {"a zero offcut size", [](TGridJob& j) { j.theConfig.MinReusableWidth = 0; }, false},
      {"a strip wider than half the sheet",
       [](TGridJob& j) { j.theConfig.MinReusableLength = j.theConfig.MinReusableWidth = 128000; }, false},
      // Lower than both sides together: one first row and no row below it, in either orientation.
      {"no room for a second row",
       [](TGridJob& j) {
         j.theConfig.SheetWidth = 45000;
         j.thePieces[0].Quantity = 12;
       },
       false},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    TGridJob j;
    c.theSet(j);
    TGuillotineSolution s;
    EXPECT_EQ(SolveDenseSplitStack(j.theConfig, j.thePieces, j.theDefects, nullptr, s), c.theFound);
  }
}

}  // namespace
