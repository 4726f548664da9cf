/*
 * Checks an event that calls a list of handlers in the order they were added. A handler is either
 * a method bound to an object, identified by that pair, or a callable registered under a token
 * address. Listeners append to a call list shared through the fixture, and Fire turns one dispatch
 * into the list of names it produced. The tests then compare that list after handlers are added,
 * removed, fail, or change the event during a dispatch.
 */
#include "uZrMulticastEvent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using TCalls = std::vector<std::string>;

// A subscriber that writes its name (and the method) into a shared call list.
struct TListener {
  TCalls* theCalls;
  std::string theName;

  void OnNotify(void* aSender) { theCalls->push_back(theName); }
  void OnOther(void* aSender) { theCalls->push_back(theName + ".other"); }
  // Records the call before throwing, so the list shows that the handler was reached.
  void OnFail(void* aSender) {
    theCalls->push_back(theName);
    throw EInvalidOpException("handler failed");
  }
};

class TZrMulticastEventTest : public ::testing::Test {
 protected:
  TCalls Fire() {
    // Clears earlier entries so that the result describes this one dispatch.
    theCalls.clear();
    theEvent.Invoke(nullptr);
    return theCalls;
  }

  TCalls theCalls;
  TListener theA{&theCalls, "a"};
  TListener theB{&theCalls, "b"};
  TZrNotifyEvent theEvent;
};

TEST_F(TZrMulticastEventTest, HandlersRunInTheOrderOfAdding) {
  EXPECT_EQ(Fire(), TCalls{});  // no handlers: nothing happens
  theEvent.Add<&TListener::OnNotify>(&theA);
  theEvent.Add<&TListener::OnNotify>(&theB);
  EXPECT_EQ(Fire(), (TCalls{"a", "b"}));
  theEvent.Remove<&TListener::OnNotify>(&theA);
  EXPECT_EQ(Fire(), TCalls{"b"});
  EXPECT_EQ(theEvent.IndexOf<&TListener::OnNotify>(&theA), -1);
  // Positions aren't fixed: with a removed, b moves from 1 to 0.
  EXPECT_EQ(theEvent.IndexOf<&TListener::OnNotify>(&theB), 0);
}

TEST_F(TZrMulticastEventTest, IdentityIsTheMethodAndTheObject) {
  TListener lC{&theCalls, "c"};
  theEvent.Add<&TListener::OnNotify>(&theA);
  theEvent.Add<&TListener::OnOther>(&theA);
  theEvent.Add<&TListener::OnNotify>(&theB);
  EXPECT_EQ(theEvent.IndexOf<&TListener::OnNotify>(&theA), 0);
  EXPECT_EQ(theEvent.IndexOf<&TListener::OnOther>(&theA), 1);
  EXPECT_EQ(theEvent.IndexOf<&TListener::OnNotify>(&theB), 2);
  EXPECT_EQ(theEvent.IndexOf<&TListener::OnOther>(&theB), -1);

  // Pairs never added: removing them leaves the list as it was.
  theEvent.Remove<&TListener::OnOther>(&theB);
  theEvent.Remove<&TListener::OnNotify>(&lC);
  theEvent.Remove(static_cast<const void*>(&theA));  // a token of a method handler's object is no match
  EXPECT_EQ(theEvent.Count(), 3);
  EXPECT_EQ(Fire(), (TCalls{"a", "a.other", "b"}));

  // The same method of another object is another handler.
  theEvent.Remove<&TListener::OnNotify>(&theB);
  EXPECT_EQ(Fire(), (TCalls{"a", "a.other"}));
}

TEST_F(TZrMulticastEventTest, AHandlerAddedTwiceRunsTwiceAndRemoveTakesTheFirst) {
  theEvent.Add<&TListener::OnNotify>(&theA);
  theEvent.Add<&TListener::OnNotify>(&theB);
  theEvent.Add<&TListener::OnNotify>(&theA);
  EXPECT_EQ(Fire(), (TCalls{"a", "b", "a"}));
  EXPECT_EQ(theEvent.IndexOf<&TListener::OnNotify>(&theA), 0);
  theEvent.Remove<&TListener::OnNotify>(&theA);
  EXPECT_EQ(Fire(), (TCalls{"b", "a"}));
  // The first of the two entries was removed, so {a, b, a} became {b, a} and the remaining a is at
  // 1. Removing the last entry instead would have given {a, b}.
  EXPECT_EQ(theEvent.IndexOf<&TListener::OnNotify>(&theA), 1);
}

TEST_F(TZrMulticastEventTest, AThrowingHandlerEndsTheDispatch) {
  theEvent.Add<&TListener::OnNotify>(&theA);
  theEvent.Add<&TListener::OnFail>(&theB);
  theEvent.Add<&TListener::OnOther>(&theA);
  theCalls.clear();
  try {
    theEvent.Invoke(nullptr);
    FAIL() << "the handler's exception did not reach the publisher";
  } catch (const EInvalidOpException& lError) {
    EXPECT_EQ(lError.Message(), "handler failed");
  }
  // "a.other" is missing because the exception left the loop at the second handler; the calls made
  // before it aren't undone.
  EXPECT_EQ(theCalls, (TCalls{"a", "b"}));
  EXPECT_EQ(theEvent.Count(), 3);  // the event stays usable
}

TEST_F(TZrMulticastEventTest, EveryHandlerGetsTheSameArguments) {
  int lSender = 0;
  std::vector<void*> lSenders;
  // The token serves as an identity and isn't called or read as a handler. Adding twice under the
  // same token gives two entries.
  theEvent.Add(&lSenders, [&](void* aSender) { lSenders.push_back(aSender); });
  theEvent.Add(&lSenders, [&](void* aSender) { lSenders.push_back(aSender); });
  theEvent.Invoke(&lSender);
  EXPECT_EQ(lSenders, (std::vector<void*>{&lSender, &lSender}));

  // By-value arguments are copied afresh for each handler; reference arguments are shared.
  struct TCounter {
    std::vector<std::string> theSeen;
    void OnValue(std::string aText, int& aHits) {
      theSeen.push_back(aText);
      // Changes this handler's own copy. If the argument were moved into the first call or shared,
      // the second handler would see an empty or changed text instead of "text".
      aText = "changed";
      ++aHits;
    }
  } lCounter;
  TZrMulticastEvent<void(std::string, int&)> lEvent;
  lEvent.Add<&TCounter::OnValue>(&lCounter);
  lEvent.Add<&TCounter::OnValue>(&lCounter);
  int lHits = 0;
  lEvent.Invoke("text", lHits);
  EXPECT_EQ(lCounter.theSeen, (std::vector<std::string>{"text", "text"}));
  EXPECT_EQ(lHits, 2);

  // One callable of the event's signature reaches every handler.
  const std::function<void(std::string, int&)> lSingle = lEvent.GetInvoke();
  lSingle("again", lHits);
  // Two handlers add 2 to the earlier 2, through the same referenced counter.
  EXPECT_EQ(lHits, 4);
}

TEST_F(TZrMulticastEventTest, TokenHandlers) {
  int lFirst = 0;
  int lSecond = 0;
  theEvent.Add(&lFirst, [&](void*) { theCalls.push_back("first"); });
  theEvent.Add<&TListener::OnNotify>(&theA);
  theEvent.Add(&lSecond, [&](void*) { theCalls.push_back("second"); });
  // Method and token handlers share one list, so the method handler between the two tokens counts
  // as position 1.
  EXPECT_EQ(theEvent.IndexOf(&lSecond), 2);
  EXPECT_EQ(Fire(), (TCalls{"first", "a", "second"}));
  theEvent.Remove(&lFirst);
  EXPECT_EQ(theEvent.IndexOf(&lFirst), -1);
  EXPECT_EQ(Fire(), (TCalls{"a", "second"}));

  EXPECT_THROW(theEvent.Add(&lFirst, nullptr), EArgumentNilException);
  EXPECT_THROW(theEvent.Add<&TListener::OnNotify>(static_cast<TListener*>(nullptr)), EArgumentNilException);
  // Both rejected calls left the list alone: a null handler is refused when it is added, not when
  // the event is fired.
  EXPECT_EQ(theEvent.Count(), 2);
}

TEST_F(TZrMulticastEventTest, ChangingTheHandlersDuringADispatch) {
  int lAdder = 0;
  int lRemover = 0;
  int lSelf = 0;
  // The first handler removes b (not called any more in this dispatch) and adds a.other (first called by the
  // next dispatch); the second removes itself.
  theEvent.Add(&lAdder, [&](void*) {
    theCalls.push_back("change");
    theEvent.Remove<&TListener::OnNotify>(&theB);
    // Without the check each dispatch would add another a.other, as this handler runs every time.
    if (theEvent.IndexOf<&TListener::OnOther>(&theA) < 0) theEvent.Add<&TListener::OnOther>(&theA);
  });
  theEvent.Add(&lSelf, [&](void*) {
    theCalls.push_back("self");
    theEvent.Remove(&lSelf);
  });
  theEvent.Add<&TListener::OnNotify>(&theB);
  // The dispatch starts with change, self and b. b is removed before its turn, and a.other, though
  // already in the list, has to wait.
  EXPECT_EQ(Fire(), (TCalls{"change", "self"}));
  // By now self and b are gone, and a.other takes part for the first time.
  EXPECT_EQ(Fire(), (TCalls{"change", "a.other"}));

  // A handler may even destroy the event.
  auto lEvent = std::make_unique<TZrNotifyEvent>();
  // Destroys the event while its own dispatch is running. Invoke must therefore not depend on the
  // event's members afterwards, and the handlers still to come are kept alive until it ends: the
  // second one runs, unlike a handler that was explicitly removed.
  lEvent->Add(&lRemover, [&](void*) { lEvent.reset(); });
  lEvent->Add(&lRemover, [&](void*) { theCalls.push_back("after reset"); });
  theCalls.clear();
  lEvent->Invoke(nullptr);
  EXPECT_EQ(lEvent, nullptr);
  EXPECT_EQ(theCalls, TCalls{"after reset"});
}

struct TBase {
  virtual ~TBase() = default;
  virtual void OnNotify(void* aSender) { theName = "base"; }
  std::string theName;
};
struct TDerived : TBase {
  void OnNotify(void* aSender) override { theName = "derived"; }
};

TEST_F(TZrMulticastEventTest, BaseMethodsAndVirtualDispatch) {
  TDerived lDerived;
  // The method is named through the base while the object is of the derived class. Identity works
  // with the same pair in IndexOf, and the call still goes through the virtual method, so the
  // override runs.
  theEvent.Add<&TBase::OnNotify>(&lDerived);
  EXPECT_EQ(theEvent.IndexOf<&TBase::OnNotify>(&lDerived), 0);
  theEvent.Invoke(nullptr);
  EXPECT_EQ(lDerived.theName, "derived");
}

// Only procedure signatures make an event; anything else stops compilation with
// "T must be a method pointer type".
static_assert(ZrIsEventSignature<void(int, const std::string&)>);
static_assert(ZrIsEventSignature<TZrNotifyProc>);
// A result other than void is refused, since several handlers would give several results.
static_assert(!ZrIsEventSignature<int(int)>);
static_assert(!ZrIsEventSignature<int>);
// A pointer to a function isn't a signature: the function type itself is needed, as in void(int).
static_assert(!ZrIsEventSignature<void (*)(int)>);

}  // namespace
