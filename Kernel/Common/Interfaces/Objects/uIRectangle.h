// One 32-bit value per side of a rectangular stock item or piece (edging widths, minimum edge distances), with
// the update lock and change event of every model object. North is the top edge, South the bottom, West the
// left and East the right.
#pragma once

#include <cstdint>

#include "Base/uINotifyEvent.h"
#include "Base/uKvObject.h"

class IRectangle : public virtual IKvObject {
 public:
  virtual std::int32_t GetNorth() const = 0;
  virtual void SetNorth(std::int32_t aValue) = 0;
  virtual std::int32_t GetSouth() const = 0;
  virtual void SetSouth(std::int32_t aValue) = 0;
  virtual std::int32_t GetWest() const = 0;
  virtual void SetWest(std::int32_t aValue) = 0;
  virtual std::int32_t GetEast() const = 0;
  virtual void SetEast(std::int32_t aValue) = 0;

  virtual INotifyEvent& GetOnChange() = 0;

  // Takes over the four sides of aOther through the setters, firing OnChange at most once.
  virtual void Assign(const IRectangle& aOther) = 0;

  virtual void BeginUpdate() = 0;
  // Fails with "Something is very wrong!" without a matching BeginUpdate.
  virtual void EndUpdate() = 0;
};
