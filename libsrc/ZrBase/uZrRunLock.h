// A lock file that tells whether a program instance runs: the holder keeps an exclusive flock on it for its
// lifetime; the system drops the lock when the process ends, however it ends.
#pragma once

#include <string>

class TZrRunLock {
 public:
  TZrRunLock() = default;
  // Releases the lock when held.
  ~TZrRunLock();
  TZrRunLock(const TZrRunLock&) = delete;
  TZrRunLock& operator=(const TZrRunLock&) = delete;

  // Creates the file (mode 0600) when missing and takes the lock without blocking; a lock held elsewhere only
  // for a test by IsLocked is waited for a moment. False when another holder keeps it or the file cannot be
  // opened (aErrorCode then holds the errno; EWOULDBLOCK for a lock held elsewhere).
  bool TryAcquire(const std::string& aFileName, int* aErrorCode = nullptr);
  void Release();
  bool IsHeld() const { return theFd >= 0; }
  const std::string& FileName() const { return theFileName; }

  // Whether some holder (another process, or another lock object of this one) keeps the lock on the file.
  // A missing file is not locked. Never creates anything.
  static bool IsLocked(const std::string& aFileName);

 private:
  int theFd = -1;
  std::string theFileName;
};
