/*
 * Hooks a callback onto the optimiser that counts the children it ranks and stores features and a
 * copy of the sampled ones; the destructor clears the hook, which holds this object's address.
 */
#include "Ostra/Search/uKvOstraRankRecorder.h"

#include <algorithm>

#include "Ostra/Search/uKvOstraOptimizer.h"

namespace ostra {

TKvOstraRankRecorder::TKvOstraRankRecorder(TKvOstraOptimizer& aOptimizer, std::int32_t aStride, std::int32_t aLimit)
    : theOptimizer(aOptimizer), theStride(std::max(aStride, 1)), theLimit(std::max(aLimit, 0)) {
  theOptimizer.OnRankedChild = [this](const TKvOstraCandidate& aChild) { Record(aChild); };
}

TKvOstraRankRecorder::~TKvOstraRankRecorder() { theOptimizer.OnRankedChild = nullptr; }

void TKvOstraRankRecorder::Record(const TKvOstraCandidate& aChild) {
  const std::int64_t lIndex = theSeen++;
  // With a stride of 3, children 0, 3 and 6 are kept; counting goes on after the limit is reached.
  if (lIndex % theStride != 0 || static_cast<std::int64_t>(theRecords.size()) >= theLimit) return;
  TMlRecordedChild r;
  r.Features = BuildMlFeatures(aChild, theOptimizer.MlFeatureContext(aChild));
  r.Child = std::make_unique<TKvOstraCandidate>(aChild);
  theRecords.push_back(std::move(r));
}

}  // namespace ostra
