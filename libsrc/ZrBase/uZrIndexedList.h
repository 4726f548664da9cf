// The list kept in one block and addressed by 32-bit positions, as the system's lists are: every access by
// position is checked, and a position outside the list fails the way the list's policy says, by default with
// EArgumentOutOfRangeException "List index out of bounds (<n>)".
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "uZrExceptions.h"

// A position outside the list raises EArgumentOutOfRangeException "List index out of bounds (<n>)".
struct TZrListIndexError {
  [[noreturn]] static void Raise(std::int32_t aIndex);
};

// A unit name ("Kernel/Engine/uRects") fixed at compile time, as a template argument.
template <std::size_t N>
struct TZrUnitName {
  constexpr TZrUnitName(const char (&aText)[N]) { std::copy_n(aText, N, Text); }
  constexpr std::string_view View() const { return {Text, N - 1}; }
  char Text[N];
};

// A position outside the list is a broken precondition: the assertion failure of unit Unit.
template <TZrUnitName Unit>
struct TZrListIndexAssert {
  [[noreturn]] static void Raise(std::int32_t) { ZrAssertionFailure(Unit.View()); }
};

// TOutOfRange::Raise(aIndex) is called for a position outside the list and does not return. Whole-list work
// (sorting, filtering, bulk copies) goes through Items().
template <typename T, typename TOutOfRange = TZrListIndexError>
class TZrIndexedList {
 public:
  using value_type = T;
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;

  TZrIndexedList() = default;
  explicit TZrIndexedList(std::vector<T> aItems) : theItems(std::move(aItems)) {}

  std::int32_t Count() const { return static_cast<std::int32_t>(theItems.size()); }
  std::int32_t Capacity() const { return static_cast<std::int32_t>(theItems.capacity()); }
  bool Empty() const { return theItems.empty(); }

  // aIndex must lie within 0..Count()-1.
  void CheckIndex(std::int32_t aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) [[unlikely]]
      TOutOfRange::Raise(aIndex);
  }
  T& At(std::int32_t aIndex) {
    CheckIndex(aIndex);
    return theItems[static_cast<std::size_t>(aIndex)];
  }
  const T& At(std::int32_t aIndex) const {
    CheckIndex(aIndex);
    return theItems[static_cast<std::size_t>(aIndex)];
  }
  T& Last() { return At(Count() - 1); }
  const T& Last() const { return At(Count() - 1); }

  // Appends; the position of the new entry.
  std::int32_t Add(T aValue) {
    theItems.push_back(std::move(aValue));
    return Count() - 1;
  }
  // Before position aIndex, which may be Count() (at the end).
  void Insert(std::int32_t aIndex, T aValue) {
    if (aIndex < 0 || aIndex > Count()) [[unlikely]]
      TOutOfRange::Raise(aIndex);
    theItems.insert(theItems.begin() + aIndex, std::move(aValue));
  }
  void Delete(std::int32_t aIndex) {
    CheckIndex(aIndex);
    theItems.erase(theItems.begin() + aIndex);
  }
  // The entry at aIndex, taken out of the list.
  T Extract(std::int32_t aIndex) {
    CheckIndex(aIndex);
    T lItem = std::move(theItems[static_cast<std::size_t>(aIndex)]);
    theItems.erase(theItems.begin() + aIndex);
    return lItem;
  }
  // Moves the entry at aCurIndex to aNewIndex; the entries between close up.
  void Move(std::int32_t aCurIndex, std::int32_t aNewIndex) {
    CheckIndex(aCurIndex);
    CheckIndex(aNewIndex);
    if (aCurIndex == aNewIndex) return;
    T lItem = Extract(aCurIndex);
    theItems.insert(theItems.begin() + aNewIndex, std::move(lItem));
  }
  // The first position of an entry equal to aValue, or -1.
  std::int32_t IndexOf(const T& aValue) const {
    const auto lFound = std::find(theItems.begin(), theItems.end(), aValue);
    return lFound == theItems.end() ? -1 : static_cast<std::int32_t>(lFound - theItems.begin());
  }

  // Keeps the buffer, unless aFree.
  void Clear(bool aFree = false) {
    theItems.clear();
    if (aFree) theItems.shrink_to_fit();
  }
  void Reserve(std::int32_t aCapacity) { theItems.reserve(static_cast<std::size_t>(std::max(aCapacity, 0))); }

  iterator begin() { return theItems.begin(); }
  iterator end() { return theItems.end(); }
  const_iterator begin() const { return theItems.begin(); }
  const_iterator end() const { return theItems.end(); }

  std::vector<T>& Items() { return theItems; }
  const std::vector<T>& Items() const { return theItems; }

 private:
  std::vector<T> theItems;
};
