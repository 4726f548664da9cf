// The task worker: a thread that runs one cutting algorithm at a time for a task's sheet attempt, keeps one
// algorithm instance per algorithm name, queues copies of the better layouts and can be paused at the algorithm's
// safe points, resumed and cancelled. Also the thread class beneath it and the task's alive flag.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "Base/uKvStopQuery.h"
#include "Driver/uKvAlgorithm.h"
#include "Interfaces/uIKvTaskLifetimeGuard.h"
#include "Settings/uKvGlobalConfig.h"
#include "uZrCriticalSection.h"

class ISheet;
class TKvAlgorithmPieces;
class TTryConfig;
class TUsedSheet;
class TUsedSheets;

// aPrefix + "<class>: <message>" of the exception in flight; aNoException for a raised object that is no
// exception, aUncomposable when the text itself cannot be built. Called inside a catch block only.
std::string DescribeCurrentException(std::string_view aPrefix, const char* aUncomposable, const char* aNoException);

// A thread created without running: Execute runs on it from the first Start until it returns. The object may be
// destroyed only after the thread has ended (WaitFor); a detached thread may still be waited for.
class TKvWorkerThread {
 public:
  explicit TKvWorkerThread(TThreadPriority aPriority);
  virtual ~TKvWorkerThread();
  TKvWorkerThread(const TKvWorkerThread&) = delete;
  TKvWorkerThread& operator=(const TKvWorkerThread&) = delete;

  // The scheduling priority, applied best-effort as the thread's nice value (tpIdle 19, tpLowest 10, tpLower 5,
  // tpNormal 0, then -5, -10, -20); a thread that is not running takes it when it starts.
  TThreadPriority GetPriority() const { return thePriority.load(std::memory_order_relaxed); }
  void SetPriority(TThreadPriority aPriority);
  // True on the thread that runs Execute.
  bool IsCurrentThread() const;
  // Whether Execute has returned.
  bool HasEnded() const;

 protected:
  // Runs Execute on a new thread; std::system_error when the thread cannot be created. Once only.
  void StartThread();
  // Returns once Execute has returned (at once when the thread never started).
  void WaitFor();
  // Lets the thread run on by itself: the object must then never be freed while it may still run.
  void DetachThread();
  virtual void Execute() = 0;

 private:
  // Kept apart from the object, so that the thread may still report its end when the object is left alone.
  struct TEndState {
    std::mutex theLock;
    std::condition_variable theEnded;
    bool theDone = false;
  };

  void ApplyPriority();

  std::thread theThread;
  std::shared_ptr<TEndState> theEnd;
  std::atomic<TThreadPriority> thePriority;
  std::atomic<std::thread::id> theThreadId{};
  std::atomic<int> theNativeId{0};
  bool theStarted = false;
};

// How the last run of a worker ended.
KV_DECLARE_ENUM(TKvTaskWorkerOutcome, twoNone, twoSucceeded, twoFailed);

// The task's hook that adapts a copy of a queued layout before the task's list takes it (runs under the worker's
// lock: it must not wait for the worker thread).
using TKvPrepareUsedSheetCopy = std::function<void(TUsedSheet& aCopy)>;

// Interface for the task (all calls on the task's thread, the one that drives the optimisation):
//   Prepare -> Start -> {SafeGetStatus, SafeAdd/ReplacePreparedCopySolution, Pause/Resume, Cancel}* until
//   SafeGetStatus reports finished -> take the last solutions -> Done. A Prepare that raises leaves the worker
//   idle; the task then calls TryFailIdlePreparation and reads the failure through SafeGetStatus. Workers come
//   from TKvTaskWorkerPool (AllocateWorker/ReleaseWorker) and go back there idle.
// The worker thread only waits for work and runs the algorithm; the algorithm's events come back to the worker
// on that thread. Every public operation is safe against the running thread.
class TKvTaskWorker : public TKvWorkerThread {
 public:
  enum TState : std::uint8_t { sIdle, sWorking, sFinished, sDead };

  // An idle worker whose thread starts with the first Start (or Die).
  explicit TKvTaskWorker(TThreadPriority aPriority);
  // Requires a worker that is not running (the pool never frees one that is): an idle or finished worker is
  // retired first, a working one is cancelled and waited for.
  ~TKvTaskWorker() override;

  // Readies the worker (idle, empty queue: assertions) for one stock sheet: takes the cached instance of
  // aAlgorithmName (Reset) or creates one through the kernel data module, sets its events, its purpose and
  // configures it. A failed last run drops its instance first. EArgumentException "Algorithm name cannot be
  // empty"; errors of creating or configuring the algorithm pass on with the worker left idle. The algorithm asks
  // aStop (when given) while it configures: an algorithm that stopped is configured in part, and the caller, who
  // sees the same stop, does not start it.
  void Prepare(const std::shared_ptr<ISheet>& aSheet, const std::string& aAlgorithmName, const TTryConfig& aTryConfig,
               const TKvAlgorithmPieces& aPieces, std::int32_t aMaxQueueSize, std::int32_t aCutShiftTotalLimit,
               TSheetOptimizationPurpose aOptimizationPurpose, const TKvStopQuery* aStop = nullptr);
  // Records a failed preparation on an idle worker (outcome twoFailed, the text); false when not idle.
  bool TryFailIdlePreparation(const std::string& aFailureMessage);
  // Runs the prepared algorithm on the worker thread (idle: assertion). Errors of starting the thread pass on
  // and leave the worker idle.
  void Start();
  // Asks the running algorithm to stop at its next safe point; IsSuspended is true from here on. Nothing when
  // not working or cancelled. Exception "Algorithm reported suspend readiness outside its Run thread" when the
  // algorithm reports its safe point on another thread than its run.
  void Pause();
  // Lifts a pause, also one the algorithm has not reached yet.
  void Resume();
  // Asks the running algorithm to end (releasing a pause); never raises, does not change the outcome.
  void Cancel();
  // Hands a finished worker back (assertion otherwise): drops the queued layouts, becomes idle.
  void Done();
  // Retires an idle worker: its thread ends and Die returns once it has. Harmless on a dead worker; Exception
  // "A task worker may die only after it has become idle" otherwise.
  void Die();

  // One consistent snapshot: queued layouts, sheet progress in percent, combinations, whether the run is over,
  // its outcome and failure text.
  void SafeGetStatus(std::int32_t& aSolutionCount, float& aSheetProgress, std::uint64_t& aCombinationCount,
                     bool& aFinished, TKvTaskWorkerOutcome& aOutcome, std::string& aFailureMessage) const;
  bool IsIdle() const;
  // The last run failed for want of memory.
  bool GetRunOutOfMemory() const;
  // A pause is pending or in force.
  bool IsSuspended() const;
  // The oldest queued layout, copied, adapted by aPrepare (may be empty) and adopted by aUsedSheets under the
  // next free id; false (aUsedSheet nullptr) when nothing is queued. The entry leaves the queue only on success.
  bool SafeAddPreparedCopySolution(TUsedSheets& aUsedSheets, const TKvPrepareUsedSheetCopy& aPrepare,
                                   TUsedSheet*& aUsedSheet);
  // As SafeAddPreparedCopySolution, but the copy replaces aUsedSheet in aUsedSheets (aUsedSheet then points at
  // it); aUsedSheet unchanged when false.
  bool SafeReplacePreparedCopySolution(TUsedSheets& aUsedSheets, TUsedSheet*& aUsedSheet,
                                       const TKvPrepareUsedSheetCopy& aPrepare);

  // A number for the log, unique in the process (1, 2, ...).
  std::int32_t GetWorkerNo() const { return theWorkerNo; }
  // The name the algorithm was last prepared under (empty before).
  std::string GetAlgorithmName() const;
  TState GetWorkerState() const;

 protected:
  void Execute() override;

 private:
  friend class TKvTaskWorkerPool;  // leaves a worker that does not stop to run on by itself

  void SetWorkerState(TState aState);
  void RunAlgorithm();
  void FinishRun(std::string aFailureText, bool aOutOfMemory = false);
  void AlgorithmFinished(TKvAlgorithm* aSender);
  void AlgorithmProgress(TKvAlgorithm* aSender);
  void AlgorithmFoundBetter(TKvAlgorithm* aSender);
  void AlgorithmReadyForSuspend(TKvAlgorithm* aSender);
  void ReportEmptyUsedSheet();
  bool TakeSolution(TUsedSheets& aUsedSheets, const TKvPrepareUsedSheetCopy& aPrepare, TUsedSheet*& aUsedSheet,
                    bool aReplace);
  // Gives up the lock in the destructor path: Die that never raises.
  void RetireForDestruction() noexcept;

  // An event in the manner of the platform's: auto-reset (one waiter released, then non-signalled) or manual.
  class TEvent {
   public:
    TEvent(bool aManualReset, bool aSignalled) : theManualReset(aManualReset), theSignalled(aSignalled) {}
    void Set();
    void Reset();
    void Wait();

   private:
    std::mutex theLock;
    std::condition_variable theChanged;
    bool theManualReset;
    bool theSignalled;
  };

  std::map<std::string, std::unique_ptr<TKvAlgorithm>> theAlgorithms;
  TKvAlgorithm* theAlgorithm = nullptr;
  std::string theAlgorithmName;
  bool theAlgorithmFailed = false;
  bool theFinishRequested = false;
  bool theCancelRequested = false;
  bool theCancelCallbackInProgress = false;
  bool thePauseRequested = false;
  bool thePauseCallbackThreadMismatch = false;
  bool thePaused = false;
  TKvTaskWorkerOutcome theOutcome = twoNone;
  std::string theFailureMessage;
  bool theRunOutOfMemory = false;
  TState theState = sIdle;
  bool theThreadStarted = false;
  TEvent theWaitEvent{false, false};
  TEvent thePauseEvent{true, true};
  mutable TZrCriticalSection theLock;
  std::deque<std::unique_ptr<TUsedSheet>> theSolutions;
  std::int32_t theMaxQueueSize = 0;
  std::uint64_t theCombinationCount = 0;
  float theProgress = 0;
  std::uint64_t theEmptyPublicationCount = 0;
  std::int32_t theWorkerNo;
};

// The alive flag of a task; shared with callbacks through std::shared_ptr<IKvTaskLifetimeGuard>.
class TKvTaskLifetimeGuard : public IKvTaskLifetimeGuard {
 public:
  bool GetAlive() const override { return theAlive.load(std::memory_order_acquire); }
  void Invalidate() override { theAlive.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> theAlive{true};
};
