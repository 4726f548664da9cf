// Hexadecimal text of byte arrays and back.
#pragma once

#include <string>
#include <string_view>

#include "uZrByteArray.h"

class TZrHex {
 public:
  TZrHex() = delete;

  // Two upper-case hexadecimal digits per byte, in byte order.
  static std::string Encode(const TZrByteArray& aArray);
  // aArray's count becomes the text length div 2 (an odd last digit is ignored); pairs of digits of either case
  // are converted in order up to the first pair that is not hexadecimal, and the bytes from there on keep what
  // the array held.
  static void Decode(std::string_view aHex, TZrByteArray& aArray);
};
