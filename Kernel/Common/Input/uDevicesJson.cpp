#include "Input/uDevicesJson.h"

#include <cmath>
#include <numbers>

#include "Interfaces/uIKvAlgorithmData.h"
#include "uZrExceptions.h"

TDevicesJson::TDevicesJson()
    : theOnChangeDeviceHandler(std::make_shared<TNotifyEventHandler>([this](IKvObject*) { SetChanged(); })) {}

TDevicesJson::~TDevicesJson() {
  for (const auto& lDevice : List()) UnsubscribeItem(lDevice);
}

void TDevicesJson::SubscribeItem(const std::shared_ptr<IDevice>& aItem) {
  aItem->GetOnChange().Add(theOnChangeDeviceHandler);
}

void TDevicesJson::UnsubscribeItem(const std::shared_ptr<IDevice>& aItem) {
  aItem->GetOnChange().Remove(theOnChangeDeviceHandler);
}

void TDevicesJson::Load(const TKvJson& aData, bool aTriggerCb) {
  const TDefaultUnits lUnits = TKvInputJson::ReadDefaultUnits(aData);
  const TKvJson* lDevices = TKvInputJson::FindItemArray(aData, "devices");
  if (lDevices == nullptr) return;
  for (std::size_t lIndex = 0; lIndex < lDevices->size(); ++lIndex) {
    const TKvJson& lEntry = (*lDevices)[lIndex];
    TKvInputJson::ReadEntry("devices", lIndex, lEntry, [&] {
      TKvInputJson::CheckArrayEntry(lEntry, lIndex);
      const std::shared_ptr<IDevice> lDevice = ReadDevice(lEntry, lUnits);
      TKvInputJson::CheckNewId(lDevice->GetId(), HoldsId(lDevice->GetId()));
      TKvInputJson::RunItemValidators(jvkDevice, lDevice, lEntry, lUnits);
      AddLoaded(lDevice, aTriggerCb);
    });
  }
}

void TDevicesJson::Load(const std::string& aFilePath, bool aTriggerCb) {
  theFilePath = aFilePath;
  Load(TKvInputJson::LoadInputFile(aFilePath), aTriggerCb);
}

void TDevicesJson::Load(const std::string& aFilePath, const TKvJson& aData, bool aTriggerCb) {
  theFilePath = aFilePath;
  Load(aData, aTriggerCb);
}

void TDevicesJson::Reload() { ReloadInBracket(*this, theFilePath); }

namespace {

// The default rotation in radians as whole degrees: within [-0.5, 359.5) and,
// rounded half to even, a quarter turn; else the device's message.
std::int32_t RotationDegrees(double aRadians) {
  const double lDegrees = aRadians * 180.0 / std::numbers::pi;
  if (lDegrees >= -0.5 && lDegrees < 359.5) {
    const double lRounded = std::nearbyint(lDegrees);  // the default rounding mode: half to even
    if (lRounded == 0.0 || lRounded == 90.0 || lRounded == 180.0 || lRounded == 270.0)
      return static_cast<std::int32_t>(lRounded);
  }
  throw Exception("Device default rotation must be 0, 90, 180 or 270 degrees.");
}

}  // namespace

std::shared_ptr<IDevice> TDevicesJson::ReadDevice(const TKvJson& aEntry, const TDefaultUnits& aUnits) {
  const std::shared_ptr<IDevice> lDevice = CreateDevice();
  IDevice& lD = *lDevice;
  const TKvInputItemReader lRead(aEntry, aUnits);

  lRead.Id("id", [&](std::int64_t aValue) { lD.SetId(aValue); });
  lRead.String("title", [&](const std::string& aValue) { lD.SetTitle(aValue); });
  lRead.String("driver", [&](const std::string& aValue) { lD.SetDriver(aValue); });
  lRead.Angle("defaultRotation", [&](double aValue) { lD.SetDefaultRotation(RotationDegrees(aValue)); });
  lRead.Boolean("defaultMirror", [&](bool aValue) { lD.SetDefaultMirror(aValue ? MirrorBit(mHorizontal) : 0); });
  lRead.Enum<TMaterialKind>("materialKind", [&](TMaterialKind aValue) { lD.SetMaterialKind(aValue); });
  lRead.Boolean("slants.supported", [&](bool aValue) { lD.SetCanCutSlants(aValue); });
  lRead.Enum<TSlantMeasurement>("slants.leftMeasurement",
                                [&](TSlantMeasurement aValue) { lD.SetLeftSlantMeasurement(aValue); });
  lRead.Enum<TSlantMeasurement>("slants.rightMeasurement",
                                [&](TSlantMeasurement aValue) { lD.SetRightSlantMeasurement(aValue); });
  lRead.Boolean("canCutAnyShapes", [&](bool aValue) { lD.SetCanCutAnyShapes(aValue); });
  lRead.Boolean("canCrossCuts", [&](bool aValue) { lD.SetCanCrossCuts(aValue); });
  lRead.Boolean("fullCutsOnly", [&](bool aValue) { lD.SetFullCutsOnly(aValue); });
  if (!lRead.Enum<TStripCutting>("stripCutting", [&](TStripCutting aValue) { lD.SetStripCuts(aValue); }))
    lRead.Boolean("stripCuts", [&](bool aValue) { lD.SetStripCuts(aValue ? scByLength : scNone); });
  lRead.Length("maxStripeWidth", [&](std::int32_t aValue) { lD.SetMaxStripeWidth(aValue); });
  const auto lSetMinCutSize = [&](std::int32_t aValue) { lD.SetMinCutSize(static_cast<std::uint32_t>(aValue)); };
  if (!lRead.Length("minCutSize", lSetMinCutSize)) lRead.Length("minCutWidth", lSetMinCutSize);
  lRead.Length("minCutDistance",
               [&](std::int32_t aValue) { lD.SetMinCutDistance(static_cast<std::uint32_t>(aValue)); });
  IRectangle& lEdge = *lD.GetMinEdgeDistance();
  lEdge.SetWest(-1);
  lEdge.SetEast(-1);
  lEdge.SetNorth(-1);
  lEdge.SetSouth(-1);
  TKvInputJson::ReadSides(aEntry, "minEdgeDistance", aUnits.Length, lEdge);
  lRead.Enum<TEdgingCuts>("edgingCuts", [&](TEdgingCuts aValue) { lD.SetEdgingCuts(aValue); });
  lRead.Enum<TOriginEdgingCuts>("originEdgingCuts", [&](TOriginEdgingCuts aValue) { lD.SetOriginEdgingCuts(aValue); });
  lRead.Enum<TCutDirection>("firstCutDirection", [&](TCutDirection aValue) { lD.SetFirstCutDirection(aValue); });
  lRead.Boolean("maxCutDepth.enabled", [&](bool aValue) { lD.SetMaxCutDepthOn(aValue); });
  lRead.Count("maxCutDepth.limit", [&](std::uint32_t aValue) { lD.SetMaxCutDepth(aValue); });
  lRead.Boolean("maxCutDepth.includeEdging", [&](bool aValue) { lD.SetMaxCutDepthIncludeSheetEdging(aValue); });
  lRead.Boolean("maxCutLengthByLength.enabled", [&](bool aValue) { lD.SetMaxCutLengthByLengthOn(aValue); });
  lRead.Length("maxCutLengthByLength.limit",
               [&](std::int32_t aValue) { lD.SetMaxCutLengthByLength(static_cast<std::uint32_t>(aValue)); });
  lRead.Boolean("maxCutLengthByWidth.enabled", [&](bool aValue) { lD.SetMaxCutLengthByWidthOn(aValue); });
  lRead.Length("maxCutLengthByWidth.limit",
               [&](std::int32_t aValue) { lD.SetMaxCutLengthByWidth(static_cast<std::uint32_t>(aValue)); });
  lRead.Price("costs.cutCostPerMeter", [&](double aValue) { lD.SetCutCostPerMeter(aValue); });
  lRead.Price("costs.reuseCost", [&](double aValue) { lD.SetReuseCost(aValue); });
  lRead.Price("costs.utilizationCostPerKg", [&](double aValue) { lD.SetUtilizationCost(aValue); });
  lRead.Price("costs.segmentShiftCost", [&](double aValue) { lD.SetSegmentShiftCost(aValue); });
  lRead.Price("costs.segmentRotationCost", [&](double aValue) { lD.SetSegmentRotationCost(aValue); });
  lRead.JsonText("customData", [&](const std::string& aValue) { lD.SetCustomData(aValue); });
  TKvInputJson::ReadAlgorithmData(aEntry, "device", lD.GetId(), aUnits, *lD.GetAlgorithmData());

  if (lD.GetId() < 1) throw Exception("Device ID must be larger than zero!");
  if (lD.GetMaxCutDepthOn() && lD.GetMaxCutDepth() == 0)
    throw Exception("Device max cut depth must be greater than zero!");
  if (lD.GetMaxCutLengthByLengthOn() && lD.GetMaxCutLengthByLength() == 0)
    throw Exception("Device max cut length by sheet length must be greater than zero!");
  if (lD.GetMaxCutLengthByWidthOn() && lD.GetMaxCutLengthByWidth() == 0)
    throw Exception("Device max cut length by sheet width must be greater than zero!");
  return lDevice;
}
