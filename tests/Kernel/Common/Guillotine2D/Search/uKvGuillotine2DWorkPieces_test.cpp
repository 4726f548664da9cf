// Work pieces of a guillotine run and the piece chooser of a segment: order groups, first fit, defects, the gap
// rules and the sort modes.
#include "Guillotine2D/Search/uKvGuillotine2DWorkPieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"

namespace {

using namespace g2d;

TGuillotineConfig Sheet(std::int32_t aLength, std::int32_t aWidth, std::int32_t aKerf) {
  TGuillotineConfig c;
  c.SheetLength = aLength;
  c.SheetWidth = aWidth;
  c.Kerf = aKerf;
  return c;
}

TGuillotinePiece Piece(const std::string& aId, std::int32_t aLength, std::int32_t aWidth, std::int32_t aQuantity = 1,
                       std::int32_t aGroup = 0, std::int32_t aOrder = 0, std::int32_t aPriority = 0) {
  return {aId, aLength, aWidth, aQuantity, aPriority, true, cAllGuillotineStructures, aGroup, aOrder};
}

std::vector<std::string> Ids(const std::vector<TWorkPiece>& aWork) {
  std::vector<std::string> lIds;
  for (const TWorkPiece& w : aWork) lIds.push_back(w.PieceId);
  return lIds;
}

TEST(GuillotineWorkPiecesTest, OnePerUnitInTheOrderOfTheSelectionMode) {
  const std::vector<TGuillotinePiece> lPieces = {Piece("a", 100, 50, 2), Piece("b", 300, 20, 0),
                                                 Piece("c", 200, 200, 1, 7, 1), Piece("d", 50, 50, 1, 7, 2, 50)};
  TGuillotineConfig c = Sheet(1000, 1000, 0);
  std::vector<TWorkPiece> lWork;
  TGuillotineCounters lCounters;
  c.PieceSelectionMode = gpsmByOrder;
  BuildWorkPieces(c, lPieces, lWork, lCounters);
  EXPECT_EQ(Ids(lWork), (std::vector<std::string>{"a", "a", "c", "d"}));
  EXPECT_EQ(lCounters.OrderGroupCount, 1);
  c.PieceSelectionMode = gpsmByWeight;
  BuildWorkPieces(c, lPieces, lWork, lCounters);
  EXPECT_EQ(Ids(lWork), (std::vector<std::string>{"d", "c", "a", "a"}));
  c.PieceSelectionMode = gpsmByDimensions;
  const struct {
    std::int32_t theCode;
    std::vector<std::string> theIds;
  } lModes[] = {{0, {"d", "c", "a", "a"}}, {3, {"c", "d", "a", "a"}}, {4, {"c", "a", "a", "d"}}};
  for (const auto& lMode : lModes) {
    SCOPED_TRACE(lMode.theCode);
    const TScopedThreadValue<std::int32_t> lCode(ThreadState().PieceOrderCode, lMode.theCode);
    BuildWorkPieces(c, lPieces, lWork, lCounters);
    EXPECT_EQ(Ids(lWork), lMode.theIds);
  }
}

TEST(GuillotineWorkPiecesTest, TheChooserTakesTheFirstFitWaitsForOrdersAndGoesBelowDefects) {
  TGuillotineConfig c = Sheet(1000, 1000, 10);
  std::vector<TWorkPiece> lWork;
  TGuillotineCounters lCounters;
  BuildWorkPieces(c, {Piece("late", 100, 100, 1, 3, 2), Piece("early", 900, 900, 1, 3, 1), Piece("small", 50, 50)},
                  lWork, lCounters);
  const TScopedThreadValue<bool> lUnrotatedFirst(ThreadState().PieceOrderVariant, false);
  const std::vector<TGuillotineDefect> lDefects = {{0, 0, 200, 300}};
  TSegmentCandidate lFound;
  // "late" waits for "early"; "early" fits only below the defect and does not; "small" goes below the defect.
  ASSERT_TRUE(FindPieceForSegment(c, lDefects, lWork, lCounters, lFound, 0, 0, 1000, 1000, 0));
  EXPECT_EQ(lWork[static_cast<std::size_t>(lFound.Index)].PieceId, "small");
  EXPECT_EQ(lFound.Y, 310);
  EXPECT_EQ(lCounters.RejectedByOrder, 1);
  EXPECT_EQ(lCounters.RejectedByDefect, 2);
  // In a stripe 95 wide a rest of 45 is no sliver without a cut distance; with distance and part size 50 it is
  // (in either orientation of the square).
  lWork = {lWork.back()};
  ASSERT_TRUE(FindPieceForSegment(c, {}, lWork, lCounters, lFound, 0, 0, 1000, 1000, 95));
  c.MinParallelGap = 50;
  c.MinCutSize = 50;
  EXPECT_FALSE(FindPieceForSegment(c, {}, lWork, lCounters, lFound, 0, 0, 1000, 1000, 95));
  EXPECT_EQ(lCounters.RejectedByMinParallelGap, 2);
  // A rest below the piece narrower than the kerf leaves no room for its cut.
  c.MinParallelGap = c.MinCutSize = 0;
  EXPECT_FALSE(FindPieceForSegment(c, {}, lWork, lCounters, lFound, 0, 945, 1000, 997, 0));
  EXPECT_EQ(lCounters.RejectedByKerf, 2);
  EXPECT_TRUE(FindPieceForSegment(c, {}, lWork, lCounters, lFound, 0, 947, 1000, 997, 0));
}

TEST(GuillotineWorkPiecesTest, ScoredSegmentOrdersKeepTheBestNotTheFirst) {
  TGuillotineConfig c = Sheet(1000, 1000, 0);
  std::vector<TWorkPiece> lWork;
  TGuillotineCounters lCounters;
  BuildWorkPieces(c, {Piece("thin", 100, 900), Piece("square", 500, 500)}, lWork, lCounters);
  TSegmentCandidate lFound;
  const TScopedThreadValue<bool> lUnrotatedFirst(ThreadState().PieceOrderVariant, false);
  c.SegmentOrderStrategy = gsosBothVerticalFirst;
  ASSERT_TRUE(FindPieceForSegment(c, {}, lWork, lCounters, lFound, 0, 0, 1000, 1000, 0));
  const std::string lFirst = lWork[static_cast<std::size_t>(lFound.Index)].PieceId;
  c.SegmentOrderStrategy = gsosSegmentSizeDesc;
  ASSERT_TRUE(FindPieceForSegment(c, {}, lWork, lCounters, lFound, 0, 0, 1000, 1000, 0));
  // The largest rest below the piece: "square" lying (500 x 500 leaves 500 x 500), or "thin" turned (900 x 100
  // leaves 900 x 900).
  EXPECT_EQ(lWork[static_cast<std::size_t>(lFound.Index)].PieceId, "thin");
  EXPECT_TRUE(lFound.Rotated);
  EXPECT_EQ(lFirst, lWork.front().PieceId);
}

}  // namespace
