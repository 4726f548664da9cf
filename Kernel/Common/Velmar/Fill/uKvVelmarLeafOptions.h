// Whether a strip option may be placed in a free rectangle of a layout (the rectangle still there as collected,
// the strip inside it and clear of everything else, no cut too close to a roll edge, the layout still separable
// edge to edge), and the placement itself, which carves the rectangle out of the plain waste and the remnants.
#pragma once

#include "Velmar/Model/uKvVelmarCandidate.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"

// The free rectangle is still as it was collected: the same waste rectangle, the same one-step remnant, or still
// covered by free pieces (a composite).
bool FreeRectStillPresent(const TKvVelmarCandidate* aCandidate, const TFreeRectRef& aFreeRect);
// A strip of narrow blanks only may leave a bottom sliver only in a rectangle no wider than the narrow-blank
// maximum width.
bool NarrowBlankRectWidthOK(const TKvVelmarCandidate* aCandidate, const TVelmarStrip* aStrip,
                            const TFreeRectRef& aFreeRect);
bool StripHasNarrowContent(const TVelmarStrip& aStrip);
// Whether the option's strip can stand at the top left of the free rectangle, or, for an option that joins a series
// neighbour, whether the join holds and its added part can stand.
bool LeafOptionAdmissible(const TKvVelmarCandidate& aCandidate, const TFreeRectRef& aFreeRect,
                          const TStripOption& aOption);
bool SeriesExtensionAdmissible(const TKvVelmarCandidate& aCandidate, const TFreeRectRef& aFreeRect,
                               const TStripOption& aOption);

// Removes aRect from the plain waste and the remnant steps, handing back what lies outside it.
void CarveFreeRect(TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect);
// The parts of aPiece above, below, left and right of its overlap with aRect (the whole piece when they do not
// overlap), each as a remnant where it may be one, else as plain waste.
void EmitRectOutsideParts(TKvVelmarCandidate& aCandidate, const TVelmarRect& aPiece, const TVelmarRect& aRect);

// Places the option's strip in the free rectangle of aCandidate (a copy the caller may throw away when this fails):
// the cuts and waste are derived anew, or, in a rectangle whose sides are all cuts, the rectangle is carved and the
// cuts beside the strip and the leftovers right of and below it are added. An option that joins a series neighbour
// is merged into it (aOptimizer gives the series trace).
bool ApplyLeafOption(TKvVelmarCandidate& aCandidate, const TFreeRectRef& aFreeRect, const TStripOption& aOption,
                     const TKvVelmarOptimizer& aOptimizer);
