// The basic strategy of the guillotine optimiser: vertical stripes from left to right, each as wide as its first
// piece, with further pieces stacked under it until nothing more fits.
#pragma once

#include <cstdint>
#include <vector>

#include "Guillotine2D/Model/uKvGuillotine2DTypes.h"

namespace g2d {

// Whether a configured piece order admits the stripe strategy's order code (0 longest edge, 1 area, 2 shortest
// edge, 3 priority-weighted area, 4 raw longest edge).
bool PieceOrderAdmits(TGuillotinePieceOrderStrategy aConfigured, std::int32_t aCode);
// The stripe layout in aSolution ("stripe guillotine candidate"); true when it evaluated. aConservative closes
// every stripe after one piece under a depth limit.
bool BuildStripeCandidate(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                          const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
                          TGuillotineSolution& aSolution, bool aConservative);
// The stripe layout with the gentle gap rule and, under a positive cut distance, with the strict one; the strict
// run is kept only when it is better.
bool BuildStripeCandidateBothGapModes(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                                      const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
                                      TGuillotineSolution& aSolution, bool aConservative);

}  // namespace g2d
