// The cutting machine of the project model. A device owns its minimum edge distances and its algorithm data and
// reports a change of either as a change of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Base/uKvModelObject.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Model/Events/uIdChangeEvent.h"
#include "Model/Objects/uRectangle.h"

class TDevice : public IDevice {
 public:
  // A new temporary id and the defaults of a device: full cuts only, no strip cutting, stripes up to 1200 mm,
  // cut depth limit 100 and cut length limits 10 m (all switched off), no minimum edge distance (-1 per side).
  TDevice();
  // The settings of aOther as its interface reports them (so under strip cutting the implied first cut
  // direction and the three flags read false), a deep copy of its edge distances and algorithm data, a new
  // temporary id and new events without subscribers.
  explicit TDevice(const IDevice& aOther);
  TDevice(const TDevice& aOther) : TDevice(static_cast<const IDevice&>(aOther)) {}
  TDevice& operator=(const TDevice&) = delete;
  ~TDevice() override;

  std::shared_ptr<IDevice> Clone() const override;
  void Assign(const IDevice& aOther) override;

  std::int64_t GetId() const override { return theId; }
  void SetId(std::int64_t aValue) override;
  std::string GetTitle() const override { return theTitle; }
  void SetTitle(const std::string& aValue) override { SetField(theTitle, aValue); }
  std::string GetDriver() const override { return theDriver; }
  void SetDriver(const std::string& aValue) override { SetField(theDriver, aValue); }
  bool GetCanCutAnyShapes() const override { return theCanCutAnyShapes; }
  void SetCanCutAnyShapes(bool aValue) override { SetField(theCanCutAnyShapes, aValue); }
  bool GetCanCrossCuts() const override { return theCanCrossCuts; }
  void SetCanCrossCuts(bool aValue) override { SetField(theCanCrossCuts, aValue); }
  bool GetFullCutsOnly() const override { return theFullCutsOnly; }
  void SetFullCutsOnly(bool aValue) override { SetField(theFullCutsOnly, aValue); }
  TStripCutting GetStripCuts() const override { return theStripCuts; }
  void SetStripCuts(TStripCutting aValue) override { SetField(theStripCuts, aValue); }
  std::int32_t GetMaxStripeWidth() const override { return theMaxStripeWidth; }
  void SetMaxStripeWidth(std::int32_t aValue) override { SetField(theMaxStripeWidth, aValue); }
  std::uint32_t GetMinCutSize() const override { return theMinCutSize; }
  void SetMinCutSize(std::uint32_t aValue) override { SetField(theMinCutSize, aValue); }
  std::uint32_t GetMinCutDistance() const override { return theMinCutDistance; }
  void SetMinCutDistance(std::uint32_t aValue) override { SetField(theMinCutDistance, aValue); }
  std::shared_ptr<IRectangle> GetMinEdgeDistance() const override { return theMinEdgeDistance; }
  TEdgingCuts GetEdgingCuts() const override { return theEdgingCuts; }
  void SetEdgingCuts(TEdgingCuts aValue) override { SetField(theEdgingCuts, aValue); }
  TOriginEdgingCuts GetOriginEdgingCuts() const override { return theOriginEdgingCuts; }
  void SetOriginEdgingCuts(TOriginEdgingCuts aValue) override { SetField(theOriginEdgingCuts, aValue); }
  bool GetMaxCutDepthOn() const override { return theMaxCutDepthOn; }
  void SetMaxCutDepthOn(bool aValue) override { SetField(theMaxCutDepthOn, aValue); }
  std::uint32_t GetMaxCutDepth() const override { return theMaxCutDepth; }
  void SetMaxCutDepth(std::uint32_t aValue) override { SetField(theMaxCutDepth, aValue); }
  TCutDirection GetFirstCutDirection() const override;
  void SetFirstCutDirection(TCutDirection aValue) override { SetField(theFirstCutDirection, aValue); }
  bool GetMaxCutDepthIncludeSheetEdging() const override;
  void SetMaxCutDepthIncludeSheetEdging(bool aValue) override { SetField(theMaxCutDepthIncludeSheetEdging, aValue); }
  bool GetMaxCutLengthByLengthOn() const override;
  void SetMaxCutLengthByLengthOn(bool aValue) override { SetField(theMaxCutLengthByLengthOn, aValue); }
  std::uint32_t GetMaxCutLengthByLength() const override { return theMaxCutLengthByLength; }
  void SetMaxCutLengthByLength(std::uint32_t aValue) override { SetField(theMaxCutLengthByLength, aValue); }
  bool GetMaxCutLengthByWidthOn() const override;
  void SetMaxCutLengthByWidthOn(bool aValue) override { SetField(theMaxCutLengthByWidthOn, aValue); }
  std::uint32_t GetMaxCutLengthByWidth() const override { return theMaxCutLengthByWidth; }
  void SetMaxCutLengthByWidth(std::uint32_t aValue) override { SetField(theMaxCutLengthByWidth, aValue); }
  TMaterialKind GetMaterialKind() const override { return theMaterialKind; }
  void SetMaterialKind(TMaterialKind aValue) override { SetField(theMaterialKind, aValue); }
  bool GetCanCutSlants() const override { return theCanCutSlants; }
  void SetCanCutSlants(bool aValue) override { SetField(theCanCutSlants, aValue); }
  TSlantMeasurement GetLeftSlantMeasurement() const override { return theLeftSlantMeasurement; }
  void SetLeftSlantMeasurement(TSlantMeasurement aValue) override { SetField(theLeftSlantMeasurement, aValue); }
  TSlantMeasurement GetRightSlantMeasurement() const override { return theRightSlantMeasurement; }
  void SetRightSlantMeasurement(TSlantMeasurement aValue) override { SetField(theRightSlantMeasurement, aValue); }
  double GetCutCostPerMeter() const override { return theCutCostPerMeter; }
  void SetCutCostPerMeter(double aValue) override { SetField(theCutCostPerMeter, aValue); }
  double GetReuseCost() const override { return theReuseCost; }
  void SetReuseCost(double aValue) override { SetField(theReuseCost, aValue); }
  double GetUtilizationCost() const override { return theUtilizationCost; }
  void SetUtilizationCost(double aValue) override { SetField(theUtilizationCost, aValue); }
  double GetSegmentShiftCost() const override { return theSegmentShiftCost; }
  void SetSegmentShiftCost(double aValue) override { SetField(theSegmentShiftCost, aValue); }
  double GetSegmentRotationCost() const override { return theSegmentRotationCost; }
  void SetSegmentRotationCost(double aValue) override { SetField(theSegmentRotationCost, aValue); }
  std::string GetCustomData() const override { return theCustomData; }
  void SetCustomData(const std::string& aValue) override { SetField(theCustomData, aValue); }
  std::shared_ptr<IKvAlgorithmData> GetAlgorithmData() const override { return theAlgorithmData; }

  INotifyEvent& GetOnChange() override { return theChange.OnChange(); }
  IIdChangeEvent& GetOnIdChange() override { return theOnIdChange; }

  void BeginUpdate() override { theChange.BeginUpdate(); }
  void EndUpdate() override { theChange.EndUpdate(this); }

  std::int32_t GetDefaultRotation() const override { return theDefaultRotation; }
  void SetDefaultRotation(std::int32_t aValue) override;
  TMirrors GetDefaultMirror() const override { return theDefaultMirror; }
  void SetDefaultMirror(TMirrors aValue) override;

 private:
  // Floating-point values compare exactly, texts as texts.
  template <typename T>
  void SetField(T& aField, const T& aValue) {
    if (aField == aValue) return;
    aField = aValue;
    DoChange();
  }
  void DoChange() { theChange.DoChange(this); }
  void Subscribe();

  std::int64_t theId;
  std::string theTitle;
  std::string theDriver;
  std::int32_t theDefaultRotation = 0;
  TMirrors theDefaultMirror = 0;
  bool theCanCutAnyShapes = false;
  bool theCanCrossCuts = false;
  bool theFullCutsOnly = true;
  TStripCutting theStripCuts = scNone;
  std::int32_t theMaxStripeWidth = 120000;
  std::uint32_t theMinCutSize = 0;
  std::uint32_t theMinCutDistance = 0;
  std::shared_ptr<TRectangle> theMinEdgeDistance;
  TEdgingCuts theEdgingCuts = ecOptimal;
  TOriginEdgingCuts theOriginEdgingCuts = oecDefault;
  bool theMaxCutDepthOn = false;
  std::uint32_t theMaxCutDepth = 100;
  TCutDirection theFirstCutDirection = cdAny;
  bool theMaxCutDepthIncludeSheetEdging = false;
  bool theMaxCutLengthByLengthOn = false;
  std::uint32_t theMaxCutLengthByLength = 1000000;
  bool theMaxCutLengthByWidthOn = false;
  std::uint32_t theMaxCutLengthByWidth = 1000000;
  TMaterialKind theMaterialKind = mk2D;
  bool theCanCutSlants = false;
  TSlantMeasurement theLeftSlantMeasurement = smFromMiddleToRight;
  TSlantMeasurement theRightSlantMeasurement = smFromMiddleToLeft;
  double theCutCostPerMeter = 0;
  double theReuseCost = 0;
  double theUtilizationCost = 0;
  double theSegmentShiftCost = 0;
  double theSegmentRotationCost = 0;
  std::string theCustomData;
  std::shared_ptr<IKvAlgorithmData> theAlgorithmData;
  TKvChangeSupport theChange;
  TIdChangeEvent theOnIdChange;
  // The device's own subscriptions, removed again by the destructor.
  std::shared_ptr<INotifyEventHandler> theOnMinEdgeDistanceChangeHandler;
  std::shared_ptr<INotifyEventHandler> theOnAlgorithmDataChangeHandler;
};
