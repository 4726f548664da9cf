#include "uZrLogConsoleOutput.h"

#include <cstdio>

void TZrLogConsoleOutput::Print(const std::string& aMessage, TZrLogLevel aLevel) {
  std::FILE* lStream = aLevel <= TZrLogLevel::llError ? stderr : stdout;
  // One call for the text and its line end, so that the line reaches the stream in one piece.
  std::string lLine;
  lLine.reserve(aMessage.size() + 1);
  lLine.append(aMessage).push_back('\n');
  std::fwrite(lLine.data(), 1, lLine.size(), lStream);
  std::fflush(lStream);
}
