// A material: one kind of stock (board, bar, belt) with everything needed to cut it: sizes, grain and turning
// rules, its device, algorithm, kerf, edge rules, offcut reuse, stack cutting, prices and costs, cut-shift limits,
// client and per-algorithm data, and its standard sheets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Base/uICommon.h"
#include "Base/uINotifyEvent.h"
#include "Base/uKvObject.h"
#include "Interfaces/Events/uIIdChangeEvent.h"
#include "Interfaces/Events/uIStandardSheetChangeEvent.h"

class IDevice;
class IRectangle;
class IKvAlgorithmData;
class IStandardSheets;

// Lengths in hundredths of a millimetre, prices in the input's money, weights in kilograms. Setters of an equal
// value do nothing (doubles compare exactly); a change fires OnChange (once at the outermost EndUpdate while the
// update lock is held); a changed id fires OnIdChange only. Value ranges are the loader's business.
class IMaterial : public virtual IKvObject {
 public:
  virtual int64_t GetId() const = 0;
  virtual void SetId(int64_t aValue) = 0;
  virtual std::string GetTitle() const = 0;
  virtual void SetTitle(const std::string& aValue) = 0;
  virtual TMaterialKind GetKind() const = 0;
  virtual void SetKind(TMaterialKind aValue) = 0;
  virtual uint32_t GetWidth() const = 0;
  virtual void SetWidth(uint32_t aValue) = 0;
  virtual uint32_t GetThickness() const = 0;
  virtual void SetThickness(uint32_t aValue) = 0;
  virtual bool GetHasOrnament() const = 0;
  virtual void SetHasOrnament(bool aValue) = 0;
  virtual bool GetCanRotate() const = 0;
  virtual void SetCanRotate(bool aValue) = 0;
  virtual bool GetCanMirror() const = 0;
  virtual void SetCanMirror(bool aValue) = 0;
  virtual uint32_t GetSurplus() const = 0;
  virtual void SetSurplus(uint32_t aValue) = 0;
  virtual bool GetSurplusEditable() const = 0;
  virtual void SetSurplusEditable(bool aValue) = 0;
  virtual uint32_t GetMargin() const = 0;
  virtual void SetMargin(uint32_t aValue) = 0;
  virtual bool GetMarginEditable() const = 0;
  virtual void SetMarginEditable(bool aValue) = 0;
  virtual uint32_t GetDefaultEdging() const = 0;
  virtual void SetDefaultEdging(uint32_t aValue) = 0;
  virtual TCuttingDimensions GetCuttingDimensions() const = 0;
  virtual void SetCuttingDimensions(TCuttingDimensions aValue) = 0;
  virtual bool GetBandable() const = 0;
  virtual void SetBandable(bool aValue) = 0;
  virtual bool GetGrindable() const = 0;
  virtual void SetGrindable(bool aValue) = 0;
  virtual bool GetColorable() const = 0;
  virtual void SetColorable(bool aValue) = 0;
  // The device that cuts the material (shared), or nullptr. A device with a minimum cut size or minimum cut
  // distance forbids edge cuts: setting such a device, or such a change of the device, clears AllowEdgeCuts.
  virtual std::shared_ptr<IDevice> GetDevice() const = 0;
  virtual void SetDevice(const std::shared_ptr<IDevice>& aValue) = 0;
  // Registry name of the algorithm chosen for the material, or empty.
  virtual std::string GetAlgorithm() const = 0;
  virtual void SetAlgorithm(const std::string& aValue) = 0;
  virtual TQualityLevel GetQualityLevel() const = 0;
  virtual void SetQualityLevel(TQualityLevel aValue) = 0;
  virtual bool GetReuseWaste() const = 0;
  virtual void SetReuseWaste(bool aValue) = 0;
  virtual uint32_t GetMinShorterRecycleSize() const = 0;
  virtual void SetMinShorterRecycleSize(uint32_t aValue) = 0;
  virtual uint32_t GetMinLongerRecycleSize() const = 0;
  virtual void SetMinLongerRecycleSize(uint32_t aValue) = 0;
  // 0 = no limit.
  virtual uint32_t GetMaxShorterRecycleSize() const = 0;
  virtual void SetMaxShorterRecycleSize(uint32_t aValue) = 0;
  virtual uint32_t GetMaxLongerRecycleSize() const = 0;
  virtual void SetMaxLongerRecycleSize(uint32_t aValue) = 0;
  virtual uint32_t GetPrefShorterRecycleSize() const = 0;
  virtual void SetPrefShorterRecycleSize(uint32_t aValue) = 0;
  virtual uint32_t GetPrefLongerRecycleSize() const = 0;
  virtual void SetPrefLongerRecycleSize(uint32_t aValue) = 0;

  // The recycle sizes as the algorithms use them: 2147483647 when waste is not reused (no offcut is large enough
  // to keep), and for a maximum of 0 (no limit).
  virtual uint32_t GetEffectiveMinShorterRecycleSize() const = 0;
  virtual uint32_t GetEffectiveMinLongerRecycleSize() const = 0;
  virtual uint32_t GetEffectiveMaxShorterRecycleSize() const = 0;
  virtual uint32_t GetEffectiveMaxLongerRecycleSize() const = 0;
  virtual uint32_t GetEffectivePrefShorterRecycleSize() const = 0;
  virtual uint32_t GetEffectivePrefLongerRecycleSize() const = 0;

  virtual uint32_t GetKerf() const = 0;
  virtual void SetKerf(uint32_t aValue) = 0;
  // Minimum distance to each sheet edge, -1 on a side = not set; owned, a change of it is a change of the material.
  virtual std::shared_ptr<IRectangle> GetMinEdgeDistance() const = 0;
  virtual bool GetAllowEdgeCuts() const = 0;
  // Setting true while the device forbids edge cuts fails with "AllowEdgeCuts cannot be enabled when MinCutSize
  // or MinCutDistance is larger than zero." (also when the flag is already true).
  virtual void SetAllowEdgeCuts(bool aValue) = 0;
  virtual bool GetRecycleEdgingOn() const = 0;
  virtual void SetRecycleEdgingOn(bool aValue) = 0;
  virtual uint32_t GetRecycleEdging() const = 0;
  virtual void SetRecycleEdging(uint32_t aValue) = 0;
  virtual bool GetStackCutting() const = 0;
  virtual void SetStackCutting(bool aValue) = 0;
  virtual uint32_t GetStackSize() const = 0;
  virtual void SetStackSize(uint32_t aValue) = 0;
  virtual bool GetAllowPartialStack() const = 0;
  virtual void SetAllowPartialStack(bool aValue) = 0;
  virtual uint32_t GetMinStackSize() const = 0;
  virtual void SetMinStackSize(uint32_t aValue) = 0;
  virtual double GetPricePerSqM() const = 0;
  virtual void SetPricePerSqM(double aValue) = 0;
  virtual double GetWeightOfSqM() const = 0;
  virtual void SetWeightOfSqM(double aValue) = 0;
  virtual double GetPricePerMeter() const = 0;
  virtual void SetPricePerMeter(double aValue) = 0;
  virtual double GetWeightOfMeter() const = 0;
  virtual void SetWeightOfMeter(double aValue) = 0;
  virtual double GetCutCostPerMeter() const = 0;
  virtual void SetCutCostPerMeter(double aValue) = 0;
  virtual double GetReuseCost() const = 0;
  virtual void SetReuseCost(double aValue) = 0;
  virtual double GetUtilizationCostPerKg() const = 0;
  virtual void SetUtilizationCostPerKg(double aValue) = 0;
  virtual double GetSegmentShiftCost() const = 0;
  virtual void SetSegmentShiftCost(double aValue) = 0;
  virtual double GetSegmentRotationCost() const = 0;
  virtual void SetSegmentRotationCost(double aValue) = 0;
  virtual double GetPriceToCostMultiplier() const = 0;
  virtual void SetPriceToCostMultiplier(double aValue) = 0;
  // A fraction (the input's percentage / 100).
  virtual double GetReusableWasteExpectedUsage() const = 0;
  virtual void SetReusableWasteExpectedUsage(double aValue) = 0;
  virtual int32_t GetCutExcess() const = 0;
  virtual void SetCutExcess(int32_t aValue) = 0;
  virtual int32_t GetCutShiftTotalLimit() const = 0;
  virtual void SetCutShiftTotalLimit(int32_t aValue) = 0;
  virtual int32_t GetCutShiftHorzLimit() const = 0;
  virtual void SetCutShiftHorzLimit(int32_t aValue) = 0;
  virtual int32_t GetCutShiftVertLimit() const = 0;
  virtual void SetCutShiftVertLimit(int32_t aValue) = 0;
  // The client's customData as JSON text, passed through.
  virtual std::string GetCustomData() const = 0;
  virtual void SetCustomData(const std::string& aValue) = 0;

  // Owned; a change of the algorithm data is a change of the material.
  virtual std::shared_ptr<IKvAlgorithmData> GetAlgorithmData() const = 0;
  // Owned. Its additions, removals and the changes of its entries are republished by the three standard-sheet
  // events below (sender the material), not as OnChange.
  virtual std::shared_ptr<IStandardSheets> GetStandardSheets() const = 0;
  virtual INotifyEvent& GetOnChange() = 0;
  virtual IIdChangeEvent& GetOnIdChange() = 0;
  virtual IStandardSheetChangeEvent& GetOnStandardSheetAdded() = 0;
  virtual IStandardSheetChangeEvent& GetOnStandardSheetRemoved() = 0;
  // The entry's current position in the list, -1 if it is no longer there.
  virtual IStandardSheetChangeEvent& GetOnStandardSheetChanged() = 0;

  // Takes over aOther's settings (never the id) through the setters inside one update lock, and replaces the
  // standard sheets by copies of aOther's.
  virtual void Assign(const IMaterial& aOther) = 0;
  virtual void BeginUpdate() = 0;
  // Fails with "Something is very wrong!" without an open BeginUpdate.
  virtual void EndUpdate() = 0;
};
