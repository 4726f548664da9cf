#include "Model/Objects/uDevice.h"

#include "Settings/uKvAlgorithmData.h"
#include "uZrExceptions.h"

namespace {

TKvTemporaryIds theTemporaryIds;

constexpr TMirrors KnownMirrors = MirrorBit(mHorizontal) | MirrorBit(mVertical);

}  // namespace

TDevice::TDevice()
    : theId(theTemporaryIds.Next()),
      theMinEdgeDistance(std::make_shared<TRectangle>()),
      theAlgorithmData(std::make_shared<TKvAlgorithmData>()) {
  theMinEdgeDistance->SetWest(-1);
  theMinEdgeDistance->SetEast(-1);
  theMinEdgeDistance->SetNorth(-1);
  theMinEdgeDistance->SetSouth(-1);
  Subscribe();
}

TDevice::TDevice(const IDevice& aOther)
    : theId(theTemporaryIds.Next()),
      theTitle(aOther.GetTitle()),
      theDriver(aOther.GetDriver()),
      theDefaultRotation(aOther.GetDefaultRotation()),
      theDefaultMirror(aOther.GetDefaultMirror()),
      theCanCutAnyShapes(aOther.GetCanCutAnyShapes()),
      theCanCrossCuts(aOther.GetCanCrossCuts()),
      theFullCutsOnly(aOther.GetFullCutsOnly()),
      theStripCuts(aOther.GetStripCuts()),
      theMaxStripeWidth(aOther.GetMaxStripeWidth()),
      theMinCutSize(aOther.GetMinCutSize()),
      theMinCutDistance(aOther.GetMinCutDistance()),
      theMinEdgeDistance(std::make_shared<TRectangle>()),
      theEdgingCuts(aOther.GetEdgingCuts()),
      theOriginEdgingCuts(aOther.GetOriginEdgingCuts()),
      theMaxCutDepthOn(aOther.GetMaxCutDepthOn()),
      theMaxCutDepth(aOther.GetMaxCutDepth()),
      theFirstCutDirection(aOther.GetFirstCutDirection()),
      theMaxCutDepthIncludeSheetEdging(aOther.GetMaxCutDepthIncludeSheetEdging()),
      theMaxCutLengthByLengthOn(aOther.GetMaxCutLengthByLengthOn()),
      theMaxCutLengthByLength(aOther.GetMaxCutLengthByLength()),
      theMaxCutLengthByWidthOn(aOther.GetMaxCutLengthByWidthOn()),
      theMaxCutLengthByWidth(aOther.GetMaxCutLengthByWidth()),
      theMaterialKind(aOther.GetMaterialKind()),
      theCanCutSlants(aOther.GetCanCutSlants()),
      theLeftSlantMeasurement(aOther.GetLeftSlantMeasurement()),
      theRightSlantMeasurement(aOther.GetRightSlantMeasurement()),
      theCutCostPerMeter(aOther.GetCutCostPerMeter()),
      theReuseCost(aOther.GetReuseCost()),
      theUtilizationCost(aOther.GetUtilizationCost()),
      theSegmentShiftCost(aOther.GetSegmentShiftCost()),
      theSegmentRotationCost(aOther.GetSegmentRotationCost()),
      theCustomData(aOther.GetCustomData()),
      theAlgorithmData(std::make_shared<TKvAlgorithmData>()) {
  if (const std::shared_ptr<IRectangle> lOther = aOther.GetMinEdgeDistance()) theMinEdgeDistance->Assign(*lOther);
  if (const std::shared_ptr<IKvAlgorithmData> lOther = aOther.GetAlgorithmData()) {
    std::string lData;
    TDefaultUnits lUnits;
    lOther->GetDataAndUnits(lData, lUnits);
    theAlgorithmData->SetDataAndUnits(lData, lUnits);
  }
  Subscribe();
}

void TDevice::Subscribe() {
  theOnMinEdgeDistanceChangeHandler = std::make_shared<TNotifyEventHandler>([this]() { DoChange(); });
  theMinEdgeDistance->GetOnChange().Add(theOnMinEdgeDistanceChangeHandler);
  theOnAlgorithmDataChangeHandler = std::make_shared<TNotifyEventHandler>([this]() { DoChange(); });
  theAlgorithmData->GetOnChange().Add(theOnAlgorithmDataChangeHandler);
}

TDevice::~TDevice() {
  // The rectangle and the algorithm data may outlive the device in other hands.
  theAlgorithmData->GetOnChange().Remove(theOnAlgorithmDataChangeHandler);
  theMinEdgeDistance->GetOnChange().Remove(theOnMinEdgeDistanceChangeHandler);
}

std::shared_ptr<IDevice> TDevice::Clone() const { return std::make_shared<TDevice>(*this); }

void TDevice::Assign(const IDevice& aOther) {
  BeginUpdate();
  try {
    SetTitle(aOther.GetTitle());
    SetDriver(aOther.GetDriver());
    SetDefaultRotation(aOther.GetDefaultRotation());
    SetDefaultMirror(aOther.GetDefaultMirror());
    SetCanCutAnyShapes(aOther.GetCanCutAnyShapes());
    SetCanCrossCuts(aOther.GetCanCrossCuts());
    SetFullCutsOnly(aOther.GetFullCutsOnly());
    SetStripCuts(aOther.GetStripCuts());
    SetMaxStripeWidth(aOther.GetMaxStripeWidth());
    SetMinCutSize(aOther.GetMinCutSize());
    SetMinCutDistance(aOther.GetMinCutDistance());
    if (const std::shared_ptr<IRectangle> lOther = aOther.GetMinEdgeDistance()) theMinEdgeDistance->Assign(*lOther);
    SetEdgingCuts(aOther.GetEdgingCuts());
    SetOriginEdgingCuts(aOther.GetOriginEdgingCuts());
    SetMaxCutDepthOn(aOther.GetMaxCutDepthOn());
    SetMaxCutDepth(aOther.GetMaxCutDepth());
    SetFirstCutDirection(aOther.GetFirstCutDirection());
    SetMaxCutDepthIncludeSheetEdging(aOther.GetMaxCutDepthIncludeSheetEdging());
    SetMaxCutLengthByLengthOn(aOther.GetMaxCutLengthByLengthOn());
    SetMaxCutLengthByLength(aOther.GetMaxCutLengthByLength());
    SetMaxCutLengthByWidthOn(aOther.GetMaxCutLengthByWidthOn());
    SetMaxCutLengthByWidth(aOther.GetMaxCutLengthByWidth());
    SetMaterialKind(aOther.GetMaterialKind());
    SetCanCutSlants(aOther.GetCanCutSlants());
    SetLeftSlantMeasurement(aOther.GetLeftSlantMeasurement());
    SetRightSlantMeasurement(aOther.GetRightSlantMeasurement());
    SetCutCostPerMeter(aOther.GetCutCostPerMeter());
    SetReuseCost(aOther.GetReuseCost());
    SetUtilizationCost(aOther.GetUtilizationCost());
    SetSegmentShiftCost(aOther.GetSegmentShiftCost());
    SetSegmentRotationCost(aOther.GetSegmentRotationCost());
    SetCustomData(aOther.GetCustomData());
    if (const std::shared_ptr<IKvAlgorithmData> lOther = aOther.GetAlgorithmData()) {
      std::string lData;
      TDefaultUnits lUnits;
      lOther->GetDataAndUnits(lData, lUnits);
      theAlgorithmData->SetDataAndUnits(lData, lUnits);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TDevice::SetId(std::int64_t aValue) {
  if (theId == aValue) return;
  const std::int64_t lOldId = theId;
  theId = aValue;
  theOnIdChange.Invoke(this, aValue, lOldId);
}

TCutDirection TDevice::GetFirstCutDirection() const {
  switch (theStripCuts) {
    case scNone: return theFirstCutDirection;
    case scByLength: return cdHorizontal;
    case scByWidth: return cdVertical;
  }
  throw Exception("Unknown strip cuts!");
}

bool TDevice::GetMaxCutDepthIncludeSheetEdging() const {
  return theStripCuts == scNone && theMaxCutDepthIncludeSheetEdging;
}

bool TDevice::GetMaxCutLengthByLengthOn() const { return theStripCuts == scNone && theMaxCutLengthByLengthOn; }

bool TDevice::GetMaxCutLengthByWidthOn() const { return theStripCuts == scNone && theMaxCutLengthByWidthOn; }

void TDevice::SetDefaultRotation(std::int32_t aValue) {
  if (aValue != 0 && aValue != 90 && aValue != 180 && aValue != 270)
    throw EArgumentOutOfRangeException("Device default rotation must be 0, 90, 180 or 270 degrees.");
  SetField(theDefaultRotation, aValue);
}

void TDevice::SetDefaultMirror(TMirrors aValue) {
  if ((aValue & ~KnownMirrors) != 0)
    throw EArgumentOutOfRangeException("Device default mirror contains unknown flags.");
  SetField(theDefaultMirror, aValue);
}
