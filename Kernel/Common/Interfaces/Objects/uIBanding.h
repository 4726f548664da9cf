// The edge band of each side of a piece: one shared band reference per side, or none. North is the top edge,
// South the bottom, West the left and East the right.
#pragma once

#include <memory>

#include "Base/uINotifyEvent.h"
#include "Base/uKvObject.h"

class IBand;

class IBanding : public virtual IKvObject {
 public:
  virtual std::shared_ptr<IBand> GetNorth() const = 0;
  virtual void SetNorth(const std::shared_ptr<IBand>& aValue) = 0;
  virtual std::shared_ptr<IBand> GetSouth() const = 0;
  virtual void SetSouth(const std::shared_ptr<IBand>& aValue) = 0;
  virtual std::shared_ptr<IBand> GetWest() const = 0;
  virtual void SetWest(const std::shared_ptr<IBand>& aValue) = 0;
  virtual std::shared_ptr<IBand> GetEast() const = 0;
  virtual void SetEast(const std::shared_ptr<IBand>& aValue) = 0;

  virtual INotifyEvent& GetOnChange() = 0;

  // Names the same band objects as aOther on every side, firing OnChange at most once.
  virtual void Assign(const IBanding& aOther) = 0;
};
