/*
 * Holds the inputs of one run and answers the questions a long search asks: whether to stop, pause
 * or report. Pieces and defects are normalised as they are added, so later code sees positive
 * sizes there. Cancel and suspend requests are atomic flags that take effect when the run next
 * polls them. StartStopwatch must come before the time limit is used, since ElapsedMS counts from
 * its reading.
 */
#include "Guillotine2D/Search/uKvGuillotine2DOptimizer.h"

#include <cmath>
#include <utility>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "uHighResTimer.h"

namespace {

std::int64_t TimerMs() {
  return static_cast<std::int64_t>(
      std::llround(static_cast<long double>(THighResTimer::GetTimeStamp()) * THighResTimer::MillisecondsPerTick()));
}

}  // namespace

// ---- The run -----------------------------------------------------------------------------------------------------

TKvGuillotine2DOptimizer::TKvGuillotine2DOptimizer() : theClock(TimerMs) {}

// Invalid pieces are dropped without any signal, so a caller that needs to know must compare
// Pieces() before and after.
void TKvGuillotine2DOptimizer::AddPiece(const TGuillotinePiece& aPiece) {
  if (aPiece.Quantity <= 0 || aPiece.Length <= 0 || aPiece.Width <= 0) return;
  TGuillotinePiece lPiece = aPiece;
  if (lPiece.Structures == 0) lPiece.Structures = cAllGuillotineStructures;
  FPieces.push_back(std::move(lPiece));
}

void TKvGuillotine2DOptimizer::AddDefect(const TGuillotineDefect& aDefect) {
  TGuillotineDefect lDefect = aDefect;
  // The corner moves by the negative size before the sign is turned: X 100 with Length -30 becomes
  // X 70 with Length 30, the same area.
  if (lDefect.Length < 0) {
    lDefect.X += lDefect.Length;
    lDefect.Length = -lDefect.Length;
  }
  if (lDefect.Width < 0) {
    lDefect.Y += lDefect.Width;
    lDefect.Width = -lDefect.Width;
  }
  if (lDefect.Length > 0 && lDefect.Width > 0) FDefects.push_back(lDefect);
}

void TKvGuillotine2DOptimizer::Cancel() {
  FCancelRequested.exchange(1);
  // A pending suspension is withdrawn, so a cancelled run does not pause first.
  FSuspendRequested.exchange(0);
}

void TKvGuillotine2DOptimizer::RequestSuspend() { FSuspendRequested.exchange(1); }

void TKvGuillotine2DOptimizer::ResetControlRequests() {
  FCancelRequested.exchange(0);
  FSuspendRequested.exchange(0);
}

bool TKvGuillotine2DOptimizer::GetCancelled() const { return FCancelRequested.load() != 0; }

void TKvGuillotine2DOptimizer::SetClock(TGuillotineClock aClock) { theClock = aClock ? std::move(aClock) : TimerMs; }

void TKvGuillotine2DOptimizer::StartStopwatch() { theStart = theClock(); }

std::int64_t TKvGuillotine2DOptimizer::ElapsedMS() const { return theClock() - theStart; }

// The suspend point comes before both tests, so a cancel made during the pause is seen at once,
// and the pause itself counts towards the timeout.
bool TKvGuillotine2DOptimizer::StopRequested() {
  CheckSuspendPoint();
  if (GetCancelled()) return true;
  return FConfig.TimeoutMS > 0 && ElapsedMS() >= static_cast<std::int64_t>(FConfig.TimeoutMS);
}

std::int64_t TKvGuillotine2DOptimizer::Deadline() const {
  if (FConfig.TimeoutMS == 0) return 0;
  const std::int64_t lLeft = static_cast<std::int64_t>(FConfig.TimeoutMS) - ElapsedMS();
  // With TimeoutMS 1000 and 400 ms gone this is now plus 600; with 1200 ms gone it is now plus 1,
  // a deadline about to expire.
  return theClock() + std::max<std::int64_t>(lLeft, 1);
}

void TKvGuillotine2DOptimizer::StepProgress() {
  ++FCurrentStep;
  // The total grows with the step, so a progress display does not pass its end when more steps run
  // than were planned.
  if (FTotalSteps < FCurrentStep) FTotalSteps = FCurrentStep;
  if (FOnProgress) FOnProgress(FCurrentStep, FTotalSteps, FCandidateCount);
}

void TKvGuillotine2DOptimizer::NotifyFoundBetter(const TGuillotineSolution* aSolution) const {
  if (aSolution && !aSolution->Placements.empty() && FOnFoundBetter) FOnFoundBetter(*aSolution);
}

void TKvGuillotine2DOptimizer::CheckSuspendPoint() {
  if (GetCancelled()) return;
  const TGuillotineNotifyCallback lHandler = FOnReadyForSuspend;
  if (!lHandler) return;
  int lExpected = 1;
  // The exchange from 1 to 0 consumes the request, so one request gives one call. Without a
  // handler the function has already returned and the request stays pending.
  if (FSuspendRequested.compare_exchange_strong(lExpected, 0) && !GetCancelled()) lHandler();
}

// ---- Criteria and score ------------------------------------------------------------------------------------------

TGuillotineScoreCriteria TKvGuillotine2DOptimizer::DefaultCriteria(TGuillotineBestSolutionCriterion aCriterion) {
  return g2d::DefaultCriteria(aCriterion);
}

void TKvGuillotine2DOptimizer::DefaultScore(const TGuillotineConfig& aConfig, const TGuillotineScoreMetrics& aMetrics,
                                            TGuillotineScoreBreakdown& aBreakdown) {
  g2d::DefaultScore(aConfig, aMetrics, aBreakdown);
}
