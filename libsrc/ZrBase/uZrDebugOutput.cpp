#include "uZrDebugOutput.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

using TReceiver = std::function<void(std::string_view)>;

// Where ZR_DEBUG_OUTPUT sends the texts; read once, on first use.
struct TEnvironmentTarget {
  bool theToStderr = false;
  std::string theFileName;  // empty: no file
  int theFile = -1;         // opened on the first text, kept open; appended to with one write() per text
};

struct TDebugOutputState {
  // Held while a text is delivered, so that receivers and files see whole texts one after another and a
  // replaced receiver is not running any more once ZrSetDebugOutputReceiver has returned. Re-entrant, so
  // that a receiver may itself write to the debug output.
  std::recursive_mutex theLock;
  std::shared_ptr<const TReceiver> theReceiver;
  std::atomic<bool> theHasReceiver{false};
  TEnvironmentTarget theTarget;

  TDebugOutputState() {
    const char* lValue = std::getenv("ZR_DEBUG_OUTPUT");
    if (lValue == nullptr || *lValue == '\0') return;
    const std::string lText = lValue;
    if (lText == "stderr")
      theTarget.theToStderr = true;
    else
      theTarget.theFileName = lText;
  }
};

// Never destroyed: texts written by destructors of other static objects at exit still find it.
TDebugOutputState& State() {
  static TDebugOutputState* const theState = new TDebugOutputState;
  return *theState;
}

void WriteToFile(TEnvironmentTarget& aTarget, std::string_view aText) {
  if (aTarget.theFile < 0) {
    aTarget.theFile = ::open(aTarget.theFileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (aTarget.theFile < 0) return;  // tried again with the next text
  }
  const char* lData = aText.data();
  std::size_t lCount = aText.size();
  while (lCount > 0) {
    const ssize_t lWritten = ::write(aTarget.theFile, lData, lCount);
    if (lWritten < 0 && errno == EINTR) continue;
    if (lWritten <= 0) return;
    lData += lWritten;
    lCount -= static_cast<std::size_t>(lWritten);
  }
}

}  // namespace

void ZrDebugOutput(std::string_view aText) {
  try {
    TDebugOutputState& lState = State();
    std::lock_guard lGuard(lState.theLock);
    if (lState.theReceiver) {
      // A copy, so that a receiver that replaces itself stays alive until it returns.
      const std::shared_ptr<const TReceiver> lReceiver = lState.theReceiver;
      (*lReceiver)(aText);
    } else if (lState.theTarget.theToStderr) {
      std::fwrite(aText.data(), 1, aText.size(), stderr);
      std::fflush(stderr);
    } else if (!lState.theTarget.theFileName.empty()) {
      WriteToFile(lState.theTarget, aText);
    }
  } catch (...) {
    // The debug output is where troubles are reported; it has nowhere to report its own.
  }
}

bool ZrDebugOutputEnabled() {
  const TDebugOutputState& lState = State();
  return lState.theHasReceiver.load(std::memory_order_acquire) || lState.theTarget.theToStderr ||
         !lState.theTarget.theFileName.empty();
}

std::function<void(std::string_view)> ZrSetDebugOutputReceiver(std::function<void(std::string_view)> aReceiver) {
  TDebugOutputState& lState = State();
  std::shared_ptr<const TReceiver> lNew;
  if (aReceiver) lNew = std::make_shared<const TReceiver>(std::move(aReceiver));
  std::shared_ptr<const TReceiver> lOld;
  {
    std::lock_guard lGuard(lState.theLock);
    lOld = std::exchange(lState.theReceiver, std::move(lNew));
    lState.theHasReceiver.store(lState.theReceiver != nullptr, std::memory_order_release);
  }
  return lOld ? *lOld : TReceiver();
}
