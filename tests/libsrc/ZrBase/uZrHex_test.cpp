#include "uZrHex.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> Bytes(const TZrByteArray& aArray) { return {aArray.begin(), aArray.end()}; }

TZrByteArray Filled(std::initializer_list<uint8_t> aBytes) {
  TZrByteArray lArray;
  for (const uint8_t lByte : aBytes) lArray.Append(lByte);
  return lArray;
}

TEST(TZrHexTest, EncodesTwoUpperCaseDigitsPerByte) {
  EXPECT_EQ(TZrHex::Encode(Filled({0x00, 0x0F, 0xA0, 0xFF, 0x5c})), "000FA0FF5C");
  EXPECT_EQ(TZrHex::Encode(TZrByteArray()), "");
}

TEST(TZrHexTest, DecodesPairsOfEitherCaseUpToTheFirstPairThatIsNotHex) {
  struct TCase {
    const char* theHex;
    std::vector<uint8_t> theBefore;
    std::vector<uint8_t> theAfter;
  };
  const TCase lCases[] = {
      {"0aFf", {}, {0x0A, 0xFF}},
      {"ABC", {}, {0xAB}},  // an odd last digit is ignored
      {"A", {0x11}, {}},    // count 0
      {"", {0x11, 0x22}, {}},
      {"AAzzBB", {0x11, 0x22, 0x33}, {0xAA, 0x22, 0x33}},  // stops at "zz": the rest keeps what it held
      {"zz00", {0x11, 0x22}, {0x11, 0x22}},
      {"0g12", {0x11, 0x22}, {0x11, 0x22}},  // the first pair already stops it
      {"01", {}, {0x01}},                    // grows the array
  };
  for (const auto& lCase : lCases) {
    TZrByteArray lArray;
    for (const uint8_t lByte : lCase.theBefore) lArray.Append(lByte);
    TZrHex::Decode(lCase.theHex, lArray);
    EXPECT_EQ(Bytes(lArray), lCase.theAfter) << lCase.theHex;
  }
  TZrByteArray lArray;
  TZrHex::Decode("DEADBEEF00", lArray);
  EXPECT_EQ(TZrHex::Encode(lArray), "DEADBEEF00");
}

}  // namespace
