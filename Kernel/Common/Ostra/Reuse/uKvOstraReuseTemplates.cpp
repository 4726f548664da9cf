/*
 * Builds starting candidates from the job's first piece: the sheet is split along its length into
 * two reusable strips and a column for the piece. AddSinglePieceReuseTemplates checks the settings
 * and the piece count and asks for the upright and the turned piece with one shared key set.
 * AddSinglePieceReuseTemplate tests the piece against the empty sheet, takes the strip sizes from
 * SinglePieceReuseStrips and cuts both strips off before the candidate joins the list.
 */
#include "Ostra/Reuse/uKvOstraReuseTemplates.h"

#include <algorithm>
#include <memory>
#include <set>

#include "Driver/uKvAlgorithmPieces.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace ostra {

std::optional<std::pair<std::int32_t, std::int32_t>> SinglePieceReuseStrips(const TKvConfiguration& aConfiguration,
                                                                            std::int32_t aLength,
                                                                            std::int32_t aPieceLength) {
  const TKvConfiguration& c = aConfiguration;
  const std::int64_t k = c.Kerf, lMin = c.MinRecycleShorterDim, lMax = c.MaxRecycleShorterDim;
  if (std::int64_t{c.CutExcess} - 2 * k <= 0) return std::nullopt;
  const std::int64_t lSeparator = std::max<std::int64_t>(c.MinCutWidth, c.CutExcess - 2 * k);
  const std::int64_t lColumn = lSeparator + k + aPieceLength;
  if (aLength < 2 * k + lColumn + 2 * lMin) return std::nullopt;
  // The second strip takes all it may, up to the upper limit, but leaves lMin for the first, which
  // gets the rest. With length 2000, kerf 4, excess 20, MinCutWidth 10, limits 300 to 1000 and a
  // piece of 200, the column is 12 + 4 + 200 = 216, s2 is 1000 and s1 is 776. At length 3000 s1
  // would be 1776, so there is no split.
  const std::int64_t s2 = std::min(lMax, aLength - lColumn - 2 * k - lMin);
  if (s2 < lMin) return std::nullopt;
  const std::int64_t s1 = aLength - (lColumn + s2 + 2 * k);
  if (s1 < lMin || s1 > lMax) return std::nullopt;
  return std::pair{static_cast<std::int32_t>(s1), static_cast<std::int32_t>(s2)};
}

}  // namespace ostra

// ---- Single-piece templates ----

void TKvOstraOptimizer::AddSinglePieceReuseTemplates(TKvOstraVariants& aTemplates) {
  const TKvConfiguration& c = theConfiguration;
  const std::int32_t lCount = theMyPieces != nullptr ? theMyPieces->Count() : 0;
  if (!c.ReuseWaste || c.CutExcess <= 0 || c.MaxRecycleShorterDim <= 0 || c.MinRecycleShorterDim <= 0 || lCount < 1)
    return;
  const std::int32_t n = theIndependentPriorityLaneCount >= 1 ? theIndependentPriorityLaneCount : lCount;
  if (n > c.Tuning.SinglePieceReuseTemplateMaxPieces || IsSearchStopped()) return;
  std::set<std::uint64_t> lKeys;
  TKvOstraPiece& lPiece = *theMyPieces->GetItem(0);
  AddSinglePieceReuseTemplate(aTemplates, lPiece, false, lKeys);
  if (!IsSearchStopped()) AddSinglePieceReuseTemplate(aTemplates, lPiece, true, lKeys);
}

void TKvOstraOptimizer::AddSinglePieceReuseTemplate(TKvOstraVariants& aTemplates, const TKvOstraPiece& aPiece,
                                                    bool aRotated, std::set<std::uint64_t>& aKeys) {
  const TKvConfiguration& c = theConfiguration;
  if (aRotated && !aPiece.GetPiece()->MayTurnQuarter()) return;
  const std::int32_t a = aRotated ? aPiece.GetWidth() : aPiece.GetLength();
  const std::int32_t b = aRotated ? aPiece.GetLength() : aPiece.GetWidth();
  if (c.CutExcess - 2 * c.Kerf <= 0) return;
  auto lTemplate = std::make_unique<TKvOstraCandidate>(*theMyPieces, &theConfiguration);
  const TKvSegment* s = lTemplate->GetSegment();
  if (s == nullptr) return;
  const std::int32_t S = s->GetLength(), H = s->GetWidth();
  // Along the sheet the piece must be shorter than the least short side of a remnant, and across
  // it at least as long as the least long side.
  if (!(a > 0 && a < S && b > 0 && H >= b && a < c.MinRecycleShorterDim && b >= c.MinRecycleLongerDim)) return;
  const auto lStrips = ostra::SinglePieceReuseStrips(c, S, a);
  if (!lStrips) return;
  const auto [s1, s2] = *lStrips;
  // The orientation is part of the key, so equal strip sizes from the upright and the turned piece
  // stay two templates.
  const std::uint64_t lKey = static_cast<std::uint64_t>(s1) | (static_cast<std::uint64_t>(s2) << 28) |
                             (static_cast<std::uint64_t>(aRotated ? 1 : 0) << 56);
  if (!aKeys.insert(lKey).second) return;
  if (!lTemplate->AllocateReuseStrip(cdVertical, s1) || !lTemplate->AllocateReuseStrip(cdVertical, s2) ||
      lTemplate->GetSegment() == nullptr || lTemplate->GetRecyclableWaste().size() <= 1)
    return;
  lTemplate->SetFirstLevel(true);
  lTemplate->SetColumnFirstReuseSeed(true);
  aTemplates.push_back(std::move(lTemplate));
}
