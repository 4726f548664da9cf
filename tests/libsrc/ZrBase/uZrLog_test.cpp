/*
 * Checks the logger: which levels it lets through, when it formats a message, what text each
 * output receives and what happens if an output fails. Recording and failing outputs replace real
 * ones, so a test can look at the exact calls in their order. The log owns its outputs, while
 * those outputs refer to lists and flags of the test, which must therefore outlive the log.
 * Further tests connect the file, console and debug view outputs and write from many threads at
 * once.
 */
#include "uZrLog.h"

#include <unistd.h>

#include <ctime>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/ZrLogTestSupport.h"
#include "uZrLogConsoleOutput.h"
#include "uZrLogDebugViewOutput.h"
#include "uZrLogFileOutput.h"

using namespace ZrLogTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The defaulted comparison lets tests match output, text and level in one expectation.
struct TRecordedCall {
  int theOutput = 0;
  std::string theText;
  TZrLogLevel theLevel = TZrLogLevel::llDebug;
  bool operator==(const TRecordedCall&) const = default;
};

// Records every call into a list shared by several outputs, so that the order of outputs shows.
class TRecordingOutput : public TZrLogOutput {
 public:
  TRecordingOutput(bool aExpectsFormattedMessages, int aId, std::vector<TRecordedCall>& aCalls)
      : TZrLogOutput(aExpectsFormattedMessages), theId(aId), theCalls(aCalls) {}
  void Print(const std::string& aMessage, TZrLogLevel aLevel) override {
    theCalls.push_back({theId, aMessage, aLevel});
  }

 private:
  int theId;
  // A reference to the test's list, which must live longer than the log that owns this output.
  std::vector<TRecordedCall>& theCalls;
};

// Fails while told to, like a log file in a folder that cannot be written.
class TFlakyOutput : public TZrLogOutput {
 public:
  explicit TFlakyOutput(const bool& aFailing) : TZrLogOutput(false), theFailing(aFailing) {}
  void Print(const std::string& aMessage, TZrLogLevel) override {
    if (theFailing) throw std::runtime_error("disk on fire");
    thePrinted.push_back(aMessage);
  }
  std::vector<std::string> thePrinted;

 private:
  // Refers to a flag in the test, which can so switch the failure on and off after the log has
  // taken ownership of the output.
  const bool& theFailing;
};

// Counts how often it is formatted: a filtered message must not be formatted at all.
struct TCountedArgument {
  // A pointer, because the argument may be copied on its way to the formatter and each copy has to
  // count in the same place.
  int* theFormatCount;
};

const std::vector<TZrLogLevel> theAllLevels = {TZrLogLevel::llFatalError, TZrLogLevel::llError, TZrLogLevel::llWarning,
                                               TZrLogLevel::llInfo, TZrLogLevel::llDebug};

// Passes the message without arguments and so uses the literal form of each method, in which
// braces have no meaning.
void WriteAtLevel(TZrLog& aLog, TZrLogLevel aLevel, std::string_view aMessage) {
  switch (aLevel) {
    case TZrLogLevel::llFatalError: aLog.FatalError(aMessage); break;
    case TZrLogLevel::llError: aLog.Error(aMessage); break;
    case TZrLogLevel::llWarning: aLog.Warning(aMessage); break;
    case TZrLogLevel::llInfo: aLog.Info(aMessage); break;
    case TZrLogLevel::llDebug: aLog.Debug(aMessage); break;
  }
}

std::string LocalStamp(std::time_t aTime) {
  std::tm lLocal{};
  localtime_r(&aTime, &lLocal);
  char lText[32];
  std::strftime(lText, sizeof lText, "%Y-%m-%d %H:%M:%S", &lLocal);
  return lText;
}

// The kernel's thread id as eight upper-case hex digits with leading zeros: id 4660 gives
// "00001234".
std::string HexThreadId() { return fmt::format("{:08X}", static_cast<unsigned>(::gettid())); }

}  // namespace

template <>
struct fmt::formatter<TCountedArgument> : fmt::formatter<int> {
  // Counts first and then prints the count itself, so the text also tells how often formatting
  // took place: the first time yields "value 1". The parsing of the format specification is
  // inherited from the int formatter.
  auto format(const TCountedArgument& aArgument, format_context& aContext) const {
    return fmt::formatter<int>::format(++*aArgument.theFormatCount, aContext);
  }
};

class TZrLogTest : public ::testing::Test {
 protected:
  TZrLogTest() {
    theLog.AddOutput(std::make_unique<TRecordingOutput>(true, 0, theCalls));
    theLog.AddOutput(std::make_unique<TRecordingOutput>(false, 1, theCalls));
  }

  // Declared before the log so that it is destroyed after it: the outputs in the log hold
  // references to this list.
  std::vector<TRecordedCall> theCalls;
  TZrLog theLog;
};

TEST_F(TZrLogTest, WritesALevelAtOrBeforeTheLogLevelOnly) {
  EXPECT_EQ(theLog.LogLevel(), TZrLogLevel::llWarning);
  for (TZrLogLevel lLogLevel : theAllLevels) {
    theLog.SetLogLevel(lLogLevel);
    for (TZrLogLevel lLevel : theAllLevels) {
      theCalls.clear();
      WriteAtLevel(theLog, lLevel, "m");
      // The comparison relies on the levels growing from llFatalError to llDebug. At log level
      // llWarning the first three levels are written and llInfo and llDebug are not; a written
      // message gives 2 calls, one per output.
      const bool lWritten = lLevel <= lLogLevel;
      EXPECT_EQ(theLog.IsEnabled(lLevel), lWritten);
      EXPECT_EQ(theCalls.size(), lWritten ? 2u : 0u)
          << ZrLogLevelText(lLevel) << " at log level " << ZrLogLevelText(lLogLevel);
    }
  }
}

TEST_F(TZrLogTest, FilteredMessageIsNotFormatted) {
  int lFormatCount = 0;
  theLog.Debug("value {}", TCountedArgument{&lFormatCount});
  theLog.Info("value {}", TCountedArgument{&lFormatCount});
  EXPECT_EQ(lFormatCount, 0);
  EXPECT_TRUE(theCalls.empty());

  theLog.Warning("value {}", TCountedArgument{&lFormatCount});
  // One and not two, although two outputs got the message: the text is formatted once and then
  // shared.
  EXPECT_EQ(lFormatCount, 1);
  ASSERT_EQ(theCalls.size(), 2u);
  EXPECT_EQ(theCalls[1].theText, "value 1");
}

TEST_F(TZrLogTest, LiteralFormKeepsPlaceholdersAndFormattingFormKeepsPercent) {
  // Without arguments the text isn't treated as a format string. Otherwise the two placeholders
  // would have nothing to show and formatting would fail.
  theLog.Error("50%d done {} {:x}");
  theLog.Error("{} of {}%d", 1, 2);
  ASSERT_EQ(theCalls.size(), 4u);
  // Each Error call adds two entries, first for the formatted output and then for the plain one,
  // so the plain texts are at 1 and 3.
  EXPECT_EQ(theCalls[1].theText, "50%d done {} {:x}");
  EXPECT_EQ(theCalls[3].theText, "1 of 2%d");
}

TEST_F(TZrLogTest, FormattedOutputsGetThePrefixedLineOthersTheMessageInOrderOfAdding) {
  theLog.Warning("msg");
  ASSERT_EQ(theCalls.size(), 2u);
  EXPECT_EQ(theCalls[0].theOutput, 0);
  EXPECT_EQ(theCalls[0].theLevel, TZrLogLevel::llWarning);
  EXPECT_TRUE(std::regex_match(theCalls[0].theText,
                               std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d WARNING\[[0-9A-F]{8}\]: msg$)")))
      << theCalls[0].theText;
  EXPECT_EQ(theCalls[1], (TRecordedCall{1, "msg", TZrLogLevel::llWarning}));

  EXPECT_EQ(theLog.OutputCount(), 2);
  EXPECT_TRUE(theLog.GetOutput(0)->ExpectsFormattedMessages());
  EXPECT_FALSE(theLog.GetOutput(1)->ExpectsFormattedMessages());
  EXPECT_THROW(theLog.GetOutput(2), std::out_of_range);
}

TEST_F(TZrLogTest, PrintReachesEveryOutputBelowTheLevelWithoutPrefix) {
  // The strictest level would filter a Debug call, which shows that Print ignores the level and
  // merely hands it on. Even the output that expects formatted messages gets the text as it is.
  theLog.SetLogLevel(TZrLogLevel::llFatalError);
  theLog.Print("raw 50%d {}", TZrLogLevel::llDebug);
  EXPECT_THAT(theCalls, ElementsAre(TRecordedCall{0, "raw 50%d {}", TZrLogLevel::llDebug},
                                    TRecordedCall{1, "raw 50%d {}", TZrLogLevel::llDebug}));
}

TEST(TZrLogPrefix, CarriesLocalTimeLevelTextAndThreadId) {
  for (TZrLogLevel lLevel : theAllLevels) {
    // The clock is read before and after the call because the second may change in between, and
    // then either stamp is right.
    const std::time_t lBefore = std::time(nullptr);
    const std::string lPrefix = TZrLog::FormatPrefix(lLevel);
    const std::time_t lAfter = std::time(nullptr);

    // Local time, as the clock showed before or after the call.
    EXPECT_THAT(lPrefix.substr(0, 19), ::testing::AnyOf(LocalStamp(lBefore), LocalStamp(lAfter))) << lPrefix;

    // The stamp takes 19 characters: 10 for the day, one space and 8 for the time. The level and
    // thread id follow.
    EXPECT_EQ(lPrefix.substr(19), fmt::format(" {}[{}]: ", ZrLogLevelText(lLevel), HexThreadId()));
  }
  std::string lOtherThreadPrefix;
  std::string lOtherThreadId;
  std::thread([&] {
    lOtherThreadPrefix = TZrLog::FormatPrefix(TZrLogLevel::llError);
    // The id must be read inside the thread. The join right after makes both strings safe to read
    // here, as the thread has finished writing them.
    lOtherThreadId = HexThreadId();
  }).join();
  EXPECT_NE(lOtherThreadId, HexThreadId());
  EXPECT_THAT(lOtherThreadPrefix, HasSubstr(" ERROR[" + lOtherThreadId + "]: "));
}

TEST(TZrLogOutputs, FileGetsTheWholeLineConsoleAndDebugViewTheMessage) {
  TTempDir lFolder;
  TZrDebugCapture lDebug;
  TZrLog lLog;
  lLog.AddOutput(std::make_unique<TZrLogFileOutput>(lFolder.File("Log.txt")));
  lLog.AddOutput(std::make_unique<TZrLogConsoleOutput>());
  lLog.AddOutput(std::make_unique<TZrLogDebugViewOutput>());

  // Capturing starts right before the log call and ends right after it, so nothing else gets into
  // the compared text.
  testing::internal::CaptureStdout();
  lLog.Warning("msg");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "msg\n");

  const std::string lFile = ZrReadFile(lFolder.File("Log.txt"));
  EXPECT_TRUE(
      std::regex_match(lFile, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d WARNING\[[0-9A-F]{8}\]: msg\r\n$)")))
      << lFile;
  EXPECT_EQ(lFile.substr(19), " WARNING[" + HexThreadId() + "]: msg\r\n");
  EXPECT_THAT(lDebug.Texts(), ElementsAre("msg\r\n"));
}

TEST(TZrLogConsoleOutput, ErrorsGoToStandardErrorTheRestToStandardOutput) {
  TZrLogConsoleOutput lOutput;
  for (TZrLogLevel lLevel : theAllLevels) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    lOutput.Print("line", lLevel);
    const std::string lOut = testing::internal::GetCapturedStdout();
    const std::string lErr = testing::internal::GetCapturedStderr();
    const bool lToStderr = lLevel == TZrLogLevel::llFatalError || lLevel == TZrLogLevel::llError;
    EXPECT_EQ(lOut, lToStderr ? "" : "line\n") << ZrLogLevelText(lLevel);
    EXPECT_EQ(lErr, lToStderr ? "line\n" : "") << ZrLogLevelText(lLevel);
  }
}

// A failing output must never make the log call fail; the trouble goes to the debug output once per stretch.
TEST(TZrLogFailingOutput, IsReportedOncePerStretchAndTheOtherOutputsGoOn) {
  TZrDebugCapture lDebug;
  // The flaky output keeps a reference to this flag, so it is declared before the log and outlives
  // it.
  bool lFailing = true;
  std::vector<TRecordedCall> lCalls;
  TZrLog lLog;
  auto lFlaky = std::make_unique<TFlakyOutput>(lFailing);
  // Taken before the move, since the pointer is empty afterwards. The reference stays valid as
  // long as the log owns the output.
  TFlakyOutput& lFlakyRef = *lFlaky;
  lLog.AddOutput(std::move(lFlaky));
  lLog.AddOutput(std::make_unique<TRecordingOutput>(false, 1, lCalls));

  EXPECT_NO_THROW(lLog.Error("one"));
  EXPECT_NO_THROW(lLog.Error("two {}", 2));
  // Reaches the outputs despite its debug level, because Print doesn't filter, and belongs to the
  // same stretch of failures, so it causes no second report.
  EXPECT_NO_THROW(lLog.Print("three", TZrLogLevel::llDebug));
  EXPECT_EQ(lCalls.size(), 3u);
  EXPECT_THAT(lDebug.Texts(), ElementsAre("Log output 0 (TFlakyOutput) failed: disk on fire\r\n"));

  lDebug.Clear();
  lFailing = false;
  lLog.Error("four");
  lLog.Error("five");
  // The three messages of the failing stretch aren't repeated. Recovery is reported with "four",
  // the first success, and not again with "five".
  EXPECT_THAT(lFlakyRef.thePrinted, ElementsAre("four", "five"));
  EXPECT_THAT(lDebug.Texts(), ElementsAre("Log output 0 (TFlakyOutput) works again.\r\n"));

  lDebug.Clear();
  // A new failure after a recovery starts a new stretch and is reported again, once for both
  // messages.
  lFailing = true;
  lLog.Error("six");
  lLog.Error("seven");
  EXPECT_THAT(lDebug.Texts(), ElementsAre("Log output 0 (TFlakyOutput) failed: disk on fire\r\n"));
  // The healthy output got 3 + 2 + 2 messages, including those that the other one failed on.
  EXPECT_EQ(lCalls.size(), 7u);
}

TEST(TZrLogFailingOutput, ReportsExceptionsOfAnyType) {
  // Throws something that isn't derived from std::exception, so a handler for that class alone
  // would let it escape from the log call. There is no message to show, hence the fixed text.
  class TThrowsInt : public TZrLogOutput {
   public:
    TThrowsInt() : TZrLogOutput(false) {}
    void Print(const std::string&, TZrLogLevel) override { throw 42; }
  };
  TZrDebugCapture lDebug;
  TZrLog lLog;
  lLog.AddOutput(std::make_unique<TThrowsInt>());
  EXPECT_NO_THROW(lLog.FatalError("x"));
  ASSERT_EQ(lDebug.Texts().size(), 1u);
  EXPECT_THAT(lDebug.Texts()[0], HasSubstr("failed: unknown exception"));
}

TEST(TZrLogConcurrency, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  TTempDir lFolder;
  const std::string lFileName = lFolder.File("Log.txt");
  TZrLog lLog;
  lLog.AddOutput(std::make_unique<TZrLogFileOutput>(lFileName));

  std::vector<std::thread> lThreads;
  for (int lThread = 0; lThread < kThreads; ++lThread)
    lThreads.emplace_back([&lLog, lThread] {
      for (int lLine = 0; lLine < kLines; ++lLine)
        lLog.Warning("thread {} line {} {}", lThread, lLine, std::string(50, 'x'));
    });
  // The file is read after all writers have finished; a thread object still joinable at its
  // destruction would also terminate the program.
  for (std::thread& lThread : lThreads) lThread.join();

  // One digit is enough for the thread number because there are 8 threads. A line mixed from two
  // writers would fail the match, as the whole line must fit.
  const std::regex lPattern(
      R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d WARNING\[([0-9A-F]{8})\]: thread (\d) line (\d+) x{50}$)");
  // Lines of different threads may alternate freely, so the expected next number is kept for each
  // thread separately.
  std::vector<int> lNextLine(kThreads, 0);
  std::vector<std::string> lThreadIds(kThreads);
  const std::string lContent = ZrReadFile(lFileName);
  ASSERT_TRUE(lContent.ends_with("\r\n"));
  std::size_t lStart = 0;
  int lCount = 0;
  while (lStart < lContent.size()) {
    const std::size_t lEnd = lContent.find("\r\n", lStart);
    ASSERT_NE(lEnd, std::string::npos);
    const std::string lLine = lContent.substr(lStart, lEnd - lStart);
    std::smatch lMatch;
    ASSERT_TRUE(std::regex_match(lLine, lMatch, lPattern)) << lLine;
    const int lThread = std::stoi(lMatch[2]);
    EXPECT_EQ(std::stoi(lMatch[3]), lNextLine[lThread]++) << "lines of one thread keep their order";
    // The first line of a thread sets its id, and its later lines must carry the same one.
    if (lThreadIds[lThread].empty()) lThreadIds[lThread] = lMatch[1];
    EXPECT_EQ(lThreadIds[lThread], lMatch[1]);
    lStart = lEnd + 2;
    ++lCount;
  }
  // 8 * 200 = 1600 lines of at most 109 bytes stay far below the size limit, so no rotation moves
  // lines into an old file and all can be counted here.
  EXPECT_EQ(lCount, kThreads * kLines);
}
