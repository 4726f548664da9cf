// A root for jobs with many top-priority pieces: a tall, narrow top-priority piece at the start of the sheet, two
// more on the shelf below it, a clearance apart, and tall top-priority columns filling the region right of it.
// The family and the placement steps it uses are members of the optimiser (uKvOstraTallSeeds.cpp); here is how
// many machine shifts are left under a limit.
#pragma once

#include <algorithm>
#include <cstdint>

namespace ostra {

// A limit of 2^30 - 1 or more counts as no limit and leaves that many shifts.
constexpr std::int32_t cUnlimitedShifts = 1073741823;
inline std::int32_t RemainingShifts(std::int32_t aLimit, std::int32_t aUsed) {
  if (aLimit >= cUnlimitedShifts) return cUnlimitedShifts;
  return std::max(0, aLimit - aUsed);
}

}  // namespace ostra
