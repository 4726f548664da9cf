// The per-side integer values of a stock item or piece (edging widths, minimum edge distances).
#pragma once

#include <cstdint>

#include "Base/uKvModelObject.h"
#include "Interfaces/Objects/uIRectangle.h"

class TRectangle : public IRectangle {
 public:
  // All four sides 0, no subscribers.
  TRectangle() = default;
  // The sides of aOther with a new change event: subscribers of aOther are not carried over.
  explicit TRectangle(const IRectangle& aOther);
  TRectangle(const TRectangle& aOther) : TRectangle(static_cast<const IRectangle&>(aOther)) {}
  TRectangle& operator=(const TRectangle&) = delete;

  std::int32_t GetNorth() const override { return theNorth; }
  void SetNorth(std::int32_t aValue) override { SetSide(theNorth, aValue); }
  std::int32_t GetSouth() const override { return theSouth; }
  void SetSouth(std::int32_t aValue) override { SetSide(theSouth, aValue); }
  std::int32_t GetWest() const override { return theWest; }
  void SetWest(std::int32_t aValue) override { SetSide(theWest, aValue); }
  std::int32_t GetEast() const override { return theEast; }
  void SetEast(std::int32_t aValue) override { SetSide(theEast, aValue); }

  INotifyEvent& GetOnChange() override { return theChange.OnChange(); }

  void Assign(const IRectangle& aOther) override;
  void BeginUpdate() override { theChange.BeginUpdate(); }
  void EndUpdate() override { theChange.EndUpdate(this); }

 private:
  void SetSide(std::int32_t& aSide, std::int32_t aValue);

  std::int32_t theNorth = 0;
  std::int32_t theSouth = 0;
  std::int32_t theWest = 0;
  std::int32_t theEast = 0;
  TKvChangeSupport theChange;
};
