// Whole input documents of realistic jobs (tests/data) loaded as the engine loads them, and the model read back:
// counts per kind, units converted, grain and rotation rules, references between the kinds, defects and holes.
#include <gtest/gtest.h>

#include <string>

#include "Driver/uDmNxCommon.h"
#include "Input/uBandsJson.h"
#include "Input/uDevicesJson.h"
#include "Input/uFormatsJson.h"
#include "Input/uKvInputJson.h"
#include "Input/uMaterialsJson.h"
#include "Input/uSheetsJson.h"
#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Lists/uIStandardSheets.h"
#include "Interfaces/Objects/uIBand.h"
#include "Interfaces/Objects/uIBanding.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "Interfaces/Objects/uISheetDefect.h"
#include "Interfaces/Objects/uIStandardSheet.h"
#include "support/KvModelTestSupport.h"
#include "support/KvModuleTestSupport.h"

using KvModelTest::Outcome;

namespace {

// The directory macro is wrapped in std::string first, because two string literals cannot be
// joined with +.
std::string DataFile(const std::string& aName) { return std::string(ORLENT_TEST_DATA_DIR) + "/" + aName; }

// Lengths in the model count hundredths of a millimetre, and all expected numbers below are in
// that unit: 1 cm reads back as 1000 and "1875mm" as 187500. googletest builds a new fixture
// object for each test, so every test has to load its own document before it reads anything.
class InputDocumentsTest : public KvModuleTest::TModuleTest {
 protected:
  // Loads the file through the engine's path and returns the outcome.
  std::string Load(const std::string& aName) {
    // Outcome turns the result of the call into text: "ok" when it returns normally, otherwise the
    // exception class, a colon and the message. That lets one string comparison cover both
    // accepted and refused documents.
    return Outcome([&] { TKvInputJson::LoadInput(theModule, DataFile(aName)); });
  }
  // Devices, veneers, materials, stock, pieces, as "d/v/m/s/p".
  std::string Counts() const {
    // Five counts in one string let a single comparison show the whole picture when it fails.
    // "1/2/1/2/5" reads as one device, two veneers, one material, two stock items and five pieces.
    return std::to_string(theModule.RawDevices()->GetCount()) + "/" + std::to_string(theModule.RawBands()->GetCount()) +
           "/" + std::to_string(theModule.RawMaterials()->GetCount()) + "/" +
           std::to_string(theModule.RawSheets()->GetCount()) + "/" + std::to_string(theModule.RawFormats()->GetCount());
  }
  // These lookups ask the repository at every call and keep nothing. After the module is cleared
  // and loaded again they deliver the new objects, whereas a shared pointer taken earlier still
  // holds the old one.
  std::shared_ptr<IDevice> Device(std::int64_t aId) const { return theModule.RawDevices()->GetById(aId); }
  std::shared_ptr<IBand> Band(std::int64_t aId) const { return theModule.RawBands()->GetById(aId); }
  std::shared_ptr<IMaterial> Material(std::int64_t aId) const { return theModule.RawMaterials()->GetById(aId); }
  std::shared_ptr<ISheet> Sheet(std::int64_t aId) const { return theModule.RawSheets()->GetById(aId); }
  std::shared_ptr<IFormat> Piece(std::int64_t aId) const { return theModule.RawFormats()->GetById(aId); }

  // Every defect and hole of every stock item lies within its item.
  void ExpectRectsInsideTheirStock() const {
    // Walks the stock by index rather than by id, so items that no test names are checked too.
    for (std::int32_t lIndex = 0; lIndex < theModule.RawSheets()->GetCount(); ++lIndex) {
      const std::shared_ptr<ISheet> lSheet = theModule.RawSheets()->GetItems(lIndex);
      // Defects and holes share one loop, which works because both getters return the same list
      // type. The braced list holds copies of the two pointers for as long as the loop runs.
      for (const auto& lList : {lSheet->GetDefects(), lSheet->GetHoles()}) {
        for (std::int32_t lRect = 0; lRect < lList->GetCount(); ++lRect) {
          const auto lItem = lList->GetItems(lRect);
          // A failing check inside these loops would not say which rectangle it met, so the trace
          // adds the stock id and the index.
          SCOPED_TRACE("stock " + std::to_string(lSheet->GetId()) + ", rectangle " + std::to_string(lRect));
          // Size is checked apart from position, since a rectangle of zero length or width would
          // pass both bounds below.
          EXPECT_GT(lItem->GetLength(), 0u);
          EXPECT_GT(lItem->GetWidth(), 0u);
          // The sum is formed in 64 bits, so a huge position cannot wrap round to a small number
          // and pass. Equality is allowed, as a rectangle may end exactly on the edge: 150000 +
          // 15050 = 165050 on the offcut of that length.
          EXPECT_LE(std::uint64_t{lItem->GetPosX()} + lItem->GetLength(), lSheet->GetLength());
          EXPECT_LE(std::uint64_t{lItem->GetPosY()} + lItem->GetWidth(), lSheet->GetWidth());
        }
      }
    }
  }
};

TEST_F(InputDocumentsTest, CabinetJobOnChipboard) {
  // ASSERT ends the test here if the load fails, because everything below reads objects that would
  // not exist.
  ASSERT_EQ(Load("cabinet-chipboard.json"), "ok");
  EXPECT_EQ(Counts(), "1/2/1/2/5");
  // The file is read once for all kinds; every repository keeps it for its reload.
  const std::string lFile = DataFile("cabinet-chipboard.json");
  EXPECT_EQ(theModule.RawDevices()->GetFilePath(), lFile);
  EXPECT_EQ(theModule.RawBands()->GetFilePath(), lFile);
  EXPECT_EQ(theModule.RawMaterials()->GetFilePath(), lFile);
  EXPECT_EQ(theModule.RawSheets()->GetFilePath(), lFile);
  EXPECT_EQ(theModule.RawFormats()->GetFilePath(), lFile);

  const auto lDevice = Device(3);
  ASSERT_TRUE(lDevice);
  // 600 is 6 mm.
  EXPECT_EQ(lDevice->GetMinCutSize(), 600u);
  EXPECT_EQ(lDevice->GetEdgingCuts(), ecHorizontalFirst);
  EXPECT_TRUE(lDevice->GetMaxCutDepthOn());
  EXPECT_EQ(lDevice->GetMaxCutDepth(), 3u);
  EXPECT_DOUBLE_EQ(lDevice->GetReuseCost(), 0.4);

  // Veneers: lengths as numbers and as texts with their unit; colours.
  EXPECT_EQ(Band(71)->GetThickness(), 80u);
  EXPECT_EQ(Band(71)->GetWidth(), 2200u);
  EXPECT_EQ(Band(71)->GetMaxMaterialThickness(), 1900u);
  EXPECT_EQ(Band(71)->GetPreviewColor(), 0xFFFFFF);
  EXPECT_EQ(Band(72)->GetWidth(), 2200u);
  EXPECT_EQ(Band(72)->GetSurplus(), 150u);
  EXPECT_EQ(Band(72)->GetPreviewColor(), -1);

  const auto lMaterial = Material(20);
  ASSERT_TRUE(lMaterial);
  // This compares pointers, not contents: the material has to refer to the very device the
  // repository holds, and an equal copy would fail.
  EXPECT_EQ(lMaterial->GetDevice(), lDevice);
  EXPECT_EQ(lMaterial->GetKind(), mk2D);
  // 440 is a kerf of 4.4 mm, and the thickness of 1800 below is 18 mm.
  EXPECT_EQ(lMaterial->GetKerf(), 440u);
  EXPECT_EQ(lMaterial->GetThickness(), 1800u);
  EXPECT_EQ(lMaterial->GetQualityLevel(), qlSpeed);
  EXPECT_EQ(lMaterial->GetMinShorterRecycleSize(), 15000u);
  EXPECT_EQ(lMaterial->GetMinLongerRecycleSize(), 40000u);
  EXPECT_EQ(lMaterial->GetMaxShorterRecycleSize(), 100000u);
  EXPECT_EQ(lMaterial->GetPrefShorterRecycleSize(), 60000u);  // as created
  EXPECT_DOUBLE_EQ(lMaterial->GetReusableWasteExpectedUsage(), 0.4);
  EXPECT_DOUBLE_EQ(lMaterial->GetWeightOfSqM(), 12.1);
  EXPECT_DOUBLE_EQ(lMaterial->GetPricePerSqM(), 7.25);
  const auto lStandard = lMaterial->GetStandardSheets();
  // The count is asserted before Items(0) and Items(1) are read, so a shorter list ends the test
  // instead of being read past its end.
  ASSERT_EQ(lStandard->Count(), 2);
  EXPECT_EQ(lStandard->Items(0)->GetId(), 1);
  EXPECT_EQ(lStandard->Items(0)->GetEdging()->GetNorth(), 1000);
  EXPECT_EQ(lStandard->Items(1)->GetId(), 2);  // numbered by the list
  EXPECT_EQ(lStandard->Items(1)->GetLength(), 410000u);

  // The full sheet matches the first standard size: its quantity 0 is accepted.
  const auto lFull = Sheet(200);
  ASSERT_TRUE(lFull);
  EXPECT_EQ(lFull->GetMaterial(), lMaterial);
  EXPECT_TRUE(lFull->IsStandard());
  EXPECT_EQ(lFull->GetQuantity(), 0);
  EXPECT_EQ(lFull->GetPriority(), 10);
  EXPECT_EQ(lFull->GetMinEdgeDistance()->GetWest(), -1);
  EXPECT_EQ(lFull->GetPricePerSqM(), -1.0);  // not set: the material's price applies

  // The offcut: a fractional length and its defect ending exactly at the right edge; the full board has a hole.
  const auto lOffcut = Sheet(201);
  ASSERT_TRUE(lOffcut);
  // 165050 is 1650.5 mm, so the half millimetre survives the conversion to whole units.
  EXPECT_EQ(lOffcut->GetLength(), 165050u);
  EXPECT_EQ(lOffcut->GetWidth(), 90500u);
  EXPECT_EQ(lOffcut->GetPriority(), 0);
  EXPECT_EQ(lOffcut->GetDescription(), "offcut, scratched near one corner");
  EXPECT_DOUBLE_EQ(lOffcut->GetPricePerSqM(), 3.5);
  EXPECT_DOUBLE_EQ(lOffcut->GetExtractionCost(), 0.25);
  // Guards the GetItems(0) that follows.
  ASSERT_EQ(lOffcut->GetDefects()->GetCount(), 1);
  const auto lDefect = lOffcut->GetDefects()->GetItems(0);
  EXPECT_EQ(lDefect->GetPosX(), 150000u);
  EXPECT_EQ(lDefect->GetPosY(), 2000u);
  EXPECT_EQ(lDefect->GetLength(), 15050u);
  EXPECT_EQ(lDefect->GetWidth(), 6000u);
  EXPECT_EQ(lDefect->GetPosX() + lDefect->GetLength(), lOffcut->GetLength());
  EXPECT_EQ(lOffcut->GetHoles()->GetCount(), 0);
  ASSERT_EQ(lFull->GetHoles()->GetCount(), 1);
  EXPECT_EQ(lFull->GetHoles()->GetItems(0)->GetPosX(), 80000u);
  EXPECT_EQ(lFull->GetHoles()->GetItems(0)->GetLength(), 3500u);
  EXPECT_EQ(Sheet(200)->GetDefects()->GetCount(), 0);
  // Adds what the lines above leave out, such as the vertical bound: the defect ends at 2000 +
  // 6000 = 8000, well within the width of 90500.
  ExpectRectsInsideTheirStock();

  // Pieces: bands by side, priorities, group and order, weights and free data.
  const auto lSide = Piece(1);
  ASSERT_TRUE(lSide);
  EXPECT_EQ(lSide->GetMaterial(), lMaterial);
  EXPECT_EQ(lSide->GetLength(), 72000u);
  // Bands are compared by pointer as well, so a side must share the repository's veneer object. A
  // side without a band holds a null pointer.
  EXPECT_EQ(lSide->GetBanding()->GetNorth(), Band(72));
  EXPECT_EQ(lSide->GetBanding()->GetWest(), Band(71));
  EXPECT_EQ(lSide->GetBanding()->GetEast(), nullptr);
  EXPECT_EQ(lSide->GetBanding()->GetSouth(), nullptr);
  EXPECT_EQ(lSide->GetPriority(), 0);  // as created: the project decides
  EXPECT_EQ(lSide->GetWeight(), -1.0);
  EXPECT_EQ(Piece(3)->GetGroup(), 2);
  EXPECT_EQ(Piece(3)->GetOrder(), 1);
  EXPECT_EQ(Piece(4)->GetPriority(), 10);
  const auto lDoor = Piece(5);
  EXPECT_EQ(lDoor->GetPriority(), 7);
  EXPECT_DOUBLE_EQ(lDoor->GetWeight(), 4.5);
  EXPECT_DOUBLE_EQ(lDoor->GetSellingPrice(), 18.4);
  // The raw string keeps the backslash, so the expected text really contains \/ between the two
  // words. JSON permits that escape, and a parser reads it as a plain slash.
  EXPECT_EQ(lDoor->GetCustomData(), R"({"hinge":"left\/right"})");
  // Runs the same check through pointers to the four getters. The shared pointer is dereferenced
  // first because it offers no ->* operator.
  for (auto lSideOf : {&IBanding::GetNorth, &IBanding::GetSouth, &IBanding::GetWest, &IBanding::GetEast})
    EXPECT_EQ(((*lDoor->GetBanding()).*lSideOf)(), Band(72));
  // Sums the quantities over all pieces, which catches a wrong quantity that the count of five
  // pieces would not reveal.
  std::uint32_t lTotal = 0;
  for (std::int32_t lIndex = 0; lIndex < theModule.RawFormats()->GetCount(); ++lIndex)
    lTotal += theModule.RawFormats()->GetItems(lIndex)->GetQuantity();
  EXPECT_EQ(lTotal, 21u);

  // The same document handed over as one parsed object loads the same model; clearing empties every kind.
  TKvInputJson::ClearInput(theModule);
  // The zeros prove that the counts after the second load come from that load alone. From here on
  // objects are looked up anew, since lSide, lOffcut and the other locals still point to the first
  // model.
  EXPECT_EQ(Counts(), "0/0/0/0/0");
  ASSERT_EQ(Outcome([&] {
              TKvInputJson::LoadInput(theModule, TKvInputJson::LoadInputFile(DataFile("cabinet-chipboard.json")));
            }),
            "ok");
  EXPECT_EQ(Counts(), "1/2/1/2/5");
  EXPECT_EQ(Sheet(201)->GetDefects()->GetItems(0)->GetLength(), 15050u);
  EXPECT_EQ(Piece(1)->GetBanding()->GetNorth(), Band(72));

  // The hole on the offcut with its defect: that offcut goes to the guillotine algorithm, which cannot cut around
  // holes, and the load refuses it.
  TKvJson lDrilled = TKvInputJson::LoadInputFile(DataFile("cabinet-chipboard.json"));
  // The holes are copied to the second stock entry before they are erased from the first; in the
  // other order there would be nothing left to copy. Entry 0 is the full board 200 and entry 1 the
  // offcut 201, which then carries a defect and a hole together.
  lDrilled["stock"][1]["holes"] = lDrilled["stock"][0]["holes"];
  lDrilled["stock"][0].erase("holes");
  TKvInputJson::ClearInput(theModule);
  // The whole text is compared, so the exception class, the zero-based position stock[1], the id
  // and the wording are all part of what callers see. A change to any of them has to be made here
  // too.
  EXPECT_EQ(Outcome([&] { TKvInputJson::LoadInput(theModule, lDrilled); }),
            "EArgumentException: stock[1] (id 201): Guillotine does not support stock holes; remove stock.holes "
            "from stock item 201.");
}

TEST_F(InputDocumentsTest, BarJobOnALinearMaterial) {
  ASSERT_EQ(Load("bars-aluminium.json"), "ok");
  // The zero is the veneers: this job has none.
  EXPECT_EQ(Counts(), "1/0/1/2/3");

  EXPECT_EQ(Device(8)->GetMaterialKind(), mk1D);
  EXPECT_EQ(Device(8)->GetMinCutSize(), 1000u);  // 1 cm

  const auto lMaterial = Material(40);
  ASSERT_TRUE(lMaterial);
  EXPECT_EQ(lMaterial->GetKind(), mk1D);
  EXPECT_EQ(lMaterial->GetWidth(), 4000u);
  EXPECT_EQ(lMaterial->GetThickness(), 2000u);
  EXPECT_EQ(lMaterial->GetKerf(), 300u);
  EXPECT_EQ(lMaterial->GetMinLongerRecycleSize(), 50000u);
  EXPECT_DOUBLE_EQ(lMaterial->GetWeightOfMeter(), 0.86);  // grams to kilograms
  EXPECT_DOUBLE_EQ(lMaterial->GetPricePerMeter(), 6.8);

  // Bars take their width and grain from the material.
  const auto lBar = Sheet(400);
  ASSERT_TRUE(lBar);
  // 600000 is a bar of 6 m, and its width of 4000 equals the material's 40 mm.
  EXPECT_EQ(lBar->GetLength(), 600000u);
  EXPECT_EQ(lBar->GetWidth(), 4000u);
  EXPECT_EQ(lBar->GetOrnament(), oByLength);
  EXPECT_EQ(lBar->GetQuantity(), 12);
  const auto lRest = Sheet(401);
  // A unit written in the text wins over the document's own. Taken as centimetres, 1875 would have
  // become 1875000.
  EXPECT_EQ(lRest->GetLength(), 187500u);  // "1875mm" in a document written in centimetres
  EXPECT_EQ(lRest->GetPriority(), 50);
  // The edging sits at the two ends of the bar, 10 mm each, while the long north side has none.
  EXPECT_EQ(lRest->GetEdging()->GetWest(), 1000);
  EXPECT_EQ(lRest->GetEdging()->GetEast(), 1000);
  EXPECT_EQ(lRest->GetEdging()->GetNorth(), 0);

  // Expected lengths by piece id: 1250 mm, 845 mm and 310 mm.
  const std::pair<std::int64_t, std::uint32_t> lLengths[] = {{4001, 125000u}, {4002, 84500u}, {4003, 31000u}};
  for (const auto& [lId, lLength] : lLengths) {
    SCOPED_TRACE(lId);
    const auto lPiece = Piece(lId);
    ASSERT_TRUE(lPiece);
    EXPECT_EQ(lPiece->GetLength(), lLength);
    // Like the bars, the pieces have the material's width of 4000.
    EXPECT_EQ(lPiece->GetWidth(), 4000u);
    // A stock item has one grain direction, but a piece holds a set of permitted ones. OrnamentBit
    // turns the single direction into its member of that set.
    EXPECT_EQ(lPiece->GetOrnament(), OrnamentBit(oByLength));
    EXPECT_EQ(lPiece->GetRotationStep(), 1800);
  }
  EXPECT_DOUBLE_EQ(Piece(4003)->GetWeightModifier(), 0.9);
  EXPECT_EQ(Piece(4003)->GetQuantity(), 16u);
}

TEST_F(InputDocumentsTest, GrainAndRotationRules) {
  ASSERT_EQ(Load("grain-rotation.json"), "ok");
  EXPECT_EQ(Counts(), "1/0/1/2/4");

  EXPECT_EQ(Device(1)->GetDefaultRotation(), 90);
  const auto lMaterial = Material(30);
  EXPECT_TRUE(lMaterial->GetHasOrnament());
  EXPECT_TRUE(lMaterial->GetCanRotate());
  EXPECT_TRUE(lMaterial->GetCanMirror());
  EXPECT_EQ(lMaterial->GetKerf(), 320u);
  EXPECT_EQ(lMaterial->GetStandardSheets()->Items(0)->GetOrnament(), oByLength);

  EXPECT_EQ(Sheet(300)->GetOrnament(), oByLength);
  EXPECT_TRUE(Sheet(300)->IsStandard());
  // Both stock items belong to the same job yet differ in grain, so the direction is kept per item
  // and not per material.
  EXPECT_EQ(Sheet(301)->GetOrnament(), oByWidth);
  EXPECT_FALSE(Sheet(301)->IsStandard());  // turned round: another grain and size

  // One row holds what a piece must read back. theShaped records just whether a shape is present;
  // its geometry is not compared.
  struct TCase {
    std::int64_t theId;
    TOrnaments theOrnaments;
    std::uint16_t theRotationStep;
    std::uint16_t theRotation;
    bool theMirror;
    bool theShaped;
  };
  // Piece 31 accepts one grain direction and piece 32 either of two, joined with |. The cast
  // brings the result of | back to the set type, as that operator yields int for narrower integer
  // types. Piece 33 differs from the rest in being turned, mirrored and shaped, with a rotation
  // step of 0.
  const TCase lCases[] = {
      {31, OrnamentBit(oByLength), 900, 0, false, false},
      {32, static_cast<TOrnaments>(OrnamentBit(oByLength) | OrnamentBit(oByWidth)), 900, 0, false, false},
      {33, OrnamentBit(oNone), 0, 1800, true, true},
      {34, AllOrnaments, 300, 0, false, false},  // as created
  };
  for (const TCase& lCase : lCases) {
    // Names the piece id in a failure, because all rows run through the same lines.
    SCOPED_TRACE(lCase.theId);
    const auto lPiece = Piece(lCase.theId);
    ASSERT_TRUE(lPiece);
    EXPECT_EQ(lPiece->GetOrnament(), lCase.theOrnaments);
    EXPECT_EQ(lPiece->GetRotationStep(), lCase.theRotationStep);
    EXPECT_EQ(lPiece->GetRotation(), lCase.theRotation);
    EXPECT_EQ(lPiece->GetMirror(), lCase.theMirror);
    EXPECT_EQ(lPiece->GetShape() != nullptr, lCase.theShaped);
  }
}

TEST_F(InputDocumentsTest, EachRepositoryLoadsItsOwnKindFromTheFile) {
  // The repositories read the file one by one, as a reload does; each takes only its array.
  const std::string lFile = DataFile("cabinet-chipboard.json");
  // The order follows the references: a material points to its device, a stock item to its
  // material, and a piece to its material and veneers. What is pointed to is therefore loaded
  // first.
  ASSERT_EQ(Outcome([&] { theModule.RawDevices()->Load(lFile, false); }), "ok");
  ASSERT_EQ(Outcome([&] { theModule.RawBands()->Load(lFile, false); }), "ok");
  // A check halfway: it would fail if loading devices or veneers had also brought in materials,
  // stock or pieces from the same file.
  EXPECT_EQ(Counts(), "1/2/0/0/0");
  ASSERT_EQ(Outcome([&] { theModule.RawMaterials()->Load(lFile, false); }), "ok");
  ASSERT_EQ(Outcome([&] { theModule.RawSheets()->Load(lFile, false); }), "ok");
  ASSERT_EQ(Outcome([&] { theModule.RawFormats()->Load(lFile, false); }), "ok");
  EXPECT_EQ(Counts(), "1/2/1/2/5");
  EXPECT_EQ(theModule.RawFormats()->GetFilePath(), lFile);
  // Reload takes no path and depends on the one the repository kept from Load, hence the check
  // just before it.
  EXPECT_EQ(Outcome([&] { theModule.RawFormats()->Reload(); }), "ok");
  // Still five pieces, not ten: the reload replaces the contents instead of adding to them, and it
  // leaves the other four kinds as they were.
  EXPECT_EQ(Counts(), "1/2/1/2/5");
}

}  // namespace
