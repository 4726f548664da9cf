// Piece groups: kinds of identical pieces, when grouping is needed, blocks of small pieces and their splitting
// back into pieces at their real places on a layout that the layout checker accepts.
#include "Driver/uKvPieceGroups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Driver/uDmNxCommon.h"
#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uCuts.h"
#include "Layout/uLayoutChecker.h"
#include "Layout/uUsedSheets.h"
#include "support/LayoutFixture.h"
#include "uZrExceptions.h"

namespace {

constexpr std::int32_t operator""_mm(unsigned long long aValue) { return static_cast<std::int32_t>(aValue * 100); }
constexpr auto kRotate = TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate);

// A router (no full-cut rule) on a 1000 x 1000 mm sheet trimmed by 10 mm, kerf 4 mm. Piece 1 is small and many,
// piece 2 large, piece 3 tiny (for the grouping thresholds).
const char* const cInput = R"({
  "defaultUnits": {"length": "mm", "angle": "deg"},
  "devices": [{"id": 1, "title": "Router", "materialKind": "2d", "fullCutsOnly": false}],
  "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                 "canRotate": true, "canMirror": false}],
  "stock": [{"id": 100, "materialId": 10, "length": 1000, "width": 1000, "quantity": 1,
             "edging": {"left": 10, "right": 10, "top": 10, "bottom": 10}}],
  "pieces": [
    {"id": 1, "materialId": 10, "length": 100, "width": 50, "quantity": 30, "rotationStep": 90},
    {"id": 2, "materialId": 10, "length": 300, "width": 200, "quantity": 2, "rotationStep": 90},
    {"id": 3, "materialId": 10, "length": 50, "width": 50, "quantity": 21, "rotationStep": 90}
  ]
})";

class PieceGroupsTest : public testing::Test {
 public:
  // aCount pieces of the input's piece aId, lying as given.
  void AddPieces(std::int64_t aId, std::int32_t aCount, std::uint16_t aRotation = 0, std::uint16_t aOrder = 0) {
    for (std::int32_t i = 0; i < aCount; ++i)
      thePieces.Add(std::make_unique<TKvAlgorithmPiece>(theFixture.Piece(aId), false, aRotation, kRotate, 900, 10 + i,
                                                        0, aOrder));
  }
  std::shared_ptr<ISheet> Sheet() const { return theFixture.Sheet(100); }
  std::shared_ptr<IMaterial> Material() const { return Sheet()->GetMaterial(); }

  // Format id to the number of real pieces, members of blocks included.
  std::map<std::int64_t, std::int32_t> RealPieces() const {
    std::map<std::int64_t, std::int32_t> lCounts;
    for (std::int32_t i = 0; i < thePieces.GetCount(); ++i) {
      const TKvAlgorithmPiece* lPiece = thePieces[i];
      if (!lPiece->GetIsVirtual()) {
        ++lCounts[lPiece->GetFormat()->GetId()];
        continue;
      }
      const TKvPieceGroup& lGroup = *lPiece->GetPieceGroup();
      for (std::int32_t j = 0; j < lGroup.Count(); ++j) ++lCounts[lGroup[j]->GetPiece()->GetFormat()->GetId()];
    }
    return lCounts;
  }

  TLayoutFixture theFixture{cInput};
  TKvAlgorithmPieces thePieces{true};
  TKvPieceGroups theGroups;
};

TEST_F(PieceGroupsTest, PiecesDifferingInOrderOrTurnAreOfOtherKinds) {
  TKvAlgorithmPiece lBase(theFixture.Piece(1), false, 0, kRotate, 900, 5, 0, 0);
  TKvAlgorithmPiece lOtherWeight(theFixture.Piece(1), false, 0, kRotate, 900, 99, 0, 0);
  TKvAlgorithmPiece lOtherOrder(theFixture.Piece(1), false, 0, kRotate, 900, 5, 0, 1);
  TKvAlgorithmPiece lTurned(theFixture.Piece(1), false, 900, kRotate, 900, 5, 0, 0);
  EXPECT_EQ(TKvPieceGroups::GetPieceKey(lBase), "10000:5000:0:0:2:900:0:0");
  EXPECT_EQ(TKvPieceGroups::GetPieceKey(lOtherWeight), TKvPieceGroups::GetPieceKey(lBase));
  EXPECT_NE(TKvPieceGroups::GetPieceKey(lOtherOrder), TKvPieceGroups::GetPieceKey(lBase));
  // Turned, the piece lies 50 x 100.
  EXPECT_EQ(TKvPieceGroups::GetPieceKey(lTurned), "5000:10000:0:900:2:900:0:0");
}

TEST_F(PieceGroupsTest, PreparedKindsAreThoseOfThePieceKeys) {
  // Weights aside, pieces of equal keys are one kind; another order or turn is a kind of its own.
  thePieces.Add(std::make_unique<TKvAlgorithmPiece>(theFixture.Piece(1), false, 0, kRotate, 900, 5, 0, 0));
  thePieces.Add(std::make_unique<TKvAlgorithmPiece>(theFixture.Piece(1), false, 0, kRotate, 900, 99, 0, 0));
  thePieces.Add(std::make_unique<TKvAlgorithmPiece>(theFixture.Piece(1), false, 0, kRotate, 900, 5, 0, 1));
  thePieces.Add(std::make_unique<TKvAlgorithmPiece>(theFixture.Piece(1), false, 900, kRotate, 900, 5, 0, 0));
  theGroups.Prepare(Material(), thePieces);
  ASSERT_EQ(theGroups.GetSamePieceCount(), 3);
  const TKvPieceGroups::TSamePiece* lBase = theGroups.FindSamePiece(*thePieces[0]);
  ASSERT_NE(lBase, nullptr);
  EXPECT_EQ(lBase->theCount, 2);
  EXPECT_EQ(theGroups.FindSamePiece(*thePieces[1]), lBase);
  EXPECT_NE(theGroups.FindSamePiece(*thePieces[2]), lBase);
  const TKvPieceGroups::TSamePiece* lTurned = theGroups.FindSamePiece(*thePieces[3]);
  ASSERT_NE(lTurned, nullptr);
  EXPECT_EQ(lTurned->theLength, 50_mm);
  EXPECT_EQ(lTurned->theWidth, 100_mm);
  TKvAlgorithmPiece lOther(theFixture.Piece(3), false, 0, kRotate, 900, 5, 0, 0);
  EXPECT_EQ(theGroups.FindSamePiece(lOther), nullptr);
  // With identities (format 1 keys by its own) the same pieces are the same kinds, found by piece as before.
  const TKvAlgorithmFormatIdentity lIdentity{1, "board"};
  theGroups.Prepare(Material(), thePieces, std::span(&lIdentity, 1));
  EXPECT_EQ(theGroups.GetSamePieceCount(), 3);
  EXPECT_EQ(theGroups.FindSamePiece(*thePieces[1]), theGroups.FindSamePiece(*thePieces[0]));
}

TEST_F(PieceGroupsTest, TwentyTinyPiecesNeedNoGroupingTwentyOneDo) {
  AddPieces(3, 20);
  theGroups.Prepare(Material(), thePieces);
  ASSERT_EQ(theGroups.GetSamePieceCount(), 1);
  EXPECT_EQ(theGroups.GetSamePiece(0).theCount, 20);
  EXPECT_EQ(theGroups.GetField(), 20 * 50_mm * 50_mm);
  EXPECT_FALSE(theGroups.NeedGrouping(*Sheet()));
  AddPieces(3, 1);
  theGroups.Prepare(Material(), thePieces);
  EXPECT_TRUE(theGroups.NeedGrouping(*Sheet()));
  // Pieces covering more than 1.5 sheets need grouping whatever their size.
  thePieces.Clear();
  AddPieces(2, 26);  // 26 x 0.06 m² = 1.56 m² on a 1 m² sheet
  theGroups.Prepare(Material(), thePieces);
  EXPECT_TRUE(theGroups.NeedGrouping(*Sheet()));
}

TEST_F(PieceGroupsTest, GroupJoinsIdenticalPiecesIntoBlocksAndUngroupRestoresThem) {
  AddPieces(1, 30);
  AddPieces(2, 2);
  AddPieces(1, 3, 0, 7);  // another order: a kind, and a block, of its own
  const auto lBefore = RealPieces();
  theGroups.Prepare(Material(), thePieces);
  EXPECT_EQ(theGroups.GetSamePieceCount(), 3);
  // Pieces 2 (6 % of the sheet each) stay single.
  ASSERT_EQ(theGroups.Group(*Sheet(), 8, 25), 3 + 1);

  // Three blocks of 2 x 4 pieces 1 (204 x 212 mm, the squarest grid of 8) with six single pieces 1 left over,
  // and one block of the three pieces of order 7.
  EXPECT_EQ(thePieces.GetCount(), 3 + 6 + 2 + 1);
  for (std::int32_t i = 0; i < 3; ++i) {
    const TKvPieceGroup& lGroup = *theGroups.GetItem(i);
    EXPECT_EQ(lGroup.Count(), 8);
    EXPECT_EQ(lGroup.GetLength(), 204_mm);
    EXPECT_EQ(lGroup.GetWidth(), 212_mm);
    EXPECT_EQ(lGroup.GetGroupFormat()->GetTotalLength(), 204_mm);
    EXPECT_EQ(lGroup.GetGroupFormat()->GetTotalWidth(), 212_mm);
    EXPECT_EQ(lGroup.GetWaste(), 204_mm * 212_mm - 8 * (100_mm * 50_mm));
    EXPECT_EQ(lGroup[7]->GetPosX(), 104_mm);
    EXPECT_EQ(lGroup[7]->GetPosY(), 162_mm);
  }
  const TKvPieceGroup& lOrdered = *theGroups.GetItem(3);
  ASSERT_EQ(lOrdered.Count(), 3);
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(lOrdered[i]->GetPiece()->GetOrder(), 7);
  std::int64_t lVirtualWeight = 0;
  std::int32_t lVirtual = 0;
  for (std::int32_t i = 0; i < thePieces.GetCount(); ++i) {
    if (!thePieces[i]->GetIsVirtual()) continue;
    ++lVirtual;
    if (thePieces[i]->GetOrder() == 0) lVirtualWeight += thePieces[i]->GetWeight();
    EXPECT_TRUE(thePieces[i]->Allows(TKvAlgorithmPiece::CanRotate));
  }
  EXPECT_EQ(lVirtual, 4);
  // The weights of the 24 grouped pieces 10..33.
  EXPECT_EQ(lVirtualWeight, (10 + 33) * 24 / 2);
  EXPECT_EQ(RealPieces(), lBefore);

  theGroups.Ungroup();
  EXPECT_EQ(theGroups.Count(), 0);
  EXPECT_EQ(thePieces.GetCount(), 35);
  EXPECT_EQ(RealPieces(), lBefore);
}

TEST_F(PieceGroupsTest, EachBlockTakesThePlaceOfItsFirstMemberAndTheOtherPiecesKeepTheirOrder) {
  // Pieces 1 (a to e), 3 (a to d, tiny) and 2 (a, b; too large for a block) interleaved, blocks of two.
  const std::int64_t lIds[] = {1, 3, 2, 1, 3, 1, 3, 2, 1, 3, 1};
  for (const std::int64_t lId : lIds) AddPieces(lId, 1);
  std::vector<const TKvAlgorithmPiece*> lOriginal;
  for (std::int32_t i = 0; i < thePieces.GetCount(); ++i) lOriginal.push_back(thePieces[i]);
  const auto lBefore = RealPieces();
  theGroups.Prepare(Material(), thePieces);
  ASSERT_EQ(theGroups.Group(*Sheet(), 2, 25), 4);

  // The blocks in the order of the kinds (1, then 3), each of the kind's next two pieces in list order.
  const std::vector<std::vector<std::size_t>> lMembers = {{0, 3}, {5, 8}, {1, 4}, {6, 9}};
  for (std::int32_t b = 0; b < 4; ++b) {
    SCOPED_TRACE(b);
    const TKvPieceGroup& lGroup = *theGroups.GetItem(b);
    ASSERT_EQ(lGroup.Count(), 2);
    for (std::int32_t m = 0; m < 2; ++m) EXPECT_EQ(lGroup[m]->GetPiece(), lOriginal[lMembers[b][m]]);
  }
  // The list: block 0 where 1a was, block 2 where 3a was, 2a, block 1 where 1c was, block 3 where 3c was, 2b, 1e.
  ASSERT_EQ(thePieces.GetCount(), 7);
  const std::int32_t lBlockAt[] = {0, 2, -1, 1, 3, -1, -1};
  const std::size_t lSingleAt[] = {0, 0, 2, 0, 0, 7, 10};
  for (std::int32_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    if (lBlockAt[i] >= 0)
      EXPECT_EQ(thePieces[i]->GetPieceGroup(), theGroups.GetItem(lBlockAt[i]));
    else
      EXPECT_EQ(thePieces[i], lOriginal[lSingleAt[i]]);
  }
  EXPECT_EQ(RealPieces(), lBefore);
  // The kinds keep only their single pieces.
  EXPECT_EQ(theGroups.FindSamePiece(*lOriginal[10])->thePieces, std::vector<TKvAlgorithmPiece*>{thePieces[6]});
  EXPECT_TRUE(theGroups.FindSamePiece(*lOriginal[1])->thePieces.empty());
}

TEST_F(PieceGroupsTest, AStopEndsTheGroupingWithTheBlocksMadeSoFar) {
  // Blocks of two of 10,000 tiny pieces; the stop is asked before the kind and then before each block, every
  // cDefaultEvery passes.
  constexpr std::int32_t kPieces = 10000;
  constexpr std::int32_t kEvery = static_cast<std::int32_t>(TKvStopPoll::cDefaultEvery);
  struct TCase {
    const char* theName;
    std::int32_t theYesAt;  // the question answered yes; 0: none
    std::int32_t theBlocks;
    std::int32_t theQuestions;
  };
  for (const TCase& c : {TCase{"no stop", 0, kPieces / 2, 2}, TCase{"stopped before", 1, 0, 1},
                         TCase{"stopped at the second question", 2, kEvery - 1, 2}}) {
    SCOPED_TRACE(c.theName);
    thePieces.Clear();
    AddPieces(3, kPieces);
    const auto lBefore = RealPieces();
    theGroups.Prepare(Material(), thePieces);
    std::int32_t lQuestions = 0;
    const TKvStopQuery lStop = [&] { return ++lQuestions == c.theYesAt; };
    EXPECT_EQ(theGroups.Group(*Sheet(), 2, 25, &lStop), c.theBlocks);
    EXPECT_EQ(lQuestions, c.theQuestions);
    EXPECT_EQ(theGroups.Count(), c.theBlocks);
    EXPECT_EQ(thePieces.GetCount(), kPieces - c.theBlocks);
    EXPECT_EQ(RealPieces(), lBefore);
    EXPECT_EQ(theGroups.GetSamePiece(0).thePieces.size(), static_cast<std::size_t>(kPieces - 2 * c.theBlocks));
    theGroups.Clear();
    EXPECT_EQ(thePieces.GetCount(), kPieces - 2 * c.theBlocks);
  }
}

TEST_F(PieceGroupsTest, ReduceDissolvesBlocksThatDoNotFitTheSheet) {
  AddPieces(1, 16);
  theGroups.Prepare(Material(), thePieces);
  // Blocks of 16 (4 x 4: 412 x 212 mm) within a field of 100 %.
  ASSERT_EQ(theGroups.Group(*Sheet(), 16, 100), 1);
  theGroups.Reduce(*Sheet());
  EXPECT_EQ(theGroups.Count(), 1);
  // On a sheet 300 mm wide inside its edging the block does not fit in either orientation.
  Sheet()->SetLength(320_mm);
  Sheet()->SetWidth(320_mm);
  theGroups.Reduce(*Sheet());
  EXPECT_EQ(theGroups.Count(), 0);
  EXPECT_EQ(thePieces.GetCount(), 16);
}

TEST_F(PieceGroupsTest, PlacedBlocksSplitBackIntoTheSamePiecesAtTheirPlaces) {
  AddPieces(1, 30);
  AddPieces(2, 2);
  theGroups.Prepare(Material(), thePieces);
  ASSERT_EQ(theGroups.Group(*Sheet(), 8, 25), 3);
  const auto lFormatOf = [&](std::int32_t aGroup) { return theGroups.GetItem(aGroup)->GetGroupFormat(); };

  // The layout an algorithm gives with the blocks as single pieces: one block as it lies, one turned by a quarter,
  // one by three quarters; the six single pieces 1 in a row, the two pieces 2 below.
  TUsedSheets lList;
  TUsedSheet& lUsed = theFixture.Add(lList, 100).Sheet();
  TUsedFormats& lFormats = lUsed.GetUsedFormats();
  lFormats.Add(lFormatOf(0), 10_mm, 10_mm, 0, false);      // 204 x 212
  lFormats.Add(lFormatOf(1), 218_mm, 10_mm, 900, false);   // 212 x 204
  lFormats.Add(lFormatOf(2), 434_mm, 10_mm, 2700, false);  // 212 x 204
  for (std::int32_t i = 0; i < 6; ++i) lFormats.Add(theFixture.Piece(1), 10_mm + i * 104_mm, 230_mm, 0, false);
  lFormats.Add(theFixture.Piece(2), 10_mm, 290_mm, 0, false);
  lFormats.Add(theFixture.Piece(2), 314_mm, 290_mm, 0, false);
  lUsed.GetStoredCuts().Add(-1)->SetLine(10_mm, 226_mm, 990_mm, 226_mm);

  ASSERT_EQ(theGroups.Ungroup(lUsed), 3);
  ASSERT_EQ(lFormats.Count(), 24 + 6 + 2);
  EXPECT_EQ(lUsed.GetStoredCuts().Count(), 0);

  // The same pieces as a layout without grouping would place, every one a real piece of the demand.
  std::map<std::int64_t, std::int32_t> lPlaced;
  for (std::int32_t i = 0; i < lFormats.Count(); ++i) ++lPlaced[lFormats.GetItem(i)->theFormat->GetId()];
  EXPECT_EQ(lPlaced, (std::map<std::int64_t, std::int32_t>{{1, 30}, {2, 2}}));
  TLayoutChecker lChecker(theFixture.Module());
  const std::vector<TLayoutFault> lFaults = lChecker.CheckSheet(lUsed);
  EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults);

  // The members of each block fill its place, the kerf between neighbours.
  const std::shared_ptr<IMaterial> lMaterial = Material();
  const TRectBounds lBlocks[] = {
      {10_mm, 10_mm, 214_mm, 222_mm}, {218_mm, 10_mm, 430_mm, 214_mm}, {434_mm, 10_mm, 646_mm, 214_mm}};
  for (std::int32_t lBlock = 0; lBlock < 3; ++lBlock) {
    SCOPED_TRACE(lBlock);
    std::int64_t lField = 0;
    std::vector<TRectBounds> lRects;
    for (std::int32_t i = lBlock * 8; i < lBlock * 8 + 8; ++i) {
      const TRectBounds lRect = lFormats.CalcItemBounds(lMaterial, i);
      EXPECT_GE(lRect.Left, lBlocks[lBlock].Left);
      EXPECT_GE(lRect.Top, lBlocks[lBlock].Top);
      EXPECT_LE(lRect.Right, lBlocks[lBlock].Right);
      EXPECT_LE(lRect.Bottom, lBlocks[lBlock].Bottom);
      EXPECT_EQ(lFormats.GetItem(i)->theRotation, lBlock == 0 ? 0 : lBlock == 1 ? 900 : 2700);
      for (const TRectBounds& lOther : lRects) {
        const bool lApart = lRect.Left >= lOther.Right + 4_mm || lOther.Left >= lRect.Right + 4_mm ||
                            lRect.Top >= lOther.Bottom + 4_mm || lOther.Top >= lRect.Bottom + 4_mm;
        EXPECT_TRUE(lApart);
      }
      lRects.push_back(lRect);
      lField += static_cast<std::int64_t>(lRect.Right - lRect.Left) * (lRect.Bottom - lRect.Top);
    }
    EXPECT_EQ(lField, 8 * 100_mm * 50_mm);
  }
  // A quarter turn (x' = -y, y' = x): the member at the block's far corner (104, 162) of 100 x 50 ends at the
  // left edge, 104 mm down.
  EXPECT_EQ(lFormats.GetItem(8 + 7)->thePosX, 218_mm);
  EXPECT_EQ(lFormats.GetItem(8 + 7)->thePosY, 10_mm + 104_mm);
  // Three quarters (x' = y, y' = -x): the same member at the top, 162 mm in.
  EXPECT_EQ(lFormats.GetItem(16 + 7)->thePosX, 434_mm + 162_mm);
  EXPECT_EQ(lFormats.GetItem(16 + 7)->thePosY, 10_mm);
}

TEST_F(PieceGroupsTest, SplittingRefusesABlockPlacedTwiceOrOffQuarterTurns) {
  AddPieces(1, 8);
  theGroups.Prepare(Material(), thePieces);
  ASSERT_EQ(theGroups.Group(*Sheet(), 8, 25), 1);
  const auto lFormat = theGroups.GetItem(0)->GetGroupFormat();
  {
    TUsedSheet lUsed(nullptr, -1);
    lUsed.SetSheet(Sheet());
    lUsed.GetUsedFormats().Add(lFormat, 10_mm, 10_mm, 0, false);
    lUsed.GetUsedFormats().Add(lFormat, 300_mm, 10_mm, 0, false);
    EXPECT_THROW(theGroups.Ungroup(lUsed), EInvalidOpException);
  }
  {
    TUsedSheet lUsed(nullptr, -1);
    lUsed.SetSheet(Sheet());
    lUsed.GetUsedFormats().Add(lFormat, 10_mm, 10_mm, 450, false);
    EXPECT_THROW(theGroups.Ungroup(lUsed), EInvalidOpException);
  }
  // A layout without blocks stays as it is, cuts included.
  TUsedSheet lPlain(nullptr, -1);
  lPlain.SetSheet(Sheet());
  lPlain.GetUsedFormats().Add(theFixture.Piece(2), 10_mm, 10_mm, 0, false);
  lPlain.GetStoredCuts().Add(-1)->SetLine(10_mm, 214_mm, 990_mm, 214_mm);
  EXPECT_EQ(theGroups.Ungroup(lPlain), 0);
  EXPECT_EQ(lPlain.GetUsedFormats().Count(), 1);
  EXPECT_EQ(lPlain.GetStoredCuts().Count(), 1);
}

TEST_F(PieceGroupsTest, ClearTakesTheBlocksOutOfThePieces) {
  AddPieces(1, 9);
  theGroups.Prepare(Material(), thePieces);
  ASSERT_EQ(theGroups.Group(*Sheet(), 8, 25), 1);
  ASSERT_EQ(thePieces.GetCount(), 2);
  theGroups.Clear();
  EXPECT_EQ(theGroups.Count(), 0);
  ASSERT_EQ(thePieces.GetCount(), 1);
  EXPECT_FALSE(thePieces[0]->GetIsVirtual());
}

}  // namespace
