// The recording side of the learned ranking's training: the children a search ranks, each with the 33 features the
// learned score reads for it and a copy to search on from later.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraLearnedScore.h"

class TKvOstraOptimizer;

namespace ostra {

struct TMlRecordedChild {
  TMlFeatures Features{};
  std::unique_ptr<TKvOstraCandidate> Child;
};

// Hooks onto an optimiser's ranked children until destroyed: keeps every aStride-th child (1: all) up to aLimit
// of them. The optimiser must outlive the recorder and search on one thread only.
class TKvOstraRankRecorder {
 public:
  TKvOstraRankRecorder(TKvOstraOptimizer& aOptimizer, std::int32_t aStride, std::int32_t aLimit);
  ~TKvOstraRankRecorder();
  TKvOstraRankRecorder(const TKvOstraRankRecorder&) = delete;
  TKvOstraRankRecorder& operator=(const TKvOstraRankRecorder&) = delete;

  std::vector<TMlRecordedChild>& Records() { return theRecords; }
  // Children ranked while hooked, kept or not.
  std::int64_t Seen() const { return theSeen; }

 private:
  void Record(const TKvOstraCandidate& aChild);

  TKvOstraOptimizer& theOptimizer;
  std::int32_t theStride;
  std::int32_t theLimit;
  std::int64_t theSeen = 0;
  std::vector<TMlRecordedChild> theRecords;
};

}  // namespace ostra
