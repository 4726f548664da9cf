// A server program started in the background by a test: a free loopback port to give it, a wait until it accepts
// connections, and a stop by Ctrl+C (SIGINT) or by SIGKILL.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// A loopback TCP port nobody listens on right now.
int FreeTcpPort();
// True when something accepts TCP connections on the loopback port.
bool AcceptsTcp(int aPort);

class TServerProcess {
 public:
  TServerProcess() = default;
  ~TServerProcess() { Kill(); }
  TServerProcess(const TServerProcess&) = delete;
  TServerProcess& operator=(const TServerProcess&) = delete;

  // Starts aArgs[0] with the other arguments; aEnvironment ("NAME=value") comes before the current environment;
  // standard output and error are appended to aOutputFile. False when the program could not be started.
  bool Start(const std::vector<std::string>& aArgs, const std::vector<std::string>& aEnvironment,
             const std::string& aOutputFile);
  // Waits up to 10 s until the program accepts connections on aPort.
  bool WaitUntilAccepts(int aPort) const;
  // Sends SIGINT and waits up to 10 s for the program to exit by itself: its wait status then, none when it had to
  // be killed (or was not running).
  std::optional<int> Stop();
  // Ends the program without a chance to tidy up; its wait status, none when it was not running.
  std::optional<int> Kill();

  bool Running() const { return thePid > 0; }

 private:
  pid_t thePid = 0;
};
