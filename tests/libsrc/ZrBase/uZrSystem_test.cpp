/*
 * Tests the system queries against independent readings of the same machine (uname, sysconf,
 * /proc/self/exe), and the core counting and speed index against made-up CPU folders with known
 * answers. The folder tests steer the results through environment variables, which are
 * process-wide state, so each TZrSystem is created after the variables are set. CpuFolder writes
 * the directory tree and CpuInfo the matching text, and both are handed to the functions under
 * test in place of the real machine's data.
 */
#include "uZrSystem.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "uDvPSAPI.h"

namespace {

std::string OwnProgramFile() {
  std::error_code ec;
  // With the error code overload a failed read gives an empty path instead of an exception;
  // callers that need a name check for empty.
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

std::string OwnProgramFolder() { return std::filesystem::path(OwnProgramFile()).parent_path().string() + "/"; }

TEST(SystemTest, DescribesThisMachine) {
  TZrSystem system;
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  const std::string release = names.release;
  // rfind with position 0 is a starts-with test. The dot after the minor version matters: "6.1."
  // does not match a release "6.10.3", while "6.1" would.
  EXPECT_EQ(release.rfind(fmt::format("{}.{}.", system.MajorVersion(), system.MinorVersion()), 0), 0u) << release;
  EXPECT_GT(system.MajorVersion(), 2u);
  EXPECT_LE(system.Description().size(), 128u);
  // The description may be cut to 128 characters, so it is compared as a prefix of the kernel's
  // version text, not for equality.
  EXPECT_EQ(std::string(names.version).rfind(system.Description(), 0), 0u);
  EXPECT_EQ(system.Platform(), zrpLinux);
  if (std::string(names.machine) == "x86_64" || std::string(names.machine) == "aarch64") {
    // Both 64-bit machine names are expected to give this same value; other machines are not
    // checked.
    EXPECT_EQ(system.Architecture(), zraWin64);
  }
  EXPECT_GT(system.TotalPhysicalMemory(), 0u);
  EXPECT_GT(system.TotalVirtualMemory(), 0u);

  EXPECT_GE(system.NumberOfCPUs(), 1);
  // An upper bound rather than an equality: threads sharing a core and a restricted affinity mask
  // can both make the number smaller than the online processors.
  EXPECT_LE(system.NumberOfCPUs(), sysconf(_SC_NPROCESSORS_ONLN));
  EXPECT_GE(system.CpuSpeedIndex(), 0);
  // Two calls in a row must agree, so the index may not drift with the momentary clock.
  EXPECT_EQ(system.CpuSpeedIndex(), system.CpuSpeedIndex());
  EXPECT_EQ(system.SystemPath(), "/usr/lib/");
  EXPECT_EQ(&ZrSystem(), &ZrSystem());
}

// ---- Folders ------------------------------------------------------------------------------------------------

class SystemFolderTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so these four are set up again before each body
  // runs, and a body then changes just the variables it is about.
  TScopedEnv theData{"XDG_DATA_HOME", nullptr};
  TScopedEnv theState{"XDG_STATE_HOME", nullptr};
  TScopedEnv theConfig{"XDG_CONFIG_HOME", nullptr};
  TScopedEnv theHome{"HOME", "/home/someone"};
};

TEST_F(SystemFolderTest, TheXdgVariablesWinAndGainATrailingSlash) {
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  ::setenv("XDG_STATE_HOME", "/state/home/", 1);
  ::setenv("XDG_CONFIG_HOME", "/config", 1);
  TZrSystem system;
  EXPECT_EQ(system.AppDataPath(), "/data/home/");
  EXPECT_EQ(system.LocalAppDataPath(), "/state/home/");
  EXPECT_EQ(system.ConfigPath(), "/config/");
  // Kept after the first read.
  ::setenv("XDG_DATA_HOME", "/elsewhere", 1);
  EXPECT_EQ(system.AppDataPath(), "/data/home/");
}

TEST_F(SystemFolderTest, WithoutThemTheFoldersLieBelowHome) {
  ::setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
  // The relative XDG_DATA_HOME set above has to be passed over in favour of the folder below HOME,
  // just like the two variables that the fixture gave no value.
  TZrSystem system;
  EXPECT_EQ(system.AppDataPath(), "/home/someone/.local/share/");
  EXPECT_EQ(system.LocalAppDataPath(), "/home/someone/.local/state/");
  EXPECT_EQ(system.ConfigPath(), "/home/someone/.config/");
}

TEST_F(SystemFolderTest, WithoutHomeEverythingFallsBackToTheProgramFolder) {
  ::unsetenv("HOME");
  TZrSystem system;
  EXPECT_EQ(system.AppDataPath(), OwnProgramFolder());
  EXPECT_EQ(system.LocalAppDataPath(), OwnProgramFolder());
  EXPECT_EQ(system.ConfigPath(), OwnProgramFolder());
}

// ---- Processes ----------------------------------------------------------------------------------------------

TEST(SystemTest, FindsItsOwnProcessByFileNameInAnyLetterCase) {
  std::string name = std::filesystem::path(OwnProgramFile()).filename().string();
  ASSERT_FALSE(name.empty());
  // Swaps the case of each letter, so an exact comparison cannot succeed. The parameter is
  // unsigned char because the cctype functions are undefined for negative char values.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
    return static_cast<char>(std::islower(c) ? std::toupper(c) : std::tolower(c));
  });
  EXPECT_TRUE(TZrSystem::IsProcessRunning(name)) << name;
  EXPECT_FALSE(TZrSystem::IsProcessRunning(name.substr(1)));  // the whole file name, not a part of it
  EXPECT_FALSE(TZrSystem::IsProcessRunning("no-such-program-7f3a9c"));
  EXPECT_FALSE(TZrSystem::IsProcessRunning(""));
}

TEST(ProcessStatusTest, ListsProcessesAndTheirProgramFiles) {
  std::vector<int> processIds;
  ASSERT_TRUE(EnumProcesses(processIds));
  EXPECT_NE(std::find(processIds.begin(), processIds.end(), static_cast<int>(getpid())), processIds.end());
  // Starts non-empty so that the comparison below proves the call replaced the old text. The
  // failing calls further down must likewise leave it empty, not holding the previous name.
  std::string fileName = "stale";
  ASSERT_TRUE(GetModuleFileNameEx(static_cast<int>(getpid()), fileName));
  EXPECT_EQ(fileName, OwnProgramFile());
  EXPECT_FALSE(GetModuleFileNameEx(0, fileName));
  EXPECT_FALSE(GetModuleFileNameEx(INT32_MAX, fileName));
  EXPECT_EQ(fileName, "");
}

// ---- Counting cores and speed on made-up machines -----------------------------------------------------------

class CpuFolder {
 public:
  // aOnline < 0: no "online" file (as for cpu0); aMaxKHz 0: no cpufreq folder.
  void AddCpu(int aNumber, int aPackage, int aCore, int aOnline = 1, long aMaxKHz = 0) {
    // Mirrors the layout of /sys/devices/system/cpu: one cpuN folder each, with single numbers in
    // files that end in a newline.
    const std::string cpu = theDir.File("cpu" + std::to_string(aNumber));
    std::filesystem::create_directories(cpu + "/topology");
    Write(cpu + "/topology/physical_package_id", std::to_string(aPackage) + "\n");
    Write(cpu + "/topology/core_id", std::to_string(aCore) + "\n");
    if (aOnline >= 0) Write(cpu + "/online", std::to_string(aOnline) + "\n");
    if (aMaxKHz > 0) {
      std::filesystem::create_directories(cpu + "/cpufreq");
      Write(cpu + "/cpufreq/cpuinfo_max_freq", std::to_string(aMaxKHz) + "\n");
    }
  }
  // Adds entries whose names begin with "cpu" but carry no processor number, and a top-level
  // "online" file. Code that matched on the prefix alone would take them for processors.
  void AddNoise() {
    std::filesystem::create_directories(theDir.File("cpufreq/policy0"));
    std::filesystem::create_directories(theDir.File("cpuidle"));
    Write(theDir.File("online"), "0-7\n");
  }
  const std::string& Path() const { return theDir.Path(); }

 private:
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before anything reads it.
  static void Write(const std::string& aFileName, const std::string& aText) { std::ofstream(aFileName) << aText; }
  TTempDir theDir;
};

std::string CpuInfo(const std::vector<std::pair<int, double>>& aProcessors) {
  std::string text;
  for (const auto& [number, megaHertz] : aProcessors)
    text += fmt::format("processor\t: {}\nvendor_id\t: Made Up\ncpu MHz\t\t: {:.3f}\ncache size\t: 1 KB\n\n", number,
                        megaHertz);
  return text;
}

TEST(CpuTopologyTest, CountsCoresNotThreadsNorOfflineCpus) {
  CpuFolder folder;
  folder.AddNoise();
  folder.AddCpu(0, 0, 0, -1);  // two threads on core 0
  folder.AddCpu(1, 0, 0);
  folder.AddCpu(2, 0, 1);
  folder.AddCpu(3, 1, 0);     // the same core id on another package is another core
  folder.AddCpu(4, 1, 1, 0);  // off line
  // The online CPUs give the package and core pairs (0,0), (0,0), (0,1) and (1,0), three of them
  // distinct. cpu0 counts although it has no "online" file.
  EXPECT_EQ(ZrCountPhysicalCores(folder.Path()), 3);
  EXPECT_EQ(ZrCountPhysicalCores(folder.Path() + "/missing"), 0);
}

TEST(CpuTopologyTest, CountsOnlyTheCoresOfTheAllowedCpus) {
  CpuFolder folder;
  folder.AddCpu(0, 0, 0);
  folder.AddCpu(1, 0, 0);  // sibling thread of cpu0
  folder.AddCpu(2, 0, 1);
  folder.AddCpu(3, 0, 1);
  folder.AddCpu(4, 0, 2, 0);  // off line
  EXPECT_EQ(ZrCountPhysicalCores(folder.Path(), {0, 1, 2, 3}), 2);
  EXPECT_EQ(ZrCountPhysicalCores(folder.Path(), {0, 1}), 1);  // two threads of one core
  // CPUs 1 and 3 are each the second thread of their core, so a core counts even when its first
  // thread is not allowed.
  EXPECT_EQ(ZrCountPhysicalCores(folder.Path(), {1, 3}), 2);
  EXPECT_EQ(ZrCountPhysicalCores(folder.Path(), {4}), 0);
  // An empty list means that no CPU is allowed, not that there is no restriction.
  EXPECT_EQ(ZrCountPhysicalCores(folder.Path(), {}), 0);
}

TEST(CpuTopologyTest, AvailableCoresLieWithinTheAffinityMask) {
  const std::vector<int> allowed = ZrAffinityCpus();
  ASSERT_FALSE(allowed.empty());
  EXPECT_TRUE(std::is_sorted(allowed.begin(), allowed.end()));
  const int cores = ZrCountAvailableCores();
  EXPECT_GE(cores, 1);
  // Each core needs at least one allowed CPU, so there can be no more cores than CPUs in the mask.
  EXPECT_LE(cores, static_cast<int>(allowed.size()));
}

// The index is the sum over the packages of highest clock times cores, in units of 100 MHz. A
// single core at 1450 MHz gives 14.5 and so 14, where rounding half up would give 15. Without
// topology, 2650 MHz times 4 fallback cores gives 106.
TEST(CpuTopologyTest, SpeedIndexSumsPackagesAndRoundsHalfToEven) {
  struct TCase {
    const char* theTitle;
    std::function<void(CpuFolder&)> theSetup;
    std::vector<std::pair<int, double>> theCpuInfo;
    int theFallbackCores;
    int theIndex;
  };
  const std::vector<TCase> cases = {
      // Package 0: max(3500, 3525) MHz x 2 cores = 70.5; package 1 (from cpuinfo): 2400 x 1 = 24 -> 94.5 -> 94.
      {"cpufreq first, cpuinfo for the rest",
       [](CpuFolder& f) {
         f.AddCpu(0, 0, 0, -1, 3500000);
         f.AddCpu(1, 0, 1, 1, 3525000);
         f.AddCpu(2, 1, 0, 1, 0);
         f.AddCpu(3, 1, 0, 0, 9900000);  // off line: neither its clock nor its core counts
       },
       {{0, 800}, {1, 800}, {2, 2400}, {3, 9000}},
       1,
       94},
      {"a tie goes to the even neighbour", [](CpuFolder& f) { f.AddCpu(0, 0, 0, -1, 1450000); }, {}, 1, 14},
      {"threads of a core count once",
       [](CpuFolder& f) {
         // Both CPUs share core 0, so the result is 2000 MHz x 1 = 20; the 8 fallback cores must
         // stay unused once topology is there.
         f.AddCpu(0, 0, 0, -1);
         f.AddCpu(1, 0, 0);
       },
       {{0, 2000}, {1, 2000}},
       8,
       20},
      {"no topology: highest cpuinfo clock x fallback cores", [](CpuFolder&) {}, {{0, 2596.124}, {1, 2650}}, 4, 106},
      {"nothing known", [](CpuFolder&) {}, {}, 4, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.theTitle);
    CpuFolder folder;
    // Present in each case, so even the cases without CPUs see a folder that is not empty.
    folder.AddNoise();
    c.theSetup(folder);
    EXPECT_EQ(ZrComputeCpuSpeedIndex(folder.Path(), CpuInfo(c.theCpuInfo), c.theFallbackCores), c.theIndex);
  }
}

}  // namespace
