// Whether pieces fit stock sheets by size and grain alone, without the project model: the fit test, a counter of
// sheet ids and the per-piece fit table that the optimisation driver hands to the algorithms.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Base/uICommon.h"
#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"

// A piece in internal lengths; Ornaments are the sheet grain directions it may lie on, the empty set meaning all.
struct TKvStockFitPiece {
  std::int64_t FormatId = 0;
  std::int64_t Length = 0;
  std::int64_t Width = 0;
  TOrnaments Ornaments = 0;
};

// A kind of stock sheet in internal lengths, with how many such sheets are free.
struct TKvStockFitStock {
  TOrnament Ornament = oNone;
  std::int64_t Length = 0;
  std::int64_t Width = 0;
  std::int32_t Occurrences = 0;
};

struct TKvSheetIdCount {
  std::int64_t SheetId = 0;
  std::int32_t Count = 0;
};

// The piece fits the sheet as it lies or turned. Sizes of 0 or below never fit. Bars (mk1D) compare the lengths
// only; on sheets a grained piece may be turned only when it accepts the other grain direction as well.
bool PieceFitsSheet(TMaterialKind aKind, const TKvStockFitPiece& aPiece, const TKvStockFitStock& aStock);

// The distinct ids in the order of their first occurrence, each with the number of its occurrences.
std::vector<TKvSheetIdCount> CountSheetIds(std::span<const std::int64_t> aSheetIds);

// One fit per piece, in the pieces' order, without a format: whether the piece fits the offered sheet, and the
// number of the other free sheets it fits (the occurrences of the fitting other stock, at most the Int32 maximum).
std::vector<TKvAlgorithmSheetFit> BuildSheetFits(TMaterialKind aKind, std::span<const TKvStockFitPiece> aPieces,
                                                 const TKvStockFitStock& aOffered,
                                                 std::span<const TKvStockFitStock> aOthers);
