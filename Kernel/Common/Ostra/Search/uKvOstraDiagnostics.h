// Diagnostic outputs of an ostra run for the operator who tunes the search: a trace of the finished layouts in the
// order the search reached them, bounded to a number of lines, and a profile of the run written when it ends. Both
// are files named by the configuration and off when their name is empty; each run replaces the files of the run
// before it, and a file that cannot be written leaves the run as it is.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// The trace file of one run, shared by the optimiser and its parallel workers: lines beyond the limit are dropped.
class TKvOstraSearchTrace {
 public:
  // The file aFileName opened afresh (an earlier trace is replaced); nullptr when the name is empty or the file
  // cannot be opened. A negative aLimit is taken as 0.
  static std::shared_ptr<TKvOstraSearchTrace> Open(const std::string& aFileName, std::int32_t aLimit);

  // Appends aLine and a line break while the limit allows.
  void Write(std::string_view aLine);
  std::int64_t LinesWritten() const;
  std::int64_t LinesDropped() const;

 private:
  TKvOstraSearchTrace(std::ofstream aFile, std::int32_t aLimit) : theFile(std::move(aFile)), theLimit(aLimit) {}

  mutable std::mutex theLock;
  std::ofstream theFile;
  std::int64_t theLimit;
  std::int64_t theWritten = 0;
  std::int64_t theDropped = 0;
};

// What the profile of a run holds.
struct TKvOstraRunProfile {
  std::int64_t ElapsedMs = 0;
  std::int64_t VariantsExpanded = 0;
  std::int64_t Combinations = 0;
  std::int64_t ValidationRejects = 0;
  std::int64_t SafetyNetRejects = 0;
  bool HaveBest = false;
  double BestScore = 0.0;
  std::int64_t BestWaste = 0;
  bool Cancelled = false;
  bool Failed = false;
  std::int64_t TraceLines = 0;
  std::int64_t TraceLinesDropped = 0;
};

// Writes aProfile as one JSON object to aFileName, replacing the file; nothing when the name is empty. Never raises:
// false when the file could not be written.
bool WriteOstraRunProfile(const std::string& aFileName, const TKvOstraRunProfile& aProfile) noexcept;
