// Whether more cores keep the first whole plan as near: a random board job of 10,000 pieces (the whole-run benches'
// generator, two pieces of each size, the kerf set to 0) on ample stock of one size, run by the engine program with
// the default configuration and -tl 10, on the first 1, 2, 4 and 8 processors this program may use and on all of
// them (the engine inherits the affinity). Reported: the share of the pieces placed at the limit, whether the plan
// is whole, the sheets it uses, the engine's wall time and its processor time (user and system, of the engine
// process alone) and the faults the kernel's layout checker finds.
//
// The processor time is the figure to compare on a loaded machine: the wall time of a run on few processors grows
// with what else runs on them.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "KvBoardBenchInput.h"
#include "engine_run.h"

namespace {

constexpr std::int32_t cPieces = 10000;
constexpr std::int32_t cTimeLimitS = 10;

std::string JobText() {
  std::string lText = BoardBenchInput(
      cPieces / 2, 2, "",
      fmt::format(R"([{{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": {}}}])", cPieces / 10));
  const std::string lKerf = R"("kerf": 4)";
  if (const std::size_t lAt = lText.find(lKerf); lAt != std::string::npos)
    lText.replace(lAt, lKerf.size(), R"("kerf": 0)");
  return lText;
}

double ChildrenCpuS() {
  rusage lUsage{};
  getrusage(RUSAGE_CHILDREN, &lUsage);
  const auto lSeconds = [](const timeval& aTime) { return double(aTime.tv_sec) + double(aTime.tv_usec) / 1e6; };
  return lSeconds(lUsage.ru_utime) + lSeconds(lUsage.ru_stime);
}

// The processors this program may use, in order.
std::vector<int> OwnProcessors() {
  cpu_set_t lSet;
  CPU_ZERO(&lSet);
  std::vector<int> lResult;
  if (sched_getaffinity(0, sizeof(lSet), &lSet) != 0) return lResult;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &lSet)) lResult.push_back(i);
  return lResult;
}

// Keeps this program (and so the engine it starts) on the first aCount of its processors while it lives.
class TAffinity {
 public:
  explicit TAffinity(std::size_t aCount) {
    sched_getaffinity(0, sizeof(theSaved), &theSaved);
    const std::vector<int> lOwn = OwnProcessors();
    cpu_set_t lSet;
    CPU_ZERO(&lSet);
    for (std::size_t i = 0; i < lOwn.size() && i < aCount; ++i) CPU_SET(lOwn[i], &lSet);
    sched_setaffinity(0, sizeof(lSet), &lSet);
  }
  ~TAffinity() { sched_setaffinity(0, sizeof(theSaved), &theSaved); }
  TAffinity(const TAffinity&) = delete;
  TAffinity& operator=(const TAffinity&) = delete;

 private:
  cpu_set_t theSaved;
};

void BM_WholePlanOnCores(benchmark::State& aState) {
  const std::size_t lAll = OwnProcessors().size();
  const auto lAsked = static_cast<std::size_t>(aState.range(0));
  const std::size_t lCores = lAsked == 0 || lAsked > lAll ? lAll : lAsked;
  const std::string lInput = JobText();
  bench::TEngineJob lJob;
  double lCpuS = 0;
  for (auto _ : aState) {
    const std::filesystem::path lFolder = bench::MakeWorkDir("", "orlent-cores");
    {
      TAffinity lAffinity(lCores);
      const double lBefore = ChildrenCpuS();
      lJob = bench::RunEngineJob(ORLENT_ENGINE_PATH, lFolder, lInput, R"({"version": 3})", cTimeLimitS);
      lCpuS = ChildrenCpuS() - lBefore;
    }
    std::error_code lIgnored;
    std::filesystem::remove_all(lFolder, lIgnored);
    if (!lJob.theProblem.empty()) {
      aState.SkipWithError(lJob.theProblem.c_str());
      return;
    }
    aState.SetIterationTime(lJob.theSeconds);
  }
  if (!lJob.theOutput.contains("statistics")) {
    aState.SkipWithError("no statistics in the output");
    return;
  }
  const std::int64_t lPlaced = lJob.theOutput["statistics"].value("usedPieceCount", std::int64_t{0});
  std::int64_t lSheets = 0;
  for (const bench::TJson& lCutting : lJob.theOutput.value("cuttings", bench::TJson::array()))
    lSheets += lCutting.value("quantity", std::int64_t{1});
  std::vector<std::string> lFaults;
  bench::CheckWithKernel(lInput, lJob.theOutputText, 1000, lFaults);
  aState.counters["cores"] = static_cast<double>(lCores);
  aState.counters["placed_share"] = double(lPlaced) / cPieces;
  aState.counters["whole"] = lPlaced == cPieces ? 1 : 0;
  aState.counters["sheets"] = static_cast<double>(lSheets);
  aState.counters["wall_s"] = lJob.theSeconds;
  aState.counters["cpu_s"] = lCpuS;
  aState.counters["layout_faults"] = static_cast<double>(lFaults.size());
}

// 0: every processor this program may use.
BENCHMARK(BM_WholePlanOnCores)
    ->ArgName("cores")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
