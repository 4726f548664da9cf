// The engine's global configuration: the kernel's settings bound to one configuration file, filled with the
// defaults, read from that file and given the default tries when the file defines none.
#pragma once

#include <string>

#include "Settings/uKvGlobalConfig.h"

class TNxGlobalConfig : public TKvGlobalConfig {
 public:
  explicit TNxGlobalConfig(std::string aConfigPath);

  // Stores the defaults, then reads the paths, profiles and internals of the file (the general groups are not
  // read). An empty path or a missing file logs a warning and keeps the defaults. When no try is then defined,
  // the default tries are added. Failures of the file raise with the loader's message.
  void ReadGlobalConfig() override;
  // Does nothing: the engine never writes its configuration.
  void WriteGlobalConfig() override {}
  // Replaces the list with the eleven default tries, of which only "ai" is active.
  void AddDefaultTryConfigs(TTryConfigs& aTryConfigs) override;

  const std::string& ConfigPath() const { return theConfigPath; }

 private:
  std::string theConfigPath;
};
