// The remnant clean-ups of a finished roll layout: joining plain waste on the roll border, growing remnants over
// touching waste, merging remnants that fit together into right-aligned stairs, and turning the touching bottom
// remnants of a segment layout into stairs. Each keeps the cuts consistent with the remnants it forms.
#pragma once

#include <cstdint>

#include "Velmar/Model/uKvVelmarCandidate.h"

// The waste rectangle is exactly the splice-allowance zone of a strip.
bool IsSpliceAllowanceWaste(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect);
// Removes the cuts that run inside the steps of aStair or along the edge two of its steps share.
void RemoveStairInnerCuts(TKvVelmarCandidate& aCandidate, const TVelmarStairWaste& aStair);
void ClearCutsInsideFreeRect(TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect);

void MergePlainWasteRects(TKvVelmarCandidate& aCandidate);
void GrowReusablesIntoWaste(TKvVelmarCandidate& aCandidate);
void MergeAdjacentRightAlignedReusables(TKvVelmarCandidate& aCandidate, bool aAllowStairGrowth);
void MergeSideBySideRemnantRects(TKvVelmarCandidate& aCandidate);
void ConvertSegmentBottomReusablesToStairs(TKvVelmarCandidate& aCandidate, std::int64_t aBottomY);
void NormalizeSegmentReusableStairs(TKvVelmarCandidate& aCandidate);
