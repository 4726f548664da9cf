#include "Driver/uKvStockFit.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace {

bool Accepts(TOrnaments aOrnaments, TOrnament aOrnament) {
  const TOrnaments lSet = aOrnaments == 0 ? AllOrnaments : aOrnaments;
  return (lSet & OrnamentBit(aOrnament)) != 0;
}

}  // namespace

bool PieceFitsSheet(TMaterialKind aKind, const TKvStockFitPiece& aPiece, const TKvStockFitStock& aStock) {
  if (aStock.Length <= 0 || aPiece.Length <= 0) return false;
  if (aKind == mk1D) return aPiece.Length <= aStock.Length;
  if (aStock.Width <= 0 || aPiece.Width <= 0) return false;
  const bool lNormal = aPiece.Length <= aStock.Length && aPiece.Width <= aStock.Width;
  const bool lRotated = aPiece.Width <= aStock.Length && aPiece.Length <= aStock.Width;
  switch (aStock.Ornament) {
    case oNone: return Accepts(aPiece.Ornaments, oNone) && (lNormal || lRotated);
    case oByWidth:
      return (lNormal && Accepts(aPiece.Ornaments, oByWidth)) || (lRotated && Accepts(aPiece.Ornaments, oByLength));
    case oByLength:
      return (lNormal && Accepts(aPiece.Ornaments, oByLength)) || (lRotated && Accepts(aPiece.Ornaments, oByWidth));
  }
  return false;
}

std::vector<TKvSheetIdCount> CountSheetIds(std::span<const std::int64_t> aSheetIds) {
  std::vector<TKvSheetIdCount> lResult;
  // Position of each id in lResult: one entry per piece of free stock makes the lists long enough to matter.
  std::unordered_map<std::int64_t, std::size_t> lPositions;
  for (const std::int64_t lId : aSheetIds) {
    const auto [lAt, lNew] = lPositions.try_emplace(lId, lResult.size());
    if (lNew)
      lResult.push_back({lId, 1});
    else
      ++lResult[lAt->second].Count;
  }
  return lResult;
}

std::vector<TKvAlgorithmSheetFit> BuildSheetFits(TMaterialKind aKind, std::span<const TKvStockFitPiece> aPieces,
                                                 const TKvStockFitStock& aOffered,
                                                 std::span<const TKvStockFitStock> aOthers) {
  constexpr std::int64_t lMaxCount = std::numeric_limits<std::int32_t>::max();
  std::vector<TKvAlgorithmSheetFit> lResult;
  lResult.reserve(aPieces.size());
  for (const TKvStockFitPiece& lPiece : aPieces) {
    TKvAlgorithmSheetFit lFit;
    lFit.FormatId = lPiece.FormatId;
    lFit.FitsOfferedSheet = PieceFitsSheet(aKind, lPiece, aOffered);
    // Summed in 64 bits and held at the Int32 maximum: many free sheets must not wrap to a negative count.
    std::int64_t lOthers = 0;
    for (const TKvStockFitStock& lStock : aOthers)
      if (lStock.Occurrences >= 1 && PieceFitsSheet(aKind, lPiece, lStock))
        lOthers = std::min(lMaxCount, lOthers + lStock.Occurrences);
    lFit.OtherFreeSheetCount = static_cast<std::int32_t>(lOthers);
    lResult.push_back(lFit);
  }
  return lResult;
}
