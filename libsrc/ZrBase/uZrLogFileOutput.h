// The log output that appends whole lines to a text file and moves it aside to "<name>.old<ext>" once it
// has grown past 4 MiB.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "uZrFileStream.h"
#include "uZrLogOutput.h"

class TZrLogFileOutput : public TZrLogOutput {
 public:
  // A file larger than this after a line is rotated; one of exactly this size is not.
  static constexpr std::int64_t MaxFileSize = 4194304;

  // The file is opened (created when missing) by the first line, not here.
  explicit TZrLogFileOutput(const std::string& aFileName, bool aSyncEachLine = false);
  ~TZrLogFileOutput() override;

  const std::string& FileName() const { return theFileName; }

  // Off: each line is one write() and survives a crash of the process. On: each line is also flushed to
  // disk (fdatasync) and so survives a crash of the system, at a much higher cost per line.
  bool SyncEachLine() const { return theSyncEachLine.load(std::memory_order_relaxed); }
  void SetSyncEachLine(bool aSyncEachLine) { theSyncEachLine.store(aSyncEachLine, std::memory_order_relaxed); }

  // Appends the message and CR LF with one write. Raises EFCreateError when the file cannot be opened (the
  // next line tries again) and EOSError when the write fails; rotation failures go to the debug output only.
  void Print(const std::string& aMessage, TZrLogLevel aLevel) override;

  // The name the file is rotated to: ".old" in front of the extension ("Log.txt" -> "Log.old.txt"), or
  // appended when the file name has none ("Log" -> "Log.old").
  static std::string OldFileName(const std::string& aFileName);

 private:
  void Rotate();

  std::string theFileName;
  std::unique_ptr<TZrFileStream> theFile;  // null until the first line and after a rotation or a failed write
  std::atomic<bool> theSyncEachLine;
  std::string theLine;  // kept to spare an allocation per line
};
