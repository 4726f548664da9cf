#include "Driver/uKvTaskWorker.h"

#include <cxxabi.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <new>
#include <typeinfo>

#include <fmt/format.h>

#include "Driver/uDmNxCommon.h"
#include "Layout/uLayoutChecker.h"
#include "Layout/uUsedFormats.h"
#include "Layout/uUsedSheets.h"
#include "uZrDebugOutput.h"
#include "uZrExceptions.h"

namespace {

constexpr const char* Unit = "Kernel/Common/uKvTaskWorker";
constexpr const char* SuspendOutsideRunThread = "Algorithm reported suspend readiness outside its Run thread";
// Short enough to be kept within a string object itself, without memory of its own.
constexpr const char* cOutOfMemory = "Out of memory";
constexpr const char* cNoFinish = "Algorithm Run returned without calling OnFinished";

std::atomic<std::int32_t> theLastWorkerNo{0};

// The class name of a polymorphic object without namespaces ("TRectanglesAlgorithm").
std::string ClassNameOf(const std::type_info& aType) {
  int lStatus = 0;
  char* lDemangled = abi::__cxa_demangle(aType.name(), nullptr, nullptr, &lStatus);
  std::string lName = (lStatus == 0 && lDemangled != nullptr) ? lDemangled : aType.name();
  std::free(lDemangled);
  const std::size_t lScope = lName.rfind("::");
  if (lScope != std::string::npos && lName.find('<') == std::string::npos) lName.erase(0, lScope + 2);
  return lName;
}

// The debugger output of the worker: one line per text; never raises.
void DebugOutput(const std::string& aText) noexcept {
  try {
    ZrDebugOutput(aText + "\n");
  } catch (...) {
  }
}

// The nice value for a priority; tpNormal is the process's own.
int NiceValue(TThreadPriority aPriority) {
  switch (aPriority) {
    case tpIdle: return 19;
    case tpLowest: return 10;
    case tpLower: return 5;
    case tpNormal: return 0;
    case tpHigher: return -5;
    case tpHighest: return -10;
    case tpTimeCritical: return -20;
  }
  return 0;
}

// Within a handler: the exception being handled is a failed allocation.
bool HandlingOutOfMemory() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

std::string DescribeCurrentException(std::string_view aPrefix, const char* aUncomposable, const char* aNoException) {
  try {
    try {
      throw;
    } catch (const Exception& lError) {
      try {
        return fmt::format("{}{}: {}", aPrefix, lError.ClassName(), lError.Message());
      } catch (...) {
        return aUncomposable;
      }
    } catch (const std::exception& lError) {
      try {
        return fmt::format("{}{}: {}", aPrefix, ClassNameOf(typeid(lError)), lError.what());
      } catch (...) {
        return aUncomposable;
      }
    } catch (...) {
      return aNoException;
    }
  } catch (...) {
    // Not even the fixed text could be had: memory has run out. A text this short needs none of its own.
    return cOutOfMemory;
  }
}

// ---- TKvWorkerThread -------------------------------------------------------------------------------------------

TKvWorkerThread::TKvWorkerThread(TThreadPriority aPriority)
    : theEnd(std::make_shared<TEndState>()), thePriority(aPriority) {}

TKvWorkerThread::~TKvWorkerThread() {
  // The derived destructor has waited for the thread; a thread left alone is never destroyed with its object.
  if (theThread.joinable()) theThread.detach();
}

void TKvWorkerThread::SetPriority(TThreadPriority aPriority) {
  thePriority.store(aPriority, std::memory_order_relaxed);
  ApplyPriority();
}

bool TKvWorkerThread::IsCurrentThread() const {
  return theThreadId.load(std::memory_order_acquire) == std::this_thread::get_id();
}

bool TKvWorkerThread::HasEnded() const {
  std::lock_guard lGuard(theEnd->theLock);
  return theEnd->theDone;
}

void TKvWorkerThread::StartThread() {
  ZrAssert(!theStarted, Unit);
  theStarted = true;
  try {
    theThread = std::thread([this, lEnd = theEnd] {
      theThreadId.store(std::this_thread::get_id(), std::memory_order_release);
      theNativeId.store(static_cast<int>(::syscall(SYS_gettid)), std::memory_order_release);
      ApplyPriority();
      Execute();
      // From here on the object may be gone: only the shared end state is touched.
      std::lock_guard lGuard(lEnd->theLock);
      lEnd->theDone = true;
      lEnd->theEnded.notify_all();
    });
  } catch (...) {
    theStarted = false;
    throw;
  }
}

void TKvWorkerThread::WaitFor() {
  if (!theStarted) return;
  {
    std::unique_lock lGuard(theEnd->theLock);
    theEnd->theEnded.wait(lGuard, [this] { return theEnd->theDone; });
  }
  if (theThread.joinable()) theThread.join();
}

void TKvWorkerThread::DetachThread() {
  if (theThread.joinable()) theThread.detach();
}

void TKvWorkerThread::ApplyPriority() {
  const int lNativeId = theNativeId.load(std::memory_order_acquire);
  if (lNativeId == 0) return;
  // Best effort: raising the priority above the process's needs privileges the engine usually lacks.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(lNativeId), NiceValue(GetPriority()));
}

// ---- TKvTaskWorker::TEvent -------------------------------------------------------------------------------------

void TKvTaskWorker::TEvent::Set() {
  std::lock_guard lGuard(theLock);
  theSignalled = true;
  if (theManualReset)
    theChanged.notify_all();
  else
    theChanged.notify_one();
}

void TKvTaskWorker::TEvent::Reset() {
  std::lock_guard lGuard(theLock);
  theSignalled = false;
}

void TKvTaskWorker::TEvent::Wait() {
  std::unique_lock lGuard(theLock);
  theChanged.wait(lGuard, [this] { return theSignalled; });
  if (!theManualReset) theSignalled = false;
}

// ---- TKvTaskWorker ---------------------------------------------------------------------------------------------

TKvTaskWorker::TKvTaskWorker(TThreadPriority aPriority)
    : TKvWorkerThread(aPriority), theWorkerNo(theLastWorkerNo.fetch_add(1) + 1) {}

TKvTaskWorker::~TKvTaskWorker() {
  RetireForDestruction();
  std::lock_guard lGuard(theLock);
  theAlgorithm = nullptr;
  theSolutions.clear();
  theAlgorithms.clear();
}

void TKvTaskWorker::RetireForDestruction() noexcept {
  try {
    TState lState = GetWorkerState();
    if (lState == sWorking) {
      Cancel();
      // Ends when the algorithm honours the cancel; the pool leaves a worker that does not alone instead.
      while ((lState = GetWorkerState()) == sWorking) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (lState == sFinished) Done();
    Die();
  } catch (...) {
    DebugOutput("TKvTaskWorker: a worker could not be retired before its destruction");
  }
}

void TKvTaskWorker::SetWorkerState(TState aState) {
  if (theState == aState) return;
  theState = aState;
  if (aState == sWorking || aState == sDead) theWaitEvent.Set();
}

TKvTaskWorker::TState TKvTaskWorker::GetWorkerState() const {
  std::lock_guard lGuard(theLock);
  return theState;
}

std::string TKvTaskWorker::GetAlgorithmName() const {
  std::lock_guard lGuard(theLock);
  return theAlgorithmName;
}

void TKvTaskWorker::Prepare(const std::shared_ptr<ISheet>& aSheet, const std::string& aAlgorithmName,
                            const TTryConfig& aTryConfig, const TKvAlgorithmPieces& aPieces, std::int32_t aMaxQueueSize,
                            std::int32_t aCutShiftTotalLimit, TSheetOptimizationPurpose aOptimizationPurpose,
                            const TKvStopQuery* aStop) {
  TKvAlgorithm* lAlgorithm = nullptr;
  {
    // The thread waits while the worker is idle; the lock only orders these writes with its later reads.
    std::lock_guard lGuard(theLock);
    ZrAssert(theSolutions.empty(), Unit);
    ZrAssert(theState == sIdle, Unit);
    theCombinationCount = 0;
    theProgress = 0;
    theEmptyPublicationCount = 0;
    theMaxQueueSize = aMaxQueueSize;
    if (theAlgorithmFailed) {
      theAlgorithm = nullptr;
      if (!theAlgorithmName.empty()) theAlgorithms.erase(theAlgorithmName);
      theAlgorithmName.clear();
      theAlgorithmFailed = false;
    }
    theFinishRequested = false;
    theOutcome = twoNone;
    theFailureMessage.clear();
    if (aAlgorithmName.empty()) throw EArgumentException("Algorithm name cannot be empty");
    const auto lCached = theAlgorithms.find(aAlgorithmName);
    if (lCached != theAlgorithms.end()) lAlgorithm = lCached->second.get();
    theAlgorithm = lAlgorithm;
  }
  if (lAlgorithm != nullptr) {
    lAlgorithm->Reset();
  } else {
    std::unique_ptr<TKvAlgorithm> lNew = TdmCommonBase::CreateAlgorithm(aAlgorithmName, this);
    lAlgorithm = lNew.get();
    std::lock_guard lGuard(theLock);
    theAlgorithms.emplace(aAlgorithmName, std::move(lNew));
    theAlgorithm = lAlgorithm;
  }
  {
    std::lock_guard lGuard(theLock);
    theAlgorithmName = aAlgorithmName;
  }
  lAlgorithm->SetOnFinished([this](TKvAlgorithm* aSender) { AlgorithmFinished(aSender); });
  lAlgorithm->SetOnFoundBetter([this](TKvAlgorithm* aSender) { AlgorithmFoundBetter(aSender); });
  lAlgorithm->SetOnProgress([this](TKvAlgorithm* aSender) { AlgorithmProgress(aSender); });
  lAlgorithm->SetOnReadyForSuspend([this](TKvAlgorithm* aSender) { AlgorithmReadyForSuspend(aSender); });
  lAlgorithm->SetSheetOptimizationPurpose(aOptimizationPurpose);
  // The query lives with the caller: the algorithm holds it only while it configures.
  lAlgorithm->SetStopQuery(aStop);
  try {
    lAlgorithm->Configure(aSheet, aTryConfig, aPieces, aCutShiftTotalLimit);
  } catch (...) {
    lAlgorithm->SetStopQuery(nullptr);
    throw;
  }
  lAlgorithm->SetStopQuery(nullptr);
}

bool TKvTaskWorker::TryFailIdlePreparation(const std::string& aFailureMessage) {
  std::lock_guard lGuard(theLock);
  if (theState != sIdle) return false;
  theAlgorithmFailed = theAlgorithm != nullptr;
  theOutcome = twoFailed;
  theFailureMessage = aFailureMessage;
  ZrAssert(theSolutions.empty(), Unit);
  return true;
}

void TKvTaskWorker::Start() {
  bool lStartThread = false;
  {
    std::lock_guard lGuard(theLock);
    ZrAssert(theState == sIdle, Unit);
    theFinishRequested = false;
    theCancelRequested = false;
    theCancelCallbackInProgress = false;
    thePauseRequested = false;
    thePauseCallbackThreadMismatch = false;
    thePaused = false;
    thePauseEvent.Set();
    theOutcome = twoNone;
    theFailureMessage.clear();
    theRunOutOfMemory = false;
    SetWorkerState(sWorking);
    if (!theThreadStarted) {
      theThreadStarted = true;
      lStartThread = true;
    }
  }
  if (!lStartThread) return;
  try {
    StartThread();
  } catch (...) {
    std::lock_guard lGuard(theLock);
    theThreadStarted = false;
    theState = sIdle;
    throw;
  }
}

void TKvTaskWorker::Pause() {
  TKvAlgorithm* lAlgorithm = nullptr;
  {
    std::lock_guard lGuard(theLock);
    if (theState != sWorking || theCancelRequested) return;
    thePauseRequested = true;
    thePauseCallbackThreadMismatch = false;
    thePauseEvent.Reset();
    lAlgorithm = theAlgorithm;
  }
  if (lAlgorithm == nullptr) return;
  try {
    lAlgorithm->RequestSuspend();
    bool lMismatch = false;
    {
      std::lock_guard lGuard(theLock);
      lMismatch = lAlgorithm == theAlgorithm && thePauseCallbackThreadMismatch;
      thePauseCallbackThreadMismatch = false;
      if (lMismatch) {
        thePauseRequested = false;
        thePauseEvent.Set();
      }
    }
    if (lMismatch) throw Exception(SuspendOutsideRunThread);
  } catch (...) {
    std::lock_guard lGuard(theLock);
    if (lAlgorithm == theAlgorithm) {
      thePauseRequested = false;
      thePauseCallbackThreadMismatch = false;
      thePauseEvent.Set();
    }
    throw;
  }
}

void TKvTaskWorker::Resume() {
  std::lock_guard lGuard(theLock);
  thePauseRequested = false;
  thePauseCallbackThreadMismatch = false;
  thePauseEvent.Set();
}

void TKvTaskWorker::Cancel() {
  TKvAlgorithm* lAlgorithm = nullptr;
  {
    std::lock_guard lGuard(theLock);
    theCancelRequested = true;
    thePauseRequested = false;
    thePauseCallbackThreadMismatch = false;
    thePauseEvent.Set();
    if (theState == sWorking && !theCancelCallbackInProgress) {
      lAlgorithm = theAlgorithm;
      if (lAlgorithm != nullptr) theCancelCallbackInProgress = true;
    }
  }
  if (lAlgorithm == nullptr) return;
  std::string lFailure;
  try {
    lAlgorithm->Cancel();
  } catch (...) {
    lFailure = DescribeCurrentException("Algorithm Cancel failed: ", "Algorithm Cancel failed",
                                        "Algorithm Cancel raised a non-Exception object");
  }
  {
    std::lock_guard lGuard(theLock);
    if (theAlgorithm == lAlgorithm) theCancelCallbackInProgress = false;
  }
  if (!lFailure.empty()) DebugOutput(lFailure);
}

void TKvTaskWorker::Done() {
  std::lock_guard lGuard(theLock);
  ZrAssert(theState == sFinished, Unit);
  theSolutions.clear();
  thePauseRequested = false;
  thePauseCallbackThreadMismatch = false;
  thePaused = false;
  thePauseEvent.Set();
  SetWorkerState(sIdle);
}

void TKvTaskWorker::Die() {
  bool lStartThread = false;
  {
    std::lock_guard lGuard(theLock);
    if (theState != sDead) {
      if (theState != sIdle) throw Exception("A task worker may die only after it has become idle");
      theState = sDead;
      if (!theThreadStarted) {
        theThreadStarted = true;
        lStartThread = true;
      }
    }
  }
  theWaitEvent.Set();
  if (lStartThread) {
    try {
      StartThread();
    } catch (...) {
      std::lock_guard lGuard(theLock);
      theThreadStarted = false;
      theState = sIdle;
      throw;
    }
  }
  WaitFor();
}

void TKvTaskWorker::SafeGetStatus(std::int32_t& aSolutionCount, float& aSheetProgress, std::uint64_t& aCombinationCount,
                                  bool& aFinished, TKvTaskWorkerOutcome& aOutcome, std::string& aFailureMessage) const {
  std::lock_guard lGuard(theLock);
  aSolutionCount = static_cast<std::int32_t>(theSolutions.size());
  aSheetProgress = theProgress;
  aCombinationCount = theCombinationCount;
  aFinished = theState == sFinished;
  aOutcome = theOutcome;
  aFailureMessage = theFailureMessage;
}

bool TKvTaskWorker::IsIdle() const {
  std::lock_guard lGuard(theLock);
  return theState == sIdle;
}

bool TKvTaskWorker::GetRunOutOfMemory() const {
  std::lock_guard lGuard(theLock);
  return theRunOutOfMemory;
}

bool TKvTaskWorker::IsSuspended() const {
  std::lock_guard lGuard(theLock);
  return thePauseRequested || thePaused;
}

bool TKvTaskWorker::SafeAddPreparedCopySolution(TUsedSheets& aUsedSheets, const TKvPrepareUsedSheetCopy& aPrepare,
                                                TUsedSheet*& aUsedSheet) {
  aUsedSheet = nullptr;
  return TakeSolution(aUsedSheets, aPrepare, aUsedSheet, false);
}

bool TKvTaskWorker::SafeReplacePreparedCopySolution(TUsedSheets& aUsedSheets, TUsedSheet*& aUsedSheet,
                                                    const TKvPrepareUsedSheetCopy& aPrepare) {
  return TakeSolution(aUsedSheets, aPrepare, aUsedSheet, true);
}

bool TKvTaskWorker::TakeSolution(TUsedSheets& aUsedSheets, const TKvPrepareUsedSheetCopy& aPrepare,
                                 TUsedSheet*& aUsedSheet, bool aReplace) {
  std::lock_guard lGuard(theLock);
  if (theSolutions.empty()) return false;
  auto lCopy = std::make_unique<TUsedSheet>(nullptr, -1, *theSolutions.front());
  if (aPrepare) aPrepare(*lCopy);
#ifdef ORLENT_LAYOUT_CHECK
  CheckPublishedLayout(*lCopy);
#endif
  // The list takes the copy over and empties lCopy; a copy it refused is freed on the way out.
  if (aReplace)
    aUsedSheet = aUsedSheets.ReplaceWithPrepared(aUsedSheet, lCopy);
  else
    aUsedSheet = aUsedSheets.AdoptPrepared(lCopy, -1);
  theSolutions.pop_front();
  return true;
}

// ---- The worker thread -----------------------------------------------------------------------------------------

void TKvTaskWorker::Execute() {
  for (;;) {
    try {
      TState lState = GetWorkerState();
      if (lState == sIdle || lState == sFinished) theWaitEvent.Wait();
      lState = GetWorkerState();
      if (lState == sDead) return;
      if (lState == sWorking) RunAlgorithm();
    } catch (...) {
      const bool lOutOfMemory = HandlingOutOfMemory();
      std::string lText =
          DescribeCurrentException("", "Task worker raised an exception", "Task worker raised a non-Exception object");
      try {
        FinishRun(std::move(lText), lOutOfMemory);
      } catch (...) {
        DebugOutput("TKvTaskWorker: a failed run could not be finished");
      }
    }
  }
}

void TKvTaskWorker::RunAlgorithm() {
  TKvAlgorithm* lAlgorithm = nullptr;
  {
    std::lock_guard lGuard(theLock);
    lAlgorithm = theAlgorithm;
  }
  std::string lFailure;
  bool lOutOfMemory = false;
  try {
    if (lAlgorithm == nullptr) throw Exception("Task worker started without an algorithm");
    lAlgorithm->Run();
  } catch (...) {
    lOutOfMemory = HandlingOutOfMemory();
    lFailure = DescribeCurrentException("", "Algorithm Run raised an exception",
                                        "Algorithm Run raised a non-Exception object");
  }
  FinishRun(std::move(lFailure), lOutOfMemory);
}

void TKvTaskWorker::FinishRun(std::string aFailureText, bool aOutOfMemory) {
  if (!aFailureText.empty()) DebugOutput(aFailureText);
  bool lChanged = false;
  bool lNoFinish = false;
  {
    std::lock_guard lGuard(theLock);
    if (theState == sWorking) {
      if (theAlgorithm != nullptr) theCombinationCount = theAlgorithm->GetCombinationCount();
      lNoFinish = aFailureText.empty() && !theFinishRequested;
      if (lNoFinish) aFailureText = cNoFinish;
      theAlgorithmFailed = !aFailureText.empty();
      theOutcome = aFailureText.empty() ? twoSucceeded : twoFailed;
      theRunOutOfMemory = aOutOfMemory && !aFailureText.empty();
      // Moved, not copied: a run that failed for want of memory may have none left for a copy.
      theFailureMessage = std::move(aFailureText);
      theState = sFinished;  // directly: nobody waits for this
      lChanged = true;
    }
    theFinishRequested = false;
  }
  if (lNoFinish) DebugOutput(cNoFinish);
  if (!lChanged) return;
  try {
    if (dmNxCommon != nullptr) dmNxCommon->ForceTaskWorkersUpdate();
  } catch (...) {
    DebugOutput(DescribeCurrentException("", "TKvTaskWorker update notification raised an exception",
                                         "TKvTaskWorker update notification raised a non-Exception object"));
  }
}

void TKvTaskWorker::AlgorithmFinished(TKvAlgorithm* aSender) {
  std::lock_guard lGuard(theLock);
  if (theState != sWorking || aSender != theAlgorithm) return;
  theCombinationCount = aSender->GetCombinationCount();
  theFinishRequested = true;
}

void TKvTaskWorker::AlgorithmProgress(TKvAlgorithm*) {
  std::lock_guard lGuard(theLock);
  if (theAlgorithm == nullptr) return;
  theCombinationCount = theAlgorithm->GetCombinationCount();
  // No steps yet: progress 0, never a division by zero.
  theProgress = static_cast<float>(theAlgorithm->GetProgressPercent());
}

void TKvTaskWorker::AlgorithmFoundBetter(TKvAlgorithm*) {
  std::lock_guard lGuard(theLock);
  if (theAlgorithm == nullptr) {
    ReportEmptyUsedSheet();
    return;
  }
  theCombinationCount = theAlgorithm->GetCombinationCount();
  TUsedSheet& lPublished = theAlgorithm->GetUsedSheet();
  if (lPublished.GetUsedFormats().Count() < 1) {
    ReportEmptyUsedSheet();
    return;
  }
  lPublished.SetAlgorithmName(theAlgorithmName);
  theSolutions.push_back(std::make_unique<TUsedSheet>(nullptr, -1, lPublished));
  if (static_cast<std::int64_t>(theSolutions.size()) > theMaxQueueSize) theSolutions.pop_front();
}

void TKvTaskWorker::ReportEmptyUsedSheet() {
  ++theEmptyPublicationCount;
  std::string lName = "<no algorithm>";
  if (theAlgorithm != nullptr) {
    const TKvAlgorithm& lAlgorithm = *theAlgorithm;
    lName = ClassNameOf(typeid(lAlgorithm));
  }
  if (theEmptyPublicationCount == 1 || theEmptyPublicationCount % 100 == 0)
    DebugOutput(
        fmt::format("TKvTaskWorker: {} published a TUsedSheet with no UsedFormats (occurrence {}); "
                    "discarding it. An empty layout is not a result.",
                    lName, theEmptyPublicationCount));
  // Not queued and no failure: the run goes on, and the task never sees a layout it would have to discard.
}

void TKvTaskWorker::AlgorithmReadyForSuspend(TKvAlgorithm* aSender) {
  const bool lOnWorkerThread = IsCurrentThread();
  {
    std::lock_guard lGuard(theLock);
    if (theState != sWorking || !thePauseRequested || theCancelRequested || aSender != theAlgorithm) return;
    if (!lOnWorkerThread)
      thePauseCallbackThreadMismatch = true;
    else
      thePaused = true;
  }
  if (!lOnWorkerThread) throw Exception(SuspendOutsideRunThread);
  thePauseEvent.Wait();
  std::lock_guard lGuard(theLock);
  thePaused = false;
}
