// The log output to the debug output (see uZrDebugOutput): the bare message and CR LF.
#pragma once

#include <string>

#include "uZrLogOutput.h"

class TZrLogDebugViewOutput : public TZrLogOutput {
 public:
  TZrLogDebugViewOutput() : TZrLogOutput(false) {}

  // Raises nothing.
  void Print(const std::string& aMessage, TZrLogLevel aLevel) override;
};
