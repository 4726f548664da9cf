// Versioned settings access in the manner of a registry: a tree of keys holding named, typed values,
// kept by a key store (a JSON file per application, or memory for tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "uZrExceptions.h"

ZR_DECLARE_EXCEPTION(ERegistryException, Exception);

enum class TZrValueKind { vkInteger, vkInt64, vkFloat, vkString, vkBinary };

struct TZrKeyValue {
  TZrValueKind theKind = TZrValueKind::vkString;
  int64_t theInteger = 0;  // vkInteger (32-bit range) and vkInt64
  double theFloat = 0.0;
  std::string theText;
  std::vector<uint8_t> theBinary;
};

// The storage behind TZrRegistry. Key paths are names joined by "\" without a leading or trailing "\";
// the empty path is the root. Names compare without regard to ASCII letter case and keep their case.
class IZrKeyStore {
 public:
  virtual ~IZrKeyStore() = default;
  virtual bool KeyExists(const std::string& aPath) = 0;
  // Creates the key and its missing parents; false when it cannot be stored.
  virtual bool CreateKey(const std::string& aPath) = 0;
  // Deletes the key with all its sub keys and values; false when it does not exist or cannot be stored.
  virtual bool DeleteKey(const std::string& aPath) = 0;
  virtual std::vector<std::string> SubKeyNames(const std::string& aPath) = 0;
  virtual std::vector<std::string> ValueNames(const std::string& aPath) = 0;
  virtual std::optional<TZrKeyValue> ReadValue(const std::string& aPath, const std::string& aName) = 0;
  // False when the key does not exist or the value cannot be stored.
  virtual bool WriteValue(const std::string& aPath, const std::string& aName, const TZrKeyValue& aValue) = 0;
  virtual bool DeleteValue(const std::string& aPath, const std::string& aName) = 0;
  // Why the store's file could not be read the last time it was (the defaults stood in for it), or empty.
  virtual std::string LoadFault() { return {}; }
};

std::shared_ptr<IZrKeyStore> ZrCreateMemoryKeyStore();
// A JSON file; every change is written through a temporary file and a rename, under a lock file, so that a
// crash or a second process never leaves a torn file. A missing file is an empty tree; so is a file that is no
// regular file, is above aMaxSize bytes, nests deeper than aMaxDepth levels or is no store of keys: that one is
// logged, told by LoadFault and kept aside as "<file>.bad" at once (or when the next change is written).
inline constexpr std::size_t ZrMaxKeyStoreFileSize = 16u * 1024u * 1024u;
inline constexpr int ZrMaxKeyStoreDepth = 200;
std::shared_ptr<IZrKeyStore> ZrCreateFileKeyStore(const std::string& aFileName,
                                                  std::size_t aMaxSize = ZrMaxKeyStoreFileSize,
                                                  int aMaxDepth = ZrMaxKeyStoreDepth);

class TZrRegistry {
 public:
  explicit TZrRegistry(std::shared_ptr<IZrKeyStore> aStore, bool aReadOnly = false);

  // The current key's path ("" is the root key).
  const std::string& CurrentPath() const { return theCurrentPath; }
  bool ReadOnly() const { return theReadOnly; }

  // A key beginning with "\" is taken from the root, any other relative to the current key.
  // On failure the current key stays as it was. A read-only registry object never creates keys.
  bool OpenKey(const std::string& aKey, bool aCanCreate);
  // Switches the registry object to read-only for good (as its access mask would), then opens the key.
  bool OpenKeyReadOnly(const std::string& aKey);
  void CloseKey();  // back to the root key
  bool KeyExists(const std::string& aKey);
  bool ValueExists(const std::string& aName);
  std::vector<std::string> GetKeyNames();
  std::vector<std::string> GetValueNames();
  // Both delete with all sub keys and values; false when it does not exist, is the root key or the registry
  // object is read-only.
  bool DeleteKey(const std::string& aKey);
  bool DeleteValue(const std::string& aName);

  // Strict reads: raise ERegistryException when the value is missing ("Failed to get data for 'Port'") or of
  // another type ("Invalid data type for 'Port'"). A Boolean is an integer value, true when not 0.
  int32_t ReadInteger(const std::string& aName);
  int64_t ReadInt64(const std::string& aName);
  double ReadFloat(const std::string& aName);
  bool ReadBool(const std::string& aName);
  std::string ReadString(const std::string& aName);
  std::vector<uint8_t> ReadBinaryData(const std::string& aName);
  // Writes raise ERegistryException ("Failed to set data for 'Port'") when the registry object is read-only,
  // the current key no longer exists or the value cannot be stored. WriteBool stores the integer 0 or 1.
  void WriteInteger(const std::string& aName, int32_t aValue);
  void WriteInt64(const std::string& aName, int64_t aValue);
  void WriteFloat(const std::string& aName, double aValue);
  void WriteBool(const std::string& aName, bool aValue);
  void WriteString(const std::string& aName, const std::string& aValue);
  void WriteBinaryData(const std::string& aName, const std::vector<uint8_t>& aValue);

  // Reads that fall back to the default and never raise.
  int32_t ReadIntegerDef(const std::string& aKey, int32_t aDefault);
  double ReadFloatDef(const std::string& aKey, double aDefault);
  bool ReadBoolDef(const std::string& aKey, bool aDefault);
  std::string ReadStringDef(const std::string& aKey, const std::string& aDefault);
  int64_t ReadInt64Def(const std::string& aKey, int64_t aDefault);

  // Deletes the key with its whole tree (see DeleteKey for the failures); a key beginning with "\" is taken
  // from the root even when another key is current.
  bool DeleteTree(const std::string& aKey);

  // Opens the program's versioned key under aAppBaseRootKey: its own sub key named by aBaseVersion
  // ("major.minor"), else the newest sub key "major.minor" older than (aVersionMajor, aVersionMinor), compared
  // by number; aVersion tells which. Sub key names without a point are skipped; a name with a point whose
  // parts are not integers raises EConvertError. False when no such key exists (the base key is then
  // current). Note: when aAppBaseRootKey itself does not exist the result is TRUE, aVersion is aBaseVersion
  // and the current key is left as it was, so that callers go on to read their defaults.
  // The first form uses the application object's version.
  bool OpenAppRootKey(const std::string& aAppBaseRootKey, std::string& aVersion);
  bool OpenAppRootKey(const std::string& aAppBaseRootKey, std::string& aVersion, const std::string& aBaseVersion,
                      uint16_t aVersionMajor, uint16_t aVersionMinor);

  IZrKeyStore& Store() const { return *theStore; }

 private:
  std::string Resolve(const std::string& aKey) const;
  std::optional<TZrKeyValue> Find(const std::string& aName);
  void Write(const std::string& aName, const TZrKeyValue& aValue);

  std::shared_ptr<IZrKeyStore> theStore;
  bool theReadOnly;
  std::string theCurrentPath;
};
