/*
 * Runs nesting instances on a small sheet and checks their geometry, their progress value and
 * their answers to pause and stop requests. The fixture owns an initialised group, which has to
 * exist before an instance can be created on it. A test adds pieces while the instance is idle and
 * then calls Start, which returns after the run has ended, so counters and progress can be checked
 * on the next line. In these runs the lower 32 bits of the progress give the number of pieces
 * handled, and the upper half is 1 once the run has got past the pause answer before its first
 * piece.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "uKvNestingError.h"
#include "uKvNestingInstance.h"
#include "uKvPathGeometry.h"

namespace {

// A group with gap 2 (kerf 4, no cut distance) and one square shape of id 5.
class KvNestingInstanceTest : public ::testing::Test {
 protected:
  // Shape, contour and Initialize have to come in this order: the contour needs its shape, and an
  // initialised group refuses both.
  KvNestingInstanceTest() : theGroup({4.0, 0.0, 100.0, 200.0, 300.0, 400.0, 0}) {
    theGroup.AddShape({5, 0.0, 1, 0.0, false});
    theGroup.AddContour(5, std::vector<KvPoint>{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, false);
    theGroup.Initialize();
  }

  // A 2800 x 2070 sheet with edgings of 10.
  static KvSheetSpec Sheet(std::vector<KvDefectSpec> aDefects = {}) {
    // The height of 2070 comes before the width of 2800, and the grain flags of 4 give grain kind
    // 2.
    return {31, 2070.0, 2800.0, 10.0, 10.0, 10.0, 10.0, 4, std::move(aDefects)};
  }

  KvCallbacks Counting() {
    KvCallbacks lCallbacks;
    lCallbacks.OnComplete = [this] { ++theCompleted; };
    lCallbacks.OnReadyForSuspend = [this] { ++theSuspends; };
    lCallbacks.OnFoundBetter = [this] { ++theFoundBetter; };
    return lCallbacks;
  }

  KvNestingGroup theGroup;
  int theCompleted = 0;
  int theSuspends = 0;
  int theFoundBetter = 0;
};

TEST_F(KvNestingInstanceTest, SheetInsideItsEdgingsWidenedByTheGap) {
  // A defect of 3 x 1 is narrower than twice the gap: it comes out inverted and stays so.
  const KvNestingInstance lInstance(theGroup, {1, 1, 250, 250}, {}, Sheet({{1000, 500, 300, 200}, {50, 60, 1, 3}}));
  // The top is 2070 - 10 + 2 = 2062, the right edge 2800 - 10 + 2 = 2792, and the other two are 10
  // - 2 = 8. The area leaves the gap out: 2050 * 2780 = 5699000.
  EXPECT_EQ(lInstance.UsableRectangle(), (KvRect{2062, 2792, 8, 8, 5699000}));
  ASSERT_EQ(lInstance.Defects().size(), 2u);
  // A defect is given by its upper edge, left edge, height and width, and shrinks by the gap on
  // each side: top 1000 - 2, right 500 + 200 - 2, bottom 1000 - 300 + 2, left 500 + 2. Its area
  // stays that of the full defect, 300 * 200.
  EXPECT_EQ(lInstance.Defects()[0], (KvRect{998, 698, 702, 502, 60000}));
  const KvRect& lThin = lInstance.Defects()[1];
  // Left is 60 + 2 = 62 and right is 60 + 3 - 2 = 61, so the sides have crossed; the area is still
  // 1 * 3.
  EXPECT_EQ(lThin, (KvRect{48, 61, 51, 62, 3}));
  EXPECT_GT(lThin.Left, lThin.Right);
  EXPECT_EQ(lInstance.SheetId(), "31");
  EXPECT_EQ(lInstance.GrainKind(), 2);
  // round(100 * (2 * 2 + 100)) and round(100 * (2 * 2 + 200)).
  EXPECT_EQ(lInstance.MinShorterCell(), 10400);
  EXPECT_EQ(lInstance.MinLongerCell(), 20400);
  EXPECT_EQ(lInstance.Progress(), 0u);
  EXPECT_EQ(theGroup.InstanceCount(), 1);
}

TEST_F(KvNestingInstanceTest, GrainKindFromTheFlags) {
  for (const auto& [lFlags, lKind] :
       std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {3, 0}, {2, 1}, {6, 1}, {4, 2}, {0, 2}}) {
    KvSheetSpec lSheet = Sheet();
    lSheet.GrainFlags = lFlags;
    // Bit 0 decides first (3 gives 0), then bit 1 (6 gives 1); with neither set the kind is 2,
    // whether or not bit 2 is set.
    EXPECT_EQ(KvNestingInstance(theGroup, {}, {}, lSheet).GrainKind(), lKind) << lFlags;
  }
}

TEST_F(KvNestingInstanceTest, FreeRegionIsTheUsableRectangleWithoutTheDefects) {
  KvNestingInstance lInstance(theGroup, {1, 1, 250, 250}, Counting(), Sheet({{1000, 500, 300, 200}, {50, 60, 1, 3}}));
  lInstance.Start();
  // The inverted defect takes nothing away.
  EXPECT_NEAR(KvSignedArea(lInstance.FreeRegion()), 2784.0 * 2054.0 - 196.0 * 296.0, 1e-6);
  const KvBounds lBounds = KvBoundsOf(lInstance.FreeRegion());
  EXPECT_EQ(lBounds, (KvBounds{2792, 8, 2062, 8}));
}

TEST_F(KvNestingInstanceTest, RunWithoutPiecesOnlyCompletes) {
  KvNestingInstance lInstance(theGroup, {1, 1, 250, 250}, Counting(), Sheet());
  lInstance.Pause();
  lInstance.Start();
  EXPECT_EQ(theCompleted, 1);
  EXPECT_EQ(theSuspends, 0);
  EXPECT_EQ(lInstance.Progress(), 0u);
  EXPECT_EQ(lInstance.WasteRectangleCount(), 0);
  // A pause is answered just before a piece. Without pieces this one gets no answer, but the end
  // of the run still clears it, so it can't leak into the next Start.
  EXPECT_FALSE(lInstance.PauseRequested());
}

TEST_F(KvNestingInstanceTest, StopBeforeStartEndsTheRunBeforeItsFirstPiece) {
  KvNestingInstance lInstance(theGroup, {1, 1, 250, 250}, Counting(), Sheet());
  lInstance.AddPiece(5, 1);
  lInstance.AddPiece(5, 2);
  lInstance.Stop();
  EXPECT_TRUE(lInstance.StopRequested());
  // Start must not reset a stop requested beforehand; the request is used up when the run ends.
  lInstance.Start();
  EXPECT_EQ(theCompleted, 1);
  EXPECT_EQ(lInstance.Progress(), uint64_t{1} << 32);
  EXPECT_FALSE(lInstance.StopRequested());
  // The next Start runs again from 0.
  lInstance.Start();
  // The two pieces are still registered after the stopped run, so they need not be added again.
  EXPECT_EQ(lInstance.Progress(), (uint64_t{1} << 32) | 2);
  EXPECT_EQ(theCompleted, 2);
}

TEST_F(KvNestingInstanceTest, PauseIsAnsweredBeforeTheNextPieceAndTheRunGoesOn) {
  KvCallbacks lCallbacks = Counting();
  KvNestingInstance* lSelf = nullptr;
  // The first answer asks for a second pause, which comes before the next piece.
  lCallbacks.OnReadyForSuspend = [&] {
    // The run has to clear the first request before it calls back; clearing it afterwards would
    // lose this second one.
    if (++theSuspends == 1) lSelf->Pause();
  };
  KvNestingInstance lInstance(theGroup, {1, 1, 250, 250}, std::move(lCallbacks), Sheet());
  // The callback is handed over before the instance exists, so the pointer can be set only here,
  // and it must be set before Start.
  lSelf = &lInstance;
  // Keys may be negative or exceed 32 bits; the progress counts the pieces and does not depend on
  // their keys.
  for (int64_t lKey : {int64_t{7}, int64_t{-5}, int64_t{9000000000}}) lInstance.AddPiece(5, lKey);
  lInstance.Pause();
  lInstance.Start();
  // One answer comes before the first piece and one before the second; the second answer asks for
  // nothing, so the third piece follows without a pause.
  EXPECT_EQ(theSuspends, 2);
  EXPECT_EQ(theCompleted, 1);
  EXPECT_EQ(lInstance.Progress(), (uint64_t{1} << 32) | 3);
  EXPECT_FALSE(lInstance.PauseRequested());
}

TEST_F(KvNestingInstanceTest, CallsThatNeedAnIdleInstanceAreRefusedWhileItRuns) {
  KvCallbacks lCallbacks;
  KvNestingInstance* lSelf = nullptr;
  std::vector<std::string> lTexts;
  lCallbacks.OnComplete = [&] {
    // Completion is reported while the instance still counts as running, so a callback can't add
    // pieces or start the next run itself.
    EXPECT_TRUE(lSelf->IsRunning());
    for (const auto& lCall :
         std::vector<std::function<void()>>{[&] { lSelf->AddPiece(5, 1); }, [&] { lSelf->Start(); }}) {
      try {
        lCall();
      } catch (const KvNestingError& lError) {
        lTexts.push_back(lError.what());
      }
    }
  };
  KvNestingInstance lInstance(theGroup, {1, 1, 250, 250}, std::move(lCallbacks), Sheet());
  lSelf = &lInstance;
  lInstance.Start();
  EXPECT_EQ(lTexts, (std::vector<std::string>{"Instance is running", "Instance is running"}));
  EXPECT_FALSE(lInstance.IsRunning());
  EXPECT_EQ(lInstance.Progress(), 0u);
}

TEST_F(KvNestingInstanceTest, PiecesOfUnknownShapesAreNotAdded) {
  KvNestingInstance lInstance(theGroup, {1, 1, 250, 250}, {}, Sheet());
  EXPECT_THROW(lInstance.AddPiece(6, 1), KvNestingError);
  lInstance.Start();
  // A piece that had been kept would give (1 << 32) | 1 here.
  EXPECT_EQ(lInstance.Progress(), 0u);
}

TEST_F(KvNestingInstanceTest, ResultIndexOutOfRange) {
  KvNestingInstance lInstance(theGroup, {1, 1, 250, 250}, {}, Sheet());
  for (int32_t lIndex : {-1, 0}) {
    try {
      lInstance.ResultPiece(lIndex);
      ADD_FAILURE() << lIndex;
    } catch (const KvNestingError& lError) {
      EXPECT_EQ(std::string(lError.what()), "Index " + std::to_string(lIndex) + " out of range (count 0)");
    }
    EXPECT_THROW(lInstance.WasteRectangle(lIndex), KvNestingError);
  }
}

TEST_F(KvNestingInstanceTest, GroupMustBeInitialised) {
  KvNestingGroup lGroup({0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0});
  try {
    KvNestingInstance lInstance(lGroup, {}, {}, Sheet());
    ADD_FAILURE() << "created";
  } catch (const KvNestingError& lError) {
    EXPECT_STREQ(lError.what(), "Group is not initialised");
  }
  // The destructor does not run when a constructor throws, so a refused instance must not remain
  // in the count.
  EXPECT_EQ(lGroup.InstanceCount(), 0);
}

TEST_F(KvNestingInstanceTest, StopAndProgressFromAnotherThread) {
  KvCallbacks lCallbacks = Counting();
  KvNestingInstance* lSelf = nullptr;
  uint64_t lSeen = 0;
  // While the run waits in its pause answer, another thread reads the progress and stops it.
  lCallbacks.OnReadyForSuspend = [&] {
    std::thread lOther([&] {
      lSeen = lSelf->Progress();
      lSelf->Stop();
    });
    // Joining inside the callback holds the run until the stop is in place, and makes lSeen
    // readable after Start.
    lOther.join();
  };
  KvNestingInstance lInstance(theGroup, {1, 1, 250, 250}, std::move(lCallbacks), Sheet());
  lSelf = &lInstance;
  for (int lPiece = 0; lPiece < 3; ++lPiece) lInstance.AddPiece(5, lPiece);
  lInstance.Pause();
  lInstance.Start();
  EXPECT_EQ(lSeen, 0u);
  // The stop arrives during the pause answer and still takes effect before the first piece.
  EXPECT_EQ(lInstance.Progress(), uint64_t{1} << 32);
  EXPECT_FALSE(lInstance.StopRequested());
}

TEST_F(KvNestingInstanceTest, ConcurrentRunsOfOneGroup) {
  // Instances of one group are created, run and destroyed on several threads at once; they share the group only.
  std::vector<std::thread> lThreads;
  // Sized up front, so that each thread writes its own element and the vector never reallocates
  // under them.
  std::vector<uint64_t> lProgress(4);
  for (size_t lThread = 0; lThread < lProgress.size(); ++lThread)
    lThreads.emplace_back([&, lThread] {
      for (int lRound = 0; lRound < 50; ++lRound) {
        // The callbacks are empty because the fixture's counters are plain ints that several
        // threads must not increment.
        KvNestingInstance lInstance(theGroup, {1, 1, 250, 250}, {}, Sheet({{1000, 500, 300, 200}}));
        // Thread 0 adds one piece and thread 3 adds four, so a mix-up between instances would show
        // in the progress.
        for (size_t lPiece = 0; lPiece <= lThread; ++lPiece) lInstance.AddPiece(5, static_cast<int64_t>(lPiece));
        lInstance.Start();
        lProgress[lThread] = lInstance.Progress();
      }
    });
  for (std::thread& lThread : lThreads) lThread.join();
  for (size_t lThread = 0; lThread < lProgress.size(); ++lThread)
    EXPECT_EQ(lProgress[lThread], (uint64_t{1} << 32) | (lThread + 1));
  // All 4 * 50 instances have signed off from the group, even though they came and went on
  // different threads.
  EXPECT_EQ(theGroup.InstanceCount(), 0);
}

}  // namespace
