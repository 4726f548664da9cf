// Configurations that tests install as the process's global configuration while they live.
#pragma once

#include "Settings/uKvGlobalConfig.h"

namespace KvConfigTest {

// The defaults, installed as the process's configuration for its lifetime; the configuration installed before comes
// back when it goes. Nothing is read or written.
class TInstalledConfig : public TKvGlobalConfig {
 public:
  TInstalledConfig() : thePrevious(KvGlobalConfig()) {
    SetDefaults();
    SetKvGlobalConfig(this);
  }
  ~TInstalledConfig() override { SetKvGlobalConfig(thePrevious); }
  void ReadGlobalConfig() override {}
  void WriteGlobalConfig() override {}
  void AddDefaultTryConfigs(TTryConfigs&) override {}

 private:
  TKvGlobalConfig* thePrevious;
};

// A configuration as constructed (no defaults set), installed for its lifetime; none is installed after it.
class TBareConfig : public TKvGlobalConfig {
 public:
  TBareConfig() { SetKvGlobalConfig(this); }
  ~TBareConfig() override { SetKvGlobalConfig(nullptr); }
  void ReadGlobalConfig() override {}
  void WriteGlobalConfig() override {}
  void AddDefaultTryConfigs(TTryConfigs&) override {}
};

}  // namespace KvConfigTest
