// A job: one try of an optimisation with the stock and pieces it starts from, its tasks and the job strategy that
// spawns them (the job is the strategy's host); and the job list of the optimisation. Everything runs on the
// thread that owns the optimisation.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Driver/uKvJobStrategy.h"
#include "Driver/uKvPieceConfigList.h"
#include "Driver/uKvSerialLoadGauge.h"
#include "Driver/uTask.h"
#include "Settings/uTryConfigs.h"
#include "uHighResTimer.h"
#include "uZrIndexedList.h"
#include "uZrMulticastEvent.h"

class IFormat;
class IFormats;
class ISheet;
class ISheets;
class TZrBinaryStream;
class TJobs;
class TKvTaskWorkerPool;
class TOptimization;

// What a job reports of itself at a glance.
struct TJobInfo {
  std::int32_t State = 0;
  std::int32_t TaskCount = 0;
  std::int32_t FinishedTaskCount = 0;
  std::int32_t SkippedTasks = 0;
  std::int32_t RemovedFinishedTaskCount = 0;
  std::uint64_t CombinationCount = 0;
  float Progress = 0;
  double DurationS = 0;
  bool Active = false;
  bool Failed = false;
  std::string FailureMessage;
};

class TJob : public TKvJobStrategyHost {
 public:
  // The module version that Save writes and Load accepts.
  static constexpr std::uint16_t StreamVersion = 1;
  // theState values.
  static constexpr std::int32_t jsIdle = 0;
  static constexpr std::int32_t jsRunning = 1;
  static constexpr std::int32_t jsFinished = 2;

  using TOnJobProgress = void(TJob* aJob, float aProgress);
  using TOnNewTask = void(TJob* aJob, TTask* aTask);
  using TOnDeleteTask = void(TJob* aJob, TTask* aTask);
  using TOnTaskStart = void(TJob* aJob, TTask* aTask);
  using TOnTaskFinish = void(TJob* aJob, TTask* aTask);
  using TOnTaskActivate = void(TJob* aJob, TTask* aTask);
  using TOnIndexChange = void(TJob* aJob, std::int32_t aNewIndex, std::int32_t aOldIndex);
  using TOnStateChange = void(TJob* aJob, std::int32_t aNewState, std::int32_t aOldState);
  using TOnFinish = void(TJob* aJob);

  // A job of aJobs (may be null) for a copy of aTryConfig. With an optimisation the job takes its stock, its
  // pieces, its start lists and its store from it; without one SetRepositories and SetStartLists provide them.
  // aRegistry: the strategy registry (the process's when null).
  TJob(TJobs* aJobs, TOptimization* aOptimization, const TTryConfig& aTryConfig,
       const TKvJobStrategyRegistry* aRegistry = nullptr);
  ~TJob() override;
  TJob(const TJob&) = delete;
  TJob& operator=(const TJob&) = delete;

  // ---- Set-up without an optimisation ----
  void SetRepositories(const std::shared_ptr<ISheets>& aSheets, const std::shared_ptr<IFormats>& aFormats);
  void SetStartLists(const std::vector<std::int64_t>& aStartSheets, const TKvPieceConfigList& aStartFormats);
  void SetTaskOptimization(const IKvTaskOptimization* aValue) { theTaskOptimization = aValue; }
  void SetWorkerPool(TKvTaskWorkerPool* aPool) { theWorkerPool = aPool; }

  // ---- Run ----
  // Exceptions "Custom sheet order selected, but no list of sheets available!" and "No job strategy handles the
  // given try config!"; a strategy's Start failure passes on.
  void Start();
  // Whether the job finished during this call (its OnFinish was invoked).
  bool Update();
  bool NeedsUpdate() const;
  void CheckLimits();
  // Stops every task; waiting tasks are dropped (counted as skipped).
  void Stop();
  void Pause();
  void Resume();
  bool RunOneMoreTask();
  bool RunMoreTasks() override;
  // Activates the job: its best (3-star, last) task is activated through the optimisation's selection.
  void Activate();
  bool GetActive() const { return theActive; }
  void SetActive(bool aValue) { theActive = aValue; }
  // Days since Start (until the job finished).
  double CalcDuration() const;
  // Seconds until the try's job time limit stops the job (0 or less once it has passed); infinity without one or
  // before Start.
  double GetRemainingTimeS() const;
  // Finished tasks without any used sheet are removed.
  void RemoveEmptyTasks();
  // Combinations of the tasks, the removed ones included.
  std::uint64_t GetCombinationCount() const;
  // Summed progress scaled by the strategy, 0..100.
  float GetProgress() const;
  std::int32_t GetState() const { return theState; }
  bool GetFailed() const { return theFailed; }
  const std::string& GetFailureMessage() const { return theFailureMessage; }
  std::int32_t GetFinishedTaskCount() const { return theFinishedTaskCount; }
  TKvJobStrategy* GetStrategy() const { return theStrategy.get(); }
  TOptimization* GetOptimization() const { return theOptimization; }
  // Removes finished tasks that no longer matter (see the source); called every 14 s by Update.
  void CleanupFinishedTasks();

  // ---- Content ----
  TJobInfo GetJobInfo() const;
  // Calls aVisit for each task, in list order, on a snapshot: tasks removed by a visit are not visited.
  void EnumTasks(const std::function<void(TTask& aTask)>& aVisit);
  // Rebinds the results of every task to the mapped objects of the same ids.
  void RemapFormatsAndSheets(const std::map<std::int64_t, std::shared_ptr<IFormat>>& aFormatMap,
                             const std::map<std::int64_t, std::shared_ptr<ISheet>>& aSheetMap);
  // Drops the cuts of every task's used sheets.
  void ResetCuts();
  // The try, the start lists, the counts and copies of the tasks of aOther, which replace this job's own.
  // Exception "Cannot assign a job while it is running or has pending completion work" when either job is
  // running or this one has completion work pending.
  void Assign(const TJob& aOther);
  // The try, the start lists, the counts and every task (TTask::Save). Whether every task's result was saved.
  bool Save(TZrBinaryStream& aStream) const;
  // Replaces the job's content by a saved one; the maps give the objects for the stored ids (TTask::Load).
  // "Wrong module version!" for another version; a count the rest of the stream cannot hold, or a short read,
  // raises and leaves the job as it was. False (job unchanged) when the try or a task's result cannot be read.
  bool Load(TZrBinaryStream& aStream, const TTask::TStreamSheetMap& aSheetMap,
            const TTask::TStreamFormatMap& aFormatMap, const TTask::TStreamProjectMap& aProjectMap,
            const TTask::TStreamMaterialMap& aMaterialMap, const TTask::TStreamBandMap& aBandMap,
            const std::shared_ptr<IProject>& aDefProject);

  // ---- Host of the strategy ----
  TTryConfig& GetTryConfig() override { return theTryConfig; }
  const TTryConfig& GetTryConfig() const { return theTryConfig; }
  const std::vector<std::int64_t>& GetStartSheets() const override { return theStartSheets; }
  const TKvPieceConfigList& GetStartFormats() const override { return theStartFormats; }
  std::int32_t GetSheetCount() const override { return theSheetCount; }
  bool GetBreakSignaled() const override { return theBreakSignaled; }
  bool GetOptimizationBreakSignaled() const override;
  bool AllTasksFinished() const override;
  std::int32_t GetSkippedTasks() const override { return theSkippedTasks; }
  void IncSkippedTasks() override { ++theSkippedTasks; }
  std::int32_t GetRemovedFinishedTaskCount() const override { return theRemovedFinishedTaskCount; }
  // Of the removed finished tasks those that had failed, and the failure of the first of them.
  std::int32_t GetRemovedFailedTaskCount() const { return theRemovedFailedTaskCount; }
  const std::string& GetRemovedTaskFailure() const { return theRemovedTaskFailure; }
  // A task of the job has failed for want of memory since the job started.
  bool GetOutOfMemory() const { return theOutOfMemory; }
  std::shared_ptr<ISheets> GetSheetsRepository() const override { return theSheets; }
  TKvBestSolutionsStore* GetBestSolutionsStore() override;
  TTask* SpawnTask(const std::vector<std::int64_t>& aStartSheets, const TKvPieceConfigList& aStartFormats) override;
  TTask* SpawnTask(const TTryConfig& aTryConfig, const std::vector<std::int64_t>& aStartSheets,
                   const TKvPieceConfigList& aStartFormats, std::int32_t aDepth) override;
  TTask* SpawnTask(const TTask& aSource, const std::vector<std::int64_t>* aStartSheets,
                   const TKvPieceConfigList* aStartFormats, std::int32_t aDepth) override;
  std::unique_ptr<TTask> SpawnDetachedTask(const TTryConfig& aTryConfig, const std::vector<std::int64_t>& aStartSheets,
                                           const TKvPieceConfigList& aStartFormats, std::int32_t aDepth) override;
  std::unique_ptr<TTask> SpawnDetachedTask(const TTask& aSource, const std::vector<std::int64_t>* aStartSheets,
                                           const TKvPieceConfigList* aStartFormats, std::int32_t aDepth) override;
  TTask* RegisterTask(std::unique_ptr<TTask> aTask, bool aForce) override;
  std::int32_t TaskCount() const override { return theTasks.Count(); }
  TTask* GetTask(std::int32_t aIndex) const override;
  void DeleteTask(TTask* aTask) override;
  std::int32_t IndexOfTask(const TTask* aTask) const override;
  std::int32_t JobIndex() const override;
  std::int32_t JobIndexOfTask(const TTask* aTask) const override;

  // ---- Events ----
  TZrMulticastEvent<TOnJobProgress>& OnJobProgress() { return theOnJobProgress; }
  TZrMulticastEvent<TOnNewTask>& OnNewTask() { return theOnNewTask; }
  TZrMulticastEvent<TOnDeleteTask>& OnDeleteTask() { return theOnDeleteTask; }
  TZrMulticastEvent<TOnTaskStart>& OnTaskStart() { return theOnTaskStart; }
  TZrMulticastEvent<TOnTaskFinish>& OnTaskFinish() { return theOnTaskFinish; }
  TZrMulticastEvent<TOnTaskActivate>& OnTaskActivate() { return theOnTaskActivate; }
  TZrMulticastEvent<TOnIndexChange>& OnIndexChange() { return theOnIndexChange; }
  TZrMulticastEvent<TOnStateChange>& OnStateChange() { return theOnStateChange; }
  TZrMulticastEvent<TOnFinish>& OnFinish() { return theOnFinish; }

 private:
  struct TPendingFinish {
    TTask* Task;
    TTaskState State;
  };

  std::unique_ptr<TTask> NewTask(const TTryConfig& aTryConfig, const std::vector<std::int64_t>& aStartSheets,
                                 const TKvPieceConfigList& aStartFormats, std::int32_t aDepth);
  void ConfigureTask(TTask& aTask);
  void Subscribe(TTask& aTask);
  void ProcessFinishedTasks();
  // aAction on aTask, reported to the job list as service of the thread when it started a worker run or changed
  // the task's state.
  template <typename TAction>
  void ServeTask(TTask& aTask, TAction&& aAction);
  bool CheckPendingStops();
  void UpdateFinishedState();
  void SetState(std::int32_t aValue);
  void Fail(const std::string& aMessage);
  void ReindexTasks();
  void RemoveTaskAt(std::int32_t aIndex, bool aCountAsFinished);
  bool IsBusy() const;
  void ReplaceTasks(std::vector<std::unique_ptr<TTask>> aTasks);

  TJobs* theJobs = nullptr;
  TOptimization* theOptimization = nullptr;
  const TKvJobStrategyRegistry* theRegistry = nullptr;
  TTryConfig theTryConfig;
  std::shared_ptr<ISheets> theSheets;
  std::shared_ptr<IFormats> theFormats;
  const IKvTaskOptimization* theTaskOptimization = nullptr;
  TKvTaskWorkerPool* theWorkerPool = nullptr;
  std::vector<std::int64_t> theStartSheets;
  TKvPieceConfigList theStartFormats;
  std::int32_t theSheetCount = 0;
  // EArgumentOutOfRangeException "Task index <n> out of range".
  struct TTaskIndexError {
    [[noreturn]] static void Raise(std::int32_t aIndex);
  };
  TZrIndexedList<std::unique_ptr<TTask>, TTaskIndexError> theTasks;
  std::unique_ptr<TKvJobStrategy> theStrategy;
  std::int32_t theState = jsIdle;
  bool theActive = false;
  bool theBreakSignaled = false;
  bool theFailed = false;
  std::string theFailureMessage;
  bool theFailureStopPending = false;
  bool theFinishNotificationPending = false;
  std::int32_t theSkippedTasks = 0;
  std::int32_t theFinishedTaskCount = 0;
  std::int32_t theRemovedFinishedTaskCount = 0;
  std::int32_t theRemovedFailedTaskCount = 0;
  std::string theRemovedTaskFailure;
  bool theOutOfMemory = false;
  std::uint64_t theRemovedFinishedCombinationCount = 0;
  std::vector<double> theRemovedFinishedTaskTimeSpans;  // days
  THighResTimer theLastTaskCleanupTs;
  THighResTimer theStartStamp;
  THighResTimer theEndStamp;
  std::int32_t theNextTaskNumber = 1;
  std::vector<TPendingFinish> thePendingFinishes;
  bool theProcessingFinishes = false;

  TZrMulticastEvent<TOnJobProgress> theOnJobProgress;
  TZrMulticastEvent<TOnNewTask> theOnNewTask;
  TZrMulticastEvent<TOnDeleteTask> theOnDeleteTask;
  TZrMulticastEvent<TOnTaskStart> theOnTaskStart;
  TZrMulticastEvent<TOnTaskFinish> theOnTaskFinish;
  TZrMulticastEvent<TOnTaskActivate> theOnTaskActivate;
  TZrMulticastEvent<TOnIndexChange> theOnIndexChange;
  TZrMulticastEvent<TOnStateChange> theOnStateChange;
  TZrMulticastEvent<TOnFinish> theOnFinish;
};

// The jobs of one optimisation, in creation order; owns them.
class TJobs {
 public:
  // The module version that Save writes and Load accepts.
  static constexpr std::uint16_t StreamVersion = 1;

  using TOnNewJob = void(TJobs* aJobs, TJob* aJob);
  using TOnDeleteJob = void(TJobs* aJobs, TJob* aJob);

  explicit TJobs(TOptimization* aOptimization = nullptr) : theOptimization(aOptimization) {}
  ~TJobs();
  TJobs(const TJobs&) = delete;
  TJobs& operator=(const TJobs&) = delete;

  TJob* CreateJob(const TTryConfig& aTryConfig);
  TJob* CreateJob(const TTryConfig& aTryConfig, const TKvJobStrategyRegistry* aRegistry);
  // A new job of the list holding a copy of aSource (TJob::Assign).
  TJob* CopyJob(const TJob& aSource);
  // Copies of the jobs of aOther replace the list's own. Exception "Cannot assign jobs while a destination job
  // is running" while one of the list's jobs runs.
  void Assign(const TJobs& aOther);
  // Every job (TJob::Save). Whether every job saved its whole content.
  bool Save(TZrBinaryStream& aStream) const;
  // Replaces the list by saved jobs. "Wrong module version!" for another version; "Failed to load job!" for a
  // job that cannot be read; a count the rest of the stream cannot hold, or a short read, raises. On any
  // failure the list stays as it was.
  void Load(TZrBinaryStream& aStream, const TTask::TStreamSheetMap& aSheetMap,
            const TTask::TStreamFormatMap& aFormatMap, const TTask::TStreamProjectMap& aProjectMap,
            const TTask::TStreamMaterialMap& aMaterialMap, const TTask::TStreamBandMap& aBandMap,
            const std::shared_ptr<IProject>& aDefProject);
  void EnumJobs(const std::function<void(TJob& aJob)>& aVisit);
  void RemapFormatsAndSheets(const std::map<std::int64_t, std::shared_ptr<IFormat>>& aFormatMap,
                             const std::map<std::int64_t, std::shared_ptr<ISheet>>& aSheetMap);
  void ResetCuts();
  std::int32_t Count() const { return theJobs.Count(); }
  TJob* GetItem(std::int32_t aIndex) const;
  std::int32_t IndexOf(const TJob* aJob) const;
  void Clear();

  void Stop();
  void Pause();
  void Resume();
  // Updates each job that needs it, in list order, and ends at the first job that reports its finish.
  void Update();
  void CheckLimits();
  // True while a thread-budget slot is free, the optimisation has not been told to stop, and either no task of the
  // list is running or one more stays within the running tasks that this thread can serve (the serial-load gauge).
  bool CanRunNewTask() const;
  // Tasks of every job that are working.
  std::int32_t WorkingTaskCount() const;
  // This thread served a task from aFrom to aTo (seconds of the list's clock): completed its attempt and prepared
  // the next, or started it.
  void NoteTaskService(double aFrom, double aTo);
  // Seconds on the clock that the list measures the thread's service with: the steady clock, unless another one
  // was set (a run measured on a clock of its own).
  double ClockS() const { return theClock ? theClock() : SteadyClockS(); }
  void SetClock(std::function<double()> aClock) { theClock = std::move(aClock); }
  static double SteadyClockS();
  TKvSerialLoadGauge& GetSerialLoad() { return theSerialLoad; }
  bool AllFinished() const;
  std::uint64_t GetCombinationCount() const;
  std::int32_t TaskCount() const;
  // From the last job to the first, in each from the last task to the first: the first 3-star task is activated
  // with its job. Whether one was found.
  bool SelectBestTask();
  // Deletes every task that is not the active one.
  void DeleteNotActiveTasks();
  void RemoveEmptyJobs();
  TOptimization* GetOptimization() const { return theOptimization; }

  TZrMulticastEvent<TOnNewJob>& OnNewJob() { return theOnNewJob; }
  TZrMulticastEvent<TOnDeleteJob>& OnDeleteJob() { return theOnDeleteJob; }
  // The events of every job, forwarded with the job as first argument.
  TZrMulticastEvent<TJob::TOnNewTask>& OnNewTask() { return theOnNewTask; }
  TZrMulticastEvent<TJob::TOnDeleteTask>& OnDeleteTask() { return theOnDeleteTask; }
  TZrMulticastEvent<TJob::TOnTaskFinish>& OnTaskFinish() { return theOnTaskFinish; }
  TZrMulticastEvent<TJob::TOnFinish>& OnJobFinish() { return theOnJobFinish; }

  // The active task (SelectBestTask); nullptr for none.
  TTask* GetActiveTask() const { return theActiveTask; }
  void ForgetTask(const TTask* aTask);

 private:
  TJob* AdoptJob(std::unique_ptr<TJob> aJob);

  // EArgumentOutOfRangeException "Job index <n> out of range".
  struct TJobIndexError {
    [[noreturn]] static void Raise(std::int32_t aIndex);
  };

  TOptimization* theOptimization = nullptr;
  TZrIndexedList<std::unique_ptr<TJob>, TJobIndexError> theJobs;
  TTask* theActiveTask = nullptr;
  // Written by the const CanRunNewTask as it observes the running tasks.
  mutable TKvSerialLoadGauge theSerialLoad;
  std::function<double()> theClock;
  TZrMulticastEvent<TOnNewJob> theOnNewJob;
  TZrMulticastEvent<TOnDeleteJob> theOnDeleteJob;
  TZrMulticastEvent<TJob::TOnNewTask> theOnNewTask;
  TZrMulticastEvent<TJob::TOnDeleteTask> theOnDeleteTask;
  TZrMulticastEvent<TJob::TOnTaskFinish> theOnTaskFinish;
  TZrMulticastEvent<TJob::TOnFinish> theOnJobFinish;
};
