// The engine's command line in service mode, built from the stored settings, and the user unit that runs it.
#pragma once

#include <string>
#include <vector>

#include "uNxcSettings.h"

// "-s -q -p PORT", then "-c PATH" when a default configuration is set, then "-cert PATH -key PATH" only when both
// files are set (the engine refuses one without the other).
std::vector<std::string> NxcServiceArguments(const TNxcSettings& aSettings);

// The arguments joined by blanks for people to read; an argument with a blank, quote or backslash is quoted.
std::string NxcJoinCommandLine(const std::vector<std::string>& aArguments);

// The systemd user unit that starts the engine through the wrapper program aWrapperPath.
inline constexpr const char* NxcUnitName = "orlent-engine.service";
std::string NxcUnitText(const std::string& aWrapperPath);
