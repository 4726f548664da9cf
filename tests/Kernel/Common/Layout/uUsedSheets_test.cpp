/*
 * Checks the figures, identity rules, filter, binary form and pictures of used sheets and of the
 * list that holds them, against numbers worked out by hand. The fixture registers a scripted
 * cutting algorithm under a name and gives that name to the material, so a used sheet that needs
 * cuts runs the script. The script and its call counter are static and are set up again before
 * each fixture test, which lets a test prove whether cuts were computed or reused. Most figures
 * rest on one hand-built layout of ten pieces, three remnants and four edging strips. Round trips
 * go through an in-memory stream, and the loader finds sheets and formats again by id in maps that
 * the test supplies.
 */
#include "Layout/uUsedSheets.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <cairo.h>

#include "Driver/uDmCommonBase.h"
#include "Driver/uKvAlgorithm.h"
#include "Layout/uCuts.h"
#include "Layout/uPageData.h"
#include "Model/Lists/uFormats.h"
#include "Model/Lists/uSheetDefects.h"
#include "Model/Lists/uSheets.h"
#include "Model/Objects/uDevice.h"
#include "Model/Objects/uFormat.h"
#include "Model/Objects/uMaterial.h"
#include "Model/Objects/uProject.h"
#include "Model/Objects/uSheet.h"
#include "Model/Objects/uSheetDefect.h"
#include "support/KvModelTestSupport.h"
#include "support/TempDir.h"
#include "uZrBinaryStream.h"

using KvModelTest::Outcome;

namespace {

// Gives the cuts that the test put into theLines, and counts its calls.
class TScriptedAlgorithm : public TKvAlgorithm {
 public:
  using TKvAlgorithm::TKvAlgorithm;
  // The script is static because the factory creates the algorithm object on request and the tests
  // never hold it. Whatever instance is created reads the same lines and raises the same counter.
  static inline std::vector<std::array<int32_t, 4>> theLines;
  static inline int theCalls = 0;
  // SetUp does not reset this one, so its value means something only after a call in the same
  // test.
  static inline TCutDirection theLastDirection = cdAny;
  static inline bool theFail = false;

  void CalculateCuts(TUsedSheet&, TCuts& aCuts, TCutDirection aPrefCutDir) override {
    // The call and its direction are recorded before the possible throw, so a failing run can
    // still be checked for the direction it was given.
    ++theCalls;
    theLastDirection = aPrefCutDir;
    aCuts.Clear();
    if (theFail) throw EInvalidOpException("scripted failure");
    for (const auto& lLine : theLines) aCuts.Add(-1)->SetLine(lLine[0], lLine[1], lLine[2], lLine[3]);
  }
};

// The guillotine cuts of the hand-built layout: two full horizontal cuts, five vertical cuts in each strip.
std::vector<std::array<int32_t, 4>> HandBuiltCuts() {
  // The strips end at y = 10 + 600 = 610 and y = 614 + 800 = 1414. Both cuts run between the
  // edgings, from x = 10 to x = 2790, so each is 2780 long.
  std::vector<std::array<int32_t, 4>> lLines = {{10, 610, 2790, 610}, {10, 1414, 2790, 1414}};
  // Each line lies on the far edge of a piece, where the kerf begins: 10 + 500 = 510. The step is
  // piece plus kerf, 500 + 4 = 504 here and 400 + 4 = 404 in the second strip.
  for (int32_t lX : {510, 1014, 1518, 2022, 2526}) lLines.push_back({lX, 10, lX, 610});
  for (int32_t lX : {410, 814, 1218, 1622, 2026}) lLines.push_back({lX, 614, lX, 1414});
  return lLines;
}

// Supplies a device, material, sheet and two formats that fit together, plus builders for whole
// layouts. Members are rebuilt for each test, so a test may change them, for instance the sheet
// priority or a format's project, without touching the others.
class UsedSheetsTest : public testing::Test {
 protected:
  void SetUp() override {
    TdmCommonBase::RegisterAlgorithm(
        "scripted", [](TKvWorkerThread* aThread) { return std::make_unique<TScriptedAlgorithm>(aThread); });
    // Tests may replace the script or make it fail, and static values outlive a fixture object.
    // They are therefore set back here and not where they are changed.
    TScriptedAlgorithm::theLines = HandBuiltCuts();
    TScriptedAlgorithm::theCalls = 0;
    TScriptedAlgorithm::theFail = false;

    theDevice = std::make_shared<TDevice>();
    // This direction reaches the algorithm when a used sheet asks for its own cuts; the statistics
    // test reads it back from the script.
    theDevice->SetFirstCutDirection(cdHorizontal);
    theMaterial = std::make_shared<TMaterial>();
    theMaterial->SetId(3);
    theMaterial->SetKind(mk2D);
    theMaterial->SetDevice(theDevice);
    theMaterial->SetKerf(4);
    theMaterial->SetAlgorithm("scripted");
    theMaterial->SetReuseWaste(true);
    // These four sizes come back as literals in the waste quality test: 200 and 400 for the
    // shorter side, 300 and 600 for the longer. Change them in both places together.
    theMaterial->SetMinShorterRecycleSize(200);
    theMaterial->SetMinLongerRecycleSize(300);
    theMaterial->SetPrefShorterRecycleSize(400);
    theMaterial->SetPrefLongerRecycleSize(600);
    theSheet = NewSheet(7, 2800, 2070);
    // An edging of 10 on each side leaves x 10..2790 and y 10..2060 for pieces and remnants.
    theSheet->GetEdging()->SetWest(10);
    theSheet->GetEdging()->SetNorth(10);
    theSheet->GetEdging()->SetEast(10);
    theSheet->GetEdging()->SetSouth(10);
    // The defect lies within the third remnant of the hand-built layout. It takes nothing off the
    // material field, whereas the hole added next does; the picture test also tells the two apart.
    theSheet->GetDefects()->Add(NewRect(2500, 1500, 100, 100));
    theSheet->GetHoles()->Add(NewRect(2550, 100, 200, 200));
    theFormatA = NewFormat(41, 500, 600);
    theFormatB = NewFormat(42, 400, 800);
  }
  // The registration is static and would outlast the fixture, so each SetUp needs this
  // counterpart.
  void TearDown() override { TdmCommonBase::UnregisterAlgorithm("scripted"); }

  // Every sheet made here shares theMaterial, and with it the kerf of 4 and the scripted
  // algorithm. It starts without edging, defects or holes.
  std::shared_ptr<TSheet> NewSheet(int64_t aId, uint32_t aLength, uint32_t aWidth) {
    auto lSheet = std::make_shared<TSheet>();
    lSheet->SetId(aId);
    lSheet->SetMaterial(theMaterial);
    lSheet->SetLength(aLength);
    lSheet->SetWidth(aWidth);
    return lSheet;
  }
  // Serves for defects and holes alike, since both lists take the same kind of rectangle. The list
  // it is added to decides the meaning.
  static std::shared_ptr<ISheetDefect> NewRect(uint32_t aX, uint32_t aY, uint32_t aLength, uint32_t aWidth) {
    auto lRect = std::make_shared<TSheetDefect>();
    lRect->SetPosX(aX);
    lRect->SetPosY(aY);
    lRect->SetLength(aLength);
    lRect->SetWidth(aWidth);
    return lRect;
  }
  std::shared_ptr<TFormat> NewFormat(int64_t aId, uint32_t aLength, uint32_t aWidth) {
    auto lFormat = std::make_shared<TFormat>();
    lFormat->SetId(aId);
    lFormat->SetMaterial(theMaterial);
    lFormat->SetLength(aLength);
    lFormat->SetWidth(aWidth);
    lFormat->SetQuantity(20);
    return lFormat;
  }

  // The hand-built layout on theSheet: strip 1 (y 10..610) holds five 500 x 600 pieces, strip 2 (y 614..1414)
  // five 400 x 800 pieces, kerf 4 between neighbours; three reusable remnants (the first with the stock hole as
  // its own hole) and the four edging strips as waste.
  void BuildHandSheet(TUsedSheet& aUsed) {
    // Moving to another sheet empties the algorithm name, so a test that wants a name sets it
    // after calling this builder.
    aUsed.SetSheet(theSheet);
    // The last piece of this strip spans x 2026..2526 and the last of the next one 1626..2026. The
    // remnants begin one kerf further on, at 2530 and 2030.
    for (int32_t lX : {10, 514, 1018, 1522, 2026}) aUsed.GetUsedFormats().Add(theFormatA, lX, 10, 0, false);
    for (int32_t lX : {10, 414, 818, 1222, 1626}) aUsed.GetUsedFormats().Add(theFormatB, lX, 614, 0, false);
    auto lHoles = std::make_shared<TSheetDefects>();
    // A remnant's own holes are given relative to the remnant. The stock hole at (2550, 100), seen
    // from the remnant corner (2530, 10), is at (20, 90).
    lHoles->Add(NewRect(20, 90, 200, 200));
    TWaste& lWaste = aUsed.GetWaste();
    lWaste.Add(2530, 10, 260, 600, TWaste::irMaybe, nullptr, "R1", -1, lHoles);
    lWaste.Add(2030, 614, 760, 800, TWaste::irMaybe, nullptr, "R2");
    // The third remnant starts one kerf below the second strip, 1414 + 4 = 1418, and is 642 wide,
    // which ends it at 2060 where the south edging begins.
    lWaste.Add(10, 1418, 2780, 642, TWaste::irMaybe, nullptr, "R3");
    // The first two strips take the full length of 2800. The other two are 2050 long, 2070 less 10
    // at each end, so no corner counts twice: 2 x 28000 + 2 x 20500 = 97000.
    lWaste.Add(0, 0, 2800, 10, TWaste::irNo);
    lWaste.Add(0, 2060, 2800, 10, TWaste::irNo);
    lWaste.Add(0, 10, 10, 2050, TWaste::irNo);
    lWaste.Add(2790, 10, 10, 2050, TWaste::irNo);
  }

  // An entry on a 1000 x 100 strip whose waste ratio is aWasteLength / 1000: a piece fills the rest.
  TUsedSheet* AddRatioEntry(TUsedSheets& aList, int32_t aWasteLength, TWaste::TIsReusable aReusable = TWaste::irNo) {
    // The strip sheet is made once and shared, so entries from repeated calls refer to one sheet
    // object that a loader map can name by its id 20.
    if (!theStrip) theStrip = NewSheet(20, 1000, 100);
    // Formats are cached by piece length, which is also their id. That makes theStripFormats
    // usable as it stands as the format map for loading.
    auto& lFormat = theStripFormats[1000 - aWasteLength];
    if (!lFormat) lFormat = NewFormat(1000 - aWasteLength, static_cast<uint32_t>(1000 - aWasteLength), 100);
    TUsedSheet* lEntry = aList.Add(-1);
    lEntry->SetSheet(theStrip);
    // With aWasteLength 300 the waste covers x 0..300 and a 700 x 100 piece covers x 300..1000, so
    // the ratio is 30000 / 100000 = 0.3.
    lEntry->GetUsedFormats().Add(lFormat, aWasteLength, 0, 0, false);
    lEntry->GetWaste().Add(0, 0, aWasteLength, 100, aReusable);
    // A stored cut spares the entry a run of the algorithm on saving, and its count of 1 tells it
    // apart from the twelve scripted cuts.
    lEntry->GetStoredCuts().Add(-1)->SetLine(aWasteLength, 0, aWasteLength, 100);
    return lEntry;
  }

  // Stays null until AddRatioEntry is first called in a test, so a loader map naming it must be
  // built after that.
  std::shared_ptr<TSheet> theStrip;
  TFormatMap theStripFormats;
  std::shared_ptr<TDevice> theDevice;
  std::shared_ptr<TMaterial> theMaterial;
  std::shared_ptr<TSheet> theSheet;
  std::shared_ptr<TFormat> theFormatA;
  std::shared_ptr<TFormat> theFormatB;
};

// Reads through Count and GetItem, so under an active filter it gives the visible entries alone.
// The filter tests depend on that.
std::vector<int32_t> Ids(const TUsedSheets& aList) {
  std::vector<int32_t> lIds;
  for (int32_t i = 0; i < aList.Count(); ++i) lIds.push_back(aList.GetItem(i)->GetId());
  return lIds;
}

// Page indexes must match the positions in the list after every insertion, removal, move or filter
// change; tests compare this vector with 0, 1, 2 and so on.
std::vector<int32_t> PageIndexes(const TUsedSheets& aList) {
  std::vector<int32_t> lIndexes;
  for (int32_t i = 0; i < aList.Count(); ++i) lIndexes.push_back(aList.GetItem(i)->GetPageData().GetIndex());
  return lIndexes;
}

// The list is taken by non-const reference because saving may change it: an entry without stored
// cuts gets them computed on the way.
std::string Saved(TUsedSheets& aList) {
  std::stringstream lStream;
  TZrBinaryStream lBinary(lStream);
  EXPECT_TRUE(aList.Save(lBinary));
  return lStream.str();
}

// An exception from Load passes through to the caller, which lets Outcome catch it. Entries read
// before the failure can then still be inspected in aList.
void Loaded(TUsedSheets& aList, const std::string& aBytes, const TSheetMap& aSheets, const TFormatMap& aFormats) {
  std::stringstream lStream(aBytes);
  TZrBinaryStream lBinary(lStream);
  EXPECT_TRUE(aList.Load(lBinary, aSheets, aFormats));
}

// Turns each cut into text such as "9:500,0-500,500", so one comparison covers id, both end points
// and the order of the cuts.
std::vector<std::string> CutTexts(const TCuts& aCuts) {
  std::vector<std::string> lTexts;
  for (int32_t i = 0; i < aCuts.Count(); ++i) {
    const TCut* lCut = aCuts.GetIndex(i);
    lTexts.push_back(std::to_string(lCut->GetId()) + ":" + std::to_string(lCut->GetPosX()) + "," +
                     std::to_string(lCut->GetPosY()) + "-" + std::to_string(lCut->GetTarX()) + "," +
                     std::to_string(lCut->GetTarY()));
  }
  return lTexts;
}

TEST(UsedSheetsProjectsTest, CollectProjectsTakesEachProjectOnceInTheOrderOfFirstAppearance) {
  // No id is set on these three, so the test relies on new projects having distinct ids; otherwise
  // the duplicate check would merge them.
  const auto lFirst = std::make_shared<TProject>();
  const auto lSecond = std::make_shared<TProject>();
  const auto lThird = std::make_shared<TProject>();
  auto lFormats = std::make_shared<TFormatsMemory>();
  // One format has no project and must be skipped. The rest read second, first, second, third,
  // first, which leaves second, first, third.
  for (const std::shared_ptr<TProject>& lProject :
       {lSecond, std::shared_ptr<TProject>(), lFirst, lSecond, lThird, lFirst}) {
    auto lFormat = std::make_shared<TFormat>();
    lFormat->SetProject(lProject);
    lFormats->Add(lFormat);
  }
  std::vector<std::shared_ptr<IProject>> lList;
  CollectProjects(lFormats, lList);
  EXPECT_EQ(lList, (std::vector<std::shared_ptr<IProject>>{lSecond, lFirst, lThird}));

  // Appending: what the list holds already counts, by id.
  const auto lSameIdAsFirst = std::make_shared<TProject>();
  lSameIdAsFirst->SetId(lFirst->GetId());
  // The object already in the list stands for the project with its id, so lFirst is not added
  // beside it and the held object stays in front.
  lList = {lSameIdAsFirst};
  CollectProjects(lFormats, lList);
  EXPECT_EQ(lList, (std::vector<std::shared_ptr<IProject>>{lSameIdAsFirst, lSecond, lThird}));

  lList.clear();
  CollectProjects(std::make_shared<TFormatsMemory>(), lList);
  EXPECT_TRUE(lList.empty());
}

}  // namespace

// ---- One used sheet --------------------------------------------------------------------------------------------

TEST_F(UsedSheetsTest, NewUsedSheetAndClearHaveTheEmptyLayout) {
  // A null list makes a free-standing used sheet. It has no position, which is why its page index
  // is -1.
  TUsedSheet lUsed(nullptr, 5);
  EXPECT_EQ(lUsed.GetId(), 5);
  EXPECT_EQ(lUsed.GetQuantity(), 1);
  EXPECT_EQ(lUsed.GetStoredCutCount(), 0);
  EXPECT_EQ(lUsed.GetSheet(), nullptr);
  EXPECT_EQ(lUsed.GetPageData().GetIndex(), -1);

  BuildHandSheet(lUsed);
  lUsed.SetQuantity(3);
  lUsed.SetCost(7);
  lUsed.SetKerfWasteField(12);
  // The call that follows fills the stored cuts, so Clear has a layout, cuts, money values and a
  // reported kerf field to drop. Only the id is expected to survive.
  lUsed.SetAlgorithmName("scripted");
  (void)lUsed.GetCuts();
  lUsed.Clear();
  EXPECT_EQ(lUsed.GetId(), 5);
  EXPECT_EQ(lUsed.GetSheet(), nullptr);
  EXPECT_EQ(lUsed.GetAlgorithmName(), "");
  EXPECT_EQ(lUsed.GetQuantity(), 1);
  EXPECT_EQ(lUsed.GetCost(), 0.0);
  EXPECT_EQ(lUsed.GetUsedFormats().Count(), 0);
  EXPECT_EQ(lUsed.GetWaste().Count(), 0);
  EXPECT_EQ(lUsed.GetStoredCutCount(), 0);
  // Clearing must drop the reported flag as well as the value, or the next layout would show the
  // old kerf figure as its own.
  EXPECT_FALSE(lUsed.IsKerfWasteFieldReported());
  EXPECT_EQ(lUsed.GetPageData().GetSheetLength(), 0);
}

TEST_F(UsedSheetsTest, HandBuiltSheetStatisticsMatchHandFigures) {
  TUsedSheet lUsed(nullptr, 0);
  BuildHandSheet(lUsed);
  // Placing pieces and waste computes no cuts; they are worked out when something first asks for
  // them.
  EXPECT_EQ(lUsed.GetStoredCutCount(), 0);

  // The page mirrors the sheet.
  EXPECT_EQ(lUsed.GetPageData().GetKerf(), 4);
  EXPECT_EQ(lUsed.GetPageData().GetSheetLength(), 2800);
  EXPECT_EQ(lUsed.GetPageData().GetSheetWidth(), 2070);
  EXPECT_EQ(lUsed.GetPageData().GetSheetEdgingRight(), 10);

  // 2800 x 2070 = 5796000 less the 200 x 200 hole.
  EXPECT_TRUE(lUsed.HasStockHoles());
  // 5796000 - 40000 = 5756000. The 100 x 100 defect is still material, so it is not taken off.
  EXPECT_EQ(lUsed.MaterialField(), 5756000);
  // The hole is the first remnant's own hole: no stock-hole part is left in any waste region.
  EXPECT_EQ(lUsed.CalcWasteRectHoleParts(), (std::vector<int64_t>{0, 0, 0, 0, 0, 0, 0}));
  // Remnants 260 x 600 - 200 x 200 = 116000, 760 x 800 = 608000, 2780 x 642 = 1784760; edging strips 97000.
  EXPECT_EQ(lUsed.WasteMaterialField(), 116000 + 608000 + 1784760 + 97000);

  int64_t lTotal = 0, lUsedField = 0, lWasted = 0, lRecyclable = 0;
  EXPECT_TRUE(lUsed.CalcStockFields(lTotal, lUsedField, lWasted, lRecyclable));
  EXPECT_EQ(lTotal, 5756000);
  // The used field is 1500000 + 1600000 = 3100000. The four figures close: 3100000 + 2508760 +
  // 147240 = 5756000, so the wasted part is whatever the other two leave of the total.
  EXPECT_EQ(lUsedField, 5 * 500 * 600 + 5 * 400 * 800);
  EXPECT_EQ(lRecyclable, 2508760);
  // What is neither piece nor remnant: the edging strips (97000) and the kerf gaps (50240).
  EXPECT_EQ(lWasted, 97000 + 50240);

  // Four edging strips, none of them over the hole.
  EXPECT_EQ(lUsed.CalcEdgingWasteField(), 97000);
  // Nothing was reported here, so the getter falls back to the calculated figure. The same goes
  // for the kerf field further down.
  EXPECT_EQ(lUsed.GetEdgingWasteField(), 97000);
  // Kerf: two full cuts 2780 x 4, five cuts 600 x 4 and five cuts 800 x 4 (the netting of the edging has
  // already asked for the cuts: the kerf under holes is part of it).
  EXPECT_EQ(lUsed.CalcKerfWasteField(), 2 * 11120 + 5 * 2400 + 5 * 3200);
  EXPECT_EQ(lUsed.GetKerfWasteField(), 50240);
  // Edging and kerf figures together caused one run, because the first request stored the cuts.
  // The direction is the one set on the device.
  EXPECT_EQ(TScriptedAlgorithm::theCalls, 1);
  EXPECT_EQ(TScriptedAlgorithm::theLastDirection, cdHorizontal);

  int32_t lCount = 0;
  double lLength = 0;
  lUsed.GetCutsInfo(lCount, lLength);
  EXPECT_EQ(lCount, 12);
  // 5560 + 3000 + 4000 = 12560, and times the kerf of 4 that gives the 50240 found above. The
  // counter does not move, so the stored cuts were used again.
  EXPECT_DOUBLE_EQ(lLength, 2 * 2780 + 5 * 600 + 5 * 800);
  EXPECT_EQ(TScriptedAlgorithm::theCalls, 1);

  // Waste quality: the three remnants weighed by their net fields, the strips (shorter side 10) nearly nothing.
  const auto lQuality = [](uint32_t aShorter, uint32_t aLonger) {
    // The arguments are a side, its minimum and preferred recycle size, and the upper bound 2070,
    // the sheet width, used for both sides. The two results are multiplied, so one poor side pulls
    // the whole rating down.
    return CalcWasteSizeQuality(aShorter, 200, 400, 2070) * CalcWasteSizeQuality(aLonger, 300, 600, 2070);
  };
  const double lSum = lQuality(260, 600) * 116000 + lQuality(760, 800) * 608000 + lQuality(642, 2780) * 1784760 +
                      lQuality(10, 2800) * 2 * 28000 + lQuality(10, 2050) * 2 * 20500;
  // The weighted sum is divided by the number of waste regions, 7, and by the net material field.
  // The first remnant therefore weighs 116000, without its hole.
  EXPECT_NEAR(lUsed.CalcWasteQuality(), lSum / 7 / 5756000, 1e-12);

  TUsedSheets lList;
  TUsedSheet* lEntry = lList.AddCopy(&lUsed, -1);
  // Totals such as edging, kerf, perimeter and cuts double with this quantity. The layout quality
  // and score are ratios and stay as they were for one sheet.
  lEntry->SetQuantity(2);
  // Pieces span [10, 2526) x [10, 1414).
  EXPECT_DOUBLE_EQ(lList.CalcLayoutQuality(), 3100000.0 / (2516.0 * 1404.0));
  // Each format recurs four times on the same sheet: 8 of 10 placements count.
  EXPECT_DOUBLE_EQ(lList.CalcLayoutScore(), 0.8);
  EXPECT_EQ(lList.GetEdgingWasteField(), 2 * 97000);
  EXPECT_EQ(lList.GetKerfWasteField(), 2 * 50240);
  // One sheet gives 5 x 2 x (500 + 600) = 11000 plus 5 x 2 x (400 + 800) = 12000, so two sheets
  // give 46000.
  EXPECT_DOUBLE_EQ(lList.CalcPerimeter(), 2 * (5 * 2200.0 + 5 * 2400.0));
  lList.GetCutsInfo(theMaterial, lCount, lLength);
  EXPECT_EQ(lCount, 24);
  EXPECT_DOUBLE_EQ(lLength, 2 * 12560.0);
  // Cuts are selected by material object and not by equal content: a copy of the material finds
  // none, and both results are set to zero and do not keep the earlier values.
  lList.GetCutsInfo(std::make_shared<TMaterial>(*theMaterial), lCount, lLength);
  EXPECT_EQ(lCount, 0);
  EXPECT_EQ(lLength, 0.0);
}

TEST_F(UsedSheetsTest, StockHolesUnderPiecesOrInRemnantsChangeTheFigures) {
  // Overlapping holes count once; a hole beyond the sheet is clipped.
  auto lSheet = NewSheet(8, 1000, 500);
  lSheet->GetHoles()->Add(NewRect(0, 0, 100, 100));
  lSheet->GetHoles()->Add(NewRect(50, 50, 100, 100));
  lSheet->GetHoles()->Add(NewRect(950, 450, 100, 100));
  // The first two holes cover 10000 + 10000 - 2500 = 17500. Of the third, only the 50 x 50 corner
  // at x 950..1000, y 450..500 is on the sheet.
  EXPECT_EQ(CalcSheetMaterialField(lSheet), 500000 - (17500 + 2500));
  // The region is counted from the sheet's origin, so it contains the two overlapping holes and
  // misses the one in the far corner. Without a sheet there are no holes to take off, and the
  // gross field results.
  EXPECT_EQ(CalcRegionMaterialField(lSheet, 300, 200), 60000 - 17500);
  EXPECT_EQ(CalcRegionMaterialField(nullptr, 300, 200), 60000);

  // A hole inside a reusable remnant (not listed as its own hole) reduces recyclable and material alike.
  auto lHoled = NewSheet(9, 1000, 500);
  lHoled->GetHoles()->Add(NewRect(600, 100, 100, 100));
  const auto lSquare = NewFormat(44, 500, 500);
  TUsedSheet lUsed(nullptr, 0);
  lUsed.SetSheet(lHoled);
  lUsed.GetUsedFormats().Add(lSquare, 0, 0, 0, false);
  lUsed.GetWaste().Add(500, 0, 500, 500, TWaste::irYes);
  int64_t lTotal = 0, lUsedField = 0, lWasted = 0, lRecyclable = 0;
  EXPECT_TRUE(lUsed.CalcStockFields(lTotal, lUsedField, lWasted, lRecyclable));
  // The hole at x 600..700 lies in the region but is not listed as the region's own, so its 10000
  // shows up here. In the hand-built layout the listed hole gives 0.
  EXPECT_EQ(lUsed.CalcWasteRectHoleParts(), (std::vector<int64_t>{10000}));
  EXPECT_EQ(std::make_tuple(lTotal, lUsedField, lWasted, lRecyclable),
            std::make_tuple(int64_t{490000}, int64_t{250000}, int64_t{0}, int64_t{240000}));
  EXPECT_EQ(lUsed.WasteMaterialField(), 240000);

  // A piece standing on a hole: the gross figures, and false.
  TUsedSheet lOnHole(nullptr, 0);
  lOnHole.SetSheet(lHoled);
  lOnHole.GetUsedFormats().Add(lSquare, 500, 0, 0, false);
  // The piece covers x 500..1000 and with it the hole. The outputs are still filled: total 500000,
  // used 250000, and the rest counts as wasted.
  EXPECT_FALSE(lOnHole.CalcStockFields(lTotal, lUsedField, lWasted, lRecyclable));
  EXPECT_EQ(std::make_tuple(lTotal, lUsedField, lWasted, lRecyclable),
            std::make_tuple(int64_t{500000}, int64_t{250000}, int64_t{250000}, int64_t{0}));

  // Without waste the waste quality is 1; a sheet entirely taken by holes gives 0.
  EXPECT_EQ(lOnHole.CalcWasteQuality(), 1.0);
  auto lAllHole = NewSheet(10, 100, 100);
  lAllHole->GetHoles()->Add(NewRect(0, 0, 100, 100));
  TUsedSheet lEmpty(nullptr, 0);
  lEmpty.SetSheet(lAllHole);
  // The waste entry matters: it gets past the rule for sheets without waste and reaches the case
  // where the material field is 0 and no division is possible.
  lEmpty.GetWaste().Add(0, 0, 100, 100, TWaste::irNo);
  EXPECT_EQ(lEmpty.CalcWasteQuality(), 0.0);
}

TEST_F(UsedSheetsTest, ReportedWasteFieldsWinAndRefuseNegatives) {
  TUsedSheet lUsed(nullptr, 0);
  BuildHandSheet(lUsed);
  // A refused value must leave the field unreported, which is checked after both attempts.
  EXPECT_EQ(Outcome([&] { lUsed.SetEdgingWasteField(-1); }),
            "EArgumentOutOfRangeException: Edging waste field cannot be negative");
  EXPECT_EQ(Outcome([&] { lUsed.SetKerfWasteField(-1); }),
            "EArgumentOutOfRangeException: Kerf waste field cannot be negative");
  EXPECT_FALSE(lUsed.IsEdgingWasteFieldReported());
  // Zero is a valid report and differs from no report: the getter returns 0 although the
  // calculation would give 97000.
  lUsed.SetEdgingWasteField(0);
  lUsed.SetKerfWasteField(5);
  EXPECT_EQ(lUsed.GetEdgingWasteField(), 0);
  EXPECT_EQ(lUsed.GetKerfWasteField(), 5);
  // Both getters were answered from reported values, so no cuts had to be computed.
  EXPECT_EQ(TScriptedAlgorithm::theCalls, 0);

  // The same strip reusable adds nothing; a slanted cut on sheet material needs a reported kerf field.
  TUsedSheet lStrip(nullptr, 0);
  lStrip.SetSheet(theSheet);
  lStrip.GetWaste().Add(0, 0, 2800, 10, TWaste::irYes);
  EXPECT_EQ(lStrip.CalcEdgingWasteField(), 0);
  // The kerf of an axis-aligned cut follows from its length and the kerf width. This line from (0,
  // 0) to (100, 50) is neither horizontal nor vertical, so the calculation throws and gives no
  // estimate.
  TScriptedAlgorithm::theLines = {{0, 0, 100, 50}};
  EXPECT_EQ(Outcome([&] { (void)lStrip.CalcKerfWasteField(); }),
            "EInvalidOpException: Kerf waste must be provided by the algorithm for a non-axis-aligned cut");
}

TEST_F(UsedSheetsTest, CutsComeFromTheRegisteredAlgorithm) {
  TUsedSheet lUsed(nullptr, 0);
  BuildHandSheet(lUsed);
  // The first request runs the algorithm and stores twelve cuts; the second is answered from the
  // store.
  EXPECT_EQ(lUsed.GetCuts().Count(), 12);
  EXPECT_EQ(lUsed.GetCuts().Count(), 12);
  EXPECT_EQ(TScriptedAlgorithm::theCalls, 1);

  // A named algorithm goes before the material's; an unknown name fails, and so does the algorithm itself.
  TCuts lCuts;
  // CalculateCuts writes into the caller's list and runs an algorithm even though lUsed already
  // has stored cuts. That is what lets the name lookup be tested here.
  lUsed.SetAlgorithmName("nowhere");
  EXPECT_EQ(Outcome([&] { lUsed.CalculateCuts(lCuts, cdAny); }), "Exception: Unknown algorithm type!");
  // An empty name hands the choice back to the material, which names the scripted algorithm.
  lUsed.SetAlgorithmName("");
  TScriptedAlgorithm::theFail = true;
  EXPECT_EQ(Outcome([&] { lUsed.CalculateCuts(lCuts, cdVertical); }), "EInvalidOpException: scripted failure");
  // The direction passed by the caller reaches the algorithm unchanged; the device's horizontal
  // setting does not replace it.
  EXPECT_EQ(TScriptedAlgorithm::theLastDirection, cdVertical);

  EXPECT_EQ(Outcome([] { (void)TdmCommonBase::CreateSheetAlgorithm(nullptr, nullptr); }),
            "EArgumentNilException: Sheet");
  // A bare empty name has no material to fall back on and is unknown. Going through a sheet, as in
  // the next check, takes the name from its material.
  EXPECT_EQ(Outcome([] { (void)TdmCommonBase::CreateAlgorithm("", nullptr); }), "Exception: Unknown algorithm type!");
  EXPECT_NE(TdmCommonBase::CreateSheetAlgorithm(theSheet, nullptr), nullptr);
}

TEST_F(UsedSheetsTest, StockPriorityOffsetAndAdjustment) {
  // The offset is 0 at priority 10. Below that it falls by 0.1 per step, so 5 gives -0.5; above it
  // rises over 90 steps, so 55 gives 45 / 90 = 0.5. Values past 0 or 100 are held at -1 and 1.
  for (const auto& [lPriority, lOffset] : std::vector<std::pair<int32_t, double>>{
           {0, -1.0}, {5, -0.5}, {10, 0.0}, {55, 0.5}, {100, 1.0}, {190, 1.0}, {-20, -1.0}})
    EXPECT_DOUBLE_EQ(TUsedSheet::StockPriorityOffset(lPriority), lOffset) << lPriority;

  TUsedSheet lUsed(nullptr, 0);
  lUsed.SetSheet(theSheet);
  lUsed.SetCost(100);
  lUsed.SetIncome(150);
  lUsed.SetCostBoost(5);
  lUsed.SetIncomeBoost(10);
  lUsed.SetQuantity(2);
  // A sheet whose priority was never set must leave the score alone, whatever the money values
  // are.
  EXPECT_EQ(lUsed.CalcStockPriorityAdjustment(), 0.0);
  // The used sheet refers to this sheet object, so the new priority takes effect without setting
  // the sheet again. The copy in the list further down sees later changes in the same way.
  theSheet->SetPriority(55);
  // Default weight 0.1 on the gross money basis: 0.1 x 0.5 x (150 + 10 + 100 + 5) x 2.
  EXPECT_DOUBLE_EQ(lUsed.CalcStockPriorityAdjustment(), 26.5);

  TUsedSheets lList;
  lList.AddCopy(&lUsed, -1);
  double lIncome, lCost, lIncomeBoost, lCostBoost, lScore;
  lList.CalcMoneyAndScore(lIncome, lCost, lIncomeBoost, lCostBoost, lScore);
  EXPECT_EQ(std::make_tuple(lIncome, lCost, lIncomeBoost, lCostBoost), std::make_tuple(300.0, 200.0, 20.0, 10.0));
  // Net money per sheet is 150 + 10 - 100 - 5 = 55, twice that is 110, and the priority adjustment
  // comes on top: 136.5. With the neutral priority 10, only the 110 remains.
  EXPECT_DOUBLE_EQ(lScore, (150 + 10 - 100 - 5) * 2 + 26.5);
  theSheet->SetPriority(10);
  lList.CalcMoneyAndScore(lIncome, lCost, lIncomeBoost, lCostBoost, lScore);
  EXPECT_DOUBLE_EQ(lScore, 110.0);

  TUsedSheets lEmpty;
  lEmpty.CalcMoneyAndScore(lIncome, lCost, lIncomeBoost, lCostBoost, lScore);
  // An empty list scores the lowest 32-bit integer and not 0, so it does not tie with a list that
  // merely breaks even. Its money sums are plain zeros.
  EXPECT_EQ(lScore, -2147483648.0);
  EXPECT_EQ(lIncome, 0.0);
}

TEST_F(UsedSheetsTest, CompareAssignAndSheetChanges) {
  TUsedSheet lUsed(nullptr, 0);
  BuildHandSheet(lUsed);
  lUsed.SetAlgorithmName("scripted");
  TUsedSheet lCopy(nullptr, 9, lUsed);
  // Quantity, income and id are left out of the comparison: copies that differ in these alone
  // still count as the same layout.
  lCopy.SetQuantity(4);
  lCopy.SetIncome(99);
  EXPECT_TRUE(lUsed.Compare(lCopy));
  // The selection utility flag does take part in the comparison, and so does the mirroring of a
  // single piece. Each is changed alone, so each result has one cause.
  lCopy.SetSelectionUtilityActive(true);
  EXPECT_FALSE(lUsed.Compare(lCopy));
  lCopy.SetSelectionUtilityActive(false);
  lCopy.GetUsedFormats().GetItem(3)->theMirrored = true;
  EXPECT_FALSE(lUsed.Compare(lCopy));

  // An equal but distinct sheet object is another sheet.
  TUsedSheet lOther(nullptr, 0);
  lOther.SetSheet(std::make_shared<TSheet>(*theSheet));
  TUsedSheet lMine(nullptr, 0);
  // Both used sheets are empty apart from the sheet, so the sheet pointer is the sole difference.
  lMine.SetSheet(theSheet);
  EXPECT_FALSE(lMine.Compare(lOther));

  // The same sheet keeps the algorithm name, another empties it.
  lUsed.SetSheet(theSheet);
  EXPECT_EQ(lUsed.GetAlgorithmName(), "scripted");

  // Assign into a free-standing used sheet keeps its page index; into a list entry it is refused.
  TUsedSheet lTarget(nullptr, 1);
  // The page index belongs to the target's place and the id to its identity; neither comes over
  // from the source. Layout, money, reported fields and sheet measures do.
  lTarget.GetPageData().SetIndex(6);
  lUsed.SetIncome(12);
  lUsed.SetKerfWasteField(33);
  lTarget.Assign(lUsed);
  EXPECT_EQ(lTarget.GetPageData().GetIndex(), 6);
  EXPECT_EQ(lTarget.GetId(), 1);
  EXPECT_TRUE(lTarget.Compare(lUsed));
  EXPECT_EQ(lTarget.GetIncome(), 12.0);
  EXPECT_EQ(lTarget.GetKerfWasteField(), 33);
  EXPECT_EQ(lTarget.GetWaste().Count(), 7);
  EXPECT_EQ(lTarget.GetPageData().GetSheetWidth(), 2070);

  TUsedSheets lList;
  TUsedSheet* lLive = lList.Add(-1);
  // Assigning an entry to itself is accepted even while it is in a list; only a different source
  // is refused.
  lLive->Assign(*lLive);
  EXPECT_EQ(Outcome([&] { lLive->Assign(lUsed); }),
            "EInvalidOpException: Cannot assign a live used sheet; replace it through its owner list");
}

TEST_F(UsedSheetsTest, DetachingTwoEntriesOfOneSheetCountsTheSheetTwice) {
  TUsedSheets lList;
  // Both entries refer to the same sheet object, which is the case where detaching could make two
  // copies or count one use too few.
  for (int i = 0; i < 2; ++i) {
    TUsedSheet* lEntry = lList.Add(-1);
    lEntry->SetSheet(theSheet);
    lEntry->GetUsedFormats().Add(theFormatA, 10, 10, 0, false);
  }
  auto lSheets = std::make_shared<TSheetsMemory>();
  auto lFormats = std::make_shared<TFormatsMemory>();
  TFormatMap lFormatMap;
  TSheetMap lSheetMap;
  TProjectMap lProjectMap;
  lList.DetachFormatsAndSheets(lFormats, lSheets, lFormatMap, lSheetMap, lProjectMap);
  // Detaching leaves one copy of the sheet with the old id, and its quantity is the number of
  // uses. Both entries then point to this one copy and no longer to theSheet.
  ASSERT_EQ(lSheets->GetCount(), 1);
  EXPECT_EQ(lSheets->GetItems(0)->GetId(), 7);
  EXPECT_EQ(lSheets->GetItems(0)->GetQuantity(), 2);
  EXPECT_NE(lList.GetItem(0)->GetSheet(), theSheet);
  EXPECT_EQ(lList.GetItem(0)->GetSheet(), lList.GetItem(1)->GetSheet());

  // Remapping takes the mapped objects back.
  lList.RemapFormatsAndSheets({{41, theFormatA}}, {{7, theSheet}});
  // The lookup goes by id, 7 for the sheet and 41 for the format. It works because the detached
  // copies kept their ids.
  EXPECT_EQ(lList.GetItem(1)->GetSheet(), theSheet);
  EXPECT_EQ(lList.GetItem(1)->GetUsedFormats().GetItem(0)->theFormat, theFormatA);
}

// ---- The list --------------------------------------------------------------------------------------------------

TEST_F(UsedSheetsTest, IdsFollowTheIdRule) {
  TUsedSheets lList;
  // -1 asks for the next free id. The requests give 0, 1, then 5 as wished, then 6; the second 5
  // is taken and becomes 7.
  for (int32_t lRequested : {-1, -1, 5, -1, 5}) lList.Add(lRequested);
  EXPECT_EQ(Ids(lList), (std::vector<int32_t>{0, 1, 5, 6, 7}));
  EXPECT_EQ(PageIndexes(lList), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  lList.DeleteById(7);
  // Removing the highest id frees it: the next id is one above the highest in the list, not one
  // above the highest ever given.
  EXPECT_EQ(lList.Add(-1)->GetId(), 7);
  lList.Insert(1, 3);
  EXPECT_EQ(Ids(lList), (std::vector<int32_t>{0, 3, 1, 5, 6, 7}));
  EXPECT_EQ(PageIndexes(lList), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  // Deleting position 0 leaves 3, 1, 5, 6, 7. Moving position 0 to position 3 then gives 1, 5, 6,
  // 3, 7, so the target is the position after removal.
  lList.Delete(0);
  lList.Move(0, 3);
  EXPECT_EQ(Ids(lList), (std::vector<int32_t>{1, 5, 6, 3, 7}));
  EXPECT_EQ(PageIndexes(lList), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  lList.DeleteLast();
  lList.Remove(lList.GetItem(0));
  EXPECT_EQ(Ids(lList), (std::vector<int32_t>{5, 6, 3}));
  // Entries 7 and 1 are gone and 6 is now the highest id, although it is not the last entry; the
  // next id is therefore 7.
  EXPECT_EQ(lList.GetCurrentId(), 7);
  EXPECT_EQ(Outcome([&] { lList.DeleteById(42); }), "EAssertionFailed: Assertion failure (Kernel/Common/uUsedSheets)");
  EXPECT_EQ(Outcome([&] { (void)lList.GetItem(3); }), "EArgumentOutOfRangeException: List index out of bounds (3)");
  EXPECT_EQ(Outcome([&] { (void)lList.AddCopy(nullptr, -1); }), "EArgumentNilException: aOther");
  lList.Clear();
  EXPECT_EQ(lList.GetCurrentId(), 0);
  // On an empty list the last position works out as -1, and that is the index the error reports.
  EXPECT_EQ(Outcome([&] { lList.DeleteLast(); }), "EArgumentOutOfRangeException: List index out of bounds (-1)");
}

TEST_F(UsedSheetsTest, QuantitiesExpandIntoStockItems) {
  TUsedSheets lList;
  TUsedSheet* lFirst = lList.Add(-1);
  TUsedSheet* lSecond = lList.Add(-1);
  TUsedSheet* lThird = lList.Add(-1);
  // The total is read before the quantities change, so a total kept from this call and not brought
  // up to date would fail the next check.
  EXPECT_EQ(lList.GetQuantity(), 3);
  lFirst->SetQuantity(2);
  lSecond->SetQuantity(0);
  lThird->SetQuantity(3);
  ASSERT_EQ(lList.GetQuantity(), 5);
  // Quantities 2, 0 and 3 give the first entry positions 0 and 1 and the third one positions 2 to
  // 4. The entry with quantity 0 has no position.
  EXPECT_EQ(lList.GetAbsItem(1), lFirst);
  EXPECT_EQ(lList.GetAbsItem(2), lThird);
  lList.Add(-1);
  EXPECT_EQ(lList.GetQuantity(), 6);
  // This removes the entry with quantity 3 and leaves 2 + 0 + 1 = 3, so position 3 is already past
  // the end.
  lList.Delete(2);
  EXPECT_EQ(lList.GetQuantity(), 3);
  EXPECT_EQ(Outcome([&] { (void)lList.GetAbsItem(3); }), "EArgumentOutOfRangeException: List index out of bounds (3)");
}

TEST_F(UsedSheetsTest, PreparedSheetsAreAdoptedAndReplaced) {
  TUsedSheets lList;
  lList.Add(-1);
  auto lPrepared = std::make_unique<TUsedSheet>(nullptr, -1);
  lPrepared->SetSheet(theSheet);
  // The list takes the object out of the pointer it is given and leaves that pointer null. The
  // requested id 4 replaces the object's own -1.
  TUsedSheet* lAdopted = lList.AdoptPrepared(lPrepared, 4);
  EXPECT_EQ(lPrepared, nullptr);
  EXPECT_EQ(lAdopted->GetId(), 4);
  EXPECT_EQ(lAdopted->GetList(), &lList);
  EXPECT_EQ(lAdopted->GetPageData().GetIndex(), 1);
  EXPECT_EQ(lAdopted->GetPageData().GetSheetLength(), 2800);

  auto lReplacement = std::make_unique<TUsedSheet>(nullptr, 77);
  lReplacement->SetQuantity(3);
  // The newcomer takes over the id and position of the entry it replaces, so its own id 77 is
  // lost. The test goes on with the returned pointer and not with lAdopted.
  TUsedSheet* lNew = lList.ReplaceWithPrepared(lAdopted, lReplacement);
  EXPECT_EQ(lReplacement, nullptr);
  EXPECT_EQ(lNew->GetId(), 4);
  EXPECT_EQ(lNew->GetPageData().GetIndex(), 1);
  // One from the first entry and three from the replacement: the total follows the exchange.
  EXPECT_EQ(lList.GetQuantity(), 4);
  EXPECT_EQ(lList.GetCurrentId(), 5);

  auto lStranger = std::make_unique<TUsedSheet>(nullptr, 1);
  TUsedSheet lOutside(nullptr, 2);
  EXPECT_EQ(Outcome([&] { lList.ReplaceWithPrepared(&lOutside, lStranger); }),
            "EInvalidOpException: Existing sheet is not owned by this list");
  // A refused call leaves ownership with the caller, so the prepared sheet can be used again, as
  // it is in the last check.
  EXPECT_NE(lStranger, nullptr);
  std::unique_ptr<TUsedSheet> lNone;
  EXPECT_EQ(Outcome([&] { lList.AdoptPrepared(lNone, -1); }), "EArgumentNilException: aPrepared");
  EXPECT_EQ(Outcome([&] { lList.ReplaceWithPrepared(nullptr, lStranger); }), "EArgumentNilException: aExisting");
}

TEST_F(UsedSheetsTest, FilterJudgesEveryEntryAndRefusesChangesWhileActive) {
  // Waste ratios 0.1, 0.3 and 0.6; the fourth entry has no sheet (ratio 0).
  TUsedSheets lList;
  // The three entries get the ids 0, 1 and 2 in this order, and the one without a sheet becomes 3.
  for (int32_t lWasteLength : {100, 300, 600}) AddRatioEntry(lList, lWasteLength);
  lList.Add(-1);
  lList.Filter(0.2, false);
  EXPECT_TRUE(lList.IsFiltered());
  EXPECT_EQ(Ids(lList), (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(PageIndexes(lList), (std::vector<int32_t>{0, 1}));
  // A new limit judges hidden entries as well as visible ones: 0.3 was hidden under 0.2 and
  // returns under 0.5.
  lList.Filter(0.5, false);
  EXPECT_EQ(Ids(lList), (std::vector<int32_t>{0, 1, 3}));
  // Even a ratio of 0 is above a negative limit, so nothing stays visible. The list is then
  // filtered at 0.5 again to leave entries to work with.
  lList.Filter(-0.1, false);
  EXPECT_EQ(Ids(lList), (std::vector<int32_t>{}));
  lList.Filter(0.5, false);

  auto lPrepared = std::make_unique<TUsedSheet>(nullptr, -1);
  // The pointers, indexes and ids used below would be valid on an unfiltered list, so each refusal
  // comes from the filter alone.
  TUsedSheet* lVisible = lList.GetItem(0);
  const std::vector<std::pair<std::function<void()>, std::string>> lRefused = {
      {[&] { lList.Add(-1); }, "Cannot add a used sheet to a filtered list"},
      {[&] { lList.Insert(0, -1); }, "Cannot insert a used sheet into a filtered list"},
      {[&] { lList.AddCopy(lVisible, -1); }, "Cannot copy a used sheet into a filtered list"},
      {[&] { lList.AdoptPrepared(lPrepared, -1); }, "Cannot adopt a prepared sheet into a filtered list"},
      {[&] { lList.ReplaceWithPrepared(lVisible, lPrepared); }, "Cannot replace a prepared sheet in a filtered list"},
      {[&] { lList.Remove(lVisible); }, "Cannot remove a used sheet from a filtered list"},
      {[&] { lList.Delete(0); }, "Cannot delete a used sheet from a filtered list"},
      {[&] { lList.DeleteById(0); }, "Cannot delete a used sheet from a filtered list"},
      {[&] { lList.DeleteLast(); }, "Cannot delete a used sheet from a filtered list"},
      {[&] { lList.Move(0, 1); }, "Cannot move a used sheet in a filtered list"},
  };
  for (const auto& [lCall, lMessage] : lRefused) EXPECT_EQ(Outcome(lCall), "EInvalidOpException: " + lMessage);
  // The refused adoption and replacement must not have taken the object out of the caller's
  // pointer.
  EXPECT_NE(lPrepared, nullptr);
  EXPECT_EQ(Ids(lList), (std::vector<int32_t>{0, 1, 3}));

  // A copy keeps the filter and its hidden entries.
  TUsedSheets lCopy(lList);
  EXPECT_TRUE(lCopy.IsFiltered());
  EXPECT_EQ(Ids(lCopy), (std::vector<int32_t>{0, 1, 3}));
  // With the filter gone, entry 2 returns to its old place between 1 and 3, which shows that the
  // copy took hidden entries and their order too.
  lCopy.ClearFilter();
  EXPECT_EQ(Ids(lCopy), (std::vector<int32_t>{0, 1, 2, 3}));

  lList.ClearFilter();
  EXPECT_FALSE(lList.IsFiltered());
  EXPECT_EQ(Ids(lList), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(PageIndexes(lList), (std::vector<int32_t>{0, 1, 2, 3}));
  // Changes are accepted again once the filter is cleared, and position 2 now means the entry that
  // had been hidden.
  lList.Delete(2);
  EXPECT_EQ(Ids(lList), (std::vector<int32_t>{0, 1, 3}));
}

TEST_F(UsedSheetsTest, SortOrdersForOutputAndRenumbersPages) {
  auto lBar = std::make_shared<TMaterial>();
  lBar->SetId(9);
  lBar->SetKind(mk1D);
  lBar->SetWidth(100);
  auto lBarSheet = std::make_shared<TSheet>();
  lBarSheet->SetId(30);
  lBarSheet->SetMaterial(lBar);
  lBarSheet->SetLength(6000);
  auto lSmall = NewSheet(31, 1000, 1000);
  auto lLarge = NewSheet(32, 2000, 1000);

  TUsedSheets lList;
  // The pieces of an entry all lie on the same spot, because the order depends on their number,
  // the sheet and the waste, not on where they are placed.
  const auto lAdd = [&](const std::shared_ptr<ISheet>& aSheet, int aPieces, int32_t aWaste) {
    TUsedSheet* lEntry = lList.Add(-1);
    lEntry->SetSheet(aSheet);
    for (int i = 0; i < aPieces; ++i) lEntry->GetUsedFormats().Add(theFormatA, aWaste, 0, 0, false);
    if (aWaste > 0) lEntry->GetWaste().Add(0, 0, aWaste, 10, TWaste::irNo);
  };
  lAdd(lSmall, 2, 50);    // 0
  lAdd(lLarge, 1, 0);     // 1: single piece
  lAdd(lSmall, 2, 10);    // 2: less waste than 0
  lAdd(lBarSheet, 1, 0);  // 3: linear first
  lAdd(lLarge, 3, 0);     // 4
  lList.Sort();
  // The bar comes first although it holds a single piece. The larger sheet precedes the smaller,
  // and less waste goes before more. Entry 1 is last: on sheet material a single piece weighs more
  // than the larger sheet.
  EXPECT_EQ(Ids(lList), (std::vector<int32_t>{3, 4, 2, 0, 1}));
  EXPECT_EQ(PageIndexes(lList), (std::vector<int32_t>{0, 1, 2, 3, 4}));

  // Here linear entries get no privilege: 3 and 1 both hold one piece and go to the end, keeping
  // their order from the sort.
  lList.MoveSinglePieceCuttingsToEnd();
  EXPECT_EQ(Ids(lList), (std::vector<int32_t>{4, 2, 0, 3, 1}));
  EXPECT_EQ(PageIndexes(lList), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST_F(UsedSheetsTest, ListScoresAndZeroQuantities) {
  // Formats A, A, B on the first entry (quantity 1), A on the second (quantity 2): (1 + 2 x 0.5) / (3 + 2).
  TUsedSheets lList;
  TUsedSheet* lFirst = lList.Add(-1);
  lFirst->SetSheet(theSheet);
  lFirst->GetUsedFormats().Add(theFormatA, 0, 0, 0, false);
  lFirst->GetUsedFormats().Add(theFormatA, 500, 0, 0, false);
  lFirst->GetUsedFormats().Add(theFormatB, 1000, 0, 0, false);
  TUsedSheet* lSecond = lList.Add(-1);
  lSecond->SetSheet(theSheet);
  lSecond->SetQuantity(2);
  lSecond->GetUsedFormats().Add(theFormatA, 0, 0, 0, false);
  // The second A on the first entry counts fully. The A on the second entry repeats one from an
  // earlier entry and counts half, once for each of its two sheets: 2 / 5 = 0.4.
  EXPECT_DOUBLE_EQ(lList.CalcLayoutScore(), 0.4);
  lFirst->SetTechnologicalWasteField(100);
  lSecond->SetTechnologicalWasteField(7);
  // Field times quantity for each entry: 100 x 1 + 7 x 2 = 114.
  EXPECT_EQ(lList.GetTechnologicalWasteField(), 114);

  // Without waste each entry's quality is 1; quantities summing to 0 give 0, never NaN.
  EXPECT_DOUBLE_EQ(lList.CalcWasteQuality(), 1.0);
  // The quantities are the weights of the average, so with both at 0 there is nothing to divide
  // by.
  lFirst->SetQuantity(0);
  lSecond->SetQuantity(0);
  EXPECT_EQ(lList.CalcWasteQuality(), 0.0);
  EXPECT_EQ(TUsedSheets().CalcWasteQuality(), 0.0);
  EXPECT_EQ(TUsedSheets().CalcLayoutQuality(), 0.0);
}

TEST_F(UsedSheetsTest, ListsAndNumberingOfUsedObjects) {
  auto lSheets = std::make_shared<TSheetsMemory>();
  auto lSheet3 = NewSheet(3, 100, 100);
  auto lSheet9 = NewSheet(9, 100, 100);
  // The stock order 7, 3, 9 differs both from the order of ids and from the order of use below, so
  // the numbering shows which one it follows.
  lSheets->Add(theSheet);  // 7
  lSheets->Add(lSheet3);
  lSheets->Add(lSheet9);
  auto lProjectLow = std::make_shared<TProject>();
  lProjectLow->SetId(2);
  auto lProjectHigh = std::make_shared<TProject>();
  lProjectHigh->SetId(5);
  auto lFormatC = NewFormat(43, 100, 100);
  theFormatA->SetProject(lProjectHigh);
  theFormatB->SetProject(lProjectHigh);
  lFormatC->SetProject(lProjectLow);
  auto lFormats = std::make_shared<TFormatsMemory>();
  lFormats->Add(lFormatC);
  lFormats->Add(theFormatB);
  lFormats->Add(theFormatA);

  TUsedSheets lList;
  for (const auto& lSheet : {std::shared_ptr<ISheet>(lSheet9), std::shared_ptr<ISheet>(theSheet)}) {
    TUsedSheet* lEntry = lList.Add(-1);
    lEntry->SetSheet(lSheet);
    lEntry->GetUsedFormats().Add(theFormatA, 0, 0, 0, false);
    lEntry->GetUsedFormats().Add(theFormatB, 0, 0, 0, false);
  }
  TNoMap lSheetNos;
  lList.BuildSheetNoMap(lSheets, lSheetNos);
  // Numbers follow the stock list and skip what is not used: 7 gets 1, the unused 3 gets none, 9
  // gets 2. Formats work alike, so 42 comes before 41 although 41 was placed first.
  EXPECT_EQ(lSheetNos, (TNoMap{{7, 1}, {9, 2}}));
  TNoMap lFormatNos;
  lList.BuildFormatNoMap(lFormats, lFormatNos);
  EXPECT_EQ(lFormatNos, (TNoMap{{42, 1}, {41, 2}}));
  std::vector<std::shared_ptr<ISheet>> lSheetList;
  lList.BuildSheetList(lSheetList);
  EXPECT_EQ(lSheetList.size(), 2u);
  std::vector<std::shared_ptr<IProject>> lProjects;
  lList.BuildProjectList(lProjects);
  // The formats 41 and 42 belong to the same project and appear on two entries, yet the project is
  // listed once.
  ASSERT_EQ(lProjects.size(), 1u);
  EXPECT_EQ(lProjects[0]->GetId(), 5);
  std::vector<std::shared_ptr<IMaterial>> lMaterials;
  lList.BuildMaterialList(lMaterials);
  EXPECT_EQ(lMaterials.size(), 1u);

  // Project 2 has no used format and takes no number; project 5 is the first.
  TProjectNoMap lProjectNos;
  lList.BuildProjectFormatNoMap(lFormats, lProjectNos);
  ASSERT_EQ(lProjectNos.size(), 1u);
  EXPECT_EQ(lProjectNos.at(5)->GetNumber(), 1u);
  EXPECT_EQ(lProjectNos.at(5)->FormatNoMap(), (std::map<int64_t, uint32_t>{{42, 1}, {41, 2}}));
}

// ---- Binary form -----------------------------------------------------------------------------------------------

TEST_F(UsedSheetsTest, SaveAndLoadRestoreEverySavedField) {
  TUsedSheets lList;
  TUsedSheet* lHand = lList.Add(4);
  BuildHandSheet(*lHand);
  // The eleventh piece carries a rotation and the mirrored flag, which the ten pieces of the
  // builder leave at 0 and false.
  lHand->GetUsedFormats().Add(theFormatB, 2030, 614, 900, true);
  lHand->SetQuantity(3);
  lHand->SetAlgorithmName("scripted");
  lHand->SetCost(12.5);
  lHand->SetIncome(40.25);
  lHand->SetCostBoost(1.5);
  lHand->SetIncomeBoost(2.75);
  lHand->SetSelectionUtilityActive(true);
  // 0.1 has no exact binary form. The later check uses plain equality, so the value must come back
  // bit for bit.
  lHand->SetSelectionUtilityAdjustment(0.1);
  lHand->SetTechnologicalWasteField(1234);
  // This entry reports its edging field and leaves the kerf field unreported. The second entry
  // reports a kerf field of 0, so the flags have to be saved apart from the values.
  lHand->SetEdgingWasteField(555);
  lHand->GetPageData().SetRotation(90);
  lHand->GetPageData().SetStatus(PageStatusBit(sPlotted));
  auto lSecondSheet = NewSheet(8, 1000, 500);
  TUsedSheet* lPlain = lList.Add(-1);
  lPlain->SetSheet(lSecondSheet);
  lPlain->GetUsedFormats().Add(theFormatA, 0, 0, 0, false);
  // The explicit cut id 9 shows that ids are stored too and are not assigned afresh on loading.
  lPlain->GetStoredCuts().Add(9)->SetLine(500, 0, 500, 500);
  lPlain->SetKerfWasteField(0);

  const std::string lBytes = Saved(lList);
  // The block opens with its version as a 16-bit word, low byte first; lists are now written as
  // version 66.
  EXPECT_EQ(static_cast<uint8_t>(lBytes[0]) | (static_cast<uint8_t>(lBytes[1]) << 8), 66);
  EXPECT_EQ(TScriptedAlgorithm::theCalls, 1);  // the hand-built entry had no cuts yet

  TUsedSheets lLoaded;
  Loaded(lLoaded, lBytes, {{7, theSheet}, {8, lSecondSheet}}, {{41, theFormatA}, {42, theFormatB}});
  // The first entry was added with id 4 and the second took the next one. Both ids are restored,
  // and the counter continues at 6.
  ASSERT_EQ(Ids(lLoaded), (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(PageIndexes(lLoaded), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(lLoaded.GetCurrentId(), 6);
  TUsedSheet& lBack = *lLoaded.GetItem(0);
  EXPECT_TRUE(lBack.Compare(*lHand));
  EXPECT_EQ(lBack.GetSheet(), theSheet);
  EXPECT_EQ(lBack.GetList(), &lLoaded);
  EXPECT_EQ(lBack.GetQuantity(), 3);
  EXPECT_EQ(lBack.GetAlgorithmName(), "scripted");
  EXPECT_EQ(std::make_tuple(lBack.GetCost(), lBack.GetIncome(), lBack.GetCostBoost(), lBack.GetIncomeBoost()),
            std::make_tuple(12.5, 40.25, 1.5, 2.75));
  EXPECT_TRUE(lBack.GetSelectionUtilityActive());
  EXPECT_EQ(lBack.GetSelectionUtilityAdjustment(), 0.1);
  EXPECT_EQ(lBack.GetTechnologicalWasteField(), 1234);
  EXPECT_TRUE(lBack.IsEdgingWasteFieldReported());
  EXPECT_EQ(lBack.GetEdgingWasteField(), 555);
  EXPECT_FALSE(lBack.IsKerfWasteFieldReported());
  // Saving left the computed cuts in the original entry, so both sides have cuts to compare.
  EXPECT_EQ(CutTexts(lBack.GetStoredCuts()), CutTexts(lHand->GetStoredCuts()));
  EXPECT_EQ(lBack.GetUsedFormats().GetItem(10)->theRotation, 900);
  ASSERT_EQ(lBack.GetWaste().Count(), 7);
  for (int32_t i = 0; i < 7; ++i) {
    const TWasteRect& lA = lBack.GetWaste().GetItem(i);
    const TWasteRect& lB = lHand->GetWaste().GetItem(i);
    EXPECT_EQ(std::make_tuple(lA.GetX(), lA.GetY(), lA.GetLength(), lA.GetWidth(), lA.GetIsReusable(),
                              lA.GetIdentifier(), lA.GetHoles()->GetCount()),
              std::make_tuple(lB.GetX(), lB.GetY(), lB.GetLength(), lB.GetWidth(), lB.GetIsReusable(),
                              lB.GetIdentifier(), lB.GetHoles()->GetCount()));
  }
  // The hole keeps its position relative to the remnant: 90, not the 100 it has on the sheet.
  EXPECT_EQ(lBack.GetWaste().GetItem(0).GetHoles()->GetItems(0)->GetPosY(), 90u);
  EXPECT_EQ(lBack.WasteMaterialField(), lHand->WasteMaterialField());
  EXPECT_EQ(lBack.GetPageData().GetRotation(), 90);
  EXPECT_EQ(lBack.GetPageData().GetStatus(), PageStatusBit(sPlotted));
  EXPECT_EQ(CutTexts(lBack.GetPageData().GetCuts()), CutTexts(lHand->GetPageData().GetCuts()));
  EXPECT_EQ(lBack.GetPageData().GetSheetLength(), 2800);
  TUsedSheet& lPlainBack = *lLoaded.GetItem(1);
  EXPECT_EQ(CutTexts(lPlainBack.GetStoredCuts()), (std::vector<std::string>{"9:500,0-500,500"}));
  EXPECT_TRUE(lPlainBack.IsKerfWasteFieldReported());
  EXPECT_EQ(lPlainBack.GetKerfWasteField(), 0);
  // Still the one run from saving: loaded entries take their cuts from the stream.
  EXPECT_EQ(TScriptedAlgorithm::theCalls, 1);

  // A sheet or format missing from the maps: the map's error, the entries before stay.
  TUsedSheets lPartial;
  // The map lacks sheet 8, which the second entry needs. The first entry is complete by then and
  // remains, so a failed load can leave a partly filled list.
  EXPECT_EQ(Outcome([&] {
              Loaded(lPartial, lBytes, {{7, theSheet}}, {{41, theFormatA}, {42, theFormatB}});
            }),
            "EListError: Item not found");
  EXPECT_EQ(Ids(lPartial), (std::vector<int32_t>{4}));
}

TEST_F(UsedSheetsTest, FilteredListSavesHiddenEntriesAndTheFilter) {
  // Ratios 0.1, 0.6 (a reusable remnant, counted with aIncludeRecyclableWaste) and 0.3.
  TUsedSheets lList;
  AddRatioEntry(lList, 100);
  AddRatioEntry(lList, 600, TWaste::irYes);
  AddRatioEntry(lList, 300);
  // With reusable waste included the middle entry has ratio 0.6 and is hidden. Without it, its
  // remnant does not count, the ratio is 0 and the entry shows.
  lList.Filter(0.35, true);
  ASSERT_EQ(Ids(lList), (std::vector<int32_t>{0, 2}));
  lList.Filter(0.35, false);
  ASSERT_EQ(Ids(lList), (std::vector<int32_t>{0, 1, 2}));
  // The stricter setting is put back so that the list is saved while one entry is hidden.
  lList.Filter(0.35, true);

  TUsedSheets lLoaded;
  Loaded(lLoaded, Saved(lList), {{20, theStrip}}, theStripFormats);
  EXPECT_TRUE(lLoaded.IsFiltered());
  EXPECT_EQ(lLoaded.GetFilterMaxWaste(), 0.35);
  EXPECT_TRUE(lLoaded.GetFilterIncludeRecyclableWaste());
  EXPECT_EQ(Ids(lLoaded), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(PageIndexes(lLoaded), (std::vector<int32_t>{0, 1}));
  // The next id is 3 even though the filter shows two entries, because ids of hidden entries count
  // as well.
  EXPECT_EQ(lLoaded.GetCurrentId(), 3);
  lLoaded.ClearFilter();
  EXPECT_EQ(Ids(lLoaded), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(lLoaded.GetItem(1)->GetWaste().GetItem(0).GetLength(), 600);
  // The loaded count is the one stored cut from AddRatioEntry, not the twelve of the script.
  EXPECT_EQ(lLoaded.GetItem(1)->GetStoredCutCount(), 1);
}

TEST_F(UsedSheetsTest, OlderListVersionsLoad) {
  // Writes a list block of aVersion with three entries of the same layout (the inner blocks at their own
  // current versions).
  const auto lWrite = [&](uint16_t aVersion, int32_t aQuantity) {
    TUsedSheet lEntry(nullptr, 0);
    lEntry.SetSheet(theSheet);
    lEntry.GetUsedFormats().Add(theFormatA, 10, 10, 0, false);
    lEntry.GetStoredCuts().Add(-1)->SetLine(510, 0, 510, 2070);
    std::stringstream lStream;
    TZrBinaryStream lOut(lStream);
    // The order of the writes is the format itself: version, number of entries, then for each
    // entry its id, sheet id and the blocks that follow.
    lOut.WriteWord(aVersion);
    lOut.WriteInteger(3);
    for (int32_t lId = 0; lId < 3; ++lId) {
      // The ids 0, 2 and 4 leave gaps, so the check of the next id can tell kept ids from ids
      // given anew.
      lOut.WriteInteger(lId * 2);
      // Sheet ids were 32 bits wide before version 52. Writing the wrong width would shift
      // everything after it.
      if (aVersion < 52)
        lOut.WriteInteger(7);
      else
        lOut.WriteInt64(7);
      // Before version 55 there is no quantity in the stream. Equal layouts were repeated instead,
      // and loading merges them: three entries become one with quantity 3.
      if (aVersion >= 55) lOut.WriteInteger(aQuantity);
      lEntry.GetUsedFormats().Save(lOut);
      lEntry.GetWaste().Save(lOut);
      lEntry.GetStoredCuts().Save(lOut);
      lEntry.GetPageData().Save(lOut);
      // From version 61 on the technological waste comes first, here 99, then the flag and value
      // of the edging field. The remaining flags are false, so their values are placeholders.
      if (aVersion >= 61) {
        lOut.WriteInt64(99);
        lOut.WriteBoolean(true);
        lOut.WriteInt64(11);
        lOut.WriteBoolean(false);
        lOut.WriteInt64(0);
        lOut.WriteBoolean(false);
        lOut.WriteExtended(0.0);
      }
      if (aVersion >= 64) lOut.WriteString("scripted");
    }
    return lStream.str();
  };
  // Version -> entries, first quantity, algorithm name, technological waste, edging waste.
  const std::vector<std::tuple<uint16_t, size_t, int32_t, std::string, int64_t>> lCases = {
      {51, 1, 3, "", 0}, {54, 1, 3, "", 0}, {55, 3, 2, "", 0}, {61, 3, 2, "", 99}, {65, 3, 2, "scripted", 99}};
  // The versions lie on both sides of each change in the layout: 51 and 54 around the wider sheet
  // id, 55 for the quantity, 61 for the waste fields and 65 for the algorithm name.
  for (const auto& [lVersion, lEntries, lQuantity, lName, lTechnological] : lCases) {
    TUsedSheets lList;
    Loaded(lList, lWrite(lVersion, 2), {{7, theSheet}}, {{41, theFormatA}});
    ASSERT_EQ(static_cast<size_t>(lList.Count()), lEntries) << lVersion;
    TUsedSheet& lFirst = *lList.GetItem(0);
    EXPECT_EQ(lFirst.GetQuantity(), lQuantity) << lVersion;
    EXPECT_EQ(lFirst.GetAlgorithmName(), lName) << lVersion;
    EXPECT_EQ(lFirst.GetTechnologicalWasteField(), lTechnological) << lVersion;
    EXPECT_EQ(lFirst.IsEdgingWasteFieldReported(), lVersion >= 61) << lVersion;
    // None of the layouts written here holds a cost, so it has to come out as the default.
    EXPECT_EQ(lFirst.GetCost(), 0.0) << lVersion;
    EXPECT_EQ(lFirst.GetStoredCutCount(), 1) << lVersion;
    // The merged entry keeps id 0 and the counter goes on at 1. Three separate entries with ids 0,
    // 2 and 4 give 5.
    EXPECT_EQ(lList.GetCurrentId(), lEntries == 1 ? 1 : 5) << lVersion;
  }
  // Both versions lie outside the accepted range; 67 is one above the current 66. A header with no
  // entries is enough, since the version alone must cause the refusal.
  for (uint16_t lVersion : {4, 67}) {
    std::stringstream lStream;
    TZrBinaryStream lOut(lStream);
    lOut.WriteWord(lVersion);
    lOut.WriteInteger(0);
    TUsedSheets lList;
    EXPECT_EQ(Outcome([&] { Loaded(lList, lStream.str(), {}, {}); }), "Exception: Wrong module version!");
  }
}

// ---- Pictures --------------------------------------------------------------------------------------------------

TEST_F(UsedSheetsTest, PicturesShowSheetDefectsAndPieces) {
  TUsedSheets lList;
  BuildHandSheet(*lList.Add(-1));
  TUsedSheet* lSecond = lList.Add(-1);
  // This sheet is wider than it is long, so its picture shows that the longer side is the one
  // scaled to 1024, whichever direction it runs in.
  lSecond->SetSheet(NewSheet(8, 500, 1000));
  lSecond->GetUsedFormats().Add(theFormatA, 0, 0, 0, false);

  TTempDir lTemp;
  // Neither folder level exists yet, so saving has to create both.
  const std::string lDirectory = lTemp.File("pictures/nested");
  lList.SaveToPNG(lDirectory);
  ASSERT_TRUE(std::filesystem::exists(lDirectory + "/1.png"));
  ASSERT_TRUE(std::filesystem::exists(lDirectory + "/2.png"));

  cairo_surface_t* lPicture = cairo_image_surface_create_from_png((lDirectory + "/1.png").c_str());
  // On failure cairo returns a surface in an error state, not a null pointer, so the status has to
  // be checked before the size or the pixels are read.
  ASSERT_EQ(cairo_surface_status(lPicture), CAIRO_STATUS_SUCCESS);
  const int lWidth = cairo_image_surface_get_width(lPicture);
  const int lHeight = cairo_image_surface_get_height(lPicture);
  EXPECT_EQ(lWidth, 1024);
  EXPECT_EQ(lHeight, 757);  // 2070 x 1024 / 2800 = 757.03
  // Takes a point in sheet coordinates, scales it as the picture was scaled and reads one 32-bit
  // pixel. Rows are stepped by the stride because cairo may pad them.
  const auto lPixel = [&](double aX, double aY) {
    const double lScale = 1024.0 / 2800.0;
    const int lPx = static_cast<int>(aX * lScale);
    const int lPy = static_cast<int>(aY * lScale);
    const unsigned char* lData = cairo_image_surface_get_data(lPicture);
    const uint32_t lValue =
        *reinterpret_cast<const uint32_t*>(lData + lPy * cairo_image_surface_get_stride(lPicture) + lPx * 4);
    return lValue;
  };
  EXPECT_EQ(lPixel(2, 2), 0xFFFFFFFFu);               // sheet: white
  // The sample points lie well inside their shapes, so rounding to a whole pixel or a drawn border
  // cannot change the result.
  EXPECT_EQ(lPixel(260, 310), UsedFormatColor(41));   // inside a piece of format 41
  EXPECT_EQ(lPixel(210, 1000), UsedFormatColor(42));  // inside a piece of format 42
  // 0x33 is 51 of 255, or one fifth. White therefore keeps four fifths of its green and blue, 204
  // or 0xCC, while red stays at 0xFF.
  EXPECT_EQ(lPixel(2550, 1550), 0xFFFFCCCCu);         // the defect: red at 0x33 over white
  EXPECT_EQ(lPixel(2650, 200), 0xFFFFFFFFu);          // the hole is not drawn
  cairo_surface_destroy(lPicture);

  cairo_surface_t* lSecondPicture = cairo_image_surface_create_from_png((lDirectory + "/2.png").c_str());
  // 500 x 1024 / 1000 = 512.
  EXPECT_EQ(cairo_image_surface_get_width(lSecondPicture), 512);
  EXPECT_EQ(cairo_image_surface_get_height(lSecondPicture), 1024);
  cairo_surface_destroy(lSecondPicture);

  // A folder that cannot be made fails on the first picture.
  std::ofstream(lTemp.File("file")) << "x";
  // A plain file stands where the folder should be. The test asks just for some failure, because
  // the wording of such an error may differ between systems.
  EXPECT_NE(Outcome([&] { lList.SaveToPNG(lTemp.File("file") + "/sub"); }), "ok");
}
