/*
 * Builds the block that stands in for several pieces and keeps its members. The constructor makes
 * a format whose cutting size comes out as the block size, so algorithms can treat the block like
 * any other piece. Members arrive through Add, which takes ownership, and leave together through
 * ExtractItems, which leaves the block ready for disposal.
 */
#include "Driver/uKvPieceGroup.h"

#include <algorithm>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Model/Objects/uFormat.h"
#include "uZrExceptions.h"

namespace {

constexpr const char* cUnit = "Kernel/Common/uKvPieceGroup";

// The stored size whose cutting size is aSize under the surplus and margin in effect.
std::uint32_t StoredSize(std::int64_t aSize, std::int64_t aSurplus, std::int64_t aMargin) {
  // With a size of 500, a surplus of 10 and a margin of 3 this gives 500 + 6 - 20 = 486. The clamp
  // at 0 keeps a negative result from wrapping to a huge unsigned length.
  return static_cast<std::uint32_t>(std::max<std::int64_t>(aSize + 2 * aMargin - 2 * aSurplus, 0));
}

}  // namespace

TKvPieceGroupItem::TKvPieceGroupItem(std::unique_ptr<TKvAlgorithmPiece> aPiece, std::int32_t aPosX, std::int32_t aPosY,
                                     std::uint16_t aRotation, bool aMirrored)
    : thePiece(std::move(aPiece)), thePosX(aPosX), thePosY(aPosY), theRotation(aRotation), theMirrored(aMirrored) {}

TKvPieceGroupItem::~TKvPieceGroupItem() = default;

TKvPieceGroup::TKvPieceGroup(const std::shared_ptr<IMaterial>& aMaterial, std::int32_t aLength, std::int32_t aWidth,
                             std::int64_t aWaste, bool aRegular)
    : theLength(aLength),
      theWidth(aWidth),
      theField(static_cast<std::int64_t>(aLength) * aWidth),
      theWaste(aWaste),
      theRegular(aRegular) {
  auto lFormat = std::make_shared<TFormat>();
  lFormat->SetMaterial(aMaterial);
  // The totals, which the cutting size is made of, are read back after the material is set.
  lFormat->SetLength(StoredSize(aLength, lFormat->GetTotalSurplus(), lFormat->GetTotalMargin()));
  lFormat->SetWidth(StoredSize(aWidth, lFormat->GetTotalSurplus(), lFormat->GetTotalMargin()));
  lFormat->SetQuantity(1);
  theGroupFormat = std::move(lFormat);
}

TKvPieceGroup::~TKvPieceGroup() {
  theGroupFormat.reset();
  theItems.Clear();
}

TKvPieceGroupItem* TKvPieceGroup::GetItem(std::int32_t aIndex) const { return theItems.At(aIndex).get(); }

std::int32_t TKvPieceGroup::Add(std::unique_ptr<TKvPieceGroupItem> aItem) {
  // Readers dereference the items unchecked, so null is refused here.
  ZrAssert(aItem != nullptr, cUnit);
  return theItems.Add(std::move(aItem));
}

std::vector<std::unique_ptr<TKvPieceGroupItem>> TKvPieceGroup::ExtractItems() {
  std::vector<std::unique_ptr<TKvPieceGroupItem>> lItems;
  // Swapping with an empty vector moves ownership out and empties the list in one step.
  lItems.swap(theItems.Items());
  return lItems;
}
