/*
 * Appends pieces and totals them by quantity. A null entry must not be added, because both totals
 * dereference every item.
 */
#include "Velmar/Model/uKvVelmarPieces.h"

#include <utility>

// The returned reference survives later growth, since the vector moves only the pointers.
TKvVelmarPiece& TKvVelmarPieces::Add(std::unique_ptr<TKvVelmarPiece> aPiece) {
  theItems.push_back(std::move(aPiece));
  return *theItems.back();
}

std::int64_t TKvVelmarPieces::TotalField() const {
  std::int64_t lSum = 0;
  for (const auto& lPiece : theItems) lSum += lPiece->EffectiveField() * lPiece->Quantity;
  return lSum;
}

int TKvVelmarPieces::TotalQuantity() const {
  int lSum = 0;
  for (const auto& lPiece : theItems) lSum += lPiece->EffectivePieceCount() * lPiece->Quantity;
  return lSum;
}
