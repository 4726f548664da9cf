// The log output to the terminal: fatal errors and errors on standard error, the other levels on standard
// output, one line each and flushed at once.
#pragma once

#include <string>

#include "uZrLogOutput.h"

class TZrLogConsoleOutput : public TZrLogOutput {
 public:
  TZrLogConsoleOutput() : TZrLogOutput(false) {}

  // Raises nothing; a closed or full stream loses the line.
  void Print(const std::string& aMessage, TZrLogLevel aLevel) override;
};
