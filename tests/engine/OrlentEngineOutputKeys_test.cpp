// The output document of a real command-line run, boards and bars with custom data and reusable remnants: every
// object holds its members in the document's order, the optional ones only where they belong.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Driver/uDmNxCommon.h"
#include "Json/uKvJsonText.h"
#include "Layout/uLayoutChecker.h"
#include "support/LayoutFixture.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "uNxOutputCheck.h"

namespace {

using TKeys = std::vector<std::string>;

// One active profile with limits of 1 s, 2 s and 3 s keeps the run short. The job is small enough
// to place every piece within them, which the fixed piece counts in the test depend on.
const char* const cConfig = R"({"version": 3, "profiles": [{"name": "quick", "active": true,
  "limits": {"single": {"maxTime": {"enabled": true, "limit": 1}},
             "variant": {"maxTime": {"enabled": true, "limit": 2}},
             "profile": {"maxTime": {"enabled": true, "limit": 3}}}}]})";

// Boards on a panel saw and bars on a bar saw; custom data on devices, one material, one stock item and pieces.
const char* const cInput = R"({
  "defaultUnits": {"length": "mm", "angle": "deg"},
  "devices": [
    {"id": 1, "title": "Panel saw", "materialKind": "2d", "minCutSize": 5, "customData": {"bay": 3}},
    {"id": 2, "title": "Bar saw", "materialKind": "1d", "customData": {"bay": 4}}
  ],
  "materials": [
    {"id": 10, "title": "Chipboard 18 white", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
     "canRotate": true, "customData": {"supplier": "A"},
     "reuseWaste": {"enabled": true, "minShorterLength": 100, "minLongerLength": 200}},
    {"id": 20, "title": "Aluminium bar 20", "kind": "1d", "thickness": 20, "width": 20, "deviceId": 2, "kerf": 3}
  ],
  "stock": [
    {"id": 100, "materialId": 10, "length": 2000, "width": 1000, "quantity": 2, "customData": {"rack": "B2"}},
    {"id": 200, "materialId": 20, "length": 6000, "width": 20, "quantity": 3}
  ],
  "pieces": [
    {"id": 1, "materialId": 10, "length": 720, "width": 560, "quantity": 2, "customData": {"line": 1}},
    {"id": 2, "materialId": 10, "length": 400, "width": 300, "quantity": 3},
    {"id": 3, "materialId": 20, "length": 1500, "width": 20, "quantity": 3, "customData": {"line": 3}},
    {"id": 4, "materialId": 20, "length": 800, "width": 20, "quantity": 2}
  ]
})";

// These lists are compared as vectors, so the order counts as much as the names: a new output
// member must go in at the position where the program writes it.
const TKeys cStatistics2D{
    "field",          "usedField", "wasteField", "unusedField", "technologicalWasteField", "edgingWasteField",
    "kerfWasteField", "cutCount",  "cutsLength"};
const TKeys cStatistics1D{"length", "usedLength", "wasteLength", "unusedLength", "cutCount", "cutsLength"};
// The full set for a sheet. Which of these may be absent is not marked here but passed to Expected
// at the point of comparison.
const TKeys cSheet{"stockItemId", "quantity",   "stackSize",  "cost",   "income", "gain",
                   "score",       "customData", "statistics", "pieces", "rest",   "cuts"};
const TKeys cPiece{"pieceId", "x", "y", "rotation", "mirrored", "shape", "bbox", "customData"};
// "holes" and "defects" are listed for usable rests; the test takes them out for the others.
const TKeys cRest{"x", "y", "length", "width", "shapeType", "shape", "identifier", "usable", "holes", "defects"};
const TKeys cRect{"x", "y", "length", "width"};
// Both cut lists end in the shift members, so every cut must carry them even though the input sets
// no "cutShift".
const TKeys cLine{"type", "startX", "startY", "endX", "endY", "needShift", "shiftDistance"};
const TKeys cCurve{"type",  "startX", "startY", "startXp",   "startYp",      "endXp",
                   "endYp", "endX",   "endY",   "needShift", "shiftDistance"};

TKeys Keys(const TKvJson& aObject) {
  TKeys lKeys;
  // This relies on TKvJson iterating in document order. A type that sorts its keys would hide a
  // wrong order in the output and fail the lists above.
  for (const auto& lItem : aObject.items()) lKeys.push_back(lItem.key());
  return lKeys;
}

// aAll with the members of aOptional that aObject lacks left out: the members aObject must have, in order.
TKeys Expected(const TKvJson& aObject, const TKeys& aAll, const TKeys& aOptional) {
  TKeys lKeys;
  // A required member that is absent stays in the result, so the comparison with Keys fails; an
  // unknown member never enters it and fails there too. For a sheet without "stackSize" and
  // "cost", only "stackSize" is dropped, and the missing "cost" shows up.
  for (const std::string& lKey : aAll)
    if (aObject.contains(lKey) || std::find(aOptional.begin(), aOptional.end(), lKey) == aOptional.end())
      lKeys.push_back(lKey);
  return lKeys;
}

}  // namespace

TEST(OrlentEngineOutputKeys, ARealRunWritesEveryMemberInItsOrder) {
  const TTempDir lHome;
  const std::string lConfig = lHome.File("config.json");
  const std::string lInput = lHome.File("input.json");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // program starts.
  std::ofstream(lConfig, std::ios::binary) << cConfig;
  std::ofstream(lInput, std::ios::binary) << cInput;
  // Both XDG folders point into the temporary directory, so the run does not depend on the user's
  // own settings.
  const TProgramRun lRun =
      RunProgram(ORLENT_ENGINE_PATH, {"-q", "-c:" + lConfig, "-i:" + lInput},
                 {"XDG_DATA_HOME=" + lHome.Path(), "XDG_CONFIG_HOME=" + lHome.Path(), "KV_DYN_METHOD_SWITCH=1"});
  ASSERT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
  TKvJson lDocument;
  // The document is declared beforehand because a variable declared inside the macro would not
  // outlive it.
  ASSERT_NO_THROW(lDocument = TKvJsonText::Parse(lRun.theStdout)) << lRun.theStdout;
  const TLayoutFixture lFixture(cInput);
  const std::vector<TLayoutFault> lFaults = CheckOutputJson(lFixture.Module(), lRun.theStdout);
  EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults);

  // The parentheses around the list keep the preprocessor from splitting the macro's arguments at
  // its commas.
  EXPECT_EQ(Keys(lDocument), (TKeys{"version", "applicationVersion", "optimizationDate", "optimizationTimeMs",
                                    "defaultUnits", "statistics", "cuttings"}));
  EXPECT_EQ(lDocument["version"], 4);
  EXPECT_EQ(Keys(lDocument["defaultUnits"]), (TKeys{"length", "field", "angle"}));
  EXPECT_EQ(Keys(lDocument["statistics"]), (TKeys{"2d", "1d", "usedPieceCount", "leftPieceCount", "leftPieces"}));
  // The demand of both kinds together: 2 + 3 boards and 3 + 2 bars.
  EXPECT_EQ(lDocument["statistics"]["usedPieceCount"], 10);
  EXPECT_EQ(lDocument["statistics"]["leftPieceCount"], 0);
  // With nothing left over the member is still written, as an empty array.
  EXPECT_EQ(lDocument["statistics"]["leftPieces"], TKvJson::array());
  EXPECT_EQ(Keys(lDocument["statistics"]["2d"]), cStatistics2D);
  EXPECT_EQ(Keys(lDocument["statistics"]["1d"]), cStatistics1D);

  // What the run must have shown for the optional members to be checked at all.
  int lBoards = 0, lBars = 0, lPiecesWithData = 0, lUsableRests = 0;
  for (const TKvJson& lSheet : lDocument["cuttings"]) {
    const std::int64_t lStockId = lSheet["stockItemId"].get<std::int64_t>();
    SCOPED_TRACE("stock item " + std::to_string(lStockId));
    const bool lBar = lStockId == 200;
    (lBar ? lBars : lBoards)++;
    EXPECT_EQ(Keys(lSheet), Expected(lSheet, cSheet, {"stackSize", "customData"}));
    EXPECT_FALSE(lSheet.contains("stackSize"));  // no material cuts in stacks
    // Every sheet has its device's data; the boards' stock item and material carry theirs too.
    ASSERT_TRUE(lSheet.contains("customData"));
    // Stock item 200 and material 20 have no custom data, so a bar shows the device's alone.
    EXPECT_EQ(Keys(lSheet["customData"]), lBar ? TKeys{"device"} : (TKeys{"stock", "material", "device"}));
    // The two bays differ, so data taken from the wrong device would be noticed.
    EXPECT_EQ(lSheet["customData"]["device"]["bay"], lBar ? 4 : 3);
    EXPECT_EQ(Keys(lSheet["statistics"]), (TKeys{lBar ? "1d" : "2d"}));
    // The check above expects exactly one member, so the first one is the sheet's own kind.
    EXPECT_EQ(Keys(lSheet["statistics"].begin().value()), lBar ? cStatistics1D : cStatistics2D);

    for (const TKvJson& lPiece : lSheet["pieces"]) {
      // "mirrored" belongs to bars only.
      TKeys lPieceKeys = Expected(lPiece, cPiece, {"mirrored", "customData"});
      // Being optional in Expected, "mirrored" would pass on a board if it stayed in the list.
      if (!lBar) std::erase(lPieceKeys, "mirrored");
      EXPECT_EQ(Keys(lPiece), lPieceKeys) << lPiece.dump();
      // The other direction: a bar piece lacking "mirrored" gets past the key comparison and is
      // caught here.
      EXPECT_EQ(lBar, lPiece.contains("mirrored")) << lPiece.dump();
      EXPECT_EQ(Keys(lPiece["bbox"]), (TKeys{"length", "width"}));
      const std::int64_t lId = lPiece["pieceId"].get<std::int64_t>();
      EXPECT_EQ(lPiece.contains("customData"), lId == 1 || lId == 3) << lPiece.dump();
      lPiecesWithData += lPiece.contains("customData") ? 1 : 0;
    }
    for (const TKvJson& lRest : lSheet["rest"]) {
      const bool lUsable = lRest["usable"].get<bool>();
      TKeys lRestKeys = Expected(lRest, cRest, {"shapeType", "shape"});
      // "holes" and "defects" are not optional for Expected: a usable rest must have both, any
      // other rest neither.
      if (!lUsable) {
        std::erase(lRestKeys, "holes");
        std::erase(lRestKeys, "defects");
      }
      EXPECT_EQ(Keys(lRest), lRestKeys) << lRest.dump();
      if (lUsable) {
        ++lUsableRests;
        for (const TKvJson& lHole : lRest["holes"]) EXPECT_EQ(Keys(lHole), cRect);
      }
    }
    for (const TKvJson& lCut : lSheet["cuts"]) {
      const bool lCurve = lCut["type"] == "curve";
      EXPECT_TRUE(lCurve || lCut["type"] == "line") << lCut.dump();
      // A cut of unknown type has already failed above and is then compared with the line's
      // members.
      EXPECT_EQ(Keys(lCut), lCurve ? cCurve : cLine) << lCut.dump();
    }
  }
  EXPECT_GT(lBoards, 0);
  EXPECT_GT(lBars, 0);
  // Entries are counted without the sheet's "quantity", so 5 holds only while no layout with these
  // pieces is repeated.
  EXPECT_EQ(lPiecesWithData, 5);  // pieces 1 (two) and 3 (three), each placed once
  // Without a usable rest the "holes" and "defects" members would never have been required.
  EXPECT_GT(lUsableRests, 0);
}
