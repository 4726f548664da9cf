// The project model's change events: reference-counted handler objects wrapping a closure, and events that
// call their handlers in the order they were added, over a snapshot taken under the event's lock.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "uZrCriticalSection.h"
#include "uZrExceptions.h"

// A handler of an event whose arguments are TArgs (the sender first).
template <typename... TArgs>
class IKvEventHandler {
 public:
  virtual ~IKvEventHandler() = default;
  virtual void Invoke(TArgs... aArgs) = 0;
};

// The handler that runs a closure; the second constructor takes a closure that ignores the arguments.
template <typename... TArgs>
class TKvEventHandler : public IKvEventHandler<TArgs...> {
 public:
  using TCallback = std::function<void(TArgs...)>;

  explicit TKvEventHandler(TCallback aCallBack) : theCallback(std::move(aCallBack)) {}
  explicit TKvEventHandler(std::function<void()> aCallBack)
      : theCallback([lCallBack = std::move(aCallBack)](TArgs...) { lCallBack(); }) {}

  void Invoke(TArgs... aArgs) override { theCallback(aArgs...); }

 private:
  TCallback theCallback;
};

template <typename... TArgs>
class IKvEvent {
 public:
  using IHandler = IKvEventHandler<TArgs...>;
  using THandlerRef = std::shared_ptr<IHandler>;

  virtual ~IKvEvent() = default;
  virtual void Add(const THandlerRef& aHandler) = 0;
  virtual void Remove(const THandlerRef& aHandler) = 0;
  virtual void Invoke(TArgs... aArgs) = 0;
};

// An event of the family. TUnit names the event's unit (TUnit::Name) for the assertion on an empty handler;
// TUnit::Unique makes Add ignore a handler already present. Handlers run outside the lock, on a snapshot:
// a handler may add, remove or invoke without blocking, and such changes count from the next Invoke on.
// An event with many handlers (a material's, say, that each of its pieces watches) finds a handler through an
// index and leaves a removed entry empty until more than half the entries are (then the next Add or Invoke drops
// them), so that adding and removing stay cheap.
template <typename TUnit, typename... TArgs>
class TKvEvent : public IKvEvent<TArgs...> {
 public:
  using typename IKvEvent<TArgs...>::THandlerRef;

  void Add(const THandlerRef& aHandler) override {
    ZrAssert(aHandler != nullptr, TUnit::Name);
    std::lock_guard lGuard(theLock);
    if (TUnit::Unique && Find(aHandler.get()) != cNone) return;
    if (theIndexed && theHandlers.size() - theLive > theLive) Compact();
    theHandlers.push_back(aHandler);
    ++theLive;
    if (theIndexed)
      theIndex.emplace(aHandler.get(), theHandlers.size() - 1);
    else if (theHandlers.size() > cIndexedFrom)
      BuildIndex();
  }

  void Remove(const THandlerRef& aHandler) override {
    ZrAssert(aHandler != nullptr, TUnit::Name);
    std::lock_guard lGuard(theLock);
    const std::size_t lAt = Find(aHandler.get());
    if (lAt == cNone) return;
    --theLive;
    if (!theIndexed) {
      theHandlers.erase(theHandlers.begin() + static_cast<std::ptrdiff_t>(lAt));
      return;
    }
    const auto [lFrom, lTo] = theIndex.equal_range(aHandler.get());
    for (auto lIt = lFrom; lIt != lTo; ++lIt)
      if (lIt->second == lAt) {
        theIndex.erase(lIt);
        break;
      }
    theHandlers[lAt].reset();
    // The empty entries go at the next Add or Invoke (all of them when the last handler went): a removal
    // itself allocates nothing, so that many objects that leave their event one by one go quickly.
    if (theLive == 0) {
      theHandlers.clear();
      theIndex.clear();
    }
  }

  void Invoke(TArgs... aArgs) override {
    std::vector<THandlerRef> lSnapshot;
    {
      std::lock_guard lGuard(theLock);
      if (theLive == 0) return;
      if (theIndexed && theHandlers.size() - theLive > theLive) Compact();
      lSnapshot.reserve(theLive);
      for (const THandlerRef& lHandler : theHandlers)
        if (lHandler) lSnapshot.push_back(lHandler);
    }
    for (const THandlerRef& lHandler : lSnapshot) lHandler->Invoke(aArgs...);
  }

  // The number of entries (a handler added twice counts twice).
  size_t Count() const {
    std::lock_guard lGuard(theLock);
    return theLive;
  }

 private:
  using IHandler = typename IKvEvent<TArgs...>::IHandler;
  static constexpr std::size_t cNone = static_cast<std::size_t>(-1);
  // Up to this many entries a pass over the list is cheaper than an index.
  static constexpr std::size_t cIndexedFrom = 32;

  // The first entry of aHandler in the order of the list, or cNone.
  std::size_t Find(const IHandler* aHandler) const {
    if (!theIndexed) {
      for (std::size_t i = 0; i < theHandlers.size(); ++i)
        if (theHandlers[i].get() == aHandler) return i;
      return cNone;
    }
    std::size_t lFirst = cNone;
    const auto [lFrom, lTo] = theIndex.equal_range(aHandler);
    for (auto lIt = lFrom; lIt != lTo; ++lIt) lFirst = std::min(lFirst, lIt->second);
    return lFirst;
  }

  void BuildIndex() {
    theIndexed = true;
    theIndex.clear();
    theIndex.reserve(theHandlers.size());
    for (std::size_t i = 0; i < theHandlers.size(); ++i)
      if (theHandlers[i]) theIndex.emplace(theHandlers[i].get(), i);
  }

  // Drops the empty entries; the index keeps its entries, moved to the new positions.
  void Compact() {
    std::vector<std::size_t> lNewAt(theHandlers.size(), cNone);
    std::size_t lTo = 0;
    for (std::size_t i = 0; i < theHandlers.size(); ++i) {
      if (!theHandlers[i]) continue;
      lNewAt[i] = lTo;
      if (lTo != i) theHandlers[lTo] = std::move(theHandlers[i]);
      ++lTo;
    }
    theHandlers.resize(lTo);
    for (auto& lEntry : theIndex) lEntry.second = lNewAt[lEntry.second];
  }

  mutable TZrCriticalSection theLock;
  // In the order they were added; with the index, removed entries stay empty until the next compaction.
  std::vector<THandlerRef> theHandlers;
  std::size_t theLive = 0;
  bool theIndexed = false;
  std::unordered_multimap<const IHandler*, std::size_t> theIndex;
};

// Declares the unit tag of an event: its source path and whether Add ignores a handler already present.
#define KV_EVENT_UNIT(aTag, aName, aUnique)         \
  struct aTag {                                     \
    static constexpr std::string_view Name = aName; \
    static constexpr bool Unique = aUnique;         \
  }
