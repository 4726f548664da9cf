// What every project-model object shares: the update lock with its one change step, and the process-wide
// counter of temporary ids.
#pragma once

#include <atomic>
#include <cstdint>

#include "Base/uNotifyEvent.h"

// The update lock and OnChange of a model object. A change while the lock is held is only remembered; the
// outermost EndUpdate then fires OnChange once. Owned by value by the object, which passes itself as sender.
class TKvChangeSupport {
 public:
  void BeginUpdate() { ++theUpdateLock; }

  // Closes a bracket; fails with "Something is very wrong!" when none is open.
  void EndUpdate(IKvObject* aSender) {
    if (theUpdateLock <= 0) throw Exception("Something is very wrong!");
    // The flag is cleared only after the handlers returned: when one fails, the change stays remembered and
    // the next closing EndUpdate reports it again.
    if (--theUpdateLock == 0 && theChangedDuringLock) {
      theOnChange.Invoke(aSender);
      theChangedDuringLock = false;
    }
  }

  // Reports a change: fires OnChange now, or remembers it while the lock is held.
  void DoChange(IKvObject* aSender) {
    if (theUpdateLock > 0)
      theChangedDuringLock = true;
    else
      theOnChange.Invoke(aSender);
  }

  int32_t UpdateLock() const { return theUpdateLock; }
  bool ChangedDuringLock() const { return theChangedDuringLock; }
  TNotifyEvent& OnChange() { return theOnChange; }

 private:
  int32_t theUpdateLock = 0;
  bool theChangedDuringLock = false;
  TNotifyEvent theOnChange;
};

// The temporary ids of one class of model objects: -1, -2, ... across the process, safe from any thread.
class TKvTemporaryIds {
 public:
  int64_t Next() { return theNext.fetch_sub(1, std::memory_order_relaxed); }

 private:
  std::atomic<int64_t> theNext{-1};
};
