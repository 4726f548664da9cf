#include "uZrLogFileOutput.h"

#include <cerrno>
#include <cstdio>

#include <sys/file.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "uZrDebugOutput.h"

TZrLogFileOutput::TZrLogFileOutput(const std::string& aFileName, bool aSyncEachLine)
    : TZrLogOutput(true), theFileName(aFileName), theSyncEachLine(aSyncEachLine) {}

TZrLogFileOutput::~TZrLogFileOutput() = default;

void TZrLogFileOutput::Print(const std::string& aMessage, TZrLogLevel /*aLevel*/) {
  if (!theFile) {
    // O_APPEND: each write lands at the end as one piece, also when another process appends to the same file.
    theFile = std::make_unique<TZrFileStream>(theFileName, TZrFileMode::AppendWrite());
    theFile->Seek(0, TZrSeekOrigin::soEnd);
  }
  theLine.assign(aMessage);
  theLine.append("\r\n");
  std::int64_t lPosition;
  try {
    theFile->Write(theLine);
    if (SyncEachLine()) theFile->Flush();
    lPosition = theFile->Position();
  } catch (...) {
    theFile.reset();  // the next line opens the file again
    throw;
  }
  if (theLine.capacity() > 4096) std::string().swap(theLine);  // do not keep the buffer of a huge line
  if (lPosition > MaxFileSize) Rotate();
}

std::string TZrLogFileOutput::OldFileName(const std::string& aFileName) {
  const std::size_t lNameStart = aFileName.find_last_of('/') + 1;  // 0 when there is no folder
  const std::size_t lDot = aFileName.find_last_of('.');
  if (lDot == std::string::npos || lDot < lNameStart) return aFileName + ".old";
  return aFileName.substr(0, lDot) + ".old" + aFileName.substr(lDot);
}

void TZrLogFileOutput::Rotate() {
  // Another process appending to the same file may have rotated it already: then the name belongs to its
  // successor, which must not be moved aside; the next line simply opens it. Writers that reach the limit together
  // take turns on a lock of the file they all hold open, so no second one can pass the test below before the first
  // has renamed: else it would move a fresh successor over the full file just rotated. The lock goes with the
  // file; without it (a file system that has none) the test alone still guards.
  ::flock(theFile->Handle(), LOCK_EX);
  struct stat lOpenFile {};
  struct stat lNamedFile {};
  const bool lStillNamed = ::fstat(theFile->Handle(), &lOpenFile) == 0 &&
                           ::stat(theFileName.c_str(), &lNamedFile) == 0 && lOpenFile.st_dev == lNamedFile.st_dev &&
                           lOpenFile.st_ino == lNamedFile.st_ino;
  if (!lStillNamed) {
    theFile.reset();
    return;
  }

  const std::string lOldName = OldFileName(theFileName);
  // rename() replaces an older file of that name in one step; it fails when that name cannot be given up,
  // e.g. because it is a folder. Closing the file ends the lock.
  const bool lRenamed = std::rename(theFileName.c_str(), lOldName.c_str()) == 0;
  const int lError = errno;
  theFile.reset();
  if (lRenamed) return;
  struct stat lOldFile {};
  if (lError != ENOENT && ::lstat(lOldName.c_str(), &lOldFile) == 0)
    ZrDebugOutput(fmt::format("Failed to delete old log file {}!\r\n", lOldName));
  else
    ZrDebugOutput(fmt::format("Failed to rename log file from {} to {}!\r\n", theFileName, lOldName));
}
