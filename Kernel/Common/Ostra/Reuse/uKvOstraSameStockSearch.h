// The same-stock part of the "ostra" search that works on whole layouts: the grouping alternatives kept while the
// search runs (one per combination of placed group counts) and the best of them published at the end, and the
// plan of the independent lane that runs the top-priority pieces outside every group on their own. Their values are
// in uKvOstraReuseValues; here are the time shares of the same-stock work.
#pragma once

#include <cstdint>

#include "Ostra/Model/uKvOstraReuseValues.h"

namespace ostra {

// No deadline on the run clock.
inline constexpr std::int64_t cNoDeadlineMs = INT64_MAX;

// The end of the time for proving exact batch targets, from aNowMs on the run clock: 500 ms on, but not after an
// eighth of the hard limit; no end without a hard limit (aHardLimitMs <= 0).
std::int64_t ExactTargetBudgetEndMs(std::int64_t aNowMs, std::int64_t aHardLimitMs);
// The end of the time for seeding batch layouts: 2000 ms on, but not after a quarter of the hard limit.
std::int64_t BatchSeedBudgetEndMs(std::int64_t aNowMs, std::int64_t aHardLimitMs);
// The deadline of the next of aGroupsLeft groups sharing the time up to aEndMs: an equal share of what is left,
// at least 1 ms.
std::int64_t GroupShareDeadlineMs(std::int64_t aNowMs, std::int64_t aEndMs, std::int32_t aGroupsLeft);

}  // namespace ostra
