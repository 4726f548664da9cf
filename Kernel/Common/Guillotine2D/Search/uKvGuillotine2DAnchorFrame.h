// Two layouts of the guillotine optimiser built around one fixed element: a tall piece against the left edge with
// a frame of partitioned regions beside it (sheets without defects), and a column right of a defect with rows left
// of it, so that the bottom of a sheet with defects stays free as one offcut.
#pragma once

#include <cstdint>
#include <vector>

#include "Guillotine2D/Model/uKvGuillotine2DTypes.h"

namespace g2d {

// The tried anchor frames' best ("tall anchor frame candidate") in aSolution; false without one. Works only by
// dimensions, without order groups and defects, on more than three work pieces, and for at most cTallAnchorBudgetMs
// of aClock.
bool TryTallAnchorFrameCandidate(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                                 const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
                                 const TGuillotineClock& aClock, TGuillotineSolution& aSolution);
constexpr std::int64_t cTallAnchorBudgetMs = 250;

// The best column-and-rows layout beside a defect's right edge ("defect-aligned bottom reusable candidate") in
// aSolution; false without one. Works only by dimensions, without order groups and cut-depth or cut-length limits,
// on 4 to 16 pieces of one unit each and a sheet with defects; stops once aClock reaches aDeadline (0: never).
bool TryDefectAlignedBottomReusableCandidate(const TGuillotineConfig& aConfig,
                                             const std::vector<TGuillotinePiece>& aPieces,
                                             const std::vector<TGuillotineDefect>& aDefects, std::int64_t aDeadline,
                                             const TGuillotineClock& aClock, TGuillotineSolution& aSolution,
                                             const TGuillotineScorer& aScorer);

// The size along X and Y of a piece of aLength x aWidth lying turned or not, false when that orientation is not
// open to it (the grain, or a square's second orientation).
bool OrientedSize(const TGuillotineConfig& aConfig, std::int32_t aLength, std::int32_t aWidth,
                  TGuillotineStructures aStructures, bool aTurned, std::int32_t& aX, std::int32_t& aY);

}  // namespace g2d
