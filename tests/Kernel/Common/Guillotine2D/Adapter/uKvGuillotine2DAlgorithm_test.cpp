// The "guillotine2D" algorithm: its registration, a sheet with defects planned and published, the grouping of the
// pieces with their priorities, the refusals of the configuration step and of publication, and its load check.
#include "Guillotine2D/Adapter/uKvGuillotine2DAlgorithm.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Driver/uDmCommonBase.h"
#include "Driver/uDmNxCommon.h"
#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uCuts.h"
#include "Layout/uLayoutChecker.h"
#include "Layout/uLayoutCutRules.h"
#include "Layout/uUsedFormats.h"
#include "Layout/uUsedSheets.h"
#include "Model/Objects/uSheetDefect.h"
#include "Settings/uTryConfigs.h"
#include "support/DynMethodSwitchHold.h"
#include "support/LayoutFixture.h"

namespace {

// A panel saw, an 18 mm board with kerf 4, stock 100 (2000 x 1000 mm, a knot and a scratch) and the pieces given.
std::string Input(const std::string& aPieces, const std::string& aDevice = "", const std::string& aStock = "") {
  // The pieces text is a whole JSON array, while the device and stock texts are spliced in behind
  // an existing member, so each must start with a comma, as in `, "minCutDistance": 10`. Lengths
  // are given here in millimetres but the kernel holds hundredths: 600 comes back as 60000 in the
  // messages below.
  return R"({"defaultUnits": {"length": "mm"},
    "devices": [{"id": 1, "title": "Panel saw", "materialKind": "2d", "minCutSize": 5)" +
         aDevice + R"(}],
    "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                   "canRotate": true, "reuseWaste": {"enabled": true, "minShorterLength": 150, "minLongerLength": 300}}],
    "stock": [{"id": 100, "materialId": 10, "length": 2000, "width": 1000, "quantity": 1,
               "defects": [{"x": 700, "y": 300, "length": 40, "width": 30}, {"x": 1200, "y": 0, "length": 5, "width": 400}])" +
         aStock + R"(}],
    "pieces": )" +
         aPieces + "}";
}

// The mask with just the rotate bit set; a locked unit gets 0 instead, which the adapter treats as
// grain-locked.
const TKvAlgorithmPiece::TTransformations cRotate = TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate);

// Every unit of the pieces aIds, rotatable unless listed in aLocked, weighing their field unless aWeights says.
void AddPieces(const TLayoutFixture& aFixture, std::initializer_list<std::int64_t> aIds, TKvAlgorithmPieces& aPieces,
               std::vector<std::int64_t> aWeights = {}, std::vector<std::int64_t> aLocked = {}) {
  // k runs over the units of all pieces and does not restart per id, so aWeights holds one entry
  // per unit. Ids 1, 2, 3 with quantities 1, 1, 2 and weights 10, 20, 40, 30 give the two units of
  // piece 3 the weights 40 and 30.
  std::size_t k = 0;
  for (const std::int64_t lId : aIds) {
    const std::shared_ptr<IFormat> lFormat = aFixture.Piece(lId);
    const bool lLocked = std::find(aLocked.begin(), aLocked.end(), lId) != aLocked.end();
    for (std::uint32_t q = 0; q < lFormat->GetQuantity(); ++q) {
      // A list shorter than the number of units is allowed: the units past its end, or all of them
      // when it is empty, weigh their total field.
      const std::int64_t lWeight = k < aWeights.size() ? aWeights[k] : lFormat->GetTotalField();
      ++k;
      aPieces.Add(new TKvAlgorithmPiece(lFormat, false, 0, lLocked ? 0 : cRotate, 900, lWeight, 0, 0));
    }
  }
}

// Empty levels make Configure choose the pieces by dimensions, olAI by order. The limit of 5
// seconds arrives in the optimiser as a TimeoutMS of 5000.
TTryConfig MakeTry(TOptimizationLevels aLevels = {}) {
  // Declared before the try so that it is in force while lTry is built and filled; it ends on
  // return, before any Configure.
  const TDynMethodSwitchHold lSwitch(1.0);
  TTryConfig lTry("test");
  lTry.theOptimizationLevels = aLevels;
  lTry.theMaxSheetTimeOn = true;
  lTry.theMaxSheetTimeS = 5;
  return lTry;
}

// Runs the layout checker over one used sheet. The checker takes a list, so the sheet is copied
// into a temporary one and the algorithm name is set on that copy, leaving aUsed untouched. A
// sound layout yields "no faults".
std::string Faults(const TLayoutFixture& aFixture, const TUsedSheet& aUsed) {
  TUsedSheets lList;
  lList.AddCopy(&aUsed, -1)->SetAlgorithmName(TKvGuillotine2DAlgorithm::cName);
  TLayoutCheckOptions lOptions;
  // The cut rules are taken from the fixture's sheet 100, not from aUsed, so this helper suits
  // only layouts planned on that sheet.
  lOptions.CutRules = LayoutCutRulesOf(*aFixture.Sheet(100));
  return LayoutFaultsText(TLayoutChecker(aFixture.Module(), lOptions).Check(lList));
}

TEST(KvGuillotine2DAlgorithm, IsRegisteredWithoutPurposeSupport) {
  // The cast below fails both when the name creates nothing and when it creates some other
  // algorithm.
  const std::unique_ptr<TKvAlgorithm> lAlgorithm = TdmCommonBase::CreateAlgorithm("guillotine2D", nullptr);
  EXPECT_NE(dynamic_cast<TKvGuillotine2DAlgorithm*>(lAlgorithm.get()), nullptr);
  EXPECT_FALSE(TKvAlgorithm::AlgorithmSupportsSheetOptimizationPurpose("guillotine2D"));
}

TEST(KvGuillotine2DAlgorithm, ASheetWithDefectsIsPlannedAndPublishedSound) {
  // The 3 + 2 + 4 = 9 units cover 1.26 of the sheet's 2 square metres, which leaves room to place
  // them all around the two defects; the count of 9 further down relies on that.
  const TLayoutFixture lFixture(Input(R"([{"id": 1, "materialId": 10, "length": 600, "width": 400, "quantity": 3},
    {"id": 2, "materialId": 10, "length": 500, "width": 300, "quantity": 2},
    {"id": 3, "materialId": 10, "length": 300, "width": 200, "quantity": 4}])",
                                      R"(, "minCutDistance": 10)"));
  // The input names no algorithm, so this is the choice made for the sheet by default.
  EXPECT_EQ(TdmCommonBase::GetSheetAlgorithmName(lFixture.Sheet(100)), "guillotine2D");
  for (const TOptimizationLevels lLevels : {TOptimizationLevels{olAI}, TOptimizationLevels{olAdaptive}}) {
    SCOPED_TRACE(lLevels.ToWord());
    TKvAlgorithmPieces lPieces;
    AddPieces(lFixture, {1, 2, 3}, lPieces);
    const TTryConfig lTry = MakeTry(lLevels);
    TKvGuillotine2DAlgorithm lAlgorithm(nullptr);
    // Publishing a better layout may happen any number of times, so only a lower bound is tested
    // for it, whereas the end must be reported exactly once.
    int lBetter = 0, lFinished = 0;
    lAlgorithm.Reset();
    lAlgorithm.SetOnFoundBetter([&](TKvAlgorithm*) { ++lBetter; });
    lAlgorithm.SetOnFinished([&](TKvAlgorithm*) { ++lFinished; });
    // Configure fills the optimiser without starting it, so the translated settings can be read
    // before Run. The callbacks are already in place by then.
    lAlgorithm.Configure(lFixture.Sheet(100), lTry, lPieces, 0);
    // The device's minCutDistance of 10 mm, in hundredths.
    EXPECT_EQ(lAlgorithm.GetOptimizer().FConfig.MinParallelGap, 1000);
    EXPECT_EQ(lAlgorithm.GetOptimizer().Defects().size(), 2u);
    EXPECT_EQ(lAlgorithm.GetOptimizer().FConfig.PieceSelectionMode,
              lLevels.Contains(olAI) ? gpsmByOrder : gpsmByDimensions);
    EXPECT_EQ(lAlgorithm.GetOptimizer().FConfig.TimeoutMS, 5000u);
    lAlgorithm.Run();
    EXPECT_EQ(lFinished, 1);
    EXPECT_GE(lBetter, 1);
    // A reference into the algorithm, so lAlgorithm must outlive each use of it, including the
    // copy made below.
    const TUsedSheet& lUsed = lAlgorithm.GetUsedSheet();
    EXPECT_EQ(lUsed.GetUsedFormats().Count(), 9);
    EXPECT_GT(lUsed.GetStoredCuts().Count(), 0);
    EXPECT_EQ(Faults(lFixture, lUsed), "no faults");
    EXPECT_EQ(lAlgorithm.GetProgressPercent(), 100.0);
    // The same layout without its cuts (as after its blocks of pieces are taken apart) gets them anew.
    TUsedSheet lBare(nullptr, -1, lUsed);
    // Only the copy loses its cuts; lUsed keeps the ones already checked.
    lBare.GetStoredCuts().Clear();
    // A fresh algorithm that is never configured: CalculateCuts has to take what it needs from the
    // used sheet it is given.
    TKvGuillotine2DAlgorithm lCutter(nullptr);
    // The target list is the sheet's own stored cuts, so the new cuts land where Faults looks for
    // them.
    lCutter.CalculateCuts(lBare, lBare.GetStoredCuts(), cdAny);
    EXPECT_GT(lBare.GetStoredCuts().Count(), 0);
    EXPECT_EQ(Faults(lFixture, lBare), "no faults");
  }
}

// Priorities spread linearly from 1 to 500 between the lightest and the heaviest unit. With
// weights from 10 to 40, weight 20 gives 1 + 499 * 10 / 30 = 167.3, hence 167. Units of equal size
// merge into one optimiser piece, and its list of infos decides which real unit each placement
// stands for.
TEST(KvGuillotine2DAlgorithm, EqualPiecesBecomeOnePieceWithTheirInfosInWeightOrder) {
  const TLayoutFixture lFixture(Input(R"([{"id": 1, "materialId": 10, "length": 600, "width": 400, "quantity": 1},
    {"id": 2, "materialId": 10, "length": 300, "width": 200, "quantity": 1},
    {"id": 3, "materialId": 10, "length": 600, "width": 400, "quantity": 2}])"));
  TKvAlgorithmPieces lPieces;
  // Weights 10, 20, 40, 30: the lightest gets priority 1, the heaviest 500.
  AddPieces(lFixture, {1, 2, 3}, lPieces, {10, 20, 40, 30});
  for (const bool lByOrder : {false, true}) {
    SCOPED_TRACE(lByOrder ? "by order" : "by dimensions");
    // The same units are grouped differently in the two modes: by dimensions all equal sizes
    // merge, by order only neighbours do, since a wider merge would move a unit ahead of those
    // before it.
    const TTryConfig lTry = MakeTry(lByOrder ? TOptimizationLevels{olAI} : TOptimizationLevels{});
    TKvGuillotine2DAlgorithm lAlgorithm(nullptr);
    lAlgorithm.Configure(lFixture.Sheet(100), lTry, lPieces, 0);
    const std::vector<TGuillotinePiece>& lOptimizerPieces = lAlgorithm.GetOptimizer().Pieces();
    if (!lByOrder) {
      // Raw units 0, 2 and 3 are 600 x 400 and form the first group; unit 1, the 300 x 200, is
      // alone in the second.
      ASSERT_EQ(lOptimizerPieces.size(), 2u);
      EXPECT_EQ(lOptimizerPieces[0].Quantity, 3);
      // The group holds weights 40, 30 and 10 and carries the priority of its heaviest unit.
      EXPECT_EQ(lOptimizerPieces[0].Priority, 500);
      EXPECT_EQ(lOptimizerPieces[1].Priority, 167);
      // Heaviest first: raw unit 2 weighs 40, unit 3 weighs 30 and unit 0 weighs 10, so the last
      // info has priority 1.
      std::vector<std::int32_t> lRaw;
      for (const auto& lInfo : lAlgorithm.GetPieceInfos().at(lOptimizerPieces[0].Id)) lRaw.push_back(lInfo.RawIndex);
      EXPECT_EQ(lRaw, (std::vector<std::int32_t>{2, 3, 0}));
      EXPECT_EQ(lAlgorithm.GetPieceInfos().at(lOptimizerPieces[0].Id).back().Priority, 1);
    } else {
      // Piece 2 lies between the equal ones: three groups, the last holding the two adjacent ones.
      ASSERT_EQ(lOptimizerPieces.size(), 3u);
      // The groups are unit 0, unit 1, then units 2 and 3 together.
      EXPECT_EQ(lOptimizerPieces[0].Quantity, 1);
      EXPECT_EQ(lOptimizerPieces[2].Quantity, 2);
    }
  }
  // Equal weights: all priority 1.
  TKvAlgorithmPieces lLevel;
  // Lightest and heaviest coincide, so the span by which the scaling divides would be zero; this
  // case needs its own answer.
  AddPieces(lFixture, {1, 2}, lLevel, {7, 7});
  const TTryConfig lTry = MakeTry();
  TKvGuillotine2DAlgorithm lAlgorithm(nullptr);
  lAlgorithm.Configure(lFixture.Sheet(100), lTry, lLevel, 0);
  for (const TGuillotinePiece& p : lAlgorithm.GetOptimizer().Pieces()) EXPECT_EQ(p.Priority, 1);
}

TEST(KvGuillotine2DAlgorithm, PublicationRefusesWhatDoesNotMatchThePieces) {
  const TLayoutFixture lFixture(Input(R"([{"id": 1, "materialId": 10, "length": 600, "width": 400, "quantity": 1},
    {"id": 2, "materialId": 10, "length": 300, "width": 200, "quantity": 1}])"));
  TKvAlgorithmPieces lPieces;
  // Only piece 1 is locked, although material 10 itself allows rotation.
  AddPieces(lFixture, {1, 2}, lPieces, {}, {1});
  const TTryConfig lTry = MakeTry();
  TKvGuillotine2DAlgorithm lAlgorithm(nullptr);
  lAlgorithm.Configure(lFixture.Sheet(100), lTry, lPieces, 0);
  EXPECT_TRUE(lAlgorithm.GetOptimizer().FConfig.MaterialCanHaveStructure);
  // Hands a handmade solution straight to publication without Run, so placements can be tried that
  // the optimiser would not produce. Configure must have come first, because the ids are looked up
  // among the pieces it set up.
  const auto lPublish = [&](std::vector<TGuillotinePlacement> aPlacements) {
    TGuillotineSolution s;
    s.Placements = std::move(aPlacements);
    lAlgorithm.PublishSolution(s);
  };
  // The rotatable piece turned comes back at 900, the grain-locked one lying at 0.
  lPublish({{"1", 0, 0, 0, 0, 60000, 40000}, {"2", 0, 0, 70000, 0, 20000, 30000, true}});
  EXPECT_EQ(lAlgorithm.GetUsedSheet().GetUsedFormats().GetItem(0)->theRotation, 0);
  EXPECT_EQ(lAlgorithm.GetUsedSheet().GetUsedFormats().GetItem(1)->theRotation, 900);
  // Turns a refusal into its text, so that a publication that wrongly succeeds shows up as
  // "published" in the comparison.
  const auto lMessage = [&](std::vector<TGuillotinePlacement> aPlacements) -> std::string {
    try {
      lPublish(std::move(aPlacements));
    } catch (const Exception& lError) {
      return lError.what();
    }
    return "published";
  };
  EXPECT_EQ(lMessage({{"1", 0, 0, 0, 0, 40000, 60000, true}}),
            "Guillotine adapter received a rotated placement for grain-locked piece 1 (40000 x 60000).");
  EXPECT_EQ(lMessage({{"7", 0, 0, 0, 0, 100, 100}}), "Guillotine adapter received a placement of unknown piece 7.");
  // Both placements have the right size and do not overlap, the second starting at 30400 beyond
  // the first one's 20000, so only the count is at odds.
  EXPECT_EQ(lMessage({{"2", 0, 0, 0, 0, 30000, 20000}, {"2", 0, 0, 0, 30400, 30000, 20000}}),
            "Guillotine adapter received more placements of piece 2 than its quantity 1.");
  // A layout without pieces has no cuts to compute: the list stays as it is.
  TCuts lCuts;
  // A marker cut: if the list were cleared or rebuilt, the count of 1 or the target X of 3 would
  // change.
  lCuts.Add(-1)->SetLine(1, 2, 3, 4);
  TUsedSheet lEmpty(nullptr, -1);
  lEmpty.SetSheet(lFixture.Sheet(100));
  lAlgorithm.CalculateCuts(lEmpty, lCuts, cdAny);
  ASSERT_EQ(lCuts.Count(), 1);
  EXPECT_EQ(lCuts.GetIndex(0)->GetTarX(), 3);
}

// The message of the exception of type E that aCall raises, or a note that it raised nothing or another type.
template <class E>
std::string Refusal(const std::function<void()>& aCall) {
  // The handler for E must stand first, as the first match wins. Any other exception gets a
  // prefix, so it cannot pass for the expected one even with the same text.
  try {
    aCall();
  } catch (const E& lError) {
    return lError.what();
  } catch (const std::exception& lError) {
    return std::string("other exception: ") + lError.what();
  }
  return "nothing raised";
}

TEST(KvGuillotine2DAlgorithm, ConfigurationRefusesWhatTheOptimiserCannotHonour) {
  const std::string lPieces = R"([{"id": 1, "materialId": 10, "length": 600, "width": 400, "quantity": 1}])";
  struct TCase {
    const char* theName;
    // Alters the loaded objects through the fixture's pointers, after the input was read and
    // before Configure sees them.
    std::function<void(const TLayoutFixture&)> theChange;
    std::string theMessage;
    bool theRefusal;  // an EKvGuillotineRefusal, else an argument error
  };
  const TCase lCases[] = {
      {"strip cutting",
       [](const TLayoutFixture& f) { f.Sheet(100)->GetMaterial()->GetDevice()->SetStripCuts(scByWidth); },
       "The Guillotine 2D algorithm does not support strip cutting, but the device for this material requests "
       "stripCutting=\"byWidth\". Set the device stripCutting to \"none\" for material 10, or route that material to "
       "an algorithm that implements strip cutting.",
       true},
      {"cut excess", [](const TLayoutFixture& f) { f.Sheet(100)->GetMaterial()->SetCutExcess(300); },
       "material 10: Guillotine does not support cut excess (overrun); set material.cutShift.cutExcess to 0.", true},
      {"holes",
       [](const TLayoutFixture& f) {
         auto lHole = std::make_shared<TSheetDefect>();
         // A hole of 10 x 10 mm; its mere presence is refused, whatever its size.
         lHole->SetLength(1000);
         lHole->SetWidth(1000);
         f.Sheet(100)->GetHoles()->Add(lHole);
       },
       "Guillotine does not support stock holes; remove stock.holes from stock item 100.", true},
      {"a piece below the smallest part",
       [](const TLayoutFixture& f) { f.Sheet(100)->GetMaterial()->GetDevice()->SetMinCutSize(50000); },
       "Requested format 1 (60000 x 40000) is smaller than MinCutSize 50000 and cannot be cut out.", false},
      {"edging and edge distance on one side",
       [](const TLayoutFixture& f) {
         // The edging of 10 mm exceeds the smallest cut of 5 mm, so it does not run into the size
         // rule of the next case, where 3 mm does.
         f.Sheet(100)->GetEdging()->SetWest(1000);
         f.Sheet(100)->GetMinEdgeDistance()->SetWest(500);
       },
       "Sheet edging and effective MinEdgeDistance must not both be positive on the left side.", false},
      {"edging below the smallest part", [](const TLayoutFixture& f) { f.Sheet(100)->GetEdging()->SetSouth(300); },
       "Sheet edging on the bottom side is smaller than MinCutSize and cannot be cut out.", false},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    // Built anew for each case, so that one case's change cannot cause the refusal of the next.
    const TLayoutFixture lFixture(Input(lPieces));
    lCase.theChange(lFixture);
    TKvAlgorithmPieces lAlgorithmPieces;
    AddPieces(lFixture, {1}, lAlgorithmPieces);
    const TTryConfig lTry = MakeTry();
    TKvGuillotine2DAlgorithm lAlgorithm(nullptr);
    const auto lConfigure = [&] { lAlgorithm.Configure(lFixture.Sheet(100), lTry, lAlgorithmPieces, 0); };
    if (lCase.theRefusal) {
      EXPECT_EQ(Refusal<EKvGuillotineRefusal>(lConfigure), lCase.theMessage);
      // Refusal returns only the text, so Configure is called once more to reach the source and
      // line the exception carries.
      try {
        lConfigure();
      } catch (const EKvGuillotineRefusal& lError) {
        EXPECT_EQ(lError.GetSource(), "Kernel/Common/Guillotine2D/uKvGuillotine2DAlgorithm.cpp");
        // Only the presence of a line number is tested, so the throwing code may move.
        EXPECT_GT(lError.GetLine(), 0);
      }
    } else {
      EXPECT_EQ(Refusal<EArgumentException>(lConfigure), lCase.theMessage);
    }
  }
}

}  // namespace
