// The candidate layout: creation, edging strips, placing pieces, blocks and waste, splitting and closing
// segments, copy-on-write cuts, the building blocks (cut points, the sorted map) and the scores.
#include "Ostra/Model/uKvOstraCandidate.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Driver/uKvPieceGroups.h"
#include "Interfaces/Objects/uISheet.h"
#include "Kernel/Common/Ostra/OstraTestFixture.h"
#include "uZrExceptions.h"

namespace {

using namespace ostra_test;

struct TCutGeometry {
  std::int32_t X, Y, Len;
  TCutDirection Dir;
  bool operator==(const TCutGeometry&) const = default;
};

std::vector<TCutGeometry> CutsOf(const TKvOstraCandidate& c) {
  std::vector<TCutGeometry> lCuts;
  for (const TKvCut* lCut : c.GetCuts())
    lCuts.push_back({lCut->GetPosX(), lCut->GetPosY(), lCut->GetLength(), lCut->GetDirection()});
  return lCuts;
}

std::vector<TKvWaste> Rects(std::vector<TKvWaste> aList) {
  for (TKvWaste& w : aList) w.PhysPosX = w.PhysPosY = 0;
  return aList;
}

void CloseAll(TKvOstraCandidate& c) {
  for (int i = 0; c.GetSegment() && i < 100; ++i) ASSERT_TRUE(c.CloseSegment());
  ASSERT_EQ(c.GetSegment(), nullptr);
}

class OstraCandidateTest : public testing::Test {
 public:
  TOstraWorld theWorld;
  TKvConfiguration theConfig = PlainConfiguration();
};

//  +-------------+---+---------+
//  | P1 60000    | V |  right  |
//  | x 30000     |   |  waste  |
//  +------H------+   |         |
//  | below waste |   |         |
//  +-------------+---+---------+
TEST_F(OstraCandidateTest, PieceWithAVerticalFirstCutThenClosedSegmentsScoresAndValidates) {
  TKvOstraPiece* lPiece = theWorld.Add(1);
  TKvOstraCandidate c(theWorld.thePieces, &theConfig);
  ASSERT_TRUE(c.AddPiece(lPiece, 0, 0, false, cdVertical, false, 0));
  EXPECT_EQ(CutsOf(c), (std::vector<TCutGeometry>{{60000, 0, 50000, cdVertical}, {0, 30000, 60000, cdHorizontal}}));
  const TKvCut& v = *c.GetCuts()[0];
  ASSERT_EQ(v.PointCount(), 1);
  EXPECT_EQ(v.Point(0).Position, 30000);
  EXPECT_EQ(v.Point(0).CutLocation, clLeft);
  EXPECT_EQ(c.GetCuts()[1]->PointCount(), 0);
  // The smaller of the two open segments is filled next.
  ASSERT_NE(c.GetSegment(), nullptr);
  EXPECT_EQ(c.GetSegment()->GetPosY(), 30400);
  EXPECT_EQ(c.GetSegment()->GetField(), std::int64_t{60000} * 19600);
  EXPECT_EQ(c.GetSegment()->GetTopCut(), c.GetCuts()[1]);
  EXPECT_EQ(c.GetSegment()->GetRightCut(), c.GetCuts()[0]);
  ASSERT_EQ(c.GetSegments().size(), 1u);
  EXPECT_EQ(c.GetSegments()[0]->GetPosX(), 60400);

  ASSERT_TRUE(c.CloseSegment());
  ASSERT_TRUE(c.CloseSegment());
  EXPECT_EQ(c.GetSegment(), nullptr);
  EXPECT_EQ(Rects(c.GetWaste()),
            (std::vector<TKvWaste>{{0, 30400, 60000, 19600, 0, 0}, {60400, 0, 39600, 50000, 0, 0}}));
  EXPECT_TRUE(c.GetRecyclableWaste().empty());
  EXPECT_EQ(c.GetUsedField(), 1800000000);
  EXPECT_EQ(c.GetWastedField(), 3200000000);
  EXPECT_EQ(c.CalcWastedField(), 3200000000);
  EXPECT_EQ(c.GetCutsLength(), 110000);
  EXPECT_NEAR(c.GetCost(), 4.3, 1e-9);  // 1.1 of cuts, 0.044 of kerf, 3.156 of waste
  EXPECT_DOUBLE_EQ(c.GetIncome(), 20.0);
  EXPECT_NEAR(c.GetScore(), 15.7, 1e-9);
  EXPECT_DOUBLE_EQ(c.GetExplorationScore(), c.GetScore());
  EXPECT_EQ(c.ValidateFinishedCandidate(), "");

  // Without the right waste the sheet has a hole; the first uncovered cell in x-major order is reported.
  c.DeleteWasteAt(1);
  c.DeleteWasteAt(7);  // out of range: nothing
  EXPECT_EQ(c.ValidateFinishedCandidate(),
            "Coverage gap (60400,0)-(100000,30000): tracked=1220000000 computed=3200000000");
  EXPECT_EQ(c.GetWastedField(), 3200000000) << "the validation puts the tracked totals back";
}

TEST_F(OstraCandidateTest, UsableSheetMustHoldTheMinimumCutWidth) {
  theConfig.SheetLength = theConfig.SheetWidth = 1000;
  theConfig.SheetField = 1000000;
  theConfig.MinCutWidth = 1001;
  try {
    TKvOstraCandidate c(theWorld.thePieces, &theConfig);
    FAIL() << "created";
  } catch (const EArgumentException& e) {
    EXPECT_STREQ(e.what(), "Usable sheet remnant 1000x1000 violates MinCutSize 1001");
  }
  theConfig.MinCutWidth = 1000;
  const TKvOstraCandidate c(theWorld.thePieces, &theConfig);
  ASSERT_NE(c.GetSegment(), nullptr);
  EXPECT_EQ(c.GetSegment()->GetField(), 1000000);
  EXPECT_TRUE(c.GetCuts().empty());
  // Edging that leaves nothing is refused whatever the minimum.
  theConfig.MinCutWidth = 0;
  theConfig.EdgingLeft = 600;
  theConfig.Kerf = 400;
  EXPECT_THROW(TKvOstraCandidate(theWorld.thePieces, &theConfig), EArgumentException);
}

TEST_F(OstraCandidateTest, EdgingCutsAtCreationFollowTheDeviceOrder) {
  theConfig.SheetLength = 10000;
  theConfig.SheetWidth = 8000;
  theConfig.SheetField = 80000000;
  theConfig.Kerf = 40;
  theConfig.EdgingLeft = theConfig.EdgingTop = 500;
  theConfig.EdgingCuts = ecVerticalFirst;
  theConfig.EdgingFullLeftTopCuts = true;
  {
    TKvOstraCandidate c(theWorld.thePieces, &theConfig);
    ASSERT_NE(c.GetSegment(), nullptr);
    const TKvSegment& s = *c.GetSegment();
    EXPECT_EQ((std::vector<std::int32_t>{s.GetPosX(), s.GetPosY(), s.GetLength(), s.GetWidth()}),
              (std::vector<std::int32_t>{540, 540, 9460, 7460}));
    EXPECT_EQ(CutsOf(c), (std::vector<TCutGeometry>{{500, 0, 8000, cdVertical}, {540, 500, 9460, cdHorizontal}}));
    EXPECT_EQ(Rects(c.GetWaste()), (std::vector<TKvWaste>{{0, 0, 500, 8000, 0, 0}, {540, 0, 9460, 500, 0, 0}}));
    EXPECT_EQ(s.GetLeftCut(), c.GetCuts()[0]);
    EXPECT_EQ(s.GetTopCut(), c.GetCuts()[1]);
    CloseAll(c);
    EXPECT_EQ(c.ValidateFinishedCandidate(), "");
  }
  // Every order, with strips on all four sides of different widths, closes into a valid layout.
  theConfig.EdgingTop = 300;
  theConfig.EdgingRight = 200;
  theConfig.EdgingBottom = 100;
  for (const TEdgingCuts lMode : {ecOptimal, ecHorizontalFirst, ecVerticalFirst})
    for (const bool lFull : {false, true}) {
      theConfig.EdgingCuts = lMode;
      theConfig.EdgingFullLeftTopCuts = lFull;
      TKvOstraCandidate c(theWorld.thePieces, &theConfig);
      EXPECT_EQ(c.GetSegment()->GetPosX(), 540);
      EXPECT_EQ(c.GetSegment()->GetLength(), 10000 - 540 - 240);
      const std::size_t lCuts = lMode == ecOptimal ? (lFull ? 2 : 0) : 4;
      EXPECT_EQ(c.GetCuts().size(), lCuts) << int(lMode) << lFull;
      CloseAll(c);
      EXPECT_EQ(c.ValidateFinishedCandidate(), "") << int(lMode) << lFull;
    }
}

TEST_F(OstraCandidateTest, PiecesInTheOptimalEdgingModeGetTheirStripsBesideThem) {
  theConfig.EdgingLeft = 1000;
  theConfig.EdgingTop = 500;
  theConfig.EdgingRight = 300;
  theConfig.EdgingBottom = 700;
  TKvOstraPiece* lBig = theWorld.Add(1);
  TKvOstraPiece* lSmall = theWorld.Add(3);
  TKvOstraCandidate c(theWorld.thePieces, &theConfig);
  EXPECT_TRUE(c.GetCuts().empty());
  ASSERT_TRUE(c.AddPiece(lBig, 0, 0, false, cdVertical, false, 0));
  // The left strip is the wider one at the top-left corner and runs into it.
  EXPECT_EQ(Rects(c.GetWaste()), (std::vector<TKvWaste>{{0, 0, 1000, 30900, 0, 0}, {1400, 0, 60000, 500, 0, 0}}));
  // The part under it takes the left and bottom strips beside it with it.
  ASSERT_TRUE(c.CloseSegment());
  EXPECT_EQ(Rects(c.GetWaste()).back(), (TKvWaste{0, 31300, 61400, 18700, 0, 0}));
  ASSERT_TRUE(c.AddPiece(lSmall, 0, 0, true, cdHorizontal, false, 0));
  CloseAll(c);
  EXPECT_EQ(c.ValidateFinishedCandidate(), "");
}

TEST_F(OstraCandidateTest, WasteAbsorbsARestTooNarrowForAStrip) {
  theConfig.SheetLength = 10000;
  theConfig.SheetWidth = 8000;
  theConfig.SheetField = 80000000;
  theConfig.MinCutWidth = 500;
  theConfig.Kerf = 40;
  TKvOstraCandidate c(theWorld.thePieces, &theConfig);
  // 400 left over is below 500 + 40: the waste takes the whole length, and no vertical cut is made.
  ASSERT_TRUE(c.AddWaste(9600, 3000, cdVertical, false));
  EXPECT_EQ(Rects(c.GetWaste()), (std::vector<TKvWaste>{{0, 0, 10000, 3000, 0, 0}}));
  EXPECT_EQ(CutsOf(c), (std::vector<TCutGeometry>{{0, 3000, 10000, cdHorizontal}}));
  // A rest of exactly 540 stays a segment of its own.
  ASSERT_TRUE(c.AddWaste(9460, 2000, cdVertical, false));
  EXPECT_EQ(c.GetWaste().back().Length, 9460);
  CloseAll(c);
  EXPECT_EQ(c.ValidateFinishedCandidate(), "");
  EXPECT_THROW(TKvOstraCandidate(theWorld.thePieces, &theConfig).AddWaste(100, 100, cdAny, false), Exception);
}

TEST_F(OstraCandidateTest, ABlockOfTheGroupingIsPlacedAsItsMembersWithItsInnerCuts) {
  for (int i = 0; i < 6; ++i)
    theWorld.theAlgorithmPieces.Add(
        std::make_unique<TKvAlgorithmPiece>(theWorld.theFixture.Piece(2), false, 0, 0, 900, 1, 0, 0));
  TKvPieceGroups lGroups;
  const std::shared_ptr<ISheet> lSheet = theWorld.theFixture.Sheet(100);
  lGroups.Prepare(lSheet->GetMaterial(), theWorld.theAlgorithmPieces);
  ASSERT_EQ(lGroups.Group(*lSheet, 6), 1);
  ASSERT_EQ(theWorld.theAlgorithmPieces.GetCount(), 1);
  TKvAlgorithmPiece* lBlock = theWorld.theAlgorithmPieces[0];
  ASSERT_TRUE(lBlock->GetIsVirtual());
  ASSERT_EQ(lBlock->GetPieceGroup()->Count(), 6);
  theWorld.thePieces.Add(std::make_unique<TKvOstraPiece>(lBlock));
  TKvOstraPiece* lPiece = theWorld.thePieces[0];
  ASSERT_EQ(lPiece->GetLength(), 2 * 10000 + 400);  // two columns, three rows
  ASSERT_EQ(lPiece->GetWidth(), 3 * 5000 + 2 * 400);

  TKvOstraCandidate c(theWorld.thePieces, &theConfig);
  ASSERT_TRUE(c.AddPiece(lPiece, 0, 0, false, cdHorizontal, false, 0));
  ASSERT_EQ(c.Count(), 6);
  std::vector<std::pair<std::int32_t, std::int32_t>> lPlaces;
  for (const auto& p : c.GetPieces()) {
    EXPECT_TRUE(p.GetOwnsPiece());
    EXPECT_NE(p.GetPiece(), lPiece);
    EXPECT_EQ(p.GetLength(), 10000);
    lPlaces.emplace_back(p.GetPosX(), p.GetPosY());
  }
  EXPECT_EQ(lPlaces, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                         {0, 0}, {10400, 0}, {0, 5400}, {10400, 5400}, {0, 10800}, {10400, 10800}}));
  EXPECT_EQ(CutsOf(c), (std::vector<TCutGeometry>{{0, 15800, 100000, cdHorizontal},
                                                  {20400, 0, 15800, cdVertical},
                                                  {10000, 0, 5000, cdVertical},
                                                  {0, 5000, 20400, cdHorizontal},
                                                  {10000, 5400, 5000, cdVertical},
                                                  {0, 10400, 20400, cdHorizontal},
                                                  {10000, 10800, 5000, cdVertical}}));
  EXPECT_EQ(c.GetUsedField(), 6 * std::int64_t{10000} * 5000);
  CloseAll(c);
  EXPECT_EQ(c.ValidateFinishedCandidate(), "");
  // Turned, the block lies three columns by two rows.
  TKvOstraCandidate lTurned(theWorld.thePieces, &theConfig);
  ASSERT_TRUE(lTurned.AddPiece(lPiece, 0, 0, true, cdVertical, false, 0));
  EXPECT_EQ(lTurned.GetPieces().back().GetPosX(), 10800);
  EXPECT_EQ(lTurned.GetPieces().back().GetLength(), 5000);
  CloseAll(lTurned);
  EXPECT_EQ(lTurned.ValidateFinishedCandidate(), "");
}

//  +------+----------+
//  | P3   |  right   |   row of height 30000
//  +--H---+          |
//  | gap  |          |
//  +------+--H-------+
//  |     below       |
TEST_F(OstraCandidateTest, ARowHigherThanThePieceBoundsTheGapUnderIt) {
  TKvOstraPiece* lPiece = theWorld.Add(3);
  TKvOstraCandidate c(theWorld.thePieces, &theConfig);
  ASSERT_TRUE(c.AddPiece(lPiece, 0, 0, false, cdHorizontal, false, 30000));
  EXPECT_EQ(CutsOf(c),
            (std::vector<TCutGeometry>{
                {0, 30000, 100000, cdHorizontal}, {40000, 0, 30000, cdVertical}, {0, 20000, 40000, cdHorizontal}}));
  EXPECT_EQ(Rects(c.GetWaste()), (std::vector<TKvWaste>{{0, 20400, 40000, 9600, 0, 0}}));
  // The right segment is as high as the row; the one below starts under it.
  std::vector<std::int64_t> lFields;
  lFields.push_back(c.GetSegment()->GetField());
  for (const auto& s : c.GetSegments()) lFields.push_back(s->GetField());
  EXPECT_EQ(lFields, (std::vector<std::int64_t>{std::int64_t{59600} * 30000, std::int64_t{100000} * 19600}));
  CloseAll(c);
  EXPECT_EQ(c.ValidateFinishedCandidate(), "");
  // A row less than a kerf above the piece leaves no room for the cut under it.
  TKvOstraCandidate lTight(theWorld.thePieces, &theConfig);
  EXPECT_FALSE(lTight.AddPiece(lPiece, 0, 0, false, cdHorizontal, false, 20200));
}

TEST_F(OstraCandidateTest, FailedSplitsAndClosesLeaveTheCandidateAsItWas) {
  TKvOstraPiece* lPiece = theWorld.Add(1);
  TKvOstraCandidate c(theWorld.thePieces, &theConfig);
  ASSERT_TRUE(c.AddPiece(lPiece, 0, 0, false, cdVertical, false, 0));
  const std::string lBefore = Describe(c);
  theConfig.MinCutWidth = 500;
  EXPECT_FALSE(c.SplitCurrentSegment(499, cdVertical)) << "first part below the minimum";
  EXPECT_FALSE(c.SplitCurrentSegment(60000 - 400 - 499, cdVertical)) << "rest below the minimum";
  EXPECT_FALSE(c.SplitCurrentSegment(1000, cdAny));
  EXPECT_EQ(Describe(c), lBefore);
  // Under a larger minimum the other open segment no longer qualifies: the split itself fits but the layout
  // after it does not, and nothing of it stays.
  theConfig.MinCutWidth = 19700;
  EXPECT_FALSE(c.SplitCurrentSegment(20000, cdVertical));
  EXPECT_EQ(Describe(c), lBefore);
  // The current segment (19600 wide) is below the minimum now: closing it fails.
  EXPECT_FALSE(c.CloseSegment());
  EXPECT_EQ(Describe(c), lBefore);
  theConfig.MinCutWidth = 0;
  ASSERT_TRUE(c.SplitCurrentSegment(20000, cdVertical));
  EXPECT_EQ(c.GetSegment()->GetLength(), 20000);
  EXPECT_EQ(c.GetCuts().back()->GetPosX(), 20000);
  CloseAll(c);
  EXPECT_EQ(c.ValidateFinishedCandidate(), "");
}

TEST_F(OstraCandidateTest, AReuseStripIsReservedAtTheFarEndOfTheSegment) {
  theConfig.ReuseWaste = true;
  theConfig.MinRecycleLongerDim = 10000;
  theConfig.MinRecycleShorterDim = 5000;
  theConfig.ReusableWasteExpectedUsage = 1.0;
  TKvOstraPiece* lPiece = theWorld.Add(1);
  {
    TKvOstraCandidate c(theWorld.thePieces, &theConfig);
    ASSERT_TRUE(c.AllocateReuseStrip(cdVertical, 20000));
    // With a strip reserved, of two open segments the smaller is left for later when it would make a remnant:
    // the part under the piece comes next, not the smaller 19200 wide column right of it.
    TKvOstraCandidate lNext(c);
    ASSERT_TRUE(lNext.AddPiece(lPiece, 0, 0, false, cdVertical, false, 0));
    EXPECT_EQ(lNext.GetSegment()->GetPosY(), 30400);
    EXPECT_EQ(lNext.GetSegments()[0]->GetLength(), 19200);
    EXPECT_TRUE(c.GetHasAllocatedReuseStrip());
    EXPECT_EQ(CutsOf(c), (std::vector<TCutGeometry>{{79600, 0, 50000, cdVertical}}));
    EXPECT_EQ(Rects(c.GetRecyclableWaste()), (std::vector<TKvWaste>{{80000, 0, 20000, 50000, 0, 0}}));
    EXPECT_EQ(c.GetSegment()->GetLength(), 79600);
    EXPECT_EQ(c.GetSegment()->GetRightCut(), c.GetCuts()[0]);
    // 0.1 square metres worth 10 each, at cost 10 each: income and cost both 1, the cost offset by reuse.
    EXPECT_DOUBLE_EQ(c.GetIncome(), 1.0);
    EXPECT_DOUBLE_EQ(c.GetReuseCostOffset(), 1.0);
    EXPECT_NEAR(c.GetLayoutCost(), 0.5 + 0.02, 1e-12);
    ASSERT_TRUE(c.AllocateReuseStrip(cdHorizontal, 10000));
    EXPECT_EQ(c.GetCuts().back()->GetPosY(), 39600);
    EXPECT_EQ(c.GetCuts().back()->GetLength(), 79600);
    EXPECT_EQ(c.GetSegment()->GetWidth(), 39600);
    // Too little left beside a strip, or a strip too small to be reused: refused.
    EXPECT_FALSE(c.AllocateReuseStrip(cdVertical, 79600));
    EXPECT_FALSE(TKvOstraCandidate(c).AllocateReuseStrip(cdVertical, 4000));
    CloseAll(c);
    EXPECT_EQ(c.GetRecyclableWaste().size(), 3u);
    EXPECT_EQ(c.ValidateFinishedCandidate(), "");
  }
  // A reuse cost above what the strip is worth refuses it.
  theConfig.ReuseCost = 1.0;
  TKvOstraCandidate c(theWorld.thePieces, &theConfig);
  EXPECT_FALSE(c.AllocateReuseStrip(cdVertical, 20000));
  EXPECT_TRUE(c.AllocateReuseStrip(cdVertical, 30000));
}

TEST_F(OstraCandidateTest, AvailablePiecesGoByCreditThenAreaAndGroupsByTheirFirstPiece) {
  // Pieces 2 and 3 have no price (equal credit): the larger comes first; piece 1 has the most credit.
  TKvOstraPiece* lSmall = theWorld.Add(2);
  TKvOstraPiece* lLarge = theWorld.Add(3);
  TKvOstraPiece* lPriced = theWorld.Add(1);
  TKvOstraPiece* lSmall2 = theWorld.Add(2);
  lSmall->SearchGroupId = 7;
  lLarge->SearchGroupId = 8;
  lPriced->SearchGroupId = 8;
  lSmall2->SearchGroupId = 7;
  const TKvOstraCandidate c(theWorld.thePieces, &theConfig);
  EXPECT_EQ(c.GetAvailablePieces(), (std::vector<std::int32_t>{2, 1, 0, 3}));
  EXPECT_EQ(c.GetAvailableGroups(), (std::vector<std::int32_t>{8, 7}));
  EXPECT_EQ(c.GetAvailableGroupPieces(), (std::vector<std::int32_t>{2, 0}));
  EXPECT_DOUBLE_EQ(c.GetRemainingCredit(), 20.0);
  theConfig.PreserveInputOrder = true;
  const TKvOstraCandidate lInOrder(theWorld.thePieces, &theConfig);
  EXPECT_EQ(lInOrder.GetAvailablePieces(), (std::vector<std::int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(lInOrder.GetAvailableGroups(), (std::vector<std::int32_t>{7, 8}));
  // Both orientations of every piece are in the size map: 10000 long twice, 5000 wide twice, ...
  std::int32_t lValue = 0;
  TKvOstraCandidate lSizes(theWorld.thePieces, &theConfig);
  ASSERT_TRUE(lSizes.AvailableSizes().TryGetValue(5000, lValue));
  EXPECT_EQ(lValue, 2 * 10000);
  EXPECT_EQ(lSizes.AvailableSizes().GetMinSize(), 5000);
}

TEST_F(OstraCandidateTest, CopiesShareCutsUntilOneOfThemChangesACut) {
  TKvOstraPiece* lPiece = theWorld.Add(1);
  auto lOriginal = std::make_unique<TKvOstraCandidate>(theWorld.thePieces, &theConfig);
  ASSERT_TRUE(lOriginal->AddPiece(lPiece, 0, 0, false, cdVertical, false, 0));
  auto lCopy = std::make_unique<TKvOstraCandidate>(*lOriginal);
  EXPECT_TRUE(lOriginal->GetCutsShared());
  EXPECT_TRUE(lCopy->GetCutsShared());
  ASSERT_EQ(lCopy->GetCuts()[0], lOriginal->GetCuts()[0]);
  EXPECT_EQ(lCopy->GetCuts()[0]->GetRefCount(), 2);
  EXPECT_NEAR(lCopy->MlParentScore, lOriginal->GetScore(), 1e-12);
  EXPECT_EQ(lCopy->MlParentCount, 1);

  lCopy->SetCutNeedShift(lCopy->GetCuts()[0], true);
  EXPECT_TRUE(lCopy->GetCuts()[0]->GetNeedShift());
  EXPECT_FALSE(lOriginal->GetCuts()[0]->GetNeedShift());
  EXPECT_EQ(lCopy->GetCuts().size(), lOriginal->GetCuts().size());
  EXPECT_NE(lCopy->GetCuts()[0], lOriginal->GetCuts()[0]);
  EXPECT_EQ(lOriginal->GetCuts()[0]->GetRefCount(), 1);
  // The copy's segments point to its own cuts.
  EXPECT_EQ(lCopy->GetSegment()->GetRightCut(), lCopy->GetCuts()[0]);
  EXPECT_EQ(lOriginal->GetSegment()->GetRightCut(), lOriginal->GetCuts()[0]);
  // Shared again, then the original goes first: each cut is freed once (the sanitizer build tells).
  auto lThird = std::make_unique<TKvOstraCandidate>(*lCopy);
  lOriginal.reset();
  lCopy.reset();
  EXPECT_EQ(lThird->GetCuts()[0]->GetRefCount(), 1);
  ASSERT_TRUE(lThird->CloseSegment());
  ASSERT_TRUE(lThird->CloseSegment());
  // Without cut excess the commit gate finds the shift unnecessary and drops it.
  EXPECT_FALSE(lThird->GetCuts()[0]->GetNeedShift());
  EXPECT_EQ(lThird->GetTotalShiftCount(), 0);
  EXPECT_EQ(lThird->ValidateFinishedCandidate(), "");
}

TEST_F(OstraCandidateTest, CutPointsStaySortedAndMeetFromBothSides) {
  TKvCut h(0, 1000, cdHorizontal, 5000);
  h.AddPointX(3000, clTop);
  h.AddPointX(1000, clBottom);
  h.AddPointX(3000, clBottom);
  h.AddPointX(1000, clBottom);
  ASSERT_EQ(h.PointCount(), 2);
  EXPECT_EQ(h.Point(0).Position, 1000);
  EXPECT_EQ(h.Point(0).CutLocation, clBottom);
  EXPECT_EQ(h.Point(1).CutLocation, clBoth);
  EXPECT_TRUE(h.HasPointsBetween(1000, 1001));
  EXPECT_FALSE(h.HasPointsBetween(1001, 3000));
  EXPECT_EQ(h.FindClosestPointAtRight(1000, 4000), 3000);
  EXPECT_EQ(h.FindClosestPointAtRight(1000, 2000), 2000);
  EXPECT_EQ(h.FindClosestPointAtRight(3000, 4000), 4000);
  // A horizontal cut has no points along y: a broken assumption, named by unit and line.
  try {
    h.AddPointY(10, clLeft);
    FAIL() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_TRUE(
        std::regex_match(e.what(), std::regex("AddPointY needs a vertical cut Kernel/Common/uKvOstraCandidate:[0-9]+")))
        << e.what();
  }
  EXPECT_THROW(h.FindClosestPointAtBottom(0, 10), EAssertionFailed);
}

// The right segment of the plain case has the junction of the piece's bottom cut on its left cut at y = 30000.
TEST_F(OstraCandidateTest, GoodWasteSizesMeetExistingJunctions) {
  TKvOstraPiece* lPiece = theWorld.Add(1);
  TKvOstraCandidate c(theWorld.thePieces, &theConfig);
  EXPECT_DOUBLE_EQ(c.CalcWasteQuality(), 0.0);
  ASSERT_TRUE(c.AddPiece(lPiece, 0, 0, false, cdVertical, false, 0));
  std::int32_t lLength = 0, lWidth = 0;
  // Under the piece: its bottom cut constrains the length and has no junction in range.
  EXPECT_FALSE(c.FindGoodWasteSize(1000, 5000, 1000, 5000, lLength, lWidth));
  EXPECT_EQ(lLength, -1);
  ASSERT_TRUE(c.CloseSegment());
  // Right of it: no cut above or below (the sheet's border), so any length; the width meets the junction.
  ASSERT_TRUE(c.FindGoodWasteSize(39600, 39600, 20000, 35000, lLength, lWidth));
  EXPECT_EQ(lLength, 39600);
  EXPECT_EQ(lWidth, 30000);
  EXPECT_FALSE(c.FindGoodWasteSize(39600, 39600, 20000, 29999, lLength, lWidth));
  EXPECT_EQ(lWidth, -1);
  ASSERT_TRUE(c.FindGoodWasteSize(39600, 39600, 30000, 30000, lLength, lWidth));
  // A shift cut does not constrain.
  c.SetCutNeedShift(c.GetCuts()[0], true);
  ASSERT_TRUE(c.FindGoodWasteSize(39600, 39600, 20000, 35000, lLength, lWidth));
  EXPECT_EQ(lWidth, 20000);
}

TEST(OstraThreadState, NonExceptionObjectsAreNamedByType) {
  EXPECT_EQ(FormatNonExceptionObject(), "non-Exception object");
  try {
    throw 42;
  } catch (...) {
    EXPECT_EQ(FormatNonExceptionObject(), "non-Exception object int");
  }
  TKvCandidateThreadHook lSaved;
  static int lData = 0;
  SetCandidateThreadHook(
      lSaved, [](void*) { return true; }, &lData);
  EXPECT_EQ(lSaved.Function, nullptr);
  TKvCandidateThreadHook lMine;
  SetCandidateThreadHook(lMine, lSaved.Function, lSaved.Data);
  EXPECT_EQ(lMine.Data, &lData);
  EXPECT_EQ(CandidateThreadState().Hook.Function, nullptr);
}

TEST(OstraSortedIntMap, AddsRemovesAndGrowsInKeyOrder) {
  TSortedIntMap m;
  m.Init(1);
  m.Add(30, 1);
  m.Add(10, 2);
  m.Add(20, 3);
  m.Add(10, 5);
  std::int32_t k = 0, v = 0;
  ASSERT_EQ(m.Count(), 3);
  ASSERT_TRUE(m.GetAt(0, k, v));
  EXPECT_EQ(k, 10);
  EXPECT_EQ(v, 7);
  EXPECT_FALSE(m.GetAt(3, k, v));
  m.Remove(10, 7);
  EXPECT_FALSE(m.TryGetValue(10, v));
  EXPECT_EQ(m.GetMinSize(), 20);
  TSortedIntMap lClone = m.Clone();
  lClone.Remove(20, 1);
  EXPECT_TRUE(m.TryGetValue(20, v));
  EXPECT_EQ(v, 3);
  try {
    m.Remove(99, 1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Something is very wrong!");
  }
  m.Clear();
  try {
    m.GetMinSize();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "No more data!");
  }
}

TEST_F(OstraCandidateTest, ReusableWasteValueAndLayoutPenalty) {
  const TKvOstraCandidate c(theWorld.thePieces, &theConfig);
  theConfig.ReusableWasteExpectedUsage = 1.5;  // counts as 1
  theConfig.PriceToCostMultiplier = 0;         // counts as 1
  theConfig.DefectClusterAlpha = 0.5;
  double lValue = 0, lCost = 0;
  c.CalcReusableWasteValue(3, 0.0, 2.0, lValue, lCost);
  EXPECT_DOUBLE_EQ(lValue, 10.0);  // 10 * 2 halved by the two extra clusters
  EXPECT_DOUBLE_EQ(lCost, 20.0);
  c.CalcReusableWasteValue(1, 3.0, 2.0, lValue, lCost);
  EXPECT_DOUBLE_EQ(lValue, 0.0);
  EXPECT_DOUBLE_EQ(lCost, 20.0);
  EXPECT_DOUBLE_EQ(c.GetSameStockGroupingHeadroom(), 0.0);
  EXPECT_EQ(c.GetSameStockGroupPlacedCount(-1), 0);
  EXPECT_FALSE(c.HasActiveSameStockGrouping());

  // Two pieces touching along x with their tops 20000 apart (partly overlapping sides): 2 / (2 * 2).
  theConfig.Kerf = 0;
  TKvOstraPiece* lA = theWorld.Add(3);
  TKvOstraPiece* lB = theWorld.Add(3);
  TKvOstraCandidate p(theWorld.thePieces, &theConfig);
  ASSERT_TRUE(p.AddPiece(lA, 0, 0, false, cdVertical, false, 0));
  ASSERT_TRUE(p.CloseSegment());                               // the part under A
  ASSERT_TRUE(p.AddWaste(60000, 10000, cdHorizontal, false));  // B then starts 10000 lower, right of A
  EXPECT_DOUBLE_EQ(p.CalcLayoutPenalty(), 0.0);
  ASSERT_TRUE(p.AddPiece(lB, 0, 0, false, cdVertical, false, 0));
  EXPECT_EQ(p.GetPieces()[1].GetPosX(), 40000);
  EXPECT_EQ(p.GetPieces()[1].GetPosY(), 10000);
  EXPECT_DOUBLE_EQ(p.CalcLayoutPenalty(), 0.5);
  // With a kerf between them nothing touches.
  theConfig.Kerf = 400;
  TKvOstraCandidate q(theWorld.thePieces, &theConfig);
  ASSERT_TRUE(q.AddPiece(lA, 0, 0, false, cdVertical, false, 0));
  ASSERT_TRUE(q.AddPiece(lB, 0, 0, false, cdVertical, false, 0));
  EXPECT_DOUBLE_EQ(q.CalcLayoutPenalty(), 0.0);
}

}  // namespace
