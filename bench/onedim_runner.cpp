// Bar counts on public one-dimensional bin packing instances: each instance turned into a bar job for one saw
// (kerf 1 mm; pieces 1 mm shorter and bars 1 mm shorter than the items and the capacity, which keeps the optimum),
// run through the engine program with a fixed time limit, its layouts checked, and the bars used set against the
// proven optimum and against first-fit decreasing.
//
//   onedim_runner [--data DIR] [--engine PATH] [--time-limit S] [--tries default|example|longest]
//                 [--algorithm linear|rectangles|both] [--only TEXT] [--keep DIR]
//
// --tries default (the default): the engine's own default tries (the genetic one alone is active); --tries example:
// one try like examples/config.json, every limit at the time limit; --tries longest: one try with only deduction,
// the last stock item and grouping, under which "linear" lays the longest pieces first and fills each bar by the
// piece that fits best. --algorithm rectangles runs the same jobs with the material on "default", which gives the
// rectangle algorithm in its 1D mode: the baseline.
//
// The instance files are read where they lie (--data, else $ORLENT_BENCH_DATA, else ../shared/bench-data next to
// the source tree); nothing of them is copied. Each run gets a folder of its own with the input, the
// configuration, the output and the engine's log (kept with --keep, else removed).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "engine_run.h"
#include "instance_documents.h"

namespace {

namespace fs = std::filesystem;
using TJson = nlohmann::json;

using bench::onedim::InputDocument;
using bench::onedim::LoadInstance;
using bench::onedim::TInstance;

std::vector<TInstance> LoadInstances(const fs::path& aData, const std::string& aOnly) {
  std::vector<fs::path> lPaths;
  for (const auto& lEntry : fs::directory_iterator(aData / "onedim"))
    if (lEntry.path().extension() == ".txt" && lEntry.path().stem().string().find(aOnly) != std::string::npos)
      lPaths.push_back(lEntry.path());
  std::sort(lPaths.begin(), lPaths.end());
  std::vector<TInstance> lInstances;
  for (const fs::path& lPath : lPaths) lInstances.push_back(LoadInstance(lPath));
  return lInstances;
}

// The proven optimum of each instance of the family "onedim".
std::map<std::string, std::int32_t> LoadOptima(const fs::path& aData) {
  std::map<std::string, std::int32_t> lOptima;
  for (const auto& lRow : bench::ReadTable(aData / "best_known.csv")) {
    if (lRow.at("family") != "onedim") continue;
    lOptima[lRow.at("instance")] = static_cast<std::int32_t>(bench::ToInteger(lRow.at("value"), "best_known.csv"));
  }
  return lOptima;
}

// First-fit decreasing: each item, longest first, into the first bar it fits.
std::int32_t FirstFitDecreasing(const TInstance& aInstance) {
  std::vector<std::int64_t> lItems = aInstance.theItems;
  std::sort(lItems.rbegin(), lItems.rend());
  std::vector<std::int64_t> lFree;
  for (const std::int64_t lItem : lItems) {
    const auto lBar = std::find_if(lFree.begin(), lFree.end(), [&](std::int64_t aFree) { return aFree >= lItem; });
    if (lBar != lFree.end())
      *lBar -= lItem;
    else
      lFree.push_back(aInstance.theCapacity - lItem);
  }
  return static_cast<std::int32_t>(lFree.size());
}

enum class TTries { Default, Example, Longest };

// The configuration: the engine's default tries (no profiles), or one active try with every time limit at
// aSeconds, as in the example configuration or with only deduction, the last stock item and grouping.
std::string ConfigDocument(TTries aTries, std::int32_t aSeconds) {
  if (aTries == TTries::Default) return TJson{{"version", 3}}.dump(1);
  const TJson lLimit = {{"enabled", true}, {"limit", aSeconds}};
  TJson lAlgorithms = {{"deduction", true}, {"lastStockItem", true}, {"grouping", true}};
  if (aTries == TTries::Example) lAlgorithms["adaptive"] = {{"enabled", true}, {"level", 1}};
  const TJson lDocument = {
      {"version", 3},
      {"profiles",
       {{{"name", aTries == TTries::Example ? "bench" : "longest"},
         {"active", true},
         {"algorithms", lAlgorithms},
         {"limits",
          {{"single", {{"maxTime", lLimit}}}, {"variant", {{"maxTime", lLimit}}}, {"profile", {{"maxTime", lLimit}}}}},
         {"advanced", {{"dynamicMethodSwitch", {{"enabled", true}, {"threshold", 1}}}}}}}}};
  return lDocument.dump(1);
}

struct TRow {
  std::string theInstance;
  std::string theAlgorithm;
  std::int32_t theItems = 0;
  std::optional<std::int32_t> theBars;  // set when the run gave sound layouts
  std::int64_t thePlaced = 0;
  std::int32_t theOptimum = -1;
  std::int32_t theFfd = 0;
  double theSeconds = 0;
  std::string theProblem;  // empty for a sound run
};

struct TOptions {
  fs::path theData;
  std::string theEngine;
  std::int32_t theTimeLimit = 10;
  TTries theTries = TTries::Default;
  std::vector<bool> theAlgorithms{true};  // true: "linear"
  std::string theOnly;
  std::string theKeep;
};

// The bars of the output document and the pieces placed (whether no piece is placed more often than asked is the
// layout checker's demand rule).
void CountBars(const TJson& aOutput, std::int32_t& aBars, std::int64_t& aPlaced) {
  aBars = 0;
  aPlaced = 0;
  if (!aOutput.contains("cuttings")) return;
  for (const TJson& lCutting : aOutput.at("cuttings")) {
    const std::int32_t lQuantity = lCutting.value("quantity", 0);
    aBars += lQuantity;
    aPlaced += static_cast<std::int64_t>(lQuantity) *
               static_cast<std::int64_t>(lCutting.value("pieces", TJson::array()).size());
  }
}

TRow RunOne(const TOptions& aOptions, const TInstance& aInstance, bool aLinear, std::int32_t aOptimum,
            const fs::path& aFolder) {
  TRow lRow;
  lRow.theInstance = aInstance.theName;
  lRow.theAlgorithm = aLinear ? "linear" : "rectangles";
  lRow.theItems = static_cast<std::int32_t>(aInstance.theItems.size());
  lRow.theOptimum = aOptimum;
  lRow.theFfd = FirstFitDecreasing(aInstance);
  const std::string lInput = InputDocument(aInstance, aLinear);
  const bench::TEngineJob lRun =
      bench::RunEngineJob(aOptions.theEngine, aFolder, lInput, ConfigDocument(aOptions.theTries, aOptions.theTimeLimit),
                          aOptions.theTimeLimit);
  lRow.theSeconds = lRun.theSeconds;
  if (!lRun.theProblem.empty()) {
    lRow.theProblem = lRun.theProblem;
    return lRow;
  }
  std::int32_t lBars = 0;
  CountBars(lRun.theOutput, lBars, lRow.thePlaced);
  std::vector<std::string> lFaults;
  bench::CheckWithKernel(lInput, lRun.theOutputText, 40, lFaults);
  if (!lFaults.empty()) {
    lRow.theProblem = fmt::format("invalid layout ({} faults): {}", lFaults.size(), lFaults.front());
    bench::WriteFile(aFolder / "faults.txt", fmt::format("{}\n", fmt::join(lFaults, "\n")));
    fmt::print(stderr, "{} {}: {} layout fault(s):\n  {}\n", aInstance.theName, lRow.theAlgorithm, lFaults.size(),
               fmt::join(lFaults, "\n  "));
    return lRow;
  }
  lRow.theBars = lBars;
  return lRow;
}

const char* TriesName(TTries aTries) {
  return aTries == TTries::Default ? "default" : aTries == TTries::Example ? "example" : "longest";
}

void PrintTable(const std::vector<TRow>& aRows, const TOptions& aOptions) {
  fmt::print(
      "\nBar jobs (kerf 1 mm), {} tries, time limit {} s per run; opt = proven optimum, ffd = first-fit "
      "decreasing; * = optimum reached, + = worse than ffd, ! = pieces left.\n\n",
      TriesName(aOptions.theTries), aOptions.theTimeLimit);
  const std::string lHeader = fmt::format("{:<20} {:<10} {:>5} {:>6} {:>5} {:>5} {:>7} {:>7}  {}", "instance",
                                          "algorithm", "items", "bars", "opt", "ffd", "placed", "time s", "note");
  fmt::print("{}\n{}\n", lHeader, std::string(lHeader.size() + 10, '-'));
  std::map<std::string, std::int64_t> lBars, lOptima, lFfd, lReached, lSound;
  for (const TRow& lRow : aRows) {
    std::string lCount = "FAIL", lNote;
    if (lRow.theBars) {
      lCount = std::to_string(*lRow.theBars);
      const bool lWhole = lRow.thePlaced == lRow.theItems;
      if (!lWhole) lCount += "!";
      if (lWhole && *lRow.theBars <= lRow.theOptimum) lCount += "*";
      if (lWhole && *lRow.theBars > lRow.theFfd) lCount += "+";
      if (lWhole) {
        lBars[lRow.theAlgorithm] += *lRow.theBars;
        lOptima[lRow.theAlgorithm] += lRow.theOptimum;
        lFfd[lRow.theAlgorithm] += lRow.theFfd;
        lReached[lRow.theAlgorithm] += *lRow.theBars <= lRow.theOptimum ? 1 : 0;
        ++lSound[lRow.theAlgorithm];
      }
    } else {
      lNote = lRow.theProblem;
    }
    fmt::print("{:<20} {:<10} {:>5} {:>6} {:>5} {:>5} {:>7} {:>7.1f}  {}\n", lRow.theInstance, lRow.theAlgorithm,
               lRow.theItems, lCount, lRow.theOptimum, lRow.theFfd, fmt::format("{}/{}", lRow.thePlaced, lRow.theItems),
               lRow.theSeconds, lNote);
  }
  fmt::print("{}\n", std::string(lHeader.size() + 10, '-'));
  for (const auto& [lAlgorithm, lTotal] : lBars) {
    fmt::print("{}: {} bars over {} whole runs (optimum {}, ffd {}), optimum reached on {}\n", lAlgorithm, lTotal,
               lSound[lAlgorithm], lOptima[lAlgorithm], lFfd[lAlgorithm], lReached[lAlgorithm]);
  }
}

[[noreturn]] void Usage(const char* aProgram, const std::string& aProblem) {
  if (!aProblem.empty()) fmt::print(stderr, "{}\n", aProblem);
  fmt::print(stderr,
             "Usage: {} [--data DIR] [--engine PATH] [--time-limit S] [--tries default|example|longest] "
             "[--algorithm linear|rectangles|both] [--only TEXT] [--keep DIR]\n",
             aProgram);
  std::exit(1);
}

TOptions ReadOptions(int argc, char** argv) {
  TOptions lOptions;
  lOptions.theData = bench::DefaultDataDir();
  lOptions.theEngine = ORLENT_ENGINE_PATH;
  for (int i = 1; i < argc; ++i) {
    const std::string lArg = argv[i];
    if (lArg == "-h" || lArg == "--help") Usage(argv[0], "");
    if (i + 1 >= argc) Usage(argv[0], fmt::format("{} needs a value", lArg));
    const std::string lValue = argv[++i];
    if (lArg == "--data") {
      lOptions.theData = lValue;
    } else if (lArg == "--engine") {
      lOptions.theEngine = lValue;
    } else if (lArg == "--only") {
      lOptions.theOnly = lValue;
    } else if (lArg == "--keep") {
      lOptions.theKeep = lValue;
    } else if (lArg == "--tries") {
      if (lValue == "default")
        lOptions.theTries = TTries::Default;
      else if (lValue == "example")
        lOptions.theTries = TTries::Example;
      else if (lValue == "longest")
        lOptions.theTries = TTries::Longest;
      else
        Usage(argv[0], fmt::format("unknown tries \"{}\"", lValue));
    } else if (lArg == "--algorithm") {
      if (lValue == "linear")
        lOptions.theAlgorithms = {true};
      else if (lValue == "rectangles")
        lOptions.theAlgorithms = {false};
      else if (lValue == "both")
        lOptions.theAlgorithms = {true, false};
      else
        Usage(argv[0], fmt::format("unknown algorithm \"{}\"", lValue));
    } else if (lArg == "--time-limit") {
      lOptions.theTimeLimit = static_cast<std::int32_t>(bench::ToInteger(lValue, "--time-limit"));
      if (lOptions.theTimeLimit < 1) Usage(argv[0], "--time-limit must be at least 1");
    } else {
      Usage(argv[0], fmt::format("unknown option \"{}\"", lArg));
    }
  }
  return lOptions;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const TOptions lOptions = ReadOptions(argc, argv);
    const fs::path lData = fs::absolute(lOptions.theData);
    if (!fs::exists(lData / "onedim"))
      Usage(argv[0],
            fmt::format("no instance folder onedim/ in {} (give --data or ORLENT_BENCH_DATA)", lData.string()));
    if (access(lOptions.theEngine.c_str(), X_OK) != 0)
      Usage(argv[0], fmt::format("no engine program at {} (give --engine)", lOptions.theEngine));
    const std::vector<TInstance> lInstances = LoadInstances(lData, lOptions.theOnly);
    const std::map<std::string, std::int32_t> lOptima = LoadOptima(lData);
    const fs::path lWork = bench::MakeWorkDir(lOptions.theKeep, "onedim-runner");

    std::vector<TRow> lRows;
    for (const TInstance& lInstance : lInstances) {
      const auto lFound = lOptima.find(lInstance.theName);
      const std::int32_t lOptimum = lFound != lOptima.end() ? lFound->second : -1;
      for (const bool lLinear : lOptions.theAlgorithms) {
        const fs::path lFolder = lWork / fmt::format("{}-{}", lInstance.theName, lLinear ? "linear" : "rectangles");
        fmt::print(stderr, "{} {} ({} items) ...\n", lInstance.theName, lLinear ? "linear" : "rectangles",
                   lInstance.theItems.size());
        lRows.push_back(RunOne(lOptions, lInstance, lLinear, lOptimum, lFolder));
      }
    }
    PrintTable(lRows, lOptions);
    bench::EndWorkDir(lWork, lOptions.theKeep);
    const bool lAllSound =
        std::all_of(lRows.begin(), lRows.end(), [](const TRow& aRow) { return aRow.theBars.has_value(); });
    return lAllSound ? 0 : 2;
  } catch (const std::exception& lError) {
    fmt::print(stderr, "onedim_runner: {}\n", lError.what());
    return 3;
  }
}
