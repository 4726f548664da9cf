// The children the "ostra" search makes from a variant: where a piece goes at the open segment's corner, the cut
// combinations that cut a piece or a waste rectangle free, and which of them are tried at the search's speed.
// The builders themselves are members of the optimiser (uKvOstraChildBuilders.cpp); the placement, combination
// and variant records are in uKvOstraSearchValues.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/uICommon.h"
#include "Ostra/Search/uKvOstraSearchValues.h"
#include "Settings/uTryConfigs.h"

struct TKvConfiguration;
struct TKvDefect;

namespace ostra {

// The first cut direction that leaves the larger rest on the side where a piece may still go: vertical when the
// area below an aUsedLength x aUsedWidth rectangle in an aLength x aWidth segment is larger than the area beside it.
TCutDirection PreferredCutDirection(std::int32_t aUsedLength, std::int32_t aUsedWidth, std::int32_t aLength,
                                    std::int32_t aWidth, std::int32_t aKerf);
// Cutting in aDirection needs the excess taken as waste: the blade's reach is not checked, the blade overruns and no
// shift of that axis is allowed.
bool IsExcessWasteMandatory(const TKvConfiguration& aConfiguration, TCutDirection aDirection);

// What decides the cut combinations of a piece.
struct TPlacementComboInput {
  std::int32_t Below = 0;    // the rest below the piece, at least 0
  std::int32_t Right = 0;    // the rest beside it
  std::int32_t MinSize = 0;  // the smallest dimension of a piece left
  TCutDirection Preferred = cdHorizontal;
  bool ColumnFirstSeed = false;  // an empty candidate with a reuse strip that starts with a column
  bool TallSlot = false;         // the rest beside the piece is a slot worth keeping tall
  bool OnlyFastMethod = false;
};
// The combinations of a piece in the order they are tried: each direction plain, then with the excess as waste
// (plain only under the fast-only method, unless the excess must be waste).
std::vector<TCombo> PlacementCombos(const TKvConfiguration& aConfiguration, const TPlacementComboInput& aInput);
// The combinations of a waste rectangle: both directions when a piece may still go below and beside it, else one.
std::vector<TCombo> WasteCombos(std::int32_t aBelow, std::int32_t aRight, std::int32_t aMinSize,
                                TCutDirection aPreferred);
// The positions (0-based) of the combinations the fast-only method tries with a limit of aLimit: the plain
// combination of each direction before the excess ones.
std::vector<std::int32_t> FastComboOrder(std::int32_t aCount, std::int32_t aLimit);
// The positions of the combinations tried out of aCount: all on the first level; under the fast-only method those
// of FastComboOrder when the limit (at least 1) is below the count; with aFastMethod (the list family at the fast
// or very fast method) the first ones up to the limit; otherwise all.
std::vector<std::int32_t> TriedComboOrder(std::int32_t aCount, bool aFirstLevel, bool aOnlyFastMethod,
                                          std::int32_t aLimit, bool aFastMethod);

// A waste rectangle's length and width.
struct TWasteSize {
  std::int32_t Length = 0;
  std::int32_t Width = 0;
  bool operator==(const TWasteSize&) const = default;
};
// The waste rectangles at the corner (aX, aY) of an aLength x aWidth segment that end before aDefect, reach past
// it across or along the segment, or take the whole segment, clamped to the segment, without those with an empty
// side. Three of them also come widened to at least aWiden on both sides where that changes them. Without aAll
// only the ones reaching past the defect and the whole segment.
std::vector<TWasteSize> DefectWasteSizes(std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth,
                                         const TKvDefect& aDefect, std::int32_t aKerf, std::int32_t aWiden, bool aAll);

}  // namespace ostra
