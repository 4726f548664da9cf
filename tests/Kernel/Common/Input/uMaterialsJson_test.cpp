/*
 * Checks how the materials array of a document becomes material objects. Materials look up
 * deviceId among the module's devices, so the fixture loads three devices first. LoadPatched turns
 * a small patch of one valid entry into a whole document and returns the outcome as text, which
 * lets a table of patches pin the messages and the order of the checks. The other tests read the
 * objects back through their getters. Lengths are held in hundredths of a millimetre: 18 mm reads
 * back as 1800.
 */
#include "Input/uMaterialsJson.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Driver/uDmNxCommon.h"
#include "Input/uDevicesJson.h"
#include "Interfaces/Lists/uIStandardSheets.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uIStandardSheet.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "support/KvModelTestSupport.h"
#include "support/KvModuleTestSupport.h"

using KvModelTest::Outcome;

namespace {

// Devices 1 (no minimum cut), 2 (minimum cut 5 mm) and 3 (a saw for bars) in the module's device repository, as
// the engine loads them before the materials.
class MaterialsJsonTest : public KvModuleTest::TModuleTest {
 protected:
  // Device 2 also has a minimum edge distance of 4 mm at the top. Together with its minimum cut of
  // 5 mm it makes a standard stock edging of 3 mm too small and one of 10 mm at the top a
  // conflict.
  void SetUp() override {
    TModuleTest::SetUp();
    theModule.RawDevices()->Load(
        TKvJsonText::Parse(
            R"({"devices":[{"id":1},{"id":2,"minCutSize":5,"minEdgeDistance":{"top":4}},{"id":3,"materialKind":"1d"}]})"),
        false);
  }

  // The outcome of loading theBase with aPatch merged into it (a null member removes a key) into aMaterials.
  std::string LoadPatched(TMaterialsJson& aMaterials, const std::string& aPatch) {
    TKvJson lEntry = TKvJsonText::Parse(theBase);
    // A merge patch works member by member inside nested objects but replaces an array whole, so a
    // patch with standardStockItems states the complete list.
    lEntry.merge_patch(TKvJsonText::Parse(aPatch));
    const TKvJson lDocument = {{"materials", TKvJson::array({lEntry})}};
    // The repository comes from the caller, who can still look at what it holds after a failed
    // load.
    return Outcome([&] { aMaterials.Load(lDocument, false); });
  }
  static std::vector<int64_t> Ids(const TMaterialsJson& aMaterials) {
    std::vector<int64_t> lIds;
    for (int32_t i = 0; i < aMaterials.GetCount(); ++i) lIds.push_back(aMaterials.GetItems(i)->GetId());
    return lIds;
  }

  // Valid as it stands, so a failure can be put down to the patch. The kerf of 4 and device 1
  // without a minimum cut are also what allowEdgeCuts needs; patches take one or the other away to
  // make it fail.
  const std::string theBase = R"({"id":10,"kind":"2d","thickness":18,"deviceId":1,"kerf":4})";
};

// Several entries carry two faults, and the message shows which check comes first. With kind and
// thickness both removed the thickness is reported, so it is checked before the kind; with device
// 2 and kerf 0 together, allowEdgeCuts fails on the minimum cut before the kerf. Moving a check in
// the loader changes which message a user sees and breaks these entries.
TEST_F(MaterialsJsonTest, MalformedMaterialsFailWithTheirMessageInTheOrderOfTheChecks) {
  struct TCase {
    const char* thePatch;
    const char* theOutcome;
  };
  // The place in a message gains "(id 10)" once the id is known; with the id removed it is just
  // materials[0]. A missing deviceId is reported as -1. Integers are judged by how they are
  // written as well as by range: 1.0 is refused for a stack size, and 2147483648 is one more than
  // a 32-bit Integer holds. Waste sizes are compared with the created minimum of 200 mm, so a
  // maximum of 199.99 fails by one hundredth, while a maximum of 0 sets no bound and passes even
  // with a minimum of 5000.
  const TCase lCases[] = {
      {R"({})", "ok"},
      {R"({"deviceId":null})",
       "Exception: materials[0] (id 10): material 10 references a missing or unknown deviceId (-1)."},
      {R"({"deviceId":99})",
       "Exception: materials[0] (id 10): material 10 references a missing or unknown deviceId (99)."},
      {R"({"deviceId":"1"})", "EConvertError: materials[0] (id 10): deviceId: expected TJSONNumber."},
      // No key after deviceId is read before the device check.
      {R"({"deviceId":99,"kerf":-1})",
       "Exception: materials[0] (id 10): material 10 references a missing or unknown deviceId (99)."},
      {R"({"id":null})", "Exception: materials[0]: Material ID must be larger than zero!"},
      {R"({"thickness":null})", "Exception: materials[0] (id 10): Material thickness must be greater than zero!"},
      {R"({"kind":"1d"})", "Exception: materials[0] (id 10): Material width must be greater than zero!"},
      {R"({"kind":null})", "Exception: materials[0] (id 10): material 10: kind must be 1d or 2d (got unknown)."},
      {R"({"kind":null,"thickness":null})",
       "Exception: materials[0] (id 10): Material thickness must be greater than zero!"},
      {R"({"kind":"3d"})", "EConvertError: materials[0] (id 10): kind: unknown enum value \"3d\"."},
      // A sheet material on a saw for bars; bars on it, and bars on a device that does not say, are cut.
      {R"({"deviceId":3})",
       "EArgumentException: materials[0] (id 10): material 10: kind is 2d, but its device 3 cuts bars (materialKind "
       "1d); use a device for sheets or kind 1d."},
      {R"({"deviceId":3,"kind":"1d","width":60})", "ok"},
      {R"({"kind":"1d","width":60})", "ok"},
      {R"({"width":-3})", "EConvertError: materials[0] (id 10): width: length must not be negative."},
      {R"({"reuseWaste":{"minShorterLength":-3}})",
       "EConvertError: materials[0] (id 10): reuseWaste.minShorterLength: length must not be negative."},
      {R"({"stackCutting":{"defStackSize":1.0}})",
       "EConvertError: materials[0] (id 10): stackCutting.defStackSize: expected an integer within the Cardinal "
       "range."},
      {R"({"cutShift":{"totalShiftsLimit":2147483648}})",
       "EConvertError: materials[0] (id 10): cutShift.totalShiftsLimit: expected an integer within the Integer range."},
      {R"({"minEdgeDistance":[]})", "EConvertError: materials[0] (id 10): minEdgeDistance: expected TJSONObject."},
      {R"({"allowEdgeCuts":true,"deviceId":2})",
       "EInvalidOpException: materials[0] (id 10): AllowEdgeCuts cannot be enabled when MinCutSize or MinCutDistance "
       "is larger than zero."},
      {R"({"allowEdgeCuts":true,"deviceId":2,"kerf":0})",
       "EInvalidOpException: materials[0] (id 10): AllowEdgeCuts cannot be enabled when MinCutSize or MinCutDistance "
       "is larger than zero."},
      {R"({"allowEdgeCuts":true,"kerf":0})",
       "EArgumentException: materials[0] (id 10): material.allowEdgeCuts requires positive kerf."},
      {R"({"reuseWaste":{"maxShorterLength":100}})",
       "EArgumentException: materials[0] (id 10): reuseWaste: minimum shorter length exceeds maximum."},
      {R"({"reuseWaste":{"maxLongerLength":199.99}})",
       "EArgumentException: materials[0] (id 10): reuseWaste: minimum longer length exceeds maximum."},
      {R"({"reuseWaste":{"maxShorterLength":0,"minShorterLength":5000}})", "ok"},
      {R"({"stackCutting":{"enabled":true,"minStackSize":4,"defStackSize":2}})",
       "EArgumentException: materials[0] (id 10): stackCutting: sizes must be positive and minimum must not exceed "
       "default."},
      {R"({"stackCutting":{"enabled":true,"stackSize":0}})",
       "EArgumentException: materials[0] (id 10): stackCutting: sizes must be positive and minimum must not exceed "
       "default."},
      {R"({"stackCutting":{"enabled":false,"minStackSize":4,"defStackSize":2}})", "ok"},
      {R"({"algorithmData":[]})",
       "Exception: materials[0] (id 10): material 10: algorithmData must be a JSON object, got TJSONArray."},
      {R"({"standardStockItems":{}})", "EConvertError: materials[0] (id 10): standardStockItems: expected TJSONArray."},
      {R"({"standardStockItems":[{"length":1000,"width":500},7]})",
       "EConvertError: materials[0] (id 10): standardStockItems[1]: Array entry 1 must be a JSON object."},
      {R"({"standardStockItems":[{"length":1000}]})",
       "Exception: materials[0] (id 10): standardStockItems[0]: standardStockItems: length and width must be greater "
       "than zero."},
      {R"({"standardStockItems":[{"length":1000,"width":500,"edging":5}]})",
       "EConvertError: materials[0] (id 10): standardStockItems[0]: edging: expected TJSONObject."},
      {R"({"standardStockItems":[{"length":1000,"width":500,"edging":{"left":-1}}]})",
       "EConvertError: materials[0] (id 10): standardStockItems[0]: left: length must not be negative."},
      {R"({"standardStockItems":[{"length":1000,"width":500,"edging":{"left":500,"right":500}}]})",
       "EArgumentException: materials[0] (id 10): standardStockItems[0]: standardStockItems: edging leaves no usable "
       "stock."},
      {R"({"deviceId":2,"standardStockItems":[{"length":1000,"width":500,"edging":{"left":3}}]})",
       "EArgumentException: materials[0] (id 10): standardStockItems[0]: standardStockItems: positive edging must be "
       "at least device.minCutSize."},
      // The device's minimum edge distance applies to the standard stock items of its materials.
      {R"({"deviceId":2,"standardStockItems":[{"length":1000,"width":500,"edging":{"top":10}}]})",
       "EArgumentException: materials[0] (id 10): standardStockItems[0]: standardStockItems: edging and effective "
       "minEdgeDistance cannot both be positive on "
       "the same side."},
      // Standard stock items are checked before the material itself.
      {R"({"thickness":null,"standardStockItems":[{"width":500}]})",
       "Exception: materials[0] (id 10): standardStockItems[0]: standardStockItems: length and width must be greater "
       "than zero."},
  };
  // Among the standard stock cases above, edging of 500 on the left and 500 on the right uses up
  // the length of 1000. A minimum stack of 4 over a default of 2 is refused with stack cutting
  // enabled and accepted with it disabled.
  for (const TCase& lCase : lCases) {
    // A new repository for each case: the cases share id 10, and a second one in the same
    // repository would be refused as a duplicate.
    TMaterialsJson lMaterials;
    EXPECT_EQ(LoadPatched(lMaterials, lCase.thePatch), lCase.theOutcome) << lCase.thePatch;
    // A refused material must not be left behind half loaded, so the count is 1 after "ok" and 0
    // otherwise.
    EXPECT_EQ(lMaterials.GetCount(), std::string(lCase.theOutcome) == "ok" ? 1 : 0) << lCase.thePatch;
  }
}

TEST_F(MaterialsJsonTest, AFailureKeepsTheMaterialsBeforeIt) {
  TMaterialsJson lMaterials;
  // The third entry repeats id 1. Entries 1 and 2 stay, and the valid entry with id 3 is not
  // reached.
  const char* lDocument = R"({"materials":[{"id":1,"kind":"2d","thickness":18,"deviceId":1},
      {"id":2,"kind":"2d","thickness":18,"deviceId":1},{"id":1,"kind":"2d","thickness":18,"deviceId":1},
      {"id":3,"kind":"2d","thickness":18,"deviceId":1}]})";
  EXPECT_EQ(Outcome([&] { lMaterials.Load(TKvJsonText::Parse(lDocument), false); }),
            "EArgumentException: materials[2] (id 1): Duplicate or out-of-range ID 1.");
  EXPECT_EQ(Ids(lMaterials), (std::vector<int64_t>{1, 2}));
  // Two materials were added before the exception, which is enough to mark the repository as
  // changed.
  EXPECT_TRUE(lMaterials.GetChanged());
  EXPECT_EQ(Outcome([&] { lMaterials.Load(TKvJsonText::Parse(R"({"defaultUnits":1,"materials":[]})"), false); }),
            "EConvertError: defaultUnits: expected TJSONObject.");
  EXPECT_EQ(Outcome([&] { lMaterials.Load(TKvJsonText::Parse(R"({"materials":5})"), false); }),
            "Exception: Wrong format!");
  EXPECT_EQ(Outcome([&] { lMaterials.Load(TKvJsonText::Parse(R"({"materials":[[]]})"), false); }),
            "EConvertError: materials[0]: Array entry 0 must be a JSON object.");
  EXPECT_EQ(Ids(lMaterials), (std::vector<int64_t>{1, 2}));
}

TEST_F(MaterialsJsonTest, EveryKeyIsReadInTheDocumentsUnits) {
  TMaterialsJson lMaterials;
  // Plain numbers take the units of the document, strings with a unit their own: width 3 is 3 cm
  // and reads back as 3000, thickness "18mm" as 1800. Material 10 sets the keys under test;
  // material 11 covers the two spellings of the stack size.
  ASSERT_EQ(Outcome([&] {
              lMaterials.Load(TKvJsonText::Parse(R"({"defaultUnits":{"length":"cm","weight":"g","percent":"%"},
      "materials":[{"id":10,"title":"Board","kind":"1d","width":3,"thickness":"18mm","canHaveStructure":true,
        "canRotate":true,"canMirror":true,"surplus":1,"surplusEditable":false,"margin":2,"marginEditable":false,
        "defaultEdging":0.5,"cuttingDimensions":"gross","canBeVeneered":true,"grindable":true,"colorable":true,
        "deviceId":1,"algorithm":"rectangles","qualityLevel":"speed","kerf":0.44,"minEdgeDistance":{"right":1},
        "allowEdgeCuts":true,
        "reuseWaste":{"enabled":false,"minShorterLength":10,"minLongerLength":11,"maxShorterLength":30,
                      "maxLongerLength":31,"prefShorterLength":20,"prefLongerLength":21,
                      "edging":{"enabled":true,"default":0.2},"expectedUsage":75},
        "stackCutting":{"enabled":true,"stackSize":5,"allowPartial":true,"minStackSize":2},
        "weightOfSqM":1500,"weightOfMeter":"2kg",
        "costs":{"pricePerSqM":10,"pricePerMeter":11,"cutCostPerMeter":12,"reuseCost":13,"utilizationCostPerKg":14,
                 "segmentShiftCost":15,"segmentRotationCost":16,"priceToCostMultiplier":1.25},
        "customData":"note","algorithmData":{"x":1},
        "cutShift":{"cutExcess":0.1,"totalShiftsLimit":3,"horizontalShiftsLimit":-1,"verticalShiftsLimit":2},
        "standardStockItems":[{"id":5,"title":"A","length":280,"width":3,"structure":"byLength",
                               "edging":{"left":1,"top":0.5}},
                              {"id":5,"length":100,"width":3},{"length":50,"width":3}]},
        {"id":11,"kind":"2d","thickness":18,"deviceId":1,"stackCutting":{"defStackSize":3,"stackSize":5}}]})"),
                              false);
            }),
            "ok");
  const IMaterial& lM = *lMaterials.GetById(10);
  EXPECT_EQ(lM.GetTitle(), "Board");
  EXPECT_EQ(lM.GetKind(), mk1D);
  EXPECT_EQ(lM.GetWidth(), 3000u);
  EXPECT_EQ(lM.GetThickness(), 1800u);
  // Some getters go by other names than their keys: canHaveStructure is read back here,
  // canBeVeneered through GetBandable.
  EXPECT_TRUE(lM.GetHasOrnament());
  EXPECT_TRUE(lM.GetCanRotate());
  EXPECT_TRUE(lM.GetCanMirror());
  EXPECT_EQ(lM.GetSurplus(), 1000u);
  EXPECT_FALSE(lM.GetSurplusEditable());
  EXPECT_EQ(lM.GetMargin(), 2000u);
  EXPECT_FALSE(lM.GetMarginEditable());
  EXPECT_EQ(lM.GetDefaultEdging(), 500u);
  EXPECT_EQ(lM.GetCuttingDimensions(), cdGross);
  EXPECT_TRUE(lM.GetBandable());
  EXPECT_TRUE(lM.GetGrindable());
  EXPECT_TRUE(lM.GetColorable());
  // The material points at the device object of the module rather than at a copy.
  EXPECT_EQ(lM.GetDevice(), theModule.Devices()->GetById(1));
  EXPECT_EQ(lM.GetAlgorithm(), "rectangles");
  EXPECT_EQ(lM.GetQualityLevel(), qlSpeed);
  EXPECT_EQ(lM.GetKerf(), 440u);
  // The sides left and right become west and east, top and bottom north and south. A side not
  // given stays -1, which keeps it apart from a distance of 0.
  EXPECT_EQ(lM.GetMinEdgeDistance()->GetWest(), -1);
  EXPECT_EQ(lM.GetMinEdgeDistance()->GetEast(), 1000);
  EXPECT_TRUE(lM.GetAllowEdgeCuts());
  // Switching reuse off does not skip the rest of the object: the sizes given beside it are still
  // read.
  EXPECT_FALSE(lM.GetReuseWaste());
  EXPECT_EQ(lM.GetMinShorterRecycleSize(), 10000u);
  EXPECT_EQ(lM.GetMinLongerRecycleSize(), 11000u);
  EXPECT_EQ(lM.GetMaxShorterRecycleSize(), 30000u);
  EXPECT_EQ(lM.GetMaxLongerRecycleSize(), 31000u);
  EXPECT_EQ(lM.GetPrefShorterRecycleSize(), 20000u);
  EXPECT_EQ(lM.GetPrefLongerRecycleSize(), 21000u);
  EXPECT_TRUE(lM.GetRecycleEdgingOn());
  EXPECT_EQ(lM.GetRecycleEdging(), 200u);
  // Percent becomes a fraction: 75 reads back as 0.75.
  EXPECT_DOUBLE_EQ(lM.GetReusableWasteExpectedUsage(), 0.75);
  EXPECT_TRUE(lM.GetStackCutting());
  EXPECT_EQ(lM.GetStackSize(), 5u);
  EXPECT_TRUE(lM.GetAllowPartialStack());
  EXPECT_EQ(lM.GetMinStackSize(), 2u);
  // Weights are held in kilograms: 1500 with the document's grams gives 1.5, "2kg" gives 2.
  EXPECT_DOUBLE_EQ(lM.GetWeightOfSqM(), 1.5);
  EXPECT_DOUBLE_EQ(lM.GetWeightOfMeter(), 2.0);
  EXPECT_DOUBLE_EQ(lM.GetPricePerSqM(), 10);
  EXPECT_DOUBLE_EQ(lM.GetPricePerMeter(), 11);
  EXPECT_DOUBLE_EQ(lM.GetCutCostPerMeter(), 12);
  EXPECT_DOUBLE_EQ(lM.GetReuseCost(), 13);
  EXPECT_DOUBLE_EQ(lM.GetUtilizationCostPerKg(), 14);
  EXPECT_DOUBLE_EQ(lM.GetSegmentShiftCost(), 15);
  EXPECT_DOUBLE_EQ(lM.GetSegmentRotationCost(), 16);
  EXPECT_DOUBLE_EQ(lM.GetPriceToCostMultiplier(), 1.25);
  // Free data is kept as JSON text, so a string keeps its quotes.
  EXPECT_EQ(lM.GetCustomData(), "\"note\"");
  // Numbers inside algorithmData are not converted; the document's units are stored beside the
  // text, so that its reader can interpret them.
  EXPECT_EQ(lM.GetAlgorithmData()->GetData(), R"({"x":1})");
  EXPECT_EQ(lM.GetAlgorithmData()->GetUnits().Weight, wuGrams);
  EXPECT_EQ(lM.GetCutExcess(), 100);
  EXPECT_EQ(lM.GetCutShiftTotalLimit(), 3);
  EXPECT_EQ(lM.GetCutShiftHorzLimit(), -1);
  EXPECT_EQ(lM.GetCutShiftVertLimit(), 2);

  const IStandardSheets& lSheets = *lM.GetStandardSheets();
  ASSERT_EQ(lSheets.Count(), 3);
  EXPECT_EQ(lSheets.Items(0)->GetTitle(), "A");
  EXPECT_EQ(lSheets.Items(0)->GetLength(), 280000u);
  EXPECT_EQ(lSheets.Items(0)->GetWidth(), 3000u);
  EXPECT_EQ(lSheets.Items(0)->GetOrnament(), oByLength);
  EXPECT_EQ(lSheets.Items(0)->GetEdging()->GetWest(), 1000);
  // An edging side not given is 0, unlike a minimum edge distance, where it is -1.
  EXPECT_EQ(lSheets.Items(0)->GetEdging()->GetEast(), 0);
  EXPECT_EQ(lSheets.Items(0)->GetEdging()->GetNorth(), 500);
  // The same id twice is accepted; an item without id gets the largest id so far plus one.
  EXPECT_EQ(lSheets.Items(1)->GetId(), 5);
  EXPECT_EQ(lSheets.Items(2)->GetId(), 6);

  EXPECT_EQ(lMaterials.GetById(11)->GetStackSize(), 3u);  // defStackSize wins over stackSize
}

// Shows what an entry with few keys leaves in the object. Other checks lean on these values: a
// change to a default here also moves the limits in the table of malformed materials.
TEST_F(MaterialsJsonTest, AbsentKeysKeepTheCreatedValues) {
  TMaterialsJson lMaterials;
  ASSERT_EQ(LoadPatched(lMaterials, "{}"), "ok");
  const IMaterial& lM = *lMaterials.GetById(10);
  EXPECT_TRUE(lM.GetReuseWaste());
  // 200 mm, the minimum that the reuseWaste cases with a lone maximum are measured against.
  EXPECT_EQ(lM.GetMinShorterRecycleSize(), 20000u);
  EXPECT_EQ(lM.GetMinLongerRecycleSize(), 20000u);
  EXPECT_EQ(lM.GetPrefShorterRecycleSize(), 60000u);
  EXPECT_EQ(lM.GetPrefLongerRecycleSize(), 60000u);
  EXPECT_TRUE(lM.GetSurplusEditable());
  EXPECT_TRUE(lM.GetMarginEditable());
  // Stacks of one sheet, so the created pair already satisfies the rule that the minimum must not
  // exceed the default.
  EXPECT_EQ(lM.GetStackSize(), 1u);
  EXPECT_EQ(lM.GetMinStackSize(), 1u);
  EXPECT_EQ(lM.GetQualityLevel(), qlPrecission);
  EXPECT_EQ(lM.GetMinEdgeDistance()->GetSouth(), -1);
  EXPECT_EQ(lM.GetStandardSheets()->Count(), 0);
  EXPECT_EQ(lM.GetAlgorithmData()->GetData(), "");
}

}  // namespace
