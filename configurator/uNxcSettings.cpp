/*
 * Reads and writes the engine's settings in the key store, under one key per program version.
 * Loading may fall back to an older version's key, while both writing functions open the running
 * version's key through the same helper. Values loaded from an older key therefore reach the
 * current one with the next save, and the older key keeps its own.
 */
#include "uNxcSettings.h"

#include <fmt/format.h>

#include "ZrVersion.h"

namespace {

std::string VersionKey(const TNxcVersion& aVersion) { return std::string(NxcBaseKey) + "\\" + aVersion.theBase; }

// Returns the registry with the key already open, so callers can write values at once; a key that
// cannot be opened raises instead.
TZrRegistry OpenForWriting(std::shared_ptr<IZrKeyStore> aStore, const TNxcVersion& aVersion) {
  TZrRegistry lRegistry(std::move(aStore));
  if (!lRegistry.OpenKey(VersionKey(aVersion), true))
    throw ERegistryException(fmt::format("Cannot create the settings key {}!", VersionKey(aVersion)));
  return lRegistry;
}

}  // namespace

TNxcVersion NxcOwnVersion() {
  // Major 2 and minor 5 give the base text "2.5", which names the key.
  return {fmt::format("{}.{}", ZR_VERSION_MAJOR, ZR_VERSION_MINOR), ZR_VERSION_MAJOR, ZR_VERSION_MINOR};
}

// The comparison is exact: "Service" with a capital, an empty text or an unknown word gives
// nmNone.
TNxcMode NxcModeFromText(const std::string& aText) {
  if (aText == "standalone") return TNxcMode::nmStandalone;
  if (aText == "service") return TNxcMode::nmService;
  return TNxcMode::nmNone;
}

std::optional<TNxcSettings> NxcLoadSettings(std::shared_ptr<IZrKeyStore> aStore, const TNxcVersion& aVersion) {
  TZrRegistry lRegistry(std::move(aStore), true);
  // The registry's own look-up takes a missing base key for the running version's defaults; here it means no
  // settings at all.
  if (!lRegistry.KeyExists(NxcBaseKey)) return std::nullopt;
  std::string lFound;
  try {
    // The reads below work on the key this call has opened, be it the running version's or an
    // older one.
    if (!lRegistry.OpenAppRootKey(NxcBaseKey, lFound, aVersion.theBase, aVersion.theMajor, aVersion.theMinor))
      return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;  // a version key whose name is no "major.minor" number pair
  }
  TNxcSettings lSettings;
  lSettings.theMode = NxcModeFromText(lRegistry.ReadStringDef("Mode", ""));
  lSettings.theConfigPath = lRegistry.ReadStringDef("ConfigPath", "");
  lSettings.thePort = lRegistry.ReadIntegerDef("Port", 8080);
  lSettings.theCertPath = lRegistry.ReadStringDef("SSL Certificate Path", "");
  lSettings.theKeyPath = lRegistry.ReadStringDef("SSL Key Path", "");
  return lSettings;
}

void NxcSaveSettings(std::shared_ptr<IZrKeyStore> aStore, const TNxcVersion& aVersion, const TNxcSettings& aSettings) {
  TZrRegistry lRegistry = OpenForWriting(std::move(aStore), aVersion);
  // Empty paths are written as well, so that a cleared field replaces the value stored before.
  lRegistry.WriteString("ConfigPath", aSettings.theConfigPath);
  lRegistry.WriteInteger("Port", aSettings.thePort);
  lRegistry.WriteString("SSL Certificate Path", aSettings.theCertPath);
  lRegistry.WriteString("SSL Key Path", aSettings.theKeyPath);
}

void NxcWriteServiceMode(std::shared_ptr<IZrKeyStore> aStore, const TNxcVersion& aVersion) {
  // The temporary registry lives until the end of this statement, long enough for the write.
  OpenForWriting(std::move(aStore), aVersion).WriteString("Mode", "service");
}
