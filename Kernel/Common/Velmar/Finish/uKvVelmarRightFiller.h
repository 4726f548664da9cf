// Two finishing stages of the remnants of a roll layout: lengthening a right-aligned stair over the plain waste that
// follows it to the right over its whole height (with a snapshot that lets the caller undo it), and absorbing a
// plain waste band that lies under one step and left of a taller one.
#pragma once

#include <optional>

#include "Velmar/Finish/uKvVelmarFinalizeMeasures.h"
#include "Velmar/Model/uKvVelmarCandidate.h"

// True when at least one stair was extended. With aTakeSnapshot the remnants, waste and cuts as they were before
// the first change are given in aSnapshot (left empty when nothing changed). Runs only with two or more remnants
// unless aTakeSnapshot is set. The cuts inside the extended steps and along their joints go; the caller derives
// the cuts again.
bool ExtendStairsIntoRightWaste(TKvVelmarCandidate& aCandidate, bool aTakeSnapshot,
                                std::optional<TVelmarLayoutSnapshot>& aSnapshot);
// False when a vertical and a horizontal cut cross strictly inside one of the stair's steps.
bool StairStepsFreeOfCrossingCuts(const TKvVelmarCandidate& aCandidate, const TVelmarStairWaste& aStair);
// Removes aRect from every plain waste rectangle it overlaps; the pieces around it stay waste.
void CarveRectFromWaste(TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect);
// Absorbs at most one waste band between two steps; true when one was absorbed.
bool AbsorbBoundaryWaste(TKvVelmarCandidate& aCandidate);
