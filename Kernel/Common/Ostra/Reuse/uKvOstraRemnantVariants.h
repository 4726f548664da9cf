// Children that cut a reusable remnant off the open segment: strips of sizes taken from the segment, the remnant
// limits and the next pieces, at the segment's near or far end, and strips that end just before a defect. The
// operations are members of TKvOstraOptimizer; this unit's header holds the size rules they share.
#pragma once

#include <cstdint>
#include <vector>

#include "Ostra/Model/uKvOstraConfiguration.h"

namespace ostra {

// The depths of a remnant strip across extent aOther, given the clear depth aClear measured along aAlong up to a
// defect: the depth cut to the largest shorter side, and the depth cut to the largest longer side when the strip
// then lies the other way round and is a remnant of its own. aMinShorter is the least shorter side.
std::vector<std::int32_t> DefectRemnantDepths(const TKvConfiguration& aConfiguration, std::int32_t aClear,
                                              std::int32_t aAlong, std::int32_t aOther, std::int32_t aMinShorter);

}  // namespace ostra
