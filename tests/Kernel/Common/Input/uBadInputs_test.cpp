// Malformed variants of one clean input document, each loaded as the engine loads an input: the exact message of
// the first refused value, and what stays loaded (the items read before the failure). Then the limits of an input
// file and the file's absence.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "Driver/uDmNxCommon.h"
#include "Input/uBandsJson.h"
#include "Input/uDevicesJson.h"
#include "Input/uFormatsJson.h"
#include "Input/uKvInputJson.h"
#include "Input/uMaterialsJson.h"
#include "Input/uSheetsJson.h"
#include "Interfaces/Objects/uIBand.h"
#include "Interfaces/Objects/uIBanding.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uISheet.h"
#include "Settings/uKvGlobalConfig.h"
#include "support/KvConfigTestSupport.h"
#include "support/KvModelTestSupport.h"
#include "support/KvModuleTestSupport.h"
#include "support/TempDir.h"

using KvModelTest::Outcome;

namespace {

// Loads cleanly: devices 1, veneers 2, materials 1, stock 2, pieces 3.
constexpr const char* cBaseDocument = R"({
  "defaultUnits": {"length": "mm", "angle": "deg"},
  "devices": [{"id": 1, "title": "Panel saw", "materialKind": "2d", "minCutSize": 5, "canCutAnyShapes": true}],
  "veneers": [{"id": 501, "title": "ABS 2 white", "width": 23, "thickness": 2},
              {"id": 502, "title": "ABS 0.5 oak", "width": 23, "thickness": 0.5}],
  "materials": [{"id": 10, "title": "Chipboard 18", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4.4,
                 "canHaveStructure": true, "canRotate": true,
                 "standardStockItems": [{"id": 1, "length": 2800, "width": 2070, "structure": "byLength",
                                         "edging": {"left": 10, "right": 10, "top": 10, "bottom": 10}}]}],
  "stock": [{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "structure": "byLength", "quantity": 10,
             "edging": {"left": 10, "right": 10, "top": 10, "bottom": 10}},
            {"id": 101, "materialId": 10, "length": 1200, "width": 800, "quantity": 1, "priority": 20,
             "defects": [{"x": 100, "y": 100, "length": 50, "width": 40}]}],
  "pieces": [{"id": 1001, "materialId": 10, "length": 720, "width": 560, "quantity": 4,
              "veneers": {"topVeneerId": 501}},
             {"id": 1002, "materialId": 10, "length": 764, "width": 560, "quantity": 2},
             {"id": 1003, "materialId": 10, "length": 560, "width": 300, "quantity": 6, "rotationStep": 90}]
})";

using KvConfigTest::TBareConfig;

// Fixture for the tests below, which all load into theModule. A load takes the arrays in a fixed
// order, devices, veneers, materials, stock, pieces, and stops at the first refused value, so the
// five counts tell how far it got. "1/2/1/1/0" means that the second stock entry was refused and
// the pieces were never reached.
class BadInputsTest : public KvModuleTest::TModuleTest {
 protected:
  // Devices, veneers, materials, stock, pieces, as "d/v/m/s/p".
  std::string Counts() const {
    // The repository names differ from the keys of the document: RawBands holds the "veneers",
    // RawSheets the "stock" and RawFormats the "pieces". One joined string lets a single
    // comparison show all five numbers when a case fails.
    return std::to_string(theModule.RawDevices()->GetCount()) + "/" + std::to_string(theModule.RawBands()->GetCount()) +
           "/" + std::to_string(theModule.RawMaterials()->GetCount()) + "/" +
           std::to_string(theModule.RawSheets()->GetCount()) + "/" + std::to_string(theModule.RawFormats()->GetCount());
  }
  // The base document with the JSON Patch aPatch applied, loaded into the cleared module.
  std::string LoadPatched(const std::string& aPatch) {
    // A refused load leaves the items it had read in the module. Clearing first makes the counts
    // and the duplicate ID checks depend on this document alone, whatever the previous case left
    // behind.
    TKvInputJson::ClearInput(theModule);
    // The base text is parsed anew on each call, so patches never add up from case to case.
    // Parsing and patching stay outside Outcome: a broken patch, or one that names a path the base
    // lacks, throws out of this helper instead of passing for a refused input. Operations apply in
    // order; "add" at an array index inserts and shifts the later entries, "/-" appends, and "add"
    // on an existing member replaces it.
    const TKvJson lDocument = TKvJsonText::Parse(cBaseDocument).patch(TKvJsonText::Parse(aPatch));
    // Outcome turns the load into text: "ok" when nothing is thrown, otherwise the exception's
    // class name, a colon and its message. A change of exception class therefore fails a case just
    // as a change of wording does.
    return Outcome([&] { TKvInputJson::LoadInput(theModule, lDocument); });
  }
};

// One row of the table: the patch that spoils the base document, the exact Outcome text, and the
// Counts string once the load has ended. Some rows expect "ok"; they mark the accepted side of a
// limit or a reading that is tolerated.
struct TBadCase {
  const char* thePatch;
  std::string theExpected;
  // Counts only entries that were read completely. The refused entry itself is not in it: a
  // duplicate second material gives "1/2/1/0/0", with the first material held and the stock not
  // yet read.
  const char* theCounts;
};

// The rows follow the order in which a load reads the arrays, so the arrays before the refused one
// show their full counts and the arrays after it show zero. A new row belongs in the group of the
// array that refuses the value, which need not be the array that the patch changes.
TEST_F(BadInputsTest, EachVariantFailsWithItsMessageAndKeepsWhatWasReadBefore) {
  // The unpatched document has to load first. ASSERT ends the test if it does not, because every
  // row below would then fail for a reason that has nothing to do with its patch.
  ASSERT_EQ(LoadPatched("[]"), "ok");
  // These are the full counts that the "ok" rows are compared with, so a change to the base
  // document's entries has to be carried into the table too.
  ASSERT_EQ(Counts(), "1/2/1/2/3");

  // Numbers behind the limits: stock 101 is 1200 by 800, so a defect 50 long fits at x 1150 (1150
  // + 50 = 1200) but not at 1180 (1230), and a hole 30 wide at y 790 ends at 820. Edgings of 1400
  // + 1400 use up the whole length of 2800. Rotation steps are held in tenths of a degree, where
  // 6554 gives 65540 and 200 radians about 114592, both refused. A stack size of 3 times
  // 1000000000 gives 3000000000, refused although the quantity alone is accepted as a Cardinal.
  const TBadCase lCases[] = {
      // The document and its arrays.
      {R"([{"op":"replace","path":"/defaultUnits","value":5}])", "EConvertError: defaultUnits: expected TJSONObject.",
       "0/0/0/0/0"},
      {R"([{"op":"replace","path":"/devices","value":{}}])", "Exception: Wrong format!", "0/0/0/0/0"},
      {R"([{"op":"replace","path":"/pieces","value":{}}])", "Exception: Wrong format!", "1/2/1/2/0"},
      {R"([{"op":"replace","path":"/pieces","value":[42]}])",
       "EConvertError: pieces[0]: Array entry 0 must be a JSON object.", "1/2/1/2/0"},
      {R"([{"op":"add","path":"/stock/1","value":"offcut"}])",
       "EConvertError: stock[1]: Array entry 1 must be a JSON object.", "1/2/1/1/0"},
      {R"([{"op":"replace","path":"/defaultUnits/length","value":"yd"}])",
       "EConvertError: length: unknown enum value \"yd\".", "0/0/0/0/0"},

      // Devices.
      {R"([{"op":"remove","path":"/devices/0/id"}])", "Exception: devices[0]: Device ID must be larger than zero!",
       "0/0/0/0/0"},
      {R"([{"op":"replace","path":"/devices/0/id","value":"1"}])",
       "EConvertError: devices[0]: id: expected TJSONNumber.", "0/0/0/0/0"},
      {R"([{"op":"replace","path":"/devices/0/id","value":1.5}])",
       "EConvertError: devices[0]: id: expected an integer within the Int64 range.", "0/0/0/0/0"},
      {R"([{"op":"add","path":"/devices/-","value":{"id":1}}])",
       "EArgumentException: devices[1] (id 1): Duplicate or out-of-range ID 1.", "1/0/0/0/0"},
      // The angle read in radians when the document names no angle unit.
      {R"([{"op":"remove","path":"/defaultUnits/angle"},{"op":"add","path":"/devices/0/defaultRotation","value":90}])",
       "Exception: devices[0] (id 1): Device default rotation must be 0, 90, 180 or 270 degrees.", "0/0/0/0/0"},
      {R"([{"op":"add","path":"/devices/0/algorithmData","value":[]}])",
       "Exception: devices[0] (id 1): device 1: algorithmData must be a JSON object, got TJSONArray.", "0/0/0/0/0"},

      // Veneers: entries that are not objects are skipped; negative lengths are refused.
      {R"([{"op":"add","path":"/veneers/1","value":7}])", "ok", "1/2/1/2/3"},
      {R"([{"op":"remove","path":"/veneers/1/id"}])", "Exception: veneers[1]: Veneer ID must be larger than zero!",
       "1/1/0/0/0"},
      {R"([{"op":"replace","path":"/veneers/1/id","value":501}])",
       "EArgumentException: veneers[1] (id 501): Duplicate or out-of-range ID 501.", "1/1/0/0/0"},
      {R"([{"op":"replace","path":"/veneers/1/width","value":-1}])",
       "EConvertError: veneers[1] (id 502): width: length must not be negative.", "1/1/0/0/0"},
      {R"([{"op":"add","path":"/veneers/1/previewColor","value":"red"}])",
       "EConvertError: veneers[1] (id 502): previewColor: expected color in #rrggbb form, \"none\", or \"random\".",
       "1/1/0/0/0"},

      // Materials.
      {R"([{"op":"replace","path":"/materials/0/deviceId","value":2}])",
       "Exception: materials[0] (id 10): material 10 references a missing or unknown deviceId (2).", "1/2/0/0/0"},
      {R"([{"op":"remove","path":"/materials/0/deviceId"}])",
       "Exception: materials[0] (id 10): material 10 references a missing or unknown deviceId (-1).", "1/2/0/0/0"},
      {R"([{"op":"remove","path":"/materials/0/thickness"}])",
       "Exception: materials[0] (id 10): Material thickness must be greater than zero!", "1/2/0/0/0"},
      {R"([{"op":"replace","path":"/materials/0/kind","value":"3d"}])",
       "EConvertError: materials[0] (id 10): kind: unknown enum value \"3d\".", "1/2/0/0/0"},
      {R"([{"op":"remove","path":"/materials/0/kind"}])",
       "Exception: materials[0] (id 10): material 10: kind must be 1d or 2d (got unknown).", "1/2/0/0/0"},
      {R"([{"op":"replace","path":"/materials/0/kind","value":"1d"}])",
       "Exception: materials[0] (id 10): Material width must be greater than zero!", "1/2/0/0/0"},
      // The material refuses edge cuts while its device has a minimum cut size or distance, as the key is read.
      {R"([{"op":"add","path":"/materials/0/allowEdgeCuts","value":true}])",
       "EInvalidOpException: materials[0] (id 10): AllowEdgeCuts cannot be enabled when MinCutSize or MinCutDistance "
       "is larger than zero.",
       "1/2/0/0/0"},
      {R"([{"op":"remove","path":"/devices/0/minCutSize"},{"op":"add","path":"/devices/0/minCutDistance","value":3},
           {"op":"add","path":"/materials/0/allowEdgeCuts","value":true}])",
       "EInvalidOpException: materials[0] (id 10): AllowEdgeCuts cannot be enabled when MinCutSize or MinCutDistance "
       "is larger than zero.",
       "1/2/0/0/0"},
      {R"([{"op":"remove","path":"/devices/0/minCutSize"},{"op":"remove","path":"/materials/0/kerf"},
           {"op":"add","path":"/materials/0/allowEdgeCuts","value":true}])",
       "EArgumentException: materials[0] (id 10): material.allowEdgeCuts requires positive kerf.", "1/2/0/0/0"},
      {R"([{"op":"remove","path":"/devices/0/minCutSize"},{"op":"add","path":"/materials/0/allowEdgeCuts","value":true}])",
       "ok", "1/2/1/2/3"},
      {R"([{"op":"add","path":"/materials/0/reuseWaste","value":{"minShorterLength":300,"maxShorterLength":250}}])",
       "EArgumentException: materials[0] (id 10): reuseWaste: minimum shorter length exceeds maximum.", "1/2/0/0/0"},
      {R"([{"op":"add","path":"/materials/0/stackCutting","value":{"enabled":true,"defStackSize":2,"minStackSize":4}}])",
       "EArgumentException: materials[0] (id 10): stackCutting: sizes must be positive and minimum must not exceed "
       "default.",
       "1/2/0/0/0"},
      {R"([{"op":"add","path":"/materials/0/algorithmData","value":"fast"}])",
       "Exception: materials[0] (id 10): material 10: algorithmData must be a JSON object, got TJSONString.",
       "1/2/0/0/0"},
      {R"([{"op":"replace","path":"/materials/0/standardStockItems","value":{}}])",
       "EConvertError: materials[0] (id 10): standardStockItems: expected TJSONArray.", "1/2/0/0/0"},
      {R"([{"op":"replace","path":"/materials/0/standardStockItems/0/edging/left","value":3}])",
       "EArgumentException: materials[0] (id 10): standardStockItems[0] (id 1): standardStockItems: positive edging "
       "must be at least device.minCutSize.",
       "1/2/0/0/0"},
      {R"([{"op":"replace","path":"/materials/0/standardStockItems/0/length","value":0}])",
       "Exception: materials[0] (id 10): standardStockItems[0] (id 1): standardStockItems: length and width must be "
       "greater than zero.",
       "1/2/0/0/0"},
      // The standard stock items are checked before the material's own checks.
      {R"([{"op":"remove","path":"/materials/0/thickness"},
           {"op":"replace","path":"/materials/0/standardStockItems/0/edging","value":{"left":1400,"right":1400}}])",
       "EArgumentException: materials[0] (id 10): standardStockItems[0] (id 1): standardStockItems: edging leaves no "
       "usable stock.",
       "1/2/0/0/0"},
      {R"([{"op":"add","path":"/materials/-","value":{"id":10,"kind":"2d","thickness":8,"deviceId":1}}])",
       "EArgumentException: materials[1] (id 10): Duplicate or out-of-range ID 10.", "1/2/1/0/0"},

      // Stock.
      {R"([{"op":"remove","path":"/stock/1/materialId"}])",
       "Exception: stock[1] (id 101): stock 101 references a missing or unknown materialId (-1).", "1/2/1/1/0"},
      {R"([{"op":"replace","path":"/stock/1/priority","value":101}])",
       "Exception: stock[1] (id 101): stock 101: priority must be within [0, 100].", "1/2/1/1/0"},
      {R"([{"op":"replace","path":"/stock/1/priority","value":true}])",
       "EConvertError: stock[1] (id 101): stock.priority must be an integer or named priority.", "1/2/1/1/0"},
      {R"([{"op":"replace","path":"/stock/1/priority","value":"high"}])",
       "EConvertError: stock[1] (id 101): priority: unknown enum value \"high\".", "1/2/1/1/0"},
      {R"([{"op":"add","path":"/stock/1/costs","value":{"pricePerSqM":-1}}])",
       "EArgumentException: stock[1] (id 101): stock 101: costs.pricePerSqM must be a finite nonnegative price.",
       "1/2/1/1/0"},
      {R"([{"op":"replace","path":"/stock/1/defects/0/x","value":1180}])",
       "EArgumentException: stock[1] (id 101): stock.defects[0]: rectangle is outside stock bounds.", "1/2/1/1/0"},
      {R"([{"op":"replace","path":"/stock/1/defects/0/x","value":1150}])", "ok", "1/2/1/2/3"},  // ends at the edge
      {R"([{"op":"remove","path":"/stock/1/defects/0/width"}])",
       "Exception: stock[1] (id 101): defects[0]: each entry needs positive length and width.", "1/2/1/1/0"},
      {R"([{"op":"replace","path":"/stock/1/defects/0/width","value":0}])",
       "Exception: stock[1] (id 101): defects[0]: width must be greater than zero.", "1/2/1/1/0"},
      {R"([{"op":"replace","path":"/stock/1/defects","value":{"x":1}}])",
       "EConvertError: stock[1] (id 101): defects: expected TJSONArray.", "1/2/1/1/0"},
      {R"([{"op":"add","path":"/stock/1/holes","value":[{"x":10,"y":10,"length":30}]}])",
       "Exception: stock[1] (id 101): holes[0]: each entry needs positive length and width.", "1/2/1/1/0"},
      {R"([{"op":"add","path":"/stock/1/holes","value":[{"x":10,"y":790,"length":30,"width":30}]}])",
       "EArgumentException: stock[1] (id 101): stock.holes[0]: rectangle is outside stock bounds.", "1/2/1/1/0"},
      {R"([{"op":"replace","path":"/stock/1/quantity","value":0}])",
       "Exception: stock[1] (id 101): Stock item quantity must be greater than zero!", "1/2/1/1/0"},
      {R"([{"op":"replace","path":"/stock/0/quantity","value":0}])", "ok", "1/2/1/2/3"},  // a standard stock item
      {R"([{"op":"add","path":"/stock/0/minEdgeDistance","value":{"left":5}}])",
       "EArgumentException: stock[0] (id 100): stock 100: edging and effective minEdgeDistance cannot both be positive "
       "on the same side.",
       "1/2/1/0/0"},
      {R"([{"op":"replace","path":"/stock/1/id","value":100}])",
       "EArgumentException: stock[1] (id 100): Duplicate or out-of-range ID 100.", "1/2/1/1/0"},
      {R"([{"op":"add","path":"/materials/0/stackCutting","value":{"enabled":true}},
           {"op":"add","path":"/stock/1/stackSize","value":0}])",
       "EArgumentException: stock[1] (id 101): stock.quantity times stackSize exceeds the supported range.",
       "1/2/1/1/0"},
      {R"([{"op":"add","path":"/materials/0/stackCutting","value":{"enabled":true}},
           {"op":"add","path":"/stock/1/stackSize","value":3},
           {"op":"replace","path":"/stock/1/quantity","value":1000000000}])",
       "EArgumentException: stock[1] (id 101): stock.quantity times stackSize exceeds the supported range.",
       "1/2/1/1/0"},

      // Pieces.
      {R"([{"op":"replace","path":"/pieces/2/id","value":1001}])",
       "EArgumentException: pieces[2] (id 1001): Duplicate or out-of-range ID 1001.", "1/2/1/2/2"},
      {R"([{"op":"replace","path":"/pieces/2/id","value":9223372036854775807}])",
       "EArgumentException: pieces[2] (id 9223372036854775807): Duplicate or out-of-range ID 9223372036854775807.",
       "1/2/1/2/2"},
      {R"([{"op":"replace","path":"/pieces/2/id","value":9223372036854775808}])",
       "EConvertError: pieces[2] (id 9223372036854775808): id: expected an integer within the Int64 range.",
       "1/2/1/2/2"},
      {R"([{"op":"replace","path":"/pieces/0/materialId","value":99}])",
       "Exception: pieces[0] (id 1001): piece 1001 references a missing or unknown materialId (99).", "1/2/1/2/0"},
      {R"([{"op":"replace","path":"/pieces/2/rotationStep","value":-1}])",
       "EArgumentException: pieces[2] (id 1003): rotationStep: angle is outside the supported rotation range.",
       "1/2/1/2/2"},
      {R"([{"op":"replace","path":"/pieces/2/rotationStep","value":6554}])",
       "EArgumentException: pieces[2] (id 1003): rotationStep: angle is outside the supported rotation range.",
       "1/2/1/2/2"},
      {R"([{"op":"remove","path":"/defaultUnits/angle"},{"op":"replace","path":"/pieces/2/rotationStep","value":200}])",
       "EArgumentException: pieces[2] (id 1003): rotationStep: angle is outside the supported rotation range.",
       "1/2/1/2/2"},
      {R"([{"op":"replace","path":"/pieces/2/quantity","value":-1}])",
       "EConvertError: pieces[2] (id 1003): quantity: expected an integer within the Cardinal range.", "1/2/1/2/2"},
      {R"([{"op":"replace","path":"/pieces/2/quantity","value":3.0}])",
       "EConvertError: pieces[2] (id 1003): quantity: expected an integer within the Cardinal range.", "1/2/1/2/2"},
      {R"([{"op":"replace","path":"/pieces/2/quantity","value":0}])",
       "Exception: pieces[2] (id 1003): Piece (id: 1003) quantity must be greater than zero!", "1/2/1/2/2"},
      {R"([{"op":"add","path":"/pieces/0/structure","value":["byGrain"]}])",
       "EConvertError: pieces[0] (id 1001): structure: unknown set element \"byGrain\".", "1/2/1/2/0"},
      {R"([{"op":"add","path":"/pieces/0/structure","value":"byLength"}])", "ok", "1/2/1/2/3"},
      {R"([{"op":"add","path":"/pieces/0/structure","value":true}])",
       "EConvertError: pieces[0] (id 1001): structure: expected an array of set elements.", "1/2/1/2/0"},
      {R"([{"op":"add","path":"/pieces/0/structure","value":[{"byLength":true}]}])",
       "EConvertError: pieces[0] (id 1001): structure: set elements must be strings.", "1/2/1/2/0"},
      {R"([{"op":"add","path":"/pieces/0/shapeType","value":"rectangle"}])",
       "Exception: pieces[0] (id 1001): No shape defined!", "1/2/1/2/0"},
      {R"([{"op":"replace","path":"/pieces/0/length","value":"720 mm"}])",
       "Exception: pieces[0] (id 1001): Unknown length units!", "1/2/1/2/0"},
      {R"([{"op":"replace","path":"/pieces/0/length","value":-720}])",
       "EConvertError: pieces[0] (id 1001): length: length must not be negative.", "1/2/1/2/0"},
      {R"([{"op":"remove","path":"/pieces/1/width"}])",
       "Exception: pieces[1] (id 1002): Piece (id: 1002) width must be greater than zero!", "1/2/1/2/1"},
      {R"([{"op":"add","path":"/pieces/0/algorithmData","value":[]}])",
       "Exception: pieces[0] (id 1001): piece 1001: algorithmData must be a JSON object, got TJSONArray.", "1/2/1/2/0"},
      {R"([{"op":"add","path":"/pieces/0/priority","value":false}])",
       "EConvertError: pieces[0] (id 1001): piece.priority must be an integer or named priority.", "1/2/1/2/0"},
      {R"([{"op":"add","path":"/pieces/0/weight","value":-0.5}])",
       "Exception: pieces[0] (id 1001): piece 1001: weight must not be negative.", "1/2/1/2/0"},
      {R"([{"op":"add","path":"/pieces/0/weightModifier","value":-1}])",
       "Exception: pieces[0] (id 1001): piece 1001: weightModifier must not be negative.", "1/2/1/2/0"},
      {R"([{"op":"replace","path":"/pieces/0/veneers","value":[501]}])",
       "EConvertError: pieces[0] (id 1001): veneers: expected TJSONObject.", "1/2/1/2/0"},
      // A band named by a piece must be loaded: the piece would otherwise be cut and priced without it.
      {R"([{"op":"add","path":"/pieces/2/veneers","value":{"topVeneerId":999}}])",
       "Exception: pieces[2] (id 1003): piece 1003 references a missing or unknown veneer id (999).", "1/2/1/2/2"},
      // Group and order are 16-bit: wider values are refused instead of landing in another group or order.
      {R"([{"op":"add","path":"/pieces/2/group","value":65537}])",
       "EConvertError: pieces[2] (id 1003): group: value must be within [0, 65535].", "1/2/1/2/2"},
      {R"([{"op":"add","path":"/pieces/2/order","value":-1}])",
       "EConvertError: pieces[2] (id 1003): order: value must be within [0, 65535].", "1/2/1/2/2"},
      {R"([{"op":"add","path":"/pieces/2/group","value":65535},{"op":"add","path":"/pieces/2/order","value":0}])", "ok",
       "1/2/1/2/3"},
  };
  // The order of the rows does not matter, since LoadPatched starts each one from a cleared
  // module. Rows can be added, moved or removed without touching their neighbours.
  for (const TBadCase& lCase : lCases) {
    // All rows share the two checks below and so the same line in a failure report. The trace adds
    // the patch text, which is what identifies the row.
    SCOPED_TRACE(lCase.thePatch);
    // EXPECT rather than ASSERT, so one wrong message does not hide the results of the rows after
    // it.
    EXPECT_EQ(LoadPatched(lCase.thePatch), lCase.theExpected);
    // Has to follow the load directly: it reads what this row's load left in the module, and the
    // next LoadPatched wipes that.
    EXPECT_EQ(Counts(), lCase.theCounts);
  }
}

// A message of a big input names where it failed: the entry's path in the document and its id, for entries
// within entries each level, then the message of the value itself; a text that is no JSON says line and column.
TEST_F(BadInputsTest, MessagesNameTheEntryPathAndTheOwnersId) {
  // Has no counts field, as this test looks only at the text of the message and the place it
  // names.
  struct TCase {
    const char* thePatch;
    const char* theExpected;
  };
  // Each prefix gives the index counted from zero and then the id, if the entry has one that can
  // be shown. A whole number is shown even when it is refused as an ID (-4), while "1" and 1.5
  // leave only the index. Holes have no id, so the second one reads holes[1] behind its owner's
  // stock[1] (id 101). That hole also lacks a width, yet its zero length is what gets reported.
  // Appended entries take the next free index: stock holds two entries, so "/-" becomes stock[2].
  const TCase lCases[] = {
      {R"([{"op":"replace","path":"/devices/0/id","value":"1"}])",
       "EConvertError: devices[0]: id: expected TJSONNumber."},
      {R"([{"op":"replace","path":"/veneers/1/width","value":-1}])",
       "EConvertError: veneers[1] (id 502): width: length must not be negative."},
      {R"([{"op":"replace","path":"/materials/0/kind","value":"3d"}])",
       "EConvertError: materials[0] (id 10): kind: unknown enum value \"3d\"."},
      {R"([{"op":"add","path":"/materials/0/standardStockItems/-","value":{"id":7,"length":"x","width":1}}])",
       "EConvertError: materials[0] (id 10): standardStockItems[1] (id 7): length: invalid length value."},
      {R"([{"op":"add","path":"/stock/1/holes","value":[{"x":1,"y":1,"length":5,"width":5},{"x":1,"length":0}]}])",
       "Exception: stock[1] (id 101): holes[1]: length must be greater than zero."},
      {R"([{"op":"add","path":"/stock/-","value":[]}])",
       "EConvertError: stock[2]: Array entry 2 must be a JSON object."},
      {R"([{"op":"replace","path":"/pieces/2/quantity","value":"6"}])",
       "EConvertError: pieces[2] (id 1003): quantity: expected TJSONNumber."},
      {R"([{"op":"replace","path":"/pieces/1/length","value":"long"}])",
       "EConvertError: pieces[1] (id 1002): length: invalid length value."},
      {R"([{"op":"replace","path":"/pieces/0/id","value":-4}])",
       "Exception: pieces[0] (id -4): Piece ID must be larger than zero!"},
      {R"([{"op":"replace","path":"/pieces/0/id","value":1.5}])",
       "EConvertError: pieces[0]: id: expected an integer within the Int64 range."},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.thePatch);
    // The whole string is compared, so the prefix, the key and the wording are all fixed. Any
    // change to one of these messages has to be made here as well.
    EXPECT_EQ(LoadPatched(lCase.thePatch), lCase.theExpected);
  }
  // Far down a big list of pieces.
  std::string lPieces;
  // Builds 413 entries with the ids 4605 to 5017. Only the last one (i = 412, 4605 + 412 = 5017)
  // has a text as its length; the others are valid 100 by 100 pieces of material 10. The length
  // goes in as text so that the quoted word and the plain number fit the same placeholder. Doubled
  // braces are fmt's escape for literal ones, and the comma is left out before the first entry.
  for (int i = 0; i < 413; ++i)
    lPieces += fmt::format(R"({}{{"id":{},"materialId":10,"length":{},"width":100,"quantity":1}})", i ? "," : "",
                           4605 + i, i == 412 ? "\"long\"" : "100");
  // The patch replaces the whole array, so the base document's three pieces are gone and the index
  // in the message is that of the generated list. The 412 entries before the bad one have to be
  // accepted for the load to get that far.
  EXPECT_EQ(LoadPatched(R"([{"op":"replace","path":"/pieces","value":[)" + lPieces + "]}]"),
            "EConvertError: pieces[412] (id 5017): length: invalid length value.");

  const TTempFile lFile("uBadInputs_test_syntax.json", "{\n  \"pieces\": [\n    {\"id\": 1,, \"length\": 5}\n  ]\n}\n");
  // Text that cannot be parsed has no entries yet, so the message names the file in place of an
  // entry path. The module still holds pieces from the load above; that does no harm, as only the
  // message is checked.
  EXPECT_EQ(Outcome([&] { TKvInputJson::LoadInput(theModule, lFile.Path()); }),
            "EConvertError: Input file \"" + lFile.Path() +
                "\": JSON syntax error at line 3, column 14: syntax error while parsing object key - unexpected ','; "
                "expected string literal");
}

// Inputs that load without a complaint but are converted on the way in. An "ok" would not reveal a
// changed conversion, so this test reads the stored values back through the getters.
TEST_F(BadInputsTest, SilentReadingsKeepTheirValues) {
  // Without an angle unit, 90 is read as radians: 90 * 1800 / pi tenths of a degree.
  ASSERT_EQ(LoadPatched(R"([{"op":"remove","path":"/defaultUnits/angle"}])"), "ok");
  // 90 * 1800 / pi is about 51566.2, stored as 51566, which is 5156.6 degrees. The value is still
  // within the supported range, so the load cannot tell that degrees were meant; 200 without the
  // unit is refused in the table above because it leaves that range.
  EXPECT_EQ(theModule.RawFormats()->GetById(1003)->GetRotationStep(), 51566);
  // The largest whole number of degrees that is accepted: 6553 * 10 = 65530, while 6554 would give
  // 65540 and is refused in the table above.
  ASSERT_EQ(LoadPatched(R"([{"op":"replace","path":"/pieces/2/rotationStep","value":6553}])"), "ok");
  EXPECT_EQ(theModule.RawFormats()->GetById(1003)->GetRotationStep(), 65530);

  // Three ways to give a priority in one load: a number, a name with a high value and a name for
  // zero. They go to three different pieces, so each result can be read back by its own id.
  ASSERT_EQ(LoadPatched(R"([{"op":"add","path":"/pieces/2/priority","value":250},
                            {"op":"add","path":"/pieces/1/priority","value":"critical"},
                            {"op":"add","path":"/pieces/0/priority","value":"auto"}])"),
            "ok");
  // A piece may go beyond 100. Stock priorities are held to [0, 100], and 101 is refused there, so
  // the two must not share one range check.
  EXPECT_EQ(theModule.RawFormats()->GetById(1003)->GetPriority(), 250);
  // Names are turned into numbers while loading: "critical" is stored as 100, which is lower than
  // the plain number 250 given to the piece above.
  EXPECT_EQ(theModule.RawFormats()->GetById(1002)->GetPriority(), 100);
  // "auto" is stored as 0, so after loading it can no longer be told from a priority of 0.
  EXPECT_EQ(theModule.RawFormats()->GetById(1001)->GetPriority(), 0);

  // Stacks: the quantity counts stacks of the stock item's size.
  ASSERT_EQ(LoadPatched(R"([{"op":"add","path":"/materials/0/stackCutting","value":{"enabled":true}},
                            {"op":"add","path":"/stock/1/stackSize","value":4},
                            {"op":"replace","path":"/stock/1/quantity","value":3}])"),
            "ok");
  // 3 stacks of 4 sheets give 3 * 4 = 12: the getter returns single sheets, not the number written
  // in the document. The product is what has to stay within the supported range, as the rows with
  // stackSize in the first test show.
  EXPECT_EQ(theModule.RawSheets()->GetById(101)->GetQuantity(), 12);

  // The veneer loader ignores a "defaultUnits" that is not an object and reads its lengths in millimetres.
  TKvInputJson::ClearInput(theModule);
  // Calls the veneer repository directly. Through LoadInput the same kind of fault, a
  // "defaultUnits" that is no object, is refused before anything is read, as the first row of the
  // table shows; the two paths differ here. The entry has just an id and a width, so the title and
  // thickness may be left out.
  theModule.RawBands()->Load(TKvJsonText::Parse(R"({"defaultUnits": [], "veneers": [{"id": 9, "width": 1.5}]})"),
                             false);
  // Lengths are held in hundredths of a millimetre, so 1.5 mm becomes 150. The value is unsigned,
  // hence the suffix, which keeps the comparison from mixing signed and unsigned numbers.
  EXPECT_EQ(theModule.RawBands()->GetById(9)->GetWidth(), 150u);
}

// Loads one unchanged file again and again while a single limit is moved at a time, so any
// difference in the outcome comes from that limit. Each limit is tried just below what the
// document needs or far below it, and then put back or raised before the next one is tested.
TEST_F(BadInputsTest, FileLimitsNameTheFileAndThePiece) {
  const TTempFile lFile("uBadInputs_test_input.json", cBaseDocument);
  // Loads the file before any limit is set, which shows that the document is also accepted from
  // disk and not just as a parsed value.
  ASSERT_EQ(Outcome([&] { TKvInputJson::LoadInput(theModule, lFile.Path()); }), "ok");
  EXPECT_EQ(Counts(), "1/2/1/2/3");
  // Empties the module after the successful load. Otherwise the zero counts expected below could
  // not show that a refused file adds nothing.
  TKvInputJson::ClearInput(theModule);

  // The load above ran before this object existed. LoadInput is not handed the configuration, yet
  // the limits changed through lConfig from here on govern the loads that follow.
  TBareConfig lConfig;
  lConfig.GetInternals()->MaxInputSize = 100;
  EXPECT_EQ(Outcome([&] { TKvInputJson::LoadInput(theModule, lFile.Path()); }),
            "EConvertError: Input file \"" + lFile.Path() + "\" is larger than 100 bytes.");
  // The size is checked before the content is used, so not even the devices are loaded. The
  // message therefore names the file and no entry.
  EXPECT_EQ(Counts(), "0/0/0/0/0");

  // The deepest value of the document, a standard stock item's edging, is six levels down.
  lConfig.GetInternals()->MaxInputSize = 1 << 20;
  // The size limit is raised first, because the file would otherwise fail on its size again and
  // never reach the depth check. Levels count objects and arrays from the root: root 1,
  // "materials" 2, the material 3, "standardStockItems" 4, the item 5, "edging" 6.
  lConfig.GetInternals()->MaxInputDepth = 5;
  EXPECT_EQ(Outcome([&] { TKvInputJson::LoadInput(theModule, lFile.Path()); }),
            "EConvertError: Input file \"" + lFile.Path() + "\": JSON nesting deeper than 5 levels.");
  // The depth limit covers the whole text before any entry is taken over. The devices lie well
  // within five levels and still are not loaded.
  EXPECT_EQ(Counts(), "0/0/0/0/0");
  // The limit itself is allowed: six levels pass with a limit of 6. A deeper value added to the
  // base document would need this number and the 5 above to be changed.
  lConfig.GetInternals()->MaxInputDepth = 6;
  EXPECT_EQ(Outcome([&] { TKvInputJson::LoadInput(theModule, lFile.Path()); }), "ok");
  // The quantity check also counts pieces that are already held, so the 12 from this load have to
  // go before the next limit is tried.
  TKvInputJson::ClearInput(theModule);

  // Quantities 4 + 2 + 6: the third piece passes a limit of 11.
  lConfig.GetInternals()->MaxTotalPieceQuantity = 11;
  // After two pieces the total is 4 + 2 = 6, and the third would bring it to 12, which is over 11.
  // The sum is checked piece by piece, so unlike the file limits this one names the entry at which
  // it is passed.
  EXPECT_EQ(Outcome([&] { TKvInputJson::LoadInput(theModule, lFile.Path()); }),
            "EArgumentException: pieces[2] (id 1003): piece 1003: the total quantity of all pieces exceeds "
            "internals.maxTotalPieceQuantity (11).");
  // The two pieces that fitted stay loaded, along with everything read before them; only the third
  // is missing.
  EXPECT_EQ(Counts(), "1/2/1/2/2");
  TKvInputJson::ClearInput(theModule);
  // A total equal to the limit is accepted: 4 + 2 + 6 = 12. The module is not cleared after this
  // load, as the next check needs these pieces in place.
  lConfig.GetInternals()->MaxTotalPieceQuantity = 12;
  EXPECT_EQ(Outcome([&] { TKvInputJson::LoadInput(theModule, lFile.Path()); }), "ok");
  // A second load counts the pieces already held.
  EXPECT_EQ(Outcome([&] {
              // Loads into the piece repository alone, on top of what it holds. Material 10 is
              // still in the module and id 7 is new, so nothing but the total can fail: 12 + 1 =
              // 13 is over 12. The index starts again at pieces[0] because it refers to the
              // document being loaded, not to the pieces already held.
              theModule.RawFormats()->Load(
                  TKvJsonText::Parse(R"({"pieces":[{"id":7,"materialId":10,"length":10,"width":10,"quantity":1}]})"),
                  false);
            }),
            "EArgumentException: pieces[0] (id 7): piece 7: the total quantity of all pieces exceeds "
            "internals.maxTotalPieceQuantity (12).");
}

// The same message is expected from the load of a whole input and from each of the five
// repositories called alone, so a caller can rely on one text whichever way the file is opened.
TEST_F(BadInputsTest, AMissingFileFailsInEveryRepository) {
  const TTempDir lDir;
  // Only a name inside the temporary directory; nothing creates the file, so it is sure to be
  // absent.
  const std::string lMissing = lDir.File("missing.json");
  const std::string lExpected = "EFOpenError: Input file \"" + lMissing + "\" does not exist!";
  EXPECT_EQ(Outcome([&] { TKvInputJson::LoadInput(theModule, lMissing); }), lExpected);
  // The fixture is built anew for each test, so these zeros do not depend on the tests before this
  // one. The failed load has added nothing.
  EXPECT_EQ(Counts(), "0/0/0/0/0");
  // The five direct loads come after the count check above. Each must fail by itself, without an
  // earlier repository's failure ending the sequence, which is why each has its own Outcome.
  EXPECT_EQ(Outcome([&] { theModule.RawDevices()->Load(lMissing, false); }), lExpected);
  EXPECT_EQ(Outcome([&] { theModule.RawBands()->Load(lMissing, false); }), lExpected);
  EXPECT_EQ(Outcome([&] { theModule.RawMaterials()->Load(lMissing, false); }), lExpected);
  EXPECT_EQ(Outcome([&] { theModule.RawSheets()->Load(lMissing, false); }), lExpected);
  EXPECT_EQ(Outcome([&] { theModule.RawFormats()->Load(lMissing, false); }), lExpected);
  // The path is remembered although the load failed. A caller must not take a path returned here
  // as a sign that the file exists or was read.
  EXPECT_EQ(theModule.RawSheets()->GetFilePath(), lMissing);
  EXPECT_EQ(theModule.RawFormats()->GetFilePath(), lMissing);
  // Without a remembered file a reload only clears.
  TSheetsJson lSheets;
  // Separate repositories are needed here: the module's own ones already remember the missing path
  // from the loads above and would no longer show the case without a file.
  TFormatsJson lFormats;
  // Having no path is not an error, in contrast to having the path of a missing file: the reload
  // ends normally and leaves the repository empty.
  EXPECT_EQ(Outcome([&] { lSheets.Reload(); }), "ok");
  EXPECT_EQ(Outcome([&] { lFormats.Reload(); }), "ok");
}

}  // namespace
