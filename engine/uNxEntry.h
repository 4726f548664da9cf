// The program entry of the engine: names the application, starts logging, reads the command-line switches in
// their fixed order and hands over to the run; owns the exit codes of usage errors (1) and failures (4).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

enum TBestSolutionCriterion {
  bscOptimal,
  bscSmallestSheetArea,
  bscSmallestWasteArea,
  bscCustom,
  bscProductionTime,
  bscCost
};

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

void NxPrintUsage(std::ostream& aOut);

// Runs the entry on the process's command line; returns the exit code.
int NxRunEntry();
