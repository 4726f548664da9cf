// One depth-first step's piece expansion of the ostra search: the chooser, every cut combination of the chosen
// piece on a copy of the variant, the admission test and the bookkeeping of the placed piece, with the other
// orientation's children put on the variant stack. On a 2800 x 2070 mm sheet with 60 pieces of three sizes, after
// 0, 8 and 16 pieces placed, without and with a 10 mm cut excess (the strips that spare shifts). The counter
// "children" is the number of children one expansion makes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Driver/uKvAlgorithmPieces.h"
#include "Model/Objects/uFormat.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Model/uKvOstraPieces.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace {

struct TWorld {
  explicit TWorld(std::int32_t aCutExcess) {
    TKvConfiguration c;
    c.SheetLength = 280000;
    c.SheetWidth = 207000;
    c.SheetField = std::int64_t{280000} * 207000;
    c.Kerf = 400;
    c.CutExcess = aCutExcess;
    c.CutShiftTotalLimit = c.CutShiftHorzLimit = c.CutShiftVertLimit = 2147483647;
    c.CutCostPerMeter = 1.0;
    c.SegmentShiftCost = 1.0;
    c.PricePerSqM = 10;
    c.Tuning = DefaultTuning();
    const std::int32_t lSizes[3][2] = {{60000, 40000}, {45000, 30000}, {80000, 25000}};
    for (int f = 0; f < 3; ++f) {
      auto lFormat = std::make_shared<TFormat>();
      lFormat->SetLength(static_cast<std::uint32_t>(lSizes[f][0]));
      lFormat->SetWidth(static_cast<std::uint32_t>(lSizes[f][1]));
      lFormat->SetSellingPrice(10.0 + f);
      for (int i = 0; i < 20; ++i) {
        theAlgorithmPieces.Add(std::make_unique<TKvAlgorithmPiece>(
            lFormat, false, 0, TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate), 900, 1, 0, 0));
        thePieces.Add(std::make_unique<TKvOstraPiece>(theAlgorithmPieces[theAlgorithmPieces.GetCount() - 1]));
      }
    }
    TOptimizerConfig t;
    t.FirstStepTries = c.Tuning.DefaultFirstStepTries;
    t.NextStepTries = c.Tuning.DefaultNextStepTries;
    t.BestSolutionCriterion = bscCost;
    theOptimizer.Configure(t, c, std::make_unique<TKvOstraPieces>(thePieces), 1, 0);
  }

  // The children of one expansion of aVariant (the other orientation's dropped from the stack).
  TKvOstraVariants Expand(TKvOstraCandidate& aVariant) {
    TKvOstraVariants lList;
    std::vector<std::int32_t> lDefects;
    std::int32_t lFound = 0, lRejected = 0;
    theOptimizer.ResetSearchState();
    theOptimizer.ExpandNextPieces(lList, aVariant, true, lDefects, lFound, lRejected, 0, false);
    theOptimizer.Variants().clear();
    return lList;
  }

  // A variant grown by taking the first child of each expansion until aPlaced pieces lie on it and a piece fits
  // its open segment; open segments no piece fits are closed.
  std::unique_ptr<TKvOstraCandidate> Variant(std::int32_t aPlaced) {
    auto v = std::make_unique<TKvOstraCandidate>(*theOptimizer.GetMyPieces(), &theOptimizer.GetConfiguration());
    while (v->GetSegment() != nullptr) {
      TKvOstraVariants lList = Expand(*v);
      if (lList.empty()) {
        if (!v->CloseSegment()) break;
        continue;
      }
      if (v->Count() >= aPlaced) break;
      v = std::move(lList.front());
      v->SetFirstLevel(false);
    }
    return v;
  }

  TKvAlgorithmPieces theAlgorithmPieces{true};
  TKvOstraPieces thePieces;
  TKvOstraOptimizer theOptimizer;
};

void BM_OstraExpandNextPieces(benchmark::State& aState) {
  TWorld w(static_cast<std::int32_t>(aState.range(1)));
  const auto lVariant = w.Variant(static_cast<std::int32_t>(aState.range(0)));
  if (lVariant->GetSegment() == nullptr) {
    aState.SkipWithError("the variant has no open segment left");
    return;
  }
  std::int64_t lChildren = 0;
  for (auto _ : aState) {
    // Each expansion starts with the thread's solved plans empty, as one of a search's many variants would.
    aState.PauseTiming();
    ClearCandidateThreadScratch();
    aState.ResumeTiming();
    TKvOstraVariants lList;
    std::vector<std::int32_t> lDefects;
    std::int32_t lFound = 0, lRejected = 0;
    w.theOptimizer.ResetSearchState();
    w.theOptimizer.ExpandNextPieces(lList, *lVariant, true, lDefects, lFound, lRejected, 0, false);
    lChildren += static_cast<std::int64_t>(lList.size() + w.theOptimizer.Variants().size());
    w.theOptimizer.Variants().clear();
  }
  aState.counters["placed"] = static_cast<double>(lVariant->Count());
  aState.counters["children"] = static_cast<double>(lChildren) / static_cast<double>(aState.iterations());
  aState.SetItemsProcessed(aState.iterations());
}
BENCHMARK(BM_OstraExpandNextPieces)
    ->ArgNames({"placed", "excess"})
    ->ArgsProduct({{0, 8, 16}, {0, 1000}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
