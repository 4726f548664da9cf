// The glass-cutting instances of the ROADEF/EURO 2018 challenge on the guillotine algorithm: each instance turned
// into an input document (the jumbos as stock items of quantity 1 with their defects, the stacks as order groups),
// run through the engine program, its layouts checked with the kernel's layout checker and the saw's cut rules,
// and its waste set against the best known. Then the optimiser alone on the first jumbo of each instance, to see
// how far one run goes past its time limit.
//
//   roadef2018_runner [--data DIR] [--engine PATH] [--time-limit S] [--tries example|default] [--only TEXT]
//                     [--keep DIR] [--timeouts MS,MS,...]
//
// The mapping: lengths in mm, kerf 0, at most 3 cut levels, no part below 20 mm, rotation allowed, the items of a
// stack in one order group with their position in the stack as order, and the material naming "guillotine2D" (the
// kernel would send the jumbos without defects to "rectangles"). The files put the origin at the bottom left:
// the defects are flipped. The challenge's distance rules for 1-cuts (100 to 3500 mm apart) have no counterpart in
// the engine and are not held.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Driver/uDmNxCommon.h"
#include "Guillotine2D/Search/uKvGuillotine2DOptimizer.h"
#include "Input/uKvInputJson.h"
#include "Interfaces/Lists/uISheets.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uLayoutChecker.h"
#include "Layout/uLayoutCutRules.h"
#include "engine_run.h"
#include "instance_documents.h"
#include "uNxOutputCheck.h"

namespace {

namespace fs = std::filesystem;
using TJson = nlohmann::json;
using bench::ReadTable;
using bench::ToInteger;
using bench::roadef2018::InputDocument;
using bench::roadef2018::LoadInstance;
using bench::roadef2018::TDefect;
using bench::roadef2018::TInstance;
using bench::roadef2018::TItem;

std::string ConfigDocument(std::int32_t aSeconds, bool aEngineTries) {
  if (aEngineTries) return TJson{{"version", 3}}.dump(1);
  const TJson lLimit = {{"enabled", true}, {"limit", aSeconds}};
  return bench::OneProfileConfig({{"single", {{"maxTime", lLimit}}},
                                  {"variant", {{"maxTime", lLimit}}},
                                  {"profile", {{"maxTime", lLimit}}}})
      .dump(1);
}

// The kernel's layout checker with the saw's cut rules (one set for every jumbo: they share material and device).
void CheckLayouts(const std::string& aInput, const std::string& aOutput, std::vector<std::string>& aFaults) {
  TdmNxCommon lModule;
  TdmNxCommon* const lPrevious = dmNxCommon;
  dmNxCommon = &lModule;
  try {
    TKvInputJson::LoadInput(lModule,
                            TKvInputJson::ParseInputText(aInput, "input", TKvInputJson::Limits().MaxInputDepth));
    TLayoutCheckOptions lOptions;
    lOptions.MaterialRotationRule = true;
    lOptions.CutRules = LayoutCutRulesOf(*lModule.Sheets()->GetItems(0));
    for (const TLayoutFault& lFault : CheckOutputJson(lModule, aOutput, lOptions))
      if (aFaults.size() < 10) aFaults.push_back(fmt::format("{}: {}", lFault.Rule, lFault.Text));
  } catch (const std::exception& lError) {
    aFaults.push_back(fmt::format("the layout checker could not load the input: {}", lError.what()));
  }
  dmNxCommon = lPrevious;
}

struct TResult {
  std::int32_t theJumbos = 0;
  std::int64_t thePlaced = 0;
  std::int64_t theWaste = 0;
  double theSeconds = 0;
  // The share of each used jumbo the items cover, in output order.
  std::string theShares;
  std::vector<std::string> theFaults;
};

// Jumbos used, pieces placed and the waste: every used jumbo but the last in full, the last one up to the right
// edge of its rightmost piece (where its remnant would be cut off), less the item area.
TResult Measure(const TInstance& aInstance, const TJson& aOutput) {
  TResult r;
  std::int64_t lLastRight = 0;
  std::int32_t lLastJumbo = -1;
  for (const TJson& lCutting : aOutput.at("cuttings")) {
    const std::int32_t lQuantity = lCutting.value("quantity", 0);
    r.theJumbos += lQuantity;
    double lRight = 0;
    double lCovered = 0;
    for (const TJson& p : lCutting.at("pieces")) {
      r.thePlaced += lQuantity;
      lCovered += p.at("bbox").at("length").get<double>() * p.at("bbox").at("width").get<double>();
      // "bbox" is the format's own size: a piece turned a quarter reaches across by its width.
      const bool lTurned = std::abs(std::sin(std::stod(p.value("rotation", std::string("0"))))) > 0.5;
      lRight = std::max(lRight, p.at("x").get<double>() + p.at("bbox").at(lTurned ? "width" : "length").get<double>());
    }
    r.theShares +=
        fmt::format(" {:.2f}", lCovered / (static_cast<double>(aInstance.theBinWidth) * aInstance.theBinHeight));
    const std::int32_t lJumbo = lCutting.value("stockItemId", 0);
    if (lJumbo > lLastJumbo) {
      lLastJumbo = lJumbo;
      lLastRight = static_cast<std::int64_t>(lRight + 0.5);
    }
  }
  const std::int64_t lArea = std::int64_t{aInstance.theBinWidth} * aInstance.theBinHeight;
  if (r.theJumbos > 0)
    r.theWaste = (r.theJumbos - 1) * lArea + lLastRight * aInstance.theBinHeight - aInstance.ItemArea();
  return r;
}

struct TOptions {
  fs::path theData = bench::DefaultDataDir();
  std::string theEngine = ORLENT_ENGINE_PATH;
  std::int32_t theTimeLimit = 60;
  bool theEngineTries = false;
  std::string theOnly;
  std::string theKeep;
  std::vector<std::int32_t> theTimeouts{1000, 5000};
};

void RunEngineTable(const TOptions& o, const std::vector<TInstance>& aInstances, const fs::path& aWork) {
  fmt::print(
      "\nroadef2018 on guillotine2D ({} tries, -tl {} s): jumbos used against the best known count (item "
      "area + best-known waste), waste against the best known. The 1-cut distance rules are not held.\n\n",
      o.theEngineTries ? "engine default" : "example", o.theTimeLimit);
  fmt::print("{:<6} {:>5} {:>7} {:>6} {:>6} {:>12} {:>12} {:>7} {:>7}  {}\n", "inst.", "items", "defects", "jumbos",
             "best", "waste mm2", "best mm2", "ratio", "time s", "faults");
  for (const TInstance& lInstance : aInstances) {
    const std::string lInput = InputDocument(lInstance);
    const bench::TEngineJob lJob =
        bench::RunEngineJob(o.theEngine, aWork / lInstance.theName, lInput,
                            ConfigDocument(o.theTimeLimit, o.theEngineTries), o.theTimeLimit);
    TResult r;
    if (lJob.theProblem.empty()) {
      r = Measure(lInstance, lJob.theOutput);
      CheckLayouts(lInput, lJob.theOutputText, r.theFaults);
      if (r.thePlaced != static_cast<std::int64_t>(lInstance.theItems.size()))
        r.theFaults.push_back(fmt::format("{} of {} items placed", r.thePlaced, lInstance.theItems.size()));
    } else {
      r.theFaults.push_back(lJob.theProblem);
    }
    const std::int64_t lJumboArea = std::int64_t{lInstance.theBinWidth} * lInstance.theBinHeight;
    const std::int64_t lBestJumbos = (lInstance.ItemArea() + lInstance.theBestWaste + lJumboArea - 1) / lJumboArea;
    fmt::print("{:<6} {:>5} {:>7} {:>6} {:>6} {:>12} {:>12} {:>7.3f} {:>7.1f}  {}\n", lInstance.theName,
               lInstance.theItems.size(), lInstance.theDefects.size(), r.theJumbos, lBestJumbos, r.theWaste,
               lInstance.theBestWaste,
               lInstance.theBestWaste > 0 ? static_cast<double>(r.theWaste) / lInstance.theBestWaste : 0.0,
               lJob.theSeconds, r.theFaults.empty() ? "none" : r.theFaults.front());
    for (std::size_t i = 1; i < r.theFaults.size(); ++i) fmt::print("        {}\n", r.theFaults[i]);
    if (!r.theShares.empty()) fmt::print("        item share per jumbo:{}\n", r.theShares);
  }
}

// The optimiser alone on the first jumbo with every item, under each time limit: the wall time of Optimize.
void RunTimeoutTable(const TOptions& o, const std::vector<TInstance>& aInstances) {
  fmt::print(
      "\nOne optimiser run on the first jumbo with all items: wall time against TimeoutMS (target: overrun "
      "under 10 % + 250 ms).\n\n");
  fmt::print("{:<6} {:<12} {:>9} {:>9} {:>9}  {}\n", "inst.", "selection", "timeout", "wall ms", "overrun", "winner");
  for (const TInstance& lInstance : aInstances) {
    for (const bool lByOrder : {true, false}) {
      for (const std::int32_t lTimeout : o.theTimeouts) {
        TKvGuillotine2DOptimizer lOptimizer;
        TGuillotineConfig& c = lOptimizer.FConfig;
        c.SheetLength = lInstance.theBinWidth * 100;
        c.SheetWidth = lInstance.theBinHeight * 100;
        c.MinCutSize = 2000;
        c.MaxCutDepth = 3;
        c.TimeoutMS = static_cast<std::uint32_t>(lTimeout);
        c.PieceSelectionMode = lByOrder ? gpsmByOrder : gpsmByDimensions;
        c.EnableRecursivePartition = !lByOrder;
        for (const TItem& i : lInstance.theItems)
          lOptimizer.AddPiece({std::to_string(i.theId + 1), i.theWidth * 100, i.theHeight * 100, 1, 1, true, 0,
                               lByOrder ? i.theStack + 1 : 0, lByOrder ? i.theOrder : 0});
        for (const TDefect& d : lInstance.theDefects)
          if (d.theBin == 0) lOptimizer.AddDefect({d.theX * 100, d.theY * 100, d.theWidth * 100, d.theHeight * 100});
        TGuillotineSolution s;
        const auto lStart = std::chrono::steady_clock::now();
        lOptimizer.Optimize(&s);
        const double lMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - lStart).count();
        fmt::print("{:<6} {:<12} {:>9} {:>9.0f} {:>+9.0f}  {} ({} placed)\n", lInstance.theName,
                   lByOrder ? "stacks/order" : "dimensions", lTimeout, lMs, lMs - lTimeout, s.MessageText,
                   s.Placements.size());
      }
    }
  }
}

TOptions ReadOptions(int argc, char** argv) {
  TOptions o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string lArg = argv[i], lValue = argv[i + 1];
    if (lArg == "--data") {
      o.theData = lValue;
    } else if (lArg == "--engine") {
      o.theEngine = lValue;
    } else if (lArg == "--time-limit") {
      o.theTimeLimit = static_cast<std::int32_t>(ToInteger(lValue, "--time-limit"));
    } else if (lArg == "--tries") {
      o.theEngineTries = lValue == "default";
    } else if (lArg == "--only") {
      o.theOnly = lValue;
    } else if (lArg == "--keep") {
      o.theKeep = lValue;
    } else if (lArg == "--timeouts") {
      o.theTimeouts.clear();
      std::size_t lFrom = 0;
      while (lFrom <= lValue.size()) {
        const std::size_t lTo = std::min(lValue.find(',', lFrom), lValue.size());
        o.theTimeouts.push_back(static_cast<std::int32_t>(ToInteger(lValue.substr(lFrom, lTo - lFrom), lArg)));
        lFrom = lTo + 1;
      }
    } else {
      throw std::runtime_error("unknown option " + lArg);
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const TOptions o = ReadOptions(argc, argv);
    const fs::path lFolder = fs::absolute(o.theData) / "rect2d" / "roadef2018";
    std::map<std::string, std::int64_t> lBest;
    for (const auto& lRow : ReadTable(fs::absolute(o.theData) / "best_known.csv"))
      if (lRow.at("family") == "rect2d/glass") lBest[lRow.at("instance")] = ToInteger(lRow.at("value"), "best_known");
    std::vector<TInstance> lInstances;
    for (const char* lName : {"A1", "A5", "A15"}) {
      if (!o.theOnly.empty() && o.theOnly != lName) continue;
      lInstances.push_back(LoadInstance(lFolder, lName));
      lInstances.back().theBestWaste = lBest.count(lName) ? lBest.at(lName) : -1;
    }
    const fs::path lWork = bench::MakeWorkDir(o.theKeep, "roadef2018-runner");
    RunEngineTable(o, lInstances, lWork);
    RunTimeoutTable(o, lInstances);
    if (o.theKeep.empty()) fs::remove_all(lWork);
    return 0;
  } catch (const std::exception& lError) {
    fmt::print(stderr, "roadef2018_runner: {}\n", lError.what());
    return 3;
  }
}
