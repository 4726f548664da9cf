// The assertion routine: its text names the unit and the caller's line.
#include "uZrExceptions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ZrAssertionFailure, MessageNamesTheUnitAndTheCallersLine) {
  const TZrSourceLocation lHere;
  try {
    ZrAssertionFailure("Index out of range", "Kernel/Common/uSample", lHere);
    FAIL() << "no exception";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(std::string(e.what()), "Index out of range Kernel/Common/uSample:" + std::to_string(lHere.Line));
    EXPECT_EQ(e.ClassName(), "EAssertionFailed");
  }
  // Without a place given, the line is the one of the call itself.
  std::uint_least32_t lLine = 0;
  try {
    lLine = TZrSourceLocation().Line + 1;
    ZrAssertionFailure("Broken", "Kernel/Common/uSample");
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(std::string(e.what()), "Broken Kernel/Common/uSample:" + std::to_string(lLine));
  }
}

}  // namespace
