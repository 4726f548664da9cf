/*
 * Holds, drops and tests an advisory flock on a named file. The descriptor stays open from a
 * successful TryAcquire until Release, since closing it would drop the lock, and theFd alone tells
 * whether the object holds one.
 */
#include "uZrRunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

// Tries of TryAcquire before it gives up: IsLocked takes a shared lock for an instant, which must not make a
// starting holder believe that another one runs.
constexpr int cAcquireTries = 20;
// 20 tries with 5 ms between them: a lasting holder is reported after about 100 ms.
constexpr std::chrono::milliseconds cAcquirePause{5};

}  // namespace

TZrRunLock::~TZrRunLock() { Release(); }

bool TZrRunLock::TryAcquire(const std::string& aFileName, int* aErrorCode) {
  // One object holds one lock at most; the earlier one is gone even when this attempt fails.
  Release();
  const int lFd = ::open(aFileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lFd < 0) {
    if (aErrorCode) *aErrorCode = errno;
    return false;
  }
  int lError = 0;
  for (int i = 0; i < cAcquireTries; ++i) {
    if (::flock(lFd, LOCK_EX | LOCK_NB) == 0) {
      theFd = lFd;
      theFileName = aFileName;
      if (aErrorCode) *aErrorCode = 0;
      return true;
    }
    // Saved at once, because the later calls may overwrite errno.
    lError = errno;
    if (lError != EWOULDBLOCK && lError != EINTR) break;
    std::this_thread::sleep_for(cAcquirePause);
  }
  ::close(lFd);
  if (aErrorCode) *aErrorCode = lError;
  return false;
}

void TZrRunLock::Release() {
  if (theFd < 0) return;
  ::flock(theFd, LOCK_UN);
  ::close(theFd);
  theFd = -1;
  theFileName.clear();
}

bool TZrRunLock::IsLocked(const std::string& aFileName) {
  const int lFd = ::open(aFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (lFd < 0) return false;
  bool lLocked = false;
  if (::flock(lFd, LOCK_SH | LOCK_NB) == 0)
    ::flock(lFd, LOCK_UN);
  else
    lLocked = errno == EWOULDBLOCK;
  ::close(lFd);
  return lLocked;
}
