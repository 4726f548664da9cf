/*
 * Exercises a rectangle of four signed side values that notifies its subscribers about changes.
 * The per-side test runs one body over a table of getter and setter pointers, while the others set
 * sides directly and compare all four at once as a string. Notifications go through an update
 * lock: changes inside BeginUpdate and EndUpdate are held back and merged into one at the
 * outermost end. The remaining tests cover assigning, copying, a handler that throws, and the
 * lifetime of an object whose own handler refers back to it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Model/Objects/uRectangle.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;
using KvModelTest::TChangeCounter;

namespace {

// The member pointers name the interface, and calling them on a TRectangle reaches its overrides
// by virtual dispatch. The name labels a failure through SCOPED_TRACE.
struct TSide {
  const char* theName;
  std::int32_t (IRectangle::*theGet)() const;
  void (IRectangle::*theSet)(std::int32_t);
};

const TSide theSides[] = {
    {"North", &IRectangle::GetNorth, &IRectangle::SetNorth},
    {"South", &IRectangle::GetSouth, &IRectangle::SetSouth},
    {"West", &IRectangle::GetWest, &IRectangle::SetWest},
    {"East", &IRectangle::GetEast, &IRectangle::SetEast},
};

// Fixed order north, south, west, east, so "1 0 2 3" means north 1, south 0, west 2 and east 3.
std::string Sides(const IRectangle& aRect) {
  return std::to_string(aRect.GetNorth()) + " " + std::to_string(aRect.GetSouth()) + " " +
         std::to_string(aRect.GetWest()) + " " + std::to_string(aRect.GetEast());
}

TEST(TRectangleTest, EachSideSetsOnlyItselfAndFiresOnceWithTheRectangleAsSender) {
  for (const TSide& lSide : theSides) {
    SCOPED_TRACE(lSide.theName);
    TRectangle lRect;
    TChangeCounter lChanges(lRect.GetOnChange());
    (lRect.*lSide.theSet)(7);
    EXPECT_EQ((lRect.*lSide.theGet)(), 7);
    // The sides start at 0, so exactly one may read 7 now. A setter that wrote to a second side as
    // well would raise this count.
    int lSevens = 0;
    for (const TSide& lOther : theSides) lSevens += (lRect.*lOther.theGet)() == 7;
    EXPECT_EQ(lSevens, 1);
    EXPECT_EQ(lChanges.Take(), 1);
    EXPECT_EQ(lChanges.Sender(), static_cast<IKvObject*>(&lRect));

    (lRect.*lSide.theSet)(7);  // unchanged value: nothing
    EXPECT_EQ(lChanges.Take(), 0);
  }
}

TEST(TRectangleTest, UnbalancedEndUpdateFailsAndLeavesTheLockUsable) {
  TRectangle lRect;
  TChangeCounter lChanges(lRect.GetOnChange());
  EXPECT_EQ(Outcome([&] { lRect.EndUpdate(); }), "Exception: Something is very wrong!");

  // The count stayed 0: an unlocked change fires at once, one bracket closes with one EndUpdate.
  lRect.SetNorth(1);
  EXPECT_EQ(lChanges.Take(), 1);
  lRect.BeginUpdate();
  lRect.EndUpdate();
  EXPECT_EQ(Outcome([&] { lRect.EndUpdate(); }), "Exception: Something is very wrong!");
}

TEST(TRectangleTest, ChangesInsideNestedLocksFireOnceAtTheOutermostEndUpdate) {
  TRectangle lRect;
  TChangeCounter lChanges(lRect.GetOnChange());
  lRect.BeginUpdate();
  lRect.BeginUpdate();
  lRect.SetNorth(1);
  lRect.SetWest(2);
  lRect.SetEast(3);
  // Closes just the inner level, so the three changes are still held back.
  lRect.EndUpdate();
  EXPECT_EQ(lChanges.Count(), 0);
  lRect.EndUpdate();
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(lChanges.Sender(), static_cast<IKvObject*>(&lRect));

  // A bracket with nothing but unchanged values fires nothing; the next bracket starts clean.
  lRect.BeginUpdate();
  lRect.SetNorth(1);
  lRect.EndUpdate();
  EXPECT_EQ(lChanges.Take(), 0);

  // Changed and changed back still counts as a change.
  lRect.BeginUpdate();
  lRect.SetSouth(9);
  lRect.SetSouth(0);
  lRect.EndUpdate();
  EXPECT_EQ(lChanges.Take(), 1);
  // South is back at 0 although the bracket was reported: the lock remembers that something
  // changed and does not compare values at the end.
  EXPECT_EQ(Sides(lRect), "1 0 2 3");
}

TEST(TRectangleTest, AssignFiresAtMostOnceAndDefersToAnOuterLock) {
  TRectangle lSource;
  lSource.SetNorth(10);
  lSource.SetSouth(20);

  TRectangle lRect;
  TChangeCounter lChanges(lRect.GetOnChange());
  // North and south both differ, yet Assign reports them as one change.
  lRect.Assign(lSource);
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(Sides(lRect), "10 20 0 0");

  lRect.Assign(lSource);  // all sides already equal
  EXPECT_EQ(lChanges.Take(), 0);

  // Also shows that sides may be negative.
  lSource.SetEast(-1);
  lRect.BeginUpdate();
  lRect.Assign(lSource);
  EXPECT_EQ(lChanges.Count(), 0);
  lRect.EndUpdate();
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(Sides(lRect), "10 20 0 -1");
}

TEST(TRectangleTest, CopyTakesTheSidesButNotTheSubscribers) {
  auto lSource = std::make_shared<TRectangle>();
  lSource->SetNorth(1);
  lSource->SetSouth(2);
  lSource->SetWest(3);
  lSource->SetEast(4);
  TChangeCounter lSourceChanges(lSource->GetOnChange());

  auto lCopy = std::make_shared<TRectangle>(*lSource);
  EXPECT_EQ(Sides(*lCopy), "1 2 3 4");
  // The copy starts with an empty subscriber list, so changing it cannot reach the handlers of the
  // source.
  EXPECT_EQ(KvModelTest::HandlerCount<TNotifyEvent>(lCopy->GetOnChange()), 0u);
  lCopy->SetNorth(5);
  EXPECT_EQ(lSourceChanges.Count(), 0);
  EXPECT_EQ(lSource->GetNorth(), 1);

  // The same through the interface.
  const std::shared_ptr<IRectangle> lFromInterface = std::make_shared<TRectangle>(static_cast<IRectangle&>(*lCopy));
  EXPECT_EQ(Sides(*lFromInterface), "5 2 3 4");
}

TEST(TRectangleTest, FailingHandlerReachesTheCallerOfEndUpdateWithTheLockReleased) {
  TRectangle lRect;
  auto lFailing = std::make_shared<TNotifyEventHandler>([](IKvObject*) { throw EInvalidOpException("handler"); });
  lRect.GetOnChange().Add(lFailing);
  lRect.BeginUpdate();
  lRect.SetWest(1);
  EXPECT_EQ(Outcome([&] { lRect.EndUpdate(); }), "EInvalidOpException: handler");
  // The failing handler has to go first, so that the next exception can come only from the lock
  // check. That check then shows that the lock was already released when the handler threw.
  lRect.GetOnChange().Remove(lFailing);
  EXPECT_EQ(Outcome([&] { lRect.EndUpdate(); }), "Exception: Something is very wrong!");
}

TEST(TRectangleTest, IsFreedWithItsSubscriptionsWhenTheLastReferenceGoes) {
  auto lRect = std::make_shared<TRectangle>();
  std::weak_ptr<TRectangle> lWeak = lRect;
  int lCalls = 0;
  // The handler holds a weak pointer. The rectangle owns its handlers, so a shared pointer here
  // would form a cycle and the rectangle would never be freed.
  lRect->GetOnChange().Add(std::make_shared<TNotifyEventHandler>([lWeak, &lCalls](IKvObject*) {
    if (auto lSelf = lWeak.lock()) lCalls += lSelf->GetNorth();
  }));
  lRect->SetNorth(3);
  EXPECT_EQ(lCalls, 3);
  lRect.reset();
  EXPECT_TRUE(lWeak.expired());
}

}  // namespace
