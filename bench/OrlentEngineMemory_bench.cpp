// Whether the engine's memory follows the pieces rather than the stock count or the square of the piece kinds, on
// two jobs run by the engine program with the examples' configuration (6 s in all):
// - stock: six board pieces (three sizes, two of each) on one stock item of a huge quantity (1,000,000 and
//   2,147,483,647, the largest the loader takes);
// - linear: the aluminium frames example with its pieces replaced by N kinds of one piece each, 100 to 2,900 mm
//   long, every second one mitred at 45 degrees at both ends, on N bars of 6 m (5,000 and 20,000 kinds).
// Reported: the engine's peak resident size (getrusage ru_maxrss of the child), its wall time and the pieces it
// placed. The engine runs under an address-space limit of ORLENT_BENCH_MEMORY_CAP_GB (8 by default) so that a run
// that grows without bound fails alone instead of taking the machine; such a run is reported as an error.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "KvBoardBenchInput.h"
#include "engine_run.h"

namespace {

struct TMemoryRun {
  std::string theError;
  double theWallS = 0;
  double thePeakMb = 0;
  std::int64_t thePlaced = 0;
};

// The address-space limit every engine run inherits, in GiB.
double MemoryCapGb() {
  const char* lText = std::getenv("ORLENT_BENCH_MEMORY_CAP_GB");
  const double lCap = lText != nullptr ? std::atof(lText) : 8.0;
  return lCap > 0 ? lCap : 8.0;
}

void ApplyMemoryCap() {
  static const bool lApplied = [] {
    const auto lBytes = static_cast<rlim_t>(MemoryCapGb() * 1024 * 1024 * 1024);
    const rlimit lLimit{lBytes, lBytes};
    return setrlimit(RLIMIT_AS, &lLimit) == 0;
  }();
  (void)lApplied;
}

std::string StockJob(std::int64_t aQuantity) {
  return BoardBenchInput(
      3, 2, "",
      fmt::format(R"([{{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": {}}}])", aQuantity));
}

std::string LinearKindsJob(std::int32_t aKinds) {
  bench::TJson lJob = bench::TJson::parse(bench::ReadFile(ORLENT_EXAMPLES_DIR "/aluminium-frames.json"));
  for (bench::TJson& lStock : lJob["stock"])
    if (lStock["id"] == 100) lStock["quantity"] = aKinds;
  bench::TJson lPieces = bench::TJson::array();
  for (std::int32_t i = 0; i < aKinds; ++i) {
    bench::TJson lPiece = {{"id", i + 1},
                           {"materialId", 10},
                           {"length", 100 + (aKinds > 1 ? std::int64_t{2800} * i / (aKinds - 1) : 0)},
                           {"quantity", 1}};
    if (i % 2 == 1) {
      lPiece["shapeType"] = "linear";
      lPiece["shape"] = {{"leftAngle", 45}, {"rightAngle", 45}};
    }
    lPieces.push_back(lPiece);
  }
  lJob["pieces"] = lPieces;
  return lJob.dump();
}

TMemoryRun RunJob(const std::string& aInput) {
  ApplyMemoryCap();
  TMemoryRun lRun;
  const std::filesystem::path lFolder = bench::MakeWorkDir("", "orlent-memory");
  const std::string lConfig = bench::ReadFile(ORLENT_EXAMPLES_DIR "/config.json");
  const bench::TEngineJob lJob = bench::RunEngineJob(ORLENT_ENGINE_PATH, lFolder, aInput, lConfig, 6);
  lRun.theWallS = lJob.theSeconds;
  lRun.thePeakMb = static_cast<double>(lJob.theMaxRssKb) / 1024.0;
  if (!lJob.theProblem.empty())
    lRun.theError = fmt::format("{} (peak {:.0f} MB, cap {} GB)", lJob.theProblem, lRun.thePeakMb, MemoryCapGb());
  else if (lJob.theOutput.contains("statistics"))
    lRun.thePlaced = lJob.theOutput["statistics"].value("usedPieceCount", std::int64_t{0});
  std::error_code lIgnored;
  std::filesystem::remove_all(lFolder, lIgnored);
  return lRun;
}

void Report(benchmark::State& aState, const std::string& aInput) {
  TMemoryRun lLast;
  for (auto _ : aState) {
    lLast = RunJob(aInput);
    if (!lLast.theError.empty()) {
      aState.SkipWithError(lLast.theError.c_str());
      return;
    }
    aState.SetIterationTime(lLast.theWallS);
  }
  aState.counters["peak_MB"] = lLast.thePeakMb;
  aState.counters["wall_s"] = lLast.theWallS;
  aState.counters["placed"] = static_cast<double>(lLast.thePlaced);
}

void BM_StockQuantity(benchmark::State& aState) { Report(aState, StockJob(aState.range(0))); }

void BM_LinearKinds(benchmark::State& aState) {
  Report(aState, LinearKindsJob(static_cast<std::int32_t>(aState.range(0))));
}

}  // namespace

BENCHMARK(BM_StockQuantity)
    ->Arg(1'000'000)
    ->Arg(2'147'483'647)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_LinearKinds)->Arg(5'000)->Arg(20'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
