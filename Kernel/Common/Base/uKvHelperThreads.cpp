/*
 * Runs one body on several threads and turns whatever goes wrong into a single exception for the
 * caller. Helpers and the calling thread hand their exceptions to one shared TFirstFailure, which
 * stores the first and requests the stop through the common stop source. A latch counts finished
 * helpers so that the caller can run OnSlice while it waits.
 */
#include "Base/uKvHelperThreads.h"

#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "uZrThreadPool.h"

namespace {

class TFirstFailure {
 public:
  TFirstFailure(std::stop_source& aStop, const std::function<void()>& aOnFirst)
      : theStop(aStop), theOnFirst(aOnFirst) {}
  // Keeps the exception in flight when it is the first; called inside a catch block only.
  void Keep() {
    {
      std::lock_guard lLock(theLock);
      // A later failure leaves here, so the stop request and theOnFirst happen once. Both run
      // after the lock is released.
      if (theError) return;
      theError = std::current_exception();
    }
    theStop.request_stop();
    if (theOnFirst) theOnFirst();
  }
  void RaiseIfAny() {
    if (theError) std::rethrow_exception(theError);
  }

 private:
  std::stop_source& theStop;
  const std::function<void()>& theOnFirst;
  std::mutex theLock;
  std::exception_ptr theError;
};

}  // namespace

void KvRunHelpers(std::int32_t aCount, const TKvHelperBody& aBody, const TKvHelperOptions& aOptions) {
  const std::int32_t lCount = aCount < 0 ? 0 : aCount;
  std::stop_source lStop;
  TFirstFailure lFailure(lStop, aOptions.OnFirstFailure);
  TZrCountdownLatch lDone(lCount);
  {
    std::vector<std::jthread> lHelpers;
    lHelpers.reserve(static_cast<std::size_t>(lCount));
    std::int32_t lStarted = 0;
    try {
      for (; lStarted < lCount; ++lStarted)
        lHelpers.emplace_back([&, lStarted] {
          try {
            aBody(lStarted, lStop.get_token());
          } catch (...) {
            lFailure.Keep();
          }
          // Signalled after a failure too; otherwise the slice loop would wait forever.
          lDone.Signal();
        });
      if (aOptions.OnCaller) aOptions.OnCaller(lStop.get_token());
      if (aOptions.OnSlice)
        while (!lDone.WaitFor(aOptions.SliceMs)) aOptions.OnSlice();
    } catch (...) {
      lFailure.Keep();
    }
    // Helpers never started would never signal; the started ones are joined here.
    for (std::jthread& t : lHelpers) t.join();
  }
  // Reads theError without the lock, which is sound only because the helpers have been joined.
  lFailure.RaiseIfAny();
}
