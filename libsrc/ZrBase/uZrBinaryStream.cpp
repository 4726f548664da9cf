/*
 * Reads and writes fixed-size little-endian values, strings and dates on a standard stream. Typed
 * methods pass through ReadBytes or WriteBytes, which work on the stream buffer and raise on a
 * short transfer, so no partial value is returned. Strings carry a signed 32-bit prefix that gives
 * both length and kind, and large lengths are checked against the stream before memory is
 * reserved. The free functions convert between doubles and calendar parts, and between doubles and
 * the ten-byte extended format, without needing a stream.
 */
#include "uZrBinaryStream.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

#include <fmt/format.h>

#include "uZrCodePage.h"

namespace {

constexpr const char* ReadErrorText = "Error reading file!";
constexpr uint32_t CodePageUtf8 = 65001;
// Payloads up to this size are allocated and read at once (a lying length costs at most this much); larger ones
// are first checked against what the stream has left, or read piece by piece when it cannot tell.
constexpr int64_t PayloadChunk = 64 * 1024;

[[noreturn]] void RaiseReadError() { throw EZrBinaryStream(ReadErrorText); }

bool IsAscii(std::string_view aText) {
  for (const char lChar : aText) {
    // char may be signed, so bytes from 0x80 up would compare as negative without the cast.
    if (static_cast<unsigned char>(lChar) >= 0x80) return false;
  }
  return true;
}

template <typename T>
T ByteSwap(T aValue) {
  static_assert(std::is_unsigned_v<T>);
  T lResult = 0;
  for (size_t lIndex = 0; lIndex < sizeof(T); ++lIndex) {
    // Takes the lowest byte off the value and pushes it into the result: 0x1234 becomes 0x34, then
    // 0x3412. The casts undo the promotion of small types to int.
    lResult = static_cast<T>((lResult << 8) | (aValue & 0xFF));
    aValue = static_cast<T>(aValue >> 8);
  }
  return lResult;
}

template <typename T>
T LoadLE(const uint8_t* aBytes) {
  using U = std::make_unsigned_t<T>;
  U lValue;
  // memcpy works at any address, so the bytes need no alignment.
  std::memcpy(&lValue, aBytes, sizeof(U));
  if constexpr (std::endian::native == std::endian::big) lValue = ByteSwap(lValue);
  return static_cast<T>(lValue);
}

template <typename T>
void StoreLE(T aValue, uint8_t* aBytes) {
  using U = std::make_unsigned_t<T>;
  U lValue = static_cast<U>(aValue);
  if constexpr (std::endian::native == std::endian::big) lValue = ByteSwap(lValue);
  std::memcpy(aBytes, &lValue, sizeof(U));
}

// ---- Day counts.

constexpr int64_t MsPerDay = 86400000;
constexpr std::chrono::sys_days DayZero = std::chrono::sys_days{std::chrono::year{1899} / 12 / 30};
constexpr double DateTimeEnd = 2958466.0;     // 10000-01-01, the first day not allowed
constexpr double DateTimeBefore = -693594.0;  // 0000-12-31, the last day before those allowed

// A day count as whole days from day zero and milliseconds into the day.
void SplitDateTime(double aDateTime, int64_t& aDays, int64_t& aMs) {
  // NaN compares false with both limits, so it has to be caught by isfinite first. Both limits are
  // themselves excluded.
  if (!std::isfinite(aDateTime) || aDateTime >= DateTimeEnd || aDateTime <= DateTimeBefore)
    throw EConvertError(fmt::format("{} is not a valid date and time!", aDateTime));
  // The fraction counts forward into the day even for negative values: -1.25 is day -1 at 06:00,
  // not 18:00 two days before zero. For the same reason -0.25 and 0.25 both mean 06:00 on day
  // zero.
  const double lDays = std::trunc(aDateTime);
  aDays = static_cast<int64_t>(lDays);
  aMs = std::llround(std::fabs(aDateTime - lDays) * MsPerDay);
  // Rounding to milliseconds can reach a full day, as with 1.999999999999, which becomes day 2 at
  // 0 milliseconds.
  if (aMs >= MsPerDay) {
    aMs -= MsPerDay;
    ++aDays;
  }
}

double JoinDateTime(int64_t aDays, int64_t aMs) {
  // The inverse of SplitDateTime: on negative days the time is subtracted, so day -1 with 21600000
  // milliseconds gives -1.25.
  const double lTime = static_cast<double>(aMs) / MsPerDay;
  return aDays >= 0 ? static_cast<double>(aDays) + lTime : static_cast<double>(aDays) - lTime;
}

}  // namespace

double ZrEncodeDateTime(const TZrDateTimeParts& aParts) {
  const std::chrono::year_month_day lDate{std::chrono::year{aParts.theYear}, std::chrono::month{aParts.theMonth},
                                          std::chrono::day{aParts.theDay}};
  // ok() knows month lengths and leap years, but chrono also accepts years outside 1 to 9999, so
  // the year is tested separately.
  if (aParts.theYear < 1 || aParts.theYear > 9999 || !lDate.ok())
    throw EConvertError(
        fmt::format("{:04}-{:02}-{:02} is not a valid date!", aParts.theYear, aParts.theMonth, aParts.theDay));
  if (aParts.theHour > 23 || aParts.theMinute > 59 || aParts.theSecond > 59 || aParts.theMillisecond > 999)
    throw EConvertError(fmt::format("{:02}:{:02}:{:02}.{:03} is not a valid time!", aParts.theHour, aParts.theMinute,
                                    aParts.theSecond, aParts.theMillisecond));
  // Noon on 2000-01-01 lies 36526 days after day zero and encodes as 36526.5.
  const int64_t lDays = (std::chrono::sys_days{lDate} - DayZero).count();
  const int64_t lMs =
      ((int64_t{aParts.theHour} * 60 + aParts.theMinute) * 60 + aParts.theSecond) * 1000 + aParts.theMillisecond;
  return JoinDateTime(lDays, lMs);
}

TZrDateTimeParts ZrDecodeDateTime(double aDateTime) {
  int64_t lDays, lMs;
  SplitDateTime(aDateTime, lDays, lMs);
  const std::chrono::year_month_day lDate{DayZero + std::chrono::days{lDays}};
  TZrDateTimeParts lParts;
  lParts.theYear = static_cast<int>(lDate.year());
  lParts.theMonth = static_cast<unsigned>(lDate.month());
  lParts.theDay = static_cast<unsigned>(lDate.day());
  // SplitDateTime keeps the milliseconds below one day, so the hour is at most 23. For 0.75 they
  // are 64800000, which is 18:00.
  lParts.theMillisecond = static_cast<unsigned>(lMs % 1000);
  lParts.theSecond = static_cast<unsigned>(lMs / 1000 % 60);
  lParts.theMinute = static_cast<unsigned>(lMs / 60000 % 60);
  lParts.theHour = static_cast<unsigned>(lMs / 3600000);
  return lParts;
}

double ZrTimePointToDateTime(std::chrono::system_clock::time_point aTime) {
  const auto lSinceZero = std::chrono::floor<std::chrono::milliseconds>(aTime) - DayZero;
  const int64_t lTotal = lSinceZero.count();
  int64_t lDays = lTotal / MsPerDay;
  // Division truncates toward zero, but the day must be rounded down so that the time into it is
  // not negative. One millisecond before day zero gives quotient 0 and remainder -1, hence day -1
  // with 86399999 milliseconds.
  if (lTotal % MsPerDay < 0) --lDays;
  return JoinDateTime(lDays, lTotal - lDays * MsPerDay);
}

std::chrono::system_clock::time_point ZrDateTimeToTimePoint(double aDateTime) {
  int64_t lDays, lMs;
  SplitDateTime(aDateTime, lDays, lMs);
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(DayZero + std::chrono::days{lDays} +
                                                                           std::chrono::milliseconds{lMs});
}

// ---- Extended.

TZrExtendedBytes ZrDoubleToExtended(double aValue) {
  // Every double fits the wider format exactly, so this direction needs no rounding.
  const uint64_t lBits = std::bit_cast<uint64_t>(aValue);
  const uint16_t lSign = (lBits >> 63) != 0 ? 0x8000 : 0;
  const int lExponent = static_cast<int>((lBits >> 52) & 0x7FF);
  const uint64_t lFraction = lBits & ((uint64_t{1} << 52) - 1);
  uint64_t lMantissa;
  int lBiased;  // exponent of the extended form
  if (lExponent == 0x7FF) {
    // Infinity, or NaN with the double's payload (and quiet bit) moved to the top of the fraction.
    lBiased = 0x7FFF;
    lMantissa = (uint64_t{1} << 63) | (lFraction << 11);
  } else if (lExponent != 0) {
    // The exponent is moved from the double's bias to the extended one. The extended format stores
    // the leading 1 that a double leaves out, so 1.0 becomes exponent 16383 with only bit 63 set
    // in the mantissa.
    lBiased = lExponent - 1023 + 16383;
    lMantissa = (uint64_t{1} << 63) | (lFraction << 11);
  } else if (lFraction == 0) {
    lBiased = 0;
    lMantissa = 0;
  } else {
    // A double subnormal is a normal extended number: shift its highest bit up to the integer bit.
    const int lTop = 63 - std::countl_zero(lFraction);  // value = 1.x * 2^(lTop - 1074)
    // The smallest double, 2^-1074, has its top bit at 0: the exponent becomes 15309 and the
    // fraction moves up by 63.
    lBiased = lTop - 1074 + 16383;
    lMantissa = lFraction << (63 - lTop);
  }
  TZrExtendedBytes lBytes{};
  // The mantissa takes the first eight bytes, and the sign with the exponent the last two.
  StoreLE<uint64_t>(lMantissa, lBytes.data());
  StoreLE<uint16_t>(static_cast<uint16_t>(lSign | lBiased), lBytes.data() + 8);
  return lBytes;
}

double ZrExtendedToDouble(const TZrExtendedBytes& aBytes) {
  uint64_t lMantissa = LoadLE<uint64_t>(aBytes.data());
  const uint16_t lSignExponent = LoadLE<uint16_t>(aBytes.data() + 8);
  const uint64_t lSign = static_cast<uint64_t>(lSignExponent >> 15) << 63;
  const int lBiased = lSignExponent & 0x7FFF;
  constexpr uint64_t Fraction52 = (uint64_t{1} << 52) - 1;
  if (lBiased == 0x7FFF) {
    // The shift drops the integer bit, so infinity is recognised whether or not that bit is set.
    if ((lMantissa << 1) == 0) return std::bit_cast<double>(lSign | (uint64_t{0x7FF} << 52));
    uint64_t lFraction = (lMantissa >> 11) & Fraction52;
    if (lFraction == 0) lFraction = uint64_t{1} << 51;  // payload only in the dropped bits: still a NaN
    return std::bit_cast<double>(lSign | (uint64_t{0x7FF} << 52) | lFraction);
  }
  // A zero mantissa means zero with its sign kept. Leaving here also guarantees a set bit for the
  // normalising shift, which cannot then reach 64.
  if (lMantissa == 0) return std::bit_cast<double>(lSign);
  // Normalise (also denormal and unnormal forms) so that the value is 1.x * 2^lUnbiased with bit 63 set.
  const int lShift = std::countl_zero(lMantissa);
  lMantissa <<= lShift;
  // A stored exponent of 0 has the same scale as 1, as in the double format. The normalising shift
  // is taken off so that the value stays the same.
  int lUnbiased = (lBiased == 0 ? 1 : lBiased) - 16383 - lShift;
  if (lUnbiased > 1023) return std::bit_cast<double>(lSign | (uint64_t{0x7FF} << 52));
  if (lUnbiased >= -1022) {
    uint64_t lKept = lMantissa >> 11;  // 53 bits with the integer bit
    const uint64_t lRest = lMantissa & 0x7FF;
    // Eleven bits are dropped and 0x400 is exactly half of their range. A tie rounds up only when
    // the kept value is odd, so the result ends even.
    if (lRest > 0x400 || (lRest == 0x400 && (lKept & 1) != 0)) ++lKept;
    if (lKept >> 53) {  // rounding carried into a new bit
      // The kept bits have become 2^53, so they are halved and the exponent grows by one; at the
      // top of the range this ends in infinity.
      lKept >>= 1;
      ++lUnbiased;
      if (lUnbiased > 1023) return std::bit_cast<double>(lSign | (uint64_t{0x7FF} << 52));
    }
    return std::bit_cast<double>(lSign | (uint64_t(lUnbiased + 1023) << 52) | (lKept & Fraction52));
  }
  // A double subnormal: fraction = mantissa * 2^(lUnbiased - 63 + 1074), i.e. shifted right by lRight (> 11).
  const int lRight = -1011 - lUnbiased;
  uint64_t lFraction;
  // Shifting a 64-bit value by 64 or more is undefined, so those cases are handled apart. An
  // exponent of -1074 gives a shift of 63 and leaves the smallest subnormal, 1; beyond 64 the
  // value is below half of that and becomes zero.
  if (lRight > 64) {
    lFraction = 0;
  } else if (lRight == 64) {
    lFraction = lMantissa > (uint64_t{1} << 63) ? 1 : 0;  // exactly half rounds to the even 0
  } else {
    lFraction = lMantissa >> lRight;
    const uint64_t lRest = lMantissa & ((uint64_t{1} << lRight) - 1);
    const uint64_t lHalf = uint64_t{1} << (lRight - 1);
    // Rounds half to even like the normal case, with the half point set by the shift.
    if (lRest > lHalf || (lRest == lHalf && (lFraction & 1) != 0)) ++lFraction;
  }
  // A carry up to 2^52 is the smallest normal number, which the same bit pattern expresses.
  return std::bit_cast<double>(lSign | lFraction);
}

// ---- The stream.

TZrBinaryStream::TZrBinaryStream(std::istream& aStream) : theStream(&aStream), theIn(&aStream), theOut(nullptr) {}
TZrBinaryStream::TZrBinaryStream(std::ostream& aStream) : theStream(&aStream), theIn(nullptr), theOut(&aStream) {}
TZrBinaryStream::TZrBinaryStream(std::iostream& aStream) : theStream(&aStream), theIn(&aStream), theOut(&aStream) {}

std::istream& TZrBinaryStream::InStream() const {
  // The constructors leave the missing direction null, so using a one-way stream the wrong way
  // raises here.
  if (theIn == nullptr) throw EInvalidOpException("The binary stream is not open for reading!");
  return *theIn;
}

std::ostream& TZrBinaryStream::OutStream() const {
  if (theOut == nullptr) throw EInvalidOpException("The binary stream is not open for writing!");
  return *theOut;
}

void TZrBinaryStream::ReadBytes(void* aData, size_t aSize) {
  // The direction is checked before the size, so even an empty read raises on a write-only stream.
  // Going straight to the buffer means that a short read raises without setting the stream's own
  // state flags.
  std::streambuf* lBuffer = InStream().rdbuf();
  if (aSize == 0) return;
  if (lBuffer == nullptr ||
      static_cast<size_t>(lBuffer->sgetn(static_cast<char*>(aData), static_cast<std::streamsize>(aSize))) != aSize)
    RaiseReadError();
}

void TZrBinaryStream::WriteBytes(const void* aData, size_t aSize) {
  std::streambuf* lBuffer = OutStream().rdbuf();
  if (aSize == 0) return;
  if (lBuffer == nullptr || static_cast<size_t>(lBuffer->sputn(static_cast<const char*>(aData),
                                                               static_cast<std::streamsize>(aSize))) != aSize)
    RaiseWriteError();
}

void TZrBinaryStream::RaiseWriteError() const {
  // Writing bypasses the stream object, so the failure is recorded on it by hand for code that
  // tests the stream later. The caller must already have passed OutStream, as theOut is used
  // unchecked.
  theOut->setstate(std::ios::badbit);
  throw EStreamError("Stream write error");
}

template <size_t N>
void TZrBinaryStream::ReadFixed(uint8_t (&aBytes)[N]) {
  ReadBytes(aBytes, N);
}
template <size_t N>
void TZrBinaryStream::WriteFixed(const uint8_t (&aBytes)[N]) {
  WriteBytes(aBytes, N);
}

// Any byte other than 0 reads as true, while WriteBoolean writes only 0 or 1.
bool TZrBinaryStream::ReadBoolean() { return ReadByte() != 0; }
char TZrBinaryStream::ReadAnsiChar() { return static_cast<char>(ReadByte()); }

uint8_t TZrBinaryStream::ReadByte() {
  uint8_t lBytes[1];
  ReadFixed(lBytes);
  return lBytes[0];
}

int8_t TZrBinaryStream::ReadShortInt() { return static_cast<int8_t>(ReadByte()); }

char16_t TZrBinaryStream::ReadChar() { return static_cast<char16_t>(ReadWord()); }

uint16_t TZrBinaryStream::ReadWord() {
  uint8_t lBytes[2];
  ReadFixed(lBytes);
  return LoadLE<uint16_t>(lBytes);
}

int32_t TZrBinaryStream::ReadInteger() {
  uint8_t lBytes[4];
  ReadFixed(lBytes);
  return LoadLE<int32_t>(lBytes);
}

uint32_t TZrBinaryStream::ReadCardinal() {
  uint8_t lBytes[4];
  ReadFixed(lBytes);
  return LoadLE<uint32_t>(lBytes);
}

int64_t TZrBinaryStream::ReadInt64() {
  uint8_t lBytes[8];
  ReadFixed(lBytes);
  return LoadLE<int64_t>(lBytes);
}

// The bit pattern is carried over unchanged, so NaN payloads and negative zero are not normalised
// on the way.
float TZrBinaryStream::ReadFloat() { return std::bit_cast<float>(ReadCardinal()); }
double TZrBinaryStream::ReadDouble() { return std::bit_cast<double>(static_cast<uint64_t>(ReadInt64())); }

double TZrBinaryStream::ReadExtended() {
  TZrExtendedBytes lBytes;
  ReadBytes(lBytes.data(), lBytes.size());
  return ZrExtendedToDouble(lBytes);
}

double TZrBinaryStream::ReadDateTime() { return ReadDouble(); }

void TZrBinaryStream::WriteBoolean(bool aValue) { WriteByte(aValue ? 1 : 0); }
void TZrBinaryStream::WriteAnsiChar(char aValue) { WriteByte(static_cast<uint8_t>(aValue)); }

void TZrBinaryStream::WriteByte(uint8_t aValue) {
  const uint8_t lBytes[1] = {aValue};
  WriteFixed(lBytes);
}

void TZrBinaryStream::WriteShortInt(int8_t aValue) { WriteByte(static_cast<uint8_t>(aValue)); }
void TZrBinaryStream::WriteChar(char16_t aValue) { WriteWord(static_cast<uint16_t>(aValue)); }

void TZrBinaryStream::WriteWord(uint16_t aValue) {
  uint8_t lBytes[2];
  StoreLE(aValue, lBytes);
  WriteFixed(lBytes);
}

void TZrBinaryStream::WriteInteger(int32_t aValue) {
  uint8_t lBytes[4];
  StoreLE(aValue, lBytes);
  WriteFixed(lBytes);
}

void TZrBinaryStream::WriteCardinal(uint32_t aValue) {
  uint8_t lBytes[4];
  StoreLE(aValue, lBytes);
  WriteFixed(lBytes);
}

void TZrBinaryStream::WriteInt64(int64_t aValue) {
  uint8_t lBytes[8];
  StoreLE(aValue, lBytes);
  WriteFixed(lBytes);
}

void TZrBinaryStream::WriteFloat(float aValue) { WriteCardinal(std::bit_cast<uint32_t>(aValue)); }
void TZrBinaryStream::WriteDouble(double aValue) { WriteInt64(static_cast<int64_t>(std::bit_cast<uint64_t>(aValue))); }

void TZrBinaryStream::WriteExtended(double aValue) {
  const TZrExtendedBytes lBytes = ZrDoubleToExtended(aValue);
  WriteBytes(lBytes.data(), lBytes.size());
}

void TZrBinaryStream::WriteDateTime(double aValue) { WriteDouble(aValue); }

// ---- Strings.

int64_t TZrBinaryStream::BytesLeft() const {
  // The size is found by seeking to the end and back, so the read position is the same afterwards.
  // A result of -1 means unknown, not empty, and callers must treat it so.
  std::streambuf* lBuffer = theIn != nullptr ? theIn->rdbuf() : nullptr;
  if (lBuffer == nullptr) return -1;
  const std::streampos lHere = lBuffer->pubseekoff(0, std::ios::cur, std::ios::in);
  if (lHere == std::streampos(-1)) return -1;
  const std::streampos lEnd = lBuffer->pubseekoff(0, std::ios::end, std::ios::in);
  if (lEnd == std::streampos(-1) || lBuffer->pubseekpos(lHere, std::ios::in) != lHere) return -1;
  return static_cast<int64_t>(lEnd - lHere);
}

int32_t TZrBinaryStream::ReadCount(int64_t aMinRecordSize) {
  const int32_t lCount = ReadInteger();
  if (lCount < 0) RaiseReadError();
  // Where the stream cannot tell its size, every record read still needs its bytes: a false count ends with
  // the first short read, and nothing is reserved ahead of it.
  const int64_t lLeft = BytesLeft();
  // Dividing avoids the overflow that multiplying count and record size could cause. With 100
  // bytes left and records of at least 12, a count of 8 passes and 9 raises.
  if (lLeft >= 0 && aMinRecordSize > 0 && lCount > lLeft / aMinRecordSize) RaiseReadError();
  return lCount;
}

std::string TZrBinaryStream::ReadPayload(int64_t aSize) {
  std::string lBytes;
  if (aSize <= PayloadChunk) {
    lBytes.resize(static_cast<size_t>(aSize));
    ReadBytes(lBytes.data(), lBytes.size());
    return lBytes;
  }
  const int64_t lLeft = BytesLeft();
  if (lLeft >= 0) {
    // Tested before the resize, so a false length fails without reserving memory for it.
    if (aSize > lLeft) RaiseReadError();
    lBytes.resize(static_cast<size_t>(aSize));
    ReadBytes(lBytes.data(), lBytes.size());
    return lBytes;
  }
  // The stream cannot tell its size: grow with what arrives, so a false length costs at most one chunk more.
  while (static_cast<int64_t>(lBytes.size()) < aSize) {
    const size_t lDone = lBytes.size();
    // The last piece is only what remains: 150000 bytes arrive as 65536, 65536 and 18928.
    const size_t lPiece = static_cast<size_t>(std::min<int64_t>(PayloadChunk, aSize - static_cast<int64_t>(lDone)));
    lBytes.resize(lDone + lPiece);
    ReadBytes(lBytes.data() + lDone, lPiece);
  }
  return lBytes;
}

bool TZrBinaryStream::ReadStringBody(int32_t aPrefix, uint32_t aSourceCP, std::string& aValue) {
  // Null leaves aValue untouched and returns false, which keeps it distinct from an empty string.
  if (aPrefix == -1) return false;
  if (aPrefix <= -100) {
    // ASCII is well-formed UTF-8 as it is; anything else has its ill-formed sequences replaced.
    std::string lBytes = ReadPayload(-int64_t{aPrefix} - 100);
    aValue = IsAscii(lBytes) ? std::move(lBytes) : TZrCodePage::CodePageToUtf8(lBytes, CodePageUtf8);
  } else if (aPrefix >= 0) {
    // Prefixes from 0 up give the byte count of text in the source code page.
    aValue = TZrCodePage::CodePageToUtf8(ReadPayload(aPrefix), aSourceCP);
  } else {
    RaiseReadError();  // -99 to -2: no writer produces these
  }
  return true;
}

std::string TZrBinaryStream::ReadString(uint32_t aSourceCP) {
  std::string lValue;
  // The result is ignored, so a null string comes back as empty; ReadStringNullable tells the two
  // apart.
  ReadStringBody(ReadInteger(), aSourceCP, lValue);
  return lValue;
}

bool TZrBinaryStream::ReadStringNullable(std::string& aValue, uint32_t aSourceCP) {
  return ReadStringBody(ReadInteger(), aSourceCP, aValue);
}

bool TZrBinaryStream::ReadAnsiStringBody(int32_t aLength, uint32_t aSourceCP, std::string& aValue) {
  if (aLength == -1) return false;
  // Rejected before ReadPayload, which would turn a negative length into a huge unsigned size.
  if (aLength < -1) RaiseReadError();  // no writer produces these
  std::string lBytes = ReadPayload(aLength);
  // Code page 0 means no conversion: the bytes are handed over as they were stored.
  aValue = aSourceCP != 0 ? TZrCodePage::CodePageToUtf8(lBytes, aSourceCP) : std::move(lBytes);
  return true;
}

std::string TZrBinaryStream::ReadAnsiString(uint32_t aSourceCP) {
  std::string lValue;
  ReadAnsiStringBody(ReadInteger(), aSourceCP, lValue);
  return lValue;
}

bool TZrBinaryStream::ReadAnsiStringNullable(std::string& aValue, uint32_t aSourceCP) {
  return ReadAnsiStringBody(ReadInteger(), aSourceCP, aValue);
}

void TZrBinaryStream::WriteString(std::string_view aValue, uint32_t aTargetCP) {
  // The 100 is held back because the prefix is the negated size minus 100; the longest allowed
  // string gives -2147483647, which still fits.
  if (aValue.size() > static_cast<size_t>(INT32_MAX) - 100)
    throw ERangeError(fmt::format("String of {} bytes is too long to be written!", aValue.size()));
  WriteInteger(-static_cast<int32_t>(aValue.size()) - 100);
  WriteBytes(aValue.data(), aValue.size());
}

void TZrBinaryStream::WriteAnsiString(std::string_view aValue, uint32_t aTargetCP) {
  std::string lConverted;
  if (aTargetCP != 0) {
    lConverted = TZrCodePage::Utf8ToCodePage(aValue, aTargetCP);
    // The view now points into lConverted, which is declared outside the block so that it lives
    // until the bytes are written.
    aValue = lConverted;
  }
  // Checked after the conversion, since the prefix counts converted bytes and their number can
  // differ from the UTF-8 size.
  if (aValue.size() > static_cast<size_t>(INT32_MAX))
    throw ERangeError(fmt::format("String of {} bytes is too long to be written!", aValue.size()));
  WriteInteger(static_cast<int32_t>(aValue.size()));
  WriteBytes(aValue.data(), aValue.size());
}

// ---- Nullable values and module versions.

bool TZrBinaryStream::ReadBooleanNullable(bool& aValue) {
  // One signed byte holds all three states: negative is null, 0 is false and positive is true.
  const int8_t lValue = ReadShortInt();
  if (lValue < 0) return false;
  aValue = lValue > 0;
  return true;
}

bool TZrBinaryStream::ReadIntegerNullable(int32_t& aValue) {
  // A presence byte comes first. When it is 0 no integer follows, so nothing more is read and
  // aValue keeps its content.
  if (!ReadBoolean()) return false;
  aValue = ReadInteger();
  return true;
}

uint16_t TZrBinaryStream::ReadModuleVersion(std::initializer_list<uint16_t> aAccepted) {
  const uint16_t lVersion = ReadWord();
  // The two version bytes are consumed even when the version is refused, so the stream then stands
  // behind them. An empty list accepts nothing.
  if (std::find(aAccepted.begin(), aAccepted.end(), lVersion) == aAccepted.end())
    throw Exception("Wrong module version!");
  return lVersion;
}

uint16_t TZrBinaryStream::ReadModuleVersionInRanges(std::initializer_list<TZrVersionRange> aAccepted) {
  const uint16_t lVersion = ReadWord();
  for (const auto& lRange : aAccepted) {
    // Both ends of a range are included, so a range with equal ends accepts just that one version.
    if (lVersion >= lRange.theLowest && lVersion <= lRange.theHighest) return lVersion;
  }
  throw Exception("Wrong module version!");
}
