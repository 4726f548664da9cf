// Delayed task: calls a callback once, a number of milliseconds after Delay, on the thread that called Delay,
// unless it is aborted or delayed again first. Built on a per-thread run loop and one timer thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

// The time source of a timer thread; replaceable so that tests can drive time by hand.
class IZrClock {
 public:
  using TTimePoint = std::chrono::steady_clock::time_point;

  virtual ~IZrClock() = default;
  virtual TTimePoint Now() const = 0;
  // Waits on aCondition (aLock held) until aDeadline by this clock has passed or the condition is notified;
  // may return early.
  virtual void WaitUntil(std::condition_variable& aCondition, std::unique_lock<std::mutex>& aLock,
                         TTimePoint aDeadline) const = 0;
};

// The monotonic system clock.
class TZrSteadyClock final : public IZrClock {
 public:
  TTimePoint Now() const override { return std::chrono::steady_clock::now(); }
  void WaitUntil(std::condition_variable& aCondition, std::unique_lock<std::mutex>& aLock,
                 TTimePoint aDeadline) const override {
    aCondition.wait_until(aLock, aDeadline);
  }
};

// A clock that stands still until Advance is called. A timer thread on it sleeps until notified; after
// advancing, call the timer thread's Sync so that the timers now due are handled.
class TZrManualClock final : public IZrClock {
 public:
  TTimePoint Now() const override { return TTimePoint(std::chrono::nanoseconds(theNanoseconds.load())); }
  void WaitUntil(std::condition_variable& aCondition, std::unique_lock<std::mutex>& aLock,
                 TTimePoint aDeadline) const override {
    aCondition.wait(aLock);
  }
  void Advance(std::chrono::nanoseconds aStep) { theNanoseconds += aStep.count(); }

 private:
  std::atomic<std::int64_t> theNanoseconds{0};
};

// A queue of actions that its thread runs when it pumps. Every thread has one (Current); any thread may post.
class TZrRunLoop {
 public:
  TZrRunLoop() = default;
  TZrRunLoop(const TZrRunLoop&) = delete;
  TZrRunLoop& operator=(const TZrRunLoop&) = delete;

  // The calling thread's loop, created on first use and freed when the thread ends.
  static TZrRunLoop& Current();
  // The same, for holders that must notice when the thread has ended (a timer that posts later).
  static std::weak_ptr<TZrRunLoop> CurrentWeak();

  void Post(std::function<void()> aAction);
  // Runs the actions posted before the call, in order, and returns their number. Actions posted meanwhile wait
  // for the next call. When an action throws, the ones after it stay queued and the exception reaches the caller.
  std::size_t ProcessMessages();
  // Waits until an action is queued or aTimeout has passed, then runs what is queued; returns the number run.
  std::size_t WaitAndProcess(std::chrono::milliseconds aTimeout);
  std::size_t PendingCount() const;

 private:
  mutable std::mutex theMutex;
  std::condition_variable thePosted;
  std::deque<std::function<void()>> theActions;
};

// One thread that runs each scheduled action on it when the action's deadline has come. Actions should be
// short (posting to a run loop); an action that throws is dropped.
class TZrTimerThread {
 public:
  using TTimerId = std::uint64_t;
  using TTimePoint = IZrClock::TTimePoint;

  explicit TZrTimerThread(std::shared_ptr<const IZrClock> aClock = std::make_shared<TZrSteadyClock>());
  // Stops the thread; actions not yet due are dropped.
  ~TZrTimerThread();
  TZrTimerThread(const TZrTimerThread&) = delete;
  TZrTimerThread& operator=(const TZrTimerThread&) = delete;

  // The process-wide timer thread on the system clock, started on first use and stopped at process end.
  static std::shared_ptr<TZrTimerThread> Default();

  const IZrClock& Clock() const { return *theClock; }
  // Runs aAction on the timer thread once the clock reaches aDeadline. aId must be unique among pending timers.
  void Schedule(TTimerId aId, TTimePoint aDeadline, std::function<void()> aAction);
  // Drops a pending timer; false when it is not pending (never scheduled, cancelled, or already due).
  bool Cancel(TTimerId aId);
  // Returns once every action due at the clock's present time has run.
  void Sync();

 private:
  void Run();

  std::shared_ptr<const IZrClock> theClock;
  std::mutex theMutex;
  std::condition_variable theWake;
  std::condition_variable theSynced;
  std::set<std::pair<TTimePoint, TTimerId>> theDeadlines;  // earliest first
  std::unordered_map<TTimerId, std::pair<TTimePoint, std::function<void()>>> theTimers;
  std::uint64_t theSyncRequested = 0;
  std::uint64_t theSyncDone = 0;
  bool theStopping = false;
  std::thread theThread;
};

// Calls theEvent once, aMilliseconds after Delay, through the run loop of the thread that called Delay: that
// thread must pump its TZrRunLoop. A task belongs to that thread; Delay, Abort and destruction happen there.
class TZrDelayedTask {
 public:
  using TEvent = std::function<void(TZrDelayedTask* aSender)>;

  explicit TZrDelayedTask(TEvent aEvent);
  // Uses aTimers instead of the process-wide timer thread (tests pass one on a manual clock).
  TZrDelayedTask(TEvent aEvent, std::shared_ptr<TZrTimerThread> aTimers);
  ~TZrDelayedTask();
  TZrDelayedTask(const TZrDelayedTask&) = delete;
  TZrDelayedTask& operator=(const TZrDelayedTask&) = delete;

  // Aborts a pending delay, then starts a new one of aMilliseconds.
  void Delay(std::uint32_t aMilliseconds);
  // Stops a pending delay; does nothing when none is pending.
  void Abort();
  bool Pending() const { return theTimerId != 0; }
  // The registry id of the pending delay, 0 when none.
  std::uint64_t TimerId() const { return theTimerId; }

 private:
  // Runs on the owner's loop when the timer of aTimerId has expired.
  static void TimerExpired(std::uint64_t aTimerId);

  TEvent theEvent;
  std::uint64_t theTimerId = 0;
  std::shared_ptr<TZrTimerThread> theTimers;
};
