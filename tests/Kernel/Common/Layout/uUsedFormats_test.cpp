/*
 * Checks the list of pieces placed on a sheet: its measures, its storage and its stream format. An
 * entry refers to a shared format, or to none yet, and adds a position, a rotation in tenths of a
 * degree and a mirror flag. The material passed to a measuring call decides whether outlines or
 * boxes count. DetachFormats, RemapFormats and Load connect entries with formats by id through a
 * map. Placements and LoadOutcome turn entries and failures into strings that can be compared.
 */
#include "Layout/uUsedFormats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Base/uKvTools.h"
#include "Model/Lists/uFormats.h"
#include "Model/Lists/uKvRepository.h"
#include "Model/Objects/uDevice.h"
#include "Model/Objects/uFormat.h"
#include "Model/Objects/uMaterial.h"
#include "Model/Objects/uProject.h"
#include "Shapes/uKvAnyShape.h"
#include "support/KvModelTestSupport.h"
#include "uZrBinaryStream.h"

using KvModelTest::Outcome;

namespace {

// Positions and sizes are in hundredths of a millimetre, so 800 mm is held as 80000.
constexpr std::int32_t mm = 100;

std::shared_ptr<TMaterial> SheetMaterial(bool aAnyShapes) {
  auto lDevice = std::make_shared<TDevice>();
  lDevice->SetCanCutAnyShapes(aAnyShapes);
  auto lMaterial = std::make_shared<TMaterial>();
  lMaterial->SetKind(mk2D);
  lMaterial->SetDevice(lDevice);
  return lMaterial;
}

std::shared_ptr<TFormat> Piece(const std::shared_ptr<IMaterial>& aMaterial, std::int64_t aId, std::uint32_t aLength,
                               std::uint32_t aWidth) {
  auto lFormat = std::make_shared<TFormat>();
  lFormat->SetId(aId);
  lFormat->SetMaterial(aMaterial);
  lFormat->SetLength(aLength);
  lFormat->SetWidth(aWidth);
  lFormat->SetQuantity(5);
  return lFormat;
}

// The ten pieces of a 2800 x 2070 sheet in three strips (millimetres): A 800x700, B 800x700, C 1000x700 on top;
// D and E 1200x600 in the middle, D made as a 600 x 1200 piece turned a quarter; F..I 600x600 and J 400x600
// (J made as 600 x 400 and turned three quarters) at the bottom.
struct TTenPieces {
  std::shared_ptr<TMaterial> theMaterial = SheetMaterial(false);
  std::vector<std::shared_ptr<TFormat>> theFormats;
  TUsedFormats theList;

  TTenPieces() {
    const auto lAdd = [&](std::int64_t aId, std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth,
                          std::uint16_t aRotation) {
      // The size is that of the unturned piece, while the position is the upper left corner after
      // turning. Piece 4 is 600 x 1200 at (0, 700), turned a quarter, and covers x 0 to 1200 and y
      // 700 to 1300.
      theFormats.push_back(Piece(theMaterial, aId, aLength * mm, aWidth * mm));
      theList.Add(theFormats.back(), aX * mm, aY * mm, aRotation, false);
    };
    lAdd(1, 0, 0, 800, 700, 0);
    lAdd(2, 800, 0, 800, 700, 0);
    lAdd(3, 1600, 0, 1000, 700, 0);
    lAdd(4, 0, 700, 600, 1200, 900);
    lAdd(5, 1200, 700, 1200, 600, 0);
    for (std::int32_t i = 0; i < 4; ++i) lAdd(6 + i, i * 600, 1300, 600, 600, 0);
    lAdd(10, 2400, 1300, 600, 400, 2700);
  }
};

TEST(TUsedFormatsTest, TenPiecesOnASheetAsWorkedOut) {
  TTenPieces lLayout;
  const TUsedFormats& lList = lLayout.theList;
  ASSERT_EQ(lList.Count(), 10);
  // 2 x 560000 + 700000 + 2 x 720000 + 4 x 360000 + 240000 = 4940000 square millimetres. Times 100
  // x 100 this is 49.4 billion, beyond 32 bits, hence the LL.
  EXPECT_EQ(lList.CalcField(), 4940000LL * mm * mm);
  // 2 x (800 + 700) twice, 2 x 1700, 2 x 1800 twice, 4 x 2 x 1200, 2 x 1000.
  EXPECT_DOUBLE_EQ(lList.CalcPerimeter(lLayout.theMaterial), 28200.0 * mm);
  std::int32_t l = -1, t = -1, r = -1, b = -1;
  // The right edge comes from piece J, 2400 + 400, and the bottom from the last strip, 1300 + 600.
  // The box encloses the pieces and not the whole sheet, which is 2070 wide.
  lList.CalcBoundingBox(lLayout.theMaterial, l, t, r, b);
  EXPECT_EQ(fmt::format("{} {} {} {}", l, t, r, b), fmt::format("0 0 {} {}", 2800 * mm, 1900 * mm));

  EXPECT_EQ(lList.CalcItemBounds(lLayout.theMaterial, 3), (TRectBounds{0, 700 * mm, 1200 * mm, 1300 * mm}));
  EXPECT_EQ(lList.CalcItemBounds(lLayout.theMaterial, 9), (TRectBounds{2400 * mm, 1300 * mm, 2800 * mm, 1900 * mm}))
      << "three quarter turns exchange length and width";
  for (std::int32_t i = 0; i < lList.Count(); ++i) EXPECT_TRUE(lList.IsItemBoundsExact(i)) << i;

  // Half a quarter turn takes the outline: the 600 x 600 piece F turned 45 degrees is 600 x sqrt(2) wide.
  TUsedFormats lTurned(lList);
  lTurned.GetItem(5)->theRotation = 450;
  EXPECT_FALSE(lTurned.IsItemBoundsExact(5));
  const TRectBounds lBox = lTurned.CalcItemBounds(lLayout.theMaterial, 5);
  // The turned outline is shifted so that its box starts at the stored position; a plain turn
  // about the corner would push part of it to the left of x 0.
  EXPECT_EQ(lBox.Left, 0);
  EXPECT_EQ(lBox.Top, 1300 * mm);
  EXPECT_NEAR(lBox.Right, 84853, 1);
  EXPECT_NEAR(lBox.Bottom - lBox.Top, 84853, 1);
  // The layout's box takes the turned piece by its outline and the others by their exact bounds.
  lTurned.CalcBoundingBox(lLayout.theMaterial, l, t, r, b);
  EXPECT_EQ(fmt::format("{} {} {}", l, t, r), fmt::format("0 0 {}", 2800 * mm));
  // The turned piece F now reaches furthest down, to 1300 + 848.53 = 2148.53 mm, past the 1900 of
  // the other pieces.
  EXPECT_EQ(b, lBox.Bottom);

  lTurned.Offset(10, -20);
  EXPECT_EQ(lTurned.GetItem(0)->thePosX, 10);
  EXPECT_EQ(lTurned.GetItem(0)->thePosY, -20);
  EXPECT_EQ(lList.GetItem(0)->thePosX, 0) << "a copy is a copy";

  std::int32_t lEmpty[4] = {1, 1, 1, 1};
  TUsedFormats().CalcBoundingBox(lLayout.theMaterial, lEmpty[0], lEmpty[1], lEmpty[2], lEmpty[3]);
  EXPECT_EQ(fmt::format("{}", fmt::join(lEmpty, " ")), "0 0 0 0");
}

// In true-shape mode the perimeter runs along the outline and outlines keep their offset.
TEST(TUsedFormatsTest, TrueShapeModeMeasuresAlongTheOutline) {
  const auto lPlain = SheetMaterial(false);
  const auto lTrue = SheetMaterial(true);
  auto lShape = std::make_shared<TKvAnyShape>();
  lShape->SetPath("M0,0 L300,0 L0,400 Z");
  const auto lTriangle = Piece(lTrue, 3, 10, 10);
  lTriangle->SetShape(lShape);
  TUsedFormats lList;
  lList.Add(lTriangle, 1000, 2000, 0, false);
  // The sides 300, 400 and 500 make 1200 along the outline, while the box gives 2 x (300 + 400) =
  // 1400. List and piece are the same in both calls, so the mode follows the material passed in
  // and not the piece's own.
  EXPECT_NEAR(lList.CalcPerimeter(lTrue), 1200.0, 1e-3);
  EXPECT_NEAR(lList.CalcPerimeter(lPlain), 1400.0, 1e-3);
  EXPECT_FALSE(lList.IsItemBoundsExact(0)) << "an any-shape takes the outline";
  EXPECT_EQ(lList.CalcItemBounds(lTrue, 0), (TRectBounds{1000, 2000, 1300, 2400}));

  EXPECT_TRUE(IsTrueShapeMode(lTrue));
  EXPECT_FALSE(IsTrueShapeMode(lPlain));
  EXPECT_FALSE(IsTrueShapeMode(nullptr));
  auto lBar = std::make_shared<TMaterial>();
  lBar->SetKind(mk1D);
  EXPECT_FALSE(IsTrueShapeMode(lBar)) << "no device";
  auto lSlants = std::make_shared<TDevice>();
  lSlants->SetCanCutSlants(true);
  lBar->SetDevice(lSlants);
  EXPECT_TRUE(IsTrueShapeMode(lBar));
}

TEST(TUsedFormatsTest, CopiesHoldOneReferencePerEntry) {
  const auto lMaterial = SheetMaterial(false);
  const auto lFormat = Piece(lMaterial, 1, 100, 100);
  // The test's own pointer already holds a reference, so later counts are taken relative to this
  // base. Each filled entry has to add exactly one: with too few the format would be freed while
  // still in use, with too many it would never be freed.
  const long lBase = lFormat.use_count();
  TUsedFormats lEmpty;
  EXPECT_EQ(TUsedFormats(lEmpty).Capacity(), 0);
  TUsedFormats lList;
  for (int i = 0; i < 5; ++i) lList.Add(lFormat, i, 0, 0, false);
  EXPECT_EQ(lList.Capacity(), CalcGrowCapacity(1, sizeof(TUsedFormat)));
  EXPECT_EQ(lFormat.use_count(), lBase + 5);
  {
    const TUsedFormats lCopy(lList);
    EXPECT_EQ(lCopy.Capacity(), 32);
    EXPECT_EQ(lCopy.Count(), 5);
    EXPECT_EQ(lFormat.use_count(), lBase + 10);
  }
  EXPECT_EQ(lFormat.use_count(), lBase + 5);
  lList.Delete(0);
  EXPECT_EQ(lFormat.use_count(), lBase + 4);
  EXPECT_EQ(lList.GetItem(0)->thePosX, 1);
  // A null format releases the old reference but keeps the entry, so the list still counts 4
  // entries while only 3 of them hold the format.
  lList.Replace(0, nullptr, 7, 8, 900, true);
  EXPECT_EQ(lFormat.use_count(), lBase + 3);
  TUsedFormats lOther;
  lOther.Add(lFormat, 0, 0, 0, false);
  // lOther gives up its own reference and takes one for each of the 3 filled entries, so the two
  // lists hold 3 + 3 = 6. The null entry is copied without a reference.
  lOther.Assign(lList);
  EXPECT_EQ(lOther.Count(), 4);
  EXPECT_EQ(lFormat.use_count(), lBase + 6);
  // Source and target are the same list here, so releasing the target first would lose the entries
  // to be copied.
  lOther.Assign(lOther);
  EXPECT_EQ(lOther.Count(), 4);
  lList.Clear(false);
  EXPECT_EQ(lFormat.use_count(), lBase + 3);
  EXPECT_GT(lList.Capacity(), 0);
  lList.Clear(true);
  EXPECT_EQ(lList.Capacity(), 0);
}

TEST(TUsedFormatsTest, EmptyEntriesAreMadeAndFilledLater) {
  const auto lFormat = Piece(SheetMaterial(false), 1, 100, 100);
  TUsedFormats lList;
  lList.Add(lFormat, 1, 0, 0, false);
  lList.Add(lFormat, 2, 0, 0, false);
  lList.Add(lFormat, 3, 0, 0, false);
  // The entry at index 1 gives way to one empty entry: the x positions 1, 2, 3 become 1, empty, 3.
  lList.DeleteAndInsertEmpty(1, 1);
  EXPECT_EQ(lList.Count(), 3);
  EXPECT_EQ(lList.GetItem(1)->theFormat, nullptr);
  EXPECT_EQ(lList.GetItem(1)->thePosX, 0);
  // Now the first entry gives way to three empty ones, which moves the others up by two: the
  // earlier empty entry goes to index 3 and the one at x 3 to index 4.
  lList.DeleteAndInsertEmpty(0, 3);
  EXPECT_EQ(lList.Count(), 5);
  EXPECT_EQ(lList.GetItem(3)->theFormat, nullptr);
  EXPECT_EQ(lList.GetItem(4)->thePosX, 3);
  EXPECT_EQ(lList.AddMore(2), 5);
  EXPECT_EQ(lList.Count(), 7);
  lList.Replace(6, lFormat, 9, 9, 0, false);
  EXPECT_EQ(lList.CalcField(), 2 * 10000) << "entries not yet filled count nothing";

  // A count below 1 is refused, and so is one that would take the total past the 32-bit range, as
  // 7 + 2147483647 does. The check comes before the list is touched, which the unchanged count
  // below confirms.
  EXPECT_EQ(Outcome([&] { lList.DeleteAndInsertEmpty(0, 0); }), "EArgumentOutOfRangeException: aCount");
  EXPECT_EQ(Outcome([&] { lList.AddMore(-1); }), "EArgumentOutOfRangeException: aCount");
  EXPECT_EQ(Outcome([&] { lList.AddMore(2147483647); }), "EArgumentOutOfRangeException: aCount");
  EXPECT_EQ(Outcome([&] { lList.DeleteAndInsertEmpty(0, 2147483647); }), "EArgumentOutOfRangeException: aCount");
  EXPECT_EQ(lList.Count(), 7) << "unchanged after the failures";
  for (const auto& lCall : std::vector<std::function<void()>>{[&] { lList.GetItem(7); }, [&] { lList.Delete(-1); },
                                                              [&] { lList.Replace(7, lFormat, 0, 0, 0, false); },
                                                              [&] { lList.DeleteAndInsertEmpty(7, 1); }})
    EXPECT_EQ(Outcome(lCall), "EAssertionFailed: Assertion failure (Kernel/Common/uUsedFormats)");
}

TEST(TUsedFormatsTest, ColourOfAPlacement) {
  EXPECT_EQ(UsedFormatColor(-7), 0xFFB8F2E6u);
  EXPECT_EQ(UsedFormatColor(7), 0xFFB8F2E6u);
  EXPECT_EQ(UsedFormatColor(45), 0xFFFFD6A5u);
  EXPECT_EQ(UsedFormatColor(0), 0xFFB3E0DCu);
  EXPECT_EQ(UsedFormatColor(-20), 0xFFB3E0DCu);
}

TEST(TUsedFormatsTest, RemapAndDetachRebindTheFormats) {
  const auto lMaterial = SheetMaterial(false);
  auto lProject = std::make_shared<TProject>();
  lProject->SetId(42);
  const auto lA = Piece(lMaterial, 11, 100, 100);
  lA->SetProject(lProject);
  lA->SetProcessedQuantity(3);
  const auto lB = Piece(lMaterial, 12, 200, 100);
  TUsedFormats lList;
  lList.Add(lA, 0, 0, 0, false);
  lList.Add(lB, 100, 0, 0, false);
  lList.Add(lA, 300, 0, 900, true);

  auto lFormats = std::make_shared<TFormatsMemory>();
  TFormatMap lFormatMap;
  TProjectMap lProjectMap;
  // Each distinct format is copied once and the entries are switched to the copies, so items 0 and
  // 2 share one copy of piece 11. Its quantity becomes the 2 placements, not the 5 of the source,
  // and the processed quantity goes from 3 back to 0.
  lList.DetachFormats(lFormats, lFormatMap, lProjectMap);
  ASSERT_EQ(lFormats->GetCount(), 2);
  ASSERT_EQ(lFormatMap.size(), 2u);
  const std::shared_ptr<IFormat> lCopyA = lFormatMap.at(11);
  EXPECT_NE(lCopyA, lA);
  EXPECT_EQ(lCopyA->GetId(), 11);
  EXPECT_EQ(lCopyA->GetQuantity(), 2u) << "one per placement";
  EXPECT_EQ(lCopyA->GetProcessedQuantity(), 0u);
  EXPECT_EQ(lCopyA->GetLength(), 100u);
  // Piece 12 has no project, so project 42 is the only one copied, and the copy of piece 11 points
  // to the copied project.
  ASSERT_EQ(lProjectMap.size(), 1u);
  EXPECT_NE(lProjectMap.at(42), lProject);
  EXPECT_EQ(lCopyA->GetProject(), lProjectMap.at(42));
  EXPECT_EQ(lFormatMap.at(12)->GetProject(), nullptr);
  EXPECT_EQ(lList.GetItem(0)->theFormat, lCopyA);
  EXPECT_EQ(lList.GetItem(2)->theFormat, lCopyA);
  EXPECT_EQ(lA->GetQuantity(), 5u) << "the source stays as it was";

  TFormatMap lBack{{11, lA}, {12, lB}};
  lList.RemapFormats(lBack);
  EXPECT_EQ(lList.GetItem(0)->theFormat, lA);
  EXPECT_EQ(lList.GetItem(1)->theFormat, lB);
  lBack.erase(12);
  EXPECT_EQ(Outcome([&] { lList.RemapFormats(lBack); }), "Exception: Piece not found in map!");
}

// Writes one entry as in #7@30,40r900m: piece 7 at (30, 40), turned 90 degrees and mirrored. Each
// entry must have a format, because the id is read through it, so lists with empty entries cannot
// be passed here.
std::string Placements(const TUsedFormats& aList) {
  std::string lResult;
  for (std::int32_t i = 0; i < aList.Count(); ++i) {
    const TUsedFormat* e = aList.GetItem(i);
    lResult += fmt::format("{}#{}@{},{}r{}{}", i ? " " : "", e->theFormat->GetId(), e->thePosX, e->thePosY,
                           e->theRotation, e->theMirrored ? "m" : "");
  }
  return lResult;
}

std::string Stream(std::uint16_t aVersion, const std::function<void(TZrBinaryStream&)>& aBody) {
  std::stringstream lStream;
  TZrBinaryStream lWriter(static_cast<std::ostream&>(lStream));
  lWriter.WriteModuleVersion(aVersion);
  aBody(lWriter);
  return lStream.str();
}

std::string LoadOutcome(TUsedFormats& aList, const std::string& aBytes, const TFormatMap& aMap) {
  std::stringstream lStream(aBytes);
  TZrBinaryStream lReader(static_cast<std::istream&>(lStream));
  return Outcome([&] { EXPECT_TRUE(aList.Load(lReader, aMap)); });
}

TEST(TUsedFormatsTest, SaveAndLoadRestoreEveryPlacement) {
  TTenPieces lLayout;
  lLayout.theList.GetItem(2)->theMirrored = true;
  lLayout.theList.GetItem(7)->theRotation = 1800;
  lLayout.theList.GetItem(8)->thePosX = -5;
  std::stringstream lStream;
  TZrBinaryStream lWriter(static_cast<std::ostream&>(lStream));
  EXPECT_TRUE(lLayout.theList.Save(lWriter));
  TFormatMap lMap;
  for (const auto& lFormat : lLayout.theFormats) lMap[lFormat->GetId()] = lFormat;
  TUsedFormats lLoaded;
  lLoaded.Add(lLayout.theFormats[0], 1, 1, 1, true);
  EXPECT_EQ(LoadOutcome(lLoaded, lStream.str(), lMap), "ok");
  EXPECT_EQ(Placements(lLoaded), Placements(lLayout.theList));
  EXPECT_EQ(lLoaded.GetItem(0)->theFormat, lLayout.theFormats[0]);
  // 2 + 4 + 10 x (8 + 4 + 4 + 2 + 1) bytes.
  EXPECT_EQ(lStream.str().size(), 196u);
}

TEST(TUsedFormatsTest, LoadReadsTheOlderLayouts) {
  const auto lMaterial = SheetMaterial(false);
  const TFormatMap lMap{{7, Piece(lMaterial, 7, 100, 50)}};
  struct TCase {
    std::uint16_t theVersion;
    std::string theExpected;
  };
  const auto lWrite = [](std::uint16_t aVersion) {
    return Stream(aVersion, [aVersion](TZrBinaryStream& s) {
      s.WriteInteger(1);
      // Both forms of the id take eight bytes; in the older one the second integer holds the 7.
      if (aVersion <= 28) {
        s.WriteInteger(0);
        s.WriteInteger(7);
      } else {
        s.WriteInt64(7);
      }
      s.WriteInteger(3);  // y before version 32, else x
      s.WriteInteger(4);
      // Up to version 54 a Boolean stands for a quarter turn, so true is read as 900. From 55 the
      // angle itself is stored, which makes 2700 possible.
      if (aVersion <= 54) {
        s.WriteBoolean(true);
        if (aVersion >= 41) s.WriteBoolean(true);
      } else {
        s.WriteWord(2700);
        s.WriteBoolean(true);
      }
    });
  };
  // The stored 3 and 4 are multiplied by 100 in version 5, by 10 from 12 to 54 and by 1 from 55.
  // Version 30 still reads y first and gets (40, 30), while version 32 reads x first and gets (30,
  // 40).
  for (const TCase& lCase :
       {TCase{5, "#7@400,300r900"}, TCase{12, "#7@40,30r900"}, TCase{28, "#7@40,30r900"}, TCase{30, "#7@40,30r900"},
        TCase{32, "#7@30,40r900"}, TCase{40, "#7@30,40r900"}, TCase{41, "#7@30,40r900m"}, TCase{54, "#7@30,40r900m"},
        TCase{55, "#7@3,4r2700m"}, TCase{65, "#7@3,4r2700m"}}) {
    SCOPED_TRACE(lCase.theVersion);
    TUsedFormats lList;
    EXPECT_EQ(LoadOutcome(lList, lWrite(lCase.theVersion), lMap), "ok");
    EXPECT_EQ(Placements(lList), lCase.theExpected);
  }
  for (const std::uint16_t lVersion : {4, 13, 19, 66}) {
    SCOPED_TRACE(lVersion);
    TUsedFormats lList;
    lList.Add(lMap.at(7), 0, 0, 0, false);
    EXPECT_EQ(LoadOutcome(lList, lWrite(lVersion), lMap), "Exception: Wrong module version!");
    EXPECT_EQ(lList.Count(), 0) << "cleared before the version is read";
  }

  // A format missing from the map ends the load; what was read before stays.
  const std::string lTwo = Stream(65, [](TZrBinaryStream& s) {
    s.WriteInteger(2);
    for (const std::int64_t lId : {7, 8}) {
      s.WriteInt64(lId);
      s.WriteInteger(1);
      s.WriteInteger(2);
      s.WriteWord(0);
      s.WriteBoolean(false);
    }
  });
  TUsedFormats lList;
  EXPECT_EQ(LoadOutcome(lList, lTwo, lMap), "EListError: Item not found");
  EXPECT_EQ(Placements(lList), "#7@1,2r0");
  // The whole stream is 2 + 4 + 2 x 19 = 44 bytes, so at 40 it ends inside the y of the second
  // entry. The read error appears and not the missing id 8, which shows that the position is read
  // before the format is looked up.
  EXPECT_EQ(LoadOutcome(lList, lTwo.substr(0, lTwo.size() - 4), lMap), "EZrBinaryStream: Error reading file!");
}

}  // namespace
