// The guillotine optimiser of one rectangular sheet with rectangular defects, the entry point of the family: it
// holds the run's configuration, pieces and defects, its scorer, clock, progress and control requests, and plans
// the sheet through the driver. It knows nothing of the project model.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "Guillotine2D/Model/uKvGuillotine2DTypes.h"

namespace g2d {
class TGuillotineDriver;
}

class TKvGuillotine2DOptimizer {
 public:
  TKvGuillotine2DOptimizer();

  // Plans the sheet: every strategy in its order on the sheet and on its transposed copy, the best kept and
  // post-processed, a piece that made cut building fail set aside and the search run again. Fills aSolution and
  // returns whether its status is "ok"; EArgumentNilException "ASolution" without one. The piece list is the same
  // afterwards. (Defined in the driver's unit, which runs it.)
  bool Optimize(TGuillotineSolution* aSolution);

  void ClearPieces() { FPieces.clear(); }
  void ClearDefects() { FDefects.clear(); }
  // An empty Structures set accepts every grain; a piece without a positive quantity, length and width is dropped.
  void AddPiece(const TGuillotinePiece& aPiece);
  // A negative length or width is turned into a positive one at the other corner; an empty defect is dropped.
  void AddDefect(const TGuillotineDefect& aDefect);
  const std::vector<TGuillotinePiece>& Pieces() const { return FPieces; }
  const std::vector<TGuillotineDefect>& Defects() const { return FDefects; }

  // From any thread: the run stops at its next check.
  void Cancel();
  void RequestSuspend();
  void ResetControlRequests();
  bool GetCancelled() const;

  static TGuillotineScoreCriteria DefaultCriteria(TGuillotineBestSolutionCriterion aCriterion);
  // The sum of the nine clamped score terms; higher is better. Note = Score.
  static void DefaultScore(const TGuillotineConfig& aConfig, const TGuillotineScoreMetrics& aMetrics,
                           TGuillotineScoreBreakdown& aBreakdown);

  // The clock the deadlines read; by default the kernel's monotonic timer (which a test can replace as a whole).
  void SetClock(TGuillotineClock aClock);
  // Starts the run's stopwatch.
  void StartStopwatch();
  std::int64_t ElapsedMS() const;
  // CheckSuspendPoint, then whether the run is cancelled or its TimeoutMS has passed.
  bool StopRequested();
  // The clock reading at which the rest of TimeoutMS runs out (at least 1 ms ahead); 0 without a time limit.
  std::int64_t Deadline() const;
  std::int64_t Now() const { return theClock(); }

  // Progress and the other notifications of the run.
  void StepProgress();
  void NotifyFoundBetter(const TGuillotineSolution* aSolution) const;
  // Calls the ready-for-suspend callback when a suspension was requested and the run is not cancelled.
  void CheckSuspendPoint();

  TGuillotineConfig FConfig;
  TGuillotineScorer FScorer;
  std::int64_t FCandidateCount = 0;
  std::int32_t FCurrentStep = 0;
  std::int32_t FTotalSteps = 0;
  TGuillotineProgressCallback FOnProgress;
  TGuillotineFoundBetterCallback FOnFoundBetter;
  TGuillotineNotifyCallback FOnReadyForSuspend;

 private:
  friend class g2d::TGuillotineDriver;

  std::vector<TGuillotinePiece> FPieces;
  std::vector<TGuillotineDefect> FDefects;
  std::atomic<int> FCancelRequested{0};
  std::atomic<int> FSuspendRequested{0};
  TGuillotineClock theClock;
  std::int64_t theStart = 0;
};
