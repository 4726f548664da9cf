// The machinery every repository shares: the ordered list and id map of its elements, the add and remove events,
// the re-keying on an element's id change, the update bracket, the id counters of the in-memory level, and the
// title searches of the kinds that have them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "Base/uNotifyEvent.h"
#include "Model/Events/uIdChangeEvent.h"
#include "uZrExceptions.h"
#include "uZrIndexedList.h"

[[noreturn]] inline void KvRaiseAbstractError() { throw EAbstractError("Abstract Error"); }

// The id counter of a repository: the ids it hands out start at 10000000000.
class TKvRepositoryIdCounter {
 public:
  int64_t Peek() const { return theNextId; }
  // The current id; the counter moves on by one.
  int64_t Take() { return static_cast<int64_t>(static_cast<uint64_t>(theNextId++)); }
  // An explicit id at or above the counter moves the counter to the id plus one.
  void Note(int64_t aId) {
    if (aId >= theNextId) theNextId = static_cast<int64_t>(static_cast<uint64_t>(aId) + 1);
  }

 private:
  int64_t theNextId = 10000000000;
};

// The id counter of the template repository: an unsigned 32-bit counter from 1, handed out zero-extended.
class TKvTemplateIdCounter {
 public:
  int64_t Peek() const { return static_cast<int64_t>(theNextId); }
  int64_t Take() { return static_cast<int64_t>(theNextId++); }
  // An explicit id not below the counter sets the counter to the id's low 32 bits plus one.
  void Note(int64_t aId) {
    if (aId >= static_cast<int64_t>(theNextId)) theNextId = static_cast<uint32_t>(aId) + 1u;
  }

 private:
  uint32_t theNextId = 1;
};

// The base of every repository. TTraits names the repository interface (TInterface), the element interface
// (TItem), the add/remove event class (TItemEvent), whether the kind has the update bracket (HasBracket), the
// message for a taken id (TakenIdMessage) and the id counter of its in-memory level (TIdCounter).
//
// The repository holds one reference to each element in its list and one in its map, and subscribes its
// id-change handler (and, with bracket, its change handler) to every element exactly while it holds it. The
// handlers capture the repository by address: the destructor takes them off every element still held.
template <typename TTraits>
class TKvRepository : public TTraits::TInterface {
 public:
  using TItem = typename TTraits::TItem;
  using TItemRef = std::shared_ptr<TItem>;
  using TItemEvent = typename TTraits::TItemEvent;
  using TKindTraits = TTraits;

  TKvRepository()
      : theOnIdChangeHandler(std::make_shared<TIdChangeEventHandler>(
            [this](IKvObject* aSender, int64_t aNewId, int64_t aOldId) { ItemIdChanged(aSender, aNewId, aOldId); })),
        theOnChangeHandler(std::make_shared<TNotifyEventHandler>([this](IKvObject*) { ItemChanged(); })) {}

  ~TKvRepository() override {
    for (const TItemRef& lItem : theList) Unsubscribe(lItem);
  }

  TKvRepository(const TKvRepository&) = delete;
  TKvRepository& operator=(const TKvRepository&) = delete;

  void DeleteByIndex(int32_t aIndex) override { DoDelete(aIndex, nullptr, true); }

  void DeleteById(int64_t aId) override {
    const auto lFound = theMap.find(aId);
    if (lFound == theMap.end()) throw EListError("Item not found");
    this->DeleteByIndex(IndexOfItem(lFound->second));
  }

  void Remove(const TItemRef& aItem) override { this->DeleteByIndex(IndexOfItem(aItem)); }

  int32_t IndexOf(const TItemRef& aItem) const override { return IndexOfItem(aItem); }

  int32_t IndexOf(int64_t aId) const override {
    const auto lFound = theMap.find(aId);
    return lFound == theMap.end() ? -1 : IndexOfItem(lFound->second);
  }

  int32_t GetCount() const override { return theList.Count(); }

  TItemRef GetItems(int32_t aIndex) const override { return theList.At(aIndex); }

  TItemRef GetById(int64_t aId) const override {
    const auto lFound = theMap.find(aId);
    return lFound == theMap.end() ? nullptr : lFound->second;
  }

  TItemEvent& GetOnAdd() override { return theOnAdd; }
  TItemEvent& GetOnRemove() override { return theOnRemove; }

 protected:
  // Stores the element under its id at the end of the list and subscribes to it; with aNotify fires OnAdd, or
  // inside an open bracket remembers the change. An id that is already a key fails before anything changes.
  virtual void DoAdd(const TItemRef& aItem, bool aNotify) {
    if (!aItem) throw EArgumentNilException("aItem");
    if (!theMap.emplace(aItem->GetId(), aItem).second) throw EListError("Duplicates not allowed");
    theList.Add(aItem);
    aItem->GetOnIdChange().Add(theOnIdChangeHandler);
    if constexpr (TTraits::HasBracket) aItem->GetOnChange().Add(theOnChangeHandler);
    if (aNotify) Notify(theOnAdd, aItem, GetCount() - 1);
  }

  // Takes the element at aIndex (aItem, when given, is that element) out of list and map and unsubscribes from
  // it; with aNotify fires OnRemove with the position it had, or inside an open bracket remembers the change.
  virtual void DoDelete(int32_t aIndex, const TItemRef& aItem, bool aNotify) {
    const TItemRef lItem = theList.At(aIndex);
    ZrAssert(!aItem || aItem == lItem, "Kernel/Common/uKvRepository");
    Unsubscribe(lItem);
    theMap.erase(lItem->GetId());
    theList.Delete(aIndex);
    if (aNotify) Notify(theOnRemove, lItem, aIndex);
  }

  bool HoldsId(int64_t aId) const { return theMap.contains(aId); }
  const std::vector<TItemRef>& List() const { return theList.Items(); }

  // Reorders the list by aLess; map, ids and events are untouched.
  void SortList(const std::function<bool(const TItemRef&, const TItemRef&)>& aLess) {
    std::sort(theList.Items().begin(), theList.Items().end(), aLess);
  }

  // The update bracket, for the kinds that publish it.
  INotifyEvent& BracketOnChange() { return theOnChange; }
  void BracketBegin() { ++theUpdateLock; }
  void BracketEnd() {
    if (theUpdateLock <= 0) throw Exception("Something is very wrong!");
    if (--theUpdateLock == 0 && theChangedDuringLock) {
      theChangedDuringLock = false;
      theOnChange.Invoke(this);
    }
  }
  bool BracketOpen() const { return theUpdateLock > 0; }

 private:
  int32_t IndexOfItem(const TItemRef& aItem) const { return theList.IndexOf(aItem); }

  void Unsubscribe(const TItemRef& aItem) {
    aItem->GetOnIdChange().Remove(theOnIdChangeHandler);
    if constexpr (TTraits::HasBracket) aItem->GetOnChange().Remove(theOnChangeHandler);
  }

  void Notify(TItemEvent& aEvent, const TItemRef& aItem, int32_t aIndex) {
    if (theUpdateLock > 0)
      theChangedDuringLock = true;
    else
      aEvent.Invoke(this, aItem, aIndex);
  }

  // Re-keys the map. A new id that another held element has fails before the map changes, so the element stays
  // reachable under its old key.
  void ItemIdChanged(IKvObject* aSender, int64_t aNewId, int64_t aOldId) {
    const auto lOld = theMap.find(aOldId);
    if (lOld == theMap.end() || static_cast<IKvObject*>(lOld->second.get()) != aSender) return;
    if (theMap.contains(aNewId)) throw EListError("Duplicates not allowed");
    TItemRef lItem = lOld->second;
    theMap.erase(lOld);
    theMap.emplace(aNewId, std::move(lItem));
  }

  void ItemChanged() {
    if (theUpdateLock > 0) theChangedDuringLock = true;
  }

  TZrIndexedList<TItemRef> theList;
  std::unordered_map<int64_t, TItemRef> theMap;
  int32_t theUpdateLock = 0;
  bool theChangedDuringLock = false;
  TItemEvent theOnAdd;
  TItemEvent theOnRemove;
  TNotifyEvent theOnChange;
  std::shared_ptr<TIdChangeEventHandler> theOnIdChangeHandler;
  std::shared_ptr<TNotifyEventHandler> theOnChangeHandler;
};

// The in-memory level over a kind's base: Add gives elements without a real id the next id of the counter.
template <typename TBase>
class TKvMemoryRepository : public TBase {
 public:
  using typename TBase::TItemRef;

  void Add(const TItemRef& aItem) override {
    if (!aItem) throw EArgumentNilException("aItem");
    const int64_t lId = aItem->GetId();
    if (lId >= 0) {
      if (this->HoldsId(lId)) throw Exception(std::string(TBase::TKindTraits::TakenIdMessage));
      theNextId.Note(lId);
    } else {
      // An element renumbered after it was stored may hold an id the counter has not passed yet.
      while (this->HoldsId(theNextId.Peek())) theNextId.Take();
      aItem->SetId(theNextId.Take());
    }
    this->DoAdd(aItem, true);
  }

  void Reload() override {}

 protected:
  typename TBase::TKindTraits::TIdCounter theNextId;
};

// ---- Titles --------------------------------------------------------------------------------------------------

// aTitle when aTaken says it is free, else the first free of "aTitle 1", "aTitle 2", ...
inline std::string KvFindUniqueName(const std::string& aTitle, const std::function<bool(const std::string&)>& aTaken) {
  std::string lCandidate = aTitle;
  for (int32_t lCounter = 1; aTaken(lCandidate); ++lCounter) lCandidate = fmt::format("{} {}", aTitle, lCounter);
  return lCandidate;
}

// The scored duplicate search of devices, materials, bands and projects. aSameTechnical(held) tells whether the
// held element's technical settings equal the given element's (score 2); aSameFurther(held) whether the further
// settings do (with the title, score 1). With aByTitle the passes follow the titles "T", "T 1", "T 2", ... of
// the given element's title T and stop at the first title no held element has. The best score of at least 2
// wins, the earlier element on ties.
template <typename TItemRef, typename TSameTechnical, typename TSameFurther>
TItemRef KvFindScoredDuplicate(const std::vector<TItemRef>& aList, const TItemRef& aItem, bool aByTitle,
                               TSameTechnical aSameTechnical, TSameFurther aSameFurther) {
  if (!aItem) throw EArgumentNilException("aItem");
  const std::string lTitle = aItem->GetTitle();
  std::string lCurrent = lTitle;
  TItemRef lBest;
  int32_t lBestScore = 0;
  int32_t lCounter = 0;
  bool lAnotherPass = false;
  do {
    lAnotherPass = false;
    for (const TItemRef& lHeld : aList) {
      const bool lSameTitle = lHeld->GetTitle() == lCurrent;
      if (aByTitle) {
        if (!lSameTitle) continue;
        lAnotherPass = true;
      }
      const int32_t lScore = (aSameTechnical(lHeld) ? 2 : 0) + (lSameTitle && aSameFurther(lHeld) ? 1 : 0);
      if (lScore > lBestScore) {
        lBest = lHeld;
        lBestScore = lScore;
      }
    }
    if (lAnotherPass) lCurrent = fmt::format("{} {}", lTitle, ++lCounter);
  } while (lAnotherPass);
  return lBestScore >= 2 ? lBest : nullptr;
}
