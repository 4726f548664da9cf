// The nesting library's unions of many outlines: the quadrant accumulator at a few depth limits against one clipping
// pass over all of them, on random squares, sparse and dense.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "uKvFixedPolygons.h"

namespace {

// aCount squares of sides 5 to 15 in a field that grows with the count: sparse ones overlap here and there, dense
// ones cover every point of the field about ten times.
KvPaths RandomSquares(int aCount, bool aDense) {
  std::mt19937 lRandom(11);
  const double lField = (aDense ? 0.3 : 3.0) * std::sqrt(static_cast<double>(aCount)) * 10.0;
  std::uniform_real_distribution<double> lPosition(0.0, lField);
  std::uniform_real_distribution<double> lSide(5.0, 15.0);
  KvPaths lSquares;
  for (int lIndex = 0; lIndex < aCount; ++lIndex) {
    const double lX = lPosition(lRandom), lY = lPosition(lRandom), lS = lSide(lRandom);
    lSquares.push_back({{lX, lY}, {lX + lS, lY}, {lX + lS, lY + lS}, {lX, lY + lS}});
  }
  return lSquares;
}

// Arguments: square count, dense (1) or sparse (0).
void BM_OnePassUnion(benchmark::State& aState) {
  const KvPaths lSquares = RandomSquares(static_cast<int>(aState.range(0)), aState.range(1) != 0);
  for (auto _ : aState) benchmark::DoNotOptimize(KvUnion(lSquares));
}

// Arguments: square count, dense (1) or sparse (0), depth limit.
void BM_AccumulatedUnion(benchmark::State& aState) {
  const KvPaths lSquares = RandomSquares(static_cast<int>(aState.range(0)), aState.range(1) != 0);
  for (auto _ : aState) {
    KvUnionAccumulator lAccumulator(static_cast<int32_t>(aState.range(2)));
    for (const KvPath& lSquare : lSquares) lAccumulator.Add(lSquare);
    benchmark::DoNotOptimize(lAccumulator.Result());
  }
}

BENCHMARK(BM_OnePassUnion)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AccumulatedUnion)->ArgsProduct({{1000, 10000}, {0, 1}, {2, 4, 6}})->Unit(benchmark::kMillisecond);

}  // namespace
