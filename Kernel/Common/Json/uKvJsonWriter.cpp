/*
 * Puts typed values into a caller's JSON tree. The typed AddSetting overloads and the unit methods
 * turn a value into a JSON number, text or boolean and end in the AddSetting that takes a TKvJson;
 * that one has ResolveOrCreateJsonPath walk the dotted key and then assigns the last member.
 * AddGroup creates an object and feeds a list of properties back through the same methods with
 * that object as the root, so a dot in a property name nests there too. No state is kept between
 * calls apart from the tree itself.
 */
#include "Json/uKvJsonWriter.h"

#include <limits>
#include <numbers>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "uZrExceptions.h"

TKvJson CreateJsonNumber(double aValue) { return TKvJson(aValue); }

// aName is taken literally here: "a.b" becomes one member of that name, where AddSetting would
// nest b in a. An optional that holds JSON null counts as given and is stored.
void AddJsonPair(TKvJson& aObject, std::string_view aName, std::optional<TKvJson> aValue) {
  if (aName.empty() || !aValue) return;
  aObject[std::string(aName)] = std::move(*aValue);
}

// With aJson null and the key "a.b.c" the root becomes an object, a and b are created in turn,
// aName is "c" and the result is b. The member c is neither looked up nor created, so it may be
// missing or of any type.
TKvJson& TJsonSettingsWriter::ResolveOrCreateJsonPath(TKvJson& aJson, std::string_view aKey, std::string& aName) {
  if (aKey.empty()) throw Exception("Something wrong with the path!");
  if (aJson.is_null()) aJson = TKvJson::object();
  if (!aJson.is_object()) throw Exception("Expected object, but found something else!");
  TKvJson* lParent = &aJson;
  std::string_view lRest = aKey;
  for (std::size_t lDot = lRest.find('.'); lDot != std::string_view::npos; lDot = lRest.find('.')) {
    const std::string lPart(lRest.substr(0, lDot));
    auto lMember = lParent->find(lPart);
    if (lMember == lParent->end()) {
      // Inserting may move the other members of this object, but lParent now points at the new
      // member and later insertions happen below it, so the pointer stays good.
      lParent = &(*lParent)[lPart];
      *lParent = TKvJson::object();
    } else if (lMember->is_object()) {
      lParent = &*lMember;
    } else {
      // A null member on the way ends here as well; just the root is turned from null into an
      // object.
      throw Exception("Expected object, but found something else!");
    }
    lRest.remove_prefix(lDot + 1);
  }
  aName = std::string(lRest);
  return *lParent;
}

// The path is resolved before the value is stored, so a path error leaves the named member as it
// was.
TKvJson& TJsonSettingsWriter::AddSetting(TKvJson& aJson, std::string_view aKey, TKvJson aValue) {
  std::string lName;
  TKvJson& lParent = ResolveOrCreateJsonPath(aJson, aKey, lName);
  // One member per name: a second write replaces the first in its place.
  TKvJson& lMember = lParent[lName];
  lMember = std::move(aValue);
  return lMember;
}

void TJsonSettingsWriter::AddSetting(TKvJson& aJson, std::string_view aKey, double aValue) {
  AddSetting(aJson, aKey, CreateJsonNumber(aValue));
}

// The explicit TKvJson selects the general overload; passing aValue on as it is would call this
// overload again without end.
void TJsonSettingsWriter::AddSetting(TKvJson& aJson, std::string_view aKey, std::int32_t aValue) {
  AddSetting(aJson, aKey, TKvJson(aValue));
}

void TJsonSettingsWriter::AddSetting(TKvJson& aJson, std::string_view aKey, std::uint32_t aValue) {
  AddSetting(aJson, aKey, TKvJson(aValue));
}

void TJsonSettingsWriter::AddSetting(TKvJson& aJson, std::string_view aKey, std::int64_t aValue) {
  AddSetting(aJson, aKey, TKvJson(aValue));
}

void TJsonSettingsWriter::AddSetting(TKvJson& aJson, std::string_view aKey, std::uint64_t aValue) {
  AddSetting(aJson, aKey, TKvJson(aValue));
}

void TJsonSettingsWriter::AddSetting(TKvJson& aJson, std::string_view aKey, std::string_view aValue) {
  AddSetting(aJson, aKey, TKvJson(std::string(aValue)));
}

void TJsonSettingsWriter::AddSetting(TKvJson& aJson, std::string_view aKey, const std::string& aValue) {
  AddSetting(aJson, aKey, TKvJson(aValue));
}

// Without this overload a string literal would go to the bool one, because a pointer converts to
// bool ahead of any conversion to a class type. A null pointer is written as an empty string.
void TJsonSettingsWriter::AddSetting(TKvJson& aJson, std::string_view aKey, const char* aValue) {
  AddSetting(aJson, aKey, aValue == nullptr ? std::string_view() : std::string_view(aValue));
}

void TJsonSettingsWriter::AddSetting(TKvJson& aJson, std::string_view aKey, bool aValue) {
  AddSetting(aJson, aKey, TKvJson(aValue));
}

namespace {

[[noreturn]] void RaiseKindMismatch(const IKvProperty& aProperty) {
  throw EArgumentException(fmt::format("{}: the property's value does not match its kind.", aProperty.GetName()));
}

// The number of a numeric property as TNumber. An integer kind takes a double only when it is finite and its
// whole part fits, and an integer only when it fits, rather than wrapping it or converting out of range.
template <typename TNumber>
TNumber PropertyNumber(const IKvProperty& aProperty, const TKvPropertyValue& aValue) {
  if (const auto* lInteger = std::get_if<std::int64_t>(&aValue)) {
    // Just the integer kinds are checked: 3000000000 is refused for a 32-bit percentage but
    // accepted for a double.
    if constexpr (std::is_integral_v<TNumber>)
      if (!std::in_range<TNumber>(*lInteger)) RaiseKindMismatch(aProperty);
    return static_cast<TNumber>(*lInteger);
  }
  if (const auto* lFloat = std::get_if<double>(&aValue)) {
    if constexpr (std::is_integral_v<TNumber>) {
      // The range is [-2^n, 2^n); both bounds are exact as doubles.
      constexpr auto lMin = static_cast<double>(std::numeric_limits<TNumber>::min());
      if (!(*lFloat >= lMin && *lFloat < -lMin)) RaiseKindMismatch(aProperty);  // also refuses NaN
    }
    // The cast cuts towards zero: for an integer kind 12.9 gives 12 and -2.7 gives -2.
    return static_cast<TNumber>(*lFloat);
  }
  // Reached when the value is a text, a boolean or empty.
  RaiseKindMismatch(aProperty);
}

// Converts nothing: the value must hold exactly this alternative. The result refers into aValue,
// which has to outlive its use.
template <typename TAlternative>
const TAlternative& PropertyAlternative(const IKvProperty& aProperty, const TKvPropertyValue& aValue) {
  if (const auto* lValue = std::get_if<TAlternative>(&aValue)) return *lValue;
  RaiseKindMismatch(aProperty);
}

}  // namespace

TKvJson& TJsonSettingsWriter::AddGroup(TKvJson& aJson, std::string_view aName,
                                       std::span<const std::shared_ptr<IKvProperty>> aProperties) {
  // A fresh empty object replaces whatever stood under aName. The reference holds through the loop
  // because the later writes go into lGroup itself, not into the object that holds it.
  TKvJson& lGroup = AddSetting(aJson, aName, TKvJson::object());
  for (const auto& lProperty : aProperties) {
    if (!lProperty) continue;
    const std::string lName = lProperty->GetName();
    // Kept in a local because PropertyAlternative returns a reference into it.
    const TKvPropertyValue lValue = lProperty->GetValue();
    switch (lProperty->GetKind()) {
      case TKvPropertyKind::pkText:
        AddSetting(lGroup, lName, PropertyAlternative<std::string>(*lProperty, lValue));
        break;
      case TKvPropertyKind::pkBoolean: AddSetting(lGroup, lName, PropertyAlternative<bool>(*lProperty, lValue)); break;
      case TKvPropertyKind::pkInt64: AddSetting(lGroup, lName, PropertyNumber<std::int64_t>(*lProperty, lValue)); break;
      case TKvPropertyKind::pkFloat: AddSetting(lGroup, lName, PropertyNumber<double>(*lProperty, lValue)); break;
      case TKvPropertyKind::pkPercent:
        AddPercent(lGroup, lName, PropertyNumber<std::int32_t>(*lProperty, lValue), puPercent);
        break;
      case TKvPropertyKind::pkLength:
        AddLength(lGroup, lName, PropertyNumber<double>(*lProperty, lValue), luMillimeters);
        break;
      case TKvPropertyKind::pkField:
        AddField(lGroup, lName, PropertyNumber<std::int64_t>(*lProperty, lValue), fuSquareMeters);
        break;
      case TKvPropertyKind::pkTime:
        AddTime(lGroup, lName, PropertyNumber<double>(*lProperty, lValue), tuSeconds);
        break;
      case TKvPropertyKind::pkOther: break;
    }
  }
  return lGroup;
}

// The unit is not written, so a reader must know it: 2540 is 25.4 mm and is stored as 25.4 for
// millimetres but as 1.0 for inches. An unknown unit raises before the tree is touched.
void TJsonSettingsWriter::AddLength(TKvJson& aJson, std::string_view aKey, double aValue, TLengthUnits aUnits) {
  const double lMillimeters = aValue / 100;
  double lValue;
  switch (aUnits) {
    case luDefault:
    case luMillimeters: lValue = lMillimeters; break;
    case luCentimeters: lValue = lMillimeters / 10; break;
    case luInches: lValue = lMillimeters / 25.4; break;
    case luMicrometers: lValue = lMillimeters * 1000; break;
    default: throw Exception("Unknown length units!");
  }
  AddSetting(aJson, aKey, CreateJsonNumber(lValue));
}

// For example 25000000000 is 2500000 square millimetres, stored as 2.5 for square metres.
void TJsonSettingsWriter::AddField(TKvJson& aJson, std::string_view aKey, std::int64_t aValue, TFieldUnits aUnits) {
  const double lSquareMillimeters = static_cast<double>(aValue) / 10000;
  double lValue;
  switch (aUnits) {
    case fuDefault:
    case fuSquareMillimeters: lValue = lSquareMillimeters; break;
    case fuSquareCentimeters: lValue = lSquareMillimeters / 100; break;
    case fuSquareMeters: lValue = lSquareMillimeters / 1000000; break;
    case fuSquareInches: lValue = lSquareMillimeters / 645.16; break;
    case fuSquareFeet: lValue = lSquareMillimeters / 92903.04; break;
    default: throw Exception("Unknown field units!");
  }
  AddSetting(aJson, aKey, CreateJsonNumber(lValue));
}

// The larger the unit, the more decimals it gets, which limits the loss by rounding: 5400 seconds
// give "5400.00s", "90.00m", "1.5000h" or "0.062500d".
void TJsonSettingsWriter::AddTime(TKvJson& aJson, std::string_view aKey, double aValue, TTimeUnits aUnits) {
  switch (aUnits) {
    case tuDefault: AddSetting(aJson, aKey, CreateJsonNumber(aValue)); return;
    case tuSeconds: AddSetting(aJson, aKey, fmt::format("{:.2f}s", aValue)); return;
    case tuMinutes: AddSetting(aJson, aKey, fmt::format("{:.2f}m", aValue / 60)); return;
    case tuHours: AddSetting(aJson, aKey, fmt::format("{:.4f}h", aValue / 3600)); return;
    case tuDays: AddSetting(aJson, aKey, fmt::format("{:.6f}d", aValue / 86400)); return;
  }
  // The cases above all return, so just a value outside the enumeration gets here, with nothing
  // written.
  throw Exception("Unknown time units!");
}

void TJsonSettingsWriter::AddPercent(TKvJson& aJson, std::string_view aKey, std::int32_t aValue, TPercentUnits aUnits) {
  switch (aUnits) {
    case puDefault: AddSetting(aJson, aKey, aValue); return;
    // The whole percent itself, so that the reader reads the same value back (15 is written 15.000000%).
    case puPercent: AddSetting(aJson, aKey, fmt::format("{:.6f}%", static_cast<double>(aValue))); return;
  }
  throw Exception("Unknown percentage units!");
}

void TJsonSettingsWriter::AddAngle(TKvJson& aJson, std::string_view aKey, double aRadians, TAngleUnits aUnits) {
  switch (aUnits) {
    case auDefault: AddSetting(aJson, aKey, CreateJsonNumber(aRadians)); return;
    case auDegrees: AddSetting(aJson, aKey, fmt::format("{:.6f}deg", aRadians * 180 / std::numbers::pi)); return;
    case auRadians: AddSetting(aJson, aKey, fmt::format("{:.6f}rad", aRadians)); return;
  }
  throw Exception("Unknown angle units!");
}

void TJsonSettingsWriter::AddPrice(TKvJson& aJson, std::string_view aKey, double aPrice, TPriceUnits aUnits) {
  AddSetting(aJson, aKey, CreateJsonNumber(aPrice));
}

// The divisors are kilograms per unit. Milligrams, grams and kilograms are rounded to whole
// numbers, so 2.6 kg is "3kg" but "2600g"; the other units keep three decimals.
void TJsonSettingsWriter::AddWeight(TKvJson& aJson, std::string_view aKey, double aWeight, TWeightUnits aUnits) {
  std::string lText;
  switch (aUnits) {
    case wuDefault: AddSetting(aJson, aKey, CreateJsonNumber(aWeight)); return;
    case wuMilligrams: lText = fmt::format("{:.0f}mg", aWeight * 1000000); break;
    case wuGrams: lText = fmt::format("{:.0f}g", aWeight * 1000); break;
    case wuKilograms: lText = fmt::format("{:.0f}kg", aWeight); break;
    case wuTons: lText = fmt::format("{:.3f}t", aWeight / 1000); break;
    case wuOunces: lText = fmt::format("{:.3f}oz", aWeight / 0.0283495); break;
    case wuPounds: lText = fmt::format("{:.3f}lb", aWeight / 0.453592); break;
    case wuShortTons: lText = fmt::format("{:.3f}sht", aWeight / 907.18474); break;
    case wuStones: lText = fmt::format("{:.3f}st", aWeight / 6.35029); break;
    case wuTroyOunces: lText = fmt::format("{:.3f}toz", aWeight / 0.0311035); break;
    default: throw Exception("Unknown weight units!");
  }
  AddSetting(aJson, aKey, lText);
}

// The two special values must be tested before the general refusal of negative numbers. Zero
// padding keeps six digits, so 255 becomes "#0000ff".
void TJsonSettingsWriter::AddColor(TKvJson& aJson, std::string_view aKey, std::int32_t aColor) {
  if (aColor == -1) {
    AddSetting(aJson, aKey, "none");
  } else if (aColor == -2) {
    AddSetting(aJson, aKey, "random");
  } else if (aColor < 0) {
    throw ERangeError(fmt::format("{}: unknown special color value {}.", aKey, aColor));
  } else if (aColor > 0xFFFFFF) {
    throw ERangeError(fmt::format("{}: RGB color is outside the 24-bit range.", aKey));
  } else {
    AddSetting(aJson, aKey, fmt::format("#{:06x}", aColor));
  }
}
