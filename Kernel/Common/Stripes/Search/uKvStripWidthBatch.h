// A batch of stripe widths built into candidates: serially, or in lanes on the worker pool with extra threads from
// the process-wide thread budget. Each lane builds every lane-count-th width into a slot of its own, and the
// successful candidates are appended in the order of the widths, whatever the timing of the lanes.
#pragma once

#include <cstdint>
#include <vector>

#include "Stripes/Model/uKvStripTypes.h"

class TKvStripOptimizer;

class TKvStripWidthBatch {
 public:
  TKvStripWidthBatch() = delete;

  // RunParallelWidthBatch of the optimiser. A lane's exception reaches the caller after every lane has ended and
  // the threads are back in the budget; nothing is appended then.
  static void Run(TKvStripOptimizer& aOpt, const std::vector<std::int32_t>& aUsedPieces, std::int32_t aStripeIndex,
                  std::int32_t aStripeXOffset, strip::TBuildScratch& aScratch);

 private:
  static void RunSerial(TKvStripOptimizer& aOpt, const std::vector<std::int32_t>& aUsedPieces,
                        std::int32_t aStripeIndex, std::int32_t aStripeXOffset, strip::TBuildScratch& aScratch);
};
