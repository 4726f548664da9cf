// Helper threads of a parallel section: each runs on a thread of its own, the first failure (of a helper or of
// the calling thread's share) is kept and asks the others to stop, and every helper has ended before the call
// returns or raises.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>

using TKvHelperBody = std::function<void(std::int32_t aIndex, std::stop_token aStop)>;

struct TKvHelperOptions {
  // Runs on the calling thread once every helper started, with the same stop token.
  std::function<void(std::stop_token aStop)> OnCaller;
  // Runs on the calling thread every SliceMs while helpers still run (after OnCaller).
  std::function<void()> OnSlice;
  std::int64_t SliceMs = 0;
  // Runs once, on the thread that failed first, right after the stop was requested; it must not raise.
  std::function<void()> OnFirstFailure;
};

// Runs aBody(i, stop) for i in 0 .. aCount - 1, each on a new thread. Returns when every helper ended; raises the
// first exception (of a helper, of OnCaller, of OnSlice or of starting a thread) after every started helper ended.
void KvRunHelpers(std::int32_t aCount, const TKvHelperBody& aBody, const TKvHelperOptions& aOptions = {});
