// The abstract destination of log lines; the logger owns its outputs and calls them under its lock.
#pragma once

#include <string>

#include "uZrCommon.h"

class TZrLogOutput {
 public:
  explicit TZrLogOutput(bool aExpectsFormattedMessages) : theExpectsFormattedMessages(aExpectsFormattedMessages) {}
  virtual ~TZrLogOutput() = default;
  TZrLogOutput(const TZrLogOutput&) = delete;
  TZrLogOutput& operator=(const TZrLogOutput&) = delete;

  // True: Print receives the whole formatted line; false: only the message text.
  bool ExpectsFormattedMessages() const { return theExpectsFormattedMessages; }

  // May raise; the logger catches it (a log call never fails its caller).
  virtual void Print(const std::string& aMessage, TZrLogLevel aLevel) = 0;

 private:
  bool theExpectsFormattedMessages;
};
