// The "rectangles" algorithm on loaded inputs: perfect fits, the published layouts of random inputs under the
// layout checker, the orientation pieces arrive with, progress, the time switches, and cancelling a run.
#include "Rectangles/uKvRectanglesAlgorithm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Driver/uDmCommonBase.h"
#include "Driver/uDmNxCommon.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uCuts.h"
#include "Layout/uLayoutChecker.h"
#include "Layout/uUsedSheets.h"
#include "Settings/uTryConfigs.h"
#include "support/DynMethodSwitchHold.h"
#include "support/LayoutFixture.h"

namespace {

TOrnament TurnedGrain(TOrnament aGrain) {
  return aGrain == oByLength ? oByWidth : aGrain == oByWidth ? oByLength : oNone;
}

// A try that does not depend on the machine: the dynamic switch fixed, a bounded search.
TTryConfig MakeTry() {
  const TDynMethodSwitchHold lSwitch(1.0);
  return TTryConfig("test");
}

// One piece per unit of quantity of each format, oriented as the grain of the sheet allows: a format that may lie
// only across the sheet's grain comes turned (900 or 2700), one that may lie only along it comes as it is or half
// turned (0 or 1800), and one that may lie both ways may be turned by the algorithm when the material allows it.
void AddPieces(const TLayoutFixture& aFixture, const std::vector<std::int64_t>& aIds, const ISheet& aSheet,
               std::mt19937& aRandom, TKvAlgorithmPieces& aPieces) {
  const std::shared_ptr<IMaterial> lMaterial = aSheet.GetMaterial();
  const bool lGrained = lMaterial->GetHasOrnament();
  for (const std::int64_t lId : aIds) {
    const std::shared_ptr<IFormat> lFormat = aFixture.Piece(lId);
    TOrnaments lAccepted = lFormat->GetOrnament();
    if (lAccepted == 0) lAccepted = AllOrnaments;
    const bool lAlong = !lGrained || (lAccepted & OrnamentBit(aSheet.GetOrnament())) != 0;
    const bool lAcross = !lGrained || (lAccepted & OrnamentBit(TurnedGrain(aSheet.GetOrnament()))) != 0;
    if (!lAlong && !lAcross) continue;
    for (std::uint32_t q = 0; q < lFormat->GetQuantity(); ++q) {
      const bool lHalf = aRandom() % 2 == 1;
      std::uint16_t lRotation = lAlong ? (lHalf ? 1800 : 0) : (lHalf ? 2700 : 900);
      TKvAlgorithmPiece::TTransformations lAllowed = 0;
      if (lAlong && lAcross && lMaterial->GetCanRotate()) {
        lAllowed = TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate);
        lRotation = 0;
      }
      aPieces.Add(new TKvAlgorithmPiece(lFormat, false, lRotation, lAllowed, 900, lFormat->GetTotalField(), 0, 0));
    }
  }
}

std::vector<TLayoutFault> CheckPublished(const TLayoutFixture& aFixture, const TKvRectanglesAlgorithm& aAlgorithm) {
  TUsedSheets lList;
  lList.AddCopy(&aAlgorithm.GetUsedSheet(), -1)->SetAlgorithmName(TKvRectanglesAlgorithm::cName);
  return TLayoutChecker(aFixture.Module()).Check(lList);
}

// Sheet 100 of aLength x aWidth mm without edging, kerf aKerf mm, and four pieces 1 that fill it exactly.
std::string PerfectFitInput(double aLength, double aWidth, double aKerf, std::int32_t aQuantity = 4) {
  return fmt::format(R"({{
    "defaultUnits": {{"length": "mm"}},
    "devices": [{{"id": 1, "title": "Saw", "materialKind": "2d", "fullCutsOnly": true, "firstCutDirection": "any"}}],
    "materials": [{{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": {},
                    "canRotate": true}}],
    "stock": [{{"id": 100, "materialId": 10, "length": {}, "width": {}, "quantity": 1}}],
    "pieces": [{{"id": 1, "materialId": 10, "length": {}, "width": {}, "quantity": {}}}]
  }})",
                     aKerf, aLength, aWidth, (aLength - aKerf) / 2, (aWidth - aKerf) / 2, aQuantity);
}

TEST(KvRectanglesAlgorithm, IsTheRegisteredRectanglesAlgorithm) {
  const std::unique_ptr<TKvAlgorithm> lAlgorithm = TdmCommonBase::CreateAlgorithm("rectangles", nullptr);
  EXPECT_NE(dynamic_cast<TKvRectanglesAlgorithm*>(lAlgorithm.get()), nullptr);
}

TEST(KvRectanglesAlgorithm, PerfectFitPlacesEveryPieceAndStopsAtTheFirstFullCombination) {
  for (const double lKerf : {0.0, 4.0}) {
    SCOPED_TRACE(fmt::format("kerf {} mm", lKerf));
    TLayoutFixture lFixture(PerfectFitInput(2000, 1000, lKerf));
    const std::shared_ptr<ISheet> lSheet = lFixture.Sheet(100);
    std::mt19937 lRandom(1);
    TKvAlgorithmPieces lPieces;
    AddPieces(lFixture, {1}, *lSheet, lRandom, lPieces);
    TTryConfig lTry = MakeTry();

    TKvRectanglesAlgorithm lAlgorithm(nullptr);
    lAlgorithm.Reset();
    int lBetter = 0;
    int lFinished = 0;
    lAlgorithm.SetOnFoundBetter([&](TKvAlgorithm*) { ++lBetter; });
    lAlgorithm.SetOnFinished([&](TKvAlgorithm*) { ++lFinished; });
    lAlgorithm.Configure(lSheet, lTry, lPieces, 0);
    // The search works on the sheet and the pieces each grown by one kerf.
    const std::int32_t lKerfUnits = static_cast<std::int32_t>(lKerf * 100);
    EXPECT_EQ(lAlgorithm.GetEngine().GetSheetLength(), 200000 + lKerfUnits);
    EXPECT_EQ(lAlgorithm.GetEngine().GetSheetWidth(), 100000 + lKerfUnits);
    lAlgorithm.Run();

    EXPECT_EQ(lFinished, 1);
    EXPECT_EQ(lBetter, 1);
    EXPECT_EQ(lAlgorithm.GetCombinationCount(), 1u);
    EXPECT_EQ(lAlgorithm.GetEngine().GetBestWasteField(), 0);
    const TUsedSheet& lUsed = lAlgorithm.GetUsedSheet();
    EXPECT_EQ(lUsed.GetSheet(), lSheet);
    EXPECT_EQ(lUsed.GetUsedFormats().Count(), 4);
    EXPECT_EQ(lUsed.GetWaste().Count(), 0);
    const std::vector<TLayoutFault> lFaults = CheckPublished(lFixture, lAlgorithm);
    EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults);
  }
}

// Configure asks the stop query while it builds the search's list of pieces: a stop leaves the list short (the
// task then does not run the search); no query, or one that never says yes, gives every piece.
TEST(KvRectanglesAlgorithm, ConfigureEndsEarlyWhenTheStopQuerySaysSo) {
  constexpr std::int32_t cPieces = 20000;
  TLayoutFixture lFixture(PerfectFitInput(2000, 1000, 0, cPieces));
  const std::shared_ptr<ISheet> lSheet = lFixture.Sheet(100);
  std::mt19937 lRandom(1);
  TKvAlgorithmPieces lPieces;
  AddPieces(lFixture, {1}, *lSheet, lRandom, lPieces);
  ASSERT_EQ(lPieces.GetCount(), cPieces);
  const TTryConfig lTry = MakeTry();
  std::int32_t lQuestions = 0;
  struct TCase {
    const char* theName;
    std::int32_t theYesAt;  // the question that says yes (0: none)
    bool theQuery;
    std::int32_t theFormats;
  };
  for (const TCase& c :
       {TCase{"no query", 0, false, cPieces}, TCase{"never", 0, true, cPieces}, TCase{"at once", 1, true, 0},
        TCase{"at the third", 3, true, 2 * TKvStopPoll::cDefaultEvery}}) {
    SCOPED_TRACE(c.theName);
    lQuestions = 0;
    const TKvStopQuery lQuery = [&] { return ++lQuestions == c.theYesAt; };
    TKvRectanglesAlgorithm lAlgorithm(nullptr);
    lAlgorithm.Reset();
    lAlgorithm.SetStopQuery(c.theQuery ? &lQuery : nullptr);
    lAlgorithm.Configure(lSheet, lTry, lPieces, 0);
    EXPECT_EQ(lAlgorithm.GetSearchFormats().Count(), c.theFormats);
  }
}

TEST(KvRectanglesAlgorithm, EdgingIsTrimmedWithItsKerfAndBecomesNonReusableWaste) {
  // 1000 x 800 mm, kerf 4 mm, edging 10 mm on the left and at the top only.
  TLayoutFixture lFixture(R"({
    "defaultUnits": {"length": "mm"},
    "devices": [{"id": 1, "title": "Saw", "materialKind": "2d", "fullCutsOnly": true}],
    "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                   "reuseWaste": {"enabled": true, "minShorterLength": 50, "minLongerLength": 50}}],
    "stock": [{"id": 100, "materialId": 10, "length": 1000, "width": 800, "quantity": 1,
               "edging": {"left": 10, "top": 10, "right": 0, "bottom": 0}}],
    "pieces": [{"id": 1, "materialId": 10, "length": 300, "width": 200, "quantity": 3}]
  })");
  const std::shared_ptr<ISheet> lSheet = lFixture.Sheet(100);
  const TKvRectanglesAlgorithm::TTrimmedArea lArea = TKvRectanglesAlgorithm::CalcTrimmedArea(*lSheet);
  EXPECT_EQ(lArea.West, 1400);
  EXPECT_EQ(lArea.North, 1400);
  EXPECT_EQ(lArea.East, 0);
  EXPECT_EQ(lArea.South, 0);
  EXPECT_EQ(lArea.Length, 100000 + 400 - 1400);
  EXPECT_EQ(lArea.Width, 80000 + 400 - 1400);

  std::mt19937 lRandom(2);
  TKvAlgorithmPieces lPieces;
  AddPieces(lFixture, {1}, *lSheet, lRandom, lPieces);
  TTryConfig lTry = MakeTry();
  TKvRectanglesAlgorithm lAlgorithm(nullptr);
  lAlgorithm.Configure(lSheet, lTry, lPieces, 0);
  lAlgorithm.Run();
  const TUsedSheet& lUsed = lAlgorithm.GetUsedSheet();
  ASSERT_EQ(lUsed.GetUsedFormats().Count(), 3);
  for (std::int32_t i = 0; i < 3; ++i) {
    EXPECT_GE(lUsed.GetUsedFormats().GetItem(i)->thePosX, 1400);
    EXPECT_GE(lUsed.GetUsedFormats().GetItem(i)->thePosY, 1400);
  }
  // Two trim strips (left and top), not reusable; every other waste region lies inside the trimmed area.
  int lTrims = 0;
  for (std::int32_t w = 0; w < lUsed.GetWaste().Count(); ++w) {
    const TWasteRect& lRect = lUsed.GetWaste().GetItem(w);
    if (lRect.GetX() == 0 || lRect.GetY() == 0) {
      ++lTrims;
      EXPECT_FALSE(lRect.GetIsReusable());
    } else {
      EXPECT_GE(lRect.GetX(), 1400);
      EXPECT_GE(lRect.GetY(), 1400);
    }
  }
  EXPECT_EQ(lTrims, 2);
  const std::vector<TLayoutFault> lFaults = CheckPublished(lFixture, lAlgorithm);
  EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults);
}

TEST(KvRectanglesAlgorithm, PiecesArrivingHalfOrThreeQuarterTurnedKeepTheirRotation) {
  // The grain of the sheet runs along its length; piece 1 may only lie along it, piece 2 only across it.
  TLayoutFixture lFixture(R"({
    "defaultUnits": {"length": "mm"},
    "devices": [{"id": 1, "title": "Saw", "materialKind": "2d", "fullCutsOnly": true}],
    "materials": [{"id": 10, "title": "Oak", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 3,
                   "canHaveStructure": true, "canRotate": true}],
    "stock": [{"id": 100, "materialId": 10, "length": 2000, "width": 1000, "structure": "byLength", "quantity": 1}],
    "pieces": [{"id": 1, "materialId": 10, "length": 600, "width": 300, "quantity": 1, "structure": "byLength"},
               {"id": 2, "materialId": 10, "length": 500, "width": 200, "quantity": 1, "structure": "byWidth"}]
  })");
  const std::shared_ptr<ISheet> lSheet = lFixture.Sheet(100);
  TKvAlgorithmPieces lPieces;
  lPieces.Add(new TKvAlgorithmPiece(lFixture.Piece(1), false, 1800, 0, 900, 1, 0, 0));
  lPieces.Add(new TKvAlgorithmPiece(lFixture.Piece(2), false, 2700, 0, 900, 1, 0, 0));
  TTryConfig lTry = MakeTry();
  TKvRectanglesAlgorithm lAlgorithm(nullptr);
  lAlgorithm.Configure(lSheet, lTry, lPieces, 0);
  lAlgorithm.Run();
  const TUsedFormats& lFormats = lAlgorithm.GetUsedSheet().GetUsedFormats();
  ASSERT_EQ(lFormats.Count(), 2);
  for (std::int32_t i = 0; i < 2; ++i) {
    const TUsedFormat& lEntry = *lFormats.GetItem(i);
    EXPECT_EQ(lEntry.theRotation, lEntry.theFormat->GetId() == 1 ? 1800 : 2700) << lEntry.theFormat->GetId();
  }
  const std::vector<TLayoutFault> lFaults = CheckPublished(lFixture, lAlgorithm);
  EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults);
}

// A piece held to the grain comes with the rotation allowed but a step of 180 degrees: the search must not lay it
// across the grain. The piece fits the sheet only turned, so with step 1800 (and 0) nothing is placed.
TEST(KvRectanglesAlgorithm, APieceWhoseRotationStepIsAHalfTurnIsNeverTurnedByAQuarter) {
  TLayoutFixture lFixture(R"({
    "defaultUnits": {"length": "mm"},
    "devices": [{"id": 1, "title": "Saw", "materialKind": "2d", "fullCutsOnly": true}],
    "materials": [{"id": 10, "title": "Oak", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 3,
                   "canRotate": true}],
    "stock": [{"id": 100, "materialId": 10, "length": 1000, "width": 500, "quantity": 1}],
    "pieces": [{"id": 1, "materialId": 10, "length": 400, "width": 900, "quantity": 1}]
  })");
  const std::shared_ptr<ISheet> lSheet = lFixture.Sheet(100);
  const auto lRotate = TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate);
  for (const std::uint16_t lStep : {std::uint16_t{900}, std::uint16_t{1800}, std::uint16_t{0}}) {
    SCOPED_TRACE(fmt::format("rotation step {}", lStep));
    TKvAlgorithmPieces lPieces;
    lPieces.Add(new TKvAlgorithmPiece(lFixture.Piece(1), false, 0, lRotate, lStep, 1, 0, 0));
    TTryConfig lTry = MakeTry();
    TKvRectanglesAlgorithm lAlgorithm(nullptr);
    lAlgorithm.Configure(lSheet, lTry, lPieces, 0);
    lAlgorithm.Run();
    const TUsedFormats& lFormats = lAlgorithm.GetUsedSheet().GetUsedFormats();
    if (lStep == 900) {
      ASSERT_EQ(lFormats.Count(), 1);
      EXPECT_EQ(lFormats.GetItem(0)->theRotation, 900);
    } else {
      EXPECT_EQ(lFormats.Count(), 0);
    }
  }
}

TEST(KvRectanglesAlgorithm, ProgressStaysWithinRangeForZeroAndLargeStepCounts) {
  // 40000 pieces give 80000 steps, beyond a 16-bit count; four of them fill the sheet.
  TLayoutFixture lFixture(PerfectFitInput(2000, 1000, 4, 40000));
  const std::shared_ptr<ISheet> lSheet = lFixture.Sheet(100);
  std::mt19937 lRandom(3);
  TKvAlgorithmPieces lPieces;
  AddPieces(lFixture, {1}, *lSheet, lRandom, lPieces);
  TTryConfig lTry = MakeTry();
  TKvRectanglesAlgorithm lAlgorithm(nullptr);
  bool lInRange = true;
  int lProgress = 0;
  lAlgorithm.SetOnProgress([&](TKvAlgorithm* aSender) {
    ++lProgress;
    const double lPercent = aSender->GetProgressPercent();
    lInRange = lInRange && std::isfinite(lPercent) && lPercent >= 0.0 && lPercent <= 100.0;
  });
  lAlgorithm.Configure(lSheet, lTry, lPieces, 0);
  lAlgorithm.Run();
  EXPECT_EQ(lAlgorithm.GetSteps(), 80000u);
  EXPECT_GT(lProgress, 0);
  EXPECT_TRUE(lInRange);
  EXPECT_EQ(lAlgorithm.GetUsedSheet().GetUsedFormats().Count(), 4);

  // No top-level alternative at all: no steps, progress 0.
  lAlgorithm.Reset();
  lTry.theFirstStepTries = 0;
  lAlgorithm.Configure(lSheet, lTry, lPieces, 0);
  lAlgorithm.Run();
  EXPECT_EQ(lAlgorithm.GetSteps(), 0u);
  EXPECT_EQ(lAlgorithm.GetProgressPercent(), 0.0);
}

// Pieces of different sizes that leave waste whatever the search does: a run of many levels.
std::string BusyInput(std::int32_t aKinds, std::int32_t aQuantity) {
  std::string lPieces;
  for (std::int32_t i = 1; i <= aKinds; ++i) {
    lPieces += fmt::format(R"({}{{"id": {}, "materialId": 10, "length": {}, "width": {}, "quantity": {}}})",
                           i == 1 ? "" : ",", i, 97 + 37 * i % 400, 61 + 53 * i % 300, aQuantity);
  }
  return fmt::format(R"({{
    "defaultUnits": {{"length": "mm"}},
    "devices": [{{"id": 1, "title": "Saw", "materialKind": "2d", "fullCutsOnly": true}}],
    "materials": [{{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                    "canRotate": true}}],
    "stock": [{{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 1,
                "edging": {{"left": 10, "right": 10, "top": 10, "bottom": 10}}}}],
    "pieces": [{}]
  }})",
                     lPieces);
}

TEST(KvRectanglesAlgorithm, WithTheDynamicSwitchOffTheTimeSwitchesNeverFire) {
  TLayoutFixture lFixture(BusyInput(8, 2));
  const std::shared_ptr<ISheet> lSheet = lFixture.Sheet(100);
  std::vector<std::int64_t> lIds;
  for (std::int64_t i = 1; i <= 8; ++i) lIds.push_back(i);
  std::mt19937 lRandom(4);
  TKvAlgorithmPieces lPieces;
  AddPieces(lFixture, lIds, *lSheet, lRandom, lPieces);
  TTryConfig lTry = MakeTry();
  lTry.theNextStepTries = 4;
  lTry.theFirstStepTries = 3;
  lTry.theMaxSheetCombsOn = true;
  lTry.theMaxSheetCombs = 300;
  lTry.theLastPaneFastMetOn = false;
  lTry.theDynMethodSwitch = 6.0;

  TKvRectanglesAlgorithm lAlgorithm(nullptr);
  lTry.theDynMethodSwitchOn = true;
  lAlgorithm.Configure(lSheet, lTry, lPieces, 0);
  EXPECT_DOUBLE_EQ(lAlgorithm.GetEngine().GetReduceStepsSwitchLimit(), 2.0);
  EXPECT_DOUBLE_EQ(lAlgorithm.GetEngine().GetFastMethodSwitchLimit(), 6.0);
  EXPECT_DOUBLE_EQ(lAlgorithm.GetEngine().GetVeryFastMethodSwitchLimit(), 6.0);

  lAlgorithm.Reset();
  lTry.theDynMethodSwitchOn = false;
  lAlgorithm.Configure(lSheet, lTry, lPieces, 0);
  EXPECT_EQ(lAlgorithm.GetEngine().GetReduceStepsSwitchLimit(), 0.0);
  EXPECT_EQ(lAlgorithm.GetEngine().GetFastMethodSwitchLimit(), 0.0);
  EXPECT_EQ(lAlgorithm.GetEngine().GetVeryFastMethodSwitchLimit(), 0.0);
  lAlgorithm.Run();
  // A limit of 0 seconds that counted as elapsed would have halved the tries and turned the fast methods on at
  // the first look at the clock.
  EXPECT_GT(lAlgorithm.GetCombinationCount(), 100u);
  EXPECT_EQ(lAlgorithm.GetEngine().GetStep1Tries(), 4);
  EXPECT_EQ(lAlgorithm.GetEngine().GetStep2Tries(), 4);
  EXPECT_FALSE(lAlgorithm.GetEngine().GetFastMethod());
  EXPECT_FALSE(lAlgorithm.GetEngine().GetVeryFastMethod());
  const std::vector<TLayoutFault> lFaults = CheckPublished(lFixture, lAlgorithm);
  EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults);
}

// ---- Random inputs ----

const char* Pick(std::mt19937& aRandom, std::initializer_list<const char*> aValues) {
  return aValues.begin()[aRandom() % aValues.size()];
}

std::int32_t Between(std::mt19937& aRandom, std::int32_t aLow, std::int32_t aHigh) {
  return std::uniform_int_distribution<std::int32_t>(aLow, aHigh)(aRandom);
}

// One input: a sheet of random size, grain and edging (0 on some sides), a saw with random trimming habits,
// strips and depth limit, a material with random kerf, edge cuts, rotation and remnants, and up to ten kinds of
// pieces with random grain rules. A third of the sheets have up to three holes, some at the sheet's corner. The
// material names "rectangles": on "default" a strip-cutting saw would send it to "stripes".
std::string RandomInput(std::mt19937& aRandom, std::int32_t& aKinds) {
  const std::int32_t lLength = Between(aRandom, 300, 3000);
  const std::int32_t lWidth = Between(aRandom, 200, 2000);
  const bool lEdgeCuts = aRandom() % 3 == 0;
  const std::int32_t lMinCutSize = lEdgeCuts ? 0 : Between(aRandom, 0, 30);
  // A trimmed side keeps the device's minimum cut size.
  const auto lEdging = [&] { return aRandom() % 3 == 0 ? 0 : Between(aRandom, std::max(1, lMinCutSize), 40); };
  const std::string lDevice = fmt::format(
      R"({{"id": 1, "title": "Saw", "materialKind": "2d", "fullCutsOnly": true, "stripCutting": "{}",
          "firstCutDirection": "{}", "edgingCuts": "{}", "originEdgingCuts": "{}", "minCutSize": {},
          "maxCutDepth": {{"enabled": {}, "limit": {}, "includeEdging": {}}}}})",
      Pick(aRandom, {"none", "none", "byLength", "byWidth"}), Pick(aRandom, {"horizontal", "vertical", "any"}),
      Pick(aRandom, {"optimal", "horizontalFirst", "verticalFirst"}), Pick(aRandom, {"default", "twoFullCuts"}),
      lMinCutSize, aRandom() % 2 == 0 ? "true" : "false", Between(aRandom, 2, 6),
      aRandom() % 2 == 0 ? "true" : "false");
  const std::string lMaterial = fmt::format(
      R"({{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": {},
          "algorithm": "rectangles", "canHaveStructure": {}, "canRotate": {}, "allowEdgeCuts": {},
          "reuseWaste": {{"enabled": {}, "minShorterLength": {}, "minLongerLength": {}}}}})",
      Between(aRandom, lEdgeCuts ? 1 : 0, 60) / 10.0, aRandom() % 2 == 0 ? "true" : "false",
      aRandom() % 3 != 0 ? "true" : "false", lEdgeCuts ? "true" : "false", aRandom() % 2 == 0 ? "true" : "false",
      Between(aRandom, 50, 200), Between(aRandom, 100, 400));
  std::string lStock = fmt::format(
      R"({{"id": 100, "materialId": 10, "length": {}, "width": {}, "structure": "{}", "quantity": 1,
          "edging": {{"left": {}, "right": {}, "top": {}, "bottom": {}}}}})",
      lLength, lWidth, Pick(aRandom, {"none", "byLength", "byWidth"}), lEdging(), lEdging(), lEdging(), lEdging());
  aKinds = Between(aRandom, 1, 10);
  std::string lPieces;
  for (std::int32_t i = 1; i <= aKinds; ++i) {
    lPieces +=
        fmt::format(R"({}{{"id": {}, "materialId": 10, "length": {}, "width": {}, "quantity": {}, "structure": "{}"}})",
                    i == 1 ? "" : ",", i, Between(aRandom, 20, std::max(30, lLength * 2 / 3)),
                    Between(aRandom, 20, std::max(30, lWidth * 2 / 3)), Between(aRandom, 1, 4),
                    Pick(aRandom, {"none", "byLength", "byWidth", "byLength,byWidth"}));
  }
  std::string lHoles;
  if (aRandom() % 3 == 0) {
    for (std::int32_t h = Between(aRandom, 1, 3); h > 0; --h) {
      const std::int32_t x = aRandom() % 4 == 0 ? 0 : Between(aRandom, 0, lLength - 1);
      const std::int32_t y = aRandom() % 4 == 0 ? 0 : Between(aRandom, 0, lWidth - 1);
      lHoles += fmt::format(R"({}{{"x": {}, "y": {}, "length": {}, "width": {}}})", lHoles.empty() ? "" : ",", x, y,
                            Between(aRandom, 1, std::max(1, std::min(lLength - x, lLength / 3))),
                            Between(aRandom, 1, std::max(1, std::min(lWidth - y, lWidth / 3))));
    }
    lStock.insert(lStock.size() - 1, fmt::format(R"(, "holes": [{}])", lHoles));
  }
  return fmt::format(R"({{"defaultUnits": {{"length": "mm"}}, "devices": [{}], "materials": [{}], "stock": [{}],
                         "pieces": [{}]}})",
                     lDevice, lMaterial, lStock, lPieces);
}

TEST(KvRectanglesAlgorithm, EveryPublishedLayoutOfRandomInputsPassesTheLayoutChecker) {
  std::int32_t lLayouts = 0;
  for (std::uint32_t lSeed = 1; lSeed <= 200; ++lSeed) {
    std::mt19937 lRandom(lSeed);
    std::int32_t lKinds = 0;
    const std::string lInput = RandomInput(lRandom, lKinds);
    SCOPED_TRACE(fmt::format("seed {}: {}", lSeed, lInput));
    TLayoutFixture lFixture(lInput);
    const std::shared_ptr<ISheet> lSheet = lFixture.Sheet(100);
    std::vector<std::int64_t> lIds;
    for (std::int64_t i = 1; i <= lKinds; ++i) lIds.push_back(i);
    TKvAlgorithmPieces lPieces;
    AddPieces(lFixture, lIds, *lSheet, lRandom, lPieces);
    if (lPieces.GetCount() == 0) continue;
    TTryConfig lTry = MakeTry();
    lTry.theFirstStepTries = 3;
    lTry.theNextStepTries = 2;
    lTry.theMaxSheetCombsOn = true;
    lTry.theMaxSheetCombs = 400;
    lTry.theFirstTryDirection = static_cast<TTryDirection>(lSeed % 3);

    TKvRectanglesAlgorithm lAlgorithm(nullptr);
    std::vector<TLayoutFault> lFaults;
    int lBetter = 0;
    // Each layout as it is published, not only the last one.
    lAlgorithm.SetOnFoundBetter([&](TKvAlgorithm* aSender) {
      ++lBetter;
      TUsedSheets lList;
      // As the task worker does, the copy names the algorithm that made it.
      lList.AddCopy(&aSender->GetUsedSheet(), -1)->SetAlgorithmName(TKvRectanglesAlgorithm::cName);
      for (TLayoutFault& lFault : TLayoutChecker(lFixture.Module()).Check(lList)) lFaults.push_back(lFault);
    });
    lAlgorithm.Configure(lSheet, lTry, lPieces, 0);
    lAlgorithm.Run();
    EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults);
    if (lBetter > 0) ++lLayouts;
    if (HasFailure()) break;
  }
  // Most inputs have a piece that fits.
  EXPECT_GT(lLayouts, 100);
}

// ---- Cancelling from another thread ----

TEST(KvRectanglesAlgorithm, ThreadCancelEndsTheRunWithAValidLayout) {
  TLayoutFixture lFixture(BusyInput(40, 2));
  const std::shared_ptr<ISheet> lSheet = lFixture.Sheet(100);
  std::vector<std::int64_t> lIds;
  for (std::int64_t i = 1; i <= 40; ++i) lIds.push_back(i);
  std::mt19937 lRandom(5);
  TKvAlgorithmPieces lPieces;
  AddPieces(lFixture, lIds, *lSheet, lRandom, lPieces);
  TTryConfig lTry = MakeTry();
  lTry.theNextStepTries = 3;
  lTry.theDynMethodSwitchOn = false;
  lTry.theLastPaneFastMetOn = false;
  lTry.theOptimizationLevels = TOptimizationLevels{};

  TKvRectanglesAlgorithm lAlgorithm(nullptr);
  std::atomic<bool> lFound{false};
  std::atomic<int> lFinished{0};
  lAlgorithm.SetOnFoundBetter([&](TKvAlgorithm*) { lFound.store(true); });
  lAlgorithm.SetOnFinished([&](TKvAlgorithm*) { lFinished.fetch_add(1); });
  lAlgorithm.Configure(lSheet, lTry, lPieces, 0);

  std::future<void> lRun = std::async(std::launch::async, [&] { lAlgorithm.Run(); });
  const auto lGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!lFound.load() && std::chrono::steady_clock::now() < lGiveUp &&
         lRun.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
  }
  lAlgorithm.Cancel();
  if (lRun.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "Run did not return after Cancel";
    std::_Exit(1);
  }
  lRun.get();
  EXPECT_TRUE(lFound.load());
  EXPECT_EQ(lFinished.load(), 1);
  EXPECT_GT(lAlgorithm.GetUsedSheet().GetUsedFormats().Count(), 0);
  const std::vector<TLayoutFault> lFaults = CheckPublished(lFixture, lAlgorithm);
  EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults);
}

}  // namespace
