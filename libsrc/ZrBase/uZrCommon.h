// Types shared by the units of the base library.
#pragma once

#include <array>
#include <string_view>

// Log levels, most severe first: a message is written when its level is at or before the logger's.
enum class TZrLogLevel : unsigned char { llFatalError, llError, llWarning, llInfo, llDebug };

inline constexpr std::array<std::string_view, 5> ZrLogLevelTexts = {"FATAL ERROR", "ERROR", "WARNING", "INFO", "DEBUG"};

constexpr std::string_view ZrLogLevelText(TZrLogLevel aLevel) { return ZrLogLevelTexts[static_cast<unsigned>(aLevel)]; }
