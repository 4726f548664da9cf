/*
 * Wraps POSIX descriptor calls so that failures surface as exceptions. A stream opens its
 * descriptor in the constructor and holds it until destruction; reads, writes and seeks in between
 * share the kernel's file position. The atomic write stands apart from the class: it fills a
 * temporary file, syncs it, and only then renames it over the target.
 */
#include "uZrFileStream.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace {

// The process's file creation mask, read without changing it (umask() would, for every thread at once).
mode_t CurrentUmask() {
  std::ifstream lStatus("/proc/self/status");
  std::string lLine;
  // The value is octal text after the label: "Umask:" followed by a tab and 0022 parses to 022, as
  // stoul skips the leading blank.
  while (std::getline(lStatus, lLine))
    if (lLine.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(lLine.substr(6), nullptr, 8));
  // Reached when the status file cannot be opened or has no such line; the customary mask is
  // assumed.
  return 022;
}

int OpenFlags(const TZrFileMode& aMode) {
  int lFlags = O_CLOEXEC;
  switch (aMode.theAccess) {
    case TZrFileAccess::faRead: lFlags |= O_RDONLY; break;
    case TZrFileAccess::faWrite: lFlags |= O_WRONLY; break;
    case TZrFileAccess::faReadWrite: lFlags |= O_RDWR; break;
  }
  switch (aMode.theDisposition) {
    case TZrFileDisposition::fdOpenExisting: break;
    case TZrFileDisposition::fdOpenAlways: lFlags |= O_CREAT; break;
    case TZrFileDisposition::fdCreateNew: lFlags |= O_CREAT | O_EXCL; break;
    case TZrFileDisposition::fdCreateAlways: lFlags |= O_CREAT | O_TRUNC; break;
  }
  if (aMode.theAppend) lFlags |= O_APPEND;
  return lFlags;
}

}  // namespace

TZrFileStream::TZrFileStream(const std::string& aFileName, const TZrFileMode& aMode) : theFileName(aFileName) {
  // A signal can interrupt open() before it yields a descriptor, so only EINTR is retried.
  do {
    theHandle = ::open(aFileName.c_str(), OpenFlags(aMode), static_cast<mode_t>(aMode.thePermissions));
  } while (theHandle < 0 && errno == EINTR);
  if (theHandle < 0) throw EFCreateError(fmt::format("Failed to create file \"{}\"!", aFileName));
}

TZrFileStream::~TZrFileStream() {
  // A failing close() cannot be acted on here; retrying it after EINTR would be wrong on Linux.
  if (theHandle >= 0) ::close(theHandle);
}

void TZrFileStream::Write(const void* aBuffer, std::size_t aCount) {
  const char* lData = static_cast<const char*>(aBuffer);
  // write() may accept only part of the buffer: if it takes 4 of 10 bytes, the next round starts
  // at byte 4 with 6 left. A count of 0 makes no system call.
  while (aCount > 0) {
    const ssize_t lWritten = ::write(theHandle, lData, aCount);
    if (lWritten < 0) {
      if (errno == EINTR) continue;
      RaiseLastOSError();
    }
    if (lWritten == 0) throw EOSError(EIO);  // never for a regular file; guards against a endless loop
    lData += lWritten;
    aCount -= static_cast<std::size_t>(lWritten);
  }
}

std::size_t TZrFileStream::Read(void* aBuffer, std::size_t aCount) {
  for (;;) {
    const ssize_t lRead = ::read(theHandle, aBuffer, aCount);
    // A short read is returned as it is, so a caller needing exactly aCount bytes must loop until
    // it has them or gets 0.
    if (lRead >= 0) return static_cast<std::size_t>(lRead);
    if (errno != EINTR) RaiseLastOSError();
  }
}

std::int64_t TZrFileStream::Seek(std::int64_t aOffset, TZrSeekOrigin aOrigin) {
  int lWhence = SEEK_SET;
  if (aOrigin == TZrSeekOrigin::soCurrent) lWhence = SEEK_CUR;
  if (aOrigin == TZrSeekOrigin::soEnd) lWhence = SEEK_END;
  const off_t lPosition = ::lseek(theHandle, static_cast<off_t>(aOffset), lWhence);
  if (lPosition < 0) RaiseLastOSError();
  return lPosition;
}

std::int64_t TZrFileStream::Position() const {
  // Moving by 0 from the current position reports the offset without changing it.
  const off_t lPosition = ::lseek(theHandle, 0, SEEK_CUR);
  if (lPosition < 0) RaiseLastOSError();
  return lPosition;
}

std::int64_t TZrFileStream::Size() const {
  struct stat lStat {};
  if (::fstat(theHandle, &lStat) != 0) RaiseLastOSError();
  return lStat.st_size;
}

void TZrFileStream::Flush() {
  int lResult;
  do {
    lResult = ::fdatasync(theHandle);
  } while (lResult != 0 && errno == EINTR);
  if (lResult != 0) RaiseLastOSError();
}

void ZrWriteFileAtomic(const std::string& aPath, std::string_view aText, unsigned aPermissions) {
  // errno is saved first because unlink may overwrite it. An empty aTemp means that there is no
  // file to remove.
  const auto lFail = [](const std::string& aWhat, const std::string& aTemp) {
    const int lError = errno;
    if (!aTemp.empty()) ::unlink(aTemp.c_str());
    throw std::system_error(lError, std::generic_category(), aWhat);
  };
  // Temporary files end in ".tmp" wherever they are, so that a clean-up after a crash can find them.
  std::string lTemp = aPath + ".XXXXXX.tmp";
  // The 4 is the length of ".tmp", which mkostemps leaves alone while it replaces the X's in lTemp
  // with a unique name.
  const int lFile = ::mkostemps(lTemp.data(), 4, O_CLOEXEC);
  if (lFile < 0) lFail(aPath, {});
  std::size_t lDone = 0;
  while (lDone < aText.size()) {
    const ssize_t lWritten = ::write(lFile, aText.data() + lDone, aText.size() - lDone);
    if (lWritten < 0) {
      if (errno == EINTR) continue;
      // close() may change errno, so the write's error is kept across it and restored for lFail.
      const int lError = errno;
      ::close(lFile);
      errno = lError;
      lFail(lTemp, lTemp);
    }
    lDone += static_cast<std::size_t>(lWritten);
  }
  // mkostemps creates the file for its owner only, and fchmod ignores the umask, so the mask is
  // applied by hand: 0644 under 027 gives 0640. The fsync must precede the rename, or a crash
  // could leave the new name on incomplete data.
  if (::fchmod(lFile, static_cast<mode_t>(aPermissions) & ~CurrentUmask()) != 0 || ::fsync(lFile) != 0) {
    const int lError = errno;
    ::close(lFile);
    errno = lError;
    lFail(lTemp, lTemp);
  }
  if (::close(lFile) != 0) lFail(lTemp, lTemp);
  if (::rename(lTemp.c_str(), aPath.c_str()) != 0) lFail(aPath, lTemp);
  // The rename itself becomes durable with its folder.
  const std::string lFolder = std::filesystem::path(aPath).parent_path().string();
  // A bare file name has no parent path, so the current folder is synced. Failures from here on
  // are not reported, as the new file is already in place.
  const int lDir = ::open(lFolder.empty() ? "." : lFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lDir >= 0) {
    ::fsync(lDir);
    ::close(lDir);
  }
}
