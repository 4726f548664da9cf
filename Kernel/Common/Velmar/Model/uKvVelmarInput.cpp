/*
 * Checks and normalises what a belt-roll run is given, before any layout is tried. The validators
 * return nothing when the input is acceptable and otherwise throw EArgumentException with a
 * message naming the setting, the stock or the piece, so the first fault found ends the check. Fit
 * and producibility rest on EffectiveProductionLength, which works out how much roll a belt takes
 * once its splice allowance and reduction are counted. Pieces may contain virtual members with
 * pieces of their own, so the splice checks walk that tree recursively and lengthen the label at
 * each level. Two functions change their input: NormalizePieceWeights rescales the weights, and
 * NormalizeAndValidateStockHoles sorts the holes.
 */
#include "Velmar/Model/uKvVelmarInput.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/printf.h>

#include "uZrExceptions.h"

namespace {

// Put in front of each settings path, so that a message shows the full key as it stands in the
// configuration.
constexpr const char* cSettingsPrefix = "config.internals.algorithms.velmar.";
constexpr std::int64_t cMaxInt64 = std::numeric_limits<std::int64_t>::max();

[[noreturn]] void Refuse(const std::string& aMessage) { throw EArgumentException(aMessage); }

bool IsFinite(double aValue) { return !std::isnan(aValue) && !std::isinf(aValue); }

// An absent key keeps the schedule already in the record. A present array replaces it as a whole,
// so an empty array leaves an empty schedule.
void ReadFragmentationSched(const nlohmann::json& aValue, TVelmarValueConfig& aConfig) {
  const auto lIt = aValue.find("fragmentationSched");
  if (lIt == aValue.end()) return;
  if (!lIt->is_array()) Refuse(std::string(cSettingsPrefix) + "value.fragmentationSched must be an array.");
  // Without this the stored entries would be added behind the default ones.
  aConfig.FragmentationSched.clear();
  int lIndex = 0;
  for (const auto& lEntry : *lIt) {
    if (!lEntry.is_number())
      Refuse(fmt::sprintf("%svalue.fragmentationSched[%d] must be a number.", cSettingsPrefix, lIndex));
    const double lNumber = lEntry.get<double>();
    if (!IsFinite(lNumber))
      Refuse(fmt::sprintf("%svalue.fragmentationSched[%d] must be a finite number.", cSettingsPrefix, lIndex));
    aConfig.FragmentationSched.push_back(lNumber);
    ++lIndex;
  }
}

// One band of the staircase: the holes reaching below aY must follow one another from X = 0 without gap or overlap.
bool BandIsContiguous(const std::vector<TVelmarRect>& aHoles, std::int64_t aY) {
  // End of the stretch covered so far. The walk relies on the holes being sorted by X, which the
  // caller does first.
  std::int64_t lEnd = 0;
  for (const auto& lHole : aHoles) {
    // A hole no deeper than aY does not reach this band and leaves no gap in it.
    if (lHole.RectWidth <= aY) continue;
    // Take holes at X 0 (length 1000, depth 500) and X 1000 (length 800, depth 300). At depth 299
    // both count and join at 1000; at depth 499 only the first counts, so the staircase holds.
    // With the depths swapped, the band at 499 would start at 1000 instead of 0 and fail.
    if (lHole.X != lEnd) return false;
    lEnd = lHole.X + lHole.RectLength;
  }
  return true;
}

// One side of the roll, with the trim set on the stock and the combined minimum distance side by
// side, so that all four sides go through the same check.
struct TEdgeSide {
  const char* Name;
  std::int64_t Edging;
  std::int64_t Distance;
};

void ValidateEdgeSide(const TEdgeSide& aSide, std::int64_t aMinCutSize) {
  if (aSide.Edging < 0 || aSide.Distance < 0) Refuse(fmt::sprintf("%s edge values must not be negative.", aSide.Name));
  // Each of the two already sets a margin on that side, so having both is refused rather than
  // added up or chosen between.
  if (aSide.Edging > 0 && aSide.Distance > 0)
    Refuse(
        fmt::sprintf("stock.edging.%s and effective minEdgeDistance.%s must not both be set.", aSide.Name, aSide.Name));
  // A trim strip as wide as the minimum cut is still accepted, and a minimum of 0 turns the check
  // off. With a minimum of 1000 (10 mm), an edging of 800 is refused and one of 0 passes.
  if (aMinCutSize > 0 && aSide.Edging > 0 && aSide.Edging < aMinCutSize)
    Refuse(
        fmt::sprintf("stock.edging.%s (%.0f mm) is smaller than device.minCutSize %.0f mm -- the trim strip cannot "
                     "be cut out.",
                     aSide.Name, LengthToMm(aSide.Edging), LengthToMm(aMinCutSize)));
}

// The orientations a belt may still take: unrotated and rotated.
struct TOrientations {
  bool Unrotated = false;
  bool Rotated = false;
  // Once this is false the piece cannot be laid out at all, and ValidatePieceOrientations refuses
  // it.
  bool Any() const { return Unrotated || Rotated; }
};

// Called again on its own result at each level, so a nested member reads like piece
// 7.virtualMembers[0].virtualMembers[2].
std::string MemberLabel(const std::string& aLabel, std::size_t aIndex) {
  return fmt::sprintf("%s.virtualMembers[%d]", aLabel, aIndex);
}

[[noreturn]] void RefuseOrientation(const std::string& aLabel) {
  Refuse(
      fmt::sprintf("%s.algorithmData.velmar.splice has no allowed orientation with a positive effective production "
                   "length.",
                   aLabel));
}

// Checks the piece before its members, depth first. A member without a source piece has no splice
// settings and is skipped. The tree must not contain itself, or the recursion would not end.
void ValidatePieceSpliceTree(const TKvVelmarPiece& aPiece, const std::string& aLabel) {
  ValidateSpliceAllowances(aLabel + ".algorithmData.velmar.splice", aPiece.SpliceBeltReduction,
                           aPiece.SpliceBeltAllowance, aPiece.SpliceSeriesAllowance);
  for (std::size_t i = 0; i < aPiece.VirtualMembers.size(); ++i) {
    const auto& lSource = aPiece.VirtualMembers[i].SourcePiece;
    if (lSource) ValidatePieceSpliceTree(*lSource, MemberLabel(aLabel, i));
  }
}

// Whether the member can be produced inside a parent laid out rotated or not; on failure aFailedLabel names the
// deepest member that cannot.
// Every belt of the tree, the virtual ones and their members included, is laid out no shorter than its piece.
void ValidateSpliceReductionTree(const TKvVelmarPiece& aPiece, const std::string& aLabel) {
  // With the reduction no greater than the allowance, the difference added to the belt is never
  // negative, which is what keeps a belt at least as long as its piece.
  ValidateSpliceReduction(aLabel, aPiece.SpliceBeltReduction, aPiece.SpliceBeltAllowance);
  for (std::size_t i = 0; i < aPiece.VirtualMembers.size(); ++i) {
    const auto& lSource = aPiece.VirtualMembers[i].SourcePiece;
    if (lSource) ValidateSpliceReductionTree(*lSource, MemberLabel(aLabel, i));
  }
}

// Tells whether this member and everything below it keep a positive production length when the
// parent lies as given. A member without a source piece adds no condition. aFailedLabel is written
// only on failure.
bool MemberProducible(const TVelmarVirtualPieceMember& aMember, bool aParentRotated, const std::string& aLabel,
                      std::string& aFailedLabel) {
  const TKvVelmarPiece* lSource = aMember.SourcePiece.get();
  if (lSource == nullptr) return true;
  // The member's sizes are taken in the parent's frame, so the parent's rotation alone decides
  // which side runs along the roll.
  const std::int64_t lLength = aParentRotated ? aMember.MemberWid : aMember.MemberLen;
  if (!HasPositiveProductionLength(*lSource, lLength)) {
    aFailedLabel = aLabel;
    return false;
  }
  // Rotations combine by exclusive or: a rotated member in a rotated parent lies unrotated again.
  // The result is the parent rotation for the next level down.
  const bool lRotated = aParentRotated != aMember.Rotated;
  for (std::size_t i = 0; i < lSource->VirtualMembers.size(); ++i) {
    // Stops at the first member that fails, with the label already set by the level that found it.
    if (!MemberProducible(lSource->VirtualMembers[i], lRotated, MemberLabel(aLabel, i), aFailedLabel)) return false;
  }
  return true;
}

}  // namespace

// Lengths are whole hundredths of a millimetre, so 1050 gives 10.5.
double LengthToMm(std::int64_t aLength) { return static_cast<double>(aLength) / 100.0; }

// aKey is what is looked up, while aPath serves the message alone. A missing object or key gives
// the default, but a present value of another type is refused, including 0, 1 and null.
bool ReadVelmarBool(const nlohmann::json& aObject, const std::string& aKey, const std::string& aPath, bool aDefault) {
  if (!aObject.is_object()) return aDefault;
  const auto lIt = aObject.find(aKey);
  if (lIt == aObject.end()) return aDefault;
  if (!lIt->is_boolean()) Refuse(std::string(cSettingsPrefix) + aPath + " must be a boolean.");
  return lIt->get<bool>();
}

// Both ends of the range are allowed. The default is returned unchecked, so callers must pass one
// that lies within it.
double ReadVelmarUnitNumber(const nlohmann::json& aObject, const std::string& aKey, const std::string& aPath,
                            double aDefault) {
  if (!aObject.is_object()) return aDefault;
  const auto lIt = aObject.find(aKey);
  if (lIt == aObject.end()) return aDefault;
  if (!lIt->is_number()) Refuse(std::string(cSettingsPrefix) + aPath + " must be a number.");
  const double lValue = lIt->get<double>();
  if (!IsFinite(lValue) || lValue < 0.0 || lValue > 1.0)
    Refuse(fmt::sprintf("%s%s (%g) must be a finite number in 0..1.", cSettingsPrefix, aPath, lValue));
  return lValue;
}

void ReadVelmarValueConfig(const nlohmann::json& aSettings, TVelmarValueConfig& aValue,
                           double& aRemnantValueMultiplier) {
  // Both outputs are reset first, so nothing from an earlier read survives when a key or the whole
  // settings object is absent.
  aValue = TVelmarValueConfig{};
  aRemnantValueMultiplier = 0.5;
  if (!aSettings.is_object()) return;
  // The multiplier sits beside the value object, not inside it, so it is read before the early
  // return for settings without one.
  aRemnantValueMultiplier = ReadVelmarUnitNumber(aSettings, "remnantValueMultiplier", "remnantValueMultiplier", 0.5);
  const auto lIt = aSettings.find("value");
  if (lIt == aSettings.end()) return;
  if (!lIt->is_object()) Refuse(std::string(cSettingsPrefix) + "value must be an object.");
  // The defaults passed here and below are those the record was reset to above.
  aValue.Enabled = ReadVelmarBool(*lIt, "enabled", "value.enabled", aValue.Enabled);
  aValue.CogTrace = ReadVelmarBool(*lIt, "cogTrace", "value.cogTrace", aValue.CogTrace);
  aValue.FloorPct = ReadVelmarUnitNumber(*lIt, "floorPct", "value.floorPct", aValue.FloorPct);
  ReadFragmentationSched(*lIt, aValue);
}

// Maps the weights linearly onto whole numbers from 1 to 500, the lightest piece getting 1 and the
// heaviest 500. Minimum and maximum must be known before any weight is changed, hence the two
// passes.
void NormalizePieceWeights(TKvVelmarPieces& aPieces) {
  // The first piece is read right below, which needs at least one to exist.
  if (aPieces.Count() == 0) return;
  double lMin = aPieces[0].Weight;
  double lMax = lMin;
  for (int i = 1; i < aPieces.Count(); ++i) {
    lMin = std::min(lMin, aPieces[i].Weight);
    lMax = std::max(lMax, aPieces[i].Weight);
  }
  const double lSpan = lMax - lMin;
  for (int i = 0; i < aPieces.Count(); ++i) {
    TKvVelmarPiece& lPiece = aPieces[i];
    // Equal weights leave no span to divide by, so every piece gets 1. Written as a negation, the
    // test also catches a span that is NaN.
    if (!(lSpan > 0.0)) {
      lPiece.Weight = 1.0;
      continue;
    }
    // For weights 0, 5 and 10 the middle one gives 5 * 499 / 10 + 1 = 250.5, which rounds to the
    // even 250; the outer two give 1 and 500.
    const double lScaled = (lPiece.Weight - lMin) * 499.0 / lSpan + 1.0;
    if (lScaled >= 500.0) {
      lPiece.Weight = 500.0;
    } else if (lScaled <= 1.0) {
      lPiece.Weight = 1.0;
    } else {
      // The default rounding mode rounds ties to the even neighbour.
      lPiece.Weight = std::nearbyint(lScaled);
    }
  }
}

// The result is the length plus the allowance minus the reduction, and the return value tells
// whether it is usable. The two cases are kept apart so that each works with a non-negative
// difference.
bool EffectiveProductionLength(std::int64_t& aResult, std::int64_t aBeltReduction, std::int64_t aBeltAllowance,
                               std::int64_t aLength) {
  if (aBeltReduction < aBeltAllowance) {
    const std::int64_t lGrowth = aBeltAllowance - aBeltReduction;
    // Compared by subtraction, because the sum itself could overflow. On overflow the result is
    // set to the largest value and the length is reported as unusable.
    if (aLength > cMaxInt64 - lGrowth) {
      aResult = cMaxInt64;
      return false;
    }
    // With a reduction of 200 and an allowance of 500, a length of 10000 becomes 10300.
    aResult = aLength + lGrowth;
    return aResult > 0;
  }
  const std::int64_t lShrink = aBeltReduction - aBeltAllowance;
  // What is left must be at least 1. With a reduction of 500 and an allowance of 200, a length of
  // 301 gives 1, while 300 gives 0 and fails. Equal reduction and allowance also come here and
  // leave the length as it is.
  if (lShrink < aLength) {
    aResult = aLength - lShrink;
    return true;
  }
  aResult = 0;
  return false;
}

// For callers that need the yes or no and not the length itself.
bool HasPositiveProductionLength(const TKvVelmarPiece& aPiece, std::int64_t aLength) {
  std::int64_t lResult = 0;
  return EffectiveProductionLength(lResult, aPiece.SpliceBeltReduction, aPiece.SpliceBeltAllowance, aLength) &&
         lResult > 0;
}

bool PieceFitsRoll(const TKvVelmarPiece& aPiece, std::int64_t aRollLength, std::int64_t aRollWidth) {
  // Only the side along the roll is changed by the splice; the side across it is compared as it
  // is. A belt that takes exactly the roll's length or width still fits.
  const auto lFits = [&](std::int64_t aAlong, std::int64_t aAcross) {
    std::int64_t lProduced = 0;
    return EffectiveProductionLength(lProduced, aPiece.SpliceBeltReduction, aPiece.SpliceBeltAllowance, aAlong) &&
           lProduced > 0 && lProduced <= aRollLength && aAcross <= aRollWidth;
  };
  if (lFits(aPiece.PieceLength, aPiece.PieceWidth)) return true;
  // Rotation swaps the two sides, so the splice difference now applies to the piece's width. A
  // piece 10000 by 500 that takes 300 extra needs 10300 along the roll unrotated, and 800 rotated.
  return aPiece.CanRotate && lFits(aPiece.PieceWidth, aPiece.PieceLength);
}

// Compares with the full size of the roll; edging, edge distances and holes are not taken off.
bool PieceFitsRollConfig(const TKvVelmarPiece& aPiece, const TVelmarRollConfig& aRoll) {
  return PieceFitsRoll(aPiece, aRoll.RollLength, aRoll.RollWidth);
}

// Zero and negative sides do not count.
bool EdgingAnyPositive(const TVelmarEdging& aEdging) {
  return aEdging.Left > 0 || aEdging.Top > 0 || aEdging.Right > 0 || aEdging.Bottom > 0;
}

void NormalizeAndValidateStockHoles(TVelmarRollConfig& aRoll) {
  // Each hole is checked by itself first, because the sort and the band check below assume
  // positive sizes and a top edge at 0. A roll without holes passes everything.
  for (const auto& lHole : aRoll.Holes) {
    if (lHole.RectLength <= 0 || lHole.RectWidth <= 0)
      Refuse("stock.holes entries must have positive length and width.");
    if (lHole.Y != 0) Refuse("Velmar stair stock holes must be aligned to the top edge (y=0).");
    if (lHole.X < 0 || lHole.X + lHole.RectLength > aRoll.RollLength || lHole.Y + lHole.RectWidth > aRoll.RollWidth)
      Refuse("stock.holes entry is outside the stock rectangle.");
  }
  // Orders the holes from left to right, as BandIsContiguous needs, with the deeper one first at
  // equal X. Two holes at the same X are refused below, since both reach the band of the shallower
  // one and overlap there.
  std::stable_sort(aRoll.Holes.begin(), aRoll.Holes.end(), [](const TVelmarRect& aA, const TVelmarRect& aB) {
    if (aA.X != aB.X) return aA.X < aB.X;
    return aA.RectWidth > aB.RectWidth;
  });
  for (const auto& lHole : aRoll.Holes) {
    // The set of holes in a band changes only at the depth of some hole, so testing the last unit
    // of each hole's depth covers every band.
    if (!BandIsContiguous(aRoll.Holes, std::max<std::int64_t>(lHole.RectWidth - 1, 0)))
      Refuse("Velmar stair stock holes must form a contiguous left prefix in every width band.");
  }
}

// The distances of roll, material and device are first combined into one per side, and that
// effective value is what the checks see.
void ValidateRollEdging(const TVelmarRollConfig& aRoll, const TVelmarMaterialConfig& aMaterial,
                        const TVelmarDeviceConfig& aDevice) {
  const TVelmarEdging lDistance = CombineMinEdgeDistances(aRoll, aMaterial, aDevice);
  // This concerns the distances alone. Trim set as edging on the left or right of the stock is
  // still accepted, within the limits of ValidateEdgeSide.
  if (lDistance.Left > 0 || lDistance.Right > 0)
    Refuse(
        fmt::sprintf("Velmar supports only top and bottom edge margins: the effective minEdgeDistance.left/right "
                     "must be 0 (left %.3f mm, right %.3f mm).",
                     LengthToMm(lDistance.Left), LengthToMm(lDistance.Right)));
  const TEdgeSide lSides[] = {{"left", aRoll.Edging.Left, lDistance.Left},
                              {"top", aRoll.Edging.Top, lDistance.Top},
                              {"right", aRoll.Edging.Right, lDistance.Right},
                              {"bottom", aRoll.Edging.Bottom, lDistance.Bottom}};
  for (const auto& lSide : lSides) ValidateEdgeSide(lSide, aDevice.MinCutSize);
}

void ValidateReuseWasteBounds(const TVelmarReusableConfig& aReusable) {
  // Negative values are refused before the intervals are looked at, because the interval test
  // would take a negative minimum for one that is off.
  if (aReusable.MinLongerLength < 0 || aReusable.MinShorterLength < 0 || aReusable.MinStepLength < 0 ||
      aReusable.MinStepWidth < 0)
    Refuse(
        "reuseWaste min bounds must be >= 0 (0 = no floor / off): minLongerLength, minShorterLength, minStepLength "
        "and minStepWidth are lengths in mm and cannot be negative.");
  // A bound of 0 is open, so an interval can be empty only when both ends are set. A minimum of
  // 50000 with a maximum of 30000 is empty; with a maximum of 0 or 50000 it is not.
  const auto lEmpty = [](std::int64_t aMin, std::int64_t aMax) { return aMin > 0 && aMax > 0 && aMax < aMin; };
  if (lEmpty(aReusable.MinShorterLength, aReusable.MaxShorterLength))
    Refuse(
        "reuseWaste width interval is empty: minShorterLength (effective, after any narrow-stock lowering) exceeds "
        "maxShorterLength -- the min and max of the same remnant WIDTH (base / single-rectangle step), so no "
        "reusable remnant can exist. Lower minShorterLength or raise maxShorterLength.");
  if (lEmpty(aReusable.MinLongerLength, aReusable.MaxLongerLength))
    Refuse(
        "reuseWaste length interval is empty: minLongerLength exceeds maxLongerLength -- the min and max of the "
        "same remnant LENGTH (top / single-rectangle step), so no reusable remnant can exist. Lower "
        "minLongerLength or raise maxLongerLength.");
  if (lEmpty(aReusable.MinStepLength, aReusable.MaxStepLength))
    Refuse(
        "reuseWaste step-length interval is empty: minStepLength exceeds maxStepLength -- no staircase base/inner "
        "step can satisfy both, making multi-step remnants impossible. To disable stairs use allowStairs=false or "
        "maxStepCount=1; otherwise lower minStepLength or raise maxStepLength.");
  if (lEmpty(aReusable.MinStepWidth, aReusable.MaxStepWidth))
    Refuse(
        "reuseWaste step-width interval is empty: minStepWidth exceeds maxStepWidth -- no staircase inner/top step "
        "can satisfy both, making multi-step remnants impossible. To disable stairs use allowStairs=false or "
        "maxStepCount=1; otherwise lower minStepWidth or raise maxStepWidth.");
}

// Only 0 passes. Negative and positive values get different messages, since the first is a
// malformed length and the second a feature the algorithm does not have.
void ValidateCutExcess(std::int64_t aCutExcess) {
  if (aCutExcess < 0)
    Refuse(fmt::sprintf("material.cutShift.cutExcess resolves to a negative length (%.3f mm); it must be 0 for Velmar.",
                        LengthToMm(aCutExcess)));
  if (aCutExcess > 0)
    Refuse(fmt::sprintf("material.cutShift.cutExcess is %.3f mm. %s", LengthToMm(aCutExcess),
                        "Velmar does not support cut excess (overrun); set material.cutShift.cutExcess to 0."));
}

// Follows the same pattern as the cut excess: cuts are treated as lines without width, so a kerf
// other than 0 cannot be honoured.
void ValidateKerf(std::int64_t aKerf) {
  if (aKerf < 0)
    Refuse(fmt::sprintf("material.kerf resolves to a negative length (%.3f mm); it must be 0 for Velmar.",
                        LengthToMm(aKerf)));
  if (aKerf > 0)
    Refuse(fmt::sprintf("material.kerf is %.3f mm. %s", LengthToMm(aKerf),
                        "Velmar does not support a kerf (cuts are ideal lines); set material.kerf to 0."));
}

// Shared by the material and by every piece of a tree; aPrefix tells in the message which of them
// is meant.
void ValidateSpliceAllowances(const std::string& aPrefix, std::int64_t aReduction, std::int64_t aAllowance,
                              std::int64_t aSeriesAllowance) {
  struct TAllowance {
    const char* Key;
    const char* Field;
    std::int64_t Value;
  };
  const TAllowance lChecks[] = {{"seriesAllowance", "SpliceSeriesAllowance", aSeriesAllowance},
                                {"perBeltAllowance", "SpliceBeltAllowance", aAllowance},
                                {"perBeltReduction", "SpliceBeltReduction", aReduction}};
  // The checks run in table order, so when several values are negative the series allowance is
  // reported first.
  for (const auto& lCheck : lChecks) {
    if (lCheck.Value < 0)
      Refuse(fmt::sprintf("%s.%s resolves to a negative length (%.3f mm); %s must be >= 0.", aPrefix, lCheck.Key,
                          LengthToMm(lCheck.Value), lCheck.Field));
  }
}

void ValidateSpliceReduction(const std::string& aContext, std::int64_t aReduction, std::int64_t aAllowance) {
  // Equal values are accepted and leave the belt exactly as long as its piece. A reduction of 500
  // against an allowance of 200 would make it 3 mm shorter and is refused.
  if (aReduction > aAllowance)
    Refuse(
        fmt::sprintf("%s: piece.algorithmData.velmar.splice.perBeltReduction (%.3f mm) exceeds perBeltAllowance "
                     "(%.3f mm); the belt would overlap its neighbour on the roll.",
                     aContext, LengthToMm(aReduction), LengthToMm(aAllowance)));
}

// Starts with the orientations the piece itself allows and lets each member strike out those it
// cannot be produced in. At least one orientation must suit the piece and all its members at once.
void ValidatePieceOrientations(const TKvVelmarPiece& aPiece, const std::string& aLabel) {
  // Negative allowances are refused first, so the production lengths below are worked out from
  // valid ones.
  ValidatePieceSpliceTree(aPiece, aLabel);
  TOrientations lAllowed;
  lAllowed.Unrotated = HasPositiveProductionLength(aPiece, aPiece.PieceLength);
  lAllowed.Rotated = aPiece.CanRotate && HasPositiveProductionLength(aPiece, aPiece.PieceWidth);
  if (!lAllowed.Any()) RefuseOrientation(aLabel);
  for (std::size_t i = 0; i < aPiece.VirtualMembers.size(); ++i) {
    const std::string lLabel = MemberLabel(aLabel, i);
    // Reset for each member, so the refusal names a fault in the member that removed the last
    // orientation.
    std::optional<std::string> lFirstFailure;
    const auto lKeep = [&](bool aRotated) {
      std::string lFailed;
      if (MemberProducible(aPiece.VirtualMembers[i], aRotated, lLabel, lFailed)) return true;
      // The unrotated case is tried first, so its failure is the one reported when both fail.
      if (!lFirstFailure) lFirstFailure = lFailed;
      return false;
    };
    // An orientation struck out by an earlier member is not tried again. If the first member fails
    // unrotated and the second fails rotated, the piece is refused at the second, although each
    // could be produced on its own.
    if (lAllowed.Unrotated) lAllowed.Unrotated = lKeep(false);
    if (lAllowed.Rotated) lAllowed.Rotated = lKeep(true);
    if (!lAllowed.Any()) RefuseOrientation(lFirstFailure.value_or(lLabel));
  }
}

void ValidateSpliceSettings(const TVelmarMaterialConfig& aMaterial, const TKvVelmarPieces& aPieces) {
  // The material's own allowances are checked before any piece, and hence even when there are no
  // pieces.
  ValidateSpliceAllowances("material.algorithmData.velmar.splice", aMaterial.SpliceBeltReduction,
                           aMaterial.SpliceBeltAllowance, aMaterial.SpliceSeriesAllowance);
  for (int i = 0; i < aPieces.Count(); ++i) {
    const TKvVelmarPiece& lPiece = aPieces[i];
    const std::string lLabel = fmt::sprintf("piece %d", lPiece.Id);
    // A belt without production length is the plainer fault, so it is told first.
    ValidatePieceOrientations(lPiece, lLabel);
    ValidateSpliceReductionTree(lPiece, lLabel);
  }
}

// A count of 0 passes. The stock's id is passed in just for the message.
void ValidateNoStockDefects(int aDefectCount, std::int64_t aStockId) {
  if (aDefectCount > 0)
    Refuse(fmt::sprintf("stock %d has %d defect(s). %s", aStockId, aDefectCount,
                        "Velmar does not support stock defects; remove stock.defects or select another algorithm. "
                        "Stock holes (stock.holes) remain supported."));
}

// Both numbers must be 0. A piece with either one set is refused, because the layout would
// otherwise ignore the order asked for.
void ValidateNoOrderGroups(int aGroup, int aOrder, const std::string& aLabel) {
  if (aGroup != 0 || aOrder != 0)
    Refuse(
        fmt::sprintf("%s: Velmar does not support order groups (group=%d, order=%d). Set the piece's group and "
                     "order to 0, or assign the material to an algorithm that sequences order groups "
                     "(LAYOUT_RULES rule 82: reject, never ignore).",
                     aLabel, aGroup, aOrder));
}
