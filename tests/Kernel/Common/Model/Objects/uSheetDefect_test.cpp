/*
 * Exercises a sheet defect that holds an unsigned position and size and notifies its subscribers
 * about changes. The first test runs one body over a table of getter and setter pointers; the
 * others cover nested update brackets, assigning and copying. Setters and Assign stay silent when
 * no value differs, and a change inside a bracket is reported at its outermost end.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Model/Objects/uSheetDefect.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;
using KvModelTest::TChangeCounter;

namespace {

// One row per value, with pointers to the interface methods, so that a new value needs just a new
// row in the table to get the same checks.
struct TValue {
  const char* theName;
  uint32_t (ISheetDefect::*theGet)() const;
  void (ISheetDefect::*theSet)(uint32_t);
};

const TValue theValues[] = {
    {"PosX", &ISheetDefect::GetPosX, &ISheetDefect::SetPosX},
    {"PosY", &ISheetDefect::GetPosY, &ISheetDefect::SetPosY},
    {"Length", &ISheetDefect::GetLength, &ISheetDefect::SetLength},
    {"Width", &ISheetDefect::GetWidth, &ISheetDefect::SetWidth},
};

TEST(TSheetDefectTest, EachValueStartsAtZeroAndFiresOnlyWhenItChanges) {
  for (const TValue& lValue : theValues) {
    SCOPED_TRACE(lValue.theName);
    TSheetDefect lDefect;
    TChangeCounter lChanges(lDefect.GetOnChange());
    EXPECT_EQ((lDefect.*lValue.theGet)(), 0u);
    (lDefect.*lValue.theSet)(0);
    EXPECT_EQ(lChanges.Take(), 0);
    (lDefect.*lValue.theSet)(4294967295u);
    EXPECT_EQ((lDefect.*lValue.theGet)(), 4294967295u);
    EXPECT_EQ(lChanges.Take(), 1);
    EXPECT_EQ(lChanges.Sender(), static_cast<IKvObject*>(&lDefect));
    (lDefect.*lValue.theSet)(4294967295u);
    EXPECT_EQ(lChanges.Take(), 0);
    // The values start at 0, so a setter that also touched a neighbour would make this count more
    // than 1.
    int lChanged = 0;
    for (const TValue& lOther : theValues) lChanged += (lDefect.*lOther.theGet)() != 0;
    EXPECT_EQ(lChanged, 1);
  }
}

TEST(TSheetDefectTest, ChangesInsideNestedBracketsFireOnceAtTheOutermostEnd) {
  TSheetDefect lDefect;
  TChangeCounter lChanges(lDefect.GetOnChange());
  lDefect.BeginUpdate();
  lDefect.BeginUpdate();
  lDefect.SetPosX(1);
  lDefect.SetPosY(2);
  lDefect.SetLength(3);
  lDefect.SetWidth(4);
  lDefect.EndUpdate();
  EXPECT_EQ(lChanges.Count(), 0);
  lDefect.EndUpdate();
  EXPECT_EQ(lChanges.Take(), 1);

  lDefect.BeginUpdate();  // nothing changed: nothing fires
  lDefect.SetPosX(1);
  lDefect.EndUpdate();
  EXPECT_EQ(lChanges.Take(), 0);

  // Both brackets are closed at this point, so this EndUpdate has no partner and throws.
  EXPECT_EQ(Outcome([&] { lDefect.EndUpdate(); }), "Exception: Something is very wrong!");
  lDefect.SetPosX(9);  // the failed EndUpdate left the lock at 0
  EXPECT_EQ(lChanges.Take(), 1);
}

TEST(TSheetDefectTest, AssignFiresAtMostOnce) {
  TSheetDefect lSource;
  lSource.SetPosX(10);
  lSource.SetPosY(20);
  lSource.SetLength(30);
  lSource.SetWidth(40);
  TSheetDefect lTarget;
  TChangeCounter lChanges(lTarget.GetOnChange());
  lTarget.Assign(lSource);
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(lTarget.GetPosX(), 10u);
  EXPECT_EQ(lTarget.GetPosY(), 20u);
  EXPECT_EQ(lTarget.GetLength(), 30u);
  EXPECT_EQ(lTarget.GetWidth(), 40u);
  lTarget.Assign(lSource);
  EXPECT_EQ(lChanges.Take(), 0);

  lTarget.BeginUpdate();  // inside the caller's bracket the change waits for its end
  // A new defect has all four values at 0, so this resets the target. The four differences wait
  // for the bracket and arrive as one notification.
  lTarget.Assign(TSheetDefect());
  EXPECT_EQ(lChanges.Count(), 0);
  lTarget.EndUpdate();
  EXPECT_EQ(lChanges.Take(), 1);
}

TEST(TSheetDefectTest, CopyTakesTheValuesButNotTheSubscribers) {
  TSheetDefect lSource;
  lSource.SetPosX(5);
  lSource.SetWidth(7);
  TChangeCounter lSourceChanges(lSource.GetOnChange());
  // The cast selects copying through the interface, where the values can be read only by their
  // getters.
  TSheetDefect lCopy(static_cast<const ISheetDefect&>(lSource));
  EXPECT_EQ(lCopy.GetPosX(), 5u);
  EXPECT_EQ(lCopy.GetWidth(), 7u);
  EXPECT_EQ(KvModelTest::HandlerCount<TNotifyEvent>(lCopy.GetOnChange()), 0u);
  lCopy.SetPosX(6);
  EXPECT_EQ(lSourceChanges.Count(), 0);
  EXPECT_EQ(lSource.GetPosX(), 5u);
}

}  // namespace
