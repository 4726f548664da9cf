// The fixed family of shapes a free region of a roll is tried in when its natural stair cannot stay (prefixes, the
// stair without its bottom step, two-stair splits, the widest step shortened), and the parts of a region that a set
// of stairs leaves uncovered.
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
