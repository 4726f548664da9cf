// The material model object: its settings, the edge-cut rule tied to its device, and the relay of the events of
// its standard sheets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Base/uKvModelObject.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Model/Events/uIdChangeEvent.h"
#include "Model/Events/uStandardSheetChangeEvent.h"

// Holds the settings of a material. Simple values go through Store, which ignores an equal value
// and otherwise runs the change step, and the parts with a life of their own (edge distance,
// algorithm data, sheets) are handed out as live objects whose changes come back through handlers.
// Lengths such as the recycle sizes are stored in hundredths of a millimetre: 20000 is 200 mm.
class TMaterial : public IMaterial {
 public:
  // Next temporary id and the defaults of a new material: waste reused with offcuts of at least 200 mm (preferred
  // 600 mm), stacks of 1, surplus and margin editable, no minimum edge distance on any side.
  TMaterial();
  // aOther's settings stored as they are (no checks, no events), sharing its device, with copies of its minimum
  // edge distance, algorithm data and standard sheets (new temporary ids); a new id and events without subscribers.
  explicit TMaterial(const IMaterial& aOther);
  // A constructor taking the interface does not count as the copy constructor. Without this one,
  // the language's memberwise copy would at best share the parts and the handlers, whose closures
  // point at the other material.
  TMaterial(const TMaterial& aOther) : TMaterial(static_cast<const IMaterial&>(aOther)) {}
  // Memberwise assignment would swap parts and handlers under live subscriptions. Assign transfers
  // the settings and leaves those in place.
  TMaterial& operator=(const TMaterial&) = delete;
  ~TMaterial() override;

  std::shared_ptr<IMaterial> Clone() const;

  int64_t GetId() const override { return theId; }
  void SetId(int64_t aValue) override;
  std::string GetTitle() const override { return theTitle; }
  void SetTitle(const std::string& aValue) override { Store(theTitle, aValue); }
  TMaterialKind GetKind() const override { return theKind; }
  void SetKind(TMaterialKind aValue) override { Store(theKind, aValue); }
  uint32_t GetWidth() const override { return theWidth; }
  void SetWidth(uint32_t aValue) override { Store(theWidth, aValue); }
  uint32_t GetThickness() const override { return theThickness; }
  void SetThickness(uint32_t aValue) override { Store(theThickness, aValue); }
  bool GetHasOrnament() const override { return theHasOrnament; }
  void SetHasOrnament(bool aValue) override { Store(theHasOrnament, aValue); }
  bool GetCanRotate() const override { return theCanRotate; }
  void SetCanRotate(bool aValue) override { Store(theCanRotate, aValue); }
  bool GetCanMirror() const override { return theCanMirror; }
  void SetCanMirror(bool aValue) override { Store(theCanMirror, aValue); }
  uint32_t GetSurplus() const override { return theSurplus; }
  void SetSurplus(uint32_t aValue) override { Store(theSurplus, aValue); }
  // While this is false, a TFormat that reads its surplus takes over the material's value in place
  // of a different one of its own.
  bool GetSurplusEditable() const override { return theSurplusEditable; }
  void SetSurplusEditable(bool aValue) override { Store(theSurplusEditable, aValue); }
  uint32_t GetMargin() const override { return theMargin; }
  void SetMargin(uint32_t aValue) override { Store(theMargin, aValue); }
  // Works for the margin as SurplusEditable does for the surplus: false makes formats adopt the
  // material's margin.
  bool GetMarginEditable() const override { return theMarginEditable; }
  void SetMarginEditable(bool aValue) override { Store(theMarginEditable, aValue); }
  uint32_t GetDefaultEdging() const override { return theDefaultEdging; }
  void SetDefaultEdging(uint32_t aValue) override { Store(theDefaultEdging, aValue); }
  TCuttingDimensions GetCuttingDimensions() const override { return theCuttingDimensions; }
  void SetCuttingDimensions(TCuttingDimensions aValue) override { Store(theCuttingDimensions, aValue); }
  bool GetBandable() const override { return theBandable; }
  void SetBandable(bool aValue) override { Store(theBandable, aValue); }
  bool GetGrindable() const override { return theGrindable; }
  void SetGrindable(bool aValue) override { Store(theGrindable, aValue); }
  bool GetColorable() const override { return theColorable; }
  void SetColorable(bool aValue) override { Store(theColorable, aValue); }
  // The device is shared with whoever set it; a change made to it comes back through DeviceChanged
  // and may switch edge cuts off.
  std::shared_ptr<IDevice> GetDevice() const override { return theDevice; }
  void SetDevice(const std::shared_ptr<IDevice>& aValue) override;
  std::string GetAlgorithm() const override { return theAlgorithm; }
  void SetAlgorithm(const std::string& aValue) override { Store(theAlgorithm, aValue); }
  TQualityLevel GetQualityLevel() const override { return theQualityLevel; }
  void SetQualityLevel(TQualityLevel aValue) override { Store(theQualityLevel, aValue); }
  bool GetReuseWaste() const override { return theReuseWaste; }
  void SetReuseWaste(bool aValue) override { Store(theReuseWaste, aValue); }
  uint32_t GetMinShorterRecycleSize() const override { return theMinShorterRecycleSize; }
  void SetMinShorterRecycleSize(uint32_t aValue) override { Store(theMinShorterRecycleSize, aValue); }
  uint32_t GetMinLongerRecycleSize() const override { return theMinLongerRecycleSize; }
  void SetMinLongerRecycleSize(uint32_t aValue) override { Store(theMinLongerRecycleSize, aValue); }
  uint32_t GetMaxShorterRecycleSize() const override { return theMaxShorterRecycleSize; }
  void SetMaxShorterRecycleSize(uint32_t aValue) override { Store(theMaxShorterRecycleSize, aValue); }
  uint32_t GetMaxLongerRecycleSize() const override { return theMaxLongerRecycleSize; }
  void SetMaxLongerRecycleSize(uint32_t aValue) override { Store(theMaxLongerRecycleSize, aValue); }
  uint32_t GetPrefShorterRecycleSize() const override { return thePrefShorterRecycleSize; }
  void SetPrefShorterRecycleSize(uint32_t aValue) override { Store(thePrefShorterRecycleSize, aValue); }
  uint32_t GetPrefLongerRecycleSize() const override { return thePrefLongerRecycleSize; }
  void SetPrefLongerRecycleSize(uint32_t aValue) override { Store(thePrefLongerRecycleSize, aValue); }

  // The effective sizes are worked out on each call and the stored ones stay untouched, so
  // switching waste reuse off and on again brings the old limits back. With reuse off, each of the
  // six returns cNoLimit.
  uint32_t GetEffectiveMinShorterRecycleSize() const override { return EffectiveSize(theMinShorterRecycleSize); }
  uint32_t GetEffectiveMinLongerRecycleSize() const override { return EffectiveSize(theMinLongerRecycleSize); }
  // The maximum sizes treat 0 as unlimited, unlike the minimum and preferred ones, where 0 is
  // returned as 0 while waste is reused.
  uint32_t GetEffectiveMaxShorterRecycleSize() const override { return EffectiveMaxSize(theMaxShorterRecycleSize); }
  uint32_t GetEffectiveMaxLongerRecycleSize() const override { return EffectiveMaxSize(theMaxLongerRecycleSize); }
  uint32_t GetEffectivePrefShorterRecycleSize() const override { return EffectiveSize(thePrefShorterRecycleSize); }
  uint32_t GetEffectivePrefLongerRecycleSize() const override { return EffectiveSize(thePrefLongerRecycleSize); }

  uint32_t GetKerf() const override { return theKerf; }
  void SetKerf(uint32_t aValue) override { Store(theKerf, aValue); }
  // Returns the material's own object, not a copy: changing a side through it runs the material's
  // change step. There is no setter, since the object stays the same for the material's whole
  // life.
  std::shared_ptr<IRectangle> GetMinEdgeDistance() const override { return theMinEdgeDistance; }
  bool GetAllowEdgeCuts() const override { return theAllowEdgeCuts; }
  void SetAllowEdgeCuts(bool aValue) override;
  bool GetRecycleEdgingOn() const override { return theRecycleEdgingOn; }
  void SetRecycleEdgingOn(bool aValue) override { Store(theRecycleEdgingOn, aValue); }
  uint32_t GetRecycleEdging() const override { return theRecycleEdging; }
  void SetRecycleEdging(uint32_t aValue) override { Store(theRecycleEdging, aValue); }
  bool GetStackCutting() const override { return theStackCutting; }
  void SetStackCutting(bool aValue) override { Store(theStackCutting, aValue); }
  uint32_t GetStackSize() const override { return theStackSize; }
  void SetStackSize(uint32_t aValue) override { Store(theStackSize, aValue); }
  bool GetAllowPartialStack() const override { return theAllowPartialStack; }
  void SetAllowPartialStack(bool aValue) override { Store(theAllowPartialStack, aValue); }
  uint32_t GetMinStackSize() const override { return theMinStackSize; }
  void SetMinStackSize(uint32_t aValue) override { Store(theMinStackSize, aValue); }
  double GetPricePerSqM() const override { return thePricePerSqM; }
  void SetPricePerSqM(double aValue) override { Store(thePricePerSqM, aValue); }
  double GetWeightOfSqM() const override { return theWeightOfSqM; }
  void SetWeightOfSqM(double aValue) override { Store(theWeightOfSqM, aValue); }
  double GetPricePerMeter() const override { return thePricePerMeter; }
  void SetPricePerMeter(double aValue) override { Store(thePricePerMeter, aValue); }
  double GetWeightOfMeter() const override { return theWeightOfMeter; }
  void SetWeightOfMeter(double aValue) override { Store(theWeightOfMeter, aValue); }
  double GetCutCostPerMeter() const override { return theCutCostPerMeter; }
  void SetCutCostPerMeter(double aValue) override { Store(theCutCostPerMeter, aValue); }
  double GetReuseCost() const override { return theReuseCost; }
  void SetReuseCost(double aValue) override { Store(theReuseCost, aValue); }
  double GetUtilizationCostPerKg() const override { return theUtilizationCostPerKg; }
  void SetUtilizationCostPerKg(double aValue) override { Store(theUtilizationCostPerKg, aValue); }
  double GetSegmentShiftCost() const override { return theSegmentShiftCost; }
  void SetSegmentShiftCost(double aValue) override { Store(theSegmentShiftCost, aValue); }
  double GetSegmentRotationCost() const override { return theSegmentRotationCost; }
  void SetSegmentRotationCost(double aValue) override { Store(theSegmentRotationCost, aValue); }
  double GetPriceToCostMultiplier() const override { return thePriceToCostMultiplier; }
  void SetPriceToCostMultiplier(double aValue) override { Store(thePriceToCostMultiplier, aValue); }
  double GetReusableWasteExpectedUsage() const override { return theReusableWasteExpectedUsage; }
  void SetReusableWasteExpectedUsage(double aValue) override { Store(theReusableWasteExpectedUsage, aValue); }
  // Signed, unlike the sizes above, as are the three shift limits that follow; negative values are
  // stored without a range check.
  int32_t GetCutExcess() const override { return theCutExcess; }
  void SetCutExcess(int32_t aValue) override { Store(theCutExcess, aValue); }
  int32_t GetCutShiftTotalLimit() const override { return theCutShiftTotalLimit; }
  void SetCutShiftTotalLimit(int32_t aValue) override { Store(theCutShiftTotalLimit, aValue); }
  int32_t GetCutShiftHorzLimit() const override { return theCutShiftHorzLimit; }
  void SetCutShiftHorzLimit(int32_t aValue) override { Store(theCutShiftHorzLimit, aValue); }
  int32_t GetCutShiftVertLimit() const override { return theCutShiftVertLimit; }
  void SetCutShiftVertLimit(int32_t aValue) override { Store(theCutShiftVertLimit, aValue); }
  std::string GetCustomData() const override { return theCustomData; }
  void SetCustomData(const std::string& aValue) override { Store(theCustomData, aValue); }

  // The live object: writing to it runs this material's change step.
  std::shared_ptr<IKvAlgorithmData> GetAlgorithmData() const override { return theAlgorithmData; }
  // The live list. Adding, removing or changing a sheet is reported through the three sheet events
  // and does not run DoChange here.
  std::shared_ptr<IStandardSheets> GetStandardSheets() const override { return theStandardSheets; }
  // One event for the settings together; it does not tell which of them changed, so a subscriber
  // has to read what it needs.
  INotifyEvent& GetOnChange() override { return theChange.OnChange(); }
  IIdChangeEvent& GetOnIdChange() override { return theOnIdChange; }
  // The three sheet events pass the material as sender, the sheet and its position in the list.
  IStandardSheetChangeEvent& GetOnStandardSheetAdded() override { return theOnStandardSheetAdded; }
  IStandardSheetChangeEvent& GetOnStandardSheetRemoved() override { return theOnStandardSheetRemoved; }
  // The position is -1 when the changed sheet is not in the list, and the sheet pointer may then
  // be null.
  IStandardSheetChangeEvent& GetOnStandardSheetChanged() override { return theOnStandardSheetChanged; }

  void Assign(const IMaterial& aOther) override;
  // Needs a matching EndUpdate, also when an exception is thrown in between, as Assign does. It
  // concerns the change step alone: the id and sheet events are invoked directly and go out during
  // an update too.
  void BeginUpdate() override { theChange.BeginUpdate(); }
  void EndUpdate() override { theChange.EndUpdate(this); }

 private:
  // The largest signed 32-bit value, so it still fits when a caller puts it into an int32_t.
  static constexpr uint32_t cNoLimit = 2147483647;

  // Both parameters deduce T, so the value must have exactly the field's type. The field is
  // written before DoChange, so subscribers read the new value.
  template <typename T>
  void Store(T& aField, const T& aValue) {
    // For doubles this is a plain ==: a NaN never equals itself, so storing one runs the change
    // step each time.
    if (aField == aValue) return;
    aField = aValue;
    DoChange();
  }
  // Passes the material as the sender of OnChange.
  void DoChange() { theChange.DoChange(this); }
  // With waste reuse on the size passes unchanged, 0 included; with it off, 20000 becomes
  // 2147483647.
  uint32_t EffectiveSize(uint32_t aSize) const { return theReuseWaste ? aSize : cNoLimit; }
  // The && binds before the ?:, so the size is returned only if waste is reused and the size is
  // not 0. With reuse on, 150000 (1500 mm) stays 150000 and 0 becomes 2147483647.
  uint32_t EffectiveMaxSize(uint32_t aSize) const { return theReuseWaste && aSize != 0 ? aSize : cNoLimit; }
  // A device with a minimum cut size or minimum cut distance forbids cuts along the sheet edge.
  bool DeviceBlocksEdgeCuts() const;

  // Must run before Subscribe and once only, since Subscribe and the destructor rely on the same
  // handler objects.
  void CreateHandlers();
  void Subscribe();
  void DeviceChanged();
  void StandardSheetAdded(const std::shared_ptr<IStandardSheet>& aStandardSheet, int32_t aIndex);
  void StandardSheetRemoved(const std::shared_ptr<IStandardSheet>& aStandardSheet, int32_t aIndex);
  // Gets the bare sender from the shared sheet handler and has to search the list for its
  // position.
  void StandardSheetChanged(IKvObject* aSender);

  // Has no default here because each constructor draws the next temporary id.
  int64_t theId;
  std::string theTitle;
  TMaterialKind theKind = mkUnknown;
  uint32_t theWidth = 0;
  uint32_t theThickness = 0;
  bool theHasOrnament = false;
  bool theCanRotate = false;
  bool theCanMirror = false;
  uint32_t theSurplus = 0;
  bool theSurplusEditable = true;
  uint32_t theMargin = 0;
  bool theMarginEditable = true;
  uint32_t theDefaultEdging = 0;
  // Formats read this to choose between the net and the gross outline for their cutting size.
  TCuttingDimensions theCuttingDimensions = cdNet;
  bool theBandable = false;
  bool theGrindable = false;
  bool theColorable = false;
  // Null when no device is set. The device change handler is attached to the device held here, so
  // assign this field through SetDevice, which moves the handler along.
  std::shared_ptr<IDevice> theDevice;
  std::string theAlgorithm;
  TQualityLevel theQualityLevel = qlPrecission;
  // Switches the recycle sizes below on; while false, their effective values are all cNoLimit.
  bool theReuseWaste = true;
  // 200 mm in hundredths of a millimetre, as is the longer side's minimum.
  uint32_t theMinShorterRecycleSize = 20000;
  uint32_t theMinLongerRecycleSize = 20000;
  // 0 means no upper limit, here and for the longer side; EffectiveMaxSize turns it into cNoLimit.
  uint32_t theMaxShorterRecycleSize = 0;
  uint32_t theMaxLongerRecycleSize = 0;
  // 600 mm, the preferred size for both sides.
  uint32_t thePrefShorterRecycleSize = 60000;
  uint32_t thePrefLongerRecycleSize = 60000;
  uint32_t theKerf = 0;
  // Created in each constructor and never replaced afterwards, which keeps its subscription valid.
  // A side of -1 has no minimum.
  std::shared_ptr<IRectangle> theMinEdgeDistance;
  // Cleared whenever a device with a minimum cut size or distance is set or reports a change, and
  // not restored when that minimum goes away.
  bool theAllowEdgeCuts = false;
  bool theRecycleEdgingOn = false;
  uint32_t theRecycleEdging = 0;
  bool theStackCutting = false;
  // A stack of 1 is a single sheet, so by default nothing is piled up, even once stack cutting is
  // switched on.
  uint32_t theStackSize = 1;
  bool theAllowPartialStack = false;
  uint32_t theMinStackSize = 1;
  double thePricePerSqM = 0;
  double theWeightOfSqM = 0;
  double thePricePerMeter = 0;
  double theWeightOfMeter = 0;
  double theCutCostPerMeter = 0;
  double theReuseCost = 0;
  double theUtilizationCostPerKg = 0;
  double theSegmentShiftCost = 0;
  double theSegmentRotationCost = 0;
  double thePriceToCostMultiplier = 0;
  double theReusableWasteExpectedUsage = 0;
  int32_t theCutExcess = 0;
  int32_t theCutShiftTotalLimit = 0;
  int32_t theCutShiftHorzLimit = 0;
  int32_t theCutShiftVertLimit = 0;
  std::string theCustomData;
  // Like the sheet list below, created once per material and never exchanged; Assign writes into
  // it, so pointers handed out earlier keep showing the current data.
  std::shared_ptr<IKvAlgorithmData> theAlgorithmData;
  std::shared_ptr<IStandardSheets> theStandardSheets;
  // Owns OnChange and the BeginUpdate/EndUpdate state. Neither constructor takes it from another
  // material, so a copy starts without subscribers and outside any update.
  TKvChangeSupport theChange;
  TIdChangeEvent theOnIdChange;
  TStandardSheetChangeEvent theOnStandardSheetAdded;
  TStandardSheetChangeEvent theOnStandardSheetRemoved;
  TStandardSheetChangeEvent theOnStandardSheetChanged;

  // Subscriptions of this material; their closures call back through `this`, and the destructor removes exactly
  // these handlers from everything they were added to.
  std::shared_ptr<INotifyEventHandler> theOnMinEdgeDistanceChangeHandler;
  // Attached by Subscribe for the material's whole life and detached in the destructor.
  std::shared_ptr<INotifyEventHandler> theOnAlgorithmDataChangeHandler;
  // Attached to the current device alone; SetDevice takes it off the old device before putting it
  // on the new one.
  std::shared_ptr<INotifyEventHandler> theOnDeviceChangeHandler;
  std::shared_ptr<IStandardSheetChangeEventHandler> theOnStandardSheetAddedHandler;
  std::shared_ptr<IStandardSheetChangeEventHandler> theOnStandardSheetRemovedHandler;
  // A single handler attached to each sheet in the list. The add and remove events keep it in step
  // with the list, and the copy constructor attaches it to the copied sheets itself.
  std::shared_ptr<INotifyEventHandler> theOnStandardSheetChangedHandler;
};
