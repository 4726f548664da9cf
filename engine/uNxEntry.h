// The program entry of the engine: names the application, starts logging, reads the command-line switches in
// their fixed order and hands over to the run; owns the exit codes of usage errors (1) and failures (4).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "Base/uKvDefaultUnits.h"
#include "Settings/uKvGlobalConfig.h"

// The switches as the entry parsed them; they live until the program ends.
struct TNxEntrySwitches {
  bool theSilent = false;
  bool theServerMode = false;
  std::string theConfigPath;
  std::string theInputPath;
  std::string theOutputPath;
  uint16_t theServerPort = 0;
  std::string theCertPath;
  std::string theKeyPath;
  std::string theStorePath;
  // 0: the server's default.
  std::uint32_t theMaxConnections = 0;
  bool theAllowUseMoreThanAvailable = false;
  int32_t theMaxResultsPerMaterial = 2147483647;
  TBestSolutionCriterion theBestSolutionCriterion = bscOptimal;
  uint64_t theMaxCombs = 0;
  int32_t theMaxTimeS = 0;
  std::string theLengthUnits;
  std::string theFieldUnits;
  std::string theAngleUnits;
  std::string theTimeUnits;
  std::string theWeightUnits;
};

// The program's name as it was called (the command line's first word), "OrlentEngine" when there is none.
std::string NxProgramName();
// The usage text, naming the program aProgram.
void NxPrintUsage(std::ostream& aOut, std::string_view aProgram);

// Maps the unit switches: sets aConfig's display units by the length switch (whatever the configuration file
// said) and returns the output units, with percent and price units at their defaults. An unknown value prints
// its warning line on aErr and selects the default of that switch (mm, mm², radians, seconds, kilograms).
TDefaultUnits NxApplyUnitSwitches(const TNxEntrySwitches& aSwitches, TKvGlobalConfig& aConfig, std::ostream& aErr);

// Runs the entry on the process's command line; returns the exit code.
int NxRunEntry();
