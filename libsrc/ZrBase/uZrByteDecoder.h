// The hook through which a byte array is turned into text by a decoder that knows the bytes' encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TZrByteDecoder {
 public:
  TZrByteDecoder() = default;
  virtual ~TZrByteDecoder();
  TZrByteDecoder(const TZrByteDecoder&) = delete;
  TZrByteDecoder& operator=(const TZrByteDecoder&) = delete;

  // The text (UTF-8) of aSize bytes at aData; false when the bytes cannot be decoded.
  virtual bool Decode(const uint8_t* aData, size_t aSize, std::string& aString) = 0;
};
