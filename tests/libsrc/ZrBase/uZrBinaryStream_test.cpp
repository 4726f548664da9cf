/*
 * Pins down the binary format byte by byte, in both directions. Writer lambdas run on a string
 * stream and their output is compared with hand-built bytes; reader lambdas run on such bytes, and
 * their errors are turned into text for comparison. Two small stream buffers act as a pipe and a
 * full disk, to reach the paths where the size is unknown or a write is refused. The last part
 * calls the conversions for ten-byte extended numbers and day-count dates directly, comparing bit
 * patterns where == would hide a difference such as -0.0 against 0.0.
 */
#include "uZrBinaryStream.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Takes ints so that values above 0x7F can be listed without a narrowing error. Zero bytes are
// kept, since the string grows by push_back and not from a C string.
std::string Bytes(std::initializer_list<int> aBytes) {
  std::string lResult;
  for (const int lByte : aBytes) lResult.push_back(static_cast<char>(lByte));
  return lResult;
}

// What the writer puts on a stream.
std::string Written(const std::function<void(TZrBinaryStream&)>& aWrite) {
  // The text is taken while the writer still exists and without a flush, so the bytes must already
  // have reached the stream.
  std::ostringstream lStream;
  TZrBinaryStream lBinary(lStream);
  aWrite(lBinary);
  return lStream.str();
}

// Catches just the stream's own error type; another exception escapes and fails the test. The
// closing text matches no expected message, so a read that wrongly succeeds is noticed as well.
template <typename F>
std::string ReadErrorOf(const std::string& aData, F aRead) {
  std::istringstream lStream(aData);
  TZrBinaryStream lBinary(lStream);
  try {
    aRead(lBinary);
  } catch (const EZrBinaryStream& aError) {
    return aError.Message();
  }
  return "(no EZrBinaryStream)";
}

// A stream buffer over a string that cannot seek, as a pipe.
class TUnseekableBuffer : public std::streambuf {
 public:
  explicit TUnseekableBuffer(std::string aData) : theData(std::move(aData)) {
    // The read area points into theData, so the string must not change afterwards. Seeking is not
    // overridden and the base class answers it with -1, while the base underflow reports the end
    // once the area is used up.
    setg(theData.data(), theData.data(), theData.data() + theData.size());
  }

 private:
  std::string theData;
};

// A stream buffer that accepts a few bytes and then refuses, as a full disk.
class TFullBuffer : public std::streambuf {
 public:
  explicit TFullBuffer(size_t aRoom) : theRoom(aRoom) {}

 protected:
  // No write area is set up, so each character arrives here and is counted against theRoom.
  int_type overflow(int_type aChar) override {
    if (theRoom == 0) return traits_type::eof();
    --theRoom;
    // not_eof keeps an accepted character from being mistaken for the end-of-file value, which
    // would signal a refusal.
    return traits_type::not_eof(aChar);
  }

 private:
  size_t theRoom;
};

TEST(TZrBinaryStreamTest, FixedWidthElementsAreLittleEndian) {
  struct TCase {
    const char* theName;
    std::function<void(TZrBinaryStream&)> theWrite;
    std::string theBytes;
  };
  // Multi-byte values go out lowest byte first: 0x1234 becomes 34 12. An extended is eight bytes
  // of mantissa with its leading one stored, then two bytes of sign and exponent with a bias of
  // 16383. So 1.0 is 0x8000000000000000 with 0x3FFF, and -2.0 has the same mantissa with 0xC000,
  // the sign bit 0x8000 plus exponent 0x4000.
  const TCase lCases[] = {
      {"Boolean true", [](auto& s) { s.WriteBoolean(true); }, Bytes({0x01})},
      {"Boolean false", [](auto& s) { s.WriteBoolean(false); }, Bytes({0x00})},
      {"AnsiChar", [](auto& s) { s.WriteAnsiChar('\xE9'); }, Bytes({0xE9})},
      {"Char", [](auto& s) { s.WriteChar(u'\u20AC'); }, Bytes({0xAC, 0x20})},
      {"Byte", [](auto& s) { s.WriteByte(200); }, Bytes({0xC8})},
      {"ShortInt", [](auto& s) { s.WriteShortInt(-2); }, Bytes({0xFE})},
      {"Word", [](auto& s) { s.WriteWord(0x1234); }, Bytes({0x34, 0x12})},
      {"Integer", [](auto& s) { s.WriteInteger(-2); }, Bytes({0xFE, 0xFF, 0xFF, 0xFF})},
      {"LongInt", [](auto& s) { s.WriteLongInt(0x01020304); }, Bytes({0x04, 0x03, 0x02, 0x01})},
      {"Cardinal", [](auto& s) { s.WriteCardinal(0xDEADBEEF); }, Bytes({0xEF, 0xBE, 0xAD, 0xDE})},
      {"Int64", [](auto& s) { s.WriteInt64(0x0102030405060708); },
       Bytes({0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01})},
      {"Int64 -1", [](auto& s) { s.WriteInt64(-1); }, std::string(8, '\xFF')},
      {"Float", [](auto& s) { s.WriteFloat(1.0f); }, Bytes({0x00, 0x00, 0x80, 0x3F})},
      {"Double", [](auto& s) { s.WriteDouble(1.0); }, Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
      {"Double -2.5", [](auto& s) { s.WriteDouble(-2.5); }, Bytes({0, 0, 0, 0, 0, 0, 0x04, 0xC0})},
      {"DateTime", [](auto& s) { s.WriteDateTime(2.0); }, Bytes({0, 0, 0, 0, 0, 0, 0x00, 0x40})},
      {"Extended 1", [](auto& s) { s.WriteExtended(1.0); }, Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})},
      {"Extended -2", [](auto& s) { s.WriteExtended(-2.0); }, Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0})},
      {"Extended 0.1", [](auto& s) { s.WriteExtended(0.1); },
       Bytes({0x00, 0xD0, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F})},
      {"Module version", [](auto& s) { s.WriteModuleVersion(); }, Bytes({0x41, 0x00})},
  };
  for (const auto& lCase : lCases) EXPECT_EQ(Written(lCase.theWrite), lCase.theBytes) << lCase.theName;
}

// The format carries no type tags, so the reads must follow the order of the writes exactly. Most
// values sit at the limits of their width, where a wrong sign or a lost byte would show.
TEST(TZrBinaryStreamTest, EveryElementReadsBackWhatWasWritten) {
  std::stringstream lStream;
  TZrBinaryStream lBinary(lStream);
  lBinary.WriteBoolean(true);
  lBinary.WriteAnsiChar('\x80');
  lBinary.WriteChar(u'\uFFFF');
  lBinary.WriteFloat(-0.15625f);
  lBinary.WriteDouble(std::numeric_limits<double>::max());
  // As a double this value is subnormal, so it also checks that no digits are lost on the way
  // through the extended form.
  lBinary.WriteExtended(-1e-310);
  lBinary.WriteDateTime(45351.75);
  lBinary.WriteByte(255);
  lBinary.WriteShortInt(-128);
  lBinary.WriteWord(65535);
  lBinary.WriteInteger(INT32_MIN);
  lBinary.WriteLongInt(INT32_MAX);
  lBinary.WriteCardinal(UINT32_MAX);
  lBinary.WriteInt64(INT64_MIN);
  lBinary.WriteString("ßtring €");
  lBinary.WriteAnsiString("plain");

  EXPECT_TRUE(lBinary.ReadBoolean());
  EXPECT_EQ(lBinary.ReadAnsiChar(), '\x80');
  EXPECT_EQ(lBinary.ReadChar(), u'\uFFFF');
  EXPECT_EQ(lBinary.ReadFloat(), -0.15625f);
  EXPECT_EQ(lBinary.ReadDouble(), std::numeric_limits<double>::max());
  EXPECT_EQ(lBinary.ReadExtended(), -1e-310);
  EXPECT_EQ(lBinary.ReadDateTime(), 45351.75);
  EXPECT_EQ(lBinary.ReadByte(), 255);
  EXPECT_EQ(lBinary.ReadShortInt(), -128);
  EXPECT_EQ(lBinary.ReadWord(), 65535);
  EXPECT_EQ(lBinary.ReadInteger(), INT32_MIN);
  EXPECT_EQ(lBinary.ReadLongInt(), INT32_MAX);
  EXPECT_EQ(lBinary.ReadCardinal(), UINT32_MAX);
  EXPECT_EQ(lBinary.ReadInt64(), INT64_MIN);
  EXPECT_EQ(lBinary.ReadString(), "ßtring €");
  EXPECT_EQ(lBinary.ReadAnsiString(), "plain");
  // Reaching the end exactly here shows that the readers together consumed what was written, with
  // no byte left over.
  EXPECT_EQ(lStream.peek(), std::char_traits<char>::eof());
}

TEST(TZrBinaryStreamTest, StringsAreWrittenInTheUtf8Form) {
  // The prefix of the UTF-8 form is -100 minus the number of bytes. Two bytes give -102, stored as
  // 9A FF FF FF, and the empty string gives -100, stored as 9C FF FF FF.
  EXPECT_EQ(Written([](auto& s) { s.WriteString("Ab"); }), Bytes({0x9A, 0xFF, 0xFF, 0xFF, 0x41, 0x62}));
  EXPECT_EQ(Written([](auto& s) { s.WriteString(""); }), Bytes({0x9C, 0xFF, 0xFF, 0xFF}));
  // The target code page is not used.
  EXPECT_EQ(Written([](auto& s) { s.WriteString("é", 1252); }), Bytes({0x9A, 0xFF, 0xFF, 0xFF, 0xC3, 0xA9}));
}

TEST(TZrBinaryStreamTest, ReadsEveryStringForm) {
  struct TCase {
    std::string theData;
    uint32_t theSourceCP;
    std::string theText;
  };
  // The prefix selects the form. Zero or more is a byte count of code-page text, -1 is null and
  // reads as empty here, and -100 or less is UTF-8 of -100 - prefix bytes. In the last case 9B FF
  // FF FF is -101, so one byte follows; 0xFF is not valid UTF-8 and becomes U+FFFD.
  const TCase lCases[] = {
      {Bytes({0x02, 0, 0, 0, 0xE9, 0x74}), 1252, "ét"},  // older writers: bytes in a code page
      {Bytes({0x02, 0, 0, 0, 0xE9, 0x74}), 0, "ét"},     // 0: the ANSI code page
      {Bytes({0x02, 0, 0, 0, 0xEF, 0xF0}), 1251, "пр"},
      {Bytes({0x9A, 0xFF, 0xFF, 0xFF, 0xC3, 0xA9}), 1251, "é"},  // UTF-8 whatever the code page
      {Bytes({0x9C, 0xFF, 0xFF, 0xFF}), 0, ""},
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 0, ""},
      {Bytes({0x00, 0x00, 0x00, 0x00}), 0, ""},
      {Bytes({0x9B, 0xFF, 0xFF, 0xFF, 0xFF}), 0, "\xEF\xBF\xBD"},  // ill-formed UTF-8 is replaced
  };
  for (const auto& lCase : lCases) {
    std::istringstream lStream(lCase.theData);
    TZrBinaryStream lBinary(lStream);
    EXPECT_EQ(lBinary.ReadString(lCase.theSourceCP), lCase.theText);
    EXPECT_EQ(lStream.peek(), std::char_traits<char>::eof()) << "all of the string was read";
  }
}

TEST(TZrBinaryStreamTest, NullableReadersLeaveTheValueOnNull) {
  // The third row holds three nullable integers: flag 0 alone, flag 1 followed by 5, and flag 2
  // followed by -1.
  std::istringstream lStream(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x9C, 0xFF, 0xFF, 0xFF,  // String null, then ""
                                    0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,  // AnsiString null, then ""
                                    0x00, 0x01, 0x05, 0x00, 0x00, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF}));
  TZrBinaryStream lBinary(lStream);
  // A recognisable old value tells null, which leaves the variable alone, from an empty string,
  // which clears it.
  std::string lText = "kept";
  EXPECT_FALSE(lBinary.ReadStringNullable(lText));
  EXPECT_EQ(lText, "kept");
  EXPECT_TRUE(lBinary.ReadStringNullable(lText));
  EXPECT_EQ(lText, "");
  lText = "kept";
  EXPECT_FALSE(lBinary.ReadAnsiStringNullable(lText));
  EXPECT_EQ(lText, "kept");
  EXPECT_TRUE(lBinary.ReadAnsiStringNullable(lText));
  EXPECT_EQ(lText, "");
  int32_t lNumber = 42;
  EXPECT_FALSE(lBinary.ReadIntegerNullable(lNumber));  // flag 0, no Integer follows
  EXPECT_EQ(lNumber, 42);
  EXPECT_TRUE(lBinary.ReadIntegerNullable(lNumber));
  EXPECT_EQ(lNumber, 5);
  EXPECT_TRUE(lBinary.ReadIntegerNullable(lNumber));  // any non-zero flag is present
  EXPECT_EQ(lNumber, -1);

  // The second number is the expected outcome: -1 for null, 0 for false, 1 for true. The border
  // lies between 0x7F and 0x80: a byte that is negative as a signed number means null, and other
  // non-zero bytes mean true.
  const std::pair<int, int> lBooleans[] = {{0xFF, -1}, {0x80, -1}, {0x00, 0}, {0x01, 1}, {0x02, 1}, {0x7F, 1}};
  for (const auto& [lByte, lExpected] : lBooleans) {
    std::istringstream lOne(Bytes({lByte}));
    TZrBinaryStream lReader(lOne);
    // Starting from true separates the outcomes: 0x00 has to turn it to false, while 0xFF and 0x80
    // have to leave it.
    bool lValue = true;
    const bool lPresent = lReader.ReadBooleanNullable(lValue);
    EXPECT_EQ(lPresent, lExpected >= 0) << lByte;
    EXPECT_EQ(lValue, lExpected != 0) << lByte;  // null leaves true
  }
  std::istringstream lTwo(Bytes({0x02}));
  EXPECT_TRUE(TZrBinaryStream(lTwo).ReadBoolean());
}

TEST(TZrBinaryStreamTest, AnsiStringsConvertOnlyWithACodePage) {
  // The prefix counts the bytes after conversion, not the characters: "ét" takes 2 bytes in code
  // page 1252, but 3 when no code page is given and the UTF-8 bytes go out unchanged. A character
  // that the code page lacks is written as '?'.
  EXPECT_EQ(Written([](auto& s) { s.WriteAnsiString("ét", 1252); }), Bytes({0x02, 0, 0, 0, 0xE9, 0x74}));
  EXPECT_EQ(Written([](auto& s) { s.WriteAnsiString("ét"); }), Bytes({0x03, 0, 0, 0, 0xC3, 0xA9, 0x74}));
  EXPECT_EQ(Written([](auto& s) { s.WriteAnsiString("€ж", 1251); }), Bytes({0x02, 0, 0, 0, 0x88, 0xE6}));
  EXPECT_EQ(Written([](auto& s) { s.WriteAnsiString("ж", 1252); }), Bytes({0x01, 0, 0, 0, '?'}));
  EXPECT_EQ(Written([](auto& s) { s.WriteAnsiString(""); }), Bytes({0, 0, 0, 0}));

  // Holds the same two-byte string twice, to be read with and without a code page, and then a null
  // prefix, which the plain reader returns as an empty string.
  std::istringstream lStream(Bytes({0x02, 0, 0, 0, 0xE9, 0x74, 0x02, 0, 0, 0, 0xE9, 0x74, 0xFF, 0xFF, 0xFF, 0xFF}));
  TZrBinaryStream lBinary(lStream);
  EXPECT_EQ(lBinary.ReadAnsiString(1252), "ét");
  EXPECT_EQ(lBinary.ReadAnsiString(), "\xE9t");  // no code page: the bytes as they are
  EXPECT_EQ(lBinary.ReadAnsiString(1252), "");
}

TEST(TZrBinaryStreamTest, ShortReadsRaise) {
  const std::function<void(TZrBinaryStream&)> lReaders[] = {
      [](auto& s) { s.ReadBoolean(); },    [](auto& s) { s.ReadAnsiChar(); }, [](auto& s) { s.ReadChar(); },
      [](auto& s) { s.ReadFloat(); },      [](auto& s) { s.ReadDouble(); },   [](auto& s) { s.ReadExtended(); },
      [](auto& s) { s.ReadDateTime(); },   [](auto& s) { s.ReadByte(); },     [](auto& s) { s.ReadShortInt(); },
      [](auto& s) { s.ReadWord(); },       [](auto& s) { s.ReadInteger(); },  [](auto& s) { s.ReadLongInt(); },
      [](auto& s) { s.ReadCardinal(); },   [](auto& s) { s.ReadInt64(); },    [](auto& s) { s.ReadString(); },
      [](auto& s) { s.ReadAnsiString(); },
  };
  // On an empty stream even the one-byte readers must raise and not return a default value.
  for (const auto& lRead : lReaders) EXPECT_EQ(ReadErrorOf("", lRead), "Error reading file!");
  // One byte short of each width.
  EXPECT_EQ(ReadErrorOf(Bytes({1, 2, 3}), [](auto& s) { s.ReadInteger(); }), "Error reading file!");
  EXPECT_EQ(ReadErrorOf(Bytes({1}), [](auto& s) { s.ReadWord(); }), "Error reading file!");
  EXPECT_EQ(ReadErrorOf(std::string(7, '\0'), [](auto& s) { s.ReadInt64(); }), "Error reading file!");
  EXPECT_EQ(ReadErrorOf(std::string(9, '\0'), [](auto& s) { s.ReadExtended(); }), "Error reading file!");
  // The prefix is -102 and announces two bytes, but one follows; the prefix itself reads without
  // error.
  EXPECT_EQ(ReadErrorOf(Bytes({0x9A, 0xFF, 0xFF, 0xFF, 0x41}), [](auto& s) { s.ReadString(); }), "Error reading file!");
  EXPECT_EQ(ReadErrorOf(Bytes({0x03, 0, 0, 0, 0x41, 0x42}), [](auto& s) { s.ReadAnsiString(); }),
            "Error reading file!");
  // The flag says that a number follows, so the missing Integer is an error and not a null.
  EXPECT_EQ(ReadErrorOf(Bytes({0x01}),
                        [](auto& s) {
                          int32_t v;
                          s.ReadIntegerNullable(v);
                        }),
            "Error reading file!");
}

TEST(TZrBinaryStreamTest, CorruptPrefixesRaiseInsteadOfReadingAsEmpty) {
  // Prefixes from -2 down to -99 belong to no string form; both ends of that gap are tried.
  // Reading them as empty would leave the following reads out of step with the data.
  for (const int32_t lPrefix : {-2, -3, -50, -99}) {
    std::string lData(4, '\0');
    std::memcpy(lData.data(), &lPrefix, 4);  // the test host is little-endian like the format
    // With four bytes of payload present, the error has to come from the prefix and not from
    // running out of data.
    lData += "abcd";
    EXPECT_EQ(ReadErrorOf(lData, [](auto& s) { s.ReadString(); }), "Error reading file!") << lPrefix;
    EXPECT_EQ(ReadErrorOf(lData,
                          [](auto& s) {
                            std::string v;
                            s.ReadStringNullable(v);
                          }),
              "Error reading file!");
    EXPECT_EQ(ReadErrorOf(lData, [](auto& s) { s.ReadAnsiString(); }), "Error reading file!") << lPrefix;
  }
  // This is INT32_MIN. ReadString would take it as a UTF-8 length, but plain strings have no such
  // form, so here it is a corrupt prefix.
  EXPECT_EQ(ReadErrorOf(Bytes({0x00, 0x00, 0x00, 0x80}), [](auto& s) { s.ReadAnsiString(); }), "Error reading file!");
}

TEST(TZrBinaryStreamTest, LengthsBeyondTheStreamRaiseBeforeAnyPayloadIsRead) {
  // INT32_MAX bytes of code-page text, INT32_MIN = 2^31 - 100 bytes of UTF-8, and a large but real-looking size.
  const std::string lPrefixes[] = {Bytes({0xFF, 0xFF, 0xFF, 0x7F}), Bytes({0x00, 0x00, 0x00, 0x80}),
                                   Bytes({0x00, 0x00, 0x10, 0x00})};
  // The first prefix claims 2147483647 bytes and the last 0x00100000 = 1048576, while 100 are
  // there. A reader that made room for the claimed size first could use up memory because of four
  // bad bytes.
  for (const auto& lPrefix : lPrefixes) {
    std::istringstream lStream(lPrefix + std::string(100, 'x'));
    TZrBinaryStream lBinary(lStream);
    EXPECT_THROW(lBinary.ReadString(), EZrBinaryStream);
    // tellg gives -1 on a failed stream, so 4 shows two things: the prefix alone was consumed, and
    // the stream was not driven into its end.
    EXPECT_EQ(lStream.tellg(), 4) << "the payload was not touched";

    std::istringstream lAnsiStream(lPrefix + std::string(100, 'x'));
    TZrBinaryStream lAnsi(lAnsiStream);
    // For plain strings the prefix ending in 0x80 is a negative number and not an excessive
    // length, so it is left out here.
    if (lPrefix[3] != '\x80') {
      EXPECT_THROW(lAnsi.ReadAnsiString(), EZrBinaryStream);
      EXPECT_EQ(lAnsiStream.tellg(), 4);
    }

    // A stream that cannot tell its size still stops at its end.
    TUnseekableBuffer lPipe(lPrefix + std::string(100, 'x'));
    // There is no position to compare on a pipe, so the exception is the whole check.
    std::istream lPipeStream(&lPipe);
    TZrBinaryStream lPiped(lPipeStream);
    EXPECT_THROW(lPiped.ReadString(), EZrBinaryStream);
  }
  // A small lie is found by the short read.
  EXPECT_EQ(ReadErrorOf(Bytes({0x0A, 0, 0, 0, 'a', 'b', 'c'}), [](auto& s) { s.ReadString(); }), "Error reading file!");
}

TEST(TZrBinaryStreamTest, RecordCountsMustFitWhatTheStreamHasLeft) {
  struct TCase {
    std::string theData;
    std::int64_t theMinRecordSize;
    bool theSeekable;
    std::string theOutcome;
  };
  const std::string lTwo = Bytes({2, 0, 0, 0});
  // The count is weighed as count times minimum size against the bytes after the prefix: 2 x 4 = 8
  // fits into 8 but not into 7. A count of -1 is refused with or without a known size.
  const TCase lCases[] = {
      {lTwo + std::string(8, 'x'), 4, true, "2"},  // exactly two records of four bytes left
      {lTwo + std::string(7, 'x'), 4, true, "Error reading file!"},
      {lTwo + std::string(7, 'x'), 4, false, "2"},  // a pipe cannot tell: the records' own reads find the end
      {lTwo, 0, true, "2"},                         // records without a minimum size are not weighed
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + std::string(8, 'x'), 1, true, "Error reading file!"},
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 1, false, "Error reading file!"},
  };
  for (const TCase& lCase : lCases) {
    std::istringstream lStream(lCase.theData);
    TUnseekableBuffer lPipe(lCase.theData);
    std::istream lPipeStream(&lPipe);
    // Both sources are built from the same data, and the reader gets the one that the case asks
    // for.
    TZrBinaryStream lBinary(lCase.theSeekable ? static_cast<std::istream&>(lStream) : lPipeStream);
    // Holds either the count or the error message, so that one comparison covers success and
    // failure.
    std::string lOutcome;
    try {
      lOutcome = std::to_string(lBinary.ReadCount(lCase.theMinRecordSize));
    } catch (const EZrBinaryStream& aError) {
      lOutcome = aError.Message();
    }
    EXPECT_EQ(lOutcome, lCase.theOutcome) << lCase.theData.size() << " bytes, records of " << lCase.theMinRecordSize
                                          << (lCase.theSeekable ? "" : ", unseekable");
  }
}

TEST(TZrBinaryStreamTest, LargePayloadsReadFromSeekableAndUnseekableStreams) {
  std::string lText(300000, 'q');
  // One different character at a known place reveals blocks that are swapped, repeated or shifted,
  // which a uniform text of the right length would hide.
  lText[12345] = 'z';
  const std::string lData = Written([&](auto& s) {
    s.WriteString(lText);
    s.WriteAnsiString(lText);
  });
  std::istringstream lStream(lData);
  TZrBinaryStream lBinary(lStream);
  EXPECT_EQ(lBinary.ReadString(), lText);
  EXPECT_EQ(lBinary.ReadAnsiString(), lText);

  // The same bytes again without a known size, where the length cannot be checked up front and the
  // text still has to arrive complete.
  TUnseekableBuffer lPipe(lData);
  std::istream lPipeStream(&lPipe);
  TZrBinaryStream lPiped(lPipeStream);
  EXPECT_EQ(lPiped.ReadString(), lText);
  EXPECT_EQ(lPiped.ReadAnsiString(), lText);

  // Written and read back through one stream: what is left counts the bytes just written.
  std::stringstream lBoth;
  TZrBinaryStream lBothWays(lBoth);
  lBothWays.WriteString(lText);
  EXPECT_EQ(lBothWays.ReadString(), lText);
  // The second round starts with 300004 bytes already read, the prefix of 4 and the text. What is
  // left must therefore be counted from the read position and not from the start of the stream.
  lBothWays.WriteString(lText);
  EXPECT_EQ(lBothWays.ReadString(), lText);
}

TEST(TZrBinaryStreamTest, ModuleVersionsOutsideTheAcceptedOnesRaise) {
  // Five versions as little-endian words: 65, 64, 7, 15 and 66. They are read one after the other,
  // so a rejected version must still consume its two bytes or the next check would see the wrong
  // number.
  std::istringstream lStream(Bytes({0x41, 0x00, 0x40, 0x00, 0x07, 0x00, 0x0F, 0x00, 0x42, 0x00}));
  TZrBinaryStream lBinary(lStream);
  EXPECT_EQ(lBinary.ReadModuleVersion(), 65);
  try {
    // The list replaces the default choice: with 65 as the sole entry, the 64 that comes next must
    // be refused.
    lBinary.ReadModuleVersion({65});
    FAIL() << "64 was accepted";
  } catch (const Exception& aError) {
    EXPECT_EQ(aError.Message(), "Wrong module version!");
    // The class name is compared because a handler for the base class would also catch derived
    // errors; a wrong version is reported as the plain base type.
    EXPECT_EQ(aError.ClassName(), "Exception");
  }
  // 7 lies within 6 to 12. Of the two calls that follow, 15 falls into the gap between the ranges
  // and 66 lies just above the second one.
  EXPECT_EQ(lBinary.ReadModuleVersionInRanges({{6, 12}, {20, 65}}), 7);
  EXPECT_THROW(lBinary.ReadModuleVersionInRanges({{6, 12}, {20, 65}}), Exception);  // 15
  EXPECT_THROW(lBinary.ReadModuleVersionInRanges({{6, 12}, {20, 65}}), Exception);  // 66
}

TEST(TZrBinaryStreamTest, WritesGoStraightToTheStreamAndFailuresRaise) {
  // Nothing is held back: direct use of the stream between calls keeps the order.
  std::ostringstream lStream;
  TZrBinaryStream lBinary(lStream);
  lBinary.WriteByte(1);
  // Had the writer buffered its first byte, this 2 would come out ahead of the 1.
  lStream.put('\x02');
  lBinary.WriteByte(3);
  EXPECT_EQ(lStream.str(), Bytes({1, 2, 3}));
  // An output stream has no reading side. That is wrong use of the object and not damaged data,
  // hence a different exception type from the one for short reads.
  EXPECT_THROW(lBinary.ReadByte(), EInvalidOpException);
  EXPECT_FALSE(lBinary.CanRead());

  // There is room for three bytes: the Word takes two, the Integer gets its first byte in, and its
  // second is refused. The failure thus comes in the middle of an element.
  TFullBuffer lFull(3);
  std::ostream lFullStream(&lFull);
  TZrBinaryStream lFullBinary(lFullStream);
  lFullBinary.WriteWord(1);
  try {
    lFullBinary.WriteInteger(1);
    FAIL() << "the refused write went unnoticed";
  } catch (const EStreamError& aError) {
    EXPECT_EQ(aError.Message(), "Stream write error");
  }
  // The stream keeps its error state after the exception, so code that holds the stream directly
  // can see the failure too.
  EXPECT_TRUE(lFullStream.bad());

  std::istringstream lIn("x");
  TZrBinaryStream lReader(lIn);
  EXPECT_THROW(lReader.WriteByte(1), EInvalidOpException);
}

// ---- Extended

uint64_t BitsOf(double aValue) { return std::bit_cast<uint64_t>(aValue); }

// Builds the ten bytes by shifting, so the result does not depend on the byte order of the host.
// The sign and exponent 0x3FFF end up as 0xFF at index 8 and 0x3F at index 9.
TZrExtendedBytes Extended(uint64_t aMantissa, uint16_t aSignExponent) {
  TZrExtendedBytes lBytes{};
  for (int lIndex = 0; lIndex < 8; ++lIndex) lBytes[lIndex] = static_cast<uint8_t>(aMantissa >> (8 * lIndex));
  lBytes[8] = static_cast<uint8_t>(aSignExponent);
  lBytes[9] = static_cast<uint8_t>(aSignExponent >> 8);
  return lBytes;
}

// Shared by the round trip and the comparison with the host's own format. The subnormals matter
// because a double stores them without a leading one, while the extended form needs the mantissa
// shifted up until its top bit is set.
const double RoundTripValues[] = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.1,
                                  -123456.789,
                                  3.141592653589793,
                                  1e300,
                                  -1e-300,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::lowest(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  std::bit_cast<double>(uint64_t{0x000FFFFFFFFFFFFF}),  // largest subnormal
                                  std::bit_cast<double>(uint64_t{0x0000000100000001}),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()};

TEST(TZrBinaryStreamTest, ExtendedKeepsEveryDoubleExactly) {
  for (const double lValue : RoundTripValues)
    EXPECT_EQ(BitsOf(ZrExtendedToDouble(ZrDoubleToExtended(lValue))), BitsOf(lValue)) << lValue;
  // A NaN differs from itself under ==, so isnan is used, and the sign is checked apart. The
  // payload bits are not compared.
  const double lNaN = ZrExtendedToDouble(ZrDoubleToExtended(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_TRUE(std::isnan(lNaN));
  EXPECT_TRUE(std::isnan(ZrExtendedToDouble(ZrDoubleToExtended(-std::numeric_limits<double>::quiet_NaN()))));
  EXPECT_TRUE(std::signbit(ZrExtendedToDouble(ZrDoubleToExtended(-std::numeric_limits<double>::quiet_NaN()))));
  // The smallest subnormal double is an ordinary extended number.
  EXPECT_EQ(ZrDoubleToExtended(std::numeric_limits<double>::denorm_min()), Extended(0x8000000000000000, 0x3BCD));
  // Infinity is the highest exponent with just the leading mantissa bit set. For the smallest
  // subnormal above, 2^-1074, the stored exponent is 16383 - 1074 = 15309 = 0x3BCD.
  EXPECT_EQ(ZrDoubleToExtended(std::numeric_limits<double>::infinity()), Extended(0x8000000000000000, 0x7FFF));
}

TEST(TZrBinaryStreamTest, ExtendedOutsideDoublesRoundsToNearestEven) {
  struct TCase {
    uint64_t theMantissa;
    uint16_t theSignExponent;
    double theExpected;
  };
  const double lMinNormal = std::numeric_limits<double>::min();
  const double lDenormMin = std::numeric_limits<double>::denorm_min();
  // A double keeps 53 of the 64 mantissa bits, so the low 11 are rounded off and 0x400 is exactly
  // half a unit. With 0x400 the kept part is even and stays; with 0xC00 it is odd (0x800) and
  // moves up to the even neighbour. Near zero fewer bits are kept: exponent 0x3BCC stands for
  // 2^-1075, half of the smallest subnormal, and goes to 0 unless a lower mantissa bit is set.
  const TCase lCases[] = {
      {0x8000000000000400, 0x3FFF, 1.0},                                      // 1 + 2^-53: a tie, down to the even 1
      {0x8000000000000C00, 0x3FFF, 1.0 + 2 * 0x1p-52},                        // a tie, up to the even neighbour
      {0x8000000000000401, 0x3FFF, 1.0 + 0x1p-52},                            // above the tie
      {0xFFFFFFFFFFFFFFFF, 0x3FFF, 2.0},                                      // carries into the exponent
      {0xFFFFFFFFFFFFFFFF, 0x43FE, std::numeric_limits<double>::infinity()},  // rounds past the largest double
      {0x8000000000000000, 0x7FFE, std::numeric_limits<double>::infinity()},  // far too large
      {0x8000000000000000, 0xFFFE, -std::numeric_limits<double>::infinity()},
      {0x8000000000000000, 0x0001, 0.0},  // far too small
      {0x0000000000000001, 0x0000, 0.0},  // an extended denormal
      {0x8000000000000000, 0x8001, -0.0},
      {0xC000000000000000, 0x3BCD, 2 * lDenormMin},  // 1.5 x smallest subnormal: a tie, up to 2
      {0xA000000000000000, 0x3BCD, lDenormMin},      // 1.25 x: down
      {0x8000000000000000, 0x3BCC, 0.0},             // half the smallest subnormal: a tie, to 0
      {0x8000000000000001, 0x3BCC, lDenormMin},      // just above half
      {0xFFFFFFFFFFFFFFFF, 0x3C00, lMinNormal},      // the largest subnormal rounds up to normal
      {0x4000000000000000, 0x3FFF, 0.5},             // an unnormal (integer bit clear)
      {0x0000000000000000, 0x3FFF, 0.0},             // a pseudo-zero
  };
  for (const auto& lCase : lCases) {
    const double lValue = ZrExtendedToDouble(Extended(lCase.theMantissa, lCase.theSignExponent));
    // Compares bits so that a result of 0.0 where -0.0 is expected fails.
    EXPECT_EQ(BitsOf(lValue), BitsOf(lCase.theExpected))
        << std::hex << lCase.theMantissa << " " << lCase.theSignExponent << " gave " << lValue;
  }
  EXPECT_TRUE(std::isnan(ZrExtendedToDouble(Extended(0xC000000000000000, 0x7FFF))));
  // Dropping the low bits first would leave the pattern of infinity, so NaN has to be recognised
  // from the full mantissa.
  EXPECT_TRUE(std::isnan(ZrExtendedToDouble(Extended(0x8000000000000001, 0x7FFF))));  // payload below the kept bits
}

TEST(TZrBinaryStreamTest, ExtendedMatchesTheX87FormatWhereTheHostHasIt) {
  // A 64-bit mantissa marks the x87 format. Elsewhere a long double has another layout, and its
  // bytes would be no reference.
  if constexpr (std::numeric_limits<long double>::digits != 64) {
    GTEST_SKIP() << "long double is not the x87 format here";
  } else {
    for (const double lValue : RoundTripValues) {
      const long double lLong = lValue;
      TZrExtendedBytes lHost{};
      // Copies the ten bytes that carry the value; the rest of a long double is padding with
      // unspecified content.
      std::memcpy(lHost.data(), &lLong, 10);
      EXPECT_EQ(ZrDoubleToExtended(lValue), lHost) << lValue;
    }
    // The host's own conversion to double is the reference here. The thirds need rounding, 1e-4940
    // goes to zero, 1e4000 to infinity, and 1e-320 lands among the subnormal doubles.
    for (const long double lLong : {1.0L / 3.0L, 2.0L / 3.0L, 1e-4940L, 1e4000L, 1e-320L}) {
      TZrExtendedBytes lHost{};
      std::memcpy(lHost.data(), &lLong, 10);
      EXPECT_EQ(BitsOf(ZrExtendedToDouble(lHost)), BitsOf(static_cast<double>(lLong))) << static_cast<double>(lLong);
    }
  }
}

// ---- DateTime

TEST(TZrBinaryStreamTest, DateTimesCountDaysFromTheEndOf1899) {
  struct TCase {
    TZrDateTimeParts theParts;
    double theValue;
  };
  // The whole part counts days from 30 December 1899 and the fraction is the time of day, which
  // runs forward for negative values too. So -1.25 is one day back, 29 December, plus a quarter of
  // a day, 06:00, and not 18:00 on the 28th.
  const TCase lCases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
      {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
      {{2000, 1, 1, 0, 0, 0, 0}, 36526.0},
      {{2024, 2, 29, 12, 0, 0, 0}, 45351.5},
      {{2024, 2, 29, 18, 0, 0, 0}, 45351.75},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},
      {{1899, 12, 30, 6, 0, 0, 0}, 0.25},
      {{1, 1, 1, 0, 0, 0, 0}, -693593.0},
      {{9999, 12, 31, 23, 59, 59, 999}, 2958465.0 + 86399999.0 / 86400000.0},
  };
  for (const auto& lCase : lCases) {
    // Encoding may differ in the last bits of the double, but decoding below has to give back the
    // exact calendar fields, down to the millisecond.
    EXPECT_DOUBLE_EQ(ZrEncodeDateTime(lCase.theParts), lCase.theValue);
    const TZrDateTimeParts lBack = ZrDecodeDateTime(lCase.theValue);
    EXPECT_EQ(std::tie(lBack.theYear, lBack.theMonth, lBack.theDay, lBack.theHour, lBack.theMinute, lBack.theSecond,
                       lBack.theMillisecond),
              std::tie(lCase.theParts.theYear, lCase.theParts.theMonth, lCase.theParts.theDay, lCase.theParts.theHour,
                       lCase.theParts.theMinute, lCase.theParts.theSecond, lCase.theParts.theMillisecond))
        << lCase.theValue;
  }
  // 123 ms has no exact binary fraction of a day, so the decoder has to round to the nearest
  // millisecond; cutting off could give 122.
  const TZrDateTimeParts lMs = ZrDecodeDateTime(ZrEncodeDateTime({2023, 7, 14, 13, 45, 30, 123}));
  EXPECT_EQ(lMs.theMillisecond, 123u);
  EXPECT_EQ(lMs.theSecond, 30u);

  // 2023 is no leap year, so the day is checked against the month and year and does not roll over
  // to 1 March. Hour 24 is likewise refused and not carried into the next day.
  EXPECT_THROW(ZrEncodeDateTime({2023, 2, 29, 0, 0, 0, 0}), EConvertError);
  EXPECT_THROW(ZrEncodeDateTime({2023, 1, 1, 24, 0, 0, 0}), EConvertError);
  EXPECT_THROW(ZrDecodeDateTime(std::numeric_limits<double>::quiet_NaN()), EConvertError);
  // The last day that can be shown, 31 December 9999, is 2958465, so 3000000 lies beyond the
  // range.
  EXPECT_THROW(ZrDecodeDateTime(3e6), EConvertError);
}

TEST(TZrBinaryStreamTest, DateTimesConvertToAndFromSystemClock) {
  using namespace std::chrono;
  const system_clock::time_point lEpoch = sys_days{year{1970} / 1 / 1};
  EXPECT_EQ(ZrTimePointToDateTime(lEpoch), 25569.0);
  EXPECT_EQ(ZrDateTimeToTimePoint(25569.0), lEpoch);
  const system_clock::time_point lEvening = sys_days{year{1899} / 12 / 29} + hours{18};
  // A time before day zero: the day is -1 and 18:00 adds 0.75 to the size of the number, giving
  // -1.75 and not -0.25. Both directions have to follow this rule.
  EXPECT_EQ(ZrTimePointToDateTime(lEvening), -1.75);
  EXPECT_EQ(ZrDateTimeToTimePoint(-1.75), lEvening);
  // The clock may tick finer than a millisecond, and those digits would not survive the day count;
  // cutting them off first makes an exact comparison possible.
  const system_clock::time_point lNow = floor<milliseconds>(system_clock::now());
  EXPECT_EQ(ZrDateTimeToTimePoint(ZrTimePointToDateTime(lNow)), lNow);
}

}  // namespace
