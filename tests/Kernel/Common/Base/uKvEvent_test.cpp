/*
 * Pins down the rules of the notification events and of the change brackets built on them. An
 * event holds shared handlers in the order of adding, and Invoke calls those that were in the list
 * when the pass began. TNotifyEvent accepts the same handler twice, while TProjectChangeEvent
 * keeps one entry for it. TKvChangeSupport reports through such an event and holds changes back
 * until the outermost EndUpdate. Temporary ids, which count downwards from -1, are checked as
 * well, and several tests repeat the work from four threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Base/uNotifyEvent.h"
#include "Model/Events/uFormatChangeEvent.h"
#include "Model/Events/uIdChangeEvent.h"
#include "Model/Events/uProjectChangeEvent.h"

namespace {

class TSender : public IKvObject {};

// Handlers that record their name in a shared journal.
struct TJournal {
  std::vector<std::string> theCalls;

  // The handler keeps a plain pointer to this journal, so the journal must still exist whenever
  // the event is invoked. Each call makes a new handler object; a test that wants to remove one
  // later has to keep the pointer it added.
  std::shared_ptr<TNotifyEventHandler> Handler(const std::string& aName) {
    return std::make_shared<TNotifyEventHandler>([this, aName](IKvObject*) { theCalls.push_back(aName); });
  }
};

TEST(TKvEventTest, HandlersRunInOrderOncePerEntry) {
  TSender lSender;
  TNotifyEvent lEvent;
  TJournal lJournal;
  lEvent.Invoke(&lSender);  // nothing to call
  const auto lA = lJournal.Handler("a");
  const auto lB = lJournal.Handler("b");
  lEvent.Add(lA);
  lEvent.Add(lB);
  lEvent.Add(lA);
  lEvent.Invoke(&lSender);
  EXPECT_EQ(lJournal.theCalls, (std::vector<std::string>{"a", "b", "a"}));

  lJournal.theCalls.clear();
  lEvent.Remove(lA);  // the first entry only
  lEvent.Remove(lJournal.Handler("never added"));
  lEvent.Invoke(&lSender);
  // Removing the last entry for "a" instead of the first would leave "a", "b" here, so the order
  // tells the two apart.
  EXPECT_EQ(lJournal.theCalls, (std::vector<std::string>{"b", "a"}));
}

// A long list (past the size from which the event finds its handlers through an index) keeps the rules of a
// short one: the order of adding, one entry removed per Remove (the first), duplicates, and after most entries
// went (the list is compacted) the rest in their order and new ones behind them.
TEST(TKvEventTest, ALongListKeepsTheOrderAndTheRemovalRulesOfAShortOne) {
  for (const int lCount : {5, 200}) {
    SCOPED_TRACE(lCount);
    TSender lSender;
    TNotifyEvent lEvent;
    TJournal lJournal;
    std::vector<std::shared_ptr<TNotifyEventHandler>> lHandlers;
    for (int i = 0; i < lCount; ++i) lHandlers.push_back(lJournal.Handler(std::to_string(i)));
    std::vector<std::string> lExpected;
    for (const auto& lHandler : lHandlers) lEvent.Add(lHandler);
    // With five handlers the list is now 0 1 2 3 4 1. Removing the first 1 gives 0 2 3 4 1, which
    // is why "1" is expected at the end.
    lEvent.Add(lHandlers[1]);
    lEvent.Remove(lHandlers[1]);  // the first entry of the two
    lEvent.Remove(lJournal.Handler("never added"));
    for (int i = 0; i < lCount; ++i)
      if (i != 1) lExpected.push_back(std::to_string(i));
    lExpected.push_back("1");
    lEvent.Invoke(&lSender);
    EXPECT_EQ(lJournal.theCalls, lExpected);
    EXPECT_EQ(lEvent.Count(), static_cast<size_t>(lCount));

    // All but the last two and the duplicate go, in the order of adding, then two are added again.
    for (int i = 0; i + 2 < lCount; ++i)
      if (i != 1) lEvent.Remove(lHandlers[i]);
    // For five handlers the list is 3 4 1 at this point. Handler 0 was removed before, so both new
    // entries go to the end and the list becomes 3 4 1 0 0; its length is 5 for the long list too.
    lEvent.Add(lHandlers[0]);
    lEvent.Add(lHandlers[0]);
    lJournal.theCalls.clear();
    lEvent.Invoke(&lSender);
    EXPECT_EQ(lJournal.theCalls,
              (std::vector<std::string>{std::to_string(lCount - 2), std::to_string(lCount - 1), "1", "0", "0"}));
    EXPECT_EQ(lEvent.Count(), 5u);
  }

  // A unique event finds a handler already present in a long list too.
  TProjectChangeEvent lUnique;
  std::vector<std::shared_ptr<IKvEventHandler<IKvObject*, const std::shared_ptr<IProject>&, int32_t>>> lHandlers;
  for (int i = 0; i < 100; ++i)
    lHandlers.push_back(std::make_shared<TKvEventHandler<IKvObject*, const std::shared_ptr<IProject>&, int32_t>>(
        std::function<void()>([] {})));
  // The second round offers the same 100 handlers again, and the count has to stay at 100 instead
  // of reaching 200.
  for (int lRound = 0; lRound < 2; ++lRound)
    for (const auto& lHandler : lHandlers) lUnique.Add(lHandler);
  EXPECT_EQ(lUnique.Count(), 100u);
}

TEST(TKvEventTest, ArgumentsReachTheHandlerUnchanged) {
  TSender lSender;
  TIdChangeEvent lEvent;
  IKvObject* lSeenSender = nullptr;
  int64_t lNew = 0, lOld = 0;
  lEvent.Add(std::make_shared<TIdChangeEventHandler>([&](IKvObject* aSender, int64_t aNewId, int64_t aOldId) {
    lSeenSender = aSender;
    lNew = aNewId;
    lOld = aOldId;
  }));
  int lPlainCalls = 0;
  // A handler can also be made from a function without parameters; it is called like the others
  // and the arguments are dropped.
  lEvent.Add(std::make_shared<TIdChangeEventHandler>(std::function<void()>([&] { ++lPlainCalls; })));
  // The new id does not fit in 32 bits, so a narrowing on the way would show, and two different
  // values reveal swapped arguments.
  lEvent.Invoke(&lSender, 10000000000, -3);
  EXPECT_EQ(lSeenSender, &lSender);
  EXPECT_EQ(lNew, 10000000000);
  EXPECT_EQ(lOld, -3);
  EXPECT_EQ(lPlainCalls, 1);
}

TEST(TKvEventTest, ChangesDuringAPassCountFromTheNextPass) {
  TSender lSender;
  TNotifyEvent lEvent;
  TJournal lJournal;
  const auto lLate = lJournal.Handler("late");
  // Declared before it is assigned because the lambda has to name its own handler. The capture is
  // by reference: a copy taken while the lambda is built would still be null.
  std::shared_ptr<TNotifyEventHandler> lSelf;
  lSelf = std::make_shared<TNotifyEventHandler>([&](IKvObject*) {
    lJournal.theCalls.push_back("self");
    lEvent.Remove(lSelf);
    lEvent.Add(lLate);
  });
  const auto lAfter = lJournal.Handler("after");
  lEvent.Add(lSelf);
  lEvent.Add(lAfter);
  lEvent.Invoke(&lSender);
  EXPECT_EQ(lJournal.theCalls, (std::vector<std::string>{"self", "after"}));
  lJournal.theCalls.clear();
  lEvent.Invoke(&lSender);
  // The first pass took "self" out and put "late" in, once. As "self" no longer runs, "late" is
  // not added a second time.
  EXPECT_EQ(lJournal.theCalls, (std::vector<std::string>{"after", "late"}));
}

TEST(TKvEventTest, AFailingHandlerEndsThePassAndTheEventStaysUsable) {
  TSender lSender;
  TNotifyEvent lEvent;
  TJournal lJournal;
  lEvent.Add(lJournal.Handler("first"));
  lEvent.Add(std::make_shared<TNotifyEventHandler>([](IKvObject*) { throw EInvalidOpException("boom"); }));
  lEvent.Add(lJournal.Handler("third"));
  EXPECT_THROW(lEvent.Invoke(&lSender), EInvalidOpException);
  // The exception reaches the caller of Invoke and "third" is skipped. The failing handler keeps
  // its entry, so the count below is three plus the one added afterwards.
  EXPECT_EQ(lJournal.theCalls, (std::vector<std::string>{"first"}));
  lEvent.Add(lJournal.Handler("fourth"));  // the lock was not left held
  EXPECT_EQ(lEvent.Count(), 4u);
}

TEST(TKvEventTest, EmptyHandlersAreRefusedNamingTheUnit) {
  TFormatChangeEvent lEvent;
  // Add and Remove must both refuse a null handler with the same text, and neither may leave an
  // entry behind.
  for (const bool lAdd : {true, false}) {
    try {
      if (lAdd)
        lEvent.Add(nullptr);
      else
        lEvent.Remove(nullptr);
      ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& lError) {
      EXPECT_STREQ(lError.what(), "Assertion failure (Kernel/Common/uFormatChangeEvent)");
    }
  }
  EXPECT_EQ(lEvent.Count(), 0u);
}

TEST(TKvEventTest, TheProjectEventKeepsOneEntryPerHandlerAndSurvivesRemovalDuringAPass) {
  TSender lSender;
  TProjectChangeEvent lEvent;
  int lFirstCalls = 0, lSecondCalls = 0;
  auto lSecond = std::make_shared<TKvEventHandler<IKvObject*, const std::shared_ptr<IProject>&, int32_t>>(
      std::function<void()>([&] { ++lSecondCalls; }));
  auto lFirst = std::make_shared<TKvEventHandler<IKvObject*, const std::shared_ptr<IProject>&, int32_t>>(
      std::function<void()>([&] {
        ++lFirstCalls;
        // Runs inside the pass that is still due to call lSecond. In the second pass lSecond is
        // already gone, so this call removes nothing and must do no harm.
        lEvent.Remove(lSecond);
      }));
  lEvent.Add(lFirst);
  lEvent.Add(lFirst);
  lEvent.Add(lSecond);
  EXPECT_EQ(lEvent.Count(), 2u);
  // The removed handler still runs in this pass; the pass ends normally.
  EXPECT_NO_THROW(lEvent.Invoke(&lSender, nullptr, 0));
  EXPECT_EQ(lFirstCalls, 1);
  EXPECT_EQ(lSecondCalls, 1);
  lEvent.Invoke(&lSender, nullptr, 0);
  EXPECT_EQ(lSecondCalls, 1);
}

TEST(TKvEventTest, ReleasingTheEventReleasesItsHandlers) {
  auto lHandler = std::make_shared<TNotifyEventHandler>([](IKvObject*) {});
  std::weak_ptr<TNotifyEventHandler> lWeak = lHandler;
  {
    auto lEvent = std::make_shared<TNotifyEvent>();
    lEvent->Add(lHandler);
    lEvent->Add(lHandler);
    // From here on the two entries in the event are the only owners, so the weak pointer shows
    // whether the event keeps its handlers alive and later lets go of both references.
    lHandler.reset();
    EXPECT_FALSE(lWeak.expired());
  }
  EXPECT_TRUE(lWeak.expired());
}

TEST(TKvEventTest, ThreadsAddRemoveAndInvokeConcurrently) {
  TSender lSender;
  TNotifyEvent lEvent;
  std::atomic<int> lCalls{0};
  const auto lCounter = std::make_shared<TNotifyEventHandler>([&](IKvObject*) { ++lCalls; });
  lEvent.Add(lCounter);
  std::vector<std::thread> lThreads;
  for (int lThread = 0; lThread < 4; ++lThread)
    lThreads.emplace_back([&] {
      for (int lRound = 0; lRound < 500; ++lRound) {
        const auto lOwn = std::make_shared<TNotifyEventHandler>([](IKvObject*) {});
        lEvent.Add(lOwn);
        lEvent.Invoke(&lSender);
        lEvent.Remove(lOwn);
      }
    });
  for (auto& lThread : lThreads) lThread.join();
  // lCounter stays in the list throughout, so each of the 4 * 500 passes calls it exactly once,
  // whatever the other threads add or remove meanwhile.
  EXPECT_EQ(lCalls.load(), 2000);
  EXPECT_EQ(lEvent.Count(), 1u);
}

}  // namespace

#include "Base/uKvModelObject.h"

namespace {

TEST(TKvChangeSupportTest, OneChangePerOutermostBracket) {
  TSender lSender;
  TKvChangeSupport lSupport;
  int lChanges = 0;
  lSupport.OnChange().Add(std::make_shared<TNotifyEventHandler>(std::function<void()>([&] { ++lChanges; })));
  lSupport.DoChange(&lSender);
  EXPECT_EQ(lChanges, 1);
  lSupport.BeginUpdate();
  lSupport.BeginUpdate();
  // Two changes at depth two are only remembered. The inner EndUpdate reports nothing, and the
  // outer one reports both as a single change.
  lSupport.DoChange(&lSender);
  lSupport.DoChange(&lSender);
  lSupport.EndUpdate(&lSender);
  EXPECT_EQ(lChanges, 1);
  lSupport.EndUpdate(&lSender);
  EXPECT_EQ(lChanges, 2);
  lSupport.BeginUpdate();
  lSupport.EndUpdate(&lSender);  // nothing changed inside
  EXPECT_EQ(lChanges, 2);
  try {
    lSupport.EndUpdate(&lSender);
    ADD_FAILURE() << "unbalanced EndUpdate accepted";
  } catch (const Exception& lError) {
    EXPECT_STREQ(lError.what(), "Something is very wrong!");
  }
  // The refused EndUpdate must not push the depth below zero, or the next BeginUpdate would not
  // open a bracket properly.
  EXPECT_EQ(lSupport.UpdateLock(), 0);
}

TEST(TKvTemporaryIdsTest, CountDownFromMinusOneAcrossThreads) {
  TKvTemporaryIds lIds;
  EXPECT_EQ(lIds.Next(), -1);
  EXPECT_EQ(lIds.Next(), -2);
  std::vector<std::thread> lThreads;
  for (int lThread = 0; lThread < 4; ++lThread)
    lThreads.emplace_back([&] {
      for (int lRound = 0; lRound < 1000; ++lRound) lIds.Next();
    });
  for (auto& lThread : lThreads) lThread.join();
  // Two ids were taken before the threads and 4 * 1000 by them, so 4002 are gone and the next is
  // -4003. A number handed out twice would leave the counter short of that.
  EXPECT_EQ(lIds.Next(), -4003);
}

}  // namespace

namespace {

TEST(TKvChangeSupportTest, AChangeWhoseHandlerFailedIsReportedAgainByTheNextBracket) {
  TSender lSender;
  TKvChangeSupport lSupport;
  bool lFail = true;
  int lCalls = 0;
  lSupport.OnChange().Add(std::make_shared<TNotifyEventHandler>(std::function<void()>([&] {
    ++lCalls;
    if (lFail) throw EInvalidOpException("handler failed");
  })));
  lSupport.BeginUpdate();
  lSupport.DoChange(&lSender);
  // The failure must still close the bracket but keep the change pending. If the depth stayed at
  // one, the bracket below would be an inner one and report nothing.
  EXPECT_THROW(lSupport.EndUpdate(&lSender), EInvalidOpException);
  lFail = false;
  lSupport.BeginUpdate();
  lSupport.EndUpdate(&lSender);
  // The second bracket contains no DoChange, so the second call can only come from the change kept
  // after the failure. Once the handler succeeds, the pending mark is cleared.
  EXPECT_EQ(lCalls, 2);
  EXPECT_FALSE(lSupport.ChangedDuringLock());
}

}  // namespace
