#include "ServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

extern char** environ;

namespace {

sockaddr_in Loopback(int aPort) {
  sockaddr_in lAddress{};
  lAddress.sin_family = AF_INET;
  lAddress.sin_port = htons(static_cast<std::uint16_t>(aPort));
  lAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return lAddress;
}

}  // namespace

int FreeTcpPort() {
  const int lSocket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in lAddress = Loopback(0);
  ::bind(lSocket, reinterpret_cast<sockaddr*>(&lAddress), sizeof(lAddress));
  socklen_t lLength = sizeof(lAddress);
  ::getsockname(lSocket, reinterpret_cast<sockaddr*>(&lAddress), &lLength);
  ::close(lSocket);
  return ntohs(lAddress.sin_port);
}

bool AcceptsTcp(int aPort) {
  const int lSocket = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in lAddress = Loopback(aPort);
  const bool lConnected = ::connect(lSocket, reinterpret_cast<const sockaddr*>(&lAddress), sizeof(lAddress)) == 0;
  ::close(lSocket);
  return lConnected;
}

bool TServerProcess::Start(const std::vector<std::string>& aArgs, const std::vector<std::string>& aEnvironment,
                           const std::string& aOutputFile) {
  if (aArgs.empty() || Running()) return false;
  std::vector<std::string> lArgs = aArgs;
  std::vector<char*> lArgv;
  for (std::string& lArg : lArgs) lArgv.push_back(lArg.data());
  lArgv.push_back(nullptr);
  // The first entry of a name wins in getenv, so the given ones come first.
  std::vector<std::string> lEnv = aEnvironment;
  for (char** lVar = environ; *lVar; ++lVar) lEnv.emplace_back(*lVar);
  std::vector<char*> lEnvp;
  for (std::string& lVar : lEnv) lEnvp.push_back(lVar.data());
  lEnvp.push_back(nullptr);
  posix_spawn_file_actions_t lActions;
  posix_spawn_file_actions_init(&lActions);
  posix_spawn_file_actions_addopen(&lActions, 1, aOutputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&lActions, 1, 2);
  const int lError = posix_spawn(&thePid, lArgv[0], &lActions, nullptr, lArgv.data(), lEnvp.data());
  posix_spawn_file_actions_destroy(&lActions);
  if (lError != 0) thePid = 0;
  return lError == 0;
}

bool TServerProcess::WaitUntilAccepts(int aPort) const {
  for (int i = 0; i < 200; ++i) {
    if (AcceptsTcp(aPort)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return AcceptsTcp(aPort);
}

std::optional<int> TServerProcess::Stop() {
  if (!Running()) return std::nullopt;
  ::kill(thePid, SIGINT);
  int lStatus = 0;
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(thePid, &lStatus, WNOHANG) == thePid) {
      thePid = 0;
      return lStatus;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Kill();
  return std::nullopt;
}

std::optional<int> TServerProcess::Kill() {
  if (!Running()) return std::nullopt;
  ::kill(thePid, SIGKILL);
  int lStatus = 0;
  ::waitpid(thePid, &lStatus, 0);
  thePid = 0;
  return lStatus;
}
