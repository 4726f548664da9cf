// The cuts, plain waste and reusable remnants of a finished roll layout, rebuilt from its strips alone: the strip
// path with its edging, right-remnant stairs and end region, the segment and holed-roll paths, and the absorption of
// edge bands too narrow to cut off (with the narrow-blank production-width caps that bound it).
#pragma once

#include "uKvVelmarCandidate.h"

void ComputeCutsAndWaste(TKvVelmarCandidate& aCandidate);
void BuildSegmentCutsAndWaste(TKvVelmarCandidate& aCandidate);
void BuildSegmentHoledReusables(TKvVelmarCandidate& aCandidate);
void BuildHoledCutsAndWaste(TKvVelmarCandidate& aCandidate);
void AbsorbEdgeInfeasibleBands(TKvVelmarCandidate& aCandidate, bool aKeepExisting);
// Adds the cuts along edges that two pieces which must come apart share and that no cut covers.
void AddMissingSeparations(TKvVelmarCandidate& aCandidate);
// Carries a cut end that meets nothing on to the next cut, hole edge or roll edge where the way is free.
void CloseDanglingCutEnds(TKvVelmarCandidate& aCandidate);

// A strip of narrow blanks only, that aRect spans and lies directly below (aBelow) or above.
bool IsNarrowBlankEdgeBand(const TVelmarRect& aRect, const TVelmarStrip& aStrip, bool& aBelow);
// The one narrow-blank strip that has aRect as an adjacent band; -1 when none or several.
int FindNarrowBlankHost(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect, bool& aBelow);
// Folds absorbed bands into their narrow-blank strips; raises Exception past the production-width cap.
bool FoldNarrowBlankEdgeBands(TKvVelmarCandidate& aCandidate);
// Raises Exception when a narrow-blank strip with its edge waste exceeds the production-width cap.
void CheckNarrowBlankEdgeWaste(const TKvVelmarCandidate& aCandidate);
