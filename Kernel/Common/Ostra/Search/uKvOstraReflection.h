// Near-end reflection: under the money criterion with remnants, a finished layout that leaves a free strip at the
// sheet's far end is tried once more with that strip cut off first, at the origin, as a remnant, and the pieces laid
// out in the rest by a short nested search. The operations are members of TKvOstraOptimizer; this unit's header
// holds their time budgets.
#pragma once

#include <cstdint>

#include "Ostra/Model/uKvOstraConfiguration.h"
#include "Ostra/Search/uKvOstraSearchValues.h"

namespace ostra {

// Nested searches one optimiser starts at most.
inline constexpr std::int32_t cMaxReflectionSearches = 8;
// The time all nested searches of a run may take: a twentieth of the hard limit, at least 2 s; 16 s without one.
std::int64_t ReflectionTotalBudgetMs(std::int64_t aHardLimitMs);
// The time of one nested search: a hundredth of the hard limit within 50 ms to 2 s; 2 s without one.
std::int64_t ReflectionSearchBudgetMs(std::int64_t aHardLimitMs);

// The area a strip aSize deep at the usable area's origin frees, across its whole width (aVertical) or length,
// with the edging trims beside it where the edging is cut to suit the layout.
double ReflectionStripArea(const TKvConfiguration& aConfiguration, const TNearEndUsable& aUsable, bool aVertical,
                           std::int32_t aSize);

}  // namespace ostra
