// The control interface between a controlling program and the running engine: short messages over local
// datagram sockets (one socket file per role), a run lock that tells whether an engine runs, and finding and
// starting the installed engine.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "uZrBinaryStream.h"
#include "uZrDatagramSocket.h"
#include "uZrExceptions.h"
#include "uZrRegistry.h"
#include "uZrRunLock.h"

class TZrLog;

ZR_DECLARE_EXCEPTION(ENxControlApi, Exception);

// The server role is the engine's: it reads the server socket and sends to the client socket; the client role
// (a controlling program) the reverse.
enum TNxControlMode : std::uint8_t { cmServer = 0, cmClient = 1 };

// The codes of the messages; a code-1 message carries a command line.
enum TNxControlCode : std::uint16_t { ccCmdLine = 1, ccStop = 2, ccExit = 101, ccStart = 102 };

struct TNxControlOptions {
  // The folder of the sockets and the run lock; empty: $XDG_RUNTIME_DIR/OrlentEngine/, without that variable
  // the engine's data folder.
  std::string theFolder;
  // Whether the own socket is bound. A program that only sends (the engine's -reload-ssl-cert) needs none.
  bool theListen = true;
  // Where the engine's settings are read, current user first; none: the engine's settings file of the user and
  // the machine-wide one.
  std::shared_ptr<IZrKeyStore> theUserStore;
  std::shared_ptr<IZrKeyStore> theMachineStore;
  // The log of the messages that are refused or skipped; none: the application's log.
  TZrLog* theLog = nullptr;
};

class TNxControlApi {
 public:
  using TOnCmdLineSend = std::function<void(TNxControlApi& aSender, const std::string& aCmdLine)>;
  using TOnNotify = std::function<void(void* aCallbackData)>;

  // The file names in the folder.
  static constexpr const char* ServerSocketName = "server.sock";
  static constexpr const char* ClientSocketName = "client.sock";
  static constexpr const char* RunLockName = "run.lock";
  static constexpr const char* ClientLockName = "client.lock";
  // The settings key of the engine and its value holding the engine's folder.
  static constexpr const char* EngineKey = "Software\\Brisold\\OrlentEngine\\1.0";
  static constexpr const char* EnginePathValue = "Path";
  static constexpr const char* EngineFileName = "OrlentEngine";
  // Longer messages are skipped; a command line is short.
  static constexpr std::size_t MaxMessageSize = 64 * 1024;
  // Messages dispatched by one Work call at most, so that a flood cannot hold the caller's loop.
  static constexpr int MaxMessagesPerWork = 64;

  // Creates the folder (mode 0700) and, with theListen, takes the role's lock and binds its socket (mode
  // 0600), removing a stale socket file. When another process holds the lock (the server role: another engine
  // runs) the object logs that the control socket is in use and works without a socket of its own. Raises
  // ENxControlApi when the folder cannot be made or the socket path is too long or cannot be bound.
  explicit TNxControlApi(TNxControlMode aMode, TNxControlOptions aOptions = {});
  // Closes and removes the own socket, then gives up the lock.
  ~TNxControlApi();
  TNxControlApi(const TNxControlApi&) = delete;
  TNxControlApi& operator=(const TNxControlApi&) = delete;

  // Reads the waiting messages of the own socket and dispatches each; a message from another user, a malformed
  // one or one with an unknown code is skipped and logged. Result true.
  bool Work();
  void SetOnCmdLineSendCb(TOnCmdLineSend aCallback) { theOnCmdLineSendCb = std::move(aCallback); }
  void SetOnExitCb(TOnNotify aCallback) { theOnExitCb = std::move(aCallback); }
  void SetOnStartCb(TOnNotify aCallback) { theOnStartCb = std::move(aCallback); }
  void SetCallbackData(void* aData) { theCallbackData = aData; }

  // Each sends one message to the other role's socket; true when it was handed to a listening socket.
  bool NotifyStart();
  bool NotifyExit();
  // Sent as asked, but the engine only logs it: it does not stop on it.
  bool Stop();
  // aCmdLine: parameters as ZrJoinEscapedParams builds them (plain words need no quotes).
  bool SendCmdLine(const std::string& aCmdLine);
  // The errno of the last send that failed, 0 after one that succeeded.
  int LastSendError() const { return theLastSendError; }

  // The engine program named by the settings: the "Path" value of the engine's key (current user, then local
  // machine), a "/" added when missing, and the file name; empty when neither store names a folder.
  std::string EnginePath() const;
  // Whether that file exists.
  bool IsInstalled() const;
  // The product version that the engine file carries; false when the file is missing or carries none.
  bool GetVersion(std::uint16_t& aMajor, std::uint16_t& aMinor, std::uint16_t& aRelease, std::uint16_t& aBuild) const;
  // Whether some process holds the run lock (an engine with its control interface runs).
  bool IsRunning() const;
  // Start the engine when it is installed and not running: its path and the parameters (split by the rules of
  // ZrSplitEscapedParams) as argument vector, its folder as working directory, no shell. Result whether the
  // process was created; false also for parameters that do not split.
  bool Run() { return RunWithParams(std::string()); }
  bool RunWithParams(const std::string& aParams);

  TNxControlMode Mode() const { return theMode; }
  // Whether the own socket is bound (false without theListen and when the lock is held elsewhere).
  bool IsListening() const { return theSocket.IsBound(); }
  const std::string& Folder() const { return theFolder; }
  const std::string& ReadSocketPath() const { return theReadSlotName; }
  const std::string& SendSocketPath() const { return theSendSlotName; }

  // $XDG_RUNTIME_DIR/OrlentEngine/ when that variable holds an absolute path, else the engine's data folder.
  static std::string DefaultFolder();
  // One message: the code as a 16-bit word, for code 1 the string after it.
  static std::string EncodeMessage(std::uint16_t aCode, const std::string& aCmdLine = std::string());
  // Messages are taken only from the user that runs this process.
  static bool AcceptsSender(std::optional<uid_t> aSenderUid);
  // Checks and dispatches one received message as Work does.
  void Dispatch(const TZrDatagram& aMessage);

 private:
  bool Send(std::uint16_t aCode, const std::string& aCmdLine = std::string());
  TZrLog& Log() const;

  TNxControlMode theMode;
  TNxControlOptions theOptions;
  std::string theFolder;
  std::stringstream theStream;
  TZrBinaryStream theSH{theStream};
  std::string theSendSlotName;
  std::string theReadSlotName;
  // Declared before the socket: the socket file goes before the lock is given up.
  TZrRunLock theLock;
  TZrDatagramSocket theSocket;
  TOnCmdLineSend theOnCmdLineSendCb;
  TOnNotify theOnExitCb;
  TOnNotify theOnStartCb;
  void* theCallbackData = nullptr;
  int theLastSendError = 0;
};

// Whether the command line, split by ZrSplitEscapedParams (EConvertError when it does not split), holds the
// switch aSwitch after "-" or "/", letter case ignored.
bool NxCmdLineHasSwitch(const std::string& aCmdLine, std::string_view aSwitch);
