// Configuration loader: any bytes either load into a configuration of the defaults or raise one of the system's
// exceptions, as a -c file or a job's "config" would; the statistics reader takes the same bytes the same way.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "Settings/uTryConfigs.h"
#include "uNxConfigLoader.h"
#include "uNxGlobalConfig.h"
#include "uZrExceptions.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A fixed dynamic method switch: a new try would otherwise measure the machine.
  TTryConfig::SetDynMethodSwitchOverride(1.5);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  const std::string lText(reinterpret_cast<const char*>(aData), aSize);
  for (const bool lStatsOnly : {false, true}) {
    TNxGlobalConfig lConfig("");
    lConfig.SetDefaults();
    std::istringstream lStream(lText);
    try {
      if (lStatsOnly)
        TNxConfigLoader::LoadStats(lStream, lConfig);
      else
        TNxConfigLoader::Load(lStream, lConfig, {cpConfig, cpPaths, cpProfiles, cpInternals});
    } catch (const Exception&) {
    }
  }
  return 0;
}
