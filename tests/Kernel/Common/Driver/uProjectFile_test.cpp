// The project file: its identification, the exact formats record, the sheets section and the whole file read back
// field by field, and the refusal of short or crafted sections.
#include "Driver/uProjectFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "Driver/uDmNxCommon.h"
#include "Interfaces/Lists/uIBands.h"
#include "Interfaces/Lists/uIMaterials.h"
#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Objects/uIBand.h"
#include "Interfaces/Objects/uIBanding.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIProject.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uIShape.h"
#include "Interfaces/Objects/uISheetDefect.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Model/Lists/uFormats.h"
#include "Model/Lists/uSheets.h"
#include "Model/Objects/uFormat.h"
#include "Model/Objects/uProject.h"
#include "support/KvModelTestSupport.h"
#include "support/LayoutFixture.h"
#include "support/TempDir.h"
#include "uZrBinaryStream.h"

namespace {

using KvModelTest::Outcome;

// The values differ wherever a mix-up could hide: the edging is 10, 11, 12 and 13, so two swapped
// sides show up, and piece 1001 sets most optional fields while 1002 leaves them to their
// defaults. Only 1002 asks for a shape, and only sheet 101 has a defect and costs.
const char* const cInput = R"({
  "defaultUnits": {"length": "mm"},
  "devices": [{"id": 1, "title": "Saw", "materialKind": "2d", "fullCutsOnly": true, "firstCutDirection": "any"}],
  "veneers": [{"id": 501, "title": "ABS", "width": 23, "thickness": 2}],
  "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                 "canRotate": true, "canHaveStructure": true, "canBeVeneered": true}],
  "stock": [
    {"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 10, "identifier": "FULL",
     "structure": "byLength", "edging": {"left": 10, "right": 11, "top": 12, "bottom": 13}},
    {"id": 101, "materialId": 10, "length": 1200, "width": 800, "quantity": 1, "description": "offcut",
     "priority": 20, "costs": {"extractionCost": 0.3, "pricePerSqM": 4.9},
     "defects": [{"x": 100, "y": 100, "length": 50, "width": 40}]}],
  "pieces": [
    {"id": 1001, "materialId": 10, "length": 720, "width": 560, "quantity": 4, "identifier": "SIDE",
     "structure": ["byLength"], "veneers": {"topVeneerId": 501, "leftVeneerId": 501}, "color": "oak",
     "weight": 6.5, "weightModifier": 0.25, "group": 3, "order": 2, "priority": "high",
     "algorithmData": {"any": {"a": "b"}}, "previewColor": "#FF0000"},
    {"id": 1002, "materialId": 10, "length": 764, "width": 560, "quantity": 2, "description": "shaped",
     "shapeType": "rectangle", "shape": {"veneers": {"rightVeneerId": 501}}}]
})";

// Runs aWrite against an in-memory stream and returns the bytes it wrote, so a test can measure,
// cut or patch them. The cast selects the constructor that takes an output stream; the reading
// side casts to std::istream& in the same way.
std::string Bytes(const std::function<void(TZrBinaryStream&)>& aWrite) {
  std::ostringstream lOut;
  TZrBinaryStream lStream(static_cast<std::ostream&>(lOut));
  aWrite(lStream);
  return lOut.str();
}

// Compares two formats field by field. The project is left out on purpose: a file loaded into
// another model links its formats to that model's project, so the whole-file test checks that link
// separately.
void ExpectSameFormat(const IFormat& aA, const IFormat& aB) {
  EXPECT_EQ(aA.GetId(), aB.GetId());
  EXPECT_EQ(aA.GetQuantity(), aB.GetQuantity());
  EXPECT_EQ(aA.GetWidth(), aB.GetWidth());
  EXPECT_EQ(aA.GetLength(), aB.GetLength());
  EXPECT_EQ(aA.GetColor(), aB.GetColor());
  EXPECT_EQ(aA.GetIdentifier(), aB.GetIdentifier());
  EXPECT_EQ(aA.GetDescription(), aB.GetDescription());
  EXPECT_EQ(aA.GetOrnament(), aB.GetOrnament());
  EXPECT_EQ(aA.GetPriority(), aB.GetPriority());
  // This compares the linked object itself, not its contents, so the reader has to turn the stored
  // material id back into the very object held in the links. The four banding sides below work the
  // same way.
  EXPECT_EQ(aA.GetMaterial(), aB.GetMaterial());
  EXPECT_EQ(aA.GetSurplus(), aB.GetSurplus());
  EXPECT_EQ(aA.GetMargin(), aB.GetMargin());
  EXPECT_EQ(aA.GetWeight(), aB.GetWeight());
  EXPECT_EQ(aA.GetWeightModifier(), aB.GetWeightModifier());
  EXPECT_EQ(aA.GetGroup(), aB.GetGroup());
  EXPECT_EQ(aA.GetOrder(), aB.GetOrder());
  // Stops this helper when only one side has a shape, because the comparison below is entered on
  // the strength of aA alone. The caller still continues after a fatal failure here.
  ASSERT_EQ(aA.GetShape() == nullptr, aB.GetShape() == nullptr);
  if (aA.GetShape()) {
    // Loading builds a new shape object from the stored text, so the shapes are compared by
    // content through IsSame and not by address.
    EXPECT_TRUE(aA.GetShape()->IsSame(aB.GetShape()));
  }
  EXPECT_EQ(aA.GetBanding()->GetWest(), aB.GetBanding()->GetWest());
  EXPECT_EQ(aA.GetBanding()->GetNorth(), aB.GetBanding()->GetNorth());
  EXPECT_EQ(aA.GetBanding()->GetEast(), aB.GetBanding()->GetEast());
  EXPECT_EQ(aA.GetBanding()->GetSouth(), aB.GetBanding()->GetSouth());
  EXPECT_EQ(aA.GetAlgorithmData()->GetData(), aB.GetAlgorithmData()->GetData());
  EXPECT_EQ(aA.GetAlgorithmData()->GetUnits(), aB.GetAlgorithmData()->GetUnits());
  EXPECT_EQ(aA.GetPreviewColor(), aB.GetPreviewColor());
}

void ExpectSameSheet(const ISheet& aA, const ISheet& aB) {
  EXPECT_EQ(aA.GetId(), aB.GetId());
  EXPECT_EQ(aA.GetMaterial(), aB.GetMaterial());
  EXPECT_EQ(aA.GetLength(), aB.GetLength());
  EXPECT_EQ(aA.GetWidth(), aB.GetWidth());
  EXPECT_EQ(aA.GetQuantity(), aB.GetQuantity());
  EXPECT_EQ(aA.GetStackSize(), aB.GetStackSize());
  EXPECT_EQ(aA.GetOrnament(), aB.GetOrnament());
  EXPECT_EQ(aA.GetIdentifier(), aB.GetIdentifier());
  EXPECT_EQ(aA.GetDescription(), aB.GetDescription());
  // Both getters return an object with four sides, so one loop over member function pointers
  // covers the edging and the minimum edge distance.
  for (const auto lSides : {&ISheet::GetEdging, &ISheet::GetMinEdgeDistance}) {
    EXPECT_EQ(((aA.*lSides)())->GetWest(), ((aB.*lSides)())->GetWest());
    EXPECT_EQ(((aA.*lSides)())->GetNorth(), ((aB.*lSides)())->GetNorth());
    EXPECT_EQ(((aA.*lSides)())->GetEast(), ((aB.*lSides)())->GetEast());
    EXPECT_EQ(((aA.*lSides)())->GetSouth(), ((aB.*lSides)())->GetSouth());
  }
  EXPECT_EQ(aA.GetPriority(), aB.GetPriority());
  EXPECT_EQ(aA.GetCutShiftHorzLimit(), aB.GetCutShiftHorzLimit());
  EXPECT_EQ(aA.GetCutShiftVertLimit(), aB.GetCutShiftVertLimit());
  EXPECT_EQ(aA.GetExtractionCost(), aB.GetExtractionCost());
  EXPECT_EQ(aA.GetPricePerSqM(), aB.GetPricePerSqM());
  EXPECT_EQ(aA.GetCustomData(), aB.GetCustomData());
  // Has to be fatal: the loop runs up to the count of aA and would index past the end of a shorter
  // list in aB.
  ASSERT_EQ(aA.GetDefects()->GetCount(), aB.GetDefects()->GetCount());
  for (std::int32_t i = 0; i < aA.GetDefects()->GetCount(); ++i) {
    EXPECT_EQ(aA.GetDefects()->GetItems(i)->GetPosX(), aB.GetDefects()->GetItems(i)->GetPosX());
    EXPECT_EQ(aA.GetDefects()->GetItems(i)->GetWidth(), aB.GetDefects()->GetItems(i)->GetWidth());
  }
  EXPECT_EQ(aA.GetHoles()->GetCount(), aB.GetHoles()->GetCount());
}

// A new fixture object is built for each test, so the model parsed from cInput starts fresh and
// tests may change its formats and sheets without affecting one another.
class ProjectFileTest : public testing::Test {
 protected:
  // Builds the id-to-object links the section readers need to resolve the stored material and band
  // ids. The maps are members because the returned struct only points at them; as locals they
  // would be gone before the load starts. A second call refills the same two maps, so earlier
  // pointers to them stay valid.
  TProjectFileLinks Links() {
    theMaterials = {{10, theFixture.Module().Materials()->GetById(10)}};
    theBands = {{501, theFixture.Module().Bands()->GetById(501)}};
    return TProjectFileLinks{nullptr, &theMaterials, &theBands, nullptr};
  }

  TLayoutFixture theFixture{cInput};
  TProjectFileMaterialMap theMaterials;
  TProjectFileBandMap theBands;
};

TEST_F(ProjectFileTest, FormatsAndSheetsSectionsReadBackFieldByField) {
  const IFormats& lFormats = *theFixture.Module().Formats();
  const ISheets& lSheets = *theFixture.Module().Sheets();
  // The input text gives no holes and no cut shift limit, so they are set here; otherwise the
  // comparison would only see defaults on both sides.
  std::shared_ptr<ISheetDefect> lHole = theFixture.Module().Sheets()->CreateDefect();
  lHole->SetPosX(5);
  lHole->SetLength(20);
  lHole->SetWidth(30);
  lSheets.GetItems(1)->GetHoles()->Add(lHole);
  lSheets.GetItems(0)->SetCutShiftHorzLimit(7);
  lSheets.GetItems(0)->SetCustomData(R"({"x":1})");
  // 1e300 lies far outside the range of a 32-bit float, so it survives only if the weight is
  // stored at double range or wider. The minus zero on the next line tests that the sign bit is
  // kept as well.
  lFormats.GetItems(0)->SetWeight(1e300);
  lFormats.GetItems(1)->SetWeightModifier(-0.0);
  const std::string lData = Bytes([&](TZrBinaryStream& aS) {
    TProjectFile::SaveFormats(aS, lFormats);
    TProjectFile::SaveSheets(aS, lSheets);
  });

  std::istringstream lIn(lData);
  TZrBinaryStream lStream(static_cast<std::istream&>(lIn));
  TFormatsMemory lReadFormats;
  TSheetsMemory lReadSheets;
  // Sections have to be read in the order they were written, formats first, because both come from
  // one stream and each starts where the previous one ended.
  TProjectFile::LoadFormats(lStream, lReadFormats, Links());
  TProjectFile::LoadSheets(lStream, lReadSheets, Links());
  // Nothing may be left over: a reader that took fewer bytes than the writer produced would leave
  // a remainder here even if the fields looked right.
  EXPECT_EQ(lIn.peek(), std::char_traits<char>::eof());
  ASSERT_EQ(lReadFormats.GetCount(), 2);
  for (std::int32_t i = 0; i < 2; ++i) ExpectSameFormat(*lFormats.GetItems(i), *lReadFormats.GetItems(i));
  // Guards the comparison above against passing with null on both sides: piece 1001 names a band
  // for its top, so a real band has to come back.
  EXPECT_NE(lReadFormats.GetItems(0)->GetBanding()->GetNorth(), nullptr);
  // Minus zero compares equal to plain zero, so the equality check in ExpectSameFormat cannot
  // notice a lost sign; signbit can.
  EXPECT_TRUE(std::signbit(lReadFormats.GetItems(1)->GetWeightModifier()));
  ASSERT_EQ(lReadSheets.GetCount(), 2);
  for (std::int32_t i = 0; i < 2; ++i) ExpectSameSheet(*lSheets.GetItems(i), *lReadSheets.GetItems(i));
  EXPECT_EQ(lReadSheets.GetItems(1)->GetHoles()->GetCount(), 1);
}

// Pins the byte layout using a format with nothing set but its id. Every string is empty, so the
// offsets are constants that can be added up by hand.
TEST_F(ProjectFileTest, BareFormatRecordWritesMinusOnesAndAnEmptyShapeAtFullLength) {
  TFormatsMemory lFormats;
  auto lFormat = std::make_shared<TFormat>();
  lFormat->SetId(77);
  lFormats.Add(lFormat);
  const std::string lData = Bytes([&](TZrBinaryStream& aS) { TProjectFile::SaveFormats(aS, lFormats); });
  // Version and count, then the record of 137 bytes (empty strings are their 4-byte prefix).
  ASSERT_EQ(lData.size(), 6u + 137u);
  // Copies eight bytes out of the data instead of casting a pointer, because the offsets are not
  // multiples of eight; the material id, for instance, starts at 51.
  const auto lInt64At = [&](std::size_t aAt) {
    std::int64_t lValue = 0;
    std::memcpy(&lValue, lData.data() + aAt, 8);
    return lValue;
  };
  EXPECT_EQ(lInt64At(6), 77);
  EXPECT_EQ(lInt64At(6 + 8), -1);  // project
  // The section header takes 6 bytes, the format and project ids 16, then come 12 bytes, three
  // empty strings of 4 each, the ornament byte and 4 more: 6 + 16 + 12 + 12 + 1 + 4 = 51.
  const std::size_t lMaterialAt = 6 + 16 + 12 + 12 + 1 + 4;
  EXPECT_EQ(lInt64At(lMaterialAt), -1);
  // Counting on from the material id gives 51 + 8 + 8 + 20 + 4 = 91, where the shape type byte
  // stands. Its text prefix follows at 92 and the four band ids at 96, 104, 112 and 120, which are
  // written even when there is no shape.
  const std::size_t lShapeAt = lMaterialAt + 8 + 8 + 20 + 4;
  EXPECT_EQ(lData[lShapeAt], 0);
  std::int32_t lPrefix = 0;
  std::memcpy(&lPrefix, lData.data() + lShapeAt + 1, 4);
  EXPECT_EQ(lPrefix, -100);  // the empty shape text
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(lInt64At(lShapeAt + 5 + 8 * i), -1) << "band " << i;

  // An empty list still writes its header: version 65 (0x41, low byte first) and a zero count. The
  // explicit length 6 is needed because a string built from the literal alone would end at the
  // first zero byte.
  const std::string lEmpty = Bytes([&](TZrBinaryStream& aS) { TProjectFile::SaveFormats(aS, TFormatsMemory()); });
  EXPECT_EQ(lEmpty, std::string("\x41\x00\x00\x00\x00\x00", 6));
}

TEST_F(ProjectFileTest, IsMyFileRecognisesOnlyTheIdentificationAndNeverRaises) {
  TTempDir lDir;
  // The temporary ofstream is destroyed at the end of its statement, which flushes and closes the
  // file before IsMyFile opens it by the returned path.
  const auto lWrite = [&](const std::string& aName, const std::string& aBytes) {
    std::ofstream(lDir.File(aName), std::ios::binary) << aBytes;
    return lDir.File(aName);
  };
  EXPECT_TRUE(TProjectFile::IsMyFile(lWrite("a", "SSID")));
  EXPECT_TRUE(TProjectFile::IsMyFile(lWrite("b", "SSIDrest")));
  // Three bytes are too short for the identification, the next case has its four letters in
  // another order, and the last two are a missing path and a directory. Each has to give false; an
  // exception would fail the test.
  EXPECT_FALSE(TProjectFile::IsMyFile(lWrite("c", "SSI")));
  EXPECT_FALSE(TProjectFile::IsMyFile(lWrite("d", "DISS")));
  EXPECT_FALSE(TProjectFile::IsMyFile(lWrite("e", "")));
  EXPECT_FALSE(TProjectFile::IsMyFile(lDir.File("missing")));
  EXPECT_FALSE(TProjectFile::IsMyFile(lDir.Path()));
}

TEST_F(ProjectFileTest, WholeFileReadsBackIntoAnotherModel) {
  TTempDir lDir;
  auto lProject = std::make_shared<TProject>();
  lProject->SetTitle("Kitchen");
  lProject->SetDescription("left wall");
  lProject->SetPriority(prpHigh);
  lProject->SetCreateDate(45000.5);
  lProject->SetState(prsReady);
  // Only the first format gets a project, so its record holds a real project id while the second
  // keeps none.
  theFixture.Module().Formats()->GetItems(0)->SetProject(lProject);
  const std::string lFile = lDir.File("p.ssid");
  // Saving needs no material or band lists, because the records hold only ids. Loading below does
  // need them to turn those ids back into objects.
  TProjectFile::Save(lFile, {lProject, theFixture.Module().Formats(), theFixture.Module().Sheets(), nullptr, nullptr});
  EXPECT_TRUE(TProjectFile::IsMyFile(lFile));

  auto lTarget = std::make_shared<TProject>();
  auto lFormats = std::make_shared<TFormatsMemory>();
  auto lSheets = std::make_shared<TSheetsMemory>();
  // The source model's own materials and bands are passed in, which is what allows
  // ExpectSameFormat and ExpectSameSheet to compare links by identity.
  TProjectFile::Load(lFile, {lTarget, lFormats, lSheets, theFixture.Module().Materials(), theFixture.Module().Bands()});
  EXPECT_EQ(lTarget->GetTitle(), "Kitchen");
  EXPECT_EQ(lTarget->GetDescription(), "left wall");
  EXPECT_EQ(lTarget->GetPriority(), prpHigh);
  EXPECT_EQ(lTarget->GetCreateDate(), 45000.5);
  EXPECT_EQ(lTarget->GetState(), prsReady);
  ASSERT_EQ(lFormats->GetCount(), 2);
  // The loaded format has to point at the target project it was read into, not at the source
  // project whose id was written.
  EXPECT_EQ(lFormats->GetItems(0)->GetProject(), lTarget);
  for (std::int32_t i = 0; i < 2; ++i)
    ExpectSameFormat(*theFixture.Module().Formats()->GetItems(i), *lFormats->GetItems(i));
  ASSERT_EQ(lSheets->GetCount(), 2);
  for (std::int32_t i = 0; i < 2; ++i)
    ExpectSameSheet(*theFixture.Module().Sheets()->GetItems(i), *lSheets->GetItems(i));

  const std::string lOther = lDir.File("other");
  // The identification is checked before the lists are used, so null material and band lists do no
  // harm here: the load ends with the format message.
  std::ofstream(lOther, std::ios::binary) << "NOPE and more";
  EXPECT_EQ(Outcome([&] {
              TProjectFile::Load(lOther, {lTarget, lFormats, lSheets, nullptr, nullptr});
            }),
            "Exception: Wrong file format!");
}

// Each case changes the saved sections and names what reading them must raise.
TEST_F(ProjectFileTest, ShortOrCraftedSectionsAreRefusedWithAMessage) {
  const std::string lData = Bytes([&](TZrBinaryStream& aS) {
    TProjectFile::SaveFormats(aS, *theFixture.Module().Formats());
    TProjectFile::SaveSheets(aS, *theFixture.Module().Sheets());
  });
  const std::size_t lFirstRecord = 6;
  // Takes the data by value, so lData stays intact for the next case, and replaces exactly as many
  // bytes as it inserts, so the offsets after the patch do not move.
  const auto lPatch = [](std::string aData, std::size_t aAt, const std::string& aBytes) {
    aData.replace(aAt, aBytes.size(), aBytes);
    return aData;
  };
  struct TCase {
    const char* theName;
    std::string theData;
    std::string theOutcome;
  };
  // Counts are stored low byte first: these four bytes are 2147483647, the largest 32-bit count,
  // and four 0xff bytes below are -1.
  const std::string lHugeCount("\xff\xff\xff\x7f", 4);
  const std::string lNegativeCount("\xff\xff\xff\xff", 4);
  // The patches aim at the header, where the version is at 0 and the count at 2. The last case
  // ends 50 bytes into the first record, well inside it, since a record takes 137 bytes even with
  // empty strings.
  const TCase lCases[] = {
      {"empty", "", "EZrBinaryStream: Error reading file!"},
      {"version only", lData.substr(0, 2), "EZrBinaryStream: Error reading file!"},
      {"old version", lPatch(lData, 0, std::string("\x40\x00", 2)), "Exception: Wrong module version!"},
      {"huge format count", lPatch(lData, 2, lHugeCount), "EZrBinaryStream: Error reading file!"},
      {"negative format count", lPatch(lData, 2, lNegativeCount), "EZrBinaryStream: Error reading file!"},
      {"cut in a record", lData.substr(0, lFirstRecord + 50), "EZrBinaryStream: Error reading file!"},
  };
  for (const TCase& lCase : lCases) {
    // Each case gets its own stream and empty lists, so a load that stopped halfway leaves nothing
    // behind for the next one.
    std::istringstream lIn(lCase.theData);
    TZrBinaryStream lStream(static_cast<std::istream&>(lIn));
    TFormatsMemory lFormats;
    TSheetsMemory lSheets;
    EXPECT_EQ(Outcome([&] {
                TProjectFile::LoadFormats(lStream, lFormats, Links());
                TProjectFile::LoadSheets(lStream, lSheets, Links());
              }),
              lCase.theOutcome)
        << lCase.theName;
  }

  // Every cut short of the whole raises; none allocates or crashes.
  for (std::size_t lSize = 0; lSize < lData.size(); ++lSize) {
    // One of these cuts falls exactly between the two sections. There the formats load completely
    // and it is LoadSheets that has to raise, which is why both readers run inside one Outcome.
    std::istringstream lIn(lData.substr(0, lSize));
    TZrBinaryStream lStream(static_cast<std::istream&>(lIn));
    TFormatsMemory lFormats;
    TSheetsMemory lSheets;
    EXPECT_NE(Outcome([&] {
                TProjectFile::LoadFormats(lStream, lFormats, Links());
                TProjectFile::LoadSheets(lStream, lSheets, Links());
              }),
              "ok")
        << lSize;
  }
}

TEST_F(ProjectFileTest, UnknownShapeTypeOrnamentAndUnitsAreRefused) {
  TFormatsMemory lOne;
  auto lFormat = std::make_shared<TFormat>();
  lFormat->SetId(5);
  lOne.Add(lFormat);
  const std::string lData = Bytes([&](TZrBinaryStream& aS) { TProjectFile::SaveFormats(aS, lOne); });
  // The bare record has the same fixed offsets as in the layout test: the ornament byte is at 46,
  // the shape type at 91 and the units start at 132.
  const std::size_t lOrnamentAt = 6 + 16 + 12 + 12;
  const std::size_t lShapeAt = lOrnamentAt + 1 + 4 + 8 + 8 + 20 + 4;
  const std::size_t lUnitsAt = lShapeAt + 1 + 4 + 32 + 4;
  struct TCase {
    std::size_t theAt;
    char theByte;
    const char* theOutcome;
  };
  // Each case overwrites one byte and keeps the length, so the refusal comes from the value and
  // not from missing data. The rectangle case uses a known type, but the record holds no shape
  // text to build it from.
  const TCase lCases[] = {
      {lShapeAt, 100, "Exception: Unknown shape type!"},
      {lShapeAt, static_cast<char>(stRectangle), "Exception: Failed to load shape from string!"},  // empty text
      {lOrnamentAt, 8, "Exception: Unknown ornament!"},
      {lUnitsAt + 2, 99, "Exception: Unknown units!"},
  };
  for (const TCase& lCase : lCases) {
    std::string lCrafted = lData;
    lCrafted[lCase.theAt] = lCase.theByte;
    std::istringstream lIn(lCrafted);
    TZrBinaryStream lStream(static_cast<std::istream&>(lIn));
    TFormatsMemory lFormats;
    // The cases have no names, so a failure prints the patched offset instead; 46, 91 and 134 lead
    // back to ornament, shape type and units.
    EXPECT_EQ(Outcome([&] { TProjectFile::LoadFormats(lStream, lFormats, Links()); }), lCase.theOutcome) << lCase.theAt;
  }
}

}  // namespace
