/*
 * Checks how TFormatsJson turns the "pieces" array into formats: key by key conversion, refusals
 * with their exact text, the limit on the total quantity, validators, events and files. Pieces
 * refer to materials and veneers by id, so the fixture first puts a board and two bands into the
 * module's lists. Single values are tested by merging a small patch into one valid base piece and
 * loading the result, which leaves the patch as the sole cause of a difference. A static record
 * connects the registered validator with the tests and is reset around each of them.
 */
#include "Input/uFormatsJson.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Driver/uDmNxCommon.h"
#include "Interfaces/Lists/uIBands.h"
#include "Interfaces/Lists/uIMaterials.h"
#include "Interfaces/Objects/uIBanding.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIShape.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Json/uKvJsonValidation.h"
#include "Model/Objects/uBand.h"
#include "Model/Objects/uDevice.h"
#include "Model/Objects/uMaterial.h"
#include "support/KvModelTestSupport.h"
#include "support/KvModuleTestSupport.h"
#include "support/TempDir.h"

using KvModelTest::Outcome;

namespace {

using TFormatAddedHandler = TKvEventHandler<IKvObject*, const std::shared_ptr<IFormat>&, int32_t>;

// The validator of these tests stays registered for the whole process: it does nothing unless a test arms it.
struct TValidatorCalls {
  // While false, the validator returns before it touches the record, so other tests in the process
  // are not disturbed.
  bool theArmed = false;
  // The id to be refused. The default of 0 refuses nobody, because a piece must have an id larger
  // than zero.
  int64_t theRefusedId = 0;
  std::vector<int64_t> theIds;
  // The units passed with the latest piece; an earlier value is overwritten.
  TDefaultUnits theUnits;
};

// One function-local static gives the free validator function and the fixture access to the same
// record; assigning through the reference resets it.
TValidatorCalls& Calls() {
  static TValidatorCalls lCalls;
  return lCalls;
}

// Called by Load for a piece whose values have been read. It returns void because ASSERT_NE leaves
// the function with a plain return, and a throw from here becomes the outcome of the load.
void PieceValidator(TKvJsonValidationKind aKind, const std::shared_ptr<IKvObject>& aEntity, const TKvJson& aJson,
                    const TDefaultUnits& aUnits, TKvGlobalConfig* aSettings) {
  TValidatorCalls& lCalls = Calls();
  if (!lCalls.theArmed || aKind != jvkPiece) return;
  const auto lFormat = std::dynamic_pointer_cast<IFormat>(aEntity);
  ASSERT_NE(lFormat, nullptr);
  // Shows that the JSON passed along is the piece's own entry and not the document around it.
  EXPECT_EQ(aJson.at("id").get<int64_t>(), lFormat->GetId());
  EXPECT_EQ(aSettings, nullptr);
  lCalls.theIds.push_back(lFormat->GetId());
  lCalls.theUnits = aUnits;
  // The id was recorded above, so theIds ends with the refused piece.
  if (lFormat->GetId() == lCalls.theRefusedId) throw EArgumentException("piece.test: refused by the validator.");
}

// Builds a band with an id chosen here, so that documents can name it. The thickness of 200 is 2
// mm at 100 per millimetre.
std::shared_ptr<IBand> MakeBand(int64_t aId) {
  auto lBand = std::make_shared<TBand>();
  lBand->SetId(aId);
  lBand->SetThickness(200);
  return lBand;
}

// Supplies what a piece needs before it can be loaded: material 10 with its device, and veneers
// 501 and 502. An id that is not in the module's lists, such as 11 or 999, makes the load fail.
class FormatsJsonTest : public KvModuleTest::TModuleTest {
 protected:
  void SetUp() override {
    // The base class comes first, and its TearDown last, so that the module is used between the
    // two.
    TModuleTest::SetUp();
    theDevice->SetId(1);
    theDevice->SetCanCutAnyShapes(true);  // the pieces keep their own rotation step
    theBoard->SetId(10);
    theBoard->SetKind(mk2D);
    // Links the board to the device, which is how the device's setting above reaches the pieces
    // made of this material.
    theBoard->SetDevice(theDevice);
    theBoard->SetColorable(true);
    theModule.Materials()->Add(theBoard);
    theModule.Bands()->Add(theBand501);
    theModule.Bands()->Add(theBand502);
    Calls() = TValidatorCalls();
    RegisterJsonLoadValidator("test-formats-json", PieceValidator);
  }
  void TearDown() override {
    // The validator stays registered after the fixture is gone, so it is disarmed before the
    // module is taken down.
    Calls() = TValidatorCalls();
    TModuleTest::TearDown();
  }

  // Parsing is part of the measured call, so malformed text would also be reported as an outcome.
  std::string Load(const std::string& aText, bool aTriggerCb = false) {
    return Outcome([&] { theFormats.Load(TKvJsonText::Parse(aText), aTriggerCb); });
  }

  // The outcome of loading one piece: theBase with aPatch merged into it (a null member removes a key).
  std::string LoadPatched(const std::string& aPatch) {
    TKvJson lEntry = TKvJsonText::Parse(theBase);
    // A merge patch replaces or adds the members it names, merges nested objects and removes a
    // member whose patch value is null. An explicit null can therefore not reach the loader this
    // way.
    lEntry.merge_patch(TKvJsonText::Parse(aPatch));
    // Angles are in degrees for each patched piece, while no length unit is named, so lengths keep
    // the default unit. The pairs in braces become JSON objects; array() makes the single piece a
    // list of one.
    TKvJson lDocument = {{"defaultUnits", {{"angle", "deg"}}}, {"pieces", TKvJson::array({lEntry})}};
    return Outcome([&] { theFormats.Load(lDocument, false); });
  }

  std::shared_ptr<TDevice> theDevice = std::make_shared<TDevice>();
  std::shared_ptr<TMaterial> theBoard = std::make_shared<TMaterial>();
  std::shared_ptr<IBand> theBand501 = MakeBand(501);
  std::shared_ptr<IBand> theBand502 = MakeBand(502);
  TFormatsJson theFormats;
  // Loads without error as it stands. The 720 x 560 size and the id 5 are built into the expected
  // texts and limits of the tables below, so a change here has to be carried over there.
  const std::string theBase = R"({"id": 5, "materialId": 10, "length": 720, "width": 560, "quantity": 4})";
};

// Sets each key to a value that differs from what an absent key would leave, mixing bare numbers
// in the document's units with strings that bring their own.
TEST_F(FormatsJsonTest, ReadsEveryKeyInTheDocumentUnits) {
  ASSERT_EQ(Load(R"({
    "defaultUnits": {"length": "cm", "angle": "deg"},
    "pieces": [{
      "id": 1001, "materialId": 10, "length": 72, "width": "560mm",
      "shapeType": "rectangle", "shape": {"veneers": {"leftVeneerId": 502}},
      "structure": "byLength,byWidth", "rotationStep": 90, "rotation": "1.5707963267948966rad", "mirror": true,
      "quantity": 4, "identifier": "SIDE", "description": "left side", "color": "oak", "priority": "critical",
      "surplus": 0.1, "margin": "0.5mm",
      "veneers": {"topVeneerId": 501, "bottomVeneerId": 501},
      "weight": 6.5, "weightModifier": 0, "group": 65535, "order": 2,
      "costs": {"sellingPrice": 4.2, "storageCost": 0.5},
      "customData": {"orderLine": 17}, "algorithmData": {"any": {"a": "b/c"}}, "previewColor": "#FF0000"
    }]})"),
            "ok");
  ASSERT_EQ(theFormats.GetCount(), 1);
  const auto lFormat = theFormats.GetItems(0);
  EXPECT_EQ(lFormat->GetId(), 1001);
  EXPECT_EQ(lFormat->GetMaterial(), theBoard);
  // The entry names no project, so the piece is left without one.
  EXPECT_EQ(lFormat->GetProject(), nullptr);
  // A centimetre is stored as 1000: 72 gives 72000. The width "560mm" ignores the document's cm
  // and gives 560 * 100 = 56000.
  EXPECT_EQ(lFormat->GetLength(), 72000u);
  EXPECT_EQ(lFormat->GetWidth(), 56000u);
  ASSERT_NE(lFormat->GetShape(), nullptr);
  EXPECT_EQ(lFormat->GetShape()->GetShapeType(), stRectangle);
  EXPECT_EQ(lFormat->GetBanding()->GetWest(), theBand502);  // from the shape
  EXPECT_EQ(lFormat->GetOrnament(), OrnamentBit(oByLength) | OrnamentBit(oByWidth));
  // Pieces hold angles in tenths of a degree, so 90 degrees is 900. Devices, in contrast, hold
  // whole degrees.
  EXPECT_EQ(lFormat->GetRotationStep(), 900);
  // The string gives a quarter turn in radians, 90 degrees, and so overrides the document's
  // degrees.
  EXPECT_EQ(lFormat->GetRotation(), 900);
  EXPECT_TRUE(lFormat->GetMirror());
  EXPECT_EQ(lFormat->GetQuantity(), 4u);
  EXPECT_EQ(lFormat->GetIdentifier(), "SIDE");
  EXPECT_EQ(lFormat->GetDescription(), "left side");
  EXPECT_EQ(lFormat->GetColor(), "oak");
  // The named priority "critical" is stored as the number 100.
  EXPECT_EQ(lFormat->GetPriority(), 100);
  // 0.1 cm is 1 mm, stored as 100; the margin of "0.5mm" gives 50.
  EXPECT_EQ(lFormat->GetSurplus(), 100u);
  EXPECT_EQ(lFormat->GetMargin(), 50u);
  // The piece's own "veneers" add to the band taken from the shape: top and bottom come from here,
  // left stays as the shape set it, and the right side, named by neither, stays null.
  EXPECT_EQ(lFormat->GetBanding()->GetNorth(), theBand501);
  EXPECT_EQ(lFormat->GetBanding()->GetSouth(), theBand501);
  EXPECT_EQ(lFormat->GetBanding()->GetEast(), nullptr);
  EXPECT_DOUBLE_EQ(lFormat->GetWeight(), 6.5);
  EXPECT_DOUBLE_EQ(lFormat->GetWeightModifier(), 0.0);
  // The largest group that fits 16 bits; 65536 and above are refused.
  EXPECT_EQ(lFormat->GetGroup(), 65535);
  EXPECT_EQ(lFormat->GetOrder(), 2);
  EXPECT_DOUBLE_EQ(lFormat->GetSellingPrice(), 4.2);
  EXPECT_DOUBLE_EQ(lFormat->GetStorageCost(), 0.5);
  EXPECT_EQ(lFormat->GetCustomData(), R"({"orderLine":17})");
  std::string lData;
  TDefaultUnits lUnits;
  // Text and units are fetched together, since bare numbers in the text mean something only with
  // the units of the document they came from.
  lFormat->GetAlgorithmData()->GetDataAndUnits(lData, lUnits);
  // The data is stored as compact JSON text, with the slash written as \/.
  EXPECT_EQ(lData, R"({"any":{"a":"b\/c"}})");
  EXPECT_EQ(lUnits.Length, luCentimeters);
  EXPECT_EQ(lUnits.Angle, auDegrees);
  // Red is the highest of the three bytes: 255 * 65536 = 16711680.
  EXPECT_EQ(lFormat->GetPreviewColor(), 16711680);
  EXPECT_TRUE(theFormats.GetChanged());
}

// Collects keys whose stored value can't be guessed from the input: named numbers, rounding,
// absent keys and the shape's dependence on its type.
TEST_F(FormatsJsonTest, ValuesWithRulesOfTheirOwn) {
  struct TCase {
    const char* thePatch;
    // Turns the value under test into text, so that numbers, enums and pairs of values fit into
    // one table.
    std::function<std::string(const IFormat&)> theRead;
    const char* theExpected;
  };
  const auto lPriority = [](const IFormat& aFormat) { return std::to_string(aFormat.GetPriority()); };
  const auto lStep = [](const IFormat& aFormat) { return std::to_string(aFormat.GetRotationStep()); };
  const auto lShape = [](const IFormat& aFormat) {
    // A piece without a shape reads as "none", which keeps the null pointer from being followed.
    return aFormat.GetShape() ? std::string(EnumIdentifier(aFormat.GetShape()->GetShapeType())) : "none";
  };
  const auto lOrnament = [](const IFormat& aFormat) { return std::to_string(aFormat.GetOrnament()); };
  // Steps are rounded to the nearest tenth of a degree: 0.04 degrees is 0.4 tenths and gives 0,
  // 0.06 gives 1. Without the key a piece keeps 300, that is 30 degrees. 6553 degrees gives 65530
  // and still fits 16 bits. A shape may also arrive as a string holding JSON. A weight of 0 is a
  // real value, distinct from the -1 an absent key leaves.
  const TCase lCases[] = {
      {R"({"priority": "normal"})", lPriority, "1"},
      {R"({"priority": "high"})", lPriority, "10"},
      {R"({"priority": "auto"})", lPriority, "0"},
      {R"({"priority": 250})", lPriority, "250"},  // numbers are taken as they are
      {R"({})", lStep, "300"},
      {R"({"rotationStep": 6553})", lStep, "65530"},
      {R"({"rotationStep": 0})", lStep, "0"},
      {R"({"rotationStep": "0.15rad"})", lStep, "86"},  // 85.94 tenths
      {R"({"rotationStep": 0.04})", lStep, "0"},
      {R"({"rotationStep": 0.06})", lStep, "1"},
      {R"({"shape": {"veneers": {}}})", lShape, "none"},  // without a shape type the shape is not read
      {R"({"shapeType": "stRectangle", "shape": {}})", lShape, "stRectangle"},
      {R"({"shapeType": "rectangle", "shape": "{\"veneers\":{\"topVeneerId\":501}}"})", lShape, "stRectangle"},
      {R"({"structure": ["byWidth"]})", lOrnament, "2"},
      {R"({})", lOrnament, "7"},
      {R"({"weight": 0})", [](const IFormat& aFormat) { return std::to_string(aFormat.GetWeight()); }, "0.000000"},
      {R"({})", [](const IFormat& aFormat) { return std::to_string(aFormat.GetWeight()); }, "-1.000000"},
      {R"({"group": 0, "order": 65535})",
       [](const IFormat& aFormat) { return fmt::format("{} {}", aFormat.GetGroup(), aFormat.GetOrder()); }, "0 65535"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.thePatch);
    // Each case loads id 5 again, which would be a duplicate if the former piece were still held;
    // it also makes item 0 the piece of this case.
    theFormats.Clear();
    // Must be an ASSERT: after a refused load there is no item 0 to read.
    ASSERT_EQ(LoadPatched(lCase.thePatch), "ok");
    EXPECT_EQ(lCase.theRead(*theFormats.GetItems(0)), lCase.theExpected);
  }
}

// Several patches carry two mistakes to fix the order of the checks. With the material and the
// length both wrong the material is reported; after the keys are read, id, length, width and
// quantity are checked in that order. A changed order would alter the message users get for the
// same input.
TEST_F(FormatsJsonTest, EveryRefusalNamesItsPieceOrKey) {
  struct TCase {
    const char* thePatch;
    const char* theExpected;
  };
  // Limits are tested on both sides. An outline from -2e9 to 2e9 has coordinates in range but is
  // 4e9 across; 4e9 scaled by 0.5 is 2e9 and passes. L legs of 559 and 719 fit the 560 and 720 of
  // the piece, 560 doesn't. 6554 degrees is 65540 tenths, above 65535. Group 65537 would become 1
  // if cut to 16 bits. A margin of 280 counts on both sides and leaves 560 - 560 = 0 of the width.
  const TCase lCases[] = {
      {R"({"materialId": null, "length": -1})",
       "Exception: pieces[0] (id 5): piece 5 references a missing or unknown materialId (-1)."},
      {R"({"materialId": 11})",
       "Exception: pieces[0] (id 5): piece 5 references a missing or unknown materialId (11)."},
      {R"({"length": -720})", "EConvertError: pieces[0] (id 5): length: length must not be negative."},
      {R"({"length": "720 furlongs"})", "Exception: pieces[0] (id 5): Unknown length units!"},
      // Shapes.
      {R"({"shapeType": "rectangle"})", "Exception: pieces[0] (id 5): No shape defined!"},
      {R"({"shapeType": "hexagon", "shape": {}})",
       "EConvertError: pieces[0] (id 5): shapeType: unknown enum value \"hexagon\"."},
      {R"({"shapeType": "rectangle", "shape": "no shape"})",
       "Exception: pieces[0] (id 5): Failed to load shape from string!"},
      {R"({"shapeType": "rectangle", "shape": [1]})", "Exception: pieces[0] (id 5): Failed to load shape from string!"},
      {R"({"shapeType": "any", "shape": {"format": "svg-path", "path": "M0,0 Lx"}})",
       "EConvertError: pieces[0] (id 5): shape: Invalid path data at position 7: number expected."},
      // An outline's size becomes the piece's: scaled, it must be a length.
      {R"({"shapeType": "any", "shape": {"format": "svg-path", "scale": 100, "path": "M0,0 L1e12,0 L0,300 Z"}})",
       "EConvertError: pieces[0] (id 5): shape: path: coordinate 1e+12 is out of range: scaled by 100 it must lie "
       "within -2147483647 and 2147483647."},
      {R"({"shapeType": "any", "shape": {"format": "svg-path", "path": "M0,0 L300,-3e9 L0,300 Z"}})",
       "EConvertError: pieces[0] (id 5): shape: path: coordinate -3e+09 is out of range: scaled by 1 it must lie "
       "within -2147483647 and 2147483647."},
      {R"({"shapeType": "any", "shape": {"format": "svg-path", "path": "M-2e9,0 L2e9,0 L0,300 Z"}})",
       "EConvertError: pieces[0] (id 5): shape: path: the outline is 4e+09 across in x, scaled by 1: at most "
       "2147483647 is supported."},
      {R"({"shapeType": "any", "shape": {"format": "svg-path", "scale": 0.5, "path": "M0,0 L4e9,0 L0,300 Z"}})", "ok"},
      // The legs of an L-shape (the piece is 720 x 560) must leave a recess inside it.
      {R"({"shapeType": "L", "shape": {"vertLength": 700, "horzLength": 300}})",
       "EArgumentException: pieces[0] (id 5): shape.vertLength: must be greater than zero and less than the piece's "
       "width."},
      {R"({"shapeType": "L", "shape": {"vertLength": 300, "horzLength": 900}})",
       "EArgumentException: pieces[0] (id 5): shape.horzLength: must be greater than zero and less than the piece's "
       "length."},
      {R"({"shapeType": "L", "shape": {"vertLength": -100, "horzLength": -100}})",
       "EArgumentException: pieces[0] (id 5): shape.vertLength: must be greater than zero and less than the piece's "
       "width."},
      {R"({"shapeType": "L", "shape": {"vertLength": 300, "horzLength": 0}})",
       "EArgumentException: pieces[0] (id 5): shape.horzLength: must be greater than zero and less than the piece's "
       "length."},
      {R"({"shapeType": "L", "shape": {"vertLength": 560, "horzLength": 300}})",
       "EArgumentException: pieces[0] (id 5): shape.vertLength: must be greater than zero and less than the piece's "
       "width."},
      {R"({"shapeType": "L", "shape": {"vertLength": 559, "horzLength": 719, "recessedCorner": "bottomLeft"}})", "ok"},
      // Grain.
      {R"({"structure": ["byGrain"]})", "EConvertError: pieces[0] (id 5): structure: unknown set element \"byGrain\"."},
      {R"({"structure": [true]})", "EConvertError: pieces[0] (id 5): structure: set elements must be strings."},
      {R"({"structure": {}})", "EConvertError: pieces[0] (id 5): structure: expected an array of set elements."},
      // Angles in tenths of a degree must fit 0 .. 65535.
      {R"({"rotationStep": -1})",
       "EArgumentException: pieces[0] (id 5): rotationStep: angle is outside the supported rotation range."},
      {R"({"rotationStep": 6554})",
       "EArgumentException: pieces[0] (id 5): rotationStep: angle is outside the supported rotation range."},
      {R"({"rotation": "6554deg"})",
       "EArgumentException: pieces[0] (id 5): rotation: angle is outside the supported rotation range."},
      {R"({"rotation": "90 gon"})", "Exception: pieces[0] (id 5): Unknown angle units!"},
      // Plain keys.
      {R"({"mirror": 1})", "EConvertError: pieces[0] (id 5): mirror: expected a boolean."},
      {R"({"quantity": -1})",
       "EConvertError: pieces[0] (id 5): quantity: expected an integer within the Cardinal range."},
      {R"({"quantity": 3.0})",
       "EConvertError: pieces[0] (id 5): quantity: expected an integer within the Cardinal range."},
      {R"({"color": 3})", "EConvertError: pieces[0] (id 5): color: expected TJSONString."},
      // Priority.
      {R"({"priority": true})",
       "EConvertError: pieces[0] (id 5): piece.priority must be an integer or named priority."},
      {R"({"priority": [1]})", "EConvertError: pieces[0] (id 5): piece.priority must be an integer or named priority."},
      {R"({"priority": "urgent"})", "EConvertError: pieces[0] (id 5): priority: unknown enum value \"urgent\"."},
      // Allowances, bands, weights.
      {R"({"surplus": -1})", "EConvertError: pieces[0] (id 5): surplus: length must not be negative."},
      {R"({"veneers": 5})", "EConvertError: pieces[0] (id 5): veneers: expected TJSONObject."},
      {R"({"veneers": {"leftVeneerId": 999}})",
       "Exception: pieces[0] (id 5): piece 5 references a missing or unknown veneer id (999)."},
      {R"({"veneers": {"rightVeneerId": "501"}})",
       "EConvertError: pieces[0] (id 5): rightVeneerId: expected TJSONNumber."},
      {R"({"weight": -0.5})", "Exception: pieces[0] (id 5): piece 5: weight must not be negative."},
      {R"({"weightModifier": -1})", "Exception: pieces[0] (id 5): piece 5: weightModifier must not be negative."},
      {R"({"weight": "heavy"})", "EConvertError: pieces[0] (id 5): weight: expected TJSONNumber."},
      // Group and order must fit 16 bits.
      {R"({"group": 65537})", "EConvertError: pieces[0] (id 5): group: value must be within [0, 65535]."},
      {R"({"group": -1})", "EConvertError: pieces[0] (id 5): group: value must be within [0, 65535]."},
      {R"({"order": 65536})", "EConvertError: pieces[0] (id 5): order: value must be within [0, 65535]."},
      {R"({"order": 1.5})", "EConvertError: pieces[0] (id 5): order: expected an integer within the Integer range."},
      // Money and free data.
      {R"({"costs": {"sellingPrice": "4.2"}})",
       "EConvertError: pieces[0] (id 5): costs.sellingPrice: expected TJSONNumber."},
      {R"({"algorithmData": []})",
       "Exception: pieces[0] (id 5): piece 5: algorithmData must be a JSON object, got TJSONArray."},
      {R"({"algorithmData": "x"})",
       "Exception: pieces[0] (id 5): piece 5: algorithmData must be a JSON object, got TJSONString."},
      {R"({"algorithmData": null})", "ok"},  // merge_patch removes the key
      {R"({"previewColor": "red"})",
       "EConvertError: pieces[0] (id 5): previewColor: expected color in #rrggbb form, \"none\", or \"random\"."},
      // The checks of the piece, in their order.
      {R"({"id": null, "length": 0})", "Exception: pieces[0]: Piece ID must be larger than zero!"},
      {R"({"length": null, "width": 0})",
       "Exception: pieces[0] (id 5): Piece (id: 5) length must be greater than zero!"},
      {R"({"width": null, "quantity": 0})",
       "Exception: pieces[0] (id 5): Piece (id: 5) width must be greater than zero!"},
      {R"({"quantity": 0})", "Exception: pieces[0] (id 5): Piece (id: 5) quantity must be greater than zero!"},
      {R"({"margin": 280})",
       "EArgumentException: pieces[0] (id 5): piece 5: effective dimensions are outside the positive supported range."},
      {R"({"id": 9223372036854775807})",
       "EArgumentException: pieces[0] (id 9223372036854775807): Duplicate or out-of-range ID 9223372036854775807."},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.thePatch);
    // Without this a piece kept from an accepted case would make the next one a duplicate and
    // spoil the count below.
    theFormats.Clear();
    EXPECT_EQ(LoadPatched(lCase.thePatch), lCase.theExpected);
    // A refused piece must not stay behind half read, so the count is 1 after "ok" and 0
    // otherwise.
    EXPECT_EQ(theFormats.GetCount(), std::string(lCase.theExpected) == "ok" ? 1 : 0);
  }
}

// The third entry repeats id 1 and ends the load: the first two pieces stay, and the valid entry
// after it is not read.
TEST_F(FormatsJsonTest, AFailureKeepsThePiecesBeforeIt) {
  EXPECT_EQ(Load(R"({"pieces": [
      {"id": 1, "materialId": 10, "length": 100, "width": 50, "quantity": 1},
      {"id": 2, "materialId": 10, "length": 100, "width": 50, "quantity": 1},
      {"id": 1, "materialId": 10, "length": 100, "width": 50, "quantity": 1},
      {"id": 3, "materialId": 10, "length": 100, "width": 50, "quantity": 1}]})"),
            "EArgumentException: pieces[2] (id 1): Duplicate or out-of-range ID 1.");
  EXPECT_EQ(theFormats.GetCount(), 2);
  EXPECT_TRUE(theFormats.GetChanged());
  EXPECT_EQ(Load(R"({"pieces": {}})"), "Exception: Wrong format!");
  // An entry that is not an object is an error here, unlike in the veneers list, where such
  // entries are skipped.
  EXPECT_EQ(Load(R"({"pieces": [42]})"), "EConvertError: pieces[0]: Array entry 0 must be a JSON object.");
  EXPECT_EQ(Load(R"({"defaultUnits": [], "pieces": []})"), "EConvertError: defaultUnits: expected TJSONObject.");
  // Without a "pieces" key there is nothing to load and no error; the malformed "stock" array is
  // not looked at.
  EXPECT_EQ(Load(R"({"stock": [42]})"), "ok");
  // None of the loads since the first has added or removed a piece.
  EXPECT_EQ(theFormats.GetCount(), 2);
}

// The first load reaches 6000000 + 4000000 = 10000000 exactly, so the limit itself is still
// allowed.
TEST_F(FormatsJsonTest, TheTotalQuantityIsLimited) {
  // The limit of the configuration (10^7 by default) counts the pieces held and those read so far.
  EXPECT_EQ(Load(R"({"pieces": [
      {"id": 1, "materialId": 10, "length": 100, "width": 50, "quantity": 6000000},
      {"id": 2, "materialId": 10, "length": 100, "width": 50, "quantity": 4000000}]})"),
            "ok");
  // Kept in a variable because the same document is refused while the repository is full and
  // accepted once it is empty.
  const std::string lOneMore = R"({"pieces": [{"id": 3, "materialId": 10, "length": 100, "width": 50,
                                                "quantity": 1}]})";
  const std::string lRefused =
      "EArgumentException: pieces[0] (id 3): piece 3: the total quantity of all pieces exceeds "
      "internals.maxTotalPieceQuantity "
      "(10000000).";
  // One more makes 10000001. The two pieces already held count, although they came from an earlier
  // load.
  EXPECT_EQ(Load(lOneMore), lRefused);
  EXPECT_EQ(theFormats.GetCount(), 2);
  // Clearing gives the whole quantity back, so the same piece now fits.
  theFormats.Clear();
  EXPECT_EQ(Load(lOneMore), "ok");
  theFormats.Clear();
  // The largest 32-bit quantity passes the range check of the key and is stopped by the total
  // instead, even in an empty repository.
  EXPECT_EQ(Load(R"({"pieces": [{"id": 3, "materialId": 10, "length": 100, "width": 50,
                                  "quantity": 4294967295}]})"),
            lRefused);
}

TEST_F(FormatsJsonTest, ValidatorsRunAfterEveryCheckedPiece) {
  Calls().theArmed = true;
  // The middle piece is refused, so the test can tell what happens to the pieces before and after
  // it.
  Calls().theRefusedId = 2;
  EXPECT_EQ(Load(R"({"defaultUnits": {"length": "in"}, "pieces": [
      {"id": 1, "materialId": 10, "length": 10, "width": 5, "quantity": 1},
      {"id": 2, "materialId": 10, "length": 10, "width": 5, "quantity": 1},
      {"id": 3, "materialId": 10, "length": 10, "width": 5, "quantity": 1}]})"),
            "EArgumentException: pieces[1] (id 2): piece.test: refused by the validator.");
  // Piece 2 was shown to the validator before its refusal; piece 3 was never reached.
  EXPECT_EQ(Calls().theIds, std::vector<int64_t>({1, 2}));
  EXPECT_EQ(Calls().theUnits.Length, luInches);
  // A piece the validator refuses is not kept, only the accepted one before it.
  EXPECT_EQ(theFormats.GetCount(), 1);
}

// Follows one repository through loads with and without events, a load from a file, an edit, a
// reload and the loss of the file. The steps build on each other, so their order matters.
TEST_F(FormatsJsonTest, EventsFileAndReload) {
  int lAdded = 0;
  const auto lOnAdd = std::make_shared<TFormatAddedHandler>([&] { ++lAdded; });
  theFormats.GetOnAdd().Add(lOnAdd);
  const std::string lText = R"({"pieces": [{"id": 9, "materialId": 10, "length": 100, "width": 50, "quantity": 2}]})";
  EXPECT_EQ(Load(lText, false), "ok");
  EXPECT_EQ(lAdded, 0);
  // Holds the piece beyond Clear, so that its handler list can still be looked at afterwards.
  const auto lFirst = theFormats.GetItems(0);
  theFormats.Clear();
  // On removal the repository must take its change handler off the piece; otherwise a later change
  // to the piece would still be reported to it.
  EXPECT_EQ(KvModelTest::HandlerCount<TNotifyEvent>(lFirst->GetOnChange()), 0u);
  EXPECT_EQ(Load(lText, true), "ok");
  EXPECT_EQ(lAdded, 1);

  const TTempDir lDir;
  const std::filesystem::path lPath = lDir.File("pieces.json");
  std::ofstream(lPath, std::ios::binary) << lText;
  theFormats.Clear();
  EXPECT_EQ(Outcome([&] { theFormats.Load(lPath.string(), false); }), "ok");
  EXPECT_EQ(theFormats.GetFilePath(), lPath.string());
  // Makes the piece in memory differ from the file, so the quantity of 2 after Reload proves that
  // the file was read again.
  theFormats.GetItems(0)->SetQuantity(7);
  // Attached after the edit, so the single change counted below belongs to Reload.
  KvModelTest::TChangeCounter lChanges(theFormats.GetOnChange());
  lAdded = 0;
  EXPECT_EQ(Outcome([&] { theFormats.Reload(); }), "ok");
  ASSERT_EQ(theFormats.GetCount(), 1);
  EXPECT_EQ(theFormats.GetItems(0)->GetQuantity(), 2u);
  EXPECT_EQ(lChanges.Count(), 1);
  // Reload puts the piece back without firing OnAdd; listeners learn of it through the one change
  // event.
  EXPECT_EQ(lAdded, 0);
  std::filesystem::remove(lPath);
  // The file is gone: reloading empties the repository and reports the missing file.
  EXPECT_EQ(Outcome([&] { theFormats.Reload(); }),
            "EFOpenError: Input file \"" + lPath.string() + "\" does not exist!");
  EXPECT_EQ(theFormats.GetCount(), 0);
  // The update bracket is closed although Reload threw; left open, it would hold back later change
  // events.
  EXPECT_FALSE(theFormats.IsUpdating());
  // The handler refers to the local lAdded, and theFormats outlives this test body, so it is
  // detached first.
  theFormats.GetOnAdd().Remove(lOnAdd);
}

}  // namespace
