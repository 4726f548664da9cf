// What every repository of the project model offers: an ordered collection of reference-counted elements that
// can also be reached by their 64-bit id, with events for additions and removals, and the update bracket of the
// kinds that have one.
#pragma once

#include <cstdint>
#include <memory>

#include "Base/uINotifyEvent.h"
#include "Base/uKvObject.h"

// TItem is the element interface, TItemEvent the kind's add/remove event interface (sender, element, position).
// Positions outside 0..GetCount()-1 fail with EArgumentOutOfRangeException ("List index out of bounds (%d)"),
// ids that are not held with EListError ("Item not found").
template <typename TItem, typename TItemEvent>
class IKvRepository : public virtual IKvObject {
 public:
  using TItemRef = std::shared_ptr<TItem>;

  // Stores the element. In memory: a negative id is replaced by the next id of the repository's counter, an
  // explicit id moves the counter above it, and an id already held fails with the kind's message
  // ("Device already exists!") before anything changes.
  virtual void Add(const TItemRef& aItem) = 0;
  // Takes the element at the position out and fires OnRemove with it and the position (inside an open update
  // bracket only the change is remembered).
  virtual void DeleteByIndex(int32_t aIndex) = 0;
  // DeleteByIndex at the position of the element held under the id.
  virtual void DeleteById(int64_t aId) = 0;
  // DeleteByIndex at the position of the element; an element that is not held fails with the index error.
  virtual void Remove(const TItemRef& aItem) = 0;
  // The position of the element (object identity), -1 when it is not held.
  virtual int32_t IndexOf(const TItemRef& aItem) const = 0;
  // The position of the element held under the id, -1 when there is none.
  virtual int32_t IndexOf(int64_t aId) const = 0;
  virtual int32_t GetCount() const = 0;
  virtual TItemRef GetItems(int32_t aIndex) const = 0;
  // The element held under the id, or nullptr.
  virtual TItemRef GetById(int64_t aId) const = 0;
  virtual TItemEvent& GetOnAdd() = 0;
  virtual TItemEvent& GetOnRemove() = 0;
  // In memory nothing happens; a repository read from a file reads it again.
  virtual void Reload() = 0;
};

// The update bracket of sheets, formats, devices and projects. Inside an open bracket additions, removals and
// changes of held elements fire no event of their own; the outermost EndUpdate then fires OnChange once when
// anything happened.
class IKvUpdateBracket : public virtual IKvObject {
 public:
  virtual INotifyEvent& GetOnChange() = 0;
  virtual void BeginUpdate() = 0;
  // Fails with "Something is very wrong!" without a matching BeginUpdate.
  virtual void EndUpdate() = 0;
  virtual bool IsUpdating() const = 0;
};
