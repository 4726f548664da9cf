// Typed writing of settings into JSON objects by dotted key paths, converting internal units into the units a
// caller asks for; the counterpart of the settings reader.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "Base/uKvDefaultUnits.h"
#include "Base/uKvEnumInfo.h"
#include "Json/uKvJsonText.h"

// A JSON number holding aValue; its text is FloatToJsonText of it (0.1 is written 0.10000000000000001, 12 as
// 12.0). A non-finite value is stored as it is and the serialiser refuses it.
TKvJson CreateJsonNumber(double aValue);
// Sets aObject's member aName to aValue when both are given (aName not empty); otherwise does nothing.
void AddJsonPair(TKvJson& aObject, std::string_view aName, std::optional<TKvJson> aValue);

// What a property of AddGroup holds, and how it is written.
enum class TKvPropertyKind : std::uint8_t {
  pkText,     // string, AddSetting
  pkBoolean,  // bool, AddSetting
  pkInt64,    // 64-bit integer, AddSetting
  pkFloat,    // double, AddSetting
  pkPercent,  // integer, AddPercent with puPercent
  pkLength,   // double, AddLength with luMillimeters
  pkField,    // 64-bit integer, AddField with fuSquareMeters
  pkTime,     // double seconds, AddTime with tuSeconds
  pkOther,    // not written
};

using TKvPropertyValue = std::variant<std::monostate, std::string, bool, std::int64_t, double>;

// A named value that AddGroup writes by its kind. Numeric kinds accept an integer or a double value; for the
// integer kinds (64-bit integer, percentage, area) it must fit their range, a double is cut to its whole part.
class IKvProperty {
 public:
  virtual ~IKvProperty() = default;
  virtual TKvPropertyKind GetKind() const = 0;
  virtual std::string GetName() const = 0;
  virtual TKvPropertyValue GetValue() const = 0;
};

// A property that holds its kind, name and value.
class TKvProperty : public IKvProperty {
 public:
  TKvProperty(TKvPropertyKind aKind, std::string aName, TKvPropertyValue aValue)
      : theKind(aKind), theName(std::move(aName)), theValue(std::move(aValue)) {}
  TKvPropertyKind GetKind() const override { return theKind; }
  std::string GetName() const override { return theName; }
  TKvPropertyValue GetValue() const override { return theValue; }

 private:
  TKvPropertyKind theKind;
  std::string theName;
  TKvPropertyValue theValue;
};

// Never instantiated. Every operation takes the object to write into and a dotted key path: objects on the way
// are created when missing (an existing member on the way that is not an object raises Exception "Expected
// object, but found something else!"), and the last part names the member, which a second write replaces in
// its place. Nothing is rolled back on an error. A reference into the tree stays valid only until the object
// that holds it gets another member.
class TJsonSettingsWriter {
 public:
  TJsonSettingsWriter() = delete;

  // The object that holds the member aKey names, created as needed, and that member's name in aName.
  static TKvJson& ResolveOrCreateJsonPath(TKvJson& aJson, std::string_view aKey, std::string& aName);

  // Stores aValue itself; returns the stored value.
  static TKvJson& AddSetting(TKvJson& aJson, std::string_view aKey, TKvJson aValue);
  static void AddSetting(TKvJson& aJson, std::string_view aKey, double aValue);  // by CreateJsonNumber
  static void AddSetting(TKvJson& aJson, std::string_view aKey, std::int32_t aValue);
  static void AddSetting(TKvJson& aJson, std::string_view aKey, std::uint32_t aValue);
  static void AddSetting(TKvJson& aJson, std::string_view aKey, std::int64_t aValue);
  static void AddSetting(TKvJson& aJson, std::string_view aKey, std::uint64_t aValue);
  static void AddSetting(TKvJson& aJson, std::string_view aKey, std::string_view aValue);
  static void AddSetting(TKvJson& aJson, std::string_view aKey, const std::string& aValue);
  static void AddSetting(TKvJson& aJson, std::string_view aKey, const char* aValue);
  static void AddSetting(TKvJson& aJson, std::string_view aKey, bool aValue);

  // A set of T as a bit mask (bit n for ordinal n): an array of the identifiers of its elements in ordinal
  // order; bits beyond T's values are ignored.
  template <KvNamedEnum T, std::unsigned_integral TMask>
  static void AddSetSetting(TKvJson& aJson, std::string_view aKey, TMask aValue) {
    TKvJson lArray = TKvJson::array();
    for (std::size_t i = 0; i < EnumCount<T>() && i < std::numeric_limits<TMask>::digits; ++i)
      if ((aValue >> i) & 1u) lArray.push_back(std::string(TKvEnumInfo<T>::Identifiers[i]));
    AddSetting(aJson, aKey, std::move(lArray));
  }

  // A new object under aName with one member per property of a written kind; returns that object.
  static TKvJson& AddGroup(TKvJson& aJson, std::string_view aName,
                           std::span<const std::shared_ptr<IKvProperty>> aProperties);

  // aValue in hundredths of a millimetre, as a number in aUnits.
  static void AddLength(TKvJson& aJson, std::string_view aKey, double aValue, TLengthUnits aUnits);
  // aValue in square hundredths of a millimetre, as a number in aUnits.
  static void AddField(TKvJson& aJson, std::string_view aKey, std::int64_t aValue, TFieldUnits aUnits);
  // Seconds: a number for tuDefault, else "1.50m", "0.0250h" and the like.
  static void AddTime(TKvJson& aJson, std::string_view aKey, double aValue, TTimeUnits aUnits);
  // Whole percent: a number for puDefault, else "15.000000%".
  static void AddPercent(TKvJson& aJson, std::string_view aKey, std::int32_t aValue, TPercentUnits aUnits);
  // Radians: a number for auDefault, else "90.000000deg" or "1.570796rad".
  static void AddAngle(TKvJson& aJson, std::string_view aKey, double aRadians, TAngleUnits aUnits);
  // A number, unconverted.
  static void AddPrice(TKvJson& aJson, std::string_view aKey, double aPrice, TPriceUnits aUnits);
  // Kilograms: a number for wuDefault, else "1.250t", "1250kg" and the like.
  static void AddWeight(TKvJson& aJson, std::string_view aKey, double aWeight, TWeightUnits aUnits);
  // "none" for -1, "random" for -2, else "#rrggbb"; another negative value or one above 0xFFFFFF raises
  // ERangeError.
  static void AddColor(TKvJson& aJson, std::string_view aKey, std::int32_t aColor);
};
