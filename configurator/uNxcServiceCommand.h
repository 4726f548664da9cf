// The engine's command line in service mode, built from the stored settings, and the user unit that runs it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "uNxcSettings.h"

// "-s -q -p PORT", then "-c PATH" when a default configuration is set, then "-cert PATH -key PATH" only when both
// files are set (the engine refuses one without the other).
std::vector<std::string> NxcServiceArguments(const TNxcSettings& aSettings);

// The arguments joined by blanks for people to read; an argument with a blank, quote or backslash is quoted.
std::string NxcJoinCommandLine(const std::vector<std::string>& aArguments);

// The systemd user unit that starts the engine through the wrapper program aWrapperPath, written as one quoted
// word of systemd's command line (so that a blank, quote or "%" in the folder stays part of the path).
inline constexpr const char* NxcUnitName = "orlent-engine.service";
std::string NxcUnitText(const std::string& aWrapperPath);

// aText as the double-quoted program word of a systemd command line: '\\' and '"' escaped by a backslash,
// control characters as C escapes and "%" doubled (no specifier); "$" stays, as systemd expands variables in the
// arguments only.
std::string NxcSystemdQuote(const std::string& aText);
// The words of the unit's "ExecStart=" line as systemd reads them (quotes, backslash escapes, "%%", and "$$" in
// the arguments); nothing when the unit has no such line or the line holds what NxcSystemdQuote never writes (a
// specifier, a variable, an unknown escape, an open quote).
std::optional<std::vector<std::string>> NxcUnitExecStart(const std::string& aUnitText);
