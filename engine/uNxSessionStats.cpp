/*
 * Stores finished-job records and posts them in batches to an HTTP endpoint, so that the thread
 * that calls Enqueue waits for neither disk nor network. TNxSessionStats is a thin, non-throwing
 * front for a shared TStatsState, which runs two threads. The writer drains the bounded queue into
 * batch files, or into a memory list in memory-only mode, and then signals the sender; the sender
 * posts what is stored once the report is due and removes it after the endpoint has accepted it.
 * In disk mode the due time, the failure count and the drop counters live in a state file, and two
 * lock files let several processes share the folder. Records lost to a bound are counted, and the
 * count travels with a later batch.
 */
#include "uNxSessionStats.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <curl/curl.h>
#include <fmt/format.h>

#include "uZrApplication.h"
#include "uZrBinaryStream.h"
#include "uZrExceptions.h"
#include "uZrFileStream.h"

namespace fs = std::filesystem;

namespace {

// Times are day counts, so seconds are divided by this before they are added and differences are
// multiplied by it: half a day is 0.5, or 43200 seconds.
constexpr double SecondsPerDay = 86400.0;
constexpr const char* FailureText =
    "Orlent Engine telemetry: background persistence or delivery failed; retrying within bounded retention.";
constexpr const char* InvalidDocumentText = "Invalid telemetry document";
constexpr const char* StateFileName = "state.json";
constexpr const char* BatchExtension = ".batch";
// SendFromDisk deletes every entry with this extension that it finds in the data folder, so
// nothing meant to last may be stored there under it.
constexpr const char* TemporaryExtension = ".tmp";
// How long a loop waits for the other process's turn on the data folder before giving up for this pass.
constexpr std::chrono::milliseconds DiskLockWait{5000};
// How often a waiting loop looks at the clock even when nothing wakes it.
constexpr double MaxIdleWaitSeconds = 60;
// The retry of a failed pass that no state file schedules (a busy lock, an unexpected error).
constexpr double BusyRetrySeconds = 60;
constexpr std::size_t MaxReplyBytes = 64 * 1024;

// Keeps a random value from the options within the range the delay formulas expect: 1.7 counts as
// 1, and -0.2 as 0.
double Clamp01(double aValue) {
  if (!(aValue >= 0)) return 0;  // also NaN
  return aValue > 1 ? 1 : aValue;
}

// ParseDateText accepts exactly this 24-character layout, so the two must change together;
// otherwise a stored state file no longer parses and ReadState replaces it.
std::string DateText(double aDateTime) {
  const TZrDateTimeParts lParts = ZrDecodeDateTime(aDateTime);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", lParts.theYear, lParts.theMonth, lParts.theDay,
                     lParts.theHour, lParts.theMinute, lParts.theSecond, lParts.theMillisecond);
}

// "yyyy-mm-ddThh:nn:ss.zzzZ" back to a day count; EConvertError for any other text.
double ParseDateText(const std::string& aText) {
  // from_chars into an unsigned takes neither a sign nor leading blanks, and the end check refuses
  // a field that stops early: "1x" fails although its first digit converts.
  const auto lField = [&aText](std::size_t aAt, std::size_t aLength) {
    unsigned lValue = 0;
    const char* lBegin = aText.data() + aAt;
    const auto [lEnd, lError] = std::from_chars(lBegin, lBegin + aLength, lValue);
    if (lError != std::errc() || lEnd != lBegin + aLength) throw EConvertError(InvalidDocumentText);
    return lValue;
  };
  // The length has to be checked first: the indexing here and the fixed offsets read below rely on
  // there being 24 characters.
  if (aText.size() != 24 || aText[4] != '-' || aText[7] != '-' || aText[10] != 'T' || aText[13] != ':' ||
      aText[16] != ':' || aText[19] != '.' || aText[23] != 'Z')
    throw EConvertError(InvalidDocumentText);
  TZrDateTimeParts lParts;
  lParts.theYear = static_cast<int>(lField(0, 4));
  lParts.theMonth = lField(5, 2);
  lParts.theDay = lField(8, 2);
  lParts.theHour = lField(11, 2);
  lParts.theMinute = lField(14, 2);
  lParts.theSecond = lField(17, 2);
  lParts.theMillisecond = lField(20, 3);
  return ZrEncodeDateTime(lParts);
}

// "yyyymmddhhnnsszzz" of a day count.
std::string CompactDateText(double aDateTime) {
  // Every field has a fixed width and the largest unit comes first, so names that start with this
  // text sort by time. ListBatches and EvictBatches depend on that to find the oldest file.
  const TZrDateTimeParts lParts = ZrDecodeDateTime(aDateTime);
  return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}{:03}", lParts.theYear, lParts.theMonth, lParts.theDay,
                     lParts.theHour, lParts.theMinute, lParts.theSecond, lParts.theMillisecond);
}

// Gives nullopt when the file cannot be opened or a read goes bad. An empty file gives an empty
// string instead, which the parsers then refuse as no document.
std::optional<std::string> ReadWholeFile(const fs::path& aPath) {
  std::ifstream lStream(aPath, std::ios::binary);
  if (!lStream) return std::nullopt;
  std::string lText{std::istreambuf_iterator<char>(lStream), std::istreambuf_iterator<char>()};
  if (lStream.bad()) return std::nullopt;
  return lText;
}

// Writes the file whole or not at all, readable by its owner only.
void WriteFileAtomically(const fs::path& aPath, const std::string& aText) {
  try {
    ZrWriteFileAtomic(aPath.string(), aText, 0600);
  } catch (const std::system_error&) {
    // Callers see the same exception type as for the other faults of the data folder, with the
    // path in its text.
    throw EInOutError(fmt::format("Cannot write file \"{}\".", aPath.string()));
  }
}

// The persisted part of the queue: when the next report is due, the failures since the last good one, the
// records dropped so far and how many of those the endpoint has been told of.
struct TQueueState {
  // A day count in UTC, as UtcNow gives it.
  double Due = 0;
  std::int32_t Failures = 0;
  std::int64_t Dropped = 0;
  // What remains to be told is Dropped minus this: with 5 dropped and 2 acknowledged, the next
  // batch reports 3.
  std::int64_t AcknowledgedDrops = 0;
};

// A missing member, a wrong type, a negative counter or text that is no JSON all end as
// EConvertError, so ReadState has one kind of failure to handle, which it answers with a fresh
// state.
TQueueState ParseState(const std::string& aText) {
  try {
    const TKvJson lDocument = TKvJsonText::Parse(aText);
    if (!lDocument.is_object()) throw EConvertError(InvalidDocumentText);
    TQueueState lState;
    lState.Due = ParseDateText(lDocument.at("due").get<std::string>());
    lState.Failures = lDocument.at("failures").get<std::int32_t>();
    lState.Dropped = lDocument.at("dropped").get<std::int64_t>();
    lState.AcknowledgedDrops = lDocument.at("acknowledgedDrops").get<std::int64_t>();
    if (lState.Failures < 0 || lState.Dropped < 0 || lState.AcknowledgedDrops < 0)
      throw EConvertError(InvalidDocumentText);
    return lState;
  } catch (const EConvertError&) {
    throw;
  } catch (...) {
    throw EConvertError(InvalidDocumentText);
  }
}

std::string StateText(const TQueueState& aState) {
  TKvJson lDocument = TKvJson::object();
  lDocument["due"] = DateText(aState.Due);
  lDocument["failures"] = aState.Failures;
  lDocument["dropped"] = aState.Dropped;
  lDocument["acknowledgedDrops"] = aState.AcknowledgedDrops;
  return lDocument.dump();
}

// Every call makes a new batchId. A batch file is built once, so its id stays the same over all
// retries, while SendFromMemory builds a new document, with a new id, for each try.
TKvJson BatchDocument(TKvJson aJobs, std::int64_t aDroppedRecordCount) {
  TKvJson lBatch = TKvJson::object();
  lBatch["schemaVersion"] = TNxSessionStats::SchemaVersion;
  lBatch["source"] = "OrlentEngine";
  lBatch["batchId"] = TNxSessionStats::NewId();
  lBatch["droppedRecordCount"] = aDroppedRecordCount;
  lBatch["jobs"] = std::move(aJobs);
  return lBatch;
}

// The batch of a queued document ({"createdUtc", "payload"}); "Invalid telemetry document" when it is not one.
TKvJson ParseQueuedBatch(const std::string& aText) {
  try {
    TKvJson lDocument = TKvJsonText::Parse(aText);
    if (!lDocument.is_object() || !lDocument.contains("createdUtc") || !lDocument["createdUtc"].is_string())
      throw EConvertError(InvalidDocumentText);
    // On a non-const object this adds a null member when "payload" is missing; the is_object test
    // below then refuses it.
    TKvJson& lPayload = lDocument["payload"];
    if (!lPayload.is_object() || !lPayload.contains("jobs") || !lPayload["jobs"].is_array() ||
        !lPayload.contains("batchId") || !lPayload["batchId"].is_string())
      throw EConvertError(InvalidDocumentText);
    // Only the inner batch is returned. "createdUtc" merely has to be present as a string, and its
    // value is not used.
    return std::move(lPayload);
  } catch (const EConvertError&) {
    throw;
  } catch (...) {
    throw EConvertError(InvalidDocumentText);
  }
}

// A reply counts as taken when it is a JSON object with "success" true, or the bare text "success".
bool ReplySucceeded(const std::string& aReply) {
  try {
    const TKvJson lReply = TKvJsonText::Parse(aReply);
    if (lReply.is_object()) {
      const auto lSuccess = lReply.find("success");
      return lSuccess != lReply.end() && lSuccess->is_boolean() && lSuccess->get<bool>();
    }
    return lReply.is_string() && lReply.get<std::string>() == "success";
  } catch (...) {
  }
  std::string_view lText = aReply;
  while (!lText.empty() && std::isspace(static_cast<unsigned char>(lText.front()))) lText.remove_prefix(1);
  while (!lText.empty() && std::isspace(static_cast<unsigned char>(lText.back()))) lText.remove_suffix(1);
  return lText == "success";
}

// libcurl calls this for each piece of the body, with the string that Post set as
// CURLOPT_WRITEDATA. Taking fewer bytes than offered makes the transfer fail, so an oversized
// reply counts as a failed delivery and the records stay for a retry.
std::size_t CollectReply(char* aData, std::size_t aSize, std::size_t aCount, void* aReply) {
  auto& lReply = *static_cast<std::string*>(aReply);
  const std::size_t lBytes = aSize * aCount;
  if (lReply.size() + lBytes > MaxReplyBytes) return 0;  // ends the transfer with an error
  lReply.append(aData, lBytes);
  return lBytes;
}

// An exclusive lock on a file of the data folder, shared by the processes that use the folder. flock locks
// belong to the open file, not to a thread, so a mutex serialises the threads of this process first.
class TFileLock {
 public:
  TFileLock() = default;
  ~TFileLock() {
    if (theFile >= 0) ::close(theFile);
  }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // The descriptor stays open for the life of the object, since the flock belongs to it. O_CLOEXEC
  // keeps it from programs the process starts, which would otherwise hold the lock along with it.
  void Open(const fs::path& aPath) {
    theFile = ::open(aPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (theFile < 0) throw EInOutError("Cannot create telemetry directory");
  }
  // Takes the lock, waiting up to aWait; false when it stays held elsewhere.
  bool Lock(std::chrono::milliseconds aWait) {
    // One deadline covers both stages, so the wait for the mutex and the wait for the file
    // together stay near aWait. Each stage is tried once before the clock is looked at, so a wait
    // of 0 is a plain attempt.
    const auto lDeadline = std::chrono::steady_clock::now() + aWait;
    while (!theMutex.try_lock()) {
      if (std::chrono::steady_clock::now() >= lDeadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (;;) {
      if (::flock(theFile, LOCK_EX | LOCK_NB) == 0) return true;
      // Only a lock held elsewhere or an interrupted call is worth another try; any other error
      // ends the wait at once.
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      if (std::chrono::steady_clock::now() >= lDeadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The mutex was taken in the first stage and has to be given back when the file lock fails;
    // otherwise no later Lock of this process could succeed.
    theMutex.unlock();
    return false;
  }
  // Only for a caller whose Lock returned true. The file lock goes first, so that the next thread
  // to get the mutex does not find the file still locked by this one.
  void Unlock() {
    ::flock(theFile, LOCK_UN);
    theMutex.unlock();
  }

 private:
  // Stays -1 in memory-only mode, where the constructor of TStatsState returns before it opens the
  // lock files.
  int theFile = -1;
  std::mutex theMutex;
};

// Holds a TFileLock for a scope. When the lock is not obtained the constructor throws, so the
// destructor does not run and cannot release a lock that was never taken.
class TLockHold {
 public:
  TLockHold(TFileLock& aLock, std::chrono::milliseconds aWait) : theLock(aLock) {
    if (!theLock.Lock(aWait)) throw EInOutError("The telemetry directory stays locked.");
  }
  ~TLockHold() { theLock.Unlock(); }
  TLockHold(const TLockHold&) = delete;
  TLockHold& operator=(const TLockHold&) = delete;

 private:
  TFileLock& theLock;
};

}  // namespace

// The running part of the session statistics: the queue, the two loops and what they share. The loops keep the
// object alive, so that threads left to end by themselves after a shutdown never touch freed memory.
class TStatsState : public std::enable_shared_from_this<TStatsState> {
 public:
  // Checks and prepares the data folder but starts no thread. Start is separate because
  // shared_from_this works only once a shared_ptr owns the object.
  explicit TStatsState(TNxStatsOptions aOptions);
  void Start();
  void Enqueue(const TNxJobStats& aStats);
  void Wake();
  bool WakeAnswered();
  std::int64_t StoredCount();
  void Shutdown(bool aWait, std::int32_t aTimeLimitMs);

 private:
  // Called from both threads, so a Clock given in the options must allow calls at the same time.
  // SenderLoop also calls it while it holds FLock, so it must not call back into Enqueue, Wake or
  // Shutdown.
  double Now() const { return FOptions.Clock(); }
  double Random();
  static double Later(double aNow, double aSeconds) { return aNow + aSeconds / SecondsPerDay; }

  void WriterLoop();
  void SenderLoop();
  void Store(std::vector<TNxJobStats>& aRecords, std::int64_t aDrops);
  void StoreOnDisk(std::vector<TNxJobStats>& aRecords, std::int64_t aDrops);
  void StoreInMemory(std::vector<TNxJobStats>& aRecords, std::int64_t aDrops);
  void SendFromDisk();
  void SendFromMemory();
  bool Post(const std::string& aDocument);
  void ReportFailure() noexcept;

  // The state file, made fresh (next report after the report delay) when it is missing or invalid. Both only
  // under the disk lock.
  TQueueState ReadState();
  void WriteState(const TQueueState& aState);
  // The batch files, oldest first.
  std::vector<fs::path> ListBatches() const;
  // Removes the oldest batch files beyond the bound; the number of records they held.
  std::int64_t EvictBatches();

  // Fixed once the constructor has ended, so both threads read it without a lock.
  TNxStatsOptions FOptions;
  fs::path FDirectory;
  std::deque<TNxJobStats> FQueue;
  // FLock guards the queue, the flags and counters below it and the memory-only records.
  std::mutex FLock;
  // FRequestLock guards the handle of the POST under way, so that a shutdown can wake it.
  std::mutex FRequestLock;
  // Shared by the writer, the sender and a waiting Shutdown, each with its own condition. This is
  // why every notification is notify_all: notify_one could wake only a thread whose condition does
  // not hold.
  std::condition_variable FWake;
  // True until Start, so that a Shutdown before any thread exists has nothing to wait for.
  bool FWriterDone = true;
  bool FSenderDone = true;
  bool FWriterSignal = false;
  bool FSenderSignal = false;
  bool FStopping = false;
  // Records pushed out of FQueue that the writer has not yet added to the stored drop count.
  std::int64_t FPendingDrops = 0;
  // Wake calls so far, and the count the sender's last ended look was begun after.
  std::int64_t FWakes = 0;
  std::int64_t FAnsweredWakes = 0;
  std::int64_t FStored = 0;
  // Set together with FStopping, but readable without FLock, which lets Post and the send passes
  // look at it between their steps.
  std::atomic<bool> FAbort{false};
  std::atomic<bool> FFailureReported{false};
  // Sender thread only.
  double FNextSendCheck = 0;
  // Guards the state and batch files and is held only for short file work, never during a POST.
  // Where both locks are needed, FSendMutex is taken first.
  TFileLock FDiskMutex;
  // Held for a whole send pass, so that two processes never post the same batch file at the same
  // time.
  TFileLock FSendMutex;
  CURLM* FActiveRequest = nullptr;
  std::thread FWriter;
  std::thread FSender;

  // Memory-only mode: records with their sequence numbers, and the counters of the state file.
  std::deque<std::pair<std::uint64_t, TKvJson>> FMemoryRecords;
  // Numbers begin at 1, so 0 in SendFromMemory can stand for "no record in this batch".
  std::uint64_t FMemorySequence = 0;
  // Used by the sender thread only, and so without FLock, unlike the two drop counters below.
  std::int32_t FMemoryFailures = 0;
  std::int64_t FMemoryDropped = 0;
  std::int64_t FMemoryAcknowledgedDrops = 0;

  std::mutex FRandomLock;
  std::mt19937_64 FRandomEngine{std::random_device{}()};
};

TStatsState::TStatsState(TNxStatsOptions aOptions) : FOptions(std::move(aOptions)) {
  if (!FOptions.Clock) FOptions.Clock = &TNxSessionStats::UtcNow;
  if (FOptions.MemoryOnly) return;
  FDirectory = fs::path(FOptions.Directory);
  if (FOptions.Directory.empty() || !FDirectory.is_absolute())
    throw EArgumentException("Telemetry requires an absolute local data directory");
  // The result of create_directories is not looked at; the test that follows decides, so a folder
  // that already exists is as good as a new one.
  std::error_code lError;
  fs::create_directories(FDirectory, lError);
  if (!fs::is_directory(FDirectory, lError)) throw EInOutError("Cannot create telemetry directory");
  FDiskMutex.Open(FDirectory / ".disk.lock");
  FSendMutex.Open(FDirectory / ".send.lock");
}

void TStatsState::Start() {
  // curl_global_init has to run before the first handle is made, and once is enough for all
  // objects of the process.
  static std::once_flag lCurlInit;
  std::call_once(lCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  // Set before the sender starts, since that thread then uses it without a lock. In disk mode the
  // first look comes at once, because the real due time is in the state file and may have passed
  // while no process ran.
  FNextSendCheck = FOptions.MemoryOnly ? Later(Now(), TNxSessionStats::MemoryReportDelaySeconds(Random())) : Now();
  FWriterDone = false;
  FSenderDone = false;
  // Each thread's lambda holds a copy of this pointer, so the object lives until both loops have
  // returned, even when the owner has let go of it.
  const std::shared_ptr<TStatsState> lSelf = shared_from_this();
  FWriter = std::thread([lSelf] { lSelf->WriterLoop(); });
  try {
    FSender = std::thread([lSelf] { lSelf->SenderLoop(); });
  } catch (...) {
    // The writer is already running and holds a reference. If it were not told to stop here, it
    // would wait for ever and keep the object alive.
    Shutdown(true, 1000);
    throw;
  }
}

double TStatsState::Random() {
  // A source from the options is called outside FRandomLock and from both threads, so it has to
  // cope with that itself.
  if (FOptions.Random) return Clamp01(FOptions.Random());
  std::lock_guard lGuard(FRandomLock);
  return std::uniform_real_distribution<double>(0, 1)(FRandomEngine);
}

// Runs on the caller's thread and does no more than a copy under FLock. Past the bound the oldest
// records go, not the new one, and each is counted. After Shutdown has begun, records are ignored.
void TStatsState::Enqueue(const TNxJobStats& aStats) {
  std::lock_guard lGuard(FLock);
  if (FStopping) return;
  FQueue.push_back(aStats);
  while (FQueue.size() > TNxSessionStats::MaxQueuedRecords) {
    FQueue.pop_front();
    ++FPendingDrops;
  }
  FWriterSignal = true;
  FWake.notify_all();
}

void TStatsState::Wake() {
  std::lock_guard lGuard(FLock);
  ++FWakes;
  FSenderSignal = true;
  FWake.notify_all();
}

// True once the sender has ended a look that began after the latest Wake. Two wakes before a look
// are answered together; one that arrives during a look needs another.
bool TStatsState::WakeAnswered() {
  std::lock_guard lGuard(FLock);
  return FAnsweredWakes == FWakes;
}

std::int64_t TStatsState::StoredCount() {
  std::lock_guard lGuard(FLock);
  return FStored;
}

// Only the first call has an effect: a later one returns at once, even when it asks to wait. The
// writer still makes one last pass over the queue, while a POST under way is broken off and its
// records stay stored. A negative time limit counts as 0.
void TStatsState::Shutdown(bool aWait, std::int32_t aTimeLimitMs) {
  {
    std::lock_guard lGuard(FLock);
    if (FStopping) return;
    FStopping = true;
    FAbort = true;
  }
  FWake.notify_all();
  {
    // Post clears the pointer under the same lock before it frees the handle, so the wakeup cannot
    // reach a freed one. FAbort is set earlier, so a Post that registers its handle after this
    // point sees the flag before it transfers anything.
    std::lock_guard lGuard(FRequestLock);
    if (FActiveRequest != nullptr) curl_multi_wakeup(FActiveRequest);
  }
  bool lEnded = false;
  if (aWait) {
    std::unique_lock lGuard(FLock);
    lEnded = FWake.wait_for(lGuard, std::chrono::milliseconds(std::max<std::int32_t>(0, aTimeLimitMs)),
                            [this] { return FWriterDone && FSenderDone; });
  }
  // A std::thread that is still joinable when destroyed ends the process, so each one is either
  // joined or detached here. Joining is done only after both loops have reported their end, so it
  // cannot hold up the caller beyond the limit.
  for (std::thread* lThread : {&FWriter, &FSender}) {
    if (!lThread->joinable()) continue;
    if (lEnded)
      lThread->join();
    else
      lThread->detach();  // holds its own reference to this object
  }
}

void TStatsState::ReportFailure() noexcept {
  // The first failure in the life of the object is logged and later ones are silent. FAbort is
  // tested first, so an interruption by Shutdown neither logs nor uses up the one message.
  if (FAbort.load() || FFailureReported.exchange(true)) return;
  try {
    ZrApplication().Log().Warning(FailureText);
  } catch (...) {
  }
}

// ---- Writer ----

void TStatsState::WriterLoop() {
  bool lRetryPending = false;
  for (;;) {
    std::vector<TNxJobStats> lRecords;
    std::int64_t lDrops = 0;
    bool lStop = false;
    {
      std::unique_lock lGuard(FLock);
      const auto lReady = [this] { return FWriterSignal || FStopping; };
      // After a failed pass the records are back in the queue, but nothing may signal again, so
      // the wait ends by itself after 5 seconds.
      if (lRetryPending)
        FWake.wait_for(lGuard, std::chrono::seconds(5), lReady);
      else
        FWake.wait(lGuard, lReady);
      FWriterSignal = false;
      // Read in the same locked section that empties the queue. Enqueue refuses records once
      // FStopping is set, so the pass that sees it has the last of them.
      lStop = FStopping;
      // The queue is emptied under the lock and stored outside it, so Enqueue is never held up by
      // disk work.
      lRecords.assign(std::make_move_iterator(FQueue.begin()), std::make_move_iterator(FQueue.end()));
      FQueue.clear();
      lDrops = std::exchange(FPendingDrops, 0);
    }
    lRetryPending = false;
    if (!lRecords.empty() || lDrops > 0) {
      try {
        Store(lRecords, lDrops);
        std::lock_guard lGuard(FLock);
        FStored += static_cast<std::int64_t>(lRecords.size());
        FSenderSignal = true;
        FWake.notify_all();
      } catch (...) {
        ReportFailure();
        // Back to the front of the queue for the next pass, within the bound.
        std::lock_guard lGuard(FLock);
        // The older records go back in front of those queued meanwhile, which keeps the order; the
        // loop below then drops from the oldest end, as Enqueue does.
        FQueue.insert(FQueue.begin(), std::make_move_iterator(lRecords.begin()),
                      std::make_move_iterator(lRecords.end()));
        FPendingDrops += lDrops;
        while (FQueue.size() > TNxSessionStats::MaxQueuedRecords) {
          FQueue.pop_front();
          ++FPendingDrops;
        }
        lRetryPending = true;
      }
    }
    if (lStop) break;
  }
  std::lock_guard lGuard(FLock);
  FWriterDone = true;
  FWake.notify_all();
}

void TStatsState::Store(std::vector<TNxJobStats>& aRecords, std::int64_t aDrops) {
  if (FOptions.MemoryOnly)
    StoreInMemory(aRecords, aDrops);
  else
    StoreOnDisk(aRecords, aDrops);
}

void TStatsState::StoreInMemory(std::vector<TNxJobStats>& aRecords, std::int64_t aDrops) {
  // The records are converted before FLock is taken, which keeps the time Enqueue may have to wait
  // short.
  std::vector<TKvJson> lJobs;
  for (const TNxJobStats& lRecord : aRecords) lJobs.push_back(TNxSessionStats::RecordJson(lRecord));
  std::lock_guard lGuard(FLock);
  FMemoryDropped += aDrops;
  for (TKvJson& lJob : lJobs) FMemoryRecords.emplace_back(++FMemorySequence, std::move(lJob));
  while (FMemoryRecords.size() > TNxSessionStats::MaxQueuedRecords) {
    FMemoryRecords.pop_front();
    ++FMemoryDropped;
  }
}

// Writes the records as batch files of at most MaxRecordsPerBatch, then brings the state up to
// date, all under the disk lock. On an exception aRecords holds only what is not yet in a file,
// which WriterLoop queues again.
void TStatsState::StoreOnDisk(std::vector<TNxJobStats>& aRecords, std::int64_t aDrops) {
  TLockHold lDisk(FDiskMutex, DiskLockWait);
  TQueueState lState = ReadState();
  // Records already in a file are not handed back for another try.
  std::size_t lWritten = 0;
  try {
    for (std::size_t lFirst = 0; lFirst < aRecords.size(); lFirst += TNxSessionStats::MaxRecordsPerBatch) {
      const std::size_t lEnd = std::min(aRecords.size(), lFirst + TNxSessionStats::MaxRecordsPerBatch);
      TKvJson lJobs = TKvJson::array();
      for (std::size_t i = lFirst; i < lEnd; ++i) lJobs.push_back(TNxSessionStats::RecordJson(aRecords[i]));
      TKvJson lQueued = TKvJson::object();
      const double lNow = Now();
      lQueued["createdUtc"] = DateText(lNow);
      // The drop count is 0 only for now: SendFromDisk puts in the current figure just before it
      // posts the batch.
      lQueued["payload"] = BatchDocument(std::move(lJobs), 0);
      std::string lId = TNxSessionStats::NewId();
      // Cuts off the braces that NewId puts around the id. The id keeps two batches of the same
      // millisecond from getting the same file name.
      lId = lId.substr(1, lId.size() - 2);
      const std::string lName = CompactDateText(lNow) + "-" + lId;
      WriteFileAtomically(FDirectory / (lName + BatchExtension), lQueued.dump());
      lWritten = lEnd;
    }
  } catch (...) {
    aRecords.erase(aRecords.begin(), aRecords.begin() + static_cast<std::ptrdiff_t>(lWritten));
    throw;
  }
  // Comes before the state is written: if that fails, the records are already in files and only
  // aDrops is to be counted again.
  aRecords.clear();
  lState.Dropped += aDrops + EvictBatches();
  WriteState(lState);
}

TQueueState TStatsState::ReadState() {
  const fs::path lPath = FDirectory / StateFileName;
  if (const std::optional<std::string> lText = ReadWholeFile(lPath)) {
    try {
      return ParseState(*lText);
    } catch (const Exception&) {
      ReportFailure();
    }
  }
  // Also reached when the file is there but cannot be read. The failure count and both drop
  // counters then start again at 0, and the due time is written at once so that every process
  // using the folder sees the same one.
  TQueueState lState;
  lState.Due = Later(Now(), TNxSessionStats::ReportDelaySeconds(Random()));
  WriteState(lState);
  return lState;
}

void TStatsState::WriteState(const TQueueState& aState) {
  WriteFileAtomically(FDirectory / StateFileName, StateText(aState));
}

std::vector<fs::path> TStatsState::ListBatches() const {
  std::vector<fs::path> lBatches;
  std::error_code lError;
  for (fs::directory_iterator lIt(FDirectory, lError), lEnd; !lError && lIt != lEnd; lIt.increment(lError))
    if (lIt->path().extension() == BatchExtension && lIt->is_regular_file(lError)) lBatches.push_back(lIt->path());
  // The directory gives no particular order; the names begin with the compact date, so sorting by
  // path puts the oldest first.
  std::sort(lBatches.begin(), lBatches.end());
  return lBatches;
}

std::int64_t TStatsState::EvictBatches() {
  std::vector<fs::path> lBatches = ListBatches();
  std::int64_t lDropped = 0;
  // Written as a sum because the sizes are unsigned: a subtraction would wrap when there are fewer
  // files than the bound. With two files too many, i takes 0 and 1, the two oldest.
  for (std::size_t i = 0; i + TNxSessionStats::MaxBatchFiles < lBatches.size(); ++i) {
    const std::optional<std::string> lText = ReadWholeFile(lBatches[i]);
    try {
      if (lText) lDropped += static_cast<std::int64_t>(ParseQueuedBatch(*lText)["jobs"].size());
    } catch (const Exception&) {
      // an unreadable batch: its records cannot be counted
    }
    std::error_code lError;
    fs::remove(lBatches[i], lError);
  }
  return lDropped;
}

// ---- Sender ----

void TStatsState::SenderLoop() {
  for (;;) {
    // Stays -1 for a look that begins because the time has come; such a look answers no Wake.
    std::int64_t lAnswering = -1;
    {
      std::unique_lock lGuard(FLock);
      bool lGo = false;
      while (!FStopping && !lGo) {
        if (FSenderSignal) {
          FSenderSignal = false;
          // The count is taken before the look begins. If a Wake raises FWakes from 2 to 3 during
          // it, only 2 is answered, and the signal set by that Wake starts another look.
          lAnswering = FWakes;
          lGo = true;
          break;
        }
        const double lWaitSeconds = (FNextSendCheck - Now()) * SecondsPerDay;
        if (lWaitSeconds <= 0) break;
        // The wait is capped, so a change of the system clock is noticed within a minute instead
        // of after the whole computed span.
        FWake.wait_for(lGuard, std::chrono::duration<double>(std::min(lWaitSeconds, MaxIdleWaitSeconds)));
      }
      if (FStopping) break;
    }
    try {
      if (FOptions.MemoryOnly) {
        // In this mode a signal alone does not send: the records gather until the report is due.
        // In disk mode SendFromDisk makes the same test against the state file, whose due time
        // another process may have moved.
        if (Now() >= FNextSendCheck) SendFromMemory();
      } else {
        SendFromDisk();
      }
    } catch (...) {
      ReportFailure();
      FNextSendCheck = Later(Now(), BusyRetrySeconds);
    }
    // Also done after a failed look: an answer means that the look has ended, not that anything
    // was sent.
    if (lAnswering >= 0) {
      std::lock_guard lGuard(FLock);
      FAnsweredWakes = lAnswering;
    }
  }
  std::lock_guard lGuard(FLock);
  FSenderDone = true;
  FWake.notify_all();
}

// Posts batch after batch until neither records nor unreported drops are left, then sets the next
// report. The records stay in the list during the POST and leave only on success, so a failure
// loses nothing.
void TStatsState::SendFromMemory() {
  for (;;) {
    TKvJson lJobs = TKvJson::array();
    std::uint64_t lLastSequence = 0;
    std::int64_t lDrops = 0;
    {
      std::lock_guard lGuard(FLock);
      for (const auto& [lSequence, lJob] : FMemoryRecords) {
        if (lJobs.size() >= TNxSessionStats::MaxRecordsPerBatch) break;
        lJobs.push_back(lJob);
        lLastSequence = lSequence;
      }
      lDrops = FMemoryDropped - FMemoryAcknowledgedDrops;
    }
    // With no records but some drops, a batch with an empty job list still goes out to report
    // them.
    if (lJobs.empty() && lDrops <= 0) break;
    const bool lSent = Post(BatchDocument(std::move(lJobs), lDrops).dump());
    if (FAbort) return;
    if (!lSent) {
      FMemoryFailures = std::min(FMemoryFailures + 1, 1000);
      FNextSendCheck = Later(Now(), TNxSessionStats::RetryDelaySeconds(FMemoryFailures, Random()));
      ReportFailure();
      return;
    }
    FMemoryFailures = 0;
    // While the POST ran, the writer may have pushed sent records out at the front. Comparing
    // sequence numbers removes just those that were sent, where popping a fixed count could take
    // unsent ones.
    std::lock_guard lGuard(FLock);
    while (!FMemoryRecords.empty() && FMemoryRecords.front().first <= lLastSequence) FMemoryRecords.pop_front();
    // Adds only the drops this batch reported; those that came during the POST remain for the
    // next.
    FMemoryAcknowledgedDrops += lDrops;
  }
  FNextSendCheck = Later(Now(), TNxSessionStats::ReportDelaySeconds(Random()));
}

void TStatsState::SendFromDisk() {
  // Another process sending from this folder: look again later.
  if (!FSendMutex.Lock(std::chrono::milliseconds(0))) {
    FNextSendCheck = Later(Now(), BusyRetrySeconds);
    return;
  }
  // Releases the send lock on every way out, exceptions included. TLockHold does not fit here
  // because it would take the lock a second time.
  struct TUnlock {
    TFileLock& theLock;
    ~TUnlock() { theLock.Unlock(); }
  } lSendHold{FSendMutex};

  std::vector<fs::path> lBatches;
  {
    TLockHold lDisk(FDiskMutex, DiskLockWait);
    const TQueueState lState = ReadState();
    // Every writer holds the disk lock while its temporary file exists: any left now are from a crash.
    std::error_code lError;
    for (fs::directory_iterator lIt(FDirectory, lError), lEnd; !lError && lIt != lEnd; lIt.increment(lError))
      if (lIt->path().extension() == TemporaryExtension) fs::remove(lIt->path(), lError);
    // The sender looks after every stored pass and every Wake; this is what keeps it from posting
    // before the report is due.
    if (Now() < lState.Due) {
      FNextSendCheck = lState.Due;
      return;
    }
    lBatches = ListBatches();
  }
  for (const fs::path& lBatch : lBatches) {
    if (FAbort) return;
    std::string lDocument;
    std::int64_t lDrops = 0;
    {
      // The disk lock is held to read the batch and is released before the POST, so a slow
      // endpoint does not block the writers of this or another process.
      TLockHold lDisk(FDiskMutex, DiskLockWait);
      const std::optional<std::string> lText = ReadWholeFile(lBatch);
      if (!lText) continue;  // sent or dropped by another process meanwhile
      TKvJson lPayload;
      try {
        lPayload = ParseQueuedBatch(*lText);
      } catch (const Exception&) {
        ReportFailure();
        std::error_code lError;
        // An unreadable batch would fail in every pass, so it is removed and the pass goes on with
        // the next one.
        fs::remove(lBatch, lError);
        continue;
      }
      const TQueueState lState = ReadState();
      lDrops = std::max<std::int64_t>(0, lState.Dropped - lState.AcknowledgedDrops);
      lPayload["droppedRecordCount"] = lDrops;
      lDocument = lPayload.dump();
    }
    const bool lSent = Post(lDocument);
    if (FAbort) return;  // shutting down: the batch stays for a later run
    TLockHold lDisk(FDiskMutex, DiskLockWait);
    // Read afresh, because the writer may have changed the state during the POST.
    TQueueState lState = ReadState();
    if (!lSent) {
      // The limit keeps the counter from growing without end; RetryDelaySeconds makes no
      // difference beyond the seventh failure.
      lState.Failures = std::min(lState.Failures + 1, 1000);
      lState.Due = Later(Now(), TNxSessionStats::RetryDelaySeconds(lState.Failures, Random()));
      WriteState(lState);
      FNextSendCheck = lState.Due;
      ReportFailure();
      // The remaining batches wait too: the endpoint has just failed, and the new due time applies
      // to the whole folder.
      return;
    }
    std::error_code lError;
    // Removed only after the endpoint has accepted it. If the process ends between the two, the
    // batch goes out again later with the same batchId.
    fs::remove(lBatch, lError);
    // With 5 dropped and 2 acknowledged, the batch reported 3. If Dropped has grown to 9
    // meanwhile, this gives 5 and leaves 4 for the next batch. The minimum keeps it from passing
    // Dropped when the state was made afresh during the POST.
    lState.AcknowledgedDrops = std::min(lState.Dropped, lState.AcknowledgedDrops + lDrops);
    lState.Failures = 0;
    WriteState(lState);
  }
  // Reached when every listed batch has been dealt with, or when there was none: either way the
  // next report is a full report delay away.
  TLockHold lDisk(FDiskMutex, DiskLockWait);
  TQueueState lState = ReadState();
  lState.Failures = 0;
  lState.Due = Later(Now(), TNxSessionStats::ReportDelaySeconds(Random()));
  WriteState(lState);
  FNextSendCheck = lState.Due;
}

// One POST of the form field "aStats"; true when the endpoint answered 2xx with a reply that says success.
// Driven through a multi handle so that a shutdown ends it at once.
bool TStatsState::Post(const std::string& aDocument) {
  CURL* lEasy = curl_easy_init();
  if (lEasy == nullptr) return false;
  CURLM* lMulti = curl_multi_init();
  if (lMulti == nullptr) {
    curl_easy_cleanup(lEasy);
    return false;
  }
  // The JSON goes into a form field, so characters such as & and + have to be percent-encoded or
  // the receiver would split or alter the value.
  char* lEscaped = curl_easy_escape(lEasy, aDocument.data(), static_cast<int>(aDocument.size()));
  const std::string lBody = std::string("aStats=") + (lEscaped != nullptr ? lEscaped : "");
  curl_free(lEscaped);
  curl_slist* lHeaders = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded; charset=utf-8");
  // A header name without a value removes the header, so libcurl does not ask for a "100 Continue"
  // before it sends a larger body.
  lHeaders = curl_slist_append(lHeaders, "Expect:");
  std::string lReply;
  curl_easy_setopt(lEasy, CURLOPT_URL, FOptions.Endpoint.c_str());
  curl_easy_setopt(lEasy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for its timeouts, which is needed in a program with several
  // threads.
  curl_easy_setopt(lEasy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(lEasy, CURLOPT_POST, 1L);
  // libcurl does not copy this text, so lBody has to outlive the transfer.
  curl_easy_setopt(lEasy, CURLOPT_POSTFIELDS, lBody.c_str());
  curl_easy_setopt(lEasy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(lBody.size()));
  curl_easy_setopt(lEasy, CURLOPT_HTTPHEADER, lHeaders);
  curl_easy_setopt(lEasy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FOptions.ConnectTimeoutMs));
  curl_easy_setopt(lEasy, CURLOPT_TIMEOUT_MS, static_cast<long>(FOptions.RequestTimeoutMs));
  curl_easy_setopt(lEasy, CURLOPT_WRITEFUNCTION, &CollectReply);
  curl_easy_setopt(lEasy, CURLOPT_WRITEDATA, &lReply);
  curl_multi_add_handle(lMulti, lEasy);
  {
    std::lock_guard lGuard(FRequestLock);
    FActiveRequest = lMulti;
  }
  // Starts at 1 so that a loop ended by FAbort before the first perform is not taken for a
  // finished transfer; lResult then keeps its error value.
  int lRunning = 1;
  while (!FAbort) {
    if (curl_multi_perform(lMulti, &lRunning) != CURLM_OK || lRunning == 0) break;
    // Returns on network activity, on the wakeup from Shutdown, or after 200 ms at the latest.
    curl_multi_poll(lMulti, nullptr, 0, 200, nullptr);
  }
  {
    std::lock_guard lGuard(FRequestLock);
    FActiveRequest = nullptr;
  }
  CURLcode lResult = CURLE_ABORTED_BY_CALLBACK;
  if (lRunning == 0) {
    int lLeft = 0;
    while (const CURLMsg* lMessage = curl_multi_info_read(lMulti, &lLeft))
      if (lMessage->msg == CURLMSG_DONE) lResult = lMessage->data.result;
  }
  long lStatus = 0;
  // Has to be read before the handle is freed below; it stays 0 when no response arrived.
  curl_easy_getinfo(lEasy, CURLINFO_RESPONSE_CODE, &lStatus);
  curl_multi_remove_handle(lMulti, lEasy);
  curl_easy_cleanup(lEasy);
  curl_multi_cleanup(lMulti);
  curl_slist_free_all(lHeaders);
  return lResult == CURLE_OK && lStatus >= 200 && lStatus < 300 && ReplySucceeded(lReply);
}

// ---- TNxSessionStats ----

TNxSessionStats::TNxSessionStats() = default;

TNxSessionStats::TNxSessionStats(TNxStatsOptions aOptions) {
  // An empty endpoint turns the statistics off: theState stays null and the other methods then do
  // nothing or return a neutral value.
  if (aOptions.Endpoint.empty()) return;
  auto lState = std::make_shared<TStatsState>(std::move(aOptions));
  lState->Start();
  theState = std::move(lState);
}

// Does not wait: the threads are detached and finish on their own references. An owner that wants
// the last records stored with some certainty calls Shutdown with a wait first.
TNxSessionStats::~TNxSessionStats() { Shutdown(false, 0); }

void TNxSessionStats::Enqueue(const TNxJobStats& aStats) noexcept {
  // Counts every call, also when the statistics are off or the record is later dropped.
  theEnqueuedCount.fetch_add(1, std::memory_order_relaxed);
  if (!theState) return;
  try {
    theState->Enqueue(aStats);
  } catch (...) {
  }
}

void TNxSessionStats::Shutdown(bool aWait, std::int32_t aTimeLimitMs) noexcept {
  if (!theState) return;
  try {
    theState->Shutdown(aWait, aTimeLimitMs);
  } catch (...) {
  }
}

void TNxSessionStats::Wake() noexcept {
  if (theState) theState->Wake();
}

// With the statistics off there is no sender to wait for, so a caller polling this is not left
// waiting.
bool TNxSessionStats::WakeAnswered() const noexcept { return !theState || theState->WakeAnswered(); }

std::int64_t TNxSessionStats::StoredCount() const noexcept { return theState ? theState->StoredCount() : 0; }

// Gives a random id of 38 characters, braces included, with upper-case hex digits. The generator
// is thread_local, so the writer, the sender and other callers need no lock.
std::string TNxSessionStats::NewId() {
  thread_local std::mt19937_64 lRandom{[] {
    std::random_device lDevice;
    return (static_cast<std::uint64_t>(lDevice()) << 32) ^ lDevice();
  }()};
  const std::uint64_t lHigh = (lRandom() & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;  // version 4
  const std::uint64_t lLow = (lRandom() & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;   // RFC 4122 variant
  return fmt::format("{{{:08X}-{:04X}-{:04X}-{:04X}-{:012X}}}", lHigh >> 32, (lHigh >> 16) & 0xFFFF, lHigh & 0xFFFF,
                     lLow >> 48, lLow & 0xFFFFFFFFFFFFull);
}

double TNxSessionStats::UtcNow() {
  using namespace std::chrono;
  const double lSeconds = duration<double>(system_clock::now().time_since_epoch()).count();
  // 25569 is the day count of 1970-01-01 at midnight UTC, where the system clock begins: 43200
  // seconds later the result is 25569.5.
  return 25569.0 + lSeconds / 86400.0;
}

// Between 10800 and 18000 seconds, so 3 to 5 hours; a random value of 0.5 gives 14400, or 4 hours.
// The spread keeps many installations from reporting at the same moment.
double TNxSessionStats::ReportDelaySeconds(double aRandom) { return std::round(10800 + 7200 * Clamp01(aRandom)); }

// One to two minutes, much shorter than the disk delay, because records held in memory are lost
// when the process ends.
double TNxSessionStats::MemoryReportDelaySeconds(double aRandom) { return 60 + 60 * Clamp01(aRandom); }

// Doubles from 300 seconds with each failure up to 14400, then varies by 20 percent either way.
// The first failure gives 240 to 360 seconds, the second 480 to 720; the seventh would be 19200
// and is cut to 14400, so 11520 to 17280. A count of 0 is treated as 1.
double TNxSessionStats::RetryDelaySeconds(std::int32_t aFailures, double aRandom) {
  const std::int32_t lExponent = std::clamp(aFailures - 1, 0, 6);
  const double lBase = std::min(300.0 * static_cast<double>(1 << lExponent), 14400.0);
  return lBase * (0.8 + 0.4 * Clamp01(aRandom));
}

// Members in this order; the figures of a part of the job that did not happen are null: the optimisation time
// and combination count without an optimisation, the input figures without a loaded input, the result figures
// and yields without a result, "allPiecesPlaced" without either, the percentages (of the stock total) also when
// the total is 0.
TKvJson TNxSessionStats::RecordJson(const TNxJobStats& aStats) {
  const auto lKnown = [](bool aKnown, auto aValue) -> TKvJson { return aKnown ? TKvJson(aValue) : TKvJson(nullptr); };
  TKvJson lRecord = TKvJson::object();
  lRecord["recordId"] = aStats.RecordId;
  lRecord["applicationVersion"] = aStats.ApplicationVersion;
  lRecord["mode"] = aStats.Mode;
  // A date of 0 means not set. The inner test is needed as well, because the argument is evaluated
  // before lKnown can discard it, and DateText would otherwise format the 0.
  lRecord["startDate"] = lKnown(aStats.StartedAt != 0, aStats.StartedAt != 0 ? DateText(aStats.StartedAt) : "");
  lRecord["endDate"] = lKnown(aStats.EndedAt != 0, aStats.EndedAt != 0 ? DateText(aStats.EndedAt) : "");
  lRecord["outcome"] = aStats.Outcome;
  lRecord["errorCode"] = aStats.ErrorCode;
  lRecord["processingTimeMs"] = aStats.ProcessingTimeMs;
  lRecord["optimizationTimeMs"] = lKnown(aStats.OptimizationStarted, aStats.OptimizationTimeMs);
  lRecord["inputPiecePositions"] = lKnown(aStats.InputKnown, aStats.PiecePositions);
  lRecord["inputPieceQuantity"] = lKnown(aStats.InputKnown, aStats.PieceQuantity);
  lRecord["inputStockPositions"] = lKnown(aStats.InputKnown, aStats.StockPositions);
  lRecord["inputStockQuantity"] = lKnown(aStats.InputKnown, aStats.StockQuantity);
  lRecord["standardStockPositions"] = lKnown(aStats.InputKnown, aStats.StandardStockPositions);
  lRecord["placedPieceQuantity"] = lKnown(aStats.ResultKnown, aStats.PlacedPieceQuantity);
  lRecord["usedStockQuantity"] = lKnown(aStats.ResultKnown, aStats.UsedStockQuantity);
  lRecord["combinationCount"] = lKnown(aStats.OptimizationStarted, aStats.CombinationCount);
  // A job with no pieces at all counts as fully placed, since 0 is not less than 0.
  lRecord["allPiecesPlaced"] =
      lKnown(aStats.InputKnown && aStats.ResultKnown, aStats.PlacedPieceQuantity >= aStats.PieceQuantity);
  // Builds the member names from the two parts: "1d" and "LengthMm" give "1dStockLengthMm",
  // "1dUsedLengthMm" and so on, while the percentages carry the prefix only, as in
  // "1dWastePercent".
  const auto lYield = [&](const std::string& aPrefix, const std::string& aSuffix, const TNxYieldStats& aYield) {
    lRecord[aPrefix + "Stock" + aSuffix] = lKnown(aStats.ResultKnown, aYield.Total);
    lRecord[aPrefix + "Used" + aSuffix] = lKnown(aStats.ResultKnown, aYield.Used);
    lRecord[aPrefix + "Waste" + aSuffix] = lKnown(aStats.ResultKnown, aYield.Waste);
    lRecord[aPrefix + "Reusable" + aSuffix] = lKnown(aStats.ResultKnown, aYield.Reusable);
    const bool lPercents = aStats.ResultKnown && aYield.Total > 0;
    // The inner test keeps the division from being evaluated with a total of 0. A waste of 300
    // from a total of 6000 gives 5.
    lRecord[aPrefix + "WastePercent"] = lKnown(lPercents, lPercents ? aYield.Waste * 100 / aYield.Total : 0.0);
    lRecord[aPrefix + "ReusableWastePercent"] =
        lKnown(lPercents, lPercents ? aYield.Reusable * 100 / aYield.Total : 0.0);
  };
  lYield("1d", "LengthMm", aStats.Yield1D);
  lYield("2d", "AreaMm2", aStats.Yield2D);
  return lRecord;
}
