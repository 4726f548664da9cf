// The engine program as a user runs it: usage text, usage errors and the log folder.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "uNxEntry.h"

namespace {

// The usage text after its first two lines ("Usage:" and the program as it was called).
const char* const UsageOptions =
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
    "  -store PATH      - Path to the job store folder.\n"
    "  -max-connections N - Most connections open at once (default: from the file descriptor limit).\n"
    "  -reload-ssl-cert - Reload SSL certificate.\n"
    "  -q               - Silent mode.\n"
    "  -h               - Print usage information.\n";

// Builds the complete expected text, so that the tests can compare standard output by equality.
// Only the second line varies: "orlent" gives "Usage:\n  orlent [Options]\n", and the options
// block follows, whose leading "\n" makes the empty line after it.
std::string UsageOf(const std::string& aProgram) { return "Usage:\n  " + aProgram + " [Options]\n" + UsageOptions; }
// Built from the same path that RunEngine starts the program by. A run started through another
// path prints that path instead and has to be compared with its own UsageOf.
const std::string ExpectedUsage = UsageOf(ORLENT_ENGINE_PATH);

// Points both XDG folders at aHome, so that a run works in the test's temporary folder and not in
// the real home of whoever runs the tests. Runs given the same aHome share that folder and what
// earlier runs left in it.
TProgramRun RunEngine(const TTempDir& aHome, const std::vector<std::string>& aArgs, const std::string& aStdin = "") {
  // A fixed dynamic method switch spares every run the machine's benchmark.
  return RunProgram(ORLENT_ENGINE_PATH, aArgs,
                    {"XDG_DATA_HOME=" + aHome.Path(), "XDG_CONFIG_HOME=" + aHome.Path(), "KV_DYN_METHOD_SWITCH=1"},
                    aStdin);
}

// The stream is a temporary that dies at the end of its statement, so the text is flushed and the
// file closed before the path is returned and handed to a program. An existing file of that name
// is truncated, which lets a loop reuse one name.
std::string WriteText(const TTempDir& aDir, const std::string& aName, const std::string& aText) {
  const std::string path = aDir.File(aName);
  std::ofstream(path, std::ios::binary) << aText;
  return path;
}

// Binary mode keeps line ends as they are in the file, which matters to the test that looks for
// "\r\n". A file that cannot be opened gives an empty string, so the check on its content fails
// instead of throwing.
std::string ReadText(const std::string& aPath) {
  std::ifstream stream(aPath, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// A value switch with the value appended: the parser takes no next parameter that begins with "/" as a value,
// and the test's files have absolute paths.
std::string Appended(const std::string& aSwitch, const std::string& aValue) { return aSwitch + ":" + aValue; }

bool Contains(const std::string& aText, const std::string& aPart) { return aText.find(aPart) != std::string::npos; }

// A port taken by a listening socket for the life of the object.
class TTakenPort {
 public:
  // The zeroed address leaves the port at 0, which makes bind take a free port picked by the
  // system; the number is then read back from the socket. That way the test needs no fixed port
  // that might be in use on the machine.
  TTakenPort() : theSocket(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Covers each local IPv4 address, so a server that tries the same port collides whichever of
    // them it binds to.
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(theSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(theSocket, 1);
    // Read and written by getsockname: it must hold the size of the buffer before the call, or the
    // address would be cut short.
    socklen_t length = sizeof(address);
    ::getsockname(theSocket, reinterpret_cast<sockaddr*>(&address), &length);
    // The address keeps the port in network byte order: 8080 is stored as the bytes 1F 90 and has
    // to be swapped back on a little-endian machine.
    thePort = ntohs(address.sin_port);
  }
  // Closing the socket frees the port, so the object has to outlive the run that is meant to find
  // the port taken.
  ~TTakenPort() { ::close(theSocket); }
  // A copy would close the same descriptor a second time, by when the number may belong to another
  // open file.
  TTakenPort(const TTakenPort&) = delete;
  TTakenPort& operator=(const TTakenPort&) = delete;

  int Port() const { return thePort; }

 private:
  int theSocket;
  int thePort = 0;
};

// What a run whose input file is missing ends with.
std::string MissingInput(const std::string& aPath) { return "Input file \"" + aPath + "\" does not exist!\n"; }

}  // namespace

// Asking for help wins over whatever else is given: no configuration is demanded, -q does not hide
// the text and -s does not start a server. "/h" and "-H" also pin down the second switch prefix
// and that the case of the letter does not matter.
TEST(OrlentEngine, HelpPrintsTheUsageTextAndSucceedsEvenWithoutConfig) {
  TTempDir home;
  for (const auto& args : std::vector<std::vector<std::string>>{{"-h"}, {"/h"}, {"-q", "-h"}, {"-s", "-H"}}) {
    const TProgramRun run = RunEngine(home, args);
    EXPECT_EQ(run.theExitCode, 0) << args[0];
    EXPECT_EQ(run.theStdout, ExpectedUsage) << args[0];
    EXPECT_EQ(run.theStderr, "") << args[0];
  }
  // Called by another name, the text names the program so.
  const std::string lLink = home.Path() + "/orlent";
  // The program must print the link it was called by and not the file behind it. The target has to
  // be an absolute path, since a relative one would be resolved from the temporary folder that
  // holds the link.
  std::filesystem::create_symlink(ORLENT_ENGINE_PATH, lLink);
  const TProgramRun lLinked =
      RunProgram(lLink, {"-h"}, {"XDG_DATA_HOME=" + home.Path(), "XDG_CONFIG_HOME=" + home.Path()});
  EXPECT_EQ(lLinked.theStdout, UsageOf(lLink));
  std::ostringstream printed;
  // The same text is reached without starting a process: the function writes to the stream it is
  // given and takes the program name as a parameter.
  NxPrintUsage(printed, "orlent");
  EXPECT_EQ(printed.str(), UsageOf("orlent"));
}

// The configuration is asked for before the input: with no arguments both are lacking, yet the
// message names just the config file. The test creates no config.json, and its absence goes
// unreported because the missing -i already ends the run.
TEST(OrlentEngine, MissingRequiredSwitchesAreUsageErrors) {
  TTempDir home;
  struct TCase {
    std::vector<std::string> theArgs;
    std::string theMessage;
  };
  for (const TCase& c :
       {TCase{{}, "No config file specified!\n"}, TCase{{"-q"}, "No config file specified!\n"},
        TCase{{"-c", "config.json"}, "Input file must be specified in command line mode!\n"},
        TCase{{"-c:config.json", "-o", "out.json"}, "Input file must be specified in command line mode!\n"}}) {
    const TProgramRun run = RunEngine(home, c.theArgs);
    // The exit codes tell the stages apart in these tests: 0 after the help text, 1 for wrong
    // switches, 3 for an input file that is not there, 4 for an error while setting up or
    // starting.
    EXPECT_EQ(run.theExitCode, 1);
    EXPECT_EQ(run.theStderr, c.theMessage);
    EXPECT_EQ(run.theStdout, ExpectedUsage);  // and no wait for ENTER
  }
}

// Even a run that does no more than print the help creates its folder, below XDG_DATA_HOME.
TEST(OrlentEngine, LogsIntoTheDataFolderOfTheUser) {
  TTempDir home;
  const TProgramRun run = RunEngine(home, {"-q", "-h"});
  // Stops here on failure, since the folder says nothing about a run that went wrong earlier.
  ASSERT_EQ(run.theExitCode, 0);
  EXPECT_TRUE(std::filesystem::is_directory(home.File("Brisold/OrlentEngine")));
}

TEST(OrlentEngine, DataFolderThatCannotBeCreatedEndsWithExitCode4NamingIt) {
  // Nobody can create a folder in /proc, not even root, so the failure does not depend on the
  // rights of the user who runs the tests.
  const std::string home = "/proc/orlent-no-such-folder";
  const TProgramRun run = RunProgram(ORLENT_ENGINE_PATH, {"-q", "-h"}, {"XDG_DATA_HOME=" + home});
  EXPECT_EQ(run.theExitCode, 4);
  EXPECT_NE(run.theStderr.find("Cannot create application data directory: " + home + "/Brisold/OrlentEngine/"),
            std::string::npos)
      << run.theStderr;
  // The help asked for by -h is not printed: the data folder is set up first, and its failure ends
  // the program before the usage text.
  EXPECT_EQ(run.theStdout, "");
}

// Warnings do not stop the run, which goes on to the missing input file and exit code 3. They do
// not follow the order of the command line either: the results limit is given last and reported
// first. "Cost" is refused for its capital letter, as the accepted name is "cost".
TEST(OrlentEngine, SwitchWarningsGoToStandardErrorOneLineEach) {
  TTempDir home;
  const std::string config = WriteText(home, "c.json", "{\"version\":3}");
  const TProgramRun run = RunEngine(
      home, {"-q", Appended("-c", config), "-i", "i.json", "-bsc", "Cost", "-max-results-per-material", "lots"});
  EXPECT_EQ(run.theExitCode, 3);
  EXPECT_EQ(run.theStderr,
            "Failed to parse maximum number of results per material group. Using maximum.\n"
            "Warning: Unknown best solution criteria \"Cost\"! Using \"optimal\".\n" +
                MissingInput("i.json"));
}

// A switch the run would not read, or a limit it cannot keep, stops the program before anything runs; the
// message is on standard error also when silent, the usage text on standard output.
TEST(OrlentEngine, ConflictingOrInvalidSwitchesAreUsageErrors) {
  TTempDir home;
  const std::string config = WriteText(home, "c.json", "{\"version\":3}");
  // A folder passed as the configuration exists but cannot be read as a file, which must give
  // another message than a path that is missing.
  const std::string folder = home.File("folder");
  std::filesystem::create_directory(folder);
  const std::string locked = WriteText(home, "locked.json", "{}");
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  const bool lockHolds = !std::ifstream(locked).is_open();  // not so for a privileged user
  const std::string missing = home.File("missing.json");
  const std::string c = Appended("-c", config);
  struct TCase {
    std::vector<std::string> theArgs;
    std::string theMessage;
  };
  // Several faults are reported in one run, one line each. An unknown switch takes no value, so
  // "--tl 5" leaves "5" as a second fault. "-I" counts as a repeated "-i", and an empty -c value
  // as none at all. A number out of range and text that is no number have separate messages: "-cl
  // 0" is below the minimum, while "-cl:-1" fails to parse because the count is unsigned. 1000001
  // is the first value above the connection limit.
  std::vector<TCase> cases{
      {{"-s", "-i", "i.json"}, "Switch -i is not used in server mode!\n"},
      {{"-s", "-p", "1", "-o", "out.json", "-tl", "5"},
       "Switch -o is not used in server mode!\nSwitch -tl is not used in server mode!\n"},
      {{c, "-i", "i.json", "-p", "8080"}, "Switch -p is used only in server mode (-s)!\n"},
      {{c, "-i", "i.json", "-store:/tmp/store"}, "Switch -store is used only in server mode (-s)!\n"},
      {{c, "-i", "i.json", "-max-connections", "5"}, "Switch -max-connections is used only in server mode (-s)!\n"},
      {{"-s", "-p", "1", "-max-connections", "0"}, "-max-connections must be a whole number from 1 to 1000000!\n"},
      {{"-s", "-p", "1", "-max-connections:many"}, "-max-connections must be a whole number from 1 to 1000000!\n"},
      {{"-s", "-p", "1", "-max-connections", "1000001"},
       "-max-connections must be a whole number from 1 to 1000000!\n"},
      {{c, "-i", "i.json", "-x"}, "Unknown switch \"-x\"!\n"},
      {{c, "-i", "i.json", "--tl", "5"}, "Unknown switch \"--tl\"!\nUnexpected parameter \"5\"!\n"},
      {{c, "-i", "i.json", "/quiet"}, "Unknown switch \"/quiet\"!\n"},
      {{c, "-i", "i.json", "i2.json"}, "Unexpected parameter \"i2.json\"!\n"},
      {{c, "-i", "i.json", "-I", "i2.json"}, "Switch -i is given more than once!\n"},
      {{c, "-i", "i.json", "-tl", "-1"}, "Maximum optimization time must be at least 1 second!\n"},
      {{c, "-i", "i.json", "-tl:0"}, "Maximum optimization time must be at least 1 second!\n"},
      {{c, "-i", "i.json", "-tl", "x"}, "Failed to parse maximum optimization time!\n"},
      {{c, "-i", "i.json", "-tl"}, "Failed to parse maximum optimization time!\n"},
      {{c, "-i", "i.json", "-cl", "0"}, "Maximum combination count must be at least 1!\n"},
      {{c, "-i", "i.json", "-cl", "many"}, "Failed to parse maximum combination count!\n"},
      {{c, "-i", "i.json", "-cl:-1", "-tl:2147483648"},
       "Failed to parse maximum combination count!\nFailed to parse maximum optimization time!\n"},
      {{"-c", "", "-i", "i.json"}, "No config file specified!\n"},
      {{Appended("-c", missing), "-i", "i.json"}, "Config file \"" + missing + "\" doesn't exist!\n"},
      {{Appended("-c", folder), "-i", "i.json"}, "Config file \"" + folder + "\" cannot be read: Is a directory.\n"},
      {{"-s", "-p", "1", Appended("-c", missing)}, "Config file \"" + missing + "\" doesn't exist!\n"},
      {{"-reload-ssl-cert", "-x"}, "Unknown switch \"-x\"!\n"},
      // A port the server cannot listen on as given, wrapped into range or left to the system to pick.
      {{"-s", "-p", "70000"}, "Server port must be between 1 and 65535!\n"},
      {{"-s", "-p:65536"}, "Server port must be between 1 and 65535!\n"},
      {{"-s", "-p", "-1"}, "Server port must be between 1 and 65535!\n"},
      {{"-s", "-p", "0"}, "Server port must be between 1 and 65535!\n"},
      {{"-s", "-p", "99999999999999999999999"}, "Server port must be between 1 and 65535!\n"},
  };
  // If the test itself could open the locked file, the engine could too and would go past the
  // expected message, so the case is added just when the lock works.
  if (lockHolds)
    cases.push_back({{Appended("-c", locked), "-i", "i.json"},
                     "Config file \"" + locked + "\" cannot be read: Permission denied.\n"});
  for (const TCase& testCase : cases) {
    // Both rounds share the same expectations, because -q must not change what a usage error
    // prints.
    for (const bool silent : {false, true}) {
      std::vector<std::string> args = testCase.theArgs;
      // Goes to the front because some cases end in a switch without its value: after a trailing
      // "-tl", an added "-q" would stand where the value is looked for.
      if (silent) args.insert(args.begin(), "-q");
      SCOPED_TRACE(::testing::PrintToString(args));
      const TProgramRun run = RunEngine(home, args);
      EXPECT_EQ(run.theExitCode, 1);
      EXPECT_EQ(run.theStderr, testCase.theMessage);
      EXPECT_EQ(run.theStdout, ExpectedUsage);  // and no wait for ENTER
    }
  }
}

TEST(OrlentEngine, AConfigFileThatFailsToLoadEndsWithExitCode4AndItsMessage) {
  TTempDir home;
  struct TCase {
    std::string theText;
    std::string theError;
  };
  // The second text is valid JSON but no object, so parsing passes and the load still fails. The
  // expected line begins with the name of the exception's class, which differs between the cases,
  // followed by its message.
  for (const TCase& c : {TCase{"{\"version\":3,\"profiles\":[{\"limits\":{\"single\":{\"maxTime\":{\"enabled\":true,"
                               "\"limit\":0}}}}]}",
                               "Exception: single.maxTime must be positive when enabled."},
                         TCase{"[]", "EConvertError: Configuration must be a valid JSON object."},
                         TCase{"{\"version\":3,\"internals\":{\"priority\":{\"optionalBelow\":\"2\"}}}",
                               "Exception: internals.priority.optionalBelow must be a non-negative integer (0 = "
                               "optional pieces disabled)."}}) {
    SCOPED_TRACE(c.theText);
    const std::string config = WriteText(home, "config.json", c.theText);
    const TProgramRun run = RunEngine(home, {Appended("-c", config), "-i", "input.json"});
    EXPECT_EQ(run.theExitCode, 4);
    EXPECT_EQ(run.theStderr, c.theError + "\n");
    // Without -q the program asks for ENTER before it ends. The run can finish because RunEngine
    // hands over an empty standard input, and the usage text is absent since this is no usage
    // error.
    EXPECT_EQ(run.theStdout, "Press ENTER to continue...\n");

    // Silent: the message is in the log and on standard error, and nothing else is printed.
    const TProgramRun silent = RunEngine(home, {"-q", Appended("-c", config), "-i", "input.json"});
    EXPECT_EQ(silent.theExitCode, 4);
    EXPECT_EQ(silent.theStdout, "");
    EXPECT_EQ(silent.theStderr, c.theError + "\n");
    // The log is searched and not compared, so other entries in it do no harm. The match takes in
    // the "]: " before the message and the "\r\n" behind it, so the message must end its line.
    EXPECT_TRUE(Contains(ReadText(home.File("Brisold/OrlentEngine/Log.txt")), "]: " + c.theError + "\r\n"));
  }
}

// The counterpart to the failing loads: the input file is missing there too, yet they end with 4,
// so the configuration is loaded before the input is looked for. Exit code 3 here proves that the
// load went through.
TEST(OrlentEngine, AConfigurationThatLoadsLeadsOnToTheRun) {
  TTempDir home;
  const std::string config = WriteText(home, "config.json", "{\"version\":3,\"profiles\":[]}");
  const TProgramRun run = RunEngine(home, {Appended("-c", config), "-i", "input.json"});
  EXPECT_EQ(run.theExitCode, 3);
  EXPECT_EQ(run.theStderr, MissingInput("input.json"));
}

// In server mode the -c file gives only the statistics settings; one that is no configuration leaves them off.
TEST(OrlentEngine, ServerModeRunsOnTheDefaultsWhateverTheConfigFileHolds) {
  TTempDir home;
  const std::string config = WriteText(home, "config.json", "not a configuration");
  // A taken port ends the server at its start, after the configuration has been set up.
  const TTakenPort taken;
  const std::string port = std::to_string(taken.Port());
  const TProgramRun run = RunEngine(home, {"-s", "-p", port, Appended("-c", config)});
  // The file's text is not even JSON, but the run gets as far as opening the port, so the exit
  // code comes from the server's start and not from the configuration.
  EXPECT_EQ(run.theExitCode, 4);
  // Printed although -c names an existing file, since server mode does not take its settings from
  // there.
  EXPECT_TRUE(Contains(run.theStdout, "Config file not specified! Using defaults.\n")) << run.theStdout;
  EXPECT_TRUE(Contains(run.theStderr, "Failed to start the server!\n")) << run.theStderr;
  EXPECT_TRUE(Contains(run.theStderr, "EInvalidOpException: Failed to start the server at port " + port + ": "))
      << run.theStderr;
}

// Each unknown unit falls back to a fixed one and gives a warning of its own, in the order of the
// switches. "-wu t" is known and adds no line, which shows that a valid switch among bad ones is
// still accepted.
TEST(OrlentEngine, UnknownUnitSwitchesWarnAndTheRunGoesOn) {
  TTempDir home;
  const std::string config = WriteText(home, "config.json", "{\"version\":3}");
  const TProgramRun run = RunEngine(home, {"-q", Appended("-c", config), "-i", "input.json", "-lu", "ft", "-fu", "ha",
                                           "-au", "grad", "-tu", "w", "-wu", "t"});
  EXPECT_EQ(run.theExitCode, 3);
  EXPECT_EQ(run.theStderr,
            "Warning: Unknown length units \"ft\"! Using mm.\n"
            "Warning: Unknown field units \"ha\"! Using mm\u00b2.\n"
            "Warning: Unknown angle units \"grad\"! Using radians.\n"
            "Warning: Unknown time units \"w\"! Using seconds.\n"  // "t" is tons
                + MissingInput("input.json"));
}

// The values sit on the edges of the ranges: 18446744073709551615 is the largest 64-bit unsigned
// number and one more is refused; 2147483647 is the largest 32-bit signed number, and -2147483649
// lies one below the smallest. A leading "+" is allowed, trailing letters or a lone "-" are not.
TEST(OrlentEngine, NumericSwitchesAreStrictDecimalsWithinTheirRange) {
  TTempDir home;
  const std::string config = WriteText(home, "c.json", "{\"version\":3}");
  struct TCase {
    std::string theArg;      // the value appended, so that a negative value is not taken for a switch
    std::string theMessage;  // empty: the value is accepted
  };
  const std::string combinations = "Failed to parse maximum combination count!\n";
  const std::string time = "Failed to parse maximum optimization time!\n";
  const std::string results = "Failed to parse maximum number of results per material group. Using maximum.\n";
  for (const TCase& c :
       {TCase{"-cl:18446744073709551615", ""}, TCase{"-cl:18446744073709551616", combinations},
        TCase{"-cl:-1", combinations}, TCase{"-cl:+7", ""}, TCase{"-cl:7x", combinations}, TCase{"-tl:2147483647", ""},
        TCase{"-tl:2147483648", time}, TCase{"-tl:99999999999999999999999", time}, TCase{"-tl:-", time},
        TCase{"-max-results-per-material:2147483647", ""}, TCase{"-max-results-per-material:-2147483649", results}}) {
    SCOPED_TRACE(c.theArg);
    const TProgramRun run = RunEngine(home, {"-q", Appended("-c", config), "-i", "i.json", c.theArg});
    // A limit that is no number is a usage error; the results switch falls back to its maximum.
    const bool usageError = !c.theMessage.empty() && c.theMessage != results;
    // "-cl:7x" gives 1 and its message alone. The results limit -2147483649 gives 3: its message
    // comes first, then the line on the missing input, as for an accepted value.
    EXPECT_EQ(run.theExitCode, usageError ? 1 : 3);
    EXPECT_EQ(run.theStderr, c.theMessage + (usageError ? "" : MissingInput("i.json")));
  }
}
