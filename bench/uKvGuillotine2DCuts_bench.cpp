// The guillotine optimiser's cut builder on hand-made three-stage plans of a 2800 x 2070 mm sheet: builds per second
// for 10, 50 and 200 placements, without defects and with 20 defects in the waste and a depth limit of 3, with and
// without the exhaustive cut-plan search; the share of builds that end in a plan (ok_share), and the share of builds
// in which that search reached its call limit (capped_share; capped_search_share of the searches themselves).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "Guillotine2D/Search/uKvGuillotine2DOptimizer.h"

namespace {

using namespace g2d;

constexpr std::int32_t cLength = 280000;
constexpr std::int32_t cWidth = 207000;
constexpr std::int32_t cKerf = 440;

struct TBenchPlan {
  TGuillotineConfig Config;
  std::vector<TGuillotinePiece> Pieces;
  std::vector<TGuillotineDefect> Defects;
  TGuillotineSolution Solution;
};

struct TWasteArea {
  std::int32_t X, Y, Length, Width;
};

struct TRow {
  std::int32_t Y = 0;
  std::int32_t Height = 0;
  std::vector<std::int32_t> Lengths, Widths;
  std::int32_t End(std::int32_t aX0) const {
    std::int32_t lEnd = aX0 - cKerf;
    for (std::int32_t lLength : Lengths) lEnd += lLength + cKerf;
    return lEnd;
  }
};

struct TStrip {
  std::int32_t X0 = 0;
  std::int32_t X1 = 0;
  std::vector<TRow> Rows;
  std::int32_t Bottom() const { return Rows.empty() ? 0 : Rows.back().Y + Rows.back().Height; }
};

// Vertical strips across the length, rows in each strip, pieces along each row; what is left at the end of a row
// and below a strip's last row is waste. With aFullRows every piece takes its row's whole height (three cut
// levels); otherwise some are lower and need a fourth. Rows and strips end flush or at least two kerfs short of
// their neighbours, so that no sliver narrower than the kerf has to be cut off. aDefects defects go into the waste.
std::vector<TStrip> MakeStrips(std::int32_t aPlacements, bool aFullRows, std::mt19937& aRandom) {
  const auto lUniform = [&](double aLow, double aHigh) {
    return std::uniform_real_distribution<>(aLow, aHigh)(aRandom);
  };
  const std::int32_t lPerRow = 4;
  const std::int32_t lRows = (aPlacements + lPerRow - 1) / lPerRow;
  const std::int32_t lStrips = std::max(1, static_cast<std::int32_t>(std::ceil(std::sqrt(lRows / 2.0))));
  const std::int32_t lRowsPerStrip = (lRows + lStrips - 1) / lStrips;
  const std::int32_t lStripLength = cLength / lStrips;
  std::vector<TStrip> lResult;
  std::int32_t lPlaced = 0;
  for (std::int32_t s = 0; s < lStrips && lPlaced < aPlacements; ++s) {
    TStrip lStrip;
    lStrip.X0 = s * lStripLength;
    lStrip.X1 = s + 1 == lStrips ? cLength : lStrip.X0 + lStripLength - cKerf;
    std::int32_t lY = 0;
    for (std::int32_t r = 0; r < lRowsPerStrip && lPlaced < aPlacements; ++r) {
      TRow lRow;
      lRow.Y = lY;
      lRow.Height = static_cast<std::int32_t>(lUniform(0.75, 0.95) * cWidth / lRowsPerStrip);
      for (std::int32_t c = 0; c < lPerRow && lPlaced < aPlacements; ++c, ++lPlaced) {
        lRow.Lengths.push_back(
            static_cast<std::int32_t>(lUniform(0.6, 1.0) * (lStrip.X1 - lStrip.X0) / (lPerRow + 0.5)));
        lRow.Widths.push_back(aFullRows || c % 2 == 0 ? lRow.Height
                                                      : static_cast<std::int32_t>(lRow.Height * lUniform(0.5, 0.9)));
      }
      lY += lRow.Height + cKerf;
      lStrip.Rows.push_back(std::move(lRow));
    }
    for (bool lMoved = true; lMoved;) {
      lMoved = false;
      for (TRow& lRow : lStrip.Rows) {
        for (const TRow& lOther : lStrip.Rows) {
          const std::int32_t lGap = lOther.End(lStrip.X0) - lRow.End(lStrip.X0);
          if (lGap <= 0 || lGap >= 2 * cKerf) continue;
          lRow.Lengths.back() += lGap;
          lMoved = true;
        }
      }
    }
    lResult.push_back(std::move(lStrip));
  }
  for (bool lMoved = true; lMoved;) {
    lMoved = false;
    for (TStrip& lStrip : lResult) {
      for (const TStrip& lOther : lResult) {
        const std::int32_t lGap = lOther.Bottom() - lStrip.Bottom();
        if (lGap <= 0 || lGap >= 2 * cKerf) continue;
        TRow& lRow = lStrip.Rows.back();
        for (std::int32_t& lWidth : lRow.Widths) lWidth += lWidth == lRow.Height ? lGap : 0;
        lRow.Height += lGap;
        lMoved = true;
      }
    }
  }
  return lResult;
}

TBenchPlan MakePlan(std::int32_t aPlacements, std::int32_t aDefects, bool aFullRows, std::uint32_t aSeed) {
  std::mt19937 lRandom(aSeed);
  TBenchPlan lPlan;
  lPlan.Config.SheetLength = cLength;
  lPlan.Config.SheetWidth = cWidth;
  lPlan.Config.Kerf = cKerf;
  lPlan.Config.MinReusableLength = 30000;
  lPlan.Config.MinReusableWidth = 20000;
  if (aFullRows) lPlan.Config.MaxCutDepth = 3;
  std::vector<TWasteArea> lWaste;
  for (const TStrip& lStrip : MakeStrips(aPlacements, aFullRows, lRandom)) {
    for (const TRow& lRow : lStrip.Rows) {
      std::int32_t lX = lStrip.X0;
      for (std::size_t c = 0; c < lRow.Lengths.size(); ++c) {
        const std::string lId = std::to_string(lPlan.Pieces.size() + 1);
        lPlan.Pieces.push_back({lId, lRow.Lengths[c], lRow.Widths[c], 1, 0, true, cAllGuillotineStructures});
        TGuillotinePlacement p;
        p.PieceId = lId;
        p.X = lX;
        p.Y = lRow.Y;
        p.Length = lRow.Lengths[c];
        p.Width = lRow.Widths[c];
        lPlan.Solution.Placements.push_back(p);
        lX += lRow.Lengths[c] + cKerf;
      }
      if (lStrip.X1 - lX > 4000) lWaste.push_back({lX, lRow.Y, lStrip.X1 - lX, lRow.Height});
    }
    const std::int32_t lBelow = lStrip.Bottom() + cKerf;
    if (cWidth - lBelow > 4000) lWaste.push_back({lStrip.X0, lBelow, lStrip.X1 - lStrip.X0, cWidth - lBelow});
  }
  std::uniform_real_distribution<> lUnit(0.0, 1.0);
  for (std::int32_t d = 0; d < aDefects && !lWaste.empty(); ++d) {
    const TWasteArea& w = lWaste[static_cast<std::size_t>(d) % lWaste.size()];
    const std::int32_t lSize = std::min({1000, w.Length / 4, w.Width / 4});
    const std::int32_t lX = w.X + cKerf + static_cast<std::int32_t>(lUnit(lRandom) * (w.Length - 2 * cKerf - lSize));
    const std::int32_t lY = w.Y + cKerf + static_cast<std::int32_t>(lUnit(lRandom) * (w.Width - 2 * cKerf - lSize));
    lPlan.Defects.push_back({lX, lY, lSize, lSize});
  }
  NormalizeConfig(lPlan.Config);
  return lPlan;
}

// range(0): placements; range(1): 20 defects and depth limit 3 (1) or neither (0); range(2): the cut-plan search on.
void BM_BuildWasteAndCuts(benchmark::State& aState) {
  const std::int32_t lPlacements = static_cast<std::int32_t>(aState.range(0));
  const bool lDefects = aState.range(1) != 0;
  const bool lSearch = aState.range(2) != 0;
  std::vector<TBenchPlan> lPlans;
  for (std::uint32_t lSeed = 1; lSeed <= 8; ++lSeed)
    lPlans.push_back(MakePlan(lPlacements, lDefects ? 20 : 0, lDefects, lSeed));
  std::int64_t lBuilds = 0, lCapped = 0, lBuilt = 0, lSearches = 0, lCappedSearches = 0;
  std::size_t lNext = 0;
  for (auto _ : aState) {
    TBenchPlan& lPlan = lPlans[lNext++ % lPlans.size()];
    TGuillotineSolution lSolution = lPlan.Solution;
    const TGuillotineThreadState lBefore = ThreadState();
    BuildWasteAndCuts(lPlan.Config, lPlan.Pieces, lPlan.Defects, lSolution, lSearch, false, lSearch);
    ++lBuilds;
    lSearches += ThreadState().CutPlanSearches - lBefore.CutPlanSearches;
    lCappedSearches += ThreadState().CutPlanSearchesCapped - lBefore.CutPlanSearchesCapped;
    if (ThreadState().CutPlanSearchesCapped > lBefore.CutPlanSearchesCapped) ++lCapped;
    if (lSolution.Status == "ok") ++lBuilt;
    benchmark::DoNotOptimize(lSolution.Cuts.data());
  }
  aState.SetItemsProcessed(lBuilds);
  aState.counters["capped_share"] = lBuilds ? static_cast<double>(lCapped) / lBuilds : 0.0;
  aState.counters["ok_share"] = lBuilds ? static_cast<double>(lBuilt) / lBuilds : 0.0;
  aState.counters["searches_per_build"] = lBuilds ? static_cast<double>(lSearches) / lBuilds : 0.0;
  aState.counters["capped_search_share"] = lSearches ? static_cast<double>(lCappedSearches) / lSearches : 0.0;
}
BENCHMARK(BM_BuildWasteAndCuts)
    ->ArgNames({"placements", "defects_depth3", "search"})
    ->ArgsProduct({{10, 50, 200}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
