#include "Engine/uRectsOnPos.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "uZrBinaryStream.h"
#include "uZrExceptions.h"

namespace {

constexpr std::int32_t mm = 100;  // one millimetre in internal lengths

// Ten pieces on a 2800 x 2070 sheet in three strips (sizes in millimetres):
//   y    0..700:  A 800x700, B 800x700, C 1000x700           -> free 200 x 700 at x 2600
//   y  700..1300: D 1200x600, E 1200x600                     -> free 400 x 600 at x 2400
//   y 1300..1900: F, G, H, I 600x600, J 400x600 (to x 2800)  -> free 2800 x 170 below
constexpr std::int32_t cSheetLength = 2800 * mm;
constexpr std::int32_t cSheetWidth = 2070 * mm;

TRectsOnPos TenPieces() {
  TRectsOnPos lPieces;
  const auto lAdd = [&](std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth) {
    lPieces.Add(aX * mm, aY * mm, aLength * mm, aWidth * mm, 0, 1, 0, 0);
  };
  lAdd(0, 0, 800, 700);
  lAdd(800, 0, 800, 700);
  lAdd(1600, 0, 1000, 700);
  lAdd(0, 700, 1200, 600);
  lAdd(1200, 700, 1200, 600);
  for (std::int32_t x = 0; x < 2400; x += 600) lAdd(x, 1300, 600, 600);
  lAdd(2400, 1300, 400, 600);
  return lPieces;
}

TRectsOnPos ThreeOffcuts() {
  TRectsOnPos lWaste;
  lWaste.Add(2600 * mm, 0, 200 * mm, 700 * mm, 0, 0, 0, 0);
  lWaste.Add(2400 * mm, 700 * mm, 400 * mm, 600 * mm, 0, 0, 0, 0);
  lWaste.Add(0, 1900 * mm, 2800 * mm, 170 * mm, 0, 0, 0, 0);
  return lWaste;
}

std::string Entries(const TRectsOnPos& aRects) {
  std::string lResult;
  for (std::int32_t i = 0; i < aRects.Count(); ++i) {
    const TRectOnPos* r = aRects.GetItem(i);
    lResult += fmt::format("{}({},{} {}x{} e{} w{} g{} o{})", i ? " " : "", r->X, r->Y, r->Length, r->Width,
                           r->EmptyField, r->Weight, r->Group, r->Order);
  }
  return lResult;
}

void ExpectAssertion(const std::function<void()>& aCall) {
  try {
    aCall();
    ADD_FAILURE() << "no assertion failure";
  } catch (const EAssertionFailed& lError) {
    EXPECT_NE(lError.Message().find("Kernel/Engine/uRectsOnPos"), std::string::npos) << lError.Message();
  }
}

// Field: 3 x 560000 + ... = 4940000 mm2 of 5796000; the free outline is C's right side (700), C's bottom part
// beyond E (200), E's right side (600), J's top (400) and the bottom of the last strip (2800).
TEST(TRectsOnPosTest, TenPiecesOnASheetScoreAsWorkedOut) {
  const TRectsOnPos lPieces = TenPieces();
  EXPECT_EQ(lPieces.GetField(), 4940000LL * mm * mm);
  EXPECT_EQ(lPieces.GetWeight(), 10);
  EXPECT_EQ(lPieces.GetBorder(cSheetLength, cSheetWidth), 4700 * mm);
  std::int64_t lBorder = -1;
  // Counted: C's right and bottom sides, J's top and its bottom (which F, G, H and I continue). E's right side
  // is taken as continued by I's right side, which lies on the same x below it.
  EXPECT_EQ(lPieces.GetEdges(cSheetLength, cSheetWidth, lBorder), 4);
  EXPECT_EQ(lBorder, 4700 * mm);

  EXPECT_EQ(lPieces.GetBoundingBox(), (TRectBounds{0, 0, 2800 * mm, 1900 * mm}));
  EXPECT_EQ(lPieces.GetBoundingBox(0), lPieces.GetBoundingBox());
  // With a minimum cut of 250: E's right edge (2400) is 200 short of C's (2600), which pushes the box to 2850;
  // J's right edge 2800 is then less than 250 beyond 2600 and gives 2800 + 250.
  EXPECT_EQ(lPieces.GetBoundingBox(250 * mm), (TRectBounds{0, 0, 3050 * mm, 1900 * mm}));
  EXPECT_EQ(lPieces.GetFieldInRect(0, 0, 2800 * mm, 700 * mm), 1820000LL * mm * mm);
  EXPECT_EQ(lPieces.GetFieldInRect(0, 0, 2599 * mm, 700 * mm), 1120000LL * mm * mm);

  // The offcuts: only the 400 x 600 one reaches a minimum of 300 x 500.
  const TRectsOnPos lWaste = ThreeOffcuts();
  EXPECT_EQ(lWaste.GetField() + lPieces.GetField(), static_cast<std::int64_t>(cSheetLength) * cSheetWidth);
  EXPECT_EQ(lWaste.WastedField(300 * mm, 500 * mm), 616000LL * mm * mm);
  EXPECT_EQ(lWaste.RecycledField(300 * mm, 500 * mm), 240000LL * mm * mm);
  EXPECT_EQ(lWaste.Find(600 * mm, 400 * mm), 1);
  EXPECT_EQ(lWaste.IndexOf(2400 * mm, 700 * mm, 400 * mm, 600 * mm), 1);
  EXPECT_EQ(lWaste.IndexOf(2400 * mm, 700 * mm, 600 * mm, 400 * mm), -1);
}

TEST(TRectsOnPosTest, BorderAndEdgesOfSmallCases) {
  TRectsOnPos lPair;
  lPair.Add(0, 0, 100, 50, 0, 0, 0, 0);
  lPair.Add(100, 0, 100, 50, 0, 0, 0, 0);
  EXPECT_EQ(lPair.GetBorder(200, 50), 0);
  EXPECT_EQ(lPair.GetBorder(300, 100), 250);
  std::int64_t lBorder = 0;
  // The bottom sides lie on one line: the second entry continues the first one's, so they count once.
  EXPECT_EQ(lPair.GetEdges(300, 100, lBorder), 2);
  EXPECT_EQ(lBorder, 250);

  TRectsOnPos lSingle;
  lSingle.Add(10, 10, 100, 50, 0, 0, 0, 0);
  EXPECT_EQ(lSingle.GetEdges(1000, 1000, lBorder), 4);
  EXPECT_EQ(lBorder, 300);
  EXPECT_EQ(lSingle.GetBorder(1000, 1000), 300);

  // Partial overlaps of touching sides: a narrower entry below takes only its own extent off.
  TRectsOnPos lStep;
  lStep.Add(0, 0, 100, 50, 0, 0, 0, 0);
  lStep.Add(20, 50, 30, 40, 0, 0, 0, 0);
  EXPECT_EQ(lStep.GetBorder(1000, 1000), (300 - 100 - 50 - 30) + (140 - 30));
}

TEST(TRectsOnPosTest, BoundingBoxWithMinimumCut) {
  struct TCase {
    std::int32_t theFirstRight, theSecondRight, theExpected;
  };
  for (const TCase& lCase :
       {TCase{100, 95, 110}, TCase{100, 80, 100}, TCase{95, 100, 110}, TCase{80, 100, 100}, TCase{100, 100, 100}}) {
    SCOPED_TRACE(fmt::format("{} then {}", lCase.theFirstRight, lCase.theSecondRight));
    TRectsOnPos lRects;
    lRects.Add(0, 0, lCase.theFirstRight, 10, 0, 0, 0, 0);
    lRects.Add(0, 20, lCase.theSecondRight, 10, 0, 0, 0, 0);
    const TRectBounds lBox = lRects.GetBoundingBox(10);
    EXPECT_EQ(lBox.Right, lCase.theExpected);
    EXPECT_EQ(lBox.Bottom, 30);
  }
  ExpectAssertion([] { TRectsOnPos().GetBoundingBox(); });
  ExpectAssertion([] { TRectsOnPos().GetBoundingBox(10); });
  ExpectAssertion([] { TRectsOnPos().GetItem(0); });
  ExpectAssertion([] { TRectsOnPos().Delete(0); });
  ExpectAssertion([] { TRectsOnPos().SetItem(0, TRectOnPos{}); });
}

TEST(TRectsOnPosTest, Sort1DLinesTheEntriesUpByLength) {
  TRectsOnPos lRects;
  for (const std::int32_t lLength : {300, 500, 100, 500, 200, 400, 50})
    lRects.Add(77, lLength, lLength, 10, 0, 0, 0, 0);  // y tells the entries apart
  lRects.Sort1D();
  std::string lOrder;
  for (std::int32_t i = 0; i < lRects.Count(); ++i)
    lOrder += fmt::format("{}@{} ", lRects.GetItem(i)->Length, lRects.GetItem(i)->X);
  EXPECT_EQ(lOrder, "500@0 500@500 400@1000 300@1400 200@1700 100@1900 50@2000 ");
}

TEST(TRectsOnPosTest, RecycledWasteQuality) {
  EXPECT_DOUBLE_EQ(TRectsOnPos().CalcRecycledWasteQuality(300, 500, 600, 1000, 2000, 1000), 1.0);
  TRectsOnPos lRects;
  lRects.Add(0, 0, 500, 300, 0, 0, 0, 0);   // both sides at their minimum: 0.3 each
  lRects.Add(0, 0, 1000, 600, 0, 0, 0, 0);  // both sides at their preferred size: 0.65 each
  EXPECT_NEAR(lRects.CalcRecycledWasteQuality(300, 500, 600, 1000, 2000, 1000), (0.09 + 0.65 * 0.65) / 2, 1e-12);
}

TEST(TRectsOnPosTest, CopiesAndRest) {
  TRectsOnPos lRects = TenPieces();
  lRects.Rest().Add(100, 200, 3, 0, 0, 0, 0, false, false);
  const TRectsOnPos lCopy(lRects);
  EXPECT_EQ(Entries(lCopy), Entries(lRects));
  EXPECT_EQ(lCopy.Capacity(), 10);
  EXPECT_EQ(lCopy.Rest().Count(), 1);
  EXPECT_EQ(lCopy.GetCRC(0), lRects.GetCRC(0));
  TRectsOnPos lOther;
  lOther.Assign(lRects);
  EXPECT_EQ(lOther.GetCRC(3), lRects.GetCRC(3));
  lOther.GetItem(9)->Weight = 2;
  EXPECT_NE(lOther.GetCRC(3), lRects.GetCRC(3));
  lOther.Offset(5, -5);
  EXPECT_EQ(lOther.GetItem(0)->X, 5);
  EXPECT_EQ(lOther.GetItem(0)->Y, -5);
  TRects lRest;
  lRest.Add(1, 2, 1, 0, 0, 0, 0, false, false);
  lRest.Add(3, 4, 1, 0, 0, 0, 0, false, false);
  lOther.SetRest(lRest);
  EXPECT_EQ(lOther.Rest().Count(), 2);
  lOther.Clear(true);
  EXPECT_EQ(lOther.Count(), 0);
  EXPECT_EQ(lOther.Capacity(), 0);
  EXPECT_EQ(lOther.Rest().Count(), 0);
  EXPECT_EQ(lRects.Count(), 10);
}

std::string Saved(const TRectsOnPos& aRects) {
  std::stringstream lStream;
  TZrBinaryStream lWriter(static_cast<std::ostream&>(lStream));
  aRects.Save(lWriter);
  return lStream.str();
}

TRectsOnPos Loaded(const std::string& aBytes) {
  std::stringstream lStream(aBytes);
  TZrBinaryStream lReader(static_cast<std::istream&>(lStream));
  TRectsOnPos lRects;
  EXPECT_TRUE(lRects.Load(lReader));
  return lRects;
}

// A stream of an older layout, written element by element.
std::string OldStream(std::uint16_t aVersion, const std::function<void(TZrBinaryStream&)>& aBody) {
  std::stringstream lStream;
  TZrBinaryStream lWriter(static_cast<std::ostream&>(lStream));
  lWriter.WriteModuleVersion(aVersion);
  aBody(lWriter);
  return lStream.str();
}

TEST(TRectsOnPosTest, SaveAndLoadRestoreEverythingButWeightsAndRest) {
  TRectsOnPos lRects;
  lRects.Add(1, 2, 3, 4, 5, 99, 6, 7);
  lRects.Add(-10, 20, 2147483647, 40, 9000000000LL, 1, 65535, 0);
  lRects.Rest().Add(1, 1, 1, 0, 0, 0, 0, false, false);
  const TRectsOnPos lLoaded = Loaded(Saved(lRects));
  EXPECT_EQ(Entries(lLoaded), "(1,2 3x4 e5 w0 g6 o7) (-10,20 2147483647x40 e9000000000 w0 g65535 o0)");
  EXPECT_EQ(lLoaded.Rest().Count(), 0);

  // 2 + 4 + 2 x (16 + 8 + 4) bytes.
  EXPECT_EQ(Saved(lRects).size(), 62u);
}

TEST(TRectsOnPosTest, LoadReadsTheOlderLayouts) {
  struct TCase {
    std::uint16_t theVersion;
    std::string theExpected;
  };
  const auto lWrite = [](std::uint16_t aVersion) {
    return OldStream(aVersion, [aVersion](TZrBinaryStream& s) {
      s.WriteInteger(1);
      s.WriteInteger(1);  // X, or Y before 32
      s.WriteInteger(2);
      s.WriteInteger(3);
      s.WriteInteger(4);
      if (aVersion >= 56) s.WriteInt64(77);
      if (aVersion >= 54) {
        s.WriteWord(8);
        s.WriteWord(9);
      }
    });
  };
  for (const TCase& lCase : {
           TCase{5, "(200,100 400x300 e0 w0 g0 o0)"},
           TCase{12, "(20,10 40x30 e0 w0 g0 o0)"},
           TCase{31, "(20,10 40x30 e0 w0 g0 o0)"},
           TCase{32, "(10,20 30x40 e0 w0 g0 o0)"},
           TCase{53, "(10,20 30x40 e0 w0 g0 o0)"},
           TCase{54, "(10,20 30x40 e0 w0 g8 o9)"},
           TCase{55, "(1,2 3x4 e0 w0 g8 o9)"},
           TCase{56, "(1,2 3x4 e77 w0 g8 o9)"},
       }) {
    SCOPED_TRACE(lCase.theVersion);
    EXPECT_EQ(Entries(Loaded(lWrite(lCase.theVersion))), lCase.theExpected);
  }

  for (const std::uint16_t lVersion : {4, 13, 19, 66}) {
    SCOPED_TRACE(lVersion);
    TRectsOnPos lRects = TenPieces();
    std::stringstream lStream(lWrite(lVersion));
    TZrBinaryStream lReader(static_cast<std::istream&>(lStream));
    try {
      lRects.Load(lReader);
      ADD_FAILURE() << "loaded";
    } catch (const Exception& lError) {
      EXPECT_EQ(lError.Message(), "Wrong module version!");
    }
    EXPECT_EQ(lRects.Count(), 0) << "emptied before the version is read";
  }

  std::string lShort = Saved(TenPieces());
  lShort.resize(lShort.size() - 3);
  std::stringstream lStream(lShort);
  TZrBinaryStream lReader(static_cast<std::istream&>(lStream));
  TRectsOnPos lRects;
  try {
    lRects.Load(lReader);
    ADD_FAILURE() << "loaded";
  } catch (const EStreamError& lError) {
    EXPECT_EQ(lError.Message(), "Error reading file!");
  }
  EXPECT_EQ(lRects.Count(), 9);
}

}  // namespace
