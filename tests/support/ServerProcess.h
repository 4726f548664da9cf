// A server program started in the background by a test: a free loopback port to give it, a wait until it accepts
// connections, and a stop by Ctrl+C (SIGINT) or by SIGKILL.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A loopback TCP port nobody listens on right now (another process may take it before it is used: see
// TServerProcess::StartOnFreePort).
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
  // Starts the program with the arguments aArgs gives for a free loopback port and waits until it accepts
  // connections there. When the port was taken between its pick and the program's bind (tests running side by
  // side), the program ends early and is started again on another port, up to five times. The port it listens on;
  // 0 when it did not come up.
  int StartOnFreePort(const std::function<std::vector<std::string>(int aPort)>& aArgs,
                      const std::vector<std::string>& aEnvironment, const std::string& aOutputFile);
  // Waits up to 10 s until the program accepts connections on aPort; false at once when it ends meanwhile.
  bool WaitUntilAccepts(int aPort);
  // Sends SIGINT and waits up to 10 s for the program to exit by itself: its wait status then, none when it had to
  // be killed (or was not running).
  std::optional<int> Stop();
  // Ends the program without a chance to tidy up; its wait status, none when it was not running.
  std::optional<int> Kill();

  bool Running() const { return thePid > 0; }

 private:
  // Whether the program has ended (it is then reaped).
  bool Ended();

  pid_t thePid = 0;
};
