/*
 * Passes log messages on to the debug output, building the line only when that is enabled.
 */
#include "uZrLogDebugViewOutput.h"

#include "uZrDebugOutput.h"

void TZrLogDebugViewOutput::Print(const std::string& aMessage, TZrLogLevel /*aLevel*/) {
  if (!ZrDebugOutputEnabled()) return;
  std::string lLine;
  lLine.reserve(aMessage.size() + 2);
  lLine.append(aMessage).append("\r\n");
  ZrDebugOutput(lLine);
}
