/*
 * Builds, copies and updates a material and turns changes in the objects it holds into events of
 * its own. Both constructors fill in the values first, then create the handlers and then attach
 * them, so construction itself reports no change; the destructor detaches those same handlers. A
 * change in the edge distances, the algorithm data or the device ends in DoChange, while news
 * about standard sheets goes out through separate events that carry the sheet and its position.
 * The device also decides whether edge cuts may be switched on, so the device and the edge-cut
 * setting have to be changed in that order.
 */
#include "Model/Objects/uMaterial.h"

#include "Interfaces/Objects/uIDevice.h"
#include "Model/Lists/uStandardSheets.h"
#include "Model/Objects/uRectangle.h"
#include "Model/Objects/uStandardSheet.h"
#include "Settings/uKvAlgorithmData.h"
#include "uZrExceptions.h"

namespace {

// Both constructors draw from this one source, so new and copied materials number themselves in
// the same sequence until SetId gives them another id.
TKvTemporaryIds theTemporaryIds;

}  // namespace

// Plain settings get their defaults from the field declarations in the class; here only the id and
// the owned objects are made. The device stays null, so there is no device to subscribe to.
TMaterial::TMaterial()
    : theId(theTemporaryIds.Next()),
      theMinEdgeDistance(std::make_shared<TRectangle>()),
      theAlgorithmData(std::make_shared<TKvAlgorithmData>()),
      theStandardSheets(std::make_shared<TStandardSheets>()) {
  // -1 stands for a side without a minimum distance. The sides are set before Subscribe, so these
  // four calls don't run the change step.
  theMinEdgeDistance->SetWest(-1);
  theMinEdgeDistance->SetEast(-1);
  theMinEdgeDistance->SetNorth(-1);
  theMinEdgeDistance->SetSouth(-1);
  // Has to come before Subscribe, which hands out the handler pointers; they are still null until
  // this call.
  CreateHandlers();
  Subscribe();
}

// Reads through the interface, so the source may be any IMaterial. Fields are filled directly
// instead of through the setters, which skips both the change step and the edge-cut check. The
// source's edge distance, algorithm data and standard sheets are dereferenced and must not be
// null; its device may be.
TMaterial::TMaterial(const IMaterial& aOther)
    : theId(theTemporaryIds.Next()),
      theTitle(aOther.GetTitle()),
      theKind(aOther.GetKind()),
      theWidth(aOther.GetWidth()),
      theThickness(aOther.GetThickness()),
      theHasOrnament(aOther.GetHasOrnament()),
      theCanRotate(aOther.GetCanRotate()),
      theCanMirror(aOther.GetCanMirror()),
      theSurplus(aOther.GetSurplus()),
      theSurplusEditable(aOther.GetSurplusEditable()),
      theMargin(aOther.GetMargin()),
      theMarginEditable(aOther.GetMarginEditable()),
      theDefaultEdging(aOther.GetDefaultEdging()),
      theCuttingDimensions(aOther.GetCuttingDimensions()),
      theBandable(aOther.GetBandable()),
      theGrindable(aOther.GetGrindable()),
      theColorable(aOther.GetColorable()),
      theDevice(aOther.GetDevice()),
      theAlgorithm(aOther.GetAlgorithm()),
      theQualityLevel(aOther.GetQualityLevel()),
      theReuseWaste(aOther.GetReuseWaste()),
      theMinShorterRecycleSize(aOther.GetMinShorterRecycleSize()),
      theMinLongerRecycleSize(aOther.GetMinLongerRecycleSize()),
      theMaxShorterRecycleSize(aOther.GetMaxShorterRecycleSize()),
      theMaxLongerRecycleSize(aOther.GetMaxLongerRecycleSize()),
      thePrefShorterRecycleSize(aOther.GetPrefShorterRecycleSize()),
      thePrefLongerRecycleSize(aOther.GetPrefLongerRecycleSize()),
      theKerf(aOther.GetKerf()),
      theMinEdgeDistance(std::make_shared<TRectangle>(*aOther.GetMinEdgeDistance())),
      theAllowEdgeCuts(aOther.GetAllowEdgeCuts()),
      theRecycleEdgingOn(aOther.GetRecycleEdgingOn()),
      theRecycleEdging(aOther.GetRecycleEdging()),
      theStackCutting(aOther.GetStackCutting()),
      theStackSize(aOther.GetStackSize()),
      theAllowPartialStack(aOther.GetAllowPartialStack()),
      theMinStackSize(aOther.GetMinStackSize()),
      thePricePerSqM(aOther.GetPricePerSqM()),
      theWeightOfSqM(aOther.GetWeightOfSqM()),
      thePricePerMeter(aOther.GetPricePerMeter()),
      theWeightOfMeter(aOther.GetWeightOfMeter()),
      theCutCostPerMeter(aOther.GetCutCostPerMeter()),
      theReuseCost(aOther.GetReuseCost()),
      theUtilizationCostPerKg(aOther.GetUtilizationCostPerKg()),
      theSegmentShiftCost(aOther.GetSegmentShiftCost()),
      theSegmentRotationCost(aOther.GetSegmentRotationCost()),
      thePriceToCostMultiplier(aOther.GetPriceToCostMultiplier()),
      theReusableWasteExpectedUsage(aOther.GetReusableWasteExpectedUsage()),
      theCutExcess(aOther.GetCutExcess()),
      theCutShiftTotalLimit(aOther.GetCutShiftTotalLimit()),
      theCutShiftHorzLimit(aOther.GetCutShiftHorzLimit()),
      theCutShiftVertLimit(aOther.GetCutShiftVertLimit()),
      theCustomData(aOther.GetCustomData()),
      theAlgorithmData(std::make_shared<TKvAlgorithmData>()),
      theStandardSheets(std::make_shared<TStandardSheets>(*aOther.GetStandardSheets())) {
  // Data and units travel as a pair into the new object. No handler is attached to it yet, so the
  // transfer causes no change step.
  std::string lData;
  TDefaultUnits lUnits;
  aOther.GetAlgorithmData()->GetDataAndUnits(lData, lUnits);
  theAlgorithmData->SetDataAndUnits(lData, lUnits);
  // The loop below already hands out the sheet handler, so the handlers are made here and not just
  // before Subscribe.
  CreateHandlers();
  // The copied entries are not announced by the list; subscribe to each of them here.
  for (int32_t lIndex = 0; lIndex < theStandardSheets->Count(); ++lIndex)
    theStandardSheets->Items(lIndex)->GetOnChange().Add(theOnStandardSheetChangedHandler);
  Subscribe();
  // The edge-cut rule is not applied here: the copy keeps aOther's AllowEdgeCuts as it is.
  if (theDevice) theDevice->GetOnChange().Add(theOnDeviceChangeHandler);
}

// The handlers hold a bare `this`. The device is shared and the parts are handed out as shared
// pointers, so they can outlive the material; a handler left on one of them would then call into a
// destroyed object.
TMaterial::~TMaterial() {
  theAlgorithmData->GetOnChange().Remove(theOnAlgorithmDataChangeHandler);
  // Covers the sheets still in the list; one taken out earlier lost its handler in
  // StandardSheetRemoved.
  for (int32_t lIndex = 0; lIndex < theStandardSheets->Count(); ++lIndex)
    theStandardSheets->Items(lIndex)->GetOnChange().Remove(theOnStandardSheetChangedHandler);
  theStandardSheets->GetOnAdd().Remove(theOnStandardSheetAddedHandler);
  theStandardSheets->GetOnRemove().Remove(theOnStandardSheetRemovedHandler);
  if (theDevice) theDevice->GetOnChange().Remove(theOnDeviceChangeHandler);
  theMinEdgeDistance->GetOnChange().Remove(theOnMinEdgeDistanceChangeHandler);
}

// Runs once per object, from the constructor. The handlers are kept as members because Remove
// needs the same object that Add was given; a second run would replace them and leave the attached
// ones impossible to remove.
void TMaterial::CreateHandlers() {
  theOnMinEdgeDistanceChangeHandler = std::make_shared<TNotifyEventHandler>([this]() { DoChange(); });
  theOnAlgorithmDataChangeHandler = std::make_shared<TNotifyEventHandler>([this]() { DoChange(); });
  // Goes through DeviceChanged instead of straight to DoChange, because the edge-cut rule has to
  // be applied before subscribers are told.
  theOnDeviceChangeHandler = std::make_shared<TNotifyEventHandler>([this]() { DeviceChanged(); });
  // The list's sender is dropped: the material's own event names the material as sender.
  theOnStandardSheetAddedHandler = std::make_shared<TStandardSheetChangeEventHandler>(
      [this](IKvObject*, const std::shared_ptr<IStandardSheet>& aStandardSheet, int32_t aIndex) {
        StandardSheetAdded(aStandardSheet, aIndex);
      });
  theOnStandardSheetRemovedHandler = std::make_shared<TStandardSheetChangeEventHandler>(
      [this](IKvObject*, const std::shared_ptr<IStandardSheet>& aStandardSheet, int32_t aIndex) {
        StandardSheetRemoved(aStandardSheet, aIndex);
      });
  // One handler serves all sheets, so the sender is needed to find out which of them changed.
  theOnStandardSheetChangedHandler =
      std::make_shared<TNotifyEventHandler>([this](IKvObject* aSender) { StandardSheetChanged(aSender); });
}

// Attaches to the parts that stay the same objects for the material's whole life. The device and
// the single sheets come and go and are subscribed where they are set or added.
void TMaterial::Subscribe() {
  theMinEdgeDistance->GetOnChange().Add(theOnMinEdgeDistanceChangeHandler);
  theAlgorithmData->GetOnChange().Add(theOnAlgorithmDataChangeHandler);
  theStandardSheets->GetOnAdd().Add(theOnStandardSheetAddedHandler);
  theStandardSheets->GetOnRemove().Add(theOnStandardSheetRemovedHandler);
}

// The cast picks the IMaterial constructor directly, the one the copy constructor delegates to as
// well.
std::shared_ptr<IMaterial> TMaterial::Clone() const {
  return std::make_shared<TMaterial>(static_cast<const IMaterial&>(*this));
}

// The new id is stored before the event, so a subscriber calling GetId already sees it. The event
// carries the new id first: going from 7 to 12 passes 12, 7. DoChange is not run, so OnChange
// stays silent and BeginUpdate does not hold this event back.
void TMaterial::SetId(int64_t aValue) {
  if (aValue == theId) return;
  const int64_t lOldId = theId;
  theId = aValue;
  theOnIdChange.Invoke(this, aValue, lOldId);
}

// Either minimum is enough: a cut size of 0 with a cut distance of 50 blocks. Without a device
// nothing is blocked.
bool TMaterial::DeviceBlocksEdgeCuts() const {
  return theDevice && (theDevice->GetMinCutSize() != 0 || theDevice->GetMinCutDistance() != 0);
}

// Setting the same device again returns early, which also keeps the handler from being attached
// twice.
void TMaterial::SetDevice(const std::shared_ptr<IDevice>& aValue) {
  if (aValue == theDevice) return;
  // Must happen before the pointer is overwritten, since afterwards the old device can no longer
  // be reached from here.
  if (theDevice) theDevice->GetOnChange().Remove(theOnDeviceChangeHandler);
  theDevice = aValue;
  if (theDevice) {
    // Written directly and not through Store, so that the new device and the cleared flag are
    // reported by the single DoChange below. The flag is not switched back on when a later device
    // has no minimums.
    if (DeviceBlocksEdgeCuts()) theAllowEdgeCuts = false;
    theDevice->GetOnChange().Add(theOnDeviceChangeHandler);
  }
  DoChange();
}

// Called when the current device reports a change. It can clear the flag but never sets it, and it
// passes the change on even if the flag stays as it was.
void TMaterial::DeviceChanged() {
  if (DeviceBlocksEdgeCuts()) theAllowEdgeCuts = false;
  DoChange();
}

void TMaterial::SetAllowEdgeCuts(bool aValue) {
  // Checked before storing, so a refused call leaves the material unchanged. Switching edge cuts
  // off is accepted with any device.
  if (aValue && DeviceBlocksEdgeCuts())
    throw EInvalidOpException("AllowEdgeCuts cannot be enabled when MinCutSize or MinCutDistance is larger than zero.");
  Store(theAllowEdgeCuts, aValue);
}

// Subscribers hear of the sheet before the handler is attached, so a change they make to it during
// this event is not relayed through the new subscription.
void TMaterial::StandardSheetAdded(const std::shared_ptr<IStandardSheet>& aStandardSheet, int32_t aIndex) {
  theOnStandardSheetAdded.Invoke(this, aStandardSheet, aIndex);
  aStandardSheet->GetOnChange().Add(theOnStandardSheetChangedHandler);
}

// Mirrors StandardSheetAdded: the handler goes first, so changes made to the sheet while its
// removal is being announced are not relayed.
void TMaterial::StandardSheetRemoved(const std::shared_ptr<IStandardSheet>& aStandardSheet, int32_t aIndex) {
  aStandardSheet->GetOnChange().Remove(theOnStandardSheetChangedHandler);
  theOnStandardSheetRemoved.Invoke(this, aStandardSheet, aIndex);
}

void TMaterial::StandardSheetChanged(IKvObject* aSender) {
  for (int32_t lIndex = 0; lIndex < theStandardSheets->Count(); ++lIndex) {
    const std::shared_ptr<IStandardSheet> lEntry = theStandardSheets->Items(lIndex);
    // Compares object identity through the common base pointer, not contents. The position is
    // looked up at the time of the change, so the third sheet is reported as 2; if a sheet is
    // listed twice, the first place counts.
    if (static_cast<IKvObject*>(lEntry.get()) == aSender) {
      theOnStandardSheetChanged.Invoke(this, lEntry, lIndex);
      return;
    }
  }
  // A subscribed sheet that is no longer in the list: reported at position -1.
  std::shared_ptr<IStandardSheet> lSheet;
  // Recovers an owning pointer from the bare sender. It stays null when the sender is of another
  // class or no shared pointer owns it any more, so subscribers must expect a null sheet together
  // with -1.
  if (auto* lOwn = dynamic_cast<TStandardSheet*>(aSender)) lSheet = lOwn->weak_from_this().lock();
  theOnStandardSheetChanged.Invoke(this, lSheet, -1);
}

// Takes over the settings through the setters, so equal values cause no change step and the
// edge-cut check applies. The id and the subscribers of this material stay as they are.
void TMaterial::Assign(const IMaterial& aOther) {
  BeginUpdate();
  try {
    SetTitle(aOther.GetTitle());
    SetKind(aOther.GetKind());
    SetWidth(aOther.GetWidth());
    SetThickness(aOther.GetThickness());
    SetHasOrnament(aOther.GetHasOrnament());
    SetCanRotate(aOther.GetCanRotate());
    SetCanMirror(aOther.GetCanMirror());
    SetSurplus(aOther.GetSurplus());
    SetSurplusEditable(aOther.GetSurplusEditable());
    SetMargin(aOther.GetMargin());
    SetMarginEditable(aOther.GetMarginEditable());
    SetDefaultEdging(aOther.GetDefaultEdging());
    SetCuttingDimensions(aOther.GetCuttingDimensions());
    SetBandable(aOther.GetBandable());
    SetGrindable(aOther.GetGrindable());
    SetColorable(aOther.GetColorable());
    // Must precede SetAllowEdgeCuts below, which checks against the device held at that moment. If
    // the old device has a minimum and the new one has none, the reverse order would refuse a true
    // that the new device permits.
    SetDevice(aOther.GetDevice());
    SetAlgorithm(aOther.GetAlgorithm());
    SetQualityLevel(aOther.GetQualityLevel());
    SetReuseWaste(aOther.GetReuseWaste());
    SetMinShorterRecycleSize(aOther.GetMinShorterRecycleSize());
    SetMinLongerRecycleSize(aOther.GetMinLongerRecycleSize());
    SetMaxShorterRecycleSize(aOther.GetMaxShorterRecycleSize());
    SetMaxLongerRecycleSize(aOther.GetMaxLongerRecycleSize());
    SetPrefShorterRecycleSize(aOther.GetPrefShorterRecycleSize());
    SetPrefLongerRecycleSize(aOther.GetPrefLongerRecycleSize());
    SetKerf(aOther.GetKerf());
    // Copied into the existing object rather than replacing it, so the subscription and the
    // pointers handed out by GetMinEdgeDistance remain valid.
    theMinEdgeDistance->Assign(*aOther.GetMinEdgeDistance());
    SetAllowEdgeCuts(aOther.GetAllowEdgeCuts());
    SetRecycleEdgingOn(aOther.GetRecycleEdgingOn());
    SetRecycleEdging(aOther.GetRecycleEdging());
    SetStackCutting(aOther.GetStackCutting());
    SetStackSize(aOther.GetStackSize());
    SetAllowPartialStack(aOther.GetAllowPartialStack());
    SetMinStackSize(aOther.GetMinStackSize());
    SetPricePerSqM(aOther.GetPricePerSqM());
    SetWeightOfSqM(aOther.GetWeightOfSqM());
    SetPricePerMeter(aOther.GetPricePerMeter());
    SetWeightOfMeter(aOther.GetWeightOfMeter());
    SetCutCostPerMeter(aOther.GetCutCostPerMeter());
    SetReuseCost(aOther.GetReuseCost());
    SetUtilizationCostPerKg(aOther.GetUtilizationCostPerKg());
    SetSegmentShiftCost(aOther.GetSegmentShiftCost());
    SetSegmentRotationCost(aOther.GetSegmentRotationCost());
    SetPriceToCostMultiplier(aOther.GetPriceToCostMultiplier());
    SetReusableWasteExpectedUsage(aOther.GetReusableWasteExpectedUsage());
    SetCutExcess(aOther.GetCutExcess());
    SetCutShiftTotalLimit(aOther.GetCutShiftTotalLimit());
    SetCutShiftHorzLimit(aOther.GetCutShiftHorzLimit());
    SetCutShiftVertLimit(aOther.GetCutShiftVertLimit());
    SetCustomData(aOther.GetCustomData());
    std::string lData;
    TDefaultUnits lUnits;
    aOther.GetAlgorithmData()->GetDataAndUnits(lData, lUnits);
    theAlgorithmData->SetDataAndUnits(lData, lUnits);
    // The list's remove and add events move the sheet-changed subscription from the old entries to the new.
    theStandardSheets->Assign(*aOther.GetStandardSheets());
  } catch (...) {
    // Balances BeginUpdate before the exception goes on; otherwise the update would stay open.
    // Settings taken over before the throw keep their new values.
    EndUpdate();
    throw;
  }
  EndUpdate();
}
