// The configurator program itself: a second start while one runs ends at once.
#include <filesystem>

#include <gtest/gtest.h>

#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "uZrRunLock.h"

namespace {

TEST(OrlentEngineConfigurator, ASecondStartEndsSilentlyWithoutAWindowOrALogLine) {
  TTempDir lHome;
  // This must match the XDG_RUNTIME_DIR passed below, or the program would look for its lock
  // elsewhere and start normally.
  const std::string lFolder = lHome.File("runtime") + "/OrlentEngine/";
  std::filesystem::create_directories(lFolder);
  TZrRunLock lFirst;  // stands for the configurator that runs
  ASSERT_TRUE(lFirst.TryAcquire(lFolder + "configurator.lock"));

  // The data and config homes also lie in the temporary folder, which keeps the run off the user's
  // own files and makes the log check below meaningful.
  const TProgramRun lRun =
      RunProgram(ORLENT_CONFIGURATOR, {},
                 {"XDG_RUNTIME_DIR=" + lHome.File("runtime"), "XDG_DATA_HOME=" + lHome.File("data"),
                  "XDG_CONFIG_HOME=" + lHome.File("config"), "QT_QPA_PLATFORM=offscreen"});
  // Finding the lock taken counts as success, not as an error.
  EXPECT_EQ(lRun.theExitCode, 0);
  EXPECT_EQ(lRun.theStdout + lRun.theStderr, "");
  EXPECT_FALSE(std::filesystem::exists(lHome.File("data") + "/Brisold/OrlentEngine/Log.txt"));
  EXPECT_FALSE(std::filesystem::exists(lFolder + "run.lock")) << "the engine's own lock is never touched";
}

}  // namespace
