/*
 * Turns pieces, stock and materials given as JSON into an optimised layout and a JSON result,
 * either for a caller that invokes the steps itself or in a loop that takes jobs from a WebSocket
 * server. Data passes through the kernel module dmNxCommon: LoadInput fills it,
 * ExecuteOptimization runs a TOptimization bound to it and leaves the best task active, and
 * SaveOutput writes that task. Run repeats these steps for each server job and swaps the global
 * configuration around them. BeginJob and EndJob bracket a job's statistics, and the figures are
 * collected only between the two. Progress, cancellation and control messages are polled from the
 * calling thread, so the loops have to keep turning.
 */
#include "uNxEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "Driver/uDmNxCommon.h"
#include "Driver/uOptimization.h"
#include "Driver/uTask.h"
#include "Input/uKvInputJson.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Lists/uIMaterials.h"
#include "Interfaces/Lists/uISheets.h"
#include "Interfaces/Lists/uIStandardSheets.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uISheet.h"
#include "Json/uKvJsonCommon.h"
#include "Json/uKvJsonReader.h"
#include "Layout/uUsedSheets.h"
#include "Settings/uTryConfigs.h"
#include "uNxConfigLoader.h"
#include "uNxControlApi.h"
#include "uNxOutput.h"
#include "uNxServer.h"
#include "uNxTaskOutput.h"
#include "uZrApplication.h"
#include "uZrExceptions.h"

// A value outside the listed codes gives an empty string. There is no default label, so a compiler
// that checks switches over enums can point out a code added without a name.
std::string NxJobErrorCodeName(TNxJobErrorCode aCode) {
  switch (aCode) {
    case ecOK: return "ecOK";
    case ecConfigParsingFailed: return "ecConfigParsingFailed";
    case ecInputParsingFailed: return "ecInputParsingFailed";
    case ecNoActiveProfilesFound: return "ecNoActiveProfilesFound";
    case ecNoResultsFound: return "ecNoResultsFound";
    case ecUnexpectedException: return "ecUnexpectedException";
  }
  return {};
}

TNxEngine::TNxEngine(std::uint16_t aSrvPort, TNxEngineMode aMode, std::string aSrvStorePath, std::string aSrvKeyPath,
                     std::string aSrvCertPath)
    : theMode(aMode),
      theSrvPort(aSrvPort),
      theSrvCertPath(std::move(aSrvCertPath)),
      theSrvKeyPath(std::move(aSrvKeyPath)),
      theSrvStorePath(std::move(aSrvStorePath)) {
  const TZrApplication& lApp = ZrApplication();
  theApplicationVersion =
      fmt::format("{}.{}.{}.{}", lApp.VersionMajor(), lApp.VersionMinor(), lApp.VersionRelease(), lApp.VersionBuild());
  // Statistics are kept and sent only when allowed and given an endpoint; otherwise an inactive object that
  // touches no file and no socket.
  try {
    const TKvGlobalConfig* lConfig = KvGlobalConfig();
    if (lConfig != nullptr && lConfig->GetStats()->AllowSessionStats && !lConfig->GetStats()->Endpoint.empty()) {
      TNxStatsOptions lOptions;
      lOptions.Endpoint = lConfig->GetStats()->Endpoint;
      lOptions.Directory = ZrApplication().DataPath();
      theStats = std::make_unique<TNxSessionStats>(std::move(lOptions));
    } else {
      theStats = std::make_unique<TNxSessionStats>();
    }
  } catch (...) {
    // A failure while setting up statistics does not stop the engine from being built. It leaves
    // theStats null, which is why EndJob and the destructor test the pointer before they use it.
    theStats.reset();
  }
}

// Keeps a copy that Run reads when it starts the server, so a call made while the server runs has
// no effect on it.
void TNxEngine::SetServerOptions(const TNxServerOptions& aOptions) {
  theServerOptions = std::make_unique<TNxServerOptions>(aOptions);
}

TNxEngine::~TNxEngine() {
  if (theStats) theStats->Shutdown(theMode == mCmdLine, 2000);
}

TdmNxCommon& TNxEngine::Module() {
  // The global pointer is looked up on each call, so a module that was replaced is picked up at
  // once. Callers can use the reference without a null test because a missing module raises here.
  if (dmNxCommon == nullptr) throw EInvalidOpException("The kernel data module does not exist!");
  return *dmNxCommon;
}

// Wipes what the previous job left, so that an early failure cannot report old figures or times.
// The active flag and the start time are set outside the try block: even when filling the record
// fails, EndJob still runs for this job.
void TNxEngine::BeginJob() noexcept {
  theJobActive = true;
  theJobStartedTicks.Update();
  theOptimizationDate = 0;
  theOptimizationTimeMs = 0;
  theJobStats = TNxJobStats{};
  try {
    theJobStats.RecordId = TNxSessionStats::NewId();
    theJobStats.ApplicationVersion = theApplicationVersion;
    theJobStats.Mode = static_cast<std::uint8_t>(theMode);
    theJobStats.StartedAt = TNxSessionStats::UtcNow();
  } catch (...) {
  }
}

void TNxEngine::EndJob(TNxJobErrorCode aErrorCode, bool aCanceled) noexcept {
  // A second call for the same job, or one without BeginJob, does nothing, so one job is queued at
  // most once.
  if (!theJobActive) return;
  theJobActive = false;
  try {
    theJobStats.EndedAt = TNxSessionStats::UtcNow();
    theJobStats.ProcessingTimeMs = theJobStartedTicks.GetDiffFromNowMs();
    theJobStats.OptimizationTimeMs = theOptimizationTimeMs;
    theJobStats.ErrorCode = NxJobErrorCodeName(aErrorCode);
    // The order of the tests decides the outcome: a cancelled job that also found nothing is
    // recorded as "canceled", not "no_result". The error code alone does not make a success; ecOK
    // without collected result figures is still recorded as "no_result".
    if (aCanceled || GetTerminated())
      theJobStats.Outcome = "canceled";
    else if (aErrorCode == ecNoResultsFound)
      theJobStats.Outcome = "no_result";
    else if (aErrorCode != ecOK)
      theJobStats.Outcome = "failure";
    else
      theJobStats.Outcome = theJobStats.ResultKnown ? "success" : "no_result";
    if (theStats) theStats->Enqueue(theJobStats);
  } catch (...) {
  }
}

// Positions count the entries and quantities add up their amounts: two formats with quantities 3
// and 5 give PiecePositions 2 and PieceQuantity 8. InputKnown is set last, so it is true only when
// the whole collection went through.
void TNxEngine::FillInputFigures() noexcept {
  if (!theJobActive) return;
  try {
    TdmNxCommon& lModule = Module();
    const auto& lFormats = lModule.Formats();
    const auto& lSheets = lModule.Sheets();
    const auto& lMaterials = lModule.Materials();
    TNxJobStats& s = theJobStats;
    s.PiecePositions = lFormats->GetCount();
    s.StockPositions = lSheets->GetCount();
    s.PieceQuantity = 0;
    for (std::int32_t i = 0; i < lFormats->GetCount(); ++i) s.PieceQuantity += lFormats->GetItems(i)->GetQuantity();
    s.StockQuantity = 0;
    for (std::int32_t i = 0; i < lSheets->GetCount(); ++i) s.StockQuantity += lSheets->GetItems(i)->GetQuantity();
    s.StandardStockPositions = 0;
    for (std::int32_t i = 0; i < lMaterials->GetCount(); ++i)
      if (const auto lStandard = lMaterials->GetItems(i)->GetStandardSheets())
        s.StandardStockPositions += lStandard->Count();
    s.InputKnown = true;
  } catch (...) {
    theJobStats.InputKnown = false;
  }
}

void TNxEngine::FillResultFigures() noexcept {
  if (!theJobActive) return;
  try {
    // Stored before the test for a result, so the number of combinations tried is recorded also
    // for a run that ended without a usable task.
    theJobStats.CombinationCount = GetCombinationCount();
    TTask* lTask = GetActiveTask();
    if (lTask == nullptr) return;
    TNxTaskOutput lOutput(*lTask);
    const TNxResultFigures lFigures = TNxResultFigures::Collect(lOutput);
    // The totals become double before the division, so fractions survive. With the scales used
    // below, a 1D total of 250 is stored as 2.5 and a 2D total of 25000 also as 2.5; the 2D scale
    // is the square of the 1D one.
    const auto lYield = [](const TNxKindFigures& aFigures, double aScale) {
      return TNxYieldStats{static_cast<double>(aFigures.Total) / aScale, static_cast<double>(aFigures.Used) / aScale,
                           static_cast<double>(aFigures.Wasted) / aScale,
                           static_cast<double>(aFigures.Recyclable) / aScale};
    };
    theJobStats.Yield1D = lYield(lFigures.Figures1D, 100.0);
    theJobStats.Yield2D = lYield(lFigures.Figures2D, 10000.0);
    theJobStats.UsedStockQuantity = lFigures.UsedStockQuantity;
    theJobStats.PlacedPieceQuantity = lFigures.PlacedPieceQuantity;
    theJobStats.ResultKnown = true;
  } catch (...) {
    theJobStats.ResultKnown = false;
  }
}

void TNxEngine::ResetInput() {
  TdmNxCommon& lModule = Module();
  // The optimisation is cleared while the input it was configured from still exists; only then is
  // the input itself emptied.
  ClearOptimization();
  TKvInputJson::ClearInput(lModule);
}

// Failure is reported by the exception, which is passed on after the input figures are marked
// unknown; the result is true whenever the call returns. The overload for a file name follows the
// same rule.
bool TNxEngine::LoadInput(const TKvJson& aData) {
  try {
    TKvInputJson::LoadInput(Module(), aData);
  } catch (...) {
    theJobStats.InputKnown = false;
    throw;
  }
  FillInputFigures();
  return true;
}

bool TNxEngine::LoadInput(const std::string& aFileName) {
  try {
    TKvInputJson::LoadInput(Module(), aFileName);
  } catch (...) {
    theJobStats.InputKnown = false;
    throw;
  }
  FillInputFigures();
  return true;
}

// Failed tasks do not surface as an exception from here: ExecuteOptimization keeps their message
// in theOptimizationFailure, and a run without a usable result leaves GetActiveTask null.
void TNxEngine::RunOptimization(bool aAllowUseMoreThanAvailable, std::int32_t aMaxResultsPerMaterial,
                                std::int32_t aMaxTimeS, std::uint64_t aMaxCombs,
                                TBestSolutionCriterion aBestSolutionCriterion) {
  ExecuteOptimization(aAllowUseMoreThanAvailable, aMaxResultsPerMaterial, aMaxTimeS, aMaxCombs, aBestSolutionCriterion);
}

void TNxEngine::SaveOutput(TTask* aTask, TKvJson& aData, const TDefaultUnits& aDefUnits) const {
  // Tests dmNxCommon directly instead of calling Module, so writing an output does not raise when
  // the module is gone. The header borrows the formats by raw pointer, so they must stay alive
  // until the save returns.
  const TNxOutputHeader lHeader{theApplicationVersion, theOptimizationDate, theOptimizationTimeMs,
                                dmNxCommon ? dmNxCommon->Formats().get() : nullptr};
  // Without a task an output is still written, made from the header alone.
  if (aTask == nullptr) {
    TNxOutput::SaveOutput(nullptr, aData, lHeader, aDefUnits);
    return;
  }
  TNxTaskOutput lOutput(*aTask);
  TNxOutput::SaveOutput(&lOutput, aData, lHeader, aDefUnits);
}

bool TNxEngine::SaveOutput(TTask* aTask, const std::string& aFileName, const TDefaultUnits& aDefUnits) const {
  const TNxOutputHeader lHeader{theApplicationVersion, theOptimizationDate, theOptimizationTimeMs,
                                dmNxCommon ? dmNxCommon->Formats().get() : nullptr};
  if (aTask == nullptr) return TNxOutput::SaveOutput(nullptr, aFileName, lHeader, aDefUnits);
  TNxTaskOutput lOutput(*aTask);
  return TNxOutput::SaveOutput(&lOutput, aFileName, lHeader, aDefUnits);
}

// ---- The optimisation of the kernel data module ----

namespace {

// The failure of the first failed task when no task of aJobs ended normally, else empty. A job that failed
// before it had a task counts as one failed task; so do the failed tasks that a job has already removed.
std::string EveryTaskFailure(const TJobs& aJobs) {
  // Both counters include the tasks a job has already removed. With two removed tasks that both
  // failed and one remaining task that failed, lTasks and lFailed are both 3 and the first message
  // is returned; had the remaining task ended normally, lFailed would be 2 and the result empty.
  std::int64_t lTasks = 0;
  std::int64_t lFailed = 0;
  std::string lFirst;
  const auto lFailure = [&](const std::string& aMessage) {
    ++lFailed;
    // An empty message is replaced by a text because callers read an empty result as "not
    // everything failed".
    if (lFirst.empty()) lFirst = aMessage.empty() ? std::string("Unknown failure") : aMessage;
  };
  for (std::int32_t i = 0; i < aJobs.Count(); ++i) {
    TJob& lJob = *aJobs.GetItem(i);
    lTasks += lJob.GetRemovedFinishedTaskCount();
    if (lJob.GetRemovedFailedTaskCount() > 0) {
      lFailure(lJob.GetRemovedTaskFailure());
      // lFailure has already counted one of them: three removed failures add 1 there and 2 here.
      lFailed += lJob.GetRemovedFailedTaskCount() - 1;
    }
    if (lJob.TaskCount() == 0 && lJob.GetFailed()) {
      ++lTasks;
      lFailure(lJob.GetFailureMessage());
    }
    lJob.EnumTasks([&](TTask& aTask) {
      ++lTasks;
      if (aTask.GetFailed()) lFailure(aTask.GetFailureMessage());
    });
  }
  return lTasks > 0 && lFailed == lTasks ? lFirst : std::string();
}

// The cause a task that ran out of memory failed with, when one did (its job then started no other task); empty
// otherwise.
std::string OutOfMemoryFailure(const TJobs& aJobs) {
  for (std::int32_t i = 0; i < aJobs.Count(); ++i) {
    TJob& lJob = *aJobs.GetItem(i);
    // The first job that ran out of memory decides the result. Its removed tasks are asked for a
    // cause first, then the tasks it still holds, and a fixed text stands in when neither has one,
    // so an empty result means that no job ran out of memory.
    if (!lJob.GetOutOfMemory()) continue;
    std::string lCause = lJob.GetRemovedTaskFailure();
    lJob.EnumTasks([&](TTask& aTask) {
      if (lCause.empty() && aTask.GetFailed() && aTask.GetOutOfMemory()) lCause = aTask.GetFailureMessage();
    });
    return lCause.empty() ? std::string("Out of memory") : lCause;
  }
  return std::string();
}

}  // namespace

TOptimization& TNxEngine::Optimization() {
  TdmNxCommon& lModule = Module();
  // A new kernel data module gets an optimisation of its own.
  if (!theOptimization || &theOptimization->Module() != &lModule) {
    // The old optimisation is destroyed before the new one is built, so the two do not exist side
    // by side.
    theOptimization.reset();
    theOptimization = std::make_unique<TOptimization>(lModule);
  }
  return *theOptimization;
}

void TNxEngine::ClearOptimization() {
  if (theOptimization) theOptimization->Clear();
}

TTask* TNxEngine::GetActiveTask() const {
  TTask* lTask = theOptimization ? theOptimization->GetJobs().GetActiveTask() : nullptr;
  // A task that cut nothing (no pieces to place) is no result.
  return lTask && lTask->GetUsedSheets().Count() > 0 ? lTask : nullptr;
}

std::int64_t TNxEngine::GetCombinationCount() const {
  return theOptimization ? static_cast<std::int64_t>(theOptimization->GetJobs().GetCombinationCount()) : 0;
}

float TNxEngine::GetProgress() const {
  if (!theOptimization) return 0;
  const TJobs& lJobs = theOptimization->GetJobs();
  // Avoids a division by zero before any job exists. Below, each job has the same weight whatever
  // its size: two jobs at 40 and 80 give 60.
  if (lJobs.Count() == 0) return 0;
  double lSum = 0;
  for (std::int32_t i = 0; i < lJobs.Count(); ++i) lSum += lJobs.GetItem(i)->GetProgress();
  return static_cast<float>(lSum / lJobs.Count());
}

// Blocks until the run has ended, then leaves at most the chosen task in place for GetActiveTask.
// Raises when the kernel module or the global configuration is missing; failures of the tasks
// themselves end up in theOptimizationFailure.
void TNxEngine::ExecuteOptimization(bool aAllowUseMoreThanAvailable, std::int32_t aMaxResultsPerMaterial,
                                    std::int32_t aMaxTimeS, std::uint64_t aMaxCombs,
                                    TBestSolutionCriterion aBestSolutionCriterion) {
  TOptimization& lOptimization = Optimization();
  theOptimizationStart.Update();
  theOptimizationDate = 0;
  theOptimizationTimeMs = 0;
  theOptimizationFailure.clear();
  theJobStats.OptimizationStarted = true;
  if (OnStart) OnStart(*this);

  TKvGlobalConfig* lConfig = KvGlobalConfig();
  if (lConfig == nullptr) throw EInvalidOpException("The global configuration does not exist!");
  lConfig->GetResults()->BestSolutionCriterion = aBestSolutionCriterion;
  // The limit is kept as a signed count: a larger value is no limit that a run can reach.
  lOptimization.SetMaxCombs(static_cast<std::int64_t>(
      std::min<std::uint64_t>(aMaxCombs, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))));
  lOptimization.SetMaxTimeS(aMaxTimeS < 0 ? 0 : aMaxTimeS);
  lOptimization.ConfigureInput(aAllowUseMoreThanAvailable, aMaxResultsPerMaterial);

  // Sleeps of a millisecond are that precise here: there is no timer resolution to raise.
  ++theOptimizationIndex;
  // Shapes are saved only when a store folder is set. They are filed under the id of the active
  // server job, or without a server under the engine's own run counter, which was raised just
  // above so that successive runs differ.
  if (!theSrvStorePath.empty())
    TNxOutput::SaveShapes(*Module().Formats(), theSrvStorePath,
                          theServer ? theServer->GetActiveJobId() : theOptimizationIndex);

  // An interrupt or a cancelled job also stops the steps that prepare the run, not only the loop below.
  lOptimization.SetStopQuery(
      [this] { return GetTerminated() || (theServer && theServer->GetActiveJobState() == sCanceled); });
  lOptimization.Start();
  // These hold the values of the last report, not of the last pass, so a change seen too early to
  // be reported still counts as a change later.
  float lLastProgress = 0;
  std::int64_t lLastCombinations = 0;
  double lLastNote = 0;
  THighResTimer lLastReport(true);
  // Brings two ways of stopping together: a callback that set its flag and a termination requested
  // elsewhere. Terminate marks the whole engine, so in server mode the loop in Run ends too. The
  // test of the break signal keeps Stop from being repeated in each pass while the tasks wind
  // down.
  const auto lStopWhenAsked = [&](bool aTerminated) {
    if (aTerminated) Terminate();
    if (GetTerminated() && !lOptimization.GetBreakSignaled()) lOptimization.Stop();
  };
  // Stop only asks for the end. The loop goes on updating until the optimisation is no longer in
  // progress, so the evaluation below meets finished work.
  while (lOptimization.GetInProgress()) {
    lOptimization.Update();
    lOptimization.CheckLimits();
    if (OnProcess) OnProcess(*this);
    // A certificate reload does not wait for the end of a long job.
    if (theControl) theControl->Work();
    const float lProgress = GetProgress();
    const std::int64_t lCombinations = GetCombinationCount();
    const double lNote = lOptimization.GetBestSolutionsStore().GetBestNote();
    bool lTerminated = GetTerminated();
    // A report needs both a changed value and a full second since the last one. A change after 300
    // ms goes to OnIdle instead and is reported in the first pass at 1000 ms or later, if the
    // value still differs.
    if ((lProgress != lLastProgress || lCombinations != lLastCombinations || lNote != lLastNote) &&
        lLastReport.GetDiffFromNowMs() >= 1000) {
      if (theServer) theServer->UpdateJobProgress(lNote, lCombinations, lProgress);
      if (OnProgress) OnProgress(*this, lTerminated, lCombinations, lProgress);
      lLastProgress = lProgress;
      lLastCombinations = lCombinations;
      lLastNote = lNote;
      lLastReport.Update();
    } else if (OnIdle) {
      OnIdle(*this, lTerminated);
    }
    lStopWhenAsked(lTerminated);
    // A cancelled job stops its optimisation, not the server.
    if (theServer && theServer->GetActiveJobState() == sCanceled && !lOptimization.GetBreakSignaled())
      lOptimization.Stop();
    THighResTimer::SleepMs(1);
  }
  // The optimisation object is kept for later runs, so the query is taken away once this run is
  // over and the steps below work without it.
  lOptimization.SetStopQuery(nullptr);

  // What failed must be read before the failed tasks are deleted with the others that are not active.
  theOptimizationFailure = GetTerminated() ? std::string() : EveryTaskFailure(lOptimization.GetJobs());
  // After a termination both failure texts stay empty, so an interrupted run is not presented as a
  // failed one.
  const std::string lOutOfMemory = GetTerminated() ? std::string() : OutOfMemoryFailure(lOptimization.GetJobs());
  // The ranks as the finished tasks stand now, whether or not they were marked when they finished.
  lOptimization.MarkTasks();
  lOptimization.SelectBestTask();
  // A run that ran out of memory stopped its other tasks: without any result it failed, with that cause.
  if (theOptimizationFailure.empty() && !lOutOfMemory.empty() && GetActiveTask() == nullptr)
    theOptimizationFailure = lOutOfMemory;
  // Has to follow the selection, since it deletes every task but the active one. Jobs left without
  // tasks by this are removed in the next step.
  lOptimization.DeleteNotActiveTasks();
  lOptimization.RemoveEmptyJobs();
  theOptimizationDate = TNxSessionStats::UtcNow();
  // Measured from the top of this method, so the time includes preparing the input and clearing
  // away the tasks, not just the search.
  theOptimizationTimeMs = theOptimizationStart.GetDiffFromNowMs();
  // Reads the active task, so it must come after the selection, and it must come before OnFinish
  // if the handler is to find the figures in place.
  FillResultFigures();
  if (OnFinish) OnFinish(*this, GetActiveTask());
}

// ---- Server mode ----

namespace {

// The job's own configuration as the global one while the job runs; the previous one comes back after.
class TJobConfigScope {
 public:
  // thePrevious is declared first and therefore read before the swap. With a null configuration
  // the scope changes nothing and the current one stays in force.
  explicit TJobConfigScope(std::unique_ptr<TKvGlobalConfig> aConfig)
      : thePrevious(KvGlobalConfig()), theConfig(std::move(aConfig)) {
    if (theConfig) SetKvGlobalConfig(theConfig.get());
  }
  ~TJobConfigScope() {
    // The body of a destructor runs before its members are destroyed, so the global pointer is
    // back on the previous configuration before the job's own is deleted.
    if (theConfig) SetKvGlobalConfig(thePrevious);
  }
  TJobConfigScope(const TJobConfigScope&) = delete;
  TJobConfigScope& operator=(const TJobConfigScope&) = delete;

 private:
  TKvGlobalConfig* thePrevious;
  std::unique_ptr<TKvGlobalConfig> theConfig;
};

// Clears the engine's server pointer however Run ends.
class TServerScope {
 public:
  TServerScope(TNxWebSocketServer*& aSlot, std::unique_ptr<TNxWebSocketServer> aServer)
      : theSlot(aSlot), theServer(std::move(aServer)) {
    theSlot = theServer.get();
  }
  // The slot is emptied before theServer is destroyed, so code that tests the engine's pointer
  // while the server shuts down already finds null.
  ~TServerScope() { theSlot = nullptr; }
  TServerScope(const TServerScope&) = delete;
  TServerScope& operator=(const TServerScope&) = delete;

  TNxWebSocketServer& Server() const { return *theServer; }

 private:
  TNxWebSocketServer*& theSlot;
  std::unique_ptr<TNxWebSocketServer> theServer;
};

// The server's own input limits bound every job: a job's configuration may lower them, never raise them.
void KeepServerInputLimits(const TInternals& aServer, TInternals& aJob, std::int64_t aJobId) {
  // With a server limit of 1000, a job's 5000 is cut to 1000 with a warning, while 200 stays as it
  // is. The lambda is generic so that limits of different number types can share it.
  const auto lKeep = [aJobId](const char* aName, auto aLimit, auto& aValue) {
    if (aValue <= aLimit) return;
    ZrApplication().Log().Warning("Job {}: internals.{} {} is above the server's limit of {}, which applies.", aJobId,
                                  aName, aValue, aLimit);
    aValue = aLimit;
  };
  lKeep("maxInputSize", aServer.MaxInputSize, aJob.MaxInputSize);
  lKeep("maxInputDepth", aServer.MaxInputDepth, aJob.MaxInputDepth);
  lKeep("maxTotalPieceQuantity", aServer.MaxTotalPieceQuantity, aJob.MaxTotalPieceQuantity);
  lKeep("maxRunningTaskPieces", aServer.MaxRunningTaskPieces, aJob.MaxRunningTaskPieces);
}

}  // namespace

TNxJobParameters NxReadJobParameters(const TKvJson& aRequest) {
  TNxJobParameters lParameters;
  // Read as a signed number so that a negative count can be refused; cast directly, -1 would turn
  // into 18446744073709551615.
  std::int64_t lMaxCombinations = 0;
  double lMaxTime = 0;
  TJsonSettingsReader::ReadSetting(aRequest, "allowOverstock", lParameters.AllowOverstock);
  TJsonSettingsReader::ReadSetting(aRequest, "maxResultsPerMaterial", lParameters.MaxResultsPerMaterial);
  TKvJsonCommon::ReadEnumSetting(aRequest, "bestSolutionCriterion", lParameters.Criterion);
  TJsonSettingsReader::ReadSetting(aRequest, "maxCombinations", lMaxCombinations);
  if (lMaxCombinations < 0) throw EConvertError("maxCombinations: expected a count of 0 or more.");
  lParameters.MaxCombinations = static_cast<std::uint64_t>(lMaxCombinations);
  TJsonSettingsReader::ReadTime(aRequest, "maxTime", KvDefaultUnits.Time, lMaxTime);
  // The limit counts whole seconds: a part of a second is refused rather than rounded to another limit.
  if (lMaxTime < 0 || std::fabs(lMaxTime - std::round(lMaxTime)) > 1e-6)
    throw EConvertError("maxTime: expected a whole number of seconds, 0 or more.");
  // 90.0000004 passes the tolerance above and becomes 90, while 1.5 has been refused. The upper
  // bound is compared as a double before the cast, because converting a double that does not fit
  // the integer is undefined: 3000000000 becomes 2147483647.
  const double lSeconds = std::round(lMaxTime);
  lParameters.MaxTimeS = lSeconds >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(lSeconds);
  return lParameters;
}

// Works in stages: configuration, input, run, output. A stage that fails sets its code and text
// and returns false, and the later stages are skipped; true means that the results were handed to
// the server. Standard exceptions not derived from Exception pass through to Run, which ends the
// job.
bool TNxEngine::RunServerJob(TNxWebSocketServer& aServer, TNxJobErrorCode& aErrorCode, std::string& aErrorDesc) {
  std::optional<TKvJson> lMessage = aServer.TakeActiveJobMsg();
  // A missing message is handled like an empty request, so the job runs through the same checks
  // with neither configuration nor input of its own.
  if (!lMessage) lMessage = TKvJson::object();
  TKvGlobalConfig* lConfig = KvGlobalConfig();
  if (lConfig == nullptr) throw EInvalidOpException("The global configuration does not exist!");

  // The folder settings are the server's own: a job's configuration brings only its tries and internals.
  try {
    const auto lData = lMessage->find("config");
    if (lData != lMessage->end() && lData->is_object()) {
      // Must be a copy: Load writes into the same object, and the limits have to be compared with
      // the values from before. They are put back before any input is loaded, so the input is read
      // under the limits that apply.
      const TInternals lServer = *lConfig->GetInternals();
      TNxConfigLoader::Load(*lData, *lConfig, {cpProfiles, cpInternals});
      KeepServerInputLimits(lServer, *lConfig->GetInternals(), aServer.GetActiveJobId());
    }
  } catch (const Exception& e) {
    aErrorCode = ecConfigParsingFailed;
    aErrorDesc = e.Message();
    return false;
  }
  // Default tries are added only when there are none at all. A configuration with three tries that
  // are all inactive is left alone and ends in the error below.
  if (lConfig->GetTryConfigs()->Count() == 0) lConfig->AddDefaultTryConfigs(*lConfig->GetTryConfigs());
  if (lConfig->GetTryConfigs()->ActiveCount() == 0) {
    aErrorCode = ecNoActiveProfilesFound;
    aErrorDesc = "No active config profiles found!";
    return false;
  }

  try {
    // Done even when the request has no input, so that pieces of an earlier job cannot slip into
    // this one if clearing up after that job failed.
    ResetInput();
    const auto lInput = lMessage->find("input");
    if (lInput != lMessage->end() && lInput->is_object()) LoadInput(*lInput);
  } catch (const Exception& e) {
    aErrorCode = ecInputParsingFailed;
    aErrorDesc = e.Message();
    return false;
  }

  try {
    const TNxJobParameters lParameters = NxReadJobParameters(*lMessage);
    // The parameters are values of their own and the input is already loaded, so the request can
    // be freed here instead of taking up memory during a long run.
    lMessage.reset();
    ExecuteOptimization(lParameters.AllowOverstock, lParameters.MaxResultsPerMaterial, lParameters.MaxTimeS,
                        lParameters.MaxCombinations, lParameters.Criterion);
  } catch (const Exception& e) {
    aErrorCode = ecUnexpectedException;
    aErrorDesc = e.Message();
    return false;
  }

  // Tested before the missing result, so that a run whose tasks failed reports their cause and not
  // just that nothing was found.
  if (!theOptimizationFailure.empty()) {
    aErrorCode = ecUnexpectedException;
    aErrorDesc = theOptimizationFailure;
    return false;
  }
  TTask* lTask = GetActiveTask();
  if (lTask == nullptr) {
    aErrorCode = ecNoResultsFound;
    aErrorDesc = "No results found!";
    return false;
  }
  TKvJson lOutput = TKvJson::object();
  SaveOutput(lTask, lOutput, KvDefaultUnits);
  aServer.SendJobResults(lOutput);
  return true;
}

// Serves one job at a time until the engine is terminated. A standard exception thrown by a job is
// caught inside the loop; one from the server itself ends the loop and goes to OnException, or to
// the caller when no handler is set.
void TNxEngine::Run() {
  TZrLog& lLog = ZrApplication().Log();
  // Control commands arrive while the server loop runs; without the control interface the server still runs.
  std::unique_ptr<TNxControlApi> lControl;
  try {
    lControl = std::make_unique<TNxControlApi>(cmServer);
    // Called from within Work, that is from the loop below or, during a job, from the loop in
    // ExecuteOptimization. Blank command lines are ignored, and theServer is tested because it is
    // null until the server has been created.
    lControl->SetOnCmdLineSendCb([this](TNxControlApi&, const std::string& aCmdLine) {
      if (aCmdLine.find_first_not_of(" \t\r\n") == std::string::npos) return;
      if (NxCmdLineHasSwitch(aCmdLine, "reload-ssl-cert") && theServer != nullptr) theServer->ReloadSslCertificate();
    });
    lControl->NotifyStart();
    // Lends the interface to ExecuteOptimization while lControl keeps ownership, so the pointer
    // has to be reset before lControl is destroyed.
    theControl = lControl.get();
  } catch (const std::exception& e) {
    lLog.Error("The control interface is not available: {}", e.what());
    lControl.reset();
  }
  try {
    lLog.Info("Starting server at port {}...", theSrvPort);
    // Works on a copy, so the stored options stay as they were set. The port and paths given to
    // the constructor replace any values these options hold.
    TNxServerOptions lOptions = theServerOptions ? *theServerOptions : TNxServerOptions{};
    lOptions.thePort = theSrvPort;
    lOptions.theStorePath = theSrvStorePath;
    lOptions.theKeyPath = theSrvKeyPath;
    lOptions.theCertPath = theSrvCertPath;
    const TServerScope lScope(theServer, std::make_unique<TNxWebSocketServer>(lOptions));
    TNxWebSocketServer& lServer = lScope.Server();
    lLog.Info("Listening on port {}.", lServer.GetPort());

    while (!GetTerminated()) {
      if (lServer.StartNewJob()) {
        // Starts as a failure, so only a RunServerJob that returned true can turn it into ecOK.
        TNxJobErrorCode lErrorCode = ecUnexpectedException;
        std::string lErrorDesc;
        {
          // Without a factory, or when it returns null, the job runs on the configuration already
          // in force. The enclosing block ends the scope before the job is finalised.
          const TJobConfigScope lJobConfig(theJobConfigFactory ? theJobConfigFactory() : nullptr);
          BeginJob();
          try {
            if (RunServerJob(lServer, lErrorCode, lErrorDesc)) lErrorCode = ecOK;
          } catch (const std::exception& e) {
            // One job's failure ends that job, not the server.
            lErrorCode = ecUnexpectedException;
            lErrorDesc = e.what();
            lLog.Error("Job {} failed: {}", lServer.GetActiveJobId(), NxLogText(lErrorDesc));
          }
          // The state belongs to the active job, so it has to be asked for before
          // FinalizeActiveJob.
          EndJob(lErrorCode, lServer.GetActiveJobState() == sCanceled);
          // The job's input and tasks go before its configuration does.
          try {
            ResetInput();
          } catch (const std::exception& e) {
            lLog.Error("Failed to clear the input of job {}: {}", lServer.GetActiveJobId(), e.what());
          }
        }
        // Comes last because the steps above still ask the server for the id and state of the
        // active job.
        lServer.FinalizeActiveJob(lErrorCode, lErrorDesc);
      }
      if (OnProcess) OnProcess(*this);
      if (lControl) lControl->Work();
      THighResTimer::SleepMs(50);
    }
  } catch (const std::exception& e) {
    // The server is gone by now.
    theControl = nullptr;
    // The scope that owns the server lies inside the try block, so on this path as on the normal
    // one the exit is announced after the server has been destroyed.
    if (lControl) lControl->NotifyExit();
    if (!OnException) throw;
    OnException(*this, e);
    return;
  }
  // lControl is destroyed when Run returns, and a later direct ExecuteOptimization would otherwise
  // call Work on a deleted object.
  theControl = nullptr;
  if (lControl) lControl->NotifyExit();
}
