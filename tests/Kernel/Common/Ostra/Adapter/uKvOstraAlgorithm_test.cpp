// The adapter's configuration step: what it refuses and how it fills the optimiser's input.
#include "Ostra/Adapter/uKvOstraAlgorithm.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "Json/uKvJsonText.h"
#include "Kernel/Common/Ostra/OstraTestFixture.h"
#include "Layout/uCuts.h"
#include "Layout/uUsedFormats.h"
#include "Layout/uUsedSheets.h"
#include "Layout/uWaste.h"
#include "Ostra/Search/uKvOstraLearnedScore.h"
#include "Settings/uTryConfigs.h"
#include "support/KvConfigTestSupport.h"
#include "support/LayoutFixture.h"
#include "uZrExceptions.h"

namespace {

// A board of 1000 x 500 mm with a 4 mm kerf and three pieces; the texts add members to the device, the material
// and the stock item.
std::string Input(const std::string& aDevice = "", const std::string& aMaterial = "", const std::string& aStock = "") {
  return R"({"defaultUnits": {"length": "mm"},
    "devices": [{"id": 1, "title": "Saw", "materialKind": "2d")" +
         aDevice + R"(}],
    "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                   "canRotate": true)" +
         aMaterial + R"(}],
    "stock": [{"id": 100, "materialId": 10, "length": 1000, "width": 500, "quantity": 1)" +
         aStock + R"(}],
    "pieces": [{"id": 1, "materialId": 10, "length": 100, "width": 50, "quantity": 1},
               {"id": 2, "materialId": 10, "length": 600, "width": 300, "quantity": 1},
               {"id": 3, "materialId": 10, "length": 400, "width": 200, "quantity": 1}]})";
}

class OstraAlgorithmTest : public testing::Test {
 public:
  // Configures theAlgorithm on stock item 100 of aInput with pieces 1, 2, 3 in that order; the text of the
  // refusal, or "".
  std::string Configure(const std::string& aInput, std::int32_t aCutShiftTotalLimit = 3,
                        const std::function<void(ISheet&)>& aChange = {}) {
    Load(aInput);
    // What the loader itself refuses is set on the loaded model.
    if (aChange) aChange(*theFixture->Sheet(100));
    thePieces = std::make_unique<TKvAlgorithmPieces>(true);
    for (const std::int64_t lId : {1, 2, 3})
      thePieces->Add(std::make_unique<TKvAlgorithmPiece>(theFixture->Piece(lId), false, 0, 0, 900, lId, 0, 0));
    try {
      theAlgorithm.Configure(theFixture->Sheet(100), theTry, *thePieces, aCutShiftTotalLimit);
    } catch (const Exception& e) {
      return e.what();
    }
    return "";
  }

  // A fixture installs its module and puts the one before it back when it ends, so the old fixture must end before
  // the new one starts: the other order leaves the kernel pointing at a module that is gone.
  void Load(const std::string& aInput) {
    thePieces.reset();
    theFixture.reset();
    theFixture = std::make_unique<TLayoutFixture>(aInput);
  }

  void SetOptions(const std::string& aOstra) {
    theConfig.GetInternals()->CustomAlgorithmOptions = TKvJsonText::Parse(R"({"ostra": )" + aOstra + "}");
  }

  const TKvConfiguration& Config() { return theAlgorithm.GetOptimizer().GetConfiguration(); }

  KvConfigTest::TInstalledConfig theConfig;
  TTryConfig theTry;
  std::unique_ptr<TLayoutFixture> theFixture;
  std::unique_ptr<TKvAlgorithmPieces> thePieces;
  TKvOstraAlgorithm theAlgorithm{nullptr};
};

}  // namespace

// Each refusal with its text; those of the material, the holes and the saw are assertion failures that name the
// adapter's unit after the message.
TEST_F(OstraAlgorithmTest, ConfigureRefusesWhatTheFamilyCannotHonour) {
  const std::string lAssertion = std::string(" ") + TKvOstraAlgorithm::cUnit + ":";
  struct TCase {
    const char* theName;
    std::string theInput;
    std::string theMessage;  // the text starts with it; "" accepted
    std::function<void(ISheet&)> theChange = {};
  };
  const auto lEdging = [](std::int32_t aLeft, std::int32_t aBottom) {
    return [=](ISheet& aSheet) {
      aSheet.GetEdging()->SetWest(aLeft);
      aSheet.GetEdging()->SetSouth(aBottom);
    };
  };
  const TCase lCases[] = {
      {"stack cutting", Input("", R"(, "stackCutting": {"enabled": true})"),
       "Ostra does not support stack cutting, including same-stock grouping; disable material.stackCutting." +
           lAssertion},
      {"edge cuts", Input("", R"(, "allowEdgeCuts": true)"),
       "Ostra does not support edge-cut overflow; disable material.allowEdgeCuts." + lAssertion},
      {"holes", Input("", "", R"(, "holes": [{"x": 600, "y": 0, "length": 10, "width": 10}])"),
       "Ostra does not support stock holes; remove stock.holes from stock item 100." + lAssertion},
      {"cut distance", Input(R"(, "minCutDistance": 5)"),
       "Ostra optimizer does not support MinCutDistance; it must be unset." + lAssertion},
      {"edge distance of the material", Input("", R"(, "minEdgeDistance": {"bottom": 2})"),
       "Ostra optimizer does not support nonzero effective MinEdgeDistance values." + lAssertion},
      {"left edging below the cut size", Input(R"(, "minCutSize": 10)"),
       "EdgingLeft (500) < MinCutWidth (1000): LAYOUT_RULES rule 45 forbids sub-MinCutWidth edge-trim strips.",
       lEdging(500, 0)},
      {"bottom edging below the cut size", Input(R"(, "minCutSize": 10)"),
       "EdgingBottom (900) < MinCutWidth (1000): LAYOUT_RULES rule 45 forbids sub-MinCutWidth edge-trim strips.",
       lEdging(1000, 900)},
      {"edging of the cut size", Input(R"(, "minCutSize": 10)", "", R"(, "edging": {"left": 10, "top": 0})"), ""},
      {"edging without a cut size", Input("", "", R"(, "edging": {"left": 1})"), ""},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    const std::string lMessage = Configure(c.theInput, 3, c.theChange);
    if (c.theMessage.empty()) {
      EXPECT_EQ(lMessage, "");
    } else {
      EXPECT_EQ(lMessage.rfind(c.theMessage, 0), 0u) << lMessage;
    }
  }
}

// Settings refused at configuration, in the configuration step's wording.
TEST_F(OstraAlgorithmTest, BadSettingsEndTheConfiguration) {
  struct TCase {
    const char* theOptions;
    const char* theMessage;
  };
  const TCase lCases[] = {
      {R"({"mlPruneDenominator": 0})", "ostra.mlPruneDenominator must be > 0"},
      {R"({"machine": {"enabled": true, "workspace": {"minX": 4000, "maxX": 3550}}})",
       "ostra.machine rects must have maxX>minX and maxY>minY"},
      {R"({"sameStockGroupingExponent": 5})",
       "config.internals.algorithms.ostra.sameStockGroupingExponent must be an integer from 1 through 4."},
      {R"({"tuning": {"minRootSliceTime": -1}})",
       "ostra.tuning.minRootSliceTime is outside the supported millisecond range."},
      // The rectangles of a disabled machine are not looked at here.
      {R"({"machine": {"workspace": {"minX": 4000, "maxX": 3550}}})", ""},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theOptions);
    SetOptions(c.theOptions);
    EXPECT_EQ(Configure(Input()), c.theMessage);
  }
}

// The sheet, the saw, the material and the settings in the configuration, in hundredths of a millimetre.
TEST_F(OstraAlgorithmTest, TheConfigurationCarriesSheetSawMaterialAndSettings) {
  SetOptions(R"({"hardTimeLimit": 1.5, "maxThreads": 3, "mlPruneMinKeep": 5, "defectClusterAlpha": 0.25})");
  ASSERT_EQ(
      Configure(Input(R"(, "minCutSize": 10, "edgingCuts": "verticalFirst", "originEdgingCuts": "twoFullCuts")", "",
                      R"(, "edging": {"left": 10, "top": 20, "right": 30, "bottom": 40},
                                 "defects": [{"x": 100, "y": 50, "length": 20, "width": 10}])"),
                -1, [](ISheet& aSheet) { aSheet.GetMaterial()->SetCutExcess(300); }),
      "");
  const TKvConfiguration& c = Config();
  EXPECT_EQ(c.SheetLength, 100000);
  EXPECT_EQ(c.SheetWidth, 50000);
  EXPECT_EQ(c.SheetField, std::int64_t{100000} * 50000);
  EXPECT_EQ(c.Kerf, 400);
  EXPECT_EQ(c.MinCutWidth, 1000);
  EXPECT_EQ(c.EdgingCuts, ecVerticalFirst);
  EXPECT_TRUE(c.EdgingFullLeftTopCuts);
  EXPECT_EQ((std::vector<std::int32_t>{c.EdgingLeft, c.EdgingTop, c.EdgingRight, c.EdgingBottom}),
            (std::vector<std::int32_t>{1000, 2000, 3000, 4000}));
  EXPECT_EQ(c.CutExcess, 300);
  EXPECT_EQ(c.CutShiftTotalLimit, 2147483647) << "a negative total limit is no limit";
  EXPECT_FALSE(c.AllowEdgeCuts);
  EXPECT_TRUE(c.HasDefects);
  ASSERT_EQ(c.Defects.size(), 1u);
  EXPECT_EQ(c.Defects[0].MinX, 10000);
  EXPECT_EQ(c.Defects[0].MaxX, 12000);
  EXPECT_EQ(c.Defects[0].MaxY, 6000);
  EXPECT_DOUBLE_EQ(c.HardTimeLimitSeconds, 1.5);
  EXPECT_DOUBLE_EQ(c.DefectClusterAlpha, 0.25);
  EXPECT_FALSE(c.SameStockGroupingEnabled);
  EXPECT_EQ(c.Tuning, DefaultTuning());
  EXPECT_EQ(theAlgorithm.GetOptimizer().GetHardLimitMs(), 1500);
  EXPECT_EQ(theAlgorithm.GetOptimizer().theMaxThreads, 3);
  EXPECT_TRUE(theAlgorithm.GetOptimizer().theCallingThreadBudgeted);
  EXPECT_EQ(theAlgorithm.GetOptimizer().GetMlPruneRatio(), (TKvOstraMlPrune{1, 3, 5}));
  EXPECT_EQ(theAlgorithm.GetOptimizer().GetTotalWeight(), 6u);
  EXPECT_EQ(theAlgorithm.GetOptimizer().GetTotalField(), std::int64_t{50000000} + 1800000000 + 800000000);
  EXPECT_FALSE(theAlgorithm.GetCostCriterion());
}

// The pieces' order: input order under the learned level, else larger weight first under the grouping levels
// and larger area first otherwise. The hard limit falls back to the try's sheet time when that is on.
TEST_F(OstraAlgorithmTest, PieceOrderAndTheHardLimitFollowTheTry) {
  struct TCase {
    const char* theName;
    TOptimizationLevels theLevels;
    std::vector<std::int64_t> theOrder;  // format ids
    bool thePreserve;
  };
  // Weights are the ids (1, 2, 3); areas 100 x 50, 600 x 300, 400 x 200 mm.
  const TCase lCases[] = {
      {"learned", {olAI, olAdaptive}, {1, 2, 3}, true},
      {"by weight", {olEqualAndMoreEqual}, {3, 2, 1}, false},
      {"by area", {olPredict}, {2, 3, 1}, false},
  };
  theTry.theMaxSheetTimeOn = true;
  theTry.theMaxSheetTimeS = 30;
  for (const TCase& k : lCases) {
    SCOPED_TRACE(k.theName);
    theTry.theOptimizationLevels = k.theLevels;
    ASSERT_EQ(Configure(Input()), "");
    const TKvOstraPieces& p = *theAlgorithm.GetOptimizer().GetMyPieces();
    ASSERT_EQ(p.Count(), 3);
    std::vector<std::int64_t> lOrder;
    for (std::int32_t i = 0; i < p.Count(); ++i) lOrder.push_back(p[i]->GetPiece()->GetFormat()->GetId());
    EXPECT_EQ(lOrder, k.theOrder);
    EXPECT_EQ(Config().PreserveInputOrder, k.thePreserve);
    EXPECT_EQ(theAlgorithm.GetOptimizer().GetHardLimitMs(), 30000);
  }
  theTry.theMaxSheetTimeOn = false;
  ASSERT_EQ(Configure(Input()), "");
  EXPECT_EQ(theAlgorithm.GetOptimizer().GetHardLimitMs(), 0);
  // The learned switch follows the option at every configuration.
  SetOptions(R"({"mlEmbedded": false})");
  ASSERT_EQ(Configure(Input()), "");
  EXPECT_FALSE(ostra::IsMlEmbedded());
  SetOptions("{}");
  ASSERT_EQ(Configure(Input()), "");
  EXPECT_TRUE(ostra::IsMlEmbedded());
}

// Reset lets go of the attempt and of a cancel request; cancel reaches the optimiser.
TEST_F(OstraAlgorithmTest, ResetAndCancel) {
  ASSERT_EQ(Configure(Input()), "");
  theAlgorithm.Cancel();
  EXPECT_TRUE(theAlgorithm.GetOptimizer().IsCancelled());
  theAlgorithm.Reset();
  EXPECT_FALSE(theAlgorithm.GetOptimizer().IsCancelled());
  EXPECT_EQ(theAlgorithm.GetOptimizer().GetMyPieces(), nullptr);
}

// A square format lies turned only when the search turned it: its extents alone would call every square turned,
// which on a material without turning means cutting it across the grain.
TEST_F(OstraAlgorithmTest, ASquarePieceIsExportedTurnedOnlyWhenItWasPlacedTurned) {
  std::string lInput = Input();
  const std::string lSmall = R"("length": 100, "width": 50)";
  lInput.replace(lInput.find(lSmall), lSmall.size(), R"("length": 100, "width": 100)");
  theTry.theOptimizationLevels = {olAI};
  ASSERT_EQ(Configure(lInput), "");
  const TKvOstraOptimizer& o = theAlgorithm.GetOptimizer();
  for (const bool lRotated : {false, true}) {
    SCOPED_TRACE(lRotated);
    TKvOstraCandidate c(*o.GetMyPieces(), &o.GetConfiguration());
    ASSERT_TRUE(c.AddPiece(o.GetMyPieces()->GetItem(0), 0, 0, lRotated, cdVertical, false, 0));
    theAlgorithm.ExportCandidate(c);
    const TUsedFormats& f = theAlgorithm.GetUsedSheet().GetUsedFormats();
    ASSERT_EQ(f.Count(), 1);
    EXPECT_EQ(f.GetItem(0)->theFormat->GetId(), 1);
    EXPECT_EQ(f.GetItem(0)->theRotation, lRotated ? 900 : 0);
  }
}

// A better layout becomes the used sheet: its pieces (a piece lying across its format turned by 900), its waste,
// its cuts as lines; OnFoundBetter fires once per layout with pieces.
TEST_F(OstraAlgorithmTest, AnExportedLayoutBecomesTheUsedSheet) {
  theTry.theOptimizationLevels = {olAI};
  ASSERT_EQ(Configure(Input()), "");
  int lReports = 0;
  theAlgorithm.SetOnFoundBetter([&](void*) { ++lReports; });
  const TKvOstraOptimizer& o = theAlgorithm.GetOptimizer();
  TKvOstraCandidate c(*o.GetMyPieces(), &o.GetConfiguration());
  // The pieces in input order: 100 x 50, 600 x 300, 400 x 200 mm; the small one goes in turned.
  ASSERT_TRUE(c.AddPiece(o.GetMyPieces()->GetItem(1), 0, 0, false, cdVertical, false, 0));
  ASSERT_TRUE(c.AddPiece(o.GetMyPieces()->GetItem(0), 0, 0, true, cdVertical, false, 0));
  theAlgorithm.ExportCandidate(c);
  EXPECT_EQ(lReports, 1);
  const TUsedSheet& u = theAlgorithm.GetUsedSheet();
  EXPECT_EQ(u.GetSheet(), theFixture->Sheet(100));
  const TUsedFormats& f = u.GetUsedFormats();
  ASSERT_EQ(f.Count(), 2);
  EXPECT_EQ(f.GetItem(0)->theFormat->GetId(), 2);
  EXPECT_EQ(f.GetItem(0)->theRotation, 0);
  EXPECT_EQ(f.GetItem(1)->theFormat->GetId(), 1);
  EXPECT_EQ(f.GetItem(1)->theRotation, 900);
  EXPECT_EQ(f.GetItem(1)->thePosX, c.GetPiece(1).GetPosX());
  EXPECT_EQ(f.GetItem(1)->thePosY, c.GetPiece(1).GetPosY());
  const TCuts& k = u.GetStoredCuts();
  ASSERT_EQ(k.Count(), static_cast<std::int32_t>(c.GetCuts().size()));
  EXPECT_FALSE(k.GetCanOptimize());
  EXPECT_FALSE(k.GetCanRegenerate());
  for (std::int32_t i = 0; i < k.Count(); ++i) {
    const TKvCut& lFrom = *c.GetCuts()[static_cast<std::size_t>(i)];
    const TCut& lTo = *k[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(lTo.GetPosX(), lFrom.GetPosX());
    EXPECT_EQ(lTo.GetPosY(), lFrom.GetPosY());
    EXPECT_EQ(lTo.GetTarX() - lTo.GetPosX(), lFrom.GetDirection() == cdHorizontal ? lFrom.GetLength() : 0);
    EXPECT_EQ(lTo.GetTarY() - lTo.GetPosY(), lFrom.GetDirection() == cdVertical ? lFrom.GetLength() : 0);
  }
  EXPECT_DOUBLE_EQ(u.GetCost(), theFixture->Sheet(100)->GetExtractionCost() + c.GetCost());
  EXPECT_DOUBLE_EQ(u.GetIncome(), c.GetIncome());
  EXPECT_FALSE(u.GetSelectionUtilityActive());
  EXPECT_EQ(c.Count(), 2) << "the reported candidate is not changed";

  // A layout without pieces replaces the used sheet but is not reported.
  TKvOstraCandidate lEmpty(*o.GetMyPieces(), &o.GetConfiguration());
  theAlgorithm.ExportCandidate(lEmpty);
  EXPECT_EQ(lReports, 1);
  EXPECT_EQ(theAlgorithm.GetUsedSheet().GetUsedFormats().Count(), 0);
  EXPECT_EQ(theAlgorithm.GetUsedSheet().GetSheet(), theFixture->Sheet(100));
}

// An export that fails leaves the used sheet as the last good export made it, and reports nothing.
TEST_F(OstraAlgorithmTest, AFailedExportKeepsTheLayoutBefore) {
  theTry.theOptimizationLevels = {olAI};
  ASSERT_EQ(Configure(Input()), "");
  int lReports = 0;
  theAlgorithm.SetOnFoundBetter([&](void*) { ++lReports; });
  const TKvOstraOptimizer& o = theAlgorithm.GetOptimizer();
  TKvOstraCandidate lFirst(*o.GetMyPieces(), &o.GetConfiguration());
  ASSERT_TRUE(lFirst.AddPiece(o.GetMyPieces()->GetItem(1), 0, 0, false, cdVertical, false, 0));
  theAlgorithm.ExportCandidate(lFirst);
  ASSERT_EQ(lReports, 1);
  const std::int32_t lCuts = theAlgorithm.GetUsedSheet().GetStoredCuts().Count();

  // The second layout is out of the blade's reach of a machine it is then held to.
  TKvOstraCandidate lSecond(*o.GetMyPieces(), &o.GetConfiguration());
  ASSERT_TRUE(lSecond.AddPiece(o.GetMyPieces()->GetItem(2), 0, 0, false, cdHorizontal, false, 0));
  TKvConfiguration lMachine = o.GetConfiguration();
  lMachine.BladeReachEnabled = true;
  lMachine.WorkspaceMinX = lMachine.WorkspaceMinY = lMachine.BladeReachMinX = lMachine.BladeReachMinY = -200000;
  lMachine.WorkspaceMaxX = lMachine.WorkspaceMaxY = lMachine.BladeReachMaxX = 200000;
  lMachine.BladeReachMaxY = 100;
  lSecond.SetConfiguration(&lMachine);
  try {
    theAlgorithm.ExportCandidate(lSecond);
    ADD_FAILURE() << "a layout out of reach was exported";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot export machine-infeasible layout: ", 0), 0u) << e.what();
  }
  EXPECT_EQ(lReports, 1);
  const TUsedSheet& u = theAlgorithm.GetUsedSheet();
  ASSERT_EQ(u.GetUsedFormats().Count(), 1);
  EXPECT_EQ(u.GetUsedFormats().GetItem(0)->theFormat->GetId(), 2);
  EXPECT_EQ(u.GetStoredCuts().Count(), lCuts);
  EXPECT_DOUBLE_EQ(u.GetCost(), lFirst.GetCost());
}

// The shift plan reaches the used sheet: a cut the layout needs shifted keeps its flag and executed distance.
TEST_F(OstraAlgorithmTest, ExportedCutsCarryTheShiftPlan) {
  ASSERT_EQ(Configure(Input()), "");
  TKvConfiguration lConfig = ostra_test::SolverConfiguration();
  TKvOstraPieces lNone;
  TKvOstraCandidate c(lNone, &lConfig);
  ostra_test::LoadShiftLayout(c, true, false);
  TKvOstraCandidate lSolved(c);
  ASSERT_TRUE(lSolved.ApplySolvedPhysicalPositions());
  theAlgorithm.ExportCandidate(c);
  const TCuts& k = theAlgorithm.GetUsedSheet().GetStoredCuts();
  ASSERT_EQ(k.Count(), 2);
  EXPECT_TRUE(k[0]->GetNeedShift());
  EXPECT_GT(k[0]->GetShiftDistance(), 0);
  EXPECT_EQ(k[0]->GetShiftDistance(), lSolved.GetCuts()[0]->GetExecutedShiftDistance());
  EXPECT_FALSE(k[1]->GetNeedShift());
  EXPECT_EQ(theAlgorithm.GetUsedSheet().GetWaste().Count(), 3);
}

// A used sheet holding a piece of a same-stock group is not repeated on more stock while grouping is on.
TEST_F(OstraAlgorithmTest, GroupedPiecesKeepAUsedSheetFromBeingRepeated) {
  Load(R"({"defaultUnits": {"length": "mm"},
    "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
    "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4}],
    "stock": [{"id": 100, "materialId": 10, "length": 1000, "width": 500, "quantity": 1}],
    "pieces": [{"id": 1, "materialId": 10, "length": 100, "width": 50, "quantity": 1},
               {"id": 2, "materialId": 10, "length": 100, "width": 50, "quantity": 1,
                "algorithmData": {"ostra": {"groupId": 7}}},
               {"id": 3, "materialId": 10, "length": 100, "width": 50, "quantity": 1,
                "algorithmData": {"ostra": {"groupId": 0}}}]})");
  struct TCase {
    const char* theName;
    std::vector<std::int64_t> thePieces;
    const char* theOptions;
    bool theCopy;
  };
  const TCase lCases[] = {
      {"no group", {1, 3}, "{}", true},
      {"a grouped piece", {1, 2}, "{}", false},
      {"grouping off", {2}, R"({"sameStockGroupingEnabled": false})", true},
      {"grouping off by its weight", {2}, R"({"sameStockGroupingWeight": 0})", true},
      {"empty", {}, "{}", true},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    SetOptions(c.theOptions);
    TUsedSheet lUsed(nullptr, -1);
    for (const std::int64_t lId : c.thePieces) lUsed.GetUsedFormats().Add(theFixture->Piece(lId), 0, 0, 0, false);
    EXPECT_EQ(OstraSheetQuantityCopyPolicy(lUsed), c.theCopy);
  }
}
