// The width trees built into the strip optimiser, written by the training tool (bench/stripes_width_train) with
// the figures of the held-out jobs that decided whether they are used.
//
// The table ships empty and switched off, so wpmAuto and wpmGbt rank the widths with the linear width model. The
// trees fitted by the tool (seed 20270102, 5357 samples of 24 generated jobs) did worse than the linear model on 16
// held-out jobs at 1000 ms of the counted clock a sheet (sheets, then waste in m2, trees against linear):
// - quick settings (wpmGbt): 101 against 101 sheets, 92.05 against 92.02; more waste on 4 jobs, less on 1;
// - ordinary settings: 141 against 142 sheets, 319.8 against 324.9; but more waste on 1 job (0.815 against 0.813);
// - ordinary settings with mlAlways: 129 against 147 sheets, 254.7 against 361.8; but worse on 4 jobs, on 2 of them
//   by a sheet (5 against 4, 3 against 2).
// The trees are kept only when neither a held-out job nor the total of a setting comes out worse.
#pragma once

#include "Stripes/Model/uKvStripTypes.h"

namespace strip {

extern const TWidthTreeTable cBuiltinWidthTrees;
// Whether wpmAuto and wpmGbt rank the widths with cBuiltinWidthTrees (else with the linear width model).
extern const bool cBuiltinWidthTreesInUse;

}  // namespace strip
