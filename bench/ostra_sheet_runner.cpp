// The first sheet of a generated job planned by "ostra" through the engine program, at several hard limits: the
// score of the layout kept for that sheet (under the money criterion the score of its best candidate) and its
// recyclable area, with the sheets used and the pieces placed of the whole job.
//
//   ostra_sheet_runner [--engine PATH] [--limits 1,5,30] [--threads N] [--seed N] [--repeat N] [--keep DIR]
//                      [--ostra KEY=VALUE]...
//
// The job: 60 pieces, 12 sizes of 150 to 900 mm drawn from the seed (the job of the reuse-template phase
// benchmark), turnable, 50 each; sheets of 2800 x 2070 mm at 10 a square metre, kerf 4 mm, remnants kept from
// 200 x 300 mm on, cut excess 10 mm, shift limits 2 in all and 1 per axis, cut cost 1 a metre. One try of the
// example configuration's kind (no genetic search) whose sheet time and "ostra" hard limit are each limit in turn,
// with --threads as the search's thread limit; --ostra adds an option of the search as rect2d_runner does. Only the
// input document, the configuration and the output document are used, so the same runner compares engine builds of
// different ages (--engine).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine_run.h"

namespace {

namespace fs = std::filesystem;
using bench::TJson;

struct TOptions {
  std::string theEngine = ORLENT_ENGINE_PATH;
  std::vector<std::int32_t> theLimits{1, 5, 30};
  std::int32_t theThreads = 4;
  std::uint32_t theSeed = 20270101;
  std::int32_t theRepeat = 1;
  std::string theKeep;
  TJson theAlgorithmOptions = TJson::object();
};

[[noreturn]] void Usage(const char* aProgram, const std::string& aProblem) {
  fmt::print(stderr,
             "{}: {}\nusage: {} [--engine PATH] [--limits 1,5,30] [--threads N] [--seed N] [--repeat N] "
             "[--keep DIR] [--ostra KEY=VALUE]...\n",
             aProgram, aProblem, aProgram);
  std::exit(3);
}

std::int64_t Positive(const char* aProgram, const std::string& aName, const std::string& aText) {
  try {
    const std::int64_t v = bench::ToInteger(aText, aName);
    if (v > 0) return v;
  } catch (const std::exception&) {
  }
  Usage(aProgram, fmt::format("{} wants a positive integer, not \"{}\"", aName, aText));
}

TOptions ReadOptions(int argc, char** argv) {
  TOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string lArg = argv[i];
    if (i + 1 >= argc) Usage(argv[0], fmt::format("{} wants a value", lArg));
    const std::string lValue = argv[++i];
    if (lArg == "--engine") {
      o.theEngine = lValue;
    } else if (lArg == "--limits") {
      o.theLimits.clear();
      std::size_t b = 0;
      while (b <= lValue.size()) {
        const std::size_t e = std::min(lValue.find(',', b), lValue.size());
        o.theLimits.push_back(static_cast<std::int32_t>(Positive(argv[0], lArg, lValue.substr(b, e - b))));
        b = e + 1;
      }
    } else if (lArg == "--threads") {
      o.theThreads = static_cast<std::int32_t>(Positive(argv[0], lArg, lValue));
    } else if (lArg == "--seed") {
      o.theSeed = static_cast<std::uint32_t>(Positive(argv[0], lArg, lValue));
    } else if (lArg == "--repeat") {
      o.theRepeat = static_cast<std::int32_t>(Positive(argv[0], lArg, lValue));
    } else if (lArg == "--ostra") {
      bench::AddAlgorithmOption(o.theAlgorithmOptions, "ostra", lValue);
    } else if (lArg == "--keep") {
      o.theKeep = lValue;
    } else {
      Usage(argv[0], fmt::format("unknown option {}", lArg));
    }
  }
  return o;
}

constexpr std::int32_t cKinds = 12;
constexpr std::int32_t cPerKind = 5;

// The pieces: the sides in hundredths of a millimetre as the phase benchmark draws them, length before width.
std::string InputDocument(std::uint32_t aSeed) {
  std::mt19937 lRandom(aSeed);
  std::uniform_int_distribution<std::int32_t> lSide(15000, 90000);
  TJson lPieces = TJson::array();
  for (std::int32_t k = 0; k < cKinds; ++k) {
    const double lLength = lSide(lRandom) / 100.0;
    const double lWidth = lSide(lRandom) / 100.0;
    lPieces.push_back({{"id", k + 1},
                       {"materialId", 1},
                       {"length", lLength},
                       {"width", lWidth},
                       {"quantity", cPerKind},
                       {"identifier", fmt::format("kind-{}", k + 1)},
                       {"costs", {{"sellingPrice", 50}}}});
  }
  const TJson lDocument = {
      {"job", fmt::format("ostra first sheet, seed {}", aSeed)},
      {"defaultUnits", {{"length", "mm"}}},
      {"devices",
       {{{"id", 1},
         {"title", "Panel saw"},
         {"materialKind", "2d"},
         {"fullCutsOnly", true},
         {"firstCutDirection", "any"},
         {"costs", {{"cutCostPerMeter", 1}}}}}},
      {"materials",
       {{{"id", 1},
         {"title", "Board"},
         {"kind", "2d"},
         {"thickness", 18},
         {"deviceId", 1},
         {"kerf", 4},
         {"canRotate", true},
         {"algorithm", "ostra"},
         {"reuseWaste", {{"enabled", true}, {"minShorterLength", 200}, {"minLongerLength", 300}}},
         {"cutShift",
          {{"cutExcess", 10}, {"totalShiftsLimit", 2}, {"horizontalShiftsLimit", 1}, {"verticalShiftsLimit", 1}}},
         {"costs", {{"pricePerSqM", 10}}}}}},
      {"stock", {{{"id", 1}, {"materialId", 1}, {"length", 2800}, {"width", 2070}, {"quantity", 20}}}},
      {"pieces", lPieces}};
  return lDocument.dump(1);
}

// One try as in the example configuration: the sheet time is the limit, the variant and the profile are not cut.
std::string ConfigDocument(std::int32_t aLimit, std::int32_t aThreads, const TJson& aAlgorithmOptions) {
  TJson lAlgorithms = aAlgorithmOptions;
  lAlgorithms["ostra"]["hardTimeLimit"] = aLimit;
  lAlgorithms["ostra"]["maxThreads"] = aThreads;
  const TJson lSheet = {{"enabled", true}, {"limit", aLimit}};
  const TJson lWhole = {{"enabled", true}, {"limit", 3600}};
  TJson lDocument = bench::OneProfileConfig(
      {{"single", {{"maxTime", lSheet}}}, {"variant", {{"maxTime", lWhole}}}, {"profile", {{"maxTime", lWhole}}}});
  lDocument["internals"] = {{"algorithms", lAlgorithms}};
  return lDocument.dump(1);
}

struct TRow {
  std::int32_t theLimit = 0;
  std::int32_t theRun = 0;
  std::string theProblem;
  double theScore = 0;         // of the first sheet
  double theRecyclableM2 = 0;  // of the first sheet
  double theTotalScore = 0;    // of every sheet, quantities counted
  std::int64_t theSheets = 0;
  std::int64_t thePlaced = 0;
  double theSeconds = 0;
  std::size_t theFaults = 0;
};

double UsableRestM2(const TJson& aCutting) {
  double lArea = 0;
  for (const TJson& r : aCutting.value("rest", TJson::array()))
    if (r.value("usable", false)) lArea += r.at("length").get<double>() * r.at("width").get<double>();
  return lArea / 1e6;
}

TRow RunOne(const TOptions& aOptions, std::int32_t aLimit, std::int32_t aRun, const fs::path& aFolder) {
  TRow lRow;
  lRow.theLimit = aLimit;
  lRow.theRun = aRun;
  const std::string lInput = InputDocument(aOptions.theSeed);
  // The engine's own limit only guards: every sheet has its time, and a job takes a few sheets.
  const bench::TEngineJob lJob = bench::RunEngineJob(
      aOptions.theEngine, aFolder, lInput, ConfigDocument(aLimit, aOptions.theThreads, aOptions.theAlgorithmOptions),
      20 * aLimit + 60, {"-bsc:cost"});
  lRow.theSeconds = lJob.theSeconds;
  if (!lJob.theProblem.empty()) {
    lRow.theProblem = lJob.theProblem;
    return lRow;
  }
  const TJson& lCuttings = lJob.theOutput.at("cuttings");
  if (lCuttings.empty()) {
    lRow.theProblem = "no sheet used";
    return lRow;
  }
  lRow.theScore = lCuttings[0].at("score").get<double>();
  lRow.theRecyclableM2 = UsableRestM2(lCuttings[0]);
  for (const TJson& c : lCuttings) {
    const std::int64_t q = c.at("quantity").get<std::int64_t>();
    lRow.theSheets += q;
    lRow.thePlaced += q * static_cast<std::int64_t>(c.at("pieces").size());
    lRow.theTotalScore += static_cast<double>(q) * c.at("score").get<double>();
  }
  std::vector<std::string> lFaults;
  bench::CheckWithKernel(lInput, lJob.theOutputText, 5, lFaults);
  lRow.theFaults = lFaults.size();
  for (const std::string& f : lFaults) fmt::print(stderr, "  layout fault: {}\n", f);
  return lRow;
}

void PrintTable(const std::vector<TRow>& aRows, const TOptions& aOptions) {
  fmt::print("engine {}\nseed {}, thread limit {}, {} pieces, options {}\n", aOptions.theEngine, aOptions.theSeed,
             aOptions.theThreads, cKinds * cPerKind, aOptions.theAlgorithmOptions.dump());
  fmt::print("{:>7} {:>4} {:>14} {:>14} {:>14} {:>7} {:>7} {:>8} {:>7}\n", "limit s", "run", "1st score",
             "1st recycl m2", "job score", "sheets", "placed", "wall s", "faults");
  for (const TRow& r : aRows) {
    if (!r.theProblem.empty()) {
      fmt::print("{:>7} {:>4} {}\n", r.theLimit, r.theRun, r.theProblem);
      continue;
    }
    fmt::print("{:>7} {:>4} {:>14.3f} {:>14.4f} {:>14.3f} {:>7} {:>7} {:>8.1f} {:>7}\n", r.theLimit, r.theRun,
               r.theScore, r.theRecyclableM2, r.theTotalScore, r.theSheets, r.thePlaced, r.theSeconds, r.theFaults);
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const TOptions lOptions = ReadOptions(argc, argv);
    if (access(lOptions.theEngine.c_str(), X_OK) != 0)
      Usage(argv[0], fmt::format("no engine program at {} (give --engine)", lOptions.theEngine));
    // The machine figure of the dynamic method switch is given, not measured, so that both builds see the same one.
    setenv("KV_DYN_METHOD_SWITCH", "1", 0);
    const fs::path lWork = bench::MakeWorkDir(lOptions.theKeep, "ostra-sheet-runner");
    std::vector<TRow> lRows;
    for (const std::int32_t lLimit : lOptions.theLimits)
      for (std::int32_t r = 1; r <= lOptions.theRepeat; ++r) {
        fmt::print(stderr, "limit {} s, run {} ...\n", lLimit, r);
        lRows.push_back(RunOne(lOptions, lLimit, r, lWork / fmt::format("limit{}-run{}", lLimit, r)));
      }
    PrintTable(lRows, lOptions);
    bench::EndWorkDir(lWork, lOptions.theKeep);
    const bool lSound =
        std::all_of(lRows.begin(), lRows.end(), [](const TRow& r) { return r.theProblem.empty() && r.theFaults == 0; });
    return lSound ? 0 : 2;
  } catch (const std::exception& lError) {
    fmt::print(stderr, "ostra_sheet_runner: {}\n", lError.what());
    return 3;
  }
}
