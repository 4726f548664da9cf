/*
 * Works out how the two ends of a bar piece look in each combination of rotated and mirrored, and
 * keeps owned lists of such pieces. CalcEffectiveMetrics follows the piece to its format,
 * material, device and shape, then combines the shape's angles with the shift fields stored in the
 * piece. CacheMetrics runs it for the four orientations and fills the table that Metrics reads, so
 * the shift fields must be set first and the cache rebuilt whenever they change. Copying a list
 * duplicates the pieces, while the algorithm piece behind each one stays shared.
 */
#include "Linear/uKvLinearPiece.h"

#include <cmath>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uILinearShape.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "uZrExceptions.h"

namespace {

// The tolerance makes an angle with a tiny rounding residue, such as 1e-15 radians, still count as
// square.
bool IsZero(double aValue) { return std::fabs(aValue) <= 1e-12; }

// A shift of an end as a left end (aLeft) or a right end that was square in the unturned piece keeps the sign
// rule: negative on the left, positive on the right.
std::int32_t SquareSigned(std::int32_t aValue, bool aLeft) { return aLeft ? -std::abs(aValue) : std::abs(aValue); }

}  // namespace

void TKvLinearPiece::CalcEffectiveMetrics(bool aRotated, bool aMirrored, TKvLinearPieceMetrics& aMetrics) const {
  const std::shared_ptr<IFormat>& lFormat = thePiece->GetFormat();
  const std::shared_ptr<IMaterial> lMaterial = lFormat->GetMaterial();
  const std::shared_ptr<IDevice> lDevice = lMaterial ? lMaterial->GetDevice() : nullptr;
  const std::shared_ptr<IShape> lShape = lFormat->GetShape();
  // These cases give square ends before the shape's type is examined, and the stored shifts are
  // ignored. A kerf of 4 becomes -4 on the left and 4 on the right; without a material or device
  // the figure concerned is 0.
  if (!lDevice || !lDevice->GetCanCutSlants() || !lShape) {
    const auto lKerf = static_cast<std::int32_t>(lMaterial ? lMaterial->GetKerf() : 0);
    const auto lMinCut = static_cast<std::int32_t>(lDevice ? lDevice->GetMinCutSize() : 0);
    aMetrics = {0.0, 0.0, 0, 0, -lKerf, lKerf, -lMinCut, lMinCut};
    return;
  }
  const auto lLinear = std::dynamic_pointer_cast<ILinearShape>(lShape);
  if (!lLinear) throw Exception("Unknown shape type!");
  const double lLeft = lLinear->GetLeftAngle();
  const double lRight = lLinear->GetRightAngle();
  const bool lLeftSquare = IsZero(lLeft);
  const bool lRightSquare = IsZero(lRight);
  TKvLinearPieceMetrics& m = aMetrics;
  if (!aRotated && !aMirrored) {
    m = {lLeft,
         lRight,
         theLeftSlantShift,
         theRightSlantShift,
         theLeftKerfShift,
         theRightKerfShift,
         theLeftMinSpaceShift,
         theRightMinSpaceShift};
    return;
  }
  // Turned end for end (rotated and mirrored: flipped along the bar) the right end comes to the left; flipped
  // across the bar's axis (one of the two) the angles and shifts change sign.
  const bool lSwap = aRotated;
  // With both flags set the two sign changes cancel and the ends merely trade places; with just
  // one set, angles and slanted shifts change sign.
  const bool lNegate = aRotated != aMirrored;
  // A square end takes its sign from the side it lands on. A square right end with kerf shift 4,
  // only mirrored, is negated to -4 and then set back to 4 because it is still a right end.
  const auto lValue = [&](std::int32_t aOwn, bool aSquare, bool aAsLeft) {
    const std::int32_t lSigned = lNegate ? -aOwn : aOwn;
    return aSquare ? SquareSigned(lSigned, aAsLeft) : lSigned;
  };
  const double lSign = lNegate ? -1.0 : 1.0;
  if (lSwap) {
    m.LeftAngle = lSign * lRight;
    m.RightAngle = lSign * lLeft;
    m.LeftSlantShift = lValue(theRightSlantShift, lRightSquare, true);
    m.LeftKerfShift = lValue(theRightKerfShift, lRightSquare, true);
    m.LeftMinSpaceShift = lValue(theRightMinSpaceShift, lRightSquare, true);
    m.RightSlantShift = lValue(theLeftSlantShift, lLeftSquare, false);
    m.RightKerfShift = lValue(theLeftKerfShift, lLeftSquare, false);
    m.RightMinSpaceShift = lValue(theLeftMinSpaceShift, lLeftSquare, false);
  } else {
    m.LeftAngle = lSign * lLeft;
    m.RightAngle = lSign * lRight;
    m.LeftSlantShift = lValue(theLeftSlantShift, lLeftSquare, true);
    m.LeftKerfShift = lValue(theLeftKerfShift, lLeftSquare, true);
    m.LeftMinSpaceShift = lValue(theLeftMinSpaceShift, lLeftSquare, true);
    m.RightSlantShift = lValue(theRightSlantShift, lRightSquare, false);
    m.RightKerfShift = lValue(theRightKerfShift, lRightSquare, false);
    m.RightMinSpaceShift = lValue(theRightMinSpaceShift, lRightSquare, false);
  }
}

void TKvLinearPiece::CacheMetrics() {
  // The slot is 1 for rotated plus 2 for mirrored. Metrics uses the same formula, so both must
  // change together.
  for (const bool lMirrored : {false, true}) {
    for (const bool lRotated : {false, true})
      CalcEffectiveMetrics(lRotated, lMirrored, theMetrics[(lRotated ? 1 : 0) + (lMirrored ? 2 : 0)]);
  }
}

TKvLinearPieceMetrics TKvLinearPiece::CalcEffectiveMetrics(bool aRotated, bool aMirrored) const {
  TKvLinearPieceMetrics lMetrics;
  CalcEffectiveMetrics(aRotated, aMirrored, lMetrics);
  return lMetrics;
}

void TKvLinearPieceList::Assign(const TKvLinearPieceList& aOther) {
  // Without this test, assigning a list to itself would clear the pieces before they could be
  // copied.
  if (&aOther == this) return;
  theItems.clear();
  theItems.reserve(aOther.theItems.size());
  for (const auto& lPiece : aOther.theItems) theItems.push_back(std::make_unique<TKvLinearPiece>(*lPiece));
}

TKvLinearPiece& TKvLinearPieceList::GetItem(std::int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) throw EArgumentOutOfRangeException("aIndex");
  return *theItems[static_cast<std::size_t>(aIndex)];
}

TKvLinearPiece& TKvLinearPieceList::Add(std::unique_ptr<TKvLinearPiece> aPiece) {
  theItems.push_back(std::move(aPiece));
  return *theItems.back();
}
