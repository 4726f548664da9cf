// What the instance runners of the benchmarks share: reading the instance files and tables, running the engine
// program on one job in a folder of its own (with a watchdog), checking its output document with the kernel's layout
// checker, and the folders the runs work in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bench {

namespace fs = std::filesystem;
using TJson = nlohmann::json;

std::string ReadFile(const fs::path& aPath);
void WriteFile(const fs::path& aPath, const std::string& aText);
// The rows of a CSV text, fields split at commas outside double quotes ("" inside quotes is one quote).
std::vector<std::vector<std::string>> ParseCsv(const std::string& aText);
// The whole text as an integer; std::runtime_error naming aWhere otherwise.
std::int64_t ToInteger(const std::string& aText, const std::string& aWhere);
// A CSV file with a header row as maps from column name to text.
std::vector<std::map<std::string, std::string>> ReadTable(const fs::path& aPath);

struct TProcessResult {
  bool theStarted = false;
  bool theTimedOut = false;
  int theExitCode = -1;  // when it exited
  int theSignal = 0;     // when a signal ended it
  double theSeconds = 0;
  // The peak resident size of the program, in KiB (its getrusage ru_maxrss), once it ended.
  long theMaxRssKb = 0;
};

// Runs aProgram with its output into files of aFolder and its settings and log under aFolder; kills it when it
// runs past aWatchdogS.
TProcessResult RunEngine(const std::string& aProgram, const std::vector<std::string>& aArgs, const fs::path& aFolder,
                         double aWatchdogS);

// One job of the engine program in aFolder: the input and the configuration written there, the engine run with -q,
// -c, -i, -o and -tl aTimeLimit (and aExtraArgs), watched for 3 x the time limit + 30 s. Problem is empty when the
// run ended with exit code 0 and an output document that is JSON.
struct TEngineJob {
  std::string theProblem;
  std::string theOutputText;
  TJson theOutput;
  double theSeconds = 0;
  long theMaxRssKb = 0;
};
TEngineJob RunEngineJob(const std::string& aEngine, const fs::path& aFolder, const std::string& aInput,
                        const std::string& aConfig, std::int32_t aTimeLimit,
                        const std::vector<std::string>& aExtraArgs = {});

// The kernel's layout checker on the output document, against the input loaded as the engine loads it: pieces
// inside their stock, none overlapping another, turned only where the material allows, the cuts by the rules of
// the sheet or the bar, the figures and the demand. At most aRoom faults are added to aFaults.
void CheckWithKernel(const std::string& aInput, const std::string& aOutputText, std::size_t aRoom,
                     std::vector<std::string>& aFaults);

// How far a placed piece of an output document reaches along the sheet's length (X) and across it (Y). Its "bbox"
// is the piece's own cutting size, so a piece turned a quarter spans its bbox width along the length. "rotation" is
// read as the output writes it: a number in radians, or a text ending in "rad" or "deg"; other text throws
// std::runtime_error. A piece without a rotation lies as its bbox.
struct TPlacedExtent {
  double theAlong = 0;
  double theAcross = 0;
};
TPlacedExtent PlacedPieceExtent(const TJson& aPiece);
// The greatest end along the length of a piece placed in any cutting of the output document, rounded.
std::int64_t GreatestPieceEnd(const TJson& aOutput);

// KEY=VALUE of an option like --ostra or --velmar into the options object of aAlgorithm: a dotted KEY makes nested
// objects, VALUE is read as JSON (a number, true, false, ...) and else taken as text.
void AddAlgorithmOption(TJson& aOptions, const std::string& aAlgorithm, const std::string& aAssignment);

// The engine configuration of one active profile as the example's workshop try sets it up (deduction, last stock
// item, grouping, adaptive level 1, dynamic method switch at 1) with aLimits as its "limits" object.
TJson OneProfileConfig(const TJson& aLimits);

// The instance data: $ORLENT_BENCH_DATA, else ../shared/bench-data next to the source tree.
fs::path DefaultDataDir();
// The folder the runs work in: aKeep (made when missing), else a new temporary one named after aPrefix.
fs::path MakeWorkDir(const std::string& aKeep, const std::string& aPrefix);

// The end of a run over aWork made by MakeWorkDir: without aKeep the folder goes, with it the path is printed.
void EndWorkDir(const fs::path& aWork, const std::string& aKeep);

}  // namespace bench
