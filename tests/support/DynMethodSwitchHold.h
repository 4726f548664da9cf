// Sets the default DynMethodSwitch of new tries for one scope and puts back the override that was in force, so
// that a test does not change what the tests after it see.
#pragma once

#include <optional>

#include "Settings/uTryConfigs.h"

class TDynMethodSwitchHold {
 public:
  explicit TDynMethodSwitchHold(std::optional<double> aSeconds) : thePrevious(TTryConfig::DynMethodSwitchOverride()) {
    TTryConfig::SetDynMethodSwitchOverride(aSeconds);
  }
  ~TDynMethodSwitchHold() { TTryConfig::SetDynMethodSwitchOverride(thePrevious); }
  TDynMethodSwitchHold(const TDynMethodSwitchHold&) = delete;
  TDynMethodSwitchHold& operator=(const TDynMethodSwitchHold&) = delete;

 private:
  std::optional<double> thePrevious;
};
