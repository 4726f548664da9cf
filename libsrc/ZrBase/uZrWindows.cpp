#include "uZrWindows.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "uZrRegistry.h"

namespace {

constexpr size_t MaxNameLength = 512;

bool Fail(TZrError* aError, int aErrCode) {
  if (aError != nullptr) aError->SetWindowsError(aErrCode);
  return false;
}

std::string FailedText(TZrError* aError, int aErrCode) {
  Fail(aError, aErrCode);
  return {};
}

bool Succeed(TZrError* aError) {
  if (aError != nullptr) aError->SetOK();
  return true;
}

std::string Cut(std::string aText) {
  if (aText.size() > MaxNameLength) aText.resize(MaxNameLength);
  return aText;
}

bool HostName(std::string& aName, int& aErrCode) {
  std::array<char, 256> buffer{};  // HOST_NAME_MAX is 64 on Linux
  if (gethostname(buffer.data(), buffer.size() - 1) != 0) {
    aErrCode = errno;
    return false;
  }
  aName = buffer.data();
  return true;
}

// The first line of the machine id file; false with the errno when neither file can be read.
bool MachineId(std::string& aId, int& aErrCode) {
  aErrCode = ENOENT;
  for (const char* fileName : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream file(fileName);
    if (!file) {
      aErrCode = errno != 0 ? errno : ENOENT;
      continue;
    }
    std::getline(file, aId);
    while (!aId.empty() && (aId.back() == '\r' || aId.back() == ' ' || aId.back() == '\t')) aId.pop_back();
    return true;
  }
  return false;
}

}  // namespace

bool TZrWindows::SHDeleteKey(TZrRegistry& aKey, const std::string& aSubKey, TZrError* aError) {
  std::string path = aSubKey;
  while (!path.empty() && path.front() == '\\') path.erase(0, 1);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  if (aKey.ReadOnly() || path.empty()) return Fail(aError, EACCES);
  IZrKeyStore& store = aKey.Store();
  if (!store.KeyExists(path)) return Fail(aError, ENOENT);
  if (!store.DeleteKey(path)) return Fail(aError, store.KeyExists(path) ? EIO : ENOENT);
  return Succeed(aError);
}

std::string TZrWindows::GetUserName(TZrError* aError) {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  int result;
  while ((result = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (result != 0) return FailedText(aError, result);
  if (found == nullptr) return FailedText(aError, ENOENT);  // no entry for this user id
  std::string host;
  int errCode = 0;
  if (!HostName(host, errCode)) return FailedText(aError, errCode);
  Succeed(aError);
  return Cut(host + "\\" + found->pw_name);
}

std::string TZrWindows::GetUserGUID(TZrError* aError) {
  std::string machineId;
  int errCode = 0;
  if (!MachineId(machineId, errCode)) return FailedText(aError, errCode);
  if (machineId.empty()) {
    if (aError != nullptr) aError->SetError(zreFailed);
    return {};
  }
  const std::string input = machineId + ":" + std::to_string(geteuid());
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 || length < 16) {
    if (aError != nullptr) aError->SetError(zreFailed);
    return {};
  }
  // Mark the 128 bits as a name-based id of our own making (version 8, variant 10).
  digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x80);
  digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);
  std::string text = "{";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += fmt::format("{:02X}", digest[i]);
  }
  text += '}';
  Succeed(aError);
  return text;
}

std::string TZrWindows::GetComputerName(TZrError* aError) {
  std::string host;
  int errCode = 0;
  if (!HostName(host, errCode)) return FailedText(aError, errCode);
  Succeed(aError);
  return Cut(host);
}
