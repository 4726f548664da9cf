#include "uNxEntry.h"

#include <clocale>
#include <ctime>
#include <iostream>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "uZrApplication.h"
#include "uZrCmdLine.h"
#include "uZrExceptions.h"

namespace {

constexpr std::string_view UsageLines[] = {
    "Usage:",
    "  OrlentEngine.exe [Options]",
    "",
    "General options:",
    "  -c <config.json> - Configuration file.",
    "  -i <input.json>  - Input data for command line mode (excludes -s).",
    "  -o <output.json> - Write results to specified output JSON file (used only in command line mode).",
    "  -s               - Server mode (excludes -i and -o).",
    "",
    "Default unit options:",
    "  -lu {mm|cm|in|um}                - Selects length units for results.",
    "  -fu {sqmm|sqcm|sqm|sqin|sqft}    - Selects field units for results.",
    "  -au {deg|rad}                    - Selects angle units for results.",
    "  -tu {s|m|h|d}                    - Selects time units for results.",
    "  -wu {kg|g|mg|t|oz|lb|sht|st|toz} - Selects weight units for results.",
    "",
    "Optimization options:",
    "  -bsc {optimal|smallestSheetArea|smallestWasteArea|productionTime|cost}",
    "                                         - Best solution criteria.",
    "  -ao                                    - Allow usage of more standard size stock items than available.",
    "  -cl <max combination count>            - Maximumum combination count.",
    "  -tl <max optimization time in seconds> - Maximumum optimization time.",
    "  -max-results-per-material <MAX>        - Maximum limit of results per material group.",
    "",
    "Server mode options:",
    "  -p PORT          - HTTP port to listen on.",
    "  -cert PATH       - Path to SSL certificate file.",
    "  -key PATH        - Path to SSL private key file.",
    "  -reload-ssl-cert - Reload SSL certificate.",
    "  -q               - Silent mode.",
    "  -h               - Print usage information.",
};

const TZrCmdLineSwitchTypes ValueSwitch{clstValueNextParam, clstValueAppended};

bool FindValue(const std::string& aSwitch, std::string& aValue) {
  return TZrCmdLine::FindCmdLineSwitch(aSwitch, aValue, true, ValueSwitch);
}

std::string ValueOf(const std::string& aSwitch) {
  std::string value;
  FindValue(aSwitch, value);
  return value;
}

// Strict decimal conversion: optional sign, digits only, within the type's range.
template <typename T> bool StrictDecimal(const std::string& aText, T& aValue) {
  if (aText.empty()) return false;
  std::size_t pos = 0;
  bool negative = false;
  if (aText[0] == '+' || aText[0] == '-') {
    negative = aText[0] == '-';
    pos = 1;
  }
  if (pos == aText.size()) return false;
  unsigned __int128 magnitude = 0;
  for (; pos < aText.size(); ++pos) {
    if (aText[pos] < '0' || aText[pos] > '9') return false;
    magnitude = magnitude * 10 + static_cast<unsigned>(aText[pos] - '0');
    if (magnitude > (static_cast<unsigned __int128>(1) << 64)) return false;
  }
  const __int128 value = negative ? -static_cast<__int128>(magnitude) : static_cast<__int128>(magnitude);
  if (value < static_cast<__int128>(std::numeric_limits<T>::min()) ||
      value > static_cast<__int128>(std::numeric_limits<T>::max()))
    return false;
  aValue = static_cast<T>(value);
  return true;
}

void WriteBanner(TZrLog& aLog) {
  TZrApplication& app = ZrApplication();
  aLog.Info("");
  aLog.Info("Orlent Engine (version {}.{}.{}.{})", app.VersionMajor(), app.VersionMinor(), app.VersionRelease(),
            app.VersionBuild());
  if (!aLog.IsEnabled(TZrLogLevel::llInfo)) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  aLog.Info("Start date: {:04}/{:02}/{:02} {}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour, local.tm_min, local.tm_sec);
}

void ReadServerSwitches(TNxEntrySwitches& aSwitches) {
  std::string port;
  if (FindValue("p", port)) {
    int64_t value = 0;
    if (StrictDecimal(port, value) && value >= std::numeric_limits<int32_t>::min() &&
        value <= std::numeric_limits<int32_t>::max()) {
      aSwitches.theServerPort = static_cast<uint16_t>(value & 0xFFFF);
    } else {
      aSwitches.theServerPort = 8080;
      std::cerr << "Failed to parse server port number. Using default: 8080." << std::endl;
    }
  } else {
    aSwitches.theServerPort = 8080;
    std::cerr << "Server port not specified. Using default: 8080." << std::endl;
  }
  aSwitches.theCertPath = ValueOf("cert");
  aSwitches.theKeyPath = ValueOf("key");
  aSwitches.theStorePath = ValueOf("store");
}

void ReadOptimizationSwitches(TNxEntrySwitches& aSwitches) {
  aSwitches.theAllowUseMoreThanAvailable = TZrCmdLine::FindCmdLineSwitch("ao");
  std::string text;
  if (FindValue("max-results-per-material", text) &&
      !StrictDecimal(text, aSwitches.theMaxResultsPerMaterial)) {
    aSwitches.theMaxResultsPerMaterial = 2147483647;
    std::cerr << "Failed to parse maximum number of results per material group. Using maximum." << std::endl;
  }

  std::string criterion = "optimal";
  FindValue("bsc", criterion);
  if (criterion.empty()) criterion = "optimal";
  static const std::pair<std::string_view, TBestSolutionCriterion> criteria[] = {
      {"optimal", bscOptimal},
      {"smallestSheetArea", bscSmallestSheetArea},
      {"smallestWasteArea", bscSmallestWasteArea},
      {"productionTime", bscProductionTime},
      {"cost", bscCost}};
  aSwitches.theBestSolutionCriterion = bscOptimal;
  bool known = false;
  for (const auto& [name, value] : criteria)
    if (criterion == name) {
      aSwitches.theBestSolutionCriterion = value;
      known = true;
    }
  if (!known) std::cerr << "Warning: Unknown best solution criteria \"" << criterion << "\"! Using \"optimal\"." << std::endl;

  if (FindValue("cl", text) && !StrictDecimal(text, aSwitches.theMaxCombs)) {
    aSwitches.theMaxCombs = 0;
    std::cerr << "Failed to parse maximum combination count!" << std::endl;
  }
  if (FindValue("tl", text) && !StrictDecimal(text, aSwitches.theMaxTimeS)) {
    aSwitches.theMaxTimeS = 0;
    std::cerr << "Failed to parse maximum optimization time!" << std::endl;
  }
}

void WaitForEnter() {
  std::cout << "Press ENTER to continue..." << std::endl;
  std::string line;
  std::getline(std::cin, line);
}

}  // namespace

void NxPrintUsage(std::ostream& aOut) {
  for (std::string_view line : UsageLines) aOut << line << '\n';
  aOut.flush();
}

int NxRunEntry() {
  TNxEntrySwitches switches;
  switches.theSilent = TZrCmdLine::FindCmdLineSwitch("q");
  TZrApplication& app = ZrApplication();
  bool fileLogAttached = false;
  try {
    app.SetName("Orlent Engine");
    app.SetId("OrlentEngine");
    app.LogToFile();
    fileLogAttached = true;
    if (!switches.theSilent) app.LogToConsole();
    app.Log().SetLogLevel(TZrLogLevel::llWarning);
    WriteBanner(app.Log());

    switches.theServerMode = TZrCmdLine::FindCmdLineSwitch("s");
    if (TZrCmdLine::FindCmdLineSwitch("h")) {
      NxPrintUsage(std::cout);
      return 0;
    }
    if (!switches.theServerMode) {
      if (!FindValue("c", switches.theConfigPath)) {
        std::cerr << "No config file specified!" << std::endl;
        NxPrintUsage(std::cout);
        return 1;
      }
      if (!FindValue("i", switches.theInputPath)) {
        std::cerr << "Input file must be specified in command line mode!" << std::endl;
        NxPrintUsage(std::cout);
        return 1;
      }
    }
    if (switches.theServerMode) ReadServerSwitches(switches);
    if (!switches.theServerMode) ReadOptimizationSwitches(switches);
    switches.theLengthUnits = ValueOf("lu");
    switches.theFieldUnits = ValueOf("fu");
    switches.theAngleUnits = ValueOf("au");
    switches.theTimeUnits = ValueOf("tu");
    switches.theWeightUnits = ValueOf("wu");
    if (!switches.theServerMode) switches.theOutputPath = ValueOf("o");
    std::setlocale(LC_NUMERIC, "C");

    // The configuration, the kernel and the runner join here; until then there is nothing to run.
    throw EInvalidOpException("This build of the engine cannot run optimisations yet.");
  } catch (const Exception& e) {
    app.Log().Error("{}: {}", e.ClassName(), e.Message());
    if (!fileLogAttached) std::cerr << e.ClassName() << ": " << e.Message() << std::endl;
  } catch (const std::exception& e) {
    app.Log().Error("{}: {}", "Exception", e.what());
    if (!fileLogAttached) std::cerr << "Exception: " << e.what() << std::endl;
  }
  if (!switches.theSilent) WaitForEnter();
  return 4;
}
