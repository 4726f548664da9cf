// A velmar roll with many belts under a time limit: the conveyor-belt job of the examples (one 1.2 m roll of rubber
// belting with a hole at its start, four belt types spliced endless) with the roll made long and the sorter belt's
// quantity raised, run by the engine program with `-tl`. The limit should hold on any roll and a roll closed at its
// time share should carry the belts its search had reached.
//
// Cases: a 5 km roll with 20,000 sorter belts (20,007 belts) and a 500 m roll with 2,000 (2,007 belts), each under
// the example workshop configuration (a 2 s share per roll) and under the default configuration (a configuration
// file without profiles), at -tl 2. Reported: the engine's wall time, the seconds past the limit (the wall time less
// the limit; it includes the program's start and the reading of the job), the optimisation time the output reports,
// and the belts placed out of the belts asked for.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "engine_run.h"

namespace {

// The example workshop configuration: a 2 s share per roll, 4 s per variant and 6 s per profile.
constexpr const char* cWorkshopConfig = R"({
  "version": 3,
  "profiles": [{
    "name": "workshop-quick", "active": true,
    "algorithms": {"deduction": true, "lastStockItem": true, "grouping": true, "adaptive": {"enabled": true, "level": 1}},
    "limits": {"single": {"maxTime": {"enabled": true, "limit": 2}}, "variant": {"maxTime": {"enabled": true, "limit": 4}},
               "profile": {"maxTime": {"enabled": true, "limit": 6}}},
    "advanced": {"dynamicMethodSwitch": {"enabled": true, "threshold": 1}}
  }]
})";

constexpr const char* cDefaultConfig = R"({"version": 3})";

std::string BeltRollJob(std::int64_t aRollLengthMm, std::int64_t aSorters) {
  return fmt::format(R"({{
  "defaultUnits": {{"length": "mm", "angle": "deg"}},
  "devices": [{{"id": 5, "title": "Belt slitter", "materialKind": "2d"}}],
  "materials": [{{
    "id": 50, "title": "EP 400/3 rubber belting", "kind": "2d", "thickness": 8, "deviceId": 5, "kerf": 0,
    "canRotate": false, "algorithm": "velmar",
    "reuseWaste": {{"enabled": true, "minShorterLength": 150, "minLongerLength": 1000}},
    "costs": {{"pricePerSqM": 38.0}},
    "algorithmData": {{"velmar": {{
      "splice": {{"code": "finger", "seriesAllowance": 0, "perBeltAllowance": 150, "perBeltReduction": 0}},
      "reuseWaste": {{"allowStairs": true, "minStepLength": 1000, "minStepWidth": 150, "liftSafety": {{"enabled": false}}}}
    }}}}
  }}],
  "stock": [{{"id": 500, "materialId": 50, "length": {}, "width": 1200, "quantity": 1,
              "holes": [{{"x": 0, "y": 0, "length": 1000, "width": 300}}]}}],
  "pieces": [
    {{"id": 51, "materialId": 50, "length": 4200, "width": 500, "quantity": 2}},
    {{"id": 52, "materialId": 50, "length": 3600, "width": 400, "quantity": 3}},
    {{"id": 53, "materialId": 50, "length": 2500, "width": 300, "quantity": 2}},
    {{"id": 54, "materialId": 50, "length": 1800, "width": 200, "quantity": {}}}
  ]
}})",
                     aRollLengthMm, aSorters);
}

// Arguments: the roll length in metres, the sorter belts, the configuration (0 workshop, 1 default) and -tl.
void BM_VelmarLongRollWithinTimeLimit(benchmark::State& aState) {
  const std::int64_t lRollM = aState.range(0);
  const std::int64_t lSorters = aState.range(1);
  const bool lWorkshop = aState.range(2) == 0;
  const auto lTimeLimitS = static_cast<std::int32_t>(aState.range(3));
  const std::string lInput = BeltRollJob(lRollM * 1000, lSorters);
  bench::TEngineJob lJob;
  for (auto _ : aState) {
    const std::filesystem::path lFolder = bench::MakeWorkDir("", "orlent-velmar-roll");
    lJob = bench::RunEngineJob(ORLENT_ENGINE_PATH, lFolder, lInput, lWorkshop ? cWorkshopConfig : cDefaultConfig,
                               lTimeLimitS);
    std::error_code lIgnored;
    std::filesystem::remove_all(lFolder, lIgnored);
    if (!lJob.theProblem.empty()) {
      aState.SkipWithError(lJob.theProblem.c_str());
      return;
    }
    aState.SetIterationTime(lJob.theSeconds);
  }
  aState.SetLabel(fmt::format("{} m roll, {} config", lRollM, lWorkshop ? "workshop" : "default"));
  const bench::TJson lStatistics = lJob.theOutput.value("statistics", bench::TJson::object());
  aState.counters["belts"] = static_cast<double>(lSorters + 7);
  aState.counters["placed"] = static_cast<double>(lStatistics.value("usedPieceCount", std::int64_t{0}));
  aState.counters["wall_s"] = lJob.theSeconds;
  aState.counters["past_limit_s"] = lJob.theSeconds - lTimeLimitS;
  aState.counters["optimization_s"] =
      static_cast<double>(lJob.theOutput.value("optimizationTimeMs", std::int64_t{0})) / 1000.0;
}

BENCHMARK(BM_VelmarLongRollWithinTimeLimit)
    ->ArgNames({"roll_m", "sorters", "config", "tl"})
    ->Args({5000, 20000, 0, 2})
    ->Args({5000, 20000, 1, 2})
    ->Args({500, 2000, 0, 2})
    ->Args({500, 2000, 1, 2})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
