#include "uZrThreadPool.h"

#include <algorithm>
#include <chrono>

void TZrCountdownLatch::Signal() {
  std::lock_guard lLock(theMutex);
  if (theCount == 0) return;
  if (--theCount == 0) theOpened.notify_all();
}

void TZrCountdownLatch::Wait() {
  std::unique_lock lLock(theMutex);
  theOpened.wait(lLock, [this] { return theCount == 0; });
}

bool TZrCountdownLatch::WaitFor(std::int64_t aMilliseconds) {
  std::unique_lock lLock(theMutex);
  return theOpened.wait_for(lLock, std::chrono::milliseconds(std::max<std::int64_t>(aMilliseconds, 0)),
                            [this] { return theCount == 0; });
}

std::int32_t TZrCountdownLatch::Count() const {
  std::lock_guard lLock(theMutex);
  return theCount;
}

bool TZrTaskHandle::IsDone() const {
  if (!theState) return true;
  std::lock_guard lLock(theState->theMutex);
  return theState->theFinished;
}

void TZrTaskHandle::Wait() const {
  if (!theState) return;
  std::unique_lock lLock(theState->theMutex);
  theState->theDone.wait(lLock, [this] { return theState->theFinished; });
  if (theState->theError) std::rethrow_exception(theState->theError);
}

bool TZrTaskHandle::WaitFor(std::int64_t aMilliseconds) const {
  if (!theState) return true;
  std::unique_lock lLock(theState->theMutex);
  return theState->theDone.wait_for(lLock, std::chrono::milliseconds(std::max<std::int64_t>(aMilliseconds, 0)),
                                    [this] { return theState->theFinished; });
}

TZrThreadPool::TZrThreadPool(std::int32_t aThreadCount) {
  const std::int32_t lCount = std::max(aThreadCount, 1);
  theThreads.reserve(static_cast<std::size_t>(lCount));
  for (std::int32_t i = 0; i < lCount; ++i) theThreads.emplace_back([this] { WorkerLoop(); });
}

TZrThreadPool::~TZrThreadPool() {
  {
    std::lock_guard lLock(theMutex);
    theStopping = true;
  }
  theWork.notify_all();
  for (std::thread& lThread : theThreads) lThread.join();
}

void TZrThreadPool::WorkerLoop() {
  for (;;) {
    std::function<void()> lTask;
    {
      std::unique_lock lLock(theMutex);
      theWork.wait(lLock, [this] { return theStopping || !theQueue.empty(); });
      if (theQueue.empty()) return;
      lTask = std::move(theQueue.front());
      theQueue.pop_front();
    }
    lTask();
  }
}

TZrTaskHandle TZrThreadPool::Submit(std::function<void()> aTask) {
  auto lState = std::make_shared<TZrTaskHandle::TState>();
  auto lRun = [lState, lTask = std::move(aTask)] {
    std::exception_ptr lError;
    try {
      lTask();
    } catch (...) {
      lError = std::current_exception();
    }
    std::lock_guard lLock(lState->theMutex);
    lState->theError = lError;
    lState->theFinished = true;
    lState->theDone.notify_all();
  };
  {
    std::lock_guard lLock(theMutex);
    theQueue.emplace_back(std::move(lRun));
  }
  theWork.notify_one();
  return TZrTaskHandle(std::move(lState));
}

void TZrThreadPool::ParallelForLanes(std::int32_t aLaneCount, const std::function<void(std::int32_t)>& aLane) {
  if (aLaneCount <= 0) return;
  std::mutex lErrorMutex;
  std::exception_ptr lFirst;
  std::vector<TZrTaskHandle> lHandles;
  lHandles.reserve(static_cast<std::size_t>(aLaneCount));
  for (std::int32_t lLane = 0; lLane < aLaneCount; ++lLane)
    lHandles.push_back(Submit([&aLane, &lErrorMutex, &lFirst, lLane] {
      try {
        aLane(lLane);
      } catch (...) {
        std::lock_guard lLock(lErrorMutex);
        if (!lFirst) lFirst = std::current_exception();
      }
    }));
  // Every lane ends before the failure is raised, so no lane outlives the caller's data.
  for (const TZrTaskHandle& lHandle : lHandles) lHandle.Wait();
  if (lFirst) std::rethrow_exception(lFirst);
}
