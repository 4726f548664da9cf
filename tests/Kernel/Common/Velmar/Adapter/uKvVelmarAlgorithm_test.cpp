/*
 * Tests the way from a project's pieces to a published belt layout and back. BuildVelmarPieces
 * turns algorithm pieces into belts and fills the map of run formats; ExportVelmarLayout needs
 * that map to find the format behind each belt when it writes a layout into a TUsedSheet.
 * PublishVelmarLayout wraps the export and keeps the earlier layout if the new one places nothing.
 * The first tests feed these steps hand-made layouts, the chain test joins them around a real
 * optimiser run, and the VelmarAdapter tests cover the same run behind TKvVelmarAlgorithm with its
 * events, cancel and suspend.
 */
#include "Velmar/Adapter/uKvVelmarAlgorithm.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Algorithms/uKvBuiltinAlgorithms.h"
#include "Driver/uDmCommonBase.h"
#include "Driver/uDmNxCommon.h"
#include "Driver/uKvAlgorithmPieces.h"
#include "Driver/uKvPieceGroup.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "Layout/uCuts.h"
#include "Layout/uLayoutChecker.h"
#include "Layout/uUsedFormats.h"
#include "Layout/uUsedSheets.h"
#include "Layout/uWaste.h"
#include "Model/Objects/uFormat.h"
#include "Model/Objects/uMaterial.h"
#include "Model/Objects/uSheet.h"
#include "Settings/uTryConfigs.h"
#include "Velmar/Model/uKvVelmarConfigRecords.h"
#include "Velmar/Model/uKvVelmarInput.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Model/uKvVelmarOptimizerSwitches.h"
#include "Velmar/Model/uKvVelmarPiece.h"
#include "Velmar/Model/uKvVelmarPieces.h"
#include "Velmar/Model/uKvVelmarSwitches.h"
#include "support/BeltRollLayouts.h"
#include "support/KvConfigTestSupport.h"
#include "support/LayoutFixture.h"
#include "uZrExceptions.h"

namespace {

// A roll layout over formats 1 and 2 (1000 x 200 each) on a 10 m x 1 m roll.
class VelmarExport : public testing::Test {
 protected:
  // Lengths are in hundredths of a millimetre, so 1000000 is 10 m and 20000 is 200 mm.
  VelmarExport() : theLayout(VelmarRoll(1000000, 100000, true)) {
    theSheet->SetId(5);
    theSheet->SetLength(1000000);
    theSheet->SetWidth(100000);
    theSheet->SetPricePerSqM(1.0);
    theSheet->SetExtractionCost(2.0);
    for (std::int64_t lId : {1, 2}) {
      auto lFormat = std::make_shared<TFormat>();
      lFormat->SetId(lId);
      lFormat->SetLength(100000);
      lFormat->SetWidth(20000);
      theFormats[lId] = lFormat;
      thePieces.push_back(std::make_unique<TKvVelmarPiece>(lId, 100000, 20000, 1, 0, 1.0, true, 1.0, 0.0));
    }
    theContext.Sheet = theSheet;
    theContext.RunFormats = &theFormats;
  }

  // A strip at (aX, aY) of one block holding piece aIndex.
  TVelmarStrip Strip(std::int64_t aX, std::int64_t aY, std::size_t aIndex, bool aRotated = false) {
    TVelmarStrip s = VelmarStrip(aX, aY, 100000, 20000);
    // The fields are the piece, its offset within the block along the length and across the width,
    // its length and width, and whether it is placed rotated.
    s.Blocks[0].Members.push_back({thePieces[aIndex].get(), 0, 0, 100000, 20000, aRotated});
    return s;
  }

  bool Export() { return ExportVelmarLayout(theLayout, theContext, theUsed); }

  // Gives the message of a refused export, or an empty string if the export goes through. An
  // exception of another type is not caught and fails the test.
  std::string Refusal() {
    try {
      Export();
    } catch (const EInvalidOpException& e) {
      return e.what();
    }
    return "";
  }

  std::shared_ptr<TSheet> theSheet = std::make_shared<TSheet>();
  TVelmarFormatsById theFormats;
  // Block members point straight at these pieces. Each piece has its own allocation, so the
  // pointers stay valid when a test appends another one.
  std::vector<std::unique_ptr<TKvVelmarPiece>> thePieces;
  TVelmarExportContext theContext;
  TKvVelmarCandidate theLayout;
  // Reused by all exports of one test. An export replaces what an earlier one wrote, so amounts do
  // not add up across calls.
  TUsedSheet theUsed{nullptr, -1};
};

}  // namespace

TEST(VelmarStairBounds, BoundingRectangleAndTheEmptyCellsAsHoles) {
  struct TCase {
    const char* Name;
    std::vector<TVelmarRect> Steps;
    TVelmarRect Bounds;
    std::vector<TVelmarRect> Holes;
  };
  // Empty cells are joined along a row but not across rows. In the three-step case the row from 30
  // to 60 is empty under the first step, 100 wide, and the row from 60 to 90 under the first two,
  // 200 wide, which gives two holes. Holes count from the corner of the box: in the last case the
  // hole starts at 1050 on the sheet and is given as 50.
  const TCase lCases[] = {
      {"none", {}, {}, {}},
      {"one step", {{10, 20, 300, 40}}, {10, 20, 300, 40}, {}},
      {"steps filling their box", {{0, 0, 100, 50}, {0, 50, 100, 30}}, {0, 0, 100, 80}, {}},
      //  +----+----+
      //  |  a |  b |   a = (0,0,100,50), b = (100,0,50,80): the empty corner under a
      //  +----+    |
      //  | hole|   |
      //  +----+----+
      {"L-shaped pair", {{0, 0, 100, 50}, {100, 0, 50, 80}}, {0, 0, 150, 80}, {{0, 50, 100, 30}}},
      {"three steps down to the right",
       {{0, 0, 100, 30}, {100, 0, 100, 60}, {200, 0, 100, 90}},
       {0, 0, 300, 90},
       {{0, 30, 100, 30}, {0, 60, 200, 30}}},
      {"offset box, holes relative to its corner",
       {{500, 1000, 100, 50}, {600, 1000, 50, 80}},
       {500, 1000, 150, 80},
       {{0, 50, 100, 30}}},
  };
  for (const TCase& c : lCases) {
    // Both results start with junk values, so the empty case also shows that the function
    // overwrites them and does not append.
    TVelmarRect lBounds{1, 1, 1, 1};
    std::vector<TVelmarRect> lHoles{{9, 9, 9, 9}};
    StairBoundsAndHoles(c.Steps, lBounds, lHoles);
    EXPECT_EQ(lBounds, c.Bounds) << c.Name;
    EXPECT_EQ(lHoles, c.Holes) << c.Name;
  }
}

TEST_F(VelmarExport, WritesPiecesWasteRemnantsCutsAndMoney) {
  theLayout.Strips = {Strip(0, 0, 0), Strip(100000, 0, 1, true)};
  // The input of the second belt was already turned, and the layout turns it once more. The two
  // turns cancel out, hence the rotation of 0 expected below.
  thePieces[1]->InputDimSwapped = true;
  theLayout.Waste = {{0, 20000, 100000, 10000}};
  theLayout.ReusableWaste = {{soRightAligned, {{0, 30000, 100000, 20000}, {100000, 20000, 50000, 30000}}},
                             {soRightAligned, {{300000, 0, 700000, 100000}}}};
  theLayout.Cuts = {{vcdVertical, 100000, 0, 100000, 20000}, {vcdHorizontal, 0, 20000, 200000, 20000}};
  theLayout.Income = 10.0;
  theLayout.IncomeBoost = 1.0;
  theLayout.WasteCost = 3.0;
  theLayout.CuttingCost = 0.5;
  theLayout.ReuseHandlingCost = 0.25;
  ASSERT_TRUE(Export());
  const TUsedFormats& lFormats = theUsed.GetUsedFormats();
  ASSERT_EQ(lFormats.Count(), 2);
  EXPECT_EQ(lFormats.GetItem(0)->theFormat, theFormats[1]);
  EXPECT_EQ(lFormats.GetItem(0)->theRotation, 0);
  EXPECT_EQ(lFormats.GetItem(1)->thePosX, 100000);
  EXPECT_EQ(lFormats.GetItem(1)->theRotation, 0) << "placed turned as its input was";
  TWaste& lWaste = theUsed.GetWaste();
  ASSERT_EQ(lWaste.Count(), 3);
  EXPECT_FALSE(lWaste.GetItem(0).GetIsReusable());
  // The steps reach from y 20000 to 50000 and from x 0 to 150000. The first one begins at 30000,
  // which leaves a hole of 100000 x 10000 at the upper left corner of the box, at y 0 when counted
  // from there.
  const TWasteRect& lStair = lWaste.GetItem(1);
  EXPECT_TRUE(lStair.GetIsReusable());
  EXPECT_EQ(lStair.GetY(), 20000);
  EXPECT_EQ(lStair.GetLength(), 150000);
  EXPECT_EQ(lStair.GetWidth(), 30000);
  ASSERT_EQ(lStair.GetHoles()->GetCount(), 1);
  EXPECT_EQ(lStair.GetHoles()->GetItems(0)->GetPosY(), 0u);
  EXPECT_EQ(lStair.GetHoles()->GetItems(0)->GetLength(), 100000u);
  EXPECT_EQ(lWaste.GetItem(2).GetHoles()->GetCount(), 0) << "a one-step remnant is a plain rectangle";
  const TCuts& lCuts = theUsed.GetStoredCuts();
  ASSERT_EQ(lCuts.Count(), 2);
  EXPECT_FALSE(lCuts.GetCanOptimize());
  EXPECT_EQ(lCuts.GetIndex(1)->GetTarX(), 200000);
  EXPECT_DOUBLE_EQ(theUsed.GetIncome(), 10.0);
  EXPECT_DOUBLE_EQ(theUsed.GetIncomeBoost(), 1.0);
  // Waste 3.0, cutting 0.5 and handling 0.25 come from the layout, and the sheet adds its
  // extraction cost of 2.0.
  EXPECT_DOUBLE_EQ(theUsed.GetCost(), 5.75);
  EXPECT_EQ(theUsed.GetSheet(), theSheet);
}

TEST_F(VelmarExport, TechnologicalWasteOfSetGapsNarrowBlanksBlockGapsAndSpliceAllowances) {
  struct TCase {
    const char* Name;
    bool Segment;
    std::int64_t Expected;
  };
  // One strip 300 long: a SET block (length 100, width 90) of two members with a gap of 30 between them and 20
  // left below (per-belt extra 10, base extra 15), then a narrow blank (length 50, width 90) of one member 50 x 40
  // starting 20 after the SET block, and a splice allowance of 5 behind the strip.
  thePieces[0]->SetPerBeltExtra = 10;
  thePieces[0]->SetBaseExtra = 15;
  TVelmarStrip s = VelmarStrip(0, 0, 300, 90);
  s.RightSpliceAllowance = 5;
  s.Blocks[0].Kind = bkSet;
  s.Blocks[0].BlockLength = 100;
  s.Blocks[0].Members = {{thePieces[0].get(), 0, 0, 100, 20, false}, {thePieces[1].get(), 0, 50, 100, 20, false}};
  TVelmarBlock lNarrow;
  lNarrow.Kind = bkNarrowBlank;
  lNarrow.OffsetX = 120;
  lNarrow.BlockLength = 50;
  lNarrow.BlockWidth = 40;
  lNarrow.Members = {{thePieces[1].get(), 0, 0, 50, 30, false}};
  s.Blocks.push_back(lNarrow);
  theLayout.Strips = {s};
  // The SET share comes from the configured extras over the block length, 100 x 10 + 100 x 15 =
  // 2500, and not from the gaps of 30 and 20 that the members leave in the block.
  const std::int64_t lSet = 100 * 10 + 100 * 15;
  // The narrow block is 50 x 40 and its member 50 x 30, which leaves 500.
  const std::int64_t lNarrowRest = 50 * 40 - 50 * 30;
  // The strip case adds the gap of 20 between the blocks and the allowance of 5, both over the
  // strip width of 90, and comes to 5250. The segment case leaves the gap out and takes the
  // allowance over the last block's width of 40, which gives 3200. The 130 of strip length behind
  // the last block counts in neither case.
  const TCase lCases[] = {
      {"strip layout", false, lSet + lNarrowRest + 20 * 90 + 5 * 90},
      {"segment layout: no block gaps, the allowance as wide as the last block", true, lSet + lNarrowRest + 5 * 40},
  };
  for (const TCase& c : lCases) {
    theLayout.IsSegmentLayout = c.Segment;
    Export();
    EXPECT_EQ(theUsed.GetTechnologicalWasteField(), c.Expected) << c.Name;
  }
  // A narrow blank whose members exceed it adds nothing.
  theLayout.Strips[0].Blocks[1].Members[0].MemberWid = 60;
  theLayout.IsSegmentLayout = true;
  Export();
  EXPECT_EQ(theUsed.GetTechnologicalWasteField(), lSet + 5 * 40);
}

TEST_F(VelmarExport, AVirtualPieceLeavesItsUncoveredCellsAsWaste) {
  // A virtual 1000 x 400 of the two formats side by side across its width, 200 wide each, the second only 600 long.
  TKvVelmarPiece lVirtual(9, 100000, 40000, 1, 0, 1.0, false, 1.0, 0.0);
  lVirtual.VirtualMembers.emplace_back(std::make_unique<TKvVelmarPiece>(1, 100000, 20000, 1, 0, 1.0, false, 1.0, 0.0),
                                       0, 0, 100000, 20000, false);
  lVirtual.VirtualMembers.emplace_back(std::make_unique<TKvVelmarPiece>(2, 60000, 20000, 1, 0, 1.0, false, 1.0, 0.0), 0,
                                       20000, 60000, 20000, false);
  TVelmarStrip s = VelmarStrip(0, 0, 100000, 40000);
  s.Blocks[0].Members.push_back({&lVirtual, 0, 0, 100000, 40000, false});
  theLayout.Strips = {s};
  ASSERT_TRUE(Export());
  EXPECT_EQ(theUsed.GetUsedFormats().Count(), 2);
  EXPECT_EQ(theUsed.GetUsedFormats().GetItem(1)->thePosY, 20000);
  ASSERT_EQ(theUsed.GetWaste().Count(), 1);
  // The second member ends at 60000 of 100000 and starts at 20000 across, so the uncovered cell is
  // 40000 x 20000. It is reported as a waste rectangle and counted as technological waste too.
  const TWasteRect& lGap = theUsed.GetWaste().GetItem(0);
  EXPECT_EQ(lGap.GetX(), 60000);
  EXPECT_EQ(lGap.GetY(), 20000);
  EXPECT_FALSE(lGap.GetIsReusable());
  EXPECT_EQ(theUsed.GetTechnologicalWasteField(), 40000LL * 20000);
}

TEST_F(VelmarExport, RefusesValuesBeyondTheUsedSheetAndPiecesOfNoFormat) {
  theLayout.Strips = {Strip(0, 0, 0)};
  // The used sheet holds 32-bit values. 3000000000 lies above their range, and the -2147483649
  // below is one less than their smallest. Each bad value is cleared before the next is tried, so
  // every message has a single cause.
  theLayout.Waste = {{0, 20000, 3000000000LL, 10000}};
  EXPECT_EQ(Refusal(), "Velmar layout value 3000000000 does not fit the used sheet");
  theLayout.Waste.clear();
  theLayout.Cuts = {{vcdHorizontal, 0, -2147483649LL, 10, -2147483649LL}};
  EXPECT_EQ(Refusal(), "Velmar layout value -2147483649 does not fit the used sheet");
  theLayout.Cuts.clear();
  thePieces.push_back(std::make_unique<TKvVelmarPiece>(77, 100000, 20000, 1, 0, 1.0, true, 1.0, 0.0));
  theLayout.Strips.push_back(Strip(100000, 0, 2));
  EXPECT_EQ(Refusal(), "Velmar layout names piece 77, which is not among the pieces of this run");
  // The try's formats are the second place to look.
  TVelmarFormatsById lTry{{77, theFormats[1]}};
  theContext.TryFormats = &lTry;
  EXPECT_EQ(Refusal(), "");
}

TEST_F(VelmarExport, APublishedLayoutIsReplacedOnlyByOneThatPlacesAPiece) {
  theLayout.Strips = {Strip(0, 0, 0)};
  std::vector<std::string> lWarnings;
  const auto lWarn = [&](const std::string& aText) { lWarnings.push_back(aText); };
  ASSERT_TRUE(PublishVelmarLayout(theLayout, theContext, theUsed, lWarn));
  EXPECT_EQ(theUsed.GetUsedFormats().Count(), 1);
  // Waste and cuts alone do not replace it.
  TKvVelmarCandidate lEmpty = theLayout;
  lEmpty.Strips.clear();
  lEmpty.Waste = {{0, 0, 100, 100}};
  lEmpty.Cuts = {{vcdVertical, 100, 0, 100, 100}};
  EXPECT_FALSE(PublishVelmarLayout(lEmpty, theContext, theUsed, lWarn));
  EXPECT_EQ(theUsed.GetUsedFormats().Count(), 1);
  // Still 0: the waste and cuts of the refused layout must not end up beside the pieces of the
  // earlier one.
  EXPECT_EQ(theUsed.GetWaste().Count(), 0);
  EXPECT_EQ(theUsed.GetStoredCuts().Count(), 0);
  // One warning in all, so the first, successful publication gave none.
  ASSERT_EQ(lWarnings.size(), 1u);
  EXPECT_NE(lWarnings[0].find("places no piece"), std::string::npos);
}

namespace {

std::shared_ptr<TFormat> Format(std::int64_t aId, const std::string& aData = "") {
  auto lFormat = std::make_shared<TFormat>();
  lFormat->SetId(aId);
  lFormat->SetLength(100000);
  lFormat->SetWidth(20000);
  if (!aData.empty()) lFormat->GetAlgorithmData()->SetData(aData);
  return lFormat;
}

// Rotations are in tenths of a degree, so 900 is a quarter turn. A null format is allowed and
// stands for a piece that the belt list has to skip.
std::unique_ptr<TKvAlgorithmPiece> Piece(const std::shared_ptr<IFormat>& aFormat, std::uint16_t aRotation = 0,
                                         std::int64_t aWeight = 1, bool aCanRotate = true) {
  return std::make_unique<TKvAlgorithmPiece>(
      aFormat, false, aRotation, aCanRotate ? TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate) : 0,
      900, aWeight, 0, 0);
}

// The values differ from those that the pieces' own data sets in the tests, so it can be told
// which of the two a belt has taken.
TVelmarMaterialConfig SpliceMaterial() {
  TVelmarMaterialConfig lMaterial;
  lMaterial.SpliceCode = "lap";
  lMaterial.SpliceBeltAllowance = 300;
  lMaterial.SetAllow = true;
  lMaterial.SetBaseExtra = 40;
  return lMaterial;
}

}  // namespace

TEST(VelmarPieceList, EqualPiecesMergeIntoOneBeltWithAQuantity) {
  const auto lA = Format(1);
  const auto lB = Format(2);
  TKvAlgorithmPieces lPieces;
  lPieces.Add(Piece(lA));
  lPieces.Add(Piece(lA));
  lPieces.Add(Piece(lA, 0, 5));         // another weight
  lPieces.Add(Piece(lA, 0, 1, false));  // not free to turn
  lPieces.Add(Piece(lB, 2700));
  lPieces.Add(Piece(lB, 900));
  lPieces.Add(Piece(nullptr));
  // Starts with an entry that belongs to no piece, to show that the map is emptied before it is
  // filled.
  TVelmarFormatsById lFormats{{99, lA}};
  const auto lBelts = BuildVelmarPieces(&lPieces, SpliceMaterial(), true, lFormats);
  // Seven pieces make four belts: the first two merge, another weight and a missing freedom to
  // turn each keep a piece apart, the two turned ones merge, and the piece without a format is
  // dropped.
  ASSERT_EQ(lBelts->Count(), 4);
  EXPECT_EQ((*lBelts)[0].Quantity, 2);
  EXPECT_EQ((*lBelts)[1].Quantity, 1);
  EXPECT_EQ((*lBelts)[2].Quantity, 1);
  EXPECT_FALSE((*lBelts)[2].CanRotate);
  const TKvVelmarPiece& lTurned = (*lBelts)[3];
  EXPECT_EQ(lTurned.Quantity, 2) << "2700 and 900 are both a quarter turn";
  EXPECT_TRUE(lTurned.InputDimSwapped);
  // The format is 100000 x 20000; a quarter turn in the input swaps the two, and InputDimSwapped
  // records it for the export.
  EXPECT_EQ(lTurned.PieceLength, 20000);
  EXPECT_EQ(lTurned.PieceWidth, 100000);
  EXPECT_EQ(lFormats.size(), 2u) << "refilled with the run's formats";
  EXPECT_DOUBLE_EQ((*lBelts)[0].Weight, 1.0);
  EXPECT_DOUBLE_EQ((*lBelts)[1].Weight, 500.0) << "weights rescaled";
  EXPECT_FALSE(BuildVelmarPieces(&lPieces, SpliceMaterial(), false, lFormats)->operator[](0).CanRotate)
      << "a 1D material never turns a belt";
}

TEST(VelmarPieceList, BeltsTakeTheMaterialSettingsAndTheirFormatsOverrides) {
  TKvAlgorithmPieces lPieces;
  lPieces.Add(Piece(Format(1)));
  lPieces.Add(Piece(Format(2, R"({"velmar": {"splice": {"code": "butt", "perBeltAllowance": 5},
      "set": {"allow": false, "setBaseExtra": 2}, "production_order_id": "A", "productionOrderId": "B"}})")));
  lPieces.Add(Piece(Format(3, R"({"velmar": {"production_order_id": "A"}})")));
  TVelmarFormatsById lFormats;
  const auto lBelts = BuildVelmarPieces(&lPieces, SpliceMaterial(), true, lFormats);
  ASSERT_EQ(lBelts->Count(), 3);
  const TKvVelmarPiece& lPlain = (*lBelts)[0];
  EXPECT_EQ(lPlain.SpliceCode, "lap");
  EXPECT_EQ(lPlain.SpliceBeltAllowance, 300);
  EXPECT_TRUE(lPlain.AllowSet);
  EXPECT_EQ(lPlain.SetBaseExtra, 40);
  const TKvVelmarPiece& lOwn = (*lBelts)[1];
  EXPECT_EQ(lOwn.SpliceCode, "butt");
  // The piece data gives millimetres, so 5 becomes 500 hundredths, whereas the record of the
  // material already holds internal units.
  EXPECT_EQ(lOwn.SpliceBeltAllowance, 500);
  EXPECT_FALSE(lOwn.AllowSet);
  EXPECT_EQ(lOwn.SetBaseExtra, 200);
  EXPECT_EQ(lOwn.ProductionOrderId, "B") << "the second key wins";
  EXPECT_EQ((*lBelts)[2].ProductionOrderId, "A");
}

TEST(VelmarPieceList, APieceGroupIsTakenApartIntoItsMembers) {
  auto lMaterial = std::make_shared<TMaterial>();
  auto lGroup = std::make_unique<TKvPieceGroup>(lMaterial, 100000, 40000, 0, true);
  lGroup->Add(std::make_unique<TKvPieceGroupItem>(Piece(Format(1)), 0, 0, 0, false));
  lGroup->Add(std::make_unique<TKvPieceGroupItem>(Piece(Format(2)), 0, 20000, 0, false));
  TKvAlgorithmPieces lPieces;
  auto lVirtual = Piece(lGroup->GetGroupFormat());
  // The piece gets a plain pointer, so the group has to outlive the list. It is declared before
  // lPieces and therefore destroyed after it.
  lVirtual->SetPieceGroup(lGroup.get());
  lPieces.Add(std::move(lVirtual));
  TVelmarFormatsById lFormats;
  const auto lBelts = BuildVelmarPieces(&lPieces, SpliceMaterial(), true, lFormats);
  ASSERT_EQ(lBelts->Count(), 2);
  EXPECT_EQ((*lBelts)[0].Id, 1);
  EXPECT_EQ((*lBelts)[1].Id, 2);
  // The map of the try keeps the format of the group itself, while the belts and the run's formats
  // come from its members.
  EXPECT_EQ(VelmarTryFormats(&lPieces).count(lGroup->GetGroupFormat()->GetId()), 1u);
  // A missing list is valid input: it gives no belts and also empties the map filled by the call
  // before.
  EXPECT_EQ(BuildVelmarPieces(nullptr, SpliceMaterial(), true, lFormats)->Count(), 0);
  EXPECT_TRUE(lFormats.empty());
}

TEST_F(VelmarExport, ATurnedBeltGoesBackInTheTurnOfItsPiece) {
  TKvAlgorithmPieces lPieces;
  lPieces.Add(Piece(theFormats[1], 2700));
  TVelmarFormatsById lFormats;
  const auto lBelts = BuildVelmarPieces(&lPieces, SpliceMaterial(), true, lFormats);
  theContext.RunFormats = &lFormats;
  struct TCase {
    bool Rotated;
    std::uint16_t Rotation;
  };
  // The piece came in turned, so its belt has length and width swapped. Rotating the belt in the
  // layout undoes that and gives 0; leaving it as it is gives 900, even though the piece itself
  // said 2700.
  for (const TCase c : {TCase{true, 0}, TCase{false, 900}}) {
    TVelmarStrip s = VelmarStrip(0, 0, 100000, 20000);
    s.Blocks[0].Members.push_back({&(*lBelts)[0], 0, 0, 100000, 20000, c.Rotated});
    theLayout.Strips = {s};
    ASSERT_TRUE(Export());
    EXPECT_EQ(theUsed.GetUsedFormats().GetItem(0)->theRotation, c.Rotation) << c.Rotated;
  }
}

// The chain the adapter will run, on a roll with a stock hole: the records and belts built from the project, one
// optimiser run under a work cap, every better layout published; the layout published last passes the layout
// checker with the strip cut rule, and every belt is placed.
TEST(VelmarAdapterChain, ARunsLayoutPublishedFromTheProjectPassesTheChecker) {
  const KvConfigTest::TInstalledConfig lConfig;
  const TLayoutFixture lFixture(belt_roll_layouts::cInput);
  const std::shared_ptr<ISheet> lSheet = lFixture.Sheet(100);
  const std::shared_ptr<IMaterial> lMaterial = lSheet->GetMaterial();
  const TVelmarDeviceConfig lDevice = BuildVelmarDeviceConfig(lMaterial->GetDevice().get());
  const TVelmarMaterialConfig lMaterialRecord = BuildVelmarMaterialConfig(lMaterial.get(), &lConfig);
  const TVelmarRollConfig lRoll = BuildVelmarRollConfig(lSheet);
  TTryConfig lTry;
  lTry.theMaxSheetCombsOn = true;
  lTry.theMaxSheetCombs = 20000000;
  const TVelmarOptimizerConfig lOptimizerConfig = BuildVelmarOptimizerConfig(&lTry, &lConfig, vopNormal);
  TKvAlgorithmPieces lPieces;
  for (const auto& [lId, lCount] : {std::pair{1, 3}, std::pair{2, 2}})
    for (int i = 0; i < lCount; ++i) lPieces.Add(Piece(lFixture.Piece(lId), 0, 1, false));
  TVelmarFormatsById lRunFormats;
  const auto lBelts = BuildVelmarPieces(&lPieces, lMaterialRecord, true, lRunFormats);
  // The settings are checked before the optimiser is built. The splice check also takes the belts,
  // because a piece can override the splice settings of the material.
  ValidateRollEdging(lRoll, lMaterialRecord, lDevice);
  ValidateKerf(lMaterialRecord.Kerf);
  ValidateSpliceSettings(lMaterialRecord, *lBelts);
  const TVelmarFormatsById lTryFormats = VelmarTryFormats(&lPieces);
  // Answers each lookup with null, so environment variables set on the machine cannot change the
  // run.
  const TVelmarGetEnv lNoEnv = [](const char*) -> const char* { return nullptr; };
  TKvVelmarOptimizer lOptimizer(*lBelts, lOptimizerConfig, lDevice, lMaterialRecord, lRoll,
                                ReadVelmarOptimizerSwitches(lNoEnv), ReadVelmarSwitches(lNoEnv));
  lOptimizer.SetRunEnvironment(lNoEnv);
  lOptimizer.SetTraceSink([](const std::string&) {});
  TUsedSheet lPublished(nullptr, -1);
  int lPublications = 0;
  lOptimizer.SetOnFoundBetter([&](const TKvVelmarCandidate& aLayout) {
    // Counts just the layouts that were really taken over. Each success replaces the one before,
    // so lPublished ends with the last.
    lPublications += PublishVelmarLayout(aLayout, {lSheet, &lRunFormats, &lTryFormats}, lPublished) ? 1 : 0;
  });
  lOptimizer.Run();
  ASSERT_GT(lPublications, 0);
  // Three belts of piece 1 and two of piece 2.
  EXPECT_EQ(lPublished.GetUsedFormats().Count(), 5);
  const std::vector<TLayoutFault> lFaults = TLayoutChecker(lFixture.Module()).CheckSheet(lPublished);
  EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults) << PublishedLayoutText(lPublished);
}

namespace {

// The adapter configured for the roll with a top-left hole and its five belts, one try under a work cap; the events
// it fires are counted.
class VelmarAdapter : public testing::Test {
 protected:
  VelmarAdapter() {
    theTry.theMaxSheetCombsOn = true;
    theTry.theMaxSheetCombs = 20000000;
    for (const auto& [lId, lCount] : {std::pair{1, 3}, std::pair{2, 2}})
      for (int i = 0; i < lCount; ++i) thePieces.Add(Piece(theFixture.Piece(lId), 0, 1, false));
    theAlgorithm.SetOnProgress([this](TKvAlgorithm*) { ++theProgress; });
    theAlgorithm.SetOnFinished([this](TKvAlgorithm*) { ++theFinished; });
    theAlgorithm.SetOnFoundBetter([this](TKvAlgorithm*) { ++theFoundBetter; });
    theAlgorithm.SetOnReadyForSuspend([this](TKvAlgorithm*) { ++theReadyForSuspend; });
  }

  void Configure() { theAlgorithm.Configure(theSheet, theTry, thePieces, -1); }

  const KvConfigTest::TInstalledConfig theConfig;
  // Has to stay ahead of theSheet, which is initialised from it: members are initialised in the
  // order of their declaration.
  const TLayoutFixture theFixture{belt_roll_layouts::cInput};
  const std::shared_ptr<ISheet> theSheet = theFixture.Sheet(100);
  TTryConfig theTry;
  TKvAlgorithmPieces thePieces;
  TKvVelmarAlgorithm theAlgorithm{nullptr};
  int theProgress = 0;
  int theFinished = 0;
  int theFoundBetter = 0;
  int theReadyForSuspend = 0;
};

}  // namespace

TEST_F(VelmarAdapter, ARunPublishesItsBetterLayoutsAndEndsWithProgressAndFinished) {
  Configure();
  theAlgorithm.Run();
  EXPECT_GT(theFoundBetter, 0);
  EXPECT_EQ(theFinished, 1);
  // A run that is cancelled before it starts already reports progress twice, so two is the least
  // to expect here; the number of reports in between depends on the time the search takes.
  EXPECT_GE(theProgress, 2);
  EXPECT_GT(theAlgorithm.GetCombinationCount(), 0u);
  EXPECT_EQ(theAlgorithm.GetProgressPercent(), 100.0);
  EXPECT_EQ(theAlgorithm.GetUsedSheet().GetUsedFormats().Count(), 5);
  const std::vector<TLayoutFault> lFaults = TLayoutChecker(theFixture.Module()).CheckSheet(theAlgorithm.GetUsedSheet());
  EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults);
}

// The worker may cancel before its thread reaches Run: that Run ends at once, without a layout, and still says it
// ended. Only a new configuration or a reset forgets the cancel.
TEST_F(VelmarAdapter, ACancelBeforeRunHoldsUntilTheNextConfiguration) {
  Configure();
  theAlgorithm.Cancel();
  theAlgorithm.Run();
  EXPECT_EQ(theAlgorithm.GetUsedSheet().GetUsedFormats().Count(), 0);
  EXPECT_EQ(theFoundBetter, 0);
  EXPECT_EQ(theFinished, 1);
  EXPECT_EQ(theProgress, 2);
  EXPECT_EQ(theAlgorithm.GetCombinationCount(), 0u);

  // The same two calls in the other order: Configure after Cancel forgets the cancel, so this run
  // places all five belts.
  theAlgorithm.Cancel();
  Configure();
  theAlgorithm.Run();
  EXPECT_EQ(theAlgorithm.GetUsedSheet().GetUsedFormats().Count(), 5);

  theAlgorithm.Cancel();
  theAlgorithm.Reset();
  EXPECT_EQ(theAlgorithm.GetUsedSheet().GetUsedFormats().Count(), 0);
  // Set afresh after the reset, so the run below does not depend on whether Reset keeps its
  // handlers.
  theAlgorithm.SetOnFoundBetter([this](TKvAlgorithm*) { ++theFoundBetter; });
  Configure();
  theAlgorithm.Run();
  EXPECT_EQ(theAlgorithm.GetUsedSheet().GetUsedFormats().Count(), 5);
}

TEST_F(VelmarAdapter, WhatTheBeltRollCannotHonourStopsTheRunWithItsMessage) {
  // 10 hundredths are the 0.1 mm named in the message. The kerf is set before Configure, and the
  // refusal comes from Run.
  std::dynamic_pointer_cast<TMaterial>(theSheet->GetMaterial())->SetKerf(10);
  Configure();
  try {
    theAlgorithm.Run();
    ADD_FAILURE() << "a kerf of 0.1 mm ran";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "material.kerf is 0.100 mm. Velmar does not support a kerf (cuts are ideal lines); set material.kerf to "
              "0.");
  }
  // A refused run leaves Run by its exception and reports no end, unlike a cancelled run, which
  // does fire the finished event.
  EXPECT_EQ(theFinished, 0);
  EXPECT_EQ(theAlgorithm.GetUsedSheet().GetUsedFormats().Count(), 0);
}

// Reports 0 and 50 ms apart fire one event, a third at 120 ms the second; the first report of a run fires even at
// tick 0. The combination count follows every report (none below 0).
TEST_F(VelmarAdapter, WorkReportsFireProgressAtMostEvery100Ms) {
  std::uint64_t lTick = 0;
  theAlgorithm.SetClock([&] { return lTick; });
  for (const auto& [lAt, lWork] : {std::pair{0, 10}, std::pair{50, 20}, std::pair{120, -5}}) {
    lTick = static_cast<std::uint64_t>(lAt);
    theAlgorithm.WorkProgress(lWork);
  }
  EXPECT_EQ(theProgress, 2);
  EXPECT_EQ(theAlgorithm.GetCombinationCount(), 0u);
  // The last event fired at 120, so 219 is 99 ms later and one too early for the next. The count
  // still moves to 7: it takes over the reported value and does not add to it.
  lTick = 219;
  theAlgorithm.WorkProgress(7);
  EXPECT_EQ(theProgress, 2);
  EXPECT_EQ(theAlgorithm.GetCombinationCount(), 7u);
}

TEST_F(VelmarAdapter, ASuspendRequestIsAnsweredAtAWorkReportUnlessACancelIsPending) {
  theAlgorithm.RequestSuspend();
  theAlgorithm.Cancel();
  theAlgorithm.WorkProgress(1);
  EXPECT_EQ(theReadyForSuspend, 0);
  // The pending cancel holds the answer back but does not use up the request, so it can still be
  // answered after the next Configure.
  EXPECT_TRUE(theAlgorithm.IsSuspendRequested());
  Configure();  // forgets the cancel, not the suspension
  theAlgorithm.WorkProgress(2);
  EXPECT_EQ(theReadyForSuspend, 1);
  EXPECT_FALSE(theAlgorithm.IsSuspendRequested());
  // The request was used up by the answer before, so a further report fires nothing.
  theAlgorithm.WorkProgress(3);
  EXPECT_EQ(theReadyForSuspend, 1);
}

TEST(VelmarAdapterPurpose, TheThreePurposesAreTakenAnyOtherValueLeavesIt) {
  TKvVelmarAlgorithm lAlgorithm(nullptr);
  // The order matters: the unknown value 7 comes right after sopRefine, so an algorithm that fell
  // back to its normal purpose would be noticed.
  const std::pair<TSheetOptimizationPurpose, TVelmarOptimizationPurpose> lCases[] = {
      {sopRefine, vopRefine},
      {static_cast<TSheetOptimizationPurpose>(7), vopRefine},
      {sopFromEmpty, vopFromEmpty},
      {sopNormal, vopNormal}};
  for (const auto& [lGiven, lExpected] : lCases) {
    lAlgorithm.SetSheetOptimizationPurpose(lGiven);
    EXPECT_EQ(lAlgorithm.GetOptimizationPurpose(), lExpected) << static_cast<int>(lGiven);
  }
  lAlgorithm.SetSheetOptimizationPurpose(sopFromEmpty);
  lAlgorithm.Reset();
  EXPECT_EQ(lAlgorithm.GetOptimizationPurpose(), vopNormal);
}

TEST(VelmarAdapterRegistration, TheBuiltinAlgorithmsMakeVelmarWithoutAMinimumCutSize) {
  // Has to come first, because CreateAlgorithm finds the algorithm by its name.
  RegisterBuiltinAlgorithms();
  const std::unique_ptr<TKvAlgorithm> lAlgorithm = TdmCommonBase::CreateAlgorithm("velmar", nullptr);
  EXPECT_NE(dynamic_cast<TKvVelmarAlgorithm*>(lAlgorithm.get()), nullptr);
  EXPECT_FALSE(TKvAlgorithm::AlgorithmRequiresPieceMinCutSize("velmar"));
  EXPECT_TRUE(TKvAlgorithm::AlgorithmSupportsSheetOptimizationPurpose("velmar"));
}
