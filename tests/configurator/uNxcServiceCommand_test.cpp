#include "uNxcServiceCommand.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

std::string ReadFile(const std::string& aPath) {
  std::ifstream lIn(aPath, std::ios::binary);
  std::stringstream lText;
  lText << lIn.rdbuf();
  return lText.str();
}

TEST(NxcServiceCommand, TheEngineGetsTheStoredValuesAndTlsOnlyWithBothFiles) {
  const struct {
    const char* theName;
    TNxcSettings theSettings;
    const char* theExpected;
  } lCases[] = {
      {"everything",
       {TNxcMode::nmService, "/x/cfg.json", 9001, "/x/c.pem", "/x/k.pem"},
       "-s -q -p 9001 -c /x/cfg.json -cert /x/c.pem -key /x/k.pem"},
      {"no configuration",
       {TNxcMode::nmService, "", 8080, "/x/c.pem", "/x/k.pem"},
       "-s -q -p 8080 -cert /x/c.pem -key /x/k.pem"},
      {"certificate alone", {TNxcMode::nmService, "/x/cfg.json", 9001, "/x/c.pem", ""}, "-s -q -p 9001 -c /x/cfg.json"},
      {"key alone", {TNxcMode::nmService, "", 9001, "", "/x/k.pem"}, "-s -q -p 9001"},
      {"blanks and quotes",
       {TNxcMode::nmService, "/my jobs/a\"b.json", 1, "", ""},
       "-s -q -p 1 -c \"/my jobs/a\\\"b.json\""},
  };
  for (const auto& lCase : lCases)
    EXPECT_EQ(NxcJoinCommandLine(NxcServiceArguments(lCase.theSettings)), lCase.theExpected) << lCase.theName;
}

// The wrapper program on a settings store in a folder of its own.
class NxcServiceWrapper : public testing::Test {
 protected:
  std::vector<std::string> Environment() const {
    return {"XDG_CONFIG_HOME=" + theHome.File("config"), "XDG_DATA_HOME=" + theHome.File("data"),
            "ORLENT_SYSTEMCTL=" ORLENT_STUB_SYSTEMCTL, "STUB_SYSTEMCTL_LOG=" + theHome.File("systemctl.log")};
  }
  std::shared_ptr<IZrKeyStore> Store() const {
    return ZrCreateFileKeyStore(theHome.File("config") + "/Brisold/OrlentEngine/registry.json");
  }
  void Store(const TNxcSettings& aSettings) const { NxcSaveSettings(Store(), NxcOwnVersion(), aSettings); }

  TTempDir theHome;
};

TEST_F(NxcServiceWrapper, PrintsTheEnginesCommandLineFromTheStore) {
  Store({TNxcMode::nmService, "/x/cfg.json", 9001, "/x/c.pem", "/x/k.pem"});
  TProgramRun lRun = RunProgram(ORLENT_SERVICE_WRAPPER, {"--print-command"}, Environment());
  EXPECT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
  EXPECT_EQ(lRun.theStdout, "OrlentEngine -s -q -p 9001 -c /x/cfg.json -cert /x/c.pem -key /x/k.pem\n");

  Store({TNxcMode::nmService, "/x/cfg.json", 9001, "", "/x/k.pem"});
  lRun = RunProgram(ORLENT_SERVICE_WRAPPER, {"--print-command"}, Environment());
  EXPECT_EQ(lRun.theStdout, "OrlentEngine -s -q -p 9001 -c /x/cfg.json\n");
}

TEST_F(NxcServiceWrapper, WithoutSettingsTheEngineListensOnTheDefaultPort) {
  const TProgramRun lRun = RunProgram(ORLENT_SERVICE_WRAPPER, {"--print-command"}, Environment());
  EXPECT_EQ(lRun.theStdout, "OrlentEngine -s -q -p 8080\n");
}

TEST_F(NxcServiceWrapper, InstallWritesTheUnitEnablesItAndMarksTheServiceMode) {
  const TProgramRun lRun = RunProgram(ORLENT_SERVICE_WRAPPER, {"--install"}, Environment());
  ASSERT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
  const std::optional<TNxcSettings> lSettings = NxcLoadSettings(Store(), NxcOwnVersion());
  ASSERT_TRUE(lSettings);
  EXPECT_EQ(lSettings->theMode, TNxcMode::nmService);

  const std::string lUnit = ReadFile(theHome.File("config") + "/systemd/user/orlent-engine.service");
  const std::string lWrapper = std::filesystem::canonical(ORLENT_SERVICE_WRAPPER).string();
  EXPECT_NE(lUnit.find("\nExecStart=" + lWrapper + "\n"), std::string::npos) << lUnit;
  EXPECT_NE(lUnit.find("\nLimitNOFILE=65536\n"), std::string::npos);
  const std::string lLog = ReadFile(theHome.File("systemctl.log"));
  EXPECT_NE(lLog.find(" --user daemon-reload\n"), std::string::npos) << lLog;
  EXPECT_NE(lLog.find(" --user enable orlent-engine.service\n"), std::string::npos) << lLog;
}

TEST_F(NxcServiceWrapper, AFailingServiceManagerFailsTheInstall) {
  std::vector<std::string> lEnvironment = Environment();
  lEnvironment.push_back("STUB_SYSTEMCTL_MODE=missing");
  const TProgramRun lRun = RunProgram(ORLENT_SERVICE_WRAPPER, {"--install"}, lEnvironment);
  EXPECT_NE(lRun.theExitCode, 0);
  EXPECT_NE(lRun.theStderr.find("daemon-reload failed"), std::string::npos) << lRun.theStderr;
}

// The unit as installed (ExecStart on the built wrapper) passes systemd's own check without a remark.
TEST_F(NxcServiceWrapper, SystemdAcceptsTheUnit) {
  if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0) GTEST_SKIP() << "systemd-analyze is missing";
  const std::string lUnitFile = theHome.File("orlent-engine.service");
  std::ofstream(lUnitFile) << NxcUnitText(std::filesystem::canonical(ORLENT_SERVICE_WRAPPER).string());
  const std::string lRuntime = theHome.File("runtime");
  std::filesystem::create_directory(lRuntime);
  ::chmod(lRuntime.c_str(), 0700);
  const TProgramRun lRun = RunProgram("/bin/sh", {"-c", "exec systemd-analyze --user verify \"$0\"", lUnitFile},
                                      {"XDG_RUNTIME_DIR=" + lRuntime});
  EXPECT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
  EXPECT_EQ(lRun.theStdout + lRun.theStderr, "");

  // The check itself catches a mistake in a unit.
  std::ofstream(lUnitFile) << "[Service]\nExecStart=/nonexistent/orlent\nLimitNOFILE=lots\n";
  const TProgramRun lBad = RunProgram("/bin/sh", {"-c", "exec systemd-analyze --user verify \"$0\"", lUnitFile},
                                      {"XDG_RUNTIME_DIR=" + lRuntime});
  EXPECT_NE(lBad.theStdout + lBad.theStderr, "");
}

}  // namespace
