// The engine service's settings as the configurator edits them and the service's start wrapper reads them: the
// values of the program's versioned key in the application's settings store.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "uZrRegistry.h"

// How the engine is installed ("Mode"); only the service setup writes it.
enum class TNxcMode { nmNone, nmStandalone, nmService };

struct TNxcSettings {
  TNxcMode theMode = TNxcMode::nmNone;
  std::string theConfigPath;
  int32_t thePort = 8080;
  std::string theCertPath;
  std::string theKeyPath;

  bool UsesTls() const { return !theCertPath.empty() && !theKeyPath.empty(); }
};

// The settings key below which each "major.minor" version has its own key.
inline constexpr const char* NxcBaseKey = "\\SOFTWARE\\Brisold\\OrlentEngine";

// The version whose key is read and written: "major.minor" with the numbers compared for the fall-back.
struct TNxcVersion {
  std::string theBase;
  uint16_t theMajor = 0;
  uint16_t theMinor = 0;
};

// The running program's version.
TNxcVersion NxcOwnVersion();

TNxcMode NxcModeFromText(const std::string& aText);

// The settings of the running version's key, else of the newest older version's; nothing when neither exists.
// A value that is missing or of another type reads as its default.
std::optional<TNxcSettings> NxcLoadSettings(std::shared_ptr<IZrKeyStore> aStore, const TNxcVersion& aVersion);

// Writes "ConfigPath", "Port", "SSL Certificate Path" and "SSL Key Path" (never "Mode") to the running version's
// key, created when missing. Raises ERegistryException with the reason when the store cannot take them.
void NxcSaveSettings(std::shared_ptr<IZrKeyStore> aStore, const TNxcVersion& aVersion, const TNxcSettings& aSettings);

// Marks the engine as installed as a service: "Mode" = "service" in the running version's key.
void NxcWriteServiceMode(std::shared_ptr<IZrKeyStore> aStore, const TNxcVersion& aVersion);
