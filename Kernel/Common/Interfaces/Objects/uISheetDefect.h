// A defect or hole of a stock item: an axis-parallel rectangle [PosX, PosX + Length) x [PosY, PosY + Width)
// from the top-left corner of its stock item (of its waste rectangle, for the holes of a waste region).
#pragma once

#include <cstdint>
#include <memory>

#include "Base/uINotifyEvent.h"
#include "Base/uKvObject.h"

class ISheetDefect : public virtual IKvObject {
 public:
  virtual uint32_t GetPosX() const = 0;
  virtual void SetPosX(uint32_t aValue) = 0;
  virtual uint32_t GetPosY() const = 0;
  virtual void SetPosY(uint32_t aValue) = 0;
  virtual uint32_t GetLength() const = 0;
  virtual void SetLength(uint32_t aValue) = 0;
  virtual uint32_t GetWidth() const = 0;
  virtual void SetWidth(uint32_t aValue) = 0;

  virtual INotifyEvent& GetOnChange() = 0;

  // Takes over the four values of aOther inside one update lock (at most one OnChange).
  virtual void Assign(const ISheetDefect& aOther) = 0;

  virtual void BeginUpdate() = 0;
  // Fails with "Something is very wrong!" without a matching BeginUpdate.
  virtual void EndUpdate() = 0;
};
