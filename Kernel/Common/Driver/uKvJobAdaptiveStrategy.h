// The adaptive job strategy: a decorator of another strategy that spawns a further task with a changed sheet
// order when a finished task wasted more than the try's adaptive threshold, within the try's tries and cycles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Driver/uKvJobStrategy.h"

class TKvAdaptiveJobStrategy : public TKvJobStrategy {
 public:
  // A decorator of aInner for the same host; owns aInner.
  TKvAdaptiveJobStrategy(TKvJobStrategyHost& aHost, std::unique_ptr<TKvJobStrategy> aInner);
  static std::unique_ptr<TKvAdaptiveJobStrategy> CreateWrap(TKvJobStrategyHost& aHost,
                                                            std::unique_ptr<TKvJobStrategy> aInner);

  static std::string ClassName() { return "TKvAdaptiveJobStrategy"; }
  // Never selected by itself: it is applied as a decorator.
  static bool Handles(const TTryConfig&) { return false; }
  static std::int32_t PreparationStepsFor(const TTryConfig&) { return 0; }
  static std::int32_t Priority() { return 2000; }
  // Whether the decorator applies to a try: the olAdaptive level and the adaptive sheet-order change are on,
  // with at least one try and one cycle, and the try is no genetic one (the genetic strategy owns its tasks).
  static bool Applies(const TTryConfig& aTryConfig);
  // The registry's decorator: wraps the strategy when Applies.
  static std::unique_ptr<TKvJobStrategy> Decorate(std::unique_ptr<TKvJobStrategy>& aStrategy, TKvJobStrategyHost& aHost,
                                                  const TTryConfig& aTryConfig);

  void Start() override { theInner->Start(); }
  float ScaleProgress(float aRawWork) override { return theInner->ScaleProgress(aRawWork); }
  // Tells the wrapped strategy, then, when the task finished regularly with a waste percentage (waste area over
  // used stock area) above the try's threshold, spawns one more task with the next sheet order of the cycle
  // (soFromSmall, soRandom, soFromLarge without the try's own), as long as fewer than tries x cycles have been
  // spawned by this decorator and the job has not been told to stop.
  void OnTaskFinished(TTask* aTask, TTaskState aState) override;
  void OnSheetComplete(TTask* aTask, TUsedSheet* aUsedSheet, bool& aDiscard, bool& aRejected) override {
    theInner->OnSheetComplete(aTask, aUsedSheet, aDiscard, aRejected);
  }
  void OnTaskRemoved(TTask* aTask) override { theInner->OnTaskRemoved(aTask); }
  void Stop() override { theInner->Stop(); }

  TKvJobStrategy& GetInner() const { return *theInner; }
  std::int32_t GetRespawnCount() const { return theRespawnCount; }
  // The waste percentage of a finished task: waste area x 100 / used stock area; 0 without stock.
  static double WastePercent(TTask& aTask);

 private:
  std::unique_ptr<TKvJobStrategy> theInner;
  std::int32_t theRespawnCount = 0;
};
