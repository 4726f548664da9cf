// The side-strip stack strategy of the guillotine optimiser for sheets without defects: long narrow pieces stand
// turned side by side at the left edge while a column of pieces fills the room to their right, after two header
// layouts built on one large piece at the top left (one of them keeps a reusable strip along the right side and
// proves its cuts with an explicit cut tree). All of it shares one 250 ms budget on the caller's clock.
#pragma once

#include <cstdint>
#include <vector>

#include "Guillotine2D/Model/uKvGuillotine2DTypes.h"

namespace g2d {

// The time the side-strip solver gives itself, from the start of the call.
constexpr std::int64_t cSideStripBudgetMs = 250;

// The best layout the side-strip solver found among its stack and header layouts ("side-strip stack candidate" or
// "side-strip reusable L candidate"), evaluated and scored, in aSolution; false (aSolution cleared) when the
// selection is not by dimensions, a piece has an order group, the sheet has a defect or the demand covers less than
// a fifth of the usable area. aClock reads the milliseconds of the budget. aReusableL, when given, receives the best
// reusable L layout of the call (the one with the strip kept along the right side) and aHasReusableL whether there
// is one, so that the caller can weigh it on its own without running the layout again. Adds the layouts it looked
// at, and those its bounds skipped, to the thread's examined-candidate counter.
bool SolveSideStripStack(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                         const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
                         TGuillotineSolution& aSolution, const TGuillotineClock& aClock,
                         TGuillotineSolution* aReusableL = nullptr, bool* aHasReusableL = nullptr);

}  // namespace g2d
