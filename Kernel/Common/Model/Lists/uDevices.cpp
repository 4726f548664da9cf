/*
 * Creates devices, finds equal ones and keeps their titles distinct. The duplicate search hands
 * KvFindScoredDuplicate two separate predicates, one for the cutting settings and one for the
 * costs. For names the title alone decides, and the fixing check runs the plain check before it
 * asks FindUniqueName for a replacement.
 */
#include "Model/Lists/uDevices.h"

#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Model/Objects/uDevice.h"

namespace {

// Compares the four distances by value, so two devices match even when they hold different
// rectangle objects.
bool SameSides(const IRectangle& aLeft, const IRectangle& aRight) {
  return aLeft.GetNorth() == aRight.GetNorth() && aLeft.GetSouth() == aRight.GetSouth() &&
         aLeft.GetWest() == aRight.GetWest() && aLeft.GetEast() == aRight.GetEast();
}

// Limits are compared even when their switches are off: two devices with the cut depth limit off
// but depths of 3 and 5 count as different. Title and costs are not looked at. A new technical
// property must be added here, or devices that differ only in it will pass as equal.
bool SameTechnical(const IDevice& aLeft, const IDevice& aRight) {
  return aLeft.GetDriver() == aRight.GetDriver() && aLeft.GetDefaultRotation() == aRight.GetDefaultRotation() &&
         aLeft.GetDefaultMirror() == aRight.GetDefaultMirror() && aLeft.GetMaterialKind() == aRight.GetMaterialKind() &&
         aLeft.GetCanCutSlants() == aRight.GetCanCutSlants() &&
         aLeft.GetLeftSlantMeasurement() == aRight.GetLeftSlantMeasurement() &&
         aLeft.GetRightSlantMeasurement() == aRight.GetRightSlantMeasurement() &&
         aLeft.GetCanCutAnyShapes() == aRight.GetCanCutAnyShapes() &&
         aLeft.GetCanCrossCuts() == aRight.GetCanCrossCuts() && aLeft.GetFullCutsOnly() == aRight.GetFullCutsOnly() &&
         aLeft.GetStripCuts() == aRight.GetStripCuts() && aLeft.GetMaxStripeWidth() == aRight.GetMaxStripeWidth() &&
         aLeft.GetMinCutSize() == aRight.GetMinCutSize() && aLeft.GetEdgingCuts() == aRight.GetEdgingCuts() &&
         aLeft.GetOriginEdgingCuts() == aRight.GetOriginEdgingCuts() &&
         aLeft.GetMaxCutDepthOn() == aRight.GetMaxCutDepthOn() && aLeft.GetMaxCutDepth() == aRight.GetMaxCutDepth() &&
         aLeft.GetFirstCutDirection() == aRight.GetFirstCutDirection() &&
         aLeft.GetMaxCutDepthIncludeSheetEdging() == aRight.GetMaxCutDepthIncludeSheetEdging() &&
         aLeft.GetMaxCutLengthByLengthOn() == aRight.GetMaxCutLengthByLengthOn() &&
         aLeft.GetMaxCutLengthByLength() == aRight.GetMaxCutLengthByLength() &&
         aLeft.GetMaxCutLengthByWidthOn() == aRight.GetMaxCutLengthByWidthOn() &&
         aLeft.GetMaxCutLengthByWidth() == aRight.GetMaxCutLengthByWidth() &&
         aLeft.GetMinCutDistance() == aRight.GetMinCutDistance() &&
         SameSides(*aLeft.GetMinEdgeDistance(), *aRight.GetMinEdgeDistance()) &&
         aLeft.GetAlgorithmData()->IsSame(aRight.GetAlgorithmData());
}

// Kept apart from SameTechnical so that a difference in price alone leaves the technical match
// intact.
bool SameCosts(const IDevice& aLeft, const IDevice& aRight) {
  return aLeft.GetCutCostPerMeter() == aRight.GetCutCostPerMeter() && aLeft.GetReuseCost() == aRight.GetReuseCost() &&
         aLeft.GetUtilizationCost() == aRight.GetUtilizationCost() &&
         aLeft.GetSegmentShiftCost() == aRight.GetSegmentShiftCost() &&
         aLeft.GetSegmentRotationCost() == aRight.GetSegmentRotationCost();
}

}  // namespace

std::shared_ptr<IDevice> TDevicesBase::CreateDevice() { return std::make_shared<TDevice>(); }

std::shared_ptr<IDevice> TDevicesBase::FindDuplicate(const std::shared_ptr<IDevice>& aDevice, bool aByTitle) const {
  return KvFindScoredDuplicate(
      List(), aDevice, aByTitle, [&](const std::shared_ptr<IDevice>& aHeld) { return SameTechnical(*aHeld, *aDevice); },
      [&](const std::shared_ptr<IDevice>& aHeld) { return SameCosts(*aHeld, *aDevice); });
}

// Returns the first device with exactly this title, or null when there is none.
std::shared_ptr<IDevice> TDevicesBase::FindByTitle(const std::string& aTitle) const {
  for (const auto& lDevice : List())
    if (lDevice->GetTitle() == aTitle) return lDevice;
  return nullptr;
}

std::string TDevicesBase::FindUniqueName(const std::string& aTitle) const {
  return KvFindUniqueName(aTitle, [this](const std::string& aCandidate) { return FindByTitle(aCandidate) != nullptr; });
}

// Exclusion goes by object identity, not by id or title. An empty repository gives true.
bool TDevicesBase::CheckUniqueName(const std::string& aTitle, const std::shared_ptr<IDevice>& aExcept) const {
  for (const auto& lDevice : List())
    if (lDevice != aExcept && lDevice->GetTitle() == aTitle) return false;
  return true;
}

// Reports the state before any fix, so false with aFix set means the device now carries a new
// title. A null device throws before anything is read.
bool TDevicesBase::CheckUniqueName(const std::shared_ptr<IDevice>& aDevice, bool aFix) {
  if (!aDevice) throw EArgumentNilException("aDevice");
  const bool lResult = CheckUniqueName(aDevice->GetTitle(), aDevice);
  if (!lResult && aFix) aDevice->SetTitle(FindUniqueName(aDevice->GetTitle()));
  return lResult;
}
