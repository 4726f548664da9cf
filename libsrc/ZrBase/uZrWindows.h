// System helpers at class level: language-id arithmetic, the user's and the computer's names and ids, and the
// deletion of a whole settings key tree. Each reports through an optional TZrError: zreOK on success, the
// errno value (zreWindows) on failure.
#pragma once

#include <cstdint>
#include <string>

#include "uZrError.h"

class TZrRegistry;

class TZrWindows {
 public:
  static constexpr uint16_t PRIMARYLANGID(uint16_t aLgid) { return aLgid & 0x3FF; }
  static constexpr uint16_t SUBLANGID(uint16_t aLgid) { return (aLgid >> 10) & 0x3F; }
  static constexpr uint16_t MAKELANGID(uint16_t aPrimaryLanguage, uint16_t aSubLanguage) {
    return static_cast<uint16_t>((aSubLanguage << 10) | aPrimaryLanguage);
  }

  // Deletes the key with all its sub keys and values. aSubKey is a path from the registry's root key (a
  // leading "\" is allowed), whatever key is current. Fails (ENOENT) when the key does not exist, (EACCES)
  // when the registry object is read-only or the key is the root, (EIO) when the store cannot be written.
  static bool SHDeleteKey(TZrRegistry& aKey, const std::string& aSubKey, TZrError* aError = nullptr);

  // "<computer name>\<user name>" of the effective user, at most 512 characters; empty on failure.
  static std::string GetUserName(TZrError* aError = nullptr);
  // A stable id of the effective user on this machine, in the usual GUID text form with braces:
  // "{XXXXXXXX-XXXX-8XXX-XXXX-XXXXXXXXXXXX}", made from the SHA-256 of the machine id (/etc/machine-id,
  // else /var/lib/dbus/machine-id) and the user id, so the machine id itself is not disclosed. On failure
  // empty; aError is zreFailed when the machine id is empty, else the errno of reading it.
  static std::string GetUserGUID(TZrError* aError = nullptr);
  // The host name, at most 512 characters; empty on failure.
  static std::string GetComputerName(TZrError* aError = nullptr);
};
