// The one encoder and decoder of every binary save and load: little-endian fixed-width values, strings and the
// module version, on a standard stream that the caller owns. Also the day-count date and the 80-bit extended
// number that the saved formats use.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "uZrExceptions.h"

ZR_DECLARE_EXCEPTION(EZrBinaryStream, EStreamError);

// The module version with which every object saved by this system begins.
inline constexpr uint16_t ZrModuleVersion = 65;

// An inclusive range of module versions whose layout a loader knows.
struct TZrVersionRange {
  uint16_t theLowest = 0;
  uint16_t theHighest = 0;
};

// Dates as day counts (the DateTime element): days since 1899-12-30, the fraction being the time of day. Before
// that day the fraction still counts forward from midnight of the day: -1.25 is 1899-12-29 06:00.
struct TZrDateTimeParts {
  int theYear = 1899;
  unsigned theMonth = 12;
  unsigned theDay = 30;
  unsigned theHour = 0;
  unsigned theMinute = 0;
  unsigned theSecond = 0;
  unsigned theMillisecond = 0;
};

// EConvertError for a date or time of day that does not exist.
double ZrEncodeDateTime(const TZrDateTimeParts& aParts);
// To the nearest millisecond; EConvertError for a value that is not finite or beyond the year 9999.
TZrDateTimeParts ZrDecodeDateTime(double aDateTime);
// Both in UTC; to the millisecond.
double ZrTimePointToDateTime(std::chrono::system_clock::time_point aTime);
std::chrono::system_clock::time_point ZrDateTimeToTimePoint(double aDateTime);

// The Extended element: x87 80-bit extended precision (64-bit mantissa with explicit integer bit, 15-bit exponent,
// sign), converted by code because long double is not that format on every target. Every double converts
// exactly; reading rounds to the nearest double (ties to even), too large values give infinity.
using TZrExtendedBytes = std::array<uint8_t, 10>;
TZrExtendedBytes ZrDoubleToExtended(double aValue);
double ZrExtendedToDouble(const TZrExtendedBytes& aBytes);

// Reads and writes the elements on a stream it does not own; made for one save or load. Text inside the program
// is UTF-8: where a stored form is in a code page, it is converted between that code page and UTF-8.
//
// A short read of any element or payload raises EZrBinaryStream "Error reading file!"; the stream position is
// then wherever the read stopped. A stream that refuses bytes while writing raises EStreamError "Stream write
// error" (after setting the stream's badbit, which raises the stream's own exception when the caller asked for
// it). The wrapper talks to the stream buffer directly and keeps no buffer of its own, so the stream may be used
// between calls.
class TZrBinaryStream {
 public:
  explicit TZrBinaryStream(std::istream& aStream);
  explicit TZrBinaryStream(std::ostream& aStream);
  explicit TZrBinaryStream(std::iostream& aStream);
  TZrBinaryStream(const TZrBinaryStream&) = delete;
  TZrBinaryStream& operator=(const TZrBinaryStream&) = delete;

  std::ios& Stream() const { return *theStream; }
  bool CanRead() const { return theIn != nullptr; }
  bool CanWrite() const { return theOut != nullptr; }
  // EInvalidOpException when the stream was not given for that direction.
  std::istream& InStream() const;
  std::ostream& OutStream() const;

  bool ReadBoolean();  // any non-zero byte is true
  char ReadAnsiChar();
  char16_t ReadChar();  // one UTF-16 code unit
  float ReadFloat();
  double ReadDouble();
  double ReadExtended();
  double ReadDateTime();
  uint8_t ReadByte();
  int8_t ReadShortInt();
  uint16_t ReadWord();
  int32_t ReadInteger();
  int32_t ReadLongInt() { return ReadInteger(); }
  uint32_t ReadCardinal();
  int64_t ReadInt64();
  // Prefix P: -1 empty; -100 or less: -P - 100 bytes of UTF-8; 0 or more: P bytes in aSourceCP (0 = the ANSI code
  // page). Any other prefix, and a payload longer than what the stream has left, raise "Error reading file!".
  std::string ReadString(uint32_t aSourceCP = 0);
  // Length L: -1 or 0 empty, else L bytes; converted from aSourceCP to UTF-8 when aSourceCP is not 0, else taken
  // as they are. A length below -1 or longer than what is left raises "Error reading file!".
  std::string ReadAnsiString(uint32_t aSourceCP = 0);

  // The nullable forms: false for null, leaving aValue untouched.
  bool ReadBooleanNullable(bool& aValue);     // one ShortInt: negative null, 0 false, positive true
  bool ReadIntegerNullable(int32_t& aValue);  // Boolean present flag, then the Integer when present
  bool ReadStringNullable(std::string& aValue, uint32_t aSourceCP = 0);      // P = -1 is null
  bool ReadAnsiStringNullable(std::string& aValue, uint32_t aSourceCP = 0);  // L = -1 is null

  // Exactly aSize raw bytes.
  void ReadBytes(void* aData, size_t aSize);
  // An Integer element counting records of at least aMinRecordSize bytes each; "Error reading file!" for a
  // negative count or one that the rest of the stream cannot hold.
  int32_t ReadCount(int64_t aMinRecordSize);
  // Bytes left to read, or -1 when the stream cannot tell (it cannot seek).
  int64_t BytesLeft() const;

  void WriteBoolean(bool aValue);  // true as 1
  void WriteAnsiChar(char aValue);
  void WriteChar(char16_t aValue);
  void WriteFloat(float aValue);
  void WriteDouble(double aValue);
  void WriteExtended(double aValue);
  void WriteDateTime(double aValue);
  void WriteByte(uint8_t aValue);
  void WriteShortInt(int8_t aValue);
  void WriteWord(uint16_t aValue);
  void WriteInteger(int32_t aValue);
  void WriteLongInt(int32_t aValue) { WriteInteger(aValue); }
  void WriteCardinal(uint32_t aValue);
  void WriteInt64(int64_t aValue);
  // Always the UTF-8 form: prefix -(bytes) - 100, then the bytes of aValue. aTargetCP is not used.
  void WriteString(std::string_view aValue, uint32_t aTargetCP = 0);
  // Length, then the bytes: aValue converted from UTF-8 to aTargetCP when aTargetCP is not 0, else as it is.
  void WriteAnsiString(std::string_view aValue, uint32_t aTargetCP = 0);
  void WriteBytes(const void* aData, size_t aSize);

  // The Word with which every saved object begins.
  void WriteModuleVersion(uint16_t aVersion = ZrModuleVersion) { WriteWord(aVersion); }
  // Reads that Word and returns it; Exception "Wrong module version!" when it is not one of aAccepted.
  uint16_t ReadModuleVersion(std::initializer_list<uint16_t> aAccepted = {ZrModuleVersion});
  uint16_t ReadModuleVersionInRanges(std::initializer_list<TZrVersionRange> aAccepted);

 private:
  template <size_t N>
  void ReadFixed(uint8_t (&aBytes)[N]);
  template <size_t N>
  void WriteFixed(const uint8_t (&aBytes)[N]);
  // The payload of a string; checks its size against what the stream has left before allocating.
  std::string ReadPayload(int64_t aSize);
  bool ReadStringBody(int32_t aPrefix, uint32_t aSourceCP, std::string& aValue);
  bool ReadAnsiStringBody(int32_t aLength, uint32_t aSourceCP, std::string& aValue);
  [[noreturn]] void RaiseWriteError() const;

  std::ios* theStream;
  std::istream* theIn;
  std::ostream* theOut;
};
