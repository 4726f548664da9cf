/*
 * Turns the "materials" array of an input document into material objects with their device,
 * standard sheets and costs, and keeps a changed flag up to date through event handlers. The loads
 * that take a path record it and end in the one that walks the parsed document; there each entry
 * is built by ReadMaterial, checked for its id, run through the validators and only then added.
 * Adding subscribes the handlers, deleting takes them off. Devices must already be loaded, because
 * a material whose device can't be found is refused.
 */
#include "Input/uMaterialsJson.h"

#include <fmt/format.h>

#include "Input/uKvInputChecks.h"
#include "Interfaces/Lists/uIStandardSheets.h"
#include "Interfaces/Objects/uIStandardSheet.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Interfaces/uIKvProjectData.h"
#include "Model/Lists/uDevices.h"
#include "uZrExceptions.h"

namespace {

// The handler keeps a reference to the flag, not a copy, so it must be taken off every material
// before the repository that owns the flag goes away.
std::shared_ptr<TStandardSheetChangeEventHandler> NewStandardSheetHandler(bool& aChanged) {
  return std::make_shared<TStandardSheetChangeEventHandler>([&aChanged]() { aChanged = true; });
}

}  // namespace

// The handlers are created once and kept as members because UnsubscribeItem has to hand Remove the
// same objects that Add received. Binding theChanged here is sound: it belongs to the base class,
// which is constructed before these members.
TMaterialsJson::TMaterialsJson()
    : theOnChangeMaterialHandler(std::make_shared<TNotifyEventHandler>([this](IKvObject*) { SetChanged(); })),
      theOnStandardSheetAddedHandler(NewStandardSheetHandler(theChanged)),
      theOnStandardSheetRemovedHandler(NewStandardSheetHandler(theChanged)),
      theOnStandardSheetChangedHandler(NewStandardSheetHandler(theChanged)) {}

// Materials are shared and may outlive the repository, while the handlers point into it. The loop
// has to stand in this destructor: by the time a base destructor runs, a virtual call would reach
// the base's empty UnsubscribeItem.
TMaterialsJson::~TMaterialsJson() {
  for (const auto& lMaterial : List()) UnsubscribeItem(lMaterial);
}

// Reached from DoAdd, so a material still being filled by ReadMaterial has none of these handlers
// yet and its setters don't touch the flag through them.
void TMaterialsJson::SubscribeItem(const std::shared_ptr<IMaterial>& aItem) {
  aItem->GetOnChange().Add(theOnChangeMaterialHandler);
  aItem->GetOnStandardSheetAdded().Add(theOnStandardSheetAddedHandler);
  aItem->GetOnStandardSheetRemoved().Add(theOnStandardSheetRemovedHandler);
  aItem->GetOnStandardSheetChanged().Add(theOnStandardSheetChangedHandler);
}

// Must mirror SubscribeItem: an event added there and forgotten here would leave a handler on a
// material that has left the repository.
void TMaterialsJson::UnsubscribeItem(const std::shared_ptr<IMaterial>& aItem) {
  aItem->GetOnChange().Remove(theOnChangeMaterialHandler);
  aItem->GetOnStandardSheetAdded().Remove(theOnStandardSheetAddedHandler);
  aItem->GetOnStandardSheetRemoved().Remove(theOnStandardSheetRemovedHandler);
  aItem->GetOnStandardSheetChanged().Remove(theOnStandardSheetChangedHandler);
}

// Units are read first, so a malformed "defaultUnits" raises even when the document has no
// materials. An absent array loads nothing and is no error. The first failing entry ends the load,
// and entries added before it stay.
void TMaterialsJson::Load(const TKvJson& aData, bool aTriggerCb) {
  const TDefaultUnits lUnits = TKvInputJson::ReadDefaultUnits(aData);
  const TKvJson* lMaterials = TKvInputJson::FindItemArray(aData, "materials");
  if (lMaterials == nullptr) return;
  for (std::size_t lIndex = 0; lIndex < lMaterials->size(); ++lIndex) {
    const TKvJson& lEntry = (*lMaterials)[lIndex];
    TKvInputJson::ReadEntry("materials", lIndex, lEntry, [&] {
      TKvInputJson::CheckArrayEntry(lEntry, lIndex);
      const std::shared_ptr<IMaterial> lMaterial = ReadMaterial(lEntry, lUnits);
      // Each material is added before the next entry is read, so this also catches duplicates
      // within one array: with id 7 in the first two entries, the second fails as "materials[1]
      // (id 7): Duplicate or out-of-range ID 7.".
      TKvInputJson::CheckNewId(lMaterial->GetId(), HoldsId(lMaterial->GetId()));
      TKvInputJson::RunItemValidators(jvkMaterial, lMaterial, lEntry, lUnits);
      AddLoaded(lMaterial, aTriggerCb);
    });
  }
}

// The path is stored before the file is read, so it is the one Reload uses even if this load
// fails.
void TMaterialsJson::Load(const std::string& aFilePath, bool aTriggerCb) {
  theFilePath = aFilePath;
  Load(TKvInputJson::LoadInputFile(aFilePath), aTriggerCb);
}

// For a document that is already parsed: the file is not opened here, its path is only remembered
// for Reload.
void TMaterialsJson::Load(const std::string& aFilePath, const TKvJson& aData, bool aTriggerCb) {
  theFilePath = aFilePath;
  Load(aData, aTriggerCb);
}

// Clearing has to come first, since CheckNewId would refuse the ids still held. Without a
// remembered path the repository just ends up empty.
void TMaterialsJson::Reload() {
  Clear();
  if (!theFilePath.empty()) Load(theFilePath, true);
}

// Keys are read in a fixed order, whatever their order in the JSON, and an absent key generally
// leaves what CreateMaterial set. Rules that span several values wait until everything is read, so
// they judge the final state. Any failure raises, and the half-filled material is dropped.
std::shared_ptr<IMaterial> TMaterialsJson::ReadMaterial(const TKvJson& aEntry, const TDefaultUnits& aUnits) {
  const std::shared_ptr<IMaterial> lMaterial = CreateMaterial();
  IMaterial& lM = *lMaterial;
  const TKvInputItemReader lRead(aEntry, aUnits);
  // Used only on values from Length, which refuses negative ones, so the cast can't wrap round to
  // a huge size.
  const auto lUnsigned = [](std::int32_t aValue) { return static_cast<std::uint32_t>(aValue); };

  lRead.Id("id", [&](std::int64_t aValue) { lM.SetId(aValue); });
  lRead.String("title", [&](const std::string& aValue) { lM.SetTitle(aValue); });
  lRead.Enum<TMaterialKind>("kind", [&](TMaterialKind aValue) { lM.SetKind(aValue); });
  lRead.Length("width", [&](std::int32_t aValue) { lM.SetWidth(lUnsigned(aValue)); });
  lRead.Length("thickness", [&](std::int32_t aValue) { lM.SetThickness(lUnsigned(aValue)); });
  lRead.Boolean("canHaveStructure", [&](bool aValue) { lM.SetHasOrnament(aValue); });
  lRead.Boolean("canRotate", [&](bool aValue) { lM.SetCanRotate(aValue); });
  lRead.Boolean("canMirror", [&](bool aValue) { lM.SetCanMirror(aValue); });
  lRead.Length("surplus", [&](std::int32_t aValue) { lM.SetSurplus(lUnsigned(aValue)); });
  lRead.Boolean("surplusEditable", [&](bool aValue) { lM.SetSurplusEditable(aValue); });
  lRead.Length("margin", [&](std::int32_t aValue) { lM.SetMargin(lUnsigned(aValue)); });
  lRead.Boolean("marginEditable", [&](bool aValue) { lM.SetMarginEditable(aValue); });
  lRead.Length("defaultEdging", [&](std::int32_t aValue) { lM.SetDefaultEdging(lUnsigned(aValue)); });
  lRead.Enum<TCuttingDimensions>("cuttingDimensions",
                                 [&](TCuttingDimensions aValue) { lM.SetCuttingDimensions(aValue); });
  lRead.Boolean("canBeVeneered", [&](bool aValue) { lM.SetBandable(aValue); });
  lRead.Boolean("grindable", [&](bool aValue) { lM.SetGrindable(aValue); });
  lRead.Boolean("colorable", [&](bool aValue) { lM.SetColorable(aValue); });

  // The -1 survives only when the key is missing and then shows up in the message: "material 10
  // references a missing or unknown deviceId (-1).". An absent project or device list leads to the
  // same error as an unknown id.
  std::int64_t lDeviceId = -1;
  if (lRead.Id("deviceId", [&](std::int64_t aValue) { lDeviceId = aValue; })) {
    const IKvProjectData* lData = KvProjectData();
    const std::shared_ptr<IDevices> lDevices = lData != nullptr ? lData->Devices() : nullptr;
    lM.SetDevice(lDevices ? lDevices->GetById(lDeviceId) : nullptr);
  }
  // The device must be settled before "allowEdgeCuts" is read, because that setter consults it,
  // and the later checks dereference it without a null test.
  if (!lM.GetDevice())
    throw Exception(fmt::format("material {} references a missing or unknown deviceId ({}).", lM.GetId(), lDeviceId));
  const IDevice& lDevice = *lM.GetDevice();

  lRead.String("algorithm", [&](const std::string& aValue) { lM.SetAlgorithm(aValue); });
  lRead.Enum<TQualityLevel>("qualityLevel", [&](TQualityLevel aValue) { lM.SetQualityLevel(aValue); });
  lRead.Length("kerf", [&](std::int32_t aValue) { lM.SetKerf(lUnsigned(aValue)); });
  IRectangle& lEdge = *lM.GetMinEdgeDistance();
  // ReadSides leaves sides that aren't given untouched and refuses negative lengths, so -1 marks a
  // side as not given, distinct from an explicit 0. With {"left": 0}, West becomes 0 and the other
  // three stay -1.
  lEdge.SetWest(-1);
  lEdge.SetEast(-1);
  lEdge.SetNorth(-1);
  lEdge.SetSouth(-1);
  TKvInputJson::ReadSides(aEntry, "minEdgeDistance", aUnits.Length, lEdge);
  // The material refuses edge cuts while its device has a minimum cut size or distance; its message is the
  // one the input gets.
  lRead.Boolean("allowEdgeCuts", [&](bool aValue) { lM.SetAllowEdgeCuts(aValue); });
  lRead.Boolean("reuseWaste.enabled", [&](bool aValue) { lM.SetReuseWaste(aValue); });
  lRead.Length("reuseWaste.minShorterLength",
               [&](std::int32_t aValue) { lM.SetMinShorterRecycleSize(lUnsigned(aValue)); });
  lRead.Length("reuseWaste.minLongerLength",
               [&](std::int32_t aValue) { lM.SetMinLongerRecycleSize(lUnsigned(aValue)); });
  lRead.Length("reuseWaste.maxShorterLength",
               [&](std::int32_t aValue) { lM.SetMaxShorterRecycleSize(lUnsigned(aValue)); });
  lRead.Length("reuseWaste.maxLongerLength",
               [&](std::int32_t aValue) { lM.SetMaxLongerRecycleSize(lUnsigned(aValue)); });
  lRead.Length("reuseWaste.prefShorterLength",
               [&](std::int32_t aValue) { lM.SetPrefShorterRecycleSize(lUnsigned(aValue)); });
  lRead.Length("reuseWaste.prefLongerLength",
               [&](std::int32_t aValue) { lM.SetPrefLongerRecycleSize(lUnsigned(aValue)); });
  lRead.Boolean("reuseWaste.edging.enabled", [&](bool aValue) { lM.SetRecycleEdgingOn(aValue); });
  lRead.Length("reuseWaste.edging.default", [&](std::int32_t aValue) { lM.SetRecycleEdging(lUnsigned(aValue)); });
  lRead.Boolean("stackCutting.enabled", [&](bool aValue) { lM.SetStackCutting(aValue); });
  const auto lSetStackSize = [&](std::uint32_t aValue) { lM.SetStackSize(aValue); };
  // "defStackSize" wins over "stackSize", which is read only when the former is absent: 4 and 6
  // given together set 4.
  if (!lRead.Count("stackCutting.defStackSize", lSetStackSize)) lRead.Count("stackCutting.stackSize", lSetStackSize);
  lRead.Boolean("stackCutting.allowPartial", [&](bool aValue) { lM.SetAllowPartialStack(aValue); });
  lRead.Count("stackCutting.minStackSize", [&](std::uint32_t aValue) { lM.SetMinStackSize(aValue); });
  lRead.Weight("weightOfSqM", [&](double aValue) { lM.SetWeightOfSqM(aValue); });
  lRead.Weight("weightOfMeter", [&](double aValue) { lM.SetWeightOfMeter(aValue); });
  lRead.Price("costs.pricePerSqM", [&](double aValue) { lM.SetPricePerSqM(aValue); });
  lRead.Price("costs.pricePerMeter", [&](double aValue) { lM.SetPricePerMeter(aValue); });
  lRead.Price("costs.cutCostPerMeter", [&](double aValue) { lM.SetCutCostPerMeter(aValue); });
  lRead.Price("costs.reuseCost", [&](double aValue) { lM.SetReuseCost(aValue); });
  lRead.Price("costs.utilizationCostPerKg", [&](double aValue) { lM.SetUtilizationCostPerKg(aValue); });
  lRead.Price("costs.segmentShiftCost", [&](double aValue) { lM.SetSegmentShiftCost(aValue); });
  lRead.Price("costs.segmentRotationCost", [&](double aValue) { lM.SetSegmentRotationCost(aValue); });
  lRead.Number("costs.priceToCostMultiplier", [&](double aValue) { lM.SetPriceToCostMultiplier(aValue); });
  // The reader gives whole percent and the material takes a fraction: 45 becomes 0.45. The divisor
  // must stay floating-point, as integer division would turn everything below 100 into 0.
  lRead.Percent("reuseWaste.expectedUsage",
                [&](std::int32_t aValue) { lM.SetReusableWasteExpectedUsage(aValue / 100.0); });
  lRead.JsonText("customData", [&](const std::string& aValue) { lM.SetCustomData(aValue); });
  // Unlike the plain keys, this writes even when the key is absent, storing the empty text and the
  // units.
  TKvInputJson::ReadAlgorithmData(aEntry, "material", lM.GetId(), aUnits, *lM.GetAlgorithmData());
  lRead.Length("cutShift.cutExcess", [&](std::int32_t aValue) { lM.SetCutExcess(aValue); });
  lRead.Integer("cutShift.totalShiftsLimit", [&](std::int32_t aValue) { lM.SetCutShiftTotalLimit(aValue); });
  lRead.Integer("cutShift.horizontalShiftsLimit", [&](std::int32_t aValue) { lM.SetCutShiftHorzLimit(aValue); });
  lRead.Integer("cutShift.verticalShiftsLimit", [&](std::int32_t aValue) { lM.SetCutShiftVertLimit(aValue); });
  // Comes after the material's own keys because each sheet is validated against the material. A
  // bad sheet is therefore reported before the checks below.
  ReadStandardSheets(aEntry, aUnits, lMaterial);

  if (lM.GetId() < 1) throw Exception("Material ID must be larger than zero!");
  if (lM.GetThickness() == 0) throw Exception("Material thickness must be greater than zero!");
  if (lM.GetKind() == mk1D && lM.GetWidth() == 0) throw Exception("Material width must be greater than zero!");
  if (lM.GetKind() == mkUnknown)
    throw Exception(fmt::format("material {}: kind must be 1d or 2d (got unknown).", lM.GetId()));
  // A saw for bars has no plan for a sheet. (A device without the key counts as one for sheets, so a bar material
  // on it is left alone.)
  if (lM.GetKind() == mk2D && lDevice.GetMaterialKind() == mk1D)
    throw EArgumentException(fmt::format(
        "material {}: kind is 2d, but its device {} cuts bars (materialKind 1d); use a device for sheets or kind 1d.",
        lM.GetId(), lDevice.GetId()));
  // Tests the resulting option, not the key, so it holds also for a value that didn't come from
  // the input.
  const bool lEdgeCuts = lM.GetAllowEdgeCuts();
  if (lEdgeCuts && (lDevice.GetMinCutSize() != 0 || lDevice.GetMinCutDistance() != 0))
    throw Exception(
        "Option `material.allowEdgeCuts` cannot be used when "
        "`device.minCutSize` or `device.minCutDistance` is "
        "larger than zero!");
  if (lEdgeCuts && lM.GetKerf() == 0) throw EArgumentException("material.allowEdgeCuts requires positive kerf.");
  // A maximum of 0 means no upper limit here: minimum 300 passes with maximum 0 or 300 but fails
  // with 200.
  if (lM.GetMaxShorterRecycleSize() != 0 && lM.GetMinShorterRecycleSize() > lM.GetMaxShorterRecycleSize())
    throw EArgumentException("reuseWaste: minimum shorter length exceeds maximum.");
  if (lM.GetMaxLongerRecycleSize() != 0 && lM.GetMinLongerRecycleSize() > lM.GetMaxLongerRecycleSize())
    throw EArgumentException("reuseWaste: minimum longer length exceeds maximum.");
  // Sizes matter only while stack cutting is on. Size 4 with minimum 2 passes, 3 with 3 too, 2
  // with 3 fails.
  if (lM.GetStackCutting() &&
      (lM.GetStackSize() == 0 || lM.GetMinStackSize() == 0 || lM.GetStackSize() < lM.GetMinStackSize()))
    throw EArgumentException(
        "stackCutting: sizes must be positive and minimum "
        "must not exceed default.");
  return lMaterial;
}

// Sheets go straight into the material, which is not yet in the repository, so a failure here
// discards those already added along with it.
void TMaterialsJson::ReadStandardSheets(const TKvJson& aEntry, const TDefaultUnits& aUnits,
                                        const std::shared_ptr<IMaterial>& aMaterial) {
  const auto lFound = aEntry.find("standardStockItems");
  if (lFound == aEntry.end()) return;
  // Raised outside the sheet loop, so the message carries the material's place but no sheet index.
  if (!lFound->is_array()) throw EConvertError("standardStockItems: expected TJSONArray.");
  const std::string lLabel = "standardStockItems";
  for (std::size_t lIndex = 0; lIndex < lFound->size(); ++lIndex) {
    const TKvJson& lEntry = (*lFound)[lIndex];
    TKvInputJson::ReadEntry(lLabel, lIndex, lEntry, [&] {
      TKvInputJson::CheckArrayEntry(lEntry, lIndex);
      const std::shared_ptr<IStandardSheet> lSheet = CreateStandardSheet();
      IStandardSheet& lS = *lSheet;
      const TKvInputItemReader lRead(lEntry, aUnits);
      lRead.Id("id", [&](std::int64_t aValue) { lS.SetId(aValue); });
      lRead.String("title", [&](const std::string& aValue) { lS.SetTitle(aValue); });
      lRead.Length("length", [&](std::int32_t aValue) { lS.SetLength(static_cast<std::uint32_t>(aValue)); });
      lRead.Length("width", [&](std::int32_t aValue) { lS.SetWidth(static_cast<std::uint32_t>(aValue)); });
      lRead.Enum<TOrnament>("structure", [&](TOrnament aValue) { lS.SetOrnament(aValue); });
      // No -1 marking here: sides not given keep what the new sheet came with.
      TKvInputJson::ReadSides(lEntry, "edging", aUnits.Length, *lS.GetEdging());
      if (lS.GetLength() == 0 || lS.GetWidth() == 0)
        throw Exception("standardStockItems: length and width must be greater than zero.");
      // Needs the size and edging read above, and runs before Add so that a refused sheet never
      // reaches the material.
      ValidateStockGeometry(aMaterial, lS.GetLength(), lS.GetWidth(), lLabel, nullptr, lS.GetEdging());
      aMaterial->GetStandardSheets()->Add(lSheet);
    });
  }
}
