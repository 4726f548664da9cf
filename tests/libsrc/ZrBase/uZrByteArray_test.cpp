/*
 * Checks TZrByteArray from the outside: how capacity follows the count, how edits shift bytes and
 * refuse bad indexes, how the bytes read as text, and how copies, moves and streams behave. Small
 * arrays are built byte by byte, changed, then compared as whole vectors, while range and
 * allocation errors are compared by exact message text. Steps inside a test build on the array
 * left by the steps before, so reordering them changes the expected values. The tests share no
 * state.
 */
#include "uZrByteArray.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const TZrByteArray& aArray) { return {aArray.begin(), aArray.end()}; }

// Appends one byte at a time, so the capacity results from growth, not from the sizing
// constructor.
TZrByteArray Filled(std::initializer_list<uint8_t> aBytes) {
  TZrByteArray lArray;
  for (const uint8_t lByte : aBytes) lArray.Append(lByte);
  return lArray;
}

// Returns a marker text when nothing is thrown, so a missing error shows up as a readable
// mismatch. Exceptions of unrelated types pass through and fail the test.
template <typename F>
std::string MessageOf(F aAction) {
  try {
    aAction();
  } catch (const EZrByteArray& aError) {
    return aError.Message();
  }
  return "(no EZrByteArray)";
}

TEST(TZrByteArrayTest, CapacityIsTheCountWithItsLowBitsClearedPlusFour) {
  // Count 5 gives 4 + 4 = 8, and count 4 also gives 8, so the capacity stays above the count even
  // at multiples of four.
  const std::pair<int, int> lCases[] = {{0, 4}, {1, 4}, {3, 4}, {4, 8}, {5, 8}, {7, 8}, {8, 12}, {1000, 1004}};
  for (const auto& [lCount, lCapacity] : lCases) {
    TZrByteArray lArray(lCount);
    EXPECT_EQ(lArray.Count(), lCount);
    EXPECT_EQ(lArray.Size(), lCount);
    EXPECT_EQ(lArray.Capacity(), lCapacity) << lCount;
  }
  EXPECT_EQ(MessageOf([] { TZrByteArray lArray(-1); }), "Failed to allocate memory of size -1!");
  EXPECT_EQ(MessageOf([] { TZrByteArray().SetCount(-3); }), "Failed to allocate memory of size -3!");
}

TEST(TZrByteArrayTest, GrowsWhenTheCountReachesTheCapacity) {
  TZrByteArray lArray(5);
  // Append returns the index of the new byte, which is the count before the call.
  EXPECT_EQ(lArray.Append(1), 5);
  EXPECT_EQ(lArray.Append(2), 6);
  EXPECT_EQ(lArray.Capacity(), 8);
  EXPECT_EQ(lArray.Append(3), 7);  // count 8 reaches capacity 8
  EXPECT_EQ(lArray.Capacity(), 12);
  EXPECT_EQ(lArray.Count(), 8);
  EXPECT_EQ(lArray.GetItem(5), 1);
  EXPECT_EQ(lArray.GetItem(7), 3);

  lArray.SetCount(20);  // keeps the bytes it had
  EXPECT_EQ(lArray.Capacity(), 24);
  EXPECT_EQ(lArray.GetItem(6), 2);
  lArray.Clear();
  EXPECT_EQ(lArray.Count(), 0);
  EXPECT_EQ(lArray.Capacity(), 24);
}

TEST(TZrByteArrayTest, InsertAndDeleteShiftTheTailAndCheckTheirIndex) {
  TZrByteArray lArray = Filled({1, 2, 3, 4, 5});
  lArray.Insert(5, 6);  // at the count: appends
  lArray.Insert(0, 0);
  lArray.Insert(3, 9);
  EXPECT_EQ(Bytes(lArray), (std::vector<uint8_t>{0, 1, 2, 9, 3, 4, 5, 6}));
  // The order matters: once 9 and 0 are gone, the 6 has moved from index 7 to 5, where the last
  // Delete finds it.
  lArray.Delete(3);
  lArray.Delete(0);
  lArray.Delete(5);
  EXPECT_EQ(Bytes(lArray), (std::vector<uint8_t>{1, 2, 3, 4, 5}));

  // Insert accepts the count itself as an index, so its upper bound is 5 where Delete stops at 4.
  EXPECT_EQ(MessageOf([&] { lArray.Insert(6, 0); }), "Index 6 out of range [0-5]!");
  EXPECT_EQ(MessageOf([&] { lArray.Insert(-1, 0); }), "Index -1 out of range [0-5]!");
  EXPECT_EQ(MessageOf([&] { lArray.Delete(5); }), "Index 5 out of range [0-4]!");
  // For an empty array the upper bound is 0 - 1, so the text shows a dash followed by -1.
  EXPECT_EQ(MessageOf([] { TZrByteArray().Delete(0); }), "Index 0 out of range [0--1]!");
  EXPECT_EQ(MessageOf([&] { lArray.GetItem(5); }), "Index 5 out of range [0..4]!");
  EXPECT_EQ(MessageOf([&] { lArray.SetItem(-1, 0); }), "Index -1 out of range [0..4]!");
  EXPECT_EQ(Bytes(lArray), (std::vector<uint8_t>{1, 2, 3, 4, 5}));  // failed calls change nothing
  lArray.SetItem(4, 50);
  EXPECT_EQ(lArray.GetItem(4), 50);
}

TEST(TZrByteArrayTest, AppendsStringsAndReadsThemBack) {
  TZrByteArray lArray;
  // The explicit length keeps the zero byte; a plain C string would end after "Ab".
  lArray.AppendBytes(std::string_view("Ab\0c", 4));
  lArray.AppendBytes(std::u16string_view(u"A\u20AC"));  // UTF-16LE: low byte first
  EXPECT_EQ(Bytes(lArray), (std::vector<uint8_t>{'A', 'b', 0, 'c', 0x41, 0x00, 0xAC, 0x20}));

  std::string lAnsi;
  EXPECT_TRUE(lArray.GetAsAnsiString(lAnsi));
  EXPECT_EQ(lAnsi, std::string("Ab\0cA\0\xAC ", 8));
  std::u16string lWide;
  EXPECT_TRUE(lArray.GetAsWideString(lWide));
  // Bytes pair up low first across the two appended strings: 0x41, 0x62 give 0x6241 and 0x00, 0x63
  // give 0x6300.
  EXPECT_EQ(lWide, (std::u16string{u'\u6241', u'\u6300', u'A', u'\u20AC'}));

  lArray.Append(0x41);  // odd count: the last byte is ignored
  EXPECT_TRUE(lArray.GetAsWideString(lWide));
  EXPECT_EQ(lWide.size(), 4u);
}

TEST(TZrByteArrayTest, UnicodeTextComesFromTheDecoderOrFromTheAnsiCodePage) {
  TZrByteArray lArray = Filled({0xE9, 0x74});
  std::string lText;
  EXPECT_TRUE(lArray.GetAsUnicodeString(lText));
  EXPECT_EQ(lText, "ét");

  // Sets a text yet returns false, to show that the caller gets both the decoder's text and its
  // result unchanged.
  struct TRecordingDecoder : TZrByteDecoder {
    bool Decode(const uint8_t* aData, size_t aSize, std::string& aString) override {
      theSeen.assign(aData, aData + aSize);
      aString = "decoded";
      return false;
    }
    std::vector<uint8_t> theSeen;
  } lDecoder;
  EXPECT_FALSE(lArray.GetAsUnicodeString(lText, &lDecoder));
  EXPECT_EQ(lText, "decoded");
  EXPECT_EQ(lDecoder.theSeen, (std::vector<uint8_t>{0xE9, 0x74}));
}

TEST(TZrByteArrayTest, CopiesAreEqualAndIndependent) {
  TZrByteArray lArray = Filled({1, 2, 3, 4, 5, 6, 7, 8, 9});
  TZrByteArray lCopy(lArray);
  EXPECT_TRUE(lCopy.IsSame(lArray));
  EXPECT_EQ(lCopy.Capacity(), lArray.Capacity());
  lCopy.SetItem(0, 100);
  EXPECT_FALSE(lCopy.IsSame(lArray));
  EXPECT_EQ(lArray.GetItem(0), 1);

  // Starts with two bytes, so the assignment has to replace existing content with a longer array.
  TZrByteArray lOther(2);
  lOther = lArray;
  EXPECT_TRUE(lOther.IsSame(lArray));
  lOther.Delete(8);
  EXPECT_FALSE(lOther.IsSame(lArray));  // same prefix, other count
  EXPECT_TRUE(TZrByteArray().IsSame(TZrByteArray()));

  TZrByteArray lMoved(std::move(lArray));
  EXPECT_EQ(lMoved.Count(), 9);
  EXPECT_EQ(lArray.Count(), 0);  // NOLINT(bugprone-use-after-move): a moved-from array is empty and usable
  lArray.Append(7);
  EXPECT_EQ(Bytes(lArray), (std::vector<uint8_t>{7}));
}

TEST(TZrByteArrayTest, ReverseTurnsTheBytesAndSwitchEndianKeepsThem) {
  // With five bytes, Reverse leaves the middle 3 in place.
  TZrByteArray lArray = Filled({1, 2, 3, 4, 5});
  lArray.SwitchEndian();
  EXPECT_EQ(Bytes(lArray), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  lArray.Reverse();
  EXPECT_EQ(Bytes(lArray), (std::vector<uint8_t>{5, 4, 3, 2, 1}));
}

TEST(TZrByteArrayTest, ReadsAndWritesStreams) {
  std::stringstream lStream(std::string("\x01\x02\x03\x04\x05", 5));
  TZrByteArray lArray = Filled({9});
  lArray.ReadFromStream(lStream, 3);
  EXPECT_EQ(Bytes(lArray), (std::vector<uint8_t>{1, 2, 3}));
  std::ostringstream lOut;
  // Shortens the array first, to show that writing stops at the count and leaves out the third
  // byte.
  lArray.SetCount(2);
  lArray.WriteToStream(lOut);
  EXPECT_EQ(lOut.str(), std::string("\x01\x02", 2));

  // The earlier read took three of the five bytes from this same stream, so asking for three more
  // must throw.
  EXPECT_THROW(lArray.ReadFromStream(lStream, 3), EStreamError);  // only two bytes left
  EXPECT_EQ(lArray.Count(), 2);
}

}  // namespace
