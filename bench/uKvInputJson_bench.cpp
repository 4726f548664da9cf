// Loading a large input: a generated document of 10,000 pieces and 1,000 stock items (with devices, veneers and
// materials for them) read from a file as the engine's -i does, and from one parsed object as a job's input is.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "Driver/uDmNxCommon.h"
#include "Input/uFormatsJson.h"
#include "Input/uKvInputJson.h"
#include "Input/uSheetsJson.h"
#include "Json/uKvJsonText.h"

namespace {

// The deviceId, materialId and veneer references below are taken modulo these counts, so changing
// a count keeps them pointing at records that exist. CheckLoaded compares the loaded module with
// the stock and piece counts.
constexpr int cDeviceCount = 2;
constexpr int cVeneerCount = 20;
constexpr int cMaterialCount = 10;
constexpr int cStockCount = 1000;
constexpr int cPieceCount = 10000;

// Builds the document in memory from a fixed seed, so repeated runs with one standard library load
// the same text. The draws come from a single generator in program order, so adding or removing
// one lBetween call changes the values drawn after it.
std::string MakeDocument() {
  std::mt19937 lRandom(20240612);
  const auto lBetween = [&](int aLow, int aHigh) { return std::uniform_int_distribution<int>(aLow, aHigh)(lRandom); };
  TKvJson lDocument = TKvJson::object();
  lDocument["defaultUnits"] = {{"length", "mm"}, {"angle", "deg"}, {"weight", "kg"}};
  // This reference, like the ones for the later lists, is finished with before the next top-level
  // key is inserted, so the code does not depend on values staying in place when the object grows.
  TKvJson& lDevices = lDocument["devices"] = TKvJson::array();
  for (int i = 1; i <= cDeviceCount; ++i)
    lDevices.push_back({{"id", i},
                        {"title", "Saw " + std::to_string(i)},
                        {"materialKind", "2d"},
                        {"minCutSize", 5},
                        {"maxCutDepth", {{"enabled", true}, {"limit", 4}}},
                        {"costs", {{"cutCostPerMeter", 0.15}, {"reuseCost", 0.5}}}});
  // Ids run from 501 to 520 and thicknesses cycle through 0.4 to 2.0: i = 4 gives 0.4 * 5 = 2.0, i
  // = 5 starts again at 0.4.
  TKvJson& lVeneers = lDocument["veneers"] = TKvJson::array();
  for (int i = 1; i <= cVeneerCount; ++i)
    lVeneers.push_back({{"id", 500 + i},
                        {"title", "ABS " + std::to_string(i)},
                        {"width", 23},
                        {"thickness", 0.4 * (1 + i % 5)},
                        {"maxMaterialThickness", 22},
                        {"previewColor", "#f0f0f0"}});
  // Ids run from 11 to 20 and the devices alternate: i = 1 gets device 2, i = 2 gets device 1.
  // Thicknesses of 9 to 18 stay below the 22 that the veneers allow.
  TKvJson& lMaterials = lDocument["materials"] = TKvJson::array();
  for (int i = 1; i <= cMaterialCount; ++i)
    lMaterials.push_back({{"id", 10 + i},
                          {"title", "Board " + std::to_string(i)},
                          {"kind", "2d"},
                          {"thickness", 8 + i},
                          {"deviceId", 1 + i % cDeviceCount},
                          {"kerf", 4.4},
                          {"canHaveStructure", i % 2 == 0},
                          {"canRotate", true},
                          {"reuseWaste", {{"enabled", true}, {"minShorterLength", 200}, {"expectedUsage", 50}}},
                          {"weightOfSqM", 12.6},
                          {"costs", {{"pricePerSqM", 9.8}}},
                          {"standardStockItems",
                           {{{"id", 1},
                             {"length", 2800},
                             {"width", 2070},
                             {"structure", "byLength"},
                             {"edging", {{"left", 10}, {"right", 10}, {"top", 10}, {"bottom", 10}}}}}}});
  TKvJson& lStock = lDocument["stock"] = TKvJson::array();
  for (int i = 1; i <= cStockCount; ++i) {
    // Separate draws, so an item may be wider than it is long.
    const int lLength = lBetween(600, 2800), lWidth = lBetween(400, 2070);
    // The materials rotate over 11 to 20: i = 1 refers to 12, i = 9 to 20 and i = 10 to 11.
    // Priorities alternate between a word and a number, so both forms are read.
    TKvJson lItem = {{"id", 100 + i},
                     {"materialId", 10 + 1 + i % cMaterialCount},
                     {"length", lLength},
                     {"width", lWidth},
                     {"structure", i % 3 == 0 ? "byLength" : "none"},
                     {"quantity", lBetween(1, 20)},
                     {"identifier", "STOCK-" + std::to_string(i)},
                     {"priority", i % 2 == 0 ? TKvJson("normal") : TKvJson(lBetween(0, 100))},
                     {"costs", {{"extractionCost", 0.3}, {"pricePerSqM", 4.9}}}};
    // The positions scale with the item, so both defects fit even the smallest one: at 600 x 400
    // they start at (150, 100) and (300, 200), and the first ends at (200, 140), clear of the
    // second.
    if (i % 4 == 0)
      lItem["defects"] = {{{"x", lLength / 4}, {"y", lWidth / 4}, {"length", 50}, {"width", 40}},
                          {{"x", lLength / 2}, {"y", lWidth / 2}, {"length", 30.5}, {"width", 20}}};
    // The hole ends at (45, 45), before the nearest possible defect at (150, 100), so an item with
    // i divisible by 20 carries both without overlap.
    if (i % 10 == 0) lItem["holes"] = {{{"x", 10}, {"y", 10}, {"length", 35}, {"width", 35}}};
    lStock.push_back(std::move(lItem));
  }
  TKvJson& lPieces = lDocument["pieces"] = TKvJson::array();
  for (int i = 1; i <= cPieceCount; ++i) {
    // Odd entries get a fractional length (a draw of 700 becomes 700.5) and their structures as
    // comma-separated text, even ones an array. Every fifth priority is a word.
    TKvJson lPiece = {{"id", 10000 + i},
                      {"materialId", 10 + 1 + i % cMaterialCount},
                      {"length", lBetween(100, 2000) + 0.5 * (i % 2)},
                      {"width", lBetween(50, 1000)},
                      {"quantity", lBetween(1, 10)},
                      {"identifier", "PIECE-" + std::to_string(i)},
                      {"description", "generated piece number " + std::to_string(i)},
                      {"structure", i % 2 == 0 ? TKvJson::array({"byLength"}) : TKvJson("byLength,byWidth")},
                      {"rotationStep", 90},
                      {"priority", i % 5 == 0 ? TKvJson("high") : TKvJson(lBetween(0, 20))},
                      {"group", i % 7},
                      {"order", i % 11},
                      {"costs", {{"sellingPrice", 4.2}}},
                      {"customData", {{"orderLine", i}}}};
    // The two faces get different veneers because their offsets differ by 3 modulo 20: i = 18
    // takes 519 on top and 502 below.
    if (i % 2 == 0)
      lPiece["veneers"] = {{"topVeneerId", 501 + i % cVeneerCount}, {"bottomVeneerId", 501 + (i + 3) % cVeneerCount}};
    lPieces.push_back(std::move(lPiece));
  }
  return lDocument.dump();
}

// The generated document as a file, written once per process.
const std::string& DocumentFile() {
  // The initialiser runs on the first call only. The temporary stream is closed at the end of its
  // statement, so the text has been flushed before a caller gets the path.
  static const std::string lPath = [] {
    const std::filesystem::path lFile = std::filesystem::temp_directory_path() / "uKvInputJson_bench_input.json";
    std::ofstream(lFile, std::ios::binary) << MakeDocument();
    return lFile.string();
  }();
  return lPath;
}

// Guards against timing a partial load. It compares the number of records, not the sum of their
// quantities, and SkipWithError marks the benchmark as failed without leaving the caller, so the
// clean-up there still runs.
void CheckLoaded(benchmark::State& aState, const TdmNxCommon& aModule) {
  if (aModule.RawSheets()->GetCount() != cStockCount || aModule.RawFormats()->GetCount() != cPieceCount)
    aState.SkipWithError("the generated document did not load whole");
}

void BM_LoadInputFromFile(benchmark::State& aState) {
  // Fetched before the loop, so generating and writing the document is not timed.
  const std::string& lPath = DocumentFile();
  TdmNxCommon lModule;
  TdmNxCommon* const lPrevious = dmNxCommon;
  // The global module pointer refers to the local module for the duration of the loop and is put
  // back before that module is destroyed, otherwise it would dangle.
  dmNxCommon = &lModule;
  for (auto _ : aState) {
    TKvInputJson::LoadInput(lModule, lPath);
    // Checking and clearing stay outside the timing, and clearing here lets the next load start
    // from an emptied module.
    aState.PauseTiming();
    CheckLoaded(aState, lModule);
    TKvInputJson::ClearInput(lModule);
    aState.ResumeTiming();
  }
  dmNxCommon = lPrevious;
  aState.counters["bytes"] = static_cast<double>(std::filesystem::file_size(lPath));
}
BENCHMARK(BM_LoadInputFromFile)->Unit(benchmark::kMillisecond);

void BM_LoadInputFromObject(benchmark::State& aState) {
  // Parsed once ahead of the loop and only read afterwards, so the iterations share one object and
  // the timing covers neither file access nor parsing.
  const TKvJson lData = TKvInputJson::LoadInputFile(DocumentFile());
  TdmNxCommon lModule;
  TdmNxCommon* const lPrevious = dmNxCommon;
  dmNxCommon = &lModule;
  for (auto _ : aState) {
    TKvInputJson::LoadInput(lModule, lData);
    aState.PauseTiming();
    CheckLoaded(aState, lModule);
    TKvInputJson::ClearInput(lModule);
    aState.ResumeTiming();
  }
  dmNxCommon = lPrevious;
}
BENCHMARK(BM_LoadInputFromObject)->Unit(benchmark::kMillisecond);

// Reading and parsing alone, for comparison with the loads.
void BM_ReadAndParseInputFile(benchmark::State& aState) {
  const std::string& lPath = DocumentFile();
  // The parsed value is a temporary, so its destruction is part of the measured time as well.
  for (auto _ : aState) benchmark::DoNotOptimize(TKvInputJson::LoadInputFile(lPath));
}
BENCHMARK(BM_ReadAndParseInputFile)->Unit(benchmark::kMillisecond);

}  // namespace
