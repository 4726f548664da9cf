// The plain values that the optimiser's state shares with its child builders (uKvOstraChildBuilders) and its
// near-end reflection (uKvOstraReflection): a piece's placement at the open corner, the first cut that frees it,
// the owned variants, and the usable sheet of a fresh root.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "Base/uICommon.h"

class TKvOstraCandidate;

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

// The first cut that frees a piece or a waste rectangle, and whether the cut excess is taken as extra waste.
struct TCombo {
  TCutDirection CutDirection = cdHorizontal;
  bool AddExcessWaste = false;
  bool operator==(const TCombo&) const = default;
};

// Variants owned by the search: children gathered by a builder, or a stack whose last entry is explored first.
using TKvOstraVariants = std::vector<std::unique_ptr<TKvOstraCandidate>>;

namespace ostra {

// The usable sheet inside the edging strips, as the open segment of a fresh root gives it.
struct TNearEndUsable {
  std::int32_t X = 0, Y = 0, L = 0, W = 0;
};

}  // namespace ostra
