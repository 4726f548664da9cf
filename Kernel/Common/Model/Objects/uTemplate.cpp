#include "Model/Objects/uTemplate.h"

#include <algorithm>

#include "Interfaces/Objects/uIFormat.h"
#include "Model/Lists/uFormats.h"

namespace {

TKvTemporaryIds theTemporaryIds;

}  // namespace

TTemplate::TTemplate() : theId(theTemporaryIds.Next()), theFormats(std::make_shared<TFormatsMemory>()) {
  CreateHandlers();
  SubscribeRepository();
}

TTemplate::TTemplate(const ITemplate& aOther)
    : theId(theTemporaryIds.Next()),
      theTitle(aOther.GetTitle()),
      theDescription(aOther.GetDescription()),
      theFormats(std::make_shared<TFormatsMemory>(*aOther.GetFormats())) {
  CreateHandlers();
  for (std::int32_t lIndex = 0; lIndex < theFormats->GetCount(); ++lIndex) Watch(theFormats->GetItems(lIndex));
  SubscribeRepository();
}

TTemplate::~TTemplate() {
  for (const std::weak_ptr<IFormat>& lWatched : theWatchedFormats)
    if (const std::shared_ptr<IFormat> lFormat = lWatched.lock())
      lFormat->GetOnChange().Remove(theOnFormatChangedHandler);
  theFormats->GetOnAdd().Remove(theOnFormatAddedHandler);
  theFormats->GetOnRemove().Remove(theOnFormatRemovedHandler);
}

void TTemplate::CreateHandlers() {
  theOnFormatAddedHandler =
      std::make_shared<TFormatChangeEventHandler>([this](IKvObject*, const std::shared_ptr<IFormat>& aFormat,
                                                         std::int32_t aIndex) { FormatAdded(aFormat, aIndex); });
  theOnFormatRemovedHandler =
      std::make_shared<TFormatChangeEventHandler>([this](IKvObject*, const std::shared_ptr<IFormat>& aFormat,
                                                         std::int32_t aIndex) { FormatRemoved(aFormat, aIndex); });
  theOnFormatChangedHandler =
      std::make_shared<TNotifyEventHandler>([this](IKvObject* aSender) { FormatChanged(aSender); });
}

void TTemplate::SubscribeRepository() {
  theFormats->GetOnAdd().Add(theOnFormatAddedHandler);
  theFormats->GetOnRemove().Add(theOnFormatRemovedHandler);
}

std::shared_ptr<IFormats> TTemplate::GetFormats() const { return theFormats; }

void TTemplate::Watch(const std::shared_ptr<IFormat>& aFormat) {
  std::erase_if(theWatchedFormats, [](const std::weak_ptr<IFormat>& aWatched) { return aWatched.expired(); });
  aFormat->GetOnChange().Add(theOnFormatChangedHandler);
  theWatchedFormats.push_back(aFormat);
}

void TTemplate::Unwatch(const std::shared_ptr<IFormat>& aFormat) {
  const auto lFound = std::find_if(theWatchedFormats.begin(), theWatchedFormats.end(),
                                   [&](const std::weak_ptr<IFormat>& aWatched) { return aWatched.lock() == aFormat; });
  if (lFound == theWatchedFormats.end()) return;
  theWatchedFormats.erase(lFound);
  aFormat->GetOnChange().Remove(theOnFormatChangedHandler);
}

void TTemplate::SetId(std::int64_t aValue) {
  if (aValue == theId) return;
  const std::int64_t lOldId = theId;
  theId = aValue;
  theOnIdChange.Invoke(this, aValue, lOldId);
}

void TTemplate::SetTitle(const std::string& aValue) {
  if (aValue == theTitle) return;
  theTitle = aValue;
  theChange.DoChange(this);
}

void TTemplate::SetDescription(const std::string& aValue) {
  if (aValue == theDescription) return;
  theDescription = aValue;
  theChange.DoChange(this);
}

void TTemplate::FormatAdded(const std::shared_ptr<IFormat>& aFormat, std::int32_t aIndex) {
  theOnFormatAdded.Invoke(this, aFormat, aIndex);
  Watch(aFormat);
}

void TTemplate::FormatRemoved(const std::shared_ptr<IFormat>& aFormat, std::int32_t aIndex) {
  Unwatch(aFormat);
  theOnFormatRemoved.Invoke(this, aFormat, aIndex);
}

void TTemplate::FormatChanged(IKvObject* aSender) {
  for (std::int32_t lIndex = 0; lIndex < theFormats->GetCount(); ++lIndex) {
    const std::shared_ptr<IFormat> lFormat = theFormats->GetItems(lIndex);
    if (static_cast<IKvObject*>(lFormat.get()) == aSender) {
      theOnFormatChanged.Invoke(this, lFormat, lIndex);
      return;
    }
  }
  // A format the repository let go without telling (inside its update bracket): reported at position -1.
  for (const std::weak_ptr<IFormat>& lWatched : theWatchedFormats) {
    const std::shared_ptr<IFormat> lFormat = lWatched.lock();
    if (lFormat && static_cast<IKvObject*>(lFormat.get()) == aSender) {
      theOnFormatChanged.Invoke(this, lFormat, -1);
      return;
    }
  }
}

void TTemplate::Assign(const ITemplate& aOther) {
  BeginUpdate();
  try {
    SetTitle(aOther.GetTitle());
    SetDescription(aOther.GetDescription());
    if (&aOther != static_cast<const ITemplate*>(this)) {
      for (std::int32_t lIndex = 0; lIndex < theFormats->GetCount(); ++lIndex) Unwatch(theFormats->GetItems(lIndex));
      // Its remove and add events take the handler off the old formats and put it on the copies.
      theFormats->Assign(*aOther.GetFormats());
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}
