// The process's logger: formats one line per call, filters by level and hands it to every output in turn.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "uZrCommon.h"
#include "uZrCriticalSection.h"
#include "uZrLogOutput.h"

class TZrLog {
 public:
  TZrLog();
  ~TZrLog();
  TZrLog(const TZrLog&) = delete;
  TZrLog& operator=(const TZrLog&) = delete;

  // The log takes ownership; outputs are called in the order they were added.
  void AddOutput(std::unique_ptr<TZrLogOutput> aOutput);
  TZrLogOutput* GetOutput(int aIndex) const;
  int OutputCount() const;

  TZrLogLevel LogLevel() const { return theLogLevel.load(std::memory_order_relaxed); }
  void SetLogLevel(TZrLogLevel aLevel) { theLogLevel.store(aLevel, std::memory_order_relaxed); }
  // One comparison, no lock: whether a message of this level would be written.
  bool IsEnabled(TZrLogLevel aLevel) const { return aLevel <= LogLevel(); }

  // Literal forms: the message is written as it is ("%d" or "{}" stay unchanged).
  void Debug(std::string_view aMessage) { WriteLogLine(TZrLogLevel::llDebug, aMessage); }
  void Info(std::string_view aMessage) { WriteLogLine(TZrLogLevel::llInfo, aMessage); }
  void Warning(std::string_view aMessage) { WriteLogLine(TZrLogLevel::llWarning, aMessage); }
  void Error(std::string_view aMessage) { WriteLogLine(TZrLogLevel::llError, aMessage); }
  void FatalError(std::string_view aMessage) { WriteLogLine(TZrLogLevel::llFatalError, aMessage); }

  // Formatting forms (fmt syntax); nothing is formatted when the level is filtered out.
  template <typename A, typename... Args>
  void Debug(fmt::format_string<A, Args...> aFormat, A&& a, Args&&... aArgs) {
    Formatted(TZrLogLevel::llDebug, aFormat, std::forward<A>(a), std::forward<Args>(aArgs)...);
  }
  template <typename A, typename... Args>
  void Info(fmt::format_string<A, Args...> aFormat, A&& a, Args&&... aArgs) {
    Formatted(TZrLogLevel::llInfo, aFormat, std::forward<A>(a), std::forward<Args>(aArgs)...);
  }
  template <typename A, typename... Args>
  void Warning(fmt::format_string<A, Args...> aFormat, A&& a, Args&&... aArgs) {
    Formatted(TZrLogLevel::llWarning, aFormat, std::forward<A>(a), std::forward<Args>(aArgs)...);
  }
  template <typename A, typename... Args>
  void Error(fmt::format_string<A, Args...> aFormat, A&& a, Args&&... aArgs) {
    Formatted(TZrLogLevel::llError, aFormat, std::forward<A>(a), std::forward<Args>(aArgs)...);
  }
  template <typename A, typename... Args>
  void FatalError(fmt::format_string<A, Args...> aFormat, A&& a, Args&&... aArgs) {
    Formatted(TZrLogLevel::llFatalError, aFormat, std::forward<A>(a), std::forward<Args>(aArgs)...);
  }

  // Hands the bare message to every output with the level: no filter, no line prefix.
  void Print(std::string_view aMessage, TZrLogLevel aLevel);

  // The line prefix for a level at this moment on the calling thread: "yyyy-mm-dd hh:nn:ss LEVEL[TID]: ".
  static std::string FormatPrefix(TZrLogLevel aLevel);

 private:
  template <typename... Args>
  void Formatted(TZrLogLevel aLevel, fmt::format_string<Args...> aFormat, Args&&... aArgs) {
    if (!IsEnabled(aLevel)) return;
    WriteLogLine(aLevel, fmt::format(aFormat, std::forward<Args>(aArgs)...));
  }
  void WriteLogLine(TZrLogLevel aLevel, std::string_view aMessage);
  // Calls one output; an output that raises is reported to the debug sink, never to the caller.
  void CallOutput(std::size_t aIndex, const std::string& aText, TZrLogLevel aLevel);

  std::vector<std::unique_ptr<TZrLogOutput>> theOutputs;
  std::vector<bool> theOutputFailing;  // per output: its last call raised
  std::atomic<TZrLogLevel> theLogLevel{TZrLogLevel::llWarning};
  mutable TZrCriticalSection theLock;
};
