// The single-sheet combination search on one 2800 x 2070 mm sheet with a 4 mm kerf: time to the first
// solution, combinations per second, used area and memory for 10 to 1000 pieces of 1, 5 and 30 sizes, the time
// a search with wide tries takes to reach its combination limit, and how fast a cancel ends a running search.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>

#include "Engine/uSheetCombinationOptimizer.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::int32_t cLength = 280000;
constexpr std::int32_t cWidth = 207000;
constexpr std::int32_t cKerf = 400;

// aCount pieces of aSizes different sizes between 150 x 100 and 1200 x 800 mm, rotatable, weight = area.
TRects Pieces(std::int32_t aCount, std::int32_t aSizes) {
  std::mt19937 lRandom(12345u + static_cast<std::uint32_t>(aSizes));
  std::vector<std::pair<std::int32_t, std::int32_t>> lKinds;
  for (std::int32_t i = 0; i < aSizes; ++i)
    lKinds.emplace_back(15000 + static_cast<std::int32_t>(lRandom() % 105000),
                        10000 + static_cast<std::int32_t>(lRandom() % 70000));
  TRects lForms;
  for (std::int32_t i = 0; i < aCount; ++i) {
    const auto [l, w] = lKinds[static_cast<size_t>(i % aSizes)];
    lForms.Add(l + cKerf, w + cKerf, 1, 0, static_cast<std::int64_t>(l) * w, 0, 0, true, false);
  }
  return lForms;
}

void Configure(TSheetCombinationOptimizer& aOpt, const TRects& aForms) {
  aOpt.SetSheetLength(cLength + cKerf);
  aOpt.SetSheetWidth(cWidth + cKerf);
  aOpt.SetMaxCutSizeAtRightEdge(cKerf);
  aOpt.SetMaxCutSizeAtBottomEdge(cKerf);
  aOpt.SetAvailableForms(aForms);
  aOpt.theInitStep1Tries = 2;
  aOpt.theInitStep2Tries = 2;
}

double PeakRssMb() {
  rusage lUsage{};
  getrusage(RUSAGE_SELF, &lUsage);
  return static_cast<double>(lUsage.ru_maxrss) / 1024.0;
}

// Cancels the optimiser after aSeconds unless Start returned before.
class TBudget {
 public:
  TBudget(TSheetCombinationOptimizer& aOpt, double aSeconds)
      : theThread([this, &aOpt, aSeconds] {
          std::unique_lock lLock(theLock);
          if (!theDone.wait_for(lLock, std::chrono::duration<double>(aSeconds), [this] { return theFinished; }))
            aOpt.Cancel();
        }) {}
  ~TBudget() {
    {
      std::lock_guard lLock(theLock);
      theFinished = true;
    }
    theDone.notify_all();
    theThread.join();
  }

 private:
  std::mutex theLock;
  std::condition_variable theDone;
  bool theFinished = false;
  std::thread theThread;
};

// One search of 1 s at most per iteration.
void BM_Combination(benchmark::State& aState) {
  const auto lCount = static_cast<std::int32_t>(aState.range(0));
  const auto lSizes = static_cast<std::int32_t>(aState.range(1));
  const TRects lForms = Pieces(lCount, lSizes);
  double lFirstMs = 0, lCombs = 0, lSeconds = 0, lUsed = 0, lPlaced = 0, lHistoryMb = 0, lDivides = 0;
  for (auto _ : aState) {
    TSheetCombinationOptimizer lOpt(nullptr);
    Configure(lOpt, lForms);
    const TClock::time_point lStart = TClock::now();
    TClock::time_point lFirst{};
    lOpt.OnFoundBetter = [&] {
      if (lFirst == TClock::time_point{}) lFirst = TClock::now();
    };
    {
      TBudget lBudget(lOpt, 1.0);
      lOpt.Start();
    }
    const double lRun = std::chrono::duration<double>(TClock::now() - lStart).count();
    lFirstMs += std::chrono::duration<double, std::milli>(lFirst - lStart).count();
    lCombs += static_cast<double>(lOpt.GetCombinationCount());
    lSeconds += lRun;
    lUsed += 100.0 * static_cast<double>(lOpt.GetBestUsedField()) /
             (static_cast<double>(cLength + cKerf) * (cWidth + cKerf));
    lPlaced += lOpt.GetBestCombination().Count();
    lDivides += static_cast<double>(lOpt.GetDivideCount());
    lHistoryMb = std::max(lHistoryMb, static_cast<double>(lOpt.GetHistoryBytes()) / (1024.0 * 1024.0));
  }
  const double n = static_cast<double>(aState.iterations());
  aState.counters["first_ms"] = lFirstMs / n;
  aState.counters["combs_per_s"] = lCombs / lSeconds;
  aState.counters["divides_per_s"] = lDivides / lSeconds;
  aState.counters["used_pct"] = lUsed / n;
  aState.counters["placed"] = lPlaced / n;
  aState.counters["history_mb"] = lHistoryMb;
  aState.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_Combination)
    ->ArgsProduct({{10, 50, 200, 1000}, {1, 5, 30}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// aSizes sizes of two pieces each between 100 x 80 and 400 x 300 mm, so that every piece fits and the last-sheet
// pruning works at nearly every level; wide tries (4 in the first direction, 3 in the second) and a combination
// limit. With the time switches on (range 2 = 1, their default 10 s) the run shows the time to the end; with them
// off the work itself. No time budget, so that a slow search shows.
TRects SmallPieces(std::int32_t aSizes, std::uint32_t aSeed) {
  std::mt19937 lRandom(aSeed);
  TRects lForms;
  for (std::int32_t k = 0; k < aSizes; ++k) {
    const auto l = static_cast<std::int32_t>(10000 + lRandom() % 30000u);
    const auto w = static_cast<std::int32_t>(8000 + lRandom() % 22000u);
    for (std::int32_t i = 0; i < 2; ++i)
      lForms.Add(l + cKerf, w + cKerf, 1, 0, static_cast<std::int64_t>(l) * w, 0, 0, true, false);
  }
  return lForms;
}

void BM_CombinationLimit(benchmark::State& aState) {
  const auto lSizes = static_cast<std::int32_t>(aState.range(0));
  const auto lLimit = aState.range(1);
  const bool lSwitches = aState.range(2) != 0;
  const TRects lForms = SmallPieces(lSizes, 1);
  double lCombs = 0, lSeconds = 0, lDivides = 0, lLevels = 0, lUsed = 0, lPlaced = 0;
  for (auto _ : aState) {
    TSheetCombinationOptimizer lOpt(nullptr);
    Configure(lOpt, lForms);
    lOpt.theInitStep1Tries = 4;
    lOpt.theInitStep2Tries = 3;
    lOpt.theMaxCombs = lLimit;
    if (!lSwitches) {
      lOpt.SetReduceStepsSwitchLimit(0);
      lOpt.SetFastMethodSwitchLimit(0);
      lOpt.SetVeryFastMethodSwitchLimit(0);
    }
    const TClock::time_point lStart = TClock::now();
    lOpt.Start();
    lSeconds += std::chrono::duration<double>(TClock::now() - lStart).count();
    lCombs += static_cast<double>(lOpt.GetCombinationCount());
    lDivides += static_cast<double>(lOpt.GetDivideCount());
    lLevels += static_cast<double>(lOpt.GetLevelCount());
    lUsed += 100.0 * static_cast<double>(lOpt.GetBestUsedField()) /
             (static_cast<double>(cLength + cKerf) * (cWidth + cKerf));
    lPlaced += lOpt.GetBestCombination().Count();
  }
  const double n = static_cast<double>(aState.iterations());
  aState.counters["combs"] = lCombs / n;
  aState.counters["combs_per_s"] = lCombs / lSeconds;
  aState.counters["divides"] = lDivides / n;
  aState.counters["levels_per_s"] = lLevels / lSeconds;
  aState.counters["used_pct"] = lUsed / n;
  aState.counters["placed"] = lPlaced / n;
}
BENCHMARK(BM_CombinationLimit)
    ->Args({8, 300, 1})
    ->Args({20, 3000, 1})
    ->Args({20, 300, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 1000 small pieces of 100 x 80 mm: about 700 go onto the sheet, so the search runs deep.
void BM_SmallPieces(benchmark::State& aState) {
  TRects lForms;
  for (std::int32_t i = 0; i < 1000; ++i)
    lForms.Add(10000 + cKerf, 8000 + cKerf, 1, 0, std::int64_t{10000} * 8000, 0, 0, true, false);
  double lFirstMs = 0, lPlaced = 0, lCombs = 0, lSeconds = 0;
  for (auto _ : aState) {
    TSheetCombinationOptimizer lOpt(nullptr);
    Configure(lOpt, lForms);
    const TClock::time_point lStart = TClock::now();
    TClock::time_point lFirst{};
    lOpt.OnFoundBetter = [&] {
      if (lFirst == TClock::time_point{}) lFirst = TClock::now();
    };
    {
      TBudget lBudget(lOpt, 1.0);
      lOpt.Start();
    }
    lSeconds += std::chrono::duration<double>(TClock::now() - lStart).count();
    lFirstMs += std::chrono::duration<double, std::milli>(lFirst - lStart).count();
    lPlaced += lOpt.GetBestCombination().Count();
    lCombs += static_cast<double>(lOpt.GetCombinationCount());
  }
  aState.counters["first_ms"] = lFirstMs / static_cast<double>(aState.iterations());
  aState.counters["placed"] = lPlaced / static_cast<double>(aState.iterations());
  aState.counters["combs_per_s"] = lCombs / lSeconds;
}
BENCHMARK(BM_SmallPieces)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Time from Cancel to the end of Start on a 60-piece search that has run for 100 ms (wide tries and no
// prediction, so that the search is still running then).
void BM_CancelLatency(benchmark::State& aState) {
  const TRects lForms = Pieces(60, 30);
  double lWorstMs = 0, lSumMs = 0, lEndedEarly = 0;
  for (auto _ : aState) {
    TSheetCombinationOptimizer lOpt(nullptr);
    Configure(lOpt, lForms);
    lOpt.theInitStep1Tries = lOpt.theInitStep2Tries = 8;
    lOpt.theDoPredict = false;
    std::atomic<std::int64_t> lCancelAt{0};
    std::thread lCanceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      lCancelAt = TClock::now().time_since_epoch().count();
      lOpt.Cancel();
    });
    lOpt.Start();
    const std::int64_t lEnd = TClock::now().time_since_epoch().count();
    lCanceller.join();
    const double lMs = static_cast<double>(lEnd - lCancelAt.load()) / 1e6;
    if (lMs < 0) ++lEndedEarly;
    lWorstMs = std::max(lWorstMs, lMs);
    lSumMs += lMs;
  }
  aState.counters["cancel_ms_mean"] = lSumMs / static_cast<double>(aState.iterations());
  aState.counters["cancel_ms_worst"] = lWorstMs;
  aState.counters["ended_before_cancel"] = lEndedEarly;
}
BENCHMARK(BM_CancelLatency)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
