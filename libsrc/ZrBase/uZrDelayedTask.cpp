#include "uZrDelayedTask.h"

#include <mutex>

#include "uZrCriticalSection.h"

// ---------------------------------------------------------------------------------------------------------------
// TZrRunLoop

namespace {
thread_local std::shared_ptr<TZrRunLoop> theCurrentLoop;
}

TZrRunLoop& TZrRunLoop::Current() {
  if (!theCurrentLoop) theCurrentLoop = std::make_shared<TZrRunLoop>();
  return *theCurrentLoop;
}

std::weak_ptr<TZrRunLoop> TZrRunLoop::CurrentWeak() {
  Current();
  return theCurrentLoop;
}

void TZrRunLoop::Post(std::function<void()> aAction) {
  {
    std::lock_guard lLock(theMutex);
    theActions.push_back(std::move(aAction));
  }
  thePosted.notify_all();
}

std::size_t TZrRunLoop::ProcessMessages() {
  std::deque<std::function<void()>> lActions;
  {
    std::lock_guard lLock(theMutex);
    lActions.swap(theActions);
  }
  std::size_t lCount = 0;
  try {
    for (; !lActions.empty(); lActions.pop_front()) {
      ++lCount;
      lActions.front()();
    }
  } catch (...) {
    // The failed action is done; the ones after it go back in front of anything posted meanwhile.
    lActions.pop_front();
    std::lock_guard lLock(theMutex);
    theActions.insert(theActions.begin(), std::make_move_iterator(lActions.begin()),
                      std::make_move_iterator(lActions.end()));
    throw;
  }
  return lCount;
}

std::size_t TZrRunLoop::WaitAndProcess(std::chrono::milliseconds aTimeout) {
  {
    std::unique_lock lLock(theMutex);
    thePosted.wait_for(lLock, aTimeout, [this] { return !theActions.empty(); });
  }
  return ProcessMessages();
}

std::size_t TZrRunLoop::PendingCount() const {
  std::lock_guard lLock(theMutex);
  return theActions.size();
}

// ---------------------------------------------------------------------------------------------------------------
// TZrTimerThread

TZrTimerThread::TZrTimerThread(std::shared_ptr<const IZrClock> aClock)
    : theClock(std::move(aClock)), theThread([this] { Run(); }) {}

TZrTimerThread::~TZrTimerThread() {
  {
    std::lock_guard lLock(theMutex);
    theStopping = true;
  }
  theWake.notify_all();
  theThread.join();
}

std::shared_ptr<TZrTimerThread> TZrTimerThread::Default() {
  // Tasks hold a reference, so the thread outlives every task, even one destroyed at process end.
  static const std::shared_ptr<TZrTimerThread> theDefault = std::make_shared<TZrTimerThread>();
  return theDefault;
}

void TZrTimerThread::Schedule(TTimerId aId, TTimePoint aDeadline, std::function<void()> aAction) {
  {
    std::lock_guard lLock(theMutex);
    theDeadlines.emplace(aDeadline, aId);
    theTimers[aId] = {aDeadline, std::move(aAction)};
  }
  theWake.notify_all();
}

bool TZrTimerThread::Cancel(TTimerId aId) {
  std::lock_guard lLock(theMutex);
  const auto lTimer = theTimers.find(aId);
  if (lTimer == theTimers.end()) return false;
  theDeadlines.erase({lTimer->second.first, aId});
  theTimers.erase(lTimer);
  return true;
}

void TZrTimerThread::Sync() {
  std::unique_lock lLock(theMutex);
  const std::uint64_t lTarget = ++theSyncRequested;
  theWake.notify_all();
  theSynced.wait(lLock, [&] { return theSyncDone >= lTarget || theStopping; });
}

void TZrTimerThread::Run() {
  std::unique_lock lLock(theMutex);
  while (!theStopping) {
    // A Sync request counted here was made after the clock moved, so reading the clock now covers it.
    const std::uint64_t lSyncTarget = theSyncRequested;
    const TTimePoint lNow = theClock->Now();
    while (!theStopping && !theDeadlines.empty() && theDeadlines.begin()->first <= lNow) {
      const TTimerId lId = theDeadlines.begin()->second;
      theDeadlines.erase(theDeadlines.begin());
      const auto lTimer = theTimers.find(lId);
      std::function<void()> lAction = std::move(lTimer->second.second);
      theTimers.erase(lTimer);
      lLock.unlock();
      try {
        lAction();
      } catch (...) {
        // Nobody could receive it here; the timer is over either way.
      }
      lAction = nullptr;
      lLock.lock();
    }
    if (theSyncDone < lSyncTarget) {
      theSyncDone = lSyncTarget;
      theSynced.notify_all();
    }
    if (theStopping || theSyncRequested != lSyncTarget) continue;
    if (theDeadlines.empty())
      theWake.wait(lLock);
    else
      theClock->WaitUntil(theWake, lLock, theDeadlines.begin()->first);
  }
  theSynced.notify_all();
}

// ---------------------------------------------------------------------------------------------------------------
// TZrDelayedTask

namespace {

// Maps the id of every pending delay to its task. Shared by all threads. Never destroyed: a task that dies at
// process end may still need it.
class TTaskRegistry {
 public:
  void Add(std::uint64_t aId, TZrDelayedTask* aTask) {
    std::lock_guard lLock(theLock);
    theTasks.emplace(aId, aTask);
  }
  // Removes the entry of aId and returns its task, or nullptr when there is none.
  TZrDelayedTask* Take(std::uint64_t aId) {
    std::lock_guard lLock(theLock);
    const auto lEntry = theTasks.find(aId);
    if (lEntry == theTasks.end()) return nullptr;
    TZrDelayedTask* lTask = lEntry->second;
    theTasks.erase(lEntry);
    return lTask;
  }

 private:
  TZrCriticalSection theLock;
  std::unordered_map<std::uint64_t, TZrDelayedTask*> theTasks;
};

TTaskRegistry& Registry() {
  static TTaskRegistry& theRegistry = *new TTaskRegistry;
  return theRegistry;
}

std::uint64_t NewTimerId() {
  static std::atomic<std::uint64_t> theLastId{0};
  return ++theLastId;
}

}  // namespace

TZrDelayedTask::TZrDelayedTask(TEvent aEvent) : theEvent(std::move(aEvent)) {}

TZrDelayedTask::TZrDelayedTask(TEvent aEvent, std::shared_ptr<TZrTimerThread> aTimers)
    : theEvent(std::move(aEvent)), theTimers(std::move(aTimers)) {}

TZrDelayedTask::~TZrDelayedTask() { Abort(); }

void TZrDelayedTask::Delay(std::uint32_t aMilliseconds) {
  Abort();
  if (!theTimers) theTimers = TZrTimerThread::Default();
  const std::uint64_t lId = NewTimerId();
  Registry().Add(lId, this);
  theTimerId = lId;
  theTimers->Schedule(lId, theTimers->Clock().Now() + std::chrono::milliseconds(aMilliseconds),
                      [lId, lLoop = TZrRunLoop::CurrentWeak()] {
                        if (const std::shared_ptr<TZrRunLoop> lOwner = lLoop.lock())
                          lOwner->Post([lId] { TimerExpired(lId); });
                      });
}

void TZrDelayedTask::Abort() {
  if (theTimerId == 0) return;
  theTimers->Cancel(theTimerId);
  Registry().Take(theTimerId);
  theTimerId = 0;
}

void TZrDelayedTask::TimerExpired(std::uint64_t aTimerId) {
  // An expiry posted before an Abort or a new Delay finds no entry and does nothing.
  TZrDelayedTask* lTask = Registry().Take(aTimerId);
  if (lTask == nullptr) return;
  lTask->theTimerId = 0;
  if (lTask->theEvent) lTask->theEvent(lTask);
}
