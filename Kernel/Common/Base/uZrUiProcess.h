// The process-wide progress bracket of a long preparation: begun with a step count, advanced step by step, ended;
// one at a time. Class-level state, used from the thread that owns the optimisation.
#pragma once

#include <cstdint>
#include <string>

class TZrUiProcess {
 public:
  TZrUiProcess() = delete;

  // Exception "Another process is already started." when one is running.
  static void BeginProcess(const std::string& aCaption, const std::string& aText, std::int32_t aSteps);
  // Exception "No process is started." when none is running.
  static void EndProcess();
  static bool InProgress();
  // Steps done so far and the step count of the running process (0 without one).
  static std::int32_t Progress();
  static std::int32_t Steps();
  // Advances the running process by one step (nothing without one).
  static void IncProgress();
  static const std::string& Caption();
  static const std::string& Text();
};
