// The tall anchor frame and the defect-aligned bottom offcut: their layouts hold the layout checker's rules, what
// shuts each of them off, and the time budget of the anchor frame.
#include "Guillotine2D/Search/uKvGuillotine2DAnchorFrame.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Finish/uKvGuillotine2DEvaluation.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "support/GuillotineLayout.h"

namespace {

using namespace g2d;

TGuillotinePiece Piece(std::int32_t aId, std::int32_t aLength, std::int32_t aWidth, std::int32_t aQuantity = 1) {
  return {std::to_string(aId), aLength, aWidth, aQuantity, 0, true, cAllGuillotineStructures, 0, 0};
}

TGuillotineClock Fixed() {
  return [] { return std::int64_t{0}; };
}

// A scorer that counts the layouts it scores.
TGuillotineScorer Counting(int& aCount) {
  return [&aCount](const TGuillotineConfig& c, const TGuillotineScoreMetrics& m, TGuillotineScoreBreakdown& b) {
    ++aCount;
    TKvGuillotine2DOptimizer::DefaultScore(c, m, b);
  };
}

// A sheet of 2800 x 2070 mm with a kerf of 4.4 mm: a tall board for the anchor and smaller parts for its frame.
struct TAnchorJob {
  TAnchorJob() {
    theConfig.SheetLength = 280000;
    theConfig.SheetWidth = 207000;
    theConfig.Kerf = 440;
    thePieces = {Piece(1, 120000, 180000), Piece(2, 150000, 40000), Piece(3, 90000, 25000, 2),
                 Piece(4, 60000, 50000, 3), Piece(5, 40000, 30000, 4)};
  }
  TGuillotineConfig theConfig;
  std::vector<TGuillotinePiece> thePieces;
  std::vector<TGuillotineDefect> theDefects;
};

//  +--------+----------------+
//  |        |                |   the tall board (1) against the left edge, the band or column frames around it
//  |   1    |   frame        |   filled by the partition
//  |        |                |
//  +--------+----------------+
TEST(GuillotineAnchorFrameTest, TheTallBoardGoesLeftAndTheFrameIsSound) {
  const TAnchorJob j;
  TGuillotineSolution s;
  ASSERT_TRUE(TryTallAnchorFrameCandidate(j.theConfig, j.thePieces, {}, nullptr, Fixed(), s));
  EXPECT_EQ(s.MessageText, "tall anchor frame candidate");
  EXPECT_EQ(s.Status, "ok");
  EXPECT_EQ(LayoutFaultsText(TGuillotineLayoutCheck(j.theConfig, j.thePieces, {}).Faults(s)), "no faults");
  const auto lAnchor = std::find_if(s.Placements.begin(), s.Placements.end(),
                                    [](const TGuillotinePlacement& p) { return p.PieceId == "1"; });
  ASSERT_NE(lAnchor, s.Placements.end());
  EXPECT_TRUE(lAnchor->X == 0 || lAnchor->Y == 0);
  EXPECT_EQ(s.Placements.size() + s.UnplacedPieceIds.size(), 11u);
}

// Several copies of the anchor board give one anchor: the frames are scored as often as with a single copy.
TEST(GuillotineAnchorFrameTest, AnAnchorSharedByWorkPiecesIsTriedOnce) {
  TAnchorJob j;
  // Wider than half the sheet and longer than its height turned: a second copy fits nowhere.
  j.thePieces[0] = Piece(1, 150000, 150000 - 1);
  int lOnce = 0, lTwice = 0;
  TGuillotineSolution s;
  ASSERT_TRUE(TryTallAnchorFrameCandidate(j.theConfig, j.thePieces, {}, Counting(lOnce), Fixed(), s));
  j.thePieces[0].Quantity = 3;
  ASSERT_TRUE(TryTallAnchorFrameCandidate(j.theConfig, j.thePieces, {}, Counting(lTwice), Fixed(), s));
  EXPECT_GT(lOnce, 0);
  EXPECT_EQ(lTwice, lOnce);
}

TEST(GuillotineAnchorFrameTest, TheBudgetEndsTheTries) {
  const TAnchorJob j;
  std::int64_t lNow = 0;
  int lScored = 0;
  // Every reading of the clock moves it on by a second: the budget is spent before the first anchor.
  const TGuillotineClock lClock = [&lNow] { return lNow += 1000; };
  TGuillotineSolution s;
  EXPECT_FALSE(TryTallAnchorFrameCandidate(j.theConfig, j.thePieces, {}, Counting(lScored), lClock, s));
  EXPECT_EQ(lScored, 0);
}

TEST(GuillotineAnchorFrameTest, WhatShutsTheAnchorFrameOff) {
  struct TCase {
    const char* theName;
    std::function<void(TAnchorJob&)> theSet;
    bool theFound;
  };
  const TCase lCases[] = {
      {"as given", [](TAnchorJob&) {}, true},
      {"a defect on the sheet",
       [](TAnchorJob& j) {
         j.theDefects.push_back({270000, 200000, 1000, 1000});
       },
       false},
      {"a piece in an order group", [](TAnchorJob& j) { j.thePieces[4].Group = 1; }, false},
      {"pieces chosen by their order", [](TAnchorJob& j) { j.theConfig.PieceSelectionMode = gpsmByOrder; }, false},
      {"pieces chosen by their weight", [](TAnchorJob& j) { j.theConfig.PieceSelectionMode = gpsmByWeight; }, false},
      {"three work pieces",
       [](TAnchorJob& j) {
         j.thePieces = {Piece(1, 120000, 180000), Piece(2, 60000, 50000, 2)};
       },
       false},
      // Neither lying nor standing does any board reach 55 % of the height within 75 % of the length.
      {"no board tall enough",
       [](TAnchorJob& j) {
         j.thePieces = {Piece(1, 110000, 100000), Piece(4, 60000, 50000, 3), Piece(5, 40000, 30000, 4)};
       },
       false},
      {"an anchor too wide",
       [](TAnchorJob& j) {
         j.thePieces = {Piece(1, 211000, 180000), Piece(4, 60000, 50000, 3), Piece(5, 40000, 30000, 4)};
       },
       false},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    TAnchorJob j;
    c.theSet(j);
    TGuillotineSolution s;
    s.Placements.push_back({});
    EXPECT_EQ(TryTallAnchorFrameCandidate(j.theConfig, j.thePieces, j.theDefects, nullptr, Fixed(), s), c.theFound);
    if (!c.theFound) {
      EXPECT_TRUE(s.Placements.empty());
    }
  }
}

// A sheet of 2800 x 2070 mm with one small defect: its right edge at 1550 mm is the split line.
struct TDefectJob {
  TDefectJob() {
    theConfig.SheetLength = 280000;
    theConfig.SheetWidth = 207000;
    theConfig.Kerf = 440;
    theConfig.MinReusableLength = 40000;
    theConfig.MinReusableWidth = 20000;
    thePieces = {Piece(1, 120000, 60000), Piece(2, 110000, 50000), Piece(3, 140000, 40000), Piece(4, 60000, 100000),
                 Piece(5, 50000, 30000)};
    theDefects = {{150000, 20000, 5000, 5000}};
  }
  TGuillotineConfig theConfig;
  std::vector<TGuillotinePiece> thePieces;
  std::vector<TGuillotineDefect> theDefects;
};

//  +-----------------x-+----------+
//  |  rows      defect |  column  |   pieces from the top right of the line through the defect's right edge and in
//  |                   |          |   rows left of it
//  |                                |
//  |       free for an offcut       |
//  +--------------------------------+
TEST(GuillotineAnchorFrameTest, TheDefectAlignedLayoutKeepsTheColumnRightOfTheDefect) {
  const TDefectJob j;
  TGuillotineSolution s;
  ASSERT_TRUE(TryDefectAlignedBottomReusableCandidate(j.theConfig, j.thePieces, j.theDefects, 0, Fixed(), s, nullptr));
  EXPECT_EQ(s.MessageText, "defect-aligned bottom reusable candidate");
  EXPECT_EQ(s.Status, "ok");
  EXPECT_EQ(s.Counters.CandidateCount, 5);
  EXPECT_EQ(LayoutFaultsText(TGuillotineLayoutCheck(j.theConfig, j.thePieces, j.theDefects).Faults(s)), "no faults");
  // The column right of the split line holds two pieces, one under the other.
  int lInColumn = 0;
  for (const TGuillotinePlacement& p : s.Placements) {
    EXPECT_FALSE(AnyDefectOverlaps(j.theDefects, p.X, p.Y, p.Length, p.Width));
    if (p.X == 155000 + 440) ++lInColumn;
  }
  EXPECT_EQ(lInColumn, 2);
  EXPECT_EQ(s.Placements.size() + s.UnplacedPieceIds.size(), 5u);
}

TEST(GuillotineAnchorFrameTest, WhatShutsTheDefectAlignedLayoutOff) {
  struct TCase {
    const char* theName;
    std::function<void(TDefectJob&)> theSet;
    bool theFound;
  };
  const TCase lCases[] = {
      {"as given", [](TDefectJob&) {}, true},
      {"no defect", [](TDefectJob& j) { j.theDefects.clear(); }, false},
      {"a quantity of 2", [](TDefectJob& j) { j.thePieces[2].Quantity = 2; }, false},
      {"a cut-depth limit", [](TDefectJob& j) { j.theConfig.MaxCutDepth = 4; }, false},
      {"a vertical cut-length limit", [](TDefectJob& j) { j.theConfig.MaxVerticalCutLength = 300000; }, false},
      {"a horizontal cut-length limit", [](TDefectJob& j) { j.theConfig.MaxHorizontalCutLength = 300000; }, false},
      {"a piece in an order group", [](TDefectJob& j) { j.thePieces[0].Group = 3; }, false},
      {"pieces chosen by their order", [](TDefectJob& j) { j.theConfig.PieceSelectionMode = gpsmByOrder; }, false},
      {"three pieces", [](TDefectJob& j) { j.thePieces.resize(3); }, false},
      {"seventeen pieces",
       [](TDefectJob& j) {
         for (std::int32_t i = 6; i <= 17; ++i) j.thePieces.push_back(Piece(i, 10000, 10000 + i));
       },
       false},
      // The right edge leaves less than the smallest offcut width on its right, or on its left.
      {"no room right of the defect",
       [](TDefectJob& j) {
         j.theDefects = {{255000, 20000, 5000, 5000}};
       },
       false},
      {"no room left of the defect",
       [](TDefectJob& j) {
         j.theDefects = {{10000, 20000, 5000, 5000}};
       },
       false},
      {"no offcut size", [](TDefectJob& j) { j.theConfig.MinReusableWidth = cGuillotineNoSize; }, false},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    TDefectJob j;
    c.theSet(j);
    TGuillotineSolution s;
    EXPECT_EQ(TryDefectAlignedBottomReusableCandidate(j.theConfig, j.thePieces, j.theDefects, 0, Fixed(), s, nullptr),
              c.theFound);
  }
}

TEST(GuillotineAnchorFrameTest, TheDefectAlignedLayoutStopsAtItsDeadline) {
  const TDefectJob j;
  int lScored = 0;
  TGuillotineSolution s;
  const TGuillotineClock lLate = [] { return std::int64_t{5000}; };
  EXPECT_FALSE(TryDefectAlignedBottomReusableCandidate(j.theConfig, j.thePieces, j.theDefects, 4000, lLate, s,
                                                       Counting(lScored)));
  EXPECT_EQ(lScored, 0);
  EXPECT_TRUE(TryDefectAlignedBottomReusableCandidate(j.theConfig, j.thePieces, j.theDefects, 6000, lLate, s,
                                                      Counting(lScored)));
  EXPECT_GT(lScored, 0);
}

TEST(GuillotineAnchorFrameTest, OrientedSizes) {
  TGuillotineConfig c;
  std::int32_t x = 0, y = 0;
  ASSERT_TRUE(OrientedSize(c, 300, 200, cAllGuillotineStructures, true, x, y));
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 300);
  // A square is never tried turned; a grain the piece refuses rules an orientation out.
  EXPECT_FALSE(OrientedSize(c, 300, 300, cAllGuillotineStructures, true, x, y));
  c.MaterialCanHaveStructure = true;
  c.StockStructure = gsByLength;
  EXPECT_TRUE(OrientedSize(c, 300, 200, GuillotineStructureBit(gsByLength), false, x, y));
  EXPECT_FALSE(OrientedSize(c, 300, 200, GuillotineStructureBit(gsByLength), true, x, y));
}

}  // namespace
