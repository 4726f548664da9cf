/*
 * Exercises the application object against a temporary user data folder, the running module itself
 * and a registry tree held in memory. The data folder tests share a fixture that redirects
 * XDG_DATA_HOME before the system object looks at it; the id set afterwards completes the path
 * that the log file and the writability check use. The version lookup tests build a fresh key tree
 * per case and check two results together: the version text handed back and the key on which the
 * registry object is left.
 */
#include "uZrApplication.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are on disk, so the log test can check for \r\n. A file that
// cannot be opened reads as an empty string, which then shows up as a failed comparison.
std::string ReadFile(const std::string& aName) {
  std::ifstream in(aName, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// An application whose user data folder is aDataHome; the system object reads the folder on first use.
struct TAppFixture {
  explicit TAppFixture(const std::string& aDataHome, TZrVersion aVersion = {3, 0, 0, 0})
      : theEnv("XDG_DATA_HOME", aDataHome.c_str()), theApp(theSystem, aVersion) {
    // Makes that first use happen while the variable is set, before the test body runs.
    theSystem.AppDataPath();
  }
  // The member order matters: the variable is set before theSystem is built, and theApp is built
  // on a finished theSystem. Destruction runs the other way, so the override outlives both.
  TScopedEnv theEnv;
  TZrSystem theSystem;
  TZrApplication theApp;
};

}  // namespace

TEST(ZrApplication, DataPathIsMakerAndIdBelowTheUserDataFolderAndIsCreated) {
  TTempDir home;
  TAppFixture f(home.Path());
  // The inner handler checks the message and rethrows, so that EXPECT_THROW can still check the
  // type.
  EXPECT_THROW(
      {
        try {
          f.theApp.DataPath();
        } catch (const EZrApplication& e) {
          EXPECT_STREQ(e.what(), "Application id is not set!");
          throw;
        }
      },
      EZrApplication);
  f.theApp.SetId("OrlentEngine");
  const std::string expected = home.Path() + "/Brisold/OrlentEngine/";
  EXPECT_EQ(f.theApp.DataPath(), expected);
  EXPECT_TRUE(fs::is_directory(expected));
  EXPECT_TRUE(f.theApp.DataPathWritable());
  f.theApp.SetId("Other");  // the data path is kept once read
  EXPECT_EQ(f.theApp.DataPath(), expected);
  EXPECT_TRUE(fs::is_empty(expected)) << "the write probe must not stay behind";
}

TEST(ZrApplication, WarningLandsInLogTxtWithDateLevelAndThreadId) {
  TTempDir home;
  TAppFixture f(home.Path());
  f.theApp.SetId("OrlentEngine");
  f.theApp.LogToFile();
  f.theApp.Log().Info("not written at the default level");
  f.theApp.Log().Warning("Disk {} is {}% full", "A", 93);
  const std::string text = ReadFile(home.File("Brisold/OrlentEngine/Log.txt"));
  // regex_match has to cover the whole file, so this also proves that the Info line was dropped:
  // one more line before or after would fail the match.
  EXPECT_TRUE(std::regex_match(
      text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d WARNING\[[0-9A-F]{8}\]: Disk A is 93% full\r\n)")))
      << text;
}

TEST(ZrApplication, DataFolderThatCannotBeCreatedIsReported) {
  // Directories cannot be made below /proc, not even by root. DataPath still composes and returns
  // the path; the failure shows in DataPathWritable and as an exception from LogToFile.
  TAppFixture f("/proc/orlent-missing");
  f.theApp.SetId("OrlentEngine");
  EXPECT_EQ(f.theApp.DataPath(), "/proc/orlent-missing/Brisold/OrlentEngine/");
  EXPECT_FALSE(f.theApp.DataPathWritable());
  try {
    f.theApp.LogToFile();
    FAIL() << "LogToFile must raise";
  } catch (const EZrApplication& e) {
    EXPECT_STREQ(e.what(), "Cannot create application data directory: /proc/orlent-missing/Brisold/OrlentEngine/");
  }
  // A failed LogToFile must not leave a half-installed output behind.
  EXPECT_EQ(f.theApp.Log().OutputCount(), 0);
}

TEST(ZrApplication, EnsureWritableDataDirectoryChecksBeforeCreating) {
  TTempDir home;
  struct TCase {
    std::string theDirectory;
    std::string theMessage;
  };
  // The first two directories are refused for their form, before the disk is touched; the third is
  // absolute and fails when it is created.
  for (const TCase& c : {TCase{"relative/dir", "Application data directory must be absolute: relative/dir"},
                         TCase{"", "Application data directory must be absolute: "},
                         TCase{"/proc/orlent-x/y", "Cannot create application data directory: /proc/orlent-x/y"}}) {
    try {
      TZrApplication::EnsureWritableDataDirectory(c.theDirectory);
      ADD_FAILURE() << "no error for " << c.theDirectory;
    } catch (const EZrApplication& e) {
      EXPECT_EQ(e.Message(), c.theMessage);
    }
  }
  EXPECT_FALSE(fs::exists("relative"));
  // None of the three levels exists yet, so one call has to create the whole chain.
  const std::string nested = home.File("a/b/c");
  TZrApplication::EnsureWritableDataDirectory(nested);
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_TRUE(fs::is_empty(nested));
}

TEST(ZrApplication, VersionComesFromTheBuildAndOnlyForThisModule) {
  TZrApplication app(ZrSystem(), {3, 2, 1, 7});
  EXPECT_EQ(app.BaseVersion(), "3.2");
  // Starting from 9 shows that the call really writes the numbers. For the foreign module below
  // they hold 3, 2, 1, 7 beforehand, so the zeros must have been written too.
  uint16_t major = 9, minor = 9, release = 9, build = 9;
  app.GetProductVersion(app.ModuleName(), major, minor, release, build);
  EXPECT_EQ((std::vector<int>{major, minor, release, build}), (std::vector<int>{3, 2, 1, 7}));
  app.GetProductVersion("/bin/sh", major, minor, release, build);
  EXPECT_EQ((std::vector<int>{major, minor, release, build}), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_TRUE(fs::exists(app.ModuleName()));
  EXPECT_EQ(app.AppPath(), fs::path(app.ModuleName()).parent_path().string() + "/");
}

namespace {

// A settings tree with the given version keys below \SOFTWARE\Brisold\OrlentEngine; each key in aWithValue also
// holds the value "Path" (in the sub key aSubKey when given).
TZrRegistry MakeTree(const std::vector<std::string>& aKeys, const std::vector<std::string>& aWithValue,
                     const std::string& aSubKey = "") {
  TZrRegistry reg(ZrCreateMemoryKeyStore());
  for (const auto& key : aKeys) {
    const std::string path = "\\SOFTWARE\\Brisold\\OrlentEngine\\" + key + (aSubKey.empty() ? "" : "\\" + aSubKey);
    // The second argument creates the missing key. The value written next lands in the key just
    // opened, which is the sub key when one is given.
    EXPECT_TRUE(reg.OpenKey(path, true));
    if (std::find(aWithValue.begin(), aWithValue.end(), key) != aWithValue.end()) reg.WriteString("Path", key);
  }
  reg.CloseKey();
  return reg;
}

}  // namespace

TEST(ZrApplication, OpenAppRootKeyFallsBackToTheNewestOlderVersion) {
  const std::string base = "\\SOFTWARE\\Brisold\\OrlentEngine";
  struct TCase {
    const char* theName;
    std::vector<std::string> theKeys;
    std::vector<std::string> theWithValue;
    std::string theSubKey;
    std::string theReqValue;
    bool theResult;
    std::string theVersion;
  };
  // The application is version 3.0 in each case. With 1.9, 2.10, 2.9 and 3.1 present, 3.1 is newer
  // and drops out, and 2.10 beats 2.9 because 10 > 9 as numbers, though not as text. A key lacking
  // the required value is passed over, even the application's own.
  const TCase cases[] = {
      {"numeric order, never newer", {"1.9", "2.10", "2.9", "3.1"}, {}, "", "", true, "2.10"},
      {"own key wins", {"2.10", "3.0", "3.1"}, {}, "", "", true, "3.0"},
      {"own key without the value", {"2.9", "3.0"}, {"2.9"}, "", "Path", true, "2.9"},
      {"required value decides", {"2.10", "2.9"}, {"2.9"}, "", "Path", true, "2.9"},
      {"unreadable names skipped", {"beta", "2.x", "2.1"}, {}, "", "", true, "2.1"},
      {"sub key must exist", {"2.5"}, {}, "Service", "", true, "2.5"},
      {"nothing older", {"3.1", "4.0"}, {}, "", "", false, "3.0"},
      {"only 0.0", {"0.0"}, {}, "", "", false, "3.0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.theName);
    TZrRegistry reg = MakeTree(c.theKeys, c.theWithValue, c.theSubKey);
    TZrApplication app(ZrSystem(), {3, 0, 0, 0});
    std::string version;
    EXPECT_EQ(app.OpenAppRootKey(reg, base, c.theSubKey, c.theReqValue, version), c.theResult);
    EXPECT_EQ(version, c.theVersion);
    if (c.theResult) {
      EXPECT_EQ(reg.CurrentPath(),
                "SOFTWARE\\Brisold\\OrlentEngine\\" + c.theVersion + (c.theSubKey.empty() ? "" : "\\" + c.theSubKey));
    } else {
      // After a failed search the registry stays on the base key and not on a rejected candidate.
      EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Brisold\\OrlentEngine");
    }
  }
}

TEST(ZrApplication, OpenAppRootKeyWithoutBaseKeyFails) {
  TZrRegistry reg(ZrCreateMemoryKeyStore());
  TZrApplication app(ZrSystem(), {3, 0, 0, 0});
  std::string version;
  EXPECT_FALSE(app.OpenAppRootKey(reg, "\\SOFTWARE\\Brisold\\Missing", version));
  // The version is filled with the application's own even when the base key is missing.
  EXPECT_EQ(version, "3.0");
}
