#include "uZrCmdLine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Every test starts from its own text and leaves the process's text as it found it.
class TZrCmdLineTest : public ::testing::Test {
 protected:
  void SetUp() override { theSaved = TZrCmdLine::CommandLine(); }
  void TearDown() override { TZrCmdLine::SetCommandLine(theSaved); }

  static std::vector<std::string> Params() {
    std::vector<std::string> lParams;
    for (int i = 1; i <= TZrCmdLine::ParamCount(); ++i) lParams.push_back(TZrCmdLine::ParamStr(i));
    return lParams;
  }

 private:
  std::string theSaved;
};

struct TTokenCase {
  const char* theText;
  std::vector<std::string> theParams;  // after the program name
};

TEST_F(TZrCmdLineTest, TokenizerFollowsTheBackslashAndQuoteRules) {
  const TTokenCase lCases[] = {
      // Three backslashes + quote: one backslash and a literal quote; two + quote: one backslash, and the quote
      // opens a quoted part that runs up to the quote after g.
      {R"(prog "a b" c\\\"d e\\"f g" h)", {"a b", R"(c\"d)", R"(e\f g)", "h"}},
      {R"(prog x""y)", {"xy"}},
      {R"(prog "")", {""}},
      {R"(prog a "" b)", {"a", "", "b"}},
      {R"(prog "a "" b")", {"a  b"}},                         // two quotes inside quotes give nothing
      {R"(prog a\\b \\ c\)", {R"(a\\b)", R"(\\)", R"(c\)"}},  // not before a quote: unchanged
      {R"(prog a\\\\"b c")", {R"(a\\b c)"}},                  // even run: half the backslashes, the quote toggles
      {R"(prog \"x \\\\\"y)", {R"("x)", R"(\\"y)"}},
      {R"(prog "unclosed part)", {"unclosed part"}},
      {"  prog \t a\x01"
       "b\x1f c  ",
       {"a", "b", "c"}},  // every code up to 32 separates
      {"prog \"tab\tinside\"", {"tab\tinside"}},
      {"prog \"\xC5\xBC\xC3\xB3\xC5\x82w \xE6\xBC\xA2\"", {"\xC5\xBC\xC3\xB3\xC5\x82w \xE6\xBC\xA2"}},
      {"prog", {}},
      {"", {}},
  };
  for (const TTokenCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theText);
    TZrCmdLine::SetCommandLine(lCase.theText);
    EXPECT_EQ(TZrCmdLine::ParamCount(), static_cast<int>(lCase.theParams.size()));
    EXPECT_EQ(Params(), lCase.theParams);
    EXPECT_EQ(TZrCmdLine::ParamStr(TZrCmdLine::ParamCount() + 1), "");
  }
}

TEST_F(TZrCmdLineTest, ProgramPathComesFromTheSystemNotFromTheText) {
  const std::string lPath = TZrCmdLine::GetParamStr(0);
  ASSERT_FALSE(lPath.empty());
  EXPECT_TRUE(std::filesystem::path(lPath).is_absolute());
  EXPECT_TRUE(std::filesystem::equivalent(lPath, "/proc/self/exe"));

  TZrCmdLine::SetCommandLine(R"("C:\Program Files\Fake\prog.exe" -q)");
  EXPECT_EQ(TZrCmdLine::GetParamStr(0), lPath);
  EXPECT_EQ(TZrCmdLine::ParamStr(-3), lPath);
  EXPECT_EQ(TZrCmdLine::ParamStr(1), "-q");
}

struct TValueCase {
  const char* theText;
  const char* theSwitch;
  TZrCmdLineSwitchTypes theTypes;
  bool theIgnoreCase;
  bool theFound;
  const char* theValue;
};

TEST_F(TZrCmdLineTest, ValueSwitchForms) {
  const TZrCmdLineSwitchTypes lNext{clstValueNextParam};
  const TZrCmdLineSwitchTypes lForce{clstValueNextParamForce};
  const TZrCmdLineSwitchTypes lAppended{clstValueAppended};
  const TZrCmdLineSwitchTypes lBoth{clstValueNextParam, clstValueAppended};
  const TValueCase lCases[] = {
      {"prog -c file.json", "c", lNext, true, true, "file.json"},
      {"prog /c file.json", "c", lNext, true, true, "file.json"},
      {"prog -c -i", "c", lNext, true, true, ""},
      {"prog -c /i", "c", lNext, true, true, ""},
      // Absolute paths and negative numbers are values, not switches.
      {"prog -c /etc/orlent/config.json", "c", lNext, true, true, "/etc/orlent/config.json"},
      {"prog -c /config.json", "c", lNext, true, true, "/config.json"},
      {"prog -tl -5", "tl", lNext, true, true, "-5"},
      {"prog -tl -.5", "tl", lNext, true, true, "-.5"},
      {"prog -c -i", "c", lForce, true, true, "-i"},
      {"prog -c", "c", lNext, true, true, ""},
      {"prog -c", "c", lForce, true, true, ""},
      {"prog -c \"\" x", "c", lNext, true, true, ""},
      {"prog -c:abc", "c", lAppended, true, true, "abc"},
      {"prog -cabc", "c", lAppended, true, true, "abc"},
      {"prog -c::abc", "c", lAppended, true, true, ":abc"},  // only one colon is dropped
      {"prog -c:", "c", lAppended, true, true, ""},
      {"prog -c", "c", lAppended, true, true, ""},
      {"prog -c x", "c", lAppended, true, true, ""},  // the next parameter is no value here
      {"prog -cfg", "c", lNext, true, false, ""},
      {"prog -cfg -c x", "c", lNext, true, true, "x"},  // -cfg is another switch; the search goes on
      {"prog -c:a -c b", "c", lBoth, true, true, "a"},  // the first match ends the search
      {"prog x -c", "c", lNext, true, true, ""},
      {"prog c x", "c", lNext, true, false, ""},  // no switch character
      {"prog -C x", "c", lNext, true, true, "x"},
      {"prog -C x", "c", lNext, false, false, ""},
      {"prog -Config:x", "CONFIG", lAppended, true, true, "x"},
      {"prog -Config:x", "CONFIG", lAppended, false, false, ""},
      {"prog -\xC3\x84 x", "\xC3\xA4", lNext, true, false, ""},  // folding is ASCII-only
      {"prog -co", "config", lBoth, true, false, ""},            // shorter than the switch
  };
  for (const TValueCase& lCase : lCases) {
    SCOPED_TRACE(std::string(lCase.theText) + " / " + lCase.theSwitch);
    TZrCmdLine::SetCommandLine(lCase.theText);
    std::string lValue = "stale";
    EXPECT_EQ(TZrCmdLine::FindCmdLineSwitch(lCase.theSwitch, lValue, lCase.theIgnoreCase, lCase.theTypes),
              lCase.theFound);
    EXPECT_EQ(lValue, lCase.theValue);
  }
}

TEST_F(TZrCmdLineTest, ValueNotTakenIsStillASwitchOfItsOwn) {
  TZrCmdLine::SetCommandLine("prog -c -i in.json");
  std::string lValue;
  EXPECT_TRUE(TZrCmdLine::FindCmdLineSwitch("c", lValue));
  EXPECT_EQ(lValue, "");
  EXPECT_TRUE(TZrCmdLine::FindCmdLineSwitch("i", lValue));
  EXPECT_EQ(lValue, "in.json");
  // Defaults: case ignored, value appended or in the next parameter.
  TZrCmdLine::SetCommandLine("prog -O:out.json");
  EXPECT_TRUE(TZrCmdLine::FindCmdLineSwitch("o", lValue));
  EXPECT_EQ(lValue, "out.json");
}

struct TPresenceCase {
  const char* theText;
  const char* theSwitch;
  TZrCmdLineChars theChars;
  bool theIgnoreCase;
  bool theFound;
};

TEST_F(TZrCmdLineTest, PresenceSwitch) {
  const TZrCmdLineChars lDefault{'-', '/'};
  const TPresenceCase lCases[] = {
      {"prog a -q", "q", lDefault, true, true},
      {"prog /v", "v", lDefault, true, true},
      {"prog -Q", "q", lDefault, true, true},
      {"prog -Q", "q", lDefault, false, false},
      {"prog -qx", "q", lDefault, true, false},  // whole remainder must equal
      {"prog --x", "-x", lDefault, true, true},  // only the first character is removed
      {"prog --x", "x", lDefault, true, false},
      {"prog /v", "v", {'-'}, true, false},
      {"prog +v", "v", {'+'}, true, true},
      {"prog -q", "-q", {}, true, true},  // empty set: whole parameters
      {"prog -q", "q", {}, true, false},
      {"prog \"\"", "", {}, true, true},  // an empty parameter matches only an empty switch and empty set
      {"prog \"\"", "", lDefault, true, false},
      {"prog \"\"", "x", {}, true, false},
      {"prog -\xC3\x84", "\xC3\xA4", lDefault, true, false},  // folding is ASCII-only
      // A non-ASCII byte is never a switch character.
      {"prog \xC3\x84x", "\x84x", TZrCmdLineChars(std::string_view("\xC3")), true, false},
      {"-q", "q", lDefault, true, false},  // the program name is not a parameter
  };
  for (const TPresenceCase& lCase : lCases) {
    SCOPED_TRACE(std::string(lCase.theText) + " / " + lCase.theSwitch);
    TZrCmdLine::SetCommandLine(lCase.theText);
    EXPECT_EQ(TZrCmdLine::FindCmdLineSwitch(lCase.theSwitch, lCase.theChars, lCase.theIgnoreCase), lCase.theFound);
  }

  TZrCmdLine::SetCommandLine("prog /V");
  EXPECT_TRUE(TZrCmdLine::FindCmdLineSwitch("v"));
  EXPECT_TRUE(TZrCmdLine::FindCmdLineSwitch("v", true));
  EXPECT_FALSE(TZrCmdLine::FindCmdLineSwitch("v", false));
  EXPECT_TRUE(TZrCmdLine::FindCmdLineSwitch("/V", {}));
}

// Arguments that exercise every quoting rule; the parser must give each back exactly.
const std::vector<std::string> theTrickyArgs = {
    "/opt/My Programs/engine",
    "plain",
    "with blank",
    "tab\there",
    "new\nline",
    "",
    " ",
    "ends with blank ",
    "quote\"inside",
    "\"",
    "\"\"",
    "back\\slash",
    "back\\\\slashes",
    "trailing\\",
    "trailing two\\\\",
    "\\\"",
    "before quote\\\\\"x",
    "\\\\\\",
    "-c:a b",
    "/x",
    "\xC5\xBC\xC3\xB3\xC5\x82w \xE6\xBC\xA2\xE5\xAD\x97",
};

TEST_F(TZrCmdLineTest, QuotedArgumentsRoundTrip) {
  std::vector<const char*> lArgv;
  for (const std::string& lArg : theTrickyArgs) lArgv.push_back(lArg.c_str());
  TZrCmdLine::SetArgs(static_cast<int>(lArgv.size()), lArgv.data());

  EXPECT_EQ(TZrCmdLine::SplitCommandLine(TZrCmdLine::CommandLine()), theTrickyArgs);
  ASSERT_EQ(TZrCmdLine::ParamCount(), static_cast<int>(theTrickyArgs.size()) - 1);
  for (std::size_t i = 1; i < theTrickyArgs.size(); ++i)
    EXPECT_EQ(TZrCmdLine::ParamStr(static_cast<int>(i)), theTrickyArgs[i]);

  // Arguments that need no quotes stay readable.
  for (const char* lArg : {"plain", "back\\slash", "trailing\\", "-c:x", "/x"})
    EXPECT_EQ(TZrCmdLine::QuoteParam(lArg), lArg);
  EXPECT_EQ(TZrCmdLine::QuoteParam(""), "\"\"");
  EXPECT_EQ(TZrCmdLine::QuoteParam("a\\\"b c\\"), R"("a\\\"b c\\")");
}

// The process's own text is built from its arguments at first use. Checked in a child process of this test
// program, started with the tricky arguments, which has not replaced its text.
TEST(TZrCmdLineProcess, InitialTextGivesTheArgumentsBack) {
  if (std::getenv("ZR_CMDLINE_CHILD") != nullptr) {
    // Child: parameter 1 is the test filter, the rest are the arguments after the program path.
    ASSERT_EQ(TZrCmdLine::ParamCount(), static_cast<int>(theTrickyArgs.size()));
    for (std::size_t i = 1; i < theTrickyArgs.size(); ++i)
      EXPECT_EQ(TZrCmdLine::ParamStr(static_cast<int>(i) + 1), theTrickyArgs[i]);
    return;
  }
  std::string lFilter = "--gtest_filter=TZrCmdLineProcess.InitialTextGivesTheArgumentsBack";
  std::vector<char*> lArgv;
  lArgv.push_back(const_cast<char*>(theTrickyArgs[0].c_str()));
  lArgv.push_back(lFilter.data());
  for (std::size_t i = 1; i < theTrickyArgs.size(); ++i) lArgv.push_back(const_cast<char*>(theTrickyArgs[i].c_str()));
  lArgv.push_back(nullptr);

  std::vector<std::string> lEnvironment;
  // Sharding or filter settings of the parent must not make the child skip the test.
  for (char** lEntry = environ; *lEntry != nullptr; ++lEntry)
    if (std::string_view(*lEntry).substr(0, 6) != "GTEST_") lEnvironment.emplace_back(*lEntry);
  lEnvironment.emplace_back("ZR_CMDLINE_CHILD=1");
  std::vector<char*> lEnvp;
  for (std::string& lEntry : lEnvironment) lEnvp.push_back(lEntry.data());
  lEnvp.push_back(nullptr);

  const std::string lProgram = TZrCmdLine::GetParamStr(0);
  // The child's report would only repeat the verdict; its failures show in the exit status.
  posix_spawn_file_actions_t lActions;
  posix_spawn_file_actions_init(&lActions);
  posix_spawn_file_actions_addopen(&lActions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t lChild = 0;
  const int lSpawned = posix_spawn(&lChild, lProgram.c_str(), &lActions, nullptr, lArgv.data(), lEnvp.data());
  posix_spawn_file_actions_destroy(&lActions);
  ASSERT_EQ(lSpawned, 0);
  int lStatus = 0;
  ASSERT_EQ(waitpid(lChild, &lStatus, 0), lChild);
  ASSERT_TRUE(WIFEXITED(lStatus));
  EXPECT_EQ(WEXITSTATUS(lStatus), 0) << "the child process saw different parameters";
}

TEST_F(TZrCmdLineTest, ParsingWhileTheTextIsReplacedSeesOneWholeText) {
  TZrCmdLine::SetCommandLine("prog a -x");
  std::atomic<bool> lStop{false};
  std::thread lWriter([&] {
    for (int i = 0; i < 2000; ++i) TZrCmdLine::SetCommandLine(i % 2 ? "prog a -x" : "prog bb cc -y dd");
    lStop = true;
  });
  int lMismatches = 0;
  while (!lStop) {
    std::string lValue;
    const std::string lFirst = TZrCmdLine::ParamStr(1);
    if (lFirst != "a" && lFirst != "bb") ++lMismatches;
    TZrCmdLine::FindCmdLineSwitch("x", lValue);
    const int lCount = TZrCmdLine::ParamCount();
    if (lCount != 2 && lCount != 4) ++lMismatches;
  }
  lWriter.join();
  EXPECT_EQ(lMismatches, 0);
}

}  // namespace
