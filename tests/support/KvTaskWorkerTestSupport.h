// Test helpers for the task worker: an algorithm whose run is a script of the test, gates the script waits at,
// a capture of the debug output and a hold on the whole thread budget.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Base/uKvThreadBudget.h"
#include "Driver/uDmCommonBase.h"
#include "Driver/uKvAlgorithm.h"
#include "Driver/uKvTaskWorker.h"
#include "Layout/uUsedFormats.h"
#include "Layout/uUsedSheets.h"
#include "Model/Objects/uFormat.h"
#include "Settings/uTryConfigs.h"
#include "uZrDebugOutput.h"

namespace KvTaskWorkerTest {

// How long any wait of a test may take before the test gives up: a hang guard, never a timing check.
constexpr auto HangGuard = std::chrono::seconds(60);

// Polls aCondition until it holds; false when the hang guard runs out.
inline bool WaitUntil(const std::function<bool()>& aCondition) {
  const auto lDeadline = std::chrono::steady_clock::now() + HangGuard;
  while (!aCondition()) {
    if (std::chrono::steady_clock::now() > lDeadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A latch opened once by the test (or by the script): Wait returns once it is open.
class TGate {
 public:
  void Open() {
    std::lock_guard lGuard(theLock);
    theOpen = true;
    theChanged.notify_all();
  }
  bool IsOpen() {
    std::lock_guard lGuard(theLock);
    return theOpen;
  }
  // False when the hang guard ran out first.
  bool Wait() {
    std::unique_lock lGuard(theLock);
    return theChanged.wait_for(lGuard, HangGuard, [this] { return theOpen; });
  }

 private:
  std::mutex theLock;
  std::condition_variable theChanged;
  bool theOpen = false;
};

class TScriptedAlgorithm;

// What the scripted algorithm does; shared by the test and every instance the registry creates, and kept alive
// by them (a worker left running by a shutdown keeps its instance).
struct TScript {
  std::function<void(TScriptedAlgorithm&)> theRun;
  // Called inside the algorithm's RequestSuspend / Cancel on the caller's thread, when set.
  std::function<void(TScriptedAlgorithm&)> theOnRequestSuspend;
  std::function<void(TScriptedAlgorithm&)> theOnCancel;
  std::atomic<int> theCreated{0};
  std::atomic<int> theResets{0};
  std::atomic<int> theConfigures{0};
  std::shared_ptr<TFormat> theFormat = std::make_shared<TFormat>();
};

class TScriptedAlgorithm : public TKvAlgorithm {
 public:
  TScriptedAlgorithm(TKvWorkerThread* aThread, std::shared_ptr<TScript> aScript)
      : TKvAlgorithm(aThread), theScript(std::move(aScript)) {
    ++theScript->theCreated;
  }

  void Reset() override {
    TKvAlgorithm::Reset();
    theCancelled = false;
    theSuspendRequested = false;
    ++theScript->theResets;
  }
  void Configure(const std::shared_ptr<ISheet>&, const TTryConfig&, const TKvAlgorithmPieces&, std::int32_t) override {
    ++theScript->theConfigures;
  }
  void Run() override {
    if (theScript->theRun) theScript->theRun(*this);
  }
  void Cancel() override {
    theCancelled = true;
    if (theScript->theOnCancel) theScript->theOnCancel(*this);
  }
  void RequestSuspend() override {
    theSuspendRequested = true;
    if (theScript->theOnRequestSuspend) theScript->theOnRequestSuspend(*this);
  }
  void CalculateCuts(TUsedSheet&, TCuts&, TCutDirection) override {}

  // ---- Steps of a script (on the run's thread) ----
  // A layout of aPieces placements in the used sheet, then the found-better event.
  void Publish(int aPieces) {
    GetUsedSheet().Clear();
    for (int lIndex = 0; lIndex < aPieces; ++lIndex)
      GetUsedSheet().GetUsedFormats().Add(theScript->theFormat, lIndex * 100, 0, 0, false);
    DoFoundBetter();
  }
  void Progress(std::uint32_t aStep, std::uint32_t aSteps, std::uint64_t aCombinations) {
    SetSteps(aSteps);
    SetCurrentStep(aStep);
    SetCombinationCount(aCombinations);
    DoProgress();
  }
  // The safe point: fires the ready-for-suspend event when a suspension was asked for.
  void SafePoint() {
    if (theSuspendRequested.exchange(false)) DoReadyForSuspend();
  }
  void Finish() { DoFinished(); }
  bool IsCancelled() const { return theCancelled; }
  using TKvAlgorithm::DoReadyForSuspend;

 private:
  std::shared_ptr<TScript> theScript;
  std::atomic<bool> theCancelled{false};
  std::atomic<bool> theSuspendRequested{false};
};

constexpr const char* ScriptedName = "task-worker-test-scripted";

// Registers the scripted algorithm for the test and takes it out again afterwards.
class TScriptedAlgorithmTest : public testing::Test {
 protected:
  void SetUp() override {
    TdmCommonBase::RegisterAlgorithm(ScriptedName, [lScript = theScript](TKvWorkerThread* aThread) {
      return std::unique_ptr<TKvAlgorithm>(std::make_unique<TScriptedAlgorithm>(aThread, lScript));
    });
  }
  void TearDown() override { TdmCommonBase::UnregisterAlgorithm(ScriptedName); }

  void Prepare(TKvTaskWorker& aWorker, std::int32_t aMaxQueueSize = 1, const std::string& aName = ScriptedName) {
    aWorker.Prepare(nullptr, aName, theTryConfig, thePieces, aMaxQueueSize, 0, sopNormal);
  }
  // Waits (hang guard) until the run is over and returns its outcome and failure text.
  static std::pair<TKvTaskWorkerOutcome, std::string> WaitFinished(TKvTaskWorker& aWorker) {
    TKvTaskWorkerOutcome lOutcome = twoNone;
    std::string lMessage;
    const bool lFinished = WaitUntil([&] {
      std::int32_t lCount;
      float lProgress;
      std::uint64_t lCombinations;
      bool lDone = false;
      aWorker.SafeGetStatus(lCount, lProgress, lCombinations, lDone, lOutcome, lMessage);
      return lDone;
    });
    EXPECT_TRUE(lFinished) << "the run did not end";
    return {lOutcome, lMessage};
  }

  std::shared_ptr<TScript> theScript = std::make_shared<TScript>();
  TTryConfig theTryConfig;
  TKvAlgorithmPieces thePieces;
};

// Collects the lines of the debug output while it lives.
class TDebugCapture {
 public:
  TDebugCapture() {
    thePrevious = ZrSetDebugOutputReceiver([this](std::string_view aText) {
      std::lock_guard lGuard(theLock);
      theLines.emplace_back(aText);
    });
  }
  ~TDebugCapture() { ZrSetDebugOutputReceiver(thePrevious); }
  std::vector<std::string> Lines(const std::string& aContaining = {}) {
    std::lock_guard lGuard(theLock);
    std::vector<std::string> lResult;
    for (const std::string& lLine : theLines)
      if (lLine.find(aContaining) != std::string::npos) lResult.push_back(lLine);
    return lResult;
  }

 private:
  std::mutex theLock;
  std::vector<std::string> theLines;
  std::function<void(std::string_view)> thePrevious;
};

// Holds every thread-budget slot, so that spawned tasks stay waiting.
class TBudgetBlock {
 public:
  TBudgetBlock() {
    TKvThreadBudget::InitializeBudget(0);
    theHeld = TKvThreadBudget::AcquireThreadBudgetWorkers(TKvThreadBudget::GetBudget());
  }
  ~TBudgetBlock() { TKvThreadBudget::ReleaseThreadBudgetWorkers(theHeld); }

 private:
  std::int32_t theHeld = 0;
};

}  // namespace KvTaskWorkerTest
