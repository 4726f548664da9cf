// The engine program running command-line jobs end to end: the output document on standard output or in a file,
// the console's progress and statistics, switch warnings with the run going on, the exit codes of inputs that
// fail to load and of a configuration that is not JSON, the empty result. Every output goes through the layout
// checker against the input it was made for.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Driver/uDmNxCommon.h"
#include "Json/uKvJsonText.h"
#include "Layout/uLayoutChecker.h"
#include "Layout/uLayoutCutRules.h"
#include "support/CabinetJob.h"
#include "support/LayoutFixture.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "support/VelmarRefusedJobs.h"
#include "uNxOutputCheck.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool cSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool cSanitized = true;
#else
constexpr bool cSanitized = false;
#endif
#else
constexpr bool cSanitized = false;
#endif

using CabinetJob::cConfig;
using CabinetJob::cInput;

class OrlentEngineRun : public testing::Test {
 protected:
  OrlentEngineRun() {
    theConfig = Write("config.json", cConfig);
    theInput = Write("input.json", cInput);
  }

  std::string Write(const std::string& aName, const std::string& aText) const {
    const std::string lPath = theHome.File(aName);
    std::ofstream(lPath, std::ios::binary) << aText;
    return lPath;
  }
  static std::string Read(const std::string& aPath) {
    std::ifstream lStream(aPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(lStream), std::istreambuf_iterator<char>()};
  }
  // The example configuration's tries with limits of 60 s per sheet and 120 s in all. The jobs of these tests end
  // on their own well within the example's 2 s per sheet on an idle machine; on a loaded one (the sanitizer build,
  // the tests in parallel) the example's own limits could cut a run short and leave pieces out.
  std::string RoomyExampleConfig() const {
    std::string lText = Read(std::string(ORLENT_EXAMPLES_DIR) + "/config.json");
    for (const auto& [lFrom, lTo] :
         {std::pair{"\"limit\": 2 }", "\"limit\": 60 }"}, std::pair{"\"limit\": 4 }", "\"limit\": 120 }"},
          std::pair{"\"limit\": 6 }", "\"limit\": 120 }"}}) {
      const std::size_t lAt = lText.find(lFrom);
      if (lAt != std::string::npos) lText.replace(lAt, std::string(lFrom).size(), lTo);
    }
    return Write("roomy-config.json", lText);
  }
  // Absolute paths go appended: the parser takes no next parameter beginning with "/" as a value.
  static std::string Appended(const std::string& aSwitch, const std::string& aValue) { return aSwitch + ":" + aValue; }

  TProgramRun Run(std::vector<std::string> aArgs) const {
    return RunProgram(
        ORLENT_ENGINE_PATH, aArgs,
        {"XDG_DATA_HOME=" + theHome.Path(), "XDG_CONFIG_HOME=" + theHome.Path(), "KV_DYN_METHOD_SWITCH=1"});
  }
  // The program started by the shell after aSetup (limits, redirections) with aArgs.
  TProgramRun RunInShell(const std::string& aSetup, std::vector<std::string> aArgs) const {
    std::vector<std::string> lArgs{"-c", aSetup + "; exec \"$0\" \"$@\"", ORLENT_ENGINE_PATH};
    lArgs.insert(lArgs.end(), aArgs.begin(), aArgs.end());
    return RunProgram(
        "/bin/sh", lArgs,
        {"XDG_DATA_HOME=" + theHome.Path(), "XDG_CONFIG_HOME=" + theHome.Path(), "KV_DYN_METHOD_SWITCH=1"});
  }
  TProgramRun RunJob(std::vector<std::string> aExtra = {}, bool aSilent = true) const {
    std::vector<std::string> lArgs;
    if (aSilent) lArgs.push_back("-q");
    lArgs.push_back(Appended("-c", theConfig));
    lArgs.push_back(Appended("-i", theInput));
    lArgs.insert(lArgs.end(), aExtra.begin(), aExtra.end());
    return Run(lArgs);
  }

  // The document is one JSON object with the members in their order, and its layouts are sound.
  static void ExpectSoundOutput(const std::string& aText, const std::string& aInput = cInput) {
    ASSERT_FALSE(aText.empty());
    EXPECT_NE(aText.substr(0, 3), "\xEF\xBB\xBF");
    TKvJson lDocument;
    ASSERT_NO_THROW(lDocument = TKvJsonText::Parse(aText)) << aText;
    ASSERT_TRUE(lDocument.is_object());
    std::vector<std::string> lKeys;
    for (const auto& lItem : lDocument.items()) lKeys.push_back(lItem.key());
    EXPECT_EQ(lKeys, (std::vector<std::string>{"version", "applicationVersion", "optimizationDate",
                                               "optimizationTimeMs", "defaultUnits", "statistics", "cuttings"}));
    EXPECT_FALSE(lDocument["cuttings"].empty());
    EXPECT_TRUE(std::regex_match(lDocument["optimizationDate"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
    const TLayoutFixture lFixture(aInput);
    const std::vector<TLayoutFault> lFaults = CheckOutputJson(lFixture.Module(), aText);
    EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults);
  }

  TTempDir theHome;
  std::string theConfig;
  std::string theInput;
};

}  // namespace

TEST_F(OrlentEngineRun, SilentJobPrintsOnlyTheOutputDocument) {
  const TProgramRun lRun = RunJob();
  EXPECT_EQ(lRun.theExitCode, 0);
  EXPECT_EQ(lRun.theStderr, "");
  ExpectSoundOutput(lRun.theStdout);
  EXPECT_EQ(lRun.theStdout.find('\n'), std::string::npos);  // one compact object, nothing else
}

TEST_F(OrlentEngineRun, OutputFileTakesTheDocumentAndStandardOutputStaysEmpty) {
  const std::string lOutput = theHome.File("out.json");
  const TProgramRun lRun = RunJob({Appended("-o", lOutput)});
  EXPECT_EQ(lRun.theExitCode, 0);
  EXPECT_EQ(lRun.theStdout, "");
  EXPECT_EQ(lRun.theStderr, "");
  ExpectSoundOutput(Read(lOutput));
}

TEST_F(OrlentEngineRun, ConsoleShowsProgressDoneStatisticsAndPerformance) {
  const std::string lOutput = theHome.File("out.json");
  const TProgramRun lRun = RunJob({Appended("-o", lOutput)}, false);
  EXPECT_EQ(lRun.theExitCode, 0);
  const std::string& lText = lRun.theStdout;
  EXPECT_EQ(lText.rfind("Optimizing...\r", 0), 0u) << lText;
  for (const std::string& lPart :
       {"Done." + std::string(30, ' ') + "\n2D Statistics:\n", std::string("  Total field      : "),
        std::string(" mm\u00b2\n"), std::string("\n1D Statistics:\n"), std::string("  Used stock items : "),
        std::string("  Used pieces      : 16\n  Left pieces      : 0\n"), std::string("  Optimization time: ")})
    EXPECT_NE(lText.find(lPart), std::string::npos) << lPart << "\n" << lText;
  EXPECT_TRUE(std::regex_search(lText, std::regex(R"(  Performance      : \d+\.\d\d variants per second\n)"))) << lText;
  EXPECT_TRUE(lText.ends_with("variants per second\nPress ENTER to continue...\n")) << lText;
  ExpectSoundOutput(Read(lOutput));

  // Centimetres: the tables and the document's units follow the switch.
  const TProgramRun lCm = RunJob({Appended("-o", lOutput), "-lu", "cm"}, false);
  EXPECT_EQ(lCm.theExitCode, 0);
  EXPECT_NE(lCm.theStdout.find(" cm\u00b2\n"), std::string::npos) << lCm.theStdout;
  EXPECT_EQ(TKvJsonText::Parse(Read(lOutput))["defaultUnits"]["length"], "cm");
}

TEST_F(OrlentEngineRun, SwitchWarningsLeaveTheRunGoingOn) {
  const TProgramRun lRun = RunJob({"-bsc", "Cost", "-lu", "ft", "-wu", "pounds", "-max-results-per-material", "x"});
  EXPECT_EQ(lRun.theExitCode, 0);
  EXPECT_EQ(lRun.theStderr,
            "Failed to parse maximum number of results per material group. Using maximum.\n"
            "Warning: Unknown best solution criteria \"Cost\"! Using \"optimal\".\n"
            "Warning: Unknown length units \"ft\"! Using mm.\n"
            "Warning: Unknown weight units \"pounds\"! Using kilograms.\n");
  ExpectSoundOutput(lRun.theStdout);
}

TEST_F(OrlentEngineRun, AnInputThatFailsToLoadEndsWithExitCode3AndItsMessage) {
  struct TCase {
    std::string theName;
    std::string theText;  // empty: the file is missing
    std::string theMessage;
  };
  const std::string lMissing = theHome.File("missing.json");
  const std::string lNotJson = theHome.File("notjson.json");
  const std::string lBadEntry = theHome.File("badentry.json");
  const std::string lBadPiece = theHome.File("badpiece.json");
  std::string lPieceText = cInput;
  lPieceText.replace(lPieceText.find("\"quantity\": 6"), 13, "\"quantity\": 0");
  const std::string lBadOutline = theHome.File("badoutline.json");
  const std::string lOutlineText =
      R"({"defaultUnits": {"length": "mm"},
          "devices": [{"id": 1, "title": "Router", "materialKind": "2d", "canCutAnyShapes": true}],
          "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1}],
          "stock": [{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 1}],
          "pieces": [{"id": 7, "materialId": 10, "quantity": 1, "shapeType": "any",
                      "shape": {"format": "svg-path", "path": "M0,0 Lx"}}]})";
  for (const TCase& c :
       {TCase{lMissing, "", "Input file \"" + lMissing + "\" does not exist!"},
        TCase{lNotJson, "cabinets, please", "Input file \"" + lNotJson + "\": "},
        TCase{lBadEntry, R"({"pieces": [42]})",
              "Input file \"" + lBadEntry + "\": pieces[0]: Array entry 0 must be a JSON object."},
        TCase{lBadPiece, lPieceText,
              "Input file \"" + lBadPiece + "\": pieces[0] (id 1): Piece (id: 1) quantity must be greater than zero!"},
        TCase{lBadOutline, lOutlineText,
              "Input file \"" + lBadOutline +
                  "\": pieces[0] (id 7): shape: Invalid path data at position 7: number expected."}}) {
    SCOPED_TRACE(c.theName);
    if (!c.theText.empty()) Write(std::filesystem::path(c.theName).filename().string(), c.theText);
    const TProgramRun lRun = Run({"-q", Appended("-c", theConfig), Appended("-i", c.theName)});
    EXPECT_EQ(lRun.theExitCode, 3);
    EXPECT_EQ(lRun.theStdout, "");  // no output document: nothing after the load ran
    EXPECT_EQ(lRun.theStderr.rfind(c.theMessage, 0), 0u) << lRun.theStderr;
    EXPECT_EQ(std::count(lRun.theStderr.begin(), lRun.theStderr.end(), '\n'), 1) << lRun.theStderr;

    // On the console the message is the same, and the program waits for ENTER as after every run.
    const TProgramRun lConsole = Run({Appended("-c", theConfig), Appended("-i", c.theName)});
    EXPECT_EQ(lConsole.theExitCode, 3);
    EXPECT_EQ(lConsole.theStderr, lRun.theStderr);
    EXPECT_EQ(lConsole.theStdout, "Press ENTER to continue...\n");
  }
}

TEST_F(OrlentEngineRun, AConfigurationThatIsNotJsonEndsWithExitCode4) {
  const std::string lConfig = Write("bad-config.json", "profiles: quick");
  const TProgramRun lRun = Run({Appended("-c", lConfig), Appended("-i", theInput)});
  EXPECT_EQ(lRun.theExitCode, 4);
  EXPECT_EQ(lRun.theStderr, "EConvertError: Configuration must be a valid JSON object.\n");
  EXPECT_EQ(lRun.theStdout, "Press ENTER to continue...\n");
}

// Large-stock settings of the sheet-order search outside their ranges end the program before any optimisation
// (exit code 4) with the setting's message on standard error; an area that once overflowed its conversion among them.
TEST_F(OrlentEngineRun, SheetOrderSearchSettingsOutOfRangeEndWithExitCode4) {
  const std::pair<const char*, const char*> lCases[] = {
      {R"("largeStockArea": 1e300)",
       "Exception: internals.sheetOrderSearch.largeStockArea must be a finite area in m2 between 0 and 100000000.\n"},
      {R"("largeStockMinimumUse": 150)",
       "Exception: internals.sheetOrderSearch.largeStockMinimumUse must be a percentage between 0 and 100.\n"},
  };
  for (const auto& [lSetting, lMessage] : lCases) {
    SCOPED_TRACE(lSetting);
    const std::string lConfig = Write(
        "search-config.json", std::string(R"({"version": 3, "internals": {"sheetOrderSearch": {)") + lSetting + "}}}");
    const TProgramRun lRun = Run({"-q", Appended("-c", lConfig), Appended("-i", theInput)});
    EXPECT_EQ(lRun.theExitCode, 4);
    EXPECT_EQ(lRun.theStderr, lMessage);
    EXPECT_EQ(lRun.theStdout, "");
  }
}

// No result: the console says so, and the output has the header and, when there are pieces, the statistics that
// count every one of them as left.
TEST_F(OrlentEngineRun, ARunWithoutAResultSaysSoAndCountsEveryPieceAsLeft) {
  struct TCase {
    const char* theName;
    std::string theInput;
    std::string theStatistics;  // empty: none
  };
  for (const TCase& c : {TCase{"no pieces", R"({"devices": [], "materials": [], "stock": [], "pieces": []})", ""},
                         TCase{"every piece larger than the stock", R"({
          "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
          "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1}],
          "stock": [{"id": 100, "materialId": 10, "length": 1000, "width": 1000, "quantity": 2}],
          "pieces": [{"id": 1, "materialId": 10, "length": 2000, "width": 1500, "quantity": 2},
                     {"id": 2, "materialId": 10, "length": 1200, "width": 1100, "quantity": 1}]})",
                               R"({"usedPieceCount": 0, "leftPieceCount": 3,
                  "leftPieces": [{"pieceId": 1, "quantity": 2}, {"pieceId": 2, "quantity": 1}]})"}}) {
    SCOPED_TRACE(c.theName);
    const std::string lInput = Write("no-result.json", c.theInput);
    const std::string lOutput = theHome.File("out.json");
    const TProgramRun lRun = Run({Appended("-c", theConfig), Appended("-i", lInput), Appended("-o", lOutput)});
    EXPECT_EQ(lRun.theExitCode, 0);
    EXPECT_NE(lRun.theStdout.find("Done." + std::string(30, ' ') + "\nNo results found!\n"), std::string::npos)
        << lRun.theStdout;
    const TKvJson lDocument = TKvJsonText::Parse(Read(lOutput));
    std::vector<std::string> lKeys;
    for (const auto& lItem : lDocument.items()) lKeys.push_back(lItem.key());
    std::vector<std::string> lExpected{"version", "applicationVersion", "optimizationDate", "optimizationTimeMs",
                                       "defaultUnits"};
    if (!c.theStatistics.empty()) {
      lExpected.push_back("statistics");
      EXPECT_EQ(lDocument["statistics"], TKvJson::parse(c.theStatistics));
    }
    EXPECT_EQ(lKeys, lExpected);
  }
}

// Pieces that do not fit on the stock left, one larger than every stock item, one of a material without stock:
// the run succeeds, and the output counts the pieces placed and left as the console does and lists those left.
TEST_F(OrlentEngineRun, AShortPlanSaysWhichPiecesItLeaves) {
  const std::string lInput = Write("short.json", R"({
    "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
    "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4},
                  {"id": 11, "title": "Unstocked", "kind": "2d", "thickness": 8, "deviceId": 1}],
    "stock": [{"id": 100, "materialId": 10, "length": 1000, "width": 1000, "quantity": 1}],
    "pieces": [{"id": 1, "materialId": 10, "length": 600, "width": 600, "quantity": 3},
               {"id": 2, "materialId": 10, "length": 300, "width": 200, "quantity": 2},
               {"id": 3, "materialId": 10, "length": 2000, "width": 2000, "quantity": 1},
               {"id": 4, "materialId": 11, "length": 100, "width": 100, "quantity": 2}]})");
  const std::string lOutput = theHome.File("out.json");
  const TProgramRun lRun = Run({Appended("-c", theConfig), Appended("-i", lInput), Appended("-o", lOutput)});
  EXPECT_EQ(lRun.theExitCode, 0);
  EXPECT_NE(lRun.theStdout.find("  Used pieces      : 3\n  Left pieces      : 5\n"), std::string::npos)
      << lRun.theStdout;
  const TKvJson lStatistics = TKvJsonText::Parse(Read(lOutput))["statistics"];
  EXPECT_EQ(lStatistics["usedPieceCount"], 3);
  EXPECT_EQ(lStatistics["leftPieceCount"], 5);
  EXPECT_EQ(lStatistics["leftPieces"],
            TKvJson::parse(R"([{"pieceId":1,"quantity":2},{"pieceId":3,"quantity":1},{"pieceId":4,"quantity":2}])"));
}

// A run whose every task failed is a failure, not an empty result: its cause on standard error, exit code 4 and
// no output written over an earlier one.
TEST_F(OrlentEngineRun, EveryTaskFailingEndsWithExitCode4AndItsCause) {
  std::string lText = cInput;
  lText.replace(lText.find("\"canRotate\": true"), 17, R"("canRotate": true, "algorithm": "no-such-method")");
  const std::string lInput = Write("failing.json", lText);
  const std::string lOutput = Write("out.json", "earlier");
  const std::string lCause = "Optimization failed: Exception: Unknown algorithm type!\n";
  const TProgramRun lSilent = Run({"-q", Appended("-c", theConfig), Appended("-i", lInput), Appended("-o", lOutput)});
  EXPECT_EQ(lSilent.theExitCode, 4);
  EXPECT_EQ(lSilent.theStderr, lCause);
  EXPECT_EQ(lSilent.theStdout, "");
  EXPECT_EQ(Read(lOutput), "earlier");

  const TProgramRun lConsole = Run({Appended("-c", theConfig), Appended("-i", lInput), Appended("-o", lOutput)});
  EXPECT_EQ(lConsole.theExitCode, 4);
  EXPECT_TRUE(lConsole.theStderr.ends_with(lCause)) << lConsole.theStderr;
  EXPECT_EQ(lConsole.theStdout.find("No results found!"), std::string::npos) << lConsole.theStdout;
}

// Very many pieces on one sheet under a cap of the address space, with the tries of the default configuration and
// a time limit: the run has the memory for its tasks and ends with its plan. (The search of every running task
// holds memory for each of its pieces: as many tasks as the machine has cores, each with 400,000 pieces, need more
// than the cap; a run that ran out of it failed or went on without end.)
TEST_F(OrlentEngineRun, VeryManyPiecesOnOneSheetRunWithinAnAddressSpaceCap) {
  if (!std::filesystem::exists("/usr/bin/prlimit")) GTEST_SKIP() << "prlimit is not installed";
  // A sanitizer reserves more address space for its shadow memory than the cap allows.
  if (cSanitized) GTEST_SKIP() << "a sanitizer build";
  const std::string lInput = Write("many.json", R"({
    "defaultUnits": {"length": "mm"},
    "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
    "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 0}],
    "stock": [{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 1}],
    "pieces": [{"id": 1, "materialId": 10, "length": 1, "width": 1, "quantity": 400000}]})");
  const std::string lConfig = Write("default-config.json", R"({"version": 3})");
  const std::string lOutput = theHome.File("many-out.json");
  const TProgramRun lRun =
      RunProgram("/usr/bin/timeout",
                 {"120", "/usr/bin/prlimit", "--as=3000000000", "--", ORLENT_ENGINE_PATH, "-q", Appended("-c", lConfig),
                  Appended("-i", lInput), Appended("-o", lOutput), "-tl", "3"},
                 {"XDG_DATA_HOME=" + theHome.Path(), "XDG_CONFIG_HOME=" + theHome.Path()});
  ASSERT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
  EXPECT_EQ(lRun.theStderr, "");
  // On an idle machine every piece is placed; a loaded one may reach the time limit with a part of them.
  const std::string lText = Read(lOutput);
  const auto lCount = [&](const std::string& aKey) -> std::int64_t {
    const std::size_t lAt = lText.find("\"" + aKey + "\":");
    return lAt == std::string::npos ? -1 : std::stoll(lText.substr(lAt + aKey.size() + 3, 12));
  };
  EXPECT_GE(lCount("usedPieceCount"), 0);
  EXPECT_EQ(lCount("usedPieceCount") + lCount("leftPieceCount"), 400000);
}

// The output replaces the earlier file whole or not at all; a write that fails names the file and the system's
// reason on standard error (also when silent) and ends with exit code 4.
TEST_F(OrlentEngineRun, AnOutputThatCannotBeWrittenEndsWithExitCode4) {
  const std::string lKept = Write("kept.json", "earlier");
  const std::string lMissing = theHome.File("no-folder/out.json");
  struct TCase {
    std::string theSetup;  // shell commands before the program starts
    std::string theOutput;
    std::string theMessage;
  };
  for (const TCase& c : {
           TCase{":", "/dev/full", "Cannot create file \"/dev/full\": No space left on device.\n"},
           TCase{":", lMissing, "Cannot create file \"" + lMissing + "\": No such file or directory.\n"},
           // A disk that fills up in the middle of the document, as files of at most 1 KiB.
           TCase{"trap '' XFSZ; ulimit -f 2", lKept, "Cannot create file \"" + lKept + "\": File too large.\n"},
           TCase{"exec >/dev/full", "", "Cannot write the output to standard output: No space left on device.\n"},
       }) {
    SCOPED_TRACE(c.theSetup + " " + c.theOutput);
    std::vector<std::string> lArgs{"-q", Appended("-c", theConfig), Appended("-i", theInput)};
    if (!c.theOutput.empty()) lArgs.push_back(Appended("-o", c.theOutput));
    const TProgramRun lRun = RunInShell(c.theSetup, lArgs);
    EXPECT_EQ(lRun.theExitCode, 4);
    EXPECT_EQ(lRun.theStderr, c.theMessage);
  }
  EXPECT_EQ(Read(lKept), "earlier");
  for (const auto& lEntry : std::filesystem::directory_iterator(theHome.Path()))
    EXPECT_FALSE(lEntry.path().string().ends_with(".tmp")) << lEntry.path();

  // Through a link the file it names is replaced, with its mode; the link stays.
  std::filesystem::permissions(lKept, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string lLink = theHome.File("link.json");
  std::filesystem::create_symlink(lKept, lLink);
  ASSERT_EQ(RunJob({Appended("-o", lLink)}).theExitCode, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(lLink));
  ExpectSoundOutput(Read(lKept));
  EXPECT_EQ(std::filesystem::status(lKept).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

namespace {

// The pieces a document places, over all its cuttings.
std::int64_t PlacedPieces(const TKvJson& aDocument) {
  std::int64_t lPlaced = 0;
  for (const TKvJson& lCutting : aDocument["cuttings"])
    lPlaced += lCutting["quantity"].get<std::int64_t>() * static_cast<std::int64_t>(lCutting["pieces"].size());
  return lPlaced;
}

// The pieces an input asks for.
std::int64_t DemandedPieces(const std::string& aInput) {
  std::int64_t lDemand = 0;
  const TKvJson lInput = TKvJsonText::Parse(aInput);
  for (const TKvJson& lPiece : lInput["pieces"]) lDemand += lPiece["quantity"].get<std::int64_t>();
  return lDemand;
}

// The faults of an output document held to the saw's cut rules as they stand for the input's stock item aStockId.
std::string CutRuleFaults(const std::string& aOutput, const std::string& aInput, std::int64_t aStockId) {
  const TLayoutFixture lFixture(aInput);
  TLayoutCheckOptions lOptions;
  lOptions.CutRules = LayoutCutRulesOf(*lFixture.Sheet(aStockId));
  return LayoutFaultsText(CheckOutputJson(lFixture.Module(), aOutput, lOptions));
}

}  // namespace

// Every example places all its pieces into sound layouts; the one with defects and an edge distance on the
// guillotine algorithm keeps its saw's cut rules as well.
TEST_F(OrlentEngineRun, TheExamplesRunToSoundResults) {
  const std::string lDir = ORLENT_EXAMPLES_DIR;
  const std::string lConfig = RoomyExampleConfig();
  for (const std::string lName : {"kitchen-cabinets.json", "shelving-grain.json", "aluminium-frames.json",
                                  "offcuts-with-defects.json", "any-shapes.json"}) {
    SCOPED_TRACE(lName);
    const std::string lInput = Read(lDir + "/" + lName);
    // The example's tries, under limits that a loaded machine does not reach before the runs end on their own.
    const TProgramRun lRun = Run({"-q", Appended("-c", lConfig), Appended("-i", lDir + "/" + lName)});
    EXPECT_EQ(lRun.theExitCode, 0);
    EXPECT_EQ(lRun.theStderr, "");
    ExpectSoundOutput(lRun.theStdout, lInput);
    EXPECT_EQ(PlacedPieces(TKvJsonText::Parse(lRun.theStdout)), DemandedPieces(lInput));
    // Stock item 300 has no edge distance of its own: its rules hold on every layout of the example.
    if (lName == "offcuts-with-defects.json") {
      EXPECT_EQ(CutRuleFaults(lRun.theStdout, lInput, 300), "no faults");
    }
  }
}

namespace {

// A bar job: a 40 mm profile on a saw that cuts slants or not, kerf 4 mm, bars of 1000 mm, the pieces as given.
std::string BarJob(const std::string& aAlgorithm, bool aSlants, const std::string& aStock, const std::string& aPieces) {
  return R"({"defaultUnits": {"length": "mm", "angle": "deg"},
    "devices": [{"id": 1, "title": "Saw", "materialKind": "1d", "minCutSize": 2, "slants": {"supported": )" +
         std::string(aSlants ? "true" : "false") + R"(}}],
    "materials": [{"id": 10, "title": "Profile", "kind": "1d", "width": 40, "thickness": 20, "deviceId": 1,
                   "kerf": 4, "canRotate": true, "algorithm": ")" +
         aAlgorithm + R"("}],
    "stock": [{"id": 100, "materialId": 10, "length": 1000, "quantity": 8)" +
         aStock + R"(}],
    "pieces": )" +
         aPieces + "}";
}

}  // namespace

// Bar jobs end to end, with the default tries and with the example configuration: a material that names "linear"
// and a 1D material on "default" whose saw cuts slants; every piece is placed and the layouts are sound. On the
// slant-cutting saw the mitred pieces are laid so that neighbours share their slanted cut: a bar of n of them has
// at most n + 2 cuts (the first slant, n - 1 shared cuts, the last slant and the cut that squares the rest), where
// separate cuts would take 2n.
TEST_F(OrlentEngineRun, BarJobsOnTheLinearAlgorithmPlaceEveryPiece) {
  const std::string lSquare = R"([{"id": 1, "materialId": 10, "length": 480, "quantity": 5},
                                  {"id": 2, "materialId": 10, "length": 310, "quantity": 4},
                                  {"id": 3, "materialId": 10, "length": 150, "quantity": 3}])";
  const std::string lMitred = R"([{"id": 1, "materialId": 10, "length": 300, "quantity": 8, "shapeType": "linear",
                                   "shape": {"leftAngle": 45, "rightAngle": 45}},
                                  {"id": 2, "materialId": 10, "length": 220, "quantity": 4, "shapeType": "linear",
                                   "shape": {"leftAngle": 45, "rightAngle": 45}}])";
  struct TCase {
    const char* theName;
    std::string theInput;
    std::int64_t thePieces;
    bool theMitred;
  };
  const TCase lCases[] = {{"named linear", BarJob("linear", false, "", lSquare), 12, false},
                          {"1d on a slant saw", BarJob("default", true, "", lMitred), 12, true}};
  const std::string lDefault = Write("default.json", R"({"version": 3})");
  const std::string lExample = RoomyExampleConfig();
  for (const TCase& c : lCases) {
    for (const std::string& lConfig : {lDefault, lExample}) {
      SCOPED_TRACE(std::string(c.theName) + " with " + lConfig);
      const std::string lPath = Write("bars.json", c.theInput);
      const TProgramRun lRun = Run({"-q", Appended("-c", lConfig), Appended("-i", lPath), "-tl", "5"});
      ASSERT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
      EXPECT_EQ(lRun.theStderr, "");
      const TKvJson lDocument = TKvJsonText::Parse(lRun.theStdout);
      EXPECT_EQ(PlacedPieces(lDocument), c.thePieces);
      ExpectSoundOutput(lRun.theStdout, c.theInput);
      // The same document without the cuts of its first bar: the checker finds the ends that lost their cut.
      TKvJson lBroken = lDocument;
      lBroken["cuttings"][0]["cuts"] = TKvJson::array();
      const TLayoutFixture lFixture(c.theInput);
      const std::vector<TLayoutFault> lFaults = CheckOutputJson(lFixture.Module(), lBroken.dump());
      EXPECT_TRUE(std::any_of(lFaults.begin(), lFaults.end(), [](const TLayoutFault& aFault) {
        return aFault.Rule == "bar-cut-missing";
      })) << LayoutFaultsText(lFaults);
      if (!c.theMitred) continue;
      for (const TKvJson& lCutting : lDocument["cuttings"]) {
        const std::size_t lCount = lCutting["pieces"].size();
        if (lCount >= 3) {
          EXPECT_LE(lCutting["cuts"].size(), lCount + 2) << lCutting.dump();
        }
      }
    }
  }
}

namespace {

// From where to where along a bar the outlines of its pieces reach: a piece's "shape" is its outline at its place,
// less the piece's "x", at a scale that its extent and its "bbox" length tell.
std::pair<double, double> OutlineSpan(const TKvJson& aPieces) {
  double lFrom = INFINITY, lTo = -INFINITY;
  const std::regex lPoint(R"((-?[0-9.]+),-?[0-9.]+)");
  for (const TKvJson& lPiece : aPieces) {
    const std::string lShape = lPiece["shape"].get<std::string>();
    double lMin = INFINITY, lMax = -INFINITY;
    for (auto i = std::sregex_iterator(lShape.begin(), lShape.end(), lPoint); i != std::sregex_iterator(); ++i) {
      lMin = std::min(lMin, std::stod((*i)[1]));
      lMax = std::max(lMax, std::stod((*i)[1]));
    }
    const double lScale = lPiece["bbox"]["length"].get<double>() / (lMax - lMin);
    lFrom = std::min(lFrom, lPiece["x"].get<double>() + lMin * lScale);
    lTo = std::max(lTo, lPiece["x"].get<double>() + lMax * lScale);
  }
  return {lFrom, lTo};
}

}  // namespace

// The used, waste and unused lengths of every bar make up its length, and the totals make up the stock's: on the
// aluminium example, whose mitred sides share their slanted cut with their neighbours (their nominal lengths
// overlap by a mitre's run, their outlines do not), and on bars of square cuts with the kerf between the pieces.
// A bar never uses more than its pieces span.
TEST_F(OrlentEngineRun, BarFiguresMakeUpTheLengthOfEveryBar) {
  const std::string lSquare = R"([{"id": 1, "materialId": 10, "length": 480, "quantity": 5},
                                  {"id": 2, "materialId": 10, "length": 310, "quantity": 4}])";
  const std::pair<const char*, std::string> lCases[] = {
      {"aluminium-frames.json", Read(std::string(ORLENT_EXAMPLES_DIR) + "/aluminium-frames.json")},
      {"square cuts", BarJob("linear", false, R"(, "edging": {"left": 5, "right": 5})", lSquare)}};
  const std::string lConfig = std::string(ORLENT_EXAMPLES_DIR) + "/config.json";
  constexpr double cRounding = 0.005;  // lengths are written in hundredths of a millimetre
  const auto lSum = [](const TKvJson& a1D) {
    return a1D["usedLength"].get<double>() + a1D["wasteLength"].get<double>() + a1D["unusedLength"].get<double>();
  };
  for (const auto& [lName, lInput] : lCases) {
    SCOPED_TRACE(lName);
    const std::string lPath = Write("bars.json", lInput);
    const TProgramRun lRun = Run({"-q", Appended("-c", lConfig), Appended("-i", lPath)});
    ASSERT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
    const TKvJson lDocument = TKvJsonText::Parse(lRun.theStdout);
    ASSERT_FALSE(lDocument["cuttings"].empty());
    double lStock = 0;
    for (const TKvJson& lCutting : lDocument["cuttings"]) {
      SCOPED_TRACE(lCutting["statistics"].dump());
      const TKvJson& l1D = lCutting["statistics"]["1d"];
      const double lLength = l1D["length"].get<double>();
      lStock += lLength;
      EXPECT_NEAR(lSum(l1D), lLength, cRounding);
      EXPECT_GE(l1D["wasteLength"].get<double>(), 0.0);
      const auto [lFrom, lTo] = OutlineSpan(lCutting["pieces"]);
      EXPECT_LE(l1D["usedLength"].get<double>(), (lTo - lFrom) * lCutting["quantity"].get<double>() + cRounding);
    }
    const TKvJson& lTotals = lDocument["statistics"]["1d"];
    EXPECT_NEAR(lTotals["length"].get<double>(), lStock, cRounding);
    EXPECT_NEAR(lSum(lTotals), lTotals["length"].get<double>(), cRounding);
    ExpectSoundOutput(lRun.theStdout, lInput);
  }
}

// Boards whose material leaves the choice to the kernel, with defects, with a saw that keeps a distance between
// parallel cuts, or with a minimum edge distance: every piece is placed by the guillotine algorithm, under the
// default tries and under the example configuration, and the layouts keep the saw's cut rules. A few single pieces
// on a sheet with a defect are what the layout with a column beside the defect is for.
TEST_F(OrlentEngineRun, SheetsWithDefectsOrClearancesPlaceEveryPieceOnTheGuillotineAlgorithm) {
  const std::string lMixed = R"([{"id": 1, "materialId": 10, "length": 720, "width": 560, "quantity": 8},
                 {"id": 2, "materialId": 10, "length": 1200, "width": 400, "quantity": 4},
                 {"id": 3, "materialId": 10, "length": 450, "width": 300, "quantity": 10},
                 {"id": 4, "materialId": 10, "length": 2000, "width": 150, "quantity": 3}])";
  const std::string lSingles = R"([{"id": 1, "materialId": 10, "length": 1200, "width": 600, "quantity": 1},
                 {"id": 2, "materialId": 10, "length": 1100, "width": 500, "quantity": 1},
                 {"id": 3, "materialId": 10, "length": 1400, "width": 400, "quantity": 1},
                 {"id": 4, "materialId": 10, "length": 600, "width": 1000, "quantity": 1},
                 {"id": 5, "materialId": 10, "length": 500, "width": 300, "quantity": 1},
                 {"id": 6, "materialId": 10, "length": 700, "width": 450, "quantity": 1}])";
  const auto lInput = [&](const std::string& aDevice, const std::string& aStock, const std::string& aPieces = "") {
    return R"({"defaultUnits": {"length": "mm"},
      "devices": [{"id": 1, "title": "Panel saw", "materialKind": "2d", "minCutSize": 5)" +
           aDevice + R"(}],
      "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                     "canRotate": true, "algorithm": "default",
                     "reuseWaste": {"enabled": true, "minShorterLength": 200, "minLongerLength": 400}}],
      "stock": [{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 4)" +
           aStock + R"(}],
      "pieces": )" +
           (aPieces.empty() ? lMixed : aPieces) + "}";
  };
  struct TCase {
    const char* theName;
    std::string theInput;
    std::int64_t thePieces;
  };
  const TCase lCases[] = {
      {"defects", lInput("", R"(, "defects": [{"x": 900, "y": 700, "length": 80, "width": 60},
                                              {"x": 0, "y": 1500, "length": 2800, "width": 10}])"),
       25},
      {"cut distance", lInput(R"(, "minCutDistance": 15)", ""), 25},
      {"edge distance", lInput("", R"(, "minEdgeDistance": {"left": 20, "top": 0, "right": 0, "bottom": 30})"), 25},
      {"a defect and a few single pieces",
       lInput("", R"(, "defects": [{"x": 1500, "y": 200, "length": 50, "width": 50}])", lSingles), 6},
  };
  const std::string lDefault = Write("default.json", R"({"version": 3})");
  const std::string lExample = RoomyExampleConfig();
  for (const TCase& c : lCases) {
    const std::string& lText = c.theInput;
    for (const std::string& lConfig : {lDefault, lExample}) {
      SCOPED_TRACE(std::string(c.theName) + " with " + lConfig);
      const std::string lPath = Write("boards.json", lText);
      const TProgramRun lRun = Run({"-q", Appended("-c", lConfig), Appended("-i", lPath), "-tl", "20"});
      ASSERT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
      EXPECT_EQ(lRun.theStderr, "");
      ExpectSoundOutput(lRun.theStdout, lText);
      EXPECT_EQ(PlacedPieces(TKvJsonText::Parse(lRun.theStdout)), c.thePieces);
      EXPECT_EQ(CutRuleFaults(lRun.theStdout, lText, 100), "no faults");
    }
  }
}

// Boards without defects that reach the guillotine algorithm by a saw that keeps 1 mm between parallel cuts, or by
// the material's choice, under the example configuration (a search try, which selects pieces by their sizes): long
// narrow pieces that can stand side by side at the sheet's edge, wide ones for beside them and small ones, each
// asked for once. Every piece is placed and the layouts keep the saw's rules.
TEST_F(OrlentEngineRun, DefectFreeBoardsOnTheGuillotineAlgorithmPlaceEveryPiece) {
  const auto lInput = [](const std::string& aDevice, const std::string& aMaterial) {
    std::string lPieces;
    const int lSizes[][2] = {{1900, 250}, {1880, 240}, {1860, 230}, {1840, 260}, {1820, 220}, {1600, 600}, {1550, 580},
                             {1500, 560}, {1450, 540}, {800, 500},  {760, 480},  {700, 450},  {650, 420},  {600, 400}};
    for (std::size_t i = 0; i < std::size(lSizes); ++i)
      lPieces += (i > 0 ? ", " : "") + std::string(R"({"id": )") + std::to_string(i + 1) +
                 R"(, "materialId": 10, "length": )" + std::to_string(lSizes[i][0]) + R"(, "width": )" +
                 std::to_string(lSizes[i][1]) + R"(, "quantity": 1})";
    return R"({"defaultUnits": {"length": "mm"},
      "devices": [{"id": 1, "title": "Panel saw", "materialKind": "2d")" +
           aDevice + R"(}],
      "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                     "canRotate": true, "algorithm": ")" +
           aMaterial + R"(", "reuseWaste": {"enabled": true, "minShorterLength": 300, "minLongerLength": 600}}],
      "stock": [{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 4}],
      "pieces": [)" +
           lPieces + "]}";
  };
  const std::pair<const char*, std::string> lCases[] = {
      {"cut distance 1", lInput(R"(, "minCutDistance": 1)", "default")},
      {"material on guillotine2D", lInput("", "guillotine2D")},
  };
  const std::string lExample = RoomyExampleConfig();
  for (const auto& [lName, lText] : lCases) {
    SCOPED_TRACE(lName);
    const std::string lPath = Write("boards.json", lText);
    const TProgramRun lRun = Run({"-q", Appended("-c", lExample), Appended("-i", lPath), "-tl", "20"});
    ASSERT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
    EXPECT_EQ(lRun.theStderr, "");
    ExpectSoundOutput(lRun.theStdout, lText);
    EXPECT_EQ(PlacedPieces(TKvJsonText::Parse(lRun.theStdout)), 14);
    EXPECT_EQ(DemandedPieces(lText), 14);
    EXPECT_EQ(CutRuleFaults(lRun.theStdout, lText, 100), "no faults");
  }
}

// What the guillotine algorithm cannot honour is refused while the input loads (exit code 3) or while the
// configuration loads (exit code 4), with the message on standard error.
TEST_F(OrlentEngineRun, WhatTheGuillotineAlgorithmCannotHonourIsRefused) {
  const auto lInput = [](const std::string& aMaterial, const std::string& aStock) {
    return R"({"defaultUnits": {"length": "mm"},
      "devices": [{"id": 1, "title": "Panel saw", "materialKind": "2d"}],
      "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4)" +
           aMaterial + R"(}],
      "stock": [{"id": 100, "materialId": 10, "length": 2000, "width": 1000, "quantity": 1,
                 "defects": [{"x": 100, "y": 100, "length": 50, "width": 40}])" +
           aStock + R"(}],
      "pieces": [{"id": 1, "materialId": 10, "length": 500, "width": 300, "quantity": 2}]})";
  };
  struct TCase {
    const char* theName;
    std::string theConfig;
    std::string theInput;
    int theExitCode;
    std::string theMessage;
  };
  const std::string lPlain = Write("plain.json", R"({"version": 3})");
  const TCase lCases[] = {
      {"a material forcing rectangles", lPlain, lInput(R"(, "algorithm": "rectangles")", ""), 3,
       "stock[0] (id 100): Sheet 100 requires Guillotine2D because it has defects or positive cut-clearance "
       "constraints, but its material forces Rectangles. Set material.algorithm to \"default\" or remove those "
       "constraints."},
      {"cut excess", lPlain, lInput(R"(, "cutShift": {"cutExcess": 2})", ""), 3,
       "stock[0] (id 100): material 10: Guillotine does not support cut excess (overrun); set "
       "material.cutShift.cutExcess to 0."},
      {"cut excess on a material naming the algorithm", lPlain,
       lInput(R"(, "algorithm": "guillotine2D", "cutShift": {"cutExcess": 2})", ""), 3,
       "material 10: Guillotine does not support cut excess (overrun); set material.cutShift.cutExcess to 0."},
      {"holes", lPlain, lInput("", R"(, "holes": [{"x": 600, "y": 0, "length": 10, "width": 10}])"), 3,
       "stock[0] (id 100): Guillotine does not support stock holes; remove stock.holes from stock item 100."},
      {"a malformed option",
       Write("option.json",
             R"({"version": 3, "internals": {"algorithms": {"guillotine2D": {"allowDefectsInReusables": "yes"}}}})"),
       lInput("", ""), 4, "guillotine2D.allowDefectsInReusables: expected a boolean."},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    const std::string lPath = Write("refused.json", c.theInput);
    const TProgramRun lRun = Run({"-q", Appended("-c", c.theConfig), Appended("-i", lPath)});
    EXPECT_EQ(lRun.theExitCode, c.theExitCode);
    EXPECT_EQ(lRun.theStdout, "");
    EXPECT_NE(lRun.theStderr.find(c.theMessage), std::string::npos) << lRun.theStderr;
  }
}

// Inputs and configurations the run could not honour, or would plan wrongly without a word (an L-shape whose
// outline crosses itself, a key given twice whose first value is lost), are refused while they load: the input
// with exit code 3, the configuration with exit code 4, each naming what is wrong and where.
TEST_F(OrlentEngineRun, WhatNoRunCouldHonourIsRefusedWhereItLoads) {
  const auto lInput = [](const std::string& aDevice, const std::string& aMaterial, const std::string& aPiece,
                         const std::string& aTail = "") {
    return R"({"defaultUnits": {"length": "mm", "angle": "deg"},
      "devices": [{"id": 1, "title": "Saw")" +
           aDevice + R"(}],
      "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4)" +
           aMaterial + R"(}],
      "stock": [{"id": 100, "materialId": 10, "length": 2000, "width": 1000, "quantity": 1}],
      "pieces": [{"id": 1, "materialId": 10, "length": 500, "width": 300, "quantity": 2)" +
           aPiece + "}]" + aTail + "}";
  };
  struct TCase {
    const char* theName;
    std::string theConfig;
    std::string theInput;
    int theExitCode;
    std::string theMessage;
  };
  const std::string lPlain = Write("plain.json", R"({"version": 3})");
  const TCase lCases[] = {
      {"mitred ends on a 2D material on linear", lPlain,
       lInput("", R"(, "algorithm": "linear")", R"(, "shapeType": "linear", "shape": {"leftAngle": 45})"), 3,
       "pieces[0] (id 1): shape.leftAngle: a mitred end needs a 1d material, but material 10 is a 2d material on the "
       "\"linear\" algorithm."},
      {"L legs longer than the piece", lPlain,
       lInput("", "", R"(, "shapeType": "L", "shape": {"vertLength": 700, "horzLength": 900})"), 3,
       "pieces[0] (id 1): shape.vertLength: must be greater than zero and less than the piece's width."},
      {"negative L legs", lPlain,
       lInput("", "", R"(, "shapeType": "L", "shape": {"vertLength": 100, "horzLength": -100})"), 3,
       "pieces[0] (id 1): shape.horzLength: must be greater than zero and less than the piece's length."},
      {"an outline point far out", lPlain,
       lInput(R"(, "canCutAnyShapes": true)", "",
              R"(, "shapeType": "any", "shape": {"format": "svg-path", "scale": 100,
                                                 "path": "M0,0 L1e12,0 L0,300 Z"})"),
       3,
       "pieces[0] (id 1): shape: path: coordinate 1e+12 is out of range: scaled by 100 it must lie within "
       "-2147483647 and 2147483647."},
      {"sheets on a saw for bars", lPlain, lInput(R"(, "materialKind": "1d")", "", ""), 3,
       "materials[0] (id 10): material 10: kind is 2d, but its device 1 cuts bars (materialKind 1d)"},
      {"a later input version", lPlain, lInput("", "", "", R"(, "version": 99)"), 3,
       "version: input format version 99 is not supported (this engine reads 1 to 4)."},
      {"a key given twice", lPlain, lInput("", "", "", R"(, "pieces": [])"), 3, "pieces: duplicate key."},
      {"only inactive profiles",
       Write("inactive.json", R"({"version": 3, "profiles": [{"name": "only", "active": false}]})"), lInput("", "", ""),
       4, "Exception: No active config profiles found! No profile of \""},
      {"a configuration key given twice",
       Write("twice.json", R"({"version": 3, "profiles": [{"name": "a", "active": true, "active": false}]})"),
       lInput("", "", ""), 4, "EConvertError: Configuration: profiles[0].active: duplicate key."},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    const std::string lPath = Write("refused.json", c.theInput);
    const TProgramRun lRun = Run({"-q", Appended("-c", c.theConfig), Appended("-i", lPath)});
    EXPECT_EQ(lRun.theExitCode, c.theExitCode);
    EXPECT_EQ(lRun.theStdout, "");
    EXPECT_NE(lRun.theStderr.find(c.theMessage), std::string::npos) << lRun.theStderr;
  }
  // The same job with none of these faults runs.
  const TProgramRun lRun =
      Run({"-q", Appended("-c", lPlain), Appended("-i", Write("plain-input.json", lInput("", "", "")))});
  EXPECT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
}

// Stock holes or defects on a bar that goes to "linear" (named, or a 1D material on "default" whose saw cuts
// slants: that choice comes before the one that sends a sheet with defects to the guillotine algorithm) fail the
// load with exit code 3 and the message on standard error; the same stock item on a 2D material loads and runs.
TEST_F(OrlentEngineRun, StockHolesAndDefectsOfALinearBarFailTheLoad) {
  const std::string lPieces = R"([{"id": 1, "materialId": 10, "length": 300, "quantity": 2}])";
  const std::string lHoles = R"(, "holes": [{"x": 600, "y": 0, "length": 10, "width": 10}])";
  const std::string lDefects = R"(, "defects": [{"x": 600, "y": 0, "length": 10, "width": 10}])";
  struct TCase {
    const char* theName;
    std::string theInput;
    std::string theMessage;  // empty: the job runs
  };
  const TCase lCases[] = {{"holes on linear", BarJob("linear", false, lHoles, lPieces),
                           "Linear does not support stock holes; remove stock.holes from stock item 100."},
                          {"defects on linear", BarJob("linear", false, lDefects, lPieces),
                           "Linear does not support stock defects; remove stock.defects from stock item 100."},
                          {"defects on default with slants", BarJob("default", true, lDefects, lPieces),
                           "Linear does not support stock defects; remove stock.defects from stock item 100."},
                          {"holes on a 2D material", R"({"defaultUnits": {"length": "mm"},
         "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
         "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4}],
         "stock": [{"id": 100, "materialId": 10, "length": 1000, "width": 500, "quantity": 1,
                    "holes": [{"x": 600, "y": 0, "length": 10, "width": 10}]}],
         "pieces": [{"id": 1, "materialId": 10, "length": 300, "width": 200, "quantity": 2}]})",
                           ""}};
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    const std::string lPath = Write("bars.json", c.theInput);
    const TProgramRun lRun = Run({"-q", Appended("-c", theConfig), Appended("-i", lPath)});
    if (c.theMessage.empty()) {
      EXPECT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
      continue;
    }
    EXPECT_EQ(lRun.theExitCode, 3);
    EXPECT_EQ(lRun.theStdout, "");
    EXPECT_NE(lRun.theStderr.find("stock[0] (id 100): " + c.theMessage), std::string::npos) << lRun.theStderr;
  }
}

namespace {

// A panel job on a saw that cuts strips across the sheet (by its width or by its length), kerf 4 mm, the material
// on "default"; aDevice and aMaterial add members to the device and the material.
std::string StripJob(const std::string& aStrips, const std::string& aDevice = "", const std::string& aMaterial = "",
                     const std::string& aStock = "", bool aSmall = false) {
  const std::string lPieces = aSmall ? R"([{"id": 1, "materialId": 10, "length": 720, "width": 560, "quantity": 3},
                  {"id": 2, "materialId": 10, "length": 560, "width": 300, "quantity": 3},
                  {"id": 3, "materialId": 10, "length": 900, "width": 400, "quantity": 2}])"
                                     : R"([{"id": 1, "materialId": 10, "length": 720, "width": 560, "quantity": 6},
                  {"id": 2, "materialId": 10, "length": 560, "width": 300, "quantity": 8},
                  {"id": 3, "materialId": 10, "length": 900, "width": 400, "quantity": 4},
                  {"id": 4, "materialId": 10, "length": 400, "width": 400, "quantity": 3}])";
  return R"({"defaultUnits": {"length": "mm"},
    "devices": [{"id": 1, "title": "Panel saw", "materialKind": "2d", "stripCutting": ")" +
         aStrips + "\"" + aDevice + R"(}],
    "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                   "canRotate": true)" +
         aMaterial + R"(}],
    "stock": [{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 5)" +
         aStock + R"(}],
    "pieces": )" +
         lPieces + "}";
}

}  // namespace

// Strip-cutting saws send a material on "default" to "stripes": with the default tries (the quick mode on one
// thread) and with the example configuration (a search try on every thread), by width and by length, every piece
// is placed and the layouts are sound.
TEST_F(OrlentEngineRun, StripCuttingJobsOnTheStripesAlgorithmPlaceEveryPiece) {
  const std::string lDefault = Write("default.json", R"({"version": 3})");
  const std::string lExample = RoomyExampleConfig();
  for (const std::string lStrips : {"byWidth", "byLength"}) {
    for (const std::string& lConfig : {lDefault, lExample}) {
      SCOPED_TRACE(lStrips + " with " + lConfig);
      // The default tries are many: a smaller job keeps the sanitizer build within its time.
      const bool lSmall = lConfig == lDefault;
      const std::string lInput = StripJob(lStrips, "", "", "", lSmall);
      const TProgramRun lRun =
          Run({"-q", Appended("-c", lConfig), Appended("-i", Write("strips.json", lInput)), "-tl", "60"});
      ASSERT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
      EXPECT_EQ(lRun.theStderr, "");
      EXPECT_EQ(PlacedPieces(TKvJsonText::Parse(lRun.theStdout)), lSmall ? 8 : 21);
      ExpectSoundOutput(lRun.theStdout, lInput);
    }
  }
}

// The same jobs on a saw with minimum cut size and distance and a cut depth limit, and with edging under each
// edging-cut order: every piece placed, the layouts sound (in the sanitizer build every published layout is also
// held to the saw's rules).
TEST_F(OrlentEngineRun, StripCuttingJobsKeepTheSawRulesAndTheEdging) {
  const std::string lExample = RoomyExampleConfig();
  const std::string lEdging = R"(, "edging": {"left": 10, "right": 15, "top": 20, "bottom": 25})";
  struct TCase {
    std::string theDevice;
    std::string theStock;
  };
  const TCase lCases[] = {
      {R"(, "minCutSize": 10, "minCutDistance": 10, "maxCutDepth": {"enabled": true, "limit": 4})", ""},
      {R"(, "edgingCuts": "optimal")", lEdging},
      {R"(, "edgingCuts": "horizontalFirst")", lEdging},
      {R"(, "edgingCuts": "verticalFirst")", lEdging},
      {R"(, "edgingCuts": "optimal", "originEdgingCuts": "twoFullCuts")", lEdging}};
  for (const std::string lStrips : {"byWidth", "byLength"}) {
    for (const TCase& c : lCases) {
      SCOPED_TRACE(lStrips + c.theDevice);
      const std::string lInput = StripJob(lStrips, c.theDevice, "", c.theStock);
      const TProgramRun lRun =
          Run({"-q", Appended("-c", lExample), Appended("-i", Write("strips.json", lInput)), "-tl", "60"});
      ASSERT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
      EXPECT_EQ(lRun.theStderr, "");
      EXPECT_EQ(PlacedPieces(TKvJsonText::Parse(lRun.theStdout)), 21);
      ExpectSoundOutput(lRun.theStdout, lInput);
    }
  }
}

// Input that "stripes" cannot honour fails the load with exit code 3 and its message; the stripes check leaves the
// same input on another algorithm alone. A configuration with a bad "stripes" section fails with exit code 4.
TEST_F(OrlentEngineRun, InputAndSettingsThatStripesCannotHonourFailTheLoad) {
  const std::string lHoles = R"(, "holes": [{"x": 600, "y": 0, "length": 10, "width": 10}])";
  struct TCase {
    const char* theName;
    std::string theInput;
    std::string theMessage;  // empty: the job runs
  };
  const TCase lCases[] = {
      {"cut excess", StripJob("byWidth", "", R"(, "cutShift": {"cutExcess": 5})"),
       "Stripes does not support cut excess (overrun); set material.cutShift.cutExcess to 0."},
      {"shift limit", StripJob("byWidth", "", R"(, "cutShift": {"totalShiftsLimit": 3})"),
       "Stripes does not support segment shifts; set material.cutShift.totalShiftsLimit to 0 or omit it."},
      {"ostra machine", StripJob("byWidth", R"(, "algorithmData": {"ostra": {"machine": "x"}})"),
       "Stripes does not support algorithmData.ostra.machine."},
      {"holes", StripJob("byWidth", "", "", lHoles),
       "Stripes does not support stock holes; remove stock.holes from stock item 100."},
      // An edge distance on an edged side, or edge cuts on a saw with a cut minimum, never reach a strip run.
      {"edge distance on an edged side",
       StripJob("byWidth", R"(, "minEdgeDistance": {"left": 5})", "", R"(, "edging": {"left": 2})"),
       "stock 100: edging and effective minEdgeDistance cannot both be positive on the same side."},
      {"edge cuts with a cut minimum", StripJob("byWidth", R"(, "minCutSize": 5)", R"(, "allowEdgeCuts": true)"),
       "AllowEdgeCuts cannot be enabled when MinCutSize or MinCutDistance is larger than zero."},
      {"cut excess on another algorithm",
       StripJob("byWidth", "", R"(, "algorithm": "guillotine2D", "cutShift": {"cutExcess": 5})"), ""}};
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    const std::string lPath = Write("strips.json", c.theInput);
    const TProgramRun lRun = Run({"-q", Appended("-c", theConfig), Appended("-i", lPath), "-tl", "5"});
    if (c.theMessage.empty()) {
      // The stripes check lets it pass; what else makes of the input is the other algorithm's matter.
      EXPECT_EQ(lRun.theStderr.find("Stripes"), std::string::npos) << lRun.theStderr;
      continue;
    }
    EXPECT_EQ(lRun.theExitCode, 3);
    EXPECT_EQ(lRun.theStdout, "");
    EXPECT_NE(lRun.theStderr.find(c.theMessage), std::string::npos) << lRun.theStderr;
  }
  const std::string lBadConfig =
      Write("bad.json", R"({"version": 3, "internals": {"algorithms": {"stripes": {"stripeWidthStep": 0}}}})");
  const TProgramRun lRun =
      Run({"-q", Appended("-c", lBadConfig), Appended("-i", Write("strips.json", StripJob("byWidth")))});
  EXPECT_EQ(lRun.theExitCode, 4);
  EXPECT_NE(lRun.theStderr.find("internals.algorithms.stripes.stripeWidthStep: expected 1..21474836."),
            std::string::npos)
      << lRun.theStderr;
}

// Many equal small pieces on one sheet with the default configuration: the search is as deep as the pieces are
// many, which once overflowed the worker's stack. Every piece fits and is placed.
TEST_F(OrlentEngineRun, ManySmallPiecesOnOneSheetAreAllPlaced) {
  const std::string lInput = R"({
    "defaultUnits": {"length": "mm", "angle": "deg"},
    "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
    "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 0,
                   "canRotate": true}],
    "stock": [{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 1}],
    "pieces": [{"id": 1, "materialId": 10, "length": 10, "width": 10, "quantity": 15000}]})";
  const std::string lConfig = Write("default.json", R"({"version": 3})");
  const std::string lPath = Write("many.json", lInput);
  const TProgramRun lRun = Run({"-q", Appended("-c", lConfig), Appended("-i", lPath), "-cl", "10"});
  ASSERT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
  const TKvJson lDocument = TKvJsonText::Parse(lRun.theStdout);
  std::int64_t lPlaced = 0;
  for (const TKvJson& lCutting : lDocument["cuttings"])
    lPlaced += lCutting["quantity"].get<std::int64_t>() * static_cast<std::int64_t>(lCutting["pieces"].size());
  EXPECT_EQ(lPlaced, 15000);
  ExpectSoundOutput(lRun.theStdout, lInput);
}

// A sheet with two holes, one at its corner, and the default configuration: every piece is placed, none over a
// hole (the checker's rule), and the kernel finds no layout that is invalid for its holes.
TEST_F(OrlentEngineRun, PiecesStayOffTheHolesOfTheStock) {
  const std::string lInput = R"({
    "defaultUnits": {"length": "mm", "angle": "deg"},
    "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
    "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                   "canRotate": true}],
    "stock": [{"id": 100, "materialId": 10, "length": 1800, "width": 1200, "quantity": 2,
               "holes": [{"x": 0, "y": 0, "length": 600, "width": 300},
                         {"x": 900, "y": 500, "length": 300, "width": 300}]}],
    "pieces": [{"id": 1, "materialId": 10, "length": 400, "width": 300, "quantity": 12},
               {"id": 2, "materialId": 10, "length": 250, "width": 200, "quantity": 8}]})";
  const std::string lConfig = Write("default.json", R"({"version": 3})");
  const std::string lPath = Write("holes.json", lInput);
  const TProgramRun lRun = Run({"-q", Appended("-c", lConfig), Appended("-i", lPath), "-tl", "5"});
  ASSERT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
  ExpectSoundOutput(lRun.theStdout, lInput);
  const TKvJson lDocument = TKvJsonText::Parse(lRun.theStdout);
  std::int64_t lPlaced = 0;
  for (const TKvJson& lCutting : lDocument["cuttings"])
    lPlaced += lCutting["quantity"].get<std::int64_t>() * static_cast<std::int64_t>(lCutting["pieces"].size());
  EXPECT_EQ(lPlaced, 20);
  EXPECT_EQ(Read(theHome.File("Brisold/OrlentEngine/Log.txt")).find("invalid for its holes"), std::string::npos);
}

namespace {

// The rectangle of a rest of an output document, in internal lengths.
struct TRestBox {
  std::int64_t Left, Top, Right, Bottom;
};

TRestBox RestBoxOf(const TKvJson& aRest) {
  const auto lUnits = [](const TKvJson& aValue) { return std::llround(aValue.get<double>() * 100.0); };
  const std::int64_t lX = lUnits(aRest["x"]), lY = lUnits(aRest["y"]);
  return {lX, lY, lX + lUnits(aRest["length"]), lY + lUnits(aRest["width"])};
}

}  // namespace

// The nesting example: every piece placed, outlines a kerf apart, a usable rest of the material's reuse sizes
// inside the trimmed sheet and clear of every outline (the checker's waste faults), curved cuts around the circles.
TEST_F(OrlentEngineRun, TheNestingExampleKeepsTheKerfBetweenOutlinesAndLeavesAUsableRest) {
  const std::string lDir = ORLENT_EXAMPLES_DIR;
  const std::string lInput = Read(lDir + "/any-shapes.json");
  const TProgramRun lRun = Run({"-q", Appended("-c", RoomyExampleConfig()), Appended("-i", lDir + "/any-shapes.json")});
  ASSERT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
  const TKvJson lDocument = TKvJsonText::Parse(lRun.theStdout);
  EXPECT_EQ(PlacedPieces(lDocument), DemandedPieces(lInput));
  const TLayoutFixture lFixture(lInput);
  TLayoutCheckOptions lOptions;
  lOptions.Spacing = 400;
  EXPECT_EQ(LayoutFaultsText(CheckOutputJson(lFixture.Module(), lRun.theStdout, lOptions)), "no faults");
  bool lUsableRest = false;
  std::int32_t lCurves = 0;
  for (const TKvJson& lCutting : lDocument["cuttings"]) {
    for (const TKvJson& lRest : lCutting["rest"]) {
      if (!lRest["usable"].get<bool>()) continue;
      const TRestBox b = RestBoxOf(lRest);
      const std::int64_t lShorter = std::min(b.Right - b.Left, b.Bottom - b.Top);
      const std::int64_t lLonger = std::max(b.Right - b.Left, b.Bottom - b.Top);
      EXPECT_TRUE(b.Left >= 1000 && b.Top >= 1000 && b.Right <= 279000 && b.Bottom <= 206000) << lRest.dump();
      if (lShorter >= 20000 && lLonger >= 30000) lUsableRest = true;
    }
    for (const TKvJson& lCut : lCutting["cuts"]) lCurves += lCut.value("type", "") == "curve" ? 1 : 0;
  }
  EXPECT_TRUE(lUsableRest);
  EXPECT_GE(lCurves, 6) << "every circle is cut along curves";
}

// Without the nesting library beside the program a job on rectangles still runs; a job that needs the library
// ends with the load failure, which names the file.
TEST_F(OrlentEngineRun, WithoutTheNestingLibraryOnlyJobsThatNeedItFail) {
  const std::string lProgram = theHome.File("OrlentEngine");
  std::filesystem::copy_file(ORLENT_ENGINE_PATH, lProgram);
  std::filesystem::permissions(lProgram, std::filesystem::perms::owner_all);
  const auto lRun = [&](const std::string& aInput) {
    return RunProgram(
        lProgram, {"-q", Appended("-c", theConfig), Appended("-i", aInput)},
        {"XDG_DATA_HOME=" + theHome.Path(), "XDG_CONFIG_HOME=" + theHome.Path(), "KV_DYN_METHOD_SWITCH=1"});
  };
  // The program does not link the library: it is loaded when a job needs it.
  const TProgramRun lLinked = RunProgram("/usr/bin/ldd", {ORLENT_ENGINE_PATH}, {});
  EXPECT_EQ(lLinked.theStdout.find("nesting"), std::string::npos) << lLinked.theStdout;
  const TProgramRun lRectangles = lRun(theInput);
  EXPECT_EQ(lRectangles.theExitCode, 0) << lRectangles.theStderr;
  const TProgramRun lNesting = lRun(std::string(ORLENT_EXAMPLES_DIR) + "/any-shapes.json");
  EXPECT_EQ(lNesting.theExitCode, 4);
  const std::string lMessage =
      "Exception: Cannot load the nesting library \"" + theHome.File("liborlent-nesting-lib.so") + "\": ";
  EXPECT_EQ(lNesting.theStderr.rfind(lMessage, 0), 0u) << lNesting.theStderr;
  EXPECT_EQ(lNesting.theStdout, "");
}

namespace {

// A panel job whose material is planned with aAlgorithm; the texts add members to the device, the material, the
// stock item and the first piece.
std::string OstraJob(const std::string& aAlgorithm, const std::string& aDevice = "", const std::string& aMaterial = "",
                     const std::string& aStock = "", const std::string& aPiece = "") {
  return R"({"defaultUnits": {"length": "mm"},
    "devices": [{"id": 1, "title": "Saw", "materialKind": "2d")" +
         aDevice + R"(}],
    "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                   "canRotate": true, "algorithm": ")" +
         aAlgorithm + "\"" + aMaterial + R"(}],
    "stock": [{"id": 101, "materialId": 10, "length": 2800, "width": 2070, "quantity": 2)" +
         aStock + R"(}],
    "pieces": [{"id": 1001, "materialId": 10, "length": 720, "width": 560, "quantity": 2)" +
         aPiece + R"(}]})";
}

}  // namespace

// Input that "ostra" cannot honour fails the load with exit code 3 and its message on standard error, before any
// plan is made; a sheet planned with another algorithm is left alone. Settings that "ostra" refuses fail the
// configuration with exit code 4.
TEST_F(OrlentEngineRun, InputAndSettingsThatOstraCannotHonourFailTheLoad) {
  const std::string lHoles = R"(, "holes": [{"x": 600, "y": 0, "length": 10, "width": 10}])";
  struct TCase {
    const char* theName;
    std::string theInput;
    std::string theMessage;  // empty: the ostra check lets it pass
  };
  const TCase lCases[] = {
      {"stack cutting", OstraJob("ostra", "", R"(, "stackCutting": {"enabled": true})"),
       "Ostra does not support stack cutting, including same-stock grouping; disable material.stackCutting."},
      {"edge cuts", OstraJob("ostra", "", R"(, "allowEdgeCuts": true)"),
       "Ostra does not support edge-cut overflow; disable material.allowEdgeCuts."},
      {"cut distance", OstraJob("ostra", R"(, "minCutDistance": 5)"), "Ostra does not support nonzero minCutDistance."},
      {"holes", OstraJob("ostra", "", "", lHoles),
       "Ostra does not support stock holes; remove stock.holes from stock item 101."},
      {"edge distance", OstraJob("ostra", "", "", R"(, "minEdgeDistance": {"top": 5})"),
       "Ostra does not support nonzero effective minEdgeDistance.top."},
      {"negative group", OstraJob("ostra", "", "", "", R"(, "algorithmData": {"ostra": {"groupId": -1}})"),
       "format 1001: algorithmData.ostra.groupId must be zero or a positive 32-bit integer."},
      {"holes on another algorithm", OstraJob("default", "", "", lHoles), ""},
      {"group zero", OstraJob("default", "", "", "", R"(, "algorithmData": {"ostra": {"groupId": 0}})"), ""},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    const TProgramRun lRun =
        Run({"-q", Appended("-c", theConfig), Appended("-i", Write("ostra.json", c.theInput)), "-tl", "5"});
    if (c.theMessage.empty()) {
      EXPECT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
      EXPECT_EQ(lRun.theStderr.find("Ostra"), std::string::npos) << lRun.theStderr;
      continue;
    }
    EXPECT_EQ(lRun.theExitCode, 3);
    EXPECT_EQ(lRun.theStdout, "");
    EXPECT_NE(lRun.theStderr.find(c.theMessage), std::string::npos) << lRun.theStderr;
  }
  struct TSettingsCase {
    const char* theSection;
    const char* theMessage;
  };
  const TSettingsCase lSettings[] = {
      {R"({"sameStockGroupingBoost": 1.5})",
       "config.internals.algorithms.ostra.sameStockGroupingBoost must be a finite number from 0 through 1."},
      {R"({"mlPruneDenominator": 0})", "ostra.mlPruneDenominator must be > 0."},
      {R"({"tuning": {"bootstrapPhase1MaxTime": 2147483.648}})",
       "ostra.tuning.bootstrapPhase1MaxTime is outside the supported millisecond range."},
      {R"({"machine": {"workspace": {"minX": 4000, "maxX": 3550}}})",
       "ostra.machine.workspace must have maxX>minX and maxY>minY."},
  };
  for (const TSettingsCase& c : lSettings) {
    SCOPED_TRACE(c.theSection);
    const std::string lConfig =
        Write("ostra-config.json",
              std::string(R"({"version": 3, "internals": {"algorithms": {"ostra": )") + c.theSection + "}}}");
    const TProgramRun lRun =
        Run({"-q", Appended("-c", lConfig), Appended("-i", Write("ostra.json", OstraJob("default")))});
    EXPECT_EQ(lRun.theExitCode, 4);
    EXPECT_NE(lRun.theStderr.find(c.theMessage), std::string::npos) << lRun.theStderr;
  }
  // The edges of the ranges load.
  const std::string lEdges = Write("ostra-edges.json", R"({"version": 3, "internals": {"algorithms": {"ostra":
      {"sameStockGroupingBoost": 1, "tuning": {"bootstrapPhase1MaxTime": 2147483.647}}}}})");
  const TProgramRun lRun =
      Run({"-q", Appended("-c", lEdges), Appended("-i", Write("ostra.json", OstraJob("default"))), "-tl", "5"});
  EXPECT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
}

// Input that "velmar" cannot honour fails the load with exit code 3 and its message on standard error; the same
// input on a material planned with another algorithm loads and runs, and so does a panel job with a kerf.
TEST_F(OrlentEngineRun, InputThatVelmarCannotHonourFailsTheLoad) {
  using VelmarRefusedJobs::TCase;
  using VelmarRefusedJobs::TJob;
  const std::vector<TCase> lCases = VelmarRefusedJobs::Cases();
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    const TProgramRun lRun =
        Run({"-q", Appended("-c", theConfig), Appended("-i", Write("velmar.json", c.theInput)), "-tl", "5"});
    if (c.theMessage.empty()) {
      EXPECT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
      EXPECT_EQ(lRun.theStderr.find("Velmar"), std::string::npos) << lRun.theStderr;
      continue;
    }
    EXPECT_EQ(lRun.theExitCode, 3) << lRun.theStderr;
    EXPECT_EQ(lRun.theStdout, "");
    EXPECT_NE(lRun.theStderr.find(c.theMessage), std::string::npos) << lRun.theStderr;
  }
  // A velmar section of the configuration is checked when the configuration loads.
  const std::string lConfig = Write("velmar-config.json", R"({"version": 3, "internals": {"algorithms": {"velmar":
      {"stockDfsMaxDepth": 0}}}})");
  const TProgramRun lRun =
      Run({"-q", Appended("-c", lConfig),
           Appended("-i", Write("velmar.json", TJob{.theAlgorithm = "default", .theKerf = "4"}.Text()))});
  EXPECT_EQ(lRun.theExitCode, 4);
  EXPECT_NE(lRun.theStderr.find("internals.algorithms.velmar.stockDfsMaxDepth: integer is outside its allowed range"),
            std::string::npos)
      << lRun.theStderr;
}

// The belt-roll example with the beam fill switched on: the run still places every belt and its output passes the
// layout checker.
TEST_F(OrlentEngineRun, TheBeltRollExampleWithTheBeamFillGivesASoundLayout) {
  const std::string lPath = std::string(ORLENT_EXAMPLES_DIR) + "/belt-roll.json";
  const std::string lInput = Read(lPath);
  const TProgramRun lRun = RunProgram(
      ORLENT_ENGINE_PATH, {"-q", Appended("-c", Write("default.json", R"({"version": 3})")), Appended("-i", lPath)},
      {"XDG_DATA_HOME=" + theHome.Path(), "XDG_CONFIG_HOME=" + theHome.Path(), "KV_DYN_METHOD_SWITCH=1",
       "KV_VELMAR_BEAM=1"});
  ASSERT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
  EXPECT_EQ(lRun.theStderr, "");
  ExpectSoundOutput(lRun.theStdout, lInput);
  EXPECT_EQ(PlacedPieces(TKvJsonText::Parse(lRun.theStdout)), DemandedPieces(lInput));
}

// The belt-roll example on "velmar" with the default try: every belt is placed, the layout passes the layout checker
// (strip cuts, the stock hole, splice allowances), and the remnant left in steps is one usable rest whose empty
// cells are its holes, inside its box.
TEST_F(OrlentEngineRun, TheBeltRollExampleLeavesItsStairRemnantAsOneRestWithHoles) {
  const std::string lPath = std::string(ORLENT_EXAMPLES_DIR) + "/belt-roll.json";
  const std::string lInput = Read(lPath);
  const TProgramRun lRun =
      Run({"-q", Appended("-c", Write("default.json", R"({"version": 3})")), Appended("-i", lPath)});
  ASSERT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
  EXPECT_EQ(lRun.theStderr, "");
  ExpectSoundOutput(lRun.theStdout, lInput);
  const TKvJson lDocument = TKvJsonText::Parse(lRun.theStdout);
  EXPECT_EQ(PlacedPieces(lDocument), DemandedPieces(lInput));
  int lStairs = 0;
  for (const TKvJson& lCutting : lDocument["cuttings"])
    for (const TKvJson& lRest : lCutting["rest"]) {
      if (!lRest.contains("holes") || lRest["holes"].empty()) continue;
      ++lStairs;
      EXPECT_TRUE(lRest["usable"].get<bool>()) << lRest.dump();
      for (const TKvJson& lHole : lRest["holes"]) {
        EXPECT_GE(lHole["x"].get<double>(), 0) << lRest.dump();
        EXPECT_GE(lHole["y"].get<double>(), 0) << lRest.dump();
        EXPECT_LE(lHole["x"].get<double>() + lHole["length"].get<double>(), lRest["length"].get<double>());
        EXPECT_LE(lHole["y"].get<double>() + lHole["width"].get<double>(), lRest["width"].get<double>());
      }
    }
  EXPECT_EQ(lStairs, 1) << lRun.theStdout;
}
