// The session statistics of the engine: one record per job, kept in a queue on disk in the data folder and sent
// in batches to the statistics endpoint as form-encoded HTTP(S) POSTs, by a writer and a sender thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Json/uKvJsonText.h"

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

// Where the statistics are kept and where and how they are sent.
struct TNxStatsOptions {
  // The folder of "state.json", the batch files and the two lock files; must be absolute (not read when
  // MemoryOnly).
  std::string Directory;
  // The URL the batches are posted to (http or https); empty: nothing is kept or sent.
  std::string Endpoint;
  // Keeps the records in memory only: no file is made. The first send check is then due a minute or two after
  // creation.
  bool MemoryOnly = false;
  // Values in 0..1 that spread the delays over time; by default drawn from a random device.
  std::function<double()> Random;
  // The current UTC time as a day count since 1899-12-30; by default UtcNow.
  std::function<double()> Clock;
  // Limits of one POST.
  std::int32_t ConnectTimeoutMs = 10000;
  std::int32_t RequestTimeoutMs = 30000;
};

class TStatsState;

// The session statistics of the process. Records are written to batch files at once; the sender posts the
// batches when the report time in "state.json" (3 to 5 hours after the last report) has come, oldest first, and
// after a failure retries with a growing delay. Processes sharing one data folder take turns through lock files.
//
// Retention is bounded: at most MaxQueuedRecords records wait in memory, a batch file holds at most
// MaxRecordsPerBatch records and at most MaxBatchFiles batch files are kept; beyond that the oldest records are
// dropped and counted in "dropped", and the count not yet reported goes with the next batch sent as
// "droppedRecordCount".
//
// Nothing here raises into a job or blocks it on I/O; failures are logged once per process as a warning and
// retried.
class TNxSessionStats {
 public:
  static constexpr std::size_t MaxQueuedRecords = 1000;
  static constexpr std::size_t MaxRecordsPerBatch = 100;
  static constexpr std::size_t MaxBatchFiles = 50;
  static constexpr int SchemaVersion = 1;

  // The inactive form: counts the records it is given and keeps and sends none.
  TNxSessionStats();
  // With an empty endpoint the inactive form. Otherwise (unless MemoryOnly) raises "Telemetry requires an
  // absolute local data directory" for a relative or empty Directory and "Cannot create telemetry directory"
  // when it cannot be made, opens the lock files and starts the writer and the sender.
  explicit TNxSessionStats(TNxStatsOptions aOptions);
  // Shuts down without waiting when Shutdown has not been called.
  ~TNxSessionStats();
  TNxSessionStats(const TNxSessionStats&) = delete;
  TNxSessionStats& operator=(const TNxSessionStats&) = delete;

  // Takes a copy of the record for the writer. Never raises, never waits for I/O; ignored after Shutdown.
  void Enqueue(const TNxJobStats& aStats) noexcept;
  // Stops both loops: the records still waiting are written, a POST under way is abandoned (its batch stays
  // queued). With aWait it waits up to aTimeLimitMs for the loops to end; threads still busy then are left to
  // end by themselves and never hold up the process.
  void Shutdown(bool aWait, std::int32_t aTimeLimitMs) noexcept;
  // Asks the sender to look at the clock and the report time now (after the clock was moved on).
  void Wake() noexcept;
  // Whether the sender has ended a look at the clock and the report time begun after the last Wake (so that what
  // it sends for that time has been sent). True when nothing is kept or sent.
  bool WakeAnswered() const noexcept;
  // Number of records the writer has stored so far (in batch files, or in memory when nothing is kept on disk).
  std::int64_t StoredCount() const noexcept;
  // Whether records are kept and sent.
  bool Active() const { return theState != nullptr; }
  // Number of records taken so far.
  std::int64_t EnqueuedCount() const { return theEnqueuedCount.load(std::memory_order_relaxed); }

  // A new random GUID as text: "{XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX}" (upper-case hexadecimal digits).
  static std::string NewId();
  // The current UTC time as a day count since 1899-12-30.
  static double UtcNow();

  // Seconds from a report to the next: 10800 + 7200 r, rounded (r clamped to 0..1).
  static double ReportDelaySeconds(double aRandom);
  // Seconds from creation to the first send check in memory-only mode: 60 + 60 r (r clamped to 0..1).
  static double MemoryReportDelaySeconds(double aRandom);
  // Seconds from a failed send to the next try: 300 × 2^(failures - 1, clamped to 0..6), capped at 14400,
  // times 0.8 + 0.4 r (r clamped to 0..1).
  static double RetryDelaySeconds(std::int32_t aFailures, double aRandom);

  // The record as sent: members in a fixed order, null for figures that are not known (see the source).
  static TKvJson RecordJson(const TNxJobStats& aStats);

 private:
  std::shared_ptr<TStatsState> theState;
  std::atomic<std::int64_t> theEnqueuedCount{0};
};
