// Reusable stairs cut out of a finished roll layout's plain waste: each group of touching waste rectangles gives up
// its largest right-aligned stair that meets the remnant rules, and its area leaves the plain waste.
#pragma once

#include "Velmar/Model/uKvVelmarCandidate.h"

// Turns the best stair of every group of touching plain waste into a remnant, until no group yields one. The cuts
// inside the new steps and along their joints go; the new remnants are cut free of the waste around them.
void FindStairsInPlainWaste(TKvVelmarCandidate& aCandidate);
// Removes aRect from the plain waste: each overlapped rectangle is replaced by its parts below, above, left and
// right of the overlap (the side parts span only the overlap's rows).
void SubtractRectFromWaste(TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect);
// Both rectangles overlap, or share a stretch of edge; a shared corner alone is not enough.
bool WasteRectsTouch(const TVelmarRect& aA, const TVelmarRect& aB);
