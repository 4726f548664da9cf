// How the long steps of a run learn that it is to stop: a query its owner answers (a stop asked for, a limit
// passed), and a poll that a loop asks on each pass but that puts the query only every so many passes.
#pragma once

#include <cstdint>
#include <functional>

// True when the run is to stop. Asked on the thread that drives the run; an empty query never stops.
using TKvStopQuery = std::function<bool()>;

// Puts aQuery on the first call of Due and then on every aEvery-th, and keeps the first yes.
class TKvStopPoll {
 public:
  explicit TKvStopPoll(const TKvStopQuery* aQuery, std::uint32_t aEvery = cDefaultEvery)
      : theQuery(aQuery != nullptr && *aQuery ? aQuery : nullptr), theEvery(aEvery > 0 ? aEvery : 1) {}

  bool Due() {
    if (theDue) return true;
    if (theQuery == nullptr || theCalls++ % theEvery != 0) return false;
    theDue = (*theQuery)();
    return theDue;
  }

  // Passes of a loop between two questions: the work of one pass in a preparation step is a few lookups.
  static constexpr std::uint32_t cDefaultEvery = 4096;

 private:
  const TKvStopQuery* theQuery;
  std::uint32_t theEvery;
  std::uint32_t theCalls = 0;
  bool theDue = false;
};
