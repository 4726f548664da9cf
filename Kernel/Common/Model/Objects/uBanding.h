// The edge bands of the four sides of a piece. The bands are shared with the band repository and with every
// other banding that names them, never copied.
#pragma once

#include <memory>

#include "Base/uKvModelObject.h"
#include "Interfaces/Objects/uIBand.h"
#include "Interfaces/Objects/uIBanding.h"

class TBanding : public IBanding {
 public:
  // No band on any side, no subscribers.
  TBanding() = default;
  // The very band objects of aOther with a new change event: subscribers of aOther are not carried over.
  explicit TBanding(const IBanding& aOther);
  TBanding(const TBanding& aOther) : TBanding(static_cast<const IBanding&>(aOther)) {}
  TBanding& operator=(const TBanding&) = delete;

  // A side changes only when it is set to another band object (equal data does not count).
  std::shared_ptr<IBand> GetNorth() const override { return theNorth; }
  void SetNorth(const std::shared_ptr<IBand>& aValue) override { SetSide(theNorth, aValue); }
  std::shared_ptr<IBand> GetSouth() const override { return theSouth; }
  void SetSouth(const std::shared_ptr<IBand>& aValue) override { SetSide(theSouth, aValue); }
  std::shared_ptr<IBand> GetWest() const override { return theWest; }
  void SetWest(const std::shared_ptr<IBand>& aValue) override { SetSide(theWest, aValue); }
  std::shared_ptr<IBand> GetEast() const override { return theEast; }
  void SetEast(const std::shared_ptr<IBand>& aValue) override { SetSide(theEast, aValue); }

  INotifyEvent& GetOnChange() override { return theChange.OnChange(); }

  void Assign(const IBanding& aOther) override;
  void BeginUpdate() { theChange.BeginUpdate(); }
  // Fails with "Something is very wrong!" without a matching BeginUpdate.
  void EndUpdate() { theChange.EndUpdate(this); }

 private:
  void SetSide(std::shared_ptr<IBand>& aSide, const std::shared_ptr<IBand>& aValue);

  std::shared_ptr<IBand> theNorth;
  std::shared_ptr<IBand> theSouth;
  std::shared_ptr<IBand> theWest;
  std::shared_ptr<IBand> theEast;
  TKvChangeSupport theChange;
};
