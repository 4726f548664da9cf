/*
 * Fills the configuration in three steps: the stored defaults, then selected groups of the file,
 * then the built-in tries if the list is still empty. ReadGlobalConfig either returns with at
 * least one active try or throws, so a run that follows it has something to do. The built-in tries
 * come from a constant table plus a shared set of common values; the "ai" try is put together by
 * hand after them.
 */
#include "uNxGlobalConfig.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include <fmt/format.h>

#include "Settings/uTryConfigs.h"
#include "uNxConfigLoader.h"
#include "uZrApplication.h"
#include "uZrExceptions.h"

namespace {

// The columns in which the search tries differ from each other. What AddDefaultTryConfigs sets
// beyond these is the same for each row.
struct TDefaultTry {
  const char* theName;
  TOptimizationLevels theLevels;
  TSheetOrder theSheetOrder;
  bool theSheetTimeOn;
  int32_t theNextStepTries;
};

constexpr TOptimizationLevels SearchLevels{olPredict, olLastSheetOptimization, olGrouping, olFirstFullFit, olAdaptive};
constexpr TOptimizationLevels EqualLevels{olPredict,  olLastSheetOptimization, olGrouping, olFirstFullFit,
                                          olAdaptive, olEqualAndMoreEqual};
constexpr TOptimizationLevels FastLevels{olPredict,  olLastSheetOptimization, olGrouping, olFirstFullFit,
                                         olAdaptive, olOnlyFastMethod};
constexpr TOptimizationLevels SlowLevels{olAdaptive};
constexpr TOptimizationLevels EqualSlowLevels{olEqualAndMoreEqual, olAdaptive};

// The search tries, in the order they are added; "ai" follows them.
constexpr TDefaultTry SearchTries[] = {
    {"from-small", SearchLevels, soFromSmall, false, 1},
    {"from-big", SearchLevels, soFromLarge, false, 1},
    {"equal-from-small", EqualLevels, soFromSmall, false, 1},
    {"equal-from-big", EqualLevels, soFromLarge, false, 1},
    {"fast-from-small", FastLevels, soFromSmall, false, 1},
    {"fast-from-big", FastLevels, soFromLarge, false, 1},
    {"slow-from-small", SlowLevels, soFromSmall, true, 2},
    {"slow-from-big", SlowLevels, soFromLarge, true, 2},
    {"equal-slow-from-small", EqualSlowLevels, soFromSmall, true, 2},
    {"equal-slow-from-big", EqualSlowLevels, soFromLarge, true, 2},
};

// What every default try has.
void SetCommonDefaults(TTryConfig& aTry) {
  // Off is the starting value; "ai" turns itself on afterwards, so this helper has to run before a
  // try's own settings.
  aTry.theActive = false;
  aTry.theDynMethodSwitchOn = true;
  aTry.theDynMethodSwitch = TTryConfig::CalcDynMethodSwitch();
  aTry.theLastPaneFastMetOn = true;
  aTry.theLastPaneFastMet = 80;
  aTry.theMaxSheetCombs = 5000000;
  aTry.theMaxSheetCombsOn = false;
  // Just the value is set here. The tries differ in whether it applies, so the caller sets
  // theMaxSheetTimeOn itself.
  aTry.theMaxSheetTimeS = 60;
  aTry.theMaxTaskTimeS = 0;
  aTry.theMaxTaskTimeOn = false;
  aTry.theMinWastePercent = 0;
  aTry.theMinWastePercentOn = false;
}

// The error_code form of status does not throw. A path that cannot be examined counts as missing,
// and so does a directory.
bool FileExists(const std::string& aPath) {
  std::error_code lError;
  const auto lStatus = std::filesystem::status(aPath, lError);
  return std::filesystem::exists(lStatus) && !std::filesystem::is_directory(lStatus);
}

}  // namespace

TNxGlobalConfig::TNxGlobalConfig(std::string aConfigPath) : theConfigPath(std::move(aConfigPath)) {}

void TNxGlobalConfig::ReadGlobalConfig() {
  // Must come before the load, or it would overwrite what the file has set.
  SetDefaults();
  TZrLog& lLog = ZrApplication().Log();
  if (theConfigPath.empty()) {
    lLog.Warning("Config file not specified! Using defaults.");
  } else if (!FileExists(theConfigPath)) {
    lLog.Warning("Config file \"" + theConfigPath + "\" doesn't exist! Using defaults.");
  } else {
    // A missing file is a warning, but one that exists and cannot be opened is an error: its
    // settings must not be ignored silently.
    std::ifstream lFile(theConfigPath, std::ios::binary);
    if (!lFile) throw EFOpenError(fmt::format("Cannot open file \"{}\". {}", theConfigPath, std::strerror(errno)));
    TNxConfigLoader::Load(lFile, *this, {cpPaths, cpProfiles, cpInternals});
  }
  // Reached with and without a file. Profiles from the file are kept as they are, with no default
  // mixed in; the added defaults include the active "ai", so the check below then passes.
  if (GetTryConfigs()->Count() == 0) AddDefaultTryConfigs(*GetTryConfigs());
  // Profiles that are all switched off would leave the optimisation nothing to run.
  if (GetTryConfigs()->ActiveCount() == 0)
    throw Exception(
        fmt::format("No active config profiles found! No profile of \"{}\" has \"active\": true; switch one on, or "
                    "leave \"profiles\" out for the default ones.",
                    theConfigPath));
}

void TNxGlobalConfig::AddDefaultTryConfigs(TTryConfigs& aTryConfigs) {
  // Clearing first makes a repeated call give the same list instead of appending to it.
  aTryConfigs.Clear();
  for (const TDefaultTry& lDefault : SearchTries) {
    TTryConfig lTry(lDefault.theName);
    SetCommonDefaults(lTry);
    lTry.theOptimizationLevels = lDefault.theLevels;
    lTry.theSheetOrder = lDefault.theSheetOrder;
    lTry.theMaxSheetTimeOn = lDefault.theSheetTimeOn;
    lTry.theNextStepTries = lDefault.theNextStepTries;
    lTry.theSwitchSheetOrderThreshold = 20;
    lTry.theSwitchSheetOrderThresholdOn = false;
    lTry.theSmallSheetTries = 5;
    lTry.theSmallSheetTriesOn = false;
    lTry.theRandomTries = 10;
    lTry.theAdaptiveSheetOrderChangeOn = true;
    lTry.theAdaptiveSheetOrderChangeThreshold = 15;
    lTry.theAdaptiveSheetOrderChangeMaxTries = 3;
    lTry.theAdaptiveSheetOrderChangeMaxCycles = 1;
    lTry.theFirstTryDirection = tdAuto;
    lTry.theFirstStepTries = 2147483647;
    lTry.theAdaptiveDepth = 5;
    aTryConfigs.AddTry(lTry);
  }
  // The genetic search: its other settings are those of a new try.
  TTryConfig lAi("ai");
  SetCommonDefaults(lAi);
  // Has to follow SetCommonDefaults, which sets theActive to false.
  lAi.theActive = true;
  lAi.theOptimizationLevels = {olAI};
  lAi.theSheetOrder = soFromLarge;
  lAi.theMaxSheetTimeOn = false;
  lAi.theNextStepTries = 1;
  lAi.theAdaptiveSheetOrderChangeOn = false;
  lAi.theFirstTryDirection = tdAuto;
  lAi.theFirstStepTries = 3;
  lAi.theAiLevel = 0;
  aTryConfigs.AddTry(lAi);
}
