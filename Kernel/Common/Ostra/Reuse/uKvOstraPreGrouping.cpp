/*
 * Works out which formats carry a same-stock identity. The original demand sets up the group
 * contexts, the current demand adds the members still to be placed, and the current pieces supply
 * the formats. A format is listed when its piece's group has a context with a positive current
 * count. The groups of the pieces are worked out before the first identity is written, so a
 * refusal leaves the list empty.
 */
#include "Ostra/Reuse/uKvOstraPreGrouping.h"

#include <map>
#include <set>
#include <string>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Ostra/Model/uKvOstraSettings.h"
#include "Ostra/Reuse/uKvOstraSameStockDemand.h"
#include "Settings/uKvGlobalConfig.h"
#include "uZrExceptions.h"

namespace {

constexpr std::int64_t cMaxCount = 2147483647;
constexpr const char* cCurrentRange = "Current same-stock group member count exceeds Integer range.";

using TContexts = std::map<std::int32_t, TOstraSameStockGroupContext>;

// The current members of the known groups; formats of groups the original demand does not know are passed by.
void AddCurrentDemand(const TKvAlgorithmPieces& aPieces, std::int64_t aMaterialId, TContexts& aContexts) {
  if (!aPieces.GetHasCurrentDemand())
    throw EInvalidOpException("Ostra pre-grouping requires a current material-demand snapshot.");
  for (const TKvAlgorithmDemandItem& d : aPieces.GetCurrentDemand()) {
    if (!d.Format) throw EInvalidOpException("Current task demand contains a missing format.");
    const std::shared_ptr<IMaterial> lMaterial = d.Format->GetMaterial();
    // Rows of other materials and rows without a count leave before the group id is read, so a bad
    // group value on them raises nothing here.
    if (!lMaterial || lMaterial->GetId() != aMaterialId || d.Count <= 0) continue;
    const std::int32_t lGroup = ostra::ReadFormatGroupId(*d.Format);
    const auto lContext = lGroup > 0 ? aContexts.find(lGroup) : aContexts.end();
    if (lContext == aContexts.end()) continue;
    // The sum is checked in 64 bits before it is stored: 2147483000 + 1000 is over the limit and
    // raises the error with the count unchanged.
    if (std::int64_t{lContext->second.CurrentMemberCount} + d.Count > cMaxCount) throw ERangeError(cCurrentRange);
    lContext->second.CurrentMemberCount += d.Count;
  }
}

// The group of a piece by its physical members: 0 for none or for members of no single group.
std::int32_t PieceGroupId(const TKvAlgorithmPiece& aPiece) {
  const ostra::TSameStockMembers m = ostra::WalkSameStockMembers(aPiece);
  // Mixed members with a first id of 0 are not refused; they still pass the size check and then
  // give 0.
  if (m.Mixed && m.FirstId > 0)
    throw EInvalidOpException("Same-stock virtual wrapper mixes distinct group identities.");
  if (m.PhysicalCount > cMaxCount) throw ERangeError(cCurrentRange);
  return m.Mixed ? 0 : m.FirstId;
}

}  // namespace

namespace ostra {

void BuildPreGroupingIdentities(std::span<const TKvAlgorithmDemandItem> aOriginalDemand,
                                const TKvAlgorithmPieces& aCurrentPieces, const std::shared_ptr<IMaterial>& aMaterial,
                                const TTryConfig& /*aTryConfig*/,
                                std::vector<TKvAlgorithmFormatIdentity>& aIdentities) {
  aIdentities.clear();
  if (!aMaterial) throw EArgumentNilException("aMaterial");
  const TKvOstraSameStockOptions lOptions = ReadSameStockOptions(KvGlobalConfig());
  TContexts lContexts;
  AddOriginalSameStockDemand(aOriginalDemand, aMaterial->GetId(), lContexts);
  // Settings and original demand are read before this return, so their errors surface even with
  // grouping off.
  if (lContexts.empty() || !lOptions.Enabled) return;
  AddCurrentDemand(aCurrentPieces, aMaterial->GetId(), lContexts);
  std::vector<std::int32_t> lGroupOf(aCurrentPieces.GetCount());
  for (std::int32_t i = 0; i < aCurrentPieces.GetCount(); ++i) lGroupOf[i] = PieceGroupId(*aCurrentPieces[i]);
  std::set<std::int64_t> lGiven;
  for (std::int32_t i = 0; i < aCurrentPieces.GetCount(); ++i) {
    const std::shared_ptr<IFormat>& f = aCurrentPieces[i]->GetFormat();
    const auto lContext = lGroupOf[i] > 0 ? lContexts.find(lGroupOf[i]) : lContexts.end();
    if (!f || lContext == lContexts.end() || lContext->second.CurrentMemberCount <= 0) continue;
    // Several pieces of one format give one identity, placed and grouped by the first of them that
    // qualifies.
    if (lGiven.insert(f->GetId()).second) aIdentities.push_back({f->GetId(), std::to_string(lGroupOf[i])});
  }
}

}  // namespace ostra
