// The project model's change events: reference-counted handler objects wrapping a closure, and events that
// call their handlers in the order they were added, over a snapshot taken under the event's lock.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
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
template <typename TUnit, typename... TArgs>
class TKvEvent : public IKvEvent<TArgs...> {
 public:
  using typename IKvEvent<TArgs...>::THandlerRef;

  void Add(const THandlerRef& aHandler) override {
    ZrAssert(aHandler != nullptr, TUnit::Name);
    std::lock_guard lGuard(theLock);
    if (TUnit::Unique && std::find(theHandlers.begin(), theHandlers.end(), aHandler) != theHandlers.end()) return;
    theHandlers.push_back(aHandler);
  }

  void Remove(const THandlerRef& aHandler) override {
    ZrAssert(aHandler != nullptr, TUnit::Name);
    std::lock_guard lGuard(theLock);
    const auto lFound = std::find(theHandlers.begin(), theHandlers.end(), aHandler);
    if (lFound != theHandlers.end()) theHandlers.erase(lFound);
  }

  void Invoke(TArgs... aArgs) override {
    std::vector<THandlerRef> lSnapshot;
    {
      std::lock_guard lGuard(theLock);
      if (theHandlers.empty()) return;
      lSnapshot = theHandlers;
    }
    for (const THandlerRef& lHandler : lSnapshot) lHandler->Invoke(aArgs...);
  }

  // The number of entries (a handler added twice counts twice).
  size_t Count() const {
    std::lock_guard lGuard(theLock);
    return theHandlers.size();
  }

 private:
  mutable TZrCriticalSection theLock;
  std::vector<THandlerRef> theHandlers;
};

// Declares the unit tag of an event: its source path and whether Add ignores a handler already present.
#define KV_EVENT_UNIT(aTag, aName, aUnique)         \
  struct aTag {                                     \
    static constexpr std::string_view Name = aName; \
    static constexpr bool Unique = aUnique;         \
  }
