// Whether a pending belt fits a free rectangle of a roll layout: the width a strip of it takes there (raised to the
// minimum cut distance under a cut, a narrow blank for a narrow belt), the width left below it, and its spliced
// length with the series allowance; and where a free rectangle may lie on the roll.
#pragma once

#include <cstdint>

#include "Velmar/Model/uKvVelmarCandidate.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"

// The roll's usable area as a rectangle (empty sizes when the edging covers the roll).
TVelmarRect VelmarUsableRect(const TVelmarRollConfig& aRoll);
bool RectInsideUsableArea(const TVelmarRollConfig& aRoll, const TVelmarRect& aRect);
// The width a strip of aWidth takes at the top of aRect; aPending (may be null) makes a narrow belt a narrow blank.
std::int64_t EffectiveStripWidth(const TVelmarStripRules& aRules, const TVelmarRect& aRect, std::int64_t aWidth,
                                 const TPendingPiece* aPending = nullptr);
// aWidth fits across aRect, and what is left below it (unless it reaches the usable bottom) is no sliver under the
// minimum cut distance.
bool WidthFitsRect(const TVelmarStripRules& aRules, const TVelmarRect& aRect, std::int64_t aWidth);
// The belt fits aRect in its own orientation or turned; aOptionalBelow > 0 also holds a narrow belt to the narrow
// blank's maximum width.
bool PendingFitsFreeRect(const TVelmarStripRules& aRules, int aOptionalBelow, const TPendingPiece& aPending,
                         const TVelmarRect& aRect);
// Whether aRect meets a placed belt of the layout.
bool RectMeetsPlacedBelt(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect);
