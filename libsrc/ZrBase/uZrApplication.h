// The process-wide identity of a program: name and id, module file and folder, version, data folder,
// logger, code page, and its versioned settings key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "uZrCodePage.h"
#include "uZrExceptions.h"
#include "uZrLog.h"
#include "uZrRegistry.h"
#include "uZrSystem.h"

ZR_DECLARE_EXCEPTION(EZrApplication, Exception);

struct TZrVersion {
  uint16_t theMajor = 0;
  uint16_t theMinor = 0;
  uint16_t theRelease = 0;
  uint16_t theBuild = 0;
};

class TZrApplication {
 public:
  // The maker's folder name, below the user's data and configuration folders.
  static constexpr const char* MakerName = "Brisold";

  // The version is the program's own (from the build); tests may give another.
  explicit TZrApplication(TZrSystem& aSystem = ZrSystem());
  TZrApplication(TZrSystem& aSystem, const TZrVersion& aVersion);
  ~TZrApplication();
  TZrApplication(const TZrApplication&) = delete;
  TZrApplication& operator=(const TZrApplication&) = delete;

  const std::string& Name() const { return theName; }
  void SetName(const std::string& aName) { theName = aName; }
  const std::string& Id() const { return theId; }
  void SetId(const std::string& aId) { theId = aId; }
  const std::string& AppPath() const { return theAppPath; }
  const std::string& ModuleName() const { return theModuleName; }
  uint16_t VersionMajor() const { return theVersion.theMajor; }
  uint16_t VersionMinor() const { return theVersion.theMinor; }
  uint16_t VersionRelease() const { return theVersion.theRelease; }
  uint16_t VersionBuild() const { return theVersion.theBuild; }
  const std::string& VersionSuffix() const { return theVersionSuffix; }
  void SetVersionSuffix(const std::string& aSuffix) { theVersionSuffix = aSuffix; }
  const std::string& BaseVersion() const { return theBaseVersion; }

  // The data folder "<user data>/Brisold/<Id>/", built and created on first read; raises EZrApplication
  // "Application id is not set!" without an id. Later reads return the kept text.
  std::string DataPath();
  // Whether the data folder exists and a file can be written in it.
  bool DataPathWritable();

  TZrLog& Log() { return *theLog; }
  TZrCodePage& CodePage() { return *theCodePage; }

  // Adds a file output on DataPath + "Log.txt"; raises EZrApplication naming the folder when it cannot be
  // created.
  void LogToFile();
  void LogToConsole();
  void LogToDebugView();

  // Checks that the folder is absolute, creates it and proves that a file can be written there.
  static void EnsureWritableDataDirectory(const std::string& aDirectory);

  // The four version numbers of a program file: this program's own, zeros for any other file.
  void GetProductVersion(const std::string& aFileName, uint16_t& aMajor, uint16_t& aMinor, uint16_t& aRelease,
                         uint16_t& aBuild) const;

  // Opens the program's versioned settings key, falling back to the newest older version that has the sub key
  // and the required value.
  bool OpenAppRootKey(TZrRegistry& aReg, const std::string& aAppBaseRootKey, const std::string& aSubKey,
                      const std::string& aReqValue, std::string& aVersion) const;
  bool OpenAppRootKey(TZrRegistry& aReg, const std::string& aAppBaseRootKey, const std::string& aReqValue,
                      std::string& aVersion) const;
  bool OpenAppRootKey(TZrRegistry& aReg, const std::string& aAppBaseRootKey, std::string& aVersion) const;

  // The settings store of this program: "<user config>/Brisold/<Id>/registry.json" unless replaced.
  std::shared_ptr<IZrKeyStore> KeyStore();
  void SetKeyStore(std::shared_ptr<IZrKeyStore> aStore);

 private:
  TZrSystem& theSystem;
  std::string theName;
  std::string theId;
  std::string theDataPath;
  std::string theAppPath;
  TZrVersion theVersion;
  std::string theVersionSuffix;
  std::string theModuleName;
  std::string theBaseVersion;
  std::unique_ptr<TZrLog> theLog;
  std::unique_ptr<TZrCodePage> theCodePage;
  std::shared_ptr<IZrKeyStore> theKeyStore;
  std::mutex theLock;  // guards the values built on first use
};

// The process's one application object, created on first use.
TZrApplication& ZrApplication();
