// The steps the rectangle search repeats: a copy of the piece list with one piece taken away, the search for the
// best piece of a free rectangle, and the fingerprints of a search state.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Engine/uRects.h"
#include "Engine/uRectsOnPos.h"

namespace {

// Lists filled from modular patterns of the index, so repeat runs work on the same pieces, feed
// the copy, size search and fingerprint benchmarks; the edge benchmark lays out its own grid of
// placed rectangles. Setup stays outside the timed loops. The argument is the number of Add calls,
// or the grid's side for the edges.
TRects PieceList(std::int32_t aEntries) {
  TRects lRects;
  for (std::int32_t i = 0; i < aEntries; ++i)
    lRects.Add(100 + (i * 37) % 2000, 80 + (i * 53) % 1200, 1 + i % 4, 0, i % 7, static_cast<std::uint16_t>(i % 5),
               static_cast<std::uint16_t>(i % 3), i % 2 == 0, false);
  lRects.Prepare(essBySize);
  return lRects;
}

void BM_CopyWithoutOne(benchmark::State& aState) {
  const TRects lRects = PieceList(static_cast<std::int32_t>(aState.range(0)));
  std::int32_t lIdx = 0;
  for (auto _ : aState) {
    TRects lCopy = TRects::CopyWithoutOne(lRects, lIdx);
    benchmark::DoNotOptimize(lCopy);
    // Moves the position on each time and wraps at Count, so the figure averages over where the
    // piece is taken out.
    lIdx = (lIdx + 1) % lRects.Count();
  }
}
BENCHMARK(BM_CopyWithoutOne)->Arg(50)->Arg(500);

void BM_FindBySize(benchmark::State& aState) {
  TRects lRects = PieceList(static_cast<std::int32_t>(aState.range(0)));
  bool lRotated = false;
  for (auto _ : aState) {
    // Inside the timed loop, so the figure covers clearing the flags as well as the search.
    lRects.ClearSearchFlags();
    benchmark::DoNotOptimize(lRects.FindBySize(1500, 900, frm_ByLength, 50, 3, 3, lRotated));
  }
}
BENCHMARK(BM_FindBySize)->Arg(50)->Arg(500);

void BM_GetCRC(benchmark::State& aState) {
  const TRects lRects = PieceList(static_cast<std::int32_t>(aState.range(0)));
  for (auto _ : aState) benchmark::DoNotOptimize(lRects.GetCRC(0));
}
BENCHMARK(BM_GetCRC)->Arg(50)->Arg(500);

void BM_GetEdges(benchmark::State& aState) {
  TRectsOnPos lPlaced;
  const auto lSide = static_cast<std::int32_t>(aState.range(0));
  // Argument 10 lays 100 touching rectangles over 1000 x 500; GetEdges then gets 1010 x 500, ten
  // beyond the grid in one direction and flush in the other.
  for (std::int32_t i = 0; i < lSide; ++i)
    for (std::int32_t j = 0; j < lSide; ++j) lPlaced.Add(i * 100, j * 50, 100, 50, 0, 1, 0, 0);
  std::int64_t lBorder = 0;
  for (auto _ : aState) benchmark::DoNotOptimize(lPlaced.GetEdges(lSide * 100 + 10, lSide * 50, lBorder));
}
BENCHMARK(BM_GetEdges)->Arg(10)->Arg(30);

}  // namespace
