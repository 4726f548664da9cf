// The width trees built into the strip optimiser, written by the training tool (bench/stripes_width_train) with
// the figures of the held-out jobs that decided whether they are used.
#pragma once

#include "uKvStripModels.h"

namespace strip {

extern const TWidthTreeTable cBuiltinWidthTrees;
// Whether wpmAuto and wpmGbt rank the widths with cBuiltinWidthTrees (else with the linear width model).
extern const bool cBuiltinWidthTreesInUse;

}  // namespace strip
