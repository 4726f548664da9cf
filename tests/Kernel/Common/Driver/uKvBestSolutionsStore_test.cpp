// The best-solutions store on finished fixture tasks: full weights for the first solution, a best score that
// never falls when ranges widen, the limit on kept tasks, the cost criterion and the note text file.
#include "Driver/uKvBestSolutionsStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Driver/uTask.h"
#include "Layout/uUsedSheets.h"
#include "Settings/uKvGlobalConfig.h"
#include "Settings/uTryConfigs.h"
#include "support/KvConfigTestSupport.h"
#include "support/LayoutFixture.h"
#include "support/TempDir.h"
#include "uZrExceptions.h"

namespace {

// Lengths are in hundredths of a millimetre: 1000_mm is 100000. Areas soon exceed 32 bits (2000_mm
// times 1000_mm is 20000000000), so a product needs a 64-bit operand.
constexpr std::int32_t operator""_mm(unsigned long long aValue) { return static_cast<std::int32_t>(aValue * 100); }

using KvConfigTest::TInstalledConfig;

// Members are destroyed in reverse order of declaration, so theTasks goes first, while theTry,
// theSheets and theFormats, whose addresses the tasks were given, still exist. Keep theTasks last.
class BestSolutionsStoreTest : public testing::Test {
 protected:
  // Four pieces of 1000 x 500 fill a 2000 x 1000 sheet exactly, as the kerf is 0. The expected
  // full use of a sheet rests on these sizes.
  BestSolutionsStoreTest()
      : theFixture(R"({"defaultUnits": {"length": "mm"},
          "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
          "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 0}],
          "stock": [{"id": 100, "materialId": 10, "length": 2000, "width": 1000, "quantity": 5}],
          "pieces": [{"id": 1, "materialId": 10, "length": 1000, "width": 500, "quantity": 8}]})") {
    theFormats.Add(1, 8);
  }

  // A finished task whose one sheet 100 holds aCount pieces (aCount <= 4), or two sheets for aCount > 4.
  TTask* Task(std::int32_t aCount) {
    TUsedSheets lList;
    TUsedSheetBuilder lFirst = theFixture.Add(lList, 100);
    // Two columns and two rows: i = 3 lands at x = 1000 mm, y = 500 mm.
    for (std::int32_t i = 0; i < std::min(aCount, 4); ++i) lFirst.Piece(1, (i % 2) * 1000_mm, (i / 2) * 500_mm);
    if (aCount > 4) {
      TUsedSheetBuilder lSecond = theFixture.Add(lList, 100);
      // Subtracting 4 restarts the rows, while i % 2 still gives the column because 4 is even:
      // pieces 4 and 5 lie side by side in the first row. Beyond aCount = 8 the rows would leave
      // the sheet.
      for (std::int32_t i = 4; i < aCount; ++i) lSecond.Piece(1, (i % 2) * 1000_mm, ((i - 4) / 2) * 500_mm);
    }
    theTasks.push_back(
        std::make_unique<TTask>(0, nullptr, &theTry, lList, &theSheets, &theFormats, nullptr, nullptr, true));
    theTasks.back()->SetIndex(static_cast<std::int32_t>(theTasks.size()) - 1);
    // The pointer stays valid when the vector grows, since only the unique_ptr moves, not the
    // task.
    return theTasks.back().get();
  }

  TInstalledConfig theConfig;
  TLayoutFixture theFixture;
  TTryConfig theTry{"store"};
  std::vector<std::int64_t> theSheets{100, 100, 100};
  TKvPieceConfigList theFormats;
  std::vector<std::unique_ptr<TTask>> theTasks;
};

TEST_F(BestSolutionsStoreTest, TheFirstSolutionGetsEveryRangeWeightInFull) {
  TKvBestSolutionsStore lStore(5);
  TTask* lTask = Task(4);
  lStore.CheckSolution(lTask);
  ASSERT_EQ(lStore.GetCount(), 1);
  const TTaskNote& lNote = lStore.GetNote(0);
  EXPECT_EQ(lNote.PlacedCount, 4);
  EXPECT_EQ(lNote.Field, 2000_mm * std::int64_t(1000_mm));
  EXPECT_EQ(lNote.UsedField, lNote.Field);
  EXPECT_DOUBLE_EQ(lNote.Availability, 1.0);
  TBestSolutionCriteria lW;
  // The expected score is built from the installed configuration, not from fixed numbers. Only the
  // layout quality, layout score and waste quality weights are scaled by the note's figures; the
  // others go in whole.
  theConfig.GetBestSolutionCriteria(lW);
  const TInternals::TPriority& lP = theConfig.GetInternals()->Priority;
  // No demand known (no optimisation): the placed count differs from the demand, every priority class is full.
  const double lExpected = lP.AllUsedWeightMax + lP.HighWeightMax + lP.NormalWeightMax + lW.WasteWeight +
                           lW.RecycledWeight + lW.NotUsedWeight + lW.UsedFieldWeight + lW.FieldWeight +
                           lW.LayoutQualityWeight * lNote.LayoutQuality + lW.LayoutScoreWeight * lNote.LayoutScore +
                           lW.WasteQualityWeight * lNote.WasteQuality;
  EXPECT_NEAR(lNote.Score, lExpected, 1e-9);
  EXPECT_NEAR(lStore.GetBestNote(), lExpected, 1e-9);
  EXPECT_THROW(lStore.GetItem(1), EArgumentOutOfRangeException);
  // This task gets neither used sheets nor the finished flag, and CheckSolution refuses it. The
  // temporary lives until the end of the full expression, hence through the call.
  EXPECT_THROW(lStore.CheckSolution(
                   std::make_unique<TTask>(0, nullptr, &theTry, &theSheets, &theFormats, nullptr, nullptr).get()),
               EAssertionFailed);
}

double FinalScoreOf(const TKvBestSolutionsStore& aStore, std::int32_t aIndex) {
  return aStore.FinalScore(aStore.GetNote(aIndex));
}

TEST_F(BestSolutionsStoreTest, WideningRangesNeverLowersTheBestScoreAndTheLimitKeepsTheBest) {
  TKvBestSolutionsStore lStore(2);
  double lBest = -1e300;
  // Positions matter below: the 4-piece task becomes theTasks[1] and the 6-piece one theTasks[3].
  // The final 3-piece task meets a full store and must displace neither.
  for (const std::int32_t lCount : {1, 4, 2, 6, 3}) {
    lStore.CheckSolution(Task(lCount));
    EXPECT_GE(lStore.GetBestNote(), lBest - 1e-9) << lCount;
    lBest = std::max(lBest, lStore.GetBestNote());
    EXPECT_LE(lStore.GetCount(), 2);
  }
  // The result that places the most pieces wins, though the full single sheet scores higher on its stock; the
  // single sheet comes second.
  EXPECT_EQ(lStore.GetItem(0), theTasks[3].get());
  EXPECT_EQ(lStore.GetItem(1), theTasks[1].get());
  // The winner has the lower final score, so the ranking cannot come from that score alone.
  EXPECT_LT(FinalScoreOf(lStore, 0), FinalScoreOf(lStore, 1));
  // Removal moves the next entry up to index 0; the task itself stays owned by theTasks.
  lStore.RemoveSolution(theTasks[3].get());
  EXPECT_EQ(lStore.GetCount(), 1);
  EXPECT_EQ(lStore.GetItem(0), theTasks[1].get());

  TKvBestSolutionsStore lOne(1);
  lOne.CheckSolution(Task(2));
  // The limit of 1 is tried both ways: 4 pieces replace 2, and the single piece that follows does
  // not replace the 4.
  lOne.CheckSolution(Task(4));
  lOne.CheckSolution(Task(1));
  ASSERT_EQ(lOne.GetCount(), 1);
  EXPECT_EQ(lOne.GetItem(0)->GetUsedSheets().GetItem(0)->GetUsedFormats().Count(), 4);
}

TEST_F(BestSolutionsStoreTest, TheCostCriterionRanksTheCheaperTaskFirst) {
  theConfig.GetResults()->BestSolutionCriterion = bscCost;
  TKvBestSolutionsStore lStore(5);
  ASSERT_TRUE(lStore.UsesCost());
  TTask* lOneSheet = Task(4);
  TTask* lTwoSheets = Task(6);
  lStore.CheckSolution(lOneSheet);
  lStore.CheckSolution(lTwoSheets);
  ASSERT_EQ(lStore.GetCount(), 2);
  EXPECT_LE(lStore.GetItem(0)->GetCost(), lStore.GetItem(1)->GetCost());
  // The cost is stored negated, so the cheaper task still has the higher score.
  EXPECT_DOUBLE_EQ(lStore.GetNote(0).Score, -lStore.GetItem(0)->GetCost());
}

TEST_F(BestSolutionsStoreTest, SaveTaskNoteWritesTheFiguresAndTheStartFormats) {
  TKvBestSolutionsStore lStore(5);
  lStore.CheckSolution(Task(2));
  TTempDir lDir;
  const std::string lPath = lDir.Path() + "/note.txt";
  lStore.SaveTaskNote(lStore.GetNote(0), lPath);
  std::ifstream lFile(lPath);
  std::stringstream lText;
  lText << lFile.rdbuf();
  const std::string lContent = lText.str();
  // The line "1: 8" is the start demand from theFormats, not the 2 pieces placed.
  for (const char* lName : {"field: ", "usedField: ", "notUsedField: ", "wasteField: ", "recycledField: ",
                            "layoutQuality: ", "layoutScore: ", "wasteQuality: ", "Start formats:\n1: 8"})
    EXPECT_NE(lContent.find(lName), std::string::npos) << lName;
  // Two pieces of 1000 x 500 mm: 2 x 100000 x 50000 = 10000000000, written with six decimals.
  EXPECT_NE(lContent.find("usedField: 10000000000.000000\n"), std::string::npos) << lContent;
}

}  // namespace
