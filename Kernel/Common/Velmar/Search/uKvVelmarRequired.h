// The obligations a caller may put on a belt-roll run: at least so many occurrences of one anchor belt, and the
// belts of an earlier layout that must stay placed. Counting, the verdicts, copies that count preserved belts, and
// moving anchor entries to the front of a pending list.
#pragma once

#include <vector>

#include "Velmar/Model/uKvVelmarOptimizer.h"

int AnchorCountInStrip(const TKvVelmarOptimizer& aOptimizer, const TVelmarStrip* aStrip);
int AnchorCountInStrips(const TKvVelmarOptimizer& aOptimizer, const std::vector<TVelmarStrip>* aStrips);
int AnchorCountInCandidate(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate* aCandidate);
bool RequiredAnchorSatisfied(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate* aCandidate);
// Reads the verdict cached on an optimiser candidate; raises when the candidate carries none.
bool RequiredPreservationMet(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate* aCandidate);
bool RequiredConditionsMet(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate* aCandidate);
bool RequiredAnchorStillShort(const TKvVelmarOptimizer& aOptimizer, const std::vector<TVelmarStrip>* aStrips);

// Copies that raise aCounts[slot] for every member whose belt is preserved (a count at its maximum stays).
TVelmarBlock CloneBlockCountingPreserved(const TKvVelmarOptimizer& aOptimizer, const TVelmarBlock& aBlock,
                                         std::vector<int>& aCounts);
TVelmarStrip CloneStripCountingPreserved(const TKvVelmarOptimizer& aOptimizer, const TVelmarStrip& aStrip,
                                         std::vector<int>& aCounts);

// The first aLimit anchor entries move to the front in their order; the others keep theirs.
void MoveAnchorEntriesToFront(const TKvVelmarOptimizer& aOptimizer, std::vector<TPendingPiece>* aPending, int aLimit);
