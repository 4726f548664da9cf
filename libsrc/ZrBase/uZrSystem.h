// Facts about the machine and the operating system, read once per process: version, cores, memory,
// processor speed index and the user's special folders.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

enum TZrPlatform { zrpWindows31, zrpWindows95, zrpWindowsNT, zrpLinux };
// zraWin64 stands for a 64-bit system, whatever the process is built for.
enum TZrArchitecture { zraWin32, zraWin64 };

class TZrSystem {
 public:
  TZrSystem();
  TZrSystem(const TZrSystem&) = delete;
  TZrSystem& operator=(const TZrSystem&) = delete;

  uint32_t MajorVersion() const { return theMajorVersion; }
  uint32_t MinorVersion() const { return theMinorVersion; }
  uint32_t BuildNumber() const { return theBuildNumber; }
  TZrPlatform Platform() const { return thePlatform; }
  TZrArchitecture Architecture() const { return theArchitecture; }
  const std::string& Description() const { return theDescription; }
  // Physical processor cores (not logical processors); at least 1.
  int NumberOfCPUs() const { return theNumberOfCPUs; }
  uint64_t TotalPhysicalMemory() const { return theTotalPhysicalMemory; }
  // The user address space of the process: RLIMIT_AS when it is set, else what the kernel gives a process
  // (2^47 bytes on x86-64, 2^48 on 64-bit ARM and 2^47 on other 64-bit systems, 3 GiB for a 32-bit process).
  uint64_t TotalVirtualMemory() const { return theTotalVirtualMemory; }

  // Folders with a trailing "/", worked out on first read and kept.
  // AppDataPath: $XDG_DATA_HOME, else $HOME/.local/share, else the program's folder.
  std::string AppDataPath();
  // LocalAppDataPath: $XDG_STATE_HOME, else $HOME/.local/state, else AppDataPath.
  std::string LocalAppDataPath();
  // ConfigPath: $XDG_CONFIG_HOME, else $HOME/.config, else AppDataPath (home of the settings store).
  std::string ConfigPath();
  // "/usr/lib/": the folder of the system's shared libraries (kept for completeness; nothing uses it).
  std::string SystemPath();

  // Sum over the processors (sockets) of the maximum clock in MHz / 100 x cores, computed on first read.
  int CpuSpeedIndex();

  // True when a running process's program file has this file name (letter case ignored).
  static bool IsProcessRunning(const std::string& aName);

 private:
  std::string AppDataPathLocked();  // theLock is held

  uint32_t theMajorVersion = 0;
  uint32_t theMinorVersion = 0;
  uint32_t theBuildNumber = 0;
  TZrPlatform thePlatform = zrpLinux;
  TZrArchitecture theArchitecture = zraWin64;
  std::string theDescription;
  int theNumberOfCPUs = 1;
  uint64_t theTotalPhysicalMemory = 0;
  uint64_t theTotalVirtualMemory = 0;
  std::string theAppDataPath;
  std::string theLocalAppDataPath;
  std::string theConfigPath;
  std::string theSystemPath;
  int theCpuSpeedIndex = -1;
  std::mutex theLock;  // guards the values computed on first read
};

// The process's one system object, created on first use.
TZrSystem& ZrSystem();

// The counting behind NumberOfCPUs and CpuSpeedIndex, over a folder laid out as /sys/devices/system/cpu and
// the text of /proc/cpuinfo, so that it can be tried on made-up machines.
// Distinct (physical_package_id, core_id) pairs of the online CPUs; 0 when the folder shows none.
int ZrCountPhysicalCores(const std::string& aCpuFolder);
// As above, counting only the CPUs whose numbers are in aAllowedCpus.
int ZrCountPhysicalCores(const std::string& aCpuFolder, const std::vector<int>& aAllowedCpus);
// The numbers of the CPUs the calling thread may run on (its affinity mask), ascending; empty when the system
// does not tell.
std::vector<int> ZrAffinityCpus();
// The physical cores the process may use: the distinct cores of the CPUs in its affinity mask; when the topology
// shows none of them, the number of CPUs in the mask; without a mask, the online logical processors. At least 1.
int ZrCountAvailableCores();
// Per package: the highest maximum clock of its CPUs (cpufreq/cpuinfo_max_freq in kHz / 1000, else the
// "cpu MHz" of /proc/cpuinfo) / 100 x its cores; summed and rounded half to even. Without a usable folder,
// the highest "cpu MHz" / 100 x aFallbackCores.
int ZrComputeCpuSpeedIndex(const std::string& aCpuFolder, const std::string& aCpuInfoText, int aFallbackCores);
