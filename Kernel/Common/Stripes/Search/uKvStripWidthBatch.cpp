/*
 * Builds the widths waiting in the scratch into stripe candidates and adds the successful ones to
 * its list. The optimiser's entry point passes straight to Run, which falls back on RunSerial when
 * lanes would not pay or no thread is granted. The in-parallel count is shared with the rest of
 * the optimiser and must be raised only while lanes run.
 */
#include "Stripes/Search/uKvStripWidthBatch.h"

#include <algorithm>

#include "Base/uKvBudgetLease.h"
#include "Base/uKvScopeGuard.h"
#include "Base/uKvWorkerPool.h"
#include "Stripes/Search/uKvStripOptimizer.h"

using namespace strip;

void TKvStripWidthBatch::RunSerial(TKvStripOptimizer& aOpt, const std::vector<std::int32_t>& aUsedPieces,
                                   std::int32_t aStripeIndex, std::int32_t aStripeXOffset, TBuildScratch& aScratch) {
  for (const std::int32_t lWidth : aScratch.Widths) {
    TStripeCandidate lCand;
    if (aOpt.BuildStripeCandidate(aUsedPieces, lWidth, aStripeIndex, aStripeXOffset, lCand))
      aScratch.List.push_back(std::move(lCand));
  }
}

void TKvStripWidthBatch::Run(TKvStripOptimizer& aOpt, const std::vector<std::int32_t>& aUsedPieces,
                             std::int32_t aStripeIndex, std::int32_t aStripeXOffset, TBuildScratch& aScratch) {
  const auto n = static_cast<std::int32_t>(aScratch.Widths.size());
  if (n == 0) return;
  const std::int32_t T = aOpt.ThreadCount > 0 ? aOpt.ThreadCount : aOpt.ProcessorCount();
  // A raised count means that parallel work is already under way, so a nested batch stays on the
  // calling thread.
  if (n == 1 || aOpt.theInParallelCnt.load() > 0 || T < 2) {
    RunSerial(aOpt, aUsedPieces, aStripeIndex, aStripeXOffset, aScratch);
    return;
  }
  // Asks for no more threads than widths: with T = 4, ten widths ask for 3 and two widths for 2.
  TKvBudgetLease lLease(std::min(T - 1, n));
  const std::int32_t lGranted = lLease.Granted();
  if (lGranted == 0) {
    RunSerial(aOpt, aUsedPieces, aStripeIndex, aStripeXOffset, aScratch);
    return;
  }
  const std::int32_t lLanes = std::min(lGranted, n);
  const std::vector<std::int32_t> lWidths = aScratch.Widths;
  std::vector<TStripeCandidate> lCands(static_cast<std::size_t>(n));
  // One byte per width: lanes write their own slots only.
  std::vector<std::uint8_t> lValid(static_cast<std::size_t>(n), 0);
  aOpt.theInParallelCnt.fetch_add(1);
  {
    // The guard runs on a normal end and on an exception alike; without it a throwing lane would
    // leave the count raised, and later batches would run serially.
    const auto lEnd = MakeScopeGuard([&] {
      aOpt.theInParallelCnt.fetch_sub(1);
      lLease.Release();
    });
    KvWorkerPool().ParallelForLanes(lLanes, [&](std::int32_t aLane) {
      // With 3 lanes and 8 widths, lane 0 builds positions 0, 3 and 6, lane 1 builds 1, 4 and 7,
      // and lane 2 builds 2 and 5.
      for (std::int32_t lPos = aLane; lPos < n; lPos += lLanes) {
        const auto i = static_cast<std::size_t>(lPos);
        lValid[i] = aOpt.BuildStripeCandidate(aUsedPieces, lWidths[i], aStripeIndex, aStripeXOffset, lCands[i]) ? 1 : 0;
      }
    });
  }
  for (std::size_t i = 0; i < lCands.size(); ++i)
    if (lValid[i] != 0) aScratch.List.push_back(std::move(lCands[i]));
}

// ---- The optimiser's entry points that this unit runs ----

void TKvStripOptimizer::RunParallelWidthBatch(const std::vector<std::int32_t>& aUsedPieces, std::int32_t aStripeIndex,
                                              std::int32_t aStripeXOffset, TBuildScratch& aScratch) {
  TKvStripWidthBatch::Run(*this, aUsedPieces, aStripeIndex, aStripeXOffset, aScratch);
}
