/*
 * Checks the shared layer that turns JSON text and files into checked input, from naming a value's
 * class up to loading a whole document into the engine module. The plain tests call TKvInputJson
 * directly; the fixture passes documents that link five kinds of entries by id and then counts
 * what the repositories hold. Outcome turns a call into text, "ok" or the exception class with its
 * message, so both error type and wording are pinned. The limits follow the configuration alive at
 * the time of the call.
 */
#include "Input/uKvInputJson.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Driver/uDmNxCommon.h"
#include "Input/uBandsJson.h"
#include "Input/uDevicesJson.h"
#include "Input/uFormatsJson.h"
#include "Input/uMaterialsJson.h"
#include "Input/uSheetsJson.h"
#include "Settings/uKvGlobalConfig.h"
#include "support/KvConfigTestSupport.h"
#include "support/KvModelTestSupport.h"
#include "support/KvModuleTestSupport.h"
#include "support/TempDir.h"

using KvModelTest::Outcome;

namespace {

using KvConfigTest::TBareConfig;

// The text is valid JSON whose depth equals aLevels: Nested(3) is [[[]]]. A refusal of it can
// therefore come from the depth limit alone, not from the syntax.
std::string Nested(int aLevels) { return std::string(aLevels, '[') + std::string(aLevels, ']'); }

TEST(KvInputJsonTest, JsonValuesAreNamedByTheirClass) {
  const std::pair<const char*, const char*> lCases[] = {
      {"{}", "TJSONObject"}, {"[]", "TJSONArray"},    {"\"x\"", "TJSONString"},
      {"1", "TJSONNumber"},  {"-1", "TJSONNumber"},   {"1.5", "TJSONNumber"},
      {"true", "TJSONTrue"}, {"false", "TJSONFalse"}, {"null", "TJSONNull"},
  };
  for (const auto& [lText, lName] : lCases) EXPECT_EQ(TKvInputJson::JsonClassName(TKvJsonText::Parse(lText)), lName);
  EXPECT_EQ(TKvInputJson::JsonPath("", "length"), "length");
  EXPECT_EQ(TKvInputJson::JsonPath("costs", "reuseCost"), "costs.reuseCost");
  EXPECT_EQ(TKvInputJson::JsonPath("pieces", std::size_t{3}), "pieces[3]");
}

TEST(KvInputJsonTest, TextsAreParsedUnderTheNestingLimit) {
  EXPECT_EQ(TKvInputJson::ParseInputText("\xEF\xBB\xBF{\"a\":1}", "input", 512), TKvJsonText::Parse("{\"a\":1}"));
  EXPECT_EQ(Outcome([] { TKvInputJson::ParseInputText(Nested(3), "input", 3); }), "ok");
  EXPECT_EQ(Outcome([] { TKvInputJson::ParseInputText(Nested(4), "input", 3); }),
            "EConvertError: input: JSON nesting deeper than 3 levels.");
  // A depth this large could exhaust the stack of a recursive parser, so the refusal has to come
  // as an ordinary exception.
  EXPECT_EQ(Outcome([] { TKvInputJson::ParseInputText(Nested(100000), "Input file \"a.json\"", 512); }),
            "EConvertError: Input file \"a.json\": JSON nesting deeper than 512 levels.");
  // With start position 0, rfind can match at the very beginning only, which makes this a prefix
  // test: the parser's own wording after "input: " stays open.
  EXPECT_EQ(Outcome([] { TKvInputJson::ParseInputText("{\"a\":", "input", 512); }).rfind("EConvertError: input: ", 0),
            0u);
  EXPECT_EQ(Outcome([] { TKvInputJson::ParseInputText("", "input", 512); }).rfind("EConvertError: input: ", 0), 0u);
  // A key given twice would leave one of its values unread without a word.
  EXPECT_EQ(Outcome([] {
              TKvInputJson::ParseInputText(R"({"pieces": [{"id": 1, "length": 720, "length": 72}]})",
                                           "Input file \"a.json\"", 512);
            }),
            "EConvertError: Input file \"a.json\": pieces[0].length: duplicate key.");
  EXPECT_EQ(Outcome([] { TKvInputJson::CheckInputSize(11, "input", 10); }),
            "EConvertError: input is larger than 10 bytes.");
  EXPECT_EQ(Outcome([] { TKvInputJson::CheckInputSize(10, "input", 10); }), "ok");
}

TEST(KvInputJsonTest, FilesAreReadUnderTheSizeLimitOfTheConfiguration) {
  const TTempDir lDir;
  const std::filesystem::path lPath = lDir.File("input.json");
  const std::string lFile = lPath.string();
  // Three bytes of byte order mark and five of text make 8 bytes. The mark counts towards the size
  // although the returned text lacks it, so limit 8 passes and 7 fails.
  std::ofstream(lPath, std::ios::binary) << "\xEF\xBB\xBF[[1]]";
  EXPECT_EQ(TKvInputJson::ReadInputFile(lFile, 8), "[[1]]");
  EXPECT_EQ(Outcome([&] { TKvInputJson::ReadInputFile(lFile, 7); }),
            "EConvertError: Input file \"" + lFile + "\" is larger than 7 bytes.");
  EXPECT_EQ(Outcome([&] { TKvInputJson::LoadInputFile(lFile); }), "Exception: Wrong format!");
  {
    // The limits follow lConfig while it lives; the end of this block brings the defaults back, as
    // the check after it expects.
    TBareConfig lConfig;
    EXPECT_EQ(TKvInputJson::Limits(), TKvInputLimits());
    lConfig.GetInternals()->MaxInputSize = 5;
    lConfig.GetInternals()->MaxInputDepth = 1;
    lConfig.GetInternals()->MaxTotalPieceQuantity = 9;
    EXPECT_EQ(TKvInputJson::Limits(), (TKvInputLimits{5, 1, 9}));
    EXPECT_EQ(lConfig.GetMaxTotalPieceQuantity(), 9u);
    // The size is checked first: 8 bytes exceed 5. With the size raised to 100, the two levels of
    // [[1]] exceed depth 1, and that is reported before the shape of the root.
    EXPECT_EQ(Outcome([&] { TKvInputJson::LoadInputFile(lFile); }),
              "EConvertError: Input file \"" + lFile + "\" is larger than 5 bytes.");
    lConfig.GetInternals()->MaxInputSize = 100;
    EXPECT_EQ(Outcome([&] { TKvInputJson::LoadInputFile(lFile); }),
              "EConvertError: Input file \"" + lFile + "\": JSON nesting deeper than 1 levels.");
  }
  EXPECT_EQ(TKvInputJson::Limits(), TKvInputLimits());
  std::filesystem::remove(lPath);
  EXPECT_EQ(Outcome([&] { TKvInputJson::LoadInputFile(lFile); }),
            "EFOpenError: Input file \"" + lFile + "\" does not exist!");
}

TEST(KvInputJsonTest, DocumentUnitsAndArrays) {
  const TKvJson lDocument = TKvJsonText::Parse(R"({"defaultUnits":{"length":"in","angle":"deg"},"pieces":[1]})");
  const TDefaultUnits lUnits = TKvInputJson::ReadDefaultUnits(lDocument);
  EXPECT_EQ(lUnits.Length, luInches);
  EXPECT_EQ(lUnits.Angle, auDegrees);
  EXPECT_EQ(lUnits.Time, tuDefault);
  const TKvJson lWrong = TKvJsonText::Parse(R"({"defaultUnits":"mm","stock":{}})");
  EXPECT_EQ(Outcome([&] { TKvInputJson::ReadDefaultUnits(lWrong); }),
            "EConvertError: defaultUnits: expected TJSONObject.");
  EXPECT_EQ(TKvInputJson::ReadDefaultUnits(lWrong, false), KvDefaultUnits);
  // An absent key gives a null pointer, a key with something other than an array throws; callers
  // must test the pointer before using it.
  EXPECT_EQ(TKvInputJson::FindItemArray(lDocument, "stock"), nullptr);
  ASSERT_NE(TKvInputJson::FindItemArray(lDocument, "pieces"), nullptr);
  EXPECT_EQ(Outcome([&] { TKvInputJson::FindItemArray(lWrong, "stock"); }), "Exception: Wrong format!");
  EXPECT_EQ(Outcome([&] { TKvInputJson::CheckArrayEntry((*TKvInputJson::FindItemArray(lDocument, "pieces"))[0], 0); }),
            "EConvertError: Array entry 0 must be a JSON object.");
}

class KvInputJsonModuleTest : public KvModuleTest::TModuleTest {
 protected:
  // One digit for each repository, in the order devices, bands, materials, sheets, formats. The
  // text is unambiguous while the counts stay below ten.
  std::string Counts() const {
    return std::to_string(theModule.RawDevices()->GetCount()) + std::to_string(theModule.RawBands()->GetCount()) +
           std::to_string(theModule.RawMaterials()->GetCount()) + std::to_string(theModule.RawSheets()->GetCount()) +
           std::to_string(theModule.RawFormats()->GetCount());
  }
  // One entry of each kind, tied together by ids: the material needs device 1, the stock item and
  // the piece need material 10, the piece needs veneer 501. The patch changes the material, in the
  // middle of the chain, so a failure there shows what was loaded before it and what was not.
  static TKvJson Document(const std::string& aMaterialPatch) {
    TKvJson lDocument = TKvJsonText::Parse(R"({"defaultUnits":{"length":"mm"},
        "devices":[{"id":1}],"veneers":[{"id":501,"width":22}],
        "materials":[{"id":10,"kind":"2d","thickness":18,"deviceId":1,"kerf":4}],
        "stock":[{"id":100,"materialId":10,"length":2800,"width":2070,"quantity":2}],
        "pieces":[{"id":1001,"materialId":10,"length":720,"width":560,"quantity":4,
                   "veneers":{"topVeneerId":501}}]})");
    lDocument["materials"][0].merge_patch(TKvJsonText::Parse(aMaterialPatch));
    return lDocument;
  }
};

TEST_F(KvInputJsonModuleTest, TheKindsLoadInOrderAndAFailureStopsTheLaterOnes) {
  ASSERT_EQ(Outcome([&] { TKvInputJson::LoadInput(theModule, Document("{}")); }), "ok");
  EXPECT_EQ(Counts(), "11111");
  TKvInputJson::ClearInput(theModule);
  EXPECT_EQ(Counts(), "00000");

  // Thickness 0 stops the load at the third kind. The device and the veneer stay loaded, giving
  // 11000, so a caller that wants an empty module again must call ClearInput.
  EXPECT_EQ(Outcome([&] { TKvInputJson::LoadInput(theModule, Document(R"({"thickness":0})")); }),
            "Exception: materials[0] (id 10): Material thickness must be greater than zero!");
  EXPECT_EQ(Counts(), "11000");
  TKvInputJson::ClearInput(theModule);

  // The format version, when given, is looked at before anything is loaded.
  for (const auto& [lVersion, lExpected] : std::initializer_list<std::pair<const char*, std::string>>{
           {"1", "ok"},
           {"4", "ok"},
           {"99", "EConvertError: version: input format version 99 is not supported (this engine reads 1 to 4)."},
           {"0", "EConvertError: version: input format version 0 is not supported (this engine reads 1 to 4)."},
           {"\"2\"", "EConvertError: version: expected TJSONNumber."}}) {
    SCOPED_TRACE(lVersion);
    TKvJson lDocument = Document("{}");
    // Parsing the version text keeps its JSON type: 99 becomes a number, "2" in quotes a string,
    // which is refused by type although 2 itself lies in the range.
    lDocument["version"] = TKvJsonText::Parse(lVersion);
    EXPECT_EQ(Outcome([&] { TKvInputJson::LoadInput(theModule, lDocument); }), lExpected);
    EXPECT_EQ(Counts(), lExpected == "ok" ? "11111" : "00000");
    TKvInputJson::ClearInput(theModule);
  }

  const TTempDir lDir;
  const std::string lMissing = lDir.File("missing.json");
  EXPECT_EQ(Outcome([&] { TKvInputJson::LoadInput(theModule, lMissing); }),
            "EFOpenError: Input file \"" + lMissing + "\" does not exist!");
  EXPECT_EQ(Counts(), "00000");
}

}  // namespace
