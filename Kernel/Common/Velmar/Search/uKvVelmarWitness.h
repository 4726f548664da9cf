// Whether a layout that misses the required anchor still leaves a place where the anchor could be cut: a witness,
// a plain waste rectangle or a one-step remnant the anchor fits, free inside the roll, whose four sides lie on the
// roll's edge or are covered end to end by cuts or hole edges on their line. Every scan step is charged on the work
// meter; a refused charge stops the search and says so.
#pragma once

#include <cstdint>
#include <functional>

#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"

// Where the witness search writes its required-obligation trace lines; may be empty.
using TVelmarWitnessTrace = std::function<void(const std::string&)>;

// The horizontal line aLineY from aStart to aEnd is the roll's edge or covered without a gap by horizontal cuts and
// the top or bottom edges of holes on it; aStopped when a scan charge is refused (the answer is then false).
bool HorizontalSideCovered(TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate& aCandidate, bool aPrepay,
                           std::int64_t aEnd, std::int64_t aStart, std::int64_t aLineY, bool& aStopped);
// The same for the vertical line aLineX from aStart to aEnd, with vertical cuts and the side edges of holes.
bool VerticalSideCovered(TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate& aCandidate, bool aPrepay,
                         std::int64_t aEnd, std::int64_t aStart, std::int64_t aLineX, bool& aStopped);
// All four sides of aRect covered (bottom, top, left, right, stopping at the first that is not).
bool ActiveLeafBoundaryCertified(TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate* aCandidate,
                                 const TVelmarRect& aRect, bool aPrepay, bool& aStopped);
// The free rectangle lies in the usable area clear of holes, strips and belts and its sides are certified; then
// its BoundaryCertified is set. A composite rectangle is never certified.
bool CertifyFreeRect(TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate* aCandidate, TFreeRectRef& aRef,
                     bool aPrepay, bool& aStopped);
// Looks for a witness of the required anchor (one occurrence, unturned) among the plain waste, then the one-step
// remnants of a layout on a roll without holes.
bool FindCertifiedWitness(TKvVelmarOptimizer& aOptimizer, const TVelmarStripRules& aRules,
                          const TKvVelmarCandidate* aCandidate, bool& aStopped, const TVelmarWitnessTrace& aTrace);
