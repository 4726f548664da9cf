// The cuts, plain waste and reusable remnants of a finished roll layout, rebuilt from its strips alone: the strip
// path with its edging, right-remnant stairs and end region, the segment and holed-roll paths, and the absorption of
// edge bands too narrow to cut off (with the narrow-blank production-width caps that bound it).
#pragma once

#include "Velmar/Model/uKvVelmarCandidate.h"

// Rebuilds Cuts, Waste, ReusableWaste and AbsorbedWaste from the strips; strips and money fields stay. On a holed
// roll or a segment layout with holes the cuts come from DeriveGuillotineCuts, whose refusal of a layout passes
// through and leaves the candidate half rebuilt: the caller throws such a candidate away, never scores it.
void ComputeCutsAndWaste(TKvVelmarCandidate& aCandidate);
// False (nothing changed) on a layout that is not decomposable, unless aGuillotineAlreadyCertified.
bool RebuildRecursiveCutsAndWaste(TKvVelmarCandidate& aCandidate, bool aGuillotineAlreadyCertified);
// The edging waste and edging cuts of the strip path for a strip stack reaching aMaxX and aMaxY.
void AppendStripEdging(TKvVelmarCandidate& aCandidate, std::int64_t aMaxX, std::int64_t aMaxY);
void BuildSegmentCutsAndWaste(TKvVelmarCandidate& aCandidate);
void BuildSegmentHoledReusables(TKvVelmarCandidate& aCandidate);
void BuildHoledCutsAndWaste(TKvVelmarCandidate& aCandidate);
void AbsorbEdgeInfeasibleBands(TKvVelmarCandidate& aCandidate, bool aKeepExisting);
// A remnant that a derived cut runs through cannot stay whole: its steps go back to plain waste.
void DropCrossedRemnants(TKvVelmarCandidate& aCandidate);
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
