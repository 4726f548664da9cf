// The job strategy: how one job spawns and reacts to its tasks. A strategy sees its job only through the host
// interface; the registry picks the strategy class for a try and applies the decorators to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Driver/uKvPieceConfigList.h"
#include "Driver/uTask.h"
#include "Settings/uTryConfigs.h"

class ISheets;
class TKvBestSolutionsStore;
class TUsedSheet;

// What a job offers its strategy. Every operation runs on the thread that owns the optimisation.
class TKvJobStrategyHost {
 public:
  virtual ~TKvJobStrategyHost() = default;

  // The job's try (the strategy may change it for the duration of a spawn, and must restore it).
  virtual TTryConfig& GetTryConfig() = 0;
  virtual const std::vector<std::int64_t>& GetStartSheets() const = 0;
  virtual const TKvPieceConfigList& GetStartFormats() const = 0;
  // Number of distinct ids among the start sheets.
  virtual std::int32_t GetSheetCount() const = 0;
  // The job's own stop signal.
  virtual bool GetBreakSignaled() const = 0;
  // The stop signal of the optimisation that runs the job (false without one), also while a limit of the run
  // has fallen due and the stop it gives is still to come.
  virtual bool GetOptimizationBreakSignaled() const = 0;
  // True when no task of the job is waiting or working.
  virtual bool AllTasksFinished() const = 0;
  virtual std::int32_t GetSkippedTasks() const = 0;
  virtual void IncSkippedTasks() = 0;
  virtual std::int32_t GetRemovedFinishedTaskCount() const = 0;
  // The stock repository the job's tasks use (nullptr when none is set): for ordering start sheets.
  virtual std::shared_ptr<ISheets> GetSheetsRepository() const = 0;
  // The optimisation's best-solutions store; nullptr when the job runs without an optimisation.
  virtual TKvBestSolutionsStore* GetBestSolutionsStore() = 0;

  // A new waiting task of the job (started later by RunMoreTasks), with the job's try, or aTryConfig, or as a
  // copy of aSource; null start lists mean the job's own (for the copy: the source's). Returns the task, owned by
  // the job.
  virtual TTask* SpawnTask(const std::vector<std::int64_t>& aStartSheets, const TKvPieceConfigList& aStartFormats) = 0;
  virtual TTask* SpawnTask(const TTryConfig& aTryConfig, const std::vector<std::int64_t>& aStartSheets,
                           const TKvPieceConfigList& aStartFormats, std::int32_t aDepth) = 0;
  virtual TTask* SpawnTask(const TTask& aSource, const std::vector<std::int64_t>* aStartSheets,
                           const TKvPieceConfigList* aStartFormats, std::int32_t aDepth) = 0;
  // As SpawnTask, but the task is not yet in the job: the caller owns it until RegisterTask.
  virtual std::unique_ptr<TTask> SpawnDetachedTask(const TTryConfig& aTryConfig,
                                                   const std::vector<std::int64_t>& aStartSheets,
                                                   const TKvPieceConfigList& aStartFormats, std::int32_t aDepth) = 0;
  virtual std::unique_ptr<TTask> SpawnDetachedTask(const TTask& aSource, const std::vector<std::int64_t>* aStartSheets,
                                                   const TKvPieceConfigList* aStartFormats, std::int32_t aDepth) = 0;
  // Adds a detached task to the job and announces it (the new-task observers may delete it again). Without
  // aForce the job refuses a task once it has been told to stop; a refused task is freed and nullptr returned.
  // With aForce the task is always taken. Returns the task while it is still in the job, else nullptr.
  virtual TTask* RegisterTask(std::unique_ptr<TTask> aTask, bool aForce) = 0;

  virtual std::int32_t TaskCount() const = 0;
  virtual TTask* GetTask(std::int32_t aIndex) const = 0;
  // Frees the task (stopping it first when it runs); the strategy's OnTaskRemoved is told. Unknown tasks are
  // ignored.
  virtual void DeleteTask(TTask* aTask) = 0;
  // -1 for a task that is not in the job.
  virtual std::int32_t IndexOfTask(const TTask* aTask) const = 0;
  // Starts waiting tasks while thread-budget slots are free; whether one was started.
  virtual bool RunMoreTasks() = 0;
  // The job's index in the job list (-1 outside one), and the index of the job a task belongs to.
  virtual std::int32_t JobIndex() const = 0;
  virtual std::int32_t JobIndexOfTask(const TTask* aTask) const = 0;
};

// The base of the strategies. A strategy class also provides the class-level operations
//   static std::string ClassName();
//   static bool Handles(const TTryConfig& aTryConfig);
//   static std::int32_t PreparationStepsFor(const TTryConfig& aTryConfig);
//   static std::int32_t Priority();            // lower comes first in the registry
// and a constructor from TKvJobStrategyHost&, so that JobStrategyClassOf<T>() can describe it.
class TKvJobStrategy {
 public:
  explicit TKvJobStrategy(TKvJobStrategyHost& aHost) : FHost(&aHost) {}
  virtual ~TKvJobStrategy() = default;
  TKvJobStrategy(const TKvJobStrategy&) = delete;
  TKvJobStrategy& operator=(const TKvJobStrategy&) = delete;

  // Spawns the first tasks (the job starts them afterwards).
  virtual void Start() = 0;
  // The job's progress in percent from the work done in whole tasks (each task 0..1, skipped and removed
  // finished tasks 1 each).
  virtual float ScaleProgress(float aRawWork) = 0;
  // A task of the job has finished (aState: the state it had when its clean-up began). Called once per task,
  // after the task's own call has returned; the strategy may spawn and delete tasks (but not aTask).
  virtual void OnTaskFinished(TTask* aTask, TTaskState aState) {
    (void)aTask;
    (void)aState;
  }
  // A task completed a sheet; the handler may set aDiscard or aRejected as the task's event allows.
  virtual void OnSheetComplete(TTask* aTask, TUsedSheet* aUsedSheet, bool& aDiscard, bool& aRejected) {
    (void)aTask;
    (void)aUsedSheet;
    (void)aDiscard;
    (void)aRejected;
  }
  // The task is about to leave the job (deleted or cleaned up); drop every reference to it.
  virtual void OnTaskRemoved(TTask* aTask) { (void)aTask; }
  virtual void Stop() {}

  TKvJobStrategyHost& Host() const { return *FHost; }

 protected:
  TKvJobStrategyHost* FHost;
};

// A strategy class as the registry keeps it.
struct TKvJobStrategyClass {
  std::string Name;
  std::function<bool(const TTryConfig&)> Handles;
  std::function<std::int32_t(const TTryConfig&)> PreparationStepsFor;
  std::function<std::int32_t()> Priority;
  std::function<std::unique_ptr<TKvJobStrategy>(TKvJobStrategyHost&)> Create;
};

template <class T>
TKvJobStrategyClass JobStrategyClassOf() {
  TKvJobStrategyClass lClass;
  lClass.Name = T::ClassName();
  lClass.Handles = [](const TTryConfig& aTryConfig) { return T::Handles(aTryConfig); };
  lClass.PreparationStepsFor = [](const TTryConfig& aTryConfig) { return T::PreparationStepsFor(aTryConfig); };
  lClass.Priority = [] { return T::Priority(); };
  lClass.Create = [](TKvJobStrategyHost& aHost) -> std::unique_ptr<TKvJobStrategy> {
    return std::make_unique<T>(aHost);
  };
  return lClass;
}

// A decorator gets the strategy built so far and may return a replacement (which then owns what it took from
// aStrategy); nullptr keeps aStrategy as it is.
using TKvJobStrategyDecorator = std::function<std::unique_ptr<TKvJobStrategy>(
    std::unique_ptr<TKvJobStrategy>& aStrategy, TKvJobStrategyHost& aHost, const TTryConfig& aTryConfig)>;

// The strategy classes ordered by priority and the decorators in registration order.
class TKvJobStrategyRegistry {
 public:
  TKvJobStrategyRegistry() = default;
  TKvJobStrategyRegistry(const TKvJobStrategyRegistry&) = delete;
  TKvJobStrategyRegistry& operator=(const TKvJobStrategyRegistry&) = delete;

  // The process's registry, created on first use with the built-in strategies: the genetic one (a try with the
  // olAI level), the simple one (every try) and the adaptive decorator. Registration belongs to the start-up.
  static TKvJobStrategyRegistry& Default();

  // Before the first class of higher priority: classes of equal priority keep their registration order.
  void RegisterStrategy(TKvJobStrategyClass aClass);
  void RegisterDecorator(TKvJobStrategyDecorator aDecorator);

  // The first class that handles the try; Exception "No job strategy handles the given try config!" for none.
  const TKvJobStrategyClass& SelectClass(const TTryConfig& aTryConfig) const;
  // An instance of the selected class for the host, then every decorator in order. A raising decorator frees
  // the strategy built so far and the exception passes on.
  std::unique_ptr<TKvJobStrategy> CreateStrategy(TKvJobStrategyHost& aHost, const TTryConfig& aTryConfig) const;
  // 0 for an inactive try, else the selected class's preparation steps.
  std::int32_t PreparationStepsFor(const TTryConfig& aTryConfig) const;

  const std::vector<TKvJobStrategyClass>& Classes() const { return theClasses; }

 private:
  std::vector<TKvJobStrategyClass> theClasses;
  std::vector<TKvJobStrategyDecorator> theDecorators;
};
