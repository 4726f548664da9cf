/*
 * Converts between bytes and hexadecimal text, high digit first; decoding looks digits up through
 * HexDigit, whose -1 marks a character that is no digit.
 */
#include "uZrHex.h"

namespace {

int HexDigit(char aChar) {
  if (aChar >= '0' && aChar <= '9') return aChar - '0';
  if (aChar >= 'A' && aChar <= 'F') return aChar - 'A' + 10;
  if (aChar >= 'a' && aChar <= 'f') return aChar - 'a' + 10;
  return -1;
}

}  // namespace

std::string TZrHex::Encode(const TZrByteArray& aArray) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string lHex;
  lHex.reserve(static_cast<size_t>(aArray.Count()) * 2);
  for (const uint8_t lByte : aArray) {
    lHex.push_back(Digits[lByte >> 4]);
    lHex.push_back(Digits[lByte & 0x0F]);
  }
  return lHex;
}

void TZrHex::Decode(std::string_view aHex, TZrByteArray& aArray) {
  const int lCount = static_cast<int>(aHex.size() / 2);
  aArray.SetCount(lCount);
  uint8_t* lBytes = aArray.Memory();
  for (int lIndex = 0; lIndex < lCount; ++lIndex) {
    const int lHigh = HexDigit(aHex[2 * static_cast<size_t>(lIndex)]);
    const int lLow = HexDigit(aHex[2 * static_cast<size_t>(lIndex) + 1]);
    // Both digits are checked before the byte is stored: "1aZ9" sets the count to 2, stores 0x1A
    // and stops at "Z9".
    if (lHigh < 0 || lLow < 0) break;
    lBytes[lIndex] = static_cast<uint8_t>((lHigh << 4) | lLow);
  }
}
