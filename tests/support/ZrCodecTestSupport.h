// Test helpers for the encoding units and others: a capture of what a log receives.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "uZrApplication.h"
#include "uZrLogOutput.h"

namespace ZrCodecTest {

// An output of a log. Instance() is one added once to the application's log (outputs cannot be taken off
// again); tests clear it first.
class TZrLogCapture : public TZrLogOutput {
 public:
  static TZrLogCapture& Instance() {
    static TZrLogCapture* theInstance = [] {
      auto lOutput = std::make_unique<TZrLogCapture>();
      TZrLogCapture* lRaw = lOutput.get();
      ZrApplication().Log().AddOutput(std::move(lOutput));
      return lRaw;
    }();
    return *theInstance;
  }

  TZrLogCapture() : TZrLogOutput(false) {}

  void Print(const std::string& aMessage, TZrLogLevel aLevel) override {
    std::lock_guard lGuard(theLock);
    theLines.push_back({aMessage, aLevel});
  }

  struct TLine {
    std::string theMessage;
    TZrLogLevel theLevel;
  };
  std::vector<TLine> Lines() const {
    std::lock_guard lGuard(theLock);
    return theLines;
  }
  // Every message so far, each followed by a line break.
  std::string Text() const {
    std::lock_guard lGuard(theLock);
    std::string lText;
    for (const TLine& lLine : theLines) lText += lLine.theMessage + "\n";
    return lText;
  }
  void Clear() {
    std::lock_guard lGuard(theLock);
    theLines.clear();
  }

 private:
  mutable std::mutex theLock;
  std::vector<TLine> theLines;
};

}  // namespace ZrCodecTest
