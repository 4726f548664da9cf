/*
 * Checks the layout that places belts as segments one after another along the roll, using one job
 * file for all cases. Each test reads the job, wraps it in a run that derives strip rules and
 * judge settings from one optimizer, then builds the layout or asks for the pending list. The job
 * is declared before the run in each test, so it outlives the optimizer constructed from it.
 * Cancelling and the required anchor are set on that optimizer before the call they are meant to
 * affect.
 */
#include "Velmar/Search/uKvVelmarSegmentLayout.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Velmar/Search/uKvVelmarRunSetup.h"
#include "support/VelmarCandidateChecker.h"
#include "support/VelmarHarness.h"

namespace {

std::unique_ptr<TVelmarHarnessJob> Job(const std::string& aName) {
  auto lJob = ReadVelmarHarnessJobFile(std::string(ORLENT_TEST_DATA_DIR) + "/velmar/" + aName);
  CheckVelmarHarnessJob(*lJob);
  return lJob;
}

struct TSegmentRun {
  explicit TSegmentRun(TVelmarHarnessJob& aJob)
      : Optimizer(aJob.Pieces, aJob.Config, aJob.Device, aJob.Material, aJob.Roll, TVelmarOptimizerSwitches{},
                  TVelmarSwitches{}),
        Rules(VelmarStripRulesOf(Optimizer)),
        Judge(VelmarJudgeSettingsOf(Optimizer, TVelmarRunSwitches{})) {
    // Runs in the body because it needs the finished optimizer, whose own tick is the starting
    // point of the deadlines.
    BeginRunDeadlines(Optimizer, Optimizer.NowTick());
  }
  std::unique_ptr<TVelmarOptimizerCandidate> Build() {
    return BuildSegmentLayout(Optimizer, Rules, Judge, TVelmarSeriesSwitches{}, 6);
  }
  // Must stay declared before Rules and Judge: members are initialised in declaration order, and
  // both are computed from it.
  TKvVelmarOptimizer Optimizer;
  TVelmarStripRules Rules;
  TVelmarJudgeSettings Judge;
};

// Belts 150000, 120000 and 90000 wide, two of each, 900000 long together: the roll's whole length.
TEST(VelmarSegmentLayout, SegmentsFollowOneAnotherAlongTheRollAtTheTopAndPassTheChecker) {
  auto lJob = Job("wide-belts.json");
  TSegmentRun lRun(*lJob);
  const auto lSegments = lRun.Build();
  ASSERT_NE(lSegments, nullptr);
  EXPECT_TRUE(lSegments->IsSegmentLayout);
  EXPECT_EQ(lSegments->PlacedCount(), 6);
  // Carries the expected start of the next segment: the left edging first, then the end of the
  // segment before, so a gap or an overlap fails the test.
  std::int64_t lX = lJob->Roll.Edging.Left;
  for (std::size_t lI = 0; lI < lSegments->Strips.size(); ++lI) {
    const TVelmarStrip& lS = lSegments->Strips[lI];
    EXPECT_EQ(lS.GroupId, static_cast<int>(lI) + 1);
    EXPECT_EQ(lS.X, lX);
    EXPECT_EQ(lS.Y, lJob->Roll.Edging.Top);
    lX = lS.End();
  }
  EXPECT_EQ(VelmarCandidateFaults(*lSegments), "");
  EXPECT_GT(lRun.Optimizer.WorkScanElems(), 0);
}

TEST(VelmarSegmentLayout, TheWidthStairCopyLaysWiderSegmentsFirstAndKeepsTheBelts) {
  auto lJob = Job("wide-belts.json");
  TSegmentRun lRun(*lJob);
  const auto lSegments = lRun.Build();
  ASSERT_NE(lSegments, nullptr);
  // Reverse the segments so that the copy has something to re-lay.
  std::reverse(lSegments->Strips.begin(), lSegments->Strips.end());
  // The reversal changed only the order in the vector and left each X as it was, so the copy has
  // to set the positions anew.
  const auto lCopy = WidthStairSegmentCopy(*lSegments, lRun.Judge);
  ASSERT_NE(lCopy, nullptr);
  EXPECT_EQ(lCopy->PlacedCount(), lSegments->PlacedCount());
  for (std::size_t lI = 1; lI < lCopy->Strips.size(); ++lI) {
    // Equal widths pass, so two neighbouring segments of one width may come in either order.
    EXPECT_GE(lCopy->Strips[lI - 1].StripWidth, lCopy->Strips[lI].StripWidth);
    EXPECT_EQ(lCopy->Strips[lI].X, lCopy->Strips[lI - 1].End());
  }
  EXPECT_EQ(VelmarCandidateFaults(*lCopy), "");
}

TEST(VelmarSegmentLayout, NothingIsLaidOnceTheSearchMustStop) {
  auto lJob = Job("wide-belts.json");
  TSegmentRun lRun(*lJob);
  // Raised before the build starts, so the expected result is no layout at all, not a partial one.
  std::atomic<bool> lCancel{true};
  lRun.Optimizer.SetCancelFlag(&lCancel);
  EXPECT_EQ(lRun.Build(), nullptr);
}

TEST(VelmarSegmentLayout, ThePendingListHoldsEveryUnitInThePlainOrderWithTheRequiredAnchorFirst) {
  auto lJob = Job("wide-belts.json");
  TSegmentRun lRun(*lJob);
  const std::vector<TPendingPiece> lPlain = SegmentPendingList(lRun.Optimizer);
  ASSERT_EQ(lPlain.size(), 6u);
  // The heaviest belt first, the lightest last, the occurrences of one belt in their order.
  EXPECT_EQ(lPlain.front().Source->Id, 1);
  EXPECT_EQ(lPlain.front().OccurrenceSeq, 1);
  EXPECT_EQ(lPlain[1].OccurrenceSeq, 2);
  EXPECT_EQ(lPlain.back().Source->Id, 3);
  // Picks the belt that ended the plain order, so its move to the front shows; belt 1, first
  // before, must then come second.
  lRun.Optimizer.SetRequiredAnchor(&lJob->Pieces[2], 1, false);
  const std::vector<TPendingPiece> lAnchored = SegmentPendingList(lRun.Optimizer);
  EXPECT_EQ(lAnchored.front().Source->Id, 3);
  EXPECT_EQ(lAnchored[1].Source->Id, 1);
}

}  // namespace
