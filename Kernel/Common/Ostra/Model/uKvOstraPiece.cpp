/*
 * Takes a piece's sizes from its format once, at construction, so later changes to the format are
 * not seen; aPiece and its format must exist.
 */
#include "Ostra/Model/uKvOstraPiece.h"

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"

TKvOstraPiece::TKvOstraPiece(TKvAlgorithmPiece* aPiece)
    : thePiece(aPiece),
      theLength(aPiece->GetFormat()->GetTotalLength()),
      theWidth(aPiece->GetFormat()->GetTotalWidth()),
      theField(aPiece->GetFormat()->GetTotalField()) {}

// Written out because the unique_ptr member rules out a default copy; a new member has to be added
// to this list or copies lose it.
TKvOstraPiece::TKvOstraPiece(const TKvOstraPiece& aOther)
    : SameSizeId(aOther.SameSizeId),
      SearchGroupId(aOther.SearchGroupId),
      thePiece(aOther.thePiece),
      theLength(aOther.theLength),
      theWidth(aOther.theWidth),
      theField(aOther.theField),
      theMetadata(aOther.theMetadata ? std::make_unique<TSameStockMetadata>(*aOther.theMetadata) : nullptr) {}

TKvOstraPiece::~TKvOstraPiece() { thePiece = nullptr; }

TEffectiveMetrics TKvOstraPiece::CalcEffectiveMetrics(bool aRotated) const {
  return aRotated ? TEffectiveMetrics{theWidth, theLength} : TEffectiveMetrics{theLength, theWidth};
}
