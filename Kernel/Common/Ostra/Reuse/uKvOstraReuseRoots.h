// Roots of a run with remnants that begin with reusable strips: the reuse templates (a strip reserved at the far
// end of the sheet, along its length or across it, in sizes from a grid, from piece multiples and from sums of
// piece sizes), the ladder of recyclable widths (one to three strips at the origin) and the strips that leave an
// exact multiple of a piece size. The operations are members of TKvOstraOptimizer (uKvOstraReuseRoots.cpp); here
// are the size rules they use (the strip range and piece sizes are in uKvOstraReuseValues).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Ostra/Model/uKvOstraConfiguration.h"
#include "Ostra/Model/uKvOstraReuseValues.h"

namespace ostra {

// The range of a strip at the far end of a segment aSpan long along the strip's direction (along the sheet's
// length with aAlongLength), when the strip gains aEdging by the sheet edging along that direction and is
// aCross wide across it (edging included). Without a largest strip size or largest remnant sizes the strip is
// capped at a third of the sheet along the direction; with aThirdOfLength always at a third of its length unless
// a largest strip size is set. None when no size fits.
std::optional<TReuseStripRange> ReuseStripLimits(const TKvConfiguration& aConfiguration, std::int32_t aSpan,
                                                 std::int32_t aEdging, std::int32_t aCross, bool aAlongLength,
                                                 bool aThirdOfLength);

// The step of the template grid: the smallest piece size, 60000 without pieces or for a size below 1.
std::int32_t ReuseTemplateStep(const std::vector<TReusePieceSize>& aPieces);

// What one pass of the reuse templates works on: the open segment's span along the strip direction and its size
// across, the strip range there, whether it runs along the sheet's length (the first pass).
struct TReuseTemplatePass {
  std::int32_t Span = 0;
  std::int32_t Cross = 0;
  TReuseStripRange Range;
  bool AlongLength = true;
};

// The strip sizes of one pass in the order they are tried (a size may repeat): the grid from the base size
// upward, the largest size, the span less whole multiples of a piece size and a kerf, in the first pass and for
// jobs of few pieces the eight largest spans left beside sums of two or more piece sizes (with the separator a cut
// excess needs), and the smallest size.
std::vector<std::int32_t> ReuseTemplateSizes(const TKvConfiguration& aConfiguration, const TReuseTemplatePass& aPass,
                                             const std::vector<TReusePieceSize>& aPieces, std::int32_t aLaneCount);

// The ladder of recyclable widths: from the largest remnant width down by a quarter of the range (at least 1).
std::int32_t RecyclableLadderStep(const TKvConfiguration& aConfiguration);
// aSize is a width the ladder builds.
bool IsRecyclableLadderSize(const TKvConfiguration& aConfiguration, std::int32_t aSize);

// The strips at the origin of a segment aLength long that leave whole multiples of a piece size and a kerf beside
// them, within aRange and not on the ladder, each once, the fewer multiples first and the larger piece first
// within one multiple; the first aMaxSizes of them.
std::vector<std::int32_t> NearEndExactStripSizes(const TKvConfiguration& aConfiguration, std::int32_t aLength,
                                                 const TReuseStripRange& aRange,
                                                 const std::vector<TReusePieceSize>& aPieces,
                                                 std::size_t aMaxSizes = SIZE_MAX);

}  // namespace ostra
