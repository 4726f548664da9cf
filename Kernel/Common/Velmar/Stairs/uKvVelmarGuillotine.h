// Whether the strips of a roll layout can be separated by edge-to-edge cuts (also for one strip added or one or two
// replaced), and the derivation of the cuts and plain waste of a layout from its strips, remnants and holes.
#pragma once

#include "Velmar/Model/uKvVelmarCandidate.h"

bool IsGuillotineDecomposable(const TKvVelmarCandidate& aCandidate);
bool CanAddGuillotineStrip(const TKvVelmarCandidate& aCandidate, const TVelmarStrip* aStrip);
bool CanReplaceGuillotineStrip(const TKvVelmarCandidate& aCandidate, int aIndex, const TVelmarStrip* aReplacement);
// Either index may be -1 (skips nothing).
bool CanReplaceGuillotineStrips(const TKvVelmarCandidate& aCandidate, int aIndexA, int aIndexB,
                                const TVelmarStrip* aReplacement);

// Rebuilds Cuts and Waste (AbsorbedWaste emptied) by recursive edge-to-edge splits. Raises Exception on a region
// of strips that no line separates; the candidate is then half rebuilt and must be thrown away.
void DeriveGuillotineCuts(TKvVelmarCandidate& aCandidate);
