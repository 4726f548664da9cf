/*
 * Gives one sheet a slice of the remaining task time, in proportion to how much of the piece area
 * it can hold, and fits the method switch time inside that slice.
 */
#include "Driver/uKvSheetTimeBudget.h"

#include <algorithm>
#include <cmath>

TKvSheetBudget TKvSheetTimeBudget::SheetBudget(const TKvSheetBudgetRequest& aRequest) {
  TKvSheetBudget lBudget;
  lBudget.DynMethodSwitchS = std::max(0.0, aRequest.DynMethodSwitchS);
  // NaN or infinite remaining time yields no window; only the clamped switch time is set.
  if (!std::isfinite(aRequest.RemainingS)) return lBudget;
  const double lSpan = std::max(0.0, std::max(0.0, aRequest.TaskElapsedS) + aRequest.RemainingS);
  // With 90 s elapsed and 10 s remaining, the reserve is a share of 100 s, so this can go negative
  // late in the task.
  const double lAvailable = aRequest.RemainingS - ReserveShare * lSpan;
  // The sheets still needed, this one included, are at least one.
  const double lShare = aRequest.SheetArea > 0 && aRequest.PieceArea > 0
                            ? std::min(1.0, aRequest.SheetArea * SheetFill / aRequest.PieceArea)
                            : 1.0;
  // The floor holds even then, so the window may exceed the time left.
  lBudget.WindowS = std::max(MinWindowS, lAvailable * lShare);
  if (lBudget.DynMethodSwitchS > 0)
    lBudget.DynMethodSwitchS = std::min(lBudget.DynMethodSwitchS, lBudget.WindowS * SwitchShare);
  // Compares against the requested switch time, because the budget's own copy is already capped by
  // the window.
  lBudget.FastMethod = lAvailable <= 0 ||
                       (aRequest.DynMethodSwitchS > 0 && lBudget.WindowS < FastMethodShare * aRequest.DynMethodSwitchS);
  return lBudget;
}
