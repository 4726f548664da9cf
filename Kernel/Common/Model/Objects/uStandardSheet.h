// One standard sheet of a material: a catalogue size with its grain and edging.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Base/uKvModelObject.h"
#include "Interfaces/Objects/uIStandardSheet.h"
#include "Model/Events/uIdChangeEvent.h"

class TStandardSheet : public IStandardSheet, public std::enable_shared_from_this<TStandardSheet> {
 public:
  // Next temporary id, empty title, sizes 0, no grain, edging 0 on all sides.
  TStandardSheet();
  // aOther's title, sizes, grain and a copy of its edging, with a new temporary id and events without subscribers.
  explicit TStandardSheet(const IStandardSheet& aOther);
  TStandardSheet(const TStandardSheet& aOther) : TStandardSheet(static_cast<const IStandardSheet&>(aOther)) {}
  TStandardSheet& operator=(const TStandardSheet&) = delete;
  ~TStandardSheet() override;

  std::shared_ptr<IStandardSheet> Clone() const;

  int64_t GetId() const override { return theId; }
  void SetId(int64_t aValue) override;
  std::string GetTitle() const override { return theTitle; }
  void SetTitle(const std::string& aValue) override;
  uint32_t GetLength() const override { return theLength; }
  void SetLength(uint32_t aValue) override;
  uint32_t GetWidth() const override { return theWidth; }
  void SetWidth(uint32_t aValue) override;
  TOrnament GetOrnament() const override { return theOrnament; }
  void SetOrnament(TOrnament aValue) override;
  std::shared_ptr<IRectangle> GetEdging() const override { return theEdging; }
  INotifyEvent& GetOnChange() override { return theChange.OnChange(); }
  IIdChangeEvent& GetOnIdChange() override { return theOnIdChange; }

  void Assign(const IStandardSheet& aOther) override;
  void BeginUpdate() override { theChange.BeginUpdate(); }
  void EndUpdate() override { theChange.EndUpdate(this); }

 private:
  void Subscribe();
  void DoChange() { theChange.DoChange(this); }

  int64_t theId;
  std::string theTitle;
  uint32_t theLength = 0;
  uint32_t theWidth = 0;
  TOrnament theOrnament = oNone;
  std::shared_ptr<IRectangle> theEdging;
  TKvChangeSupport theChange;
  TIdChangeEvent theOnIdChange;
  std::shared_ptr<INotifyEventHandler> theOnEdgingChangeHandler;
};
