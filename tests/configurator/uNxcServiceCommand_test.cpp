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

// The wrapper's path is one word of systemd's command line whatever its folder's name holds; what the unit's
// line says is read back as systemd reads it.
TEST(NxcServiceCommand, TheUnitStartsTheWrapperInAnyFolder) {
  const struct {
    const char* thePath;
    const char* theLine;
  } lCases[] = {
      {"/opt/orlent/bin/orlent-engine-service", "ExecStart=\"/opt/orlent/bin/orlent-engine-service\""},
      {"/home/a b/100%/orlent-engine-service", "ExecStart=\"/home/a b/100%%/orlent-engine-service\""},
      {"/x/%h/$HOME/${USER}/w", "ExecStart=\"/x/%%h/$HOME/${USER}/w\""},
      {"/x/\"q\" 'r' \\s/w", "ExecStart=\"/x/\\\"q\\\" 'r' \\\\s/w\""},
      {"/x/line\nbreak\ttab\x01/w", "ExecStart=\"/x/line\\nbreak\\ttab\\x01/w\""},
  };
  for (const auto& lCase : lCases) {
    const std::string lUnit = NxcUnitText(lCase.thePath);
    EXPECT_NE(lUnit.find(std::string("\n") + lCase.theLine + "\n"), std::string::npos) << lUnit;
    EXPECT_EQ(NxcUnitExecStart(lUnit), std::vector<std::string>{lCase.thePath}) << lCase.thePath;
  }
  // Lines that would not start the wrapper as written: a specifier, a variable, an open quote or escape, words.
  const struct {
    const char* theLine;
    std::optional<std::vector<std::string>> theWords;
  } lRead[] = {
      {"ExecStart=/a b", std::vector<std::string>{"/a", "b"}},
      {"ExecStart=\"/a b\" 'c d'", std::vector<std::string>{"/a b", "c d"}},
      {"ExecStart=/home/%u/w", std::nullopt},
      {"ExecStart=/home/w $USER", std::nullopt},
      {"ExecStart=/home/$USER/w $$USER", std::vector<std::string>{"/home/$USER/w", "$USER"}},
      {"ExecStart=\"/a b", std::nullopt},
      {"ExecStart=\"/a\"b", std::nullopt},
      {"ExecStart=/a\\", std::nullopt},
      {"ExecStart=/a\\q", std::nullopt},
      {"Exec=/a", std::nullopt},
  };
  for (const auto& lCase : lRead)
    EXPECT_EQ(NxcUnitExecStart(std::string("[Service]\n") + lCase.theLine + "\n"), lCase.theWords) << lCase.theLine;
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
  EXPECT_NE(lUnit.find("\nExecStart=\"" + lWrapper + "\"\n"), std::string::npos) << lUnit;
  EXPECT_NE(lUnit.find("\nLimitNOFILE=65536\n"), std::string::npos);
  const std::string lLog = ReadFile(theHome.File("systemctl.log"));
  EXPECT_NE(lLog.find(" --user daemon-reload\n"), std::string::npos) << lLog;
  EXPECT_NE(lLog.find(" --user enable orlent-engine.service\n"), std::string::npos) << lLog;
}

// A stored port the engine cannot listen on as it is stops the wrapper with a message.
TEST_F(NxcServiceWrapper, RefusesAStoredPortOutsideTheRange) {
  for (const int32_t lPort : {0, -1, 65536, 70000}) {
    Store({TNxcMode::nmService, "", lPort, "", ""});
    for (const char* lCommand : {"--print-command", ""}) {
      const TProgramRun lRun = RunProgram(ORLENT_SERVICE_WRAPPER, {lCommand}, Environment());
      EXPECT_EQ(lRun.theExitCode, 1) << lPort << " " << lCommand;
      EXPECT_EQ(lRun.theStderr, "The stored port " + std::to_string(lPort) +
                                    " is outside 1 to 65535: set the port again in the configurator.\n");
      EXPECT_EQ(lRun.theStdout, "");
    }
  }
  Store({TNxcMode::nmService, "", 65535, "", ""});
  EXPECT_EQ(RunProgram(ORLENT_SERVICE_WRAPPER, {"--print-command"}, Environment()).theStdout,
            "OrlentEngine -s -q -p 65535\n");
}

// Installed from a folder whose name has blanks, "%" and "$", the unit starts that wrapper, and systemd agrees.
TEST_F(NxcServiceWrapper, InstallsFromAFolderWithBlanksAndPercentSigns) {
  const std::string lFolder = theHome.File("my tools 100% $HOME");
  std::filesystem::create_directory(lFolder);
  const std::string lWrapper = lFolder + "/orlent-engine-service";
  std::filesystem::copy_file(ORLENT_SERVICE_WRAPPER, lWrapper);
  const TProgramRun lRun = RunProgram(lWrapper, {"--install"}, Environment());
  ASSERT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
  const std::string lUnitFile = theHome.File("config") + "/systemd/user/orlent-engine.service";
  const std::string lUnit = ReadFile(lUnitFile);
  EXPECT_NE(lUnit.find("\nExecStart=\"" + theHome.File("my tools 100%% $HOME") + "/orlent-engine-service\"\n"),
            std::string::npos)
      << lUnit;
  if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0) GTEST_SKIP() << "systemd-analyze is missing";
  const std::string lRuntime = theHome.File("runtime");
  std::filesystem::create_directory(lRuntime);
  ::chmod(lRuntime.c_str(), 0700);
  const TProgramRun lVerify = RunProgram("/bin/sh", {"-c", "exec systemd-analyze --user verify \"$0\"", lUnitFile},
                                         {"XDG_RUNTIME_DIR=" + lRuntime});
  EXPECT_EQ(lVerify.theExitCode, 0) << lVerify.theStderr;
  EXPECT_EQ(lVerify.theStdout + lVerify.theStderr, "");
}

// A settings file the wrapper cannot read (one nested far too deep once crashed it) gives the defaults and the
// reason, and is kept aside.
TEST_F(NxcServiceWrapper, AnUnreadableSettingsFileGivesTheDefaultsWithAMessage) {
  const std::string lFile = theHome.File("config") + "/Brisold/OrlentEngine/registry.json";
  std::filesystem::create_directories(theHome.File("config") + "/Brisold/OrlentEngine");
  std::string lNested;
  for (int i = 0; i < 15000; ++i) lNested += R"({"keys":{"K":)";
  lNested += "{}";
  for (int i = 0; i < 15000; ++i) lNested += "}}";
  std::ofstream(lFile) << lNested;
  const TProgramRun lRun = RunProgram(ORLENT_SERVICE_WRAPPER, {"--print-command"}, Environment());
  EXPECT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
  EXPECT_EQ(lRun.theStdout, "OrlentEngine -s -q -p 8080\n");
  EXPECT_EQ(lRun.theStderr,
            "The settings file \"" + lFile +
                "\" cannot be read (it nests deeper than 200 levels): the defaults apply, and the file is "
                "kept as \"" +
                lFile + ".bad\".\n");
  EXPECT_EQ(ReadFile(lFile + ".bad"), lNested);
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
