// Layout quality on public rectangle instances: 2D bin packing and perfect-packing strips, or 2D knapsacks, each
// turned into an input document for one guillotine saw, run through the engine program with a fixed time limit, its
// layouts checked, and the sheets used (or the profit placed) set against the best known values of the literature.
//
//   rect2d_runner [--data DIR] [--engine PATH] [--time-limit S] [--variant oriented|rotation|both]
//                 [--tries example|default] [--comb-limit N] [--only TEXT] [--keep DIR] [--algorithm NAME|both]
//                 [--problem binpacking|knapsack|roll] [--ostra KEY=VALUE]... [--velmar KEY=VALUE]...
//
// --problem roll: each strip instance as one belt roll on "velmar": the strip's width across the roll, twice its
// optimal height along it (the bins file holds the optimal strip), kerf 0 and remnants kept; every item must be
// placed, and the run counts the used length (the greatest piece end along the roll) against the optimal height.
//
// --problem knapsack: the knapsack sets, each on one stock sheet, every item's profit given as the piece's weight
// (which the engine turns into its priority); the run places what it can and the profit of the placed items counts.
//
// --algorithm NAME: the material names that algorithm (e.g. guillotine2D); without it the kernel chooses. NAME may
// be a comma-separated list, and "both" stands for "rectangles,ostra": every instance then runs once per algorithm,
// and a last table sets their sheet counts side by side.
//
// --ostra KEY=VALUE (repeatable): an option of the ostra search (internals.algorithms.ostra of the configuration);
// KEY may be a dotted path ("tuning.x"), VALUE is read as JSON (a number, true, false, ...) and else as text.
// --velmar KEY=VALUE does the same for the belt-roll search (internals.algorithms.velmar, e.g.
// recursiveFillMaxDepth=12).
//
// --tries example (the default): one try like examples/config.json, every limit at the time limit; --tries
// default: the engine's own default tries (several searches and the genetic one), bounded by -tl. --comb-limit N
// bounds every run by N combinations (-cl and the try's limits) instead, which gives the same totals on any machine;
// the time limit then only guards against a hang.
//
// The instance files are read where they lie (--data, else $ORLENT_BENCH_DATA, else ../shared/bench-data next to
// the source tree); nothing of them is copied. Each run gets a folder of its own with the input, the
// configuration, the output and the engine's log (kept with --keep, else removed).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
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
using bench::CheckWithKernel;
using bench::ReadTable;
using bench::ToInteger;
using bench::WriteFile;
using bench::rect2d::InputDocument;
using bench::rect2d::LoadInstance;
using bench::rect2d::RollInputDocument;
using bench::rect2d::TInstance;
using bench::rect2d::TItem;
using bench::rect2d::TSetInfo;

// The instance sets this runner covers: folder under rect2d/ and the problem it poses.
constexpr TSetInfo Sets[] = {{"berkey1987", false, false},
                             {"martello1998", false, false},
                             {"hopper2001a", true, false},
                             {"christofides1977", false, true},
                             {"beasley1985", false, true}};

// Best known sheet counts of one instance (for a knapsack: the profit); -1 where the table has none.
struct TBestKnown {
  std::int64_t theOriented = -1;
  std::int64_t theRotation = -1;
  std::int64_t theGuillotineOriented = -1;
  std::int64_t theGuillotineRotation = -1;
};

std::vector<TInstance> LoadInstances(const fs::path& aData, const std::string& aOnly, bool aKnapsack) {
  std::vector<TInstance> lInstances;
  for (const TSetInfo& lSet : Sets) {
    if (lSet.theKnapsack != aKnapsack) continue;
    const fs::path lFolder = aData / "rect2d" / lSet.theFolder;
    std::vector<std::string> lNames;
    for (const auto& lEntry : fs::directory_iterator(lFolder)) {
      const std::string lFile = lEntry.path().filename().string();
      constexpr std::string_view lSuffix = "_items.csv";
      if (lFile.size() > lSuffix.size() && lFile.ends_with(lSuffix))
        lNames.push_back(lFile.substr(0, lFile.size() - lSuffix.size()));
    }
    std::sort(lNames.begin(), lNames.end());
    for (const std::string& lName : lNames)
      if (aOnly.empty() || lName.find(aOnly) != std::string::npos)
        lInstances.push_back(LoadInstance(lFolder, lName, lSet));
  }
  return lInstances;
}

// The targets of the table: "a / b / c / d" (oriented, rotation, 3-staged oriented, 3-staged rotation) for bin
// packing; for a strip the optimal height, which is one sheet when the sheet is exactly that high; for a knapsack
// the best profit, one row without rotation and one with it (which says "rotation allowed"). The knapsack values
// are not held to the guillotine rule, so they stand for both.
std::map<std::string, TBestKnown> LoadBestKnown(const fs::path& aData, const std::vector<TInstance>& aInstances) {
  std::map<std::string, TBestKnown> lResult;
  const fs::path lPath = aData / "best_known.csv";
  for (const auto& lRow : ReadTable(lPath)) {
    const std::string& lFamily = lRow.at("family");
    const std::string& lName = lRow.at("instance");
    const std::string& lValue = lRow.at("value");
    TBestKnown lBest;
    if (lFamily == "rect2d/2bp") {
      std::vector<std::int32_t> lNumbers;
      std::istringstream lStream(lValue);
      std::string lPart;
      while (std::getline(lStream, lPart, '/')) {
        lPart.erase(0, lPart.find_first_not_of(' '));
        lPart.erase(lPart.find_last_not_of(' ') + 1);
        lNumbers.push_back(static_cast<std::int32_t>(ToInteger(lPart, lPath.string())));
      }
      if (lNumbers.size() != 4)
        throw std::runtime_error(fmt::format("{}: {}: expected four values", lPath.string(), lName));
      lBest = {lNumbers[0], lNumbers[1], lNumbers[2], lNumbers[3]};
    } else if (lFamily == "rect2d/strip") {
      const auto lInstance =
          std::find_if(aInstances.begin(), aInstances.end(), [&](const TInstance& aI) { return aI.theName == lName; });
      if (lInstance == aInstances.end()) continue;
      // A perfect packing of the whole sheet: one sheet, oriented or not. Nothing in the table says whether the
      // packing is a guillotine one, so the one sheet is the target for both.
      const std::int32_t lSheets = ToInteger(lValue, lPath.string()) == lInstance->theBinHeight ? 1 : -1;
      lBest = {lSheets, lSheets, lSheets, lSheets};
    } else if (lFamily == "rect2d/knapsack") {
      TBestKnown& lKnown = lResult[lName];
      const std::int64_t lProfit = ToInteger(lValue, lPath.string());
      if (lRow.at("problem").find("rotation allowed") != std::string::npos)
        lKnown.theRotation = lKnown.theGuillotineRotation = lProfit;
      else
        lKnown.theOriented = lKnown.theGuillotineOriented = lProfit;
      continue;
    } else {
      continue;
    }
    lResult[lName] = lBest;
  }
  return lResult;
}

// The configuration: one active try as in the example configuration, every time limit at aSeconds; or, with
// aEngineTries, no tries at all, so that the engine runs its own default tries (bounded by -tl alone).
// With aCombinations > 0 each limit is that many combinations instead of time, so that the layouts do not depend on
// the machine's speed.
std::string ConfigDocument(std::int32_t aSeconds, bool aEngineTries, std::int64_t aCombinations,
                           const TJson& aAlgorithmOptions) {
  TJson lInternals = TJson::object();
  if (!aAlgorithmOptions.empty()) lInternals = {{"algorithms", aAlgorithmOptions}};
  if (aEngineTries) {
    TJson lDocument = {{"version", 3}};
    if (!lInternals.empty()) lDocument["internals"] = lInternals;
    return lDocument.dump(1);
  }
  const bool lCombinations = aCombinations > 0;
  const TJson lLimit = {{"enabled", true}, {"limit", lCombinations ? aCombinations : aSeconds}};
  const char* lKind = lCombinations ? "maxCombinations" : "maxTime";
  TJson lDocument = bench::OneProfileConfig(
      {{"single", {{lKind, lLimit}}}, {"variant", {{lKind, lLimit}}}, {"profile", {{lKind, lLimit}}}});
  if (!lInternals.empty()) lDocument["internals"] = lInternals;
  return lDocument.dump(1);
}

// The sheets of the output document, the placed area of each (one entry per sheet, quantity times) and the profit of
// the placed items, and a fault for every item not placed exactly as often as asked: the sheet count only stands
// for a run that places all of them. A knapsack needs no item placed, but none more often than asked and no
// second sheet. Whether the layouts are sound is the layout checker's part (CheckWithKernel).
std::vector<std::string> CountLayouts(const TJson& aOutput, const TInstance& aInstance, bool aOneSheet,
                                      std::int32_t& aSheets, std::vector<std::int64_t>& aSheetAreas,
                                      std::int64_t& aProfit, std::int32_t& aPlacedItems) {
  std::vector<std::string> lFaults;
  const auto lFault = [&](std::string aText) {
    if (lFaults.size() < 20) lFaults.push_back(std::move(aText));
  };
  std::map<std::int64_t, const TItem*> lItems;
  for (const TItem& lItem : aInstance.theItems) lItems[lItem.theId + 1] = &lItem;
  std::map<std::int64_t, std::int64_t> lPlaced;
  aSheets = 0;
  aProfit = 0;
  aPlacedItems = 0;
  aSheetAreas.clear();
  const TJson* lCuttings = aOutput.contains("cuttings") ? &aOutput.at("cuttings") : nullptr;
  if (lCuttings == nullptr || !lCuttings->is_array()) {
    lFault("the output has no \"cuttings\" array");
    return lFaults;
  }
  for (const TJson& lCutting : *lCuttings) {
    const std::int32_t lQuantity = lCutting.value("quantity", 0);
    aSheets += lQuantity;
    std::int64_t lArea = 0;
    for (const TJson& lPiece : lCutting.value("pieces", TJson::array())) {
      const std::int64_t lId = lPiece.value("pieceId", std::int64_t{0});
      const auto lItem = lItems.find(lId);
      if (lItem == lItems.end()) continue;
      lPlaced[lId] += lQuantity;
      lArea += static_cast<std::int64_t>(lItem->second->theWidth) * lItem->second->theHeight;
      aProfit += lItem->second->theProfit * lQuantity;
    }
    for (std::int32_t q = 0; q < lQuantity; ++q) aSheetAreas.push_back(lArea);
  }
  for (const auto& [lId, lItem] : lItems) {
    aPlacedItems += static_cast<std::int32_t>(lPlaced[lId]);
    const bool lWrong = aOneSheet ? lPlaced[lId] > lItem->theCopies : lPlaced[lId] != lItem->theCopies;
    if (lWrong)
      lFault(fmt::format("item {} placed {} times, asked for {}", lItem->theId, lPlaced[lId], lItem->theCopies));
  }
  if (aOneSheet && aSheets > 1) lFault(fmt::format("{} sheets used of the one stock sheet", aSheets));
  return lFaults;
}

struct TRow {
  std::string theInstance;
  std::string theAlgorithm;  // empty: the kernel's choice
  std::string theVariant;
  bool theStrip = false;
  bool theKnapsack = false;
  std::int32_t theItems = 0;
  std::optional<std::int32_t> theSheets;  // set when the run gave a sound layout
  double theFullestSheet = 0;             // the placed area of the fullest sheet over the sheet area
  std::int64_t theProfit = 0;             // of the placed items, for a knapsack
  std::int64_t theGuillotineBest = -1;
  std::int64_t theBest = -1;
  double theSeconds = 0;
  std::string theProblem;          // empty for a sound run
  std::int64_t theUsedLength = 0;  // along the roll, for a roll
  std::int32_t thePlacedItems = 0;
};

struct TOptions {
  fs::path theData;
  std::string theEngine;
  std::int32_t theTimeLimit = 10;
  std::vector<bool> theVariants{false, true};
  std::string theOnly;
  std::string theKeep;
  bool theEngineTries = false;
  std::int64_t theCombinationLimit = 0;         // > 0: -cl and combination limits in place of the time limits
  std::vector<std::string> theAlgorithms{""};   // one run per entry; "": the kernel's choice
  TJson theAlgorithmOptions = TJson::object();  // internals.algorithms of the configuration (--ostra, --velmar)
  bool theKnapsack = false;                     // the knapsack sets in place of bin packing and strips
  bool theRoll = false;                         // the strip sets as belt rolls on "velmar"
};

TRow RunOne(const TOptions& aOptions, const TInstance& aInstance, bool aRotation, const std::string& aAlgorithm,
            const TBestKnown& aBest, const fs::path& aFolder) {
  TRow lRow;
  lRow.theInstance = aInstance.theName;
  lRow.theAlgorithm = aAlgorithm;
  lRow.theVariant = aRotation ? "rotation" : "oriented";
  lRow.theStrip = aInstance.theStrip;
  lRow.theKnapsack = aInstance.theKnapsack;
  lRow.theItems = aInstance.ItemCount();
  lRow.theGuillotineBest = aRotation ? aBest.theGuillotineRotation : aBest.theGuillotineOriented;
  lRow.theBest = aRotation ? aBest.theRotation : aBest.theOriented;

  const std::string lInput =
      aOptions.theRoll ? RollInputDocument(aInstance, aRotation) : InputDocument(aInstance, aRotation, aAlgorithm);
  std::vector<std::string> lExtra;
  if (aOptions.theCombinationLimit > 0) lExtra = {"-cl", std::to_string(aOptions.theCombinationLimit)};
  const bench::TEngineJob lRun =
      bench::RunEngineJob(aOptions.theEngine, aFolder, lInput,
                          ConfigDocument(aOptions.theTimeLimit, aOptions.theEngineTries, aOptions.theCombinationLimit,
                                         aOptions.theAlgorithmOptions),
                          aOptions.theTimeLimit, lExtra);
  lRow.theSeconds = lRun.theSeconds;
  if (!lRun.theProblem.empty()) {
    lRow.theProblem = lRun.theProblem;
    return lRow;
  }
  const std::string& lOutputText = lRun.theOutputText;
  const TJson& lOutput = lRun.theOutput;
  std::int32_t lSheets = 0;
  std::vector<std::int64_t> lSheetAreas;
  // A knapsack and a roll have one sheet and need not place every item; the table says how many they placed.
  std::vector<std::string> lFaults = CountLayouts(lOutput, aInstance, aInstance.theKnapsack || aOptions.theRoll,
                                                  lSheets, lSheetAreas, lRow.theProfit, lRow.thePlacedItems);
  CheckWithKernel(lInput, lOutputText, 40, lFaults);
  if (!lFaults.empty()) {
    lRow.theProblem = fmt::format("invalid layout ({} faults): {}", lFaults.size(), lFaults.front());
    WriteFile(aFolder / "faults.txt", fmt::format("{}\n", fmt::join(lFaults, "\n")));
    fmt::print(stderr, "{} {}: {} layout fault(s):\n  {}\n", aInstance.theName, lRow.theVariant, lFaults.size(),
               fmt::join(lFaults, "\n  "));
    return lRow;
  }
  lRow.theSheets = lSheets;
  if (aOptions.theRoll) lRow.theUsedLength = bench::GreatestPieceEnd(lOutput);
  if (!lSheetAreas.empty())
    lRow.theFullestSheet = static_cast<double>(*std::max_element(lSheetAreas.begin(), lSheetAreas.end())) /
                           (static_cast<double>(aInstance.theBinWidth) * aInstance.theBinHeight);
  return lRow;
}

std::string Value(std::int64_t aValue) { return aValue < 0 ? "-" : std::to_string(aValue); }

std::string AlgorithmName(const std::string& aAlgorithm) {
  return aAlgorithm.empty() ? "of the kernel's choice" : aAlgorithm;
}

// The tries, the time limit, the algorithm of the runs and the options given to the algorithms.
std::string RunSettings(const TOptions& aOptions, const std::string& aAlgorithm) {
  std::string lText = fmt::format("{} tries, time limit {} s per run, algorithm {}",
                                  aOptions.theEngineTries ? "engine default" : "example", aOptions.theTimeLimit,
                                  AlgorithmName(aAlgorithm));
  if (!aOptions.theAlgorithmOptions.empty())
    lText += fmt::format(", algorithm options {}", aOptions.theAlgorithmOptions.dump());
  return lText;
}

// The line that says what the table shows and the table's header with its rule; returns the header.
std::string PrintHeading(const std::string& aWhat, const std::string& aHeader) {
  fmt::print("\nGuillotine saw, kerf 0, {}\n\n{}\n{}\n", aWhat, aHeader, std::string(aHeader.size() + 10, '-'));
  return aHeader;
}

// The knapsack table: the profit placed on the one sheet against the best known (not held to the guillotine rule).
void PrintKnapsackTable(const std::vector<TRow>& aRows, const TOptions& aOptions, const std::string& aAlgorithm) {
  const std::string lHeader = PrintHeading(
      fmt::format("one stock sheet, profit as the piece weight, {}; best known without the guillotine rule.",
                  RunSettings(aOptions, aAlgorithm)),
      fmt::format("{:<14} {:<9} {:>5} {:>8} {:>8} {:>6} {:>7}  {}", "instance", "variant", "items", "profit", "best",
                  "ratio", "time s", "note"));
  std::int64_t lProfit = 0, lBest = 0;
  for (const TRow& lRow : aRows) {
    std::string lPlaced = "FAIL", lRatio = "-";
    if (lRow.theSheets) {
      lPlaced = std::to_string(lRow.theProfit);
      if (lRow.theBest > 0) {
        lRatio = fmt::format("{:.3f}", static_cast<double>(lRow.theProfit) / static_cast<double>(lRow.theBest));
        lProfit += lRow.theProfit;
        lBest += lRow.theBest;
      }
    }
    fmt::print("{:<14} {:<9} {:>5} {:>8} {:>8} {:>6} {:>7.1f}  {}\n", lRow.theInstance, lRow.theVariant, lRow.theItems,
               lPlaced, Value(lRow.theBest), lRatio, lRow.theSeconds, lRow.theProblem);
  }
  fmt::print("{}\n", std::string(lHeader.size() + 10, '-'));
  if (lBest > 0)
    fmt::print("total profit / best known: {} / {} = {:.4f}\n", lProfit, lBest,
               static_cast<double>(lProfit) / static_cast<double>(lBest));
}

// The roll table: the used length along the roll against the optimal strip height.
void PrintRollTable(const std::vector<TRow>& aRows, const std::vector<TInstance>& aInstances,
                    const TOptions& aOptions) {
  fmt::print("\nBelt roll on velmar, kerf 0, remnants kept, roll = strip width x twice the optimal height, {}\n\n",
             RunSettings(aOptions, "velmar"));
  const std::string lHeader = fmt::format("{:<10} {:<9} {:>5} {:>6} {:>8} {:>8} {:>6} {:>7}  {}", "instance", "variant",
                                          "items", "placed", "used", "optimal", "ratio", "time s", "note");
  fmt::print("{}\n{}\n", lHeader, std::string(lHeader.size() + 10, '-'));
  std::int64_t lUsed = 0, lOptimal = 0;
  std::int32_t lShort = 0;
  for (const TRow& lRow : aRows) {
    const auto lInstance = std::find_if(aInstances.begin(), aInstances.end(),
                                        [&](const TInstance& aI) { return aI.theName == lRow.theInstance; });
    const std::int64_t lHeight = lInstance != aInstances.end() ? lInstance->theBinHeight : 0;
    std::string lPlaced = "FAIL", lLength = "-", lRatio = "-", lNote = lRow.theProblem;
    if (lRow.theSheets) {
      lPlaced = std::to_string(lRow.thePlacedItems);
      lLength = std::to_string(lRow.theUsedLength);
      if (lRow.thePlacedItems < lRow.theItems) {
        lNote = "not every item placed: left out of the total";
        ++lShort;
      } else if (lHeight > 0) {
        lRatio = fmt::format("{:.3f}", static_cast<double>(lRow.theUsedLength) / static_cast<double>(lHeight));
        lUsed += lRow.theUsedLength;
        lOptimal += lHeight;
      }
    }
    fmt::print("{:<10} {:<9} {:>5} {:>6} {:>8} {:>8} {:>6} {:>7.1f}  {}\n", lRow.theInstance, lRow.theVariant,
               lRow.theItems, lPlaced, lLength, lHeight, lRatio, lRow.theSeconds, lNote);
  }
  fmt::print("{}\n", std::string(lHeader.size() + 10, '-'));
  if (lShort > 0) fmt::print("{} run(s) placed not every item.\n", lShort);
  if (lOptimal > 0)
    fmt::print("total used length / optimal height: {} / {} = {:.4f}\n", lUsed, lOptimal,
               static_cast<double>(lUsed) / static_cast<double>(lOptimal));
}

void PrintTable(const std::vector<TRow>& aRows, const TOptions& aOptions, const std::string& aAlgorithm) {
  const std::string lHeader = PrintHeading(
      fmt::format("{}; best known: guillotine = 3-staged (3NHO oriented, 3NHR rotation), free = without the "
                  "guillotine rule.",
                  RunSettings(aOptions, aAlgorithm)),
      fmt::format("{:<20} {:<9} {:>5} {:>6} {:>6} {:>5} {:>6} {:>7}  {}", "instance", "variant", "items", "sheets",
                  "guill.", "free", "ratio", "time s", "note"));
  std::int64_t lUsed2bp = 0, lBest2bp = 0, lUsedAll = 0, lBestAll = 0;
  std::vector<const TRow*> lFailed;
  for (const TRow& lRow : aRows) {
    std::string lSheets = "FAIL", lRatio = "-", lNote;
    if (lRow.theSheets) {
      lSheets = std::to_string(*lRow.theSheets);
      if (lRow.theGuillotineBest > 0) {
        lRatio = fmt::format("{:.3f}", static_cast<double>(*lRow.theSheets) / lRow.theGuillotineBest);
        lUsedAll += *lRow.theSheets;
        lBestAll += lRow.theGuillotineBest;
        if (!lRow.theStrip) lUsed2bp += *lRow.theSheets, lBest2bp += lRow.theGuillotineBest;
      }
      if (lRow.theStrip)
        lNote = *lRow.theSheets == 1 ? "strip: all items fit the one sheet"
                                     : fmt::format("strip: items do NOT fit one sheet (fullest sheet {:.1f} % full)",
                                                   100.0 * lRow.theFullestSheet);
    } else {
      lNote = lRow.theProblem;
      lFailed.push_back(&lRow);
    }
    fmt::print("{:<20} {:<9} {:>5} {:>6} {:>6} {:>5} {:>6} {:>7.1f}  {}\n", lRow.theInstance, lRow.theVariant,
               lRow.theItems, lSheets, Value(lRow.theGuillotineBest), Value(lRow.theBest), lRatio, lRow.theSeconds,
               lNote);
  }
  fmt::print("{}\n", std::string(lHeader.size() + 10, '-'));
  if (!lFailed.empty()) fmt::print("{} run(s) without a sound layout, left out of the totals.\n", lFailed.size());
  if (lBest2bp > 0)
    fmt::print("bin packing only: {} / {} = {:.4f}\n", lUsed2bp, lBest2bp, static_cast<double>(lUsed2bp) / lBest2bp);
  if (lBestAll > 0)
    fmt::print("total ratio (sum used / sum guillotine best known): {} / {} = {:.4f}\n", lUsedAll, lBestAll,
               static_cast<double>(lUsedAll) / lBestAll);
}

// The algorithms side by side: per instance and variant the sheets (or, for a knapsack, the profit) of each, the
// totals over the runs every algorithm finished soundly, and how often each did worse than the first one by more
// than one sheet (for a knapsack: by any profit).
void PrintSideBySide(const std::vector<TRow>& aRows, const TOptions& aOptions) {
  const std::vector<std::string>& lNames = aOptions.theAlgorithms;
  std::string lHeader = fmt::format("{:<20} {:<9}", "instance", "variant");
  for (const std::string& lName : lNames) lHeader += fmt::format(" {:>12}", lName.empty() ? "kernel" : lName);
  fmt::print("\nSide by side: {} of each algorithm (FAIL: no sound layout)\n\n{}\n{}\n",
             aOptions.theKnapsack ? "profit" : "sheets", lHeader, std::string(lHeader.size(), '-'));
  const auto lValue = [&](const TRow& aRow) { return aOptions.theKnapsack ? aRow.theProfit : *aRow.theSheets; };
  std::vector<std::int64_t> lTotals(lNames.size(), 0);
  std::vector<std::int32_t> lWorse(lNames.size(), 0);
  for (std::size_t i = 0; i + lNames.size() <= aRows.size(); i += lNames.size()) {
    std::string lLine = fmt::format("{:<20} {:<9}", aRows[i].theInstance, aRows[i].theVariant);
    bool lAllSound = true;
    for (std::size_t a = 0; a < lNames.size(); ++a) {
      const TRow& lRow = aRows[i + a];
      lAllSound = lAllSound && lRow.theSheets.has_value();
      lLine += fmt::format(" {:>12}", lRow.theSheets ? std::to_string(lValue(lRow)) : std::string("FAIL"));
    }
    fmt::print("{}\n", lLine);
    if (!lAllSound) continue;
    for (std::size_t a = 0; a < lNames.size(); ++a) {
      const std::int64_t lOwn = lValue(aRows[i + a]), lFirst = lValue(aRows[i]);
      lTotals[a] += lOwn;
      if (aOptions.theKnapsack ? lOwn < lFirst : lOwn > lFirst + 1) ++lWorse[a];
    }
  }
  std::string lTotalLine = fmt::format("{:<30}", "total (runs sound for all)");
  std::string lWorseLine =
      fmt::format("{:<30}", aOptions.theKnapsack ? "runs below the first" : "runs > 1 sheet worse");
  for (std::size_t a = 0; a < lNames.size(); ++a) {
    lTotalLine += fmt::format(" {:>12}", lTotals[a]);
    lWorseLine += fmt::format(" {:>12}", a == 0 ? std::string("-") : std::to_string(lWorse[a]));
  }
  fmt::print("{}\n{}\n{}\n", std::string(lHeader.size(), '-'), lTotalLine, lWorseLine);
}

// --algorithm's value: "both", or one name or several separated by commas.
std::vector<std::string> ReadAlgorithms(const std::string& aValue) {
  if (aValue == "both") return {"rectangles", "ostra"};
  std::vector<std::string> lNames;
  std::istringstream lStream(aValue);
  for (std::string lName; std::getline(lStream, lName, ',');)
    if (!lName.empty()) lNames.push_back(lName);
  if (lNames.empty()) throw std::runtime_error("--algorithm needs a name");
  return lNames;
}

[[noreturn]] void Usage(const char* aProgram, const std::string& aProblem) {
  if (!aProblem.empty()) fmt::print(stderr, "{}\n", aProblem);
  fmt::print(stderr,
             "Usage: {} [--data DIR] [--engine PATH] [--time-limit S] [--variant oriented|rotation|both] "
             "[--tries example|default] [--comb-limit N] [--only TEXT] [--keep DIR] [--algorithm NAME|both] "
             "[--problem binpacking|knapsack|roll] [--ostra KEY=VALUE]... [--velmar KEY=VALUE]...\n",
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
    if (lArg == "--data")
      lOptions.theData = lValue;
    else if (lArg == "--engine")
      lOptions.theEngine = lValue;
    else if (lArg == "--only")
      lOptions.theOnly = lValue;
    else if (lArg == "--keep")
      lOptions.theKeep = lValue;
    else if (lArg == "--algorithm")
      lOptions.theAlgorithms = ReadAlgorithms(lValue);
    else if (lArg == "--ostra")
      bench::AddAlgorithmOption(lOptions.theAlgorithmOptions, "ostra", lValue);
    else if (lArg == "--velmar")
      bench::AddAlgorithmOption(lOptions.theAlgorithmOptions, "velmar", lValue);
    else if (lArg == "--problem") {
      if (lValue == "binpacking" || lValue == "knapsack" || lValue == "roll") {
        lOptions.theKnapsack = lValue == "knapsack";
        lOptions.theRoll = lValue == "roll";
      } else
        Usage(argv[0], fmt::format("unknown problem \"{}\"", lValue));
    } else if (lArg == "--tries") {
      if (lValue == "example" || lValue == "default")
        lOptions.theEngineTries = lValue == "default";
      else
        Usage(argv[0], fmt::format("unknown tries \"{}\"", lValue));
    } else if (lArg == "--time-limit") {
      lOptions.theTimeLimit = static_cast<std::int32_t>(ToInteger(lValue, "--time-limit"));
      if (lOptions.theTimeLimit < 1) Usage(argv[0], "--time-limit must be at least 1");
    } else if (lArg == "--comb-limit") {
      lOptions.theCombinationLimit = ToInteger(lValue, "--comb-limit");
      if (lOptions.theCombinationLimit < 1) Usage(argv[0], "--comb-limit must be at least 1");
    } else if (lArg == "--variant") {
      if (lValue == "oriented")
        lOptions.theVariants = {false};
      else if (lValue == "rotation")
        lOptions.theVariants = {true};
      else if (lValue == "both")
        lOptions.theVariants = {false, true};
      else
        Usage(argv[0], fmt::format("unknown variant \"{}\"", lValue));
    } else {
      Usage(argv[0], fmt::format("unknown option \"{}\"", lArg));
    }
  }
  if (lOptions.theRoll) lOptions.theAlgorithms = {"velmar"};
  return lOptions;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const TOptions lOptions = ReadOptions(argc, argv);
    const fs::path lData = fs::absolute(lOptions.theData);
    if (!fs::exists(lData / "rect2d"))
      Usage(argv[0],
            fmt::format("no instance folder rect2d/ in {} (give --data or ORLENT_BENCH_DATA)", lData.string()));
    if (access(lOptions.theEngine.c_str(), X_OK) != 0)
      Usage(argv[0], fmt::format("no engine program at {} (give --engine)", lOptions.theEngine));
    std::vector<TInstance> lInstances = LoadInstances(lData, lOptions.theOnly, lOptions.theKnapsack);
    if (lOptions.theRoll) std::erase_if(lInstances, [](const TInstance& aInstance) { return !aInstance.theStrip; });
    const std::map<std::string, TBestKnown> lBest = LoadBestKnown(lData, lInstances);

    const fs::path lWork = bench::MakeWorkDir(lOptions.theKeep, "rect2d-runner");

    std::vector<TRow> lRows;
    for (const TInstance& lInstance : lInstances) {
      // The table names the knapsack instances without their files' ".txt".
      auto lFound = lBest.find(lInstance.theName);
      if (lFound == lBest.end()) lFound = lBest.find(fs::path(lInstance.theName).stem().string());
      const TBestKnown lTargets = lFound != lBest.end() ? lFound->second : TBestKnown{};
      for (const bool lRotation : lOptions.theVariants)
        for (const std::string& lAlgorithm : lOptions.theAlgorithms) {
          const std::string lVariant = lRotation ? "rotation" : "oriented";
          const fs::path lFolder =
              lWork / (lAlgorithm.empty() ? fmt::format("{}-{}", lInstance.theName, lVariant)
                                          : fmt::format("{}-{}-{}", lInstance.theName, lVariant, lAlgorithm));
          fmt::print(stderr, "{} {} ({} items, algorithm {}) ...\n", lInstance.theName, lVariant, lInstance.ItemCount(),
                     AlgorithmName(lAlgorithm));
          lRows.push_back(RunOne(lOptions, lInstance, lRotation, lAlgorithm, lTargets, lFolder));
        }
    }
    for (const std::string& lAlgorithm : lOptions.theAlgorithms) {
      std::vector<TRow> lOwn;
      std::copy_if(lRows.begin(), lRows.end(), std::back_inserter(lOwn),
                   [&](const TRow& aRow) { return aRow.theAlgorithm == lAlgorithm; });
      if (lOptions.theRoll)
        PrintRollTable(lOwn, lInstances, lOptions);
      else if (lOptions.theKnapsack)
        PrintKnapsackTable(lOwn, lOptions, lAlgorithm);
      else
        PrintTable(lOwn, lOptions, lAlgorithm);
    }
    if (lOptions.theAlgorithms.size() > 1) PrintSideBySide(lRows, lOptions);
    bench::EndWorkDir(lWork, lOptions.theKeep);
    // A roll that leaves items is not a sound run either.
    const bool lAllSound = std::all_of(lRows.begin(), lRows.end(), [&](const TRow& aRow) {
      return aRow.theSheets.has_value() && (!lOptions.theRoll || aRow.thePlacedItems == aRow.theItems);
    });
    return lAllSound ? 0 : 2;
  } catch (const std::exception& lError) {
    fmt::print(stderr, "rect2d_runner: {}\n", lError.what());
    return 3;
  }
}
