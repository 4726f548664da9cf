/*
 * Runs TNxcSystemctlController against a stub program that records its calls, and checks which
 * verbs it issues, the pause between them and the text of each failure. StubOptions points the
 * controller at the stub, whose mode selects how it fails, and RestartError turns the raised
 * exception into text for comparison. The last test leaves the stub aside and reads the options
 * from a memory store.
 */
#include "uNxcServiceController.h"

#include <gtest/gtest.h>

#include "NxcStubSystemctl.h"

namespace {

using TVerbs = std::vector<std::string>;

TNxcServiceOptions StubOptions(int aTimeoutMs = 90000) {
  TNxcServiceOptions lOptions;
  lOptions.theSystemctl = QString::fromStdString(TNxcStubSystemctl::Program());
  lOptions.theTimeoutMs = aTimeoutMs;
  return lOptions;
}

// Catches ENxcService only; an exception of another type leaves the helper and fails the calling
// test.
std::string RestartError(TNxcSystemctlController& aController) {
  try {
    aController.Restart();
  } catch (const ENxcService& e) {
    return e.what();
  }
  return "";
}

TEST(NxcServiceController, RestartStopsWaitsASecondStartsAndChecksTheUnitRuns) {
  TNxcStubSystemctl lStub;
  TNxcSystemctlController lController(StubOptions());
  lController.Restart();
  const std::vector<TNxcStubCall> lCalls = lStub.Calls();
  // ASSERT, not EXPECT: the next check indexes the first two calls and would read past the end of
  // a shorter list.
  ASSERT_EQ(lStub.Verbs(), (TVerbs{"stop", "start", "is-active"}));
  // Only a lower bound, since a busy machine can stretch the gap.
  EXPECT_GE(lCalls[1].theMs - lCalls[0].theMs, 1000);
}

TEST(NxcServiceController, FailuresNameTheCommandAndWhatItSaid) {
  const struct {
    const char* theMode;
    int theTimeoutMs;
    TVerbs theVerbs;
    const char* theError;
  } lCases[] = {
      {"missing",
       90000,
       {"stop"},
       " --user stop orlent-engine.service failed (exit code 5):\nFailed to stop orlent-engine.service: Unit "
       "orlent-engine.service not found."},
      {"hang", 2000, {"stop"}, " --user stop orlent-engine.service did not finish within 2 s."},
      {"dies",
       90000,
       {"stop", "start", "is-active"},
       "The service orlent-engine.service is not running after the start (failed). Its log: journalctl --user -u "
       "orlent-engine.service"},
  };
  for (const auto& lCase : lCases) {
    TNxcStubSystemctl lStub(lCase.theMode);
    TNxcSystemctlController lController(StubOptions(lCase.theTimeoutMs));
    const std::string lError = RestartError(lController);
    // The expected texts start behind the program's name, as its path depends on where the stub
    // lies, so they are searched for within the message. The 2000 ms of the hang case read there
    // as 2 s.
    EXPECT_NE(lError.find(lCase.theError), std::string::npos) << lCase.theMode << ": " << lError;
    // The verbs show where the restart gave up: a stop that fails or times out is not followed by
    // a start.
    EXPECT_EQ(lStub.Verbs(), lCase.theVerbs) << lCase.theMode;
  }
}

TEST(NxcServiceController, AProgramThatCannotRunIsAnError) {
  TNxcServiceOptions lOptions;
  lOptions.theSystemctl = "/nonexistent/systemctl";
  TNxcSystemctlController lController(lOptions);
  EXPECT_NE(RestartError(lController).find("Cannot run /nonexistent/systemctl --user stop"), std::string::npos);
}

TEST(NxcServiceController, TheOptionsComeFromTheStoreWithSaneDefaults) {
  const TNxcVersion lVersion{"1.0", 1, 0};
  auto lStore = ZrCreateMemoryKeyStore();
  TNxcServiceOptions lOptions = NxcLoadServiceOptions(lStore, lVersion);
  EXPECT_EQ(lOptions.theSystemctl, "systemctl");
  EXPECT_EQ(lOptions.theTimeoutMs, 90000);

  TZrRegistry lRegistry(lStore);
  ASSERT_TRUE(lRegistry.OpenKey(std::string(NxcBaseKey) + "\\1.0", true));
  lRegistry.WriteString("Systemctl Path", "/opt/stub");
  // Stored in seconds but held in milliseconds: 2 becomes 2000.
  lRegistry.WriteInteger("Service Timeout", 2);
  lOptions = NxcLoadServiceOptions(lStore, lVersion);
  EXPECT_EQ(lOptions.theSystemctl, "/opt/stub");
  EXPECT_EQ(lOptions.theTimeoutMs, 2000);
  lRegistry.WriteInteger("Service Timeout", 0);  // no time-out at all is not offered
  EXPECT_EQ(NxcLoadServiceOptions(lStore, lVersion).theTimeoutMs, 90000);
}

}  // namespace
