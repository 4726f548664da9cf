#include "uZrByteArray.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <fmt/format.h>

#include "uZrCodePage.h"

namespace {

constexpr int64_t CapacityFor(int64_t aSize) { return (aSize & ~int64_t{3}) + 4; }

[[noreturn]] void RaiseAllocation(int64_t aSize) {
  throw EZrByteArray(fmt::format("Failed to allocate memory of size {}!", aSize));
}

void CheckCount(int aCount) {
  if (aCount < 0) RaiseAllocation(aCount);
}

}  // namespace

TZrByteArray::TZrByteArray(int aCount) {
  CheckCount(aCount);
  Reallocate(CapacityFor(aCount));
  theCount = aCount;
}

TZrByteArray::TZrByteArray(const TZrByteArray& aOther) { Assign(aOther); }

TZrByteArray& TZrByteArray::operator=(const TZrByteArray& aOther) {
  Assign(aOther);
  return *this;
}

TZrByteArray::TZrByteArray(TZrByteArray&& aOther) noexcept
    : theArray(std::move(aOther.theArray)), theCount(aOther.theCount), theCapacity(aOther.theCapacity) {
  aOther.theCount = 0;
  aOther.theCapacity = 0;
}

TZrByteArray& TZrByteArray::operator=(TZrByteArray&& aOther) noexcept {
  if (this != &aOther) {
    theArray = std::move(aOther.theArray);
    theCount = aOther.theCount;
    theCapacity = aOther.theCapacity;
    aOther.theCount = 0;
    aOther.theCapacity = 0;
  }
  return *this;
}

void TZrByteArray::Reallocate(int64_t aCapacity) {
  if (aCapacity <= 0 || aCapacity > INT_MAX) RaiseAllocation(aCapacity);
  void* lBlock = std::realloc(theArray.get(), static_cast<size_t>(aCapacity));
  if (lBlock == nullptr) RaiseAllocation(aCapacity);
  (void)theArray.release();  // realloc took the old block over
  theArray.reset(static_cast<uint8_t*>(lBlock));
  theCapacity = static_cast<int>(aCapacity);
}

void TZrByteArray::EnsureCapacity(int64_t aSize) {
  if (aSize >= theCapacity) Reallocate(CapacityFor(aSize));
}

void TZrByteArray::Assign(const TZrByteArray& aOther) {
  if (this == &aOther) return;
  if (aOther.theCapacity > 0) {
    Reallocate(aOther.theCapacity);
    if (aOther.theCount > 0) std::memcpy(theArray.get(), aOther.theArray.get(), static_cast<size_t>(aOther.theCount));
  }
  theCount = aOther.theCount;
}

void TZrByteArray::Clear() { theCount = 0; }

void TZrByteArray::Insert(int aIndex, uint8_t aValue) {
  if (aIndex < 0 || aIndex > theCount)
    throw EZrByteArray(fmt::format("Index {} out of range [0-{}]!", aIndex, theCount));
  EnsureCapacity(int64_t{theCount} + 1);
  uint8_t* lData = theArray.get();
  std::memmove(lData + aIndex + 1, lData + aIndex, static_cast<size_t>(theCount - aIndex));
  lData[aIndex] = aValue;
  ++theCount;
}

void TZrByteArray::Delete(int aIndex) {
  if (aIndex < 0 || aIndex >= theCount)
    throw EZrByteArray(fmt::format("Index {} out of range [0-{}]!", aIndex, theCount - 1));
  uint8_t* lData = theArray.get();
  std::memmove(lData + aIndex, lData + aIndex + 1, static_cast<size_t>(theCount - aIndex - 1));
  --theCount;
}

int TZrByteArray::Append(uint8_t aValue) {
  EnsureCapacity(int64_t{theCount} + 1);
  theArray.get()[theCount] = aValue;
  return theCount++;
}

void TZrByteArray::AppendBytes(const void* aData, size_t aSize) {
  if (aSize == 0) return;
  const int64_t lNewCount = int64_t{theCount} + static_cast<int64_t>(aSize);
  if (lNewCount > INT_MAX - 4) RaiseAllocation(CapacityFor(lNewCount));
  EnsureCapacity(lNewCount);
  std::memcpy(theArray.get() + theCount, aData, aSize);
  theCount = static_cast<int>(lNewCount);
}

void TZrByteArray::AppendBytes(std::string_view aString) { AppendBytes(aString.data(), aString.size()); }

void TZrByteArray::AppendBytes(std::u16string_view aString) {
  const int64_t lNewCount = int64_t{theCount} + static_cast<int64_t>(aString.size()) * 2;
  if (lNewCount > INT_MAX - 4) RaiseAllocation(CapacityFor(lNewCount));
  EnsureCapacity(lNewCount);
  uint8_t* lOut = theArray.get() + theCount;
  for (const char16_t lUnit : aString) {
    *lOut++ = static_cast<uint8_t>(lUnit & 0xFF);
    *lOut++ = static_cast<uint8_t>(lUnit >> 8);
  }
  theCount = static_cast<int>(lNewCount);
}

void TZrByteArray::Reverse() { std::reverse(BeginIterator(), EndIterator()); }

bool TZrByteArray::GetAsWideString(std::u16string& aString) const {
  const int lUnits = theCount / 2;
  aString.resize(static_cast<size_t>(lUnits));
  const uint8_t* lData = theArray.get();
  for (int lIndex = 0; lIndex < lUnits; ++lIndex)
    aString[static_cast<size_t>(lIndex)] = static_cast<char16_t>(lData[2 * lIndex] | (lData[2 * lIndex + 1] << 8));
  return true;
}

bool TZrByteArray::GetAsAnsiString(std::string& aString) const {
  if (theCount == 0) {
    aString.clear();
    return true;
  }
  aString.assign(reinterpret_cast<const char*>(theArray.get()), static_cast<size_t>(theCount));
  return true;
}

bool TZrByteArray::GetAsUnicodeString(std::string& aString, TZrByteDecoder* aDecoder) const {
  if (aDecoder != nullptr) return aDecoder->Decode(theArray.get(), static_cast<size_t>(theCount), aString);
  aString = TZrCodePage::CodePageToUtf8(
      std::string_view(reinterpret_cast<const char*>(theArray.get()), static_cast<size_t>(theCount)), 0);
  return true;
}

bool TZrByteArray::IsSame(const TZrByteArray& aOther) const {
  return theCount == aOther.theCount &&
         (theCount == 0 || std::memcmp(theArray.get(), aOther.theArray.get(), static_cast<size_t>(theCount)) == 0);
}

void TZrByteArray::ReadFromStream(std::istream& aStream, int aCount) {
  CheckCount(aCount);
  EnsureCapacity(aCount);
  aStream.read(reinterpret_cast<char*>(theArray.get()), aCount);
  if (aStream.gcount() != aCount) throw EStreamError("Stream read error");
  theCount = aCount;
}

void TZrByteArray::WriteToStream(std::ostream& aStream) const {
  aStream.write(reinterpret_cast<const char*>(theArray.get()), theCount);
  if (!aStream) throw EStreamError("Stream write error");
}

uint8_t TZrByteArray::GetItem(int aIndex) const {
  if (aIndex < 0 || aIndex >= theCount)
    throw EZrByteArray(fmt::format("Index {} out of range [0..{}]!", aIndex, theCount - 1));
  return theArray.get()[aIndex];
}

void TZrByteArray::SetItem(int aIndex, uint8_t aValue) {
  if (aIndex < 0 || aIndex >= theCount)
    throw EZrByteArray(fmt::format("Index {} out of range [0..{}]!", aIndex, theCount - 1));
  theArray.get()[aIndex] = aValue;
}

void TZrByteArray::SetCount(int aValue) {
  CheckCount(aValue);
  EnsureCapacity(aValue);
  theCount = aValue;
}
