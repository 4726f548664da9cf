// The engine program as a user runs it: usage text, usage errors and the log folder.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "uNxEntry.h"

namespace {

const char* const ExpectedUsage =
    "Usage:\n"
    "  OrlentEngine.exe [Options]\n"
    "\n"
    "General options:\n"
    "  -c <config.json> - Configuration file.\n"
    "  -i <input.json>  - Input data for command line mode (excludes -s).\n"
    "  -o <output.json> - Write results to specified output JSON file (used only in command line mode).\n"
    "  -s               - Server mode (excludes -i and -o).\n"
    "\n"
    "Default unit options:\n"
    "  -lu {mm|cm|in|um}                - Selects length units for results.\n"
    "  -fu {sqmm|sqcm|sqm|sqin|sqft}    - Selects field units for results.\n"
    "  -au {deg|rad}                    - Selects angle units for results.\n"
    "  -tu {s|m|h|d}                    - Selects time units for results.\n"
    "  -wu {kg|g|mg|t|oz|lb|sht|st|toz} - Selects weight units for results.\n"
    "\n"
    "Optimization options:\n"
    "  -bsc {optimal|smallestSheetArea|smallestWasteArea|productionTime|cost}\n"
    "                                         - Best solution criteria.\n"
    "  -ao                                    - Allow usage of more standard size stock items than available.\n"
    "  -cl <max combination count>            - Maximumum combination count.\n"
    "  -tl <max optimization time in seconds> - Maximumum optimization time.\n"
    "  -max-results-per-material <MAX>        - Maximum limit of results per material group.\n"
    "\n"
    "Server mode options:\n"
    "  -p PORT          - HTTP port to listen on.\n"
    "  -cert PATH       - Path to SSL certificate file.\n"
    "  -key PATH        - Path to SSL private key file.\n"
    "  -reload-ssl-cert - Reload SSL certificate.\n"
    "  -q               - Silent mode.\n"
    "  -h               - Print usage information.\n";

TProgramRun RunEngine(const TTempDir& aHome, const std::vector<std::string>& aArgs, const std::string& aStdin = "") {
  return RunProgram(ORLENT_ENGINE_PATH, aArgs, {"XDG_DATA_HOME=" + aHome.Path(), "XDG_CONFIG_HOME=" + aHome.Path()},
                    aStdin);
}

}  // namespace

TEST(OrlentEngine, HelpPrintsTheUsageTextAndSucceedsEvenWithoutConfig) {
  TTempDir home;
  for (const auto& args : std::vector<std::vector<std::string>>{{"-h"}, {"/h"}, {"-q", "-h"}, {"-s", "-H"}}) {
    const TProgramRun run = RunEngine(home, args);
    EXPECT_EQ(run.theExitCode, 0) << args[0];
    EXPECT_EQ(run.theStdout, ExpectedUsage) << args[0];
    EXPECT_EQ(run.theStderr, "") << args[0];
  }
  std::ostringstream printed;
  NxPrintUsage(printed);
  EXPECT_EQ(printed.str(), ExpectedUsage);
}

TEST(OrlentEngine, MissingRequiredSwitchesAreUsageErrors) {
  TTempDir home;
  struct TCase {
    std::vector<std::string> theArgs;
    std::string theMessage;
  };
  for (const TCase& c : {TCase{{}, "No config file specified!\n"},
                         TCase{{"-q"}, "No config file specified!\n"},
                         TCase{{"-c", "config.json"}, "Input file must be specified in command line mode!\n"},
                         TCase{{"-c:config.json", "-o", "out.json"}, "Input file must be specified in command line mode!\n"}}) {
    const TProgramRun run = RunEngine(home, c.theArgs);
    EXPECT_EQ(run.theExitCode, 1);
    EXPECT_EQ(run.theStderr, c.theMessage);
    EXPECT_EQ(run.theStdout, ExpectedUsage);  // and no wait for ENTER
  }
}

TEST(OrlentEngine, LogsIntoTheDataFolderOfTheUser) {
  TTempDir home;
  const TProgramRun run = RunEngine(home, {"-q", "-h"});
  ASSERT_EQ(run.theExitCode, 0);
  EXPECT_TRUE(std::filesystem::is_directory(home.File("Brisold/OrlentEngine")));
}

TEST(OrlentEngine, DataFolderThatCannotBeCreatedEndsWithExitCode4NamingIt) {
  const std::string home = "/proc/orlent-no-such-folder";
  const TProgramRun run = RunProgram(ORLENT_ENGINE_PATH, {"-q", "-h"}, {"XDG_DATA_HOME=" + home});
  EXPECT_EQ(run.theExitCode, 4);
  EXPECT_NE(run.theStderr.find("Cannot create application data directory: " + home + "/Brisold/OrlentEngine/"),
            std::string::npos)
      << run.theStderr;
  EXPECT_EQ(run.theStdout, "");
}

TEST(OrlentEngine, SwitchWarningsGoToStandardErrorOneLineEach) {
  TTempDir home;
  const TProgramRun run =
      RunEngine(home, {"-q", "-c", "c.json", "-i", "i.json", "-bsc", "Cost", "-cl", "many", "-tl", "x",
                       "-max-results-per-material", "lots"});
  EXPECT_NE(run.theStderr.find("Warning: Unknown best solution criteria \"Cost\"! Using \"optimal\".\n"),
            std::string::npos);
  EXPECT_NE(run.theStderr.find("Failed to parse maximum combination count!\n"), std::string::npos);
  EXPECT_NE(run.theStderr.find("Failed to parse maximum optimization time!\n"), std::string::npos);
  EXPECT_NE(run.theStderr.find("Failed to parse maximum number of results per material group. Using maximum.\n"),
            std::string::npos);
}
