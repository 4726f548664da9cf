/*
 * Drives a task worker through its life against a scripted algorithm: prepare, start, run on the
 * worker's own thread, finish, hand back with Done, and retire with Die. The script is set before
 * each Prepare, and gates hold the run at known points while the test thread looks at the status
 * or calls Pause, Resume or Cancel. Layouts published by the run wait in a bounded queue, from
 * which the test takes copies into a sheet list. Failures are compared as exact texts, since they
 * reach the caller as a run outcome or as an exception.
 */
#include "Driver/uKvTaskWorker.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/KvModelTestSupport.h"
#include "support/KvTaskWorkerTestSupport.h"

using KvModelTest::Outcome;
using namespace KvTaskWorkerTest;

namespace {

// The defaults are the state before any run: nothing queued, no progress, no outcome.
struct TStatus {
  std::int32_t theSolutions = 0;
  float theProgress = 0;
  std::uint64_t theCombinations = 0;
  bool theFinished = false;
  TKvTaskWorkerOutcome theOutcome = twoNone;
  std::string theMessage;
};

// Reads all six values in a single call, so that they belong to one moment even while the run goes
// on.
TStatus StatusOf(const TKvTaskWorker& aWorker) {
  TStatus lStatus;
  aWorker.SafeGetStatus(lStatus.theSolutions, lStatus.theProgress, lStatus.theCombinations, lStatus.theFinished,
                        lStatus.theOutcome, lStatus.theMessage);
  return lStatus;
}

// Every test here runs a worker thread against the test's thread (and so under ThreadSanitizer in CI).
class TaskWorkerThreadTest : public TScriptedAlgorithmTest {};

// Compared with what Outcome gives: class name and message of the exception, or "ok" if none was
// raised.
const std::string Assertion = "EAssertionFailed: Assertion failure (Kernel/Common/uKvTaskWorker)";
const std::string OutsideRunThread = "Exception: Algorithm reported suspend readiness outside its Run thread";

// Follows one worker through two sheets, and with it the rule that a finished run stays finished
// until Done makes the worker idle again.
TEST_F(TaskWorkerThreadTest, ARunReportsProgressAndSucceedsOnceFinished) {
  // Declared before the worker and so destroyed after it; the run uses them by reference from the
  // worker's thread.
  TGate lAtWork, lGoOn;
  theScript->theRun = [&](TScriptedAlgorithm& aAlgorithm) {
    aAlgorithm.Progress(1, 4, 7);
    // Opened only after the first progress report, so the test finds exactly 1 of 4 steps, 25
    // percent, and 7 combinations while the run is held.
    lAtWork.Open();
    lGoOn.Wait();
    aAlgorithm.Progress(4, 4, 12);
    aAlgorithm.Finish();
  };
  TKvTaskWorker lWorker(tpNormal);
  EXPECT_EQ(lWorker.GetWorkerState(), TKvTaskWorker::sIdle);
  Prepare(lWorker);
  // Preparing does not make the worker busy; only Start does.
  EXPECT_TRUE(lWorker.IsIdle());
  lWorker.Start();
  ASSERT_TRUE(lAtWork.Wait());
  TStatus lStatus = StatusOf(lWorker);
  EXPECT_EQ(lWorker.GetWorkerState(), TKvTaskWorker::sWorking);
  EXPECT_FALSE(lWorker.IsIdle());
  EXPECT_FALSE(lStatus.theFinished);
  EXPECT_FLOAT_EQ(lStatus.theProgress, 25.0f);
  EXPECT_EQ(lStatus.theCombinations, 7u);
  EXPECT_EQ(lStatus.theOutcome, twoNone);
  lGoOn.Open();
  // The second value is the failure text, which is empty after a success.
  EXPECT_EQ(WaitFinished(lWorker), std::make_pair(twoSucceeded, std::string()));
  lStatus = StatusOf(lWorker);
  EXPECT_FLOAT_EQ(lStatus.theProgress, 100.0f);
  EXPECT_EQ(lStatus.theCombinations, 12u);
  EXPECT_EQ(lWorker.GetWorkerState(), TKvTaskWorker::sFinished);
  lWorker.Done();
  EXPECT_TRUE(lWorker.IsIdle());
  // The outcome stays until the next Start or Prepare.
  EXPECT_EQ(StatusOf(lWorker).theOutcome, twoSucceeded);
  // Without steps the progress is 0, not a division by zero.
  theScript->theRun = [](TScriptedAlgorithm& aAlgorithm) {
    aAlgorithm.Progress(3, 0, 1);
    aAlgorithm.Finish();
  };
  Prepare(lWorker);
  // Prepare has already cleared the old outcome here, before the new run starts.
  EXPECT_EQ(StatusOf(lWorker).theOutcome, twoNone);
  lWorker.Start();
  WaitFinished(lWorker);
  EXPECT_FLOAT_EQ(StatusOf(lWorker).theProgress, 0.0f);
  lWorker.Done();
}

// Whatever way a run fails, it becomes an outcome with a text and the worker stays usable. One
// worker goes through all cases, so each case also shows that the failure before it left nothing
// behind.
TEST_F(TaskWorkerThreadTest, AFailedRunBecomesTheFailureTextAndTheNextPrepareDropsTheInstance) {
  struct TCase {
    const char* theName;
    std::function<void(TScriptedAlgorithm&)> theRun;
    std::string theMessage;
  };
  // The text is the class name and message for exceptions of the system and of the standard
  // library. A thrown int has neither and gets a fixed text, and so does a run that returns
  // without Finish.
  const std::vector<TCase> lCases{
      {"exception of the system", [](TScriptedAlgorithm&) { throw EArgumentException("bad piece"); },
       "EArgumentException: bad piece"},
      {"standard exception", [](TScriptedAlgorithm&) { throw std::runtime_error("out of luck"); },
       "runtime_error: out of luck"},
      {"no exception object", [](TScriptedAlgorithm&) { throw 42; }, "Algorithm Run raised a non-Exception object"},
      {"finished never fired", [](TScriptedAlgorithm&) {}, "Algorithm Run returned without calling OnFinished"},
      {"finished, then raised",
       [](TScriptedAlgorithm& aAlgorithm) {
         // Finish alone does not settle the outcome: an exception raised after it still turns the
         // run into a failure.
         aAlgorithm.Finish();
         throw Exception("late");
       },
       "Exception: late"},
  };
  TKvTaskWorker lWorker(tpNormal);
  int lCreated = 0;
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    theScript->theRun = lCase.theRun;
    Prepare(lWorker);
    // A failed run's instance is replaced by a new one.
    EXPECT_EQ(theScript->theCreated, ++lCreated);
    lWorker.Start();
    EXPECT_EQ(WaitFinished(lWorker), std::make_pair(twoFailed, lCase.theMessage));
    lWorker.Done();
  }
  // A successful run's instance is kept and reset for the next sheet.
  theScript->theRun = [](TScriptedAlgorithm& aAlgorithm) { aAlgorithm.Finish(); };
  for (int lRun = 0; lRun < 2; ++lRun) {
    Prepare(lWorker);
    lWorker.Start();
    EXPECT_EQ(WaitFinished(lWorker).first, twoSucceeded);
    lWorker.Done();
  }
  // The five failed runs used five instances. The two good runs share a sixth, which is reset
  // once, before the second of them; configuring takes place at each of the seven preparations.
  EXPECT_EQ(theScript->theCreated, lCreated + 1);
  EXPECT_EQ(theScript->theResets, 1);
  EXPECT_EQ(theScript->theConfigures, lCreated + 2);
  lWorker.Die();
}

// Goes through the states in order and tries in each the calls that do not belong there. A refused
// call must leave the state as it was, which the calls after it rely on.
TEST_F(TaskWorkerThreadTest, OperationsOutOfTurnFailWithTheirTexts) {
  TGate lAtWork, lGoOn;
  theScript->theRun = [&](TScriptedAlgorithm& aAlgorithm) {
    lAtWork.Open();
    lGoOn.Wait();
    aAlgorithm.Finish();
  };
  TKvTaskWorker lWorker(tpNormal);
  // An empty and an unknown name fail with different texts, and neither takes the worker out of
  // the idle state.
  EXPECT_EQ(Outcome([&] { Prepare(lWorker, 1, ""); }), "EArgumentException: Algorithm name cannot be empty");
  EXPECT_EQ(Outcome([&] { Prepare(lWorker, 1, "task-worker-test-unknown"); }), "Exception: Unknown algorithm type!");
  EXPECT_TRUE(lWorker.IsIdle());
  // Done hands back a finished run, and an idle worker has none.
  EXPECT_EQ(Outcome([&] { lWorker.Done(); }), Assertion);
  // A failed preparation is recorded on the idle worker; it is no finished run.
  EXPECT_TRUE(lWorker.TryFailIdlePreparation("EConvertError: the sheet is wrong"));
  TStatus lStatus = StatusOf(lWorker);
  EXPECT_FALSE(lStatus.theFinished);
  EXPECT_EQ(lStatus.theOutcome, twoFailed);
  EXPECT_EQ(lStatus.theMessage, "EConvertError: the sheet is wrong");
  EXPECT_TRUE(lWorker.IsIdle());

  Prepare(lWorker);
  lWorker.Start();
  ASSERT_TRUE(lAtWork.Wait());
  // The run is held at its gate, so all calls up to the opening of that gate surely meet a working
  // worker.
  EXPECT_EQ(Outcome([&] { lWorker.Start(); }), Assertion);
  EXPECT_EQ(Outcome([&] { Prepare(lWorker); }), Assertion);
  EXPECT_EQ(Outcome([&] { lWorker.Done(); }), Assertion);
  EXPECT_EQ(Outcome([&] { lWorker.Die(); }), "Exception: A task worker may die only after it has become idle");
  // Returns false during a run and leaves its outcome alone: the run still ends as succeeded
  // below.
  EXPECT_FALSE(lWorker.TryFailIdlePreparation("ignored"));
  lGoOn.Open();
  EXPECT_EQ(WaitFinished(lWorker).first, twoSucceeded);
  // Finished is not idle: Done has to come before Die.
  EXPECT_EQ(Outcome([&] { lWorker.Die(); }), "Exception: A task worker may die only after it has become idle");
  lWorker.Done();
  // Retiring twice is harmless; the thread has ended after the first.
  lWorker.Die();
  EXPECT_TRUE(lWorker.HasEnded());
  EXPECT_EQ(lWorker.GetWorkerState(), TKvTaskWorker::sDead);
  EXPECT_EQ(Outcome([&] { lWorker.Die(); }), "ok");
  EXPECT_EQ(Outcome([&] { lWorker.Start(); }), Assertion);
  // A worker started without a prepared algorithm fails its run.
  TKvTaskWorker lUnprepared(tpNormal);
  // Start itself does not refuse. The missing algorithm shows up in the run and is reported like
  // any other failed run, so Done is needed here too.
  lUnprepared.Start();
  EXPECT_EQ(WaitFinished(lUnprepared), std::make_pair(twoFailed, std::string("Exception: Task worker started "
                                                                             "without an algorithm")));
  lUnprepared.Done();
}

// HasEnded tells that the thread is over, not that it is absent, so it is false for a worker that
// never ran and true as soon as Die returns.
TEST_F(TaskWorkerThreadTest, AWorkerThatNeverStartedDiesByStartingItsThread) {
  TKvTaskWorker lWorker(tpLower);
  EXPECT_FALSE(lWorker.HasEnded());
  lWorker.Die();
  EXPECT_TRUE(lWorker.HasEnded());
  lWorker.Die();
  EXPECT_EQ(lWorker.GetWorkerState(), TKvTaskWorker::sDead);
  // And one freed without being retired retires itself.
  { TKvTaskWorker lUnused(tpLower); }
}

// When the queue is full, the oldest layout makes room. With a bound of 2, publications 1 to 5
// leave 4 and 5, and they are taken in that order. A bound of zero or less queues nothing, and the
// run succeeds all the same.
TEST_F(TaskWorkerThreadTest, TheQueueKeepsTheNewestLayoutsUpToItsBound) {
  struct TCase {
    std::int32_t theBound;
    std::vector<int> theTaken;  // placements of the layouts taken, oldest first
  };
  // Publication i holds i placements (1..5).
  const TCase lCases[] = {{2, {4, 5}}, {1, {5}}, {0, {}}, {-1, {}}, {8, {1, 2, 3, 4, 5}}};
  theScript->theRun = [](TScriptedAlgorithm& aAlgorithm) {
    // The number of placements doubles as the mark by which a layout is recognised after it has
    // been copied.
    for (int lPieces = 1; lPieces <= 5; ++lPieces) aAlgorithm.Publish(lPieces);
    aAlgorithm.Finish();
  };
  TKvTaskWorker lWorker(tpNormal);
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theBound);
    Prepare(lWorker, lCase.theBound);
    lWorker.Start();
    EXPECT_EQ(WaitFinished(lWorker).first, twoSucceeded);
    EXPECT_EQ(StatusOf(lWorker).theSolutions, static_cast<std::int32_t>(lCase.theTaken.size()));
    TUsedSheets lSheets;
    std::vector<int> lTaken;
    TUsedSheet* lSheet = nullptr;
    // Each successful call takes one entry off the queue and adds its copy to the list, so the
    // loop ends once the queue is empty. The layouts are taken after the run has finished and
    // before Done.
    while (lWorker.SafeAddPreparedCopySolution(lSheets, nullptr, lSheet)) {
      ASSERT_NE(lSheet, nullptr);
      EXPECT_EQ(lSheet->GetList(), &lSheets);
      EXPECT_EQ(lSheet->GetAlgorithmName(), ScriptedName);
      lTaken.push_back(lSheet->GetUsedFormats().Count());
    }
    // A call that finds nothing sets the pointer to null, so it does not keep the last sheet.
    EXPECT_EQ(lSheet, nullptr);
    EXPECT_EQ(lTaken, lCase.theTaken);
    EXPECT_EQ(lSheets.Count(), static_cast<std::int32_t>(lCase.theTaken.size()));
    lWorker.Done();
  }
}

// An entry leaves the queue only once its copy has found its place in the list. The two failing
// attempts therefore must leave both entries for the two successful ones.
TEST_F(TaskWorkerThreadTest, TakingALayoutAdoptsOrReplacesACopyAndKeepsItQueuedOnFailure) {
  theScript->theRun = [](TScriptedAlgorithm& aAlgorithm) {
    aAlgorithm.Publish(2);
    aAlgorithm.Publish(3);
    aAlgorithm.Finish();
  };
  TKvTaskWorker lWorker(tpNormal);
  Prepare(lWorker, 2);
  lWorker.Start();
  WaitFinished(lWorker);
  TUsedSheets lSheets;
  TUsedSheet* lExisting = lSheets.Add(-1);
  // Kept as a value, because the replacement further down puts another object in the place of this
  // entry.
  const std::int32_t lExistingId = lExisting->GetId();

  // A hook that raises leaves the entry queued and the list as it was.
  TUsedSheet* lTaken = lExisting;
  EXPECT_EQ(Outcome([&] {
              lWorker.SafeReplacePreparedCopySolution(lSheets, lTaken,
                                                      [](TUsedSheet&) { throw EConvertError("no way"); });
            }),
            "EConvertError: no way");
  // The caller's pointer changes only on success, so it still names the entry in the list and can
  // be used for the next attempt.
  EXPECT_EQ(lTaken, lExisting);
  EXPECT_EQ(StatusOf(lWorker).theSolutions, 2);
  // A list that refuses the copy leaves the entry queued too.
  TUsedSheet* lStranger = nullptr;
  EXPECT_NE(Outcome([&] { lWorker.SafeReplacePreparedCopySolution(lSheets, lStranger, nullptr); }), "ok");
  EXPECT_EQ(StatusOf(lWorker).theSolutions, 2);

  // The oldest replaces the existing entry under its id, after the hook has seen the free copy.
  ASSERT_TRUE(lWorker.SafeReplacePreparedCopySolution(lSheets, lTaken, [](TUsedSheet& aCopy) {
    // At this point the copy belongs to no list. What the hook changes, here the cost, is carried
    // into the list with it.
    EXPECT_EQ(aCopy.GetList(), nullptr);
    aCopy.SetCost(5);
  }));
  EXPECT_NE(lTaken, lExisting);
  EXPECT_EQ(lTaken->GetId(), lExistingId);
  // Two placements: this is the first publication, which has kept its turn through both failures.
  EXPECT_EQ(lTaken->GetUsedFormats().Count(), 2);
  EXPECT_EQ(lTaken->GetCost(), 5);
  EXPECT_EQ(lSheets.Count(), 1);
  // The next is added under a new id.
  TUsedSheet* lAdded = nullptr;
  ASSERT_TRUE(lWorker.SafeAddPreparedCopySolution(lSheets, nullptr, lAdded));
  EXPECT_EQ(lAdded->GetUsedFormats().Count(), 3);
  EXPECT_NE(lAdded->GetId(), lExistingId);
  EXPECT_EQ(lSheets.Count(), 2);
  // With the queue empty, replacing returns false and keeps the caller's pointer, whereas adding
  // sets it to null.
  TUsedSheet* lUnchanged = lAdded;
  EXPECT_FALSE(lWorker.SafeReplacePreparedCopySolution(lSheets, lUnchanged, nullptr));
  EXPECT_EQ(lUnchanged, lAdded);
  lWorker.Done();
}

// An empty layout is dropped where it is published. It takes no room in the queue and does not
// fail the run.
TEST_F(TaskWorkerThreadTest, AnEmptyLayoutIsNeverQueuedAndWarnedAboutSparingly) {
  TDebugCapture lCapture;
  // Counted on the worker's thread and read here only after the run has finished.
  std::int32_t lRaised = 0;
  theScript->theRun = [&](TScriptedAlgorithm& aAlgorithm) {
    for (int lTry = 0; lTry < 250; ++lTry) {
      try {
        aAlgorithm.Publish(0);
      } catch (...) {
        ++lRaised;
      }
    }
    aAlgorithm.Publish(1);
    aAlgorithm.Finish();
  };
  TKvTaskWorker lWorker(tpNormal);
  // The bound of 5 is above the single real layout, so a count of 1 comes from the discarding and
  // not from the queue's limit.
  Prepare(lWorker, 5);
  lWorker.Start();
  EXPECT_EQ(WaitFinished(lWorker).first, twoSucceeded);
  EXPECT_EQ(StatusOf(lWorker).theSolutions, 1);
  const std::vector<std::string> lWarnings = lCapture.Lines("published a TUsedSheet");
  const auto lWarning = [](int aOccurrence) {
    return "TKvTaskWorker: TScriptedAlgorithm published a TUsedSheet with no UsedFormats (occurrence " +
           std::to_string(aOccurrence) + "); discarding it. An empty layout is not a result.\n";
  };
  // 250 empty layouts give three warnings, for the first and then for every hundredth. Comparing
  // the whole list also rules out others in between.
  EXPECT_EQ(lWarnings, (std::vector<std::string>{lWarning(1), lWarning(100), lWarning(200)}));
  // Discarded, not raised into the algorithm's own event.
  EXPECT_EQ(lRaised, 0);
  lWorker.Done();
  // The count starts again with the next sheet; a run that only published an empty layout succeeds with none.
  theScript->theRun = [](TScriptedAlgorithm& aAlgorithm) {
    aAlgorithm.Publish(0);
    aAlgorithm.Finish();
  };
  Prepare(lWorker, 5);
  lWorker.Start();
  EXPECT_EQ(WaitFinished(lWorker), std::make_pair(twoSucceeded, std::string()));
  // The capture still holds the first run's lines, so a count that starts again gives two. The
  // closing bracket in the search text keeps occurrence 100 from matching.
  EXPECT_EQ(lCapture.Lines("(occurrence 1)").size(), 2u);
  EXPECT_EQ(StatusOf(lWorker).theSolutions, 0);
  lWorker.Done();
}

// The script for the pause tests: waits at lBefore, passes one safe point, then waits at lAfter.
struct TPauseScript {
  // The test opens theBeforeSafePoint and theEnd to let the run go on; the run opens
  // theReachedSafePoint and thePassedSafePoint to tell how far it has got.
  TGate theBeforeSafePoint, theReachedSafePoint, theGoOn, thePassedSafePoint, theEnd;
  // Written on the worker's thread and read on the test's, hence atomic.
  std::atomic<bool> theSawCancel{false};
  void Run(TScriptedAlgorithm& aAlgorithm) {
    theBeforeSafePoint.Wait();
    // Opened just before the safe point, so it tells that the run is about to enter, not that it
    // is already held.
    theReachedSafePoint.Open();
    aAlgorithm.SafePoint();
    thePassedSafePoint.Open();
    theEnd.Wait();
    // Read only after theEnd, so it covers a cancel made at any time before that.
    theSawCancel = aAlgorithm.IsCancelled();
    aAlgorithm.Finish();
  }
};

// A pause is a request that takes effect at the next safe point. IsSuspended reports the request,
// not whether the thread has stopped yet.
TEST_F(TaskWorkerThreadTest, APauseAskedBeforeTheSafePointHoldsTheRunThereUntilResumed) {
  TPauseScript lScript;
  theScript->theRun = [&](TScriptedAlgorithm& aAlgorithm) { lScript.Run(aAlgorithm); };
  TKvTaskWorker lWorker(tpNormal);
  Prepare(lWorker);
  lWorker.Start();
  EXPECT_FALSE(lWorker.IsSuspended());
  lWorker.Pause();
  // Suspended from the request on, before the algorithm has got to its safe point.
  EXPECT_TRUE(lWorker.IsSuspended());
  lScript.theBeforeSafePoint.Open();
  ASSERT_TRUE(lScript.theReachedSafePoint.Wait());
  // True whether the run is already held or only about to enter, as it cannot open this gate
  // before the safe point lets it go.
  EXPECT_FALSE(lScript.thePassedSafePoint.IsOpen());
  EXPECT_TRUE(lWorker.IsSuspended());
  lWorker.Resume();
  ASSERT_TRUE(lScript.thePassedSafePoint.Wait());
  EXPECT_FALSE(lWorker.IsSuspended());
  lScript.theEnd.Open();
  EXPECT_EQ(WaitFinished(lWorker).first, twoSucceeded);
  EXPECT_FALSE(lScript.theSawCancel);
  lWorker.Done();
}

// The run waits at its first gate until both calls are made, so the safe point surely comes after
// the resume and finds no pause.
TEST_F(TaskWorkerThreadTest, AResumeBeforeTheSafePointLetsTheRunPassIt) {
  TPauseScript lScript;
  theScript->theRun = [&](TScriptedAlgorithm& aAlgorithm) { lScript.Run(aAlgorithm); };
  TKvTaskWorker lWorker(tpNormal);
  Prepare(lWorker);
  lWorker.Start();
  lWorker.Pause();
  lWorker.Resume();
  EXPECT_FALSE(lWorker.IsSuspended());
  lScript.theBeforeSafePoint.Open();
  ASSERT_TRUE(lScript.thePassedSafePoint.Wait());
  lScript.theEnd.Open();
  EXPECT_EQ(WaitFinished(lWorker).first, twoSucceeded);
  lWorker.Done();
}

// Without a further safe point nothing can act on the pause, and the run ends normally though it
// counts as suspended.
TEST_F(TaskWorkerThreadTest, APauseAskedAfterTheLastSafePointNeverHoldsTheRun) {
  TPauseScript lScript;
  theScript->theRun = [&](TScriptedAlgorithm& aAlgorithm) { lScript.Run(aAlgorithm); };
  TKvTaskWorker lWorker(tpNormal);
  Prepare(lWorker);
  lWorker.Start();
  lScript.theBeforeSafePoint.Open();
  ASSERT_TRUE(lScript.thePassedSafePoint.Wait());
  lWorker.Pause();
  EXPECT_TRUE(lWorker.IsSuspended());
  lScript.theEnd.Open();
  EXPECT_EQ(WaitFinished(lWorker).first, twoSucceeded);
  // The pending pause ends with the run's hand-back; pausing a finished worker does nothing.
  lWorker.Pause();
  // Still set by the pause made during the run; Done clears it. On the idle worker the next Pause
  // then has no effect at all.
  EXPECT_TRUE(lWorker.IsSuspended());
  lWorker.Done();
  EXPECT_FALSE(lWorker.IsSuspended());
  lWorker.Pause();
  EXPECT_FALSE(lWorker.IsSuspended());
}

// Cancel has to release a held run, since a run that stays at its safe point could never notice
// the cancel and end.
TEST_F(TaskWorkerThreadTest, CancelReleasesAPausedRunAndLaterSafePointsNoLongerHold) {
  TGate lPauseAsked, lSecondRound, lAfterSafePoints;
  std::atomic<bool> lSawCancel{false};
  theScript->theRun = [&](TScriptedAlgorithm& aAlgorithm) {
    // Makes sure that the pause has been asked for before the run gets to its safe point, so that
    // it is really held there.
    lPauseAsked.Wait();
    aAlgorithm.SafePoint();  // holds until the cancel
    // Keeps the run from its later safe points until the test has tried a second pause.
    lSecondRound.Wait();
    lSawCancel = aAlgorithm.IsCancelled();
    for (int lPoint = 0; lPoint < 3; ++lPoint) aAlgorithm.DoReadyForSuspend();
    lAfterSafePoints.Open();
    aAlgorithm.Finish();
  };
  TKvTaskWorker lWorker(tpNormal);
  Prepare(lWorker);
  lWorker.Start();
  lWorker.Pause();
  lPauseAsked.Open();
  EXPECT_TRUE(lWorker.IsSuspended());
  lWorker.Cancel();
  // The run goes on: the worker thread leaves the safe point.
  EXPECT_TRUE(WaitUntil([&] { return !lWorker.IsSuspended(); }));
  // A pause after the cancel is refused, so the later safe points pass.
  lWorker.Pause();
  EXPECT_FALSE(lWorker.IsSuspended());
  lSecondRound.Open();
  ASSERT_TRUE(lAfterSafePoints.Wait());
  // The outcome is what the run made of the cancel.
  EXPECT_EQ(WaitFinished(lWorker).first, twoSucceeded);
  EXPECT_TRUE(lSawCancel);
  lWorker.Done();
  // A cancel outside a run reaches no algorithm and a new Start forgets it.
  lWorker.Cancel();
  TPauseScript lScript;
  theScript->theRun = [&](TScriptedAlgorithm& aAlgorithm) { lScript.Run(aAlgorithm); };
  Prepare(lWorker);
  lWorker.Start();
  // Works again although a pause after a cancel is refused: the cancel made on the idle worker did
  // not carry over into this run.
  lWorker.Pause();
  EXPECT_TRUE(lWorker.IsSuspended());
  lWorker.Resume();
  lScript.theBeforeSafePoint.Open();
  lScript.theEnd.Open();
  WaitFinished(lWorker);
  EXPECT_FALSE(lScript.theSawCancel);
  lWorker.Done();
}

// An exception from the algorithm's cancel reaches neither the caller of Cancel nor the outcome of
// the run.
TEST_F(TaskWorkerThreadTest, AFailingCancelIsReportedToTheDebugOutputOnly) {
  TDebugCapture lCapture;
  TGate lAtWork, lGoOn;
  theScript->theRun = [&](TScriptedAlgorithm& aAlgorithm) {
    lAtWork.Open();
    lGoOn.Wait();
    aAlgorithm.Finish();
  };
  int lRound = 0;
  // The first call raises an exception with a text and the second a plain int, so both forms of
  // the report are covered.
  theScript->theOnCancel = [&](TScriptedAlgorithm&) {
    if (++lRound == 1) throw EInvalidOpException("busy");
    throw 7;
  };
  TKvTaskWorker lWorker(tpNormal);
  Prepare(lWorker);
  lWorker.Start();
  ASSERT_TRUE(lAtWork.Wait());
  EXPECT_EQ(Outcome([&] { lWorker.Cancel(); }), "ok");
  EXPECT_EQ(Outcome([&] { lWorker.Cancel(); }), "ok");
  EXPECT_EQ(lCapture.Lines("Algorithm Cancel"),
            (std::vector<std::string>{"Algorithm Cancel failed: EInvalidOpException: busy\n",
                                      "Algorithm Cancel raised a non-Exception object\n"}));
  lGoOn.Open();
  EXPECT_EQ(WaitFinished(lWorker).first, twoSucceeded);
  lWorker.Done();
}

// Readiness may only be reported by the thread that executes the run, because the reporting thread
// is the one to be held. Any other thread gets an exception, and the pause is withdrawn.
TEST_F(TaskWorkerThreadTest, SuspendReadinessOutsideTheRunThreadFailsThePauseOnly) {
  TGate lAtWork, lGoOn;
  theScript->theRun = [&](TScriptedAlgorithm& aAlgorithm) {
    lAtWork.Open();
    lGoOn.Wait();
    // Both pauses have failed by the time the run gets here, so no request is left to hold it.
    aAlgorithm.SafePoint();
    aAlgorithm.Finish();
  };
  // The algorithm answers the request at once, on the caller's thread.
  theScript->theOnRequestSuspend = [](TScriptedAlgorithm& aAlgorithm) { aAlgorithm.DoReadyForSuspend(); };
  TKvTaskWorker lWorker(tpNormal);
  Prepare(lWorker);
  lWorker.Start();
  // From here on the run is parked at its gate, so the hook can be exchanged below without the run
  // using it.
  ASSERT_TRUE(lAtWork.Wait());
  EXPECT_EQ(Outcome([&] { lWorker.Pause(); }), OutsideRunThread);
  EXPECT_FALSE(lWorker.IsSuspended());
  // An answer from a third thread is found after the request returns.
  theScript->theOnRequestSuspend = [](TScriptedAlgorithm& aAlgorithm) {
    // Joined at once, so the wrong answer is in before the request returns. Pause then has to
    // raise the error itself, as the exception was raised on another thread.
    std::thread([&aAlgorithm] {
      // An exception that leaves a thread's function ends the whole process, so it has to be
      // caught here.
      try {
        aAlgorithm.DoReadyForSuspend();
      } catch (const Exception&) {
      }
    }).join();
  };
  EXPECT_EQ(Outcome([&] { lWorker.Pause(); }), OutsideRunThread);
  EXPECT_FALSE(lWorker.IsSuspended());
  // The run itself goes on: its safe point does not hold.
  lGoOn.Open();
  EXPECT_EQ(WaitFinished(lWorker).first, twoSucceeded);
  lWorker.Done();
}

TEST(TaskLifetimeGuardTest, IsAliveUntilInvalidated) {
  // Held through the interface, so the calls go the way they do for a holder that knows only the
  // interface.
  std::shared_ptr<IKvTaskLifetimeGuard> lGuard = std::make_shared<TKvTaskLifetimeGuard>();
  EXPECT_TRUE(lGuard->GetAlive());
  lGuard->Invalidate();
  EXPECT_FALSE(lGuard->GetAlive());
}

}  // namespace
