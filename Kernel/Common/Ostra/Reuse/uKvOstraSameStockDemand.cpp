/*
 * Collects the same-stock groups of one material from the task's demand and gives each eligible
 * piece the figures of its group. The constructor sums the original demand per group first,
 * decides from it whether grouping is active, and only then adds the current demand, which may
 * name no group that the original lacks. AssignMetadata looks through a piece to its physical
 * members and copies the figures of their common group, handing out indexes in the order in which
 * pieces arrive.
 */
#include "Ostra/Reuse/uKvOstraSameStockDemand.h"

#include <fmt/format.h>

#include <functional>

#include "Driver/uKvAlgorithmPieces.h"
#include "Driver/uKvPieceGroup.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Ostra/Model/uKvOstraCandidatePiece.h"
#include "Ostra/Model/uKvOstraPiece.h"
#include "Ostra/Model/uKvOstraSettings.h"
#include "uZrExceptions.h"

namespace {

constexpr std::int64_t cMaxCount = 2147483647;

bool FormatOfMaterial(const IFormat& aFormat, std::int64_t aMaterialId) {
  const std::shared_ptr<IMaterial> lMaterial = aFormat.GetMaterial();
  return lMaterial && lMaterial->GetId() == aMaterialId;
}

}  // namespace

namespace ostra {

// Descends through nested piece groups, so only members that are not groups themselves are
// counted; a member without a format counts with id 0. Members with the ids 7, 7 and 9 give a
// count of 3, the first id 7 and Mixed.
TSameStockMembers WalkSameStockMembers(const TKvAlgorithmPiece& aPiece) {
  TSameStockMembers r;
  const std::function<void(const TKvAlgorithmPiece&)> lWalk = [&](const TKvAlgorithmPiece& p) {
    if (const TKvPieceGroup* g = p.GetPieceGroup()) {
      for (std::int32_t i = 0; i < g->Count(); ++i)
        if (const TKvAlgorithmPiece* m = g->GetItem(i)->GetPiece()) lWalk(*m);
      return;
    }
    const std::int32_t lId = p.GetFormat() ? ReadFormatGroupId(*p.GetFormat()) : 0;
    if (r.PhysicalCount++ == 0) r.FirstId = lId;
    if (lId <= 0 || lId != r.FirstId) r.Mixed = true;
  };
  lWalk(aPiece);
  return r;
}

void AddOriginalSameStockDemand(std::span<const TKvAlgorithmDemandItem> aDemand, std::int64_t aMaterialId,
                                std::map<std::int32_t, TOstraSameStockGroupContext>& aContexts) {
  for (const TKvAlgorithmDemandItem& d : aDemand) {
    if (!d.Format) throw EInvalidOpException("Original task demand contains a missing format.");
    const IFormat& f = *d.Format;
    if (!FormatOfMaterial(f, aMaterialId)) continue;
    const std::int32_t lGroup = ReadFormatGroupId(f);
    if (lGroup <= 0 || d.Count <= 0) continue;
    TOstraSameStockGroupContext& c = aContexts[lGroup];
    // The sum is formed in 64 bits, because a 32-bit sum could overflow before the test sees it.
    if (std::int64_t{c.MemberCount} + d.Count > cMaxCount)
      throw ERangeError(fmt::format("format {}: same-stock group member count exceeds Integer range.", f.GetId()));
    c.MemberCount += d.Count;
    const double s = f.GetSellingPrice(), lStorage = f.GetStorageCost();
    c.Value += d.Count * CalcCappedPercentRemainder(f.GetPriority(), s, lStorage);
    c.CreditSum += d.Count * CalcPercentRemainder(f.GetPriority(), s, lStorage);
  }
}

}  // namespace ostra

TKvOstraSameStockDemand::TKvOstraSameStockDemand(const TKvAlgorithmPieces& aPieces, const IMaterial& aMaterial,
                                                 bool aEnabled)
    : theMaterialId(aMaterial.GetId()) {
  ostra::AddOriginalSameStockDemand(aPieces.GetOriginalDemand(), theMaterialId, theContexts);
  for (const auto& lEntry : theContexts)
    if (aEnabled && lEntry.second.MemberCount > 1) theActive = true;
  // While grouping is inactive the current demand is not read, so a missing snapshot is an error
  // only when it is active.
  if (theActive) AddCurrent(aPieces);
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
    if (lContext == theContexts.end())
      throw EInvalidOpException("Current same-stock group is absent from original task demand.");
    if (std::int64_t{lContext->second.CurrentMemberCount} + d.Count > cMaxCount)
      throw ERangeError("Current same-stock group member count exceeds Integer range.");
    lContext->second.CurrentMemberCount += d.Count;
  }
}

void TKvOstraSameStockDemand::AssignMetadata(TKvOstraPiece& aPiece) {
  if (!theActive) return;
  const ostra::TSameStockMembers lMembers = ostra::WalkSameStockMembers(*aPiece.GetPiece());
  const std::int32_t lFirstId = lMembers.FirstId;
  if (lMembers.Mixed && lFirstId > 0)
    throw EInvalidOpException("Same-stock virtual wrapper mixes distinct group identities.");
  // A wrapper whose first member has no group is left without metadata, whatever its other members
  // are; mixing is an error only when the first member has a group.
  if (lMembers.Mixed || lFirstId <= 0) return;
  const auto lContext = theContexts.find(lFirstId);
  if (lContext == theContexts.end() || lContext->second.MemberCount <= 1) return;
  TOstraSameStockGroupContext& c = lContext->second;
  if (c.CurrentMemberCount < lMembers.PhysicalCount)
    throw EInvalidOpException("Eligible same-stock pieces exceed the current material-demand snapshot.");
  // The index is given after all checks, so indexes run from 0 without gaps: if group 12 is met
  // first and group 5 next, they get 0 and 1. The batch search finds a group's target by this
  // index.
  if (c.Index < 0) c.Index = theNextIndex++;
  aPiece.SetSameStockGroupId(lFirstId);
  aPiece.SetSameStockGroupIndex(c.Index);
  aPiece.SetSameStockGroupMemberCount(c.MemberCount);
  aPiece.SetSameStockGroupCurrentMemberCount(c.CurrentMemberCount);
  aPiece.SetSameStockGroupValue(c.Value);
  aPiece.SetSameStockGroupCreditSum(c.CreditSum);
  // The cast loses nothing: the count was found above to be at most CurrentMemberCount, a 32-bit
  // number.
  aPiece.SetSameStockPhysicalMemberCount(static_cast<std::int32_t>(lMembers.PhysicalCount));
}
