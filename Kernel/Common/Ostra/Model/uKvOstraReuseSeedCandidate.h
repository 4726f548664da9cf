// The candidate a cooperative reuse-template run works on (uKvOstraReuseRuns): a prepared candidate that remembers
// how far its first step came, so that the work can stop at a deadline and go on later, also from the main search.
#pragma once

#include <cstdint>
#include <vector>

#include "Ostra/Model/uKvOstraCandidate.h"

// A reuse template whose first step can be resumed: the orientation or the number of first pieces it came to, the
// counters of the child builders and the tried orientations of each search group, carried over between slices.
class TKvReuseSeedCandidate : public TKvOstraCandidate {
 public:
  explicit TKvReuseSeedCandidate(const TKvOstraCandidate& aTemplate) : TKvOstraCandidate(aTemplate) {}
  TKvReuseSeedCandidate(const TKvReuseSeedCandidate&) = default;

  bool SeedInitialized = false;
  // The first step has produced all its children.
  bool SeedCompleted = false;
  // One search group: 0 the unturned orientation next, 1 the turned one, 2 both done.
  std::int32_t SeedNextRotation = 0;
  std::int32_t SeedPieceTries = 0;
  std::int32_t SeedFound = 0;
  std::int32_t SeedRejected = 0;
  std::vector<std::uint8_t> SeedSearchState;
};
