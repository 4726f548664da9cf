/*
 * Checks how the stock array of a document becomes sheets in a repository, from single keys to
 * reloading a file. The fixture builds a device and two boards and puts the boards into the
 * module, where materialId is looked up; the sheets go into the fixture's own theSheets. A load
 * checks an entry, passes it to the registered validators and then adds it; the first failure ends
 * the load with the earlier sheets kept. StockValidator records its calls in the static Calls(),
 * which SetUp and TearDown reset. Lengths are held in hundredths of a millimetre.
 */
#include "Input/uSheetsJson.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Driver/uDmNxCommon.h"
#include "Input/uMaterialsJson.h"
#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "Interfaces/Objects/uISheetDefect.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Json/uKvJsonValidation.h"
#include "Model/Events/uSheetChangeEvent.h"
#include "Model/Events/uSheetDefectChangeEvent.h"
#include "Model/Lists/uStandardSheets.h"
#include "Model/Objects/uDevice.h"
#include "Model/Objects/uMaterial.h"
#include "Model/Objects/uStandardSheet.h"
#include "support/KvModelTestSupport.h"
#include "support/KvModuleTestSupport.h"
#include "support/TempDir.h"

using KvModelTest::Outcome;

namespace {

using TSheetAddedHandler = TKvEventHandler<IKvObject*, const std::shared_ptr<ISheet>&, int32_t>;

// The validator of these tests stays registered for the whole process: it does nothing unless a test arms it.
struct TValidatorCalls {
  // False makes StockValidator return at once, so loads in other tests of the process are left
  // alone.
  bool theArmed = false;
  // The validator throws for this id. 0 refuses none, as a sheet with id 0 fails its own checks
  // first.
  int64_t theRefusedId = 0;
  std::vector<int64_t> theIds;
  // Whether the repository already held the sheet at the time of the call, in step with theIds.
  std::vector<bool> theHeldWhenCalled;
  TDefaultUnits theUnits;
  std::string theEntryIdentifier;
  // Not owned: it points at the theSheets of the running test and must be cleared before that
  // fixture goes away.
  const TSheetsJson* theRepository = nullptr;
};

// The validator is a plain function without room for a context of its own, so it shares its state
// with the tests through this static object.
TValidatorCalls& Calls() {
  static TValidatorCalls lCalls;
  return lCalls;
}

// Runs inside a load, between the checks of a sheet and its adding. It notes the call first and
// throws afterwards, so a refused sheet is recorded too. A failed ASSERT here returns from the
// validator, not from the test.
void StockValidator(TKvJsonValidationKind aKind, const std::shared_ptr<IKvObject>& aEntity, const TKvJson& aJson,
                    const TDefaultUnits& aUnits, TKvGlobalConfig* aSettings) {
  TValidatorCalls& lCalls = Calls();
  if (!lCalls.theArmed || aKind != jvkStock) return;
  const auto lSheet = std::dynamic_pointer_cast<ISheet>(aEntity);
  ASSERT_NE(lSheet, nullptr);
  EXPECT_EQ(aSettings, nullptr);
  lCalls.theIds.push_back(lSheet->GetId());
  lCalls.theHeldWhenCalled.push_back(lCalls.theRepository->IndexOf(lSheet->GetId()) >= 0);
  lCalls.theUnits = aUnits;
  lCalls.theEntryIdentifier = aJson.value("identifier", "");
  if (lSheet->GetId() == lCalls.theRefusedId) throw EArgumentException("stock.test: refused by the validator.");
}

// The boards are built in code, so these tests do not depend on the reader of materials. theBoard
// supplies the standard sheet that the rule on quantity 0 needs, theStacked the stack cutting
// under which quantity and stack size are multiplied.
class SheetsJsonTest : public KvModuleTest::TModuleTest {
 protected:
  void SetUp() override {
    TModuleTest::SetUp();
    theDevice->SetId(1);
    theDevice->SetMinCutSize(500);  // 5 mm
    // Board 10: kerf 4.4 mm, one standard sheet of 2800 x 2070 mm along the grain with 10 mm edging.
    theBoard->SetId(10);
    theBoard->SetKind(mk2D);
    theBoard->SetDevice(theDevice);
    theBoard->SetKerf(440);
    auto lStandard = std::make_shared<TStandardSheet>();
    lStandard->SetLength(280000);
    lStandard->SetWidth(207000);
    lStandard->SetOrnament(oByLength);
    for (auto lSetter : {&IRectangle::SetWest, &IRectangle::SetEast, &IRectangle::SetNorth, &IRectangle::SetSouth})
      (lStandard->GetEdging().get()->*lSetter)(1000);
    theBoard->GetStandardSheets()->Add(lStandard);
    // Board 20 is cut in stacks.
    theStacked->SetId(20);
    theStacked->SetKind(mk2D);
    theStacked->SetDevice(theDevice);
    theStacked->SetStackCutting(true);
    // Loads look the material up in the module, so both boards have to be there before the first
    // one.
    theModule.Materials()->Add(theBoard);
    theModule.Materials()->Add(theStacked);
    Calls() = TValidatorCalls();
    Calls().theRepository = &theSheets;
    RegisterJsonLoadValidator("test-sheets-json", StockValidator);
  }
  void TearDown() override {
    // Drops the pointer to theSheets while that member still exists; a validator called later
    // finds itself unarmed and leaves.
    Calls() = TValidatorCalls();
    TModuleTest::TearDown();
  }

  // The outcome of loading aText (a whole document) into theSheets.
  std::string Load(const std::string& aText, bool aTriggerCb = false) {
    return Outcome([&] { theSheets.Load(TKvJsonText::Parse(aText), aTriggerCb); });
  }

  // The outcome of loading one stock item: theBase with aPatch merged into it (a null member removes a key).
  std::string LoadPatched(const std::string& aPatch) {
    TKvJson lEntry = TKvJsonText::Parse(theBase);
    lEntry.merge_patch(TKvJsonText::Parse(aPatch));
    TKvJson lDocument = {{"stock", TKvJson::array({lEntry})}};
    // theSheets is not cleared here. A second call in a test needs a Clear before it, or id 5 is
    // refused as a duplicate.
    return Outcome([&] { theSheets.Load(lDocument, false); });
  }

  std::shared_ptr<TDevice> theDevice = std::make_shared<TDevice>();
  std::shared_ptr<TMaterial> theBoard = std::make_shared<TMaterial>();
  std::shared_ptr<TMaterial> theStacked = std::make_shared<TMaterial>();
  TSheetsJson theSheets;
  // 1200 x 800 mm matches no standard sheet of board 10, so quantity 0 is refused for it unless
  // the patch changes the size.
  const std::string theBase = R"({"id": 5, "materialId": 10, "length": 1200, "width": 800, "quantity": 1})";
};

TEST_F(SheetsJsonTest, ReadsEveryKeyInTheDocumentUnits) {
  ASSERT_EQ(Load(R"({
    "defaultUnits": {"length": "cm"},
    "stock": [{
      "id": 100, "materialId": 10, "length": 280, "width": "2070mm", "structure": "byWidth", "stackSize": 3,
      "quantity": 7, "identifier": "CB18", "description": "full board", "priority": 20,
      "edging": {"left": 1, "top": "15mm"}, "minEdgeDistance": {"right": 0.5},
      "cutShift": {"horizontalShiftsLimit": 2, "verticalShiftsLimit": 0},
      "costs": {"extractionCost": 0.3, "pricePerSqM": 4.9},
      "customData": {"path": "a/b", "n": [1, 2]}, "algorithmData": {"stripes": {"gap": 2}},
      "defects": [{"x": 10, "y": 10, "length": 5, "width": 4}, {"length": 1, "width": 1}]
    }, {
      "id": 101, "materialId": 10, "length": 280, "width": 207, "quantity": 1,
      "holes": [{"x": 100, "y": "50mm", "length": 2, "width": 3}]
    }]})"),
            "ok");
  ASSERT_EQ(theSheets.GetCount(), 2);
  const auto lSheet = theSheets.GetItems(0);
  EXPECT_EQ(lSheet->GetId(), 100);
  EXPECT_EQ(lSheet->GetMaterial(), theBoard);
  EXPECT_EQ(lSheet->GetLength(), 280000u);
  EXPECT_EQ(lSheet->GetWidth(), 207000u);
  EXPECT_EQ(lSheet->GetOrnament(), oByWidth);
  EXPECT_EQ(lSheet->GetStackSize(), 3u);
  EXPECT_EQ(lSheet->GetQuantity(), 7);  // the material does not cut in stacks
  EXPECT_EQ(lSheet->GetIdentifier(), "CB18");
  EXPECT_EQ(lSheet->GetDescription(), "full board");
  EXPECT_EQ(lSheet->GetPriority(), 20);
  const auto lEdging = lSheet->GetEdging();
  // The order is west, east, north, south: 1 cm on the left is 1000, 15 mm at the top 1500, and
  // sides not given are 0.
  EXPECT_EQ(std::vector<int32_t>({lEdging->GetWest(), lEdging->GetEast(), lEdging->GetNorth(), lEdging->GetSouth()}),
            std::vector<int32_t>({1000, 0, 1500, 0}));
  const auto lDistance = lSheet->GetMinEdgeDistance();
  // Here a side not given is -1, so an explicit 0 can be told from none; 0.5 cm on the right is
  // 500.
  EXPECT_EQ(
      std::vector<int32_t>({lDistance->GetWest(), lDistance->GetEast(), lDistance->GetNorth(), lDistance->GetSouth()}),
      std::vector<int32_t>({-1, 500, -1, -1}));
  EXPECT_EQ(lSheet->GetCutShiftHorzLimit(), 2);
  EXPECT_EQ(lSheet->GetCutShiftVertLimit(), 0);
  EXPECT_DOUBLE_EQ(lSheet->GetExtractionCost(), 0.3);
  EXPECT_DOUBLE_EQ(lSheet->GetPricePerSqM(), 4.9);
  // Custom data is written back as compact JSON text in the order of the keys, with the slash
  // escaped; the raw literal makes the backslash part of the expected text.
  EXPECT_EQ(lSheet->GetCustomData(), R"({"path":"a\/b","n":[1,2]})");
  std::string lData;
  TDefaultUnits lUnits;
  lSheet->GetAlgorithmData()->GetDataAndUnits(lData, lUnits);
  // The gap stays 2: numbers inside algorithmData are not converted, and the units come along with
  // the text.
  EXPECT_EQ(lData, R"({"stripes":{"gap":2}})");
  EXPECT_EQ(lUnits.Length, luCentimeters);

  const auto lDefects = lSheet->GetDefects();
  ASSERT_EQ(lDefects->GetCount(), 2);
  // Find takes x, y, length and width in stored units, so 10 cm is 10000. A null result would mean
  // that no defect matches in all four.
  EXPECT_NE(lDefects->Find(10000, 10000, 5000, 4000), nullptr);
  EXPECT_NE(lDefects->Find(0, 0, 1000, 1000), nullptr);  // x and y default to 0
  EXPECT_EQ(lSheet->GetHoles()->GetCount(), 0);
  const auto lDrilled = theSheets.GetItems(1);
  ASSERT_EQ(lDrilled->GetHoles()->GetCount(), 1);
  EXPECT_NE(lDrilled->GetHoles()->Find(100000, 5000, 2000, 3000), nullptr);
  // Holes on the item with defects (or a minimum edge distance) send it to the guillotine algorithm, which cannot
  // cut around them: the load refuses it.
  EXPECT_EQ(LoadPatched(R"({"defects": [{"x": 10, "y": 10, "length": 5, "width": 4}],
                            "holes": [{"x": 100, "y": 50, "length": 2, "width": 3}]})"),
            "EArgumentException: stock[0] (id 5): Guillotine does not support stock holes; remove stock.holes from "
            "stock item 5.");
  EXPECT_TRUE(theSheets.GetChanged());
}

TEST_F(SheetsJsonTest, AbsentKeysKeepTheCreatedValues) {
  ASSERT_EQ(LoadPatched("{}"), "ok");
  const auto lSheet = theSheets.GetItems(0);
  EXPECT_EQ(lSheet->GetLength(), 120000u);  // millimetres without defaultUnits
  EXPECT_EQ(lSheet->GetOrnament(), oNone);
  EXPECT_EQ(lSheet->GetStackSize(), 1u);
  EXPECT_EQ(lSheet->GetPriority(), 10);
  EXPECT_EQ(lSheet->GetEdging()->GetWest(), 0);
  EXPECT_EQ(lSheet->GetMinEdgeDistance()->GetSouth(), -1);
  EXPECT_EQ(lSheet->GetCutShiftHorzLimit(), -1);
  // A document cannot give this value itself: a costs.pricePerSqM of -1 is refused.
  EXPECT_EQ(lSheet->GetPricePerSqM(), -1.0);  // the material's price applies
  EXPECT_EQ(lSheet->GetCustomData(), "");
  EXPECT_EQ(lSheet->GetAlgorithmData()->GetData(), "");
  EXPECT_EQ(lSheet->GetDefects()->GetCount(), 0);
}

TEST_F(SheetsJsonTest, ValuesWithRulesOfTheirOwn) {
  struct TCase {
    const char* thePatch;
    int32_t theQuantity;
    int32_t thePriority;
  };
  // With stack cutting the quantity is given in stacks and held in sheets: 3 stacks of 4 are 12.
  // Without it the 3 stays 3. Named priorities map to numbers, low to 0 and normal to 10, and the
  // name spLow is accepted as well. The last row repeats the size, grain and edging of board 10's
  // standard sheet, which is what makes quantity 0 pass.
  const TCase lCases[] = {
      {R"({"materialId": 20, "quantity": 3, "stackSize": 4})", 12, 10},  // stacks of four
      {R"({"materialId": 20, "quantity": 3})", 3, 10},                   // the created stack size 1
      {R"({"quantity": 3, "stackSize": 4})", 3, 10},                     // no stack cutting
      {R"({"priority": 100})", 1, 100},
      {R"({"priority": 0})", 1, 0},
      {R"({"priority": "low"})", 1, 0},
      {R"({"priority": "normal"})", 1, 10},
      {R"({"priority": "spLow"})", 1, 0},
      // Quantity 0 (or none) is accepted for a standard sheet of the material.
      {R"({"length": 2800, "width": 2070, "structure": "byLength", "quantity": 0,
           "edging": {"left": 10, "right": 10, "top": 10, "bottom": 10}})",
       0, 10},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.thePatch);
    // The rows share id 5, so the sheet of the row before has to go.
    theSheets.Clear();
    ASSERT_EQ(LoadPatched(lCase.thePatch), "ok");
    EXPECT_EQ(theSheets.GetItems(0)->GetQuantity(), lCase.theQuantity);
    EXPECT_EQ(theSheets.GetItems(0)->GetPriority(), lCase.thePriority);
  }
}

// The defects of the item as "x,y,length,width" in lengths, in list order.
std::vector<std::string> DefectTexts(const ISheet& aSheet) {
  std::vector<std::string> lTexts;
  const ISheetDefects& lDefects = *aSheet.GetDefects();
  for (int32_t i = 0; i < lDefects.GetCount(); ++i) {
    const std::shared_ptr<ISheetDefect> lDefect = lDefects.GetItems(i);
    lTexts.push_back(std::to_string(lDefect->GetPosX()) + "," + std::to_string(lDefect->GetPosY()) + "," +
                     std::to_string(lDefect->GetLength()) + "," + std::to_string(lDefect->GetWidth()));
  }
  return lTexts;
}

TEST_F(SheetsJsonTest, ADefectListedAgainAtTheSamePlaceAndSizeCountsOnce) {
  // The same knot three times, once in centimetres; a defect that differs in one value only is another one.
  ASSERT_EQ(LoadPatched(R"({"defects": [{"x": 100, "y": 50, "length": 20, "width": 10},
                                        {"x": 100, "y": 50, "length": 20, "width": 11},
                                        {"x": 100, "y": 50, "length": 20, "width": 10},
                                        {"x": 101, "y": 50, "length": 20, "width": 10},
                                        {"x": "10cm", "y": "5cm", "length": "2cm", "width": "1cm"},
                                        {"x": 100, "y": 50, "length": 10, "width": 20}]})"),
            "ok");
  const ISheet& lSheet = *theSheets.GetItems(0);
  // Entries three and five are gone: 10cm, 5cm, 2cm and 1cm equal the first entry once converted,
  // so the comparison works on stored lengths. The first of equal entries keeps its place. The
  // last entry has the same numbers with length and width swapped and counts as a different
  // defect.
  EXPECT_EQ(DefectTexts(lSheet), (std::vector<std::string>{"10000,5000,2000,1000", "10000,5000,2000,1100",
                                                           "10100,5000,2000,1000", "10000,5000,1000,2000"}));
  // Holes are kept as given.
  theSheets.Clear();
  ASSERT_EQ(LoadPatched(R"({"holes": [{"length": 5, "width": 4}, {"length": 5, "width": 4}]})"), "ok");
  EXPECT_EQ(theSheets.GetItems(0)->GetHoles()->GetCount(), 2);

  // A refusal of a later entry names it by its place in the document, copies counted.
  theSheets.Clear();
  // The third entry reaches 1180 + 50 = 1230, beyond the length of 1200. The two entries before it
  // count as one defect, yet the index is 2.
  EXPECT_EQ(LoadPatched(R"({"defects": [{"length": 5, "width": 4}, {"length": 5, "width": 4},
                                        {"x": 1180, "length": 50, "width": 40}]})"),
            "EArgumentException: stock[0] (id 5): stock.defects[2]: rectangle is outside stock bounds.");
}

// Rows with two faults pin the order of the checks: the id comes before the length, the length
// before the width, the width before the quantity, and the message names the first of them. The
// prefix shows the id as soon as it could be read, even an id of 0 that is refused afterwards; an
// id written as 1.0 or left out gives plain stock[0].
TEST_F(SheetsJsonTest, EveryRefusalNamesItsItemOrKey) {
  struct TCase {
    const char* thePatch;
    const char* theExpected;
  };
  // Several rows sit right at a limit. 1073741824 stacks of 2 make 2147483648, one more than a
  // 32-bit integer holds. A defect from 1150 to 1200 ends on the edge and passes; a hole from 790
  // to 801 leaves the width of 800. Edging of 600 on both sides uses up the length of 1200, and a
  // length of 4 is below the device's 5 mm. The largest 64-bit id is refused; an id handed out
  // after it would have to be larger still.
  const TCase lCases[] = {
      // The material comes first: nothing else is read before it.
      {R"({"materialId": null, "length": -1})",
       "Exception: stock[0] (id 5): stock 5 references a missing or unknown materialId (-1)."},
      {R"({"materialId": 99})", "Exception: stock[0] (id 5): stock 5 references a missing or unknown materialId (99)."},
      {R"({"materialId": "10"})", "EConvertError: stock[0] (id 5): materialId: expected TJSONNumber."},
      {R"({"id": 1.0})", "EConvertError: stock[0]: id: expected an integer within the Int64 range."},
      // The reader's messages name the key.
      {R"({"length": -1})", "EConvertError: stock[0] (id 5): length: length must not be negative."},
      {R"({"width": "80 furlongs"})", "Exception: stock[0] (id 5): Unknown length units!"},
      {R"({"structure": "diagonal"})", "EConvertError: stock[0] (id 5): structure: unknown enum value \"diagonal\"."},
      {R"({"stackSize": -1})",
       "EConvertError: stock[0] (id 5): stackSize: expected an integer within the Cardinal range."},
      {R"({"quantity": 1.5})",
       "EConvertError: stock[0] (id 5): quantity: expected an integer within the Integer range."},
      {R"({"identifier": 7})", "EConvertError: stock[0] (id 5): identifier: expected TJSONString."},
      {R"({"cutShift": {"verticalShiftsLimit": true}})",
       "EConvertError: stock[0] (id 5): cutShift.verticalShiftsLimit: expected TJSONNumber."},
      {R"({"costs": {"extractionCost": "x"}})",
       "EConvertError: stock[0] (id 5): costs.extractionCost: expected TJSONNumber."},
      // Stacks.
      {R"({"materialId": 20, "quantity": 3, "stackSize": 0})",
       "EArgumentException: stock[0] (id 5): stock.quantity times stackSize exceeds the supported range."},
      {R"({"materialId": 20, "quantity": 1073741824, "stackSize": 2})",
       "EArgumentException: stock[0] (id 5): stock.quantity times stackSize exceeds the supported range."},
      // Priority.
      {R"({"priority": 101})", "Exception: stock[0] (id 5): stock 5: priority must be within [0, 100]."},
      {R"({"priority": -1})", "Exception: stock[0] (id 5): stock 5: priority must be within [0, 100]."},
      {R"({"priority": 2.5})",
       "EConvertError: stock[0] (id 5): priority: expected an integer within the Integer range."},
      {R"({"priority": true})", "EConvertError: stock[0] (id 5): stock.priority must be an integer or named priority."},
      {R"({"priority": "high"})", "EConvertError: stock[0] (id 5): priority: unknown enum value \"high\"."},
      // Per-side values.
      {R"({"edging": 5})", "EConvertError: stock[0] (id 5): edging: expected TJSONObject."},
      {R"({"minEdgeDistance": []})", "EConvertError: stock[0] (id 5): minEdgeDistance: expected TJSONObject."},
      {R"({"edging": {"bottom": -2}})", "EConvertError: stock[0] (id 5): bottom: length must not be negative."},
      // Costs and free data.
      {R"({"costs": {"pricePerSqM": -1}})",
       "EArgumentException: stock[0] (id 5): stock 5: costs.pricePerSqM must be a finite nonnegative price."},
      {R"({"algorithmData": []})",
       "Exception: stock[0] (id 5): stock 5: algorithmData must be a JSON object, got TJSONArray."},
      {R"({"algorithmData": false})",
       "Exception: stock[0] (id 5): stock 5: algorithmData must be a JSON object, got TJSONFalse."},
      // Defects and holes.
      {R"({"defects": {}})", "EConvertError: stock[0] (id 5): defects: expected TJSONArray."},
      {R"({"holes": [{"length": 1, "width": 1}, 3]})",
       "EConvertError: stock[0] (id 5): holes[1]: Array entry 1 must be a JSON object."},
      {R"({"defects": [{"length": 0, "width": 4}]})",
       "Exception: stock[0] (id 5): defects[0]: length must be greater than zero."},
      {R"({"defects": [{"length": 5, "width": 0}]})",
       "Exception: stock[0] (id 5): defects[0]: width must be greater than zero."},
      {R"({"holes": [{"length": 5}]})",
       "Exception: stock[0] (id 5): holes[0]: each entry needs positive length and width."},
      {R"({"defects": [{"x": -1, "length": 5, "width": 4}]})",
       "EConvertError: stock[0] (id 5): defects[0]: x: length must not be negative."},
      {R"({"defects": [{"x": 1150, "length": 50, "width": 40}]})", "ok"},  // ends on the edge
      {R"({"defects": [{"x": 1180, "length": 50, "width": 40}]})",
       "EArgumentException: stock[0] (id 5): stock.defects[0]: rectangle is outside stock bounds."},
      {R"({"holes": [{"length": 5, "width": 4}, {"y": 790, "length": 5, "width": 11}]})",
       "EArgumentException: stock[0] (id 5): stock.holes[1]: rectangle is outside stock bounds."},
      // The checks of the item, in their order.
      {R"({"id": null, "length": 0})", "Exception: stock[0]: Stock item ID must be larger than zero!"},
      {R"({"id": 0})", "Exception: stock[0] (id 0): Stock item ID must be larger than zero!"},
      {R"({"length": null, "width": 0})", "Exception: stock[0] (id 5): Stock item length must be greater than zero!"},
      {R"({"width": null, "quantity": 0})", "Exception: stock[0] (id 5): Stock item width must be greater than zero!"},
      {R"({"quantity": 0})", "Exception: stock[0] (id 5): Stock item quantity must be greater than zero!"},
      {R"({"quantity": null})", "Exception: stock[0] (id 5): Stock item quantity must be greater than zero!"},
      {R"({"length": 4})",
       "EArgumentException: stock[0] (id 5): stock 5: dimensions must be at least device.minCutSize."},
      // 21474836 mm plus the kerf of 4.4 mm passes 2^31 - 1 hundredths.
      {R"({"length": 21474836})",
       "EArgumentException: stock[0] (id 5): stock 5: dimension plus kerf exceeds the supported range."},
      {R"({"edging": {"left": 3}})",
       "EArgumentException: stock[0] (id 5): stock 5: positive edging must be at least device.minCutSize."},
      {R"({"edging": {"left": 10}, "minEdgeDistance": {"left": 10}})",
       "EArgumentException: stock[0] (id 5): stock 5: edging and effective minEdgeDistance cannot both be positive on "
       "the same side."},
      {R"({"edging": {"left": 600, "right": 600}})",
       "EArgumentException: stock[0] (id 5): stock 5: edging leaves no usable stock."},
      {R"({"id": 9223372036854775807})",
       "EArgumentException: stock[0] (id 9223372036854775807): Duplicate or out-of-range ID 9223372036854775807."},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.thePatch);
    theSheets.Clear();
    EXPECT_EQ(LoadPatched(lCase.thePatch), lCase.theExpected);
    EXPECT_EQ(theSheets.GetCount(), std::string(lCase.theExpected) == "ok" ? 1 : 0);
  }
}

TEST_F(SheetsJsonTest, TheDocumentAroundTheArray) {
  // A document without stock is no error and does not mark the repository as changed.
  EXPECT_EQ(Load(R"({"pieces": []})"), "ok");
  EXPECT_EQ(theSheets.GetCount(), 0);
  EXPECT_FALSE(theSheets.GetChanged());
  EXPECT_EQ(Load(R"({"stock": {}})"), "Exception: Wrong format!");
  EXPECT_EQ(Load(R"({"stock": [42]})"), "EConvertError: stock[0]: Array entry 0 must be a JSON object.");
  // The units are read even when the list is empty, so a fault in them still fails the load.
  EXPECT_EQ(Load(R"({"defaultUnits": 5, "stock": []})"), "EConvertError: defaultUnits: expected TJSONObject.");
  EXPECT_EQ(Load(R"({"defaultUnits": {"length": "yd"}, "stock": []})"),
            "EConvertError: length: unknown enum value \"yd\".");
}

TEST_F(SheetsJsonTest, AFailureKeepsTheSheetsBeforeIt) {
  EXPECT_EQ(Load(R"({"stock": [
      {"id": 3, "materialId": 10, "length": 1000, "width": 500, "quantity": 1},
      {"id": 12, "materialId": 10, "length": 1000, "width": 500, "quantity": 1},
      {"id": 3, "materialId": 10, "length": 1000, "width": 500, "quantity": 1},
      {"id": 4, "materialId": 10, "length": 1000, "width": 500, "quantity": 1}]})"),
            "EArgumentException: stock[2] (id 3): Duplicate or out-of-range ID 3.");
  ASSERT_EQ(theSheets.GetCount(), 2);
  EXPECT_EQ(theSheets.GetItems(1)->GetId(), 12);
  EXPECT_TRUE(theSheets.GetChanged());
  // Loading adds to what is held.
  EXPECT_EQ(Load(R"({"stock": [{"id": 12, "materialId": 10, "length": 1000, "width": 500, "quantity": 1}]})"),
            "EArgumentException: stock[0] (id 12): Duplicate or out-of-range ID 12.");
  EXPECT_EQ(theSheets.GetCount(), 2);
  // The next id passes every id loaded (it starts at 10000000000).
  const auto lLow = theSheets.CreateSheet();
  theSheets.Add(lLow);
  // Ids 3 and 12 lie below the start value, so they do not move it.
  EXPECT_EQ(lLow->GetId(), 10000000000);
  EXPECT_EQ(Load(R"({"stock": [{"id": 10000000005, "materialId": 10, "length": 1000, "width": 500, "quantity": 1}]})"),
            "ok");
  const auto lHigh = theSheets.CreateSheet();
  theSheets.Add(lHigh);
  // The loaded id ending in 5 pushes the next one to 10000000006; counting on from the first
  // created sheet would give 10000000001 and could later run into a loaded id.
  EXPECT_EQ(lHigh->GetId(), 10000000006);
}

TEST_F(SheetsJsonTest, ValidatorsRunAfterEveryCheckedSheetBeforeItIsAdded) {
  Calls().theArmed = true;
  Calls().theRefusedId = 3;
  EXPECT_EQ(Load(R"({"defaultUnits": {"length": "in"}, "stock": [
      {"id": 1, "materialId": 10, "length": 40, "width": 20, "quantity": 1, "identifier": "first"},
      {"id": 2, "materialId": 10, "length": 40, "width": 20, "quantity": 1, "identifier": "second"},
      {"id": 3, "materialId": 10, "length": 40, "width": 20, "quantity": 1},
      {"id": 4, "materialId": 10, "length": 40, "width": 20, "quantity": 1}]})"),
            "EArgumentException: stock[2] (id 3): stock.test: refused by the validator.");
  // The refused id 3 is in the list because the validator records before it throws; 4 is missing
  // because the load has ended.
  EXPECT_EQ(Calls().theIds, std::vector<int64_t>({1, 2, 3}));
  // None was held yet when the validator saw it, so a refusal has nothing to undo in the
  // repository.
  EXPECT_EQ(Calls().theHeldWhenCalled, std::vector<bool>({false, false, false}));
  // The validator gets the units of the document together with the raw entry, whose numbers are
  // still in inches.
  EXPECT_EQ(Calls().theUnits.Length, luInches);
  EXPECT_EQ(Calls().theEntryIdentifier, "");  // the entry of the refused sheet
  EXPECT_EQ(theSheets.GetCount(), 2);
  // A sheet that fails its own checks does not reach the validators.
  Calls().theIds.clear();
  // Without a quantity the item fails its own checks; the validator is still armed, so an empty
  // list means it was not called.
  EXPECT_EQ(Load(R"({"stock": [{"id": 8, "materialId": 10, "length": 40, "width": 20}]})"),
            "Exception: stock[0] (id 8): Stock item quantity must be greater than zero!");
  EXPECT_TRUE(Calls().theIds.empty());
}

TEST_F(SheetsJsonTest, AddEventsFollowTheTriggerFlagAndRemovalUnsubscribes) {
  int lAdded = 0;
  const auto lOnAdd = std::make_shared<TSheetAddedHandler>([&] { ++lAdded; });
  theSheets.GetOnAdd().Add(lOnAdd);
  const std::string lTwo = R"({"stock": [
      {"id": 1, "materialId": 10, "length": 1000, "width": 500, "quantity": 1,
       "defects": [{"length": 5, "width": 5}]},
      {"id": 2, "materialId": 10, "length": 1000, "width": 500, "quantity": 1}]})";
  EXPECT_EQ(Load(lTwo, false), "ok");
  EXPECT_EQ(lAdded, 0);
  // This pointer keeps the first sheet alive past Clear, so its handler lists can still be
  // examined.
  const auto lFirst = theSheets.GetItems(0);
  theSheets.Clear();
  EXPECT_EQ(Load(lTwo, true), "ok");
  EXPECT_EQ(lAdded, 2);
  // Removed sheets keep no handler of the repository.
  EXPECT_EQ(KvModelTest::HandlerCount<TNotifyEvent>(lFirst->GetOnChange()), 0u);
  EXPECT_EQ(KvModelTest::HandlerCount<TSheetDefectChangeEvent>(lFirst->GetOnDefectAdded()), 0u);
  EXPECT_EQ(KvModelTest::HandlerCount<TSheetDefectChangeEvent>(lFirst->GetOnDefectChanged()), 0u);
  // The counterpart to the zeros above: a held sheet does carry a handler, so the zeros come from
  // the removal and not from a missing subscription.
  EXPECT_GT(KvModelTest::HandlerCount<TSheetDefectChangeEvent>(theSheets.GetItems(0)->GetOnDefectRemoved()), 0u);
  // The handler refers to the local lAdded and theSheets outlives this function, so it must be
  // taken off before the end.
  theSheets.GetOnAdd().Remove(lOnAdd);
}

TEST_F(SheetsJsonTest, LoadsAndReloadsAFile) {
  // The byte order mark is an ordinary literal joined to the raw one, since a raw literal would
  // keep the escapes as plain characters.
  const TTempFile lFile("uSheetsJson_test_stock.json",
                        "\xEF\xBB\xBF"
                        R"({"stock": [{"id": 7, "materialId": 10, "length": 1000, "width": 500,
                                          "quantity": 2}]})");
  EXPECT_EQ(Outcome([&] { theSheets.Load(lFile.Path(), false); }), "ok");
  ASSERT_EQ(theSheets.GetCount(), 1);
  EXPECT_EQ(theSheets.GetFilePath(), lFile.Path());

  // Reload replaces the sheets and tells the observers once.
  theSheets.GetItems(0)->SetQuantity(9);
  KvModelTest::TChangeCounter lChanges(theSheets.GetOnChange());
  int lAdded = 0;
  const auto lOnAdd = std::make_shared<TSheetAddedHandler>([&] { ++lAdded; });
  theSheets.GetOnAdd().Add(lOnAdd);
  EXPECT_EQ(Outcome([&] { theSheets.Reload(); }), "ok");
  ASSERT_EQ(theSheets.GetCount(), 1);
  EXPECT_EQ(theSheets.GetItems(0)->GetQuantity(), 2);
  EXPECT_EQ(lChanges.Count(), 1);
  EXPECT_EQ(lAdded, 0);  // held back by the bracket
  theSheets.GetOnAdd().Remove(lOnAdd);

  // A missing file fails, keeps what is loaded, and is remembered.
  const std::string lMissing = lFile.Path() + ".missing";
  EXPECT_EQ(Outcome([&] { theSheets.Load(lMissing, false); }),
            "EFOpenError: Input file \"" + lMissing + "\" does not exist!");
  // The path is taken over even though the load failed, so a Reload after this would go for the
  // missing file.
  EXPECT_EQ(theSheets.GetFilePath(), lMissing);
  EXPECT_EQ(theSheets.GetCount(), 1);
}

TEST_F(SheetsJsonTest, AFailedReloadClosesTheBracket) {
  const TTempFile lFile("uSheetsJson_test_bad.json", R"([1, 2])");
  // The failed load has still stored the path, which gives Reload a file to fail on.
  EXPECT_EQ(Outcome([&] { theSheets.Load(lFile.Path(), false); }), "Exception: Wrong format!");
  EXPECT_EQ(Outcome([&] { theSheets.Reload(); }), "Exception: Wrong format!");
  // An open bracket would go on holding back the events of later changes, so it has to be closed
  // on the way out of an exception as well.
  EXPECT_FALSE(theSheets.IsUpdating());
  const TTempFile lBroken("uSheetsJson_test_broken.json", R"({"stock": [)");
  // Cut-off JSON fails with another exception class than a wrong root. The search leaves the
  // parser's wording open.
  EXPECT_NE(Outcome([&] { theSheets.Load(lBroken.Path(), false); }).find("EConvertError: "), std::string::npos);
}

}  // namespace
