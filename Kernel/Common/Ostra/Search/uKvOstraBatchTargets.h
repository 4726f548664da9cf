// The batch targets of the same-stock groups of an "ostra" run: per group index how many members one sheet
// should take, lowered to what a sheet can hold by grid, strip and defect capacity bounds.
#pragma once

#include <cstdint>
#include <vector>

#include "Ostra/Model/uKvOstraConfiguration.h"
#include "Ostra/Model/uKvOstraPieces.h"

struct TKvSameStockBatchTargets {
  std::vector<std::int32_t> Targets;
  // The target must be met exactly (set by the exact proof, never here).
  std::vector<bool> Exact;
  // Single members may be placed.
  std::vector<bool> SingletonCapacity;
  // A layout may be published with the group's current count.
  std::vector<bool> PublicationSafe;
};

// One entry per group index up to the highest index on a piece; all empty without same-stock groups.
TKvSameStockBatchTargets BuildSameStockBatchTargets(const TKvConfiguration& aConfiguration,
                                                    const TKvOstraPieces& aPieces, bool aHasSameStockGroups);
