// An ordered list of sheet defects (or holes) that tells its listeners about every entry added or removed.
#pragma once

#include <cstdint>
#include <memory>

#include "Base/uKvObject.h"
#include "Interfaces/Events/uISheetDefectChangeEvent.h"
#include "Interfaces/Objects/uISheetDefect.h"

class ISheetDefects : public virtual IKvObject {
 public:
  // Deletes every own entry from the last to the first, then adds a copy of each entry of aOther in order;
  // one OnRemove / OnAdd per entry. The list never shares defect objects with aOther.
  virtual void Assign(const ISheetDefects& aOther) = 0;
  // Deletes every entry from the last to the first (one OnRemove each).
  virtual void Clear() = 0;
  // Appends aDefect (the same object may be held twice), then OnAdd with its position.
  virtual void Add(const std::shared_ptr<ISheetDefect>& aDefect) = 0;
  // Takes out the entry at aIndex, then OnRemove with it and aIndex; a position outside the list raises
  // EArgumentOutOfRangeException and changes nothing.
  virtual void Delete(int32_t aIndex) = 0;
  // Delete at IndexOf(aDefect): a defect that is not held raises the index error.
  virtual void Remove(const std::shared_ptr<ISheetDefect>& aDefect) = 0;
  // Position of the first entry that is the same object, else -1.
  virtual int32_t IndexOf(const std::shared_ptr<ISheetDefect>& aDefect) const = 0;
  // The first entry with exactly these four values, else nullptr.
  virtual std::shared_ptr<ISheetDefect> Find(uint32_t aPosX, uint32_t aPosY, uint32_t aLength,
                                             uint32_t aWidth) const = 0;
  virtual int32_t GetCount() const = 0;
  // A position outside the list raises EArgumentOutOfRangeException.
  virtual std::shared_ptr<ISheetDefect> GetItems(int32_t aIndex) const = 0;

  virtual ISheetDefectChangeEvent& GetOnAdd() = 0;
  virtual ISheetDefectChangeEvent& GetOnRemove() = 0;
};
