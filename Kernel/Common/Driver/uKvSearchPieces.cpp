/*
 * Turns the demand entries into search pieces for one stock sheet. An entry gets a weight and an
 * orientation, and one that cannot go onto the sheet is recorded against its group. The lowest
 * recorded order then filters the pieces twice, once while the entries are read and once at the
 * end, because a blocking entry may come after the pieces it blocks. All state lives within one
 * call.
 */
#include "Driver/uKvSearchPieces.h"

#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "uZrExceptions.h"

namespace {

using TP = TKvAlgorithmPiece;

// The lowest held-back order of each group.
class THeldBack {
 public:
  void Hold(std::uint16_t aGroup, std::uint16_t aOrder) {
    if (aGroup == 0) return;
    auto [lIt, lNew] = theOrders.try_emplace(aGroup, aOrder);
    if (!lNew && aOrder < lIt->second) lIt->second = aOrder;
  }
  // The comparison is strict: with order 3 held back, order 4 is held too, while another member of
  // order 3 still goes. Group 0 means no group.
  bool Holds(std::uint16_t aGroup, std::uint16_t aOrder) const {
    const auto lHeld = theOrders.find(aGroup);
    return aGroup != 0 && lHeld != theOrders.end() && lHeld->second < aOrder;
  }

 private:
  std::map<std::uint16_t, std::uint16_t> theOrders;
};

// The factors apply after the base weight is rounded: format weight 2.6, priority 2 and modifier
// 1.5 give 3 * 2 * 1.5 = 9, or 900 within a group.
std::int64_t PieceWeight(const TKvSearchDemand& aDemand) {
  double lWeight = 0;
  if (aDemand.Weight != 0)
    lWeight = static_cast<double>(aDemand.Weight);
  else if (aDemand.FormatWeight > 0)
    lWeight = std::round(aDemand.FormatWeight);
  else
    lWeight = static_cast<double>(aDemand.Field);
  lWeight *= aDemand.Priority;
  if (aDemand.Group != 0) lWeight *= 100;
  lWeight *= aDemand.WeightModifier;
  const double lRounded = std::round(lWeight);
  // A NaN is not below 0, so it takes the isfinite test to catch it.
  if (lRounded < 0 || !std::isfinite(lRounded))
    throw Exception(fmt::format(
        "Format {} composed a negative piece weight ({}). Check its weight, weightModifier, priority and group "
        "factor; a negative weight wraps in the adapters and erases all weight ordering.",
        aDemand.FormatId, static_cast<std::int64_t>(lRounded)));
  // The bound lies just under 2^63, about 9.223e18, so the cast cannot leave the Int64 range.
  return lRounded >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(lRounded);
}

// Sets the rotation, step and transformations of aPiece; false when the piece's grain does not go onto the sheet.
bool Orient(const TKvSearchSheet& aSheet, const TKvSearchDemand& aDemand, TKvSearchPiece& aPiece) {
  aPiece.Rotation = aDemand.Rotation;
  aPiece.Mirrored = aDemand.Mirrored;
  aPiece.Allowed = 0;
  if (aSheet.Kind == mk1D) {
    aPiece.RotationStep = 1800;
    if (aSheet.CanRotate && !aDemand.PlainShape) aPiece.Allowed |= TP::TransformationBit(TP::CanRotate);
    if (aSheet.CanMirror && !aDemand.PlainShape) aPiece.Allowed |= TP::TransformationBit(TP::CanMirror);
    return true;
  }
  aPiece.RotationStep = aDemand.RotationStep;
  if (aSheet.CanRotate) aPiece.Allowed |= TP::TransformationBit(TP::CanRotate);
  if (aSheet.CanMirror) aPiece.Allowed |= TP::TransformationBit(TP::CanMirror);
  const TOrnaments lO = aDemand.Ornaments == 0 ? 7 : aDemand.Ornaments;
  const TOrnament lGrain = aSheet.Grain;
  // Along means parallel to the sheet's grain: for a grain by width that is the oByWidth bit,
  // otherwise the oByLength bit.
  const bool lAlong = (lO & (1u << (lGrain == oByWidth ? oByWidth : oByLength))) != 0;
  const bool lAcross = (lO & (1u << (lGrain == oByWidth ? oByLength : oByWidth))) != 0;
  if (lGrain == oNone) return (lO & (1u << oNone)) != 0;
  if (lAlong && lAcross) return true;
  if (lAlong) {
    aPiece.RotationStep = 1800;
    return true;
  }
  if (lAcross) {
    // A piece that fits only across the grain is given a quarter turn, 3000 becoming 300. The
    // half-turn step then keeps it on that axis.
    aPiece.Rotation = static_cast<std::uint16_t>((aPiece.Rotation + 900) % 3600);
    aPiece.RotationStep = 1800;
    return true;
  }
  return false;
}

}  // namespace

TKvSearchPieceSet BuildSearchPieces(const TKvSearchSheet& aSheet, std::span<const TKvSearchDemand> aDemand) {
  TKvSearchPieceSet lResult;
  THeldBack lHeldBack;
  for (std::size_t i = 0; i < aDemand.size(); ++i) {
    const TKvSearchDemand& lD = aDemand[i];
    if (lD.Count == 0) continue;
    if (!lD.OwnMaterial) {
      lResult.Foreign = true;
      lHeldBack.Hold(lD.Group, lD.Order);
      continue;
    }
    TKvSearchPiece lPiece;
    lPiece.Demand = i;
    lPiece.Count = lD.Count;
    lPiece.Weight = PieceWeight(lD);
    lPiece.Group = lD.Group;
    lPiece.Order = lD.Order;
    if (!Orient(aSheet, lD, lPiece)) {
      lHeldBack.Hold(lD.Group, lD.Order);
      continue;
    }
    if (lHeldBack.Holds(lD.Group, lD.Order)) {
      lResult.GroupLimited = true;
      continue;
    }
    // A negative count gives no piece, yet such an entry can still hold back its group above.
    if (lD.Count > 0) lResult.Pieces.push_back(lPiece);
  }
  // A member held back by a later entry takes its group's higher orders off again.
  std::erase_if(lResult.Pieces, [&](const TKvSearchPiece& aPiece) {
    if (!lHeldBack.Holds(aPiece.Group, aPiece.Order)) return false;
    lResult.GroupLimited = true;
    return true;
  });
  return lResult;
}
