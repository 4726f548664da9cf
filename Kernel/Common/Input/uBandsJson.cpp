#include "Input/uBandsJson.h"

#include "uZrExceptions.h"

TBandsJson::TBandsJson()
    : theOnChangeBandHandler(std::make_shared<TNotifyEventHandler>([this](IKvObject*) { SetChanged(); })) {}

TBandsJson::~TBandsJson() {
  for (const auto& lBand : List()) UnsubscribeItem(lBand);
}

void TBandsJson::SubscribeItem(const std::shared_ptr<IBand>& aItem) {
  aItem->GetOnChange().Add(theOnChangeBandHandler);
}

void TBandsJson::UnsubscribeItem(const std::shared_ptr<IBand>& aItem) {
  aItem->GetOnChange().Remove(theOnChangeBandHandler);
}

void TBandsJson::Load(const TKvJson& aData, bool aTriggerCb) {
  const TDefaultUnits lUnits = TKvInputJson::ReadDefaultUnits(aData, false);
  const TKvJson* lVeneers = TKvInputJson::FindItemArray(aData, "veneers");
  if (lVeneers == nullptr) return;
  for (std::size_t lIndex = 0; lIndex < lVeneers->size(); ++lIndex) {
    const TKvJson& lEntry = (*lVeneers)[lIndex];
    if (!lEntry.is_object()) continue;
    TKvInputJson::ReadEntry("veneers", lIndex, lEntry, [&] {
      const std::shared_ptr<IBand> lBand = ReadBand(lEntry, lUnits);
      // Refused here rather than by the id map, so that the message names the id.
      TKvInputJson::CheckNewId(lBand->GetId(), HoldsId(lBand->GetId()));
      AddLoaded(lBand, aTriggerCb);
    });
  }
}

void TBandsJson::Load(const std::string& aFilePath, bool aTriggerCb) {
  theFilePath = aFilePath;
  Load(TKvInputJson::LoadInputFile(aFilePath), aTriggerCb);
}

void TBandsJson::Load(const std::string& aFilePath, const TKvJson& aData, bool aTriggerCb) {
  theFilePath = aFilePath;
  Load(aData, aTriggerCb);
}

void TBandsJson::Reload() {
  Clear();
  if (!theFilePath.empty()) Load(theFilePath, true);
}

std::shared_ptr<IBand> TBandsJson::ReadBand(const TKvJson& aEntry, const TDefaultUnits& aUnits) {
  const std::shared_ptr<IBand> lBand = CreateBand();
  IBand& lB = *lBand;
  const TKvInputItemReader lRead(aEntry, aUnits);
  const auto lUnsigned = [](std::int32_t aValue) { return static_cast<std::uint32_t>(aValue); };

  lRead.Id("id", [&](std::int64_t aValue) { lB.SetId(aValue); });
  lRead.String("title", [&](const std::string& aValue) { lB.SetTitle(aValue); });
  // Lengths of a band cannot be negative: the reader refuses such values with a
  // message naming the key.
  lRead.Length("width", [&](std::int32_t aValue) { lB.SetWidth(lUnsigned(aValue)); });
  lRead.Length("maxMaterialThickness", [&](std::int32_t aValue) { lB.SetMaxMaterialThickness(lUnsigned(aValue)); });
  lRead.Length("thickness", [&](std::int32_t aValue) { lB.SetThickness(lUnsigned(aValue)); });
  lRead.Length("surplus", [&](std::int32_t aValue) { lB.SetSurplus(lUnsigned(aValue)); });
  lRead.Color("previewColor", [&](std::int32_t aValue) { lB.SetPreviewColor(aValue); });

  if (lB.GetId() < 1) throw Exception("Veneer ID must be larger than zero!");
  return lBand;
}
