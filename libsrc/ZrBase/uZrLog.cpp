#include "uZrLog.h"

#include <cxxabi.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <exception>
#include <mutex>
#include <typeinfo>

#include "uZrDebugOutput.h"
#include "uZrExceptions.h"

namespace {

// The output's class name for the debug output, without namespaces: "TZrLogFileOutput".
std::string OutputName(const TZrLogOutput& aOutput) {
  const char* lMangled = typeid(aOutput).name();
  int lStatus = 0;
  char* lDemangled = abi::__cxa_demangle(lMangled, nullptr, nullptr, &lStatus);
  std::string lName = (lStatus == 0 && lDemangled != nullptr) ? lDemangled : lMangled;
  std::free(lDemangled);
  const std::size_t lScope = lName.rfind("::");
  if (lScope != std::string::npos && lName.find('<') == std::string::npos) lName.erase(0, lScope + 2);
  return lName;
}

}  // namespace

TZrLog::TZrLog() = default;

TZrLog::~TZrLog() = default;

void TZrLog::AddOutput(std::unique_ptr<TZrLogOutput> aOutput) {
  if (!aOutput) throw EArgumentNilException("aOutput");
  std::lock_guard lGuard(theLock);
  theOutputs.push_back(std::move(aOutput));
  theOutputFailing.push_back(false);
}

TZrLogOutput* TZrLog::GetOutput(int aIndex) const {
  std::lock_guard lGuard(theLock);
  return theOutputs.at(static_cast<std::size_t>(aIndex)).get();
}

int TZrLog::OutputCount() const {
  std::lock_guard lGuard(theLock);
  return static_cast<int>(theOutputs.size());
}

std::string TZrLog::FormatPrefix(TZrLogLevel aLevel) {
  const std::time_t lNow = std::time(nullptr);
  std::tm lLocal{};
  localtime_r(&lNow, &lLocal);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} {}[{:08X}]: ", lLocal.tm_year + 1900, lLocal.tm_mon + 1,
                     lLocal.tm_mday, lLocal.tm_hour, lLocal.tm_min, lLocal.tm_sec, ZrLogLevelText(aLevel),
                     static_cast<unsigned>(::gettid()));
}

void TZrLog::WriteLogLine(TZrLogLevel aLevel, std::string_view aMessage) {
  if (!IsEnabled(aLevel)) return;
  try {
    std::lock_guard lGuard(theLock);
    const std::string lBody(aMessage);
    std::string lLine;  // built only when an output wants it
    for (std::size_t lIndex = 0; lIndex < theOutputs.size(); ++lIndex) {
      if (theOutputs[lIndex]->ExpectsFormattedMessages()) {
        if (lLine.empty()) lLine = FormatPrefix(aLevel) + lBody;
        CallOutput(lIndex, lLine, aLevel);
      } else {
        CallOutput(lIndex, lBody, aLevel);
      }
    }
  } catch (const std::exception& lException) {
    // Only running out of memory gets here; the line is lost, the caller goes on.
    ZrDebugOutput(fmt::format("Log line lost: {}\r\n", lException.what()));
  }
}

void TZrLog::Print(std::string_view aMessage, TZrLogLevel aLevel) {
  try {
    std::lock_guard lGuard(theLock);
    const std::string lText(aMessage);
    for (std::size_t lIndex = 0; lIndex < theOutputs.size(); ++lIndex) CallOutput(lIndex, lText, aLevel);
  } catch (const std::exception& lException) {
    ZrDebugOutput(fmt::format("Log line lost: {}\r\n", lException.what()));
  }
}

// A failure is reported once per stretch of failing calls, and its end once when the output works again, so
// that a missing log file does not flood the debug output with one report per line.
void TZrLog::CallOutput(std::size_t aIndex, const std::string& aText, TZrLogLevel aLevel) {
  TZrLogOutput& lOutput = *theOutputs[aIndex];
  std::string lFailure;
  try {
    lOutput.Print(aText, aLevel);
    if (theOutputFailing[aIndex]) {
      theOutputFailing[aIndex] = false;
      ZrDebugOutput(fmt::format("Log output {} ({}) works again.\r\n", aIndex, OutputName(lOutput)));
    }
    return;
  } catch (const std::exception& lException) {
    lFailure = lException.what();
  } catch (...) {
    lFailure = "unknown exception";
  }
  if (theOutputFailing[aIndex]) return;
  theOutputFailing[aIndex] = true;
  ZrDebugOutput(fmt::format("Log output {} ({}) failed: {}\r\n", aIndex, OutputName(lOutput), lFailure));
}
