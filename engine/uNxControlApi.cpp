#include "uNxControlApi.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "ZrVersion.h"
#include "uZrApplication.h"
#include "uZrStrings.h"
#include "uZrSystem.h"

extern char** environ;

namespace fs = std::filesystem;

#define NX_TEXT_OF(aValue) #aValue
#define NX_VERSION_TEXT(aMajor, aMinor, aRelease, aBuild) \
  NX_TEXT_OF(aMajor) "." NX_TEXT_OF(aMinor) "." NX_TEXT_OF(aRelease) "." NX_TEXT_OF(aBuild)

// The product version as the program file carries it, so that a controlling program can read it from the file
// without running it (GetVersion).
[[gnu::used]] extern const char cNxProductVersionMark[] = "\nOrlentProductVersion=" NX_VERSION_TEXT(
    ZR_VERSION_MAJOR, ZR_VERSION_MINOR, ZR_VERSION_RELEASE, ZR_VERSION_BUILD) "\n";

namespace {

constexpr std::string_view cVersionKey = "OrlentProductVersion=";
// The program file is searched for its version in blocks of this size.
constexpr std::size_t cVersionScanBlock = 1u << 20;
// What a version mark can take: the key, four numbers of up to five digits with their dots and the line end.
constexpr std::size_t cVersionMarkTail = cVersionKey.size() + 4 * 5 + 3 + 1;

// Looks for a complete version mark in aData. A mark that begins within the last cVersionMarkTail bytes may still
// be cut off by the block's end; it is left for the next block unless aLast says there is none.
bool FindVersionMark(const std::string& aData, bool aLast, std::uint16_t& aMajor, std::uint16_t& aMinor,
                     std::uint16_t& aRelease, std::uint16_t& aBuild) {
  static const std::regex cNumbers(R"(^(\d{1,5})\.(\d{1,5})\.(\d{1,5})\.(\d{1,5})\n)");
  const std::size_t lSearchEnd =
      aLast || aData.size() < cVersionMarkTail ? aData.size() : aData.size() - cVersionMarkTail + 1;
  for (std::size_t lPos = aData.find(cVersionKey); lPos != std::string::npos && lPos < lSearchEnd;
       lPos = aData.find(cVersionKey, lPos + 1)) {
    const std::string lTail = aData.substr(lPos + cVersionKey.size(), 32);
    std::smatch lMatch;
    if (!std::regex_search(lTail, lMatch, cNumbers)) continue;
    std::uint16_t* lParts[] = {&aMajor, &aMinor, &aRelease, &aBuild};
    bool lFits = true;
    for (int i = 0; i < 4; ++i) {
      const unsigned long lValue = std::stoul(lMatch[i + 1].str());
      lFits = lFits && lValue <= 0xFFFF;
      *lParts[i] = static_cast<std::uint16_t>(lValue);
    }
    if (lFits) return true;
  }
  return false;
}

std::string WithSlash(std::string aFolder) {
  if (!aFolder.empty() && aFolder.back() != '/') aFolder += '/';
  return aFolder;
}

// Creates the folder with its parents and keeps it for the user alone.
void PrepareFolder(const std::string& aFolder) {
  std::error_code lError;
  fs::create_directories(aFolder, lError);
  if (lError) throw ENxControlApi(fmt::format("Cannot create the control folder {}: {}", aFolder, lError.message()));
  if (::chmod(aFolder.c_str(), 0700) != 0)
    throw ENxControlApi(
        fmt::format("Cannot restrict access to the control folder {}: {}", aFolder, std::strerror(errno)));
}

std::string ReadEngineFolder(const std::shared_ptr<IZrKeyStore>& aStore) {
  if (!aStore) return {};
  try {
    TZrRegistry lRegistry(aStore, true);
    if (!lRegistry.OpenKeyReadOnly(std::string("\\") + TNxControlApi::EngineKey)) return {};
    if (!lRegistry.ValueExists(TNxControlApi::EnginePathValue)) return {};
    return lRegistry.ReadString(TNxControlApi::EnginePathValue);
  } catch (const std::exception&) {
    // A damaged or unreadable store names no engine.
    return {};
  }
}

bool IsSwitch(const std::string& aParam, std::string_view aName) {
  if (aParam.size() != aName.size() + 1 || (aParam[0] != '-' && aParam[0] != '/')) return false;
  for (std::size_t i = 0; i < aName.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(aParam[i + 1])) != std::tolower(static_cast<unsigned char>(aName[i])))
      return false;
  return true;
}

}  // namespace

bool NxCmdLineHasSwitch(const std::string& aCmdLine, std::string_view aSwitch) {
  for (const std::string& lParam : ZrSplitEscapedParams(aCmdLine))
    if (IsSwitch(lParam, aSwitch)) return true;
  return false;
}

std::string TNxControlApi::DefaultFolder() {
  const char* lRuntime = std::getenv("XDG_RUNTIME_DIR");
  if (lRuntime != nullptr && lRuntime[0] == '/') return WithSlash(lRuntime) + EngineFileName + "/";
  return ZrSystem().AppDataPath() + TZrApplication::MakerName + "/" + EngineFileName + "/";
}

TNxControlApi::TNxControlApi(TNxControlMode aMode, TNxControlOptions aOptions)
    : theMode(aMode), theOptions(std::move(aOptions)) {
  theFolder = WithSlash(theOptions.theFolder.empty() ? DefaultFolder() : theOptions.theFolder);
  const std::string lServer = theFolder + ServerSocketName;
  const std::string lClient = theFolder + ClientSocketName;
  theReadSlotName = theMode == cmServer ? lServer : lClient;
  theSendSlotName = theMode == cmServer ? lClient : lServer;
  try {
    TZrDatagramSocket::CheckPath(theReadSlotName);
    TZrDatagramSocket::CheckPath(theSendSlotName);
  } catch (const Exception& e) {
    throw ENxControlApi(e.Message());
  }
  if (!theOptions.theListen) return;

  PrepareFolder(theFolder);
  const std::string lLockName = theFolder + (theMode == cmServer ? RunLockName : ClientLockName);
  int lError = 0;
  if (!theLock.TryAcquire(lLockName, &lError)) {
    if (lError != EWOULDBLOCK)
      throw ENxControlApi(fmt::format("Cannot open the lock file {}: {}", lLockName, std::strerror(lError)));
    Log().Warning("The control socket {} is in use by another process; running without the control interface.",
                  theReadSlotName);
    return;
  }
  try {
    // Holding the lock, any socket file left on the path is a stale one.
    theSocket.Bind(theReadSlotName, true);
  } catch (const Exception& e) {
    theLock.Release();
    throw ENxControlApi(e.Message());
  }
  Log().Debug("Control socket {} created.", theReadSlotName);
}

TNxControlApi::~TNxControlApi() {
  theSocket.Close();
  theLock.Release();
}

TZrLog& TNxControlApi::Log() const { return theOptions.theLog ? *theOptions.theLog : ZrApplication().Log(); }

bool TNxControlApi::AcceptsSender(std::optional<uid_t> aSenderUid) {
  return aSenderUid.has_value() && *aSenderUid == ::geteuid();
}

std::string TNxControlApi::EncodeMessage(std::uint16_t aCode, const std::string& aCmdLine) {
  std::ostringstream lStream;
  TZrBinaryStream lWriter(lStream);
  lWriter.WriteWord(aCode);
  if (aCode == ccCmdLine) lWriter.WriteString(aCmdLine);
  return lStream.str();
}

bool TNxControlApi::Work() {
  for (int i = 0; i < MaxMessagesPerWork && theSocket.IsBound(); ++i) {
    bool lTooLong = false;
    std::optional<TZrDatagram> lMessage;
    try {
      lMessage = theSocket.Receive(MaxMessageSize, lTooLong);
    } catch (const Exception& e) {
      Log().Error("Reading the control socket failed: {}", e.Message());
      break;
    }
    if (!lMessage) break;
    if (lTooLong) {
      Log().Warning("Skipped a control message above {} bytes.", MaxMessageSize);
      continue;
    }
    Dispatch(*lMessage);
  }
  return true;
}

void TNxControlApi::Dispatch(const TZrDatagram& aMessage) {
  if (!AcceptsSender(aMessage.theSenderUid)) {
    Log().Warning("Refused a control message from user {}.",
                  aMessage.theSenderUid ? std::to_string(*aMessage.theSenderUid) : std::string("unknown"));
    return;
  }
  theStream.clear();
  theStream.str(std::string(aMessage.theData.begin(), aMessage.theData.end()));
  std::uint16_t lCode = 0;
  std::string lCmdLine;
  try {
    lCode = theSH.ReadWord();
    if (lCode == ccCmdLine) {
      lCmdLine = theSH.ReadString();
      // The text must split into parameters before anyone acts on it.
      ZrSplitEscapedParams(lCmdLine);
    }
    if (theStream.peek() != std::char_traits<char>::eof()) throw EConvertError("Bytes after the end of the message!");
  } catch (const Exception& e) {
    Log().Warning("Skipped a malformed control message: {}", e.Message());
    return;
  }

  try {
    switch (lCode) {
      case ccCmdLine:
        if (theOnCmdLineSendCb) theOnCmdLineSendCb(*this, lCmdLine);
        break;
      case ccStop: Log().Warning("Received a stop request over the control socket; it is ignored."); break;
      case ccExit:
        if (theOnExitCb) theOnExitCb(theCallbackData);
        break;
      case ccStart:
        if (theOnStartCb) theOnStartCb(theCallbackData);
        break;
      default: Log().Warning("Skipped a control message with the unknown code {}.", lCode); break;
    }
  } catch (const std::exception& e) {
    // One command's failure does not end the receiver's loop.
    Log().Error("Control message {} failed: {}", lCode, e.what());
  }
}

bool TNxControlApi::Send(std::uint16_t aCode, const std::string& aCmdLine) {
  // The stream is cleared first: each message is written on its own.
  theStream.clear();
  theStream.str(std::string());
  theSH.WriteWord(aCode);
  if (aCode == ccCmdLine) theSH.WriteString(aCmdLine);
  const std::string lData = theStream.str();
  int lError = 0;
  const bool lSent = TZrDatagramSocket::SendTo(theSendSlotName, lData, &lError);
  theLastSendError = lSent ? 0 : lError;
  if (!lSent) Log().Debug("Sending to the control socket {} failed: {}", theSendSlotName, std::strerror(lError));
  return lSent;
}

bool TNxControlApi::NotifyStart() { return Send(ccStart); }
bool TNxControlApi::NotifyExit() { return Send(ccExit); }
bool TNxControlApi::Stop() { return Send(ccStop); }
bool TNxControlApi::SendCmdLine(const std::string& aCmdLine) { return Send(ccCmdLine, aCmdLine); }

std::string TNxControlApi::EnginePath() const {
  const auto lUserStore = theOptions.theUserStore
                              ? theOptions.theUserStore
                              : ZrCreateFileKeyStore(ZrSystem().ConfigPath() + TZrApplication::MakerName + "/" +
                                                     EngineFileName + "/registry.json");
  std::string lFolder = ReadEngineFolder(lUserStore);
  if (lFolder.empty()) {
    const auto lMachineStore = theOptions.theMachineStore
                                   ? theOptions.theMachineStore
                                   : ZrCreateFileKeyStore(std::string("/etc/") + TZrApplication::MakerName + "/" +
                                                          EngineFileName + "/registry.json");
    lFolder = ReadEngineFolder(lMachineStore);
  }
  if (lFolder.empty()) return {};
  return WithSlash(lFolder) + EngineFileName;
}

bool TNxControlApi::IsInstalled() const {
  const std::string lPath = EnginePath();
  std::error_code lError;
  return !lPath.empty() && fs::is_regular_file(lPath, lError);
}

bool TNxControlApi::GetVersion(std::uint16_t& aMajor, std::uint16_t& aMinor, std::uint16_t& aRelease,
                               std::uint16_t& aBuild) const {
  aMajor = aMinor = aRelease = aBuild = 0;
  const std::string lPath = EnginePath();
  std::error_code lError;
  if (lPath.empty() || !fs::is_regular_file(lPath, lError)) return false;
  std::ifstream lFile(lPath, std::ios::binary);
  if (!lFile) return false;
  // The file is read in blocks; the end of each block is kept in front of the next, so that a mark across the
  // border of two blocks is found as well.
  std::string lData;
  std::vector<char> lBlock(cVersionScanBlock);
  for (bool lLast = false; !lLast;) {
    lFile.read(lBlock.data(), static_cast<std::streamsize>(lBlock.size()));
    lData.append(lBlock.data(), static_cast<std::size_t>(lFile.gcount()));
    lLast = !lFile;
    if (FindVersionMark(lData, lLast, aMajor, aMinor, aRelease, aBuild)) return true;
    if (lData.size() > cVersionMarkTail) lData.erase(0, lData.size() - cVersionMarkTail);
  }
  aMajor = aMinor = aRelease = aBuild = 0;
  return false;
}

bool TNxControlApi::IsRunning() const { return TZrRunLock::IsLocked(theFolder + RunLockName); }

bool TNxControlApi::RunWithParams(const std::string& aParams) {
  if (IsRunning()) return false;
  const std::string lPath = EnginePath();
  std::error_code lError;
  if (lPath.empty() || !fs::is_regular_file(lPath, lError)) return false;
  std::vector<std::string> lArgs{lPath};
  try {
    for (std::string& lParam : ZrSplitEscapedParams(aParams)) lArgs.push_back(std::move(lParam));
  } catch (const Exception& e) {
    Log().Error("Cannot start the engine: {}", e.Message());
    return false;
  }
  std::vector<char*> lArgv;
  for (std::string& lArg : lArgs) lArgv.push_back(lArg.data());
  lArgv.push_back(nullptr);

  posix_spawn_file_actions_t lActions;
  if (posix_spawn_file_actions_init(&lActions) != 0) return false;
  const std::string lFolder = fs::path(lPath).parent_path().string();
  posix_spawn_file_actions_addchdir_np(&lActions, lFolder.c_str());
  pid_t lPid = 0;
  const int lResult = posix_spawn(&lPid, lPath.c_str(), &lActions, nullptr, lArgv.data(), environ);
  posix_spawn_file_actions_destroy(&lActions);
  if (lResult != 0) {
    Log().Error("Cannot start the engine {}: {}", lPath, std::strerror(lResult));
    return false;
  }
  // The engine runs on its own; its exit status is collected so that it leaves no zombie behind.
  std::thread([lPid] {
    int lStatus = 0;
    while (::waitpid(lPid, &lStatus, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}
