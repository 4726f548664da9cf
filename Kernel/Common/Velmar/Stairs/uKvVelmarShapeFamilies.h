// The fixed family of shapes a free region of a roll is tried in when its natural stair cannot stay (prefixes, the
// stair without its bottom step, two-stair splits, the widest step shortened), the parts of a region that a set of
// stairs leaves uncovered, and the two replacements of remnants that the shape stages try with them.
#pragma once

#include <vector>

#include "Velmar/Stairs/uKvVelmarStairAltSet.h"

// aNat: the region's natural steps; aEmit: the steps the caller would emit without alternatives.
void AddShapeFamilies(TVelmarStairAltSet& aSet, const std::vector<TVelmarRect>& aNat,
                      const std::vector<TVelmarRect>& aEmit);
// False (aOut untouched) when a stair of aStairs leaves the region or the edges are too few to form a cell;
// otherwise the region's parts outside all stairs are appended to aOut, column runs of consecutive rows joined.
bool RegionLeftoverRects(const TVelmarStairWaste& aRegion, const std::vector<TVelmarStairWaste>& aStairs,
                         std::vector<TVelmarRect>& aOut);

// Replaces the remnants aSources (two or more) by stairs that cover aStair's region exactly and are worth more
// after the budget; true with the stairs appended to aTarget.
bool FullCoverageAlternative(const TKvVelmarCandidate& aCandidate, const TVelmarStairWaste& aStair,
                             const std::vector<int>& aSources, std::vector<TVelmarRect>& aLeftover,
                             std::vector<TVelmarStairWaste>& aTarget);
// While the centre-of-gravity alternatives are active: replaces the remnants aSources by fewer stairs of aStair's
// region that are worth more after the budget, the rest of the region going to plain waste (aLeftover) only when
// none of it would be a remnant of its own. True with the stairs appended to aTarget.
bool FewerRemnantsAlternative(const TKvVelmarCandidate& aCandidate, const TVelmarStairWaste& aStair,
                              const std::vector<int>& aSources, std::vector<TVelmarRect>& aLeftover,
                              std::vector<TVelmarStairWaste>& aTarget);
