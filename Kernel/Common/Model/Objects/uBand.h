// An edge band (veneer) of the project model. Its setters accept every value; the loader checks the input.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Base/uKvModelObject.h"
#include "Interfaces/Objects/uIBand.h"
#include "Model/Events/uIdChangeEvent.h"

class TBand : public IBand {
 public:
  // A new temporary id, empty title, lengths 0, no preview colour (-1).
  TBand();
  // The settings of aOther with a new temporary id and new events without subscribers.
  explicit TBand(const IBand& aOther);
  TBand(const TBand& aOther) : TBand(static_cast<const IBand&>(aOther)) {}
  TBand& operator=(const TBand&) = delete;

  std::int64_t GetId() const override { return theId; }
  void SetId(std::int64_t aValue) override;
  std::string GetTitle() const override { return theTitle; }
  void SetTitle(const std::string& aValue) override { SetField(theTitle, aValue); }
  std::uint32_t GetWidth() const override { return theWidth; }
  void SetWidth(std::uint32_t aValue) override { SetField(theWidth, aValue); }
  std::uint32_t GetMaxMaterialThickness() const override { return theMaxMaterialThickness; }
  void SetMaxMaterialThickness(std::uint32_t aValue) override { SetField(theMaxMaterialThickness, aValue); }
  std::uint32_t GetThickness() const override { return theThickness; }
  void SetThickness(std::uint32_t aValue) override { SetField(theThickness, aValue); }
  std::uint32_t GetSurplus() const override { return theSurplus; }
  void SetSurplus(std::uint32_t aValue) override { SetField(theSurplus, aValue); }

  INotifyEvent& GetOnChange() override { return theChange.OnChange(); }
  IIdChangeEvent& GetOnIdChange() override { return theOnIdChange; }

  std::shared_ptr<IBand> Clone() const override;
  void Assign(const IBand& aOther) override;
  void BeginUpdate() override { theChange.BeginUpdate(); }
  void EndUpdate() override { theChange.EndUpdate(this); }

  std::int32_t GetPreviewColor() const override { return thePreviewColor; }
  void SetPreviewColor(std::int32_t aValue) override { SetField(thePreviewColor, aValue); }

 private:
  template <typename T>
  void SetField(T& aField, const T& aValue) {
    if (aField == aValue) return;
    aField = aValue;
    theChange.DoChange(this);
  }

  std::int64_t theId;
  std::string theTitle;
  std::uint32_t theWidth = 0;
  std::uint32_t theMaxMaterialThickness = 0;
  std::uint32_t theThickness = 0;
  std::uint32_t theSurplus = 0;
  std::int32_t thePreviewColor = -1;
  TKvChangeSupport theChange;
  TIdChangeEvent theOnIdChange;
};
