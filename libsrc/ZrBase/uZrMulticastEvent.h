// Multicast event: one publisher calls Invoke, and every handler added to the event runs in the order of adding.
// Handlers have an identity (code, object), so they can be found and removed again.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "uZrExceptions.h"

// True for the event types a TZrMulticastEvent accepts: procedure signatures void(Args...).
template <class T>
inline constexpr bool ZrIsEventSignature = false;
template <class... TArgs>
inline constexpr bool ZrIsEventSignature<void(TArgs...)> = true;

namespace ZrMulticastEventDetail {
// One distinct address per method, used as the code half of a handler's identity. Writable, so that no
// linker folds two of them together.
template <auto M>
inline char theMethodTag = 0;
// The code half of the identity of handlers added with a token.
inline char theTokenTag = 0;
}  // namespace ZrMulticastEventDetail

template <class T>
class TZrMulticastEvent {
  static_assert(ZrIsEventSignature<T>, "T must be a method pointer type");
};

// Handlers are called with the very arguments given to Invoke: a by-value parameter receives a fresh copy for
// each handler, a reference parameter is shared (so a handler can report back through it).
//
// Changing the handlers from inside a handler is safe: a dispatch walks the handlers as they were when it began,
// except that a handler removed meanwhile is skipped; a handler added meanwhile first runs at the next Invoke.
// Removing a handler during a dispatch therefore ends its calls at once (its object may be going away), and
// the event itself may be destroyed by a handler.
//
// Like every base-library event, it has no lock: add, remove and invoke from one thread.
template <class... TArgs>
class TZrMulticastEvent<void(TArgs...)> {
 public:
  using TSignature = void(TArgs...);
  using TCallable = std::function<void(TArgs...)>;

  TZrMulticastEvent() : theHandlers(std::make_shared<const THandlerList>()) {}
  TZrMulticastEvent(const TZrMulticastEvent&) = delete;
  TZrMulticastEvent& operator=(const TZrMulticastEvent&) = delete;

  // Appends the method M bound to aObject: Add<&TForm::ConfigChanged>(this).
  template <auto M, class C>
  void Add(C* aObject) {
    CheckMethod<M, C>();
    if (aObject == nullptr) throw EArgumentNilException("Event handler object is nil!");
    Append(MethodTag<M>(), aObject, [aObject](TArgs&... aArgs) { std::invoke(M, aObject, aArgs...); });
  }
  // Removes the first handler that is M bound to aObject; nothing happens when there is none.
  template <auto M, class C>
  void Remove(C* aObject) {
    RemoveAt(Find(MethodTag<M>(), aObject));
  }
  // Position of the first handler that is M bound to aObject, or -1.
  template <auto M, class C>
  int IndexOf(C* aObject) const {
    return Find(MethodTag<M>(), aObject);
  }

  // Appends a free callable whose identity is aToken (any address the caller owns, e.g. the subscriber).
  void Add(const void* aToken, TCallable aHandler) {
    if (!aHandler) throw EArgumentNilException("Event handler is empty!");
    Append(&ZrMulticastEventDetail::theTokenTag, aToken,
           [lHandler = std::move(aHandler)](TArgs&... aArgs) { lHandler(aArgs...); });
  }
  void Remove(const void* aToken) { RemoveAt(Find(&ZrMulticastEventDetail::theTokenTag, aToken)); }
  int IndexOf(const void* aToken) const { return Find(&ZrMulticastEventDetail::theTokenTag, aToken); }

  int Count() const { return static_cast<int>(theHandlers->size()); }

  // Calls every handler in order with the same arguments. A handler that throws ends the dispatch and the
  // exception reaches the caller.
  void Invoke(TArgs... aArgs) const {
    const std::shared_ptr<const THandlerList> lHandlers = theHandlers;
    for (const std::shared_ptr<THandler>& lHandler : *lHandlers)
      if (!lHandler->theRemoved) lHandler->theCall(aArgs...);
  }
  void operator()(TArgs... aArgs) const { Invoke(aArgs...); }

  // One callable of the event's signature that reaches every handler, for places that take a single
  // callback. The event must outlive it.
  TCallable GetInvoke() const {
    return [this](TArgs... aArgs) { Invoke(aArgs...); };
  }

 private:
  struct THandler {
    const void* theCode = nullptr;
    const void* theObject = nullptr;
    std::function<void(TArgs&...)> theCall;
    bool theRemoved = false;
  };
  // Replaced as a whole on every change, so that a running dispatch keeps the list it started with.
  using THandlerList = std::vector<std::shared_ptr<THandler>>;

  template <auto M, class C>
  static constexpr void CheckMethod() {
    static_assert(std::is_member_function_pointer_v<decltype(M)>, "T must be a method pointer type");
    static_assert(std::is_invocable_v<decltype(M), C*, TArgs&...>,
                  "the method does not accept the arguments of the event");
  }
  template <auto M>
  static const void* MethodTag() {
    return &ZrMulticastEventDetail::theMethodTag<M>;
  }

  void Append(const void* aCode, const void* aObject, std::function<void(TArgs&...)> aCall) {
    auto lHandlers = std::make_shared<THandlerList>(*theHandlers);
    lHandlers->push_back(std::make_shared<THandler>(THandler{aCode, aObject, std::move(aCall)}));
    theHandlers = std::move(lHandlers);
  }
  int Find(const void* aCode, const void* aObject) const {
    const THandlerList& lHandlers = *theHandlers;
    for (std::size_t i = 0; i < lHandlers.size(); ++i)
      if (lHandlers[i]->theCode == aCode && lHandlers[i]->theObject == aObject) return static_cast<int>(i);
    return -1;
  }
  void RemoveAt(int aIndex) {
    if (aIndex < 0) return;
    auto lHandlers = std::make_shared<THandlerList>(*theHandlers);
    (*lHandlers)[aIndex]->theRemoved = true;
    lHandlers->erase(lHandlers->begin() + aIndex);
    theHandlers = std::move(lHandlers);
  }

  std::shared_ptr<const THandlerList> theHandlers;
};

// The notification event: handlers receive the object that sends it, as an untyped pointer (the publisher
// documents what it points to). TZrMulticastEvent<TZrNotifyProc> is the type of such an event.
using TZrNotifyProc = void(void* aSender);
using TZrNotifyEvent = TZrMulticastEvent<TZrNotifyProc>;
