// Which piece the "ostra" search tries next at the open segment's corner, and in which orientation: the six
// choosers are members of the optimiser (uKvOstraPieceChoice.cpp); here is the border geometry they rank by.
#pragma once

#include <cstdint>

class TKvOstraCandidate;

namespace ostra {

// Where the first cut meeting each border of the open segment from outside ends it: along the top and bottom
// borders an x, along the left and right ones a y; the segment's far end where no cut meets the border (or there
// is no border cut). With aAfterStart a cut meeting the border exactly at the segment's start does not count.
struct TSegmentBorderEnds {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
};
// Refreshes the border cuts of aCandidate's open segment (which must exist); a top or bottom cut that is not
// horizontal, or a left or right one that is not vertical, is an assertion failure.
TSegmentBorderEnds SegmentBorderEnds(TKvOstraCandidate& aCandidate, bool aAfterStart);
// How many of the four border ends a piece of aLength x aWidth at the segment's corner (aPosX, aPosY) meets with
// its edges (0 to 4).
std::int32_t BorderMatches(const TSegmentBorderEnds& aEnds, std::int32_t aPosX, std::int32_t aPosY,
                           std::int32_t aLength, std::int32_t aWidth);

}  // namespace ostra
