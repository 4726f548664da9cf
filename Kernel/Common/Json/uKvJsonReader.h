// Typed reading of settings out of JSON objects by dotted key paths, with the conversion of unit texts and
// plain numbers into the kernel's internal units. Configuration, input and algorithm data all read through it.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "Base/uKvDefaultUnits.h"
#include "Base/uKvEnumInfo.h"
#include "Json/uKvJsonText.h"

// A date and time as days since 30 December 1899, in local time; the fraction is the time of day (for days
// before that date the fraction counts forwards from the day, as in -1.25 for 29 December 1899 06:00).
struct TKvDateTime {
  double theValue = 0.0;

  friend bool operator==(const TKvDateTime&, const TKvDateTime&) = default;
};

// True for a JSON string or a JSON number.
bool IsJsonStringOrNumber(const TKvJson& aValue);
// The text of a JSON string, or the JSON text of a number (5, 3.0); anything else raises EConvertError
// "Expected a JSON string or number.".
void GetJsonStringOrNumber(const TKvJson& aValue, std::string& aText);
// aValue as compact JSON text, every "/" written as "\/".
std::string JsonValueToText(const TKvJson& aValue);

// Converts an ISO 8601 text (2024-05-01, 2024-05-01T08:30, 2024-05-01T08:30:15.250, each with an optional
// "Z", "+hh:mm", "+hhmm" or "+hh" zone) into local time. A text with a zone is moved into the local time zone
// of the process (the TZ rules); one without a zone is taken as local time already. False for any other text.
bool TryIso8601ToDateTime(std::string_view aText, TKvDateTime& aValue);

// Never instantiated. Every reader takes the object to start from and the dotted key path ("costs.sellingPrice"
// reads the member sellingPrice of the member object costs); it returns false and leaves the out value as it
// was when the key is absent, true after a read, and raises an exception naming the whole key path when the
// value is present but malformed. Plain numbers of lengths, times, percentages, angles and weights are taken in
// aDefUnits; unit texts ("12.5cm", "1.5h", "90deg", "12 kg") carry their own unit.
class TJsonSettingsReader {
 public:
  TJsonSettingsReader() = delete;

  // The member that aKey names, or nullptr when it (or an object on the way) is absent or aJson is null. An
  // empty key raises Exception "Something wrong with the path!"; a value on the way (aJson included) that is
  // not an object raises EConvertError "<key>: expected a JSON object.".
  static const TKvJson* ResolveJsonPath(const TKvJson& aJson, std::string_view aKey);

  // Any value; aValue points into aJson's tree.
  static bool ReadSetting(const TKvJson& aJson, std::string_view aKey, const TKvJson*& aValue);
  // A finite JSON number.
  static bool ReadSetting(const TKvJson& aJson, std::string_view aKey, double& aValue);
  // A JSON number written as an integer (no fraction, no exponent) within the range of the width.
  static bool ReadSetting(const TKvJson& aJson, std::string_view aKey, std::int32_t& aValue);
  static bool ReadSetting(const TKvJson& aJson, std::string_view aKey, std::uint32_t& aValue);
  static bool ReadSetting(const TKvJson& aJson, std::string_view aKey, std::int64_t& aValue);
  static bool ReadSetting(const TKvJson& aJson, std::string_view aKey, std::uint64_t& aValue);
  // A JSON string; a number is refused.
  static bool ReadSetting(const TKvJson& aJson, std::string_view aKey, std::string& aValue);
  // true or false.
  static bool ReadSetting(const TKvJson& aJson, std::string_view aKey, bool& aValue);
  // A JSON string in ISO 8601 form (see TryIso8601ToDateTime).
  static bool ReadSetting(const TKvJson& aJson, std::string_view aKey, TKvDateTime& aValue);

  // A set of T as a bit mask (bit n for ordinal n): an array of element names, or one string or number of
  // names separated by ",". A name is an identifier of T (exact text) or a JSON name of T's row in the
  // enumeration-name table. On an error aValue is left as it was.
  template <KvNamedEnum T, std::unsigned_integral TMask>
  static bool ReadSetSetting(const TKvJson& aJson, std::string_view aKey, TMask& aValue) {
    static_assert(EnumCount<T>() <= std::numeric_limits<TMask>::digits, "the mask cannot hold every element");
    std::uint64_t lMask = 0;
    if (!ReadSetMask(aJson, aKey, TKvEnumInfo<T>::TypeName, TKvEnumInfo<T>::Identifiers, lMask)) return false;
    aValue = static_cast<TMask>(lMask);
    return true;
  }

  // A length in hundredths of a millimetre, rounded half to even.
  static bool ReadLength(const TKvJson& aJson, std::string_view aKey, TLengthUnits aDefUnits, std::int32_t& aValue);
  // The same; a negative length raises EConvertError "<key>: length must not be negative.".
  static bool ReadNonNegativeLength(const TKvJson& aJson, std::string_view aKey, TLengthUnits aDefUnits,
                                    std::int32_t& aValue);
  // Seconds.
  static bool ReadTime(const TKvJson& aJson, std::string_view aKey, TTimeUnits aDefUnits, double& aValue);
  // Whole percent, rounded half to even.
  static bool ReadPercent(const TKvJson& aJson, std::string_view aKey, TPercentUnits aDefUnits, std::int32_t& aValue);
  // Radians.
  static bool ReadAngle(const TKvJson& aJson, std::string_view aKey, TAngleUnits aDefUnits, double& aRadians);
  // A JSON number in the input's currency, unconverted.
  static bool ReadPrice(const TKvJson& aJson, std::string_view aKey, TPriceUnits aDefUnits, double& aPrice);
  // 0xRRGGBB from "#rrggbb" (either case), -1 from "none", -2 from "random" (names in either case).
  static bool ReadColor(const TKvJson& aJson, std::string_view aKey, std::int32_t& aColor);
  // Kilograms.
  static bool ReadWeight(const TKvJson& aJson, std::string_view aKey, TWeightUnits aDefUnits, double& aWeightKg);

  // "um", "mm", "cm" or "in" exactly; anything else raises Exception "Unknown length units!".
  static TLengthUnits ParseLengthUnits(std::string_view aUnits);
  // Unit texts: a number, alone (taken in aDefUnits) or directly followed by a unit suffix. False when the
  // text is empty or does not begin with a number; an unknown suffix raises.
  static bool ParseLength(std::string_view aText, TLengthUnits aDefUnits, std::int32_t& aValue);
  static bool ParseTime(std::string_view aText, TTimeUnits aDefUnits, double& aValue);
  static bool ParsePercent(std::string_view aText, TPercentUnits aDefUnits, std::int32_t& aValue);
  static bool ParseAngle(std::string_view aText, TAngleUnits aDefUnits, double& aRadians);
  // The suffix may be separated by blanks and is compared in lower case ("12 KG").
  static bool ParseWeight(std::string_view aText, TWeightUnits aDefUnits, double& aWeightKg);

  // Reads "time", "percent", "length", "field", "angle", "price" and "weight" of a "defaultUnits" object by
  // their JSON names or identifiers; absent keys leave their member as it was.
  static void LoadDefaultUnits(const TKvJson& aJson, TDefaultUnits& aUnits);

  // A number of aUnits as a length in hundredths of a millimetre; aName stands for the key in the messages.
  static std::int32_t LengthToInternal(long double aValue, TLengthUnits aUnits, std::string_view aName);
  // Rounds half to even into the 32-bit range; aName stands for the key in the messages.
  static std::int32_t DoubleToInteger(long double aValue, std::string_view aName);

 private:
  static bool ReadSetMask(const TKvJson& aJson, std::string_view aKey, std::string_view aTypeName,
                          std::span<const std::string_view> aIdentifiers, std::uint64_t& aMask);
};
