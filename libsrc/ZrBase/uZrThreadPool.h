// A pool of worker threads for parallel sections of the algorithms: a loop over lanes that runs every lane at once
// and waits for all of them, task handles, and a countdown latch with a timed wait. The threads start with the
// pool and are joined when it is destroyed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A latch that opens when its count reaches zero; Wait and WaitFor never change the count.
class TZrCountdownLatch {
 public:
  explicit TZrCountdownLatch(std::int32_t aCount) : theCount(aCount < 0 ? 0 : aCount) {}
  TZrCountdownLatch(const TZrCountdownLatch&) = delete;
  TZrCountdownLatch& operator=(const TZrCountdownLatch&) = delete;

  // Lowers the count by one (not below zero); the last signal wakes every waiter.
  void Signal();
  void Wait();
  // True when the latch opened within aMilliseconds.
  bool WaitFor(std::int64_t aMilliseconds);
  std::int32_t Count() const;

 private:
  mutable std::mutex theMutex;
  std::condition_variable theOpened;
  std::int32_t theCount;
};

// The handle of one submitted task. Wait returns when the task has ended and raises the exception it ended with.
class TZrTaskHandle {
 public:
  TZrTaskHandle() = default;

  bool IsValid() const { return theState != nullptr; }
  bool IsDone() const;
  void Wait() const;
  // True when the task ended within aMilliseconds (its exception is not raised; Wait does that).
  bool WaitFor(std::int64_t aMilliseconds) const;

 private:
  friend class TZrThreadPool;
  struct TState {
    std::mutex theMutex;
    std::condition_variable theDone;
    bool theFinished = false;
    std::exception_ptr theError;
  };
  explicit TZrTaskHandle(std::shared_ptr<TState> aState) : theState(std::move(aState)) {}
  std::shared_ptr<TState> theState;
};

class TZrThreadPool {
 public:
  // Starts aThreadCount threads (at least one).
  explicit TZrThreadPool(std::int32_t aThreadCount);
  TZrThreadPool(const TZrThreadPool&) = delete;
  TZrThreadPool& operator=(const TZrThreadPool&) = delete;
  // Runs the tasks still queued, then joins every thread.
  ~TZrThreadPool();

  std::int32_t ThreadCount() const { return static_cast<std::int32_t>(theThreads.size()); }

  TZrTaskHandle Submit(std::function<void()> aTask);
  // Runs aLane(0) .. aLane(aLaneCount - 1) on the pool's threads, the calling thread only waiting; returns when
  // every lane has ended and then raises the exception that ended a lane first. With no more lanes than idle
  // threads, every lane runs at the same time. Lanes must not start lane loops of their own on a full pool.
  void ParallelForLanes(std::int32_t aLaneCount, const std::function<void(std::int32_t)>& aLane);

 private:
  void WorkerLoop();

  std::mutex theMutex;
  std::condition_variable theWork;
  std::deque<std::function<void()>> theQueue;
  bool theStopping = false;
  std::vector<std::thread> theThreads;
};
