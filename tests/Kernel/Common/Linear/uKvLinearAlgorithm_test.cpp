// The "linear" algorithm on one bar: the exact fit at the bar's end and the minimum cut size behind it, a bar no
// piece fits, formats started once, pieces without weight under a weighing try, the internal check of a square
// right end, and the refusal of stock holes and defects at load and at configuration.
#include "Linear/uKvLinearAlgorithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Driver/uDmCommonBase.h"
#include "Driver/uDmNxCommon.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uCuts.h"
#include "Layout/uLayoutChecker.h"
#include "Layout/uUsedSheets.h"
#include "Settings/uTryConfigs.h"
#include "support/DynMethodSwitchHold.h"
#include "support/LayoutFixture.h"
#include "support/LinearBarJob.h"
#include "uZrExceptions.h"

namespace {

using LinearBarJob::TBar;

TTryConfig MakeTry(TOptimizationLevels aLevels) {
  const TDynMethodSwitchHold lSwitch(1.0);
  TTryConfig lTry("test");
  lTry.theOptimizationLevels = aLevels;
  lTry.theDynMethodSwitchOn = false;
  return lTry;
}

// The events of one run.
struct TRun {
  int Better = 0;
  int Finished = 0;
};

TRun RunOn(TKvLinearAlgorithm& aAlgorithm, const TLayoutFixture& aFixture, const TKvAlgorithmPieces& aPieces,
           const TTryConfig& aTry) {
  TRun lRun;
  aAlgorithm.Reset();
  aAlgorithm.SetOnFoundBetter([&](TKvAlgorithm*) { ++lRun.Better; });
  aAlgorithm.SetOnFinished([&](TKvAlgorithm*) { ++lRun.Finished; });
  aAlgorithm.Configure(aFixture.Sheet(100), aTry, aPieces, 0);
  aAlgorithm.Run();
  return lRun;
}

std::vector<std::int32_t> Positions(const TUsedSheet& aUsed) {
  std::vector<std::int32_t> lPositions;
  for (std::int32_t i = 0; i < aUsed.GetUsedFormats().Count(); ++i)
    lPositions.push_back(aUsed.GetUsedFormats().GetItem(i)->thePosX);
  return lPositions;
}

TEST(KvLinearAlgorithm, IsTheRegisteredLinearAlgorithm) {
  const std::unique_ptr<TKvAlgorithm> lAlgorithm = TdmCommonBase::CreateAlgorithm("linear", nullptr);
  EXPECT_NE(dynamic_cast<TKvLinearAlgorithm*>(lAlgorithm.get()), nullptr);
}

// Bar 1000 mm, kerf 4 mm, no remnants kept, square pieces 500, 300 and a third one (lengths in hundredths of a
// millimetre):
//   |500        |k|300    |k|192  |   the 192 ends exactly at the bar's end; 193 no longer fits, 191 leaves 1 of
//   0           504       808   1000  dust, which a minimum cut size of 5 forbids (1000 < 999 + 5).
TEST(KvLinearAlgorithm, TheLastPieceMayEndExactlyAtTheBarButLeavesNoLessThanTheMinimumCutSize) {
  struct TCase {
    double Third;
    double MinCut;
    std::vector<std::int32_t> Positions;
  };
  const TCase lCases[] = {{192, 0, {0, 50400, 80800}},
                          {192, 5, {0, 50400, 80800}},
                          {193, 0, {0, 50400}},
                          {191, 0, {0, 50400, 80800}},
                          {191, 5, {0, 50400}}};
  for (const TOptimizationLevels lLevels :
       {TOptimizationLevels{}, TOptimizationLevels{olAI}, TOptimizationLevels{olEqualAndMoreEqual},
        TOptimizationLevels{olAdaptive}}) {
    for (const TCase& c : lCases) {
      SCOPED_TRACE(fmt::format("third {} mm, min cut {} mm, levels {}", c.Third, c.MinCut, lLevels.ToWord()));
      TBar lBar;
      lBar.MinCutSize = c.MinCut;
      // Without remnants the fuller bar is the better one.
      lBar.Material = R"(, "reuseWaste": {"enabled": false})";
      TLayoutFixture lFixture(LinearBarJob::Input(lBar, fmt::format(R"([
        {{"id": 1, "materialId": 10, "length": 500, "quantity": 1}},
        {{"id": 2, "materialId": 10, "length": 300, "quantity": 1}},
        {{"id": 3, "materialId": 10, "length": {}, "quantity": 1}}])",
                                                                    c.Third)));
      TKvAlgorithmPieces lPieces;
      LinearBarJob::AddPieces(lFixture, {1, 2, 3}, lPieces);
      const TTryConfig lTry = MakeTry(lLevels);
      TKvLinearAlgorithm lAlgorithm(nullptr);
      const TRun lRun = RunOn(lAlgorithm, lFixture, lPieces, lTry);
      EXPECT_EQ(lRun.Finished, 1);
      EXPECT_GE(lRun.Better, 1);
      const TUsedSheet& lUsed = lAlgorithm.GetUsedSheet();
      EXPECT_EQ(Positions(lUsed), c.Positions);
      TUsedSheets lList;
      lList.AddCopy(&lUsed, -1)->SetAlgorithmName(TKvLinearAlgorithm::cName);
      const std::vector<TLayoutFault> lFaults = TLayoutChecker(lFixture.Module()).Check(lList);
      EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults);
    }
  }
}

// Frame sides of 300 mm with both ends mitred outwards at 45 degrees: every second one is turned end for end, so
// that neighbours share their slanted cut (one kerf of 4 / cos 45 = 5.66 mm along the bar). Three fit the bar:
//   \___/^^^\___/      cuts: the first slant (running off the bar's start), two shared ones, the last slant.
TEST(KvLinearAlgorithm, MitredNeighboursAreTurnedToShareTheirSlantedCut) {
  TBar lBar;
  lBar.Material = R"(, "reuseWaste": {"enabled": false}, "canRotate": true)";
  TLayoutFixture lFixture(LinearBarJob::Input(lBar, R"([{"id": 1, "materialId": 10, "length": 300, "quantity": 4,
    "shapeType": "linear", "shape": {"LeftAngle": 0.7853981633974483, "RightAngle": 0.7853981633974483}}])"));
  for (const TOptimizationLevels lLevels : {TOptimizationLevels{}, TOptimizationLevels{olAI}}) {
    TKvAlgorithmPieces lPieces;
    LinearBarJob::AddPieces(lFixture, {1}, lPieces);
    const TTryConfig lTry = MakeTry(lLevels);
    TKvLinearAlgorithm lAlgorithm(nullptr);
    RunOn(lAlgorithm, lFixture, lPieces, lTry);
    TUsedSheets lList;
    TUsedSheet& lUsed = *lList.AddCopy(&lAlgorithm.GetUsedSheet(), -1);
    lUsed.SetAlgorithmName(TKvLinearAlgorithm::cName);
    const TUsedFormats& lFormats = lUsed.GetUsedFormats();
    ASSERT_EQ(lFormats.Count(), 3);
    EXPECT_EQ(lFormats.GetItem(0)->theRotation, 0);
    EXPECT_EQ(lFormats.GetItem(1)->theRotation, 1800);
    EXPECT_EQ(lFormats.GetItem(2)->theRotation, 0);
    // The second piece starts one slanted kerf after the first piece's top edge ends (300 - 2 x 40 mm).
    EXPECT_EQ(lFormats.GetItem(1)->thePosX - lFormats.GetItem(0)->thePosX, 22000 + 566);
    std::int32_t lSlanted = 0;
    const TCuts& lCuts = lUsed.GetCuts();
    for (std::int32_t c = 0; c < lCuts.Count(); ++c)
      lSlanted += lCuts.GetIndex(c)->GetPosX() != lCuts.GetIndex(c)->GetTarX();
    EXPECT_EQ(lSlanted, 4);
    const std::vector<TLayoutFault> lFaults = TLayoutChecker(lFixture.Module()).Check(lList);
    EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults) << PublishedLayoutText(lUsed);
  }
}

TEST(KvLinearAlgorithm, ABarNoPieceFitsPublishesNothingAndStillFinishes) {
  TLayoutFixture lFixture(
      LinearBarJob::Input(TBar{}, R"([{"id": 1, "materialId": 10, "length": 1200, "quantity": 2}])"));
  TKvAlgorithmPieces lPieces;
  LinearBarJob::AddPieces(lFixture, {1}, lPieces);
  const TTryConfig lTry = MakeTry({});
  TKvLinearAlgorithm lAlgorithm(nullptr);
  const TRun lRun = RunOn(lAlgorithm, lFixture, lPieces, lTry);
  EXPECT_EQ(lRun.Finished, 1);
  EXPECT_EQ(lRun.Better, 0);
  EXPECT_EQ(lAlgorithm.GetUsedSheet().GetUsedFormats().Count(), 0);
  EXPECT_EQ(lAlgorithm.GetSteps(), 0u);
}

// Three pieces of format 1 and two of format 2 start two searches, not five; the bar (keeping no remnants) takes
// all five.
TEST(KvLinearAlgorithm, PiecesOfOneFormatStartTheSearchOnce) {
  TBar lBar;
  lBar.Material = R"(, "reuseWaste": {"enabled": false})";
  TLayoutFixture lFixture(LinearBarJob::Input(lBar, R"([
    {"id": 1, "materialId": 10, "length": 200, "quantity": 3},
    {"id": 2, "materialId": 10, "length": 150, "quantity": 2}])"));
  for (const TOptimizationLevels lLevels : {TOptimizationLevels{}, TOptimizationLevels{olAI}}) {
    TKvAlgorithmPieces lPieces;
    LinearBarJob::AddPieces(lFixture, {1, 2}, lPieces);
    const TTryConfig lTry = MakeTry(lLevels);
    TKvLinearAlgorithm lAlgorithm(nullptr);
    RunOn(lAlgorithm, lFixture, lPieces, lTry);
    EXPECT_EQ(lAlgorithm.GetSteps(), 2u);
    EXPECT_EQ(lAlgorithm.GetUsedSheet().GetUsedFormats().Count(), 5);
  }
}

// Pieces that all weigh 0 (weight modifier 0) under a try that weighs the weights: the score weighs their field
// instead, so the exact fit is published with a finite score.
TEST(KvLinearAlgorithm, PiecesWithoutWeightStillGiveAFiniteScoreUnderAWeighingTry) {
  TLayoutFixture lFixture(LinearBarJob::Input(TBar{}, R"([
    {"id": 1, "materialId": 10, "length": 500, "quantity": 1, "weightModifier": 0},
    {"id": 2, "materialId": 10, "length": 300, "quantity": 1, "weightModifier": 0},
    {"id": 3, "materialId": 10, "length": 192, "quantity": 1, "weightModifier": 0}])"));
  for (const TOptimizationLevels lLevels :
       {TOptimizationLevels{olAI}, TOptimizationLevels{olEqualAndMoreEqual}, TOptimizationLevels{olAdaptive}}) {
    TKvAlgorithmPieces lPieces;
    LinearBarJob::AddPieces(lFixture, {1, 2, 3}, lPieces, 0);
    const TTryConfig lTry = MakeTry(lLevels);
    TKvLinearAlgorithm lAlgorithm(nullptr);
    const TRun lRun = RunOn(lAlgorithm, lFixture, lPieces, lTry);
    EXPECT_GE(lRun.Better, 1);
    EXPECT_TRUE(std::isfinite(lAlgorithm.GetBestScore()));
    EXPECT_GT(lAlgorithm.GetBestScore(), 0.0);
    EXPECT_EQ(Positions(lAlgorithm.GetUsedSheet()), (std::vector<std::int32_t>{0, 50400, 80800}));
  }
}

// A square right end must carry the bar's kerf and minimum cut width; other shifts are an internal fault, raised
// (also in a release build) with the piece named.
TEST(KvLinearAlgorithm, ASquareRightEndWithOtherShiftsIsAnInternalErrorNamingThePiece) {
  TKvLinearPieceList lNone;
  const TKvLinearCandidate lBar(lNone, 100000, 0, 0, 0, 0);
  const TKvLinearFitRules lRules{400, 500, false};
  TKvLinearPlacement lPlacement;
  const TKvLinearPieceMetrics lSound{0, 0, 0, 0, -400, 400, -500, 500};
  EXPECT_TRUE(TKvLinearAlgorithm::TryFit(lBar, lRules, false, false, 1000, lSound, 7, lPlacement));
  for (const auto& [lKerf, lMinSpace] : {std::pair{-400, 500}, std::pair{403, 500}, std::pair{400, -500}}) {
    TKvLinearPieceMetrics lBroken = lSound;
    lBroken.RightKerfShift = lKerf;
    lBroken.RightMinSpaceShift = lMinSpace;
    try {
      TKvLinearAlgorithm::TryFit(lBar, lRules, false, false, 1000, lBroken, 7, lPlacement);
      ADD_FAILURE() << "no error for " << lKerf << ", " << lMinSpace;
    } catch (const EInvalidOpException& lError) {
      EXPECT_NE(std::string(lError.what()).find("piece 7"), std::string::npos) << lError.what();
    }
  }
}

// Stock holes and defects on a bar that goes to "linear": by the material's own choice, or as a 1D material on
// "default" whose saw cuts slants (that choice comes before the one that sends defects to the guillotine
// algorithm). The same stock item on a 2D material loads.
TEST(KvLinearAlgorithm, StockHolesAndDefectsOfALinearBarAreRefusedAtLoadAndAtConfiguration) {
  struct TCase {
    const char* Name;
    std::string Algorithm;
    bool Slants;
    const char* Rects;
    const char* Message;
  };
  const TCase lCases[] = {
      {"linear, holes", "linear", false, R"("holes": [{"x": 10, "y": 0, "length": 5, "width": 5}])",
       "Linear does not support stock holes; remove stock.holes from stock item 100."},
      {"linear, defects", "linear", false, R"("defects": [{"x": 10, "y": 0, "length": 5, "width": 5}])",
       "Linear does not support stock defects; remove stock.defects from stock item 100."},
      {"default on a slant saw, defects", "default", true, R"("defects": [{"x": 10, "y": 0, "length": 5, "width": 5}])",
       "Linear does not support stock defects; remove stock.defects from stock item 100."},
      {"Linear, holes", "Linear", false, R"("holes": [{"x": 10, "y": 0, "length": 5, "width": 5}])",
       "Linear does not support stock holes; remove stock.holes from stock item 100."}};
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.Name);
    TBar lBar;
    lBar.Algorithm = c.Algorithm;
    lBar.Slants = c.Slants;
    lBar.Stock = std::string(", ") + c.Rects;
    const std::string lPieces = R"([{"id": 1, "materialId": 10, "length": 100, "quantity": 1}])";
    try {
      TLayoutFixture lFixture(LinearBarJob::Input(lBar, lPieces));
      ADD_FAILURE() << "loaded";
    } catch (const std::exception& lError) {
      EXPECT_NE(std::string(lError.what()).find(c.Message), std::string::npos) << lError.what();
    }
  }

  // The same stock item on a 2D material loads; handed to the algorithm all the same, Configure refuses it.
  const std::string l2D = R"({
    "defaultUnits": {"length": "mm"},
    "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
    "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4}],
    "stock": [{"id": 100, "materialId": 10, "length": 1000, "width": 500, "quantity": 1,
               "holes": [{"x": 10, "y": 10, "length": 5, "width": 5}]}],
    "pieces": [{"id": 1, "materialId": 10, "length": 100, "width": 100, "quantity": 1}]
  })";
  TLayoutFixture lFixture(l2D);
  TKvAlgorithmPieces lPieces;
  LinearBarJob::AddPieces(lFixture, {1}, lPieces);
  const TTryConfig lTry = MakeTry({});
  TKvLinearAlgorithm lAlgorithm(nullptr);
  try {
    lAlgorithm.Configure(lFixture.Sheet(100), lTry, lPieces, 0);
    ADD_FAILURE() << "configured";
  } catch (const Exception& lError) {
    EXPECT_STREQ(lError.what(), "Linear does not support stock holes; remove stock.holes from stock item 100.");
  }
}

}  // namespace
