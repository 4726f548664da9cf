/*
 * Checks a list of sheet defects: its positions, its add and remove events, its errors and its
 * copying. A journal subscribes to both events of a list and writes them down in one sequence, so
 * tests can compare the order of removals and additions as short texts. The Values helpers turn
 * defects into text to compare content, while comparing pointers tells whether two entries are the
 * same object. Several tests fill the list before creating the journal, so that the setup leaves
 * no events in it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Model/Lists/uSheetDefects.h"
#include "Model/Objects/uSheetDefect.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;

namespace {

// Each call makes a new object, so two defects with equal numbers are still different entries for
// the list.
std::shared_ptr<ISheetDefect> NewDefect(uint32_t aPosX, uint32_t aPosY, uint32_t aLength, uint32_t aWidth) {
  auto lDefect = std::make_shared<TSheetDefect>();
  lDefect->SetPosX(aPosX);
  lDefect->SetPosY(aPosY);
  lDefect->SetLength(aLength);
  lDefect->SetWidth(aWidth);
  return lDefect;
}

// Gives position and size as "x,y,length,width", for example "1,2,3,4", so a failed comparison
// prints readable values.
std::string Values(const ISheetDefect& aDefect) {
  return std::to_string(aDefect.GetPosX()) + "," + std::to_string(aDefect.GetPosY()) + "," +
         std::to_string(aDefect.GetLength()) + "," + std::to_string(aDefect.GetWidth());
}

std::vector<std::string> Values(const ISheetDefects& aList) {
  std::vector<std::string> lValues;
  for (int32_t i = 0; i < aList.GetCount(); ++i) lValues.push_back(Values(*aList.GetItems(i)));
  return lValues;
}

// One reported event. The shared pointer keeps a removed defect alive, so it can still be compared
// after the list has let it go.
struct TListEvent {
  std::string theKind;
  IKvObject* theSender;
  std::shared_ptr<ISheetDefect> theDefect;
  int32_t theIndex;
};

// Records OnAdd and OnRemove of a list in one journal. Declare it after the list.
class TListJournal {
 public:
  // Both handlers are kept as members because the destructor has to pass the same objects to
  // Remove.
  explicit TListJournal(ISheetDefects& aList)
      : theList(aList), theOnAdd(Handler("add")), theOnRemove(Handler("remove")) {
    theList.GetOnAdd().Add(theOnAdd);
    theList.GetOnRemove().Add(theOnRemove);
  }
  // The handlers capture this, so they must be gone from the events before the journal is. It also
  // uses the list here, and locals are destroyed in reverse order, hence the list has to be
  // declared first.
  ~TListJournal() {
    theList.GetOnAdd().Remove(theOnAdd);
    theList.GetOnRemove().Remove(theOnRemove);
  }

  // "add 0", "remove 2", ...
  std::vector<std::string> Take() {
    // Empties the journal as well, so the next check sees newer events alone. Tests that look at
    // the sender or the defect must read theEvents before calling this.
    std::vector<std::string> lTexts;
    for (const TListEvent& lEvent : theEvents) lTexts.push_back(lEvent.theKind + " " + std::to_string(lEvent.theIndex));
    theEvents.clear();
    return lTexts;
  }
  std::vector<TListEvent> theEvents;

 private:
  std::shared_ptr<TSheetDefectChangeEventHandler> Handler(const std::string& aKind) {
    // The kind is captured by value, since the handler outlives the argument; one lambda thus
    // serves both events.
    return std::make_shared<TSheetDefectChangeEventHandler>(
        [this, aKind](IKvObject* aSender, const std::shared_ptr<ISheetDefect>& aDefect, int32_t aIndex) {
          theEvents.push_back({aKind, aSender, aDefect, aIndex});
        });
  }

  ISheetDefects& theList;
  std::shared_ptr<TSheetDefectChangeEventHandler> theOnAdd;
  std::shared_ptr<TSheetDefectChangeEventHandler> theOnRemove;
};

TEST(TSheetDefectsTest, AddAndDeleteReportTheEntryAndItsPositionWithTheListAsSender) {
  TSheetDefects lList;
  TListJournal lJournal(lList);
  const auto lFirst = NewDefect(0, 0, 10, 10);
  const auto lSecond = NewDefect(5, 5, 10, 10);
  lList.Add(lFirst);
  lList.Add(lSecond);
  ASSERT_EQ(lJournal.theEvents.size(), 2u);
  EXPECT_EQ(lJournal.theEvents[1].theSender, static_cast<IKvObject*>(&lList));
  EXPECT_EQ(lJournal.theEvents[1].theDefect, lSecond);
  EXPECT_EQ(lJournal.Take(), (std::vector<std::string>{"add 0", "add 1"}));

  lList.Delete(0);
  ASSERT_EQ(lJournal.theEvents.size(), 1u);
  EXPECT_EQ(lJournal.theEvents[0].theDefect, lFirst);
  EXPECT_EQ(lJournal.Take(), (std::vector<std::string>{"remove 0"}));
  EXPECT_EQ(lList.GetCount(), 1);
  EXPECT_EQ(lList.GetItems(0), lSecond);
}

TEST(TSheetDefectsTest, TheSameObjectTwiceGivesTwoEntriesAndTheFirstCounts) {
  TSheetDefects lList;
  const auto lDefect = NewDefect(1, 2, 3, 4);
  const auto lOther = NewDefect(1, 2, 3, 4);
  lList.Add(lOther);
  lList.Add(lDefect);
  lList.Add(lDefect);
  EXPECT_EQ(lList.GetCount(), 3);
  // lOther at position 0 has the same values, yet the answer is 1: IndexOf looks for the object,
  // whereas Find below compares the four numbers.
  EXPECT_EQ(lList.IndexOf(lDefect), 1);
  EXPECT_EQ(lList.Find(1, 2, 3, 4), lOther);  // equal values: the earlier entry
  EXPECT_EQ(lList.Find(1, 2, 3, 5), nullptr);

  TListJournal lJournal(lList);
  // Takes out one entry, not both: the object stood at 1 and 2, and 1 is the position reported.
  lList.Remove(lDefect);
  EXPECT_EQ(lJournal.Take(), (std::vector<std::string>{"remove 1"}));
  EXPECT_EQ(lList.IndexOf(lDefect), 1);  // the second entry moved up
}

TEST(TSheetDefectsTest, BadPositionsAndAbsentEntriesFailAndInvokeNothing) {
  TSheetDefects lList;
  lList.Add(NewDefect(0, 0, 1, 1));
  TListJournal lJournal(lList);
  const std::string lIndexError = "EArgumentOutOfRangeException: List index out of bounds (";
  EXPECT_EQ(Outcome([&] { lList.Delete(-1); }), lIndexError + "-1)");
  EXPECT_EQ(Outcome([&] { lList.Delete(1); }), lIndexError + "1)");
  // The values equal those of the held defect, but it is a new object and therefore absent. The
  // failed lookup shows up as position -1 in the index error.
  EXPECT_EQ(Outcome([&] { lList.Remove(NewDefect(0, 0, 1, 1)); }), lIndexError + "-1)");
  EXPECT_EQ(Outcome([&] { lList.GetItems(1); }), lIndexError + "1)");
  EXPECT_EQ(Outcome([&] { lList.Add(nullptr); }), "EArgumentNilException: aDefect");
  EXPECT_TRUE(lJournal.Take().empty());
  EXPECT_EQ(lList.GetCount(), 1);
}

TEST(TSheetDefectsTest, ClearRemovesFromTheLastToTheFirst) {
  TSheetDefects lList;
  for (uint32_t i = 0; i < 3; ++i) lList.Add(NewDefect(i, 0, 1, 1));
  TListJournal lJournal(lList);
  lList.Clear();
  // Going from the end, each entry is reported at the position it had in the full list. Removal
  // from the front would report 0 three times.
  EXPECT_EQ(lJournal.Take(), (std::vector<std::string>{"remove 2", "remove 1", "remove 0"}));
  EXPECT_EQ(lList.GetCount(), 0);
}

TEST(TSheetDefectsTest, AssignReplacesTheEntriesByCopiesOneEventEach) {
  TSheetDefects lSource;
  lSource.Add(NewDefect(1, 1, 10, 10));
  lSource.Add(NewDefect(2, 2, 20, 20));
  TSheetDefects lTarget;
  // Three old entries against two new ones, so leftovers or a wrong count would show.
  for (uint32_t i = 0; i < 3; ++i) lTarget.Add(NewDefect(9, i, 1, 1));
  TListJournal lJournal(lTarget);
  lTarget.Assign(lSource);
  // The old entries are all gone before the first copy comes in, so the copies are numbered from
  // 0.
  EXPECT_EQ(lJournal.Take(), (std::vector<std::string>{"remove 2", "remove 1", "remove 0", "add 0", "add 1"}));
  EXPECT_EQ(Values(lTarget), Values(lSource));
  for (int32_t i = 0; i < 2; ++i) EXPECT_NE(lTarget.GetItems(i), lSource.GetItems(i));
}

TEST(TSheetDefectsTest, AssignFromItselfKeepsTheEntriesAsCopies) {
  TSheetDefects lList;
  lList.Add(NewDefect(1, 1, 10, 10));
  lList.Add(NewDefect(2, 2, 20, 20));
  // Holding the old entry also keeps its memory in use, so the copy cannot land at the same
  // address and spoil the pointer comparison below.
  const auto lOld = lList.GetItems(0);
  const std::vector<std::string> lBefore = Values(lList);
  // Source and target are one list here, so the entries have to be copied before they are removed;
  // clearing first would leave nothing to copy.
  lList.Assign(lList);
  EXPECT_EQ(Values(lList), lBefore);
  EXPECT_NE(lList.GetItems(0), lOld);
}

TEST(TSheetDefectsTest, CopyHoldsNewDefectsInOrderAndInvokesNothing) {
  TSheetDefects lSource;
  lSource.Add(NewDefect(1, 1, 10, 10));
  lSource.Add(NewDefect(2, 2, 20, 20));
  TListJournal lJournal(lSource);
  TSheetDefects lCopy(static_cast<const ISheetDefects&>(lSource));
  EXPECT_EQ(Values(lCopy), Values(lSource));
  EXPECT_NE(lCopy.GetItems(0), lSource.GetItems(0));
  EXPECT_TRUE(lJournal.Take().empty());
  // The journal is subscribed to the source, and its handler must not travel to the copy, or
  // changes of the copy would be reported as the source's.
  EXPECT_EQ(KvModelTest::HandlerCount<TSheetDefectChangeEvent>(lCopy.GetOnAdd()), 0u);
  // The copied defect is independent: 100 is written to it and the source still reads 1.
  lCopy.GetItems(0)->SetPosX(100);
  EXPECT_EQ(lSource.GetItems(0)->GetPosX(), 1u);
}

}  // namespace
