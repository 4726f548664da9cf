// How the search judges roll layouts: the money terms of a candidate worked out again after its strips, cuts or
// remnants changed, deep copies of candidates, and the order of two candidates with the predicates built on it.
#pragma once

#include <memory>

#include "Velmar/Finish/uKvVelmarMeasures.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"

// Income, search bonus, waste, cutting and remnant handling costs and the remnants' worth, from scratch.
void RescoreCandidate(TKvVelmarCandidate& aCandidate, const TVelmarJudgeSettings& aSettings);
// A deep copy of the layout (no suggested remnants), rescored. Raises EInvalidOpException when required
// preservations are imposed and the source holds no known answer for them.
std::unique_ptr<TVelmarOptimizerCandidate> CloneCandidate(const TVelmarOptimizerCandidate& aSource,
                                                          const TVelmarJudgeSettings& aSettings);
std::unique_ptr<TVelmarOptimizerCandidate> CloneCandidate(const TKvVelmarCandidate& aSource,
                                                          const TVelmarJudgeSettings& aSettings);

// 1 when aA is better, -1 when aB is, 0 when undecided.
int PriorityTierOrder(const TKvVelmarCandidate& aA, const TKvVelmarCandidate& aB,
                      const TVelmarJudgeSettings& aSettings);
int CompareCandidates(const TKvVelmarCandidate& aA, const TKvVelmarCandidate& aB,
                      const TVelmarJudgeSettings& aSettings);
// aA better by search score, or within 1e-7 of it by strictly lower costs.
bool CandidateTieBreak(const TKvVelmarCandidate& aA, const TKvVelmarCandidate& aB);
// With a required anchor, a candidate that misses it never wins and a best that misses it always loses.
bool IsBetterCandidate(const TKvVelmarCandidate* aCandidate, const TKvVelmarCandidate* aBest,
                       const TVelmarJudgeSettings& aSettings);
bool IsBetterCandidateUnanchored(const TKvVelmarCandidate* aCandidate, const TKvVelmarCandidate* aBest,
                                 const TVelmarJudgeSettings& aSettings);
// The same belts (by source piece, counted) placed in both.
bool SamePlacedPieces(const TKvVelmarCandidate* aA, const TKvVelmarCandidate* aB);
int MaxStripGroupId(const TKvVelmarCandidate& aCandidate);
// Appends the cut when it has a positive length.
void AddCut(TKvVelmarCandidate& aCandidate, TVelmarCutDir aDirection, std::int64_t aX1, std::int64_t aY1,
            std::int64_t aX2, std::int64_t aY2);
// A non-empty rectangle becomes a remnant when it may, else plain waste.
void EmitRectAsReusableOrWaste(TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect);
