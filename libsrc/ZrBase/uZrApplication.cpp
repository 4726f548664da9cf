/*
 * Gathers what identifies the running program and derives its places on disk and in the settings
 * from that. The constructor fixes the paths and the version; the data folder and the key store
 * are built on first use under theLock and need the id set beforehand. The log methods add outputs
 * to the one logger, with LogToFile going through DataPath. OpenAppRootKey finds settings by
 * version and falls back to older ones.
 */
#include "uZrApplication.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <random>
#include <system_error>

#include <fmt/format.h>

#include "ZrVersion.h"
#include "uZrLogConsoleOutput.h"
#include "uZrLogDebugViewOutput.h"
#include "uZrLogFileOutput.h"

namespace fs = std::filesystem;

namespace {

std::string ReadExePath() {
  std::error_code ec;
  // The error-code form does not throw for a failed read; the caller then gets an empty path.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

// The file of the module this code is linked into: the program, or the shared library that carries it.
std::string ReadModulePath() {
  Dl_info info{};
  // dladdr looks up this function's own address, which names the loaded object that contains it.
  if (dladdr(reinterpret_cast<void*>(&ReadModulePath), &info) != 0 && info.dli_fname != nullptr) {
    // RTLD_NOLOAD returns a handle only for an object already loaded, so nothing new is brought
    // in. Comparing it with the handle of the main program tells a shared library from the program
    // itself.
    void* self = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    void* program = dlopen(nullptr, RTLD_LAZY);
    const bool inProgram = self == nullptr || self == program;
    // Each successful dlopen adds a reference, so both handles are given back; only the comparison
    // result is used afterwards.
    if (self != nullptr) dlclose(self);
    if (program != nullptr) dlclose(program);
    if (!inProgram) {
      std::error_code ec;
      // The loader may report a relative name or a link, so it is resolved to a full path; if that
      // fails, the reported name is used.
      fs::path full = fs::canonical(info.dli_fname, ec);
      return ec ? std::string(info.dli_fname) : full.string();
    }
  }
  return ReadExePath();
}

std::string FolderOf(const std::string& aFileName) {
  // The slash is kept so that a file name can be appended directly: "/opt/x/app" gives "/opt/x/".
  // A name without a slash gives an empty folder.
  const auto slash = aFileName.rfind('/');
  return slash == std::string::npos ? std::string() : aFileName.substr(0, slash + 1);
}

std::string NewGuidText() {
  std::random_device device;
  // The distribution uses unsigned because the standard does not allow character types there.
  std::uniform_int_distribution<unsigned> byte(0, 255);
  unsigned char b[16];
  for (auto& x : b) x = static_cast<unsigned char>(byte(device));
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return fmt::format(
      "{{{:02X}{:02X}{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}}}", b[0],
      b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

// "major.minor" split at the first point; false when either part is not a whole number.
bool ParseVersionName(const std::string& aName, int& aMajor, int& aMinor) {
  const auto dot = aName.find('.');
  if (dot == std::string::npos) return false;
  auto whole = [](std::string_view aText, int& aValue) {
    if (aText.empty()) return false;
    auto [end, ec] = std::from_chars(aText.data(), aText.data() + aText.size(), aValue);
    // The number must use up its whole part: "7.10" gives 7 and 10, while "7.2.1" fails because
    // ".1" is left over.
    return ec == std::errc() && end == aText.data() + aText.size();
  };
  return whole(std::string_view(aName).substr(0, dot), aMajor) &&
         whole(std::string_view(aName).substr(dot + 1), aMinor);
}

}  // namespace

TZrApplication::TZrApplication(TZrSystem& aSystem)
    : TZrApplication(aSystem, TZrVersion{ZR_VERSION_MAJOR, ZR_VERSION_MINOR, ZR_VERSION_RELEASE, ZR_VERSION_BUILD}) {}

// The base version holds only major and minor, so releases and builds of one minor version share a
// settings key.
TZrApplication::TZrApplication(TZrSystem& aSystem, const TZrVersion& aVersion)
    : theSystem(aSystem),
      theAppPath(FolderOf(ReadExePath())),
      theVersion(aVersion),
      theModuleName(ReadModulePath()),
      theBaseVersion(fmt::format("{}.{}", aVersion.theMajor, aVersion.theMinor)),
      theLog(std::make_unique<TZrLog>()),
      theCodePage(std::make_unique<TZrCodePage>()) {}

TZrApplication::~TZrApplication() = default;

std::string TZrApplication::DataPath() {
  std::lock_guard guard(theLock);
  // The path is kept after the first call, so a later SetId does not move the data folder.
  if (theDataPath.empty()) {
    if (theId.empty()) throw EZrApplication("Application id is not set!");
    std::string path = theSystem.AppDataPath() + MakerName + "/" + theId + "/";
    std::error_code ec;
    fs::create_directories(path, ec);  // a failure shows in DataPathWritable and LogToFile
    theDataPath = path;
  }
  return theDataPath;
}

bool TZrApplication::DataPathWritable() {
  try {
    // DataPath has released the lock by the time the probe runs. A missing id raises there and is
    // reported as false, like an unwritable folder.
    EnsureWritableDataDirectory(DataPath());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TZrApplication::LogToFile() {
  const std::string path = DataPath();
  if (path.empty()) throw EZrApplication("Application data path not set!");
  std::error_code ec;
  // DataPath creates the folder only on its first call, so one removed since then is created again
  // here.
  if (!fs::is_directory(path, ec)) {
    fs::create_directories(path, ec);
    if (!fs::is_directory(path, ec))
      throw EZrApplication(fmt::format("Cannot create application data directory: {}", path));
  }
  theLog->AddOutput(std::make_unique<TZrLogFileOutput>(path + "Log.txt"));
}

void TZrApplication::LogToConsole() { theLog->AddOutput(std::make_unique<TZrLogConsoleOutput>()); }

void TZrApplication::LogToDebugView() { theLog->AddOutput(std::make_unique<TZrLogDebugViewOutput>()); }

void TZrApplication::EnsureWritableDataDirectory(const std::string& aDirectory) {
  // The system calls below take C strings, which end at the first zero byte, so a different folder
  // from the one named would be tested.
  if (aDirectory.find('\0') != std::string::npos) throw EArgumentException("Illegal characters in path.");
  if (aDirectory.empty() || aDirectory.front() != '/')
    throw EZrApplication(fmt::format("Application data directory must be absolute: {}", aDirectory));
  std::error_code ec;
  fs::create_directories(aDirectory, ec);
  // Success is judged by the folder being there, not by the result of the creation.
  if (!fs::is_directory(aDirectory, ec))
    throw EZrApplication(fmt::format("Cannot create application data directory: {}", aDirectory));

  const std::string probe = (fs::path(aDirectory) / (".write-check-" + NewGuidText())).string();
  // O_EXCL makes the open fail if the name exists, so the probe cannot overwrite a file. The
  // random name keeps simultaneous checks apart.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) RaiseLastOSError();
  // Closes and deletes the probe on every way out, including the exceptions raised below.
  struct Closer {
    int theFd;
    const std::string& theName;
    ~Closer() {
      ::close(theFd);
      ::unlink(theName.c_str());
    }
  } closer{fd, probe};
  const char zero = 0;
  // A file can often be created on a full disk, so one byte is written to show that data fits too.
  const ssize_t written = ::write(fd, &zero, 1);
  if (written < 0) RaiseLastOSError();
  if (written < 1) throw EZrApplication("Incomplete application data write probe");
}

void TZrApplication::GetProductVersion(const std::string& aFileName, uint16_t& aMajor, uint16_t& aMinor,
                                       uint16_t& aRelease, uint16_t& aBuild) const {
  aMajor = aMinor = aRelease = aBuild = 0;
  std::error_code ec;
  // Equal text is accepted without touching the disk; otherwise equivalent recognises another
  // spelling or a link to the same file. With the error code, a missing file yields zeros instead
  // of an exception.
  if (aFileName == theModuleName || (!aFileName.empty() && fs::equivalent(aFileName, theModuleName, ec))) {
    aMajor = theVersion.theMajor;
    aMinor = theVersion.theMinor;
    aRelease = theVersion.theRelease;
    aBuild = theVersion.theBuild;
  }
}

bool TZrApplication::OpenAppRootKey(TZrRegistry& aReg, const std::string& aAppBaseRootKey, const std::string& aSubKey,
                                    const std::string& aReqValue, std::string& aVersion) const {
  // Set before any key is opened, so a false result still hands back the program's own base
  // version.
  aVersion = theBaseVersion;
  bool result = false;
  if (!aReg.OpenKey(aAppBaseRootKey, false)) return false;

  // The separator belongs to the suffix, so a version name plus the suffix is right with or
  // without a sub key.
  const std::string sub = aSubKey.empty() ? std::string() : "\\" + aSubKey;
  if (aReg.OpenKey(theBaseVersion + sub, false) && (aReqValue.empty() || aReg.ValueExists(aReqValue))) {
    result = true;
  } else {
    // The attempt above may have left another key open, so the base key is opened again before its
    // names are read. The loop does the same after each try.
    aReg.OpenKey(aAppBaseRootKey, false);
    std::vector<std::string> names = aReg.GetKeyNames();
    std::sort(names.begin(), names.end());
    int bestMajor = 0;
    int bestMinor = 0;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      const std::string& name = *it;
      const bool usable = (sub.empty() || aReg.KeyExists(name + sub)) && aReg.OpenKey(name + sub, false) &&
                          (aReqValue.empty() || aReg.ValueExists(aReqValue));
      aReg.OpenKey(aAppBaseRootKey, false);
      int major = 0;
      int minor = 0;
      if (!usable || !ParseVersionName(name, major, minor)) continue;
      const auto candidate = std::make_pair(major, minor);
      // Versions compare as number pairs and must lie below the program's own. With own version
      // 8.1 and keys 7.10, 7.9 and 9.0, text order visits 9.0 first and it is rejected; 7.9 is
      // taken, then replaced by 7.10 since 10 exceeds 9.
      if (candidate < std::make_pair<int, int>(theVersion.theMajor, theVersion.theMinor) &&
          candidate > std::make_pair(bestMajor, bestMinor)) {
        bestMajor = major;
        bestMinor = minor;
        aVersion = name;
        result = true;
      }
    }
  }
  // The search ends on the base key, so the chosen key is opened by its full path and left open
  // for the caller.
  if (result) aReg.OpenKey(aAppBaseRootKey + "\\" + aVersion + sub, false);
  return result;
}

bool TZrApplication::OpenAppRootKey(TZrRegistry& aReg, const std::string& aAppBaseRootKey, const std::string& aReqValue,
                                    std::string& aVersion) const {
  return OpenAppRootKey(aReg, aAppBaseRootKey, std::string(), aReqValue, aVersion);
}

bool TZrApplication::OpenAppRootKey(TZrRegistry& aReg, const std::string& aAppBaseRootKey,
                                    std::string& aVersion) const {
  return OpenAppRootKey(aReg, aAppBaseRootKey, std::string(), std::string(), aVersion);
}

std::shared_ptr<IZrKeyStore> TZrApplication::KeyStore() {
  std::lock_guard guard(theLock);
  // A store put in by SetKeyStore is returned as it is and needs no id. After SetKeyStore with
  // null, the next call creates the file store again.
  if (!theKeyStore) {
    if (theId.empty()) throw EZrApplication("Application id is not set!");
    theKeyStore = ZrCreateFileKeyStore(theSystem.ConfigPath() + MakerName + "/" + theId + "/registry.json");
  }
  return theKeyStore;
}

void TZrApplication::SetKeyStore(std::shared_ptr<IZrKeyStore> aStore) {
  std::lock_guard guard(theLock);
  theKeyStore = std::move(aStore);
}

TZrApplication& ZrApplication() {
  // A local static is constructed once, even when several threads make the first call together.
  static TZrApplication application(ZrSystem());
  return application;
}
