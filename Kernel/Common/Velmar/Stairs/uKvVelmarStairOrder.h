// Re-stacking the strips of a finished roll layout so that their free ends fall step by step and the free area
// becomes one stair-shaped remnant: strips across the roll by occupied length (band by band between the holes on a
// holed roll), segments along the roll by width.
#pragma once

#include "Velmar/Model/uKvVelmarCandidate.h"

// Longest occupied length first (shortest with the "asc" switch) from the top edging; under optional edging a
// free band narrower than the bottom edge distance is closed by moving the last strip (or all) to the bottom.
// Lengths and widths stay; nothing happens on a segment layout or without strips.
void SortStripsForStair(TKvVelmarCandidate& aCandidate);
// The same between the holes of a holed roll: each band from a strip's top to the next hole edge is re-stacked on
// its own, its strips pushed right of the holes; a band too full to re-stack keeps its strips as they are.
void SortHoledStripsForStair(TKvVelmarCandidate& aCandidate);
// Segments side by side from the left edging, wider first (then longer), numbered from 1. False, nothing changed,
// on a strip layout, with fewer than two segments, or when two neighbours could then join as a series.
bool SortSegmentsByWidthForStair(TKvVelmarCandidate& aCandidate);
