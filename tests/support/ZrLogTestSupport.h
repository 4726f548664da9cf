// Test helpers for the logger's tests: a capture of the debug output and whole-file reads and writes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "uZrDebugOutput.h"

namespace ZrLogTest {

// Collects every text sent to the debug output while it lives.
class TZrDebugCapture {
 public:
  TZrDebugCapture() {
    thePrevious = ZrSetDebugOutputReceiver([this](std::string_view aText) {
      std::lock_guard lGuard(theLock);
      theTexts.emplace_back(aText);
    });
  }
  ~TZrDebugCapture() { ZrSetDebugOutputReceiver(std::move(thePrevious)); }
  TZrDebugCapture(const TZrDebugCapture&) = delete;
  TZrDebugCapture& operator=(const TZrDebugCapture&) = delete;

  std::vector<std::string> Texts() const {
    std::lock_guard lGuard(theLock);
    return theTexts;
  }
  void Clear() {
    std::lock_guard lGuard(theLock);
    theTexts.clear();
  }

 private:
  mutable std::mutex theLock;
  std::vector<std::string> theTexts;
  std::function<void(std::string_view)> thePrevious;
};

inline std::string ZrReadFile(const std::string& aFileName) {
  std::ifstream lStream(aFileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(lStream), std::istreambuf_iterator<char>()};
}

inline void ZrWriteFile(const std::string& aFileName, const std::string& aContent) {
  std::ofstream lStream(aFileName, std::ios::binary | std::ios::trunc);
  lStream << aContent;
}

}  // namespace ZrLogTest
