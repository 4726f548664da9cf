// The standard sheets of one material: an ordered list that numbers its entries and reports additions and removals.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Base/uICommon.h"
#include "Base/uKvObject.h"
#include "Interfaces/Events/uIStandardSheetChangeEvent.h"

class IStandardSheet;

// Positions outside 0..Count()-1 fail with EArgumentOutOfRangeException ("List index out of bounds (%d)").
class IStandardSheets : public virtual IKvObject {
 public:
  // Replaces the entries by copies of aOther's, numbered 1, 2, ... in order (OnRemove / OnAdd for each step).
  virtual void Assign(const IStandardSheets& aOther) = 0;
  // Removes every entry from the last to the first, each with OnRemove.
  virtual void Clear() = 0;
  // Appends the entry; a negative id is replaced by the largest id in the list (at least 0) plus 1. Fires OnAdd.
  virtual void Add(const std::shared_ptr<IStandardSheet>& aStandardSheet) = 0;
  // Removes the entry at aIndex; fires OnRemove with its former position.
  virtual void DeleteByIndex(int32_t aIndex) = 0;
  // DeleteByIndex(IndexOf(aStandardSheet)); an entry not in the list fails with the index error.
  virtual void Remove(const std::shared_ptr<IStandardSheet>& aStandardSheet) = 0;
  // Position of the first entry that is the same object, -1 if none.
  virtual int32_t IndexOf(const std::shared_ptr<IStandardSheet>& aStandardSheet) const = 0;
  // The first entry with these sizes, grain and edging; an entry with a negative edging side never matches.
  virtual std::shared_ptr<IStandardSheet> FindMatching(uint32_t aLength, uint32_t aWidth, TOrnament aOrnament,
                                                       uint32_t aWest, uint32_t aNorth, uint32_t aEast,
                                                       uint32_t aSouth) const = 0;
  // As FindMatching without comparing the grain (for one-dimensional materials).
  virtual std::shared_ptr<IStandardSheet> FindMatchingAnyOrnament(uint32_t aLength, uint32_t aWidth, uint32_t aWest,
                                                                  uint32_t aNorth, uint32_t aEast,
                                                                  uint32_t aSouth) const = 0;
  // False when an entry other than aExcept has exactly this title (case matters).
  virtual bool CheckUniqueName(const std::string& aTitle, const std::shared_ptr<IStandardSheet>& aExcept) const = 0;
  virtual int32_t Count() const = 0;
  virtual std::shared_ptr<IStandardSheet> Items(int32_t aIndex) const = 0;
  // Fired after an entry was added (list, entry, position) or removed (list, entry, former position).
  virtual IStandardSheetChangeEvent& GetOnAdd() = 0;
  virtual IStandardSheetChangeEvent& GetOnRemove() = 0;
};
