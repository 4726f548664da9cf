/*
 * Drives TNxGlobalConfig through reads of small JSON files and checks what its groups and its list
 * of tries hold afterwards. A test typically writes its file into a temporary folder, builds a
 * configuration on the path, calls ReadGlobalConfig and compares. Warnings arrive by another way:
 * one capture hangs on the application log for the whole process, so the fixture empties it before
 * a test, and the test then takes what its own reads have logged. ExpectDefaultTries is the shared
 * yardstick wherever the default tries should apply.
 */
#include "uNxGlobalConfig.h"

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Settings/uTryConfigs.h"
#include "support/DynMethodSwitchHold.h"
#include "support/TempDir.h"
#include "uZrApplication.h"
#include "uZrExceptions.h"

namespace {

// Collects the warnings of the application log. The log keeps its outputs for the whole process, so one
// capture is added once and emptied by each test.
class TWarningCapture : public TZrLogOutput {
 public:
  TWarningCapture() : TZrLogOutput(false) {}
  void Print(const std::string& aMessage, TZrLogLevel aLevel) override {
    std::lock_guard lGuard(theLock);
    // Other levels are dropped, so a test can compare the whole list without depending on them.
    if (aLevel == TZrLogLevel::llWarning) theWarnings.push_back(aMessage);
  }
  std::vector<std::string> Take() {
    std::lock_guard lGuard(theLock);
    // Reading and emptying happen under one lock, so a warning logged meanwhile lands either in
    // this result or in the next one and is not lost.
    return std::exchange(theWarnings, {});
  }

 private:
  std::mutex theLock;
  std::vector<std::string> theWarnings;
};

TWarningCapture& Warnings() {
  static TWarningCapture* const lCapture = [] {
    auto lOutput = std::make_unique<TWarningCapture>();
    // The pointer is taken before the move, after which lOutput is null. The static keeps it, so
    // later calls find the same capture instead of adding a second output.
    TWarningCapture* lRaw = lOutput.get();
    ZrApplication().Log().AddOutput(std::move(lOutput));
    return lRaw;
  }();
  return *lCapture;
}

class TNxGlobalConfigTest : public testing::Test {
 protected:
  // Drops what earlier tests in the process have logged, since the capture outlives each fixture.
  void SetUp() override { Warnings().Take(); }

  std::string WriteFile(const std::string& aName, const std::string& aText) {
    const std::string lPath = theDir.File(aName);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed out. An existing file of that name is overwritten.
    std::ofstream(lPath, std::ios::binary) << aText;
    return lPath;
  }

  // ExpectDefaultTries compares theDynMethodSwitch with this same 1.5, so the two numbers have to
  // change together.
  const TDynMethodSwitchHold theSwitch{1.5};
  TTempDir theDir;
};

// Holds what differs from row to row; values shared by the tries, or differing for "ai" alone, are
// compared in the loop.
struct TExpectedTry {
  const char* theName;
  TOptimizationLevels theLevels;
  TSheetOrder theSheetOrder;
  bool theSheetTimeOn;
  int32_t theNextStepTries;
};

// The default tries must be exactly these, in this order, with only "ai" active.
void ExpectDefaultTries(const TTryConfigs& aTries) {
  const TOptimizationLevels lSearch{olPredict, olLastSheetOptimization, olGrouping, olFirstFullFit, olAdaptive};
  // Include works on a copy, so lEqual and lFast each add one level to the same five.
  const TOptimizationLevels lEqual = TOptimizationLevels(lSearch).Include(olEqualAndMoreEqual);
  const TOptimizationLevels lFast = TOptimizationLevels(lSearch).Include(olOnlyFastMethod);
  const TExpectedTry lExpected[] = {
      {"from-small", lSearch, soFromSmall, false, 1},
      {"from-big", lSearch, soFromLarge, false, 1},
      {"equal-from-small", lEqual, soFromSmall, false, 1},
      {"equal-from-big", lEqual, soFromLarge, false, 1},
      {"fast-from-small", lFast, soFromSmall, false, 1},
      {"fast-from-big", lFast, soFromLarge, false, 1},
      {"slow-from-small", {olAdaptive}, soFromSmall, true, 2},
      {"slow-from-big", {olAdaptive}, soFromLarge, true, 2},
      {"equal-slow-from-small", {olEqualAndMoreEqual, olAdaptive}, soFromSmall, true, 2},
      {"equal-slow-from-big", {olEqualAndMoreEqual, olAdaptive}, soFromLarge, true, 2},
      {"ai", {olAI}, soFromLarge, false, 1},
  };
  // The loop indexes lExpected by the list's count, so a longer list would run past its eleven
  // rows; the fatal check leaves this function first. It does not end the calling test.
  ASSERT_EQ(aTries.Count(), 11);
  EXPECT_EQ(aTries.ActiveCount(), 1);
  for (int i = 0; i < aTries.Count(); ++i) {
    const TTryConfig& lTry = aTries[i];
    const TExpectedTry& lWant = lExpected[i];
    const bool lAi = i == 10;
    SCOPED_TRACE(lWant.theName);
    EXPECT_EQ(lTry.theName, lWant.theName);
    EXPECT_EQ(lTry.theActive, lAi);
    EXPECT_EQ(lTry.theOptimizationLevels, lWant.theLevels);
    EXPECT_EQ(lTry.theSheetOrder, lWant.theSheetOrder);
    EXPECT_EQ(lTry.theMaxSheetTimeS, 60);
    EXPECT_EQ(lTry.theMaxSheetTimeOn, lWant.theSheetTimeOn);
    EXPECT_EQ(lTry.theNextStepTries, lWant.theNextStepTries);
    // Common to every default try.
    EXPECT_TRUE(lTry.theDynMethodSwitchOn);
    EXPECT_EQ(lTry.theDynMethodSwitch, 1.5);
    EXPECT_TRUE(lTry.theLastPaneFastMetOn);
    EXPECT_EQ(lTry.theLastPaneFastMet, 80);
    EXPECT_EQ(lTry.theMaxSheetCombs, 5000000);
    EXPECT_FALSE(lTry.theMaxSheetCombsOn);
    EXPECT_EQ(lTry.theMaxTaskTimeS, 0);
    EXPECT_FALSE(lTry.theMaxTaskTimeOn);
    EXPECT_EQ(lTry.theMinWastePercent, 0);
    EXPECT_FALSE(lTry.theMinWastePercentOn);
    EXPECT_EQ(lTry.theFirstTryDirection, tdAuto);
    EXPECT_EQ(lTry.theAdaptiveSheetOrderChangeOn, !lAi);
    EXPECT_EQ(lTry.theFirstStepTries, lAi ? 3 : 2147483647);
    EXPECT_EQ(lTry.theAiLevel, 0);
    // The fields below are compared for the ten other tries only; nothing here pins them for "ai".
    if (!lAi) {
      EXPECT_EQ(lTry.theSwitchSheetOrderThreshold, 20);
      EXPECT_FALSE(lTry.theSwitchSheetOrderThresholdOn);
      EXPECT_EQ(lTry.theSmallSheetTries, 5);
      EXPECT_FALSE(lTry.theSmallSheetTriesOn);
      EXPECT_EQ(lTry.theRandomTries, 10);
      EXPECT_EQ(lTry.theAdaptiveSheetOrderChangeThreshold, 15);
      EXPECT_EQ(lTry.theAdaptiveSheetOrderChangeMaxTries, 3);
      EXPECT_EQ(lTry.theAdaptiveSheetOrderChangeMaxCycles, 1);
      EXPECT_EQ(lTry.theAdaptiveDepth, 5);
    }
  }
}

TEST_F(TNxGlobalConfigTest, AFileWithoutProfilesGetsTheElevenDefaultTries) {
  for (const char* lText : {R"({"version":3})", R"({"version":3,"profiles":[]})", "{}", R"({"TryConfigs":[]})"}) {
    SCOPED_TRACE(lText);
    TNxGlobalConfig lConfig(WriteFile("config.json", lText));
    lConfig.ReadGlobalConfig();
    ExpectDefaultTries(*lConfig.GetTryConfigs());
  }
  // One check after the loop covers all four texts: a file that merely lacks profiles is read
  // without a warning.
  EXPECT_TRUE(Warnings().Take().empty());
}

TEST_F(TNxGlobalConfigTest, AddingTheDefaultTriesReplacesTheList) {
  TNxGlobalConfig lConfig("");
  lConfig.GetTryConfigs()->Add("mine");
  // Had "mine" been kept, the list would hold twelve tries and the count check would fail.
  lConfig.AddDefaultTryConfigs(*lConfig.GetTryConfigs());
  ExpectDefaultTries(*lConfig.GetTryConfigs());
}

TEST_F(TNxGlobalConfigTest, ProfilesOfTheFileReplaceTheDefaultTries) {
  TNxGlobalConfig lConfig(WriteFile("config.json", R"({"version":3,"profiles":[{"name":"mine"}]})"));
  // The profile does not mention "active", yet a file without an active profile is refused, so
  // this read also shows that leaving it out counts as active.
  lConfig.ReadGlobalConfig();
  ASSERT_EQ(lConfig.GetTryConfigs()->Count(), 1);
  EXPECT_EQ((*lConfig.GetTryConfigs())[0].theName, "mine");
}

// Profiles that are all switched off would leave the run without a try: the file is refused as it is read.
TEST_F(TNxGlobalConfigTest, AFileWhoseProfilesAreAllInactiveIsRefused) {
  const std::string lPath =
      WriteFile("config.json", R"({"version":3,"profiles":[{"name":"a","active":false},{"name":"b","active":false}]})");
  TNxGlobalConfig lConfig(lPath);
  try {
    lConfig.ReadGlobalConfig();
    // Reached only when the read did not throw; without it, a file that is accepted would pass the
    // test.
    ADD_FAILURE() << "read";
  } catch (const Exception& lError) {
    EXPECT_EQ(lError.Message(), "No active config profiles found! No profile of \"" + lPath +
                                    "\" has \"active\": true; switch one on, or leave \"profiles\" out for the "
                                    "default ones.");
  }
  // One active profile among them is enough.
  TNxGlobalConfig lOne(
      WriteFile("one.json", R"({"version":3,"profiles":[{"name":"a","active":false},{"name":"b","active":true}]})"));
  EXPECT_NO_THROW(lOne.ReadGlobalConfig());
}

TEST_F(TNxGlobalConfigTest, OnlyPathsProfilesAndInternalsAreReadFromTheFile) {
  TNxGlobalConfig lConfig(WriteFile("config.json", R"({"version":3,
      "config":{"precision":4},"results":{"bestSolutionCriterion":"cost"},"stats":{"allowSessionStats":true},
      "internals":{"workerPriority":"idle"},"profiles":[{"name":"mine","active":true}]})"));
  lConfig.GetInternals()->Adaptive.Threshold = 0.1;  // the read starts from the defaults
  lConfig.ReadGlobalConfig();
  // The file asks for precision 4, the cost criterion and session stats; finding the defaults here
  // shows that those three groups were passed over.
  EXPECT_EQ(lConfig.GetConfig()->Precision, 1);
  EXPECT_EQ(lConfig.GetResults()->BestSolutionCriterion, bscOptimal);
  EXPECT_FALSE(lConfig.GetStats()->AllowSessionStats);
  EXPECT_EQ(lConfig.GetInternals()->WorkerPriority, tpIdle);
  // The internals of the file name only the worker priority, so 0.8 comes from the defaults and
  // the 0.1 set above is gone.
  EXPECT_EQ(lConfig.GetInternals()->Adaptive.Threshold, 0.8);
  ASSERT_EQ(lConfig.GetTryConfigs()->Count(), 1);
  EXPECT_EQ((*lConfig.GetTryConfigs())[0].theName, "mine");
}

TEST_F(TNxGlobalConfigTest, NoPathOrAMissingFileWarnsAndUsesTheDefaults) {
  struct TCase {
    std::string thePath;
    std::string theWarning;
  };
  const std::string lMissing = theDir.File("missing.json");
  const TCase lCases[] = {
      {"", "Config file not specified! Using defaults."},
      {lMissing, "Config file \"" + lMissing + "\" doesn't exist! Using defaults."},
      {theDir.Path(), "Config file \"" + theDir.Path() + "\" doesn't exist! Using defaults."},  // a folder
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.thePath);
    TNxGlobalConfig lConfig(lCase.thePath);
    // Moved off the default of 1, so that the check below proves a reset even though no file is
    // read.
    lConfig.GetConfig()->Precision = 5;
    lConfig.ReadGlobalConfig();
    // Take empties the capture, so each round sees its own warning alone, and comparing the whole
    // list rules out a second one.
    EXPECT_EQ(Warnings().Take(), std::vector<std::string>{lCase.theWarning});
    EXPECT_EQ(lConfig.GetConfig()->Precision, 1);
    ExpectDefaultTries(*lConfig.GetTryConfigs());
  }
}

TEST_F(TNxGlobalConfigTest, FailuresOfTheFileReachTheCaller) {
  struct TCase {
    const char* theText;
    // Null marks a text that must be read without failure.
    const char* theMessage;
  };
  const TCase lCases[] = {
      {"{\"version\":3,", "Configuration must be a valid JSON object."},
      {R"({"version":3,"profiles":[{"limits":{"single":{"maxTime":{"enabled":true,"limit":0}}}}]})",
       "single.maxTime must be positive when enabled."},
      // The general groups are not read, so their faults go unnoticed.
      {R"({"version":3,"results":{"bestSolutionCriterion":"Cost"}})", nullptr},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theText);
    TNxGlobalConfig lConfig(WriteFile("config.json", lCase.theText));
    try {
      lConfig.ReadGlobalConfig();
      EXPECT_EQ(lCase.theMessage, nullptr) << "no failure";
    } catch (const Exception& lError) {
      // Has to stop the test here, because the comparison below must not be given a null pointer
      // as text.
      ASSERT_NE(lCase.theMessage, nullptr) << lError.Message();
      EXPECT_EQ(lError.Message(), lCase.theMessage);
    }
  }
}

}  // namespace
