/*
 * Pins down how TBandsJson turns the "veneers" array of a JSON document into bands, from parsed
 * text and from a file. A test hands a document to Load inside Outcome, which gives "ok" or the
 * exception's class and message as one string, and then reads the bands left in the repository.
 * Entries are added one after another, so a failure keeps the bands read before it. Reload takes
 * no path: it works from the one an earlier Load was given.
 */
#include "Input/uBandsJson.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/KvModelTestSupport.h"
#include "support/TempDir.h"

using KvModelTest::Outcome;

namespace {

std::vector<int64_t> Ids(const TBandsJson& aBands) {
  std::vector<int64_t> lIds;
  for (int32_t i = 0; i < aBands.GetCount(); ++i) lIds.push_back(aBands.GetItems(i)->GetId());
  return lIds;
}

// An error text carries the entry's index, and its id once that could be read: veneers[0] for an
// entry without an id, veneers[1] (id 2) for one with it.
TEST(BandsJsonTest, MalformedVeneersFailWithTheirMessageAndKeepTheVeneersBefore) {
  struct TCase {
    const char* theDocument;
    const char* theOutcome;
    std::vector<int64_t> theKept;
  };
  const TCase lCases[] = {
      {R"({})", "ok", {}},
      {R"({"veneers":{}})", "Exception: Wrong format!", {}},
      // Entries that are not objects are skipped; a "defaultUnits" that is not an object is ignored.
      {R"({"defaultUnits":[],"veneers":[{"id":1},42,{"id":2}]})", "ok", {1, 2}},
      {R"({"veneers":[{"title":"no id"}]})", "Exception: veneers[0]: Veneer ID must be larger than zero!", {}},
      {R"({"veneers":[{"id":3},{"id":3}]})",
       "EArgumentException: veneers[1] (id 3): Duplicate or out-of-range ID 3.",
       {3}},
      {R"({"veneers":[{"id":9223372036854775807}]})",
       "EArgumentException: veneers[0] (id 9223372036854775807): Duplicate or out-of-range ID 9223372036854775807.",
       {}},
      {R"({"veneers":[{"id":1},{"id":2,"width":-1}]})",
       "EConvertError: veneers[1] (id 2): width: length must not be negative.",
       {1}},
      {R"({"veneers":[{"id":2,"maxMaterialThickness":-1}]})",
       "EConvertError: veneers[0] (id 2): maxMaterialThickness: length must not be negative.",
       {}},
      {R"({"veneers":[{"id":2,"thickness":"-1mm"}]})",
       "EConvertError: veneers[0] (id 2): thickness: length must not be negative.",
       {}},
      {R"({"veneers":[{"id":2,"surplus":-0.5}]})",
       "EConvertError: veneers[0] (id 2): surplus: length must not be negative.",
       {}},
      {R"({"veneers":[{"id":2,"previewColor":"red"}]})",
       "EConvertError: veneers[0] (id 2): previewColor: expected color in #rrggbb form, \"none\", or \"random\".",
       {}},
      {R"({"veneers":[{"id":2,"title":[]}]})", "EConvertError: veneers[0] (id 2): title: expected TJSONString.", {}},
  };
  for (const TCase& lCase : lCases) {
    // A fresh repository for each case: ids such as 1 and 2 recur in the table and would otherwise
    // be refused as duplicates.
    TBandsJson lBands;
    EXPECT_EQ(Outcome([&] { lBands.Load(TKvJsonText::Parse(lCase.theDocument), false); }), lCase.theOutcome)
        << lCase.theDocument;
    EXPECT_EQ(Ids(lBands), lCase.theKept) << lCase.theDocument;
  }
}

TEST(BandsJsonTest, EveryKeyIsReadInTheDocumentsUnits) {
  TBandsJson lBands;
  ASSERT_EQ(Outcome([&] {
              lBands.Load(TKvJsonText::Parse(R"({"defaultUnits":{"length":"cm"},"veneers":[
      {"id":4,"title":"Oak","width":2.2,"maxMaterialThickness":"25mm","thickness":0.1,"surplus":"2mm",
       "previewColor":"#FF0000"},
      {"id":9,"previewColor":"none"},{"id":2,"previewColor":"random"}]})"),
                          false);
            }),
            "ok");
  const IBand& lOak = *lBands.GetById(4);
  EXPECT_EQ(lOak.GetTitle(), "Oak");
  // One centimetre is stored as 1000 and one millimetre as 100. The bare 2.2 takes the document's
  // cm and gives 2200; "25mm" brings its own unit and gives 2500.
  EXPECT_EQ(lOak.GetWidth(), 2200u);
  EXPECT_EQ(lOak.GetMaxMaterialThickness(), 2500u);
  EXPECT_EQ(lOak.GetThickness(), 100u);
  EXPECT_EQ(lOak.GetSurplus(), 200u);
  // Red is the highest of the three bytes: 255 * 65536 = 16711680. The words "none" and "random"
  // become -1 and -2, which no #rrggbb value can produce.
  EXPECT_EQ(lOak.GetPreviewColor(), 16711680);
  EXPECT_EQ(lBands.GetById(9)->GetPreviewColor(), -1);
  EXPECT_EQ(lBands.GetById(2)->GetPreviewColor(), -2);
  EXPECT_EQ(lBands.GetById(9)->GetWidth(), 0u);
  EXPECT_TRUE(lBands.GetChanged());
  // The id counter moves past a loaded id above it.
  ASSERT_EQ(Outcome([&] { lBands.Load(TKvJsonText::Parse(R"({"veneers":[{"id":30000000000}]})"), false); }), "ok");
  const auto lNew = lBands.CreateBand();
  lBands.Add(lNew);
  EXPECT_EQ(lNew->GetId(), 30000000001);
}

TEST(BandsJsonTest, FilesLoadAndReloadAndAMissingFileFails) {
  const TTempDir lDir;
  const std::filesystem::path lPath = lDir.File("input.json");
  // The temporary stream dies at the end of the statement, which flushes and closes the file
  // before Load opens it.
  std::ofstream(lPath, std::ios::binary) << R"({"veneers":[{"id":1},{"id":2}]})";
  TBandsJson lBands;
  ASSERT_EQ(Outcome([&] { lBands.Load(lPath.string(), false); }), "ok");
  EXPECT_EQ(Ids(lBands), (std::vector<int64_t>{1, 2}));
  std::ofstream(lPath, std::ios::binary | std::ios::trunc) << R"({"veneers":[{"id":7}]})";
  ASSERT_EQ(Outcome([&] { lBands.Reload(); }), "ok");
  EXPECT_EQ(Ids(lBands), (std::vector<int64_t>{7}));
  std::filesystem::remove(lPath);
  // Reload drops the old bands before it finds the file missing, so id 7 is gone as well.
  EXPECT_EQ(Outcome([&] { lBands.Reload(); }), "EFOpenError: Input file \"" + lPath.string() + "\" does not exist!");
  EXPECT_EQ(lBands.GetCount(), 0);
}

}  // namespace
