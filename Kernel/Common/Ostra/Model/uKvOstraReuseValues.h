// The plain values that the search's state shares with the reuse phase: the range and the piece sizes of a reusable
// strip (whose size rules are in uKvOstraReuseRoots), the grouping alternatives kept while the search runs and the
// plan of the independent priority lane (both worked by uKvOstraSameStockSearch).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TKvOstraCandidate;

namespace ostra {

// The sizes a reusable strip may take, both inclusive.
struct TReuseStripRange {
  std::int32_t Min = 0;
  std::int32_t Max = 0;
  bool operator==(const TReuseStripRange&) const = default;
};

// A piece as the strip sizes see it: its total sizes and whether it may turn.
struct TReusePieceSize {
  std::int32_t Length = 0;
  std::int32_t Width = 0;
  bool Turns = false;
};

}  // namespace ostra

// Grouping alternatives by their key: the placed count of every group, each followed by ",".
using TKvGroupingAlternatives = std::map<std::string, std::unique_ptr<TKvOstraCandidate>>;

// The independent priority lane of a run: its pieces (indices into the input pieces), its time on the run clock
// and the super piece count it is searched with. No pieces: the lane does not run.
struct TKvIndependentPriorityLane {
  std::vector<std::int32_t> Pieces;
  std::int64_t TimeMs = 0;
  std::int32_t SuperPieceCount = 0;
};
