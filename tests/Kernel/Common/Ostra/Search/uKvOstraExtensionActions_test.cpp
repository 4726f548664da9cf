// The extension actions of a depth-first step: the next pieces with the other orientation kept for later, a piece
// continuing the span above the segment, the corridor relief, the edge-aligned piece and the remnant stripe.
#include "Ostra/Search/uKvOstraExtensionActions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Kernel/Common/Ostra/OstraSearchFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
#include "uZrExceptions.h"

namespace {

using namespace ostra_test;

bool HasPieceAt(const TKvOstraCandidate& c, std::int32_t x, std::int32_t y, std::int32_t l, std::int32_t w) {
  return std::any_of(c.GetPieces().begin(), c.GetPieces().end(), [&](const TKvOstraCandidatePiece& p) {
    return p.GetPosX() == x && p.GetPosY() == y && p.GetLength() == l && p.GetWidth() == w;
  });
}

// Places piece aIndex at the open segment's corner and books it.
void Place(TSearchWorld& w, TKvOstraCandidate& c, std::int32_t aIndex, TCutDirection aDirection) {
  ASSERT_TRUE(
      c.AddPiece(&w.Piece(aIndex), c.GetSegment()->GetPosX(), c.GetSegment()->GetPosY(), false, aDirection, false, 0));
  w.theOptimizer.RecordPlacedPiece(c, aIndex);
}

}  // namespace

TEST(OstraNormalizedSizeTest, TheLongerSideFirstWhereThePieceMayTurn) {
  TSearchWorld w;
  w.Add(1, {30000, 20000, false});
  w.Add(2, {20000, 30000, true});
  w.Add(3, {20000, 30000, false});
  w.Configure();
  const auto a = ostra::NormalizedSize(w.Piece(0)), b = ostra::NormalizedSize(w.Piece(1));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Length, 30000);
  EXPECT_FALSE(a->Turned);
  EXPECT_EQ(b->Length, 30000);
  EXPECT_EQ(b->Width, 20000);
  EXPECT_TRUE(b->Turned);
  EXPECT_FALSE(ostra::NormalizedSize(w.Piece(2)));
}

TEST(OstraExpandTest, NothingHappensWhenNoPieceFits) {
  TSearchWorld w;
  w.Add(1, {120000, 60000, true});
  w.Configure();
  const auto lRoot = w.Root();
  TKvOstraVariants lList;
  std::vector<std::int32_t> lDefects;
  std::int32_t lFound = 0, lRejected = 0;
  w.theOptimizer.ExpandNextPieces(lList, *lRoot, true, lDefects, lFound, lRejected, 0, false);
  EXPECT_TRUE(lList.empty());
  EXPECT_EQ(lFound, 0);
  EXPECT_EQ(lRejected, 0);
  EXPECT_TRUE(w.theOptimizer.Variants().empty());
}

// The chosen orientation's children go to the step's list; the other orientation's wait on the variant stack with
// its first child on top; a square piece has no other orientation.
TEST(OstraExpandTest, TheOtherOrientationWaitsOnTheVariantStack) {
  for (const bool lSquare : {false, true}) {
    SCOPED_TRACE(lSquare);
    TSearchWorld w;
    w.Add(1, {30000, lSquare ? 30000 : 20000, true});
    w.Configure();
    const auto lRoot = w.Root();
    TKvOstraVariants lList;
    std::vector<std::int32_t> lDefects;
    std::int32_t lFound = 0, lRejected = 0;
    w.theOptimizer.ExpandNextPieces(lList, *lRoot, true, lDefects, lFound, lRejected, 0, false);
    // The square leaves no room for another of its kind below it: one direction.
    ASSERT_EQ(lList.size(), lSquare ? 2u : 4u);
    EXPECT_EQ(lFound, static_cast<std::int32_t>(lList.size()));
    for (const auto& c : lList) EXPECT_FALSE(c->GetPieces()[0].GetRotated());
    const TKvOstraVariants& lWaiting = w.theOptimizer.Variants();
    const std::int32_t lGroup = w.Piece(0).SearchGroupId;
    EXPECT_EQ(w.theOptimizer.GetSearchState()[static_cast<std::size_t>(lGroup)], sfOriginal | sfRotated);
    if (lSquare) {
      EXPECT_TRUE(lWaiting.empty());
      continue;
    }
    // Turned, the piece leaves room for another only beside it: one direction, plain and with the excess.
    ASSERT_EQ(lWaiting.size(), 2u);
    for (const auto& c : lWaiting) EXPECT_TRUE(c->GetPieces()[0].GetRotated());
    EXPECT_FALSE(lWaiting.back()->MlLastAddExcessWaste);
    EXPECT_TRUE(lWaiting.front()->MlLastAddExcessWaste);
  }
}

// An error while the children are made frees every child of the step's list, those made before included.
TEST(OstraExpandTest, AnErrorEmptiesTheStepsList) {
  TSearchWorld w;
  w.Add(1, {30000, 20000, true});
  w.Configure();
  const auto lRoot = w.Root();
  TKvOstraVariants lList;
  lList.push_back(w.Root());
  // Without sizes left the combinations of a placement cannot be rated.
  while (lRoot->AvailableSizes().Count() > 0) {
    std::int32_t lKey = 0, lValue = 0;
    lRoot->AvailableSizes().GetAt(0, lKey, lValue);
    lRoot->AvailableSizes().Remove(lKey, lValue);
  }
  std::vector<std::int32_t> lDefects;
  std::int32_t lFound = 0, lRejected = 0;
  EXPECT_THROW(w.theOptimizer.ExpandNextPieces(lList, *lRoot, true, lDefects, lFound, lRejected, 0, false), Exception);
  EXPECT_TRUE(lList.empty());
  EXPECT_TRUE(w.theOptimizer.Variants().empty());
}

// A 400 x 200 mm piece at the corner with its segment below: a piece of its length continues the span, but only
// when a piece of a higher priority would otherwise break it.
TEST(OstraSameSpanTest, APieceOfTheAnchorsLengthWhenAHigherPriorityWouldBreakTheSpan) {
  struct TCase {
    const char* Name;
    std::int32_t SpanPriority, OtherPriority;
    bool Placed;
  };
  const TCase lCases[] = {
      {"a higher priority elsewhere", 5, 10, true},
      {"the span piece ranks highest", 10, 5, false},
      {"equal priorities", 5, 5, false},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.Name);
    TSearchWorld w;
    w.theConfig.CutExcess = 1000;
    w.theConfig.SegmentShiftCost = 1.0;
    w.Add(1, {40000, 20000, false, 0, 50});
    w.Add(2, {40000, 10000, false, c.SpanPriority, 2});
    w.Add(3, {30000, 10000, false, c.OtherPriority, 1});
    w.Configure();
    auto lParent = w.Root();
    Place(w, *lParent, 0, cdVertical);
    ASSERT_EQ(lParent->GetSegment()->GetPosY(), 20440);
    TKvOstraVariants lList;
    std::int32_t lFound = 0, lRejected = 0;
    w.theOptimizer.AddSameSpanVariants(lList, *lParent, lFound, lRejected);
    EXPECT_EQ(!lList.empty(), c.Placed);
    for (const auto& lChild : lList) EXPECT_TRUE(HasPieceAt(*lChild, 0, 20440, 40000, 10000));
  }
}

// Four columns fill the left of the sheet. In the rest, a 200 x 50 mm piece A is lowered by a 10 mm excess strip so
// that beside it a piece of its kind and, below them, the 150 mm pieces and the turned 300 x 60 mm one fit.
TEST(OstraCorridorReliefTest, AtMostOneChildWithThePieceBesideTheStrip) {
  struct TCase {
    std::int32_t CutExcess;
    bool Made;
  };
  for (const TCase& c : {TCase{2000, true}, TCase{900, false}}) {
    SCOPED_TRACE(c.CutExcess);
    TSearchWorld w;
    w.theConfig.CutExcess = c.CutExcess;
    for (int i = 0; i < 4; ++i) w.Add(1, {10000, 50000, false, 0, 100});
    w.Add(2, {20000, 5000, true, 0, 50});  // A and its twin
    w.Add(2, {20000, 5000, true, 0, 50});
    w.Add(3, {15000, 5000, true, 0, 40});  // B and its twin
    w.Add(3, {15000, 5000, true, 0, 40});
    w.Add(4, {30000, 6000, true, 0, 30});  // C
    w.Add(5, {30000, 10000, true, 0, 20});
    w.Configure();
    auto lParent = w.Root();
    for (std::int32_t i = 0; i < 4; ++i) Place(w, *lParent, i, cdVertical);
    ASSERT_EQ(lParent->GetSegment()->GetPosX(), 41760);
    TKvOstraVariants lList;
    std::int32_t lFound = 0, lRejected = 0;
    w.theOptimizer.AddCorridorReliefVariant(lList, *lParent, lFound, lRejected);
    ASSERT_EQ(lList.size(), c.Made ? 1u : 0u);
    EXPECT_EQ(lFound, c.Made ? 1 : 0);
    EXPECT_EQ(lRejected, c.Made ? 0 : 1);
    if (!c.Made) continue;
    const TKvOstraCandidate& lChild = *lList[0];
    // The strip is 21440 - 20000 - 440 = 1000 long, A right of it at the top of a section 214.4 mm long.
    EXPECT_TRUE(HasPieceAt(lChild, 41760 + 1000 + 440, 0, 20000, 5000));
    EXPECT_FALSE(lChild.GetFirstLevel());
    EXPECT_EQ(lChild.GetAvailablePieces().size(), 5u);
  }
}

TEST(OstraEdgeAlignedTest, PiecesEndingWhereCutsMeetTheBorderComeBeforeLargerOnes) {
  for (const bool lAligned : {true, false}) {
    SCOPED_TRACE(lAligned);
    TSearchWorld w;
    w.Add(1, {30000, 20000, false, 0, 50});
    w.Add(2, {36000, 10000, false, 0, 30});
    w.Add(3, {lAligned ? 30000 : 31000, 10000, false, 0, 20});
    w.Add(4, {35000, 10000, false, 0, 10});
    w.Configure();
    auto c = w.Root();
    Place(w, *c, 0, cdHorizontal);
    ASSERT_TRUE(c->AddWaste(c->GetSegment()->GetLength(), c->GetSegment()->GetWidth(), cdHorizontal, false));
    TPlacement p;
    std::int32_t lPiece = -1;
    std::vector<std::int32_t> lDefects;
    ASSERT_TRUE(w.theOptimizer.FindEdgeAlignedPlacement(*c, p, lPiece, lDefects, true));
    EXPECT_EQ(lPiece, lAligned ? 2 : 1);
    EXPECT_EQ(p.PosY, 20440);
  }
}

TEST(OstraRemnantStripeTest, AStripeWithTheBestEdgeAlignedPieceBeyondIt) {
  struct TCase {
    const char* Name;
    std::int32_t CutExcess;
    std::int32_t Kinds;
    bool Added;
  };
  const TCase lCases[] = {
      {"two kinds left", 2000, 2, true},
      {"three kinds are too many", 2000, 3, false},
      {"no excess beyond two kerfs", 880, 2, false},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.Name);
    TSearchWorld w;
    w.theConfig.CutExcess = c.CutExcess;
    for (std::int32_t i = 0; i < c.Kinds; ++i) w.Add(i + 1, {20000 + 1000 * i, 10000, false, 0, 10.0 - i});
    w.Configure();
    const auto lRoot = w.Root();
    TKvOstraVariants lList;
    std::int32_t lFound = 0, lRejected = 0;
    EXPECT_EQ(w.theOptimizer.AddRemnantStripeVariant(lList, *lRoot, lFound, lRejected, true), c.Added);
    EXPECT_EQ(lList.empty(), !c.Added);
    // The stripe down the left side wastes less than the one along the top: 2000 - 2 x 440 wide.
    for (const auto& lChild : lList) {
      ASSERT_FALSE(lChild->GetWaste().empty());
      EXPECT_EQ(lChild->GetWaste()[0].Length, 1120);
      EXPECT_EQ(lChild->GetWaste()[0].Width, 50000);
      EXPECT_EQ(lChild->Count(), 1);
      EXPECT_EQ(lChild->GetPieces()[0].GetPosX(), 1560);
    }
  }
}
