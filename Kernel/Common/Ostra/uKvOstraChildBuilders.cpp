/*
 * Tests whether a piece can lie at the open segment's corner and finds the configured defects it
 * would cover there. The first method fills a placement only when it succeeds; the second takes
 * such a placement and works out the covered rectangle from it.
 */
#include "uKvOstraChildBuilders.h"

#include <algorithm>

#include "uKvAlgorithmPieces.h"
#include "uKvOstraCandidate.h"
#include "uKvOstraConfiguration.h"
#include "uKvOstraOptimizer.h"

bool TKvOstraOptimizer::TryPlaceAtSegmentOrigin(const TKvOstraCandidate& aCandidate, const TKvOstraPiece& aPiece,
                                                bool aRotated, TPlacement& aPlacement) const {
  const TKvSegment* s = aCandidate.GetSegment();
  if (s == nullptr) return false;
  if (aRotated && !aPiece.GetPiece()->Allows(TKvAlgorithmPiece::CanRotate)) return false;
  const std::int32_t l = aRotated ? aPiece.GetWidth() : aPiece.GetLength();
  const std::int32_t w = aRotated ? aPiece.GetLength() : aPiece.GetWidth();
  const std::int64_t lRest = std::int64_t{theConfiguration.MinCutWidth} + theConfiguration.Kerf;
  const std::int64_t L = s->GetLength(), W = s->GetWidth();
  // Each side must be used up or leave at least a minimum strip plus one kerf: with 100 and 3, a
  // rest of 0 or 103 passes and 50 does not.
  if ((l != L && L - l < lRest) || (w != W && W - w < lRest)) return false;
  aPlacement = {aRotated, l, w, s->GetPosX(), s->GetPosY()};
  return true;
}

bool TKvOstraOptimizer::CollectPlacementDefects(const TKvOstraPiece& aPiece, const TPlacement& aPlacement,
                                                std::vector<std::int32_t>& aDefects) const {
  const std::int64_t x0 = aPlacement.PosX, y0 = aPlacement.PosY;
  const std::int64_t x1 = x0 + (aPlacement.Rotated ? aPiece.GetWidth() : aPiece.GetLength());
  const std::int64_t y1 = y0 + (aPlacement.Rotated ? aPiece.GetLength() : aPiece.GetWidth());
  bool lAny = false;
  const std::vector<TKvDefect>& lDefects = theConfiguration.Defects;
  for (std::size_t i = 0; i < lDefects.size(); ++i) {
    const TKvDefect& d = lDefects[i];
    // Touching edges do not overlap: a piece ending at 100 misses a defect that starts at 100.
    if (!(x0 < d.MaxX && d.MinX < x1 && y0 < d.MaxY && d.MinY < y1)) continue;
    lAny = true;
    const auto lIndex = static_cast<std::int32_t>(i);
    // The list may already hold defects of earlier pieces, so an index is added once, while the
    // result speaks for this piece alone.
    if (std::find(aDefects.begin(), aDefects.end(), lIndex) == aDefects.end()) aDefects.push_back(lIndex);
  }
  return lAny;
}
