/*
 * Refuses stock and pieces whose sizes cannot be cut or do not fit the supported range. The checks
 * only read their arguments, keep no state and throw at the first rule broken, so the order of the
 * tests decides which message is seen. Sums are formed in 64 bits before they are compared.
 * ValidatePieceDimensions needs a piece whose values are all set already.
 */
#include "Input/uKvInputChecks.h"

#include <limits>

#include <fmt/format.h>

#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheetDefect.h"
#include "uZrExceptions.h"

namespace {

[[noreturn]] void Refuse(const std::string& aLabel, const char* aMessage) {
  throw EArgumentException(aLabel + aMessage);
}

}  // namespace

void ValidateStockGeometry(const std::shared_ptr<IMaterial>& aMaterial, uint32_t aLength, uint32_t aWidth,
                           const std::string& aLabel, const std::shared_ptr<IRectangle>& aMinEdgeDistance,
                           const std::shared_ptr<IRectangle>& aEdging) {
  if (!aMaterial) throw EArgumentNilException("aMaterial");
  if (!aEdging) throw EArgumentNilException("aEdging");
  // Size plus kerf must stay below 2^31, that is within a signed 32-bit integer. A length of
  // 2147483640 passes with a kerf of 7 and is refused with 8.
  constexpr uint64_t lLimit = uint64_t{1} << 31;
  const uint64_t lKerf = aMaterial->GetKerf();
  const auto lDevice = aMaterial->GetDevice();
  // Without a device the minimum is 0, and the tests against it below never refuse anything.
  const uint32_t lMinCutSize = lDevice ? lDevice->GetMinCutSize() : 0;
  const bool lSheetMaterial = aMaterial->GetKind() == mk2D;

  if (aLength + lKerf >= lLimit || aWidth + lKerf >= lLimit)
    Refuse(aLabel, ": dimension plus kerf exceeds the supported range.");
  if (aLength == 0 || aWidth == 0) Refuse(aLabel, ": dimensions must be positive.");
  // The width counts only for mk2D; for other kinds it merely has to be positive.
  if (aLength < lMinCutSize || (lSheetMaterial && aWidth < lMinCutSize))
    Refuse(aLabel, ": dimensions must be at least device.minCutSize.");

  using TSide = int32_t (IRectangle::*)() const;
  const auto lMaterialDistance = aMaterial->GetMinEdgeDistance();
  const auto lDeviceDistance = lDevice ? lDevice->GetMinEdgeDistance() : nullptr;
  for (TSide lSide : {&IRectangle::GetWest, &IRectangle::GetEast, &IRectangle::GetNorth, &IRectangle::GetSouth}) {
    // Each side is resolved on its own, and a negative value means "not set". Zero is a set value
    // and ends the search: with -1 at the item, 0 at the material and 10 at the device the
    // distance is 0, so edging is allowed on that side.
    int32_t lDistance = -1;
    if (aMinEdgeDistance && (aMinEdgeDistance.get()->*lSide)() >= 0)
      lDistance = (aMinEdgeDistance.get()->*lSide)();
    else if (lMaterialDistance && (lMaterialDistance.get()->*lSide)() >= 0)
      lDistance = (lMaterialDistance.get()->*lSide)();
    else if (lDeviceDistance)
      lDistance = (lDeviceDistance.get()->*lSide)();
    const int32_t lEdging = (aEdging.get()->*lSide)();
    if (lEdging < 0) Refuse(aLabel, ": edging must not be negative.");
    // Zero means no edging and passes. With a minimum of 20, an edging of 5 is refused and 20
    // passes. The sign was tested above, so the cast is exact.
    if (lEdging > 0 && static_cast<uint32_t>(lEdging) < lMinCutSize)
      Refuse(aLabel, ": positive edging must be at least device.minCutSize.");
    if (lEdging > 0 && lDistance > 0)
      Refuse(aLabel, ": edging and effective minEdgeDistance cannot both be positive on the same side.");
  }
  // At least one unit must remain: on a length of 1000, edgings of 500 and 500 are refused, 499
  // and 500 pass.
  if (static_cast<int64_t>(aEdging->GetWest()) + aEdging->GetEast() >= aLength ||
      (lSheetMaterial && static_cast<int64_t>(aEdging->GetNorth()) + aEdging->GetSouth() >= aWidth))
    Refuse(aLabel, ": edging leaves no usable stock.");
}

void ValidateStockRects(const std::shared_ptr<ISheetDefects>& aRects, uint32_t aLength, uint32_t aWidth,
                        const std::string& aLabel) {
  if (!aRects) return;
  for (int32_t lIndex = 0; lIndex < aRects->GetCount(); ++lIndex) {
    const auto lRect = aRects->GetItems(lIndex);
    // Widened before adding, as a 32-bit sum could wrap and look small. Touching the edge is
    // allowed: position 900 plus length 100 fits into 1000.
    if (uint64_t{lRect->GetPosX()} + lRect->GetLength() > aLength ||
        uint64_t{lRect->GetPosY()} + lRect->GetWidth() > aWidth)
      throw EArgumentException(fmt::format("{}[{}]: rectangle is outside stock bounds.", aLabel, lIndex));
  }
}

void ValidatePieceDimensions(const std::shared_ptr<IFormat>& aPiece) {
  if (!aPiece) throw EArgumentNilException("aPiece");
  constexpr int64_t lMax = std::numeric_limits<int32_t>::max();
  const auto lMaterial = aPiece->GetMaterial();
  const bool lGross = lMaterial && lMaterial->GetCuttingDimensions() == cdGross;
  // Surplus and margin act on both sides of the piece, hence the factor 2. A surplus of 5 and a
  // margin of 2 turn 1000 into 1006. The result may be negative, so the sum is signed.
  const int64_t lGrowth =
      2 * static_cast<int64_t>(aPiece->GetTotalSurplus()) - 2 * static_cast<int64_t>(aPiece->GetTotalMargin());
  const int64_t lLength = (lGross ? aPiece->GetGrossLength() : aPiece->GetLength()) + lGrowth;
  const int64_t lWidth = (lGross ? aPiece->GetGrossWidth() : aPiece->GetWidth()) + lGrowth;
  if (lLength < 1 || lLength > lMax || lWidth < 1 || lWidth > lMax)
    throw EArgumentException(
        fmt::format("piece {}: effective dimensions are outside the positive supported range.", aPiece->GetId()));
  const int64_t lTotalLength = aPiece->GetTotalLength();
  const int64_t lTotalWidth = aPiece->GetTotalWidth();
  if (lTotalLength < 1 || lTotalLength > lMax || lTotalWidth < 1 || lTotalWidth > lMax)
    throw EArgumentException(
        fmt::format("piece {}: transformed dimensions are outside the positive supported range.", aPiece->GetId()));
}
