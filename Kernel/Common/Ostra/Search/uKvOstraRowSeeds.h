// Roots that start with a row of two low pieces side by side at the start of the sheet, spanning most of its
// length, for jobs of moderate size with low priorities and mostly strip-like pieces. They are members of the
// optimiser (uKvOstraRowSeeds.cpp); here is the span measure they are ordered by.
#pragma once

#include <cstdint>

class TKvOstraCandidate;

namespace ostra {

// From the left edge of the leftmost placed piece to the right edge of the rightmost one; 0 without pieces.
std::int64_t RowSpan(const TKvOstraCandidate& aCandidate);

}  // namespace ostra
