/*
 * Reads typed settings out of a JSON object and converts them to the internal units: lengths to
 * hundredths of a millimetre, times to seconds, angles to radians, weights to kilograms. The
 * readers find their value through ResolveJsonPath, answer false for an absent one without
 * touching the output, and raise when a present one has the wrong form. Quantities come either as
 * a JSON number in the caller's default units or as a text such as "12.5cm", which the Parse
 * methods split into number and suffix. Both ways end in the same conversion functions, so range
 * and finiteness checks agree. No state is kept between calls.
 */
#include "Json/uKvJsonReader.h"

#include <cmath>
#include <ctime>
#include <numbers>
#include <utility>
#include <vector>

#include <locale.h>
#include <stdlib.h>

#include <fmt/format.h>

#include "Json/uKvJsonCommon.h"
#include "uZrExceptions.h"

bool IsJsonStringOrNumber(const TKvJson& aValue) { return aValue.is_string() || aValue.is_number(); }

// Another JSON kind raises before aText is written. Callers that want their own message test
// IsJsonStringOrNumber first.
void GetJsonStringOrNumber(const TKvJson& aValue, std::string& aText) {
  if (aValue.is_string())
    aText = aValue.get<std::string>();
  else if (aValue.is_number())
    aText = aValue.dump();  // the number's own short form: 5, 3.0, 0.1
  else
    throw EConvertError("Expected a JSON string or number.");
}

// The serialiser of the system escapes every slash itself, so no check of the library is needed here.
std::string JsonValueToText(const TKvJson& aValue) { return TKvJsonText::ToText(aValue); }

namespace {

// ---- Dates ----------------------------------------------------------------------------------------------

// Days from 1970-01-01 to the given civil date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t aYear, unsigned aMonth, unsigned aDay) {
  // The year is taken to begin in March, which puts the leap day at its end; January and February
  // therefore belong to the year before.
  aYear -= aMonth <= 2;
  // Rounds the 400-year era down for negative years as well, so that the year within the era stays
  // between 0 and 399.
  const std::int64_t lEra = (aYear >= 0 ? aYear : aYear - 399) / 400;
  const auto lYearOfEra = static_cast<unsigned>(aYear - lEra * 400);
  // The term (153 * m + 2) / 5 gives the days before month m counted from March: 0 for March, 31
  // for April, 61 for May.
  const unsigned lDayOfYear = (153 * (aMonth > 2 ? aMonth - 3 : aMonth + 9) + 2) / 5 + aDay - 1;
  const unsigned lDayOfEra = lYearOfEra * 365 + lYearOfEra / 4 - lYearOfEra / 100 + lDayOfYear;
  // An era has 146097 days, and 719468 moves the zero to 1970-01-01. That date gives era 4, year
  // 369, day of year 306 and day of era 135080; 4 * 146097 + 135080 - 719468 is 0.
  return lEra * 146097 + static_cast<std::int64_t>(lDayOfEra) - 719468;
}

// The month indexes the table, so the caller must have checked that it lies between 1 and 12.
unsigned DaysInMonth(int aYear, unsigned aMonth) {
  static constexpr unsigned lDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool lLeap = (aYear % 4 == 0 && aYear % 100 != 0) || aYear % 400 == 0;
  return aMonth == 2 && lLeap ? 29 : lDays[aMonth - 1];
}

// Days from 1899-12-30 (day 0 of the date-time value) to 1970-01-01.
constexpr std::int64_t UnixEpochDay = 25569;

// A forward-only cursor over a date text. It views the text without owning it, and a failed read
// may leave the position advanced, so the caller gives up on the first failure instead of trying
// another form.
class TIsoScanner {
 public:
  explicit TIsoScanner(std::string_view aText) : theText(aText) {}

  bool AtEnd() const { return thePos == theText.size(); }
  // The zero character at the end matches no digit or separator, so the other reads need no end
  // test of their own.
  char Peek() const { return AtEnd() ? '\0' : theText[thePos]; }
  bool Skip(char aChar) {
    if (Peek() != aChar) return false;
    ++thePos;
    return true;
  }
  // Exactly aCount digits.
  bool Digits(int aCount, int& aValue) {
    // On failure aValue holds the digits read so far and must not be used.
    aValue = 0;
    for (int i = 0; i < aCount; ++i) {
      const char lChar = Peek();
      if (lChar < '0' || lChar > '9') return false;
      aValue = aValue * 10 + (lChar - '0');
      ++thePos;
    }
    return true;
  }
  // One or more digits after the decimal sign, as a fraction of one.
  bool Fraction(double& aValue) {
    // Each digit weighs a tenth of the one before: "25" gives 0.2 + 0.05 = 0.25.
    double lScale = 0.1;
    aValue = 0;
    const std::size_t lStart = thePos;
    while (Peek() >= '0' && Peek() <= '9') {
      aValue += (Peek() - '0') * lScale;
      lScale /= 10;
      ++thePos;
    }
    // False when no digit follows the decimal sign, which makes "12:00:00." invalid.
    return thePos > lStart;
  }

 private:
  std::string_view theText;
  std::size_t thePos = 0;
};

// ---- Unit texts -----------------------------------------------------------------------------------------

bool IsDigit(char aChar) { return aChar >= '0' && aChar <= '9'; }

// Length of the longest leading number of aText: optional sign, digits with an optional "." and fraction (at
// least one digit in all), optional exponent. 0 when aText does not begin with a number.
std::size_t ScanNumber(std::string_view aText) {
  std::size_t lPos = 0;
  // Reading past the end gives a zero character, so the scan can look ahead without bounds tests.
  const auto lAt = [&](std::size_t aIndex) { return aIndex < aText.size() ? aText[aIndex] : '\0'; };
  if (lAt(lPos) == '+' || lAt(lPos) == '-') ++lPos;
  std::size_t lDigits = 0;
  while (IsDigit(lAt(lPos))) ++lPos, ++lDigits;
  // The point belongs to the number only if a digit stands on one side of it: "5." and ".5" are
  // numbers, "." alone is not.
  if (lAt(lPos) == '.') {
    std::size_t lEnd = lPos + 1;
    std::size_t lFraction = 0;
    while (IsDigit(lAt(lEnd))) ++lEnd, ++lFraction;
    if (lDigits + lFraction > 0) lPos = lEnd;
    lDigits += lFraction;
  }
  if (lDigits == 0) return 0;
  // The exponent is taken only when a digit follows it. "2e3mm" scans as "2e3", while "2em" scans
  // as "2" and leaves "em" as the suffix.
  if (lAt(lPos) == 'e' || lAt(lPos) == 'E') {
    std::size_t lEnd = lPos + 1;
    if (lAt(lEnd) == '+' || lAt(lEnd) == '-') ++lEnd;
    if (IsDigit(lAt(lEnd))) {
      while (IsDigit(lAt(lEnd))) ++lEnd;
      lPos = lEnd;
    }
  }
  return lPos;
}

// Converts a scanned number with "." as decimal point whatever the user's locale says; overflow gives an
// infinite value.
long double NumberFromText(std::string_view aText) {
  // Created at the first call and kept for the life of the process; the initialisation of a local
  // static is thread-safe.
  static const locale_t lClassic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // The view need not end in a zero character, which strtold_l requires, hence the copy.
  const std::string lText(aText);
  return strtold_l(lText.c_str(), nullptr, lClassic);
}

// A unit text split into its leading number and the suffix after it.
struct TUnitText {
  // The suffix points into the text that was split, so that text must outlive this value.
  long double theNumber = 0;
  std::string_view theSuffix;  // empty when the whole text is the number
};

// False for an empty text or one that does not begin with a number, leading blanks included. The
// suffix is not checked here; each Parse method decides which ones it knows.
bool SplitUnitText(std::string_view aText, TUnitText& aResult) {
  if (aText.empty()) return false;
  const std::size_t lLength = ScanNumber(aText);
  if (lLength == 0) return false;
  aResult.theNumber = NumberFromText(aText.substr(0, lLength));
  aResult.theSuffix = aText.substr(lLength);
  return true;
}

// aValue of aUnits in seconds, computed in extended precision.
long double TimeToSeconds(long double aValue, TTimeUnits aUnits) {
  // There is no default label: a value outside the enumeration falls through to the exception
  // below. 1.5 hours gives 5400.
  switch (aUnits) {
    case tuDefault:
    case tuSeconds: return aValue;
    case tuMinutes: return aValue * 60;
    case tuHours: return aValue * 3600;
    case tuDays: return aValue * 86400;
  }
  throw Exception("Unknown time units!");
}

// aValue of aUnits in radians; a plain number of auDefault is radians already.
long double AngleToRadians(long double aValue, TAngleUnits aUnits) {
  switch (aUnits) {
    case auDefault:
    case auRadians: return aValue;
    // 90 degrees gives about 1.5708.
    case auDegrees: return aValue * std::numbers::pi_v<long double> / 180;
  }
  throw Exception("Unknown angle units!");
}

// aValue of aUnits in kilograms.
long double WeightToKilograms(long double aValue, TWeightUnits aUnits) {
  // A plain number of wuDefault counts as kilograms. 500 grams gives 0.5, and 2 pounds give
  // 0.907184.
  switch (aUnits) {
    case wuDefault:
    case wuKilograms: return aValue;
    case wuMilligrams: return aValue / 1000000;
    case wuGrams: return aValue / 1000;
    case wuTons: return aValue * 1000;
    case wuOunces: return aValue * 0.0283495L;
    case wuPounds: return aValue * 0.453592L;
    case wuShortTons: return aValue * 907.18474L;
    case wuStones: return aValue * 6.35029L;
    case wuTroyOunces: return aValue * 0.0311035L;
  }
  throw Exception("Unknown weight units!");
}

// A percentage has no conversion, so the units are only checked for being known ones.
void CheckPercentUnits(TPercentUnits aUnits) {
  if (aUnits != puDefault && aUnits != puPercent) throw Exception("Unknown percent units!");
}

// A converted value stored as a double; one that is not finite there raises EConvertError.
double FiniteResult(long double aValue, std::string_view aName) {
  // Tested after the narrowing, because a value that is finite in extended precision can still
  // overflow a double. An infinite value from NumberFromText is caught here too.
  const auto lResult = static_cast<double>(aValue);
  if (!std::isfinite(lResult)) throw EConvertError(fmt::format("{}: converted value is not finite.", aName));
  return lResult;
}

// Every character up to the space counts as blank, control characters included. The unsigned cast
// keeps bytes of 128 and above from looking negative and being trimmed.
std::string_view TrimBlanks(std::string_view aText) {
  while (!aText.empty() && static_cast<unsigned char>(aText.front()) <= ' ') aText.remove_prefix(1);
  while (!aText.empty() && static_cast<unsigned char>(aText.back()) <= ' ') aText.remove_suffix(1);
  return aText;
}

// Leaves all bytes outside A to Z as they are, so the result does not depend on the locale.
std::string AsciiLower(std::string_view aText) {
  std::string lText(aText);
  for (char& lChar : lText)
    if (lChar >= 'A' && lChar <= 'Z') lChar = static_cast<char>(lChar - 'A' + 'a');
  return lText;
}

bool SameTextIgnoringCase(std::string_view aLeft, std::string_view aRight) {
  return aLeft.size() == aRight.size() && AsciiLower(aLeft) == AsciiLower(aRight);
}

// Returns -1 for a character that is no hexadecimal digit; callers must test for it before using
// the value.
int HexDigit(char aChar) {
  if (aChar >= '0' && aChar <= '9') return aChar - '0';
  if (aChar >= 'a' && aChar <= 'f') return aChar - 'a' + 10;
  if (aChar >= 'A' && aChar <= 'F') return aChar - 'A' + 10;
  return -1;
}

// The JSON number at aKey, or nullptr when absent; another kind raises EConvertError "<key>: expected
// TJSONNumber.".
const TKvJson* FindNumber(const TKvJson& aJson, std::string_view aKey) {
  const TKvJson* lValue = TJsonSettingsReader::ResolveJsonPath(aJson, aKey);
  // A member that is present with a JSON null is not absent: it reaches this test and raises.
  if (lValue != nullptr && !lValue->is_number()) throw EConvertError(fmt::format("{}: expected TJSONNumber.", aKey));
  return lValue;
}

// Reads an integer number token into the range [aMin, aMax]; aRangeName is the width's name in the message.
template <typename TInteger>
bool ReadInteger(const TKvJson& aJson, std::string_view aKey, TInteger& aValue, std::string_view aRangeName) {
  // The common body of the four integer overloads of ReadSetting. aValue is assigned only after
  // the range test, so a refused number leaves it unchanged.
  const TKvJson* lValue = FindNumber(aJson, aKey);
  if (lValue == nullptr) return false;
  const auto lRangeError = [&] {
    return EConvertError(fmt::format("{}: expected an integer within the {} range.", aKey, aRangeName));
  };
  constexpr auto lMin = std::numeric_limits<TInteger>::min();
  constexpr auto lMax = std::numeric_limits<TInteger>::max();
  // This test must come first: unsigned tokens also answer true to is_number_integer, and reading
  // one above the signed maximum as int64 would wrap.
  if (lValue->is_number_unsigned()) {
    const auto lNumber = lValue->get<std::uint64_t>();
    if (lNumber > static_cast<std::uint64_t>(lMax)) throw lRangeError();
    aValue = static_cast<TInteger>(lNumber);
  } else if (lValue->is_number_integer()) {
    const auto lNumber = lValue->get<std::int64_t>();
    // std::cmp_less and std::cmp_greater compare the true values. With plain operators -1 would
    // convert to a huge number against an unsigned limit and miss the lower bound.
    if (std::cmp_less(lNumber, lMin) || std::cmp_greater(lNumber, lMax)) throw lRangeError();
    aValue = static_cast<TInteger>(lNumber);
  } else {
    throw lRangeError();  // a fraction or an exponent, even when the value is whole
  }
  return true;
}

}  // namespace

// Needs a full date YYYY-MM-DD; a time may follow after T, from hours alone down to fractions of a
// second, and then a zone. aValue is written only on success. Without a zone the clock reading is
// kept as it stands; with one it is converted to the local time of the system.
bool TryIso8601ToDateTime(std::string_view aText, TKvDateTime& aValue) {
  TIsoScanner lScan(aText);
  int lYear, lMonth, lDay;
  if (!lScan.Digits(4, lYear) || !lScan.Skip('-') || !lScan.Digits(2, lMonth) || !lScan.Skip('-') ||
      !lScan.Digits(2, lDay))
    return false;
  // The month is checked before DaysInMonth is reached, which indexes its table by it. 2023-02-29
  // fails here, 2024-02-29 passes.
  if (lYear < 1 || lMonth < 1 || lMonth > 12 || lDay < 1 ||
      static_cast<unsigned>(lDay) > DaysInMonth(lYear, static_cast<unsigned>(lMonth)))
    return false;
  int lHour = 0, lMinute = 0, lSecond = 0;
  double lFraction = 0;
  bool lHasZone = false;
  int lOffsetSeconds = 0;
  // A zone is looked for only after a time, so a date directly followed by Z fails at the end
  // test.
  if (lScan.Skip('T') || lScan.Skip('t')) {
    if (!lScan.Digits(2, lHour)) return false;
    if (lScan.Skip(':')) {
      if (!lScan.Digits(2, lMinute)) return false;
      if (lScan.Skip(':')) {
        if (!lScan.Digits(2, lSecond)) return false;
        if ((lScan.Skip('.') || lScan.Skip(',')) && !lScan.Fraction(lFraction)) return false;
      }
    }
    // Hour 24 and second 60 are refused.
    if (lHour > 23 || lMinute > 59 || lSecond > 59) return false;
    if (lScan.Skip('Z') || lScan.Skip('z')) {
      lHasZone = true;
    } else if (lScan.Peek() == '+' || lScan.Peek() == '-') {
      const int lSign = lScan.Peek() == '-' ? -1 : 1;
      // Consumes whichever sign was found, after it has been noted in lSign.
      lScan.Skip(lScan.Peek());
      int lZoneHours, lZoneMinutes = 0;
      if (!lScan.Digits(2, lZoneHours)) return false;
      // The minutes of the zone are optional and so is the colon: "+02", "+0230" and "+02:30" are
      // accepted.
      if (!lScan.AtEnd()) {
        lScan.Skip(':');
        if (!lScan.Digits(2, lZoneMinutes)) return false;
      }
      if (lZoneHours > 23 || lZoneMinutes > 59) return false;
      lHasZone = true;
      lOffsetSeconds = lSign * (lZoneHours * 3600 + lZoneMinutes * 60);
    }
  }
  // Anything left over, a trailing blank included, makes the text invalid.
  if (!lScan.AtEnd()) return false;

  // Seconds since 1970-01-01 as the clock shows them, not yet adjusted for a zone.
  std::int64_t lWallSeconds = DaysFromCivil(lYear, static_cast<unsigned>(lMonth), static_cast<unsigned>(lDay)) * 86400 +
                              lHour * 3600 + lMinute * 60 + lSecond;
  if (lHasZone) {
    // The offset is subtracted to reach UTC: 00:30 at +02:00 is 22:30 of the day before.
    // localtime_r then applies the system's zone rules for that moment, and the seconds are
    // rebuilt from its fields. The fraction is not affected and joins later.
    const auto lUtc = static_cast<std::time_t>(lWallSeconds - lOffsetSeconds);
    std::tm lLocal{};
    if (localtime_r(&lUtc, &lLocal) == nullptr) return false;
    lWallSeconds = DaysFromCivil(lLocal.tm_year + 1900LL, static_cast<unsigned>(lLocal.tm_mon + 1),
                                 static_cast<unsigned>(lLocal.tm_mday)) *
                       86400 +
                   lLocal.tm_hour * 3600 + lLocal.tm_min * 60 + lLocal.tm_sec;
  }
  // Integer division cuts towards zero, so a negative remainder borrows a day. 1969-12-31 23:00 is
  // -3600 seconds: day 0 with remainder -3600 becomes day -1 with 82800.
  std::int64_t lDays = lWallSeconds / 86400;
  std::int64_t lSecondOfDay = lWallSeconds % 86400;
  if (lSecondOfDay < 0) lSecondOfDay += 86400, --lDays;
  lDays += UnixEpochDay;
  const double lTime = (static_cast<double>(lSecondOfDay) + lFraction) / 86400;
  // The fraction is always the time of day, even before day 0, where it is therefore subtracted:
  // 1899-12-29 06:00 is day -1 with 0.25 and is stored as -1.25, not -0.75.
  aValue.theValue = lDays >= 0 ? static_cast<double>(lDays) + lTime : static_cast<double>(lDays) - lTime;
  return true;
}

// Walks aKey as member names separated by points and returns the value in place. The pointer
// belongs to aJson and is valid only while that is alive and unchanged. A missing member gives
// nullptr at any level, but a step into something that is not an object raises with the whole path
// in the message.
const TKvJson* TJsonSettingsReader::ResolveJsonPath(const TKvJson& aJson, std::string_view aKey) {
  if (aKey.empty()) throw Exception("Something wrong with the path!");
  // Only a null root counts as nothing set; a null further down the path raises, as it is not an
  // object.
  if (aJson.is_null()) return nullptr;  // no object given: nothing is set
  const TKvJson* lParent = &aJson;
  std::string_view lRest = aKey;
  // Each turn enters the member before the next point and leaves the rest: "a.b.c" enters "a",
  // then "b", and the code after the loop looks up "c". A member whose own name contains a point
  // cannot be reached.
  for (std::size_t lDot = lRest.find('.'); lDot != std::string_view::npos; lDot = lRest.find('.')) {
    if (!lParent->is_object()) throw EConvertError(fmt::format("{}: expected a JSON object.", aKey));
    const auto lMember = lParent->find(lRest.substr(0, lDot));
    if (lMember == lParent->end()) return nullptr;
    lParent = &*lMember;
    lRest.remove_prefix(lDot + 1);
  }
  if (!lParent->is_object()) throw EConvertError(fmt::format("{}: expected a JSON object.", aKey));
  const auto lMember = lParent->find(lRest);
  return lMember == lParent->end() ? nullptr : &*lMember;
}

// Hands out a pointer into aJson, not a copy, and accepts any JSON kind, null included.
bool TJsonSettingsReader::ReadSetting(const TKvJson& aJson, std::string_view aKey, const TKvJson*& aValue) {
  const TKvJson* lValue = ResolveJsonPath(aJson, aKey);
  if (lValue == nullptr) return false;
  aValue = lValue;
  return true;
}

// Whole number tokens are accepted as well: 5 gives 5.0.
bool TJsonSettingsReader::ReadSetting(const TKvJson& aJson, std::string_view aKey, double& aValue) {
  const TKvJson* lValue = FindNumber(aJson, aKey);
  if (lValue == nullptr) return false;
  const auto lNumber = lValue->get<double>();
  if (!std::isfinite(lNumber)) throw Exception(fmt::format("{}: value is not a finite number.", aKey));
  aValue = lNumber;
  return true;
}

bool TJsonSettingsReader::ReadSetting(const TKvJson& aJson, std::string_view aKey, std::int32_t& aValue) {
  return ReadInteger(aJson, aKey, aValue, "Integer");
}

bool TJsonSettingsReader::ReadSetting(const TKvJson& aJson, std::string_view aKey, std::uint32_t& aValue) {
  return ReadInteger(aJson, aKey, aValue, "Cardinal");
}

bool TJsonSettingsReader::ReadSetting(const TKvJson& aJson, std::string_view aKey, std::int64_t& aValue) {
  return ReadInteger(aJson, aKey, aValue, "Int64");
}

bool TJsonSettingsReader::ReadSetting(const TKvJson& aJson, std::string_view aKey, std::uint64_t& aValue) {
  return ReadInteger(aJson, aKey, aValue, "UInt64");
}

bool TJsonSettingsReader::ReadSetting(const TKvJson& aJson, std::string_view aKey, std::string& aValue) {
  const TKvJson* lValue = ResolveJsonPath(aJson, aKey);
  if (lValue == nullptr) return false;
  if (!lValue->is_string()) throw EConvertError(fmt::format("{}: expected TJSONString.", aKey));
  aValue = lValue->get<std::string>();
  return true;
}

bool TJsonSettingsReader::ReadSetting(const TKvJson& aJson, std::string_view aKey, bool& aValue) {
  const TKvJson* lValue = ResolveJsonPath(aJson, aKey);
  if (lValue == nullptr) return false;
  if (!lValue->is_boolean()) throw EConvertError(fmt::format("{}: expected a boolean.", aKey));
  aValue = lValue->get<bool>();
  return true;
}

// A text in the wrong form raises just as a value of another kind does, and aValue keeps its old
// content.
bool TJsonSettingsReader::ReadSetting(const TKvJson& aJson, std::string_view aKey, TKvDateTime& aValue) {
  const TKvJson* lValue = ResolveJsonPath(aJson, aKey);
  if (lValue == nullptr) return false;
  if (!lValue->is_string() || !TryIso8601ToDateTime(lValue->get_ref<const std::string&>(), aValue))
    throw EConvertError(fmt::format("{}: expected an ISO 8601 date/time.", aKey));
  return true;
}

// Builds a bit mask with one bit per set element, numbered by ordinal. The input may be an array
// of names or one text with commas between them; both go through the same loop.
bool TJsonSettingsReader::ReadSetMask(const TKvJson& aJson, std::string_view aKey, std::string_view aTypeName,
                                      std::span<const std::string_view> aIdentifiers, std::uint64_t& aMask) {
  const TKvJson* lValue = ResolveJsonPath(aJson, aKey);
  if (lValue == nullptr) return false;
  // Declared outside the branch because lValue may point to it until the loop below is done.
  TKvJson lSplit;
  if (IsJsonStringOrNumber(*lValue)) {
    std::string lText;
    GetJsonStringOrNumber(*lValue, lText);
    lSplit = TKvJson::array();
    if (!lText.empty()) {  // an empty text is the empty set
      std::string_view lRest = lText;
      // Blanks around a comma stay part of the name, so "a, b" looks for " b". A comma at the end
      // adds an empty name, which is looked up like the others.
      for (std::size_t lComma = lRest.find(','); lComma != std::string_view::npos; lComma = lRest.find(',')) {
        lSplit.push_back(std::string(lRest.substr(0, lComma)));
        lRest.remove_prefix(lComma + 1);
      }
      lSplit.push_back(std::string(lRest));
    }
    lValue = &lSplit;
  }
  if (!lValue->is_array()) throw EConvertError(fmt::format("{}: expected an array of set elements.", aKey));
  const TKvJsonCommon::TNames lAliases = TKvJsonCommon::FindTypeAliases(aTypeName);
  std::uint64_t lMask = 0;
  for (const TKvJson& lElement : *lValue) {
    if (!IsJsonStringOrNumber(lElement)) throw EConvertError(fmt::format("{}: set elements must be strings.", aKey));
    std::string lText;
    GetJsonStringOrNumber(lElement, lText);
    // Identifiers go before JSON names. Both are matched exactly, and a name qualified by its type
    // is not recognised, unlike in TryEnumFromName.
    int lOrdinal = TKvJsonCommon::FindName(aIdentifiers, lText);
    if (lOrdinal < 0) lOrdinal = TKvJsonCommon::FindName(lAliases, lText);
    if (lOrdinal < 0) throw EConvertError(fmt::format("{}: unknown set element \"{}\".", aKey, lText));
    // Ordinals 0 and 2 give 1 + 4 = 5; a repeated element changes nothing.
    lMask |= std::uint64_t{1} << lOrdinal;
  }
  // Assigned only once all elements are known, so an unknown one leaves aMask as it was.
  aMask = lMask;
  return true;
}

std::int32_t TJsonSettingsReader::DoubleToInteger(long double aValue, std::string_view aName) {
  if (!std::isfinite(aValue)) throw EConvertError(fmt::format("{}: value is not a finite number.", aName));
  const auto lRangeError = [&] {
    return ERangeError(fmt::format("{}: value is outside the supported integer range.", aName));
  };
  // A coarse limit one step outside the 32-bit range. The exact test has to wait until after
  // rounding, since 2147483647.4 still fits but 2147483647.5 rounds up to 2147483648 and does not.
  if (aValue < -2147483649.0L || aValue > 2147483648.0L) throw lRangeError();
  // Half to even, whatever rounding mode the floating-point unit is in.
  const long double lFloor = std::floor(aValue);
  // Lies from 0 up to but not including 1 for negative values too, as the floor goes downwards:
  // -2.5 has floor -3 and rest 0.5, and the odd floor moves up to -2.
  const long double lRest = aValue - lFloor;
  long double lRounded = lFloor;
  if (lRest > 0.5L || (lRest == 0.5L && std::fmod(lFloor, 2.0L) != 0)) lRounded = lFloor + 1;
  if (lRounded < std::numeric_limits<std::int32_t>::min() || lRounded > std::numeric_limits<std::int32_t>::max())
    throw lRangeError();
  return static_cast<std::int32_t>(lRounded);
}

// Converts to hundredths of a millimetre, with luDefault meaning millimetres, and then rounds: 1
// inch gives 2540, 10 micrometres give 1, and 2 micrometres give 0.
std::int32_t TJsonSettingsReader::LengthToInternal(long double aValue, TLengthUnits aUnits, std::string_view aName) {
  if (!std::isfinite(aValue)) throw Exception(fmt::format("{}: value is not a finite number.", aName));
  long double lValue;
  switch (aUnits) {
    case luDefault:
    case luMillimeters: lValue = aValue * 100; break;
    case luCentimeters: lValue = aValue * 10 * 100; break;
    case luInches: lValue = aValue * 25.4L * 100; break;
    case luMicrometers: lValue = aValue / 1000 * 100; break;
    default: throw Exception("Unknown length units!");
  }
  return DoubleToInteger(lValue, aName);
}

// Exact and case-sensitive, so "MM" or a suffix with a blank before it raises.
TLengthUnits TJsonSettingsReader::ParseLengthUnits(std::string_view aUnits) {
  if (aUnits == "um") return luMicrometers;
  if (aUnits == "mm") return luMillimeters;
  if (aUnits == "cm") return luCentimeters;
  if (aUnits == "in") return luInches;
  throw Exception("Unknown length units!");
}

// False means that the text does not begin with a number; an unknown suffix or a value out of
// range raises instead. aValue is set only on success.
bool TJsonSettingsReader::ParseLength(std::string_view aText, TLengthUnits aDefUnits, std::int32_t& aValue) {
  TUnitText lText;
  if (!SplitUnitText(aText, lText)) return false;
  // A suffix overrides the default units: "12.5cm" gives 12500 whatever aDefUnits is, while "12.5"
  // with millimetres gives 1250.
  const TLengthUnits lUnits = lText.theSuffix.empty() ? aDefUnits : ParseLengthUnits(lText.theSuffix);
  aValue = LengthToInternal(lText.theNumber, lUnits, "length");
  return true;
}

// Follows the same pattern as ParseLength. The suffix "m" means minutes here: "1.5m" gives 90.
bool TJsonSettingsReader::ParseTime(std::string_view aText, TTimeUnits aDefUnits, double& aValue) {
  TUnitText lText;
  if (!SplitUnitText(aText, lText)) return false;
  TTimeUnits lUnits = aDefUnits;
  if (lText.theSuffix == "s")
    lUnits = tuSeconds;
  else if (lText.theSuffix == "m")
    lUnits = tuMinutes;
  else if (lText.theSuffix == "h")
    lUnits = tuHours;
  else if (lText.theSuffix == "d")
    lUnits = tuDays;
  else if (!lText.theSuffix.empty())
    throw Exception("Unknown time units!");
  aValue = FiniteResult(TimeToSeconds(lText.theNumber, lUnits), "time");
  return true;
}

// The result is a whole number, rounded by DoubleToInteger: "12.5%" gives 12 and "13.5%" gives 14.
// The default units matter only when there is no suffix.
bool TJsonSettingsReader::ParsePercent(std::string_view aText, TPercentUnits aDefUnits, std::int32_t& aValue) {
  TUnitText lText;
  if (!SplitUnitText(aText, lText)) return false;
  if (lText.theSuffix.empty())
    CheckPercentUnits(aDefUnits);
  else if (lText.theSuffix != "%")
    throw Exception("Unknown percent units!");
  aValue = DoubleToInteger(lText.theNumber, "percent");
  return true;
}

// A number without suffix is in aDefUnits: "180" gives about 3.14159 with auDegrees but stays 180
// with auRadians or auDefault.
bool TJsonSettingsReader::ParseAngle(std::string_view aText, TAngleUnits aDefUnits, double& aRadians) {
  TUnitText lText;
  if (!SplitUnitText(aText, lText)) return false;
  TAngleUnits lUnits = aDefUnits;
  if (lText.theSuffix == "rad")
    lUnits = auRadians;
  else if (lText.theSuffix == "deg")
    lUnits = auDegrees;
  else if (!lText.theSuffix.empty())
    throw Exception("Unknown angle units!");
  aRadians = FiniteResult(AngleToRadians(lText.theNumber, lUnits), "angle");
  return true;
}

// More lenient than the other Parse methods: blanks around the suffix and its letter case are
// ignored, and several spellings share a unit, so "5 KG" and "5kg" are equal.
bool TJsonSettingsReader::ParseWeight(std::string_view aText, TWeightUnits aDefUnits, double& aWeightKg) {
  TUnitText lText;
  if (!SplitUnitText(aText, lText)) return false;
  TWeightUnits lUnits = aDefUnits;
  if (!lText.theSuffix.empty()) {
    // A suffix of blanks alone becomes empty here and raises as unknown; only a text that ends
    // with its number uses aDefUnits.
    const std::string lSuffix = AsciiLower(TrimBlanks(lText.theSuffix));
    if (lSuffix == "kg")
      lUnits = wuKilograms;
    else if (lSuffix == "g")
      lUnits = wuGrams;
    else if (lSuffix == "mg")
      lUnits = wuMilligrams;
    else if (lSuffix == "t" || lSuffix == "ton" || lSuffix == "tons")
      lUnits = wuTons;
    else if (lSuffix == "oz")
      lUnits = wuOunces;
    else if (lSuffix == "lb" || lSuffix == "lbs")
      lUnits = wuPounds;
    else if (lSuffix == "sht")
      lUnits = wuShortTons;
    else if (lSuffix == "st")
      lUnits = wuStones;
    else if (lSuffix == "oz t" || lSuffix == "toz" || lSuffix == "ozt")
      lUnits = wuTroyOunces;
    else
      throw Exception("Unknown weight units: " + lSuffix);
  }
  aWeightKg = FiniteResult(WeightToKilograms(lText.theNumber, lUnits), "weight");
  return true;
}

// A JSON number is taken in aDefUnits; a text may carry its own units and uses aDefUnits only
// without a suffix. The other quantity readers work the same way.
bool TJsonSettingsReader::ReadLength(const TKvJson& aJson, std::string_view aKey, TLengthUnits aDefUnits,
                                     std::int32_t& aValue) {
  const TKvJson* lValue = ResolveJsonPath(aJson, aKey);
  if (lValue == nullptr) return false;
  if (lValue->is_number()) {
    aValue = LengthToInternal(lValue->get<double>(), aDefUnits, aKey);
    return true;
  }
  // Covers the wrong JSON kind and a text without a leading number. An unknown suffix raises
  // inside ParseLength, with that method's message and without the key.
  if (!lValue->is_string() || !ParseLength(lValue->get_ref<const std::string&>(), aDefUnits, aValue))
    throw EConvertError(fmt::format("{}: invalid length value.", aKey));
  return true;
}

bool TJsonSettingsReader::ReadNonNegativeLength(const TKvJson& aJson, std::string_view aKey, TLengthUnits aDefUnits,
                                                std::int32_t& aValue) {
  // Read into a local first, so that a negative length raises without having changed aValue.
  std::int32_t lValue;
  if (!ReadLength(aJson, aKey, aDefUnits, lValue)) return false;
  if (lValue < 0) throw EConvertError(fmt::format("{}: length must not be negative.", aKey));
  aValue = lValue;
  return true;
}

bool TJsonSettingsReader::ReadTime(const TKvJson& aJson, std::string_view aKey, TTimeUnits aDefUnits, double& aValue) {
  const TKvJson* lValue = ResolveJsonPath(aJson, aKey);
  if (lValue == nullptr) return false;
  if (lValue->is_number()) {
    aValue = FiniteResult(TimeToSeconds(lValue->get<double>(), aDefUnits), aKey);
    return true;
  }
  if (!lValue->is_string() || !ParseTime(lValue->get_ref<const std::string&>(), aDefUnits, aValue))
    throw EConvertError(fmt::format("{}: invalid time value.", aKey));
  return true;
}

bool TJsonSettingsReader::ReadPercent(const TKvJson& aJson, std::string_view aKey, TPercentUnits aDefUnits,
                                      std::int32_t& aValue) {
  const TKvJson* lValue = ResolveJsonPath(aJson, aKey);
  if (lValue == nullptr) return false;
  if (lValue->is_number()) {
    // Checked even though nothing is converted, so that invalid default units raise for a number
    // as they do for a text without a suffix.
    CheckPercentUnits(aDefUnits);
    aValue = DoubleToInteger(lValue->get<double>(), aKey);
    return true;
  }
  if (!lValue->is_string() || !ParsePercent(lValue->get_ref<const std::string&>(), aDefUnits, aValue))
    throw EConvertError(fmt::format("{}: invalid percent value.", aKey));
  return true;
}

bool TJsonSettingsReader::ReadAngle(const TKvJson& aJson, std::string_view aKey, TAngleUnits aDefUnits,
                                    double& aRadians) {
  const TKvJson* lValue = ResolveJsonPath(aJson, aKey);
  if (lValue == nullptr) return false;
  if (lValue->is_number()) {
    aRadians = FiniteResult(AngleToRadians(lValue->get<double>(), aDefUnits), aKey);
    return true;
  }
  if (!lValue->is_string() || !ParseAngle(lValue->get_ref<const std::string&>(), aDefUnits, aRadians))
    throw EConvertError(fmt::format("{}: invalid angle value.", aKey));
  return true;
}

// The units do not affect the value, and only a JSON number is accepted: there is no text form
// with a suffix as for the other quantities.
bool TJsonSettingsReader::ReadPrice(const TKvJson& aJson, std::string_view aKey, TPriceUnits aDefUnits,
                                    double& aPrice) {
  return ReadSetting(aJson, aKey, aPrice);
}

// Gives -1 for "none", -2 for "random" and otherwise 0 to 16777215 with red in the highest byte,
// so the two special values cannot collide with a colour. "#ff8000" gives 16744448.
bool TJsonSettingsReader::ReadColor(const TKvJson& aJson, std::string_view aKey, std::int32_t& aColor) {
  const TKvJson* lValue = ResolveJsonPath(aJson, aKey);
  if (lValue == nullptr) return false;
  // A number passes this test, but its text never begins with "#" or equals one of the two words,
  // so it ends in the exception at the bottom.
  if (!IsJsonStringOrNumber(*lValue)) throw EConvertError(fmt::format("{}: expected a color string.", aKey));
  std::string lText;
  GetJsonStringOrNumber(*lValue, lText);
  if (SameTextIgnoringCase(lText, "none")) {
    aColor = -1;
    return true;
  }
  if (SameTextIgnoringCase(lText, "random")) {
    aColor = -2;
    return true;
  }
  if (lText.size() == 7 && lText[0] == '#') {
    std::int32_t lColor = 0;
    bool lValid = true;
    // The loop stops at the first character that is no hexadecimal digit; lColor is then
    // meaningless and is not used.
    for (std::size_t i = 1; i < 7 && lValid; ++i) {
      const int lDigit = HexDigit(lText[i]);
      lValid = lDigit >= 0;
      lColor = lColor * 16 + lDigit;
    }
    if (lValid) {
      aColor = lColor;
      return true;
    }
  }
  throw EConvertError(fmt::format("{}: expected color in #rrggbb form, \"none\", or \"random\".", aKey));
}

// The text form inherits the lenient suffixes of ParseWeight; a JSON number is in aDefUnits, or
// kilograms for wuDefault.
bool TJsonSettingsReader::ReadWeight(const TKvJson& aJson, std::string_view aKey, TWeightUnits aDefUnits,
                                     double& aWeightKg) {
  const TKvJson* lValue = ResolveJsonPath(aJson, aKey);
  if (lValue == nullptr) return false;
  if (lValue->is_number()) {
    aWeightKg = FiniteResult(WeightToKilograms(lValue->get<double>(), aDefUnits), aKey);
    return true;
  }
  if (!lValue->is_string() || !ParseWeight(lValue->get_ref<const std::string&>(), aDefUnits, aWeightKg))
    throw EConvertError(fmt::format("{}: invalid weight value.", aKey));
  return true;
}

// Absent members keep the units that aUnits came with, so the caller fills in the starting values.
// The members are assigned one after another: when one raises, those read before it are already
// changed.
void TJsonSettingsReader::LoadDefaultUnits(const TKvJson& aJson, TDefaultUnits& aUnits) {
  TKvJsonCommon::ReadEnumSetting(aJson, "time", aUnits.Time);
  TKvJsonCommon::ReadEnumSetting(aJson, "percent", aUnits.Percent);
  TKvJsonCommon::ReadEnumSetting(aJson, "length", aUnits.Length);
  TKvJsonCommon::ReadEnumSetting(aJson, "field", aUnits.Field);
  TKvJsonCommon::ReadEnumSetting(aJson, "angle", aUnits.Angle);
  TKvJsonCommon::ReadEnumSetting(aJson, "price", aUnits.Price);
  TKvJsonCommon::ReadEnumSetting(aJson, "weight", aUnits.Weight);
}
