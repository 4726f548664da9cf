// The lock of the base library: re-entrant for the owning thread; usable with std::lock_guard.
#pragma once

#include <mutex>

class TZrCriticalSection {
 public:
  TZrCriticalSection() = default;
  TZrCriticalSection(const TZrCriticalSection&) = delete;
  TZrCriticalSection& operator=(const TZrCriticalSection&) = delete;

  void Enter() { theMutex.lock(); }
  void Leave() { theMutex.unlock(); }
  // True when the lock was taken without waiting; false when another thread holds it.
  bool TryEnter() { return theMutex.try_lock(); }

  // Lockable names, so that the standard guards work.
  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

 private:
  std::recursive_mutex theMutex;
};
