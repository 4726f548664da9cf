// Jobs and job lists beyond their run: saving and loading (round trip, refusal of short, crafted and foreign
// data with the list left as it was), copying (Assign, CopyJob, the running refusals), the job information,
// enumeration and the cut reset; and the random-order try restoring its sheet order when a spawn fails.
#include "Driver/uJob.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Base/uKvThreadBudget.h"
#include "Base/uZrUiProcess.h"
#include "Driver/uDmNxCommon.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Lists/uISheets.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uCuts.h"
#include "Layout/uUsedFormats.h"
#include "Layout/uUsedSheets.h"
#include "support/KvBoardInput.h"
#include "support/KvModelTestSupport.h"
#include "support/KvTaskWorkerTestSupport.h"
#include "support/LayoutFixture.h"
#include "uZrBinaryStream.h"
#include "uZrExceptions.h"

namespace {

using KvModelTest::Outcome;

// Layout positions are in hundredths of a millimetre, so 1000_mm is 100000. The JSON input below
// gives plain millimetres instead.
constexpr std::int32_t operator""_mm(unsigned long long aValue) { return static_cast<std::int32_t>(aValue * 100); }

// Two stock sizes (ids 100, 200) and two pieces (ids 1: 1000 x 500 mm, 2: 400 x 400 mm).
std::string Input() {
  return KvBoardInput::BoardInput(0, R"([{"id": 100, "materialId": 10, "length": 2000, "width": 1000, "quantity": 2},
              {"id": 200, "materialId": 10, "length": 1200, "width": 800, "quantity": 2}])",
                                  R"([{"id": 1, "materialId": 10, "length": 1000, "width": 500, "quantity": 4},
               {"id": 2, "materialId": 10, "length": 400, "width": 400, "quantity": 4}])");
}

using KvTaskWorkerTest::TBudgetBlock;

// Holds what the tests share: the loaded input, a try configuration, start lists and the id maps
// for loading. Whole job lists are compared through the text that Content makes, and the bytes
// from Saved are loaded back, cut short or altered. The framework builds a new fixture for each
// test, so a test may change theTry freely.
class JobStreamTest : public testing::Test {
 protected:
  JobStreamTest() : theFixture(Input()) {
    theTry.theOptimizationLevels.Exclude(olGrouping);
    theTry.theSheetOrder = soFromLarge;
    // One entry per sheet, not per size: the two of id 100 and two of id 200 match the quantities
    // in the input. Pieces are listed by id and count instead.
    theSheets = {100, 100, 200, 200};
    theFormats.Add(1, 4);
    theFormats.Add(2, 4);
    const TdmNxCommon& lModule = theFixture.Module();
    // Saved data names sheets and formats by id, so loading needs these maps to find the objects
    // again.
    for (std::int32_t i = 0; i < lModule.Sheets()->GetCount(); ++i)
      theSheetMap[lModule.Sheets()->GetItems(i)->GetId()] = lModule.Sheets()->GetItems(i);
    for (std::int32_t i = 0; i < lModule.Formats()->GetCount(); ++i)
      theFormatMap[lModule.Formats()->GetItems(i)->GetId()] = lModule.Formats()->GetItems(i);
  }

  // A job of aJobs with two finished tasks (sheet 100 with two pieces, sheet 200 with one) and one waiting.
  TJob* FilledJob(TJobs& aJobs, const std::string& aName) {
    // The copy takes the name, so theTry keeps its own and several jobs can be filled with
    // different names.
    TTryConfig lTry(theTry);
    lTry.theName = aName;
    TJob* lJob = aJobs.CreateJob(lTry);
    lJob->SetRepositories(theFixture.Module().Sheets(), theFixture.Module().Formats());
    lJob->SetStartLists(theSheets, theFormats);
    // Piece 1 is 1000 mm long, so piece 2 starts right behind it and ends at 1400 mm on the 2000
    // mm sheet.
    lJob->RegisterTask(FinishedTask(*lJob, 100, {{1, 0, 0}, {2, 1000_mm, 0}}), true);
    lJob->RegisterTask(FinishedTask(*lJob, 200, {{1, 0, 0}}), true);
    lJob->SpawnTask(theSheets, theFormats);
    // A count other than zero, so that losing it when saving, loading or copying would show.
    lJob->IncSkippedTasks();
    return lJob;
  }

  // Each entry of aPieces is a format id, then x and y in hundredths of a millimetre. The layout
  // is built by hand, so the task has a result without having run.
  std::unique_ptr<TTask> FinishedTask(TJob& aJob, std::int64_t aSheetId,
                                      const std::vector<std::array<std::int32_t, 3>>& aPieces) {
    TUsedSheets lList;
    TUsedSheetBuilder lBuilder = theFixture.Add(lList, aSheetId);
    for (const auto& lPiece : aPieces) lBuilder.Piece(lPiece[0], lPiece[1], lPiece[2]);
    return std::make_unique<TTask>(0, &aJob, &aJob.GetTryConfig(), lList, &theSheets, &theFormats, nullptr, nullptr,
                                   true);
  }

  // The cast selects the constructor for output streams; LoadOutcome does the same for input. The
  // returned string holds raw bytes and may contain zeros.
  static std::string Saved(const TJobs& aJobs) {
    std::ostringstream lOut;
    TZrBinaryStream lStream(static_cast<std::ostream&>(lOut));
    EXPECT_TRUE(aJobs.Save(lStream));
    return lOut.str();
  }

  // Returns "ok" or the exception as text, so a refused load can be compared like any other value
  // and the caller can go on to look at aJobs.
  std::string LoadOutcome(TJobs& aJobs, const std::string& aData) {
    std::istringstream lIn(aData);
    TZrBinaryStream lStream(static_cast<std::istream&>(lIn));
    return Outcome([&] { aJobs.Load(lStream, theSheetMap, theFormatMap, {}, {}, {}, nullptr); });
  }

  // What a job list holds: per job its try, start lists, counts and per task its state and result.
  static std::string Content(const TJobs& aJobs) {
    std::string lText;
    for (std::int32_t j = 0; j < aJobs.Count(); ++j) {
      const TJob& lJob = *aJobs.GetItem(j);
      const TJobInfo lInfo = lJob.GetJobInfo();
      lText += "{" + lJob.GetTryConfig().theName + " sheets";
      for (const std::int64_t lId : lJob.GetStartSheets()) lText += " " + std::to_string(lId);
      lText += " formats";
      for (const TKvPieceConfig& lItem : lJob.GetStartFormats().Items())
        lText += " " + std::to_string(lItem.Id) + "x" + std::to_string(lItem.Count);
      lText += " state " + std::to_string(lInfo.State) + " skipped " + std::to_string(lInfo.SkippedTasks) + " combs " +
               std::to_string(lInfo.CombinationCount);
      for (std::int32_t t = 0; t < lJob.TaskCount(); ++t) {
        TTask& lTask = *lJob.GetTask(t);
        lText += " [task " + std::to_string(static_cast<int>(lTask.GetState()));
        const TUsedSheets& lList = lTask.GetUsedSheets();
        for (std::int32_t s = 0; s < lList.Count(); ++s) {
          const TUsedSheet& lUsed = *lList.GetItem(s);
          lText += " " + std::to_string(lUsed.GetSheet()->GetId()) + ":";
          for (std::int32_t f = 0; f < lUsed.GetUsedFormats().Count(); ++f) {
            const TUsedFormat& lF = *lUsed.GetUsedFormats().GetItem(f);
            lText += " " + std::to_string(lF.theFormat->GetId()) + "@" + std::to_string(lF.thePosX);
          }
        }
        lText += "]";
      }
      lText += "}";
    }
    return lText;
  }

  TLayoutFixture theFixture;
  TTryConfig theTry{"job-stream-test"};
  std::vector<std::int64_t> theSheets;
  TKvPieceConfigList theFormats;
  TTask::TStreamSheetMap theSheetMap;
  TTask::TStreamFormatMap theFormatMap;
  TBudgetBlock theBudget;
};

TEST_F(JobStreamTest, SavedJobsLoadBackWithTheirTriesStartListsCountsAndResults) {
  TJobs lJobs;
  FilledJob(lJobs, "first");
  FilledJob(lJobs, "second");
  const std::string lData = Saved(lJobs);

  TJobs lLoaded;
  EXPECT_EQ(LoadOutcome(lLoaded, lData), "ok");
  ASSERT_EQ(lLoaded.Count(), 2);
  // A loaded task holds its result and is finished; the waiting one comes back without a result, finished too.
  std::string lExpected = Content(lJobs);
  // Makes sure there is a waiting task to rewrite; without one the comparison below would no
  // longer cover that case.
  EXPECT_NE(lExpected.find("[task 0]"), std::string::npos);
  // The closing bracket in the pattern limits the match to tasks without a result. 8 is the length
  // of "[task 0]". The loop ends because the replacement no longer matches, here after one round
  // per job.
  for (std::size_t lAt; (lAt = lExpected.find("[task 0]")) != std::string::npos;) lExpected.replace(lAt, 8, "[task 2]");
  EXPECT_EQ(Content(lLoaded), lExpected);
  EXPECT_EQ(lLoaded.GetItem(1)->JobIndex(), 1);
  EXPECT_EQ(lLoaded.GetItem(0)->GetTask(1)->GetJob(), lLoaded.GetItem(0));
  // The start list 100, 100, 200, 200 has two different ids.
  EXPECT_EQ(lLoaded.GetItem(0)->GetSheetCount(), 2) << "distinct start sheets";
  // Loading again replaces the list instead of adding to it.
  EXPECT_EQ(LoadOutcome(lLoaded, Saved(lLoaded)), "ok");
  EXPECT_EQ(Content(lLoaded), lExpected);
}

TEST_F(JobStreamTest, ShortCraftedAndForeignDataAreRefusedAndLeaveTheListAsItWas) {
  TJobs lJobs;
  FilledJob(lJobs, "first");
  const std::string lData = Saved(lJobs);
  TJobs lTarget;
  FilledJob(lTarget, "kept");
  const std::string lBefore = Content(lTarget);

  // Every cut short of the whole data is refused.
  for (std::size_t lSize = 0; lSize < lData.size(); ++lSize) {
    const std::string lOutcome = LoadOutcome(lTarget, lData.substr(0, lSize));
    ASSERT_NE(lOutcome, "ok") << lSize;
    ASSERT_EQ(Content(lTarget), lBefore) << lSize;
  }
  // A job count far beyond the bytes that follow, a negative one, and another version.
  std::string lHuge = lData;
  // Bytes 2 to 5 hold the job count with the lowest byte first. ff ff ff 7f is 2147483647; with ff
  // as the last byte it becomes -1. Both must end in a read error and not in an attempt to create
  // that many jobs.
  lHuge[2] = '\xff';
  lHuge[3] = '\xff';
  lHuge[4] = '\xff';
  lHuge[5] = '\x7f';
  EXPECT_EQ(LoadOutcome(lTarget, lHuge), "EZrBinaryStream: Error reading file!");
  lHuge[5] = '\xff';
  EXPECT_EQ(LoadOutcome(lTarget, lHuge), "EZrBinaryStream: Error reading file!");
  std::string lForeign = lData;
  // The version stands in front of the job count, and changing its first byte is enough for a
  // refusal. The message holds more than the searched text, so find is used in place of a full
  // comparison.
  lForeign[0] = 9;
  EXPECT_NE(LoadOutcome(lTarget, lForeign).find("Wrong module version!"), std::string::npos);
  EXPECT_EQ(Content(lTarget), lBefore);
}

TEST_F(JobStreamTest, AssignAndCopyJobCopyTheTasksAndRefuseRunningJobs) {
  TJobs lJobs;
  TJob* lSource = FilledJob(lJobs, "source");
  TJob* lCopy = lJobs.CopyJob(*lSource);
  ASSERT_EQ(lJobs.Count(), 2);
  EXPECT_EQ(lCopy->TaskCount(), 3);
  // The copy has task objects of its own, and each must point back to the new job: a task still
  // tied to lSource would belong to the wrong job.
  EXPECT_NE(lCopy->GetTask(0), lSource->GetTask(0));
  EXPECT_EQ(lCopy->GetTask(0)->GetJob(), lCopy);
  EXPECT_EQ(lCopy->GetTask(0)->GetUsedSheets().Count(), 1);
  EXPECT_EQ(lCopy->GetJobInfo().SkippedTasks, 1);

  TJobs lOther;
  lOther.Assign(lJobs);
  EXPECT_EQ(Content(lOther), Content(lJobs));

  // A running job may be neither the source nor the destination.
  TJob* lRunning = lJobs.CreateJob(theTry);
  lRunning->SetRepositories(theFixture.Module().Sheets(), theFixture.Module().Formats());
  lRunning->SetStartLists(theSheets, theFormats);
  TZrUiProcess::BeginProcess("test", "test", 1);
  lRunning->Start();
  TZrUiProcess::EndProcess();
  // The refusals below mean something only while the job is running, so the test stops here if it
  // is not.
  ASSERT_EQ(lRunning->GetState(), TJob::jsRunning);
  EXPECT_EQ(Outcome([&] { lSource->Assign(*lRunning); }),
            "Exception: Cannot assign a job while it is running or has pending completion work");
  EXPECT_EQ(Outcome([&] { lRunning->Assign(*lSource); }),
            "Exception: Cannot assign a job while it is running or has pending completion work");
  // lJobs contains the running job and is the destination here. The refusal must come before
  // anything is removed, so source, copy and running job are still there afterwards.
  EXPECT_EQ(Outcome([&] { lJobs.Assign(lOther); }), "Exception: Cannot assign jobs while a destination job is running");
  EXPECT_EQ(lJobs.Count(), 3);
  // Ends the run before lJobs, which holds the job, goes out of scope.
  lRunning->Stop();
}

TEST_F(JobStreamTest, EnumerationVisitsEveryTaskAndJobAndSurvivesRemovalsOnTheWay) {
  TJobs lJobs;
  TJob* lJob = FilledJob(lJobs, "first");
  FilledJob(lJobs, "second");
  std::int32_t lVisited = 0;
  lJob->EnumTasks([&](TTask& aTask) {
    // Of three tasks the first and the third are visited. The enumeration has to notice the
    // removal: walking on over pointers collected beforehand would reach the deleted task.
    ++lVisited;
    // The visit removes the task after this one: it is not visited.
    if (lVisited == 1) lJob->DeleteTask(lJob->GetTask(1));
  });
  EXPECT_EQ(lVisited, 2);
  EXPECT_EQ(lJob->TaskCount(), 2);
  std::vector<std::string> lNames;
  lJobs.EnumJobs([&](TJob& aJob) { lNames.push_back(aJob.GetTryConfig().theName); });
  EXPECT_EQ(lNames, (std::vector<std::string>{"first", "second"}));

  const TJobInfo lInfo = lJob->GetJobInfo();
  EXPECT_EQ(lInfo.TaskCount, 2);
  // The count from FilledJob; deleting a task does not change it.
  EXPECT_EQ(lInfo.SkippedTasks, 1);
  EXPECT_EQ(lInfo.State, TJob::jsIdle);
  EXPECT_FALSE(lInfo.Failed);

  // The cuts of a result are dropped and computed again on demand.
  TUsedSheet& lUsed = *lJob->GetTask(0)->GetUsedSheets().GetItem(0);
  // GetCuts computes the cuts if none are stored. The stored count therefore has to be read
  // straight after ResetCuts, since another call of GetCuts would fill them in again.
  const std::int32_t lCuts = lUsed.GetCuts().Count();
  lJobs.ResetCuts();
  EXPECT_EQ(lUsed.GetStoredCutCount(), 0);
  EXPECT_EQ(lUsed.GetCuts().Count(), lCuts);
}

// A job whose second spawn fails after the try's order was changed under it.
class TFailingSpawnJob : public TJob {
 public:
  using TJob::SpawnTask;
  using TJob::TJob;
  TTask* SpawnTask(const std::vector<std::int64_t>& aStartSheets, const TKvPieceConfigList& aStartFormats) override {
    // The first call spawns normally and the second throws. Overwriting the order just before
    // makes sure it differs from soRandom at that moment, so the test's last check can pass only
    // if Start puts the order back.
    if (++theSpawns == 2) {
      GetTryConfig().theSheetOrder = soFromLarge;
      throw Exception("spawn failed");
    }
    return TJob::SpawnTask(aStartSheets, aStartFormats);
  }
  std::int32_t theSpawns = 0;
};

TEST_F(JobStreamTest, RandomOrderTryRestoresItsSheetOrderWhenASpawnFails) {
  theTry.theSheetOrder = soRandom;
  theTry.theRandomTries = 3;
  TFailingSpawnJob lJob(nullptr, nullptr, theTry);
  lJob.SetRepositories(theFixture.Module().Sheets(), theFixture.Module().Formats());
  lJob.SetStartLists(theSheets, theFormats);
  TZrUiProcess::BeginProcess("test", "test", 3);
  // Outcome catches the exception, so EndProcess below is still reached and the process is closed.
  EXPECT_EQ(Outcome([&] { lJob.Start(); }), "Exception: spawn failed");
  TZrUiProcess::EndProcess();
  // The task from the first spawn stays in the job after the failure, which is why the job is
  // stopped at the end.
  EXPECT_EQ(lJob.TaskCount(), 1);
  EXPECT_EQ(lJob.GetTryConfig().theSheetOrder, soRandom);
  lJob.Stop();
}

}  // namespace
