// The start wrapper of the engine's user service: reads the settings the configurator stored and runs the engine
// beside it in service mode with them. "--print-command" prints that command line instead; "--install" sets up
// and enables the user unit and marks the engine as installed as a service.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "uNxcServiceCommand.h"
#include "uNxcSettings.h"
#include "uZrApplication.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string OwnFolder() {
  std::error_code lError;
  const fs::path lSelf = fs::read_symlink("/proc/self/exe", lError);
  return lError ? std::string() : lSelf.parent_path().string() + "/";
}

// A settings file that cannot be read gives the defaults, with the reason on standard error.
TNxcSettings StoredSettings() {
  const std::shared_ptr<IZrKeyStore> lStore = ZrApplication().KeyStore();
  TNxcSettings lSettings = NxcLoadSettings(lStore, NxcOwnVersion()).value_or(TNxcSettings{});
  if (const std::string lFault = lStore->LoadFault(); !lFault.empty()) std::cerr << lFault << std::endl;
  return lSettings;
}

// A stored port the engine cannot listen on stops the wrapper with a message, instead of a server on a port
// nobody asked for.
bool PortUsable(const TNxcSettings& aSettings) {
  if (aSettings.thePort >= 1 && aSettings.thePort <= 65535) return true;
  std::cerr << "The stored port " << aSettings.thePort
            << " is outside 1 to 65535: set the port again in the configurator." << std::endl;
  return false;
}

// Runs "systemctl --user ARGS..." (the program from ORLENT_SYSTEMCTL when set) and waits for it.
bool RunSystemctl(const std::vector<std::string>& aArguments) {
  const char* lOverride = std::getenv("ORLENT_SYSTEMCTL");
  std::vector<std::string> lLine{lOverride != nullptr && lOverride[0] != '\0' ? lOverride : "systemctl", "--user"};
  lLine.insert(lLine.end(), aArguments.begin(), aArguments.end());
  std::vector<char*> lArgv;
  for (std::string& lPart : lLine) lArgv.push_back(lPart.data());
  lArgv.push_back(nullptr);
  pid_t lPid = 0;
  if (::posix_spawnp(&lPid, lArgv[0], nullptr, nullptr, lArgv.data(), environ) != 0) {
    std::cerr << "Cannot run " << lLine[0] << "!" << std::endl;
    return false;
  }
  int lStatus = 0;
  while (::waitpid(lPid, &lStatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(lStatus) && WEXITSTATUS(lStatus) == 0) return true;
  std::cerr << NxcJoinCommandLine(lLine) << " failed!" << std::endl;
  return false;
}

int Install() {
  const std::string lUnitFolder = ZrSystem().ConfigPath() + "systemd/user/";
  std::error_code lError;
  fs::create_directories(lUnitFolder, lError);
  const std::string lUnitFile = lUnitFolder + NxcUnitName;
  const std::string lWrapper = OwnFolder() + "orlent-engine-service";
  {
    std::ofstream lOut(lUnitFile, std::ios::binary | std::ios::trunc);
    lOut << NxcUnitText(lWrapper);
    if (!lOut.flush()) {
      std::cerr << "Cannot write " << lUnitFile << "!" << std::endl;
      return 1;
    }
  }
  // The unit as systemd will read it has to start this very wrapper, whatever its folder's name holds.
  std::ifstream lIn(lUnitFile, std::ios::binary);
  const std::string lWritten((std::istreambuf_iterator<char>(lIn)), std::istreambuf_iterator<char>());
  const std::optional<std::vector<std::string>> lExecStart = NxcUnitExecStart(lWritten);
  if (!lExecStart || *lExecStart != std::vector<std::string>{lWrapper}) {
    std::cerr << "The unit written to " << lUnitFile << " does not start " << lWrapper << "!" << std::endl;
    return 1;
  }
  try {
    NxcWriteServiceMode(ZrApplication().KeyStore(), NxcOwnVersion());
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  if (!RunSystemctl({"daemon-reload"}) || !RunSystemctl({"enable", NxcUnitName})) return 1;
  std::cout << "Installed " << lUnitFile << std::endl;
  return 0;
}

int RunEngine() {
  const TNxcSettings lSettings = StoredSettings();
  if (!PortUsable(lSettings)) return 1;
  const std::string lProgram = OwnFolder() + "OrlentEngine";
  std::vector<std::string> lLine{lProgram};
  for (std::string& lArgument : NxcServiceArguments(lSettings)) lLine.push_back(std::move(lArgument));
  std::vector<char*> lArgv;
  for (std::string& lPart : lLine) lArgv.push_back(lPart.data());
  lArgv.push_back(nullptr);
  ::execv(lProgram.c_str(), lArgv.data());
  std::cerr << "Cannot run " << lProgram << ": " << std::strerror(errno) << std::endl;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  ZrApplication().SetName("Orlent Engine");
  ZrApplication().SetId("OrlentEngine");
  const std::string lCommand = argc > 1 ? argv[1] : "";
  if (lCommand == "--print-command") {
    const TNxcSettings lSettings = StoredSettings();
    if (!PortUsable(lSettings)) return 1;
    std::vector<std::string> lLine{"OrlentEngine"};
    for (std::string& lArgument : NxcServiceArguments(lSettings)) lLine.push_back(std::move(lArgument));
    std::cout << NxcJoinCommandLine(lLine) << std::endl;
    return 0;
  }
  if (lCommand == "--install") return Install();
  if (!lCommand.empty()) {
    std::cerr << "Usage: orlent-engine-service [--print-command | --install]" << std::endl;
    return 2;
  }
  return RunEngine();
}
