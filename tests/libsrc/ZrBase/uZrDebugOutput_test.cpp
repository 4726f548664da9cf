#include "uZrDebugOutput.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/ZrLogTestSupport.h"
#include "uZrLogDebugViewOutput.h"

using namespace ZrLogTest;
using ::testing::ElementsAre;

TEST(ZrDebugOutput, ReceiverGetsTheTextsAsTheyAreAndCanBeRestored) {
  std::vector<std::string> lOuter;
  auto lPrevious = ZrSetDebugOutputReceiver([&](std::string_view aText) { lOuter.emplace_back(aText); });
  EXPECT_TRUE(ZrDebugOutputEnabled());
  {
    TZrDebugCapture lInner;
    ZrDebugOutput("inner\r\n");
    EXPECT_THAT(lInner.Texts(), ElementsAre("inner\r\n"));
  }
  ZrDebugOutput("outer");
  EXPECT_THAT(lOuter, ElementsAre("outer"));
  EXPECT_TRUE(ZrSetDebugOutputReceiver(std::move(lPrevious)));
}

TEST(ZrDebugOutput, ReceiverThatRaisesDoesNotReachTheWriter) {
  auto lPrevious = ZrSetDebugOutputReceiver([](std::string_view) { throw std::runtime_error("receiver broken"); });
  EXPECT_NO_THROW(ZrDebugOutput("text"));
  ZrSetDebugOutputReceiver(std::move(lPrevious));
}

TEST(TZrLogDebugViewOutput, SendsTheMessageWithCrLf) {
  TZrDebugCapture lCapture;
  TZrLogDebugViewOutput lOutput;
  EXPECT_FALSE(lOutput.ExpectsFormattedMessages());
  lOutput.Print("a message", TZrLogLevel::llInfo);
  EXPECT_THAT(lCapture.Texts(), ElementsAre("a message\r\n"));
}

// The environment is read once per process, so these run the statement in a fresh copy of the test program,
// which inherits the variable.
class ZrDebugOutputEnvironment : public ::testing::Test {
 protected:
  ZrDebugOutputEnvironment() {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (const char* lValue = std::getenv("ZR_DEBUG_OUTPUT")) theSaved = lValue;
  }
  ~ZrDebugOutputEnvironment() override {
    if (theSaved)
      setenv("ZR_DEBUG_OUTPUT", theSaved->c_str(), 1);
    else
      unsetenv("ZR_DEBUG_OUTPUT");
  }
  std::optional<std::string> theSaved;
};

TEST_F(ZrDebugOutputEnvironment, StderrWritesToStandardError) {
  setenv("ZR_DEBUG_OUTPUT", "stderr", 1);
  EXPECT_EXIT(
      {
        if (!ZrDebugOutputEnabled()) std::exit(3);
        ZrDebugOutput("to the terminal\r\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "to the terminal");
}

TEST_F(ZrDebugOutputEnvironment, AnyOtherValueIsAFileAppendedTo) {
  // Only the parent makes the folder; the child writes to the parent's file.
  std::optional<TTempDir> lFolder;
  if (!::testing::internal::InDeathTestChild()) {
    lFolder.emplace();
    ZrWriteFile(lFolder->File("debug.txt"), "earlier\n");
    setenv("ZR_DEBUG_OUTPUT", lFolder->File("debug.txt").c_str(), 1);
  }
  const std::string lName = std::getenv("ZR_DEBUG_OUTPUT");
  EXPECT_EXIT(
      {
        if (!ZrDebugOutputEnabled()) std::exit(3);
        ZrDebugOutput("one\r\n");
        ZrDebugOutput("two\r\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ZrReadFile(lName), "earlier\none\r\ntwo\r\n");
}
