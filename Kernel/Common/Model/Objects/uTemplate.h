// The template model object: a titled set of formats in a format repository of its own, whose additions,
// removals and changes it passes on as its own format events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base/uKvModelObject.h"
#include "Interfaces/Objects/uITemplate.h"
#include "Model/Events/uFormatChangeEvent.h"
#include "Model/Events/uIdChangeEvent.h"

class IFormat;
class TFormatsMemory;

class TTemplate : public ITemplate {
 public:
  // Next temporary id, no title or description, an empty in-memory format repository.
  TTemplate();
  // aOther's title and description and a copy of its repository (copies of its formats with the same ids), with a
  // new temporary id and events without subscribers. Fires nothing.
  explicit TTemplate(const ITemplate& aOther);
  TTemplate(const TTemplate& aOther) : TTemplate(static_cast<const ITemplate&>(aOther)) {}
  TTemplate& operator=(const TTemplate&) = delete;
  // Unsubscribes from every format it listens to and from the repository.
  ~TTemplate() override;

  std::int64_t GetId() const override { return theId; }
  void SetId(std::int64_t aValue) override;
  std::string GetTitle() const override { return theTitle; }
  void SetTitle(const std::string& aValue) override;
  std::string GetDescription() const override { return theDescription; }
  void SetDescription(const std::string& aValue) override;
  std::shared_ptr<IFormats> GetFormats() const override;
  INotifyEvent& GetOnChange() override { return theChange.OnChange(); }
  IIdChangeEvent& GetOnIdChange() override { return theOnIdChange; }
  IFormatChangeEvent& GetOnFormatAdded() override { return theOnFormatAdded; }
  IFormatChangeEvent& GetOnFormatRemoved() override { return theOnFormatRemoved; }
  IFormatChangeEvent& GetOnFormatChanged() override { return theOnFormatChanged; }
  void Assign(const ITemplate& aOther) override;
  void BeginUpdate() override { theChange.BeginUpdate(); }
  void EndUpdate() override { theChange.EndUpdate(this); }

 private:
  void CreateHandlers();
  void SubscribeRepository();
  // Adds the format-changed handler to a format (Watch) or takes it off again (Unwatch, only from a format it
  // was added to); theWatchedFormats lists the formats that carry it, so that exactly those are let go.
  void Watch(const std::shared_ptr<IFormat>& aFormat);
  void Unwatch(const std::shared_ptr<IFormat>& aFormat);

  void FormatAdded(const std::shared_ptr<IFormat>& aFormat, std::int32_t aIndex);
  void FormatRemoved(const std::shared_ptr<IFormat>& aFormat, std::int32_t aIndex);
  void FormatChanged(IKvObject* aSender);

  std::int64_t theId;
  std::string theTitle;
  std::string theDescription;
  std::shared_ptr<TFormatsMemory> theFormats;
  TKvChangeSupport theChange;
  TIdChangeEvent theOnIdChange;
  TFormatChangeEvent theOnFormatAdded;
  TFormatChangeEvent theOnFormatRemoved;
  TFormatChangeEvent theOnFormatChanged;

  // Subscriptions of this template; their closures call back through `this`, and the destructor removes exactly
  // these handlers.
  std::shared_ptr<IFormatChangeEventHandler> theOnFormatAddedHandler;
  std::shared_ptr<IFormatChangeEventHandler> theOnFormatRemovedHandler;
  std::shared_ptr<INotifyEventHandler> theOnFormatChangedHandler;
  std::vector<std::weak_ptr<IFormat>> theWatchedFormats;
};
