// The "any-shapes" adapter against a stand-in of the nesting library that logs calls and record images, scripts
// results and fires callbacks: the groups of an optimisation, the instance of an attempt and its lifecycle under
// cancel and stop, results turned into the used sheet, the cuts of a nested layout, and the library's failures.
#include "AnyShapes/uKvAnyShapeAlgorithm.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Algorithms/uKvBuiltinAlgorithms.h"
#include "Driver/uDmCommonBase.h"
#include "Driver/uKvAlgorithmPieces.h"
#include "Driver/uKvPieceConfigList.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uCuts.h"
#include "Layout/uUsedSheets.h"
#include "Settings/uTryConfigs.h"
#include "support/FakeNestingLibrary.h"
#include "support/KvModelTestSupport.h"
#include "support/LayoutFixture.h"
#include "uZrExceptions.h"
#include "uZrPathData.h"

using KvModelTest::Outcome;

namespace {

// Outlines in millimetres (scale 100 to the kernel's hundredths).
std::string AnyPiece(std::int64_t aId, std::int64_t aMaterial, const std::string& aPath, std::int32_t aQuantity = 1) {
  return fmt::format(R"({{"id": {}, "materialId": {}, "quantity": {}, "shapeType": "any",
                         "shape": {{"format": "svg-path", "scale": 100, "path": "{}"}}}})",
                     aId, aMaterial, aQuantity, aPath);
}

// A ring of 100 mm with a 40 mm hole written first; an L of 100 x 60 mm; two squares of 20 mm apart.
constexpr const char* cRing = "M30,30 L70,30 L70,70 L30,70 Z M0,0 L100,0 L100,100 L0,100 Z";
constexpr const char* cL = "M0,0 L100,0 L100,20 L20,20 L20,60 L0,60 Z";
constexpr const char* cTwoSquares = "M0,0 L20,0 L20,20 L0,20 Z M50,0 L70,0 L70,20 L50,20 Z";

// Two materials on a saw that cuts any shapes (10: kerf 4 mm, reuse 200 x 300 mm; 20: kerf 2 mm, no reuse) and a
// 2800 x 2070 mm sheet of each; aPieces on them.
std::string Job(const std::string& aPieces, const std::string& aDevice = R"("canCutAnyShapes": true)",
                const std::string& aStock = "") {
  return R"({"defaultUnits": {"length": "mm"},
    "devices": [{"id": 1, "title": "Router", "materialKind": "2d", )" +
         aDevice + R"(, "minCutDistance": 3}],
    "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                   "algorithm": "any-shapes", "canRotate": true, "canMirror": true, "qualityLevel": "compromise",
                   "reuseWaste": {"enabled": true, "minShorterLength": 200, "minLongerLength": 300,
                                  "prefShorterLength": 400, "prefLongerLength": 600}},
                  {"id": 20, "title": "Plate", "kind": "2d", "thickness": 8, "deviceId": 1, "kerf": 2,
                   "algorithm": "any-shapes", "reuseWaste": {"enabled": false}}],
    "stock": [{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 2)" +
         aStock + R"(},
              {"id": 200, "materialId": 20, "length": 2800, "width": 2070, "quantity": 2}],
    "pieces": [)" +
         aPieces + "]}";
}

std::string ThreePieces() {
  return AnyPiece(1, 10, cRing) + "," + AnyPiece(2, 10, cL, 2) + "," + AnyPiece(3, 20, cTwoSquares);
}

template <typename TValue>
void Put(std::string& aBytes, std::size_t aOffset, TValue aValue) {
  if (aBytes.size() < aOffset + sizeof(TValue)) aBytes.resize(aOffset + sizeof(TValue), '\0');
  std::memcpy(aBytes.data() + aOffset, &aValue, sizeof(TValue));
}

class AnyShapeAlgorithmTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterBuiltinAlgorithms(); }
  void SetUp() override { FakeNesting::Install(); }
  void TearDown() override {
    TKvAnyShapeAlgorithm::Finalize();
    TKvNestingLibrary::ResetFunctions();
  }

  // The class-level preparation of an optimisation with every unit of the pieces aIds.
  static TKvPieceConfigList StartFormats(const std::vector<std::int64_t>& aIds) {
    TKvPieceConfigList lList;
    for (const std::int64_t lId : aIds) lList.Add(lId, 1);
    return lList;
  }
  static void AddPieces(const TLayoutFixture& aFixture, const std::vector<std::int64_t>& aIds,
                        TKvAlgorithmPieces& aPieces) {
    for (const std::int64_t lId : aIds) {
      const std::shared_ptr<IFormat> lFormat = aFixture.Piece(lId);
      for (std::uint32_t q = 0; q < lFormat->GetQuantity(); ++q)
        aPieces.Add(new TKvAlgorithmPiece(lFormat, false, 0, 0, 900, 0, 0, 0));
    }
  }

  TTryConfig theTry{"test"};
};

TEST_F(AnyShapeAlgorithmTest, IsRegisteredWithItsClassLevelOperations) {
  const std::unique_ptr<TKvAlgorithm> lAlgorithm = TdmCommonBase::CreateAlgorithm("any-shapes", nullptr);
  ASSERT_NE(dynamic_cast<TKvAnyShapeAlgorithm*>(lAlgorithm.get()), nullptr);
  EXPECT_TRUE(lAlgorithm->GetRequireAI());
  EXPECT_TRUE(lAlgorithm->GetExternalTransformation());
}

// Two materials and three formats, one of them in two configurations: a group per material, each shape once,
// the outer contour before its hole whatever the path's order, one initialisation per group.
TEST_F(AnyShapeAlgorithmTest, InitializeMakesAGroupPerMaterialAndAddsEachShapeOnce) {
  TLayoutFixture lFixture(Job(ThreePieces()));
  TKvPieceConfigList lFormats = StartFormats({1, 2, 3});
  lFormats.Add(2, 1, 900);
  TKvAnyShapeAlgorithm::Initialize(lFormats);
  EXPECT_EQ(FakeNesting::Calls("CreateNestingGroup").size(), 2u);
  EXPECT_EQ(FakeNesting::Calls("AddShape "), (std::vector<std::string>{"AddShape 1", "AddShape 2", "AddShape 3"}));
  EXPECT_EQ(FakeNesting::Calls("AddShapePathFromPathPoints"),
            (std::vector<std::string>{"AddShapePathFromPathPoints 1 count 5 flag 0",
                                      "AddShapePathFromPathPoints 1 count 5 flag 1",
                                      "AddShapePathFromPathPoints 2 count 7 flag 0",
                                      // Two disjoint squares: their hull, four corners.
                                      "AddShapePathFromPathPoints 3 count 5 flag 0"}));
  EXPECT_EQ(FakeNesting::Calls("InitializeNestingGroup").size(), 2u);
  EXPECT_EQ(TKvAnyShapeAlgorithm::GroupCount(), 2);

  // The ring's outer contour (in hundredths of a millimetre), first of its contours.
  const std::vector<std::string> lPaths = FakeNesting::Images("AddShapePathFromPathPoints");
  ASSERT_EQ(lPaths.size(), 4u);
  std::string lOuter;
  const double lCorners[4][2] = {{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}};
  for (std::size_t i = 0; i < 4; ++i) {
    Put<std::int32_t>(lOuter, 20 * i, i == 0 ? 0 : 1);
    Put<double>(lOuter, 20 * i + 4, lCorners[i][0]);
    Put<double>(lOuter, 20 * i + 12, lCorners[i][1]);
  }
  Put<std::int32_t>(lOuter, 80, 3);
  Put<double>(lOuter, 84, 0.0);
  Put<double>(lOuter, 92, 0.0);
  EXPECT_EQ(lPaths[0], lOuter);

  // Material 10: kerf, the device's cut distance, the reuse sizes, quality "compromise"; material 20 keeps no
  // waste.
  const std::vector<std::string> lGroups = FakeNesting::Images("CreateNestingGroup");
  ASSERT_EQ(lGroups.size(), 2u);
  std::string lFirst;
  for (const auto& [lOffset, lValue] : std::vector<std::pair<std::size_t, double>>{
           {0, 400}, {8, 300}, {16, 20000}, {24, 30000}, {32, 40000}, {40, 60000}})
    Put<double>(lFirst, lOffset, lValue);
  Put<std::int32_t>(lFirst, 48, 1);
  EXPECT_EQ(lGroups[0], lFirst);
  double lSecondReuse = 0;
  std::memcpy(&lSecondReuse, lGroups[1].data() + 16, sizeof lSecondReuse);
  EXPECT_EQ(lSecondReuse, 2147483647.0);

  // The L: id, no surplus nor margin (grown by the unit the flattened curves and the rounded positions may stand
  // out), every orientation, the default step of 30 degrees, mirroring allowed.
  const std::vector<std::string> lShapes = FakeNesting::Images("AddShape");
  ASSERT_EQ(lShapes.size(), 3u);
  std::string lShape;
  Put<std::int64_t>(lShape, 0, 2);
  Put<double>(lShape, 8, 1.0);
  Put<std::int32_t>(lShape, 16, 7);
  Put<double>(lShape, 20, 30.0);
  Put<std::uint8_t>(lShape, 28, 1);
  Put<std::uint8_t>(lShape, 31, 0);
  EXPECT_EQ(lShapes[1], lShape);
  // Material 20 may neither turn nor mirror.
  double lStep = -1;
  std::memcpy(&lStep, lShapes[2].data() + 20, sizeof lStep);
  EXPECT_EQ(lStep, 0.0);
  EXPECT_EQ(lShapes[2][28], '\0');
}

// A round outline goes to the library as chords at most 25 units inside the curve, and the shape is grown by as
// much (besides the unit for rounding), so that the nested outline holds the true one.
TEST_F(AnyShapeAlgorithmTest, CurvesGoAsChordsAndTheShapeGrowsByTheirDistance) {
  TLayoutFixture lFixture(Job(R"({"id": 4, "materialId": 10, "length": 420, "width": 420, "quantity": 1,
                                  "shapeType": "circle", "shape": {}})"));
  TKvAnyShapeAlgorithm::Initialize(StartFormats({4}));
  const std::string lContour = FakeNesting::Images("AddShapePathFromPathPoints").at(0);
  std::vector<TKvAPIPathPoint> lPoints(lContour.size() / sizeof(TKvAPIPathPoint));
  std::memcpy(lPoints.data(), lContour.data(), lContour.size());
  ASSERT_GT(lPoints.size(), 20u);
  EXPECT_EQ(lPoints.front().thePathPointKind, MOVE_TO);
  EXPECT_EQ(lPoints.back().thePathPointKind, CLOSE);
  double lLeft = 1e18, lRight = -1e18, lTop = 1e18, lBottom = -1e18;
  for (std::size_t i = 0; i + 1 < lPoints.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(lPoints[i].thePathPointKind, LINE_TO) << "point " << i;
    }
    // Copies: the records are packed, their doubles not aligned for a reference.
    const double x = lPoints[i].thePoint.theX, y = lPoints[i].thePoint.theY;
    lLeft = std::min(lLeft, x);
    lRight = std::max(lRight, x);
    lTop = std::min(lTop, y);
    lBottom = std::max(lBottom, y);
  }
  const double lCx = (lLeft + lRight) / 2, lCy = (lTop + lBottom) / 2;
  for (std::size_t i = 0; i + 1 < lPoints.size(); ++i) {
    const double lRadius = std::hypot(lPoints[i].thePoint.theX - lCx, lPoints[i].thePoint.theY - lCy);
    // The outline's four cubic curves stand off the true circle by up to 6 units.
    EXPECT_NEAR(lRadius, 21000.0, 6.0) << "point " << i;
    // The chord to the next point stays within 25 of the curve.
    const TKvAPIPoint& a = lPoints[i].thePoint;
    const TKvAPIPoint& b = lPoints[i + 1 < lPoints.size() - 1 ? i + 1 : 0].thePoint;
    EXPECT_LE(21000.0 - std::hypot((a.theX + b.theX) / 2 - lCx, (a.theY + b.theY) / 2 - lCy), 31.0) << "chord " << i;
  }
  double lGrow = 0;
  std::memcpy(&lGrow, FakeNesting::Images("AddShape").at(0).data() + 8, sizeof lGrow);
  EXPECT_EQ(lGrow, 26.0);
}

TEST_F(AnyShapeAlgorithmTest, InitializeRefusesWhatItCannotNest) {
  {
    // A material on "any-shapes" whose saw cuts rectangles only.
    TLayoutFixture lFixture(Job(AnyPiece(1, 10, cRing), R"("canCutAnyShapes": false)"));
    try {
      TKvAnyShapeAlgorithm::Initialize(StartFormats({1}));
      ADD_FAILURE() << "no refusal";
    } catch (const EArgumentException& e) {
      EXPECT_EQ(std::string(e.what()),
                "Material 10 uses the \"any-shapes\" algorithm, but its device cannot cut any shapes; set the "
                "device's canCutAnyShapes to true or choose another material.algorithm.");
    }
    EXPECT_EQ(TKvAnyShapeAlgorithm::GroupCount(), 0) << "the refusal left groups";
  }
  {
    // An outline without a contour of three points: left out with a warning, its pieces never handed over.
    FakeNesting::Install();
    TLayoutFixture lFixture(Job(AnyPiece(1, 10, "M0,0 L100,50") + "," + AnyPiece(2, 10, cL)));
    TKvAnyShapeAlgorithm::Initialize(StartFormats({1, 2}));
    EXPECT_EQ(FakeNesting::Calls("AddShape "), (std::vector<std::string>{"AddShape 2"}));
    EXPECT_FALSE(TKvAnyShapeAlgorithm::HasShape(1));
    TKvAlgorithmPieces lPieces;
    AddPieces(lFixture, {1, 2}, lPieces);
    TKvAnyShapeAlgorithm lAlgorithm(nullptr);
    lAlgorithm.Configure(lFixture.Sheet(100), theTry, lPieces, 0);
    EXPECT_EQ(FakeNesting::Calls("AddPiece"), (std::vector<std::string>{"AddPiece 2 1"}));
    lAlgorithm.Reset();
  }
}

TEST_F(AnyShapeAlgorithmTest, ConfigureHandsOverTheSheetAndThePiecesByIndex) {
  TLayoutFixture lFixture(Job(ThreePieces(), R"("canCutAnyShapes": true)",
                              R"(, "edging": {"top": 10, "right": 20, "bottom": 30, "left": 40},
                                 "defects": [{"x": 500, "y": 600, "length": 70, "width": 80}])"));
  TKvAnyShapeAlgorithm::Initialize(StartFormats({1, 2, 3}));
  TKvAlgorithmPieces lPieces;
  AddPieces(lFixture, {1, 2}, lPieces);
  TKvAnyShapeAlgorithm lAlgorithm(nullptr);
  lAlgorithm.Configure(lFixture.Sheet(100), theTry, lPieces, 0);
  EXPECT_EQ(FakeNesting::Calls("AddPiece"), (std::vector<std::string>{"AddPiece 1 0", "AddPiece 2 1", "AddPiece 2 2"}));
  std::string lOptions;
  for (std::size_t i = 0; i < 4; ++i) Put<std::int32_t>(lOptions, 4 * i, i < 2 ? 1 : 250);
  EXPECT_EQ(FakeNesting::Images("TOptions").at(0), lOptions);
  const std::string lSheet = FakeNesting::Images("TSheetRec").at(0);
  TSheetRec lRec{};
  std::memcpy(&lRec, lSheet.data(), sizeof lRec);
  EXPECT_EQ(lRec.theId, 100);
  EXPECT_EQ(lRec.theWidth, 207000);
  EXPECT_EQ(lRec.theLength, 280000);
  EXPECT_EQ((std::vector<double>{lRec.theEdgingNorth, lRec.theEdgingEast, lRec.theEdgingSouth, lRec.theEdgingWest}),
            (std::vector<double>{1000, 2000, 3000, 4000}));
  EXPECT_EQ(lRec.theGrainFlags, 4);
  EXPECT_EQ(lRec.theDefectCount, 1u);
  lAlgorithm.Reset();
}

// Reset, a second Configure and the destruction close an instance that a Configure left without Run.
TEST_F(AnyShapeAlgorithmTest, AnInstanceLeftByConfigureIsDestroyed) {
  TLayoutFixture lFixture(Job(ThreePieces()));
  TKvAnyShapeAlgorithm::Initialize(StartFormats({1, 2, 3}));
  TKvAlgorithmPieces lPieces;
  AddPieces(lFixture, {1}, lPieces);
  const auto lCreatedAndDestroyed = [] {
    return std::make_pair(FakeNesting::Calls("CreateNestingInstance").size(),
                          FakeNesting::Calls("DestroyNestingInstance").size());
  };
  {
    TKvAnyShapeAlgorithm lAlgorithm(nullptr);
    lAlgorithm.Configure(lFixture.Sheet(100), theTry, lPieces, 0);
    lAlgorithm.Reset();
    EXPECT_EQ(lCreatedAndDestroyed(), std::make_pair(std::size_t{1}, std::size_t{1})) << "Configure + Reset";
    lAlgorithm.Configure(lFixture.Sheet(100), theTry, lPieces, 0);
    lAlgorithm.Configure(lFixture.Sheet(100), theTry, lPieces, 0);
    EXPECT_EQ(lCreatedAndDestroyed(), std::make_pair(std::size_t{3}, std::size_t{2})) << "Configure twice";
  }
  EXPECT_EQ(lCreatedAndDestroyed(), std::make_pair(std::size_t{3}, std::size_t{3})) << "Configure + destruction";
}

TEST_F(AnyShapeAlgorithmTest, ACancelBetweenConfigureAndRunSkipsTheStartAndStillFinishes) {
  TLayoutFixture lFixture(Job(ThreePieces()));
  TKvAnyShapeAlgorithm::Initialize(StartFormats({1, 2, 3}));
  TKvAlgorithmPieces lPieces;
  AddPieces(lFixture, {1}, lPieces);
  TKvAnyShapeAlgorithm lAlgorithm(nullptr);
  std::int32_t lFinished = 0;
  lAlgorithm.SetOnFinished([&](TKvAlgorithm*) { ++lFinished; });
  lAlgorithm.Configure(lFixture.Sheet(100), theTry, lPieces, 0);
  lAlgorithm.Cancel();
  EXPECT_EQ(lAlgorithm.GetState(), TKvAnyShapeAlgorithm::sCanceled);
  lAlgorithm.Run();
  EXPECT_TRUE(FakeNesting::Calls("Start").empty());
  EXPECT_EQ(FakeNesting::Calls("DestroyNestingInstance").size(), 1u);
  EXPECT_EQ(lFinished, 1);
  EXPECT_EQ(lAlgorithm.GetState(), TKvAnyShapeAlgorithm::sIdle);
  EXPECT_FALSE(lAlgorithm.HasInstance());
  // A cancel after the run calls nothing and the next Reset takes it.
  lAlgorithm.Cancel();
  EXPECT_EQ(FakeNesting::State().StopCalls.load(), 0);
  lAlgorithm.Reset();
}

// Positions are rounded half to even; a turn is read in tenths of a degree, a mirrored piece turned by another
// half turn (the library mirrors across the x axis, the engine's outline across the y axis). A found-better
// without pieces changes nothing.
TEST_F(AnyShapeAlgorithmTest, ResultsBecomeTheUsedSheet) {
  TLayoutFixture lFixture(Job(ThreePieces()));
  TKvAnyShapeAlgorithm::Initialize(StartFormats({1, 2, 3}));
  TKvAlgorithmPieces lPieces;
  AddPieces(lFixture, {1, 2}, lPieces);
  TKvAnyShapeAlgorithm lAlgorithm(nullptr);
  std::int32_t lBetter = 0;
  std::vector<std::string> lSeen;
  lAlgorithm.SetOnFoundBetter([&](TKvAlgorithm* aSender) {
    ++lBetter;
    const TUsedFormats& lFormats = aSender->GetUsedSheet().GetUsedFormats();
    std::string lText;
    for (std::int32_t i = 0; i < lFormats.Count(); ++i) {
      const TUsedFormat& e = *lFormats.GetItem(i);
      lText += fmt::format("{}@{},{} r{}{} ", e.theFormat->GetId(), e.thePosX, e.thePosY, e.theRotation,
                           e.theMirrored ? "m" : "");
    }
    lSeen.push_back(lText + fmt::format("waste {}", aSender->GetUsedSheet().GetWaste().Count()));
  });
  FakeNesting::State().OnStart = [](FakeNesting::TInstance& aInstance) {
    const TCallbacks& c = aInstance.Callbacks;
    c.OnFoundBetter(c.theUserData);  // nothing placed yet
    FakeNesting::State().Pieces = {{0, 2.5, 3.5, 0.0, 0}, {1, 1000.49, 2000.5, 89.96, 0}, {2, -0.5, 7.5, 90.0, 1}};
    FakeNesting::State().Waste = {{250000.4, 150000.0, 207000.0, 100000.5}};
    c.OnFoundBetter(c.theUserData);
    c.OnProgress(c.theUserData);
    c.OnComplete(c.theUserData);
  };
  lAlgorithm.Configure(lFixture.Sheet(100), theTry, lPieces, 0);
  lAlgorithm.Run();
  EXPECT_EQ(lBetter, 2);
  EXPECT_EQ(lSeen, (std::vector<std::string>{"1@2,4 r0 2@1000,2000 r900 2@0,8 r2700m waste 0",
                                             "1@2,4 r0 2@1000,2000 r900 2@0,8 r2700m waste 1"}));
  const TWasteRect& lRest = lAlgorithm.GetUsedSheet().GetWaste().GetItem(0);
  EXPECT_EQ((std::vector<std::int32_t>{lRest.GetX(), lRest.GetY(), lRest.GetLength(), lRest.GetWidth()}),
            (std::vector<std::int32_t>{150000, 100000, 100000, 107000}));
  EXPECT_TRUE(lRest.GetIsReusable());
  // The low 32 bits of the library's progress counter.
  EXPECT_EQ(lAlgorithm.GetCombinationCount(), 7u);
}

// The outline the engine draws for a placed piece is the one the library placed: the contour the library was
// given, turned by its angle (x cos - y sin, y cos + x sin), mirrored by negating y, moved by its position.
TEST_F(AnyShapeAlgorithmTest, AMirroredPieceLiesWhereTheLibraryPlacedIt) {
  TLayoutFixture lFixture(Job(AnyPiece(2, 10, cL)));
  TKvAnyShapeAlgorithm::Initialize(StartFormats({2}));
  const std::string lContour = FakeNesting::Images("AddShapePathFromPathPoints").at(0);
  std::vector<TKvAPIPathPoint> lPoints(lContour.size() / sizeof(TKvAPIPathPoint));
  std::memcpy(lPoints.data(), lContour.data(), lContour.size());
  lPoints.pop_back();  // the close record
  TKvAlgorithmPieces lPieces;
  AddPieces(lFixture, {2}, lPieces);
  for (const bool lMirrored : {false, true}) {
    SCOPED_TRACE(lMirrored ? "mirrored" : "turned");
    const TResultPiece lPlaced{0, 50000.0, 40000.0, 90.0, static_cast<std::uint8_t>(lMirrored)};
    FakeNesting::State().Pieces = {lPlaced};
    TKvAnyShapeAlgorithm lAlgorithm(nullptr);
    lAlgorithm.Configure(lFixture.Sheet(100), theTry, lPieces, 0);
    lAlgorithm.Run();
    TUsedSheet& lUsed = lAlgorithm.GetUsedSheet();
    const TZrPathData lDrawn(lUsed.GetUsedFormats().GetItemOutline(lUsed.GetSheet()->GetMaterial(), 0));
    std::vector<TZrPointF> lEngine;
    for (const TZrPathPoint& p : lDrawn.Points())
      if (p.Kind != TZrPathPointKind::Close) lEngine.push_back(p.Point);
    ASSERT_EQ(lEngine.size(), lPoints.size());
    const double lRadians = lPlaced.theAngle * std::numbers::pi / 180.0;
    for (std::size_t i = 0; i < lPoints.size(); ++i) {
      const double x = lPoints[i].thePoint.theX, y = lPoints[i].thePoint.theY;
      double lX = x * std::cos(lRadians) - y * std::sin(lRadians);
      double lY = y * std::cos(lRadians) + x * std::sin(lRadians);
      if (lMirrored) lY = -lY;
      EXPECT_NEAR(lEngine[i].X, lX + lPlaced.theX, 1.0) << "point " << i;
      EXPECT_NEAR(lEngine[i].Y, lY + lPlaced.theY, 1.0) << "point " << i;
    }
  }
}

TEST_F(AnyShapeAlgorithmTest, FailuresOfTheLibraryAndOfTheHandlersLeaveRunAfterTheInstanceWasClosed) {
  TLayoutFixture lFixture(Job(ThreePieces()));
  TKvAnyShapeAlgorithm::Initialize(StartFormats({1, 3}));
  {
    // A piece whose shape the group lacks: the library's text.
    TKvAlgorithmPieces lPieces;
    AddPieces(lFixture, {2}, lPieces);
    TKvAnyShapeAlgorithm lAlgorithm(nullptr);
    EXPECT_EQ(Outcome([&] { lAlgorithm.Configure(lFixture.Sheet(100), theTry, lPieces, 0); }),
              "Exception: Unknown shape id 2");
    EXPECT_FALSE(lAlgorithm.HasInstance());
    EXPECT_EQ(FakeNesting::Calls("DestroyNestingInstance").size(), 1u);
  }
  {
    // A handler that fails: the run is stopped, the failure raised after the close, no OnFinished.
    TKvAlgorithmPieces lPieces;
    AddPieces(lFixture, {1}, lPieces);
    FakeNesting::State().Pieces = {{0, 0, 0, 0, 0}};
    TKvAnyShapeAlgorithm lAlgorithm(nullptr);
    bool lFinished = false;
    lAlgorithm.SetOnFoundBetter([](TKvAlgorithm*) { throw EInvalidOpException("handler failed"); });
    lAlgorithm.SetOnFinished([&](TKvAlgorithm*) { lFinished = true; });
    lAlgorithm.Configure(lFixture.Sheet(100), theTry, lPieces, 0);
    EXPECT_EQ(Outcome([&] { lAlgorithm.Run(); }), "EInvalidOpException: handler failed");
    EXPECT_FALSE(lFinished);
    EXPECT_EQ(FakeNesting::State().StopCalls.load(), 1);
    EXPECT_EQ(FakeNesting::Calls("DestroyNestingInstance").size(), 2u);
    EXPECT_EQ(lAlgorithm.GetState(), TKvAnyShapeAlgorithm::sIdle);
  }
  {
    // A material the optimisation did not prepare.
    TKvAlgorithmPieces lPieces;
    TKvAnyShapeAlgorithm::Finalize();
    TKvAnyShapeAlgorithm lAlgorithm(nullptr);
    EXPECT_THROW(lAlgorithm.Configure(lFixture.Sheet(200), theTry, lPieces, 0), EListError);
  }
}

// A stop from another thread while the run ends: it reaches the instance before the close or not at all.
TEST_F(AnyShapeAlgorithmTest, ThreadAStopRacingTheEndOfRunNeverReachesADestroyedInstance) {
  TLayoutFixture lFixture(Job(ThreePieces()));
  TKvAnyShapeAlgorithm::Initialize(StartFormats({1}));
  TKvAlgorithmPieces lPieces;
  AddPieces(lFixture, {1}, lPieces);
  FakeNesting::State().Quiet = true;
  FakeNesting::State().OnStart = [](FakeNesting::TInstance&) {};
  TKvAnyShapeAlgorithm lAlgorithm(nullptr);
  // One stopper thread for all rounds: round r starts when lStarted becomes r, and the stopper reports it in
  // lStopped once its stop and pause calls have returned.
  constexpr std::int32_t cRounds = 10000;
  std::atomic<std::int32_t> lStarted{0}, lStopped{0};
  std::thread lStopper([&] {
    for (std::int32_t lRound = 1; lRound <= cRounds; ++lRound) {
      while (lStarted.load() < lRound) std::this_thread::yield();
      lAlgorithm.Cancel();
      lAlgorithm.RequestSuspend();
      lStopped.store(lRound);
    }
  });
  for (std::int32_t lRound = 1; lRound <= cRounds; ++lRound) {
    lAlgorithm.Reset();
    lAlgorithm.Configure(lFixture.Sheet(100), theTry, lPieces, 0);
    lStarted.store(lRound);
    lAlgorithm.Run();
    while (lStopped.load() < lRound) std::this_thread::yield();
  }
  lStopper.join();
  EXPECT_EQ(FakeNesting::State().DeadInstanceCalls.load(), 0);
  EXPECT_TRUE(FakeNesting::State().LiveInstances.empty());
}

// The cuts follow the outlines: a contour without a close gets its closing cut, a curve stays a curve, a waste
// rectangle gets its four sides, and every straight cut on the sheet border is dropped.
TEST_F(AnyShapeAlgorithmTest, CutsFollowTheOutlinesWithoutTheSheetBorder) {
  TLayoutFixture lFixture(
      Job(AnyPiece(1, 10, "M0,0 L100,0 L100,50") + "," + AnyPiece(2, 10, "M0,0 C0,50 100,50 100,0 Z")));
  TUsedSheets lList;
  lFixture.Add(lList, 100).Piece(1, 0, 0).Piece(2, 50000, 50000).Waste(100000, 0, 30000, 20000, TWaste::irYes);
  TUsedSheet& lUsed = *lList.GetItem(0);
  TCuts lCuts;
  TKvAnyShapeAlgorithm lAlgorithm(nullptr);
  lAlgorithm.CalculateCuts(lUsed, lCuts, cdAny);
  std::vector<std::string> lText;
  for (std::int32_t i = 0; i < lCuts.Count(); ++i) {
    const TCut& c = *lCuts[i];
    lText.push_back(c.GetKind() == ckCurve
                        ? fmt::format("C {},{} {},{} {},{} {},{}", c.GetPosX(), c.GetPosY(), c.GetPosXp(), c.GetPosYp(),
                                      c.GetTarXp(), c.GetTarYp(), c.GetTarX(), c.GetTarY())
                        : fmt::format("L {},{} {},{}", c.GetPosX(), c.GetPosY(), c.GetTarX(), c.GetTarY()));
  }
  EXPECT_EQ(lText, (std::vector<std::string>{
                       // The open triangle: its bottom lies on the border, its closing cut comes back to the start.
                       "L 10000,0 10000,5000", "L 10000,5000 0,0", "C 50000,50000 50000,55000 60000,55000 60000,50000",
                       "L 60000,50000 50000,50000",
                       // The rest: its side on the sheet's lower border is dropped.
                       "L 130000,0 130000,20000", "L 130000,20000 100000,20000", "L 100000,20000 100000,0"}));
}

}  // namespace
