/*
 * Runs a search as a list of jobs, each owning tasks that its strategy can add and judge.
 * TJobs::Update polls the jobs, a job polls its working tasks, and a task that finishes only
 * leaves an entry in thePendingFinishes. ProcessFinishedTasks works that queue off later, offering
 * results to the store, the observers and the strategy before waiting tasks are started. Updates
 * must go on after the state turns jsFinished, because the finish notification is sent by a later
 * check. Callbacks may remove tasks, so loops find them again by address.
 */
#include "Driver/uJob.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "Base/uKvThreadBudget.h"
#include "Driver/uKvBestSolutionsStore.h"
#include "Driver/uOptimization.h"
#include "Layout/uUsedSheets.h"
#include "uZrApplication.h"
#include "uZrBinaryStream.h"
#include "uZrExceptions.h"

namespace {

constexpr double cSecondsPerDay = 86400.0;
// Finished tasks are cleaned up when more than this many whole seconds have passed since the last clean-up.
constexpr std::int64_t cTaskCleanupPeriodS = 14;

// Rethrows the captured exception, since its type can only be told apart in a handler. A
// std::runtime_error with the text "x" gives "Exception: x"; the project's own exceptions give
// their class name instead.
std::string ExceptionText(std::exception_ptr aError) {
  try {
    std::rethrow_exception(aError);
  } catch (const Exception& e) {
    return fmt::format("{}: {}", e.ClassName(), e.what());
  } catch (const std::exception& e) {
    return fmt::format("{}: {}", "Exception", e.what());
  } catch (...) {
    return "Unknown exception";
  }
}

}  // namespace

// ---- TJob ------------------------------------------------------------------------------------------------------

TJob::TJob(TJobs* aJobs, TOptimization* aOptimization, const TTryConfig& aTryConfig,
           const TKvJobStrategyRegistry* aRegistry)
    : theJobs(aJobs), theOptimization(aOptimization), theRegistry(aRegistry), theTryConfig(aTryConfig) {
  // A job without an optimisation starts with no repositories; SetRepositories has to supply them
  // before tasks are made, because ConfigureTask hands these fields on as they are.
  if (theOptimization != nullptr) {
    theSheets = theOptimization->Module().Sheets();
    theFormats = theOptimization->Module().Formats();
    theTaskOptimization = theOptimization;
  }
}

TJob::~TJob() {
  // The strategy goes first: it may hold references to the tasks.
  if (theStrategy) {
    // An exception leaving a destructor ends the program, so whatever the strategy throws is
    // dropped here and the remaining tasks are still reported.
    for (const std::unique_ptr<TTask>& lTask : theTasks) {
      try {
        theStrategy->OnTaskRemoved(lTask.get());
      } catch (...) {
      }
    }
  }
  theStrategy.reset();
  for (std::unique_ptr<TTask>& lTask : theTasks) {
    // The finish handler goes first, so a task that ends while being destroyed cannot write to the
    // queue. The list of jobs and the solution store keep plain pointers to tasks and must let go
    // before the tasks are freed.
    lTask->OnFinish().Remove(this);
    if (theJobs != nullptr) theJobs->ForgetTask(lTask.get());
    if (theOptimization != nullptr) theOptimization->GetBestSolutionsStore().RemoveSolution(lTask.get());
  }
  theTasks.Clear();
}

void TJob::SetRepositories(const std::shared_ptr<ISheets>& aSheets, const std::shared_ptr<IFormats>& aFormats) {
  theSheets = aSheets;
  theFormats = aFormats;
}

// These lists count only for a job without an optimisation. With one, Start clears them and fills
// them again from the optimisation.
void TJob::SetStartLists(const std::vector<std::int64_t>& aStartSheets, const TKvPieceConfigList& aStartFormats) {
  theStartSheets = aStartSheets;
  theStartFormats.Assign(aStartFormats);
}

// Asks the optimisation each time instead of keeping a flag, so it can turn true between two
// calls. The job's own stop is theBreakSignaled; code that starts tasks tests both.
bool TJob::GetOptimizationBreakSignaled() const {
  // A limit that fell due while a step prepares counts as the stop that the next check gives.
  return theOptimization != nullptr && theOptimization->StopDue();
}

TKvBestSolutionsStore* TJob::GetBestSolutionsStore() {
  return theOptimization != nullptr ? &theOptimization->GetBestSolutionsStore() : nullptr;
}

// Puts the job back to zero, fetches the start lists, then lets a new strategy begin. Tasks from
// an earlier run are not removed here. The missing custom order is raised before the state
// changes, so no observer sees the job running in that case.
void TJob::Start() {
  theBreakSignaled = false;
  theFailed = false;
  theFailureMessage.clear();
  theFailureStopPending = false;
  theFinishNotificationPending = false;
  theStrategy.reset();
  if (theOptimization != nullptr) {
    theStartSheets.clear();
    theStartFormats.Clear();
    if (theTryConfig.theSheetOrder == soCustom) {
      if (theOptimization->GetSheetOrder().empty())
        throw Exception("Custom sheet order selected, but no list of sheets available!");
      theStartSheets = theOptimization->GetSheetOrder();
      theStartFormats.Assign(theOptimization->GetStartFormats());
    } else {
      theOptimization->CreateStartFormatsAndSheets(nullptr, nullptr, theStartSheets, theStartFormats);
    }
  } else if (theTryConfig.theSheetOrder == soCustom && theStartSheets.empty()) {
    throw Exception("Custom sheet order selected, but no list of sheets available!");
  }
  // Counts different sheet ids, not entries: the start list 5, 5, 7 gives 2.
  theSheetCount =
      static_cast<std::int32_t>(std::set<std::int64_t>(theStartSheets.begin(), theStartSheets.end()).size());
  theSkippedTasks = 0;
  theFinishedTaskCount = 0;
  theRemovedFinishedTaskCount = 0;
  theRemovedFailedTaskCount = 0;
  theRemovedTaskFailure.clear();
  theOutOfMemory = false;
  theRemovedFinishedCombinationCount = 0;
  theRemovedFinishedTaskTimeSpans.clear();
  theStartStamp.Update();
  // An empty end stamp makes CalcDuration measure up to now. It is cleared before the state
  // changes, so observers of that change already read the new run's time.
  theEndStamp.SetValue(0);
  SetState(jsRunning);
  const TKvJobStrategyRegistry& lRegistry = theRegistry != nullptr ? *theRegistry : TKvJobStrategyRegistry::Default();
  theStrategy = lRegistry.CreateStrategy(*this, theTryConfig);
  // The strategy comes before RunMoreTasks so that tasks it registers here can start at once. If
  // there are no tasks at all, UpdateFinishedState below turns the job to jsFinished immediately,
  // and the next Update sends the notification.
  theStrategy->Start();
  RunMoreTasks();
  theLastTaskCleanupTs.Update();
  UpdateFinishedState();
}

// The new state is stored before the event, so observers reading the job see it already. Setting
// the same value again neither fires the event nor moves the end stamp.
void TJob::SetState(std::int32_t aValue) {
  if (aValue == theState) return;
  const std::int32_t lOld = theState;
  theState = aValue;
  if (aValue == jsFinished) theEndStamp.Update();
  theOnStateChange.Invoke(this, aValue, lOld);
}

// A job in state jsFinished can still need updates: the notification, a failure stop or queued
// finishes may be outstanding. TJobs::Update skips a job only when none of these is left.
bool TJob::NeedsUpdate() const {
  return theState == jsRunning || theFailureStopPending || theFinishNotificationPending || !thePendingFinishes.empty();
}

// Sends the finish notification and returns true exactly when it did. After a failure it first
// stops the job; while some task is still working it returns false and tries again at the next
// call.
bool TJob::CheckPendingStops() {
  if (theFailureStopPending) {
    if (theState != jsFinished) {
      Stop();
      if (theState != jsFinished) return false;
    }
    // Both flags are cleared before the event. Stop has usually set the notification flag through
    // UpdateFinishedState, and leaving it would notify a second time.
    theFailureStopPending = false;
    theFinishNotificationPending = false;
    theOnFinish.Invoke(this);
    return true;
  }
  if (theFinishNotificationPending && theState == jsFinished) {
    theFinishNotificationPending = false;
    theOnFinish.Invoke(this);
    return true;
  }
  return false;
}

// One polling round: queued finishes, the timed clean-up, each working task, then progress. True
// means the finish notification went out, and the callers return at once because its handlers may
// have changed anything.
bool TJob::Update() {
  ProcessFinishedTasks();
  if (CheckPendingStops()) return true;
  if (theFailureStopPending) return false;
  // The genetic strategy keeps and deletes its own tasks; the clean-up leaves its jobs alone.
  if (!theTryConfig.theOptimizationLevels.Contains(olAI) &&
      theLastTaskCleanupTs.GetDiffFromNowMs() / 1000 > cTaskCleanupPeriodS) {
    // The comparison is strict and in whole seconds: at 14 nothing happens, at 15 the clean-up
    // runs.
    CleanupFinishedTasks();
    theLastTaskCleanupTs.Update();
  }
  // Serving a task may add or remove others, which would break a plain iterator. Each round
  // therefore searches again from the end for a task not yet visited, so newer tasks are served
  // first and none twice.
  std::set<const TTask*> lVisited;
  for (;;) {
    TTask* lNext = nullptr;
    for (auto lIt = theTasks.Items().rbegin(); lIt != theTasks.Items().rend(); ++lIt) {
      if (lVisited.count(lIt->get()) != 0) continue;
      lNext = lIt->get();
      break;
    }
    if (lNext == nullptr) break;
    lVisited.insert(lNext);
    if (lNext->GetState() != tsWorking) continue;
    ServeTask(*lNext, [lNext] { lNext->Update(); });
    // Finishes are handled after every single task, so a freed worker slot can go to a waiting
    // task at once instead of after the whole round.
    ProcessFinishedTasks();
    if (CheckPendingStops()) return true;
    if (theFailureStopPending) return false;
  }
  float lProgress = GetProgress();
  theOnJobProgress.Invoke(this, lProgress);
  // Checked again because a progress handler may have stopped the job.
  return CheckPendingStops();
}

// Times an action on a task and reports the span to TJobs if the task moved on: it is gone, its
// state changed or its worker run count did. The test for the list position comes first and
// compares addresses only, so a task deleted by the action is not read afterwards.
template <typename TAction>
void TJob::ServeTask(TTask& aTask, TAction&& aAction) {
  if (theJobs == nullptr) {
    aAction();
    return;
  }
  const std::int32_t lRuns = aTask.GetWorkerRunCount();
  const TTaskState lState = aTask.GetState();
  const double lFrom = theJobs->ClockS();
  aAction();
  // Polling a running worker is no service: only what moved the task on counts (a task that went meanwhile did move).
  if (IndexOfTask(&aTask) < 0 || aTask.GetWorkerRunCount() != lRuns || aTask.GetState() != lState)
    theJobs->NoteTaskService(lFrom, theJobs->ClockS());
}

// The finish handler only queues. It is called from within the task, and handling the finish may
// delete that task, which must not happen in the middle of its own call. The sheet event is passed
// to the strategy directly because the task needs the answers in aDiscard and aRejected.
void TJob::Subscribe(TTask& aTask) {
  aTask.OnFinish().Add(this, [this](TTask* aTask, TTaskState aPrevious) {
    thePendingFinishes.push_back({aTask, aPrevious});
  });
  aTask.OnSheetComplete().Add(this, [this](TTask* aTask, TUsedSheet* aUsed, bool& aDiscard, bool& aRejected) {
    if (theStrategy) theStrategy->OnSheetComplete(aTask, aUsed, aDiscard, aRejected);
  });
  aTask.OnStart().Add(this, [this](TTask* aTask) { theOnTaskStart.Invoke(this, aTask); });
  aTask.OnActivate().Add(this, [this](TTask* aTask) { theOnTaskActivate.Invoke(this, aTask); });
}

void TJob::ProcessFinishedTasks() {
  // Handlers called below may stop the job, and Stop comes back here. The inner call returns, and
  // the outer loop picks up whatever was queued meanwhile.
  if (theProcessingFinishes) return;
  theProcessingFinishes = true;
  try {
    while (!thePendingFinishes.empty()) {
      // Copied and taken off before any handler runs, since handlers can add entries or, by
      // removing a task, erase them.
      const TPendingFinish lFinish = thePendingFinishes.front();
      thePendingFinishes.erase(thePendingFinishes.begin());
      if (IndexOfTask(lFinish.Task) < 0) continue;
      try {
        // The entry holds the state before the finish, so tsWaiting means the task never worked.
        // For example, stopping a job with two working and three waiting tasks can add 3 to
        // theSkippedTasks and 2 to theFinishedTaskCount.
        if (lFinish.State == tsWaiting) {
          // Stopped before it ever ran: it holds nothing worth keeping.
          ++theSkippedTasks;
          DeleteTask(lFinish.Task);
          continue;
        }
        ++theFinishedTaskCount;
        if (lFinish.Task->GetFailed() && lFinish.Task->GetOutOfMemory()) theOutOfMemory = true;
        // The store ranks the task before observers and strategy hear of it, so they find the
        // ranking up to date. Failed tasks and those without a used sheet are not offered.
        if (TKvBestSolutionsStore* lStore = GetBestSolutionsStore();
            lStore != nullptr && !lFinish.Task->GetFailed() && lFinish.Task->GetUsedSheets().Count() > 0)
          lStore->CheckSolution(lFinish.Task);
        theOnTaskFinish.Invoke(this, lFinish.Task);
        if (theStrategy) theStrategy->OnTaskFinished(lFinish.Task, lFinish.State);
      } catch (...) {
        // An error while handling one task marks the job as failed but does not end the loop; the
        // other queued finishes are still counted.
        Fail("Task-finish processing failed: " + ExceptionText(std::current_exception()));
      }
    }
  } catch (...) {
    // The guard must be lowered on this way out too, or no later call would ever handle a finish
    // again.
    theProcessingFinishes = false;
    throw;
  }
  theProcessingFinishes = false;
  // New tasks start only once the queue is empty, and before the state check, so a job with
  // waiting tasks and free slots goes on running.
  if (!theFailureStopPending) RunMoreTasks();
  UpdateFinishedState();
}

// The first message is kept as the job's failure; later ones are only logged. The stop itself is
// left to CheckPendingStops, because this is called while a finish is being handled.
void TJob::Fail(const std::string& aMessage) {
  ZrApplication().Log().Error(fmt::format("Job {}: {}", JobIndex(), aMessage));
  if (!theFailed) {
    theFailed = true;
    theFailureMessage = aMessage;
  }
  theFailureStopPending = true;
}

// Turns a running job to jsFinished when nothing is left to do. A working task always holds it
// back. A waiting task does so only while no stop is signalled: after a stop it will not be
// started any more. A queued finish also holds it, because its handler may still add tasks.
void TJob::UpdateFinishedState() {
  if (theState != jsRunning) return;
  for (const std::unique_ptr<TTask>& lTask : theTasks) {
    if (lTask->GetState() == tsWorking) return;
    if (lTask->GetState() == tsWaiting && !theBreakSignaled && !GetOptimizationBreakSignaled()) return;
  }
  if (!thePendingFinishes.empty()) return;
  SetState(jsFinished);
  theFinishNotificationPending = true;
}

// Also true for a job without tasks.
bool TJob::AllTasksFinished() const {
  return std::all_of(theTasks.begin(), theTasks.end(),
                     [](const std::unique_ptr<TTask>& aTask) { return aTask->GetState() == tsFinished; });
}

// The working tasks test their own limits first, then the job tests its own. A job limit counts
// only when it is switched on and greater than zero. TaskCount is read anew each time because a
// check may change the list.
void TJob::CheckLimits() {
  for (std::int32_t i = 0; i < TaskCount(); ++i)
    if (theTasks.At(i)->GetState() == tsWorking) theTasks.At(i)->CheckLimits();
  if (theState != jsRunning) return;
  if (theTryConfig.theMaxJobCombsOn && theTryConfig.theMaxJobCombs > 0 &&
      GetCombinationCount() >= static_cast<std::uint64_t>(theTryConfig.theMaxJobCombs)) {
    Stop();
    return;
  }
  // CalcDuration gives days, hence the factor: 0.001 days are 86.4 seconds, which reaches a limit
  // of 60 but not one of 90.
  if (theTryConfig.theMaxJobTimeOn && theTryConfig.theMaxJobTimeS > 0 &&
      CalcDuration() * cSecondsPerDay >= double(theTryConfig.theMaxJobTimeS))
    Stop();
}

// The flag is set first so that nothing that happens while stopping starts another task. Finishes
// are handled right here; tasks that need longer are caught by later updates. The finish
// notification is not sent from here but by CheckPendingStops.
void TJob::Stop() {
  theBreakSignaled = true;
  if (theStrategy) theStrategy->Stop();
  // Stopping a task may finish it at once; work on a snapshot and skip tasks that went meanwhile.
  std::vector<TTask*> lTasks;
  for (const std::unique_ptr<TTask>& lTask : theTasks) lTasks.push_back(lTask.get());
  for (TTask* lTask : lTasks)
    if (IndexOfTask(lTask) >= 0 && lTask->GetState() != tsFinished) lTask->Stop();
  ProcessFinishedTasks();
}

void TJob::Pause() {
  for (const std::unique_ptr<TTask>& lTask : theTasks) lTask->Pause();
}

void TJob::Resume() {
  for (const std::unique_ptr<TTask>& lTask : theTasks) lTask->Resume();
}

// Starts the first waiting task and nothing more. Unlike RunMoreTasks it looks at the thread
// budget only, does not ask TJobs::CanRunNewTask and does not time the start.
bool TJob::RunOneMoreTask() {
  if (theBreakSignaled || GetOptimizationBreakSignaled() || theOutOfMemory) return false;
  for (std::int32_t i = 0; i < TaskCount(); ++i) {
    TTask* lTask = theTasks.At(i).get();
    if (lTask->GetState() != tsWaiting) continue;
    if (TKvThreadBudget::GetAvailableWorkers() <= 0) return false;
    try {
      lTask->Start();
    } catch (const Exception&) {
      // The slot went to another thread meanwhile; the task stays waiting.
      return false;
    }
    return true;
  }
  return false;
}

// Starts waiting tasks in list order until slots, load or a stop forbid it. True means at least
// one was started, even if a later start failed.
bool TJob::RunMoreTasks() {
  if (theBreakSignaled || GetOptimizationBreakSignaled() || theOutOfMemory) return false;
  bool lStarted = false;
  // Task numbers already passed: a start may add or remove tasks.
  std::set<const TTask*> lVisited;
  for (std::int32_t i = 0; i < TaskCount(); ++i) {
    // Within a list of jobs the decision takes in all of them, including the load on the serving
    // thread; a job on its own has just the thread budget to go by.
    if (theJobs != nullptr ? !theJobs->CanRunNewTask() : TKvThreadBudget::GetAvailableWorkers() <= 0) break;
    TTask* lTask = theTasks.At(i).get();
    if (!lVisited.insert(lTask).second || lTask->GetState() != tsWaiting) continue;
    // The task takes its slot itself when it starts.
    if (TKvThreadBudget::GetAvailableWorkers() <= 0) break;
    try {
      ServeTask(*lTask, [lTask] { lTask->Start(); });
    } catch (const Exception&) {
      // Usually the slot was taken by another thread. The task is left alone, and a later call
      // tries again.
      break;
    }
    lStarted = true;
    if (theBreakSignaled || theFailureStopPending) break;
    // The list may have changed under the start; find the task again.
    const std::int32_t lAt = IndexOfTask(lTask);
    if (lAt < 0) break;
    // Continues behind the task just started. If task 3 was started and task 1 vanished during
    // that, the task now stands at 2, and the next one looked at is 3, which was 4 before.
    i = static_cast<std::size_t>(lAt);
  }
  return lStarted;
}

void TJob::Activate() { theActive = true; }

// The result is in days: 0 before the first start, up to now while the end stamp is empty,
// otherwise from start to end. 43.2 seconds give 0.0005.
double TJob::CalcDuration() const {
  if (theStartStamp.IsEmpty()) return 0.0;
  const long double lSeconds =
      theEndStamp.IsEmpty() ? theStartStamp.GetDiffFromNowS() : theEndStamp.GetDiffFromS(theStartStamp);
  return static_cast<double>(lSeconds) / cSecondsPerDay;
}

// Infinity stands for no limit or a job not yet started. The value goes below zero once the time
// is used up: a limit of 60 after 75 seconds gives -15.
double TJob::GetRemainingTimeS() const {
  if (!theTryConfig.theMaxJobTimeOn || theTryConfig.theMaxJobTimeS <= 0 || theStartStamp.IsEmpty())
    return std::numeric_limits<double>::infinity();
  return double(theTryConfig.theMaxJobTimeS) - CalcDuration() * cSecondsPerDay;
}

// Includes the combinations of finished tasks that were cleaned away. Without them a clean-up
// would lower the total, and the job's combination limit would be reached too late.
std::uint64_t TJob::GetCombinationCount() const {
  std::uint64_t lResult = theRemovedFinishedCombinationCount;
  for (const std::unique_ptr<TTask>& lTask : theTasks) lResult += lTask->GetTotalCombinationCount();
  return lResult;
}

// Adds up the work in tasks and lets the strategy turn it into percent. One skipped, two removed,
// one task at 100 and one at 50 give 1 + 2 + 1 + 0.5 = 4.5. Without a strategy, as after Load or
// Assign, the result is 0.
float TJob::GetProgress() const {
  if (!theStrategy) return 0.0f;
  // Work in whole tasks: a finished or skipped task counts 1.
  double lRaw = double(theSkippedTasks) + double(theRemovedFinishedTaskCount);
  for (const std::unique_ptr<TTask>& lTask : theTasks) lRaw += lTask->GetProgress() / 100.0;
  return std::clamp(theStrategy->ScaleProgress(static_cast<float>(lRaw)), 0.0f, 100.0f);
}

// Takes a task out of the job while everyone is told. Strategy and observers hear first, when the
// task is still whole, then the plain pointers to it are dropped. With aCountAsFinished the
// figures of a finished task go into the totals of removed tasks; without it they are lost to the
// job's sums.
void TJob::RemoveTaskAt(std::int32_t aIndex, bool aCountAsFinished) {
  TTask* lTask = theTasks.At(aIndex).get();
  if (theStrategy) theStrategy->OnTaskRemoved(lTask);
  theOnDeleteTask.Invoke(this, lTask);
  if (theJobs != nullptr) theJobs->ForgetTask(lTask);
  if (theOptimization != nullptr) theOptimization->GetBestSolutionsStore().RemoveSolution(lTask);
  // The strategy or an observer may have removed it meanwhile.
  const std::int32_t lAt = IndexOfTask(lTask);
  if (lAt < 0) return;
  if (aCountAsFinished && lTask->GetState() == tsFinished) {
    ++theRemovedFinishedTaskCount;
    if (lTask->GetFailed()) {
      // Only the first removed failure leaves its message; the others are just counted.
      if (theRemovedFailedTaskCount++ == 0) theRemovedTaskFailure = lTask->GetFailureMessage();
    }
    theRemovedFinishedCombinationCount += lTask->GetTotalCombinationCount();
    theRemovedFinishedTaskTimeSpans.push_back(lTask->GetEndTime() - lTask->GetStartTime());
  }
  // Out of the list and without its finish handler before it is stopped, so the stop cannot queue
  // a finish for a task about to be freed.
  std::unique_ptr<TTask> lOwned = theTasks.Extract(lAt);
  lOwned->OnFinish().Remove(this);
  if (lOwned->GetState() != tsFinished) lOwned->Stop();
  // An entry queued earlier must go as well: a later task could get the same address and would
  // then be taken for the finished one.
  thePendingFinishes.erase(std::remove_if(thePendingFinishes.begin(), thePendingFinishes.end(),
                                          [&](const TPendingFinish& aF) { return aF.Task == lOwned.get(); }),
                           thePendingFinishes.end());
  lOwned.reset();
  // The stored index of a task must match its place in the list, and all tasks behind the gap have
  // moved up by one.
  ReindexTasks();
}

// Frees finished tasks that can no longer win: failed ones, those without used sheets and, if the
// store holds anything, those it does not keep. The active task stays in any case. Removed tasks
// still count as finished, so progress and combination totals hold.
void TJob::CleanupFinishedTasks() {
  const TKvBestSolutionsStore* lStore = GetBestSolutionsStore();
  for (std::int32_t i = TaskCount(); i-- > 0;) {
    // A removal can take further tasks with it through strategy or observers, so the index may
    // already lie past the end.
    if (i >= TaskCount()) continue;
    TTask* lTask = theTasks.At(i).get();
    if (lTask->GetState() != tsFinished || lTask == (theJobs ? theJobs->GetActiveTask() : nullptr)) continue;
    bool lDrop = lTask->GetFailed() || lTask->GetUsedSheets().Count() == 0;
    // A task the store no longer keeps has lost against the kept ones.
    if (!lDrop && lStore != nullptr && lStore->GetCount() > 0) lDrop = lStore->IndexOf(lTask) < 0;
    if (lDrop) RemoveTaskAt(i, true);
  }
}

// Looks only at finished tasks without used sheets. Unlike the clean-up above it asks neither the
// store nor whether the task is the active one.
void TJob::RemoveEmptyTasks() {
  for (std::int32_t i = TaskCount(); i-- > 0;) {
    if (i >= TaskCount()) continue;
    const TTask& lTask = *theTasks.At(i);
    if (lTask.GetState() == tsFinished && lTask.GetUsedSheets().Count() == 0) RemoveTaskAt(i, true);
  }
}

void TJob::ReindexTasks() {
  for (std::int32_t i = 0; i < TaskCount(); ++i) theTasks.At(i)->SetIndex(i);
}

// New, copied and loaded tasks all pass through here for the job's repositories and a number. The
// number counter is not reset by Start, Assign or Load, so a number stays with its task while the
// index shifts with removals.
void TJob::ConfigureTask(TTask& aTask) {
  aTask.SetSheets(theSheets);
  aTask.SetFormats(theFormats);
  aTask.SetOptimization(theTaskOptimization);
  if (theWorkerPool != nullptr) aTask.SetWorkerPool(theWorkerPool);
  aTask.SetNumber(theNextTaskNumber++);
}

std::unique_ptr<TTask> TJob::NewTask(const TTryConfig& aTryConfig, const std::vector<std::int64_t>& aStartSheets,
                                     const TKvPieceConfigList& aStartFormats, std::int32_t aDepth) {
  auto lTask = std::make_unique<TTask>(aDepth, this, &aTryConfig, &aStartSheets, &aStartFormats, nullptr, nullptr);
  ConfigureTask(*lTask);
  return lTask;
}

// Registers with force, so a task is added even after a stop was signalled, though it will not be
// started then. The result is nullptr if an observer removed the task at once.
TTask* TJob::SpawnTask(const std::vector<std::int64_t>& aStartSheets, const TKvPieceConfigList& aStartFormats) {
  return RegisterTask(NewTask(theTryConfig, aStartSheets, aStartFormats, 0), true);
}

TTask* TJob::SpawnTask(const TTryConfig& aTryConfig, const std::vector<std::int64_t>& aStartSheets,
                       const TKvPieceConfigList& aStartFormats, std::int32_t aDepth) {
  return RegisterTask(NewTask(aTryConfig, aStartSheets, aStartFormats, aDepth), true);
}

TTask* TJob::SpawnTask(const TTask& aSource, const std::vector<std::int64_t>* aStartSheets,
                       const TKvPieceConfigList* aStartFormats, std::int32_t aDepth) {
  return RegisterTask(SpawnDetachedTask(aSource, aStartSheets, aStartFormats, aDepth), true);
}

// The task is not in the list yet: the caller owns it, no events are connected and it cannot be
// started by the job until it is passed to RegisterTask.
std::unique_ptr<TTask> TJob::SpawnDetachedTask(const TTryConfig& aTryConfig,
                                               const std::vector<std::int64_t>& aStartSheets,
                                               const TKvPieceConfigList& aStartFormats, std::int32_t aDepth) {
  return NewTask(aTryConfig, aStartSheets, aStartFormats, aDepth);
}

std::unique_ptr<TTask> TJob::SpawnDetachedTask(const TTask& aSource, const std::vector<std::int64_t>* aStartSheets,
                                               const TKvPieceConfigList* aStartFormats, std::int32_t aDepth) {
  std::unique_ptr<TTask> lTask = TTask::Copy(aDepth, this, aSource, aStartSheets, aStartFormats, nullptr, nullptr);
  ConfigureTask(*lTask);
  return lTask;
}

// Takes ownership and connects the task to the job without starting it. Without aForce a signalled
// stop refuses the task, which is then destroyed, and the result is nullptr.
TTask* TJob::RegisterTask(std::unique_ptr<TTask> aTask, bool aForce) {
  if (!aTask) throw EArgumentNilException("aTask");
  if (!aForce && (theBreakSignaled || GetOptimizationBreakSignaled())) return nullptr;
  TTask* lTask = aTask.get();
  lTask->SetIndex(theTasks.Add(std::move(aTask)));
  // Listed and subscribed before observers hear of it, so they can look it up or even delete it;
  // the last line covers the latter.
  Subscribe(*lTask);
  theOnNewTask.Invoke(this, lTask);
  return IndexOfTask(lTask) >= 0 ? lTask : nullptr;
}

void TJob::TTaskIndexError::Raise(std::int32_t aIndex) {
  throw EArgumentOutOfRangeException(fmt::format("Task index {} out of range", aIndex));
}

TTask* TJob::GetTask(std::int32_t aIndex) const { return theTasks.At(aIndex).get(); }

// An unknown task is ignored. A known one goes without being counted among the removed finished
// tasks.
void TJob::DeleteTask(TTask* aTask) {
  const std::int32_t lAt = IndexOfTask(aTask);
  if (lAt < 0) return;
  RemoveTaskAt(lAt, false);
}

// Compares addresses and never reads the task, so the question is allowed for a pointer whose task
// may be gone. Much of the code above relies on this after a callback.
std::int32_t TJob::IndexOfTask(const TTask* aTask) const {
  for (std::int32_t i = 0; i < TaskCount(); ++i)
    if (theTasks.At(i).get() == aTask) return i;
  return -1;
}

std::int32_t TJob::JobIndex() const { return theJobs != nullptr ? theJobs->IndexOf(this) : -1; }

// Goes by the job the task itself names, which need not be this one; -1 for no task, no job or a
// job outside the list.
std::int32_t TJob::JobIndexOfTask(const TTask* aTask) const {
  if (aTask == nullptr) return -1;
  const TJob* lJob = aTask->GetJob();
  return lJob != nullptr ? lJob->JobIndex() : -1;
}

// ---- Content ----

TJobInfo TJob::GetJobInfo() const {
  TJobInfo lInfo;
  lInfo.State = theState;
  lInfo.TaskCount = TaskCount();
  lInfo.FinishedTaskCount = theFinishedTaskCount;
  lInfo.SkippedTasks = theSkippedTasks;
  lInfo.RemovedFinishedTaskCount = theRemovedFinishedTaskCount;
  lInfo.CombinationCount = GetCombinationCount();
  lInfo.Progress = GetProgress();
  lInfo.DurationS = CalcDuration() * cSecondsPerDay;
  lInfo.Active = theActive;
  lInfo.Failed = theFailed;
  lInfo.FailureMessage = theFailureMessage;
  return lInfo;
}

// Works on a snapshot, so the visitor may delete tasks. Those deleted before their turn are
// skipped, and those added meanwhile are not visited.
void TJob::EnumTasks(const std::function<void(TTask& aTask)>& aVisit) {
  std::vector<TTask*> lTasks;
  for (const std::unique_ptr<TTask>& lTask : theTasks) lTasks.push_back(lTask.get());
  for (TTask* lTask : lTasks)
    if (IndexOfTask(lTask) >= 0) aVisit(*lTask);
}

void TJob::RemapFormatsAndSheets(const std::map<std::int64_t, std::shared_ptr<IFormat>>& aFormatMap,
                                 const std::map<std::int64_t, std::shared_ptr<ISheet>>& aSheetMap) {
  for (const std::unique_ptr<TTask>& lTask : theTasks) lTask->RemapFormatsAndSheets(aFormatMap, aSheetMap);
}

void TJob::ResetCuts() {
  for (const std::unique_ptr<TTask>& lTask : theTasks) lTask->ResetCuts();
}

// Wider than NeedsUpdate by the time spent inside ProcessFinishedTasks. Assign and Load refuse
// then, because they would swap the list under the running loop.
bool TJob::IsBusy() const {
  return theState == jsRunning || theFailureStopPending || theFinishNotificationPending ||
         !thePendingFinishes.empty() || theProcessingFinishes;
}

// The old tasks leave uncounted, since the callers have already set the totals that belong to the
// new content. The new ones are registered with force, as the stop flag may be set. Both callers
// drop the strategy first, so it is not told of tasks it never made.
void TJob::ReplaceTasks(std::vector<std::unique_ptr<TTask>> aTasks) {
  while (!theTasks.Empty()) RemoveTaskAt(TaskCount() - 1, false);
  for (std::unique_ptr<TTask>& lTask : aTasks) {
    ConfigureTask(*lTask);
    RegisterTask(std::move(lTask), true);
  }
}

// Neither job may be running, and this one may have no finish outstanding. The strategy is not
// copied: the job holds results only until Start makes a new one.
void TJob::Assign(const TJob& aOther) {
  if (&aOther == this) return;
  if (IsBusy() || aOther.theState == jsRunning)
    throw Exception("Cannot assign a job while it is running or has pending completion work");
  // The copies first: a task that cannot be copied leaves the job as it was.
  std::vector<std::unique_ptr<TTask>> lTasks;
  for (const std::unique_ptr<TTask>& lTask : aOther.theTasks)
    lTasks.push_back(TTask::Copy(lTask->GetDepth(), this, *lTask, nullptr, nullptr, nullptr, nullptr));
  theStrategy.reset();
  theTryConfig = aOther.theTryConfig;
  theStartSheets = aOther.theStartSheets;
  theStartFormats.Assign(aOther.theStartFormats);
  theSheetCount = aOther.theSheetCount;
  theSkippedTasks = aOther.theSkippedTasks;
  theFinishedTaskCount = aOther.theFinishedTaskCount;
  theRemovedFinishedTaskCount = aOther.theRemovedFinishedTaskCount;
  theRemovedFailedTaskCount = aOther.theRemovedFailedTaskCount;
  theRemovedTaskFailure = aOther.theRemovedTaskFailure;
  theRemovedFinishedCombinationCount = aOther.theRemovedFinishedCombinationCount;
  theRemovedFinishedTaskTimeSpans = aOther.theRemovedFinishedTaskTimeSpans;
  theFailed = aOther.theFailed;
  theFailureMessage = aOther.theFailureMessage;
  theBreakSignaled = aOther.theBreakSignaled;
  theActive = false;
  ReplaceTasks(std::move(lTasks));
  // Last, so that observers of the state change find the content complete.
  SetState(aOther.theState);
}

namespace {

// Bytes a saved task takes at the least: its version, depth and four empty counts.
constexpr std::int64_t cMinTaskRecord = 2 + 4 + 4 * 4;
constexpr std::int64_t cExtendedSize = 10;

[[noreturn]] void RaiseReadError() { throw EZrBinaryStream("Error reading file!"); }

}  // namespace

// The order written here is the order Load reads, so both must change together. Start and end
// stamps are not written.
bool TJob::Save(TZrBinaryStream& aStream) const {
  aStream.WriteModuleVersion(StreamVersion);
  bool lResult = theTryConfig.Save(aStream);
  aStream.WriteInteger(static_cast<std::int32_t>(theStartSheets.size()));
  for (const std::int64_t lId : theStartSheets) aStream.WriteInt64(lId);
  theStartFormats.Save(aStream);
  // A running job is stored as idle, because the search cannot be resumed from the stream and Load
  // accepts only jsIdle and jsFinished.
  aStream.WriteInteger(theState == jsRunning ? jsIdle : theState);
  aStream.WriteInteger(theSkippedTasks);
  aStream.WriteInteger(theFinishedTaskCount);
  aStream.WriteInteger(theRemovedFinishedTaskCount);
  aStream.WriteInt64(static_cast<std::int64_t>(theRemovedFinishedCombinationCount));
  aStream.WriteInteger(static_cast<std::int32_t>(theRemovedFinishedTaskTimeSpans.size()));
  for (const double lSpan : theRemovedFinishedTaskTimeSpans) aStream.WriteExtended(lSpan);
  aStream.WriteBoolean(theFailed);
  aStream.WriteString(theFailureMessage);
  aStream.WriteInteger(TaskCount());
  // The task is saved before lResult is tested. The other way round, one failure would leave out
  // all following tasks although their number is already written.
  for (const std::unique_ptr<TTask>& lTask : theTasks) lResult = lTask->Save(aStream) && lResult;
  return lResult;
}

// Fills an idle or finished job from the stream. False means the try configuration could not be
// read; other bad content raises. The job is unchanged in both cases, but the stream has moved on.
bool TJob::Load(TZrBinaryStream& aStream, const TTask::TStreamSheetMap& aSheetMap,
                const TTask::TStreamFormatMap& aFormatMap, const TTask::TStreamProjectMap& aProjectMap,
                const TTask::TStreamMaterialMap& aMaterialMap, const TTask::TStreamBandMap& aBandMap,
                const std::shared_ptr<IProject>& aDefProject) {
  if (IsBusy()) throw Exception("Cannot assign a job while it is running or has pending completion work");
  aStream.ReadModuleVersion({StreamVersion});
  // Everything is read into locals first: a failure leaves the job as it was.
  TTryConfig lTry(theTryConfig);
  if (!lTry.Load(aStream)) return false;
  std::vector<std::int64_t> lSheets;
  // Each sheet id takes 8 bytes in the stream, as Save writes it with WriteInt64.
  const std::int32_t lSheetCount = aStream.ReadCount(8);
  for (std::int32_t i = 0; i < lSheetCount; ++i) lSheets.push_back(aStream.ReadInt64());
  TKvPieceConfigList lFormats;
  lFormats.Load(aStream);
  const std::int32_t lState = aStream.ReadInteger();
  if (lState != jsIdle && lState != jsFinished) RaiseReadError();
  const std::int32_t lSkipped = aStream.ReadInteger();
  const std::int32_t lFinished = aStream.ReadInteger();
  const std::int32_t lRemoved = aStream.ReadInteger();
  if (lSkipped < 0 || lFinished < 0 || lRemoved < 0) RaiseReadError();
  const std::int64_t lRemovedCombinations = aStream.ReadInt64();
  // The count is unsigned in memory but stored signed; a negative value would turn into a huge one
  // when cast back.
  if (lRemovedCombinations < 0) RaiseReadError();
  std::vector<double> lSpans;
  const std::int32_t lSpanCount = aStream.ReadCount(cExtendedSize);
  for (std::int32_t i = 0; i < lSpanCount; ++i) lSpans.push_back(aStream.ReadExtended());
  const bool lFailed = aStream.ReadBoolean();
  std::string lFailureMessage = aStream.ReadString();
  std::vector<std::unique_ptr<TTask>> lTasks;
  const std::int32_t lTaskCount = aStream.ReadCount(cMinTaskRecord);
  for (std::int32_t i = 0; i < lTaskCount; ++i) {
    lTasks.push_back(TTask::CreateFromStream(this, &lTry, aStream, aSheetMap, aFormatMap, aProjectMap, aMaterialMap,
                                             aBandMap, aDefProject));
  }

  // Reading is over, and only now is the old content given up.
  theStrategy.reset();
  theTryConfig = lTry;
  theStartSheets = std::move(lSheets);
  theStartFormats.Assign(lFormats);
  // Not part of the stream, so it is worked out from the start sheets in the same way as in Start.
  theSheetCount =
      static_cast<std::int32_t>(std::set<std::int64_t>(theStartSheets.begin(), theStartSheets.end()).size());
  theSkippedTasks = lSkipped;
  theFinishedTaskCount = lFinished;
  theRemovedFinishedTaskCount = lRemoved;
  // The stream keeps no failures of removed tasks: they count as finished normally.
  theRemovedFailedTaskCount = 0;
  theRemovedTaskFailure.clear();
  theRemovedFinishedCombinationCount = static_cast<std::uint64_t>(lRemovedCombinations);
  theRemovedFinishedTaskTimeSpans = std::move(lSpans);
  theFailed = lFailed;
  theFailureMessage = std::move(lFailureMessage);
  theActive = false;
  ReplaceTasks(std::move(lTasks));
  SetState(lState);
  return true;
}

// ---- TJobs -----------------------------------------------------------------------------------------------------

TJobs::~TJobs() { Clear(); }

TJob* TJobs::CreateJob(const TTryConfig& aTryConfig) { return CreateJob(aTryConfig, nullptr); }

TJob* TJobs::CreateJob(const TTryConfig& aTryConfig, const TKvJobStrategyRegistry* aRegistry) {
  return AdoptJob(std::make_unique<TJob>(this, theOptimization, aTryConfig, aRegistry));
}

// Takes the job into the list and forwards its events. A job that is filled before it gets here
// has raised its task events without these handlers, so observers of the list learn of its tasks
// through OnNewJob only.
TJob* TJobs::AdoptJob(std::unique_ptr<TJob> aJob) {
  TJob* lJob = theJobs.At(theJobs.Add(std::move(aJob))).get();
  lJob->OnNewTask().Add(this, [this](TJob* aJob, TTask* aTask) { theOnNewTask.Invoke(aJob, aTask); });
  lJob->OnDeleteTask().Add(this, [this](TJob* aJob, TTask* aTask) { theOnDeleteTask.Invoke(aJob, aTask); });
  lJob->OnTaskFinish().Add(this, [this](TJob* aJob, TTask* aTask) { theOnTaskFinish.Invoke(aJob, aTask); });
  lJob->OnFinish().Add(this, [this](TJob* aJob) { theOnJobFinish.Invoke(aJob); });
  theOnNewJob.Invoke(this, lJob);
  return lJob;
}

void TJobs::TJobIndexError::Raise(std::int32_t aIndex) {
  throw EArgumentOutOfRangeException(fmt::format("Job index {} out of range", aIndex));
}

TJob* TJobs::GetItem(std::int32_t aIndex) const { return theJobs.At(aIndex).get(); }

std::int32_t TJobs::IndexOf(const TJob* aJob) const {
  for (std::int32_t i = 0; i < Count(); ++i)
    if (theJobs.At(i).get() == aJob) return i;
  return -1;
}

// Jobs go from the last to the first. Each is already out of the list when observers hear of it,
// still whole, and is destroyed right afterwards. The load figures start anew, as they belong to
// the tasks that are gone.
void TJobs::Clear() {
  while (!theJobs.Empty()) {
    std::unique_ptr<TJob> lJob = theJobs.Extract(Count() - 1);
    theOnDeleteJob.Invoke(this, lJob.get());
  }
  theActiveTask = nullptr;
  theSerialLoad.Reset();
}

void TJobs::Stop() {
  for (std::int32_t i = 0; i < Count(); ++i) theJobs.At(i)->Stop();
}
void TJobs::Pause() {
  for (std::int32_t i = 0; i < Count(); ++i) theJobs.At(i)->Pause();
}
void TJobs::Resume() {
  for (std::int32_t i = 0; i < Count(); ++i) theJobs.At(i)->Resume();
}

// Ends the round as soon as a job has sent its finish notification, because a handler may have
// changed the list; the other jobs get their turn at the next call. The load figures are fed in
// either case.
void TJobs::Update() {
  for (std::int32_t i = 0; i < Count(); ++i) {
    if (!theJobs.At(i)->NeedsUpdate()) continue;
    if (theJobs.At(i)->Update()) break;
  }
  theSerialLoad.Observe(ClockS(), WorkingTaskCount());
}

void TJobs::CheckLimits() {
  for (std::int32_t i = 0; i < Count(); ++i) theJobs.At(i)->CheckLimits();
}

// Every condition must hold: no stop due, no job out of memory, a free worker, and a serving
// thread that can take on another task. The last one uses the spans that TJob::ServeTask reports.
bool TJobs::CanRunNewTask() const {
  if (theOptimization != nullptr && theOptimization->StopDue()) return false;
  // After a task ran out of memory no other starts: the optimisation stops at its next update.
  for (const std::unique_ptr<TJob>& lJob : theJobs)
    if (lJob->GetOutOfMemory()) return false;
  if (TKvThreadBudget::GetAvailableWorkers() <= 0) return false;
  return theSerialLoad.AllowsAnother(ClockS(), WorkingTaskCount());
}

std::int32_t TJobs::WorkingTaskCount() const {
  std::int32_t lResult = 0;
  for (const std::unique_ptr<TJob>& lJob : theJobs)
    for (std::int32_t t = 0; t < lJob->TaskCount(); ++t)
      if (lJob->GetTask(t)->GetState() == tsWorking) ++lResult;
  return lResult;
}

void TJobs::NoteTaskService(double aFrom, double aTo) { theSerialLoad.AddService(aFrom, aTo); }

// Counts from an arbitrary point, so only differences mean anything. Changes to the system time do
// not affect it.
double TJobs::SteadyClockS() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A job that is finished but has not yet sent its notification does not count as finished. An idle
// one does, and an empty list gives true.
bool TJobs::AllFinished() const {
  return std::all_of(theJobs.begin(), theJobs.end(), [](const std::unique_ptr<TJob>& aJob) {
    return aJob->GetState() != TJob::jsRunning && !aJob->NeedsUpdate();
  });
}

std::uint64_t TJobs::GetCombinationCount() const {
  std::uint64_t lResult = 0;
  for (const std::unique_ptr<TJob>& lJob : theJobs) lResult += lJob->GetCombinationCount();
  return lResult;
}

std::int32_t TJobs::TaskCount() const {
  std::int32_t lResult = 0;
  for (const std::unique_ptr<TJob>& lJob : theJobs) lResult += lJob->TaskCount();
  return lResult;
}

// Searches from the last job and its last task backwards, so among several tasks with 3 stars the
// latest wins. It becomes the active task and its job the only active one. If there is none, the
// previous choice stays.
bool TJobs::SelectBestTask() {
  for (std::int32_t j = Count(); j-- > 0;) {
    TJob& lJob = *theJobs.At(j);
    for (std::int32_t t = lJob.TaskCount(); t-- > 0;) {
      TTask* lTask = lJob.GetTask(t);
      if (lTask->GetStars() != 3) continue;
      for (const std::unique_ptr<TJob>& lOther : theJobs) lOther->SetActive(false);
      theActiveTask = lTask;
      lTask->Activate();
      lJob.Activate();
      return true;
    }
  }
  return false;
}

// If no task is active, this deletes every task. The bound is tested again because one deletion
// may take others along.
void TJobs::DeleteNotActiveTasks() {
  for (const std::unique_ptr<TJob>& lJob : theJobs)
    for (std::int32_t t = lJob->TaskCount(); t-- > 0;)
      if (t < lJob->TaskCount() && lJob->GetTask(t) != theActiveTask) lJob->DeleteTask(lJob->GetTask(t));
}

// Runs backwards so that taking a job out does not shift those still to be looked at.
void TJobs::RemoveEmptyJobs() {
  for (std::int32_t j = Count(); j-- > 0;) {
    if (theJobs.At(j)->TaskCount() != 0) continue;
    std::unique_ptr<TJob> lJob = theJobs.Extract(j);
    theOnDeleteJob.Invoke(this, lJob.get());
  }
}

// theActiveTask is a plain pointer, so jobs must call this before they free a task.
void TJobs::ForgetTask(const TTask* aTask) {
  if (theActiveTask == aTask) theActiveTask = nullptr;
}

// The copy is filled before it joins the list. If Assign raises, for instance because the source
// is running, the list is untouched.
TJob* TJobs::CopyJob(const TJob& aSource) {
  auto lJob = std::make_unique<TJob>(this, theOptimization, aSource.GetTryConfig());
  lJob->Assign(aSource);
  return AdoptJob(std::move(lJob));
}

// Refuses while one of its own jobs is running. A running source job raises in TJob::Assign,
// before anything here is cleared.
void TJobs::Assign(const TJobs& aOther) {
  if (&aOther == this) return;
  for (const std::unique_ptr<TJob>& lJob : theJobs)
    if (lJob->GetState() == TJob::jsRunning) throw Exception("Cannot assign jobs while a destination job is running");
  // The copies first: a job that cannot be copied leaves the list as it was.
  std::vector<std::unique_ptr<TJob>> lCopies;
  for (const std::unique_ptr<TJob>& lSource : aOther.theJobs) {
    auto lJob = std::make_unique<TJob>(this, theOptimization, lSource->GetTryConfig());
    lJob->Assign(*lSource);
    lCopies.push_back(std::move(lJob));
  }
  Clear();
  for (std::unique_ptr<TJob>& lJob : lCopies) AdoptJob(std::move(lJob));
}

bool TJobs::Save(TZrBinaryStream& aStream) const {
  aStream.WriteModuleVersion(StreamVersion);
  aStream.WriteInteger(Count());
  bool lResult = true;
  // Each job is saved before lResult is tested, so a failure does not cut the stream short of the
  // count written above.
  for (const std::unique_ptr<TJob>& lJob : theJobs) lResult = lJob->Save(aStream) && lResult;
  return lResult;
}

// Reads all jobs before the old ones are cleared, so bad content raises with the list still as it
// was. The maps are passed through to the tasks.
void TJobs::Load(TZrBinaryStream& aStream, const TTask::TStreamSheetMap& aSheetMap,
                 const TTask::TStreamFormatMap& aFormatMap, const TTask::TStreamProjectMap& aProjectMap,
                 const TTask::TStreamMaterialMap& aMaterialMap, const TTask::TStreamBandMap& aBandMap,
                 const std::shared_ptr<IProject>& aDefProject) {
  for (const std::unique_ptr<TJob>& lJob : theJobs)
    if (lJob->GetState() == TJob::jsRunning) throw Exception("Cannot assign jobs while a destination job is running");
  aStream.ReadModuleVersion({StreamVersion});
  // A saved job holds at least its version, a try and its counts.
  const std::int32_t lCount = aStream.ReadCount(2 + 2 + 4 * 9 + 8);
  std::vector<std::unique_ptr<TJob>> lJobs;
  for (std::int32_t i = 0; i < lCount; ++i) {
    auto lJob = std::make_unique<TJob>(this, theOptimization, TTryConfig());
    if (!lJob->Load(aStream, aSheetMap, aFormatMap, aProjectMap, aMaterialMap, aBandMap, aDefProject))
      throw Exception("Failed to load job!");
    lJobs.push_back(std::move(lJob));
  }
  Clear();
  for (std::unique_ptr<TJob>& lJob : lJobs) AdoptJob(std::move(lJob));
}

// Uses a snapshot like TJob::EnumTasks: the visitor may remove jobs, and those gone by their turn
// are passed over.
void TJobs::EnumJobs(const std::function<void(TJob& aJob)>& aVisit) {
  std::vector<TJob*> lJobs;
  for (const std::unique_ptr<TJob>& lJob : theJobs) lJobs.push_back(lJob.get());
  for (TJob* lJob : lJobs)
    if (IndexOf(lJob) >= 0) aVisit(*lJob);
}

void TJobs::RemapFormatsAndSheets(const std::map<std::int64_t, std::shared_ptr<IFormat>>& aFormatMap,
                                  const std::map<std::int64_t, std::shared_ptr<ISheet>>& aSheetMap) {
  for (const std::unique_ptr<TJob>& lJob : theJobs) lJob->RemapFormatsAndSheets(aFormatMap, aSheetMap);
}

void TJobs::ResetCuts() {
  for (const std::unique_ptr<TJob>& lJob : theJobs) lJob->ResetCuts();
}
