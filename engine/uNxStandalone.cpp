/*
 * Runs one engine session for the console, either a single command-line job or the job server.
 * Main starts the worker pool, creates the engine, attaches the console callbacks and catches
 * Ctrl+C, then takes a job through load, optimise, save and end. The callbacks capture nothing:
 * they read the silent flag, which Main sets first, and print through the static writers at the
 * end. The interrupt handler reaches the engine through a shared atomic pointer. Scope objects
 * undo the setup in reverse order on return and on exceptions.
 */
#include "uNxStandalone.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>
#include <ostream>

#include <fmt/format.h>

#include "Driver/uDmNxCommon.h"
#include "Driver/uKvTaskWorkerPool.h"
#include "Driver/uTask.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Lists/uISheets.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uISheet.h"
#include "uNxServer.h"
#include "uNxTaskOutput.h"
#include "uZrApplication.h"
#include "uZrExceptions.h"

namespace {

// The engine of the running Main, reached by the interrupt handler.
std::atomic<TNxEngine*> gEngine{nullptr};
// An atomic built on a lock could hang here: the signal may interrupt the very thread that holds
// the lock.
static_assert(std::atomic<TNxEngine*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the interrupt handler needs lock-free atomics");

// The console silent flag of the running Main.
bool gConsoleSilent = false;

extern "C" void InterruptHandler(int /*aSignal*/) { TNxStandalone::Terminate(); }

// Ctrl+C stops the optimisation instead of the process while Main runs; the previous action comes back after.
class TInterruptScope {
 public:
  TInterruptScope() {
    struct sigaction lAction {};
    lAction.sa_handler = InterruptHandler;
    sigemptyset(&lAction.sa_mask);
    // With SA_RESTART, restartable system calls resume after the handler, so a Ctrl+C during file
    // reading or writing does not show up there as an EINTR error.
    lAction.sa_flags = SA_RESTART;
    // Remembered because thePrevious holds a real action only after a successful call; after a
    // failed one the destructor must leave SIGINT alone.
    theInstalled = sigaction(SIGINT, &lAction, &thePrevious) == 0;
  }
  ~TInterruptScope() {
    if (theInstalled) sigaction(SIGINT, &thePrevious, nullptr);
  }
  // A copy would restore the previous action a second time, and too early.
  TInterruptScope(const TInterruptScope&) = delete;
  TInterruptScope& operator=(const TInterruptScope&) = delete;

 private:
  struct sigaction thePrevious {};
  bool theInstalled = false;
};

// The engine object and the worker pools for the time of Main, however it ends.
class TEngineScope {
 public:
  // A command-line run ends the process right after it: the workers' memory is left to the process's end.
  TEngineScope(std::unique_ptr<TNxEngine> aEngine, TNxEngineMode aMode)
      : theEngine(std::move(aEngine)),
        theRetiredMemory(aMode == mCmdLine ? TKvTaskWorkerPool::TRetiredMemory::rmKeepToProcessEnd
                                           : TKvTaskWorkerPool::TRetiredMemory::rmFree) {
    // From here on Terminate has an engine to stop.
    gEngine.store(theEngine.get());
  }
  ~TEngineScope() {
    // Cleared before the engine is destroyed, so that a later Terminate finds null and does
    // nothing.
    gEngine.store(nullptr);
    // Reset by hand because members are destroyed only after the destructor's body, which would be
    // after the pool below has been finalised.
    theEngine.reset();
    TKvTaskWorkerPool::Process().FinalizeWorkerManager(theRetiredMemory);
  }
  TEngineScope(const TEngineScope&) = delete;
  TEngineScope& operator=(const TEngineScope&) = delete;

  TNxEngine& Engine() const { return *theEngine; }

 private:
  std::unique_ptr<TNxEngine> theEngine;
  TKvTaskWorkerPool::TRetiredMemory theRetiredMemory;
};

// The views point to string literals, so they stay valid after the return.
std::pair<std::string_view, std::string_view> UnitTexts(TUnits aUnits) {
  switch (aUnits) {
    case uMillimeters: return {"mm", "mm\u00b2"};
    case uCentimeters: return {"cm", "cm\u00b2"};
    case uInches: return {"in", "in\u00b2"};
  }
  // Reached only by a value outside the three enumerators; the switch has no default.
  throw Exception("Unknown unit type!");
}

std::string Plural(std::int64_t aValue) { return aValue == 1 ? "" : "s"; }

// The message of an input that failed to load, naming the file unless the message does.
std::string InputFailureText(const std::string& aInputPath, const Exception& aError) {
  // A plain substring search: a message that already quotes the path is returned unchanged, so the
  // path is not printed twice.
  if (aError.Message().find(aInputPath) != std::string::npos) return aError.Message();
  return fmt::format("Input file \"{}\": {}", aInputPath, aError.Message());
}

void BindConsole(TNxEngine& aEngine) {
  aEngine.OnStart = [](TNxEngine&) {
    if (gConsoleSilent) return;
    // The carriage return keeps the cursor on this line for the progress text to overwrite;
    // without a newline the text needs the explicit flush to appear at once.
    std::cout << "Optimizing...\r" << std::flush;
  };
  // Nothing of this program posts work to the main thread: there is nothing to run here.
  aEngine.OnProcess = [](TNxEngine&) {};
  aEngine.OnProgress = [](TNxEngine&, bool&, std::int64_t, float aProgress) {
    if (gConsoleSilent) return;
    TNxStandalone::WriteProgress(std::cout, aProgress);
  };
  aEngine.OnIdle = [](TNxEngine&, bool&) {};
  aEngine.OnFinish = [](TNxEngine& aSender, TTask* aTask) {
    if (gConsoleSilent) return;
    // The spaces wipe what is left of the progress line: "Optimizing... 100.00%" with its four
    // trailing spaces takes 25 columns, "Done." and 30 spaces cover 35.
    std::cout << "Done." << std::string(30, ' ') << '\n';
    // The failure is reported as the run ends, not as an empty result.
    if (!aSender.GetOptimizationFailure().empty()) {
      std::cout << std::flush;
      return;
    }
    // The statistics dereference both globals, so without either of them there is nothing to count
    // against.
    if (dmNxCommon == nullptr || KvGlobalConfig() == nullptr) {
      std::cout << "No results found!" << std::endl;
      return;
    }
    // The wrapper only refers to the task and lives just for this call; no task gives a null
    // pointer, which WriteStatistics reports as no result.
    std::unique_ptr<TNxTaskOutput> lOutput = aTask ? std::make_unique<TNxTaskOutput>(*aTask) : nullptr;
    TNxStandalone::WriteStatistics(std::cout, lOutput.get(), *dmNxCommon, *KvGlobalConfig(),
                                   aSender.GetCombinationCount(), aSender.GetOptimizationElapsedMs());
  };
  aEngine.OnException = [](TNxEngine&, const std::exception& aException) {
    // The event passes the standard base class. The system's own exceptions print their class name
    // and message, others print "Exception" and what().
    const auto* lException = dynamic_cast<const Exception*>(&aException);
    std::cout << (lException ? lException->ClassName() : std::string("Exception")) << ": "
              << (lException ? lException->Message() : std::string(aException.what())) << std::endl;
  };
}

}  // namespace

void TNxStandalone::Terminate() {
  // The pointer is loaded once into a local, so the engine tested is the engine called; a second
  // load could return null.
  if (TNxEngine* lEngine = gEngine.load()) lEngine->Terminate();
}

int TNxStandalone::Main(TNxEngineMode aMode, std::int32_t aSrvPort, const std::string& aSrvCertPath,
                        const std::string& aSrvKeyPath, const std::string& aSrvStorePath, const std::string& aInputPath,
                        const std::string& aOutputPath, bool aAllowUseMoreThanAvailable,
                        std::int32_t aMaxResultsPerMaterial, TBestSolutionCriterion aBestSolutionCriterion,
                        std::uint64_t aMaxCombs, std::int32_t aMaxTimeS, const TDefaultUnits& aOutputUnits,
                        bool aSilent, TNxEngine::TConfigFactory aJobConfigFactory, std::size_t aMaxConnections) {
  gConsoleSilent = aSilent;
  TKvTaskWorkerPool::Process().InitializeWorkerManager();
  // aSrvPort has to lie within 0 to 65535 already: the cast keeps the low 16 bits, so 65536 would
  // arrive as 0.
  const TEngineScope lScope(std::make_unique<TNxEngine>(static_cast<std::uint16_t>(aSrvPort), aMode, aSrvStorePath,
                                                        aSrvKeyPath, aSrvCertPath),
                            aMode);
  TNxEngine& lEngine = lScope.Engine();
  BindConsole(lEngine);
  // Declared after lScope and therefore destroyed before it: the previous Ctrl+C action is back
  // before the engine goes away.
  const TInterruptScope lInterrupt;

  if (aMode == mServer) {
    // The console's progress line and statistics are for a command-line job.
    lEngine.OnStart = nullptr;
    lEngine.OnProgress = nullptr;
    lEngine.OnFinish = nullptr;
    lEngine.OnException = nullptr;
    // The factory and the connection limit matter only in this branch, which in turn reads none of
    // the input, output or optimisation arguments.
    lEngine.SetJobConfigFactory(std::move(aJobConfigFactory));
    TNxServerOptions lServerOptions;
    lServerOptions.theMaxConnections = aMaxConnections;
    lEngine.SetServerOptions(lServerOptions);
    lEngine.Run();
    return 0;
  }

  // Holds the code the job would end with if it stopped now, and is moved on as the stages pass.
  // The outer catch hands it to EndJob, so it must be updated before the step it describes.
  TNxJobErrorCode lErrorCode = ecInputParsingFailed;
  try {
    lEngine.BeginJob();
    try {
      lEngine.ResetInput();
      lEngine.LoadInput(aInputPath);
    } catch (const Exception& e) {
      // The input's own fault: its message, and no later step.
      lEngine.EndJob(lErrorCode, false);
      const std::string lText = InputFailureText(aInputPath, e);
      ZrApplication().Log().Error(lText);
      if (aSilent) std::cerr << lText << std::endl;
      return cNxExitInputFailed;
    }
    // The input is loaded: a failure from here on is no longer reported as a parsing failure.
    lErrorCode = ecUnexpectedException;
    // A failure of the run itself, after the job has ended: its message on standard error also when silent (the
    // console's log shows it otherwise).
    const auto lFail = [&](const std::string& aText) {
      lEngine.EndJob(lErrorCode, false);
      ZrApplication().Log().Error(aText);
      if (aSilent) std::cerr << aText << std::endl;
      return cNxExitFailed;
    };
    // The time limit goes before the combination limit here, the reverse of Main's own parameters;
    // both are integers, so a swap would still compile.
    lEngine.RunOptimization(aAllowUseMoreThanAvailable, aMaxResultsPerMaterial, aMaxTimeS, aMaxCombs,
                            aBestSolutionCriterion);
    // Checked before SaveOutput, so a failed optimisation writes no output.
    if (!lEngine.GetOptimizationFailure().empty())
      return lFail("Optimization failed: " + lEngine.GetOptimizationFailure());
    // May be null when nothing was found; SaveOutput is still called, and the code below turns
    // null into ecNoResultsFound.
    TTask* lTask = lEngine.GetActiveTask();
    try {
      // Only a file that cannot be created becomes an exit code here; other exceptions go to the
      // outer catch.
      lEngine.SaveOutput(lTask, aOutputPath, aOutputUnits);
    } catch (const EFCreateError& e) {
      return lFail(e.Message());
    }
    lErrorCode = lTask ? ecOK : ecNoResultsFound;
    lEngine.EndJob(lErrorCode, false);
  } catch (...) {
    // Ends the job with the code of the stage reached, then rethrows the same exception to the
    // caller.
    lEngine.EndJob(lErrorCode, false);
    throw;
  }
  return 0;
}

void TNxStandalone::WriteProgress(std::ostream& aOut, float aProgress) {
  // aProgress is a percentage already, not a fraction: 12.34 prints as 12.34%. The trailing spaces
  // cover leftovers of a longer line.
  aOut << "Optimizing... " << KvFormatFloat("0.00", aProgress, TKvFormatSettings{}) << "%    \r" << std::flush;
}

std::string TNxStandalone::PercentText(double aValue, double aTotal) {
  // For example, 25 of 80 gives 31.25.
  const double lPercent = aTotal > 0 ? aValue * 100.0 / aTotal : 0.0;
  return KvFormatFloat("0.00", lPercent, TKvFormatSettings{});
}

std::string TNxStandalone::ElapsedText(std::int64_t aElapsedMs) {
  // A negative time counts as 0. Whole days drop out below: 90061001 ms is 25 hours, 1 minute, 1
  // second and 1 millisecond, and prints "1 hour, 1 minute, 1 second, 1 millisecond".
  const std::int64_t lMs = aElapsedMs < 0 ? 0 : aElapsedMs;
  const std::int64_t lHours = lMs / 3'600'000 % 24;  // the hours of the day part, as a time of day shows them
  const std::int64_t lMinutes = lMs / 60'000 % 60;
  const std::int64_t lSeconds = lMs / 1000 % 60;
  const std::int64_t lMilliseconds = lMs % 1000;
  std::string lText;
  if (lHours != 0) lText += fmt::format("{} hour{}, ", lHours, Plural(lHours));
  if (lMinutes != 0) lText += fmt::format("{} minute{}, ", lMinutes, Plural(lMinutes));
  if (lSeconds != 0) lText += fmt::format("{} second{}, ", lSeconds, Plural(lSeconds));
  if (lMilliseconds != 0 || (lHours == 0 && lMinutes == 0 && lSeconds == 0))
    lText += fmt::format("{} millisecond{}", lMilliseconds, Plural(lMilliseconds));
  // Without milliseconds the last part leaves its separator behind: 3605000 ms builds "1 hour, 5
  // seconds, " and loses the final two characters.
  if (lText.ends_with(", ")) lText.resize(lText.size() - 2);
  return lText;
}

void TNxStandalone::WriteStatistics(std::ostream& aOut, INxOutputTask* aTask, TdmCommonBase& aModule,
                                    const TKvGlobalConfig& aConfig, std::int64_t aCombinations,
                                    std::int64_t aElapsedMs) {
  if (aTask == nullptr) {
    aOut << "No results found!" << std::endl;
    return;
  }
  // Named copies: the lambdas below take them by reference, which a structured binding does not allow everywhere.
  const std::pair<std::string_view, std::string_view> lUnitTexts = UnitTexts(aConfig.GetConfig()->Units);
  const std::string_view lLengthUnit = lUnitTexts.first;
  const std::string_view lAreaUnit = lUnitTexts.second;
  const TNxResultFigures lFigures = TNxResultFigures::Collect(*aTask);
  const auto lField = [&](std::int64_t aValue) { return fmt::format("{} {}", aConfig.FormatField(aValue), lAreaUnit); };
  const auto lLength = [&](auto aValue) { return fmt::format("{} {}", aConfig.FormatLength(aValue), lLengthUnit); };
  // The share comes from the raw integers, not from the formatted text, so display units and
  // rounding do not affect it: 3 of 4 gives "(75.00%)".
  const auto lShare = [&](const std::string& aText, std::int64_t aValue, std::int64_t aTotal) {
    return fmt::format("{} ({}%)", aText, PercentText(static_cast<double>(aValue), static_cast<double>(aTotal)));
  };

  const TNxKindFigures& f2 = lFigures.Figures2D;
  aOut << "2D Statistics:\n";
  aOut << "  Total field      : " << lField(f2.Total) << '\n';
  aOut << "  Used field       : " << lShare(lField(f2.Used), f2.Used, f2.Total) << '\n';
  aOut << "  Wasted field     : " << lShare(lField(f2.Wasted), f2.Wasted, f2.Total) << '\n';
  aOut << "  Reusable field   : " << lShare(lField(f2.Recyclable), f2.Recyclable, f2.Total) << '\n';
  aOut << "  Number of cuts   : " << f2.CutCount << '\n';
  aOut << "  Length of cuts   : " << lLength(f2.CutLength) << '\n';
  aOut << '\n';

  const TNxKindFigures& f1 = lFigures.Figures1D;
  aOut << "1D Statistics:\n";
  aOut << "  Total length     : " << lLength(f1.Total) << '\n';
  aOut << "  Used length      : " << lShare(lLength(f1.Used), f1.Used, f1.Total) << '\n';
  aOut << "  Wasted length    : " << lShare(lLength(f1.Wasted), f1.Wasted, f1.Total) << '\n';
  aOut << "  Reusable length  : " << lShare(lLength(f1.Recyclable), f1.Recyclable, f1.Total) << '\n';
  aOut << "  Number of cuts   : " << f1.CutCount << '\n';
  aOut << "  Length of cuts   : " << lLength(f1.CutLength) << '\n';
  aOut << '\n';

  // Stock and pieces are summed over all materials, matching the used counts, which also join 1D
  // and 2D. A missing list counts as 0.
  std::int64_t lStockQuantity = 0;
  if (const auto& lSheets = aModule.Sheets())
    for (std::int32_t i = 0; i < lSheets->GetCount(); ++i) lStockQuantity += lSheets->GetItems(i)->GetQuantity();
  std::int64_t lPieceQuantity = 0;
  if (const auto& lFormats = aModule.Formats())
    for (std::int32_t i = 0; i < lFormats->GetCount(); ++i) lPieceQuantity += lFormats->GetItems(i)->GetQuantity();
  aOut << "  Used stock items : " << lFigures.UsedStockQuantity << '\n';
  // Goes negative when the result uses more than the stock lists: 3 in stock and 5 used prints -2.
  aOut << "  Left stock items : " << lStockQuantity - lFigures.UsedStockQuantity << '\n';
  aOut << "  Used pieces      : " << lFigures.PlacedPieceQuantity << '\n';
  aOut << "  Left pieces      : " << lPieceQuantity - lFigures.PlacedPieceQuantity << '\n';
  aOut << '\n';
  aOut << "  Optimization time: " << ElapsedText(aElapsedMs) << '\n';
  aOut << '\n';
  aOut << "  Variants checked : " << aCombinations << '\n';
  // No time measured gives no rate rather than a division by zero.
  const double lPerSecond =
      aElapsedMs > 0 ? static_cast<double>(aCombinations) * 1000.0 / static_cast<double>(aElapsedMs) : 0.0;
  // For example, 500 variants in 250 ms give 2000.00. The closing endl flushes the whole report.
  aOut << "  Performance      : " << KvFormatFloat("0.00", lPerSecond, TKvFormatSettings{}) << " variants per second"
       << std::endl;
}
