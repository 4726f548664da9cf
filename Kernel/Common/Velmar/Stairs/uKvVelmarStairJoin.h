// The two shape operations that join a one-step remnant into a right-aligned stair: a remnant left of a step, with
// the same lower edge and a lower top, lengthens that step and leaves the step's upper part as a step of its own;
// a remnant right of the stair, as high as the stair or higher, lengthens every step and adds its excess as a top
// step. The joined stair replaces the two remnants only when the stair alternatives find it worth more.
#pragma once

#include <vector>

#include "Velmar/Model/uKvVelmarCandidate.h"

// aStair takes the first stair of aTarget, the remnant at aIndex goes, the other stairs of aTarget follow at the
// end of the remnants and aWaste joins the plain waste. The cuts inside the new stairs and along their joints go.
void CommitStairReplacement(TKvVelmarCandidate& aCandidate, std::size_t aStair, std::size_t aIndex,
                            const std::vector<TVelmarRect>& aWaste, std::vector<TVelmarStairWaste>& aTarget);
// True when at least one pair was replaced.
bool JoinSingleStepRemnantsIntoStairs(TKvVelmarCandidate& aCandidate);
// True when at least one pair was replaced.
bool AbsorbRightFillerRemnants(TKvVelmarCandidate& aCandidate);
