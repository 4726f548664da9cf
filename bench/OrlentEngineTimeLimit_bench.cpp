// Whether a time limit yields a whole plan: random board jobs (the whole-run benches' generator, two pieces of each
// size) on ample stock of one size, run by the engine program with the default configuration (a configuration file
// without profiles, so the engine's own default tries) and `-tl`. Reported: the pieces placed out of the pieces
// asked for, whether the plan is whole, the sheets it uses, the wall time of the engine and the faults the kernel's
// layout checker finds in the output.
//
// 1,000 pieces at -tl 1 and -tl 5 run by default; 10,000 pieces at -tl 60 only with ORLENT_BENCH_LONG=1 in the
// environment. Each run gets a temporary folder of its own for the input, the output and the engine's settings.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "KvBoardBenchInput.h"
#include "engine_run.h"

namespace {

struct TEngineRun {
  std::string theError;
  double theWallS = 0;
  std::int64_t thePlaced = 0;
  std::int64_t theLeft = 0;
  std::int64_t theSheets = 0;
  std::int64_t theFaults = 0;
};

// aPieces pieces, two of each of aPieces / 2 sizes, and a tenth as many sheets of 2800 x 2070 mm: about twice the
// stock the pieces' area needs.
std::string JobText(std::int32_t aPieces) {
  return BoardBenchInput(
      aPieces / 2, 2, "",
      fmt::format(R"([{{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": {}}}])", aPieces / 10));
}

TEngineRun RunJob(std::int32_t aPieces, std::int32_t aTimeLimitS) {
  TEngineRun lRun;
  const std::filesystem::path lFolder = bench::MakeWorkDir("", "orlent-time-limit");
  const std::string lInput = JobText(aPieces);
  const bench::TEngineJob lJob =
      bench::RunEngineJob(ORLENT_ENGINE_PATH, lFolder, lInput, R"({"version": 3})", aTimeLimitS);
  lRun.theWallS = lJob.theSeconds;
  if (!lJob.theProblem.empty()) {
    lRun.theError = lJob.theProblem;
  } else if (!lJob.theOutput.contains("statistics")) {
    lRun.theError = "no statistics in the output";
  } else {
    lRun.thePlaced = lJob.theOutput["statistics"].value("usedPieceCount", std::int64_t{0});
    lRun.theLeft = lJob.theOutput["statistics"].value("leftPieceCount", std::int64_t{0});
    for (const bench::TJson& lCutting : lJob.theOutput.value("cuttings", bench::TJson::array()))
      lRun.theSheets += lCutting.value("quantity", std::int64_t{1});
    std::vector<std::string> lFaults;
    bench::CheckWithKernel(lInput, lJob.theOutputText, 1000, lFaults);
    lRun.theFaults = static_cast<std::int64_t>(lFaults.size());
  }
  std::error_code lIgnored;
  std::filesystem::remove_all(lFolder, lIgnored);
  return lRun;
}

void BM_WholePlanWithinTimeLimit(benchmark::State& aState) {
  const auto lPieces = static_cast<std::int32_t>(aState.range(0));
  const auto lTimeLimitS = static_cast<std::int32_t>(aState.range(1));
  TEngineRun lLast;
  for (auto _ : aState) {
    lLast = RunJob(lPieces, lTimeLimitS);
    if (!lLast.theError.empty()) {
      aState.SkipWithError(lLast.theError.c_str());
      return;
    }
    aState.SetIterationTime(lLast.theWallS);
  }
  aState.counters["pieces"] = lPieces;
  aState.counters["placed"] = static_cast<double>(lLast.thePlaced);
  aState.counters["left"] = static_cast<double>(lLast.theLeft);
  aState.counters["whole"] = lLast.thePlaced == lPieces ? 1 : 0;
  aState.counters["sheets"] = static_cast<double>(lLast.theSheets);
  aState.counters["wall_s"] = lLast.theWallS;
  aState.counters["layout_faults"] = static_cast<double>(lLast.theFaults);
}

BENCHMARK(BM_WholePlanWithinTimeLimit)
    ->ArgNames({"pieces", "tl"})
    ->Args({1000, 1})
    ->Args({1000, 5})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The long case, registered only when asked for.
const bool cLongRegistered = [] {
  const char* lLong = std::getenv("ORLENT_BENCH_LONG");
  if (lLong == nullptr || std::string_view(lLong) != "1") return false;
  benchmark::RegisterBenchmark("BM_WholePlanWithinTimeLimit",
                               [](benchmark::State& aState) { BM_WholePlanWithinTimeLimit(aState); })
      ->ArgNames({"pieces", "tl"})
      ->Args({10000, 60})
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  return true;
}();

}  // namespace
