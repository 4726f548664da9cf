// How much of a run's remaining time one sheet attempt of a task may take, so that a task under a time limit
// places all its pieces before the limit ends it: a whole plan first, improvement with the time that is left.
#pragma once

#include <limits>

// What the budget of one sheet attempt is measured against.
struct TKvSheetBudgetRequest {
  // Seconds since the task started.
  double TaskElapsedS = 0;
  // Seconds until the earliest time limit that ends the task; infinity when none does.
  double RemainingS = std::numeric_limits<double>::infinity();
  // The area of the sheet about to be cut and the area of the pieces still to be placed (on it and after it).
  double SheetArea = 0;
  double PieceArea = 0;
  // The try's dynamic method switch in seconds; 0 when it is off.
  double DynMethodSwitchS = 0;
};

// The budget of one sheet attempt. A window of 0 leaves the attempt as the try configures it.
struct TKvSheetBudget {
  // Seconds the attempt may run; once it has a layout and the window has passed it is ended with that layout.
  double WindowS = 0;
  // The dynamic method switch for the attempt (the try's, or less when the window is short); 0 when off.
  double DynMethodSwitchS = 0;
  // Whether the attempt starts in the fast method (one alternative per step).
  bool FastMethod = false;
};

class TKvSheetTimeBudget {
 public:
  // Share of the task's whole time (from its start to the limit) kept back for the sheets that run over their
  // window and for what follows the last one.
  static constexpr double ReserveShare = 0.1;
  // The share of a sheet that its pieces are taken to cover when the sheets still needed are counted.
  static constexpr double SheetFill = 0.8;
  // A sheet's search reaches the fast method within this share of its window.
  static constexpr double SwitchShare = 1.0 / 3.0;
  // Below this share of the try's dynamic method switch a window is too short for the try's own steps: the
  // attempt starts in the fast method.
  static constexpr double FastMethodShare = 0.1;
  // The shortest window: an attempt past the task's finish line still gets its first layout this long.
  static constexpr double MinWindowS = 0.001;

  // The sheet's share of the time before the task's finish line (the limit less the reserve), in proportion to
  // the sheets the pieces still need, the sheet itself counted; no window without a limit.
  static TKvSheetBudget SheetBudget(const TKvSheetBudgetRequest& aRequest);
};
