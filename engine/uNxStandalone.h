// The command-line runner: creates the engine object, binds its events to the console and runs one
// command-line job (load the input, optimise, write the output) or the job server; the console's progress line
// and the statistics of the best result.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "Base/uKvDefaultUnits.h"
#include "Settings/uKvGlobalConfig.h"
#include "uNxEngine.h"

class INxOutputTask;
class TdmCommonBase;

// What a command-line job ends with, as the program's exit code: 0 also when no result was found (the output
// says so), 3 when the input could not be loaded or failed its checks, 4 when every task of the optimisation
// failed or the output could not be written.
constexpr int cNxExitInputFailed = 3;
constexpr int cNxExitFailed = 4;

class TNxStandalone {
 public:
  TNxStandalone() = delete;

  // Runs the engine once, or in server mode the job server until Terminate (each job with a configuration of
  // aJobConfigFactory when given); returns the exit code (0, cNxExitInputFailed or cNxExitFailed). An input that
  // fails to load prints its message, naming the input file or the JSON path, on standard error and nothing more
  // runs; so do an optimisation whose every task failed (no output is written) and an output file that cannot be
  // written (the earlier file stays). Other failures pass on after the job has been ended.
  static int Main(TNxEngineMode aMode, std::int32_t aSrvPort, const std::string& aSrvCertPath,
                  const std::string& aSrvKeyPath, const std::string& aSrvStorePath, const std::string& aInputPath,
                  const std::string& aOutputPath, bool aAllowUseMoreThanAvailable, std::int32_t aMaxResultsPerMaterial,
                  TBestSolutionCriterion aBestSolutionCriterion, std::uint64_t aMaxCombs, std::int32_t aMaxTimeS,
                  const TDefaultUnits& aOutputUnits, bool aSilent, TNxEngine::TConfigFactory aJobConfigFactory = {},
                  std::size_t aMaxConnections = 0);
  // Asks the running engine to stop; the run then ends with the best result so far. Async-signal-safe.
  static void Terminate();

  // ---- Console output ----
  // "Optimizing... 12.34%    \r".
  static void WriteProgress(std::ostream& aOut, float aProgress);
  // The statistics of a result, or "No results found!" without one: the 2D and 1D tables in the display units
  // of aConfig, the stock items and pieces used and left (against the stock and pieces of aModule), the time
  // and the performance.
  static void WriteStatistics(std::ostream& aOut, INxOutputTask* aTask, TdmCommonBase& aModule,
                              const TKvGlobalConfig& aConfig, std::int64_t aCombinations, std::int64_t aElapsedMs);
  // "1 hour, 5 seconds, 1 millisecond": the hours of the day, minutes, seconds and milliseconds that are not 0
  // ("0 milliseconds" when all are).
  static std::string ElapsedText(std::int64_t aElapsedMs);
  // Value × 100 / total as "0.00"; "0.00" when the total is not above 0.
  static std::string PercentText(double aValue, double aTotal);
};
