/*
 * Counts the demand of each same-stock group of one material and stamps the totals on the search
 * pieces. The constructor sums the original demand first, and only if that shows a group with
 * several members does it add the current demand to the same contexts. AssignMetadata then looks
 * up a piece's group there and copies the totals, so it depends on both passes being done.
 * Contradictions between the two demands raise exceptions.
 */
#include "uKvOstraSameStockDemand.h"

#include <fmt/format.h>

#include <functional>

#include "uIFormat.h"
#include "uIMaterial.h"
#include "uKvAlgorithmPieces.h"
#include "uKvOstraCandidatePiece.h"
#include "uKvOstraPiece.h"
#include "uKvOstraSettings.h"
#include "uKvPieceGroup.h"
#include "uZrExceptions.h"

namespace {

// The largest 32-bit signed value; the sums are checked in 64 bits before they are stored.
constexpr std::int64_t cMaxCount = 2147483647;

bool FormatOfMaterial(const IFormat& aFormat, std::int64_t aMaterialId) {
  const std::shared_ptr<IMaterial> lMaterial = aFormat.GetMaterial();
  return lMaterial && lMaterial->GetId() == aMaterialId;
}

}  // namespace

TKvOstraSameStockDemand::TKvOstraSameStockDemand(const TKvAlgorithmPieces& aPieces, const IMaterial& aMaterial,
                                                 bool aEnabled)
    : theMaterialId(aMaterial.GetId()) {
  AddOriginal(aPieces);
  // One group with more than one member is enough to switch the whole object on; while it is off,
  // the current demand is not read and AssignMetadata does nothing.
  for (const auto& lEntry : theContexts)
    if (aEnabled && lEntry.second.MemberCount > 1) theActive = true;
  if (theActive) AddCurrent(aPieces);
}

void TKvOstraSameStockDemand::AddOriginal(const TKvAlgorithmPieces& aPieces) {
  for (const TKvAlgorithmDemandItem& d : aPieces.GetOriginalDemand()) {
    if (!d.Format) throw EInvalidOpException("Original task demand contains a missing format.");
    const IFormat& f = *d.Format;
    if (!FormatOfMaterial(f, theMaterialId)) continue;
    const std::int32_t lGroup = ostra::ReadFormatGroupId(f);
    if (lGroup <= 0 || d.Count <= 0) continue;
    TOstraSameStockGroupContext& c = theContexts[lGroup];
    // Checked before the addition, so the stored count cannot wrap around.
    if (std::int64_t{c.MemberCount} + d.Count > cMaxCount)
      throw ERangeError(fmt::format("format {}: same-stock group member count exceeds Integer range.", f.GetId()));
    c.MemberCount += d.Count;
    const double s = f.GetSellingPrice(), lStorage = f.GetStorageCost();
    c.Value += d.Count * CalcCappedPercentRemainder(f.GetPriority(), s, lStorage);
    c.CreditSum += d.Count * CalcPercentRemainder(f.GetPriority(), s, lStorage);
  }
}

void TKvOstraSameStockDemand::AddCurrent(const TKvAlgorithmPieces& aPieces) {
  if (!aPieces.GetHasCurrentDemand())
    throw EInvalidOpException("Ostra same-stock grouping requires a current material-demand snapshot.");
  for (const TKvAlgorithmDemandItem& d : aPieces.GetCurrentDemand()) {
    if (!d.Format) throw EInvalidOpException("Current task demand contains a missing format.");
    if (!FormatOfMaterial(*d.Format, theMaterialId) || d.Count <= 0) continue;
    const std::int32_t lGroup = ostra::ReadFormatGroupId(*d.Format);
    if (lGroup <= 0) continue;
    const auto lContext = theContexts.find(lGroup);
    // Current demand must be part of the original demand, so a group first met here means that the
    // two snapshots disagree.
    if (lContext == theContexts.end())
      throw EInvalidOpException("Current same-stock group is absent from original task demand.");
    if (std::int64_t{lContext->second.CurrentMemberCount} + d.Count > cMaxCount)
      throw ERangeError("Current same-stock group member count exceeds Integer range.");
    lContext->second.CurrentMemberCount += d.Count;
  }
}

void TKvOstraSameStockDemand::AssignMetadata(TKvOstraPiece& aPiece) {
  if (!theActive) return;
  std::int32_t lPhysical = 0, lFirstId = 0;
  bool lMixed = false;
  // Goes down through nested groups to the physical pieces, counts them and compares each id with
  // the first one: members 5 and 5 count as two of group 5, while 5 and 7 are mixed.
  const std::function<void(const TKvAlgorithmPiece&)> lWalk = [&](const TKvAlgorithmPiece& p) {
    if (const TKvPieceGroup* g = p.GetPieceGroup()) {
      for (std::int32_t i = 0; i < g->Count(); ++i)
        if (const TKvAlgorithmPiece* m = g->GetItem(i)->GetPiece()) lWalk(*m);
      return;
    }
    const std::int32_t lId = p.GetFormat() ? ostra::ReadFormatGroupId(*p.GetFormat()) : 0;
    if (lPhysical++ == 0) lFirstId = lId;
    if (lId <= 0 || lId != lFirstId) lMixed = true;
  };
  lWalk(*aPiece.GetPiece());
  if (lMixed && lFirstId > 0) throw EInvalidOpException("Same-stock virtual wrapper mixes distinct group identities.");
  if (lMixed || lFirstId <= 0) return;
  const auto lContext = theContexts.find(lFirstId);
  // The object can be active because of another group, so a group with a single member is still
  // left out here.
  if (lContext == theContexts.end() || lContext->second.MemberCount <= 1) return;
  TOstraSameStockGroupContext& c = lContext->second;
  if (c.CurrentMemberCount < lPhysical)
    throw EInvalidOpException("Eligible same-stock pieces exceed the current material-demand snapshot.");
  // Indexes are given out on first use, so they follow the order in which pieces are passed in,
  // and later pieces of the group share the index.
  if (c.Index < 0) c.Index = theNextIndex++;
  aPiece.SetSameStockGroupId(lFirstId);
  aPiece.SetSameStockGroupIndex(c.Index);
  aPiece.SetSameStockGroupMemberCount(c.MemberCount);
  aPiece.SetSameStockGroupCurrentMemberCount(c.CurrentMemberCount);
  aPiece.SetSameStockGroupValue(c.Value);
  aPiece.SetSameStockGroupCreditSum(c.CreditSum);
  aPiece.SetSameStockPhysicalMemberCount(lPhysical);
}
