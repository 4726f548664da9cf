// Test helpers for the project-model objects: recorders of OnChange and OnIdChange that unsubscribe when they
// go, and the outcome of a call as one text ("ok" or "<exception class>: <message>") for tables of cases.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Base/uNotifyEvent.h"
#include "Model/Events/uIdChangeEvent.h"
#include "uZrExceptions.h"

namespace KvModelTest {

// Counts the calls of a change event and keeps the last sender. Declare it after the object it listens to.
class TChangeCounter {
 public:
  explicit TChangeCounter(INotifyEvent& aEvent)
      : theEvent(aEvent), theHandler(std::make_shared<TNotifyEventHandler>([this](IKvObject* aSender) {
          ++theCount;
          theSender = aSender;
        })) {
    theEvent.Add(theHandler);
  }
  ~TChangeCounter() { theEvent.Remove(theHandler); }
  TChangeCounter(const TChangeCounter&) = delete;
  TChangeCounter& operator=(const TChangeCounter&) = delete;

  int Count() const { return theCount; }
  IKvObject* Sender() const { return theSender; }
  // The count since the last call.
  int Take() {
    const int lCount = theCount;
    theCount = 0;
    return lCount;
  }

 private:
  INotifyEvent& theEvent;
  std::shared_ptr<INotifyEventHandler> theHandler;
  int theCount = 0;
  IKvObject* theSender = nullptr;
};

struct TIdChange {
  IKvObject* theSender;
  std::int64_t theNewId;
  std::int64_t theOldId;
  friend bool operator==(const TIdChange&, const TIdChange&) = default;
};

// Records the calls of an id-change event. Declare it after the object it listens to.
class TIdChangeRecorder {
 public:
  explicit TIdChangeRecorder(IIdChangeEvent& aEvent)
      : theEvent(aEvent),
        theHandler(
            std::make_shared<TIdChangeEventHandler>([this](IKvObject* aSender, std::int64_t aNew, std::int64_t aOld) {
              theCalls.push_back({aSender, aNew, aOld});
            })) {
    theEvent.Add(theHandler);
  }
  ~TIdChangeRecorder() { theEvent.Remove(theHandler); }
  TIdChangeRecorder(const TIdChangeRecorder&) = delete;
  TIdChangeRecorder& operator=(const TIdChangeRecorder&) = delete;

  const std::vector<TIdChange>& Calls() const { return theCalls; }

 private:
  IIdChangeEvent& theEvent;
  std::shared_ptr<IIdChangeEventHandler> theHandler;
  std::vector<TIdChange> theCalls;
};

// "ok", or the class and message of the exception aCall raised.
inline std::string Outcome(const std::function<void()>& aCall) {
  try {
    aCall();
    return "ok";
  } catch (const Exception& lError) {
    return lError.ClassName() + ": " + lError.Message();
  }
}

// The number of handlers an event of the family holds (every event of the model is a TKvEvent).
template <typename TEvent, typename TInterface>
std::size_t HandlerCount(TInterface& aEvent) {
  return dynamic_cast<TEvent&>(aEvent).Count();
}

}  // namespace KvModelTest
