// Reuse templates: first-level candidates that start with reserved reusable strips. For a job of a single piece
// the sheet is split along its length into two reusable strips and a column just wide enough for the piece with
// a separating strip beside it. The operations are members of TKvOstraOptimizer; this unit's header holds the
// strip sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "Ostra/Model/uKvOstraConfiguration.h"

namespace ostra {

// The first and the second strip along a segment of length aLength that leave a column for a piece aPieceLength
// long and the separating strip, both within the remnant's shorter-side limits; none when they do not fit.
std::optional<std::pair<std::int32_t, std::int32_t>> SinglePieceReuseStrips(const TKvConfiguration& aConfiguration,
                                                                            std::int32_t aLength,
                                                                            std::int32_t aPieceLength);

}  // namespace ostra
