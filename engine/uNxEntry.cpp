#include "uNxEntry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "Algorithms/uKvBuiltinAlgorithms.h"
#include "Driver/uDmNxCommon.h"
#include "uNxConfigLoader.h"
#include "uNxControlApi.h"
#include "uNxGlobalConfig.h"
#include "uNxStandalone.h"
#include "uZrApplication.h"
#include "uZrCmdLine.h"
#include "uZrExceptions.h"

namespace {

// The lines after "Usage:" and the program's name.
constexpr std::string_view UsageLines[] = {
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
    "  -store PATH      - Path to the job store folder.",
    "  -max-connections N - Most connections open at once (default: from the file descriptor limit).",
    "  -reload-ssl-cert - Reload SSL certificate.",
    "  -q               - Silent mode.",
    "  -h               - Print usage information.",
};

// Which runs a switch belongs to.
enum class TSwitchUse : std::uint8_t { Both, CmdLine, Server };

struct TSwitchInfo {
  std::string_view theName;
  bool theTakesValue;
  TSwitchUse theUse;
};

constexpr TSwitchInfo KnownSwitches[] = {
    {"q", false, TSwitchUse::Both},
    {"h", false, TSwitchUse::Both},
    {"s", false, TSwitchUse::Both},
    {"reload-ssl-cert", false, TSwitchUse::Both},
    {"c", true, TSwitchUse::Both},
    {"i", true, TSwitchUse::CmdLine},
    {"o", true, TSwitchUse::CmdLine},
    {"ao", false, TSwitchUse::CmdLine},
    {"max-results-per-material", true, TSwitchUse::CmdLine},
    {"bsc", true, TSwitchUse::CmdLine},
    {"cl", true, TSwitchUse::CmdLine},
    {"tl", true, TSwitchUse::CmdLine},
    {"p", true, TSwitchUse::Server},
    {"cert", true, TSwitchUse::Server},
    {"key", true, TSwitchUse::Server},
    {"store", true, TSwitchUse::Server},
    {"max-connections", true, TSwitchUse::Server},
    {"lu", true, TSwitchUse::Both},
    {"fu", true, TSwitchUse::Both},
    {"au", true, TSwitchUse::Both},
    {"tu", true, TSwitchUse::Both},
    {"wu", true, TSwitchUse::Both},
};

bool SameName(std::string_view aLeft, std::string_view aRight) {
  return aLeft.size() == aRight.size() && std::equal(aLeft.begin(), aLeft.end(), aRight.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// The switches of the command line, each under its own name: a parameter names the switch it equals (ignoring
// case), else the longest value switch it begins with, the rest being the value (after an optional ':'), so that
// "-cert" is never read as "-c" with the value "ert". A value switch without an appended value takes the next
// parameter when that is no switch. The first of repeated switches counts.
class TSwitchLine {
 public:
  TSwitchLine() {
    const int lCount = TZrCmdLine::ParamCount();
    for (int i = 1; i <= lCount; ++i) {
      const std::string lParam = TZrCmdLine::GetParamStr(i);
      if (lParam.empty() || (lParam.front() != '-' && lParam.front() != '/')) {
        theErrors.push_back(fmt::format("Unexpected parameter \"{}\"!", lParam));
        continue;
      }
      const std::string_view lName = std::string_view(lParam).substr(1);
      const TSwitchInfo* lFound = nullptr;
      std::string lValue;
      for (const TSwitchInfo& lInfo : KnownSwitches)
        if (SameName(lName, lInfo.theName)) lFound = &lInfo;
      if (lFound == nullptr)
        for (const TSwitchInfo& lInfo : KnownSwitches)
          if (lInfo.theTakesValue && lName.size() > lInfo.theName.size() &&
              SameName(lName.substr(0, lInfo.theName.size()), lInfo.theName) &&
              (lFound == nullptr || lInfo.theName.size() > lFound->theName.size()))
            lFound = &lInfo;
      if (lFound == nullptr) {
        theErrors.push_back(fmt::format("Unknown switch \"{}\"!", lParam));
        continue;
      }
      if (lName.size() > lFound->theName.size()) {
        std::string_view lRest = lName.substr(lFound->theName.size());
        if (lRest.front() == ':') lRest.remove_prefix(1);
        lValue = lRest;
      } else if (lFound->theTakesValue && i < lCount && TZrCmdLine::IsSwitchValue(TZrCmdLine::GetParamStr(i + 1))) {
        lValue = TZrCmdLine::GetParamStr(++i);
      }
      const std::string lKey(lFound->theName);
      if (theValues.contains(lKey)) {
        theErrors.push_back(fmt::format("Switch -{} is given more than once!", lKey));
        continue;
      }
      theValues.emplace(lKey, std::move(lValue));
      theOrder.push_back(lFound);
    }
  }

  bool Has(std::string_view aName) const { return theValues.contains(std::string(aName)); }
  // False when the switch is absent; aValue then stays empty.
  bool Find(std::string_view aName, std::string& aValue) const {
    const auto lFound = theValues.find(std::string(aName));
    aValue = lFound != theValues.end() ? lFound->second : std::string();
    return lFound != theValues.end();
  }
  // The parameters that are no switch of the engine, given twice or of the other kind of run.
  std::vector<std::string> Errors(bool aServerMode) const {
    std::vector<std::string> lErrors = theErrors;
    for (const TSwitchInfo* lInfo : theOrder) {
      if (aServerMode && lInfo->theUse == TSwitchUse::CmdLine)
        lErrors.push_back(fmt::format("Switch -{} is not used in server mode!", lInfo->theName));
      if (!aServerMode && lInfo->theUse == TSwitchUse::Server)
        lErrors.push_back(fmt::format("Switch -{} is used only in server mode (-s)!", lInfo->theName));
    }
    return lErrors;
  }

 private:
  std::map<std::string, std::string> theValues;
  std::vector<const TSwitchInfo*> theOrder;
  std::vector<std::string> theErrors;
};

// Strict decimal conversion: optional sign, digits only, within the type's range.
template <typename T>
bool StrictDecimal(const std::string& aText, T& aValue) {
  static_assert(std::is_integral_v<T> && sizeof(T) <= sizeof(uint64_t));
  if (aText.empty()) return false;
  std::size_t pos = 0;
  bool negative = false;
  if (aText[0] == '+' || aText[0] == '-') {
    negative = aText[0] == '-';
    pos = 1;
  }
  if (pos == aText.size()) return false;
  uint64_t magnitude = 0;
  for (; pos < aText.size(); ++pos) {
    if (aText[pos] < '0' || aText[pos] > '9') return false;
    const auto digit = static_cast<uint64_t>(aText[pos] - '0');
    if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) {
    if (magnitude > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
    aValue = static_cast<T>(magnitude);
  } else if constexpr (std::is_unsigned_v<T>) {
    if (magnitude != 0) return false;
    aValue = 0;
  } else {
    // The magnitude of the smallest value is one more than the largest value.
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<T>::max()) + 1;
    if (magnitude > limit) return false;
    aValue = magnitude == limit ? std::numeric_limits<T>::min() : static_cast<T>(-static_cast<T>(magnitude));
  }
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

// The server switches; false when one of them is given with a value the server cannot take (the message is on
// standard error): a port outside 1 to 65535 would otherwise listen on another port than the one asked for, or on
// one the system picks and nobody is told.
bool ReadServerSwitches(const TSwitchLine& aLine, TNxEntrySwitches& aSwitches) {
  std::string port;
  if (aLine.Find("p", port)) {
    const std::size_t digits = !port.empty() && (port[0] == '+' || port[0] == '-') ? 1 : 0;
    const bool number = port.size() > digits && port.find_first_not_of("0123456789", digits) == std::string::npos;
    int64_t value = 0;
    if (number && (!StrictDecimal(port, value) || value < 1 || value > 65535)) {
      std::cerr << "Server port must be between 1 and 65535!" << std::endl;
      return false;
    }
    if (number) {
      aSwitches.theServerPort = static_cast<uint16_t>(value);
    } else {
      aSwitches.theServerPort = 8080;
      std::cerr << "Failed to parse server port number. Using default: 8080." << std::endl;
    }
  } else {
    aSwitches.theServerPort = 8080;
    std::cerr << "Server port not specified. Using default: 8080." << std::endl;
  }
  aLine.Find("cert", aSwitches.theCertPath);
  aLine.Find("key", aSwitches.theKeyPath);
  aLine.Find("store", aSwitches.theStorePath);
  std::string connections;
  if (aLine.Find("max-connections", connections)) {
    constexpr std::uint32_t cMost = 1000000;
    if (!StrictDecimal(connections, aSwitches.theMaxConnections) || aSwitches.theMaxConnections < 1 ||
        aSwitches.theMaxConnections > cMost) {
      std::cerr << "-max-connections must be a whole number from 1 to " << cMost << "!" << std::endl;
      return false;
    }
  }
  return true;
}

// The optimisation switches; false when a limit is no number or no limit that a run can reach (the messages
// are on standard error). The other switches fall back to their defaults with a warning.
bool ReadOptimizationSwitches(const TSwitchLine& aLine, TNxEntrySwitches& aSwitches) {
  aSwitches.theAllowUseMoreThanAvailable = aLine.Has("ao");
  std::string text;
  if (aLine.Find("max-results-per-material", text) && !StrictDecimal(text, aSwitches.theMaxResultsPerMaterial)) {
    aSwitches.theMaxResultsPerMaterial = 2147483647;
    std::cerr << "Failed to parse maximum number of results per material group. Using maximum." << std::endl;
  }

  std::string criterion = "optimal";
  aLine.Find("bsc", criterion);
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
  if (!known)
    std::cerr << "Warning: Unknown best solution criteria \"" << criterion << "\"! Using \"optimal\"." << std::endl;

  // A limit of 0 or below would mean no limit: whoever gives the switch wants one.
  bool valid = true;
  if (aLine.Find("cl", text)) {
    if (!StrictDecimal(text, aSwitches.theMaxCombs)) {
      aSwitches.theMaxCombs = 0;
      std::cerr << "Failed to parse maximum combination count!" << std::endl;
      valid = false;
    } else if (aSwitches.theMaxCombs == 0) {
      std::cerr << "Maximum combination count must be at least 1!" << std::endl;
      valid = false;
    }
  }
  if (aLine.Find("tl", text)) {
    if (!StrictDecimal(text, aSwitches.theMaxTimeS)) {
      aSwitches.theMaxTimeS = 0;
      std::cerr << "Failed to parse maximum optimization time!" << std::endl;
      valid = false;
    } else if (aSwitches.theMaxTimeS <= 0) {
      aSwitches.theMaxTimeS = 0;
      std::cerr << "Maximum optimization time must be at least 1 second!" << std::endl;
      valid = false;
    }
  }
  return valid;
}

// The -c file as the run will read it: a message when it does not exist or cannot be read, else empty.
std::string ConfigFileProblem(const std::string& aPath) {
  std::error_code lError;
  const auto lStatus = std::filesystem::status(aPath, lError);
  if (!std::filesystem::exists(lStatus)) return fmt::format("Config file \"{}\" doesn't exist!", aPath);
  if (std::filesystem::is_directory(lStatus))
    return fmt::format("Config file \"{}\" cannot be read: {}.", aPath, std::strerror(EISDIR));
  const int lFile = ::open(aPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (lFile < 0) return fmt::format("Config file \"{}\" cannot be read: {}.", aPath, std::strerror(errno));
  ::close(lFile);
  return {};
}

// The value of a unit switch in its table; an empty text gives the default, any other text the warning and
// the default.
template <typename T, std::size_t N>
T UnitOf(const std::string& aText, const std::pair<std::string_view, T> (&aTable)[N], T aDefault,
         std::string_view aWhat, std::string_view aUsing, std::ostream& aErr) {
  if (aText.empty()) return aDefault;
  for (const auto& [name, value] : aTable)
    if (aText == name) return value;
  aErr << "Warning: Unknown " << aWhat << " units \"" << aText << "\"! Using " << aUsing << "." << std::endl;
  return aDefault;
}

// Removes the configuration from the process-wide pointer before it is freed, however the run ends.
class TGlobalConfigScope {
 public:
  explicit TGlobalConfigScope(std::unique_ptr<TNxGlobalConfig> aConfig) : theConfig(std::move(aConfig)) {}
  ~TGlobalConfigScope() {
    if (KvGlobalConfig() == theConfig.get()) SetKvGlobalConfig(nullptr);
  }
  TGlobalConfigScope(const TGlobalConfigScope&) = delete;
  TGlobalConfigScope& operator=(const TGlobalConfigScope&) = delete;

  TNxGlobalConfig& Config() const { return *theConfig; }

 private:
  std::unique_ptr<TNxGlobalConfig> theConfig;
};

// The process's kernel data module for the time of the run, however it ends. A command-line run ends the process
// right after it: freeing the input's objects one by one (on large jobs a second or more after the output is
// written) would only delay the exit, so the module is kept to the end of the process instead, still reachable.
class TDataModuleScope {
 public:
  explicit TDataModuleScope(bool aKeepToProcessEnd)
      : theModule(std::make_unique<TdmNxCommon>()), theKeepToProcessEnd(aKeepToProcessEnd) {
    dmNxCommon = theModule.get();
  }
  ~TDataModuleScope() {
    if (dmNxCommon == theModule.get()) dmNxCommon = nullptr;
    if (theKeepToProcessEnd) gKeptToProcessEnd = theModule.release();
  }
  TDataModuleScope(const TDataModuleScope&) = delete;
  TDataModuleScope& operator=(const TDataModuleScope&) = delete;

 private:
  // Never destroyed: the process frees it as a whole when it ends.
  static inline TdmNxCommon* gKeptToProcessEnd = nullptr;

  std::unique_ptr<TdmNxCommon> theModule;
  bool theKeepToProcessEnd;
};

// Asks the running engine to read its TLS certificate and key again: 0 when the request was handed to the
// engine's control socket, 1 when no engine listens there.
int SendReloadSslCert() {
  try {
    TNxControlOptions lOptions;
    lOptions.theListen = false;
    TNxControlApi lControl(cmClient, lOptions);
    if (lControl.SendCmdLine("-reload-ssl-cert")) return 0;
    std::cerr << "No engine is listening for control commands on " << lControl.SendSocketPath() << " ("
              << std::strerror(lControl.LastSendError()) << ")." << std::endl;
  } catch (const Exception& e) {
    std::cerr << e.Message() << std::endl;
  }
  return 1;
}

void WaitForEnter() {
  std::cout << "Press ENTER to continue..." << std::endl;
  std::string line;
  std::getline(std::cin, line);
}

// The "stats" group of the -c file, read in both modes (the other groups are read per mode). A missing file
// leaves the statistics off, and so does one that cannot be read (with a warning, also on standard error when
// silent): the statistics never stop the engine from running.
void ReadStatsSettings(const std::string& aConfigPath, TKvGlobalConfig& aConfig, bool aSilent) {
  if (aConfigPath.empty()) return;
  std::ifstream lFile(aConfigPath, std::ios::binary);
  if (!lFile) return;
  try {
    TNxConfigLoader::LoadStats(lFile, aConfig);
  } catch (const Exception& e) {
    aConfig.GetStats()->AllowSessionStats = false;
    const std::string lText = "Session statistics stay off: " + e.Message();
    ZrApplication().Log().Warning(lText);
    if (aSilent) std::cerr << lText << std::endl;
  }
}

}  // namespace

std::string NxProgramName() {
  std::string lName;
  std::size_t lPos = 0;
  if (!TZrCmdLine::ScanParam(TZrCmdLine::CommandLine(), lPos, lName) || lName.empty()) return "OrlentEngine";
  return lName;
}

void NxPrintUsage(std::ostream& aOut, std::string_view aProgram) {
  aOut << "Usage:\n  " << aProgram << " [Options]\n";
  for (std::string_view line : UsageLines) aOut << line << '\n';
  aOut.flush();
}

TDefaultUnits NxApplyUnitSwitches(const TNxEntrySwitches& aSwitches, TKvGlobalConfig& aConfig, std::ostream& aErr) {
  // Micrometres are shown in millimetres on the console: the display units know no micrometres.
  static const std::pair<std::string_view, std::pair<TLengthUnits, TUnits>> lengths[] = {
      {"um", {luMicrometers, uMillimeters}},
      {"mm", {luMillimeters, uMillimeters}},
      {"cm", {luCentimeters, uCentimeters}},
      {"in", {luInches, uInches}}};
  static const std::pair<std::string_view, TFieldUnits> fields[] = {{"sqmm", fuSquareMillimeters},
                                                                    {"sqcm", fuSquareCentimeters},
                                                                    {"sqm", fuSquareMeters},
                                                                    {"sqin", fuSquareInches},
                                                                    {"sqft", fuSquareFeet}};
  static const std::pair<std::string_view, TAngleUnits> angles[] = {{"rad", auRadians}, {"deg", auDegrees}};
  static const std::pair<std::string_view, TTimeUnits> times[] = {
      {"s", tuSeconds}, {"m", tuMinutes}, {"h", tuHours}, {"d", tuDays}};
  // "t" is offered by the usage text, so it selects tons.
  static const std::pair<std::string_view, TWeightUnits> weights[] = {
      {"kg", wuKilograms}, {"g", wuGrams},       {"mg", wuMilligrams}, {"t", wuTons},        {"oz", wuOunces},
      {"lb", wuPounds},    {"sht", wuShortTons}, {"st", wuStones},     {"toz", wuTroyOunces}};

  const auto [length, displayUnits] =
      UnitOf(aSwitches.theLengthUnits, lengths, std::pair{luMillimeters, uMillimeters}, "length", "mm", aErr);
  aConfig.GetConfig()->Units = displayUnits;
  TDefaultUnits units = KvDefaultUnits;
  units.Length = length;
  units.Field = UnitOf(aSwitches.theFieldUnits, fields, fuSquareMillimeters, "field", "mm\u00b2", aErr);
  units.Angle = UnitOf(aSwitches.theAngleUnits, angles, auRadians, "angle", "radians", aErr);
  units.Time = UnitOf(aSwitches.theTimeUnits, times, tuSeconds, "time", "seconds", aErr);
  units.Weight = UnitOf(aSwitches.theWeightUnits, weights, wuKilograms, "weight", "kilograms", aErr);
  return units;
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
    // The algorithm classes and their policies, before any worker thread exists.
    RegisterBuiltinAlgorithms();

    switches.theServerMode = TZrCmdLine::FindCmdLineSwitch("s");
    if (TZrCmdLine::FindCmdLineSwitch("h")) {
      NxPrintUsage(std::cout, NxProgramName());
      return 0;
    }
    const TSwitchLine line;
    // A switch the run would not read is a mistake of the caller, not a default to go on with.
    const auto usageError = [](const std::vector<std::string>& aMessages) {
      for (const std::string& lMessage : aMessages) std::cerr << lMessage << std::endl;
      NxPrintUsage(std::cout, NxProgramName());
      return 1;
    };
    if (line.Has("reload-ssl-cert")) {
      const std::vector<std::string> lErrors = line.Errors(false);
      if (!lErrors.empty()) return usageError(lErrors);
      return SendReloadSslCert();
    }
    if (const std::vector<std::string> lErrors = line.Errors(switches.theServerMode); !lErrors.empty())
      return usageError(lErrors);
    if (!switches.theServerMode) {
      if (!line.Find("c", switches.theConfigPath) || switches.theConfigPath.empty())
        return usageError({"No config file specified!"});
      if (!line.Find("i", switches.theInputPath) || switches.theInputPath.empty())
        return usageError({"Input file must be specified in command line mode!"});
    }
    // In server mode the -c file is optional and gives only the session statistics settings.
    if (switches.theServerMode) line.Find("c", switches.theConfigPath);
    if (switches.theServerMode && !ReadServerSwitches(line, switches)) {
      NxPrintUsage(std::cout, NxProgramName());
      return 1;
    }
    // Half a TLS setting would serve plain text where encryption was meant.
    if (switches.theServerMode && switches.theCertPath.empty() != switches.theKeyPath.empty()) {
      std::cerr << "Both -cert and -key must be given to use TLS!" << std::endl;
      return 1;
    }
    if (!switches.theServerMode && !ReadOptimizationSwitches(line, switches)) {
      NxPrintUsage(std::cout, NxProgramName());
      return 1;
    }
    if (!switches.theConfigPath.empty())
      if (const std::string lProblem = ConfigFileProblem(switches.theConfigPath); !lProblem.empty())
        return usageError({lProblem});
    line.Find("lu", switches.theLengthUnits);
    line.Find("fu", switches.theFieldUnits);
    line.Find("au", switches.theAngleUnits);
    line.Find("tu", switches.theTimeUnits);
    line.Find("wu", switches.theWeightUnits);
    if (!switches.theServerMode) line.Find("o", switches.theOutputPath);
    std::setlocale(LC_NUMERIC, "C");

    // In server mode each job brings its own configuration; the engine starts from the defaults.
    // A job's configuration is the defaults without the warning of a missing file; the job's tries, or the
    // default ones when it brings none, are added when it runs.
    const auto makeConfig = [&switches](std::ostream& aErr, TDefaultUnits* aUnits, bool aForJob = false) {
      auto lConfig = std::make_unique<TNxGlobalConfig>(switches.theServerMode ? std::string() : switches.theConfigPath);
      // Numbers shown by the engine use "." whatever the locale says.
      lConfig->SetFormatSettings(TKvFormatSettings{std::string(1, '.'), lConfig->FormatSettings().ThousandSeparator});
      if (aForJob)
        lConfig->SetDefaults();
      else
        lConfig->ReadGlobalConfig();
      const TDefaultUnits lUnits = NxApplyUnitSwitches(switches, *lConfig, aErr);
      if (aUnits) *aUnits = lUnits;
      return lConfig;
    };
    TDefaultUnits outputUnits;
    const TGlobalConfigScope config(makeConfig(std::cerr, &outputUnits));
    SetKvGlobalConfig(&config.Config());
    ReadStatsSettings(switches.theConfigPath, config.Config(), switches.theSilent);
    // Every server job starts from a configuration made as this one was.
    TNxEngine::TConfigFactory jobConfigFactory;
    if (switches.theServerMode)
      jobConfigFactory = [makeConfig]() -> std::unique_ptr<TKvGlobalConfig> {
        std::ostringstream lWarnings;
        return makeConfig(lWarnings, nullptr, true);
      };

    int exitCode = 0;
    {
      const TDataModuleScope dataModule(!switches.theServerMode);
      exitCode =
          TNxStandalone::Main(switches.theServerMode ? mServer : mCmdLine, switches.theServerPort, switches.theCertPath,
                              switches.theKeyPath, switches.theStorePath, switches.theInputPath, switches.theOutputPath,
                              switches.theAllowUseMoreThanAvailable, switches.theMaxResultsPerMaterial,
                              switches.theBestSolutionCriterion, switches.theMaxCombs, switches.theMaxTimeS,
                              outputUnits, switches.theSilent, jobConfigFactory, switches.theMaxConnections);
    }
    if (!switches.theSilent) WaitForEnter();
    return exitCode;
  } catch (const Exception& e) {
    // The cause of a failed run reaches standard error also under -q: the log file may be where nobody looks.
    app.Log().Error("{}: {}", e.ClassName(), e.Message());
    if (!fileLogAttached || switches.theSilent) std::cerr << e.ClassName() << ": " << e.Message() << std::endl;
  } catch (const std::exception& e) {
    app.Log().Error("{}: {}", "Exception", e.what());
    if (!fileLogAttached || switches.theSilent) std::cerr << "Exception: " << e.what() << std::endl;
  }
  if (!switches.theSilent) WaitForEnter();
  return 4;
}
