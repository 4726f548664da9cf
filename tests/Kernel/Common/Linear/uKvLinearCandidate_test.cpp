// The running figures of a bar of the search: one cut where two slants meet, two where they do not, and the penalty
// for a change of format and for a piece longer than the one before it.
#include "Linear/uKvLinearCandidate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Linear/uKvLinearAlgorithm.h"
#include "Model/Objects/uFormat.h"
#include "support/LinearBarJob.h"

namespace {

// Piece 1 ends leaning right at +0.2 rad, piece 2 starts leaning at -0.2 rad (its cut is the same as the one before
// it), piece 3 starts at +0.2 rad; pieces 4 (300) and 5 (500) are square.
struct TBarPieces {
  TBarPieces()
      : Job(LinearBarJob::Input(LinearBarJob::TBar{}, R"([
          {"id": 1, "materialId": 10, "length": 300, "quantity": 1, "shapeType": "linear",
           "shape": {"LeftAngle": 0, "RightAngle": 0.2}},
          {"id": 2, "materialId": 10, "length": 300, "quantity": 1, "shapeType": "linear",
           "shape": {"LeftAngle": -0.2, "RightAngle": 0}},
          {"id": 3, "materialId": 10, "length": 300, "quantity": 1, "shapeType": "linear",
           "shape": {"LeftAngle": 0.2, "RightAngle": 0}},
          {"id": 4, "materialId": 10, "length": 300, "quantity": 1},
          {"id": 5, "materialId": 10, "length": 500, "quantity": 1}])"),
            {1, 2, 3, 4, 5}, {olAI}) {
    Algorithm.Configure(Job.Fixture.Sheet(100), Job.Try, Job.Pieces, 0);
  }
  // The list keeps the input's order under this try.
  const TKvLinearPiece& Piece(std::int32_t aIndex) const { return Algorithm.GetPieces().GetItem(aIndex); }
  // A bar holding aFirst at 0 with its right end open, then aSecond laid at aPosX.
  TKvLinearCandidate Pair(const TKvLinearPiece& aFirst, const TKvLinearPiece& aSecond, std::int32_t aPosX) const {
    TKvLinearCandidate lBar(Algorithm.GetPieces(), 100000, 0, 0, 0, 0);
    lBar.Add(aFirst, 0, false, false);
    lBar.theSlantShift = lBar.GetPiece(0).GetRightSlantShift();
    lBar.Add(aSecond, aPosX, false, false);
    return lBar;
  }

  LinearBarJob::TJob Job;
  TKvLinearAlgorithm Algorithm{nullptr};
};

TEST(KvLinearCandidate, NeighboursWhoseSlantsMeetShareOneCut) {
  const TBarPieces p;
  EXPECT_EQ(p.Pair(p.Piece(0), p.Piece(1), 30400).theCutCount, 2);
  EXPECT_EQ(p.Pair(p.Piece(0), p.Piece(2), 31200).theCutCount, 3);
  EXPECT_EQ(p.Pair(p.Piece(3), p.Piece(3), 30400).theCutCount, 2);
  const TKvLinearCandidate lBar = p.Pair(p.Piece(0), p.Piece(1), 30400);
  EXPECT_EQ(lBar.GetCount(), 2);
  EXPECT_DOUBLE_EQ(lBar.theUsedField, p.Piece(0).theField + p.Piece(1).theField);
  EXPECT_THROW(lBar.GetPiece(2), EArgumentOutOfRangeException);
}

TEST(KvLinearCandidate, AChangeOfFormatAndALongerPieceAddToTheLayoutPenalty) {
  const TBarPieces p;
  // Shorter, then longer of another format: 1 + 2.
  EXPECT_DOUBLE_EQ(p.Pair(p.Piece(3), p.Piece(4), 30400).theLayoutPenalty, 3.0);
  // Longer, then shorter of another format: 1.
  EXPECT_DOUBLE_EQ(p.Pair(p.Piece(4), p.Piece(3), 50400).theLayoutPenalty, 1.0);
  // The same format again: nothing.
  EXPECT_DOUBLE_EQ(p.Pair(p.Piece(3), p.Piece(3), 30400).theLayoutPenalty, 0.0);
  // The same format id, longer: 2.
  auto lLonger = std::make_shared<TFormat>(*p.Piece(3).GetPiece()->GetFormat());
  lLonger->SetId(p.Piece(3).GetPiece()->GetFormat()->GetId());
  lLonger->SetLength(40000);
  const TKvAlgorithmPiece lAlgorithmPiece(lLonger, false, 0, 0, 1800, 1, 0, 0);
  TKvLinearPiece lPiece(&lAlgorithmPiece);
  lPiece.theInnerLength = 40000;
  lPiece.CacheMetrics();
  ASSERT_EQ(lLonger->GetId(), p.Piece(3).GetPiece()->GetFormat()->GetId());
  const TKvLinearCandidate lBar = p.Pair(p.Piece(3), lPiece, 30400);
  EXPECT_DOUBLE_EQ(lBar.theLayoutPenalty, 2.0);
  // The penalty of the step: the width times (cuts + 2 x layout penalty), plus the waste in front of the piece.
  EXPECT_DOUBLE_EQ(lBar.thePenalty, 4000.0 * (2 + 2 * 2.0) + lBar.theWasteField);
  EXPECT_DOUBLE_EQ(lBar.theWasteField, 30400.0 * 4000 - p.Piece(3).theField);
}

// The search keeps a bar for every kind it opens a bar with and copies a bar at every step: were the open pieces
// listed in each bar, a run of n kinds would hold n x n of them.
TEST(KvLinearCandidate, ABarHoldsThePiecesItLaidNotTheRunsPieceList) {
  const TBarPieces p;
  const auto lHeapBytes = [&](std::int32_t aRunPieces) {
    TKvLinearPieceList lList;
    for (std::int32_t i = 0; i < aRunPieces; ++i) lList.Add(std::make_unique<TKvLinearPiece>(p.Piece(3)));
    const TKvLinearCandidate lOpened(lList, 100000, 0, 0, 0, 0);
    TKvLinearCandidate lBar(lOpened);
    lBar.MarkLaid(aRunPieces - 1);
    lBar.Add(lList.GetItem(aRunPieces - 1), 400, false, false);
    const TKvLinearCandidate lStep(lBar);
    EXPECT_EQ(lStep.GetRunPieceCount(), aRunPieces);
    return std::pair{lOpened.GetHeapBytes(), lStep.GetHeapBytes()};
  };
  const auto lFew = lHeapBytes(10);
  EXPECT_EQ(lFew.first, 0u);
  EXPECT_GT(lFew.second, 0u);
  for (const std::int32_t lRunPieces : {1000, 20000}) EXPECT_EQ(lHeapBytes(lRunPieces), lFew) << lRunPieces;
}

TEST(KvLinearCandidate, APieceLaidIsNoLongerOpenAndCannotBeLaidTwice) {
  const TBarPieces p;
  TKvLinearCandidate lBar(p.Algorithm.GetPieces(), 100000, 0, 0, 0, 0);
  lBar.MarkLaid(3);
  lBar.MarkLaid(1);
  // Ascending, whatever the order they were laid in: the search walks the open pieces in the list's order.
  EXPECT_EQ(lBar.theLaidIndexes, (std::vector<std::int32_t>{1, 3}));
  for (std::int32_t i = -1; i <= 5; ++i) EXPECT_EQ(lBar.IsOpen(i), i == 0 || i == 2 || i == 4) << i;
  for (const std::int32_t lIndex : {-1, 1, 3, 5}) EXPECT_THROW(lBar.MarkLaid(lIndex), EArgumentOutOfRangeException);
  EXPECT_EQ(lBar.theLaidIndexes, (std::vector<std::int32_t>{1, 3}));
  lBar.Clear();
  EXPECT_TRUE(lBar.theLaidIndexes.empty());
  EXPECT_EQ(lBar.GetRunPieceCount(), 0);
}

}  // namespace
