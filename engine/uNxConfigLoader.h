// The configuration loader of the engine: reads a JSON configuration (the -c file or a server job's "config"
// object) into the global configuration, in the key set of its format version, for the groups a scope selects.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <istream>

#include "Base/uKvEnumInfo.h"
#include "Json/uKvJsonText.h"

class TKvGlobalConfig;

// The groups of a configuration: cpConfig the general settings, cpPaths the folder settings, cpProfiles the
// try configurations, cpInternals the internal tuning settings; cpData selects nothing here.
KV_DECLARE_ENUM(TNxConfigPart, cpData, cpConfig, cpPaths, cpProfiles, cpInternals);

// A set of configuration parts: bit n stands for the part of ordinal n.
class TNxConfigParts {
 public:
  constexpr TNxConfigParts() = default;
  constexpr TNxConfigParts(std::initializer_list<TNxConfigPart> aParts) {
    for (const TNxConfigPart lPart : aParts) theBits = static_cast<std::uint8_t>(theBits | Bit(lPart));
  }
  constexpr bool Contains(TNxConfigPart aPart) const { return (theBits & Bit(aPart)) != 0; }
  friend constexpr bool operator==(TNxConfigParts, TNxConfigParts) = default;

 private:
  static constexpr std::uint8_t Bit(TNxConfigPart aPart) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(aPart));
  }

  std::uint8_t theBits = 0;
};

// Never instantiated. A load overwrites only the settings whose keys are present. Every failure raises an
// exception with its message and stops the load; what was read before it stays changed. After a read that
// succeeded, the registered JSON load validators run with jvkSettings.
//
// Format: "version" (absent: 1) selects the key set. Version 1 has capitalised keys mostly at the top level
// ("TryConfigs", "Config", "ProxyHost"); version 2 and later camelCase keys in groups ("profiles", "config",
// "internals"), with "defaultUnits" giving the units of plain numbers; version 3 renames the try limits.
// Loads on different threads do not disturb one another (each keeps its version and units to itself), but
// two loads into one configuration at once are not allowed.
class TNxConfigLoader {
 public:
  TNxConfigLoader() = delete;

  // aData must be a JSON object. Returns true.
  static bool Load(const TKvJson& aData, TKvGlobalConfig& aSettings, TNxConfigParts aScope);
  // Reads the rest of aStream as UTF-8 JSON text and loads it. Raises "Configuration stream size is outside
  // the supported range." when more than 2147483647 bytes remain, "Configuration must be a valid JSON object."
  // when the text is not JSON or not an object. Returns true.
  static bool Load(std::istream& aStream, TKvGlobalConfig& aSettings, TNxConfigParts aScope);
  // Reads only the session statistics settings ("stats.allowSessionStats", "stats.endpoint"; version 1:
  // "AllowSessionStats") of the JSON text in aStream, whatever the scope of the other groups. Raises as Load.
  static bool LoadStats(std::istream& aStream, TKvGlobalConfig& aSettings);
};
