/*
 * Gathers facts about the machine and the user's folders from /sys, /proc, the environment and
 * system calls. ScanCpus feeds both the core counts and the speed index; an empty scan means
 * "unknown" and leads to coarser sources. The TZrSystem constructor fills its fields once, while
 * the folder paths and the speed index are worked out on demand under theLock and then kept.
 * ZrCountAvailableCores stands apart from that object and asks the system anew at each call.
 */
#include "uZrSystem.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "uDvPSAPI.h"

namespace {

// Streams to the end instead of asking for the size, as files in /proc report a size of 0. A file
// that cannot be opened gives the same empty text as an empty one.
std::string ReadFileText(const std::string& aFileName) {
  std::ifstream file(aFileName);
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string_view Trim(std::string_view aText) {
  while (!aText.empty() && std::isspace(static_cast<unsigned char>(aText.front()))) aText.remove_prefix(1);
  while (!aText.empty() && std::isspace(static_cast<unsigned char>(aText.back()))) aText.remove_suffix(1);
  return aText;
}

// The leading integer of the text (after blanks); false when there is none.
template <typename T>
bool LeadingNumber(std::string_view aText, T& aValue) {
  aText = Trim(aText);
  // Text after the number is ignored: "3600000" with a line feed gives 3600000. On failure aValue
  // keeps what it had, which ScanCpus uses for its default of online = 1.
  return std::from_chars(aText.data(), aText.data() + aText.size(), aValue).ec == std::errc();
}

bool ReadNumberFile(const std::string& aFileName, long long& aValue) {
  return LeadingNumber(ReadFileText(aFileName), aValue);
}

// An empty path stays empty; a slash added to it would turn "not found" into the root folder.
std::string WithSlash(std::string aPath) {
  if (!aPath.empty() && aPath.back() != '/') aPath += '/';
  return aPath;
}

// An absolute folder from the environment; relative values are ignored as the XDG rules ask.
std::string XdgFolder(const char* aVariable, const char* aBelowHome) {
  const char* value = std::getenv(aVariable);
  if (value != nullptr && value[0] == '/') return WithSlash(value);
  const char* home = std::getenv("HOME");
  // aBelowHome must bring its own trailing slash: HOME=/home/u and ".local/share/" give
  // "/home/u/.local/share/".
  if (home != nullptr && home[0] == '/') return WithSlash(home) + aBelowHome;
  return {};
}

std::string ProgramFolder() {
  std::string fileName;
  if (!GetModuleFileNameEx(static_cast<int>(getpid()), fileName)) return {};
  const size_t slash = fileName.find_last_of('/');
  return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool SameTextIgnoringCase(std::string_view aLeft, std::string_view aRight) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return aLeft.size() == aRight.size() &&
         std::equal(aLeft.begin(), aLeft.end(), aRight.begin(), [&](char a, char b) { return lower(a) == lower(b); });
}

// ---- Processor topology ----------------------------------------------------------------------------------

struct TZrCpu {
  int theNumber = 0;
  long long thePackage = 0;
  // Unique only within a package, so a core is identified by thePackage and theCore together.
  long long theCore = 0;
  double theMaxMHz = 0;  // 0 when the folder does not tell
};

// The online CPUs that show their topology.
std::vector<TZrCpu> ScanCpus(const std::string& aCpuFolder) {
  std::vector<TZrCpu> cpus;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(aCpuFolder.c_str()), closedir);
  if (!dir) return cpus;
  while (const dirent* entry = readdir(dir.get())) {
    std::string_view name(entry->d_name);
    if (name.size() < 4 || name.substr(0, 3) != "cpu") continue;
    TZrCpu cpu;
    const auto [end, error] = std::from_chars(name.data() + 3, name.data() + name.size(), cpu.theNumber);
    if (error != std::errc() || end != name.data() + name.size()) continue;  // cpufreq, cpuidle, ...
    const std::string folder = aCpuFolder + "/" + std::string(name);
    long long online = 1;  // a CPU that cannot be taken off line has no "online" file
    if (ReadNumberFile(folder + "/online", online) && online == 0) continue;
    // A CPU without a known package and core is left out, since counting it under the default 0/0
    // would merge it with a real core.
    if (!ReadNumberFile(folder + "/topology/physical_package_id", cpu.thePackage) ||
        !ReadNumberFile(folder + "/topology/core_id", cpu.theCore))
      continue;
    long long kiloHertz = 0;
    // The file gives kHz: 3600000 becomes 3600 MHz.
    if (ReadNumberFile(folder + "/cpufreq/cpuinfo_max_freq", kiloHertz) && kiloHertz > 0)
      cpu.theMaxMHz = static_cast<double>(kiloHertz) / 1000.0;
    cpus.push_back(cpu);
  }
  return cpus;
}

// "cpu MHz" of each "processor" block of /proc/cpuinfo.
std::map<int, double> CpuInfoMHz(const std::string& aCpuInfoText) {
  std::map<int, double> result;
  std::istringstream lines(aCpuInfoText);
  std::string line;
  // -1 means that no valid "processor" line precedes; a bad number sets it back, so that a
  // frequency is not booked on the CPU of the block before.
  int processor = -1;
  while (std::getline(lines, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string_view key = Trim(std::string_view(line).substr(0, colon));
    const std::string_view value = Trim(std::string_view(line).substr(colon + 1));
    if (key == "processor") {
      if (!LeadingNumber(value, processor)) processor = -1;
    } else if (key == "cpu MHz" && processor >= 0) {
      // from_chars ignores the locale, so "2400.000" reads the same where the decimal sign is a
      // comma.
      double megaHertz = 0;
      if (std::from_chars(value.data(), value.data() + value.size(), megaHertz).ec == std::errc())
        result[processor] = megaHertz;
    }
  }
  return result;
}

}  // namespace

// Hardware threads of one core share the pair of package and core, which the set keeps once: 8
// CPUs on 4 cores give 4. The result is 0 when the folder shows no topology.
int ZrCountPhysicalCores(const std::string& aCpuFolder) {
  std::set<std::pair<long long, long long>> cores;
  for (const TZrCpu& cpu : ScanCpus(aCpuFolder)) cores.emplace(cpu.thePackage, cpu.theCore);
  return static_cast<int>(cores.size());
}

// aAllowedCpus must be in ascending order for the binary search. A core counts once as soon as one
// of its threads is allowed.
int ZrCountPhysicalCores(const std::string& aCpuFolder, const std::vector<int>& aAllowedCpus) {
  std::set<std::pair<long long, long long>> cores;
  for (const TZrCpu& cpu : ScanCpus(aCpuFolder))
    if (std::binary_search(aAllowedCpus.begin(), aAllowedCpus.end(), cpu.theNumber))
      cores.emplace(cpu.thePackage, cpu.theCore);
  return static_cast<int>(cores.size());
}

std::vector<int> ZrAffinityCpus() {
  std::vector<int> cpus;
  // The set grows until the kernel's mask fits in it (machines with more than CPU_SETSIZE processors).
  for (int capacity = CPU_SETSIZE; capacity <= (1 << 20); capacity *= 2) {
    cpu_set_t* set = CPU_ALLOC(capacity);
    if (set == nullptr) return cpus;
    const size_t size = CPU_ALLOC_SIZE(capacity);
    CPU_ZERO_S(size, set);
    if (sched_getaffinity(0, size, set) == 0) {
      // Counting upwards yields the ascending order that ZrCountPhysicalCores needs.
      for (int cpu = 0; cpu < capacity; ++cpu)
        if (CPU_ISSET_S(cpu, size, set)) cpus.push_back(cpu);
      CPU_FREE(set);
      return cpus;
    }
    const int error = errno;
    CPU_FREE(set);
    // EINVAL tells that the set is too small, so the size doubles; another error ends with an
    // empty list, which means "unknown".
    if (error != EINVAL) return cpus;
  }
  return cpus;
}

int ZrCountAvailableCores() {
  const std::vector<int> allowed = ZrAffinityCpus();
  int cores = 0;
  if (!allowed.empty()) {
    cores = ZrCountPhysicalCores("/sys/devices/system/cpu", allowed);
    // Without topology each allowed CPU counts as a core, so hardware threads are counted singly
    // here.
    if (cores <= 0) cores = static_cast<int>(allowed.size());
  } else {
    cores = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  }
  return std::max(cores, 1);
}

// Adds up, for each package, its highest MHz / 100 times its number of cores. One package with 4
// cores at 3600 MHz gives 36 * 4 = 144, two of them 288.
int ZrComputeCpuSpeedIndex(const std::string& aCpuFolder, const std::string& aCpuInfoText, int aFallbackCores) {
  const std::map<int, double> infoMHz = CpuInfoMHz(aCpuInfoText);
  std::vector<TZrCpu> cpus = ScanCpus(aCpuFolder);
  double index = 0;
  if (cpus.empty()) {
    // Without topology the fastest CPU in aCpuInfoText stands for all: 2400 MHz and 4 fallback
    // cores give 96. No frequency at all gives 0.
    double maxMHz = 0;
    for (const auto& entry : infoMHz) maxMHz = std::max(maxMHz, entry.second);
    index = maxMHz / 100 * aFallbackCores;
  } else {
    struct TZrPackage {
      double theMaxMHz = 0;
      std::set<long long> theCores;
    };
    std::map<long long, TZrPackage> packages;
    for (const TZrCpu& cpu : cpus) {
      double megaHertz = cpu.theMaxMHz;
      // The maximum from cpufreq is preferred, because "cpu MHz" may be the momentary clock and
      // would let the index vary with the load.
      if (megaHertz <= 0) {
        auto found = infoMHz.find(cpu.theNumber);
        if (found != infoMHz.end()) megaHertz = found->second;
      }
      TZrPackage& package = packages[cpu.thePackage];
      package.theMaxMHz = std::max(package.theMaxMHz, megaHertz);
      package.theCores.insert(cpu.theCore);
    }
    for (const auto& entry : packages)
      index += entry.second.theMaxMHz / 100 * static_cast<double>(entry.second.theCores.size());
  }
  return static_cast<int>(std::nearbyint(index));  // the default rounding: half to even
}

// ---- TZrSystem --------------------------------------------------------------------------------------------

TZrSystem::TZrSystem() {
  utsname names{};
  if (uname(&names) == 0) {
    // The release starts "major.minor.build", followed by the distribution's own text ("6.1.0-18-amd64").
    std::string_view release(names.release);
    // Each pass takes one number and the point after it. "6.1.0-18-amd64" gives 6, 1 and 0;
    // "6.8-rc1" stops after 8 and leaves theBuildNumber as it was.
    uint32_t* numbers[] = {&theMajorVersion, &theMinorVersion, &theBuildNumber};
    for (uint32_t* number : numbers) {
      const auto [end, error] = std::from_chars(release.data(), release.data() + release.size(), *number);
      if (error != std::errc()) break;
      release.remove_prefix(static_cast<size_t>(end - release.data()));
      if (release.empty() || release.front() != '.') break;
      release.remove_prefix(1);
    }
    theDescription = std::string(names.version).substr(0, 128);
    // Names such as "x86_64" and "aarch64" contain "64"; s390x and alpha are 64-bit machines whose
    // names do not.
    const std::string_view machine(names.machine);
    theArchitecture =
        machine.find("64") != std::string_view::npos || machine == "s390x" || machine == "alpha" ? zraWin64 : zraWin32;
  }
  thePlatform = zrpLinux;

  // Counts the cores of the whole machine, whatever the affinity mask allows, unlike
  // ZrCountAvailableCores.
  theNumberOfCPUs = ZrCountPhysicalCores("/sys/devices/system/cpu");
  if (theNumberOfCPUs <= 0) theNumberOfCPUs = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  theNumberOfCPUs = std::max(theNumberOfCPUs, 1);

  struct sysinfo memory {};
  // totalram counts units of mem_unit bytes; the cast comes first so that the product is formed in
  // 64 bits.
  if (sysinfo(&memory) == 0) theTotalPhysicalMemory = static_cast<uint64_t>(memory.totalram) * memory.mem_unit;
  rlimit limit{};
  // A limit set on the address space wins; otherwise a fixed size by pointer width and processor
  // is taken: 3 GiB, 256 TiB or 128 TiB.
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    theTotalVirtualMemory = limit.rlim_cur;
  } else if constexpr (sizeof(void*) == 4) {
    theTotalVirtualMemory = 3ull << 30;
  } else {
#if defined(__aarch64__)
    theTotalVirtualMemory = 1ull << 48;
#else
    theTotalVirtualMemory = 1ull << 47;
#endif
  }
}

// The caller must hold theLock. LocalAppDataPath and ConfigPath fall back to this method, not to
// AppDataPath, which would lock a second time in the same thread. A found path is kept, so later
// changes of the environment have no effect; an empty one is looked up again at the next call.
std::string TZrSystem::AppDataPathLocked() {
  if (theAppDataPath.empty()) {
    theAppDataPath = XdgFolder("XDG_DATA_HOME", ".local/share/");
    if (theAppDataPath.empty()) theAppDataPath = ProgramFolder();
  }
  return theAppDataPath;
}

std::string TZrSystem::AppDataPath() {
  std::lock_guard lock(theLock);
  return AppDataPathLocked();
}

std::string TZrSystem::LocalAppDataPath() {
  std::lock_guard lock(theLock);
  if (theLocalAppDataPath.empty()) {
    theLocalAppDataPath = XdgFolder("XDG_STATE_HOME", ".local/state/");
    if (theLocalAppDataPath.empty()) theLocalAppDataPath = AppDataPathLocked();
  }
  return theLocalAppDataPath;
}

std::string TZrSystem::ConfigPath() {
  std::lock_guard lock(theLock);
  if (theConfigPath.empty()) {
    theConfigPath = XdgFolder("XDG_CONFIG_HOME", ".config/");
    if (theConfigPath.empty()) theConfigPath = AppDataPathLocked();
  }
  return theConfigPath;
}

std::string TZrSystem::SystemPath() {
  std::lock_guard lock(theLock);
  if (theSystemPath.empty()) theSystemPath = "/usr/lib/";
  return theSystemPath;
}

int TZrSystem::CpuSpeedIndex() {
  std::lock_guard lock(theLock);
  // A negative value means "not computed yet"; an index of 0 is a result and is kept too.
  if (theCpuSpeedIndex < 0)
    theCpuSpeedIndex =
        ZrComputeCpuSpeedIndex("/sys/devices/system/cpu", ReadFileText("/proc/cpuinfo"), theNumberOfCPUs);
  return theCpuSpeedIndex;
}

// Nothing is traced while scanning: the program paths of other users' processes do not belong in any output.
bool TZrSystem::IsProcessRunning(const std::string& aName) {
  std::vector<int> processIds;
  // False also when the processes cannot be listed, so false is no proof that the program is not
  // running.
  if (!EnumProcesses(processIds) || processIds.empty()) return false;
  std::string fileName;
  for (int processId : processIds) {
    if (!GetModuleFileNameEx(processId, fileName)) continue;  // gone, a kernel thread, or not ours to see
    // Only the file name is compared: "/usr/bin/Foo" matches "foo", while an aName with a folder
    // in it matches nothing.
    const size_t slash = fileName.find_last_of('/');
    if (SameTextIgnoringCase(std::string_view(fileName).substr(slash == std::string::npos ? 0 : slash + 1), aName))
      return true;
  }
  return false;
}

// Built at the first call; the language makes concurrent first calls wait for the one
// construction.
TZrSystem& ZrSystem() {
  static TZrSystem theSystem;
  return theSystem;
}
