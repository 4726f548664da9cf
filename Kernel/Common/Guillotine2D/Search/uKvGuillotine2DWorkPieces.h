// The demand of a guillotine run as work pieces in the order the strategies consider them, and the choice of the
// work piece that goes into the top-left corner of a free segment.
#pragma once

#include <cstdint>
#include <vector>

#include "Guillotine2D/Model/uKvGuillotine2DTypes.h"

namespace g2d {

// The piece the chooser picked for a segment: its index in the work list, its size along X and Y as it lies, the Y
// it lies at (below any defect in the way) and whether it is turned.
struct TSegmentCandidate {
  std::int32_t Index = -1;
  std::int32_t Length = 0;
  std::int32_t Width = 0;
  std::int32_t Y = 0;
  bool Rotated = false;
};

// One work piece per unit of demand, in input order, then ordered by the configured piece selection mode; counts
// the distinct order groups into aCounters.
void BuildWorkPieces(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                     std::vector<TWorkPiece>& aWork, TGuillotineCounters& aCounters);
// Orders the list by the per-thread piece order code (stable, so equal pieces keep their order).
void SortWorkPieces(std::vector<TWorkPiece>& aWork);
// Whether a rest of aRest beside a piece cannot be cut off: no room for the kerf (where it may not run over the
// sheet's edge), or what stays after the kerf is smaller than the smallest part.
bool UncuttableRest(const TGuillotineConfig& aConfig, std::int64_t aRest);
// Whether aWork[aIndex] waits for a piece of its order group with a smaller order.
bool BlockedByOrder(const std::vector<TWorkPiece>& aWork, std::size_t aIndex);

// The work piece for the segment whose top-left corner is (aLeftX, aTopY), bounded by aRightLimit and
// aBottomLimit; aStripLength > 0 bounds its X size to the stripe's width. Counts every rejection in aCounters.
bool FindPieceForSegment(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                         const std::vector<TWorkPiece>& aWork, TGuillotineCounters& aCounters,
                         TSegmentCandidate& aCandidate, std::int32_t aLeftX, std::int32_t aTopY,
                         std::int32_t aRightLimit, std::int32_t aBottomLimit, std::int32_t aStripLength);

}  // namespace g2d
