// How soon the engine program stops at its time limit on jobs of very many kinds of piece, and how much memory it
// takes on the way: 5,000 and 10,000 kinds of one piece each on the "ostra" algorithm (2,000 sheets of
// 1800 x 1200 mm), and 400,000 kinds of random size on the default algorithm with the grouping of identical pieces
// on (ample sheets of 2800 x 2070 mm), each with the example configuration's try and -tl 2. Reported: the peak
// resident size of the engine (getrusage of the child), its wall time, the time past the limit of the whole run and
// of the optimisation ("optimizationTimeMs" less the limit; the run reads its input before the limit starts) and
// the pieces placed.
//
// Each run gets a temporary folder of its own for the input, the output and the engine's settings.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "engine_run.h"

namespace {

constexpr std::int32_t cTimeLimitS = 2;

// aKinds pieces of one each, sizes between 150 x 100 and 1200 x 800 mm from a fixed seed, on aSheets sheets of
// aLength x aWidth mm; the material's algorithm is aAlgorithm (empty: the engine's choice).
std::string KindsInput(std::int32_t aKinds, const char* aAlgorithm, std::int32_t aLength, std::int32_t aWidth,
                       std::int32_t aSheets) {
  std::mt19937 lRandom(static_cast<std::uint32_t>(aKinds));
  std::string lPieces;
  lPieces.reserve(static_cast<std::size_t>(aKinds) * 80);
  for (std::int32_t i = 0; i < aKinds; ++i) {
    const std::uint32_t lLength = 150 + lRandom() % 1051;
    const std::uint32_t lWidth = 100 + lRandom() % 701;
    fmt::format_to(std::back_inserter(lPieces),
                   R"({}{{"id": {}, "materialId": 10, "length": {}, "width": {}, "quantity": 1}})", i > 0 ? ",\n" : "",
                   i + 1, lLength, lWidth);
  }
  const std::string lAlgorithm = *aAlgorithm != '\0' ? fmt::format(R"(, "algorithm": "{}")", aAlgorithm) : "";
  return fmt::format(R"({{
    "defaultUnits": {{"length": "mm"}},
    "devices": [{{"id": 1, "title": "Saw", "materialKind": "2d", "fullCutsOnly": true, "firstCutDirection": "any"}}],
    "materials": [{{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                    "canRotate": true{}}}],
    "stock": [{{"id": 100, "materialId": 10, "length": {}, "width": {}, "quantity": {}}}],
    "pieces": [
{}
    ]
  }})",
                     lAlgorithm, aLength, aWidth, aSheets, lPieces);
}

// The example configuration: one try with deduction, the last stock item, grouping and adaptive level 1, 2 s a
// sheet, 4 s a variant, 6 s a profile.
std::string ExampleConfig() {
  const auto lLimit = [](std::int32_t aSeconds) {
    return bench::TJson{{"maxTime", {{"enabled", true}, {"limit", aSeconds}}}};
  };
  return bench::OneProfileConfig({{"single", lLimit(2)}, {"variant", lLimit(4)}, {"profile", lLimit(6)}}).dump(1);
}

void RunJob(benchmark::State& aState, const std::string& aInput) {
  bench::TEngineJob lJob;
  for (auto _ : aState) {
    const std::filesystem::path lFolder = bench::MakeWorkDir("", "orlent-large-jobs");
    lJob = bench::RunEngineJob(ORLENT_ENGINE_PATH, lFolder, aInput, ExampleConfig(), cTimeLimitS);
    std::error_code lIgnored;
    std::filesystem::remove_all(lFolder, lIgnored);
    if (!lJob.theProblem.empty()) {
      aState.SkipWithError(lJob.theProblem.c_str());
      return;
    }
    aState.SetIterationTime(lJob.theSeconds);
  }
  const double lOptimizationS = lJob.theOutput.value("optimizationTimeMs", 0.0) / 1000.0;
  aState.counters["peak_rss_mb"] = static_cast<double>(lJob.theMaxRssKb) / 1024.0;
  aState.counters["wall_s"] = lJob.theSeconds;
  aState.counters["past_limit_s"] = lJob.theSeconds - cTimeLimitS;
  aState.counters["optimization_past_limit_s"] = lOptimizationS - cTimeLimitS;
  const bench::TJson lNone = bench::TJson::object();
  aState.counters["placed"] =
      static_cast<double>(lJob.theOutput.value("statistics", lNone).value("usedPieceCount", std::int64_t{0}));
}

void BM_OstraManyKinds(benchmark::State& aState) {
  RunJob(aState, KindsInput(static_cast<std::int32_t>(aState.range(0)), "ostra", 1800, 1200, 2000));
}

void BM_GroupingManyKinds(benchmark::State& aState) {
  RunJob(aState, KindsInput(static_cast<std::int32_t>(aState.range(0)), "", 2800, 2070, 100000));
}

BENCHMARK(BM_OstraManyKinds)
    ->ArgNames({"kinds"})
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_GroupingManyKinds)
    ->ArgNames({"kinds"})
    ->Arg(400000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
