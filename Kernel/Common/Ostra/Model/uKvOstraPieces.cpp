/*
 * Copies and fills the owning list; copies are deep, and the self-check in Assign keeps the list
 * from being cleared before it is read.
 */
#include "Ostra/Model/uKvOstraPieces.h"

TKvOstraPieces::TKvOstraPieces(const TKvOstraPieces& aOther) { Assign(aOther); }

void TKvOstraPieces::Assign(const TKvOstraPieces& aOther) {
  if (&aOther == this) return;
  theItems.Clear();
  for (std::int32_t i = 0; i < aOther.Count(); ++i) theItems.Add(std::make_unique<TKvOstraPiece>(*aOther[i]));
}

std::int32_t TKvOstraPieces::Add(std::unique_ptr<TKvOstraPiece> aPiece) { return theItems.Add(std::move(aPiece)); }
