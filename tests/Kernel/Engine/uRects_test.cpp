/*
 * Checks the piece list TRects through its public calls: entries are added, Prepare sorts them
 * once under a selection strategy, and searches then return the index of an entry that fits a
 * given space. Three pieces of state run through the cases: the mark a search leaves on a found
 * entry until ClearSearchFlags, the smallest order held per group, and the capacity of the buffer.
 * Copies, deletes and clears are checked for what they do to that state as well as to the entries.
 * Small helpers fill a list, print it as text and expect failed assertions.
 */
#include "Engine/uRects.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Base/uKvTools.h"
#include "uZrExceptions.h"

namespace {

// Adds one entry of aCount pieces without merging.
std::int32_t AddPiece(TRects& aRects, std::int32_t aLength, std::int32_t aWidth, std::int32_t aCount = 1,
                      bool aCanRotate = false, std::uint16_t aGroup = 0, std::uint16_t aOrder = 0,
                      std::int64_t aWeight = 0) {
  // The fourth argument is the waste field and the last one the check for equal entries. With the
  // check off, each call appends an entry, so a test can address its pieces by the order of its
  // calls until a sort moves them.
  return aRects.Add(aLength, aWidth, aCount, 0, aWeight, aGroup, aOrder, aCanRotate, false);
}

// Prints the entries in list order, so a comparison covers their sequence as well as sizes and
// counts. Weight, group, order and rotation flag are left out and need checks of their own.
std::string Sizes(const TRects& aRects) {
  std::string lResult;
  for (std::int32_t i = 0; i < aRects.Count(); ++i) {
    const TEnRect* lRect = aRects.GetItem(i);
    lResult += fmt::format("{}{}x{}*{}", i ? " " : "", lRect->Length, lRect->Width, lRect->Count);
  }
  return lResult;
}

// Passes when the call throws EAssertionFailed with the unit's path in its message. Another
// exception type is not caught here and fails the test in the framework.
void ExpectAssertion(const std::function<void()>& aCall) {
  try {
    aCall();
    ADD_FAILURE() << "no assertion failure";
  } catch (const EAssertionFailed& lError) {
    EXPECT_NE(lError.Message().find("Kernel/Engine/uRects"), std::string::npos) << lError.Message();
  }
}

// With the defaults no gap is rejected: a gap of 0 or more always reaches a minimum cut of 0.
// aRotated keeps the caller's value when nothing is found.
std::int32_t Find(TRects& aRects, std::int32_t aSizeX, std::int32_t aSizeY, TRectFindMethod aMethod, bool& aRotated,
                  std::int32_t aMinCutSize = 0, std::int32_t aHorzMax = 0, std::int32_t aVertMax = 0) {
  return aRects.FindBySize(aSizeX, aSizeY, aMethod, aMinCutSize, aHorzMax, aVertMax, aRotated);
}

TEST(TRectsTest, CopyWithoutOneTakesOnePieceAway) {
  TRects lSingle;
  AddPiece(lSingle, 100, 50);
  lSingle.Prepare(essByWeight);
  // The single entry holds one piece, so taking it away drops the entry. The prepared state and
  // the strategy must still come over from the source.
  const TRects lEmpty = TRects::CopyWithoutOne(lSingle, 0);
  EXPECT_EQ(lEmpty.Count(), 0);
  EXPECT_EQ(lEmpty.Capacity(), 0) << "an empty copy holds no buffer";
  EXPECT_TRUE(lEmpty.Prepared());
  EXPECT_EQ(lEmpty.ElementSelectionStrategy(), essByWeight);

  TRects lRects;
  AddPiece(lRects, 100, 50, 3);
  AddPiece(lRects, 200, 80, 1);
  AddPiece(lRects, 300, 90, 2);
  const TRects lFewer = TRects::CopyWithoutOne(lRects, 0);
  EXPECT_EQ(Sizes(lFewer), "100x50*2 200x80*1 300x90*2");
  EXPECT_EQ(lFewer.Capacity(), 3);
  // Entry 1 has a count of 1 and disappears, so 300x90 moves up from index 2 to index 1. In the
  // copy before, entry 0 only went from 3 pieces to 2 and all indexes stayed.
  const TRects lWithoutEntry = TRects::CopyWithoutOne(lRects, 1);
  EXPECT_EQ(Sizes(lWithoutEntry), "100x50*3 300x90*2");
  EXPECT_EQ(lWithoutEntry.Capacity(), 2);
  EXPECT_EQ(Sizes(lRects), "100x50*3 200x80*1 300x90*2") << "the source stays as it was";
  // The field counts pieces, not entries: 15000 + 16000 + 54000 = 85000.
  EXPECT_EQ(lRects.GetField(), 3 * 5000 + 16000 + 2 * 27000);

  // Valid indexes are 0 to 2, so 3 is the first one past the end; an empty list has no valid index
  // at all.
  ExpectAssertion([&] { TRects::CopyWithoutOne(lRects, 3); });
  ExpectAssertion([&] { TRects::CopyWithoutOne(TRects(), 0); });
}

TEST(TRectsTest, CopyWithoutOneNotLargerThanItKeepsWhatFitsIntoThePiece) {
  TRects lRects;
  AddPiece(lRects, 500, 300, 2);              // the reference piece
  AddPiece(lRects, 400, 300);                 // fits
  AddPiece(lRects, 600, 100);                 // too long
  AddPiece(lRects, 400, 200, 1, true);        // rotatable, but turned 400 > 300: dropped
  AddPiece(lRects, 300, 250, 1, true, 7, 4);  // fits both ways
  AddPiece(lRects, 280, 200, 1, true, 7, 2);  // fits both ways, smaller order of group 7
  const TRects lCopy = TRects::CopyWithoutOneNotLargerThanIt(lRects, 0);
  EXPECT_EQ(Sizes(lCopy), "500x300*1 400x300*1 300x250*1 280x200*1");
  // The copy keeps 4 of the 6 entries but has room for all 6, unlike CopyWithoutOne, whose
  // capacity equals the entries it keeps.
  EXPECT_EQ(lCopy.Capacity(), lRects.Count());
  std::uint16_t lOrder = 0;
  ASSERT_TRUE(lCopy.MinGroupOrder(7, lOrder));
  EXPECT_EQ(lOrder, 2);

  // Against 400 x 300, the entries of length 500 and 600 are too long and the rotatable 400 x 200
  // fails when turned. 300 x 250 just passes, as its turned width is exactly 300.
  const TRects lWithoutReference = TRects::CopyWithoutOneNotLargerThanIt(lRects, 1);
  EXPECT_EQ(Sizes(lWithoutReference), "300x250*1 280x200*1") << "the reference 400 x 300 goes with its last piece";
  ASSERT_TRUE(lWithoutReference.MinGroupOrder(7, lOrder));
  EXPECT_EQ(lOrder, 2);
}

// The pieces of a group are handed out by their order: only the entry with the smallest order is eligible, and
// the next order becomes eligible when that entry is gone, on the list and on its copies.
TEST(TRectsTest, GroupHandsOutItsPiecesInOrder) {
  TRects lRects;
  AddPiece(lRects, 300, 200, 1, false, 5, 3);
  AddPiece(lRects, 100, 100, 1, false, 5, 2);
  lRects.Prepare(essBySize);
  // Starts as true so that the later EXPECT_FALSE proves that the search wrote it.
  bool lRotated = true;
  const std::int32_t lFirst = Find(lRects, 1000, 1000, frm_ByLength, lRotated);
  ASSERT_GE(lFirst, 0);
  EXPECT_EQ(lRects.GetItem(lFirst)->Order, 2) << "the larger piece of order 3 must wait";
  EXPECT_FALSE(lRotated);

  // The copy loses the entry of order 2, so its smallest order for group 5 must move on to 3.
  // lRects itself is unchanged until DeleteAll below.
  const TRects lCopy = TRects::CopyWithoutOne(lRects, lFirst);
  std::uint16_t lOrder = 0;
  ASSERT_TRUE(lCopy.MinGroupOrder(5, lOrder));
  EXPECT_EQ(lOrder, 3);

  lRects.DeleteAll(lFirst);
  lRects.ClearSearchFlags();
  const std::int32_t lNext = Find(lRects, 1000, 1000, frm_ByLength, lRotated);
  ASSERT_GE(lNext, 0);
  EXPECT_EQ(lRects.GetItem(lNext)->Order, 3);
  lRects.DeleteAll(lNext);
  EXPECT_FALSE(lRects.MinGroupOrder(5, lOrder)) << "a group without entries leaves the map";
}

TEST(TRectsTest, AddWithCheckCountsEqualEntriesIncludingTurnedOnes) {
  TRects lRects;
  EXPECT_EQ(lRects.Add(100, 50, 2, 7, 9, 1, 1, true, true), 0);
  // Add returns the index of the entry that took the pieces. 50 x 100 turned is 100 x 50, so the
  // count of entry 0 grows from 2 to 5.
  EXPECT_EQ(lRects.Add(50, 100, 3, 7, 9, 1, 1, true, true), 0) << "a rotatable entry matches the turned size";
  EXPECT_EQ(lRects.GetItem(0)->Count, 5);
  EXPECT_EQ(lRects.Add(50, 100, 1, 7, 9, 1, 1, false, true), 1) << "another rotation flag is another entry";
  EXPECT_EQ(lRects.Add(100, 50, 1, 8, 9, 1, 1, true, true), 2) << "another waste field is another entry";
  EXPECT_EQ(lRects.Add(100, 50, 1, 7, 9, 1, 1, true, false), 3) << "without check always a new entry";
  EXPECT_EQ(lRects.IndexOf(100, 50, 7, 9, 1, 2, true), -1);

  // The result tells whether the entry is gone. Of 5 pieces 4 are taken and 1 stays; the second
  // call asks for 4, takes the one left and removes the entry.
  EXPECT_FALSE(lRects.DeleteQuantity(0, 4));
  EXPECT_EQ(lRects.GetItem(0)->Count, 1);
  EXPECT_TRUE(lRects.DeleteQuantity(0, 4));
  EXPECT_EQ(lRects.Count(), 3);
  lRects.Delete(0);
  EXPECT_EQ(lRects.Count(), 2);
}

// Appends grow the buffer in the steps of the growth rule, also when the count sits exactly on a step.
TEST(TRectsTest, BufferGrowsInSteps) {
  TRects lRects;
  const std::int32_t lFirstStep = CalcGrowCapacity(1, sizeof(TEnRect));
  AddPiece(lRects, 1, 1);
  EXPECT_EQ(lRects.Capacity(), lFirstStep);
  // Adds as many entries again as the first step holds, which makes one more than fits and forces
  // exactly the next step. The expected sizes come from CalcGrowCapacity, so the test does not
  // depend on the size of the record.
  for (std::int32_t i = 1; i <= lFirstStep; ++i) AddPiece(lRects, i + 1, 1);
  EXPECT_EQ(lRects.Count(), lFirstStep + 1);
  EXPECT_EQ(lRects.Capacity(), CalcGrowCapacity(lFirstStep + 1, sizeof(TEnRect)));
  lRects.Clear(false);
  EXPECT_EQ(lRects.Capacity(), CalcGrowCapacity(lFirstStep + 1, sizeof(TEnRect)));
  lRects.Clear(true);
  EXPECT_EQ(lRects.Capacity(), 0);

  // A list whose size is known takes its room in one step and keeps it while it fills.
  lRects.Reserve(5000);
  EXPECT_EQ(lRects.Capacity(), 5000);
  for (std::int32_t i = 0; i < 5000; ++i) AddPiece(lRects, i + 1, 1);
  EXPECT_EQ(lRects.Capacity(), 5000);
  // A reserve below the present capacity changes nothing; it never shrinks the buffer.
  lRects.Reserve(10);
  EXPECT_EQ(lRects.Capacity(), 5000);
}

TEST(TRectsTest, FindBySizePrefersTheExtentOfTheMethod) {
  TRects lRects;
  AddPiece(lRects, 600, 100);
  AddPiece(lRects, 500, 400);
  lRects.Prepare(essBySize);
  bool lRotated = true;
  // Both pieces fit into 1000 x 500. By length 600 beats 500, by width 400 beats 100, so the two
  // methods must pick different entries.
  const std::int32_t lByLength = Find(lRects, 1000, 500, frm_ByLength, lRotated);
  ASSERT_GE(lByLength, 0);
  EXPECT_EQ(lRects.GetItem(lByLength)->Length, 600);
  const std::int32_t lByWidth = Find(lRects, 1000, 500, frm_ByWidth, lRotated);
  ASSERT_GE(lByWidth, 0);
  EXPECT_EQ(lRects.GetItem(lByWidth)->Length, 500);

  lRotated = true;
  EXPECT_EQ(lRects.FindBySize(1000, 500, static_cast<TRectFindMethod>(2), 0, 0, 0, lRotated), -1);
  EXPECT_TRUE(lRotated) << "written only when an entry is found";
  EXPECT_EQ(Find(lRects, 100, 100, frm_ByLength, lRotated), -1);
}

// A leftover gap must be cuttable: at most the maximum cut size of its direction or at least the minimum.
TEST(TRectsTest, FindBySizeRejectsGapsThatCannotBeCut) {
  struct TCase {
    std::int32_t theLength;
    bool theFound;
  };
  // The horizontal gap is 1000 less the length, with a maximum cut of 3 and a minimum of 50.
  // Length 997 leaves 3 and 950 leaves 50, both accepted because the limits are inclusive; 951
  // leaves 49 and 980 leaves 20, both rejected. The width fills the 500 fully, so the vertical gap
  // plays no part.
  for (const TCase& lCase : {TCase{980, false}, TCase{997, true}, TCase{940, true}, TCase{1000, true},
                             TCase{951, false}, TCase{950, true}}) {
    SCOPED_TRACE(fmt::format("piece length {}", lCase.theLength));
    TRects lRects;
    AddPiece(lRects, lCase.theLength, 500);
    lRects.Prepare(essBySize);
    bool lRotated = false;
    EXPECT_EQ(Find(lRects, 1000, 500, frm_ByLength, lRotated, 50, 3, 0) >= 0, lCase.theFound);
  }
  // The vertical gap uses the vertical maximum.
  TRects lRects;
  // The length leaves no gap and the width leaves 10. A horizontal maximum of 20 must not help
  // when the vertical one is 3; with a vertical maximum of 10 the piece is accepted.
  AddPiece(lRects, 1000, 490);
  lRects.Prepare(essBySize);
  bool lRotated = false;
  EXPECT_EQ(Find(lRects, 1000, 500, frm_ByLength, lRotated, 50, 20, 3), -1);
  EXPECT_EQ(Find(lRects, 1000, 500, frm_ByLength, lRotated, 50, 3, 10), 0);
}

// A square rotatable piece is marked in both orientations when found; another rotatable piece only in the one
// it was found in, so it can still be found turned.
TEST(TRectsTest, SearchMarksKeepAPieceFromBeingFoundTwice) {
  TRects lSquare;
  AddPiece(lSquare, 200, 200, 1, true);
  lSquare.Prepare(essBySize);
  bool lRotated = false;
  EXPECT_EQ(Find(lSquare, 1000, 1000, frm_ByLength, lRotated), 0);
  EXPECT_EQ(lSquare.GetItem(0)->SearchFlag, SearchFlagBit(sfByLength) | SearchFlagBit(sfByWidth));
  EXPECT_EQ(Find(lSquare, 1000, 1000, frm_ByLength, lRotated), -1);
  lSquare.ClearSearchFlags();
  EXPECT_EQ(Find(lSquare, 1000, 1000, frm_ByLength, lRotated), 0);

  TRects lOblong;
  AddPiece(lOblong, 300, 200, 1, true);
  lOblong.Prepare(essBySize);
  EXPECT_EQ(Find(lOblong, 1000, 1000, frm_ByLength, lRotated), 0);
  EXPECT_FALSE(lRotated);
  // No marks are cleared between these searches: the first hit uses up the unturned position, the
  // second the turned one, and the third finds nothing.
  EXPECT_EQ(Find(lOblong, 1000, 1000, frm_ByLength, lRotated), 0);
  EXPECT_TRUE(lRotated);
  EXPECT_EQ(Find(lOblong, 1000, 1000, frm_ByLength, lRotated), -1);
}

TEST(TRectsTest, FindByWeightPrefersTheHeavierPiece) {
  TRects lRects;
  AddPiece(lRects, 600, 400, 1, false, 0, 0, 5);
  AddPiece(lRects, 200, 100, 1, false, 0, 0, 9);
  AddPiece(lRects, 300, 100, 1, false, 0, 0, 9);
  lRects.Prepare(essByWeight);
  bool lRotated = false;
  // 600 x 400 also fits and is the longest, but its weight of 5 loses to 9. The two entries of
  // weight 9 are then told apart by length, 300 against 200.
  const std::int32_t lFound = lRects.FindByWeight(1000, 500, frm_ByLength, 0, 0, 0, lRotated);
  ASSERT_GE(lFound, 0);
  EXPECT_EQ(lRects.GetItem(lFound)->Length, 300) << "the heavier pieces first, then the extent";
}

TEST(TRectsTest, SearchesNeedOnePrepare) {
  TRects lRects;
  AddPiece(lRects, 100, 100);
  bool lRotated = false;
  ExpectAssertion([&] { Find(lRects, 1000, 1000, frm_ByLength, lRotated); });
  lRects.Prepare(essBySize);
  // Preparing a list that is already prepared is an assertion failure, not a repeated sort.
  ExpectAssertion([&] { lRects.Prepare(essBySize); });
  ExpectAssertion([&] { lRects.GetItem(1); });
  ExpectAssertion([&] { lRects.SetItem(-1, TEnRect{}); });
  ExpectAssertion([&] { lRects.Delete(1); });
  ExpectAssertion([&] { lRects.DeleteQuantity(1, 1); });
  ExpectAssertion([&] { lRects.DeleteAll(1); });

  // A cancel ends the sort and leaves the list unprepared; without one it is prepared.
  for (const bool lCancel : {true, false}) {
    TRects lList;
    // Added in ascending order, so the largest piece starts at the last index and can only be
    // first after a real sort.
    for (std::int32_t i = 1; i <= 100; ++i) AddPiece(lList, i, 1);
    const std::atomic<bool> lCancelled{lCancel};
    lList.Prepare(essBySize, &lCancelled);
    EXPECT_EQ(lList.Prepared(), !lCancel);
    if (!lCancel) {
      EXPECT_EQ(lList.GetItem(0)->Length, 100) << "the largest first";
    }
  }
}

// Entries of equal key end in the order the list's own partition gives, not in a stable order.
TEST(TRectsTest, SortsAreDescendingInTheOrderOfTheirPartition) {
  TRects lRects;
  AddPiece(lRects, 10, 10, 1);  // field 100: a
  AddPiece(lRects, 20, 10, 2);  // 200: b
  AddPiece(lRects, 10, 10, 3);  // 100: c
  AddPiece(lRects, 10, 20, 4);  // 200: d
  lRects.Prepare(essBySize);
  // The counts serve as labels. 10x20 comes before 20x10 although it was added later, which a
  // stable sort would not give. The key is the field of one piece: with the counts included,
  // 10x10*3 would come before 10x10*1. Replacing the sort algorithm can change this order.
  EXPECT_EQ(Sizes(lRects), "10x20*4 20x10*2 10x10*1 10x10*3");

  std::mt19937 lRandom(7);
  // 500 entries share 11 possible weights, so the sort meets many equal keys as well as negative
  // ones. The fixed seed makes each run the same.
  std::uniform_int_distribution<std::int64_t> lWeights(-5, 5);
  TRects lMany;
  for (int i = 0; i < 500; ++i) AddPiece(lMany, 1, 1, 1, false, 0, 0, lWeights(lRandom));
  lMany.SortByWeight();
  for (std::int32_t i = 1; i < lMany.Count(); ++i) ASSERT_GE(lMany.GetItem(i - 1)->Weight, lMany.GetItem(i)->Weight);
}

TEST(TRectsTest, CrcFollowsTheEntriesAndTheirMarks) {
  TRects lRects;
  AddPiece(lRects, 300, 200, 2, true);
  AddPiece(lRects, 100, 50, 1);
  TRects lSame;
  // Grows the buffer and then empties it without freeing it, so the two lists hold equal entries
  // in buffers with a different past.
  for (int i = 0; i < 40; ++i) AddPiece(lSame, 1, 1);
  lSame.Clear(false);
  AddPiece(lSame, 300, 200, 2, true);
  AddPiece(lSame, 100, 50, 1);
  EXPECT_EQ(lRects.GetCRC(0), lSame.GetCRC(0)) << "the buffer size is no part of it";
  EXPECT_EQ(TRects(lRects).GetCRC(0), lRects.GetCRC(0));
  EXPECT_NE(lRects.GetCRC(0), lRects.GetCRC(1));
  EXPECT_EQ(TRects().GetCRC(12345), 12345);
  lRects.Prepare(essByWeight);
  // Taken after Prepare, because sorting may reorder the entries and the fingerprint depends on
  // their order. From here on just the search mark differs.
  const std::int32_t lBefore = lRects.GetCRC(0);
  bool lRotated = false;
  Find(lRects, 1000, 1000, frm_ByLength, lRotated);
  EXPECT_NE(lRects.GetCRC(0), lBefore) << "a search mark changes the fingerprint";
  lRects.ClearSearchFlags();
  EXPECT_EQ(lRects.GetCRC(0), lBefore);
}

// The fingerprint covers each field at its own width and nothing else (no padding of the record).
TEST(TRectsTest, CrcCoversThePackedFields) {
  TRects lRects;
  // The values differ in their single bytes, so swapped fields or a wrong byte order would show.
  // The packed form starts with the count, which Add takes third, and has 34 bytes: three fields
  // of 4, two of 8, two of 2 and two of 1.
  lRects.Add(0x01020304, 5, 6, 0x0708090A0B0C0D0ELL, -2, 0x1112, 0x1314, true, false);
  const unsigned char lPacked[] = {0x06, 0,    0,    0,    0x04, 0x03, 0x02, 0x01, 0x05, 0,    0,    0,
                                   0x0E, 0x0D, 0x0C, 0x0B, 0x0A, 0x09, 0x08, 0x07, 0xFE, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x11, 0x14, 0x13, 0x01, 0x00};
  EXPECT_EQ(static_cast<std::uint32_t>(lRects.GetCRC(77)), crc32(77, lPacked, sizeof(lPacked)));
}

TEST(TRectsTest, MinEdgeAndAssign) {
  // Without entries the minimum is the largest 32-bit integer, so any real edge is smaller.
  EXPECT_EQ(TRects().GetMinEdge(), 2147483647);
  TRects lRects;
  AddPiece(lRects, 300, 200, 1, false, 3, 8);
  AddPiece(lRects, 40, 900);
  EXPECT_EQ(lRects.GetMinEdge(), 40);
  lRects.Prepare(essByWeight);
  TRects lOther;
  lOther.Assign(lRects);
  EXPECT_EQ(Sizes(lOther), Sizes(lRects));
  EXPECT_TRUE(lOther.Prepared());
  EXPECT_EQ(lOther.ElementSelectionStrategy(), essByWeight);
  // Assign sizes the buffer to the two entries; it does not take over the source's spare room.
  EXPECT_EQ(lOther.Capacity(), 2);
  std::uint16_t lOrder = 0;
  EXPECT_TRUE(lOther.MinGroupOrder(3, lOrder));
  // Even when the buffer is kept, clearing resets the prepared state, the strategy and the group
  // orders, so the list can be filled and prepared anew.
  lOther.Clear(false);
  EXPECT_FALSE(lOther.Prepared());
  EXPECT_EQ(lOther.ElementSelectionStrategy(), essBySize);
  EXPECT_FALSE(lOther.MinGroupOrder(3, lOrder));
}

}  // namespace
