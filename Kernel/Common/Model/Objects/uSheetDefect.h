// One defect or hole of a stock item, with the update lock and change event of every model object.
#pragma once

#include "Base/uKvModelObject.h"
#include "Interfaces/Objects/uISheetDefect.h"

class TSheetDefect : public ISheetDefect {
 public:
  // All four values 0.
  TSheetDefect() = default;
  // The four values of aOther and a new event (aOther's subscribers are not carried over).
  explicit TSheetDefect(const ISheetDefect& aOther);
  TSheetDefect(const TSheetDefect& aOther) : TSheetDefect(static_cast<const ISheetDefect&>(aOther)) {}
  TSheetDefect& operator=(const TSheetDefect&) = delete;

  uint32_t GetPosX() const override { return thePosX; }
  void SetPosX(uint32_t aValue) override;
  uint32_t GetPosY() const override { return thePosY; }
  void SetPosY(uint32_t aValue) override;
  uint32_t GetLength() const override { return theLength; }
  void SetLength(uint32_t aValue) override;
  uint32_t GetWidth() const override { return theWidth; }
  void SetWidth(uint32_t aValue) override;

  INotifyEvent& GetOnChange() override { return theChange.OnChange(); }

  void Assign(const ISheetDefect& aOther) override;
  void BeginUpdate() override { theChange.BeginUpdate(); }
  void EndUpdate() override { theChange.EndUpdate(this); }

 private:
  void SetValue(uint32_t& aField, uint32_t aValue);

  uint32_t thePosX = 0;
  uint32_t thePosY = 0;
  uint32_t theLength = 0;
  uint32_t theWidth = 0;
  TKvChangeSupport theChange;
};
