// The children the "ostra" search makes from a variant: where a piece goes at the open segment's corner. The
// builders themselves are members of the optimiser (uKvOstraChildBuilders.cpp).
#pragma once

#include <cstdint>
#include <string_view>

// The unit path that the search's assertion failures name.
inline constexpr std::string_view cOstraOptimizerUnit = "Kernel/Common/uKvOstraOptimizer";

// A piece at the open segment's corner: its orientation, its extents along the segment's length and width as it
// lies, and its corner.
struct TPlacement {
  bool Rotated = false;
  std::int32_t UsedLength = 0;
  std::int32_t UsedWidth = 0;
  std::int32_t PosX = 0;
  std::int32_t PosY = 0;
};
