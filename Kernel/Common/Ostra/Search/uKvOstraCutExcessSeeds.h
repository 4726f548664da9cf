// Roots for a machine whose cut runs past its end: one piece standing at the sheet's origin in a first vertical
// strip, wider than the piece by a kerf and a gap, so that the run-over of the strip's cuts stays clear of the
// rest of the sheet. They are members of the optimiser (uKvOstraCutExcessSeeds.cpp); here is the key that tells
// their tries apart.
#pragma once

#include <cstdint>

namespace ostra {

// A search group in one orientation: the group twice, plus one when turned.
inline std::int64_t CutExcessSeedKey(std::int32_t aSearchGroupId, bool aRotated) {
  return std::int64_t{aSearchGroupId} * 2 + (aRotated ? 1 : 0);
}

}  // namespace ostra
