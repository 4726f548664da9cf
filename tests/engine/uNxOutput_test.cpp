// The output document of a result: header, units, every member of a used sheet, sheets cut in stacks, the empty
// result, the file forms; and the same documents through the layout checker's reader, good and broken.
#include "uNxOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Driver/uDmNxCommon.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uLayoutChecker.h"
#include "Layout/uUsedSheets.h"
#include "support/BeltRollLayouts.h"
#include "support/CutRuleLayouts.h"
#include "support/LayoutFixture.h"
#include "support/TempDir.h"
#include "uNxOutputCheck.h"
#include "uZrBinaryStream.h"
#include "uZrExceptions.h"

namespace {

// Internal lengths of millimetres.
constexpr std::int32_t mm(std::int32_t aValue) { return aValue * 100; }

// Stock 100, 110 and 120 carry materials 10, 11 and 12, and pieces 1, 2 and 3 belong to them in
// the same order. The quantities are limits for the checker: three boards and six doors; three
// stacks of four, so twelve stacked sheets, with 24 squares; two bars and six bar pieces. The
// layouts that are checked unbroken stay within them, so raising a quantity in a test can turn a
// good document into a faulty one.
const char* const cInput = R"({
  "defaultUnits": {"length": "mm"},
  "devices": [
    {"id": 1, "title": "Saw", "materialKind": "2d", "fullCutsOnly": false, "firstCutDirection": "horizontal",
     "customData": {"line": 3}},
    {"id": 2, "title": "Mitre saw", "materialKind": "1d"}
  ],
  "materials": [
    {"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 0, "canRotate": true,
     "customData": {"grade": "A"}, "reuseWaste": {"enabled": true, "minShorterLength": 100, "minLongerLength": 100}},
    {"id": 11, "title": "Stacked board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 0,
     "stackCutting": {"enabled": true, "defStackSize": 4, "minStackSize": 1},
     "standardStockItems": [{"id": 1, "title": "Standard", "length": 1000, "width": 500}]},
    {"id": 12, "title": "Bar", "kind": "1d", "width": 40, "thickness": 20, "deviceId": 2, "kerf": 0,
     "canMirror": true}
  ],
  "stock": [
    {"id": 100, "materialId": 10, "length": 1000, "width": 600, "quantity": 3,
     "edging": {"left": 10, "right": 10, "top": 10, "bottom": 10}, "customData": {"rack": 7},
     "defects": [{"x": 700, "y": 300, "length": 50, "width": 50}, {"x": 600, "y": 100, "length": 20, "width": 20},
                 {"x": 990, "y": 100, "length": 10, "width": 20}]},
    {"id": 110, "materialId": 11, "length": 1000, "width": 500, "quantity": 3, "stackSize": 4},
    {"id": 120, "materialId": 12, "length": 3000, "quantity": 2}
  ],
  "pieces": [
    {"id": 1, "materialId": 10, "length": 400, "width": 290, "quantity": 6, "customData": {"label": "door"}},
    {"id": 2, "materialId": 11, "length": 500, "width": 500, "quantity": 24},
    {"id": 3, "materialId": 12, "length": 1000, "quantity": 6}
  ]
})";

// Gives the member names in the order the object iterates them, so one comparison with a TKeys
// list catches a missing, an extra and a moved member alike.
std::vector<std::string> Keys(const TKvJson& aObject) {
  std::vector<std::string> lKeys;
  for (const auto& lItem : aObject.items()) lKeys.push_back(lItem.key());
  return lKeys;
}

using TKeys = std::vector<std::string>;

// The Add methods append to theList, and the document lists its cuttings in that order, so the
// order of the calls in a test decides the indexes it uses. They return the sheet so that a test
// can change it or ask it for the figures to compare with.
class NxOutputTest : public testing::Test {
 protected:
  NxOutputTest() : theFixture(cInput) {}

  // Board 100 twice: two doors on the left, the right part a usable remnant over two defects, a line cut each
  // way and a curve through the remnant.
  TUsedSheet& AddBoard(std::int32_t aQuantity = 2) {
    auto lBuilder = theFixture.Add(theList, 100, aQuantity);
    // Two doors of 400 by 290 fill the strip from x 10 to 410 inside the edging of 10: the first
    // spans y 10 to 300, the second y 300 to 590. The cuts below follow their shared edge and
    // their right side.
    lBuilder.Piece(1, mm(10), mm(10)).Piece(1, mm(10), mm(300));
    lBuilder.Cut(mm(10), mm(300), mm(410), mm(300)).Cut(mm(410), mm(10), mm(410), mm(590));
    lBuilder.Curve(mm(500), mm(100), mm(600), mm(200), mm(800), mm(200), mm(900), mm(100));
    // The remnant takes the rest of the area inside the edging: 410 + 580 = 990 and 10 + 580 =
    // 590. Its hole is given relative to the remnant's own corner, not to the sheet.
    lBuilder.Waste(mm(410), mm(10), mm(580), mm(580), TWaste::irYes, {{mm(5), mm(5), mm(10), mm(10)}});
    // These four amounts give a gain of 20 - 12.5 = 7.5 and a score of 7.5 + 1 - 0.5 = 8, the
    // numbers expected in the document.
    lBuilder.Sheet().SetCost(12.5);
    lBuilder.Sheet().SetIncome(20);
    lBuilder.Sheet().SetIncomeBoost(1);
    lBuilder.Sheet().SetCostBoost(0.5);
    lBuilder.Sheet().SetTechnologicalWasteField(5000);
    return lBuilder.Sheet();
  }
  // The stacked standard board: two squares and the cut between them.
  TUsedSheet& AddStacked(std::int32_t aQuantity) {
    auto lBuilder = theFixture.Add(theList, 110, aQuantity);
    // Two squares of 500 cover the 1000 by 500 sheet completely, so a sheet has one cut and no
    // waste, and cut counts in the document equal sheet counts.
    lBuilder.Piece(2, 0, 0).Piece(2, mm(500), 0).Cut(mm(500), 0, mm(500), mm(500));
    return lBuilder.Sheet();
  }
  // The bar twice: two pieces, two cuts, a usable rest.
  TUsedSheet& AddBar() {
    auto lBuilder = theFixture.Add(theList, 120, 2);
    lBuilder.Piece(3, 0, 0).Piece(3, mm(1000), 0, 0, true);
    lBuilder.Cut(mm(1000), 0, mm(1000), mm(40)).Cut(mm(2000), 0, mm(2000), mm(40));
    lBuilder.Waste(mm(2000), 0, mm(1000), mm(40), TWaste::irYes);
    return lBuilder.Sheet();
  }

  // Takes whatever theList holds at the moment of the call, so a test can change a sheet and call
  // again. Without arguments the lengths come out in millimetres, the angles in radians and the
  // date as null.
  TKvJson Output(const TDefaultUnits& aUnits = {}, TNxOutputHeader aHeader = {"1.2.3.4", 0, 0}) {
    TNxUsedSheetsOutputTask lTask(theList);
    TKvJson lData = TKvJson::object();
    TNxOutput::SaveOutput(&lTask, lData, aHeader, aUnits);
    return lData;
  }
  std::vector<TLayoutFault> CheckText(const std::string& aText) { return CheckOutputJson(theFixture.Module(), aText); }

  TLayoutFixture theFixture;
  // Declared after theFixture and therefore destroyed before it, as its sheets are built from the
  // fixture's stock and pieces.
  TUsedSheets theList;
};

TEST_F(NxOutputTest, WithoutTaskOnlyTheHeaderWithNullDateAndResolvedUnits) {
  TKvJson lData = TKvJson::object();
  // The date of 0 means that there is none, and the time is then written as null as well, although
  // 99 is passed for it.
  TNxOutput::SaveOutput(nullptr, lData, {"1.2.3.4", 0, 99}, KvDefaultUnits);
  EXPECT_EQ(TKvJsonText::ToText(lData),
            R"({"version":4,"applicationVersion":"1.2.3.4","optimizationDate":null,"optimizationTimeMs":null,)"
            R"("defaultUnits":{"length":"mm","field":"sqmm","angle":"rad"}})");

  TZrDateTimeParts lParts;
  lParts.theYear = 2024, lParts.theMonth = 3, lParts.theDay = 7, lParts.theHour = 9, lParts.theMinute = 5;
  lParts.theSecond = 2, lParts.theMillisecond = 45;
  TKvJson lDated = TKvJson::object();
  TNxOutput::SaveOutput(nullptr, lDated, {"1.2.3.4", ZrEncodeDateTime(lParts), 1500}, KvDefaultUnits);
  // Every part is padded to its full width: month 3 becomes "03" and 45 milliseconds become
  // ".045". Without the padding, 45 would read as 450 milliseconds.
  EXPECT_EQ(lDated["optimizationDate"], "2024-03-07T09:05:02.045Z");
  EXPECT_EQ(lDated["optimizationTimeMs"], 1500);
}

TEST_F(NxOutputTest, UnitsConvertEveryKindAndUnknownUnitsRaise) {
  AddBoard();
  struct TCase {
    TDefaultUnits Units;
    TKeys Names;
    double X;      // the second door's y (300 mm)
    double Field;  // the board's field (0.6 m^2) twice
    TKvJson Rotation;
  };
  const auto lUnits = [](TLengthUnits aLength, TFieldUnits aField, TAngleUnits aAngle) {
    TDefaultUnits lResult;
    lResult.Length = aLength, lResult.Field = aField, lResult.Angle = aAngle;
    return lResult;
  };
  // Both figures start from millimetres: y is 300, and two boards of 1000 by 600 make 1200000. The
  // field divisors are squares of the length of the unit: 25.4 * 25.4 = 645.16 for the inch and
  // 304.8 * 304.8 = 92903.04 for the foot. Length and field units are chosen apart from each
  // other, so a row may mix centimetres with square metres.
  const std::vector<TCase> lCases = {
      {lUnits(luDefault, fuDefault, auDefault), {"mm", "sqmm", "rad"}, 300.0, 1200000.0, "0.000000rad"},
      {lUnits(luCentimeters, fuSquareMeters, auDegrees), {"cm", "sqm", "deg"}, 30.0, 1.2, "0.000000deg"},
      {lUnits(luInches, fuSquareInches, auRadians), {"in", "sqin", "rad"}, 300 / 25.4, 1200000 / 645.16, "0.000000rad"},
      {lUnits(luMicrometers, fuSquareFeet, auRadians),
       {"um", "sqft", "rad"},
       300000.0,
       1200000 / 92903.04,
       "0.000000rad"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Names[0]);
    const TKvJson lData = Output(lCase.Units);
    const TKvJson& lUnitsObject = lData["defaultUnits"];
    EXPECT_EQ((TKeys{lUnitsObject["length"], lUnitsObject["field"], lUnitsObject["angle"]}), lCase.Names);
    const TKvJson& lSheet = lData["cuttings"][0];
    EXPECT_DOUBLE_EQ(lSheet["pieces"][1]["y"].get<double>(), lCase.X);
    EXPECT_DOUBLE_EQ(lSheet["statistics"]["2d"]["field"].get<double>(), lCase.Field);
    EXPECT_EQ(lSheet["pieces"][0]["rotation"], lCase.Rotation);
  }
  // Rotations are held in tenths of a degree: 900 is written as 90 degrees or as 1.570796 radians.
  // The turned door would no longer fit its place, but this test looks only at the conversion.
  theList.GetItem(0)->GetUsedFormats().GetItem(1)->theRotation = 900;
  EXPECT_EQ(Output(lUnits(luDefault, fuDefault, auDegrees))["cuttings"][0]["pieces"][1]["rotation"], "90.000000deg");
  EXPECT_EQ(Output()["cuttings"][0]["pieces"][1]["rotation"], "1.570796rad");

  TKvJson lData;
  // With a null task there is no sheet to convert, so the exception must come from resolving the
  // units for the header.
  EXPECT_THROW(TNxOutput::SaveOutput(nullptr, lData, {}, lUnits(static_cast<TLengthUnits>(9), fuDefault, auDefault)),
               Exception);
  EXPECT_THROW(TNxOutput::SaveOutput(nullptr, lData, {}, lUnits(luDefault, static_cast<TFieldUnits>(9), auDefault)),
               Exception);
}

TEST_F(NxOutputTest, EveryMemberOfASheetInItsOrder) {
  // The reference is used again after AddBar has added to the list, so the list has to keep a
  // sheet at its address while it grows.
  TUsedSheet& lBoard = AddBoard();
  AddBar();
  const TKvJson lData = Output();
  EXPECT_EQ(Keys(lData), (TKeys{"version", "applicationVersion", "optimizationDate", "optimizationTimeMs",
                                "defaultUnits", "statistics", "cuttings"}));
  EXPECT_EQ(Keys(lData["statistics"]), (TKeys{"2d", "1d"}));
  EXPECT_EQ(Keys(lData["statistics"]["2d"]),
            (TKeys{"field", "usedField", "wasteField", "unusedField", "technologicalWasteField", "edgingWasteField",
                   "kerfWasteField", "cutCount", "cutsLength"}));
  EXPECT_EQ(Keys(lData["statistics"]["1d"]),
            (TKeys{"length", "usedLength", "wasteLength", "unusedLength", "cutCount", "cutsLength"}));
  ASSERT_EQ(lData["cuttings"].size(), 2u);

  const TKvJson& lSheet = lData["cuttings"][0];
  // The board has "customData" because its stock item, material and device carry some, and it has
  // no "stackSize" because it is not cut in stacks; the other members are there for the bar too.
  EXPECT_EQ(Keys(lSheet), (TKeys{"stockItemId", "quantity", "cost", "income", "gain", "score", "customData",
                                 "statistics", "pieces", "rest", "cuts"}));
  EXPECT_EQ(lSheet["stockItemId"], 100);
  EXPECT_EQ(lSheet["quantity"], 2);
  EXPECT_DOUBLE_EQ(lSheet["cost"].get<double>(), 12.5);
  EXPECT_DOUBLE_EQ(lSheet["income"].get<double>(), 20.0);
  EXPECT_DOUBLE_EQ(lSheet["gain"].get<double>(), 7.5);
  EXPECT_DOUBLE_EQ(lSheet["score"].get<double>(), 8.0);
  EXPECT_EQ(TKvJsonText::ToText(lSheet["customData"]),
            R"({"stock":{"rack":7},"material":{"grade":"A"},"device":{"line":3}})");

  // Areas, waste and cuts count both sheets; pieces, remnants and cuts describe one.
  const TKvJson& l2D = lSheet["statistics"]["2d"];
  EXPECT_EQ(Keys(lSheet["statistics"]), (TKeys{"2d"}));
  // These figures are for one sheet and in internal units. A millimetre is 100 units, so a square
  // millimetre is 10000, and the expectations divide by that and double for the quantity of 2.
  // Taking them from the sheet tests the conversion and the multiplying, not the calculation
  // itself.
  std::int64_t lTotal, lUsed, lWasted, lRecyclable;
  lBoard.CalcStockFields(lTotal, lUsed, lWasted, lRecyclable);
  EXPECT_DOUBLE_EQ(l2D["field"].get<double>(), 2.0 * lTotal / 10000);
  // Worked out without the sheet's own figures: two sheets with two doors of 400 by 290 make
  // 464000.
  EXPECT_DOUBLE_EQ(l2D["usedField"].get<double>(), 2.0 * 2 * 400 * 290);
  EXPECT_DOUBLE_EQ(l2D["unusedField"].get<double>(), 2.0 * lRecyclable / 10000);
  EXPECT_DOUBLE_EQ(l2D["technologicalWasteField"].get<double>(), 2.0 * 5000 / 10000);
  EXPECT_DOUBLE_EQ(l2D["edgingWasteField"].get<double>(), 2.0 * lBoard.GetEdgingWasteField() / 10000);
  // Two lines and one curve on each of two sheets; a curve counts as one cut.
  EXPECT_EQ(l2D["cutCount"], 6);
  std::int32_t lCutCount;
  double lCutLength;
  lBoard.GetCutsInfo(lCutCount, lCutLength);
  EXPECT_DOUBLE_EQ(l2D["cutsLength"].get<double>(), 2 * lCutLength / 100);

  ASSERT_EQ(lSheet["pieces"].size(), 2u);
  const TKvJson& lPiece = lSheet["pieces"][1];
  EXPECT_EQ(Keys(lPiece), (TKeys{"pieceId", "x", "y", "rotation", "shape", "bbox", "customData"}));
  EXPECT_EQ(lPiece["pieceId"], 1);
  EXPECT_DOUBLE_EQ(lPiece["x"].get<double>(), 10.0);
  EXPECT_EQ(TKvJsonText::ToText(lPiece["bbox"]), R"({"length":400.0,"width":290.0})");
  EXPECT_EQ(lPiece["shape"], theFixture.Piece(1)->GetShapePath(0, false, true, true));
  EXPECT_EQ(TKvJsonText::ToText(lPiece["customData"]), R"({"label":"door"})");

  // The remnant spans x 410 to 990 and y 10 to 590. The defect at (700, 300) becomes (290, 290)
  // and the one at (600, 100) becomes (190, 90). The third starts at x 990, exactly on the right
  // edge, so it shares no area with the remnant.
  ASSERT_EQ(lSheet["rest"].size(), 1u);
  const TKvJson& lRest = lSheet["rest"][0];
  EXPECT_EQ(Keys(lRest), (TKeys{"x", "y", "length", "width", "identifier", "usable", "holes", "defects"}));
  EXPECT_EQ(lRest["usable"], true);
  EXPECT_EQ(TKvJsonText::ToText(lRest["holes"]), R"([{"x":5.0,"y":5.0,"length":10.0,"width":10.0}])");
  // Both defects inside, relative to the remnant; the one that only touches its right edge is left out.
  EXPECT_EQ(TKvJsonText::ToText(lRest["defects"]),
            R"([{"x":290.0,"y":290.0,"length":50.0,"width":50.0},{"x":190.0,"y":90.0,"length":20.0,"width":20.0}])");

  ASSERT_EQ(lSheet["cuts"].size(), 3u);
  EXPECT_EQ(Keys(lSheet["cuts"][0]), (TKeys{"type", "startX", "startY", "endX", "endY", "needShift", "shiftDistance"}));
  EXPECT_EQ(lSheet["cuts"][0]["type"], "line");
  // A curve carries the four points of the Curve call in their order, which puts the two middle
  // points between the start and the end; a line has only the outer two.
  EXPECT_EQ(Keys(lSheet["cuts"][2]), (TKeys{"type", "startX", "startY", "startXp", "startYp", "endXp", "endYp", "endX",
                                            "endY", "needShift", "shiftDistance"}));
  EXPECT_EQ(TKvJsonText::ToText(lSheet["cuts"][2]),
            R"({"type":"curve","startX":500.0,"startY":100.0,"startXp":600.0,"startYp":200.0,"endXp":800.0,)"
            R"("endYp":200.0,"endX":900.0,"endY":100.0,"needShift":false,"shiftDistance":0.0})");

  // The bar: lengths instead of areas, "mirrored" on its pieces, no custom data.
  const TKvJson& lBar = lData["cuttings"][1];
  EXPECT_EQ(Keys(lBar), (TKeys{"stockItemId", "quantity", "cost", "income", "gain", "score", "statistics", "pieces",
                               "rest", "cuts"}));
  // Two bars of 3000 make 6000, four pieces of 1000 make 4000, two rests of 1000 make 2000, and
  // four cuts across the width of 40 make 160. Used, waste and unused add up to the length.
  EXPECT_EQ(TKvJsonText::ToText(lBar["statistics"]),
            R"({"1d":{"length":6000.0,"usedLength":4000.0,"wasteLength":0.0,"unusedLength":2000.0,"cutCount":4,)"
            R"("cutsLength":160.0}})");
  EXPECT_EQ(Keys(lBar["pieces"][1]), (TKeys{"pieceId", "x", "y", "rotation", "mirrored", "shape", "bbox"}));
  EXPECT_EQ(lBar["pieces"][1]["mirrored"], true);
  EXPECT_EQ(lBar["pieces"][0]["mirrored"], false);

  // The totals sum the sheets of each kind.
  EXPECT_EQ(lData["statistics"]["2d"]["field"], l2D["field"]);
  EXPECT_EQ(lData["statistics"]["2d"]["cutCount"], 6);
  EXPECT_EQ(lData["statistics"]["1d"]["length"], 6000.0);
  EXPECT_EQ(lData["statistics"]["1d"]["cutCount"], 4);
}

TEST_F(NxOutputTest, StackedSheetsReportEverySheet) {
  struct TCase {
    std::int32_t Sheets;
    std::vector<std::pair<std::int64_t, std::int64_t>> Entries;  // quantity, stack size
  };
  // Full stacks of four come first and the remainder follows as a stack of its own. Ten sheets
  // give two stacks of 4 and one of 2; eight leave no remainder, so there is one entry; three do
  // not fill a stack, so there is only the remainder.
  const std::vector<TCase> lCases = {
      {10, {{2, 4}, {1, 2}}}, {8, {{2, 4}}}, {3, {{1, 3}}}, {1, {{1, 1}}}, {5, {{1, 4}, {1, 1}}}};
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Sheets);
    theList.Clear();
    AddStacked(lCase.Sheets);
    const TKvJson lData = Output();
    const TKvJson& lCuttings = lData["cuttings"];
    // Fatal, because the loop below indexes the cuttings by the number of expected entries.
    ASSERT_EQ(lCuttings.size(), lCase.Entries.size());
    std::int64_t lSheets = 0;
    for (std::size_t i = 0; i < lCase.Entries.size(); ++i) {
      const auto [lQuantity, lStack] = lCase.Entries[i];
      // The third place, right after "stockItemId" and "quantity".
      EXPECT_EQ(Keys(lCuttings[i])[2], "stackSize");
      EXPECT_EQ(lCuttings[i]["quantity"], lQuantity);
      EXPECT_EQ(lCuttings[i]["stackSize"], lStack);
      // Each entry's figures are those of its own sheets; the layout is the same.
      EXPECT_DOUBLE_EQ(lCuttings[i]["statistics"]["2d"]["field"].get<double>(), 1000.0 * 500 * lQuantity * lStack);
      // With one cut on a sheet, two stacks of four report 8, though a stack is cut in one go: the
      // figures count sheets, not passes of the saw.
      EXPECT_EQ(lCuttings[i]["statistics"]["2d"]["cutCount"], lQuantity * lStack);
      EXPECT_EQ(lCuttings[i]["pieces"], lCuttings[0]["pieces"]);
      lSheets += lQuantity * lStack;
    }
    EXPECT_EQ(lSheets, lCase.Sheets);
    EXPECT_DOUBLE_EQ(lData["statistics"]["2d"]["field"].get<double>(), 1000.0 * 500 * lCase.Sheets);
    EXPECT_EQ(LayoutFaultsText(CheckText(TKvJsonText::ToText(lData))), "no faults");
  }
  // A sheet that is not a standard stock item is not reported in stacks.
  theList.Clear();
  // At 999 the stock item no longer matches the standard size of 1000 by 500. The change stays in
  // the fixture, so this part has to come last. The two squares need 1000 and no longer fit, which
  // is why this document does not go through the checker.
  theFixture.Sheet(110)->SetLength(mm(999));
  AddStacked(3);
  const TKvJson lData = Output();
  EXPECT_EQ(lData["cuttings"][0]["quantity"], 3);
  EXPECT_FALSE(lData["cuttings"][0].contains("stackSize"));
}

TEST_F(NxOutputTest, EmptyResultHasZeroTotalsAndNoCuttings) {
  const TKvJson lData = Output();
  // Both kinds keep their totals when there is no sheet of either. Counts are written as integers
  // and measures with a decimal point, so a text comparison notices a changed number type.
  EXPECT_EQ(
      TKvJsonText::ToText(lData["statistics"]),
      R"({"2d":{"field":0.0,"usedField":0.0,"wasteField":0.0,"unusedField":0.0,"technologicalWasteField":0.0,)"
      R"("edgingWasteField":0.0,"kerfWasteField":0.0,"cutCount":0,"cutsLength":0.0},)"
      R"("1d":{"length":0.0,"usedLength":0.0,"wasteLength":0.0,"unusedLength":0.0,"cutCount":0,"cutsLength":0.0}})");
  EXPECT_EQ(lData["cuttings"], TKvJson::array());
  EXPECT_EQ(LayoutFaultsText(CheckText(TKvJsonText::ToText(lData))), "no faults");
}

TEST_F(NxOutputTest, FileFormAndCustomDataThatIsNoJson) {
  AddBoard();
  TTempDir lDir;
  TNxUsedSheetsOutputTask lTask(theList);
  const std::string lFile = lDir.File("out.json");
  ASSERT_TRUE(TNxOutput::SaveOutput(&lTask, lFile, {"1.2.3.4", 0, 0}, KvDefaultUnits));
  std::ifstream lIn(lFile, std::ios::binary);
  const std::string lText((std::istreambuf_iterator<char>(lIn)), std::istreambuf_iterator<char>());
  // The file has to hold the same bytes as the document built in memory, which also shows that
  // KvDefaultUnits and the units Output uses by default give the same text.
  EXPECT_EQ(lText, TKvJsonText::ToText(Output()));
  // Nothing, such as a byte order mark, may stand before the object.
  EXPECT_EQ(lText.front(), '{');

  // The text is accepted here and fails only when the document is made, so the error has to
  // surface from SaveOutput.
  theFixture.Sheet(100)->SetCustomData("{bad");
  const std::string lBadFile = lDir.File("bad.json");
  EXPECT_THROW(TNxOutput::SaveOutput(&lTask, lBadFile, {}, KvDefaultUnits), EConvertError);
  // A failed save must leave no file behind that could be taken for a result.
  EXPECT_FALSE(std::filesystem::exists(lBadFile));
}

TEST_F(NxOutputTest, ShapesFileHoldsEveryPieceInRepositoryOrder) {
  theFixture.Piece(1)->SetIdentifier("T\xc3\xbcr");  // not written; the file stays ASCII whatever it holds
  TTempDir lDir;
  const std::string lStore = lDir.File("store");
  // The store folder does not exist yet, so the call has to create it together with the subfolder
  // named after the number 17.
  ASSERT_TRUE(TNxOutput::SaveShapes(*theFixture.Module().Formats(), lStore, 17));
  std::ifstream lIn(std::filesystem::path(lStore) / "17" / "shapes.json", std::ios::binary);
  const std::string lText((std::istreambuf_iterator<char>(lIn)), std::istreambuf_iterator<char>());
  const TKvJson lShapes = TKvJsonText::Parse(lText);
  // One entry for each piece definition, whatever quantity is demanded of it.
  ASSERT_EQ(lShapes.size(), 3u);
  EXPECT_EQ(Keys(lShapes[0]), (TKeys{"pieceId", "path"}));
  EXPECT_EQ(lShapes[1]["pieceId"], 2);
  EXPECT_EQ(lShapes[1]["path"], theFixture.Piece(2)->GetShapePath(0, false, true, false));
  // A store that cannot be created writes nothing.
  std::ofstream(lDir.File("file")) << "x";
  // A plain file stands where the folder should be, so no subfolder can be made in it; this is
  // reported by the return value and not by an exception.
  EXPECT_FALSE(TNxOutput::SaveShapes(*theFixture.Module().Formats(), lDir.File("file"), 1));
}

TEST_F(NxOutputTest, CheckerReadsTheDocumentAndCatchesBrokenOnes) {
  AddBoard();
  // Ten stacked sheets become two cuttings, so the indexes used by the cases below are 0 for the
  // board, 1 for the two stacks of four, 2 for the stack of two and 3 for the bar.
  AddStacked(10);
  AddBar();
  const TKvJson lGood = Output();
  EXPECT_EQ(LayoutFaultsText(CheckText(TKvJsonText::ToText(lGood))), "no faults");
  TDefaultUnits lInches;
  lInches.Length = luInches, lInches.Field = fuSquareFeet, lInches.Angle = auDegrees;
  // The checker has to convert back by the units named in the document, and the rounding on the
  // way through inches and square feet must not show up as a fault.
  EXPECT_EQ(LayoutFaultsText(CheckText(TKvJsonText::ToText(Output(lInches)))), "no faults");

  struct TCase {
    const char* Name;
    std::function<void(TKvJson&)> Break;
    const char* Rule;
  };
  // Each break is just large enough to hit its rule. The second door at y 100 runs into the first,
  // which ends at 300; a door at x 700 would end at 1100 on a sheet of 1000. Four boards hold 8
  // doors where 6 are demanded, and three stacks of four plus the stack of two need 14 sheets
  // where 12 are in stock.
  const std::vector<TCase> lCases = {
      {"second door onto the first", [](TKvJson& d) { d["cuttings"][0]["pieces"][1]["y"] = 100.0; }, "pieces-overlap"},
      {"door into the edging", [](TKvJson& d) { d["cuttings"][0]["pieces"][0]["x"] = 5.0; }, "piece-in-edging"},
      {"door off the sheet", [](TKvJson& d) { d["cuttings"][0]["pieces"][0]["x"] = 700.0; }, "piece-outside-sheet"},
      {"door over a defect",
       [](TKvJson& d) {
         // The door now spans x 420 to 820 and y 10 to 300, which puts it over the defect at (600,
         // 100).
         d["cuttings"][0]["pieces"][0]["x"] = 420.0;
         // The remnant starts at x 410 and would lie under the moved door, adding an overlap of
         // its own.
         d["cuttings"][0]["rest"] = TKvJson::array();
       },
       "piece-over-defect"},
      {"more doors than demanded", [](TKvJson& d) { d["cuttings"][0]["quantity"] = 4; }, "demand-exceeded"},
      {"more stacks than in stock", [](TKvJson& d) { d["cuttings"][1]["quantity"] = 3; }, "stock-exceeded"},
      {"cut count off", [](TKvJson& d) { d["cuttings"][0]["statistics"]["2d"]["cutCount"] = 5; }, "sheet-cut-figures"},
      {"used field off", [](TKvJson& d) { d["cuttings"][0]["statistics"]["2d"]["usedField"] = 1000.0; },
       "sheet-used-field"},
      {"a remnant defect dropped", [](TKvJson& d) { d["cuttings"][0]["rest"][0]["defects"].erase(0); },
       "remnant-defects"},
      {"remnant over a door", [](TKvJson& d) { d["cuttings"][0]["rest"][0]["x"] = 300.0; }, "waste-overlaps-piece"},
      {"cut through a door", [](TKvJson& d) { d["cuttings"][0]["cuts"][1]["startX"] = 200.0; }, "kerf-crosses-piece"},
      {"totals off", [](TKvJson& d) { d["statistics"]["1d"]["cutCount"] = 1; }, "list-totals"},
      {"unknown piece", [](TKvJson& d) { d["cuttings"][2]["pieces"][0]["pieceId"] = 99; }, "unknown-piece"},
      {"member missing", [](TKvJson& d) { d["cuttings"][2].erase("cuts"); }, "json-format"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    // Every case breaks a fresh copy, so the changes do not add up from one case to the next.
    TKvJson lBroken = lGood;
    lCase.Break(lBroken);
    const std::vector<TLayoutFault> lFaults = CheckText(TKvJsonText::ToText(lBroken));
    // It is enough that the named rule is among the faults, because one change can break several:
    // four boards exceed the stock of three as well as the demand for doors.
    EXPECT_TRUE(std::any_of(lFaults.begin(), lFaults.end(), [&](const TLayoutFault& f) {
      return f.Rule == lCase.Rule;
    })) << LayoutFaultsText(lFaults);
  }
  // Unreadable text is returned as a fault and not thrown. If no fault came back, at(0) would
  // throw and fail the test.
  EXPECT_EQ(CheckText("{not json").at(0).Rule, "json-format");
  // Without pieces and stock there is nothing to rebuild the document on.
  EXPECT_THROW(CheckOutputJson(nullptr, nullptr, TKvJsonText::ToText(lGood)), std::logic_error);
}

// The document of a layout on a saw with cut rules is held to them as the layout is: the sound layouts pass, and
// the document of each broken copy has the copy's faults.
TEST(NxOutputCutRules, CheckerHoldsTheDocumentToTheCutRules) {
  using namespace cut_rule_layouts;
  const TLayoutFixture lFixture(cut_rule_layouts::cInput);
  // Writes the list as a document and checks that text, handing the cut rules over in the options.
  // They are a parameter because a case may change the rules instead of the layout.
  const auto lCheck = [&](TUsedSheets& aList, const TLayoutCutRules& aRules) {
    TNxUsedSheetsOutputTask lTask(aList);
    TKvJson lData = TKvJson::object();
    TNxOutput::SaveOutput(&lTask, lData, {"1.2.3.4", 0, 0}, {});
    TLayoutCheckOptions lOptions;
    lOptions.CutRules = aRules;
    return CheckOutputJson(lFixture.Module(), TKvJsonText::ToText(lData), lOptions);
  };
  const TLayoutCutRules lRules = LayoutCutRulesOf(*lFixture.Sheet(100));
  TUsedSheets lSound;
  AddSound(lFixture, lSound);
  AddEdged(lFixture, lSound);
  EXPECT_EQ(LayoutFaultsText(lCheck(lSound, lRules)), "no faults");
  for (const TCutRuleCase& lCase : Cases()) {
    SCOPED_TRACE(lCase.Name);
    TUsedSheets lList;
    // The reference outlives the temporary builder because the sheet belongs to lList, which lives
    // until the end of the round.
    TUsedSheet& lSaw = AddSound(lFixture, lList).Sheet();
    TLayoutCutRules lCaseRules = lRules;
    lCase.Break(lSaw, lCaseRules);
    std::vector<std::string> lRulesFound;
    for (const TLayoutFault& lFault : lCheck(lList, lCaseRules)) lRulesFound.push_back(lFault.Rule);
    // Compares the complete list of rules in order, so an additional fault fails the case just as
    // a missing one does.
    EXPECT_EQ(lRulesFound, lCase.Rules) << LayoutFaultsText(lCheck(lList, lCaseRules));
  }
}

// A bar 40 wide cut without kerf: two pieces of 1000 mitred at 45 degrees at both ends, the second turned end for end
// so that the two share their slanted cut, a square piece of 450 and a usable rest:
//
//     0  40          960 1000          1920 1960      2410          3000
//         _________________________________________________________
//        /       A       \          B          /|    C     |   rest   |
//       /_________________\____________________/ |__________|__________|
//
// Each mitred piece takes its mean length, 960, off the bar: their nominal lengths overlap by the shared slant's
// run. The triangles before A and between B and C, 20 each, are waste; used, waste and unused make up the bar's 3000.
TEST(NxOutputBar, MitredNeighboursSharingACutTakeTheirOutlinesOffTheBar) {
  const TLayoutFixture lFixture(R"({
    "defaultUnits": {"length": "mm", "angle": "deg"},
    "devices": [{"id": 1, "title": "Mitre saw", "materialKind": "1d", "slants": {"supported": true}}],
    "materials": [{"id": 10, "title": "Profile", "kind": "1d", "width": 40, "thickness": 20, "deviceId": 1,
                   "kerf": 0, "canRotate": true}],
    "stock": [{"id": 100, "materialId": 10, "length": 3000, "quantity": 2}],
    "pieces": [{"id": 1, "materialId": 10, "length": 1000, "quantity": 4, "shapeType": "linear",
                "shape": {"leftAngle": 45, "rightAngle": 45}},
               {"id": 2, "materialId": 10, "length": 450, "quantity": 2}]})");
  TUsedSheets lList;
  auto lBar = lFixture.Add(lList, 100, 2);
  // Each x is where the piece meets the edge at y 0: A at 40, B at 960 and C at 1960. The 1800 is
  // in tenths of a degree, so B is turned by 180 degrees and its left slant falls on the right
  // slant of A.
  lBar.Piece(1, mm(40), 0).Piece(1, mm(960), 0, 1800).Piece(2, mm(1960), 0);
  lBar.Cut(0, mm(40), mm(40), 0).Cut(mm(960), 0, mm(1000), mm(40)).Cut(mm(1920), mm(40), mm(1960), 0);
  lBar.Cut(mm(1960), 0, mm(1960), mm(40)).Cut(mm(2410), 0, mm(2410), mm(40));
  lBar.Waste(mm(2410), 0, mm(590), mm(40), TWaste::irYes);
  TNxUsedSheetsOutputTask lTask(lList);
  TKvJson lData = TKvJson::object();
  TNxOutput::SaveOutput(&lTask, lData, {"1.2.3.4", 0, 0}, {});
  const TKvJson& l1D = lData["cuttings"][0]["statistics"]["1d"];
  EXPECT_EQ(l1D["length"], 2 * 3000.0);
  // A mitred piece is 1000 long on one edge and 920 on the other, on average 960. With C that
  // makes 2370 on a bar, and the two bars double it.
  EXPECT_EQ(l1D["usedLength"], 2 * (960.0 + 960.0 + 450.0));
  // A triangle of 40 by 40 has an area of 800, which is 20 of length at a width of 40; two of them
  // make 40 on a bar. Together, 2370 + 40 + 590 = 3000.
  EXPECT_EQ(l1D["wasteLength"], 2 * 40.0);
  EXPECT_EQ(l1D["unusedLength"], 2 * 590.0);
  EXPECT_EQ(lData["statistics"]["1d"]["usedLength"], l1D["usedLength"]);
  EXPECT_EQ(LayoutFaultsText(CheckOutputJson(lFixture.Module(), TKvJsonText::ToText(lData))), "no faults");
}

// The document of a belt roll: its stair remnant is one usable rest with holes, which the checker takes as the
// remnant's region, and the strip cut rule and the stock holes see the rests of the document.
TEST(NxOutputBeltRoll, CheckerReadsTheRestsHolesAndHoldsTheCutsToThem) {
  using belt_roll_layouts::mm;
  const TLayoutFixture lFixture(belt_roll_layouts::cInput);
  // Before checking, it makes sure that the document has the expected number of rests and that the
  // first one kept its two holes; otherwise a lost hole could pass unnoticed or appear as a
  // different fault.
  const auto lCheck = [&](TUsedSheets& aList, std::size_t aRests = 1) {
    TNxUsedSheetsOutputTask lTask(aList);
    TKvJson lData = TKvJson::object();
    TNxOutput::SaveOutput(&lTask, lData, {"1.2.3.4", 0, 0}, {});
    const TKvJson& lRest = lData.at("cuttings").at(0).at("rest");
    EXPECT_EQ(lRest.size(), aRests);
    if (!lRest.empty()) {
      EXPECT_EQ(lRest.at(0).at("holes").size(), 2u);
    }
    std::vector<std::string> lRules;
    for (const TLayoutFault& lFault : CheckOutputJson(lFixture.Module(), TKvJsonText::ToText(lData)))
      lRules.push_back(lFault.Rule);
    return lRules;
  };
  TUsedSheets lSound;
  belt_roll_layouts::AddStairRoll(lFixture, lSound);
  EXPECT_EQ(lCheck(lSound), std::vector<std::string>{});
  TUsedSheets lBetweenSteps;
  // Adds one cut to the otherwise sound roll, so the single fault expected below can only come
  // from that cut.
  belt_roll_layouts::AddStairRoll(lFixture, lBetweenSteps).Cut(mm(6500), mm(200), mm(10000), mm(200));
  // The document rebuilds the layout without its rests; the cut rule takes them from the document's "rest".
  EXPECT_EQ(lCheck(lBetweenSteps), std::vector<std::string>{"cut-through-rest"});
  TUsedSheets lOverTheHole;
  // The added rest comes after the stair remnant, so the document has two rests and the first is
  // still the one whose holes are counted.
  belt_roll_layouts::AddStairRoll(lFixture, lOverTheHole).Waste(0, 0, mm(500), mm(200), TWaste::irYes);
  EXPECT_EQ(lCheck(lOverTheHole, 2), std::vector<std::string>{"rest-over-hole"});
}

}  // namespace
