// Cut ordering and kerf fields of one sheet with about a thousand cuts.
#include <benchmark/benchmark.h>

#include <vector>

#include "Layout/uCuts.h"
#include "Layout/uKerfFootprint.h"
#include "Layout/uLayoutStreamData.h"

namespace {

// Lengths are in hundredths of a millimetre, so the sheet is 2800 x 2070 mm.
constexpr std::int32_t cLength = 280000;
constexpr std::int32_t cWidth = 207000;

// A three-stage guillotine layout: aStrips full horizontal strips, each cut into aColumns columns, each column
// cut into aRows rows; added in reverse so that the ordering has work to do.
void BuildGuillotine(TCuts& aCuts, int aStrips, int aColumns, int aRows) {
  std::vector<std::vector<std::int32_t>> lLines;
  // aStrips and aColumns must not be 0, as both are divisors here. The division rounds down, so
  // the last strip and the last column run to the sheet edge: 7 strips would be 29571 wide, and
  // the last would end at 207000 instead of 206997.
  const std::int32_t lStripWidth = cWidth / aStrips;
  const std::int32_t lColumnLength = cLength / aColumns;
  for (int lS = 0; lS < aStrips; ++lS) {
    const std::int32_t lTop = lS * lStripWidth;
    const std::int32_t lBottom = lS + 1 == aStrips ? cWidth : lTop + lStripWidth;
    // The sheet's own edges are no cuts, so the first strip and the first column add no line. 10
    // strips, 10 columns and 10 rows give 9 + 90 + 900 = 999 cuts; 40 rows give 3999.
    if (lS > 0) lLines.push_back({0, lTop, cLength, lTop});
    for (int lC = 0; lC < aColumns; ++lC) {
      const std::int32_t lLeft = lC * lColumnLength;
      const std::int32_t lRight = lC + 1 == aColumns ? cLength : lLeft + lColumnLength;
      if (lC > 0) lLines.push_back({lLeft, lTop, lLeft, lBottom});
      for (int lR = 1; lR < aRows; ++lR) {
        // Multiplying before dividing keeps the rounding from adding up: in a strip 20700 wide
        // with 40 rows, row 1 starts at 517 and row 2 at 1035, not 1034.
        const std::int32_t lY = lTop + (lBottom - lTop) * lR / aRows;
        lLines.push_back({lLeft, lY, lRight, lY});
      }
    }
  }
  for (auto lIt = lLines.rbegin(); lIt != lLines.rend(); ++lIt)
    aCuts.Add(-1)->SetLine((*lIt)[0], (*lIt)[1], (*lIt)[2], (*lIt)[3]);
}

std::vector<TKerfCutSegment> Segments(const TCuts& aCuts) {
  std::vector<TKerfCutSegment> lSegments;
  BuildCutKerfSegments(aCuts, lSegments);
  return lSegments;
}

void BM_OptimizeGuillotine(benchmark::State& aState) {
  TCuts lSource;
  BuildGuillotine(lSource, 10, 10, static_cast<int>(aState.range(0)));
  TLayoutStreamData lPlotter;
  lPlotter.SetStripCuts(scByLength);
  for (auto _ : aState) {
    // A fresh copy lets each iteration start from the same unordered cuts; making it is part of
    // the measured time.
    TCuts lCuts(lSource);
    lCuts.Optimize(cLength, cWidth, 0, 0, 0, 0, 0, lPlotter);
    benchmark::DoNotOptimize(lCuts.Count());
  }
  aState.counters["cuts"] = lSource.Count();
}
BENCHMARK(BM_OptimizeGuillotine)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

// Orders the same layouts as BM_OptimizeGuillotine, so the two differ only in the plotter
// settings.
void BM_OptimizeNearestNeighbour(benchmark::State& aState) {
  TCuts lSource;
  BuildGuillotine(lSource, 10, 10, static_cast<int>(aState.range(0)));
  TLayoutStreamData lPlotter;
  lPlotter.SetFullCutsOnly(false);
  lPlotter.SetCanCrossCuts(true);
  for (auto _ : aState) {
    TCuts lCuts(lSource);
    lCuts.Optimize(cLength, cWidth, 0, 0, 0, 0, 0, lPlotter);
    benchmark::DoNotOptimize(lCuts.Count());
  }
  aState.counters["cuts"] = lSource.Count();
}
BENCHMARK(BM_OptimizeNearestNeighbour)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_KerfSweep(benchmark::State& aState) {
  TCuts lCuts;
  BuildGuillotine(lCuts, 10, 10, static_cast<int>(aState.range(0)));
  // Built once before the loop, so that only the sweep is timed.
  const std::vector<TKerfCutSegment> lSegments = Segments(lCuts);
  for (auto _ : aState) benchmark::DoNotOptimize(CalcKerfSweepField(lSegments, 400, cLength, cWidth, mk2D));
  aState.counters["cuts"] = lCuts.Count();
}
BENCHMARK(BM_KerfSweep)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_PolygonKerfSweep(benchmark::State& aState) {
  TCuts lCuts;
  BuildGuillotine(lCuts, 10, 10, static_cast<int>(aState.range(0)));
  const std::vector<TKerfCutSegment> lSegments = Segments(lCuts);
  for (auto _ : aState) benchmark::DoNotOptimize(CalcSlantedKerfWasteField(lSegments, 400, cLength, cWidth));
  aState.counters["cuts"] = lCuts.Count();
}
BENCHMARK(BM_PolygonKerfSweep)->Arg(10)->Unit(benchmark::kMillisecond);

// Twenty curves of about two hundred chords each, crossing one another.
void BM_CurvedKerfField(benchmark::State& aState) {
  TCuts lCuts;
  for (int lIdx = 0; lIdx < 20; ++lIdx) {
    TCut* lCut = lCuts.Add(-1);
    lCut->SetKind(ckCurve);
    const std::int32_t lY = 10000 + lIdx * 9000;
    lCut->SetLine(10000, lY, 270000, lY);
    lCut->SetPosXp(90000);
    // The two inner points lie on opposite sides of the chord, 60000 away for the first curve and
    // 3000 for the last. With chords only 9000 apart, the curves overlap. For the first five
    // curves this point has a negative Y, above the sheet.
    lCut->SetPosYp(lY - 60000 + lIdx * 3000);
    lCut->SetTarXp(190000);
    lCut->SetTarYp(lY + 60000 - lIdx * 3000);
  }
  // Takes the cuts themselves, so unlike in the two sweeps above no preparation is left out of the
  // time.
  for (auto _ : aState) benchmark::DoNotOptimize(CalcCutsKerfField(lCuts, 400, cLength, cWidth, mk2D));
}
BENCHMARK(BM_CurvedKerfField)->Unit(benchmark::kMillisecond);

}  // namespace
