// Whether a reusable remnant of a roll layout is acceptable (size, place, shape, lift and centre of gravity), the
// sliver gate against plain waste, the step cap of a roll and the remnant budget that keeps only the remnants that
// pay for their handling.
#pragma once

#include <cstdint>

#include "Velmar/Model/uKvVelmarCandidate.h"

bool IsNoStairRoll(const TVelmarRollConfig& aRoll, const TVelmarReusableConfig& aReusable);
int MaxStairSteps(const TVelmarRollConfig& aRoll, const TVelmarReusableConfig& aReusable);
// The acceptance test; aRelaxed leaves out the lift-safety and centre-of-gravity rules.
bool CheckReusableStair(const TKvVelmarCandidate& aCandidate, const TVelmarStairWaste& aStair, bool aRelaxed);
// The strict test; a refusal that only the lift or centre-of-gravity rule caused is counted under aSite while the
// candidate's trace is on.
bool IsValidReusableStair(const TKvVelmarCandidate& aCandidate, const TVelmarStairWaste& aStair,
                          TVelmarStairSite aSite = TVelmarStairSite::Other);
bool FailsOnlyByLiftOrCog(const TKvVelmarCandidate& aCandidate, const TVelmarStairWaste& aStair);
bool StepLeavesSliver(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aStep);
// Drops the remnants that do not pay for their handling or exceed the per-roll count; true when any was dropped.
bool ApplyRemnantBudget(TKvVelmarCandidate& aCandidate);
void DissolveRemnantsForStepLimits(TKvVelmarCandidate& aCandidate);
