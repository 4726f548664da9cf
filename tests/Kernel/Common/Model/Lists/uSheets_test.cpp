/*
 * Checks an in-memory sheet list: totals, copying, sorting and the search for a sheet of the same
 * stock item. The search tests use a fixture that holds one sheet and builds candidates from the
 * same recipe, either as it lies or turned by 90 degrees. Candidates are never added to the list,
 * so a hit can come from the held sheet alone. All sheets of a fixture share one material object,
 * because another material already prevents a match.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Model/Lists/uSheets.h"
#include "Model/Objects/uMaterial.h"
#include "Model/Objects/uSheetDefect.h"

namespace {

// Makes a sheet through the list but leaves adding it to the caller. A negative aId keeps the id
// the list gave; 0 and above are set explicitly.
std::shared_ptr<ISheet> NewSheet(ISheets& aSheets, uint32_t aLength, uint32_t aWidth,
                                 const std::shared_ptr<IMaterial>& aMaterial, int64_t aId = -1) {
  auto lSheet = aSheets.CreateSheet();
  if (aId >= 0) lSheet->SetId(aId);
  lSheet->SetMaterial(aMaterial);
  lSheet->SetLength(aLength);
  lSheet->SetWidth(aWidth);
  return lSheet;
}

// Returns a new object on each call. Sheets that are meant to match must share one result, and the
// "material" case below relies on a second call counting as a difference.
std::shared_ptr<IMaterial> SheetMaterial() {
  auto lMaterial = std::make_shared<TMaterial>();
  lMaterial->SetKind(mk2D);
  return lMaterial;
}

// Lists the ids in list order, so one comparison covers both content and order.
std::vector<int64_t> Ids(const ISheets& aSheets) {
  std::vector<int64_t> lIds;
  for (int32_t lIndex = 0; lIndex < aSheets.GetCount(); ++lIndex) lIds.push_back(aSheets.GetItems(lIndex)->GetId());
  return lIds;
}

TEST(SheetsTest, TotalsCountNegativeQuantitiesAsNone) {
  auto lSheets = std::make_shared<TSheetsMemory>();
  EXPECT_EQ(lSheets->CalcMaxLength(), 0);
  EXPECT_EQ(lSheets->TotalQuantity(), 0);
  EXPECT_EQ(lSheets->TotalArea(), 0);

  const auto lMaterial = SheetMaterial();
  auto lLarge = NewSheet(*lSheets, 280000, 207000, lMaterial);
  lLarge->SetQuantity(3);
  auto lShort = NewSheet(*lSheets, 100000, 50000, lMaterial);
  // A quantity of -2 counts as 0: the total stays 3 instead of dropping to 1, and the area gets no
  // negative share.
  lShort->SetQuantity(-2);
  lSheets->Add(lLarge);
  lSheets->Add(lShort);
  EXPECT_EQ(lSheets->CalcMaxLength(), 280000);
  EXPECT_EQ(lSheets->TotalQuantity(), 3);
  // The area is 173,880,000,000, too large for 32 bits. Starting with int64_t{3} makes the whole
  // product 64 bits wide.
  EXPECT_EQ(lSheets->TotalArea(), int64_t{3} * 280000 * 207000);
}

TEST(SheetsTest, CopyHoldsIndependentCopiesWithTheSameIdsAndSortKeepsLookUp) {
  const auto lMaterial = SheetMaterial();
  auto lSheets = std::make_shared<TSheetsMemory>();
  lSheets->Add(NewSheet(*lSheets, 3000, 1000, lMaterial, 30));
  lSheets->Add(NewSheet(*lSheets, 1000, 1000, lMaterial, 10));
  lSheets->Add(NewSheet(*lSheets, 2000, 1000, lMaterial, 20));

  // The copy keeps the ids and the order but has sheets of its own, so the same id leads to
  // different objects in the two lists. The material is not cloned; both sheets refer to the same
  // one.
  auto lCopy = std::make_shared<TSheetsMemory>(*lSheets);
  EXPECT_EQ(Ids(*lCopy), (std::vector<int64_t>{30, 10, 20}));
  EXPECT_NE(lCopy->GetById(30), lSheets->GetById(30));
  EXPECT_EQ(lCopy->GetById(30)->GetLength(), 3000u);
  EXPECT_EQ(lCopy->GetById(30)->GetMaterial(), lMaterial);
  // Shortening the copied sheet to 500 must leave the source at 3000.
  lCopy->GetById(30)->SetLength(500);
  EXPECT_EQ(lSheets->GetById(30)->GetLength(), 3000u);

  int lEvents = 0;
  // One handler without arguments serves both events, so a count of 0 shows that sorting reports
  // neither an add nor a remove.
  auto lCounter = std::make_shared<TKvEventHandler<IKvObject*, const std::shared_ptr<ISheet>&, int32_t>>(
      std::function<void()>([&] { ++lEvents; }));
  lSheets->GetOnAdd().Add(lCounter);
  lSheets->GetOnRemove().Add(lCounter);
  // Sorting by length turns the ids 30, 10, 20 into 10, 20, 30. Lookups by id must follow: sheet
  // 30 moves from position 0 to 2.
  lSheets->Sort([](const auto& aLeft, const auto& aRight) { return aLeft->GetLength() < aRight->GetLength(); });
  EXPECT_EQ(Ids(*lSheets), (std::vector<int64_t>{10, 20, 30}));
  EXPECT_EQ(lSheets->GetById(30)->GetLength(), 3000u);
  // The braces make the argument a 64-bit id, as opposed to the IndexOf that takes a sheet.
  EXPECT_EQ(lSheets->IndexOf(int64_t{30}), 2);
  EXPECT_EQ(lEvents, 0);
  lSheets->GetOnAdd().Remove(lCounter);
  lSheets->GetOnRemove().Remove(lCounter);
}

// The held sheet 2000 x 1000 with edging W 1, E 2, N 3, S 4 and cut-shift limits 5 / 6.
struct SameStockTest : ::testing::Test {
  // The id 1 is fixed because a test later passes it to exclude this sheet from the search.
  void SetUp() override {
    theHeld = NewSheet(*theSheets, 2000, 1000, theMaterial, 1);
    Shape(theHeld, false);
    theSheets->Add(theHeld);
  }

  // The same stock item as the held one, as it lies or turned by 90 degrees.
  void Shape(const std::shared_ptr<ISheet>& aSheet, bool aTurned) {
    // Turning swaps length and width, and everything tied to a direction has to go along: the
    // grain, the four edging sides and the two shift limits. If one of them stayed behind, the
    // turned sheet would be another stock item.
    aSheet->SetLength(aTurned ? 1000 : 2000);
    aSheet->SetWidth(aTurned ? 2000 : 1000);
    aSheet->SetOrnament(aTurned ? oByLength : oByWidth);
    aSheet->SetDescription("birch");
    aSheet->SetExtractionCost(1.5);
    const auto lEdging = aSheet->GetEdging();
    if (aTurned) {  // held West = given North, East = South, North = East, South = West
      lEdging->SetNorth(1);
      lEdging->SetSouth(2);
      lEdging->SetEast(3);
      lEdging->SetWest(4);
    } else {
      lEdging->SetWest(1);
      lEdging->SetEast(2);
      lEdging->SetNorth(3);
      lEdging->SetSouth(4);
    }
    // The limits change places with the axes: 5 horizontal and 6 vertical become 6 and 5.
    aSheet->SetCutShiftHorzLimit(aTurned ? 6 : 5);
    aSheet->SetCutShiftVertLimit(aTurned ? 5 : 6);
  }

  // The size 0 x 0 is a placeholder that Shape overwrites. The sheet keeps the id from the list
  // and is not added.
  std::shared_ptr<ISheet> Given(bool aTurned) {
    auto lSheet = NewSheet(*theSheets, 0, 0, theMaterial);
    Shape(lSheet, aTurned);
    return lSheet;
  }

  // GoogleTest builds a new fixture for each test, so a test may alter the held sheet without
  // affecting the others.
  std::shared_ptr<IMaterial> theMaterial = SheetMaterial();
  std::shared_ptr<TSheetsMemory> theSheets = std::make_shared<TSheetsMemory>();
  std::shared_ptr<ISheet> theHeld;
};

TEST_F(SameStockTest, FindsTheSameStockItemAsItLiesOrTurned) {
  // Starts as true so that the expected false must have been written by the search.
  bool lRotated = true;
  EXPECT_EQ(theSheets->IndexOf(Given(false), -1, lRotated), 0);
  EXPECT_FALSE(lRotated);
  EXPECT_EQ(theSheets->IndexOf(Given(true), -1, lRotated), 0);
  EXPECT_TRUE(lRotated);
  // The held sheet itself is skipped by its id.
  EXPECT_EQ(theSheets->IndexOf(Given(false), 1, lRotated), -1);

  // Quantity, identifier and the minimum edge distance are not compared.
  auto lOther = Given(false);
  lOther->SetQuantity(9);
  lOther->SetIdentifier("x");
  lOther->GetMinEdgeDistance()->SetWest(7);
  EXPECT_EQ(theSheets->IndexOf(lOther, -1, lRotated), 0);
}

TEST_F(SameStockTest, AnyDifferenceOrADefectOrHoleMeansNoMatch) {
  // Each entry changes one thing in a candidate that would otherwise match. The new values differ
  // from the held ones in both orientations: a horizontal limit of 0, for instance, is neither 5
  // nor 6.
  const std::vector<std::pair<const char*, std::function<void(ISheet&)>>> lChanges = {
      {"description", [](ISheet& aSheet) { aSheet.SetDescription("oak"); }},
      {"priority", [](ISheet& aSheet) { aSheet.SetPriority(50); }},
      {"stack size", [](ISheet& aSheet) { aSheet.SetStackSize(2); }},
      {"material", [](ISheet& aSheet) { aSheet.SetMaterial(SheetMaterial()); }},
      {"extraction cost", [](ISheet& aSheet) { aSheet.SetExtractionCost(2.0); }},
      {"price", [](ISheet& aSheet) { aSheet.SetPricePerSqM(3.0); }},
      {"edging", [](ISheet& aSheet) { aSheet.GetEdging()->SetWest(0); }},
      {"grain", [](ISheet& aSheet) { aSheet.SetOrnament(oNone); }},
      {"horizontal shift limit", [](ISheet& aSheet) { aSheet.SetCutShiftHorzLimit(0); }},
      {"hole", [](ISheet& aSheet) { aSheet.GetHoles()->Add(std::make_shared<TSheetDefect>()); }},
      {"defect", [](ISheet& aSheet) { aSheet.GetDefects()->Add(std::make_shared<TSheetDefect>()); }},
  };
  // Each change is tried on a fresh candidate in both orientations, so a property compared only
  // for sheets lying the same way would be noticed.
  for (const bool lTurned : {false, true}) {
    for (const auto& [lName, lChange] : lChanges) {
      auto lGiven = Given(lTurned);
      lChange(*lGiven);
      bool lRotated = false;
      EXPECT_EQ(theSheets->IndexOf(lGiven, -1, lRotated), -1) << lName << (lTurned ? " (turned)" : "");
    }
  }
  // A held sheet with a hole never matches either.
  theHeld->GetHoles()->Add(std::make_shared<TSheetDefect>());
  bool lRotated = false;
  EXPECT_EQ(theSheets->IndexOf(Given(false), -1, lRotated), -1);
}

}  // namespace
