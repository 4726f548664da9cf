// The side-strip stack solver of the guillotine optimiser against its 250 ms budget, on the first sheet of every
// public rectangle instance (bin packing, strips and knapsacks, oriented and with rotation) as the engine hands it
// over: lengths in hundredths of a millimetre, kerf 0, equal items as one piece with their count, the knapsack
// profits as priorities. Per call: the elapsed milliseconds on the steady clock (elapsed_ms), how far past the
// budget it ended (overrun_ms), the layouts it counted as examined (examined), whether it found a layout (found)
// and how many pieces that layout places (placed).
//
// Also a board job of 100 to 400 different pieces of 50 to 1400 mm on a 2800 x 2070 mm sheet, kerf 4 mm, where the
// header search grows with the square of the piece count between its readings of the clock.
//
// The instance files are read where they lie ($ORLENT_BENCH_DATA, else ../shared/bench-data next to the source
// tree); a missing folder registers no instance benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "Guillotine2D/Search/uKvGuillotine2DSideStrip.h"
#include "engine_run.h"

namespace {

namespace fs = std::filesystem;
using namespace g2d;

constexpr std::int32_t cUnitsPerMm = 100;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct TSideStripCase {
  TGuillotineConfig Config;
  std::vector<TGuillotinePiece> Pieces;
};

// The weights' range onto priorities 1 to 500, as the guillotine adapter maps them.
std::int32_t Priority(std::int64_t aWeight, std::int64_t aLow, std::int64_t aHigh) {
  if (aHigh <= aLow) return 1;
  const double p = static_cast<double>(aWeight - aLow) * 499.0 / static_cast<double>(aHigh - aLow) + 1.0;
  return p >= 500.0 ? 500 : p <= 1.0 ? 1 : static_cast<std::int32_t>(std::nearbyint(p));
}

TSideStripCase LoadCase(const fs::path& aFolder, const std::string& aName, bool aRotation, bool aKnapsack) {
  TSideStripCase lCase;
  const fs::path lBins = aFolder / (aName + "_bins.csv");
  const auto lBin = bench::ReadTable(lBins).at(0);
  TGuillotineConfig& c = lCase.Config;
  c.SheetLength = static_cast<std::int32_t>(bench::ToInteger(lBin.at("WIDTH"), lBins.string())) * cUnitsPerMm;
  c.SheetWidth = static_cast<std::int32_t>(bench::ToInteger(lBin.at("HEIGHT"), lBins.string())) * cUnitsPerMm;
  c.MaterialCanHaveStructure = !aRotation;
  c.StockStructure = aRotation ? gsNone : gsByLength;
  const fs::path lItems = aFolder / (aName + "_items.csv");
  const auto lRows = bench::ReadTable(lItems);
  std::vector<std::int64_t> lProfits;
  for (const auto& lRow : lRows) {
    const auto lProfit = lRow.find("PROFIT");
    lProfits.push_back(aKnapsack && lProfit != lRow.end() ? bench::ToInteger(lProfit->second, lItems.string()) : 0);
  }
  const auto [lLow, lHigh] = std::minmax_element(lProfits.begin(), lProfits.end());
  for (std::size_t i = 0; i < lRows.size(); ++i) {
    TGuillotinePiece p;
    p.Id = std::to_string(i + 1);
    p.Length = static_cast<std::int32_t>(bench::ToInteger(lRows[i].at("WIDTH"), lItems.string())) * cUnitsPerMm;
    p.Width = static_cast<std::int32_t>(bench::ToInteger(lRows[i].at("HEIGHT"), lItems.string())) * cUnitsPerMm;
    const auto lCopies = lRows[i].find("COPIES");
    p.Quantity = lCopies != lRows[i].end() && !lCopies->second.empty()
                     ? static_cast<std::int32_t>(bench::ToInteger(lCopies->second, lItems.string()))
                     : 1;
    p.Priority = Priority(lProfits[i], *lLow, *lHigh);
    p.CanRotate = aRotation;
    p.Structures = aRotation ? cAllGuillotineStructures : GuillotineStructureBit(gsByLength);
    lCase.Pieces.push_back(std::move(p));
  }
  return lCase;
}

void RunSideStrip(benchmark::State& aState, const TSideStripCase& aCase) {
  TGuillotineConfig lConfig = aCase.Config;
  NormalizeConfig(lConfig);
  const TGuillotineClock lClock = NowMs;
  std::int64_t lElapsed = 0, lWorst = 0, lExamined = 0, lCalls = 0;
  bool lFound = false;
  std::size_t lPlaced = 0;
  for (auto _ : aState) {
    TGuillotineSolution lSolution;
    const std::int64_t lBefore = ThreadState().ExaminedCandidates;
    const std::int64_t lStart = NowMs();
    lFound = SolveSideStripStack(lConfig, aCase.Pieces, {}, nullptr, lSolution, lClock);
    const std::int64_t lTook = NowMs() - lStart;
    lElapsed += lTook;
    lWorst = std::max(lWorst, lTook);
    lExamined = ThreadState().ExaminedCandidates - lBefore;
    lPlaced = lSolution.Placements.size();
    ++lCalls;
    benchmark::DoNotOptimize(lSolution);
  }
  aState.counters["elapsed_ms"] =
      static_cast<double>(lElapsed) / static_cast<double>(std::max<std::int64_t>(lCalls, 1));
  aState.counters["overrun_ms"] = static_cast<double>(std::max<std::int64_t>(lWorst - cSideStripBudgetMs, 0));
  aState.counters["examined"] = static_cast<double>(lExamined);
  aState.counters["found"] = lFound ? 1.0 : 0.0;
  aState.counters["placed"] = static_cast<double>(lPlaced);
}

TSideStripCase BoardCase(std::int32_t aPieces) {
  TSideStripCase lCase;
  lCase.Config.SheetLength = 280000;
  lCase.Config.SheetWidth = 207000;
  lCase.Config.Kerf = 400;
  std::mt19937 lRandom(17);
  std::uniform_int_distribution<std::int32_t> lSide(5000, 140000);
  for (std::int32_t i = 0; i < aPieces; ++i)
    lCase.Pieces.push_back(
        {std::to_string(i + 1), lSide(lRandom), lSide(lRandom), 1, 0, true, cAllGuillotineStructures, 0, 0});
  return lCase;
}

bool RegisterCases() {
  for (const std::int32_t lPieces : {100, 200, 400}) {
    const TSideStripCase lCase = BoardCase(lPieces);
    benchmark::RegisterBenchmark(("SideStrip/board/" + std::to_string(lPieces)).c_str(),
                                 [lCase](benchmark::State& aState) { RunSideStrip(aState, lCase); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  const fs::path lData = bench::DefaultDataDir() / "rect2d";
  if (!fs::exists(lData)) return false;
  const std::pair<const char*, bool> lSets[] = {{"berkey1987", false},
                                                {"martello1998", false},
                                                {"hopper2001a", false},
                                                {"christofides1977", true},
                                                {"beasley1985", true}};
  for (const auto& [lSet, lKnapsack] : lSets) {
    std::vector<std::string> lNames;
    for (const auto& lEntry : fs::directory_iterator(lData / lSet)) {
      const std::string lFile = lEntry.path().filename().string();
      if (lFile.ends_with("_items.csv")) lNames.push_back(lFile.substr(0, lFile.size() - 10));
    }
    std::sort(lNames.begin(), lNames.end());
    for (const std::string& lName : lNames) {
      for (const bool lRotation : {false, true}) {
        const TSideStripCase lCase = LoadCase(lData / lSet, lName, lRotation, lKnapsack);
        benchmark::RegisterBenchmark(("SideStrip/" + lName + (lRotation ? "/rotation" : "/oriented")).c_str(),
                                     [lCase](benchmark::State& aState) { RunSideStrip(aState, lCase); })
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  return true;
}

const bool cRegistered = RegisterCases();

}  // namespace
