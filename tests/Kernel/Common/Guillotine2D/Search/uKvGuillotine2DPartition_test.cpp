// The recursive partition strategy: candidates for a rectangle and their order, the split of the rest, the
// look-ahead and the filler beside placed pieces.
#include "Guillotine2D/Search/uKvGuillotine2DPartition.h"

#include <gtest/gtest.h>

#include <random>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "Guillotine2D/Search/uKvGuillotine2DWorkPieces.h"
#include "support/GuillotineLayout.h"

namespace {

using namespace g2d;

// Shorthand for a piece that may use every grain structure. The tests below count two candidates
// per piece where both orientations fit, which relies on these defaults.
TGuillotinePiece Piece(const std::string& aId, std::int32_t aLength, std::int32_t aWidth, std::int32_t aQuantity = 1,
                       std::int32_t aPriority = 0) {
  return {aId, aLength, aWidth, aQuantity, aPriority, true, cAllGuillotineStructures, 0, 0};
}

// Time stands still at zero, so a run never ages however long it takes; a deadline of -1 is then
// already past at the first reading.
TGuillotineClock Fixed() {
  return [] { return std::int64_t{0}; };
}

TEST(GuillotinePartitionTest, CandidatesForARectangle) {
  TGuillotineConfig c;
  c.SheetLength = 1000;
  c.SheetWidth = 1000;
  std::vector<TWorkPiece> lWork;
  TGuillotineCounters lCounters;
  // The work list is built under selection by order and the mode changes only afterwards, so the
  // indices 0, 1 and 2 checked below refer to a, b and c as listed.
  c.PieceSelectionMode = gpsmByOrder;
  BuildWorkPieces(c, {Piece("a", 200, 100), Piece("b", 100, 200), Piece("c", 50, 50)}, lWork, lCounters);
  std::vector<TPieceCandidate> lCandidates;
  // Too narrow for everything.
  EXPECT_EQ(CollectPieceCandidatesForRect(c, {}, lWork, {0, 0, 40, 1000}, lCandidates), 0u);
  // By dimensions a and b (turned) score alike and keep the order of the list; the piece filling the width
  // scores higher.
  c.PieceSelectionMode = gpsmByDimensions;
  // Three pieces that each fit both ways give 3 x 2 = 6 candidates.
  ASSERT_EQ(CollectPieceCandidatesForRect(c, {}, lWork, {0, 0, 500, 500}, lCandidates), 6u);
  EXPECT_EQ(lCandidates[0].Index, 0);
  EXPECT_EQ(lCandidates[0].Orient, 0);
  EXPECT_EQ(lCandidates[1].Index, 0);
  EXPECT_EQ(lCandidates[2].Index, 1);
  // In a rectangle 100 long, a fits only turned and b only as it is, both 100 x 200, while the 50
  // x 50 piece c counts in both orientations: 1 + 1 + 2 = 4.
  ASSERT_EQ(CollectPieceCandidatesForRect(c, {}, lWork, {0, 0, 100, 500}, lCandidates), 4u);
  EXPECT_EQ(lCandidates[0].L, 100);
  EXPECT_GT(lCandidates[0].Score, lCandidates[3].Score);
  // A defect in the corner rules out everything that would cover it.
  EXPECT_EQ(CollectPieceCandidatesForRect(c, {{60, 60, 10, 10}}, lWork, {0, 0, 500, 500}, lCandidates), 2u);
  // By weight a priority above 2^20 counts as 2^20.
  c.PieceSelectionMode = gpsmByWeight;
  // The two pieces differ only in priority, 2^20 against 2^25, so without the cap their scores
  // would have nothing to make them equal.
  BuildWorkPieces(c, {Piece("x", 100, 100, 1, 1 << 20), Piece("y", 100, 100, 1, 1 << 25)}, lWork, lCounters);
  ASSERT_EQ(CollectPieceCandidatesForRect(c, {}, lWork, {0, 0, 500, 500}, lCandidates), 4u);
  EXPECT_EQ(lCandidates[0].Score, lCandidates[3].Score);
}

TEST(GuillotinePartitionTest, TheRestSplitsRightAndBelow) {
  TSegmentRect lRight, lBottom;
  // The rectangle is given by its corners. A 300 x 200 piece at (10, 20) ends at (310, 220), and
  // the kerf of 4 moves the rests to X 314 and Y 224. With the vertical cut first the right rest
  // runs the full height to 800 and the bottom rest stays as wide as the piece.
  SplitRemainder(300, 200, true, {10, 20, 1000, 800}, 4, lRight, lBottom);
  EXPECT_EQ((std::vector<std::int32_t>{lRight.X, lRight.Y, lRight.Right, lRight.Bottom}),
            (std::vector<std::int32_t>{314, 20, 1000, 800}));
  EXPECT_EQ((std::vector<std::int32_t>{lBottom.X, lBottom.Y, lBottom.Right, lBottom.Bottom}),
            (std::vector<std::int32_t>{10, 224, 310, 800}));
  // With the horizontal cut first the roles swap: the right rest ends with the piece at 220, and
  // the bottom rest takes the full length to 1000.
  SplitRemainder(300, 200, false, {10, 20, 1000, 800}, 4, lRight, lBottom);
  EXPECT_EQ(lRight.Bottom, 220);
  EXPECT_EQ(lBottom.Right, 1000);
}

TEST(GuillotinePartitionTest, PartitionLayoutsAreSoundWithAndWithoutLookAhead) {
  // The seed is fixed, but the standard leaves the distribution's mapping to the library, so the
  // sizes can differ between toolchains. Checks added here must hold for any sides from 2000 to
  // 12000.
  std::mt19937 lRandom(5);
  std::uniform_int_distribution<std::int32_t> lSide(2000, 12000);
  TGuillotineConfig c;
  c.SheetLength = 40000;
  c.SheetWidth = 25000;
  c.Kerf = 40;
  c.SearchPrecisionFirstLevel = 3;
  c.SearchPrecisionNextLevels = 2;
  c.DynamicMethodSwitchEnabled = false;
  std::vector<TGuillotinePiece> lPieces;
  for (int i = 0; i < 8; ++i) lPieces.push_back(Piece(std::to_string(i + 1), lSide(lRandom), lSide(lRandom)));
  const std::vector<TGuillotineDefect> lDefects = {{15000, 9000, 1500, 2000}};
  const TGuillotineLayoutCheck lCheck(c, lPieces, lDefects);
  for (const bool lVerticalFirst : {true, false}) {
    SCOPED_TRACE(lVerticalFirst);
    TGuillotineSolution s;
    ASSERT_TRUE(TryRecursivePartitionCandidate(c, lPieces, lDefects, nullptr, s, lVerticalFirst, -1, 0, 0, 0, Fixed()))
        << s.MessageText;
    EXPECT_EQ(s.MessageText, "recursive partition candidate");
    EXPECT_EQ(LayoutFaultsText(lCheck.Faults(s)), "no faults");
    // Every piece has quantity 1, so placed and unplaced together must account for all eight,
    // whether or not all of them fit.
    EXPECT_EQ(s.Placements.size() + s.UnplacedPieceIds.size(), 8u);
    // Forcing the third piece first puts it into the top-left corner.
    ASSERT_TRUE(TryRecursivePartitionCandidate(c, lPieces, lDefects, nullptr, s, lVerticalFirst, 2, 0, 2, 50, Fixed()));
    // The forced piece is given as a zero-based index, and the ids start at 1: index 2 is piece
    // "3". Index 99 lies beyond the list and makes the call fail.
    EXPECT_EQ(s.Placements.front().PieceId, "3");
    EXPECT_EQ(s.Placements.front().X, 0);
    EXPECT_EQ(s.Placements.front().Y, 0);
    EXPECT_FALSE(
        TryRecursivePartitionCandidate(c, lPieces, lDefects, nullptr, s, lVerticalFirst, 99, 0, 2, 50, Fixed()));
  }
  // A deadline already past makes the run greedy from the start; still sound.
  TGuillotineSolution s;
  ASSERT_TRUE(TryRecursivePartitionCandidate(c, lPieces, lDefects, nullptr, s, true, -1, 0, 0, 0, Fixed(), -1));
  EXPECT_EQ(LayoutFaultsText(lCheck.Faults(s)), "no faults");
}

TEST(GuillotinePartitionTest, TheFillerKeepsAKerfWideGapOrNone) {
  TGuillotineConfig c;
  c.SheetLength = 1000;
  c.SheetWidth = 1000;
  c.Kerf = 10;
  const std::vector<TGuillotinePiece> lPieces = {Piece("1", 500, 300), Piece("2", 200, 300), Piece("3", 100, 100)};
  TGuillotineSolution s;
  ASSERT_TRUE(TryAddPlacement(c, lPieces, {}, {"1", 0, 0, 0, 0, 500, 300}, s));
  // Piece 1 ends at Y 300, so piece 2 starts one kerf lower, at 310.
  ASSERT_TRUE(TryAddPlacement(c, lPieces, {}, {"2", 0, 0, 0, 310, 200, 300}, s));
  std::vector<TWorkPiece> lWork;
  TGuillotineCounters lCounters;
  // Only piece 3 goes into the work list, since the other two are already placed.
  BuildWorkPieces(c, {lPieces[2]}, lWork, lCounters);
  FillBesidePlacements(c, lPieces, {}, c.Kerf, lWork, s);
  ASSERT_EQ(s.Placements.size(), 3u);
  // Piece 2 ends at X 200; one kerf further gives 210, level with its top edge at 310.
  EXPECT_EQ(s.Placements[2].X, 210);
  EXPECT_EQ(s.Placements[2].Y, 310);
  // A placed copy has to leave the work list, or a later filling step could place it again.
  EXPECT_TRUE(lWork.empty());
}

}  // namespace
