// The segment layout of a belt-roll run: the roll cut along its length into segments, each one strip of blocks set
// at the top of the usable width and as wide as its widest block, one after the other from the left edging. The
// free part under each segment is left to the remnant finishing, so wider segments first give falling stairs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Velmar/Finish/uKvVelmarMeasures.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Search/uKvVelmarSeriesSearch.h"

// The entries the segment layout draws from: one per unit of quantity of every belt the piece filter accepts that
// the root fit filter keeps, in the plain order; with a required anchor its entries come first.
// A layout built strip by strip made whole: false when it cannot be cut apart, the cut derivation refuses it or a
// layout gate fails; otherwise its cuts and waste are derived and it is scored anew.
bool FinishBuiltLayout(TVelmarOptimizerCandidate& aCandidate, const TVelmarJudgeSettings& aJudge);

std::vector<TPendingPiece> SegmentPendingList(const TKvVelmarOptimizer& aOptimizer);

// Lays segments greedily: at each cursor every pending belt (its first entry, as it lies and turned) anchors the
// series builders on the length left, and the best strip by planning, then by score, becomes the next segment.
// The finished layout (cuts and waste derived, rescored) or null when no segment fits, the search must stop or the
// layout fails its tests. aPieceCount is the piece count the run's candidates carry.
std::unique_ptr<TVelmarOptimizerCandidate> BuildSegmentLayout(TKvVelmarOptimizer& aOptimizer,
                                                              const TVelmarStripRules& aRules,
                                                              const TVelmarJudgeSettings& aJudge,
                                                              TVelmarSeriesSwitches aSeriesSwitches, int aPieceCount);

// A copy of a segment layout with its segments re-laid wider first, its cuts and waste derived again and rescored;
// null when there is nothing to re-lay or the copy fails its tests.
std::unique_ptr<TVelmarOptimizerCandidate> WidthStairSegmentCopy(const TVelmarOptimizerCandidate& aSegment,
                                                                 const TVelmarJudgeSettings& aJudge);
