// The shelf-row strategy for a demand of one size: full rows of lying copies, then of standing ones (or the other
// way round), every split of the rows between the two tried and the best kept. The driver's strategy sequence does
// not run it; it is there for a caller that knows its demand is of one size.
#pragma once

#include <vector>

#include "Guillotine2D/Model/uKvGuillotine2DTypes.h"

namespace g2d {

// True with the best shelf layout in aSolution ("homogeneous shelf row candidate"); false without a layout when
// the pieces differ in size, the order matters, the selection is not by dimensions or no split places them all.
bool SolveHomogeneousShelfRows(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                               const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution* aSolution,
                               const TGuillotineScorer& aScorer);

}  // namespace g2d
