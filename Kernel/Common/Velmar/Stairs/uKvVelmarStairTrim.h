// The step-limit repair of a right-aligned stair: steps longer or wider than their position allows are cut back,
// steps of equal length are joined, and only the longest prefix that obeys the limits stays.
#pragma once

#include <vector>

#include "Velmar/Model/uKvVelmarCandidate.h"

// True when the stair changed. The pieces cut off (positive length and width) are appended to aCutOff when given;
// aCheckMinima also holds the kept steps to the minimum lengths and widths. A left-aligned stair is left alone.
bool TrimStairToStepLimits(const TVelmarReusableConfig& aReusable, TVelmarStairWaste& aStair,
                           std::vector<TVelmarRect>* aCutOff, bool aCheckMinima);
