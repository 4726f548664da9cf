// The engine program's application object: owns one optimisation job at a time from its beginning to its end,
// loads the input into the kernel data module, runs the optimisation, writes the output and records the job.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "Base/uKvDefaultUnits.h"
#include "Json/uKvJsonText.h"
#include "Settings/uKvGlobalConfig.h"
#include "uHighResTimer.h"
#include "uNxSessionStats.h"

class TOptimization;
class TTask;
class TdmNxCommon;
class TNxWebSocketServer;
class TNxControlApi;
struct TNxServerOptions;

enum TNxEngineMode : std::uint8_t { mCmdLine = 0, mServer = 1 };

// The outcome of a job, by the numbers the job server sends to its clients.
enum TNxJobErrorCode : std::uint8_t {
  ecOK = 0,
  ecConfigParsingFailed = 3,
  ecInputParsingFailed = 4,
  ecNoActiveProfilesFound = 5,
  ecNoResultsFound = 6,
  ecUnexpectedException = 7,
};
// "ecOK", "ecConfigParsingFailed", ...; empty for a value outside the enumeration.
std::string NxJobErrorCodeName(TNxJobErrorCode aCode);

// The optimisation settings of a server job's request, with the command line's defaults for what it leaves out.
struct TNxJobParameters {
  bool AllowOverstock = false;
  std::int32_t MaxResultsPerMaterial = 2147483647;
  TBestSolutionCriterion Criterion = static_cast<TBestSolutionCriterion>(0);
  std::uint64_t MaxCombinations = 0;
  std::int32_t MaxTimeS = 0;  // 0: no time limit
};
// Reads them from an add-job request; raises EConvertError naming the member for one of the wrong type, a
// negative combination count or a time limit that is negative or not a whole number of seconds.
TNxJobParameters NxReadJobParameters(const TKvJson& aRequest);

class TNxEngine {
 public:
  using TOnNotify = std::function<void(TNxEngine& aSender)>;
  // Handlers may set aTerminated to stop the optimisation.
  using TOnProgress =
      std::function<void(TNxEngine& aSender, bool& aTerminated, std::int64_t aCombinationCount, float aProgress)>;
  using TOnIdle = std::function<void(TNxEngine& aSender, bool& aTerminated)>;
  // The optimisation's active task, or none.
  using TOnFinish = std::function<void(TNxEngine& aSender, TTask* aTask)>;
  using TOnException = std::function<void(TNxEngine& aSender, const std::exception& aException)>;

  // The session statistics are created here; their failure only leaves the engine without them.
  TNxEngine(std::uint16_t aSrvPort, TNxEngineMode aMode, std::string aSrvStorePath, std::string aSrvKeyPath,
            std::string aSrvCertPath);
  // Shuts the session statistics down (waiting in command-line mode, at most 2000 ms).
  ~TNxEngine();
  TNxEngine(const TNxEngine&) = delete;
  TNxEngine& operator=(const TNxEngine&) = delete;

  // Bracket one job. EndJob records it (outcome, error code, times) and hands a copy to the session statistics;
  // it does nothing while no job is active. Neither raises.
  void BeginJob() noexcept;
  void EndJob(TNxJobErrorCode aErrorCode, bool aCanceled) noexcept;

  // Clears the optimisation and the five input repositories of the kernel data module.
  void ResetInput();
  // Loads the devices, veneers, materials, stock and pieces of the input into the kernel data module (after
  // ResetInput); the loaders' failures pass on. While a job is active the job's input figures are filled.
  bool LoadInput(const TKvJson& aData);
  bool LoadInput(const std::string& aFileName);

  // The command-line optimisation: runs the optimisation of the kernel data module with these options until it
  // ends, reaches a limit or is stopped, then keeps only its best task. 0 means no limit.
  void RunOptimization(bool aAllowUseMoreThanAvailable, std::int32_t aMaxResultsPerMaterial, std::int32_t aMaxTimeS,
                       std::uint64_t aMaxCombs, TBestSolutionCriterion aBestSolutionCriterion);

  // The output JSON of aTask (or only the header without one), into aData or a file (standard output for an
  // empty name).
  void SaveOutput(TTask* aTask, TKvJson& aData, const TDefaultUnits& aDefUnits) const;
  bool SaveOutput(TTask* aTask, const std::string& aFileName, const TDefaultUnits& aDefUnits) const;

  // A fresh configuration for each server job, made as the server's start-up configuration was made: a job's
  // "config" then changes only its own configuration. Without a factory jobs share the global configuration.
  using TConfigFactory = std::function<std::unique_ptr<TKvGlobalConfig>()>;
  void SetJobConfigFactory(TConfigFactory aFactory) { theJobConfigFactory = std::move(aFactory); }
  // Message size cap and timers of the job server; the port, paths and the rest at their defaults.
  void SetServerOptions(const TNxServerOptions& aOptions);

  // The server loop: starts the job server and runs its queued jobs one after another until Terminate. An
  // exception that ends the loop goes to OnException, or on when that is not assigned.
  void Run();
  // The job server while Run runs, else none.
  TNxWebSocketServer* GetServer() const { return theServer; }

  // Asks a running optimisation to stop at its next polling pass. Safe from any thread.
  void Terminate() { theTerminated.store(true, std::memory_order_relaxed); }
  bool GetTerminated() const { return theTerminated.load(std::memory_order_relaxed); }

  // The optimisation's active task after RunOptimization; none when it found no result (also when its best
  // task holds no used sheet).
  TTask* GetActiveTask() const;

  // The cause when every task of the last optimisation failed (an unknown algorithm, an exception of a task), so
  // that the run ended without a result for that reason; empty when at least one task ended normally.
  const std::string& GetOptimizationFailure() const { return theOptimizationFailure; }

  const TNxJobStats& GetJobStats() const { return theJobStats; }
  bool GetJobActive() const { return theJobActive; }
  const std::string& GetApplicationVersion() const { return theApplicationVersion; }
  TNxEngineMode GetMode() const { return theMode; }
  std::int64_t GetOptimizationIndex() const { return theOptimizationIndex; }
  // End of the last optimisation (day count, UTC; 0 before the first) and its duration.
  double GetOptimizationDate() const { return theOptimizationDate; }
  std::int64_t GetOptimizationTimeMs() const { return theOptimizationTimeMs; }
  // Milliseconds since the last optimisation began.
  std::int64_t GetOptimizationElapsedMs() const { return theOptimizationStart.GetDiffFromNowMs(); }
  // Combinations tried by the last optimisation, and its progress in percent (the mean of its jobs').
  std::int64_t GetCombinationCount() const;
  float GetProgress() const;
  TNxSessionStats* GetStats() const { return theStats.get(); }

  TOnNotify OnStart;
  TOnNotify OnProcess;
  TOnProgress OnProgress;
  TOnIdle OnIdle;
  TOnFinish OnFinish;
  TOnException OnException;

 private:
  void ExecuteOptimization(bool aAllowUseMoreThanAvailable, std::int32_t aMaxResultsPerMaterial, std::int32_t aMaxTimeS,
                           std::uint64_t aMaxCombs, TBestSolutionCriterion aBestSolutionCriterion);
  // The optimisation of the kernel data module, created on first use.
  // Runs the server's active job; true when results were sent, else the code and description of the failure.
  bool RunServerJob(TNxWebSocketServer& aServer, TNxJobErrorCode& aErrorCode, std::string& aErrorDesc);
  TOptimization& Optimization();
  void ClearOptimization();
  void FillInputFigures() noexcept;
  void FillResultFigures() noexcept;
  static TdmNxCommon& Module();

  std::int64_t theOptimizationIndex = 0;
  std::atomic<bool> theTerminated{false};
  std::unique_ptr<TNxSessionStats> theStats;
  std::unique_ptr<TOptimization> theOptimization;
  TNxJobStats theJobStats;
  THighResTimer theJobStartedTicks;
  bool theJobActive = false;
  std::string theApplicationVersion;
  TNxEngineMode theMode;
  double theOptimizationDate = 0;
  std::int64_t theOptimizationTimeMs = 0;
  std::string theOptimizationFailure;
  THighResTimer theOptimizationStart;
  std::uint16_t theSrvPort;
  std::string theSrvCertPath;
  std::string theSrvKeyPath;
  std::string theSrvStorePath;
  std::unique_ptr<TNxServerOptions> theServerOptions;
  TConfigFactory theJobConfigFactory;
  TNxWebSocketServer* theServer = nullptr;
  // The control interface while Run runs (when it could be created), else none.
  TNxControlApi* theControl = nullptr;
};
