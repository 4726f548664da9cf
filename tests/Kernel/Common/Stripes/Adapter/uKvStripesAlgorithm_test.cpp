// The "stripes" adapter: its refusals in Configure on project objects changed after the load, the sheet seen
// transposed for strips by length and the results turned back, equal pieces under one optimiser id, the options
// of the quick and the normal mode, what a run publishes, and the load check of its settings and input.
#include "Stripes/Adapter/uKvStripesAlgorithm.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Driver/uDmCommonBase.h"
#include "Driver/uDmNxCommon.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "Json/uKvJsonText.h"
#include "Layout/uCuts.h"
#include "Layout/uLayoutChecker.h"
#include "Layout/uUsedSheets.h"
#include "Settings/uKvGlobalConfig.h"
#include "Settings/uTryConfigs.h"
#include "support/DynMethodSwitchHold.h"
#include "support/KvConfigTestSupport.h"
#include "support/LayoutFixture.h"
#include "uZrExceptions.h"

namespace {

// A 2800 x 2070 mm board on a strip-cutting saw (by width, or by length), kerf 4 mm; aMaterial and aStock add
// members. Pieces: 1 is 720 x 560, 2 is 400 x 400, 3 is 720 x 560 again (quantities as given).
std::string Job(const std::string& aStrips, const std::string& aMaterial = "", const std::string& aStock = "",
                const std::string& aPieces = "") {
  // The additions are spliced in as raw text behind the last member of their object, so aMaterial
  // and aStock must start with a comma, as in `, "algorithm": "rectangles"`. aPieces is different:
  // it replaces the whole array, brackets included, and an empty string selects the three default
  // pieces.
  return R"({"defaultUnits": {"length": "mm"},
    "devices": [{"id": 1, "title": "Panel saw", "materialKind": "2d", "stripCutting": ")" +
         aStrips + R"("}],
    "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                   "canRotate": true)" +
         aMaterial + R"(}],
    "stock": [{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 5)" +
         aStock + R"(}],
    "pieces": )" +
         (aPieces.empty() ? R"([{"id": 1, "materialId": 10, "length": 720, "width": 560, "quantity": 2},
                                {"id": 2, "materialId": 10, "length": 400, "width": 400, "quantity": 1},
                                {"id": 3, "materialId": 10, "length": 720, "width": 560, "quantity": 1}])"
                          : aPieces) +
         "}";
}

// Every unit of the pieces aIds, in this order, turnable, with weight aWeight.
void AddPieces(const TLayoutFixture& aFixture, const std::vector<std::int64_t>& aIds, TKvAlgorithmPieces& aPieces,
               std::int64_t aWeight = 0) {
  // The piece takes its permitted transformations as a mask, so the enum value has to be turned
  // into its bit first.
  const auto lRotate = TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate);
  for (const std::int64_t lId : aIds) {
    // One entry is added per unit, not per piece: with the default job, ids {1, 2, 3} give 2 + 1 +
    // 1 = 4 entries. Entries of one piece always stand next to each other, which the grouping test
    // relies on.
    const std::shared_ptr<IFormat> lFormat = aFixture.Piece(lId);
    for (std::uint32_t q = 0; q < lFormat->GetQuantity(); ++q)
      aPieces.Add(new TKvAlgorithmPiece(lFormat, false, 0, lRotate, 900, aWeight, 0, 0));
  }
}

// The switch hold is constructed before the try config and destroyed after it, so it is in force
// for the whole time the config is built and filled.
TTryConfig MakeTry(TOptimizationLevels aLevels, double aSwitch = -1) {
  const TDynMethodSwitchHold lSwitch(1.0);
  TTryConfig lTry("test");
  lTry.theOptimizationLevels = aLevels;
  // A negative aSwitch, the default, leaves the method switch off, while 0 would already count as
  // on. The value itself is stored in either case.
  lTry.theDynMethodSwitchOn = aSwitch >= 0;
  lTry.theDynMethodSwitch = aSwitch;
  return lTry;
}

// Returns the refusal text of Configure, or an empty string when it accepts the input, so a table
// can state both outcomes in one column. An exception that is not derived from Exception is not
// caught here and fails the test.
std::string ConfigureError(TKvStripesAlgorithm& aAlgorithm, const std::shared_ptr<ISheet>& aSheet,
                           const TKvAlgorithmPieces& aPieces, std::int32_t aLimit) {
  const TTryConfig lTry = MakeTry({});
  try {
    aAlgorithm.Configure(aSheet, lTry, aPieces, aLimit);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

TEST(KvStripesAlgorithm, IsTheRegisteredStripesAlgorithmWithoutPurposeSupport) {
  // The algorithm is created by name, and the dynamic_cast gives null for any other class, so the
  // check covers both the registration and the type behind it.
  const std::unique_ptr<TKvAlgorithm> lAlgorithm = TdmCommonBase::CreateAlgorithm("stripes", nullptr);
  EXPECT_NE(dynamic_cast<TKvStripesAlgorithm*>(lAlgorithm.get()), nullptr);
  EXPECT_FALSE(TKvAlgorithm::AlgorithmSupportsSheetOptimizationPurpose("stripes"));
}

// The holes load because the material goes to "rectangles"; the other faults are put in after the load. (Edge cuts
// with a device minimum cannot be put in: the material drops its edge cuts when its device gets a minimum.)
TEST(KvStripesAlgorithm, ConfigureRefusesWhatTheStripsCannotHonourInItsOrder) {
  // theChange edits the loaded project objects and theLimit is handed to Configure as the shift
  // limit. An empty theMessage means that Configure must accept the case.
  struct TCase {
    const char* theName;
    std::function<void(ISheet&, IMaterial&, IDevice&)> theChange;
    std::int32_t theLimit;
    std::string theMessage;
  };
  const auto lNone = [](ISheet&, IMaterial&, IDevice&) {};
  // Each of these cases carries several faults at once, and the message shows which check comes
  // first. With cut excess 5, a hole and limit 3 the cut excess is reported; without the cut
  // excess, the same hole and limit report the hole.
  const TCase lCases[] = {
      {"cut excess first", [](ISheet&, IMaterial& m, IDevice&) { m.SetCutExcess(5); }, 3,
       "Stripes does not support cut excess (overrun); set material.cutShift.cutExcess to 0."},
      {"holes before the shift limit", lNone, 3,
       "Stripes does not support stock holes; remove stock.holes from stock item 100."},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    TLayoutFixture lFixture(Job("byWidth", R"(, "algorithm": "rectangles")",
                                R"(, "holes": [{"x": 600, "y": 0, "length": 10, "width": 10}])"));
    const std::shared_ptr<ISheet> lSheet = lFixture.Sheet(100);
    // The change goes through the objects the fixture has already loaded, so the load checks do
    // not see it and only Configure can refuse it.
    c.theChange(*lSheet, *lSheet->GetMaterial(), *lSheet->GetMaterial()->GetDevice());
    TKvAlgorithmPieces lPieces;
    AddPieces(lFixture, {1}, lPieces);
    TKvStripesAlgorithm lAlgorithm(nullptr);
    EXPECT_EQ(ConfigureError(lAlgorithm, lSheet, lPieces, c.theLimit), c.theMessage);
  }
  // These cases use a sheet without holes, since a hole would be reported before the shift limit.
  // All but the first pass limit 0, so that the shift check does not hide the later ones.
  const TCase lLater[] = {
      {"shift limit", lNone, 3,
       "Stripes does not support segment shifts (resolved total shift limit 3); set material.cutShift.totalShiftsLimit "
       "to 0 or omit it."},
      {"edge distance on an edged side",
       [](ISheet& s, IMaterial& m, IDevice&) {
         // The refusal needs both values on the same side; the next case sets the distance of 500
         // alone and is accepted.
         s.GetEdging()->SetWest(200);
         m.GetMinEdgeDistance()->SetWest(500);
       },
       0,
       "MinEdgeDistance.Left cannot be used with edging on the same edge (MinEdgeDistance=500, Edging=200). Clear one "
       "of them for this edge."},
      {"edge distance without edging", [](ISheet&, IMaterial& m, IDevice&) { m.GetMinEdgeDistance()->SetWest(500); }, 0,
       ""},
      {"edge cuts without kerf",
       [](ISheet&, IMaterial& m, IDevice&) {
         // Both settings are changed because the refusal concerns the pair: the job's own kerf of
         // 4 would satisfy the requirement for a positive kerf.
         m.SetAllowEdgeCuts(true);
         m.SetKerf(0);
       },
       0, "AllowEdgeCuts requires a positive kerf, but the effective kerf is 0."},
  };
  for (const TCase& c : lLater) {
    SCOPED_TRACE(c.theName);
    TLayoutFixture lFixture(Job("byWidth"));
    const std::shared_ptr<ISheet> lSheet = lFixture.Sheet(100);
    c.theChange(*lSheet, *lSheet->GetMaterial(), *lSheet->GetMaterial()->GetDevice());
    TKvAlgorithmPieces lPieces;
    AddPieces(lFixture, {1}, lPieces);
    TKvStripesAlgorithm lAlgorithm(nullptr);
    EXPECT_EQ(ConfigureError(lAlgorithm, lSheet, lPieces, c.theLimit), c.theMessage);
  }
}

// The entries arrive in the order 1, 1, 2, 3, where pieces 1 and 3 have equal sizes. Without olAI
// all three equal units fall under id 1, giving {3, 1}. With olAI the 400 x 400 piece between them
// ends the group, so piece 3 gets an id of its own: {2, 1, 1}.
TEST(KvStripesAlgorithm, EqualPiecesShareAnIdConsecutiveOnlyInTheQuickModeAndWeightZeroIsTheArea) {
  TLayoutFixture lFixture(Job("byWidth"));
  TKvAlgorithmPieces lPieces;
  AddPieces(lFixture, {1, 2, 3}, lPieces);  // 720 x 560 twice, 400 x 400, 720 x 560
  struct TCase {
    TOptimizationLevels theLevels;
    std::vector<std::size_t> theInfos;  // per id 1, 2, ...
  };
  for (const TCase& c : {TCase{{}, {3, 1}}, TCase{{olAI}, {2, 1, 1}}}) {
    TKvStripesAlgorithm lAlgorithm(nullptr);
    lAlgorithm.Reset();
    lAlgorithm.Configure(lFixture.Sheet(100), MakeTry(c.theLevels), lPieces, 0);
    std::vector<std::size_t> lInfos;
    // Ids are expected to run from 1 without gaps, as the loop stops at the first missing one. A
    // gap would shorten lInfos and so fail the comparison.
    for (std::int64_t lId = 1; lAlgorithm.PieceInfosById().count(lId) != 0; ++lId)
      lInfos.push_back(lAlgorithm.PieceInfosById().at(lId).size());
    EXPECT_EQ(lInfos, c.theInfos) << c.theLevels.ToWord();
    const strip::TPiece& lFirst = lAlgorithm.Optimizer().Pieces().front();
    // AddPieces passes weight 0 by default, which is replaced by the area in hundredths of a
    // millimetre: 720 mm is 72000 and 560 mm is 56000.
    EXPECT_EQ(lFirst.Weight, 72000.0 * 56000.0);
    EXPECT_EQ(lFirst.PieceOrder, 1);
  }
}

TEST(KvStripesAlgorithm, QuickAndNormalModeBoundsAndTheComplexityStepsOfTheMethodSwitch) {
  TLayoutFixture lFixture(Job("byWidth"));
  TKvAlgorithmPieces lPieces;
  AddPieces(lFixture, {1}, lPieces);
  TKvStripesAlgorithm lAlgorithm(nullptr);
  // This refers to the algorithm's own optimiser, so the checks below see the values left by the
  // latest Configure. The order of Configure calls and checks therefore matters.
  const TKvStripOptimizer& o = lAlgorithm.Optimizer();
  lAlgorithm.Configure(lFixture.Sheet(100), MakeTry({olAI}), lPieces, 0);
  EXPECT_EQ(o.StripeMaxCandidates, 3);
  EXPECT_EQ(o.ThreadCount, 1);
  EXPECT_EQ(o.WidthPickModel, wpmGbt);
  EXPECT_EQ(o.MaxTimeMs, 0);
  // 2147483647 is the largest signed 32-bit value, so the depth has no practical bound here.
  EXPECT_EQ(o.MaxGuillotineDepth, 2147483647);
  lAlgorithm.Configure(lFixture.Sheet(100), MakeTry({}), lPieces, 0);
  EXPECT_EQ(o.StripeMaxCandidates, 0);
  // The thread count is compared with the optimiser's own processor count, because a fixed number
  // would tie the test to one machine.
  EXPECT_EQ(o.ThreadCount, o.ProcessorCount());
  {
    // The braces limit the installed configuration to this one check, so the method switch cases
    // below do not run under it. The custom setting is not taken over unchanged in the quick mode:
    // 1 comes out as 2, where the run without a setting gave 3.
    KvConfigTest::TInstalledConfig lConfig;
    lConfig.GetInternals()->CustomAlgorithmOptions = TKvJsonText::Parse(R"({"stripes": {"stripeMaxCandidates": 1}})");
    lAlgorithm.Configure(lFixture.Sheet(100), MakeTry({olAI}), lPieces, 0);
    EXPECT_EQ(o.StripeMaxCandidates, 2);
  }
  struct TCase {
    double theSwitch;
    std::int32_t theStep;
    std::int32_t theSheetStep;
  };
  // The steps are not proportional to the switch: from 0.1 to 0.26 it grows 2.6 times, while both
  // steps exactly double, 130 to 260 and 450 to 900.
  for (const TCase& c : {TCase{0.1, 130, 450}, TCase{0.26, 260, 900}}) {
    lAlgorithm.Configure(lFixture.Sheet(100), MakeTry({}, c.theSwitch), lPieces, 0);
    EXPECT_EQ(o.ComplexityStepMs, c.theStep) << c.theSwitch;
    EXPECT_EQ(o.SheetComplexityStepMs, c.theSheetStep) << c.theSwitch;
  }
}

// By length the optimiser sees the sheet turned: its (10, 20) with extents (100, 50) is the sheet's (20, 10) with
// extents (50, 100). Piece 1 (720 x 560) counts as turned when its extents are (560, 720) on the sheet; the square
// piece 2 never does.
TEST(KvStripesAlgorithm, ResultsOfATransposedSheetAreTurnedBackAndSquaresAreNeverTurned) {
  TLayoutFixture lFixture(Job("byLength"));
  TKvAlgorithmPieces lPieces;
  AddPieces(lFixture, {1, 2}, lPieces);
  TKvStripesAlgorithm lAlgorithm(nullptr);
  lAlgorithm.Configure(lFixture.Sheet(100), MakeTry({}), lPieces, 0);
  // The expected positions below hold only for a turned sheet, so the test stops here if the sheet
  // is not transposed.
  ASSERT_TRUE(lAlgorithm.RotateCW());
  // The optimiser's length is the board's width: 2070 mm in hundredths of a millimetre.
  EXPECT_EQ(lAlgorithm.Optimizer().SheetLength(), 207000);
  // A hand-made solution replaces a run, so each coordinate can be followed through the turning
  // back. The second item has extents (72000, 56000) here, hence (56000, 72000) on the sheet, and
  // counts as turned by 900. The first one's (50, 100) matches piece 1 in neither position and
  // stays at 0.
  strip::TSolution s;
  s.Items = {{1, 10, 20, 100, 50, 1}, {1, 0, 1000, 72000, 56000, 1}, {2, 0, 60000, 40000, 40000, 1}};
  s.Waste = {{0, 0, 30, 40, true, wcReusablePreferred, false}};
  s.Cuts = {{5, 0, 5, 70}};
  lAlgorithm.Optimizer().PublishSolution(&s, 0, true, 0);
  std::int32_t lBetter = 0;
  lAlgorithm.SetOnFoundBetter([&](TKvAlgorithm*) { ++lBetter; });
  lAlgorithm.PublishBestSolution();
  EXPECT_EQ(lBetter, 1);
  const TUsedFormats& f = lAlgorithm.GetUsedSheet().GetUsedFormats();
  ASSERT_EQ(f.Count(), 3);
  EXPECT_EQ(f.GetItem(0)->thePosX, 20);
  EXPECT_EQ(f.GetItem(0)->thePosY, 10);
  EXPECT_EQ(f.GetItem(0)->theRotation, 0);
  EXPECT_EQ(f.GetItem(1)->theRotation, 900);
  EXPECT_EQ(f.GetItem(2)->theRotation, 0);
  // The cut from (5, 0) to (5, 70) swaps its coordinates at both ends and becomes one from (0, 5)
  // to (70, 5).
  const TCut& lCut = *lAlgorithm.GetUsedSheet().GetCuts().GetIndex(0);
  EXPECT_EQ(lCut.GetPosX(), 0);
  EXPECT_EQ(lCut.GetPosY(), 5);
  EXPECT_EQ(lCut.GetTarX(), 70);

  // Piece 2 has one unit behind its id: a second placement of it is an internal fault, never an empty entry.
  s.Items = {{2, 0, 0, 40000, 40000, 1}, {2, 0, 50000, 40000, 40000, 1}};
  lAlgorithm.Optimizer().PublishSolution(&s, 0, true, 0);
  try {
    lAlgorithm.PublishBestSolution();
    FAIL();
  } catch (const EInvalidOpException& e) {
    // The space after the 2 keeps the search from matching a longer id such as 20.
    EXPECT_NE(std::string(e.what()).find("piece id 2 "), std::string::npos) << e.what();
  }
}

TEST(KvStripesAlgorithm, ARunPlacesThePiecesOnceAndACancelledOnePublishesNothing) {
  TLayoutFixture lFixture(Job("byWidth"));
  TKvAlgorithmPieces lPieces;
  AddPieces(lFixture, {1, 2, 3}, lPieces);
  const TTryConfig lTry = MakeTry({olAI});
  // Each pass builds its own algorithm and counters, so nothing from the completed run can reach
  // the cancelled one.
  for (const bool lCancel : {false, true}) {
    TKvStripesAlgorithm lAlgorithm(nullptr);
    std::int32_t lBetter = 0;
    std::int32_t lFinished = 0;
    lAlgorithm.Reset();
    lAlgorithm.SetOnFoundBetter([&](TKvAlgorithm*) { ++lBetter; });
    lAlgorithm.SetOnFinished([&](TKvAlgorithm*) { ++lFinished; });
    lAlgorithm.Configure(lFixture.Sheet(100), lTry, lPieces, 0);
    // Cancel comes after Configure and before Run, so the run starts already cancelled. It must
    // still report that it finished, exactly once, so a caller waiting for that event is released.
    if (lCancel) lAlgorithm.Cancel();
    lAlgorithm.Run();
    EXPECT_EQ(lFinished, 1);
    EXPECT_EQ(lBetter, lCancel ? 0 : 1);
    // Four is the number of units, 2 + 1 + 1, not the number of pieces.
    EXPECT_EQ(lAlgorithm.GetUsedSheet().GetUsedFormats().Count(), lCancel ? 0 : 4);
  }
}

// Grouped pieces laid out as their members leave the layout without cuts; the adapter then computes guillotine
// cuts that the layout checker accepts.
TEST(KvStripesAlgorithm, ALayoutWithoutItsCutsGetsGuillotineCutsAgain) {
  TLayoutFixture lFixture(Job("byWidth"));
  TKvAlgorithmPieces lPieces;
  AddPieces(lFixture, {1, 2, 3}, lPieces);
  TKvStripesAlgorithm lAlgorithm(nullptr);
  lAlgorithm.Reset();
  lAlgorithm.Configure(lFixture.Sheet(100), MakeTry({olAI}), lPieces, 0);
  lAlgorithm.Run();
  TUsedSheets lList;
  TUsedSheet& lCopy = *lList.AddCopy(&lAlgorithm.GetUsedSheet(), -1);
  lCopy.SetAlgorithmName(TKvStripesAlgorithm::cName);
  // Without stored cuts from the run, clearing them would change nothing and the check after it
  // would prove nothing.
  ASSERT_GT(lCopy.GetStoredCutCount(), 0);
  lCopy.GetStoredCuts().Clear();
  // GetStoredCuts gives access to the cuts that are held, while GetCuts has to come up with new
  // ones once those are gone.
  EXPECT_GT(lCopy.GetCuts().Count(), 0);
  EXPECT_EQ(LayoutFaultsText(TLayoutChecker(lFixture.Module()).Check(lList)), "no faults");
}

// The settings section through the configuration's validators.
TEST(KvStripesAlgorithm, TheSettingsSectionIsCheckedAtLoad) {
  struct TCase {
    const char* theSection;
    std::string theMessage;  // empty: accepted
  };
  // The upper bound 21474836 is the largest whole number that still fits a signed 32-bit integer
  // after multiplication by 100. Types are not converted: "10" is no integer and 1 is no boolean.
  // The model name is accepted despite its surrounding spaces and capitals. A minimum of 20 given
  // alone is compared with the default maximum. The span 2147483647 - 0 passes at depth 1 but
  // exceeds the range at the default depth.
  const TCase lCases[] = {
      {"5", "internals.algorithms.stripes: expected an object."},
      {R"({"stripeWidthStep": 0})", "internals.algorithms.stripes.stripeWidthStep: expected 1..21474836."},
      {R"({"stripeWidthStep": 2.5})", "internals.algorithms.stripes.stripeWidthStep: expected an integer."},
      {R"({"stripeWidthStep": "10"})", "internals.algorithms.stripes.stripeWidthStep: expected an integer."},
      {R"({"mlAlways": 1})", "internals.algorithms.stripes.mlAlways: expected a boolean."},
      {R"({"mlWidthModel": " GBT "})", ""},
      {R"({"mlWidthModel": "tree"})", "internals.algorithms.stripes.mlWidthModel: unknown model."},
      {R"({"stripeBranchMinTimeMs": 20})",
       "internals.algorithms.stripes.stripeBranchMinTimeMs exceeds stripeBranchMaxTimeMs."},
      {R"({"stripeBranchMaxTimeMs": 2147483647, "stripeBranchMinTimeMs": 0})",
       "Stripes branch time span times stripeMaxDepth exceeds the supported integer range."},
      {R"({"stripeBranchMaxTimeMs": 2147483647, "stripeBranchMinTimeMs": 0, "stripeMaxDepth": 1})", ""},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theSection);
    KvConfigTest::TInstalledConfig lConfig;
    // The section text is wrapped as the value of "stripes", so the case "5" becomes {"stripes":
    // 5} and tests a section that is not an object.
    lConfig.GetInternals()->CustomAlgorithmOptions =
        TKvJsonText::Parse(std::string(R"({"stripes": )") + c.theSection + "}");
    std::string lMessage;
    try {
      // The input object is left empty, because the settings under test are reached through the
      // configuration passed last.
      StripesJsonLoadValidator(jvkSettings, nullptr, TKvJson::object(), KvDefaultUnits, &lConfig);
    } catch (const Exception& e) {
      lMessage = e.what();
    }
    EXPECT_EQ(lMessage, c.theMessage);
  }
}

}  // namespace
