/*
 * Starts a server as a child process, finds out when it is ready and ends it again. thePid carries
 * the state between the calls: it is positive from a successful Start until the child has been
 * reaped by Ended, Stop or Kill, and each of those sets it back to 0. StartOnFreePort ties the
 * steps together by picking a port, starting the program and polling until that very process
 * listens and accepts. Linux's /proc is needed to tell the child's socket from another process's.
 */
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
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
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

// Whether the process aPid holds a socket listening on TCP port aPort: the inodes of the listening sockets of the
// port in /proc/net/tcp and tcp6, looked for among the process's open files.
bool ListensOn(pid_t aPid, int aPort) {
  // The tables name a socket's inode but not its process, while the process's fd folder names the
  // inodes it holds; the set joins the two.
  std::set<std::string> lInodes;
  for (const char* lTable : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream lIn(lTable);
    std::string lLine;
    std::getline(lIn, lLine);  // the header
    while (std::getline(lIn, lLine)) {
      std::istringstream lFields(lLine);
      std::string lSlot, lLocal, lRemote, lState, lQueues, lTimer, lRetransmits, lUid, lTimeout, lInode;
      lFields >> lSlot >> lLocal >> lRemote >> lState >> lQueues >> lTimer >> lRetransmits >> lUid >> lTimeout >>
          lInode;
      const std::size_t lColon = lLocal.rfind(':');
      // The local address is written as hexadecimal address and port, so in "0100007F:1F90" the
      // part after the last colon gives port 8080.
      if (lState != "0A" || lColon == std::string::npos) continue;  // 0A: listening
      if (std::stoi(lLocal.substr(lColon + 1), nullptr, 16) == aPort) lInodes.insert(lInode);
    }
  }
  if (lInodes.empty()) return false;
  std::error_code lError;
  // With the error code, a process folder that can't be opened yields no entries and the answer is
  // false.
  for (const auto& lFile : std::filesystem::directory_iterator("/proc/" + std::to_string(aPid) + "/fd", lError)) {
    const std::string lTarget = std::filesystem::read_symlink(lFile.path(), lError).string();
    // The link of a socket reads like "socket:[12345]": 8 characters are skipped, and of the 14 in
    // all 14 - 9 = 5 are taken, which leaves "12345".
    if (lTarget.starts_with("socket:[") && lInodes.count(lTarget.substr(8, lTarget.size() - 9))) return true;
  }
  return false;
}

}  // namespace

int FreeTcpPort() {
  const int lSocket = ::socket(AF_INET, SOCK_STREAM, 0);
  // Binding to port 0 lets the system choose a free port; getsockname then reads the choice back.
  // Closing the socket frees the port for the server.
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
  // A second start while a child runs is refused, since it would overwrite thePid and leave the
  // first child with nobody to stop or reap it.
  if (aArgs.empty() || Running()) return false;
  std::vector<std::string> lArgs = aArgs;
  std::vector<char*> lArgv;
  // posix_spawn takes pointers to mutable characters, so they point into a local copy of the
  // arguments that lives until the call is over.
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
  // Standard error duplicates the descriptor opened just before, so this action must come second
  // for both streams to end up in the same file.
  posix_spawn_file_actions_adddup2(&lActions, 1, 2);
  const int lError = posix_spawn(&thePid, lArgv[0], &lActions, nullptr, lArgv.data(), lEnvp.data());
  posix_spawn_file_actions_destroy(&lActions);
  // After a failed spawn the value of the pid is unspecified, so it is cleared to keep Running
  // false.
  if (lError != 0) thePid = 0;
  return lError == 0;
}

int TServerProcess::StartOnFreePort(const std::function<std::vector<std::string>(int aPort)>& aArgs,
                                    const std::vector<std::string>& aEnvironment, const std::string& aOutputFile) {
  for (int lTry = 0; lTry < 5; ++lTry) {
    const int lPort = FreeTcpPort();
    // A program that can't be spawned would fail on any port, so there is no further try.
    if (!Start(aArgs(lPort), aEnvironment, aOutputFile)) return 0;
    if (WaitUntilAccepts(lPort)) return lPort;
    // A program still running here has used up the whole wait without accepting, which another
    // port would not cure. If it has ended instead, it may have lost its port, and the loop tries
    // a new one.
    if (Running()) {
      Kill();
      return 0;
    }
  }
  return 0;
}

bool TServerProcess::WaitUntilAccepts(int aPort) {
  const auto lDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    // Checked first in each round, so a program that ends early is noticed within about 20 ms
    // instead of at the deadline.
    if (Ended()) return false;
    // The program's own socket: another process may listen on a port picked as free.
    if (ListensOn(thePid, aPort) && AcceptsTcp(aPort)) return true;
    if (std::chrono::steady_clock::now() > lDeadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool TServerProcess::Ended() {
  if (!Running()) return true;
  int lStatus = 0;
  // With WNOHANG the call returns 0 while the child still runs; only a return of its pid means
  // that it has ended and is reaped.
  if (::waitpid(thePid, &lStatus, WNOHANG) != thePid) return false;
  thePid = 0;
  return true;
}

std::optional<int> TServerProcess::Stop() {
  if (!Running()) return std::nullopt;
  ::kill(thePid, SIGINT);
  int lStatus = 0;
  // 200 rounds of 50 ms make up the 10 s of grace before SIGKILL.
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(thePid, &lStatus, WNOHANG) == thePid) {
      thePid = 0;
      // This is the raw wait status, to be read with WIFEXITED and WEXITSTATUS, not an exit code.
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
  // SIGKILL can't be caught or ignored, so this wait may block; it also reaps the child, so none
  // is left as a zombie when the destructor calls here.
  int lStatus = 0;
  ::waitpid(thePid, &lStatus, 0);
  thePid = 0;
  return lStatus;
}
