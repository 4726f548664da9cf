// The identifiers of enumeration values by ordinal, with the type's name: what the JSON readers and writers need
// to turn a value into its name and back, where a language with run-time type information would ask that.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

// Specialised for every enumeration that travels by name; KV_DECLARE_ENUM declares a type and its
// specialisation together. A specialisation holds `TypeName` and `Identifiers` (ordinal order, no gaps).
template <typename T>
struct TKvEnumInfo;

template <typename T>
concept KvNamedEnum = std::is_enum_v<T> && requires {
  { TKvEnumInfo<T>::TypeName } -> std::convertible_to<std::string_view>;
  { TKvEnumInfo<T>::Identifiers.size() } -> std::convertible_to<std::size_t>;
};

namespace KvEnumInfoDetail {

constexpr bool IsBlank(char aChar) { return aChar == ' ' || aChar == '\t' || aChar == '\n' || aChar == '\r'; }

constexpr std::size_t CountNames(std::string_view aList) {
  std::size_t lCount = 1;
  for (char lChar : aList)
    if (lChar == ',') ++lCount;
  return lCount;
}

// Splits the stringised enumerator list "a, b, c" into its names.
template <std::size_t N>
constexpr std::array<std::string_view, N> SplitNames(std::string_view aList) {
  std::array<std::string_view, N> lNames{};
  std::size_t lIndex = 0;
  while (lIndex < N) {
    const std::size_t lComma = aList.find(',');
    std::string_view lName = aList.substr(0, lComma);
    while (!lName.empty() && IsBlank(lName.front())) lName.remove_prefix(1);
    while (!lName.empty() && IsBlank(lName.back())) lName.remove_suffix(1);
    lNames[lIndex++] = lName;
    if (lComma == std::string_view::npos) break;
    aList.remove_prefix(lComma + 1);
  }
  return lNames;
}

}  // namespace KvEnumInfoDetail

#define KV_ENUM_INFO_BODY_(aType, ...)                                                          \
  template <>                                                                                   \
  struct TKvEnumInfo<aType> {                                                                   \
    static constexpr std::string_view TypeName = #aType;                                        \
    static constexpr auto Identifiers =                                                         \
        KvEnumInfoDetail::SplitNames<KvEnumInfoDetail::CountNames(#__VA_ARGS__)>(#__VA_ARGS__); \
  }

// Declares a one-byte enumeration (values without initialisers, ordinals from 0) and its identifier list.
// Use at namespace scope.
#define KV_DECLARE_ENUM(aType, ...)          \
  enum aType : std::uint8_t { __VA_ARGS__ }; \
  KV_ENUM_INFO_BODY_(aType, __VA_ARGS__)

// The same for a scoped enumeration, for value prefixes that would collide with other names.
#define KV_DECLARE_ENUM_CLASS(aType, ...)          \
  enum class aType : std::uint8_t { __VA_ARGS__ }; \
  KV_ENUM_INFO_BODY_(aType, __VA_ARGS__)

// Number of values of T.
template <KvNamedEnum T>
constexpr std::size_t EnumCount() {
  return TKvEnumInfo<T>::Identifiers.size();
}

// The identifier of aValue; empty for an ordinal outside T.
template <KvNamedEnum T>
constexpr std::string_view EnumIdentifier(T aValue) {
  const auto lOrdinal = static_cast<std::size_t>(aValue);
  return lOrdinal < EnumCount<T>() ? TKvEnumInfo<T>::Identifiers[lOrdinal] : std::string_view();
}
