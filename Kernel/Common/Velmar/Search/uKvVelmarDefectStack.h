// The baseline layout of a roll with stock holes: the pending belts, most urgent and longest first, each one strip
// of its own, stacked across the roll width from the usable top, each strip starting right of the holes its band
// meets. The run offers it like any other layout when the strip search found nothing that clears the holes.
#pragma once

#include <memory>

#include "Velmar/Finish/uKvVelmarFinalizeCopy.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"

// The baseline as built (cuts and waste derived, rescored) and its finished copy of the kind "defect-stack".
struct TVelmarDefectStack {
  std::unique_ptr<TVelmarOptimizerCandidate> Layout;
  std::unique_ptr<TVelmarOptimizerCandidate> Finished;
};

// The belts of the baseline in their order: one unturned entry per unit of every belt the piece filter accepts,
// more urgent first, then the longer production run (spliced length with the series allowance) first.
std::vector<TPendingPiece> DefectStackPending(const TKvVelmarOptimizer& aOptimizer);

// Builds the baseline on a roll with holes and remnants enabled unless KV_VELMAR_BASELINE_HOLES is "1"; empty when
// it does not apply, when no belt can be stacked, or when the layout fails a test or cannot be finished.
// aPieceCount is the piece count the run's candidates carry.
TVelmarDefectStack BuildDefectStackCandidate(TKvVelmarOptimizer& aOptimizer, const TVelmarStripRules& aRules,
                                             const TVelmarJudgeSettings& aJudge, TVelmarCandidateFinisher& aFinisher,
                                             int aPieceCount);
