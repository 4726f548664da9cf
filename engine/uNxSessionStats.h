// The statistics of the engine's jobs: one record per job, handed to the session statistics when the job ends.
// This build keeps no records and sends none; the record is still filled so that a job's figures can be read.
#pragma once

#include <cstdint>
#include <string>

// The yield of one material kind in a result: lengths in millimetres (1D) or areas in square millimetres (2D).
struct TNxYieldStats {
  double Total = 0;
  double Used = 0;
  double Waste = 0;
  double Reusable = 0;

  friend bool operator==(const TNxYieldStats&, const TNxYieldStats&) = default;
};

// The statistics record of one job. Dates are day counts since 1899-12-30, UTC (0 when not set).
struct TNxJobStats {
  std::string RecordId;
  std::string ApplicationVersion;
  // "success", "no_result", "failure" or "canceled".
  std::string Outcome;
  // The name of the job's error code ("ecOK", ...).
  std::string ErrorCode;
  // 0 command line, 1 server.
  std::uint8_t Mode = 0;
  double StartedAt = 0;
  double EndedAt = 0;
  std::int64_t ProcessingTimeMs = 0;
  std::int64_t OptimizationTimeMs = 0;
  bool InputKnown = false;
  bool OptimizationStarted = false;
  bool ResultKnown = false;
  std::int64_t PiecePositions = 0;
  std::int64_t PieceQuantity = 0;
  std::int64_t StockPositions = 0;
  std::int64_t StockQuantity = 0;
  std::int64_t StandardStockPositions = 0;
  std::int64_t PlacedPieceQuantity = 0;
  std::int64_t UsedStockQuantity = 0;
  std::int64_t CombinationCount = 0;
  TNxYieldStats Yield1D;
  TNxYieldStats Yield2D;
};

// The session statistics of the process: takes the record of every job. Nothing here raises into a job.
class TNxSessionStats {
public:
  TNxSessionStats() = default;
  TNxSessionStats(const TNxSessionStats&) = delete;
  TNxSessionStats& operator=(const TNxSessionStats&) = delete;

  // Takes a copy of the record; this build neither stores nor sends it.
  void Enqueue(const TNxJobStats& aStats) noexcept;
  // Ends the background work within aTimeLimitMs (waiting for it with aWait); there is none in this build.
  void Shutdown(bool aWait, std::int32_t aTimeLimitMs) noexcept;
  // Number of records taken so far.
  std::int64_t EnqueuedCount() const { return theEnqueuedCount; }

  // A new random GUID as text: "{XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX}" (upper-case hexadecimal digits).
  static std::string NewId();
  // The current UTC time as a day count since 1899-12-30.
  static double UtcNow();

private:
  std::int64_t theEnqueuedCount = 0;
};
