/*
 * Checks the list of standard sheets: how it numbers entries, reports changes, rejects bad calls,
 * copies itself and finds sheets by size, grain, edging or title. Sheet builds entries with a
 * chosen id, where a negative one asks the list for a number when the entry is added.
 * TItemRecorder notes the events of one list as short texts and checks the sender on each call.
 * Assigning and copy construction treat ids differently, which separate tests pin down.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Interfaces/Objects/uIRectangle.h"
#include "Model/Lists/uStandardSheets.h"
#include "Model/Objects/uStandardSheet.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::HandlerCount;
using KvModelTest::Outcome;
using KvModelTest::TChangeCounter;
using KvModelTest::TIdChange;
using KvModelTest::TIdChangeRecorder;

namespace {

// The id is set explicitly even when it is -1, so tests do not depend on the id a new sheet starts
// with.
std::shared_ptr<TStandardSheet> Sheet(int64_t aId, const std::string& aTitle = "") {
  auto lSheet = std::make_shared<TStandardSheet>();
  lSheet->SetId(aId);
  lSheet->SetTitle(aTitle);
  return lSheet;
}

std::vector<int64_t> Ids(const IStandardSheets& aList) {
  std::vector<int64_t> lIds;
  for (int32_t lIndex = 0; lIndex < aList.Count(); ++lIndex) lIds.push_back(aList.Items(lIndex)->GetId());
  return lIds;
}

// Records the calls of an item event as "sender-is-list entry-title@index".
class TItemRecorder {
 public:
  // The sender is checked inside the handler on every event, so tests compare only title and
  // position, such as "b@1".
  TItemRecorder(IStandardSheetChangeEvent& aEvent, IKvObject* aExpectedSender)
      : theEvent(aEvent),
        theHandler(std::make_shared<TStandardSheetChangeEventHandler>(
            [this, aExpectedSender](IKvObject* aSender, const std::shared_ptr<IStandardSheet>& aSheet, int32_t aIndex) {
              EXPECT_EQ(aSender, aExpectedSender);
              theCalls.push_back(aSheet->GetTitle() + "@" + std::to_string(aIndex));
              theSheets.push_back(aSheet);
            })) {
    // The handler captures this, so the destructor has to take it off the event again. A recorder
    // must therefore be declared after the list whose event it refers to.
    theEvent.Add(theHandler);
  }
  ~TItemRecorder() { theEvent.Remove(theHandler); }

  std::vector<std::string> theCalls;
  std::vector<std::shared_ptr<IStandardSheet>> theSheets;

 private:
  IStandardSheetChangeEvent& theEvent;
  std::shared_ptr<IStandardSheetChangeEventHandler> theHandler;
};

TEST(TStandardSheetsTest, AddNumbersNegativeIdsFromTheLargestIdInTheList) {
  TStandardSheets lList;
  const auto lA = Sheet(-1), lB = Sheet(-1), lC = Sheet(-1);
  // Subscribed after Sheet has set the id, so the one recorded change is the numbering done by
  // Add.
  TIdChangeRecorder lIdsOfA(lA->GetOnIdChange());
  const int64_t lOldIdOfA = lA->GetId();
  lList.Add(lA);
  lList.Add(lB);
  lList.Add(lC);
  EXPECT_EQ(Ids(lList), (std::vector<int64_t>{1, 2, 3}));
  // The entry reads sender, new id, old id: lA went to 1 from its temporary id.
  EXPECT_EQ(lIdsOfA.Calls(), (std::vector<TIdChange>{{lA.get(), 1, lOldIdOfA}}));

  lList.Add(Sheet(7));
  // The largest id is 7 by now, so -5 becomes 8. Ids from 0 upwards are kept as given, even when 0
  // or 2 breaks the order.
  lList.Add(Sheet(-5));
  lList.Add(Sheet(0));
  lList.Add(Sheet(2));  // a duplicate id is kept
  EXPECT_EQ(Ids(lList), (std::vector<int64_t>{1, 2, 3, 7, 8, 0, 2}));

  TStandardSheets lEmpty;
  lEmpty.Add(Sheet(0));
  // The only id present is 0, so the next number is 0 + 1 = 1, the same as for an empty list.
  lEmpty.Add(Sheet(-1));
  EXPECT_EQ(Ids(lEmpty), (std::vector<int64_t>{0, 1}));
}

TEST(TStandardSheetsTest, AddAndRemoveReportTheEntryAndItsPosition) {
  TStandardSheets lList;
  TItemRecorder lAdded(lList.GetOnAdd(), &lList);
  TItemRecorder lRemoved(lList.GetOnRemove(), &lList);
  const auto lA = Sheet(-1, "a"), lB = Sheet(-1, "b"), lC = Sheet(-1, "c");
  lList.Add(lA);
  lList.Add(lB);
  lList.Add(lC);
  EXPECT_EQ(lAdded.theCalls, (std::vector<std::string>{"a@0", "b@1", "c@2"}));
  EXPECT_EQ(lAdded.theSheets[1], lB);

  // Removing "b" moves "c" from 2 to 1. Clear then works from the end, which gives "c@1" before
  // "a@0".
  lList.Remove(lB);
  EXPECT_EQ(lList.IndexOf(lB), -1);
  EXPECT_EQ(lList.IndexOf(lC), 1);
  lList.Clear();
  EXPECT_EQ(lRemoved.theCalls, (std::vector<std::string>{"b@1", "c@1", "a@0"}));
  EXPECT_EQ(lList.Count(), 0);
}

TEST(TStandardSheetsTest, BadPositionsAndMissingEntriesFailAndLeaveTheListUnchanged) {
  TStandardSheets lList;
  lList.Add(Sheet(-1, "a"));
  int lRemoves = 0;
  lList.GetOnRemove().Add(
      std::make_shared<TStandardSheetChangeEventHandler>(std::function<void()>([&] { ++lRemoves; })));
  const std::string cIndexError = "EArgumentOutOfRangeException: List index out of bounds";
  // Each case runs against the same list with one entry, so position 1 is just past the end.
  // Sheet(1) has the id of that entry but is another object, so Remove counts it as absent and
  // reports position -1.
  const struct {
    const char* theName;
    std::function<void()> theCall;
    std::string theOutcome;
  } lCases[] = {
      {"DeleteByIndex(-1)", [&] { lList.DeleteByIndex(-1); }, cIndexError + " (-1)"},
      {"DeleteByIndex(Count)", [&] { lList.DeleteByIndex(1); }, cIndexError + " (1)"},
      {"Remove(absent)", [&] { lList.Remove(Sheet(1)); }, cIndexError + " (-1)"},
      {"Items(5)", [&] { lList.Items(5); }, cIndexError + " (5)"},
      {"Add(nullptr)", [&] { lList.Add(nullptr); }, "EArgumentNilException: aStandardSheet"},
  };
  for (const auto& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    EXPECT_EQ(Outcome(lCase.theCall), lCase.theOutcome);
    // Checked after each call, since a failed one that changed the list would also distort the
    // cases that follow.
    EXPECT_EQ(lList.Count(), 1);
  }
  EXPECT_EQ(lRemoves, 0);
}

TEST(TStandardSheetsTest, AssignReplacesEntriesByCopiesNumberedFromOne) {
  TStandardSheets lSource;
  lSource.Add(Sheet(10, "ten"));
  lSource.Add(Sheet(20, "twenty"));
  TStandardSheets lTarget;
  const auto lOld = Sheet(-1, "old");
  lTarget.Add(lOld);
  lTarget.Add(Sheet(-1, "older"));
  TItemRecorder lAdded(lTarget.GetOnAdd(), &lTarget);
  TItemRecorder lRemoved(lTarget.GetOnRemove(), &lTarget);

  // The copies do not keep 10 and 20. The old entries leave first, from the end, and numbering
  // then starts again at 1, although the target had used 1 and 2 before.
  lTarget.Assign(lSource);
  EXPECT_EQ(Ids(lTarget), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(lRemoved.theCalls, (std::vector<std::string>{"older@1", "old@0"}));
  EXPECT_EQ(lAdded.theCalls, (std::vector<std::string>{"ten@0", "twenty@1"}));
  EXPECT_NE(lTarget.Items(0), lSource.Items(0));
  // Renumbering touches the copies only; the source keeps its ids.
  EXPECT_EQ(Ids(lSource), (std::vector<int64_t>{10, 20}));
  EXPECT_EQ(lOld->GetId(), 1);  // a removed entry lives on for whoever still holds it
}

TEST(TStandardSheetsTest, AssignFromItselfKeepsItsEntries) {
  TStandardSheets lList;
  lList.Add(Sheet(10, "ten"));
  lList.Add(Sheet(20, "twenty"));
  // The list is source and target at once, so its content has to be secured before the old entries
  // go. Titles survive, while the ids 10 and 20 become 1 and 2.
  lList.Assign(lList);
  ASSERT_EQ(lList.Count(), 2);
  EXPECT_EQ(Ids(lList), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(lList.Items(1)->GetTitle(), "twenty");
}

TEST(TStandardSheetsTest, CopyHoldsNewEntriesWithTemporaryIdsAndFiresNothing) {
  TStandardSheets lSource;
  lSource.Add(Sheet(10, "ten"));
  lSource.Add(Sheet(-1, "next"));
  int lEvents = 0;
  const auto lCounter = std::make_shared<TStandardSheetChangeEventHandler>(std::function<void()>([&] { ++lEvents; }));
  lSource.GetOnAdd().Add(lCounter);

  // Unlike Assign, copy construction leaves the new entries with negative temporary ids instead of
  // numbering them from 1.
  TStandardSheets lCopy(lSource);
  ASSERT_EQ(lCopy.Count(), 2);
  for (int32_t lIndex = 0; lIndex < 2; ++lIndex) {
    EXPECT_LT(lCopy.Items(lIndex)->GetId(), 0);
    EXPECT_NE(lCopy.Items(lIndex), lSource.Items(lIndex));
    EXPECT_EQ(lCopy.Items(lIndex)->GetTitle(), lSource.Items(lIndex)->GetTitle());
  }
  // The counter belongs to the source. Had the copy taken over its subscribers, this Add would
  // raise lEvents.
  lCopy.Add(Sheet(-1));
  EXPECT_EQ(lEvents, 0);
  EXPECT_EQ(HandlerCount<TStandardSheetChangeEvent>(lCopy.GetOnAdd()), 0u);
}

TEST(TStandardSheetsTest, FindMatchingComparesSizesGrainAndEveryEdgingSide) {
  TStandardSheets lList;
  // Added first on purpose of the search order: if -1 were taken as no edging, this entry would be
  // found in place of "plain".
  const auto lUnset = Sheet(-1, "unset");  // -1 on the west side: never matches
  lUnset->SetLength(280000);
  lUnset->SetWidth(207000);
  lUnset->GetEdging()->SetWest(-1);
  const auto lPlain = Sheet(-1, "plain");
  lPlain->SetLength(280000);
  lPlain->SetWidth(207000);
  const auto lGrained = Sheet(-1, "grained");
  lGrained->SetLength(280000);
  lGrained->SetWidth(207000);
  lGrained->SetOrnament(oByLength);
  lGrained->GetEdging()->SetNorth(1000);
  lList.Add(lUnset);
  lList.Add(lPlain);
  lList.Add(lGrained);

  // An empty string stands for no match. In the second row "plain" fails on the grain and
  // "grained" on its north edging of 1000, so only the search without grain finds "plain". The
  // value 4294967295 has the same 32 bits as -1, yet must not match the unset west side. The last
  // row swaps length and width: these searches do not turn a sheet.
  const struct {
    uint32_t theLength, theWidth;
    TOrnament theOrnament;
    uint32_t theWest, theNorth, theEast, theSouth;
    const char* theMatch;
    const char* theAnyOrnamentMatch;
  } lCases[] = {
      {280000, 207000, oNone, 0, 0, 0, 0, "plain", "plain"},
      {280000, 207000, oByLength, 0, 0, 0, 0, "", "plain"},
      {280000, 207000, oByLength, 0, 1000, 0, 0, "grained", "grained"},
      {280000, 207000, oNone, 0, 1000, 0, 0, "", "grained"},
      {280000, 207000, oNone, 4294967295u, 0, 0, 0, "", ""},
      {207000, 280000, oNone, 0, 0, 0, 0, "", ""},
  };
  for (const auto& lCase : lCases) {
    const auto lFound = lList.FindMatching(lCase.theLength, lCase.theWidth, lCase.theOrnament, lCase.theWest,
                                           lCase.theNorth, lCase.theEast, lCase.theSouth);
    const auto lAny = lList.FindMatchingAnyOrnament(lCase.theLength, lCase.theWidth, lCase.theWest, lCase.theNorth,
                                                    lCase.theEast, lCase.theSouth);
    // Both searches return null without a match, which is mapped to the empty string of the table;
    // every entry here has a title, so the two cannot be confused.
    EXPECT_EQ(lFound ? lFound->GetTitle() : "", lCase.theMatch);
    EXPECT_EQ(lAny ? lAny->GetTitle() : "", lCase.theAnyOrnamentMatch);
  }
}

TEST(TStandardSheetsTest, CheckUniqueNameIgnoresOnlyTheExceptedEntry) {
  TStandardSheets lList;
  const auto lOak = Sheet(-1, "Oak");
  const auto lBeech = Sheet(-1, "Beech");
  lList.Add(lOak);
  lList.Add(lBeech);
  EXPECT_TRUE(lList.CheckUniqueName("Oak", lOak));
  // Excepting "Beech" does not excuse the clash with "Oak"; an entry may only keep its own title.
  EXPECT_FALSE(lList.CheckUniqueName("Oak", lBeech));
  EXPECT_FALSE(lList.CheckUniqueName("Oak", nullptr));
  // Titles are compared with regard to case, so "oak" is free beside "Oak".
  EXPECT_TRUE(lList.CheckUniqueName("oak", nullptr));
}

}  // namespace
