/*
 * Checks how a waste list collects leftover rectangles of a sheet: merging overlaps, summing
 * areas, judging which regions are big enough to reuse, and storing itself in a binary stream. The
 * tests build a list from a helper-made sheet, change it through Add, Assign or Load, and compare
 * its regions as one line of text, so order and index count as much as sizes. The sheet's material
 * supplies the size limits for every automatic decision about reuse, so a list gets its sheet
 * before regions are added. Failures are compared as text too, since Outcome turns a thrown
 * exception into a string and gives "ok" for a load that succeeds.
 */
#include "Layout/uWaste.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Engine/uRectsOnPos.h"
#include "Model/Lists/uSheetDefects.h"
#include "Model/Objects/uMaterial.h"
#include "Model/Objects/uSheet.h"
#include "Model/Objects/uSheetDefect.h"
#include "Shapes/uKvAnyShape.h"
#include "Shapes/uKvRectangleShape.h"
#include "support/KvModelTestSupport.h"
#include "uZrBinaryStream.h"

using KvModelTest::Outcome;

namespace {

// Model units per millimetre, so 2800 * mm is 280000. Areas grow by its square: 1000 x 500 mm is
// already 5,000,000,000 units, more than 32 bits hold, hence the LL factors in the expected
// fields.
constexpr std::int32_t mm = 100;

// A sheet of a material that keeps offcuts from 300 x 500 mm on (or, with aReuse false, none).
std::shared_ptr<TSheet> Sheet(bool aReuse = true) {
  auto lMaterial = std::make_shared<TMaterial>();
  lMaterial->SetKind(mk2D);
  lMaterial->SetReuseWaste(aReuse);
  // In model units the limits are 30000 and 50000. Tests that add regions of about 100 units stay
  // far below them, so an "r" in their results can only come from irYes.
  lMaterial->SetMinShorterRecycleSize(300 * mm);
  lMaterial->SetMinLongerRecycleSize(500 * mm);
  auto lSheet = std::make_shared<TSheet>();
  lSheet->SetMaterial(lMaterial);
  lSheet->SetLength(2800 * mm);
  lSheet->SetWidth(2070 * mm);
  return lSheet;
}

// Each quadruple is x, y, length, width. The values are unsigned, unlike the positions of regions,
// which may be negative.
std::shared_ptr<TSheetDefects> Holes(std::initializer_list<std::array<std::uint32_t, 4>> aRects) {
  auto lHoles = std::make_shared<TSheetDefects>();
  for (const auto& r : aRects) {
    auto lHole = std::make_shared<TSheetDefect>();
    lHole->SetPosX(r[0]);
    lHole->SetPosY(r[1]);
    lHole->SetLength(r[2]);
    lHole->SetWidth(r[3]);
    lHoles->Add(lHole);
  }
  return lHoles;
}

// Writes the regions in list order as "(x,y LxW)", with " r" after a reusable one. A comparison
// therefore also fails when the right regions stand at the wrong indexes.
std::string Regions(const TWaste& aWaste) {
  std::string lResult;
  for (std::int32_t i = 0; i < aWaste.Count(); ++i) {
    const TWasteRect& r = aWaste[i];
    lResult += fmt::format("{}({},{} {}x{}{})", i ? " " : "", r.GetX(), r.GetY(), r.GetLength(), r.GetWidth(),
                           r.GetIsReusable() ? " r" : "");
  }
  return lResult;
}

// The documented merge cases: overlapping plain regions on one line become one; touching ones stay two.
TEST(TWasteTest, OverlappingRegionsOfOneLineMerge) {
  TWaste lWaste(Sheet());
  EXPECT_EQ(lWaste.Add(0, 0, 100, 50, TWaste::irNo), 0);
  // Add returns the index of the region that took the area, here the existing one. The x ranges
  // 0..100 and 50..150 overlap at equal y and width, so the bounding rectangle 150x50 covers
  // nothing that was in neither region.
  EXPECT_EQ(lWaste.Add(50, 0, 100, 50, TWaste::irNo), 0);
  EXPECT_EQ(Regions(lWaste), "(0,0 150x50)");
  EXPECT_EQ(lWaste.Add(150, 0, 100, 50, TWaste::irNo), 1) << "touching only";
  EXPECT_EQ(Regions(lWaste), "(0,0 150x50) (150,0 100x50)");
  // The y ranges -20..10 and 0..50 join to -20..50, hence width 70. Region 0 ends at x 150 and is
  // only touched, so it stays as it was.
  EXPECT_EQ(lWaste.Add(150, -20, 100, 30, TWaste::irNo), 1) << "same x extent, reaching above";
  EXPECT_EQ(Regions(lWaste), "(0,0 150x50) (150,-20 100x70)");
  // irYes leaves no mark here: the merged region is judged by its size, and 150x50 is far too
  // small.
  EXPECT_EQ(lWaste.Add(10, 10, 20, 20, TWaste::irYes), 0) << "inside the region";
  EXPECT_EQ(Regions(lWaste), "(0,0 150x50) (150,-20 100x70)");

  // A merged region's reusability follows its new size, whatever was asked for either region.
  TWaste lRemnants(Sheet());
  lRemnants.Add(0, 0, 400 * mm, 300 * mm, TWaste::irNo, nullptr, "R1", 17);
  EXPECT_FALSE(lRemnants[0].GetIsReusable());
  // The x ranges 0..400 mm and 300..600 mm overlap and give 600 x 300 mm, which reaches both
  // limits although each Add said irNo. Identifier and sheet id come from the region that was
  // there first.
  lRemnants.Add(300 * mm, 0, 300 * mm, 300 * mm, TWaste::irNo, nullptr, "R2", 18);
  EXPECT_EQ(Regions(lRemnants), fmt::format("(0,0 {}x{} r)", 600 * mm, 300 * mm));
  EXPECT_EQ(lRemnants[0].GetIdentifier(), "R1");
  EXPECT_EQ(lRemnants[0].GetRecycledSheetId(), 17);
  EXPECT_EQ(lRemnants.GetField(), 600LL * 300 * mm * mm) << "the field follows the new size";
}

// Where the bounding rectangle of two overlapping regions covers area of neither, only the new region's part
// outside the existing one is added, with the reusability asked for.
TEST(TWasteTest, OverlapOffTheLineAddsOnlyTheNewPart) {
  // One overlap with the fixed region: the rectangle to add, the list expected afterwards, and the
  // total area.
  struct TCase {
    const char* theWhat;
    std::int32_t theX, theY, theLength, theWidth;
    const char* theRegions;
    std::int64_t theField;
  };
  // The existing region is (0,0 100x100) in every case.
  const TCase lCases[] = {
      {"over a corner", 50, 50, 100, 100, "(0,0 100x100) (100,50 50x100 r) (50,100 50x50 r)", 17500},
      {"across", 40, -50, 20, 200, "(0,0 100x100) (40,-50 20x50 r) (40,100 20x50 r)", 12000},
      {"reaching in from the left", -50, 30, 100, 40, "(0,0 100x100) (-50,30 50x40 r)", 12000},
      {"reaching in from below", 20, 80, 50, 60, "(0,0 100x100) (20,100 50x40 r)", 12000},
      {"reached into from above", -10, 20, 120, 200,
       "(0,0 100x100) (-10,20 10x200 r) (100,20 10x200 r) (0,100 100x120 r)", 10000 + 120 * 200 - 100 * 80},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theWhat);
    TWaste lWaste(Sheet());
    lWaste.Add(0, 0, 100, 100, TWaste::irNo);
    // The result is the index of the first part added, which is 1 because the existing region
    // keeps index 0.
    EXPECT_EQ(lWaste.Add(lCase.theX, lCase.theY, lCase.theLength, lCase.theWidth, TWaste::irYes, nullptr, "N", 5), 1);
    EXPECT_EQ(Regions(lWaste), lCase.theRegions);
    EXPECT_EQ(lWaste.GetField(), lCase.theField) << "the union of both, nothing more";
    // Every part carries the identifier and sheet id given to Add, so one call can leave several
    // regions with the same identifier.
    for (std::int32_t i = 1; i < lWaste.Count(); ++i) {
      EXPECT_EQ(lWaste[i].GetIdentifier(), "N");
      EXPECT_EQ(lWaste[i].GetRecycledSheetId(), 5);
    }
  }

  // Pieces may lie in the corners the bounding rectangle would take: they stay out of the waste.
  TWaste lWaste(Sheet());
  lWaste.Add(0, 0, 100, 100, TWaste::irMaybe);
  lWaste.Add(50, 50, 100, 100, TWaste::irNo);
  // Both probes are corners of the 150x150 bounding box that neither square covers. Merging to the
  // bounding rectangle would make each of them 2500.
  EXPECT_EQ(lWaste.GetFieldInRect(100, 0, 50, 50), 0);
  EXPECT_EQ(lWaste.GetFieldInRect(0, 100, 50, 50), 0);
  EXPECT_EQ(lWaste.GetBoundingBox(), (TRectBounds{0, 0, 150, 150}));

  // A part that meets another region is merged into that one in turn.
  TWaste lChain(Sheet());
  lChain.Add(0, 0, 100, 100, TWaste::irNo);
  lChain.Add(100, 50, 50, 100, TWaste::irNo);
  // Against region 0 the new square leaves (100,50 50x100) and (50,100 50x50). The first equals
  // region 1 and disappears into it, so Add returns 1; the second only touches its neighbours and
  // becomes region 2.
  EXPECT_EQ(lChain.Add(50, 50, 100, 100, TWaste::irNo), 1);
  EXPECT_EQ(Regions(lChain), "(0,0 100x100) (100,50 50x100) (50,100 50x50)");

  // The first region is needed so that the unknown flag value arrives with a rectangle that
  // overlaps and has to be split.
  EXPECT_EQ(Outcome([] {
              TWaste lList(Sheet());
              lList.Add(0, 0, 100, 100, TWaste::irNo);
              lList.Add(50, 50, 100, 100, static_cast<TWaste::TIsReusable>(3));
            }),
            "Exception: Unknown reusable flag!");
}

TEST(TWasteTest, RegionsWithHolesOrShapesNeverMerge) {
  TWaste lWaste(Sheet());
  lWaste.Add(0, 0, 100, 100, TWaste::irNo, nullptr, "", -1, Holes({{10, 10, 5, 5}}));
  // This plain region at index 1 is the only one of the list that can take in others; the calls
  // below depend on that.
  EXPECT_EQ(lWaste.Add(50, 0, 100, 100, TWaste::irNo), 1) << "no region with holes is merged into";
  EXPECT_EQ(lWaste.Add(60, 0, 100, 100, TWaste::irNo, nullptr, "", -1, Holes({{1, 1, 1, 1}})), 2)
      << "a region with holes never merges";
  auto lShape = std::make_shared<TKvAnyShape>();
  lShape->SetPath("M0,0 L100,0 L0,100 Z");
  EXPECT_EQ(lWaste.Add(70, 0, 100, 100, TWaste::irYes, lShape), 3);
  // The rectangle overlaps all four regions, but only index 1 has neither holes nor a shape. That
  // one grows to x 50..180 and the count stays 4.
  EXPECT_EQ(lWaste.Add(80, 0, 100, 100, TWaste::irNo), 1) << "merged into the plain one";
  EXPECT_EQ(lWaste.Count(), 4);
  EXPECT_EQ(lWaste.Add(0, 0, 100, 100, TWaste::irNo, nullptr, "", -1, std::make_shared<TSheetDefects>()), 1)
      << "an empty holes list counts as none";
}

TEST(TWasteTest, FieldsAndOutlines) {
  TWaste lWaste(Sheet());
  lWaste.Add(0, 0, 1000, 500, TWaste::irNo, nullptr, "", -1, Holes({{0, 0, 100, 100}}));
  EXPECT_EQ(lWaste[0].GetField(), 1000 * 500 - 100 * 100);
  // Holes are subtracted one by one, even where they coincide: two of 6000 make 12000 against a
  // region of 10000, and the result stops at 0 instead of going negative. Counting the shared area
  // once would leave 4000.
  lWaste.Add(5000, 0, 100, 100, TWaste::irNo, nullptr, "", -1, Holes({{0, 0, 100, 60}, {0, 0, 100, 60}}));
  EXPECT_EQ(lWaste[1].GetField(), 0) << "holes larger than the region";

  TWaste lText(Sheet());
  lText.Add(0, 0, 1000, 500, TWaste::irNo, nullptr, "", -1, Holes({{10, 20, 30, 40}}));
  // The hole becomes a second closed path with its far edges worked out: 10 + 30 = 40 and 20 + 40
  // = 60. The outline has two decimals, the hole whole numbers.
  EXPECT_EQ(lText[0].GetShapePathAsString(), "M0,0 H1000.00 V500.00 H0 Z M10,20 H40 V60 H10 Z");
  lText.Add(5000, 0, 250, 70, TWaste::irNo);
  // The region lies at x 5000, yet its path starts at 0,0: the text is relative to the region's
  // own corner.
  EXPECT_EQ(lText[1].GetShapePathAsString(), "M0,0 H250.00 V70.00 H0 Z");

  auto lTriangle = std::make_shared<TKvAnyShape>();
  lTriangle->SetPath("M0,0 L300,0 L0,400 Z");
  auto lBar = std::make_shared<TKvAngledLinearShape>(0.0, 0.0);
  lText.Add(0, 1000, 300, 400, TWaste::irYes, lTriangle);
  lText.Add(0, 2000, 1000, 60, TWaste::irNo, lBar);
  // The triangle has half its rectangle, 300 * 400 / 2. The bar with both angles 0 has all of it,
  // 1000 * 60, so the two fields are equal by coincidence.
  EXPECT_EQ(lText[2].GetField(), 60000);
  EXPECT_EQ(lText[3].GetField(), 60000);
  EXPECT_EQ(lText[2].GetShapePathAsString(), "M0,0 L300,0 L0,400 Z");

  // Shaped regions and regions not reusable are wasted; the others are recycled; the sizes given do not count.
  lText[1].SetIsReusable(true);
  const std::int64_t lAll = lText.GetField();
  EXPECT_EQ(lText.RecycledField(0, 0), 250 * 70);
  EXPECT_EQ(lText.WastedField(0, 0), lAll - 250 * 70);
  EXPECT_EQ(lText.RecycledField(1000000, 1000000), 250 * 70);

  lText.Add(0, 3000, 10, 10, TWaste::irNo, std::make_shared<TKvRectangleShape>());
  // Add accepts the rectangle shape; only asking for its path text fails.
  EXPECT_EQ(Outcome([&] { lText[4].GetShapePathAsString(); }), "Exception: Unexpected shape type!");
}

TEST(TWasteTest, ReusabilityFollowsSizeAndShape) {
  const auto lSheet = Sheet();
  TWaste lWaste(lSheet);
  lWaste.Add(0, 0, 400 * mm, 600 * mm, TWaste::irMaybe);
  EXPECT_TRUE(lWaste[0].GetIsReusable());
  // Each size setter judges the flag and the field anew. At 200 x 600 mm the shorter side misses
  // 300 mm; the two setters below end at 600 x 300 mm, where the shorter side meets its limit
  // exactly.
  lWaste[0].SetLength(200 * mm);
  EXPECT_FALSE(lWaste[0].GetIsReusable());
  EXPECT_EQ(lWaste[0].GetField(), 200LL * 600 * mm * mm);
  lWaste[0].SetWidth(300 * mm);
  lWaste[0].SetLength(600 * mm);
  EXPECT_TRUE(lWaste[0].GetIsReusable());
  EXPECT_EQ(lWaste[0].GetField(), 600LL * 300 * mm * mm);

  auto lShape = std::make_shared<TKvAnyShape>();
  lShape->SetPath("M0,0 L100,0 L0,100 Z");
  lWaste[0].SetShape(lShape);
  EXPECT_FALSE(lWaste[0].GetIsReusable()) << "a shaped region is never a remnant";
  EXPECT_EQ(lWaste[0].GetField(), 5000);
  // Forces the flag to true so that the change of path below has something to reset. Without this
  // the flag would already be false and the check would prove nothing.
  lWaste[0].SetIsReusable(true);
  lShape->SetPath("M0,0 L200,0 L0,100 Z");
  EXPECT_FALSE(lWaste[0].GetIsReusable()) << "the shape's change event re-evaluates the flag";
  EXPECT_EQ(lWaste[0].GetField(), 10000) << "and the field";
  lWaste[0].SetShape(nullptr);
  EXPECT_TRUE(lWaste[0].GetIsReusable());
  lShape->SetPath("M0,0 L1,0 L0,1 Z");
  EXPECT_TRUE(lWaste[0].GetIsReusable()) << "the old shape is no longer listened to";

  TWaste lNoReuse(Sheet(false));
  lNoReuse.Add(0, 0, 2000 * mm, 2000 * mm, TWaste::irMaybe);
  EXPECT_FALSE(lNoReuse[0].GetIsReusable());
  // Placed clear of the first region, which ends at 2000 mm. An overlap would merge the two and
  // let the size decide instead of irYes.
  lNoReuse.Add(5000 * mm, 0, 10, 10, TWaste::irYes);
  EXPECT_TRUE(lNoReuse[1].GetIsReusable()) << "asked for";

  // With no regions the first two values stay at the largest 32-bit integer and the last two at 0,
  // so this result is not a usable rectangle.
  EXPECT_EQ(TWaste().GetBoundingBox(), (TRectBounds{2147483647, 2147483647, 0, 0}));
  // lWaste already has a sheet and a region, and refuses another sheet. The default-made lEmpty
  // below has neither and accepts one.
  EXPECT_EQ(Outcome([&] { lWaste.SetSheet(Sheet()); }), "EAssertionFailed: Assertion failure (Kernel/Common/uWaste)");
  // The list holds one region, so index 1 is the first one out of range.
  EXPECT_EQ(Outcome([&] { lWaste.GetItem(1); }), "EAssertionFailed: Assertion failure (Kernel/Common/uWaste)");
  TWaste lEmpty;
  lEmpty.SetSheet(lSheet);
  EXPECT_EQ(lEmpty.GetSheet(), lSheet);
}

// The offcuts of the ten-piece layout on the 2800 x 2070 sheet: 200 x 700 at the right of the top strip, 400 x
// 600 at the right of the middle one, 2800 x 170 along the bottom; only the 400 x 600 one reaches 300 x 500.
TEST(TWasteTest, OffcutsOfThePlacedRectangles) {
  TRectsOnPos lOffcuts;
  lOffcuts.Add(2600 * mm, 0, 200 * mm, 700 * mm, 0, 0, 0, 0);
  lOffcuts.Add(2400 * mm, 700 * mm, 400 * mm, 600 * mm, 0, 0, 0, 0);
  lOffcuts.Add(0, 1900 * mm, 2800 * mm, 170 * mm, 0, 0, 0, 0);
  const auto lSheet = Sheet();
  const TWaste lWaste(lOffcuts, lSheet);
  ASSERT_EQ(lWaste.Count(), 3);
  EXPECT_EQ(lWaste.GetSheet(), lSheet);
  TWaste lCopy(lWaste);
  // The offcuts touch but do not overlap, so all three stay separate. Their areas are 140000,
  // 240000 and 476000 square mm: the second is recycled, the other two add up to the wasted
  // 616000.
  EXPECT_EQ(Regions(lCopy), Regions(lWaste));
  // A copied region must point to its new list, because it finds the sheet for its reuse decision
  // through its parent.
  EXPECT_EQ(lCopy[1].GetParent(), &lCopy);
  EXPECT_EQ(lCopy.WastedField(300 * mm, 500 * mm), 616000LL * mm * mm);
  EXPECT_EQ(lCopy.RecycledField(300 * mm, 500 * mm), 240000LL * mm * mm);
  EXPECT_EQ(lCopy.GetField(), 856000LL * mm * mm);
  // The probe covers the first two offcuts entirely and none of the third: 140000 + 240000.
  EXPECT_EQ(lCopy.GetFieldInRect(2400 * mm, 0, 400 * mm, 1300 * mm), 380000LL * mm * mm);
  // Find matches a size with its sides swapped, here the 400 x 600 mm region. IndexOf needs
  // position, length and width exactly as stored, so the swapped call returns -1.
  EXPECT_EQ(lCopy.Find(600 * mm, 400 * mm), 1);
  EXPECT_EQ(lCopy.IndexOf(0, 1900 * mm, 2800 * mm, 170 * mm), 2);
  EXPECT_EQ(lCopy.IndexOf(0, 1900 * mm, 170 * mm, 2800 * mm), -1);
  EXPECT_EQ(lCopy.GetBoundingBox(), (TRectBounds{0, 0, 2800 * mm, 2070 * mm}));
  lCopy.Offset(5, 7);
  EXPECT_EQ(lCopy[0].GetX(), 2600 * mm + 5);
  EXPECT_EQ(lCopy[0].GetY(), 7);

  TWaste lTarget(Sheet(false));
  lTarget.Add(0, 0, 1, 1, TWaste::irNo);
  {
    TWaste lSource(lWaste);
    lTarget.Assign(lSource);
  }
  EXPECT_EQ(Regions(lTarget), Regions(lWaste));
  EXPECT_EQ(lTarget.GetSheet(), lSheet);
  EXPECT_EQ(lTarget[0].GetParent(), &lTarget);
  // Makes the first region 400 x 700 mm. That is reusable only under the sheet taken over from the
  // source; the sheet lTarget was built with keeps no offcuts.
  lTarget[0].SetLength(400 * mm);
  EXPECT_TRUE(lTarget[0].GetIsReusable()) << "decided through the new parent's sheet";
  // Assigning a list to itself must not empty it before its regions are copied.
  lTarget.Assign(lTarget);
  EXPECT_EQ(lTarget.Count(), 3);

  lTarget.Assign(lOffcuts, Sheet(false));
  EXPECT_EQ(lTarget.Count(), 3);
  // Even the 400 x 600 mm offcut is waste now, since the new sheet's material keeps none.
  EXPECT_EQ(lTarget.RecycledField(0, 0), 0);
}

std::string Saved(const TWaste& aWaste) {
  std::stringstream lStream;
  // A stringstream is both an input and an output stream; the cast picks the writing side.
  TZrBinaryStream lWriter(static_cast<std::ostream&>(lStream));
  EXPECT_TRUE(aWaste.Save(lWriter));
  return lStream.str();
}

std::string LoadOutcome(TWaste& aWaste, const std::string& aBytes) {
  std::stringstream lStream(aBytes);
  TZrBinaryStream lReader(static_cast<std::istream&>(lStream));
  // Load's own result is checked inside the call, while an exception comes back as text. Callers
  // can thus compare both success and failure with one string.
  return Outcome([&] { EXPECT_TRUE(aWaste.Load(lReader)); });
}

// Everything a region has, holes included.
std::string Described(TWaste& aWaste) {
  std::string lResult;
  for (std::int32_t i = 0; i < aWaste.Count(); ++i) {
    TWasteRect& r = aWaste[i];
    // Type 0 stands for no shape. The path is appended only for shaped regions, as a plain one is
    // fully described by its sizes and holes.
    lResult += fmt::format("[{},{} {}x{} {} '{}' {} type {} field {}", r.GetX(), r.GetY(), r.GetLength(), r.GetWidth(),
                           r.GetIsReusable(), r.GetIdentifier(), r.GetRecycledSheetId(),
                           r.GetShape() ? static_cast<int>(r.GetShape()->GetShapeType()) : 0, r.GetField());
    if (r.GetShape()) lResult += " " + r.GetShapePathAsString();
    for (std::int32_t j = 0; j < r.GetHoles()->GetCount(); ++j) {
      const auto h = r.GetHoles()->GetItems(j);
      lResult += fmt::format(" hole {},{} {}x{}", h->GetPosX(), h->GetPosY(), h->GetLength(), h->GetWidth());
    }
    lResult += "]";
  }
  return lResult;
}

TEST(TWasteTest, SaveAndLoadRestoreEveryRegionWithItsHoles) {
  TWaste lWaste(Sheet());
  // The values test the width of each stored field: an identifier with a two-byte character, an id
  // beyond 32 bits and a hole position beyond the signed 32-bit range. The next region adds a
  // negative x.
  lWaste.Add(0, 0, 1000 * mm, 500 * mm, TWaste::irYes, nullptr, "Remnant \xC3\xA9/1", 123456789012LL,
             Holes({{10, 20, 30, 40}, {4000000000u, 1, 2, 3}}));
  lWaste.Add(-5, 600 * mm, 200 * mm, 100 * mm, TWaste::irNo, nullptr, "", -1);
  auto lTriangle = std::make_shared<TKvAnyShape>();
  lTriangle->SetPath("M0,0 L300,0 L0,400 Z");
  lWaste.Add(0, 2000 * mm, 300, 400, TWaste::irNo, lTriangle, "T", 7);
  // The bar's text holds its angles in whole tenths of a degree: 45 and 30 degrees come back as they were.
  lWaste.Add(0, 3000 * mm, 1000, 60, TWaste::irNo,
             std::make_shared<TKvAngledLinearShape>(std::numbers::pi / 4, std::numbers::pi / 6), "", -1);
  const std::string lBytes = Saved(lWaste);
  ASSERT_GE(lBytes.size(), 2u);
  // The version is a 16-bit number stored low byte first, so the first byte alone shows 66.
  EXPECT_EQ(static_cast<std::uint8_t>(lBytes[0]), 66) << "the module version of the layout with holes";

  TWaste lLoaded(Sheet());
  // This region must be gone after loading, because Load replaces the content and does not add to
  // it.
  lLoaded.Add(1, 1, 1, 1, TWaste::irNo);
  EXPECT_EQ(LoadOutcome(lLoaded, lBytes), "ok");
  EXPECT_EQ(Described(lLoaded), Described(lWaste));
  // Both holes are subtracted in full, 1200 and 6, although the second lies far outside the
  // region.
  EXPECT_EQ(lLoaded[0].GetField(), 1000LL * 500 * mm * mm - 30 * 40 - 2 * 3);
}

// Builds a block by hand: the version first, then whatever aBody writes. This gives layouts that
// Save, which writes version 66, does not produce.
std::string Stream(std::uint16_t aVersion, const std::function<void(TZrBinaryStream&)>& aBody) {
  std::stringstream lStream;
  TZrBinaryStream lWriter(static_cast<std::ostream&>(lStream));
  lWriter.WriteModuleVersion(aVersion);
  aBody(lWriter);
  return lStream.str();
}

TEST(TWasteTest, LoadReadsTheOlderLayouts) {
  // Writes one region as the given version stores it. Blocks before 37 end after four numbers, 37
  // adds identifier and sheet id, 41 the shape type and text, and 54 puts the reusable flag in
  // front of the identifier. A field written for the wrong version would shift everything read
  // after it.
  const auto lRegion = [](std::uint16_t aVersion) {
    return Stream(aVersion, [aVersion](TZrBinaryStream& s) {
      s.WriteInteger(1);
      s.WriteInteger(30000);  // Y before version 32, else X
      s.WriteInteger(40000);
      s.WriteInteger(50000);  // length
      s.WriteInteger(40000);  // width
      if (aVersion < 37) return;
      if (aVersion >= 54) s.WriteBoolean(false);
      s.WriteString("id");
      s.WriteInt64(9);
      if (aVersion >= 41) {
        s.WriteByte(0);
        s.WriteString("");
      }
    });
  };
  struct TCase {
    std::uint16_t theVersion;
    std::string theExpected;
  };
  // 400 x 500 mm and more are remnants of the sheet's material; irMaybe decides by size.
  for (const TCase& lCase : {
           TCase{5, "[4000000,3000000 5000000x4000000 true '' -1 type 0 field 20000000000000]"},
           TCase{12, "[400000,300000 500000x400000 true '' -1 type 0 field 200000000000]"},
           TCase{31, "[400000,300000 500000x400000 true '' -1 type 0 field 200000000000]"},
           TCase{32, "[300000,400000 500000x400000 true '' -1 type 0 field 200000000000]"},
           TCase{36, "[300000,400000 500000x400000 true '' -1 type 0 field 200000000000]"},
           TCase{37, "[300000,400000 500000x400000 true 'id' 9 type 0 field 200000000000]"},
           TCase{41, "[300000,400000 500000x400000 true 'id' 9 type 0 field 200000000000]"},
           TCase{54, "[300000,400000 500000x400000 false 'id' 9 type 0 field 200000000000]"},
           TCase{55, "[30000,40000 50000x40000 false 'id' 9 type 0 field 2000000000]"},
           TCase{65, "[30000,40000 50000x40000 false 'id' 9 type 0 field 2000000000]"},
       }) {
    SCOPED_TRACE(lCase.theVersion);
    TWaste lWaste(Sheet());
    EXPECT_EQ(LoadOutcome(lWaste, lRegion(lCase.theVersion)), "ok");
    EXPECT_EQ(Described(lWaste), lCase.theExpected);
  }

  // A version-65 block of two regions, the second shaped: read without holes.
  const std::string l65 = Stream(65, [](TZrBinaryStream& s) {
    s.WriteInteger(2);
    for (const int lShaped : {0, 1}) {
      s.WriteInteger(lShaped * 1000);
      s.WriteInteger(0);
      s.WriteInteger(300);
      s.WriteInteger(400);
      s.WriteBoolean(true);
      s.WriteString(lShaped ? "S" : "P");
      s.WriteInt64(-1);
      s.WriteByte(lShaped ? stAny : 0);
      s.WriteString(lShaped ? R"({"format":"svg-path","path":"M0,0 L300,0 L0,400 Z"})" : "");
    }
  });
  TWaste lWaste(Sheet());
  EXPECT_EQ(LoadOutcome(lWaste, l65), "ok");
  EXPECT_EQ(Described(lWaste),
            "[0,0 300x400 true 'P' -1 type 0 field 120000]"
            "[1000,0 300x400 true 'S' -1 type 3 field 60000 M0,0 L300,0 L0,400 Z]");

  // 4 lies below the oldest version read above, 67 above the one Save writes, and 13 and 19 in the
  // gap between 12 and 31.
  for (const std::uint16_t lVersion : {4, 13, 19, 67}) {
    SCOPED_TRACE(lVersion);
    TWaste lList(Sheet());
    lList.Add(0, 0, 1, 1, TWaste::irNo);
    EXPECT_EQ(LoadOutcome(lList, lRegion(lVersion)), "Exception: Wrong module version!");
    EXPECT_EQ(lList.Count(), 0) << "emptied before the version is read";
  }

  const auto lShaped = [](std::uint8_t aType) {
    return Stream(65, [aType](TZrBinaryStream& s) {
      s.WriteInteger(1);
      for (int i = 0; i < 4; ++i) s.WriteInteger(10);
      s.WriteBoolean(false);
      s.WriteString("");
      s.WriteInt64(-1);
      s.WriteByte(aType);
      s.WriteString("{}");
    });
  };
  TWaste lList(Sheet());
  // The rectangle type is recognised but refused, with a message of its own; the ellipse and the
  // number 200 count as unknown.
  EXPECT_EQ(LoadOutcome(lList, lShaped(stRectangle)), "Exception: Not supported yet!");
  EXPECT_EQ(LoadOutcome(lList, lShaped(stEllipse)), "Exception: Unknown shape type!");
  EXPECT_EQ(LoadOutcome(lList, lShaped(200)), "Exception: Unknown shape type!");
  // lWaste holds two regions, so the missing last byte breaks the second one. The first has been
  // read completely by then and remains in the list.
  std::string lShort = Saved(lWaste);
  lShort.pop_back();
  EXPECT_EQ(LoadOutcome(lList, lShort), "EZrBinaryStream: Error reading file!");
  EXPECT_EQ(lList.Count(), 1) << "the regions read before stay";
}

// A sheet with limits of 200 and 500 plain units and no size of its own; the reuse check needs
// only the material.
std::shared_ptr<TSheet> SheetOf(TMaterialKind aKind, bool aReuseWaste) {
  auto lMaterial = std::make_shared<TMaterial>();
  lMaterial->SetKind(aKind);
  lMaterial->SetReuseWaste(aReuseWaste);
  lMaterial->SetMinShorterRecycleSize(200);
  lMaterial->SetMinLongerRecycleSize(500);
  auto lSheet = std::make_shared<TSheet>();
  lSheet->SetMaterial(lMaterial);
  return lSheet;
}

TEST(WasteReuseTest, RemnantsMustReachTheMinimumRecycleSizesOfTheirMaterial) {
  struct TCase {
    TMaterialKind theKind;
    bool theReuse;
    int32_t theLength, theWidth;
    bool theReusable;
  };
  // For mk2D the sides are sorted first and both limits are inclusive, so 500x200 and 200x500
  // pass. 400x300 fails on its longer side despite having more area than 500x200. For mk1D only
  // the length counts against 500: 500x1 passes and 499x100000 does not.
  for (const TCase& lCase :
       {TCase{mk2D, true, 500, 200, true}, TCase{mk2D, true, 200, 500, true}, TCase{mk2D, true, 499, 200, false},
        TCase{mk2D, true, 200, 499, false}, TCase{mk2D, true, 500, 199, false}, TCase{mk2D, true, 400, 300, false},
        TCase{mk2D, false, 1000000, 1000000, false}, TCase{mk1D, true, 500, 1, true},
        TCase{mk1D, true, 499, 100000, false}, TCase{mk1D, false, 1000000, 1000000, false}}) {
    const auto lSheet = SheetOf(lCase.theKind, lCase.theReuse);
    EXPECT_EQ(IsReusableWasteSize(lCase.theLength, lCase.theWidth, nullptr, lSheet), lCase.theReusable)
        << lCase.theKind << " " << lCase.theReuse << " " << lCase.theLength << " x " << lCase.theWidth;
  }
  // Both sides are far above the limits, so the shape alone makes the answer false.
  EXPECT_FALSE(IsReusableWasteSize(5000, 5000, std::make_shared<TKvRectangleShape>(), SheetOf(mk2D, true)));
  // This sheet was given no material, so there are no limits to compare with, and the call asserts
  // instead of returning false.
  EXPECT_EQ(Outcome([] { IsReusableWasteSize(5000, 5000, nullptr, std::make_shared<TSheet>()); }),
            "EAssertionFailed: Assertion failure (Kernel/Common/uWaste)");
}

}  // namespace
