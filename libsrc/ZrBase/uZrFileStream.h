// A file stream over a POSIX file descriptor: opens or creates a file by a mode description, writes, seeks and
// flushes to disk; the log file writes through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "uZrExceptions.h"

enum class TZrFileAccess : unsigned char { faRead, faWrite, faReadWrite };

// What to do when the file exists or is missing.
enum class TZrFileDisposition : unsigned char {
  fdOpenExisting,  // open it; fail when missing
  fdOpenAlways,    // open it; create it when missing
  fdCreateNew,     // create it; fail when it exists
  fdCreateAlways   // create it; empty it when it exists
};

enum class TZrSeekOrigin : unsigned char { soBeginning, soCurrent, soEnd };

struct TZrFileMode {
  TZrFileAccess theAccess = TZrFileAccess::faRead;
  TZrFileDisposition theDisposition = TZrFileDisposition::fdOpenExisting;
  // Every write goes to the current end of the file, also when other processes append to it.
  bool theAppend = false;
  // Permission bits of a created file (the process's umask applies).
  unsigned thePermissions = 0644;

  // Write-only, every write at the end, the file created when missing: the log file's mode.
  static constexpr TZrFileMode AppendWrite() {
    return {TZrFileAccess::faWrite, TZrFileDisposition::fdOpenAlways, true, 0644};
  }
  // Write-only on a new file; fails when the file exists.
  static constexpr TZrFileMode CreateNew() {
    return {TZrFileAccess::faWrite, TZrFileDisposition::fdCreateNew, false, 0644};
  }
  static constexpr TZrFileMode ReadOnly() { return {}; }
};

class TZrFileStream {
 public:
  // Raises EFCreateError "Failed to create file "<name>"!" when the file cannot be opened in that mode.
  TZrFileStream(const std::string& aFileName, const TZrFileMode& aMode);
  ~TZrFileStream();
  TZrFileStream(const TZrFileStream&) = delete;
  TZrFileStream& operator=(const TZrFileStream&) = delete;

  const std::string& FileName() const { return theFileName; }
  int Handle() const { return theHandle; }

  // Writes the whole buffer: one write() call unless the system accepts only part of it; raises EOSError on a
  // failure of the system.
  void Write(const void* aBuffer, std::size_t aCount);
  void Write(std::string_view aText) { Write(aText.data(), aText.size()); }
  // Reads up to aCount bytes; returns how many were read (0 at the end of the file).
  std::size_t Read(void* aBuffer, std::size_t aCount);

  // Returns the new position; raises EOSError on failure.
  std::int64_t Seek(std::int64_t aOffset, TZrSeekOrigin aOrigin);
  std::int64_t Position() const;
  std::int64_t Size() const;
  // Makes the written data durable on disk (fdatasync); raises EOSError on failure.
  void Flush();

 private:
  std::string theFileName;
  int theHandle = -1;
};

// Writes aText to a new temporary file beside aPath (its name ends in ".tmp"), makes it durable and renames it over
// aPath: readers (and a process started after a crash) see either the old file or the whole new one. Raises
// std::system_error naming the file on a failure of the system; the temporary file is removed then.
void ZrWriteFileAtomic(const std::string& aPath, std::string_view aText, unsigned aPermissions = 0644);
