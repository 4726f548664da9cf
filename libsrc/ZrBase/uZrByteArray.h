// A growable block of bytes with helpers for strings and streams; the payload type of hashes and hex text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "uZrByteDecoder.h"
#include "uZrExceptions.h"

ZR_DECLARE_EXCEPTION(EZrByteArray, Exception);

class TZrByteArray {
 public:
  // Count aCount; capacity (aCount with its two lowest bits cleared) + 4. The bytes are not cleared.
  // A negative count raises EZrByteArray "Failed to allocate memory of size <aCount>!".
  explicit TZrByteArray(int aCount = 0);
  TZrByteArray(const TZrByteArray& aOther);
  TZrByteArray& operator=(const TZrByteArray& aOther);
  // A moved-from array is empty with no block; it grows again on use.
  TZrByteArray(TZrByteArray&& aOther) noexcept;
  TZrByteArray& operator=(TZrByteArray&& aOther) noexcept;
  ~TZrByteArray() = default;

  // Takes over aOther's count and capacity and copies its used bytes.
  void Assign(const TZrByteArray& aOther);
  // Count 0; the block stays.
  void Clear();
  // 0 <= aIndex <= Count, else EZrByteArray "Index %d out of range [0-%d]!" (index, count).
  void Insert(int aIndex, uint8_t aValue);
  // 0 <= aIndex < Count, else EZrByteArray "Index %d out of range [0-%d]!" (index, count - 1).
  void Delete(int aIndex);
  // Returns the index of the new byte.
  int Append(uint8_t aValue);
  void AppendBytes(std::string_view aString);
  // The whole UTF-16 storage, two bytes per code unit, low byte first (UTF-16LE), whatever the host order.
  void AppendBytes(std::u16string_view aString);
  void AppendBytes(const void* aData, size_t aSize);
  void Reverse();
  // Leaves the bytes as they are: the array has no element width to swap.
  void SwitchEndian() {}

  // Count div 2 UTF-16 code units, each read low byte first; an odd last byte is ignored.
  bool GetAsWideString(std::u16string& aString) const;
  bool GetAsAnsiString(std::string& aString) const;
  // With a decoder: its result. Without: the bytes as text in the ANSI code page, converted to UTF-8.
  bool GetAsUnicodeString(std::string& aString, TZrByteDecoder* aDecoder = nullptr) const;
  bool IsSame(const TZrByteArray& aOther) const;

  // Reads exactly aCount bytes and makes them the content. When the stream has fewer: EStreamError "Stream read
  // error", the count unchanged (the bytes that did arrive may have overwritten the first ones).
  void ReadFromStream(std::istream& aStream, int aCount);
  // Writes the used bytes; EStreamError "Stream write error" when the stream fails.
  void WriteToStream(std::ostream& aStream) const;

  // Bound-checked access: EZrByteArray "Index %d out of range [0..%d]!" (index, count - 1).
  uint8_t GetItem(int aIndex) const;
  void SetItem(int aIndex, uint8_t aValue);

  uint8_t* BeginIterator() { return theArray.get(); }
  const uint8_t* BeginIterator() const { return theArray.get(); }
  uint8_t* EndIterator() { return theArray.get() + theCount; }
  const uint8_t* EndIterator() const { return theArray.get() + theCount; }
  uint8_t* begin() { return BeginIterator(); }
  const uint8_t* begin() const { return BeginIterator(); }
  uint8_t* end() { return EndIterator(); }
  const uint8_t* end() const { return EndIterator(); }

  int Count() const { return theCount; }
  // Grows as needed; new bytes are not cleared. A negative count raises as in the constructor.
  void SetCount(int aValue);
  int Size() const { return theCount; }
  int Capacity() const { return theCapacity; }
  uint8_t* Memory() { return theArray.get(); }
  const uint8_t* Memory() const { return theArray.get(); }

 private:
  struct TFree {
    void operator()(uint8_t* aBlock) const { std::free(aBlock); }
  };

  // Grows the block to (aSize with its two lowest bits cleared) + 4 when aSize reaches the capacity.
  void EnsureCapacity(int64_t aSize);
  void Reallocate(int64_t aCapacity);

  std::unique_ptr<uint8_t, TFree> theArray;
  int theCount = 0;
  int theCapacity = 0;
};
